/*
 * Plays the registry in memory, behind functions with the signatures of the Windows ones.
 * UseMemoryPlatform must run first: it empties the store and offers the functions as exports of
 * the fake advapi32.dll. A handle leads through open_handles to a folded key name, and that name
 * leads through keys to a list of values. The A functions work on a value's ANSI name and data,
 * the W functions on its UTF-16 form, which is derived from the ANSI one when none was stored.
 * Each of these calls goes through Enter first, which logs it and may make it fail, while tests
 * reach the same values directly through Memory() and PutStored.
 */
#include "support/memory_registry.h"

#include <algorithm>
#include <cstring>

namespace {

MemoryRegistry g_memory;

// Lowers ASCII letters only, as FoldName does, so that both kinds of name compare by the same
// rule.
std::u16string FoldWide(std::u16string s) {
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return s;
}

// The root is part of the name, so one path under two roots gives two keys. The path is folded, so
// its case does not matter.
std::string KeyName(RegistryRoot root, const std::string& path) {
    return std::to_string(root) + "\\" + FoldName(path);
}

// A two-byte character counts once, and so does a lone lead byte at the end, where i steps past
// the size and ends the loop.
std::size_t Characters(const std::string& s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n)
        i += CharacterLength(SystemCodePage(), s.data() + i, s.size() - i);
    return n;
}

// Counts the call and says whether it is the one to fail.
bool Enter(const char* function) {
    MemoryRegistry& m = g_memory;
    // The hook runs before the call is logged, so it sees the calls list without this call.
    if (m.before_call) m.before_call(function);
    m.calls.push_back(function);
    Fakes().events.push_back(function);
    // The call is already in the list, so its zero-based index is the count less one: with
    // fail_function_at at 2, the third call of that function fails.
    if (function == m.fail_function && m.Count(function) - 1 == m.fail_function_at) return true;
    // fail_at is an index over the calls of all functions together, while a name in failing makes
    // each call of that function fail.
    return static_cast<long>(m.calls.size()) - 1 == m.fail_at || m.failing.count(function);
}

// Null means that the handle was not opened or is closed, which callers answer with InvalidHandle.
// If the key was removed while its handle stayed open, the lookup makes it again, empty.
std::vector<MemoryValue>* KeyOf(RegistryKey key) {
    auto it = g_memory.open_handles.find(reinterpret_cast<std::uintptr_t>(key));
    if (it == g_memory.open_handles.end()) return nullptr;
    return &g_memory.keys[it->second];
}

std::vector<MemoryValue>::iterator FindIn(std::vector<MemoryValue>& values, const char* name) {
    // A null name means the same as an empty one, which is how the registry names a key's default
    // value.
    std::string wanted = FoldName(name ? name : "");
    // A value whose stored name the code page cannot show is found only by that stored name.
    for (auto it = values.begin(); it != values.end(); ++it)
        if (it->stored_name.empty() ? FoldName(it->name) == wanted
                                    : FoldWide(it->stored_name) == FoldWide(WideOfAnsi(name ? name : "")))
            return it;
    return values.end();
}

constexpr std::int32_t InvalidHandle = 6;
constexpr std::int32_t FileNotFound = 2;

std::int32_t QV_WINAPI MemoryRegSetValueExA(RegistryKey key, const char* name, std::uint32_t,
                                            std::uint32_t type, const unsigned char* data,
                                            std::uint32_t length) {
    // A forced failure comes before any other work, so the store stays as it was, as in the other
    // functions here.
    if (Enter("RegSetValueExA")) return g_memory.fail_code;
    std::vector<MemoryValue>* values = KeyOf(key);
    if (!values) return InvalidHandle;
    // Kept as the caller passed them, before AsStored can lengthen the text, so a test can check
    // the arguments themselves.
    g_memory.last_set_null = data == nullptr;
    g_memory.last_set_length = length;
    std::string bytes = AsStored(
        type, data ? std::string(reinterpret_cast<const char*>(data), length) : "");
    auto it = FindIn(*values, name);
    if (it == values->end()) {
        // New values go to the end, so enumeration gives them in the order they were added.
        values->push_back({{name ? name : "", type, bytes}});
    } else {
        // The registry keeps the spelling the value already had.
        it->type = type;
        it->data = bytes;
        // StoredData prefers stored to data, so an old UTF-16 text left here would hide the new
        // one from the W functions.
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
    // On entry the capacity includes room for the terminating zero; on success the length given
    // back leaves it out. A 3-byte name needs a capacity of 4 and reports 3.
    bool name_fits = v.name.size() + 1 <= *name_capacity;
    // Null data means that the caller does not want the data, so only the name has to fit.
    bool data_fits = !data || v.data.size() <= *data_capacity;
    // Only the data size is reported back for a retry; a name that is too long leaves its capacity
    // as it was.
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
    std::u16string wide_name = StoredName(v);
    std::string bytes = StoredData(v);
    // The name is measured in UTF-16 units and the data in bytes. Unlike the A function, this one
    // needs a real data buffer and size from the caller.
    if (wide_name.size() + 1 > *name_capacity || bytes.size() > *data_capacity) {
        *data_capacity = static_cast<std::uint32_t>(bytes.size());
        return ERROR_MORE_DATA;
    }
    // Two bytes a unit, with the terminating zero included.
    std::memcpy(name, wide_name.c_str(), (wide_name.size() + 1) * 2);
    *name_capacity = static_cast<std::uint32_t>(wide_name.size());
    if (type) *type = v.type;
    std::memcpy(data, bytes.data(), bytes.size());
    *data_capacity = static_cast<std::uint32_t>(bytes.size());
    return ERROR_SUCCESS;
}

std::int32_t QV_WINAPI MemoryRegQueryValueExA(RegistryKey key, const char* name, std::uint32_t*,
                                              std::uint32_t* type, unsigned char* data,
                                              std::uint32_t* data_length) {
    if (Enter("RegQueryValueExA")) return g_memory.fail_code;
    std::vector<MemoryValue>* values = KeyOf(key);
    if (!values) return InvalidHandle;
    auto it = FindIn(*values, name);
    if (it == values->end()) return FileNotFound;
    if (type) *type = it->type;
    // Decided before *data_length is overwritten with the true size. With 10 bytes stored and room
    // for 4, the caller gets 10 and ERROR_MORE_DATA, and the buffer is not touched; with null data
    // it gets 10 and success.
    bool fits = !data || it->data.size() <= *data_length;
    *data_length = static_cast<std::uint32_t>(it->data.size());
    if (!fits) return ERROR_MORE_DATA;
    if (data) std::memcpy(data, it->data.data(), it->data.size());
    return ERROR_SUCCESS;
}

std::int32_t QV_WINAPI MemoryRegQueryValueExW(RegistryKey key, const std::uint16_t* name,
                                              std::uint32_t*, std::uint32_t* type,
                                              unsigned char* data, std::uint32_t* data_length) {
    if (Enter("RegQueryValueExW")) return g_memory.fail_code;
    std::vector<MemoryValue>* values = KeyOf(key);
    if (!values) return InvalidHandle;
    std::u16string wanted = FoldWide(name ? std::u16string(reinterpret_cast<const char16_t*>(name))
                                          : std::u16string());
    auto it = std::find_if(values->begin(), values->end(), [&](const MemoryValue& v) {
        // Compared in UTF-16, so names that the code page would turn into the same '?' stay apart.
        return FoldWide(StoredName(v)) == wanted;
    });
    if (it == values->end()) return FileNotFound;
    std::string bytes = StoredData(*it);
    if (type) *type = it->type;
    bool fits = !data || bytes.size() <= *data_length;
    *data_length = static_cast<std::uint32_t>(bytes.size());
    if (!fits) return ERROR_MORE_DATA;
    if (data) std::memcpy(data, bytes.data(), bytes.size());
    return ERROR_SUCCESS;
}

std::int32_t QV_WINAPI MemoryRegDeleteValueA(RegistryKey key, const char* name) {
    if (Enter("RegDeleteValueA")) return g_memory.fail_code;
    std::vector<MemoryValue>* values = KeyOf(key);
    if (!values) return InvalidHandle;
    auto it = FindIn(*values, name);
    if (it == values->end()) return FileNotFound;
    // Later values move down one index. After index 0 is deleted, the value that was at 1 is
    // enumerated at 0, so a loop that deletes must ask for the same index again.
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
    // Starting from zero lets a key without values report zero for both lengths.
    std::uint32_t names = 0, bytes = 0;
    for (const MemoryValue& v : *values) {
        // Like the real one: name lengths in characters, data lengths in bytes.
        names = std::max<std::uint32_t>(names, static_cast<std::uint32_t>(Characters(v.name)));
        bytes = std::max<std::uint32_t>(bytes, static_cast<std::uint32_t>(v.data.size()));
    }
    // No subkeys are reported, even when longer paths below this key exist in the store.
    if (subkeys) *subkeys = 0;
    if (value_count) *value_count = static_cast<std::uint32_t>(values->size());
    if (longest_name) *longest_name = names;
    if (longest_data) *longest_data = bytes;
    return ERROR_SUCCESS;
}


}  // namespace


std::int32_t QV_WINAPI MemoryRegCreateKeyA(RegistryKey root, const char* path, RegistryKey* key) {
    if (Enter("RegCreateKeyA")) return g_memory.fail_code;
    std::uintptr_t parent = reinterpret_cast<std::uintptr_t>(root);
    std::string name;
    // This range holds the predefined roots, which need no opening. Handles given out below must
    // stay outside it, or they would be taken for roots.
    if (parent >= 0x80000000u && parent <= 0x80000005u) {
        name = KeyName(static_cast<RegistryRoot>(parent), path ? path : "");
    } else {
        auto it = g_memory.open_handles.find(parent);
        if (it == g_memory.open_handles.end()) return InvalidHandle;
        // The parent's name is folded already, so only the new part needs it. A null or empty path
        // opens another handle to the parent itself.
        name = it->second + (path && *path ? "\\" + FoldName(path) : "");
    }
    // The lookup alone creates a missing key and leaves the values of an existing one as they are.
    g_memory.keys[name];
    // Numbers are not used again until the store is reset, so a closed handle cannot come to mean
    // another key.
    std::uintptr_t handle = g_memory.next_handle++;
    g_memory.open_handles[handle] = name;
    *key = reinterpret_cast<RegistryKey>(handle);
    return ERROR_SUCCESS;
}

std::int32_t QV_WINAPI MemoryRegCloseKey(RegistryKey key) {
    if (Enter("RegCloseKey")) return g_memory.fail_code;
    // Closing removes only this handle; the key, its values and other handles to it stay. A second
    // close finds nothing and answers InvalidHandle.
    return g_memory.open_handles.erase(reinterpret_cast<std::uintptr_t>(key)) ? ERROR_SUCCESS
                                                                            : InvalidHandle;
}

MemoryRegistry& Memory() { return g_memory; }


// Puts raw stored bytes in place without AsStored, so a test can set up texts with no terminating
// zero or an odd length. It appends without looking for the name, so calling it twice makes two
// values.
void PutStored(RegistryRoot root, const std::string& path, const std::u16string& name,
               std::uint32_t type, const std::string& bytes) {
    // Both forms of the name are kept: the A functions hand out the converted one, while lookups
    // go by the UTF-16 one.
    MemoryValue v{{AnsiOfWide(name), type, bytes}};
    v.stored_name = name;
    if (StoredAsUtf16(type)) {
        // The A functions see the UTF-16 characters in the code page; an odd last byte is
        // no character and is left out.
        v.stored.assign(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
        // Of 5 bytes, two units take 4 and the fifth is kept here; StoredData puts it back, so the
        // W functions return all 5. An even length leaves this empty.
        v.odd_byte = bytes.substr(bytes.size() / 2 * 2);
        v.data = AnsiOfWide(v.stored);
    }
    g_memory.Key(root, path).push_back(v);
}


void UseMemoryPlatform() {
    g_memory = MemoryRegistry{};
    // Must come before the exports are filled in, because it empties them.
    ResetFakePlatform();
    Fakes().exports["advapi32.dll"] = {
        {"RegCreateKeyA", reinterpret_cast<void*>(&MemoryRegCreateKeyA)},
        {"RegSetValueExA", reinterpret_cast<void*>(&MemoryRegSetValueExA)},
        {"RegEnumValueA", reinterpret_cast<void*>(&MemoryRegEnumValueA)},
        {"RegCloseKey", reinterpret_cast<void*>(&MemoryRegCloseKey)},
        {"RegDeleteValueA", reinterpret_cast<void*>(&MemoryRegDeleteValueA)},
        {"RegQueryInfoKeyA", reinterpret_cast<void*>(&MemoryRegQueryInfoKeyA)},
        {"RegEnumValueW", reinterpret_cast<void*>(&MemoryRegEnumValueW)},
        {"RegQueryValueExA", reinterpret_cast<void*>(&MemoryRegQueryValueExA)},
        {"RegQueryValueExW", reinterpret_cast<void*>(&MemoryRegQueryValueExW)},
    };
    // These libraries load but export nothing until a test adds functions: the lookup alone makes
    // the empty table, and without it the load would return null.
    for (const char* library : {"kernel32.dll", "gdi32.dll", "user32.dll", "mpr.dll",
                                "shell32.dll"})
        Fakes().exports[library];
    // Library handles from before the reset point at tables that no longer exist, so nothing kept
    // from then may be used.
    ForgetRegistryBindings();
}

// Creates the key when it is missing; HasKey and Find look without doing so.
std::vector<MemoryValue>& MemoryRegistry::Key(RegistryRoot root, const std::string& path) {
    return keys[KeyName(root, path)];
}

// The pointer leads into the key's list and must not be kept once values are added or removed
// there.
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
    // The data is kept exactly as given, so a text needs its terminating zero from the caller. An
    // existing value keeps its place and spelling but loses its separate UTF-16 name and data.
    if (it == values.end())
        values.push_back({{name, type, data}});
    else
        *it = {{it->name, type, data}};
}

// Looks for this exact path: creating a\b does not make a exist.
bool MemoryRegistry::HasKey(RegistryRoot root, const std::string& path) const {
    return keys.count(KeyName(root, path)) != 0;
}

// Keys below this path stay, and so do open handles to it.
void MemoryRegistry::RemoveKey(RegistryRoot root, const std::string& path) {
    keys.erase(KeyName(root, path));
}

long MemoryRegistry::Count(const std::string& function) const {
    long n = 0;
    for (const std::string& c : calls) n += c == function;
    return n;
}

std::u16string StoredName(const MemoryValue& v) {
    return v.stored_name.empty() ? WideOfAnsi(v.name) : v.stored_name;
}

std::string StoredData(const MemoryValue& v) {
    if (!StoredAsUtf16(v.type)) return v.data;
    // An empty stored means that the value came in as ANSI. A REG_SZ of "ab" and its zero is 3
    // bytes there and 6 here.
    std::u16string wide = v.stored.empty() ? WideOfAnsi(v.data) : v.stored;
    return std::string(reinterpret_cast<const char*>(wide.data()), wide.size() * 2) + v.odd_byte;
}

std::string AsStored(std::uint32_t type, std::string data) {
    if (!StoredAsUtf16(type)) return data;
    // A lead byte with nothing after it is no character: the registry keeps '?' instead, and
    // then adds no terminating zero (both seen under Wine).
    std::size_t i = 0;
    // Walks by whole characters, so that only a lead byte cut off at the end is caught, not the
    // second byte of a complete character. Under GBK the bytes 41 C4 become "A?" and return at
    // once.
    while (i < data.size()) {
        std::size_t n = CharacterLength(SystemCodePage(), data.data() + i, data.size() - i);
        if (n > data.size() - i) {
            data[i] = '?';
            return data;
        }
        i += n;
    }
    // "ab" grows to 3 bytes, "ab" with its zero stays at 3, and empty data stays empty. A list of
    // texts also gets at most one zero, not the second that ends a list.
    if (!data.empty() && data.back() != '\0') data += '\0';
    return data;
}


