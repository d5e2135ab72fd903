// A player in the installed sample world: dropped above its start position it lands,
// walks on its control bits until a wall or the closed door stops it, and never ends a
// frame inside solid space.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/World/collision.h"
#include "engine/World/world.h"
#include "gamebase/WorldActor/movingplayer.h"
#include "gamebase/worldmgr.h"
#include "tests/support/installedsamplesuite.h"
#include "tests/support/movingworld.h"
#include "tests/support/tempfolder.h"

namespace {

constexpr float movement_sample_test_Frame = 1.0f / 60.0f;

class MovementSample : public testfiles::InstalledSampleSuite<> {
protected:
    void SetUp() override {
        ASSERT_NE(installation, nullptr);
        const std::string bytes = testfiles::ReadFile(SampleWorldFile());
        ASSERT_NE(bytes, "<missing>");
        world = std::make_unique<testsupport::MovingWorld>(bytes);
        player = std::make_unique<MOVINGPLAYER>(&world->context, 22);
    }

    // The contents of the player's box where it stands.
    std::uint32_t ContentsAtPlayer() const {
        kvVector3* minimum = nullptr;
        kvVector3* maximum = nullptr;
        player->GetBounds(&minimum, &maximum);
        kvContentsInfo info{};
        const kvVector3 p = player->GetPosition();
        if (!kvWorld_GetContents(world->engineWorld(), &p, minimum, maximum, 2, 1, nullptr, nullptr, &info)) return 0;
        return info.Contents;
    }
    // Frames with the controls until the position stops changing (or the limit);
    // every frame must end outside solid space. Answers the frames run.
    int RunUntilStill(std::uint16_t controls, int limit) {
        player->SetControlBits(controls);
        int still = 0;
        for (int frame = 0; frame < limit; ++frame) {
            const kvVector3 before = player->GetPosition();
            player->Update(0, movement_sample_test_Frame);
            const kvVector3 after = player->GetPosition();
            EXPECT_EQ(ContentsAtPlayer() & 1u, 0u)
                << "frame " << frame << " ends in solid at " << after.X << " " << after.Y << " " << after.Z;
            const float moved = std::fabs(after.X - before.X) + std::fabs(after.Y - before.Y) +
                                std::fabs(after.Z - before.Z);
            still = moved < 0.01f ? still + 1 : 0;
            if (still >= 10) return frame + 1;
        }
        return limit;
    }

    std::unique_ptr<testsupport::MovingWorld> world;
    std::unique_ptr<MOVINGPLAYER> player;
};

TEST_F(MovementSample, ADroppedPlayerLandsAndWalksUntilAWallStopsIt) {
    const kvVector3* start = world->world->GetStartPos(0);
    ASSERT_NE(start, nullptr);
    player->SetPosition({start->X, start->Y + 40.0f, start->Z});
    player->SetLastValidPosition(player->GetPosition());

    EXPECT_LT(RunUntilStill(0, 600), 600) << "it comes to rest";
    EXPECT_TRUE(player->GetMoveFlags() & MOVEFLAG_STANDING);
    EXPECT_GE(player->GetPosition().Y, -0.01f) << "on the floor, not through it";
    EXPECT_LT(player->GetPosition().Y, 24.0f) << "below where it started";
    const float floorY = player->GetPosition().Y;

    // Towards the wall at x 256: yaw 90 looks along +x.
    player->SetView(0, 90);
    EXPECT_LT(RunUntilStill(MOVECTRL_FORWARD | MOVECTRL_WALK, 600), 600);
    EXPECT_NEAR(player->GetPosition().X, 256.0f - MOVINGPLAYER::HalfWidth, 0.3f);
    EXPECT_NEAR(player->GetPosition().Z, start->Z, 0.5f);
    EXPECT_NEAR(player->GetPosition().Y, floorY, 0.5f);

    // Then along +z into the doorway, where the closed door (model 1, from z 258) stops it.
    player->SetView(0, 0);
    player->SetPosition({128, player->GetPosition().Y, player->GetPosition().Z});
    player->SetLastValidPosition(player->GetPosition());
    EXPECT_LT(RunUntilStill(MOVECTRL_FORWARD, 600), 600);
    EXPECT_NEAR(player->GetPosition().Z, 258.0f - MOVINGPLAYER::HalfWidth, 0.3f);
    EXPECT_TRUE(player->GetMoveFlags() & MOVEFLAG_STANDING);
}

}  // namespace
