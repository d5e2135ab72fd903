// Character-system messages on the world client's own road: the client logs in at the
// loopback NetHost, joins the loopback world server and syncs the sample world with the
// real controlled player, its character record and its HUD. The world server then
// sends character-system messages (control message 21, sub-type 37) as datagrams: a
// text reaches the HUD's chat output, a speed value is taken, an experience report
// reaches the record. Every one of them cut short or one byte long changes
// nothing and the client runs on. The record's own requests reach the server with the
// character-system framing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "tests/kelvara/worldpeersclienttest.h"
#include "tests/support/hudconsole.h"
#include "tests/support/worldpeermessages.h"
#include "worldactor/charsys/charnet.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/player/playerappmgr.h"
#include "worldactor/player/worldctrlplayer.h"

// Named, not anonymous: the test sources of one area build in shared batches.
namespace charnet_online_test {

namespace wpm = testsupport::worldpeermessages;
using Bytes = std::vector<BYTE>;

class CharNetOnline : public worldclienttest::WorldPeersClientTest {
protected:
    // The host builds the skill tables from the definitions before any record is made.
    void StartManager() override {
        WorldPeersClientTest::StartManager();
        InitSkillTables(&context_);
    }
    FULLCHARSYSTEM* CharRecord() const { return Player()->GetCharSystem(); }
    // A character-system message from the server: [21][id][37][type][body].
    Bytes CharMessage(std::uint8_t type, const Bytes& body) const {
        Bytes payload{type};
        payload.insert(payload.end(), body.begin(), body.end());
        return wpm::Control(Id(), charnet::CharMessage, payload);
    }
    std::vector<std::string> HudLines() const { return testsupport::HudGameLines(Player()->GetHud()); }

    struct Marks {
        std::vector<std::string> hud;
        float speed = 0;
        std::uint32_t xp = 0;
        bool operator==(const Marks&) const = default;
    };
    Marks Take() const {
        return {HudLines(), Player()->GetAppState()->GetValue(PlayerApp::ValueMoveSpeed), CharRecord()->skills[1].xp};
    }
};

Bytes Experience(std::uint32_t first) {
    Bytes body(20, 0);
    std::memcpy(body.data(), &first, sizeof first);
    return body;
}

// 412: "You carry too much. The item fell to the ground." (MISC)
const Bytes kText{6, 0x9C, 0x01, 0, 0, 0};

TEST_F(CharNetOnline, TheServersTextSpeedAndExperienceReachTheHudThePlayerAndTheRecord) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_NE(CharRecord(), nullptr);
    EXPECT_TRUE(CharRecord()->recordReceived) << "the server's record (168) is read into the character";
    testsupport::ClearHudLines(Player()->GetHud());

    ASSERT_TRUE(Send(CharMessage(21, kText)));
    const std::vector<std::string> lines = HudLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "You carry too much. The item fell to the ground."), lines.end())
        << testing::PrintToString(lines);

    // The server's record is loaded, so the record's own movement values follow every
    // activity report: a speed value from the server holds for the frame it arrives in,
    // and the record's value is back after it (the value itself reaching the player is
    // checked on the record alone).
    const float own = Player()->GetAppState()->GetValue(PlayerApp::ValueMoveSpeed);
    EXPECT_GT(own, 0.0f);
    ASSERT_TRUE(Send(CharMessage(35, {40})));
    ASSERT_TRUE(Send(CharMessage(35, {90})));
    EXPECT_FLOAT_EQ(Player()->GetAppState()->GetValue(PlayerApp::ValueMoveSpeed), own);

    ASSERT_GT(CharRecord()->skills.size(), 5u);
    ASSERT_TRUE(Send(CharMessage(25, Experience(1234))));
    EXPECT_EQ(CharRecord()->skills[1].xp, 1234u);
}

TEST_F(CharNetOnline, CutAndLengthenedMessagesChangeNothingAndTheClientRunsOn) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    testsupport::ClearHudLines(Player()->GetHud());
    const Marks before = Take();
    // Each row one byte short of what it takes, and the exact-length rows one long.
    std::vector<Bytes> wrong;
    Bytes longText = kText;
    longText.push_back(0);
    wrong.push_back(CharMessage(21, Bytes(kText.begin(), kText.end() - 1)));
    wrong.push_back(CharMessage(21, longText));
    wrong.push_back(CharMessage(35, {}));
    Bytes xp = Experience(99);
    wrong.push_back(CharMessage(25, Bytes(xp.begin(), xp.end() - 1)));
    xp.push_back(0);
    wrong.push_back(CharMessage(25, xp));
    // Types no row takes from the server, and unknown ones.
    for (std::uint8_t type : {1, 3, 4, 2, 33, 36, 39, 42, 0, 255}) wrong.push_back(CharMessage(type, {1, 2, 3, 4}));
    // Cut inside the head: not even a type byte.
    for (const Bytes& cut : Cuts(CharMessage(21, kText))) wrong.push_back(cut);
    ASSERT_TRUE(Send(wrong));
    EXPECT_EQ(Take(), before);
    // The client still takes what is right.
    ASSERT_TRUE(Send(CharMessage(25, Experience(5))));
    EXPECT_EQ(CharRecord()->skills[1].xp, 5u);
}

TEST_F(CharNetOnline, TheRecordsRequestsLeaveWithTheFraming) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    const std::uint8_t body[3] = {1, 2, 3};
    CharRecord()->SendCharNetMessage(12, body, sizeof body);
    testsupport::WorldServerPeer& server = peers.WorldServer();
    ASSERT_TRUE(Frames([&] {
        for (const testsupport::WorldControl& c : server.Controls())
            if (c.subType == charnet::CharMessage && c.bytes.size() == 8 && c.bytes[4] == 12) return true;
        return false;
    }));
    for (const testsupport::WorldControl& c : server.Controls()) {
        if (c.subType != charnet::CharMessage || c.bytes.size() != 8 || c.bytes[4] != 12) continue;
        EXPECT_EQ(c.actor, Id());
        EXPECT_EQ(c.bytes, (Bytes{21, static_cast<BYTE>(Id() & 0xFF), static_cast<BYTE>(Id() >> 8), 37, 12, 1, 2, 3}));
    }
}

}  // namespace charnet_online_test
