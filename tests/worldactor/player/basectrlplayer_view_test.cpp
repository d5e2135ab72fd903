// The controlled player's view: the mouse turning pitch and yaw, lean, bob, recoil and the
// explosion shake; the camera mode and the external camera's distance; and on the headless
// device what is drawn over the world (the overlay bitmap, the warp fade, the impairment
// noise, the mouse-lock mark) and the third-person view of the sample's figure with the
// camera stopped by the wall behind it.
#include "worldactor/player/basectrlplayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "definitions/definitions.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Engine/engine.h"
#include "engine/World/collision.h"
#include "host/commandparser.h"
#include "iface/baseiface.h"
#include "tests/support/actorobjectsample.h"
#include "tests/support/fake_clock.h"
#include "tests/support/testgenmgr.h"
#include "tests/support/testseat.h"
#include "tests/support/vfiles.h"
#include "tests/support/walkingplayer.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "tests/support/testcharsystem.h"
#include "worldactor/player/playerappmgr.h"
#include "worldactor/player/tppcamera.h"

namespace {

using namespace actorobjectsample;

// A controller built as the variants build it (the player actor first), with its view
// state open to the tests. What a later constructor makes is made here only when missing.
class view_test_Player : public BASECTRLPLAYER {
public:
    // BASEPLAYER is a virtual base, so this most derived class must name it here itself; the call
    // made inside BASECTRLPLAYER's own constructor is ignored, and the player actor is complete
    // before the controller part starts.
    explicit view_test_Player(HOSTCONTEXT* context) : BASEPLAYER(context), BASECTRLPLAYER(context) {
        if (!camera) camera = std::make_unique<TPPCAMERA>(context);
        // Alive: a controller at no health dies in its next update.
        healthHead = healthTorso = healthLegs = 100;
    }
    // Only a test that reads the HUD's counters calls this. A HUD that is already there is kept,
    // so its counts are not lost by a second call.
    void WithHud() {
        if (!hud) hud = std::make_unique<BASEIFACE>(context, this);
    }
    // The former camera is destroyed here, so a pointer or reference taken from it earlier must
    // not be used afterwards.
    void FreshCamera() { camera = std::make_unique<TPPCAMERA>(context); }
    // Only the movement flag changes. Which seat is meant is set through SetSeat, and the seat's
    // view through seatAngles, so a test that needs those sets them itself.
    void Seat(bool on) {
        if (on)
            SetMoveFlags(MOVEFLAG_SEATED);
        else
            ClearFlags(MOVEFLAG_SEATED);
    }
    // Clearing all 16 bits first makes the result exactly the given flags, so standing cannot
    // remain set beside airborne from an earlier step of the same test.
    void Flags(std::uint16_t flags) {
        ClearFlags(0xFFFF);
        SetMoveFlags(flags);
    }
    // One frame's view step with the stored view turned by (dx, dy).
    kvVector3 Turn(float dx, float dy, std::uint16_t keys = 0, float dt = 1.0f / 60.0f) {
        // The movement goes in through the stored fields because UpdateViewAngles takes it from
        // there and sets it back to 0. The out vector starts at zero, so its Z afterwards is
        // purely the roll that this frame added.
        mouseDeltaX = dx;
        mouseDeltaY = dy;
        kvVector3 out{0, 0, 0};
        UpdateViewAngles(dt, keys, &out);
        return out;
    }

    using BASECTRLPLAYER::cameraChanged;
    using BASECTRLPLAYER::dialogOrbitRate;
    using BASECTRLPLAYER::externalAngle;
    using BASECTRLPLAYER::externalDistance;
    using BASECTRLPLAYER::externalRequests;
    using BASECTRLPLAYER::externalViewOn;
    using BASECTRLPLAYER::externalViewWanted;
    using BASECTRLPLAYER::forcedExternal;
    using BASECTRLPLAYER::forcedFirstPerson;
    using BASECTRLPLAYER::inDialog;
    using BASECTRLPLAYER::mouseDeltaX;
    using BASECTRLPLAYER::mouseDeltaY;
    using BASECTRLPLAYER::overlayBitmap;
    using BASECTRLPLAYER::recoilPitch;
    using BASECTRLPLAYER::rollKick;
    using BASECTRLPLAYER::shakeAmount;
    using BASECTRLPLAYER::viewLean;
    using BASECTRLPLAYER::viewPitch;
    using BASECTRLPLAYER::viewYaw;
    using BASECTRLPLAYER::warpAction;
    using BASECTRLPLAYER::warpCountdown;
    using BASECTRLPLAYER::zoom;
    using BASEPLAYER::currentTime;
    using BASEPLAYER::dead;
    using BASEPLAYER::seatAngles;
    using BASEPLAYER::renderAngles;
    using BASEPLAYER::renderEyeHeight;
    using BASEPLAYER::renderPosition;
};

// The player is made without an installation: it works in a folder of its own, where its
// offline character is kept.
class ViewAngles : public testfiles::OwnWorkingFolderTest {
protected:
    void SetUp() override {
        player = std::make_unique<view_test_Player>(&context);
        // The bob is added to the same Z as the lean and the roll kick, so left on it would
        // disturb every moving case that checks the roll.
        player->GetTuning()->viewBob = 0.0f;  // each case turns on what it looks at
    }
    // Declared before the player because members are destroyed in reverse order: the context must
    // outlive the player that was built on it.
    HOSTCONTEXT context{};
    std::unique_ptr<view_test_Player> player;
};

// ---- the mouse: 0.16 (pitch) and 0.12 (yaw) a unit, halved, times factor and zoom.

TEST_F(ViewAngles, PitchTurnsAgainstTheMouseStopsAt86AndInvertsWhenAsked) {
    // One unit of dy is worth 0.16 / 2 = 0.08 degrees. A dy of 10 gives -0.8, or +0.8 inverted;
    // from 80, a dy of -100 would reach 88 and is held at 86. The last case, 85 + 12.5 x 0.08,
    // lands exactly on the limit.
    struct Case {
        float pitch, dy;
        BYTE invert;
        float expected;
    };
    const Case cases[] = {
        {0.0f, 10.0f, 0, -0.8f},  {0.0f, 10.0f, 1, 0.8f},   {80.0f, -100.0f, 0, 86.0f},
        {-80.0f, 100.0f, 0, -86.0f}, {80.0f, 100.0f, 1, 86.0f}, {85.0f, -12.5f, 0, 86.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pitch " << c.pitch << " dy " << c.dy << " invert " << int(c.invert));
        // The stored pitch and the inversion are set again for each case because Turn writes its
        // result back, and the next case would otherwise start from there.
        player->viewPitch = c.pitch;
        player->GetTuning()->invertMouse = c.invert;
        const kvVector3 out = player->Turn(0.0f, c.dy);
        EXPECT_NEAR(out.X, c.expected, 1e-4f);
        EXPECT_NEAR(player->viewPitch, c.expected, 1e-4f) << "stored for the next frame";
        EXPECT_EQ(player->mouseDeltaY, 0.0f) << "the movement is used once";
    }
}

TEST_F(ViewAngles, YawWrapsAroundTheCircleAndTheMouseFactorAndZoomScaleIt) {
    struct Case {
        float yaw, dx, factor, zoom, expected;
    };
    // One unit of dx is worth 0.12 / 2 = 0.06 degrees and turns the yaw the other way. Ten units
    // at factor 2 give 90 - 1.2 = 88.8, and at zoom 0.5 they give 90 - 0.3 = 89.7. In the last
    // case the 0.6 is the movement alone, added after the restart at 0.
    const Case cases[] = {
        {359.0f, -2.0f / 0.06f, 1.0f, 1.0f, 1.0f},  // 359 + 2
        {1.0f, 2.0f / 0.06f, 1.0f, 1.0f, 359.0f},   // 1 - 2
        {90.0f, 10.0f, 2.0f, 1.0f, 88.8f},
        {90.0f, 10.0f, 1.0f, 0.5f, 89.7f},
        {20000.0f, -10.0f, 1.0f, 1.0f, 0.6f},  // a runaway stored yaw starts again at 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "yaw " << c.yaw << " dx " << c.dx);
        player->viewYaw = c.yaw;
        player->GetTuning()->mouseFactor = c.factor;
        player->zoom = c.zoom;
        const kvVector3 out = player->Turn(c.dx, 0.0f);
        EXPECT_NEAR(out.Y, c.expected, 1e-3f);
        EXPECT_NEAR(player->viewYaw, c.expected, 1e-3f);
        EXPECT_EQ(player->mouseDeltaX, 0.0f);
    }
}

// ---- lean (the roll), bob, recoil, roll kick

TEST_F(ViewAngles, LeanKeysHeldStopAtTwentyAndTheRollIsAnEighthOfIt) {
    kvVector3 out{};
    // The lean grows by 2 a frame, so it reaches 20 after ten frames; the other five show that it
    // stops there. The roll is then 20 / 8 = 2.5.
    for (int frame = 0; frame < 15; ++frame) out = player->Turn(0, 0, 0x08);
    EXPECT_FLOAT_EQ(player->viewLean, 20.0f);
    EXPECT_FLOAT_EQ(out.Z, 2.5f);
    // Crossing from 20 to -20 takes twenty frames at 2 a frame, and again five more are run
    // against the stop.
    for (int frame = 0; frame < 25; ++frame) out = player->Turn(0, 0, 0x10);
    EXPECT_FLOAT_EQ(player->viewLean, -20.0f);
    EXPECT_FLOAT_EQ(out.Z, -2.5f);
    // Let go: a third back each frame standing, a tenth while moving.
    out = player->Turn(0, 0, 0);
    // One frame standing takes -20 to about -13.33, and the moving frame below takes that to -12.
    // Key bit 0x40 counts as moving.
    EXPECT_NEAR(player->viewLean, -20.0f * 2.0f / 3.0f, 1e-4f);
    const float before = player->viewLean;
    player->Turn(0, 0, 0x40);
    EXPECT_NEAR(player->viewLean, before * 0.9f, 1e-4f);
    // A hard turn while moving leans into it, one a frame.
    player->viewLean = 0.0f;
    // With the lean at 0 there is nothing to decay, so the 1 comes from the turn alone. The two
    // opposite turns below then go 1, 0, -1, which also shows that the tenth is not taken off in a
    // frame that leans into a turn.
    player->Turn(-20.0f, 0, 0x40);
    EXPECT_FLOAT_EQ(player->viewLean, 1.0f);
    player->Turn(20.0f, 0, 0x40);
    player->Turn(20.0f, 0, 0x40);
    EXPECT_FLOAT_EQ(player->viewLean, -1.0f);
}

// The roll starts at 7 instead of 0, so that leaving it alone can be told from writing a zero.
// Turn always starts from zero, which is why UpdateViewAngles is called directly.
TEST_F(ViewAngles, SeatedOrOnAWorldOfTheThirdKindTheLeanLeavesTheRollAlone) {
    player->Seat(true);
    for (int frame = 0; frame < 5; ++frame) {
        kvVector3 out{0, 0, 7.0f};
        player->mouseDeltaX = 0;
        player->UpdateViewAngles(1.0f / 60.0f, 0x08, &out);
        EXPECT_FLOAT_EQ(out.Z, 7.0f) << "seated";
    }
    // Five frames at 2 each. The seat suppresses only the effect on the roll, so the lean goes on
    // being stored.
    EXPECT_FLOAT_EQ(player->viewLean, 10.0f) << "the lean itself still follows the keys";
    player->Seat(false);
    context.renderMode = 3;
    player->GetTuning()->viewBob = 1.0f;
    kvVector3 out{0, 0, 7.0f};
    // Keys 0x48 are the lean key 0x08 and the moving key 0x40 together, and 0.15 s is the step at
    // which the bob is at its peak. Either effect would therefore show in the roll if it were
    // applied.
    player->UpdateViewAngles(0.15f, 0x48, &out);
    EXPECT_FLOAT_EQ(out.Z, 7.0f) << "neither lean nor bob";
}

// Both 0x40 and 0x80 count as moving. Without them, or with the setting at 0, the roll stays at 0.
TEST_F(ViewAngles, TheBobRunsWhileMovingAndScalesWithTheSetting) {
    struct Case {
        float bob;
        std::uint16_t keys;
        float roll;
    };
    // 0.15 s at 150 a second: phase 22.5, sin(pi / 2) = 1, times 0.75 x the setting.
    const Case cases[] = {{1.0f, 0x40, 0.75f}, {0.5f, 0x80, 0.375f}, {1.0f, 0x00, 0.0f}, {0.0f, 0x40, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "bob " << c.bob << " keys " << c.keys);
        // A new player for each case, because the bob's phase adds up from frame to frame; a
        // second step on the same player would start at 22.5 and miss the peak.
        view_test_Player fresh(&context);
        fresh.GetTuning()->viewBob = c.bob;
        fresh.mouseDeltaX = 0;
        kvVector3 out{};
        fresh.UpdateViewAngles(0.15f, c.keys, &out);
        EXPECT_NEAR(out.Z, c.roll, 1e-4f);
    }
}

TEST_F(ViewAngles, RecoilIsAddedOnceAndDecaysAndTheRollKickFades) {
    player->viewPitch = 10.0f;
    player->recoilPitch = 5.0f;
    player->rollKick = 4.0f;
    // A step of 0.1 s makes the decay easy to follow: the recoil loses 2 x 0.1 x 5 + 0.2 = 1.2 and
    // goes from 5 to 3.8. The output still holds the full 5 and 4, so both kicks are applied
    // before they are reduced.
    kvVector3 out = player->Turn(0, 0, 0, 0.1f);
    EXPECT_NEAR(out.X, 15.0f, 1e-4f);
    EXPECT_NEAR(player->viewPitch, 10.0f, 1e-4f) << "the kick does not move the stored view";
    EXPECT_NEAR(player->recoilPitch, 5.0f - (2.0f * 0.1f * 5.0f + 0.2f), 1e-4f);
    EXPECT_NEAR(out.Z, 4.0f, 1e-4f);
    EXPECT_NEAR(player->rollKick, 3.2f, 1e-4f);
    // Four more seconds, after which only the stored pitch of 10 is left. The fixed part of the
    // recoil's decay is what lets it end instead of shrinking for ever.
    for (int frame = 0; frame < 40; ++frame) out = player->Turn(0, 0, 0, 0.1f);
    EXPECT_NEAR(out.X, 10.0f, 1e-4f) << "spent";
    EXPECT_NEAR(out.Z, 0.0f, 1e-4f);
}

TEST_F(ViewAngles, AShakeOfTenAtTheCentreOfABlastEndsAfter44FramesAt60PerSecond) {
    player->Flags(MOVEFLAG_STANDING);
    // Distance 0 of a radius of 200 gives the full strength, so the amount starts at the 10 that
    // was asked for.
    player->StartShake(0.0f, 200.0f, 10.0f);
    ASSERT_FLOAT_EQ(player->shakeAmount, 10.0f);
    int frames = 0;
    float largest = 0.0f;
    // The cap of 1000 frames ends the loop if the shake never decays; the frame count below then
    // fails instead of the test hanging.
    while (player->shakeAmount > 0.0f && frames < 1000) {
        // Read before the turn, because the turn itself reduces the amount. The bound has to be
        // checked against the strength this frame started with.
        const float h = player->shakeAmount;
        const kvVector3 out = player->Turn(0, 0, 0, 1.0f / 60.0f);
        EXPECT_LE(std::fabs(out.X), 2.0f * h + 1e-4f) << "frame " << frames;
        largest = std::max(largest, std::fabs(out.X));
        ++frames;
    }
    EXPECT_EQ(frames, 44);
    // The limit inside the loop would also hold for a pitch that never moved, so this makes sure
    // that there was a real shake to limit.
    EXPECT_GT(largest, 5.0f) << "it shook";
    EXPECT_FLOAT_EQ(player->Turn(0, 0).X, 0.0f) << "and stopped";

    // In the air a quarter as strong; half way out of the blast half as long to begin with.
    player->Flags(MOVEFLAG_AIRBORNE);
    // The strength falls off linearly with distance: 10 x (1 - 100 / 200) = 5. In the loop the
    // bound is 0.5 x the amount, a quarter of the 2 x that holds when standing.
    player->StartShake(100.0f, 200.0f, 10.0f);
    EXPECT_FLOAT_EQ(player->shakeAmount, 5.0f);
    for (int frame = 0; frame < 20; ++frame) {
        const float h = player->shakeAmount;
        const kvVector3 out = player->Turn(0, 0, 0, 1.0f / 60.0f);
        EXPECT_LE(std::fabs(out.X), 0.5f * h + 1e-4f);
    }
    // What may be left of the airborne shake is cleared first, so the 0 checked below can only
    // mean that the call outside the radius started nothing.
    player->shakeAmount = 0.0f;
    player->StartShake(250.0f, 200.0f, 10.0f);
    EXPECT_EQ(player->shakeAmount, 0.0f) << "outside the radius";
}

// ---- the camera mode and the external camera

TEST_F(ViewAngles, TheCameraModeFollowsTheForcedModesTheDialogAndTheRequests) {
    // The cases fix the order of precedence. Forced external beats forced first person, and so
    // does a dialog; forced first person beats both the requested mode and the open requests. With
    // none of these, either the mode or a request count above 0 is enough for the external view.
    struct Case {
        bool forcedExternal, inDialog, forcedFirst;
        bool mode;
        int requests;
        bool wanted;
    };
    const Case cases[] = {
        {false, false, false, true, 0, true},  {false, false, false, false, 0, false},
        {false, false, false, false, 2, true}, {false, false, true, true, 1, false},
        {true, false, true, false, 0, true},   {false, true, true, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.forcedExternal << c.inDialog << c.forcedFirst << c.mode << c.requests);
        player->forcedExternal = c.forcedExternal;
        player->inDialog = c.inDialog;
        player->forcedFirstPerson = c.forcedFirst;
        player->externalRequests = c.requests;
        // Both marks are cleared for each case, so that what is read afterwards was set by this
        // call and not by the one before.
        player->GetTuning()->viewModeChange = 0;
        player->cameraChanged = false;
        EXPECT_TRUE(player->SetCameraMode(c.mode, 120.0f, 15.0f));
        EXPECT_EQ(player->externalViewWanted, c.wanted);
        EXPECT_FALSE(player->externalViewOn) << "applied only by the next update";
        EXPECT_EQ(player->GetTuning()->viewModeChange, 1);
        EXPECT_TRUE(player->cameraChanged);
        EXPECT_FLOAT_EQ(player->externalDistance, 120.0f);
        EXPECT_FLOAT_EQ(player->externalAngle, 15.0f);
    }
}

// The limits hold only for the ordinary external view. When it is forced the distance is used as
// given, so 500 and 10 both pass through unchanged.
TEST_F(ViewAngles, TheExternalCameraKeepsBetween30And200UnlessForcedExternal) {
    struct Case {
        float distance;
        bool forced;
        float used;
    };
    const Case cases[] = {{500.0f, false, 200.0f}, {10.0f, false, 30.0f}, {100.0f, false, 100.0f},
                          {500.0f, true, 500.0f},  {10.0f, true, 10.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.distance << (c.forced ? " forced" : ""));
        player->FreshCamera();  // its first update goes straight to the point
        // With the player at height 0 and the eye at 60, the camera belongs at 60 + 25 = 85. X and
        // Z start at 100, so the distance in use can be read directly from Z.
        player->renderPosition = kvVector3{100, 0, 100};
        player->renderAngles = kvVector3{0, 0, 0};
        player->renderEyeHeight = 60.0f;
        player->SetPosition(kvVector3{100, 0, 100});
        player->forcedExternal = c.forced;
        player->externalDistance = c.distance;
        player->externalAngle = 0.0f;
        player->UpdateExternalCamera(1.0f);
        // No world: nothing stops it. Yaw 0 looks along -z, so behind is +z.
        const kvVector3& at = player->GetCamera()->GetPosition();
        EXPECT_NEAR(at.X, 100.0f, 1e-3f);
        EXPECT_NEAR(at.Y, 85.0f, 1e-3f) << "the eye height + 25";
        EXPECT_NEAR(at.Z, 100.0f + c.used, 1e-3f);
    }
    // The camera angle turns it round the player: 90 puts it on the other side along x.
    player->FreshCamera();
    player->forcedExternal = false;
    player->externalDistance = 100.0f;
    player->externalAngle = 90.0f;
    player->UpdateExternalCamera(1.0f);
    const kvVector3& at = player->GetCamera()->GetPosition();
    // Only the distance along x is checked, not the side, so the test does not depend on the
    // direction in which the angle counts. Z must come back to the player's own 100.
    EXPECT_NEAR(std::fabs(at.X - 100.0f), 100.0f, 1e-2f);
    EXPECT_NEAR(at.Z, 100.0f, 1e-2f);
}

// The second argument is the frame's time: 10 x 3 x 0.5 = 15 degrees a call. The second call gives
// 30 because the angle adds up and is not worked out from the clock.
TEST_F(ViewAngles, TheDialogCameraOrbitsAtTenTimesItsRate) {
    player->inDialog = 1;
    player->dialogOrbitRate = 3.0f;
    player->renderEyeHeight = 60.0f;
    player->PreRender(1.0f, 0.5f);
    EXPECT_FLOAT_EQ(player->externalAngle, 15.0f);
    player->PreRender(1.5f, 0.5f);
    EXPECT_FLOAT_EQ(player->externalAngle, 30.0f);
}

// On foot only modes 3 and 2 are reached here. Mode 1 needs a pointer, which the seat supplies in
// ASeatedPlayersPointerModeIsTheSeats.
TEST_F(ViewAngles, ThePointerModeIsOneWithPointerAndAggressionTwoWithAggressionOnlyElseThree) {
    EXPECT_EQ(player->GetPointerMode(), 3);
    player->SetTypeMask(static_cast<std::uint16_t>(player->GetTypeMask() | BASEPLAYER::WATYPE_AGGRESSIVE));
    EXPECT_EQ(player->GetPointerMode(), 2);
}

TEST_F(ViewAngles, TheEyeIsRaisedByTheEyeHeightAlongTheBodyWhenSeatedAndIsTheCameraInExternalView) {
    player->renderPosition = kvVector3{10, 20, 30};
    player->renderEyeHeight = 60.0f;
    player->renderAngles = kvVector3{10, 45, 0};
    kvTransform eye{}, expected{};
    ASSERT_TRUE(player->GetEyeTransform(&eye));
    const kvVector3 raised{10, 80, 30};
    // The expected axes come from the same builder, fed with the raised point and the drawn
    // angles, so the test does not repeat the rotation convention. The height is 20 + 60 = 80.
    GENMGR::BuildTransform(&expected, &raised, &player->renderAngles);
    EXPECT_NEAR(eye.Translation.Y, 80.0f, 1e-4f);
    EXPECT_NEAR(eye.AZ, expected.AZ, 1e-5f);
    EXPECT_NEAR(eye.CY, expected.CY, 1e-5f);
    EXPECT_NEAR(player->renderPosition.Y, 20.0f, 1e-5f) << "the body stays where it is drawn";

    // Seated in a seat rolled on its side: the eye goes along the body's up, the view is the seat's.
    player->Seat(true);
    // A roll of 90 puts the body's up along x, so the 60 of eye height moves the eye sideways and
    // leaves it at height 20. Raising it straight up would give 80, which tells the two rules
    // apart.
    player->renderAngles = kvVector3{0, 0, 90};
    player->seatAngles = kvVector3{5, 200, 0};
    ASSERT_TRUE(player->GetEyeTransform(&eye));
    kvTransform body{};
    GENMGR::BuildTransform(&body, nullptr, &player->renderAngles);
    kvVector3 up{};
    kvTransform_GetUp(&body, &up);
    // The sign of up.X depends on the rotation convention, so only its size is checked here and
    // the value itself is used for the expected position below.
    EXPECT_NEAR(std::fabs(up.X), 1.0f, 1e-4f) << "the fixture's seat is on its side";
    EXPECT_NEAR(eye.Translation.X, 10.0f + 60.0f * up.X, 1e-3f);
    EXPECT_NEAR(eye.Translation.Y, 20.0f, 1e-3f);
    // The eye's own position is put into the expected transform, so the comparison below concerns
    // the axes alone: they must follow seatAngles and not the rolled body.
    const kvVector3 at = eye.Translation;
    GENMGR::BuildTransform(&expected, &at, &player->seatAngles);
    EXPECT_NEAR(eye.AX, expected.AX, 1e-5f);
    EXPECT_NEAR(eye.BZ, expected.BZ, 1e-5f);
    player->Seat(false);

    // A world of the third kind floats the drawn body: 2.5 x sin(t x pi / 2) at t = 1.
    context.renderMode = 3;
    // GetEyeTransform moves renderPosition itself in this mode. The eye is 20 + 60 = 80, taken
    // before the move, while the body ends at 20 + 2.5 = 22.5.
    player->renderAngles = kvVector3{0, 0, 0};
    player->currentTime = 1.0f;
    ASSERT_TRUE(player->GetEyeTransform(&eye));
    EXPECT_NEAR(eye.Translation.Y, 80.0f, 1e-4f) << "the eye before the float";
    EXPECT_NEAR(player->renderPosition.Y, 22.5f, 1e-4f);
    context.renderMode = 0;

    player->externalViewOn = true;
    player->FreshCamera();
    // A fresh camera takes its first point at once, so it stands at (1, 2, 3). The player is drawn
    // at x 10 and z 30, so the values below can only come from the camera.
    player->GetCamera()->Update(0.0f, 0.0f, kvVector3{1, 2, 3}, kvVector3{0, 90, 0});
    ASSERT_TRUE(player->GetEyeTransform(&eye));
    EXPECT_EQ(eye.Translation.X, 1.0f);
    EXPECT_EQ(eye.Translation.Z, 3.0f);
}

TEST_F(ViewAngles, LeavingTheSeatFreesTheCharactersActionSlotFirst) {
    player->CreateCharSystem(player.get());
    TESTCHARSYSTEM* cs = TestCharSystem(player->GetCharSystem());
    ASSERT_NE(cs, nullptr);
    // Drops whatever the character system received while it was being created, so that exactly one
    // message with id 24 can be expected below.
    cs->ClearReceived();
    player->Seat(true);
    player->LeaveSeat();
    const auto sent = cs->ReceivedWithId(24);
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].size, 8);
    ASSERT_EQ(sent[0].data.size(), 8u);
    // Starts at 1 because the expected slot is 0; a copy that did nothing would otherwise look
    // right. The value starts at 0 for the same reason.
    std::uint16_t slot = 1;
    std::uint32_t value = 0;
    std::memcpy(&slot, sent[0].data.data(), sizeof slot);
    // The value lies at byte 4, after the two-byte slot and two more bytes that the test does not
    // check. Copying with memcpy avoids reading a 32-bit number through a byte pointer.
    std::memcpy(&value, sent[0].data.data() + 4, sizeof value);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(value, 255u);
    EXPECT_EQ(player->GetMoveFlags() & MOVEFLAG_SEATED, 0) << "then the player actor's own leave";
}

// ---- the overlays' logic on a test engine

TEST_F(ViewAngles, TheNoiseAlphaStartsBelowMinusFiveAndStopsAtSevenTenths) {
    struct Case {
        float impairment, alpha;
    };
    // The share is (-impairment - 5) / 40, times 255 and held at 0.7. So -15 gives 10 / 40 = 0.25,
    // -25 gives 0.5, and -33 gives 28 / 40 = 0.7, exactly where it stops growing.
    const Case cases[] = {{0.0f, 0.0f},           {-5.0f, 0.0f},           {-25.0f, 0.5f * 255.0f},
                          {-33.0f, 0.7f * 255.0f}, {-200.0f, 0.7f * 255.0f}, {-15.0f, 0.25f * 255.0f}};
    for (const Case& c : cases)
        EXPECT_NEAR(BASECTRLPLAYER::NoiseAlpha(c.impairment), c.alpha, 1e-3f) << c.impairment;
}

TEST_F(ViewAngles, PostFrameTellsADeadPlayersHudFirstAndGivesItsAnswerFalseForTheEndOfAWarp) {
    player->WithHud();
    BASEIFACE* hud = player->GetHud();
    ASSERT_NE(hud, nullptr);
    player->GetTuning()->drawHud = 1;
    EXPECT_TRUE(player->PostFrame(0.0f, 2.5f));
    EXPECT_EQ(hud->GetDeathSkipFrames(), 0) << "a living player's HUD shows no death";
    EXPECT_EQ(hud->DrawCount(), 1);
    EXPECT_FLOAT_EQ(hud->LastDrawTime(), 2.5f);
    EXPECT_EQ(hud->LastDrawFlag(), 1);

    player->dead = true;
    // The death holds the HUD's drawing for two frames and each draw takes one: told
    // before every draw, one frame is always left; told after it or once, two or none.
    for (int frame = 0; frame < 3; ++frame) {
        player->PostFrame(0.0f, 3.0f);
        EXPECT_EQ(hud->GetDeathSkipFrames(), 1) << "frame " << frame;
    }
    // One draw while alive and three while dead: drawing is still called on the frames that the
    // death holds back, and each call counts.
    EXPECT_EQ(hud->DrawCount(), 4);

    // Only the answer matters here. Action 4 still fades and keeps the client in the world; action
    // 5 is the one that ends it.
    player->warpAction = 4;
    player->warpCountdown = 1.0f;
    EXPECT_TRUE(player->PostFrame(0.0f, 4.0f));
    player->warpAction = 5;
    EXPECT_FALSE(player->PostFrame(0.0f, 4.0f));
}

TEST_F(ViewAngles, TheMouseLockMarkIsPrintedAtTheBottomLeftAboveOnePointZeroOne) {
    testsupport::TestGenMgr manager;
    COMMANDPARSER parser{nullptr};
    context.engineManager = &manager;
    context.commandParser = &parser;
    // ScreenHeight is a global that outlives this test, so its value is kept and put back at the
    // end.
    const std::int32_t savedHeight = ScreenHeight;
    ScreenHeight = 240;
    kvEngine* engine = manager.GetEngine();
    struct Case {
        double value;
        bool printed;
    };
    // 1.01 itself must not print, which fixes the comparison as strictly greater.
    for (const Case c : {Case{1.0, false}, Case{1.01, false}, Case{1.5, true}}) {
        SCOPED_TRACE(c.value);
        parser.SetVariable("ctrl_mouselock", c.value);
        // The test engine gathers its text lines, so the count starts again for each case;
        // otherwise an earlier line could be taken for this one's.
        engine->TextLineCount = 0;
        EXPECT_TRUE(player->PostFrame(0.0f, 1.0f));
        ASSERT_EQ(engine->TextLineCount, c.printed ? 1 : 0);
        if (c.printed) {
            EXPECT_STREQ(engine->TextLines[0].Text, ".w-");
            EXPECT_EQ(engine->TextLines[0].X, 0);
            // The mark sits 7 above the lower edge: 240 - 7 = 233.
            EXPECT_EQ(engine->TextLines[0].Y, 233);
        }
    }
    ScreenHeight = savedHeight;
    // The manager and the parser are locals of this test, but the context and the player live on
    // in the fixture until later. The pointers must be gone before the locals are.
    context.engineManager = nullptr;
    context.commandParser = nullptr;
}

// ---- on the headless device: the sample's figure in the sample world

constexpr std::uint32_t view_test_PlayerId = 7;
constexpr std::uint32_t view_test_FrameMs = 20;

// Runs a controlled player in the sample world and reads the drawn picture back. A test adds the
// player, hands ms to the world with SetTime, calls Frame as often as it needs and then looks at
// Pixels.
class ViewRoad : public ActorObjectSample {
protected:
    ViewRoad() : ActorObjectSample("Kelvara Controller View Test") {}
    void SetUp() override {
        ActorObjectSample::SetUp();
        // A fatal failure or a skip inside the base SetUp only returns from that function, so it
        // has to be asked for here before anything is built on top of it.
        if (HasFatalFailure() || IsSkipped()) return;
        Def::CreateDatabase();
        GFXUTIL_ResetClipRect();  // the host's start-up does so for the whole screen
    }
    void TearDown() override {
        const RECT none{0, 0, 0, 0};
        GFXUTIL_SetClipRect(&none);
        // The camera actor is a bare pointer to a player in the world, so it is cleared before the
        // world goes. The definitions are released only after the world whose actors may use them.
        context_.cameraActor = nullptr;
        world.reset();
        Def::DestroyDatabase();
        ActorObjectSample::TearDown();
    }

    // The figure standing there, facing -z, in the world's table and the view's actor.
    view_test_Player* AddPlayer(const kvVector3& at) {
        auto* player = new view_test_Player(&context_);
        walkingplayer::StandLocalFigure(*player, view_test_PlayerId, at);
        // The player is deleted here only if the world does not take it. After that it is the
        // world's, and a test that removes it again has to delete it itself.
        if (!world->AddActor(player)) {
            delete player;
            return nullptr;
        }
        context_.cameraActor = player;
        return player;
    }

    // One client frame: the world's step, the snapshot, the pre-render pass (the view's
    // actor gives the camera), the drawing with the controller's overlays after the world.
    bool Frame(view_test_Player& player) {
        // The controller's view is what its control step hands the player actor.
        player.viewPitch = pitch;
        player.viewYaw = 0.0f;
        // Steering comes before the world's step, so the step already works with this frame's
        // pitch. The yaw stays at 0, which looks along -z.
        walkingplayer::Steer(player, {0.0f, 0, pitch, 0.0f});
        ms += view_test_FrameMs;
        world->Frame(ms);
        // The snapshot is taken after the step and before the visuals and the camera, so figure
        // and view are both drawn from the same moment.
        walkingplayer::TakeSnapshot(player, Now());
        world->SyncVisuals(Now());
        world->PreRender(nullptr, ms);
        manager_->BeginFrame(engineWorld, ms);
        world->UpdateEffects(ms);
        // The overlays have to be drawn between BeginFrame and EndFrame. The answer is kept and
        // returned only after EndFrame, so the picture is finished and can be read even when the
        // answer is false.
        const bool keep = player.PostFrame(0.0f, Now());
        manager_->EndFrame();
        return keep;
    }
    // The division is done in double and only the result is narrowed. The first frame, at 1020 ms,
    // gives 1.02 s.
    float Now() const { return static_cast<float>(ms / 1000.0); }

    // Returns a value, so it cannot use the fatal assertions, which need a void function. A failed
    // read-back is recorded and the frame is returned as it is; At and Brightness cope with an
    // empty one.
    std::vector<std::uint32_t> Pixels() {
        std::vector<std::uint32_t> frame;
        Direct3DDevice* device = Direct3DDevice_Current();
        if (!device || !platform::d3d9::testing::ReadBackBufferPixels(device->device, 0, 0, Width, Height, frame) ||
            frame.size() != static_cast<std::size_t>(Width * Height))
            ADD_FAILURE() << "no read-back";
        return frame;
    }
    static testsupport::Rgb At(const std::vector<std::uint32_t>& frame, int x, int y) {
        // No real pixel has a negative channel, so -1 marks a missing picture without reading
        // outside the vector.
        if (frame.size() != static_cast<std::size_t>(Width * Height)) return {-1, -1, -1};
        // The pixels lie row by row with red in bits 16 to 23, green in 8 to 15 and blue in 0 to
        // 7: 0x802020 becomes 128, 32, 32.
        const std::uint32_t p = frame[static_cast<std::size_t>(y * Width + x)];
        return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
    }
    // The mean over the pixels of all three channels added together, so it runs from 0 for black
    // to 765 for white. An empty frame gives 0 instead of a division by zero.
    static double Brightness(const std::vector<std::uint32_t>& frame) {
        double sum = 0;
        for (const std::uint32_t p : frame) sum += ((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF);
        return frame.empty() ? 0.0 : sum / static_cast<double>(frame.size());
    }
    static int BodyPixels(const std::vector<std::uint32_t>& frame) {
        int count = 0;
        for (const std::uint32_t p : frame)
            count += IsBody({int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)});
        return count;
    }

    std::uint32_t ms = 1000;
    float pitch = 0.0f;  // the player's view
};

TEST_F(ViewRoad, TheThirdPersonViewShowsTheFigureWithTheCameraStoppedByTheWallBehindIt) {
    // Room 1 ends at the wall at z 256; the figure stands 116 before it, facing away.
    view_test_Player* player = AddPlayer({128, 1, 140});
    ASSERT_NE(player, nullptr);
    world->SetTime(ms);

    for (int frame = 0; frame < 3; ++frame) ASSERT_TRUE(Frame(*player));
    const std::vector<std::uint32_t> firstPerson = Pixels();
    // The same pixel count is used again in third person, so this 0 also shows that nothing in the
    // room itself is taken for the figure.
    EXPECT_EQ(BodyPixels(firstPerson), 0) << "the eye does not see its own body";

    // The update applies the mode; set here too, the view does not wait for it.
    ASSERT_TRUE(player->SetCameraMode(true, 150.0f, 0.0f));
    player->externalViewOn = true;
    for (int frame = 0; frame < 10; ++frame) ASSERT_TRUE(Frame(*player));
    const kvVector3& eye = player->GetCamera()->GetPosition();
    // The wall leaves less than the 150 asked for, yet the camera must still be well back: beyond
    // z 200, and no further than 256 - 5 = 251.
    EXPECT_GT(eye.Z, 140.0f + 60.0f) << "behind the figure";
    EXPECT_LT(eye.Z, 256.0f - 5.0f + 0.01f) << "not through the wall (150 behind would be z 290)";
    EXPECT_NEAR(eye.X, 128.0f, 1.0f);
    kvTransform placement{};
    ASSERT_TRUE(player->GetPlacement(&placement));
    EXPECT_NEAR(placement.Translation.Z, eye.Z, 1e-3f) << "the engine's camera is the follower";
    const std::vector<std::uint32_t> thirdPerson = Pixels();
    const int body = BodyPixels(thirdPerson);
    EXPECT_GT(body, 200) << "the figure fills part of the view; camera at " << eye.X << " " << eye.Y << " " << eye.Z
                         << " screen " << ScreenWidth << "x" << ScreenHeight;

    // Nothing solid round the camera: the view is from inside the room.
    const kvVector3 mins{-5, -5, -5}, maxs{5, 5, 5};
    kvContentsInfo contents{};
    const bool found = kvWorld_GetContents(engineWorld, &eye, &mins, &maxs, Collision_TestModels, 0, nullptr, nullptr,
                                           &contents);
    // No contents found at all counts as free as well; the flags are looked at only when the call
    // reported something.
    EXPECT_TRUE(!found || (contents.Contents & Collision_SolidMask) == 0);
}

// The seat says what the pointer is while the player sits in it: byte 4 aggression, byte 5 pointer.
class view_test_Seat : public testsupport::TestSeat {
public:
    using TestSeat::TestSeat;
    // The asking player's id is in the first four bytes, and the answer is written back into the
    // same buffer. Any other message goes on to the test seat; a wrong size or a null buffer is
    // answered with 0 and nothing is written.
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code != 227) return TestSeat::ProcessMessage(code, size, data);
        if (size != 8 || !data) return 0;
        std::memcpy(&askedBy, data, sizeof askedBy);
        static_cast<BYTE*>(data)[4] = aggressive;
        static_cast<BYTE*>(data)[5] = pointer;
        return 1;
    }
    BYTE aggressive = 0, pointer = 0;
    std::uint32_t askedBy = 0;
};

TEST_F(ViewRoad, ASeatedPlayersPointerModeIsTheSeats) {
    view_test_Player* player = AddPlayer({128, 1, 128});
    ASSERT_NE(player, nullptr);
    auto* seat = new view_test_Seat(&context_, 90);
    seat->SetPosition(kvVector3{128, 1, 100});
    // The seat and the player must name each other: the seat holds the player's id as its
    // occupant, and SetSeat below gives the player the seat's id 90 and place 0.
    seat->seats[0].occupant = view_test_PlayerId;
    ASSERT_TRUE(world->AddActor(seat));
    // Aggressive on foot, but the seat decides while seated.
    player->SetTypeMask(static_cast<std::uint16_t>(player->GetTypeMask() | BASEPLAYER::WATYPE_AGGRESSIVE));
    player->SetSeat(90, 0);
    player->Seat(true);
    struct Case {
        BYTE aggressive, pointer;
        int mode;
    };
    // A pointer without aggression gives 3, the same as neither, so the pointer counts only
    // together with aggression.
    for (const Case c : {Case{1, 1, 1}, Case{1, 0, 2}, Case{0, 1, 3}, Case{0, 0, 3}}) {
        seat->aggressive = c.aggressive;
        seat->pointer = c.pointer;
        EXPECT_EQ(player->GetPointerMode(), c.mode) << int(c.aggressive) << int(c.pointer);
        EXPECT_EQ(seat->askedBy, view_test_PlayerId);
    }
    player->Seat(false);
    EXPECT_EQ(player->GetPointerMode(), 2) << "on foot again: its own aggression";
}

TEST_F(ViewRoad, TheOverlayBitmapCoversTheWorldAtAlmostFullAlpha) {
    view_test_Player* player = AddPlayer({128, 1, 128});
    ASSERT_NE(player, nullptr);
    world->SetTime(ms);
    ASSERT_TRUE(Frame(*player));
    // Others may hold the same bitmap, so the count is compared with what it was before and not
    // with a fixed number.
    const int refsBefore = Refs(*textures, 610, BASECTRLPLAYER::OverlayGroup);
    player->overlayBitmap = 610;  // the sample's overlay 0: #802020
    // The second frame is there for the reference count: a controller that took the bitmap anew
    // for each frame would stand at two more.
    for (int frame = 0; frame < 2; ++frame) ASSERT_TRUE(Frame(*player));
    EXPECT_EQ(Refs(*textures, 610, BASECTRLPLAYER::OverlayGroup), refsBefore + 1) << "taken once, held";
    const std::vector<std::uint32_t> frame = Pixels();
    // The same colour everywhere whatever the room shows below: only 5 of 255 of the
    // world come through. The sample's overlay is a dark red.
    const testsupport::Rgb first = At(frame, 160, 120);
    // The overlay's red of 128 is four times its green of 32, so asking for more than three times
    // leaves room for the little of the world that comes through.
    EXPECT_GT(first.r, 3 * first.g) << first.r << " " << first.g << " " << first.b;
    EXPECT_NEAR(first.g, first.b, 3);
    int off = 0;
    for (std::size_t i = 0; i < frame.size(); ++i) {
        const testsupport::Rgb pixel = At(frame, int(i % Width), int(i / Width));
        // At 5 of 255 a world channel of 200 adds about 4, which is the difference allowed. Each
        // pixel counts once, however many of its channels are off.
        off += std::abs(pixel.r - first.r) > 4 || std::abs(pixel.g - first.g) > 4 || std::abs(pixel.b - first.b) > 4;
    }
    EXPECT_EQ(off, 0) << "the whole screen, edge to edge";

    player->overlayBitmap = 0;
    ASSERT_TRUE(Frame(*player));
    const testsupport::Rgb clear = At(Pixels(), 160, 120);
    EXPECT_FALSE(std::abs(clear.r - first.r) < 5 && std::abs(clear.g - first.g) < 5) << "gone with its id";

    // The controller gives its reference back when it goes.
    world->RemoveActor(player);
    // The context still points at the player after it has left the world, so this is cleared
    // before the delete below.
    context_.cameraActor = nullptr;
    delete player;
    EXPECT_EQ(Refs(*textures, 610, BASECTRLPLAYER::OverlayGroup), refsBefore);
}

TEST_F(ViewRoad, Warp4FadesTheScreenOverThreeSecondsAndWarp5EndsTheWorld) {
    view_test_Player* player = AddPlayer({128, 1, 128});
    ASSERT_NE(player, nullptr);
    world->SetTime(ms);
    for (int frame = 0; frame < 2; ++frame) ASSERT_TRUE(Frame(*player));
    const double clear = Brightness(Pixels());
    // The later brightness is divided by this one, so a dark or empty picture has to end the test
    // here.
    ASSERT_GT(clear, 30.0) << "a lit room";

    player->warpAction = 4;
    std::vector<double> shares;
    // The darkness is 1 - countdown / 3: none at 3, a third at 2, half at 1.5 and nine tenths at
    // 0.3. The countdown is set before each frame, so the test does not have to run the three
    // seconds.
    for (const float countdown : {3.0f, 2.0f, 1.5f, 0.3f}) {
        player->warpCountdown = countdown;
        ASSERT_TRUE(Frame(*player)) << "still in the world while it fades, " << countdown;
        shares.push_back(Brightness(Pixels()) / clear);
    }
    // The shares are compared mostly with each other and with wide margins, so the test asks for a
    // steady fade and not for an exact blend.
    EXPECT_NEAR(shares[0], 1.0, 0.02) << "nothing at the start";
    EXPECT_LT(shares[1], shares[0] - 0.1);
    EXPECT_LT(shares[2], shares[1] - 0.05);
    EXPECT_GT(shares[2], 0.15) << "half way it is still seen";
    EXPECT_LT(shares[3], shares[2] - 0.1);
    EXPECT_LT(shares[3], 0.15) << "nine tenths dark";
    player->warpAction = 5;
    EXPECT_FALSE(Frame(*player)) << "the client leaves the world";
    EXPECT_LT(Brightness(Pixels()), 1.0) << "black";
}

TEST_F(ViewRoad, TheImpairmentNoiseCoversTheScreenBelowMinusFiveAndStopsGrowingAtMinus33) {
    view_test_Player* player = AddPlayer({128, 1, 128});
    ASSERT_NE(player, nullptr);
    world->SetTime(ms);
    // The noise is seeded from the millisecond clock: a still clock draws the same noise.
    testsupport::FakeClock clock;
    // The checks inside must be the non-fatal kind because the lambda returns a picture.
    const auto frameAt = [&](float impairment) {
        player->SetSynapticImpairment(impairment);
        for (int frame = 0; frame < 2; ++frame) EXPECT_TRUE(Frame(*player));
        return Pixels();
    };
    const std::vector<std::uint32_t> clear = frameAt(0.0f);
    // Whole pictures are compared for equality, which works only because clock, figure and view
    // all stand still: any difference would have to come from the noise.
    EXPECT_EQ(frameAt(-5.0f), clear) << "none at -5";
    const std::vector<std::uint32_t> half = frameAt(-25.0f);
    const std::vector<std::uint32_t> most = frameAt(-33.0f);
    // -60 is far beyond the point where the strength stops growing, and with the same seed the
    // picture must match the one at -33 exactly.
    EXPECT_EQ(frameAt(-60.0f), most) << "0.7 from -33 on";
    ASSERT_EQ(half.size(), clear.size());
    int changed = 0, moreAtMost = 0;
    double red = 0, green = 0;
    for (std::size_t i = 0; i < clear.size(); ++i) {
        const auto c = At(clear, int(i % Width), int(i / Width));
        const auto h = At(half, int(i % Width), int(i / Width));
        const auto m = At(most, int(i % Width), int(i / Width));
        // The differences of the three channels are added up, so the limit of 12 below means about
        // 4 a channel.
        const int dh = std::abs(c.r - h.r) + std::abs(c.g - h.g) + std::abs(c.b - h.b);
        const int dm = std::abs(c.r - m.r) + std::abs(c.g - m.g) + std::abs(c.b - m.b);
        changed += dh > 12;
        // Both noisy pictures come from the same seed, so one pixel can be compared between them.
        // Equal counts too, since a channel may have no room left to change.
        moreAtMost += dm >= dh;
        red += h.r - c.r;
        green += h.g - c.g;
    }
    EXPECT_GT(changed, int(clear.size()) * 9 / 10) << "the whole screen is covered";
    EXPECT_GT(moreAtMost, int(clear.size()) * 9 / 10) << "stronger at 0.7 than at 0.5";
    // Summed over the whole screen, the change from the clear picture must favour green over red;
    // single pixels may go either way.
    EXPECT_GT(green, red) << "tinted green: (80, 128, 100)";
}

}  // namespace
