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

// Takes every occurrence of JdkBinPathFragment out of path in one pass, left to right,
// matching letters A to Z without regard to case, at character boundaries only (characters as
// the system's ANSI code page makes them), and only where it is followed by a ';' or by the end
// of the text: a longer entry that begins like it is never cut.
Text RemoveJdkBinPathFragment(const Text& path);
