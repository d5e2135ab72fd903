// The character's requests on the online road: the installed client started headless with
// "-nethost" against the loopback NetHost and world server, synced in the sample world.
// Its controller then hears, as from the HUD's windows, an interface action (175), a
// combine request (121), the money offered to a trade (157 kind 3) and the status flag
// (157 kind 255), all through message 108; the world server sees them leave as character
// messages 24, 23 and 17 and as the status message 62, each with its exact bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "host/winmain.h"
#include "tests/support/installedclient.h"
#include "tests/support/worldpeer.h"

namespace charsys_online_road_test {

using Bytes = std::vector<std::uint8_t>;

class CharsysOnlineRoadTest : public installedclient::InstalledClientTest {
protected:
    void SetUp() override {
        InstalledClientTest::SetUp();
        WriteSettings("dev:\n  nethostuser: tester\n  nethostpassword: s3cret-word\n");
    }
    testsupport::WorldPeersOptions PeerOptions() {
        testsupport::WorldPeersOptions options;
        options.netHost.accounts = {{"tester", "s3cret-word", 1}};
        options.netHost.lifetimeMs = 200000;
        options.worldServer.lifetimeMs = 200000;
        options.worldServer.maxDatagrams = 1000000;
        const auto log = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(linesLock_);
            lines_ += line + "\n";
        };
        options.netHost.log = log;
        options.worldServer.log = log;
        return options;
    }
    std::string PeerLines() {
        std::lock_guard<std::mutex> lock(linesLock_);
        return lines_.size() > 8000 ? lines_.substr(lines_.size() - 8000) : lines_;
    }

    std::mutex linesLock_;
    std::string lines_;
};

// The character messages of a type the world server received: [21][actor][37][type][body].
std::vector<Bytes> CharMessages(const testsupport::WorldServerPeer& world, std::uint8_t type) {
    std::vector<Bytes> out;
    for (const testsupport::WorldControl& c : world.Controls())
        if (c.subType == 37 && c.bytes.size() >= 5 && c.bytes[4] == type) out.push_back(c.bytes);
    return out;
}
std::vector<Bytes> StatusMessages(const testsupport::WorldServerPeer& world) {
    std::vector<Bytes> out;
    for (const testsupport::WorldControl& c : world.Controls())
        if (c.subType == 62) out.push_back(c.bytes);
    return out;
}

TEST_F(CharsysOnlineRoadTest, ActionsCombineTradeMoneyAndTheStatusFlagLeaveWithTheirBytes) {
    testsupport::WorldPeers peers(PeerOptions());
    ASSERT_TRUE(peers.IsOpen());
    testsupport::WorldServerPeer& world = peers.WorldServer();

    installedclient::Options options;
    options.arguments = {"-nethost", peers.NetHostArgument()};
    // 175: {u16 175, the action's address at 8, its length at 16}, action 1 at index 2;
    // 121: {u16 121, source 3, index 1 at 4, target 2, index 5 at 8, done at 10}; 125 the
    // money; 157: {u16 157, kind at 2, value at 4}: 100 offered to the trade, the flag 1.
    options.messages = "5@108:af00000000000000[010200]0300000000000000,"
                       "7@108:790003000100020005000000,"
                       "8@108:7d00000000000000,"
                       "9@108:9d00030064000000,"
                       "11@108:9d00ff0001000000";
    options.limit = std::chrono::seconds(200);
    auto run = Start(options);
    ASSERT_TRUE(world.WaitFor([&] { return !world.SyncRequests().empty() || run->Ended(); }, 120000) &&
                !world.SyncRequests().empty())
        << Log("Init.Log") << PeerLines();
    run->OpenHooks();
    const auto all = [&] {
        return !CharMessages(world, 24).empty() && !CharMessages(world, 23).empty() &&
               !CharMessages(world, 17).empty() && !StatusMessages(world).empty();
    };
    const bool sent = world.WaitFor([&] { return all() || run->Ended(); }, 60000) && all();
    const auto& result = run->Finish();
    ASSERT_FALSE(result.timedOut);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    ASSERT_TRUE(sent) << Log("Init.Log") << Log("error_") << PeerLines();

    const auto answers = installedclient::HookAnswers(Log(kControllerAnswersLog));
    ASSERT_EQ(answers.count(8), 1u);
    const std::int32_t money = answers.at(8).At<std::int32_t>(4).value_or(-1);
    ASSERT_GE(money, 0);

    const Bytes action = CharMessages(world, 24).front();
    const std::uint8_t low = action[1], high = action[2];
    EXPECT_EQ(action, (Bytes{21, low, high, 37, 24, 1, 2, 0}));
    for (const Bytes& combine : CharMessages(world, 23)) EXPECT_EQ(combine, (Bytes{21, low, high, 37, 23, 3, 1, 0, 2, 5, 0}));
    // The offer is what the character holds at most (the stand-in server sends no record:
    // nothing).
    const std::int32_t offered = std::min(100, money);
    Bytes trade{21, low, high, 37, 17};
    for (int i = 0; i < 4; ++i) trade.push_back(static_cast<std::uint8_t>(offered >> (8 * i)));
    for (const Bytes& m : CharMessages(world, 17)) EXPECT_EQ(m, trade);
    // The status message carries the whole actor id after the head, and the flag.
    for (const Bytes& status : StatusMessages(world)) {
        ASSERT_EQ(status.size(), 9u);
        EXPECT_EQ(Bytes(status.begin(), status.begin() + 4), (Bytes{21, low, high, 62}));
        std::uint32_t actor = 0;
        std::memcpy(&actor, status.data() + 4, 4);
        EXPECT_EQ(actor & 0x3FF, static_cast<std::uint32_t>(low | (high << 8)));
        EXPECT_EQ(status[8], 1);
    }
}

}  // namespace charsys_online_road_test
