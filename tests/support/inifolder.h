// A temporary installation folder, entered as the working folder, with the interface's ini
// files written by the test ("ini\font.ini", "ini\ifacecolor.ini", "ini\iface.ini") and,
// on request, files copied from the sample installation (its installed font files among
// them). The error log goes to its "logs" folder. Header only.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/support/installation.h"
#include "tests/support/logfolder.h"

namespace testfiles {

class IniFolder {
public:
    IniFolder() { std::filesystem::create_directory(folder_ / "ini"); }
    IniFolder(const IniFolder&) = delete;
    IniFolder& operator=(const IniFolder&) = delete;

    const std::filesystem::path& path() const { return folder_.path(); }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return folder_ / relative; }

    // Writes (replaces) "ini/<name>".
    void WriteIni(const std::string& name, const std::string& text) { WriteFile(folder_ / "ini" / name, text); }
    void WriteFontIni(const std::string& text) { WriteIni("font.ini", text); }
    void WriteColorIni(const std::string& text) { WriteIni("ifacecolor.ini", text); }
    void WriteIfaceIni(const std::string& text) { WriteIni("iface.ini", text); }
    std::string ReadIni(const std::string& name) const { return ReadFile(folder_ / "ini" / name); }

    // Copies a file of the sample installation ("Fonts/Kvgoth__.ttf", "ini/font.ini") to the
    // same place here; throws when the installation has no such file.
    void CopyInstalled(const std::filesystem::path& relative) {
        const std::filesystem::path from = Installed() / relative;
        if (!std::filesystem::is_regular_file(from)) throw std::runtime_error("not installed: " + from.string());
        const std::filesystem::path to = folder_ / relative;
        std::filesystem::create_directories(to.parent_path());
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing);
    }

    std::string ErrorLog() const { return folder_.ErrorLog(); }

    // The sample installation: assembled by the build's installer once per test process.
    static const std::filesystem::path& Installed() {
        // Inside the run folder, so it goes with the process's other folders.
        static const std::filesystem::path install = [] {
            const std::filesystem::path work = TempFolder::RunFolder() / "sample-installation";
            std::filesystem::create_directories(work);
            const ChildResult run = RunInstaller(work / "install", work);
            if (run.exitCode != 0) throw std::runtime_error("the installer failed: " + run.err);
            return work / "install";
        }();
        return install;
    }

private:
    LogFolder folder_;
};

}  // namespace testfiles
