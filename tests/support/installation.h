// A real installation assembled by the build's installer, and the installed client
// started from another folder, as a player would start it.
// Header only; the build folders come from buildpaths.h.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "host/winmain.h"
#include "tests/support/buildpaths.h"
#include "tests/support/childprocess.h"
#include "tests/support/scoped_env.h"
#include "tests/support/tempfolder.h"

namespace testfiles {

// Runs the installer on the source data and the built client, writing into out.
inline ChildResult RunInstaller(const std::filesystem::path& out, const std::filesystem::path& workFolder,
                                std::chrono::milliseconds limit = std::chrono::seconds(60)) {
    return RunChild({testfiles::BinaryDir() + "/tools/mkinstall", "--data", testfiles::SourceDir() + "/data", "--exe",
                     testfiles::BinaryDir() + "/app/kelvara/kelvara", "--out", out.string()},
                    workFolder, limit);
}

// Starts the client of an installation with the given arguments, in workFolder.
inline ChildResult StartInstalledClient(const std::filesystem::path& install, const std::filesystem::path& workFolder,
                                        const std::vector<std::string>& arguments = {},
                                        std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    std::vector<std::string> command{(install / "kelvara").string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    // The client ends by itself: its window closes after a few frames, as a player would
    // close it, and it never opens on the developer's desktop. A caller's own values stand;
    // an empty KELVARA_CLOSE_AFTER_FRAMES turns the closing off.
    std::optional<platformtest::ScopedEnv> closeAfter, headless;
    if (!std::getenv(kCloseAfterFramesVariable)) closeAfter.emplace(kCloseAfterFramesVariable, "30");
    if (!std::getenv("KELVARA_HEADLESS")) headless.emplace("KELVARA_HEADLESS", "1");
    return RunChild(command, workFolder, limit);
}

// Each test gets a fresh installation in <temp>/install and an empty <temp>/elsewhere to start from.
class InstallationTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto run = RunInstaller(Install(), dir_.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        std::filesystem::create_directory(dir_ / "elsewhere");
    }

    ChildResult StartClient(const std::vector<std::string>& arguments = {}) {
        return StartInstalledClient(Install(), dir_ / "elsewhere", arguments);
    }

    std::filesystem::path Install() const { return dir_ / "install"; }
    std::filesystem::path Logs() const { return dir_ / "install/logs"; }

    TempFolder dir_;
};

}  // namespace testfiles
