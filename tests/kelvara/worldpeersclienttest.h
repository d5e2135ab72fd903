// The world client on the sample installation against the loopback NetHost and world
// server peers: the client logs in at the NetHost, joins the world server, loads the
// sample world and syncs, with the real controlled player and its HUD.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "host/exception.h"
#include "iface/baseiface.h"
#include "kelvara/worldclient.h"
#include "tests/kelvara/worldclienttest.h"
#include "tests/support/hudconsole.h"
#include "tests/support/turnedsession.h"
#include "tests/support/worldpeer.h"
#include "tests/support/worldpeermessages.h"
#include "worldactor/player/worldctrlplayer.h"

namespace worldclienttest {

class WorldPeersClientTest : public WorldClientSampleTest {
protected:
    explicit WorldPeersClientTest(const std::array<float, 3>& start = {128.0f, 24.0f, 128.0f}) : peers{PeersOptions(start)} {
        userName = "pilot";
        password = "pilot";
    }
    explicit WorldPeersClientTest(testsupport::WorldPeersOptions options) : peers{std::move(options)} {
        userName = "pilot";
        password = "pilot";
    }

    // Both peers live a minute at most; the character starts where given.
    static testsupport::WorldPeersOptions PeersOptions(const std::array<float, 3>& start) {
        testsupport::WorldPeersOptions options;
        options.netHost.lifetimeMs = 60000;
        options.worldServer.lifetimeMs = 60000;
        options.worldServer.characterPosition = start;
        return options;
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

    // The client a test runs; a fixture that opens up more of it makes its own.
    virtual std::unique_ptr<TESTWORLDCLIENT> MakeClient() {
        return std::make_unique<TESTWORLDCLIENT>(&context_, Record());
    }

    // Constructs the client and runs it into the synced world with its character placed;
    // with untilHudPlays also until its HUD has entered play.
    void Enter(bool untilHudPlays = true) {
        try {
            client = MakeClient();
            testsupport::EchoHudConsole();  // the player's HUD console takes the lines
        } catch (const EXCEPTION& e) {
            FAIL() << e.GetText();
        }
        ASSERT_TRUE(Frames([this, untilHudPlays] {
            WORLDCTRLPLAYER* p = Player();
            return p && p->IsInitialised() && client->GetSessionState() == WORLDCLIENT::SessionNormal &&
                   p->GetId() == peers.WorldServer().Station() && client->GetWorld() &&
                   client->GetWorld()->IsLoadedFromFile() &&
                   (!untilHudPlays || (p->GetHud() && p->GetHud()->GetEnteredMode() == HudMode::Play));
        })) << InitLog();
    }

    WORLDCTRLPLAYER* Player() const {
        return client ? dynamic_cast<WORLDCTRLPLAYER*>(client->GetContext()->controlledActor) : nullptr;
    }

    using Bytes = std::vector<BYTE>;
    using Payload = testsupport::worldpeermessages::Payload;

    // The player's actor id as the world server writes it, and a control message to it.
    std::uint16_t Id() const { return static_cast<std::uint16_t>(Player()->GetId() & 0x3FF); }
    Bytes Control(std::uint8_t subType, const Payload& payload = Payload()) const {
        return testsupport::worldpeermessages::Control(Id(), subType, payload.bytes());
    }

    // The messages as datagrams from the world server, then an echo request: once its
    // answer is back, the client's world has taken everything sent before it.
    bool Send(const std::vector<Bytes>& messages) {
        const std::uint32_t mark = ++marks;
        std::vector<Bytes> all = messages;
        all.push_back(Control(65, Payload().U32(mark)));
        testsupport::WorldServerPeer& server = peers.WorldServer();
        constexpr std::size_t kFrame = 16;  // a few at a time, as a server's frame sends them
        for (std::size_t from = 0; from < all.size(); from += kFrame) {
            const std::size_t n = std::min(kFrame, all.size() - from);
            server.Queue(std::vector<Bytes>(all.begin() + static_cast<std::ptrdiff_t>(from),
                                            all.begin() + static_cast<std::ptrdiff_t>(from + n)));
            if (server.SendQueued() != n) return false;
            if (!Frames([] { return true; }, 1000)) return false;
        }
        return Frames([&] {
            for (const testsupport::WorldControl& c : server.Controls())
                if (c.subType == 65 && c.bytes.size() == 8 && testsupport::worldpeermessages::U32(c.bytes, 4) == mark) return true;
            return false;
        });
    }
    bool Send(const Bytes& message) { return Send(std::vector<Bytes>{message}); }

    // Every cut of the message from 3 bytes up to one short of the whole.
    static std::vector<Bytes> Cuts(const Bytes& whole) {
        std::vector<Bytes> cut;
        for (std::size_t size = 3; size < whole.size(); ++size) cut.push_back(testsupport::worldpeermessages::Cut(whole, size));
        return cut;
    }

    // serverContext made the server role's over the client's world, for an authority the
    // test runs in its own process beside the client.
    void MakeServerContext() {
        serverContext = *client->GetContext();
        serverContext.isServer = 1;
        serverContext.isClient = 0;
        serverContext.controlledActor = nullptr;
    }

    testsupport::WorldPeers peers;
    testsupport::TurnedSession net;
    std::uint32_t marks = 0;
    HOSTCONTEXT serverContext{};
};

}  // namespace worldclienttest
