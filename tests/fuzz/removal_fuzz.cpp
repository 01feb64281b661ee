// The Path removal rule against a plain model of it: the text cut into characters first (a lead
// byte of the code page takes the next byte with it; the first input byte picks GBK, Shift-JIS
// or 1252), then into entries at each ';' character; every entry that is one of the JDK's two
// (one-byte characters, letters in any case) is dropped and the rest joined again with ';'.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "environment/actions.h"
#include "support/memory_registry.h"

namespace {

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The lead bytes of the code page under test, written out apart from the program's tables.
int g_code_page = 0;  // 0 GBK, 1 Shift-JIS, 2 Windows-1252
bool Lead(unsigned char c) {
    if (g_code_page == 0) return c >= 0x81 && c <= 0xFE;
    if (g_code_page == 1) return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    return false;
}

std::vector<std::string> Characters(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = Lead(static_cast<unsigned char>(text[i])) && i + 1 < text.size() ? 2 : 1;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

// The JDK's two entries, written out apart from the program's constant.
bool JdkEntry(const std::vector<std::string>& entry) {
    for (const char* jdk : {"%java_home%\\bin", "%java_home%\\jre\\bin"}) {
        if (entry.size() != std::strlen(jdk)) continue;
        bool same = true;
        for (std::size_t k = 0; k < entry.size() && same; ++k)
            same = entry[k].size() == 1 && Lower(entry[k][0]) == jdk[k];
        if (same) return true;
    }
    return false;
}

std::string Model(const std::string& text, bool* had_entry) {
    std::vector<std::vector<std::string>> entries(1);
    for (const std::string& c : Characters(text)) {
        if (c == ";")
            entries.emplace_back();
        else
            entries.back().push_back(c);
    }
    std::string out;
    bool first = true;
    *had_entry = false;
    for (const std::vector<std::string>& entry : entries) {
        if (JdkEntry(entry)) {
            *had_entry = true;
            continue;
        }
        if (!first) out += ';';
        for (const std::string& c : entry) out += c;
        first = false;
    }
    return out;
}

// Inputs built from pieces that make matches likely: fragments in any case, their halves,
// two-byte characters, lone lead bytes.
std::string Build(const std::uint8_t* data, std::size_t size) {
    static const char* const pieces[] = {
        JdkBinPathFragment, ";%java_home%\\BIN;%JAVA_HOME%\\jre\\BIN", ";%JAVA_HOME%\\bin",
        ";%JAVA_HOME%\\jre\\bin", "C:\\Windows", "\x81", "\xB3\xCC", "\x9C\\", ";", "%", "a",
        "\\server", "aries", "%JAVA_HOME%\\bin", "%Java_Home%\\JRE\\bin"};
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] < 0xC0)
            out += static_cast<char>(data[i] & 0x7F ? data[i] : 0x80);
        else
            out += pieces[data[i] % (sizeof pieces / sizeof pieces[0])];
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = (UseMemoryPlatform(), true);
    (void)ready;
    if (size == 0) return 0;
    g_code_page = data[0] % 3;
    static const AnsiCodePage code_pages[] = {GbkCodePage(), ShiftJisCodePage(),
                                              Windows1252CodePage()};
    UseCodePage(code_pages[g_code_page]);
    std::string text = Build(data + 1, size - 1);
    Text result = RemoveJdkBinEntries(Text(text.data(), text.size()));
    std::string got(result.data(), result.size());
    bool had_entry = false;
    std::string expected = Model(text, &had_entry);
    if (got != expected) std::abort();               // the rule, character by character
    if (got.size() > text.size()) std::abort();      // never longer
    if (!had_entry && got != text) std::abort();  // nothing to take: unchanged
    // Two-byte characters are never split: the result is the input's characters, less some.
    std::vector<std::string> in = Characters(text), out = Characters(got);
    std::size_t j = 0;
    for (std::size_t i = 0; i < in.size() && j < out.size(); ++i)
        if (in[i] == out[j]) ++j;
    if (j != out.size()) std::abort();
    return 0;
}
