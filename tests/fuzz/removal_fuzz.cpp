// The Path removal rule against a plain model of it: the text cut into characters first (a lead
// byte of the code page takes the next byte with it; the first input byte picks GBK, Shift-JIS
// or 1252), then the fragment's 36 one-byte characters taken out wherever they stand as a whole
// entry (the next character a ';', or none), left to right.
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

bool FragmentAt(const std::vector<std::string>& chars, std::size_t at) {
    const std::size_t n = std::strlen(JdkBinPathFragment);
    if (at + n > chars.size()) return false;
    for (std::size_t k = 0; k < n; ++k)
        if (chars[at + k].size() != 1 || Lower(chars[at + k][0]) != Lower(JdkBinPathFragment[k]))
            return false;
    return at + n == chars.size() || chars[at + n] == ";";
}

std::string Model(const std::string& text, bool* had_fragment) {
    std::vector<std::string> chars = Characters(text);
    std::string out;
    *had_fragment = false;
    for (std::size_t i = 0; i < chars.size();) {
        if (FragmentAt(chars, i)) {
            *had_fragment = true;
            i += std::strlen(JdkBinPathFragment);
        } else {
            out += chars[i++];
        }
    }
    return out;
}

// Inputs built from pieces that make matches likely: fragments in any case, their halves,
// two-byte characters, lone lead bytes.
std::string Build(const std::uint8_t* data, std::size_t size) {
    static const char* const pieces[] = {
        JdkBinPathFragment, ";%java_home%\\BIN;%JAVA_HOME%\\jre\\BIN", ";%JAVA_HOME%\\bin",
        ";%JAVA_HOME%\\jre\\bin", "C:\\Windows", "\x81", "\xB3\xCC", "\x9C\\", ";", "%", "a",
        "\\server", "aries"};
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
    Text result = RemoveJdkBinPathFragment(Text(text.data(), text.size()));
    std::string got(result.data(), result.size());
    bool had_fragment = false;
    std::string expected = Model(text, &had_fragment);
    if (got != expected) std::abort();               // the rule, character by character
    if (got.size() > text.size()) std::abort();      // never longer
    if (!had_fragment && got != text) std::abort();  // nothing to take: unchanged
    // Two-byte characters are never split: the result is the input's characters, less some.
    std::vector<std::string> in = Characters(text), out = Characters(got);
    std::size_t j = 0;
    for (std::size_t i = 0; i < in.size() && j < out.size(); ++i)
        if (in[i] == out[j]) ++j;
    if (j != out.size()) std::abort();
    return 0;
}
