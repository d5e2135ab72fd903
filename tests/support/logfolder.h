// A fresh working folder with an empty "logs" folder in it, for code that logs
// to relative paths. The error and console logs are put back as at process start
// on the way in and out, so no test inherits another's open file, level or
// switched-on console log, and nothing stays open in a folder about to go.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/tempfolder.h"

namespace testfiles {

class LogFolder {
public:
    LogFolder();
    ~LogFolder();
    LogFolder(const LogFolder&) = delete;
    LogFolder& operator=(const LogFolder&) = delete;

    const std::filesystem::path& path() const { return folder_.path(); }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return folder_ / relative; }

    // Everything the error logs in "logs" hold so far.
    std::string ErrorLog() const;

private:
    TempFolder folder_;
    WorkingFolder inFolder_;
};

// A fresh working folder with an empty "logs" folder in it, for code that writes
// the game log. The time zone is set to UTC, so that dated names and stamps are
// fixed, and the game log is closed on the way in and out.
class GameLogFolder {
public:
    GameLogFolder();
    ~GameLogFolder();
    GameLogFolder(const GameLogFolder&) = delete;
    GameLogFolder& operator=(const GameLogFolder&) = delete;

    const std::filesystem::path& path() const { return folder_.path(); }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return folder_ / relative; }

    // Every game-log line so far ("date time thread letter message"), closing the log
    // first so that all of it is on disk: the message alone, or with its level letter
    // in front ("E message").
    std::vector<std::string> Messages() const;
    std::vector<std::string> LevelMessages() const;

private:
    std::vector<std::string> LinesAfterFields(int fields) const;

    TempFolder folder_;
    WorkingFolder inFolder_;
};

}  // namespace testfiles
