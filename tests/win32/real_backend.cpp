#include <windows.h>

#include "contract/backend.h"

namespace {

std::vector<RecordedBox> g_boxes;

void RecordBox(const char* text, const char* title, unsigned style) {
    g_boxes.push_back({text ? text : "", title ? title : "", style});
}

HKEY Root(RegistryRoot root) { return reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(root)); }

HKEY Open(RegistryRoot root, const char* path, REGSAM access) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(Root(root), path, 0, access, &key) != ERROR_SUCCESS) return nullptr;
    return key;
}

const char* NameOrNull(const std::string& name) { return name.empty() ? nullptr : name.c_str(); }

// UTF-16 as stored, in the ANSI code page, every character kept (zeros too).
std::string Narrow(const wchar_t* text, DWORD characters) {
    if (characters == 0) return "";
    int bytes = WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(characters), nullptr, 0,
                                    nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, static_cast<int>(characters), &out[0], bytes, nullptr,
                        nullptr);
    return out;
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
    HKEY key = Open(root, path, KEY_READ);
    if (key) RegCloseKey(key);
    return key != nullptr;
}

void PutRaw(RegistryRoot root, const char* path, const std::string& name, std::uint32_t type,
            const std::string& data) {
    HKEY key = nullptr;
    RegCreateKeyExA(Root(root), path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    RegSetValueExA(key, NameOrNull(name), 0, type,
                   reinterpret_cast<const BYTE*>(data.empty() ? nullptr : data.data()),
                   static_cast<DWORD>(data.size()));
    RegCloseKey(key);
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
    HKEY key = Open(root, path, KEY_ALL_ACCESS);
    if (!key) return;
    RegDeleteValueA(key, NameOrNull(name));
    RegCloseKey(key);
}

void PutWide(RegistryRoot root, const char* path, const std::string& name, std::uint32_t type,
             const std::u16string& text) {
    HKEY key = nullptr;
    RegCreateKeyExA(Root(root), path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
    std::wstring wide_name(name.begin(), name.end());
    RegSetValueExW(key, wide_name.c_str(), 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                   static_cast<DWORD>((text.size() + 1) * 2));
    RegCloseKey(key);
}

std::u16string GetWide(RegistryRoot root, const char* path, const std::string& name) {
    HKEY key = Open(root, path, KEY_READ);
    if (!key) return u"<absent>";
    std::wstring wide_name(name.begin(), name.end());
    DWORD type = 0, bytes = 0;
    std::u16string out = u"<absent>";
    if (RegQueryValueExW(key, wide_name.c_str(), nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS) {
        out.assign(bytes / 2, u'\0');
        RegQueryValueExW(key, wide_name.c_str(), nullptr, &type,
                         reinterpret_cast<BYTE*>(&out[0]), &bytes);
    }
    RegCloseKey(key);
    return out;
}

// Read through the wide functions, which give the data as stored: the ANSI ones add a
// terminating zero to text that was stored without one.
std::vector<RawValue> ListRaw(RegistryRoot root, const char* path) {
    std::vector<RawValue> out;
    HKEY key = Open(root, path, KEY_READ);
    if (!key) return out;
    DWORD longest_name = 0, longest_data = 0;
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     &longest_name, &longest_data, nullptr, nullptr);
    std::vector<wchar_t> name(longest_name + 1);
    std::vector<BYTE> data(longest_data + 2);
    for (DWORD index = 0;; ++index) {
        DWORD name_length = static_cast<DWORD>(name.size());
        DWORD data_length = static_cast<DWORD>(data.size());
        DWORD type = 0;
        if (RegEnumValueW(key, index, name.data(), &name_length, nullptr, &type, data.data(),
                          &data_length) != ERROR_SUCCESS)
            break;
        RawValue v{Narrow(name.data(), name_length), type, ""};
        if (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ)
            v.data = Narrow(reinterpret_cast<const wchar_t*>(data.data()), data_length / 2);
        else
            v.data.assign(reinterpret_cast<const char*>(data.data()), data_length);
        out.push_back(v);
    }
    RegCloseKey(key);
    return out;
}

namespace {

struct CountedUnicodeString {  // UNICODE_STRING: a name may hold a zero
    USHORT length;
    USHORT maximum_length;
    const wchar_t* buffer;
};
using NtDeleteValueKeyFunction = LONG(WINAPI*)(HANDLE key, CountedUnicodeString* name);
using NtSetValueKeyFunction = LONG(WINAPI*)(HANDLE key, CountedUnicodeString* name, ULONG index,
                                            ULONG type, const void* data, ULONG size);

}  // namespace

void PutStoredValue(RegistryRoot root, const char* path, const std::u16string& name,
                    std::uint32_t type, const std::string& bytes) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(Root(root), path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    // The native call takes a counted name, so a zero inside it is kept.
    auto set = reinterpret_cast<NtSetValueKeyFunction>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtSetValueKey"));
    CountedUnicodeString counted = {static_cast<USHORT>(name.size() * 2),
                                    static_cast<USHORT>(name.size() * 2),
                                    reinterpret_cast<const wchar_t*>(name.data())};
    if (set) set(key, &counted, 0, type, bytes.data(), static_cast<ULONG>(bytes.size()));
    RegCloseKey(key);
}

std::string StoredBytes(RegistryRoot root, const char* path, const std::u16string& name) {
    // Listed rather than queried: a name with a zero inside cannot be asked for by name.
    HKEY key = Open(root, path, KEY_READ);
    if (!key) return "<absent>";
    std::string out = "<absent>";
    std::vector<wchar_t> listed(16384);
    std::vector<BYTE> data(1 << 20);
    for (DWORD index = 0;; ++index) {
        DWORD length = static_cast<DWORD>(listed.size());
        DWORD bytes = static_cast<DWORD>(data.size());
        if (RegEnumValueW(key, index, listed.data(), &length, nullptr, nullptr, data.data(),
                          &bytes) != ERROR_SUCCESS)
            break;
        if (std::u16string(reinterpret_cast<const char16_t*>(listed.data()), length) == name) {
            out.assign(reinterpret_cast<const char*>(data.data()), bytes);
            break;
        }
    }
    RegCloseKey(key);
    return out;
}

void DeleteStoredValue(RegistryRoot root, const char* path, const std::u16string& name) {
    HKEY key = Open(root, path, KEY_ALL_ACCESS);
    if (!key) return;
    auto remove = reinterpret_cast<NtDeleteValueKeyFunction>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtDeleteValueKey"));
    CountedUnicodeString counted = {static_cast<USHORT>(name.size() * 2),
                                    static_cast<USHORT>(name.size() * 2),
                                    reinterpret_cast<const wchar_t*>(name.data())};
    if (remove) remove(key, &counted);
    RegCloseKey(key);
}
