// A fresh folder of its own for each test, removed with everything in it afterwards.
// All of them lie in the test process's run folder, which goes at the process's exit
// with whatever a death-test child (ended through _exit, its tear-down never run) left.
#pragma once

// Files that include this one take the standard headers below from it.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

namespace testfiles {

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return path_ / relative; }

    // The folder every TempFolder of this process is made in: made by the first test
    // process under the system's temporary folder and removed at its exit; the processes
    // it starts (death-test children among them) are handed it in KELVARA_TEST_RUN_FOLDER
    // and make theirs inside it too.
    static const std::filesystem::path& RunFolder();

private:
    std::filesystem::path path_;
};

// Makes a folder the working directory and restores the previous one on scope exit.
class WorkingFolder {
public:
    explicit WorkingFolder(const std::filesystem::path& folder);
    ~WorkingFolder();
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path previous_;
};

// Creates the missing parent folders; throws when the file cannot be written.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

// The whole file, or "<missing>" when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace testfiles
