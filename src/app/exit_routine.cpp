// The routine of the orderly end, kept apart from the start-up so that the fatal error report
// can drop it without bringing the start-up in.
#include "app/lifecycle.h"

namespace {
void (*g_exit_routine)() = nullptr;
}

void KeepExitRoutine(void (*routine)()) { g_exit_routine = routine; }

void RunExitRoutine() {
    void (*routine)() = g_exit_routine;
    g_exit_routine = nullptr;  // at most once
    if (routine) routine();
}

void DropExitRoutine() { g_exit_routine = nullptr; }
