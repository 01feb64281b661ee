#include <windows.h>

#include "platform/win32_platform.h"
#include "ui/lifecycle.h"

int EndApplication();

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    CloseLibrarySearch();
    LeaveCurrentDirectory();
    ApplicationMain();
    ExitProcess(static_cast<UINT>(EndApplication()));
}
