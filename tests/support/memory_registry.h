// An in-memory registry for host tests, exported by the fake platform's advapi32.dll. It keeps
// the contract of the real registry functions that the store relies on (names matched without
// regard to ASCII case, ERROR_MORE_DATA with the needed size written back, ERROR_NO_MORE_ITEMS,
// the unnamed value, types kept, keys created on open), records every call, and fails any
// chosen call on demand.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "registry/store.h"
#include "support/fake_platform.h"
#include "support/helpers.h"

// A value: name and data as the A functions give them (support/helpers.h), and, where the
// registry stores what the code page cannot show, what it stores. The fake's conversions to
// and from UTF-16 are not inverse (a two-byte character of the code page is one made-up unit),
// so the stored form cannot be derived from the A form and is kept beside it.
struct MemoryValue : RawValue {
    std::u16string stored = u"";  // when set, what is stored, with characters the code page
                                  // cannot show (data then holds '?' for them)
    std::u16string stored_name = u"";  // when set, the name as stored, which name only shows
                                       // as the code page can (a look-alike, or cut at a zero)
    std::string odd_byte = "";  // a last byte of stored text data that makes no character
};

struct MemoryRegistry {
    // Keys by their folded "root\path"; values in the order they were created.
    std::map<std::string, std::vector<MemoryValue>> keys;
    std::map<std::uintptr_t, std::string> open_handles;
    std::uintptr_t next_handle = 0x1000;

    std::vector<std::string> calls;       // registry function names, in call order
    long fail_at = -1;                    // index into calls of the one call that fails
    std::int32_t fail_code = 5;           // ERROR_ACCESS_DENIED
    std::set<std::string> failing;        // functions that fail at every call
    std::string fail_function;            // with fail_function_at: the n-th call of it fails
    long fail_function_at = -1;
    std::function<void(const std::string& function)> before_call;  // runs before each call

    // What the last RegSetValueExA was handed.
    bool last_set_null = false;
    std::uint32_t last_set_length = 0;

    std::vector<MemoryValue>& Key(RegistryRoot root, const std::string& path);
    MemoryValue* Find(RegistryRoot root, const std::string& path, const std::string& name);
    void Put(RegistryRoot root, const std::string& path, const std::string& name,
             std::uint32_t type, const std::string& data);
    bool HasKey(RegistryRoot root, const std::string& path) const;
    void RemoveKey(RegistryRoot root, const std::string& path);
    long Count(const std::string& function) const;
};

// The registry. UseMemoryPlatform empties it and resets the fake platform (GBK), exports the
// registry functions from the fake advapi32.dll and forgets the store's bindings.
MemoryRegistry& Memory();
void UseMemoryPlatform();

// Forgets the store's bound registry functions, so that its next call binds again (defined in
// registry/store.cpp, beside the table it empties).
void ForgetRegistryBindings();

// A value as the registry stores it: a UTF-16 name (a look-alike, a zero inside) and exact data.
void PutStored(RegistryRoot root, const std::string& path, const std::u16string& name,
               std::uint32_t type, const std::string& bytes);

// The fake registry functions, as a system library would export them.
std::int32_t QV_WINAPI MemoryRegCreateKeyA(RegistryKey root, const char* path, RegistryKey* key);
std::int32_t QV_WINAPI MemoryRegCloseKey(RegistryKey key);

// The text of a value of the in-memory registry (support/helpers.h); "<absent>" for none.
inline std::string TextOf(const MemoryValue* v) { return v ? TextOf(v->data) : "<absent>"; }

// A value as the registry stores it: its UTF-16 name, and its data bytes (texts in UTF-16).
std::u16string StoredName(const MemoryValue& v);
std::string StoredData(const MemoryValue& v);

// The data as RegSetValueExA stores it: like the real one, the registry ends non-empty text
// data with a zero when it has none, and keeps '?' for a lead byte that ends the text.
std::string AsStored(std::uint32_t type, std::string data);
