// The Windows side of the platform layer.
#pragma once

#include <windows.h>

#include "platform/platform.h"

// The name of the action lock (PlatformServices::TakeActionLock), a mutex in the namespace
// that every session of the machine shares.
extern const wchar_t* const ActionLockName;

// The window's own handling of a message before it is dispatched (its keys: Tab, Esc, Enter),
// set by the window; true when the message was handled there. Every loop that dispatches the
// program's messages, the wait for the action lock among them, goes through
// DispatchProgramMessage.
extern bool (*g_window_message_filter)(const MSG& message);
void DispatchProgramMessage(const MSG& message);

// Waits at most `limit` milliseconds for the handle while the program's window keeps answering:
// its messages are dispatched as the event loop does (DispatchProgramMessage). False at the
// limit, and when a quit request comes, which is put back for the event loop.
bool WaitWithWindowAnswering(HANDLE handle, DWORD limit);

// True once the fatal error report has begun: window procedures then pass every message to
// the system's default handling and run none of the program's handlers.
bool WindowEventsStopped();

// A text of the program's own (its messages are GBK bytes, whatever the system's code page) as
// UTF-16 for the wide functions, so that it reads the same on every Windows. Zero-terminated.
List<wchar_t> WideFromGbk(const char* text);

// From here on, libraries are loaded from the system directory alone, never from the program's
// folder, the current directory or the Path; a system without SetDefaultDllDirectories at least
// leaves the current directory out. The first call of the program, before anything can load.
void CloseLibrarySearch();

// Makes the system directory the current one: the program needs none of its own, and the one it
// was started with is the user's choice, which neither a search nor a program it starts may use.
void LeaveCurrentDirectory();
