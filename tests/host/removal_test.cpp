// The rule that takes the JDK's entries out of Path.
#include <gtest/gtest.h>

#include "environment/actions.h"
#include "support/memory_registry.h"

namespace {

const std::string F = JdkBinPathFragment;

struct RemovalCase {
    const char* label;
    std::string path;
    std::string expected;
};

std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}
std::string Upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}

const std::string Bin = "%JAVA_HOME%\\bin", JreBin = "%JAVA_HOME%\\jre\\bin";

const RemovalCase Cases[] = {
    {"empty text", "", ""},
    {"fragment alone", F, ""},
    {"after an entry", "C:\\Windows\\system32" + F, "C:\\Windows\\system32"},
    {"every occurrence", "A" + F + ";B" + F + F + ";C", "A;B;C"},
    {"in the middle keeps the neighbours' separators", "C:\\a" + F + ";C:\\b", "C:\\a;C:\\b"},
    {"lower case", "X" + Lower(F), "X"},
    {"upper case", "X" + Upper(F), "X"},
    {"mixed case", "X;%java_home%\\BIN;%Java_Home%\\JRE\\bin", "X"},
    // The entries wherever they stand: moved by hand, apart, in the other order, first.
    {"at the start, each with the ';' after it", F.substr(1) + ";C:\\x", "C:\\x"},
    {"moved apart, one to the front", Bin + ";C:\\Oracle\\javapath;C:\\a;" + JreBin,
     "C:\\Oracle\\javapath;C:\\a"},
    {"entries in the other order", "X;" + JreBin + ";" + Bin, "X"},
    {"one of them alone is the whole Path", Bin, ""},
    {"one between two-byte characters", "C:\\程序;%java_home%\\JRE\\BIN;D:\\工具",
     "C:\\程序;D:\\工具"},
    {"empty entries around stay", "C:\\a;;" + Bin + ";;C:\\b", "C:\\a;;;C:\\b"},
    {"a fragment inside a split one: all four go", "C:\\x;" + Bin + F + ";" + JreBin, "C:\\x"},
    {"two-byte characters before and after", "C:\\程序" + F + ";D:\\工具", "C:\\程序;D:\\工具"},
    // Other entries that name %JAVA_HOME% are not the JDK's two: they stay.
    {"a trailing backslash is another entry", "C:\\a;" + Bin + "\\", "C:\\a;" + Bin + "\\"},
    {"in quotes is another entry", "C:\\a;\"" + Bin + "\"", "C:\\a;\"" + Bin + "\""},
    {"a space before is another entry", "C:\\a; " + Bin, "C:\\a; " + Bin},
    {"%JAVA_HOME% alone", "%JAVA_HOME%", "%JAVA_HOME%"},
    // 0x81 0x3B is one character: the ';' inside it splits nothing, so the first entry is
    // glued to the text before it and stays; the second is whole.
    {"fragment glued to a lead byte keeps its first entry", "C:\\\x81" + F,
     "C:\\\x81;" + Bin},
    {"trail byte that looks like the semicolon", "\xB2;" + Bin + ";" + JreBin, "\xB2;" + Bin},
    // The lead byte makes a character with nothing after it: the second entry is longer.
    {"followed by a lone lead byte at the end", "C:\\a" + F + "\x81",
     "C:\\a;" + JreBin + "\x81"},
    // Only a whole entry is one of them: a ';' or the end of the text must follow it.
    {"a ';' right after", "C:\\a" + F + ";", "C:\\a;"},
    {"end of text", "C:\\a;C:\\b" + F, "C:\\a;C:\\b"},
    {"a longer entry \\server stays, the whole one before it goes",
     "C:\\a" + F + "\\server;C:\\b", "C:\\a;" + JreBin + "\\server;C:\\b"},
    {"a longer entry jre\\binaries stays", "C:\\a" + F + "aries", "C:\\a;" + JreBin + "aries"},
    {"a longer entry ending in a two-byte character stays",
     "C:\\工;%JAVA_HOME%\\bin;%JAVA_HOME%\\JRE\\Bin工", "C:\\工;%JAVA_HOME%\\JRE\\Bin工"},
    {"a two-byte character right after stays", "C:\\a" + F + "工;C:\\b",
     "C:\\a;" + JreBin + "工;C:\\b"},
    {"a whole one after a longer one is taken", "C:\\a" + F + "\\server" + F + ";C:\\b",
     "C:\\a;" + JreBin + "\\server;C:\\b"},
    {"one byte short", F.substr(0, F.size() - 1), ";%JAVA_HOME%\\jre\\bi"},
};

void PrintTo(const RemovalCase& c, std::ostream* os) { *os << c.label; }

class Removal : public ::testing::TestWithParam<RemovalCase> {
protected:
    void SetUp() override { UseMemoryPlatform(); }
};

TEST_P(Removal, FollowsTheRule) {
    const RemovalCase& c = GetParam();
    Text result = RemoveJdkBinEntries(Text(c.path.data(), c.path.size()));
    EXPECT_EQ(Str(result), c.expected);
    EXPECT_LE(result.size(), c.path.size());
}

INSTANTIATE_TEST_SUITE_P(Table, Removal, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<RemovalCase>& info) {
                             std::string name;
                             for (const char* p = info.param.label; *p; ++p)
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             return name;
                         });

// Install followed by Uninstall gives the earlier Path back, for every row that holds none of
// the JDK's entries and ends on a whole character.
TEST(RemovalInvariant, AppendingTheFragmentThenRemovingItGivesTheTextBack) {
    UseMemoryPlatform();
    for (const RemovalCase& c : Cases) {
        if (c.path != c.expected) continue;
        std::size_t i = 0;
        while (i < c.path.size()) i += static_cast<unsigned char>(c.path[i]) >= 0x80 ? 2 : 1;
        if (i != c.path.size()) continue;
        std::string appended = c.path + F;
        EXPECT_EQ(Str(RemoveJdkBinEntries(Text(appended.data(), appended.size()))), c.path)
            << c.label;
    }
}

}  // namespace
