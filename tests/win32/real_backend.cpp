#include <windows.h>

#include <gtest/gtest.h>

#include "contract/backend.h"
#include "platform/win32_platform.h"
#include "support/win32_helpers.h"

namespace {

std::vector<RecordedBox> g_boxes;

void RecordBox(const char* text, const char* title, unsigned style, const char* detail) {
    g_boxes.push_back({WithDetail(text, detail), title ? title : "", style, WindowEventsStopped()});
}

HKEY Root(RegistryRoot root) { return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(root)); }

const char* NameOrNull(const std::string& name) { return name.empty() ? nullptr : name.c_str(); }

// The key to write a test's values into; a failure to create it fails the test.
ScopedKey KeyToWrite(RegistryRoot root, const char* path) {
    ScopedKey key = CreateKey(Root(root), path);
    if (!key) ADD_FAILURE() << "cannot create the key " << path;
    return key;
}

}  // namespace

void UseRegistryUnderTest() {
    // The real registry functions stay bound; only the boxes are caught instead of shown.
    g_platform.MessageBox = RecordBox;
    g_boxes.clear();
}

std::vector<RecordedBox> RecordedBoxes() { return g_boxes; }

RegistryRoot ScratchRoot() { return CurrentUserRoot; }
const char* ScratchPath() { return "Software\\QuorvaneTest\\Scratch"; }

void RemoveKey(RegistryRoot root, const char* path) {
    RegDeleteTreeA(Root(root), path);
    RegDeleteKeyA(Root(root), path);
}

bool KeyExists(RegistryRoot root, const char* path) {
    return static_cast<bool>(OpenKey(Root(root), path, KEY_READ));
}

void PutRaw(RegistryRoot root, const char* path, const std::string& name, std::uint32_t type,
            const std::string& data, const char* file, int line) {
    ::testing::ScopedTrace called_from(file, line, "PutRaw");
    ScopedKey key = KeyToWrite(root, path);
    if (!key) return;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(data.empty() ? nullptr : data.data());
    LONG result = RegSetValueExA(key.get(), NameOrNull(name), 0, type, bytes,
                                 static_cast<DWORD>(data.size()));
    EXPECT_EQ(result, ERROR_SUCCESS) << "writing " << name.substr(0, 64);
}

bool GetRaw(RegistryRoot root, const char* path, const std::string& name, RawValue* out) {
    for (const RawValue& v : ListRaw(root, path)) {
        if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, v.name.c_str(), -1, name.c_str(),
                           -1) == CSTR_EQUAL) {
            *out = v;
            return true;
        }
    }
    return false;
}

void DeleteRaw(RegistryRoot root, const char* path, const std::string& name) {
    ScopedKey key = OpenKey(Root(root), path, KEY_ALL_ACCESS);
    if (key) RegDeleteValueA(key.get(), NameOrNull(name));
}

std::vector<RawValue> ListRaw(RegistryRoot root, const char* path) {
    ScopedKey key = OpenKey(Root(root), path, KEY_READ);
    return key ? ListValues(key.get()) : std::vector<RawValue>();
}

namespace {

// The native value calls take a counted name (UNICODE_STRING), so a zero inside it is kept.
struct CountedName {
    USHORT length;
    USHORT maximum_length;
    const wchar_t* buffer;
};

CountedName Counted(const std::u16string& name) {
    USHORT bytes = static_cast<USHORT>(name.size() * 2);
    return {bytes, bytes, reinterpret_cast<const wchar_t*>(name.data())};
}

template <class Function>
Function Native(const char* name) {
    return reinterpret_cast<Function>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), name)));
}

}  // namespace

void PutStoredValue(RegistryRoot root, const char* path, const std::u16string& name,
                    std::uint32_t type, const std::string& bytes, const char* file, int line) {
    ::testing::ScopedTrace called_from(file, line, "PutStoredValue");
    using NtSetValueKey = LONG(WINAPI*)(HANDLE, CountedName*, ULONG, ULONG, const void*, ULONG);
    ScopedKey key = KeyToWrite(root, path);
    auto set = Native<NtSetValueKey>("NtSetValueKey");
    ASSERT_TRUE(key && set);
    CountedName counted = Counted(name);
    EXPECT_EQ(set(key.get(), &counted, 0, type, bytes.data(), static_cast<ULONG>(bytes.size())), 0);
}

void DeleteStoredValue(RegistryRoot root, const char* path, const std::u16string& name) {
    using NtDeleteValueKey = LONG(WINAPI*)(HANDLE, CountedName*);
    ScopedKey key = OpenKey(Root(root), path, KEY_ALL_ACCESS);
    auto remove = Native<NtDeleteValueKey>("NtDeleteValueKey");
    if (!key || !remove) return;
    CountedName counted = Counted(name);
    remove(key.get(), &counted);
}

std::string StoredBytes(RegistryRoot root, const char* path, const std::u16string& name) {
    // Listed rather than queried: a name with a zero inside cannot be asked for by name.
    ScopedKey key = OpenKey(Root(root), path, KEY_READ);
    if (!key) return "<absent>";
    std::vector<wchar_t> listed(16384);
    std::vector<BYTE> data(1 << 20);
    for (DWORD index = 0;; ++index) {
        DWORD length = static_cast<DWORD>(listed.size());
        DWORD bytes = static_cast<DWORD>(data.size());
        if (RegEnumValueW(key.get(), index, listed.data(), &length, nullptr, nullptr, data.data(),
                          &bytes) != ERROR_SUCCESS)
            break;
        if (std::u16string(reinterpret_cast<const char16_t*>(listed.data()), length) == name)
            return std::string(reinterpret_cast<const char*>(data.data()), bytes);
    }
    return "<absent>";
}
