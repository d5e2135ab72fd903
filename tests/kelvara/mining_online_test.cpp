// The mining tool on the world client's own road: the client logs in at the loopback
// NetHost, joins the loopback world server and syncs the sample world with the real
// controlled player holding the mining tool. The player's pull leaves as a tool message
// (control message 21, sub-type 44); in the test process the authority's own mining
// tool, with a server-role character record, takes it, checks the target and answers
// with the start, which the world server sends back; when the authority's run is over
// it gives the mined item to its record, whose command list carries it to the client's
// inventory.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "tests/kelvara/worldpeersclienttest.h"
#include "tests/support/charauthority.h"
#include "tests/support/tooltargets.h"
#include "tests/support/worldpeermessages.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/player/worldctrlplayer.h"
#include "worldactor/weapon/miningtools.h"
#include "worldactor/weapon/toolmessage.h"

namespace mining_online_test {

namespace wpm = testsupport::worldpeermessages;

constexpr std::uint32_t kTarget = 1000;
constexpr std::int32_t kOre = 100;  // the sample's supply crate
constexpr std::uint32_t kRelay = 108;

// The authority's player: its tool messages go to the client through the world server,
// its character-system messages to its record, and it aims at what it mines.
class MiningAuthorityPlayer : public testsupport::AUTHORITYPLAYER {
public:
    MiningAuthorityPlayer(HOSTCONTEXT* context, std::uint32_t id, std::function<void(const testsupport::CharPacket&)> sink,
                          std::function<void(const std::vector<BYTE>&)> tools)
        : BASEPLAYER(context), AUTHORITYPLAYER(context, id, std::move(sink)), tools(std::move(tools)) {}
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == TOOLMESSAGE::Code) {
            TOOLMESSAGE message;
            if (!ReadToolMessage(data, size, &message)) return 0;
            const std::vector<std::byte> wire = WriteToolMessageWire(message);
            tools(std::vector<BYTE>(reinterpret_cast<const BYTE*>(wire.data()),
                                    reinterpret_cast<const BYTE*>(wire.data()) + wire.size()));
            return 1;
        }
        if (code == 171 && size == 4 && data) {
            std::memcpy(data, &kTarget, 4);
            return 1;
        }
        if (code == kRelay && record && data && size >= 2) {
            std::uint16_t sub = 0;
            std::memcpy(&sub, data, sizeof sub);
            return record->ReceiveLocalMessage(sub, size, data) ? 1 : 0;
        }
        return AUTHORITYPLAYER::ProcessMessage(code, size, data);
    }
    FULLCHARSYSTEM* record = nullptr;

private:
    std::function<void(const std::vector<BYTE>&)> tools;
};

class MiningOnline : public worldclienttest::WorldPeersClientTest {
protected:
    void TearDown() override {
        serverTool.reset();
        record.reset();
        authority.reset();
        WorldPeersClientTest::TearDown();
    }

    // The authority shares the client's world in the test process, in a context of its own
    // in the server role.
    void StartAuthority() {
        MakeServerContext();
        authority = std::make_unique<MiningAuthorityPlayer>(
            &serverContext, Player()->GetId(),
            [this](const testsupport::CharPacket& packet) {
                if (!peers.WorldServer().Send(packet)) ++unsent;
            },
            [this](const std::vector<BYTE>& wire) {
                if (!peers.WorldServer().Send(wpm::Control(Id(), 44, wire))) ++unsent;
            });
        record = std::make_unique<FULLCHARSYSTEM>(&serverContext, authority.get());
        authority->record = record.get();
        serverTool = std::make_unique<MININGTOOL>(&serverContext, static_cast<PLAYER*>(authority.get()), 0.0f);
    }
    // The client's tool messages the world server has had of a kind.
    std::vector<testsupport::WorldControl> ToolMessages(BYTE kind) {
        std::vector<testsupport::WorldControl> out;
        for (const testsupport::WorldControl& c : peers.WorldServer().Controls())
            if (c.subType == 44 && c.bytes.size() > 4 && c.bytes[4] == kind) out.push_back(c);
        return out;
    }
    // The authority's tool takes the client's message as its player's network hands it on.
    void HandToAuthority(const testsupport::WorldControl& control) {
        const std::span<const std::byte> body(reinterpret_cast<const std::byte*>(control.bytes.data()) + 4,
                                              control.bytes.size() - 4);
        TOOLMESSAGE message;
        ASSERT_TRUE(ReadToolMessageWire(body, &message));
        serverTool->HandleMessage(TOOLMESSAGE::Code, TOOLMESSAGE::Size, &message);
    }
    std::uint16_t InventoryItem(std::int32_t index) {
        std::uint8_t block[24] = {};
        const std::uint16_t id = 50;
        std::memcpy(block, &id, 2);
        std::memcpy(block + 4, &index, 4);
        if (!Player()->ProcessMessage(kRelay, sizeof block, block)) return 0;
        const CS_BASEITEMDATA* item = nullptr;
        std::memcpy(&item, block + 16, sizeof item);
        return item ? item->GetType() : 0;
    }

    std::unique_ptr<MiningAuthorityPlayer> authority;
    std::unique_ptr<FULLCHARSYSTEM> record;
    std::unique_ptr<MININGTOOL> serverTool;
    int unsent = 0;
};

TEST_F(MiningOnline, TheAuthorityAcceptsTheClientsRequestAndTheMinedItemReachesItsInventory) {
    ASSERT_NO_FATAL_FAILURE(Enter(false));
    StartAuthority();
    const kvVector3 at = Player()->GetPosition();
    auto* vein = new testsupport::ToolTarget(client->GetContext(), kTarget, {at.X, at.Y, at.Z + 50.0f});
    vein->minedItem = kOre;
    ASSERT_TRUE(client->GetWorld()->AddActor(vein));
    auto held = std::make_unique<MININGTOOL>(client->GetContext(), static_cast<PLAYER*>(Player()), 0.0f);
    MININGTOOL* tool = held.get();
    Player()->SetWeapon(std::move(held));
    ASSERT_EQ(InventoryItem(0), 0);

    // Held for two seconds: two requests at most, one a second.
    for (float t : {5.0f, 5.5f, 6.0f, 6.2f}) tool->Shoot(t, at, {0, 0, 0}, kTarget, 0, 1.0f, 0.0f, 1, 0);
    ASSERT_TRUE(Frames([&] { return ToolMessages(MININGTOOL::KindRequest).size() >= 2; }));
    ASSERT_TRUE(Frames([] { return true; }, 200));
    const std::vector<testsupport::WorldControl> requests = ToolMessages(MININGTOOL::KindRequest);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].bytes.size(), 13u) << "head, kind, target and time";

    ASSERT_NO_FATAL_FAILURE(HandToAuthority(requests[0]));
    ASSERT_TRUE(serverTool->IsRunning()) << "the authority's own check accepted it";
    EXPECT_EQ(serverTool->GetMinedItemType(), kOre);
    ASSERT_TRUE(Frames([&] { return tool->GetTarget() == static_cast<std::int32_t>(kTarget); }))
        << "the start reached the client's tool";

    float time = 5.0f;
    ASSERT_TRUE(Frames([&] {
        time += 0.05f;
        serverTool->Update(time, 0.05f, {0, 0, 0}, {0, 0, 0});
        record->Update(0.05f);
        return InventoryItem(0) == kOre;
    })) << "the item of the run";
    EXPECT_FALSE(serverTool->IsRunning());
    EXPECT_EQ(unsent, 0);
}

}  // namespace mining_online_test
