// The program's texts are GBK bytes; what reaches the screen is their UTF-16 form, whatever the
// system's code page, so that an English or a UTF-8 Windows shows the same Chinese.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "environment/actions.h"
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

}  // namespace
