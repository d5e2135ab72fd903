// A stand-in for the proxy server on 127.0.0.1: it answers a client's validate
// request, checks the client's validate answer, records what arrives and sends game
// data or a disconnect when told. With its session layer on it also speaks the game
// protocol's session layer as a server does: numbering, resend requests and answers,
// streams, alive and final-message replies. It runs on its own thread; every loop is
// bounded in count and in real time.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/winsock/winsock.h"
#include "tests/support/recordingreceiver.h"

class GAMENETMGR;
class WINSOCKSESSION;

namespace testsupport {

struct ProxyPeerOptions {
    std::array<BYTE, 8> token{0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
    int replyLength = 7;  // 2, 5 or 7 bytes: [4][station id][0][muid lo][muid hi][tail0][tail1]
    BYTE stationId = 3;
    WORD muid = 0x2345;
    std::array<BYTE, 2> tail{0x5A, 0xC3};
    bool answerRequests = true;
    // A host-role session manager over the game data: the client becomes its station
    // stationId once validated, and whole game messages go to SessionMessages().
    bool sessionLayer = false;
};

class ProxyPeerSession;

class ProxyPeer {
public:
    explicit ProxyPeer(ProxyPeerOptions options = {});
    ~ProxyPeer();
    ProxyPeer(const ProxyPeer&) = delete;
    ProxyPeer& operator=(const ProxyPeer&) = delete;

    bool IsOpen() const { return socket_ != INVALID_SOCKET; }
    DWORD Address() const { return htonl(INADDR_LOOPBACK); }  // network order
    WORD Port() const { return port_; }
    // The description a client joins with: this peer's address and port, and the token
    // (cut to tokenLength bytes).
    std::unique_ptr<WINSOCKSESSION> Session(int tokenLength = 8) const;

    // Stops every reply and send; what arrives is still recorded.
    void FallSilent() { silent_ = true; }
    void SetStationId(BYTE id);

    // Scrambled datagram to the client last heard from; false before any request.
    bool SendToClient(const std::vector<BYTE>& datagram);
    // Game data: the message with its first byte raised by 15.
    bool SendGameData(std::vector<BYTE> message);
    bool SendDisconnect() { return SendToClient({8}); }
    bool SendValidateReply(BYTE stationId);
    // The same datagram from another socket of this host.
    bool SendFromStranger(const std::vector<BYTE>& datagram);

    // Waits in real time, at most timeoutMs, until done() holds (checked again
    // whenever a datagram arrives).
    bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000);

    // Records, read under the peer's lock.
    int Requests() const;
    int RequestsWithWrongToken() const;
    int Answers() const;
    int GoodAnswers() const;
    std::vector<BYTE> LastAnswer() const;
    std::vector<std::vector<BYTE>> GameData() const;  // first byte lowered by 15
    std::vector<std::vector<BYTE>> Others() const;    // every other datagram
    DWORD ClientAddress() const;
    WORD ClientPort() const;

    // The answer a client must give for this peer's token.
    std::array<BYTE, 4> ExpectedAnswer() const;
    // Datagrams taken from the socket so far, of every kind.
    int Received() const;
    // Nothing waits in the socket and nothing is being handled.
    bool Drained() const;

    // The session layer (null unless sessionLayer is on). Its station for the client
    // is the station id of the options; it sends through this peer's socket.
    GAMENETMGR* SessionLayer();
    BYTE SessionStation() const { return sessionStation_; }
    // Whole game messages the session layer took from the client, streams collected,
    // and the connection events it passed on.
    RecordingReceiver& SessionMessages() { return sessionMessages_; }
    // One turn of the server's send thread for the client's station at the clock's
    // time: resend requests, the allowance, the out-of-sync report. The tests call it
    // at the pace they choose.
    void SessionTurn();
    // Sends a game message to the client through the session layer, and the packet.
    bool SessionSend(std::vector<BYTE> message, std::uint16_t flags);
    bool SessionFlush();

private:
    void Run();
    void Handle(const sockaddr_in& from, std::vector<BYTE> datagram);
    bool SendOn(SOCKET s, const std::vector<BYTE>& datagram);
    std::vector<BYTE> Reply(BYTE stationId) const;

    ProxyPeerOptions options_;
    SOCKET socket_ = INVALID_SOCKET;
    SOCKET stranger_ = INVALID_SOCKET;
    WORD port_ = 0;
    std::atomic<bool> silent_{false};
    std::atomic<bool> stop_{false};
    std::atomic<bool> handling_{false};

    mutable std::mutex lock_;
    std::condition_variable changed_;
    sockaddr_in client_{};
    bool haveClient_ = false;
    int requests_ = 0;
    int wrongTokens_ = 0;
    int answers_ = 0;
    int goodAnswers_ = 0;
    std::vector<BYTE> lastAnswer_;
    std::vector<std::vector<BYTE>> gameData_;
    std::vector<std::vector<BYTE>> others_;
    int received_ = 0;

    BYTE sessionStation_ = 0;
    RecordingReceiver sessionMessages_;
    std::unique_ptr<ProxyPeerSession> session_;

    std::thread thread_;
};

}  // namespace testsupport
