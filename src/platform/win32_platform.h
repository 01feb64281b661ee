// The Windows side of the platform layer.
#pragma once

// True once the fatal error report has begun: window procedures then pass every message to
// the system's default handling and run none of the program's handlers.
bool WindowEventsStopped();

// From here on, libraries are loaded from the system directory alone, never from the program's
// folder, the current directory or the Path; a system without SetDefaultDllDirectories at least
// leaves the current directory out. The first call of the program, before anything can load.
void CloseLibrarySearch();

// Makes the system directory the current one: the program needs none of its own, and the one it
// was started with is the user's choice, which neither a search nor a program it starts may use.
void LeaveCurrentDirectory();
