// The text rules under the code pages a user may run: GBK, Shift-JIS, Western (1252) and UTF-8.
// Characters are what the system's code page makes them, never "every byte of 0x80 or above
// and the byte after it".
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "environment/actions.h"
#include "registry/store.h"
#include "support/memory_registry.h"
#include "app/lifecycle.h"

namespace {

// Checks the text handling of Path and of registry value names, and the finding of the program's
// folder, under four ANSI code pages, where the same bytes fall into different characters. The
// parameterised tests run once for each code page; their tables hold one expected answer per code
// page, picked by the code page's name. The folder test instead lets each row bring its own code
// page. The selected code page, the fake registry, the recorded boxes and JdkHome are shared by
// all tests, so each case starts from UseMemoryPlatform, selects a code page after it where it
// needs one, and the tests put back what they changed.
const std::string F = JdkBinPathFragment;

// The table keeps a function rather than a finished AnsiCodePage, so the code page is built when a
// test asks for it and not while static objects are being initialised.
struct CodePageCase {
    const char* name;
    AnsiCodePage (*code_page)();
};
// GoogleTest finds this through the argument's namespace and prints the name instead of the raw
// bytes of the struct, so it must stay in the same namespace as CodePageCase.
void PrintTo(const CodePageCase& c, std::ostream* os) { *os << c.name; }

// These names are keys as well as labels: the tables below pick their column by comparing them. A
// name that is added or respelt here without changing those comparisons falls through to the UTF-8
// column without any error.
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
    // A std::string, so that a row can be joined directly with the fragment and a tail.
    std::string before;  // the text just before the fragment
    const char* gbk;
    const char* shift_jis;
    const char* western;
    const char* utf8;
};

// What decides a row is whether its last byte is still waiting for a trail byte. Take E5 B7 A5:
// GBK pairs E5 B7 and then reads A5 as a lead byte, which takes the semicolon, so the fragment is
// kept. Shift-JIS also pairs E5 B7, but there A5 is a character of one byte, so the semicolon
// stands alone and the fragment is removed.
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
    // Copied into a std::string so that == compares the characters; two const char pointers would
    // be compared by address.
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
    // The choice of code page outlives the test, so GBK is put back for later tests that select
    // none themselves.
    void TearDown() override { UseCodePage(GbkCodePage()); }
};

// Where the text's last character swallows the ';', the first entry is glued to it and stays;
// the second is whole and goes.
TEST_P(CodePages, TheEntriesAreRemovedWhereTheyStartOnACharacterBoundary) {
    for (const RemovalRow& row : RemovalRows) {
        SCOPED_TRACE(row.label);
        std::string path = row.before + F + ";D:\\tail";
        std::string expected = std::string(Expected(row, GetParam().name)) == "removed"
                                   ? row.before + ";D:\\tail"
                                   : row.before + ";%JAVA_HOME%\\bin;D:\\tail";
        EXPECT_EQ(Str(RemoveJdkBinEntries(Text(path.data(), path.size()))), expected);
    }
}

// Install appends the fragment after the row's text and Uninstall has to find it again there, so
// this only works for rows whose last character leaves the semicolon alone. For GBK that is five
// of the ten rows, for 1252 and UTF-8 all ten.
TEST_P(CodePages, InstallThenUninstallGivesThePathBackByteForByte) {
    for (const RemovalRow& row : RemovalRows) {
        // Only text that is whole characters in this code page, as a real Path is.
        if (std::string(Expected(row, GetParam().name)) != "removed") continue;
        SCOPED_TRACE(row.label);
        // A new registry and an empty list of boxes for each row; the count of two boxes below
        // depends on it. The code page is selected again after the reset.
        UseMemoryPlatform();
        UseCodePage(GetParam().code_page());
        JdkHome = "D:\\jdk";
        Memory().Put(LocalMachineRoot, EnvironmentKeyPath, "Path", REG_EXPAND_SZ,
                     AsStored(REG_EXPAND_SZ, row.before));
        InstallJavaEnvironment();
        UninstallJavaEnvironment();
        const MemoryValue* path = Memory().Find(LocalMachineRoot, EnvironmentKeyPath, "Path");
        ASSERT_NE(path, nullptr);
        // The stored data ends with a zero, so one is added to the expected text. Comparing hex
        // keeps bytes that are no printable text readable when the test fails.
        EXPECT_EQ(Hex(path->data), Hex(row.before + '\0'));
        // One closing box for each action; a third would mean that a step had reported a failure.
        ASSERT_EQ(Fakes().boxes.size(), 2u);
        EXPECT_EQ(Fakes().boxes[1].text, BoxText(Box::UninstallSuccess));
    }
    JdkHome.clear();
}

// Windows keeps a variable to 32,767 UTF-16 characters: Path is counted in the characters the
// system's code page makes of its bytes, one, two or three bytes each, never in another's.
TEST_P(CodePages, TheLimitCountsPathInTheCharactersOfTheSystemsCodePage) {
    const std::map<std::string, std::string> one_character = {
        {"GBK", "\xB9\xA4"},        // 工, two bytes
        {"Shift-JIS", "\x82\xA0"},  // あ, two bytes
        {"1252", "\xE9"},           // é, one byte, which GBK takes for a lead byte
        {"UTF-8", "\xE5\xB7\xA5"},  // 工, three bytes, which GBK takes for one and a half
    };
    const std::string character = one_character.at(GetParam().name);
    const std::size_t room = 32767 - std::strlen(";D:\\jdk\\bin;D:\\jdk\\jre\\bin");
    for (std::size_t characters : {room, room + 1}) {
        const bool fits = characters == room;
        SCOPED_TRACE(fits ? "fits exactly" : "one character more");
        UseMemoryPlatform();
        UseCodePage(GetParam().code_page());
        JdkHome = "D:\\jdk";
        std::string path = "C:\\";
        while (path.size() < 3 + (characters - 3) * character.size()) path += character;
        Memory().Put(LocalMachineRoot, EnvironmentKeyPath, "Path", REG_EXPAND_SZ,
                     AsStored(REG_EXPAND_SZ, path));
        InstallJavaEnvironment();
        const std::string after =
            TextOf(Memory().Find(LocalMachineRoot, EnvironmentKeyPath, "Path"));
        EXPECT_TRUE(after == (fits ? path + F : path)) << after.size() << " bytes";
        const std::vector<std::string> installed = {BoxText(Box::InstallSuccess)};
        const std::vector<std::string> refused = {BoxText(Box::PathTooLong),
                                                  BoxText(Box::InstallIncomplete)};
        EXPECT_EQ(BoxTexts(), fits ? installed : refused);
    }
    JdkHome.clear();
}

// A value the code page only shows as Path ("Ｐath" under 1252, "Pâth" under GBK, "PATH" and a
// zero) is another value, whatever its data; with no Path, Install makes one.
TEST_P(CodePages, AValueThatOnlyLooksLikePathDecidesNothing) {
    const std::u16string thai = u"C:\\\u0E01\u0E32";  // no code page here holds it
    // The data is given as raw UTF-16 bytes with its ending zero: five characters and the zero are
    // 6 units, or 12 bytes. The length is passed explicitly because the high byte of 'C' is
    // already zero and would end a C string.
    const std::string data(reinterpret_cast<const char*>(thai.c_str()), (thai.size() + 1) * 2);
    // The third name also needs its length, 6: "PATH", a zero and 'x'. Without it the string would
    // stop at the zero and be the real name Path in capitals.
    for (const std::u16string& name :
         {std::u16string(u"\uFF30ath"), std::u16string(u"P\u00E2th"),
          std::u16string(u"PATH\0x", 6)}) {
        UseMemoryPlatform();
        UseCodePage(GetParam().code_page());
        SCOPED_TRACE(AnsiOfWide(name));
        JdkHome = "D:\\jdk";
        // Stored by its wide name and raw bytes, so that the name and data reach the registry
        // exactly as written here, including characters that the code page cannot hold.
        PutStored(LocalMachineRoot, EnvironmentKeyPath, name, REG_EXPAND_SZ, data);
        InstallJavaEnvironment();
        ASSERT_EQ(Fakes().boxes.size(), 1u);
        EXPECT_EQ(Fakes().boxes[0].text, BoxText(Box::InstallSuccess));
        const std::vector<MemoryValue>& values = Memory().Key(LocalMachineRoot, EnvironmentKeyPath);
        // The positions checked below follow the order of writing: the look-alike was put first,
        // and Install writes JAVA_HOME, then CLASSPATH, then Path.
        ASSERT_EQ(values.size(), 4u);  // the look-alike, JAVA_HOME, CLASSPATH and the new Path
        EXPECT_EQ(values[0].stored_name, name);
        EXPECT_EQ(values[0].stored, thai + u'\0');
        EXPECT_EQ(values[3].name, PathValueName);
        // With no earlier text to append to, the new Path is the fragment alone, its leading
        // semicolon included.
        EXPECT_EQ(TextOf(values[3].data), JdkBinPathFragment);
    }
    JdkHome.clear();
}

// Pairs of names: the same to the registry only where the code page makes the letter a
// character of its own.
struct NameRow {
    const char* label;
    const char* a;
    const char* b;
    // True where the two names must count as the same value name under that code page.
    bool gbk, shift_jis, western, utf8;
};

// In "\x81P", GBK reads 81 50 as one character, and "\x81p" as the different character 81 70, so
// case folding must not touch the second byte. In 1252, 81 is a character by itself and the P
// after it is a letter, so the two names are the same.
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
        // Asked in both orders, because the answer must not depend on which name comes first.
        EXPECT_EQ(SameValueName(row.a, row.b), same);
        EXPECT_EQ(SameValueName(row.b, row.a), same);
    }
}

// A blank name is listed as UnnamedValueName, and any other name as its own bytes. In GBK the
// bytes 20 A1 A1 20 are a space, one full-width blank and a space, so the name is blank; in 1252
// the two A1 bytes are visible characters, and the name is kept.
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
        // The reset before this leaves the row's value as the only one under the key, so values[0]
        // below is surely this one.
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
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so other characters are dropped: "Shift-JIS" gives
                             // CodePageShiftJIS. The names must still differ after that.
                             std::string name = "CodePage";
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

// ---- The run directory: the folder exactly, or nothing.

List<std::uint16_t> Wide(const std::u16string& text) {
    // One element for each UTF-16 unit and no ending zero; a character outside the basic plane
    // would take two elements.
    return List<std::uint16_t>(text.begin(), text.end());
}

TEST(RunDirectoryFromPaths, IsTheFolderExactlyOrEmpty) {
    constexpr FolderFault None = FolderFault::None;
    constexpr FolderFault Lost = FolderFault::NotInCodePage;
    constexpr FolderFault Breaks = FolderFault::BreaksPathList;
    struct Row {
        const char* label;
        std::string ansi;  // what GetModuleFileNameA gives
        std::u16string wide;  // what GetModuleFileNameW gives
        FolderFault fault;
        const char* directory;
        // The fakes read bytes as Latin-1 characters under 1252.
        AnsiCodePage (*code_page)() = Windows1252CodePage;
    } rows[] = {
        {"ASCII", "C:\\jdk\\Quorvane.exe", u"C:\\jdk\\Quorvane.exe", None, "C:\\jdk"},
        {"a character the code page holds", "C:\\Ch\xE2teau\\Quorvane.exe",
         u"C:\\Ch\u00E2teau\\Quorvane.exe", None, "C:\\Ch\xE2teau"},
        {"a look-alike for a character it lacks", "C:\\Chateau\\Quorvane.exe",
         u"C:\\Ch\u00E2teau\\Quorvane.exe", Lost, ""},
        {"'?' for a character it lacks", "C:\\jdk-??\\Quorvane.exe",
         u"C:\\jdk-\uD55C\uAD6D\\Quorvane.exe", Lost, ""},
        {"a path cut short in its folder", "C:\\lon", u"C:\\long\\Quorvane.exe", Lost, ""},
        {"a path cut to a parent folder", "C:\\long\\", u"C:\\long\\jdk\\Quorvane.exe", Lost,
         ""},
        {"a file name it lacks, in a folder it holds", "C:\\jdk\\Q?.exe",
         u"C:\\jdk\\Q\uD55C.exe", None, "C:\\jdk"},
        // Nothing before the file name is no full path: JAVA_HOME would be empty.
        {"no backslash at all", "Quorvane.exe", u"Quorvane.exe", Breaks, ""},
        {"no wide path at all", "C:\\jdk\\Quorvane.exe", u"", Lost, ""},
        {"drive root", "C:\\Quorvane.exe", u"C:\\Quorvane.exe", None, "C:"},
        // A file name whose character the code page shows as a backslash: the folder is still
        // found, at the backslash the wide path has.
        {"a full-width backslash in the file name under 1252", "C:\\jdk\\Quor\\vane.exe",
         u"C:\\jdk\\Quor\uFF3Cvane.exe", None, "C:\\jdk"},
        {"two of them", "C:\\jdk\\a\\b\\c.exe", u"C:\\jdk\\a\uFF3Cb\uFF3Cc.exe", None,
         "C:\\jdk"},
        {"a yen sign in the file name under 932", "C:\\jdk\\a\\b.exe", u"C:\\jdk\\a\u00A5b.exe",
         None, "C:\\jdk", ShiftJisCodePage},
        {"a full-width backslash in the folder stays lost", "C:\\j\\dk\\Quorvane.exe",
         u"C:\\j\uFF3Cdk\\Quorvane.exe", Lost, ""},
        {"a trail byte 0x5C in the folder under GBK", "D:\\\x9C\x5C\\jdk\\q.exe",
         u"D:\\\x9C5C\\jdk\\q.exe", None, "D:\\\x9C\x5C\\jdk", GbkCodePage},
        // The folder is named by %JAVA_HOME% in Path and CLASSPATH, lists split at ';'.
        {"a ';' in the folder", "C:\\x;y\\jdk\\Quorvane.exe", u"C:\\x;y\\jdk\\Quorvane.exe",
         Breaks, ""},
        {"a ';' at the end of the folder", "C:\\jdk;\\Quorvane.exe", u"C:\\jdk;\\Quorvane.exe",
         Breaks, ""},
        {"a ';' only in the file name", "C:\\jdk\\Q;v.exe", u"C:\\jdk\\Q;v.exe", None, "C:\\jdk"},
        {"a lost character is told before a ';'", "C:\\x;?\\Quorvane.exe",
         u"C:\\x;\uD55C\\Quorvane.exe", Lost, ""},
        {"'%' and spaces are kept", "C:\\100% Java\\jdk\\Quorvane.exe",
         u"C:\\100% Java\\jdk\\Quorvane.exe", None, "C:\\100% Java\\jdk"},
        {"a lower-case drive", "c:\\jdk\\Quorvane.exe", u"c:\\jdk\\Quorvane.exe", None, "c:\\jdk"},
        {"a network share", "\\\\host\\share\\jdk\\Quorvane.exe",
         u"\\\\host\\share\\jdk\\Quorvane.exe", None, "\\\\host\\share\\jdk"},
        {"a network share's top", "\\\\host\\share\\Quorvane.exe",
         u"\\\\host\\share\\Quorvane.exe", None, "\\\\host\\share"},
        {"a server without a share", "\\\\host\\Quorvane.exe", u"\\\\host\\Quorvane.exe", Breaks,
         ""},
        {"an empty server", "\\\\\\share\\Quorvane.exe", u"\\\\\\share\\Quorvane.exe", Breaks,
         ""},
        {"an empty share", "\\\\host\\\\jdk\\Quorvane.exe", u"\\\\host\\\\jdk\\Quorvane.exe",
         Breaks, ""},
        {"a share's name Wine gives without its two backslashes",
         "UNC\\host\\share\\jdk\\Quorvane.exe", u"UNC\\host\\share\\jdk\\Quorvane.exe", Breaks,
         ""},
        {"relative to the current drive's root", "\\jdk\\Quorvane.exe", u"\\jdk\\Quorvane.exe",
         Breaks, ""},
        {"relative to a drive's current folder", "C:jdk\\Quorvane.exe", u"C:jdk\\Quorvane.exe",
         Breaks, ""},
        {"no drive letter before the colon", "1:\\jdk\\Quorvane.exe", u"1:\\jdk\\Quorvane.exe",
         Breaks, ""},
        {"the first drive letter", "A:\\jdk\\Quorvane.exe", u"A:\\jdk\\Quorvane.exe", None,
         "A:\\jdk"},
        {"the last drive letter", "z:\\Quorvane.exe", u"z:\\Quorvane.exe", None, "z:"},
        {"past the letters", "[:\\jdk\\Quorvane.exe", u"[:\\jdk\\Quorvane.exe", Breaks, ""},
        // Windows gives the form the program was started with. A drive or a share behind
        // the long-path prefix is the same folder as its plain form, which every program reads
        // in Path.
        {"a drive behind the long-path prefix", "\\\\?\\C:\\jdk\\Quorvane.exe",
         u"\\\\?\\C:\\jdk\\Quorvane.exe", None, "C:\\jdk"},
        {"a drive's root behind the long-path prefix", "\\\\?\\C:\\Quorvane.exe",
         u"\\\\?\\C:\\Quorvane.exe", None, "C:"},
        {"a share behind the long-path prefix and UNC",
         "\\\\?\\unc\\host\\share\\jdk\\Quorvane.exe",
         u"\\\\?\\unc\\host\\share\\jdk\\Quorvane.exe", None, "\\\\host\\share\\jdk"},
        {"a device path", "\\\\.\\C:\\jdk\\Quorvane.exe", u"\\\\.\\C:\\jdk\\Quorvane.exe", Breaks,
         ""},
        {"a volume behind the long-path prefix", "\\\\?\\GLOBALROOT\\Device\\jdk\\Quorvane.exe",
         u"\\\\?\\GLOBALROOT\\Device\\jdk\\Quorvane.exe", Breaks, ""},
        {"the long-path prefix before no drive", "\\\\?\\C\\jdk\\Quorvane.exe",
         u"\\\\?\\C\\jdk\\Quorvane.exe", Breaks, ""},
        // Windows drops a part's trailing blanks and dots when it opens it: another folder.
        {"a folder ending in a blank", "C:\\jdk \\Quorvane.exe", u"C:\\jdk \\Quorvane.exe", Breaks,
         ""},
        {"a folder ending in a dot", "C:\\jdk.\\Quorvane.exe", u"C:\\jdk.\\Quorvane.exe", Breaks,
         ""},
        {"a parent folder ending in a blank", "C:\\a \\jdk\\Quorvane.exe",
         u"C:\\a \\jdk\\Quorvane.exe", Breaks, ""},
        {"a share ending in a dot", "\\\\host\\share.\\Quorvane.exe",
         u"\\\\host\\share.\\Quorvane.exe", Breaks, ""},
        {"blanks and dots inside a name are kept", "C:\\jdk 1.8.0\\Quorvane.exe",
         u"C:\\jdk 1.8.0\\Quorvane.exe", None, "C:\\jdk 1.8.0"},
        {"a dot or blank only in the file name", "C:\\jdk\\Quorvane .exe.",
         u"C:\\jdk\\Quorvane .exe.", None, "C:\\jdk"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        UseMemoryPlatform();
        UseCodePage(row.code_page());
        RunDirectory run =
            RunDirectoryFromPaths(Text(row.ansi.data(), row.ansi.size()), Wide(row.wide));
        EXPECT_EQ(static_cast<int>(run.fault), static_cast<int>(row.fault));
        EXPECT_EQ(Str(run.text), row.directory);
    }
    UseCodePage(GbkCodePage());
}

// The created event takes the folder and its fault as the start found them: a faulty folder
// leaves JdkHome empty, and Install then writes no JAVA_HOME.
TEST(RunDirectoryFromPaths, AFaultyFolderSetsNoJavaHomeAtTheCreatedEvent) {
    struct Row {
        const char* label;
        std::string ansi;
        std::u16string wide;
        FolderFault fault;
        const char* jdk_home;
    } rows[] = {
        {"a ';' in the folder", "C:\\x;y\\jdk\\Quorvane.exe", u"C:\\x;y\\jdk\\Quorvane.exe",
         FolderFault::BreaksPathList, ""},
        {"a character the code page lacks", "C:\\jdk-??\\Quorvane.exe",
         u"C:\\jdk-\uD55C\uAD6D\\Quorvane.exe", FolderFault::NotInCodePage, ""},
        {"a folder that can be JAVA_HOME", "C:\\jdk\\Quorvane.exe", u"C:\\jdk\\Quorvane.exe",
         FolderFault::None, "C:\\jdk"},
    };
    static RunDirectory found;
    g_library = {};
    g_library.GetRunDirectory = [] { return found.text; };
    g_library.GetRunDirectoryFault = [] { return found.fault; };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        UseMemoryPlatform();
        UseCodePage(Windows1252CodePage());
        found = RunDirectoryFromPaths(Text(row.ansi.data(), row.ansi.size()), Wide(row.wide));
        OnMainWindowCreated();
        EXPECT_EQ(static_cast<int>(JdkHomeFault), static_cast<int>(row.fault));
        EXPECT_EQ(Str(JdkHome), row.jdk_home);
        InstallJavaEnvironment();
        const MemoryValue* java_home = Memory().Find(LocalMachineRoot, EnvironmentKeyPath,
                                                     JavaHomeValueName);
        EXPECT_EQ(TextOf(java_home), *row.jdk_home ? row.jdk_home : "<absent>");
    }
    found = {};
    g_library = {};
    ReleaseGlobals();
    JdkHomeFault = FolderFault::None;
    UseCodePage(GbkCodePage());
}

}  // namespace
