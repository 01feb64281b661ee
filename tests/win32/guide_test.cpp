// The guide for Windows users (docs/windows-guide.txt, 使用说明.txt in the release) quotes the
// program's message boxes. Every box it quotes must be one the program shows, word for word,
// and every box the program can show must be in it. The program's texts are GBK bytes; the
// guide is UTF-8: both are compared in UTF-8, decoded with Windows' own code page 936.
// The guide is also read as Notepad shows it: no line wider than Notepad's window at its usual
// size (78 columns, a Chinese character taking two), and what it says of the values the
// program writes is the program's own text.
#include <gtest/gtest.h>
#include <windows.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "environment/actions.h"
#include "messages/boxes.h"
#include "platform/platform.h"
#include "registry/store.h"
#include "support/win32_helpers.h"
#include "app/fatal.h"
#include "ui/main_window.h"

namespace {

// Boxes here hold their texts in UTF-8, lines separated by "\r\n".
RecordedBox Shown(const char* title, const char* text, unsigned style = 0) {
    return {Utf8FromGbk(text), Utf8FromGbk(title), style};
}

// A box the guide quotes, and the line where it does.
struct Quote {
    RecordedBox box;
    int line = 0;
};

// The fatal report's box for a message, as ReportFatalError itself composes it; the process
// end is turned into a jump back here.
RecordedBox g_fatal_box;
std::jmp_buf g_after_fatal_end;

RecordedBox FatalReport(const char* message) {
    PlatformServices saved = g_platform;
    g_platform.MessageBox = [](const char* text, const char* title, unsigned style, const char*) {
        g_fatal_box = Shown(title, text, style);
    };
    g_platform.StopEvents = [] {};
    g_platform.EndProcess = [](int) { std::longjmp(g_after_fatal_end, 1); };
    if (!setjmp(g_after_fatal_end)) ReportFatalError(message);
    g_platform = saved;
    return g_fatal_box;
}

// Every box the program can show: each row of its table of boxes, and the fatal report's box
// with each message it carries. %s and %d stand for what the program fills in (a name, a
// number).
std::vector<RecordedBox> ProgramBoxes() {
    std::vector<RecordedBox> boxes;
    for (const BoxDefinition& box : Boxes) boxes.push_back(Shown(box.title, box.text, box.style));
    for (const char* message : FatalMessages) boxes.push_back(FatalReport(message));
    return boxes;
}

// Where the guide is: in the sources, or where QUORVANE_GUIDE names it (the Windows test pack
// carries a copy beside the tests).
const char* GuidePath() {
    const char* given = std::getenv("QUORVANE_GUIDE");
    return given && *given ? given : QUORVANE_GUIDE_PATH;
}

// The guide's bytes as they are in the sources.
std::string ReadGuideBytes() {
    std::string text;
    if (FILE* file = std::fopen(GuidePath(), "rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            text.append(buffer, n);
        std::fclose(file);
    }
    return text;
}

std::string ReadGuide() {
    std::string text = ReadGuideBytes();
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    return text;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

std::size_t Indent(const std::string& line) { return line.find_first_not_of(' '); }

bool StartsWith(const std::string& text, std::size_t at, const char* prefix) {
    return at != std::string::npos && text.compare(at, std::strlen(prefix), prefix) == 0;
}

// The code points of a UTF-8 text; false when it is not well-formed UTF-8.
bool DecodeUtf8(const std::string& text, std::vector<char32_t>* out) {
    out->clear();
    if (text.empty()) return true;
    int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                static_cast<int>(text.size()), nullptr, 0);
    if (n <= 0) return false;
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                        &wide[0], n);
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t c = static_cast<char16_t>(wide[i]);
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size()) {
            char32_t low = static_cast<char16_t>(wide[++i]);
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        }
        out->push_back(c);
    }
    return true;
}

// The blocks of characters that Unicode's East Asian Width calls wide or fullwidth: Hangul
// Jamo, CJK punctuation and ideographs, kana, Hangul syllables, the fullwidth forms, emoji.
struct Range {
    char32_t first, last;
};
const Range WideCharacters[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x26AA, 0x26AB},
    {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x2753, 0x2755},   {0x2795, 0x2797},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
    {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},
    {0xFE30, 0xFE6F},   {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F004, 0x1F004},
    {0x1F200, 0x1F2FF}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F900, 0x1F9FF},
    {0x20000, 0x3FFFD},
};
// Punctuation that Unicode leaves ambiguous but that a Chinese font (SimSun, Notepad's on a
// Chinese Windows) draws full width: the quotes, the dashes, the ellipsis, the middle dot,
// the multiplication sign, the arrows.
const char32_t FullWidthInChineseFonts[] = {0x00B7, 0x00D7, 0x2014, 0x2015, 0x2018, 0x2019,
                                           0x201C, 0x201D, 0x2026, 0x2190, 0x2191, 0x2192,
                                           0x2193};

int ColumnsOf(char32_t c) {
    for (const Range& r : WideCharacters)
        if (c >= r.first && c <= r.last) return 2;
    for (char32_t p : FullWidthInChineseFonts)
        if (c == p) return 2;
    return 1;
}

// How many columns Notepad gives a line in a fixed-width font; 0 for a text that is not UTF-8.
std::size_t Columns(const std::string& text) {
    std::vector<char32_t> code_points;
    if (!DecodeUtf8(text, &code_points)) return 0;
    std::size_t columns = 0;
    for (char32_t c : code_points) columns += static_cast<std::size_t>(ColumnsOf(c));
    return columns;
}

// Wide enough for Notepad's window at its usual size, which does not wrap lines.
constexpr std::size_t WidestLine = 78;

const char* const TitleField = u8"标题：";
const char* const TextField = u8"内容：";

// The boxes the guide quotes: a line "标题：<title>", then "内容：<text>", or "内容：" alone
// followed by the text's lines indented deeper (empty lines among them kept). A line of the
// box too wide for the guide goes on in the guide's next line, joined without a break: in the
// one-line form that line is indented to the column where the text starts; in the block form
// it is indented deeper than the block.
std::vector<Quote> QuotedBoxes(const std::vector<std::string>& lines,
                               std::vector<std::string>* errors) {
    std::vector<Quote> quotes;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::size_t at = Indent(lines[i]);
        if (!StartsWith(lines[i], at, TitleField)) continue;
        Quote quote;
        RecordedBox& box = quote.box;
        quote.line = static_cast<int>(i + 1);
        box.title = lines[i].substr(at + std::strlen(TitleField));
        std::size_t t = i + 1;
        std::size_t text_at = t < lines.size() ? Indent(lines[t]) : std::string::npos;
        if (!StartsWith(t < lines.size() ? lines[t] : "", text_at, TextField)) {
            errors->push_back("line " + std::to_string(quote.line) + ": no 内容 after 标题");
            continue;
        }
        box.text = lines[t].substr(text_at + std::strlen(TextField));
        if (!box.text.empty()) {
            const std::size_t column = text_at + Columns(TextField);
            while (t + 1 < lines.size() && Indent(lines[t + 1]) == column)
                box.text += lines[++t].substr(column);
        } else {
            std::vector<std::string> block;
            std::size_t margin = std::string::npos;
            for (std::size_t k = t + 1; k < lines.size(); ++k) {
                std::size_t indent = Indent(lines[k]);
                if (indent != std::string::npos && indent <= text_at) break;
                if (indent != std::string::npos && margin == std::string::npos) margin = indent;
                if (indent != std::string::npos && indent > margin && !block.empty())
                    block.back() += lines[k].substr(indent);
                else
                    block.push_back(indent == std::string::npos ? "" : lines[k].substr(margin));
                t = k;
            }
            while (!block.empty() && block.back().empty()) block.pop_back();
            for (std::size_t k = 0; k < block.size(); ++k)
                box.text += (k ? "\r\n" : "") + block[k];
        }
        quotes.push_back(quote);
        i = t;
    }
    return quotes;
}

// True when the guide's text is the program's, with %s standing for any text of one line and
// %d for any number. The final line break of a box is not seen, so it is not compared.
bool Matches(const char* guide, const char* program) {
    if (*program == '\0' || (program[0] == '\r' && program[1] == '\n' && program[2] == '\0'))
        return *guide == '\0';
    if (program[0] == '%' && (program[1] == 's' || program[1] == 'd')) {
        bool digits = program[1] == 'd';
        for (const char* p = guide; *p && *p != '\r' && *p != '\n'; ++p) {
            if (digits && (*p < '0' || *p > '9')) break;
            if (Matches(p + 1, program + 2)) return true;
        }
        return false;
    }
    return *guide == *program && Matches(guide + 1, program + 1);
}

bool SameBox(const RecordedBox& quoted, const RecordedBox& shown) {
    return quoted.title == shown.title && Matches(quoted.text.c_str(), shown.text.c_str());
}

class Guide : public ::testing::Test {
protected:
    void SetUp() override {
        lines = Lines(ReadGuide());
        ASSERT_FALSE(lines.empty()) << "cannot read " << GuidePath();
        quoted = QuotedBoxes(lines, &errors);
        shown = ProgramBoxes();
    }
    std::vector<std::string> lines, errors;
    std::vector<Quote> quoted;
    std::vector<RecordedBox> shown;
};

TEST_F(Guide, EveryBoxItQuotesIsOneTheProgramShows) {
    EXPECT_TRUE(errors.empty()) << errors.front();
    for (const Quote& q : quoted) {
        bool found = false;
        for (const RecordedBox& s : shown) found = found || SameBox(q.box, s);
        EXPECT_TRUE(found) << "line " << q.line << ": no box of the program has the title \""
                           << q.box.title << "\" and the text \"" << q.box.text << "\"";
    }
}

TEST_F(Guide, EveryBoxTheProgramShowsIsInIt) {
    for (const RecordedBox& s : shown) {
        bool found = false;
        for (const Quote& q : quoted) found = found || SameBox(q.box, s);
        EXPECT_TRUE(found) << "the guide does not quote the box titled \"" << s.title
                           << "\" with the text \"" << s.text << "\"";
    }
}

TEST_F(Guide, NamesEachButtonAsTheWindowShowsIt) {
    int buttons = 0;
    for (int i = 0; i < MainWindowControlCount; ++i) {
        if (std::string(MainWindowControls[i].class_name) != "Button") continue;
        ++buttons;
        std::string heading = u8"“" + Utf8FromGbk(MainWindowControls[i].text) + u8"”";
        bool found = false;
        for (const std::string& line : lines) found = found || line == heading;
        EXPECT_TRUE(found) << "no section headed " << heading;
    }
    EXPECT_EQ(buttons, 2);
}

// Notepad does not wrap lines: a wider line runs out of its window.
TEST_F(Guide, NoLineIsWiderThanNotepadsWindow) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::size_t columns = Columns(lines[i]);
        EXPECT_LE(columns, WidestLine) << "line " << i + 1 << " takes " << columns
                                       << " columns: " << lines[i];
    }
}

// The release turns the guide into what Notepad reads on any Windows: a byte order mark in
// front and CRLF at each line's end (scripts/release.sh; tests/release/check_release.sh reads
// the result). So the sources hold plain UTF-8 with neither, and no tab, whose width Notepad
// chooses itself.
TEST_F(Guide, IsPlainUtf8ThatTheReleaseGivesItsByteOrderMarkAndLineEnds) {
    std::string bytes = ReadGuideBytes();
    std::vector<char32_t> code_points;
    EXPECT_TRUE(DecodeUtf8(bytes, &code_points)) << "not well-formed UTF-8";
    EXPECT_NE(bytes.compare(0, 3, "\xEF\xBB\xBF"), 0) << "a byte order mark in the sources";
    EXPECT_EQ(bytes.find('\r'), std::string::npos) << "a carriage return in the sources";
    EXPECT_EQ(bytes.find('\t'), std::string::npos) << "a tab";
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes.back(), '\n') << "the last line has no line end";
}

// What the guide says "安装" writes and "卸载" takes out is the program's own text: every list
// of JAVA_HOME entries it shows is the class path or the Path fragment, both are shown, and
// every single entry it names is one of theirs (or one that goes on past it, as its example of
// an entry the removal leaves alone does).
TEST_F(Guide, TheEntriesItShowsAreTheOnesTheProgramWrites) {
    const std::string fragment = JdkBinPathFragment, class_path = JdkClassPath;
    std::vector<std::string> entries;
    for (const std::string& list : {fragment, class_path}) {
        std::size_t start = 0;
        for (std::size_t end; start <= list.size(); start = end + 1) {
            end = list.find(';', start);
            if (end == std::string::npos) end = list.size();
            std::string entry = list.substr(start, end - start);
            if (entry.find("%JAVA_HOME%") != std::string::npos) entries.push_back(entry);
        }
    }
    const std::string name = "%JAVA_HOME%";
    bool fragment_shown = false, class_path_shown = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        // Runs of printable ASCII: where the guide shows a value, it stands on its own.
        for (std::size_t at = 0; at < line.size();) {
            if (line[at] <= ' ' || line[at] > '~') {
                ++at;
                continue;
            }
            std::size_t end = at;
            while (end < line.size() && line[end] > ' ' && line[end] <= '~') ++end;
            std::string token = line.substr(at, end - at);
            at = end;
            if (token.find(name) == std::string::npos) continue;
            if (token.find(';') != std::string::npos) {
                fragment_shown = fragment_shown || token == fragment;
                class_path_shown = class_path_shown || token == class_path;
                EXPECT_TRUE(token == fragment || token == class_path)
                    << "line " << i + 1 << " shows " << token
                    << ", which the program never writes";
                continue;
            }
            bool known = token == name;
            for (const std::string& entry : entries)
                known = known || token == entry ||
                        (token.size() > entry.size() + 1 &&
                         token.compare(0, entry.size() + 1, entry + "\\") == 0);
            EXPECT_TRUE(known) << "line " << i + 1 << " names " << token
                               << ", which is no entry the program writes";
        }
    }
    EXPECT_TRUE(fragment_shown) << "the guide does not show what Install adds to Path: "
                                << fragment;
    EXPECT_TRUE(class_path_shown) << "the guide does not show the class path: " << class_path;
}

// The guide sends its reader elsewhere by name: to a section (“七、JDK 文件夹的路径”) or to
// the entry of a box (【写入值失败】). Each name must be one of its headings, written whole on
// one line, so that a renamed section or box leaves no reader at a heading that is not there.
TEST_F(Guide, EveryPlaceItSendsTheReaderToIsOneOfItsHeadings) {
    const std::string numerals = u8"一二三四五六七八九十", comma = u8"、";
    const std::string open_quote = u8"“", close_quote = u8"”";
    const std::string open_box = u8"【", close_box = u8"】";
    std::vector<std::string> sections, entries;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        // A section: a numeral, "、" and its title, underlined with dashes.
        if (line.size() > 3 && numerals.find(line.substr(0, 3)) != std::string::npos &&
            line.compare(3, comma.size(), comma) == 0 && !lines[i + 1].empty() &&
            lines[i + 1].find_first_not_of('-') == std::string::npos)
            sections.push_back(line);
        // A box's entry: its name alone on a line, its title on the next.
        if (StartsWith(line, 0, open_box.c_str()) &&
            line.size() > close_box.size() &&
            line.compare(line.size() - close_box.size(), close_box.size(), close_box) == 0 &&
            StartsWith(lines[i + 1], Indent(lines[i + 1]), TitleField))
            entries.push_back(line);
    }
    EXPECT_EQ(sections.size(), 9u) << "the sections 一 to 九";
    EXPECT_EQ(entries.size(), shown.size()) << "an entry for each box the program shows";
    int references = 0;
    auto is_one_of = [](const std::string& name, const std::vector<std::string>& headings) {
        for (const std::string& heading : headings)
            if (heading == name) return true;
        return false;
    };
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        for (std::size_t at = line.find(open_quote); at != std::string::npos;
             at = line.find(open_quote, at + 1)) {
            std::size_t name = at + open_quote.size();
            if (name + 3 + comma.size() > line.size() ||
                numerals.find(line.substr(name, 3)) == std::string::npos ||
                line.compare(name + 3, comma.size(), comma) != 0)
                continue;
            std::size_t end = line.find(close_quote, name);
            ++references;
            EXPECT_TRUE(end != std::string::npos && is_one_of(line.substr(name, end - name), sections))
                << "line " << i + 1 << " refers to a section that is not one of the guide's "
                << "headings, or not on one line: " << line;
        }
        if (Indent(line) == 0 && is_one_of(line, entries)) continue;
        for (std::size_t at = line.find(open_box); at != std::string::npos;
             at = line.find(open_box, at + 1)) {
            std::size_t end = line.find(close_box, at);
            ++references;
            EXPECT_TRUE(end != std::string::npos &&
                        is_one_of(line.substr(at, end + close_box.size() - at), entries))
                << "line " << i + 1 << " names a box that has no entry, or not on one line: "
                << line;
        }
    }
    EXPECT_GT(references, 0);
}

TEST(GuideLayout, ChineseCharactersAndTheirPunctuationTakeTwoColumns) {
    struct Case {
        const char* text;
        std::size_t columns;
    } cases[] = {
        {u8"", 0},
        {u8"Path", 4},
        {u8"安装", 4},
        {u8"，。：（）【】", 14},         // fullwidth punctuation
        {u8"“安装”", 8},                 // quotes as a Chinese font draws them
        {u8"控制面板 → 区域", 16},
        {u8"ö ñ â", 5},                  // narrow in every font
        {u8"한국어", 6},
        {u8"\U0001F600", 2},              // an emoji, beyond the 16-bit range
        {u8"\U00020000", 2},              // an ideograph of plane 2
        {"\xE5\xAE", 0},                  // a cut character: not UTF-8
    };
    for (const Case& c : cases) EXPECT_EQ(Columns(c.text), c.columns) << c.text;
}

TEST(GuideLayout, ABoxTextTooWideForALineGoesOnInTheNext) {
    std::vector<std::string> guide = {
        u8"  标题：失败",
        u8"  内容：第一段",
        u8"        第二段",
        u8"  意思：…",
        u8"  标题：错误",
        u8"  内容：",
        u8"    运行时出错!",
        u8"",
        u8"    错误信息：一",
        u8"      二",
        u8"  意思：…",
        u8"  标题：提示",
        u8"  内容：一行",
        u8"          缩进不对的一行",
    };
    std::vector<std::string> errors;
    std::vector<Quote> quotes = QuotedBoxes(guide, &errors);
    EXPECT_TRUE(errors.empty());
    ASSERT_EQ(quotes.size(), 3u);
    EXPECT_EQ(quotes[0].box.text, u8"第一段第二段");
    EXPECT_EQ(quotes[1].box.text, u8"运行时出错!\r\n\r\n错误信息：一二");
    EXPECT_EQ(quotes[2].box.text, u8"一行");
}

TEST(GuideMatching, PlaceholdersStandForOneLineOfTextOrANumber) {
    struct Case {
        const char* guide;
        const char* program;
        bool matches;
    } cases[] = {
        {"a", "a", true},
        {"a", "b", false},
        {"ab", "a", false},
        {"a\r\n\r\nb", "a\r\n\r\nb\r\n", true},  // the final line break is not seen
        {"a\r\nb", "a\r\n\r\nb\r\n", false},
        {"n 1048576 b", "n %d b", true},
        {"n b", "n %d b", false},
        {"n x b", "n %d b", false},
        {"“x.dll” “RegSetValueExA”", "“%s” “%s”", true},
        {"“” “f”", "“%s” “%s”", false},
        {"a\r\nb", "a%s", false},
        {"a\r\nx\r\nb", "a\r\n%s\r\nb", true},  // a list of one line, as the guide shows one
        {"a\r\nx\r\ny\r\nb", "a\r\n%s\r\nb", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Matches(c.guide, c.program), c.matches) << c.guide << " / " << c.program;
}

}  // namespace
