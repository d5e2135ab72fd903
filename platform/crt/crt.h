// The parts of the Microsoft C runtime whose exact behaviour the client depends on.
#pragma once

#include <cstdarg>
#include <cstddef>
// The C library's RAND_MAX macro would turn the constant below into a number; take the
// header in now (its guard keeps it from coming back) and drop the macro.
#include <cstdlib>
#undef RAND_MAX

namespace crt {

// The runtime's linear congruential sequence (per thread, seed 1 until srand).
void srand(unsigned int seed);
int rand();  // 0..RAND_MAX
constexpr int RAND_MAX = 0x7FFF;

// Legacy bounded formatting: stores at most count characters; returns the length
// when it fits in count (no terminator when it is exactly count), else -1.
int _vsnprintf(char* buffer, std::size_t count, const char* format, std::va_list args);
int _snprintf(char* buffer, std::size_t count, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Fault translation: the translator runs on the faulting thread and may throw.
struct EXCEPTION_POINTERS;
using _se_translator_function = void (*)(unsigned int code, EXCEPTION_POINTERS* info);
// Installs the translator for the calling thread; returns the previous one.
_se_translator_function _set_se_translator(_se_translator_function translator);
constexpr unsigned int EXCEPTION_ACCESS_VIOLATION = 0xC0000005u;
constexpr unsigned int EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001Du;
constexpr unsigned int EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094u;
constexpr unsigned int EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090u;
constexpr unsigned int EXCEPTION_IN_PAGE_ERROR = 0xC0000006u;

}  // namespace crt
