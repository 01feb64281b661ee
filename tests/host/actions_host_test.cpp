// Install and uninstall when registry calls fail: every call in turn, whole functions, and a
// Path that cannot be read in full.
#include <gtest/gtest.h>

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
    // "JDK所在文件夹的路径含有分号或不是完整路径，JAVA_HOME未作修改", "失败"
    EXPECT_EQ(Hex(BoxText(Box::JdkHomeBreaksPathList)),
              "4A444BCBF9D4DACEC4BCFEBCD0B5C4C2B7BEB6BAACD3D0B7D6BAC5BBF2B2BBCAC7CDEAD5FBC2B7BEB6"
              "A3AC4A4156415F484F4D45CEB4D7F7D0DEB8C4");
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

// A folder that cannot be JAVA_HOME: its own box, JAVA_HOME keeps what it held, the other two
// are written as ever, and the incomplete box closes the action.
TEST_F(ActionsHost, AFolderThatCannotBeJavaHomeWritesNoJavaHome) {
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
        EXPECT_EQ(m.Find(Root, EnvironmentKeyPath, "JAVA_HOME")->data, "C:\\old");
        EXPECT_EQ(m.Count("RegSetValueExA"), 2);  // CLASSPATH and Path only
        EXPECT_EQ(m.Find(Root, EnvironmentKeyPath, "CLASSPATH")->data,
                  std::string(JdkClassPath) + '\0');
        EXPECT_EQ(TextOf(m.Find(Root, EnvironmentKeyPath, "Path")), "C:\\Windows" + F);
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

TEST_F(ActionsHost, AKeyThatChangesUnderTheReadIsNotTakenToHoldNoPath) {
    // Between the listing and the check of what is stored, another program adds a value before
    // Path: the index now names another value, which must not pass for a look-alike of Path.
    m.Put(Root, EnvironmentKeyPath, "Path", REG_EXPAND_SZ, Stored("C:\\Windows"));
    bool added = false;
    m.before_call = [this, &added](const std::string& function) {
        if (function != "RegEnumValueW" || added) return;
        std::vector<MemoryValue>& values = m.Key(Root, EnvironmentKeyPath);
        values.insert(values.begin(), MemoryValue{{"Added", REG_EXPAND_SZ, Stored("other")}});
        added = true;
    };
    InstallJavaEnvironment();
    EXPECT_EQ(TextOf(m.Find(Root, EnvironmentKeyPath, "Path")), "C:\\Windows");
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{BoxText(Box::PathUnreadable),
                                                    BoxText(Box::InstallIncomplete)}));
    m.before_call = nullptr;
}

TEST_F(ActionsHost, RegistryCallsGrowByTwoForEachValueOfTheKey) {
    for (int n : {0, 10, 100}) {
        UseMemoryPlatform();
        for (int i = 0; i < n; ++i)
            m.Put(Root, EnvironmentKeyPath, "V" + std::to_string(i), REG_SZ,
                  std::string(1000, 'v'));
        m.Put(Root, EnvironmentKeyPath, "Path", REG_EXPAND_SZ, std::string(32 * 1024, 'p'));
        m.calls.clear();
        InstallJavaEnvironment();
        // Each action: two writes or deletes of three calls, Path read twice (each read: open,
        // measure, one call for each value listed and one for the end, close; then open, the
        // wide read of Path, close) and the Path write: 2 x values + 23. Install lists the n
        // values, Path and the two it has just written.
        EXPECT_EQ(static_cast<long>(m.calls.size()), 2 * (n + 3) + 23) << n;
        m.Put(Root, EnvironmentKeyPath, "JAVA_HOME", REG_SZ, "x");
        m.Put(Root, EnvironmentKeyPath, "CLASSPATH", REG_SZ, "x");
        m.calls.clear();
        UninstallJavaEnvironment();
        EXPECT_EQ(static_cast<long>(m.calls.size()), 2 * (n + 1) + 23) << n;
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
        ASSERT_GE(Fakes().events.size(), 3u);
        EXPECT_EQ(Fakes().events.front(), "lock taken");
        EXPECT_EQ(Fakes().events[Fakes().events.size() - 2], "box: " + Fakes().boxes.back().text);
        EXPECT_EQ(Fakes().events.back(), "lock released");
        long takes = 0, releases = 0;
        for (const std::string& e : Fakes().events) {
            takes += e.rfind("lock taken", 0) == 0;
            releases += e.rfind("lock released", 0) == 0;
        }
        EXPECT_EQ(takes, 1);
        EXPECT_EQ(releases, 1);
        EXPECT_FALSE(Fakes().lock_held);
        EXPECT_EQ(Fakes().events.size(), m.calls.size() + Fakes().boxes.size() + 2);
    }
}

TEST_F(ActionsHost, WithoutTheLockAnActionTouchesNothing) {
    struct Case {
        const char* label;
        ActionLockState answer;
        bool box;  // the lock box; a program that is ending shows none
    } cases[] = {
        {"the lock cannot be had", ActionLockState::Failed, true},
        {"the program is ending", ActionLockState::Closing, false},
    };
    for (const Case& c : cases) {
        for (void (*action)() : {&InstallJavaEnvironment, &UninstallJavaEnvironment}) {
            SCOPED_TRACE(std::string(c.label) +
                         (action == &InstallJavaEnvironment ? ", install" : ", uninstall"));
            UseMemoryPlatform();
            FillEnvironmentKey("C:\\Windows" + F);
            const std::vector<MemoryValue> before = m.Key(Root, EnvironmentKeyPath);
            Fakes().lock_answer = c.answer;
            action();
            EXPECT_TRUE(m.calls.empty()) << m.calls.front();
            if (c.box) {
                ASSERT_EQ(Fakes().boxes.size(), 1u);
                EXPECT_EQ(Fakes().boxes[0].text, BoxText(Box::ActionLockFailure));
                EXPECT_EQ(Fakes().boxes[0].title, BoxTitle(Box::ActionLockFailure));
                EXPECT_EQ(Fakes().boxes[0].style, unsigned(MB_ICONERROR | MB_TASKMODAL));
            } else {
                EXPECT_TRUE(Fakes().boxes.empty()) << Fakes().boxes.front().text;
            }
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
    // "\x01" turns Path into a number.
    std::vector<std::string> rewrites;
    bool written;  // Path is written (from the last text read), else refused with the Path box
};

void PrintTo(const RereadCase& c, std::ostream* os) { *os << c.label; }

const std::string Newer = "C:\\Windows;C:\\Newer";
const RereadCase RereadCases[] = {
    {"unchanged", {}, true},
    {"changed once: the newer text is kept", {Newer}, true},
    {"changed twice: refused", {Newer, Newer + "2"}, false},
    {"changes at every read: refused", {Newer, Newer + "2", Newer + "3", Newer + "4"}, false},
    {"not a text at the second read: refused", {"\x01"}, false},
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
        m.Put(Root, EnvironmentKeyPath, "Path", REG_EXPAND_SZ, Stored("C:\\Windows" + tail));
        if (action == &UninstallJavaEnvironment) {
            m.Put(Root, EnvironmentKeyPath, "JAVA_HOME", REG_SZ, Stored("D:\\jdk"));
            m.Put(Root, EnvironmentKeyPath, "CLASSPATH", REG_EXPAND_SZ, Stored(JdkClassPath));
        }
        const std::vector<std::string>& rewrites = GetParam().rewrites;
        std::string last = "C:\\Windows";
        std::size_t next = 0;
        bool read_ended = false;
        // Each read of Path ends with the check of what is stored (the wide listing); the other
        // program writes right after it, before whatever the action does next.
        m.before_call = [&](const std::string& function) {
            bool rewrite = read_ended && next < rewrites.size();
            read_ended = function == "RegEnumValueW";
            if (!rewrite) return;
            std::string text = rewrites[next++];
            if (text == "\x01") {
                m.Put(Root, EnvironmentKeyPath, "Path", REG_DWORD, std::string("\x01\0\0\0", 4));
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
        ASSERT_NE(path, nullptr);
        if (c.written) {
            EXPECT_EQ(TextOf(path), install ? last + F : last);
            EXPECT_EQ(BoxTexts(),
                      (std::vector<std::string>{install ? BoxText(Box::InstallSuccess)
                                                        : BoxText(Box::UninstallSuccess)}));
        } else {
            // Left as the other program made it; nothing is written over it.
            if (number) EXPECT_EQ(path->type, unsigned(REG_DWORD));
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
enum Reached { No, Yes, WhenPathWasListedBefore };
struct Outcome {
    const char* function;
    Reached complete;
};
const Outcome Outcomes[] = {
    {"RegCreateKeyA", No},      // the next call fails on the null key
    {"RegSetValueExA", No},     // a value was not written
    {"RegDeleteValueA", No},    // a value that was there is still there
    {"RegEnumValueA", WhenPathWasListedBefore},  // else Path was not read whole
    {"RegEnumValueW", No},      // Path could not be checked against what is stored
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
        if (outcome->complete != WhenPathWasListedBefore) {
            EXPECT_EQ(end_state, outcome->complete == Yes);
        }
        // The success box comes with the end state, and only with it.
        if (end_state) {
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
                          box.title == BoxTitle(Box::PathUnreadable));
            EXPECT_TRUE(known) << box.text;
            EXPECT_EQ(box.style, unsigned(MB_ICONERROR | MB_TASKMODAL));
            ++failure_boxes;
        }
        bool reported = failed == "RegSetValueExA" || failed == "RegDeleteValueA" ||
                        failed == "RegCreateKeyA";
        if (reported) EXPECT_EQ(failure_boxes, 1);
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
