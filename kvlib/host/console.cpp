/*
 * Appends console lines to a log file once the first CONSOLE has been constructed. WriteConsoleLog
 * opens and closes the file for every line, so no handle is kept between calls.
 */
#include "host/console.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "host/diskpath.h"
#include "host/errorlog_local.h"
#include "platform/win32/kernel.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kConsoleLog = ".\\logs\\console.log";
constexpr std::uintmax_t kMaxConsoleLog = 16u * 1024u * 1024u;

// Set by the first console and never cleared: lines printed before any console
// exists are not logged.
bool consoleLogOn = false;

}  // namespace

CONSOLE::CONSOLE() {
    // Must come before the separator is written, since WriteConsoleLog drops text while the flag
    // is false.
    consoleLogOn = true;
    auto path = ResolveDiskPath(".", kConsoleLog);
    std::error_code ec;
    if (path && fs::is_regular_file(*path, ec)) {
        std::uintmax_t size = fs::file_size(*path, ec);
        if (!ec && size > kMaxConsoleLog) {
            // Mode "w" truncates the file. The return skips the separator, so an emptied log
            // begins with the next printed line; a log of exactly 16 MiB is kept.
            if (std::FILE* file = std::fopen(path->c_str(), "w")) std::fclose(file);
            return;
        }
    }
    WriteConsoleLog("\n\n------------------------------------------------------------\n");
}

CONSOLE::~CONSOLE() = default;

int CONSOLE::GetState() { return 0; }

int CONSOLE::GetSubState() { return 0; }

void WriteConsoleLog(const char* text) {
    if (!consoleLogOn) return;
    auto path = ResolveDiskPath(".", kConsoleLog);
    if (!path) return;
    std::FILE* file = std::fopen(path->c_str(), "a");
    if (!file) return;
    SYSTEMTIME now;
    GetLocalTime(&now);
    // The year takes four digits, as %02d is only a minimum width.
    std::fprintf(file, "%02d-%02d-%02d %02d:%02d:%02d > %s\n", now.wMonth, now.wDay, now.wYear, now.wHour,
                 now.wMinute, now.wSecond, text ? text : "");
    std::fclose(file);
}

void ResetConsoleLog() { consoleLogOn = false; }
