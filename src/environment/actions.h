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

// The JDK's top directory, set from the run directory before the window is first shown.
extern Text JdkHome;

void InstallJavaEnvironment();
void UninstallJavaEnvironment();

// Takes every occurrence of JdkBinPathFragment out of path in one pass, left to right,
// matching letters A to Z without regard to case, at character boundaries only (a byte of
// 0x80 or above starts a two-byte character).
Text RemoveJdkBinPathFragment(const Text& path);
