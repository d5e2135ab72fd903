// A station at the other end of a station link, on 127.0.0.1: it registers by the
// shared protocol string from the accepting side (it listens and opens the exchange)
// or the connecting side (it connects to a listening link), records the framed
// messages that arrive and sends framed messages or raw bytes, cut at any byte and
// with pauses, or closes the connection. It runs one thread; its loops are bounded in
// count and in real time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/winsock/winsock.h"

namespace testsupport {

struct LinkPeerOptions {
    std::string protocol;  // empty: the setting the client uses
    // Accepting: listens on a port of its own and opens the exchange at positions 1
    // and 3. Connecting: connects to connectPort and waits for the link to open it.
    bool accepting = true;
    WORD connectPort = 0;
    // Raw bytes sent right after the connection opens, before the opening messages.
    std::vector<std::vector<BYTE>> before;
    bool openExchange = true;  // accepting side: send the two opening messages
    int lifetimeMs = 30000;
    // Accepting: the port to listen on (reused at once after an earlier run); 0 picks a free one.
    WORD listenPort = 0;
    // Accepting: connections taken one after another, each after the last one closed (at most 8).
    int maxConnections = 1;
    // Called on the peer's thread, outside its lock (it may send): every message but
    // registrations as it arrives, and each connection as it opens and as it ends.
    std::function<void(const std::vector<BYTE>& message)> onMessage;
    std::function<void(int connection, bool opened)> onConnection;
};

class LinkPeer {
public:
    explicit LinkPeer(LinkPeerOptions options = {});
    ~LinkPeer();
    LinkPeer(const LinkPeer&) = delete;
    LinkPeer& operator=(const LinkPeer&) = delete;

    bool IsListening() const { return port_ != 0; }
    WORD Port() const { return port_; }
    // 127.0.0.1 and the peer's port as the link's 64-bit address value.
    std::uint64_t Address() const;

    // [0xFE][u16 length][message].
    static std::vector<BYTE> Frame(const std::vector<BYTE>& message);

    // Each a single send on the connection; false before it opens or after it closes.
    bool SendRaw(const std::vector<BYTE>& bytes);
    bool SendMessage(const std::vector<BYTE>& message) { return SendRaw(Frame(message)); }
    // The bytes in pieces cut at the given offsets, with a real pause between pieces.
    bool SendSplit(const std::vector<BYTE>& bytes, const std::vector<std::size_t>& cuts, int pauseMs = 0);
    // Closes the connection (both directions).
    void Close();

    // Waits in real time, at most timeoutMs, until done() holds.
    bool WaitFor(const std::function<bool()>& done, int timeoutMs = 3000);
    bool WaitConnected(int timeoutMs = 3000) {
        return WaitFor([this] { return connected_.load(); }, timeoutMs);
    }
    bool WaitRegistered(int timeoutMs = 3000) {
        return WaitFor([this] { return registered_.load(); }, timeoutMs);
    }
    bool WaitMessages(std::size_t count, int timeoutMs = 3000) {
        return WaitFor([this, count] { return Messages().size() >= count; }, timeoutMs);
    }
    bool WaitRemoteClosed(int timeoutMs = 3000) {
        return WaitFor([this] { return remoteClosed_.load(); }, timeoutMs);
    }

    bool Connected() const { return connected_; }
    bool Registered() const { return registered_; }
    bool RemoteClosed() const { return remoteClosed_; }
    int Sends() const { return sends_; }  // sends done on the connection, opening ones too
    int Connections() const { return connections_; }  // connections opened so far
    bool Finished() const { return finished_; }  // takes no more connections (limit, lifetime, failure)
    std::vector<std::vector<BYTE>> Messages() const;       // every message but registrations
    std::vector<std::vector<BYTE>> Registrations() const;  // registration messages as they came
    int WrongMarkers() const;                              // frames that did not start with 0xFE

private:
    void Run();
    void Parse(std::vector<std::vector<BYTE>>& arrived);
    void Serve(SOCKET opened, const std::function<bool()>& alive);
    void HandleRegistration(const std::vector<BYTE>& message);
    bool SendLocked(const BYTE* bytes, std::size_t length);

    LinkPeerOptions options_;
    WORD port_ = 0;
    SOCKET listen_ = INVALID_SOCKET;
    SOCKET connection_ = INVALID_SOCKET;
    bool started_ = false;
    int expected_ = 0;  // the protocol-string position this side expects next
    std::vector<BYTE> stream_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> connected_{false};
    std::atomic<bool> registered_{false};
    std::atomic<bool> remoteClosed_{false};
    std::atomic<int> sends_{0};
    std::atomic<int> connections_{0};
    std::atomic<bool> finished_{false};
    mutable std::mutex mutex_;  // the records and the connection's sends
    std::condition_variable changed_;
    std::vector<std::vector<BYTE>> messages_;
    std::vector<std::vector<BYTE>> registrations_;
    int wrongMarkers_ = 0;
    bool closing_ = false;  // Close was called: the end that follows is ours
    std::thread thread_;
};

}  // namespace testsupport
