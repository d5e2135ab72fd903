// The world demo's walking player, in the process on the headless device over the sample
// installation and its world as the demo loads it: the control record's square, the
// player fading in, walking the square and turning at its corners with the motions that
// go with them, and its body on the screen seen from the camera's path.
#include "tools/showworld/squarewalk.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "gamebase/actorfullmotionobject.h"
#include "gamebase/worldmgr.h"
#include "tests/support/actorobjectsample.h"
#include "tests/support/looking.h"
#include "worldactor/player/baseplayer.h"

namespace {

using actorobjectsample::ActorObjectSample;
using showworld::SquareWalk;
using showworld::WalkRecord;
using testsupport::Rgb;

constexpr std::uint32_t squarewalk_test_FrameMs = 33;  // the demo's frame
constexpr float squarewalk_test_Lap = 4.0f * (SquareWalk::SideSeconds + SquareWalk::TurnSeconds);

TEST(SquareWalkRecord, EachSideIsWalkedAlongItsYawAndAtEachCornerTheViewTurnsAQuarterRight) {
    const float side = SquareWalk::SideSeconds, corner = SquareWalk::SideSeconds + SquareWalk::TurnSeconds;
    const struct {
        float seconds;
        std::uint16_t input;
        float yaw;
    } cases[] = {
        {-1.0f, 0x60, 180},                     // before the start: as at it
        {0.0f, 0x60, 180},                      // forward and walking, along +z
        {side - 0.05f, 0x60, 180},              //
        {side + 0.05f, 0x20, 90},               // standing at the corner, the view on the next side
        {corner + 0.05f, 0x60, 90},             // along -x
        {2 * corner - 0.05f, 0x20, 0},          //
        {3 * corner + 0.05f, 0x60, -90},        // along +x
        {4 * corner - 0.05f, 0x20, 180},        // the view wraps round to the first side's
        {4 * corner + 0.05f, 0x60, 180},        // and the next lap begins
        {40 * corner + side + 0.05f, 0x20, 90}, // many laps on, still a quarter a corner
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        const WalkRecord record = SquareWalk::RecordAt(c.seconds, SquareWalk::StartYaw);
        EXPECT_EQ(record.input, c.input);
        EXPECT_NEAR(record.yaw, c.yaw, 1e-3f);
    }
}

TEST(SquareWalkRecord, WithoutAWorldOrPlayerModelsNothingIsPlaced) {
    HOSTCONTEXT context{};
    SquareWalk walk(&context, SquareWalk::Corner, SquareWalk::StartYaw);
    EXPECT_FALSE(walk.IsPlaced());
    EXPECT_EQ(walk.GetPlayer(), nullptr);
    walk.Frame(33);  // nothing to step
    SquareWalk none(nullptr, SquareWalk::Corner, SquareWalk::StartYaw);
    EXPECT_FALSE(none.IsPlaced());
}

class SquareWalkTest : public ActorObjectSample {
protected:
    SquareWalkTest() : ActorObjectSample("Kelvara Square Walk Test") {}
    // As the demo loads it.
    std::unique_ptr<WORLDMGR> MakeWorld() override {
        return std::make_unique<WORLDMGR>(&context_, "worlds\\test.bsp", nullptr, WORLDMGR::OptionNoDescription);
    }

    static std::string NameOf(ACTORFULLMOTIONOBJECT& body, int channel) {
        const std::int32_t index = body.GetBodyMotion(channel);
        if (index < 0) return "";
        const kvActor_Def* def = body.GetPart(0).motionDefinition;
        const char* name = def ? kvActor_GetMotionName(def, index) : nullptr;
        return name ? name : "#" + std::to_string(index);
    }

    // The frame's pixels in the body's red, however the room lights it.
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
};

// What one frame of the walk left: the time, where the player was and what it played.
struct squarewalk_test_Frame {
    float seconds;
    kvVector3 at;
    float alpha;
    std::string lower, upper;
    float faceX, faceZ;  // where the face looks across the ground
};

TEST_F(SquareWalkTest, ThePlayerFadesInWalksTheSquareAndTurnsAtItsCornersWithTheirMotions) {
    SquareWalk walk(&context_, SquareWalk::Corner, SquareWalk::StartYaw);
    ASSERT_TRUE(walk.IsPlaced());
    BASEPLAYER* player = walk.GetPlayer();
    ASSERT_NE(player->GetBody(), nullptr);
    EXPECT_EQ(world->GetActor(SquareWalk::PlayerId), player) << "in the world manager's table";

    // A lap and a little from the camera's path, which looks across at the player; two
    // frames in the middle of the second side are drawn.
    const float drawAt = SquareWalk::SideSeconds + SquareWalk::TurnSeconds + SquareWalk::SideSeconds / 2.0f;
    std::vector<squarewalk_test_Frame> frames;
    int bodyPixels = -1;
    Rgb head{-1, -1, -1};
    for (std::uint32_t ms = 0; ms < (squarewalk_test_Lap + 0.5f) * 1000.0f; ms += squarewalk_test_FrameMs) {
        const kvVector3 at = player->GetPosition();
        const kvTransform camera = testsupport::Looking({128, 48, at.Z}, {-1, 0, 0});
        manager_->SetCameraTransform(&camera);
        walk.Frame(ms);
        const float seconds = static_cast<float>(ms) / 1000.0f;
        ACTORFULLMOTIONOBJECT& body = *player->GetBody();
        kvTransform headBone{};
        body.FindBone("BIP01 HEAD", headBone);  // its y runs to the back of the head
        frames.push_back({seconds, player->GetPosition(), player->GetAlpha(), NameOf(body, 0), NameOf(body, 1),
                          -headBone.AY, -headBone.CY});
        if (seconds >= drawAt && bodyPixels < 0) {
            for (int frame = 0; frame < 2; ++frame) {
                manager_->BeginFrame(engineWorld, ms + static_cast<std::uint32_t>(frame));
                manager_->EndFrame();
            }
            bodyPixels = BodyPixels();
            head = PixelOf(body, "BIP01 HEAD", {-6.5f, 0, 0});  // the head's x is down
        }
    }
    ASSERT_FALSE(frames.empty());
    const auto at = [&](float seconds) -> const squarewalk_test_Frame& {
        for (const squarewalk_test_Frame& frame : frames)
            if (frame.seconds >= seconds) return frame;
        return frames.back();
    };

    // It fades in over its first second.
    EXPECT_LT(frames.front().alpha, 30.0f);
    EXPECT_GT(at(0.5f).alpha, 100.0f);
    EXPECT_LT(at(0.5f).alpha, 160.0f);
    EXPECT_FLOAT_EQ(at(1.1f).alpha, 255.0f);

    // Each side walked along its direction with the whole-body walk, each corner turned
    // standing, with the turn and then standing still, near the square's corner.
    const float sideTime = SquareWalk::SideSeconds + SquareWalk::TurnSeconds;
    const struct {
        float dx, dz;   // the side's direction
        float x, z;     // the corner it ends at
    } sides[] = {{0, 1, 90, 190}, {-1, 0, 30, 190}, {0, -1, 30, 130}, {1, 0, 90, 130}};
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE("side " + std::to_string(k + 1));
        const float begin = static_cast<float>(k) * sideTime;
        const squarewalk_test_Frame& early = at(begin + 0.4f);
        const squarewalk_test_Frame& late = at(begin + SquareWalk::SideSeconds);
        const float along = (late.at.X - early.at.X) * sides[k].dx + (late.at.Z - early.at.Z) * sides[k].dz;
        const float across = (late.at.X - early.at.X) * sides[k].dz - (late.at.Z - early.at.Z) * sides[k].dx;
        EXPECT_GT(along, 30.0f) << "it walks the side";
        EXPECT_LT(std::fabs(across), 1.0f) << "straight";
        const squarewalk_test_Frame& middle = at(begin + 0.8f);
        const float face = std::hypot(middle.faceX, middle.faceZ);
        EXPECT_GT((middle.faceX * sides[k].dx + middle.faceZ * sides[k].dz) / face, 0.95f) << "it faces where it goes";
        EXPECT_EQ(at(begin + 0.8f).lower, "walk");
        EXPECT_EQ(at(begin + 0.8f).upper, "") << "the whole body walks";

        std::set<std::string> turning;
        for (const squarewalk_test_Frame& frame : frames)
            if (frame.seconds > begin + SquareWalk::SideSeconds && frame.seconds < begin + sideTime)
                turning.insert(frame.lower);
        EXPECT_TRUE(turning.count("UTURNR")) << "the body turns right at the corner";
        const squarewalk_test_Frame& standing = at(begin + sideTime - 0.05f);
        EXPECT_EQ(standing.lower, "UIDLE");
        EXPECT_EQ(standing.upper, "OIDLE");
        EXPECT_NEAR(standing.at.X, sides[k].x, 5.0f);
        EXPECT_NEAR(standing.at.Z, sides[k].z, 5.0f);
        EXPECT_NEAR(standing.at.Y, 0.0f, 1.0f) << "on the floor";
    }

    // Seen from the camera's path in the middle of a side: the body in its red and the
    // head's skin lit by the room.
    EXPECT_GT(bodyPixels, 1000);
    EXPECT_TRUE(head.r >= 120 && head.r > head.g && head.g > head.b && head.b * 10 >= head.r * 5) << head;
    EXPECT_FALSE(player->IsSpriteDrawn());
}

}  // namespace
