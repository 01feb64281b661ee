// The program-wide fatal error report: one error box, then the end of the process with -1.
#pragma once

#include <cstddef>

extern const char* const FatalTitle;            // "错误"
extern const char* const FatalFirstLine;        // "运行时出错!"
extern const char* const FatalMessagePrefix;    // "错误信息："
extern const char* const AllocationFailureFormat;  // "分配 %d 字节内存失败!"

// Shows the box and ends the process with exit code -1. Allocates nothing, so it can report
// that memory ran out.
[[noreturn]] void ReportFatalError(const char* message);

// ReportFatalError with AllocationFailureFormat, its %d replaced by the byte count.
[[noreturn]] void ReportAllocationFailure(std::size_t bytes);

// Copies format into out (of out_size bytes, always zero-terminated), replacing its one %s or
// %d placeholders in turn by the given texts or number. Needs no memory of its own.
void FormatMessageText(char* out, std::size_t out_size, const char* format,
                       const char* first, const char* second);
void FormatNumberText(char* out, std::size_t out_size, const char* format, std::size_t n);
