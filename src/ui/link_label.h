// The hyperlink label: a child window that draws its web address itself and opens it on a
// press of the left button.
#pragma once

#include <windows.h>

extern const char* const LinkLabelClassName;
extern const char* const LinkWebAddress;

constexpr COLORREF LinkNormalColor = RGB(0, 0, 255);
constexpr COLORREF LinkVisitedColor = RGB(128, 0, 0);
constexpr COLORREF LinkHoverColor = RGB(49, 106, 197);

bool RegisterLinkLabelClass(HINSTANCE instance);

// Opens the address with the shell, or else with the program registered for .htm files.
bool OpenWebAddress(const char* address);
