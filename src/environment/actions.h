// Install and uninstall: register the JDK of the run directory as the machine's Java
// installation under HKEY_LOCAL_MACHINE's Environment key, and take that registration away.
#pragma once

#include "platform/platform.h"

extern const char* const EnvironmentKeyPath;  // "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
extern const char* const JdkClassPath;        // ".;%JAVA_HOME%\lib;%JAVA_HOME%\lib\tools.jar"
extern const char* const JdkBinPathFragment;  // ";%JAVA_HOME%\bin;%JAVA_HOME%\jre\bin"

extern const char* const JavaHomeValueName;   // "JAVA_HOME"
extern const char* const ClassPathValueName;  // "CLASSPATH"
extern const char* const PathValueName;       // "Path"

extern const char* const InstallSuccessText;    // "JDK安装成功，重启系统后即可使用！"
extern const char* const UninstallSuccessText;  // "JDK卸载成功！"
extern const char* const SuccessTitle;          // "提示"
extern const char* const PathUnreadableText;    // Path exists but could not be read whole
extern const char* const PathUnreadableTitle;
extern const char* const JdkHomeUnrepresentableText;  // the folder's name cannot be held
extern const char* const JdkHomeUnrepresentableTitle;
extern const char* const JdkHomeBreaksPathListText;  // the folder would break Path or CLASSPATH
extern const char* const JdkHomeBreaksPathListTitle;
extern const char* const InstallIncompleteText;    // closes an Install that did not complete
extern const char* const UninstallIncompleteText;  // closes an Uninstall that did not complete
extern const char* const IncompleteTitle;

// What keeps a folder from being written as JAVA_HOME.
enum class FolderFault {
    None,
    NotInCodePage,   // the ANSI code page cannot hold its name exactly
    BreaksPathList,  // its name holds a ';' or is not a full path: %JAVA_HOME% in Path and
                     // CLASSPATH would name other folders
};

// The JDK's top directory, set from the run directory before the window is first shown, and
// what keeps it from being JAVA_HOME; with a fault, JdkHome is empty and JAVA_HOME is not
// written.
extern Text JdkHome;
extern FolderFault JdkHomeFault;

void InstallJavaEnvironment();
void UninstallJavaEnvironment();

// Takes every occurrence of JdkBinPathFragment out of path in one pass, left to right,
// matching letters A to Z without regard to case, at character boundaries only (characters as
// the system's ANSI code page makes them), and only where it is followed by a ';' or by the end
// of the text: a longer entry that begins like it is never cut.
Text RemoveJdkBinPathFragment(const Text& path);
