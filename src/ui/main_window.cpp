#include "ui/main_window.h"

#include "environment/actions.h"
#include "platform/win32_guards.h"
#include "platform/win32_platform.h"
#include "ui/link_label.h"

const char* const MainWindowClassName = "QuorvaneMainWindow";
const char* const MainWindowTitle = "Quorvane" QUORVANE_CAPTION_VERSION;
const char* const InstallCaption = "安装";
const char* const UninstallCaption = "卸载";

// In the order they are created. Both buttons share a tab-order value; among equal values the
// control defined later comes first, so the tab order is 按钮1, then 按钮2.
const ControlDefinition MainWindowControls[] = {
    {"超级链接框1", LinkLabelClassName, "", 136, 88, 64, 24, LinkLabelStyle, -1, nullptr},
    {"按钮2", "Button", UninstallCaption, 112, 32, 80, 32, ButtonStyle, 0, UninstallJavaEnvironment},
    {"按钮1", "Button", InstallCaption, 16, 32, 80, 32, ButtonStyle, 0, InstallJavaEnvironment},
};
const int MainWindowControlCount = sizeof MainWindowControls / sizeof MainWindowControls[0];

namespace {

HWND g_window = nullptr;
HWND g_controls[MainWindowControlCount];
int g_tab_order[MainWindowControlCount];
int g_tab_count = 0;
HWND g_focus_on_deactivation = nullptr;
bool g_building = false;  // its clicks and its focus handling are dropped while it is built
// A button's action or the label's open runs: each may wait (for another copy's action, for
// the desktop's shell) with the window answering meanwhile, and a click then starts nothing.
bool g_press_runs = false;

void ComputeTabOrder() {
    g_tab_count = 0;
    // Walking backwards and inserting after equal values puts later controls first among them.
    for (int i = MainWindowControlCount - 1; i >= 0; --i) {
        int order = MainWindowControls[i].tab_order;
        if (order < 0) continue;
        int p = g_tab_count++;
        for (; p > 0 && MainWindowControls[g_tab_order[p - 1]].tab_order > order; --p)
            g_tab_order[p] = g_tab_order[p - 1];
        g_tab_order[p] = i;
    }
}

int ControlIndex(HWND control) {
    for (int i = 0; i < MainWindowControlCount; ++i)
        if (control && g_controls[i] == control) return i;
    return -1;
}

HWND FirstInTabOrder() { return g_tab_count ? g_controls[g_tab_order[0]] : nullptr; }

void MoveFocus(bool backwards) {
    if (!g_tab_count) return;
    int index = ControlIndex(GetFocus());
    int position = 0;
    for (int p = 0; p < g_tab_count; ++p)
        if (g_tab_order[p] == index) position = p + (backwards ? g_tab_count - 1 : 1);
    if (index < 0) position = backwards ? g_tab_count - 1 : 0;
    SetFocus(g_controls[g_tab_order[position % g_tab_count]]);
}

void RestoreFocus() {
    HWND focus = g_focus_on_deactivation;
    if (!focus || !IsWindow(focus) || ControlIndex(focus) < 0) focus = FirstInTabOrder();
    if (focus) SetFocus(focus);
}

LRESULT OnCommand(WPARAM wparam, LPARAM lparam) {
    if (HIWORD(wparam) != BN_CLICKED) return 0;
    int index = ControlIndex(reinterpret_cast<HWND>(lparam));
    if (index < 0 || !MainWindowControls[index].on_click) return 0;
    WindowPress press;
    if (press.taken()) MainWindowControls[index].on_click();
    return 0;
}

LRESULT OnActivate(WPARAM wparam) {
    if (LOWORD(wparam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (ControlIndex(focus) >= 0) g_focus_on_deactivation = focus;
    } else {
        RestoreFocus();
    }
    return 0;
}

LRESULT CALLBACK MainWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    // While the window is built, its clicks and its focus handling are dropped; once
    // StopEvents has run (the fatal report, or the orderly end), its clicks are. Every other
    // message, a close among them, is handled as ever.
    bool handlers = !g_building && !WindowEventsStopped();
    switch (message) {
    case WM_COMMAND:
        if (handlers) return OnCommand(wparam, lparam);
        return 0;
    case WM_ACTIVATE:
        if (!g_building) return OnActivate(wparam);
        return 0;
    case WM_SETFOCUS:
        if (!g_building) RestoreFocus();
        return 0;
    case WM_CLOSE:
        // A program asking (a posted close is held before it gets here, as one posted to a
        // box is): the action's boxes must all be seen first.
        if (HoldCloseDuringAction(window)) return 0;
        return DefWindowProcA(window, message, wparam, lparam);
    case WM_QUERYENDSESSION:
        // A session that ends meanwhile is asked to wait (Windows then names this program as
        // the one that keeps it); one that ends regardless ends it between two registry calls.
        return ActionRuns() ? FALSE : TRUE;
    case WM_DESTROY:
        g_window = nullptr;
        if (g_program_window == window) g_program_window = nullptr;
        PostQuitMessage(0);  // the last window of the program is gone
        return 0;
    default:
        return DefWindowProcA(window, message, wparam, lparam);
    }
}

ScopedIcon g_big_icon;
ScopedIcon g_small_icon;

bool RegisterMainWindowClass(HINSTANCE instance) {
    // The program's icon as the application's big and small icon.
    g_big_icon.Reset(static_cast<HICON>(
        LoadImageA(instance, "DEFAULT_ICON", IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR)));
    g_small_icon.Reset(static_cast<HICON>(
        LoadImageA(instance, "DEFAULT_ICON", IMAGE_ICON, 16, 16, LR_DEFAULTCOLOR)));
    WNDCLASSEXA window_class = {};
    window_class.cbSize = sizeof window_class;
    window_class.lpfnWndProc = MainWindowProc;
    window_class.hInstance = instance;
    window_class.hIcon = g_big_icon.get();
    window_class.hIconSm = g_small_icon.get();
    window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    window_class.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    window_class.lpszClassName = MainWindowClassName;
    return RegisterClassExA(&window_class) != 0;
}

}  // namespace

bool CreateMainWindow(HINSTANCE instance, void (*created_handler)()) {
    if (!RegisterMainWindowClass(instance) || !RegisterLinkLabelClass(instance)) return false;
    ComputeTabOrder();
    HFONT font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));

    g_building = true;
    int x = (GetSystemMetrics(SM_CXSCREEN) - MainWindowWidth) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - MainWindowHeight) / 2;
    g_window = CreateWindowExA(0, MainWindowClassName, MainWindowTitle, MainWindowStyle, x, y,
                               MainWindowWidth, MainWindowHeight, nullptr, nullptr, instance,
                               nullptr);
    if (!g_window) return false;
    g_program_window = g_window;
    RECT outer;
    GetWindowRect(g_window, &outer);
    if (outer.right - outer.left != MainWindowWidth || outer.bottom - outer.top != MainWindowHeight)
        SetWindowPos(g_window, nullptr, 0, 0, MainWindowWidth, MainWindowHeight,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The window has no icon of its own, so it gets the application's two.
    SendMessageA(g_window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(g_big_icon.get()));
    SendMessageA(g_window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(g_small_icon.get()));
    SendMessageA(g_window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

    for (int i = 0; i < MainWindowControlCount; ++i) {
        const ControlDefinition& c = MainWindowControls[i];
        // Through the wide function, so that the captions read right on every code page.
        List<wchar_t> class_name = WideFromGbk(c.class_name);
        List<wchar_t> text = WideFromGbk(c.text);
        g_controls[i] = CreateWindowExW(0, class_name.data(), text.data(), c.style, c.left, c.top,
                                        c.width, c.height, g_window,
                                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(i + 1)),
                                        instance, nullptr);
        if (!g_controls[i]) {
            DestroyWindow(g_window);
            return false;
        }
        SendMessageA(g_controls[i], WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    for (HWND control : g_controls) ShowWindow(control, SW_SHOWNA);

    g_building = false;
    created_handler();
    if (!IsWindow(g_window)) return true;
    ShowWindow(g_window, SW_SHOW);
    UpdateWindow(g_window);
    return true;
}

bool HandleWindowKey(const MSG& message) {
    if (!g_window || (message.hwnd != g_window && !IsChild(g_window, message.hwnd))) return false;
    bool key_down = message.message == WM_KEYDOWN;
    bool character = message.message == WM_CHAR;
    if (!key_down && !character) return false;
    switch (message.wParam) {
    case VK_TAB:
        if (key_down) MoveFocus(GetKeyState(VK_SHIFT) < 0);
        return true;
    case VK_ESCAPE:
        if (key_down) SendMessageA(g_window, WM_CLOSE, 0, 0);
        return true;
    case VK_RETURN:
        return true;  // no default button, and Enter does not move the focus
    default:
        return false;
    }
}

WindowPress::WindowPress() : taken_(!g_press_runs) { g_press_runs = true; }
WindowPress::~WindowPress() {
    if (taken_) g_press_runs = false;
}
