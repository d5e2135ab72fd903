// kvpeer: the servers the client meets online, on 127.0.0.1, for trying the start menu
// and the online world by hand. The login server listens where the client's product INI
// points (127.0.0.1:7000 by default); its server list names one world server, whose
// address is kvpeer's NetHost, and closed ones (OFFLINE). The NetHost's one station link
// is also that world server's character server: the menu logs in there again and asks
// for its characters and the gameplay settings, and the world client then logs in there
// as at a NetHost and is sent on to the world server ("-nethost 127.0.0.1:PORT" goes
// there straight). Everything answers from a fixed sample account, characters and
// worlds; it prints one line per connection and request, and per control message and
// movement update of the player (kind, sub-type or mask, size, an update's position and
// heading; never a chat line's text), and stops on SIGINT or SIGTERM. Each port serves up to eight connections at once, so
// one client that hangs or never speaks holds up no other; a connection that has not
// registered after half a minute, or that stays silent for half an hour, is closed.
// Once a client is in the sample world a second player walks there once round a square
// in front of the start (the sample's model 0, "Characters" row 1), answering the
// client's request for its information; then it stops, takes the pistol, fires, says a
// line and leaves, and comes back ten seconds later (with --second-player-stays it stays
// standing where its lap ended). Its updates carry its health. A shot of the client at
// it while it is there is worked out as a world server would (kvpeerhit.h): the damage
// comes off its health, the client is told it to show over the target, and a line records
// the hit with its damage. A team invitation of the
// client that names it is accepted: the server puts it on the client's team list, and
// takes it off when the client leaves the team or sends it off. Each local chat line of
// the client is answered by the second player with a direct line through the NetHost,
// which reaches the client whether the player is in the world or away.
#include <signal.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/loginpeer.h"
#include "tests/support/secondplayer.h"
#include "tests/support/serverrecord.h"
#include "tests/support/worldpeer.h"
#include "tools/kvpeer/kvpeerhit.h"
#include "tools/kvpeer/kvpeerteam.h"
#include "worldactor/player/playerappmgr.h"

namespace {

// Kept so that the list fits one message the client takes (under 16,000 bytes).
constexpr int kMaxServers = 500;
// A person may sit on a page of the menu for a while; a connection gone quiet for longer
// than this is taken for dead.
constexpr int kIdleMs = 30 * 60 * 1000;
constexpr int kRegisterMs = 30 * 1000;

struct Arguments {
    long port = 7000;
    std::string user = "pilot";
    std::string password = "pilot";
    long servers = 2;
    long netHostPort = 9001;
    long worldPort = 0;
    long endSessionAfterMs = -1;  // -1: sessions go on until the client leaves
    bool secondPlayerStays = false;
    std::string leaveAfterFile;  // empty: the second player leaves on its own time
};

void Usage() {
    std::fprintf(stderr,
                 "usage: kvpeer [--port N] [--user NAME --password PASS] [--servers N] [--nethost-port N]\n"
                 "              [--world-port N] [--end-session-after-ms N] [--second-player-stays]\n"
                 "              [--second-player-leaves-after FILE]\n"
                 "  --port N          the login server's port on 127.0.0.1 (default 7000, where the client\n"
                 "                    looks; 0 picks a free one)\n"
                 "  --user NAME       the account's user name (default pilot; needs --password)\n"
                 "  --password P      the account's password (default pilot; needs --user)\n"
                 "  --servers N       entries of the server list, 0 to %d (default 2): the world server\n"
                 "                    at the NetHost first, the others OFFLINE\n"
                 "  --nethost-port N  the NetHost's and character server's port on 127.0.0.1 (default 9001,\n"
                 "                    0 picks a free one)\n"
                 "  --world-port N    the world server's UDP port on 127.0.0.1 (default 0: a free one)\n"
                 "  --end-session-after-ms N\n"
                 "                    ends each session N ms after its first answered sync: the world\n"
                 "                    server drops the client and the NetHost closes its link (default:\n"
                 "                    never)\n"
                 "  --second-player-stays\n"
                 "                    the second player stays standing where its lap ended instead of\n"
                 "                    firing, speaking and leaving\n"
                 "  --second-player-leaves-after FILE\n"
                 "                    after its line the second player stays until FILE exists (at most\n"
                 "                    two minutes), so that a slow client sees the line\n",
                 kMaxServers);
}

bool Number(const char* text, long low, long high, long& out) {
    if (!text || !*text) return false;
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || value < low || value > high) return false;
    out = value;
    return true;
}

bool Parse(int argc, char** argv, Arguments& args) {
    bool user = false;
    bool password = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view name = argv[i];
        if (name == "--second-player-stays") {
            args.secondPlayerStays = true;
            continue;
        }
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!value) return false;
        ++i;
        if (name == "--port") {
            if (!Number(value, 0, 65535, args.port)) return false;
        } else if (name == "--servers") {
            if (!Number(value, 0, kMaxServers, args.servers)) return false;
        } else if (name == "--nethost-port") {
            if (!Number(value, 0, 65535, args.netHostPort)) return false;
        } else if (name == "--world-port") {
            if (!Number(value, 0, 65535, args.worldPort)) return false;
        } else if (name == "--end-session-after-ms") {
            if (!Number(value, 0, 3600000, args.endSessionAfterMs)) return false;
        } else if (name == "--second-player-leaves-after" && *value) {
            args.leaveAfterFile = value;
        } else if (name == "--user" && *value) {
            args.user = value;
            user = true;
        } else if (name == "--password" && *value) {
            args.password = value;
            password = true;
        } else {
            return false;
        }
    }
    // One without the other would leave an account nobody chose.
    return user == password;
}

using LogLine = std::function<void(const std::string& line)>;

// When the session of the last answered first sync is to end; the peer's thread sets it,
// the main loop acts on it, so the peers are never called from their own callbacks.
struct SessionEnd {
    std::atomic<long long> dueMs{-1};  // steady-clock milliseconds; -1: nothing due
};

long long NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

LogLine Printer(std::mutex& output) {
    return [&output](const std::string& line) {
        std::lock_guard<std::mutex> lock(output);
        std::printf("kvpeer: %s\n", line.c_str());
        std::fflush(stdout);
    };
}

// The account's characters: one, and empty slots to create others in (a created one
// joins the next list). Rask wears the sample installation's creation parts: a Ranger
// (profession 1) scout of the City Guard (faction 1) in the sample world, with head 100,
// body 110, legs 120, short hair 130 and a beard 140 (ModelTextures 2000 and 1000),
// light skin 200, a blue jacket 210 and grey trousers 220.
testsupport::LoginPeerOptions Account(const Arguments& args) {
    testsupport::LoginPeerOptions options;
    options.accounts = {{args.user, args.password, 1}};
    testsupport::LoginCharacter first;
    first.id = 101;
    first.name = "Rask";
    first.appearance = {100, 110, 120, 130, 140};
    first.values = {200, 210, 220};
    first.value20 = 1;
    first.byte30 = 1;
    first.value31 = 1;
    first.modelClass = 0;
    first.modelVariant = 0;
    options.characters = {first, std::nullopt};
    options.takenNames = {"Admin", "Rask"};
    options.gameplaySettings = {{29, 1.0f}, {2, 1.5f}};
    options.totalConnections = INT_MAX;
    options.registerMs = kRegisterMs;
    options.idleMs = kIdleMs;
    options.lifetimeMs = INT_MAX;
    return options;
}

// The login server: the server list names the world server at the NetHost's port and
// then closed ones.
testsupport::LoginPeerOptions LoginServer(const Arguments& args, WORD netHostPort, const LogLine& log) {
    testsupport::LoginPeerOptions options = Account(args);
    options.port = static_cast<WORD>(args.port);
    for (long i = 0; i < args.servers; ++i) {
        testsupport::LoginServer server;
        if (i == 0) {
            server.port = netHostPort;
            server.valueA = 1;  // the players on it
            server.name = "Sample world";
        } else {
            server.port = netHostPort;  // never used: the menu does not connect to an OFFLINE server
            server.valueAValid = 0;     // the client shows OFFLINE
            server.name = i == 1 ? "Closed world" : "Closed world " + std::to_string(i);
        }
        options.servers.push_back(server);
    }
    options.log = log;
    return options;
}

// The character information's 69-byte record: the place at 4, pitch at 16, yaw at 20.
std::vector<BYTE> CharacterRecordAt(const std::array<float, 3>& at, float yaw) {
    std::vector<BYTE> record(69, 0);
    std::memcpy(record.data() + 4, at.data(), 12);
    std::memcpy(record.data() + 20, &yaw, 4);
    return record;
}

// The NetHost with its character server and the world server of the sample: the same
// account, the sample's two worlds, and every change answered with the command id the
// stand-in player reaches.
testsupport::WorldPeersOptions SampleWorld(const Arguments& args, const LogLine& log, SessionEnd& end) {
    testsupport::WorldPeersOptions options;
    options.netHost.port = static_cast<WORD>(args.netHostPort);
    options.netHost.accounts = {{args.user, args.password, 1}};
    options.netHost.worlds = {{1, "test", 0, 0}, {2, "hall", 0, 0}};
    options.netHost.maxConnections = 8;
    options.netHost.totalConnections = INT_MAX;
    options.netHost.registerMs = kRegisterMs;
    options.netHost.idleMs = kIdleMs;
    options.netHost.lifetimeMs = INT_MAX;
    options.netHost.characterServer = Account(args);
    options.worldServer.port = static_cast<WORD>(args.worldPort);
    options.worldServer.lifetimeMs = INT_MAX;
    options.worldServer.maxDatagrams = INT_MAX;
    options.netHost.log = log;
    options.worldServer.log = log;
    options.worldServer.secondPlayer = true;
    // The player enters where the sample world's first start stands, looking into the room.
    options.worldServer.characterRecord = CharacterRecordAt({128.0f, 24.0f, 128.0f}, 180.0f);
    options.worldServer.characterSystem = testsupport::SampleServerCharacterRecord();
    if (args.endSessionAfterMs >= 0)
        options.worldServer.onSynced = [&end, after = args.endSessionAfterMs](int, int reply) {
            if (reply == 1) end.dueMs = NowMs() + after;
        };
    return options;
}

// The second player's visit: from the first answered sync of a client in world 1 it
// walks one lap of its square (a compact update every 0.2 s and a full one each second),
// stops at the corner it started from and stands there, takes the pistol, fires once,
// says a line and leaves, fading out; ten seconds later it comes back for the next
// visit. It starts afresh with the next client or when the client comes back to world 1.
// Told to stay, it stands at that corner for good.
class SecondPlayerWalk {
public:
    // Its health and maximum, as every full update carries them.
    static constexpr std::uint16_t kHealth = 60;
    static constexpr std::uint16_t kMaxHealth = 100;

    static constexpr long long kUpdateMs = 200;
    static constexpr int kFullEvery = 5;
    static constexpr long long kLapMs =
        static_cast<long long>(4.0f * testsupport::secondplayer::kSide / testsupport::secondplayer::kWalkSpeed * 1000.0f);
    // After the lap, from its end.
    static constexpr long long kWeaponMs = 400;
    static constexpr long long kShotMs = 1000;
    static constexpr long long kChatMs = 1600;
    static constexpr long long kLeaveMs = 2200;
    static constexpr long long kAwayMs = 10000;  // from the leave to the next visit

    static constexpr long long kLongestLingerMs = 120000;  // waiting for the leave file

    SecondPlayerWalk(bool stays, std::string leaveAfterFile) : stays_(stays), leaveAfterFile_(std::move(leaveAfterFile)) {}

    void Tick(testsupport::WorldPeers& world, long long nowMs, const LogLine& log) {
        namespace sp = testsupport::secondplayer;
        testsupport::WorldServerPeer& server = world.WorldServer();
        const bool entered = server.ClientPresent() && server.SyncReplies() > 0 && world.CurrentWorld() == 1;
        if (!entered) {
            walking_ = false;
            return;
        }
        const std::string who = "second player " + std::to_string(sp::kNumber);
        if (!walking_) {
            walking_ = true;
            startMs_ = nowMs;
            health_ = kHealth;
            updates_ = 0;
            step_ = 0;
            stopped_ = false;
            log(who + " walks its square");
        }
        const long long since = nowMs - startMs_;
        if (step_ == 4) {
            // Gone for a while, then back for another visit from the square's first corner.
            if (since - leftMs_ >= kAwayMs) walking_ = false;
            return;
        }
        // The steps after the lap, each once, in order.
        const long long after = since - kLapMs;
        if (stays_) {
            // Stands where the lap ended: no weapon, shot, line or leave.
        } else if (step_ == 0 && after >= kWeaponMs) {
            server.Send(sp::StateChange(PlayerApp::ValueWeapon, static_cast<float>(sp::kWeapon)));
            log(who + " takes weapon " + std::to_string(sp::kWeapon));
            ++step_;
        }
        if (step_ == 1 && after >= kShotMs) {
            server.Send(sp::Shot(sp::kWeapon, 0, 50, 0.0f));
            log(who + " fires");
            ++step_;
        }
        if (step_ == 2 && after >= kChatMs) {
            server.Send(sp::Chat("Evening, pilot."));
            log(who + " chats");
            ++step_;
        }
        if (step_ == 3 && after >= kLeaveMs && MayLeave(after)) {
            server.Send(sp::Remove());
            log(who + " leaves");
            leftMs_ = since;
            ++step_;
            return;  // a position after this would show it again
        }
        if (since < updates_ * kUpdateMs) return;
        const bool walking = since < kLapMs;
        const bool full = updates_ % kFullEvery == 0;
        ++updates_;
        // Standing, the first update says so and then a pair each second where.
        if (!walking && stopped_ && !full) return;
        const auto p = sp::Walk(sp::kSquareStart, walking ? since / 1000.0 : 0.0);
        const std::uint8_t motion = walking ? sp::kWalkingMotion : 0;
        server.Send(sp::Movement(0x3F, p.at, {0, p.yaw, 0}, motion));
        if (full || (!walking && !stopped_)) server.Send(sp::MovementUpdate(p.at, p.yaw, motion, health_, kMaxHealth));
        if (!walking && !stopped_) log(who + " stops");
        stopped_ = !walking;
    }
    void Reset() { walking_ = false; }
    // In the world now (between a visit's start and its leave), and its health there,
    // which the hits take and the updates carry.
    bool Present() const { return walking_ && step_ < 4; }
    std::uint16_t& Health() { return health_; }

private:
    // With a leave file, only once it exists, or once it has been awaited too long.
    bool MayLeave(long long after) const {
        if (leaveAfterFile_.empty() || after >= kChatMs + kLongestLingerMs) return true;
        std::error_code error;
        return std::filesystem::exists(leaveAfterFile_, error);
    }

    bool stays_ = false;
    std::string leaveAfterFile_;
    long long leftMs_ = 0;
    bool walking_ = false;
    bool stopped_ = false;
    long long startMs_ = 0;
    long long updates_ = 0;
    int step_ = 0;
    std::uint16_t health_ = kHealth;
};

// The client's team invitations and removals, read from its player's control messages
// as they come: an invitation that names the second player puts it on the client's team
// list, and any removal from that team of two takes it off again.
class SecondPlayerTeam {
public:
    void Tick(testsupport::WorldPeers& world, const std::string& secondPlayerName, const LogLine& log) {
        namespace sp = testsupport::secondplayer;
        testsupport::WorldServerPeer& server = world.WorldServer();
        const std::string who = "second player " + std::to_string(sp::kNumber);
        const std::vector<testsupport::WorldControl> controls = server.Controls();
        for (; seen_ < controls.size(); ++seen_) {
            const std::vector<std::uint8_t>& bytes = controls[seen_].bytes;
            const std::string size = "(" + std::to_string(bytes.size()) + " bytes)";
            if (controls[seen_].subType == kvpeer::kInviteSubType) {
                if (const auto answer = kvpeer::AnswerInvitation(bytes, secondPlayerName, sp::kKey)) {
                    server.Send(*answer);
                    onTeam_ = true;
                    log(who + " joins the team");
                } else {
                    log("team invitation " + size + " for nobody on line");
                }
            } else if (controls[seen_].subType == kvpeer::kRemoveSubType) {
                if (const auto answer = kvpeer::AnswerRemoval(bytes, onTeam_, sp::kKey)) {
                    server.Send(*answer);
                    onTeam_ = false;
                    log(who + " leaves the team");
                } else {
                    log("team removal " + size + " for nobody on the team");
                }
            }
        }
    }
    void Reset() {
        seen_ = 0;
        onTeam_ = false;
    }

private:
    std::size_t seen_ = 0;  // the client's control messages looked at
    bool onTeam_ = false;
};

// The second player's answer to each local chat line the client says (its control message
// of sub-type 27): a direct line (channel 4) through the NetHost, as a player away from the
// client's part of the world would answer. The line's own text is never looked at.
class SecondPlayerAnswer {
public:
    static constexpr BYTE kLocalChatSubType = 27;
    static constexpr BYTE kDirectChannel = 4;
    static constexpr const char* kAnswer = "Loud and clear, pilot.";

    void Tick(testsupport::WorldPeers& world, const std::string& secondPlayerName, const LogLine& log) {
        namespace sp = testsupport::secondplayer;
        const std::vector<testsupport::WorldControl> controls = world.WorldServer().Controls();
        for (; seen_ < controls.size(); ++seen_) {
            if (controls[seen_].subType != kLocalChatSubType) continue;
            const bool sent = world.NetHost().SendChat(sp::kNumber, kDirectChannel, 0, secondPlayerName, kAnswer);
            log("second player " + std::to_string(sp::kNumber) + (sent ? " answers" : " cannot answer") +
                " the chat line of actor " + std::to_string(controls[seen_].actor));
        }
    }
    void Reset() { seen_ = 0; }

private:
    std::size_t seen_ = 0;  // the client's control messages looked at
};

// What the characters came to on a character server, for the next one on its port.
void KeepCharacters(testsupport::NetHostPeer& netHost, testsupport::WorldPeersOptions& options) {
    testsupport::LoginPeer* character = netHost.CharacterServer();
    if (!character || !options.netHost.characterServer) return;
    options.netHost.characterServer->characters = character->Characters();
    for (const std::string& name : character->CreatedNames()) options.netHost.characterServer->takenNames.insert(name);
}

}  // namespace

int main(int argc, char** argv) {
    Arguments args;
    if (!Parse(argc, argv, args)) {
        Usage();
        return 2;
    }
    // The signals wait here; the peer's threads inherit the mask and never see them.
    sigset_t stops;
    sigemptyset(&stops);
    sigaddset(&stops, SIGINT);
    sigaddset(&stops, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);

    std::mutex output;
    const LogLine log = Printer(output);
    // The NetHost first: the server list names its port.
    SessionEnd sessionEnd;
    testsupport::WorldPeersOptions worldOptions = SampleWorld(args, log, sessionEnd);
    auto world = std::make_unique<testsupport::WorldPeers>(worldOptions);
    if (!world->IsOpen()) {
        std::fprintf(stderr, "kvpeer: cannot open the NetHost on 127.0.0.1:%ld or the world server on 127.0.0.1:%ld\n",
                     args.netHostPort, args.worldPort);
        return 1;
    }
    // Later pairs keep the ports the first one took.
    worldOptions.netHost.port = world->NetHost().Port();
    worldOptions.worldServer.port = world->WorldServer().Port();

    testsupport::LoginPeerOptions options = LoginServer(args, world->NetHost().Port(), log);
    auto peer = std::make_unique<testsupport::LoginPeer>(options);
    if (!peer->IsListening()) {
        std::fprintf(stderr, "kvpeer: cannot listen on 127.0.0.1:%ld\n", args.port);
        return 1;
    }
    options.port = peer->Port();
    {
        std::lock_guard<std::mutex> lock(output);
        std::printf("kvpeer: listening on 127.0.0.1:%u, account \"%s\", %ld servers\n", peer->Port(), args.user.c_str(),
                    args.servers);
        for (const testsupport::LoginServer& server : options.servers)
            std::printf("kvpeer: server \"%s\" %s\n", server.name.c_str(),
                        server.valueAValid ? ("at 127.0.0.1:" + std::to_string(server.port)).c_str() : "OFFLINE");
        std::printf("kvpeer: nethost listening on 127.0.0.1:%u (also the character server)\n", world->NetHost().Port());
        std::printf("kvpeer: world server on 127.0.0.1:%u (udp)\n", world->WorldServer().Port());
        std::printf("kvpeer: enter the sample world with: make run ARGS=\"-nethost %s\"\n",
                    world->NetHostArgument().c_str());
        std::fflush(stdout);
    }
    SecondPlayerWalk walk(args.secondPlayerStays, args.leaveAfterFile);
    SecondPlayerTeam team;
    kvpeer::SecondPlayerHits hits(testsupport::secondplayer::kNumber);
    SecondPlayerAnswer answer;
    for (;;) {
        // Often enough for the walk's updates and to end a session near its time.
        const timespec wait{0, 20000000};
        const int signal = sigtimedwait(&stops, nullptr, &wait);
        if (signal == SIGINT || signal == SIGTERM) break;
        if (const long long due = sessionEnd.dueMs; due >= 0 && NowMs() >= due) {
            sessionEnd.dueMs = -1;
            log("ending the session (--end-session-after-ms " + std::to_string(args.endSessionAfterMs) + ")");
            world->DropClient();
        }
        walk.Tick(*world, NowMs(), log);
        team.Tick(*world, worldOptions.worldServer.secondPlayerName, log);
        hits.Tick(world->WorldServer(), walk.Present(), walk.Health(), SecondPlayerWalk::kMaxHealth, log);
        answer.Tick(*world, worldOptions.worldServer.secondPlayerName, log);
        // A peer takes a bounded number of connections; a fresh one goes on on the same port.
        if (peer->Link().Finished()) {
            peer.reset();
            peer = std::make_unique<testsupport::LoginPeer>(options);
            if (!peer->IsListening()) {
                std::fprintf(stderr, "kvpeer: cannot listen again on 127.0.0.1:%u\n", options.port);
                return 1;
            }
            std::lock_guard<std::mutex> lock(output);
            std::printf("kvpeer: listening again on 127.0.0.1:%u\n", options.port);
            std::fflush(stdout);
        }
        if (world->NetHost().Link().Finished()) {
            KeepCharacters(world->NetHost(), worldOptions);
            world.reset();
            walk.Reset();
            team.Reset();
            hits.Reset();
            answer.Reset();
            world = std::make_unique<testsupport::WorldPeers>(worldOptions);
            if (!world->IsOpen()) {
                std::fprintf(stderr, "kvpeer: cannot open the NetHost and the world server again\n");
                return 1;
            }
            std::lock_guard<std::mutex> lock(output);
            std::printf("kvpeer: nethost listening again on 127.0.0.1:%u\n", worldOptions.netHost.port);
            std::fflush(stdout);
        }
    }
    world.reset();
    peer.reset();
    std::printf("kvpeer: stopped\n");
    std::fflush(stdout);
    return 0;
}
