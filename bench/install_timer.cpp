// Install against the real Environment key of the prefix, with a Path of the given size: the
// median time of one InstallJavaEnvironment in milliseconds. The key is put back afterwards.
//   install_timer <path bytes> <runs>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "environment/actions.h"
#include "registry/store.h"

namespace {

void NoBox(const char*, const char*, unsigned, const char*) {}

void SetPath(const std::string& data) {
    HKEY key = nullptr;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, EnvironmentKeyPath, 0, KEY_ALL_ACCESS, &key);
    RegSetValueExA(key, "Path", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                   static_cast<DWORD>(data.size() + 1));
    RegCloseKey(key);
}

std::string GetPath() {
    HKEY key = nullptr;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, EnvironmentKeyPath, 0, KEY_READ, &key);
    std::vector<char> data(2 << 20);
    DWORD size = static_cast<DWORD>(data.size()), type = 0;
    RegQueryValueExA(key, "Path", nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size);
    RegCloseKey(key);
    return std::string(data.data());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    std::size_t bytes = std::strtoul(argv[1], nullptr, 10);
    int runs = std::atoi(argv[2]);
    g_platform.MessageBox = NoBox;
    JdkHome = "C:\\Program Files\\Java\\jdk1.8.0";
    std::string original = GetPath();
    std::string path;
    while (path.size() < bytes) path += "C:\\Program Files\\Tools\\bin;";
    path.resize(bytes);

    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        SetPath(path);
        QueryPerformanceCounter(&start);
        InstallJavaEnvironment();
        QueryPerformanceCounter(&end);
        times.push_back(1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
                        static_cast<double>(frequency.QuadPart));
    }
    bool whole = GetPath() == path + JdkBinPathFragment;
    SetPath(original);
    HKEY key = nullptr;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, EnvironmentKeyPath, 0, KEY_ALL_ACCESS, &key);
    RegDeleteValueA(key, "JAVA_HOME");
    RegDeleteValueA(key, "CLASSPATH");
    RegCloseKey(key);
    std::sort(times.begin(), times.end());
    std::printf("%.2f\t%s\n", times[times.size() / 2], whole ? "whole" : "WRONG");
    return whole ? 0 : 1;
}
