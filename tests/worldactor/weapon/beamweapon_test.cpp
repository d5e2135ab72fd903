// Beam weapons in a compiled world: which tick of the laser, freezer and flamethrower
// lands on the locked target and from where (walls, other actors, reach), and what each
// beam draws in a frame (polygons caught at the seam, particles and trail effects as the
// world recorded them). The world's wall faces the weapon at z 216, 184 units away. Then
// the sample laser rifle's beam on the screen of the real engine.
#include "worldactor/weapon/beamweapons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/weapondefs.h"
#include "engine/World/userpoly.h"
#include "fx/particlesys.h"
#include "gamebase/actorfullmotionobject.h"
#include "tests/support/actorobjectsample.h"
#include "tests/support/looking.h"
#include "tests/support/shotworld.h"
#include "tests/support/weaponowner.h"
#include "worldactor/shot/shotrandom.h"

namespace {

using testsupport::shotworld_Target;

// A beam weapon of a row, held at `at` (forward -z) with its stream switched by hand.
template <class W>
class beamweapon_test_Held : public W {
public:
    // The id is 32000 plus the row, so row 13 becomes 32013. The weapon stands at z 400 with no
    // rotation, and a test may move it by writing `at` before it ticks.
    beamweapon_test_Held(HOSTCONTEXT* context, PLAYER* owner, int row)
        : W(context, owner, 0.0f, static_cast<std::uint16_t>(32000 + row)) {
        kvTransform_SetIdentity(&at);
        at.Translation = {0, 50, 400};
    }
    // A tick alone does not start the drawing. Tests call this between Tick and UpdateGfx when
    // they want to see the beam.
    void Run(bool on) { this->streamRunning = on ? 1 : 0; }
    // Writes the lock straight into the weapon, so a test can then check whether the tick kept it
    // or dropped it.
    void Lock(std::uint32_t target) { this->shotTarget = static_cast<std::int32_t>(target); }
    // Passes the same transform that Nozzle returns, so the ray that hits and the beam that is
    // drawn start from one point. The step is fixed at 0.02 s.
    void Tick(float time, std::uint32_t target, BYTE height = 0) { this->Fire(time, 0.02f, at, target, height, 0, 0); }
    kvTransform Nozzle() const override { return at; }
    kvTransform at{};
};

// Cells are text, as in the CSV the world loads. A range cell counts twelve units for one: "50"
// reaches 600 and "10" reaches 120.
testfiles::DefinitionRow beamweapon_test_Row(int id, int level, const char* range) {
    return {{"EntryId", std::to_string(id)}, {"Level", std::to_string(level)}, {"ShotCount", "4"},
            {"ShotTime", "0.2"},             {"Range", range},                 {"FireEffect", ""},
            {"FxColorRed", "10"},            {"FxColorGreen", "200"},          {"FxColorBlue", "30"}};
}

// Rows by class id; the flamethrower (14) reaches 120, the beams 600.
std::vector<testfiles::DefinitionRow> beamweapon_test_Weapons() {
    // The levels feed the expected widths and strand counts below: level 10 gives the rifle its
    // 2.5 band, while rows 16 and 34 set level 0 against level 40 for the ray guns.
    return {beamweapon_test_Row(12, 10, "50"), beamweapon_test_Row(13, 10, "50"), beamweapon_test_Row(14, 0, "10"),
            beamweapon_test_Row(15, 10, "50"), beamweapon_test_Row(16, 0, "50"),  beamweapon_test_Row(17, 10, "50"),
            beamweapon_test_Row(34, 40, "50"), beamweapon_test_Row(41, 10, "50")};
}

// Row 9 serves the lasers, row 13 the flame and row 14 the freezers. The mass of 20.9 has a
// fraction so that truncation shows: 20 x 0.05 is 1.0, where 20.9 would give 1.045. The speed of
// 900 differs from the 750 used when the row is absent.
std::vector<testfiles::DefinitionRow> beamweapon_test_Shots() {
    using testsupport::ShotDefinitions;
    return {ShotDefinitions::Row(9, {{"DamageId", "1"}, {"Mass", "20.9"}}),
            ShotDefinitions::Row(13, {{"DamageId", "1"}, {"Speed", "900"}}),
            ShotDefinitions::Row(14, {{"DamageId", "1"}, {"Mass", "40"}})};
}

// One polygon as the weapon submitted it. The vertices are copied because the sink is handed only
// a pointer and a count; the bitmap is a borrowed pointer.
struct beamweapon_test_Poly {
    std::vector<kvUserVertex> vertices;
    kvBitmap* bitmap;
    std::int32_t kind, flags;
    float scale;
};

class BeamWeapons : public testsupport::ShotWorld {
protected:
    // Both parameters have defaults so that TEST_F can build the fixture, while derived fixtures
    // pass other values. The sink keeps the address of `polys`, so the fixture must not move.
    // Seeding the shared random source here gives every test the same sequence, whatever ran
    // before it.
    explicit BeamWeapons(bool effects = true, std::vector<testfiles::DefinitionRow> shots = beamweapon_test_Shots())
        : ShotWorld(effects, std::move(shots), {{"Weapons.csv", beamweapon_test_Weapons()}}) {
        world.world->Frame(1000);
        owner.id = 5;
        BEAMPOINTWEAPON::SetPolySink(&BeamWeapons::Sink, &polys);
        SHOTVISUALRANDOM::Get().Seed(5);
    }
    // The sink is static state that outlives the fixture and points at `polys`, which is destroyed
    // right after this body. Without the reset, a later beam would write into a dead vector.
    ~BeamWeapons() override { BEAMPOINTWEAPON::SetPolySink(nullptr, nullptr); }

    // Appends in drawing order. Tests index `polys` by position, so that order is part of what
    // they check.
    static std::int32_t Sink(void* user, const kvUserVertex* vertices, std::int32_t count, kvBitmap* bitmap,
                             std::int32_t kind, std::int32_t flags, float scale) {
        static_cast<std::vector<beamweapon_test_Poly>*>(user)->push_back(
            {std::vector<kvUserVertex>(vertices, vertices + count), bitmap, kind, flags, scale});
        return 1;
    }

    // Made as the factory makes it, the action modifiers applied (full range).
    template <class W>
    std::unique_ptr<beamweapon_test_Held<W>> Make(int row) {
        // The weapon keeps using the fixture's context and owner, so the returned pointer must not
        // outlive the fixture. Locals of a test body meet this.
        auto weapon = std::make_unique<beamweapon_test_Held<W>>(&world.context, &owner, row);
        float mods[6] = {1, 1, 0, 1, 1, 1};
        // The size is in bytes, 24 for six floats. It is right only while `mods` is an array here
        // and not a pointer.
        weapon->HandleMessage(WeaponMessage::SetActionMods, sizeof mods, mods);
        return weapon;
    }
    // Filters the system's running record, which is not emptied between frames. Counts therefore
    // cover the whole test so far, and the newest entry is the last one. Without a particle system
    // the list is empty.
    std::vector<PARTICLESYS::Added> Particles(std::uint16_t kind) const {
        std::vector<PARTICLESYS::Added> out;
        if (const PARTICLESYS* system = world.world->GetParticleSystem())
            for (const PARTICLESYS::Added& p : system->GetAdded())
                if (p.kind == kind) out.push_back(p);
        return out;
    }
    // Compares the class name by its text. The record grows through the test, which is why the
    // flame test expects 39 trails and later 40; the pointers are borrowed.
    std::vector<const RECORDEDWORLDGFX*> Trails() const {
        std::vector<const RECORDEDWORLDGFX*> out;
        for (const RECORDEDWORLDGFX* e : testsupport::shotworld_Effects())
            if (e->GetClassName() == std::string("MOVINGTRAIL")) out.push_back(e);
        return out;
    }
    // Returns copies in drawing order, so a result stays valid after `polys.clear()`.
    std::vector<beamweapon_test_Poly> OfKind(std::int32_t kind) const {
        std::vector<beamweapon_test_Poly> out;
        for (const beamweapon_test_Poly& p : polys)
            if (p.kind == kind) out.push_back(p);
        return out;
    }
    static kvVector3 At(const kvUserVertex& v) { return {v.X, v.Y, v.Z}; }
    // Checks each axis on its own. Points that come from a ray against the wall need the looser
    // 0.05 that callers pass.
    static void ExpectAt(const kvUserVertex& v, const kvVector3& at, float tolerance = 1e-3f) {
        EXPECT_NEAR(v.X, at.X, tolerance);
        EXPECT_NEAR(v.Y, at.Y, tolerance);
        EXPECT_NEAR(v.Z, at.Z, tolerance);
    }

    testsupport::WeaponOwner owner{&world.context};
    // Grows with every UpdateGfx that draws, until a test clears it.
    std::vector<beamweapon_test_Poly> polys;
};

// ---- the hits

TEST_F(BeamWeapons, TheLaserHitsItsLockedTargetPastActorsButNeverThroughAWallBeforeIt) {
    // A z of 0 in `at` means that no actor is made for the row, which is how "no target" and
    // "gone" differ only in the id they aim at. `body` chooses between Standing and Add.
    const struct {
        const char* name;
        std::uint32_t target;
        kvVector3 at;
        bool body;
        BYTE height;
        bool inBetween;  // another actor between the weapon and the target
        bool hit;
    } cases[] = {
        {"no target", SINGLEOBJECTWEAPON::NoTarget, {130, 0, 0}, false, 20, false, false},
        {"in the open", 0x41, {-30, 0, 300}, true, 20, false, true},
        {"behind another actor", 0x42, {10, 0, 300}, true, 20, true, true},
        {"far behind the wall", 0x43, {50, 0, 100}, true, 20, false, false},
        // Near enough to the wall's face for the world to skip its sight test: only the
        // beam's own rule keeps the wall between them.
        {"just behind the wall", 0x44, {90, 50, 196}, false, 0, false, false},
        {"gone", 0x45, {130, 0, 0}, false, 20, false, false},
    };
    // Each case in a lane of its own along -z, the weapon at x.
    float time = 2.0f;
    // Actors of earlier rows stay in the world, so two rows that place an actor must not share an
    // x. The two rows at 130 place none.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        shotworld_Target* target = nullptr;
        if (c.at.Z != 0.0f) target = c.body ? Standing(c.target, c.at.X, c.at.Z) : Add(c.target, c.at);
        // The id is offset by 0x100 to stay clear of the targets' ids: target 0x42 gets 0x142 in
        // front of it.
        shotworld_Target* between = c.inBetween ? Standing(c.target + 0x100, c.at.X, 350) : nullptr;
        // A new laser for each row, so that BeamHit cannot carry over from the row before.
        const auto laser = Make<LASERRIFLE>(13);
        laser->at.Translation.X = c.at.X;
        laser->Lock(c.target);
        laser->Tick(time += 1.0f, c.target, c.height);
        if (target) {
            // An assertion that stops the test, because the force is read by index further down.
            ASSERT_EQ(target->forces.size(), c.hit ? 1u : 0u);
            EXPECT_EQ(target->damages.size(), c.hit ? 1u : 0u);
        }
        EXPECT_EQ(laser->BeamHit(), c.hit) << "the world's answer";
        if (between) {
            EXPECT_TRUE(between->forces.empty()) << "the lock is on the target";
        }
        const kvVector3 d = laser->GetBeamDirection();
        // A body's near face lies 15.5 in front of its centre: 315.5 for one at z 300 and 365.5
        // for one at 350. With an actor in between, the target still takes the force, but the push
        // is measured from that actor's face, so 300 - 365.5 gives about -65.5.
        if (c.hit) {
            // The force of row 9's mass, truncated, from where the ray struck the first body.
            EXPECT_FLOAT_EQ(target->forces[0].force, 20 * 0.05f);
            // (The engine's ray stops within a unit of a body's box.)
            EXPECT_NEAR(c.at.Z - target->forces[0].push.Z, c.inBetween ? 365.5f : 315.5f, 1.0f);
            const DAMAGEINFO& damage = target->damages[0];
            EXPECT_EQ(damage.Applier, owner.Actor());
            EXPECT_EQ(damage.DamageType, 2);
            EXPECT_EQ(damage.Height, 20);
            EXPECT_EQ(damage.NoImpact, 0) << "an aimed tick";
            // The aim rises 10 over the 100 units to the target, so the direction is about 0.0995
            // up and -0.995 along z. That is why the next limit is -0.99 and not -1.
            EXPECT_GT(d.Y, 0.0f) << "aimed at the target's height";
            EXPECT_LT(d.Z, -0.99f);
        } else if (!target) {
            EXPECT_FLOAT_EQ(d.Z, -1.0f) << "along the view";
        }
        // Only an id that names no actor loses the lock. A target hidden by the wall is missed,
        // yet it stays locked.
        const bool gone = c.target != SINGLEOBJECTWEAPON::NoTarget && !target;
        EXPECT_EQ(laser->GetShotTarget(),
                  static_cast<std::int32_t>(gone ? SINGLEOBJECTWEAPON::NoTarget : c.target))
            << "a gone target is let go";
    }
}

// The freezers follow a stricter rule than the laser: a body in the way stops the tick altogether,
// and a target that the ray cannot strike is never hit.
TEST_F(BeamWeapons, TheFreezerPistolAndCannonLandOnlyWhenTheRayStrikesTheTargetItself) {
    shotworld_Target* target = Standing(0x51, 0, 300);
    Add(0x52, {60, 50, 300});  // no body: the ray meets the wall
    const struct {
        const char* name;
        int row;
        bool blocker;
        std::uint32_t aimed;
        bool hit;
    } cases[] = {{"pistol, clear", 17, false, 0x51, true},
                 {"cannon, clear", 41, false, 0x51, true},
                 {"pistol, a target without a body", 17, false, 0x52, false},
                 {"pistol, another actor first", 17, true, 0x51, false}};
    // Once made, the blocker stays in the world for the rest of the test. The blocked row must
    // therefore come last, or the clear rows would be blocked too.
    shotworld_Target* blocker = nullptr;
    float time = 2.0f;
    // Takes either weapon's pointer by value, so the freezer is destroyed on return and BeamHit
    // has to be read before that. Time moves on a full second per tick.
    const auto tick = [&](auto freezer, std::uint32_t aimed) {
        freezer->Tick(time += 1.0f, aimed, 20);
        return freezer->BeamHit();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share this target, so the forces of the row before must go or the count of one
        // would fail.
        target->forces.clear();
        if (c.blocker) blocker = Standing(0x53, 0, 350);
        const bool hit = c.row == 17 ? tick(Make<FREEZERPISTOL>(17), c.aimed) : tick(Make<FREEZERCANNON>(41), c.aimed);
        EXPECT_EQ(hit, c.hit);
        EXPECT_EQ(target->forces.size(), c.hit ? 1u : 0u);
        if (c.hit) {
            EXPECT_FLOAT_EQ(target->forces[0].force, 40 * 0.05f) << "row 14's mass";
        }
        if (blocker) {
            // The actor that stops the ray takes no force itself.
            EXPECT_TRUE(blocker->forces.empty());
        }
    }
    // The blocked pistol's beam stops on the other actor and bursts there.
    const auto pistol = Make<FREEZERPISTOL>(17);
    // The tick finds where the beam ends, Run switches the drawing on and UpdateGfx then draws to
    // that end, so the three calls must keep this order.
    pistol->Tick(time += 1.0f, 0x51, 20);
    pistol->Run(true);
    pistol->UpdateGfx(time, 0.02f, {}, {});
    const auto bursts = Particles(20);
    // The freezers in the loop never ran UpdateGfx, so these two bursts can only be this pistol's.
    ASSERT_EQ(bursts.size(), 2u);
    EXPECT_NEAR(bursts[0].position.Z, 365.5f, 1.0f);
    // One straight band, then three strands of eight pieces: 25 in all. The straight band is drawn
    // first, which is why index 0 carries its width.
    ASSERT_EQ(OfKind(kvUserPoly_Beam).size(), 1u + 3u * 8u);
    EXPECT_FLOAT_EQ(OfKind(kvUserPoly_Beam)[0].scale, 1.28f);
}

class BeamWeaponsRowless : public BeamWeapons {
protected:
    // Effects stay on, but the shot table is empty, so every lookup of a shot row fails.
    BeamWeaponsRowless() : BeamWeapons(true, {}) {}
};

TEST_F(BeamWeaponsRowless, WithoutTheirShotRowsTheBeamsHitNothingAndTheFlameFliesAt750) {
    shotworld_Target* target = Standing(0x61, 0, 300);
    const auto laser = Make<LASERRIFLE>(13);
    const auto pistol = Make<FREEZERPISTOL>(17);
    laser->Tick(2.0f, 0x61, 20);
    pistol->Tick(2.0f, 0x61, 20);
    EXPECT_TRUE(target->forces.empty());
    EXPECT_FALSE(laser->BeamHit());
    // The two rules differ in order: the freezer marks its hit and then finds no row to deliver,
    // so no force arrives although BeamHit is true. The laser reports no hit.
    EXPECT_TRUE(pistol->BeamHit()) << "the strict rule marks the hit before it looks for the row";
    EXPECT_FLOAT_EQ(Make<FLAMETHROWER>(14)->GetFlameSpeed(), 750.0f);
}

TEST_F(BeamWeapons, TheFlamethrowerBurnsATargetInReachFromJustBeforeTheNozzle) {
    shotworld_Target* near = Add(0x71, {0, 50, 300});  // 100 away; the reach is 120
    shotworld_Target* far = Add(0x72, {0, 50, 250});   // 150 away
    const auto flamer = Make<FLAMETHROWER>(14);
    EXPECT_FLOAT_EQ(flamer->GetFlameSpeed(), 900.0f) << "row 13's speed";
    // Negative before the first tick, which tells a flame never lit from one just lit with 1.2 s.
    EXPECT_FLOAT_EQ(flamer->GetFlameTimeLeft(), -1.0f);
    flamer->Tick(2.0f, 0x71, 20);
    ASSERT_EQ(near->forces.size(), 1u);
    // The force is zero, but the target still receives the call, and the damage arrives with it.
    EXPECT_FLOAT_EQ(near->forces[0].force, 0.0f);
    EXPECT_NEAR(near->forces[0].push.Z, 300.0f - 390.0f, 1e-3f) << "from 10 in front of the nozzle";
    ASSERT_EQ(near->damages.size(), 1u);
    EXPECT_EQ(near->damages[0].DamageType, 2);
    EXPECT_FLOAT_EQ(flamer->GetFlameTimeLeft(), 1.2f);

    flamer->Tick(2.1f, 0x72, 20);
    EXPECT_TRUE(far->forces.empty()) << "beyond the reach";
    // A target out of reach is dropped from the lock, unlike the laser's target behind a wall.
    EXPECT_EQ(flamer->GetShotTarget(), static_cast<std::int32_t>(SINGLEOBJECTWEAPON::NoTarget));
    EXPECT_FLOAT_EQ(flamer->GetFlameTimeLeft(), 1.2f) << "the flame shows all the same";
}

// ---- the looks

TEST_F(BeamWeapons, TheLaserDrawsToTheWallWithBurstsWhileItMissesAndNothingWhenTheStreamIsOff) {
    const auto laser = Make<LASERRIFLE>(13);
    laser->Tick(2.0f, SINGLEOBJECTWEAPON::NoTarget);
    laser->UpdateGfx(2.0f, 0.02f, {}, {});
    EXPECT_TRUE(polys.empty()) << "the stream is not running";

    laser->Run(true);
    laser->UpdateGfx(2.02f, 0.02f, {}, {});
    // The order is hot spot, band and two nozzle sprites. The count must hold before the fixed
    // indexes below are used.
    ASSERT_EQ(polys.size(), 4u);
    // The hot spot at the wall, pulled back 6, in the effect colour.
    EXPECT_EQ(polys[0].kind, kvUserPoly_Point);
    EXPECT_EQ(polys[0].flags, 33);
    // The wall's face is at 216 and the pull back of 6 leads toward the weapon, so the sprite sits
    // at z 222.
    ExpectAt(polys[0].vertices.at(0), {0, 50, 222}, 0.05f);
    EXPECT_FLOAT_EQ(polys[0].vertices[0].Green, 200.0f);
    // The size varies at random from frame to frame, so only its range is checked: 0.1 up to 9 /
    // 30 + 0.1 = 0.4, with a little room for rounding.
    EXPECT_GE(polys[0].scale, 0.1f);
    EXPECT_LE(polys[0].scale, 9.0f / 30.0f + 0.1f + 1e-6f);
    // The band from the end to the nozzle, (level + 10) x 5 / 40 wide.
    EXPECT_EQ(polys[1].kind, kvUserPoly_Beam);
    ASSERT_EQ(polys[1].vertices.size(), 2u);
    ExpectAt(polys[1].vertices[0], {0, 50, 222}, 0.05f);
    ExpectAt(polys[1].vertices[1], {0, 50, 400});
    // At level 10 this is (10 + 10) x 5 / 40 = 2.5.
    EXPECT_FLOAT_EQ(polys[1].scale, 2.5f);
    for (std::size_t i : {std::size_t{2}, std::size_t{3}}) {
        EXPECT_EQ(polys[i].kind, kvUserPoly_Point);
        ExpectAt(polys[i].vertices.at(0), {0, 50, 400});
    }
    EXPECT_FLOAT_EQ(polys[2].scale, 0.2f);
    EXPECT_FLOAT_EQ(polys[3].scale, 0.15f);
    // Two bursts at the impact itself, thrown back off the wall.
    const auto bursts = Particles(20);
    // UpdateGfx ran twice, but the first call had no stream, so only one frame's pair is recorded.
    ASSERT_EQ(bursts.size(), 2u);
    for (const auto& burst : bursts) {
        EXPECT_NEAR(burst.position.Z, 216.0f, 0.05f);
        // The weapon is on the +z side of the wall. The spread is random, so just the sign is
        // certain.
        EXPECT_GE(burst.velocity.Z, 0.0f);
        EXPECT_FLOAT_EQ(burst.colour[0], 255.0f);
        EXPECT_FLOAT_EQ(burst.colour[1], 100.0f);
        EXPECT_FLOAT_EQ(burst.size, 0.6f);
        EXPECT_EQ(burst.lifetime, 200u);
    }

    // A tick that hit its target draws no bursts; the pistol's beam is narrower.
    Standing(0x81, 0, 300);
    const auto pistol = Make<LASERPISTOL>(12);
    pistol->Tick(2.1f, 0x81, 20);
    ASSERT_TRUE(pistol->BeamHit());
    pistol->Run(true);
    polys.clear();
    pistol->UpdateGfx(2.12f, 0.02f, {}, {});
    // Still the two bursts of the laser above, since the record is never emptied: the pistol added
    // none.
    EXPECT_EQ(Particles(20).size(), 2u);
    ASSERT_EQ(OfKind(kvUserPoly_Beam).size(), 1u);
    EXPECT_FLOAT_EQ(OfKind(kvUserPoly_Beam)[0].scale, 2.0f);
    // The pull back of 6 runs along the beam, which climbs 10 over 100, so its share on z is 6 x
    // 0.995 = 5.97 and the end lies near 321.5.
    EXPECT_NEAR(OfKind(kvUserPoly_Beam)[0].vertices[0].Z, 315.5f + 6.0f * std::cos(std::atan2(10.0f, 100.0f)), 1.0f)
        << "ends on the target's body";
}

TEST_F(BeamWeapons, TheFreezerWrapsItsBeamInFourJaggedStrandsThatEndAtTheImpact) {
    const auto freezer = Make<FREEZER>(15);
    freezer->Tick(2.0f, SINGLEOBJECTWEAPON::NoTarget);
    freezer->Run(true);
    freezer->UpdateGfx(2.02f, 0.02f, {}, {});
    const FREEZER::Look& look = freezer->GetLook();
    // The layout behind the indexes below: 0 and 1 impact sprites, 2 the straight band, 3 to 34
    // the strands, 35 and 36 the nozzle sprites, 37 in total.
    ASSERT_EQ(polys.size(), 2u + 1u + 4u * 8u + 2u);
    EXPECT_FLOAT_EQ(polys[0].vertices.at(0).Alpha, 255.0f) << "impact sprite 1";
    EXPECT_FLOAT_EQ(polys[1].vertices.at(0).Alpha, 128.0f) << "impact sprite 2";
    const kvVector3 end{0, 50, 222};
    EXPECT_FLOAT_EQ(polys[2].scale, 5.12f);
    EXPECT_EQ(polys[2].vertices.at(0).U, 0.0f);
    EXPECT_EQ(polys[2].vertices.at(1).U, 1.0f);
    for (int strand = 0; strand < 4; ++strand) {
        SCOPED_TRACE(strand);
        for (int j = 0; j < 8; ++j) {
            // Strands follow one another, eight pieces each: strand 3, piece 7 is 3 + 24 + 7 = 34,
            // the last before the nozzle sprites.
            const beamweapon_test_Poly& band = polys.at(static_cast<std::size_t>(3 + strand * 8 + j));
            EXPECT_FLOAT_EQ(band.scale, 2.0f);
            const kvUserVertex& vertex = band.vertices.at(0);
            // The joints split the 178 units from nozzle to end into eighths of 22.25, so the
            // first lies at 377.75 and the eighth at 222.
            EXPECT_NEAR(vertex.Z, 400.0f - (400.0f - end.Z) * static_cast<float>(j + 1) / 8.0f, 0.05f);
            if (j == 7) {
                ExpectAt(vertex, end, 0.05f);
            } else {
                // Turned about the beam, always the strand's radius (2i + 3) from it on both axes.
                const float off = std::hypot(vertex.X, vertex.Y - 50.0f);
                // The turn keeps the distance from the beam, so the check needs no angle: strand 0
                // lies 3 x 1.414 = 4.24 away and strand 3 lies 9 x 1.414 = 12.73.
                EXPECT_NEAR(off, (2.0f * static_cast<float>(strand) + 3.0f) * std::sqrt(2.0f), 1e-3f);
            }
            // Index 2 + strand x 8 + j is the piece before this one. Its far vertex must be this
            // piece's near vertex, or the strand would show gaps; the first piece starts at the
            // nozzle.
            if (j > 0) ExpectAt(band.vertices.at(1), At(polys.at(static_cast<std::size_t>(2 + strand * 8 + j)).vertices[0]));
            else ExpectAt(band.vertices.at(1), {0, 50, 400});
        }
    }
    // These sizes are read back from the weapon's own look, as they are not fixed numbers a test
    // could state.
    EXPECT_FLOAT_EQ(polys[35].scale, look.muzzle1Scale);
    EXPECT_FLOAT_EQ(polys[36].scale, look.muzzle2Scale);
    EXPECT_FLOAT_EQ(polys[36].vertices.at(0).Alpha, 160.0f);
    const auto bursts = Particles(20);
    ASSERT_EQ(bursts.size(), 2u);
    EXPECT_FLOAT_EQ(bursts[0].colour[1], 200.0f) << "the effect colour";
}

// The glow lies at z 222. From 400 that leaves 178 units, which hold five whole steps of 32; from
// 242 it leaves 20, which hold none, so the strands vanish even at level 40.
TEST_F(BeamWeapons, TheRayGunsStrandsFollowItsLevelAndItsBeamsLength) {
    const struct {
        const char* name;
        int row;
        float nozzleZ;
        float width;
        std::size_t bands;
    } cases[] = {{"level 0: no strands", 16, 400.0f, 0.1f, 0u},
                 {"level 40: two strands of five", 34, 400.0f, 0.5f, 10u},
                 {"level 40, 20 from the glow: none", 34, 242.0f, 0.5f, 0u}};
    // Runs one gun for a single long frame and returns its width, since the gun is destroyed with
    // the lambda's parameter. At 4 pi a second, 0.25 s turns the phase by exactly pi.
    const auto draw = [&](auto gun, float nozzleZ) {
        gun->at.Translation.Z = nozzleZ;
        gun->Tick(2.0f, SINGLEOBJECTWEAPON::NoTarget);
        gun->Run(true);
        gun->UpdateGfx(2.25f, 0.25f, {}, {});
        EXPECT_NEAR(gun->GetSpinPhase(), 3.14159265f, 1e-5f) << "4 pi a second";
        return gun->GetBeamWidth();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        polys.clear();
        const float width = c.row == 16 ? draw(Make<RAYGUN>(16), c.nozzleZ) : draw(Make<RAYGUNPISTOL>(34), c.nozzleZ);
        EXPECT_FLOAT_EQ(width, c.width);
        const auto bands = OfKind(kvUserPoly_Beam);
        ASSERT_EQ(bands.size(), c.bands) << "no straight band";
        const auto sprites = OfKind(kvUserPoly_Point);
        ASSERT_EQ(sprites.size(), 2u);
        EXPECT_FLOAT_EQ(sprites[0].scale, c.width * 0.15f);
        EXPECT_FLOAT_EQ(sprites[1].scale, c.width * 0.1f);
        // With no bands the loop body never runs, so the rows without strands are covered by the
        // count above.
        for (std::size_t strand = 0; strand * 5 < bands.size(); ++strand) {
            for (std::size_t j = 0; j < 5; ++j) {
                const beamweapon_test_Poly& band = bands[strand * 5 + j];
                // Pieces widen away from the nozzle: at width 0.5 the first is 4 x 0.5 = 2.0 and
                // the fifth 4.8 x 0.5 = 2.4. The cast matters, as j / 5 in integers would always
                // be 0.
                EXPECT_FLOAT_EQ(band.scale, (static_cast<float>(j) / 5.0f + 4.0f) * c.width);
                EXPECT_EQ(band.vertices.at(0).U, 1.0f);
            }
            ExpectAt(bands[strand * 5 + 4].vertices[0], {0, 50, 400.0f - 32.0f * 5.0f}, 1e-2f);
            ExpectAt(bands[strand * 5].vertices[1], {0, 50, 400});
        }
        const auto glows = Particles(15);
        ASSERT_FALSE(glows.empty());
        // The particle record spans all rows, so `back()` picks this row's newest glow; the same
        // holds for the burst below.
        EXPECT_FLOAT_EQ(glows.back().size, c.width * 0.4f);
        EXPECT_EQ(glows.back().lifetime, 100u);
        EXPECT_FLOAT_EQ(Particles(20).back().size, c.width * 0.6f);
    }
}

TEST_F(BeamWeapons, TheFlameEmitsATrailPuffEachStepForOnePointTwoSecondsAfterTheLastTick) {
    const auto flamer = Make<FLAMETHROWER>(14);
    flamer->Tick(2.0f, SINGLEOBJECTWEAPON::NoTarget);
    // 1/32 is exact in binary, so the times add up without drift. After 38 frames 1.1875 s have
    // gone and some flame is left; the 39th frame passes 1.2.
    constexpr float step = 1.0f / 32.0f;  // more than 0.025 s: a puff each frame
    float time = 2.0f;
    std::size_t frames = 0;
    // The limit of 60 frames ends the loop even if the flame time should never run down.
    for (; frames < 60 && flamer->GetFlameTimeLeft() > 0.0f; ++frames) flamer->UpdateGfx(time += step, step, {}, {});
    EXPECT_EQ(frames, 39u) << "until 1.2 s have run down";
    const auto trails = Trails();
    ASSERT_EQ(trails.size(), 39u);
    const auto& arguments = trails[0]->GetArguments();
    ASSERT_EQ(arguments.size(), 7u);
    EXPECT_EQ(std::get<std::int32_t>(arguments[3]), 1);
    EXPECT_FLOAT_EQ(std::get<float>(arguments[4]), 900.0f) << "the flame speed";
    const float a = std::get<float>(arguments[5]), b = std::get<float>(arguments[6]);
    // Smaller and larger are compared, so the check does not depend on which of the two arguments
    // comes first.
    EXPECT_FLOAT_EQ(std::min(a, b), 1.5f) << "the block's last two floats, in the factory's order";
    EXPECT_FLOAT_EQ(std::max(a, b), 4.0f);
    // After the first puff each one reaches back to where the last has flown by now.
    EXPECT_NEAR(flamer->GetLastPreviousPoint().Z, 400.0f - step * 900.0f, 1e-2f);
    EXPECT_NEAR(flamer->GetLastEmissionPoint().Z, 400.0f, 1e-3f);
    EXPECT_FLOAT_EQ(flamer->GetLastEmissionTime(), time);

    // Out of flame: the restart is marked, and the next flame begins 20 in front.
    flamer->UpdateGfx(time += step, step, {}, {});
    // The frame that finds no flame time left emits nothing and only sets this mark.
    EXPECT_TRUE(flamer->RestartPending());
    EXPECT_EQ(Trails().size(), 39u);
    flamer->Tick(time, SINGLEOBJECTWEAPON::NoTarget);
    flamer->UpdateGfx(time += step, step, {}, {});
    ASSERT_EQ(Trails().size(), 40u);
    // 400 - 20 = 380. A puff that carried on from the last one would reach back to 371.875
    // instead, so this value shows that the restart was used.
    EXPECT_NEAR(flamer->GetLastPreviousPoint().Z, 380.0f, 1e-3f);
    EXPECT_FALSE(flamer->RestartPending());
    // A frame 0.02 s after the puff makes none.
    flamer->UpdateGfx(time += 0.02f, 0.02f, {}, {});
    // The step of 0.02 s is below the 0.025 s that a puff needs.
    EXPECT_EQ(Trails().size(), 40u);
}

class BeamWeaponsUnseen : public BeamWeapons {
protected:
    // Keeps the usual shot rows, so hits can still land while the world's effects are off.
    BeamWeaponsUnseen() : BeamWeapons(false) {}
};

TEST_F(BeamWeaponsUnseen, WithEffectsOffTheTicksStillHitButNothingIsDrawn) {
    shotworld_Target* target = Standing(0x91, 0, 300);
    const auto laser = Make<LASERRIFLE>(13);
    const auto flamer = Make<FLAMETHROWER>(14);
    laser->Tick(2.0f, 0x91, 20);
    flamer->Tick(2.0f, SINGLEOBJECTWEAPON::NoTarget);
    EXPECT_EQ(target->forces.size(), 1u);
    laser->Run(true);
    // Steps of 0.03 s, longer than a puff's interval, so with effects on the flame would have left
    // trails here.
    for (float t = 2.03f; t < 2.2f; t += 0.03f) {
        laser->UpdateGfx(t, 0.03f, {}, {});
        flamer->UpdateGfx(t, 0.03f, {}, {});
    }
    EXPECT_TRUE(polys.empty());
    EXPECT_TRUE(Particles(20).empty());
    EXPECT_TRUE(Trails().empty());
}

// ---- on the screen: the sample installation, its real engine and device (headless)

namespace beamweapon_sample_test {

// Unlike the held weapon above, this one keeps its own nozzle, so the beam starts at the model's
// bone.
class beamweapon_test_Rifle : public LASERRIFLE {
public:
    beamweapon_test_Rifle(HOSTCONTEXT* context, PLAYER* owner)
        : LASERRIFLE(context, owner, 0.0f, static_cast<std::uint16_t>(32013)) {}
    void Run(bool on) { streamRunning = on ? 1 : 0; }
};

class BeamSample : public actorobjectsample::ActorObjectSample {
protected:
    BeamSample() : ActorObjectSample("Kelvara Beam Test") {}

    // The base goes first because it provides the world that the context then points to. The
    // definitions must be loaded before a rifle is made from its row.
    void StartManager() override {
        ActorObjectSample::StartManager();
        Def::CreateDatabase();
        context_.worldManager = world.get();
        context_.showWeapon = 1;
    }
    // Undoes the set-up in reverse: the borrowed world pointer and the definitions go before the
    // base tears down the rest.
    void TearDown() override {
        context_.worldManager = nullptr;
        Def::DestroyDatabase();
        ActorObjectSample::TearDown();
    }
    // Frames through the camera, the weapon's visuals queued before each (a queued
    // polygon lives for one frame).
    void Frames(beamweapon_test_Rifle& rifle, const kvTransform& camera, int count) {
        // The weapon's seconds and the engine's milliseconds advance together, 0.016 and 16.
        // UpdateGfx comes before BeginFrame so that its polygons are queued for that frame.
        manager_->SetCameraTransform(&camera);
        for (int frame = 0; frame < count; ++frame) {
            time += 0.016f;
            rifle.UpdateGfx(time, 0.016f, {}, {});
            manager_->BeginFrame(engineWorld, clock += 16);
            manager_->EndFrame();
        }
    }
    // The pixel a world point shows, through the model's nozzle bone.
    testsupport::Rgb PixelAt(ACTOROBJECT& model, const kvVector3& at) {
        kvTransform bone;
        if (!model.FindBone("BONE02", bone)) return {-1, -1, -1};
        kvVector3 local;
        kvTransform_InverseTransformPoint(&bone, &at, &local);
        return PixelOf(model, "BONE02", local);
    }

    testsupport::WeaponOwner owner{&context_};
    float time = 1.0f;
};

TEST_F(BeamSample, TheSampleLaserRiflesBeamReachesTheWallOnTheScreenWithItsBursts) {
    const Def::Weapon* row = FindWeaponDef(13);
    ASSERT_NE(row, nullptr) << "the sample's laser rifle";
    ASSERT_NE(FindShotDef(9), nullptr);
    // Taken before the rifle exists. The block below ends the rifle's life, so the count can be
    // compared again afterwards.
    const int hotSpotRefs = Refs(*textures, 11, 3);
    {
        owner.placement = actorobjectsample::Identity();
        owner.placement.Translation = {60, 40, 128};
        beamweapon_test_Rifle rifle(&context_, &owner);
        EXPECT_EQ(Refs(*textures, 11, 3), hotSpotRefs + 1) << "the hot spot, held";
        ASSERT_NE(rifle.GetTexture(0), nullptr);
        ASSERT_NE(rifle.GetTexture(1), nullptr);
        ASSERT_NE(rifle.GetTexture(2), nullptr);
        float mods[6] = {1, 1, 0, 1, 1, 1};
        rifle.HandleMessage(WeaponMessage::SetActionMods, sizeof mods, mods);
        rifle.EnterFirstPerson();  // the view model has the nozzle bone
        rifle.Activate(time);
        // Activation takes time: 0.7 s are run through at once so that the rifle is ready to fire.
        rifle.Update(time += 0.7f, 0.7f, {}, {});
        ASSERT_TRUE(rifle.IsReady());
        ACTORFULLMOTIONOBJECT* hand = rifle.GetFirstPersonModel();
        ASSERT_NE(hand, nullptr);
        // A tick without a target, aimed along +z at room 1's far wall (z 256).
        kvTransform shot;
        // An unturned transform faces -z, so half a turn about y faces the shot toward +z.
        kvTransform_SetRotationY(&shot, 3.14159265f);
        kvVector3 forward;
        kvTransform_GetForward(&shot, &forward);
        ASSERT_NEAR(forward.Z, 1.0f, 1e-5f);
        rifle.Fire(time, 0.016f, shot, SINGLEOBJECTWEAPON::NoTarget, 0, 1, 0);

        // Looks along -x, across the beam, so that its whole length lies spread over the picture.
        const kvTransform camera = testsupport::Looking({200, 40, 190}, {-1, 0, 0});
        // Two frames with the stream still off pose the model and give the picture that the later
        // colours are compared with.
        Frames(rifle, camera, 2);
        kvTransform nozzle;
        ASSERT_TRUE(hand->FindBone("BONE02", nozzle));
        const kvVector3 start = nozzle.Translation;
        ASSERT_LT(start.Z, 200.0f);
        // The beam adds the rifle's red over the wall behind it, and its texture's bright
        // core saturates to white across the middle; nothing changes above it.
        const kvVector3 wall{start.X, start.Y, 250.0f};
        // Share 0 is the point near the wall and share 1 the nozzle, so 0.5 is the middle of the
        // beam.
        const auto along = [&](float share) {
            return kvVector3{wall.X + (start.X - wall.X) * share, wall.Y + (start.Y - wall.Y) * share,
                             wall.Z + (start.Z - wall.Z) * share};
        };
        const float shares[] = {0.2f, 0.3f, 0.5f, 0.7f, 0.8f};
        const kvVector3 above{start.X, start.Y + 10.0f, 200.0f};
        std::vector<testsupport::Rgb> before;
        for (const float share : shares) before.push_back(PixelAt(*hand, along(share)));
        const testsupport::Rgb aboveBefore = PixelAt(*hand, above);
        rifle.Run(true);
        Frames(rifle, camera, 2);
        for (std::size_t i = 0; i < std::size(shares); ++i) {
            SCOPED_TRACE(shares[i]);
            const testsupport::Rgb was = before[i], now = PixelAt(*hand, along(shares[i]));
            ASSERT_GE(was.r, 0) << "on the screen";
            // Exact comparison is sound here, as the value is the same literal taken from the
            // array.
            if (shares[i] == 0.5f) {
                EXPECT_TRUE(now.r >= 240 && now.g >= 240 && now.b >= 180) << now.r << " " << now.g << " " << now.b;
            } else {
                // Compares gains, not colours, since the wall behind has a colour of its own: red
                // must rise by 40 and by over 20 more than green or blue.
                EXPECT_GE(now.r - was.r, 40) << now.r << " was " << was.r;
                EXPECT_GT(now.r - was.r, now.g - was.g + 20);
                EXPECT_GT(now.r - was.r, now.b - was.b + 20);
            }
        }
        const testsupport::Rgb aboveNow = PixelAt(*hand, above);
        EXPECT_LE(std::abs(aboveNow.r - aboveBefore.r), 8) << "above the beam";
        // The impact's bursts at the wall, recorded by the world's particle system.
        std::size_t bursts = 0;
        for (const PARTICLESYS::Added& p : world->GetParticleSystem()->GetAdded()) {
            if (p.kind != 20) continue;
            ++bursts;
            EXPECT_NEAR(p.position.Z, 256.0f, 1.0f);
        }
        // The two frames drawn before Run(true) added no bursts, so the four belong to the two
        // frames after it.
        EXPECT_EQ(bursts, 2u * 2u) << "two bursts each frame the stream ran";
    }
    // The rifle was destroyed at the brace above, and the texture count is back where it began.
    EXPECT_EQ(Refs(*textures, 11, 3), hotSpotRefs) << "given back";
}

}  // namespace beamweapon_sample_test

}  // namespace
