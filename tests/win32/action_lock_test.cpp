// The real action lock (PlatformServices::TakeActionLock): held by one thread, a second one
// waits for it, with its window still answering, and gets it once the first lets it go; a
// quit request during the wait is given back; an abandoned lock is taken over; a lock that
// cannot be made is said to be so; the namespace it lives in, made through namespace functions
// that answer as a test chooses; and copies of the program, each a process, taking turns.
#include <windows.h>
#include <winternl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

#include "environment/actions.h"
#include "platform/platform.h"
#include "platform/win32_guards.h"
#include "platform/win32_platform.h"
#include "support/action_lock.h"

namespace {

// A second holder in a thread of its own, with a window of its own: it takes the lock, says
// so, and gives it back when told to (or at once, when it is to leave it abandoned).
struct Contender {
    ActionLockState state = ActionLockState::Failed;
    bool quit_queued_again = false;  // the quit request was there again after the wait
    int quit_code = 0;
    HWND window = nullptr;
    DWORD thread_id = 0;
    bool abandon = false;
    ScopedHandle window_ready{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    ScopedHandle taken{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    ScopedHandle release{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    ScopedHandle thread;  // declared last: closed first, once its thread has ended

    ~Contender() {
        if (thread) {
            SetEvent(release.get());
            if (window) PostMessageW(window, WM_CLOSE, 0, 0);
            WaitForSingleObject(thread.get(), 10000);
        }
    }

    static DWORD WINAPI Run(void* self) {
        auto* c = static_cast<Contender*>(self);
        c->window = CreateWindowExW(0, L"STATIC", L"contender", WS_OVERLAPPED, 0, 0, 50, 50,
                                    nullptr, nullptr, nullptr, nullptr);
        SetEvent(c->window_ready.get());
        void* lock = nullptr;
        c->state = g_platform.TakeActionLock(&lock);
        if (c->state == ActionLockState::Closing) {
            MSG message;
            c->quit_queued_again = PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
            c->quit_code = static_cast<int>(message.wParam);
        }
        SetEvent(c->taken.get());
        if (c->state == ActionLockState::Held) {
            WaitForSingleObject(c->release.get(), 10000);
            // Ending while it holds the lock, as a copy that dies in the middle of an action.
            if (c->abandon) CloseHandle(static_cast<HANDLE>(lock));
            else g_platform.ReleaseActionLock(lock);
        }
        DestroyWindow(c->window);
        c->window = nullptr;
        return 0;
    }

    void Start() {
        thread = ScopedHandle(CreateThread(nullptr, 0, Run, this, 0, &thread_id));
        ASSERT_TRUE(thread);
        ASSERT_EQ(WaitForSingleObject(window_ready.get(), 5000), WAIT_OBJECT_0);
    }
    bool Took(DWORD milliseconds) {
        return WaitForSingleObject(taken.get(), milliseconds) == WAIT_OBJECT_0;
    }
    bool Answers() {
        DWORD_PTR result = 0;
        return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 2000, &result) != 0;
    }
};

TEST(ActionLock, ASecondHolderWaitsWithItsWindowAnsweringAndTakesItAfterTheFirst) {
    void* lock = nullptr;
    ASSERT_EQ(g_platform.TakeActionLock(&lock), ActionLockState::Held);
    Contender second;
    second.Start();
    EXPECT_FALSE(second.Took(500)) << "taken while the first holds it";
    EXPECT_TRUE(second.Answers()) << "the waiting thread's window does not answer";
    EXPECT_FALSE(second.Took(100));
    g_platform.ReleaseActionLock(lock);
    ASSERT_TRUE(second.Took(5000)) << "not taken after the first let it go";
    EXPECT_EQ(second.state, ActionLockState::Held);

    // Now the second holds it: the first waits in turn (in a third thread) until it is given back.
    Contender third;
    third.Start();
    EXPECT_FALSE(third.Took(300));
    SetEvent(second.release.get());
    ASSERT_TRUE(third.Took(5000));
    EXPECT_EQ(third.state, ActionLockState::Held);
}

// Two threads take and give back the lock in turn while messages keep arriving for both: a
// wait that ends for a message holds nothing, so the lock is free at the end.
DWORD WINAPI TakeAndGiveBack(void* rounds) {
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // a message queue of its own
    for (long i = 0; i < reinterpret_cast<long>(rounds); ++i) {
        void* lock = nullptr;
        if (g_platform.TakeActionLock(&lock) != ActionLockState::Held) return 1;
        Sleep(i % 3);
        g_platform.ReleaseActionLock(lock);
    }
    return 0;
}

TEST(ActionLock, TakenInTurnWhileMessagesArriveItIsFreeAtTheEnd) {
    // Kept open, so that the lock lives on after the threads have let it go.
    ScopedHandle mutex(CreateMutexW(nullptr, FALSE, ActionLockName()));
    ASSERT_NE(mutex.get(), nullptr);
    DWORD ids[2];
    ScopedHandle threads[2];
    HANDLE waited[2];
    for (int t = 0; t < 2; ++t) {
        threads[t] = ScopedHandle(CreateThread(nullptr, 0, TakeAndGiveBack,
                                               reinterpret_cast<void*>(300L), 0, &ids[t]));
        ASSERT_TRUE(threads[t]);
        waited[t] = threads[t].get();
    }
    while (WaitForMultipleObjects(2, waited, TRUE, 0) == WAIT_TIMEOUT)
        for (DWORD id : ids) PostThreadMessageW(id, WM_NULL, 0, 0);
    for (const ScopedHandle& thread : threads) {
        DWORD code = 99;
        GetExitCodeThread(thread.get(), &code);
        EXPECT_EQ(code, 0u);
    }
    // Free: nobody holds it (an owner that ended would have left it abandoned instead).
    EXPECT_EQ(WaitForSingleObject(mutex.get(), 0), DWORD(WAIT_OBJECT_0));
    ReleaseMutex(mutex.get());
}

TEST(ActionLock, AQuitRequestDuringTheWaitIsGivenBackAndNothingIsHeld) {
    void* lock = nullptr;
    ASSERT_EQ(g_platform.TakeActionLock(&lock), ActionLockState::Held);
    Contender second;
    second.Start();
    EXPECT_FALSE(second.Took(300));
    PostThreadMessageW(second.thread_id, WM_QUIT, 7, 0);
    ASSERT_TRUE(second.Took(5000)) << "the wait went on after the quit request";
    EXPECT_EQ(second.state, ActionLockState::Closing);
    EXPECT_TRUE(second.quit_queued_again);
    EXPECT_EQ(second.quit_code, 7);
    g_platform.ReleaseActionLock(lock);
}

TEST(ActionLock, AnAbandonedLockIsTakenOver) {
    Contender dying;
    dying.abandon = true;  // its thread ends holding the lock
    dying.Start();
    ASSERT_TRUE(dying.Took(5000));
    ASSERT_EQ(dying.state, ActionLockState::Held);
    // The lock outlives its holder, as it does while other copies run.
    ScopedHandle other_copy(OpenMutexW(SYNCHRONIZE, FALSE, ActionLockName()));
    ASSERT_NE(other_copy.get(), nullptr);
    SetEvent(dying.release.get());
    ASSERT_EQ(WaitForSingleObject(dying.thread.get(), 5000), WAIT_OBJECT_0);
    void* lock = nullptr;
    EXPECT_EQ(g_platform.TakeActionLock(&lock), ActionLockState::Held);
    if (lock) g_platform.ReleaseActionLock(lock);
}

// Any program may make objects in Global\: one of the name the lock once had, of any kind and
// held however long, blocks nothing. The lock itself is where only administrators may go.
TEST(ActionLock, ObjectsOfItsOldNameHeldByAnyoneBlockNothing) {
    if (!ActionLockInPrivateNamespace())
        GTEST_SKIP() << "no private namespaces on this system (Wine 8 has none): the lock is "
                        "the old name in Global\\";
    EXPECT_EQ(std::wstring(ActionLockName()).rfind(L"Global\\", 0), std::wstring::npos);
    for (bool mutex : {true, false}) {
        SCOPED_TRACE(mutex ? "a mutex held by another thread" : "an event");
        ScopedHandle squatter(mutex ? CreateMutexW(nullptr, TRUE, OldActionLockName)
                                    : CreateEventW(nullptr, TRUE, FALSE, OldActionLockName));
        ASSERT_TRUE(squatter);
        Contender copy;
        copy.Start();
        ASSERT_TRUE(copy.Took(5000)) << "blocked by the old name";
        EXPECT_EQ(copy.state, ActionLockState::Held);
        SetEvent(copy.release.get());
        WaitForSingleObject(copy.thread.get(), 5000);
    }
}

// Where the lock has only its old name, a program that took the name with another kind of
// object makes every press end in the lock box, never in a guess that no copy runs.
TEST(ActionLock, WithItsOldNameTakenByAnotherKindOfObjectThereIsNoLock) {
    if (ActionLockInPrivateNamespace()) GTEST_SKIP() << "the lock is in its private namespace";
    ScopedHandle squatter(CreateEventW(nullptr, TRUE, FALSE, OldActionLockName));
    ASSERT_TRUE(squatter);
    void* lock = nullptr;
    EXPECT_EQ(g_platform.TakeActionLock(&lock), ActionLockState::Failed);
    EXPECT_EQ(lock, nullptr);
    // The action runs on until the lock box it shows has been answered, and then no more.
    {
        ActionRun run;
        EXPECT_EQ(run.state(), ActionLockState::Failed);
        EXPECT_TRUE(ActionRuns());
    }
    EXPECT_FALSE(ActionRuns());
}


// Namespace functions that answer as a row of the table says. A namespace that is made (or
// opened) is an object directory named as the namespace's alias where the process's named
// objects live, so the name in it resolves and the mutex the lock takes there is a real one.
struct NamespaceScript {
    const char* label;
    unsigned bound;               // which of the five can be bound (bit 0: the first); not all:
                                  // the system has no private namespaces
    bool boundary_made;
    bool sid_added;
    std::vector<DWORD> creates;   // each create's answer in turn (0: made), the last repeated
    std::vector<DWORD> opens;     // each open's likewise
    const wchar_t* name;          // the lock's name then, or null: no lock (Failed)
};

struct FakeNamespace {
    const NamespaceScript* script = nullptr;
    int boundaries = 0, deleted = 0, sids = 0, creates = 0, opens = 0;
    std::vector<HANDLE> handed_out;  // closed by the test
};
FakeNamespace g_fake;

const wchar_t* const NameInNamespace = L"Quorvane\\EnvironmentActions";

HANDLE MakeNamespaceDirectory() {
    using NtCreateDirectoryObjectFunction = LONG(WINAPI*)(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*);
    auto create = reinterpret_cast<NtCreateDirectoryObjectFunction>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtCreateDirectoryObject")));
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    std::wstring path = session == 0 ? L"\\BaseNamedObjects\\Quorvane"
                                     : L"\\Sessions\\" + std::to_wstring(session) +
                                           L"\\BaseNamedObjects\\Quorvane";
    UNICODE_STRING name = {static_cast<USHORT>(path.size() * 2),
                           static_cast<USHORT>(path.size() * 2), &path[0]};
    OBJECT_ATTRIBUTES attributes = {sizeof attributes, nullptr, &name, OBJ_OPENIF, nullptr,
                                    nullptr};
    HANDLE directory = nullptr;
    if (!create || create(&directory, 0xF000F /* DIRECTORY_ALL_ACCESS */, &attributes) < 0)
        return nullptr;
    g_fake.handed_out.push_back(directory);
    return directory;
}

HANDLE Answer(const std::vector<DWORD>& answers, int call) {
    DWORD answer = answers[std::min<std::size_t>(call, answers.size() - 1)];
    if (answer == 0) return MakeNamespaceDirectory();
    SetLastError(answer);
    return nullptr;
}

HANDLE WINAPI FakeCreateBoundary(LPCWSTR, ULONG) {
    ++g_fake.boundaries;
    if (!g_fake.script->boundary_made) return nullptr;
    HANDLE boundary = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return boundary;
}
BOOL WINAPI FakeAddSid(HANDLE* boundary, PSID sid) {
    ++g_fake.sids;
    if (!*boundary || !IsValidSid(sid)) return FALSE;
    if (!g_fake.script->sid_added) SetLastError(ERROR_INVALID_PARAMETER);
    return g_fake.script->sid_added;
}
VOID WINAPI FakeDeleteBoundary(HANDLE boundary) {
    ++g_fake.deleted;
    CloseHandle(boundary);
}
HANDLE WINAPI FakeCreateNamespace(LPSECURITY_ATTRIBUTES, LPVOID, LPCWSTR) {
    return Answer(g_fake.script->creates, g_fake.creates++);
}
HANDLE WINAPI FakeOpenNamespace(LPVOID, LPCWSTR) {
    return Answer(g_fake.script->opens, g_fake.opens++);
}

// The fakes in place of the system's functions for as long as it lives; then the system's again.
class FakeNamespaceFunctions {
public:
    explicit FakeNamespaceFunctions(const NamespaceScript& script) {
        g_fake = FakeNamespace{};
        g_fake.script = &script;
        void* fakes[] = {reinterpret_cast<void*>(FakeCreateBoundary),
                         reinterpret_cast<void*>(FakeAddSid),
                         reinterpret_cast<void*>(FakeDeleteBoundary),
                         reinterpret_cast<void*>(FakeCreateNamespace),
                         reinterpret_cast<void*>(FakeOpenNamespace)};
        // One that cannot be bound is sought in a library that does not exist.
        for (int i = 0; i < 5; ++i)
            functions_[i] = script.bound & (1u << i)
                                ? SystemFunction{"kernel32.dll", "fake", fakes[i]}
                                : SystemFunction{"quorvane-no-such.dll", "fake", nullptr};
        UseLockNamespaceFunctions(&functions_);
    }
    ~FakeNamespaceFunctions() {
        UseLockNamespaceFunctions(nullptr);
        for (HANDLE handle : g_fake.handed_out) CloseHandle(handle);
        g_fake = FakeNamespace{};
    }
    FakeNamespaceFunctions(const FakeNamespaceFunctions&) = delete;
    FakeNamespaceFunctions& operator=(const FakeNamespaceFunctions&) = delete;

private:
    LockNamespaceFunctions functions_;
};

const unsigned All = 0x1f;

const NamespaceScript NamespaceScripts[] = {
    {"made at once", All, true, true, {0}, {0}, NameInNamespace},
    {"opened where another copy made it", All, true, true, {ERROR_ALREADY_EXISTS}, {0},
     NameInNamespace},
    {"found, gone before the open, made again", All, true, true, {ERROR_ALREADY_EXISTS, 0},
     {ERROR_FILE_NOT_FOUND}, NameInNamespace},
    {"found, its path gone before the open, made again", All, true, true,
     {ERROR_ALREADY_EXISTS, 0}, {ERROR_PATH_NOT_FOUND}, NameInNamespace},
    {"found and gone twice, then opened", All, true, true, {ERROR_ALREADY_EXISTS},
     {ERROR_FILE_NOT_FOUND, ERROR_FILE_NOT_FOUND, 0}, NameInNamespace},
    {"always found and never opened", All, true, true, {ERROR_ALREADY_EXISTS},
     {ERROR_FILE_NOT_FOUND}, nullptr},
    {"the create denied (an administrator without elevation)", All, true, true,
     {ERROR_ACCESS_DENIED}, {0}, nullptr},
    {"found, and the open denied", All, true, true, {ERROR_ALREADY_EXISTS},
     {ERROR_ACCESS_DENIED}, nullptr},
    {"the create failing otherwise", All, true, true, {ERROR_NOT_ENOUGH_MEMORY}, {0}, nullptr},
    {"the SID not added to the boundary", All, true, false, {0}, {0}, nullptr},
    {"no boundary descriptor", All, false, true, {0}, {0}, nullptr},
    {"no namespace functions (Windows XP)", 0, true, true, {0}, {0},
     L"Global\\Quorvane.EnvironmentActions"},
    {"CreateBoundaryDescriptorW alone, a stub that answers NULL (Wine)", 1, false, true, {0}, {0},
     L"Global\\Quorvane.EnvironmentActions"},
    {"all but OpenPrivateNamespaceW", All & ~(1u << 4), true, true, {0}, {0},
     L"Global\\Quorvane.EnvironmentActions"},
};

bool MutexExists(const wchar_t* name) {
    ScopedHandle mutex(OpenMutexW(SYNCHRONIZE, FALSE, name));
    return mutex.get() != nullptr;
}

// Each way the namespace's making can go: the lock in the namespace, in Global\ only where the
// functions are missing, and otherwise no lock at all (the lock box), never a second name.
TEST(ActionLockNamespace, EachAnswerOfTheNamespaceFunctionsGivesTheNamespaceOrNoLock) {
    ASSERT_FALSE(MutexExists(OldActionLockName)) << "the old name is held before the test";
    for (const NamespaceScript& script : NamespaceScripts) {
        SCOPED_TRACE(script.label);
        FakeNamespaceFunctions fakes(script);
        void* lock = nullptr;
        ActionLockState state = g_platform.TakeActionLock(&lock);
        bool held_in_namespace = MutexExists(NameInNamespace);
        bool held_in_global = MutexExists(OldActionLockName);
        // By the row's own name: copies of every version find each other only through it.
        bool held_by_name = script.name && MutexExists(script.name);
        g_platform.ReleaseActionLock(state == ActionLockState::Held ? lock : nullptr);
        if (!script.name) {
            EXPECT_EQ(state, ActionLockState::Failed);
            EXPECT_EQ(lock, nullptr);
        } else {
            EXPECT_EQ(state, ActionLockState::Held);
            EXPECT_TRUE(held_by_name) << "no mutex named as the row says";
            EXPECT_EQ(held_in_namespace, script.name == NameInNamespace);
            EXPECT_EQ(held_in_global, script.name != NameInNamespace);
        }
        // Wherever the namespace functions exist, the old name is never the lock.
        bool functions_exist = script.bound == All;
        if (functions_exist) {
            EXPECT_FALSE(held_in_global) << "the lock took Global\\";
        }
        EXPECT_EQ(ActionLockInPrivateNamespace(), functions_exist);
        // Every boundary descriptor made is deleted; none is made where functions are missing.
        EXPECT_EQ(g_fake.deleted, script.boundary_made ? g_fake.boundaries : 0);
        if (!functions_exist) {
            EXPECT_EQ(g_fake.boundaries, 0);
        }
        // A few rounds at most, an open after each create that found the namespace.
        EXPECT_LE(g_fake.creates, 8);
        EXPECT_LE(g_fake.opens, g_fake.creates);
    }
}

// The rounds: a create that finds the namespace is followed by an open, an open that finds
// nothing by another create, and the making gives up after a few rounds.
TEST(ActionLockNamespace, AnOpenThatFindsNothingIsFollowedByACreateAFewRoundsAtMost) {
    NamespaceScript gone_each_time = {"always found and never opened", All, true, true,
                                      {ERROR_ALREADY_EXISTS}, {ERROR_FILE_NOT_FOUND}, nullptr};
    FakeNamespaceFunctions fakes(gone_each_time);
    EXPECT_EQ(ActionLockName(), nullptr);
    EXPECT_GE(g_fake.creates, 2) << "no second create after the open found nothing";
    EXPECT_LE(g_fake.creates, 8);
    EXPECT_EQ(g_fake.opens, g_fake.creates) << "a create that found it not followed by an open";
    EXPECT_EQ(g_fake.boundaries, 1);
    EXPECT_EQ(g_fake.deleted, 1);
    // A denied create is no reason to open, nor to try again in this round.
    NamespaceScript denied = {"denied", All, true, true, {ERROR_ACCESS_DENIED}, {0}, nullptr};
    FakeNamespaceFunctions denied_fakes(denied);
    EXPECT_EQ(ActionLockName(), nullptr);
    EXPECT_EQ(g_fake.creates, 1);
    EXPECT_EQ(g_fake.opens, 0);
}

// A namespace that could not be had is no verdict for the run: the next press tries again and
// takes the lock once the namespace can be made, and one that was made is kept.
TEST(ActionLockNamespace, AfterAFailureTheNextPressMakesTheNamespaceAgain) {
    for (const NamespaceScript& failing : NamespaceScripts) {
        if (failing.name) continue;
        SCOPED_TRACE(failing.label);
        NamespaceScript script = failing;
        FakeNamespaceFunctions fakes(script);
        void* lock = nullptr;
        ASSERT_EQ(g_platform.TakeActionLock(&lock), ActionLockState::Failed);
        g_platform.ReleaseActionLock(nullptr);
        int boundaries = g_fake.boundaries;
        // The system answers now as it should.
        script.boundary_made = script.sid_added = true;
        script.creates = {0};
        ASSERT_EQ(g_platform.TakeActionLock(&lock), ActionLockState::Held);
        EXPECT_TRUE(MutexExists(NameInNamespace));
        EXPECT_FALSE(MutexExists(OldActionLockName));
        g_platform.ReleaseActionLock(lock);
        EXPECT_EQ(g_fake.boundaries, boundaries + 1);
        // Made once, kept: a third press makes nothing.
        ASSERT_EQ(g_platform.TakeActionLock(&lock), ActionLockState::Held);
        g_platform.ReleaseActionLock(lock);
        EXPECT_EQ(g_fake.boundaries, boundaries + 1);
    }
}

// Copies of the program, each a process: this test program started again to run only
// ActionLockCopy.*, told by `--lock-copy=NAME` which events are its own. Each takes the lock,
// says so (NAME.taken; its exit code then tells the take's state), gives it back when told
// (NAME.release), says so (NAME.released) and ends when told (NAME.end).
const wchar_t* const CopyFlag = L"--lock-copy=";

std::wstring CopyEventName(const std::wstring& copy, const wchar_t* step) {
    return copy + L"." + step;
}

TEST(ActionLockCopy, TakesTheLockAndHoldsItUntilTold) {
    const wchar_t* flag = std::wcsstr(GetCommandLineW(), CopyFlag);
    if (!flag) GTEST_SKIP() << "run only in a copy that ActionLockCopies starts";
    std::wstring copy(flag + std::wcslen(CopyFlag));
    copy = copy.substr(0, copy.find(L' '));
    auto open = [&](const wchar_t* step) {
        return ScopedHandle(OpenEventW(EVENT_MODIFY_STATE | SYNCHRONIZE, FALSE,
                                       CopyEventName(copy, step).c_str()));
    };
    ScopedHandle taken = open(L"taken"), release = open(L"release"),
                 released = open(L"released"), end = open(L"end");
    if (!taken || !release || !released || !end) ExitProcess(90);
    void* lock = nullptr;
    ActionLockState state = g_platform.TakeActionLock(&lock);
    SetEvent(taken.get());
    if (state != ActionLockState::Held) ExitProcess(91 + static_cast<int>(state));
    WaitForSingleObject(release.get(), 60000);
    g_platform.ReleaseActionLock(lock);
    SetEvent(released.get());
    WaitForSingleObject(end.get(), 60000);
    ExitProcess(0);
}

// A copy started by the test, ended (and its events closed) when the guard goes.
struct Copy {
    std::wstring name;
    ScopedHandle taken, release, released, end;
    ScopedHandle process;

    explicit Copy(const std::wstring& copy_name) : name(copy_name) {
        auto make = [&](const wchar_t* step) {
            return ScopedHandle(
                CreateEventW(nullptr, TRUE, FALSE, CopyEventName(name, step).c_str()));
        };
        taken = make(L"taken");
        release = make(L"release");
        released = make(L"released");
        end = make(L"end");
    }
    ~Copy() {
        if (!process) return;
        SetEvent(release.get());
        SetEvent(end.get());
        if (WaitForSingleObject(process.get(), 10000) != WAIT_OBJECT_0)
            TerminateProcess(process.get(), 99);
    }
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;

    bool Start() {
        wchar_t program[MAX_PATH];
        DWORD length = GetModuleFileNameW(nullptr, program, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return false;
        std::wstring command = L"\"" + std::wstring(program) +
                               L"\" --gtest_filter=ActionLockCopy.* " + CopyFlag + name;
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started = {};
        if (!CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &started))
            return false;
        CloseHandle(started.hThread);
        process = ScopedHandle(started.hProcess);
        return true;
    }
    static bool Signalled(const ScopedHandle& event, DWORD milliseconds) {
        return WaitForSingleObject(event.get(), milliseconds) == WAIT_OBJECT_0;
    }
    DWORD EndAndGiveExitCode() {
        SetEvent(release.get());
        SetEvent(end.get());
        DWORD code = 98;
        if (WaitForSingleObject(process.get(), 10000) == WAIT_OBJECT_0)
            GetExitCodeProcess(process.get(), &code);
        return code;
    }
};

// A takes the lock and gives it back, B takes it and holds it, A ends, then C starts: C waits
// until B gives it back, and only then takes it. Where there are private namespaces, A made
// the namespace and has gone while B still holds the lock in it.
TEST(ActionLockCopies, ACopyStartedAfterTheFirstHasEndedWaitsForTheOneThatHoldsTheLock) {
    std::wstring prefix = L"QuorvaneLockCopy." + std::to_wstring(GetCurrentProcessId()) + L".";
    Copy a(prefix + L"A"), b(prefix + L"B"), c(prefix + L"C");
    ASSERT_TRUE(a.taken && a.release && a.released && a.end);
    ASSERT_TRUE(b.taken && c.taken);

    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(Copy::Signalled(a.taken, 30000)) << "A never took the lock";
    SetEvent(a.release.get());
    ASSERT_TRUE(Copy::Signalled(a.released, 10000)) << "A never gave the lock back";

    ASSERT_TRUE(b.Start());
    ASSERT_TRUE(Copy::Signalled(b.taken, 30000)) << "B never took the lock A gave back";
    EXPECT_EQ(a.EndAndGiveExitCode(), 0u) << "A's take did not give Held";

    ASSERT_TRUE(c.Start());
    // Long enough for a copy to start and take a free lock.
    EXPECT_FALSE(Copy::Signalled(c.taken, 4000)) << "C took the lock (or gave up) while B held it";
    SetEvent(b.release.get());
    ASSERT_TRUE(Copy::Signalled(b.released, 10000));
    EXPECT_TRUE(Copy::Signalled(c.taken, 10000)) << "C did not take the lock B gave back";
    EXPECT_EQ(b.EndAndGiveExitCode(), 0u) << "B's take did not give Held";
    EXPECT_EQ(c.EndAndGiveExitCode(), 0u) << "C's take did not give Held";
}

}  // namespace
