#include <windows.h>

#include "ui/lifecycle.h"

int EndApplication();

namespace {

// The program runs elevated from a folder its user can write to (a JDK unpacked into the
// downloads folder): from here on, libraries are loaded from the system directory alone, never
// from the program's folder, the current directory or the Path. Systems without
// SetDefaultDllDirectories at least leave the current directory out.
void CloseLibrarySearch() {
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    auto set_default_directories = reinterpret_cast<SetDefaultDllDirectoriesFunction>(
        g_platform.FindExport(GetModuleHandleA("kernel32.dll"), "SetDefaultDllDirectories"));
    if (!set_default_directories || !set_default_directories(LOAD_LIBRARY_SEARCH_SYSTEM32))
        SetDllDirectoryA("");
}

// The program needs no current directory of its own; the one it was started with is the user's
// choice, and whatever a search or a started program finds there must not come from the user.
void LeaveCurrentDirectory() {
    char system[MAX_PATH];
    UINT length = GetSystemDirectoryA(system, MAX_PATH);
    if (length > 0 && length < MAX_PATH) SetCurrentDirectoryA(system);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    CloseLibrarySearch();
    LeaveCurrentDirectory();
    ApplicationMain();
    ExitProcess(static_cast<UINT>(EndApplication()));
}
