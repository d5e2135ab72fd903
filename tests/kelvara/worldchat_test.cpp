// Chat on the world client's own road: the client logs in at the loopback NetHost, joins
// the loopback world server and loads the sample world with the real controlled player
// and its HUD. "Talk" opens the chat line, the line is typed into the HUD's console as
// the window's text input hands it over, and Enter sends it through the chat parser: a
// team line reaches the world server as the channel chat control message.
#include "kelvara/worldclient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "gamebase/InputMgr/inputobject.h"
#include "iface/baseiface.h"
#include "iface/ifaceconsole.h"
#include "iface/ifacetextbuffer.h"
#include "iface/ifacetextline.h"
#include "iface/sharedhudstate.h"
#include "tests/kelvara/worldclienttest.h"
#include "tests/support/hudconsole.h"
#include "tests/support/turnedsession.h"
#include "tests/support/worldpeer.h"
#include "worldactor/player/basectrlplayer.h"
#include "worldactor/player/worldctrlplayer.h"

// Named, not anonymous: the test sources of one area build in shared batches.
namespace worldchat_test {

constexpr int kTalkAction = 50;

testsupport::WorldPeersOptions worldchat_test_Options() {
    testsupport::WorldPeersOptions options;
    options.netHost.lifetimeMs = 60000;
    options.worldServer.lifetimeMs = 60000;
    options.worldServer.characterPosition = {128.0f, 24.0f, 128.0f};
    return options;
}

class WorldChat : public worldclienttest::WorldClientSampleTest {
protected:
    WorldChat() {
        userName = "pilot";
        password = "pilot";
    }
    void StartManager() override {
        WorldClientSampleTest::StartManager();
        ASSERT_TRUE(peers.IsOpen());
        ASSERT_TRUE(net.Init(&context_));
        context_.sessionManager = &net;
        netHostAddress = peers.NetHost().Address();
        // The link to the NetHost opens in real time beside the fake clock.
        sleepWaitsFor = [this] { return peers.NetHost().Link().Sends() >= 2; };
    }
    void TearDown() override {
        client.reset();
        context_.sessionManager = nullptr;
        net.Shutdown();
        GetInputState() = INPUTSTATE{};
        WorldClientSampleTest::TearDown();
    }
    // The client's frames, each with a turn of the session, until done holds; bounded in
    // real time.
    bool Frames(const std::function<bool()>& done, int timeoutMs = 20000) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < until) {
            try {
                if (!client->Update(nullptr)) return false;
            } catch (const EXCEPTION& e) {
                ADD_FAILURE() << e.GetText();
                return false;
            }
            net.Turn();
            if (done()) return true;
            std::this_thread::yield();
        }
        return false;
    }
    void Enter() {
        try {
            client = std::make_unique<worldclienttest::TESTWORLDCLIENT>(&context_, Record());
            testsupport::EchoHudConsole();
        } catch (const EXCEPTION& e) {
            FAIL() << e.GetText();
        }
        ASSERT_TRUE(Frames([this] {
            WORLDCTRLPLAYER* p = Player();
            return p && p->IsInitialised() && client->GetSessionState() == WORLDCLIENT::SessionNormal &&
                   p->GetId() == peers.WorldServer().Station() && client->GetWorld() &&
                   client->GetWorld()->IsLoadedFromFile() && p->GetHud() &&
                   p->GetHud()->GetEnteredMode() == HudMode::Play;
        })) << InitLog();
    }
    WORLDCTRLPLAYER* Player() const {
        return client ? dynamic_cast<WORLDCTRLPLAYER*>(client->GetContext()->controlledActor) : nullptr;
    }
    const testsupport::WorldControl* ChatControl() {
        for (const testsupport::WorldControl& c : peers.WorldServer().Controls())
            if (c.subType == BASECTRLPLAYER::ChannelChatSubType || c.subType == BASECTRLPLAYER::ChatSubType) {
                last = c;
                return &last;
            }
        return nullptr;
    }

    testsupport::WorldPeers peers{worldchat_test_Options()};
    testsupport::TurnedSession net;
    testsupport::WorldControl last;
};

TEST_F(WorldChat, ATeamLineTypedAfterTalkReachesTheWorldServerAsChannelChat) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    BASEIFACE* hud = Player()->GetHud();
    IFACECONSOLE* console = hud->GetConsole();
    ASSERT_NE(console, nullptr);
    // Before talk the chat line takes no key.
    console->InputKey('x');
    EXPECT_STREQ(console->GetInputLine()->GetText(), "");

    // The HUD shown, as the player sees it; the parser refuses a line within half a
    // second of the one before (none: the HUD clock's start).
    ASSERT_NE(Player()->GetTuning(), nullptr);
    Player()->GetTuning()->drawHud = 1;
    ASSERT_TRUE(Frames([hud] { return hud->LastDrawTime() > 1.0f; })) << hud->LastDrawTime();
    ASSERT_EQ(hud->LastDrawFlag(), 1) << "the HUD is shown";
    ASSERT_GT(g_SharedHudState ? g_SharedHudState->hudTime : -1.0f, 1.0f);
    INPUTOBJECT::SetKeyDown(kTalkAction);  // "Talk" as the input manager marks it
    ASSERT_TRUE(Frames([hud] { return hud->IsTalkActive(); }, 5000));
    console->InputText("/team all aboard");
    console->InputKey('\r');  // Enter, as the window hands the console its control keys
    const bool sent = Frames([this] { return ChatControl() != nullptr; }, 3000);
    if (!sent) {
        for (const IFACETEXTLINEREC* line = console->GetTextBuffer()->GetFirstLine(); line; line = line->GetNext())
            ADD_FAILURE() << "shown: " << line->GetText();
    }
    ASSERT_TRUE(sent) << "no chat control message";
    const testsupport::WorldControl* chat = ChatControl();
    ASSERT_EQ(chat->subType, BASECTRLPLAYER::ChannelChatSubType);
    ASSERT_GE(chat->bytes.size(), 9u);
    EXPECT_EQ(chat->bytes[4], 3) << "the team channel";
    const std::string text(reinterpret_cast<const char*>(chat->bytes.data()) + 9);
    EXPECT_EQ(text, "all aboard");
    EXPECT_EQ(chat->actor, static_cast<std::uint16_t>(Player()->GetId() & 0x3FF));
}

}  // namespace worldchat_test
