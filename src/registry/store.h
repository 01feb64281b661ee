// The registry value store: write, read, list and delete the values of one key. Each operation
// opens the key, works and closes it again. Writes and deletes report their own failures in a
// message box; reads never report.
#pragma once

#include <cstdint>

#include "messages/boxes.h"
#include "platform/platform.h"

#ifndef REG_NONE
#define REG_NONE (0)
#endif
#ifndef REG_SZ
#define REG_SZ (1)
#endif
#ifndef REG_EXPAND_SZ
#define REG_EXPAND_SZ (2)
#endif
#ifndef ERROR_SUCCESS
#define ERROR_SUCCESS 0
#endif
#ifndef ERROR_MORE_DATA
#define ERROR_MORE_DATA 234
#endif
#ifndef ERROR_FILE_NOT_FOUND
#define ERROR_FILE_NOT_FOUND 2
#endif
#ifndef ERROR_NO_MORE_ITEMS
#define ERROR_NO_MORE_ITEMS 259
#endif

// The types whose data the store reads as a text.
inline bool IsTextType(std::uint32_t type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// A predefined root handle, passed to the registry unchanged.
using RegistryRoot = std::uint32_t;
constexpr RegistryRoot LocalMachineRoot = 0x80000002;  // HKEY_LOCAL_MACHINE

using RegistryKey = void*;

// The registry functions the store binds, with their Windows signatures.
using RegCreateKeyAFunction = std::int32_t(QV_WINAPI*)(RegistryKey root, const char* path,
                                                        RegistryKey* key);
using RegSetValueExAFunction = std::int32_t(QV_WINAPI*)(RegistryKey key, const char* name,
                                                         std::uint32_t reserved, std::uint32_t type,
                                                         const unsigned char* data,
                                                         std::uint32_t length);
using RegEnumValueAFunction = std::int32_t(QV_WINAPI*)(RegistryKey key, std::uint32_t index,
                                                        char* name, std::uint32_t* name_capacity,
                                                        std::uint32_t* reserved, std::uint32_t* type,
                                                        unsigned char* data,
                                                        std::uint32_t* data_capacity);
using RegEnumValueWFunction = std::int32_t(QV_WINAPI*)(RegistryKey key, std::uint32_t index,
                                                        std::uint16_t* name,
                                                        std::uint32_t* name_capacity,
                                                        std::uint32_t* reserved, std::uint32_t* type,
                                                        unsigned char* data,
                                                        std::uint32_t* data_capacity);
using RegQueryValueExAFunction = std::int32_t(QV_WINAPI*)(RegistryKey key, const char* name,
                                                           std::uint32_t* reserved,
                                                           std::uint32_t* type, unsigned char* data,
                                                           std::uint32_t* data_length);
using RegQueryValueExWFunction = std::int32_t(QV_WINAPI*)(RegistryKey key,
                                                           const std::uint16_t* name,
                                                           std::uint32_t* reserved,
                                                           std::uint32_t* type, unsigned char* data,
                                                           std::uint32_t* data_length);
using RegCloseKeyFunction = std::int32_t(QV_WINAPI*)(RegistryKey key);
using RegDeleteValueAFunction = std::int32_t(QV_WINAPI*)(RegistryKey key, const char* name);
using RegQueryInfoKeyAFunction = std::int32_t(QV_WINAPI*)(
    RegistryKey key, char* class_name, std::uint32_t* class_length, std::uint32_t* reserved,
    std::uint32_t* subkeys, std::uint32_t* max_subkey_length, std::uint32_t* max_class_length,
    std::uint32_t* values, std::uint32_t* max_value_name_length, std::uint32_t* max_value_length,
    std::uint32_t* security_descriptor_length, void* last_write_time);

extern const char* const UnnamedValueName;    // how a listing names the unnamed value

// One value as the listing found it.
struct RegistryValueRecord {
    Text name;  // UnnamedValueName when the name is empty or only blanks
    Text data;  // the data up to its first zero byte, bounded by the length the registry reported
    std::uint32_t type = REG_NONE;
    bool whole = true;  // false when non-zero bytes follow the first zero: data holds only a part
    std::uint32_t index = 0;  // where the listing found it
    Text listed_name;         // the name as the listing gave it, before the blanks rule
};

// How a read went, for callers that must not write back a value they could not read.
enum class RegistryReadStatus {
    Found,       // the value exists and its data is the whole text
    Absent,      // the whole key was listed and holds no such value
    Incomplete,  // the listing ended early, before it found the value: it may exist
    NotText,     // the value exists but is not a text, or holds more than its first zero-ended text
    Unrepresentable,  // the text here is not byte for byte what is stored (characters the ANSI
                      // code page cannot show, an odd byte count), or the value could not be
                      // checked against what is stored
};

// True when the value now holds the text; false after the failure box.
bool WriteRegistryValue(RegistryRoot root, const char* key_path, const char* name,
                        std::uint32_t type, const Text& text);

// The value's data as text, or "" when it is not found. Value names are matched as the
// registry matches them: letters A to Z without regard to case, and the name as stored (in
// UTF-16) must be exactly the one asked for, never a look-alike that the code page shows alike.
// The key is listed, and what the listing found is confirmed by asking the key for the value
// by its name: a listing by index skips a value when another one before it comes or goes
// meanwhile, so only the query can say a value is absent. Where the two keep disagreeing, the
// read is Incomplete. type, when given, receives the value's type where it was found.
Text ReadRegistryText(RegistryRoot root, const char* key_path, const char* name,
                      RegistryReadStatus* status = nullptr, std::uint32_t* type = nullptr);
Text FindRegistryValue(RegistryRoot root, const char* key_path, const char* name,
                       RegistryReadStatus* status = nullptr, std::uint32_t* type = nullptr);

// The value asked for by its name alone (as the registry matches names): its text as the A
// function gives it, checked against what is stored through the wide function, so that the
// status says whether it is exact; no listing. Absent only when the registry says there is no
// such value. type, when given, receives the value's type where it was found.
Text QueryRegistryText(RegistryRoot root, const char* key_path, const char* name,
                       RegistryReadStatus* status = nullptr, std::uint32_t* type = nullptr);

// Appends every value of the key, in the registry's order, and returns how many were appended.
// end_code, when given, receives the result that ended the listing: ERROR_NO_MORE_ITEMS when
// the listing is complete.
std::uint32_t EnumerateRegistryValues(List<RegistryValueRecord>& values, RegistryRoot root,
                                      const char* key_path, std::int32_t* end_code = nullptr);

// True when the value is gone: deleted, or not there to delete (whose box is shown all the same).
bool DeleteRegistryValue(RegistryRoot root, const char* key_path, const char* name);

// True when two value names are the same to the registry: ASCII letters compared without case,
// characters of several bytes in the system's code page compared whole.
bool SameValueName(const char* a, const char* b);
