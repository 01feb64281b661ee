#include <windows.h>

#include <cstring>

#include "platform/platform.h"
#include "platform/win32_guards.h"
#include "platform/win32_platform.h"

// The action lock's namespace's name (its boundary's too), and the lock's name where there are
// no namespaces, which any program can take. Extern: the tests use them too
// (tests/support/action_lock.h).
extern const wchar_t* const ActionLockNamespaceName = L"Quorvane";
extern const wchar_t* const OldActionLockName = L"Global\\Quorvane.EnvironmentActions";

namespace {

bool g_events_stopped = false;  // the window's thread alone sets and reads it

// Only from the system directory: the program runs elevated from a folder the user can write
// to, and a library of the same name placed there must never be loaded instead.
void* LoadSystemLibrary(const char* name) {
    char path[MAX_PATH + 64];
    UINT length = GetSystemDirectoryA(path, MAX_PATH);
    std::size_t name_length = std::strlen(name);
    if (length == 0 || length >= MAX_PATH || length + 1 + name_length >= sizeof path)
        return nullptr;
    path[length] = '\\';
    std::memcpy(path + length + 1, name, name_length + 1);
    // Its own dependencies are then sought beside it, in the system directory, too.
    return LoadLibraryExA(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

void* FindExport(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void ReleaseLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

// A text of the program's own (GBK bytes) as UTF-16 in a buffer of the caller's, with its
// terminating zero: the characters that takes (0: it cannot be converted), written only when
// they fit in capacity. The fatal report shows its box through here when memory has run out,
// so nothing is allocated on the way; WideFromGbk is the same into a list.
int WideFromGbkInto(const char* text, wchar_t* wide, int capacity) {
    if (!text) text = "";
    // Code page 936 is on every Windows; should it be missing, the system's own is tried.
    UINT code_page = 936;
    int characters = MultiByteToWideChar(code_page, 0, text, -1, nullptr, 0);
    if (characters <= 0) {
        code_page = CP_ACP;
        characters = MultiByteToWideChar(code_page, 0, text, -1, nullptr, 0);
    }
    if (characters > 0 && characters <= capacity)
        MultiByteToWideChar(code_page, 0, text, -1, wide, characters);
    return characters;
}

bool FitsWide(int characters, int capacity) { return characters > 0 && characters <= capacity; }

std::size_t WideFromAnsi(const char* ansi, std::size_t ansi_bytes, std::uint16_t* wide,
                         std::size_t capacity);

// The program's text with detail, a text of the system's code page, in the place of its first
// %s: the two come from different code pages, so each is made UTF-16 on its own.
List<wchar_t> WideWithDetail(const char* text, const char* at, const char* detail) {
    List<wchar_t> wide = WideFromGbk(Text(text, at).c_str());
    wide.pop_back();  // its terminating zero
    std::size_t bytes = std::strlen(detail), characters = WideFromAnsi(detail, bytes, nullptr, 0);
    std::size_t start = wide.size();
    wide.resize(start + characters);
    WideFromAnsi(detail, bytes, reinterpret_cast<std::uint16_t*>(wide.data() + start), characters);
    List<wchar_t> after = WideFromGbk(at + 2);
    wide.insert(wide.end(), after.begin(), after.end());
    return wide;
}

void ShowGbkMessageBox(const char* text, const char* title, unsigned style, const char* detail) {
    if (const char* at = detail && text ? std::strstr(text, "%s") : nullptr) {
        MessageBoxW(nullptr, WideWithDetail(text, at, detail).data(), WideFromGbk(title).data(),
                    style);
        return;
    }
    wchar_t wide_text[2048], wide_title[128];
    const int text_capacity = sizeof wide_text / sizeof wide_text[0];
    const int title_capacity = sizeof wide_title / sizeof wide_title[0];
    if (FitsWide(WideFromGbkInto(text, wide_text, text_capacity), text_capacity) &&
        FitsWide(WideFromGbkInto(title, wide_title, title_capacity), title_capacity))
        MessageBoxW(nullptr, wide_text, wide_title, style);
    else
        MessageBoxA(nullptr, text, title, style);  // longer than any of the program's texts
}

void* Allocate(std::size_t bytes) { return HeapAlloc(GetProcessHeap(), 0, bytes); }
void Release(void* block) { HeapFree(GetProcessHeap(), 0, block); }

bool AnsiMatchesWide(const char* ansi, std::size_t ansi_bytes, const std::uint16_t* wide,
                     std::size_t wide_characters) {
    if (ansi_bytes == 0) return wide_characters == 0;
    int characters = MultiByteToWideChar(CP_ACP, 0, ansi, static_cast<int>(ansi_bytes), nullptr, 0);
    if (characters <= 0 || static_cast<std::size_t>(characters) != wide_characters) return false;
    List<wchar_t> converted(static_cast<std::size_t>(characters));
    MultiByteToWideChar(CP_ACP, 0, ansi, static_cast<int>(ansi_bytes), converted.data(), characters);
    for (std::size_t i = 0; i < wide_characters; ++i)
        if (static_cast<std::uint16_t>(converted[i]) != wide[i]) return false;
    return true;
}

// The lock's name lives in a private namespace whose boundary holds the Administrators group:
// only a process whose token holds that group enabled (an elevated administrator, the system)
// can create or open the namespace, so a program without those rights can neither make the
// lock first, nor hold it, nor take its name with an object of another kind. Windows before
// Vista, and Wine (whose kernel32 has CreateBoundaryDescriptorW alone, a stub that answers
// NULL), have no private namespaces: the lock is then the mutex of the name in Global\, as
// every copy of the program there makes it (an ordinary user's program could block it).
using CreateBoundaryDescriptorWFunction = HANDLE(WINAPI*)(LPCWSTR name, ULONG flags);
using AddSidToBoundaryDescriptorFunction = BOOL(WINAPI*)(HANDLE* boundary, PSID sid);
using DeleteBoundaryDescriptorFunction = VOID(WINAPI*)(HANDLE boundary);
using CreatePrivateNamespaceWFunction = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES attributes,
                                                        LPVOID boundary, LPCWSTR alias);
using OpenPrivateNamespaceWFunction = HANDLE(WINAPI*)(LPVOID boundary, LPCWSTR alias);

enum NamespaceFunction { CreateBoundary, AddSid, DeleteBoundary, CreateNamespace, OpenNamespace };
using LockNamespaceFunctions = SystemFunction[5];
LockNamespaceFunctions g_system_namespace = {
    {"kernel32.dll", "CreateBoundaryDescriptorW", nullptr},
    {"kernel32.dll", "AddSIDToBoundaryDescriptor", nullptr},
    {"kernel32.dll", "DeleteBoundaryDescriptor", nullptr},
    {"kernel32.dll", "CreatePrivateNamespaceW", nullptr},
    {"kernel32.dll", "OpenPrivateNamespaceW", nullptr},
};
LockNamespaceFunctions* g_namespace = &g_system_namespace;

const wchar_t* const LockNameInNamespace = L"Quorvane\\EnvironmentActions";

// Unknown until the namespace is made, and again after a failure: a later action tries anew.
enum class LockPlace { Unknown, Namespace, Global };
LockPlace g_lock_place = LockPlace::Unknown;
HANDLE g_lock_namespace = nullptr;

// A creator that has just ended leaves a namespace that can no longer be opened, and that is
// gone a moment later: so a create that finds it is followed by an open, and an open that finds
// nothing by a create again, a few rounds at most.
const int NamespaceRounds = 4;

// Created, or opened where another copy made it; null when neither could be done. Kept open for
// the run: a copy started later sees this copy's mutex for as long as the namespace can be
// opened. Once its creator has ended it can no longer be opened, but it lives on while a copy
// holds it, and the system keeps namespaces of one name apart only by their boundaries, so a
// later copy's create finds it (ERROR_ALREADY_EXISTS), its open finds nothing, and after the
// last round that copy shows the lock box: it never locks a second mutex beside the holder's.
// That much is read from Microsoft's pages; only Windows can show it (ActionLockCopies.*).
HANDLE MakeLockNamespace() {
    SystemFunction* functions = *g_namespace;
    HANDLE boundary = BoundOrNull<CreateBoundaryDescriptorWFunction>(functions[CreateBoundary])(
        ActionLockNamespaceName, 0);
    if (!boundary) return nullptr;
    HANDLE made = nullptr;
    BYTE administrators[SECURITY_MAX_SID_SIZE];
    DWORD sid_size = sizeof administrators;
    // Administrators and the system may use it; nobody else.
    SECURITY_DESCRIPTOR descriptor;
    BYTE acl_bytes[256];
    ACL* acl = reinterpret_cast<ACL*>(acl_bytes);
    BYTE system[SECURITY_MAX_SID_SIZE];
    DWORD system_size = sizeof system;
    if (CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &sid_size) &&
        CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &system_size) &&
        BoundOrNull<AddSidToBoundaryDescriptorFunction>(functions[AddSid])(&boundary,
                                                                           administrators) &&
        InitializeAcl(acl, sizeof acl_bytes, ACL_REVISION) &&
        AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, administrators) &&
        AddAccessAllowedAce(acl, ACL_REVISION, GENERIC_ALL, system) &&
        InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) &&
        SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE)) {
        SECURITY_ATTRIBUTES attributes = {sizeof attributes, &descriptor, FALSE};
        for (int round = 0; round < NamespaceRounds; ++round) {
            made = BoundOrNull<CreatePrivateNamespaceWFunction>(functions[CreateNamespace])(
                &attributes, boundary, ActionLockNamespaceName);
            // Denied (an administrator's token without elevation) or any other failure: no lock.
            if (made || GetLastError() != ERROR_ALREADY_EXISTS) break;
            made = BoundOrNull<OpenPrivateNamespaceWFunction>(functions[OpenNamespace])(
                boundary, ActionLockNamespaceName);
            DWORD error = GetLastError();
            if (made || (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)) break;
        }
    }
    BoundOrNull<DeleteBoundaryDescriptorFunction>(functions[DeleteBoundary])(boundary);
    return made;
}

// Requests to end the program held back (HoldEndRequests to ReleaseEndRequests): a quit request
// or a close ends a message box's loop at once, so the caller's later boxes would return unseen.
struct HeldEnd {
    bool held = false;
    HHOOK hook = nullptr;
    bool quit = false;
    int quit_code = 0;
    HWND close = nullptr;  // the window whose close request waits
};
HeldEnd g_held_end;

// Every message the thread takes from its queue passes here first, whichever loop takes it (a
// message box's own among them): a quit request, and a close posted to any of the program's
// windows (taskkill without /F posts one to each, its boxes included), become messages that do
// nothing. A box's own close button sends its close, which never comes here: it answers the box.
LRESULT CALLBACK HoldEndRequest(int code, WPARAM removal, LPARAM lparam) {
    MSG* message = reinterpret_cast<MSG*>(lparam);
    if (code == HC_ACTION && message->message == WM_QUIT) {
        g_held_end.quit = true;
        g_held_end.quit_code = static_cast<int>(message->wParam);
        message->message = WM_NULL;
    } else if (code == HC_ACTION && message->message == WM_CLOSE) {
        // A box is gone once answered: the program's window is asked to close in its place.
        g_held_end.close = g_program_window ? g_program_window : message->hwnd;
        message->message = WM_NULL;
    }
    return CallNextHookEx(nullptr, code, removal, lparam);
}

bool HoldEndRequests() {
    g_held_end = HeldEnd{};
    g_held_end.hook =
        SetWindowsHookExW(WH_GETMESSAGE, HoldEndRequest, nullptr, GetCurrentThreadId());
    g_held_end.held = g_held_end.hook != nullptr;
    return g_held_end.held;
}

void ReleaseEndRequests() {
    if (g_held_end.hook) UnhookWindowsHookEx(g_held_end.hook);
    HeldEnd held = g_held_end;
    g_held_end = HeldEnd{};
    if (held.close && IsWindow(held.close)) PostMessageW(held.close, WM_CLOSE, 0, 0);
    if (held.quit) PostQuitMessage(held.quit_code);
}

ActionLockState TakeActionLock(void** lock) {
    // No name, no lock: an unnamed mutex would exclude nobody.
    const wchar_t* name = ActionLockName();
    ScopedHandle mutex(name ? CreateMutexW(nullptr, FALSE, name) : nullptr);
    WaitEnd end = mutex ? WaitWithWindowAnswering(mutex.get(), INFINITE) : WaitEnd::Failed;
    // Closed while it waits, the program ends and the action does nothing.
    if (end == WaitEnd::Quit) return ActionLockState::Closing;
    // An abandoned lock (a copy ended in the middle of an action) is taken over: every action
    // works from what the registry holds when it runs, never from what another copy meant to
    // do, so a half-done action leaves nothing the next one relies on.
    if (end != WaitEnd::Signalled && end != WaitEnd::Abandoned) return ActionLockState::Failed;
    *lock = mutex.release();
    return ActionLockState::Held;
}

bool Pause(unsigned milliseconds) {
    // An event nobody sets: the wait ends at its limit, the window answering meanwhile.
    ScopedHandle never(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!never) {
        Sleep(milliseconds);
        return true;
    }
    return WaitWithWindowAnswering(never.get(), milliseconds) == WaitEnd::TimedOut;
}

void ReleaseActionLock(void* lock) {
    if (!lock) return;  // nothing was had
    ScopedHandle mutex(static_cast<HANDLE>(lock));
    ReleaseMutex(mutex.get());
}

std::size_t AnsiFromWide(const std::uint16_t* wide, std::size_t wide_characters, char* ansi,
                         std::size_t capacity) {
    if (wide_characters == 0) return 0;
    // No flags: the same best-fit table the registry's A functions use.
    int bytes = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(wide),
                                    static_cast<int>(wide_characters), nullptr, 0, nullptr,
                                    nullptr);
    if (bytes <= 0) return 0;
    if (static_cast<std::size_t>(bytes) <= capacity)
        WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<const wchar_t*>(wide),
                            static_cast<int>(wide_characters), ansi, bytes, nullptr, nullptr);
    return static_cast<std::size_t>(bytes);
}

std::size_t WideFromAnsi(const char* ansi, std::size_t ansi_bytes, std::uint16_t* wide,
                         std::size_t capacity) {
    if (ansi_bytes == 0) return 0;
    int characters =
        MultiByteToWideChar(CP_ACP, 0, ansi, static_cast<int>(ansi_bytes), nullptr, 0);
    if (characters <= 0) return 0;
    if (static_cast<std::size_t>(characters) <= capacity)
        MultiByteToWideChar(CP_ACP, 0, ansi, static_cast<int>(ansi_bytes),
                            reinterpret_cast<wchar_t*>(wide), characters);
    return static_cast<std::size_t>(characters);
}

void StopEvents() {
    g_events_stopped = true;
    // A quit request already posted (a window destroyed while it was built posts one) would end
    // the fatal box's own message loop at once, before anyone could read it.
    MSG quit;
    while (PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}
void EndProcess(int exit_code) { ExitProcess(static_cast<UINT>(exit_code)); }

}  // namespace

// The fatal reports are the program's own: its start-up sets them.
PlatformServices g_platform = {LoadSystemLibrary, FindExport,      ReleaseLibrary,
                               ShowGbkMessageBox, Allocate,        Release,
                               AnsiMatchesWide,   AnsiFromWide,    WideFromAnsi,
                               TakeActionLock,    ReleaseActionLock,
                               HoldEndRequests,   ReleaseEndRequests,
                               Pause,
                               StopEvents,        EndProcess,
                               nullptr,           nullptr};

const wchar_t* ActionLockName() {
    // Functions missing are missing for good; a namespace that could not be made is tried again.
    if (g_lock_place == LockPlace::Unknown && !BindSystemFunctions(*g_namespace))
        g_lock_place = LockPlace::Global;
    if (g_lock_place == LockPlace::Unknown) {
        g_lock_namespace = MakeLockNamespace();
        if (g_lock_namespace) g_lock_place = LockPlace::Namespace;
    }
    if (g_lock_place == LockPlace::Namespace) return LockNameInNamespace;
    return g_lock_place == LockPlace::Global ? OldActionLockName : nullptr;
}

// The tests' namespace functions in the place of the system's (declared in
// tests/support/action_lock.h): it needs the lock's place, which is this file's own.
void UseLockNamespaceFunctions(LockNamespaceFunctions* functions) {
    g_namespace = functions ? functions : &g_system_namespace;
    g_lock_place = LockPlace::Unknown;
    g_lock_namespace = nullptr;
}


bool (*g_window_message_filter)(const MSG& message) = nullptr;
HWND g_program_window = nullptr;

void DispatchProgramMessage(const MSG& message) {
    if (g_window_message_filter && g_window_message_filter(message)) return;
    TranslateMessage(&message);
    DispatchMessageA(&message);
}

WaitEnd WaitWithWindowAnswering(HANDLE handle, DWORD limit) {
    DWORD start = GetTickCount();
    for (;;) {
        DWORD left = INFINITE;
        if (limit != INFINITE) {
            DWORD waited = GetTickCount() - start;
            if (waited >= limit) return WaitEnd::TimedOut;
            left = limit - waited;
        }
        // Returns at once while messages are waiting, so that none stays unanswered.
        DWORD woken =
            MsgWaitForMultipleObjectsEx(1, &handle, left, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
        if (woken == WAIT_OBJECT_0) return WaitEnd::Signalled;
        if (woken == WAIT_ABANDONED_0) return WaitEnd::Abandoned;
        if (woken == WAIT_TIMEOUT) return WaitEnd::TimedOut;
        if (woken != WAIT_OBJECT_0 + 1) return WaitEnd::Failed;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // The program is ending: the event loop must see the request too.
                PostQuitMessage(static_cast<int>(message.wParam));
                return WaitEnd::Quit;
            }
            DispatchProgramMessage(message);
        }
    }
}

bool WindowEventsStopped() { return g_events_stopped; }

bool HoldCloseDuringAction(HWND window) {
    if (!g_held_end.held) return false;
    g_held_end.close = window;
    return true;
}

bool ActionRuns() { return g_held_end.held; }

List<wchar_t> WideFromGbk(const char* text) {
    int characters = WideFromGbkInto(text, nullptr, 0);
    List<wchar_t> wide(characters > 0 ? static_cast<std::size_t>(characters) : 1, L'\0');
    if (characters > 0) WideFromGbkInto(text, wide.data(), characters);
    return wide;
}

const AnsiCodePage& SystemCodePage() {
    // Read once: the ANSI code page does not change while a process runs.
    static AnsiCodePage code_page;
    static bool read = false;
    if (read) return code_page;
    code_page.number = GetACP();
    code_page.utf8 = code_page.number == CP_UTF8;
    CPINFO info = {};
    if (!code_page.utf8 && GetCPInfo(CP_ACP, &info) && info.MaxCharSize == 2) {
        // Pairs of bounds, ended by a pair of zeros.
        for (int i = 0; i + 1 < MAX_LEADBYTES && info.LeadByte[i]; i += 2)
            for (unsigned b = info.LeadByte[i]; b <= info.LeadByte[i + 1]; ++b)
                code_page.lead[b] = true;
    }
    read = true;
    return code_page;
}
