// kvpeer: a login server on 127.0.0.1 for trying the client's login and character
// screens by hand, and beside it a NetHost and a world server for entering the sample
// world online ("-nethost 127.0.0.1:PORT"). It answers from a fixed sample account,
// server list and characters, prints one line per connection and request, and stops on
// SIGINT or SIGTERM.
#include <signal.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "tests/support/loginpeer.h"
#include "tests/support/worldpeer.h"

namespace {

// Kept so that the list fits one message the client takes (under 16,000 bytes).
constexpr int kMaxServers = 500;

struct Arguments {
    long port = 9000;
    std::string user = "pilot";
    std::string password = "pilot";
    long servers = 2;
    long netHostPort = 9001;
    long worldPort = 0;
};

void Usage() {
    std::fprintf(stderr,
                 "usage: kvpeer [--port N] [--user NAME --password PASS] [--servers N] [--nethost-port N]\n"
                 "              [--world-port N]\n"
                 "  --port N          port on 127.0.0.1 to listen on (default 9000, 0 picks a free one)\n"
                 "  --user NAME       the account's user name (default pilot; needs --password)\n"
                 "  --password P      the account's password (default pilot; needs --user)\n"
                 "  --servers N       sample servers in the server list, 0 to %d (default 2)\n"
                 "  --nethost-port N  the NetHost's port on 127.0.0.1 (default 9001, 0 picks a free one)\n"
                 "  --world-port N    the world server's UDP port on 127.0.0.1 (default 0: a free one)\n",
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

testsupport::LoginPeerOptions Sample(const Arguments& args, std::mutex& output) {
    testsupport::LoginPeerOptions options;
    options.port = static_cast<WORD>(args.port);
    options.accounts = {{args.user, args.password, 1}};
    for (long i = 0; i < args.servers; ++i) {
        testsupport::LoginServer server;
        server.port = static_cast<std::uint32_t>(12000 + i);
        server.valueA = static_cast<std::uint16_t>(10 * (i + 1));
        server.valueB = static_cast<BYTE>(i % 4);
        server.name = "Sample server " + std::to_string(i + 1);
        options.servers.push_back(server);
    }
    testsupport::LoginCharacter first;
    first.id = 101;
    first.name = "Rask";
    first.appearance = {1, 2, 3, 4, 5};
    first.modelClass = 0;
    testsupport::LoginCharacter second;
    second.id = 102;
    second.name = "Ilse Varn";
    second.appearance = {2, 1, 4, 3, 2};
    second.modelClass = 2;
    second.modelVariant = 1;
    options.characters = {first, second, std::nullopt, std::nullopt};
    options.takenNames = {"Admin", "Rask"};
    options.gameplaySettings = {{29, 1.0f}, {2, 1.5f}};
    options.lifetimeMs = INT_MAX;
    options.log = [&output](const std::string& line) {
        std::lock_guard<std::mutex> lock(output);
        std::printf("kvpeer: %s\n", line.c_str());
        std::fflush(stdout);
    };
    return options;
}

// The NetHost and the world server of the sample: the same account, the sample's two
// worlds, and every change answered with the command id the stand-in player reaches.
testsupport::WorldPeersOptions SampleWorld(const Arguments& args, std::mutex& output) {
    testsupport::WorldPeersOptions options;
    options.netHost.port = static_cast<WORD>(args.netHostPort);
    options.netHost.accounts = {{args.user, args.password, 1}};
    options.netHost.worlds = {{1, "test", 0, 0}, {2, "hall", 0, 0}};
    options.netHost.maxConnections = 8;
    options.netHost.lifetimeMs = INT_MAX;
    options.worldServer.port = static_cast<WORD>(args.worldPort);
    options.worldServer.lifetimeMs = INT_MAX;
    options.worldServer.maxDatagrams = INT_MAX;
    const auto log = [&output](const std::string& line) {
        std::lock_guard<std::mutex> lock(output);
        std::printf("kvpeer: %s\n", line.c_str());
        std::fflush(stdout);
    };
    options.netHost.log = log;
    options.worldServer.log = log;
    return options;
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
    const testsupport::LoginPeerOptions options = Sample(args, output);
    auto peer = std::make_unique<testsupport::LoginPeer>(options);
    if (!peer->IsListening()) {
        std::fprintf(stderr, "kvpeer: cannot listen on 127.0.0.1:%ld\n", args.port);
        return 1;
    }
    {
        std::lock_guard<std::mutex> lock(output);
        std::printf("kvpeer: listening on 127.0.0.1:%u, account \"%s\", %ld servers\n", peer->Port(), args.user.c_str(),
                    args.servers);
        std::fflush(stdout);
    }
    testsupport::WorldPeersOptions worldOptions = SampleWorld(args, output);
    auto world = std::make_unique<testsupport::WorldPeers>(worldOptions);
    if (!world->IsOpen()) {
        std::fprintf(stderr, "kvpeer: cannot open the NetHost on 127.0.0.1:%ld or the world server on 127.0.0.1:%ld\n",
                     args.netHostPort, args.worldPort);
        return 1;
    }
    // Later pairs keep the ports the first one took.
    worldOptions.netHost.port = world->NetHost().Port();
    worldOptions.worldServer.port = world->WorldServer().Port();
    {
        std::lock_guard<std::mutex> lock(output);
        std::printf("kvpeer: nethost listening on 127.0.0.1:%u\n", world->NetHost().Port());
        std::printf("kvpeer: world server on 127.0.0.1:%u (udp)\n", world->WorldServer().Port());
        std::printf("kvpeer: enter the sample world with: make run ARGS=\"-nethost %s\"\n",
                    world->NetHostArgument().c_str());
        std::fflush(stdout);
    }
    for (;;) {
        const timespec wait{1, 0};
        const int signal = sigtimedwait(&stops, nullptr, &wait);
        if (signal == SIGINT || signal == SIGTERM) break;
        // A peer takes a bounded number of connections; a fresh one goes on on the same port.
        if (peer->Link().Finished()) {
            testsupport::LoginPeerOptions again = options;
            again.port = peer->Port();
            peer.reset();
            peer = std::make_unique<testsupport::LoginPeer>(again);
            if (!peer->IsListening()) {
                std::fprintf(stderr, "kvpeer: cannot listen again on 127.0.0.1:%u\n", again.port);
                return 1;
            }
            std::lock_guard<std::mutex> lock(output);
            std::printf("kvpeer: listening again on 127.0.0.1:%u\n", again.port);
            std::fflush(stdout);
        }
        if (world->NetHost().Link().Finished()) {
            world.reset();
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
