#include "ui/lifecycle.h"

#include "environment/actions.h"
#include "ui/fatal.h"

namespace {

constexpr std::uint32_t FirstPathCapacity = 260;  // MAX_PATH, with the terminating zero
constexpr std::uint32_t LongestPath = 32768;      // what a Windows path can hold at most

}  // namespace

int ApplicationMain() {
    g_platform.ReportFatal = ReportFatalError;  // before anything that can fail
    g_library.StartApplication();
    g_library.RegisterExitRoutine(ReleaseGlobals);
    g_library.CreateStartupWindow();
    g_library.RunEventLoop();
    return 0;
}

void OnMainWindowCreated() {
    Text run_directory = g_library.GetRunDirectory();
    JdkHome.swap(run_directory);  // the old text goes with run_directory
    JdkHomeExact = g_library.RunDirectoryIsExact();
}

void ReleaseGlobals() { Text().swap(JdkHome); }

Text RunDirectoryOf(const char* path, std::size_t length, bool (*is_lead_byte)(unsigned char)) {
    std::size_t last_backslash = length;  // none yet
    for (std::size_t i = 0; i < length;) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (c == '\\') last_backslash = i;
        i += is_lead_byte(c) && i + 1 < length ? 2 : 1;
    }
    if (last_backslash == length) return Text();
    return Text(path, last_backslash);
}

namespace {

template <class Char>
List<Char> ReadWhole(std::uint32_t (*read)(Char* buffer, std::uint32_t capacity)) {
    for (std::uint32_t capacity = FirstPathCapacity;; capacity *= 2) {
        if (capacity > LongestPath) capacity = LongestPath;
        List<Char> buffer(capacity);
        std::uint32_t length = read(buffer.data(), capacity);
        // A path that (nearly) filled the buffer may have been cut: read it again with more
        // room. Nearly, because a two-byte character that does not fit is left out whole.
        if (length + 2 < capacity) {
            buffer.resize(length);
            return buffer;
        }
        if (capacity == LongestPath) return List<Char>();
    }
}

}  // namespace

Text ReadWholePath(std::uint32_t (*read)(char* buffer, std::uint32_t capacity)) {
    List<char> path = ReadWhole(read);
    return Text(path.data(), path.size());
}

List<std::uint16_t> ReadWholeWidePath(std::uint32_t (*read)(std::uint16_t* buffer,
                                                            std::uint32_t capacity)) {
    return ReadWhole(read);
}

RunDirectory RunDirectoryFromPaths(const Text& ansi_path, const List<std::uint16_t>& wide_path,
                                   bool (*is_lead_byte)(unsigned char)) {
    if (wide_path.empty()) return {Text(), false};
    // Only the folder must be exact: the program's own file name is not written anywhere.
    std::size_t wide_folder = 0;
    for (std::size_t i = 0; i < wide_path.size(); ++i)
        if (wide_path[i] == u'\\') wide_folder = i;
    Text folder = RunDirectoryOf(ansi_path.data(), ansi_path.size(), is_lead_byte);
    if (!g_platform.AnsiMatchesWide(folder.data(), folder.size(), wide_path.data(), wide_folder))
        return {Text(), false};
    return {folder, true};
}
