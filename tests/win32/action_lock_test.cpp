// The real action lock (PlatformServices::TakeActionLock): held by one thread, a second one
// waits for it, with its window still answering, and gets it once the first lets it go; a
// quit request during the wait is given back; an abandoned lock is taken over; a lock that
// cannot be made is said to be so.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "platform/win32_guards.h"
#include "platform/win32_platform.h"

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
    EXPECT_TRUE(ActionRuns());
    g_platform.ReleaseActionLock(lock);
    EXPECT_FALSE(ActionRuns());
}

}  // namespace
