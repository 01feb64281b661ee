#include "ui/desktop_shell.h"

#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <atomic>

#include "platform/platform.h"
#include "platform/win32_guards.h"
#include "platform/win32_platform.h"

ShellWindowsSource g_shell_windows_source = CreateDesktopShellWindows;
ThreadStarter g_start_thread = CreateThread;

namespace {

using CoInitializeExFunction = HRESULT(WINAPI*)(void*, DWORD);
using CoCreateInstanceFunction = HRESULT(WINAPI*)(REFCLSID, IUnknown*, DWORD, REFIID, void**);
using SysAllocStringFunction = BSTR(WINAPI*)(const OLECHAR*);

// From the system directory, at the first open: the program imports neither ole32 nor oleaut32.
enum ComFunction { Initialize, Uninitialize, CreateInstance, AllocateString, FreeString };
SystemFunction g_com[] = {
    {"ole32.dll", "CoInitializeEx", nullptr},     {"ole32.dll", "CoUninitialize", nullptr},
    {"ole32.dll", "CoCreateInstance", nullptr},   {"oleaut32.dll", "SysAllocString", nullptr},
    {"oleaut32.dll", "SysFreeString", nullptr},
};

// One talk with the shell at a time. Its state is one word, changed only by exchanging it, so
// that the open's limit and the handoff cannot both win:
//   Idle -> Asking        an open starts a talk (the window's thread)
//   Asking -> HandedOver  the talk gives the shell the address (the talking thread)
//   Asking -> GivenUp     the open has waited its limit (the window's thread)
//   -> Idle               the talk has ended, whatever it got to (the talking thread, last)
// The address is written before the thread starts; `opened` is written by the thread before it
// sets Idle, and read after its end or after seeing Idle (release and acquire).
enum TalkState : LONG { Idle, Asking, HandedOver, GivenUp };
std::atomic<LONG> g_talk{Idle};
struct OpenRequest {
    wchar_t address[512];
    bool opened;
};
OpenRequest g_request;

bool OpenGaveUp() { return g_talk.load(std::memory_order_acquire) == GivenUp; }

// The desktop's folder view leads to the shell's own automation object, which lives in the
// desktop's process: what it starts runs there, as the desktop's user. Each answer may come
// after the open has given up; from then on nothing more is asked.
bool ShellExecuteOnDesktop(const wchar_t* address) {
    ComRef<IShellWindows> windows;
    if (FAILED(g_shell_windows_source(windows.Out())) || !windows || OpenGaveUp()) return false;
    VARIANT desktop = {};
    desktop.vt = VT_I4;
    desktop.lVal = CSIDL_DESKTOP;
    VARIANT none = {};  // VT_EMPTY
    long desktop_window = 0;
    ComRef<IDispatch> desktop_dispatch;
    if (windows->FindWindowSW(&desktop, &none, SWC_DESKTOP, &desktop_window, SWFO_NEEDDISPATCH,
                              desktop_dispatch.Out()) != S_OK ||
        !desktop_dispatch || OpenGaveUp())
        return false;
    ComRef<IServiceProvider> services;
    ComRef<IShellBrowser> browser;
    ComRef<IShellView> view;
    ComRef<IDispatch> background;
    ComRef<IShellFolderViewDual> folder_view;
    ComRef<IDispatch> application;
    ComRef<IShellDispatch2> shell;
    if (FAILED(desktop_dispatch->QueryInterface(IID_IServiceProvider, AsOut(services.Out()))) ||
        FAILED(services->QueryService(SID_STopLevelBrowser, IID_IShellBrowser,
                                      AsOut(browser.Out()))) ||
        FAILED(browser->QueryActiveShellView(view.Out())) || !view ||
        FAILED(view->GetItemObject(SVGIO_BACKGROUND, IID_IDispatch, AsOut(background.Out()))) ||
        FAILED(background->QueryInterface(IID_IShellFolderViewDual, AsOut(folder_view.Out()))) ||
        FAILED(folder_view->get_Application(application.Out())) || !application ||
        FAILED(application->QueryInterface(IID_IShellDispatch2, AsOut(shell.Out()))))
        return false;

    // The click was ours: the desktop's process may bring the opened page to the front.
    DWORD desktop_process = 0;
    GetWindowThreadProcessId(reinterpret_cast<HWND>(static_cast<LONG_PTR>(desktop_window)),
                             &desktop_process);
    if (desktop_process) AllowSetForegroundWindow(desktop_process);

    ScopedBstr file(BoundOrNull<SysAllocStringFunction>(g_com[AllocateString])(address),
                    BoundOrNull<SysFreeStringFunction>(g_com[FreeString]));
    if (!file.get()) return false;
    VARIANT show = {};
    show.vt = VT_I4;
    show.lVal = SW_SHOW;
    // The last moment to stop, and the one that decides: either the open has given up and the
    // address is never handed over, or it is handed over and the open counts as opened.
    LONG asking = Asking;
    if (!g_talk.compare_exchange_strong(asking, HandedOver, std::memory_order_acq_rel))
        return false;
    return shell->ShellExecute(file.get(), none, none, none, show) == S_OK;  // S_FALSE: nothing
                                                                              // to open it with
}

DWORD WINAPI TalkToDesktopShell(void*) {
    {
        ComApartment apartment(
            BoundOrNull<CoInitializeExFunction>(g_com[Initialize])(
                nullptr, COINIT_MULTITHREADED | COINIT_DISABLE_OLE1DDE),
            BoundOrNull<CoUninitializeFunction>(g_com[Uninitialize]));
        g_request.opened = apartment && ShellExecuteOnDesktop(g_request.address);
    }
    g_talk.store(Idle, std::memory_order_release);
    return 0;
}

}  // namespace

HRESULT CreateDesktopShellWindows(IShellWindows** windows) {
    return BoundOrNull<CoCreateInstanceFunction>(g_com[CreateInstance])(
        CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER, IID_IShellWindows,
        reinterpret_cast<void**>(windows));
}

OpenOutcome OpenAddressAsDesktopUser(const char* url) {
    if (!url || !*url) return OpenOutcome::Failed;
    // A talk that has not ended yet keeps its request: this open opens nothing.
    LONG idle = Idle;
    if (!g_talk.compare_exchange_strong(idle, Asking, std::memory_order_acq_rel))
        return OpenOutcome::Busy;
    g_request.opened = false;
    // The address and the COM functions are ready before the thread starts: it only reads them.
    if (!MultiByteToWideChar(CP_ACP, 0, url, -1, g_request.address,
                             sizeof g_request.address / sizeof g_request.address[0]) ||
        !BindSystemFunctions(g_com)) {
        g_talk.store(Idle, std::memory_order_release);
        return OpenOutcome::Failed;
    }
    // A cross-process call to a hung shell blocks its thread in a wait that dispatches no window
    // messages (seen under Wine in CoCreateInstance, even with a message filter): so not this one.
    ScopedHandle thread(g_start_thread(nullptr, 0, TalkToDesktopShell, nullptr, 0, nullptr));
    if (!thread) {  // no talk: the next open starts afresh
        g_talk.store(Idle, std::memory_order_release);
        return OpenOutcome::Failed;
    }
    if (WaitWithWindowAnswering(thread.get(), DesktopShellTimeLimit) == WaitEnd::Signalled)
        return g_request.opened ? OpenOutcome::Opened : OpenOutcome::Failed;
    LONG asking = Asking;
    if (g_talk.compare_exchange_strong(asking, GivenUp, std::memory_order_acq_rel))
        return OpenOutcome::Failed;  // never handed over: the talk stops at its next step
    // Handed over in time, however long the shell then takes; or ended just now.
    return asking == HandedOver || g_request.opened ? OpenOutcome::Opened : OpenOutcome::Failed;
}
