#include <windows.h>

#include "ui/lifecycle.h"

int EndApplication();

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    ApplicationMain();
    ExitProcess(static_cast<UINT>(EndApplication()));
}
