// How an address is opened: by the desktop's shell alone, which starts the browser in its own
// process. The browser is the stand-in program, registered for a scheme (under
// HKEY_CLASSES_ROOT: Wine's does not take in the user's own classes); it records its command
// line, how it was to be shown and the program that started it. Only the RealDesktopShell tests
// talk to Wine's own shell, each keeping it alive for its whole length, in a process of their
// own (cmake/win32.cmake); every other test has the fake in its place from start to end
// (support/fake_desktop_shell.h), which can be gone, answer, or stall at any step.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

// Each scheme has a copy of the stand-in of its own, and so a record of its own: the tests of
// the real shell run beside the others (cmake/win32.cmake).
std::string Probe(const std::string& scheme) {
    return ProgramDirectory() + "\\probe-" + scheme + ".exe";
}
std::string Record(const std::string& scheme) { return Probe(scheme) + ".txt"; }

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
        CopyFileA((ProgramDirectory() + "\\probe_program.exe").c_str(), Probe(scheme).c_str(),
                  FALSE);
        std::string command = "\"" + Probe(scheme) + "\" \"%1\"";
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
const wchar_t* const TestAddressWide = L"quorvane-test://qvane.test/page";
// What the tests with the fake hand over: registered, so that a program started in the
// shell's place would be seen.
const char* const FakeAddress = "quorvane-fake://qvane.test/page";

// The limit the README promises a press, written here on its own: a test that compared with the
// program's own constant would follow it wherever it went.
constexpr DWORD PromisedLimit = 5000;  // 5 s

// ---- Wine's own desktop shell.

TEST(RealDesktopShell, StartsTheRegisteredProgramWithTheAddressShown) {
    KeepingTheDesktopShell shell;
    ASSERT_TRUE(shell.kept()) << "no desktop shell";
    RegisteredScheme registered("quorvane-test");
    DeleteFileA(Record("quorvane-test").c_str());
    ASSERT_EQ(OpenAddressAsDesktopUser(TestAddress), OpenOutcome::Opened);
    std::string recorded = WaitForRecord(Record("quorvane-test"));
    EXPECT_NE(recorded.find(" \"" + std::string(TestAddress) + "\"\r\n"), std::string::npos)
        << recorded;
    EXPECT_NE(recorded.find("\r\nSHOW:5\r\n"), std::string::npos) << recorded << " (SW_SHOW: 5)";
    EXPECT_NE(recorded.find("PARENT:explorer.exe\r\n"), std::string::npos) << recorded;
    EXPECT_TRUE(shell.kept());
    DeleteFileA(Record("quorvane-test").c_str());
}

// The shell answers, but has nothing to open the address with (its ShellExecute: S_FALSE).
TEST(RealDesktopShell, FindsNothingToOpenAnUnregisteredSchemeWith) {
    KeepingTheDesktopShell shell;
    ASSERT_TRUE(shell.kept()) << "no desktop shell";
    EXPECT_EQ(OpenAddressAsDesktopUser("quorvane-unregistered://qvane.test"), OpenOutcome::Failed);
    EXPECT_TRUE(shell.kept());
}

// ---- The talk, with the fake in the shell's place.

TEST(LinkOpening, HandsTheAddressOverToBeShownAndReleasesWhatItWasGiven) {
    UsingFakeShell shell(ShellAnswer::Opens);
    EXPECT_EQ(OpenAddressAsDesktopUser(TestAddress), OpenOutcome::Opened);
    ASSERT_TRUE(shell.EndOfTalk());
    EXPECT_EQ(g_fake_shell.calls, 1);
    EXPECT_EQ(g_fake_shell.handed_over, 1);
    EXPECT_STREQ(g_fake_shell.address, TestAddressWide);
    EXPECT_EQ(g_fake_shell.show.vt, VT_I4);
    EXPECT_EQ(g_fake_shell.show.lVal, SW_SHOW) << "the browser is to be shown";
    EXPECT_EQ(g_fake_shell.references, 0) << "references to the shell's objects kept";
}

TEST(LinkOpening, FailsAtOnceWhenTheShellIsGoneHasNoDesktopOrNothingToOpenItWith) {
    RegisteredScheme registered("quorvane-fake");
    const struct {
        const char* name;
        ShellAnswer answer;
        LONG handed_over;
    } cases[] = {
        {"no shell", ShellAnswer::Gone, 0},
        {"no desktop", ShellAnswer::NoDesktop, 0},
        {"no desktop object", ShellAnswer::NoDispatch, 0},
        {"nothing to open it with", ShellAnswer::NothingToOpen, 1},
    };
    for (const auto& c : cases) {
        DeleteFileA(Record("quorvane-fake").c_str());
        UsingFakeShell shell(c.answer);
        DWORD start = GetTickCount();
        EXPECT_EQ(OpenAddressAsDesktopUser(FakeAddress), OpenOutcome::Failed) << c.name;
        EXPECT_LT(GetTickCount() - start, 1000u) << c.name;
        EXPECT_TRUE(shell.EndOfTalk()) << c.name;
        EXPECT_EQ(g_fake_shell.calls, 1) << c.name;
        EXPECT_EQ(g_fake_shell.handed_over, c.handed_over) << c.name;
        EXPECT_TRUE(g_fake_shell.in_apartment) << c.name << ": asked outside a COM apartment";
        EXPECT_EQ(g_fake_shell.references, 0) << c.name;
    }
    EXPECT_EQ(WaitForRecord(Record("quorvane-fake"), 1000), "")
        << "nothing may be started in the shell's place";
}

// How long the press took; what it did in *outcome.
DWORD TimedPress(OpenOutcome* outcome) {
    DWORD start = GetTickCount();
    *outcome = OpenAddressAsDesktopUser(TestAddress);
    return GetTickCount() - start;
}

// The shell stalls at one step before the handoff: the press gives up at the limit, a press
// meanwhile asks nothing, and when the shell answers at last, the address is never handed over.
// In a process of its own (cmake/win32.cmake): each step takes the whole limit.
TEST(ShellStall, BeforeTheHandoffThePressGivesUpAtTheLimitAndTheAddressIsNeverHandedOver) {
    const ShellStep steps[] = {
        ShellStep::WindowList, ShellStep::FindDesktop, ShellStep::DesktopServices,
        ShellStep::TopBrowser, ShellStep::ActiveView,  ShellStep::Background,
        ShellStep::FolderView, ShellStep::Application, ShellStep::ShellDispatch,
    };
    for (ShellStep step : steps) {
        SCOPED_TRACE(static_cast<int>(step));
        UsingFakeShell shell(ShellAnswer::Opens, step);
        OpenOutcome outcome = OpenOutcome::Opened;
        DWORD took = TimedPress(&outcome);
        EXPECT_EQ(outcome, OpenOutcome::Failed);
        EXPECT_GE(took, PromisedLimit - 50);
        EXPECT_LT(took, PromisedLimit + 1000);
        EXPECT_TRUE(shell.Stalled(0)) << "the step was never reached";

        took = TimedPress(&outcome);
        EXPECT_EQ(outcome, OpenOutcome::Busy) << "the shell is still busy";
        EXPECT_LT(took, 200u);
        EXPECT_EQ(g_fake_shell.calls, 1);

        shell.LetGo();  // the shell answers, late
        ASSERT_TRUE(shell.EndOfTalk());
        EXPECT_EQ(g_fake_shell.handed_over, 0) << "a late answer got the address";
        EXPECT_EQ(g_fake_shell.references, 0);
    }
    // Once the late talk has ended, a press opens again.
    UsingFakeShell shell(ShellAnswer::Opens);
    EXPECT_EQ(OpenAddressAsDesktopUser(TestAddress), OpenOutcome::Opened);
    EXPECT_EQ(g_fake_shell.handed_over, 1);
}

// The shell has the address and then takes longer than the limit: the press counts as opened,
// and a press while that talk goes on asks nothing, at once, and says so (not a failure).
TEST(ShellStall, AfterTheHandoffThePressCountsAsOpenedAtTheLimit) {
    UsingFakeShell shell(ShellAnswer::Opens, ShellStep::Execute);
    OpenOutcome outcome = OpenOutcome::Failed;
    DWORD took = TimedPress(&outcome);
    EXPECT_EQ(outcome, OpenOutcome::Opened);
    EXPECT_GE(took, PromisedLimit - 50);
    EXPECT_LT(took, PromisedLimit + 1000);
    EXPECT_EQ(g_fake_shell.handed_over, 1);
    EXPECT_STREQ(g_fake_shell.address, TestAddressWide);
    took = TimedPress(&outcome);
    EXPECT_EQ(outcome, OpenOutcome::Busy) << "the shell is still busy";
    EXPECT_LT(took, 200u);
    EXPECT_EQ(g_fake_shell.calls, 1);
    shell.LetGo();
    ASSERT_TRUE(shell.EndOfTalk());
    EXPECT_EQ(g_fake_shell.handed_over, 1);
    EXPECT_EQ(g_fake_shell.references, 0);
}

// The talking thread's end seen late: its handle is a thread that waits for the talk and then
// for longer than the limit, so the press's wait ends at the limit after the talk has ended,
// its outcome written, and before the press gives up.
HANDLE g_late_end = nullptr;
DWORD WINAPI EndAfterTheLimit(void* talk) {
    WaitForSingleObject(talk, INFINITE);
    CloseHandle(talk);
    Sleep(PromisedLimit + 500);
    return 0;
}
HANDLE WINAPI StartATalkWhoseEndIsSeenLate(LPSECURITY_ATTRIBUTES attributes, SIZE_T stack,
                                           LPTHREAD_START_ROUTINE routine, void* parameter,
                                           DWORD flags, DWORD* id) {
    g_start_thread = CreateThread;  // this once
    HANDLE talk = CreateThread(attributes, stack, routine, parameter, flags, id);
    if (!talk) return nullptr;
    HANDLE late = CreateThread(nullptr, 0, EndAfterTheLimit, talk, 0, nullptr);
    DuplicateHandle(GetCurrentProcess(), late, GetCurrentProcess(), &g_late_end, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    return late;
}

// The talk hands the address over and ends; the press sees it only once its limit has passed:
// the talk it would give up has ended, and it counts as what that talk did.
TEST(ShellStall, ATalkThatEndedBeforeThePressGaveUpCountsAsWhatItDid) {
    UsingFakeShell shell(ShellAnswer::Opens);
    g_start_thread = StartATalkWhoseEndIsSeenLate;
    OpenOutcome outcome = OpenOutcome::Failed;
    DWORD took = TimedPress(&outcome);
    ASSERT_EQ(g_start_thread, CreateThread);
    ASSERT_NE(g_late_end, nullptr);
    EXPECT_EQ(WaitForSingleObject(g_late_end, 5000), WAIT_OBJECT_0);
    CloseHandle(g_late_end);
    g_late_end = nullptr;
    EXPECT_GE(took, PromisedLimit - 50) << "the press did not wait for its limit";
    EXPECT_EQ(outcome, OpenOutcome::Opened);
    EXPECT_EQ(g_fake_shell.handed_over, 1);
    EXPECT_EQ(OpenAddressAsDesktopUser(TestAddress), OpenOutcome::Opened) << "the next press";
}

HANDLE WINAPI FailToStartAThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, void*,
                                 DWORD, DWORD*) {
    g_start_thread = CreateThread;  // this once
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

TEST(LinkOpening, AThreadThatCannotBeStartedFailsThatPressAlone) {
    UsingFakeShell shell(ShellAnswer::Opens);
    g_start_thread = FailToStartAThread;
    EXPECT_EQ(OpenAddressAsDesktopUser(TestAddress), OpenOutcome::Failed);
    EXPECT_EQ(g_fake_shell.calls, 0);
    ASSERT_EQ(g_start_thread, CreateThread);
    EXPECT_EQ(OpenAddressAsDesktopUser(TestAddress), OpenOutcome::Opened)
        << "a failed start left the presses dead";
    EXPECT_EQ(g_fake_shell.handed_over, 1);
}

// The process's handle count. Wine's GetProcessHandleCount answers 0 whatever is open (seen):
// there the system's list of handles is counted instead (SystemHandleInformation, 16).
DWORD HandleCount() {
    DWORD count = 0;
    if (GetProcessHandleCount(GetCurrentProcess(), &count) && count) return count;
    struct Handle {
        ULONG process;
        BYTE type, flags;
        USHORT value;
        void* object;
        ACCESS_MASK access;
    };
    using QuerySystem = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
    auto query = reinterpret_cast<QuerySystem>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
    if (!query) return 0;
    std::vector<ULONG> list(1 << 16);
    LONG status;
    ULONG needed = 0;
    while ((status = query(16, list.data(), static_cast<ULONG>(list.size() * sizeof(ULONG)),
                           &needed)) == static_cast<LONG>(0xC0000004))  // too small
        list.resize(list.size() * 2);
    if (status != 0) return 0;
    const Handle* handles = reinterpret_cast<const Handle*>(list.data() + 1);
    for (ULONG i = 0; i < list[0]; ++i) count += handles[i].process == GetCurrentProcessId();
    return count;
}

// The bytes every heap of the process has in use.
SIZE_T HeapInUse() {
    HANDLE heaps[256];
    DWORD count = GetProcessHeaps(256, heaps);
    SIZE_T in_use = 0;
    for (DWORD i = 0; i < count && i < 256; ++i) {
        if (!HeapLock(heaps[i])) continue;
        PROCESS_HEAP_ENTRY entry = {};
        while (HeapWalk(heaps[i], &entry))
            if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) in_use += entry.cbData;
        HeapUnlock(heaps[i]);
    }
    return in_use;
}

// Every press makes a thread, a COM apartment, the shell's objects and the address's BSTR:
// many presses leave the process as they found it.
TEST(LinkOpening, ManyPressesLeaveTheHandleCountAndTheHeapAsTheyWere) {
    auto press = [] {
        UsingFakeShell shell(ShellAnswer::Opens);
        bool opened = OpenAddressAsDesktopUser(TestAddress) == OpenOutcome::Opened;
        return opened && shell.EndOfTalk() && g_fake_shell.references == 0;
    };
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(press());  // the libraries' own first allocations
    DWORD handles_before = HandleCount();
    ASSERT_GT(handles_before, 0u);
    SIZE_T heap_before = HeapInUse();
    constexpr int Presses = 300;
    int opened = 0;
    for (int i = 0; i < Presses; ++i) opened += press();
    DWORD handles_after = HandleCount();
    SIZE_T heap_after = HeapInUse();
    EXPECT_EQ(opened, Presses);
    EXPECT_LE(handles_after, handles_before + 5) << handles_before << " before";
    // A BSTR of the address, or an object, kept at each press would be 300 of them.
    EXPECT_LT(heap_after, heap_before + 8 * 1024) << heap_before << " before";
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

// Pumps this thread's messages until `done` or `milliseconds` have passed.
template <class Condition>
bool PumpUntil(Condition done, DWORD milliseconds = 5000) {
    for (DWORD start = GetTickCount(); !done();) {
        if (GetTickCount() - start >= milliseconds) return false;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
    return true;
}

TEST(LinkLabel, APressThatOpensNothingLeavesTheLabelUnvisitedAgain) {
    HWND label = MakeLabel();
    ASSERT_NE(label, nullptr);
    EXPECT_GT(PixelsOfColour(label, LinkNormalColor), 10);
    {
        UsingFakeShell shell(ShellAnswer::Opens);
        Press(label);
        EXPECT_EQ(g_fake_shell.handed_over, 1);
        std::string handed = Narrow(g_fake_shell.address, lstrlenW(g_fake_shell.address));
        EXPECT_EQ(handed, LinkUrl);
    }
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
}

// The shell has the address and then stalls beyond the limit: the label tells the truth.
TEST(ShellStall, AfterTheHandoffTheLabelIsVisited) {
    HWND label = MakeLabel();
    ASSERT_NE(label, nullptr);
    {
        UsingFakeShell shell(ShellAnswer::Opens, ShellStep::Execute);
        Press(label);
        EXPECT_EQ(g_fake_shell.handed_over, 1);
        EXPECT_GT(PixelsOfColour(label, LinkVisitedColor), 10) << "handed over: visited";
        EXPECT_EQ(PixelsOfColour(label, LinkNormalColor), 0);
    }
    DestroyWindow(label);
    UnregisterClassA(LinkLabelClassName, GetModuleHandleA(nullptr));
}

// Painted afresh: the colour then follows the label's flags, whatever the press invalidated.
void Repaint(HWND label) { RedrawWindow(label, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW); }

// The first press's page opened (the shell has the address, and takes long to answer); a press
// while that talk goes on opens nothing, and the label still says the page was opened.
TEST(ShellStall, APressWhileTheTalkOfAnOpenedOneGoesOnKeepsTheLabelVisited) {
    HWND label = MakeLabel();
    ASSERT_NE(label, nullptr);
    {
        UsingFakeShell shell(ShellAnswer::Opens, ShellStep::Execute);
        Press(label);
        ASSERT_EQ(g_fake_shell.handed_over, 1);
        Repaint(label);
        ASSERT_GT(PixelsOfColour(label, LinkVisitedColor), 10) << "handed over: visited";

        DWORD start = GetTickCount();
        Press(label);
        EXPECT_LT(GetTickCount() - start, 200u) << "the second press waited";
        EXPECT_EQ(g_fake_shell.calls, 1) << "the second press asked the shell";
        Repaint(label);
        EXPECT_GT(PixelsOfColour(label, LinkVisitedColor), 10)
            << "the first press's page opened: still visited";
        EXPECT_EQ(PixelsOfColour(label, LinkNormalColor), 0);
    }
    // The talk has ended: the next press talks again, and its own outcome is shown.
    {
        UsingFakeShell shell(ShellAnswer::Opens);
        Press(label);
        EXPECT_EQ(g_fake_shell.handed_over, 1);
    }
    Repaint(label);
    EXPECT_GT(PixelsOfColour(label, LinkVisitedColor), 10);
    DestroyWindow(label);
    UnregisterClassA(LinkLabelClassName, GetModuleHandleA(nullptr));
}

// Every press that fails for real takes the visited colour back, the one that waited the whole
// limit for a shell stalled before the handoff too. In this suite: that row takes the limit.
TEST(ShellStall, APressThatFailsForRealAfterAnOpenedOneLeavesTheLabelUnvisited) {
    const struct {
        const char* name;
        ShellAnswer answer;
        ShellStep stall_at;
    } cases[] = {
        {"no shell", ShellAnswer::Gone, ShellStep::None},
        {"no desktop", ShellAnswer::NoDesktop, ShellStep::None},
        {"nothing to open it with", ShellAnswer::NothingToOpen, ShellStep::None},
        {"the limit passed before the handoff", ShellAnswer::Opens, ShellStep::ShellDispatch},
    };
    HWND label = MakeLabel();
    ASSERT_NE(label, nullptr);
    for (const auto& c : cases) {
        {
            UsingFakeShell shell(ShellAnswer::Opens);
            Press(label);
        }
        Repaint(label);
        ASSERT_GT(PixelsOfColour(label, LinkVisitedColor), 10) << c.name << ": opened first";
        {
            UsingFakeShell shell(c.answer, c.stall_at);
            Press(label);
            EXPECT_EQ(g_fake_shell.calls, 1) << c.name << ": the shell was not asked";
        }
        Repaint(label);
        EXPECT_GT(PixelsOfColour(label, LinkNormalColor), 10) << c.name << ": not visited";
        EXPECT_EQ(PixelsOfColour(label, LinkVisitedColor), 0) << c.name;
    }
    DestroyWindow(label);
    UnregisterClassA(LinkLabelClassName, GetModuleHandleA(nullptr));
}

void Click(HWND label) {
    RECT rect;
    GetWindowRect(label, &rect);
    INPUT input[3] = {};
    for (INPUT& one : input) one.type = INPUT_MOUSE;
    input[0].mi.dx = ((rect.left + rect.right) / 2) * 65536 / GetSystemMetrics(SM_CXSCREEN);
    input[0].mi.dy = ((rect.top + rect.bottom) / 2) * 65536 / GetSystemMetrics(SM_CYSCREEN);
    input[0].mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    input[1].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    input[2].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInput(3, input, sizeof(INPUT));
}

// The second click comes once the first press is over, well within the double-click time, as
// a person's does: it opens nothing.
TEST(LinkLabel, ADoubleClickOpensTheAddressOnce) {
    HWND label = MakeLabel();
    ASSERT_NE(label, nullptr);
    SetForegroundWindow(label);
    UsingFakeShell shell(ShellAnswer::Opens);
    Click(label);
    ASSERT_TRUE(PumpUntil([] { return g_fake_shell.handed_over == 1; })) << "the click opened nothing";
    ASSERT_TRUE(shell.EndOfTalk());
    DWORD first = GetTickCount();
    Click(label);
    // The second click is handled once its button-up is: the queue is then empty.
    PumpUntil([] { return !GetQueueStatus(QS_MOUSEBUTTON); }, 2000);
    EXPECT_LT(GetTickCount() - first, GetDoubleClickTime()) << "too slow for a double click";
    PumpUntil([] { return g_fake_shell.handed_over > 1; }, 500);
    EXPECT_EQ(g_fake_shell.handed_over, 1) << "a double click opened the address twice";
    DestroyWindow(label);
    UnregisterClassA(LinkLabelClassName, GetModuleHandleA(nullptr));
}

}  // namespace
