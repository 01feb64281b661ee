// Stands in for a program that Quorvane's users run: built as bin\java.exe of the sample JDK, and
// as the browser registered for web pages. It says who it is and records how it was started, by
// which program, how it was to be shown (SW_SHOW is 5, SW_HIDE 0; "default" when its starter
// did not say) and in which current directory, in a file beside itself named after it
// (java.exe.txt, browser.exe.txt). The record is UTF-8, whatever the code page, so that it
// compares with the driver's own texts as they are.
#include <windows.h>

#include <tlhelp32.h>

#include <cstdio>
#include <cstring>

namespace {

void PutUtf8(FILE* out, const wchar_t* text) {
    char utf8[4 * 32768];
    int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
    if (n > 0) std::fputs(utf8, out);
}

// The file name of the process that started this one; "" when it is gone.
void ParentName(wchar_t* name, std::size_t size) {
    name[0] = L'\0';
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return;
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    DWORD parent = 0;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID == GetCurrentProcessId()) parent = entry.th32ParentProcessID;
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry))
        if (parent && entry.th32ProcessID == parent) lstrcpynW(name, entry.szExeFile, size);
    CloseHandle(snapshot);
}

}  // namespace

int main() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH - 4);
    path[n] = '\0';
    std::printf("QUORVANE-PROBE %s\n", path);  // read by cmd, in the ANSI code page
    wchar_t record_path[MAX_PATH + 8];
    DWORD wide_n = GetModuleFileNameW(nullptr, record_path, MAX_PATH);
    lstrcpyW(record_path + wide_n, L".txt");
    wchar_t parent[MAX_PATH];
    ParentName(parent, MAX_PATH);
    wchar_t directory[MAX_PATH] = L"";
    GetCurrentDirectoryW(MAX_PATH, directory);
    if (FILE* record = _wfopen(record_path, L"ab")) {
        std::fputs("ARGS:", record);
        PutUtf8(record, GetCommandLineW());
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        GetStartupInfoW(&startup);
        if (startup.dwFlags & STARTF_USESHOWWINDOW)
            std::fprintf(record, "\r\nSHOW:%u", static_cast<unsigned>(startup.wShowWindow));
        else
            std::fputs("\r\nSHOW:default", record);
        std::fputs("\r\nPARENT:", record);
        PutUtf8(record, parent);
        std::fputs("\r\nDIR:", record);
        PutUtf8(record, directory);
        std::fputs("\r\n", record);
        std::fclose(record);
    }
    return 0;
}
