#include "app/lifecycle.h"

#include "environment/actions.h"
#include "app/fatal.h"

namespace {

constexpr std::uint32_t FirstPathCapacity = 260;  // MAX_PATH, with the terminating zero
constexpr std::uint32_t LongestPath = 32768;      // what a Windows path can hold at most

}  // namespace

int ApplicationMain() {
    // Before anything that can fail.
    g_platform.ReportFatal = ReportFatalError;
    g_platform.ReportAllocationFailure = ReportFatalAllocationFailure;
    g_library.StartApplication();
    g_library.RegisterExitRoutine(ReleaseGlobals);
    g_library.CreateStartupWindow();
    g_library.RunEventLoop();
    return 0;
}

void OnMainWindowCreated() {
    Text run_directory = g_library.GetRunDirectory();
    JdkHome.swap(run_directory);  // the old text goes with run_directory
    JdkHomeFault = g_library.GetRunDirectoryFault();
}

void ReleaseGlobals() { Text().swap(JdkHome); }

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
