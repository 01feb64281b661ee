#include "platform/platform.h"

#include "ui/fatal.h"

void* AllocateMemory(std::size_t bytes) {
    void* block = g_platform.Allocate(bytes ? bytes : 1);
    if (!block) ReportAllocationFailure(bytes);
    return block;
}

void ReleaseMemory(void* block) {
    if (block) g_platform.Release(block);
}

void ShowMessageBox(const char* text, const char* title, unsigned style) {
    if (!(style & MB_SYSTEMMODAL)) style |= MB_TASKMODAL;
    g_platform.MessageBox(text, title, style);
}
