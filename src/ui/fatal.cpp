#include "ui/fatal.h"

#include <cstdlib>

#include "platform/platform.h"
#include "ui/lifecycle.h"

const char* const FatalTitle = "错误";
const char* const FatalFirstLine = "运行时出错!";
const char* const FatalMessagePrefix = "错误信息：";

void ReportFatalError(const char* message) {
    g_platform.StopEvents();
    char head[128];
    FormatMessageText(head, sizeof head, "%s\r\n\r\n%s", FatalFirstLine, FatalMessagePrefix);
    char text[1024];
    FormatMessageText(text, sizeof text, "%s%s\r\n", head, message);
    // Deliberately not task-modal: the program's windows must take no input any more.
    g_platform.MessageBox(text, FatalTitle, MB_ICONERROR);
    DropExitRoutine();  // the orderly end's routine must not run after a fatal error
    g_platform.EndProcess(-1);
    std::abort();  // EndProcess does not return; this only keeps the promise of [[noreturn]]
}
