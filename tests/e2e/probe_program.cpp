// Stands in for a program that Quorvane's users run: built as bin\java.exe of the sample JDK, and
// as the browser registered for web pages. It says who it is and records how it was started, by
// which program and in which current directory, in a file beside itself named after it
// (java.exe.txt, browser.exe.txt).
#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <cstring>

namespace {

// The file name of the process that started this one; "" when it is gone.
void ParentName(char* name, std::size_t size) {
    name[0] = '\0';
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    DWORD parent = 0;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        if (entry.th32ProcessID == GetCurrentProcessId()) parent = entry.th32ParentProcessID;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        if (parent && entry.th32ProcessID == parent)
            std::snprintf(name, size, "%s", entry.szExeFile);
    CloseHandle(snapshot);
}

}  // namespace

int main() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH - 4);
    path[n] = '\0';
    std::printf("QUORVANE-PROBE %s\n", path);
    std::strcat(path, ".txt");
    char parent[MAX_PATH];
    ParentName(parent, sizeof parent);
    char directory[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, directory);
    if (FILE* record = std::fopen(path, "ab")) {
        std::fprintf(record, "ARGS:%s\r\nPARENT:%s\r\nDIR:%s\r\n", GetCommandLineA(), parent,
                     directory);
        std::fclose(record);
    }
    return 0;
}
