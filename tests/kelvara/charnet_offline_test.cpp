// The character's own messages in the offline client on the installed sample world, with
// the real engine (headless), the player the client makes and its HUD: what the record
// sends goes through the receive table into the record itself (nothing near a network),
// and its info texts reach the HUD's chat output.
#include "kelvara/client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/hudconsole.h"
#include "tests/support/offlineclient.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/player/dmctrlplayer.h"

// Named, not anonymous: the test sources of one area build in shared batches.
namespace charnet_offline_test {

class CharNetOffline : public testsupport::OfflineClientTest {
protected:
    CharNetOffline() : OfflineClientTest("Kelvara Character Messages Test", 320, 240) {}

    bool HudShows(const std::string& text) const {
        const std::vector<std::string> lines = testsupport::HudGameLines(player->GetHud());
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }
};

TEST_F(CharNetOffline, TheRecordsMessagesComeBackThroughItsTableAndItsTextsReachTheHud) {
    ASSERT_NO_FATAL_FAILURE(StartClient());
    FULLCHARSYSTEM* record = player->GetCharSystem();
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->IsOffline());
    testsupport::ClearHudLines(player->GetHud());

    // The text the server would send: group 6, text 412.
    const std::uint8_t text[6] = {6, 0x9C, 0x01, 0, 0, 0};
    record->SendCharNetMessage(21, text, sizeof text);
    EXPECT_TRUE(HudShows("You carry too much. The item fell to the ground."))
        << testing::PrintToString(testsupport::HudGameLines(player->GetHud()));

    // Its own percentage value and second pool.
    const float percent = 40.0f;
    record->SendCharNetMessage(31, &percent, sizeof percent);
    EXPECT_FLOAT_EQ(record->skillScalePercent, 40.0f);
    const float psi[2] = {12.0f, 0.0f};
    record->SendCharNetMessage(26, psi, sizeof psi);
    EXPECT_FLOAT_EQ(record->psi, 12.0f);

    // A money gain shows its amount.
    record->SetMoney(record->money + 250);
    EXPECT_TRUE(HudShows("You received 250 credits."));
    for (int i = 0; i < 5; ++i) ASSERT_NO_FATAL_FAILURE(Frame());
}

}  // namespace charnet_offline_test
