// Install and uninstall when registry calls fail: every call in turn, whole functions, and a
// Path that cannot be read in full.
#include <gtest/gtest.h>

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
};

TEST_F(ActionsHost, MessagesAreGbkBytes) {
    EXPECT_EQ(Hex(InstallSuccessText),
              "4A444BB0B2D7B0B3C9B9A6A3ACD6D8C6F4CFB5CDB3BAF3BCB4BFC9CAB9D3C3A3A1");
    EXPECT_EQ(Hex(UninstallSuccessText), "4A444BD0B6D4D8B3C9B9A6A3A1");
    EXPECT_EQ(Hex(SuccessTitle), "CCE1CABE");
    // "JDK所在文件夹的路径含有分号或不是完整路径，JAVA_HOME未作修改", "失败"
    EXPECT_EQ(Hex(JdkHomeBreaksPathListText),
              "4A444BCBF9D4DACEC4BCFEBCD0B5C4C2B7BEB6BAACD3D0B7D6BAC5BBF2B2BBCAC7CDEAD5FBC2B7BEB6"
              "A3AC4A4156415F484F4D45CEB4D7F7D0DEB8C4");
    EXPECT_EQ(Hex(JdkHomeBreaksPathListTitle), "CAA7B0DC");
    EXPECT_EQ(std::string(EnvironmentKeyPath).size(), 60u);
    EXPECT_EQ(std::string(JdkClassPath).size(), 43u);
    EXPECT_EQ(F.size(), 36u);
}

TEST_F(ActionsHost, AKeyThatCannotBeWrittenGetsThreeWriteBoxesThenTheIncompleteBox) {
    FillEnvironmentKey("C:\\Windows");
    m.failing.insert("RegSetValueExA");
    InstallJavaEnvironment();
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{WriteFailureText, WriteFailureText,
                                                    WriteFailureText, InstallIncompleteText}));
    EXPECT_EQ(m.boxes.back().title, IncompleteTitle);
    EXPECT_EQ(m.boxes.back().style, unsigned(MB_ICONERROR | MB_TASKMODAL));
    EXPECT_EQ(TextOf(m.Find(Root, EnvironmentKeyPath, "Path")), "C:\\Windows");
}

TEST_F(ActionsHost, AFolderNameTheCodePageCannotHoldWritesNoJavaHome) {
    FillEnvironmentKey("C:\\Windows");
    JdkHome.clear();
    JdkHomeFault = FolderFault::NotInCodePage;
    InstallJavaEnvironment();
    JdkHomeFault = FolderFault::None;
    ASSERT_EQ(m.boxes.size(), 2u);
    EXPECT_EQ(m.boxes[0].text, JdkHomeUnrepresentableText);
    EXPECT_EQ(m.boxes[0].title, JdkHomeUnrepresentableTitle);
    EXPECT_EQ(m.boxes[0].style, unsigned(MB_ICONERROR | MB_TASKMODAL));
    EXPECT_EQ(m.boxes[1].text, InstallIncompleteText);
    // JAVA_HOME keeps what it held; the other two are written as ever.
    EXPECT_EQ(m.Find(Root, EnvironmentKeyPath, "JAVA_HOME")->data, "C:\\old");
    EXPECT_EQ(m.Find(Root, EnvironmentKeyPath, "CLASSPATH")->data,
              std::string(JdkClassPath) + '\0');
    EXPECT_EQ(TextOf(m.Find(Root, EnvironmentKeyPath, "Path")), "C:\\Windows" + F);
}

TEST_F(ActionsHost, AFolderThatWouldBreakPathWritesNoJavaHome) {
    FillEnvironmentKey("C:\\Windows");
    JdkHome.clear();
    JdkHomeFault = FolderFault::BreaksPathList;
    InstallJavaEnvironment();
    JdkHomeFault = FolderFault::None;
    ASSERT_EQ(m.boxes.size(), 2u);
    EXPECT_EQ(m.boxes[0].text, JdkHomeBreaksPathListText);
    EXPECT_EQ(m.boxes[0].title, JdkHomeBreaksPathListTitle);
    EXPECT_EQ(m.boxes[0].style, unsigned(MB_ICONERROR | MB_TASKMODAL));
    EXPECT_EQ(m.boxes[1].text, InstallIncompleteText);
    EXPECT_EQ(m.boxes[1].title, IncompleteTitle);
    EXPECT_EQ(m.Find(Root, EnvironmentKeyPath, "JAVA_HOME")->data, "C:\\old");
    EXPECT_EQ(m.Count("RegSetValueExA"), 2);  // CLASSPATH and Path only
    EXPECT_EQ(m.Find(Root, EnvironmentKeyPath, "CLASSPATH")->data,
              std::string(JdkClassPath) + '\0');
    EXPECT_EQ(TextOf(m.Find(Root, EnvironmentKeyPath, "Path")), "C:\\Windows" + F);
}

TEST_F(ActionsHost, APathThatCannotBeListedIsNeitherReplacedNorEmptied) {
    FillEnvironmentKey("C:\\Windows;C:\\Tools");
    // The listing breaks off before it reaches Path, in install and in uninstall.
    for (void (*action)() : {&InstallJavaEnvironment, &UninstallJavaEnvironment}) {
        m.boxes.clear();
        m.calls.clear();
        m.fail_function = "RegEnumValueA";
        m.fail_function_at = 0;
        action();
        EXPECT_EQ(TextOf(m.Find(Root, EnvironmentKeyPath, "Path")), "C:\\Windows;C:\\Tools");
        ASSERT_GE(m.boxes.size(), 2u);
        const RecordedBox& unreadable = m.boxes[m.boxes.size() - 2];
        EXPECT_EQ(unreadable.text, PathUnreadableText);
        EXPECT_EQ(unreadable.title, PathUnreadableTitle);
        EXPECT_EQ(unreadable.style, unsigned(MB_ICONERROR | MB_TASKMODAL));
        EXPECT_EQ(m.boxes.back().title, IncompleteTitle);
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
        values.insert(values.begin(), MemoryValue{"Added", REG_EXPAND_SZ, Stored("other")});
        added = true;
    };
    InstallJavaEnvironment();
    EXPECT_EQ(TextOf(m.Find(Root, EnvironmentKeyPath, "Path")), "C:\\Windows");
    EXPECT_EQ(BoxTexts(), (std::vector<std::string>{PathUnreadableText, InstallIncompleteText}));
    m.before_call = nullptr;
}

TEST_F(ActionsHost, RegistryCallsGrowByOneForEachValueOfTheKey) {
    for (int n : {0, 10, 100}) {
        UseMemoryPlatform();
        for (int i = 0; i < n; ++i)
            m.Put(Root, EnvironmentKeyPath, "V" + std::to_string(i), REG_SZ,
                  std::string(1000, 'v'));
        m.Put(Root, EnvironmentKeyPath, "Path", REG_EXPAND_SZ, std::string(32 * 1024, 'p'));
        m.calls.clear();
        InstallJavaEnvironment();
        // Each action: two writes or deletes of three calls, the read (open, measure, one call
        // for each value listed and one for the end, close; then open, the wide read of Path,
        // close) and the Path write: values + 16. Install lists the n values, Path and the two
        // it has just written.
        EXPECT_EQ(static_cast<long>(m.calls.size()), (n + 3) + 16) << n;
        m.Put(Root, EnvironmentKeyPath, "JAVA_HOME", REG_SZ, "x");
        m.Put(Root, EnvironmentKeyPath, "CLASSPATH", REG_SZ, "x");
        m.calls.clear();
        UninstallJavaEnvironment();
        EXPECT_EQ(static_cast<long>(m.calls.size()), (n + 1) + 16) << n;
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
        const std::string failed = m.calls[i];
        SCOPED_TRACE(std::to_string(i) + " " + failed);

        const Outcome* outcome = nullptr;
        for (const Outcome& o : Outcomes)
            if (failed == o.function) outcome = &o;
        ASSERT_NE(outcome, nullptr) << "no outcome listed for " << failed;
        ASSERT_FALSE(m.boxes.empty());
        const RecordedBox& last = m.boxes.back();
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
            EXPECT_EQ(last.title, SuccessTitle);
            EXPECT_EQ(last.style, unsigned(MB_TASKMODAL));
        } else {
            EXPECT_EQ(last.text, c.incomplete);
            EXPECT_EQ(last.title, IncompleteTitle);
            EXPECT_EQ(last.style, unsigned(MB_ICONERROR | MB_TASKMODAL));
        }
        int failure_boxes = 0;
        for (std::size_t b = 0; b + 1 < m.boxes.size(); ++b) {
            const RecordedBox& box = m.boxes[b];
            bool known = (box.text == WriteFailureText && box.title == WriteFailureTitle) ||
                         (box.text == DeleteFailureText && box.title == DeleteFailureTitle) ||
                         (box.text == PathUnreadableText && box.title == PathUnreadableTitle);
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

INSTANTIATE_TEST_SUITE_P(EachAction, FaultSweep,
                         ::testing::Values(SweepCase{"Install", &InstallJavaEnvironment,
                                                     InstallSuccessText, InstallIncompleteText},
                                           SweepCase{"Uninstall", &UninstallJavaEnvironment,
                                                     UninstallSuccessText,
                                                     UninstallIncompleteText}),
                         [](const ::testing::TestParamInfo<SweepCase>& info) {
                             return std::string(info.param.label);
                         });

}  // namespace
