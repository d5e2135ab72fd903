// The actor motion object on the sample's walking figure: choosing motions by index and
// name, restarting them, and posing the real engine actors with the blend-in.
#include "gamebase/actormotionobject.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/Engine/genmgr.h"
#include "engine/World/cellmap.h"
#include "tests/support/actorobjectsample.h"

namespace {

using namespace actorobjectsample;

constexpr kvVector3 actormotionobject_test_Zero{0, 0, 0};

class ActorMotionObjectTest : public ActorObjectSample {
protected:
    ActorMotionObjectTest() : ActorObjectSample("Kelvara Actor Motion Test") {}

    // The figure alone, and its two motions.
    void Make(ACTORMOTIONOBJECT& object) {
        ASSERT_TRUE(object.Create(Male, Player, nullptr, 1, 0, 0, 1.0f, actormotionobject_test_Zero,
                                  actormotionobject_test_Zero));
        walk = object.GetMotionIndex("walk");
        idle = object.GetMotionIndex("idle");
        ASSERT_GE(walk, 0);
        ASSERT_GE(idle, 0);
    }
    // Expects a null motion for a negative index. For other indices the motion is left to the
    // caller, because a channel may keep an index that its definition has no motion for.
    static void ExpectChannel(const ACTORMOTIONOBJECT& object, int part, int channel, std::int32_t index,
                              float start) {
        const ACTORMOTIONOBJECT::Channel* slot = object.GetChannel(part, channel);
        ASSERT_NE(slot, nullptr);
        EXPECT_EQ(slot->motionIndex, index);
        EXPECT_FLOAT_EQ(slot->startTime, start);
        if (index < 0) {
            EXPECT_EQ(slot->motion, nullptr);
        }
    }

    std::int32_t walk = -1, idle = -1;
};

TEST_F(ActorMotionObjectTest, SetPartMotionKeepsTheCurrentIndexAndClearsOnANegativeOne) {
    ACTORMOTIONOBJECT object(&context_, 2);
    EXPECT_FALSE(object.SetPartMotion(0, 0, 0, 1.0f)) << "no motion definition before Create";
    Make(object);
    const kvActor_Def* motions = object.GetPart(0).motionDefinition;

    EXPECT_TRUE(object.SetPartMotion(0, 0, walk, 1.0f));
    ExpectChannel(object, 0, 0, walk, 1.0f);
    EXPECT_EQ(object.GetChannel(0, 0)->motion, kvActor_GetMotionByIndex(motions, walk));
    // Setting the current index again succeeds but leaves the start at 1, so repeated calls do not
    // restart the motion.
    EXPECT_TRUE(object.SetPartMotion(0, 0, walk, 5.0f)) << "already current";
    ExpectChannel(object, 0, 0, walk, 1.0f);

    // An index the definition lacks is kept, without a motion.
    EXPECT_TRUE(object.SetPartMotion(0, 1, 9, 2.0f));
    ExpectChannel(object, 0, 1, 9, 2.0f);
    EXPECT_EQ(object.GetChannel(0, 1)->motion, nullptr);
    EXPECT_TRUE(Printed("Motion Not Found 9"));

    // A negative index clears the channel and returns false, so false does not mean that nothing
    // changed. The start goes to 0; the 3 passed in is not kept.
    EXPECT_FALSE(object.SetPartMotion(0, 0, -1, 3.0f));
    ExpectChannel(object, 0, 0, -1, 0.0f);
    // A channel or part out of range is refused with false, and the channel query for such a part
    // gives null.
    EXPECT_FALSE(object.SetPartMotion(0, 2, walk, 1.0f)) << "two channels at most";
    EXPECT_FALSE(object.SetPartMotion(3, 0, walk, 1.0f));
    EXPECT_EQ(object.GetChannel(3, 0), nullptr);
}

TEST_F(ActorMotionObjectTest, NamesMatchCaseSensitivelyAndAMissingOneClearsTheChannel) {
    ACTORMOTIONOBJECT object(&context_, 1);
    Make(object);
    ASSERT_TRUE(object.SetPartMotionByName(0, 0, "walk", 1.0f));
    ExpectChannel(object, 0, 0, walk, 1.0f);
    EXPECT_FALSE(object.SetPartMotionByName(0, 0, "WALK", 2.0f));
    EXPECT_TRUE(Printed("Motion Not Found WALK"));
    // A failed name lookup also empties the channel, yet it keeps the time passed in, 2, where a
    // negative index passed directly leaves 0.
    ExpectChannel(object, 0, 0, -1, 2.0f);
    EXPECT_FALSE(object.SetMotionsByName(0, "Idle", 3.0f));
    EXPECT_TRUE(object.SetMotionsByName(0, "idle", 3.0f));
    ExpectChannel(object, 0, 0, idle, 3.0f);
}

TEST_F(ActorMotionObjectTest, StartMotionsRestartsTheCurrentMotionWithoutABlendIn) {
    ACTORMOTIONOBJECT object(&context_, 1);
    Make(object);
    ASSERT_TRUE(object.SetMotions(0, walk, 1.0f));
    ASSERT_TRUE(object.SetMotions(0, walk, 5.0f));
    ExpectChannel(object, 0, 0, walk, 1.0f);  // SetMotions leaves it running
    // StartMotions restarts even the current motion and sets its start back by the blend time: 5 -
    // 0.15 = 4.85. At time 5 the blend-in is thus already over and the motion stands at its first
    // frame with full weight.
    ASSERT_TRUE(object.StartMotions(0, walk, 5.0f));
    ExpectChannel(object, 0, 0, walk, 4.85f);
    ASSERT_TRUE(object.StartMotionsByName(0, "walk", 6.0f));
    ExpectChannel(object, 0, 0, walk, 5.85f);
    ASSERT_TRUE(object.StartMotionsByName(0, "idle", 7.0f));
    ExpectChannel(object, 0, 0, idle, 6.85f);
    // With a negative index the channel is cleared as by SetPartMotion: the start is 0, not 8 -
    // 0.15 = 7.85.
    EXPECT_FALSE(object.StartMotions(0, -1, 8.0f));
    ExpectChannel(object, 0, 0, -1, 0.0f);
}

TEST_F(ActorMotionObjectTest, SetMotionsStopsAtTheFirstFailingPartWhileStartMotionsTriesEvery) {
    actors->AddFile(".\\models\\misc\\box.act", 9, Player);  // a model without motions
    ACTORMOTIONOBJECT object(&context_, 1);
    // The model without motions sits in the middle, so the parts after it show whether a call goes
    // on past a failure.
    ASSERT_TRUE(object.CreateParts({Male, 9, Female}, Player, nullptr, 1, 0, 0, 1.0f, actormotionobject_test_Zero,
                                   actormotionobject_test_Zero));
    const std::int32_t walkIndex = object.GetMotionIndex("walk");
    EXPECT_FALSE(object.SetMotionsByName(0, "walk", 1.0f));
    ExpectChannel(object, 0, 0, walkIndex, 1.0f);
    // The failing part is changed as well: its index is -1 and its start is the time passed in.
    // Part 2 still has the 0 it was created with.
    ExpectChannel(object, 1, 0, -1, 1.0f);
    ExpectChannel(object, 2, 0, -1, 0.0f);  // not reached
    // The result is false because one part failed, although parts 0 and 2 did start. Their start,
    // like that of the failed part, is 2 - 0.15 = 1.85.
    EXPECT_FALSE(object.StartMotionsByName(0, "walk", 2.0f));
    ExpectChannel(object, 0, 0, walkIndex, 1.85f);
    ExpectChannel(object, 1, 0, -1, 1.85f);
    ExpectChannel(object, 2, 0, walkIndex, 1.85f);
}

// The walk turns the left thigh 25 degrees forward at its start, back 25 at half a stride.
struct actormotionobject_test_PoseCase {
    // May be negative, for a frame that comes before the motion's start.
    float since;  // seconds since the motion started
    float thigh;  // degrees
};

class ActorMotionObjectPose : public ActorMotionObjectTest,
                              public ::testing::WithParamInterface<actormotionobject_test_PoseCase> {};

TEST_P(ActorMotionObjectPose, TheFirstFrameBlendsInOverBlendTimeThenTheMotionPlaysOnLooping) {
    const actormotionobject_test_PoseCase c = GetParam();
    ACTORMOTIONOBJECT object(&context_, 1);
    Make(object);
    ASSERT_TRUE(object.SetMotions(0, walk, 10.0f));
    // The blend starts from a neutral pose, where the thigh is at 0, so the measured angle is the
    // weight times the motion's angle.
    object.ResetPose(Identity());
    kvTransform transform = Identity();
    // One frame on a new object per case: the angle depends on this time alone and not on frames
    // posed before it.
    object.AnimatePart(0, transform, 10.0f + c.since);
    EXPECT_NEAR(TurnAboutX(object.GetPartActor(0), "l_thigh"), c.thigh, 0.05f) << c.since << " s in";
}

// In the first 0.15 s the motion stands at its first frame, 25 degrees, with weight since / 0.15:
// at 0.03 that is 0.2 * 25 = 5. After that the motion time is since - 0.15, wrapped at the stride
// of one second: 1.40 gives 1.25, which wraps to 0.25, and 2.15 gives 2.0, which wraps to 0.
INSTANTIATE_TEST_SUITE_P(
    Times, ActorMotionObjectPose,
    ::testing::Values(actormotionobject_test_PoseCase{0.0f, 0.0f},       // no weight yet
                      actormotionobject_test_PoseCase{0.03f, 5.0f},      // weight 0.2, blended linearly
                      actormotionobject_test_PoseCase{0.075f, 12.5f},    // weight 0.5
                      actormotionobject_test_PoseCase{0.12f, 20.0f},     // weight 0.8
                      actormotionobject_test_PoseCase{-1.0f, 0.0f},      // a start still ahead
                      actormotionobject_test_PoseCase{0.65f, -25.0f},    // motion time 0.5
                      actormotionobject_test_PoseCase{1.40f, 0.0f},      // 0.25
                      actormotionobject_test_PoseCase{2.15f, 25.0f}));   // looped to 0

TEST_F(ActorMotionObjectTest, TheSecondChannelPlaysOnlyOnATwoChannelObject) {
    for (const int count : {1, 2}) {
        SCOPED_TRACE(count);
        ACTORMOTIONOBJECT object(&context_, count);
        Make(object);
        EXPECT_EQ(object.GetChannelCount(), count);
        ASSERT_TRUE(object.SetPartMotion(0, 0, walk, 0.0f));
        // A one-channel object accepts a motion on channel 1 too and returns true; the channel
        // count decides later, when the part is posed, whether it plays.
        ASSERT_TRUE(object.SetPartMotion(0, 1, idle, 0.0f));
        object.ResetPose(Identity());
        kvTransform transform = Identity();
        // Both motions started at 0, so their motion time is 1.65 - 0.15 = 1.5. For the walk this
        // wraps to 0.5, where the thigh is at -25.
        object.AnimatePart(0, transform, 1.65f);  // idle at 1.5 s: the head turned farthest
        const float head = TurnAboutX(object.GetPartActor(0), "head");
        if (count == 1) {
            EXPECT_NEAR(TurnAboutX(object.GetPartActor(0), "l_thigh"), -25.0f, 0.05f) << "the walk, half a stride in";
            EXPECT_NEAR(head, 0.0f, 0.05f) << "the idle motion is not played";
        } else {
            // Applied after the walk, the idle motion poses every bone it has a path for.
            EXPECT_GT(std::fabs(head), 1.0f) << "the idle motion turns the head";
        }
    }
}

TEST_F(ActorMotionObjectTest, AnimateLeavesTheTransformAndPutsTheRootWhereItSays) {
    ACTORMOTIONOBJECT object(&context_, 1);
    Make(object);
    const kvVector3 at{100, 0, 128}, angles{0, 90, 0};
    kvTransform transform;
    GENMGR::BuildTransform(&transform, &at, &angles);
    // Animate takes the transform by reference; a copy made beforehand lets the byte comparison
    // below catch a change to it.
    const kvTransform given = transform;

    // Without a motion the pose is cleared to the transform.
    object.Animate(transform, 1.0f);
    EXPECT_EQ(std::memcmp(&transform, &given, sizeof given), 0);
    kvTransform pelvis;
    // The root bone has to carry the transform itself: its x and z position, and the 90 degree
    // turn through two of the rotation's entries.
    ASSERT_TRUE(object.FindBone("pelvis", pelvis));
    EXPECT_NEAR(pelvis.Translation.X, 100.0f, 1e-3f);
    EXPECT_NEAR(pelvis.Translation.Z, 128.0f, 1e-3f);
    EXPECT_NEAR(pelvis.AX, given.AX, 1e-4f);
    EXPECT_NEAR(pelvis.AZ, given.AZ, 1e-4f);
    EXPECT_NEAR(TurnAboutX(object.GetPartActor(0), "l_thigh"), 0.0f, 0.05f);

    // With one, posed from it with the transform as root.
    ASSERT_TRUE(object.StartMotions(0, walk, 2.0f));
    // StartMotions at 2 gives a start of 1.85, so 2.5 is 0.65 s in and the motion time is 0.5,
    // half a stride. AnimateAt builds the root from the same position and angles as the transform
    // above, so the same pelvis values are expected.
    object.AnimateAt(at, angles, 2.5f);
    ASSERT_TRUE(object.FindBone("pelvis", pelvis));
    EXPECT_NEAR(pelvis.Translation.X, 100.0f, 1e-3f);
    EXPECT_NEAR(pelvis.Translation.Z, 128.0f, 1e-3f);
    EXPECT_NEAR(pelvis.AX, given.AX, 1e-4f);
    EXPECT_NEAR(pelvis.AZ, given.AZ, 1e-4f);
    EXPECT_NEAR(TurnAboutX(object.GetPartActor(0), "l_thigh"), -25.0f, 0.05f);
}

// Posing with a root moves an engine actor's cell to the root's translation; the object's
// root has none, so its cell is put back to where it stands.
TEST_F(ActorMotionObjectTest, TheEngineActorsCellStaysWhereTheObjectStandsWhilePosed) {
    const CellMap* map = engineWorld->ActorCells;
    ASSERT_NE(map, nullptr);
    // Works out the cell from the map's box and cell size, independently of the actor's own link.
    // The clamp keeps a point on or outside the box's edge within the grid.
    auto cellOf = [map](const kvVector3& p) {
        const int x = std::clamp(static_cast<int>((p.X - map->BoxMin.X) / map->CellSize), 0, map->CellsX - 1);
        const int z = std::clamp(static_cast<int>((p.Z - map->BoxMin.Z) / map->CellSize), 0, map->CellsZ - 1);
        return std::pair{x, z};
    };
    // One unit inside the box's far corner, which avoids a point exactly on the edge.
    const kvVector3 far{map->BoxMax.X - 1.0f, 0.0f, map->BoxMax.Z - 1.0f};
    // If the corner and the origin share a cell, an actor wrongly left at the origin's cell could
    // not be told from a correct one, so the test is skipped.
    if (cellOf(far) == cellOf({0, 0, 0})) GTEST_SKIP() << "the sample world has a single cell";

    ACTORMOTIONOBJECT object(&context_, 1);
    Make(object);
    ASSERT_TRUE(object.StartMotions(0, walk, 0.0f));
    // The second frame poses an actor that already stands in the far cell, so a cell that was
    // right once but fell back on the next pose would show.
    for (const float time : {0.5f, 0.6f}) {
        object.AnimateAt(far, {0, 0, 0}, time);
        const kvActor* actor = object.GetPartActor(0);
        ASSERT_NE(actor->CellLink, nullptr);
        // Fatal checks come first because the comparison below reads through the link and its
        // first cell.
        ASSERT_EQ(actor->CellLink->NumCells, 1);
        ASSERT_NE(actor->CellLink->Cells[0], nullptr);
        EXPECT_EQ(std::pair(actor->CellLink->Cells[0]->X, actor->CellLink->Cells[0]->Z), cellOf(far)) << time;
    }
}

TEST_F(ActorMotionObjectTest, ResetMotionsAndCreateClearEveryChannel) {
    ACTORMOTIONOBJECT object(&context_, 2);
    Make(object);
    ASSERT_TRUE(object.SetPartMotion(0, 0, walk, 1.0f));
    ASSERT_TRUE(object.SetPartMotion(0, 1, idle, 1.0f));
    // Create is called again on an object in use, with no Release before it; it succeeds and both
    // channels come back empty.
    ASSERT_TRUE(object.Create(Male, Player, nullptr, 1, 0, 0, 1.0f, actormotionobject_test_Zero,
                              actormotionobject_test_Zero));
    ExpectChannel(object, 0, 0, -1, 0.0f);
    ExpectChannel(object, 0, 1, -1, 0.0f);
    // Create has just emptied this channel. Without filling it again, the checks after
    // ResetMotions would pass even if that call did nothing.
    ASSERT_TRUE(object.SetPartMotion(0, 1, idle, 1.0f));
    object.ResetMotions();
    ExpectChannel(object, 0, 1, -1, 0.0f);
    EXPECT_FLOAT_EQ(object.GetChannel(0, 1)->blendMark, 0.0f);
}

}  // namespace
