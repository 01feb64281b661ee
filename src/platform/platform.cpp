#include "platform/platform.h"

#include "ui/fatal.h"

void* FindSystemFunction(const char* library_name, const char* function) {
    void* library = g_platform.LoadSystemLibrary(library_name);
    if (!library) return nullptr;
    void* address = g_platform.FindExport(library, function);
    if (!address) g_platform.ReleaseLibrary(library);
    return address;
}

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
