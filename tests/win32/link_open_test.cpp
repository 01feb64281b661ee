// Each way the link label opens an address, on its own: through the desktop's shell, which
// starts the browser in its own process, and through the shell bound in this process. The
// browser is the stand-in program, registered for a scheme of the test's own (under
// HKEY_CLASSES_ROOT: Wine's does not take in the user's own classes); it records its command
// line and the program that started it.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/win32_helpers.h"
#include "ui/desktop_shell.h"
#include "ui/link_label.h"

namespace {

const char* const Scheme = "quorvane-test";
const char* const SchemeKey = "quorvane-test";

std::string ProgramDirectory() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string program(path, n);
    return program.substr(0, program.rfind('\\'));
}

// The stand-in registered for the test's scheme while the guard lives.
struct RegisteredScheme {
    RegisteredScheme() {
        std::string command = "\"" + ProgramDirectory() + "\\probe_program.exe\" \"%1\"";
        std::string command_key = std::string(SchemeKey) + "\\shell\\open\\command";
        HKEY key = nullptr;
        if (RegCreateKeyA(HKEY_CLASSES_ROOT, SchemeKey, &key) == ERROR_SUCCESS) {
            RegSetValueExA(key, "URL Protocol", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
            RegCloseKey(key);
        }
        if (RegCreateKeyA(HKEY_CLASSES_ROOT, command_key.c_str(), &key) == ERROR_SUCCESS) {
            RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                           static_cast<DWORD>(command.size() + 1));
            RegCloseKey(key);
        }
    }
    ~RegisteredScheme() { RegDeleteTreeA(HKEY_CLASSES_ROOT, SchemeKey); }
    RegisteredScheme(const RegisteredScheme&) = delete;
    RegisteredScheme& operator=(const RegisteredScheme&) = delete;
};

struct Route {
    const char* name;
    bool (*open)(const char* address);
    const char* started_by;
};

const Route Routes[] = {
    {"the desktop's shell", OpenAsDesktopUser, "explorer.exe"},
    {"the shell in this process", OpenWithShell, "win32_tests.exe"},
};

TEST(LinkOpening, EachRouteStartsTheRegisteredProgramWithTheAddress) {
    RegisteredScheme registered;
    std::string record = ProgramDirectory() + "\\probe_program.exe.txt";
    std::string address = std::string(Scheme) + "://qvane.test/page";
    for (const Route& route : Routes) {
        DeleteFileA(record.c_str());
        ASSERT_TRUE(route.open(address.c_str())) << route.name;
        std::string recorded = WaitForRecord(record);
        EXPECT_NE(recorded.find(" \"" + address + "\"\r\n"), std::string::npos)
            << route.name << ": " << recorded;
        EXPECT_NE(recorded.find(std::string("PARENT:") + route.started_by + "\r\n"),
                  std::string::npos)
            << route.name << ": " << recorded;
    }
    DeleteFileA(record.c_str());
}

TEST(LinkOpening, EachRouteFailsWhereNothingIsRegistered) {
    for (const Route& route : Routes)
        EXPECT_FALSE(route.open("quorvane-unregistered://qvane.test")) << route.name;
}

}  // namespace
