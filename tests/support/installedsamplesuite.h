// The sample installation, built by the installer once for a test suite into a folder of
// its own, over the fixture given.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/installation.h"
#include "tests/support/tempfolder.h"

namespace testfiles {

template <class Fixture = ::testing::Test>
class InstalledSampleSuite : public Fixture {
protected:
    static void SetUpTestSuite() {
        installation = new TempFolder();
        const auto run = RunInstaller(installation->path() / "install", installation->path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    static void TearDownTestSuite() {
        delete installation;
        installation = nullptr;
    }

    // The installed sample world's file.
    static std::filesystem::path SampleWorldFile() { return installation->path() / "install/worlds/test.bsp"; }

    static inline TempFolder* installation = nullptr;
};

}  // namespace testfiles
