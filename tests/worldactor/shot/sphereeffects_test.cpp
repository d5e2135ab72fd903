// The spheres, heals, stun, contamination, light and stealth on a carrier player in a
// loaded world: who a pulse reaches and with what, the heals' records and zones, and the
// carrier's speed and visibility changed and restored.
#include "worldactor/shot/sphereeffects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/World/light.h"
#include "tests/support/debugoutput.h"
#include "tests/support/effectcarrier.h"
#include "worldactor/shot/damageinfo.h"

namespace {

using effectcarrier::Carrier;
using effectcarrier::CarrierWorld;

// --- spheres

TEST(SphereEffects, EachSpherePulsesItsRowOverWhatIsNearItsCarrier) {
    // The ranges follow 256 + 768 * share, where the share is strength / 1024 for codes 9, 13 and
    // 21 and strength / 100 for the others. So 512 on a deflector and 50 on a stun both give 640.
    // The share stops at 1: 2048 gives 1024, not 1792. The factor is negative for the heal and
    // half the strength for codes 15, 16 and 17.
    struct {
        BYTE code;
        std::uint16_t row;
        float strength, factor;
        BYTE type;
        float range, interval;
        bool carrierReceives;
    } const cases[] = {
        {8, 1751, 10, -10, 4, 0.1f * 768 + 256, 4.0f, false},  // heal
        {9, 1752, 512, 512, 3, 640, 10.0f, true},              // deflector
        {13, 1753, 2048, 2048, 3, 1024, 10.0f, true},          // absorber
        {21, 1754, 256, 256, 3, 448, 10.0f, true},             // protector
        {22, 1755, 50, 50, 4, 640, 4.0f, false},               // stun
        {11, 1756, 100, 100, 3, 1024, 4.0f, false},            // damage boost
        {15, 1840, 50, 25, 3, 640, 2.0f, true},                // anti-poison
        {16, 1891, 25, 12.5f, 3, 448, 3.0f, true},             // catharsis
        {17, 1851, 200, 100, 3, 1024, 2.5f, true},             // true sight
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.code));
        CarrierWorld w;
        // Ten units to either side of the range's edge, so a small error in the radius shows up as
        // a missing or an extra delivery.
        Carrier* inside = w.Add(0x301, kvVector3{c.range - 10.0f, 0, 0});
        Carrier* outside = w.Add(0x302, kvVector3{-(c.range + 10.0f), 0, 0});
        // These three stand 20 units from the carrier, well inside even the smallest range
        // (332.8), so only their type masks can keep a pulse from them.
        Carrier* shot = w.Add(0x303, kvVector3{20, 0, 0}, 0x20);
        Carrier* model = w.Add(0x304, kvVector3{0, 0, 20}, 0x01);
        Carrier* object = w.Add(0x305, kvVector3{0, 0, -20}, 0x10);
        ASSERT_TRUE(inside && outside && shot && model && object);
        w.carrier->SetTempEffect(c.code, c.strength, 0.0f, CarrierWorld::ApplierId, 7);
        auto* sphere = dynamic_cast<SPHEREEFFECT*>(w.carrier->FindTempEffect(c.code));
        ASSERT_NE(sphere, nullptr);
        EXPECT_FLOAT_EQ(sphere->Range(), c.range);
        // The first run stops 0.2 s short of the first pulse. The second ends at 3 * interval -
        // 0.2, after the pulse at 2 * interval and before the third: for the heal that is 3.8 s,
        // then 11.8 s.
        w.Run(c.interval - 0.2f, 0.1f);
        EXPECT_TRUE(inside->deliveries.empty()) << "not before the first interval";
        w.Run(2.0f * c.interval, 0.1f);
        ASSERT_EQ(inside->deliveries.size(), 2u);
        for (const Carrier::Delivery& d : inside->deliveries) {
            EXPECT_EQ(d.factor, 1.0f);
            EXPECT_EQ(d.damage.DmgID, c.row);
            EXPECT_FLOAT_EQ(d.damage.DmgFac, c.factor);
            EXPECT_EQ(d.damage.DamageType, c.type);
            // The effect was set in ApplierId's name, yet the record must name the carrier: a
            // sphere acts for whoever wears it.
            EXPECT_EQ(d.damage.Applier, static_cast<BASEWORLDACTOR*>(w.carrier)) << "the carrier applies it";
            EXPECT_EQ(d.damage.WeaponID, 7);
        }
        // Pulses fall on 0.1 s frames, so one may come late but not early; the 1e-3 only absorbs
        // float rounding.
        EXPECT_GE(inside->deliveries[1].time - inside->deliveries[0].time, c.interval - 1e-3f);
        EXPECT_TRUE(outside->deliveries.empty());
        EXPECT_TRUE(shot->deliveries.empty());
        EXPECT_TRUE(model->deliveries.empty());
        EXPECT_TRUE(object->deliveries.empty());
        EXPECT_EQ(w.carrier->deliveries.size(), c.carrierReceives ? 2u : 0u);
    }
}

TEST(SphereEffects, RangesFollowTheStrengthWithinTheirCaps) {
    // Code 8 stops at a share of 0.2, hence 256 + 0.2 * 768 = 409.6 for 20 as well as for 1000,
    // while 5 gives 256 + 0.05 * 768 = 294.4. A negative strength counts as 0, so -50 still leaves
    // the base range of 256.
    struct {
        BYTE code;
        float strength, range;
    } const cases[] = {{9, 512, 640}, {9, 2048, 1024}, {9, 0, 256}, {8, 20, 409.6f}, {8, 1000, 409.6f},
                       {8, 5, 294.4f}, {22, 100, 1024}, {22, 400, 1024}, {11, -50, 256}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " at " + std::to_string(c.strength));
        // Created with null pointers and no world around it: the range has to come from the code
        // and the strength alone.
        std::unique_ptr<PLAYERTEMPEFFECT> made(PLAYERTEMPEFFECT::Create(nullptr, c.code, c.strength, 1, nullptr, 0, 0));
        auto* sphere = dynamic_cast<SPHEREEFFECT*>(made.get());
        ASSERT_NE(sphere, nullptr);
        EXPECT_NEAR(sphere->Range(), c.range, 1e-3f);
    }
}

TEST(SphereEffects, APulseReachesAtMostSixteen) {
    CarrierWorld w;
    std::vector<Carrier*> crowd;
    // The crowd stands at x 10 to 33 while the range at strength 100 is 1024, so distance excludes
    // nobody and only the cap can leave some out.
    for (std::uint32_t i = 0; i < 24; ++i) crowd.push_back(w.Add(0x310 + i, kvVector3{10.0f + i, 0, 0}));
    w.carrier->SetTempEffect(15, 100.0f, 0.0f, CarrierWorld::ApplierId, 0);
    // Code 15 pulses every 2 s, so 2.2 s holds exactly one pulse and the sum below is the reach of
    // a single one.
    w.Run(2.2f, 0.1f);
    // The carrier receives its own code 15 pulse and counts towards the cap, which makes 25
    // candidates for 16 places. Who is left out is not fixed here, only how many are reached.
    std::size_t reached = w.carrier->deliveries.size();
    for (Carrier* one : crowd) reached += one->deliveries.size();
    EXPECT_EQ(reached, 16u);
}

// --- heals

TEST(HealEffects, TheHealPulsesItsRowAndASelfHealCountsMore) {
    // Both conditions are needed for the 1.25: the heal comes from the carrier itself and the cast
    // flag is 1. Each of the other two cases lacks one of them.
    struct {
        const char* name;
        bool self;
        std::optional<BYTE> flag;
        float factor;
    } const cases[] = {{"self-heal", true, 1, 1.25f},
                       {"self, no flag", true, 0, 1.0f},
                       {"by another", false, 1, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Recording starts before the effect is set, because the line looked for is written while
        // the effect is being created.
        testsupport::DebugOutputRecorder debug;
        CarrierWorld w;
        // Set ahead of SetTempEffect, since the creation line already reports the flag.
        w.carrier->castFlag = c.flag;
        w.carrier->SetTempEffect(4, 30.0f, 0.0f, c.self ? CarrierWorld::CarrierId : CarrierWorld::ApplierId, 3);
        auto* heal = dynamic_cast<HEALTEMPEFFECT*>(w.carrier->FindTempEffect(4));
        ASSERT_NE(heal, nullptr);
        const std::vector<std::string> lines = debug.Lines();
        const std::string line = std::string("Heal created! Strength 30.000 - PWU-Flag: ") +
                                 (c.factor > 1.0f ? "Yes" : "No");
        EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1) << line;
        w.Run(4.2f, 0.1f);
        ASSERT_EQ(w.carrier->deliveries.size(), 2u);
        for (const Carrier::Delivery& d : w.carrier->deliveries) {
            EXPECT_EQ(d.damage.DmgID, 1750);
            EXPECT_EQ(d.damage.DmgFac, -30.0f);
            EXPECT_EQ(d.damage.DamageType, 4);
            EXPECT_EQ(d.damage.WeaponID, 3);
            // The bonus travels as the delivery's factor. The record itself holds -30 in every
            // case, so a self-heal differs only here.
            EXPECT_EQ(d.factor, c.factor);
        }
    }
    CarrierWorld w;
    w.carrier->SetTempEffect(4, 30.0f, 0.0f, CarrierWorld::ApplierId, 3);
    // Strength is written straight into the effect, because a weakening through SetTempEffect
    // would take the effect off the carrier and the pulse with nothing left would not be tested.
    w.carrier->FindTempEffect(4)->Strength = 0.0f;
    w.Run(4.2f, 0.1f);
    EXPECT_TRUE(w.carrier->deliveries.empty()) << "nothing left to heal with";
}

TEST(HealEffects, TheNaniteHealAimsAtTheZoneWithTheLowestShare) {
    // The health values are head, torso, legs, an entry left at 0, and the total. Full zones hold
    // 35, 45 and 20 of a total of 100, and it is the share of that maximum which counts, not the
    // points. In "legs below head" the legs have 5 / 20 = 0.25 against the head's 30 / 35 = 0.86.
    // Equal shares go to the head.
    struct {
        const char* name;
        std::uint16_t mask;
        std::optional<std::array<std::int16_t, 5>> health;
        float height;
    } const cases[] = {
        {"head lowest", BASEPLAYER::WATYPE_HUMAN, std::array<std::int16_t, 5>{10, 45, 20, 0, 100}, 0.875f * 72},
        {"torso lowest", BASEPLAYER::WATYPE_HUMAN, std::array<std::int16_t, 5>{35, 10, 20, 0, 100}, 0.6875f * 72},
        {"legs lowest", BASEPLAYER::WATYPE_HUMAN, std::array<std::int16_t, 5>{35, 45, 5, 0, 100}, 0.25f * 72},
        {"legs below head", BASEPLAYER::WATYPE_HUMAN, std::array<std::int16_t, 5>{30, 45, 5, 0, 100}, 0.25f * 72},
        {"all full: the head", BASEPLAYER::WATYPE_HUMAN, std::array<std::int16_t, 5>{35, 45, 20, 0, 100}, 0.875f * 72},
        {"no total", BASEPLAYER::WATYPE_HUMAN, std::array<std::int16_t, 5>{0, 0, 0, 0, 0}, 0.0f},
        {"no answer", BASEPLAYER::WATYPE_HUMAN, std::nullopt, 0.0f},
        {"no person", 0, std::array<std::int16_t, 5>{10, 45, 20, 0, 100}, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CarrierWorld w(c.mask);
        w.carrier->health = c.health;
        // The box runs from y 0 to 72, so the aimed heights are 0.875 * 72 = 63 for the head, 49.5
        // for the torso and 18 for the legs.
        w.carrier->box = std::array<float, 6>{-10, 0, -10, 10, 72, 10};
        w.carrier->SetTempEffect(37, 500.0f, 0.0f, CarrierWorld::ApplierId, 0);
        auto* heal = dynamic_cast<NANITEEFFECTHEAL*>(w.carrier->FindTempEffect(37));
        ASSERT_NE(heal, nullptr);
        w.Run(2.2f, 0.1f);
        ASSERT_EQ(w.carrier->deliveries.size(), 1u);
        // With a total of 0 a share would be a division by zero; the height has to stay a number,
        // and the table expects 0.
        EXPECT_TRUE(std::isfinite(heal->HealHeight));
        EXPECT_FLOAT_EQ(heal->HealHeight, c.height);
        const Carrier::Delivery& d = w.carrier->deliveries[0];
        EXPECT_EQ(d.damage.DmgID, 2250);
        // A hundredth of the strength, negative because it heals: 500 gives -5.
        EXPECT_FLOAT_EQ(d.damage.DmgFac, -5.0f);
        EXPECT_EQ(d.damage.DamageType, 1) << "direct, at the zone's height";
        // The record carries the height in one byte, in steps of three units with the rest cut
        // off: 63 becomes 21, and 49.5 / 3 = 16.5 becomes 16.
        EXPECT_EQ(d.damage.Height, static_cast<BYTE>(std::trunc(c.height / 3.0f)));
        // Unlike a sphere's pulse, this one names whoever set the effect.
        EXPECT_EQ(d.damage.Applier, static_cast<BASEWORLDACTOR*>(w.applier));
    }
}

// --- stun, contamination, light, stealth

TEST(StateEffects, StunSlowsItsCarrierUntilItGoes) {
    // The speed is 0.98 - 0.12 * strength / 100: 50 gives 0.92 and 100 gives 0.86. At 1024 the
    // formula falls to about -0.25, which is held at 0.
    struct {
        float strength, speed;
    } const cases[] = {{100, 0.86f}, {0.1f, 0.97988f}, {50, 0.92f}, {1024, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strength);
        CarrierWorld w;
        w.carrier->SetTempEffect(2, c.strength, 3.0f, CarrierWorld::ApplierId, 0);
        ASSERT_NE(dynamic_cast<STUNTEMPEFFECT*>(w.carrier->FindTempEffect(2)), nullptr);
        EXPECT_NEAR(w.carrier->GetSpeedFactor(), c.speed, 1e-4f);
        EXPECT_GE(w.carrier->GetSpeedFactor(), 0.0f) << "never backwards";
        // The effect was given 3 s, so it runs out by itself within these 3.5 s.
        w.Run(3.5f, 0.1f);
        EXPECT_EQ(w.carrier->FindTempEffect(2), nullptr);
        EXPECT_EQ(w.carrier->GetSpeedFactor(), 1.0f) << "restored as it went";
    }
    EXPECT_FLOAT_EQ(STUNTEMPEFFECT::SpeedOf(0.0f), 0.98f);
    // Weakened away.
    CarrierWorld w;
    w.carrier->SetTempEffect(2, 100.0f, 0.0f, CarrierWorld::ApplierId, 0);
    EXPECT_NEAR(w.carrier->GetSpeedFactor(), 0.86f, 1e-5f);
    // A negative strength is added to the effect already there: 100 - 200 leaves nothing, so the
    // effect goes and has to restore the speed just as when its time runs out.
    w.carrier->SetTempEffect(2, -200.0f, 0.0f, CarrierWorld::ApplierId, 0);
    EXPECT_EQ(w.carrier->FindTempEffect(2), nullptr);
    EXPECT_EQ(w.carrier->GetSpeedFactor(), 1.0f);
}

TEST(StateEffects, ContaminationHurtsAndSlowsByWhoAppliedIt) {
    testsupport::DebugOutputRecorder debug;
    struct {
        const char* name;
        std::uint16_t applierMask;
        float factor, speed;
    } const cases[] = {{"a creature's", 0, 1.2f, 0.4f}, {"a person's", BASEPLAYER::WATYPE_HUMAN, 1.0f, 0.6f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CarrierWorld w;
        // The mask decides between the two cases, so it is set before the effect is applied.
        w.applier->SetTypeMask(c.applierMask);
        w.carrier->SetTempEffect(18, 1024.0f, 0.0f, CarrierWorld::ApplierId, 0);
        auto* bad = w.carrier->FindTempEffect(18);
        ASSERT_NE(dynamic_cast<CONTAMINATIONTEMPEFFECT*>(bad), nullptr);
        // Drops whatever creation wrote, so the count below covers the pulse's line alone.
        debug.Clear();
        w.Run(2.05f, 0.05f);
        ASSERT_EQ(w.carrier->deliveries.size(), 1u);
        const Carrier::Delivery& d = w.carrier->deliveries[0];
        EXPECT_EQ(d.damage.DmgID, 1704);
        EXPECT_EQ(d.damage.DmgFac, 64.0f);
        EXPECT_EQ(d.damage.DamageType, 4);
        EXPECT_EQ(d.factor, c.factor);
        // The pulse deals a sixteenth of the pool, 1024 / 16 = 64, and takes it out of the pool:
        // 1024 - 64 = 960. The debug line shows the pool after that deduction.
        EXPECT_EQ(bad->Strength, 960.0f);
        EXPECT_NEAR(w.carrier->GetSpeedFactor(), c.speed, 1e-5f);
        char line[96];
        std::snprintf(line, sizeof line, "CONTAMINATION: Pool 960.000 Strength 64.000, Speed %0.3f",
                      static_cast<double>(c.speed));
        const std::vector<std::string> lines = debug.Lines();
        EXPECT_EQ(std::count(lines.begin(), lines.end(), std::string(line)), 1) << line;
        w.carrier->SetTempEffect(18, -5000.0f, 0.0f, CarrierWorld::ApplierId, 0);
        EXPECT_EQ(w.carrier->FindTempEffect(18), nullptr);
        EXPECT_EQ(w.carrier->GetSpeedFactor(), 1.0f);
    }
}

TEST(StateEffects, StealthHidesItsCarrierUntilItGoes) {
    CarrierWorld w;
    w.carrier->SetTempEffect(14, 20.0f, 0.0f, CarrierWorld::ApplierId, 0);
    auto* stealth = dynamic_cast<STEALTHTEMPEFFECT*>(w.carrier->FindTempEffect(14));
    ASSERT_NE(stealth, nullptr);
    // The factor is 1 - strength / 100, so 20 gives 0.8. It is kept between 0.1 and 0.9, as the
    // two strengths at the end of this test show: 0.5 would give 0.995 and 95 would give 0.05.
    EXPECT_EQ(stealth->StealthFactor, 0.8f);
    EXPECT_TRUE(w.carrier->IsHidden());
    EXPECT_TRUE(w.carrier->GetTypeMask() & WATYPE_HIDDEN);
    w.carrier->SetTempEffect(14, -50.0f, 0.0f, CarrierWorld::ApplierId, 0);
    EXPECT_FALSE(w.carrier->IsHidden());
    EXPECT_FALSE(w.carrier->GetTypeMask() & WATYPE_HIDDEN);
    for (float strength : {0.5f, 95.0f}) {
        std::unique_ptr<PLAYERTEMPEFFECT> made(PLAYERTEMPEFFECT::Create(nullptr, 14, strength, 1, nullptr, 0, 0));
        EXPECT_EQ(static_cast<STEALTHTEMPEFFECT*>(made.get())->StealthFactor, strength < 1 ? 0.9f : 0.1f);
    }
}

TEST(StateEffects, TheLightFollowsItsCarrierWithItsRadiusCurve) {
    // From 2.5 to 4 the radius is 100 per unit of strength; from there it rises by only 50 per 1.5
    // units until it stops at 500. Below, it does not drop under 200.
    struct {
        float strength, radius;
    } const curve[] = {{0, 200}, {1, 200}, {2.5f, 250}, {4, 400}, {5.5f, 450}, {7, 500}, {20, 500}};
    for (const auto& c : curve) EXPECT_FLOAT_EQ(LIGHTTEMPEFFECT::RadiusOf(c.strength), c.radius) << c.strength;

    CarrierWorld w;
    kvWorld* engine = w.world.engineWorld();
    w.carrier->SetTempEffect(5, 3.0f, 2.0f, CarrierWorld::ApplierId, 0);
    PLAYERTEMPEFFECT* light = w.carrier->FindTempEffect(5);
    ASSERT_NE(dynamic_cast<LIGHTTEMPEFFECT*>(light), nullptr);
    EXPECT_EQ(light->Light, nullptr) << "no slot before it draws";
    EXPECT_EQ(engine->Lights->NumActive, 0);
    // The light's slot is taken while drawing, so some frames have to run before Light may be
    // read. These 0.3 s are part of the effect's 2 s.
    w.Run(0.3f, 0.1f);
    ASSERT_NE(light->Light, nullptr);
    EXPECT_EQ(engine->Lights->NumActive, 1);
    EXPECT_FLOAT_EQ(light->Light->Radius, 300.0f);
    EXPECT_EQ(light->Light->CastShadow, 0);
    EXPECT_FLOAT_EQ(light->Light->Pos.Y, w.carrier->GetRenderPosition().Y);
    // Now 2.3 s have passed and the effect is gone, so the light pointer must not be read after
    // this run.
    w.Run(2.0f, 0.1f);
    EXPECT_EQ(w.carrier->FindTempEffect(5), nullptr);
    EXPECT_EQ(engine->Lights->NumActive, 0) << "the slot went with the effect";
}

TEST(StateEffects, WhatTheEffectsChangedIsUndoneWhenTheCarrierGoes) {
    CarrierWorld w;
    // The nine codes differ, so each stays an effect of its own instead of adding to another.
    // Codes 2 and 18 both change the speed, 14 the visibility, and 5 holds a light slot.
    for (BYTE code : {2, 4, 5, 8, 9, 14, 18, 22, 37}) w.carrier->SetTempEffect(code, 50.0f, 0.0f, 1, 0);
    ASSERT_EQ(w.carrier->GetTempEffectCount(), 9u);
    // Long enough for the light to take its slot and for pulses to fall, so that there is
    // something to undo.
    w.Run(3.0f, 0.1f);
    EXPECT_TRUE(w.carrier->IsHidden());
    w.carrier->ClearTempEffects();
    EXPECT_EQ(w.carrier->GetTempEffectCount(), 0u);
    EXPECT_FALSE(w.carrier->IsHidden());
    EXPECT_EQ(w.carrier->GetSpeedFactor(), 1.0f);
    EXPECT_EQ(w.world.engineWorld()->Lights->NumActive, 0);
    // Two effects wrote the speed; whichever is cleared last must leave 1 behind, not the value it
    // found.
    EXPECT_EQ(w.carrier->speeds.back(), 1.0f);
}

}  // namespace
