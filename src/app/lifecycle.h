// The frame of the program: start, the created handler, the orderly end, and the rules the
// component library follows to find the run directory. No Win32 types here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "environment/actions.h"
#include "environment/jdk_folder.h"
#include "platform/platform.h"

// The services ApplicationMain asks of the component library, in the order it uses them.
struct ComponentLibrary {
    void (*StartApplication)();                           // fixes the run directory
    void (*RegisterExitRoutine)(void (*routine)());       // the one routine of the orderly end
    void (*CreateStartupWindow)();                        // builds, raises created, shows
    void (*RunEventLoop)();                               // until the quit request
    Text (*GetRunDirectory)();                            // a fresh copy
    FolderFault (*GetRunDirectoryFault)();  // what keeps it from being JAVA_HOME
};

extern ComponentLibrary g_library;  // filled on Windows by app/win32_library.cpp, or by a test

int ApplicationMain();
void OnMainWindowCreated();
void ReleaseGlobals();

// The registered exit routine, kept for the orderly end. RunExitRoutine runs it at most once;
// DropExitRoutine forgets it without running it (the fatal end).
void KeepExitRoutine(void (*routine)());
void RunExitRoutine();
void DropExitRoutine();

// The whole of a path that read fills like GetModuleFileNameA (returns the characters copied;
// the capacity itself when the path was cut, or one less when a two-byte character did not
// fit), retried with larger buffers until it fits; "" when it never does.
Text ReadWholePath(std::uint32_t (*read)(char* buffer, std::uint32_t capacity));
// The same for the wide form, GetModuleFileNameW.
List<std::uint16_t> ReadWholeWidePath(std::uint32_t (*read)(std::uint16_t* buffer,
                                                            std::uint32_t capacity));
