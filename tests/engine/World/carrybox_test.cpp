// A box resting on a moving model, carried to the model's new place through the world:
// on the collision world's door (model 1, x 50..60, top at y 100, pivot (55, 0, 0))
// beside the wall at x 100..120.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Terrain/terrain.h"
#include "engine/World/collision.h"
#include "engine/World/world.h"
#include "tests/engine/World/collisionworld.h"

namespace carrybox_test {

const kvVector3 kMin{-1, -1, -1}, kMax{1, 1, 1};

class CarryBox : public ::testing::Test {
protected:
    bool Carry(const kvTransform& to, const kvVector3& p, kvWorld_Model* model = nullptr) {
        out_ = {-7, -7, -7};
        return kvWorld_CarryBox(world_.get(), model ? model : world_.Model(1), &to, &kMin, &kMax, &p, &out_);
    }
    static kvTransform By(const kvVector3& offset) {
        kvTransform t;
        kvTransform_SetIdentity(&t);
        t.Translation = offset;
        return t;
    }
    collisionworld::World world_;
    kvVector3 out_{};
};

TEST_F(CarryBox, TheBoxFollowsTheModelsMotionWhenTheWayIsFree) {
    const struct {
        kvVector3 by, from, to;
    } cases[] = {
        {{0, 10, 0}, {55, 101, 0}, {55, 111, 0}},     // up
        {{0, -10, 0}, {55, 101, 0}, {55, 91, 0}},     // down through where the door stood
        {{-30, 0, 20}, {55, 101, 0}, {25, 101, 20}},  // away from the wall
        {{30, 0, 0}, {55, 101, 0}, {85, 101, 0}},     // up to the wall, not into it
        {{0, 0, 0}, {55, 101, 0}, {55, 101, 0}},      // standing still
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.by.X + c.by.Y + c.by.Z);
        ASSERT_TRUE(Carry(By(c.by), c.from));
        EXPECT_NEAR(out_.X, c.to.X, 1e-3f);
        EXPECT_NEAR(out_.Y, c.to.Y, 1e-3f);
        EXPECT_NEAR(out_.Z, c.to.Z, 1e-3f);
    }
}

TEST_F(CarryBox, ATurnOfTheModelCarriesTheBoxAboutItsPivot) {
    kvTransform half;
    kvTransform_SetIdentity(&half);
    kvTransform_RotateY(&half, 3.14159265f);
    ASSERT_TRUE(Carry(half, {55, 101, 50}));
    EXPECT_NEAR(out_.X, 55.0f, 1e-2f);
    EXPECT_NEAR(out_.Y, 101.0f, 1e-2f);
    EXPECT_NEAR(out_.Z, -50.0f, 1e-2f);
}

TEST_F(CarryBox, TheWallStopsTheCarryAndTheBoxStays) {
    EXPECT_FALSE(Carry(By({50, 0, 0}), {55, 101, 0}));
    EXPECT_FLOAT_EQ(out_.X, 55.0f);
    EXPECT_FLOAT_EQ(out_.Y, 101.0f);
    // Even far past it: the sweep meets the wall on the way.
    EXPECT_FALSE(Carry(By({200, 0, 0}), {55, 101, 0}));
    EXPECT_FLOAT_EQ(out_.X, 55.0f);
}

TEST_F(CarryBox, WhatCannotBeCarriedSaysSo) {
    kvWorld_Model stranger{};
    EXPECT_FALSE(Carry(By({0, 10, 0}), {55, 101, 0}, &stranger)) << "not one of the world's models";
    EXPECT_FLOAT_EQ(out_.Y, 101.0f);
    kvTransform broken = By({0, std::nanf(""), 0});
    EXPECT_FALSE(Carry(broken, {55, 101, 0}));
    EXPECT_FLOAT_EQ(out_.Y, 101.0f);
    const kvTransform up = By({0, 10, 0});
    const kvVector3 p{55, 101, 0};
    kvVector3 out{};
    EXPECT_FALSE(kvWorld_CarryBox(nullptr, world_.Model(1), &up, &kMin, &kMax, &p, &out));
    EXPECT_FALSE(kvWorld_CarryBox(world_.get(), world_.Model(1), nullptr, &kMin, &kMax, &p, &out));
    EXPECT_FALSE(kvWorld_CarryBox(world_.get(), world_.Model(1), &up, &kMin, &kMax, &p, nullptr));
    // A terrain world whose worlds do not hold the model.
    kvTerrain terrain{};
    world_.get()->Terrain = &terrain;
    EXPECT_FALSE(Carry(up, p));
    world_.get()->Terrain = nullptr;
}

}  // namespace carrybox_test
