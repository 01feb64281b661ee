// Stands in for a program that Quorvane's users run: built as bin\java.exe of the sample JDK, and
// as the browser registered for web pages. It says who it is and records how it was started, in
// a file beside itself named after it (java.exe.txt, browser.exe.txt).
#include <windows.h>

#include <cstdio>
#include <cstring>

int main() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH - 4);
    path[n] = '\0';
    std::printf("QUORVANE-PROBE %s\n", path);
    std::strcat(path, ".txt");
    if (FILE* record = std::fopen(path, "ab")) {
        std::fprintf(record, "ARGS:%s\r\n", GetCommandLineA());
        std::fclose(record);
    }
    return 0;
}
