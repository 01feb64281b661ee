// What only the in-memory registry can show of the store: binding, failing calls, values that
// change under the listing, the number of calls, and the exact bytes of its messages.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "registry/store.h"
#include "support/memory_registry.h"
#include "app/fatal.h"

namespace {

const RegistryRoot Root = CurrentUserRoot;
const char* const KeyPath = "Software\\Test";

class StoreHost : public ::testing::Test {
protected:
    void SetUp() override { UseMemoryPlatform(); }
    MemoryRegistry& m = Memory();
    FakePlatform& fakes = Fakes();
};

TEST_F(StoreHost, MessagesAreGbkBytes) {
    struct Case {
        const char* text;
        const char* gbk;
    } cases[] = {
        {BoxText(Box::WriteFailure), "D0B4C8EBD6B5CAA7B0DC"},
        {BoxTitle(Box::WriteFailure), "CAA7B0DC"},
        {BoxText(Box::DeleteFailure), "CEDEB7A8C9BEB3FDD6B8B6A8B5C4CFEE"},
        {BoxTitle(Box::DeleteFailure), "C9BEB3FDD6B5CAB1B3F6CFD6B4EDCEF3"},
        {UnnamedValueName, "C4ACC8CF"},
        {FatalMessageText(FatalMessage::MissingExport),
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
    ASSERT_EQ(fakes.boxes.size(), 1u);
    EXPECT_EQ(fakes.boxes[0].text, BoxText(Box::WriteFailure));
    EXPECT_EQ(fakes.boxes[0].title, BoxTitle(Box::WriteFailure));
    EXPECT_EQ(fakes.boxes[0].style, unsigned(MB_ICONERROR | MB_TASKMODAL));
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
    ASSERT_EQ(fakes.boxes.size(), 2u);
    EXPECT_EQ(fakes.boxes[0].text, BoxText(Box::WriteFailure));
    EXPECT_EQ(fakes.boxes[1].text, BoxText(Box::DeleteFailure));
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
    EXPECT_TRUE(fakes.boxes.empty());  // reading never reports
}

// A value before the one asked for is deleted (or added) while the key is listed: the values
// after it move by one index, and the listing by index passes over the one asked for. Only the
// registry, asked by name, can say it is absent.
TEST_F(StoreHost, AValueTheListingPassedOverIsFoundByItsName) {
    struct Case {
        const char* label;
        bool every;  // the other program acts in every listing, else in the first only
        RegistryReadStatus status;
    } cases[] = {
        {"once", false, RegistryReadStatus::Found},
        {"at every listing", true, RegistryReadStatus::Incomplete},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        UseMemoryPlatform();
        for (const char* name : {"a", "b", "Path", "z"}) m.Put(Root, KeyPath, name, REG_SZ, name);
        int listings = 0, asked = 0;  // listings begun, and calls of the one under way
        std::vector<MemoryValue> gone;
        m.before_call = [&](const std::string& function) {
            std::vector<MemoryValue>& values = m.Key(Root, KeyPath);
            if (!gone.empty()) {  // "a" comes back, where it was, right after the call
                values.insert(values.begin(), gone.back());
                gone.clear();
            }
            if (function == "RegQueryInfoKeyA") {  // each listing measures the key first
                ++listings;
                asked = 0;
            }
            if (function != "RegEnumValueA" || asked++ != 2 || (!c.every && listings > 1))
                return;
            // As the listing asks for index 2, where Path is, "a" goes for a moment.
            gone.push_back(values.front());
            values.erase(values.begin());
        };
        RegistryReadStatus status;
        std::string read = Str(ReadRegistryText(Root, KeyPath, "Path", &status));
        m.before_call = nullptr;
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(read, c.status == RegistryReadStatus::Found ? "Path" : "");
        EXPECT_NE(status, RegistryReadStatus::Absent);
    }
}

// The listing and the query by name disagree `disagreements` times in a row, then agree. Each
// listing that the query did not confirm is one of the six the read allows: Path is found after
// five, and after six the read gives up, never taking Path for absent. Two ways another
// program makes them disagree, each by taking "a" away for one call: as the listing reaches
// Path's index, which it then passes over; or as the value found there is read again by the
// wide function, which then meets another value at that index.
TEST_F(StoreHost, TheKeyIsListedAgainUpToSixTimesWhileTheQueryByNameDisagrees) {
    struct Way {
        const char* label;
        const char* call;  // the call before which "a" goes
        int at;            // which call of it in each listing
    } ways[] = {
        {"the listing passes over Path", "RegEnumValueA", 2},
        {"another value at Path's index", "RegEnumValueW", 0},
    };
    struct Case {
        int disagreements;
        RegistryReadStatus status;
        long listings;
    } cases[] = {
        {0, RegistryReadStatus::Found, 1},      {1, RegistryReadStatus::Found, 2},
        {5, RegistryReadStatus::Found, 6},      {6, RegistryReadStatus::Incomplete, 6},
        {7, RegistryReadStatus::Incomplete, 6}, {40, RegistryReadStatus::Incomplete, 6},
    };
    for (const Way& way : ways) {
        for (const Case& c : cases) {
            SCOPED_TRACE(way.label);
            SCOPED_TRACE(c.disagreements);
            UseMemoryPlatform();
            for (const char* name : {"a", "b", "Path", "z"})
                m.Put(Root, KeyPath, name, REG_SZ, Stored(std::string("C:\\") + name));
            int acted = 0, calls_of_this_listing = 0;
            std::vector<MemoryValue> gone;
            m.before_call = [&](const std::string& function) {
                std::vector<MemoryValue>& values = m.Key(Root, KeyPath);
                if (!gone.empty()) {  // "a" comes back, where it was, right after the call
                    values.insert(values.begin(), gone.back());
                    gone.clear();
                }
                if (function == "RegQueryInfoKeyA") calls_of_this_listing = 0;  // a listing begins
                if (function != way.call || calls_of_this_listing++ != way.at ||
                    acted == c.disagreements)
                    return;
                ++acted;
                gone.push_back(values.front());
                values.erase(values.begin());
            };
            RegistryReadStatus status;
            std::string read = Str(ReadRegistryText(Root, KeyPath, "Path", &status));
            m.before_call = nullptr;
            EXPECT_EQ(status, c.status);
            EXPECT_EQ(read, c.status == RegistryReadStatus::Found ? "C:\\Path" : "");
            EXPECT_EQ(m.Count("RegQueryInfoKeyA"), c.listings);  // each listing measures the key
            EXPECT_TRUE(m.open_handles.empty());
        }
    }
}

// Another program writes Path between the listing and the query by name: the text the listing
// read is old by then. The read lists again until the query gives the text the listing read,
// and returns that newer text; written back, the old one would undo the other program's write.
// A text that changes before every query is never confirmed: Incomplete.
TEST_F(StoreHost, AValueWrittenBetweenTheListingAndTheQueryIsNeverReadAsItWas) {
    const int Always = 1 << 30;
    struct Case {
        const char* label;
        int writes;           // before the first so many calls of the query by name
        std::size_t padding;  // how much longer than the old text each new one is
        RegistryReadStatus status;
    } cases[] = {
        {"once, the same length", 1, 0, RegistryReadStatus::Found},
        {"once, longer than the query's first buffer", 1, 400, RegistryReadStatus::Found},
        {"five times", 5, 0, RegistryReadStatus::Found},
        {"before every query", Always, 0, RegistryReadStatus::Incomplete},
    };
    const std::string old_text = "C:\\v0";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        UseMemoryPlatform();
        m.Put(Root, KeyPath, "a", REG_SZ, Stored("C:\\a"));
        m.Put(Root, KeyPath, "Path", REG_EXPAND_SZ, Stored(old_text));
        int written = 0;
        m.before_call = [&](const std::string& function) {
            if (function != "RegQueryValueExA" || written == c.writes) return;
            ++written;
            m.Find(Root, KeyPath, "Path")->data =
                Stored("C:\\v" + std::to_string(written) + std::string(c.padding, 'x'));
        };
        RegistryReadStatus status;
        std::string read = Str(ReadRegistryText(Root, KeyPath, "Path", &status));
        m.before_call = nullptr;
        EXPECT_EQ(status, c.status);
        EXPECT_NE(read, old_text);
        EXPECT_EQ(read, c.status == RegistryReadStatus::Found
                            ? TextOf(m.Find(Root, KeyPath, "Path")->data)
                            : "");
    }
}

// Path grows before every call that reads what is stored (the wide check at its index, the
// queries by name): each answer asks for more room than the last. Never read past a buffer
// (the sanitizer build watches), and the read ends, neither Found nor Absent.
TEST_F(StoreHost, AValueThatGrowsAtEveryWideReadEndsTheRead) {
    m.Put(Root, KeyPath, "Path", REG_EXPAND_SZ, "C:\\bin");
    m.before_call = [&](const std::string& function) {
        if (function == "RegEnumValueW" || function == "RegQueryValueExA" ||
            function == "RegQueryValueExW") {
            MemoryValue* v = m.Find(Root, KeyPath, "Path");
            v->data += std::string(v->data.size() + 100, 'g');
        }
    };
    RegistryReadStatus status;
    std::string read = Str(ReadRegistryText(Root, KeyPath, "Path", &status));
    m.before_call = nullptr;
    EXPECT_EQ(status, RegistryReadStatus::Incomplete);
    EXPECT_EQ(read, "");
    EXPECT_LT(m.calls.size(), 400u);  // a bounded number of tries
    EXPECT_TRUE(m.open_handles.empty());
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
    // Without the key's sizes the listing starts from its smallest buffers; the name's grows by
    // doubling, so a name twice as long takes one call more, and the longest is found within
    // the retries. The data, beyond the first buffer, grows once whatever the name.
    auto listing_calls = [&](int characters) {
        UseMemoryPlatform();
        m.failing.insert("RegQueryInfoKeyA");
        std::string name;
        for (int i = 0; i < characters; ++i) name += "淺";  // two bytes each
        m.Put(Root, KeyPath, name, REG_SZ, std::string(1000, 'd'));
        RegistryReadStatus status;
        EXPECT_EQ(Str(ReadRegistryText(Root, KeyPath, name.c_str(), &status)),
                  std::string(1000, 'd'));
        EXPECT_EQ(status, RegistryReadStatus::Found);
        return m.Count("RegEnumValueA");
    };
    for (int characters : {1000, 4000}) {
        SCOPED_TRACE(characters);
        EXPECT_EQ(listing_calls(2 * characters) - listing_calls(characters), 1);
    }
    SCOPED_TRACE("16,383 characters, the longest name");
    listing_calls(16383);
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
    // A key of `count` values of every size up to 50 bytes a value: the listing asks once for
    // each and once for its end, and the rest of the read does not grow with the key.
    auto calls_of_a_read = [&](int count) {
        UseMemoryPlatform();
        for (int i = 0; i < count; ++i)
            m.Put(Root, KeyPath, "v" + std::to_string(i), REG_SZ, std::string(i * 50, 'd'));
        EXPECT_EQ(Str(ReadRegistryText(Root, KeyPath, "v10")), std::string(500, 'd'));
        EXPECT_EQ(m.Count("RegEnumValueA"), count + 1);
        return static_cast<long>(m.calls.size());
    };
    const long rest = calls_of_a_read(11) - 11;
    for (int count : {50, 100}) {
        SCOPED_TRACE(count);
        EXPECT_EQ(calls_of_a_read(count + 1) - calls_of_a_read(count), 1);
        EXPECT_EQ(calls_of_a_read(count) - count, rest);
    }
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

TEST_F(StoreHost, AValueThatGainsTextAfterItsZeroBeforeTheCheckIsNotFound) {
    // Listed as one text; by the time its stored form is read, another program has put more
    // text after the first zero. Written back, that text would be lost.
    m.Put(Root, KeyPath, "Path", REG_EXPAND_SZ, Stored("C:\\bin"));
    struct Case {
        const char* label;
        std::u16string stored;
        RegistryReadStatus status;
    } cases[] = {
        {"zeros only after the text", std::u16string(u"C:\\bin\0\0\0", 9),
         RegistryReadStatus::Found},
        {"text after the zero", std::u16string(u"C:\\bin\0D:\\x\0", 12),
         RegistryReadStatus::Unrepresentable},
        {"one unit after the zero", std::u16string(u"C:\\bin\0x", 8),
         RegistryReadStatus::Unrepresentable},
        {"a non-zero unit after zeros", std::u16string(u"C:\\bin\0\0\0\0\x1", 11),
         RegistryReadStatus::Unrepresentable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        m.before_call = [&](const std::string& function) {
            if (function == "RegEnumValueW") m.Find(Root, KeyPath, "Path")->stored = c.stored;
        };
        RegistryReadStatus status;
        EXPECT_EQ(Str(ReadRegistryText(Root, KeyPath, "Path", &status)), "C:\\bin");
        EXPECT_EQ(status, c.status);
        m.before_call = nullptr;
        m.Find(Root, KeyPath, "Path")->stored.clear();
    }
}

// The query by name reads through the A function, which gives '?' or a look-alike for a
// character the code page cannot show: the read right before a write would put that back in
// Path. So its text is set against what is stored, through the wide query.
TEST_F(StoreHost, TheQueryByNameGivesATextOnlyWhenItIsWhatIsStored) {
    const std::u16string zero(1, u'\0');
    struct Case {
        const char* label;
        AnsiCodePage (*code_page)();
        std::string bytes;  // as stored, in UTF-16
        RegistryReadStatus status;
    } cases[] = {
        {"Thai, which GBK lacks", GbkCodePage, Utf16(u"C:\\\u0E01\u0E32\\bin" + zero),
         RegistryReadStatus::Unrepresentable},
        {"an emoji", GbkCodePage, Utf16(u"D:\\\U0001F600" + zero),
         RegistryReadStatus::Unrepresentable},
        {"a with circumflex, which GBK shows as a look-alike", GbkCodePage,
         Utf16(u"C:\\Ch\u00E2teau" + zero), RegistryReadStatus::Unrepresentable},
        {"a with circumflex, which 1252 holds", Windows1252CodePage,
         Utf16(u"C:\\Ch\u00E2teau" + zero), RegistryReadStatus::Found},
        {"a full-width letter, which 1252 shows as a look-alike", Windows1252CodePage,
         Utf16(u"C:\\\uFF2Adk" + zero), RegistryReadStatus::Unrepresentable},
        {"an odd byte count", GbkCodePage, Utf16(u"C:\\a" + zero) + "A",
         RegistryReadStatus::Unrepresentable},
        {"a question mark as stored", GbkCodePage, Utf16(u"C:\\a?b" + zero),
         RegistryReadStatus::Found},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        UseMemoryPlatform();
        UseCodePage(c.code_page());
        PutStored(Root, KeyPath, u"Path", REG_EXPAND_SZ, c.bytes);
        const std::string a_text = TextOf(m.Find(Root, KeyPath, "Path")->data);
        RegistryReadStatus status;
        std::string read = Str(QueryRegistryText(Root, KeyPath, "Path", &status));
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(read, a_text);  // the A text, for a caller that checks the status
    }
}

// Another program writes Path between the A query and the wide one: what the A query gave is
// then not what is stored, and the query says so.
TEST_F(StoreHost, TheQueryByNameRefusesAValueThatChangesBeforeItsWideCheck) {
    struct Case {
        const char* label;
        void (*write)(MemoryValue& path);
        RegistryReadStatus status;
    } cases[] = {
        {"another text of the same length", [](MemoryValue& v) { v.data = Stored("C:\\new"); },
         RegistryReadStatus::Unrepresentable},
        {"the same bytes as a list of texts", [](MemoryValue& v) { v.type = REG_MULTI_SZ; },
         RegistryReadStatus::Unrepresentable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        UseMemoryPlatform();
        m.Put(Root, KeyPath, "Path", REG_EXPAND_SZ, Stored("C:\\old"));
        m.before_call = [&](const std::string& function) {
            if (function == "RegQueryValueExW") c.write(*m.Find(Root, KeyPath, "Path"));
        };
        RegistryReadStatus status;
        QueryRegistryText(Root, KeyPath, "Path", &status);
        m.before_call = nullptr;
        EXPECT_EQ(status, c.status);
    }

    // Gone by then: nothing to compare with, and nothing is said of it.
    UseMemoryPlatform();
    m.Put(Root, KeyPath, "Path", REG_EXPAND_SZ, Stored("C:\\old"));
    m.before_call = [&](const std::string& function) {
        if (function == "RegQueryValueExW") m.Key(Root, KeyPath).clear();
    };
    RegistryReadStatus status;
    EXPECT_EQ(Str(QueryRegistryText(Root, KeyPath, "Path", &status)), "");
    m.before_call = nullptr;
    EXPECT_EQ(status, RegistryReadStatus::Incomplete);
}

TEST_F(StoreHost, AValueThatKeepsGrowingIsRetriedTwelveTimesThenTheReadIsIncomplete) {
    // The value grows before each of the first `growths` calls of the listing, each time past
    // the buffer the call before it asked for.
    struct Case {
        int growths;
        RegistryReadStatus status;
        long calls;  // of RegEnumValueA
    } cases[] = {
        {11, RegistryReadStatus::Found, 13},       // eleven retries, the value, the end
        {12, RegistryReadStatus::Found, 14},       // the last retry of the budget
        {13, RegistryReadStatus::Incomplete, 13},  // the first call and twelve retries
        {40, RegistryReadStatus::Incomplete, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.growths);
        UseMemoryPlatform();
        m.Put(Root, KeyPath, "Path", REG_EXPAND_SZ, "short");
        int left = c.growths;
        m.before_call = [&](const std::string& function) {
            if (function != "RegEnumValueA" || left == 0) return;
            MemoryValue* v = m.Find(Root, KeyPath, "Path");
            v->data = std::string(v->data.size() + 1000, 'g');
            --left;
        };
        RegistryReadStatus status;
        std::string read = Str(ReadRegistryText(Root, KeyPath, "Path", &status));
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(read, c.status == RegistryReadStatus::Found ? m.Find(Root, KeyPath, "Path")->data
                                                              : "");
        EXPECT_EQ(m.Count("RegEnumValueA"), c.calls);
        m.before_call = nullptr;
    }
}

// Another program lengthens Path before each of the first `growths` calls of the query by
// name (not the listing's, so no listing gives up first), each time past the room the call
// before it asked for. The query asks again up to twelve times, then leaves the value unread.
// The growth stops at the 1,000th call, so a query that asked on and on ends all the same.
TEST_F(StoreHost, TheQueryByNameAsksAgainTwelveTimesForAValueThatKeepsGrowing) {
    struct Case {
        int growths;
        RegistryReadStatus status;
        long calls;  // of RegQueryValueExA
    } cases[] = {
        {0, RegistryReadStatus::Found, 1},       {1, RegistryReadStatus::Found, 2},
        {11, RegistryReadStatus::Found, 12},     {12, RegistryReadStatus::Found, 13},
        {13, RegistryReadStatus::Incomplete, 13}, {1000, RegistryReadStatus::Incomplete, 13},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.growths);
        UseMemoryPlatform();
        m.Put(Root, KeyPath, "Path", REG_EXPAND_SZ, "C:\\bin");
        int grown = 0;
        m.before_call = [&](const std::string& function) {
            if (function != "RegQueryValueExA" || grown == c.growths) return;
            ++grown;
            m.Find(Root, KeyPath, "Path")->data += std::string(1000, 'g');
        };
        RegistryReadStatus status;
        std::string read = Str(QueryRegistryText(Root, KeyPath, "Path", &status));
        m.before_call = nullptr;
        EXPECT_EQ(status, c.status);
        const std::string expected =
            c.status == RegistryReadStatus::Found ? m.Find(Root, KeyPath, "Path")->data : "";
        EXPECT_TRUE(read == expected) << read.size() << " bytes read of " << expected.size();
        EXPECT_EQ(m.Count("RegQueryValueExA"), c.calls);
        EXPECT_TRUE(m.open_handles.empty());
    }
}

// A name of exactly `bytes` bytes in a block of its own size, so that a read past its end
// reaches memory the sanitizer build watches.
struct ExactName {
    explicit ExactName(const std::string& text) : bytes(new char[text.size() + 1]) {
        std::memcpy(bytes.get(), text.c_str(), text.size() + 1);
    }
    const char* get() const { return bytes.get(); }
    std::unique_ptr<char[]> bytes;
};

// 16,383 UTF-16 characters, the longest name, each "中" (E4 B8 AD, three bytes in UTF-8).
std::string LongestUtf8Name() {
    std::string name;
    for (int i = 0; i < 16383; ++i) name += "\xE4\xB8\xAD";
    return name;
}

TEST_F(StoreHost, Utf8NamesGetRoomForThreeBytesACharacter) {
    UseCodePage(Utf8CodePage());
    const std::string name = LongestUtf8Name();
    m.Put(Root, KeyPath, "Path", REG_SZ, "p");
    m.Put(Root, KeyPath, name, REG_SZ, "longest");
    RegistryReadStatus status;
    EXPECT_EQ(Str(ReadRegistryText(Root, KeyPath, ExactName(name).get(), &status)), "longest");
    EXPECT_EQ(status, RegistryReadStatus::Found);
    EXPECT_EQ(m.Count("RegEnumValueA"), 3);  // two values, then the end: no second try

    // Without the key's sizes, the name buffer grows to its largest, which must hold it.
    UseMemoryPlatform();
    UseCodePage(Utf8CodePage());
    m.failing.insert("RegQueryInfoKeyA");
    m.Put(Root, KeyPath, name, REG_SZ, "longest");
    EXPECT_EQ(Str(ReadRegistryText(Root, KeyPath, ExactName(name).get(), &status)), "longest");
    EXPECT_EQ(status, RegistryReadStatus::Found);
}

TEST_F(StoreHost, Utf8NamesOfTheLongestLengthThatDifferOnlyInLengthAreNotTheSame) {
    UseCodePage(Utf8CodePage());
    const std::string longest = LongestUtf8Name();
    const std::string shorter = longest.substr(0, longest.size() - 3);  // one character less
    struct Case {
        const char* label;
        std::string a, b;
        bool same;
    } cases[] = {
        {"the same", longest, longest, true},
        {"one character less", longest, shorter, false},
        {"cut after the first byte of the last character", longest,
         longest.substr(0, longest.size() - 2), false},
        {"cut after its second byte", longest, longest.substr(0, longest.size() - 1), false},
        {"one letter more", longest + "a", longest, false},
        {"a letter in another case", shorter + "A", shorter + "a", true},
        {"another character of the same length", shorter + "\xE4\xB8\xAE", longest, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ExactName a(c.a), b(c.b);
        EXPECT_EQ(SameValueName(a.get(), b.get()), c.same);
        EXPECT_EQ(SameValueName(b.get(), a.get()), c.same);
    }

    // Through the store: each name finds its own value and no other.
    m.Put(Root, KeyPath, longest, REG_SZ, "longest");
    m.Put(Root, KeyPath, shorter, REG_SZ, "shorter");
    RegistryReadStatus status;
    EXPECT_EQ(Str(ReadRegistryText(Root, KeyPath, ExactName(longest).get(), &status)),
              "longest");
    EXPECT_EQ(status, RegistryReadStatus::Found);
    EXPECT_EQ(Str(ReadRegistryText(Root, KeyPath, ExactName(shorter).get(), &status)),
              "shorter");
    EXPECT_EQ(status, RegistryReadStatus::Found);
    for (std::size_t cut : {1u, 2u, 4u, 5u}) {
        SCOPED_TRACE(cut);
        ExactName name(longest.substr(0, longest.size() - cut));
        EXPECT_EQ(Str(ReadRegistryText(Root, KeyPath, name.get(), &status)), "");
        EXPECT_EQ(status, RegistryReadStatus::Absent);
    }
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
    EXPECT_EQ(fakes.loaded, expected);
    // Libraries that do not export the name are released; the one that does stays loaded.
    EXPECT_EQ(fakes.released, (std::vector<std::string>{"kernel32.dll", "gdi32.dll", "user32.dll",
                                                        "kernel32.dll", "gdi32.dll",
                                                        "user32.dll"}));
}

TEST_F(Binding, TheFirstLibraryThatExportsTheNameWins) {
    fakes.exports["kernel32.dll"]["RegCloseKey"] = reinterpret_cast<void*>(&MemoryRegCloseKey);
    fakes.exports["advapi32.dll"].erase("RegCloseKey");
    WriteRegistryValue(Root, KeyPath, "a", REG_SZ, Text("1"));
    EXPECT_TRUE(m.open_handles.empty());
    EXPECT_EQ(fakes.loaded.back(), "Kernel32.dll");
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
        Fakes().exports["advapi32.dll"].erase(c.function);
        int exit_code = 0;
        try {
            c.operation();
        } catch (const ProcessEnded& end) {
            exit_code = end.exit_code;
        }
        EXPECT_EQ(exit_code, -1);
        EXPECT_TRUE(Fakes().events_stopped);
        ASSERT_EQ(Fakes().boxes.size(), 1u);
        EXPECT_EQ(Fakes().boxes[0].title, FatalBox.title);
        EXPECT_EQ(Fakes().boxes[0].style, unsigned(MB_ICONERROR));
        EXPECT_EQ(Fakes().boxes[0].text,
                  std::string("运行时出错!\r\n\r\n错误信息：") + c.message + "\r\n");
    }
}

// The one way of binding, beside the store's use of it: a function that names its library is
// sought there alone; one that names none, in the list, in order; a found one is kept.
TEST_F(Binding, ASystemFunctionIsSoughtInItsOwnLibraryOrElseInTheListInOrder) {
    const char* const libraries[] = {"Kernel32.dll", "Advapi32.dll"};
    SystemFunction named = {"gdi32.dll", "RegCloseKey", nullptr};
    EXPECT_EQ(BindSystemFunction(named, libraries, 2), nullptr);
    EXPECT_EQ(fakes.loaded, (std::vector<std::string>{"gdi32.dll"}));

    fakes.loaded.clear();
    SystemFunction searched = {nullptr, "RegCloseKey", nullptr};
    void* found = BindSystemFunction(searched, libraries, 2);
    EXPECT_EQ(found, reinterpret_cast<void*>(&MemoryRegCloseKey));
    EXPECT_EQ(fakes.loaded, (std::vector<std::string>{"Kernel32.dll", "Advapi32.dll"}));
    fakes.loaded.clear();
    EXPECT_EQ(BoundOrNull<void*>(searched), found);
    EXPECT_TRUE(fakes.loaded.empty()) << "a bound function is not sought again";
}

}  // namespace
