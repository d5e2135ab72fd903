// A weapon's modifications in a compiled world: which objects the owner's mask makes and
// switches, what the scope and the silencer tell the owner and the weapon, and what the
// laser pointer and the flashlight put into the world (lights and queued polygons).
#include "worldactor/weapon/weapongfxmods.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/World/light.h"
#include "tests/support/queuedpolys.h"
#include "tests/support/shotworld.h"
#include "tests/support/weaponowner.h"

namespace {

// A thin concrete subclass: it pins the first base argument to 32001, so the fixture supplies just
// the context and the owner.
class weapongfxmods_test_Weapon : public WEAPONGFXMODS {
public:
    weapongfxmods_test_Weapon(HOSTCONTEXT* context, PLAYER* owner) : WEAPONGFXMODS(32001, context, owner) {}
};

// A transform at `at` whose forward is straight down, its left -x.
kvTransform weapongfxmods_test_Down(const kvVector3& at) {
    // The braces zero every element, so what isn't set below stays 0. The axes are the columns: Z
    // is (AZ, BZ, CZ) = (0, 1, 0), and forward is its negative, (0, -1, 0). That is the same
    // convention by which the identity looks down -z.
    kvTransform t{};
    t.AX = 1.0f;
    t.BZ = 1.0f;
    t.CY = -1.0f;
    t.Translation = at;
    return t;
}

kvTransform weapongfxmods_test_Ahead(const kvVector3& at) {  // forward -z
    kvTransform t{};
    kvTransform_SetIdentity(&t);
    t.Translation = at;
    return t;
}

// GoogleTest builds a new fixture for every test, so each one starts with a new owner, an empty
// weapon and no messages carried over from another test.
class WeaponMods : public testsupport::ShotWorld {
protected:
    // The body runs after the member initialisers, so owner and weapon already exist when this
    // frame is run.
    WeaponMods() : ShotWorld(true) { world.world->Frame(1000); }

    // Sends the mask as a one-byte block, the size the handler accepts, and is true just for a
    // reply of exactly 1. Bit n stands for slot n: 0b0101 asks for the flashlight and the
    // silencer.
    bool Mask(BYTE mask) { return weapon->HandleMessage(WeaponMessage::Modifications, 1, &mask) == 1; }
    template <class T>
    T* Slot(int slot) const {
        // Null comes back both for an empty slot and for an object of another type, so a non-null
        // check on the result proves presence and type together.
        return dynamic_cast<T*>(weapon->GetModification(slot));
    }
    // The field-of-view values the owner was sent, in order.
    std::vector<float> FieldsOfView() const {
        std::vector<float> values;
        for (const testsupport::OwnerMessage& m : owner.messages) {
            if (m.code != WeaponMessage::FieldOfView) continue;
            // A wrong size fails the test but doesn't stop the loop, hence the separate length
            // guard before the copy; a block under 4 bytes is recorded as 0.
            EXPECT_EQ(m.data.size(), 8u);
            float value = 0.0f;
            if (m.data.size() >= 4) std::memcpy(&value, m.data.data(), 4);
            values.push_back(value);
        }
        return values;
    }

    // Must stay declared before weapon. Members are destroyed in reverse order, and a weapon
    // deleted with its scope on still sends a message to this owner.
    testsupport::WeaponOwner owner{&world.context};
    // Held by pointer so that a test can delete the weapon early and then look at what the owner
    // received.
    std::unique_ptr<weapongfxmods_test_Weapon> weapon = std::make_unique<weapongfxmods_test_Weapon>(&world.context, &owner);
};

TEST_F(WeaponMods, AFlashlightAndASilencerThenOnlyTheSilencerGoesOff) {
    ASSERT_TRUE(Mask(0b0101));
    auto* flashlight = Slot<FLASHLIGHTMOD>(WEAPONGFXMODS::Flashlight);
    auto* silencer = Slot<SILENCERMOD>(WEAPONGFXMODS::Silencer);
    ASSERT_NE(flashlight, nullptr);
    ASSERT_NE(silencer, nullptr);
    EXPECT_EQ(weapon->GetModification(WEAPONGFXMODS::Scope), nullptr);
    EXPECT_TRUE(flashlight->IsEnabled());
    EXPECT_TRUE(flashlight->HasLight());
    EXPECT_TRUE(silencer->IsActive());
    EXPECT_FLOAT_EQ(weapon->GetShotSoundLevel(), 0.8f) << "below 0.98: the silenced shot sound";

    ASSERT_TRUE(Mask(0b0001));
    // Comparing with the earlier pointer shows that switching off keeps the object, which is also
    // why the raw pointers stay usable after further masks.
    EXPECT_EQ(Slot<SILENCERMOD>(WEAPONGFXMODS::Silencer), silencer) << "kept, switched off";
    EXPECT_FALSE(silencer->IsActive());
    EXPECT_FLOAT_EQ(weapon->GetShotSoundLevel(), 1.0f);
    EXPECT_TRUE(flashlight->IsEnabled());
    EXPECT_EQ(weapon->GetModificationMask(), 0b0001);

    ASSERT_TRUE(Mask(0));
    EXPECT_FALSE(flashlight->IsEnabled());
    EXPECT_FALSE(flashlight->HasLight()) << "the light is freed";
}

TEST_F(WeaponMods, TheHighBitsAreKeptButMakeNothingAndABadBlockIsRefused) {
    ASSERT_TRUE(Mask(0xF0));
    EXPECT_EQ(weapon->GetModificationMask(), 0xF0);
    for (int slot = 0; slot < WEAPONGFXMODS::SlotCount; ++slot) EXPECT_EQ(weapon->GetModification(slot), nullptr);
    // The first byte would ask for all four slots if it were read, so the unchanged 0xF0 below
    // shows that a block of the wrong size has no effect.
    BYTE two[2] = {0x0F, 0};
    EXPECT_EQ(weapon->HandleMessage(WeaponMessage::Modifications, 2, two), 0);
    EXPECT_EQ(weapon->HandleMessage(WeaponMessage::Modifications, 1, nullptr), 0);
    EXPECT_EQ(weapon->GetModificationMask(), 0xF0);
}

TEST_F(WeaponMods, AMaskStoredWithEffectsOffIsMadeWholeWhenEffectsComeOn) {
    world.context.effectsOn = 0;
    ASSERT_TRUE(Mask(0b1010));
    EXPECT_EQ(weapon->GetModificationMask(), 0b1010);
    EXPECT_EQ(weapon->GetModification(WEAPONGFXMODS::Scope), nullptr);
    EXPECT_EQ(weapon->GetModification(WEAPONGFXMODS::LaserPointer), nullptr);

    // The same mask again: no bit differs, yet nothing was made for it so far.
    world.context.effectsOn = 1;
    ASSERT_TRUE(Mask(0b1010));
    ASSERT_NE(Slot<SCOPEMOD>(WEAPONGFXMODS::Scope), nullptr);
    EXPECT_TRUE(Slot<SCOPEMOD>(WEAPONGFXMODS::Scope)->IsActive());
    ASSERT_NE(Slot<LASERPOINTERMOD>(WEAPONGFXMODS::LaserPointer), nullptr);
    EXPECT_TRUE(Slot<LASERPOINTERMOD>(WEAPONGFXMODS::LaserPointer)->IsEnabled());

    // From here on only the bits that differ act.
    ASSERT_TRUE(Mask(0b1000));
    EXPECT_FALSE(Slot<SCOPEMOD>(WEAPONGFXMODS::Scope)->IsActive());
    EXPECT_TRUE(Slot<LASERPOINTERMOD>(WEAPONGFXMODS::LaserPointer)->IsEnabled());
}

TEST_F(WeaponMods, TheScopeZoomsThroughTheOwnerAndGivesBackTheFieldOfViewAlsoWhenDeleted) {
    // Set before the scope comes on, because the scope saves the current value at that moment and
    // sends it back later.
    world.engineManager.SetFov(1.2f);
    ASSERT_TRUE(Mask(0b0010));
    EXPECT_EQ(FieldsOfView(), (std::vector<float>{0.75f}));
    EXPECT_FLOAT_EQ(Slot<SCOPEMOD>(WEAPONGFXMODS::Scope)->GetSavedFieldOfView(), 1.2f);
    ASSERT_TRUE(Mask(0));
    EXPECT_EQ(FieldsOfView(), (std::vector<float>{0.75f, 1.2f}));

    ASSERT_TRUE(Mask(0b0010));
    // Deleted with the scope still on: the last 1.2 comes from destruction, not from a mask.
    weapon.reset();
    EXPECT_EQ(FieldsOfView(), (std::vector<float>{0.75f, 1.2f, 0.75f, 1.2f})) << "restored as the weapon goes";
}

// ---- what reaches the world

class WeaponModsDrawn : public WeaponMods {
protected:
    testsupport::QueuedPolys polys{world.engineManager.GetEngine()};

    // The top byte of the colour, 0 to 255; the tests tell a beam (255) from a dot (128) by it.
    static int Alpha(const testsupport::QueuedPoly& poly) { return static_cast<int>(poly.colour >> 24); }
};

TEST_F(WeaponModsDrawn, ALaserIntoTheOpenDrawsItsWholeBeamAndNoDot) {
    ASSERT_TRUE(Mask(0b1000));
    auto* laser = Slot<LASERPOINTERMOD>(WEAPONGFXMODS::LaserPointer);
    ASSERT_NE(laser, nullptr);
    // 100 above the floor, away from the wall and the water, looking down -z.
    laser->Update(1.0f, 0.02f, {}, {}, weapongfxmods_test_Ahead({600, 100, -20}));
    const std::vector<testsupport::QueuedPoly> drawn = polys.Draw();
    ASSERT_EQ(drawn.size(), 1u) << "the beam alone";
    EXPECT_EQ(Alpha(drawn[0]), 255);
    float nearest = 0.0f, farthest = 0.0f;
    // xyz is a flat run of x, y, z, so z sits at 2, 5, 8 and so on. Looking down -z, the nearest
    // point has the largest z; the first vertex seeds both extremes.
    for (std::size_t i = 2; i < drawn[0].xyz.size(); i += 3) {
        nearest = i == 2 ? drawn[0].xyz[i] : std::max(nearest, drawn[0].xyz[i]);
        farthest = i == 2 ? drawn[0].xyz[i] : std::min(farthest, drawn[0].xyz[i]);
    }
    EXPECT_NEAR(nearest - farthest, 1000.0f, 1.0f) << "from the muzzle 1000 units on";
}

TEST_F(WeaponModsDrawn, ALaserOnTheFloorEndsThereWithADotSixUnitsOut) {
    ASSERT_TRUE(Mask(0b1000));
    auto* laser = Slot<LASERPOINTERMOD>(WEAPONGFXMODS::LaserPointer);
    ASSERT_NE(laser, nullptr);
    laser->Update(1.0f, 0.02f, {}, {}, weapongfxmods_test_Down({0, 100, -400}));
    const std::vector<testsupport::QueuedPoly> drawn = polys.Draw();
    ASSERT_EQ(drawn.size(), 2u) << "the dot and the beam";
    int dots = 0;
    for (const testsupport::QueuedPoly& poly : drawn) {
        float lowest = poly.xyz[1];
        // Heights are at 1, 4, 7 and so on. The floor lies at y = 0, so the lowest vertex is
        // directly the distance above it.
        for (std::size_t i = 1; i < poly.xyz.size(); i += 3) lowest = std::min(lowest, poly.xyz[i]);
        if (Alpha(poly) == 128) {
            ++dots;
            EXPECT_NEAR(lowest, 6.0f, 0.5f) << "a sprite of 0.1 at 6 above the floor";
        } else {
            EXPECT_NEAR(lowest, 0.0f, 1.0f) << "the beam stops at the floor";
        }
    }
    // Together with the count of two polygons, this makes sure that both branches above ran, one
    // for the dot and one for the beam.
    EXPECT_EQ(dots, 1);
}

TEST_F(WeaponModsDrawn, TheFlashlightLightsTheFloorItPointsAtAndDrawsItsBeam) {
    ASSERT_TRUE(Mask(0b0001));
    auto* flashlight = Slot<FLASHLIGHTMOD>(WEAPONGFXMODS::Flashlight);
    ASSERT_NE(flashlight, nullptr);
    flashlight->Update(1.0f, 0.02f, {}, {}, weapongfxmods_test_Down({0, 200, -400}));
    const DynamicLight* light = flashlight->GetLight();
    ASSERT_NE(light, nullptr);
    // 200 of 1000 gone: d = 0.96, a radius of 246 placed a third of it up twice.
    EXPECT_NEAR(light->Radius, 246.0f, 0.1f);
    EXPECT_NEAR(light->Pos.X, 0.6f, 1e-3f);
    // A third of 246 is 82. One step goes along the floor's normal and one back against the
    // forward; both point up here, so 82 + 82 = 164.
    EXPECT_NEAR(light->Pos.Y, 164.0f, 0.1f);
    EXPECT_NEAR(light->Pos.Z, -400.0f, 1e-3f);
    EXPECT_FLOAT_EQ(light->Colour[2], 200.0f);
    // Drawn before the second Update, so the count covers the beam of the first one alone.
    EXPECT_EQ(polys.Draw().size(), 1u) << "the beam";

    // Into the open the light is small and at the far end.
    flashlight->Update(1.0f, 0.02f, {}, {}, weapongfxmods_test_Ahead({600, 100, -20}));
    EXPECT_NEAR(flashlight->GetLight()->Radius, 25.0f, 0.01f);
    // The ray ends at -20 - 1000 = -1020. With the forward as normal, the two steps of a third of
    // the radius point opposite ways and cancel, leaving the light exactly at the end.
    EXPECT_NEAR(flashlight->GetLight()->Pos.Z, -1020.0f, 0.1f) << "no surface: the forward stands in for the normal";
}

}  // namespace
