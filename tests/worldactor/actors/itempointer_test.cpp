// The item pointer in a real world: a floor, a wall across the line at x 400..420 (from
// z -200 on, with a window at z -100..-60), a block of model 1 beyond it, and actors in
// the world manager's table with their boxes.
#include "worldactor/actors/itempointer.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/Engine/genmgr.h"
#include "tests/support/forcesworld.h"

namespace itempointertest {

using testsupport::ForcesActor;

constexpr float kEyeHeight = 50.0f;

// Looking along +x from (0, 50, 0).
kvTransform AlongX(const kvVector3& at = {0, kEyeHeight, 0}) {
    kvTransform eye;
    const kvVector3 left{0, 0, -1}, up{0, 1, 0}, forward{1, 0, 0};
    kvTransform_SetFromAxes(&eye, &left, &up, &forward);
    eye.Translation = at;
    return eye;
}

class ItemPointerTest : public ::testing::Test {
protected:
    // A body 30 wide and 75 high standing at x.
    ForcesActor* Body(std::uint32_t id, const kvVector3& at, std::uint16_t mask = 0) {
        ForcesActor* actor = world.Add(id, at, mask);
        EXPECT_NE(actor, nullptr);
        if (actor) actor->SetBox({-15, 0, -15}, {15, 75, 15});
        return actor;
    }

    testsupport::ForcesWorld world{"texture w gfx/test/w.bmp 64 64\n"
                                   "model 1 700 0 0\n"
                                   "brush 0 solid -512 -16 -512 1024 0 512 w w w w w w\n"
                                   "brush 0 solid 400 0 -200 420 200 -100 w w w w w w\n"
                                   "brush 0 solid 400 0 -60 420 200 512 w w w w w w\n"
                                   "brush 0 solid 400 100 -100 420 200 -60 w w w w w w\n"
                                   "brush 1 solid 700 0 -350 720 100 -300 w w w w w w\n",
                                   false};
};

TEST_F(ItemPointerTest, PicksTheActorStraightAheadAndStopsOnItsBox) {
    ForcesActor* target = Body(20, {300, 0, 0});
    ITEMPOINTER pointer(&world.context, nullptr);
    EXPECT_EQ(pointer.Pick(AlongX(), 3, 1.0f), target);
    EXPECT_EQ(pointer.GetMode(), 3);
    ASSERT_TRUE(pointer.HasHit());
    EXPECT_NEAR(pointer.GetHitPosition().X, 285.0f, 0.01f);
    EXPECT_NEAR(pointer.GetHitPosition().Y, kEyeHeight, 0.01f);
    // Above its head, beside it or behind the eye, the line misses it.
    EXPECT_EQ(pointer.Pick(AlongX({0, 80, 0}), 3, 1.0f), nullptr);
    EXPECT_EQ(pointer.Pick(AlongX({0, kEyeHeight, 40}), 3, 1.0f), nullptr);
    EXPECT_EQ(pointer.Pick(AlongX({310, kEyeHeight, 0}), 3, 1.0f), target) << "an eye inside the box points at it";
    EXPECT_EQ(pointer.Pick(AlongX({350, kEyeHeight, 0}), 3, 1.0f), nullptr);
}

TEST_F(ItemPointerTest, TheWallHidesWhatStandsBehindIt) {
    Body(21, {600, 0, 0});
    ITEMPOINTER pointer(&world.context, nullptr);
    EXPECT_EQ(pointer.Pick(AlongX(), 3, 1.0f), nullptr);
    ASSERT_TRUE(pointer.HasHit()) << "the line stopped on the wall";
    EXPECT_NEAR(pointer.GetHitPosition().X, 400.0f, 0.5f);
    // The same for a pointer whose owner stands at the eye.
    ITEMPOINTER owned(&world.context, Body(23, {0, 0, 0}));
    EXPECT_EQ(owned.Pick(AlongX(), 3, 1.0f), nullptr);
    EXPECT_TRUE(owned.HasHit());
    // Through the window in the wall (z -100..-60, y below 100) it is seen.
    ForcesActor* seen = Body(22, {600, 0, -80});
    EXPECT_EQ(pointer.Pick(AlongX({0, kEyeHeight, -80}), 3, 1.0f), seen);
}

TEST_F(ItemPointerTest, NeverPicksItsOwnerAndTakesTheNearerOfTwo) {
    ForcesActor* owner = Body(1, {0, 0, 0});  // the eye is inside its body
    ITEMPOINTER pointer(&world.context, owner);
    EXPECT_EQ(pointer.GetOwner(), owner);
    EXPECT_EQ(pointer.Pick(AlongX(), 3, 1.0f), nullptr);
    ForcesActor* far = Body(30, {250, 0, 0});
    ForcesActor* near = Body(31, {120, 0, 0});
    EXPECT_EQ(pointer.Pick(AlongX(), 3, 1.0f), near);
    EXPECT_NE(pointer.Pick(AlongX(), 3, 1.0f), far);
    // Another pointer without that owner sees the body it stands in.
    ITEMPOINTER other(&world.context, nullptr);
    EXPECT_EQ(other.Pick(AlongX(), 3, 1.0f), owner);
}

TEST_F(ItemPointerTest, HiddenActorsAndActorsWithoutABodyAreNotPointedAt) {
    Body(40, {200, 0, 0}, ITEMPOINTER::HiddenMask | 0x4);
    ForcesActor* bodiless = world.Add(41, {150, kEyeHeight, 0});  // a box of no size
    ASSERT_NE(bodiless, nullptr);
    ForcesActor* behind = Body(42, {300, 0, 0});
    ITEMPOINTER pointer(&world.context, nullptr);
    EXPECT_EQ(pointer.Pick(AlongX(), 3, 1.0f), behind);
}

TEST_F(ItemPointerTest, ReachesSixThousandUnits) {
    // Beside the wall, over the floor and out of the world.
    const kvVector3 eye{0, kEyeHeight, -400};
    ForcesActor* inReach = Body(50, {ITEMPOINTER::Reach - 20.0f, 0, -400});  // its box begins 35 short
    ITEMPOINTER pointer(&world.context, nullptr);
    EXPECT_EQ(pointer.Pick(AlongX(eye), 3, 1.0f), inReach);
    inReach->SetPosition(kvVector3{ITEMPOINTER::Reach + 20.0f, 0, -400});  // begins 5 beyond
    EXPECT_EQ(pointer.Pick(AlongX(eye), 3, 1.0f), nullptr);
}

// The eye as the controllers build it: a position and angles in degrees.
TEST_F(ItemPointerTest, FollowsTheEyesForwardDirectionWhicheverWayItTurns) {
    ITEMPOINTER pointer(&world.context, nullptr);
    std::uint32_t id = 60;
    for (float yaw : {0.0f, 90.0f, 180.0f, 270.0f, 30.0f}) {
        SCOPED_TRACE(yaw);
        kvTransform eye;
        const kvVector3 at{0, kEyeHeight, -300}, angles{0, yaw, 0};
        GENMGR::BuildTransform(&eye, &at, &angles);
        kvVector3 forward{};
        kvTransform_GetForward(&eye, &forward);
        ForcesActor* ahead = Body(id++, {at.X + forward.X * 200, 0, at.Z + forward.Z * 200});
        EXPECT_EQ(pointer.Pick(eye, 2, 1.0f), ahead);
        ahead->SetPosition(kvVector3{at.X - forward.X * 200, 0, at.Z - forward.Z * 200});
        EXPECT_EQ(pointer.Pick(eye, 2, 1.0f), nullptr) << "behind the eye";
        ahead->SetPosition(kvVector3{-5000, 0, 5000});
    }
}

TEST_F(ItemPointerTest, AWorldModelOfAnActorIsThatActor) {
    // Model 1, a block at x 700..720, z -350..-300; its actor stands elsewhere.
    ForcesActor* door = world.Add(70, {0, 0, 2000});
    ASSERT_NE(door, nullptr);
    kvWorld_Model* model = world.Model(1);
    ASSERT_NE(model, nullptr);
    model->UserData = static_cast<BASEWORLDACTOR*>(door);
    ITEMPOINTER pointer(&world.context, nullptr);
    EXPECT_EQ(pointer.Pick(AlongX({0, kEyeHeight, -325}), 3, 1.0f), door);
    ITEMPOINTER own(&world.context, door);
    EXPECT_EQ(own.Pick(AlongX({0, kEyeHeight, -325}), 3, 1.0f), nullptr) << "its own model lets the line pass";
    model->UserData = nullptr;
}

// Only an actor with a name is pointed at.
class NamedActor : public ForcesActor {
public:
    using ForcesActor::ForcesActor;
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code != 1001 || size != 8) return ForcesActor::ProcessMessage(code, size, data);
        *static_cast<const char**>(data) = "Named";
        return 1;
    }
};

TEST_F(ItemPointerTest, PreRenderRemembersWhatIsPointedAtUntilItLeavesOrIsReset) {
    auto* target = new NamedActor(&world.context, 80, 0, {300, 0, 0});
    target->SetBox({-15, 0, -15}, {15, 75, 15});
    ASSERT_TRUE(world.world->AddActor(target));
    world.world->GetWorldGrid()->LinkActor(target->GetGridNode(), 0.0f, target->GetPosition());
    ITEMPOINTER pointer(&world.context, nullptr);
    EXPECT_EQ(pointer.GetPointed(), nullptr);
    pointer.PreRender(AlongX(), 1, 2.0f);
    EXPECT_EQ(pointer.GetPointed(), target);
    EXPECT_EQ(pointer.GetPointedId(), 80u);
    EXPECT_FLOAT_EQ(pointer.GetPointTime(), 2.0f);
    pointer.PreRender(AlongX(), 1, 2.5f);
    EXPECT_FLOAT_EQ(pointer.GetPointTime(), 2.0f) << "still the same actor since 2.0";
    world.world->RemoveActor(target);
    EXPECT_EQ(pointer.GetPointed(), nullptr) << "gone from the world, never a stale pointer";
    delete target;
    pointer.Reset();
    EXPECT_EQ(pointer.GetPointedId(), 0u);
    EXPECT_FALSE(pointer.HasHit());
    pointer.PreRender(AlongX(), 1, 3.0f);
    EXPECT_EQ(pointer.GetPointed(), nullptr);
    EXPECT_FLOAT_EQ(pointer.GetPointTime(), 3.0f);
}

TEST(ItemPointer, WithoutAWorldNothingIsPointedAt) {
    HOSTCONTEXT context{};
    ITEMPOINTER none(nullptr, nullptr);
    ITEMPOINTER empty(&context, nullptr);
    const kvTransform eye = AlongX();
    EXPECT_EQ(none.Pick(eye, 3, 0.0f), nullptr);
    EXPECT_EQ(empty.Pick(eye, 3, 0.0f), nullptr);
    empty.PreRender(eye, 3, 0.0f);
    EXPECT_EQ(empty.GetPointed(), nullptr);
    EXPECT_FALSE(empty.HasHit());
    kvTransform degenerate{};
    EXPECT_EQ(none.Pick(degenerate, 3, 0.0f), nullptr);
}

}  // namespace itempointertest
