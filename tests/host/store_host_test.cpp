// What only the in-memory registry can show of the store: binding, failing calls, values that
// change under the listing, the number of calls, and the exact bytes of its messages.
#include <gtest/gtest.h>

#include "registry/store.h"
#include "support/memory_registry.h"
#include "ui/fatal.h"

namespace {

const RegistryRoot Root = CurrentUserRoot;
const char* const KeyPath = "Software\\Test";

class StoreHost : public ::testing::Test {
protected:
    void SetUp() override { UseMemoryPlatform(); }
    MemoryRegistry& m = Memory();
};

TEST_F(StoreHost, MessagesAreGbkBytes) {
    struct Case {
        const char* text;
        const char* gbk;
    } cases[] = {
        {WriteFailureText, "D0B4C8EBD6B5CAA7B0DC"},
        {WriteFailureTitle, "CAA7B0DC"},
        {DeleteFailureText, "CEDEB7A8C9BEB3FDD6B8B6A8B5C4CFEE"},
        {DeleteFailureTitle, "C9BEB3FDD6B5CAB1B3F6CFD6B4EDCEF3"},
        {UnnamedValueName, "C4ACC8CF"},
        {MissingExportFormat,
         "CEDEB7A8D5D2B5BDD6B8B6A8444C4CBFE2CEC4BCFED6D0B5C4CAE4B3F6C3FCC1EEA1B02573A1B1"},
    };
    for (const Case& c : cases) EXPECT_EQ(Hex(c.text), c.gbk);
}

TEST_F(StoreHost, EveryKeyThatIsOpenedIsClosed) {
    WriteRegistryValue(Root, KeyPath, "a", REG_SZ, Text("1"));
    ReadRegistryText(Root, KeyPath, "a");
    DeleteRegistryValue(Root, KeyPath, "a");
    DeleteRegistryValue(Root, KeyPath, "a");
    EXPECT_TRUE(m.open_handles.empty());
    EXPECT_EQ(m.Count("RegCreateKeyA"), m.Count("RegCloseKey"));
}

TEST_F(StoreHost, WriteHandsOverTheTextBytesWithoutTheirZero) {
    WriteRegistryValue(Root, KeyPath, "v", REG_SZ, Text("D:\\软件"));
    EXPECT_FALSE(m.last_set_null);
    EXPECT_EQ(m.last_set_length, 7u);  // each two-byte character counts two
}

TEST_F(StoreHost, WriteOfEmptyTextPassesNoData) {
    m.Put(Root, KeyPath, "v", REG_SZ, "old");
    WriteRegistryValue(Root, KeyPath, "v", REG_EXPAND_SZ, Text());
    EXPECT_TRUE(m.last_set_null);
    EXPECT_EQ(m.last_set_length, 0u);
    ASSERT_NE(m.Find(Root, KeyPath, "v"), nullptr);
    EXPECT_EQ(m.Find(Root, KeyPath, "v")->data, "");
    EXPECT_EQ(m.Find(Root, KeyPath, "v")->type, unsigned(REG_EXPAND_SZ));
}

TEST_F(StoreHost, RefusedWriteShowsOneBoxAndKeepsTheValue) {
    m.Put(Root, KeyPath, "v", REG_SZ, "old");
    m.failing.insert("RegSetValueExA");
    WriteRegistryValue(Root, KeyPath, "v", REG_SZ, Text("new"));
    ASSERT_EQ(m.boxes.size(), 1u);
    EXPECT_EQ(m.boxes[0].text, WriteFailureText);
    EXPECT_EQ(m.boxes[0].title, WriteFailureTitle);
    EXPECT_EQ(m.boxes[0].style, unsigned(MB_ICONERROR | MB_TASKMODAL));
    EXPECT_EQ(m.Find(Root, KeyPath, "v")->data, "old");
    EXPECT_TRUE(m.open_handles.empty());
}

TEST_F(StoreHost, AKeyThatCannotBeOpenedFailsTheNextCall) {
    m.failing.insert("RegCreateKeyA");
    WriteRegistryValue(Root, KeyPath, "v", REG_SZ, Text("x"));
    DeleteRegistryValue(Root, KeyPath, "v");
    RegistryReadStatus status;
    EXPECT_EQ(Str(ReadRegistryText(Root, KeyPath, "v", &status)), "");
    EXPECT_EQ(status, RegistryReadStatus::Incomplete);
    ASSERT_EQ(m.boxes.size(), 2u);
    EXPECT_EQ(m.boxes[0].text, WriteFailureText);
    EXPECT_EQ(m.boxes[1].text, DeleteFailureText);
    EXPECT_EQ(m.Count("RegCloseKey"), 0);  // nothing was opened, so nothing is closed
}

TEST_F(StoreHost, AListingThatFailsPartWayKeepsWhatItFoundAndSaysItIsIncomplete) {
    for (const char* name : {"a", "b", "c", "d"}) m.Put(Root, KeyPath, name, REG_SZ, name);
    m.fail_function = "RegEnumValueA";
    m.fail_function_at = 2;
    List<RegistryValueRecord> values;
    std::int32_t end = 0;
    EXPECT_EQ(EnumerateRegistryValues(values, Root, KeyPath, &end), 2u);
    EXPECT_EQ(end, m.fail_code);
    EXPECT_EQ(Str(values[1].name), "b");

    m.calls.clear();
    RegistryReadStatus status;
    EXPECT_EQ(Str(ReadRegistryText(Root, KeyPath, "b", &status)), "b");
    EXPECT_EQ(status, RegistryReadStatus::Found);  // found before the listing failed
    m.calls.clear();
    EXPECT_EQ(Str(ReadRegistryText(Root, KeyPath, "d", &status)), "");
    EXPECT_EQ(status, RegistryReadStatus::Incomplete);
    EXPECT_TRUE(m.boxes.empty());  // reading never reports
}

TEST_F(StoreHost, AValueThatGrowsUnderTheListingIsStillReadWhole) {
    m.Put(Root, KeyPath, "Path", REG_EXPAND_SZ, "short");
    std::string grown(5000, 'g');
    m.before_call = [&](const std::string& function) {
        // After the key has been measured, before its value is listed.
        if (function == "RegEnumValueA" && m.Count("RegEnumValueA") == 0)
            m.Find(Root, KeyPath, "Path")->data = grown;
    };
    RegistryReadStatus status;
    EXPECT_EQ(Str(ReadRegistryText(Root, KeyPath, "Path", &status)), grown);
    EXPECT_EQ(status, RegistryReadStatus::Found);
}

TEST_F(StoreHost, WithoutTheKeysSizesLongNamesAndDataAreStillReadWhole) {
    m.failing.insert("RegQueryInfoKeyA");
    std::string name(3000, 'N');
    m.Put(Root, KeyPath, name, REG_SZ, "named");
    m.Put(Root, KeyPath, "Path", REG_SZ, std::string(100000, 'p'));
    EXPECT_EQ(Str(ReadRegistryText(Root, KeyPath, name.c_str())), "named");
    EXPECT_EQ(Str(ReadRegistryText(Root, KeyPath, "Path")), std::string(100000, 'p'));
}

TEST_F(StoreHost, ANameOfTheLongestLengthIsFoundWithoutTheKeysSizes) {
    // 16,383 two-byte characters and data beyond the first buffer: from the smallest buffers,
    // the name buffer doubles eight times and the data buffer grows once.
    m.failing.insert("RegQueryInfoKeyA");
    std::string name;
    for (int i = 0; i < 16383; ++i) name += "淺";
    m.Put(Root, KeyPath, name, REG_SZ, std::string(1000, 'd'));
    RegistryReadStatus status;
    EXPECT_EQ(Str(ReadRegistryText(Root, KeyPath, name.c_str(), &status)), std::string(1000, 'd'));
    EXPECT_EQ(status, RegistryReadStatus::Found);
    EXPECT_EQ(m.Count("RegEnumValueA"), 11);  // nine answers of ERROR_MORE_DATA, then the end
}

TEST_F(StoreHost, EveryValueThatGrewUnderTheListingGetsItsOwnRetries) {
    const int count = 30;
    for (int i = 0; i < count; ++i) m.Put(Root, KeyPath, "v" + std::to_string(i), REG_SZ, "short");
    m.before_call = [&](const std::string& function) {
        // Measured short; then each value grows past the buffer that the one before it needed.
        if (function != "RegEnumValueA" || m.Count("RegEnumValueA") != 0) return;
        for (int i = 0; i < count; ++i)
            m.Find(Root, KeyPath, "v" + std::to_string(i))->data = std::string(300 + 100 * i, 'g');
    };
    List<RegistryValueRecord> values;
    std::int32_t end = 0;
    EXPECT_EQ(EnumerateRegistryValues(values, Root, KeyPath, &end), unsigned(count));
    EXPECT_EQ(end, ERROR_NO_MORE_ITEMS);
    ASSERT_EQ(values.size(), std::size_t(count));
    for (int i = 0; i < count; ++i)
        EXPECT_EQ(Str(values[i].data), std::string(300 + 100 * i, 'g')) << i;
    EXPECT_EQ(m.Count("RegEnumValueA"), 2 * count + 1);  // each value twice, then the end
}

TEST_F(StoreHost, ALoneLeadByteAfterBlanksCountsForNothing) {
    // The registry's A functions never end a name inside a character; a name that seems to is
    // blank when all before the lone byte is.
    m.Put(Root, KeyPath, "  \x81", REG_SZ, "blank");
    m.Put(Root, KeyPath, "a\x81", REG_SZ, "named");
    List<RegistryValueRecord> values;
    EnumerateRegistryValues(values, Root, KeyPath);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(Str(values[0].name), UnnamedValueName);
    EXPECT_EQ(Str(values[1].name), "a\x81");
}

TEST_F(StoreHost, AValueWhoseTypeChangesBeforeItsStoredTextIsCheckedIsNotFound) {
    m.Put(Root, KeyPath, "Path", REG_EXPAND_SZ, "C:\\bin");
    m.before_call = [&](const std::string& function) {
        // Became a list with the same bytes: the text compares equal, the type does not.
        if (function == "RegEnumValueW") m.Find(Root, KeyPath, "Path")->type = REG_MULTI_SZ;
    };
    RegistryReadStatus status;
    ReadRegistryText(Root, KeyPath, "Path", &status);
    EXPECT_NE(status, RegistryReadStatus::Found);
}

TEST_F(StoreHost, TwoByteNamesGetRoomForTwoBytesACharacter) {
    // The key measures names in characters; every character here takes two bytes.
    std::string name;
    for (int i = 0; i < 300; ++i) name += "淺";
    m.Put(Root, KeyPath, name, REG_SZ, "x");
    EXPECT_EQ(Str(ReadRegistryText(Root, KeyPath, name.c_str())), "x");
    EXPECT_EQ(m.Count("RegEnumValueA"), 2);  // the value, then the end: no second try
}

TEST_F(StoreHost, AListingMakesOneCallAValueWhenTheyFit) {
    for (int i = 0; i < 100; ++i)
        m.Put(Root, KeyPath, "v" + std::to_string(i), REG_SZ, std::string(i * 50, 'd'));
    ReadRegistryText(Root, KeyPath, "v99");
    EXPECT_EQ(m.Count("RegEnumValueA"), 101);
    // Open, measure, 100 values and the end, close; then for the value found: open, its
    // stored text read once more by the wide function, close.
    EXPECT_EQ(m.calls.size(), 107u);
}

TEST_F(StoreHost, NamesMatchWithoutCaseButTwoByteCharactersWhole) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"Path", "PATH", true},  {"Path", "Path", true},   {"Path", "Paths", false},
        {"", "", true},          {"A", "", false},         {"\x81" "A", "\x81" "a", false},
        {"路径", "路径", true},  {"路径X", "路径x", true}, {"Pat", "Path", false},
        // The ends of the fold: 'Z' is a letter, the bytes just outside A to Z are not.
        {"Z", "z", true},        {"A", "a", true},         {"@", "`", false},
        {"[", "{", false},
    };
    for (const Case& c : cases) EXPECT_EQ(SameValueName(c.a, c.b), c.same) << c.a << " " << c.b;
}

class Binding : public StoreHost {};

TEST_F(Binding, EachFunctionIsBoundOnceAtItsFirstCall) {
    WriteRegistryValue(Root, KeyPath, "a", REG_SZ, Text("1"));
    WriteRegistryValue(Root, KeyPath, "b", REG_SZ, Text("2"));
    // RegCreateKeyA, RegCloseKey: searched; RegSetValueExA: advapi32.dll directly.
    std::vector<std::string> expected = {
        "Kernel32.dll", "Gdi32.dll", "User32.dll", "Advapi32.dll",  // RegCreateKeyA
        "advapi32.dll",                                             // RegSetValueExA
        "Kernel32.dll", "Gdi32.dll", "User32.dll", "Advapi32.dll",  // RegCloseKey
    };
    EXPECT_EQ(m.loaded, expected);
    // Libraries that do not export the name are released; the one that does stays loaded.
    EXPECT_EQ(m.released, (std::vector<std::string>{"kernel32.dll", "gdi32.dll", "user32.dll",
                                                    "kernel32.dll", "gdi32.dll",
                                                    "user32.dll"}));
}

TEST_F(Binding, TheFirstLibraryThatExportsTheNameWins) {
    m.exports["kernel32.dll"]["RegCloseKey"] = reinterpret_cast<void*>(&MemoryRegCloseKey);
    m.exports["advapi32.dll"].erase("RegCloseKey");
    WriteRegistryValue(Root, KeyPath, "a", REG_SZ, Text("1"));
    EXPECT_TRUE(m.open_handles.empty());
    EXPECT_EQ(m.loaded.back(), "Kernel32.dll");
}

TEST_F(Binding, AFunctionThatCannotBeBoundEndsTheProgram) {
    struct Case {
        const char* function;
        void (*operation)();
        std::string message;
    } cases[] = {
        {"RegCreateKeyA", [] { WriteRegistryValue(Root, KeyPath, "a", REG_SZ, Text("1")); },
         "无法找到指定DLL库文件中的输出命令“RegCreateKeyA”"},
        {"RegEnumValueA", [] { ReadRegistryText(Root, KeyPath, "a"); },
         "无法找到指定DLL库文件中的输出命令“RegEnumValueA”"},
        {"RegSetValueExA", [] { WriteRegistryValue(Root, KeyPath, "a", REG_SZ, Text("1")); },
         "无法找到指定DLL库文件“advapi32.dll”中的输出命令“RegSetValueExA”"},
        {"RegDeleteValueA", [] { DeleteRegistryValue(Root, KeyPath, "a"); },
         "无法找到指定DLL库文件“advapi32.dll”中的输出命令“RegDeleteValueA”"},
        {"RegQueryInfoKeyA", [] { ReadRegistryText(Root, KeyPath, "a"); },
         "无法找到指定DLL库文件“advapi32.dll”中的输出命令“RegQueryInfoKeyA”"},
        {"RegEnumValueW",
         [] {
             Memory().Put(Root, KeyPath, "a", REG_SZ, "x");
             ReadRegistryText(Root, KeyPath, "a");
         },
         "无法找到指定DLL库文件“advapi32.dll”中的输出命令“RegEnumValueW”"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        UseMemoryPlatform();
        Memory().exports["advapi32.dll"].erase(c.function);
        int exit_code = 0;
        try {
            c.operation();
        } catch (const ProcessEnded& end) {
            exit_code = end.exit_code;
        }
        EXPECT_EQ(exit_code, -1);
        EXPECT_TRUE(Memory().events_stopped);
        ASSERT_EQ(Memory().boxes.size(), 1u);
        EXPECT_EQ(Memory().boxes[0].title, FatalTitle);
        EXPECT_EQ(Memory().boxes[0].style, unsigned(MB_ICONERROR));
        EXPECT_EQ(Memory().boxes[0].text,
                  std::string("运行时出错!\r\n\r\n错误信息：") + c.message + "\r\n");
    }
}

// The one way of binding, beside the store's use of it: a function that names its library is
// sought there alone; one that names none, in the list, in order; a found one is kept.
TEST_F(Binding, ASystemFunctionIsSoughtInItsOwnLibraryOrElseInTheListInOrder) {
    const char* const libraries[] = {"Kernel32.dll", "Advapi32.dll"};
    SystemFunction named = {"gdi32.dll", "RegCloseKey", nullptr};
    EXPECT_EQ(BindSystemFunction(named, libraries, 2), nullptr);
    EXPECT_EQ(m.loaded, (std::vector<std::string>{"gdi32.dll"}));

    m.loaded.clear();
    SystemFunction searched = {nullptr, "RegCloseKey", nullptr};
    void* found = BindSystemFunction(searched, libraries, 2);
    EXPECT_EQ(found, reinterpret_cast<void*>(&MemoryRegCloseKey));
    EXPECT_EQ(m.loaded, (std::vector<std::string>{"Kernel32.dll", "Advapi32.dll"}));
    m.loaded.clear();
    EXPECT_EQ(Bound<void*>(searched), found);
    EXPECT_TRUE(m.loaded.empty()) << "a bound function is not sought again";
}

}  // namespace
