// The standard library's error paths, defined here so that its own versions (which throw, and
// bring the exception runtime and the demangler with them) stay out of the program. A length or
// allocation error is a request for memory that cannot be met; the others end in the fatal
// report with the library's own text.
#include <cstddef>

#include "platform/platform.h"

namespace std {

[[noreturn]] void __throw_length_error(const char*) { ReportAllocationFailure(~std::size_t{0}); }
[[noreturn]] void __throw_bad_alloc() { ReportAllocationFailure(~std::size_t{0}); }
[[noreturn]] void __throw_bad_array_new_length() { ReportAllocationFailure(~std::size_t{0}); }
[[noreturn]] void __throw_logic_error(const char* what) { EndInFatalError(what); }
[[noreturn]] void __throw_out_of_range(const char* what) { EndInFatalError(what); }
[[noreturn]] void __throw_out_of_range_fmt(const char* what, ...) { EndInFatalError(what); }

}  // namespace std
