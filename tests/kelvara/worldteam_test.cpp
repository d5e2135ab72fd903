// Team requests on the world client's own road: the client logs in at the loopback
// NetHost, joins the loopback world server and loads the sample world with the real
// controlled player and its HUD. A name typed into the team window and committed with its
// add button reaches the world server as the team invitation (control sub-type 64 with
// the name, a long one cut to 127 characters), and the HUD's team removal as sub-type 70
// with the id. The server's list answers (sub-types 50 and 57) change the character's
// player lists, and the controller's own removal (198) takes the id off the list before
// it tells the server. Contact lists read from a record are filled through the
// controller's answers.
#include "kelvara/worldclient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "gamebase/InputMgr/inputobject.h"
#include "iface/baseiface.h"
#include "iface/ifacebuttons.h"
#include "iface/ifaceteamwindow.h"
#include "tests/kelvara/worldpeersclienttest.h"
#include "tests/support/hudconsole.h"
#include "tests/support/turnedsession.h"
#include "tests/support/worldpeer.h"
#include "tests/support/worldpeermessages.h"
#include "worldactor/charsys/charlists.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/player/playermessages.h"
#include "worldactor/player/worldctrlplayer.h"

// Named, not anonymous: the test sources of one area build in shared batches.
namespace worldteam_test {

constexpr std::uint8_t kInviteSubType = 64;
constexpr std::uint8_t kRemoveSubType = 70;
constexpr std::uint8_t kAddedSubType = 50;    // the server's answer: added to a list
constexpr std::uint8_t kRemovedSubType = 57;  // removed; also the client's own removal
namespace wpm = testsupport::worldpeermessages;

class WorldTeam : public worldclienttest::WorldPeersClientTest {
protected:
    // The n-th control message of the sub-type the world server has had.
    std::optional<testsupport::WorldControl> Control(std::uint8_t subType, std::size_t n = 0) {
        for (const testsupport::WorldControl& c : peers.WorldServer().Controls())
            if (c.subType == subType && n-- == 0) return c;
        return std::nullopt;
    }
    std::vector<std::uint8_t> Head(std::uint8_t subType) const {
        const auto id = static_cast<std::uint16_t>(Player()->GetId() & 0x3FF);
        return {21, static_cast<std::uint8_t>(id & 0xFF), static_cast<std::uint8_t>(id >> 8), subType};
    }

    // The character's player list as the controller answers for it.
    std::vector<std::uint32_t> List(std::uint8_t list) {
        std::vector<std::uint32_t> out;
        std::uint8_t count[4] = {167, 0, list, 0};
        if (!Player()->Receive(108, sizeof count, count)) return out;
        for (std::uint8_t i = 0; i < count[3]; ++i) {
            std::uint8_t entry[24] = {149, 0, list, i};
            if (!Player()->Receive(108, sizeof entry, entry)) continue;
            std::uint32_t id = 0;
            std::memcpy(&id, entry + 8, sizeof id);
            out.push_back(id);
        }
        return out;
    }
    bool ServerSends(std::uint8_t subType, std::uint8_t list, std::uint32_t id) {
        const auto player = static_cast<std::uint16_t>(Player()->GetId() & 0x3FF);
        return peers.WorldServer().Send(wpm::Control(player, subType, wpm::Payload().U8(list).U32(id).bytes()));
    }
};

TEST_F(WorldTeam, ATeamInvitationAndARemovalReachTheWorldServer) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    BASEIFACE* hud = Player()->GetHud();
    ASSERT_NE(hud->team, nullptr);
    hud->team->Open();
    hud->team->SetNameField("Bravo");
    hud->team->GetAddButton()->OnRelease(0, 0);  // commits the name field
    ASSERT_TRUE(Frames([this] { return Control(kInviteSubType).has_value(); }, 5000)) << "no team invitation";
    std::vector<std::uint8_t> expected = Head(kInviteSubType);
    for (char c : std::string("Bravo")) expected.push_back(static_cast<std::uint8_t>(c));
    expected.push_back(0);
    EXPECT_EQ(Control(kInviteSubType)->bytes, expected);

    // A name of 130 characters goes as its first 127.
    const std::string longName(130, 'n');
    hud->AddPlayerToList(0, longName.c_str());
    ASSERT_TRUE(Frames([this] { return Control(kInviteSubType, 1).has_value(); }, 5000));
    expected = Head(kInviteSubType);
    expected.insert(expected.end(), 127, 'n');
    expected.push_back(0);
    EXPECT_EQ(Control(kInviteSubType, 1)->bytes, expected);

    hud->RemovePlayerFromList(0, 0x01020304, nullptr);
    ASSERT_TRUE(Frames([this] { return Control(kRemoveSubType).has_value(); }, 5000)) << "no team removal";
    expected = Head(kRemoveSubType);
    for (std::uint8_t b : {0x04, 0x03, 0x02, 0x01, 0x00}) expected.push_back(b);
    EXPECT_EQ(Control(kRemoveSubType)->bytes, expected);
}

TEST_F(WorldTeam, TheServersListAnswersAndTheControllersRemovalChangeThePlayerLists) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_TRUE(ServerSends(kAddedSubType, 0, 4242));
    ASSERT_TRUE(ServerSends(kAddedSubType, 2, 5151));
    ASSERT_TRUE(Frames([this] { return List(0).size() == 1 && List(2).size() == 1; }, 5000))
        << List(0).size() << " " << List(2).size();
    EXPECT_EQ(List(0), std::vector<std::uint32_t>{4242});
    EXPECT_EQ(List(2), std::vector<std::uint32_t>{5151});
    // The same answer again adds nothing.
    ASSERT_TRUE(ServerSends(kAddedSubType, 2, 5151));
    ASSERT_TRUE(ServerSends(kRemovedSubType, 0, 4242));
    ASSERT_TRUE(Frames([this] { return List(0).empty(); }, 5000));
    EXPECT_EQ(List(2), std::vector<std::uint32_t>{5151});

    // The controller's removal: off the list at once, then to the server.
    playermsg::LISTENTRYRECORD entry{2, 5151};
    ASSERT_TRUE(Player()->Receive(playermsg::local::RemoveFromList, sizeof entry, &entry));
    EXPECT_TRUE(List(2).empty());
    ASSERT_TRUE(Frames([this] { return Control(kRemovedSubType).has_value(); }, 5000)) << "no removal sent";
    std::vector<std::uint8_t> expected = Head(kRemovedSubType);
    for (std::uint8_t b : {0x02, 0x1F, 0x14, 0x00, 0x00}) expected.push_back(b);
    EXPECT_EQ(Control(kRemovedSubType)->bytes, expected);
}

TEST_F(WorldTeam, ContactListsReadFromARecordAreFilledThroughTheController) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    CS_CONTACTLISTS* contacts = Player()->GetCharSystem()->GetContactLists();
    ASSERT_NE(contacts, nullptr);
    // The record's form: lists 0 and 3 with ids, a negative id that is not resolved.
    const std::vector<std::uint8_t> bytes{4, 4, 2, 0x11, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 1, 0x22, 0, 0, 0};
    ASSERT_EQ(contacts->Read(bytes.data(), static_cast<std::int32_t>(bytes.size())), 18);
    EXPECT_EQ(List(0), std::vector<std::uint32_t>{0x11});
    EXPECT_EQ(List(3), std::vector<std::uint32_t>{0x22});
    EXPECT_TRUE(List(1).empty());
    std::vector<std::uint8_t> out(18, 0xEE);
    EXPECT_EQ(contacts->Write(out.data(), 18), 14);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{4, 4, 1, 0x11, 0, 0, 0, 0, 0, 1, 0x22, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE}));
}

}  // namespace worldteam_test
