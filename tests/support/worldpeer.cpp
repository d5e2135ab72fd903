/*
 * Plays the two servers a game client talks to in tests: a login host and a world server. The host
 * checks a login, answers it by script and hands out the world server's address and token. The
 * client proves that token to the world server, whose thread feeds the client's datagrams into a
 * session and sends replies through the same session. Both peers record traffic under a mutex for
 * tests to read, while a second, recursive mutex guards the session. Later events are queued and
 * run by the world thread with no lock held. A last class joins the two servers and names worlds
 * at chosen moments.
 */
#include "tests/support/worldpeer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>

#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"
#include "net/scramble.h"
#include "net/sessiontoken.h"
#include "tests/support/loopbacksocket.h"
#include "tests/support/peerbytes.h"
#include "tests/support/secondplayer.h"
#include "tests/support/stubconnection.h"
#include "tests/support/turnedsession.h"

namespace testsupport {

namespace {

// A day in hundredths of a second, 24 * 60 * 60 * 100. TimeOfDay wraps at this value.
constexpr std::uint32_t kWorldPeerDayUnits = 8640000;
constexpr int kWorldPeerTurnMs = 125;
// The longest one wait in select lasts, so a stop request, a due timer or a queued event is
// noticed about this soon even when the client is quiet.
constexpr int kWorldPeerPollMs = 10;
constexpr int kWorldPeerSyncWaitMs = 250;  // a sync request without its time request is answered after this
// These first bytes mark datagrams that bypass the session. Game data starts at 15, so a session
// packet of type 4 travels as 19 and cannot be taken for the validation reply, whose first byte is
// 4.
constexpr BYTE kWorldPeerValidateRequest = 1;
constexpr BYTE kWorldPeerValidateAnswer = 3;
constexpr BYTE kWorldPeerValidateReply = 4;
constexpr BYTE kWorldPeerGoodbye = 8;
constexpr BYTE kWorldPeerGameData = 15;  // game data travels with its first byte raised by this
// One byte of type, two of request number, one of connection id, four of character id, one of
// kind, two of entity, four of target world and four of value: 19.
constexpr std::size_t kWorldPeerChangeRequestSize = 19;
constexpr std::size_t kWorldPeerCharacterRecordSize = 69;

// Whether a game packet (type 4, a 5-byte head, then [u16 size][message] entries, a
// guaranteed one behind [3][u16 number]) carries the session's final message.
bool WorldPeerHoldsFinalMessage(const std::vector<BYTE>& packet) {
    // A packet that lacks its whole head, or is of another type, holds no entries to look at.
    if (packet.size() < 5 || packet[0] != 4) return false;
    for (std::size_t at = 5; at + 2 <= packet.size();) {
        const std::size_t size = packet[at] | static_cast<std::size_t>(packet[at + 1]) << 8;
        at += 2;
        // A size that runs past the packet ends the scan, so the reads below stay inside the bytes
        // and the position never passes the end.
        if (size > packet.size() - at) return false;
        std::size_t body = at;
        std::size_t left = size;
        // The numbered forms put three bytes before the message. An entry of size 6 that starts 3,
        // 1, 0 leaves three bytes, and the fourth byte is the one compared with the final
        // message's type.
        if (left >= 3 && (packet[body] == 2 || packet[body] == 3)) {
            body += 3;
            left -= 3;
        }
        // The length counts as well as the type: a longer message that begins with the same byte
        // is not the final one.
        if (left == 3 && packet[body] == NETMGRMSG_FINALMSG) return true;
        at += size;
    }
    return false;
}

std::string WorldPeerAddressText(DWORD address, WORD port) {
    // The address is in network order, so its bytes in memory are the dotted parts from left to
    // right, whatever the machine's own byte order.
    const auto* b = reinterpret_cast<const BYTE*>(&address);
    return std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]) +
           ":" + std::to_string(port);
}

// Whole units; whatever a client sends (not a number, out of range) prints.
std::string WorldPeerPosition(const std::array<float, 3>& p) {
    std::string out;
    for (std::size_t i = 0; i < 3; ++i) {
        // The largest float prints as 39 digits, and a sign and the closing zero still fit.
        char text[64];
        std::snprintf(text, sizeof text, "%.0f", static_cast<double>(p[i]));
        out += (i ? "," : "") + std::string(text);
    }
    return out;
}

// The view an update carries, pitch and yaw in degrees as the client sends them (the roll
// is never used), at the line's end so that what comes before reads as it always did.
std::string WorldPeerHeading(const std::array<float, 3>& angles) {
    // Angles of 10, 90, 0 give " heading 90.0 pitch 10.0": the yaw at index 1 is printed before
    // the pitch at index 0.
    char text[96];
    std::snprintf(text, sizeof text, " heading %.1f pitch %.1f", static_cast<double>(angles[1]),
                  static_cast<double>(angles[0]));
    return text;
}

std::string WorldPeerHex(BYTE value) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value);
    return text;
}

const char* WorldPeerAnswerName(NetHostAnswer answer) {
    switch (answer) {
    case NetHostAnswer::Accept:
        return "accepted";
    case NetHostAnswer::Reject:
        return "rejected";
    case NetHostAnswer::Wait:
        return "told to wait";
    // Leaves the switch instead of returning, so that a value outside the enumeration gets a name
    // too and no path ends without one.
    case NetHostAnswer::Silent:
        break;
    }
    return "left unanswered";
}

// The world server's connection under the session layer: packets leave as game data to
// the one client over the peer's socket.
class WorldPeerConnection : public StubConnection {
public:
    WorldPeerConnection(std::function<bool(const std::vector<BYTE>&)> send, BYTE station)
        : send_(std::move(send)), station_(station) {}

    // Only the client's station has an address, the loopback one in network order; every other
    // station answers 0.
    DWORD GetStationAddress(int station) override { return station == station_ ? 0x0100007Fu : 0; }
    BYTE GetConnectionId() override { return 0; }
    bool SendPacket(int station, NETMESSAGE* message) override {
        // Station 255 is taken beside the client's own. With a single client both lead to the same
        // address.
        if (station != station_ && station != 255) return false;
        if (!message || !message->data || message->length <= 0) return false;
        // The first byte is raised in a copy, so the session's own buffer keeps the packet as it
        // was.
        std::vector<BYTE> datagram(message->data, message->data + message->length);
        // Handle takes the same amount off on the way in.
        datagram[0] = static_cast<BYTE>(datagram[0] + kWorldPeerGameData);
        return send_(datagram);
    }

private:
    std::function<bool(const std::vector<BYTE>&)> send_;
    BYTE station_;
};

}  // namespace

// --- the NetHost

NetHostPeer::NetHostPeer(NetHostPeerOptions options) : options_(std::move(options)) {
    // Login picks an entry by an index held to size - 1, so the list must never be empty.
    // SetAnswers keeps the same rule.
    if (options_.answers.empty()) options_.answers.push_back(NetHostAnswer::Accept);
    LinkPeerOptions link;
    link.listenPort = options_.port;
    link.maxConnections = options_.maxConnections;
    link.totalConnections = options_.totalConnections;
    link.registerMs = options_.registerMs;
    link.idleMs = options_.idleMs;
    link.lifetimeMs = options_.lifetimeMs;
    link.onMessage = [this](const std::vector<BYTE>& message) { OnMessage(message); };
    link.onConnection = [this](int connection, bool opened) { OnConnection(connection, opened); };
    // The answers are in place before the link exists, since its callbacks can use them from here
    // on.
    link_ = std::make_unique<LinkPeer>(std::move(link));
    if (options_.characterServer) {
        LoginPeerOptions character = *options_.characterServer;
        // Replaces whatever log the character options held, and keeps its own copy of the
        // function, so the lines of both servers end up in one log with a prefix to tell them
        // apart.
        character.log = [log = options_.log](const std::string& line) {
            if (log) log("character server: " + line);
        };
        characterServerOwned_ = std::make_unique<LoginPeer>(std::move(character), *link_);
        // The link's callbacks load this pointer and take null to mean that there is no character
        // server, so it is set only when the server is complete.
        characterServer_ = characterServerOwned_.get();
    }
}

// The link's threads go first: they call into the character server, and into this
// peer, which reaches the link through link_ until they are done.
NetHostPeer::~NetHostPeer() {
    link_->Stop();
    link_.reset();
}

// Later acceptances carry the new values, while those already sent stand. Address, port and token
// change under one lock, and acceptances are built under the same lock, so no message mixes old
// and new.
void NetHostPeer::SetWorldServer(std::uint32_t address, std::uint32_t port, const std::array<BYTE, 8>& token) {
    std::lock_guard<std::mutex> lock(mutex_);
    options_.worldServerAddress = address;
    options_.worldServerPort = port;
    options_.token = token;
}

void NetHostPeer::SetAnswers(std::vector<NetHostAnswer> answers) {
    std::lock_guard<std::mutex> lock(mutex_);
    // An empty list becomes a single acceptance, and the script starts again from its first entry.
    options_.answers = answers.empty() ? std::vector<NetHostAnswer>{NetHostAnswer::Accept} : std::move(answers);
    answered_ = 0;
}

std::vector<BYTE> NetHostPeer::AcceptedMessage(std::uint32_t clientId, std::uint32_t characterId, std::uint32_t address,
                                               std::uint32_t port, const std::array<BYTE, 8>& token) {
    // Two bytes lie between the address and the token.
    PeerWriter out;
    // Two bytes of kind and four 32-bit values make 18, the gap makes 20, and the token fills
    // bytes 20 to 27.
    out.U8(kType).U8(kAcceptedKind).U32(clientId).U32(characterId).U32(address).U32(port).U16(0);
    for (BYTE b : token) out.U8(b);
    return out.Take();
}

std::vector<BYTE> NetHostPeer::RejectedMessage(BYTE reason, const std::string& text) {
    // The text runs to its closing zero, so no length goes with it.
    return PeerWriter().U8(kType).U8(kRejectedKind).U8(reason).Text(text, true).Take();
}

std::vector<BYTE> NetHostPeer::WorldNameMessage(const NetHostWorld& world) {
    return PeerWriter()
        .U8(kType)
        .U8(kWorldNameKind)
        .U32(world.id)
        .U32(world.valueA)
        .U32(world.valueB)
        .Text(world.name, true)
        .Take();
}

std::vector<BYTE> NetHostPeer::ChatMessage(std::uint32_t sender, BYTE channel, BYTE faction, const std::string& name,
                                           const std::string& text) {
    // One byte carries the length. A name of 256 letters would be announced as 0 and its letters
    // read as the chat text, hence the cut.
    const std::string kept = name.substr(0, 255);
    return PeerWriter()
        .U8(kType)
        .U8(kChatKind)
        .U32(sender)
        .U8(static_cast<BYTE>(kept.size()))
        .U8(channel)
        .U8(faction)
        .Text(kept, false)
        .Text(text, false)
        .Take();
}

// Builds the message that Login takes apart. The password's length stands at 22 and the name's at
// 24, yet the name's bytes come before the password's.
std::vector<BYTE> NetHostPeer::LoginMessage(std::uint32_t localAddress, std::uint32_t localPort,
                                            const std::array<BYTE, 8>& salt, std::uint32_t characterSlot,
                                            const std::string& user, const std::string& password) {
    BYTE scrambled[kMaxScrambled] = {};
    const int p = ScramblePassword(reinterpret_cast<const BYTE*>(password.data()), static_cast<int>(password.size()),
                                   salt.data(), 1, scrambled, static_cast<int>(kMaxScrambled));
    PeerWriter out;
    out.U8(kType).U8(kLoginKind).U32(localAddress).U32(localPort);
    for (BYTE b : salt) out.U8(b);
    // When scrambling gives nothing or a negative result the length is sent as 0 and no password
    // bytes follow, so the message still reads as whole.
    out.U32(characterSlot).U16(static_cast<std::uint16_t>(std::max(p, 0)));
    // The count includes the closing zero: the user "abc" is announced as 4.
    out.U16(static_cast<std::uint16_t>(user.size() + 1)).Text(user, true);
    if (p > 0) out.Raw(std::vector<BYTE>(scrambled, scrambled + p));
    return out.Take();
}

void NetHostPeer::Log(const std::string& line) const {
    if (options_.log) options_.log(line);
}

// The records are brought up to date under the lock first, then the log, the character server and
// the test's handler are called without it. The mutex is not recursive, so a handler that asks
// this peer something would otherwise block itself.
void NetHostPeer::OnConnection(int connection, bool opened) {
    bool byClient = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!opened) {
            // The role goes with the connection, so a later one with the same number would not
            // inherit it.
            characterConnections_.erase(connection);
            // Zero stands for no login connection, and Target then falls back to the link's
            // current one.
            if (loginConnection_ == connection) loginConnection_ = 0;
        }
        // The link marks an end it did not make itself (this callback runs on the
        // connection's thread, so the link answers for this one).
        byClient = !opened && link_ && link_->RemoteClosed();
        if (byClient) ++closedByClient_;
    }
    Log("nethost connection " + std::to_string(connection) +
        (opened ? " opened" : byClient ? " closed by the client" : " closed"));
    // It hears of every connection, because at this point nothing tells which server the client
    // means to talk to.
    if (LoginPeer* character = characterServer_.load()) character->TakeConnection(connection, opened);
    if (options_.onConnection) options_.onConnection(connection, opened);
}

void NetHostPeer::OnMessage(const std::vector<BYTE>& message) {
    // Sorted out by the two leading bytes alone, before the character server is asked. A damaged
    // login therefore still reaches Login, which records it as malformed.
    if (message.size() >= 2 && message[0] == kType && message[1] == kLoginKind) {
        Login(message);
        return;
    }
    // The character server's requests; its gameplay settings only on a connection that
    // logged in there, the NetHost's own on the world client's.
    if (LoginPeer* character = characterServer_.load(); character && LoginPeer::Speaks(message)) {
        // A request of this type marks the connection as the character server's. A gameplay
        // request on a connection without that mark is not taken here and goes on to the NetHost's
        // own answer below.
        bool take = message[0] == LoginPeer::kRequestType;
        const int connection = link_->CurrentConnection();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (take) characterConnections_.insert(connection);
            take = take || characterConnections_.count(connection) > 0;
        }
        if (take) {
            character->Take(message);
            return;
        }
    }
    if (message.size() == 2 && message[0] == LoginPeer::kGameplayType && message[1] == 3) {
        std::vector<std::pair<std::uint32_t, float>> pairs;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++gameplayRequests_;
            // Copied out, because Send takes the same mutex and must be called with it free.
            pairs = options_.gameplaySettings;
        }
        Send(LoginPeer::GameplayMessage(1, pairs), "gameplay settings: " + std::to_string(pairs.size()) + " pairs");
        return;
    }
    // Logged before it is recorded, so that a test that sees the record finds the line.
    Log("nethost message of " + std::to_string(message.size()) + " bytes, type " +
        (message.empty() ? std::string("none") : std::to_string(message[0])));
    std::lock_guard<std::mutex> lock(mutex_);
    others_.push_back(message);
}

void NetHostPeer::Login(const std::vector<BYTE>& message) {
    const PeerReader in(message);
    NetHostLogin record;
    std::uint16_t u = 0;
    std::vector<BYTE> salt;
    std::vector<BYTE> nameField;
    std::vector<BYTE> scrambled;
    // Each read is tried only when those before it held, so the name's last byte is looked at only
    // once the name is known to have one. The size must match exactly: a name field of 4 and 5
    // scrambled bytes need kLoginHeader + 9. The name must end in its only zero, so nothing can
    // hide behind an early one.
    const bool whole = in.U32(2, record.localAddress) && in.U32(6, record.localPort) && in.Bytes(10, 8, salt) &&
                       in.U32(18, record.characterSlot) && in.U16(22, record.scrambledLength) && in.U16(24, u) &&
                       u >= 1 && record.scrambledLength <= kMaxScrambled && in.Bytes(kLoginHeader, u, nameField) &&
                       in.Bytes(kLoginHeader + u, record.scrambledLength, scrambled) &&
                       in.Size() == kLoginHeader + u + record.scrambledLength && nameField.back() == 0 &&
                       std::find(nameField.begin(), nameField.end(), BYTE{0}) == nameField.end() - 1;
    if (!whole) {
        Log("malformed nethost login of " + std::to_string(message.size()) + " bytes: ignored");
        std::lock_guard<std::mutex> lock(mutex_);
        malformed_.push_back(message);
        return;
    }
    std::copy(salt.begin(), salt.end(), record.salt.begin());
    // The closing zero is left out, so that the name compares equal to the account's.
    record.user.assign(nameField.begin(), nameField.end() - 1);
    // The salt's first byte picks the form: one scrambled byte per letter or two; a
    // letter of probe shows which.
    const BYTE probe = 'a';
    BYTE probed[2] = {};
    const bool wide = ScramblePassword(&probe, 1, record.salt.data(), 1, probed, 2) == 2;
    // A wide field that cannot be unscrambled counts as an empty password, not as a malformed
    // message, so the login is still recorded and answered.
    if (wide)
        record.password = LoginPeer::UnscrambleWide(scrambled, record.salt[0]).value_or(std::string());
    else
        record.password = LoginPeer::UnscrambleNarrow(scrambled, record.salt[0]);

    std::vector<BYTE> answer;
    std::string line;
    // Taken now, on the link's calling thread, and kept in the record so that the log and the
    // handler name the connection the login came on.
    record.connection = link_->CurrentConnection();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto account = std::find_if(options_.accounts.begin(), options_.accounts.end(),
                                          [&](const LoginAccount& a) { return a.user == record.user; });
        record.credentialsGood = account != options_.accounts.end() && account->password == record.password;
        // The last entry repeats. With Wait and Accept listed, the first login is told to wait and
        // the second, third and later ones are accepted.
        NetHostAnswer chosen = options_.answers[std::min(answered_, options_.answers.size() - 1)];
        // Counted before the credentials are looked at, so a login with a wrong password uses up
        // an entry of the script too.
        ++answered_;
        if (!record.credentialsGood) chosen = NetHostAnswer::Reject;
        record.answer = chosen;
        switch (chosen) {
        case NetHostAnswer::Accept:
            answer = AcceptedMessage(options_.clientId, options_.characterId, options_.worldServerAddress,
                                     options_.worldServerPort, options_.token);
            break;
        case NetHostAnswer::Reject:
            // The reason byte is the same either way; the scripted text is kept for logins whose
            // credentials were good.
            answer = record.credentialsGood ? RejectedMessage(options_.rejectReason, options_.rejectText)
                                            : RejectedMessage(options_.rejectReason, "Wrong user name or password");
            break;
        case NetHostAnswer::Wait:
            answer = WaitMessage();
            break;
        case NetHostAnswer::Silent:
            break;
        }
        // Only an accepted login makes its connection the target of later messages that answer
        // nothing, such as world names and chat.
        if (chosen == NetHostAnswer::Accept) loginConnection_ = record.connection;
        // Recorded before the answer goes out, so a test that sees the client react finds the
        // login here.
        logins_.push_back(record);
        line = "nethost login of \"" + record.user + "\", character slot " + std::to_string(record.characterSlot) +
               " on connection " + std::to_string(record.connection) + ": " +
               (record.credentialsGood ? "" : "bad credentials, ") + WorldPeerAnswerName(chosen);
        if (chosen == NetHostAnswer::Accept)
            line += " as client " + std::to_string(options_.clientId) + ", world server " +
                    WorldPeerAddressText(options_.worldServerAddress, static_cast<WORD>(options_.worldServerPort));
    }
    Log(line);
    // A silent answer leaves this empty and nothing is sent. The handler below is called all the
    // same, and is told that the login was not accepted.
    if (!answer.empty()) Send(answer, "");
    if (options_.onLogin) options_.onLogin(record.connection, record.answer == NetHostAnswer::Accept);
}

bool NetHostPeer::Send(const std::vector<BYTE>& message, const std::string& what) {
    // Recorded first: the client may read the message before the send call returns.
    std::size_t at = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        at = sent_.size();
        sent_.push_back(message);
    }
    // Target locks the mutex itself, so this call must stay outside the block above.
    const bool sent = link_->SendMessage(Target(), message);
    if (!sent) {
        std::lock_guard<std::mutex> lock(mutex_);
        sent_.erase(sent_.begin() + static_cast<std::ptrdiff_t>(at));
    }
    if (!what.empty()) Log(std::string(sent ? "nethost sent " : "nethost could not send ") + what);
    return sent;
}

int NetHostPeer::Target() const {
    // Within a link callback the answer goes back to the connection that called. Outside one, the
    // logged-in world client is preferred while it is still connected, and the link's current
    // connection is the last resort.
    if (const int calling = link_->CallingConnection()) return calling;
    int login = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        login = loginConnection_;
    }
    // Others may have opened since the world client's: they must not get its messages.
    return login != 0 && link_->Connected(login) ? login : link_->CurrentConnection();
}

// Sends the acceptance unasked, whatever the script says. It neither uses up an answer nor adds a
// login.
bool NetHostPeer::SendAccepted() {
    std::vector<BYTE> message;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        message = AcceptedMessage(options_.clientId, options_.characterId, options_.worldServerAddress,
                                  options_.worldServerPort, options_.token);
    }
    return Send(message, "accepted");
}

bool NetHostPeer::SendRejected(BYTE reason, const std::string& text) {
    return Send(RejectedMessage(reason, text), "rejection " + std::to_string(reason));
}

bool NetHostPeer::SendWait() { return Send(WaitMessage(), "wait"); }

bool NetHostPeer::SendWorldName(const NetHostWorld& world) {
    std::size_t at = 0;
    {
        // Noted ahead of the send, as Send does with the bytes, so that a client's reaction to the
        // name never comes before the record of it.
        std::lock_guard<std::mutex> lock(mutex_);
        at = named_.size();
        named_.push_back(world);
    }
    const bool sent = Send(WorldNameMessage(world), "world name \"" + world.name + "\" (world " +
                                                        std::to_string(world.id) + ")");
    if (!sent) {
        std::lock_guard<std::mutex> lock(mutex_);
        named_.erase(named_.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return sent;
}

bool NetHostPeer::SendWorld(std::uint32_t id) {
    std::optional<NetHostWorld> world;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The search goes on to the end, so of two worlds with the same id the later one is sent.
        // The entry is copied, which lets the lock go before the sending.
        for (const NetHostWorld& w : options_.worlds)
            if (w.id == id) world = w;
    }
    // An id that the options do not list is never put on the wire.
    if (!world) {
        Log("nethost knows no world " + std::to_string(id));
        return false;
    }
    return SendWorldName(*world);
}

bool NetHostPeer::SendChat(std::uint32_t sender, BYTE channel, BYTE faction, const std::string& name,
                           const std::string& text) {
    return Send(ChatMessage(sender, channel, faction, name, text), "chat line on channel " + std::to_string(channel));
}

bool NetHostPeer::SendMessage(const std::vector<BYTE>& message) {
    return Send(message, "message of " + std::to_string(message.size()) + " bytes");
}

// This and the accessors after it return copies made under the lock, so a test can walk the result
// while the link's threads go on adding.
std::vector<NetHostLogin> NetHostPeer::Logins() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return logins_;
}

std::vector<std::vector<BYTE>> NetHostPeer::Malformed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return malformed_;
}

std::vector<std::vector<BYTE>> NetHostPeer::Others() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return others_;
}

std::vector<std::vector<BYTE>> NetHostPeer::Sent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
}

std::vector<NetHostWorld> NetHostPeer::WorldsNamed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return named_;
}

int NetHostPeer::GameplayRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return gameplayRequests_;
}

int NetHostPeer::ClosedByClient() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return closedByClient_;
}

// --- the world server

// The server's session manager: host role, set up without sockets of its own; the
// peer's thread runs the send thread's turns. Whole game messages of the client go to
// the peer.
class WorldServerPeerSession : public TurnedSession {
public:
    explicit WorldServerPeerSession(WorldServerPeer& peer) : peer_(peer), messages_(peer) {}

    bool Open(BYTE station) {
        if (!Init(nullptr)) return false;
        // Closes the circle with the peer: packets the session sends leave through SendDatagram,
        // and whole messages it puts together arrive at OnGameMessage by way of the receiver set
        // next.
        connectionManager = std::make_unique<WorldPeerConnection>(
            [this](const std::vector<BYTE>& datagram) { return peer_.SendDatagram(datagram); }, station);
        receiver = &messages_;
        BeginSession(HostRingSize, RoleHost, 0);
        return true;
    }

private:
    class Messages : public NETMESSAGEOBJECT {
    public:
        explicit Messages(WorldServerPeer& peer) : peer_(peer) {}
        // Runs while Handle holds sessionMutex_ around the session's own NetUpdate. The answers
        // OnGameMessage sends lock that mutex again on the same thread, which is why it has to be
        // a recursive one.
        bool NetUpdate(BYTE station, NETMESSAGE* message) override {
            if (!message || !message->data || message->length <= 0) return false;
            // Empty messages were turned away above, so OnGameMessage may read the first byte
            // without a check. It gets its own copy of the bytes.
            peer_.OnGameMessage(station, std::vector<BYTE>(message->data, message->data + message->length));
            return true;
        }
        int Notify(BYTE, void*, int) override { return 0; }

    private:
        WorldServerPeer& peer_;
    };

    WorldServerPeer& peer_;
    Messages messages_;
};

WorldServerPeer::WorldServerPeer(WorldServerPeerOptions options) : options_(std::move(options)) {
    // Change answers are picked by an index held to size - 1, so at least one must exist.
    if (options_.changeAnswers.empty()) options_.changeAnswers.push_back(ChangeAnswer{});
    if (options_.characterRecord.empty()) {
        options_.characterRecord.assign(kWorldPeerCharacterRecordSize, 0);
        // The record's position lies at 7 of the message, 4 of the record.
        for (std::size_t i = 0; i < 3; ++i) {
            // Each coordinate is written low byte first. A first coordinate of 1.0 has the bits
            // 0x3F800000 and is stored as 00 00 80 3F in record bytes 4 to 7; the other two follow
            // at 8 and 12.
            std::uint32_t bits = 0;
            std::memcpy(&bits, &options_.characterPosition[i], sizeof bits);
            for (std::size_t b = 0; b < 4; ++b)
                options_.characterRecord[4 + 4 * i + b] = static_cast<BYTE>(bits >> (8 * b) & 0xFF);
        }
    }
    // A record given by a test is cut or filled with zeros to the fixed size, so the extra bytes
    // always start at the same place in the message.
    options_.characterRecord.resize(kWorldPeerCharacterRecordSize, 0);
    start_ = std::chrono::steady_clock::now();
    WSADATA data{};
    // Remembered so that the destructor cleans up only after a start-up that worked, which keeps
    // Winsock's count even.
    started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    // Port 0 takes any free port and reports it in port_. Another number asks for that very port.
    if (options_.port == 0) {
        socket_ = LoopbackDatagramSocket(&port_);
    } else {
        socket_ = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        at.sin_port = htons(options_.port);
        if (socket_ != INVALID_SOCKET && bind(socket_, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
            // With the socket marked invalid no thread is started and port_ is not set to the
            // requested number.
            closesocket(socket_);
            socket_ = INVALID_SOCKET;
        }
        if (socket_ != INVALID_SOCKET) port_ = options_.port;
    }
    session_ = std::make_unique<WorldServerPeerSession>(*this);
    if (!session_->Open(options_.stationId)) session_.reset();
    // Started last, since Run uses the socket, the session and the start time from its first pass.
    // A peer without a socket or a session exists but hears nothing.
    if (socket_ != INVALID_SOCKET && session_) thread_ = std::thread([this] { Run(); });
}

WorldServerPeer::~WorldServerPeer() {
    // The thread goes first because it uses both the session and the socket. It looks at the flag
    // once a pass, after the current wait and any events still running.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    {
        std::lock_guard<std::recursive_mutex> hold(sessionMutex_);
        // The session sends through the peer's socket, so it is closed and destroyed before the
        // socket is.
        if (session_) session_->CloseSession();
        session_.reset();
    }
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
    if (started_) WSACleanup();
}

void WorldServerPeer::Log(const std::string& line) const {
    if (options_.log) options_.log(line);
}

// Only queues. The loop runs the event at the end of a pass with neither mutex held, so it may
// send or call other methods of the peer. It must not wait for something the loop itself has to
// do, since it runs on the loop's thread.
void WorldServerPeer::Fire(std::function<void()> event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(event));
}

// Sends nothing to the client. The number is the label put on the messages, syncs, controls and
// movements recorded from now on.
void WorldServerPeer::SetWorld(std::uint32_t world) {
    std::lock_guard<std::mutex> lock(mutex_);
    world_ = world;
}

std::uint32_t WorldServerPeer::World() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return world_;
}

void WorldServerPeer::SetChangeAnswers(std::vector<ChangeAnswer> answers) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Unlike the login script, this one is not started again: the entry still follows the number
    // of changes so far. After two changes, the next one takes the new list's third entry, or its
    // last when it is shorter.
    options_.changeAnswers = answers.empty() ? std::vector<ChangeAnswer>{ChangeAnswer{}} : std::move(answers);
}

// A silenced type is still kept among the messages; only its answer is held back.
void WorldServerPeer::SetSilent(BYTE type, bool silent) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (silent)
        silent_.insert(type);
    else
        silent_.erase(type);
}

// Ten milliseconds make one unit. A clock set to 8639990 reads 10 after 200 ms, as 8639990 + 20
// passes the end of the day. The steady clock keeps it from jumping when the system time is
// changed.
std::uint32_t WorldServerPeer::TimeOfDay() const {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
    return static_cast<std::uint32_t>((options_.timeOfDay + static_cast<std::uint64_t>(elapsed) / 10) %
                                      kWorldPeerDayUnits);
}

void WorldServerPeer::Run() {
    const auto end = start_ + std::chrono::milliseconds(options_.lifetimeMs);
    auto nextTurn = std::chrono::steady_clock::now();
    std::vector<BYTE> buffer(4096);
    // One pass takes at most one datagram, then deals with an overdue sync, a due hand-over, the
    // session's turn and the queued events, in that order. The limits on time and datagrams end
    // the loop even if nobody destroys the peer.
    for (int count = 0; !stop_ && count < options_.maxDatagrams && std::chrono::steady_clock::now() < end;) {
        fd_set readable;
        // The call to select overwrites the set, so it is filled anew on each pass.
        FD_ZERO(&readable);
        FD_SET(static_cast<int>(socket_), &readable);
        timeval timeout{0, kWorldPeerPollMs * 1000};
        if (select(static_cast<int>(socket_) + 1, &readable, nullptr, nullptr, &timeout) > 0) {
            sockaddr_in from{};
            int fromLength = sizeof from;
            const int received = recvfrom(socket_, reinterpret_cast<char*>(buffer.data()),
                                          static_cast<int>(buffer.size()), 0, reinterpret_cast<sockaddr*>(&from),
                                          &fromLength);
            if (received > 0) {
                // Counts what arrived, including datagrams that turn out not to unscramble.
                ++count;
                const int length = UnscrambleDatagram(buffer.data(), received);
                // Nothing empty is passed on, so Handle can read the first byte straight away.
                if (length > 0) Handle(from, std::vector<BYTE>(buffer.begin(), buffer.begin() + length));
            }
        }
        const auto now = std::chrono::steady_clock::now();
        bool answerSync = false;
        std::uint32_t echo = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The usual sync is answered by the time request that follows it, which clears the
            // flag. This branch serves a client that sent none within 250 ms and uses the last
            // echo value seen.
            if (syncPending_ && now - syncPendingSince_ > std::chrono::milliseconds(kWorldPeerSyncWaitMs)) {
                syncPending_ = false;
                answerSync = true;
                echo = lastEcho_;
            }
        }
        // Called after the lock is gone, since AnswerSync takes the same mutex and then sends.
        if (answerSync) AnswerSync(echo);
        bool handOver = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (handOverDue_ && now >= handOverAt_) {
                // The due mark is spent even when the client is gone by now, in which case no
                // hand-over takes place.
                handOverDue_ = false;
                handOver = haveClient_;
            }
        }
        if (handOver) HandOver();
        if (now >= nextTurn) {
            // Counted from now and not from the time that was due, so a late pass does not bring
            // several turns in a row.
            nextTurn = now + std::chrono::milliseconds(kWorldPeerTurnMs);
            std::lock_guard<std::recursive_mutex> hold(sessionMutex_);
            if (session_) session_->Turn();
        }
        std::vector<std::function<void()>> events;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Taken out in one move and run below without the lock. An event that queues another
            // one does not lengthen this round: the new one waits for the next pass.
            events.swap(events_);
            changed_.notify_all();
        }
        for (const auto& event : events) event();
    }
}

bool WorldServerPeer::SendDatagram(const std::vector<BYTE>& datagram) {
    sockaddr_in to{};
    {
        // The session calls this with sessionMutex_ already held, so the order is sessionMutex_
        // first and mutex_ second. Nothing here takes sessionMutex_ while it holds mutex_; one
        // place that did could lock two threads against each other.
        std::lock_guard<std::mutex> lock(mutex_);
        if (!haveClient_) return false;
        // The address is copied so that the scrambling and sending need no lock.
        to = client_;
    }
    std::vector<BYTE> scrambled;
    if (!ScrambleDatagram(datagram.data(), static_cast<int>(datagram.size()), scrambled)) return false;
    // A datagram counts as sent only when all of its scrambled bytes were taken.
    return sendto(socket_, reinterpret_cast<const char*>(scrambled.data()), static_cast<int>(scrambled.size()), 0,
                  reinterpret_cast<const sockaddr*>(&to), sizeof to) == static_cast<int>(scrambled.size());
}

bool WorldServerPeer::SessionSend(std::vector<BYTE> message, std::uint16_t flags) {
    // An empty message has no type byte for the client to go by.
    if (message.empty()) return false;
    // Recorded first: the client may read the message before the send call returns.
    std::size_t at = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        at = sent_.size();
        sent_.push_back(message);
    }
    bool sent = false;
    {
        std::lock_guard<std::recursive_mutex> hold(sessionMutex_);
        // The station is active only between a good join and the client's leaving, so a send
        // outside that time fails without touching the session further.
        if (session_ && session_->IsStationActive(options_.stationId)) {
            // The descriptor points at the bytes of the by-value parameter, which stay alive until
            // the call returns.
            NETMESSAGE descriptor{static_cast<std::int32_t>(message.size()), message.data(), options_.stationId};
            sent = session_->SendToStation(options_.stationId, &descriptor, 100, flags);
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (!sent) sent_.erase(sent_.begin() + static_cast<std::ptrdiff_t>(at));
    changed_.notify_all();
    return sent;
}

bool WorldServerPeer::Send(const std::vector<BYTE>& message, std::uint16_t flags) {
    return SessionSend(message, flags);
}

// Stores only; the message goes out with the next SendQueued.
void WorldServerPeer::Queue(std::vector<BYTE> message) {
    std::lock_guard<std::mutex> lock(mutex_);
    queued_.push_back(std::move(message));
}

void WorldServerPeer::Queue(const std::vector<std::vector<BYTE>>& messages) {
    std::lock_guard<std::mutex> lock(mutex_);
    queued_.insert(queued_.end(), messages.begin(), messages.end());
}

std::size_t WorldServerPeer::SendQueued(std::uint16_t flags) {
    std::vector<std::vector<BYTE>> script;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The whole script is taken at once, so messages queued while it is being sent wait for
        // the next call.
        script.swap(queued_);
    }
    std::size_t sent = 0;
    for (const auto& message : script) {
        // Stops at the first message that cannot be sent, so the count returned is also the number
        // of leading messages that went out.
        if (!SessionSend(message, flags)) break;
        ++sent;
    }
    return sent;
}

std::size_t WorldServerPeer::QueuedCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queued_.size();
}

void WorldServerPeer::DropClient(bool tellClient) {
    // The goodbye must go before the client is forgotten, as SendDatagram refuses to send without
    // one.
    if (tellClient) SendDatagram({kWorldPeerGoodbye});
    int join = 0;
    bool had = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        had = haveClient_;
        haveClient_ = false;
        // An open sync, change or hand-over belongs to the client that is leaving. Left standing,
        // it would be carried over to the next one to join.
        syncPending_ = false;
        changeOpen_ = false;
        handOverArmed_ = handOverDue_ = false;
        awaitingProof_ = false;
        if (had && !joins_.empty()) {
            joins_.back().left = true;
            // Joins are numbered from 1, so the number of the newest join is the length of the
            // list.
            join = static_cast<int>(joins_.size());
        }
    }
    // With no client there is no station to close and nobody to report, as when the first request
    // arrives or the last one was refused.
    if (!had) return;
    {
        std::lock_guard<std::recursive_mutex> hold(sessionMutex_);
        if (session_ && session_->IsStationActive(options_.stationId)) {
            BYTE station = options_.stationId;
            // The session drops its state for the station, so the next join starts from a fresh
            // one.
            session_->Notify(NETMESSAGEOBJECTNOTIFY_STATIONDISCONNECTED, &station, 1);
        }
    }
    if (options_.onLeft) Fire([this, join] { options_.onLeft(join); });
}

// [4][station][0][muid lo][muid hi][tail0][tail1]; station 0 refuses the join.
std::vector<BYTE> WorldServerPeer::ValidateReply(BYTE station) const {
    // The low byte of the id goes first: 0x1234 leaves as 0x34, 0x12.
    return {kWorldPeerValidateReply, station, 0, static_cast<BYTE>(options_.muid & 0xFF),
            static_cast<BYTE>(options_.muid >> 8), options_.tail[0], options_.tail[1]};
}

void WorldServerPeer::HandOver() {
    {
        // The next world's server knows nothing of the numbers the last one used.
        std::lock_guard<std::recursive_mutex> hold(sessionMutex_);
        BYTE station = options_.stationId;
        // Closing and opening the station again is what gives it fresh numbering. The id notice
        // then follows just as it does at a first join.
        if (session_->IsStationActive(station))
            session_->Notify(NETMESSAGEOBJECTNOTIFY_STATIONDISCONNECTED, &station, 1);
        session_->Notify(NETMESSAGEOBJECTNOTIFY_STATIONCONNECTED, &station, 1);
        BYTE muid[4] = {station, 0, static_cast<BYTE>(options_.muid & 0xFF), static_cast<BYTE>(options_.muid >> 8)};
        session_->Notify(NETMESSAGEOBJECTNOTIFY_MUID, muid, sizeof muid);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++handOvers_;  // first: the client may answer before the send call returns
        syncPending_ = false;
        // From here Handle drops the client's game data until it has proved its token again.
        awaitingProof_ = true;
        staleDatagrams_ = 0;
    }
    const bool sent = SendDatagram(ValidateReply(options_.stationId));
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!sent) --handOvers_;
        changed_.notify_all();
    }
    Log(std::string("world server: ") + (sent ? "the next world's server validates the client" : "hand-over not sent"));
}

// False means that there was no client to send away.
bool WorldServerPeer::Disconnect() {
    bool present = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        present = haveClient_;
    }
    if (!present) return false;
    Log("world server disconnects the client");
    // Called with the mutex free, since DropClient locks it more than once.
    DropClient(true);
    std::lock_guard<std::mutex> lock(mutex_);
    changed_.notify_all();
    return true;
}

void WorldServerPeer::Handle(const sockaddr_in& from, std::vector<BYTE> datagram) {
    const BYTE kind = datagram[0];
    bool same = false;
    bool sameJoin = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Address and port are both compared in network order, just as the socket gave them.
        same = haveClient_ && from.sin_addr.s_addr == client_.sin_addr.s_addr && from.sin_port == client_.sin_port;
        // A refused join keeps its address too, so that its repeated requests stay one join.
        sameJoin = !joins_.empty() && !joins_.back().left && joins_.back().address == from.sin_addr.s_addr &&
                   joins_.back().port == ntohs(from.sin_port);
    }
    const std::string who = WorldPeerAddressText(from.sin_addr.s_addr, ntohs(from.sin_port));

    // Ten bytes: the kind, the eight mapped token bytes and one more that is not looked at.
    if (kind == kWorldPeerValidateRequest && datagram.size() == 10) {
        bool good = true;
        // Each token byte is unmapped by its own position before it is compared, so the same value
        // in two places may look different on the wire. One mismatch is enough to spoil the token.
        for (int i = 0; i < 8; ++i)
            if (UnmapSessionTokenByte(datagram[1 + static_cast<std::size_t>(i)], i) !=
                options_.token[static_cast<std::size_t>(i)])
                good = false;
        if (sameJoin) {
            // The client sends its request more than once; the join stands.
            std::lock_guard<std::mutex> lock(mutex_);
            if (!joins_.empty()) ++joins_.back().requests;
            // The repeat gets no new reply and leaves the station alone; only the count on the
            // join shows it.
            return;
        }
        // A request from elsewhere is a new join: the one before it is over.
        DropClient(false);
        WorldJoin join;
        join.address = from.sin_addr.s_addr;
        join.port = ntohs(from.sin_port);
        join.tokenGood = good;
        join.requests = 1;
        join.answered = true;  // taken back below should the reply not go
        int number = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The client is set before anything is sent, even when the token is wrong, because
            // SendDatagram needs an address for the refusal too.
            client_ = from;
            haveClient_ = true;
            // The replies are counted per join, so that the first sync of each join can be told
            // from later ones.
            joinSyncReplies_ = 0;
            world_ = 0;  // a new join is in no world until one is named
            joins_.push_back(join);
            number = static_cast<int>(joins_.size());
        }
        // Called directly and not queued, so whatever the handler does, such as naming the world,
        // is done before the client hears that it is validated. No lock is held, so it may call
        // the peer.
        if (good && options_.onJoining) options_.onJoining(number);
        if (good) {
            // The station exists before the client hears it is validated, so that its
            // first packet is not dropped.
            std::lock_guard<std::recursive_mutex> hold(sessionMutex_);
            BYTE station = options_.stationId;
            session_->Notify(NETMESSAGEOBJECTNOTIFY_STATIONCONNECTED, &station, 1);
            BYTE muid[4] = {station, 0, static_cast<BYTE>(options_.muid & 0xFF), static_cast<BYTE>(options_.muid >> 8)};
            session_->Notify(NETMESSAGEOBJECTNOTIFY_MUID, muid, sizeof muid);
        }
        // A wrong token is answered with station 0, and the session never learns of that client.
        const bool answered = SendDatagram(ValidateReply(good ? options_.stationId : 0));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!answered) joins_.back().answered = false;
            if (!good) haveClient_ = false;  // a refused client gets nothing more
        }
        Log("world server join " + std::to_string(number) + " from " + who + ": " +
            (good ? "token good, station " + std::to_string(options_.stationId) : std::string("wrong token, refused")));
        return;
    }
    if (!same) return;  // only the joined client is heard
    if (kind == kWorldPeerValidateAnswer) {
        std::array<BYTE, 4> expected{};
        ComputeValidationAnswer(options_.token.data(), expected.data());
        // The answer is eight bytes: the kind, four computed from the token, the station and the
        // two tail bytes. The size is tested first, so the indexes after it exist.
        const bool good = datagram.size() == 8 && std::equal(expected.begin(), expected.end(), datagram.begin() + 1) &&
                          datagram[5] == options_.stationId && datagram[6] == options_.tail[0] &&
                          datagram[7] == options_.tail[1];
        int number = 0;
        bool first = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            number = static_cast<int>(joins_.size());
            // After a hand-over the client proves itself again within the same join. This keeps
            // onJoined to one call for each join.
            first = good && !joins_.back().validated;
            if (good) joins_.back().validated = true;
            // Game data is let through to the session again from here.
            if (good) awaitingProof_ = false;
        }
        Log("world server join " + std::to_string(number) + ": " +
            (good ? "the client proved its token" : std::string("wrong validation answer")));
        if (first && options_.onJoined) Fire([this, number] { options_.onJoined(number); });
        return;
    }
    if (kind == kWorldPeerGoodbye) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++goodbyes_;
        }
        Log("world server: the client left");
        // The client knows that it left, so no goodbye goes back.
        DropClient(false);
        return;
    }
    if (kind >= kWorldPeerGameData) {
        bool stale = false;
        int count = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stale = awaitingProof_;
            // The count is taken under the lock and used for logging, so a burst of late datagrams
            // gives one line.
            if (stale) count = ++staleDatagrams_;
        }
        if (stale) {
            // Its numbers are the last session's: taken into the new one they would leave
            // a gap the client can never fill.
            if (count == 1) Log("world server: datagrams of the last world's session, dropped");
            return;
        }
        // Back to the session's own type: 19 becomes 4.
        datagram[0] = static_cast<BYTE>(kind - kWorldPeerGameData);
        // Looked at before the session takes the packet in, because the hand-over depends on the
        // final message having arrived.
        if (WorldPeerHoldsFinalMessage(datagram)) {
            bool handOver = false;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ++finals_;
                // Armed by an up-to-date report. A final message without one is counted and
                // nothing more.
                handOver = handOverArmed_;
                if (handOver) {
                    handOverArmed_ = false;
                    handOverDue_ = true;
                    // Left to the loop for later, so this very packet still goes to the old
                    // session below before the station is opened anew.
                    handOverAt_ =
                        std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.handOverDelayMs);
                }
            }
            Log(std::string("world server: the client shut its session down") +
                (handOver ? ", handed on to the next world" : ""));
        }
        std::lock_guard<std::recursive_mutex> hold(sessionMutex_);
        // A packet for a station that has been closed is dropped here.
        if (!session_ || !session_->IsStationActive(options_.stationId)) return;
        NETMESSAGE packet{static_cast<std::int32_t>(datagram.size()), datagram.data(), options_.stationId};
        session_->NetUpdate(options_.stationId, &packet);
    }
}

void WorldServerPeer::OnGameMessage(BYTE, const std::vector<BYTE>& message) {
    const PeerReader in(message);
    const BYTE type = message[0];
    bool silent = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded whatever its type, with the world and join at the time of arrival, so a test
        // can tell the messages of one world from those of the next.
        messages_.push_back({world_, static_cast<int>(joins_.size()), message});
        // Looked up once, so one message is treated the same way throughout even if a test changes
        // the setting meanwhile.
        silent = silent_.count(type) > 0;
        changed_.notify_all();
    }
    switch (type) {
    case 2: {
        std::uint32_t echo = 0;
        // The type and one 32-bit echo value, which goes back unchanged in the answer. Any other
        // length is left unanswered.
        if (message.size() != 5 || !in.U32(1, echo)) break;
        bool sync = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++timeRequests_;
            lastEcho_ = echo;
            // A waiting sync is answered along with the time request. If time requests are
            // silenced, the waiting sync is cleared without a reply as well.
            sync = syncPending_ && !silent;
            syncPending_ = false;
        }
        if (silent) break;
        AnswerTime(echo);
        if (sync) AnswerSync(echo);
        break;
    }
    case 32: {
        WorldSyncRequest request;
        if (!in.U32(1, request.clientId)) break;
        // Only the form of 16 bytes carries the checksum and its sum. Another length is logged as
        // a repeat, and those fields are not read.
        request.full = message.size() == 16;
        if (request.full) {
            for (std::size_t i = 0; i < 8; ++i) in.U8(5 + i, request.checksum[i]);
            in.U16(13, request.checksumSum);
        }
        std::uint32_t world = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            world = world_;
        }
        Log("world server: sync request of client " + std::to_string(request.clientId) + " in world " +
            std::to_string(world) + (request.full ? "" : " (again)") + (silent ? ", left unanswered" : ""));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            request.world = world;
            request.join = static_cast<int>(joins_.size());
            syncs_.push_back(request);
            if (!silent) {
                // Only noted here. The time request that follows brings the echo value for the
                // reply, and Run steps in if none comes.
                syncPending_ = true;
                syncPendingSince_ = std::chrono::steady_clock::now();
            }
        }
        break;
    }
    case worldpeermessages::kControlType: {
        std::optional<WorldControl> control = worldpeermessages::ReadControl(message);
        if (!control) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ++junkControls_;
            }
            Log("world server: control message of " + std::to_string(message.size()) + " bytes: too short, dropped");
            break;
        }
        // The kind and size only: a sub-type may carry a chat line.
        const std::string line = "world server: control message: sub-type " + std::to_string(control->subType) +
                                 ", " + std::to_string(message.size()) + " bytes, of actor " +
                                 std::to_string(control->actor);
        // Logged before it is recorded: a test that sees the record finds its lines.
        Log(line);
        if (const std::optional<std::string> shot = worldpeermessages::ShotRecord(message)) Log("world server: " + *shot);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The label is put on when the control is stored, since reading the bytes alone cannot
            // tell the world or the join.
            control->world = world_;
            control->join = static_cast<int>(joins_.size());
            controls_.push_back(std::move(*control));
        }
        break;
    }
    case worldpeermessages::kMovementType: {
        std::optional<WorldMovement> movement = worldpeermessages::ReadMovement(message);
        if (!movement) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ++junkMovements_;
            }
            // When the head is whole its mask tells how long the update ought to be, and the line
            // shows that length beside the real one. A shorter message has no mask to show.
            Log("world server: movement update of " + std::to_string(message.size()) + " bytes" +
                (message.size() >= worldpeermessages::kHeadSize
                     ? ": mask " + WorldPeerHex(message[3]) + " names " +
                           std::to_string(worldpeermessages::MovementSize(message[3])) + ", dropped"
                     : ": too short, dropped"));
            break;
        }
        // Place, seat and view are printed only when the update carried them, so the line's length
        // varies with the mask.
        Log("world server: movement update: mask " + WorldPeerHex(movement->mask) + ", " +
            std::to_string(movement->size) + " bytes, of actor " + std::to_string(movement->actor) +
            (movement->position ? " at " + WorldPeerPosition(*movement->position) : std::string()) +
            (movement->seat ? " in seat " + std::to_string(movement->seat->second) + " of object " +
                                  std::to_string(movement->seat->first)
                            : std::string()) +
            (movement->angles ? WorldPeerHeading(*movement->angles) : std::string()));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            movement->world = world_;
            movement->join = static_cast<int>(joins_.size());
            movements_.push_back(*movement);
        }
        break;
    }
    case worldpeermessages::kSpectatorType: {
        std::optional<SpectatorReport> report = worldpeermessages::ReadSpectatorReport(message);
        if (!report) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ++junkSpectatorReports_;
            }
            Log("world server: spectator report of " + std::to_string(message.size()) + " bytes: malformed, dropped");
            break;
        }
        Log("world server: spectator report: class " + std::to_string(report->kind) + ", " +
            std::to_string(report->size) + " bytes, of actor " + std::to_string(report->actor));
        {
            std::lock_guard<std::mutex> lock(mutex_);
            report->world = world_;
            report->join = static_cast<int>(joins_.size());
            spectatorReports_.push_back(*report);
        }
        break;
    }
    case 24:
        // A silenced request is not even counted as one; it shows only among the messages.
        if (!silent) OnRequest(message);
        break;
    case 39: {
        // Without a second player in the test, or for a request that asks for something else,
        // nothing is counted or sent.
        if (!options_.secondPlayer || !secondplayer::IsInfoRequest(message)) break;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++infoRequests_;
        }
        std::vector<BYTE> answer = secondplayer::PlayerInfo(options_.secondPlayerName);
        // The option can only shorten the answer, which lets a test see what the client makes of
        // one that is cut off.
        if (options_.infoAnswerSize < answer.size()) answer.resize(options_.infoAnswerSize);
        Log("world server: information request for player " + std::to_string(secondplayer::kNumber) +
            (silent ? ", left unanswered" : ", answered with " + std::to_string(answer.size()) + " bytes"));
        if (!silent) SessionSend(std::move(answer), kGuaranteed);
        break;
    }
    default:
        break;
    }
}

void WorldServerPeer::OnRequest(const std::vector<BYTE>& message) {
    const PeerReader in(message);
    std::uint16_t request = 0;
    // A message too short to hold the request number is passed over without a log line.
    if (!in.U16(1, request)) return;
    switch (request) {
    case 17: {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++characterRequests_;
        }
        Log("world server: character information request");
        AnswerCharacterInfo();
        return;
    }
    case 8:
    case 9:
    case 11:
    case 16: {
        Log("world server: position request " + std::to_string(request));
        // The four request numbers share one answer, whatever else the message says: information
        // 10 with the three 16-bit values of the options.
        const auto& p = options_.changePosition;
        SessionSend(SendInfo(10, PeerWriter().U16(p[0]).U16(p[1]).U16(p[2]).Take()), kGuaranteed);
        return;
    }
    case 13:
        OnChangeRequest(message);
        return;
    case 3: {
        int change = 0;
        std::int32_t target = 0;
        bool open = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            open = changeOpen_;
            change = changeCount_;
            if (!changes_.empty()) target = changes_.back().targetWorld;
            // The report closes the change, so a second one finds none open and is ignored.
            if (open) {
                upToDate_.push_back(change);
                // From now on the client's final message sets off the hand-over, if the test asked
                // for one.
                handOverArmed_ = options_.handOverAfterChange;
            }
            changeOpen_ = false;
        }
        if (!open) {
            Log("world server: up-to-date report outside a change: ignored");
            return;
        }
        Log("world server: the client is up to date in change " + std::to_string(change) + " to world " +
            std::to_string(target));
        // Queued, because this runs inside the session's handling of a packet.
        if (options_.onUpToDate) Fire([this, target] { options_.onUpToDate(target); });
        return;
    }
    default:
        Log("world server: request " + std::to_string(request) + " of " + std::to_string(message.size()) +
            " bytes: not answered");
        return;
    }
}

void WorldServerPeer::OnChangeRequest(const std::vector<BYTE>& message) {
    const PeerReader in(message);
    WorldChangeRequest request;
    std::uint32_t target = 0;
    // The reads cover bytes 3 to 18 without a gap, which together with the exact size means that
    // no byte after the request number is overlooked.
    const bool read = message.size() == kWorldPeerChangeRequestSize && in.U8(3, request.connectionId) &&
                      in.U32(4, request.characterId) && in.U8(8, request.kind) && in.U16(9, request.changeEntity) &&
                      in.U32(11, target) && in.U32(15, request.value);
    if (!read) {
        Log("world server: change request of " + std::to_string(message.size()) + " bytes: ignored");
        return;
    }
    request.targetWorld = static_cast<std::int32_t>(target);
    ChangeAnswer answer;
    bool again = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // A request that comes while a change is open is a repeat. It is recorded under the same
        // number and gets the same answer, so one change uses one entry of the script.
        again = changeOpen_;
        if (!changeOpen_) {
            ++changeCount_;
            changeOpen_ = true;
        }
        request.change = changeCount_;
        changes_.push_back(request);
        // The last entry repeats: with two listed, the first change gets the first, the second and
        // all later ones the second.
        answer = options_.changeAnswers[std::min<std::size_t>(static_cast<std::size_t>(changeCount_ - 1),
                                                              options_.changeAnswers.size() - 1)];
        // A denial ends the change at once, so the client's next request starts a new one with its
        // own number.
        if (answer.kind == ChangeAnswer::Deny) changeOpen_ = false;
    }
    std::string line = "world server: change request " + std::to_string(request.change) + (again ? " (again)" : "") +
                       " of kind " + std::to_string(request.kind) + " to world " + std::to_string(target) + ": ";
    switch (answer.kind) {
    case ChangeAnswer::CommandId:
        Log(line + "command id " + std::to_string(answer.commandId));
        SessionSend(SendInfo(7, PeerWriter().U32(answer.commandId).Take()), kGuaranteed);
        break;
    case ChangeAnswer::Deny:
        Log(line + "denied");
        SessionSend(SendInfo(5, {}), kGuaranteed);
        break;
    // The client gets nothing, but the change stays open, so another request counts as a repeat of
    // this one.
    case ChangeAnswer::Withhold:
        Log(line + "no command id");
        break;
    }
}

void WorldServerPeer::AnswerTime(std::uint32_t echo) {
    PeerWriter out;
    out.U8(1).U32(TimeOfDay()).U32(echo);
    // The short form is 9 bytes: the type, the time and the echo. Any other setting adds year and
    // day, which makes 13.
    if (options_.timeAnswerLength != 9) out.U16(options_.year).U16(options_.day);
    SessionSend(out.Take(), kPlain);
}

void WorldServerPeer::AnswerSync(std::uint32_t echo) {
    // Counted first: the client may act on the reply before the send call returns.
    std::uint32_t world = 0;
    int join = 0;
    int reply = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        ++syncReplies_;
        // Two counts are kept: one over the peer's life and one for this join, which the event
        // below passes on as 1 for the join's first reply.
        reply = ++joinSyncReplies_;
        join = static_cast<int>(joins_.size());
        world = world_;
        if (!syncs_.empty()) syncs_.back().answered = true;
    }
    const bool sent =
        SessionSend(PeerWriter().U8(3).U32(TimeOfDay()).U32(echo).U16(options_.year).U16(options_.day).Take(),
                    kGuaranteed);
    if (!sent) {
        // The counts and the mark on the newest request are taken back, and neither the event nor
        // the flags follow.
        std::lock_guard<std::mutex> lock(mutex_);
        --syncReplies_;
        --joinSyncReplies_;
        if (!syncs_.empty()) syncs_.back().answered = false;
        return;
    }
    Log("world server: sync reply in world " + std::to_string(world));
    if (options_.onSynced) Fire([this, join, reply] { options_.onSynced(join, reply); });
    // The flags follow every sync reply that went out, not just the first, and always after the
    // reply itself.
    if (options_.sendWorldFlags)
        SessionSend(SendInfo(32, PeerWriter().U32(options_.worldFlags).Take()), kGuaranteed);
}

void WorldServerPeer::AnswerCharacterInfo() {
    // Three bytes go before the record of 69, so the extra bytes start at 72.
    std::vector<BYTE> info = PeerWriter().U8(34).U8(1).U8(0).Raw(options_.characterRecord).Take();
    info.insert(info.end(), options_.characterExtra.begin(), options_.characterExtra.end());
    SessionSend(std::move(info), kGuaranteed);
    // A second message that always follows the first, so one request brings the client both.
    SessionSend(CharacterSystemMessage(options_.characterSystem), kGuaranteed);
}

// Only builds the message, type byte first and then the sub-kind; the caller does the sending.
std::vector<BYTE> WorldServerPeer::SendInfo(std::uint16_t subKind, const std::vector<BYTE>& payload) {
    return PeerWriter().U8(25).U16(subKind).Raw(payload).Take();
}

std::vector<BYTE> WorldServerPeer::ChangeTriggerMessage(const WorldChangeTrigger& change) {
    PeerWriter out;
    // The head takes 3 bytes, the position 3 to 14 and the angles 15 to 26. The kind lies at 27,
    // the entity at 29, the target world at 33 and the last value at 37, which makes 41 bytes.
    out.U8(25).U16(12);
    for (float v : change.position) out.F32(v);
    for (float v : change.angles) out.F32(v);
    out.U16(change.kind);
    // Kinds 1-4 read the kind's byte at 27 and the value at 37; kind 0 the entities.
    out.U32(static_cast<std::uint32_t>(change.changeEntity));
    out.U32(static_cast<std::uint32_t>(change.targetWorld));
    // One field with two uses: the value for kinds other than 0, and the target entity for kind 0.
    out.U32(change.kind != 0 ? change.value : static_cast<std::uint32_t>(change.targetEntity));
    return out.Take();
}

// Only prompts the client. No change is open or counted here until the client's own change request
// arrives.
bool WorldServerPeer::TriggerChange(const WorldChangeTrigger& change) {
    const bool sent = SessionSend(ChangeTriggerMessage(change), kGuaranteed);
    Log(std::string(sent ? "world server starts a change to world " : "world server: nobody to change to world ") +
        std::to_string(change.targetWorld));
    return sent;
}

bool WorldServerPeer::WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        // Called without the lock, so the condition may use the accessors, which take it. It is
        // tried before the time is looked at, so a timeout of 0 still gives one try.
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::unique_lock<std::mutex> lock(mutex_);
        // The short limit covers a change that was announced between the test above and this wait,
        // or one that is not announced at all.
        changed_.wait_for(lock, std::chrono::milliseconds(5));
    }
}

std::vector<WorldJoin> WorldServerPeer::Joins() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return joins_;
}

int WorldServerPeer::Validated() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(
        std::count_if(joins_.begin(), joins_.end(), [](const WorldJoin& j) { return j.validated; }));
}

// True from the client's request on, even before it has proved its token; Validated counts the
// joins that have.
bool WorldServerPeer::ClientPresent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return haveClient_;
}

std::vector<WorldMessage> WorldServerPeer::Messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

std::vector<WorldSyncRequest> WorldServerPeer::SyncRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return syncs_;
}

int WorldServerPeer::SyncReplies() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return syncReplies_;
}

int WorldServerPeer::TimeRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return timeRequests_;
}

int WorldServerPeer::CharacterInfoRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return characterRequests_;
}

std::vector<WorldChangeRequest> WorldServerPeer::ChangeRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return changes_;
}

std::vector<int> WorldServerPeer::UpToDate() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return upToDate_;
}

std::vector<WorldControl> WorldServerPeer::Controls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return controls_;
}

std::vector<WorldMovement> WorldServerPeer::Movements() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return movements_;
}

int WorldServerPeer::JunkControls() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return junkControls_;
}

int WorldServerPeer::InfoRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return infoRequests_;
}

int WorldServerPeer::JunkMovements() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return junkMovements_;
}

std::vector<SpectatorReport> WorldServerPeer::SpectatorReports() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return spectatorReports_;
}

int WorldServerPeer::JunkSpectatorReports() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return junkSpectatorReports_;
}

bool WorldServerPeer::SendSpectatorUpdate(std::uint32_t actor, const std::array<std::uint16_t, 3>& position,
                                          std::uint16_t flags) {
    return SessionSend(worldpeermessages::SpectatorUpdate(actor, position), flags);
}

bool WorldServerPeer::SendDummyUpdate(std::uint32_t actor, const std::string& name, std::uint16_t flags) {
    return SessionSend(worldpeermessages::DummyUpdate(actor, name), flags);
}

std::vector<std::vector<BYTE>> WorldServerPeer::Sent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sent_;
}

// Counts every final message let through to the session, whether or not a hand-over followed.
int WorldServerPeer::FinalMessages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return finals_;
}

int WorldServerPeer::HandOvers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return handOvers_;
}

int WorldServerPeer::Goodbyes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return goodbyes_;
}

// --- the pair

WorldPeers::WorldPeers(WorldPeersOptions options) : options_(std::move(options)) {
    current_ = options_.startWorld;
    // A copy whose handlers are replaced below. Each new handler calls the test's own first and
    // then names the world if this is the chosen moment, so a test's handler sees the state before
    // the naming.
    WorldServerPeerOptions world = options_.worldServer;
    world.onJoining = [this, user = options_.worldServer.onJoining](int join) {
        if (user) user(join);
        // Takes place before the validation reply leaves, the earliest of the moments on offer.
        if (options_.nameOn == WorldPeersOptions::NameOn::Request) NameWorld(CurrentWorld());
    };
    world.onJoined = [this, user = options_.worldServer.onJoined](int join) {
        if (user) user(join);
        if (options_.nameOn == WorldPeersOptions::NameOn::Join) NameWorld(CurrentWorld());
    };
    world.onSynced = [this, user = options_.worldServer.onSynced](int join, int reply) {
        if (user) user(join, reply);
        // Later syncs of the same join do not name the world again.
        if (options_.nameOn == WorldPeersOptions::NameOn::FirstSync && reply == 1) NameWorld(CurrentWorld());
    };
    world.onUpToDate = [this, user = options_.worldServer.onUpToDate](std::int32_t target) {
        if (user) user(target);
        // The target is signed, and zero or less names no world.
        if (options_.nameOnUpToDate && target > 0) NameWorld(static_cast<std::uint32_t>(target));
    };
    // Made before the NetHost, whose options need its address, port and token.
    world_ = std::make_unique<WorldServerPeer>(std::move(world));
    NetHostPeerOptions netHost = options_.netHost;
    netHost.worldServerAddress = world_->Address();
    netHost.worldServerPort = world_->Port();
    if (options_.relay) {
        // The client is sent to the relay's address, and the relay is given the real one, so the
        // traffic passes through it without the client knowing.
        relay_ = std::make_unique<LossyRelay>(world_->Address(), world_->Port(), *options_.relay);
        netHost.worldServerAddress = relay_->Address();
        netHost.worldServerPort = relay_->Port();
    }
    netHost.token = world_->Token();
    // The world server's thread is already running, and its handlers read netHost_ in NameWorld
    // under this mutex.
    std::lock_guard<std::mutex> lock(mutex_);
    netHost_ = std::make_unique<NetHostPeer>(std::move(netHost));
}

WorldPeers::~WorldPeers() {
    // The world server goes first, as its thread's handlers reach for the NetHost. The NetHost is
    // then moved out under the lock but destroyed without it, so that its threads can finish a
    // handler that asks for the current world.
    world_.reset();
    std::unique_ptr<NetHostPeer> netHost;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        netHost.swap(netHost_);
    }
    netHost.reset();
}

std::uint32_t WorldPeers::CurrentWorld() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return current_;
}

std::string WorldPeers::NetHostArgument() const { return "127.0.0.1:" + std::to_string(netHost_->Port()); }

void WorldPeers::NameWorld(std::uint32_t id) {
    NetHostPeer* netHost = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        current_ = id;
        // Null if a client joined while the constructor was still at work; the world is then set
        // but not named.
        netHost = netHost_.get();
    }
    // Set before the client hears the name, so that what it sends in response is recorded under
    // the new world.
    world_->SetWorld(id);
    if (netHost) netHost->SendWorld(id);
}

// Ends both of the client's ties: the world server's goodbye and then the NetHost's connection.
void WorldPeers::DropClient() {
    world_->Disconnect();
    netHost_->Close();
}

}  // namespace testsupport
