/*
 * Plays the server's end of a datagram exchange on a thread of its own. Run takes a datagram from
 * the socket and unscrambles it, and Handle sorts it by its first byte into validate request,
 * validate answer, game data or the rest. Replies and the session layer's packets leave through
 * SendOn, which scrambles them and sends them to the address of the last request. The records,
 * that address and the station id are shared with the test's threads under lock_, which the caller
 * must not hold when SendOn runs.
 */
#include "tests/support/proxypeer.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"
#include "net/scramble.h"
#include "net/sessiontoken.h"
#include "tests/support/loopbacksocket.h"
#include "tests/support/stubconnection.h"
#include "tests/support/turnedsession.h"

namespace testsupport {

namespace {

// Bounds of the peer's own loop: it never outlives a test by much. A long lossy
// run through the session layer takes a few hundred thousand datagrams.
constexpr int kProxyPeerMaxDatagrams = 1000000;
// The datagram bound cannot end a loop that receives nothing; this one does.
constexpr auto kProxyPeerMaxLife = std::chrono::seconds(300);
// The queue a session socket asks for (the system caps it): a peer standing in for the
// host takes a burst as the host's socket would.
constexpr int kProxyPeerQueueBytes = 1 << 20;

// The peer's connection: the session layer's packets leave as game data (first
// byte raised by 15) to the one client, over the peer's socket.
class ProxyPeerConnection : public StubConnection {
public:
    ProxyPeerConnection(ProxyPeer& peer, BYTE station) : peer_(peer), station_(station) {}

    // Also 0 for the right station until a first request has given the peer a client address.
    DWORD GetStationAddress(int station) override { return station == station_ ? peer_.ClientAddress() : 0; }
    BYTE GetConnectionId() override { return 0; }
    bool SendPacket(int station, NETMESSAGE* message) override {
        if (station != station_ && station != 255) return false;
        if (message == nullptr || message->data == nullptr || message->length <= 0) return false;
        // Sends a copy, because SendGameData changes the first byte and the caller's message must
        // stay as it was.
        return peer_.SendGameData(std::vector<BYTE>(message->data, message->data + message->length));
    }

private:
    ProxyPeer& peer_;
    BYTE station_;
};

}  // namespace

// The server's session manager: host role, set up without sockets of its own.
class ProxyPeerSession : public TurnedSession {
public:
    // The connection and the receiver are in place before BeginSession starts the host role. On
    // false the connection is destroyed with the argument.
    bool Open(std::unique_ptr<CONNECTIONMGR> connection, NETMESSAGEOBJECT* messages) {
        if (!Init(nullptr)) return false;
        connectionManager = std::move(connection);
        receiver = messages;
        BeginSession(HostRingSize, RoleHost, 0);
        return true;
    }
};

ProxyPeer::ProxyPeer(ProxyPeerOptions options) : options_(options) {
    WSADATA data{};
    WSAStartup(MAKEWORD(2, 2), &data);
    socket_ = LoopbackDatagramSocket(&port_);
    stranger_ = LoopbackDatagramSocket(nullptr);
    if (socket_ != INVALID_SOCKET) {
        const int bytes = kProxyPeerQueueBytes;
        setsockopt(socket_, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&bytes), sizeof bytes);
    }
    if (options_.sessionLayer) {
        // Fixed here for the peer's life: a later SetStationId changes the validate replies but
        // not the session layer's station.
        sessionStation_ = options_.stationId;
        session_ = std::make_unique<ProxyPeerSession>();
        if (!session_->Open(std::make_unique<ProxyPeerConnection>(*this, sessionStation_), &sessionMessages_))
            session_.reset();
    }
    // Started last, so that the thread finds the sockets, the port and the session ready. Without
    // a socket there is no thread, and IsOpen tells the test.
    if (socket_ != INVALID_SOCKET) thread_ = std::thread([this] { Run(); });
}

// The thread is joined first because it uses the session and the socket. The session goes next,
// while the peer its connection refers to still has its sockets.
ProxyPeer::~ProxyPeer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    session_.reset();
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    if (stranger_ != INVALID_SOCKET) closesocket(stranger_);
    WSACleanup();
}

std::unique_ptr<WINSOCKSESSION> ProxyPeer::Session(int tokenLength) const {
    auto session = std::make_unique<WINSOCKSESSION>(Address(), port_);
    session->SetData(tokenLength, options_.token.data());
    return session;
}

void ProxyPeer::SetStationId(BYTE id) {
    std::lock_guard<std::mutex> hold(lock_);
    options_.stationId = id;
}

// Takes no lock, because Handle calls it while holding lock_, which is not recursive. That works
// as long as the token stays unchanged after construction.
std::array<BYTE, 4> ProxyPeer::ExpectedAnswer() const {
    std::array<BYTE, 4> answer{};
    ComputeValidationAnswer(options_.token.data(), answer.data());
    return answer;
}

void ProxyPeer::Run() {
    const auto end = std::chrono::steady_clock::now() + kProxyPeerMaxLife;
    std::vector<BYTE> buffer(4096);
    for (int count = 0; !stop_ && count < kProxyPeerMaxDatagrams && std::chrono::steady_clock::now() < end;) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(static_cast<int>(socket_), &readable);
        // 10 ms, so that an idle loop soon sees stop_ and the destructor's join is short.
        timeval timeout{0, 10000};
        if (select(static_cast<int>(socket_) + 1, &readable, nullptr, nullptr, &timeout) <= 0) continue;
        // Marked before recvfrom empties the queue; otherwise Drained could find the socket empty
        // while a datagram was still on its way to Handle.
        HandlingMark mark(handling_);
        sockaddr_in from{};
        int fromLength = sizeof from;
        const int received = recvfrom(socket_, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()),
                                      0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        if (received <= 0) continue;
        ++count;
        const int length = UnscrambleDatagram(buffer.data(), received);
        // Such a datagram has counted towards the loop's bound but not in received_. Handle can
        // therefore rely on a first byte being there.
        if (length <= 0) continue;
        Handle(from, std::vector<BYTE>(buffer.begin(), buffer.begin() + length));
    }
}

// Callers hold lock_. The default options give 04 03 00 45 23 5A C3; a reply length of 5 stops
// after the muid, and the clamp keeps at least the first two bytes.
std::vector<BYTE> ProxyPeer::Reply(BYTE stationId) const {
    std::vector<BYTE> reply{4,
                            stationId,
                            0,
                            static_cast<BYTE>(options_.muid & 0xFF),
                            static_cast<BYTE>(options_.muid >> 8),
                            options_.tail[0],
                            options_.tail[1]};
    reply.resize(static_cast<std::size_t>(std::clamp(options_.replyLength, 2, 7)));
    return reply;
}

// Works in two steps: under the lock it records the datagram and decides what to send, and after
// releasing it sends, since SendOn takes the same lock.
void ProxyPeer::Handle(const sockaddr_in& from, std::vector<BYTE> datagram) {
    std::vector<BYTE> reply;
    bool validated = false;
    std::vector<BYTE> packet;
    {
        std::lock_guard<std::mutex> hold(lock_);
        ++received_;
        const BYTE kind = datagram[0];
        // A first byte of 1 with any other length ends up in others_ and is not counted as a
        // request.
        if (kind == 1 && datagram.size() == 10) {
            ++requests_;
            // Kept before the token is checked, so that a client with a wrong token can be
            // answered too.
            client_ = from;
            haveClient_ = true;
            bool good = true;
            // Unmapping depends on the byte's position, so each byte is undone with its own index.
            for (int i = 0; i < 8; ++i)
                if (UnmapSessionTokenByte(datagram[1 + static_cast<std::size_t>(i)], i) !=
                    options_.token[static_cast<std::size_t>(i)])
                    good = false;
            if (!good) ++wrongTokens_;
            // A wrong token is answered with station id 0, not with silence. With answerRequests
            // off the reply stays empty and nothing is sent.
            if (options_.answerRequests) reply = Reply(good ? options_.stationId : 0);
            validated = good && options_.answerRequests;
        } else if (kind == 3) {
            // Counts malformed answers as well; only goodAnswers_ depends on the contents.
            ++answers_;
            lastAnswer_ = datagram;
            const auto expected = ExpectedAnswer();
            const bool tail = options_.replyLength >= 7;
            // The size test comes first and guards the reads after it. Bytes 1 to 4 are the
            // computed answer, byte 5 is not checked, and bytes 6 and 7 must repeat the tail, or
            // be zero if the reply was too short to carry it.
            const bool good = datagram.size() == 8 && std::equal(expected.begin(), expected.end(), datagram.begin() + 1) &&
                              datagram[6] == (tail ? options_.tail[0] : 0) &&
                              datagram[7] == (tail ? options_.tail[1] : 0);
            if (good) ++goodAnswers_;
        } else if (kind >= 15) {
            // Undoes the raise: 18 on the wire is recorded as 3. The session's copy is taken
            // before the datagram moves into the records.
            datagram[0] = static_cast<BYTE>(kind - 15);
            if (session_) packet = datagram;
            gameData_.push_back(std::move(datagram));
        } else {
            others_.push_back(std::move(datagram));
        }
    }
    // The session layer runs outside the peer's lock: its answers come back through
    // SendToClient, which takes it.
    if (session_ && validated) {
        // The station exists before the client hears it is validated, so that its
        // first packet is not dropped.
        BYTE station = sessionStation_;
        session_->Notify(NETMESSAGEOBJECTNOTIFY_STATIONCONNECTED, &station, 1);
        // Station, zero, then the muid low byte first: 0x2345 goes in as 45 23.
        BYTE muid[4] = {station, 0, static_cast<BYTE>(options_.muid & 0xFF), static_cast<BYTE>(options_.muid >> 8)};
        session_->Notify(NETMESSAGEOBJECTNOTIFY_MUID, muid, sizeof muid);
    }
    if (!reply.empty()) SendToClient(reply);
    if (session_ && !packet.empty()) {
        NETMESSAGE message{static_cast<std::int32_t>(packet.size()), packet.data(), sessionStation_};
        session_->NetUpdate(sessionStation_, &message);
    }
    // Comes last, so that a waiter woken here also finds what the session layer did with the
    // packet.
    changed_.notify_all();
}

GAMENETMGR* ProxyPeer::SessionLayer() { return session_.get(); }

void ProxyPeer::SessionTurn() {
    if (session_) session_->Turn();
}

// Taken by value, which gives the descriptor writable bytes that last until the call returns.
// False without a session or for an empty message.
bool ProxyPeer::SessionSend(std::vector<BYTE> message, std::uint16_t flags) {
    if (!session_ || message.empty()) return false;
    NETMESSAGE descriptor{static_cast<std::int32_t>(message.size()), message.data(), sessionStation_};
    return session_->SendToStation(sessionStation_, &descriptor, 100, flags);
}

bool ProxyPeer::SessionFlush() { return session_ && session_->FlushSend(); }

int ProxyPeer::Received() const {
    std::lock_guard<std::mutex> hold(lock_);
    return received_;
}

// The flag is read on both sides of the socket: a datagram taken between the two
// reads is seen as being handled.
bool ProxyPeer::Drained() const { return !handling_ && SocketEmpty(socket_) && !handling_; }

bool ProxyPeer::SendOn(SOCKET s, const std::vector<BYTE>& datagram) {
    if (silent_ || s == INVALID_SOCKET) return false;
    sockaddr_in to{};
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!haveClient_) return false;
        // The address is copied so that the lock is not held during scrambling and sendto.
        to = client_;
    }
    std::vector<BYTE> scrambled;
    if (!ScrambleDatagram(datagram.data(), static_cast<int>(datagram.size()), scrambled)) return false;
    return sendto(s, reinterpret_cast<const char*>(scrambled.data()), static_cast<int>(scrambled.size()), 0,
                  reinterpret_cast<const sockaddr*>(&to), sizeof to) == static_cast<int>(scrambled.size());
}

bool ProxyPeer::SendToClient(const std::vector<BYTE>& datagram) { return SendOn(socket_, datagram); }

bool ProxyPeer::SendFromStranger(const std::vector<BYTE>& datagram) { return SendOn(stranger_, datagram); }

bool ProxyPeer::SendGameData(std::vector<BYTE> message) {
    if (message.empty()) return false;
    // The sum is cut to a byte: 3 leaves as 18, but a first byte above 240 would wrap below 15 and
    // no longer count as game data.
    message[0] = static_cast<BYTE>(message[0] + 15);
    return SendToClient(message);
}

// Can be sent unasked and with any station id; it touches neither the counters nor the session
// layer.
bool ProxyPeer::SendValidateReply(BYTE stationId) {
    std::vector<BYTE> reply;
    {
        std::lock_guard<std::mutex> hold(lock_);
        reply = Reply(stationId);
    }
    return SendToClient(reply);
}

bool ProxyPeer::WaitFor(const std::function<bool()>& done, int timeoutMs) {
    // done() may read the records, so it runs without the lock; the short waits
    // cover a change between the check and the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Checked before the deadline, so a timeout of 0 still gets one check and a change during
        // the last wait still counts.
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait_for(hold, std::chrono::milliseconds(5));
    }
}

// Includes the requests with a wrong token.
int ProxyPeer::Requests() const {
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
}

int ProxyPeer::RequestsWithWrongToken() const {
    std::lock_guard<std::mutex> hold(lock_);
    return wrongTokens_;
}

int ProxyPeer::Answers() const {
    std::lock_guard<std::mutex> hold(lock_);
    return answers_;
}

int ProxyPeer::GoodAnswers() const {
    std::lock_guard<std::mutex> hold(lock_);
    return goodAnswers_;
}

std::vector<BYTE> ProxyPeer::LastAnswer() const {
    std::lock_guard<std::mutex> hold(lock_);
    return lastAnswer_;
}

// Returns a copy, which stays valid while the peer's thread goes on appending.
std::vector<std::vector<BYTE>> ProxyPeer::GameData() const {
    std::lock_guard<std::mutex> hold(lock_);
    return gameData_;
}

std::vector<std::vector<BYTE>> ProxyPeer::Others() const {
    std::lock_guard<std::mutex> hold(lock_);
    return others_;
}

DWORD ProxyPeer::ClientAddress() const {
    std::lock_guard<std::mutex> hold(lock_);
    // Left in network order, as the socket address holds it, while ClientPort converts to host
    // order.
    return haveClient_ ? client_.sin_addr.s_addr : 0;
}

WORD ProxyPeer::ClientPort() const {
    std::lock_guard<std::mutex> hold(lock_);
    return haveClient_ ? ntohs(client_.sin_port) : 0;
}

}  // namespace testsupport
