// Fixtures for the steering layers: a character of the test's own on a path world, and
// the position, orientation, velocity, target and flags the layers steer it by.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "engine/Engine/vecmath.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/pathfinder.h"
#include "tests/support/pathworld.h"
#include "tests/support/tempfolder.h"

namespace pathworld {

class Character : public BASEWORLDACTOR {
public:
    Character() : BASEWORLDACTOR(nullptr) {}
};

// The derived fixture loads the world it needs.
class SteeringTest : public ::testing::Test {
protected:
    int StepAt(PATHFINDER& layer, float at, float dt) {
        return layer.Step(at, dt, &position, &orientation, &velocity, &target, &flags);
    }
    // The next step, dt after the last.
    int Step(PATHFINDER& layer, float dt) { return StepAt(layer, time += dt, dt); }

    World world;
    Character character;
    kvVector3 position{0, 0, 0};
    kvVector3 orientation{0, 0, 0};
    kvVector3 velocity{0, 0, 0};
    kvVector3 target{0, 0, 0};
    std::uint32_t flags = 0;
    float time = 0;
};

// On a copy of the sample world, which the installer compiles once for the suite.
class SampleSteeringTest : public SteeringTest {
protected:
    static void SetUpTestSuite() {
        folder = new testfiles::TempFolder();
        sample = new std::filesystem::path(InstallSampleWorld(folder->path()));
    }
    static void TearDownTestSuite() {
        delete sample;
        delete folder;
        sample = nullptr;
        folder = nullptr;
    }
    void SetUp() override {
        ASSERT_FALSE(sample->empty());
        ASSERT_TRUE(world.ok());
        ASSERT_NE(world.LoadCopy(*sample), nullptr);
    }

    static inline testfiles::TempFolder* folder = nullptr;
    static inline std::filesystem::path* sample = nullptr;
};

}  // namespace pathworld
