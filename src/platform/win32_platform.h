// The Windows side of the platform layer.
#pragma once

#include "platform/platform.h"

// True once the fatal error report has begun: window procedures then pass every message to
// the system's default handling and run none of the program's handlers.
bool WindowEventsStopped();

// A text of the program's own (its messages are GBK bytes, whatever the system's code page) as
// UTF-16 for the wide functions, so that it reads the same on every Windows. Zero-terminated.
List<wchar_t> WideFromGbk(const char* text);
