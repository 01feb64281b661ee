// Windows-side helpers for the tests and the end-to-end driver: guards for keys and processes,
// the listing of a key as stored, colours read from the screen, and what a stand-in recorded.
#pragma once

#include <windows.h>

#include <vector>

#include "support/helpers.h"

// A registry key that closes itself.
class ScopedKey {
public:
    ScopedKey() = default;
    explicit ScopedKey(HKEY key) : key_(key) {}
    ~ScopedKey() {
        if (key_) RegCloseKey(key_);
    }
    ScopedKey(ScopedKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }
    ScopedKey& operator=(ScopedKey&& other) noexcept {
        if (this != &other) {
            if (key_) RegCloseKey(key_);
            key_ = other.key_;
            other.key_ = nullptr;
        }
        return *this;
    }
    ScopedKey(const ScopedKey&) = delete;
    ScopedKey& operator=(const ScopedKey&) = delete;

    HKEY get() const { return key_; }
    explicit operator bool() const { return key_ != nullptr; }

private:
    HKEY key_ = nullptr;
};

// Empty when the key cannot be opened (or created).
ScopedKey OpenKey(HKEY root, const char* path, REGSAM access);
ScopedKey CreateKey(HKEY root, const char* path);

// A started process whose two handles close themselves, passed to CreateProcess as its
// PROCESS_INFORMATION. A test leaves no program running behind it: one that still runs when
// its guard goes is ended.
struct ScopedProcess : PROCESS_INFORMATION {
    ScopedProcess() : PROCESS_INFORMATION{} {}
    ~ScopedProcess() {
        if (hProcess && WaitForSingleObject(hProcess, 0) == WAIT_TIMEOUT)
            TerminateProcess(hProcess, 99);
        Close();
    }
    ScopedProcess(ScopedProcess&& other) noexcept : PROCESS_INFORMATION(other) {
        static_cast<PROCESS_INFORMATION&>(other) = {};
    }
    ScopedProcess& operator=(ScopedProcess&& other) noexcept {
        if (this != &other) {
            Close();
            static_cast<PROCESS_INFORMATION&>(*this) = other;
            static_cast<PROCESS_INFORMATION&>(other) = {};
        }
        return *this;
    }
    ScopedProcess(const ScopedProcess&) = delete;
    ScopedProcess& operator=(const ScopedProcess&) = delete;

    void Close() {
        if (hThread) CloseHandle(hThread);
        if (hProcess) CloseHandle(hProcess);
        static_cast<PROCESS_INFORMATION&>(*this) = {};
    }
};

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
// recorded a whole one (up to 10 s); "" when it has not.
std::string WaitForRecord(const std::string& record);

// Every value of the key, in the registry's own order, read through the wide functions, which
// give the data as stored (the ANSI ones add a terminating zero to text stored without one);
// names and texts narrowed to the ANSI code page, or the one given.
std::vector<RawValue> ListValues(HKEY key, unsigned code_page = CP_ACP);
