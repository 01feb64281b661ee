// The program's texts are GBK bytes; what reaches the screen is their UTF-16 form, whatever the
// system's code page, so that an English or a UTF-8 Windows shows the same Chinese.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "environment/actions.h"
#include "platform/win32_guards.h"
#include "platform/win32_platform.h"
#include "registry/store.h"
#include "app/fatal.h"
#include "ui/main_window.h"

namespace {

TEST(ScreenText, TheProgramsTextsBecomeTheirChineseCharacters) {
    struct Case {
        const char* gbk;
        const wchar_t* shown;
    } cases[] = {
        {InstallCaption, L"\u5B89\u88C5"},    // 安装
        {UninstallCaption, L"\u5378\u8F7D"},  // 卸载
        {BoxText(Box::InstallSuccess),
         L"JDK\u5B89\u88C5\u6210\u529F\uFF0C\u91CD\u542F\u7CFB\u7EDF\u540E"
         L"\u5373\u53EF\u4F7F\u7528\uFF01"},
        {BoxText(Box::WriteFailure), L"\u5199\u5165\u503C\u5931\u8D25"},  // 写入值失败
        {FatalBox.title, L"\u9519\u8BEF"},                                // 错误
        {MainWindowTitle, L"Quorvane1.0"},
        {"", L""},
    };
    for (const Case& c : cases) {
        List<wchar_t> wide = WideFromGbk(c.gbk);
        EXPECT_EQ(std::wstring(wide.data()), c.shown);
    }
}

// The one-byte characters of GBK: the euro sign 0x80 and 0xFF are characters of their own.
TEST(ScreenText, OneByteCharactersOfGbkAreThemselves) {
    List<wchar_t> wide = WideFromGbk("\x80|\xFF");
    ASSERT_EQ(lstrlenW(wide.data()), 3);
    EXPECT_EQ(wide[0], L'\u20AC');
    EXPECT_EQ(wide[1], L'|');
}

// ---- The fatal box, read back as UTF-16 by another process.

struct FatalBoxSeen {
    bool appeared = false;
    std::wstring title, text;
};

// The program file of a process; "" when it cannot be told.
std::wstring ProgramOf(DWORD pid) {
    ScopedHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    wchar_t path[MAX_PATH] = L"";
    DWORD length = MAX_PATH;
    if (!process || !QueryFullProcessImageNameW(process.get(), 0, path, &length)) return L"";
    return path;
}

// A box of the death test's child: another process of this program. Found by its class, not
// by its title, so that a box whose title came out wrong is still found and answered.
BOOL CALLBACK FindChildsBox(HWND window, LPARAM found) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t class_name[16] = L"";
    GetClassNameW(window, class_name, 16);
    if (pid == GetCurrentProcessId() || std::wstring(class_name) != L"#32770" ||
        !IsWindowVisible(window) || ProgramOf(pid) != ProgramOf(GetCurrentProcessId()))
        return TRUE;
    *reinterpret_cast<HWND*>(found) = window;
    return FALSE;
}

// Waits for the fatal box of the process under test, reads it and presses its button.
DWORD WINAPI ReadFatalBox(void* parameter) {
    auto* seen = static_cast<FatalBoxSeen*>(parameter);
    HWND box = nullptr;
    for (int i = 0; i < 500 && !box; ++i) {
        EnumWindows(FindChildsBox, reinterpret_cast<LPARAM>(&box));
        if (!box) Sleep(20);
    }
    if (!box) return 0;
    seen->appeared = true;
    wchar_t text[1024] = L"";
    GetWindowTextW(box, text, 1024);
    seen->title = text;
    GetDlgItemTextW(box, 0xFFFF, text, 1024);
    seen->text = text;
    PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    return 0;
}

// The fatal report's longest message, a registry function missing from its library, is far
// longer than the program's short texts: the box shows it whole and in its Chinese characters
// on every code page, not only where the system's is GBK.
TEST(ScreenTextDeathTest, TheFatalBoxShowsItsLongestMessageWhole) {
    FatalBoxSeen seen;
    HANDLE reader = CreateThread(nullptr, 0, ReadFatalBox, &seen, 0, nullptr);
    ASSERT_NE(reader, nullptr);
    EXPECT_EXIT(
        {
            char message[512];
            FormatMessageText(message, sizeof message,
                              FatalMessageText(FatalMessage::MissingLibraryExport),
                              "advapi32.dll", "RegQueryValueExW");
            ReportFatalError(message);
        },
        ::testing::ExitedWithCode(-1), "");
    WaitForSingleObject(reader, 20000);
    CloseHandle(reader);
    ASSERT_TRUE(seen.appeared);
    EXPECT_TRUE(seen.title == L"\u9519\u8BEF");  // 错误
    const std::wstring shown =
        L"运行时出错!\r\n\r\n错误信息：无法找到指定DLL库文件“advapi32.dll”中的输出命令"
        L"“RegQueryValueExW”\r\n";
    EXPECT_GT(shown.size(), 64u);
    EXPECT_TRUE(seen.text == shown) << seen.text.size() << " characters read of "
                                    << shown.size();
}

}  // namespace
