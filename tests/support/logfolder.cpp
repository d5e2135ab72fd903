/*
 * Each constructor makes the "logs" folder and then resets its loggers, and each destructor resets
 * them again while the working folder still stands. Reading back goes through the files on disk:
 * error logs as one text, game logs line by line with the leading fields cut off.
 */
#include "tests/support/logfolder.h"

#include <cstdlib>
#include <ctime>
#include <sstream>

#include "host/errorlog_local.h"
#include "host/logrecord.h"

namespace testfiles {

LogFolder::LogFolder() : inFolder_(folder_.path()) {
    std::filesystem::create_directory(folder_ / "logs");
    ResetErrorLog();
    ResetConsoleLog();
}

// Runs before the members go: the log files are closed before the folder is left and removed.
LogFolder::~LogFolder() {
    ResetErrorLog();
    ResetConsoleLog();
}

std::string LogFolder::ErrorLog() const {
    std::string text;
    for (const auto& entry : std::filesystem::directory_iterator(folder_ / "logs"))
        if (entry.path().filename().string().starts_with("error_")) text += ReadFile(entry.path());
    return text;
}

GameLogFolder::GameLogFolder() : inFolder_(folder_.path()) {
    // The C library may keep the old zone until tzset reads TZ again. Neither call is undone, so
    // the process stays on UTC afterwards.
    setenv("TZ", "UTC", 1);
    tzset();
    std::filesystem::create_directory(folder_ / "logs");
    ResetGameLog();
}

// Closes the game log before the folder is left and removed.
GameLogFolder::~GameLogFolder() { ResetGameLog(); }

std::vector<std::string> GameLogFolder::LinesAfterFields(int fields) const {
    ResetGameLog();
    std::vector<std::string> lines;
    for (const auto& entry : std::filesystem::directory_iterator(folder_ / "logs")) {
        std::istringstream in(ReadFile(entry.path()));
        for (std::string line; std::getline(in, line);) {
            std::size_t at = 0;
            // In "d t 7 E hi" with 4 fields, at moves through 1, 3, 5 and 7, which leaves "hi". A
            // line with too few spaces is kept whole.
            for (int field = 0; field < fields && at != std::string::npos; ++field) at = line.find(' ', at + 1);
            lines.push_back(at == std::string::npos ? line : line.substr(at + 1));
        }
    }
    return lines;
}

std::vector<std::string> GameLogFolder::Messages() const { return LinesAfterFields(4); }
std::vector<std::string> GameLogFolder::LevelMessages() const { return LinesAfterFields(3); }

}  // namespace testfiles
