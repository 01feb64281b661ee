// How an address is opened: by the desktop's shell alone, which starts the browser in its own
// process. The browser is the stand-in program, registered for a scheme (under
// HKEY_CLASSES_ROOT: Wine's does not take in the user's own classes); it records its command
// line and the program that started it. Where the shell is gone, finds no desktop or hangs, a
// fake takes its place (support/fake_desktop_shell.h).
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "support/fake_desktop_shell.h"
#include "support/win32_helpers.h"
#include "ui/desktop_shell.h"
#include "ui/link_label.h"

namespace {

std::string ProgramDirectory() {
    char path[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string program(path, n);
    return program.substr(0, program.rfind('\\'));
}

std::string Record() { return ProgramDirectory() + "\\probe_program.exe.txt"; }

// The stand-in registered as the open command of a scheme while the guard lives; the scheme's
// own command, if it had one, is put back afterwards.
class RegisteredScheme {
public:
    explicit RegisteredScheme(const std::string& scheme)
        : scheme_(scheme), command_key_(scheme + "\\shell\\open\\command") {
        existed_ = static_cast<bool>(OpenKey(HKEY_CLASSES_ROOT, scheme.c_str(), KEY_READ));
        if (ScopedKey old = OpenKey(HKEY_CLASSES_ROOT, command_key_.c_str(), KEY_READ)) {
            char text[1024] = "";
            DWORD size = sizeof text - 1, type = 0;
            if (RegQueryValueExA(old.get(), nullptr, nullptr, &type,
                                 reinterpret_cast<BYTE*>(text), &size) == ERROR_SUCCESS) {
                had_command_ = true;
                old_type_ = type;
                old_command_.assign(text, size);
            }
        }
        if (ScopedKey key = CreateKey(HKEY_CLASSES_ROOT, scheme.c_str()))
            RegSetValueExA(key.get(), "URL Protocol", 0, REG_SZ,
                           reinterpret_cast<const BYTE*>(""), 1);
        std::string command = "\"" + ProgramDirectory() + "\\probe_program.exe\" \"%1\"";
        SetCommand(REG_SZ, std::string(command.c_str(), command.size() + 1));
    }
    ~RegisteredScheme() {
        if (!existed_) RegDeleteTreeA(HKEY_CLASSES_ROOT, scheme_.c_str());
        else if (had_command_) SetCommand(old_type_, old_command_);
    }
    RegisteredScheme(const RegisteredScheme&) = delete;
    RegisteredScheme& operator=(const RegisteredScheme&) = delete;

private:
    void SetCommand(DWORD type, const std::string& data) {
        if (ScopedKey key = CreateKey(HKEY_CLASSES_ROOT, command_key_.c_str()))
            RegSetValueExA(key.get(), nullptr, 0, type, reinterpret_cast<const BYTE*>(data.data()),
                           static_cast<DWORD>(data.size()));
    }
    std::string scheme_, command_key_;
    bool existed_ = false, had_command_ = false;
    DWORD old_type_ = REG_SZ;
    std::string old_command_;
};

const char* const TestAddress = "quorvane-test://qvane.test/page";

TEST(LinkOpening, TheDesktopShellStartsTheRegisteredProgramWithTheAddress) {
    RegisteredScheme registered("quorvane-test");
    DeleteFileA(Record().c_str());
    ASSERT_TRUE(OpenAddressAsDesktopUser(TestAddress));
    std::string recorded = WaitForRecord(Record());
    EXPECT_NE(recorded.find(" \"" + std::string(TestAddress) + "\"\r\n"), std::string::npos)
        << recorded;
    EXPECT_NE(recorded.find("PARENT:explorer.exe\r\n"), std::string::npos) << recorded;
    DeleteFileA(Record().c_str());
}

// The shell answers, but has nothing to open the address with (its ShellExecute: S_FALSE).
TEST(LinkOpening, FailsWhereTheShellFindsNothingToOpenItWith) {
    EXPECT_FALSE(OpenAddressAsDesktopUser("quorvane-unregistered://qvane.test"));
}

TEST(LinkOpening, FailsAtOnceWhenTheShellIsGoneHasNoDesktopOrNoDesktopObject) {
    RegisteredScheme registered("quorvane-test");
    const struct {
        const char* name;
        ShellAnswer answer;
    } cases[] = {
        {"no shell", ShellAnswer::Gone},
        {"no desktop", ShellAnswer::NoDesktop},
        {"no desktop object", ShellAnswer::NoDispatch},
    };
    for (const auto& c : cases) {
        DeleteFileA(Record().c_str());
        UsingFakeShell shell(c.answer);
        DWORD start = GetTickCount();
        EXPECT_FALSE(OpenAddressAsDesktopUser(TestAddress)) << c.name;
        EXPECT_LT(GetTickCount() - start, 1000u) << c.name;
        EXPECT_EQ(g_fake_shell.calls, 1) << c.name;
        EXPECT_TRUE(g_fake_shell.in_apartment) << c.name << ": asked outside a COM apartment";
    }
    EXPECT_EQ(WaitForRecord(Record(), 1000), "") << "nothing may be started in the shell's place";
}

// The shell hangs: the press gives up at the limit, a press meanwhile asks nothing, and when the
// shell answers at last, nothing is handed to it any more.
TEST(LinkOpening, AnAddressTheShellHasNotTakenWithinTheLimitIsNeverHandedOver) {
    RegisteredScheme registered("quorvane-test");
    DeleteFileA(Record().c_str());
    {
        UsingFakeShell shell(ShellAnswer::Hangs);
        DWORD start = GetTickCount();
        EXPECT_FALSE(OpenAddressAsDesktopUser(TestAddress));
        DWORD took = GetTickCount() - start;
        EXPECT_GE(took, DesktopShellTimeLimit - 50);
        EXPECT_LT(took, DesktopShellTimeLimit + 1000);

        start = GetTickCount();
        EXPECT_FALSE(OpenAddressAsDesktopUser(TestAddress)) << "the shell is still busy";
        EXPECT_LT(GetTickCount() - start, 200u);
        EXPECT_EQ(g_fake_shell.calls, 1);
        shell.LetGo();  // the real window list comes back, late
    }
    EXPECT_EQ(WaitForRecord(Record(), 3000), "") << "a late answer started the browser";
    // Once the late talk has ended, a press opens again (until then it fails at once).
    bool opened = false;
    for (int i = 0; i < 100 && !opened; ++i, Sleep(100))
        opened = OpenAddressAsDesktopUser(TestAddress);
    ASSERT_TRUE(opened);
    EXPECT_NE(WaitForRecord(Record()), "");
    DeleteFileA(Record().c_str());
}

int g_uninitialized = 0;
void WINAPI CountUninitialize() { ++g_uninitialized; }

TEST(ComApartmentGuard, LeavesTheApartmentOnlyWhereItWasEntered) {
    const struct {
        const char* name;
        HRESULT initialized;
        int left;
    } cases[] = {
        {"entered", S_OK, 1},
        {"entered again (S_FALSE)", S_FALSE, 1},
        {"another model already", RPC_E_CHANGED_MODE, 0},
        {"failed", E_OUTOFMEMORY, 0},
    };
    for (const auto& c : cases) {
        g_uninitialized = 0;
        {
            ComApartment apartment(c.initialized, CountUninitialize);
            EXPECT_EQ(static_cast<bool>(apartment), c.left == 1) << c.name;
            EXPECT_EQ(g_uninitialized, 0) << c.name;
        }
        EXPECT_EQ(g_uninitialized, c.left) << c.name;
    }
}

// ---- The label shows what its last press did.

HWND MakeLabel() {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    UnregisterClassA(LinkLabelClassName, instance);  // the window tests register it too
    if (!RegisterLinkLabelClass(instance)) return nullptr;
    SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
    HWND label = CreateWindowExA(WS_EX_TOPMOST, LinkLabelClassName, "", WS_POPUP | WS_VISIBLE, 0,
                                 0, 64, 24, nullptr, nullptr, instance, nullptr);
    UpdateWindow(label);
    return label;
}

void Press(HWND label) {
    SendMessageA(label, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 12));
    SendMessageA(label, WM_LBUTTONUP, 0, MAKELPARAM(30, 12));
    UpdateWindow(label);  // what the press asked to be painted, and no more
}

TEST(LinkLabel, APressThatOpensNothingLeavesTheLabelUnvisitedAgain) {
    RegisteredScheme registered("http");
    HWND label = MakeLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_GT(PixelsOfColour(label, LinkNormalColor), 10);

    DeleteFileA(Record().c_str());
    Press(label);
    std::string recorded = WaitForRecord(Record());
    EXPECT_NE(recorded.find(std::string(" \"") + LinkUrl + "\"\r\n"), std::string::npos)
        << recorded;
    EXPECT_GT(PixelsOfColour(label, LinkVisitedColor), 10) << "opened: visited";
    EXPECT_EQ(PixelsOfColour(label, LinkNormalColor), 0);

    {
        UsingFakeShell shell(ShellAnswer::Gone);
        Press(label);
    }
    EXPECT_GT(PixelsOfColour(label, LinkNormalColor), 10) << "opened nothing: not visited";
    EXPECT_EQ(PixelsOfColour(label, LinkVisitedColor), 0);

    DestroyWindow(label);
    UnregisterClassA(LinkLabelClassName, GetModuleHandleA(nullptr));
    DeleteFileA(Record().c_str());
}

}  // namespace
