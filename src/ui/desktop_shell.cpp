#include "ui/desktop_shell.h"

#include <windows.h>

#include <exdisp.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shlobj.h>
#include <shobjidl.h>

#include "platform/platform.h"

namespace {

using CoInitializeExFunction = HRESULT(WINAPI*)(void*, DWORD);
using CoUninitializeFunction = void(WINAPI*)();
using CoCreateInstanceFunction = HRESULT(WINAPI*)(REFCLSID, IUnknown*, DWORD, REFIID, void**);
using SysAllocStringFunction = BSTR(WINAPI*)(const OLECHAR*);
using SysFreeStringFunction = void(WINAPI*)(BSTR);

// Bound at the first press of the label, from the system directory, and kept for the run.
struct ComFunctions {
    CoInitializeExFunction initialize;
    CoUninitializeFunction uninitialize;
    CoCreateInstanceFunction create_instance;
    SysAllocStringFunction allocate_string;
    SysFreeStringFunction free_string;
};

ComFunctions g_com = {};

bool BindComFunctions() {
    if (!g_com.create_instance) {
        g_com.initialize = reinterpret_cast<CoInitializeExFunction>(
            FindSystemFunction("ole32.dll", "CoInitializeEx"));
        g_com.uninitialize = reinterpret_cast<CoUninitializeFunction>(
            FindSystemFunction("ole32.dll", "CoUninitialize"));
        g_com.create_instance = reinterpret_cast<CoCreateInstanceFunction>(
            FindSystemFunction("ole32.dll", "CoCreateInstance"));
        g_com.allocate_string = reinterpret_cast<SysAllocStringFunction>(
            FindSystemFunction("oleaut32.dll", "SysAllocString"));
        g_com.free_string = reinterpret_cast<SysFreeStringFunction>(
            FindSystemFunction("oleaut32.dll", "SysFreeString"));
    }
    return g_com.initialize && g_com.uninitialize && g_com.create_instance &&
           g_com.allocate_string && g_com.free_string;
}

// An interface pointer that releases itself.
template <class Interface>
struct ComRef {
    Interface* p = nullptr;
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef() {
        if (p) p->Release();
    }
    Interface* operator->() const { return p; }
    void** Out() { return reinterpret_cast<void**>(&p); }
};

// The desktop's folder view leads to the shell's own automation object, which lives in the
// desktop's process: what it starts runs there, as the desktop's user.
bool ShellExecuteOnDesktop(const wchar_t* address) {
    ComRef<IShellWindows> windows;
    if (FAILED(g_com.create_instance(CLSID_ShellWindows, nullptr, CLSCTX_LOCAL_SERVER,
                                     IID_IShellWindows, windows.Out())))
        return false;
    VARIANT desktop = {};
    desktop.vt = VT_I4;
    desktop.lVal = CSIDL_DESKTOP;
    VARIANT none = {};  // VT_EMPTY
    long desktop_window = 0;
    ComRef<IDispatch> desktop_dispatch;
    if (windows->FindWindowSW(&desktop, &none, SWC_DESKTOP, &desktop_window, SWFO_NEEDDISPATCH,
                              &desktop_dispatch.p) != S_OK ||
        !desktop_dispatch.p)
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

    BSTR file = g_com.allocate_string(address);
    if (!file) return false;
    VARIANT show = {};
    show.vt = VT_I4;
    show.lVal = SW_SHOW;
    HRESULT result = shell->ShellExecute(file, none, none, none, show);
    g_com.free_string(file);
    return result == S_OK;  // S_FALSE: the shell found nothing to open it with
}

}  // namespace

bool OpenAsDesktopUser(const char* address) {
    wchar_t wide[512];
    if (!MultiByteToWideChar(CP_ACP, 0, address, -1, wide, sizeof wide / sizeof wide[0]))
        return false;
    if (!BindComFunctions()) return false;
    HRESULT initialized =
        g_com.initialize(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    bool opened = ShellExecuteOnDesktop(wide);
    if (SUCCEEDED(initialized)) g_com.uninitialize();
    return opened;
}
