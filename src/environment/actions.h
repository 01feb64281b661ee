// Install and uninstall: register the JDK of the run directory as the machine's Java
// installation under HKEY_LOCAL_MACHINE's Environment key, and take that registration away.
#pragma once

#include "platform/platform.h"

extern const char* const EnvironmentKeyPath;  // the machine's environment, under HKLM
extern const char* const JdkClassPath;        // CLASSPATH's text, made of JAVA_HOME
extern const char* const JdkBinPathFragment;  // what Install appends to Path, Uninstall removes

// The values Install writes.
extern const char* const JavaHomeValueName;
extern const char* const ClassPathValueName;
extern const char* const PathValueName;

extern const char* const InstallSuccessText;    // closes an Install that completed
extern const char* const UninstallSuccessText;  // closes an Uninstall that completed
extern const char* const SuccessTitle;          // the title of both
extern const char* const PathUnreadableText;    // Path exists but could not be read whole
extern const char* const PathUnreadableTitle;
extern const char* const JdkHomeUnrepresentableText;  // the folder's name cannot be held
extern const char* const JdkHomeUnrepresentableTitle;
extern const char* const InstallIncompleteText;    // closes an Install that did not complete
extern const char* const UninstallIncompleteText;  // closes an Uninstall that did not complete
extern const char* const IncompleteTitle;
extern const char* const ActionLockFailureText;   // no action: whether another copy runs one
extern const char* const ActionLockFailureTitle;  // is unknown

// The JDK's top directory, set from the run directory before the window is first shown, and
// whether that text is the folder's name exactly: false when the ANSI code page cannot hold it,
// and then JdkHome is empty and JAVA_HOME is not written.
extern Text JdkHome;
extern bool JdkHomeExact;

// Each holds the action lock for its whole length, boxes included, so that the actions of two
// copies of the program come one after the other; an action that cannot take it does nothing.
void InstallJavaEnvironment();
void UninstallJavaEnvironment();

// Takes every occurrence of JdkBinPathFragment out of path in one pass, left to right,
// matching letters A to Z without regard to case, at character boundaries only (characters as
// the system's ANSI code page makes them).
Text RemoveJdkBinPathFragment(const Text& path);
