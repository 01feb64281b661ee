// The program-wide fatal error report: one error box, then the end of the process with -1.
// ApplicationMain makes it the platform's ReportFatal, through which every layer reaches it.
#pragma once

extern const char* const FatalTitle;            // "错误"
extern const char* const FatalFirstLine;        // "运行时出错!"
extern const char* const FatalMessagePrefix;    // "错误信息："

// Shows the box and ends the process with exit code -1. Allocates nothing, so it can report
// that memory ran out.
[[noreturn]] void ReportFatalError(const char* message);
