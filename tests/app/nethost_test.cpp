// The road into the online world from the command line: the installed client started
// headless with "-nethost". With an address it refuses, or a NetHost that is not there,
// the world client starts, fails and leaves the main menu. Against the loopback NetHost
// and world server it logs in, joins, syncs in the sample world, changes to the second
// world and back through the handshake, survives the full reconnect the world server
// forces by sending a command id the player never reaches, walks the stand-in player and
// ends on Escape; those peers run in real time beside the child and follow what it does,
// every wait bounded, and the keys come at frames after the peers' last step.
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "host/winmain.h"
#include "platform/winsock/winsock.h"
#include "tests/support/installation.h"
#include "tests/support/scoped_env.h"
#include "tests/support/tempfolder.h"
#include "tests/support/worldpeer.h"

namespace fs = std::filesystem;
using testfiles::ReadFile;
using testfiles::WriteFile;

namespace {

class NetHostRoadTest : public testfiles::InstallationTest {
protected:
    void SetUp() override {
        InstallationTest::SetUp();
        WriteFile(Install() / "kelvara.yaml",
                  "game:\n  no-splash: true\ndev:\n  nethostuser: tester\n  nethostpassword: s3cret-word\n");
    }
    std::string InitLog() const { return ReadFile(Logs() / "Init.Log"); }
    // Every error log of the run.
    std::string ErrorLog() const {
        std::string text;
        for (const auto& entry : fs::directory_iterator(Logs()))
            if (entry.path().filename().string().rfind("error_", 0) == 0) text += ReadFile(entry.path());
        return text;
    }
    // Everything the run wrote into its logs folder.
    std::string AllLogs() const {
        std::string text;
        for (const auto& entry : fs::directory_iterator(Logs()))
            if (entry.is_regular_file()) text += ReadFile(entry.path());
        return text;
    }
};

TEST_F(NetHostRoadTest, ARefusedAddressIsLoggedAndTheClientStartsWithoutIt) {
    const auto run = StartClient({"-nethost", "127.0.0.1"});
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string errors = ErrorLog();
    EXPECT_NE(errors.find("-nethost \"127.0.0.1\" refused: no port"), std::string::npos) << errors;
    EXPECT_EQ(InitLog().find("WorldClient"), std::string::npos) << InitLog();
}

// A TCP port of 127.0.0.1 that is bound but not listening: a connection is refused at once.
TEST_F(NetHostRoadTest, ANetHostThatIsNotThereEndsTheWorldClientAndTheMenuIsBack) {
    WSADATA started{};
    ASSERT_EQ(WSAStartup(0x0202, &started), 0);
    SOCKET closed = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(closed, INVALID_SOCKET);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof at;
    ASSERT_EQ(bind(closed, reinterpret_cast<const sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(getsockname(closed, reinterpret_cast<sockaddr*>(&at), &length), 0);
    const std::string address = "127.0.0.1:" + std::to_string(ntohs(at.sin_port));

    const auto run = StartClient({"-nethost", address});
    closesocket(closed);
    WSACleanup();
    ASSERT_TRUE(run.started);
    ASSERT_FALSE(run.timedOut);
    EXPECT_EQ(run.exitCode, 0) << run.err;

    const std::string log = InitLog();
    const std::size_t initialised = log.find("WorldClient: Initialization . . .");
    const std::size_t connecting = log.find("WorldClient: Connecting to NetHost", initialised);
    const std::size_t hostGone = log.find("Host: Starting shutdown procedure");
    ASSERT_NE(initialised, std::string::npos) << log;
    ASSERT_NE(connecting, std::string::npos) << log;
    ASSERT_NE(hostGone, std::string::npos) << log;
    EXPECT_LT(connecting, hostGone) << "the world client went before the host: back on the main menu first";
    const std::string errors = ErrorLog();
    EXPECT_NE(errors.find("MAINMENU : the online world failed: WORLDCLIENT : connection to nethost failed"),
              std::string::npos)
        << errors;
    EXPECT_EQ(AllLogs().find("s3cret"), std::string::npos) << "the password is never logged";
}

// The frames of the keys: the walk, then Escape, then the window closes from the menu.
// They count from the frame at which the test opens the hooks' file, once the peers'
// script is done, so a slow machine drawing few frames a second does not wait for
// thousands of them.
constexpr int kWalkFrom = 500;
constexpr int kWalkTo = 650;
constexpr int kShotAt = 660;
constexpr int kEscapeAt = 700;
// On a client Escape starts the HUD's ten-second countdown, which counts at least a
// hundredth of a second a drawn frame: it ends within 1000 of them at any pace. Not
// every frame of the run draws the world, so the window waits well beyond that.
constexpr int kCloseAt = kEscapeAt + 4000;
constexpr auto kRunLimit = std::chrono::seconds(420);
// A command id the stand-in player's command list never reaches.
constexpr std::uint32_t kUnreachedCommand = 0x7FFF0001u;

std::string nethost_test_Keys() {
    return std::to_string(kWalkFrom) + "+W," + std::to_string(kWalkTo) + "-W," + std::to_string(kEscapeAt) + "=ESC";
}

// A change the server starts to a place of the target world rather than to an entity:
// the middle of a room, which both sample worlds have there.
testsupport::WorldChangeTrigger nethost_test_MoveTo(std::int32_t world) {
    testsupport::WorldChangeTrigger change;
    change.targetWorld = world;
    change.targetEntity = -1;
    change.changeEntity = -1;
    change.position = {128.0f, 24.0f, 128.0f};
    return change;
}

std::size_t nethost_test_Count(const std::string& text, const std::string& what) {
    std::size_t count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++count;
    return count;
}

// The whole road against the loopback NetHost and world server (tests/support/worldpeer.h).
class NetHostPeersRoadTest : public NetHostRoadTest {
protected:
    std::string Log(const char* name) const {
        const fs::path file = Logs() / name;
        return fs::exists(file) ? ReadFile(file) : std::string();
    }
    // Everything in the logs folder, nothing when the run made none.
    std::string Logged() const { return fs::exists(Logs()) ? AllLogs() : std::string(); }
    void Note(const std::string& line) {
        std::lock_guard<std::mutex> lock(linesLock_);
        lines_.push_back(line);
    }
    std::string PeerLines() {
        std::lock_guard<std::mutex> lock(linesLock_);
        std::string all;
        for (const std::string& line : lines_) all += line + "\n";
        return all;
    }
    // What to show when a step fails: the peers' lines and the end of the client's logs.
    std::string Story() {
        std::string logs = Logged();
        if (logs.size() > 12000) logs = logs.substr(logs.size() - 12000);
        return "--- peers\n" + PeerLines() + "--- logs\n" + logs;
    }

    testsupport::WorldPeersOptions Options() {
        testsupport::WorldPeersOptions options;
        options.netHost.accounts = {{"tester", "s3cret-word", 1}};  // the fixture's developer account
        // The first two changes are reached at once (the stand-in's command list is at 0);
        // the third waits for a command the player never gets to.
        options.worldServer.changeAnswers = {{testsupport::ChangeAnswer::CommandId, 0},
                                             {testsupport::ChangeAnswer::CommandId, 0},
                                             {testsupport::ChangeAnswer::CommandId, kUnreachedCommand}};
        options.netHost.lifetimeMs = static_cast<int>(std::chrono::milliseconds(kRunLimit).count());
        options.worldServer.lifetimeMs = options.netHost.lifetimeMs;
        options.worldServer.maxDatagrams = 1000000;
        // The character stands on the sample world's floor, where it can walk: at the
        // record's default, the origin, outside the world's rooms, the walk moves it nowhere.
        options.worldServer.characterPosition = {128.0f, 24.0f, 128.0f};
        const auto log = [this](const std::string& line) { Note(line); };
        options.netHost.log = log;
        options.worldServer.log = log;
        return options;
    }

    // The worlds the client has loaded so far, as its Init.Log tells.
    std::size_t Loads() const { return nethost_test_Count(Log("Init.Log"), "WorldClient: World changes successfull!"); }
    // The answered syncs of the join in the world, in order.
    static std::vector<testsupport::WorldSyncRequest> SyncsIn(const testsupport::WorldServerPeer& world, int join,
                                                              std::uint32_t id) {
        std::vector<testsupport::WorldSyncRequest> syncs;
        for (const auto& sync : world.SyncRequests())
            if (sync.join == join && sync.world == id && sync.answered) syncs.push_back(sync);
        return syncs;
    }

    // How far the player's reported position moved from the first one of the join in the
    // world, and in how many updates.
    static std::pair<float, std::size_t> Walked(const testsupport::WorldServerPeer& world, int join, std::uint32_t id) {
        std::vector<std::array<float, 3>> positions;
        for (const auto& movement : world.Movements())
            if (movement.join == join && movement.world == id && movement.position)
                positions.push_back(*movement.position);
        float moved = 0;
        for (const auto& p : positions)
            for (int axis = 0; axis < 3; ++axis) moved = std::max(moved, std::fabs(p[axis] - positions.front()[axis]));
        return {moved, positions.size()};
    }

    // Set before any peer thread runs, so that the client's start changes no variable.
    platformtest::ScopedEnv headless_{"KELVARA_HEADLESS", "1"};
    platformtest::ScopedEnv closeAfterFrames_{kCloseAfterFramesVariable, std::to_string(kCloseAt).c_str()};
    platformtest::ScopedEnv keys_{kKeysAtFramesVariable, nethost_test_Keys().c_str()};
    platformtest::ScopedEnv shots_{kShotsAtFramesVariable, std::to_string(kShotAt).c_str()};
    const fs::path hooksOpen_ = dir_ / "hooks-open";
    platformtest::ScopedEnv hooksAfter_{kHooksAfterFileVariable, hooksOpen_.string().c_str()};
    std::mutex linesLock_;
    std::vector<std::string> lines_;
};

TEST_F(NetHostPeersRoadTest, TheClientEntersChangesWorldSurvivesAFullReconnectWalksAndEndsOnEscape) {
    testsupport::WorldPeers peers(Options());
    ASSERT_TRUE(peers.IsOpen());
    testsupport::NetHostPeer& netHost = peers.NetHost();
    testsupport::WorldServerPeer& world = peers.WorldServer();

    const auto start = std::chrono::steady_clock::now();
    testfiles::ChildResult run;
    std::atomic<bool> ended{false};
    std::thread client([&] {
        run = testfiles::StartInstalledClient(Install(), dir_ / "elsewhere", {"-nethost", peers.NetHostArgument()},
                                              kRunLimit);
        ended = true;
    });

    // Each step waits for the one before, and not past the client's end. Once a step the
    // script needs fails the rest are skipped, and the client ends by itself at its frames.
    bool going = true;
    const auto step = [&](const char* what, const std::function<bool()>& done, int timeoutMs) {
        if (!going) return;
        const bool held = world.WaitFor([&] { return done() || ended; }, timeoutMs) && done();
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        Note(std::string("test: ") + what + (held ? "" : ": FAILED") + " at " + std::to_string(ms) + " ms");
        if (held) return;
        going = false;
        ADD_FAILURE() << "step failed: " << what << (ended ? " (the client had ended)" : "");
    };
    const auto startChange = [&](std::int32_t target) {
        if (!going) return;
        EXPECT_TRUE(world.TriggerChange(nethost_test_MoveTo(target)));
    };
    const auto accepted = [&](std::size_t count) {
        const auto logins = netHost.Logins();
        return logins.size() >= count && logins[count - 1].answer == testsupport::NetHostAnswer::Accept;
    };

    // In: the login, the join, the named world loaded, the sync (session state 4).
    step("the NetHost accepts the login", [&] { return accepted(1); }, 90000);
    step("the client joins the world server", [&] { return world.Validated() >= 1; }, 20000);
    step("the client loads the first world", [&] { return Loads() >= 1; }, 30000);
    step("the client syncs in the first world", [&] { return !SyncsIn(world, 1, 1).empty(); }, 30000);

    // The world server moves the client to the hall and back through the handshake; each
    // time the client is handed on to the next world's server and syncs there afresh.
    startChange(2);
    step("the client asks to change", [&] { return !world.ChangeRequests().empty(); }, 10000);
    step("the client reports itself up to date", [&] { return world.UpToDate().size() == 1; }, 15000);
    step("the client is handed on to the hall's server", [&] { return world.HandOvers() == 1; }, 15000);
    step("the client loads the hall", [&] { return Loads() >= 2; }, 30000);
    step("the client syncs in the hall", [&] { return !SyncsIn(world, 1, 2).empty(); }, 30000);
    startChange(1);
    step("the client reports itself up to date again", [&] { return world.UpToDate().size() == 2; }, 15000);
    step("the client is handed on to the first world's server", [&] { return world.HandOvers() == 2; }, 15000);
    step("the client loads the first world again", [&] { return Loads() >= 3; }, 30000);
    step("the client syncs in the first world again", [&] { return SyncsIn(world, 1, 1).size() >= 2; }, 30000);

    // A change that never finishes: the client reconnects from scratch after 12 s and
    // comes back to the first world, whose name the NetHost gives again.
    startChange(2);
    step("the client asks to change once more",
         [&] {
             const auto changes = world.ChangeRequests();
             return !changes.empty() && changes.back().change == 3;
         },
         10000);
    step("the client drops both links", [&] { return world.Goodbyes() >= 1 && netHost.ClosedByClient() >= 1; },
         30000);
    step("the NetHost accepts the login again", [&] { return accepted(2); }, 20000);
    step("the client joins again", [&] { return world.Validated() >= 2; }, 20000);
    step("the client loads the first world once more", [&] { return Loads() >= 4; }, 30000);
    step("the client syncs there", [&] { return !SyncsIn(world, 2, 1).empty(); }, 30000);

    // The keys' frames start now, whether the script held or not: either way the client
    // then ends by itself.
    WriteFile(hooksOpen_, "");
    client.join();
    ASSERT_TRUE(run.started);
    EXPECT_FALSE(run.timedOut) << Story();
    EXPECT_EQ(run.exitCode, 0) << run.err << Story();
    ASSERT_TRUE(going) << Story();

    // The walk of its frames, back in the first world after the reconnect: movement
    // updates whose position moves.
    const auto [moved, updates] = Walked(world, 2, 1);
    EXPECT_GE(updates, 2u) << Story();
    EXPECT_GT(moved, 8.0f) << Story();
    // Full updates (every field, 29 bytes) at least once a second, and partial ones that
    // carry the place while it walks.
    std::size_t fullUpdates = 0, partialPlaces = 0;
    for (const auto& movement : world.Movements()) {
        if (movement.join != 2 || movement.world != 1) continue;
        if (movement.mask == 0x7F) {
            ++fullUpdates;
            EXPECT_EQ(movement.size, 29u);
        } else if (movement.position) {
            ++partialPlaces;
            EXPECT_LT(movement.size, 29u);
        }
    }
    EXPECT_GE(fullUpdates, 1u) << Story();
    EXPECT_GE(partialPlaces, 1u) << Story();

    // What the peers saw: two logins of the sample account, the worlds named in order,
    // two joins of which the first ended with the client's goodbye.
    const auto logins = netHost.Logins();
    ASSERT_EQ(logins.size(), 2u) << Story();
    for (const auto& login : logins) {
        EXPECT_EQ(login.user, "tester");
        EXPECT_EQ(login.password, "s3cret-word");
        EXPECT_TRUE(login.credentialsGood);
        EXPECT_EQ(login.characterSlot, 0u);
    }
    EXPECT_GE(netHost.GameplayRequests(), 2) << "each link asks for the gameplay settings";
    std::vector<std::uint32_t> named;
    for (const auto& w : netHost.WorldsNamed()) named.push_back(w.id);
    EXPECT_EQ(named, (std::vector<std::uint32_t>{1, 2, 1, 1})) << Story();
    const auto joins = world.Joins();
    ASSERT_EQ(joins.size(), 2u) << Story();
    EXPECT_TRUE(joins[0].left);
    EXPECT_NE(joins[0].port, joins[1].port);
    for (const auto& sync : world.SyncRequests()) EXPECT_EQ(sync.clientId, 4711u);
    // Handed on, the client synced in the hall at once with the hall's description, and in
    // the first world again with the first world's.
    const auto first = SyncsIn(world, 1, 1);
    const auto hall = SyncsIn(world, 1, 2);
    ASSERT_GE(first.size(), 2u);
    ASSERT_FALSE(hall.empty());
    EXPECT_TRUE(hall.front().full && first.back().full) << Story();
    EXPECT_NE(hall.front().checksum, first.back().checksum) << "another world, another description";
    EXPECT_EQ(first.front().checksum, first.back().checksum);
    EXPECT_EQ(world.HandOvers(), 2);
    // The handshake: the client asked for the command id of the server's change.
    const auto changes = world.ChangeRequests();
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.front().kind, 0);
    EXPECT_EQ(changes.front().targetWorld, 2);
    EXPECT_EQ(changes.front().value, 0xFFFFFFFFu) << "no target entity";
    EXPECT_EQ(changes.front().changeEntity, 0xFFFF) << "no change entity";
    EXPECT_EQ(changes.front().characterId, 101u);
    EXPECT_EQ(changes.front().connectionId, world.Station());
    EXPECT_EQ(world.UpToDate().size(), 2u) << "the third change never got there";

    // What the client wrote: four worlds loaded (the first, the hall, the first twice),
    // two links and joins, the stalled change given up, and Escape at the end.
    const std::string init = Log("Init.Log");
    const std::string all = Logged();
    EXPECT_NE(init.find("WorldClient: Initialization . . ."), std::string::npos) << Story();
    EXPECT_EQ(nethost_test_Count(init, "WorldClient: Connecting to NetHost . . . "), 2u) << Story();
    EXPECT_EQ(nethost_test_Count(init, "WorldClient: Joining session . . ."), 2u) << Story();
    EXPECT_EQ(nethost_test_Count(init, "WorldClient: World changes successfull!"), 4u) << Story();
    EXPECT_NE(all.find("Wait for last command failed - connection reset"), std::string::npos) << Story();
    EXPECT_NE(all.find("Connected : STID 3"), std::string::npos) << Story();
    const std::size_t lastLoad = init.rfind("WorldClient: World changes successfull!");
    const std::size_t escaped = init.find("wantescape (!modal)\n", lastLoad == std::string::npos ? 0 : lastLoad);
    EXPECT_NE(escaped, std::string::npos) << "Escape ended the world client after the last load\n" << Story();
    EXPECT_EQ(all.find("Connection failed"), std::string::npos) << Story();
    EXPECT_EQ(all.find("Connection aborted"), std::string::npos) << Story();
    EXPECT_EQ(all.find("s3cret"), std::string::npos) << "the password is never logged";

    // The world was drawn before Escape.
    int width = 0, height = 0, channels = 0;
    const fs::path shot = Install() / "shots" / "shot0000.jpg";
    unsigned char* pixels = stbi_load(shot.string().c_str(), &width, &height, &channels, 3);
    ASSERT_NE(pixels, nullptr) << shot;
    long lit = 0;
    const long count = static_cast<long>(width) * height;
    for (long i = 0; i < count; ++i) lit += pixels[3 * i] + pixels[3 * i + 1] + pixels[3 * i + 2] > 60;
    stbi_image_free(pixels);
    EXPECT_GT(lit, count / 2) << "the room fills the view, not the black of a hidden world";
}

}  // namespace
