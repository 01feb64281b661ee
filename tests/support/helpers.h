// Helpers that every test uses: texts, stored values and the boxes a test saw, said once.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "registry/store.h"

// The registry's values the program itself never names: other types of data, and the current
// user's root, where the tests keep keys of their own. Win32 sources have them from
// <windows.h>.
#ifndef REG_BINARY
#define REG_BINARY (3)
#endif
#ifndef REG_DWORD
#define REG_DWORD (4)
#endif
#ifndef REG_MULTI_SZ
#define REG_MULTI_SZ (7)
#endif
constexpr RegistryRoot CurrentUserRoot = 0x80000001;  // HKEY_CURRENT_USER

// One value as the registry stores it, names and data in the ANSI code page (or the one the
// reader asked for). Every test, the in-memory registry and the driver hold values in it.
struct RawValue {
    std::string name;
    std::uint32_t type = 0;  // REG_NONE
    std::string data;
};

// The types whose data the registry keeps in UTF-16 and converts for the A functions: the texts,
// and lists of texts.
inline bool StoredAsUtf16(std::uint32_t type) { return IsTextType(type) || type == REG_MULTI_SZ; }

// A message box the program showed, or is expected to show: every test and the driver record
// boxes in it. Texts are the program's GBK bytes where it is caught on its way to the screen,
// UTF-8 where it is read from the screen; a box read from the screen has the part of its style
// that shows (the driver's AnswerBox).
struct RecordedBox {
    std::string text;
    std::string title;
    unsigned style = 0;
    bool events_stopped = false;  // whether window events had stopped when it was shown
};

// A box's text as the user reads it: detail (a box's ANSI text, Path's entries) in the place of
// the text's first %s.
inline std::string WithDetail(const char* text, const char* detail) {
    std::string out = text ? text : "";
    std::size_t at = out.find("%s");
    if (detail && at != std::string::npos) out.replace(at, 2, detail);
    return out;
}

// Boxes shown since the registry under test was chosen (contract/backend.h), and their texts.
std::vector<RecordedBox> RecordedBoxes();
inline std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const RecordedBox& b : RecordedBoxes()) texts.push_back(b.text);
    return texts;
}

inline std::string Str(const Text& text) { return std::string(text.data(), text.size()); }

// "D0B4..." for a test to compare exact bytes.
inline std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A text of exactly `bytes` bytes, the pattern repeated.
inline std::string Filled(std::size_t bytes, const char* pattern = "C:\\Tools\\bin;") {
    std::string out;
    while (out.size() < bytes) out += pattern;
    out.resize(bytes);
    return out;
}

// What the registry holds for a text written without its terminating zero: the registry adds
// one to non-empty text data.
inline std::string Stored(const std::string& text) { return text.empty() ? text : text + '\0'; }

// The text of stored data: the data without its one terminating zero.
inline std::string TextOf(const std::string& data) {
    return !data.empty() && data.back() == '\0' ? data.substr(0, data.size() - 1) : data;
}
inline std::string TextOf(const RawValue& v) { return TextOf(v.data); }

// The bytes of a UTF-16 text, as the registry stores text data.
inline std::string Utf16(const std::u16string& text) {
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

// How a test failure names a read's status.
inline void PrintTo(RegistryReadStatus status, std::ostream* os) {
    static const char* const names[] = {"Found", "Absent", "Incomplete", "NotText",
                                        "Unrepresentable"};
    const unsigned i = static_cast<unsigned>(status);
    if (i < sizeof names / sizeof names[0])
        *os << names[i];
    else
        *os << "status " << i;
}
