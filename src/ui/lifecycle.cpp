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

Text ReadWholePath(std::uint32_t (*read)(char* buffer, std::uint32_t capacity)) {
    for (std::uint32_t capacity = FirstPathCapacity;; capacity *= 2) {
        if (capacity > LongestPath) capacity = LongestPath;
        List<char> buffer(capacity);
        std::uint32_t length = read(buffer.data(), capacity);
        // A path that filled the buffer may have been cut: read it again with more room.
        if (length < capacity || capacity == LongestPath)
            return Text(buffer.data(), length < capacity ? length : 0);
    }
}
