// The player actor on the sample installation: its body from the real actor resources
// (model 0 standing in for an unknown one), the attachments it holds and gives back, and
// what the headless device draws of it: the body near the camera, the sprite sheet's
// cell far away.
#include "worldactor/player/baseplayer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/Actor/actor.h"
#include "engine/Engine/angles.h"
#include "engine/World/collision.h"
#include "gamebase/actorfullmotionobject.h"
#include "tests/support/actorobjectsample.h"
#include "tests/support/looking.h"

namespace {

using namespace actorobjectsample;
using testsupport::Rgb;

// Model 0, the players' last resort, is the figure at the players' size; the others
// are drawn at a thirtieth of theirs.
constexpr WORD baseplayer_sample_test_Body = 0;

// The player as a remote one sees it, with its turn and seat set from outside.
class baseplayer_sample_test_Player : public BASEPLAYER {
public:
    using BASEPLAYER::BASEPLAYER;
    void Face(float degrees) {
        yaw = degrees;
        SnapSnapshots();
    }
    void Seat() { moveFlags |= MOVEFLAG_SEATED; }
};

class BasePlayerSample : public ActorObjectSample {
protected:
    BasePlayerSample() : ActorObjectSample("Kelvara Player Test") {}
    void TearDown() override {
        BASEPLAYER::SetSpriteDistance(BASEPLAYER::SpriteDistanceStart);  // shared by all players
        ActorObjectSample::TearDown();
    }

    // A player standing at the point, faded in, with the model and attachments asked for.
    void Place(baseplayer_sample_test_Player& player, const kvVector3& at,
               std::uint16_t model = baseplayer_sample_test_Body,
               const std::array<std::uint16_t, 4>& attachments = {0, 0, 0, 0}) {
        PLAYERAPPEARANCE look;
        look.modelIds = {model, BASEPLAYER::NoId, BASEPLAYER::NoId};
        look.attachments = attachments;
        player.SetPosition(at);
        player.Init(0, 0, look);
        player.UpdateFade(BASEPLAYER::FadeInTime + 0.1f);
        player.SnapSnapshots();
    }

    // Two frames through the camera, the player preparing each as the client does.
    void DrawWith(BASEPLAYER& player, const kvTransform& camera, float dt = 0.08f) {
        for (int frame = 0; frame < 2; ++frame) {
            manager_->SetCameraTransform(&camera);
            player.PreRender(frameTime, dt);
            frameTime += dt;
            manager_->BeginFrame(engineWorld, clock += 16);
            manager_->EndFrame();
        }
    }

    Rgb PixelAt(const kvVector3& point) {
        kvVector3 screen;
        if (!manager_->ProjectPoint(&point, &screen)) return {-1, -1, -1};
        const int x = static_cast<int>(std::lround(screen.X)), y = static_cast<int>(std::lround(screen.Y));
        if (x < 0 || y < 0 || x >= Width || y >= Height) return {-1, -1, -1};
        Direct3DDevice* device = Direct3DDevice_Current();
        std::vector<std::uint32_t> pixel;
        if (!device || !platform::d3d9::testing::ReadBackBufferPixels(device->device, x, y, 1, 1, pixel) ||
            pixel.size() != 1)
            return {-1, -1, -1};
        return {int((pixel[0] >> 16) & 0xFF), int((pixel[0] >> 8) & 0xFF), int(pixel[0] & 0xFF)};
    }

    int Count(const std::string& line) const {
        const std::string log = ErrorLog();
        int n = 0;
        for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
        return n;
    }

    float frameTime = 0.0f;
};

// The sprite sheet's columns (data/gfx/pictures.txt), row 0: standing.
const Rgb baseplayer_sample_test_Columns[8] = {{0xe0, 0x40, 0x40}, {0xe0, 0xa0, 0x40}, {0xc0, 0xe0, 0x40},
                                               {0x40, 0xe0, 0x60}, {0x40, 0xe0, 0xe0}, {0x40, 0x80, 0xe0},
                                               {0x80, 0x40, 0xe0}, {0xe0, 0x40, 0xb0}};

// The player's body is lit by the room: the skin tone, darker.
bool baseplayer_sample_test_IsLitSkin(const Rgb& c) {
    return c.r >= 120 && c.r > c.g && c.g > c.b && c.g * 10 >= c.r * 7 && c.b * 10 >= c.r * 5;
}

int baseplayer_sample_test_Distance(const Rgb& a, const Rgb& b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}
// The column whose colour the pixel is closest to (the device stretches the contrast a
// little, so no exact match).
int baseplayer_sample_test_ColumnOf(const Rgb& got) {
    int best = 0;
    for (int c = 1; c < 8; ++c)
        if (baseplayer_sample_test_Distance(got, baseplayer_sample_test_Columns[c]) <
            baseplayer_sample_test_Distance(got, baseplayer_sample_test_Columns[best]))
            best = c;
    return baseplayer_sample_test_Distance(got, baseplayer_sample_test_Columns[best]) <= 80 ? best : -1;
}

// --- the body

TEST_F(BasePlayerSample, AnUnknownModelIsDrawnWithModelZeroAndLoggedOncePerChange) {
    baseplayer_sample_test_Player player(&context_);
    Place(player, {100, 0, 128}, 77);
    ASSERT_TRUE(player.IsModelFallback());
    ACTORFULLMOTIONOBJECT* body = player.GetBody();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetPart(0).resourceIndex, baseplayer_sample_test_Body);
    EXPECT_EQ(body->GetPart(0).section, BASEPLAYER::ModelGroup);
    ASSERT_NE(Loaded(baseplayer_sample_test_Body, Player), nullptr);
    EXPECT_EQ(body->GetPart(0).definition, Loaded(baseplayer_sample_test_Body, Player));
    EXPECT_NE(body->GetPartActor(0), nullptr);
    EXPECT_NE(EntryOf(body->GetPartActor(0)), nullptr) << "the stand-in is in the world";
    EXPECT_EQ(Count("Player model not found: 77"), 1);

    // Rebuilt for the same model: no second line.
    player.SetAppearance({77, BASEPLAYER::NoId, BASEPLAYER::NoId}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0});
    player.UpdateModel();
    EXPECT_EQ(Count("Player model not found: 77"), 1);
    EXPECT_EQ(Refs(*actors, baseplayer_sample_test_Body, Player), 1) << "the old body gave its reference back";

    // A known model replaces the stand-in.
    player.SetAppearance({Male, BASEPLAYER::NoId, BASEPLAYER::NoId}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0});
    player.UpdateModel();
    EXPECT_FALSE(player.IsModelFallback());
    EXPECT_EQ(player.GetBody()->GetPart(0).resourceIndex, Male);
    EXPECT_EQ(Refs(*actors, baseplayer_sample_test_Body, Player), 0);
    EXPECT_EQ(Refs(*actors, Male, Player), 1);
}

TEST_F(BasePlayerSample, ReleaseModelGivesBackTheBodyAndAllFourAttachments) {
    const std::int32_t before = engineWorld->NumActors;
    {
        baseplayer_sample_test_Player player(&context_);
        Place(player, {100, 0, 128}, 0, {Male, Female, Male, Female});
        for (int slot = 0; slot < BASEPLAYER::AttachmentSlots; ++slot)
            EXPECT_NE(player.GetAttachment(slot), nullptr) << "slot " << slot;
        EXPECT_EQ(Refs(*actors, Male, Player), 2);
        EXPECT_EQ(Refs(*actors, Female, Player), 2);
        EXPECT_EQ(Refs(*actors, baseplayer_sample_test_Body, Player), 1);
        EXPECT_EQ(engineWorld->NumActors, before + 5);

        player.ReleaseModel();
        for (int slot = 0; slot < BASEPLAYER::AttachmentSlots; ++slot)
            EXPECT_EQ(player.GetAttachment(slot), nullptr) << "slot " << slot;
        EXPECT_EQ(player.GetBody(), nullptr);
        EXPECT_EQ(Refs(*actors, Male, Player), 0);
        EXPECT_EQ(Refs(*actors, Female, Player), 0);
        EXPECT_EQ(Refs(*actors, baseplayer_sample_test_Body, Player), 0);
        EXPECT_EQ(engineWorld->NumActors, before);
    }
    EXPECT_EQ(engineWorld->NumActors, before) << "nothing left for the destructor";
}

// The body is found by the traces that look for bodies: a shot's ray (user flags 2) at
// the chest stops on it, as the movement and sight sweeps (1) and the item pointer (4)
// would; a trace that asks for none of these passes it. The attachments are no bodies.
TEST_F(BasePlayerSample, TheBodyStopsShotsAndTheTracesForBodiesButTheAttachmentsDoNot) {
    baseplayer_sample_test_Player player(&context_);
    Place(player, {100, 0, 128}, 0, {Male, 0, 0, 0});
    DrawWith(player, testsupport::Looking({160, 40, 128}, {-1, 0, 0}));
    kvActor* body = player.GetBody()->GetPartActor(0);
    ASSERT_NE(EntryOf(body), nullptr);
    EXPECT_EQ(EntryOf(body)->UserFlags, 7u);
    ASSERT_NE(player.GetAttachment(0), nullptr);
    ASSERT_NE(EntryOf(player.GetAttachment(0)->GetPartActor(0)), nullptr);
    EXPECT_EQ(EntryOf(player.GetAttachment(0)->GetPartActor(0))->UserFlags, 0u);

    // From 50 in front of the chest to just behind the body's middle: nothing else on the way.
    const kvVector3 start{150, 36, 128}, end{95, 36, 128};
    for (const std::uint32_t asked : {1u, 2u, 4u, 8u}) {
        kvCollisionInfo hit{};
        const bool stopped =
            kvWorld_Collision(engineWorld, nullptr, nullptr, &start, &end, 0x20043, 7, asked, nullptr, nullptr, &hit);
        EXPECT_EQ(stopped, asked != 8u) << "user flags " << asked;
        if (stopped) {
            EXPECT_EQ(hit.Actor, body) << "user flags " << asked;
            EXPECT_EQ(kvActor_GetUserData(hit.Actor), static_cast<BASEWORLDACTOR*>(&player));
            EXPECT_GT(hit.Impact.X, 100.0f) << "on the near side";
        }
    }
}

// --- on the screen

TEST_F(BasePlayerSample, NearTheCameraTheBodyIsDrawnAndFarAwayTheSheetsCell) {
    kvWorld_SetFog(engineWorld, 0, nullptr, 0.0f, 0.0f);  // the materials' own colours
    // One threshold for both: 300 / fov (about 156) of city-block distance.
    const float fov = manager_->GetFov();
    ASSERT_GT(fov, 0.0f);

    // Near: 100 away, looking along -x at the figure.
    const kvTransform nearCamera = testsupport::Looking({160, 40, 128}, {-1, 0, 0});
    Draw(nearCamera);
    const int emptyRoom = RedPixels();
    {
        baseplayer_sample_test_Player player(&context_);
        Place(player, {100, 0, 128});
        BASEPLAYER::SetSpriteDistance(300.0f);
        DrawWith(player, nearCamera);
        EXPECT_FALSE(player.IsSpriteDrawn());
        EXPECT_GT(RedPixels(), emptyRoom + 200) << "the body is drawn";
        EXPECT_EQ(player.GetBody()->GetPartActor(0)->Visible, 1);
        // Stood up: the head's joint 58 above the ground (57 above the feet), and skin
        // drawn in the head's upper half.
        kvTransform headBone;
        ASSERT_TRUE(player.GetBody()->FindBone("BIP01 HEAD", headBone));
        EXPECT_NEAR(headBone.Translation.Y, 58.0f, 0.5f);
        const Rgb head = PixelOf(*player.GetBody(), "BIP01 HEAD", {-6.5f, 0, 0});  // its x is down
        EXPECT_TRUE(baseplayer_sample_test_IsLitSkin(head)) << head;
    }

    // Far: 240 away. The body is hidden and the sheet's cell drawn where it stands.
    const kvTransform farCamera = testsupport::Looking({240, 40, 128}, {-1, 0, 0});
    const kvVector3 at{40, 0, 128};
    const kvVector3 middle{at.X, at.Y + 37.5f, at.Z};  // half the box's height
    Draw(farCamera);
    const Rgb clear = PixelAt(middle);
    float viewPitch = 0, viewYaw = 0, viewRoll = 0;
    GetTransformAngles(&farCamera, &viewPitch, &viewYaw, &viewRoll);

    baseplayer_sample_test_Player player(&context_);
    Place(player, at);
    std::vector<int> columns;
    for (const float yaw : {0.0f, 45.0f, 90.0f, 180.0f}) {
        player.Face(yaw);
        BASEPLAYER::SetSpriteDistance(300.0f);
        DrawWith(player, farCamera);
        ASSERT_TRUE(player.IsSpriteDrawn()) << "yaw " << yaw;
        EXPECT_EQ(player.GetBody()->GetPartActor(0)->Visible, 0) << "the body is hidden";
        const int column = BASEPLAYER::SpriteCell(yaw, viewYaw, PlayerMotion::Idle, 0.0f)[0];
        EXPECT_EQ(BASEPLAYER::SpriteCell(yaw, viewYaw, PlayerMotion::Idle, 0.0f)[1], 0);
        columns.push_back(column);
        const Rgb got = PixelAt(middle);
        EXPECT_GT(baseplayer_sample_test_Distance(got, clear), 60) << "yaw " << yaw << ": " << got;
        EXPECT_EQ(baseplayer_sample_test_ColumnOf(got), column) << "yaw " << yaw << ": " << got;
    }
    EXPECT_NE(columns[0], columns[1]) << "a turn of 45 degrees is the next cell";
    EXPECT_EQ(Refs(*textures, BASEPLAYER::SpriteSheet, BASEPLAYER::SpriteGroup), 1) << "one reference, held";

    // Closer again, the body is back and the sheet no longer drawn.
    BASEPLAYER::SetSpriteDistance(300.0f);
    DrawWith(player, testsupport::Looking({at.X + 100, 40, 128}, {-1, 0, 0}));
    EXPECT_FALSE(player.IsSpriteDrawn());
    EXPECT_EQ(player.GetBody()->GetPartActor(0)->Visible, 1);
}

TEST_F(BasePlayerSample, BigModelIdsAndSeatedPlayersAreNeverSprites) {
    const kvTransform farCamera = testsupport::Looking({240, 40, 128}, {-1, 0, 0});

    // A model above 100 is drawn in full at any distance (the stand-in body here).
    baseplayer_sample_test_Player big(&context_);
    Place(big, {40, 0, 128}, 101);
    BASEPLAYER::SetSpriteDistance(1.0f);
    DrawWith(big, farCamera);
    EXPECT_FALSE(big.IsSpriteDrawn());
    EXPECT_GT(big.GetMotionClock(), 0.0f) << "animated as a body";

    // A distant rider neither turns into a sprite nor moves on.
    baseplayer_sample_test_Player rider(&context_);
    Place(rider, {40, 0, 128});
    rider.Seat();
    BASEPLAYER::SetSpriteDistance(1.0f);
    const float clockBefore = rider.GetMotionClock();
    DrawWith(rider, farCamera);
    EXPECT_FALSE(rider.IsSpriteDrawn());
    EXPECT_EQ(rider.GetMotionClock(), clockBefore);

    // The same player standing is one.
    baseplayer_sample_test_Player walker(&context_);
    Place(walker, {40, 0, 128});
    BASEPLAYER::SetSpriteDistance(1.0f);
    DrawWith(walker, farCamera);
    EXPECT_TRUE(walker.IsSpriteDrawn());
}

TEST_F(BasePlayerSample, SlowFramesLowerTheSharedSpriteDistanceAndFastOnesRaiseIt) {
    baseplayer_sample_test_Player player(&context_);
    Place(player, {100, 0, 128});
    const kvTransform camera = testsupport::Looking({160, 40, 128}, {-1, 0, 0});
    manager_->SetCameraTransform(&camera);
    BASEPLAYER::SetSpriteDistance(4000.0f);
    player.PreRender(0.0f, 0.2f);
    EXPECT_FLOAT_EQ(BASEPLAYER::GetSpriteDistance(), 3998.0f);
    player.PreRender(0.2f, 0.05f);
    EXPECT_FLOAT_EQ(BASEPLAYER::GetSpriteDistance(), 3999.0f);
    player.PreRender(0.25f, 0.08f);
    EXPECT_FLOAT_EQ(BASEPLAYER::GetSpriteDistance(), 3999.0f);
}

}  // namespace
