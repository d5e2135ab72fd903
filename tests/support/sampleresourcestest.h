// The engine manager on the sample installation with effects on, and the texture, model
// and sound managers filled from the installed index files, all in the fixture's context.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "definitions/actorrscmgr.h"
#include "definitions/soundrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "host/exception.h"
#include "tests/support/installedrscmgrs.h"
#include "tests/support/samplemanager.h"

namespace testsupport {

class SampleResourcesTest : public SampleManagerTest {
protected:
    explicit SampleResourcesTest(const char* windowClass)
        : SampleManagerTest(windowClass, 320, 240, Display::Default, true) {}

    void StartManager() override {
        std::filesystem::create_directories(Install() / "logs");  // for "Init.Log"
        SampleManagerTest::StartManager();
        context_.engineManager = &*manager_;
        try {
            ReadInstalledResourceManagers(&context_, textures, actors, sounds);
        } catch (const EXCEPTION& e) {
            FAIL() << e.GetText();
        }
        context_.textureManager = textures.get();
        context_.actorManager = actors.get();
        context_.soundManager = sounds.get();
    }
    void TearDown() override {
        context_.textureManager = nullptr;
        context_.actorManager = nullptr;
        context_.soundManager = nullptr;
        textures.reset();
        actors.reset();
        sounds.reset();
        SampleManagerTest::TearDown();
    }

    std::unique_ptr<TEXTURERSCMGR> textures;
    std::unique_ptr<ACTORRSCMGR> actors;
    std::unique_ptr<SOUNDRSCMGR> sounds;
};

}  // namespace testsupport
