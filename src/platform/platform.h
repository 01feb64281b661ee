// The thin platform layer: the few operating-system services the portable core uses, reached
// through one table that the Windows build fills with the real functions and the host tests
// fill with fakes. No Win32 types here. A library here is always a system library (a DLL); the
// frame's component library (app/lifecycle.h) is named so in full wherever it is meant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Windows calling convention for functions whose address comes from a system library.
#if defined(_WIN32) && defined(__i386__)
#define QV_WINAPI __attribute__((stdcall))
#else
#define QV_WINAPI
#endif

// The Windows values the core passes through unchanged. Win32 sources include <windows.h>
// first, which then provides them.
#ifndef MB_ICONERROR
#define MB_ICONERROR 0x10
#endif
#ifndef MB_SYSTEMMODAL
#define MB_SYSTEMMODAL 0x1000
#endif
#ifndef MB_TASKMODAL
#define MB_TASKMODAL 0x2000
#endif

// How a wait for the action lock ended.
enum class ActionLockState {
    Held,     // this copy holds it: no other copy on the machine runs an action
    Closing,  // the program was asked to end while it waited: the request is queued again
    Failed,   // it could not be made or waited on: whether another copy runs is unknown
};

struct PlatformServices {
    // System libraries: loaded from the system directory only, never from the run directory.
    void* (*LoadSystemLibrary)(const char* name);
    void* (*FindExport)(void* library, const char* name);
    void (*ReleaseLibrary)(void* library);

    // A message box with no owner window; the style is used exactly as given. Where detail is
    // not null, it is a text in the ANSI code page that stands in the place of the text's first
    // %s (the text and the title are GBK, as the program's own texts are).
    void (*MessageBox)(const char* text, const char* title, unsigned style, const char* detail);

    // Raw memory; null when the system has none to give.
    void* (*Allocate)(std::size_t bytes);
    void (*Release)(void* block);

    // True when the text in the ANSI code page is exactly the UTF-16 text: no character of the
    // latter was lost on the way (the registry's A functions put '?' for those the code page
    // cannot show).
    bool (*AnsiMatchesWide)(const char* ansi, std::size_t ansi_bytes, const std::uint16_t* wide,
                            std::size_t wide_characters);

    // The UTF-16 text in the ANSI code page as the A functions give it: a character the code
    // page lacks becomes a look-alike or '?'. Fills at most capacity bytes of ansi and returns
    // the bytes the whole text takes (so a capacity of 0 asks only for that).
    std::size_t (*AnsiFromWide)(const std::uint16_t* wide, std::size_t wide_characters,
                                char* ansi, std::size_t capacity);

    // The text in the ANSI code page as UTF-16, as the A functions hand it to the system. Fills
    // at most capacity characters of wide and returns the characters the whole text takes.
    std::size_t (*WideFromAnsi)(const char* ansi, std::size_t ansi_bytes, std::uint16_t* wide,
                                std::size_t capacity);

    // The lock every copy of the program on the machine shares, so that their actions run one
    // after the other. TakeActionLock waits for it as long as another copy holds it, and the
    // program's window keeps answering meanwhile; *lock is set only when it gives Held, and
    // ReleaseActionLock then gives it back (given null, it does nothing: Failed and Closing hold
    // nothing). The thread that holds it takes it again at once (a mutex): the window's
    // WindowPress is what keeps a second action from starting inside the first.
    ActionLockState (*TakeActionLock)(void** lock);
    void (*ReleaseActionLock)(void* lock);

    // Requests to end the program held back from HoldEndRequests to ReleaseEndRequests, which
    // then carries them out: a quit request, whichever of the calling thread's loops meets it (a
    // message box's own among them), and a close posted to any window of that thread, a box
    // among them (taskkill without /F posts one to each). When and for how long is the
    // caller's: an action's run (ActionRun, environment/actions.h). One hold at a time. False
    // when the system refuses to hold them (its message hook cannot be set): nothing is held
    // then, and no release is due.
    bool (*HoldEndRequests)();
    void (*ReleaseEndRequests)();

    // Lets the given time pass with the program's window answering meanwhile; false when the
    // program was asked to end and the time was cut short.
    bool (*Pause)(unsigned milliseconds);

    // The end of the program, fatal (the fatal report) or orderly (the component library's
    // end): from StopEvents on, a click of the window's buttons starts nothing
    // (WindowEventsStopped), and a quit request already posted is taken away; the windows still
    // paint, take the focus and close as ever. EndProcess, the fatal end's, does not come back.
    void (*StopEvents)();
    void (*EndProcess)(int exit_code);

    // The program's fatal error report, which shows the message and ends the process: set by
    // the program's start-up (ApplicationMain), so that every layer can end in it. Null before.
    void (*ReportFatal)(const char* message);

    // The same report for memory that ran out, its message made from the byte count: set beside
    // ReportFatal, since the platform layer holds none of the program's messages. Null before.
    void (*ReportAllocationFailure)(std::size_t bytes);
};

// Filled by the Windows build at start-up (win32_platform.cpp) or by a test.
extern PlatformServices g_platform;

// A function of a system library, loaded from the system directory; null when the library or
// the function is missing. A library that provides the function stays loaded for the run.
void* FindSystemFunction(const char* library, const char* function);

// A function bound by name at its first use and kept for the run: the one way the program binds
// a function at run time.
struct SystemFunction {
    const char* library;  // null: sought in a list of libraries that the caller gives
    const char* name;
    void* address;        // null until bound
};

// The function's address: from its own library, or, where it names none, from the first of the
// `count` libraries that exports it. Null when none does; it is then sought again at the next use.
void* BindSystemFunction(SystemFunction& function, const char* const* libraries = nullptr,
                         std::size_t count = 0);

// True when every function of the table is bound (BindSystemFunction, each its own library).
template <std::size_t Count>
bool BindSystemFunctions(SystemFunction (&functions)[Count]) {
    for (SystemFunction& function : functions)
        if (!BindSystemFunction(function)) return false;
    return true;
}

// The function as its own type (BindSystemFunction); null when it cannot be bound, which the
// caller must check. The store's registry functions end the program instead (BoundOrFatal).
template <class Function>
Function BoundOrNull(SystemFunction& function) {
    return reinterpret_cast<Function>(BindSystemFunction(function));
}

// The fatal end for every layer: the program's fatal error report, or, where none is set, the
// end of the process with -1.
[[noreturn]] void EndInFatalError(const char* message);

// The action lock, held for as long as the guard lives (move-only), when its state is Held.
class ActionLock {
public:
    explicit ActionLock(ActionLockState state, void* lock) : state_(state), lock_(lock) {}
    ~ActionLock() {
        if (state_ == ActionLockState::Held) g_platform.ReleaseActionLock(lock_);
    }
    ActionLock(ActionLock&& other) noexcept : state_(other.state_), lock_(other.lock_) {
        other.state_ = ActionLockState::Closing;  // moved from: nothing left to give back
        other.lock_ = nullptr;
    }
    ActionLock(const ActionLock&) = delete;
    ActionLock& operator=(const ActionLock&) = delete;
    ActionLock& operator=(ActionLock&&) = delete;
    ActionLockState state() const { return state_; }

private:
    ActionLockState state_;
    void* lock_;
};

// Waits for the action lock (PlatformServices::TakeActionLock).
ActionLock WaitForActionLock();

// Memory for texts and lists: a failed allocation ends in the fatal error report.
void* AllocateMemory(std::size_t bytes);
void ReleaseMemory(void* block);

// The fatal end of a failed allocation of that many bytes: PlatformServices'
// ReportAllocationFailure, or, where none is set, the end of the process with -1.
[[noreturn]] void ReportAllocationFailure(std::size_t bytes);

// Copies format into out (of out_size bytes, always zero-terminated), replacing its one %s or
// %d placeholders in turn by the given texts or number. Needs no memory of its own.
void FormatMessageText(char* out, std::size_t out_size, const char* format,
                       const char* first, const char* second);
void FormatNumberText(char* out, std::size_t out_size, const char* format, std::size_t n);

template <class T>
struct MemoryAllocator {
    using value_type = T;
    MemoryAllocator() = default;
    template <class U>
    MemoryAllocator(const MemoryAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(AllocateMemory(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) { ReleaseMemory(p); }
};
template <class T, class U>
bool operator==(const MemoryAllocator<T>&, const MemoryAllocator<U>&) { return true; }
template <class T, class U>
bool operator!=(const MemoryAllocator<T>&, const MemoryAllocator<U>&) { return false; }

// A text in the system's ANSI code page, lengths in bytes.
using Text = std::basic_string<char, std::char_traits<char>, MemoryAllocator<char>>;
template <class T>
using List = std::vector<T, MemoryAllocator<T>>;

// How the system's ANSI code page cuts a text into characters: one UTF-8 sequence (65001), a
// lead byte and the byte after it (double-byte code pages), or else one byte.
struct AnsiCodePage {
    unsigned number;
    bool utf8;
    bool lead[256];
};

// The system's ANSI code page, as the program runs (the platform side knows it).
const AnsiCodePage& SystemCodePage();

// The bytes of the character that starts at text. For a lead byte with nothing after it this is
// more than remaining; everything else fits.
std::size_t CharacterLength(const AnsiCodePage& code_page, const char* text, std::size_t remaining);

// Letters A to Z as a to z; every other byte, two-byte characters' bytes among them, unchanged.
inline char LowerAscii(unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
}

// A message box of the program (ShowBox, messages/boxes.h): task-modal unless the style asks for
// system-modal, so the window takes no clicks while it is open.
void ShowMessageBox(const char* text, const char* title, unsigned style,
                    const char* detail = nullptr);
