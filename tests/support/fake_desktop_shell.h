// A stand-in for the desktop's shell, put in the place of the first object the program asks it
// for (g_shell_windows_source) while a UsingFakeShell lives: a shell that is gone, one without a
// desktop, one whose desktop has no object, and one that hangs until it is let go.
#pragma once

#include <windows.h>

#include <exdisp.h>

#include "platform/win32_guards.h"
#include "ui/desktop_shell.h"

enum class ShellAnswer {
    Gone,        // no shell answers: its window list cannot be made
    NoDesktop,   // the list finds no desktop window (FindWindowSW: S_FALSE)
    NoDispatch,  // the desktop window is found without its object (S_OK, none given)
    Hangs,       // nothing comes back until the test lets it go; then the real list does
};

struct FakeShellState {
    ShellAnswer answer = ShellAnswer::Gone;
    volatile LONG calls = 0;    // how often the program asked for the list
    bool in_apartment = false;  // the last ask came inside a COM apartment of its thread
    HANDLE let_go = nullptr;    // Hangs: set by the test
    HANDLE returned = nullptr;  // set each time an ask comes back
};
inline FakeShellState g_fake_shell;

class FakeShellWindows : public IShellWindows {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IDispatch || iid == IID_IShellWindows) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }  // lives as long as the test
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,
                                     EXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Count(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Item(VARIANT, IDispatch**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE _NewEnum(IUnknown**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Register(IDispatch*, LONG, int, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterPending(LONG, VARIANT*, VARIANT*, int, LONG*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Revoke(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnNavigate(LONG, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OnActivated(LONG, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindWindowSW(VARIANT*, VARIANT*, int, LONG* window, int,
                                           IDispatch** found) override {
        *window = 0;
        *found = nullptr;
        return g_fake_shell.answer == ShellAnswer::NoDispatch ? S_OK : S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE OnCreated(LONG, IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ProcessAttachDetach(VARIANT_BOOL) override { return E_NOTIMPL; }
};
inline FakeShellWindows g_fake_shell_windows;

inline HRESULT FakeShellWindowsSource(IShellWindows** windows) {
    InterlockedIncrement(&g_fake_shell.calls);
    // Inside an apartment, entering one again answers S_FALSE (and must be balanced too).
    HRESULT again = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    g_fake_shell.in_apartment = again == S_FALSE;
    if (SUCCEEDED(again)) CoUninitialize();
    HRESULT result = S_OK;
    *windows = nullptr;
    switch (g_fake_shell.answer) {
    case ShellAnswer::Gone: result = HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE); break;
    case ShellAnswer::NoDesktop:
    case ShellAnswer::NoDispatch: *windows = &g_fake_shell_windows; break;
    case ShellAnswer::Hangs:
        WaitForSingleObject(g_fake_shell.let_go, 60000);
        result = CreateDesktopShellWindows(windows);
        break;
    }
    SetEvent(g_fake_shell.returned);
    return result;
}

// The fake in the real shell's place while the guard lives. At its end a hanging shell is let go
// and the program's talk with it is given time to end, so that the next test finds it idle.
class UsingFakeShell {
public:
    explicit UsingFakeShell(ShellAnswer answer) {
        g_fake_shell.answer = answer;
        g_fake_shell.calls = 0;
        g_fake_shell.in_apartment = false;
        g_fake_shell.let_go = let_go_.get();
        g_fake_shell.returned = returned_.get();
        g_shell_windows_source = FakeShellWindowsSource;
    }
    ~UsingFakeShell() {
        SetEvent(g_fake_shell.let_go);
        if (g_fake_shell.calls) WaitForSingleObject(g_fake_shell.returned, 20000);
        Sleep(2000);  // the talking thread ends soon after the ask comes back
        g_shell_windows_source = CreateDesktopShellWindows;
    }
    UsingFakeShell(const UsingFakeShell&) = delete;
    UsingFakeShell& operator=(const UsingFakeShell&) = delete;

    void LetGo() { SetEvent(g_fake_shell.let_go); }

private:
    ScopedHandle let_go_{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    ScopedHandle returned_{CreateEventA(nullptr, FALSE, FALSE, nullptr)};
};
