// Opening a web address, the program's one way: the desktop's shell (Explorer) is asked to open
// it, so the browser runs with the desktop user's ordinary rights, never with the administrator's
// rights of this process. Nothing is started from here when the shell cannot: a program started
// by this process would run elevated, found by a search that the user's own folders and
// registrations can steer.
#pragma once

#include <windows.h>

#include <exdisp.h>

// How long a press waits for the desktop's shell to take the address, in milliseconds.
constexpr DWORD DesktopShellTimeLimit = 5000;

// True once the desktop's shell has taken the address. False when no shell answers, when it
// cannot open the address, when it has not taken it within DesktopShellTimeLimit (it is then
// never handed over), or while the shell still has not answered an earlier press. The shell is
// spoken to from a thread of its own; the window's messages are dispatched meanwhile.
bool OpenAddressAsDesktopUser(const char* url);

// The first object the talk with the shell needs: the shell's list of windows, made in the
// desktop's process. Called on the talking thread, inside its COM apartment; a test may put a
// fake in its place.
using ShellWindowsSource = HRESULT (*)(IShellWindows** windows);
extern ShellWindowsSource g_shell_windows_source;
HRESULT CreateDesktopShellWindows(IShellWindows** windows);  // the real source
