// The run directory rule on random GBK paths, against a model: the path cut into characters of
// the code page, and everything before the last character that is a backslash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/memory_registry.h"
#include "ui/lifecycle.h"

namespace {

bool GbkLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Bytes drawn mostly from backslashes, lead bytes and trail bytes that look like a backslash.
std::string Build(const std::uint8_t* data, std::size_t size) {
    static const unsigned char alphabet[] = {'\\', '\\', 0x9C, 0x5C, 0x81, 0xFE, 0x80, 0xFF,
                                             'C',  ':',  'j',  ' ',  0xB3, 0xCC, 0x40, 0x7E};
    std::string out;
    for (std::size_t i = 0; i < size; ++i)
        out += static_cast<char>(data[i] < 0x80 ? alphabet[data[i] % sizeof alphabet] : data[i]);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = (UseMemoryPlatform(), true);
    (void)ready;
    std::string path = Build(data, size);
    Text got = RunDirectoryOf(path.data(), path.size(), GbkLeadByte);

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
    return 0;
}
