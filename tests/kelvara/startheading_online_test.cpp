// The place and view the world server starts the character with are what the client's
// movement updates tell it from the first on: the client logs in at the loopback
// NetHost, joins the loopback world server with a character record that faces the
// player some way, and the updates the server receives are read back. Until the record
// arrives the player stands where the world's loading put it (a start position of the
// world, a random heading), which the server must never hear of.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "tests/kelvara/worldpeersclienttest.h"
#include "tests/support/worldpeer.h"
#include "worldactor/player/worldctrlplayer.h"

// Named, not anonymous: the test sources of one area build in shared batches.
namespace startheading_online_test {

struct Start {
    std::array<float, 3> at;
    float pitch;
    float yaw;
};

// The character information's 69-byte record with the place at 4, pitch at 16, yaw at 20.
std::vector<BYTE> RecordOf(const Start& start) {
    std::vector<BYTE> record(WORLDCTRLPLAYER::CharacterRecordSize, 0);
    std::memcpy(record.data() + 4, start.at.data(), sizeof(float) * 3);
    std::memcpy(record.data() + 16, &start.pitch, sizeof start.pitch);
    std::memcpy(record.data() + 20, &start.yaw, sizeof start.yaw);
    return record;
}

class StartHeading : public worldclienttest::WorldPeersClientTest, public testing::WithParamInterface<Start> {
protected:
    StartHeading() : WorldPeersClientTest(Options(GetParam())) {}
    static testsupport::WorldPeersOptions Options(const Start& start) {
        testsupport::WorldPeersOptions options = PeersOptions(start.at);
        options.worldServer.characterRecord = RecordOf(start);
        return options;
    }
};

TEST_P(StartHeading, TheFirstUpdatesCarryTheCharactersPlaceAndView) {
    const Start start = GetParam();
    ASSERT_NO_FATAL_FAILURE(Enter());
    testsupport::WorldServerPeer& server = peers.WorldServer();
    // Three full updates at least (one a second), the player left standing.
    ASSERT_TRUE(Frames([&] {
        int full = 0;
        for (const testsupport::WorldMovement& m : server.Movements()) full += m.angles && m.position;
        return full >= 3;
    })) << server.Movements().size() << " updates";
    EXPECT_FLOAT_EQ(Player()->GetYaw(), start.yaw);

    const std::vector<testsupport::WorldMovement> movements = server.Movements();
    ASSERT_FALSE(movements.empty());
    EXPECT_EQ(movements.front().mask, 0x7F) << "the first update is a full one";
    for (std::size_t i = 0; i < movements.size(); ++i) {
        const testsupport::WorldMovement& m = movements[i];
        if (m.angles) {
            EXPECT_FLOAT_EQ((*m.angles)[0], start.pitch) << "update " << i;
            EXPECT_FLOAT_EQ((*m.angles)[1], start.yaw) << "update " << i;
        }
        if (m.position) {
            // Standing, it may settle on the ground, but it stays where the server put it.
            EXPECT_FLOAT_EQ((*m.position)[0], start.at[0]) << "update " << i;
            EXPECT_FLOAT_EQ((*m.position)[2], start.at[2]) << "update " << i;
        }
    }
}

// The heading of the main road's character, and one apart from every world start
// position, looking down, so neither the place nor the view can come from the world.
INSTANTIATE_TEST_SUITE_P(Starts, StartHeading,
                         testing::Values(Start{{128.0f, 24.0f, 128.0f}, 0.0f, 180.0f},
                                         Start{{96.0f, 24.0f, 160.0f}, -20.0f, 90.0f}));

}  // namespace startheading_online_test
