// Many install and uninstall cycles on the real Environment key, holding a long Path among many
// other values: afterwards every value is what it was, and the process holds no more handles
// or memory than after the first cycles.
#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <string>

#include "contract/backend.h"
#include "environment/actions.h"
#include "platform/win32_guards.h"
#include "registry/store.h"
#include "support/test_guards.h"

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

// Another program creates and deletes a value that sorts before Path, all the while: in Wine's
// registry, as on Windows, the values after it move by one index each time, and a listing by
// index passes over Path now and then. The read never says it is absent.
struct ComingAndGoing {
    volatile LONG stop = 0;
    static DWORD WINAPI Run(void* self) {
        auto* w = static_cast<ComingAndGoing*>(self);
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, EnvironmentKeyPath, 0, KEY_SET_VALUE, &key))
            return 1;
        ScopedKey guard(key);
        const wchar_t data[] = L"x";
        while (!w->stop) {
            RegSetValueExW(key, L"AAA_OTHER", 0, REG_SZ, reinterpret_cast<const BYTE*>(data),
                           sizeof data);
            RegDeleteValueW(key, L"AAA_OTHER");
        }
        return 0;
    }
};

TEST(Repetition, AValueComingAndGoingBeforePathNeverMakesItAbsent) {
    const RegistryRoot root = LocalMachineRoot;
    UseRegistryUnderTest();
    std::vector<RawValue> original = ListRaw(root, EnvironmentKeyPath);
    const std::string path = "C:\\one;C:\\two;C:\\three;C:\\four";
    DeleteRaw(root, EnvironmentKeyPath, PathValueName);
    PutRaw(root, EnvironmentKeyPath, "PATH", REG_EXPAND_SZ, path);

    ComingAndGoing other;
    ScopedHandle writer(CreateThread(nullptr, 0, ComingAndGoing::Run, &other, 0, nullptr));
    ASSERT_TRUE(writer);
    int missed_by_listing = 0, absent = 0, found = 0, wrong = 0;
    for (int i = 0; i < 400; ++i) {
        List<RegistryValueRecord> values;
        std::int32_t end = 0;
        EnumerateRegistryValues(values, root, EnvironmentKeyPath, &end);
        bool listed = false;
        for (const RegistryValueRecord& v : values)
            listed |= SameValueName(v.name.c_str(), PathValueName);
        missed_by_listing += end == ERROR_NO_MORE_ITEMS && !listed;

        RegistryReadStatus status;
        Text text = ReadRegistryText(root, EnvironmentKeyPath, PathValueName, &status);
        absent += status == RegistryReadStatus::Absent;
        found += status == RegistryReadStatus::Found;
        wrong += status == RegistryReadStatus::Found && std::string(text.c_str()) != path;
    }
    other.stop = 1;
    WaitForSingleObject(writer.get(), 10000);
    RestoreValues(root, EnvironmentKeyPath, original);
    std::printf("listings that passed over Path: %d of 400; reads: %d found, %d absent\n",
                missed_by_listing, found, absent);
    EXPECT_GT(missed_by_listing, 0) << "the other program never moved Path: nothing was shown";
    EXPECT_EQ(absent, 0);
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(found, 0);  // and reads still succeed meanwhile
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
