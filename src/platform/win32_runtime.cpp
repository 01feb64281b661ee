// The standard library's error paths, defined here so that its own versions (which throw, and
// bring the exception runtime and the demangler with them) stay out of the program. A length
// error is a request for memory that cannot be met; the others end in the fatal report with the
// standard library's own text. Only the ones the program's own containers reach are here: a
// new reference to another one (std::allocator's __throw_bad_alloc, vector::at's
// __throw_out_of_range) pulls the standard library's functexcept.o in, and the link then fails
// with a "multiple definition" of these, which says which one to add.
#include <cstddef>

#include "platform/platform.h"

namespace std {

[[noreturn]] void __throw_length_error(const char*) { ReportAllocationFailure(~std::size_t{0}); }
[[noreturn]] void __throw_logic_error(const char* what) { EndInFatalError(what); }
[[noreturn]] void __throw_out_of_range_fmt(const char* what, ...) { EndInFatalError(what); }

}  // namespace std
