#include "registry/store.h"

#include <cstring>

const char* const WriteFailureText = "写入值失败";
const char* const WriteFailureTitle = "失败";
const char* const DeleteFailureText = "无法删除指定的项";
const char* const DeleteFailureTitle = "删除值时出现错误";
const char* const MissingExportFormat = "无法找到指定DLL库文件中的输出命令“%s”";
const char* const MissingLibraryExportFormat = "无法找到指定DLL库文件“%s”中的输出命令“%s”";
const char* const UnnamedValueName = "默认";

namespace {

// ---- Binding: each function is looked up by name at its first call and kept for the run.

enum RegistryFunction {
    CreateKey, SetValue, EnumValue, CloseKey, DeleteValue, QueryInfoKey, EnumValueWide
};

struct RegistryBinding {
    const char* name;
    const char* library;  // null: sought in SearchedLibraries
    void* address;
};

RegistryBinding g_bindings[] = {
    {"RegCreateKeyA", nullptr, nullptr},
    {"RegSetValueExA", "advapi32.dll", nullptr},
    {"RegEnumValueA", nullptr, nullptr},
    {"RegCloseKey", nullptr, nullptr},
    {"RegDeleteValueA", "advapi32.dll", nullptr},
    {"RegQueryInfoKeyA", "advapi32.dll", nullptr},
    {"RegEnumValueW", "advapi32.dll", nullptr},
};

const char* const SearchedLibraries[] = {"Kernel32.dll", "Gdi32.dll",  "User32.dll",
                                         "Advapi32.dll", "Mpr.dll",    "Shell32.dll"};

void* FindInLibrary(const char* library_name, const char* function_name) {
    void* library = g_platform.LoadSystemLibrary(library_name);
    if (!library) return nullptr;
    void* address = g_platform.FindExport(library, function_name);
    // A library that provides the function stays loaded for as long as the binding is used.
    if (!address) g_platform.ReleaseLibrary(library);
    return address;
}

void* Bound(RegistryFunction which) {
    RegistryBinding& binding = g_bindings[which];
    if (binding.address) return binding.address;
    char message[512];
    if (binding.library) {
        binding.address = FindInLibrary(binding.library, binding.name);
        if (!binding.address) {
            FormatMessageText(message, sizeof message, MissingLibraryExportFormat, binding.library,
                              binding.name);
            EndInFatalError(message);
        }
        return binding.address;
    }
    for (const char* library : SearchedLibraries) {
        binding.address = FindInLibrary(library, binding.name);
        if (binding.address) return binding.address;
    }
    FormatMessageText(message, sizeof message, MissingExportFormat, binding.name, nullptr);
    EndInFatalError(message);
}

template <class Function>
Function Bind(RegistryFunction which) {
    return reinterpret_cast<Function>(Bound(which));
}

RegistryKey RootKey(RegistryRoot root) {
    return reinterpret_cast<RegistryKey>(static_cast<std::uintptr_t>(root));
}

// The registry takes no name as the key's unnamed value.
const char* NameOrNull(const char* name) { return name && *name ? name : nullptr; }

// A key opened (or created) for one operation and closed when it ends.
class OpenedKey {
public:
    OpenedKey(RegistryRoot root, const char* path) {
        Bind<RegCreateKeyAFunction>(CreateKey)(RootKey(root), path, &handle_);
    }
    ~OpenedKey() {
        if (handle_) Bind<RegCloseKeyFunction>(CloseKey)(handle_);
    }
    OpenedKey(const OpenedKey&) = delete;
    OpenedKey& operator=(const OpenedKey&) = delete;
    RegistryKey handle() const { return handle_; }

private:
    RegistryKey handle_ = nullptr;
};

// True when the name holds nothing but ASCII blanks and full-width blanks (A1 A1).
bool OnlyBlanks(const char* name, std::size_t length) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
    for (std::size_t i = 0; i < length;) {
        if (p[i] == 0x20) {
            ++i;
        } else if (p[i] >= 0x80) {
            if (i + 1 >= length) return true;  // a lone lead byte at the end counts for nothing
            if (p[i] != 0xA1 || p[i + 1] != 0xA1) return false;
            i += 2;
        } else {
            return false;
        }
    }
    return true;
}

constexpr std::uint32_t MinimumCapacity = 255;
constexpr std::uint32_t MaximumNameCapacity = 2 * 16384;  // 16,383 characters of two bytes each
constexpr int MaximumRetries = 12;

}  // namespace

bool SameValueName(const char* a, const char* b) {
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a ? a : "");
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b ? b : "");
    for (;;) {
        if (!*x || !*y) return !*x && !*y;
        if (*x >= 0x80 || *y >= 0x80) {
            // A two-byte character is compared whole: its second byte is no letter.
            if (x[0] != y[0] || x[1] != y[1]) return false;
            if (!x[1]) return true;
            x += 2;
            y += 2;
        } else {
            if (LowerAscii(*x) != LowerAscii(*y)) return false;
            ++x;
            ++y;
        }
    }
}

void ForgetRegistryBindings() {
    for (RegistryBinding& binding : g_bindings) binding.address = nullptr;
}

void WriteRegistryValue(RegistryRoot root, const char* key_path, const char* name,
                        std::uint32_t type, const Text& text) {
    std::int32_t result;
    {
        OpenedKey key(root, key_path);
        const unsigned char* data =
            text.empty() ? nullptr : reinterpret_cast<const unsigned char*>(text.data());
        result = Bind<RegSetValueExAFunction>(SetValue)(key.handle(), NameOrNull(name), 0, type,
                                                         data,
                                                         static_cast<std::uint32_t>(text.size()));
    }
    if (result != ERROR_SUCCESS) ShowMessageBox(WriteFailureText, WriteFailureTitle, MB_ICONERROR);
}

void DeleteRegistryValue(RegistryRoot root, const char* key_path, const char* name) {
    std::int32_t result;
    {
        OpenedKey key(root, key_path);
        result = Bind<RegDeleteValueAFunction>(DeleteValue)(key.handle(), NameOrNull(name));
    }
    if (result != ERROR_SUCCESS)
        ShowMessageBox(DeleteFailureText, DeleteFailureTitle, MB_ICONERROR);
}

std::uint32_t EnumerateRegistryValues(List<RegistryValueRecord>& values, RegistryRoot root,
                                      const char* key_path, std::int32_t* end_code) {
    OpenedKey key(root, key_path);

    // Size the buffers once from what the key says of its longest name and data, so that every
    // value fits at the first call. Names are counted in characters there, and a character of
    // the ANSI code page may take two bytes.
    std::uint32_t longest_name = 0, longest_data = 0;
    std::uint32_t name_capacity = MinimumCapacity, data_capacity = MinimumCapacity;
    if (Bind<RegQueryInfoKeyAFunction>(QueryInfoKey)(key.handle(), nullptr, nullptr, nullptr,
                                                     nullptr, nullptr, nullptr, nullptr,
                                                     &longest_name, &longest_data, nullptr,
                                                     nullptr) == ERROR_SUCCESS) {
        if (2 * longest_name + 2 > name_capacity) name_capacity = 2 * longest_name + 2;
        if (longest_data + 2 > data_capacity) data_capacity = longest_data + 2;
    }
    List<char> name(name_capacity);
    List<unsigned char> data(data_capacity);

    auto enumerate = Bind<RegEnumValueAFunction>(EnumValue);
    std::uint32_t index = 0;
    int retries = 0;
    std::int32_t result;
    for (;;) {
        std::uint32_t name_length = static_cast<std::uint32_t>(name.size());
        std::uint32_t data_length = static_cast<std::uint32_t>(data.size());
        std::uint32_t type = REG_NONE;
        result = enumerate(key.handle(), index, name.data(), &name_length, nullptr, &type,
                           data.data(), &data_length);
        if (result == ERROR_MORE_DATA && retries < MaximumRetries) {
            // The value grew since the key was measured. The data length now holds the size
            // needed; the name buffer is not usable after this answer, so the same index is
            // asked again with room for both.
            ++retries;
            if (data_length > data.size())
                data.resize(data_length + 2);
            else if (name.size() < MaximumNameCapacity)
                name.resize(name.size() * 2 > MaximumNameCapacity ? MaximumNameCapacity
                                                                  : name.size() * 2);
            else
                data.resize(data.size() * 2);
            continue;
        }
        if (result != ERROR_SUCCESS) break;
        retries = 0;

        RegistryValueRecord record;
        std::size_t name_bytes = name_length < name.size() ? name_length : name.size();
        name_bytes = strnlen(name.data(), name_bytes);
        record.name = OnlyBlanks(name.data(), name_bytes) ? Text(UnnamedValueName)
                                                          : Text(name.data(), name_bytes);

        // Bounded by what the registry wrote: empty data stays empty, and data stored without
        // its terminating zero ends where the registry says it ends.
        std::size_t data_bytes = data_length < data.size() ? data_length : data.size();
        const unsigned char* zero =
            static_cast<const unsigned char*>(std::memchr(data.data(), 0, data_bytes));
        std::size_t text_bytes = zero ? static_cast<std::size_t>(zero - data.data()) : data_bytes;
        record.data.assign(reinterpret_cast<const char*>(data.data()), text_bytes);
        for (std::size_t i = text_bytes; i < data_bytes; ++i)
            if (data[i] != 0) record.whole = false;
        record.type = type;
        record.index = index;

        values.push_back(static_cast<RegistryValueRecord&&>(record));
        ++index;
    }
    if (end_code) *end_code = result;
    return index;
}

namespace {

// The registry keeps text in UTF-16 and its A functions put '?' for a character that the ANSI
// code page cannot show; written back, such a text would lose those characters. So a text that
// was found is compared with the stored one, read by the wide function at the same index.
bool StoredAsRead(RegistryRoot root, const char* key_path, const RegistryValueRecord& record) {
    OpenedKey key(root, key_path);
    // Every character takes at least one byte in the code page, so the data the A function gave
    // bounds the number of UTF-16 characters stored (the first zero and those after it included).
    std::size_t characters = record.data.size() + 2;
    List<std::uint16_t> name(MaximumNameCapacity / 2 + 1);
    List<std::uint16_t> data(characters + 8);
    auto enumerate = Bind<RegEnumValueWFunction>(EnumValueWide);
    std::uint32_t data_bytes, type = REG_NONE;
    std::int32_t result;
    for (int attempt = 0;; ++attempt) {
        std::uint32_t name_length = static_cast<std::uint32_t>(name.size());
        data_bytes = static_cast<std::uint32_t>(data.size() * 2);
        result = enumerate(key.handle(), record.index, name.data(), &name_length, nullptr, &type,
                           reinterpret_cast<unsigned char*>(data.data()), &data_bytes);
        // More zeros after the text than the A data showed: ask again with the size needed.
        if (result != ERROR_MORE_DATA || attempt > 0 || data_bytes <= data.size() * 2) break;
        data.resize(data_bytes / 2 + 1);
    }
    if (result != ERROR_SUCCESS || type != record.type) return false;
    std::size_t stored = data_bytes / 2;
    std::size_t text = 0;
    while (text < stored && data[text] != 0) ++text;
    return g_platform.AnsiMatchesWide(record.data.data(), record.data.size(), data.data(), text);
}

}  // namespace

Text FindRegistryValue(RegistryRoot root, const char* key_path, const char* name,
                       RegistryReadStatus* status) {
    List<RegistryValueRecord> values;
    std::int32_t end_code = ERROR_SUCCESS;
    EnumerateRegistryValues(values, root, key_path, &end_code);
    RegistryReadStatus found = end_code == ERROR_NO_MORE_ITEMS ? RegistryReadStatus::Absent
                                                                : RegistryReadStatus::Incomplete;
    Text result;
    if (name && *name) {
        for (RegistryValueRecord& record : values) {
            if (!SameValueName(record.name.c_str(), name)) continue;
            bool text = record.type == REG_SZ || record.type == REG_EXPAND_SZ;
            found = text && record.whole ? RegistryReadStatus::Found : RegistryReadStatus::NotText;
            if (found == RegistryReadStatus::Found && !StoredAsRead(root, key_path, record))
                found = RegistryReadStatus::Unrepresentable;
            result = static_cast<Text&&>(record.data);
            break;
        }
    }
    if (status) *status = found;
    return result;
}

Text ReadRegistryText(RegistryRoot root, const char* key_path, const char* name,
                      RegistryReadStatus* status) {
    return FindRegistryValue(root, key_path, name, status);
}
