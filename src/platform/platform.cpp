#include "platform/platform.h"

#include <cstdlib>

const char* const AllocationFailureFormat = "分配 %d 字节内存失败!";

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

void* AllocateMemory(std::size_t bytes) {
    void* block = g_platform.Allocate(bytes ? bytes : 1);
    if (!block) ReportAllocationFailure(bytes);
    return block;
}

void ReleaseMemory(void* block) {
    if (block) g_platform.Release(block);
}

void ReportAllocationFailure(std::size_t bytes) {
    char message[128];
    FormatNumberText(message, sizeof message, AllocationFailureFormat, bytes);
    EndInFatalError(message);
}

void ShowMessageBox(const char* text, const char* title, unsigned style) {
    if (!(style & MB_SYSTEMMODAL)) style |= MB_TASKMODAL;
    g_platform.MessageBox(text, title, style);
}
