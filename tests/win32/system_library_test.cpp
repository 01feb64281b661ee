// System libraries come from the system directory only, never from beside the program.
#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <string>

#include "platform/platform.h"
#include "platform/win32_platform.h"

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string ModulePath(HMODULE module) {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(module, path, MAX_PATH);
    return std::string(path, n);
}

TEST(SystemLibrary, LoadsFromTheSystemDirectory) {
    char system[MAX_PATH];
    UINT n = GetSystemDirectoryA(system, MAX_PATH);
    ASSERT_GT(n, 0u);
    struct Case {
        const char* library;
        const char* function;
    } cases[] = {{"advapi32.dll", "RegCloseKey"},
                 {"Kernel32.dll", "GetVersion"},
                 {"Shell32.dll", "ShellExecuteA"}};
    for (const Case& c : cases) {
        void* library = g_platform.LoadSystemLibrary(c.library);
        ASSERT_NE(library, nullptr) << c.library;
        EXPECT_EQ(Lower(ModulePath(static_cast<HMODULE>(library))),
                  Lower(std::string(system, n) + "\\" + c.library));
        EXPECT_NE(g_platform.FindExport(library, c.function), nullptr) << c.function;
        EXPECT_EQ(g_platform.FindExport(library, "NoSuchFunctionAnywhere"), nullptr);
        g_platform.ReleaseLibrary(library);
    }
}

TEST(SystemLibrary, ALibraryBesideTheProgramIsNeverTaken) {
    // The ordinary search finds the planted library in the program's directory, and the library
    // says that it was loaded, and by whom...
    std::string program = ModulePath(nullptr);
    std::string marker = program.substr(0, program.rfind('\\')) + "\\quorvane_probe.dll.loaded";
    DeleteFileA(marker.c_str());
    HMODULE planted = LoadLibraryA("quorvane_probe.dll");
    ASSERT_NE(planted, nullptr) << "the probe library should lie beside the test program";
    FreeLibrary(planted);
    char recorded[MAX_PATH + 8] = "";
    if (FILE* in = std::fopen(marker.c_str(), "rb")) {
        recorded[std::fread(recorded, 1, sizeof recorded - 1, in)] = '\0';
        std::fclose(in);
    }
    DeleteFileA(marker.c_str());
    EXPECT_EQ(std::string(recorded), program + "\r\n");
    // ...the system-only load does not.
    EXPECT_EQ(g_platform.LoadSystemLibrary("quorvane_probe.dll"), nullptr);
}

// What the program does first: a library asked for by name is then found in the system
// directory, never beside the program, and the current directory is the system directory.
// The failures, one bit each.
unsigned FailuresOnceTheSearchIsClosed() {
    CloseLibrarySearch();
    LeaveCurrentDirectory();
    char system[MAX_PATH];
    char current[MAX_PATH];
    GetSystemDirectoryA(system, MAX_PATH);
    GetCurrentDirectoryA(MAX_PATH, current);
    HMODULE version = LoadLibraryA("version.dll");
    std::string expected = Lower(std::string(system) + "\\version.dll");
    return (LoadLibraryA("quorvane_probe.dll") != nullptr ? 1u : 0u) |
           (!version || Lower(ModulePath(version)) != expected ? 2u : 0u) |
           (Lower(current) != Lower(system) ? 4u : 0u);
}

// In a process of its own: a search once closed stays closed.
TEST(SystemLibraryDeathTest, OnceTheSearchIsClosedOnlyTheSystemDirectoryIsSearched) {
    EXPECT_EXIT(ExitProcess(FailuresOnceTheSearchIsClosed()), ::testing::ExitedWithCode(0), "");
}

}  // namespace
