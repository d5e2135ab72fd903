// Connection events that the session's own threads raise reach the world client only in
// its frame, on the main thread, in the order they came: the silence check of the real
// send thread against a proxy peer on 127.0.0.1 that falls silent, and bursts from a
// thread of the test's own while the main thread runs frames.
#include "kelvara/worldclient.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"
#include "platform/win32/kernel.h"
#include "tests/kelvara/worldclienttest.h"
#include "tests/support/proxypeer.h"
#include "tests/support/recordingreceiver.h"

namespace {

using namespace worldclienttest;

// The world client that writes down, for every connection event it acts on, the thread
// and whether the test's frame was running.
class EventRecordingClient : public TESTWORLDCLIENT {
public:
    struct Call {
        BYTE event;
        DWORD thread;
        bool inFrame;
    };
    EventRecordingClient(HOSTCONTEXT* context, const WORLDENTRYINFO& record) : TESTWORLDCLIENT(context, record) {}

    std::vector<Call> Calls() const {
        std::lock_guard<std::mutex> hold(lock);
        return calls;
    }
    std::atomic<bool> inFrame{false};

protected:
    void HandleConnectionEvent(BYTE event) override {
        {
            std::lock_guard<std::mutex> hold(lock);
            calls.push_back({event, GetCurrentThreadId(), inFrame.load()});
        }
        TESTWORLDCLIENT::HandleConnectionEvent(event);
    }

private:
    mutable std::mutex lock;
    std::vector<Call> calls;
};

// The real session manager with its send thread; the test reads its connection manager.
class ThreadedSession : public GAMENETMGR {
public:
    WINSOCKMGR* Connection() { return dynamic_cast<WINSOCKMGR*>(connectionManager.get()); }
};

constexpr BYTE worldclient_threads_test_Connected = NETMESSAGEOBJECTNOTIFY_CONNECTED;
constexpr BYTE worldclient_threads_test_Disconnected = NETMESSAGEOBJECTNOTIFY_DISCONNECTED;

class WorldClientThreadsTest : public WorldClientSampleTest {
protected:
    void TearDown() override {
        client.reset();
        net.Shutdown();
        WorldClientSampleTest::TearDown();
    }

    // The client on the given session manager, with a quiet NetHost link so that its
    // frame opens none, and the recording player.
    void Start(GAMENETMGR* sessionManager) {
        context_.sessionManager = sessionManager;
        try {
            auto made = std::make_unique<EventRecordingClient>(&context_, Record());
            recorder = made.get();
            client = std::move(made);
            testsupport::EchoHudConsole();  // the player's HUD console takes the lines
        } catch (const EXCEPTION& e) {
            FAIL() << e.GetText();
        }
        client->netHost = ConnectedNetHostLink();
        ASSERT_NE(client->netHost, nullptr);
        client->netHostAddress = netHostPeer->Address();
        // Told to wait by the NetHost: the frames run no state machine and time nothing out.
        client->netHostState = WORLDCLIENT::NetHostWait;
        UseRecordingPlayer();
        recording.onMessage = [this](std::uint32_t id, std::int32_t, void*) {
            if (id == CtrlMessage::CharacterReady) toldThreads.push_back(GetCurrentThreadId());
            return true;
        };
    }
    bool Frame() {
        recorder->inFrame = true;
        const bool ok = client->Update(nullptr);
        recorder->inFrame = false;
        return ok;
    }
    std::vector<BYTE> Events(std::size_t from = 0) const {
        std::vector<BYTE> events;
        const auto calls = recorder->Calls();
        for (std::size_t i = from; i < calls.size(); ++i) events.push_back(calls[i].event);
        return events;
    }
    // Every call from the given one on ran on the main thread inside a frame.
    void ExpectInFrames(std::size_t from) const {
        const auto calls = recorder->Calls();
        for (std::size_t i = from; i < calls.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(calls[i].thread, mainThread);
            EXPECT_TRUE(calls[i].inFrame);
        }
    }

    const DWORD mainThread = GetCurrentThreadId();
    ThreadedSession net;
    EventRecordingClient* recorder = nullptr;
    std::vector<DWORD> toldThreads;  // who told the player of the lost connection
};

// The peer stops answering; the real send thread's silence check finds it after its
// rounds of alive requests and raises the disconnection on its own thread. The client
// hears of it only in its next frame, on the main thread.
TEST_F(WorldClientThreadsTest, ASilentServerFoundByTheSendThreadReachesTheClientInItsFrame) {
    testsupport::ProxyPeer peer;
    ASSERT_TRUE(peer.IsOpen());
    ASSERT_TRUE(net.Init(&context_));
    ASSERT_NO_FATAL_FAILURE(Start(&net));

    const std::array<BYTE, 8> token{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    ASSERT_TRUE(net.JoinProxySession(client.get(), peer.Address(), peer.Port(), 0, token.data(), 8, 0));
    // Validation is received by the main thread's polls: those events run at once.
    ASSERT_TRUE(peer.WaitFor([&] { return peer.Requests() >= 3; }));
    ASSERT_TRUE(testsupport::PollUntil([&] { net.Poll(0); },
                                       [&] { return peer.GoodAnswers() >= 3 && client->IsSessionConnected(); }));
    ASSERT_FALSE(recorder->Calls().empty());
    for (const auto& call : recorder->Calls()) {
        EXPECT_EQ(call.event, worldclient_threads_test_Connected);
        EXPECT_EQ(call.thread, mainThread);
        EXPECT_FALSE(call.inFrame) << "raised by the test's own poll, outside a frame";
    }
    // Synced and in the world, as a client is when its server goes away.
    client->sessionState = WORLDCLIENT::SessionNormal;
    client->syncFlags = WORLDCLIENT::SyncAll;
    client->readySynced = client->readyCharacterSystem = true;
    client->worldNotReady = false;
    ASSERT_TRUE(Frame());
    const std::size_t before = recorder->Calls().size();
    WINSOCKMGR* connection = net.Connection();
    ASSERT_NE(connection, nullptr);
    ASSERT_EQ(connection->GetMissedAlives(GAMENETMGR::ServerStation), 0);

    peer.FallSilent();
    // Each round: more than the silence period on the clock, and the send thread woken.
    // Six rounds ask for alives; the seventh gives the station up.
    const DWORD gap = WINSOCKMGR::SilencePeriodMs + 1;
    for (int round = 1; round <= WINSOCKMGR::MaxMissedAlives; ++round) {
        SCOPED_TRACE(round);
        clock.AdvanceMs(gap);
        ASSERT_TRUE(SetEvent(net.GetSendEvent()));
        ASSERT_TRUE(testsupport::WaitUntil(
            [&] { return connection->GetMissedAlives(GAMENETMGR::ServerStation) == round; }, 5000));
    }
    clock.AdvanceMs(gap);
    ASSERT_TRUE(SetEvent(net.GetSendEvent()));
    ASSERT_TRUE(testsupport::WaitUntil(
        [&] { return !net.IsStationActive(GAMENETMGR::ServerStation) && client->GetWaitingEvents() > 0; }, 5000));

    // Raised, not yet run: the client's state is as it was.
    EXPECT_EQ(recorder->Calls().size(), before);
    EXPECT_TRUE(client->IsSessionConnected());
    EXPECT_TRUE(client->IsSynced());
    EXPECT_TRUE(toldThreads.empty());

    ASSERT_TRUE(Frame());
    ASSERT_GT(recorder->Calls().size(), before);
    EXPECT_EQ(Events(before).front(), worldclient_threads_test_Disconnected);
    ExpectInFrames(before);
    EXPECT_FALSE(client->IsSessionConnected());
    EXPECT_FALSE(client->IsSynced());
    EXPECT_TRUE(client->IsWorldNotReady());
    EXPECT_EQ(client->GetSyncFlags(), WORLDCLIENT::SyncStart);
    ASSERT_FALSE(toldThreads.empty());
    for (DWORD thread : toldThreads) EXPECT_EQ(thread, mainThread);
    EXPECT_TRUE(Printed("Server disconnected"));

    // Once the send thread has stopped nothing more can come; whatever it raised after
    // that frame is taken by the next one, on the main thread as well.
    ASSERT_TRUE(net.CloseSession());
    ASSERT_TRUE(Frame());
    EXPECT_EQ(client->GetWaitingEvents(), 0u);
    for (BYTE event : Events(before)) EXPECT_EQ(event, worldclient_threads_test_Disconnected);
    ExpectInFrames(before);
    for (DWORD thread : toldThreads) EXPECT_EQ(thread, mainThread);
}

// A burst raised by another thread waits whole and runs in the order it was raised.
TEST_F(WorldClientThreadsTest, ABurstFromAnotherThreadRunsInOrderInTheNextFrame) {
    ASSERT_NO_FATAL_FAILURE(Start(&session));
    std::vector<BYTE> raised;
    for (int i = 0; i < 200; ++i)
        raised.push_back((i * 7) % 3 == 0 ? worldclient_threads_test_Disconnected : worldclient_threads_test_Connected);
    raised.push_back(worldclient_threads_test_Disconnected);
    std::thread other([&] {
        for (BYTE event : raised) EXPECT_EQ(client->Notify(event, nullptr, 0), 0);
        // Events the client does not act on are not kept.
        for (BYTE event : {1, 2, 5, 6, 7}) EXPECT_EQ(client->Notify(event, nullptr, 0), 0);
    });
    other.join();
    EXPECT_EQ(client->GetWaitingEvents(), raised.size());
    EXPECT_TRUE(recorder->Calls().empty());
    EXPECT_TRUE(recording.messages.empty());

    ASSERT_TRUE(Frame());
    EXPECT_EQ(Events(), raised);
    ExpectInFrames(0);
    EXPECT_EQ(client->GetWaitingEvents(), 0u);
    EXPECT_FALSE(client->IsSessionConnected()) << "the last one decides";
    std::size_t disconnects = 0;
    for (BYTE event : raised) disconnects += event == worldclient_threads_test_Disconnected;
    EXPECT_EQ(recording.Of(CtrlMessage::CharacterReady).size(), disconnects);
    EXPECT_EQ(CountPrinted("Server disconnected"), static_cast<int>(disconnects));
}

// An event raised on the main thread runs at once, but only after those that wait: a
// connection that came back after the send thread gave it up ends connected.
TEST_F(WorldClientThreadsTest, AnEventOnTheMainThreadRunsAtOnceAfterThoseThatWait) {
    ASSERT_NO_FATAL_FAILURE(Start(&session));
    client->sessionConnected = true;
    std::thread other([&] { client->Notify(worldclient_threads_test_Disconnected, nullptr, 0); });
    other.join();
    EXPECT_TRUE(client->IsSessionConnected());
    EXPECT_EQ(client->GetWaitingEvents(), 1u);

    EXPECT_EQ(client->Notify(worldclient_threads_test_Connected, nullptr, 0), 0);
    EXPECT_EQ(Events(), (std::vector<BYTE>{worldclient_threads_test_Disconnected, worldclient_threads_test_Connected}));
    for (const auto& call : recorder->Calls()) EXPECT_EQ(call.thread, mainThread);
    EXPECT_EQ(client->GetWaitingEvents(), 0u);
    EXPECT_TRUE(client->IsSessionConnected());
}

// Events raised while the main thread runs frames: none is lost, none is run twice or
// off the main thread, and their order holds across the frames that take them.
TEST_F(WorldClientThreadsTest, EventsRaisedWhileFramesRunAreAllTakenInOrder) {
    ASSERT_NO_FATAL_FAILURE(Start(&session));
    constexpr int count = 2000;
    std::vector<BYTE> raised;
    for (int i = 0; i < count; ++i)
        raised.push_back(i % 5 == 0 ? worldclient_threads_test_Disconnected : worldclient_threads_test_Connected);
    std::atomic<bool> done{false};
    std::thread other([&] {
        for (BYTE event : raised) client->Notify(event, nullptr, 0);
        done = true;
    });
    int frames = 0;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((!done || client->GetWaitingEvents() > 0) && std::chrono::steady_clock::now() < until) {
        ASSERT_TRUE(Frame());
        ++frames;
    }
    other.join();
    ASSERT_TRUE(Frame());
    EXPECT_EQ(Events(), raised);
    ExpectInFrames(0);
    EXPECT_GE(frames, 1);
}

}  // namespace
