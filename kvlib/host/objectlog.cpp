/*
 * Keeps short text logs by moving older files up one number when a log is opened, then appending
 * line by line. Open must succeed before Write does anything; it leaves the path that later writes
 * reuse. Each write opens the file, appends and closes it again, so finished lines are already
 * handed to the system and no handle stays behind. Close merely clears the flag, and a later Open
 * rotates again.
 */
#include "host/objectlog.h"

#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "host/diskpath.h"
#include "host/errorlog.h"
#include "platform/win32/kernel.h"

namespace fs = std::filesystem;

namespace {

std::string GenerationName(const char* name, int n) {
    char text[160];
    std::snprintf(text, sizeof text, ".\\logs\\%s_0%i.log", name, n);
    return text;
}

std::FILE* OpenForAppend(const char* clientPath) {
    auto path = ResolveDiskPath(".", clientPath);
    return path ? std::fopen(path->c_str(), "a") : nullptr;
}

}  // namespace

OBJECTLOG::OBJECTLOG() : open(false), path{}, file(nullptr) {}

bool OBJECTLOG::Open(const char* name) {
    if (!name) return false;
    // Names come from objects, a player's character name among them: one that could
    // step out of ".\logs" opens nothing.
    if (std::strpbrk(name, "/\\") != nullptr || std::strstr(name, "..") != nullptr) {
        LogMessage("@WOBJECTLOG: refused the log name \"%s\": it may not hold '/', '\\' or \"..\"", name);
        path[0] = '\0';
        open = false;
        return false;
    }
    // The fixed parts take 14 characters, so a name of 113 still fits the 128-byte buffer with its
    // terminator, and 114 is refused.
    int length = std::snprintf(path, sizeof path, ".\\logs\\%s_00.log", name);
    if (length < 0 || length >= static_cast<int>(sizeof path)) {
        path[0] = '\0';
        open = false;
        return false;
    }

    std::error_code ec;
    // Counting down empties each target first: _05 is removed, _04 becomes _05, and finally _00
    // becomes _01. Counting up would push one file through all the numbers.
    for (int n = 5; n >= 1; --n) {
        auto from = ResolveDiskPath(".", GenerationName(name, n - 1));
        auto to = ResolveDiskPath(".", GenerationName(name, n));
        if (!from || !to) continue;
        if (n == 5) fs::remove(*to, ec);
        fs::rename(*from, *to, ec);  // missing generations are skipped
    }

    file = OpenForAppend(path);
    if (!file) return false;
    open = true;
    std::fputs("Object 'OBJECTLOG' successfully created - waiting for content ...\n\n", file);
    std::fclose(file);
    file = nullptr;
    return true;
}

bool OBJECTLOG::Write(bool echo, const char* format, ...) {
    if (!open) return false;
    char text[1024];
    std::va_list args;
    va_start(args, format);
    FormatStringV(text, 1023, format, args);
    va_end(args);

    bool written = false;
    file = OpenForAppend(path);
    if (file) {
        std::fprintf(file, "%s\n", text);
        // Buffered text may reach the disk only at fclose, so its result decides whether the line
        // counts as written.
        written = std::fclose(file) == 0;
        file = nullptr;
    }
    if (echo) {
        OutputDebugStringA(text);
        OutputDebugStringA("\n");
    }
    return written;
}

void OBJECTLOG::Close() { open = false; }
