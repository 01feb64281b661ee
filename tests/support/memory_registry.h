// An in-memory registry and fake system services for host tests. It keeps the contract of the
// real registry functions that the store relies on (names matched without regard to ASCII
// case, ERROR_MORE_DATA with the needed size written back, ERROR_NO_MORE_ITEMS, the unnamed
// value, types kept, keys created on open), records every call and every box, and fails any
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
#include "support/helpers.h"

struct MemoryValue {
    std::string name;
    std::uint32_t type;
    std::string data;           // what the A functions give
    std::u16string stored = u"";  // when set, what is stored, with characters the code page
                                  // cannot show (data then holds '?' for them)
    std::u16string stored_name = u"";  // when set, the name as stored, which name only shows
                                       // as the code page can (a look-alike, or cut at a zero)
    std::string odd_byte = "";  // a last byte of stored text data that makes no character
};

struct ProcessEnded {  // thrown by the fake EndProcess, so a test can watch a fatal end
    int exit_code;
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

    std::vector<RecordedBox> boxes;
    bool events_stopped = false;

    // System libraries: lower-cased library name -> exported function name -> address.
    std::map<std::string, std::map<std::string, void*>> exports;
    std::vector<std::string> loaded, released;  // library names, in call order

    long allocations = 0;
    long fail_allocation_at = -1;  // index of the allocation that fails

    std::vector<MemoryValue>& Key(RegistryRoot root, const std::string& path);
    MemoryValue* Find(RegistryRoot root, const std::string& path, const std::string& name);
    void Put(RegistryRoot root, const std::string& path, const std::string& name,
             std::uint32_t type, const std::string& data);
    bool HasKey(RegistryRoot root, const std::string& path) const;
    void RemoveKey(RegistryRoot root, const std::string& path);
    long Count(const std::string& function) const;
};

// The registry and the services the fakes use. UseMemoryPlatform empties it, points
// g_platform at the fakes and forgets the store's bindings.
MemoryRegistry& Memory();
void UseMemoryPlatform();

// The code page the fakes and the core cut texts by; UseMemoryPlatform sets GBK.
AnsiCodePage GbkCodePage();
AnsiCodePage ShiftJisCodePage();
AnsiCodePage Windows1252CodePage();
AnsiCodePage Utf8CodePage();
void UseCodePage(const AnsiCodePage& code_page);

// How the fakes turn text between the code page and UTF-16: a character of GBK, Shift-JIS or
// 1252 becomes one unit that gives its bytes back, UTF-8 is decoded; from UTF-16, a character
// that the code page lacks becomes a look-alike or '?' (under 1252 a full-width form its ASCII
// character, as Wine's best fit does).
std::u16string WideOfAnsi(const std::string& ansi);
std::string AnsiOfWide(const std::u16string& wide);

// A value as the registry stores it: a UTF-16 name (a look-alike, a zero inside) and exact data.
void PutStored(RegistryRoot root, const std::string& path, const std::u16string& name,
               std::uint32_t type, const std::string& bytes);

// The fake registry functions, as a system library would export them.
std::int32_t QV_WINAPI MemoryRegCreateKeyA(RegistryKey root, const char* path, RegistryKey* key);
std::int32_t QV_WINAPI MemoryRegCloseKey(RegistryKey key);

// The text of a value of the in-memory registry (support/helpers.h); "<absent>" for none.
inline std::string TextOf(const MemoryValue* v) { return v ? TextOf(v->data) : "<absent>"; }

// The data as RegSetValueExA stores it: like the real one, the registry ends non-empty text
// data with a zero when it has none, and keeps '?' for a lead byte that ends the text.
std::string AsStored(std::uint32_t type, std::string data);
