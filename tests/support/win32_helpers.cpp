/*
 * Wraps registry, drawing, text and window calls so that a test gets a plain value or a guard and
 * has no error code to handle. Utf8FromGbk, and ListValues unless asked for AsStored, turn UTF-16
 * into bytes through Narrow, which measures first and converts second. WaitForRecord and
 * AskUntilStopped poll with 100 ms sleeps and block the calling thread. KeepingTheDesktopShell
 * holds lasting state: a thread parked on an event from construction to destruction.
 */
#include "support/win32_helpers.h"

#include <cstdio>

ScopedKey OpenKey(HKEY root, const char* path, REGSAM access) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path, 0, access, &key) != ERROR_SUCCESS) return ScopedKey();
    return ScopedKey(key);
}

ScopedKey CreateKey(HKEY root, const char* path) {
    HKEY key = nullptr;
    // A key that already exists is opened with its contents kept, so success does not mean the key
    // is new.
    if (RegCreateKeyExA(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return ScopedKey();
    return ScopedKey(key);
}

int PixelsOfColour(HWND window, COLORREF colour) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    // The rectangle must match the surface: client coordinates start at 0,0 for the window's own,
    // while the screen needs GetWindowRect's screen coordinates, frame included.
    HWND source = pid == GetCurrentProcessId() ? window : nullptr;
    RECT r;
    if (source) GetClientRect(window, &r);
    else GetWindowRect(window, &r);
    ScopedReleaseDC dc(source);
    int count = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            if (GetPixel(dc.get(), x, y) == colour) ++count;
    return count;
}

std::string Narrow(const wchar_t* text, std::size_t characters, unsigned code_page) {
    // WideCharToMultiByte treats a length of zero as an error, so empty text is answered here.
    if (characters == 0) return "";
    // With an explicit length the conversion does not stop at a zero and adds none, so `bytes` is
    // exactly the size of the result.
    int bytes = WideCharToMultiByte(code_page, 0, text, static_cast<int>(characters), nullptr, 0,
                                    nullptr, nullptr);
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(code_page, 0, text, static_cast<int>(characters), &out[0], bytes, nullptr,
                        nullptr);
    return out;
}

std::string Utf8FromGbk(const char* gbk) {
    // The length -1 counts the terminating zero too: even "" gives 1, so 0 can only mean failure.
    int characters = MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, gbk, -1, nullptr, 0);
    if (characters <= 0) return "<not GBK>";
    std::wstring wide(static_cast<std::size_t>(characters), L'\0');
    MultiByteToWideChar(936, MB_ERR_INVALID_CHARS, gbk, -1, &wide[0], characters);
    return Narrow(wide.c_str(), wide.size() - 1, CP_UTF8);  // without the terminating zero
}

std::string WaitForRecord(const std::string& record, DWORD milliseconds) {
    // Only the sleeps are counted: 0 still gives one try, and 10000 gives up to 101.
    for (DWORD waited = 0; waited <= milliseconds; waited += 100) {
        if (FILE* in = std::fopen(record.c_str(), "rb")) {
            char text[2048] = "";
            // At most 2047 bytes are read, so the marker looked for below has to lie within them.
            std::size_t n = std::fread(text, 1, sizeof text - 1, in);
            std::fclose(in);
            std::string recorded(text, n);
            if (recorded.find("PARENT:") != std::string::npos) return recorded;
        }
        Sleep(100);
    }
    return "";
}

std::vector<RawValue> ListValues(HKEY key, unsigned code_page) {
    std::vector<RawValue> out;
    DWORD longest_name = 0, longest_data = 0;
    // The name length comes in characters without the terminating zero, hence the one added below;
    // the data length is in bytes.
    RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                     &longest_name, &longest_data, nullptr, nullptr);
    std::vector<wchar_t> name(longest_name + 1);
    std::vector<BYTE> data(longest_data + 2);
    for (DWORD index = 0, retries = 0;;) {
        // Both lengths go in as buffer sizes and come back as the value's own, so they are set
        // afresh for each call.
        DWORD name_length = static_cast<DWORD>(name.size());
        DWORD data_length = static_cast<DWORD>(data.size());
        DWORD type = 0;
        LONG result = RegEnumValueW(key, index, name.data(), &name_length, nullptr, &type,
                                    data.data(), &data_length);
        // One index gets four repeats; a fifth ERROR_MORE_DATA falls through and ends the listing.
        if (result == ERROR_MORE_DATA && retries++ < 4) {
            // A value grew since the key was measured: the same index again, with room for it.
            name.resize(32768);
            if (data_length > data.size()) data.resize(data_length + 2);
            continue;
        }
        if (result != ERROR_SUCCESS) break;
        retries = 0;
        // Name lengths are in characters, data lengths in bytes. Text data of 5 bytes is narrowed
        // as 2 characters, and the byte at offset 4 is appended unchanged.
        RawValue v{code_page == AsStored ?
                       std::string(reinterpret_cast<const char*>(name.data()), name_length * 2) :
                       Narrow(name.data(), name_length, code_page),
                   type, ""};
        // An odd last byte of text is no character: it is kept as it is, so that a comparison
        // sees it.
        if (StoredAsUtf16(type) && code_page != AsStored)
            v.data = Narrow(reinterpret_cast<const wchar_t*>(data.data()), data_length / 2,
                            code_page) +
                     std::string(reinterpret_cast<const char*>(data.data()) + data_length / 2 * 2,
                                 data_length % 2);
        else
            v.data.assign(reinterpret_cast<const char*>(data.data()), data_length);
        out.push_back(v);
        ++index;
    }
    return out;
}

void AskUntilStopped(HWND window, const volatile LONG* stop, DWORD limit, Answering* answering) {
    // The flag is read only between asks, so stopping can take about `limit` plus the 100 ms
    // sleep.
    while (!*stop) {
        DWORD start = GetTickCount();
        DWORD_PTR result = 0;
        bool ok = SendMessageTimeoutA(window, WM_NULL, 0, 0, SMTO_NORMAL, limit, &result);
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // gives 32. Asks that time out count towards the worst time too.
        DWORD took = GetTickCount() - start;
        if (took > answering->worst) answering->worst = took;
        ++(ok ? answering->answered : answering->unanswered);
        Sleep(100);
    }
}

namespace {
DWORD WINAPI KeepOnTheDesktop(void* stop) {
    WaitForSingleObject(static_cast<HANDLE>(stop), INFINITE);
    return 0;
}

// The desktop's window belongs to the desktop process, which is started for it if need be
// (Wine answers no GetShellWindow).
HANDLE OpenDesktopProcess() {
    DWORD desktop_process = 0;
    GetWindowThreadProcessId(GetDesktopWindow(), &desktop_process);
    // SYNCHRONIZE is all that waiting on the process needs, and kept() does no more with it.
    return desktop_process ? OpenProcess(SYNCHRONIZE, FALSE, desktop_process) : nullptr;
}
}  // namespace

KeepingTheDesktopShell::KeepingTheDesktopShell()
    : stop_(CreateEventA(nullptr, TRUE, FALSE, nullptr)),
      keeper_(CreateThread(nullptr, 0, KeepOnTheDesktop, stop_.get(), 0, nullptr)),
      desktop_(OpenDesktopProcess()) {}

KeepingTheDesktopShell::~KeepingTheDesktopShell() {
    SetEvent(stop_.get());
    // The thread should be out of its wait before the members' destruction closes the event it
    // waits on.
    WaitForSingleObject(keeper_.get(), 5000);
}

bool KeepingTheDesktopShell::kept() const {
    // A zero wait that times out means the thread or process is still running, as either becomes
    // signalled when it ends.
    return keeper_ && WaitForSingleObject(keeper_.get(), 0) == WAIT_TIMEOUT && desktop_ &&
           WaitForSingleObject(desktop_.get(), 0) == WAIT_TIMEOUT;
}
