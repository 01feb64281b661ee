// The rule that takes the JDK's fragment out of Path.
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

const RemovalCase Cases[] = {
    {"empty text", "", ""},
    {"fragment alone", F, ""},
    {"after an entry", "C:\\Windows\\system32" + F, "C:\\Windows\\system32"},
    {"every occurrence", "A" + F + ";B" + F + F + ";C", "A;B;C"},
    {"in the middle keeps the neighbours' separators", "C:\\a" + F + ";C:\\b", "C:\\a;C:\\b"},
    {"lower case", "X" + Lower(F), "X"},
    {"upper case", "X" + Upper(F), "X"},
    {"mixed case", "X;%java_home%\\BIN;%Java_Home%\\JRE\\bin", "X"},
    {"at the start without its semicolon stays", F.substr(1) + ";C:\\x", F.substr(1) + ";C:\\x"},
    {"entries in the other order stay", "X;%JAVA_HOME%\\jre\\bin;%JAVA_HOME%\\bin",
     "X;%JAVA_HOME%\\jre\\bin;%JAVA_HOME%\\bin"},
    {"single pass: one inside another keeps one",
     "C:\\x;%JAVA_HOME%\\bin" + F + ";%JAVA_HOME%\\jre\\bin",
     "C:\\x;%JAVA_HOME%\\bin;%JAVA_HOME%\\jre\\bin"},
    {"two-byte characters before and after", "C:\\程序" + F + ";D:\\工具", "C:\\程序;D:\\工具"},
    // 0x81 0x3B is one character, so the fragment starts inside it and is not a whole one.
    {"fragment glued to a lead byte is not at a boundary", "C:\\\x81" + F,
     "C:\\\x81" + F},
    {"trail byte that looks like the semicolon", "\xB2;%JAVA_HOME%\\bin;%JAVA_HOME%\\jre\\bin",
     "\xB2;%JAVA_HOME%\\bin;%JAVA_HOME%\\jre\\bin"},
    // The lead byte makes a character with nothing after it, not a ';' or the end: not whole.
    {"followed by a lone lead byte at the end stays", "C:\\a" + F + "\x81",
     "C:\\a" + F + "\x81"},
    // Only a whole entry is the fragment: a ';' or the end of the text must follow it.
    {"a ';' right after", "C:\\a" + F + ";", "C:\\a;"},
    {"end of text", "C:\\a;C:\\b" + F, "C:\\a;C:\\b"},
    {"a longer entry \\server stays", "C:\\a" + F + "\\server;C:\\b",
     "C:\\a" + F + "\\server;C:\\b"},
    {"a longer entry jre\\binaries stays", "C:\\a" + F + "aries", "C:\\a" + F + "aries"},
    {"a longer entry ending in a two-byte character stays",
     "C:\\工;%JAVA_HOME%\\bin;%JAVA_HOME%\\JRE\\Bin工",
     "C:\\工;%JAVA_HOME%\\bin;%JAVA_HOME%\\JRE\\Bin工"},
    {"a two-byte character right after stays", "C:\\a" + F + "工;C:\\b",
     "C:\\a" + F + "工;C:\\b"},
    {"a whole one after a longer one is taken", "C:\\a" + F + "\\server" + F + ";C:\\b",
     "C:\\a" + F + "\\server;C:\\b"},
    {"shorter than the fragment", "%JAVA_HOME%", "%JAVA_HOME%"},
    {"one byte short", F.substr(0, F.size() - 1), F.substr(0, F.size() - 1)},
};

void PrintTo(const RemovalCase& c, std::ostream* os) { *os << c.label; }

class Removal : public ::testing::TestWithParam<RemovalCase> {
protected:
    void SetUp() override { UseMemoryPlatform(); }
};

TEST_P(Removal, FollowsTheRule) {
    const RemovalCase& c = GetParam();
    Text result = RemoveJdkBinPathFragment(Text(c.path.data(), c.path.size()));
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

// Install followed by Uninstall gives the earlier Path back, for every row that holds no
// fragment and ends on a whole character.
TEST(RemovalInvariant, AppendingTheFragmentThenRemovingItGivesTheTextBack) {
    UseMemoryPlatform();
    for (const RemovalCase& c : Cases) {
        if (c.path != c.expected) continue;
        std::size_t i = 0;
        while (i < c.path.size()) i += static_cast<unsigned char>(c.path[i]) >= 0x80 ? 2 : 1;
        if (i != c.path.size()) continue;
        std::string appended = c.path + F;
        EXPECT_EQ(Str(RemoveJdkBinPathFragment(Text(appended.data(), appended.size()))), c.path)
            << c.label;
    }
}

}  // namespace
