#include "memory_registry.h"

#include "ui/fatal.h"
#include "ui/lifecycle.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

MemoryRegistry g_memory;
AnsiCodePage g_code_page = GbkCodePage();

std::string Fold(const std::string& s) {
    std::string out = s;
    for (std::size_t i = 0; i < out.size();) {
        std::size_t n = CharacterLength(g_code_page, out.data() + i, out.size() - i);
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (n == 1 && c >= 'A' && c <= 'Z') out[i] = static_cast<char>(c + 32);
        i += n;  // a character of several bytes has no case
    }
    return out;
}

std::u16string FoldWide(std::u16string s) {
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return s;
}

std::string KeyName(RegistryRoot root, const std::string& path) {
    return std::to_string(root) + "\\" + Fold(path);
}

std::size_t Characters(const std::string& s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) i += CharacterLength(g_code_page, s.data() + i, s.size() - i);
    return n;
}

// Counts the call and says whether it is the one to fail.
bool Enter(const char* function) {
    MemoryRegistry& m = g_memory;
    if (m.before_call) m.before_call(function);
    m.calls.push_back(function);
    if (function == m.fail_function && m.Count(function) - 1 == m.fail_function_at) return true;
    return static_cast<long>(m.calls.size()) - 1 == m.fail_at || m.failing.count(function);
}

std::vector<MemoryValue>* KeyOf(RegistryKey key) {
    auto it = g_memory.open_handles.find(reinterpret_cast<std::uintptr_t>(key));
    if (it == g_memory.open_handles.end()) return nullptr;
    return &g_memory.keys[it->second];
}

std::vector<MemoryValue>::iterator FindIn(std::vector<MemoryValue>& values, const char* name) {
    std::string wanted = Fold(name ? name : "");
    // A value whose stored name the code page cannot show is found only by that stored name.
    for (auto it = values.begin(); it != values.end(); ++it)
        if (it->stored_name.empty() ? Fold(it->name) == wanted
                                    : FoldWide(it->stored_name) == FoldWide(WideOfAnsi(name ? name : "")))
            return it;
    return values.end();
}

constexpr std::int32_t InvalidHandle = 6;
constexpr std::int32_t FileNotFound = 2;

std::int32_t QV_WINAPI MemoryRegSetValueExA(RegistryKey key, const char* name, std::uint32_t,
                                            std::uint32_t type, const unsigned char* data,
                                            std::uint32_t length) {
    if (Enter("RegSetValueExA")) return g_memory.fail_code;
    std::vector<MemoryValue>* values = KeyOf(key);
    if (!values) return InvalidHandle;
    g_memory.last_set_null = data == nullptr;
    g_memory.last_set_length = length;
    std::string bytes = AsStored(
        type, data ? std::string(reinterpret_cast<const char*>(data), length) : "");
    auto it = FindIn(*values, name);
    if (it == values->end()) {
        values->push_back({name ? name : "", type, bytes});
    } else {
        // The registry keeps the spelling the value already had.
        it->type = type;
        it->data = bytes;
        it->stored.clear();
    }
    return ERROR_SUCCESS;
}

std::int32_t QV_WINAPI MemoryRegEnumValueA(RegistryKey key, std::uint32_t index, char* name,
                                           std::uint32_t* name_capacity, std::uint32_t*,
                                           std::uint32_t* type, unsigned char* data,
                                           std::uint32_t* data_capacity) {
    if (Enter("RegEnumValueA")) return g_memory.fail_code;
    std::vector<MemoryValue>* values = KeyOf(key);
    if (!values) return InvalidHandle;
    if (index >= values->size()) return ERROR_NO_MORE_ITEMS;
    const MemoryValue& v = (*values)[index];
    bool name_fits = v.name.size() + 1 <= *name_capacity;
    bool data_fits = !data || v.data.size() <= *data_capacity;
    if (!data_fits) *data_capacity = static_cast<std::uint32_t>(v.data.size());
    if (!name_fits || !data_fits) {
        // The buffers hold nothing usable after this answer.
        std::memset(name, '?', *name_capacity ? 1 : 0);
        return ERROR_MORE_DATA;
    }
    std::memcpy(name, v.name.c_str(), v.name.size() + 1);
    *name_capacity = static_cast<std::uint32_t>(v.name.size());
    if (type) *type = v.type;
    if (data) std::memcpy(data, v.data.data(), v.data.size());
    if (data_capacity) *data_capacity = static_cast<std::uint32_t>(v.data.size());
    return ERROR_SUCCESS;
}


std::int32_t QV_WINAPI MemoryRegEnumValueW(RegistryKey key, std::uint32_t index,
                                           std::uint16_t* name, std::uint32_t* name_capacity,
                                           std::uint32_t*, std::uint32_t* type,
                                           unsigned char* data, std::uint32_t* data_capacity) {
    if (Enter("RegEnumValueW")) return g_memory.fail_code;
    std::vector<MemoryValue>* values = KeyOf(key);
    if (!values) return InvalidHandle;
    if (index >= values->size()) return ERROR_NO_MORE_ITEMS;
    const MemoryValue& v = (*values)[index];
    bool text = v.type == REG_SZ || v.type == REG_EXPAND_SZ || v.type == REG_MULTI_SZ;
    std::u16string wide_name = v.stored_name.empty() ? WideOfAnsi(v.name) : v.stored_name;
    std::string bytes = v.data;
    if (text) {
        std::u16string wide = v.stored.empty() ? WideOfAnsi(v.data) : v.stored;
        bytes.assign(reinterpret_cast<const char*>(wide.data()), wide.size() * 2);
        bytes += v.odd_byte;
    }
    if (wide_name.size() + 1 > *name_capacity || bytes.size() > *data_capacity) {
        *data_capacity = static_cast<std::uint32_t>(bytes.size());
        return ERROR_MORE_DATA;
    }
    std::memcpy(name, wide_name.c_str(), (wide_name.size() + 1) * 2);
    *name_capacity = static_cast<std::uint32_t>(wide_name.size());
    if (type) *type = v.type;
    std::memcpy(data, bytes.data(), bytes.size());
    *data_capacity = static_cast<std::uint32_t>(bytes.size());
    return ERROR_SUCCESS;
}

bool FakeAnsiMatchesWide(const char* ansi, std::size_t ansi_bytes, const std::uint16_t* wide,
                         std::size_t wide_characters) {
    std::u16string widened = WideOfAnsi(std::string(ansi, ansi_bytes));
    return widened == std::u16string(reinterpret_cast<const char16_t*>(wide), wide_characters);
}

std::size_t FakeAnsiFromWide(const std::uint16_t* wide, std::size_t wide_characters, char* ansi,
                             std::size_t capacity) {
    std::string text = AnsiOfWide(
        std::u16string(reinterpret_cast<const char16_t*>(wide), wide_characters));
    if (text.size() <= capacity) std::memcpy(ansi, text.data(), text.size());
    return text.size();
}

std::int32_t QV_WINAPI MemoryRegDeleteValueA(RegistryKey key, const char* name) {
    if (Enter("RegDeleteValueA")) return g_memory.fail_code;
    std::vector<MemoryValue>* values = KeyOf(key);
    if (!values) return InvalidHandle;
    auto it = FindIn(*values, name);
    if (it == values->end()) return FileNotFound;
    values->erase(it);
    return ERROR_SUCCESS;
}

std::int32_t QV_WINAPI MemoryRegQueryInfoKeyA(RegistryKey key, char*, std::uint32_t*,
                                              std::uint32_t*, std::uint32_t* subkeys,
                                              std::uint32_t*, std::uint32_t*,
                                              std::uint32_t* value_count,
                                              std::uint32_t* longest_name,
                                              std::uint32_t* longest_data, std::uint32_t*,
                                              void*) {
    if (Enter("RegQueryInfoKeyA")) return g_memory.fail_code;
    std::vector<MemoryValue>* values = KeyOf(key);
    if (!values) return InvalidHandle;
    std::uint32_t names = 0, bytes = 0;
    for (const MemoryValue& v : *values) {
        // Like the real one: name lengths in characters, data lengths in bytes.
        names = std::max<std::uint32_t>(names, static_cast<std::uint32_t>(Characters(v.name)));
        bytes = std::max<std::uint32_t>(bytes, static_cast<std::uint32_t>(v.data.size()));
    }
    if (subkeys) *subkeys = 0;
    if (value_count) *value_count = static_cast<std::uint32_t>(values->size());
    if (longest_name) *longest_name = names;
    if (longest_data) *longest_data = bytes;
    return ERROR_SUCCESS;
}

void* FakeLoadSystemLibrary(const char* name) {
    g_memory.loaded.push_back(name);
    auto it = g_memory.exports.find(Fold(name));
    return it == g_memory.exports.end() ? nullptr : &it->second;
}

void* FakeFindExport(void* library, const char* name) {
    auto* table = static_cast<std::map<std::string, void*>*>(library);
    auto it = table->find(name);
    return it == table->end() ? nullptr : it->second;
}

void FakeReleaseLibrary(void* library) {
    for (auto& [name, table] : g_memory.exports)
        if (&table == library) g_memory.released.push_back(name);
}

void FakeMessageBox(const char* text, const char* title, unsigned style) {
    g_memory.boxes.push_back(
        {text ? text : "", title ? title : "", style, g_memory.events_stopped});
}

void* FakeAllocate(std::size_t bytes) {
    if (g_memory.allocations++ == g_memory.fail_allocation_at) return nullptr;
    return std::malloc(bytes);
}

void FakeStopEvents() { g_memory.events_stopped = true; }
void FakeEndProcess(int code) { throw ProcessEnded{code}; }

}  // namespace

// Empty until a test gives it the fake services it needs.
ComponentLibrary g_library = {};

PlatformServices g_platform = {FakeLoadSystemLibrary, FakeFindExport,      FakeReleaseLibrary,
                               FakeMessageBox,        FakeAllocate,        std::free,
                               FakeAnsiMatchesWide,   FakeAnsiFromWide,    FakeStopEvents,
                               FakeEndProcess,        ReportFatalError};

std::int32_t QV_WINAPI MemoryRegCreateKeyA(RegistryKey root, const char* path, RegistryKey* key) {
    if (Enter("RegCreateKeyA")) return g_memory.fail_code;
    std::uintptr_t parent = reinterpret_cast<std::uintptr_t>(root);
    std::string name;
    if (parent >= 0x80000000u && parent <= 0x80000005u) {
        name = KeyName(static_cast<RegistryRoot>(parent), path ? path : "");
    } else {
        auto it = g_memory.open_handles.find(parent);
        if (it == g_memory.open_handles.end()) return InvalidHandle;
        name = it->second + (path && *path ? "\\" + Fold(path) : "");
    }
    g_memory.keys[name];
    std::uintptr_t handle = g_memory.next_handle++;
    g_memory.open_handles[handle] = name;
    *key = reinterpret_cast<RegistryKey>(handle);
    return ERROR_SUCCESS;
}

std::int32_t QV_WINAPI MemoryRegCloseKey(RegistryKey key) {
    if (Enter("RegCloseKey")) return g_memory.fail_code;
    return g_memory.open_handles.erase(reinterpret_cast<std::uintptr_t>(key)) ? ERROR_SUCCESS
                                                                            : InvalidHandle;
}

MemoryRegistry& Memory() { return g_memory; }

const AnsiCodePage& SystemCodePage() { return g_code_page; }
void UseCodePage(const AnsiCodePage& code_page) { g_code_page = code_page; }

void PutStored(RegistryRoot root, const std::string& path, const std::u16string& name,
               std::uint32_t type, const std::string& bytes) {
    MemoryValue v{AnsiOfWide(name), type, bytes};
    v.stored_name = name;
    if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ) {
        // The A functions see the UTF-16 characters in the code page; an odd last byte is
        // no character and is left out.
        v.stored.assign(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
        v.odd_byte = bytes.substr(bytes.size() / 2 * 2);
        v.data = AnsiOfWide(v.stored);
    }
    g_memory.Key(root, path).push_back(v);
}

namespace {
AnsiCodePage WithLeadBytes(unsigned number, unsigned first, unsigned last,
                           unsigned first2 = 1, unsigned last2 = 0) {
    AnsiCodePage cp = {};
    cp.number = number;
    for (unsigned b = first; b <= last; ++b) cp.lead[b] = true;
    for (unsigned b = first2; b <= last2; ++b) cp.lead[b] = true;
    return cp;
}
}  // namespace

AnsiCodePage GbkCodePage() { return WithLeadBytes(936, 0x81, 0xFE); }
AnsiCodePage ShiftJisCodePage() { return WithLeadBytes(932, 0x81, 0x9F, 0xE0, 0xFC); }
AnsiCodePage Windows1252CodePage() { return WithLeadBytes(1252, 1, 0); }
AnsiCodePage Utf8CodePage() {
    AnsiCodePage cp = {};
    cp.number = 65001;
    cp.utf8 = true;
    return cp;
}

void UseMemoryPlatform() {
    g_memory = MemoryRegistry{};
    g_code_page = GbkCodePage();
    g_memory.exports["advapi32.dll"] = {
        {"RegCreateKeyA", reinterpret_cast<void*>(&MemoryRegCreateKeyA)},
        {"RegSetValueExA", reinterpret_cast<void*>(&MemoryRegSetValueExA)},
        {"RegEnumValueA", reinterpret_cast<void*>(&MemoryRegEnumValueA)},
        {"RegCloseKey", reinterpret_cast<void*>(&MemoryRegCloseKey)},
        {"RegDeleteValueA", reinterpret_cast<void*>(&MemoryRegDeleteValueA)},
        {"RegQueryInfoKeyA", reinterpret_cast<void*>(&MemoryRegQueryInfoKeyA)},
        {"RegEnumValueW", reinterpret_cast<void*>(&MemoryRegEnumValueW)},
    };
    for (const char* library : {"kernel32.dll", "gdi32.dll", "user32.dll", "mpr.dll",
                                "shell32.dll"})
        g_memory.exports[library];
    ForgetRegistryBindings();
}

std::vector<MemoryValue>& MemoryRegistry::Key(RegistryRoot root, const std::string& path) {
    return keys[KeyName(root, path)];
}

MemoryValue* MemoryRegistry::Find(RegistryRoot root, const std::string& path,
                                  const std::string& name) {
    auto key = keys.find(KeyName(root, path));
    if (key == keys.end()) return nullptr;
    auto it = FindIn(key->second, name.c_str());
    return it == key->second.end() ? nullptr : &*it;
}

void MemoryRegistry::Put(RegistryRoot root, const std::string& path, const std::string& name,
                         std::uint32_t type, const std::string& data) {
    std::vector<MemoryValue>& values = Key(root, path);
    auto it = FindIn(values, name.c_str());
    if (it == values.end())
        values.push_back({name, type, data});
    else
        *it = {it->name, type, data, u""};
}

bool MemoryRegistry::HasKey(RegistryRoot root, const std::string& path) const {
    return keys.count(KeyName(root, path)) != 0;
}

void MemoryRegistry::RemoveKey(RegistryRoot root, const std::string& path) {
    keys.erase(KeyName(root, path));
}

long MemoryRegistry::Count(const std::string& function) const {
    long n = 0;
    for (const std::string& c : calls) n += c == function;
    return n;
}

std::string AsStored(std::uint32_t type, std::string data) {
    bool text = type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
    if (!text) return data;
    // A lead byte with nothing after it is no character: the registry keeps '?' instead, and
    // then adds no terminating zero (both seen under Wine).
    std::size_t i = 0;
    while (i < data.size()) {
        std::size_t n = CharacterLength(g_code_page, data.data() + i, data.size() - i);
        if (n > data.size() - i) {
            data[i] = '?';
            return data;
        }
        i += n;
    }
    if (!data.empty() && data.back() != '\0') data += '\0';
    return data;
}

std::u16string WideOfAnsi(const std::string& ansi) {
    std::u16string out;
    if (!g_code_page.utf8) {
        // One UTF-16 unit a character, as the registry stores it: a two-byte character as the
        // two bytes in one unit, which is unique and no ASCII letter.
        for (std::size_t i = 0; i < ansi.size();) {
            std::size_t n = CharacterLength(g_code_page, ansi.data() + i, ansi.size() - i);
            const unsigned char* p = reinterpret_cast<const unsigned char*>(ansi.data() + i);
            out += static_cast<char16_t>(n == 2 && i + 1 < ansi.size() ? p[0] << 8 | p[1] : p[0]);
            i += n;
        }
        return out;
    }
    for (std::size_t i = 0; i < ansi.size();) {
        std::size_t n = CharacterLength(g_code_page, ansi.data() + i, ansi.size() - i);
        const unsigned char* p = reinterpret_cast<const unsigned char*>(ansi.data() + i);
        char32_t c = p[0];
        if (n == 1 && c >= 0x80) c = 0xFFFD;
        if (n == 2) c = (p[0] & 0x1F) << 6 | (p[1] & 0x3F);
        if (n == 3) c = (p[0] & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F);
        if (n == 4) c = (p[0] & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 | (p[3] & 0x3F);
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
        i += n;
    }
    return out;
}

std::string AnsiOfWide(const std::u16string& wide) {
    std::string out;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        char32_t c = wide[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < wide.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (g_code_page.utf8) {
            if (c < 0x800) {
                out += static_cast<char>(0xC0 | c >> 6);
            } else if (c < 0x10000) {
                out += static_cast<char>(0xE0 | c >> 12);
                out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            } else {
                out += static_cast<char>(0xF0 | c >> 18);
                out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
                out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            }
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (g_code_page.number == 1252 && c >= 0xA0 && c < 0x100) {
            out += static_cast<char>(c);
        } else if (g_code_page.number == 1252 && c >= 0xFF01 && c <= 0xFF5E) {
            out += static_cast<char>(c - 0xFEE0);  // full-width forms as their ASCII look-alikes
        } else {
            // The look-alikes a code page without the letter puts for it (seen under GBK).
            static const char16_t accented[] = u"àáâãäåèéêëìíîïòóôõöùúûüçñ";
            static const char plain[] = "aaaaaaeeeeiiiiooooouuuucn";
            const char16_t* at = std::char_traits<char16_t>::find(accented, 25, static_cast<char16_t>(c));
            out += at ? plain[at - accented] : '?';
        }
    }
    return out;
}

