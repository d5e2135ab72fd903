// A player carried by a moving model on the movement tests' compiled world: the
// platform (model 1, x 200..400, z 200..400, top at y 8) going up and sideways, the
// wall (x -40..140, z 200..216) that stops it, the three carriers a step may have,
// and moves too small to count.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/World/world.h"
#include "tests/support/movingworldtest.h"
#include "worldactor/player/baseplayer.h"

namespace {

// A moving model's owner, keeping what it is told.
class baseplayer_carry_test_Mover : public BASEWORLDACTOR {
public:
    baseplayer_carry_test_Mover() : BASEWORLDACTOR(nullptr) {}
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        told.push_back({code, size, size >= 8 && data ? *static_cast<BASEWORLDACTOR**>(data) : nullptr});
        if (data && size == 24)
            for (int i = 8; i < 24; ++i) restZero = restZero && static_cast<BYTE*>(data)[i] == 0;
        return 1;
    }
    struct Told {
        std::uint32_t code;
        std::int32_t size;
        BASEWORLDACTOR* player;
    };
    std::vector<Told> told;
    bool restZero = true;
};

class PlayerCarried : public testsupport::MovingWorldTest {
protected:
    void SetUp() override {
        MovingWorldTest::SetUp();
        player = std::make_unique<BASEPLAYER>(&world->context);
        player->Init(0, 0, PLAYERAPPEARANCE{});
        platform = world->Model(1);
        ASSERT_NE(platform, nullptr);
        Own(&mover);
        kvTransform_SetIdentity(&at);
    }
    void TearDown() override { kvWorld_ModelSetUserData(platform, nullptr); }
    void Own(BASEWORLDACTOR* owner) { kvWorld_ModelSetUserData(platform, owner); }
    void Place(const kvVector3& p) {
        player->SetPosition(p);
        player->SetLastValidPosition(p);
    }
    // The platform asks to take the player by the offset; when it may, it moves there.
    bool Step(const kvVector3& by, BASEWORLDACTOR* owner = nullptr) {
        kvTransform next = at;
        next.Translation = {at.Translation.X + by.X, at.Translation.Y + by.Y, at.Translation.Z + by.Z};
        const MODELCARRYREQUEST request{owner ? owner : &mover, &at, &next};
        const bool carried = player->MoveWithModel(request);
        if (carried) {
            kvWorld_SetModelTransform(platform, &next);
            at = next;
        }
        return carried;
    }
    static void ExpectAt(const kvVector3& got, const kvVector3& want) {
        EXPECT_NEAR(got.X, want.X, 1e-3f);
        EXPECT_NEAR(got.Y, want.Y, 1e-3f);
        EXPECT_NEAR(got.Z, want.Z, 1e-3f);
    }

    std::unique_ptr<BASEPLAYER> player;
    kvWorld_Model* platform = nullptr;
    baseplayer_carry_test_Mover mover;
    kvTransform at{};
};

TEST_F(PlayerCarried, APlatformGoingUpAndDownTakesThePlayerStepByStep) {
    Place({300, 8, 300});
    for (int i = 1; i <= 10; ++i) {
        ASSERT_TRUE(Step({0, 5, 0})) << "step " << i;
        ExpectAt(player->GetPosition(), {300, 8.0f + 5.0f * static_cast<float>(i), 300});
    }
    ExpectAt(player->GetLastValidPosition(), {300, 58, 300});
    // And down again: the platform under the player is no obstacle to its own carry.
    for (int i = 1; i <= 10; ++i) ASSERT_TRUE(Step({0, -5, 0})) << "down " << i;
    ExpectAt(player->GetPosition(), {300, 8, 300});
    EXPECT_TRUE(mover.told.empty());
    ASSERT_EQ(player->GetTouched().count, 1);
    EXPECT_EQ(player->GetTouched().objects[0], &mover) << "carried by the one mover, listed once";
}

TEST_F(PlayerCarried, APlatformGoingSidewaysTakesThePlayerAlong) {
    Place({250, 8, 300});
    ASSERT_TRUE(Step({40, 0, 0}));
    ExpectAt(player->GetPosition(), {290, 8, 300});
    ASSERT_TRUE(Step({0, 0, -30}));
    ExpectAt(player->GetPosition(), {290, 8, 270});
    ExpectAt(player->GetLastValidPosition(), {290, 8, 270});
}

TEST_F(PlayerCarried, TheWallStopsTheCarryAndTheMoverIsTold) {
    // Beside the wall's end in z: carried towards it along -x, the box runs into it.
    Place({215, 8, 210});
    ASSERT_TRUE(Step({-20, 0, 0}));
    ExpectAt(player->GetPosition(), {195, 8, 210});
    EXPECT_FALSE(Step({-60, 0, 0}));
    ExpectAt(player->GetPosition(), {195, 8, 210});
    ExpectAt(player->GetLastValidPosition(), {195, 8, 210});
    ASSERT_EQ(mover.told.size(), 1u);
    EXPECT_EQ(mover.told[0].code, BASEPLAYER::CarryBlockedMessage);
    EXPECT_EQ(mover.told[0].size, 24);
    EXPECT_EQ(mover.told[0].player, player.get());
    EXPECT_TRUE(mover.restZero);
    // The platform did not move; away from the wall it carries again.
    ASSERT_TRUE(Step({20, 0, 0}));
    ExpectAt(player->GetPosition(), {215, 8, 210});
}

TEST_F(PlayerCarried, AStepKeepsAtMostThreeCarriers) {
    Place({300, 8, 300});
    baseplayer_carry_test_Mover others[4];
    for (baseplayer_carry_test_Mover& other : others) {
        Own(&other);
        ASSERT_TRUE(Step({0, 2, 0}, &other));
    }
    ExpectAt(player->GetPosition(), {300, 16, 300});  // the fourth still carries
    const TOUCHLIST& touched = player->GetTouched();
    ASSERT_EQ(touched.count, TOUCHLIST::Capacity);
    for (int i = 0; i < TOUCHLIST::Capacity; ++i) EXPECT_EQ(touched.objects[i], &others[i]);
}

TEST_F(PlayerCarried, AMoveOfAHundredthOrLessAddsNoCarrierAndLeavesThePlayer) {
    Place({300, 8, 300});
    ASSERT_TRUE(Step({0.004f, 0.004f, 0}));
    EXPECT_EQ(player->GetTouched().count, 0);
    EXPECT_EQ(player->GetPosition().X, 300.0f);
    EXPECT_EQ(player->GetPosition().Y, 8.0f);
    ASSERT_TRUE(Step({0.004f, 0.004f, 0.004f}));
    EXPECT_EQ(player->GetTouched().count, 1) << "0.012 counts";
}

TEST_F(PlayerCarried, AMoverWithoutAModelOrAWorldCarriesNothing) {
    Place({300, 8, 300});
    baseplayer_carry_test_Mover stranger;
    EXPECT_FALSE(Step({0, 10, 0}, &stranger));
    EXPECT_TRUE(stranger.told.empty()) << "nothing blocked it: it has nothing to carry";
    ExpectAt(player->GetPosition(), {300, 8, 300});
    kvTransform next = at;
    EXPECT_FALSE(player->MoveWithModel({nullptr, &at, &next}));
    EXPECT_FALSE(player->MoveWithModel({&mover, &at, nullptr}));
    BASEPLAYER nowhere(nullptr);
    EXPECT_FALSE(nowhere.MoveWithModel({&mover, &at, &next}));
}

}  // namespace
