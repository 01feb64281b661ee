#include "ui/link_label.h"

#include <shellapi.h>

#include "ui/desktop_shell.h"
#include "ui/open_command.h"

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

using ShellExecuteFunction = decltype(&ShellExecuteA);
ShellExecuteFunction g_shell_execute = nullptr;  // bound at its first use, kept for the run

// A registry value's text, read-only; environment references expanded for REG_EXPAND_SZ.
bool ReadDefaultValue(HKEY root, const char* path, char* out, DWORD size) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    char data[1024];
    DWORD type = 0, length = sizeof data - 1;
    LONG result = RegQueryValueExA(key, nullptr, nullptr, &type,
                                   reinterpret_cast<BYTE*>(data), &length);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
    data[length] = '\0';
    if (type == REG_SZ) {
        if (length >= size) return false;
        lstrcpynA(out, data, static_cast<int>(size));
        return true;
    }
    DWORD needed = ExpandEnvironmentStringsA(data, out, size);
    return needed != 0 && needed <= size;
}

bool StartRegisteredBrowser(const char* address) {
    char page_class[256];
    char command[1024];
    if (!ReadDefaultValue(HKEY_CLASSES_ROOT, ".htm", page_class, sizeof page_class)) return false;
    Text command_key(page_class);
    command_key += "\\shell\\open\\command";
    if (!ReadDefaultValue(HKEY_CLASSES_ROOT, command_key.c_str(), command, sizeof command))
        return false;
    ProgramStart start;
    if (!ParseOpenCommand(command, address, &start)) return false;

    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION process = {};
    // The program is named outright, so the command line cannot make another one run.
    if (!CreateProcessA(start.program.c_str(), &start.command_line[0], nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

void OnPaint(HWND label) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(label, &paint);
    if (!IsRectEmpty(&paint.rcPaint)) {
        FillRect(dc, &paint.rcPaint, GetSysColorBrush(COLOR_BTNFACE));
        RECT client;
        GetClientRect(label, &client);
        HGDIOBJ font = reinterpret_cast<HGDIOBJ>(GetWindowLongPtrA(label, FontOffset));
        HGDIOBJ old_font = SelectObject(dc, font ? font : GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, TextColor(Flags(label)));
        DrawTextA(dc, LinkWebAddress, -1, &client,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
        SelectObject(dc, old_font);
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
    bool opened = OpenWebAddress(LinkUrl);
    SetFlag(label, Visited, opened);
    if (opened) InvalidateRect(label, nullptr, FALSE);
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

bool OpenWithShell(const char* address) {
    if (!g_shell_execute)
        g_shell_execute = reinterpret_cast<ShellExecuteFunction>(
            FindSystemFunction("shell32.dll", "ShellExecuteA"));
    if (!g_shell_execute) return false;
    HINSTANCE result = g_shell_execute(nullptr, "open", address, nullptr, nullptr, SW_SHOW);
    return reinterpret_cast<INT_PTR>(result) > 32;
}

bool OpenWebAddress(const char* address) {
    if (!address || !*address) return false;
    return OpenAsDesktopUser(address) || OpenWithShell(address) || StartRegisteredBrowser(address);
}
