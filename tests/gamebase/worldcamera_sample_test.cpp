// A camera flight over the sample world's first room, saved into the world's camera
// file and played back from it through the engine camera, while the walking figure,
// driven by an actor object with queued motion changes, idles and then walks once its
// idle has blended out: every drawn frame (headless, on the real device) shows it.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "engine/Actor/motion.h"
#include "engine/Actor/path.h"
#include "gamebase/actorfullmotionobject.h"
#include "gamebase/cameraset.h"
#include "tests/support/actorobjectsample.h"
#include "tests/support/looking.h"

namespace {

using namespace actorobjectsample;
using testsupport::Rgb;

constexpr const char* worldcamera_sample_test_World = "worlds\\test.bsp";
// The flight: from the room's right side (+x) 60 units towards the figure over 2 s,
// looking along -x at shoulder height.
constexpr kvVector3 worldcamera_sample_test_From{220, 40, 128};
constexpr kvVector3 worldcamera_sample_test_To{160, 40, 128};
constexpr float worldcamera_sample_test_Length = 2.0f;

kvMotion* worldcamera_sample_test_Flight() {
    kvMotion* motion = kvMotion_Create(1);
    kvPath* camera = kvPath_Create(kvPath_CodeLinear, kvPath_CodeSlerp, 0);
    kvPath* value = kvPath_Create(kvPath_CodeLinear, kvPath_CodeSlerp, 0);
    const kvVector3 ends[2] = {worldcamera_sample_test_From, worldcamera_sample_test_To};
    for (int i = 0; i < 2; ++i) {
        const kvTransform eye = testsupport::Looking(ends[i], {-1, 0, 0});
        EXPECT_TRUE(kvPath_InsertKeyframe(camera, kvPath_Rotation | kvPath_Translation,
                                          static_cast<float>(i) * worldcamera_sample_test_Length, &eye));
        kvTransform extra;
        kvTransform_SetIdentity(&extra);
        extra.Translation = {static_cast<float>(10 * (i + 1)), 0, 0};  // the value runs 10 -> 20
        EXPECT_TRUE(kvPath_InsertKeyframe(value, kvPath_Rotation | kvPath_Translation,
                                          static_cast<float>(i) * worldcamera_sample_test_Length, &extra));
    }
    EXPECT_TRUE(kvMotion_AddPath(motion, camera, "camera", nullptr));
    EXPECT_TRUE(kvMotion_AddPath(motion, value, "value", nullptr));
    kvPath_Destroy(&camera);
    kvPath_Destroy(&value);
    return motion;
}

class WorldCameraSample : public ActorObjectSample {
protected:
    WorldCameraSample() : ActorObjectSample("Kelvara World Camera Test") {}
};

TEST_F(WorldCameraSample, ASavedFlightPlaysBackOverTheFigureWhoseQueuedWalkFollowsTheBlendOut) {
    kvWorld_SetFog(engineWorld, 0, nullptr, 0.0f, 0.0f);  // the materials' own colours

    // The flight goes into flight 0 of the world's set and out to its camera file.
    CAMERASET* saving = CAMERASET::Create(worldcamera_sample_test_World);
    ASSERT_NE(saving, nullptr);
    ASSERT_EQ(CAMERASET::LoadFromWorld(saving, worldcamera_sample_test_World), 1) << "no camera file yet";
    kvMotion_Destroy(&saving->motions[0]);
    saving->motions[0] = worldcamera_sample_test_Flight();
    ASSERT_EQ(CAMERASET::Save(saving), 1);
    CAMERASET::Free(&saving);
    ASSERT_GT(std::filesystem::file_size(Install() / "worlds" / "test.cam"), 0u);

    CAMERASET* set = CAMERASET::Create(worldcamera_sample_test_World);
    ASSERT_NE(set, nullptr);
    ASSERT_EQ(CAMERASET::LoadFromWorld(set, worldcamera_sample_test_World), 1);
    ASSERT_EQ(kvMotion_GetPathCount(set->motions[0]), 2) << "the flight came back from the file";
    CAMERASET::ResetCamera(set);
    CAMERASET::SetTime(set, 0.0f);

    // Empty room first, from the flight's start.
    kvTransform camera{};
    float value = 0.0f;
    ASSERT_EQ(CAMERASET::Sample(set, &camera, &value, 0.0f), 1);
    EXPECT_NEAR(camera.Translation.X, worldcamera_sample_test_From.X, 1e-3f);
    Draw(camera);
    const int emptyRoom = RedPixels();

    // The figure idles in the middle of the room; the walk is queued as a plain change.
    ACTORFULLMOTIONOBJECT figure(&context_, 1);
    ASSERT_TRUE(figure.Create(Male, Player, nullptr, 1, 0, 0, 1.0f, {0, 0, 0}, {0, 0, 0}));
    const std::int32_t walk = figure.GetMotionIndex("walk"), idle = figure.GetMotionIndex("idle");
    ASSERT_GE(walk, 0);
    ASSERT_GE(idle, 0);
    const kvVector3 at{100, 0, 128};
    ASSERT_TRUE(figure.StartMotions(0, idle, 0.0f));
    figure.AnimateAt(at, {0, 0, 0}, 0.0f);
    ASSERT_EQ(figure.GetBodyMotion(0), idle);

    // Nineteen frames of 0.1 s, through the flight to just before its end (where it
    // would wrap round): the walk is queued at 0.5 s, and the idle blends out from then.
    const float step = 0.1f;
    const int frames = 19;
    float walkingSince = -1.0f;
    for (int frame = 1; frame <= frames; ++frame) {
        const float time = static_cast<float>(frame) * step;
        if (frame == 5) {
            ASSERT_TRUE(figure.QueueMotions(0, walk, time, false));
        }
        figure.AnimateAt(at, {0, 0, 0}, time);
        if (walkingSince < 0 && figure.GetBodyMotion(0) == walk) walkingSince = time;

        ASSERT_EQ(CAMERASET::Sample(set, &camera, &value, step), 1);
        const float along = time / worldcamera_sample_test_Length;
        EXPECT_NEAR(camera.Translation.X,
                    worldcamera_sample_test_From.X + along * (worldcamera_sample_test_To.X - worldcamera_sample_test_From.X),
                    1e-2f)
            << "frame " << frame;
        EXPECT_NEAR(value, 10.0f + 10.0f * along, 1e-3f) << "frame " << frame;
        Draw(camera);
        EXPECT_GT(RedPixels(), emptyRoom + 200) << "the figure is drawn in frame " << frame;
        const Rgb head = PixelOf(figure, "head", {5, 4.5f, 0});
        EXPECT_TRUE(IsSkin(head)) << "frame " << frame << ": " << head;
    }
    // Queued at 0.5 s, the walk takes over once the idle has blended out for more than
    // 0.15 s: at 0.7 s, the first frame past it.
    EXPECT_NEAR(walkingSince, 0.7f, 1e-4f);
    EXPECT_EQ(figure.GetBodyMotion(0), walk);

    // One step more and the flight wraps round to its start, its time starting again.
    ASSERT_EQ(CAMERASET::Sample(set, &camera, &value, step), 1);
    EXPECT_NEAR(camera.Translation.X, worldcamera_sample_test_From.X, 1e-2f);
    EXPECT_EQ(CAMERASET::GetTime(set), 0.0f);
    CAMERASET::Free(&set);
    EXPECT_EQ(set, nullptr);
    ASSERT_TRUE(figure.Release());
}

}  // namespace
