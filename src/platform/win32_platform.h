// The Windows side of the platform layer.
#pragma once

// True once the fatal error report has begun: window procedures then pass every message to
// the system's default handling and run none of the program's handlers.
bool WindowEventsStopped();
