// One controlled player of the sample's model 0 in the client's world manager on the
// headless device, with its character-system share: windows and world objects ask the
// share through its message table, its frames book posture experience into the
// character system, a hit and a reward book experience and money, and the third-person
// camera follower trails the player as it backs into a wall without ever entering it.
// Every frame runs as the client runs it, at fixed steps.
#include "worldactor/player/baseplayercharsys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/gameplaysettings.h"
#include "engine/World/collision.h"
#include "tests/support/actorobjectsample.h"
#include "tests/support/walkingplayer.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "tests/support/testcharsystem.h"
#include "worldactor/player/baseappmgr.h"
#include "worldactor/player/playerappmgr.h"
#include "worldactor/player/playerbase.h"
#include "worldactor/player/tppcamera.h"

namespace {

using namespace actorobjectsample;

constexpr std::uint32_t share_road_PlayerId = 6;
constexpr std::uint32_t share_road_FrameMs = 20;
constexpr std::uint16_t share_road_Pistol = 1;  // the sample's

template <typename T>
void share_road_Put(BYTE* at, T value) {
    std::memcpy(at, &value, sizeof value);
}
template <typename T>
T share_road_Get(const BYTE* at) {
    T value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// The controlled player as a controller holds it: the share first, the actor as its
// virtual base.
class share_road_Player : public PLAYERBASE {
public:
    explicit share_road_Player(HOSTCONTEXT* context) : BASEPLAYER(context), PLAYERBASE(context) {}
};

class ShareRoad : public ActorObjectSample {
protected:
    ShareRoad() : ActorObjectSample("Kelvara Share Road Test") {}
    void SetUp() override {
        ActorObjectSample::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        Def::CreateDatabase();
    }
    void TearDown() override {
        world.reset();
        Def::DestroyDatabase();
        ActorObjectSample::TearDown();
    }

    share_road_Player* AddPlayer(const kvVector3& at) {
        auto* player = new share_road_Player(&context_);
        walkingplayer::StandLocalFigure(*player, share_road_PlayerId, at);
        player->CreateCharSystem(player);
        if (!world->AddActor(player)) {
            delete player;
            return nullptr;
        }
        return player;
    }

    // One client frame: the actor's step, the share's frame after it, the camera follower
    // on the place behind the player, the visuals; drawn when asked.
    void Frame(share_road_Player& player, std::uint16_t input, bool draw) {
        walkingplayer::Steer(player, {0.0f, input, 0.0f, 0.0f});
        ms += share_road_FrameMs;
        const float dt = share_road_FrameMs / 1000.0f;
        world->Frame(ms);
        walkingplayer::TakeSnapshot(player, Now());
        player.BASEPLAYERCHARSYS::Update(Now(), dt, 0, input);
        camera.Update(Now(), dt, CameraPoint(player), {10.0f, 0.0f, 0.0f});
        world->SyncVisuals(Now());
        kvTransform eye{};
        camera.GetTransform(&eye);
        manager_->SetCameraTransform(&eye);
        world->PreRender(&eye, ms);
        if (draw) manager_->BeginFrame(engineWorld, ms);
        world->UpdateEffects(ms);
        if (draw) manager_->EndFrame();
    }
    float Now() const { return static_cast<float>(ms / 1000.0); }

    // Where the controller puts the camera's target: 100 behind the eye (the player faces
    // -z at yaw 0), stopped by a box of 5 traced from the eye, as its external view does.
    kvVector3 CameraPoint(share_road_Player& player) const {
        const kvVector3& at = player.GetPosition();
        const kvVector3 eye{at.X, at.Y + player.GetEyeHeight(), at.Z};
        const kvVector3 wanted{eye.X, eye.Y, eye.Z + 100.0f};
        const kvVector3 mins{-5, -5, -5}, maxs{5, 5, 5};
        kvCollisionInfo hit{};
        if (kvWorld_Collision(engineWorld, &mins, &maxs, &eye, &wanted, Collision_SolidMask, Collision_TestModels, 0,
                              nullptr, nullptr, &hit))
            return hit.Impact;
        return wanted;
    }

    // Nothing solid within 5 of the camera (the controller's box): it is not in a wall.
    bool CameraFree() const {
        const kvVector3 mins{-5, -5, -5}, maxs{5, 5, 5};
        kvContentsInfo contents{};
        const kvVector3& at = camera.GetPosition();
        if (!kvWorld_GetContents(engineWorld, &at, &mins, &maxs, Collision_TestModels, 0, nullptr, nullptr, &contents))
            return true;
        return (contents.Contents & Collision_SolidMask) == 0;
    }
    // Experience the character system got, by kind: (kind, amount).
    std::vector<std::pair<std::uint32_t, float>> Experience(const TESTCHARSYSTEM& cs) const {
        std::vector<std::pair<std::uint32_t, float>> out;
        for (const CHARSYSMESSAGE& m : cs.ReceivedWithId(10))
            if (m.size == 16 && m.data.size() == 16)
                out.emplace_back(share_road_Get<std::uint32_t>(m.data.data() + 4),
                                 share_road_Get<float>(m.data.data() + 12));
        return out;
    }

    TPPCAMERA camera{&context_};
    std::uint32_t ms = 1000;
};

TEST_F(ShareRoad, TheShareAnswersBooksExperienceAndMoneyAndTheCameraTrailsTheWalkIntoAWall) {
    share_road_Player* player = AddPlayer({200, 1, 128});
    ASSERT_NE(player, nullptr);
    TESTCHARSYSTEM* cs = TestCharSystem(player->GetCharSystem());
    ASSERT_NE(cs, nullptr);
    EXPECT_EQ(cs->GetOwner(), player);
    world->SetTime(ms);
    world->UpdateEffects(ms);
    BASEPLAYERCHARSYS& share = *player;

    // ---- (a) the table, as the HUD and the world objects ask it.
    {
        SCOPED_TRACE("the message table");
        BYTE health[4] = {0};
        share_road_Put<std::int16_t>(health + 2, 100);
        ASSERT_TRUE(share.Receive(133, sizeof health, health));
        std::int16_t five[5] = {-1, -1, -1, -1, -1};
        ASSERT_TRUE(share.Receive(186, sizeof five, five));
        EXPECT_EQ(five[0], 35);
        EXPECT_EQ(five[1], 45);
        EXPECT_EQ(five[2], 20);
        EXPECT_EQ(five[3], 100);

        std::uint16_t ammo = 12;
        ASSERT_TRUE(share.Receive(132, sizeof ammo, &ammo));
        cs->SetAnswer(26, [](std::int32_t size, void* data) {
            if (size != 20) return false;
            static_cast<BYTE*>(data)[16] = 1;
            return true;
        });
        BYTE use[20] = {};
        share_road_Put<std::int32_t>(use, 5);
        ASSERT_TRUE(share.Receive(260, sizeof use, use));
        EXPECT_EQ(share_road_Get<std::uint32_t>(use + 12), 7u);
        EXPECT_EQ(use[16], 1);
        share_road_Put<std::int32_t>(use, 8);
        ASSERT_TRUE(share.Receive(260, sizeof use, use));
        EXPECT_EQ(use[16], 0) << "more than is left";
        EXPECT_EQ(share_road_Get<std::uint32_t>(use + 12), 7u);

        const float speeds[3] = {0.5f, 1.2f, 0.8f};
        ASSERT_TRUE(share.Receive(135, sizeof speeds, const_cast<float*>(speeds)));
        EXPECT_FLOAT_EQ(player->GetAppState()->GetValue(PlayerApp::ValueMoveSpeed), 120.0f * GPS::Entry263.Get(1.0f));
        EXPECT_FLOAT_EQ(player->GetAppState()->GetValue(PlayerApp::ValueSecondSpeed), 80.0f);
    }

    // ---- (b) backing into the wall at z 256 for three seconds, the camera behind.
    const std::uint16_t back = MOVECTRL_WALK | MOVECTRL_BACKWARD;
    cs->ClearReceived();
    const float startZ = player->GetPosition().Z;
    int frames = 0, blockedFrames = 0;
    for (; frames < 150; ++frames) {
        Frame(*player, back, frames % 25 == 24);
        ASSERT_TRUE(CameraFree()) << "frame " << frames << " camera at " << camera.GetPosition().X << " "
                                  << camera.GetPosition().Y << " " << camera.GetPosition().Z;
        const kvVector3& at = player->GetPosition();
        const kvVector3& eye = camera.GetPosition();
        if (at.Z + 100.0f > 251.0f) ++blockedFrames;
        // It trails: never ahead of the player, never far off the line behind it.
        EXPECT_GT(eye.Z, at.Z) << "frame " << frames;
        EXPECT_NEAR(eye.X, at.X, 30.0f) << "frame " << frames;
    }
    EXPECT_GT(player->GetPosition().Z, startZ + 60.0f) << "it walked";
    EXPECT_GT(blockedFrames, 20) << "the place behind the player was inside the wall for a while";
    EXPECT_LT(camera.GetPosition().Z, 256.0f - 5.0f + 0.01f);
    EXPECT_GT(camera.GetPosition().Z, 256.0f - tppcamera::BoxHalfSize - 5.0f) << "pressed to the wall";
    // Every frame booked walking experience: kind 13 at 10 a second.
    const auto walked = Experience(*cs);
    ASSERT_EQ(walked.size(), static_cast<std::size_t>(frames));
    for (const auto& [kind, amount] : walked) {
        EXPECT_EQ(kind, 13u);
        EXPECT_NEAR(amount, 0.2f, 1e-5f);
    }
    EXPECT_EQ(cs->UpdateCount(), frames);

    // ---- (c) a hit with the sample pistol, booked after five seconds standing; a reward.
    cs->ClearReceived();
    share.AddHitExperience(share_road_Pistol, 3, 40.0f);
    for (int frame = 0; frame < 300; ++frame) Frame(*player, 0, false);
    const auto stood = Experience(*cs);
    std::vector<float> hits;
    for (const auto& [kind, amount] : stood) {
        if (kind == 1) hits.push_back(amount);
        else EXPECT_EQ(kind, 14u) << "standing still";
    }
    ASSERT_EQ(hits.size(), 1u) << "booked once";
    // (the pistol's level 0 x setting 7 + setting 6 of 5) x 0.1 a point, x 1.15 for a
    // target three levels up, x 40 points, booked as a whole number.
    EXPECT_NEAR(hits[0], 23.0f, 1.0f);
    const std::int32_t money = share.AddRewardMoney(250.0f, 5, 5, 3);
    EXPECT_EQ(money, 250);
    const auto paid = cs->ReceivedWithId(126);
    ASSERT_EQ(paid.size(), 1u);
    ASSERT_EQ(paid[0].size, 40);
    EXPECT_EQ(share_road_Get<std::int32_t>(paid[0].data.data() + 4), 250);
    EXPECT_EQ(share_road_Get<std::uint32_t>(paid[0].data.data() + 16), 24u);
    EXPECT_EQ(share_road_Get<std::int32_t>(paid[0].data.data() + 28), 3);
}

}  // namespace
