// A library placed beside the tests, as someone could place one beside the program. Loaded, it
// says so: it adds the path of the process that loaded it to a file named after itself with
// ".loaded" added (shcore.dll.loaded). It needs nothing but kernel32, so that a copy of it can
// stand in for any system library's name without asking for itself.
#include <windows.h>

extern "C" __declspec(dllexport) int QuorvaneProbe() { return 42; }

extern "C" BOOL WINAPI ProbeEntry(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    char marker[MAX_PATH + 8];
    DWORD length = GetModuleFileNameA(self, marker, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return TRUE;
    lstrcpyA(marker + length, ".loaded");
    HANDLE file = CreateFileA(marker, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return TRUE;
    char process[MAX_PATH + 2];
    DWORD process_length = GetModuleFileNameA(nullptr, process, MAX_PATH);
    process[process_length++] = '\r';
    process[process_length++] = '\n';
    DWORD written = 0;
    WriteFile(file, process, process_length, &written, nullptr);
    CloseHandle(file);
    return TRUE;
}
