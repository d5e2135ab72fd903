/*
 * Drives both ends of a loopback ENet link from one process, so a caller can time reliable
 * messages between them. After the constructor starts the thread, that thread alone services the
 * server host until the destructor joins it, while the client host moves only when the caller
 * flushes or services it. Results cross between the threads through atomic counters and flags. A
 * caller checks for an error first, then sends, flushes and keeps servicing until the counts reach
 * its target.
 */
#include "bench/session_bench_enet.h"

#include <enet/enet.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace sessionbench {

namespace {

// The local static runs the lambda once per process and keeps its result, so later pairs reuse the
// library and a failed start stays failed. Cleanup waits for process exit because pairs come and
// go.
bool EnetStarted() {
    static const bool started = [] {
        if (enet_initialize() != 0) return false;
        std::atexit(enet_deinitialize);
        return true;
    }();
    return started;
}

}  // namespace

struct EnetPair::State {
    ENetHost* server = nullptr;
    ENetHost* client = nullptr;
    ENetPeer* peer = nullptr;  // the client's peer of the server
    std::thread serverThread;
    std::atomic<bool> stop{false};
    std::atomic<bool> echo{false};
    std::atomic<bool> serverConnected{false};
    std::atomic<std::int64_t> serverMessages{0};
    std::atomic<std::int64_t> serverBytes{0};
    // Plain fields suffice here: only the thread that constructs the pair and calls Service
    // touches them.
    std::int64_t clientMessages = 0;
    bool clientConnected = false;
    std::string error;

    // The server's loop: waits at most 1 ms for a datagram, as a blocking receive
    // thread would, and answers at once when asked to echo.
    void RunServer() {
        while (!stop.load(std::memory_order_relaxed)) {
            ENetEvent event;
            // The timeout also bounds how long the destructor's join waits on an idle server,
            // since stop is read only between waits.
            int got = enet_host_service(server, &event, 1);
            while (got > 0) {
                if (event.type == ENET_EVENT_TYPE_CONNECT) {
                    serverConnected = true;
                } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                    if (echo.load(std::memory_order_relaxed)) {
                        ENetPacket* answer =
                            enet_packet_create(event.packet->data, event.packet->dataLength, ENET_PACKET_FLAG_RELIABLE);
                        // A successful send hands the packet to ENet; after a failed one it still
                        // belongs to this code.
                        if (answer && enet_peer_send(event.peer, 0, answer) != 0) enet_packet_destroy(answer);
                        enet_host_flush(server);
                    }
                    serverBytes.fetch_add(static_cast<std::int64_t>(event.packet->dataLength), std::memory_order_relaxed);
                    // Raised after the byte count and with release order, so a reader that sees 20
                    // messages of 100 bytes through ServerMessages also sees at least 2000 bytes.
                    serverMessages.fetch_add(1, std::memory_order_release);
                    enet_packet_destroy(event.packet);
                }
                got = enet_host_check_events(server, &event);
            }
        }
    }

    void ClientTurn() {
        ENetEvent event;
        int got = enet_host_service(client, &event, 0);
        while (got > 0) {
            if (event.type == ENET_EVENT_TYPE_CONNECT) {
                clientConnected = true;
            } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                ++clientMessages;
                enet_packet_destroy(event.packet);
            }
            got = enet_host_check_events(client, &event);
        }
    }
};

EnetPair::EnetPair() : state_(std::make_unique<State>()) {
    State& s = *state_;
    if (!EnetStarted()) {
        s.error = "enet_initialize failed";
        return;
    }
    ENetAddress at{};
    enet_address_set_host_ip(&at, "127.0.0.1");
    // Port 0 lets the system pick a free port, which is read back from the socket below.
    at.port = 0;
    // No bandwidth limits on either side, like the session layer's guaranteed messages.
    s.server = enet_host_create(&at, 1, 1, 0, 0);
    s.client = enet_host_create(nullptr, 1, 1, 0, 0);
    if (!s.server || !s.client) {
        s.error = "enet_host_create failed";
        return;
    }
    ENetAddress bound{};
    if (enet_socket_get_address(s.server->socket, &bound) != 0) {
        s.error = "the server host's port is unknown";
        return;
    }
    bound.host = at.host;
    // This only starts the handshake; it completes while both hosts are being serviced, hence the
    // thread and the loop below.
    s.peer = enet_host_connect(s.client, &bound, 1, 0);
    if (!s.peer) {
        s.error = "enet_host_connect failed";
        return;
    }
    s.serverThread = std::thread([&s] { s.RunServer(); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // The two ends report the connection at different moments, so both flags are awaited.
    while (!(s.clientConnected && s.serverConnected) && std::chrono::steady_clock::now() < deadline) {
        s.ClientTurn();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!(s.clientConnected && s.serverConnected)) s.error = "the ENet hosts did not connect within 2 s";
}

EnetPair::~EnetPair() {
    State& s = *state_;
    s.stop = true;
    // The thread must end before its host is destroyed; it was never started if the constructor
    // returned early.
    if (s.serverThread.joinable()) s.serverThread.join();
    if (s.peer) enet_peer_disconnect_now(s.peer, 0);
    if (s.client) enet_host_destroy(s.client);
    if (s.server) enet_host_destroy(s.server);
}

const std::string& EnetPair::Error() const { return state_->error; }

// Needs a pair whose Error() is empty. ENet copies the data, so the caller may reuse its buffer at
// once.
bool EnetPair::Send(const std::uint8_t* data, std::size_t size) {
    ENetPacket* packet = enet_packet_create(data, size, ENET_PACKET_FLAG_RELIABLE);
    if (!packet) return false;
    if (enet_peer_send(state_->peer, 0, packet) != 0) {
        enet_packet_destroy(packet);
        return false;
    }
    return true;
}

void EnetPair::Flush() { enet_host_flush(state_->client); }

void EnetPair::Service() { state_->ClientTurn(); }

void EnetPair::SetEcho(bool on) { state_->echo = on; }

std::int64_t EnetPair::ServerMessages() const { return state_->serverMessages.load(std::memory_order_acquire); }

std::int64_t EnetPair::ServerBytes() const { return state_->serverBytes.load(std::memory_order_relaxed); }

std::int64_t EnetPair::ClientMessages() const { return state_->clientMessages; }

}  // namespace sessionbench
