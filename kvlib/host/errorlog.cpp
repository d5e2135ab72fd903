/*
 * Filters, stamps and writes the process's log lines, and formats text into bounded buffers.
 * LogMessage builds its line on the stack without a lock and takes the mutex only to open the file
 * and write. The file is opened by the first accepted line, which also rotates older files.
 * FormatBounded reports overflows through LogMessage, which does its own bounded formatting and so
 * cannot call back into it.
 */
#include "host/errorlog.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>

#include "host/diskpath.h"
#include "host/errorlog_local.h"
#include "platform/crt/crt.h"
#include "platform/win32/kernel.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLineSize = 1024;

// The mutex guards file and rotated.
struct ErrorLog {
    std::atomic<int> level{2};  // read without the lock, as any thread may log
    std::mutex mutex;
    std::ofstream file;
    bool rotated = false;
};

// Never destroyed: objects torn down at exit may still log.
ErrorLog& TheLog() {
    static ErrorLog* log = new ErrorLog;
    return *log;
}

// The number after an "@L" tag: leading blanks and a sign allowed, 0 without digits.
int ParseLevel(const char* text) {
    while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' || *text == '\v' || *text == '\f')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') negative = *text++ == '-';
    std::int64_t value = 0;
    while (*text >= '0' && *text <= '9') {
        value = value * 10 + (*text++ - '0');
        // Holding the value at 2147483648 stops long digit runs from overflowing, yet still lets a
        // minus sign reach INT32_MIN. A positive value is cut to 2147483647 below.
        if (value > INT32_MAX) value = INT32_MAX + std::int64_t{1};
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<int>(value);
}

// Looks at the raw format, not the formatted text, so the level must be written out: "@L3" sets 3,
// but "@L%d" sets 0. The tag stays in the written line. At level 0 untagged, W, E and P lines are
// dropped; a negative level drops F too.
bool ShouldWrite(ErrorLog& log, const char* format) {
    if (format[0] != '@') return log.level.load(std::memory_order_relaxed) >= 2;
    switch (format[1]) {
        case 'L':
            log.level.store(ParseLevel(format + 2), std::memory_order_relaxed);
            return true;
        case 'W': return log.level.load(std::memory_order_relaxed) >= 2;
        case 'E': return log.level.load(std::memory_order_relaxed) >= 1;
        case 'F': return log.level.load(std::memory_order_relaxed) >= 0;
        case 'P': return log.level.load(std::memory_order_relaxed) >= 3;
        default: return true;
    }
}

// Works from the oldest down so that each rename finds its target free: 4 is deleted, 3 becomes 4,
// and so on until the plain name becomes 1. Going upwards would overwrite the older files one
// after another.
void Rotate(const std::string& name) {
    std::error_code ec;
    if (auto oldest = ResolveDiskPath(".", name + "4")) fs::remove(*oldest, ec);
    for (int n = 3; n >= 0; --n) {
        std::string from = n == 0 ? name : name + std::to_string(n);
        auto source = ResolveDiskPath(".", from);
        auto target = ResolveDiskPath(".", name + std::to_string(n + 1));
        if (source && target) fs::rename(*source, *target, ec);  // a missing file is no error
    }
}

// Called with the mutex held.
void OpenErrorLog(ErrorLog& log) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    char name[96];
    // The date is taken when the file is opened, so a process running past midnight stays in the
    // same file until it has to reopen.
    std::snprintf(name, sizeof name, ".\\logs\\error_%04d%02d%02d_%04u.log", now.wYear, now.wMonth, now.wDay,
                  static_cast<unsigned>(GetCurrentProcessId()));
    // A reopen after a write error must append to the current file instead of rotating it away.
    if (!log.rotated) {
        Rotate(name);
        log.rotated = true;
    }
    // Drops error bits from the previous file. If no path is found the stream then looks good
    // without being open, which is why LogMessage tests both.
    log.file.clear();
    if (auto path = ResolveDiskPath(".", name))
        log.file.open(*path, std::ios::out | std::ios::app | std::ios::binary);
}

// Formats into buffer of size characters; the count, or 0 after an overflow.
int FormatBounded(char* buffer, int size, const char* format, std::va_list args) {
    if (!buffer || size <= 0) {
        LogMessage("GAMEMISC : Bufferoverflow caught. Format: \"%s\". Recieved: \"%s\". Size: %d.",
                   format ? format : "", "", size);
        return 0;
    }
    if (!format) {
        buffer[0] = '\0';
        return 0;
    }
    int count = crt::_vsnprintf(buffer, static_cast<std::size_t>(size), format, args);
    // Ends the text whatever the call above wrote, so a size of 8 leaves room for 7 characters.
    buffer[size - 1] = '\0';
    // The cut text stays in the buffer and goes into the report, while the caller gets 0.
    if (count < 0) {
        LogMessage("GAMEMISC : Bufferoverflow caught. Format: \"%s\". Recieved: \"%s\". Size: %d.", format,
                   buffer, size);
        return 0;
    }
    return count;
}

}  // namespace

void LogMessage(const char* format, ...) {
    if (!format) return;
    ErrorLog& log = TheLog();
    if (!ShouldWrite(log, format)) return;

    char line[kLineSize];
    SYSTEMTIME now;
    GetLocalTime(&now);
    int used = std::snprintf(line, sizeof line, "%02d.%02d.%04d %02d:%02d:%02d %05u ", now.wDay, now.wMonth,
                             now.wYear, now.wHour, now.wMinute, now.wSecond,
                             static_cast<unsigned>(GetCurrentThreadId()));
    if (used < 0) used = 0;
    // With a five-digit thread id the prefix takes 26 characters, leaving 997 for the message;
    // anything longer is cut without notice.
    if (used < kLineSize - 1) {
        std::va_list args;
        va_start(args, format);
        std::vsnprintf(line + used, sizeof line - static_cast<std::size_t>(used), format, args);
        va_end(args);
    }

    std::lock_guard<std::mutex> lock(log.mutex);
    // True for the first line and after a failed write. The line whose write failed is not
    // repeated.
    if (!log.file.is_open() || !log.file.good()) {
        if (log.file.is_open()) log.file.close();
        OpenErrorLog(log);
        if (!log.file.good() || !log.file.is_open()) return;  // lost; the next line tries again
    }
    log.file << line << '\n';
    // Hands each line to the system at once, so it outlives a crash of the process, and brings
    // write errors to light for the next call's check.
    log.file.flush();
}

int FormatString(char* buffer, int size, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    int count = FormatBounded(buffer, size, format, args);
    va_end(args);
    return count;
}

void FormatStringV(char* buffer, int size, const char* format, std::va_list args) {
    FormatBounded(buffer, size, format, args);
}

// The next accepted line opens the log anew and rotates again, so a file of the same name moves to
// "1".
void ResetErrorLog() {
    ErrorLog& log = TheLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    if (log.file.is_open()) log.file.close();
    log.file.clear();
    log.level.store(2);
    log.rotated = false;
}
