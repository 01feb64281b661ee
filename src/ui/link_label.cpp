#include "ui/link_label.h"

#include "platform/win32_guards.h"
#include "ui/desktop_shell.h"
#include "ui/main_window.h"

const char* const LinkLabelClassName = "QuorvaneLinkLabel";
// A name under the reserved .test domain, so it can never be anyone else's site. Handed over
// with its scheme: a bare name is taken for a file, and a program of that name in the
// run directory or on the Path would be started instead.
const char* const LinkUrl = "http://qvane.test";
// Shown without the scheme: short enough for the label at the system font (about 6 pixels a
// character).
const char* const LinkWebAddress = LinkUrl + sizeof "http://" - 1;

namespace {

// The label's two flags and its font live in its window's extra bytes, as long as the window.
enum LinkFlags : LONG { Hover = 1, Visited = 2 };
constexpr int FlagsOffset = 0;
constexpr int FontOffset = sizeof(LONG);

LONG Flags(HWND label) { return GetWindowLongA(label, FlagsOffset); }
void SetFlag(HWND label, LONG flag, bool on) {
    LONG flags = Flags(label);
    SetWindowLongA(label, FlagsOffset, on ? flags | flag : flags & ~flag);
}

COLORREF TextColor(LONG flags) {
    if (flags & Hover) return LinkHoverColor;
    if (flags & Visited) return LinkVisitedColor;
    return LinkNormalColor;
}

void OnPaint(HWND label) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(label, &paint);
    if (!IsRectEmpty(&paint.rcPaint)) {
        FillRect(dc, &paint.rcPaint, GetSysColorBrush(COLOR_BTNFACE));
        RECT client;
        GetClientRect(label, &client);
        HGDIOBJ font = reinterpret_cast<HGDIOBJ>(GetWindowLongPtrA(label, FontOffset));
        SelectedObject selected(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, TextColor(Flags(label)));
        DrawTextA(dc, LinkWebAddress, -1, &client,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    }
    EndPaint(label, &paint);
}

void OnMouseMove(HWND label) {
    if (Flags(label) & Hover) return;
    SetFlag(label, Hover, true);
    TRACKMOUSEEVENT track = {sizeof track, TME_LEAVE, label, 0};
    TrackMouseEvent(&track);
    InvalidateRect(label, nullptr, FALSE);
}

void OnMouseLeave(HWND label) {
    SetFlag(label, Hover, false);
    InvalidateRect(label, nullptr, FALSE);
}

void OnLeftButtonDown(HWND label) {
    WindowPress press;
    if (!press.taken()) return;
    // Visited is what the last press that talked to the shell did: one that opened nothing
    // leaves the label unvisited. A press refused while an earlier talk goes on did nothing, and
    // the earlier press's outcome stands (its page may well have opened).
    OpenOutcome outcome = OpenAddressAsDesktopUser(LinkUrl);
    if (outcome == OpenOutcome::Busy) return;
    SetFlag(label, Visited, outcome == OpenOutcome::Opened);
    InvalidateRect(label, nullptr, FALSE);
}

LRESULT CALLBACK LinkLabelProc(HWND label, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_PAINT: OnPaint(label); return 0;
    case WM_MOUSEMOVE: OnMouseMove(label); return 0;
    case WM_MOUSELEAVE: OnMouseLeave(label); return 0;
    case WM_LBUTTONDOWN: OnLeftButtonDown(label); return 0;
    case WM_LBUTTONDBLCLK: return 0;  // the second press of a double click opens nothing
    case WM_ERASEBKGND: return 1;     // painting fills the background itself
    case WM_SETFONT:
        SetWindowLongPtrA(label, FontOffset, static_cast<LONG_PTR>(wparam));
        if (LOWORD(lparam)) InvalidateRect(label, nullptr, FALSE);
        return 0;
    case WM_GETFONT: return GetWindowLongPtrA(label, FontOffset);
    default: return DefWindowProcA(label, message, wparam, lparam);
    }
}

}  // namespace

bool RegisterLinkLabelClass(HINSTANCE instance) {
    WNDCLASSA window_class = {};
    window_class.style = CS_DBLCLKS;
    window_class.lpfnWndProc = LinkLabelProc;
    window_class.cbWndExtra = sizeof(LONG) + sizeof(LONG_PTR);
    window_class.hInstance = instance;
    window_class.hCursor = LoadCursorA(nullptr, IDC_HAND);
    window_class.lpszClassName = LinkLabelClassName;
    return RegisterClassA(&window_class) != 0;
}
