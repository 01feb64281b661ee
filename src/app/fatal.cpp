#include "app/fatal.h"

#include <cstdlib>

#include "platform/platform.h"
#include "app/lifecycle.h"

void ReportFatalError(const char* message) {
    g_platform.StopEvents();
    char text[1024];
    FormatMessageText(text, sizeof text, FatalBox.text, message, nullptr);
    // With its own style, not made task-modal as the program's other boxes are: the program's
    // windows stay enabled while it is open, and StopEvents, above, is what keeps a click of
    // theirs from starting anything.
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
