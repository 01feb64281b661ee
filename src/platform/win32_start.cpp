// What the program does before anything else: it runs elevated from a folder its user can write
// to (a JDK unpacked into the downloads folder), and nothing from there may be taken for a part
// of the system.
#include <windows.h>

#include "platform/platform.h"
#include "platform/win32_platform.h"

void CloseLibrarySearch() {
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    auto set_default_directories = reinterpret_cast<SetDefaultDllDirectoriesFunction>(
        g_platform.FindExport(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories"));
    if (!set_default_directories || !set_default_directories(LOAD_LIBRARY_SEARCH_SYSTEM32))
        SetDllDirectoryA("");
}

void LeaveCurrentDirectory() {
    char system[MAX_PATH];
    UINT length = GetSystemDirectoryA(system, MAX_PATH);
    if (length > 0 && length < MAX_PATH) SetCurrentDirectoryA(system);
}
