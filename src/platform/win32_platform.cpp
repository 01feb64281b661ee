#include <windows.h>

#include <cstring>

#include "platform/platform.h"
#include "platform/win32_platform.h"

namespace {

volatile bool g_events_stopped = false;

// Only from the system directory: the program runs elevated from a folder the user can write
// to, and a library of the same name placed there must never be loaded instead.
void* LoadSystemLibrary(const char* name) {
    char path[MAX_PATH + 64];
    UINT length = GetSystemDirectoryA(path, MAX_PATH);
    std::size_t name_length = std::strlen(name);
    if (length == 0 || length >= MAX_PATH || length + 1 + name_length >= sizeof path)
        return nullptr;
    path[length] = '\\';
    std::memcpy(path + length + 1, name, name_length + 1);
    // Its own dependencies are then sought beside it, in the system directory, too.
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void* FindExport(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void ReleaseLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

void ShowBox(const char* text, const char* title, unsigned style) {
    MessageBoxA(nullptr, text, title, style);
}

void* Allocate(std::size_t bytes) { return HeapAlloc(GetProcessHeap(), 0, bytes); }
void Release(void* block) { HeapFree(GetProcessHeap(), 0, block); }

void StopEvents() { g_events_stopped = true; }
void EndProcess(int exit_code) { ExitProcess(static_cast<UINT>(exit_code)); }

}  // namespace

PlatformServices g_platform = {LoadSystemLibrary, FindExport, ReleaseLibrary, ShowBox,
                               Allocate,          Release,    StopEvents,     EndProcess};

bool WindowEventsStopped() { return g_events_stopped; }
