// The window built in this process, where its handles can be looked at: fonts, icons, the link
// label's class, and the created event before the first show.
#include <windows.h>

#include <gtest/gtest.h>

#include "contract/backend.h"
#include "environment/actions.h"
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
    EXPECT_EQ(RecordedBoxes().back().text, UninstallSuccessText);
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

}  // namespace
