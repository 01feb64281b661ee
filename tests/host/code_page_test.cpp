// The text rules under the code pages a user may run: GBK, Shift-JIS, Western (1252) and UTF-8.
// Characters are what the system's code page makes them, never "every byte of 0x80 or above
// and the byte after it".
#include <gtest/gtest.h>

#include "environment/actions.h"
#include "registry/store.h"
#include "support/memory_registry.h"
#include "ui/lifecycle.h"

namespace {

const std::string F = JdkBinPathFragment;

struct CodePageCase {
    const char* name;
    AnsiCodePage (*code_page)();
};
void PrintTo(const CodePageCase& c, std::ostream* os) { *os << c.name; }

const CodePageCase CodePageCases[] = {
    {"GBK", GbkCodePage},
    {"Shift-JIS", ShiftJisCodePage},
    {"1252", Windows1252CodePage},
    {"UTF-8", Utf8CodePage},
};

// What each code page makes of a text: "removed" when the fragment that follows it starts on a
// character boundary there, "kept" when the text's last character swallows the fragment's
// semicolon.
struct RemovalRow {
    const char* label;
    std::string before;  // the text just before the fragment
    const char* gbk;
    const char* shift_jis;
    const char* western;
    const char* utf8;
};

const RemovalRow RemovalRows[] = {
    {"ASCII", "C:\\Windows", "removed", "removed", "removed", "removed"},
    {"euro sign, one byte in GBK and 1252", "D:\\Kosten \x80", "removed", "removed", "removed",
     "removed"},
    {"0xFF, one byte in GBK", "X\xFF", "removed", "removed", "removed", "removed"},
    {"GBK two-byte character", "C:\\\xB9\xA4", "removed", "removed", "removed", "removed"},
    {"GBK lead byte glued to the semicolon", "C:\\\x81", "kept", "kept", "removed", "removed"},
    {"e acute in 1252", "C:\\Caf\xE9", "kept", "kept", "removed", "removed"},
    {"UTF-8 Chinese character, three bytes", "C:\\\xE5\xB7\xA5", "kept", "removed", "removed",
     "removed"},
    {"UTF-8 lead byte without its trail bytes", "C:\\\xE5", "kept", "kept", "removed",
     "removed"},
    {"Shift-JIS half-width katakana, one byte", "C:\\\xB1", "kept", "removed", "removed",
     "removed"},
    {"Shift-JIS hiragana, two bytes", "C:\\\x82\xA0", "removed", "removed", "removed", "removed"},
};

const char* Expected(const RemovalRow& row, const char* code_page) {
    std::string name = code_page;
    if (name == "GBK") return row.gbk;
    if (name == "Shift-JIS") return row.shift_jis;
    if (name == "1252") return row.western;
    return row.utf8;
}

class CodePages : public ::testing::TestWithParam<CodePageCase> {
protected:
    void SetUp() override {
        UseMemoryPlatform();
        UseCodePage(GetParam().code_page());
    }
    void TearDown() override { UseCodePage(GbkCodePage()); }
};

TEST_P(CodePages, TheFragmentIsRemovedWhereItStartsOnACharacterBoundary) {
    for (const RemovalRow& row : RemovalRows) {
        SCOPED_TRACE(row.label);
        std::string path = row.before + F + ";D:\\tail";
        std::string expected = std::string(Expected(row, GetParam().name)) == "removed"
                                   ? row.before + ";D:\\tail"
                                   : path;
        EXPECT_EQ(Str(RemoveJdkBinPathFragment(Text(path.data(), path.size()))), expected);
    }
}

TEST_P(CodePages, InstallThenUninstallGivesThePathBackByteForByte) {
    for (const RemovalRow& row : RemovalRows) {
        // Only text that is whole characters in this code page, as a real Path is.
        if (std::string(Expected(row, GetParam().name)) != "removed") continue;
        SCOPED_TRACE(row.label);
        UseMemoryPlatform();
        UseCodePage(GetParam().code_page());
        JdkHome = "D:\\jdk";
        Memory().Put(LocalMachineRoot, EnvironmentKeyPath, "Path", REG_EXPAND_SZ,
                     AsStored(REG_EXPAND_SZ, row.before));
        InstallJavaEnvironment();
        UninstallJavaEnvironment();
        const MemoryValue* path = Memory().Find(LocalMachineRoot, EnvironmentKeyPath, "Path");
        ASSERT_NE(path, nullptr);
        EXPECT_EQ(Hex(path->data), Hex(row.before + '\0'));
        ASSERT_EQ(Fakes().boxes.size(), 2u);
        EXPECT_EQ(Fakes().boxes[1].text, UninstallSuccessText);
    }
    JdkHome.clear();
}

// Pairs of names: the same to the registry only where the code page makes the letter a
// character of its own.
struct NameRow {
    const char* label;
    const char* a;
    const char* b;
    bool gbk, shift_jis, western, utf8;
};

const NameRow NameRows[] = {
    {"ASCII letters in any case", "Path", "pATH", true, true, true, true},
    {"letter after the euro sign", "\x80P", "\x80p", true, true, true, true},
    {"letter after a GBK lead byte is its trail byte", "\x81P", "\x81p", false, false, true, true},
    {"letter after a UTF-8 character", "\xE5\xB7\xA5P", "\xE5\xB7\xA5p", false, true, true, true},
    {"two-byte characters differ", "\xB9\xA4", "\xB9\xA5", false, false, false, false},
    {"a longer name is another name", "Path", "Path2", false, false, false, false},
};

bool ExpectedSame(const NameRow& row, const char* code_page) {
    std::string name = code_page;
    if (name == "GBK") return row.gbk;
    if (name == "Shift-JIS") return row.shift_jis;
    if (name == "1252") return row.western;
    return row.utf8;
}

TEST_P(CodePages, NamesAreComparedCharacterByCharacter) {
    for (const NameRow& row : NameRows) {
        SCOPED_TRACE(row.label);
        bool same = ExpectedSame(row, GetParam().name);
        EXPECT_EQ(SameValueName(row.a, row.b), same);
        EXPECT_EQ(SameValueName(row.b, row.a), same);
    }
}

TEST_P(CodePages, OnlyAFullWidthBlankThatIsOneCharacterMakesANameBlank) {
    struct Row {
        const char* label;
        const char* name;
        bool gbk, shift_jis, western, utf8;
    } rows[] = {
        {"ASCII blanks", "   ", true, true, true, true},
        // In Shift-JIS and 1252 these are two characters of one byte; in UTF-8 no character.
        {"full-width blank A1 A1", " \xA1\xA1 ", true, false, false, false},
        {"A1 A2 is no blank", "\xA1\xA2", false, false, false, false},
        {"a lone lead byte at the end counts for nothing", "  \x81", true, true, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        UseMemoryPlatform();
        UseCodePage(GetParam().code_page());
        Memory().Put(CurrentUserRoot, "Software\\Names", row.name, REG_SZ, "data");
        List<RegistryValueRecord> values;
        EnumerateRegistryValues(values, CurrentUserRoot, "Software\\Names");
        ASSERT_EQ(values.size(), 1u);
        std::string code_page = GetParam().name;
        bool blank = code_page == "GBK"         ? row.gbk
                     : code_page == "Shift-JIS" ? row.shift_jis
                     : code_page == "1252"      ? row.western
                                                : row.utf8;
        EXPECT_EQ(Str(values[0].name), blank ? std::string(UnnamedValueName) : row.name);
    }
}

INSTANTIATE_TEST_SUITE_P(Each, CodePages, ::testing::ValuesIn(CodePageCases),
                         [](const ::testing::TestParamInfo<CodePageCase>& info) {
                             std::string name = "CodePage";
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

// ---- The run directory: the folder exactly, or nothing.

List<std::uint16_t> Wide(const std::u16string& text) {
    return List<std::uint16_t>(text.begin(), text.end());
}

TEST(RunDirectoryFromPaths, IsTheFolderExactlyOrEmpty) {
    UseMemoryPlatform();
    UseCodePage(Windows1252CodePage());  // the fakes then read bytes as Latin-1 characters
    bool (*no_lead)(unsigned char) = [](unsigned char) { return false; };
    struct Row {
        const char* label;
        std::string ansi;  // what GetModuleFileNameA gives
        std::u16string wide;  // what GetModuleFileNameW gives
        bool exact;
        const char* directory;
    } rows[] = {
        {"ASCII", "C:\\jdk\\Quorvane.exe", u"C:\\jdk\\Quorvane.exe", true, "C:\\jdk"},
        {"a character the code page holds", "C:\\Ch\xE2teau\\Quorvane.exe",
         u"C:\\Ch\u00E2teau\\Quorvane.exe", true, "C:\\Ch\xE2teau"},
        {"a look-alike for a character it lacks", "C:\\Chateau\\Quorvane.exe",
         u"C:\\Ch\u00E2teau\\Quorvane.exe", false, ""},
        {"'?' for a character it lacks", "C:\\jdk-??\\Quorvane.exe",
         u"C:\\jdk-\uD55C\uAD6D\\Quorvane.exe", false, ""},
        {"a path cut short in its folder", "C:\\lon", u"C:\\long\\Quorvane.exe", false, ""},
        {"a path cut to a parent folder", "C:\\long\\", u"C:\\long\\jdk\\Quorvane.exe", false,
         ""},
        {"a file name it lacks, in a folder it holds", "C:\\jdk\\Q?.exe",
         u"C:\\jdk\\Q\uD55C.exe", true, "C:\\jdk"},
        {"no backslash at all", "Quorvane.exe", u"Quorvane.exe", true, ""},
        {"no wide path at all", "C:\\jdk\\Quorvane.exe", u"", false, ""},
        {"drive root", "C:\\Quorvane.exe", u"C:\\Quorvane.exe", true, "C:"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        RunDirectory run = RunDirectoryFromPaths(Text(row.ansi.data(), row.ansi.size()),
                                                 Wide(row.wide), no_lead);
        EXPECT_EQ(run.exact, row.exact);
        EXPECT_EQ(Str(run.text), row.directory);
    }
    UseCodePage(GbkCodePage());
}

TEST(RunDirectoryFromPaths, AnInexactFolderSetsNoJavaHomeAtTheCreatedEvent) {
    UseMemoryPlatform();
    static bool exact;
    g_library = {};
    g_library.GetRunDirectory = [] { return Text(); };
    g_library.RunDirectoryIsExact = [] { return exact; };
    for (bool e : {false, true}) {
        exact = e;
        OnMainWindowCreated();
        EXPECT_EQ(JdkHomeExact, e);
    }
    g_library = {};
    ReleaseGlobals();
}

}  // namespace
