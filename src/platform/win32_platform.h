// The Windows side of the platform layer.
#pragma once

#include <windows.h>

#include "platform/platform.h"

// The name of the action lock (PlatformServices::TakeActionLock), a mutex in a namespace that
// only administrators can open (made or opened at the first call that can, then kept for the
// run); null while that namespace cannot be had, and every call then tries again. Only where
// the system has no private namespaces (one of the functions it is made with cannot be bound:
// CreateBoundaryDescriptorW, AddSIDToBoundaryDescriptor, DeleteBoundaryDescriptor,
// CreatePrivateNamespaceW, OpenPrivateNamespaceW), the old name in Global\, which any program
// can take.
const wchar_t* ActionLockName();

// The window's own handling of a message before it is dispatched (its keys: Tab, Esc, Enter),
// set by the window; true when the message was handled there. Every loop that dispatches the
// program's messages, the wait for the action lock among them, goes through
// DispatchProgramMessage.
extern bool (*g_window_message_filter)(const MSG& message);
void DispatchProgramMessage(const MSG& message);

// How a wait that keeps the program's window answering ended.
enum class WaitEnd { Signalled, Abandoned, TimedOut, Quit, Failed };

// Waits at most `limit` milliseconds (INFINITE: no limit) for the handle while the program's
// window keeps answering: its messages are dispatched as the event loop does
// (DispatchProgramMessage). A quit request ends the wait and is put back for the event loop.
// Abandoned: the handle is a mutex whose holder ended without giving it back.
WaitEnd WaitWithWindowAnswering(HANDLE handle, DWORD limit);

// While the requests to end the program are held (PlatformServices::HoldEndRequests: an action
// runs, from the action lock taken, or found unobtainable, up to the action's last box
// answered), ActionRuns is true, and each is carried out once they are released: a quit
// request; a close posted to any window of the program's thread, a message box among them,
// after which g_program_window is asked to close; and a close the window's procedure hands to
// HoldCloseDuringAction: true, and the window is asked to close again afterwards. A close sent
// to a box (its own close button) is not held: it answers the box. False when nothing is held:
// the window closes as ever.
bool HoldCloseDuringAction(HWND window);
bool ActionRuns();

// The window whose close ends the program, set by the window while it exists: a close held
// during an action, whichever of the program's windows it was posted to, is carried out there.
extern HWND g_program_window;

// True once StopEvents has run (the fatal error report has begun, or the orderly end): the main
// window's procedure then drops its buttons' clicks. Every other message of the program's
// windows is handled as ever: painting, the focus, a close (a window destroyed then still posts
// its quit request), the label's press. No press of the label can come by then: the fatal
// report comes before the window is shown (at the start, or while it is built) or during a
// press of the window, whose WindowPress turns the label's away; the orderly end dispatches
// nothing.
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
