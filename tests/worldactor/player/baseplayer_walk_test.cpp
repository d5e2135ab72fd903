// A player of the sample's model 0 walked through the water-and-ladder world by scripted
// control records on the headless device: at each stage where it is, its movement flags
// and the motions both channels of its body play, and what the screen shows of it, the
// body near the camera and the sprite sheet's cell far away.
#include "worldactor/player/baseplayer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/Engine/angles.h"
#include "gamebase/actorfullmotionobject.h"
#include "tests/support/actorobjectsample.h"
#include "tests/support/bmpfile.h"
#include "tests/support/fileworld.h"
#include "tests/support/looking.h"
#include "tests/support/walkingplayer.h"
#include "tests/support/waterworld.h"
#include "worldactor/player/playerappmgr.h"

namespace {

using namespace actorobjectsample;
using testsupport::Rgb;
using walkingplayer::ControlLine;

constexpr float baseplayer_walk_test_East = -90.0f;  // yaw 0 looks along -z
constexpr std::uint32_t baseplayer_walk_test_FrameMs = 20;

// Lit as the sample world's rooms are, so that the body shows its colours: lights over
// the floor and the tower, and no weather, which gives the light styles full light.
std::string baseplayer_walk_test_Source() {
    std::string source = waterworld::Source();
    source += "area 1 -512 -116 -512 1280 600 512\n"
           "ambient 40\n"
           "light -300 150 100 500\n"
           "light 300 150 100 500\n"
           "light 900 350 100 500\n"
           "entity\n\"classname\" \"%typedef%\"\n\"%typename%\" \"WeatherTypeID\"\n\"origin\" \"point\"\n"
           "\"WeatherTypeID\" \"int\"\nend\n"
           "entity\n\"classname\" \"WeatherTypeID\"\n\"origin\" \"0 300 0\"\n\"WeatherTypeID\" \"-1\"\nend\n";
    return source;
}

// What each stage of the walk ends in: a box around the position, the movement flags it
// must have and not have, the eye height, the motions the lower and upper body play (an empty name: the
// channel is cleared), a lower-body motion the stage passes through on its way and
// whether the body near the camera is read back from the screen there.
struct WalkStage {
    const char* what;
    ControlLine control;
    kvVector3 low, high;
    std::uint16_t set, clear;
    float eyeLow, eyeHigh;  // the eye height
    const char* lower;
    const char* upper;
    const char* passing;
    bool nearShot;  // the body read back from the screen at the end
};

// The sprite sheet's columns (data/gfx/pictures.txt): one colour per view sector.
const Rgb baseplayer_walk_test_Columns[8] = {{0xe0, 0x40, 0x40}, {0xe0, 0xa0, 0x40}, {0xc0, 0xe0, 0x40},
                                             {0x40, 0xe0, 0x60}, {0x40, 0xe0, 0xe0}, {0x40, 0x80, 0xe0},
                                             {0x80, 0x40, 0xe0}, {0xe0, 0x40, 0xb0}};

int baseplayer_walk_test_Distance(const Rgb& a, const Rgb& b) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}

int baseplayer_walk_test_ColumnOf(const Rgb& got) {
    int best = 0;
    for (int c = 1; c < 8; ++c)
        if (baseplayer_walk_test_Distance(got, baseplayer_walk_test_Columns[c]) <
            baseplayer_walk_test_Distance(got, baseplayer_walk_test_Columns[best]))
            best = c;
    return baseplayer_walk_test_Distance(got, baseplayer_walk_test_Columns[best]) <= 80 ? best : -1;
}

// The room's light on the figure's skin: the skin tone, darker.
bool baseplayer_walk_test_IsLitSkin(const Rgb& c) {
    return c.r >= 120 && c.r > c.g && c.g > c.b && c.g * 10 >= c.r * 7 && c.b * 10 >= c.r * 5;
}

class BasePlayerWalk : public ActorObjectSample {
protected:
    BasePlayerWalk() : ActorObjectSample("Kelvara Player Walk Test") {}

    std::unique_ptr<WORLDMGR> MakeWorld() override {
        // The world names its one texture gfx/test/w.bmp.
        std::filesystem::create_directories(Install() / "gfx" / "test");
        testfiles::WriteFile(Install() / "gfx" / "test" / "w.bmp", testfiles::GreyBmp(64, 64, 128));
        testfiles::WriteFile(Install() / "worlds" / "water.bsp",
                             testsupport::FileWorld::Compile(baseplayer_walk_test_Source(), "water"));
        return std::make_unique<WORLDMGR>(&context_, "worlds\\water.bsp", nullptr, WORLDMGR::OptionNoDescription);
    }
    void TearDown() override {
        BASEPLAYER::SetSpriteDistance(BASEPLAYER::SpriteDistanceStart);  // shared by all players
        ActorObjectSample::TearDown();
    }

    // A player of model 0 in the world's table (which deletes it), at full speed, faded in.
    BASEPLAYER* AddPlayer(const kvVector3& at) {
        auto* player = new BASEPLAYER(&context_);
        player->SetId(5);
        player->SetPosition(at);
        player->SetLastValidPosition(at);
        player->SetAppState(std::make_unique<PLAYERAPPMGR>());
        PLAYERAPPEARANCE look;
        look.modelIds = {0, BASEPLAYER::NoId, BASEPLAYER::NoId};
        look.attachments = {0, 0, 0, 0};
        player->Init(0, 0, look);
        player->SetTypeMask(WATYPE_PLAYER | WATYPE_LOCAL);
        player->GetAppState()->SetValue(PlayerApp::ValueMoveSpeed, 100.0f);
        player->UpdateFade(BASEPLAYER::FadeInTime + 0.1f);
        if (!world->AddActor(player)) {
            delete player;
            return nullptr;
        }
        return player;
    }

    // One frame as the client runs it: the frame step, the owner's snapshot, the visuals,
    // the pre-render pass from the camera and, when asked, the drawing.
    void Frame(BASEPLAYER& player, const ControlLine& line, const kvTransform& camera, bool draw) {
        walkingplayer::Steer(player, line);
        ms += baseplayer_walk_test_FrameMs;
        world->Frame(ms);
        const float seconds = static_cast<float>(ms / 1000.0);
        walkingplayer::TakeSnapshot(player, seconds);
        world->SyncVisuals(seconds);
        manager_->SetCameraTransform(&camera);
        world->PreRender(&camera, ms);
        if (draw) manager_->BeginFrame(engineWorld, ms);
        world->UpdateEffects(ms);
        if (draw) manager_->EndFrame();
    }

    // Beside the player, looking at it across +z.
    static kvTransform Beside(const BASEPLAYER& player, float distance) {
        const kvVector3& p = player.GetPosition();
        return testsupport::Looking({p.X, p.Y + 40.0f, p.Z + distance}, {0, 0, -1});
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

    // How far the face looks along +x, across the ground: the head's y runs to its back.
    static float FacingEast(ACTORFULLMOTIONOBJECT& body) {
        kvTransform head;
        if (!body.FindBone("BIP01 HEAD", head)) return NAN;
        const float x = -head.AY, z = -head.CY;
        const float across = std::sqrt(x * x + z * z);
        return across > 0.0f ? x / across : NAN;
    }

    // Whether the body's channel plays the named motion (an empty name: none).
    static bool Plays(ACTORFULLMOTIONOBJECT& body, int channel, const std::string& name) {
        return body.GetBodyMotion(channel) == (name.empty() ? -1 : body.GetMotionIndex(name.c_str()));
    }
    static std::string NameOf(ACTORFULLMOTIONOBJECT& body, int channel) {
        const std::int32_t index = body.GetBodyMotion(channel);
        if (index < 0) return "(none)";
        const kvActor_Def* def = body.GetPart(0).motionDefinition;
        const char* name = def ? kvActor_GetMotionName(def, index) : nullptr;
        return name ? name : "#" + std::to_string(index);
    }

    // The pixels of the frame in the body's colour, however the world lights it.
    int BodyPixels() {
        std::vector<std::uint32_t> frame;
        Direct3DDevice* device = Direct3DDevice_Current();
        if (!device || !platform::d3d9::testing::ReadBackBufferPixels(device->device, 0, 0, Width, Height, frame)) {
            ADD_FAILURE() << "no read-back";
            return -1;
        }
        int red = 0;
        for (const std::uint32_t pixel : frame) {
            const int r = int((pixel >> 16) & 0xFF), g = int((pixel >> 8) & 0xFF), b = int(pixel & 0xFF);
            red += r >= 100 && g * 3 < r && b * 3 < r;
        }
        return red;
    }

    std::uint32_t ms = 1000;
};

TEST_F(BasePlayerWalk, WalksWadesSwimsClimbsCrouchesAndStopsWithTheMotionsOfEachStage) {
    kvWorld_SetFog(engineWorld, 0, nullptr, 0.0f, 0.0f);  // the materials' own colours
    constexpr std::uint16_t standing = MOVEFLAG_STANDING, water = MOVEFLAG_INWATER, swim = MOVEFLAG_SWIMMING;
    constexpr std::uint16_t ladder = MOVEFLAG_LADDER;
    constexpr float east = baseplayer_walk_test_East;
    const WalkStage stages[] = {
        {"stand, turning to the view", {1.0f, 0x20, 0, east}, {-310, -0.1f, -1}, {-290, 0.5f, 1}, standing,
         water | swim | ladder, 69, 71, "UIDLE", "OIDLE", "UTURNR", true},
        {"walk", {0.6f, 0x60, 0, east}, {-200, -0.1f, -1}, {-100, 0.5f, 1}, standing, water | swim | ladder, 69, 71,
         "walk", "", nullptr, false},
        {"run to the shallow pool", {1.0f, 0x40, 0, east}, {128, -20.5f, -1}, {280, -19.5f, 1}, standing | water,
         swim | ladder, 69, 71, "run", "", nullptr, false},
        {"wade", {0.7f, 0x60, 0, east}, {280, -20.5f, -1}, {320, -19.5f, 1}, standing | water, swim | ladder, 69, 71,
         "walk", "", nullptr, false},
        {"swim in the deep pool", {1.2f, 0x60, 0, east}, {400, -70, -1}, {500, -45, 1}, swim, standing | ladder, 69, 71,
         "swim", "", nullptr, false},
        {"out on the far side", {0.5f, 0x40, 0, east}, {512, -0.1f, -1}, {744, 0.5f, 1}, standing, water | swim | ladder,
         69, 71, "run", "", nullptr, false},
        {"run to the ladder", {1.0f, 0x40, 0, east}, {745, -0.1f, -1}, {786, 0.5f, 1}, ladder, water | swim, 69, 71,
         "run", "", nullptr, false},
        // Looking up, but not so far that it stops pressing against the wall: at the top
        // the wall ends and the player steps onto the tower.
        {"climb the ladder", {1.0f, 0x40, 45, east}, {770, 100, -1}, {786, 199, 1}, ladder, water | swim | standing,
         69, 71, "run", "", nullptr, false},
        {"onto the tower", {1.0f, 0x60, 45, east}, {900, 199.9f, -1}, {1085, 200.5f, 1}, standing,
         water | swim | ladder, 69, 71, "walk", "", nullptr, false},
        {"stop", {1.0f, 0x20, 0, east}, {900, 199.9f, -1}, {1085, 200.5f, 1}, standing, water | swim | ladder, 69, 71,
         "UIDLE", "OIDLE", "USTOP", true},
        {"crouch", {1.0f, 0x22, 0, east}, {900, 199.9f, -1}, {1085, 200.5f, 1}, standing, water | swim | ladder, 31,
         34, "USQUAT", "OIDLE", nullptr, false},
        {"stand up", {1.0f, 0x20, 0, east}, {900, 199.9f, -1}, {1085, 200.5f, 1}, standing, water | swim | ladder, 69,
         71, "UIDLE", "OIDLE", nullptr, false},
    };
    BASEPLAYER* player = AddPlayer({-300, 1, 0});
    ASSERT_NE(player, nullptr);
    ACTORFULLMOTIONOBJECT* body = player->GetBody();
    ASSERT_NE(body, nullptr);
    world->SetTime(ms);
    world->UpdateEffects(ms);
    for (const WalkStage& stage : stages) {
        SCOPED_TRACE(stage.what);
        std::set<std::int32_t> lowerPlayed;
        const int frames = static_cast<int>(stage.control.seconds * 1000.0f / baseplayer_walk_test_FrameMs + 0.5f);
        for (int frame = 0; frame < frames; ++frame) {
            Frame(*player, stage.control, Beside(*player, 100.0f), false);
            lowerPlayed.insert(body->GetBodyMotion(0));
        }
        const kvVector3& p = player->GetPosition();
        EXPECT_GE(p.X, stage.low.X);
        EXPECT_LE(p.X, stage.high.X);
        EXPECT_GE(p.Y, stage.low.Y);
        EXPECT_LE(p.Y, stage.high.Y);
        EXPECT_GE(p.Z, stage.low.Z);
        EXPECT_LE(p.Z, stage.high.Z);
        EXPECT_EQ(player->GetMoveFlags() & stage.set, stage.set) << std::hex << player->GetMoveFlags();
        EXPECT_EQ(player->GetMoveFlags() & stage.clear, 0) << std::hex << player->GetMoveFlags();
        EXPECT_GE(player->GetEyeHeight(), stage.eyeLow);
        EXPECT_LE(player->GetEyeHeight(), stage.eyeHigh);
        EXPECT_FALSE(player->IsSpriteDrawn());
        EXPECT_GT(FacingEast(*body), 0.9f) << "the body faces along the view, where it goes";
        EXPECT_TRUE(Plays(*body, 0, stage.lower)) << NameOf(*body, 0);
        EXPECT_TRUE(Plays(*body, 1, stage.upper)) << NameOf(*body, 1);
        if (stage.passing) {
            EXPECT_TRUE(lowerPlayed.count(body->GetMotionIndex(stage.passing))) << stage.passing;
        }
        if (stage.nearShot) {
            // Two drawn frames standing as the stage ends: the figure in the body's red
            // (which nothing else in the world is) and the head's skin, lit by the world.
            for (int frame = 0; frame < 2; ++frame) Frame(*player, stage.control, Beside(*player, 80.0f), true);
            EXPECT_FALSE(player->IsSpriteDrawn());
            EXPECT_GT(BodyPixels(), 500) << "the body is drawn";
            const Rgb head = PixelOf(*body, "BIP01 HEAD", {-6.5f, 0, 0});  // the head's x is down
            EXPECT_TRUE(baseplayer_walk_test_IsLitSkin(head)) << head;
        }
    }

    // Far away on the tower: the body hidden and the sheet's cell for the view drawn where
    // the player stands.
    const ControlLine still{0.0f, 0x20, 0, east};
    const kvVector3 middle{player->GetPosition().X, player->GetPosition().Y + 37.5f, player->GetPosition().Z};
    const kvTransform far = Beside(*player, 240.0f);
    for (int frame = 0; frame < 2; ++frame) {
        BASEPLAYER::SetSpriteDistance(300.0f);  // about 156 of city-block distance for the fov
        Frame(*player, still, far, true);
    }
    ASSERT_TRUE(player->IsSpriteDrawn());
    EXPECT_EQ(body->GetPartActor(0)->Visible, 0) << "the body is hidden";
    float viewPitch = 0, viewYaw = 0, viewRoll = 0;
    GetTransformAngles(&far, &viewPitch, &viewYaw, &viewRoll);
    const std::array<int, 2> cell = BASEPLAYER::SpriteCell(player->GetRenderAngles().Y, viewYaw, PlayerMotion::Idle, 0);
    const Rgb got = PixelAt(middle);
    EXPECT_EQ(baseplayer_walk_test_ColumnOf(got), cell[0]) << got;
}

}  // namespace
