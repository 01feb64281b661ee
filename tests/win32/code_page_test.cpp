// The ANSI code page as the program reads it from the system: its number and the bytes that lead
// a two-byte character. Run once for each code page a prefix can be given (cmake/win32.cmake),
// each in a process of its own, since the code page is read once a run. The expected ranges are
// fixed here; the system's own answer is checked against them too.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace {

struct LeadRange {
    unsigned first, last;
};

struct CodePageCase {
    unsigned number;
    bool utf8;
    LeadRange ranges[2];  // {0, 0}: none
};

const CodePageCase CodePageCases[] = {
    {936, false, {{0x81, 0xFE}, {0, 0}}},   // GBK
    {932, false, {{0x81, 0x9F}, {0xE0, 0xFC}}},  // Shift-JIS
    {949, false, {{0x81, 0xFE}, {0, 0}}},   // Unified Hangul Code
    {950, false, {{0x81, 0xFE}, {0, 0}}},   // Big5
    {1252, false, {{0, 0}, {0, 0}}},        // Western: one byte a character
    {65001, true, {{0, 0}, {0, 0}}},        // UTF-8: sequences, no lead-byte table
};

const CodePageCase* CaseOf(unsigned number) {
    for (const CodePageCase& c : CodePageCases)
        if (c.number == number) return &c;
    return nullptr;
}

bool Leads(const CodePageCase& c, unsigned byte) {
    for (const LeadRange& r : c.ranges)
        if (r.last && byte >= r.first && byte <= r.last) return true;
    return false;
}

std::string HexByte(unsigned byte) {
    char text[8];
    wsprintfA(text, "0x%02X", byte);
    return text;
}

TEST(CodePageOfTheSystem, IsTheOneThePrefixWasGiven) {
    // Set by the runs registered for one code page: a run whose locale did not take would
    // otherwise test the default code page under another name.
    const char* wanted = std::getenv("QUORVANE_CODE_PAGE");
    if (wanted) {
        EXPECT_EQ(GetACP(), static_cast<UINT>(std::atoi(wanted)));
    }
    EXPECT_EQ(SystemCodePage().number, GetACP());
    EXPECT_NE(CaseOf(GetACP()), nullptr) << "no lead bytes listed for code page " << GetACP();
}

TEST(CodePageOfTheSystem, LeadBytesAreExactlyTheCodePagesRanges) {
    const CodePageCase* c = CaseOf(GetACP());
    ASSERT_NE(c, nullptr) << "no lead bytes listed for code page " << GetACP();
    const AnsiCodePage& code_page = SystemCodePage();
    EXPECT_EQ(code_page.utf8, c->utf8);
    int lead_bytes = 0;
    for (unsigned byte = 0; byte < 256; ++byte) {
        EXPECT_EQ(code_page.lead[byte], Leads(*c, byte)) << HexByte(byte);
        lead_bytes += code_page.lead[byte];
        // The list above is what the system says, byte for byte.
        if (!c->utf8) {
            EXPECT_EQ(IsDBCSLeadByteEx(c->number, static_cast<BYTE>(byte)) != 0, Leads(*c, byte))
                << HexByte(byte);
        }
    }
    int expected = 0;
    for (const LeadRange& r : c->ranges)
        if (r.last) expected += static_cast<int>(r.last - r.first + 1);
    EXPECT_EQ(lead_bytes, expected);
}

TEST(CodePageOfTheSystem, ALeadByteAndTheByteAfterItAreOneCharacter) {
    const CodePageCase* c = CaseOf(GetACP());
    ASSERT_NE(c, nullptr);
    const AnsiCodePage& code_page = SystemCodePage();
    for (unsigned byte = 0x80; byte < 256; ++byte) {
        if (c->utf8) break;
        const char text[] = {static_cast<char>(byte), 'A', 0};
        EXPECT_EQ(CharacterLength(code_page, text, 2), Leads(*c, byte) ? 2u : 1u)
            << HexByte(byte);
        // What the system makes of the same two bytes.
        wchar_t wide[4] = {};
        int characters = MultiByteToWideChar(CP_ACP, 0, text, 2, wide, 4);
        EXPECT_EQ(characters, Leads(*c, byte) ? 1 : 2) << HexByte(byte);
    }
}

}  // namespace
