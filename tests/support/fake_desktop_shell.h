// A stand-in for the desktop's shell, put in the place of the first object the program asks it
// for (g_shell_windows_source) while a UsingFakeShell lives, and every object after it: a shell
// that is gone, one without a desktop, one whose desktop has no object, one that opens what it
// is given and one that finds nothing to open it with. It never passes a call on to the real
// shell. Any one step of the talk can stall until the test lets it go: the steps before the
// handoff, and the handoff itself (ShellExecute, which has the address when it stalls). It
// records what it was handed and how many references to its objects are still held.
#pragma once

#include <windows.h>

#include <exdisp.h>
#include <shldisp.h>
#include <shlguid.h>
#include <shobjidl.h>

#include <initializer_list>
#include <ostream>

#include "platform/win32_guards.h"
#include "ui/desktop_shell.h"

enum class ShellAnswer {
    Gone,          // no shell answers: its window list cannot be made
    NoDesktop,     // the list finds no desktop window (FindWindowSW: S_FALSE)
    NoDispatch,    // the desktop window is found without its object (S_OK, none given)
    Opens,         // every step answers; ShellExecute opens the address (S_OK)
    NothingToOpen  // every step answers; ShellExecute has nothing to open it with (S_FALSE)
};

// The steps of the talk, in the order the program takes them.
enum class ShellStep {
    WindowList,       // the shell's window list is made
    FindDesktop,      // IShellWindows::FindWindowSW
    DesktopServices,  // the desktop's object: QueryInterface(IServiceProvider)
    TopBrowser,       // IServiceProvider::QueryService(SID_STopLevelBrowser)
    ActiveView,       // IShellBrowser::QueryActiveShellView
    Background,       // IShellView::GetItemObject(SVGIO_BACKGROUND)
    FolderView,       // the background: QueryInterface(IShellFolderViewDual)
    Application,      // IShellFolderViewDual::get_Application
    ShellDispatch,    // the application: QueryInterface(IShellDispatch2)
    Execute,          // IShellDispatch2::ShellExecute: the handoff
    None
};

struct FakeShellState {
    ShellAnswer answer = ShellAnswer::Gone;
    ShellStep stall_at = ShellStep::None;  // this step's call waits until the test lets go
    volatile LONG calls = 0;               // how often the program asked for the window list
    volatile LONG handed_over = 0;         // how often ShellExecute was called
    volatile LONG references = 0;          // references to the fake's objects still held
    wchar_t address[512] = L"";            // what ShellExecute was given
    VARIANT show = {};                     // and how the opened program is to be shown
    bool in_apartment = false;  // the last ask came inside a COM apartment of its thread
    HANDLE let_go = nullptr;    // set by the test: a stalled step answers
    HANDLE stalled = nullptr;   // set when a step begins to stall
    HANDLE talk = nullptr;      // the talking thread, opened at its first ask, to wait for
};
inline FakeShellState g_fake_shell;

// Each call of the talk passes here first: the chosen step stalls.
inline void FakeShellStep(ShellStep step) {
    if (step != g_fake_shell.stall_at) return;
    SetEvent(g_fake_shell.stalled);
    WaitForSingleObject(g_fake_shell.let_go, 60000);
}

// Every object of the fake lives as long as the test; it counts the references handed out.
template <class Interface>
class FakeShellObject : public Interface {
public:
    ULONG STDMETHODCALLTYPE AddRef() override {
        return static_cast<ULONG>(InterlockedIncrement(&g_fake_shell.references));
    }
    ULONG STDMETHODCALLTYPE Release() override {
        return static_cast<ULONG>(InterlockedDecrement(&g_fake_shell.references));
    }

protected:
    // Hands this object out as `iid` (one of `ids`), counting the reference.
    HRESULT Give(REFIID iid, void** out, std::initializer_list<const IID*> ids) {
        for (const IID* id : ids)
            if (iid == *id) {
                *out = static_cast<Interface*>(this);
                AddRef();
                return S_OK;
            }
        *out = nullptr;
        return E_NOINTERFACE;
    }
};

// IDispatch's own four, which the program never calls.
#define FAKE_SHELL_NO_DISPATCH                                                                 \
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }           \
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; } \
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { \
        return E_NOTIMPL;                                                                      \
    }                                                                                          \
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*,        \
                                     EXCEPINFO*, UINT*) override {                             \
        return E_NOTIMPL;                                                                      \
    }

class FakeShellDispatch : public FakeShellObject<IShellDispatch2> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IShellDispatch2) FakeShellStep(ShellStep::ShellDispatch);
        return Give(iid, out, {&IID_IUnknown, &IID_IDispatch, &IID_IShellDispatch,
                               &IID_IShellDispatch2});
    }
    FAKE_SHELL_NO_DISPATCH
    HRESULT STDMETHODCALLTYPE ShellExecute(BSTR file, VARIANT, VARIANT, VARIANT,
                                           VARIANT show) override {
        InterlockedIncrement(&g_fake_shell.handed_over);
        lstrcpynW(g_fake_shell.address, file ? file : L"",
                  sizeof g_fake_shell.address / sizeof g_fake_shell.address[0]);
        g_fake_shell.show = show;
        FakeShellStep(ShellStep::Execute);
        return g_fake_shell.answer == ShellAnswer::Opens ? S_OK : S_FALSE;
    }
    // The rest of the shell's automation, which the program never calls.
    HRESULT STDMETHODCALLTYPE get_Application(IDispatch**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Parent(IDispatch**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE NameSpace(VARIANT, Folder**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BrowseForFolder(LONG, BSTR, LONG, VARIANT, Folder**) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Windows(IDispatch**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Open(VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Explore(VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE MinimizeAll() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UndoMinimizeALL() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FileRun() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CascadeWindows() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TileVertically() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TileHorizontally() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShutdownWindows() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Suspend() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EjectPC() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetTime() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TrayProperties() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Help() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindFiles() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindComputer() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RefreshMenu() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ControlPanelItem(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsRestricted(BSTR, BSTR, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE FindPrinter(BSTR, BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSystemInformation(BSTR, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ServiceStart(BSTR, VARIANT, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ServiceStop(BSTR, VARIANT, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsServiceRunning(BSTR, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CanStartStopService(BSTR, VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ShowBrowserBar(BSTR, VARIANT, VARIANT*) override {
        return E_NOTIMPL;
    }
};
inline FakeShellDispatch g_fake_shell_dispatch;

// The desktop view's background object.
class FakeFolderView : public FakeShellObject<IShellFolderViewDual> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IShellFolderViewDual) FakeShellStep(ShellStep::FolderView);
        return Give(iid, out, {&IID_IUnknown, &IID_IDispatch, &IID_IShellFolderViewDual});
    }
    FAKE_SHELL_NO_DISPATCH
    HRESULT STDMETHODCALLTYPE get_Application(IDispatch** application) override {
        FakeShellStep(ShellStep::Application);
        return g_fake_shell_dispatch.QueryInterface(IID_IDispatch,
                                                    reinterpret_cast<void**>(application));
    }
    HRESULT STDMETHODCALLTYPE get_Parent(IDispatch**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Folder(Folder**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SelectedItems(FolderItems**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_FocusedItem(FolderItem**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SelectItem(VARIANT*, int) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE PopupItemMenu(FolderItem*, VARIANT, VARIANT, BSTR*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE get_Script(IDispatch**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ViewOptions(LONG*) override { return E_NOTIMPL; }
};
inline FakeFolderView g_fake_folder_view;

class FakeShellView : public FakeShellObject<IShellView> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return Give(iid, out, {&IID_IUnknown, &IID_IOleWindow, &IID_IShellView});
    }
    HRESULT STDMETHODCALLTYPE GetItemObject(UINT item, REFIID iid, void** out) override {
        FakeShellStep(ShellStep::Background);
        if (item != SVGIO_BACKGROUND) {
            *out = nullptr;
            return E_INVALIDARG;
        }
        return g_fake_folder_view.QueryInterface(iid, out);
    }
    HRESULT STDMETHODCALLTYPE GetWindow(HWND*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(WINBOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnableModeless(WINBOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UIActivate(UINT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Refresh() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CreateViewWindow(IShellView*, LPCFOLDERSETTINGS, IShellBrowser*,
                                               RECT*, HWND*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE DestroyViewWindow() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCurrentInfo(LPFOLDERSETTINGS) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddPropertySheetPages(DWORD, LPFNSVADDPROPSHEETPAGE,
                                                    LPARAM) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SaveViewState() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SelectItem(PCUITEMID_CHILD, SVSIF) override { return E_NOTIMPL; }
};
inline FakeShellView g_fake_shell_view;

class FakeShellBrowser : public FakeShellObject<IShellBrowser> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return Give(iid, out, {&IID_IUnknown, &IID_IOleWindow, &IID_IShellBrowser});
    }
    HRESULT STDMETHODCALLTYPE QueryActiveShellView(IShellView** view) override {
        FakeShellStep(ShellStep::ActiveView);
        return g_fake_shell_view.QueryInterface(IID_IShellView, reinterpret_cast<void**>(view));
    }
    HRESULT STDMETHODCALLTYPE GetWindow(HWND*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(WINBOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE InsertMenusSB(HMENU, LPOLEMENUGROUPWIDTHS) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE SetMenuSB(HMENU, HOLEMENU, HWND) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveMenusSB(HMENU) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetStatusTextSB(LPCWSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnableModelessSB(WINBOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE TranslateAcceleratorSB(MSG*, WORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE BrowseObject(PCUIDLIST_RELATIVE, UINT) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetViewStateStream(DWORD, IStream**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetControlWindow(UINT, HWND*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SendControlMsg(UINT, UINT, WPARAM, LPARAM, LRESULT*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE OnViewWindowActive(IShellView*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetToolbarItems(LPTBBUTTONSB, UINT, UINT) override {
        return E_NOTIMPL;
    }
};
inline FakeShellBrowser g_fake_shell_browser;

// The desktop window's object, which leads to the desktop's browser.
class FakeDesktop : public FakeShellObject<IServiceProvider> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IServiceProvider) FakeShellStep(ShellStep::DesktopServices);
        return Give(iid, out, {&IID_IUnknown, &IID_IServiceProvider});
    }
    HRESULT STDMETHODCALLTYPE QueryService(REFGUID service, REFIID iid, void** out) override {
        FakeShellStep(ShellStep::TopBrowser);
        if (service != SID_STopLevelBrowser) {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        return g_fake_shell_browser.QueryInterface(iid, out);
    }
};
inline FakeDesktop g_fake_desktop;

class FakeShellWindows : public FakeShellObject<IShellWindows> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        return Give(iid, out, {&IID_IUnknown, &IID_IDispatch, &IID_IShellWindows});
    }
    FAKE_SHELL_NO_DISPATCH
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
        FakeShellStep(ShellStep::FindDesktop);
        *window = 0;
        *found = nullptr;
        switch (g_fake_shell.answer) {
        case ShellAnswer::NoDesktop: return S_FALSE;
        case ShellAnswer::NoDispatch: return S_OK;
        default:
            // The desktop's object is reached through IDispatch; here it is the provider itself.
            *found = reinterpret_cast<IDispatch*>(static_cast<IServiceProvider*>(&g_fake_desktop));
            g_fake_desktop.AddRef();
            return S_OK;
        }
    }
    HRESULT STDMETHODCALLTYPE OnCreated(LONG, IUnknown*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ProcessAttachDetach(VARIANT_BOOL) override { return E_NOTIMPL; }
};
inline FakeShellWindows g_fake_shell_windows;
#undef FAKE_SHELL_NO_DISPATCH

inline HRESULT FakeShellWindowsSource(IShellWindows** windows) {
    InterlockedIncrement(&g_fake_shell.calls);
    if (!g_fake_shell.talk)
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(),
                        &g_fake_shell.talk, SYNCHRONIZE, FALSE, 0);
    // Inside an apartment, entering one again answers S_FALSE (and must be balanced too).
    HRESULT again = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    g_fake_shell.in_apartment = again == S_FALSE;
    if (SUCCEEDED(again)) CoUninitialize();
    FakeShellStep(ShellStep::WindowList);
    *windows = nullptr;
    if (g_fake_shell.answer == ShellAnswer::Gone) return HRESULT_FROM_WIN32(RPC_S_SERVER_UNAVAILABLE);
    return g_fake_shell_windows.QueryInterface(IID_IShellWindows,
                                               reinterpret_cast<void**>(windows));
}

// A failure names what the press did.
inline void PrintTo(OpenOutcome outcome, std::ostream* out) {
    const char* const names[] = {"Opened", "Failed", "Busy"};
    *out << names[static_cast<int>(outcome)];
}

// The fake in the real shell's place while the guard lives. At its end a stalled step is let go
// and the end of the program's talk with the fake is waited for, so that the next test finds
// the program idle and the fake's references counted whole.
class UsingFakeShell {
public:
    explicit UsingFakeShell(ShellAnswer answer, ShellStep stall_at = ShellStep::None) {
        g_fake_shell.answer = answer;
        g_fake_shell.stall_at = stall_at;
        g_fake_shell.calls = 0;
        g_fake_shell.handed_over = 0;
        g_fake_shell.references = 0;
        g_fake_shell.address[0] = L'\0';
        g_fake_shell.show = {};
        g_fake_shell.in_apartment = false;
        g_fake_shell.let_go = let_go_.get();
        g_fake_shell.stalled = stalled_.get();
        g_fake_shell.talk = nullptr;
        g_shell_windows_source = FakeShellWindowsSource;
    }
    ~UsingFakeShell() {
        LetGo();
        EndOfTalk();
        g_shell_windows_source = CreateDesktopShellWindows;
    }
    UsingFakeShell(const UsingFakeShell&) = delete;
    UsingFakeShell& operator=(const UsingFakeShell&) = delete;

    void LetGo() { SetEvent(g_fake_shell.let_go); }
    // True once the chosen step has begun to stall (at most `milliseconds` from now).
    bool Stalled(DWORD milliseconds = 10000) {
        return WaitForSingleObject(g_fake_shell.stalled, milliseconds) == WAIT_OBJECT_0;
    }
    // Waits for the talking thread of the press to end (true when it has, or none began).
    bool EndOfTalk(DWORD milliseconds = 20000) {
        if (!g_fake_shell.talk) return true;
        bool ended = WaitForSingleObject(g_fake_shell.talk, milliseconds) == WAIT_OBJECT_0;
        if (ended) {
            CloseHandle(g_fake_shell.talk);
            g_fake_shell.talk = nullptr;
        }
        return ended;
    }

private:
    ScopedHandle let_go_{CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    ScopedHandle stalled_{CreateEventA(nullptr, FALSE, FALSE, nullptr)};
};
