// Close-combat weapons in a compiled world with recording targets: the action modifiers
// turned into the strike interval, the reach and the aiming record the owner gets; strikes
// at an aimed actor within and beyond the reach, at a wall ahead and at nothing; the damage
// record a struck target receives and the strike sound; the blades and sparks the laser
// swords and the electroshocker draw; and the classes the factory makes.
#include "worldactor/weapon/meleeweapons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/Engine/angles.h"
#include "fx/particlesys.h"
#include "gamebase/objectfactories.h"
#include "gamebase/weaponfactory.h"
#include "host/objectlog.h"
#include "platform/crt/crt.h"
#include "tests/support/queuedpolys.h"
#include "tests/support/shotworld.h"
#include "tests/support/weaponowner.h"

namespace {

// Matches the EntryId 9 rows of the two damage tables below and the -9 in weapon row 5's AmmoIds
// cell; GetDamageId reports it as the positive 9.
constexpr std::uint16_t meleeweapon_test_Damage = 9;

// A melee class that keeps the strikes it is asked for, then strikes as its class does.
template <class W>
class meleeweapon_test_Watched : public W {
public:
    // The type id is 32000 plus the row whatever class W is, so a laser sword made here with row 5
    // gets type id 32005 and reads the same cells as the fist does.
    meleeweapon_test_Watched(HOSTCONTEXT* context, PLAYER* owner, int row)
        : W(context, owner, 0.0f, static_cast<std::uint16_t>(32000 + row)) {}

    struct Struck {
        BASEWORLDACTOR* target;
        kvVector3 position;
        kvVector3 direction;
        float time;
    };
    // Update reaches this override through the virtual call, so a strike is recorded before the
    // class decides whether it does damage. An entry therefore means that a strike was asked for,
    // not that the target was hurt.
    bool Strike(BASEWORLDACTOR* target, const kvVector3& position, const kvVector3& direction, float time) override {
        strikes.push_back({target, position, direction, time});
        return W::Strike(target, position, direction, time);
    }
    // Grows for the life of one weapon and is not cleared by Update. The table-driven tests make a
    // new weapon for each case, so their counts start from zero.
    std::vector<Struck> strikes;
};

// These cells are written after the caller's, so they win over a cell of the same name in the
// argument. The row is taken by value, which lets the braced lists below be completed in place.
testfiles::DefinitionRow meleeweapon_test_Row(int id, testfiles::DefinitionRow cells) {
    cells["EntryId"] = std::to_string(id);
    cells["FpsModelId"] = "-1";
    cells["AttachmentModelId"] = "-1";
    cells["FireEffect"] = "";
    cells["MunitionActorId"] = "-1";
    return cells;
}

// 5: two strikes in 0.5 s with a gap of 1, range 10 (a reach of 480), its own damage 9 and
// the effect colour (10, 20, 30); 7: no strikes in its row at all.
std::vector<testsupport::ShotDefinitions::Table> meleeweapon_test_Tables() {
    // Row 5 gives the numbers the tests work with: a damage factor of 2 x 2 strikes = 4, and a
    // shot time of 0.25 and a gap of 0.5 for each strike. Row 7 leaves out ShotGap and has a
    // ShotCount of 0, to show the interval still comes out finite and positive.
    return {{"Weapons.csv",
             {meleeweapon_test_Row(5, {{"DamageModifier", "2"}, {"ShotCount", "2"}, {"ShotTime", "0.5"},
                                       {"ShotGap", "1"}, {"Range", "10"}, {"AimingSpeed", "2"}, {"MinTarget", "4"},
                                       {"MaxTarget", "10"}, {"Recoil", "3"}, {"AmmoIds", "\"-9\""},
                                       {"FxColorRed", "10"}, {"FxColorGreen", "20"}, {"FxColorBlue", "30"},
                                       {"BaseComponent", "5"}}),
              meleeweapon_test_Row(7, {{"ShotCount", "0"}, {"ShotTime", "0.4"}, {"Range", "10"}})}},
            {"Damage.csv", {{{"EntryId", "9"}, {"Type", "1"}}}},
            {"DamageInstants.csv", {{{"EntryId", "9"}, {"Value", "20"}, {"Type", "1"}}}}};
}

// Fixture for weapons driven by hand: Mods sets the action modifiers, Ready draws the weapon, Pull
// asks for a strike, and the weapon's Update then carries it out. The tests pass the times
// themselves, so they must keep them rising and far enough apart for the shot interval.
class MeleeWorld : public testsupport::ShotWorld {
protected:
    explicit MeleeWorld(bool effects = false)
        : ShotWorld(effects, DefaultRows(), meleeweapon_test_Tables()) {
        world.world->Frame(1000);
        world.context.showWeapon = 1;
    }

    // The weapon keeps a pointer to the fixture's owner, which outlives it because the tests hold
    // the weapon in a local variable.
    template <class W = FIST>
    std::unique_ptr<meleeweapon_test_Watched<W>> Make(int row = 5) {
        return std::make_unique<meleeweapon_test_Watched<W>>(&world.context, &owner, row);
    }
    // Message 1005 with Dmg, Aim, Trg, Frq, Hnd and Rng.
    static std::int32_t Mods(MELEEWEAPON& weapon, std::vector<float> values) {
        // The size is given in bytes, so six floats make 24. The values come in by value, which
        // gives the handler a writable buffer of its own. It answers 1 when the modifiers are
        // taken and 0 when there are too few.
        return weapon.HandleMessage(WeaponMessage::SetActionMods, static_cast<std::int32_t>(values.size() * 4),
                                    values.data());
    }
    // Drawn at 1 and ready at 1.6.
    static void Ready(MELEEWEAPON& weapon) {
        // Time must not run backwards after this, so the tests pull at 3 s or later. The ASSERT
        // leaves just this helper when it fails; the calling test carries on.
        weapon.Activate(1.0f);
        weapon.Update(1.6f, 0.6f, {}, {});
        ASSERT_TRUE(weapon.IsReady());
    }
    // The owner's own trigger, aimed at the target with the height byte and quality.
    static bool Pull(MELEEWEAPON& weapon, float time, std::uint32_t target, BYTE flag = 0, float quality = 1.0f) {
        // True means that the trigger took the pull, not that something was hit: a target out of
        // reach or gone from the world still gives true. The strike itself waits for the next
        // Update and starts from the position and angles given there, not from the fixed ones
        // passed here.
        return weapon.Shoot(time, {0, 0, 0}, {0, 0, -1}, target, flag, quality, 0.0f, 1, 77);
    }
    // The particle system's list keeps what earlier frames added, so a count that stays the same
    // between two calls means nothing new was thrown. The entries are copies and stay valid when
    // more are added.
    std::vector<PARTICLESYS::Added> Particles(std::uint16_t kind) const {
        std::vector<PARTICLESYS::Added> out;
        if (const PARTICLESYS* system = world.world->GetParticleSystem())
            for (const PARTICLESYS::Added& p : system->GetAdded())
                if (p.kind == kind) out.push_back(p);
        return out;
    }
    // In the order they were made, so back() is the newest sound. The pointers belong to the
    // effects list, not to the caller.
    static std::vector<const RECORDEDWORLDGFX*> Sounds() {
        std::vector<const RECORDEDWORLDGFX*> out;
        for (const RECORDEDWORLDGFX* e : testsupport::shotworld_Effects())
            if (std::string(e->GetClassName()) == "SOUNDFX") out.push_back(e);
        return out;
    }

    // Constructed after the base's world, whose context it is given, and destroyed before it.
    testsupport::WeaponOwner owner{&world.context};
};

class MeleeEffects : public MeleeWorld {
protected:
    MeleeEffects() : MeleeWorld(true) {}
};

// ---- the action modifiers

TEST_F(MeleeWorld, TheModifiersGiveTheOwnerTheAimingRecordItsGoldenBytes) {
    const auto fist = Make();
    // Dmg 1.5, Aim 1, Trg 0, Frq 1, Hnd 0.6, Rng 2 (counts as 1.25).
    EXPECT_EQ(Mods(*fist, {1.5f, 1.0f, 0.0f, 1.0f, 0.6f, 2.0f}), 1);
    // Counts are used as well as the last message because the owner records each message it
    // receives; one call to Mods must send exactly one aiming record.
    ASSERT_EQ(owner.Count(WeaponOwnerMessage::Aiming), 1u);
    // A reference into the owner's list, used up before the next Mods call adds another message.
    const testsupport::OwnerMessage& sent = owner.messages.back();
    ASSERT_EQ(sent.code, WeaponOwnerMessage::Aiming);
    // speed 0.8, flags 1 and 0, target 8 to 16, target speed 0.8, reach 600, upthrow 3, class 1.
    const unsigned char golden[32] = {0xcd, 0xcc, 0x4c, 0x3f, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                                      0x41, 0x00, 0x00, 0x80, 0x41, 0xcd, 0xcc, 0x4c, 0x3f, 0x00, 0x00,
                                      0x16, 0x44, 0x00, 0x00, 0x40, 0x40, 0x01, 0x00, 0x00, 0x00};
    // The whole record is compared, not its fields one by one, so the order and width of the
    // fields count too. The four bytes after the speed must be 1, 0, 0, 0, which means leftover
    // filler would fail here. The reach of 600 is the row's 480 x 1.25, the cap on the range
    // modifier of 2.
    ASSERT_EQ(sent.data.size(), sizeof golden);
    EXPECT_EQ(std::memcmp(sent.data.data(), golden, sizeof golden), 0);
    EXPECT_FLOAT_EQ(fist->GetDamageFactor(), 1.5f * 4.0f) << "the row's 2, doubled for its two strikes";
    EXPECT_FLOAT_EQ(fist->GetReach(), 600.0f);

    // Fewer than six modifiers change nothing and tell the owner nothing.
    float five[5] = {9, 9, 9, 9, 9};
    // Five floats are 20 bytes, short of the 24 needed. The 9s would show up in the damage factor
    // if even a part of the block were applied.
    EXPECT_EQ(fist->HandleMessage(WeaponMessage::SetActionMods, sizeof five, five), 0);
    EXPECT_EQ(owner.Count(WeaponOwnerMessage::Aiming), 1u);
    EXPECT_FLOAT_EQ(fist->GetDamageFactor(), 6.0f);

    // No aim modifier would divide by zero, and a modifier that is not a number counts as 0.
    EXPECT_EQ(Mods(*fist, {std::nanf(""), 0.0f, 0.0f, 1.0f, 0.6f, 1.0f}), 1);
    WEAPONAIMINGRECORD aiming;
    ASSERT_EQ(owner.messages.back().data.size(), sizeof aiming);
    // Copied out instead of cast, since the message data is plain bytes with no promise of a
    // record's alignment.
    std::memcpy(&aiming, owner.messages.back().data.data(), sizeof aiming);
    EXPECT_FLOAT_EQ(aiming.targetSpeed, 1.0f);
    EXPECT_FLOAT_EQ(fist->GetDamageFactor(), 0.0f);
    EXPECT_FLOAT_EQ(fist->GetActionMods()[0], 0.0f);
}

TEST_F(MeleeWorld, TheFrequencyModifierSetsTheGapAndTheIntervalTheTriggerKeeps) {
    // The expected intervals fit a gap per strike of 0.5 x (1.4 - frequency), cut off at zero:
    // frequency 1 gives 0.2 and (0.25 + 0.2) x 2 + 0.05 = 0.95 s, frequency 0 gives 0.7 and 1.95
    // s, and 1.4 gives no gap and 0.55 s. For row 7 it is one strike of 0.4 plus 0.05.
    const struct {
        int row;
        float frq;
        float interval;
    } cases[] = {
        {5, 1.0f, (0.25f + 0.2f) * 2 + 0.05f},
        {5, 0.0f, (0.25f + 0.7f) * 2 + 0.05f},
        {5, 1.4f, 0.55f},  // no gap: the shot time and 0.05
        {5, 2.0f, 0.55f},  // never a negative gap
        {7, 1.0f, 0.45f},  // a row without strikes counts as one
    };
    float time = 2.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.row << " " << c.frq);
        const auto weapon = Make(c.row);
        Mods(*weapon, {1, 1, 0, c.frq, 1, 1});
        EXPECT_NEAR(weapon->GetShotInterval(), c.interval, 1e-5f);
        EXPECT_GE(weapon->GetGapPart(), 0.0f);
        Ready(*weapon);
        time += 5.0f;
        ASSERT_TRUE(Pull(*weapon, time, SINGLEOBJECTWEAPON::NoTarget));
        // The refused pull must not restart the interval: the next one comes just 0.02 s later and
        // is accepted, since it is measured from the first pull.
        EXPECT_FALSE(Pull(*weapon, time + c.interval - 0.01f, SINGLEOBJECTWEAPON::NoTarget)) << "too soon";
        EXPECT_TRUE(Pull(*weapon, time + c.interval + 0.01f, SINGLEOBJECTWEAPON::NoTarget));
    }
}

// ---- strikes at an aimed actor

TEST_F(MeleeWorld, AnAimedStrikeHitsOnlyWithinTheReachWhichTheRangeModifierScales) {
    auto log = std::make_shared<OBJECTLOG>();
    ASSERT_TRUE(log->Open("melee"));
    // The comparison is strict, distance below reach. The reaches are 480 for modifier 1, 600 for
    // 2 after the cap, 240 for 0.5, and 0 for -1, where a distance of 1 is already too far. Four
    // of the seven cases miss, which is the number of log lines counted at the end.
    const struct {
        float rng;
        float distance;
        bool hit;
    } cases[] = {
        {1.0f, 479.0f, true},  {1.0f, 480.0f, false},  // exactly at the reach misses
        {2.0f, 599.0f, true},  {2.0f, 600.0f, false},  // capped at 1.25
        {0.5f, 239.0f, true},  {0.5f, 241.0f, false},  // half
        {-1.0f, 1.0f, false},                           // a negative one reaches nothing
    };
    std::uint32_t id = 40;
    float time = 2.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rng << " at " << c.distance);
        // Placed c.distance beyond z -100, the position given to Update below. Measured from the
        // origin passed to Pull, the 479 case would be 579 away and miss. Each case has its own
        // id, so a target left from an earlier case is not the one aimed at.
        testsupport::shotworld_Target* target = Add(++id, {0, 0, -100.0f - c.distance});
        ASSERT_NE(target, nullptr);
        const auto fist = Make();
        fist->SetLog(log);
        Mods(*fist, {1, 1, 0, 1, 1, c.rng});
        Ready(*fist);
        time += 5.0f;
        // The owner is shared by the weapons of all the cases, so the count is compared with its
        // value before this pull.
        const std::size_t prepared = owner.Count(WeaponOwnerMessage::ShotMade);
        ASSERT_TRUE(Pull(*fist, time, id, 2, 0.5f));
        // The pending strike is carried out here. A pitch of 10 is passed so that the direction of
        // the strike can be told from a plain forward vector.
        fist->Update(time + 0.02f, 0.02f, {0, 0, -100}, {10, 0, 0});
        fist->SetLog(nullptr);
        EXPECT_FALSE(fist->ShotPending());
        EXPECT_EQ(owner.Count(WeaponOwnerMessage::ShotMade), prepared + 1) << "the strike is shown, hit or not";
        EXPECT_EQ(fist->StrikeInProgress(), true);
        EXPECT_GE(fist->GetReach(), 0.0f);
        ASSERT_EQ(fist->strikes.size(), c.hit ? 1u : 0u);
        ASSERT_EQ(target->damages.size(), c.hit ? 1u : 0u);
        if (!c.hit) continue;
        const auto& strike = fist->strikes[0];
        EXPECT_EQ(strike.target, target);
        // The target stands at height 0 and the height byte is 2, so 3 x 2 = 6.
        EXPECT_FLOAT_EQ(strike.position.Y, 6.0f) << "raised by 3 x the height byte";
        EXPECT_FLOAT_EQ(strike.position.Z, -100.0f - c.distance);
        kvVector3 back;
        AnglesToDirection(-10.0f, 0.0f, &back);
        EXPECT_NEAR(strike.direction.Y, back.Y, 1e-5f) << "the owner's angles negated";
        const DAMAGEINFO& damage = target->damages[0];
        EXPECT_EQ(damage.DmgID, meleeweapon_test_Damage) << "the row's own damage";
        EXPECT_EQ(damage.WeaponID, 5);
        EXPECT_EQ(damage.Height, 2);
        EXPECT_EQ(damage.DamageType, DAMAGEINFO::TypeDirect);
        // With a quality of 0.5 the first factor is 0.9 + 0.05 = 0.95, and the damage factor is 4
        // at modifier 1, so 3.8. The energy below is the damage row's 20 x 3.8 = 76.
        EXPECT_FLOAT_EQ(damage.DmgFac, 0.95f * 4.0f) << "(0.9 + 0.1 x the aim quality) x the damage factor";
        ASSERT_EQ(damage.EnergyCount, 1);
        EXPECT_FLOAT_EQ(damage.Energies[0].amount, 20.0f * 0.95f * 4.0f);
        EXPECT_EQ(target->forces.size(), 1u);
    }
    // The weapons that used the log are gone by now, so this ends the log before its file is read
    // back.
    log.reset();
    const std::string text = testfiles::ReadFile(world.logs / "logs" / "melee_00.log");
    std::size_t misses = 0;
    // Each search starts one character past the last match, which moves it on and ends at npos.
    for (std::size_t at = text.find("MELEEWEAPON: Distance to far!"); at != std::string::npos;
         at = text.find("MELEEWEAPON: Distance to far!", at + 1))
        ++misses;
    EXPECT_EQ(misses, 4u) << text;
    EXPECT_NE(text.find("MELEEWEAPON - Message 'SetActionMods' received ..."), std::string::npos);
    // Comes from the case with modifier 0.5: 480 x 0.5.
    EXPECT_NE(text.find("Range: \t\t240.000"), std::string::npos) << text;
}

TEST_F(MeleeWorld, AStrikeAtAnActorThatHasGoneStrikesNothingButIsShown) {
    const auto fist = Make();
    Mods(*fist, {1, 1, 0, 1, 1, 1});
    Ready(*fist);
    // No actor 99 exists yet. The trigger does not look for it; Update does, finds nothing, and
    // still tells the owner that a strike was made.
    ASSERT_TRUE(Pull(*fist, 3.0f, 99));
    fist->Update(3.02f, 0.02f, {0, 0, -100}, {});
    EXPECT_TRUE(fist->strikes.empty());
    EXPECT_EQ(owner.Count(WeaponOwnerMessage::ShotMade), 1u);
    // The record of the strike is no longer aimed: a later strike at actor 99 does nothing.
    testsupport::shotworld_Target* late = Add(99, {0, 0, -110});
    ASSERT_NE(late, nullptr);
    // Called directly and just ten units from the striker, well within the reach of 480, so
    // distance cannot be what spares the target. The Update above has used up the aimed record,
    // and without it a strike carries no damage.
    fist->Strike(late, late->GetPosition(), {0, 0, 1}, 3.1f);
    EXPECT_TRUE(late->damages.empty());
}

// ---- strikes at nothing aimed

TEST_F(MeleeWorld, AnUnaimedStrikeSweepsFortyUnitsAheadAndStrikesTheWallItMeets) {
    // Yaw 180 looks along +z and yaw 0 along -z. From z 180 a sweep of forty would end at 220,
    // past the wall at 200; turned round it ends at 140 in the open.
    const struct {
        const char* name;
        kvVector3 at;
        kvVector3 angles;  // pitch, yaw
        bool wall;
    } cases[] = {
        {"twenty short of the wall, facing it", {0, 50, 180}, {0, 180, 0}, true},
        {"facing away from it", {0, 50, 180}, {0, 0, 0}, false},
        {"in the open", {600, 100, -20}, {0, 0, 0}, false},
    };
    float time = 2.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto fist = Make();
        Mods(*fist, {1, 1, 0, 1, 1, 1});
        Ready(*fist);
        time += 5.0f;
        const std::size_t prepared = owner.Count(WeaponOwnerMessage::ShotMade);
        ASSERT_TRUE(Pull(*fist, time, SINGLEOBJECTWEAPON::NoTarget));
        fist->Update(time + 0.02f, 0.02f, c.at, c.angles);
        EXPECT_EQ(owner.Count(WeaponOwnerMessage::ShotMade), prepared + 1) << "shown either way";
        EXPECT_FALSE(fist->ShotPending());
        ASSERT_EQ(fist->strikes.size(), c.wall ? 1u : 0u);
        if (!c.wall) continue;
        const auto& strike = fist->strikes[0];
        EXPECT_EQ(strike.target, nullptr);
        // The position is that of the swept box, which stops 5 short of the wall at 200 when its
        // front touches.
        EXPECT_NEAR(strike.position.Z, 195.0f, 1.0f) << "the box's front at the wall";
        EXPECT_NEAR(strike.direction.Z, -1.0f, 1e-4f) << "the wall's normal";
        EXPECT_FLOAT_EQ(strike.time, time + 0.02f);
    }
}

TEST_F(MeleeWorld, TheSweepPassesThroughTheStrikersOwnBody) {
    const auto fist = Make();
    Mods(*fist, {1, 1, 0, 1, 1, 1});
    Ready(*fist);
    // The owner's body stands right ahead; a stranger's body just beyond it.
    Body(owner.Actor(), {585, 0, -45}, {615, 200, -35});
    // The sweep runs from z -20 to -60 and the owner's body fills -45 to -35, right in its path.
    // If the owner were not left out, this pull would record a strike on it.
    ASSERT_TRUE(Pull(*fist, 3.0f, SINGLEOBJECTWEAPON::NoTarget));
    fist->Update(3.02f, 0.02f, {600, 100, -20}, {});
    EXPECT_TRUE(fist->strikes.empty()) << "its own body is no wall";

    testsupport::shotworld_Target* stranger = Standing(60, 600, -50, 0, 200);
    ASSERT_NE(stranger, nullptr);
    // One second after the first pull, just past the 0.95 s interval of frequency 1. A shorter
    // step would be refused.
    ASSERT_TRUE(Pull(*fist, 4.0f, SINGLEOBJECTWEAPON::NoTarget));
    fist->Update(4.02f, 0.02f, {600, 100, -20}, {});
    ASSERT_EQ(fist->strikes.size(), 1u);
    EXPECT_EQ(fist->strikes[0].target, nullptr) << "an unaimed strike damages nobody";
    EXPECT_TRUE(stranger->damages.empty());
}

// ---- the strike sound

TEST_F(MeleeEffects, OneStrikeInFourSoundsWhetherOrNotItsTargetIsStillTheAimedOne) {
    testsupport::shotworld_Target* aimed = Add(41, {0, 0, -120});
    testsupport::shotworld_Target* other = Add(42, {0, 0, -130});
    ASSERT_TRUE(aimed && other);
    const auto fist = Make();
    Mods(*fist, {1, 1, 0, 1, 1, 1});
    Ready(*fist);
    // No Update follows, so the aimed record stays in place and the direct Strike calls below can
    // use it again and again.
    ASSERT_TRUE(Pull(*fist, 3.0f, 41));
    std::size_t rings = 0, quiet = 0;
    for (unsigned seed = 1; seed <= 24; ++seed) {
        SCOPED_TRACE(seed);
        // The generator is seeded twice with the same value: first to work out what the strike
        // will draw, then to let the strike draw it. This ties the strike to its order of draws,
        // the one-in-four choice first and the pitch second; another draw before or between them
        // would break the expectations.
        crt::srand(seed);
        const bool ring = (crt::rand() & 3) == 0;
        const int pitch = crt::rand() & 255;
        crt::srand(seed);
        const std::size_t before = Sounds().size();
        // Odd seeds strike the other actor and even seeds the aimed one, so 24 seeds give twelve
        // strikes each and the twelve damage records expected below.
        BASEWORLDACTOR* struck = seed % 2 ? static_cast<BASEWORLDACTOR*>(other) : aimed;
        EXPECT_TRUE(fist->Strike(struck, {0, 10, -120}, {0, 0, 1}, 3.1f));
        ASSERT_EQ(Sounds().size(), before + (ring ? 1u : 0u));
        (ring ? rings : quiet) += 1;
        if (!ring) continue;
        const std::vector<GFXARGUMENT>& args = Sounds().back()->GetArguments();
        ASSERT_EQ(args.size(), 8u);
        EXPECT_EQ(std::get<std::uint16_t>(args[0]), 1);
        EXPECT_EQ(std::get<std::uint16_t>(args[1]), 6);
        EXPECT_EQ(std::get<std::uint8_t>(args[2]), 1) << "at a place";
        EXPECT_EQ(std::get<float>(args[4]), 300.0f);
        EXPECT_EQ(std::get<float>(args[6]), 0.9f);
        // The second draw is 0 to 255, so the value runs from 0.75 to just under 1.25.
        EXPECT_FLOAT_EQ(std::get<float>(args[7]), 0.75f + static_cast<float>(pitch) / 512.0f);
    }
    EXPECT_GT(rings, 0u);
    EXPECT_GT(quiet, 0u);
    EXPECT_TRUE(other->damages.empty()) << "not the aimed actor: no damage record";
    EXPECT_EQ(aimed->damages.size(), 12u) << "the aimed one every time";
    // Strike alone does not begin the swing; in the aimed test above it was in progress after
    // Update.
    EXPECT_FALSE(fist->StrikeInProgress());
}

// ---- blades and sparks

class MeleeDrawn : public MeleeEffects {
protected:
    // Beams that start at the hand therefore run from z -100 towards lower z, which lets Drawn
    // tell their length from the z extent alone.
    MeleeDrawn() { owner.placement.Translation = {0, 0, -100}; }  // forward -z, as the camera looks

    // The z extents of the beams drawn, and the number of sprites, of one frame.
    struct Frame {
        std::vector<float> beams;
        std::size_t sprites = 0;
    };
    // Sorts the drawn polygons by depth: one that spans more than 0.5 in z is a beam along the
    // blade, a flatter one is a sprite. The lengths are put in rising order so the tests do not
    // depend on the order of drawing. Each call sees what was queued since the one before.
    Frame Drawn() {
        Frame frame;
        for (const testsupport::QueuedPoly& poly : polys.Draw()) {
            float low = poly.xyz[2], high = poly.xyz[2];
            for (std::size_t i = 2; i < poly.xyz.size(); i += 3) {
                low = std::min(low, poly.xyz[i]);
                high = std::max(high, poly.xyz[i]);
            }
            if (high - low > 0.5f) frame.beams.push_back(high - low);
            else ++frame.sprites;
        }
        std::sort(frame.beams.begin(), frame.beams.end());
        return frame;
    }
    // Gives back a weapon whose swing has just begun, in the open so that nothing is hit. Pull and
    // Update share the time 3.0, which leaves the swing timer at its full value. EXPECT is used
    // because ASSERT cannot stand in a function that returns a value.
    template <class W>
    std::unique_ptr<meleeweapon_test_Watched<W>> Struck(int row = 5) {
        auto weapon = Make<W>(row);
        Mods(*weapon, {1, 1, 0, 1, 1, 1});
        Ready(*weapon);
        EXPECT_TRUE(Pull(*weapon, 3.0f, SINGLEOBJECTWEAPON::NoTarget));
        weapon->Update(3.0f, 0.02f, {600, 100, -20}, {});
        return weapon;
    }

    testsupport::QueuedPolys polys{world.engineManager.GetEngine()};
};

TEST_F(MeleeDrawn, TheLaserSwordDrawsItsBladeInThreeSegmentsWithItsGlows) {
    const auto sword = Make<LASERSWORD>();
    Ready(*sword);
    sword->UpdateGfx(2.0f, 0.02f, {}, {});
    const Frame frame = Drawn();
    ASSERT_EQ(frame.beams.size(), 3u);
    EXPECT_NEAR(frame.beams[0], 6.0f, 0.01f);
    EXPECT_NEAR(frame.beams[1], 6.0f, 0.01f);
    EXPECT_NEAR(frame.beams[2], 26.0f, 0.01f);
    EXPECT_EQ(frame.sprites, 4u) << "the glow along the blade and three at its root";

    // Switched off after a frame that did draw, so the empty result comes from the flag and not
    // from a sword that was not ready.
    world.context.effectsOn = 0;
    sword->UpdateGfx(2.1f, 0.02f, {}, {});
    EXPECT_TRUE(polys.Draw().empty()) << "no visuals with effects off";
}

TEST_F(MeleeDrawn, TheBigLaserSwordHasAGuardAndThrowsSparksForASecondAndAHalfAfterAStrike) {
    const auto sword = Struck<BIGLASERSWORD>();
    EXPECT_FLOAT_EQ(sword->GetSwingTimer(), 1.5f);
    sword->UpdateGfx(3.1f, 0.1f, {}, {});
    const Frame frame = Drawn();
    ASSERT_EQ(frame.beams.size(), 5u);
    EXPECT_NEAR(frame.beams[0], 5.0f, 0.01f) << "the guard's two arms";
    EXPECT_NEAR(frame.beams[1], 5.0f, 0.01f);
    EXPECT_NEAR(frame.beams[2], 8.0f, 0.01f);
    EXPECT_NEAR(frame.beams[3], 8.0f, 0.01f);
    EXPECT_NEAR(frame.beams[4], 45.0f, 0.01f);
    EXPECT_EQ(frame.sprites, 4u);
    const auto sparks = Particles(23);
    ASSERT_EQ(sparks.size(), 6u);
    // Place and lifetime are random within bounds, so ranges are checked; colour and size are
    // fixed and checked exactly.
    for (const PARTICLESYS::Added& spark : sparks) {
        EXPECT_GE(spark.position.Z, -180.0f) << "along the blade, up to 80 on";
        EXPECT_LE(spark.position.Z, -100.0f);
        EXPECT_FLOAT_EQ(spark.colour[0], 10.0f) << "the effect colour";
        EXPECT_FLOAT_EQ(spark.colour[3], 128.0f);
        EXPECT_FLOAT_EQ(spark.size, 0.4f);
        EXPECT_GE(spark.lifetime, 120u);
        EXPECT_LT(spark.lifetime, 240u);
    }
    // The first update left 1.4 s of the swing, less than this step of 1.5 s. The time is taken
    // off before sparks are thrown, so this frame adds none and the total stays at 6.
    sword->UpdateGfx(4.6f, 1.5f, {}, {});
    EXPECT_EQ(Particles(23).size(), 6u) << "the swing is over";
    EXPECT_EQ(Drawn().beams.size(), 5u) << "the blade stays";
}

TEST_F(MeleeDrawn, TheElectroshockerSparksForASecondAfterAStrike) {
    const auto shocker = Make<ELECTROSHOCKER>();
    Ready(*shocker);
    shocker->UpdateGfx(2.0f, 0.02f, {}, {});
    EXPECT_TRUE(Particles(15).empty()) << "no sparks before a strike";

    ASSERT_TRUE(Pull(*shocker, 3.0f, SINGLEOBJECTWEAPON::NoTarget));
    shocker->Update(3.0f, 0.02f, {600, 100, -20}, {});
    EXPECT_FLOAT_EQ(shocker->GetSparkTimer(), 1.0f);
    // Takes 0.1 s off the spark timer and leaves 0.9 s, so the step of 1 s further down runs it
    // out and adds no glow.
    shocker->UpdateGfx(3.1f, 0.1f, {}, {});
    const auto glow = Particles(15);
    ASSERT_EQ(glow.size(), 2u);
    EXPECT_FLOAT_EQ(glow[0].size, 0.5f);
    EXPECT_FLOAT_EQ(glow[1].size, 0.25f);
    EXPECT_EQ(glow[0].lifetime, 10u);
    EXPECT_FLOAT_EQ(glow[0].position.Z, -100.0f) << "at the hand";
    const auto sparks = Particles(23);
    ASSERT_EQ(sparks.size(), 2u);
    for (const PARTICLESYS::Added& spark : sparks) {
        EXPECT_FLOAT_EQ(spark.size, 0.4f);
        EXPECT_FLOAT_EQ(spark.colour[3], 128.0f);
        EXPECT_GE(spark.lifetime, 200u);
        EXPECT_LT(spark.lifetime, 400u);
        EXPECT_LE(std::fabs(spark.position.Z + 100.0f), 2.0f) << "a step of 0 or 1 per axis, twice";
    }
    shocker->UpdateGfx(4.1f, 1.0f, {}, {});
    EXPECT_EQ(Particles(15).size(), 2u) << "the second is over";
}

// ---- what the factory makes

template <class T>
bool meleeweapon_test_Is(const COMPONENT* made) {
    // A plain function for each class, so the table below can hold it as a pointer. A null
    // component gives false, so a type the factory does not make fails the check instead of
    // crashing.
    return dynamic_cast<const T*>(made) != nullptr;
}

TEST_F(MeleeWorld, TheFactoryMakesEachMeleeClassShownInThirdPersonAndKindOneFromTheCustomBlock) {
    static constexpr CREATORMAKER makers[] = {MakeWeaponCreator};
    // Registers the weapon creator for the length of this test.
    testsupport::ScopedRegistry weapons{makers};
    const struct {
        std::uint32_t typeId;
        bool (*is)(const COMPONENT*);
        bool knife;
    } cases[] = {
        {32005, meleeweapon_test_Is<FIST>, false},          {32008, meleeweapon_test_Is<BASEBALLBAT>, false},
        {32009, meleeweapon_test_Is<KNIFE>, true},          {32018, meleeweapon_test_Is<COMBATKNIFE>, true},
        {32019, meleeweapon_test_Is<STILETTO>, true},       {32020, meleeweapon_test_Is<DOUBLESWORD>, true},
        {32021, meleeweapon_test_Is<CLAW>, true},           {32028, meleeweapon_test_Is<KNUCKLES>, true},
        {32029, meleeweapon_test_Is<BRASSKNUCKLES>, true},  {32030, meleeweapon_test_Is<JUNKKNIFE>, true},
        {32031, meleeweapon_test_Is<ELECTROSHOCKER>, false}, {32036, meleeweapon_test_Is<LASERSWORD>, false},
        {32037, meleeweapon_test_Is<BIGLASERSWORD>, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeId);
        // For a direct type id the data is the owner itself with a size of 0, and the row is the
        // type id less 32000. The indirect and custom ids further down take a 16-byte record that
        // holds the owner's address instead.
        std::unique_ptr<COMPONENT> made(CreateWeapon(&world.context, 6, c.typeId, 0, 0,
                                                     reinterpret_cast<const std::byte*>(&owner), 1.0f));
        ASSERT_TRUE(c.is(made.get()));
        const auto* weapon = dynamic_cast<const MELEEWEAPON*>(made.get());
        ASSERT_NE(weapon, nullptr);
        EXPECT_EQ(dynamic_cast<const KNIFEWEAPON*>(weapon) != nullptr, c.knife);
        EXPECT_EQ(weapon->GetOwnerPlayer(), &owner);
        EXPECT_EQ(weapon->GetWeaponRowId(), c.typeId - 32000);
        EXPECT_TRUE(weapon->IsThirdPerson());
    }

    // A row of its own through the indirection: the fist's class with weapon 5's row.
    const auto indirect = WeaponIndirectionRecord{&owner, 32005, 32005}.Bytes();
    // The type id 32999 names no class of its own; class and row come from the record's two ids.
    // The damage id of 9 shows that row 5 was read.
    std::unique_ptr<COMPONENT> fist(CreateWeapon(&world.context, 6, 32999, 0, 16, indirect.data(), 1.0f));
    ASSERT_NE(dynamic_cast<FIST*>(fist.get()), nullptr);
    EXPECT_EQ(dynamic_cast<FIST*>(fist.get())->GetDamageId(), meleeweapon_test_Damage) << "the row's own damage";

    const auto bytes = CustomWeaponRecord{&owner, 32005, 1}.Bytes();
    // Here the record's last value is the kind, 1, which picks the custom melee class, while 32005
    // still supplies row 5 and its damage.
    std::unique_ptr<COMPONENT> custom(CreateWeapon(&world.context, 6, 33000, 0, 16, bytes.data(), 1.0f));
    const auto* weapon = dynamic_cast<const CUSTOMMELEEWEAPON*>(custom.get());
    ASSERT_NE(weapon, nullptr);
    EXPECT_EQ(weapon->GetOwnerPlayer(), &owner);
    EXPECT_EQ(weapon->GetWeaponRowId(), 5);
    EXPECT_EQ(weapon->GetDamageId(), meleeweapon_test_Damage);
    EXPECT_FALSE(weapon->IsThirdPerson()) << "its view is not set when made";
}

}  // namespace
