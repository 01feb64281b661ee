// Windows-side helpers for the tests and the end-to-end driver: keys opened into guards
// (support/test_guards.h), the listing of a key as stored, colours read from the screen, and
// what a stand-in recorded.
#pragma once

#include <windows.h>

#include <vector>

#include "platform/win32_guards.h"
#include "support/helpers.h"
#include "support/test_guards.h"

// Empty when the key cannot be opened (or created).
ScopedKey OpenKey(HKEY root, const char* path, REGSAM access);
ScopedKey CreateKey(HKEY root, const char* path);

// How many of the window's pixels have exactly this colour: read from its own surface when it
// is this process's window (what it drew, at once), else from the screen, which shows a
// drawing once Wine has passed it on.
int PixelsOfColour(HWND window, COLORREF colour);

// UTF-16 as stored, in the ANSI code page (or the one given: CP_UTF8 keeps every character),
// every character kept (zeros too).
std::string Narrow(const wchar_t* text, std::size_t characters, unsigned code_page = CP_ACP);

// One of the program's texts (GBK bytes, whatever the system's code page) as the screen shows
// it, in UTF-8; "<not GBK>" for bytes that are no GBK text.
std::string Utf8FromGbk(const char* gbk);

// What a stand-in program (tests/e2e/probe_program.cpp) recorded of its starts, once it has
// recorded a whole one (up to `milliseconds`); "" when it has not.
std::string WaitForRecord(const std::string& record, DWORD milliseconds = 10000);

// Every value of the key, in the registry's own order, read through the wide functions, which
// give the data as stored (the ANSI ones add a terminating zero to text stored without one);
// names and texts narrowed to the ANSI code page, or the one given; with AsStored, names and data
// are the very bytes the registry holds (names in UTF-16, no terminating zero), for a copy of a
// key that must come back byte for byte.
constexpr unsigned AsStored = ~0u;
std::vector<RawValue> ListValues(HKEY key, unsigned code_page = CP_ACP);

// How a window answered being asked every 100 ms (WM_NULL, which waits as a person's click does).
struct Answering {
    DWORD worst = 0;  // the longest it took to answer
    int answered = 0, unanswered = 0;
};

// Asks the window until *stop is set, each ask waiting at most `limit` milliseconds.
void AskUntilStopped(HWND window, const volatile LONG* stop, DWORD limit, Answering* answering);

// Wine's desktop process (explorer.exe /desktop) is told to close one second after the
// wineserver finds that the desktop's only users left are its own threads. It checks when a
// thread leaves the desktop, and a thread of the desktop process that ends leaves it a moment
// before it stops counting among that process's running threads: so while one single thread of
// any other process is on the desktop (this program's main thread, between tests that start
// none), any of the desktop process's threads that ends (its COM worker threads do, seconds
// after serving a call) starts that second, and unless another thread comes onto the desktop
// within it, the shell is gone (seen about 7 s after a test program started; from then on the
// window list answers 0x80040152). A second thread on the desktop for the whole test keeps the
// count from ever meeting it. Threads started after the process has its desktop are on it.
class KeepingTheDesktopShell {
public:
    KeepingTheDesktopShell();
    ~KeepingTheDesktopShell();
    KeepingTheDesktopShell(const KeepingTheDesktopShell&) = delete;
    KeepingTheDesktopShell& operator=(const KeepingTheDesktopShell&) = delete;

    bool kept() const;  // the second thread runs and the desktop process has not ended

private:
    ScopedHandle stop_;
    ScopedHandle keeper_;
    ScopedHandle desktop_;
};
