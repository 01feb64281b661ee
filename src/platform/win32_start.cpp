// What the program does before anything else: it runs elevated from a folder its user can write
// to (a JDK unpacked into the downloads folder), and nothing from there may be taken for a part
// of the system.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32_platform.h"

void CloseLibrarySearch() {
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    // Windows 7 without its update KB2533623 and Windows XP have none.
    static SystemFunction set_default_directories_function = {
        "kernel32.dll", "SetDefaultDllDirectories", nullptr};
    auto set_default_directories =
        BoundOrNull<SetDefaultDllDirectoriesFunction>(set_default_directories_function);
    if (!set_default_directories || !set_default_directories(LOAD_LIBRARY_SEARCH_SYSTEM32))
        SetDllDirectoryA("");
}

void LeaveCurrentDirectory() {
    char system[MAX_PATH];
    UINT length = GetSystemDirectoryA(system, MAX_PATH);
    if (length > 0 && length < MAX_PATH) SetCurrentDirectoryA(system);
}
