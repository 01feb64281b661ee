// The component library on Windows: start-up, the start-up window, the event loop and the
// orderly end, as ApplicationMain uses them.
#include <windows.h>

#include "platform/win32_platform.h"
#include "app/fatal.h"
#include "app/lifecycle.h"
#include "app/win32_library.h"
#include "ui/main_window.h"

namespace {

RunDirectory g_run_directory = {Text(), FolderFault::None};
int g_quit_code = 0;

std::uint32_t ReadModuleFileName(char* buffer, std::uint32_t capacity) {
    return GetModuleFileNameA(nullptr, buffer, capacity);
}

std::uint32_t ReadWideModuleFileName(std::uint16_t* buffer, std::uint32_t capacity) {
    return GetModuleFileNameW(nullptr, reinterpret_cast<wchar_t*>(buffer), capacity);
}

void StartApplication() {
    g_run_directory = RunDirectoryFromPaths(ReadWholePath(ReadModuleFileName),
                                            ReadWholeWidePath(ReadWideModuleFileName));
}

void CreateStartupWindow() {
    g_window_message_filter = HandleWindowKey;
    if (!CreateMainWindow(GetModuleHandleA(nullptr), OnMainWindowCreated))
        ReportFatalError(FatalMessageText(FatalMessage::WindowLoadFailure));
}

void RunEventLoop() {
    MSG message;
    for (;;) {
        BOOL result = GetMessageA(&message, nullptr, 0, 0);
        if (result == 0) break;  // the quit request
        if (result == -1) continue;
        DispatchProgramMessage(message);
    }
    g_quit_code = static_cast<int>(message.wParam);
}

Text GetRunDirectory() { return g_run_directory.text; }
FolderFault GetRunDirectoryFault() { return g_run_directory.fault; }

}  // namespace

ComponentLibrary g_library = {StartApplication, KeepExitRoutine, CreateStartupWindow,
                              RunEventLoop, GetRunDirectory, GetRunDirectoryFault};

int EndApplication() {
    g_platform.StopEvents();
    RunExitRoutine();
    Text().swap(g_run_directory.text);
    return g_quit_code;
}
