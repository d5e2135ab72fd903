#include "tests/support/logfolder.h"

#include "host/errorlog_local.h"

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

}  // namespace testfiles
