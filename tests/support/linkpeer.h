// A station at the other end of a station link, on 127.0.0.1: it registers by the
// shared protocol string from the accepting side (it listens and opens the exchange)
// or the connecting side (it connects to a listening link), records the framed
// messages that arrive and sends framed messages or raw bytes, cut at any byte and
// with pauses, or closes the connection. The accepting side serves its connections at
// the same time, each on a thread of its own with its own stream and registration, so a
// slow or silent one never holds up another; a connection that does not register in
// time or goes silent is closed. Its loops are bounded in count and in real time.
//
// A call without a connection number means the connection whose callback is running on
// the calling thread, and on any other thread the newest connection.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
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
    // Accepting: connections served at once (at most 16); a further one waits to be taken
    // until one of them ends. Also the connections taken in all, unless totalConnections
    // is given.
    int maxConnections = 1;
    int totalConnections = 0;  // connections taken over the peer's life; 0: maxConnections
    // A connection that has not registered this long after it opened is closed, and so is
    // one that sends nothing for idleMs.
    int registerMs = 10000;
    int idleMs = 60000;
    // Called on the thread of the connection concerned, outside the peer's lock (it may
    // send): every message but registrations as it arrives, and each connection as it
    // opens and as it ends.
    std::function<void(const std::vector<BYTE>& message)> onMessage;
    std::function<void(int connection, bool opened)> onConnection;
};

class LinkPeer {
public:
    explicit LinkPeer(LinkPeerOptions options = {});
    ~LinkPeer();
    LinkPeer(const LinkPeer&) = delete;
    LinkPeer& operator=(const LinkPeer&) = delete;

    // Ends every connection, takes no more and waits for their threads (callbacks
    // included); the destructor does it too. From outside the peer's callbacks only.
    void Stop();

    bool IsListening() const { return port_ != 0; }
    WORD Port() const { return port_; }
    // 127.0.0.1 and the peer's port as the link's 64-bit address value.
    std::uint64_t Address() const;

    // [0xFE][u16 length][message].
    static std::vector<BYTE> Frame(const std::vector<BYTE>& message);

    // Each a single send on the connection; false before it opens or after it closes.
    bool SendRaw(const std::vector<BYTE>& bytes) { return SendRaw(CurrentConnection(), bytes); }
    bool SendRaw(int connection, const std::vector<BYTE>& bytes);
    bool SendMessage(const std::vector<BYTE>& message) { return SendRaw(Frame(message)); }
    bool SendMessage(int connection, const std::vector<BYTE>& message) { return SendRaw(connection, Frame(message)); }
    // The bytes in pieces cut at the given offsets, with a real pause between pieces.
    bool SendSplit(const std::vector<BYTE>& bytes, const std::vector<std::size_t>& cuts, int pauseMs = 0);
    // Closes the connection (both directions).
    void Close() { Close(CurrentConnection()); }
    void Close(int connection);

    // The connection a call without a number means; 0 before the first one.
    int CurrentConnection() const;
    // The connection whose callback runs on the calling thread; 0 on any other thread.
    int CallingConnection() const;

    // Waits in real time, at most timeoutMs, until done() holds.
    bool WaitFor(const std::function<bool()>& done, int timeoutMs = 3000);
    bool WaitConnected(int timeoutMs = 3000) {
        return WaitFor([this] { return Connected(); }, timeoutMs);
    }
    bool WaitRegistered(int timeoutMs = 3000) {
        return WaitFor([this] { return Registered(); }, timeoutMs);
    }
    bool WaitMessages(std::size_t count, int timeoutMs = 3000) {
        return WaitFor([this, count] { return Messages().size() >= count; }, timeoutMs);
    }
    bool WaitRemoteClosed(int timeoutMs = 3000) {
        return WaitFor([this] { return RemoteClosed(); }, timeoutMs);
    }

    // The connection is open (it ends when either side closes it or a bound does).
    bool Connected() const { return Connected(CurrentConnection()); }
    bool Connected(int connection) const;
    bool Registered() const;
    bool RemoteClosed() const;  // the other side ended it
    int Sends() const { return sends_; }  // sends done on every connection, opening ones too
    int Connections() const { return connections_; }  // connections opened so far
    int OpenConnections() const;                      // connections open now
    int Expired() const;  // connections this side closed for not registering in time or for silence
    // Takes no more connections (limit, lifetime, failure) and every one it took has ended.
    bool Finished() const { return finished_; }
    // Of every connection, in the order they arrived.
    std::vector<std::vector<BYTE>> Messages() const;       // every message but registrations
    std::vector<std::vector<BYTE>> Registrations() const;  // registration messages as they came
    int WrongMarkers() const;                              // frames that did not start with 0xFE

private:
    struct Connection;

    bool Alive() const;
    void Run();
    SOCKET Accept();
    SOCKET ConnectOut();
    std::shared_ptr<Connection> Open(SOCKET opened);
    void Serve(const std::shared_ptr<Connection>& connection);
    void End(const std::shared_ptr<Connection>& connection);
    // Under the lock; the replies go out after it, and then the connection counts as registered.
    void Parse(Connection& connection, std::vector<std::vector<BYTE>>& arrived, std::vector<std::vector<BYTE>>& replies,
               bool& registers);
    void HandleRegistration(Connection& connection, const std::vector<BYTE>& message,
                            std::vector<std::vector<BYTE>>& replies, bool& registers);
    bool SendOn(Connection& connection, const BYTE* bytes, std::size_t length);
    // Under the lock.
    std::shared_ptr<Connection> Find(int number) const;
    std::shared_ptr<Connection> CurrentLocked() const;

    LinkPeerOptions options_;
    WORD port_ = 0;
    SOCKET listen_ = INVALID_SOCKET;
    bool started_ = false;
    std::chrono::steady_clock::time_point deadline_;
    std::atomic<bool> stop_{false};
    std::atomic<int> sends_{0};
    std::atomic<int> connections_{0};
    std::atomic<bool> finished_{false};
    mutable std::mutex mutex_;  // the records and the connections' state; never held while sending
    std::condition_variable changed_;
    std::vector<std::shared_ptr<Connection>> open_;  // not yet ended, oldest first
    std::shared_ptr<Connection> newest_;             // kept after it ends, for the records
    std::vector<std::vector<BYTE>> messages_;
    std::vector<std::vector<BYTE>> registrations_;
    int wrongMarkers_ = 0;
    int expired_ = 0;
    std::thread thread_;  // takes the connections; joins their threads before it ends
};

}  // namespace testsupport
