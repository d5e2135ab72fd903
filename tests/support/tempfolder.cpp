#include "tests/support/tempfolder.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace testfiles {
namespace {

// A death-test child ends through _exit, before its fixture's tear-down, so the folders
// it made would stay behind. Every folder is therefore made inside one run folder, made
// by the first test process and handed to the processes it starts through this
// variable; the process that made it removes it with everything in it at its exit.
constexpr const char* tempfolder_RunVariable = "KELVARA_TEST_RUN_FOLDER";

class tempfolder_Run {
public:
    tempfolder_Run() {
        // A folder handed down by the process that started this one: use it, never remove it.
        if (const char* inherited = std::getenv(tempfolder_RunVariable); inherited && *inherited) {
            std::error_code error;
            if (std::filesystem::is_directory(inherited, error)) {
                path_ = inherited;
                return;
            }
        }
        std::string pattern = (std::filesystem::temp_directory_path() / "kelvara-tests-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
        path_ = pattern;
        owner_ = getpid();
        setenv(tempfolder_RunVariable, pattern.c_str(), 1);
    }
    ~tempfolder_Run() {
        // A forked child (a death test's "fast" style) shares this object: only the maker removes.
        if (owner_ != getpid()) return;
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    tempfolder_Run(const tempfolder_Run&) = delete;
    tempfolder_Run& operator=(const tempfolder_Run&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
    pid_t owner_ = 0;  // 0: handed down
};

const std::filesystem::path& tempfolder_RunFolder() {
    static tempfolder_Run run;
    return run.path();
}

// Made before main, so the variable is set before any death test starts a child, even
// in a process whose first folder is made inside a death test's statement. A folder
// that cannot be made here is tried again, and reported, by the first TempFolder.
const bool tempfolder_RunMade = [] {
    try {
        return !tempfolder_RunFolder().empty();
    } catch (const std::exception&) {
        return false;
    }
}();

}  // namespace

const std::filesystem::path& TempFolder::RunFolder() {
    (void)tempfolder_RunMade;
    return tempfolder_RunFolder();
}

TempFolder::TempFolder() {
    std::string pattern = (RunFolder() / "t-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed for " + pattern);
    path_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

WorkingFolder::WorkingFolder(const std::filesystem::path& folder) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
}

WorkingFolder::~WorkingFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    if (!path.parent_path().empty()) std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << bytes;
    if (!file.flush()) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

}  // namespace testfiles
