// The main road into the online world: the installed client started headless with
// "-nethost" against the loopback NetHost and world server. It logs in, joins, syncs in
// the sample world, changes to the second world through the handshake, survives the full
// reconnect the world server forces by sending a command id the player never reaches,
// walks the stand-in player in the world it is back in, and ends on Escape.
// The peers run in real time beside the child; every wait is bounded, and the keys come
// at frames well after the last of the peers' steps.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "host/winmain.h"
#include "tests/support/installation.h"
#include "tests/support/scoped_env.h"
#include "tests/support/tempfolder.h"
#include "tests/support/worldpeer.h"

namespace fs = std::filesystem;
using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

// The frames of the keys: the walk, then Escape, then the window closes from the menu.
// They come after the peers' whole script (about 30 s) at the client's top pace.
constexpr int kWalkFrom = 9000;
constexpr int kWalkTo = 9150;
constexpr int kShotAt = 9160;
constexpr int kEscapeAt = 9200;
constexpr int kCloseAt = 9500;
constexpr auto kRunLimit = std::chrono::seconds(300);
// A command id the stand-in player's command list never reaches.
constexpr std::uint32_t kUnreachedCommand = 0x7FFF0001u;

std::string nethost_test_Keys() {
    return std::to_string(kWalkFrom) + "+W," + std::to_string(kWalkTo) + "-W," + std::to_string(kEscapeAt) + "=ESC";
}

std::size_t nethost_test_Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}

class NetHostRoadTest : public testfiles::InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        WriteFile(Install() / "kelvara.yaml", "game:\n  no-splash: true\n");
    }

    std::string Log(const char* name) const {
        const fs::path file = Logs() / name;
        return fs::exists(file) ? ReadFile(file) : std::string();
    }
    // Every log of the run, for the searches that must find nothing anywhere.
    std::string AllLogs() const {
        std::string all;
        if (!fs::exists(Logs())) return all;
        for (const auto& entry : fs::directory_iterator(Logs()))
            if (entry.is_regular_file()) all += ReadFile(entry.path());
        return all;
    }
    std::string PeerLines() {
        std::lock_guard<std::mutex> lock(linesLock_);
        std::string all;
        for (const std::string& line : lines_) all += line + "\n";
        return all;
    }
    // What to show when a step fails: the peers' lines and the ends of the client's logs.
    std::string Story() {
        const auto tail = [](const std::string& text) {
            return text.size() > 6000 ? text.substr(text.size() - 6000) : text;
        };
        return "--- peers\n" + PeerLines() + "--- Init.Log\n" + tail(Log("Init.Log")) + "--- console.log\n" +
               tail(Log("console.log"));
    }

    testsupport::WorldPeersOptions Options() {
        testsupport::WorldPeersOptions options;
        options.nameOn = testsupport::WorldPeersOptions::NameOn::FirstSync;
        // The first change is reached at once (the stand-in's command list is at 0); the
        // second waits for a command the player never gets to.
        options.worldServer.changeAnswers = {{testsupport::ChangeAnswer::CommandId, 0},
                                             {testsupport::ChangeAnswer::CommandId, kUnreachedCommand}};
        options.netHost.lifetimeMs = static_cast<int>(std::chrono::milliseconds(kRunLimit).count());
        options.worldServer.lifetimeMs = options.netHost.lifetimeMs;
        options.worldServer.maxDatagrams = 1000000;
        const auto log = [this](const std::string& line) {
            std::lock_guard<std::mutex> lock(linesLock_);
            lines_.push_back(line);
        };
        options.netHost.log = log;
        options.worldServer.log = log;
        return options;
    }

    // An answered sync of the join in the world: after the world was named, so after its load.
    static bool SyncedIn(const testsupport::WorldServerPeer& world, int join, std::uint32_t id) {
        for (const auto& sync : world.SyncRequests())
            if (sync.join == join && sync.world == id && sync.answered) return true;
        return false;
    }

    // Set before any peer thread runs, so that the client's start changes no variable.
    platformtest::ScopedEnv headless_{"KELVARA_HEADLESS", "1"};
    platformtest::ScopedEnv closeAfterFrames_{kCloseAfterFramesVariable, std::to_string(kCloseAt).c_str()};
    platformtest::ScopedEnv keys_{kKeysAtFramesVariable, nethost_test_Keys().c_str()};
    platformtest::ScopedEnv shots_{kShotsAtFramesVariable, std::to_string(kShotAt).c_str()};
    std::mutex linesLock_;
    std::vector<std::string> lines_;
};

TEST_F(NetHostRoadTest, TheClientEntersChangesWorldSurvivesAFullReconnectAndEndsOnEscape) {
    testsupport::WorldPeers peers(Options());
    ASSERT_TRUE(peers.IsOpen());
    testsupport::NetHostPeer& netHost = peers.NetHost();
    testsupport::WorldServerPeer& world = peers.WorldServer();

    testfiles::ChildResult run;
    std::atomic<bool> ended{false};
    std::thread client([&] {
        run = testfiles::StartInstalledClient(Install(), dir_ / "elsewhere", {"-nethost", peers.NetHostArgument()},
                                              kRunLimit);
        ended = true;
    });

    // Each step waits for the one before, and not past the client's end; once one fails
    // the rest are skipped, and the client is left to end by itself at its frames.
    bool going = true;
    const auto step = [&](const char* what, const std::function<bool()>& done, int timeoutMs) {
        if (!going) return;
        if (world.WaitFor([&] { return done() || ended; }, timeoutMs) && done()) return;
        going = false;
        ADD_FAILURE() << "step failed: " << what << (ended ? " (the client had ended)" : "");
    };
    const auto accepted = [&](std::size_t count) {
        const auto logins = netHost.Logins();
        return logins.size() >= count && logins[count - 1].answer == testsupport::NetHostAnswer::Accept;
    };

    // In: the login, the join, the first sync, then the named world loaded and synced.
    step("the NetHost accepts the login", [&] { return accepted(1); }, 90000);
    step("the client joins the world server", [&] { return world.Validated() >= 1; }, 20000);
    step("the client syncs in the first world", [&] { return SyncedIn(world, 1, 1); }, 30000);

    // The world server moves the client to the hall through the handshake.
    if (going) {
        testsupport::WorldChangeTrigger toHall;
        toHall.targetWorld = 2;
        toHall.targetEntity = 3;  // the hall's change point
        EXPECT_TRUE(world.TriggerChange(toHall));
    }
    step("the client asks to change", [&] { return !world.ChangeRequests().empty(); }, 10000);
    step("the client reports itself up to date", [&] { return world.UpToDate().size() == 1; }, 15000);
    step("the client syncs in the hall", [&] { return SyncedIn(world, 1, 2); }, 30000);

    // A change back that never finishes: the client reconnects from scratch after 12 s
    // and comes back to the hall, whose name the NetHost gives again.
    if (going) {
        testsupport::WorldChangeTrigger back;
        back.targetWorld = 1;
        back.targetEntity = 7;
        EXPECT_TRUE(world.TriggerChange(back));
    }
    step("the client asks to change again",
         [&] {
             const auto changes = world.ChangeRequests();
             return !changes.empty() && changes.back().change == 2;
         },
         10000);
    step("the client drops both links", [&] { return world.Goodbyes() >= 1 && netHost.ClosedByClient() >= 1; },
         30000);
    step("the NetHost accepts the login again", [&] { return accepted(2); }, 20000);
    step("the client joins again", [&] { return world.Validated() >= 2; }, 20000);
    step("the client syncs in the hall again", [&] { return SyncedIn(world, 2, 2); }, 30000);

    client.join();
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut) << Story();
    EXPECT_EQ(run.exitCode, 0) << run.err << Story();
    if (!going) return;

    // What the peers saw: two logins of the sample account, the worlds named in order,
    // two joins of which the first ended with the client's goodbye.
    const auto logins = netHost.Logins();
    ASSERT_EQ(logins.size(), 2u) << Story();
    for (const auto& login : logins) {
        EXPECT_EQ(login.user, "pilot");
        EXPECT_TRUE(login.credentialsGood);
        EXPECT_EQ(login.characterSlot, 0u);
    }
    std::vector<std::uint32_t> named;
    for (const auto& w : netHost.WorldsNamed()) named.push_back(w.id);
    EXPECT_EQ(named, (std::vector<std::uint32_t>{1, 2, 2})) << Story();
    const auto joins = world.Joins();
    ASSERT_EQ(joins.size(), 2u) << Story();
    EXPECT_TRUE(joins[0].left);
    EXPECT_NE(joins[0].port, joins[1].port);
    for (const auto& sync : world.SyncRequests()) EXPECT_EQ(sync.clientId, 4711u);
    const auto changes = world.ChangeRequests();
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.front().targetWorld, 2);
    EXPECT_EQ(changes.front().value, 3u) << "the target entity";
    EXPECT_EQ(changes.front().changeEntity, 0xFFFF) << "no change entity";
    EXPECT_EQ(changes.front().characterId, 101u);
    EXPECT_EQ(changes.front().connectionId, world.Station());

    // The walk at the end: movement updates of the player in the hall, in the second join,
    // whose positions move.
    std::vector<std::array<float, 3>> positions;
    for (const auto& movement : world.Movements())
        if (movement.world == 2 && movement.position) positions.push_back(*movement.position);
    ASSERT_GE(positions.size(), 2u) << Story();
    float moved = 0;
    for (int axis = 0; axis < 3; ++axis) moved += std::fabs(positions.back()[axis] - positions.front()[axis]);
    EXPECT_GT(moved, 8.0f) << Story();

    // What the client wrote: three worlds loaded (the first, the hall, the hall again),
    // two joins, the handshake, the reconnect, synced each time, and Escape at the end.
    const std::string init = Log("Init.Log");
    const std::string console = Log("console.log");
    EXPECT_NE(init.find("WorldClient: Initialization . . ."), std::string::npos) << Story();
    EXPECT_EQ(nethost_test_Count(init, "WorldClient: Connecting to NetHost . . . "), 2u) << Story();
    EXPECT_EQ(nethost_test_Count(init, "WorldClient: Joining session . . ."), 2u) << Story();
    EXPECT_EQ(nethost_test_Count(init, "WorldClient: World changes successfull!"), 3u) << Story();
    EXPECT_NE(console.find("WORLDCLIENT : Client up to date 4711"), std::string::npos) << Story();
    EXPECT_NE(console.find("WORLDCLIENT : Full reconnect"), std::string::npos) << Story();
    EXPECT_GE(nethost_test_Count(console, "Synced :"), 3u) << Story();
    const std::size_t lastLoad = init.rfind("WorldClient: World changes successfull!");
    const std::size_t escaped = init.find("wantescape (!modal)\n", lastLoad == std::string::npos ? 0 : lastLoad);
    EXPECT_NE(escaped, std::string::npos) << "Escape ended the world client in the hall\n" << Story();
    const std::string all = AllLogs();
    EXPECT_EQ(all.find("Connection failed"), std::string::npos) << Story();
    EXPECT_EQ(all.find("Connection aborted"), std::string::npos) << Story();

    // The hall was drawn before Escape.
    int width = 0, height = 0, channels = 0;
    const fs::path shot = Install() / "shots" / "shot0000.jpg";
    unsigned char* pixels = stbi_load(shot.string().c_str(), &width, &height, &channels, 3);
    ASSERT_NE(pixels, nullptr) << shot;
    long lit = 0;
    const long count = static_cast<long>(width) * height;
    for (long i = 0; i < count; ++i) lit += pixels[3 * i] + pixels[3 * i + 1] + pixels[3 * i + 2] > 60;
    stbi_image_free(pixels);
    EXPECT_GT(lit, count / 4) << "the hall fills the view";
}

}  // namespace
