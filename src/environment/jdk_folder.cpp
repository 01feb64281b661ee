#include "environment/jdk_folder.h"

namespace {

// The size of the character at text[i] in a path, as the system's code page cuts it; a lead
// byte with nothing after it is a character of its own.
std::size_t CharacterAt(const char* text, std::size_t i, std::size_t length) {
    std::size_t n = CharacterLength(SystemCodePage(), text + i, length - i);
    return n < length - i ? n : length - i;
}

}  // namespace

Text RunDirectoryOf(const char* path, std::size_t length) {
    std::size_t last_backslash = length;  // none yet
    for (std::size_t i = 0; i < length;) {
        if (path[i] == '\\') last_backslash = i;
        i += CharacterAt(path, i, length);
    }
    if (last_backslash == length) return Text();
    return Text(path, last_backslash);
}

namespace {

// The end of the part of a name that starts at begin: the next backslash of its own, or length.
std::size_t PartEnd(const char* text, std::size_t begin, std::size_t length) {
    std::size_t i = begin;
    while (i < length && text[i] != '\\')
        i += CharacterAt(text, i, length);
    return i;
}

// True when no part of the name from begin on ends in a blank or a dot: Windows drops those
// when it opens a path, so "C:\jdk " would be opened as "C:\jdk", another folder.
bool PartsEndPlainly(const char* text, std::size_t begin, std::size_t length) {
    std::size_t last = length;  // where the part's last character starts; none yet
    for (std::size_t i = begin;;) {
        if (i == length || text[i] == '\\') {
            if (last != length && (text[last] == ' ' || text[last] == '.')) return false;
            if (i == length) return true;
            last = length;
            ++i;
            continue;
        }
        last = i;
        i += CharacterAt(text, i, length);
    }
}

bool StartsWith(const Text& text, const char* start, bool ignore_case) {
    for (std::size_t i = 0; start[i]; ++i) {
        if (i == text.size()) return false;
        unsigned char a = static_cast<unsigned char>(text[i]);
        unsigned char b = static_cast<unsigned char>(start[i]);
        if (ignore_case ? LowerAscii(a) != LowerAscii(b) : a != b) return false;
    }
    return true;
}

bool DriveLetter(unsigned char c) {
    char letter = LowerAscii(c);
    return letter >= 'a' && letter <= 'z';
}

// Path and CLASSPATH name the folder through %JAVA_HOME%, whose text Windows puts in as it is:
// a ';' in it would split their entries, and a folder that is not a full path would make
// entries that each program takes relative to its own current folder. A full path is "X:\...",
// the drive root "X:", or "\\server\share[\...]", no part of it ending in a blank or a dot.
// The device forms ("\\.\...", "\\?\GLOBALROOT\...") name no folder that every program can
// read in Path. Any other character is harmless there.
bool BreaksPathList(const Text& folder) {
    const char* p = folder.data();
    const std::size_t n = folder.size();
    for (std::size_t i = 0; i < n;) {
        if (p[i] == ';') return true;
        i += CharacterAt(p, i, n);
    }
    if (n >= 2 && DriveLetter(static_cast<unsigned char>(p[0])) && p[1] == ':') {
        if (n == 2) return false;
        return p[2] != '\\' || !PartsEndPlainly(p, 3, n);
    }
    if (n < 2 || p[0] != '\\' || p[1] != '\\') return true;
    std::size_t server_end = PartEnd(p, 2, n);
    if (server_end == 2 || server_end == n) return true;
    if (server_end == 3 && (p[2] == '?' || p[2] == '.')) return true;  // a device path
    if (PartEnd(p, server_end + 1, n) == server_end + 1) return true;
    return !PartsEndPlainly(p, 2, n);
}

}  // namespace

// "\\?\X:\..." and "\\?\UNC\server\share\..." (Windows gives the form the program was
// started with) name the folders "X:\..." and "\\server\share\...", the form every program
// reads in Path; every other text is given back as it is.
Text PlainFolderForm(const Text& folder) {
    if (StartsWith(folder, "\\\\?\\UNC\\", true)) return "\\" + folder.substr(7);
    if (StartsWith(folder, "\\\\?\\", false) && folder.size() >= 6 &&
        DriveLetter(static_cast<unsigned char>(folder[4])) && folder[5] == ':' &&
        (folder.size() == 6 || folder[6] == '\\'))
        return folder.substr(4);
    return folder;
}

RunDirectory RunDirectoryFromPaths(const Text& ansi_path, const List<std::uint16_t>& wide_path) {
    if (wide_path.empty()) return {Text(), FolderFault::NotInCodePage};
    // Only the folder must be exact: the program's own file name is not written anywhere. Its
    // A form may hold a backslash the wide name has not (a character the code page shows as a
    // backslash, such as U+FF3C under 1252 or U+00A5 under 932), so each backslash of its own
    // is tried, from the last, until the text before it is the wide folder.
    std::size_t wide_folder = 0;
    for (std::size_t i = 0; i < wide_path.size(); ++i)
        if (wide_path[i] == u'\\') wide_folder = i;
    Text folder = ansi_path;
    for (;;) {
        folder = RunDirectoryOf(folder.data(), folder.size());
        if (g_platform.AnsiMatchesWide(folder.data(), folder.size(), wide_path.data(),
                                       wide_folder))
            break;
        if (folder.empty()) return {Text(), FolderFault::NotInCodePage};
    }
    folder = PlainFolderForm(folder);
    if (BreaksPathList(folder)) return {Text(), FolderFault::BreaksPathList};
    return {folder, FolderFault::None};
}
