// The program's message boxes: each box's title, text and style in one table, shown through
// ShowBox; and the fatal error report's box with the messages it can carry. Every layer shows
// its boxes from here, and the tests and the guide check read them from here.
#pragma once

#include "platform/platform.h"

enum class Box {
    InstallSuccess,          // closes an Install that completed
    UninstallSuccess,        // closes an Uninstall that completed
    WriteFailure,            // a value could not be written
    DeleteFailure,           // a value could not be deleted, or was not there
    PathUnreadable,          // Path exists but could not be read whole, or kept changing
    InstallIncomplete,       // closes an Install that did not complete
    UninstallIncomplete,     // closes an Uninstall that did not complete
    JdkHomeUnrepresentable,  // the folder's name cannot be held in the ANSI code page
    ActionLockFailure,       // no action: whether another copy runs one is unknown
    JdkHomeBreaksPathList,   // the folder would break Path or CLASSPATH
    PathTooLong,             // Install would make Path longer than a variable can be
    PathChangedMeanwhile,    // Path read back right after the write is not what was written
    PathStillNamesJavaHome,  // after Uninstall, entries of Path still name %JAVA_HOME%: %s
    Count
};

// Texts are GBK bytes, as the sources are compiled, whatever the system's code page.
struct BoxDefinition {
    const char* title;
    const char* text;
    unsigned style;  // before ShowBox makes it task-modal
};

constexpr int BoxCount = static_cast<int>(Box::Count);
extern const BoxDefinition Boxes[BoxCount];

inline const char* BoxTitle(Box box) { return Boxes[static_cast<int>(box)].title; }
inline const char* BoxText(Box box) { return Boxes[static_cast<int>(box)].text; }

// The box with no owner window, task-modal (ShowMessageBox), so the window takes no clicks
// while it is open.
void ShowBox(Box box);

// The same, for a box whose text has a %s: detail, a text in the system's ANSI code page (Path's
// own entries), stands in its place.
void ShowBoxNaming(Box box, const Text& detail);

// The fatal error report's box: its text is a format whose one %s is the message. Shown with
// this style as it is, never made task-modal: the program's windows stay enabled while it is
// open, and the report's StopEvents keeps their clicks from starting anything (app/fatal.cpp).
extern const BoxDefinition FatalBox;

// The messages the fatal report carries. %s and %d stand for what the caller fills in.
enum class FatalMessage {
    WindowLoadFailure,     // the start-up window cannot be built
    AllocationFailure,     // memory ran out: %d is the byte count
    MissingExport,         // a registry function found in none of the searched libraries
    MissingLibraryExport,  // a registry function missing from the library that should hold it
    Count
};

constexpr int FatalMessageCount = static_cast<int>(FatalMessage::Count);
extern const char* const FatalMessages[FatalMessageCount];

inline const char* FatalMessageText(FatalMessage message) {
    return FatalMessages[static_cast<int>(message)];
}
