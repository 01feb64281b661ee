// What the registry contract tests need of the registry under test: the in-memory one on the
// host, Wine's real one under Wine. Each backend sets and reads values directly, without the
// store, so the store's results are checked against the registry itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "registry/store.h"
#include "support/helpers.h"

// Points the store at the registry under test and starts recording message boxes, which
// RecordedBoxes (support/helpers.h) then gives.
void UseRegistryUnderTest();

// An empty key of the registry under test, for the store tests to work in.
RegistryRoot ScratchRoot();
const char* ScratchPath();
void RemoveKey(RegistryRoot root, const char* path);
bool KeyExists(RegistryRoot root, const char* path);

// The writers report a write that fails at the test's line: GCC and Clang fill `file` and `line`
// in at the call, so a failure names the call that set the value up, not this helper.
void PutRaw(RegistryRoot root, const char* path, const std::string& name, std::uint32_t type,
            const std::string& data, const char* file = __builtin_FILE(),
            int line = __builtin_LINE());
bool GetRaw(RegistryRoot root, const char* path, const std::string& name, RawValue* out);
void DeleteRaw(RegistryRoot root, const char* path, const std::string& name);
// Every value of the key, in the registry's own order, with the names as stored.
std::vector<RawValue> ListRaw(RegistryRoot root, const char* path);

// A value exactly as the registry stores it: its UTF-16 name (which may hold a zero, or what the
// code page shows only as a look-alike or '?') and its data bytes (characters the code page
// cannot show, an odd count).
void PutStoredValue(RegistryRoot root, const char* path, const std::u16string& name,
                    std::uint32_t type, const std::string& bytes,
                    const char* file = __builtin_FILE(), int line = __builtin_LINE());
void DeleteStoredValue(RegistryRoot root, const char* path, const std::u16string& name);
// The bytes a value stores (for text, its UTF-16 data), or "<absent>".
std::string StoredBytes(RegistryRoot root, const char* path, const std::u16string& name);

// Puts back the values a key held: everything else in it goes.
inline void RestoreValues(RegistryRoot root, const char* path, const std::vector<RawValue>& saved) {
    for (const RawValue& v : ListRaw(root, path)) DeleteRaw(root, path, v.name);
    for (const RawValue& v : saved) PutRaw(root, path, v.name, v.type, v.data);
}
