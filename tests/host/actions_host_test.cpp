// Install and uninstall when registry calls fail: every call in turn, whole functions, and a
// Path that cannot be read in full.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "environment/actions.h"
#include "registry/store.h"
#include "contract/backend.h"
#include "support/memory_registry.h"

namespace {

const RegistryRoot Root = LocalMachineRoot;
const std::string F = JdkBinPathFragment;

// A key like a real machine's: long values before and after Path, its name spelt PATH.
void FillEnvironmentKey(const std::string& path) {
    MemoryRegistry& m = Memory();
    m.Put(Root, EnvironmentKeyPath, "ComSpec", REG_EXPAND_SZ, "%SystemRoot%\\system32\\cmd.exe");
    m.Put(Root, EnvironmentKeyPath, "A_LONG_ONE", REG_SZ, std::string(600, 'a'));
    m.Put(Root, EnvironmentKeyPath, "PATH", REG_EXPAND_SZ, path);
    m.Put(Root, EnvironmentKeyPath, "PATHEXT", REG_SZ, ".COM;.EXE;.BAT");
    m.Put(Root, EnvironmentKeyPath, std::string(400, 'Z'), REG_SZ, "long name");
    m.Put(Root, EnvironmentKeyPath, "JAVA_HOME", REG_SZ, "C:\\old");
    m.Put(Root, EnvironmentKeyPath, "CLASSPATH", REG_EXPAND_SZ, ".");
}

class ActionsHost : public ::testing::Test {
protected:
    void SetUp() override {
        UseMemoryPlatform();
        JdkHome = "D:\\jdk";
    }
    void TearDown() override { JdkHome.clear(); }
    MemoryRegistry& m = Memory();
    FakePlatform& fakes = Fakes();
};

TEST_F(ActionsHost, MessagesAreGbkBytes) {
    EXPECT_EQ(Hex(BoxText(Box::InstallSuccess)),
              "4A444BB0B2D7B0B3C9B9A6A3ACD6D8C6F4CFB5CDB3BAF3BCB4BFC9CAB9D3C3A3A1");
    EXPECT_EQ(Hex(BoxText(Box::UninstallSuccess)), "4A444BD0B6D4D8B3C9B9A6A3A1");
    EXPECT_EQ(Hex(BoxTitle(Box::InstallSuccess)), "CCE1CABE");
    // The boxes that close or refuse an action, by their words: a row of the table put in the
    // wrong place shows the wrong words.
    struct Pinned {
        Box box;
        const char* words;
        const char* gbk;
    } pinned[] = {
        {Box::JdkHomeBreaksPathList,
         "JDK所在文件夹的路径含有分号、以空格或句点结尾的部分，或不是普通的完整路径，未作任何修改",
         "4A444BCBF9D4DACEC4BCFEBCD0B5C4C2B7BEB6BAACD3D0B7D6BAC5A1A2D2D4BFD5B8F1BBF2BEE4B5E3BDE1CE"
         "B2B5C4B2BFB7D6A3ACBBF2B2BBCAC7C6D5CDA8B5C4CDEAD5FBC2B7BEB6A3ACCEB4D7F7C8CEBACED0DEB8C4"},
        {Box::JdkHomeUnrepresentable,
         "JDK所在文件夹的名称含有当前系统区域设置（非Unicode程序的语言）无法表示的字符，未作任何修改",
         "4A444BCBF9D4DACEC4BCFEBCD0B5C4C3FBB3C6BAACD3D0B5B1C7B0CFB5CDB3C7F8D3F2C9E8D6C3A3A8B7C7556E"
         "69636F6465B3CCD0F2B5C4D3EFD1D4A3A9CEDEB7A8B1EDCABEB5C4D7D6B7FBA3ACCEB4D7F7C8CEBACED0DEB8C4"},
        {Box::PathTooLong, "Path加上JDK的两项后将超过32767个字符（环境变量的上限），Path未作修改",
         "50617468BCD3C9CF4A444BB5C4C1BDCFEEBAF3BDABB3ACB9FD3332373637B8F6D7D6B7FBA3A8BBB7BEB3B1E4"
         "C1BFB5C4C9CFCFDEA3A9A3AC50617468CEB4D7F7D0DEB8C4"},
        {Box::InstallIncomplete, "JDK安装未完成，请按前面的错误提示处理后重试！",
         "4A444BB0B2D7B0CEB4CDEAB3C9A3ACC7EBB0B4C7B0C3E6B5C4B4EDCEF3CCE1CABEB4A6C0EDBAF3D6D8CAD4A3A1"},
        {Box::UninstallIncomplete, "JDK卸载未完成，请按前面的错误提示处理后重试！",
         "4A444BD0B6D4D8CEB4CDEAB3C9A3ACC7EBB0B4C7B0C3E6B5C4B4EDCEF3CCE1CABEB4A6C0EDBAF3D6D8CAD4A3A1"},
    };
    for (const Pinned& p : pinned) {
        EXPECT_EQ(BoxText(p.box), std::string(p.words)) << p.gbk;
        EXPECT_EQ(Hex(BoxText(p.box)), p.gbk);
    }
    EXPECT_EQ(Hex(BoxTitle(Box::JdkHomeBreaksPathList)), "CAA7B0DC");
    EXPECT_EQ(std::string(EnvironmentKeyPath).size(), 60u);
    EXPECT_EQ(std::string(JdkClassPath).size(), 43u);
    EXPECT_EQ(F.size(), 36u);
}

TEST_F(ActionsHost, AKeyThatCannotBeWrittenGetsThreeWriteBoxesThenTheIncompleteBox) {
    FillEnvironmentKey("C:\\Windows");
    m.failing.insert("RegSetValueExA");
    InstallJavaEnvironment();
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{
                              BoxText(Box::WriteFailure), BoxText(Box::WriteFailure),
                              BoxText(Box::WriteFailure), BoxText(Box::InstallIncomplete)}));
    EXPECT_EQ(fakes.boxes.back().title, BoxTitle(Box::InstallIncomplete));
    EXPECT_EQ(fakes.boxes.back().style, unsigned(MB_ICONERROR | MB_TASKMODAL));
    EXPECT_EQ(TextOf(m.Find(Root, EnvironmentKeyPath, "Path")), "C:\\Windows");
}

// Where Path could not be written, it still holds the JDK's entries: the box that names the
// other %JAVA_HOME% entries would name only some of what is left, so only the write's box shows.
TEST_F(ActionsHost, APathThatCannotBeWrittenGetsNoBoxNamingItsEntries) {
    FillEnvironmentKey("C:\\Windows;%JAVA_HOME%\\lib" + F);
    m.failing.insert("RegSetValueExA");
    UninstallJavaEnvironment();
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{BoxText(Box::WriteFailure),
                                                    BoxText(Box::UninstallIncomplete)}));
    EXPECT_EQ(TextOf(m.Find(Root, EnvironmentKeyPath, "Path")), "C:\\Windows;%JAVA_HOME%\\lib" + F);
}

// A folder that cannot be JAVA_HOME: its own box, and the incomplete box closes the action.
// Nothing is written: CLASSPATH and the Path entries name the folder through %JAVA_HOME%, and
// without it a program would search a folder literally named "%JAVA_HOME%\bin" below its own.
TEST_F(ActionsHost, AFolderThatCannotBeJavaHomeChangesNothing) {
    const struct {
        const char* label;
        FolderFault fault;
        Box box;
    } cases[] = {
        {"a name the code page cannot hold", FolderFault::NotInCodePage,
         Box::JdkHomeUnrepresentable},
        {"a ';' or not a full path", FolderFault::BreaksPathList, Box::JdkHomeBreaksPathList},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        UseMemoryPlatform();
        FillEnvironmentKey("C:\\Windows");
        JdkHome.clear();
        JdkHomeFault = c.fault;
        InstallJavaEnvironment();
        JdkHomeFault = FolderFault::None;
        ASSERT_EQ(fakes.boxes.size(), 2u);
        EXPECT_EQ(fakes.boxes[0].text, BoxText(c.box));
        EXPECT_EQ(fakes.boxes[0].title, BoxTitle(c.box));
        EXPECT_EQ(fakes.boxes[0].style, unsigned(MB_ICONERROR | MB_TASKMODAL));
        EXPECT_EQ(fakes.boxes[1].text, BoxText(Box::InstallIncomplete));
        EXPECT_EQ(fakes.boxes[1].title, BoxTitle(Box::InstallIncomplete));
        EXPECT_EQ(m.Count("RegSetValueExA"), 0);
        EXPECT_EQ(m.Count("RegDeleteValueA"), 0);
        EXPECT_EQ(m.Find(Root, EnvironmentKeyPath, "JAVA_HOME")->data, "C:\\old");
        EXPECT_EQ(m.Find(Root, EnvironmentKeyPath, "CLASSPATH")->data, ".");
        EXPECT_EQ(TextOf(m.Find(Root, EnvironmentKeyPath, "Path")), "C:\\Windows");
    }
}

TEST_F(ActionsHost, APathThatCannotBeListedIsNeitherReplacedNorEmptied) {
    FillEnvironmentKey("C:\\Windows;C:\\Tools");
    // The listing breaks off before it reaches Path, in install and in uninstall.
    for (void (*action)() : {&InstallJavaEnvironment, &UninstallJavaEnvironment}) {
        fakes.boxes.clear();
        m.calls.clear();
        m.fail_function = "RegEnumValueA";
        m.fail_function_at = 0;
        action();
        EXPECT_EQ(TextOf(m.Find(Root, EnvironmentKeyPath, "Path")), "C:\\Windows;C:\\Tools");
        ASSERT_GE(fakes.boxes.size(), 2u);
        const RecordedBox& unreadable = fakes.boxes[fakes.boxes.size() - 2];
        EXPECT_EQ(unreadable.text, BoxText(Box::PathUnreadable));
        EXPECT_EQ(unreadable.title, BoxTitle(Box::PathUnreadable));
        EXPECT_EQ(unreadable.style, unsigned(MB_ICONERROR | MB_TASKMODAL));
        EXPECT_EQ(fakes.boxes.back().title, BoxTitle(Box::InstallIncomplete));
        EXPECT_EQ(m.Count("RegSetValueExA"), action == &InstallJavaEnvironment ? 2 : 0);
    }
}

// Another program adds or deletes a value while the key is listed: the values after it move
// by one index, and a listing by index then skips one or meets one twice (as on Windows and
// under Wine). Path must never be taken for absent, nor for another value, because of it.
TEST_F(ActionsHost, AValueThatComesOrGoesDuringTheListingNeverHidesPath) {
    struct Case {
        const char* label;
        const char* when;  // the call before which the other program acts
        long at;           // that call's number
        bool add;          // else a value before Path is deleted
    } cases[] = {
        {"deleted as Path's index is asked: the listing misses it", "RegEnumValueA", 2, false},
        {"added before Path is listed: the listing meets a value twice", "RegEnumValueA", 1,
         true},
        {"deleted before the wide check", "RegEnumValueW", 0, false},
        {"added before the wide check", "RegEnumValueW", 0, true},
        {"coming and going all through", "RegEnumValueA", -1, false},
    };
    for (const Case& c : cases) {
        for (void (*action)() : {&InstallJavaEnvironment, &UninstallJavaEnvironment}) {
            const bool install = action == &InstallJavaEnvironment;
            SCOPED_TRACE(std::string(c.label) + (install ? ", install" : ", uninstall"));
            UseMemoryPlatform();
            m.Put(Root, EnvironmentKeyPath, "AAA_OTHER", REG_SZ, Stored("x"));
            m.Put(Root, EnvironmentKeyPath, "ComSpec", REG_SZ, Stored("cmd"));
            const std::string path = "C:\\a;C:\\b;C:\\c;C:\\d" + std::string(install ? "" : F);
            m.Put(Root, EnvironmentKeyPath, "Path", REG_EXPAND_SZ, Stored(path));
            // After Path, so that it is the third value listed in both actions.
            m.Put(Root, EnvironmentKeyPath, "CLASSPATH", REG_EXPAND_SZ, Stored(JdkClassPath));
            m.Put(Root, EnvironmentKeyPath, "JAVA_HOME", REG_SZ, Stored("D:\\jdk"));
            m.before_call = [&](const std::string& function) {
                if (function != c.when) return;
                long n = m.Count(function);
                if (c.at >= 0 ? n != c.at : n % 2 != 1) return;
                std::vector<MemoryValue>& values = m.Key(Root, EnvironmentKeyPath);
                auto other = std::find_if(values.begin(), values.end(), [](const MemoryValue& v) {
                    return v.name == "AAA_OTHER";
                });
                bool add = c.at >= 0 ? c.add : other == values.end();
                const char* name = c.at >= 0 ? "AAA_NEW" : "AAA_OTHER";
                if (add)
                    values.insert(values.begin(), MemoryValue{{name, REG_SZ, Stored("x")}});
                else if (other != values.end())
                    values.erase(other);
            };
            action();
            m.before_call = nullptr;
            const std::string after = TextOf(m.Find(Root, EnvironmentKeyPath, "Path"));
            const std::string& last = fakes.boxes.back().text;
            if (last == BoxText(install ? Box::InstallSuccess : Box::UninstallSuccess)) {
                EXPECT_EQ(after, install ? path + F : "C:\\a;C:\\b;C:\\c;C:\\d");
            } else {
                // Refused: Path as it was, and the Path box said why.
                EXPECT_EQ(after, path);
                EXPECT_EQ(BoxTexts()[BoxTexts().size() - 2], BoxText(Box::PathUnreadable));
            }
            if (c.at >= 0) {
                EXPECT_EQ(last, BoxText(install ? Box::InstallSuccess : Box::UninstallSuccess));
            }
        }
    }
}

// Path is listed once by each action (its second read and the check after the write ask for
// it by name): one value more in the key is one call more, and the rest of the calls are the
// same whatever the key's size.
TEST_F(ActionsHost, RegistryCallsGrowByOneForEachValueOfTheKey) {
    struct Calls {
        long install, uninstall;
    };
    // The calls of Install, then of Uninstall, over n other values and a Path longer than the
    // first buffer.
    auto calls_over = [&](int n) {
        UseMemoryPlatform();
        for (int i = 0; i < n; ++i)
            m.Put(Root, EnvironmentKeyPath, "V" + std::to_string(i), REG_SZ,
                  std::string(1000, 'v'));
        m.Put(Root, EnvironmentKeyPath, "Path", REG_EXPAND_SZ, std::string(32 * 1000, 'p'));
        m.calls.clear();
        InstallJavaEnvironment();
        Calls calls = {static_cast<long>(m.calls.size()), 0};
        m.calls.clear();
        UninstallJavaEnvironment();
        calls.uninstall = static_cast<long>(m.calls.size());
        EXPECT_EQ(BoxTexts(), (std::vector<std::string>{BoxText(Box::InstallSuccess),
                                                        BoxText(Box::UninstallSuccess)}));
        return calls;
    };
    const Calls none = calls_over(0);
    for (int n : {10, 100}) {
        SCOPED_TRACE(n);
        const Calls at = calls_over(n), one_more = calls_over(n + 1);
        EXPECT_EQ(one_more.install - at.install, 1);
        EXPECT_EQ(one_more.uninstall - at.uninstall, 1);
        EXPECT_EQ(at.install - n, none.install);
        EXPECT_EQ(at.uninstall - n, none.uninstall);
    }
}

// ---- One action at a time: the lock shared by every copy of the program.

struct LockCase {
    const char* label;
    void (*action)();
    bool installed_before;  // else Uninstall finds nothing to delete and shows its boxes
    std::size_t boxes;
};

TEST_F(ActionsHost, TheLockIsTakenBeforeTheFirstRegistryCallAndReleasedAfterTheLastBox) {
    const LockCase cases[] = {
        {"install", &InstallJavaEnvironment, false, 1},
        {"install over a failing write", &InstallJavaEnvironment, false, 4},
        {"uninstall", &UninstallJavaEnvironment, true, 1},
        {"uninstall of nothing", &UninstallJavaEnvironment, false, 3},
    };
    for (const LockCase& c : cases) {
        SCOPED_TRACE(c.label);
        UseMemoryPlatform();
        m.Put(Root, EnvironmentKeyPath, "Path", REG_EXPAND_SZ, Stored("C:\\Windows"));
        if (c.installed_before) {
            m.Put(Root, EnvironmentKeyPath, "JAVA_HOME", REG_SZ, Stored("D:\\jdk"));
            m.Put(Root, EnvironmentKeyPath, "CLASSPATH", REG_EXPAND_SZ, Stored(JdkClassPath));
        }
        if (c.boxes == 4) m.failing.insert("RegSetValueExA");
        c.action();
        ASSERT_EQ(Fakes().boxes.size(), c.boxes);
        ASSERT_GE(Fakes().events.size(), 5u);
        EXPECT_EQ(Fakes().events[0], "lock taken");
        // The requests to end the program held from right after the take to right after the
        // last box, and carried out before the lock is given back.
        EXPECT_EQ(Fakes().events[1], "end requests held");
        EXPECT_EQ(Fakes().events[Fakes().events.size() - 3], "box: " + Fakes().boxes.back().text);
        EXPECT_EQ(Fakes().events[Fakes().events.size() - 2], "end requests released");
        EXPECT_EQ(Fakes().events.back(), "lock released");
        long takes = 0, releases = 0;
        for (const std::string& e : Fakes().events) {
            takes += e.rfind("lock taken", 0) == 0;
            releases += e.rfind("lock released", 0) == 0;
        }
        EXPECT_EQ(takes, 1);
        EXPECT_EQ(releases, 1);
        EXPECT_FALSE(Fakes().lock_held);
        EXPECT_FALSE(Fakes().end_requests_held);
        EXPECT_EQ(Fakes().events.size(), m.calls.size() + Fakes().boxes.size() + 4);
    }
}

TEST_F(ActionsHost, WithoutTheLockAnActionTouchesNothing) {
    const std::string lock_box = std::string("box: ") + BoxText(Box::ActionLockFailure);
    struct Case {
        const char* label;
        ActionLockState answer;
        bool hold_refused;  // the requests to end the program cannot be held
        // The lock box and what comes around it (a program that is ending shows none): the
        // requests to end the program held until after the box, so that a close meanwhile
        // waits for it to be answered; a lock not had is not given back.
        std::vector<std::string> events;
    } cases[] = {
        {"the lock cannot be had", ActionLockState::Failed, false,
         {"lock failed", "end requests held", lock_box, "end requests released"}},
        {"the program is ending", ActionLockState::Closing, false, {}},
        // Its boxes could vanish unseen while it went on writing: it writes nothing, and says
        // so in the lock box, which the lock held until then.
        {"the requests to end the program cannot be held", ActionLockState::Held, true,
         {"lock taken", "end requests refused", lock_box, "lock released"}},
    };
    for (const Case& c : cases) {
        for (void (*action)() : {&InstallJavaEnvironment, &UninstallJavaEnvironment}) {
            SCOPED_TRACE(std::string(c.label) +
                         (action == &InstallJavaEnvironment ? ", install" : ", uninstall"));
            UseMemoryPlatform();
            FillEnvironmentKey("C:\\Windows" + F);
            const std::vector<MemoryValue> before = m.Key(Root, EnvironmentKeyPath);
            Fakes().lock_answer = c.answer;
            Fakes().end_requests_refused = c.hold_refused;
            action();
            EXPECT_TRUE(m.calls.empty()) << m.calls.front();
            EXPECT_EQ(Fakes().events, c.events);
            if (!c.events.empty()) {
                ASSERT_EQ(Fakes().boxes.size(), 1u);
                EXPECT_EQ(Fakes().boxes[0].text, BoxText(Box::ActionLockFailure));
                EXPECT_EQ(Fakes().boxes[0].title, BoxTitle(Box::ActionLockFailure));
                EXPECT_EQ(Fakes().boxes[0].style, unsigned(MB_ICONERROR | MB_TASKMODAL));
            } else {
                EXPECT_TRUE(Fakes().boxes.empty()) << Fakes().boxes.front().text;
            }
            EXPECT_FALSE(Fakes().lock_held);
            EXPECT_FALSE(Fakes().end_requests_held);
            const std::vector<MemoryValue>& after = m.Key(Root, EnvironmentKeyPath);
            ASSERT_EQ(after.size(), before.size());
            for (std::size_t i = 0; i < after.size(); ++i)
                EXPECT_TRUE(after[i].name == before[i].name && after[i].data == before[i].data)
                    << after[i].name;
        }
    }
    EXPECT_EQ(BoxText(Box::ActionLockFailure),
              std::string("无法确认其他Quorvane是否正在修改环境变量，未作任何修改"));
    EXPECT_EQ(BoxTitle(Box::ActionLockFailure), std::string("失败"));
}

// ---- Path read again right before it is written: another program may change it meanwhile.

struct RereadCase {
    const char* label;
    // What another program writes to Path after each read of it ([0] after the first);
    // "\x01" turns Path into a number, Deleted deletes it, Unshowable makes it a text with a
    // character the code page cannot show.
    std::vector<std::string> rewrites;
    bool written;  // Path is written (from the last text read), else refused with the Path box
    bool absent_before = false;  // no Path when the action starts
};

const std::string Deleted = "<deleted>";
const std::string Unshowable = "<unshowable>";
const std::string AsPlainText = "<as REG_SZ>";  // the same text, of type REG_SZ
const std::u16string UnshowableText = u"C:\\\u0E01\u0E32";  // Thai: no GBK character

void PrintTo(const RereadCase& c, std::ostream* os) { *os << c.label; }

const std::string Newer = "C:\\Windows;C:\\Newer";
const RereadCase RereadCases[] = {
    {"unchanged", {}, true},
    {"changed once: the newer text is kept", {Newer}, true},
    {"changed twice: refused", {Newer, Newer + "2"}, false},
    {"changes at every read: refused", {Newer, Newer + "2", Newer + "3", Newer + "4"}, false},
    {"not a text at the second read: refused", {"\x01"}, false},
    {"created between the reads: taken", {Newer}, true, true},
    {"deleted between the reads: taken", {Deleted}, true},
    {"rewritten with a character the code page lacks: refused", {Unshowable}, false},
    {"the same text made REG_SZ between the reads: taken", {AsPlainText}, true},
};

class Reread : public ::testing::TestWithParam<RereadCase> {
protected:
    void SetUp() override {
        UseMemoryPlatform();
        JdkHome = "D:\\jdk";
    }
    void TearDown() override { JdkHome.clear(); }

    // Runs the action over a Path that another program rewrites while it is read (for
    // Uninstall, each text with the fragment after it); gives the last text that program wrote,
    // without the fragment, or the first text when it wrote none.
    std::string RunWithRewrites(void (*action)()) {
        MemoryRegistry& m = Memory();
        const std::string tail = action == &UninstallJavaEnvironment ? F : "";
        if (!GetParam().absent_before)
            m.Put(Root, EnvironmentKeyPath, "Path", REG_EXPAND_SZ, Stored("C:\\Windows" + tail));
        if (action == &UninstallJavaEnvironment) {
            m.Put(Root, EnvironmentKeyPath, "JAVA_HOME", REG_SZ, Stored("D:\\jdk"));
            m.Put(Root, EnvironmentKeyPath, "CLASSPATH", REG_EXPAND_SZ, Stored(JdkClassPath));
        }
        const std::vector<std::string>& rewrites = GetParam().rewrites;
        std::string last = "C:\\Windows";
        std::size_t next = 0;
        bool read_ended = false;
        // Each read of Path ends with its query by name (the check of what is stored, for a
        // Path that is there) and the key's close; the other program writes right after it,
        // before whatever the action does next.
        std::string previous;
        m.before_call = [&](const std::string& function) {
            bool rewrite = read_ended && next < rewrites.size();
            read_ended = function == "RegCloseKey" && previous.rfind("RegQueryValueEx", 0) == 0;
            previous = function;
            if (!rewrite) return;
            std::string text = rewrites[next++];
            if (text == "\x01") {
                m.Put(Root, EnvironmentKeyPath, "Path", REG_DWORD, std::string("\x01\0\0\0", 4));
                return;
            }
            std::vector<MemoryValue>& values = m.Key(Root, EnvironmentKeyPath);
            if (text == Deleted || text == Unshowable) {
                values.erase(std::remove_if(values.begin(), values.end(),
                                            [](const MemoryValue& v) { return v.name == "Path"; }),
                             values.end());
                last = text;
            }
            if (text == Deleted) return;
            if (text == AsPlainText) {
                m.Put(Root, EnvironmentKeyPath, "Path", REG_SZ, Stored(last + tail));
                return;
            }
            if (text == Unshowable) {
                std::u16string stored = UnshowableText;
                for (char c : tail) stored += static_cast<char16_t>(c);
                stored += u'\0';
                PutStored(Root, EnvironmentKeyPath, u"Path", REG_EXPAND_SZ,
                          std::string(reinterpret_cast<const char*>(stored.data()),
                                      stored.size() * 2));
                return;
            }
            m.Put(Root, EnvironmentKeyPath, "Path", REG_EXPAND_SZ, Stored(text + tail));
            last = text;
        };
        action();
        m.before_call = nullptr;
        return last;
    }
};

TEST_P(Reread, PathIsWrittenFromTheLastTextOnlyWhenItHeldStill) {
    const RereadCase& c = GetParam();
    const bool number = !c.rewrites.empty() && c.rewrites[0] == "\x01";
    for (void (*action)() : {&InstallJavaEnvironment, &UninstallJavaEnvironment}) {
        const bool install = action == &InstallJavaEnvironment;
        SCOPED_TRACE(install ? "install" : "uninstall");
        SetUp();
        MemoryRegistry& m = Memory();
        const std::string last = RunWithRewrites(action);
        const MemoryValue* path = m.Find(Root, EnvironmentKeyPath, "Path");
        if (last == Deleted) {
            // Taken for absent: Install creates Path, Uninstall leaves it absent.
            if (install) {
                EXPECT_EQ(TextOf(path), F);
            } else {
                EXPECT_EQ(path, nullptr);
            }
            EXPECT_EQ(BoxTexts(),
                      (std::vector<std::string>{install ? BoxText(Box::InstallSuccess)
                                                        : BoxText(Box::UninstallSuccess)}));
            continue;
        }
        ASSERT_NE(path, nullptr);
        if (c.written) {
            EXPECT_EQ(TextOf(path), install ? last + F : last);
            // Uninstall keeps the type Path had when it was last read; Install makes it
            // REG_EXPAND_SZ, which its entries need.
            const bool plain = !install && !c.rewrites.empty() && c.rewrites.back() == AsPlainText;
            EXPECT_EQ(path->type, unsigned(plain ? REG_SZ : REG_EXPAND_SZ));
            EXPECT_EQ(BoxTexts(),
                      (std::vector<std::string>{install ? BoxText(Box::InstallSuccess)
                                                        : BoxText(Box::UninstallSuccess)}));
        } else {
            // Left as the other program made it; nothing is written over it.
            if (number) EXPECT_EQ(path->type, unsigned(REG_DWORD));
            else if (last == Unshowable) EXPECT_EQ(path->stored.substr(0, UnshowableText.size()), UnshowableText);
            else EXPECT_EQ(TextOf(path), install ? last : last + F);
            EXPECT_EQ(m.Count("RegSetValueExA"), install ? 2 : 0);
            EXPECT_EQ(BoxTexts(),
                      (std::vector<std::string>{BoxText(Box::PathUnreadable),
                                                install ? BoxText(Box::InstallIncomplete)
                                                        : BoxText(Box::UninstallIncomplete)}));
            ASSERT_EQ(Fakes().boxes.size(), 2u);
            EXPECT_EQ(Fakes().boxes[0].title, BoxTitle(Box::PathUnreadable));
            EXPECT_EQ(Fakes().boxes[0].style, unsigned(MB_ICONERROR | MB_TASKMODAL));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AnotherProgramWritesPath, Reread, ::testing::ValuesIn(RereadCases),
                         [](const ::testing::TestParamInfo<RereadCase>& info) {
                             std::string name;
                             for (const char* p = info.param.label; *p && *p != ':'; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                             return name;
                         });

// ---- A Path found absent: another program that rewrites Path by deleting it and writing it
// back leaves it absent for a moment, and Install must not write the JDK's entries alone over it.

// Install would write the JDK's entries alone over the Path that comes back; Uninstall would show
// its success box and leave the entries in it.
TEST_F(ActionsHost, APathFoundAbsentIsBelievedOnlyWhenItStaysAbsentForASecond) {
    enum Outcome { Found, Refused, Absent };
    struct Case {
        const char* label;
        long back_at;     // ms after the delete at which the other program writes Path back
        long gone_at;     // and deletes it again (-1: never)
        Outcome outcome;  // Refused: the Path box, and Path not written
    } cases[] = {
        {"written back before the listing ends: found", 0, -1, Found},
        {"written back after 50 ms", 50, -1, Refused},
        {"written back after half a second", 500, -1, Refused},
        {"written back at the end of the second", 950, -1, Refused},
        {"there only between 400 and 450 ms", 400, 450, Refused},
        {"never written back", -1, -1, Absent},
    };
    for (const Case& c : cases) {
        for (void (*action)() : {&InstallJavaEnvironment, &UninstallJavaEnvironment}) {
            const bool install = action == &InstallJavaEnvironment;
            SCOPED_TRACE(std::string(c.label) + (install ? ", install" : ", uninstall"));
            UseMemoryPlatform();
            const std::string theirs = "C:\\Windows;C:\\Tools" + std::string(install ? "" : F);
            m.Put(Root, EnvironmentKeyPath, "Path", REG_EXPAND_SZ, Stored(theirs));
            if (!install) {
                m.Put(Root, EnvironmentKeyPath, "JAVA_HOME", REG_SZ, Stored("D:\\jdk"));
                m.Put(Root, EnvironmentKeyPath, "CLASSPATH", REG_EXPAND_SZ, Stored(JdkClassPath));
            }
            const long writes_before = install ? 2 : 0;  // JAVA_HOME and CLASSPATH
            // The other program deletes Path as the action begins to read it.
            long deleted_at = -1, believed_at = -1;
            m.before_call = [&](const std::string& function) {
                const long now = static_cast<long>(fakes.clock);
                std::vector<MemoryValue>& values = m.Key(Root, EnvironmentKeyPath);
                auto path = std::find_if(values.begin(), values.end(),
                                         [](const MemoryValue& v) { return v.name == "Path"; });
                if (deleted_at < 0 && function == "RegEnumValueA") {
                    deleted_at = now;
                    values.erase(path);
                    return;
                }
                if (deleted_at < 0 || m.Count("RegSetValueExA") > writes_before) return;
                const bool there = c.back_at >= 0 && now - deleted_at >= c.back_at &&
                                   (c.gone_at < 0 || now - deleted_at < c.gone_at);
                if (there && path == values.end())
                    values.push_back(MemoryValue{{"Path", REG_EXPAND_SZ, Stored(theirs)}});
                if (!there && path != values.end()) values.erase(path);
                believed_at = now;  // the action's last call before its closing box
            };
            action();
            m.before_call = nullptr;
            const MemoryValue* path = m.Find(Root, EnvironmentKeyPath, "Path");
            const std::string success = BoxText(install ? Box::InstallSuccess : Box::UninstallSuccess);
            if (c.outcome == Found) {
                EXPECT_EQ(TextOf(path), install ? theirs + F : "C:\\Windows;C:\\Tools");
                EXPECT_EQ(BoxTexts(), (std::vector<std::string>{success}));
            } else if (c.outcome == Absent) {
                if (install) {
                    EXPECT_EQ(TextOf(path), F);
                } else {
                    EXPECT_EQ(path, nullptr);
                }
                EXPECT_EQ(BoxTexts(), (std::vector<std::string>{success}));
                // Believed absent only after a second of asking.
                EXPECT_GE(believed_at - deleted_at, 1000);
            } else {
                EXPECT_EQ(m.Count("RegSetValueExA"), writes_before);
                EXPECT_EQ(BoxTexts(),
                          (std::vector<std::string>{BoxText(Box::PathUnreadable),
                                                    BoxText(install ? Box::InstallIncomplete
                                                                    : Box::UninstallIncomplete)}));
            }
        }
    }
}

TEST_F(ActionsHost, APauseCutShortBelievesNoAbsentPath) {
    fakes.pause_cut_short = true;
    InstallJavaEnvironment();
    EXPECT_EQ(m.Find(Root, EnvironmentKeyPath, "Path"), nullptr);
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{BoxText(Box::PathUnreadable),
                                                    BoxText(Box::InstallIncomplete)}));
}

// ---- After the write: the registry has no compare-and-set, so another program that read Path
// before the write can write its own text back right after it. Path is asked for by name at
// once; the success box only when it holds what was written.

TEST_F(ActionsHost, APathThatDoesNotHoldWhatWasWrittenGetsItsBoxNotTheSuccessBox) {
    const std::string base = "C:\\Windows;C:\\Tools";
    struct Case {
        const char* label;
        const char* other;  // what the other program does right after the write: "back" writes
                            // the Path it read before it, "delete" deletes Path, "type" rewrites
                            // the same text as REG_SZ, "fail" makes the read fail
        bool confirmed;
    } cases[] = {
        {"nobody changes it", "", true},
        {"the other program writes back the Path it had read", "back", false},
        {"the other program deletes Path", "delete", false},
        {"the same text with another type", "type", false},
        {"the read after the write fails", "fail", false},
    };
    for (const Case& c : cases) {
        for (void (*action)() : {&InstallJavaEnvironment, &UninstallJavaEnvironment}) {
            const bool install = action == &InstallJavaEnvironment;
            SCOPED_TRACE(std::string(c.label) + (install ? ", install" : ", uninstall"));
            UseMemoryPlatform();
            const std::string before = install ? base : base + F;
            const std::string written = install ? base + F : base;
            m.Put(Root, EnvironmentKeyPath, "Path", REG_EXPAND_SZ, Stored(before));
            const long path_write = install ? 3 : 1;  // the action's RegSetValueExA of Path
            bool done = false;
            m.before_call = [&](const std::string& function) {
                if (done || m.Count("RegSetValueExA") < path_write || function != "RegCreateKeyA")
                    return;
                done = true;
                const std::string what = c.other;
                if (what == "back") m.Put(Root, EnvironmentKeyPath, "Path", REG_EXPAND_SZ,
                                          Stored(before));
                if (what == "type") m.Put(Root, EnvironmentKeyPath, "Path", REG_SZ,
                                          Stored(written));
                if (what == "fail") m.failing.insert("RegQueryValueExA");
                if (what == "delete") {
                    std::vector<MemoryValue>& values = m.Key(Root, EnvironmentKeyPath);
                    values.erase(std::find_if(values.begin(), values.end(),
                                              [](const MemoryValue& v) { return v.name == "Path"; }));
                }
            };
            action();
            m.before_call = nullptr;
            const std::vector<std::string> texts = BoxTexts();
            ASSERT_FALSE(texts.empty());
            if (c.confirmed) {
                EXPECT_EQ(texts.back(),
                          BoxText(install ? Box::InstallSuccess : Box::UninstallSuccess));
                EXPECT_EQ(TextOf(m.Find(Root, EnvironmentKeyPath, "Path")), written);
                continue;
            }
            ASSERT_GE(texts.size(), 2u);
            EXPECT_EQ(texts.back(),
                      BoxText(install ? Box::InstallIncomplete : Box::UninstallIncomplete));
            EXPECT_EQ(texts[texts.size() - 2], BoxText(Box::PathChangedMeanwhile));
            const RecordedBox& changed = fakes.boxes[fakes.boxes.size() - 2];
            EXPECT_EQ(changed.title, BoxTitle(Box::PathChangedMeanwhile));
            EXPECT_EQ(changed.style, unsigned(MB_ICONERROR | MB_TASKMODAL));
            // Nothing is written over the other program's Path.
            EXPECT_EQ(m.Count("RegSetValueExA"), path_write);
        }
    }
}

// Fails each registry call of an action in turn. Whatever fails: the action shows only the
// boxes of the store and the unreadable-Path box, then one closing box that tells whether it
// reached its end state; it closes every key it opened, and Path loses nothing but whole
// fragments.
struct SweepCase {
    const char* label;
    void (*action)();
    const char* success;
    const char* incomplete;
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.label; }

// Which call failed, and whether the action still reaches its end state.
enum Reached { No, Yes, WhenPathWasListedBefore, Either };
struct Outcome {
    const char* function;
    Reached complete;
};
const Outcome Outcomes[] = {
    {"RegCreateKeyA", Either},  // the next call fails on the null key: a write fails, a
                                // query that confirms a listing is asked again
    {"RegQueryValueExA", Either},  // the listing is confirmed at the next try; the last read
    {"RegQueryValueExW", Either},  // before the write is not tried again
    {"RegSetValueExA", No},     // a value was not written
    {"RegDeleteValueA", No},    // a value that was there is still there
    {"RegEnumValueA", WhenPathWasListedBefore},  // else Path was not read whole
    {"RegEnumValueW", Either},  // Path could not be checked against what is stored: listed
                                // again, unless it was the last try
    {"RegQueryInfoKeyA", Yes},  // the listing sizes its buffers by retrying instead
    {"RegCloseKey", Yes},       // every value was written or deleted
};

class FaultSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(FaultSweep, NoFailingCallLosesPath) {
    const SweepCase& c = GetParam();
    const std::string before = "C:\\Windows\\system32;C:\\程序" + F + ";D:\\x" + F;
    const std::string removed = "C:\\Windows\\system32;C:\\程序;D:\\x";

    UseMemoryPlatform();
    JdkHome = "D:\\jdk";
    FillEnvironmentKey(before);
    c.action();
    const long calls = static_cast<long>(Memory().calls.size());
    ASSERT_GT(calls, 10);
    // The last write of the action is Path's.
    long path_write = -1;
    for (long i = 0; i < calls; ++i)
        if (Memory().calls[i] == "RegSetValueExA") path_write = i;
    ASSERT_GE(path_write, 0);

    for (long i = 0; i < calls; ++i) {
        UseMemoryPlatform();
        JdkHome = "D:\\jdk";
        JdkHomeFault = FolderFault::None;
        FillEnvironmentKey(before);
        Memory().fail_at = i;
        c.action();
        MemoryRegistry& m = Memory();
        FakePlatform& fakes = Fakes();
        const std::string failed = m.calls[i];
        SCOPED_TRACE(std::to_string(i) + " " + failed);

        const Outcome* outcome = nullptr;
        for (const Outcome& o : Outcomes)
            if (failed == o.function) outcome = &o;
        ASSERT_NE(outcome, nullptr) << "no outcome listed for " << failed;
        ASSERT_FALSE(fakes.boxes.empty());
        const RecordedBox& last = fakes.boxes.back();
        const bool install = c.action == &InstallJavaEnvironment;
        std::string path = TextOf(m.Find(Root, EnvironmentKeyPath, "Path"));
        const MemoryValue* java_home = m.Find(Root, EnvironmentKeyPath, "JAVA_HOME");
        const MemoryValue* class_path = m.Find(Root, EnvironmentKeyPath, "CLASSPATH");
        const bool end_state =
            install ? java_home && java_home->data == Stored("D:\\jdk") && class_path &&
                          class_path->data == Stored(JdkClassPath) && path == before + F
                    : !java_home && !class_path && path == removed;
        if (outcome->complete == Yes || outcome->complete == No) {
            EXPECT_EQ(end_state, outcome->complete == Yes);
        }
        // A call of the read after the Path write that fails leaves the write unconfirmed:
        // its box, whatever the registry then holds.
        const bool unconfirmed = fakes.boxes.size() >= 2 &&
                                 fakes.boxes[fakes.boxes.size() - 2].text ==
                                     BoxText(Box::PathChangedMeanwhile);
        if (unconfirmed) {
            EXPECT_GT(i, path_write) << "the Path write was confirmed before it came";
        }
        // The success box comes with the end state, and only with it, once it is confirmed.
        if (end_state && !unconfirmed) {
            EXPECT_EQ(last.text, c.success);
            EXPECT_EQ(last.title, BoxTitle(Box::InstallSuccess));
            EXPECT_EQ(last.style, unsigned(MB_TASKMODAL));
        } else {
            EXPECT_EQ(last.text, c.incomplete);
            EXPECT_EQ(last.title, BoxTitle(Box::InstallIncomplete));
            EXPECT_EQ(last.style, unsigned(MB_ICONERROR | MB_TASKMODAL));
        }
        int failure_boxes = 0;
        for (std::size_t b = 0; b + 1 < fakes.boxes.size(); ++b) {
            const RecordedBox& box = fakes.boxes[b];
            bool known = (box.text == BoxText(Box::WriteFailure) &&
                          box.title == BoxTitle(Box::WriteFailure)) ||
                         (box.text == BoxText(Box::DeleteFailure) &&
                          box.title == BoxTitle(Box::DeleteFailure)) ||
                         (box.text == BoxText(Box::PathUnreadable) &&
                          box.title == BoxTitle(Box::PathUnreadable)) ||
                         (box.text == BoxText(Box::PathChangedMeanwhile) &&
                          box.title == BoxTitle(Box::PathChangedMeanwhile));
            EXPECT_TRUE(known) << box.text;
            EXPECT_EQ(box.style, unsigned(MB_ICONERROR | MB_TASKMODAL));
            ++failure_boxes;
        }
        bool reported = failed == "RegSetValueExA" || failed == "RegDeleteValueA" ||
                        failed == "RegCreateKeyA";
        if (reported) EXPECT_EQ(failure_boxes, end_state && !unconfirmed ? 0 : 1);
        else EXPECT_LE(failure_boxes, 1);
        // A key whose close was refused is the only one that may stay open.
        EXPECT_EQ(m.open_handles.size(), failed == "RegCloseKey" ? 1u : 0u);

        if (install)
            EXPECT_TRUE(path == before || path == before + F) << path;
        else
            EXPECT_TRUE(path == before || path == removed) << path;
    }
    JdkHome.clear();
}

// The failure boxes follow the steps: failing each call in turn, the value that then misses its
// end state is, in call order, JAVA_HOME, then CLASSPATH, then Path, for both actions.
TEST_P(FaultSweep, FailuresComeInTheOrderOfTheSteps) {
    const SweepCase& c = GetParam();
    const bool install = c.action == &InstallJavaEnvironment;
    const std::string before = "C:\\Windows\\system32" + F;
    const std::string after = install ? before + F : "C:\\Windows\\system32";

    UseMemoryPlatform();
    JdkHome = "D:\\jdk";
    FillEnvironmentKey(before);
    c.action();
    const long calls = static_cast<long>(Memory().calls.size());

    std::vector<std::string> steps;  // the value each failure box was about, in call order
    for (long i = 0; i < calls; ++i) {
        UseMemoryPlatform();
        JdkHome = "D:\\jdk";
        FillEnvironmentKey(before);
        Memory().fail_at = i;
        c.action();
        MemoryRegistry& m = Memory();
        SCOPED_TRACE(std::to_string(i) + " " + m.calls[i]);
        if (Fakes().boxes.size() < 2) continue;  // the call's failure changed nothing the user sees

        const MemoryValue* java_home = m.Find(Root, EnvironmentKeyPath, "JAVA_HOME");
        const MemoryValue* class_path = m.Find(Root, EnvironmentKeyPath, "CLASSPATH");
        const bool java_home_done =
            install ? java_home && java_home->data == Stored("D:\\jdk") : !java_home;
        const bool class_path_done =
            install ? class_path && class_path->data == Stored(JdkClassPath) : !class_path;
        const bool path_done = TextOf(m.Find(Root, EnvironmentKeyPath, "Path")) == after;
        // A failed read after the Path write: every step reached its end state, unconfirmed.
        if (java_home_done && class_path_done && path_done) {
            EXPECT_EQ(BoxTexts()[BoxTexts().size() - 2], BoxText(Box::PathChangedMeanwhile));
            continue;
        }
        // One call failed, so one step missed its end state, and every other step reached it.
        ASSERT_EQ(!java_home_done + !class_path_done + !path_done, 1);
        const char* step = !java_home_done ? "JAVA_HOME" : !class_path_done ? "CLASSPATH" : "Path";
        if (steps.empty() || steps.back() != step) steps.push_back(step);
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"JAVA_HOME", "CLASSPATH", "Path"}));
    JdkHome.clear();
}

INSTANTIATE_TEST_SUITE_P(
    EachAction, FaultSweep,
    ::testing::Values(SweepCase{"Install", &InstallJavaEnvironment, BoxText(Box::InstallSuccess),
                                BoxText(Box::InstallIncomplete)},
                      SweepCase{"Uninstall", &UninstallJavaEnvironment,
                                BoxText(Box::UninstallSuccess), BoxText(Box::UninstallIncomplete)}),
    [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.label); });

}  // namespace
