// The hyperlink label: a child window that draws its web address itself and, on a press of the
// left button, has it opened (desktop_shell.h).
#pragma once

#include <windows.h>

extern const char* const LinkLabelClassName;
extern const char* const LinkUrl;         // what a press opens
extern const char* const LinkWebAddress;  // what the label shows: the same without its scheme

constexpr COLORREF LinkNormalColor = RGB(0, 0, 255);
constexpr COLORREF LinkVisitedColor = RGB(128, 0, 0);
constexpr COLORREF LinkHoverColor = RGB(49, 106, 197);

bool RegisterLinkLabelClass(HINSTANCE instance);
