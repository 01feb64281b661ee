// The hyperlink label: a child window that draws its web address itself and opens it on a
// press of the left button.
#pragma once

#include <windows.h>

extern const char* const LinkLabelClassName;
extern const char* const LinkUrl;         // what a press opens
extern const char* const LinkWebAddress;  // what the label shows: the same without its scheme

constexpr COLORREF LinkNormalColor = RGB(0, 0, 255);
constexpr COLORREF LinkVisitedColor = RGB(128, 0, 0);
constexpr COLORREF LinkHoverColor = RGB(49, 106, 197);

bool RegisterLinkLabelClass(HINSTANCE instance);

// Opens the address: through the desktop's shell, as the desktop's user; or else with the shell
// in this process; or else with the program registered for .htm files.
bool OpenWebAddress(const char* address);

// ShellExecuteA's "open" in this process, shell32 bound from the system directory at the first
// call.
bool OpenWithShell(const char* address);
