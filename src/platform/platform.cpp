#include "platform/platform.h"

#include <cstdlib>


namespace {

struct Writer {
    char* out;
    std::size_t size;
    std::size_t used = 0;
    void Put(char c) {
        if (used + 1 < size) out[used++] = c;
    }
    void Put(const char* text) {
        for (; text && *text; ++text) Put(*text);
    }
    void Finish() {
        if (size) out[used < size ? used : size - 1] = '\0';
    }
};

}  // namespace

void FormatMessageText(char* out, std::size_t out_size, const char* format, const char* first,
                       const char* second) {
    Writer w{out, out_size};
    const char* arguments[] = {first, second};
    int next = 0;
    for (const char* p = format; *p; ++p) {
        if (p[0] == '%' && p[1] == 's' && next < 2) {
            w.Put(arguments[next++]);
            ++p;
        } else {
            w.Put(*p);
        }
    }
    w.Finish();
}

void FormatNumberText(char* out, std::size_t out_size, const char* format, std::size_t n) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n);
    char number[24];
    for (int i = 0; i < count; ++i) number[i] = digits[count - 1 - i];
    number[count] = '\0';

    Writer w{out, out_size};
    bool replaced = false;
    for (const char* p = format; *p; ++p) {
        if (!replaced && p[0] == '%' && p[1] == 'd') {
            w.Put(number);
            replaced = true;
            ++p;
        } else {
            w.Put(*p);
        }
    }
    w.Finish();
}

void EndInFatalError(const char* message) {
    if (g_platform.ReportFatal) g_platform.ReportFatal(message);
    g_platform.EndProcess(-1);
    std::abort();  // EndProcess does not return; this only keeps the promise of [[noreturn]]
}

void* FindSystemFunction(const char* library_name, const char* function) {
    void* library = g_platform.LoadSystemLibrary(library_name);
    if (!library) return nullptr;
    void* address = g_platform.FindExport(library, function);
    if (!address) g_platform.ReleaseLibrary(library);
    return address;
}

void* BindSystemFunction(SystemFunction& function, const char* const* libraries,
                         std::size_t count) {
    if (function.address) return function.address;
    if (function.library) {
        function.address = FindSystemFunction(function.library, function.name);
        return function.address;
    }
    for (std::size_t i = 0; i < count && !function.address; ++i)
        function.address = FindSystemFunction(libraries[i], function.name);
    return function.address;
}

ActionLock WaitForActionLock() {
    void* lock = nullptr;
    ActionLockState state = g_platform.TakeActionLock(&lock);
    return ActionLock(state, state == ActionLockState::Held ? lock : nullptr);
}

void ReportAllocationFailure(std::size_t bytes) {
    if (g_platform.ReportAllocationFailure) g_platform.ReportAllocationFailure(bytes);
    g_platform.EndProcess(-1);  // as EndInFatalError without a report
    std::abort();
}

void* AllocateMemory(std::size_t bytes) {
    void* block = g_platform.Allocate(bytes ? bytes : 1);
    if (!block) ReportAllocationFailure(bytes);
    return block;
}

void ReleaseMemory(void* block) {
    if (block) g_platform.Release(block);
}


void ShowMessageBox(const char* text, const char* title, unsigned style, const char* detail) {
    if (!(style & MB_SYSTEMMODAL)) style |= MB_TASKMODAL;
    g_platform.MessageBox(text, title, style, detail);
}

namespace {

bool Continuation(unsigned char c) { return c >= 0x80 && c <= 0xBF; }

// A well-formed UTF-8 sequence's length, or 1 for a byte that starts none: the system turns such
// a byte into a character of its own.
std::size_t Utf8SequenceLength(const unsigned char* p, std::size_t remaining) {
    unsigned char c = p[0];
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;          // no overlong forms
        if (c == 0xED) high = 0x9F;         // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;
        if (c == 0xF4) high = 0x8F;         // nothing beyond U+10FFFF
    } else {
        return 1;
    }
    if (remaining < length || p[1] < low || p[1] > high) return 1;
    for (std::size_t k = 2; k < length; ++k)
        if (!Continuation(p[k])) return 1;
    return length;
}

}  // namespace

std::size_t CharacterLength(const AnsiCodePage& code_page, const char* text,
                            std::size_t remaining) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    if (p[0] < 0x80) return 1;
    if (code_page.utf8) return Utf8SequenceLength(p, remaining);
    return code_page.lead[p[0]] ? 2 : 1;
}
