// Install and uninstall: register the JDK of the run directory as the machine's Java
// installation under HKEY_LOCAL_MACHINE's Environment key, and take that registration away.
#pragma once

#include "environment/jdk_folder.h"
#include "messages/boxes.h"
#include "platform/platform.h"

extern const char* const EnvironmentKeyPath;  // the machine's environment, under HKLM
extern const char* const JdkClassPath;        // CLASSPATH's text, made of JAVA_HOME
extern const char* const JdkBinPathFragment;  // what Install appends to Path, Uninstall removes

// The values Install writes.
extern const char* const JavaHomeValueName;
extern const char* const ClassPathValueName;
extern const char* const PathValueName;

// The most characters Windows keeps in an environment variable: Install never makes Path longer.
extern const std::size_t LongestEnvironmentValue;

// How long, in milliseconds, a Path found absent must stay absent before an action believes it, and
// how often it is asked for meanwhile.
extern const unsigned AbsenceWatch;
extern const unsigned AbsenceWatchStep;

// The JDK's top directory, set from the run directory before the window is first shown, and
// what keeps it from being JAVA_HOME; with a fault, JdkHome is empty and JAVA_HOME is not
// written.
extern Text JdkHome;
extern FolderFault JdkHomeFault;

// Each holds the action lock for its whole length, boxes included, so that the actions of two
// copies of the program come one after the other; an action that cannot take it does nothing.
void InstallJavaEnvironment();
void UninstallJavaEnvironment();

// Takes the JDK's two entries out of Path (those of JdkBinPathFragment, %JAVA_HOME%\bin and
// %JAVA_HOME%\jre\bin) wherever they stand, in one pass: whole entries only, letters A to Z
// matched without regard to case, entries split at the ';' characters (characters as the
// system's ANSI code page makes them). Each goes with the ';' before it, or after it when it is
// the first: so the whole fragment goes as Install appended it, and every other byte of the
// text stays. A longer entry that begins like one of them is never cut.
Text RemoveJdkBinEntries(const Text& path);
