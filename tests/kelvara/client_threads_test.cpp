// The test client's joined session receives on its connection manager's own thread; the
// time, sync-reply and weather messages and the connection events it brings change the
// client only in the main thread's frame. A host opened with the session manager on
// 127.0.0.1 port 6000 in the same process sends them; every wait is bounded.
#include "kelvara/client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fx/worldweathermgr.h"
#include "gamebase/worldmgr.h"
#include "host/exception.h"
#include "host/frametick.h"
#include "net/gamenetmgr.h"
#include "platform/win32/kernel.h"
#include "tests/support/hudconsole.h"
#include "tests/support/joinedclient.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/recordingreceiver.h"

namespace {

// The client that writes down, for each message and event it handles, the thread,
// whether the test's frame was running and what the message left behind.
class RecordingClient : public CLIENT {
public:
    struct Call {
        BYTE what;  // the message type, or the event id
        DWORD thread;
        bool inFrame;
        std::int32_t worldTime;
        bool synced;
        std::size_t weatherMessages;
        std::uint32_t worldManagerTime;
    };
    using CLIENT::CLIENT;

    std::vector<Call> Messages() const {
        std::lock_guard<std::mutex> hold(lock);
        return messages;
    }
    std::vector<Call> Events() const {
        std::lock_guard<std::mutex> hold(lock);
        return events;
    }
    std::atomic<bool> inFrame{false};
    std::atomic<int> throwOn{-1};  // the message type whose handler throws

protected:
    bool HandleWorldMessage(const BYTE* data, std::int32_t length) override {
        if (data && length > 0 && data[0] == throwOn.load()) throw EXCEPTION("the handler failed");
        const bool handled = CLIENT::HandleWorldMessage(data, length);
        std::lock_guard<std::mutex> hold(lock);
        messages.push_back(Now(data && length > 0 ? data[0] : 0));
        return handled;
    }
    void HandleConnectionEvent(BYTE event, const BYTE* data, int size) override {
        CLIENT::HandleConnectionEvent(event, data, size);
        std::lock_guard<std::mutex> hold(lock);
        events.push_back(Now(event));
    }

private:
    Call Now(BYTE what) const {
        return {what,
                GetCurrentThreadId(),
                inFrame.load(),
                worldTime,
                synced,
                weather ? weather->GetMessageCount() : 0,
                context.worldManager ? context.worldManager->GetLastFrameTime() : 0};
    }
    mutable std::mutex lock;
    std::vector<Call> messages;
    std::vector<Call> events;
};

void client_threads_test_PutU32(std::vector<BYTE>& bytes, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<BYTE>(v >> (8 * i)));
}

class ClientThreadsTest : public testsupport::JoinedClientTest<RecordingClient> {
protected:
    ClientThreadsTest() : JoinedClientTest("Kelvara Client Threads Test") {}

    void SetUp() override {
        JoinedClientTest::SetUp();
        screen.worldName = "test.bsp";
    }

    // The client joined and in its world, with what its join left behind taken.
    void Join() {
        const std::vector<BYTE> record(CLIENT::SpawnRecordSize, 0x41);
        try {
            client = std::make_unique<RecordingClient>(&context_, "127.0.0.1", record.data(), true, CLIENTOPTIONS{});
            testsupport::EchoHudConsole();  // the player's HUD console takes the lines
        } catch (const EXCEPTION& e) {
            FAIL() << e.GetText();
        }
        station = static_cast<BYTE>(screen.requestStation.load());
        ASSERT_NE(station, 0);
        ASSERT_TRUE(Frame());
        ASSERT_EQ(client->GetWaitingSessionWork(), 0u);
    }
    bool Frame() {
        client->inFrame = true;
        const bool ok = client->Update(nullptr);
        client->inFrame = false;
        return ok;
    }
    // From the host to the client, guaranteed and sent at once.
    bool HostSends(std::vector<BYTE> bytes) {
        NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), station};
        return hostNet.SendToStation(station, &message, 0, NETMSGFLAG_GUARANTEED | NETMSGFLAG_SENDNOW);
    }
    bool Printed(const std::string& part) const {
        const std::vector<std::string> lines = testsupport::PrintedLines(console);
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.find(part) != std::string::npos; });
    }

    const DWORD mainThread = GetCurrentThreadId();
    BYTE station = 0;
};

TEST_F(ClientThreadsTest, TimeWeatherAndSyncFromTheSessionChangeTheClientOnlyInTheMainThreadsFrame) {
    ASSERT_NO_FATAL_FAILURE(Join());
    ASSERT_FALSE(client->IsSynced()) << "the host sent no sync reply yet";
    WorldWeatherManager* weather = client->GetWeatherManager();
    ASSERT_NE(weather, nullptr);
    const std::size_t weatherBefore = weather->GetMessageCount();
    const std::int32_t timeBefore = client->GetWorldTime();

    // A time far from the client's, so that it is set at once; then weather; then the
    // sync reply with another time.
    const std::uint32_t timeOfDay = (static_cast<std::uint32_t>(timeBefore) + 3000000u) % CLIENT::DayUnits;
    const std::uint32_t syncTime = (timeOfDay + 2000000u) % CLIENT::DayUnits;
    std::vector<BYTE> time{1};
    client_threads_test_PutU32(time, timeOfDay);
    client_threads_test_PutU32(time, GetTimeMs());
    std::vector<BYTE> sync{3};
    client_threads_test_PutU32(sync, syncTime);
    client_threads_test_PutU32(sync, GetTimeMs());
    sync.insert(sync.end(), {0xF0, 0x0A, 0x2A, 0x00});  // year 2800, day 42
    ASSERT_TRUE(HostSends(time));
    ASSERT_TRUE(HostSends({36, 3, 0xAB, 0xCD}));
    ASSERT_TRUE(HostSends(sync));

    // All three came on the receive thread and wait: the client is as it was.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return client->GetWaitingSessionWork() >= 3; }, 5000));
    EXPECT_TRUE(client->Messages().empty());
    EXPECT_EQ(weather->GetMessageCount(), weatherBefore);
    EXPECT_EQ(client->GetWorldTime(), timeBefore);
    EXPECT_FALSE(client->IsSynced());

    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (client->Messages().size() < 3 && std::chrono::steady_clock::now() < until) ASSERT_TRUE(Frame());
    const auto calls = client->Messages();
    ASSERT_EQ(calls.size(), 3u);
    for (const auto& call : calls) {
        SCOPED_TRACE(static_cast<int>(call.what));
        EXPECT_EQ(call.thread, mainThread);
        EXPECT_TRUE(call.inFrame);
    }
    EXPECT_EQ(calls[0].what, 1);
    EXPECT_LT(std::abs(calls[0].worldTime - static_cast<std::int32_t>(timeOfDay)), 1000);
    EXPECT_FALSE(calls[0].synced);
    EXPECT_EQ(calls[1].what, 36);
    EXPECT_EQ(calls[1].weatherMessages, weatherBefore + 1);
    EXPECT_EQ(calls[2].what, 3);
    EXPECT_TRUE(calls[2].synced);
    EXPECT_LT(std::abs(calls[2].worldTime - static_cast<std::int32_t>(syncTime)), 5000);

    EXPECT_EQ(weather->GetLastKind(), 3);
    EXPECT_EQ(weather->GetLastPayload(), (std::vector<BYTE>{0xAB, 0xCD}));
    EXPECT_TRUE(client->IsSynced());
    EXPECT_EQ(client->GetCalendar().GetYear(), 2800);
    EXPECT_EQ(client->GetWorldTime(), calls[2].worldTime);
    EXPECT_EQ(calls[2].worldManagerTime, static_cast<std::uint32_t>(calls[2].worldTime)) << "the world's clock too";
    EXPECT_EQ(client->GetWaitingSessionWork(), 0u);
}

// Forms the handlers do not take go on to the buffer, on whichever thread, as before.
TEST_F(ClientThreadsTest, ShortFormsAreNotHeldForTheFrame) {
    ASSERT_NO_FATAL_FAILURE(Join());
    ASSERT_TRUE(HostSends({1, 0, 0, 0, 0}));  // a time message of 5 bytes
    ASSERT_TRUE(HostSends({36}));             // weather without its kind
    ASSERT_TRUE(HostSends({36, 5}));          // the shortest weather: a kind, no payload
    ASSERT_TRUE(testsupport::WaitUntil([&] { return client->GetWaitingSessionWork() >= 1; }, 5000));
    ASSERT_TRUE(Frame());
    const auto calls = client->Messages();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, 36);
    EXPECT_EQ(client->GetWeatherManager()->GetLastKind(), 5);
    EXPECT_TRUE(client->GetWeatherManager()->GetLastPayload().empty());
}

// A handler that fails in the frame is logged as on the receive path; the messages after
// it still run and the frame goes on.
TEST_F(ClientThreadsTest, AFailingMessageInTheFrameLeavesTheOthersAndTheFrame) {
    ASSERT_NO_FATAL_FAILURE(Join());
    client->throwOn = 36;
    ASSERT_TRUE(HostSends({36, 1, 0x01}));
    ASSERT_TRUE(HostSends({36, 2, 0x02}));
    std::vector<BYTE> sync{3};
    client_threads_test_PutU32(sync, 1000);
    client_threads_test_PutU32(sync, GetTimeMs());
    sync.insert(sync.end(), {0xF0, 0x0A, 0x01, 0x00});
    ASSERT_TRUE(HostSends(sync));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return client->GetWaitingSessionWork() >= 3; }, 5000));
    EXPECT_TRUE(Frame());
    EXPECT_EQ(client->GetWaitingSessionWork(), 0u);
    const auto calls = client->Messages();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].what, 3);
    EXPECT_TRUE(client->IsSynced());
}

// The host going away is heard on the receive thread; the client prints it in its frame.
TEST_F(ClientThreadsTest, TheHostsGoodbyeReachesTheClientInItsFrame) {
    ASSERT_NO_FATAL_FAILURE(Join());
    // On a loaded machine the session's "connected" can come after the constructor and be
    // handled in the join's frame; only what follows the goodbye counts here.
    const std::size_t joined = client->Events().size();
    ASSERT_TRUE(hostNet.CloseSession());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return client->GetWaitingSessionWork() >= 1; }, 5000));
    EXPECT_EQ(client->Events().size(), joined);
    EXPECT_FALSE(Printed("Server disonnected"));

    ASSERT_TRUE(Frame());
    const auto events = client->Events();
    ASSERT_GT(events.size(), joined);
    for (std::size_t i = joined; i < events.size(); ++i) {
        EXPECT_EQ(events[i].what, NETMESSAGEOBJECTNOTIFY_DISCONNECTED);
        EXPECT_EQ(events[i].thread, mainThread);
        EXPECT_TRUE(events[i].inFrame);
    }
    EXPECT_TRUE(Printed("Server disonnected"));
}

}  // namespace
