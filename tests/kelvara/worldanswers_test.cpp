// The world server's answers to the local player on the world client's own road: the
// client logs in at the loopback NetHost, joins the loopback world server, loads the
// sample world it names and syncs, with the real controlled player and the real engine
// (headless). The world server then sends the player a weapon refusal, a kill, a chat
// echo and a position correction as datagrams; the client's session, its net buffer and
// its world hand each to the player, and each leaves its mark where the player keeps it.
// Their cut forms change nothing.
#include "kelvara/worldclient.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/Engine/angles.h"
#include "gamebase/worldmgr.h"
#include "iface/baseiface.h"
#include "iface/hudchatmsgdata.h"
#include "iface/ifaceauxwindow.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacerecentlist.h"
#include "iface/ifacebuttons.h"
#include "iface/ifacerequestwindow.h"
#include "tests/kelvara/worldpeersclienttest.h"
#include "tests/support/hudconsole.h"
#include "tests/support/turnedsession.h"
#include "tests/support/worldpeer.h"
#include "worldactor/player/playerappmgr.h"
#include "worldactor/player/worldctrlplayer.h"

// Named, not anonymous: the test sources of one area build in shared batches.
namespace worldanswers_test {

namespace wpm = testsupport::worldpeermessages;
using Bytes = std::vector<BYTE>;
using wpm::Payload;

// The sample world's first start, where the server puts the character.
constexpr std::array<float, 3> kStart{128.0f, 24.0f, 128.0f};
constexpr std::uint32_t kKiller = 9;  // another player, an actor of the client's world

// The world client whose screen entry writes down the chat lines it is handed (their
// texts copied while they are valid), then takes them as its own.
class ScreenClient : public worldclienttest::TESTWORLDCLIENT {
public:
    using TESTWORLDCLIENT::TESTWORLDCLIENT;
    struct Line {
        std::string name, text;
        std::int32_t speaker = 0, channel = 0, extra2 = 0;
    };
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        if (id == ChatMessage && size == sizeof(HUDCHATMSGDATA) && data) {
            HUDCHATMSGDATA line;
            std::memcpy(&line, data, sizeof line);
            lines.push_back({line.Name ? line.Name : "(none)", line.Text ? line.Text : "(none)", line.SpeakerId,
                             line.Channel, line.ActorId});
        }
        return TESTWORLDCLIENT::Receive(id, size, data);
    }
    std::vector<Line> lines;
};

// A world actor standing where it is put.
class Standing : public BASEWORLDACTOR {
public:
    Standing(HOSTCONTEXT* context, std::uint32_t id, const kvVector3& at) : BASEWORLDACTOR(context) {
        SetId(id);
        SetPosition(at);
    }
};

class WorldAnswers : public worldclienttest::WorldPeersClientTest {
protected:
    WorldAnswers() : WorldPeersClientTest(kStart) {}

    std::unique_ptr<worldclienttest::TESTWORLDCLIENT> MakeClient() override {
        return std::make_unique<ScreenClient>(&context_, Record());
    }
    // Into the synced world with its character placed, alive and with its HUD.
    void Enter() {
        ASSERT_NO_FATAL_FAILURE(WorldPeersClientTest::Enter(false));
        ASSERT_FALSE(Player()->IsDead());
        ASSERT_NE(Player()->GetHud(), nullptr);
    }

    // A hundred frames: the player has landed where it stands.
    void Settle() {
        int frames = 0;
        ASSERT_TRUE(Frames([&] { return ++frames >= 100; }));
    }

    ScreenClient* Screen() const { return static_cast<ScreenClient*>(client.get()); }
    int Denials() const {
        int count = 0;
        for (const std::string& line : testsupport::PrintedLines(console)) count += line.find("Weapon change denied") != std::string::npos;
        return count;
    }
    bool ChangeWeapon(std::uint16_t weapon) {
        BYTE block[8] = {};
        const float now = client->GetContext()->time;
        std::memcpy(block, &weapon, sizeof weapon);
        std::memcpy(block + 4, &now, sizeof now);
        return Player()->Receive(CtrlMessage::ChangeWeapon, sizeof block, block);
    }
    std::vector<std::string> HudLines() const { return testsupport::HudGameLines(Player()->GetHud()); }
    // The chat lines of the player's own channel the HUD shows.
    std::vector<std::string> HudChatLines() const {
        return testsupport::HudLinesIn(Player()->GetHud(), &IFACECOLORSET::LocalChat);
    }

public:
    // What the four answers leave behind, taken before and compared after.
    struct Marks {
        std::uint16_t weapon = 0;
        int denials = 0;
        bool dead = false;
        float pitch = 0, yaw = 0;
        kvVector3 at{0, 0, 0};
        std::size_t screenLines = 0, hudChat = 0, hudTexts = 0;
        bool operator==(const Marks& o) const {
            return weapon == o.weapon && denials == o.denials && dead == o.dead && pitch == o.pitch && yaw == o.yaw &&
                   at.X == o.at.X && at.Y == o.at.Y && at.Z == o.at.Z && screenLines == o.screenLines &&
                   hudChat == o.hudChat && hudTexts == o.hudTexts;
        }
    };
protected:
    Marks Take() const {
        Marks m;
        m.weapon = Player()->GetWeaponId();
        m.denials = Denials();
        m.dead = Player()->IsDead();
        m.pitch = Player()->GetViewPitch();
        m.yaw = Player()->GetViewYaw();
        m.at = Player()->GetPosition();
        m.screenLines = Screen()->lines.size();
        m.hudChat = HudChatLines().size();
        m.hudTexts = HudLines().size();
        return m;
    }

};

void PrintTo(const WorldAnswers::Marks& m, std::ostream* os) {
    *os << "weapon " << m.weapon << " denials " << m.denials << (m.dead ? " dead" : " alive") << " view " << m.pitch
        << "," << m.yaw << " at " << m.at.X << "," << m.at.Y << "," << m.at.Z << " screen " << m.screenLines
        << " hud chat " << m.hudChat << " hud texts " << m.hudTexts;
}

TEST_F(WorldAnswers, AWeaponTheServerRefusesLeavesTheWeaponInHand) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_TRUE(ChangeWeapon(1));
    ASSERT_EQ(Player()->GetWeaponId(), 1);
    // The server confirms the weapon in hand: nothing to refuse.
    ASSERT_TRUE(Send(Control(16, Payload().U16(1))));
    EXPECT_EQ(Denials(), 0);
    EXPECT_EQ(Player()->GetWeaponId(), 1);

    ASSERT_TRUE(Send(Control(16, Payload().U16(2))));
    EXPECT_EQ(Denials(), 1);
    EXPECT_TRUE(Printed("Weapon change denied: 2"));
    EXPECT_EQ(Player()->GetWeaponId(), 1) << "the refused weapon is not taken";
    EXPECT_FALSE(Player()->IsDead());
}

TEST_F(WorldAnswers, TheServersKillKillsThePlayerFacingTheKiller) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_NO_FATAL_FAILURE(Settle());
    const kvVector3 at = Player()->GetPosition();
    const kvVector3 killerAt{at.X + 150.0f, at.Y + 40.0f, at.Z - 60.0f};
    auto* killer = new Standing(client->GetContext(), kKiller, killerAt);
    ASSERT_TRUE(client->GetWorld()->AddActor(killer)) << "the world owns it";

    ASSERT_TRUE(Send(Control(22, Payload().U32(kKiller))));
    EXPECT_TRUE(Player()->IsDead());
    const kvVector3& dead = Player()->GetPosition();
    const kvVector3 towards{killerAt.X - dead.X, killerAt.Y - dead.Y, killerAt.Z - dead.Z};
    float pitch = 0.0f, yaw = 0.0f;
    DirectionToAngles(&towards, &pitch, &yaw);
    EXPECT_NEAR(Player()->GetViewPitch(), pitch, 1e-3f);
    EXPECT_NEAR(Player()->GetViewYaw(), yaw + 180.0f, 1e-3f);
    EXPECT_TRUE(Player()->IsExternalViewWanted()) << "the death is seen from outside";

    // A second kill finds the player dead already.
    const float facing = Player()->GetViewYaw();
    killer->SetPosition(kvVector3{dead.X - 150.0f, dead.Y, dead.Z});
    ASSERT_TRUE(Send(Control(22, Payload().U32(kKiller))));
    EXPECT_TRUE(Player()->IsDead());
    EXPECT_FLOAT_EQ(Player()->GetViewYaw(), facing);
}

TEST_F(WorldAnswers, AKillByAnUnknownActorKillsThePlayerWhereItLooks) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    const float pitch = Player()->GetViewPitch(), yaw = Player()->GetViewYaw();
    ASSERT_TRUE(Send(Control(22, Payload().U32(kKiller))));
    EXPECT_TRUE(Player()->IsDead());
    EXPECT_FLOAT_EQ(Player()->GetViewPitch(), pitch);
    EXPECT_FLOAT_EQ(Player()->GetViewYaw(), yaw);
}

TEST_F(WorldAnswers, TheChatEchoReachesTheClientScreenAndTheHudUnderThePlayersName) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    const BYTE name[] = "Pilot";
    Player()->GetAppState()->SetBlob(PlayerApp::BlobName, name, sizeof name);
    ASSERT_TRUE(Send(Control(27, Payload().Text("over and out"))));
    ASSERT_EQ(Screen()->lines.size(), 1u);
    const ScreenClient::Line& line = Screen()->lines[0];
    EXPECT_EQ(line.name, "Pilot");
    EXPECT_EQ(line.text, "over and out");
    EXPECT_EQ(line.speaker, -1);
    EXPECT_EQ(line.channel, 1);
    EXPECT_EQ(line.extra2, static_cast<std::int32_t>(Player()->GetId()));
    // The client screen hands it on to the player's HUD.
    // The own channel's form, "name : text", and the words over the player's actor.
    EXPECT_EQ(HudChatLines(), (std::vector<std::string>{"Pilot : over and out"}));
    const IFACERECENTLIST* said = Player()->GetHud()->aux->GetRecentList();
    const IFACERECENTLISTENTRY* words = said->Next(nullptr);
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(said->Next(words), nullptr) << "one bubble";
    EXPECT_EQ(IFACERECENTLIST::GetKey(words), static_cast<std::int32_t>(Player()->GetId()));
    ASSERT_NE(IFACERECENTLIST::GetName(words), nullptr);
    EXPECT_STREQ(IFACERECENTLIST::GetName(words), "over and out");
}

TEST_F(WorldAnswers, ACorrectionPutsThePlayerWhereTheServerSays) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    const std::array<float, 3> there{150.0f, 30.0f, 110.0f};
    std::vector<std::string> lines = HudLines();
    ASSERT_TRUE(Send(wpm::Correction(Id(), there)));
    EXPECT_FLOAT_EQ(Player()->GetServerPosition().X, there[0]);
    EXPECT_FLOAT_EQ(Player()->GetServerPosition().Y, there[1]);
    EXPECT_FLOAT_EQ(Player()->GetServerPosition().Z, there[2]);
    // Put a unit above it, the player stands there and may have dropped to the floor since.
    const kvVector3 at = Player()->GetPosition();
    EXPECT_NEAR(at.X, there[0], 1e-3f);
    EXPECT_NEAR(at.Z, there[2], 1e-3f);
    EXPECT_LE(at.Y, there[1] + 1.0f + 1e-3f);
    EXPECT_GE(at.Y, kStart[1] - 1.0f);
    lines.push_back("Your position was corrected.");
    EXPECT_EQ(HudLines(), lines);
}

// The server's question (player-action reply 8: kind 2, a trade, request 7) opens the
// question window on the player's HUD; its yes goes back as player action 9 with the
// answer byte.
TEST_F(WorldAnswers, ATradeQuestionOfTheServerIsAskedAndItsYesReachesTheServer) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_TRUE(Send(Control(61, Payload().U16(8).U16(0).U32(2).U32(7).U16(0).U8(0))));
    auto* asked = dynamic_cast<IFACEREQUESTWINDOW*>(Player()->GetHud()->Windows().front());
    ASSERT_NE(asked, nullptr);
    EXPECT_EQ(asked->GetKind(), 2);
    EXPECT_EQ(asked->GetRequestId(), 7);
    ASSERT_TRUE(asked->IsPending());
    asked->OnButtonClick(asked->GetYesButton());
    EXPECT_FALSE(asked->IsPending());
    const auto answered = [&] {
        for (const testsupport::WorldControl& c : peers.WorldServer().Controls()) {
            if (c.subType != 61 || c.bytes.size() != 19) continue;
            if (wpm::U16(c.bytes, 4) == 9 && wpm::U32(c.bytes, 8) == 2 && wpm::U32(c.bytes, 12) == 7 &&
                wpm::U16(c.bytes, 16) == 1 && c.bytes[18] == 1)
                return true;
        }
        return false;
    };
    ASSERT_TRUE(Frames(answered)) << "the yes reaches the server";
    // Answered, the window is gone at the next update.
    for (IFACEWINDOW* window : Player()->GetHud()->Windows()) EXPECT_NE(window, static_cast<IFACEWINDOW*>(asked));
}

TEST_F(WorldAnswers, TheirCutFormsChangeNothing) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_TRUE(ChangeWeapon(1));
    const BYTE name[] = "Pilot";
    Player()->GetAppState()->SetBlob(PlayerApp::BlobName, name, sizeof name);
    auto* killer = new Standing(client->GetContext(), kKiller, kvVector3{kStart[0] + 100.0f, kStart[1], kStart[2]});
    ASSERT_TRUE(client->GetWorld()->AddActor(killer));
    ASSERT_NO_FATAL_FAILURE(Settle());

    const std::vector<Bytes> wholes{Control(16, Payload().U16(2)), Control(22, Payload().U32(kKiller)),
                                    Control(27, Payload().Text("over and out")),
                                    wpm::Correction(Id(), std::array<float, 3>{150.0f, 30.0f, 110.0f})};
    std::vector<Bytes> cut;
    for (const Bytes& whole : wholes)
        for (Bytes& one : Cuts(whole)) cut.push_back(std::move(one));
    const Marks before = Take();
    ASSERT_TRUE(Send(cut)) << cut.size() << " messages";
    EXPECT_EQ(Take(), before);

    // The whole ones, after them, each leave their mark.
    ASSERT_TRUE(Send(wholes));
    const Marks after = Take();
    EXPECT_EQ(after.denials, before.denials + 1);
    EXPECT_TRUE(after.dead);
    EXPECT_NE(after.yaw, before.yaw);
    EXPECT_EQ(after.screenLines, before.screenLines + 1);
    EXPECT_EQ(after.hudChat, before.hudChat + 1);
    EXPECT_NEAR(after.at.X, 150.0f, 1e-3f);
    EXPECT_NEAR(after.at.Z, 110.0f, 1e-3f);
}

}  // namespace worldanswers_test
