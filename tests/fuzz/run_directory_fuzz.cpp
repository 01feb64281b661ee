// The run directory rules on random GBK paths, against models. RunDirectoryOf: the path cut into
// characters of the code page, and everything before the last character that is a backslash.
// RunDirectoryFromPaths: the wide path as the code page makes it, where some of its backslashes
// stand for U+FF3C (which the A functions show as a backslash); the folder is the A prefix,
// cut at a backslash character, that widens to the wide path's folder, and is taken only when
// it holds no ';' and is, in its plain form (no "\\?\" before a drive or "UNC"), a full path
// none of whose parts ends in a blank or a dot.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/memory_registry.h"
#include "environment/jdk_folder.h"

namespace {

bool GbkLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Bytes drawn mostly from backslashes, lead bytes and trail bytes that look like a backslash.
std::string Build(const std::uint8_t* data, std::size_t size) {
    static const unsigned char alphabet[] = {'\\', '\\', 0x9C, 0x5C, 0x81, 0xFE, 0x80, 0xFF,
                                             'C',  ':',  'j',  ';',  0xB3, 0xCC, 0x40, 0x7E,
                                             ' ',  '.',  '?'};
    std::string out;
    for (std::size_t i = 0; i < size; ++i)
        out += static_cast<char>(data[i] < 0x80 ? alphabet[data[i] % sizeof alphabet] : data[i]);
    return out;
}

std::vector<std::string> Characters(const std::string& text) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = GbkLeadByte(static_cast<unsigned char>(text[i])) && i + 1 < text.size()
                            ? 2
                            : 1;
        out.push_back(text.substr(i, n));
        i += n;
    }
    return out;
}

bool Letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool EndsPlainly(const std::string& part) {
    return part.empty() || (part.back() != ' ' && part.back() != '.') ||
           (part.size() >= 2 && GbkLeadByte(static_cast<unsigned char>(part[part.size() - 2])) &&
            Characters(part).back().size() == 2);
}

// The parts of c from `from` on, split at backslash characters.
std::vector<std::string> Parts(const std::vector<std::string>& c, std::size_t from) {
    std::vector<std::string> parts(1);
    for (std::size_t i = from; i < c.size(); ++i) {
        if (c[i] == "\\")
            parts.emplace_back();
        else
            parts.back() += c[i];
    }
    return parts;
}

// "X:" or "X:\...", or "\\server\share[\...]" with a server (not "?" or ".") and a share; no
// ';' anywhere, and no part that ends in a blank or a dot.
bool FullPathWithoutSemicolon(const std::string& folder) {
    std::vector<std::string> c = Characters(folder);
    for (const std::string& ch : c)
        if (ch == ";") return false;
    std::vector<std::string> parts;
    if (c.size() >= 2 && c[0].size() == 1 && Letter(c[0][0]) && c[1] == ":") {
        if (c.size() == 2) return true;
        if (c[2] != "\\") return false;
        parts = Parts(c, 3);
    } else {
        if (c.size() < 2 || c[0] != "\\" || c[1] != "\\") return false;
        parts = Parts(c, 2);
        if (parts.size() < 2 || parts[0].empty() || parts[1].empty() || parts[0] == "?")
            return false;
    }
    for (const std::string& part : parts)
        if (!EndsPlainly(part)) return false;
    return true;
}

// "\\?\X:..." as "X:...", "\\?\UNC\..." as "\\...".
std::string Plain(const std::string& folder) {
    if (folder.size() >= 8 && folder.compare(0, 4, "\\\\?\\") == 0 &&
        (folder[4] == 'U' || folder[4] == 'u') && (folder[5] == 'N' || folder[5] == 'n') &&
        (folder[6] == 'C' || folder[6] == 'c') && folder[7] == '\\')
        return "\\" + folder.substr(7);
    if (folder.size() >= 6 && folder.compare(0, 4, "\\\\?\\") == 0 && Letter(folder[4]) &&
        folder[5] == ':' && (folder.size() == 6 || folder[6] == '\\'))
        return folder.substr(4);
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = (UseMemoryPlatform(), true);
    (void)ready;
    if (size == 0) return 0;
    // The first byte chooses which backslashes of the wide path are U+FF3C instead.
    const unsigned full_width = data[0];
    std::string path = Build(data + 1, size - 1);
    Text got = RunDirectoryOf(path.data(), path.size());

    std::size_t cut = std::string::npos, i = 0;
    while (i < path.size()) {
        if (path[i] == '\\') cut = i;
        i += GbkLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < path.size() ? 2 : 1;
    }
    std::string expected = cut == std::string::npos ? "" : path.substr(0, cut);
    if (std::string(got.data(), got.size()) != expected) std::abort();
    // What remains is a prefix that ends before a backslash of its own.
    if (got.size() > path.size() || path.compare(0, got.size(), got.data(), got.size()) != 0)
        std::abort();
    if (cut != std::string::npos && path[got.size()] != '\\') std::abort();

    // The wide path: each character as the fake registry widens it, some backslashes full-width.
    std::vector<std::string> chars = Characters(path);
    std::u16string wide;
    std::size_t backslashes = 0;
    for (const std::string& ch : chars) {
        std::u16string unit = WideOfAnsi(ch);
        if (ch == "\\" && (full_width >> (backslashes++ % 8) & 1)) unit = u"\xFF3C";
        wide += unit;
    }
    std::size_t wide_folder = 0;
    for (std::size_t k = 0; k < wide.size(); ++k)
        if (wide[k] == u'\\') wide_folder = k;
    // The A prefix before a backslash character whose widened text is the wide folder.
    bool found = false;
    std::string folder;
    std::size_t at = 0;
    for (const std::string& ch : chars) {
        std::string prefix = path.substr(0, at);
        if (ch == "\\" && WideOfAnsi(prefix) == wide.substr(0, wide_folder)) {
            found = true;
            folder = prefix;
        }
        at += ch.size();
    }
    if (!found && wide_folder == 0 && wide.find(u'\\') == std::u16string::npos) found = true;

    List<std::uint16_t> wide_list(wide.begin(), wide.end());
    RunDirectory run =
        RunDirectoryFromPaths(Text(path.data(), path.size()), wide_list);
    std::string run_text(run.text.data(), run.text.size());
    if (wide.empty()) {
        if (run.fault != FolderFault::NotInCodePage || !run_text.empty()) std::abort();
        return 0;
    }
    if (!found) {
        if (run.fault != FolderFault::NotInCodePage || !run_text.empty()) std::abort();
    } else if (!FullPathWithoutSemicolon(Plain(folder))) {
        if (run.fault != FolderFault::BreaksPathList || !run_text.empty()) std::abort();
    } else {
        if (run.fault != FolderFault::None || run_text != Plain(folder)) std::abort();
    }
    return 0;
}
