/*
 * Follows actors from creation to release: references, cell placement, preparation for drawing,
 * boxes, poses, drawing and the definitions they are made from. Many tests share a fixture with a
 * three-boned figure, whose round numbers let the expected boxes be worked out by hand.
 * Preparation gives that figure its puppet, which holds alpha, light, shadow and materials, so
 * tests of those prepare it first. Actors hold references to their definition and pose source, and
 * are released before the map and world they were used with.
 */
#include "engine/Actor/actor.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/World/cellmap.h"
#include "engine/World/world.h"
#include "tests/support/scoped_env.h"
#include "tests/support/testactors.h"

namespace {

// Shared by several tests. The first one expects its count to be exactly 1 with one actor alive,
// so a test that leaves an actor behind would disturb the others.
TestActorDef g_actorPlainDef;

// RefCount counts the references beyond the owner's, so a new actor with a single owner stands at
// 0. The values -1 and null mean that there is no world index, bone, cell link or puppet.
TEST(ActorReferences, CreateStartsWithOneOwnerOutsideAnyWorld) {
    EXPECT_EQ(kvActor_Create(nullptr), nullptr);
    kvActor* actor = TestActor_Create(g_actorPlainDef.Def());
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->Def, g_actorPlainDef.Def());
    EXPECT_EQ(actor->RefCount, 0);
    EXPECT_EQ(g_actorPlainDef.Def()->RefCount, 1) << "the actor holds its definition";
    EXPECT_EQ(actor->WorldIndex, -1);
    EXPECT_EQ(actor->CellLink, nullptr);
    EXPECT_EQ(actor->Puppet, nullptr);
    EXPECT_EQ(actor->Visible, 1);
    EXPECT_EQ(actor->BlendingType, 1);
    EXPECT_EQ(actor->ExtBoxBone, -1);
    EXPECT_EQ(actor->HintBone, -1);
    EXPECT_EQ(actor->HintEnabled, 0);
    EXPECT_EQ(kvActor_Destroy(&actor), 0);
    EXPECT_EQ(actor, nullptr);
    EXPECT_EQ(g_actorPlainDef.Def()->RefCount, 0);
}

// Every destroy takes the actor out of its cells, also one that leaves references; the
// sanitizer runs also see a leak or a double free.
TEST(ActorReferences, DestroyWithReferencesLeftLeavesTheCellMapAndKeepsTheActor) {
    const kvVector3 low{0, 0, 0}, high{1000, 0, 1000}, at{100, 0, 100};
    // Cells are 500 wide, so the point at 100, 100 falls into the first cell, number 0.
    CellMap* map = CellMap_Create(nullptr, &low, &high, 500.0f);
    ASSERT_NE(map, nullptr);
    kvActor* actor = TestActor_Create(g_actorPlainDef.Def());
    ASSERT_NE(actor, nullptr);
    CellMap_PlaceActor(map, actor, &at);
    ASSERT_EQ(map->Cells[0].NumActors, 1);
    kvActor_CreateRef(actor);
    kvActor_CreateRef(actor);
    EXPECT_EQ(actor->RefCount, 2);
    // Destroy sets the handle it is given to null when the actor is freed. A second handle keeps
    // actor itself available for the comparisons.
    kvActor* held = actor;
    // The result is the number of extra references left: 2 becomes 1, then 0, and the third call
    // frees the actor and returns 0 again. A result of 0 alone therefore does not say that the
    // actor is gone; the handle set to null does.
    EXPECT_EQ(kvActor_Destroy(&held), 1);
    EXPECT_EQ(held, actor) << "still alive";
    // The first destroy already takes the actor out of its cell, although two holders remain. A
    // holder that still needs it on the map has to place it again.
    EXPECT_EQ(actor->CellLink, nullptr);
    EXPECT_EQ(map->Cells[0].NumActors, 0);
    EXPECT_EQ(kvActor_Destroy(&held), 0);
    EXPECT_EQ(held, actor) << "the owner's reference remains";
    EXPECT_EQ(kvActor_Destroy(&held), 0);
    EXPECT_EQ(held, nullptr);

    // Null is accepted both as the actor and as the handle, with no effect and a result of 0. The
    // fixture's TearDown relies on this for actors that a test has already destroyed.
    kvActor_CreateRef(nullptr);
    kvActor* none = nullptr;
    EXPECT_EQ(kvActor_Destroy(&none), 0);
    EXPECT_EQ(kvActor_Destroy(nullptr), 0);
    CellMap_Destroy(&map);
}

TEST(ActorReferences, ADestroyThatLeavesTheCellMapSaysSoOnTheDebuggerOutput) {
    // With this variable set, debugger output also goes to the standard error stream, where the
    // test can capture it.
    platformtest::ScopedEnv debugOutput("KELVARA_DEBUG_OUTPUT", "1");
    const kvVector3 low{0, 0, 0}, high{1000, 0, 1000}, at{100, 0, 100};
    CellMap* map = CellMap_Create(nullptr, &low, &high, 500.0f);
    ASSERT_NE(map, nullptr);
    kvActor* actor = TestActor_Create(g_actorPlainDef.Def());
    ASSERT_NE(actor, nullptr);
    // The extra reference lets the first destroy run without freeing the actor, so the same actor
    // can then be placed and destroyed a second time.
    kvActor_CreateRef(actor);
    testing::internal::CaptureStderr();
    EXPECT_EQ(kvActor_Destroy(&actor), 0);  // outside any map: nothing to say
    CellMap_PlaceActor(map, actor, &at);
    EXPECT_EQ(kvActor_Destroy(&actor), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(actor, nullptr);
    const std::string line = "Release cellmap in actor destroy";
    // One search finds the line and a second one, starting just after it, must find nothing.
    // Together they show that it was written exactly once.
    const std::size_t first = said.find(line);
    ASSERT_NE(first, std::string::npos) << said;
    EXPECT_EQ(said.find(line, first + 1), std::string::npos) << "once, for the destroy that left the map";
    CellMap_Destroy(&map);
}

TEST(ActorReferences, AnAttachedActorIsReleasedWithoutACell) {
    kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
    ASSERT_NE(world, nullptr);
    const kvVector3 low{0, 0, 0}, high{1000, 0, 1000};
    CellMap* map = CellMap_Create(world, &low, &high, 500.0f);
    ASSERT_NE(map, nullptr);
    kvActor* actor = TestActor_Create(g_actorPlainDef.Def());
    ASSERT_NE(actor, nullptr);
    // Attaching gives the actor a link to the map but no position in a cell. Destroy has to take
    // this link off the map's list as well, which the check of Links shows.
    CellMap_AttachActor(map, actor);
    ASSERT_NE(actor->CellLink, nullptr);
    kvActor_Destroy(&actor);  // frees the link too: a leak would show in the sanitizer runs
    EXPECT_EQ(actor, nullptr);
    EXPECT_EQ(map->Links, nullptr);
    CellMap_Destroy(&map);
    kvWorld_Free(world);
}

// Success does not promise a puppet: here the call returns true and Puppet stays null. Code that
// uses the puppet has to check the pointer, not only this result.
TEST(ActorPrep, AnActorOfABodyWithoutMaterialsIsPreparedWithoutAPuppet) {
    kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
    ASSERT_NE(world, nullptr);
    kvActor* actor = TestActor_Create(g_actorPlainDef.Def());
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->RenderPrepared, 0);
    EXPECT_FALSE(kvActor_RenderPrep(nullptr, world));
    EXPECT_FALSE(kvActor_RenderPrep(actor, nullptr));
    EXPECT_TRUE(kvActor_RenderPrep(actor, world));
    EXPECT_EQ(actor->Puppet, nullptr);
    kvActor_Destroy(&actor);
    kvWorld_Free(world);
}

}  // namespace

// --- behaviours over a jointed body

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/Actor/motion.h"
#include "engine/Actor/pose.h"
#include "engine/Actor/puppet.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/ram.h"
#include "tests/support/engineerrors.h"
#include "tests/support/testengine.h"

namespace {

using testsupport::EngineErrors;

// hips at (0, 10, 0) with a box, head 5 above it with a box, hand 4 to the side without one.
std::vector<TestBone> ActorFigureBones() {
    // The second value is the index of the parent, -1 for none, and positions are relative to that
    // parent: the head stands at 10 + 5 = 15. The tests below rely on the indexes hips 0, head 1
    // and hand 2.
    return {
        {"hips", -1, {0, 10, 0}, true, {-2, -1, -3}, {2, 1, 3}},
        {"head", 0, {0, 5, 0}, true, {-1, 0, -1}, {1, 2, 1}},
        {"hand", 0, {4, 0, 0}, false, {}, {}},
    };
}

// Leaves the actor without a puppet after SetUp, so that a test can check the behaviour before and
// after preparation. The fixture owns actor_ and all actors in extra_.
class ActorFigure : public ::testing::Test {
protected:
    void SetUp() override {
        world_ = kvWorld_WorldCreate(nullptr, 0);
        ASSERT_NE(world_, nullptr);
        actor_ = kvActor_Create(def_.Def());
        ASSERT_NE(actor_, nullptr);
    }
    void TearDown() override {
        // Taken by reference so that destroy clears the entries themselves. The actors go before
        // the world, and the ones a test has already destroyed are null here and do nothing.
        for (kvActor*& actor : extra_) kvActor_Destroy(&actor);
        kvActor_Destroy(&actor_);
        kvWorld_Free(world_);
        // The factor is set without naming an actor and so applies to all of them; it would
        // otherwise carry over into later tests.
        kvActor_SetLodFactor(1.0f);
    }
    // Every call makes a new puppet, which drops the settings stored in the old one. A test that
    // calls it twice has to set them again.
    kvActor* Prepared() {
        EXPECT_TRUE(kvActor_RenderPrep(actor_, world_));
        return actor_;
    }
    // The actor belongs to the fixture from here on. A test may destroy it earlier only through
    // its entry in extra_, since another copy of the pointer would leave the entry dangling for
    // TearDown.
    kvActor* Another(kvActor_Def* def) {
        kvActor* actor = kvActor_Create(def);
        EXPECT_NE(actor, nullptr);
        extra_.push_back(actor);
        return actor;
    }
    // Gives the position of a joint in the world, with the transforms of its parents applied. A
    // null name asks for the root joint.
    static kvVector3 Joint(kvActor* actor, const char* bone) {
        kvTransform t{};
        EXPECT_TRUE(kvActor_GetBoneTransform(actor, bone, &t)) << (bone ? bone : "root");
        return t.Translation;
    }

    // Three levels of detail and, at the end, the box of the whole body, which preparation turns
    // into the extent box. It is a member, so it outlives the actors that TearDown destroys.
    TestActorDef def_{ActorFigureBones(), 3, true, {-5, 0, -5}, {5, 20, 5}};
    kvWorld* world_ = nullptr;
    kvActor* actor_ = nullptr;
    std::vector<kvActor*> extra_;
};

// Positions pass through chains of float transforms, so they are compared with a small tolerance.
void ExpectVector(const kvVector3& got, kvVector3 want, const char* what) {
    EXPECT_NEAR(got.X, want.X, 1e-4f) << what;
    EXPECT_NEAR(got.Y, want.Y, 1e-4f) << what;
    EXPECT_NEAR(got.Z, want.Z, 1e-4f) << what;
}

TEST_F(ActorFigure, CreateAddsOneJointPerBoneInBoneOrder) {
    ASSERT_NE(actor_->Pose, nullptr);
    // The root joint is not part of the count: three bones give 3, and a body without bones gives
    // 0.
    EXPECT_EQ(actor_->Pose->JointCount, 3);
    // Already 1 although kvActor_RenderPrep has not been called and there is no puppet yet, so
    // this field cannot stand for the presence of one.
    EXPECT_EQ(actor_->RenderPrepared, 1);
    ExpectVector(Joint(actor_, "hips"), {0, 10, 0}, "hips");
    ExpectVector(Joint(actor_, "head"), {0, 15, 0}, "head on the hips");
    ExpectVector(Joint(actor_, "hand"), {4, 10, 0}, "hand on the hips");
    ExpectVector(Joint(actor_, nullptr), {0, 0, 0}, "root");
    EngineErrors errors;
    kvTransform t;
    EXPECT_FALSE(kvActor_GetBoneTransform(actor_, "tail", &t));
    EXPECT_EQ(errors.Count(), 0) << "an unknown bone's transform is not logged";
    // The extent box stays all zero until preparation or kvActor_SetExtBox fills it.
    const kvExtBox zero{};
    EXPECT_EQ(std::memcmp(&actor_->ExtBox, &zero, sizeof zero), 0);
}

TEST(ActorCreate, ADefinitionWithoutBodyMakesNoActor) {
    kvActor_Def def{};
    EngineErrors errors;
    EXPECT_EQ(kvActor_Create(&def), nullptr);
    EXPECT_TRUE(errors.Has("kvActor_Def must have a body before Actors can be created"));
    // The refused creation must not leave a reference on the definition, which would then never
    // reach its last release.
    EXPECT_EQ(def.RefCount, 0);
}

TEST(ActorCreate, ABodyWithoutBonesHasTheRootJointOnlyAndNoDynamicBox) {
    TestActorDef def({}, 1, false, {-1, -1, -1}, {1, 1, 1});
    kvActor* actor = kvActor_Create(def.Def());
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(actor->Pose->JointCount, 0);
    kvExtBox box;
    EXPECT_FALSE(kvActor_GetDynamicAABoundingBox(actor, &box));
    // The box is written even though the call fails: its minimum lies far above its maximum. That
    // is the starting point for enclosing boxes one by one, and it must not be used as a real box.
    EXPECT_EQ(box.Mins.X, 9e9f);
    EXPECT_EQ(box.Maxs.Z, -9e9f);
    kvActor_Destroy(&actor);
}

TEST_F(ActorFigure, RenderPrepMakesAPuppetAndTakesTheRootBoxAsExtentBox) {
    kvTransform root;
    kvTransform_SetIdentity(&root);
    root.Translation = {100, 0, 0};
    kvActor_ClearPose(actor_, &root);
    kvActor_SetScale(actor_, 2, 2, 2);
    Prepared();
    ASSERT_NE(actor_->Puppet, nullptr);
    EXPECT_EQ(actor_->Puppet->Body, def_.Body());
    EXPECT_EQ(actor_->Puppet->World, world_);
    // The body's box runs from (-5, 0, -5) to (5, 20, 5). Doubled, it reaches from (-10, 0, -10)
    // to (10, 40, 10), and the root then moves it by 100 along x.
    ExpectVector(actor_->ExtBox.Mins, {90, 0, -10}, "scaled and moved box minimum");
    ExpectVector(actor_->ExtBox.Maxs, {110, 40, 10}, "maximum");

    // A second preparation gives a fresh puppet with the body's defaults again.
    kvActor_SetAlpha(actor_, 10.0f);
    Prepared();
    EXPECT_EQ(actor_->Puppet->Alpha, 255.0f);
}

TEST_F(ActorFigure, BoneBoxesAreScaledAndFollowTheirJoints) {
    kvVector3 origin, a, b, c;
    // Gives one corner and the three edges that leave it, as vectors rather than as points. The
    // head stands at (0, 15, 0) and its box starts at (-1, 0, -1), hence the origin (-1, 15, -1).
    ASSERT_TRUE(kvActor_GetBoneBoxCorners(actor_, 1, &origin, &a, &b, &c));
    ExpectVector(origin, {-1, 15, -1}, "head box origin");
    ExpectVector(a, {2, 0, 0}, "x edge");
    ExpectVector(b, {0, 2, 0}, "y edge");
    ExpectVector(c, {0, 0, 2}, "z edge");
    EXPECT_FALSE(kvActor_GetBoneBoxCorners(actor_, 2, &origin, &a, &b, &c)) << "the hand has no box";
    // Index 3 is one past the last bone and -2 lies below -1, the value that elsewhere means no
    // bone; both are refused.
    EXPECT_FALSE(kvActor_GetBoneBoxCorners(actor_, 3, &origin, &a, &b, &c));
    EXPECT_FALSE(kvActor_GetBoneBoxCorners(actor_, -2, &origin, &a, &b, &c));

    // Turned a quarter about y and scaled: the box is the one around the eight corners.
    kvTransform root;
    kvTransform_SetRotationY(&root, 1.5707964f);
    // Set after the rotation, so that the root stays at the origin whatever the rotation call
    // wrote there.
    root.Translation = {0, 0, 0};
    kvActor_ClearPose(actor_, &root);
    kvActor_SetScale(actor_, 1, 1, 3);
    kvExtBox box;
    ASSERT_TRUE(kvActor_GetBoneBoundingBox(actor_, 0, &box));
    kvTransform hips;
    ASSERT_TRUE(kvActor_GetBoneTransform(actor_, "hips", &hips));
    kvVector3 low{1e9f, 1e9f, 1e9f}, high{-1e9f, -1e9f, -1e9f};
    for (int i = 0; i < 8; ++i) {
        // The three bits of i choose the sides for x, y and z, so 0 to 7 gives all eight corners.
        // The hips box reaches 3 along z, which the scale of 3 makes 9. The scale is put into the
        // corners here, while the joint's transform adds the turn and the position.
        const kvVector3 corner{(i & 1) ? 2.0f : -2.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 9.0f : -9.0f};
        kvVector3 p;
        kvTransform_TransformPoint(&hips, &corner, &p);
        low = {std::min(low.X, p.X), std::min(low.Y, p.Y), std::min(low.Z, p.Z)};
        high = {std::max(high.X, p.X), std::max(high.Y, p.Y), std::max(high.Z, p.Z)};
    }
    ExpectVector(box.Mins, low, "turned box minimum");
    ExpectVector(box.Maxs, high, "turned box maximum");
    // Twice 9 is 18: after a quarter turn the scaled z side lies along x.
    EXPECT_NEAR(box.Maxs.X - box.Mins.X, 18.0f, 1e-3f) << "the long axis now runs along x";
}

// The hips box spans 9 to 11 in height and the head box 15 to 17, so together they span 9 to 17.
// The hand's joint at x = 4 does not widen the result, because only bones with a box count.
TEST_F(ActorFigure, TheDynamicBoxEnclosesEveryBoneBox) {
    kvExtBox box;
    ASSERT_TRUE(kvActor_GetDynamicAABoundingBox(actor_, &box));
    ExpectVector(box.Mins, {-2, 9, -3}, "hips and head minimum");
    ExpectVector(box.Maxs, {2, 17, 3}, "maximum");
}

TEST_F(ActorFigure, TheExtentBoxRidesOnItsBone) {
    const kvExtBox box{{-1, -1, -1}, {1, 1, 1}};
    // The box is kept relative to the bone and moved when it is read: the head stands at height
    // 15, so -1 to 1 becomes 14 to 16.
    ASSERT_TRUE(kvActor_SetExtBox(actor_, &box, "head"));
    EXPECT_EQ(actor_->ExtBoxBone, 1);
    kvExtBox out;
    ASSERT_TRUE(kvActor_GetExtBox(actor_, &out));
    ExpectVector(out.Mins, {-1, 14, -1}, "moved by the head");
    ExpectVector(out.Maxs, {1, 16, 1}, "moved by the head");

    EngineErrors errors;
    const kvExtBox other{{-3, -3, -3}, {3, 3, 3}};
    // This failure is not without effect: the new box is stored before the bone is looked up and
    // then rides on the old bone. A caller has to set both again after a refusal.
    EXPECT_FALSE(kvActor_SetExtBox(actor_, &other, "tail"));
    EXPECT_TRUE(errors.Has("Named bone for bounding box not found"));
    EXPECT_EQ(actor_->ExtBox.Mins.X, -3.0f) << "the box is replaced first";
    EXPECT_EQ(actor_->ExtBoxBone, 1) << "the bone stays";
    // A null name takes the box off its bone and back to the root, which is index -1.
    ASSERT_TRUE(kvActor_SetExtBox(actor_, &other, nullptr));
    EXPECT_EQ(actor_->ExtBoxBone, -1);
}

TEST_F(ActorFigure, TheHintBoxIsEnabledByAnyNonZeroCoordinate) {
    struct HintCase {
        kvExtBox Box;
        std::int32_t Enabled;
    };
    // One coordinate other than zero, positive or negative and on either corner, is enough to
    // switch the box on. An all-zero box is how it is switched off.
    const HintCase cases[] = {
        {{{0, 0, 0}, {0, 0, 0}}, 0},
        {{{0, 0, 0}, {0, 0, 0.5f}}, 1},
        {{{-0.25f, 0, 0}, {0, 0, 0}}, 1},
        {{{-1, -1, -1}, {1, 1, 1}}, 1},
    };
    for (const HintCase& c : cases) {
        ASSERT_TRUE(kvActor_SetRenderHintExtBox(actor_, &c.Box, "head"));
        kvExtBox out;
        // Starts at a value that the call does not give, so an output left unwritten would be
        // noticed.
        std::int32_t enabled = -1;
        ASSERT_TRUE(kvActor_GetRenderHintExtBox(actor_, &out, &enabled));
        EXPECT_EQ(enabled, c.Enabled) << c.Box.Mins.X << " " << c.Box.Maxs.Z;
        EXPECT_NEAR(out.Mins.Y, c.Box.Mins.Y + 15.0f, 1e-4f) << "moved by its bone";
    }
    EngineErrors errors;
    const kvExtBox zero{};
    // Unlike kvActor_SetExtBox, a refusal leaves the old state in place. The last case had enabled
    // the box, and storing this zero box would have disabled it.
    EXPECT_FALSE(kvActor_SetRenderHintExtBox(actor_, &zero, "tail"));
    EXPECT_TRUE(errors.Has("Named bone for render hint box not found"));
    EXPECT_EQ(actor_->HintEnabled, 1) << "nothing changed";
    EXPECT_EQ(actor_->HintBone, 1);
}

TEST_F(ActorFigure, TheBoxBoneMovesOnlyBeyondAHundredthAndTakesItsCell) {
    const kvVector3 low{0, 0, 0}, high{1000, 0, 1000};
    CellMap* map = CellMap_Create(world_, &low, &high, 500.0f);
    ASSERT_NE(map, nullptr);
    const kvExtBox box{{-1, -1, -1}, {1, 1, 1}};
    // The call under test moves the bone that the extent box rides on, so that bone has to be
    // chosen first.
    ASSERT_TRUE(kvActor_SetExtBox(actor_, &box, "hips"));
    const kvVector3 start{100, 0, 100};
    CellMap_PlaceActor(map, actor_, &start);
    ASSERT_EQ(map->Cells[0].NumActors, 1);

    // The hips start at (0, 10, 0). The three differences of 0.003 add up to 0.009, which stays
    // below the limit of 0.01, so neither the joint nor the cell changes.
    const kvVector3 near{0.003f, 10.003f, 0.003f};  // 0.009 in all
    kvActor_SetBoxBoneTranslation(actor_, &near);
    kvTransform local;
    ASSERT_TRUE(kvActor_GetBoneAttachment(actor_, "hips", &local));
    EXPECT_EQ(local.Translation.Y, 10.0f) << "unchanged";
    EXPECT_EQ(map->Cells[0].NumActors, 1);

    const kvVector3 far{600, 10, 600};
    kvActor_SetBoxBoneTranslation(actor_, &far);
    ASSERT_TRUE(kvActor_GetBoneAttachment(actor_, "hips", &local));
    ExpectVector(local.Translation, far, "replaced");
    EXPECT_EQ(map->Cells[0].NumActors, 0);
    // Divided by the cell size of 500, 600 gives 1 on both axes. Cells are stored row after row,
    // so the index is 1 plus one full row.
    EXPECT_EQ(map->Cells[1 + map->CellsX * 1].NumActors, 1) << "placed at the new position";
    kvActor_Destroy(&actor_);  // out of the map before the map goes
    CellMap_Destroy(&map);
}

TEST_F(ActorFigure, ScaleCarriesTheEnabledHintBoxAlong) {
    const kvExtBox hint{{-1, -2, -3}, {1, 2, 3}};
    ASSERT_TRUE(kvActor_SetRenderHintExtBox(actor_, &hint, nullptr));
    // Each axis is multiplied by its own factor: 1 by 2, 2 by 3 and 3 by 4 give (2, 6, 12).
    kvActor_SetScale(actor_, 2, 3, 4);
    ExpectVector(actor_->HintBox.Mins, {-2, -6, -12}, "scaled with the pose");
    ExpectVector(actor_->HintBox.Maxs, {2, 6, 12}, "scaled with the pose");
    ExpectVector(kvPose_GetScale(actor_->Pose), {2, 3, 4}, "pose scale");
    // The stored box already carries the old scale, so a new scale is applied relative to it:
    // going from 2 to 1 halves x. This keeps repeated calls from piling up.
    kvActor_SetScale(actor_, 1, 1, 1);
    ExpectVector(actor_->HintBox.Maxs, {1, 2, 3}, "and back");
    // An axis scaled to 0 keeps its coordinates instead of losing them for good.
    kvActor_SetScale(actor_, 1, 0, 1);
    // Coming from a scale of 0 there is no ratio to apply. The coordinate, already 0, stays 0
    // instead of becoming infinite or not a number, but its old size is lost.
    kvActor_SetScale(actor_, 1, 1, 1);
    ExpectVector(actor_->HintBox.Maxs, {1, 0, 3}, "y went to 0 once");
    EXPECT_TRUE(std::isfinite(actor_->HintBox.Mins.Y));

    // A disabled hint box stays as it is.
    const kvExtBox zero{};
    // An all-zero box disables the hint, and the scaling that follows must then leave it alone.
    ASSERT_TRUE(kvActor_SetRenderHintExtBox(actor_, &zero, nullptr));
    kvActor_SetScale(actor_, 5, 5, 5);
    EXPECT_EQ(actor_->HintBox.Maxs.X, 0.0f);
    kvActor_SetScale(nullptr, 1, 1, 1);
}

TEST_F(ActorFigure, BoneAttachmentsAreTheJointsLocalTransforms) {
    kvTransform local;
    ASSERT_TRUE(kvActor_GetBoneAttachment(actor_, "head", &local));
    ExpectVector(local.Translation, {0, 5, 0}, "head attachment");
    // The attachment is relative to the parent joint, so 7 above the hips at 10 puts the head at
    // 17.
    local.Translation = {0, 7, 0};
    ASSERT_TRUE(kvActor_SetBoneAttachment(actor_, "head", &local));
    ExpectVector(Joint(actor_, "head"), {0, 17, 0}, "head moved on the hips");
    EngineErrors errors;
    EXPECT_FALSE(kvActor_GetBoneAttachment(actor_, "tail", &local));
    EXPECT_FALSE(kvActor_SetBoneAttachment(actor_, "tail", &local));
    // One entry for each of the two refused calls. The attachment calls log an unknown bone, while
    // kvActor_GetBoneTransform only returns false.
    EXPECT_EQ(errors.Count(), 2);
    EXPECT_TRUE(errors.Has("Named bone not found"));
}

TEST_F(ActorFigure, AlphaIsClampedIntoTheByteRange) {
    kvActor_SetAlpha(actor_, 100.0f);  // no puppet yet: nothing to store it in
    Prepared();
    // Values outside 0 to 255 go to the nearer limit and fractions are kept, so nothing is rounded
    // to whole steps. Not-a-number becomes 0; it needs a case of its own because every ordered
    // comparison with it is false.
    const struct {
        float Given, Stored;
    } cases[] = {{300, 255}, {-5, 0}, {100, 100}, {255, 255}, {0.005f, 0.005f},
                 {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const auto& c : cases) {
        kvActor_SetAlpha(actor_, c.Given);
        EXPECT_EQ(actor_->Puppet->Alpha, c.Stored) << c.Given;
    }
}

TEST_F(ActorFigure, LightingShadowMaterialAndFlagSettersNeedAPuppet) {
    EngineErrors errors;
    EXPECT_FALSE(kvActor_SetLightingOptions(actor_, 1, 3));
    EXPECT_TRUE(errors.Has("Can't set lighting options until actor is prepared for rendering"));
    EXPECT_FALSE(kvActor_SetShadow(actor_, 1, 20.0f, nullptr, nullptr));
    EXPECT_TRUE(errors.Has("Can't set shadow options until actor is prepared for rendering"));
    EXPECT_FALSE(kvActor_SetMaterial(actor_, 0, nullptr, 1, 2, 3));
    EXPECT_EQ(kvActor_GetMaterialCount(actor_), 0);
    // Has no result to check: without a puppet the flags are dropped, not kept for later. They
    // have to be set again after the actor is prepared.
    kvActor_SetRenderFlags(actor_, 32);  // ignored without a puppet

    Prepared();
    ASSERT_TRUE(kvActor_SetLightingOptions(actor_, 0, 0));
    EXPECT_EQ(actor_->Puppet->Light.LightingOn, 0);
    errors.Mark();
    // The bone is looked up before anything is stored, so an unknown name leaves the shadow
    // switched off.
    EXPECT_FALSE(kvActor_SetShadow(actor_, 1, 20.0f, nullptr, "tail"));
    EXPECT_TRUE(errors.Has("Named bone for shadow not found"));
    EXPECT_EQ(actor_->Puppet->ShadowEnabled, 0);
    ASSERT_TRUE(kvActor_SetShadow(actor_, 1, 20.0f, nullptr, "head"));
    EXPECT_EQ(actor_->Puppet->ShadowEnabled, 1);
    EXPECT_EQ(actor_->Puppet->ShadowBone, 1);
    EXPECT_EQ(actor_->Puppet->ShadowRadius, 20.0f);
    kvActor_SetRenderFlags(actor_, 32);
    EXPECT_EQ(actor_->Puppet->RenderFlags, 32);
}

TEST(ActorMaterials, ThePuppetsCopiesAreReadAndReplaced) {
    TestActorDef def({}, 1, true);
    kvBodyMaterial material{nullptr, 10, 20, 30};
    // The material is put into the body before the actor is prepared, because the puppet copies
    // the materials at that moment.
    def.Body()->MaterialCount = 1;
    def.Body()->Materials = &material;
    kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
    kvActor* actor = kvActor_Create(def.Def());
    ASSERT_TRUE(kvActor_RenderPrep(actor, world));
    ASSERT_EQ(kvActor_GetMaterialCount(actor), 1);
    // A made-up pointer that is never followed. It only has to differ from null, so that the null
    // written by the call can be seen.
    kvBitmap* bitmap = reinterpret_cast<kvBitmap*>(1);
    float r = 0, g = 0, b = 0;
    ASSERT_TRUE(kvActor_GetMaterial(actor, 0, &bitmap, &r, &g, &b));
    EXPECT_EQ(bitmap, nullptr);
    EXPECT_EQ(r, 10.0f);
    EXPECT_EQ(g, 20.0f);
    EXPECT_EQ(b, 30.0f);
    ASSERT_TRUE(kvActor_SetMaterial(actor, 0, nullptr, 1, 2, 3));
    ASSERT_TRUE(kvActor_GetMaterial(actor, 0, &bitmap, &r, &g, &b));
    EXPECT_EQ(r, 1.0f);
    // Replacing a material changes the copy in this actor's puppet, so other actors of the same
    // body are not recoloured.
    EXPECT_EQ(material.Red, 10.0f) << "the body's own stays";
    EXPECT_FALSE(kvActor_GetMaterial(actor, 1, &bitmap, &r, &g, &b));
    EXPECT_FALSE(kvActor_GetMaterial(actor, -1, &bitmap, &r, &g, &b));
    kvActor_Destroy(&actor);
    // The material lives on this stack, not in the body's own storage, so it is taken out again
    // before the definition is destroyed.
    def.Body()->Materials = nullptr;
    def.Body()->MaterialCount = 0;
    kvWorld_Free(world);
}

TEST_F(ActorFigure, APoseSourceMapsOnlyThisPuppetsBones) {
    // The source's body names the same bones in another order.
    TestActorDef sourceDef({{"hand", -1, {}, false, {}, {}}, {"hips", -1, {}, false, {}, {}},
                            {"head", 1, {}, false, {}, {}}},
                           1, true);
    kvActor* source = Another(sourceDef.Def());
    kvActor* sibling = Another(def_.Def());
    ASSERT_TRUE(kvActor_RenderPrep(source, world_));
    ASSERT_TRUE(kvActor_RenderPrep(sibling, world_));
    Prepared();
    // With no source given, the actor keeps its own pose and no map is made.
    kvActor_SetPoseSource(actor_, nullptr);
    EXPECT_EQ(actor_->HasPoseSource, 0);
    kvActor_SetPoseSource(actor_, source);
    EXPECT_EQ(actor_->HasPoseSource, 1);
    EXPECT_EQ(actor_->PoseSource, source);
    ASSERT_NE(actor_->Puppet->BoneMap, nullptr);
    ASSERT_EQ(actor_->Puppet->BoneMapCount, 3);
    // The map is indexed by this actor's bones and holds the index of the same-named bone in the
    // source: hips 0 finds 1, head 1 finds 2 and hand 2 finds 0.
    EXPECT_EQ(actor_->Puppet->BoneMap[0], 1);
    EXPECT_EQ(actor_->Puppet->BoneMap[1], 2);
    EXPECT_EQ(actor_->Puppet->BoneMap[2], 0);
    EXPECT_EQ(sibling->Puppet->BoneMap, nullptr) << "another actor of the same body keeps its bones";
    EXPECT_EQ(source->Puppet->BoneMap, nullptr);
    // A new puppet is mapped again.
    Prepared();
    ASSERT_NE(actor_->Puppet->BoneMap, nullptr);
    EXPECT_EQ(actor_->Puppet->BoneMap[0], 1);
    // The source's definition lives on this stack: the source and the actor holding it go here.
    kvActor_Destroy(&actor_);
    // The source was made first, so it is the front entry. The actor has just let go of it, so
    // this call frees it, and the entry becomes null for TearDown.
    kvActor_Destroy(&extra_.front());
}

// The source is held while an actor is drawn with its pose: its owner letting go does not
// free it, and changing or ending the use lets go of it.
TEST_F(ActorFigure, APoseSourceIsHeldUntilNoActorUsesIt) {
    // Not made with Another, because the test gives up the owner's reference itself and the
    // fixture must not release it a second time.
    kvActor* source = kvActor_Create(def_.Def());
    ASSERT_NE(source, nullptr);
    ASSERT_TRUE(kvActor_RenderPrep(source, world_));
    Prepared();
    kvActor_SetPoseSource(actor_, source);
    kvActor_SetPoseSource(actor_, source);  // the same source again takes no second reference
    EXPECT_EQ(source->RefCount, 1);
    // A copy of the handle: the actor is not freed by this destroy, and source is still needed for
    // the checks that follow.
    kvActor* owner = source;
    EXPECT_EQ(kvActor_Destroy(&owner), 0);  // the owner's reference goes; the actor holds it
    EXPECT_EQ(actor_->PoseSource, source);
    EXPECT_EQ(Joint(source, "head").Y, 15.0f) << "the source and its pose are still there";
    // Another source: the first is let go of, and freed, as nothing holds it now.
    kvActor* other = Another(def_.Def());
    // The first source had only this user left and is freed here, so the pointer source must not
    // be used from this point on.
    kvActor_SetPoseSource(actor_, other);
    EXPECT_EQ(other->RefCount, 1);
    EXPECT_EQ(actor_->PoseSource, other);
    // The actor's own end lets go of its source too.
    kvActor_Destroy(&actor_);
    // Back to its owner's reference alone, which TearDown releases through extra_.
    EXPECT_EQ(other->RefCount, 0);
}

// Overrides Touch so that the driver can be made, and leaves its function entries unset. A test
// fills in the ones it wants to watch, and drawing a puppet fails for lack of the others.
struct ActorWordsDriver : DRV_Driver {
    void Touch() override {}
};

// A camera at the origin looking down -z over a 640 x 480 view.
kvCamera* ActorCamera() {
    // Both edges belong to the view, so 0 to 639 makes 640 columns and 0 to 479 makes 480 rows.
    // The caller frees the camera.
    const kvRect view{0, 639, 0, 479};
    return kvCamera_Create(1.5f, &view);
}

TEST_F(ActorFigure, RenderHandsTheScaledDistancesAndTheBoxCentreToThePuppetAndReportsItsFailure) {
    const float distances[2] = {400.0f, 1000.0f};
    kvActor_DefSetLodDistances(def_.Def(), 2, distances);
    Prepared();
    // The factor is applied when the actor is drawn, not stored in the definition: 400 and 1000
    // reach the puppet as 800 and 2000.
    kvActor_SetLodFactor(2.0f);
    ActorWordsDriver driver;  // no skinned-mesh words: the puppet cannot draw
    testsupport::TestEngine engine(&driver);
    kvCamera* camera = ActorCamera();
    ASSERT_NE(camera, nullptr);
    EngineErrors errors;
    EXPECT_FALSE(kvActor_Render(actor_, engine.get(), world_, camera));
    EXPECT_TRUE(errors.Has("kvActor_Render : kvPuppet_Render"));
    EXPECT_EQ(actor_->Puppet->LodDistances[0], 800.0f);
    EXPECT_EQ(actor_->Puppet->LodDistances[1], 2000.0f);
    // The definition's third level took over the last given distance, 1000, which would come to
    // 2000 here. The puppet still keeps its 7500 for that level.
    EXPECT_EQ(actor_->Puppet->LodDistances[2], 7500.0f) << "the last level's distance is not the puppet's to take";
    // The dynamic box runs from height 9 to 17, with its centre at 13. This point is handed over
    // although the drawing itself fails.
    ExpectVector(actor_->Puppet->Light.Point, {0, 13, 0}, "centre of the dynamic box");

    // An enabled hint box is the reference box instead.
    const kvExtBox hint{{-1, 0, -1}, {1, 4, 1}};
    // The hint box spans 0 to 4 above the head at 15, so its centre lies at 15 + 2 = 17.
    ASSERT_TRUE(kvActor_SetRenderHintExtBox(actor_, &hint, "head"));
    kvActor_Render(actor_, engine.get(), world_, camera);
    ExpectVector(actor_->Puppet->Light.Point, {0, 17, 0}, "centre of the hint box at the head");

    // Beyond every distance nothing is drawn, which is no failure.
    kvTransform root;
    kvTransform_SetIdentity(&root);
    root.Translation = {0, 0, -20000};
    kvActor_ClearPose(actor_, &root);
    // Starts the count of errors afresh, so that the failures provoked above are not counted.
    errors.Mark();
    EXPECT_TRUE(kvActor_Render(actor_, engine.get(), world_, camera));
    EXPECT_EQ(errors.Count(), 0);

    // Drawn with a source's pose: the source stands near, so the draw is attempted again.
    kvActor* source = Another(def_.Def());
    // The actor itself is still far away, but the source stands at the origin. The failure
    // therefore shows that the distance is taken from the source's pose.
    kvActor_SetPoseSource(actor_, source);
    EXPECT_FALSE(kvActor_Render(actor_, engine.get(), world_, camera)) << "the source's pose is the one drawn";

    // Invisible: nothing at all, and success.
    kvActor_SetVisible(actor_, 0);
    // A marker: the drawing path would overwrite it with the scaled distance, so finding it
    // unchanged shows that an invisible actor is left before that step.
    actor_->Puppet->LodDistances[0] = 1.0f;
    errors.Mark();
    EXPECT_TRUE(kvActor_Render(actor_, engine.get(), world_, camera));
    EXPECT_TRUE(kvActor_RenderImmediate(actor_, engine.get(), world_, camera));
    EXPECT_EQ(actor_->Puppet->LodDistances[0], 1.0f);
    EXPECT_EQ(errors.Count(), 0);
    Ram_FreeAndNull(&camera);
}

struct ActorImmediateCalls {
    std::vector<float> Vector;
    std::vector<float> Matrix;
    std::int32_t Which = -1;
    int Flushes = 0;
};
// Global because the functions given to the driver below capture nothing and need a fixed place to
// write to.
ActorImmediateCalls g_actorImmediate;

TEST_F(ActorFigure, RenderImmediateSetsTheDriverUpForItsOwnCamera) {
    Prepared();
    ActorWordsDriver driver;
    driver.SetVector = [](float x, float y, float z) {
        g_actorImmediate.Vector = {x, y, z};
        return 1;
    };
    driver.SetMatrix = [](const float* m, std::int32_t which) {
        g_actorImmediate.Matrix.assign(m, m + 16);
        g_actorImmediate.Which = which;
        return 1;
    };
    driver.FlushBatch = [] {
        ++g_actorImmediate.Flushes;
        return 1;
    };
    testsupport::TestEngine engine(&driver);
    kvCamera* camera = ActorCamera();
    kvTransform at;
    kvTransform_SetIdentity(&at);
    at.Translation = {1, 2, 3};
    kvCamera_SetTransform(camera, &at);
    kvCamera_SetZScale(camera, 5.0f);
    // The fog distance is a setting of the engine, not of the test, so the old value is kept here
    // and put back at the end.
    const float fogEnd = kvEngine_GetCurrentFogEnd();

    for (const float fog : {-1.0f, 2000.0f}) {
        // Cleared in each round, so that the count of flushes and the recorded values belong to
        // one call.
        g_actorImmediate = {};
        kvEngine_SetCurrentFogEnd(fog);
        // The result is not checked, since this driver cannot draw the figure; what matters is
        // what it was told beforehand.
        kvActor_RenderImmediate(actor_, engine.get(), world_, camera);
        ASSERT_EQ(g_actorImmediate.Vector.size(), 3u);
        // The projection scale is divided by half the view's width of 640. In the next value, a
        // fog end of 2000 gives 1300, which is 0.65 of it, and a negative one means no fog and
        // gives the fixed far value.
        EXPECT_FLOAT_EQ(g_actorImmediate.Vector[0], kvCamera_GetProjectionScale(camera) / 320.0f);
        EXPECT_FLOAT_EQ(g_actorImmediate.Vector[1], fog > 0 ? 1300.0f : 19500.0f) << fog;
        EXPECT_EQ(g_actorImmediate.Vector[2], 1.0f);
        // The camera came in with 5. The immediate path sets it back to 1 on the caller's own
        // camera, and the value stays that way after the call.
        EXPECT_EQ(camera->ZScale, 1.0f);
        EXPECT_EQ(g_actorImmediate.Which, 2);
        // Sixteen values in rows of four. The last row holds the camera's x and y negated, and the
        // third row turns z round, as the camera looks down -z.
        const std::vector<float> want{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, -1, -2, 2, 1};
        ASSERT_EQ(g_actorImmediate.Matrix.size(), 16u);
        for (int i = 0; i < 16; ++i) EXPECT_NEAR(g_actorImmediate.Matrix[i], want[i], 1e-5f) << i;
        EXPECT_EQ(g_actorImmediate.Flushes, 1) << "the driver camera is set with a flush first";
    }
    kvEngine_SetCurrentFogEnd(fogEnd);
    Ram_FreeAndNull(&camera);
}

TEST_F(ActorFigure, SetPoseWithAMotionMovesTheCellPosition) {
    const kvVector3 low{0, 0, 0}, high{1000, 0, 1000};
    CellMap* map = CellMap_Create(world_, &low, &high, 500.0f);
    const kvVector3 start{100, 0, 100};
    CellMap_PlaceActor(map, actor_, &start);
    kvTransform root;
    kvTransform_SetIdentity(&root);
    root.Translation = {600, 0, 600};
    // The root transform is passed along, but without a motion neither the joints nor the cell
    // position take it.
    kvActor_SetPose(actor_, nullptr, 0.0f, &root);
    EXPECT_EQ(map->Cells[0].NumActors, 1) << "no motion: nothing changes";
    ExpectVector(Joint(actor_, nullptr), {0, 0, 0}, "root unchanged");
    // A motion without any content is enough: the root transform alone moves the actor and its
    // place on the map.
    kvMotion* motion = kvMotion_Create(0);
    kvActor_SetPose(actor_, motion, 0.0f, &root);
    EXPECT_EQ(map->Cells[0].NumActors, 0);
    EXPECT_EQ(map->Cells[1 + map->CellsX * 1].NumActors, 1);
    ExpectVector(Joint(actor_, nullptr), {600, 0, 600}, "root moved");
    // Nothing is checked after this call; it only has to run with such a motion.
    kvActor_BlendPose(actor_, motion, 0.0f, &root, 0.5f);
    kvMotion_Destroy(&motion);
    // Destroyed here and not in TearDown, because the actor still has its place in the map that
    // goes next.
    kvActor_Destroy(&actor_);
    CellMap_Destroy(&map);
}

TEST_F(ActorFigure, BlendingTypeIsHermiteOrLinear) {
    EXPECT_EQ(actor_->BlendingType, 1);
    kvActor_SetBlendingType(actor_, 0);
    EXPECT_EQ(actor_->BlendingType, 0);
    // Any value other than 0 is stored as 1, so the field holds only the two known types.
    kvActor_SetBlendingType(actor_, 7);
    EXPECT_EQ(actor_->BlendingType, 1);
    int owner = 0;
    // The pointer is handed back as it was given.
    kvActor_SetUserData(actor_, &owner);
    EXPECT_EQ(kvActor_GetUserData(actor_), &owner);
}

// --- definitions

TEST(ActorDefDistances, LevelsTakeTheGivenDistancesOrTheLastOneAndTheRestStayFar) {
    struct DistanceCase {
        std::int32_t Levels, Count;
        std::vector<float> Given;
        float Want[4];
    };
    // Levels beyond the given distances repeat the last one: 4 levels with 100 and 200 give 100,
    // 200, 200, 200. Distances beyond the levels are ignored, and entries past the last level
    // become 7500. A count of 0 makes all four 7500, whatever the array holds.
    const DistanceCase cases[] = {
        {3, 1, {400}, {400, 400, 400, 7500}},
        {3, 0, {400}, {7500, 7500, 7500, 7500}},
        {2, 4, {100, 200, 300, 400}, {100, 200, 7500, 7500}},
        {4, 2, {100, 200}, {100, 200, 200, 200}},
        {1, 1, {50}, {50, 7500, 7500, 7500}},
        {4, 4, {10, 20, 30, 40}, {10, 20, 30, 40}},
    };
    for (const DistanceCase& c : cases) {
        TestActorDef def({}, c.Levels, true);
        // Filled with a value that no case expects, so an entry that the call fails to write is
        // noticed.
        for (float& d : def.Def()->LodDistances) d = 1.0f;
        kvActor_DefSetLodDistances(def.Def(), c.Count, c.Given.data());
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(def.Def()->LodDistances[i], c.Want[i]) << c.Levels << " levels, " << c.Count << " given, " << i;
    }
}

kvMotion* ActorNamedMotion(const char* name) {
    kvMotion* motion = kvMotion_Create(0);
    if (name) {
        // The name is given to the motion and released along with it, so it comes from the
        // engine's own allocator. One byte more than the length holds the closing zero.
        motion->Name = static_cast<char*>(Ram_Alloc(static_cast<std::uint32_t>(std::strlen(name) + 1)));
        std::strcpy(motion->Name, name);
    }
    return motion;
}

TEST(ActorDefMotions, ByNameTakesTheLowestIndexCaseSensitiveAndSkipsTheUnnamed) {
    // Made with new because the last kvActor_DefDestroy frees the definition together with its
    // motions; a local variable would not do.
    auto* def = new kvActor_Def{};
    def->MotionCount = 5;
    // The braces set all entries to null. Entry 0 stays that way, so the lookups have to step over
    // an empty entry as well as an unnamed motion.
    def->Motions = new kvMotion*[5]{};
    def->Motions[1] = ActorNamedMotion("walk");
    def->Motions[2] = ActorNamedMotion(nullptr);
    def->Motions[3] = ActorNamedMotion("walk");
    def->Motions[4] = ActorNamedMotion("Idle");
    EXPECT_EQ(kvActor_GetMotionCount(def), 5);
    // Entries 1 and 3 share this name, and the search from the front returns the first of them.
    EXPECT_EQ(kvActor_GetMotionByName(def, "walk"), def->Motions[1]);
    EXPECT_EQ(kvActor_GetMotionByName(def, "WALK"), nullptr);
    EXPECT_EQ(kvActor_GetMotionByName(def, "Idle"), def->Motions[4]);
    EXPECT_EQ(kvActor_GetMotionByName(def, nullptr), nullptr);
    // An empty name does not match the unnamed motion at index 2.
    EXPECT_EQ(kvActor_GetMotionByName(def, ""), nullptr);
    EXPECT_EQ(kvActor_GetMotionByIndex(def, 3), def->Motions[3]);
    // Null is the answer in four cases: an empty entry, a motion without a name, an index past the
    // end and a negative one.
    EXPECT_EQ(kvActor_GetMotionName(def, 0), nullptr);
    EXPECT_STREQ(kvActor_GetMotionName(def, 1), "walk");
    EXPECT_EQ(kvActor_GetMotionName(def, 2), nullptr);
    EXPECT_EQ(kvActor_GetMotionName(def, 5), nullptr);
    EXPECT_EQ(kvActor_GetMotionName(def, -1), nullptr);

    // One reference more than the owner: the first destroy only drops it.
    def->RefCount = 1;
    kvActor_Def* handle = def;
    // The result says whether the definition was freed, unlike kvActor_Destroy, which returns the
    // references left. False therefore also comes back for a null handle, where there was nothing
    // to free.
    EXPECT_FALSE(kvActor_DefDestroy(&handle));
    EXPECT_EQ(handle, def);
    EXPECT_EQ(def->RefCount, 0);
    EXPECT_TRUE(kvActor_DefDestroy(&handle));  // motions and all; the sanitizer runs see a leak
    EXPECT_EQ(handle, nullptr);
    EXPECT_FALSE(kvActor_DefDestroy(&handle));
    EXPECT_FALSE(kvActor_DefDestroy(nullptr));
}

}  // namespace
