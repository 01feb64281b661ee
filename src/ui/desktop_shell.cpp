#include "ui/desktop_shell.h"

#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "platform/platform.h"
#include "platform/win32_guards.h"
#include "platform/win32_platform.h"

ShellWindowsSource g_shell_windows_source = CreateDesktopShellWindows;

namespace {

using CoInitializeExFunction = HRESULT(WINAPI*)(void*, DWORD);
using CoCreateInstanceFunction = HRESULT(WINAPI*)(REFCLSID, IUnknown*, DWORD, REFIID, void**);
using SysAllocStringFunction = BSTR(WINAPI*)(const OLECHAR*);

// From the system directory, at the first press: the program imports no COM library.
enum ComFunction { Initialize, Uninitialize, CreateInstance, AllocateString, FreeString };
SystemFunction g_com[] = {
    {"ole32.dll", "CoInitializeEx", nullptr},     {"ole32.dll", "CoUninitialize", nullptr},
    {"ole32.dll", "CoCreateInstance", nullptr},   {"oleaut32.dll", "SysAllocString", nullptr},
    {"oleaut32.dll", "SysFreeString", nullptr},
};

bool BindComFunctions() {
    for (SystemFunction& function : g_com)
        if (!BindSystemFunction(function)) return false;
    return true;
}

// One open at a time: its request lives here, and the next is made only once the thread of the
// last has ended, however late that is.
enum RequestState : LONG { Waiting, Handing, Abandoned };
struct OpenRequest {
    wchar_t address[512];
    volatile LONG state;
    volatile LONG talking;  // the thread has not ended yet
    bool opened;
};
OpenRequest g_request;

bool GivenUp() { return g_request.state == Abandoned; }

// The desktop's folder view leads to the shell's own automation object, which lives in the
// desktop's process: what it starts runs there, as the desktop's user. Each answer may come
// after the press has given up; from then on nothing more is asked.
bool ShellExecuteOnDesktop(const wchar_t* address) {
    ComRef<IShellWindows> windows;
    if (FAILED(g_shell_windows_source(&windows.p)) || !windows.p || GivenUp()) return false;
    VARIANT desktop = {};
    desktop.vt = VT_I4;
    desktop.lVal = CSIDL_DESKTOP;
    VARIANT none = {};  // VT_EMPTY
    long desktop_window = 0;
    ComRef<IDispatch> desktop_dispatch;
    if (windows->FindWindowSW(&desktop, &none, SWC_DESKTOP, &desktop_window, SWFO_NEEDDISPATCH,
                              &desktop_dispatch.p) != S_OK ||
        !desktop_dispatch.p || GivenUp())
        return false;
    ComRef<IServiceProvider> services;
    ComRef<IShellBrowser> browser;
    ComRef<IShellView> view;
    ComRef<IDispatch> background;
    ComRef<IShellFolderViewDual> folder_view;
    ComRef<IDispatch> application;
    ComRef<IShellDispatch2> shell;
    if (FAILED(desktop_dispatch->QueryInterface(IID_IServiceProvider, services.Out())) ||
        FAILED(services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser, browser.Out())) ||
        FAILED(browser->QueryActiveShellView(&view.p)) || !view.p ||
        FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, background.Out())) ||
        FAILED(background->QueryInterface(IID_IShellFolderViewDual, folder_view.Out())) ||
        FAILED(folder_view->get_Application(&application.p)) || !application.p ||
        FAILED(application->QueryInterface(IID_IShellDispatch2, shell.Out())))
        return false;

    // The click was ours: the desktop's process may bring the opened page to the front.
    DWORD desktop_process = 0;
    GetWindowThreadProcessId(reinterpret_cast<HWND>(static_cast<LONG_PTR>(desktop_window)),
                             &desktop_process);
    if (desktop_process) AllowSetForegroundWindow(desktop_process);

    ScopedBstr file(Bound<SysAllocStringFunction>(g_com[AllocateString])(address),
                    Bound<SysFreeStringFunction>(g_com[FreeString]));
    if (!file.get()) return false;
    VARIANT show = {};
    show.vt = VT_I4;
    show.lVal = SW_SHOW;
    // The last moment to stop: once the shell has the address, it opens it.
    if (InterlockedCompareExchange(&g_request.state, Handing, Waiting) != Waiting) return false;
    return shell->ShellExecute(file.get(), none, none, none, show) == S_OK;  // S_FALSE: nothing
                                                                              // to open it with
}

DWORD WINAPI TalkToDesktopShell(void*) {
    {
        ComApartment apartment(
            Bound<CoInitializeExFunction>(g_com[Initialize])(
                nullptr, COINIT_MULTITHREADED | COINIT_DISABLE_OLE1DDE),
            Bound<CoUninitializeFunction>(g_com[Uninitialize]));
        g_request.opened = apartment && ShellExecuteOnDesktop(g_request.address);
    }
    InterlockedExchange(&g_request.talking, 0);
    return 0;
}

}  // namespace

HRESULT CreateDesktopShellWindows(IShellWindows** windows) {
    return Bound<CoCreateInstanceFunction>(g_com[CreateInstance])(
        CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
        reinterpret_cast<void**>(windows));
}

bool OpenAddressAsDesktopUser(const char* url) {
    if (!url || !*url || g_request.talking) return false;
    if (!MultiByteToWideChar(CP_ACP, 0, url, -1, g_request.address,
                             sizeof g_request.address / sizeof g_request.address[0]))
        return false;
    // Bound here, before the thread starts, so that it only reads them.
    if (!BindComFunctions()) return false;
    g_request.state = Waiting;
    g_request.opened = false;
    g_request.talking = 1;
    // A cross-process call to a hung shell blocks its thread in a wait that dispatches no window
    // messages (seen under Wine in CoCreateInstance, even with a message filter): so not this one.
    ScopedHandle thread(CreateThread(nullptr, 0, TalkToDesktopShell, nullptr, 0, nullptr));
    if (!thread) {
        g_request.talking = 0;
        return false;
    }
    if (WaitWithWindowAnswering(thread.get(), DesktopShellTimeLimit)) return g_request.opened;
    InterlockedCompareExchange(&g_request.state, Abandoned, Waiting);
    return false;
}
