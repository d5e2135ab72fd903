// A fresh working folder with an empty "logs" folder in it, for code that logs
// to relative paths. The error and console logs are put back as at process start
// on the way in and out, so no test inherits another's open file, level or
// switched-on console log, and nothing stays open in a folder about to go.
#pragma once

#include <filesystem>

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

private:
    TempFolder folder_;
    WorkingFolder inFolder_;
};

}  // namespace testfiles
