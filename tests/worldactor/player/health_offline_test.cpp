// The character's health in the offline client on the sample installation: the record
// made with the player holds its pools, and they must reach the player's own values (the
// status values it answers with message 186), the HUD's shared state and the status
// block's health bar on the read-back frame. Kept in the players' area: a HUD made in a
// process leaves its font files registered for the run.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "iface/baseiface.h"
#include "iface/ifacehealthinfo.h"
#include "iface/sharedhudstate.h"
#include "tests/support/driverscene.h"
#include "tests/support/offlineclient.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/player/dmctrlplayer.h"

namespace health_offline {

constexpr int kWidth = 640, kHeight = 480;
// The status block's place on the screen and its health row's bar (row 1, bar top 60).
constexpr int kBarLeft = kWidth - 227 + 18, kBarMiddle = kHeight - 197 + 60 + 5;

class OfflineHealth : public testsupport::OfflineClientTest {
protected:
    OfflineHealth() : OfflineClientTest("Kelvara Offline Health Test", kWidth, kHeight) {}

    // The player's five status values: head, torso, legs, current and maximum health.
    std::vector<std::int16_t> StatusValues() const {
        std::vector<std::int16_t> values(5, -1);
        EXPECT_TRUE(player->Receive(std::uint32_t{186}, 10, values.data()));
        return values;
    }
    // The columns from the bar's left edge, in the middle of the row, that the bar lights:
    // the skin's strip tinted by the bar colour stands apart from the block's panel, which
    // shows past the bar's longest length of 120 and has no strong green in it.
    static int LitColumns() {
        const std::vector<std::uint32_t> row = testsupport::ReadFramePixels(kBarLeft, kBarMiddle, 124, 1);
        if (row.size() != 124) return -1;
        const std::uint32_t panel = row[123] & 0xFFFFFF;
        int lit = 0;
        while (lit < 120) {
            const std::uint32_t p = row[static_cast<std::size_t>(lit)] & 0xFFFFFF;
            const int g = int((p >> 8) & 0xFF), b = int(p & 0xFF);
            if (p == panel || g < b + 60) break;
            ++lit;
        }
        return lit;
    }
};

TEST_F(OfflineHealth, TheRecordsHealthReachesThePlayerTheHudAndTheBar) {
    ASSERT_NO_FATAL_FAILURE(StartClient());
    FULLCHARSYSTEM* record = player->GetCharSystem();
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->IsOffline());
    const auto current = static_cast<std::int16_t>(record->health);
    const auto maximum = static_cast<std::int16_t>(record->maxHealth);
    ASSERT_GT(maximum, 1) << "the offline character's pool";
    ASSERT_GT(current, 0);

    // The player's own values are the record's.
    const std::vector<std::int16_t> values = StatusValues();
    EXPECT_EQ(values[0], static_cast<std::int16_t>(record->healthHead));
    EXPECT_EQ(values[1], static_cast<std::int16_t>(record->healthTorso));
    EXPECT_EQ(values[2], static_cast<std::int16_t>(record->healthLegs));
    EXPECT_EQ(values[3], current);
    EXPECT_EQ(values[4], maximum);

    // What the installation's control.ini sets ("set ctrl_renderhud 1"); nothing runs it
    // here. The HUD asks the values again every 1.5 s of its clock.
    player->GetTuning()->drawHud = 1;
    ASSERT_NO_FATAL_FAILURE(Frames(120));
    const SharedHudState* shared = player->GetHud()->GetSharedState();
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->health, static_cast<std::uint16_t>(current));
    EXPECT_EQ(shared->maxHealth, static_cast<std::uint16_t>(maximum));

    // The bar on the frame the client drew last, as long as the share of the pool.
    const IFACEHEALTHINFO::BAR bar = IFACEHEALTHINFO::Measure(static_cast<std::uint16_t>(current),
                                                             static_cast<std::uint16_t>(maximum), 0);
    ASSERT_GE(bar.filled, 19) << "the start character's share of its pool";
    const int drawn = LitColumns();
    EXPECT_GE(drawn, bar.filled - 1) << "the health bar is drawn";
    EXPECT_LE(drawn, bar.filled + 1);
}

}  // namespace health_offline
