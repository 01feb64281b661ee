// The component library on Windows (g_library, app/lifecycle.h) and the orderly end that
// WinMain ends the process with.
#pragma once

// Once ApplicationMain has returned: no window event reaches the program any more, the exit
// routine runs once; gives the quit request's code, the process's exit code.
int EndApplication();
