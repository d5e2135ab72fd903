// The character command list on the world client's own road: the client logs in at the
// loopback NetHost, joins the loopback world server and syncs, with the real controlled
// player and its character record. A server-role character record in the test process
// queues commands for that player; its frame update packs them into command-list packets,
// which the world server sends as datagrams (straight, or through a relay that loses,
// duplicates and reorders them). The client's character follows, read back through
// actor message 108 on the local player, as the rest of the client reads it.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "tests/kelvara/worldpeersclienttest.h"
#include "tests/support/charauthority.h"
#include "tests/support/lossyrelay.h"
#include "tests/support/worldpeer.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/chareffects.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/player/worldctrlplayer.h"

namespace worldcommands_test {

constexpr std::uint32_t kRelay = 108;  // a block for the actor's character system, sub-id first
constexpr std::uint16_t kAmmoClip = 103;
constexpr std::uint8_t kInventory = chareffects::ContainerInventory;

class WorldCommands : public worldclienttest::WorldPeersClientTest {
protected:
    WorldCommands() : WorldCommands(Options({128.0f, 24.0f, 128.0f})) {}
    explicit WorldCommands(testsupport::WorldPeersOptions options) : WorldPeersClientTest(std::move(options)) {}

    // The client asks for its character information each second until it is synced, and
    // the peer answers every ask with its one canned record: a late answer (under loss,
    // the rule) would put the character back in the middle of the authority's commands.
    // Here the authority is the character's only source, so the peer's record is empty.
    static testsupport::WorldPeersOptions Options(const std::array<float, 3>& start) {
        testsupport::WorldPeersOptions options = PeersOptions(start);
        options.worldServer.characterSystem.clear();
        return options;
    }
    void TearDown() override {
        authority.reset();
        WorldPeersClientTest::TearDown();
    }

    // The authority for the client's own player, sending through the world server.
    void StartAuthority() {
        authority = std::make_unique<testsupport::CHARAUTHORITY>(
            Player()->GetId(), [this](const testsupport::CharPacket& packet) {
                if (!peers.WorldServer().Send(packet)) ++unsent;
            });
    }

    // The client's frames with the authority's beside them (a twentieth of a second of
    // the authority's countdown each), until done holds.
    bool Run(const std::function<bool()>& done, int timeoutMs = 20000) {
        return Frames(
            [&] {
                authority->Update(0.05f);
                return done();
            },
            timeoutMs);
    }

    // A local message of the client's character through its player, as the HUD asks.
    template <std::size_t N>
    bool Ask(std::uint16_t id, std::uint8_t (&block)[N]) {
        std::memcpy(block, &id, 2);
        return Player()->ProcessMessage(kRelay, static_cast<std::int32_t>(N), block) != 0;
    }
    std::optional<std::int32_t> Money() {
        std::uint8_t block[8] = {};
        if (!Ask(125, block)) return std::nullopt;
        std::int32_t money = 0;
        std::memcpy(&money, block + 4, 4);
        return money;
    }
    std::int32_t InventoryCount() {
        std::uint8_t block[8] = {};
        if (!Ask(53, block)) return -1;
        std::int32_t count = 0;
        std::memcpy(&count, block + 4, 4);
        return count;
    }
    // The type of the item at an inventory index, 0 for none.
    std::uint16_t InventoryItem(std::int32_t index) {
        std::uint8_t block[24] = {};
        std::memcpy(block + 4, &index, 4);
        if (!Ask(50, block)) return 0;
        const CS_BASEITEMDATA* item = nullptr;
        std::memcpy(&item, block + 16, sizeof item);
        return item ? item->GetType() : 0;
    }
    std::int32_t ActiveSlot() {
        std::uint8_t block[8] = {};
        if (!Ask(25, block)) return -1;
        std::int32_t slot = 0;
        std::memcpy(&slot, block + 4, 4);
        return slot;
    }

    // Money, an ammunition clip into inventory entry 0, the empty hands, and the clip out
    // again: the client's character ends with the money and the hands, its entry empty.
    void FollowTheAuthority() {
        ASSERT_NO_FATAL_FAILURE(Enter(false));
        StartAuthority();
        CS_CMDL& commands = authority->Commands();
        ASSERT_EQ(InventoryCount(), 0);

        commands.AddSetMoney(123456);
        CS_BASEITEMDATA* clip = CS_BASEITEMDATA::CreateNewItem(&authority->context, kAmmoClip, 100.0f, 100.0f, 0);
        ASSERT_NE(clip, nullptr);
        commands.AddItem(kInventory, 0x0102, clip, 0);  // type 24: column 2, row 1, entry 0
        delete clip;  // the command carries its record, not the item
        commands.AddActivateSlot(chareffects::SlotEmptyHands);
        ASSERT_TRUE(Run([&] {
            return Money() == 123456 && InventoryItem(0) == kAmmoClip && ActiveSlot() == chareffects::SlotEmptyHands;
        })) << "money " << Money().value_or(-1) << ", entry 0 " << InventoryItem(0) << ", slot " << ActiveSlot();
        EXPECT_EQ(InventoryCount(), 1);

        commands.AddRemoveItem(kInventory, 0, 0);
        ASSERT_TRUE(Run([&] { return InventoryItem(0) == 0; })) << "the entry keeps no item";
        EXPECT_EQ(Money(), 123456);
        EXPECT_EQ(ActiveSlot(), chareffects::SlotEmptyHands);

        // Each command once: the client's list is level with the authority's numbers.
        FULLCHARSYSTEM* own = Player()->GetCharSystem();
        ASSERT_NE(own, nullptr);
        EXPECT_EQ(own->GetCommands()->Sequence(), authority->Commands().Sequence());
        EXPECT_EQ(own->GetCommands()->Count(), 0u);
        EXPECT_EQ(unsent, 0);
        EXPECT_GT(authority->Player().probes, 0);
    }

    std::unique_ptr<testsupport::CHARAUTHORITY> authority;
    int unsent = 0;
};

TEST_F(WorldCommands, TheClientsCharacterFollowsTheAuthoritysCommands) {
    ASSERT_NO_FATAL_FAILURE(FollowTheAuthority());
    EXPECT_GE(authority->Player().packets.size(), 2u);
}

// The same with a fifth of the datagrams lost, duplicated or held back, both ways.
class WorldCommandsLossy : public WorldCommands {
protected:
    WorldCommandsLossy() : WorldCommands(Options()) {}
    static testsupport::WorldPeersOptions Options() {
        testsupport::WorldPeersOptions options = WorldCommands::Options({128.0f, 24.0f, 128.0f});
        options.relay = testsupport::LossyRelayOptions{7, 0.2, 0.2, 0.2};
        return options;
    }
};

TEST_F(WorldCommandsLossy, TheClientsCharacterFollowsThroughLossDuplicationAndReordering) {
    ASSERT_NO_FATAL_FAILURE(FollowTheAuthority());
    testsupport::LossyRelay* relay = peers.Relay();
    ASSERT_NE(relay, nullptr);
    EXPECT_GT(relay->Dropped(), 0);
    EXPECT_GT(relay->Duplicated(), 0);
    EXPECT_GT(relay->Reordered(), 0);
}

}  // namespace worldcommands_test
