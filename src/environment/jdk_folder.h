// Which folder may become JAVA_HOME: the run directory found from the program's path, and what
// keeps a folder from being named by %JAVA_HOME% in Path and CLASSPATH. No Win32 types here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/platform.h"

// What keeps a folder from being written as JAVA_HOME.
enum class FolderFault {
    None,
    NotInCodePage,   // the ANSI code page cannot hold its name exactly
    BreaksPathList,  // its name holds a ';', a part ending in a blank or a dot, or is not a
                     // plain full path: %JAVA_HOME% in Path and CLASSPATH would name other folders
};

// The directory part of a full path, without the trailing backslash: the text before the last
// backslash that is a character of its own, the path cut into characters as the system's ANSI
// code page makes them (CharacterLength), so that the second byte of a character of two is
// never taken for a backslash; "" when there is none.
Text RunDirectoryOf(const char* path, std::size_t length);

// "\\?\X:\..." as "X:\...", and "\\?\UNC\server\share\..." as "\\server\share\...";
// any other text as it is.
Text PlainFolderForm(const Text& folder);

// The run directory from the program's path as the A and the wide functions give it: the A
// path up to a backslash of its own whose text is the wide path's folder character for
// character (nothing lost to '?' or to a look-alike, nothing cut; else NotInCodePage), and
// then, in its plain form, a full path without a ';' and without a part that ends in a blank or
// a dot (else BreaksPathList). With a fault the text is empty: no other folder is ever named.
struct RunDirectory {
    Text text;
    FolderFault fault;
};
RunDirectory RunDirectoryFromPaths(const Text& ansi_path, const List<std::uint16_t>& wide_path);
