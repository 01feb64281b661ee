// Guards for the Windows handles that only the tests and the end-to-end driver take (the
// program's own are platform/win32_guards.h): each releases its handle when it goes, so that
// every early return is right. Move-only where a handle may change hands.
#pragma once

#include <windows.h>

// A registry key that closes itself.
class ScopedKey {
public:
    ScopedKey() = default;
    explicit ScopedKey(HKEY key) : key_(key) {}
    ~ScopedKey() { Close(); }
    ScopedKey(ScopedKey&& other) noexcept : key_(other.key_) { other.key_ = nullptr; }
    ScopedKey& operator=(ScopedKey&& other) noexcept {
        if (this != &other) {
            Close();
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
    void Close() {
        if (key_) RegCloseKey(key_);
    }
    HKEY key_ = nullptr;
};

// A started process whose two handles close themselves, passed to CreateProcess as its
// PROCESS_INFORMATION. Nothing is left running behind the guard: a process that still runs
// when its guard goes is ended.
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

// A device context, each guard named for the call that gives it back: one from GetDC must go
// back through ReleaseDC to the window it came from, one from CreateCompatibleDC through
// DeleteDC. Mixing them up leaks the context or frees one the window still owns.
class ScopedReleaseDC {
public:
    explicit ScopedReleaseDC(HWND window) : window_(window), dc_(GetDC(window)) {}
    ~ScopedReleaseDC() {
        if (dc_) ReleaseDC(window_, dc_);
    }
    ScopedReleaseDC(const ScopedReleaseDC&) = delete;
    ScopedReleaseDC& operator=(const ScopedReleaseDC&) = delete;

    HDC get() const { return dc_; }

private:
    HWND window_;
    HDC dc_;
};

// A handle given back by the one call its guard is named for, when the guard goes.
template <class Handle, BOOL(WINAPI* Release)(Handle)>
class ScopedReleasedBy {
public:
    explicit ScopedReleasedBy(Handle handle) : handle_(handle) {}
    ~ScopedReleasedBy() {
        if (handle_) Release(handle_);
    }
    ScopedReleasedBy(const ScopedReleasedBy&) = delete;
    ScopedReleasedBy& operator=(const ScopedReleasedBy&) = delete;

    Handle get() const { return handle_; }

private:
    Handle handle_;
};

using ScopedDeleteDC = ScopedReleasedBy<HDC, DeleteDC>;

// A GDI object (a bitmap, a brush) deleted when the guard goes; declared before the guard that
// selects it, so that it is no longer selected when it is deleted.
using ScopedDeleteObject = ScopedReleasedBy<HGDIOBJ, DeleteObject>;
