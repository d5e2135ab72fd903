// A world's creation and release reach the user polygons: what was queued from a world
// is not drawn once the world has gone, and a new world starts the queue afresh.
#include <gtest/gtest.h>

#include <cstdint>
#include <numbers>

#include "engine/Engine/camera.h"
#include "engine/Engine/ram.h"
#include "engine/World/userpoly.h"
#include "engine/World/world.h"
#include "tests/support/recordingdriver.h"
#include "tests/support/testengine.h"

namespace worldrelease_test {

// The driver hook below is a plain function with no fixture pointer to reach, so the count lives
// at namespace scope. SetUp clears it, otherwise draws from one test would count in the next.
int g_userPolys = 0;
std::int32_t CountUserPoly(const void*, std::int32_t, DRV_THandle*, const void*, std::uint32_t) {
    ++g_userPolys;
    return 1;
}

// The queue takes a test-local type here, so it can only know this layout by agreement: eight
// four-byte fields, 32 bytes a vertex, in exactly this order.
struct FaceVertex {
    float X, Y, Z;
    std::uint32_t Colour;
    float U, V, LightU, LightV;
};

class WorldRelease : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine_.ok());
        const kvRect view{0, 799, 0, 599};
        camera_ = kvCamera_Create(std::numbers::pi_v<float> / 2, &view);
        ASSERT_NE(camera_, nullptr);
        kvTransform identity{};
        identity.AX = identity.BY = identity.CZ = 1;
        kvCamera_SetTransform(camera_, &identity);
        driver_.RenderUserPoly = CountUserPoly;
        g_userPolys = 0;
        ASSERT_EQ(User_EngineInit(engine_.get()), 1);
    }
    void TearDown() override {
        User_EngineShutdown(engine_.get());
        Ram_FreeAndNull(&camera_);
    }

    // Queues a translucent face of the world, straight ahead.
    void QueueFace(kvWorld* world, WorldSurface* surface) {
        // Under the identity transform the camera looks down -Z, so z = -5 puts the triangle five
        // units ahead.
        const FaceVertex face[3] = {{0, 0, -5, 0xFFFFFFFF, 0, 0, 0, 0},
                                    {1, 0, -5, 0xFFFFFFFF, 0, 0, 0, 0},
                                    {0, 1, -5, 0xFFFFFFFF, 0, 0, 0, 0}};
        ASSERT_EQ(User_QueueWorldFace(world, face, 3, nullptr, surface, 0), 1);
    }
    std::int32_t Render() { return User_RenderSortedPolys(engine_.get(), &driver_, camera_); }

    testsupport::RecordingDriver driver_;
    // Takes the address of driver_, so it must be declared after it: members are built in this
    // order and destroyed in reverse.
    testsupport::TestEngine engine_{&driver_};
    kvCamera* camera_ = nullptr;
};

TEST_F(WorldRelease, FacesQueuedFromAWorldGoWithIt) {
    kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
    ASSERT_NE(world, nullptr);
    WorldSurface surface{};
    QueueFace(world, &surface);
    ASSERT_EQ(Render(), 1);
    EXPECT_EQ(g_userPolys, 1) << "a queued face is drawn while its world lives";

    QueueFace(world, &surface);
    kvWorld_Free(world);
    ASSERT_EQ(Render(), 1);
    // The count still holds the 1 from the first render; a 2 would mean the second face outlived
    // its world.
    EXPECT_EQ(g_userPolys, 1) << "nothing of the released world is drawn";
}

TEST_F(WorldRelease, MakingAWorldStartsTheQueueAfresh) {
    WorldSurface surface{};
    // Queued with no world, so no release can remove this face. A count of 0 after the render is
    // therefore due to the creation alone.
    QueueFace(nullptr, &surface);
    kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
    ASSERT_NE(world, nullptr);
    ASSERT_EQ(Render(), 1);
    EXPECT_EQ(g_userPolys, 0);
    kvWorld_Free(world);
}

}  // namespace worldrelease_test
