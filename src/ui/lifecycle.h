// The frame of the program: start, the created handler, the orderly end, and the rules the
// component library follows to find the run directory. No Win32 types here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "environment/actions.h"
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

extern ComponentLibrary g_library;  // filled by the Windows library or by a test

int ApplicationMain();
void OnMainWindowCreated();
void ReleaseGlobals();

// The registered exit routine, kept for the orderly end. RunExitRoutine runs it at most once;
// DropExitRoutine forgets it without running it (the fatal end).
void KeepExitRoutine(void (*routine)());
void RunExitRoutine();
void DropExitRoutine();

// The directory part of a full path, without the trailing backslash: the text before the last
// backslash that is a character of its own; "" when there is none. is_lead_byte tells the
// ANSI code page's lead bytes, whose next byte is never taken for a backslash.
Text RunDirectoryOf(const char* path, std::size_t length, bool (*is_lead_byte)(unsigned char));

// The whole of a path that read fills like GetModuleFileNameA (returns the characters copied;
// the capacity itself when the path was cut, or one less when a two-byte character did not
// fit), retried with larger buffers until it fits; "" when it never does.
Text ReadWholePath(std::uint32_t (*read)(char* buffer, std::uint32_t capacity));
// The same for the wide form, GetModuleFileNameW.
List<std::uint16_t> ReadWholeWidePath(std::uint32_t (*read)(std::uint16_t* buffer,
                                                            std::uint32_t capacity));

// "\\?\X:\..." as "X:\...", and "\\?\UNC\server\share\..." as "\\server\share\...";
// any other text as it is.
Text PlainFolderForm(const Text& folder);

// The run directory from the program's path as the A and the wide functions give it: the A
// path up to a backslash of its own whose text is the wide path's folder character for
// character (nothing lost to '?' or to a look-alike, nothing cut; else NotInCodePage), and
// then, in its plain form, a full path without a ';' and without a part that ends in a blank or
// a dot (else BreaksPathList). With a fault the text is empty: no
// other folder is ever named.
struct RunDirectory {
    Text text;
    FolderFault fault;
};
RunDirectory RunDirectoryFromPaths(const Text& ansi_path, const List<std::uint16_t>& wide_path,
                                   bool (*is_lead_byte)(unsigned char));
