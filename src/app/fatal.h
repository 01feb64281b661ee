// The program-wide fatal error report: one error box, then the end of the process with -1.
// ApplicationMain makes it the platform's ReportFatal, through which every layer reaches it.
#pragma once

#include <cstddef>

#include "messages/boxes.h"

// Shows the box and ends the process with exit code -1. Allocates nothing, so it can report
// that memory ran out.
[[noreturn]] void ReportFatalError(const char* message);

// The fatal end of an allocation of that many bytes that failed: EndInFatalError with the
// allocation failure message, its %d the byte count. ApplicationMain makes it the platform's
// ReportAllocationFailure.
[[noreturn]] void ReportFatalAllocationFailure(std::size_t bytes);
