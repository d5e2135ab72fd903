#include "tests/support/logfolder.h"

#include <cstdlib>
#include <ctime>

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
    setenv("TZ", "UTC", 1);
    tzset();
    std::filesystem::create_directory(folder_ / "logs");
    ResetGameLog();
}

// Closes the game log before the folder is left and removed.
GameLogFolder::~GameLogFolder() { ResetGameLog(); }

}  // namespace testfiles
