// Opening a web address, the program's one way: the desktop's shell (Explorer) is asked to open
// it, so the browser runs with the desktop user's ordinary rights, never with the administrator's
// rights of this process. Nothing is started from here when the shell cannot: a program started
// by this process would run elevated, found by a search that the user's own folders and
// registrations can steer.
#pragma once

#include <windows.h>

#include <exdisp.h>

// How long an open waits for the desktop's shell to take the address, in milliseconds.
constexpr DWORD DesktopShellTimeLimit = 5000;

// What an open did.
enum class OpenOutcome {
    Opened,  // handed over within the limit, and the shell did not answer within it that it had
             // nothing to open the address with
    Failed,  // nothing opens: no shell answered, it had nothing to open it with, or the limit
             // passed before the handoff (the address is then never handed over)
    Busy     // nothing asked, at once: the talk of an earlier open has not ended, and that
             // open's outcome stands
};

// The open waits at most DesktopShellTimeLimit for the talk with the shell; once handed over,
// it counts as opened however long the shell then takes. The shell is spoken to from a
// thread of its own; the window's messages are dispatched meanwhile.
OpenOutcome OpenAddressAsDesktopUser(const char* url);

// The first object the talk with the shell needs: the shell's list of windows, made in the
// desktop's process. Called on the talking thread, inside its COM apartment; a test may put a
// fake in its place.
using ShellWindowsSource = HRESULT (*)(IShellWindows** windows);
extern ShellWindowsSource g_shell_windows_source;
HRESULT CreateDesktopShellWindows(IShellWindows** windows);  // the real source

// How the talking thread is started (CreateThread); a test may make it fail.
using ThreadStarter = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE, void*,
                                      DWORD, DWORD*);
extern ThreadStarter g_start_thread;
