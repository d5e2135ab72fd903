// The process's error log and the guarded formatting that reports overflows to it.
#pragma once

#include <cstdarg>

// Writes one timestamped line to ".\logs\error_<date>_<pid>.log". A leading "@x"
// tag sets the level: "@L<n>" sets the log level, W/E/F/P are written at
// levels >= 2/1/0/3, any other letter always; untagged lines count as W.
void LogMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Bounded formatting: the buffer always ends within size. Returns the number of
// characters, or 0 after an overflow (which is logged).
int FormatString(char* buffer, int size, const char* format, ...) __attribute__((format(printf, 3, 4)));
void FormatStringV(char* buffer, int size, const char* format, std::va_list args);
