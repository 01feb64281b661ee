// The fatal error report and the memory service that ends in it.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/memory_registry.h"
#include "app/fatal.h"

namespace {

// Turns the end of the process into a value a test can compare: ProcessEnded is caught and its
// exit code handed back. A function that returns normally gives 0, so an expected -1 also proves
// that f did not come back. As f is a plain function pointer, the lambdas passed in can capture
// nothing.
int EndCode(void (*f)()) {
    try {
        f();
    } catch (const ProcessEnded& end) {
        return end.exit_code;
    }
    return 0;
}

TEST(Fatal, ShowsOneErrorBoxThenEndsWithMinusOne) {
    UseMemoryPlatform();
    EXPECT_EQ(EndCode([] { ReportFatalError("载入启动窗口失败"); }), -1);
    FakePlatform& fakes = Fakes();
    EXPECT_TRUE(fakes.events_stopped);
    // Checked with ASSERT because boxes[0] below would be out of range on an empty list.
    ASSERT_EQ(fakes.boxes.size(), 1u);
    EXPECT_EQ(fakes.boxes[0].title, "错误");
    EXPECT_EQ(fakes.boxes[0].text, "运行时出错!\r\n\r\n错误信息：载入启动窗口失败\r\n");
    EXPECT_EQ(fakes.boxes[0].style, 0x10u);  // the error icon alone: not task-modal
}

TEST(Fatal, WindowEventsStopBeforeTheBoxIsShown) {
    UseMemoryPlatform();
    EXPECT_EQ(EndCode([] { ReportFatalError("x"); }), -1);
    ASSERT_EQ(Fakes().boxes.size(), 1u);
    EXPECT_TRUE(Fakes().boxes[0].events_stopped);  // while the box is open, no click runs
}

TEST(Fatal, EveryLayerEndsInTheProgramsReportOrWithoutOneJustEnds) {
    UseMemoryPlatform();
    EXPECT_EQ(EndCode([] { EndInFatalError("x"); }), -1);
    ASSERT_EQ(Fakes().boxes.size(), 1u);
    EXPECT_EQ(Fakes().boxes[0].title, FatalBox.title);

    // A fresh set of fakes drops the box of the first half, which the empty check at the end
    // relies on.
    UseMemoryPlatform();
    void (*report)(const char*) = g_platform.ReportFatal;
    g_platform.ReportFatal = nullptr;  // a program that set none, such as a test tool
    EXPECT_EQ(EndCode([] { EndInFatalError("x"); }), -1);
    // g_platform outlives this test, so the saved report goes back before the last check.
    g_platform.ReportFatal = report;
    EXPECT_TRUE(Fakes().boxes.empty());
}

TEST(Fatal, AFailedAllocationNamesItsByteCount) {
    struct Case {
        std::size_t bytes;
        const char* message;
    } cases[] = {
        {1, "分配 1 字节内存失败!"},
        {32768, "分配 32768 字节内存失败!"},
        {4294967295u, "分配 4294967295 字节内存失败!"},
    };
    for (const Case& c : cases) {
        UseMemoryPlatform();
        // Counts from zero, so the very first request fails.
        Fakes().fail_allocation_at = 0;
        // Static, so the lambda can read it without a capture and still convert to EndCode's
        // function pointer; each round assigns it anew.
        static std::size_t bytes;
        bytes = c.bytes;
        EXPECT_EQ(EndCode([] { AllocateMemory(bytes); }), -1);
        ASSERT_EQ(Fakes().boxes.size(), 1u);
        EXPECT_EQ(Fakes().boxes[0].text,
                  std::string("运行时出错!\r\n\r\n错误信息：") + c.message + "\r\n");
        EXPECT_EQ(Fakes().allocations, 1);  // the report itself asks for no memory
    }
}

// The platform layer holds no message of the program's: before the start-up has set the
// allocation failure's report, a failed allocation ends the process all the same, with -1.
TEST(Fatal, AFailedAllocationWithoutTheProgramsReportJustEnds) {
    UseMemoryPlatform();
    void (*report)(std::size_t) = g_platform.ReportAllocationFailure;
    g_platform.ReportAllocationFailure = nullptr;
    Fakes().fail_allocation_at = 0;
    EXPECT_EQ(EndCode([] { AllocateMemory(16); }), -1);
    g_platform.ReportAllocationFailure = report;
    EXPECT_TRUE(Fakes().boxes.empty());
}

TEST(Fatal, ATextThatCannotGrowEndsInTheReport) {
    UseMemoryPlatform();
    Fakes().fail_allocation_at = 0;
    EXPECT_EQ(EndCode([] {
                  Text t(100, 'x');
                  (void)t;
              }),
              -1);
    EXPECT_EQ(Fakes().boxes.size(), 1u);
}

TEST(MessageBoxStyle, TaskModalUnlessTheStyleAsksForSystemModal) {
    struct Case {
        unsigned given;
        unsigned shown;
    } cases[] = {
        {0, 0x2000},       // MB_TASKMODAL
        {0x10, 0x2010},    // MB_ICONERROR | MB_TASKMODAL
        {0x1010, 0x1010},  // MB_ICONERROR | MB_SYSTEMMODAL, kept as given
    };
    for (const Case& c : cases) {
        UseMemoryPlatform();
        ShowMessageBox("text", "title", c.given);
        ASSERT_EQ(Fakes().boxes.size(), 1u);
        EXPECT_EQ(Fakes().boxes[0].style, c.shown) << c.given;
        EXPECT_EQ(Fakes().boxes[0].text, "text");
        EXPECT_EQ(Fakes().boxes[0].title, "title");
        // Unlike the fatal report, an ordinary box leaves window events running.
        EXPECT_FALSE(Fakes().boxes[0].events_stopped);
    }
}

TEST(Fatal, FormattingCutsAtTheBufferAndStaysTerminated) {
    char out[8];
    // Eight bytes hold seven characters and the zero: "ab" takes two, the argument fills five with
    // "01234", and "cd" is never reached.
    FormatMessageText(out, sizeof out, "ab%scd", "0123456789", nullptr);
    EXPECT_STREQ(out, "ab01234");
    FormatNumberText(out, sizeof out, "%d!", 0);
    EXPECT_STREQ(out, "0!");
}

}  // namespace
