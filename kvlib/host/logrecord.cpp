#include "host/logrecord.h"

#include <fmt/format.h>

#include <fstream>
#include <mutex>
#include <vector>

#include "host/configmanager.h"
#include "host/diskpath.h"
#include "platform/win32/kernel.h"

namespace {

constexpr char kLevelLetters[] = "IWEP";
constexpr std::int32_t kDefaultLevel = 2;  // what an unregistered module would get

struct GameLog {
    std::mutex mutex;
    std::ofstream file;
};

GameLog& TheGameLog() {
    static GameLog log;
    return log;
}
// Built before the entry function so that it outlives every record written by
// objects constructed after it.
[[maybe_unused]] GameLog& g_gameLog = TheGameLog();

std::string ThreadIdText() { return fmt::format("{:05}", static_cast<unsigned>(GetCurrentThreadId())); }

// Called with the mutex held. The name holds the day and thread of the opening;
// a run that passes midnight keeps its first file.
void OpenGameLog(GameLog& log) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const std::string name = fmt::format("logs/game_{:04}{:02}{:02}_{}.log", now.wYear, now.wMonth, now.wDay,
                                         ThreadIdText());
    log.file.clear();
    if (const auto path = ResolveDiskPath(".", name))
        log.file.open(*path, std::ios::out | std::ios::app | std::ios::binary);
}

}  // namespace

const std::int32_t* RegisterLogLevelIn(ConfigManagerImpl& registry, const std::string& key) {
    static const std::vector<std::string> levels{"INFO", "WARNING", "ERROR", "NONE"};
    return registry.RegisterEnum(key, levels, kDefaultLevel, "minimum error level for logging", "")->GetValueInt();
}

const std::int32_t* RegisterLogLevel(const std::string& key) { return RegisterLogLevelIn(*GetConfigManager(), key); }

LogRecord::LogRecord(std::int32_t level, const std::int32_t* moduleLevel)
    : level(level), enabled(level >= (moduleLevel ? *moduleLevel : kDefaultLevel)) {
    if (!enabled) return;
    text.emplace();
    SYSTEMTIME now{};
    GetLocalTime(&now);
    const char letter = level >= 0 && level <= 3 ? kLevelLetters[level] : '?';
    *text << fmt::format("{:04}-{:02}-{:02} {:02}:{:02}:{:02} {} {} ", now.wYear, now.wMonth, now.wDay, now.wHour,
                         now.wMinute, now.wSecond, ThreadIdText(), letter);
}

LogRecord::~LogRecord() {
    if (!enabled) return;
    *text << '\n';
    const std::string line = text->str();

    GameLog& log = TheGameLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    if (log.file.is_open() && !log.file.good()) log.file.close();
    if (!log.file.is_open()) OpenGameLog(log);
    if (!log.file.is_open() || !log.file.good()) return;  // lost; the next record tries again
    log.file.write(line.data(), static_cast<std::streamsize>(line.size()));
    if (level >= 2) log.file.flush();
}

void ResetGameLog() {
    GameLog& log = TheGameLog();
    std::lock_guard<std::mutex> lock(log.mutex);
    if (log.file.is_open()) log.file.close();
    log.file.clear();
}
