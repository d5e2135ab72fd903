// A long run over a bad line: a client session manager sends 100,000 guaranteed
// messages through the lossy relay (a fifth of the datagrams lost, a tenth doubled,
// a tenth held back behind the next) to the proxy peer's session layer, paced as a
// world client sends under the fake clock, and every message must arrive exactly
// once with its bytes intact.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "host/commandparser.h"
#include "host/hostcontext.h"
#include "net/gamenetmgr.h"
#include "tests/support/fake_clock.h"
#include "tests/support/logfolder.h"
#include "tests/support/lossyrelay.h"
#include "tests/support/proxypeer.h"
#include "tests/support/recordingreceiver.h"
#include "tests/support/turnedsession.h"

namespace {

constexpr int kLosslessMessages = 100000;
// A world client's pace: 25 messages per 125-ms send-thread turn, 200 a second.
constexpr int kLosslessPerTick = 5;  // per 25 ms
constexpr std::uint32_t kLosslessTickMs = 25;

// The message of one index: a game type, the index, then bytes that follow from it.
std::vector<BYTE> LosslessMessage(std::uint32_t index, int size) {
    std::vector<BYTE> bytes(static_cast<std::size_t>(size));
    std::uint32_t state = index * 2654435761u + 0x9E3779B9u;
    for (auto& b : bytes) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<BYTE>(state);
    }
    bytes[0] = static_cast<BYTE>(20 + index % 200);
    for (std::size_t i = 1; i < 5 && i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(index >> (8 * (i - 1)));
    return bytes;
}

std::uint64_t LosslessDigest(const BYTE* data, std::size_t size) {
    std::uint64_t hash = 1469598103934665603ull;
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
    return hash ^ (size * 0x9E3779B97F4A7C15ull);
}

// Sizes spread evenly from 1 to 3,000 bytes: two in three are 1,000 bytes or more and
// travel as streams of one to three parts.
int LosslessSize(std::mt19937& random) { return std::uniform_int_distribution<int>(1, 3000)(random); }

// Counts what the peer's session layer hands over against what was sent.
class LosslessTally {
public:
    void Expect(const std::vector<BYTE>& message) { ++expected_[LosslessDigest(message.data(), message.size())]; }
    void Arrived(const std::vector<BYTE>& message) {
        std::lock_guard<std::mutex> hold(lock_);
        ++arrived_;
        auto it = expected_.find(LosslessDigest(message.data(), message.size()));
        if (it == expected_.end())
            ++unknown_;
        else if (--it->second < 0)
            ++twice_;
    }
    int ArrivedCount() const {
        std::lock_guard<std::mutex> hold(lock_);
        return arrived_;
    }
    int Unknown() const {
        std::lock_guard<std::mutex> hold(lock_);
        return unknown_;
    }
    int Twice() const {
        std::lock_guard<std::mutex> hold(lock_);
        return twice_;
    }
    int Missing() const {
        std::lock_guard<std::mutex> hold(lock_);
        int missing = 0;
        for (const auto& [digest, count] : expected_) missing += count > 0 ? count : 0;
        return missing;
    }

private:
    mutable std::mutex lock_;
    std::unordered_map<std::uint64_t, int> expected_;
    int arrived_ = 0;
    int unknown_ = 0;
    int twice_ = 0;
};

// A lost station says why in the session's level-0 lines.
void LosslessShowWhyLost(const std::string& log) {
    std::istringstream lines(log);
    std::string line;
    for (int shown = 0; std::getline(lines, line) && shown < 20;)
        if (line.find("out-of-sync") != std::string::npos || line.find("out of sync") != std::string::npos ||
            line.find("Cannot") != std::string::npos || line.find("Could not") != std::string::npos ||
            line.find("corrupted") != std::string::npos) {
            std::printf("%s\n", line.c_str());
            ++shown;
        }
}

TEST(GameNetLosslessTest, HundredThousandMessagesThroughABadLineArriveOnceAndWhole) {
    const auto started = std::chrono::steady_clock::now();
    testfiles::LogFolder logs;
    testsupport::FakeClock clock;
    COMMANDPARSER parser{nullptr};
    parser.SetVariable("net_logvalue", 3);
    HOSTCONTEXT context{};
    context.commandParser = &parser;

    // Every message is known before the first leaves, so the tally never changes
    // under the peer's thread.
    std::mt19937 sizes(2026);
    std::vector<std::vector<BYTE>> messages;
    messages.reserve(kLosslessMessages);
    LosslessTally tally;
    int streams = 0;
    for (int i = 0; i < kLosslessMessages; ++i) {
        messages.push_back(LosslessMessage(static_cast<std::uint32_t>(i), LosslessSize(sizes)));
        streams += messages.back().size() >= 1000;
        tally.Expect(messages.back());
    }

    testsupport::ProxyPeerOptions peerOptions;
    peerOptions.sessionLayer = true;
    testsupport::ProxyPeer peer(peerOptions);
    ASSERT_TRUE(peer.IsOpen());
    peer.SessionMessages().onMessage = [&](BYTE, const std::vector<BYTE>& bytes) { tally.Arrived(bytes); };
    testsupport::LossyRelayOptions lossy;
    lossy.seed = 11;
    lossy.loss = 0.2;
    lossy.duplicate = 0.1;
    lossy.reorder = 0.1;
    testsupport::LossyRelay relay(peer.Address(), peer.Port(), lossy);
    ASSERT_TRUE(relay.IsOpen());

    testsupport::RecordingReceiver screen;
    testsupport::JoiningClient client;
    ASSERT_TRUE(client.Init(&context));
    auto description = peer.Session();
    // Flags 1: the validate request is repeated until a reply comes through.
    int tokenLength = 0;
    const BYTE* token = description->GetData(&tokenLength);
    ASSERT_TRUE(client.JoinProxySession(&screen, relay.Address(), relay.Port(), 0, token,
                                        static_cast<BYTE>(tokenLength), 1));
    const auto pump = [&](const std::function<bool()>& done, int timeoutMs) {
        return testsupport::PollUntil([&] { client.Poll(0); }, done, timeoutMs);
    };
    ASSERT_TRUE(pump([&] { return client.IsStationActive(1) && peer.SessionLayer()->IsStationActive(3); }, 2000));
    // Late copies of the validate reply would start station 1 over; let them land first.
    pump([] { return false; }, 50);
    ASSERT_EQ(client.GetStation(1)->lastNumberSent, 0);

    // The relay and the peer must have handled what is on its way before a turn, so
    // that the peer's clock and the client's agree on what is missing.
    const auto settle = [&] {
        return peer.WaitFor([&] { return relay.Drained() && peer.Drained(); }, 1000);
    };

    int sent = 0;
    std::uint32_t elapsedMs = 0;
    std::uint32_t tailMs = 0;
    constexpr std::uint32_t kTailLimitMs = 60000;
    while (tally.ArrivedCount() < kLosslessMessages && tailMs <= kTailLimitMs) {
        clock.AdvanceMs(kLosslessTickMs);
        elapsedMs += kLosslessTickMs;
        for (int i = 0; i < kLosslessPerTick && sent < kLosslessMessages; ++i, ++sent) {
            auto& bytes = messages[static_cast<std::size_t>(sent)];
            NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), 1};
            ASSERT_TRUE(client.SendToStation(255, &message, 100, NETMSGFLAG_GUARANTEED)) << sent;
        }
        if (sent == kLosslessMessages) tailMs += kLosslessTickMs;
        client.Poll(0);
        if (elapsedMs % 50 == 0) client.FlushSend();
        if (elapsedMs % 125 == 0) {
            settle();
            client.Turn();
            peer.SessionTurn();
        }
        client.Poll(0);
        if (!peer.SessionLayer()->IsStationActive(3) || !client.IsStationActive(1)) LosslessShowWhyLost(logs.ErrorLog());
        ASSERT_TRUE(client.IsStationActive(1)) << "the client lost the server at " << elapsedMs << " ms";
        ASSERT_TRUE(peer.SessionLayer()->IsStationActive(3)) << "the peer lost the client at " << elapsedMs << " ms";
    }
    EXPECT_EQ(tally.ArrivedCount(), kLosslessMessages);
    EXPECT_EQ(tally.Missing(), 0);
    EXPECT_EQ(tally.Twice(), 0);
    EXPECT_EQ(tally.Unknown(), 0);
    EXPECT_EQ(peer.SessionLayer()->GetStation(3)->oooCount, 0);
    EXPECT_EQ(peer.SessionLayer()->GetCorruptPacketCount(255), 0);
    EXPECT_EQ(screen.Count(NETMESSAGEOBJECTNOTIFY_DISCONNECTED), 0);
    EXPECT_GT(relay.Dropped(), 0);
    EXPECT_GT(relay.Duplicated(), 0);
    EXPECT_GT(relay.Reordered(), 0);
    const auto wall = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    std::printf("lossless run: %d messages (%d streams), %u ms of fake time, %lld ms wall; relay dropped %d, "
                "doubled %d, held back %d of %d; client resent %u, peer asked %d times\n",
                kLosslessMessages, streams, elapsedMs, static_cast<long long>(wall.count()), relay.Dropped(),
                relay.Duplicated(), relay.Reordered(), relay.Forwarded(), client.GetStation(1)->resent,
                peer.SessionLayer()->GetResendCount(255));

    // The client's session lines at net_logvalue 3 (levels 0 to 2) reach the error log.
    const std::string log = logs.ErrorLog();
    EXPECT_NE(log.find("GAMENETMGR [SendBigMessage] : Processing big message."), std::string::npos);
    EXPECT_NE(log.find("GAMENETMGR [NetUpdate] : Received request for msg"), std::string::npos);
    EXPECT_NE(log.find("GAMENETMGR [NetUpdate] : Sending client 127.0.0.1 (num 1) requested message"),
              std::string::npos);
    EXPECT_EQ(log.find("GAMENETMGR [GetIndex]"), std::string::npos) << "level 4 stays out";
    EXPECT_EQ(log.find("Session joined"), std::string::npos) << "a level-3 line needs net_logvalue 4";

    // The orderly end: queued messages flushed, the final number sent, nothing missing.
    EXPECT_TRUE(client.ShutdownConnection(255));
    EXPECT_TRUE(client.CloseSession());
}

}  // namespace
