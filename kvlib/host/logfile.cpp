/*
 * Writes plain text logs in a fixed folder. Each call resolves the path, opens the file, writes
 * and closes it, so no handle is kept between calls. Creating a log empties an existing one and
 * therefore has to come before the appends that should remain.
 */
#include "host/logfile.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "host/diskpath.h"
#include "platform/win32/kernel.h"

namespace {

constexpr std::size_t kMaxLogPath = 64;  // the whole design path must stay below this

// ".\logs\<name>" as a host path, or nothing when the name is unusable.
std::optional<std::filesystem::path> LogFilePath(const char* name) {
    if (name == nullptr) return std::nullopt;
    std::string designPath = ".\\logs\\";
    designPath += name;
    // The folder prefix counts as 7 characters, so a name may have up to 56: 7 + 56 = 63.
    if (designPath.size() >= kMaxLogPath) return std::nullopt;
    return ResolveDiskPath(".", designPath);
}

}  // namespace

void CreateLogFile(const char* name) {
    const auto path = LogFilePath(name);
    if (!path) return;
    std::FILE* file = std::fopen(path->c_str(), "wb");
    if (file == nullptr) return;

    SYSTEMTIME now{};
    GetSystemTime(&now);
    const std::string rule(65, '=');
    std::fprintf(file, "%s\n", rule.c_str());
    std::fputs(" Kelvara Intitialization Logfile\n", file);
    std::fprintf(file, "%s\n\n", rule.c_str());
    std::fprintf(file, " Current Time: %02i:%02i:%02i\n", now.wHour, now.wMinute, now.wSecond);
    std::fprintf(file, " Current Date: %02i-%02i-%04i\n\n", now.wMonth, now.wDay, now.wYear);
    std::fclose(file);
}

void WriteLogFile(const char* name, const char* text) {
    if (text == nullptr) return;
    const auto path = LogFilePath(name);
    if (!path) return;
    // Append mode creates a missing file, so text can be logged without a header having been
    // written first.
    std::FILE* file = std::fopen(path->c_str(), "ab");
    if (file == nullptr) return;
    std::fwrite(text, 1, std::strlen(text), file);
    std::fclose(file);
}
