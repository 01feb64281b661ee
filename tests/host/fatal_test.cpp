// The fatal error report and the memory service that ends in it.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "support/memory_registry.h"
#include "ui/fatal.h"

namespace {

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
    MemoryRegistry& m = Memory();
    EXPECT_TRUE(m.events_stopped);
    ASSERT_EQ(m.boxes.size(), 1u);
    EXPECT_EQ(m.boxes[0].title, "错误");
    EXPECT_EQ(m.boxes[0].text, "运行时出错!\r\n\r\n错误信息：载入启动窗口失败\r\n");
    EXPECT_EQ(m.boxes[0].style, 0x10u);  // the error icon alone: not task-modal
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
        Memory().fail_allocation_at = 0;
        static std::size_t bytes;
        bytes = c.bytes;
        EXPECT_EQ(EndCode([] { AllocateMemory(bytes); }), -1);
        ASSERT_EQ(Memory().boxes.size(), 1u);
        EXPECT_EQ(Memory().boxes[0].text,
                  std::string("运行时出错!\r\n\r\n错误信息：") + c.message + "\r\n");
        EXPECT_EQ(Memory().allocations, 1);  // the report itself asks for no memory
    }
}

TEST(Fatal, ATextThatCannotGrowEndsInTheReport) {
    UseMemoryPlatform();
    Memory().fail_allocation_at = 0;
    EXPECT_EQ(EndCode([] {
                  Text t(100, 'x');
                  (void)t;
              }),
              -1);
    EXPECT_EQ(Memory().boxes.size(), 1u);
}

TEST(Fatal, FormattingCutsAtTheBufferAndStaysTerminated) {
    char out[8];
    FormatMessageText(out, sizeof out, "ab%scd", "0123456789", nullptr);
    EXPECT_STREQ(out, "ab01234");
    FormatNumberText(out, sizeof out, "%d!", 0);
    EXPECT_STREQ(out, "0!");
}

}  // namespace
