/*
 * Plays one end of a station link over loopback sockets with one thread that takes connections and
 * one more for each connection taken. Run gets a socket from Accept or ConnectOut, Open publishes
 * the connection and sends its opening bytes, and Serve then reads, parses, answers and finally
 * hands over to End, which closes the socket. The records and connection states sit under mutex_,
 * with changed_ waking those who wait on them, while each connection's sendMutex keeps its
 * outgoing bytes whole. Where both locks are needed, sendMutex is taken before mutex_; taking them
 * the other way round could deadlock with Open or End.
 */
#include "tests/support/linkpeer.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "net/addresses.h"
#include "net/srvnetmgr.h"
#include "tests/support/linkframes.h"

namespace testsupport {

namespace {

// The slice in which the loops wait, so a stop or a passed deadline is noticed about this many
// milliseconds later at most while they are idle.
constexpr int kLinkPeerPollMs = 20;
// Counts reads on a readable socket; slices that time out with nothing to read do not use it up.
constexpr int kLinkPeerMaxReads = 200000;
constexpr int kLinkPeerMaxAtOnce = 16;
constexpr int kLinkPeerBacklog = 16;

// The connection whose thread this is, and its peer: calls without a number from its
// callbacks go to it.
thread_local const LinkPeer* linkPeerCallingPeer = nullptr;
// Set by Serve before its first callback and cleared by End after the last one.
thread_local int linkPeerCallingNumber = 0;

// The port is given in host order and stored in network order.
sockaddr_in LinkPeerLoopback(WORD port) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(port);
    return at;
}

// Whether the socket turns readable within the wait (real time).
bool LinkPeerReadable(SOCKET s, int milliseconds) {
    // An ended stream counts as readable too, which is how Serve gets to the recv that reports the
    // end. A failing select reads as not readable.
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(static_cast<int>(s), &readable);
    // Split into seconds and microseconds: 20 ms gives {0, 20000}, 1500 ms gives {1, 500000}.
    timeval wait{milliseconds / 1000, (milliseconds % 1000) * 1000};
    return select(static_cast<int>(s) + 1, &readable, nullptr, nullptr, &wait) > 0;
}

}  // namespace

// Shared by open_, newest_, Run's list and its own thread, so a sender that has looked it up can
// go on using it after the connection ended and left open_.
struct LinkPeer::Connection {
    int number = 0;
    // Used under sendMutex, changed under it and the peer's lock: its thread closes it
    // last, so no send ever meets a closed (or reused) socket.
    SOCKET socket = INVALID_SOCKET;
    // Held for a whole message, so that frames sent from different threads do not mix on the
    // stream.
    std::mutex sendMutex;
    std::vector<BYTE> stream;  // its thread's only
    // Under the peer's lock.
    int expected = 0;  // the protocol-string position this side expects next
    // Set by Serve once its replies have been sent, not at the moment the matching message is
    // parsed.
    bool registered = false;
    bool remoteClosed = false;
    bool closing = false;  // this side ends it: the end that follows is ours
    bool ended = false;
    // Start of the registration bound, and of the idle bound until the first bytes arrive.
    std::chrono::steady_clock::time_point opened;
};

// If any step of listening fails, port_ stays 0: IsListening() is then false, and Run takes
// nothing and finishes.
LinkPeer::LinkPeer(LinkPeerOptions options) : options_(std::move(options)) {
    if (options_.protocol.empty()) options_.protocol = GetLinkProtocol();
    WSADATA data{};
    started_ = WSAStartup(0x0202, &data) == 0;
    if (options_.accepting) {
        listen_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (listen_ != INVALID_SOCKET) {
            sockaddr_in at = LinkPeerLoopback(options_.listenPort);
            int length = sizeof at;
            // A fixed port must be taken again at once when an earlier run left connections behind.
            if (options_.listenPort != 0) {
                const int reuse = 1;
                setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
            }
            // getsockname overwrites the address with the bound one, which is the only way to
            // learn the port when 0 asked for a free one.
            if (bind(listen_, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0 &&
                listen(listen_, kLinkPeerBacklog) == 0 &&
                getsockname(listen_, reinterpret_cast<sockaddr*>(&at), &length) == 0)
                port_ = ntohs(at.sin_port);
        }
    } else {
        port_ = options_.connectPort;
    }
    deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(options_.lifetimeMs, 0));
    // Started last, because Run reads the options, the listening socket, the port and the deadline
    // without a lock.
    thread_ = std::thread([this] { Run(); });
}

// The listening socket is closed after Stop has joined the thread that accepts on it.
LinkPeer::~LinkPeer() {
    Stop();
    if (listen_ != INVALID_SOCKET) closesocket(listen_);
    if (started_) WSACleanup();
}

// The flag is raised before the sockets are shut. A connection that Run opens just after this pass
// is shut by Run's own closing loop, which sees the flag.
void LinkPeer::Stop() {
    stop_ = true;
    {
        // A send stuck on a peer that does not read returns once its socket is shut.
        std::lock_guard<std::mutex> lock(mutex_);
        for (const std::shared_ptr<Connection>& connection : open_) {
            // Marked first, so that Serve does not record the end caused here as the other side's.
            connection->closing = true;
            if (connection->socket != INVALID_SOCKET) shutdown(connection->socket, 2);
        }
    }
    // A second call, such as the destructor's after an explicit Stop, finds nothing to join.
    if (thread_.joinable()) thread_.join();
}

std::uint64_t LinkPeer::Address() const { return MakeAddressValue(htonl(INADDR_LOOPBACK), port_); }

// The length goes low byte first and does not count the three head bytes: a message of 300 bytes
// (0x012C) starts with FE 2C 01. Two bytes can state at most 65535, so a message must not be
// longer.
std::vector<BYTE> LinkPeer::Frame(const std::vector<BYTE>& message) {
    std::vector<BYTE> frame;
    frame.reserve(message.size() + 3);
    frame.push_back(0xFE);
    frame.push_back(static_cast<BYTE>(message.size() & 0xFF));
    frame.push_back(static_cast<BYTE>(message.size() >> 8 & 0xFF));
    for (BYTE b : message) frame.push_back(b);
    return frame;
}

bool LinkPeer::Alive() const { return !stop_ && std::chrono::steady_clock::now() < deadline_; }

// The newest connection is still found after it has ended, whereas an older one is gone once End
// takes it out of open_. Callers therefore have to check ended, or rely on the socket being
// invalid.
std::shared_ptr<LinkPeer::Connection> LinkPeer::Find(int number) const {
    if (number <= 0) return nullptr;
    if (newest_ && newest_->number == number) return newest_;
    for (const std::shared_ptr<Connection>& connection : open_)
        if (connection->number == number) return connection;
    return nullptr;
}

// Inside the callback that reports an end the connection is still found, since End removes it from
// open_ afterwards.
std::shared_ptr<LinkPeer::Connection> LinkPeer::CurrentLocked() const {
    if (linkPeerCallingPeer == this) return Find(linkPeerCallingNumber);
    return newest_;
}

int LinkPeer::CurrentConnection() const {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::shared_ptr<Connection> connection = CurrentLocked();
    return connection ? connection->number : 0;
}

// Needs no lock, as both variables belong to the calling thread.
int LinkPeer::CallingConnection() const { return linkPeerCallingPeer == this ? linkPeerCallingNumber : 0; }

// Loops because send may take just part of the bytes. sends_ goes up once per call, however many
// pieces the socket took, and not at all when a send fails.
bool LinkPeer::SendOn(Connection& connection, const BYTE* bytes, std::size_t length) {
    std::lock_guard<std::mutex> lock(connection.sendMutex);
    if (connection.socket == INVALID_SOCKET) return false;
    std::size_t done = 0;
    for (int tries = 0; done < length && tries < 1000; ++tries) {
        const int sent =
            send(connection.socket, reinterpret_cast<const char*>(bytes + done), static_cast<int>(length - done), 0);
        if (sent <= 0) return false;
        done += static_cast<std::size_t>(sent);
    }
    ++sends_;
    return done == length;
}

// The lock covers just the lookup, so a slow send does not block the records. If the connection
// ends in between, SendOn finds its socket invalid and returns false.
bool LinkPeer::SendRaw(int number, const std::vector<BYTE>& bytes) {
    std::shared_ptr<Connection> connection;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        connection = Find(number);
    }
    return connection && SendOn(*connection, bytes.data(), bytes.size());
}

// The cuts are offsets from the start of the bytes, in rising order: 10 bytes with cuts {3, 7} go
// out as 0-3, 3-7 and 7-10. A cut past the end is brought back to the end, and one that does not
// advance sends no piece, though its pause still takes place.
bool LinkPeer::SendSplit(const std::vector<BYTE>& bytes, const std::vector<std::size_t>& cuts, int pauseMs) {
    // Every piece goes where the first one went, whatever opens in between.
    const int number = CurrentConnection();
    std::size_t from = 0;
    // One round more than there are cuts, for the tail after the last one.
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        const std::size_t to = i < cuts.size() ? std::min(cuts[i], bytes.size()) : bytes.size();
        if (to > from) {
            if (!SendRaw(number, std::vector<BYTE>(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                                   bytes.begin() + static_cast<std::ptrdiff_t>(to))))
                return false;
            from = to;
        }
        if (pauseMs > 0 && i < cuts.size()) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    return true;
}

void LinkPeer::Close(int number) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::shared_ptr<Connection> connection = Find(number);
    if (!connection || connection->ended) return;
    // Set under the same lock that Serve takes after its failing recv, so Serve sees it and does
    // not set remoteClosed.
    connection->closing = true;
    // The connection's thread closes the socket once it sees the end.
    if (connection->socket != INVALID_SOCKET) shutdown(connection->socket, 2);
}

bool LinkPeer::WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // done() has to run without the lock: the usual conditions call Connected, Registered or
    // Messages, which lock mutex_ themselves, and a std::mutex cannot be locked twice by one
    // thread.
    while (!done()) {
        const auto now = std::chrono::steady_clock::now();
        // One last look, so a change that came during the final slice still counts.
        if (now >= until) return done();
        // done() reads without the lock: a change between it and the wait is seen a slice later.
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait_until(lock, std::min(until, now + std::chrono::milliseconds(kLinkPeerPollMs)));
    }
    return true;
}

bool LinkPeer::Connected(int number) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::shared_ptr<Connection> connection = Find(number);
    // The newest connection is found even after its end, hence the second test.
    return connection && !connection->ended;
}

bool LinkPeer::Registered() const {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::shared_ptr<Connection> connection = CurrentLocked();
    // Stays true after the newest connection has ended, until another one opens.
    return connection && connection->registered;
}

bool LinkPeer::RemoteClosed() const {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::shared_ptr<Connection> connection = CurrentLocked();
    return connection && connection->remoteClosed;
}

int LinkPeer::OpenConnections() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(open_.size());
}

int LinkPeer::Expired() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return expired_;
}

std::vector<std::vector<BYTE>> LinkPeer::Messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

std::vector<std::vector<BYTE>> LinkPeer::Registrations() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return registrations_;
}

int LinkPeer::WrongMarkers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return wrongMarkers_;
}

// Called with mutex_ held, so it queues its replies instead of sending them. Positions are walked
// down in steps of two, each side naming every other one. With the protocol ABCD, {0x80, 2, 'C'}
// is answered by {0x80, 1, 'B'} and leaves 0 expected; {0x80, 0, 'A'} then registers without a
// reply and leaves -2, which matches nothing.
void LinkPeer::HandleRegistration(Connection& connection, const std::vector<BYTE>& message,
                                  std::vector<std::vector<BYTE>>& replies, bool& registers) {
    // Recorded before any check, so malformed and unexpected ones show up in Registrations() too.
    registrations_.push_back(message);
    if (message.size() != 3) return;
    const int position = message[1];
    int& expected = connection.expected;
    // Position 2 restarts the walk at whatever point it stands, even after it has run below zero.
    if (position == 2) expected = 2;
    const std::string& s = options_.protocol;
    // The range is tested before the protocol string is indexed; a mismatch leaves expected as it
    // was.
    if (expected < 0 || position != expected || expected >= static_cast<int>(s.size()) ||
        static_cast<BYTE>(s[static_cast<std::size_t>(expected)]) != message[2])
        return;
    // Registered once the reply is out: a message sent on the news must not overtake it.
    if (expected <= 1) registers = true;
    if (expected > 0) {
        const BYTE reply[3] = {0x80, static_cast<BYTE>(expected - 1),
                               static_cast<BYTE>(s[static_cast<std::size_t>(expected - 1)])};
        replies.push_back(Frame({reply, reply + 3}));
    }
    // This message used one position and the reply the one below it.
    expected -= 2;
}

// Runs on the connection's own thread, so the stream needs no lock; the shared records do.
void LinkPeer::Parse(Connection& connection, std::vector<std::vector<BYTE>>& arrived,
                     std::vector<std::vector<BYTE>>& replies, bool& registers) {
    std::vector<BYTE>& stream = connection.stream;
    linkframes::Split split = linkframes::Unframe(stream);
    std::lock_guard<std::mutex> lock(mutex_);
    if (split.wrongMarker) ++wrongMarkers_;
    for (std::vector<BYTE>& message : split.messages) {
        // The first byte alone tells a registration apart. An empty message has none and is
        // recorded as an ordinary one.
        if (!message.empty() && message[0] == 0x80)
            HandleRegistration(connection, message, replies, registers);
        else {
            // Copied for the callback, which Serve calls later without the lock; the record takes
            // the original.
            if (options_.onMessage) arrived.push_back(message);
            messages_.push_back(std::move(message));
        }
    }
    // An incomplete frame stays at the front for the next read: after FE 05 00 and two of its five
    // bytes nothing is used, and the frame comes out once the other three arrive.
    stream.erase(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(split.used));
    changed_.notify_all();
}

// An invalid socket here means no connection yet, not a failure: Run goes round again, which lets
// it join ended threads and check the deadline.
SOCKET LinkPeer::Accept() {
    {
        std::unique_lock<std::mutex> lock(mutex_);
        const int atOnce = std::clamp(options_.maxConnections, 1, kLinkPeerMaxAtOnce);
        if (static_cast<int>(open_.size()) >= atOnce) {
            // Full: the next one waits in the backlog until one of these ends.
            changed_.wait_for(lock, std::chrono::milliseconds(kLinkPeerPollMs));
            return INVALID_SOCKET;
        }
    }
    if (!LinkPeerReadable(listen_, kLinkPeerPollMs)) return INVALID_SOCKET;
    return accept(listen_, nullptr, nullptr);
}

SOCKET LinkPeer::ConnectOut() {
    // The link under test listens from its accept thread, which may not have run yet: a
    // refused connection is tried again until the peer's lifetime ends.
    const sockaddr_in at = LinkPeerLoopback(options_.connectPort);
    while (Alive()) {
        SOCKET opened = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (opened == INVALID_SOCKET) return INVALID_SOCKET;
        if (connect(opened, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0) return opened;
        // Each attempt gets a fresh socket, as one whose connect failed cannot be relied on for
        // another.
        closesocket(opened);
        std::this_thread::sleep_for(std::chrono::milliseconds(kLinkPeerPollMs));
    }
    return INVALID_SOCKET;
}

// Runs on Run's thread, so the next connection is not taken until this one's opening bytes have
// been handed to the socket.
std::shared_ptr<LinkPeer::Connection> LinkPeer::Open(SOCKET opened) {
    auto connection = std::make_shared<Connection>();
    connection->socket = opened;
    connection->opened = std::chrono::steady_clock::now();
    const int last = static_cast<int>(options_.protocol.size()) - 1;
    // The accepting side has sent positions 1 and 3 and waits for 0. The connecting side waits for
    // 1, or for the last position of a shorter string: one character gives 0, an empty string
    // gives -1, which matches nothing.
    connection->expected = options_.accepting ? 0 : last > 1 ? 1 : last;
    // Nothing else goes out on it before its opening bytes.
    std::lock_guard<std::mutex> sending(connection->sendMutex);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        connection->number = ++connections_;
        open_.push_back(connection);
        // From here other threads can find the connection, but their sends wait on sendMutex until
        // this method returns.
        newest_ = connection;
    }
    // SendOn would lock sendMutex a second time on this thread, so the sending loop is repeated
    // here without it.
    const auto put = [&](const std::vector<BYTE>& bytes) {
        std::size_t done = 0;
        for (int tries = 0; done < bytes.size() && tries < 1000; ++tries) {
            const int sent = send(opened, reinterpret_cast<const char*>(bytes.data() + done),
                                  static_cast<int>(bytes.size() - done), 0);
            if (sent <= 0) return;
            done += static_cast<std::size_t>(sent);
        }
        if (done == bytes.size()) ++sends_;
    };
    for (const std::vector<BYTE>& bytes : options_.before) put(bytes);
    if (options_.accepting && options_.openExchange) {
        const std::string& s = options_.protocol;
        for (int position : {1, 3}) {
            const BYTE opening[3] = {0x80, static_cast<BYTE>(position),
                                     static_cast<BYTE>(s[static_cast<std::size_t>(position)])};
            put(Frame({opening, opening + 3}));
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    changed_.notify_all();
    return connection;
}

// A connecting peer makes a single connection. Whichever way the taking ends, the method goes on
// until every connection taken has ended and its thread is joined.
void LinkPeer::Run() {
    const int total = !options_.accepting             ? 1
                      : options_.totalConnections > 0 ? options_.totalConnections
                                                      : std::clamp(options_.maxConnections, 1, kLinkPeerMaxAtOnce);
    std::vector<std::pair<std::shared_ptr<Connection>, std::thread>> serving;
    // Joins threads whose connection has ended, so a long run does not pile them up. The join is
    // short: End sets ended with little more than closing the socket left to do.
    const auto reap = [&serving, this] {
        for (auto it = serving.begin(); it != serving.end();) {
            bool ended = false;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                ended = it->first->ended;
            }
            if (!ended) {
                ++it;
                continue;
            }
            it->second.join();
            it = serving.erase(it);
        }
    };
    for (int taken = 0; taken < total && Alive();) {
        reap();
        SOCKET opened = INVALID_SOCKET;
        if (options_.accepting) {
            if (listen_ == INVALID_SOCKET || port_ == 0) break;
            opened = Accept();
            if (opened == INVALID_SOCKET) continue;
        } else {
            opened = ConnectOut();
            if (opened == INVALID_SOCKET) break;
        }
        ++taken;
        std::shared_ptr<Connection> connection = Open(opened);
        serving.emplace_back(connection, std::thread([this, connection] { Serve(connection); }));
    }
    // No more are taken; those still open end by their own bounds, or at once when the
    // peer stops.
    for (;;) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (open_.empty()) break;
        // Repeated every slice, which also covers the lifetime running out without a call to Stop.
        if (!Alive())
            for (const std::shared_ptr<Connection>& connection : open_) {
                connection->closing = true;
                if (connection->socket != INVALID_SOCKET) shutdown(connection->socket, 2);
            }
        changed_.wait_for(lock, std::chrono::milliseconds(kLinkPeerPollMs));
    }
    // The lock went with the loop above. Joining before finished_ is set means that once
    // Finished() is true no callback is still running.
    for (auto& [connection, thread] : serving) thread.join();
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

// The body of a connection's thread. Whichever way the loop is left, End follows, so each
// connection served gets its closing callback and its socket closed.
void LinkPeer::Serve(const std::shared_ptr<Connection>& connection) {
    linkPeerCallingPeer = this;
    linkPeerCallingNumber = connection->number;
    // Comes before the first read, so the owner hears of the opening before any message on this
    // connection.
    if (options_.onConnection) options_.onConnection(connection->number, true);
    const SOCKET s = connection->socket;  // only this thread closes it, after the loop
    const auto registerBound = std::chrono::milliseconds(std::max(options_.registerMs, 0));
    const auto idleBound = std::chrono::milliseconds(std::max(options_.idleMs, 0));
    auto heard = connection->opened;
    std::vector<BYTE> buffer(65536);
    std::vector<std::vector<BYTE>> arrived;
    std::vector<std::vector<BYTE>> replies;
    // Alive is checked again at least once per poll slice, so silence does not keep the thread
    // past the deadline.
    for (int reads = 0; Alive() && reads < kLinkPeerMaxReads;) {
        const auto now = std::chrono::steady_clock::now();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // With registerMs at 10000, a connection still unregistered 10000 ms after it opened
            // is closed, even if it keeps sending. A bound of 0 ends it on the first pass.
            const bool late = !connection->registered && now - connection->opened >= registerBound;
            if (late || now - heard >= idleBound) {
                // Ours, not the other side's: it never registered or went silent. Shut
                // first, so a send stuck on it returns.
                connection->closing = true;
                shutdown(s, 2);
                ++expired_;
                changed_.notify_all();
                break;
            }
        }
        if (!LinkPeerReadable(s, kLinkPeerPollMs)) continue;
        ++reads;
        const int count = recv(s, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0);
        // An orderly end (0) and an error (negative) are treated alike; closing tells whether this
        // side caused it.
        if (count <= 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!connection->closing) connection->remoteClosed = true;
            changed_.notify_all();
            break;
        }
        // Any bytes restart the idle bound, even part of a frame.
        heard = std::chrono::steady_clock::now();
        connection->stream.insert(connection->stream.end(), buffer.begin(), buffer.begin() + count);
        arrived.clear();
        replies.clear();
        bool registers = false;
        Parse(*connection, arrived, replies, registers);
        for (const std::vector<BYTE>& reply : replies) SendOn(*connection, reply.data(), reply.size());
        if (registers) {
            std::lock_guard<std::mutex> lock(mutex_);
            connection->registered = true;
            changed_.notify_all();
        }
        // Last in the round, so a callback for a message that came in the same read as the final
        // registration already finds the connection registered.
        for (const std::vector<BYTE>& message : arrived) options_.onMessage(message);
    }
    End(connection);
}

void LinkPeer::End(const std::shared_ptr<Connection>& connection) {
    // The owner hears of the end while the connection still stands, so whatever it records
    // there is in place once the connection reads as closed.
    if (options_.onConnection) options_.onConnection(connection->number, false);
    // Waits for a send in progress, and stays held until the socket is closed, so a later sender
    // finds it invalid.
    std::lock_guard<std::mutex> sending(connection->sendMutex);
    SOCKET s = INVALID_SOCKET;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        s = connection->socket;
        // Cleared under the peer's lock, so Stop, Close and Run do not shut a socket number that
        // the system may already have given to something else.
        connection->socket = INVALID_SOCKET;
        connection->ended = true;
        open_.erase(std::remove(open_.begin(), open_.end(), connection), open_.end());
        changed_.notify_all();
    }
    if (s != INVALID_SOCKET) closesocket(s);
    linkPeerCallingPeer = nullptr;
    linkPeerCallingNumber = 0;
}

}  // namespace testsupport
