// The window built in this process, where its handles can be looked at: fonts, icons, the link
// label's class, and the created event before the first show.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/fatal.h"
#include "contract/backend.h"
#include "environment/actions.h"
#include "platform/win32_guards.h"
#include "platform/win32_platform.h"
#include "support/action_lock.h"
#include "support/fake_desktop_shell.h"
#include "support/test_guards.h"
#include "support/win32_helpers.h"
#include "ui/desktop_shell.h"
#include "ui/link_label.h"
#include "ui/main_window.h"

namespace {

struct AtCreated {
    bool ran = false;
    bool window_visible = true;
    int controls = 0;
} g_at_created;

BOOL CALLBACK CountChild(HWND, LPARAM count) {
    ++*reinterpret_cast<int*>(count);
    return TRUE;
}

void OnCreated() {
    HWND window = FindWindowA(MainWindowClassName, nullptr);
    g_at_created.ran = true;
    g_at_created.window_visible = IsWindowVisible(window) != FALSE;
    EnumChildWindows(window, CountChild, reinterpret_cast<LPARAM>(&g_at_created.controls));
}

SIZE IconSize(HICON icon) {
    ICONINFO info = {};
    SIZE size = {0, 0};
    if (!GetIconInfo(icon, &info)) return size;
    BITMAP bitmap = {};
    GetObjectA(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    size.cx = bitmap.bmWidth;
    size.cy = info.hbmColor ? bitmap.bmHeight : bitmap.bmHeight / 2;
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return size;
}

TEST(MainWindow, IsBuiltShownAfterItsCreatedEventClickedAndClosed) {
    ASSERT_TRUE(CreateMainWindow(GetModuleHandleA(nullptr), OnCreated));
    HWND window = FindWindowA(MainWindowClassName, MainWindowTitle);
    ASSERT_NE(window, nullptr);

    EXPECT_TRUE(g_at_created.ran);
    EXPECT_FALSE(g_at_created.window_visible);
    EXPECT_EQ(g_at_created.controls, MainWindowControlCount);
    EXPECT_TRUE(IsWindowVisible(window));

    HGDIOBJ gui_font = GetStockObject(DEFAULT_GUI_FONT);
    for (int i = 0; i < MainWindowControlCount; ++i) {
        const ControlDefinition& c = MainWindowControls[i];
        HWND control = FindWindowExA(window, nullptr, c.class_name, c.text[0] ? c.text : nullptr);
        ASSERT_NE(control, nullptr) << c.form_name;
        EXPECT_EQ(reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0)), gui_font)
            << c.form_name;
    }
    EXPECT_EQ(GetClassLongPtrA(window, GCLP_HBRBACKGROUND), COLOR_BTNFACE + 1);

    struct IconCase {
        WPARAM which;
        LONG size;
    } icons[] = {{ICON_BIG, 32}, {ICON_SMALL, 16}};
    for (const IconCase& icon : icons) {
        HICON handle = reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, icon.which, 0));
        ASSERT_NE(handle, nullptr);
        SIZE size = IconSize(handle);
        EXPECT_EQ(size.cx, icon.size);
        EXPECT_EQ(size.cy, icon.size);
    }

    HWND label = FindWindowExA(window, nullptr, LinkLabelClassName, nullptr);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(GetClassLongA(label, GCL_STYLE), CS_DBLCLKS);
    EXPECT_EQ(GetClassLongPtrA(label, GCLP_HBRBACKGROUND), 0);
    EXPECT_EQ(reinterpret_cast<HCURSOR>(GetClassLongPtrA(label, GCLP_HCURSOR)),
              LoadCursorA(nullptr, IDC_HAND));

    // A click runs its action; once the fatal report has begun, a click runs nothing.
    UseRegistryUnderTest();
    std::vector<RawValue> saved = ListRaw(LocalMachineRoot, EnvironmentKeyPath);
    HWND uninstall = FindWindowExA(window, nullptr, "Button", "卸载");
    SendMessageA(uninstall, BM_CLICK, 0, 0);
    ASSERT_FALSE(RecordedBoxes().empty());
    EXPECT_EQ(RecordedBoxes().back().text, BoxText(Box::UninstallSuccess));
    std::size_t boxes = RecordedBoxes().size();
    g_platform.StopEvents();
    SendMessageA(uninstall, BM_CLICK, 0, 0);
    EXPECT_EQ(RecordedBoxes().size(), boxes);
    RestoreValues(LocalMachineRoot, EnvironmentKeyPath, saved);

    // Closing destroys the window and asks the event loop to end with code 0.
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    MSG message;
    bool quit = false;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        if (message.message == WM_QUIT) quit = message.wParam == 0;
    EXPECT_TRUE(quit);
}

// Builds the window once more in this process: the classes of an earlier build go first.
HWND BuildMainWindow() {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    UnregisterClassA(MainWindowClassName, instance);
    UnregisterClassA(LinkLabelClassName, instance);
    if (!CreateMainWindow(instance, [] {})) return nullptr;
    return FindWindowA(MainWindowClassName, MainWindowTitle);
}

// Destroys it again with its classes, and takes away the quit request its end posted.
void DestroyMainWindow(HWND window) {
    DestroyWindow(window);
    MSG message;
    while (PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    UnregisterClassA(MainWindowClassName, GetModuleHandleA(nullptr));
    UnregisterClassA(LinkLabelClassName, GetModuleHandleA(nullptr));
}

// The window built for one test, destroyed however the test ends, so that the next can build it.
struct BuiltWindow {
    HWND window = BuildMainWindow();
    BuiltWindow() = default;
    BuiltWindow(const BuiltWindow&) = delete;
    BuiltWindow& operator=(const BuiltWindow&) = delete;
    ~BuiltWindow() {
        if (window) DestroyMainWindow(window);
    }
};

TEST(MainWindowFocus, ComesBackToTheControlThatHadItWhenTheWindowIsActiveAgain) {
    HWND window = BuildMainWindow();
    ASSERT_NE(window, nullptr);
    HWND uninstall = FindWindowExA(window, nullptr, "Button", "卸载");
    SetFocus(uninstall);
    ASSERT_EQ(GetFocus(), uninstall);

    SendMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
    SetFocus(nullptr);
    SendMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(GetFocus(), uninstall) << "after the window was activated";

    SetFocus(nullptr);
    SetFocus(window);
    EXPECT_EQ(GetFocus(), uninstall) << "after the window itself was given the focus";
    DestroyMainWindow(window);
}

// Presses Tab on the control that has the focus, as the event loop hands it over: the key, then
// its character. Shift is held for the press when asked.
bool PressTab(bool shift) {
    BYTE keys[256];
    GetKeyboardState(keys);
    BYTE held = keys[VK_SHIFT];
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    HWND focus = GetFocus();
    MSG down = {focus, WM_KEYDOWN, VK_TAB, 0x000F0001, 0, {0, 0}};
    MSG character = {focus, WM_CHAR, '\t', 0x000F0001, 0, {0, 0}};
    bool handled = HandleWindowKey(down) && HandleWindowKey(character);
    keys[VK_SHIFT] = held;
    SetKeyboardState(keys);
    return handled;
}

TEST(MainWindowFocus, ShiftTabFromTheFirstControlGoesToTheLastAndBack) {
    BuiltWindow built;
    HWND window = built.window;
    ASSERT_NE(window, nullptr);
    HWND install = FindWindowExA(window, nullptr, "Button", InstallCaption);
    HWND uninstall = FindWindowExA(window, nullptr, "Button", UninstallCaption);
    ASSERT_TRUE(install && uninstall);
    SetFocus(install);
    ASSERT_EQ(GetFocus(), install);

    struct Press {
        bool shift;
        HWND focus_after;
    } presses[] = {
        {true, uninstall},   // from the first control, round to the last
        {true, install},     // and back
        {false, uninstall},  // Tab goes the other way round the same two
        {false, install},
    };
    int n = 0;
    for (const Press& press : presses) {
        SCOPED_TRACE(++n);
        EXPECT_TRUE(PressTab(press.shift));
        EXPECT_EQ(GetFocus(), press.focus_after);
    }
}

TEST(MainWindowFocus, IsRememberedAtDeactivationOnlyWhenItWasOnOneOfTheWindowsControls) {
    BuiltWindow built;
    HWND window = built.window;
    ASSERT_NE(window, nullptr);
    HWND uninstall = FindWindowExA(window, nullptr, "Button", UninstallCaption);
    ASSERT_NE(uninstall, nullptr);
    // A window of another part of the process, such as a box, that takes the focus.
    HWND other = CreateWindowExA(0, "Button", "other", WS_POPUP, 0, 0, 40, 20,
                                 nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(other, nullptr);

    struct Case {
        const char* label;
        HWND focus_at_deactivation;
    } cases[] = {
        {"another window of the process", other},
        {"no window", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetFocus(uninstall);
        ASSERT_EQ(GetFocus(), uninstall);
        SendMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
        // Deactivated once more while the focus is elsewhere: the control stays remembered.
        SetFocus(c.focus_at_deactivation);
        ASSERT_EQ(GetFocus(), c.focus_at_deactivation);
        SendMessageA(window, WM_ACTIVATE, WA_INACTIVE, 0);
        SetFocus(nullptr);
        SendMessageA(window, WM_ACTIVATE, WA_ACTIVE, 0);
        EXPECT_EQ(GetFocus(), uninstall);
    }
    DestroyWindow(other);
}

// ---- What the link label draws, read back from its own surface.

using Pixels = std::vector<COLORREF>;

Pixels PixelsOf(HDC dc, SIZE size) {
    Pixels out;
    for (int y = 0; y < size.cy; ++y)
        for (int x = 0; x < size.cx; ++x) out.push_back(GetPixel(dc, x, y));
    return out;
}

Pixels LabelPixels(HWND label) {
    RECT client;
    GetClientRect(label, &client);
    ScopedReleaseDC dc(label);
    return PixelsOf(dc.get(), {client.right, client.bottom});
}

int Count(const Pixels& pixels, COLORREF colour) {
    int n = 0;
    for (COLORREF p : pixels) n += p == colour;
    return n;
}

// The address drawn by hand as a label of that size must show it: the system's GUI font on the
// dialog colour, in the given colour and place.
Pixels ReferenceDrawing(SIZE size, const wchar_t* text, COLORREF colour, UINT alignment) {
    ScopedReleaseDC screen(nullptr);
    ScopedDeleteDC dc(CreateCompatibleDC(screen.get()));
    ScopedDeleteObject bitmap(CreateCompatibleBitmap(screen.get(), size.cx, size.cy));
    SelectedObject bitmap_selected(dc.get(), bitmap.get());
    RECT r = {0, 0, size.cx, size.cy};
    FillRect(dc.get(), &r, GetSysColorBrush(COLOR_BTNFACE));
    SelectedObject font_selected(dc.get(), GetStockObject(DEFAULT_GUI_FONT));
    SetBkMode(dc.get(), TRANSPARENT);
    SetTextColor(dc.get(), colour);
    DrawTextW(dc.get(), text, -1, &r, alignment | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
    return PixelsOf(dc.get(), size);
}

TEST(LinkLabel, DrawsTheAddressWithoutItsSchemeCentredAndColouredOnHover) {
    // The pointer far from the label, so that only the messages below move over it.
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
    BuiltWindow built;
    HWND window = built.window;
    ASSERT_NE(window, nullptr);
    HWND label = FindWindowExA(window, nullptr, LinkLabelClassName, nullptr);
    ASSERT_NE(label, nullptr);
    RECT client;
    GetClientRect(label, &client);
    const SIZE size = {client.right, client.bottom};
    ASSERT_EQ(size.cx, 64);
    ASSERT_EQ(size.cy, 24);
    const UINT centred = DT_CENTER | DT_VCENTER;

    struct Step {
        const char* label;
        UINT message;
        COLORREF colour;
    } steps[] = {
        {"as shown", 0, LinkNormalColor},
        {"the pointer over it", WM_MOUSEMOVE, LinkHoverColor},
        {"the pointer gone", WM_MOUSELEAVE, LinkNormalColor},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        if (step.message) SendMessageA(label, step.message, 0, MAKELPARAM(30, 12));
        UpdateWindow(label);  // paints only what the message made it invalidate
        Pixels drawn = LabelPixels(label);
        Pixels expected = ReferenceDrawing(size, L"qvane.test", step.colour, centred);
        EXPECT_GT(Count(expected, step.colour), 10);
        EXPECT_EQ(Count(drawn, step.colour), Count(expected, step.colour));
        EXPECT_TRUE(drawn == expected) << "the label's pixels differ from qvane.test centred";
        // The comparison tells these apart, so a label drawing them would fail it.
        EXPECT_FALSE(drawn == ReferenceDrawing(size, L"http://qvane.test", step.colour, centred));
        EXPECT_FALSE(drawn == ReferenceDrawing(size, L"qvane.test", step.colour, DT_VCENTER));
        EXPECT_FALSE(drawn == ReferenceDrawing(size, L"qvane.test", step.colour, DT_CENTER));
    }
}

// ---- The start-up window's failure.

// Refuses the creation of the window's last control: the window is built but for it.
int g_controls_created = 0;
LRESULT CALLBACK RefuseLastControl(int code, WPARAM wparam, LPARAM lparam) {
    if (code == HCBT_CREATEWND) {
        auto* create = reinterpret_cast<CBT_CREATEWNDA*>(lparam);
        if (create->lpcs->hwndParent && ++g_controls_created == MainWindowControlCount) return 1;
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}

// What the start-up does with a window that cannot be built, with the real message box and the
// real end of the process.
void StartWithAControlThatCannotBeCreated() {
    HHOOK hook = SetWindowsHookExA(WH_CBT, RefuseLastControl, nullptr, GetCurrentThreadId());
    bool built = CreateMainWindow(GetModuleHandleA(nullptr), [] {});
    UnhookWindowsHookEx(hook);
    if (g_controls_created != MainWindowControlCount) std::exit(2);  // the hook did not work
    if (!built) ReportFatalError(FatalMessageText(FatalMessage::WindowLoadFailure));
    std::exit(3);  // built after all
}

// What the watch of another process's fatal box saw.
struct FatalBoxWatch {
    bool appeared = false;
    bool stayed = false;
    RecordedBox box;
};

struct BoxSearch {
    HWND found = nullptr;
};

BOOL CALLBACK FindFatalBoxOfAnotherProcess(HWND window, LPARAM lparam) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    char class_name[16] = "", title[64] = "";
    GetClassNameA(window, class_name, sizeof class_name);
    GetWindowTextA(window, title, sizeof title);
    if (pid != GetCurrentProcessId() && std::string(class_name) == "#32770" &&
        std::string(title) == FatalBox.title && IsWindowVisible(window)) {
        reinterpret_cast<BoxSearch*>(lparam)->found = window;
        return FALSE;
    }
    return TRUE;
}

// Waits for the fatal box of the process under test, sees whether it is still open a second
// later, as it must be until someone presses its button, and then presses it.
DWORD WINAPI AnswerFatalBox(void* parameter) {
    FatalBoxWatch* seen = static_cast<FatalBoxWatch*>(parameter);
    BoxSearch search;
    for (int i = 0; i < 300 && !search.found; ++i) {
        EnumWindows(FindFatalBoxOfAnotherProcess, reinterpret_cast<LPARAM>(&search));
        if (!search.found) Sleep(20);
    }
    if (!search.found) return 0;
    seen->appeared = true;
    Sleep(1000);
    seen->stayed = IsWindow(search.found) && IsWindowVisible(search.found);
    char text[512] = "";
    GetDlgItemTextA(search.found, 0xFFFF, text, sizeof text);
    seen->box.text = text;
    seen->box.title = FatalBox.title;  // the box was found by it
    PostMessageA(GetDlgItem(search.found, IDOK), BM_CLICK, 0, 0);
    return 0;
}

// The window is destroyed when a control cannot be created; the box that reports it must not
// meet a quit request, which would end the box's own message loop at once.
TEST(StartupWindowDeathTest, AControlThatCannotBeCreatedEndsInAFatalBoxThatStaysOpen) {
    FatalBoxWatch seen;
    HANDLE answer = CreateThread(nullptr, 0, AnswerFatalBox, &seen, 0, nullptr);
    ASSERT_NE(answer, nullptr);
    EXPECT_EXIT(StartWithAControlThatCannotBeCreated(), ::testing::ExitedWithCode(-1), "");
    WaitForSingleObject(answer, 20000);
    CloseHandle(answer);
    EXPECT_TRUE(seen.appeared);
    EXPECT_TRUE(seen.stayed);
    EXPECT_NE(seen.box.text.find(FatalMessageText(FatalMessage::WindowLoadFailure)),
              std::string::npos)
        << seen.box.text;
}

void* NoMemory(std::size_t) { return nullptr; }

// Memory runs out: the report's box must still be shown (with no memory of its own: a box
// service that allocated would end in the report again, and again), then the end with -1.
void RunOutOfMemory() {
    g_platform.ReportFatal = ReportFatalError;  // as the start-up sets them
    g_platform.ReportAllocationFailure = ReportFatalAllocationFailure;
    g_platform.Allocate = NoMemory;
    AllocateMemory(4096);
    std::exit(3);  // the allocation did not fail
}

TEST(FatalReportDeathTest, WhenMemoryRunsOutTheBoxIsShownAndTheProcessEndsWithMinusOne) {
    FatalBoxWatch seen;
    ScopedHandle answer(CreateThread(nullptr, 0, AnswerFatalBox, &seen, 0, nullptr));
    ASSERT_TRUE(answer);
    EXPECT_EXIT(RunOutOfMemory(), ::testing::ExitedWithCode(-1), "");
    WaitForSingleObject(answer.get(), 20000);
    EXPECT_TRUE(seen.appeared);
    // "分配 4096 字节内存失败!"
    EXPECT_NE(seen.box.text.find("\xB7\xD6\xC5\xE4 4096 \xD7\xD6\xBD\xDA\xC4\xDA\xB4\xE6"
                                 "\xCA\xA7\xB0\xDC!"),
              std::string::npos)
        << seen.box.text;
}

// ---- A request to end the program while an action runs.

// How the program is asked to end during an action.
enum Ask : unsigned {
    PostCloseToWindow = 1,  // as taskkill without /F does, to each of the program's windows
    PostCloseToBox = 2,     // to the open box itself, as taskkill does too
    SendCloseToWindow = 4,  // as another program may ask
    PostQuit = 8,           // a quit request to the program's thread, with exit code 5
    QueryEndSession = 16,   // the session's end, sent to the window as Windows asks
};
const unsigned AsksToClose = PostCloseToWindow | PostCloseToBox | SendCloseToWindow;

// The request, at which box of the action it comes, and how that box is then answered.
struct EndRequest {
    const char* label;
    unsigned asks;                  // Ask flags
    std::size_t at_box;             // 0: the first box, 2: the closing one of 卸载's three
    bool answered_by_close_button;  // that box then closed by its own close button, not OK
    bool lock_fails;                // the lock's name taken: the action is its lock box alone
};

struct BoxesSeen {
    const EndRequest* request;
    DWORD ui_thread = 0;
    HWND window = nullptr;
    volatile LONG action_over = 0;   // its press has come back: no box is to come
    std::vector<std::string> texts;  // of the boxes answered, in order
    bool window_there_at_each_box = true;
    bool box_stayed = false;  // the box asked to end stayed open, unanswered
    DWORD_PTR session_answer = TRUE;  // the window's answer to the session's end at that box
};

BOOL CALLBACK FindBoxOfThisProcess(HWND window, LPARAM lparam) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    char class_name[16] = "";
    GetClassNameA(window, class_name, sizeof class_name);
    if (pid == GetCurrentProcessId() && std::string(class_name) == "#32770" &&
        IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(lparam) = window;
        return FALSE;
    }
    return TRUE;
}

// The next box of the action; none once the action is over (or after 20 s).
HWND WaitForBox(const BoxesSeen& seen) {
    for (DWORD waited = 0; waited < 20000 && !seen.action_over; waited += 20) {
        HWND box = nullptr;
        EnumWindows(FindBoxOfThisProcess, reinterpret_cast<LPARAM>(&box));
        if (box) return box;
        Sleep(20);
    }
    return nullptr;
}

// Each box of the action is read and answered, as a person would; at the box the request names,
// the program is first asked to end as it says.
DWORD WINAPI AskToEndThenAnswerEachBox(void* parameter) {
    auto* seen = static_cast<BoxesSeen*>(parameter);
    const EndRequest& request = *seen->request;
    for (HWND box = WaitForBox(*seen); box; box = WaitForBox(*seen)) {
        bool asked = seen->texts.size() == request.at_box;
        if (asked) {
            if (request.asks & PostCloseToWindow) PostMessageA(seen->window, WM_CLOSE, 0, 0);
            if (request.asks & PostCloseToBox) PostMessageA(box, WM_CLOSE, 0, 0);
            if (request.asks & SendCloseToWindow) {
                DWORD_PTR result = 0;
                SendMessageTimeoutA(seen->window, WM_CLOSE, 0, 0, SMTO_NORMAL, 2000, &result);
            }
            if (request.asks & PostQuit) PostThreadMessageA(seen->ui_thread, WM_QUIT, 5, 0);
            if ((request.asks & QueryEndSession) &&
                !SendMessageTimeoutA(seen->window, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP,
                                     SMTO_NORMAL, 2000, &seen->session_answer))
                seen->session_answer = 2;  // no answer at all
            Sleep(500);  // time enough for any of them to end the box, were it not held
            seen->box_stayed = IsWindow(box) && IsWindowVisible(box);
        }
        char text[512] = "";
        GetDlgItemTextA(box, 0xFFFF, text, sizeof text);
        seen->texts.push_back(text);
        seen->window_there_at_each_box &= IsWindow(seen->window) != FALSE;
        // Its close button (or Alt+F4) gives the box the system command, upon which the box
        // sends itself its close. Posted, as a person's input comes: Wine's box ends only when
        // its loop next takes a message from the queue.
        if (asked && request.answered_by_close_button)
            PostMessageA(box, WM_SYSCOMMAND, SC_CLOSE, 0);
        else
            PostMessageA(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
        for (int i = 0; i < 100 && IsWindow(box); ++i) Sleep(20);
    }
    return 0;
}

// The failures, one bit each, each also told on stderr. In a process of its own: its real
// message boxes and the end of its window.
unsigned FailuresOfAnEndDuringAnAction(const EndRequest& request) {
    unsigned failures = 0;
    auto fail = [&failures](unsigned bit, const char* what) {
        std::fprintf(stderr, "failed: %s\n", what);
        failures |= bit;
    };
    BoxesSeen seen;
    seen.request = &request;
    seen.ui_thread = GetCurrentThreadId();
    seen.window = BuildMainWindow();
    if (!seen.window) return 1;
    // Nothing to delete: two boxes that say so, then the closing one.
    RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, EnvironmentKeyPath, JavaHomeValueName);
    RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, EnvironmentKeyPath, ClassPathValueName);
    std::vector<std::string> expected = {BoxText(Box::DeleteFailure), BoxText(Box::DeleteFailure),
                                         BoxText(Box::UninstallSuccess)};
    // Where the lock is its old name, an object of another kind in its place makes it fail.
    ScopedHandle squatter;
    if (request.lock_fails) {
        squatter = ScopedHandle(CreateEventW(nullptr, TRUE, FALSE, OldActionLockName));
        if (!squatter) return 1;
        expected = {BoxText(Box::ActionLockFailure)};
    }
    // Idle, the window lets the session end.
    if (SendMessageA(seen.window, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP) != TRUE)
        fail(128, "the session may end before the action");
    ScopedHandle answer(CreateThread(nullptr, 0, AskToEndThenAnswerEachBox, &seen, 0, nullptr));
    if (!answer) return 1;
    SendMessageA(FindWindowExA(seen.window, nullptr, "Button", "卸载"), BM_CLICK, 0, 0);
    seen.action_over = 1;
    WaitForSingleObject(answer.get(), 20000);
    if (seen.texts != expected) {
        std::fprintf(stderr, "failed: %zu boxes read, not the action's %zu in order:",
                     seen.texts.size(), expected.size());
        for (const std::string& text : seen.texts)
            std::fprintf(stderr, " [%s]", Utf8FromGbk(text.c_str()).c_str());
        std::fprintf(stderr, "\n");
        failures |= 2;
    }
    if (!seen.window_there_at_each_box) fail(4, "the window is there at each box");
    if (!seen.box_stayed) fail(32, "the box stays open when asked to end");
    if ((request.asks & QueryEndSession) && seen.session_answer != FALSE)
        fail(128, "the session may not end during the action");
    if (SendMessageA(seen.window, WM_QUERYENDSESSION, 0, ENDSESSION_CLOSEAPP) != TRUE)
        fail(128, "the session may end after the action");
    // Then the requests are carried out: a close closes the window, whose end asks the event
    // loop to end; a quit request alone comes back with its own exit code. Without either,
    // the program goes on.
    const bool closes = (request.asks & AsksToClose) != 0;
    const bool quits = closes || (request.asks & PostQuit);
    bool quit = false;
    WPARAM quit_code = 0;
    MSG message;
    for (DWORD start = GetTickCount(); !quit && GetTickCount() - start < (quits ? 5000 : 1000);) {
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit = true;
                quit_code = message.wParam;
            } else {
                DispatchMessageA(&message);
            }
        }
        Sleep(10);
    }
    if (quit != quits) fail(8, quits ? "the quit request comes after the action" : "no quit");
    if (quit && !closes && quit_code != 5) fail(64, "the quit request keeps its exit code");
    if ((IsWindow(seen.window) != FALSE) == closes)
        fail(16, closes ? "the window is closed after the action" : "the window stays open");
    return failures;
}

TEST(MainWindowEndDeathTest, ACloseOrQuitDuringAnActionWaitsForItsClosingBox) {
    // The child runs this too: no boxes are caught here, the real ones are the test.
    std::vector<RawValue> saved = ListRaw(LocalMachineRoot, EnvironmentKeyPath);
    const EndRequest request = {"the window closed and the program quit at the first box",
                                PostCloseToWindow | PostQuit, 0, false, false};
    EXPECT_EXIT(ExitProcess(FailuresOfAnEndDuringAnAction(request)),
                ::testing::ExitedWithCode(0), "");
    RestoreValues(LocalMachineRoot, EnvironmentKeyPath, saved);
}

// A quit request alone (no close with it, so no end of the window posts one of its own) is held
// for the action and then comes back with its own exit code.
TEST(MainWindowEndDeathTest, AQuitRequestAloneComesBackAfterTheActionWithItsOwnCode) {
    std::vector<RawValue> saved = ListRaw(LocalMachineRoot, EnvironmentKeyPath);
    const EndRequest request = {"a quit request at the first box", PostQuit, 0, false, false};
    EXPECT_EXIT(ExitProcess(FailuresOfAnEndDuringAnAction(request)),
                ::testing::ExitedWithCode(0), "");
    RestoreValues(LocalMachineRoot, EnvironmentKeyPath, saved);
}

// Windows asks each program whether the session may end: not while an action runs (the rest
// of its boxes and writes would be cut off), and always when none does.
TEST(MainWindowEndDeathTest, TheSessionsEndIsRefusedDuringAnActionAndAllowedWhenIdle) {
    std::vector<RawValue> saved = ListRaw(LocalMachineRoot, EnvironmentKeyPath);
    const EndRequest request = {"the session's end asked at the closing box", QueryEndSession, 2,
                                false, false};
    EXPECT_EXIT(ExitProcess(FailuresOfAnEndDuringAnAction(request)),
                ::testing::ExitedWithCode(0), "");
    RestoreValues(LocalMachineRoot, EnvironmentKeyPath, saved);
}

// taskkill without /F posts a close to every window of the program, its open box among them:
// whichever box it comes to, the box stays open until answered and every later box is shown;
// then the window closes. The box's own close button still answers it.
TEST(MainWindowEndDeathTest, ACloseForAnyWindowOfTheProgramWaitsForTheActionsLastBox) {
    std::vector<RawValue> saved = ListRaw(LocalMachineRoot, EnvironmentKeyPath);
    const EndRequest requests[] = {
        {"a close posted to the first box, which its close button then answers", PostCloseToBox,
         0, true, false},
        {"closes posted to the closing box and the window, as taskkill does, and one sent to "
         "the window",
         PostCloseToBox | PostCloseToWindow | SendCloseToWindow, 2, false, false},
        {"a close posted to the lock box", PostCloseToBox, 0, false, true},
        {"closes posted to the lock box and the window, and a quit request",
         PostCloseToBox | PostCloseToWindow | PostQuit, 0, false, true},
    };
    for (const EndRequest& request : requests) {
        SCOPED_TRACE(request.label);
        if (request.lock_fails && ActionLockInPrivateNamespace()) {
            std::printf("skipped (%s): the lock's name cannot be taken here\n", request.label);
            continue;
        }
        EXPECT_EXIT(ExitProcess(FailuresOfAnEndDuringAnAction(request)),
                    ::testing::ExitedWithCode(0), "");
    }
    RestoreValues(LocalMachineRoot, EnvironmentKeyPath, saved);
}

// ---- The link label.

TEST(RealDesktopShell, AnAddressThatCannotBeOpenedLeavesTheLabelInItsNormalColour) {
    KeepingTheDesktopShell shell;
    ASSERT_TRUE(shell.kept()) << "no desktop shell";
    HINSTANCE instance = GetModuleHandleA(nullptr);
    UnregisterClassA(LinkLabelClassName, instance);  // the window test registers it too
    ASSERT_TRUE(RegisterLinkLabelClass(instance));
    // Nothing can open the bare name: the desktop's shell finds no file of that name, and this
    // process, which sees an empty key as its classes root, is not asked.
    ScopedKey no_classes = CreateKey(HKEY_CURRENT_USER, "Software\\QuorvaneTest\\NoClasses");
    ASSERT_TRUE(no_classes);
    ASSERT_EQ(RegOverridePredefKey(HKEY_CLASSES_ROOT, no_classes.get()), ERROR_SUCCESS);
    EXPECT_EQ(OpenAddressAsDesktopUser(LinkWebAddress), OpenOutcome::Failed);

    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
    HWND label = CreateWindowExA(WS_EX_TOPMOST, LinkLabelClassName, "", WS_POPUP | WS_VISIBLE, 0,
                                 0, 64, 24, nullptr, nullptr, instance, nullptr);
    ASSERT_NE(label, nullptr);
    UpdateWindow(label);
    EXPECT_GT(PixelsOfColour(label, LinkNormalColor), 10);
    SendMessageA(label, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 12));
    SendMessageA(label, WM_LBUTTONUP, 0, MAKELPARAM(30, 12));
    RedrawWindow(label, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_GT(PixelsOfColour(label, LinkNormalColor), 10);
    EXPECT_EQ(PixelsOfColour(label, LinkVisitedColor), 0);
    EXPECT_TRUE(shell.kept()) << "the shell was gone: it said nothing";

    DestroyWindow(label);
    UnregisterClassA(LinkLabelClassName, instance);
    RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
    RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\QuorvaneTest\\NoClasses");
}

// ---- A press while the desktop's shell hangs.

struct DuringThePress {
    HWND window, label, uninstall;
    DWORD main_thread;
    bool post_quit;
    volatile LONG stop = 0;
    Answering answering{};
};

// Presses the label and 卸载 once the press runs (or asks the program to end), then asks the
// window for an answer every 100 ms until told to stop.
DWORD WINAPI PressAgainAndPing(void* parameter) {
    auto* during = static_cast<DuringThePress*>(parameter);
    Sleep(300);
    if (during->post_quit) {
        PostThreadMessageA(during->main_thread, WM_QUIT, 7, 0);
    } else {
        PostMessageA(during->label, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 12));
        PostMessageA(during->label, WM_LBUTTONUP, 0, MAKELPARAM(30, 12));
        PostMessageA(during->uninstall, BM_CLICK, 0, 0);
    }
    AskUntilStopped(during->window, &during->stop, 3000, &during->answering);
    return 0;
}

// Presses the label of the window built here and gives how long the press took.
DWORD PressWhileTheShellHangs(DuringThePress* during) {
    ScopedHandle helper(CreateThread(nullptr, 0, PressAgainAndPing, during, 0, nullptr));
    if (!helper) return 0;
    DWORD start = GetTickCount();
    SendMessageA(during->label, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 12));
    DWORD took = GetTickCount() - start;
    during->stop = 1;
    // The helper's last ask may have come as the press ended, after the press's wait had
    // answered its last: it is answered here while the helper ends (sent messages only; what
    // was posted stays queued for the test).
    HANDLE ending = helper.get();
    for (DWORD waited = GetTickCount();
         MsgWaitForMultipleObjects(1, &ending, FALSE, 10000, QS_SENDMESSAGE) == WAIT_OBJECT_0 + 1 &&
         GetTickCount() - waited < 10000;) {
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
    return took;
}

// The failures of a press while the shell hangs, one bit each, each also told on stderr. In a
// process of its own: the window test before it stops the window's events for good.
unsigned FailuresOfAPressWhileTheShellHangs() {
    unsigned failures = 0;
    auto fail = [&failures](unsigned bit, const char* what, unsigned long figure) {
        std::fprintf(stderr, "failed: %s (%lu)\n", what, figure);
        failures |= bit;
    };
    HWND window = BuildMainWindow();
    if (!window) return 1;
    UseRegistryUnderTest();
    std::vector<RawValue> saved = ListRaw(LocalMachineRoot, EnvironmentKeyPath);
    DuringThePress during = {window, FindWindowExA(window, nullptr, LinkLabelClassName, nullptr),
                             FindWindowExA(window, nullptr, "Button", "卸载"),
                             GetCurrentThreadId(), false};
    std::size_t boxes = RecordedBoxes().size();
    {
        UsingFakeShell shell(ShellAnswer::Opens, ShellStep::WindowList);
        DWORD took = PressWhileTheShellHangs(&during);
        if (took < DesktopShellTimeLimit - 50 || took >= DesktopShellTimeLimit + 1000)
            fail(2, "the press ends at the limit", took);
        const Answering& a = during.answering;
        if (a.worst >= 1000) fail(4, "the window answers within a second", a.worst);
        if (a.unanswered != 0 || a.answered < 20) fail(8, "every ask is answered", a.unanswered);
        if (g_fake_shell.calls != 1) fail(16, "a second press asks nothing", g_fake_shell.calls);
        if (RecordedBoxes().size() != boxes)
            fail(32, "卸载 during the press runs nothing", RecordedBoxes().size() - boxes);
    }
    RedrawWindow(during.label, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    if (PixelsOfColour(during.label, LinkVisitedColor) != 0) fail(64, "not visited", 0);
    // Once the press is over, the buttons work again.
    SendMessageA(during.uninstall, BM_CLICK, 0, 0);
    if (RecordedBoxes().size() == boxes) fail(128, "卸载 after the press runs", 0);
    RestoreValues(LocalMachineRoot, EnvironmentKeyPath, saved);
    DestroyMainWindow(window);
    return failures;
}

TEST(MainWindowPressDeathTest, AHungShellFailsThePressAtTheLimitAndTheWindowAnswersThroughout) {
    EXPECT_EXIT(ExitProcess(FailuresOfAPressWhileTheShellHangs()), ::testing::ExitedWithCode(0),
                "");
}

TEST(MainWindowPress, AQuitRequestDuringThePressEndsItAndIsKeptForTheEventLoop) {
    HWND window = BuildMainWindow();
    ASSERT_NE(window, nullptr);
    DuringThePress during = {window, FindWindowExA(window, nullptr, LinkLabelClassName, nullptr),
                             nullptr, GetCurrentThreadId(), true};
    DWORD took;
    {
        UsingFakeShell shell(ShellAnswer::Opens, ShellStep::WindowList);
        took = PressWhileTheShellHangs(&during);
    }
    EXPECT_LT(took, 2000u);
    MSG message;
    bool quit = false;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) quit = message.wParam == 7;
        else DispatchMessageA(&message);  // a paint left undone would come back for ever
    }
    EXPECT_TRUE(quit) << "the quit request was lost";
    DestroyMainWindow(window);
}

}  // namespace
