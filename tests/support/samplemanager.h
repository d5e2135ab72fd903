// For tests that start the engine manager on the sample installation: the installer's
// output as the base and working folder, the dummy sound output, a settings file naming
// the first display, then the manager on the fixture's window. Everything goes back
// afterwards.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/paths.h"
#include "engine/Engine/genmgr.h"
#include "engine/Engine/vecmath.h"
#include "host/configmanager.h"
#include "platform/testing_sound.h"
#include "tests/support/installation.h"
#include "tests/support/looking.h"
#include "tests/support/managerwindow.h"

namespace testsupport {



class SampleManagerTest : public ManagerWindowTest {
protected:
    // What the settings file says of the display.
    enum class Display {
        // The window as the engine sizes it, the display's own post-process.
        Default,
        // The window's own size and a post-process that changes nothing, so colours come
        // through as the materials have them.
        Plain,
    };

    SampleManagerTest(const char* windowClass, int width, int height, Display display, bool effects)
        : ManagerWindowTest(windowClass, width, height), width_(width), height_(height), display_(display),
          effects_(effects) {}

    // Derived fixtures do their own set-up after this, when it left no fatal failure.
    void SetUp() override {
        ManagerWindowTest::SetUp();
        if (HasFatalFailure()) return;
        const auto run = testfiles::RunInstaller(Install(), logs_.path());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        ASSERT_TRUE(SetBaseFolder(Install().string()));
        working_.emplace(Install());
        platform::testing::ResetSoundTesting();
        platform::testing::UseDummySoundOutput(true, 22050);
        displayName_ = FirstDisplay();
        ASSERT_FALSE(displayName_.empty());
        if (display_ == Display::Plain) {
            // The settings outlive the manager, and a later test's file that leaves these
            // out would read them as this file set them: they go back to what they were.
            for (const char* key : {"engine.gamma", "engine.srgb", "engine.hdr"})
                if (Kv::IConfig* setting = GetConfigManager()->Find(key))
                    if (const std::string* text = setting->GetValueText()) savedSettings_.emplace_back(setting, *text);
            testfiles::WriteFile(Install() / "kelvara.yaml",
                                 "engine:\n  gamma: 1.0\n  srgb: false\n  hdr: 0\n  window:\n    display: \"" +
                                     displayName_ + "\"\n    width: " + std::to_string(width_) +
                                     "\n    height: " + std::to_string(height_) + "\n    mode: windowed\n");
        } else {
            testfiles::WriteFile(Install() / "kelvara.yaml",
                                 "engine:\n  window:\n    display: \"" + displayName_ +
                                     "\"\n    width: -1\n    height: -1\n    mode: windowed\n");
        }
        if (effects_) context_.effectsOn = 1;  // the world's textures and lightmaps are loaded
        StartManager();
    }
    // Derived fixtures let go of what they hold of the manager first.
    void TearDown() override {
        manager_.reset();
        working_.reset();
        for (const auto& [setting, text] : savedSettings_) setting->SetText(text);
        savedSettings_.clear();
        ManagerWindowTest::TearDown();
        platform::testing::ResetSoundTesting();
    }

    // Makes the manager; a fixture that starts more with it puts that here.
    virtual void StartManager() {
        BYTE flag = 0;
        manager_.emplace(window_, &context_, &flag);
    }

    std::filesystem::path Install() const { return logs_ / "install"; }

    std::string displayName_;
    std::optional<testfiles::WorkingFolder> working_;
    std::optional<GENMGR> manager_;

private:
    int width_, height_;
    Display display_;
    bool effects_;
    std::vector<std::pair<Kv::IConfig*, std::string>> savedSettings_;
};

}  // namespace testsupport
