// Each test gets a fresh MovingWorld of the movement tests' world, which is compiled
// once for the suite. The derived fixture adds what moves in it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/movingtestworld.h"
#include "tests/support/movingworld.h"

namespace testsupport {

class MovingWorldTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { bytes = new std::string(MovingWorld::Compile(movingtestworld::Source())); }
    static void TearDownTestSuite() {
        delete bytes;
        bytes = nullptr;
    }
    void SetUp() override { world = std::make_unique<MovingWorld>(*bytes); }

    static inline std::string* bytes = nullptr;
    std::unique_ptr<MovingWorld> world;
};

}  // namespace testsupport
