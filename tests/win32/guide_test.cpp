// The guide for Windows users (docs/windows-guide.txt, 使用说明.txt in the release) quotes the
// program's message boxes. Every box it quotes must be one the program shows, word for word,
// and every box the program can show must be in it. The program's texts are GBK bytes; the
// guide is UTF-8: both are compared in UTF-8, decoded with Windows' own code page 936.
#include <windows.h>

#include <gtest/gtest.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "environment/actions.h"
#include "platform/platform.h"
#include "registry/store.h"
#include "ui/fatal.h"
#include "ui/main_window.h"
#include "support/win32_helpers.h"

namespace {

struct Box {
    std::string title;  // UTF-8
    std::string text;   // UTF-8, lines separated by "\r\n"
    int line = 0;       // where the guide quotes it
};

Box Shown(const char* title, const char* text) { return {Utf8FromGbk(title), Utf8FromGbk(text)}; }

// The fatal report's box for a message, as ReportFatalError itself composes it; the process
// end is turned into a jump back here.
Box g_fatal_box;
std::jmp_buf g_after_fatal_end;

Box FatalBox(const char* message) {
    PlatformServices saved = g_platform;
    g_platform.MessageBox = [](const char* text, const char* title, unsigned) {
        g_fatal_box = Shown(title, text);
    };
    g_platform.StopEvents = [] {};
    g_platform.EndProcess = [](int) { std::longjmp(g_after_fatal_end, 1); };
    if (!setjmp(g_after_fatal_end)) ReportFatalError(message);
    g_platform = saved;
    return g_fatal_box;
}

// Every box the program can show. A box added to the program gets a row here and an entry in
// the guide. %s and %d stand for what the program fills in (a name, a number).
std::vector<Box> ProgramBoxes() {
    return {
        Shown(SuccessTitle, InstallSuccessText),
        Shown(SuccessTitle, UninstallSuccessText),
        Shown(WriteFailureTitle, WriteFailureText),
        Shown(DeleteFailureTitle, DeleteFailureText),
        Shown(PathUnreadableTitle, PathUnreadableText),
        Shown(IncompleteTitle, InstallIncompleteText),
        Shown(IncompleteTitle, UninstallIncompleteText),
        Shown(JdkHomeUnrepresentableTitle, JdkHomeUnrepresentableText),
        Shown(JdkHomeBreaksPathListTitle, JdkHomeBreaksPathListText),
        FatalBox(WindowLoadFailure),
        FatalBox(AllocationFailureFormat),
        FatalBox(MissingExportFormat),
        FatalBox(MissingLibraryExportFormat),
    };
}

std::string ReadGuide() {
    std::string text;
    if (FILE* file = std::fopen(QUORVANE_GUIDE_PATH, "rb")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
            text.append(buffer, n);
        std::fclose(file);
    }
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

const char* const TitleField = u8"标题：";
const char* const TextField = u8"内容：";

// The boxes the guide quotes: a line "标题：<title>", then "内容：<text>", or "内容：" alone
// followed by the text's lines indented deeper (empty lines among them kept).
std::vector<Box> QuotedBoxes(const std::vector<std::string>& lines,
                             std::vector<std::string>* errors) {
    std::vector<Box> boxes;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::size_t at = Indent(lines[i]);
        if (!StartsWith(lines[i], at, TitleField)) continue;
        Box box;
        box.line = static_cast<int>(i + 1);
        box.title = lines[i].substr(at + std::strlen(TitleField));
        std::size_t t = i + 1;
        std::size_t text_at = t < lines.size() ? Indent(lines[t]) : std::string::npos;
        if (!StartsWith(t < lines.size() ? lines[t] : "", text_at, TextField)) {
            errors->push_back("line " + std::to_string(box.line) + ": no 内容 after 标题");
            continue;
        }
        box.text = lines[t].substr(text_at + std::strlen(TextField));
        if (box.text.empty()) {
            std::vector<std::string> block;
            std::size_t margin = std::string::npos;
            for (std::size_t k = t + 1; k < lines.size(); ++k) {
                std::size_t indent = Indent(lines[k]);
                if (indent != std::string::npos && indent <= text_at) break;
                if (indent != std::string::npos && margin == std::string::npos) margin = indent;
                block.push_back(indent == std::string::npos ? "" : lines[k].substr(margin));
            }
            while (!block.empty() && block.back().empty()) block.pop_back();
            for (std::size_t k = 0; k < block.size(); ++k)
                box.text += (k ? "\r\n" : "") + block[k];
        }
        boxes.push_back(box);
        i = t;
    }
    return boxes;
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

bool SameBox(const Box& quoted, const Box& shown) {
    return quoted.title == shown.title && Matches(quoted.text.c_str(), shown.text.c_str());
}

class Guide : public ::testing::Test {
protected:
    void SetUp() override {
        lines = Lines(ReadGuide());
        ASSERT_FALSE(lines.empty()) << "cannot read " << QUORVANE_GUIDE_PATH;
        quoted = QuotedBoxes(lines, &errors);
        shown = ProgramBoxes();
    }
    std::vector<std::string> lines, errors;
    std::vector<Box> quoted, shown;
};

TEST_F(Guide, EveryBoxItQuotesIsOneTheProgramShows) {
    EXPECT_TRUE(errors.empty()) << errors.front();
    for (const Box& q : quoted) {
        bool found = false;
        for (const Box& s : shown) found = found || SameBox(q, s);
        EXPECT_TRUE(found) << "line " << q.line << ": no box of the program has the title \""
                           << q.title << "\" and the text \"" << q.text << "\"";
    }
}

TEST_F(Guide, EveryBoxTheProgramShowsIsInIt) {
    for (const Box& s : shown) {
        bool found = false;
        for (const Box& q : quoted) found = found || SameBox(q, s);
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
    };
    for (const Case& c : cases)
        EXPECT_EQ(Matches(c.guide, c.program), c.matches) << c.guide << " / " << c.program;
}

}  // namespace
