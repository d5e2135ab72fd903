// The sample character's own mining tool and scanner in the offline client's player's
// hands on the installed sample world (the real engine, headless, under the fake clock):
// aimed at the world's ore deposit, the mining tool is refused while the deposit holds no
// charge, and once one has returned a run to its end puts the deposit's raw ore into the
// character's inventory; the scanner's scan of the deposit ends with its console line.
// Offline, neither sends a tool message: the world is its own authority.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "gamebase/InputMgr/inputmgr.h"
#include "gamebase/worldmgr.h"
#include "tests/support/hudconsole.h"
#include "tests/support/offlineclient.h"
#include "worldactor/actors/worldactors.h"
#include "worldactor/weapon/miningtools.h"

namespace miningtools_offline_test {

constexpr std::uint16_t kMiningTool = 61, kScanner = 49, kOre = 610;

class MiningOffline : public testsupport::OfflineClientTest {
protected:
    MiningOffline() : OfflineClientTest("Kelvara Mining Test", 320, 240) {}

    WORLDMGR* World() const { return client->GetContext()->worldManager; }
    STATICACTORSTANDIN* Deposit() const {
        STATICACTORSTANDIN* found = nullptr;
        World()->ForEachActor([&](BASEWORLDACTOR* a) {
            if (auto* actor = dynamic_cast<STATICACTORSTANDIN*>(a); actor && actor->GetWorldModelId() == 610)
                found = actor;
        });
        return found;
    }
    // In room 2, a little over 100 units from the deposit, looking at it along +z with the
    // tool drawn from the character's own inventory.
    void StartFacingTheDeposit(std::uint16_t tool) {
        CLIENTOPTIONS options;
        options.startPosition = std::array<float, 3>{40, 30, 360};
        options.startAngles = std::array<float, 3>{-10, 180, 0};
        ASSERT_NO_FATAL_FAILURE(StartClient(options));
        ASSERT_NE(Deposit(), nullptr) << "the sample world's ore deposit";
        ASSERT_NO_FATAL_FAILURE(DrawFromInventory(tool, 0));
        // Drawn, and past the first shot interval of the world's time (the scanner's is 3 s).
        ASSERT_NO_FATAL_FAILURE(Frames(200));
    }
};

TEST_F(MiningOffline, TheDepositYieldsItsOreOnceAChargeHasReturned) {
    ASSERT_NO_FATAL_FAILURE(StartFacingTheDeposit(kMiningTool));
    auto* tool = dynamic_cast<MININGTOOL*>(player->GetWeapon());
    ASSERT_NE(tool, nullptr) << "the character's own mining tool in hand";
    STATICACTORSTANDIN* deposit = Deposit();
    const std::size_t before = Carried(kOre);

    // No charge yet: the deposit refuses and nothing runs.
    ASSERT_EQ(deposit->GetCharges(), 0);
    ASSERT_NO_FATAL_FAILURE(Frames(3, {InputAction::Shoot}));
    EXPECT_FALSE(tool->IsRunning());
    ASSERT_NO_FATAL_FAILURE(Frames(200));
    EXPECT_EQ(Carried(kOre), before);

    // 30 s of the world's frames bring one charge back (longer frames, as a slow machine
    // has them).
    int frames = 0;
    while (deposit->GetCharges() == 0 && frames < 400) {
        clock.AdvanceMs(84);
        ASSERT_NO_FATAL_FAILURE(Frame());
        ++frames;
    }
    ASSERT_EQ(deposit->GetCharges(), 1);
    ASSERT_NO_FATAL_FAILURE(Frames(3, {InputAction::Shoot}));
    ASSERT_TRUE(tool->IsRunning()) << "the deposit accepted";
    EXPECT_EQ(tool->GetTarget(), static_cast<std::int32_t>(deposit->GetId()));
    EXPECT_EQ(tool->GetMinedItemType(), kOre);
    EXPECT_EQ(deposit->GetCharges(), 0) << "the charge is taken";
    // The run lasts the row's shot time and one second more.
    frames = 0;
    while (tool->IsRunning() && frames < 400) {
        ASSERT_NO_FATAL_FAILURE(Frame());
        ++frames;
    }
    EXPECT_FALSE(tool->IsRunning());
    ASSERT_NO_FATAL_FAILURE(Frames(3));
    EXPECT_EQ(Carried(kOre), before + 1) << "the ore is in the character's inventory";
}

TEST_F(MiningOffline, TheScannerScansTheDepositAndSaysSo) {
    ASSERT_NO_FATAL_FAILURE(StartFacingTheDeposit(kScanner));
    auto* tool = dynamic_cast<SCANNERTOOL*>(player->GetWeapon());
    ASSERT_NE(tool, nullptr) << "the character's own scanner in hand";
    // The HUD's console stands in the context: what the tool prints lands in its buffer.
    ASSERT_TRUE(testsupport::EchoHudConsole());
    const std::string done = "Scanning complete, new ID #0";  // the deposit gives no scan value of its own
    ASSERT_NO_FATAL_FAILURE(Frames(3, {InputAction::Shoot}));
    ASSERT_TRUE(tool->IsRunning());
    EXPECT_EQ(tool->GetTarget(), static_cast<std::int32_t>(Deposit()->GetId()));
    EXPECT_EQ(testsupport::CountHudConsoleLines(done), 0);
    int frames = 0;
    while (tool->IsRunning() && frames < 600) {
        ASSERT_NO_FATAL_FAILURE(Frame());
        ++frames;
    }
    EXPECT_FALSE(tool->IsRunning());
    EXPECT_GE(frames, 230) << "the row's shot time and 3 s more, in 16-ms frames";
    EXPECT_EQ(testsupport::CountHudConsoleLines(done), 1);
}

}  // namespace miningtools_offline_test
