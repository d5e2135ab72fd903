// Rays and boxes through the world's models and actors, the box record, the light-ray
// tests with see-through faces, and the query counters.
#include "engine/World/collision.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/Actor/actor.h"
#include "engine/World/cellmap.h"
#include "engine/World/world.h"
#include "tests/engine/World/collisionworld.h"
#include "tests/support/testactors.h"

namespace collision_test {

using collisionworld::Contents;

// The components are checked with EXPECT, so a mismatch in one doesn't hide the others. Failures
// are reported at the lines in here, so the text in what is the only clue to which call failed. A
// tolerance of 0 demands equality.
void ExpectVector(const kvVector3& got, const kvVector3& want, float tolerance, const char* what) {
    EXPECT_NEAR(got.X, want.X, tolerance) << what;
    EXPECT_NEAR(got.Y, want.Y, tolerance) << what;
    EXPECT_NEAR(got.Z, want.Z, tolerance) << what;
}

// The half-extent of 1 is built into the expected numbers below: a box meeting the plane x = 100
// touches it with its origin at 99, and one coming from beyond x = 120 touches at 121.
const kvVector3 kUnitMin{-1, -1, -1}, kUnitMax{1, 1, 1};

// The tests lean on this layout: model 0 is a wall from x = 100 to 120, and model 1 is a door from
// x = 50 to 60 that stands around z = 0. Queries at z = 500 pass beside the door and so test the
// wall by itself, while those at z = 0 meet both.
class Collision : public ::testing::Test {
protected:
    // The default argument lets plain tests construct the fixture without parameters, while
    // derived fixtures pass other leaf contents to the same geometry.
    explicit Collision(const Contents& c = {}) : world_(c) {}
    // Actors leave the world while they still exist and are destroyed only afterwards, so the
    // world holds no pointer to a destroyed actor. This runs before the members are destructed, so
    // definition_, which the actors were created from, is still there.
    void TearDown() override {
        // The world may be null if its creation failed. Otherwise entries are taken from the end
        // of the array until the count drops to zero, so the loop relies on each removal lowering
        // NumActors.
        if (world_.get())
            while (world_.get()->NumActors > 0)
                kvWorld_RemoveActor(world_.get(), world_.get()->Actors[world_.get()->NumActors - 1].Actor);
        for (kvActor* actor : actors_) kvActor_Destroy(&actor);
    }

    // Clearing info_ first means that whatever a test reads afterwards was written by this query
    // alone. The user flag mask ~0u shuts out no actor that has a user flag set, and no filter is
    // passed. In flags, 2 asks the models, 4 the actors, and 8 narrows the models to model 0.
    bool Ray(kvVector3 a, kvVector3 b, std::int32_t flags = 2, std::uint32_t mask = 0x43) {
        info_ = {};
        return kvWorld_Collision(world_.get(), nullptr, nullptr, &a, &b, mask, flags, ~0u, nullptr, nullptr, &info_);
    }
    bool Box(kvVector3 a, kvVector3 b, std::int32_t flags = 2, std::uint32_t mask = 0x43) {
        info_ = {};
        return kvWorld_Collision(world_.get(), &kUnitMin, &kUnitMax, &a, &b, mask, flags, ~0u, nullptr, nullptr,
                                 &info_);
    }
    // An actor whose box is the given one in world space, placed in the cell map at its centre.
    kvActor* AddActor(kvVector3 lo, kvVector3 hi, std::uint32_t flags = 8, std::uint32_t userFlags = 1) {
        // EXPECT and an explicit return are used because the ASSERT macros can only stand in
        // functions returning void.
        kvActor* actor = TestActor_Create(definition_.Def());
        EXPECT_NE(actor, nullptr);
        if (!actor) return nullptr;
        // Recorded before it joins the world, so that TearDown destroys the actor even if
        // kvWorld_AddActor fails.
        actors_.push_back(actor);
        actor->ExtBox = {lo, hi};
        actor->ExtBoxBone = -1;
        EXPECT_EQ(kvWorld_AddActor(world_.get(), actor, flags, userFlags), 1);
        const kvVector3 centre{(lo.X + hi.X) / 2, (lo.Y + hi.Y) / 2, (lo.Z + hi.Z) / 2};
        // The world's lock is held around the cell map update. The position passed is the box's
        // centre, so the actor is filed where its box is.
        EnterCriticalSection(&world_.get()->Lock);
        kvActor_UpdateCellMapPosition(actor, &centre);
        LeaveCriticalSection(&world_.get()->Lock);
        return actor;
    }

    // Declared first and therefore destructed last, after the actor list and the definition.
    collisionworld::World world_;
    kvCollisionInfo info_{};
    TestActorDef definition_;
    std::vector<kvActor*> actors_;
};

// Rays.

TEST_F(Collision, ARayStopsOnTheNearestModelWithItsPlaneFacingTheStart) {
    // The ray crosses the door's face at 50 and the wall's at 100. The door wins although model 0
    // comes first in the model order.
    ASSERT_TRUE(Ray({0, 0, 0}, {200, 0, 0}));
    EXPECT_EQ(info_.Model, world_.Model(1)) << "the door stands before the wall";
    EXPECT_EQ(info_.Mesh, nullptr);
    EXPECT_EQ(info_.Actor, nullptr);
    EXPECT_FLOAT_EQ(info_.Impact.X, 50.0f) << "a ray's impact lies on the plane";
    ExpectVector(info_.PlaneNormal, {-1, 0, 0}, 1e-6f, "normal");
    // The distance goes with the turned normal: (-1, 0, 0) dot (50, 0, 0) is -50.
    EXPECT_FLOAT_EQ(info_.PlaneDist, -50.0f);
    // 50 of the 200 units travelled.
    EXPECT_FLOAT_EQ(info_.Ratio, 0.25f);

    ASSERT_TRUE(Ray({0, 0, 0}, {200, 0, 0}, 10)) << "flag 8: model 0 only";
    EXPECT_EQ(info_.Model, world_.Model(0));
    EXPECT_FLOAT_EQ(info_.Impact.X, 100.0f);
}

TEST_F(Collision, TheRatioIsTheInnermostSplitsFraction) {
    // From beyond the wall: node 0 splits the ray in half, node 1 meets it at 0.8 of that half.
    ASSERT_TRUE(Ray({200, 0, 500}, {0, 0, 500}));
    EXPECT_FLOAT_EQ(info_.Impact.X, 120.0f);
    ExpectVector(info_.PlaneNormal, {1, 0, 0}, 1e-6f, "normal");
    EXPECT_FLOAT_EQ(info_.PlaneDist, 120.0f);
    EXPECT_NEAR(info_.Ratio, 0.8f, 1e-6f);
}

TEST_F(Collision, ARayStartingInsideASolidLeafGetsNoHitFromThatModel) {
    // At x = 110 the start lies between the wall's faces. Leaving by either side, towards 0 or
    // towards 300, gives no hit.
    EXPECT_FALSE(Ray({110, 0, 500}, {0, 0, 500}));
    EXPECT_FALSE(Ray({110, 0, 500}, {300, 0, 500}));
    // Inside the wall, the door ahead still counts.
    ASSERT_TRUE(Ray({110, 0, 0}, {0, 0, 0}));
    EXPECT_EQ(info_.Model, world_.Model(1));
    EXPECT_FLOAT_EQ(info_.Impact.X, 60.0f);
}

// None of the flag values tried contains 2 or 4, the bits that ask for models and actors, though
// both an actor and the wall lie in the way.
TEST_F(Collision, CollideFlagsWithoutModelsOrActorsAskNothingHere) {
    kvActor* actor = AddActor({30, -5, -5}, {40, 5, 5});
    const kvVector3 a{0, 0, 0}, b{200, 0, 0};
    for (std::int32_t flags : {0, 1, 8, 9, 16}) {
        for (bool box : {false, true}) {
            // Seeded again for each query with values a hit could have left, so that clearing the
            // two pointers can be told from leaving them alone.
            info_.Model = world_.Model(0);
            info_.Actor = actor;
            info_.Impact = {7, 7, 7};
            EXPECT_FALSE(kvWorld_Collision(world_.get(), box ? &kUnitMin : nullptr, box ? &kUnitMax : nullptr, &a, &b,
                                           0x43, flags, ~0u, nullptr, nullptr, &info_))
                << flags;
            EXPECT_EQ(info_.Model, nullptr) << "the pointers are cleared";
            EXPECT_EQ(info_.Actor, nullptr);
            EXPECT_FLOAT_EQ(info_.Impact.X, 7) << "the rest is left";
        }
    }
}

TEST_F(Collision, OneBoxPointerMakesARay) {
    const kvVector3 a{0, 0, 500}, b{200, 0, 500};
    // With a full box the impact would be 98.9, so 100 shows that the lone pointer was ignored.
    ASSERT_TRUE(kvWorld_Collision(world_.get(), &kUnitMin, nullptr, &a, &b, 0x43, 2, ~0u, nullptr, nullptr, &info_));
    EXPECT_FLOAT_EQ(info_.Impact.X, 100.0f);
    ASSERT_TRUE(kvWorld_Collision(world_.get(), nullptr, &kUnitMax, &a, &b, 0x43, 2, ~0u, nullptr, nullptr, &info_));
    EXPECT_FLOAT_EQ(info_.Impact.X, 100.0f);
    ASSERT_TRUE(Box(a, b));
    EXPECT_NEAR(info_.Impact.X, 98.9f, 1e-3f) << "the box stops short";
}

TEST_F(Collision, AFilterLeavesOutTheModelsItRefuses) {
    // A nonzero return keeps the model and zero leaves it out. The lambda captures nothing, as it
    // must to convert to a plain function pointer, so the door reaches it through the context
    // argument.
    auto notTheDoor = [](kvWorld_Model* model, kvActor*, void* context) -> std::int32_t {
        return model != static_cast<kvWorld_Model*>(context);
    };
    const kvVector3 a{0, 0, 0}, b{200, 0, 0};
    ASSERT_TRUE(
        kvWorld_Collision(world_.get(), nullptr, nullptr, &a, &b, 0x43, 2, ~0u, notTheDoor, world_.Model(1), &info_));
    EXPECT_EQ(info_.Model, world_.Model(0));
}

TEST_F(Collision, AModelOutOfTheRaysReachIsSkippedUnlessTheMaskHasBit31) {
    // At z 500 the ray passes beside the door's box; its tree alone would stop it at x 50.
    ASSERT_TRUE(Ray({0, 0, 500}, {200, 0, 500}, 2, 0x1));
    EXPECT_EQ(info_.Model, world_.Model(0));
    // Bit 31 turns off the test against the model's bounds, so the door's tree is walked even
    // here. Its planes cut only along x, which lets it stop a ray at z = 500 that never comes near
    // the door.
    ASSERT_TRUE(Ray({0, 0, 500}, {200, 0, 500}, 2, 0x80000001u));
    EXPECT_EQ(info_.Model, world_.Model(1));
    EXPECT_FLOAT_EQ(info_.Impact.X, 50.0f);
}

TEST_F(Collision, AMovedDoorIsHitWhereItNowStands) {
    kvTransform moved;
    // The transform is declared without values, so it has to be made the identity before only its
    // translation is set.
    kvTransform_SetIdentity(&moved);
    moved.Translation = {0, 0, 500};
    kvWorld_SetModelTransform(world_.Model(1), &moved);
    ASSERT_TRUE(Ray({0, 0, 500}, {200, 0, 500}));
    EXPECT_EQ(info_.Model, world_.Model(1));
    // The impact comes back in world space, with the door's offset of 500 in z included.
    ExpectVector(info_.Impact, {50, 0, 500}, 1e-3f, "impact");
    // The ray ends at 90, short of the wall at 100, so only a door left at z = 0 could have
    // stopped it.
    EXPECT_FALSE(Ray({0, 0, 0}, {90, 0, 0})) << "nothing is left where it stood";
}

// The same geometry, but the wall's leaf carries bit 31 as well as bit 0, while the door keeps
// plain contents of 1.
class CollisionIgnoredWall : public Collision {
protected:
    // The cast is needed because 0x80000001 doesn't fit a signed 32-bit value, and braces refuse a
    // narrowing conversion.
    CollisionIgnoredWall() : Collision(Contents{0, static_cast<std::int32_t>(0x80000001u), 1}) {}
};

TEST_F(CollisionIgnoredWall, ALeafWithBit31EndsTheQueryThatCarriesIt) {
    // Model 0's wall is a leaf of another world: after it, not even the door can hit.
    EXPECT_FALSE(Ray({200, 0, 0}, {0, 0, 0}, 2, 0x80000001u));
    ASSERT_TRUE(Ray({200, 0, 0}, {0, 0, 0}, 2, 0x1));
    EXPECT_EQ(info_.Model, world_.Model(0)) << "without bit 31 the wall counts";
    // A box ignores such a leaf and goes on to the door.
    ASSERT_TRUE(Box({200, 0, 0}, {0, 0, 0}, 2, 0x80000001u));
    EXPECT_EQ(info_.Model, world_.Model(1));
    // The door's far face at 60, plus 1 for the box and 0.1 for the gap.
    EXPECT_NEAR(info_.Impact.X, 61.1f, 1e-3f);
}

// Boxes.

TEST_F(Collision, ABoxEnteringAWallStopsATenthBeforeIt) {
    ASSERT_TRUE(Box({0, 0, 500}, {200, 0, 500}));
    EXPECT_EQ(info_.Model, world_.Model(0));
    // The box's face reaches the wall with its origin at 99.
    ExpectVector(info_.Impact, {98.9f, 0, 500}, 1e-3f, "impact");
    ExpectVector(info_.PlaneNormal, {-1, 0, 0}, 1e-6f, "normal");
    // For a box the plane is moved to pass through the impact point, unlike a ray's, which stays
    // on the wall: (-1, 0, 0) dot (98.9, 0, 500) is -98.9.
    EXPECT_NEAR(info_.PlaneDist, -98.9f, 1e-3f);
    // The start is at x = 0, so the distance equals the impact's x here. It is in units, not a
    // share of the path as for a ray.
    EXPECT_NEAR(info_.Ratio, 98.9f, 1e-3f) << "a box's ratio is the distance of its entry";

    ASSERT_TRUE(Box({300, 0, 500}, {0, 0, 500}));
    // 120 plus 1 for the box's half-extent plus the gap of 0.1.
    ExpectVector(info_.Impact, {121.1f, 0, 500}, 1e-3f, "from the far side");
    ExpectVector(info_.PlaneNormal, {1, 0, 0}, 1e-6f, "far normal");

    // With its origin at 98.5 the box reaches to 99.5, half a unit short of the wall.
    EXPECT_FALSE(Box({0, 0, 500}, {98.5f, 0, 500})) << "stopping short touches nothing";
}

// The side is picked by where the start lies, not by the direction of travel. Grown by the box,
// the wall spans 99 to 121: an origin at 101 is 2 from the near side and 20 from the far one, and
// at 119 it is the other way round.
TEST_F(Collision, ABoxStartingInsideIsHitAtItsStartOnTheNearestSide) {
    struct Case {
        kvVector3 start, end;
        kvVector3 normal;
    } cases[] = {
        {{101, 0, 500}, {0, 0, 500}, {-1, 0, 0}},     // moving out the way it is nearest to
        {{101, 0, 500}, {300, 0, 500}, {-1, 0, 0}},   // moving through
        {{119, 0, 500}, {0, 0, 500}, {1, 0, 0}},      // nearer the far side
        {{99.5f, 0, 500}, {99.5f, 50, 500}, {-1, 0, 0}},  // only the box reaches in
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Box(c.start, c.end)) << c.start.X;
        ExpectVector(info_.Impact, c.start, 1e-5f, "impact at the start");
        EXPECT_EQ(info_.Ratio, 0.0f);
        ExpectVector(info_.PlaneNormal, c.normal, 1e-6f, "the nearest side");
        // The plane passes through the start itself, with no gap of a tenth: -101 for a start at
        // 101, and 119 for one at 119.
        EXPECT_NEAR(info_.PlaneDist, c.normal.X * c.start.X, 1e-3f);
    }
}

// The number of sides is the point: a walk that recursed once per side, or kept a record per side
// on the stack, would overflow here.
TEST(CollisionLeafSides, ALeafOfAMillionSidesIsWalkedWithoutRunningOutOfStack) {
    // Every side is the same plane x = 100, the leaf the solid beyond it.
    std::vector<GFX_Plane> planes{{{1, 0, 0}, 100.0f, 0}};
    std::vector<GFX_Node> nodes(1);
    // A negative child names a leaf, -1 being leaf 0 and -2 leaf 1. The front of the plane, x
    // above 100, therefore leads to the solid leaf and the back to the empty one.
    nodes[0].Children[0] = -2;
    nodes[0].Children[1] = -1;
    std::vector<GFX_Leaf> leafs(2);
    leafs[1].Contents = 1;
    leafs[1].NumSides = 1000000;
    std::vector<GFX_LeafSide> sides(1000000, GFX_LeafSide{0, 1});
    GFX_Model model{};
    KBSP_Data bsp{};
    bsp.GFXPlanes = planes.data();
    bsp.NumGFXPlanes = 1;
    bsp.GFXNodes = nodes.data();
    bsp.NumGFXNodes = 1;
    bsp.GFXLeafs = leafs.data();
    bsp.NumGFXLeafs = 2;
    bsp.GFXLeafSides = sides.data();
    bsp.NumGFXLeafSides = 1000000;
    bsp.GFXModels = &model;
    bsp.NumGFXModels = 1;
    kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
    ASSERT_NE(world, nullptr);
    // The world's own data is kept aside because the replacement points into local vectors. After
    // the swap only EXPECT is used, so a failure can't skip the line that puts it back.
    KBSP_Data* own = world->BSPData;
    world->BSPData = &bsp;
    kvCollisionInfo info{};
    const kvVector3 a{0, 0, 0}, b{200, 0, 0}, inside{150, 0, 0};
    EXPECT_TRUE(kvWorld_Collision(world, &kUnitMin, &kUnitMax, &a, &b, 0x43, 2, ~0u, nullptr, nullptr, &info));
    EXPECT_NEAR(info.Impact.X, 98.9f, 1e-3f);
    // This start is already beyond the plane, so the query takes the path for boxes that begin
    // inside, which must cope with the million sides too.
    EXPECT_TRUE(kvWorld_Collision(world, &kUnitMin, &kUnitMax, &inside, &b, 0x43, 2, ~0u, nullptr, nullptr, &info));
    EXPECT_FLOAT_EQ(info.Impact.X, 150.0f);
    // Must come before the world is freed, so that kvWorld_Free meets the data the world was
    // created with and not the test's vectors.
    world->BSPData = own;
    kvWorld_Free(world);
}

// Actors.

TEST_F(Collision, AnActorInTheWayIsHitOnItsGrownBox) {
    kvActor* actor = AddActor({30, -5, 495}, {40, 5, 505});
    // Flags 6 are 2 and 4 together, models and actors. The actor's face at 30 is moved out by 1 to
    // 29, ahead of the wall at 100.
    ASSERT_TRUE(Ray({0, 0, 500}, {200, 0, 500}, 6));
    EXPECT_EQ(info_.Actor, actor);
    EXPECT_EQ(info_.Model, nullptr);
    // A ray counts as a box of 1 about its origin.
    ExpectVector(info_.Impact, {29, 0, 500}, 1e-4f, "ray impact");
    ExpectVector(info_.PlaneNormal, {-1, 0, 0}, 1e-6f, "ray normal");
    EXPECT_FLOAT_EQ(info_.PlaneDist, -29.0f);

    ASSERT_TRUE(Box({0, 0, 500}, {200, 0, 500}, 6));
    EXPECT_EQ(info_.Actor, actor);
    // The box of half-extent 1 gives the same 29 as the ray. The gap of a tenth kept before a
    // model isn't applied to actors.
    EXPECT_NEAR(info_.Impact.X, 29.0f, 1e-4f);

    ASSERT_TRUE(Ray({0, 0, 500}, {200, 0, 500}, 2)) << "models only";
    EXPECT_EQ(info_.Actor, nullptr);
    // The ray ends at 20, before the grown face at 29.
    EXPECT_FALSE(Ray({0, 0, 500}, {20, 0, 500}, 6)) << "short of it";
}

TEST_F(Collision, AnActorOutsideTheQuerysFlagsOrRefusedIsPassed) {
    // This actor takes part in collision, but its user flags are 0x2, which share no bit with the
    // 0x1 of the first query.
    AddActor({30, -5, 495}, {40, 5, 505}, 8, 0x2);
    AddActor({60, -5, 495}, {70, 5, 505}, 0, 0x1);  // not taking part in collision
    const kvVector3 a{0, 0, 500}, b{200, 0, 500};
    ASSERT_TRUE(kvWorld_Collision(world_.get(), nullptr, nullptr, &a, &b, 0x43, 6, 0x1, nullptr, nullptr, &info_));
    EXPECT_EQ(info_.Actor, nullptr);
    EXPECT_EQ(info_.Model, world_.Model(0));
    // For an actor the filter is called with a null model, so this one refuses actors and lets
    // models through.
    auto refuse = [](kvWorld_Model* model, kvActor*, void*) -> std::int32_t { return model != nullptr; };
    ASSERT_TRUE(kvWorld_Collision(world_.get(), nullptr, nullptr, &a, &b, 0x43, 6, ~0u, refuse, nullptr, &info_));
    EXPECT_EQ(info_.Actor, nullptr);
    // The mask 0x2 now matches the first actor, which shows that it stood in the way all along and
    // that the earlier misses came from the flags and the filter.
    ASSERT_TRUE(kvWorld_Collision(world_.get(), nullptr, nullptr, &a, &b, 0x43, 6, 0x2, nullptr, nullptr, &info_));
    EXPECT_NE(info_.Actor, nullptr);
}

TEST_F(Collision, AnActorAndAModelAtTheSameDistanceKeepTheActor) {
    // The actor's grown face lies on the wall's plane.
    kvActor* actor = AddActor({101, -5, 495}, {110, 5, 505});
    ASSERT_TRUE(Ray({0, 0, 500}, {200, 0, 500}, 6));
    EXPECT_EQ(info_.Actor, actor);
    EXPECT_EQ(info_.Model, nullptr);
    EXPECT_FLOAT_EQ(info_.Impact.X, 100.0f);
    // 100 of 200 units. Ratio can therefore come from the model walk even when the result names an
    // actor, so it shouldn't be read as belonging to Actor.
    EXPECT_FLOAT_EQ(info_.Ratio, 0.5f) << "the model walk still leaves its ratio";
}

TEST_F(Collision, TheRayQueryOfTheEngineUsesTheSolidMask) {
    kvVector3 impact{};
    kvWorld_CollisionPlane plane{};
    kvWorld_Model* model = nullptr;
    // Any non-null address will do; it only makes the later null check prove that the query
    // cleared the pointer.
    void* mesh = &impact;
    kvActor* actor = nullptr;
    const kvVector3 a{200, 0, 0}, b{0, 0, 0};
    ASSERT_TRUE(kvWorld_RayCollision(world_.get(), &a, &b, 2, &impact, &plane, &model, &mesh, &actor, 0, nullptr,
                                     nullptr));
    EXPECT_FLOAT_EQ(impact.X, 120.0f);
    // The wall's plane at x = 120 points along +x, already towards the start at 200, so it is
    // returned unturned.
    EXPECT_EQ(plane.Type, 0) << "a plane of the file keeps its type";
    EXPECT_FLOAT_EQ(plane.Dist, 120.0f);
    EXPECT_EQ(model, world_.Model(0));
    EXPECT_EQ(mesh, nullptr);
    EXPECT_EQ(actor, nullptr);
    const kvVector3 behind{0, 0, 500}, ahead{200, 0, 500};
    // The outputs for model, mesh and actor may be null when the caller has no use for them.
    ASSERT_TRUE(kvWorld_RayCollision(world_.get(), &behind, &ahead, 2, &impact, &plane, nullptr, nullptr, nullptr, 0,
                                     nullptr, nullptr));
    // The plane at x = 100 points along +x, away from a start at 0. It is turned round, and its
    // type then no longer is the 0 of the axis plane.
    EXPECT_EQ(plane.Type, 6) << "negated to face the start";
}

// The wall's contents are 0x20, which shares no bit with the default mask 0x43; the door still has
// contents of 1.
class CollisionWater : public Collision {
protected:
    CollisionWater() : Collision(Contents{0, 0x20, 1}) {}
};

TEST_F(CollisionWater, LeavesOutsideTheMaskLetRaysAndBoxesThrough) {
    // The ray goes through the wall and is stopped by the door behind it.
    ASSERT_TRUE(Ray({200, 0, 0}, {0, 0, 0}, 2));
    EXPECT_EQ(info_.Model, world_.Model(1));
    EXPECT_FALSE(Ray({0, 0, 500}, {200, 0, 500}));
    EXPECT_FALSE(Box({0, 0, 500}, {200, 0, 500}));
    // The same box path is stopped once the mask includes 0x20, so the misses above are due to the
    // mask alone.
    EXPECT_TRUE(Box({0, 0, 500}, {200, 0, 500}, 2, 0x20));
}

// Segment test.

TEST_F(Collision, TheSegmentTestAsksOneTreeWithTheSolidMask) {
    // The short segment ends at 90, before the wall at 100 but past the door at 50 to 60. That
    // makes its answer depend on which tree is asked.
    const kvVector3 a{0, 0, 0}, b{200, 0, 0}, c{90, 0, 0};
    EXPECT_TRUE(Collision_SegmentHitsSolid(&a, &b, 0, world_.get()));
    EXPECT_FALSE(Collision_SegmentHitsSolid(&a, &c, 0, world_.get()));
    // The third argument is the node to start from: 0 is the root of the level's tree and 2 that
    // of the door. No bounds or other models come into it.
    EXPECT_TRUE(Collision_SegmentHitsSolid(&a, &c, 2, world_.get())) << "the door's tree";
}

// Light rays.

struct LightRayCase {
    kvVector3 start, end;
    std::uint32_t flags;
    bool hit;
    // Also decides which node is expected: 100 belongs to node 0, while 120 belongs to node 1.
    float x;  // of the hit
};

TEST_F(Collision, LightRaysPassFacesThatTheirFlagsMakeSeeThrough) {
    // Faces are kept only by a load for drawing; flag 8 keeps the test to the level.
    kbsp_fixture::Loaded drawn(collisionworld::Bytes(), true);
    // The load is checked with ASSERT before the world's data is replaced. Once it is, only EXPECT
    // is used, because an early return would leave the world pointing at a local that is about to
    // be destroyed.
    ASSERT_EQ(drawn.result, 1);
    ASSERT_GT(drawn.bsp.NumGFXFaces, 0);
    KBSP_Data* own = world_.get()->BSPData;
    world_.get()->BSPData = &drawn.bsp;
    const LightRayCase cases[] = {
        {{0, 0, 500}, {200, 0, 500}, 0x0A, true, 100},
        {{0, 0, 500}, {200, 0, 500}, 0x8A, false, 0},   // the x 100 face is glass to 0x80
        {{0, 0, 500}, {200, 0, 500}, 0x4A, true, 100},  // but not to 0x40
        {{300, 0, 500}, {0, 0, 500}, 0x4A, false, 0},   // the x 120 face is a grate to 0x40
        {{300, 0, 500}, {0, 0, 500}, 0x8A, true, 120},
        {{300, 0, 500}, {0, 0, 500}, 0xCA, false, 0},
        {{0, 0, 500}, {200, 0, 500}, 0x88, false, 0},   // without flag 2 no model is asked
        {{0, 0, 500}, {90, 0, 500}, 0x0A, false, 0},
        {{0, 0, 5000}, {200, 0, 5000}, 0x4A, true, 100},  // beside every face: the hit stands
    };
    for (const LightRayCase& c : cases) {
        RayTest_Query query{world_.get(), c.start, c.end, c.flags};
        RayTest_Result result;
        // The result is declared without values, so it is prepared before the query, with the
        // ray's end as its starting point.
        RayTest_InitResult(&result, &c.end);
        EXPECT_EQ(RayTest_World(&query, &result), c.hit) << c.start.X << " flags " << c.flags;
        if (!c.hit) {
            EXPECT_EQ(result.Hit, 0);
            // A miss leaves no node behind, even if a see-through face was crossed on the way.
            EXPECT_EQ(result.Node, -1);
            continue;
        }
        EXPECT_EQ(result.Hit, 1);
        EXPECT_NEAR(result.Point.X, c.x, 1e-3f);
        EXPECT_EQ(result.World, world_.get());
        EXPECT_EQ(result.Node, c.x == 100 ? 0 : 1);
    }
    // Restored before drawn goes out of scope and before the fixture tears the world down.
    world_.get()->BSPData = own;
}

TEST_F(Collision, LightRaysTakeTheNearestModelAndFlag8AsksOnlyTheLevel) {
    RayTest_Query query{world_.get(), {0, 0, 0}, {200, 0, 0}, 0x02};
    RayTest_Result result;
    RayTest_InitResult(&result, &query.End);
    ASSERT_TRUE(RayTest_WorldModels(&query, &result));
    EXPECT_EQ(result.Model, world_.Model(1));
    ExpectVector(result.ModelPoint, {50, 0, 0}, 1e-4f, "model point");
    // Node 2 is the root of the door's tree, whose plane at x = 50 stopped the ray.
    EXPECT_EQ(result.Node, 2);

    query.Flags = 0x0A;
    // The result still holds the door's hit, so it is prepared afresh before being used again.
    RayTest_InitResult(&result, &query.End);
    ASSERT_TRUE(RayTest_WorldModels(&query, &result));
    EXPECT_EQ(result.Model, world_.Model(0));
    EXPECT_NEAR(result.Point.X, 100.0f, 1e-4f);
    EXPECT_NEAR(result.Fraction, 0.5f, 1e-6f);
}

// Counters.

TEST_F(Collision, EveryPublicQueryIsCounted) {
    // The counters take no world argument and are shared, so queries made by earlier tests have to
    // be wiped first.
    kvWorld_ResetQueryCounters();
    Ray({0, 0, 0}, {200, 0, 0});
    // With flags 0 this query asks nothing, yet it is counted, which makes the expected number of
    // rays 2.
    Ray({0, 0, 0}, {1, 0, 0}, 0);
    Box({0, 0, 0}, {200, 0, 0});
    kvContentsInfo contents{};
    const kvVector3 p{0, 0, 500};
    kvWorld_GetContents(world_.get(), &p, &kUnitMin, &kUnitMax, 2, ~0u, nullptr, nullptr, &contents);
    kvVector3 impact;
    const kvVector3 a{0, 0, 0}, b{200, 0, 0};
    kvWorld_RayCollision(world_.get(), &a, &b, 2, &impact, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr);
    // Seeded with -1 so that a slot the call fails to fill can't pass for a count.
    std::int32_t counters[3] = {-1, -1, -1};
    kvWorld_GetQueryCounters(counters);
    EXPECT_EQ(counters[0], 2) << "rays; the engine's own ray query is not counted";
    EXPECT_EQ(counters[1], 1);
    EXPECT_EQ(counters[2], 1);
    kvWorld_ResetQueryCounters();
    kvWorld_GetQueryCounters(counters);
    EXPECT_EQ(counters[0] + counters[1] + counters[2], 0);
}

// Boxes as records.

TEST(ExtBox, ARayEntersThroughTheFirstFaceItCrosses) {
    kvExtBox box{{-1, -1, -1}, {1, 1, 1}};
    struct Case {
        // The ratio is the share of the segment covered on entry: from -5 to 5 the face at -1 is
        // reached after 4 of 10 units, 0.4. From y = 3 to -1 the face at 1 comes after 2 of 4,
        // 0.5.
        kvVector3 start, end;
        bool hit;
        float ratio;
        kvVector3 normal;
    } cases[] = {
        {{-5, 0, 0}, {5, 0, 0}, true, 0.4f, {-1, 0, 0}},
        {{5, 0, 0}, {-5, 0, 0}, true, 0.4f, {1, 0, 0}},
        {{0, 3, 0}, {0, -1, 0}, true, 0.5f, {0, 1, 0}},
        {{0, 0, -2}, {0, 0, 0}, true, 0.5f, {0, 0, -1}},
        {{-5, 1, 1}, {5, 1, 1}, true, 0.4f, {-1, 0, 0}},  // along an edge: bounds count
        {{0, 0, 0}, {5, 0, 0}, false, 0, {}},             // starts inside
        {{-5, 2, 0}, {5, 2, 0}, false, 0, {}},            // passes above
        {{-5, 0, 0}, {-2, 0, 0}, false, 0, {}},           // stops short
        {{0, 0, 0}, {0, 0, 0}, false, 0, {}},
    };
    for (const Case& c : cases) {
        // Values no hit would produce, so that a write on a miss shows up.
        float ratio = -7;
        kvVector3 normal{7, 7, 7};
        EXPECT_EQ(kvExtBox_RayCollision(&box, &c.start, &c.end, &ratio, &normal), c.hit) << c.start.X << c.start.Y;
        if (c.hit) {
            EXPECT_FLOAT_EQ(ratio, c.ratio);
            ExpectVector(normal, c.normal, 0, "normal");
        } else {
            EXPECT_EQ(ratio, -7) << "nothing written on a miss";
            EXPECT_EQ(normal.X, 7);
        }
        // Both outputs are optional, and leaving them out doesn't change the answer.
        EXPECT_EQ(kvExtBox_RayCollision(&box, &c.start, &c.end, nullptr, nullptr), c.hit);
    }
}

TEST(ExtBox, SetOrdersEachAxisAndTheFacesHoldTheirPoints) {
    kvExtBox box;
    // The arguments are two opposite corners, (1, 5, 3) and (0, 9, 2), neither of which is the
    // lower one on all axes. Ordering each axis gives 0 to 1, 5 to 9 and 2 to 3.
    kvExtBox_Set(&box, 1, 5, 3, 0, 9, 2);
    ExpectVector(box.Mins, {0, 5, 2}, 0, "min");
    ExpectVector(box.Maxs, {1, 9, 3}, 0, "max");
    for (const kvVector3& p : {kvVector3{0, 5, 2}, kvVector3{1, 9, 3}, kvVector3{0.5f, 9, 2.5f}, kvVector3{1, 7, 2}})
        EXPECT_TRUE(kvExtBox_ContainsPoint(&box, &p)) << p.X << " " << p.Y << " " << p.Z;
    for (const kvVector3& p : {kvVector3{-0.01f, 7, 2.5f}, kvVector3{0.5f, 9.01f, 2.5f}, kvVector3{0.5f, 7, 1.9f}})
        EXPECT_FALSE(kvExtBox_ContainsPoint(&box, &p)) << p.X << " " << p.Y << " " << p.Z;
    kvVector3 centre;
    kvExtBox_GetCenter(&box, &centre);
    ExpectVector(centre, {0.5f, 7, 2.5f}, 0, "centre");
    kvExtBox_Translate(&box, 1, -1, 2);
    ExpectVector(box.Mins, {1, 4, 4}, 0, "moved min");
    ExpectVector(box.Maxs, {2, 8, 5}, 0, "moved max");
    const kvVector3 from{3, -1, 0}, to{-2, 4, 0};
    // The result covers the box moved by from and by to. In x, 1 to 2 moved by 3 and by -2 spans
    // -1 to 5; in y, 4 to 8 moved by -1 and by 4 spans 3 to 12. The output is the input box
    // itself, so the sweep has to work in place.
    kvExtBox_Sweep(&box, &from, &to, &box);
    ExpectVector(box.Mins, {-1, 3, 4}, 0, "swept min");
    ExpectVector(box.Maxs, {5, 12, 5}, 0, "swept max");
}

}  // namespace collision_test
