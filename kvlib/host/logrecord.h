// Module loggers: one-line records whose minimum level is a setting per module
// ("loglevel." + module), written to one game log per run under "logs".
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <type_traits>

// Registers the module's level setting under its full key ("loglevel.config"):
// choices INFO, WARNING, ERROR, NONE, default ERROR. Returns the live index that
// records compare with; every caller of one key gets the same address.
const std::int32_t* RegisterLogLevel(const std::string& key);

class ConfigManagerImpl;
// The same in a given registry; the process's registry uses it while it is built.
const std::int32_t* RegisterLogLevelIn(ConfigManagerImpl& registry, const std::string& key);

// One record, local to the logging function. Levels: 0 information (I),
// 1 warning (W), 2 error (E), 3 (P). Enabled when the level is at least the
// module's current value, so level 3 passes even "NONE". Insertions into a
// disabled record do nothing and format nothing; the destructor writes an
// enabled record as one line.
class LogRecord {
public:
    LogRecord(std::int32_t level, const std::int32_t* moduleLevel);
    ~LogRecord();
    LogRecord(const LogRecord&) = delete;
    LogRecord& operator=(const LogRecord&) = delete;

    bool IsEnabled() const { return enabled; }

    template <class T>
        requires(!std::is_base_of_v<std::exception, T>)
    LogRecord& operator<<(const T& value) {
        if (enabled) *text << value;
        return *this;
    }
    LogRecord& operator<<(const std::exception& error) {
        if (enabled) *text << error.what();
        return *this;
    }
    // A duration is written in whole milliseconds followed by "ms".
    template <class Rep, class Period>
    LogRecord& operator<<(const std::chrono::duration<Rep, Period>& duration) {
        if (enabled) *text << std::chrono::duration_cast<std::chrono::milliseconds>(duration).count() << "ms";
        return *this;
    }

private:
    std::int32_t level;
    bool enabled;
    std::optional<std::ostringstream> text;
};

// Closes the game log, as at process start, so that the next record opens a
// new one in the working folder of that moment.
void ResetGameLog();
