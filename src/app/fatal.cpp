#include "app/fatal.h"

#include <cstdlib>

#include "platform/platform.h"
#include "app/lifecycle.h"

void ReportFatalError(const char* message) {
    g_platform.StopEvents();
    char text[1024];
    FormatMessageText(text, sizeof text, FatalBox.text, message, nullptr);
    // Deliberately not task-modal: the program's windows must take no input any more.
    g_platform.MessageBox(text, FatalBox.title, FatalBox.style, nullptr);
    DropExitRoutine();  // the orderly end's routine must not run after a fatal error
    g_platform.EndProcess(-1);
    std::abort();  // EndProcess does not return; this only keeps the promise of [[noreturn]]
}

void ReportFatalAllocationFailure(std::size_t bytes) {
    char message[128];
    FormatNumberText(message, sizeof message, FatalMessageText(FatalMessage::AllocationFailure),
                     bytes);
    EndInFatalError(message);
}
