// Many install and uninstall cycles on the real Environment key, holding a long Path among many
// other values: afterwards every value is what it was, and the process holds no more handles
// or memory than after the first cycles.
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <string>

#include "contract/backend.h"
#include "environment/actions.h"

namespace {

struct Usage {
    HANDLE next_handle;   // handles are given out lowest free first: a leak pushes this up
    SIZE_T heap_bytes;    // in use in the process heap, where the program's texts live
};

Usage Measure() {
    Usage usage = {nullptr, 0};
    usage.next_handle = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    CloseHandle(usage.next_handle);
    HANDLE heap = GetProcessHeap();
    HeapLock(heap);
    PROCESS_HEAP_ENTRY entry = {};
    while (HeapWalk(heap, &entry))
        if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) usage.heap_bytes += entry.cbData;
    HeapUnlock(heap);
    return usage;
}

TEST(Repetition, FiveHundredCyclesLeaveTheKeyAndTheProcessAsTheyWere) {
    const RegistryRoot root = LocalMachineRoot;
    UseRegistryUnderTest();
    std::vector<RawValue> original = ListRaw(root, EnvironmentKeyPath);

    // 200 other values and a 32 KiB Path of two-byte characters and ordinary entries.
    for (int i = 0; i < 200; ++i)
        PutRaw(root, EnvironmentKeyPath, "QUORVANE_VALUE_" + std::to_string(i),
               i % 3 ? REG_SZ : REG_EXPAND_SZ, "data of value " + std::to_string(i) + " %TEMP%");
    std::string path;
    while (path.size() < 32 * 1024) path += "C:\\程序\\工具 " + std::to_string(path.size()) + "\\bin;";
    path.resize(32 * 1024 - 1);
    path.back() = 'x';
    PutRaw(root, EnvironmentKeyPath, PathValueName, REG_EXPAND_SZ, path);
    std::vector<RawValue> before = ListRaw(root, EnvironmentKeyPath);
    JdkHome = "C:\\Program Files\\Java\\jdk1.8.0";

    Usage warm = {nullptr, 0};
    std::size_t boxes = 0;
    for (int cycle = 1; cycle <= 500; ++cycle) {
        InstallJavaEnvironment();
        UninstallJavaEnvironment();
        boxes = RecordedBoxes().size();
        if (cycle == 20) warm = Measure();
    }
    Usage after = Measure();

    EXPECT_EQ(boxes, 1000u);  // one success box each, and nothing else
    for (const RecordedBox& box : RecordedBoxes())
        ASSERT_TRUE(box.text == BoxText(Box::InstallSuccess) ||
                    box.text == BoxText(Box::UninstallSuccess))
            << box.text;
    std::vector<RawValue> now = ListRaw(root, EnvironmentKeyPath);
    ASSERT_EQ(now.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(now[i].name, before[i].name);
        EXPECT_EQ(now[i].type, before[i].type) << before[i].name;
        EXPECT_TRUE(now[i].data == before[i].data) << before[i].name;
    }
    std::printf("next handle %p -> %p, process heap in use %lu -> %lu bytes\n", warm.next_handle,
                after.next_handle, static_cast<unsigned long>(warm.heap_bytes),
                static_cast<unsigned long>(after.heap_bytes));
    EXPECT_NE(warm.next_handle, nullptr);
    EXPECT_GT(warm.heap_bytes, 0u);
    EXPECT_EQ(after.next_handle, warm.next_handle);
    EXPECT_EQ(after.heap_bytes, warm.heap_bytes);

    RestoreValues(root, EnvironmentKeyPath, original);
    JdkHome.clear();
}

}  // namespace
