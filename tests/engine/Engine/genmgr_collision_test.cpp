// The sample installation's world loaded by the engine manager answers the collision
// queries: a box swept at a wall of the first room stops a tenth of a unit before it.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "base/paths.h"
#include "engine/Engine/genmgr.h"
#include "engine/World/collision.h"
#include "engine/World/entity.h"
#include "engine/World/world.h"
#include "host/exception.h"
#include "platform/testing_sound.h"
#include "tests/support/installation.h"
#include "tests/support/samplemanager.h"

namespace genmgr_collision_test {

constexpr const char* kClass = "Kelvara Sample World Collision Test";

class SampleWorldCollision : public testsupport::SampleManagerTest {
protected:
    SampleWorldCollision() : SampleManagerTest(kClass, 320, 240, Display::Default, false) {}
    void TearDown() override {
        kvWorld_ResetQueryCounters();  // the engine's statistics line would show this test's queries
        SampleManagerTest::TearDown();
    }
};

TEST_F(SampleWorldCollision, ABoxSweptAtAWallStopsATenthBeforeIt) {
    ASSERT_TRUE(manager_);
    kvWorld* world = nullptr;
    try {
        world = manager_->LoadWorld(".\\worlds\\test.bsp", 0);
    } catch (const EXCEPTION& e) {
        FAIL() << e.GetText();
    }
    ASSERT_NE(world, nullptr);

    // From the first room's start point towards its west wall.
    kvEntitySet* starts = kvWorld_GetEntitySet(world, "DeathMatchStart");
    ASSERT_NE(starts, nullptr);
    kvEntity* start = kvEntitySet_GetNextEntity(starts, nullptr);
    ASSERT_NE(start, nullptr);
    const auto* origin = static_cast<const float*>(kvEntity_GetUserData(start));
    ASSERT_NE(origin, nullptr);
    const kvVector3 from{origin[0], origin[1], origin[2]};
    const kvVector3 to{from.X - 1000, from.Y, from.Z};

    kvCollisionInfo ray{};
    ASSERT_TRUE(kvWorld_Collision(world, nullptr, nullptr, &from, &to, Collision_SolidMask, 2, ~0u, nullptr, nullptr,
                                  &ray));
    EXPECT_EQ(ray.Model, kvWorld_GetNextModel(world, nullptr));
    EXPECT_NEAR(ray.PlaneNormal.X, 1.0f, 1e-5f);
    const float wall = ray.Impact.X;
    EXPECT_NEAR(ray.PlaneDist, wall, 1e-3f);
    EXPECT_LT(wall, from.X);

    const float half = 8.0f;
    const kvVector3 mins{-half, -half, -half}, maxs{half, half, half};
    kvCollisionInfo box{};
    ASSERT_TRUE(kvWorld_Collision(world, &mins, &maxs, &from, &to, Collision_SolidMask, 2, ~0u, nullptr, nullptr, &box));
    EXPECT_EQ(box.Model, ray.Model);
    EXPECT_NEAR(box.PlaneNormal.X, 1.0f, 1e-5f);
    EXPECT_NEAR(box.Impact.X - half - wall, 0.1f, 1e-3f) << "the box's face a tenth before the wall";
    EXPECT_FLOAT_EQ(box.Impact.Y, from.Y);
    EXPECT_FLOAT_EQ(box.Impact.Z, from.Z);
    EXPECT_NEAR(box.Ratio, from.X - box.Impact.X, 1e-3f) << "the distance it went";

    // Where it stopped it overlaps nothing solid; a tenth further on it would.
    kvContentsInfo contents{};
    EXPECT_FALSE(kvWorld_GetContents(world, &box.Impact, &mins, &maxs, 2, ~0u, nullptr, nullptr, &contents));
    const kvVector3 further{wall + half - 0.05f, from.Y, from.Z};
    EXPECT_TRUE(kvWorld_GetContents(world, &further, &mins, &maxs, 2, ~0u, nullptr, nullptr, &contents));
    EXPECT_NE(contents.Contents & Collision_SolidMask, 0u);
    manager_->RemoveWorld(world);
}

}  // namespace genmgr_collision_test
