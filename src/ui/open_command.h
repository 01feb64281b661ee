// How the link label starts the program registered for web pages when the shell cannot open its
// address: the registered open command, parsed rather than handed to a command interpreter.
#pragma once

#include "platform/platform.h"

struct ProgramStart {
    Text program;       // the program the registration names, as an absolute path
    Text command_line;  // the registered command cut before its %1, a blank, the address
};

// False when the registration names no program by an absolute path, so nothing is started
// that the registration does not name exactly.
bool ParseOpenCommand(const char* registered, const char* address, ProgramStart* start);
