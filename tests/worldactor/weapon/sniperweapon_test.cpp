// Scoped firearms frame by frame: a click fires at its release from the aim of its last
// held frame, a held trigger or a zoom request zooms instead, the aim is worse unzoomed,
// and what the owner is told of the zoom, byte for byte. Then the sample's crossbow from
// its rows, and a crossbow in the hands of the online player, whose camera, scope state
// and aim follow the zoom.
#include "worldactor/weapon/sniperweapons.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "base/paths.h"
#include "definitions/definitions.h"
#include "definitions/weapondefs.h"
#include "gamebase/objectfactories.h"
#include "gamebase/weaponfactory.h"
#include "tests/support/movingworldtest.h"
#include "tests/support/recordingsender.h"
#include "tests/support/shotworld.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"
#include "tests/support/weaponowner.h"
#include "worldactor/player/worldctrlplayer.h"

namespace {

using Bytes = std::vector<std::byte>;

// Adding it up gives no rounding error, so frame times such as 2.375 and 2.4375 fall exactly where
// the tests of the click's length expect them.
constexpr float sniperweapon_test_Step = 0.0625f;  // exact in binary
const kvVector3 sniperweapon_test_Ahead{0, 0, 0};

// Little-endian bytes of the values, in order.
template <class... T>
Bytes sniperweapon_test_Bytes(T... values) {
    Bytes out;
    // Appends each value's own bytes without padding, so the type of every argument decides the
    // length of the result. Callers spell out uint8_t or uint16_t for that reason; a plain literal
    // would add four bytes.
    const auto put = [&](auto v) {
        std::byte b[sizeof v];
        std::memcpy(b, &v, sizeof v);
        out.insert(out.end(), b, b + sizeof v);
    };
    (put(values), ...);
    return out;
}

// The scope state as the owner receives it under code 8025: 27 in two bytes, the flag, then a zero
// byte, so zoomed in is 27, 0, 1, 0.
Bytes sniperweapon_test_Scope(bool zoomed) {
    return sniperweapon_test_Bytes(std::uint16_t{27}, std::uint8_t{zoomed ? std::uint8_t{1} : std::uint8_t{0}},
                                   std::uint8_t{0});
}
// This goes out under code 8025 as well but is eight bytes long and begins with 21, so comparing
// the data tells the two apart. The value seen is 66 while the view is zoomed and 0 in the normal
// view.
Bytes sniperweapon_test_Crosshair(std::int32_t value) {
    return sniperweapon_test_Bytes(std::uint16_t{21}, std::uint16_t{0}, value);
}

// Weapon 6: one shot of ammunition 1 (a pistol bullet) every half second.
std::vector<testfiles::DefinitionRow> sniperweapon_test_Tables(std::vector<testfiles::DefinitionRow>* ammo) {
    *ammo = {{{"EntryId", "1"}, {"DamageId", "1"}, {"ShotId", "0"}, {"ShotType", "1"}}};
    return {{{"EntryId", "6"}, {"FireEffect", ""}, {"ShotCount", "1"}, {"ShotTime", "0.5"}, {"Range", "10"},
             {"AimingSpeed", "2"}, {"MinTarget", "4"}, {"MaxTarget", "10"}, {"AmmoIds", "\"1\""},
             {"BaseComponent", "6"}}};
}

// Used by both fixtures that hold the crossbow of row 6, the recording owner's and the online
// player's.
std::vector<testsupport::ShotDefinitions::Table> sniperweapon_test_More() {
    std::vector<testfiles::DefinitionRow> ammo;
    std::vector<testfiles::DefinitionRow> weapons = sniperweapon_test_Tables(&ammo);
    return {{"Weapons.csv", weapons}, {"Ammo.csv", ammo}};
}

// A crossbow of weapon 6 held by a recording owner that is the local player, in a world
// that spawns its shots; the zoomed field of view is the default 1.0.
class SniperWeapons : public testsupport::ShotWorld {
protected:
    SniperWeapons() : ShotWorld(false, DefaultRows(), sniperweapon_test_More()) {
        world.world->Frame(1000);
        owner.id = testsupport::shotworld_Shooter;
        // Makes the owner the local player. Without it the crosshair and field of view messages
        // are not sent, as one test below checks by clearing it again.
        world.context.controlledActor = owner.Actor();
        crossbow = std::make_unique<CROSSBOW>(&world.context, static_cast<PLAYER*>(&owner), 0.0f, CROSSBOW::TypeId);
        // Six floats are the 24 bytes the message needs at least; no ammunition slot follows them.
        // The third value, 0, gives the factors 2.0 and 1.6 of the aiming record.
        float mods[6] = {1, 1, 0, 1, 1, 1};
        crossbow->HandleMessage(WeaponMessage::SetActionMods, sizeof mods, mods);
        // Drops what making and modifying the weapon has sent, so tests count only the messages
        // they cause themselves.
        owner.messages.clear();
    }

    // One frame: the trigger pulled with the aim given (or not), then the update and the drawing.
    void Frame(float t, bool down, const kvVector3& origin = {0, 50, -100}, float aim = 1.0f, BYTE mode = 1) {
        // A frame without a call of Shoot is how the weapon learns that the trigger was let go, so
        // down = false is the release. Update then gets an empty position on purpose: a shot from
        // the right place must have used the aim stored by an earlier pull.
        if (down) crossbow->Shoot(t, origin, sniperweapon_test_Ahead, SINGLEOBJECTWEAPON::NoTarget, 0, aim, 0.0f, mode, 7);
        crossbow->Update(t, sniperweapon_test_Step, {}, {});
        crossbow->UpdateGfx(t, sniperweapon_test_Step, {}, {});
    }
    // A zoom request enters through Shoot like a pull and is told apart by its mode alone. It
    // draws nothing, so the view does not move until the next UpdateGfx.
    void Request(float t) {
        crossbow->Shoot(t, {}, sniperweapon_test_Ahead, SINGLEOBJECTWEAPON::NoTarget, 0, 1.0f, 0.0f,
                        SNIPERPOINTWEAPON::ZoomRequest, 0);
    }
    // Zooms all the way in with a request; the time after it.
    float ZoomIn(float t) {
        // At 1.5 a second the way from 1.92 to 1.0 takes about ten of these frames; the limit of
        // 100 turns a zoom that never ends into a failed check instead of an endless loop.
        Request(t);
        for (int i = 0; i < 100 && !crossbow->ZoomedIn(); ++i) Frame(t += sniperweapon_test_Step, false);
        EXPECT_TRUE(crossbow->ZoomedIn());
        return t;
    }
    std::vector<SHOT*> Shots() const {
        std::vector<SHOT*> shots;
        world.world->ForEachActor([&](BASEWORLDACTOR* a) {
            if (auto* shot = dynamic_cast<SHOT*>(a)) shots.push_back(shot);
        });
        return shots;
    }
    // The messages of the zoom (231, 8025 and 164), in order.
    std::vector<testsupport::OwnerMessage> Told() const {
        // Leaves out the other messages, such as the aiming record, so the zoom tests can compare
        // whole sequences by position.
        std::vector<testsupport::OwnerMessage> told;
        for (const testsupport::OwnerMessage& m : owner.messages)
            if (m.code == 231 || m.code == 8025 || m.code == 164) told.push_back(m);
        return told;
    }
    // The last record wins, so after new modifiers this returns what they gave and not what was
    // sent before.
    WEAPONAIMINGRECORD LastAiming() const {
        WEAPONAIMINGRECORD record;
        for (const testsupport::OwnerMessage& m : owner.messages)
            if (m.code == WeaponOwnerMessage::Aiming && m.data.size() == sizeof record)
                std::memcpy(&record, m.data.data(), sizeof record);
        return record;
    }

    // Declared before the crossbow and therefore destroyed after it, as the weapon keeps a pointer
    // to its owner.
    testsupport::WeaponOwner owner{&world.context};
    std::unique_ptr<CROSSBOW> crossbow;
};

TEST_F(SniperWeapons, TheCrossbowIsDrawnHeldAtItsOffsetAndZoomsToTheSetting) {
    EXPECT_TRUE(crossbow->IsDrawn());
    EXPECT_TRUE(crossbow->IsThirdPerson());
    EXPECT_FLOAT_EQ(crossbow->GetHoldOffset().X, 7.9f);
    EXPECT_FLOAT_EQ(crossbow->GetHoldOffset().Y, -5.8f);
    EXPECT_FLOAT_EQ(crossbow->GetNormalFieldOfView(), world.engineManager.GetFov());
    // Before any zoom the current view is the normal one, and both are taken from the engine's
    // setting.
    EXPECT_FLOAT_EQ(crossbow->GetFieldOfView(), world.engineManager.GetFov());
    EXPECT_FLOAT_EQ(crossbow->GetZoomedFieldOfView(), 1.0f) << "no setting row: 1.0, never 0";
}

TEST_F(SniperWeapons, AClickFiresOnceAtItsReleaseFromTheAimOfItsLastHeldFrame) {
    // Pressed at 2.0, held through 2.2 with the aim moving 100 units a frame, released at 2.3.
    for (int i = 0; i < 3; ++i) {
        // The origin's X runs 0, 100, 200 over the held frames at 2.0, 2.1 and 2.2, so the place
        // of the shot tells which frame's aim was used.
        Frame(2.0f + 0.1f * static_cast<float>(i), true, {100.0f * static_cast<float>(i), 50, -100});
        EXPECT_TRUE(Shots().empty()) << "the trigger alone never fires";
    }
    EXPECT_TRUE(crossbow->TriggerHeld());
    Frame(2.3f, false);
    const std::vector<SHOT*> shots = Shots();
    ASSERT_EQ(shots.size(), 1u);
    // From the last held aim (x 200), off by no more than the hold offset.
    const kvVector3 at = shots[0]->GetPosition();
    // The hold offset of 7.9 and -5.8 is just under 10 long, so 12 allows for it in any direction
    // while staying far below the 100 units between two frames.
    EXPECT_NEAR(at.X, 200.0f, 12.0f);
    EXPECT_NEAR(at.Z, -100.0f, 12.0f);
    EXPECT_FALSE(crossbow->TriggerHeld());
    EXPECT_FALSE(crossbow->ZoomMoving()) << "a click does not zoom";
    // More than a second of further frames, over twice the shot interval, would show a pull that
    // had been left pending.
    for (float t = 2.4f; t < 4.0f; t += 0.1f) Frame(t, false);
    EXPECT_EQ(Shots().size(), 1u) << "one shot per click";
    for (const testsupport::OwnerMessage& m : Told()) EXPECT_NE(m.code, 231u) << "the zoom never moved";
}

TEST_F(SniperWeapons, AHoldPastTheClickZoomsInFromTheFirstFrameAfterItAndItsReleaseFiresNothing) {
    // Frames every 1/16 s from 2.0; 2.375 is within the click, 2.4375 past it.
    int frame = 0;
    for (; frame <= 7; ++frame) {
        const float t = 2.0f + sniperweapon_test_Step * static_cast<float>(frame);
        // Counted before each frame, so the check in the last one proves that the scope message
        // came from that very frame.
        const std::size_t scopes = owner.Count(8025);
        Frame(t, true);
        // Frame 6 is 0.375 s after the press and still counts as a click, frame 7 is 0.4375 s
        // after it and starts the zoom. The limit lies between the two.
        EXPECT_EQ(crossbow->ZoomMoving(), frame == 7) << t;
        if (frame < 7) {
            EXPECT_FLOAT_EQ(crossbow->GetFieldOfView(), crossbow->GetNormalFieldOfView()) << t;
        }
        if (frame == 7) {
            // The scope goes up as the zoom starts.
            ASSERT_GT(owner.Count(8025), scopes);
            // Counted from the end, because two more messages follow the scope's within the same
            // frame.
            EXPECT_EQ(owner.messages[owner.messages.size() - 3].data, sniperweapon_test_Scope(true));
        }
    }
    const float before = crossbow->GetFieldOfView();
    EXPECT_LT(before, crossbow->GetNormalFieldOfView());
    // The trigger is let go while the zoom is still running. The hold has already been spent on
    // the zoom, so this release must neither fire nor stop the movement.
    Frame(2.5f, false);
    EXPECT_TRUE(Shots().empty()) << "released after 0.5 s: no shot";
    EXPECT_FALSE(crossbow->TriggerHeld());
    EXPECT_TRUE(crossbow->ZoomMoving()) << "the zoom goes on after the release";
    EXPECT_LT(crossbow->GetFieldOfView(), before);
}

TEST_F(SniperWeapons, UnzoomedTheAimIsLoweredButNeverBelowAFifth) {
    // Unzoomed, 1.5 is used as 70 percent, which is 0.8 less, while 0.9 and 0.5 both end at the
    // floor of 20. Zoomed in, 0.9 is used as it is. The zoomed case has to stay last, because the
    // zoom is not undone between cases.
    const struct {
        float aim;
        bool zoomed;
        std::int32_t used;  // percent
    } cases[] = {{0.9f, false, 20}, {1.5f, false, 70}, {0.5f, false, 20}, {0.9f, true, 90}};
    float t = 2.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.aim) + (c.zoomed ? " zoomed" : " unzoomed"));
        if (c.zoomed) t = ZoomIn(t + 1.0f);
        const std::size_t before = Shots().size();
        // A full second since the last shot is longer than the shot interval, so that interval
        // cannot hold back the next click.
        t += 1.0f;
        Frame(t, true, {0, 50, -100}, c.aim);
        // Released after 0.1 s, well within the length of a click, so this frame fires.
        Frame(t + 0.1f, false);
        ASSERT_EQ(Shots().size(), before + 1);
        EXPECT_EQ(crossbow->GetAimQuality(), c.used);
    }
}

TEST_F(SniperWeapons, TheZoomRunsAtOneAndAHalfPerSecondAndARequestStopsItWhereItIs) {
    const float normal = crossbow->GetNormalFieldOfView();
    ASSERT_NEAR(normal, 1.92f, 0.01f);
    // A power of two, so the sums of the frame times stay exact and the tolerances below only have
    // to cover the zoom's own arithmetic.
    const float dt = 1.0f / 128.0f;
    float t = 3.0f;
    Request(t);
    Request(t);  // the view is dirty until drawn: taken as an ordinary call
    EXPECT_TRUE(crossbow->ZoomMoving());
    int frames = 0;
    // UpdateGfx alone moves the zoom; Update is not needed for it. Twenty frames are 0.15625 s and
    // take 0.234 off the field of view, from about 1.92 to about 1.69.
    for (; frames < 20; ++frames) crossbow->UpdateGfx(t += dt, dt, {}, {});
    const float stopped = crossbow->GetFieldOfView();
    EXPECT_NEAR(stopped, normal - 20 * dt * 1.5f, 1e-4f);
    // With the view drawn since the last request, this one is obeyed and halts the zoom halfway.
    Request(t);
    EXPECT_FALSE(crossbow->ZoomMoving());
    for (int i = 0; i < 10; ++i) crossbow->UpdateGfx(t += dt, dt, {}, {});
    EXPECT_FLOAT_EQ(crossbow->GetFieldOfView(), stopped) << "stopped where it was";
    // A request on a halted zoom sets it going again, and it carries on inwards from where it
    // stood.
    Request(t);
    while (!crossbow->ZoomedIn() && frames < 1000) {
        crossbow->UpdateGfx(t += dt, dt, {}, {});
        ++frames;
    }
    // 1.92 to 1.0 takes about 0.61 s of zooming.
    EXPECT_NEAR(static_cast<float>(frames) * dt, (normal - 1.0f) / 1.5f, dt);
    EXPECT_FLOAT_EQ(crossbow->GetFieldOfView(), 1.0f);
    EXPECT_FALSE(crossbow->ZoomMoving());
}

TEST_F(SniperWeapons, TheOwnerIsToldTheZoomInThoseBytes) {
    const float normal = crossbow->GetNormalFieldOfView();
    const float dt = 0.25f;  // 0.375 a frame: in after three frames, out after three
    using M = testsupport::OwnerMessage;
    // The field of view message holds two floats, the present view and the normal one.
    const auto fov = [](float a, float b) { return M{164, sniperweapon_test_Bytes(a, b)}; };
    // A fatal assertion in here leaves only the lambda, which is enough to keep the loop from
    // reading past the end of the shorter list.
    const auto same = [](const std::vector<M>& got, const std::vector<M>& want) {
        ASSERT_EQ(got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].code, want[i].code) << i;
            EXPECT_EQ(got[i].data, want[i].data) << i;
        }
    };
    Request(3.0f);
    float t = 3.0f;
    // The view goes from 1.92 to about 1.545 and 1.17 and then stops at 1.0, short of a full step.
    // The fourth frame sends nothing, which the exact number of messages confirms.
    for (int i = 0; i < 4; ++i) crossbow->UpdateGfx(t += dt, dt, {}, {});
    // Worked out with the same float steps as the zoom, since the messages are compared byte for
    // byte and a rounded value would not match.
    const float a = normal - 0.375f, b = a - 0.375f;
    // Each frame in motion sends the crosshair and then the view. In the frame that reaches the
    // end, message 231 and the scope state come before that pair.
    same(Told(), {{8025, sniperweapon_test_Crosshair(66)}, fov(a, normal),
                  {8025, sniperweapon_test_Crosshair(66)}, fov(b, normal),
                  {231, {std::byte{0}}}, {8025, sniperweapon_test_Scope(true)},
                  {8025, sniperweapon_test_Crosshair(66)}, fov(1.0f, normal)});
    owner.messages.clear();
    Request(t);
    for (int i = 0; i < 4; ++i) crossbow->UpdateGfx(t += dt, dt, {}, {});
    // The way back starts from exactly 1.0, so 1.375 and 1.75 can be written as they are; the
    // third step would pass the normal view and stops on it. Message 231 now carries 1 instead of
    // 0, and the last crosshair value is 0.
    same(Told(), {{8025, sniperweapon_test_Crosshair(66)}, fov(1.375f, normal),
                  {8025, sniperweapon_test_Crosshair(66)}, fov(1.75f, normal),
                  {231, {std::byte{1}}}, {8025, sniperweapon_test_Scope(false)},
                  {8025, sniperweapon_test_Crosshair(0)}, fov(normal, normal)});
    EXPECT_FALSE(crossbow->ZoomedIn());
}

TEST_F(SniperWeapons, OnlyTheLocalPlayersCameraIsToldButTheCharacterSideAlways) {
    world.context.controlledActor = nullptr;
    ZoomIn(3.0f);
    std::vector<std::uint32_t> codes;
    for (const testsupport::OwnerMessage& m : Told()) codes.push_back(m.code);
    // The crosshair and field of view messages are gone altogether, and what is left is sent once,
    // at the end of the zoom.
    EXPECT_EQ(codes, (std::vector<std::uint32_t>{231, 8025}));
    EXPECT_EQ(Told()[1].data, sniperweapon_test_Scope(true));
}

TEST_F(SniperWeapons, ReloadingShowsTheNormalViewAndPuttingItAwayRestoresIt) {
    const float normal = crossbow->GetNormalFieldOfView();
    float t = ZoomIn(3.0f);
    owner.messages.clear();
    ASSERT_TRUE(crossbow->Reload(t));
    for (int i = 0; i < 2; ++i) crossbow->UpdateGfx(t += 0.1f, 0.1f, {}, {});
    // Two messages for each of the two frames. They are repeated although nothing moves, and they
    // show the normal view while the weapon itself stays zoomed in.
    ASSERT_EQ(Told().size(), 4u) << "every frame of the reload";
    EXPECT_EQ(Told()[0].data, sniperweapon_test_Crosshair(0));
    EXPECT_EQ(Told()[1].data, sniperweapon_test_Bytes(normal, 1.0f));
    EXPECT_TRUE(crossbow->ViewDirty()) << "the zoomed view comes back after the reload";

    owner.messages.clear();
    owner.OwnActor()->codes.clear();
    crossbow->Deactivate(t);
    // Only two of the three messages reach the owner's own list: the field of view goes to the
    // owner's actor instead, so it is looked for in that actor's codes.
    ASSERT_EQ(Told().size(), 2u);
    EXPECT_EQ(Told()[0].data, sniperweapon_test_Crosshair(0));
    EXPECT_EQ(Told()[1].data, sniperweapon_test_Scope(false));
    EXPECT_EQ(owner.OwnActor()->codes, (std::vector<std::uint32_t>{164})) << "the view to the owner actor";
    // Only the display is put back. The weapon still counts as zoomed in after it has been put
    // away.
    EXPECT_TRUE(crossbow->ZoomedIn()) << "the zoom state is kept";
    EXPECT_TRUE(crossbow->InTransition());
}

TEST_F(SniperWeapons, TheActionModifiersGiveTheAimingRecordItsPenaltyOnlyWhileUnzoomed) {
    float mods[6] = {1, 1, 0, 1, 1, 1};
    EXPECT_EQ(crossbow->HandleMessage(WeaponMessage::SetActionMods, sizeof mods, mods), 1);
    // The row's shot time of 0.5 plus 0.05; this row gives no gap that would add to it.
    EXPECT_FLOAT_EQ(crossbow->GetShotInterval(), 0.55f) << "0.05 s more than a point weapon";
    WEAPONAIMINGRECORD aiming = LastAiming();
    // While unzoomed both targets are half as large again: 2.0 x 4 x 1.5 = 12 and 1.6 x 10 x 1.5 =
    // 24. The speed is cut to a tenth, from 0.8 to 0.08.
    EXPECT_FLOAT_EQ(aiming.targetMinimum, 2.0f * 4.0f * 1.5f);
    EXPECT_FLOAT_EQ(aiming.targetMaximum, 1.6f * 10.0f * 1.5f);
    EXPECT_FLOAT_EQ(aiming.targetSpeed, (1.0f - 2.0f * 0.25f * 0.8f + 0.2f) * 0.1f);
    EXPECT_EQ(aiming.weaponClass, 1);

    // Zoomed in, the character side has lifted the penalty: the new values come without it.
    ZoomIn(3.0f);
    owner.messages.clear();
    crossbow->HandleMessage(WeaponMessage::SetActionMods, sizeof mods, mods);
    aiming = LastAiming();
    // The same modifiers as before, now without the factors: 12 falls to 8 and the speed rises
    // from 0.08 to 0.8.
    EXPECT_FLOAT_EQ(aiming.targetMinimum, 8.0f);
    EXPECT_FLOAT_EQ(aiming.targetSpeed, 0.8f);

    owner.messages.clear();
    // The block holds six floats, but the size given covers five. The size decides, and a refused
    // message sends the owner no aiming record.
    EXPECT_EQ(crossbow->HandleMessage(WeaponMessage::SetActionMods, 20, mods), 0) << "under 24 bytes";
    EXPECT_EQ(owner.Count(WeaponOwnerMessage::Aiming), 0u);
}

TEST_F(SniperWeapons, OtherModesPassThroughUnchanged) {
    // A mirrored player's accepted shot (mode 8 on a client) fires as it comes.
    crossbow->Shoot(3.0f, {0, 50, -100}, sniperweapon_test_Ahead, SINGLEOBJECTWEAPON::NoTarget, 0, 1.0f, 0.0f, 8, 3);
    // The shot leaves in the update of its own frame. In mode 1 the same call would wait for the
    // release, so this mode skips the click and zoom handling.
    crossbow->Update(3.0f, sniperweapon_test_Step, {}, {});
    EXPECT_EQ(Shots().size(), 1u);
    EXPECT_FALSE(crossbow->ZoomMoving());
    EXPECT_FALSE(crossbow->TriggerHeld());
}

// ---- the zoomed field of view by setting

TEST(SniperZoomSetting, TheSettingIsKeptBetweenATenthAndTheNormalView) {
    // The setting is kept at 0.1 or more and then at the normal view or less. The upper limit wins
    // where the two cross: with a normal view of 0.05 the result is 0.05, below the usual floor.
    const struct {
        const char* value;  // null: no row
        float normal;
        float zoomed;
    } cases[] = {{nullptr, 1.92f, 1.0f}, {"0.8", 1.92f, 0.8f}, {"0", 1.92f, 0.1f}, {"-2", 1.92f, 0.1f},
                 {"5", 1.92f, 1.92f},    {"0.5", 0.3f, 0.3f},  {"0.5", 0.05f, 0.05f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value ? c.value : "none") + " of " + std::to_string(c.normal));
        std::vector<testsupport::ShotDefinitions::Table> more;
        // A missing row and a row of 0 are different cases: without a row the value is 1.0, while
        // 0 is raised to 0.1.
        if (c.value) more.push_back({"GameplaySettings.csv", {{{"EntryId", "322"}, {"Value", c.value}}}});
        testsupport::ShotDefinitions definitions({}, more);
        EXPECT_FLOAT_EQ(SNIPERPOINTWEAPON::ZoomedFieldOfView(c.normal), c.zoomed);
    }
}

// ---- the sample's crossbow

class SampleCrossbow : public testsupport::ShotWorld {
protected:
    SampleCrossbow() {
        // The sample's weapon, ammunition, shot, damage and setting rows over the world's.
        testfiles::SavedFolders saved;
        SetSearchFolders({});
        SetBaseFolder(folder.path().string());
        // Every table is first written with its header alone and the listed ones are then
        // overwritten, so tables that are not listed exist but are empty.
        testfiles::WriteHeaderOnlyDefinitions(folder / "definitions");
        for (const char* table : {"Weapons.csv", "Items.csv", "Ammo.csv", "Shots.csv", "Damage.csv",
                                  "DamageInstants.csv", "GameplaySettings.csv"})
            testfiles::WriteFile(folder / "definitions" / table,
                                 testfiles::ReadFile(testfiles::SourceDir() + "/data/definitions/" + table));
        // The base fixture has already loaded its own rows. The database is dropped and built
        // again only after the files are in place, so that it reads the new folder.
        Def::DestroyDatabase();
        Def::CreateDatabase();
        world.world->Frame(1000);
        owner.id = testsupport::shotworld_Shooter;
        world.context.controlledActor = owner.Actor();
    }

    testfiles::TempFolder folder;
    testsupport::WeaponOwner owner{&world.context};
    static inline const CREATORMAKER weaponMakers[] = {MakeWorldActorCreator, testsupport::shotworld_MakeEffectCreator,
                                                       MakeWeaponCreator};
    // Weapons, world actors and effects all need their makers here, because the test asks the
    // factory for the crossbow and then expects its bolt in the world.
    testsupport::ScopedRegistry weapons{weaponMakers};
};

TEST_F(SampleCrossbow, ItsRowMakesACrossbowThatZoomsToTheSettingAndFiresItsBolt) {
    const Def::Weapon* row = FindWeaponDef(6);
    ASSERT_NE(row, nullptr);
    std::unique_ptr<WEAPON> made(RequestWeapon(&world.context, static_cast<PLAYER*>(&owner), *row, 1.0f));
    auto* crossbow = dynamic_cast<CROSSBOW*>(made.get());
    ASSERT_NE(crossbow, nullptr);
    EXPECT_EQ(crossbow->GetWeaponRowId(), 6);
    EXPECT_NE(FindItemDef(static_cast<std::int32_t>(crossbow->GetStats().itemId)), nullptr);
    EXPECT_FLOAT_EQ(crossbow->GetZoomedFieldOfView(), 0.8f) << "the sample's setting";

    float mods[6] = {1, 1, 0, 1, 1, 1};
    // The modifiers are sent before the shot, and the damage id is read after them; the bolt must
    // then carry the same 340.
    crossbow->HandleMessage(WeaponMessage::SetActionMods, sizeof mods, mods);
    EXPECT_EQ(crossbow->GetDamageId(), 340);
    crossbow->Shoot(2.0f, {0, 50, -100}, sniperweapon_test_Ahead, SINGLEOBJECTWEAPON::NoTarget, 0, 1.0f, 0.0f, 1, 1);
    crossbow->Update(2.0f, 0.05f, {}, {});
    // No Shoot comes before this second update, so it is the release 0.1 s after the press, and
    // the bolt is fired here.
    crossbow->Update(2.1f, 0.05f, {}, {});
    // Stays null if no shot was made, which the assertion after the loop catches before the
    // pointer is used.
    SHOT* bolt = nullptr;
    world.world->ForEachActor([&](BASEWORLDACTOR* a) {
        if (auto* shot = dynamic_cast<SHOT*>(a)) bolt = shot;
    });
    ASSERT_NE(bolt, nullptr);
    EXPECT_EQ(bolt->GetDamageId(), 340);

    crossbow->Shoot(3.0f, {}, sniperweapon_test_Ahead, SINGLEOBJECTWEAPON::NoTarget, 0, 1.0f, 0.0f,
                    SNIPERPOINTWEAPON::ZoomRequest, 0);
    float t = 3.0f;
    // From a normal view of about 1.92 to 0.8 takes some 0.75 s, or 38 of these frames, so the
    // limit of 200 is reached only if the zoom never ends.
    for (int i = 0; i < 200 && !crossbow->ZoomedIn(); ++i) crossbow->UpdateGfx(t += 0.02f, 0.02f, {}, {});
    EXPECT_FLOAT_EQ(crossbow->GetFieldOfView(), 0.8f) << "stops at the setting";
}

TEST_F(SampleCrossbow, CustomKindSeventeenIsASniperOfTheRecordsWeapon) {
    // Kind 17 selects the class, and type 32006 makes the weapon use row 6, the crossbow's row.
    const auto bytes = CustomWeaponRecord{static_cast<PLAYER*>(&owner), 32006, 17}.Bytes();
    std::unique_ptr<COMPONENT> made(CreateWeapon(&world.context, 6, 33000, 0, 16, bytes.data(), 1.0f));
    auto* sniper = dynamic_cast<CUSTOMSNIPERPOINTWEAPON*>(made.get());
    ASSERT_NE(sniper, nullptr);
    EXPECT_EQ(sniper->GetOwnerPlayer(), &owner);
    EXPECT_EQ(sniper->GetWeaponRowId(), 6);
    EXPECT_TRUE(sniper->IsThirdPerson());
    // A CROSSBOW counts as drawn as soon as it is made; this class has to be activated first.
    EXPECT_FALSE(sniper->IsDrawn()) << "drawn by its activation, not made drawn";
    EXPECT_FLOAT_EQ(sniper->GetZoomedFieldOfView(), 0.8f);
}

// ---- in the online player's hands

class sniperweapon_test_Player : public WORLDCTRLPLAYER {
public:
    // BASEPLAYER is a virtual base, so the most derived class has to initialise it itself. The
    // spawn record is a block of zero bytes of the full record size.
    explicit sniperweapon_test_Player(HOSTCONTEXT* context)
        : BASEPLAYER(context, NetworkClass),
          WORLDCTRLPLAYER(context, 0x1405u, std::vector<std::byte>(SpawnRecordSize), 0.0f, 1) {}
    // The character side's aim values: target minimum, maximum and speed.
    std::vector<float> Aim() {
        // Message 230 fills the block it is given, and the three aim values start at byte 8. They
        // are read from the player, so they show what its character side made of the weapon's
        // messages.
        BYTE block[32] = {};
        ProcessMessage(230, sizeof block, block);
        float values[3];
        std::memcpy(values, block + 8, sizeof values);
        return {values[0], values[1], values[2]};
    }
};

class SniperInHand : public testsupport::MovingWorldTest {
protected:
    void SetUp() override {
        MovingWorldTest::SetUp();
        const std::vector<testfiles::DefinitionRow> bullet = {
            testsupport::ShotDefinitions::Row(0, {{"DamageId", "1"}, {"Speed", "6000"}})};
        // The definitions have to be loaded before the crossbow is made, because its constructor
        // is given only a type number and the rest comes from the tables.
        definitions = std::make_unique<testsupport::ShotDefinitions>(bullet, sniperweapon_test_More());
        world->context.sessionManager = &sender;
        world->context.worldManager = world->world.get();
        player = std::make_unique<sniperweapon_test_Player>(&world->context);
        // Set before the crossbow is made, so the player is already the local one when the weapon
        // first looks at its owner.
        world->context.controlledActor = player.get();
        crossbow = std::make_unique<CROSSBOW>(&world->context, static_cast<PLAYER*>(player.get()), 0.0f,
                                              CROSSBOW::TypeId);
    }
    void TearDown() override {
        // Taken down in the reverse order: the weapon points to the player, and the context must
        // stop naming the player before it is destroyed.
        crossbow.reset();
        world->context.controlledActor = nullptr;
        player.reset();
        definitions.reset();
    }
    // Holds the trigger until the zoom has ended.
    void Hold() {
        // Each call turns the zoom around, in when it was out and out when it was in, and stops at
        // the frame where the state changes. The limit of 200 frames leaves a zoom that never ends
        // to the caller's checks.
        for (int i = 0; i < 200; ++i) {
            const bool was = crossbow->ZoomedIn();
            crossbow->Shoot(now, {}, sniperweapon_test_Ahead, SINGLEOBJECTWEAPON::NoTarget, 0, 1.0f, 0.0f, 1, 0);
            crossbow->Update(now, sniperweapon_test_Step, {}, {});
            crossbow->UpdateGfx(now, sniperweapon_test_Step, {}, {});
            now += sniperweapon_test_Step;
            if (crossbow->ZoomedIn() != was) break;
        }
        // An update without a pull before it is the release. The hold was much longer than a
        // click, so nothing is fired, and the second added afterwards keeps the next hold apart
        // from this one.
        crossbow->Update(now, sniperweapon_test_Step, {}, {});  // released
        now += 1.0f;
    }

    testsupport::RecordingSender sender;
    std::unique_ptr<testsupport::ShotDefinitions> definitions;
    std::unique_ptr<sniperweapon_test_Player> player;
    std::unique_ptr<CROSSBOW> crossbow;
    float now = 10.0f;
};

TEST_F(SniperInHand, TheCameraTheScopeAndTheAimFollowTheZoom) {
    // Read before the first zoom, because the zoom changes this very value in the engine.
    const float normal = world->engineManager.GetFov();
    float mods[6] = {1, 1, 0, 1, 1, 1};
    crossbow->HandleMessage(WeaponMessage::SetActionMods, sizeof mods, mods);
    const std::vector<float> unzoomed = player->Aim();
    EXPECT_FLOAT_EQ(unzoomed[0], 12.0f);

    Hold();
    ASSERT_TRUE(crossbow->ZoomedIn());
    EXPECT_FLOAT_EQ(world->engineManager.GetFov(), 1.0f) << "the camera's field of view";
    EXPECT_TRUE(player->IsForcedFirstPerson()) << "the scope keeps the view first-person";
    // A request of the same shape as the scope message but with 18 in its first two bytes. It is
    // answered with 0 and leaves no external request behind, so it cannot take the view out of the
    // scope.
    BYTE request[4] = {18, 0, 1, 0};
    EXPECT_EQ(player->ProcessMessage(8025, sizeof request, request), 0) << "only the scope state comes short";
    EXPECT_EQ(player->GetExternalRequests(), 0);
    EXPECT_FLOAT_EQ(player->Aim()[0], 8.0f);
    // The penalty on the speed is a factor of 0.1, so lifting it gives ten times the unzoomed
    // value, while the minimum target falls from 12 to 8.
    EXPECT_FLOAT_EQ(player->Aim()[2], unzoomed[2] / 0.1f);

    // New modifiers while zoomed, then zoomed out: the penalty is back once, not twice.
    crossbow->HandleMessage(WeaponMessage::SetActionMods, sizeof mods, mods);
    Hold();
    ASSERT_FALSE(crossbow->ZoomedIn());
    EXPECT_FLOAT_EQ(world->engineManager.GetFov(), normal);
    EXPECT_FALSE(player->IsForcedFirstPerson());
    // The modifiers sent while zoomed came without the penalty, and zooming out added it once. Had
    // both applied it, the minimum would be 18 instead of 12.
    EXPECT_FLOAT_EQ(player->Aim()[0], unzoomed[0]);
    EXPECT_FLOAT_EQ(player->Aim()[1], unzoomed[1]);

    // Put away while zoomed, the camera gets its normal view back.
    Hold();
    // Makes sure that the camera really is zoomed, since the check after putting the weapon away
    // would otherwise pass without anything having been restored.
    ASSERT_LT(world->engineManager.GetFov(), normal);
    crossbow->Deactivate(now);
    EXPECT_FLOAT_EQ(world->engineManager.GetFov(), normal);
    EXPECT_FALSE(player->IsForcedFirstPerson());
}

}  // namespace
