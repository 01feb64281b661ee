// Time from starting a program to its first visible window, under Wine: each program is started
// in turn, many times, and the median of each is printed in milliseconds.
//   start_timer <runs> <exe> [<exe> ...]
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Search {
    DWORD pid;
    bool found;
};

BOOL CALLBACK FindVisible(HWND window, LPARAM lparam) {
    auto* search = reinterpret_cast<Search*>(lparam);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == search->pid && IsWindowVisible(window) && !GetParent(window)) {
        search->found = true;
        return FALSE;
    }
    return TRUE;
}

double StartToVisible(const char* exe) {
    LARGE_INTEGER frequency, start, now;
    QueryPerformanceFrequency(&frequency);
    std::string command = std::string("\"") + exe + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    QueryPerformanceCounter(&start);
    if (!CreateProcessA(exe, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process))
        return -1;
    Search search = {process.dwProcessId, false};
    for (int i = 0; i < 20000 && !search.found; ++i) {
        EnumWindows(FindVisible, reinterpret_cast<LPARAM>(&search));
        if (!search.found) Sleep(1);
    }
    QueryPerformanceCounter(&now);
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, 5000);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    if (!search.found) return -1;
    return 1000.0 * static_cast<double>(now.QuadPart - start.QuadPart) /
           static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    int runs = std::atoi(argv[1]);
    std::vector<std::vector<double>> times(argc - 2);
    for (int run = 0; run < runs; ++run)
        for (int p = 2; p < argc; ++p) times[p - 2].push_back(StartToVisible(argv[p]));
    for (int p = 2; p < argc; ++p) {
        std::vector<double>& t = times[p - 2];
        std::sort(t.begin(), t.end());
        std::printf("%s\t%.1f\n", argv[p], t[t.size() / 2]);
    }
    return 0;
}
