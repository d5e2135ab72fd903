// The movement step of a moving object on a small compiled world, its flags, gravity and
// friction, and the terrain world's edge change against a WorldInfo table.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/masterlist.h"
#include "engine/World/world.h"
#include "gamebase/WorldActor/movingobject.h"
#include "gamebase/worldmgr.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/movingworld.h"
#include "tests/support/movingworldtest.h"
#include "tests/support/worldmgrworlds.h"

namespace {

// A plain moving object with a 16-unit box; it can record its collisions and answer a
// fixed code.
class movingobject_test_Object : public MOVINGOBJECT {
public:
    explicit movingobject_test_Object(HOSTCONTEXT* context) : MOVINGOBJECT(context, 7) {
        // The half size of 8 explains the resting places below: 8 above a floor at y 0, and z 192
        // before a wall at z 200.
        SetBox({-8, -8, -8}, {8, 8, 8});
    }
    // Each hit is recorded before it is answered, so hits counts the calls whichever answer is
    // chosen.
    std::int32_t OnCollision(const MOVEHIT& hit) override {
        hits.push_back(hit);
        return answer < 0 ? MOVINGOBJECT::OnCollision(hit) : answer;
    }
    // Sets both positions, so a step that ends in solid space has a known place to go back to.
    // SetPosition alone leaves the last valid position as it was.
    void Place(const kvVector3& p) {
        position = p;
        lastValidPosition = p;
    }
    // Writes the raw flags, without the bits that SetMoveFlags would carry over.
    void Flags(std::uint16_t flags) { moveFlags = flags; }

    // Of the fixed answers used below, 0 slides along the surface, 1 ends the step and 2 keeps the
    // movement pushing into it.
    std::int32_t answer = -1;  // -1: the base's bounce
    std::vector<MOVEHIT> hits;
};

class MovingObjectTest : public testsupport::MovingWorldTest {
protected:
    void SetUp() override {
        // The base makes the world first, because the object is built on that world's context.
        MovingWorldTest::SetUp();
        object = std::make_unique<movingobject_test_Object>(&world->context);
    }

    // A member of the derived fixture, so it is destroyed before the members of the base.
    std::unique_ptr<movingobject_test_Object> object;
};

TEST_F(MovingObjectTest, AMoveSummingBelowOneDoesNotMove) {
    object->Place({0, 50, 0});
    // The components sum to 0.9, below the limit of 1, so nothing moves. The limit applies to the
    // velocity and not to the distance: the second call sums to 1.1 and moves although it covers
    // only 0.55 in all over its half second.
    object->UpdateMovement(0, 0.5f, {0.5f, 0.3f, 0.1f});
    EXPECT_EQ(object->GetPosition().X, 0.0f);
    EXPECT_EQ(object->GetPosition().Y, 50.0f);
    EXPECT_EQ(object->GetPosition().Z, 0.0f);
    EXPECT_TRUE(object->hits.empty());
    EXPECT_EQ(object->GetMoveFlags() & MOVEFLAG_AIRBORNE, MOVEFLAG_AIRBORNE);

    // Only the sum counts: a little more moves it.
    object->UpdateMovement(0, 0.5f, {0.6f, 0.3f, 0.2f});
    EXPECT_FLOAT_EQ(object->GetPosition().X, 0.3f);
    EXPECT_FLOAT_EQ(object->GetPosition().Z, 0.1f);
}

TEST_F(MovingObjectTest, AFreeMoveReachesItsTargetAndBecomesTheLastValidPosition) {
    object->Place({0, 50, 0});
    object->UpdateMovement(0, 0.5f, {100, 0, -40});
    // Velocity times step time: 100 x 0.5 = 50 and -40 x 0.5 = -20.
    EXPECT_FLOAT_EQ(object->GetPosition().X, 50.0f);
    EXPECT_FLOAT_EQ(object->GetPosition().Z, -20.0f);
    EXPECT_FLOAT_EQ(object->GetLastValidPosition().X, 50.0f);
    EXPECT_FLOAT_EQ(object->GetStepTime(), 0.5f);
}

TEST_F(MovingObjectTest, AHitSlidesAlongTheWall) {
    object->Place({0, 50, 150});
    // The step moves by the velocity passed to UpdateMovement, but the stored velocity is the one
    // read back after the slide, so both are given the same value.
    object->SetVelocity({100, 0, 400});
    object->answer = 0;  // slide without the bounce
    object->UpdateMovement(0, 0.5f, {100, 0, 400});
    ASSERT_EQ(object->hits.size(), 1u);
    EXPECT_NEAR(object->hits[0].normal.Z, -1.0f, 1e-4f);
    // The wall is reached after 42 units, about 0.105 s into the step. X still gets 100 x 0.5 =
    // 50, so the time left after the hit is used and not lost.
    EXPECT_NEAR(object->GetPosition().Z, 192.0f, 0.2f) << "the box's front stops at the wall";
    EXPECT_NEAR(object->GetPosition().X, 50.0f, 0.5f) << "the sideways share goes on for the whole step";
    kvVector3 v;
    object->GetVelocity(&v);
    EXPECT_NEAR(v.Z, 0.0f, 1e-3f);
    EXPECT_FLOAT_EQ(v.X, 100.0f);
}

TEST_F(MovingObjectTest, TheSixthHitStopsTheSlideStanding) {
    // Standing, so that the ground probe would pull it down to the floor if it ran.
    object->Place({50, 20, 150});
    object->Flags(MOVEFLAG_STANDING);
    // The push never turns aside, so every further attempt within the step hits the same wall
    // again.
    object->answer = 2;  // keep pushing into the wall
    object->UpdateMovement(0, 1.0f, {0, 0, 1000});
    EXPECT_EQ(object->hits.size(), 5u) << "five hits are handled, the sixth ends the step";
    // Running out of attempts counts as standing, and the airborne flag must be clear.
    EXPECT_EQ(object->GetMoveFlags() & (MOVEFLAG_STANDING | MOVEFLAG_AIRBORNE), MOVEFLAG_STANDING);
    EXPECT_NEAR(object->GetPosition().Z, 192.0f, 0.2f);
    // The box bottom is at y 12, 12 units above the floor; a ground probe would have brought the
    // object down to y 8.
    EXPECT_EQ(object->GetPosition().Y, 20.0f) << "no ground probe after the sixth hit";
}

TEST_F(MovingObjectTest, AnswerOneEndsTheStepAndIsReportedAboveDebugLevelOne) {
    for (const BYTE level : {1, 2}) {
        // Lines left by the pass before must not be taken for this pass's report.
        world->console.lines.clear();
        BYTE value = level;
        // The level travels as a one-byte message, hence the size of 1 and the pointer to a local
        // byte.
        world->world->ProcessMessage(WAMSG_DEBUGLEVEL, 1, &value);
        object->hits.clear();
        object->Place({50, 50, 150});
        object->answer = 1;
        object->UpdateMovement(0, 1.0f, {0, 0, 1000});
        EXPECT_EQ(object->hits.size(), 1u);
        EXPECT_NEAR(object->GetPosition().Z, 192.0f, 0.2f);
        // The test for an empty list comes first, because back() on an empty vector is undefined.
        const bool reported = !world->console.lines.empty() && world->console.lines.back() == "collision end";
        EXPECT_EQ(reported, level > 1) << int(level);
    }
}

TEST_F(MovingObjectTest, EndingInSolidGoesBackWithZeroVelocity) {
    object->Place({0, 50, 0});
    // Moved into the wall behind the step's back (a teleport, a model that closed on it).
    object->SetPosition({50, 100, 208});
    object->SetVelocity({300, 0, 0});
    // The velocity sums to 0.2, too little to move, so the return comes from the check of the end
    // position and not from a collision.
    object->UpdateMovement(0, 0.1f, {0.2f, 0, 0});
    EXPECT_EQ(object->GetPosition().X, 0.0f);
    EXPECT_EQ(object->GetPosition().Y, 50.0f);
    EXPECT_EQ(object->GetPosition().Z, 0.0f);
    kvVector3 v;
    object->GetVelocity(&v);
    EXPECT_EQ(v.X, 0.0f);
    // The contents still report the solid that was found, although the object is back in free
    // space.
    EXPECT_EQ(object->GetContents() & 1u, 1u);
    EXPECT_EQ(object->GetLastValidPosition().Y, 50.0f);
}

TEST_F(MovingObjectTest, TheGroundProbeKeepsAStandingObjectOnTheFloor) {
    object->Place({0, 20, 0});
    object->Flags(MOVEFLAG_STANDING);
    // A zero velocity still probes the ground for a standing object. It drops from y 20 to 8,
    // where its box touches the floor.
    object->UpdateMovement(0, 0.1f, {0, 0, 0});
    EXPECT_NEAR(object->GetPosition().Y, 8.0f, 0.2f);
    EXPECT_TRUE(object->GetMoveFlags() & MOVEFLAG_STANDING);
    EXPECT_FALSE(object->GetMoveFlags() & MOVEFLAG_AIRBORNE);

    // Far above the ground the probe finds nothing: airborne, raised by the probe's 0.01.
    object->Place({0, 100, 0});
    object->Flags(MOVEFLAG_STANDING);
    object->UpdateMovement(0, 0.1f, {0, 0, 0});
    // The probe starts by lifting the object 0.01, and with no ground found that lift stays in the
    // position.
    EXPECT_NEAR(object->GetPosition().Y, 100.01f, 1e-4f);
    EXPECT_FALSE(object->GetMoveFlags() & MOVEFLAG_STANDING);
    EXPECT_TRUE(object->GetMoveFlags() & MOVEFLAG_AIRBORNE);
}

TEST_F(MovingObjectTest, TheBaseCollisionReflectsAndHalves) {
    object->SetVelocity({100, -50, 0});
    MOVEHIT hit;
    hit.normal = {0, 1, 0};
    // The qualified call passes by the override, so the base's own answer is tested. Mirrored on
    // an upward normal, (100, -50, 0) becomes (100, 50, 0), and half of that is (50, 25, 0).
    EXPECT_EQ(object->MOVINGOBJECT::OnCollision(hit), 0);
    kvVector3 v;
    object->GetVelocity(&v);
    EXPECT_FLOAT_EQ(v.X, 50.0f);
    EXPECT_FLOAT_EQ(v.Y, 25.0f);
}

TEST_F(MovingObjectTest, MoveFlagsKeepTheirStepToStepBits) {
    struct Case {
        std::uint16_t before, reset;
    };
    // Bits 0x0080 and up are kept. Of the lower bits, 0x0004 or 0x0020 before the reset leaves
    // 0x0004, and without either the result is 0x0008. So 0x0073, which holds 0x0020, gives
    // 0x0004, while 0x0053 gives 0x0008.
    const Case cases[] = {
        {0x0000, 0x0008}, {0x0010, 0x0008}, {0x0004, 0x0004}, {0x0020, 0x0004},
        {0x0053, 0x0008}, {0x0073, 0x0004}, {0xFF80, 0xFF88}, {0x0024, 0x0004},
    };
    for (const Case& c : cases) {
        object->Flags(c.before);
        EXPECT_EQ(object->ResetMoveState(), c.reset) << std::hex << c.before;
    }
    object->Flags(0x0197);
    // The returned 0xFF84 is the mask of bits that survive: 0x0197 & 0xFF84 = 0x0184, and adding
    // 0x0040 gives 0x01C4.
    EXPECT_EQ(object->SetMoveFlags(0x0040), 0xFF84);
    EXPECT_EQ(object->GetMoveFlags(), 0x01C4);
    object->ClearFlags(0x0100);
    EXPECT_EQ(object->GetMoveFlags(), 0x00C4);
    // Both arguments hold bit 0x2, so it is bit 0x1 that makes the difference here.
    EXPECT_EQ(object->GetCollisionMode(0x3), 2);
    EXPECT_EQ(object->GetCollisionMode(0x2), 0);
}

TEST_F(MovingObjectTest, GravityAndFrictionFollowTheFlags) {
    struct Case {
        const char* what;
        std::uint16_t flags;
        kvVector3 velocity;
        float dt;
        kvVector3 expected;
    };
    // g 1500: c = 15 at dt 0.01.
    const Case cases[] = {
        {"standing: 8 x speed", 0x10, {100, 0, 0}, 0.01f, {92, 0, 0}},
        {"surface 0x40: 8, no gravity", 0x40, {100, 0, 0}, 0.01f, {92, 0, 0}},
        {"surface 0x01 off the ground: gravity x 0.2", 0x01, {100, 0, 0}, 0.01f, {92, -2.76f, 0}},
        {"0x02 fast: gravity x 0.05, 8", 0x02, {1000, 0, 0}, 0.01f, {920, -0.69f, 0}},
        {"0x02 slow: 4", 0x02, {100, 0, 0}, 0.01f, {96, -0.72f, 0}},
        {"nothing: 1.5, no gravity", 0x00, {100, 0, 0}, 0.01f, {98.5f, 0, 0}},
        {"airborne: full gravity, 1.5", 0x08, {100, 0, 0}, 0.01f, {98.5f, -14.775f, 0}},
        {"a loss past the speed stops it", 0x10, {100, 0, 0}, 0.5f, {0, 0, 0}},
        {"below 0.001 nothing changes", 0x00, {0.0005f, 0, 0}, 0.01f, {0.0005f, 0, 0}},
    };
    for (const Case& c : cases) {
        object->Flags(c.flags);
        object->SetVelocity(c.velocity);
        object->ApplyGravityAndFriction(c.dt, 1500.0f);
        kvVector3 v;
        object->GetVelocity(&v);
        EXPECT_NEAR(v.X, c.expected.X, 0.01f) << c.what;
        EXPECT_NEAR(v.Y, c.expected.Y, 0.01f) << c.what;
        EXPECT_NEAR(v.Z, c.expected.Z, 0.01f) << c.what;
    }
}

TEST_F(MovingObjectTest, TheTouchListHoldsThree) {
    TOUCHLIST list;
    BASEWORLDACTOR* a = object.get();
    EXPECT_TRUE(list.Add(a));
    // A null entry takes a place like any other, and so does an actor that is already listed. The
    // fourth Add is refused and leaves the count at 3.
    EXPECT_TRUE(list.Add(nullptr));
    EXPECT_TRUE(list.Add(a));
    EXPECT_FALSE(list.Add(a));
    EXPECT_EQ(list.count, 3);
    EXPECT_TRUE(list.Contains(a));
}

// --- terrain world edge

using worldmgrworlds::Entity;
using worldmgrworlds::TypeDef;

const Entity movingobject_test_ChangeType =
    TypeDef("TerrainWorldChange", {{"side1", "int"}, {"side2", "int"}, {"side3", "int"}, {"side4", "int"}});

// The arguments are the world ids behind the edges at -z, +x, +z and -x, in that order.
Entity movingobject_test_Change(const std::string& a, const std::string& b, const std::string& c,
                                const std::string& d) {
    return {{"classname", "TerrainWorldChange"}, {"side1", a}, {"side2", b}, {"side3", c}, {"side4", d}};
}

// A terrain stand-in: an empty world with the entities, marked as a terrain world, and
// a definitions table that knows worlds 11, 22, 33 and 44.
class MovingObjectTerrain : public ::testing::Test {
protected:
    void Make(const std::vector<Entity>& entities, bool terrain = true) {
        // The object goes before the world because it was built on that world's context. Make may
        // run several times in one test, so both can still be there from the call before.
        object.reset();
        world.reset();
        world = std::make_unique<testsupport::MovingWorld>(worldmgrworlds::WorldBytes(entities));
        // The compiled world is an ordinary one; setting this field by hand is what turns the edge
        // check on or off.
        world->engineWorld()->UsesTerrain = terrain ? 1 : 0;
        object = std::make_unique<movingobject_test_Object>(&world->context);
        // The header-only tables are written first, then WorldInfo.csv gets its four rows. Both
        // must be on disk before CreateDatabase runs.
        testfiles::WriteHeaderOnlyDefinitions(world->logs / "definitions");
        std::string table = "Enabled,EntryId,Name,DatPathOverride,MusicSet,SkyActorIndex,SkyActorSection,"
                            "SkyStartRotation,Flags,Type\n";
        for (const char* id : {"11", "22", "33", "44"})
            table += std::string("1,") + id + ",\"W\",\"\",0,0,0,\"0,0,0\",0,0\n";
        testfiles::WriteFile(world->logs / "definitions" / "WorldInfo.csv", table);
        Def::CreateDatabase();
    }
    void TearDown() override {
        // Same order as in Make: first the object, then the world it refers to.
        object.reset();
        world.reset();
        Def::DestroyDatabase();
    }

    std::unique_ptr<testsupport::MovingWorld> world;
    std::unique_ptr<movingobject_test_Object> object;
};

TEST_F(MovingObjectTerrain, EachEdgeLeadsToItsNeighbourOnTheFarSide) {
    Make({movingobject_test_ChangeType, movingobject_test_Change("11", "22", "33", "44")});
    struct Case {
        kvVector3 p;
        std::int32_t world;
        kvVector3 clamped, arrival;
    };
    // The edge lies at 13568 on both axes. A position past it is clamped to the edge, and the
    // arrival is 512 units inside the opposite one: leaving at x 13600 gives 13568 here and -13056
    // in the next world. The other coordinates carry over.
    const Case cases[] = {
        {{13600, 0, 100}, 22, {13568, 0, 100}, {-13056, 0, 100}},
        {{-13600, 5, -20}, 44, {-13568, 5, -20}, {13056, 5, -20}},
        {{0, 0, 13600}, 33, {0, 0, 13568}, {0, 0, -13056}},
        {{0, 0, -14000}, 11, {0, 0, -13568}, {0, 0, 13056}},
        // x is looked at first; z is clamped too.
        {{14000, 0, 14000}, 22, {13568, 0, 13568}, {-13056, 0, 13568}},
    };
    for (const Case& c : cases) {
        // The check changes the position it is given, so it works on a copy and c.p stays as it
        // was for the failure message.
        kvVector3 p = c.p;
        MOVINGOBJECT::WORLDCHANGE change;
        ASSERT_TRUE(object->CheckTerrainWorldChange(&p, &change)) << c.p.X << " " << c.p.Z;
        EXPECT_EQ(change.worldId, c.world);
        EXPECT_FLOAT_EQ(p.X, c.clamped.X);
        EXPECT_FLOAT_EQ(p.Z, c.clamped.Z);
        EXPECT_FLOAT_EQ(change.position.X, c.arrival.X);
        EXPECT_FLOAT_EQ(change.position.Y, c.arrival.Y);
        EXPECT_FLOAT_EQ(change.position.Z, c.arrival.Z);
        // An edge change sets no further values: both stay at -1 and the vector at zero.
        EXPECT_EQ(change.valueA, -1);
        EXPECT_EQ(change.valueB, -1);
        EXPECT_EQ(change.vector.X, 0.0f);
    }
}

TEST_F(MovingObjectTerrain, AChangeIsRefusedWithoutAKnownWorld) {
    struct Case {
        const char* what;
        std::vector<Entity> entities;
        bool terrain;
        kvVector3 p;
    };
    // Apart from the last two cases, the position is past the +x edge, so side2 is the id that
    // decides. Row 23 is not in the table, and 0 and -22 are not usable ids. The edge itself still
    // counts as inside, so 13568 and -13568 cause no change.
    const Case cases[] = {
        {"no WorldInfo row", {movingobject_test_ChangeType, movingobject_test_Change("11", "23", "33", "44")}, true,
         {13600, 0, 100}},
        {"id 0", {movingobject_test_ChangeType, movingobject_test_Change("11", "0", "33", "44")}, true, {13600, 0, 100}},
        {"negative id", {movingobject_test_ChangeType, movingobject_test_Change("11", "-22", "33", "44")}, true,
         {13600, 0, 100}},
        {"no entity", {}, true, {13600, 0, 100}},
        {"an entity too short for four ids",
         {TypeDef("TerrainWorldChange", {{"side1", "int"}, {"side2", "int"}}),
          {{"classname", "TerrainWorldChange"}, {"side1", "11"}, {"side2", "22"}}},
         true,
         {13600, 0, 100}},
        {"inside the edges", {movingobject_test_ChangeType, movingobject_test_Change("11", "22", "33", "44")}, true,
         {13568, 0, -13568}},
        {"not a terrain world", {movingobject_test_ChangeType, movingobject_test_Change("11", "22", "33", "44")},
         false,
         {13600, 0, 100}},
    };
    for (const Case& c : cases) {
        Make(c.entities, c.terrain);
        kvVector3 p = c.p;
        MOVINGOBJECT::WORLDCHANGE change;
        EXPECT_FALSE(object->CheckTerrainWorldChange(&p, &change)) << c.what;
        // Each Make creates the definitions database anew, so the one of this case is destroyed
        // before the next case starts.
        Def::DestroyDatabase();
    }
}

}  // namespace
