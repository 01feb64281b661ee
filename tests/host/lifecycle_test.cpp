// Start-up and end behind a fake component library, the run directory rule, and the parsing of
// the registered browser command.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "environment/actions.h"
#include "support/memory_registry.h"
#include "app/fatal.h"
#include "app/lifecycle.h"

namespace {

// ---- A component library that records what ApplicationMain asks of it.

std::vector<std::string> g_services;
void (*g_exit_routine_given)() = nullptr;
bool g_window_fails = false;
std::string g_jdk_home_when_shown;

bool g_report_set_at_start = false;
void FakeStart() {
    g_services.push_back("start");
    g_report_set_at_start = g_platform.ReportFatal == &ReportFatalError &&
                            g_platform.ReportAllocationFailure == &ReportFatalAllocationFailure;
}
void FakeRegister(void (*routine)()) {
    g_services.push_back("register");
    g_exit_routine_given = routine;
    KeepExitRoutine(routine);
}
void FakeCreate() {
    g_services.push_back("create");
    if (g_window_fails) ReportFatalError("载入启动窗口失败");
    OnMainWindowCreated();  // the created event, before the first show
    g_jdk_home_when_shown = Str(JdkHome);
    g_services.push_back("show");
}
void FakeLoop() { g_services.push_back("loop"); }
Text FakeRunDirectory() {
    g_services.push_back("run directory");
    return Text("D:\\jdk");
}
FolderFault FakeRunDirectoryFault() { return FolderFault::None; }

// What the library does after ApplicationMain returns.
void OrderlyEnd() {
    g_services.push_back("end");
    RunExitRoutine();
}

// Where a service was first used; g_services.size() when it was not.
std::size_t UsedAt(const std::string& service) {
    std::size_t at = 0;
    while (at < g_services.size() && g_services[at] != service) ++at;
    return at;
}
bool UsedBefore(const std::string& first, const std::string& then) {
    return UsedAt(first) < UsedAt(then) && UsedAt(then) < g_services.size();
}
// The services used, each as often as it was, in no particular order: where the order of two
// start-up steps is harmless (the exit routine may be kept before or after the start), the
// tests ask only that each ran, and that the steps that depend on each other ran in turn.
std::vector<std::string> ServicesUsed() {
    std::vector<std::string> used = g_services;
    std::sort(used.begin(), used.end());
    return used;
}
std::vector<std::string> Sorted(std::vector<std::string> services) {
    std::sort(services.begin(), services.end());
    return services;
}

class Lifecycle : public ::testing::Test {
protected:
    void SetUp() override {
        UseMemoryPlatform();
        g_library = {FakeStart,        FakeRegister, FakeCreate, FakeLoop, FakeRunDirectory,
                     FakeRunDirectoryFault};
        g_services.clear();
        g_exit_routine_given = nullptr;
        g_window_fails = false;
        g_jdk_home_when_shown.clear();
        JdkHome.clear();
    }
    void TearDown() override { JdkHome.clear(); }
};

TEST_F(Lifecycle, ServicesAreUsedInOrderAndJdkHomeIsSetBeforeTheWindowShows) {
    EXPECT_EQ(ApplicationMain(), 0);
    EXPECT_EQ(ServicesUsed(), Sorted({"start", "register", "create", "run directory", "show",
                                      "loop"}));
    // The run directory is fixed at the start and read when the window is created, before it
    // shows; the events run once the window is there and the orderly end's routine is kept.
    EXPECT_TRUE(UsedBefore("start", "create"));
    EXPECT_TRUE(UsedBefore("create", "run directory"));
    EXPECT_TRUE(UsedBefore("run directory", "show"));
    EXPECT_TRUE(UsedBefore("show", "loop"));
    EXPECT_TRUE(UsedBefore("register", "loop"));
    EXPECT_EQ(g_jdk_home_when_shown, "D:\\jdk");
    EXPECT_EQ(g_exit_routine_given, &ReleaseGlobals);
    EXPECT_TRUE(Fakes().boxes.empty());
}

TEST_F(Lifecycle, TheOrderlyEndReleasesTheGlobalsExactlyOnce) {
    ApplicationMain();
    EXPECT_EQ(Str(JdkHome), "D:\\jdk");
    OrderlyEnd();
    EXPECT_TRUE(JdkHome.empty());
    JdkHome = "set again";
    OrderlyEnd();  // the routine ran once and is gone
    EXPECT_EQ(Str(JdkHome), "set again");
}

TEST_F(Lifecycle, AWindowThatCannotBeBuiltEndsWithoutReleasingTheGlobals) {
    g_window_fails = true;
    JdkHome = "kept";
    int exit_code = 0;
    try {
        ApplicationMain();
    } catch (const ProcessEnded& end) {
        exit_code = end.exit_code;
    }
    EXPECT_EQ(exit_code, -1);
    // The process ended in the window's creation: no run directory read, no show, no events.
    EXPECT_EQ(ServicesUsed(), Sorted({"start", "register", "create"}));
    EXPECT_TRUE(UsedBefore("start", "create"));
    EXPECT_TRUE(UsedBefore("register", "create"));  // so the fatal end has a routine to drop
    ASSERT_EQ(Fakes().boxes.size(), 1u);
    EXPECT_EQ(Fakes().boxes[0].text, "运行时出错!\r\n\r\n错误信息：载入启动窗口失败\r\n");
    EXPECT_EQ(Fakes().boxes[0].title, "错误");
    EXPECT_EQ(Fakes().boxes[0].style, 0x10u);
    RunExitRoutine();  // dropped by the fatal report: nothing left to run
    EXPECT_EQ(Str(JdkHome), "kept");
}

TEST_F(Lifecycle, TheFatalReportIsThePlatformsBeforeTheStart) {
    void (*report)(const char*) = g_platform.ReportFatal;
    void (*allocation_report)(std::size_t) = g_platform.ReportAllocationFailure;
    g_platform.ReportFatal = nullptr;
    g_platform.ReportAllocationFailure = nullptr;
    g_report_set_at_start = false;
    ApplicationMain();
    EXPECT_TRUE(g_report_set_at_start);
    g_platform.ReportFatal = report;
    g_platform.ReportAllocationFailure = allocation_report;
}

// ---- The run directory.

TEST(RunDirectory, IsThePathBeforeItsLastBackslashCharacter) {
    UseCodePage(GbkCodePage());
    std::string long_path = "C:\\" + std::string(300, 'd') + "\\Quorvane.exe";
    struct Case {
        const char* label;
        std::string path;
        std::string directory;
    } cases[] = {
        {"drive root", "C:\\setup.exe", "C:"},
        {"trail byte 0x5C", "D:\\jdk\\\x9C\x5C.exe", "D:\\jdk"},  // 淺.exe
        {"trail byte 0x5C in a folder", "D:\\\x9C\x5C\\jdk\\q.exe", "D:\\\x9C\x5C\\jdk"},
        {"no backslash", "setup.exe", ""},
        {"empty", "", ""},
        {"spaces and Chinese", "C:\\Program Files\\测试 JDK\\Quorvane.exe",
         "C:\\Program Files\\测试 JDK"},
        {"lone lead byte at the end", "C:\\jdk\\a\x81", "C:\\jdk"},
        {"longer than 260 bytes", long_path, "C:\\" + std::string(300, 'd')},
    };
    for (const Case& c : cases) {
        Text directory = RunDirectoryOf(c.path.data(), c.path.size());
        EXPECT_EQ(Str(directory), c.directory) << c.label;
    }
}

// Fills like GetModuleFileNameA: cut to the capacity, without a terminating zero, when the path
// does not fit.
std::string g_module_path;
std::vector<std::uint32_t> g_capacities;
std::uint32_t FakeModuleFileName(char* buffer, std::uint32_t capacity) {
    g_capacities.push_back(capacity);
    std::size_t n = g_module_path.size() < capacity ? g_module_path.size() : capacity;
    std::memcpy(buffer, g_module_path.data(), n);
    if (n < capacity) buffer[n] = '\0';
    return static_cast<std::uint32_t>(n);
}

TEST(RunDirectory, APathLongerThanTheFirstBufferIsReadWhole) {
    UseMemoryPlatform();
    for (std::size_t length : {20u, 257u, 258u, 259u, 260u, 261u, 300u, 5000u}) {
        g_module_path = "C:\\" + std::string(length - 3, 'x');
        g_capacities.clear();
        EXPECT_EQ(Str(ReadWholePath(FakeModuleFileName)), g_module_path) << length;
        EXPECT_EQ(g_capacities.front(), 260u);
        // With fewer than two bytes to spare, a two-byte character may have been left out.
        EXPECT_EQ(g_capacities.size() == 1, length < 258) << length;
    }
}

// Fills the whole buffer at every call, as for a path longer than any buffer; throws when asked
// far more often than the doubling up to 32,768 needs, so that a loop without end shows.
struct AskedTooOften {};
std::uint32_t NeverFits(char* buffer, std::uint32_t capacity) {
    g_capacities.push_back(capacity);
    if (g_capacities.size() > 20) throw AskedTooOften{};
    std::memset(buffer, 'x', capacity);
    return capacity;
}

TEST(RunDirectory, APathThatNeverFitsEndsAtTheLongestPathAndGivesNothing) {
    UseMemoryPlatform();
    g_capacities.clear();
    Text path("not empty");
    EXPECT_NO_THROW(path = ReadWholePath(NeverFits));
    EXPECT_EQ(Str(path), "");
    EXPECT_EQ(g_capacities, (std::vector<std::uint32_t>{260, 520, 1040, 2080, 4160, 8320, 16640,
                                                        32768}));
}

}  // namespace
