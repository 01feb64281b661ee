// Install and uninstall against the Environment key of the registry under test. Under Wine
// that is the real HKEY_LOCAL_MACHINE key of a throwaway prefix; each test puts back what the
// key held before it.
#include <gtest/gtest.h>

#include <cstring>

#include "contract/backend.h"
#include "environment/actions.h"
#include "registry/store.h"

namespace {

const RegistryRoot Root = LocalMachineRoot;

bool SameValues(const std::vector<RawValue>& a, const std::vector<RawValue>& b,
                std::string* difference) {
    if (a.size() != b.size()) {
        *difference = "value count " + std::to_string(a.size()) + " vs " + std::to_string(b.size());
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].name != b[i].name || a[i].type != b[i].type || a[i].data != b[i].data) {
            *difference = "value " + a[i].name + " / " + b[i].name;
            return false;
        }
    }
    return true;
}

// What the JDK's two Path entries become in a new process, with JAVA_HOME "D:\jdk".
std::string JdkEntriesExpanded() { return ";D:\\jdk\\bin;D:\\jdk\\jre\\bin"; }

class ActionsContract : public ::testing::Test {
protected:
    void SetUp() override {
        UseRegistryUnderTest();
        saved_ = ListRaw(Root, EnvironmentKeyPath);
        DeleteRaw(Root, EnvironmentKeyPath, JavaHomeValueName);
        DeleteRaw(Root, EnvironmentKeyPath, ClassPathValueName);
        JdkHome = "D:\\jdk";
    }
    void TearDown() override {
        RestoreValues(Root, EnvironmentKeyPath, saved_);
        JdkHome.clear();
    }

    void SetPath(std::uint32_t type, const std::string& data) {
        DeleteRaw(Root, EnvironmentKeyPath, PathValueName);
        PutRaw(Root, EnvironmentKeyPath, PathValueName, type, data);
    }
    RawValue Value(const char* name) {
        RawValue v{"", 0xFFFFFFFF, "<absent>"};
        GetRaw(Root, EnvironmentKeyPath, name, &v);
        return v;
    }

private:
    std::vector<RawValue> saved_;
};

TEST_F(ActionsContract, WorkedExample) {
    SetPath(REG_EXPAND_SZ, "C:\\Windows\\system32");

    InstallJavaEnvironment();
    std::vector<RecordedBox> boxes = RecordedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, BoxText(Box::InstallSuccess));
    EXPECT_EQ(boxes[0].title, BoxTitle(Box::InstallSuccess));
    EXPECT_EQ(boxes[0].style, unsigned(MB_TASKMODAL));

    const RawValue after_install[] = {
        {"JAVA_HOME", REG_SZ, "D:\\jdk"},
        {"CLASSPATH", REG_EXPAND_SZ, ".;%JAVA_HOME%\\lib;%JAVA_HOME%\\lib\\tools.jar"},
        {"Path", REG_EXPAND_SZ, "C:\\Windows\\system32;%JAVA_HOME%\\bin;%JAVA_HOME%\\jre\\bin"},
    };
    for (const RawValue& e : after_install) {
        SCOPED_TRACE(e.name);
        RawValue v = Value(e.name.c_str());
        EXPECT_EQ(v.type, e.type);
        EXPECT_EQ(v.data, Stored(e.data));
    }

    UninstallJavaEnvironment();
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{BoxText(Box::InstallSuccess),
                                                    BoxText(Box::UninstallSuccess)}));
    EXPECT_EQ(Value("JAVA_HOME").data, "<absent>");
    EXPECT_EQ(Value("CLASSPATH").data, "<absent>");
    EXPECT_EQ(Value("Path").type, unsigned(REG_EXPAND_SZ));
    EXPECT_EQ(Value("Path").data, Stored("C:\\Windows\\system32"));
}

TEST_F(ActionsContract, BothSuccessBoxesAreTaskModalWithoutAnIcon) {
    SetPath(REG_EXPAND_SZ, "C:\\Windows");
    InstallJavaEnvironment();
    UninstallJavaEnvironment();
    std::vector<RecordedBox> boxes = RecordedBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].text, BoxText(Box::InstallSuccess));
    EXPECT_EQ(boxes[1].text, BoxText(Box::UninstallSuccess));
    for (const RecordedBox& box : boxes) {
        EXPECT_EQ(box.title, BoxTitle(Box::InstallSuccess));
        EXPECT_EQ(box.style, unsigned(MB_TASKMODAL)) << box.text;
    }
}

TEST_F(ActionsContract, TheSystemsOwnPathComesBackByteForByte) {
    // Under Wine the prefix's own value, spelt PATH; the in-memory key gets one like it.
    if (Value("Path").data == "<absent>")
        PutRaw(Root, EnvironmentKeyPath, "PATH", REG_EXPAND_SZ,
               "%SystemRoot%\\system32;%SystemRoot%;%SystemRoot%\\system32\\wbem");
    std::vector<RawValue> before = ListRaw(Root, EnvironmentKeyPath);
    RawValue path_before = Value("Path");

    InstallJavaEnvironment();
    RawValue installed = Value("Path");
    EXPECT_EQ(installed.name, path_before.name);  // the registry keeps its spelling
    EXPECT_EQ(installed.data, Stored(TextOf(path_before) + JdkBinPathFragment));
    UninstallJavaEnvironment();

    std::string difference;
    EXPECT_TRUE(SameValues(before, ListRaw(Root, EnvironmentKeyPath), &difference))
        << difference;
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{BoxText(Box::InstallSuccess),
                                                    BoxText(Box::UninstallSuccess)}));
}

TEST_F(ActionsContract, LongAndChinesePathsSurviveInstallAndUninstall) {
    for (std::size_t bytes : {300u, 8192u, 32767u}) {
        SCOPED_TRACE(bytes);
        std::string path = Filled(bytes, "C:\\程序\\淺\\bin;");
        // Keep the text on a whole character, as a real Path is.
        if (static_cast<unsigned char>(path.back()) >= 0x80 &&
            static_cast<unsigned char>(path[path.size() - 2]) < 0x80)
            path.back() = 'x';
        SetPath(REG_EXPAND_SZ, path);
        InstallJavaEnvironment();
        InstallJavaEnvironment();
        EXPECT_EQ(Value("Path").data, Stored(path + JdkBinPathFragment + JdkBinPathFragment));
        UninstallJavaEnvironment();
        EXPECT_EQ(Value("Path").data, Stored(path));
    }
    for (const std::string& text : BoxTexts())
        EXPECT_TRUE(text == BoxText(Box::InstallSuccess) || text == BoxText(Box::UninstallSuccess))
            << text;
}

TEST_F(ActionsContract, WithoutPathInstallWritesTheFragmentAndUninstallEmptiesIt) {
    DeleteRaw(Root, EnvironmentKeyPath, PathValueName);
    InstallJavaEnvironment();
    EXPECT_EQ(Value("Path").data, Stored(JdkBinPathFragment));
    UninstallJavaEnvironment();
    EXPECT_EQ(Value("Path").type, unsigned(REG_EXPAND_SZ));
    EXPECT_EQ(Value("Path").data, "");
}

TEST_F(ActionsContract, UninstallWhenNothingWasInstalledReportsEachMissingValue) {
    SetPath(REG_SZ, "C:\\a;C:\\100%x%");
    PutRaw(Root, EnvironmentKeyPath, ClassPathValueName, REG_SZ, "someone else's");
    const RawValue path_before = Value("Path");
    UninstallJavaEnvironment();
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{BoxText(Box::DeleteFailure),
                                                    BoxText(Box::UninstallSuccess)}));
    EXPECT_EQ(Value("CLASSPATH").data, "<absent>");
    // Nothing was taken out, so nothing is written: a REG_SZ Path's '%' must stay text.
    EXPECT_EQ(Value("Path").type, unsigned(REG_SZ));
    EXPECT_EQ(Value("Path").data, path_before.data);

    UninstallJavaEnvironment();
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{BoxText(Box::DeleteFailure), BoxText(Box::UninstallSuccess),
                                        BoxText(Box::DeleteFailure), BoxText(Box::DeleteFailure),
                                        BoxText(Box::UninstallSuccess)}));
}

TEST_F(ActionsContract, APathThatIsNotAWholeTextIsLeftAsItWas) {
    struct Case {
        const char* label;
        std::uint32_t type;
        std::string data;
    } cases[] = {
        {"binary", REG_BINARY, std::string("C:\\bin\0\x7f", 8)},
        {"number", REG_DWORD, std::string("\x01\0\0\0", 4)},
        {"text after a zero", REG_EXPAND_SZ, std::string("C:\\a\0C:\\b", 9)},
        {"several texts", REG_MULTI_SZ, std::string("C:\\a\0C:\\b\0\0", 11)},
        {"a list holding one text", REG_MULTI_SZ, std::string("C:\\a\0\0", 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetPath(c.type, c.data);
        RawValue before = Value("Path");
        InstallJavaEnvironment();
        UninstallJavaEnvironment();
        RawValue path = Value("Path");
        EXPECT_EQ(path.type, c.type);
        EXPECT_EQ(path.data, before.data);
    }
    std::vector<RecordedBox> boxes = RecordedBoxes();
    ASSERT_EQ(boxes.size(), 4 * (sizeof cases / sizeof cases[0]));
    for (std::size_t i = 0; i < boxes.size(); i += 4) {
        EXPECT_EQ(boxes[i].text, BoxText(Box::PathUnreadable));
        EXPECT_EQ(boxes[i].title, BoxTitle(Box::PathUnreadable));
        EXPECT_EQ(boxes[i].style, unsigned(MB_ICONERROR | MB_TASKMODAL));
        // Path was not written, so neither action reached its end: no success box.
        EXPECT_EQ(boxes[i + 1].text, BoxText(Box::InstallIncomplete));
        EXPECT_EQ(boxes[i + 1].title, BoxTitle(Box::InstallIncomplete));
        EXPECT_EQ(boxes[i + 1].style, unsigned(MB_ICONERROR | MB_TASKMODAL));
        EXPECT_EQ(boxes[i + 2].text, BoxText(Box::PathUnreadable));
        EXPECT_EQ(boxes[i + 3].text, BoxText(Box::UninstallIncomplete));
    }
}

TEST_F(ActionsContract, PathsOfAnySizeAndTypeComeBackAfterInstallAndUninstall) {
    struct Case {
        const char* label;
        std::uint32_t type;
        std::string path;
    } cases[] = {
        {"0 bytes", REG_EXPAND_SZ, ""},
        {"1 byte", REG_EXPAND_SZ, "C"},
        {"as long as Install may make it", REG_EXPAND_SZ,
         Filled(32767 - JdkEntriesExpanded().size(), "C:\\Tools\\bin;")},
        {"REG_SZ", REG_SZ, "C:\\Windows;C:\\Tools"},
        {"references kept unexpanded", REG_EXPAND_SZ, "%SystemRoot%;%JAVA_HOMES%x;100%"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SetPath(c.type, c.path);
        InstallJavaEnvironment();
        EXPECT_EQ(Value("Path").data, Stored(c.path + JdkBinPathFragment));
        UninstallJavaEnvironment();
        RawValue path = Value("Path");
        EXPECT_EQ(path.type, unsigned(REG_EXPAND_SZ));  // Path is always written expandable
        EXPECT_EQ(path.data, Stored(c.path));
    }
    for (const std::string& text : BoxTexts())
        EXPECT_TRUE(text == BoxText(Box::InstallSuccess) || text == BoxText(Box::UninstallSuccess))
            << text;
}

// Windows keeps at most 32,767 characters of a variable; a longer Path would reach new processes
// cut. Install counts the JDK's two entries as processes will see them, JAVA_HOME put in.
TEST_F(ActionsContract, InstallNeverMakesPathLongerThanAVariableCanBeAndUninstallReadsAnyLength) {
    const std::size_t room = 32767 - JdkEntriesExpanded().size();
    struct Case {
        const char* label;
        std::string path;
        bool installed;
    } cases[] = {
        {"fits exactly", Filled(room, "C:\\Tools\\bin;"), true},
        {"one character more", Filled(room + 1, "C:\\Tools\\bin;"), false},
        {"1 MiB", Filled(1 << 20, "C:\\Program Files\\x\\bin;"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string& path = c.path;
        SetPath(REG_SZ, path);
        const std::size_t boxes = RecordedBoxes().size();
        InstallJavaEnvironment();
        std::vector<RecordedBox> shown = RecordedBoxes();
        shown.erase(shown.begin(), shown.begin() + boxes);
        if (c.installed) {
            EXPECT_EQ(Value("Path").data, Stored(path + JdkBinPathFragment));
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0].text, BoxText(Box::InstallSuccess));
        } else {
            EXPECT_EQ(Value("Path").type, unsigned(REG_SZ));  // untouched
            EXPECT_EQ(TextOf(Value("Path")), path);
            ASSERT_EQ(shown.size(), 2u);
            EXPECT_EQ(shown[0].text, BoxText(Box::PathTooLong));
            EXPECT_EQ(shown[0].title, BoxTitle(Box::PathTooLong));
            EXPECT_EQ(shown[0].style, unsigned(MB_ICONERROR | MB_TASKMODAL));
            EXPECT_EQ(shown[1].text, BoxText(Box::InstallIncomplete));
        }
    }
    // A Path of any length is still read whole and has the entries taken out.
    const std::string long_path = Filled(1 << 20, "C:\\Program Files\\x\\bin;");
    SetPath(REG_EXPAND_SZ, long_path + JdkBinPathFragment + ";C:\\after");
    UninstallJavaEnvironment();
    EXPECT_EQ(Value("Path").data, Stored(long_path + ";C:\\after"));
    EXPECT_EQ(RecordedBoxes().back().text, BoxText(Box::UninstallSuccess));
}

// %JAVA_HOME% entries already in Path (an earlier Install's, or the user's own, in any letter
// case) become the folder in a new process too: the limit counts them so. A folder of 203
// characters makes each of them 192 characters longer than it is stored.
TEST_F(ActionsContract, TheLimitCountsEveryJavaHomeInPathAsNewProcessesSeeIt) {
    JdkHome = "D:\\" + std::string(200, 'j');
    const std::string entries = std::string(JdkBinPathFragment) + ";%java_home%\\tools";
    const std::size_t grows = JdkHome.size() - std::strlen("%JAVA_HOME%");
    // Each new process sees the old entries and the new ones with the folder in them.
    const std::size_t seen_without_filler =
        entries.size() + 3 * grows + std::strlen(JdkBinPathFragment) + 2 * grows;
    const std::size_t room = 32767 - seen_without_filler;
    struct Case {
        const char* label;
        std::size_t filler;
        bool installed;
    } cases[] = {
        {"fits exactly as seen", room, true},
        {"one character more as seen", room + 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = Filled(c.filler, "C:\\Tools\\bin;") + entries;
        // Counted with only the new entries expanded, both would fit.
        ASSERT_LT(path.size() + std::strlen(JdkBinPathFragment) + 2 * grows, 32767u);
        SetPath(REG_EXPAND_SZ, path);
        const std::size_t boxes = RecordedBoxes().size();
        InstallJavaEnvironment();
        std::vector<RecordedBox> shown = RecordedBoxes();
        shown.erase(shown.begin(), shown.begin() + boxes);
        ASSERT_FALSE(shown.empty());
        if (c.installed) {
            EXPECT_EQ(Value("Path").data, Stored(path + JdkBinPathFragment));
            EXPECT_EQ(shown.back().text, BoxText(Box::InstallSuccess));
        } else {
            EXPECT_EQ(TextOf(Value("Path")), path);
            ASSERT_EQ(shown.size(), 2u);
            EXPECT_EQ(shown[0].text, BoxText(Box::PathTooLong));
            EXPECT_EQ(shown[1].text, BoxText(Box::InstallIncomplete));
        }
    }
}

// Uninstall writes Path back with the type it had: a REG_SZ Path's '%' must stay text (written
// as REG_EXPAND_SZ, C:\100%x% would name another folder in every process wherever x is set).
TEST_F(ActionsContract, UninstallKeepsPathsType) {
    for (std::uint32_t type : {REG_SZ, REG_EXPAND_SZ}) {
        SCOPED_TRACE(type);
        SetPath(type, std::string("C:\\100%x%") + JdkBinPathFragment + ";C:\\after");
        UninstallJavaEnvironment();
        EXPECT_EQ(Value("Path").type, type);
        EXPECT_EQ(Value("Path").data, Stored("C:\\100%x%;C:\\after"));
        EXPECT_EQ(BoxTexts().back(), BoxText(Box::UninstallSuccess));
    }
}

// Entries moved by hand (the JDK's put before another Java) go too; an entry that names
// %JAVA_HOME% and is not one of the two stays, and the box that names it closes the action
// before the incomplete box, since without JAVA_HOME it would name a folder relative to
// wherever a program runs.
TEST_F(ActionsContract, UninstallTakesTheJdksEntriesWhereverTheyStandAndNamesEveryOtherJavaHome) {
    std::string many;  // twelve entries of another program's, each naming %JAVA_HOME%
    for (int i = 1; i <= 12; ++i) many += ";%JAVA_HOME%\\x" + std::to_string(i);
    std::string first_ten;  // what the box names of them: ten, one to a line, and "..."
    for (int i = 1; i <= 10; ++i) first_ten += "%JAVA_HOME%\\x" + std::to_string(i) + "\r\n";
    first_ten += "...";
    const struct {
        const char* label;
        std::string before, after;
        std::string named;  // empty: no such entry is left, and the success box closes it
    } cases[] = {
        {"moved apart, one to the front",
         "%JAVA_HOME%\\bin;C:\\Program Files\\Common Files\\Oracle\\Java\\javapath;C:\\Windows;"
         "%JAVA_HOME%\\jre\\bin",
         "C:\\Program Files\\Common Files\\Oracle\\Java\\javapath;C:\\Windows", ""},
        {"other entries naming it stay", std::string("C:\\Windows;%JAVA_HOME%\\bin\\;%java_home%\\lib\\ext;") +
         "\"%JAVA_HOME%\\bin\";C:\\工具" + JdkBinPathFragment,
         "C:\\Windows;%JAVA_HOME%\\bin\\;%java_home%\\lib\\ext;\"%JAVA_HOME%\\bin\";C:\\工具",
         "%JAVA_HOME%\\bin\\\r\n%java_home%\\lib\\ext\r\n\"%JAVA_HOME%\\bin\""},
        {"nothing to take out, one naming it", "C:\\a;D:\\%JAVA_HOME%x", "C:\\a;D:\\%JAVA_HOME%x",
         "D:\\%JAVA_HOME%x"},
        {"more than ten are cut short", "C:\\a" + many + JdkBinPathFragment, "C:\\a" + many,
         first_ten},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        UseRegistryUnderTest();
        PutRaw(Root, EnvironmentKeyPath, JavaHomeValueName, REG_SZ, Stored("D:\\jdk"));
        PutRaw(Root, EnvironmentKeyPath, ClassPathValueName, REG_EXPAND_SZ, Stored(JdkClassPath));
        SetPath(REG_EXPAND_SZ, Stored(c.before));
        UninstallJavaEnvironment();
        EXPECT_EQ(TextOf(Value("Path")), c.after);
        EXPECT_EQ(Value(JavaHomeValueName).type, 0xFFFFFFFFu) << "JAVA_HOME is deleted";
        const std::vector<RecordedBox> boxes = RecordedBoxes();
        if (c.named.empty()) {
            EXPECT_EQ(BoxTexts(), std::vector<std::string>{BoxText(Box::UninstallSuccess)});
            continue;
        }
        ASSERT_EQ(boxes.size(), 2u);
        EXPECT_EQ(boxes[0].text, WithDetail(BoxText(Box::PathStillNamesJavaHome), c.named.c_str()));
        EXPECT_EQ(boxes[0].title, BoxTitle(Box::PathStillNamesJavaHome));
        EXPECT_EQ(boxes[0].style, unsigned(MB_ICONERROR | MB_TASKMODAL));
        EXPECT_EQ(boxes[1].text, BoxText(Box::UninstallIncomplete));
    }
}

TEST_F(ActionsContract, APathEndingInALoneLeadByteIsKeptAsTheRegistryHoldsIt) {
    // The registry has no character for a lead byte at the end: it keeps '?' (seen under Wine),
    // so no read ever ends inside a character and the fragment is never glued to one.
    SetPath(REG_EXPAND_SZ, "C:\\a\x81");
    EXPECT_EQ(TextOf(Value("Path")), "C:\\a?");
    InstallJavaEnvironment();
    EXPECT_EQ(Value("Path").data, Stored(std::string("C:\\a?") + JdkBinPathFragment));
    UninstallJavaEnvironment();
    EXPECT_EQ(Value("Path").data, Stored("C:\\a?"));
}

TEST_F(ActionsContract, AValueWithTheLongestNameDoesNotHidePath) {
    const std::string name(16383, 'Q');
    PutRaw(Root, EnvironmentKeyPath, name, REG_SZ, "long name");
    SetPath(REG_EXPAND_SZ, "C:\\Windows");
    InstallJavaEnvironment();
    EXPECT_EQ(Value("Path").data, Stored(std::string("C:\\Windows") + JdkBinPathFragment));
    UninstallJavaEnvironment();
    EXPECT_EQ(Value("Path").data, Stored("C:\\Windows"));
    EXPECT_EQ(Value(name.c_str()).data, Stored("long name"));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{BoxText(Box::InstallSuccess),
                                                    BoxText(Box::UninstallSuccess)}));
}

TEST_F(ActionsContract, WithoutTheKeyInstallCreatesItAndUninstallReportsWhatIsMissing) {
    RemoveKey(Root, EnvironmentKeyPath);
    UninstallJavaEnvironment();
    EXPECT_TRUE(KeyExists(Root, EnvironmentKeyPath));
    EXPECT_EQ(BoxTexts(),
              (std::vector<std::string>{BoxText(Box::DeleteFailure), BoxText(Box::DeleteFailure),
                                        BoxText(Box::UninstallSuccess)}));
    EXPECT_EQ(Value("Path").data, "<absent>");  // no Path is made where there was none

    RemoveKey(Root, EnvironmentKeyPath);
    InstallJavaEnvironment();
    EXPECT_EQ(Value("JAVA_HOME").data, Stored("D:\\jdk"));
    EXPECT_EQ(Value("Path").data, Stored(JdkBinPathFragment));
}

TEST_F(ActionsContract, APathWithCharactersTheCodePageCannotShowIsLeftAsItWas) {
    // Thai and an emoji: the A functions read both as '?', and writing that back would lose them.
    const std::u16string path = u"C:\\Windows;C:\\\u0E01\u0E32\\bin;D:\\\U0001F600";
    DeleteRaw(Root, EnvironmentKeyPath, PathValueName);
    PutStoredValue(Root, EnvironmentKeyPath, u"Path", REG_EXPAND_SZ, Utf16(path + u'\0'));
    InstallJavaEnvironment();
    UninstallJavaEnvironment();
    EXPECT_EQ(StoredBytes(Root, EnvironmentKeyPath, u"Path"), Utf16(path + u'\0'));
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                              BoxText(Box::PathUnreadable), BoxText(Box::InstallIncomplete),
                              BoxText(Box::PathUnreadable), BoxText(Box::UninstallIncomplete)}));

    // Text the code page can show is read and written back as ever.
    const std::u16string chinese = u"C:\\\u7A0B\u5E8F\\bin";  // 程序
    DeleteRaw(Root, EnvironmentKeyPath, PathValueName);
    PutStoredValue(Root, EnvironmentKeyPath, u"Path", REG_EXPAND_SZ, Utf16(chinese + u'\0'));
    InstallJavaEnvironment();
    UninstallJavaEnvironment();
    EXPECT_EQ(StoredBytes(Root, EnvironmentKeyPath, u"Path"), Utf16(chinese + u'\0'));
}

TEST_F(ActionsContract, AValueThatOnlyLooksLikePathIsNeverTakenForIt) {
    // Under GBK the A functions show "Pâth" as "Path", under 1252 also the full-width "Ｐath";
    // a zero inside a name hides what follows.
    struct Case {
        const char* label;
        std::u16string name;
    } cases[] = {
        {"look-alike", u"P\u00E2th"},
        {"full-width letter", u"\uFF30ath"},
        {"zero inside the name", std::u16string(u"PATH\0x", 6)},
    };
    // Its data decides nothing, even where the code page cannot hold it (Thai).
    for (const std::string& other : {Utf16(u"C:\\other\0"), Utf16(u"C:\\\u0E01\u0E32\0")}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.label);
            SCOPED_TRACE(Hex(other));
            for (bool with_path : {false, true}) {
                SCOPED_TRACE(with_path ? "Path made after it" : "no Path");
                DeleteRaw(Root, EnvironmentKeyPath, PathValueName);
                PutStoredValue(Root, EnvironmentKeyPath, c.name, REG_EXPAND_SZ, other);
                if (with_path)
                    PutRaw(Root, EnvironmentKeyPath, "Path", REG_EXPAND_SZ, "C:\\Windows");
                const std::string path = with_path ? "C:\\Windows" : "";

                InstallJavaEnvironment();
                EXPECT_EQ(Value("Path").data, Stored(path + JdkBinPathFragment));
                EXPECT_EQ(StoredBytes(Root, EnvironmentKeyPath, c.name), other);
                UninstallJavaEnvironment();
                EXPECT_EQ(TextOf(Value("Path")), path);
                EXPECT_EQ(StoredBytes(Root, EnvironmentKeyPath, c.name), other);
                DeleteStoredValue(Root, EnvironmentKeyPath, c.name);
                EXPECT_EQ(StoredBytes(Root, EnvironmentKeyPath, c.name), "<absent>");
            }
        }
    }
    for (const std::string& text : BoxTexts())
        EXPECT_TRUE(text == BoxText(Box::InstallSuccess) || text == BoxText(Box::UninstallSuccess))
            << text;
}

TEST_F(ActionsContract, APathThatTheAFunctionsCannotGiveBackWholeIsRefused) {
    struct Case {
        const char* label;
        std::string bytes;
    } cases[] = {
        // C:\a, a zero, then one byte more: no whole UTF-16 character.
        {"odd byte count", Utf16(std::u16string(u"C:\\a\0", 5)) + "A"},
        {"odd byte count, no zero", Utf16(u"C:\\a") + "A"},
        {"text after the first zero", Utf16(std::u16string(u"C:\\a\0C:\\b\0", 10))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DeleteRaw(Root, EnvironmentKeyPath, PathValueName);
        PutStoredValue(Root, EnvironmentKeyPath, u"Path", REG_EXPAND_SZ, c.bytes);
        InstallJavaEnvironment();
        UninstallJavaEnvironment();
        EXPECT_EQ(StoredBytes(Root, EnvironmentKeyPath, u"Path"), c.bytes);
    }
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        for (const char* text : {BoxText(Box::PathUnreadable), BoxText(Box::InstallIncomplete),
                                 BoxText(Box::PathUnreadable), BoxText(Box::UninstallIncomplete)})
            expected.push_back(text);
    EXPECT_EQ(BoxTexts(), expected);
}

}  // namespace
