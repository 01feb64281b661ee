// Guards for the Windows handles that the program and its tests take: each releases its handle
// when it goes, so that every early return is right. Move-only where a handle may change hands.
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

// A kernel handle (a thread, an event) that closes itself.
class ScopedHandle {
public:
    explicit ScopedHandle(HANDLE handle = nullptr) : handle_(handle) {}
    ~ScopedHandle() { Close(); }
    ScopedHandle(ScopedHandle&& other) noexcept : handle_(other.release()) {}
    ScopedHandle& operator=(ScopedHandle&& other) noexcept {
        if (this != &other) {
            Close();
            handle_ = other.release();
        }
        return *this;
    }
    ScopedHandle(const ScopedHandle&) = delete;
    ScopedHandle& operator=(const ScopedHandle&) = delete;

    HANDLE get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    // The handle, now the caller's to close (a held lock outlives the call that took it).
    HANDLE release() {
        HANDLE handle = handle_;
        handle_ = nullptr;
        return handle;
    }

private:
    void Close() {
        if (handle_) CloseHandle(handle_);
    }
    HANDLE handle_;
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

// An icon the program loaded, destroyed when the guard goes or takes another.
class ScopedIcon {
public:
    ScopedIcon() = default;
    ~ScopedIcon() { Reset(nullptr); }
    ScopedIcon(const ScopedIcon&) = delete;
    ScopedIcon& operator=(const ScopedIcon&) = delete;

    void Reset(HICON icon) {
        if (icon_) DestroyIcon(icon_);
        icon_ = icon;
    }
    HICON get() const { return icon_; }

private:
    HICON icon_ = nullptr;
};

// An object selected into a device context, the one it replaced put back when the guard goes.
class SelectedObject {
public:
    SelectedObject(HDC dc, HGDIOBJ object) : dc_(dc), previous_(SelectObject(dc, object)) {}
    ~SelectedObject() {
        if (previous_) SelectObject(dc_, previous_);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC dc_;
    HGDIOBJ previous_;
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

// An interface pointer that releases itself. Out() is the one way to fill it: the place a call
// writes its result to (typed; a call that takes void** gets it through AsOut), with what it
// held released first.
template <class Interface>
class ComRef {
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() { Reset(); }

    Interface** Out() {
        Reset();
        return &pointer_;
    }
    Interface* get() const { return pointer_; }
    Interface* operator->() const { return pointer_; }
    explicit operator bool() const { return pointer_ != nullptr; }

private:
    void Reset() {
        if (pointer_) pointer_->Release();
        pointer_ = nullptr;
    }
    Interface* pointer_ = nullptr;
};

// ComRef::Out() for the calls that write an interface of the IID they are given through void**.
template <class Interface>
void** AsOut(Interface** out) {
    return reinterpret_cast<void**>(out);
}

// The COM functions are bound at run time (the program imports no COM library), so the guards
// of COM's handles are given the function that releases them.
using CoUninitializeFunction = void(WINAPI*)();
using SysFreeStringFunction = void(WINAPI*)(BSTR);

// This thread's COM apartment, left when the guard goes, and only if CoInitializeEx (whose
// result is given) entered it: S_FALSE counts as entered, a failure such as RPC_E_CHANGED_MODE
// does not and must not be balanced.
class ComApartment {
public:
    ComApartment(HRESULT initialized, CoUninitializeFunction uninitialize)
        : uninitialize_(SUCCEEDED(initialized) ? uninitialize : nullptr) {}
    ~ComApartment() {
        if (uninitialize_) uninitialize_();
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

    explicit operator bool() const { return uninitialize_ != nullptr; }

private:
    CoUninitializeFunction uninitialize_;
};

// A BSTR that frees itself.
class ScopedBstr {
public:
    ScopedBstr(BSTR text, SysFreeStringFunction free_string)
        : text_(text), free_string_(free_string) {}
    ~ScopedBstr() {
        if (text_) free_string_(text_);
    }
    ScopedBstr(const ScopedBstr&) = delete;
    ScopedBstr& operator=(const ScopedBstr&) = delete;

    BSTR get() const { return text_; }

private:
    BSTR text_;
    SysFreeStringFunction free_string_;
};
