// The value store against the registry under test: the same cases run against the in-memory
// registry on the host and against Wine's real registry.
#include <gtest/gtest.h>

#include "contract/backend.h"
#include "registry/store.h"

namespace {

class StoreContract : public ::testing::Test {
protected:
    void SetUp() override {
        UseRegistryUnderTest();
        RemoveKey(ScratchRoot(), ScratchPath());
    }
    void TearDown() override { RemoveKey(ScratchRoot(), ScratchPath()); }

    RegistryRoot root = ScratchRoot();
    const char* path = ScratchPath();

    Text Read(const char* name, RegistryReadStatus* status = nullptr) {
        return ReadRegistryText(root, path, name, status);
    }
    RawValue Raw(const std::string& name) {
        RawValue v{"", 0xFFFFFFFF, "<absent>"};
        GetRaw(root, path, name, &v);
        return v;
    }
};

TEST_F(StoreContract, WriteStoresExactlyTheTextBytesWithTheGivenType) {
    struct Case {
        const char* label;
        std::string text;
        std::uint32_t type;
    } cases[] = {
        {"empty", "", REG_SZ},
        {"ascii", "D:\\jdk", REG_SZ},
        {"percent signs kept", "%JAVA_HOME%\\bin;%X%", REG_EXPAND_SZ},
        {"two-byte characters", "D:\\软件\\淺\\jdk", REG_SZ},
        {"longer than 255 bytes", Filled(300), REG_EXPAND_SZ},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        WriteRegistryValue(root, path, "Value", c.type, Text(c.text.data(), c.text.size()));
        RawValue v = Raw("Value");
        EXPECT_EQ(v.type, c.type);
        EXPECT_EQ(v.data, Stored(c.text));
    }
    EXPECT_TRUE(RecordedBoxes().empty());
}

TEST_F(StoreContract, WriteCreatesAMissingKey) {
    ASSERT_FALSE(KeyExists(root, path));
    WriteRegistryValue(root, path, "JAVA_HOME", REG_SZ, Text("D:\\jdk"));
    EXPECT_TRUE(KeyExists(root, path));
    EXPECT_EQ(Raw("JAVA_HOME").data, Stored("D:\\jdk"));
}

TEST_F(StoreContract, ReadReturnsTheWholeValueOfAnyLength) {
    for (std::size_t bytes : {0u, 1u, 254u, 255u, 256u, 300u, 8192u, 32767u, 70000u}) {
        SCOPED_TRACE(bytes);
        std::string text = Filled(bytes);
        PutRaw(root, path, "Path", REG_EXPAND_SZ, text);
        RegistryReadStatus status;
        EXPECT_EQ(Str(Read("Path", &status)), text);
        EXPECT_EQ(status, RegistryReadStatus::Found);
    }
}

TEST_F(StoreContract, LongValuesListedAroundTheWantedOneDoNotHideIt) {
    // Names and data longer than 255 on both sides of Path, whatever order the registry keeps.
    PutRaw(root, path, std::string(300, 'A'), REG_SZ, Filled(400));
    PutRaw(root, path, "AAA_LONG_DATA", REG_SZ, Filled(9000));
    PutRaw(root, path, "Path", REG_EXPAND_SZ, "C:\\Windows\\system32");
    PutRaw(root, path, std::string(1000, 'z'), REG_SZ, Filled(20000));
    PutRaw(root, path, "zzz_after", REG_SZ, "tail");

    RegistryReadStatus status;
    EXPECT_EQ(Str(Read("Path", &status)), "C:\\Windows\\system32");
    EXPECT_EQ(status, RegistryReadStatus::Found);
    EXPECT_EQ(Str(Read("zzz_after")), "tail");
    EXPECT_EQ(Str(Read(std::string(1000, 'z').c_str())), Filled(20000));

    List<RegistryValueRecord> values;
    std::int32_t end = 0;
    EXPECT_EQ(EnumerateRegistryValues(values, root, path, &end), 5u);
    EXPECT_EQ(end, ERROR_NO_MORE_ITEMS);
}

TEST_F(StoreContract, NamesMatchWithoutRegardToLetterCase) {
    PutRaw(root, path, "PATH", REG_EXPAND_SZ, "C:\\windows\\system32");
    for (const char* asked : {"Path", "PATH", "path", "pAtH"}) {
        SCOPED_TRACE(asked);
        EXPECT_EQ(Str(Read(asked)), "C:\\windows\\system32");
    }
    // A write by another spelling replaces the data and keeps the stored spelling.
    WriteRegistryValue(root, path, "Path", REG_EXPAND_SZ, Text("X"));
    std::vector<RawValue> all = ListRaw(root, path);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].name, "PATH");
    EXPECT_EQ(all[0].data, Stored("X"));
}

TEST_F(StoreContract, ANameOfTheLongestLengthIsListedAndRead) {
    std::string name(16383, 'n');
    PutRaw(root, path, name, REG_SZ, "long name");
    PutRaw(root, path, "Path", REG_SZ, "p");
    EXPECT_EQ(Str(Read(name.c_str())), "long name");
    EXPECT_EQ(Str(Read("Path")), "p");
}

TEST_F(StoreContract, UnnamedAndBlankNamesAreListedAsDefault) {
    PutRaw(root, path, "", REG_SZ, "unnamed");
    PutRaw(root, path, "  ", REG_SZ, "blanks");
    PutRaw(root, path, "\xA1\xA1 \xA1\xA1", REG_SZ, "full-width blanks");
    PutRaw(root, path, "Other", REG_SZ, "other");

    List<RegistryValueRecord> values;
    EnumerateRegistryValues(values, root, path);
    std::vector<RawValue> raw = ListRaw(root, path);
    ASSERT_EQ(values.size(), raw.size());
    std::string first_default;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        bool is_other = raw[i].name == "Other";
        EXPECT_EQ(Str(values[i].name), is_other ? "Other" : UnnamedValueName) << i;
        EXPECT_EQ(Str(values[i].data), TextOf(raw[i]));
        if (!is_other && first_default.empty()) first_default = TextOf(raw[i]);
    }
    EXPECT_EQ(Str(Read(UnnamedValueName)), first_default);
    EXPECT_EQ(Str(Read("")), "");
}

TEST_F(StoreContract, OnlyTheFullWidthBlankCountsAsBlank) {
    // "　" is A1 A1; its neighbours in the code page are characters like any other.
    struct Case {
        const char* label;
        std::string name;
        bool listed_as_default;
    } cases[] = {
        {"full-width blank", "\xA1\xA1", true},
        {"ideographic comma A1 A2", "\xA1\xA2", false},
        {"full-width exclamation mark A3 A1", "\xA3\xA1", false},
        {"a comma among blanks", " \xA1\xA1\xA1\xA2 ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RemoveKey(root, path);
        PutRaw(root, path, c.name, REG_SZ, "data");
        List<RegistryValueRecord> values;
        EnumerateRegistryValues(values, root, path);
        ASSERT_EQ(values.size(), 1u);
        EXPECT_EQ(Str(values[0].name),
                  c.listed_as_default ? std::string(UnnamedValueName) : c.name);
        EXPECT_EQ(Str(Read(c.name.c_str())), c.listed_as_default ? "" : "data");
    }
}

TEST_F(StoreContract, DataIsTakenUpToItsFirstZeroAndTheStatusSaysWhetherThatIsAll) {
    struct Case {
        const char* label;
        std::uint32_t type;
        std::string stored;
        std::string read;
        RegistryReadStatus status;
    } cases[] = {
        {"empty data reads empty, not blanks", REG_SZ, "", "", RegistryReadStatus::Found},
        {"no terminating zero", REG_EXPAND_SZ, "abc", "abc", RegistryReadStatus::Found},
        {"terminating zeros", REG_SZ, std::string("abc\0\0", 5), "abc", RegistryReadStatus::Found},
        {"more zeros than the text has bytes", REG_SZ, "abc" + std::string(40, '\0'), "abc",
         RegistryReadStatus::Found},
        {"more text after a zero", REG_SZ, std::string("abc\0def", 7), "abc",
         RegistryReadStatus::NotText},
        {"a number", REG_DWORD, std::string("\x01\0\0\0", 4), "\x01",
         RegistryReadStatus::NotText},
        {"binary", REG_BINARY, "bin", "bin", RegistryReadStatus::NotText},
        {"a list holding one text", REG_MULTI_SZ, std::string("abc\0\0", 5), "abc",
         RegistryReadStatus::NotText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        PutRaw(root, path, "Value", c.type, c.stored);
        RegistryReadStatus status;
        EXPECT_EQ(Str(Read("Value", &status)), c.read);
        EXPECT_EQ(status, c.status);
    }
}

TEST_F(StoreContract, ReadTellsAnAbsentValueAndShowsNothing) {
    PutRaw(root, path, "Other", REG_SZ, "x");
    RegistryReadStatus status;
    EXPECT_EQ(Str(Read("Path", &status)), "");
    EXPECT_EQ(status, RegistryReadStatus::Absent);
    EXPECT_TRUE(RecordedBoxes().empty());
}

TEST_F(StoreContract, ReadingAMissingKeyCreatesItEmpty) {
    List<RegistryValueRecord> values;
    EXPECT_EQ(EnumerateRegistryValues(values, root, path), 0u);
    EXPECT_TRUE(values.empty());
    EXPECT_TRUE(KeyExists(root, path));
    EXPECT_TRUE(ListRaw(root, path).empty());
}

TEST_F(StoreContract, DeleteRemovesTheValueAndReportsAMissingOne) {
    PutRaw(root, path, "CLASSPATH", REG_EXPAND_SZ, "x");
    PutRaw(root, path, "", REG_SZ, "unnamed");
    DeleteRegistryValue(root, path, "classpath");
    EXPECT_TRUE(RecordedBoxes().empty());
    EXPECT_EQ(Raw("CLASSPATH").data, "<absent>");

    DeleteRegistryValue(root, path, "");  // the unnamed value
    EXPECT_TRUE(ListRaw(root, path).empty());

    DeleteRegistryValue(root, path, "CLASSPATH");
    std::vector<RecordedBox> boxes = RecordedBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, BoxText(Box::DeleteFailure));
    EXPECT_EQ(boxes[0].title, BoxTitle(Box::DeleteFailure));
    EXPECT_EQ(boxes[0].style, unsigned(MB_ICONERROR | MB_TASKMODAL));
}

TEST_F(StoreContract, DeleteInAMissingKeyCreatesItAndReports) {
    DeleteRegistryValue(root, path, "JAVA_HOME");
    EXPECT_TRUE(KeyExists(root, path));
    ASSERT_EQ(RecordedBoxes().size(), 1u);
    EXPECT_EQ(RecordedBoxes()[0].text, BoxText(Box::DeleteFailure));
}

TEST_F(StoreContract, AListingEndsWhereTheKeyEndsAndStartsAgainAtTheFirstValue) {
    for (int i = 0; i < 7; ++i) PutRaw(root, path, "v" + std::to_string(i), REG_SZ, "d");
    for (int round = 0; round < 2; ++round) {
        List<RegistryValueRecord> values;
        RegistryValueRecord kept;
        kept.name = "kept";
        kept.data = "by caller";
        values.push_back(kept);
        std::int32_t end = 0;
        EXPECT_EQ(EnumerateRegistryValues(values, root, path, &end), 7u);
        EXPECT_EQ(values.size(), 8u);  // appended after what the caller held
        EXPECT_EQ(end, ERROR_NO_MORE_ITEMS);
    }
}

}  // namespace
