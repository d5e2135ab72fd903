// The damage-over-time, shield, nanite and boost effects on a carrier player in a loaded
// world: ticks as the player's list drives them, what reaches the player's damage, the
// shields' pools, the nanite wear, the boost, the effect query and their particles.
#include "worldactor/shot/doteffects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "engine/World/light.h"
#include "fx/particlesys.h"
#include "gamebase/actorfullmotionobject.h"
#include "platform/crt/crt.h"
#include "platform/win32/kernel.h"
#include "tests/support/actorobjectsample.h"
#include "tests/support/walkingplayer.h"
#include "tests/support/debugoutput.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/effectcarrier.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/damagerecord.h"
#include "worldactor/shot/damageinfo.h"

namespace {

using effectcarrier::Carrier;
using effectcarrier::CarrierWorld;

// Asks the carrier about one effect and returns a float from its answer. The code goes in as a
// 32-bit integer at byte 8, and the answer is read back at byte `at`: 12 holds a shield's pool, 20
// a ticking effect's interval. The record is zeroed first, so an answer that writes nothing reads
// as 0. `at` must be 20 or less to stay within the 24 bytes.
float doteffects_test_Query(const Carrier& carrier, BYTE type, int at) {
    BYTE record[24] = {};
    const std::int32_t code = type;
    std::memcpy(record + 8, &code, 4);
    carrier.AnswerTempEffectQuery(record);
    float value = 0;
    std::memcpy(&value, record + at, 4);
    return value;
}

// Builds a hit from (kind, amount) pairs, energies first and then over-time effects, in the order
// given. That order counts when the hit goes through ApplyDamage, where a reduction met at one
// entry carries on to the next. Tests that need a height, an applier or another damage type
// overwrite those fields afterwards.
DAMAGEINFO doteffects_test_Hit(std::initializer_list<std::pair<BYTE, float>> energies,
                               std::initializer_list<std::pair<BYTE, float>> effects = {}) {
    DAMAGEINFO damage(1.0f, nullptr, 1.0f, DAMAGEINFO::TypeArea);
    for (const auto& [kind, amount] : energies) testsupport::AddDamageEnergy(damage, kind, amount);
    for (const auto& [kind, strength] : effects) testsupport::AddDamageEffect(damage, kind, 1, strength, 4.0f);
    return damage;
}

// ModifyDamage scales the array in place, so starting from ones makes the value left in m[k] the
// factor itself. The caller must pass a full DamageKinds array, as the size in the signature is
// not enforced by the language.
void doteffects_test_Ones(float m[PLAYERTEMPEFFECT::DamageKinds]) {
    for (int i = 0; i < PLAYERTEMPEFFECT::DamageKinds; ++i) m[i] = 1.0f;
}

// --- damage over time

TEST(DotEffects, EachKindTicksItsRowEveryTwoSecondsUntilItRunsOut) {
    // Each row has its own frame length, because a tick can land up to one frame late. With burn's
    // 0.25 s frames the ticks fall near 2.25, 4.5 and 6.75 s, still inside the seven seconds, so
    // three is the right count even at the coarsest step.
    struct {
        BYTE code;
        std::uint16_t row;
        const char* name;
        float frame;
    } const cases[] = {{1, 1700, "poison", 0.1f}, {6, 1701, "burn", 0.25f}, {19, 1702, "energy", 0.05f},
                       {7, 1703, "x-ray", 0.2f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CarrierWorld w;
        // Strength 12 and weapon 9 are picked to be recognisable: they must come out again below
        // as the record's DmgFac and WeaponID, and the applier id as a pointer to the actor.
        w.carrier->SetTempEffect(c.code, 12.0f, 7.0f, CarrierWorld::ApplierId, 9);
        auto* dot = dynamic_cast<DAMAGEOVERTIMETEMPEFFECTBASE*>(w.carrier->FindTempEffect(c.code));
        ASSERT_NE(dot, nullptr);
        EXPECT_EQ(dot->StackCount, 1);
        EXPECT_EQ(dot->DotDuration, 7.0f);
        EXPECT_EQ(dot->DotDmgID, c.row);
        EXPECT_EQ(dot->carrier, static_cast<BASEWORLDACTOR*>(w.carrier));
        EXPECT_EQ(doteffects_test_Query(*w.carrier, c.code, 20), 2.0f) << "the query answers the tick interval";
        w.Run(1.8f, c.frame);
        EXPECT_TRUE(w.carrier->deliveries.empty()) << "nothing before two seconds";
        // Runs one second past the duration of seven, so the effect has ended and a fourth tick
        // would have shown up.
        w.Run(8.0f - 1.8f, c.frame);
        EXPECT_EQ(w.carrier->FindTempEffect(c.code), nullptr) << "run out";
        ASSERT_EQ(w.carrier->deliveries.size(), 3u);
        // Starts at zero so that the first gap is measured from the moment the effect was set.
        // Each gap may exceed two seconds by at most one frame, since the timer is looked at once
        // per frame.
        float last = 0.0f;
        for (const Carrier::Delivery& d : w.carrier->deliveries) {
            EXPECT_GE(d.time - last, 2.0f - 1e-3f);
            EXPECT_LE(d.time - last, 2.0f + c.frame + 1e-3f);
            last = d.time;
            EXPECT_EQ(d.factor, 1.0f);
            EXPECT_EQ(d.damage.DmgID, c.row);
            EXPECT_EQ(d.damage.DmgFac, 12.0f);
            EXPECT_EQ(d.damage.DamageType, DAMAGEINFO::TypeOverTime) << "over time";
            EXPECT_EQ(d.damage.Height, 0);
            EXPECT_EQ(d.damage.Applier, static_cast<BASEWORLDACTOR*>(w.applier));
            EXPECT_EQ(d.damage.WeaponID, 9);
        }
    }
}

// The cap applies to the pulse timer and to the remaining duration alike: four frames use up 4 x
// 0.5 = 2 s, which leaves 7 - 2 = 5. The timer then stands at exactly zero and has not fired, so a
// tick needs it to go below zero.
TEST(DotEffects, TheFrameStepIsCappedAtHalfASecond) {
    CarrierWorld w;
    w.carrier->SetTempEffect(1, 5.0f, 7.0f, CarrierWorld::ApplierId, 0);
    w.Run(12.0f, 3.0f);  // four frames of three seconds: four half-second steps
    auto* dot = dynamic_cast<DAMAGEOVERTIMETEMPEFFECTBASE*>(w.carrier->FindTempEffect(1));
    ASSERT_NE(dot, nullptr);
    EXPECT_TRUE(w.carrier->deliveries.empty());
    EXPECT_FLOAT_EQ(dot->Duration, 5.0f);
    // The fifth step takes the timer from 0 to -0.5 and fires. It is set back to a full 2.0, not
    // to 1.5, so the overshoot is not carried into the next interval.
    w.Run(3.0f, 3.0f);
    EXPECT_EQ(w.carrier->deliveries.size(), 1u);
    EXPECT_FLOAT_EQ(dot->PulseTimer, 2.0f);
}

TEST(DotEffects, AGoneApplierTicksWithoutOneAndNoCarrierKeepsTheBeat) {
    CarrierWorld w;
    // The applier is looked up by id for the record. When no actor answers to that id the tick is
    // still delivered, with a null Applier.
    w.carrier->SetTempEffect(6, 5.0f, 0.0f, 0x3FE, 0);  // no such actor
    w.Run(2.1f, 0.1f);
    ASSERT_EQ(w.carrier->deliveries.size(), 1u);
    EXPECT_EQ(w.carrier->deliveries[0].damage.Applier, nullptr);

    // Made directly and not through a player, so no list owns it; the unique_ptr does, and the
    // test calls Process itself.
    std::unique_ptr<PLAYERTEMPEFFECT> loose(PLAYERTEMPEFFECT::Create(&w.context(), 1, 5.0f, 0.0f, nullptr, 0, 0));
    auto* dot = dynamic_cast<DAMAGEOVERTIMETEMPEFFECTBASE*>(loose.get());
    ASSERT_NE(dot, nullptr);
    EXPECT_EQ(dot->carrier, nullptr);
    // Nine quarter-second steps make 2.25 s. After the eighth the timer is at 0, the ninth takes
    // it to -0.25, and the reset puts it at 2.0. Had it fired at zero, the ninth step would have
    // left 1.75.
    for (int i = 0; i < 9; ++i) dot->Process(0.0f, 0.25f);
    EXPECT_FLOAT_EQ(dot->PulseTimer, 2.0f) << "the timer was reset at the tick that sent nothing";
}

// A record whose entries weaken the ticking effect away (a cure of its own kind) ends it
// inside its own tick: the player's walk stops there, and the rest runs on next frame.
TEST(DotEffects, AnEffectWeakenedAwayByItsOwnTickEndsThere) {
    struct {
        BYTE code;
        const char* name;
    } const cases[] = {{1, "poison"}, {15, "anti-poison sphere"}, {18, "contamination"}, {37, "nanite heal"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CarrierWorld w(BASEPLAYER::WATYPE_HUMAN);
        // Stands 20 units away, near enough for the sphere's pulse to reach it. It is looked at
        // for code 15 alone.
        Carrier* neighbour = w.Add(0x301, kvVector3{20, 0, 0});
        w.carrier->SetTempEffect(c.code, 50.0f, 0.0f, CarrierWorld::ApplierId, 0);
        // A duration of 0 does not end an effect at once: this one must still be there after some
        // four seconds. It comes later in the list, so it shows whether the walk survives the
        // removal of the entry before it.
        w.carrier->SetTempEffect(7, 5.0f, 0.0f, CarrierWorld::ApplierId, 0);  // after it in the list
        const BYTE code = c.code;
        // Stands in for a record that cures the effect, and is run from inside the effect's own
        // tick, so the effect is removed while its own Process is still on the stack. The Find
        // check matters because other ticks, such as those of effect 7, also come through here
        // after the effect has gone.
        w.carrier->onDamage = [code](Carrier& self) {
            if (self.FindTempEffect(code)) self.SetTempEffect(code, -10000.0f, 0.0f, 0, 0);
        };
        // Just over one interval: at 0.05 s a frame the timer passes below zero at about 2.05 s,
        // enough for the first tick and no second.
        w.Run(2.05f, 0.05f);
        EXPECT_EQ(w.carrier->FindTempEffect(c.code), nullptr);
        ASSERT_NE(w.carrier->FindTempEffect(7), nullptr);
        w.Run(2.0f, 0.05f);
        EXPECT_NE(w.carrier->FindTempEffect(7), nullptr) << "the rest of the list runs on";
        if (c.code == 15) {
            EXPECT_EQ(neighbour->deliveries.size(), 1u) << "the pulse still reached the others";
        }
    }
}

TEST(DotEffects, TicksReachTheRealPlayersDamageAndTheShieldReducesThem) {
    // The player's damage operation takes what each tick's record carries; with a shield
    // of the kind, half of it.
    CarrierWorld w;
    // The order is deliberate. Effect 20 guards kinds 3 and 6, not 1. The kind 6 entry comes
    // first, is halved from 12 to 6, and the 0.5 stays in the running product, so the kind 1 entry
    // after it also lands as 6.
    DAMAGEINFO poison = doteffects_test_Hit({{6, 12.0f}, {1, 12.0f}});
    w.carrier->ApplyDamage(1.0f, &poison, 1.0f, nullptr, 0.0f);
    EXPECT_EQ(w.carrier->notices, (std::vector<std::int32_t>{-12, -12}));
    // Notices pile up from one ApplyDamage to the next, so the unshielded pair is dropped before
    // the shielded one is read.
    w.carrier->notices.clear();
    w.carrier->SetTempEffect(20, 50.0f, 0.0f, CarrierWorld::ApplierId, 0);  // protector: fire and poison
    w.carrier->ApplyDamage(1.0f, &poison, 1.0f, nullptr, 0.0f);
    EXPECT_EQ(w.carrier->notices, (std::vector<std::int32_t>{-6, -6})) << "the product carries to later entries";
}

// --- shields

TEST(ShieldEffects, EachShieldGuardsItsTwoKindsWhileItsPoolLasts) {
    struct {
        BYTE code;
        BYTE kinds[2];
    } const cases[] = {{3, {1, 2}}, {12, {4, 5}}, {20, {3, 6}}};
    // The loop over kinds goes past the guarded pair on both sides. A shield with something left
    // in its pool returns true even for a kind it does not guard; the multipliers and the pool are
    // what tell the two apart.
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        CarrierWorld w;
        w.carrier->SetTempEffect(c.code, 50.0f, 0.0f, CarrierWorld::ApplierId, 0);
        auto* shield = dynamic_cast<SHIELDEFFECT*>(w.carrier->FindTempEffect(c.code));
        ASSERT_NE(shield, nullptr);
        EXPECT_EQ(shield->EffectFlags, PLAYERTEMPEFFECT::FlagDraw | PLAYERTEMPEFFECT::FlagModifyDamage);
        EXPECT_NEAR(shield->Pool, 5488.64f, 0.01f);
        EXPECT_EQ(shield->SelfCastBonus, 0);
        EXPECT_NEAR(doteffects_test_Query(*w.carrier, c.code, 12), 5488.64f, 0.01f) << "the query answers the pool";
        for (BYTE kind = 0; kind < 8; ++kind) {
            SCOPED_TRACE(static_cast<int>(kind));
            const bool guarded = kind == c.kinds[0] || kind == c.kinds[1];
            // Read anew for each kind because the same shield is used throughout. Each guarded hit
            // of 100 at factor 0.5 takes the 50 it absorbed from the pool: 5488.64, then 5438.64,
            // then 5388.64.
            const float before = shield->Pool;
            DAMAGEINFO hit = doteffects_test_Hit({{kind, 100.0f}});
            float m[PLAYERTEMPEFFECT::DamageKinds];
            doteffects_test_Ones(m);
            EXPECT_TRUE(shield->ModifyDamage(&hit, 1.0f, m));
            for (int k = 0; k < PLAYERTEMPEFFECT::DamageKinds; ++k) EXPECT_EQ(m[k], guarded && k == kind ? 0.5f : 1.0f);
            EXPECT_FLOAT_EQ(shield->Pool, guarded ? before - 50.0f : before);
        }
    }
}

TEST(ShieldEffects, HealsAndOverTimeEntriesOfTheKindAndAnEmptyPool) {
    CarrierWorld w;
    w.carrier->SetTempEffect(3, 50.0f, 0.0f, CarrierWorld::ApplierId, 0);
    auto* shield = dynamic_cast<SHIELDEFFECT*>(w.carrier->FindTempEffect(3));
    ASSERT_NE(shield, nullptr);
    float m[PLAYERTEMPEFFECT::DamageKinds];

    // A heal of a guarded kind does not refill the pool.
    const float before = shield->Pool;
    // The factor for a heal is not checked here, just that the negative amount does not run the
    // drain backwards and add to the pool.
    DAMAGEINFO heal = doteffects_test_Hit({{1, -100.0f}});
    doteffects_test_Ones(m);
    EXPECT_TRUE(shield->ModifyDamage(&heal, 1.0f, m));
    EXPECT_EQ(shield->Pool, before);

    // Damage over time of the kind drains by half its strength.
    DAMAGEINFO dot = doteffects_test_Hit({}, {{2, 40.0f}});
    doteffects_test_Ones(m);
    EXPECT_TRUE(shield->ModifyDamage(&dot, 1.0f, m));
    EXPECT_FLOAT_EQ(shield->Pool, before - 20.0f);
    EXPECT_EQ(m[2], 0.5f);

    // The hit that empties the pool is not reduced, and nothing after it is.
    DAMAGEINFO huge = doteffects_test_Hit({{1, 2.0f * before}});
    doteffects_test_Ones(m);
    EXPECT_TRUE(shield->ModifyDamage(&huge, 1.0f, m));
    EXPECT_LE(shield->Pool, 0.0f);
    EXPECT_EQ(m[1], 1.0f);
    DAMAGEINFO small = doteffects_test_Hit({{1, 10.0f}});
    // With the pool spent the shield reports false and leaves the array alone. It is still in the
    // carrier's list, which is why it can be renewed below.
    EXPECT_FALSE(shield->ModifyDamage(&small, 1.0f, m));
    EXPECT_EQ(m[1], 1.0f);

    // Renewed without a duration the shield takes the new value as its pool.
    w.carrier->SetTempEffect(3, 300.0f, 0.0f, CarrierWorld::ApplierId, 0);
    EXPECT_EQ(w.carrier->FindTempEffect(3), shield);
    EXPECT_EQ(shield->Pool, 300.0f);
    EXPECT_EQ(shield->Strength, 50.0f);
    doteffects_test_Ones(m);
    EXPECT_TRUE(shield->ModifyDamage(&small, 1.0f, m));
    EXPECT_EQ(m[1], 0.5f);
}

// The bonus needs both a self-cast and a nonzero flag, from either of the two. It adds 20 points
// to the strength: 50 becomes 70 and the factor 0.3. At strength 100 the sum is 120, and without
// the floor at 0 the factor would be -0.2, turning 100 damage into a heal of 20.
TEST(ShieldEffects, TheSelfCastBonusBlocksFullyButNeverHeals) {
    testsupport::DebugOutputRecorder debug;
    struct {
        const char* name;
        std::optional<BYTE> cast, heal;
        bool self;
        float strength;
        bool bonus;
        float factor;
    } const cases[] = {
        {"self-cast, flag 123", 1, std::nullopt, true, 100.0f, true, 0.0f},  // 1 - 120/100 held at 0
        {"self-cast, flag 125", 0, 2, true, 50.0f, true, 0.3f},               // 1 - 70/100
        {"self-cast, no flag", 0, 0, true, 50.0f, false, 0.5f},
        {"cast by another", 1, 1, false, 50.0f, false, 0.5f},
        {"capped at 100", std::nullopt, std::nullopt, false, 150.0f, false, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CarrierWorld w;
        // The flags are set before the shield is, because the bonus is already settled by the time
        // the shield's creation line is written.
        w.carrier->castFlag = c.cast;
        w.carrier->healFlag = c.heal;
        debug.Clear();
        // Passing the carrier's own id as applier is what makes it a self-cast.
        w.carrier->SetTempEffect(12, c.strength, 0.0f, c.self ? CarrierWorld::CarrierId : CarrierWorld::ApplierId, 0);
        auto* shield = dynamic_cast<SHIELDEFFECT*>(w.carrier->FindTempEffect(12));
        ASSERT_NE(shield, nullptr);
        EXPECT_EQ(shield->SelfCastBonus, c.bonus ? 1 : 0);
        EXPECT_EQ(shield->Strength, std::min(c.strength, 100.0f));
        char line[96];
        // The line carries the strength as it was passed in, so the last case prints 150.000
        // although the shield itself keeps 100. The count of exactly one also catches a shield
        // created twice.
        std::snprintf(line, sizeof line, "Shield created! Strength %0.3f - Self-Cast-Bonus: %s",
                      static_cast<double>(c.strength), c.bonus ? "Yes" : "No");
        const std::vector<std::string> lines = debug.Lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(line)), 1) << line;
        DAMAGEINFO hit = doteffects_test_Hit({{4, 100.0f}});
        float m[PLAYERTEMPEFFECT::DamageKinds];
        doteffects_test_Ones(m);
        EXPECT_TRUE(shield->ModifyDamage(&hit, 1.0f, m));
        EXPECT_NEAR(m[4], c.factor, 1e-5f);
        EXPECT_GE(m[4], 0.0f) << "a guarded hit never heals";
    }
}

// No hit is dealt: setting the shield is enough to start a flash. Phase moves on while the flash
// shows and stands still after it, so the test reads it as the sign of drawing. The flash has run
// out by 0.6 s.
TEST(ShieldEffects, AFlashDrawsFiveQuadsThenFades) {
    CarrierWorld w;
    w.carrier->SetTempEffect(3, 50.0f, 0.0f, CarrierWorld::ApplierId, 0);
    auto* shield = dynamic_cast<SHIELDEFFECT*>(w.carrier->FindTempEffect(3));
    ASSERT_NE(shield, nullptr);
    const float phase = shield->Phase;
    w.Run(0.4f, 0.1f);
    EXPECT_NE(shield->Phase, phase) << "the flash turns while it shows";
    w.Run(0.2f, 0.1f);
    EXPECT_LE(shield->FlashTimer, 0.0f);
    const float still = shield->Phase;
    w.Run(1.0f, 0.1f);
    EXPECT_EQ(shield->Phase, still) << "no flash, nothing drawn";
}

// --- nanites

TEST(NaniteEffects, EachProtectionWearsAsItReducesItsKind) {
    for (BYTE code = 31; code <= 36; ++code) {
        SCOPED_TRACE(static_cast<int>(code));
        const BYTE kind = static_cast<BYTE>(code - 30);
        CarrierWorld w;
        w.carrier->SetTempEffect(code, 3840.0f, 0.0f, CarrierWorld::ApplierId, 0);
        auto* nanite = dynamic_cast<NANITEPROTECTION*>(w.carrier->FindTempEffect(code));
        ASSERT_NE(nanite, nullptr);
        EXPECT_EQ(nanite->Kind, kind);
        EXPECT_EQ(nanite->MaxReduction, 0.35f);
        float m[PLAYERTEMPEFFECT::DamageKinds];
        // Picks the next kind, wrapping 6 round to 1, so the energy is of a guarded sort but never
        // the one this protection covers.
        DAMAGEINFO other = doteffects_test_Hit({{static_cast<BYTE>(kind % 6 + 1), 100.0f}});
        doteffects_test_Ones(m);
        EXPECT_FALSE(nanite->ModifyDamage(&other, 1.0f, m));
        EXPECT_EQ(nanite->Strength, 3840.0f);
        DAMAGEINFO hit = doteffects_test_Hit({{kind, 100.0f}});
        hit.Height = 20;
        doteffects_test_Ones(m);
        EXPECT_TRUE(nanite->ModifyDamage(&hit, 1.0f, m));
        // A hit of 100 wears 15 points off first, and the reduction is then worked out from what
        // is left: 3825 / 3840 x 0.35 is about 0.349, so the factor is about 0.651. HitHeight is
        // three times the record's height, 20 giving 60.
        EXPECT_FLOAT_EQ(nanite->Strength, 3825.0f);
        EXPECT_FLOAT_EQ(m[kind], 1.0f - 3825.0f / 3840.0f * 0.35f);
        EXPECT_EQ(nanite->HitHeight, 60.0f);
        EXPECT_EQ(nanite->FlashTimer, 0.1f);
    }
}

TEST(NaniteEffects, AStrongProtectionIsCappedAtItsFirstHitAndAWornOneNeverRaisesDamage) {
    CarrierWorld w;
    w.carrier->SetTempEffect(33, 5000.0f, 0.0f, CarrierWorld::ApplierId, 0);
    auto* nanite = dynamic_cast<NANITEPROTECTION*>(w.carrier->FindTempEffect(33));
    ASSERT_NE(nanite, nullptr);
    // Creation keeps the full 5000; the cap of 4096 is applied when ModifyDamage first runs. 4096
    // is above the 3840 that gives the full reduction, so the ratio is held at 1 and the factor is
    // 1 - 0.35 = 0.65.
    EXPECT_EQ(nanite->Strength, 5000.0f);
    float m[PLAYERTEMPEFFECT::DamageKinds];
    DAMAGEINFO heal = doteffects_test_Hit({{3, -1000.0f}});
    doteffects_test_Ones(m);
    EXPECT_TRUE(nanite->ModifyDamage(&heal, 1.0f, m));
    EXPECT_EQ(nanite->Strength, 4096.0f) << "capped, and the heal refilled nothing";
    EXPECT_FLOAT_EQ(m[3], 0.65f);
    // At 15 points per 100 damage this hit costs 4500 against the 4096 left, so strength goes
    // negative. Put straight into the formula, a negative strength would give a factor above 1 and
    // raise the damage; the expected 1.0 shows it is held.
    DAMAGEINFO heavy = doteffects_test_Hit({{3, 30000.0f}});
    doteffects_test_Ones(m);
    EXPECT_TRUE(nanite->ModifyDamage(&heavy, 1.0f, m));
    EXPECT_LT(nanite->Strength, 0.0f);
    EXPECT_EQ(m[3], 1.0f) << "worn out it takes nothing away and adds nothing";
    doteffects_test_Ones(m);
    // Once strength is below zero the protection declines the hit, even though the effect object
    // still exists.
    EXPECT_FALSE(nanite->ModifyDamage(&heavy, 1.0f, m));
}

TEST(NaniteEffects, AHitFlashesParticlesAtItsHeight) {
    CarrierWorld w;
    w.carrier->SetPosition(kvVector3{0, 0, 0});
    w.carrier->SetTempEffect(36, 4096.0f, 0.0f, CarrierWorld::ApplierId, 0);
    auto* nanite = dynamic_cast<NANITEPROTECTION*>(w.carrier->FindTempEffect(36));
    ASSERT_NE(nanite, nullptr);
    // A reference to the particle system's own list, so particles added by the later runs appear
    // in it without asking again.
    const auto& added = w.world.world->GetParticleSystem()->GetAdded();
    w.Run(0.5f, 0.05f);
    EXPECT_TRUE(added.empty()) << "no hit, no flash";
    DAMAGEINFO hit = doteffects_test_Hit({{6, 100.0f}});
    hit.Height = 10;
    float m[PLAYERTEMPEFFECT::DamageKinds];
    doteffects_test_Ones(m);
    ASSERT_TRUE(nanite->ModifyDamage(&hit, 1.0f, m));
    // Four particles are added per drawn frame of the flash. At 0.05 s a frame, a tenth of a
    // second covers at most two frames, which gives the limit of eight.
    w.Run(0.5f, 0.05f);
    ASSERT_FALSE(added.empty());
    EXPECT_EQ(added.size() % 4, 0u);
    EXPECT_LE(added.size(), 8u) << "the flash lasts a tenth of a second";
    for (const PARTICLESYS::Added& p : added) {
        EXPECT_EQ(p.kind, 20);
        // Height 10 becomes 30 units above the carrier's render position, the same factor of three
        // as HitHeight.
        EXPECT_NEAR(p.position.Y - w.carrier->GetRenderPosition().Y, 30.0f, 1e-3f);
        EXPECT_EQ(p.colour[1], 128.0f);
        EXPECT_EQ(p.size, 0.64f);
    }
}

// The settings come from the login server: reductions outside 0..1 are held there, and
// the self-cast bonus follows its two settings.
TEST(NaniteEffects, TheSettingsOfTheReductionsAreHeldToZeroToOneAndTheBonusFollowsItsSettings) {
    CarrierWorld w;
    testfiles::WriteHeaderOnlyDefinitions(w.world.logs / "definitions");
    // Rows 360, 361 and 362 feed the codes 31, 32 and 33 in turn. Code 34 is given no row and so
    // shows the default of 0.35. Row 341 multiplies the strength in the self-cast bonus and row
    // 267 is added to it.
    testfiles::WriteFile(w.world.logs / "definitions" / "GameplaySettings.csv",
                         "EntryId,Enabled,Name,Value\n360,1,\"A\",1.5\n361,1,\"B\",-0.5\n362,1,\"C\",0.5\n"
                         "341,1,\"D\",2\n267,1,\"E\",10\n");
    // Has to come after the files are written and before the effects are created, since the
    // reduction is already fixed in MaxReduction when Create returns.
    Def::CreateDatabase();
    struct {
        BYTE code;
        float reduction;
    } const cases[] = {{31, 1.0f}, {32, 0.0f}, {33, 0.5f}, {34, 0.35f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        // No carrier is needed to ask for a reduction. 4096 keeps the strength ratio at its full 1
        // after the tiny hit, so the factor comes to 1 less the reduction: 0, 1, 0.5 and 0.65.
        std::unique_ptr<PLAYERTEMPEFFECT> made(PLAYERTEMPEFFECT::Create(&w.context(), c.code, 4096, 0, nullptr, 0, 0));
        auto* nanite = dynamic_cast<NANITEPROTECTION*>(made.get());
        ASSERT_NE(nanite, nullptr);
        EXPECT_EQ(nanite->MaxReduction, c.reduction);
        DAMAGEINFO hit = doteffects_test_Hit({{nanite->Kind, 1.0f}});
        float m[PLAYERTEMPEFFECT::DamageKinds];
        doteffects_test_Ones(m);
        ASSERT_TRUE(nanite->ModifyDamage(&hit, 1.0f, m));
        EXPECT_GE(m[nanite->Kind], 0.0f);
        EXPECT_LE(m[nanite->Kind], 1.0f);
    }
    w.carrier->castFlag = 1;
    // Without the two settings the bonus would give 30 + 20 = 50 and a factor of 0.5, so 0.3 can
    // only come from the file.
    w.carrier->SetTempEffect(3, 30.0f, 0.0f, CarrierWorld::CarrierId, 0);
    auto* shield = dynamic_cast<SHIELDEFFECT*>(w.carrier->FindTempEffect(3));
    ASSERT_NE(shield, nullptr);
    DAMAGEINFO hit = doteffects_test_Hit({{1, 10.0f}});
    float m[PLAYERTEMPEFFECT::DamageKinds];
    doteffects_test_Ones(m);
    ASSERT_TRUE(shield->ModifyDamage(&hit, 1.0f, m));
    EXPECT_NEAR(m[1], 0.3f, 1e-5f) << "1 - (30 x 2 + 10) / 100";
    // The database is made by an explicit call and is not part of the carrier's world, so it is
    // ended by one too.
    Def::DestroyDatabase();
}

// --- damage boost

TEST(DamageBoostEffect, TheBoostRaisesTheKindsOneToSix) {
    struct {
        float strength;
        bool takes;
        float factor;
    } const cases[] = {{100.0f, true, 1.22f}, {50.0f, true, 1.12f}, {0.0f, false, 1.0f}, {-5.0f, false, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strength);
        // Made with neither context nor carrier, and ModifyDamage below is given no record: the
        // boost's factor depends on its strength alone. Code that starts to read any of the three
        // would break this test.
        std::unique_ptr<PLAYERTEMPEFFECT> boost(PLAYERTEMPEFFECT::Create(nullptr, 10, c.strength, 5.0f, nullptr, 0, 0));
        ASSERT_NE(dynamic_cast<DAMAGEBOOSTTEMPEFFECT*>(boost.get()), nullptr);
        float m[PLAYERTEMPEFFECT::DamageKinds];
        doteffects_test_Ones(m);
        EXPECT_EQ(boost->ModifyDamage(nullptr, 1.0f, m), c.takes);
        for (int k = 0; k < PLAYERTEMPEFFECT::DamageKinds; ++k)
            EXPECT_NEAR(m[k], k >= 1 && k <= 6 ? c.factor : 1.0f, 1e-5f) << k;
    }
}

// Full strength gives the factor 1.22, so a 100-point hit is noticed as -122 where the multipliers
// apply and as -100 where they are skipped. The type mask and the record's applier together decide
// which.
TEST(DamageBoostEffect, ThePlayersMultipliersSkipAPersonHitByAnother) {
    // An applied record scales the energies of a carrier that no person controls; a
    // person's player takes others' damage unscaled, its own scaled.
    struct {
        const char* name;
        std::uint16_t mask;
        bool withApplier;
        std::int32_t notice;
    } const cases[] = {{"creature carrier", 0, true, -122},
                       {"person, hit by another", BASEPLAYER::WATYPE_HUMAN, true, -100},
                       {"person, no applier", BASEPLAYER::WATYPE_HUMAN, false, -122}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CarrierWorld w(c.mask);
        w.carrier->SetTempEffect(10, 100.0f, 5.0f, CarrierWorld::ApplierId, 0);
        DAMAGEINFO hit = doteffects_test_Hit({{2, 100.0f}});
        // Overrides the applier on the record itself. A null one does not count as another's
        // damage, so the person's multipliers apply.
        hit.Applier = c.withApplier ? w.applier : nullptr;
        hit.DamageType = DAMAGEINFO::TypeOverTime;
        w.carrier->ApplyDamage(1.0f, &hit, 1.0f, nullptr, 0.0f);
        EXPECT_EQ(w.carrier->notices, (std::vector<std::int32_t>{c.notice}));
    }
}

// --- drawing and the end of a run

TEST(DotEffects, ACarrierWithoutABodyShowsNothingWithEffectsOnOrOff) {
    // With effects off the world may have no particle system at all, which is why the check below
    // accepts a null one as well as an empty list.
    for (bool effects : {true, false}) {
        SCOPED_TRACE(effects);
        CarrierWorld w(0, effects);
        w.carrier->SetTempEffect(1, 5.0f, 0.0f, CarrierWorld::ApplierId, 0);
        auto* dot = dynamic_cast<DAMAGEOVERTIMETEMPEFFECTBASE*>(w.carrier->FindTempEffect(1));
        ASSERT_NE(dot, nullptr);
        // No body: nothing is drawn, but the refresh keeps its beat.
        w.Run(1.0f, 0.05f);
        const PARTICLESYS* particles = w.world.world->GetParticleSystem();
        EXPECT_TRUE(!particles || particles->GetAdded().empty());
    }
}

TEST(DotEffects, EffectsGoWithTheirPlayer) {
    testsupport::DebugOutputRecorder debug;
    CarrierWorld w;
    for (BYTE code : {1, 3, 6, 7, 10, 12, 19, 20, 30, 31, 36})
        w.carrier->SetTempEffect(code, 50.0f, 0.0f, CarrierWorld::ApplierId, 0);
    // Eleven codes give eleven entries, so none has replaced or merged with another; the deletion
    // count at the end relies on this.
    ASSERT_EQ(w.carrier->GetTempEffectCount(), 11u);
    w.Run(3.0f, 0.1f);
    // Drops what creation and the run wrote, so the lines counted below come from the player's
    // removal and deletion.
    debug.Clear();
    // The world lets go of the actor before it is deleted, so it is not left holding a freed one.
    // The pointer is then cleared so that nothing in the carrier world goes through it when it is
    // torn down.
    w.world.world->RemoveActor(w.carrier);
    delete w.carrier;
    w.carrier = nullptr;
    const std::vector<std::string> lines = debug.Lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string("PLAYERTEMPEFFECT: Effect deleted!")), 11);
}

}  // namespace

// --- on the sample player's body

namespace {

// Gives the drawing tests a player with a real body. SetUp poses it once and notes where its bones
// are; the tests then call UpdateTempEffectGfx directly and compare particle positions with those
// notes. The notes hold as long as the figure is not moved or posed again.
class DotEffectsSample : public actorobjectsample::ActorObjectSample {
protected:
    DotEffectsSample() : ActorObjectSample("Kelvara Dot Effects Test") {}
    void SetUp() override {
        ActorObjectSample::SetUp();
        // A fatal failure or skip in the base SetUp returns from that function alone, so it must
        // be checked here before the world is used.
        if (HasFatalFailure() || IsSkipped()) return;
        context_.worldManager = world.get();
        player = std::make_unique<BASEPLAYER>(&context_);
        walkingplayer::StandLocalFigure(*player, 0x105, {100, 0, 128});
        // The first PreRender comes before the body and its bones are asked for.
        player->PreRender(0.0f, 0.05f);
        ASSERT_NE(player->GetBody(), nullptr);
        // The biped bones the picks may land on; the sample figure has some of the
        // eleven, and one pick of a missing one ends the biped picks for good.
        const char* biped[11] = {"BIP01 SPINE", "BIP01 HEAD",   "BIP01 L UPPERARM", "BIP01 R UPPERARM",
                                 "BIP01 L HAND", "BIP01 R HAND", "BIP01 R CALF",     "BIP01 L CALF",
                                 "BIP01 SPINE1", "BIP01 SPINE2", "BIP01 SPINE3"};
        for (int i = 0; i < 11; ++i) {
            kvTransform bone{};
            // The slot in `present` follows the order of the name list, because a random pick is
            // an index into the same eleven. Just the bones that were found go into `bones`.
            present[i] = player->GetBody()->FindBone(biped[i], bone);
            if (present[i]) bones.push_back(bone.Translation);
        }
        ASSERT_FALSE(bones.empty());
    }
    void TearDown() override {
        // The player was built on context_, so it goes while the context still points to a live
        // world manager.
        player.reset();
        context_.worldManager = nullptr;
        ActorObjectSample::TearDown();
    }
    bool AtABone(const kvVector3& at) const {
        for (const kvVector3& bone : bones)
            if (std::fabs(bone.X - at.X) < 1e-3f && std::fabs(bone.Y - at.Y) < 1e-3f &&
                std::fabs(bone.Z - at.Z) < 1e-3f)
                return true;
        return false;
    }
    const std::vector<PARTICLESYS::Added>& Added() const { return world->GetParticleSystem()->GetAdded(); }
    // The drawn frame reseeds the picks from the millisecond timer: moves the clock on to
    // a millisecond whose first pick is a bone the figure has.
    void ToAPresentBone(testsupport::FakeClock& clock) {
        for (int ms = 0; ms < 1000; ++ms) {
            crt::srand(timeGetTime());
            if (present[crt::rand() % 11]) return;
            clock.AdvanceMs(1);
        }
        ADD_FAILURE() << "no seed picks a present bone";
    }

    std::unique_ptr<BASEPLAYER> player;
    std::vector<kvVector3> bones;
    bool present[11] = {};
};

TEST_F(DotEffectsSample, PoisonShowsGreenParticlesAtTheBodysBones) {
    ASSERT_NE(world->GetParticleSystem(), nullptr);
    player->SetTempEffect(1, 12.0f, 0.0f, 0x105, 0);
    // Each drawn frame reseeds the picks from the millisecond timer.
    testsupport::FakeClock clock;
    // The effect's time and the fake clock are separate: this one drives the refresh, the clock
    // feeds the seed. Extra milliseconds from ToAPresentBone therefore do not shift the refreshes.
    float time = 0.0f;
    for (int frame = 0; frame < 10; ++frame, time += 0.1f) {
        clock.AdvanceMs(100);
        ToAPresentBone(clock);
        player->UpdateTempEffectGfx(time, 0.1f);
    }
    // Refreshed every quarter second: at 0.3, 0.6 and 0.9 s, two particles each.
    ASSERT_EQ(Added().size(), 6u);
    for (std::size_t i = 0; i < Added().size(); ++i) {
        const PARTICLESYS::Added& p = Added()[i];
        EXPECT_TRUE(AtABone(p.position)) << i;
        // Particles come in pairs. The even one must be of kind 27; for an odd one this line
        // compares the kind with itself, and the next check holds it to 26 or 7.
        EXPECT_EQ(p.kind, i % 2 == 0 ? 27 : p.kind);
        if (i % 2) {
            EXPECT_TRUE(p.kind == 26 || p.kind == 7) << p.kind;
        }
        EXPECT_EQ(p.colour[0], 20.0f);
        EXPECT_EQ(p.colour[1], 255.0f);
        EXPECT_EQ(p.colour[2], 100.0f);
        EXPECT_EQ(p.colour[3], 180.0f);
        EXPECT_EQ(p.size, 0.8f);
        EXPECT_EQ(p.lifetime, 400u);
        if (i % 2) {
            EXPECT_EQ(p.position.Y, Added()[i - 1].position.Y) << "both at the same bone";
        }
    }
}

TEST_F(DotEffectsSample, BurnFlamesLightTheCarrierAndFadeInTheOwnView) {
    player->SetTempEffect(6, 12.0f, 0.0f, 0x105, 0);
    auto* burn = dynamic_cast<BURNTEMPEFFECT*>(player->FindTempEffect(6));
    ASSERT_NE(burn, nullptr);
    const std::uint16_t mask = player->GetTypeMask();
    // The low alpha of 25 needs both bits, local and human. The next mask is built from the saved
    // one without the local bit, and it stays in force for the drawing below, hence the alpha of
    // 255 on the particles.
    player->SetTypeMask(mask | BASEPLAYER::WATYPE_HUMAN);
    EXPECT_EQ(burn->ParticleAlpha(), 25.0f) << "the own first-person view";
    player->SetTypeMask(static_cast<std::uint16_t>(mask & ~WATYPE_LOCAL));
    EXPECT_EQ(burn->ParticleAlpha(), 255.0f) << "anyone else";
    testsupport::FakeClock clock;
    for (int frame = 0; frame < 5; ++frame) {
        clock.AdvanceMs(150);
        ToAPresentBone(clock);
        player->UpdateTempEffectGfx(0.15f * static_cast<float>(frame), 0.15f);
    }
    // Eight sparks, each with a flame, where the pick found a bone of the body.
    ASSERT_GE(Added().size(), 2u);
    // Upper bound: five frames, each with eight sparks and eight flames. Fewer is allowed because
    // a pick can miss, but the total stays even as a spark and its flame come together.
    EXPECT_LE(Added().size(), 80u);
    EXPECT_EQ(Added().size() % 2, 0u);
    for (const PARTICLESYS::Added& p : Added()) {
        EXPECT_TRUE(AtABone(p.position));
        EXPECT_TRUE(p.kind == 25 || p.kind == 26) << p.kind;
        EXPECT_EQ(p.colour[3], 255.0f);
    }
    ASSERT_NE(burn->Light, nullptr) << "the slot is taken by the first flames";
    EXPECT_EQ(burn->Light->Pos.X, player->GetRenderPosition().X);
    EXPECT_EQ(burn->Light->CastShadow, 1);
    EXPECT_EQ(engineWorld->Lights->NumActive, 1);
    // Destroys the player early to show that its effect gives the light slot back. `burn` dangles
    // from here on, and the reset in TearDown then finds the pointer already empty.
    player.reset();
    EXPECT_EQ(engineWorld->Lights->NumActive, 0);
}

}  // namespace
