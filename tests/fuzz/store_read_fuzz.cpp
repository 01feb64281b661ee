// The store's read against a plain model of its rules, over keys built at random in the
// in-memory registry: any names (case variants, blanks, two-byte characters, very long ones),
// data lengths, types and order, and a listing that may break off at any index.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "registry/store.h"
#include "support/memory_registry.h"

namespace {

struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t at = 0;
    unsigned Next() { return at < size ? data[at++] : 0; }
};

std::string Name(Input& in) {
    static const char* const names[] = {"Path", "PATH", "path", "",     " ",   "\xA1\xA1",
                                        "默认", "JAVA_HOME", "Pa th", "路径", "\x81"};
    unsigned pick = in.Next();
    if (pick < 200) return names[pick % (sizeof names / sizeof names[0])];
    return std::string(1 + in.Next() * 64, static_cast<char>('A' + pick % 26));  // up to 16 KiB
}

std::string Data(Input& in) {
    unsigned pick = in.Next();
    std::size_t length = pick < 128 ? pick : (pick - 127) * 300;  // up to about 38 KiB
    std::string out(length, 'd');
    for (std::size_t i = 0; i < length && in.at < in.size; i += 1 + in.Next() * 4)
        out[i] = static_cast<char>(in.Next() % 4 == 0 ? 0 : 'a' + in.Next() % 26);
    return out;
}

// GBK's lead bytes, the code page the fakes start with.
bool Lead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

bool OnlyBlanks(const std::string& name) {
    for (std::size_t i = 0; i < name.size();) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == ' ') { ++i; continue; }
        if (Lead(c)) {
            if (i + 1 >= name.size()) return true;
            if (c != 0xA1 || static_cast<unsigned char>(name[i + 1]) != 0xA1) return false;
            i += 2;
            continue;
        }
        return false;
    }
    return true;
}

bool SameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (Lead(x) || Lead(y)) {
            if (a.compare(i, 2, b, i, 2) != 0) return false;
            ++i;
            continue;
        }
        if ((x >= 'A' && x <= 'Z' ? x + 32 : x) != (y >= 'A' && y <= 'Z' ? y + 32 : y)) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    UseMemoryPlatform();
    MemoryRegistry& m = Memory();
    Input in{data, size};
    const char* key = "Software\\Fuzz";
    unsigned count = in.Next() % 12;
    for (unsigned i = 0; i < count; ++i) {
        std::string name = Name(in);
        static const std::uint32_t types[] = {REG_SZ, REG_EXPAND_SZ, REG_BINARY, REG_DWORD,
                                              REG_MULTI_SZ, REG_NONE};
        m.Put(CurrentUserRoot, key, name, types[in.Next() % 6], Data(in));
    }
    long break_at = in.Next() % 16;  // the listing call that fails; past the end: none does
    std::string wanted = Name(in);

    // The model: the first value of the listing, up to where it breaks off, whose name (blank
    // names standing as 默认) is the wanted one.
    const std::vector<MemoryValue>& values = m.Key(CurrentUserRoot, key);
    bool listing_breaks = break_at <= static_cast<long>(values.size());
    RegistryReadStatus expected_status =
        listing_breaks ? RegistryReadStatus::Incomplete : RegistryReadStatus::Absent;
    std::string expected;
    const MemoryValue* matched = nullptr;
    for (long i = 0; i < static_cast<long>(values.size()) && i < break_at && !wanted.empty(); ++i) {
        const MemoryValue& v = values[i];
        std::string listed = OnlyBlanks(v.name) ? UnnamedValueName : v.name;
        if (!SameName(listed, wanted)) continue;
        std::size_t zero = v.data.find('\0');
        expected = v.data.substr(0, zero);
        bool whole = zero == std::string::npos ||
                     v.data.find_first_not_of('\0', zero) == std::string::npos;
        expected_status = IsTextType(v.type) && whole ? RegistryReadStatus::Found
                                                      : RegistryReadStatus::NotText;
        matched = &v;
        break;
    }

    m.fail_function = "RegEnumValueA";
    m.fail_function_at = break_at;
    RegistryReadStatus status;
    Text got = ReadRegistryText(CurrentUserRoot, key, wanted.c_str(), &status);
    if (std::string(got.data(), got.size()) != expected) std::abort();
    if (status != expected_status) std::abort();
    // A read that says Found has the value's whole data; nothing is ever a part of it.
    if (status == RegistryReadStatus::Found &&
        matched->data.substr(0, matched->data.find_last_not_of('\0') + 1) != expected)
        std::abort();
    if (!m.open_handles.empty()) std::abort();
    return 0;
}
