// Guards for the Windows handles that the program takes: each releases its handle when it goes,
// so that every early return is right. Move-only where a handle may change hands. Those only
// the tests take are theirs (tests/support/test_guards.h).
#pragma once

#include <windows.h>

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

// The COM functions are bound at run time (the program imports neither ole32 nor oleaut32), so
// the guards of COM's handles are given the function that releases them.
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
