#include <windows.h>

#include "platform/win32_platform.h"
#include "app/lifecycle.h"
#include "app/win32_library.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    CloseLibrarySearch();
    LeaveCurrentDirectory();
    ApplicationMain();
    ExitProcess(static_cast<UINT>(EndApplication()));
}
