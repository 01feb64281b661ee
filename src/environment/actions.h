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

// Each runs as an ActionRun for its whole length, boxes included, so that the actions of two
// copies of the program come one after the other and every box is seen; an action whose run
// cannot be had does nothing.
void InstallJavaEnvironment();
void UninstallJavaEnvironment();

// An action's run, for as long as the guard lives: the action lock (WaitForActionLock), and,
// from the end of the wait for it (the lock taken, or found unobtainable) to the action's last
// box answered, the program's requests to end held back (PlatformServices::HoldEndRequests):
// a quit request or a close ends a message box's loop at once, and every later box of the
// action, its closing box among them, would return unseen while the action went on writing.
// They are carried out before the lock is given back, so a next holder in this process starts
// its run after. state(): Held, the action may run; Closing, the program is ending and nothing
// is held; Failed, it may not run and shows the lock box (Box::ActionLockFailure): the lock
// could not be had, or it could but the requests could not be held, and an action whose boxes
// may vanish unseen writes nothing.
class ActionRun {
public:
    ActionRun();
    ~ActionRun();
    ActionRun(const ActionRun&) = delete;
    ActionRun& operator=(const ActionRun&) = delete;
    ActionLockState state() const;

private:
    ActionLock lock_;
    bool ends_held_;
};

// Takes the JDK's two entries out of Path (those of JdkBinPathFragment, %JAVA_HOME%\bin and
// %JAVA_HOME%\jre\bin) wherever they stand, in one pass: whole entries only, letters A to Z
// matched without regard to case, entries split at the ';' characters (characters as the
// system's ANSI code page makes them). Each goes with the ';' before it, or after it when it is
// the first: so the whole fragment goes as Install appended it, and every other byte of the
// text stays. A longer entry that begins like one of them is never cut.
Text RemoveJdkBinEntries(const Text& path);
