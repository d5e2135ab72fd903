// The actor object with queued motion changes on the sample's walking figure: which
// request wins, how a change waits for the blend-out or for a motion to finish, switches,
// stops that hold the last frame; and the figure drawn in the sample world, headless on
// the real device, where its pose puts its bones.
#include "gamebase/actorfullmotionobject.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/actorobjectsample.h"
#include "tests/support/looking.h"

namespace {

using namespace actorobjectsample;

constexpr kvVector3 actorfullmotionobject_test_Zero{0, 0, 0};

class ActorFullMotionTest : public ActorObjectSample {
protected:
    ActorFullMotionTest() : ActorObjectSample("Kelvara Actor Full Motion Test") {}

    // A failed ASSERT in a helper returns from the helper, not from the test. The indices matter
    // to what follows: left at -1, they would turn a motion request into a stop.
    void Make(ACTORFULLMOTIONOBJECT& object) {
        ASSERT_TRUE(object.Create(Male, Player, nullptr, 1, 0, 0, 1.0f, actorfullmotionobject_test_Zero,
                                  actorfullmotionobject_test_Zero));
        walk = object.GetMotionIndex("walk");
        idle = object.GetMotionIndex("idle");
        ASSERT_GE(walk, 0);
        ASSERT_GE(idle, 0);
    }
    // Runs one frame at an absolute time. Queued requests take effect here, not when they are
    // made, so a test has to run a frame before it looks for the new motion on the channel.
    static void Frame(ACTORFULLMOTIONOBJECT& object, float time) {
        kvTransform transform = Identity();
        object.Animate(transform, time);
    }
    // The turn of the left thigh in degrees, which serves as the readout of the pose: the walk
    // swings it from 25 forward to 25 back and forward again within one second.
    static float Thigh(const ACTORFULLMOTIONOBJECT& object, int part = 0) {
        return TurnAboutX(object.GetPartActor(part), "l_thigh");
    }
    // The walk playing since the time, as applied by a frame then.
    void Walking(ACTORFULLMOTIONOBJECT& object, float since, bool finish) {
        // With an empty channel there is nothing to blend out, so a single frame at the same time
        // puts the walk on it, starting exactly then. The finish flag moves from the pending to
        // the current side of the request and decides how a later change has to wait.
        ASSERT_TRUE(object.QueueMotions(0, walk, since, finish));
        Frame(object, since);
        ASSERT_EQ(object.GetBodyMotion(0), walk);
        ASSERT_FLOAT_EQ(object.GetChannel(0, 0)->startTime, since);
        ASSERT_EQ(object.GetRequest(0, 0)->currentFinish, finish ? 1 : 0);
    }

    std::int32_t walk = -1, idle = -1;
};

TEST_F(ActorFullMotionTest, APlainRequestNeverReplacesAPendingFinishFirstOneASecondFinishFirstDoes) {
    ACTORFULLMOTIONOBJECT object(&context_, 1);
    Make(object);
    // The pointer is kept across the calls below and reads the live request, so later checks see
    // what QueueMotions and the frame did to it.
    const ACTORFULLMOTIONOBJECT::Request* request = object.GetRequest(0, 0);
    ASSERT_NE(request, nullptr);
    // An empty pending slot holds 255, which is neither 0 for a plain request nor 1 for a
    // finish-first one.
    EXPECT_EQ(request->pendingFinish, 255);
    EXPECT_EQ(request->changed, 0);

    EXPECT_TRUE(object.QueueMotions(0, walk, 0.0f, true));
    EXPECT_EQ(request->pendingIndex, walk);
    // A refused request returns false and leaves the pending one as it was, index and flag alike.
    EXPECT_FALSE(object.QueueMotions(0, idle, 0.0f, false));
    EXPECT_FALSE(object.QueuePartMotion(0, 0, -1, 0.0f, false)) << "a stop is a plain request";
    EXPECT_EQ(request->pendingIndex, walk);
    EXPECT_EQ(request->pendingFinish, 1);
    EXPECT_TRUE(object.QueueMotions(0, idle, 0.0f, true));
    EXPECT_EQ(request->pendingIndex, idle);

    // With nothing playing the change is applied on the next frame, blending in from then.
    Frame(object, 10.0f);
    EXPECT_EQ(object.GetBodyMotion(0), idle);
    // The start is the time of the frame that applies the change, 10, and not the 0 given with the
    // request.
    EXPECT_FLOAT_EQ(object.GetChannel(0, 0)->startTime, 10.0f);
    EXPECT_EQ(request->currentFinish, 1);
    EXPECT_EQ(request->pendingIndex, -1);
    EXPECT_EQ(request->changed, 0);
    // Once applied, a plain request is taken (and waits).
    EXPECT_TRUE(object.QueueMotions(0, walk, 10.5f, false));
    EXPECT_EQ(request->pendingIndex, walk);
    EXPECT_EQ(request->pendingFinish, 0);
}

TEST_F(ActorFullMotionTest, APlainChangeWaitsForTheBlendOutThenBlendsIn) {
    // The reference plays the same walk with no change queued, so at equal times the two thigh
    // angles differ by the blend-out weight alone.
    ACTORFULLMOTIONOBJECT object(&context_, 1), reference(&context_, 1);
    Make(object);
    Make(reference);
    Walking(object, 10.0f, false);
    Walking(reference, 10.0f, false);
    ASSERT_TRUE(object.QueueMotions(0, idle, 11.0f, false));

    Frame(object, 11.0f);
    EXPECT_EQ(object.GetBodyMotion(0), walk);
    // The mark records when the blend-out began; the weight is counted down from it over 0.15 s.
    EXPECT_FLOAT_EQ(object.GetChannel(0, 0)->blendMark, 11.0f);
    // Half-way out, the walk has half its weight.
    object.ResetPose(Identity());
    reference.ResetPose(Identity());
    Frame(object, 11.075f);
    Frame(reference, 11.075f);
    EXPECT_EQ(object.GetBodyMotion(0), walk);
    ASSERT_GT(std::fabs(Thigh(reference)), 5.0f);
    EXPECT_NEAR(Thigh(object), 0.5f * Thigh(reference), 0.05f);
    Frame(object, 11.15f);
    EXPECT_EQ(object.GetBodyMotion(0), walk) << "not yet past the blend time";

    // The mark is now 0.2 s old, more than the blend time, so the idle motion takes the channel.
    // It starts at this frame's time, which lets it blend in from here, and the mark goes back to
    // 0 for the next change.
    Frame(object, 11.2f);
    EXPECT_EQ(object.GetBodyMotion(0), idle);
    EXPECT_FLOAT_EQ(object.GetChannel(0, 0)->startTime, 11.2f);
    EXPECT_FLOAT_EQ(object.GetChannel(0, 0)->blendMark, 0.0f);
    EXPECT_EQ(object.GetRequest(0, 0)->changed, 0);
}

TEST_F(ActorFullMotionTest, AStopOnAFinishFirstMotionWaitsOnePlayThenHoldsTheLastFrame) {
    ACTORFULLMOTIONOBJECT object(&context_, 1);
    Make(object);
    Walking(object, 10.0f, true);
    // The stop comes 0.2 s into the walk. Since the walk was queued to finish first, the request
    // is accepted but has to wait for the end of the stride.
    ASSERT_TRUE(object.QueueMotions(0, -1, 10.2f, false));

    Frame(object, 10.5f);
    EXPECT_EQ(object.GetBodyMotion(0), walk) << "it plays on";
    // Motion time counts from the start itself here, 10.5 - 10 = 0.5. In ACTORMOTIONOBJECT it
    // counts from the end of the blend-in, so there the same angle comes 0.65 s after the start.
    EXPECT_NEAR(Thigh(object), -25.0f, 0.05f) << "half a stride, at full weight";
    Frame(object, 10.99f);
    EXPECT_EQ(object.GetBodyMotion(0), walk);

    // One second from the start the stride is over: 10.99 was still inside it, 11.05 is past it.
    // The stop needs no blend-out and empties the channel in this frame.
    Frame(object, 11.05f);
    EXPECT_EQ(object.GetBodyMotion(0), -1);
    EXPECT_EQ(object.GetRequest(0, 0)->changed, 0);
    const float last = Thigh(object);
    EXPECT_GT(last, 20.0f) << "the stride's last frame swings the thigh forward again";
    // With an empty channel later frames leave the bones alone. Were the pose cleared, as
    // ACTORMOTIONOBJECT does without a motion, the thigh would fall back to 0.
    for (const float time : {11.5f, 12.0f, 14.0f}) {
        Frame(object, time);
        EXPECT_NEAR(Thigh(object), last, 1e-4f) << time;
    }
}

TEST_F(ActorFullMotionTest, AStopOnAPlainMotionHoldsItsLastFrameAtOnce) {
    ACTORFULLMOTIONOBJECT object(&context_, 1);
    Make(object);
    Walking(object, 10.0f, false);
    ASSERT_TRUE(object.QueueMotions(0, -1, 10.5f, false));
    // At 10.5 the walk itself would have the thigh at -25. An angle above 20 therefore shows that
    // the stop jumps to the motion's last frame and does not freeze the pose of the moment.
    Frame(object, 10.5f);
    EXPECT_EQ(object.GetBodyMotion(0), -1);
    EXPECT_GT(Thigh(object), 20.0f);
}

TEST_F(ActorFullMotionTest, AStopReachesEveryPart) {
    ACTORFULLMOTIONOBJECT object(&context_, 1);
    ASSERT_TRUE(object.CreateParts({Male, Female, 0}, Player, nullptr, 1, 0, 0, 1.0f, actorfullmotionobject_test_Zero,
                                   actorfullmotionobject_test_Zero));
    walk = object.GetMotionIndex("walk");
    // The request names a channel and no part, so both figures take the walk and, further down,
    // the stop.
    ASSERT_TRUE(object.QueueMotions(0, walk, 10.0f, false));
    Frame(object, 10.0f);
    ASSERT_EQ(object.GetChannel(1, 0)->motionIndex, walk);
    ASSERT_TRUE(object.QueueMotions(0, -1, 10.5f, false));
    Frame(object, 10.5f);
    EXPECT_EQ(object.GetChannel(0, 0)->motionIndex, -1);
    EXPECT_EQ(object.GetChannel(1, 0)->motionIndex, -1);
    EXPECT_GT(Thigh(object, 1), 20.0f) << "the second part holds the last frame too";
}

TEST_F(ActorFullMotionTest, ASwitchAppliesOnTheNextFrameWithoutBlendOutOrBlendIn) {
    ACTORFULLMOTIONOBJECT object(&context_, 1);
    Make(object);
    Walking(object, 10.0f, false);
    // A switch sets switchNow, which lets the next frame replace the walk with no blend-out. The
    // new start is set back by the blend time, 11 - 0.15 = 10.85, so the blend-in already counts
    // as over in that frame.
    ASSERT_TRUE(object.SwitchMotionsByName(0, "idle", 11.0f, false));
    EXPECT_TRUE(Printed("MC: idle"));
    EXPECT_EQ(object.GetRequest(0, 0)->switchNow, 1);
    Frame(object, 11.0f);
    EXPECT_EQ(object.GetBodyMotion(0), idle);
    EXPECT_FLOAT_EQ(object.GetChannel(0, 0)->startTime, 10.85f);
    EXPECT_FLOAT_EQ(object.GetChannel(0, 0)->blendMark, 0.0f);

    // The same motion again restarts it.
    ASSERT_TRUE(object.SwitchMotions(0, idle, 12.0f, false));
    Frame(object, 12.0f);
    EXPECT_FLOAT_EQ(object.GetChannel(0, 0)->startTime, 11.85f);

    EXPECT_FALSE(object.SwitchMotionsByName(0, "IDLE", 13.0f, false));
    EXPECT_TRUE(Printed("Motion Not Found IDLE"));
}

TEST_F(ActorFullMotionTest, ASwitchedMotionShowsAtFullWeightAtOnce) {
    ACTORFULLMOTIONOBJECT object(&context_, 1);
    Make(object);
    Walking(object, 10.0f, false);
    ASSERT_TRUE(object.SwitchMotions(0, walk, 20.35f, false));  // the walk, restarted at 20.2
    // From a neutral pose a missing weight would show: had the motion started at 20.35, its weight
    // would be 0 and the thigh would stay at 0, failing the lower bound.
    object.ResetPose(Identity());
    Frame(object, 20.35f);
    // Motion time 0.15 s at full weight: between the first key (25) and the second (0).
    const float thigh = Thigh(object);
    // The upper bound tells motion time 0.15 from 0, where the thigh would stand at 25.
    EXPECT_LT(thigh, 24.0f);
    EXPECT_GT(thigh, 1.0f);
}

TEST_F(ActorFullMotionTest, AMissingNameIsReportedAndActsAsAStopRequest) {
    ACTORFULLMOTIONOBJECT object(&context_, 1);
    Make(object);
    Walking(object, 10.0f, false);
    // The call returns false and still changes the request: the failed lookup gives index -1,
    // which is queued as a plain stop. A caller that ignores the result therefore ends the motion
    // that is playing.
    EXPECT_FALSE(object.QueueMotionsByName(0, "Walk", 10.5f, false));
    EXPECT_TRUE(Printed("Motion Not Found Walk"));
    const ACTORFULLMOTIONOBJECT::Request* request = object.GetRequest(0, 0);
    EXPECT_EQ(request->changed, 1);
    EXPECT_EQ(request->pendingFinish, 0);
    EXPECT_EQ(request->pendingIndex, -1);
    // The walk was not queued to finish first, so the stop takes effect on the next frame.
    Frame(object, 10.6f);
    EXPECT_EQ(object.GetBodyMotion(0), -1);
    EXPECT_TRUE(object.QueueMotionsByName(0, "walk", 11.0f, false));
    EXPECT_EQ(request->pendingIndex, walk);
}

TEST_F(ActorFullMotionTest, AFinishFirstMotionDelaysAChangeUntilItEnds) {
    ACTORFULLMOTIONOBJECT object(&context_, 1);
    Make(object);
    Walking(object, 10.0f, true);
    ASSERT_TRUE(object.QueueMotions(0, idle, 10.1f, false));
    // At 0.9 s into the stride the change is held back entirely, the blend-out included.
    Frame(object, 10.9f);
    EXPECT_EQ(object.GetBodyMotion(0), walk);
    EXPECT_FLOAT_EQ(object.GetChannel(0, 0)->blendMark, 0.0f) << "no blend-out before its end";
    // The first frame after the stride's end sets the mark, so the blend-out begins at 11.05 and
    // not at 11, when the stride ended.
    Frame(object, 11.05f);
    EXPECT_EQ(object.GetBodyMotion(0), walk);
    EXPECT_FLOAT_EQ(object.GetChannel(0, 0)->blendMark, 11.05f);
    // 11.25 is 0.2 s past the mark and beyond the blend time. The idle motion was a plain request,
    // so the current finish flag drops to 0 and a later change need not wait for the idle motion's
    // end.
    Frame(object, 11.25f);
    EXPECT_EQ(object.GetBodyMotion(0), idle);
    EXPECT_EQ(object.GetRequest(0, 0)->currentFinish, 0);
}

TEST_F(ActorFullMotionTest, ResetMotionsClearsEveryRequest) {
    ACTORFULLMOTIONOBJECT object(&context_, 2);
    Make(object);
    // No frame runs before the reset, so both requests are still pending: a finish-first one on
    // channel 1 and a switch on channel 0.
    ASSERT_TRUE(object.QueueMotions(1, walk, 0.0f, true));
    ASSERT_TRUE(object.SwitchMotions(0, idle, 0.0f, true));
    object.ResetMotions();
    for (int channel : {0, 1}) {
        const ACTORFULLMOTIONOBJECT::Request* request = object.GetRequest(0, channel);
        EXPECT_EQ(request->pendingIndex, -1);
        EXPECT_EQ(request->pendingFinish, 255);
        EXPECT_EQ(request->switchNow, 0);
        EXPECT_EQ(request->currentFinish, 0);
        EXPECT_EQ(request->changed, 0);
        EXPECT_EQ(object.GetChannel(0, channel)->motionIndex, -1);
    }
    // Channel 2 is one past the last of this two-channel object: the request query answers null
    // and the motion query -1.
    EXPECT_EQ(object.GetRequest(0, 2), nullptr);
    EXPECT_EQ(object.GetBodyMotion(2), -1);
}

// --- the figure on the screen ------------------------------------------------------------------

using testsupport::Rgb;

// Adds nothing to the fixture; it gives the drawing test a suite name of its own to be selected
// by.
class ActorFullMotionDrawn : public ActorFullMotionTest {};

TEST_F(ActorFullMotionDrawn, TheWalkingFigureShowsWhereItsPosePutsItsBonesWhileItIsShown) {
    kvWorld_SetFog(engineWorld, 0, nullptr, 0.0f, 0.0f);  // the materials' own colours
    // In the middle of room 1, seen from its right side (+x) at shoulder height.
    const kvVector3 at{100, 0, 128};
    // The camera stands 120 units from the figure along x and looks back along -x, so the figure's
    // right side faces it.
    const kvTransform camera = testsupport::Looking({220, 40, 128}, {-1, 0, 0});
    Draw(camera);
    // The room's own red pixels are counted before a figure exists, as the baseline for the count
    // after Release.
    const int emptyRoom = RedPixels();
    ACTORFULLMOTIONOBJECT object(&context_, 2);
    Make(object);  // render flags 1, no lighting: full bright
    ASSERT_TRUE(object.StartMotions(0, walk, 0.15f));  // the walk from time 0, at full weight
    struct Point {
        const char* bone;
        kvVector3 local;
        bool skin;
    };
    // Points lie in their bone's own space and so move with the pose. If the drawn figure and the
    // bone query disagreed, the sampled pixel would miss the body.
    const Point points[] = {
        {"spine", {10, 9, 0}, false},   // the chest's right side
        {"head", {5, 4.5f, 0}, true},   // the right side of the head
        {"r_thigh", {3, -8, 0}, false},
        {"r_shin", {2.5f, -8, 0}, false},
    };
    std::vector<int> footX;
    for (const float time : {0.5f, 1.0f}) {  // half a stride and a whole one in
        object.AnimateAt(at, {0, 0, 0}, time);
        Draw(camera);
        for (const Point& p : points) {
            const Rgb got = PixelOf(object, p.bone, p.local);
            EXPECT_TRUE(p.skin ? IsSkin(got) : IsBody(got))
                << p.bone << " at " << time << " s: " << got;
        }
        // A point well above the head has to be free of the figure's colours; otherwise a screen
        // filled with them would pass the checks above.
        const Rgb above = PixelOf(object, "head", {5, 20, 0});
        EXPECT_FALSE(IsBody(above) || IsSkin(above)) << above;
        kvTransform shin;
        ASSERT_TRUE(object.FindBone("r_shin", shin));
        const kvVector3 sole{2.5f, -15, 0};
        kvVector3 foot, screen;
        // The sole goes from the shin's space to the world and from there to the screen, so its x
        // can be compared between the two times.
        kvTransform_TransformPoint(&shin, &sole, &foot);
        ASSERT_TRUE(manager_->ProjectPoint(&foot, &screen));
        footX.push_back(static_cast<int>(screen.X));
    }
    // Both entries exist at this point, because a failed ASSERT in the loop leaves the test.
    EXPECT_GT(std::abs(footX[0] - footX[1]), 10) << "the stride moved the foot";

    // Hidden, and then without a drawing render flag, it is not drawn.
    ASSERT_TRUE(object.SetActorsFlag(0));
    // The figure is not animated again from here on, so the bones stay where they were and the
    // same chest point is sampled for the hidden, unflagged and shown figure.
    Draw(camera);
    const Rgb hidden = PixelOf(object, "spine", {10, 9, 0});
    EXPECT_FALSE(IsBody(hidden)) << hidden;
    ASSERT_TRUE(object.SetActorsFlag(1));
    ASSERT_TRUE(object.SetRenderFlags(0));
    Draw(camera);
    const Rgb unflagged = PixelOf(object, "spine", {10, 9, 0});
    EXPECT_FALSE(IsBody(unflagged)) << unflagged;
    ASSERT_TRUE(object.SetRenderFlags(1));
    Draw(camera);
    const Rgb again = PixelOf(object, "spine", {10, 9, 0});
    EXPECT_TRUE(IsBody(again)) << again;

    // Released, it is gone from the world and the screen.
    const int shown = RedPixels();
    // The figure has to add more than 200 red pixels. Without this margin the equal counts after
    // Release could hold even if the figure had not been counted at all.
    EXPECT_GT(shown, emptyRoom + 200);
    ASSERT_TRUE(object.Release());
    Draw(camera);
    EXPECT_EQ(RedPixels(), emptyRoom) << "no figure left";
}

}  // namespace
