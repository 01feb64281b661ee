#include "registry/store.h"

#include <cstring>

const char* const UnnamedValueName = "默认";

namespace {

// ---- Binding: each function is looked up by name at its first call and kept for the run.

enum RegistryFunction {
    CreateKey, SetValue, EnumValue, CloseKey, DeleteValue, QueryInfoKey, EnumValueWide,
    QueryValue, QueryValueWide
};

// Where a binding names no library, its function is sought in SearchedLibraries, in order.
SystemFunction g_bindings[] = {
    {nullptr, "RegCreateKeyA", nullptr},
    {"advapi32.dll", "RegSetValueExA", nullptr},
    {nullptr, "RegEnumValueA", nullptr},
    {nullptr, "RegCloseKey", nullptr},
    {"advapi32.dll", "RegDeleteValueA", nullptr},
    {"advapi32.dll", "RegQueryInfoKeyA", nullptr},
    {"advapi32.dll", "RegEnumValueW", nullptr},
    {"advapi32.dll", "RegQueryValueExA", nullptr},
    {"advapi32.dll", "RegQueryValueExW", nullptr},
};

const char* const SearchedLibraries[] = {"Kernel32.dll", "Gdi32.dll",  "User32.dll",
                                         "Advapi32.dll", "Mpr.dll",    "Shell32.dll"};

// A registry function the store cannot do without: one that cannot be bound ends the program.
void* BoundAddressOrFatal(RegistryFunction which) {
    SystemFunction& binding = g_bindings[which];
    void* address = BindSystemFunction(binding, SearchedLibraries,
                                       sizeof SearchedLibraries / sizeof SearchedLibraries[0]);
    if (address) return address;
    char message[512];
    if (binding.library)
        FormatMessageText(message, sizeof message,
                          FatalMessageText(FatalMessage::MissingLibraryExport), binding.library,
                          binding.name);
    else
        FormatMessageText(message, sizeof message, FatalMessageText(FatalMessage::MissingExport),
                          binding.name, nullptr);
    EndInFatalError(message);
}

// The same as its own type: never null, unlike BoundOrNull.
template <class Function>
Function BoundOrFatal(RegistryFunction which) {
    return reinterpret_cast<Function>(BoundAddressOrFatal(which));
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
        BoundOrFatal<RegCreateKeyAFunction>(CreateKey)(RootKey(root), path, &handle_);
    }
    ~OpenedKey() {
        if (handle_) BoundOrFatal<RegCloseKeyFunction>(CloseKey)(handle_);
    }
    OpenedKey(const OpenedKey&) = delete;
    OpenedKey& operator=(const OpenedKey&) = delete;
    RegistryKey handle() const { return handle_; }

private:
    RegistryKey handle_ = nullptr;
};

// True when the name holds nothing but ASCII blanks and full-width blanks (the two-byte
// character A1 A1), read character by character in the system's code page.
bool OnlyBlanks(const char* name, std::size_t length) {
    const AnsiCodePage& code_page = SystemCodePage();
    const unsigned char* p = reinterpret_cast<const unsigned char*>(name);
    for (std::size_t i = 0; i < length;) {
        std::size_t n = CharacterLength(code_page, name + i, length - i);
        if (n > length - i) return true;  // a lone lead byte at the end counts for nothing
        bool blank = (n == 1 && p[i] == 0x20) || (n == 2 && p[i] == 0xA1 && p[i + 1] == 0xA1);
        if (!blank) return false;
        i += n;
    }
    return true;
}

constexpr std::uint32_t MinimumCapacity = 255;
// 16,383 UTF-16 characters, each of up to three bytes in the ANSI code page (UTF-8).
constexpr std::uint32_t LongestNameCharacters = 16384;
constexpr std::uint32_t MaximumNameCapacity = 3 * LongestNameCharacters;
constexpr int MaximumRetries = 12;
// Listings whose result the query by name did not confirm, before the read gives up.
constexpr int MaximumListings = 6;

}  // namespace

bool SameValueName(const char* a, const char* b) {
    const AnsiCodePage& code_page = SystemCodePage();
    const char* x = a ? a : "";
    const char* y = b ? b : "";
    const std::size_t x_length = std::strlen(x), y_length = std::strlen(y);
    std::size_t i = 0;
    while (i < x_length && i < y_length) {
        std::size_t n = CharacterLength(code_page, x + i, x_length - i);
        if (n == 1) {
            if (LowerAscii(static_cast<unsigned char>(x[i])) !=
                LowerAscii(static_cast<unsigned char>(y[i])))
                return false;
        } else {
            // A character of several bytes is compared whole: none of its bytes is a letter.
            if (n > x_length - i) n = x_length - i;
            if (y_length - i < n || std::memcmp(x + i, y + i, n) != 0) return false;
        }
        i += n;
    }
    return i == x_length && i == y_length;
}

// The tests' way back to a store that has bound nothing (declared in
// tests/support/memory_registry.h): it needs the table of bindings, which is the store's own.
void ForgetRegistryBindings() {
    for (SystemFunction& binding : g_bindings) binding.address = nullptr;
}

bool WriteRegistryValue(RegistryRoot root, const char* key_path, const char* name,
                        std::uint32_t type, const Text& text) {
    std::int32_t result;
    {
        OpenedKey key(root, key_path);
        const unsigned char* data =
            text.empty() ? nullptr : reinterpret_cast<const unsigned char*>(text.data());
        result = BoundOrFatal<RegSetValueExAFunction>(SetValue)(
            key.handle(), NameOrNull(name), 0, type, data, static_cast<std::uint32_t>(text.size()));
    }
    if (result == ERROR_SUCCESS) return true;
    ShowBox(Box::WriteFailure);
    return false;
}

bool DeleteRegistryValue(RegistryRoot root, const char* key_path, const char* name) {
    std::int32_t result;
    {
        OpenedKey key(root, key_path);
        result = BoundOrFatal<RegDeleteValueAFunction>(DeleteValue)(key.handle(), NameOrNull(name));
    }
    if (result == ERROR_SUCCESS) return true;
    ShowBox(Box::DeleteFailure);
    return result == ERROR_FILE_NOT_FOUND;
}

namespace {

// The buffers of one listing, sized once from what the key says of its longest name and data,
// so that every value fits at the first call. Names are counted in characters there, and a
// character of the ANSI code page may take up to three bytes.
struct ListingBuffers {
    List<char> name;
    List<unsigned char> data;
};

ListingBuffers MeasuredBuffers(RegistryKey key) {
    std::uint32_t longest_name = 0, longest_data = 0;
    std::uint32_t name_capacity = MinimumCapacity, data_capacity = MinimumCapacity;
    if (BoundOrFatal<RegQueryInfoKeyAFunction>(QueryInfoKey)(
            key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longest_name,
            &longest_data, nullptr, nullptr) == ERROR_SUCCESS) {
        if (3 * longest_name + 3 > name_capacity) name_capacity = 3 * longest_name + 3;
        if (longest_data + 2 > data_capacity) data_capacity = longest_data + 2;
    }
    return {List<char>(name_capacity), List<unsigned char>(data_capacity)};
}

// After ERROR_MORE_DATA the value grew since the key was measured. The data length then holds
// the size needed; the name buffer is not usable after this answer, so the same index is asked
// again with room for both: the data as it asked, else a larger name, else more data.
void GrowForRetry(ListingBuffers& buffers, std::uint32_t needed_data) {
    List<char>& name = buffers.name;
    List<unsigned char>& data = buffers.data;
    if (needed_data > data.size())
        data.resize(needed_data + 2);
    else if (name.size() < MaximumNameCapacity)
        name.resize(name.size() * 2 > MaximumNameCapacity ? MaximumNameCapacity
                                                          : name.size() * 2);
    else
        data.resize(data.size() * 2);
}

// The name the listing gave: up to the length it reported and its first zero.
Text ListedName(const List<char>& name, std::uint32_t name_length) {
    std::size_t name_bytes = name_length < name.size() ? name_length : name.size();
    return Text(name.data(), strnlen(name.data(), name_bytes));
}

// An empty name, or one of blanks only, is the key's unnamed value.
Text ValueNameOf(const Text& listed_name) {
    return OnlyBlanks(listed_name.data(), listed_name.size()) ? Text(UnnamedValueName)
                                                               : listed_name;
}

// Bounded by what the registry wrote: empty data stays empty, and data stored without its
// terminating zero ends where the registry says it ends. The text is the data up to its first
// zero; it is whole when only zeros follow.
void TakeData(RegistryValueRecord& record, const List<unsigned char>& data,
              std::uint32_t data_length) {
    std::size_t data_bytes = data_length < data.size() ? data_length : data.size();
    const unsigned char* zero =
        static_cast<const unsigned char*>(std::memchr(data.data(), 0, data_bytes));
    std::size_t text_bytes = zero ? static_cast<std::size_t>(zero - data.data()) : data_bytes;
    record.data.assign(reinterpret_cast<const char*>(data.data()), text_bytes);
    for (std::size_t i = text_bytes; i < data_bytes; ++i)
        if (data[i] != 0) record.whole = false;
}

}  // namespace

std::uint32_t EnumerateRegistryValues(List<RegistryValueRecord>& values, RegistryRoot root,
                                      const char* key_path, std::int32_t* end_code) {
    OpenedKey key(root, key_path);
    ListingBuffers buffers = MeasuredBuffers(key.handle());

    auto enumerate = BoundOrFatal<RegEnumValueAFunction>(EnumValue);
    std::uint32_t index = 0;
    int retries = 0;
    std::int32_t result;
    for (;;) {
        std::uint32_t name_length = static_cast<std::uint32_t>(buffers.name.size());
        std::uint32_t data_length = static_cast<std::uint32_t>(buffers.data.size());
        std::uint32_t type = REG_NONE;
        result = enumerate(key.handle(), index, buffers.name.data(), &name_length, nullptr,
                           &type, buffers.data.data(), &data_length);
        if (result == ERROR_MORE_DATA && retries < MaximumRetries) {
            ++retries;
            GrowForRetry(buffers, data_length);
            continue;
        }
        if (result != ERROR_SUCCESS) break;
        retries = 0;

        RegistryValueRecord record;
        record.listed_name = ListedName(buffers.name, name_length);
        record.name = ValueNameOf(record.listed_name);
        TakeData(record, buffers.data, data_length);
        record.type = type;
        record.index = index;

        values.push_back(static_cast<RegistryValueRecord&&>(record));
        ++index;
    }
    if (end_code) *end_code = result;
    return index;
}

namespace {

// True when the stored name is the one the A listing gave: its A form, up to its first zero
// (where the A listing ends a name), is the listed name byte for byte.
bool ListedAs(const Text& listed_name, const std::uint16_t* name, std::size_t name_length) {
    std::size_t characters = 0;
    while (characters < name_length && name[characters] != 0) ++characters;
    std::size_t bytes = g_platform.AnsiFromWide(name, characters, nullptr, 0);
    if (bytes != listed_name.size()) return false;
    List<char> ansi(bytes + 1);
    g_platform.AnsiFromWide(name, characters, ansi.data(), bytes);
    return std::memcmp(ansi.data(), listed_name.data(), bytes) == 0;
}

// True when the A text is exactly the text data stored (stored_bytes bytes of UTF-16): data of
// an odd byte count, or with more than zeros after its first zero, cannot come back from it,
// nor can characters the A functions replaced.
bool StoredTextIs(const Text& ansi, const List<std::uint16_t>& stored, std::size_t stored_bytes) {
    if (stored_bytes % 2 != 0) return false;
    const std::size_t units = stored_bytes / 2;
    std::size_t text = 0;
    while (text < units && stored[text] != 0) ++text;
    for (std::size_t i = text; i < units; ++i)
        if (stored[i] != 0) return false;
    return g_platform.AnsiMatchesWide(ansi.data(), ansi.size(), stored.data(), text);
}

// What the registry stores at a listed value's index, set against what the A listing gave.
enum class StoredForm {
    Exact,      // the name and the text are byte for byte what is stored
    LookAlike,  // another value, whose stored name the code page only shows like the one listed
    Different,  // the text is not what is stored, or the value could not be checked
    Moved,      // another value is at that index now: the key changed since it was listed
};

// The registry keeps names and text in UTF-16, and its A functions put '?' or a look-alike for a
// character that the ANSI code page cannot show; written back, such a text would lose those
// characters. So a value that was found is read again by the wide function at the same index.
StoredForm StoredFormOf(RegistryRoot root, const char* key_path,
                        const RegistryValueRecord& record) {
    OpenedKey key(root, key_path);
    // Every character takes at least one byte in the code page, so the data the A function gave
    // nearly bounds the number of UTF-16 characters stored; one retry covers the rest.
    List<std::uint16_t> name(LongestNameCharacters + 1);
    List<std::uint16_t> data(record.data.size() + 10);
    auto enumerate = BoundOrFatal<RegEnumValueWFunction>(EnumValueWide);
    std::uint32_t name_length = 0, data_bytes = 0, type = REG_NONE;
    std::int32_t result;
    for (int attempt = 0;; ++attempt) {
        name_length = static_cast<std::uint32_t>(name.size());
        data_bytes = static_cast<std::uint32_t>(data.size() * 2);
        result = enumerate(key.handle(), record.index, name.data(), &name_length, nullptr, &type,
                           reinterpret_cast<unsigned char*>(data.data()), &data_bytes);
        if (result != ERROR_MORE_DATA || attempt > 0 || data_bytes <= data.size() * 2) break;
        data.resize(data_bytes / 2 + 1);
    }
    // Nothing at that index any more, or more than was listed: the key changed meanwhile.
    if (result != ERROR_SUCCESS || data_bytes > data.size() * 2) return StoredForm::Moved;
    if (name_length > name.size()) name_length = static_cast<std::uint32_t>(name.size());
    bool name_exact = g_platform.AnsiMatchesWide(record.listed_name.data(),
                                                 record.listed_name.size(), name.data(),
                                                 name_length);
    if (name_exact && type != record.type) return StoredForm::Different;

    bool data_exact = StoredTextIs(record.data, data, data_bytes);
    if (name_exact) return data_exact ? StoredForm::Exact : StoredForm::Different;
    // Another name, which the A listing showed like the wanted one (a look-alike, or a name cut
    // at a zero): another value, whatever its data holds. Only a name the listing never gave
    // means the key changed since it was listed, and then nothing is assumed.
    return ListedAs(record.listed_name, name.data(), name_length) ? StoredForm::LookAlike
                                                                    : StoredForm::Moved;
}

// What one listing says of the value: its record's text and status, and the name the listing
// gave it, by which the key is then asked.
struct ListedValue {
    Text data;
    RegistryReadStatus status = RegistryReadStatus::Incomplete;
    Text listed_name;
    std::uint32_t type = REG_NONE;
    bool moved = false;  // the key changed between the listing and the check
};

ListedValue FindInListing(RegistryRoot root, const char* key_path, const char* name) {
    List<RegistryValueRecord> values;
    std::int32_t end_code = ERROR_SUCCESS;
    EnumerateRegistryValues(values, root, key_path, &end_code);
    ListedValue found;
    found.status = end_code == ERROR_NO_MORE_ITEMS ? RegistryReadStatus::Absent
                                                   : RegistryReadStatus::Incomplete;
    found.listed_name = name;
    for (RegistryValueRecord& record : values) {
        if (!SameValueName(record.name.c_str(), name)) continue;
        if (IsTextType(record.type) && record.whole) {
            StoredForm form = StoredFormOf(root, key_path, record);
            if (form == StoredForm::LookAlike) continue;
            found.moved = form == StoredForm::Moved;
            found.status = form == StoredForm::Exact ? RegistryReadStatus::Found
                                                     : RegistryReadStatus::Unrepresentable;
        } else {
            found.status = RegistryReadStatus::NotText;
        }
        found.data = static_cast<Text&&>(record.data);
        found.listed_name = static_cast<Text&&>(record.listed_name);
        found.type = record.type;
        break;
    }
    return found;
}

// A value's data by its name: through the A function, which gives the text as every listing
// does, or the wide one, which gives what is stored. A value that grows between two calls asks
// for more each time; one that keeps growing is left unread (ERROR_MORE_DATA).
template <class Query, class Name, class Unit>
std::int32_t QueryByName(Query query, RegistryKey key, const Name* name, List<Unit>& data,
                         std::uint32_t& type, std::uint32_t& data_bytes) {
    std::int32_t answer;
    for (int attempt = 0;; ++attempt) {
        data_bytes = static_cast<std::uint32_t>(data.size() * sizeof(Unit));
        answer = query(key, name, nullptr, &type, reinterpret_cast<unsigned char*>(data.data()),
                       &data_bytes);
        if (answer != ERROR_MORE_DATA || attempt == MaximumRetries) break;
        data.resize(data_bytes / sizeof(Unit) + 2);
    }
    // Never past the buffer, whatever the registry says it wrote.
    if (answer == ERROR_SUCCESS && data_bytes > data.size() * sizeof(Unit))
        answer = ERROR_MORE_DATA;
    return answer;
}

}  // namespace

Text QueryRegistryText(RegistryRoot root, const char* key_path, const char* name,
                       RegistryReadStatus* status, std::uint32_t* type) {
    const char* asked = name && *name ? name : nullptr;
    const std::size_t name_bytes = asked ? std::strlen(asked) : 0;
    List<std::uint16_t> wide_name(g_platform.WideFromAnsi(asked, name_bytes, nullptr, 0) + 1);
    g_platform.WideFromAnsi(asked, name_bytes, wide_name.data(), wide_name.size() - 1);

    OpenedKey key(root, key_path);
    RegistryValueRecord record;
    List<unsigned char> data(MinimumCapacity + 1);
    std::uint32_t data_bytes = 0;
    std::int32_t answer = QueryByName(BoundOrFatal<RegQueryValueExAFunction>(QueryValue),
                                      key.handle(), asked, data, record.type, data_bytes);
    RegistryReadStatus found = RegistryReadStatus::Incomplete;
    if (answer == ERROR_FILE_NOT_FOUND) {
        found = RegistryReadStatus::Absent;
    } else if (answer == ERROR_SUCCESS) {
        TakeData(record, data, data_bytes);
        found = IsTextType(record.type) && record.whole ? RegistryReadStatus::Found
                                                        : RegistryReadStatus::NotText;
    }
    if (found == RegistryReadStatus::Found) {
        // The A text may have lost characters that the code page cannot show: set against
        // what is stored, through the wide function.
        List<std::uint16_t> stored(record.data.size() + 10);
        std::uint32_t type = REG_NONE, stored_bytes = 0;
        answer = QueryByName(BoundOrFatal<RegQueryValueExWFunction>(QueryValueWide),
                             key.handle(), asked ? wide_name.data() : nullptr, stored, type,
                             stored_bytes);
        bool exact = answer == ERROR_SUCCESS && type == record.type &&
                     StoredTextIs(record.data, stored, stored_bytes);
        if (!exact) found = answer == ERROR_SUCCESS ? RegistryReadStatus::Unrepresentable
                                                    : RegistryReadStatus::Incomplete;
    }
    if (found == RegistryReadStatus::Absent || found == RegistryReadStatus::Incomplete) {
        record.data.clear();
        record.type = REG_NONE;
    }
    if (status) *status = found;
    if (type) *type = record.type;
    return static_cast<Text&&>(record.data);
}

Text FindRegistryValue(RegistryRoot root, const char* key_path, const char* name,
                       RegistryReadStatus* status, std::uint32_t* type) {
    ListedValue found;
    if (name && *name) {
        for (int listing = 0; listing < MaximumListings; ++listing) {
            found = FindInListing(root, key_path, name);
            if (found.moved) {
                found.status = RegistryReadStatus::Incomplete;
                continue;
            }
            // What the listing could not read whole is refused anyway: no second opinion.
            if (found.status != RegistryReadStatus::Found &&
                found.status != RegistryReadStatus::Absent)
                break;
            // A name of blanks only is listed as the unnamed value's, never by itself: no
            // listing can find it, and none missed it.
            if (found.status == RegistryReadStatus::Absent && OnlyBlanks(name, std::strlen(name)))
                break;
            // The key asked by the name the listing gave; for an absent value, the one asked.
            RegistryReadStatus asked;
            std::uint32_t asked_type = REG_NONE;
            Text named =
                QueryRegistryText(root, key_path, found.listed_name.c_str(), &asked, &asked_type);
            if (asked == found.status && named == found.data && asked_type == found.type) break;
            found.status = RegistryReadStatus::Incomplete;
        }
    } else {
        found = FindInListing(root, key_path, "");  // no value is listed without a name
    }
    if (found.status == RegistryReadStatus::Incomplete ||
        found.status == RegistryReadStatus::Absent) {
        found.data.clear();
        found.type = REG_NONE;
    }
    if (status) *status = found.status;
    if (type) *type = found.type;
    return static_cast<Text&&>(found.data);
}

Text ReadRegistryText(RegistryRoot root, const char* key_path, const char* name,
                      RegistryReadStatus* status, std::uint32_t* type) {
    return FindRegistryValue(root, key_path, name, status, type);
}
