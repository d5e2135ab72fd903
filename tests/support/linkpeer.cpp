#include "tests/support/linkpeer.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "net/addresses.h"
#include "net/srvnetmgr.h"

namespace testsupport {

namespace {

constexpr int kLinkPeerPollMs = 20;
constexpr int kLinkPeerMaxReads = 200000;
constexpr int kLinkPeerMaxConnections = 8;

sockaddr_in LinkPeerLoopback(WORD port) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    at.sin_port = htons(port);
    return at;
}

// Whether the socket turns readable within the wait (real time).
bool LinkPeerReadable(SOCKET s, int milliseconds) {
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(static_cast<int>(s), &readable);
    timeval wait{milliseconds / 1000, (milliseconds % 1000) * 1000};
    return select(static_cast<int>(s) + 1, &readable, nullptr, nullptr, &wait) > 0;
}

}  // namespace

LinkPeer::LinkPeer(LinkPeerOptions options) : options_(std::move(options)) {
    if (options_.protocol.empty()) options_.protocol = GetLinkProtocol();
    WSADATA data{};
    started_ = WSAStartup(0x0202, &data) == 0;
    if (options_.accepting) {
        expected_ = 0;
        listen_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (listen_ != INVALID_SOCKET) {
            sockaddr_in at = LinkPeerLoopback(options_.listenPort);
            int length = sizeof at;
            // A fixed port must be taken again at once when an earlier run left connections behind.
            if (options_.listenPort != 0) {
                const int reuse = 1;
                setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
            }
            if (bind(listen_, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0 && listen(listen_, 4) == 0 &&
                getsockname(listen_, reinterpret_cast<sockaddr*>(&at), &length) == 0)
                port_ = ntohs(at.sin_port);
        }
    } else {
        const int last = static_cast<int>(options_.protocol.size()) - 1;
        expected_ = last > 1 ? 1 : last;
        port_ = options_.connectPort;
    }
    thread_ = std::thread([this] { Run(); });
}

LinkPeer::~LinkPeer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (connection_ != INVALID_SOCKET) closesocket(connection_);
    if (listen_ != INVALID_SOCKET) closesocket(listen_);
    if (started_) WSACleanup();
}

std::uint64_t LinkPeer::Address() const { return MakeAddressValue(htonl(INADDR_LOOPBACK), port_); }

std::vector<BYTE> LinkPeer::Frame(const std::vector<BYTE>& message) {
    std::vector<BYTE> frame;
    frame.reserve(message.size() + 3);
    frame.push_back(0xFE);
    frame.push_back(static_cast<BYTE>(message.size() & 0xFF));
    frame.push_back(static_cast<BYTE>(message.size() >> 8 & 0xFF));
    for (BYTE b : message) frame.push_back(b);
    return frame;
}

bool LinkPeer::SendLocked(const BYTE* bytes, std::size_t length) {
    if (connection_ == INVALID_SOCKET) return false;
    std::size_t done = 0;
    for (int tries = 0; done < length && tries < 1000; ++tries) {
        const int sent = send(connection_, reinterpret_cast<const char*>(bytes + done), static_cast<int>(length - done), 0);
        if (sent <= 0) return false;
        done += static_cast<std::size_t>(sent);
    }
    ++sends_;
    return done == length;
}

bool LinkPeer::SendRaw(const std::vector<BYTE>& bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    return SendLocked(bytes.data(), bytes.size());
}

bool LinkPeer::SendSplit(const std::vector<BYTE>& bytes, const std::vector<std::size_t>& cuts, int pauseMs) {
    std::size_t from = 0;
    for (std::size_t i = 0; i <= cuts.size(); ++i) {
        const std::size_t to = i < cuts.size() ? std::min(cuts[i], bytes.size()) : bytes.size();
        if (to > from) {
            if (!SendRaw(std::vector<BYTE>(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                           bytes.begin() + static_cast<std::ptrdiff_t>(to))))
                return false;
            from = to;
        }
        if (pauseMs > 0 && i < cuts.size()) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
    }
    return true;
}

void LinkPeer::Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closing_ = true;
    // The peer's thread closes the socket once it sees the end.
    if (connection_ != INVALID_SOCKET) shutdown(connection_, 2);
}

bool LinkPeer::WaitFor(const std::function<bool()>& done, int timeoutMs) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (changed_.wait_until(lock, until) == std::cv_status::timeout) {
            lock.unlock();
            return done();
        }
    }
    return true;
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

void LinkPeer::HandleRegistration(const std::vector<BYTE>& message) {
    registrations_.push_back(message);
    if (message.size() != 3) return;
    const int position = message[1];
    if (position == 2) expected_ = 2;
    const std::string& s = options_.protocol;
    if (expected_ < 0 || position != expected_ || expected_ >= static_cast<int>(s.size()) ||
        static_cast<BYTE>(s[static_cast<std::size_t>(expected_)]) != message[2])
        return;
    if (expected_ <= 1) registered_ = true;
    if (expected_ > 0) {
        const BYTE reply[3] = {0x80, static_cast<BYTE>(expected_ - 1),
                               static_cast<BYTE>(s[static_cast<std::size_t>(expected_ - 1)])};
        const std::vector<BYTE> frame = Frame({reply, reply + 3});
        SendLocked(frame.data(), frame.size());
    }
    expected_ -= 2;
}

void LinkPeer::Parse(std::vector<std::vector<BYTE>>& arrived) {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t at = 0;
    while (stream_.size() - at >= 3) {
        if (stream_[at] != 0xFE) {
            ++wrongMarkers_;
            at = stream_.size();
            break;
        }
        const std::size_t length = stream_[at + 1] | static_cast<std::size_t>(stream_[at + 2]) << 8;
        if (stream_.size() - at - 3 < length) break;
        std::vector<BYTE> message(stream_.begin() + static_cast<std::ptrdiff_t>(at + 3),
                                  stream_.begin() + static_cast<std::ptrdiff_t>(at + 3 + length));
        at += 3 + length;
        if (!message.empty() && message[0] == 0x80)
            HandleRegistration(message);
        else {
            if (options_.onMessage) arrived.push_back(message);
            messages_.push_back(std::move(message));
        }
    }
    stream_.erase(stream_.begin(), stream_.begin() + static_cast<std::ptrdiff_t>(at));
    changed_.notify_all();
}

void LinkPeer::Run() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.lifetimeMs);
    const auto alive = [&] { return !stop_ && std::chrono::steady_clock::now() < deadline; };
    const int limit = options_.accepting ? std::clamp(options_.maxConnections, 1, kLinkPeerMaxConnections) : 1;
    for (int number = 1; number <= limit && alive(); ++number) {
        SOCKET opened = INVALID_SOCKET;
        if (options_.accepting) {
            if (listen_ == INVALID_SOCKET || port_ == 0) break;
            while (alive() && opened == INVALID_SOCKET)
                if (LinkPeerReadable(listen_, kLinkPeerPollMs)) opened = accept(listen_, nullptr, nullptr);
        } else {
            // The link under test listens from its accept thread, which may not have run
            // yet: a refused connection is tried again until the peer's lifetime ends.
            const sockaddr_in at = LinkPeerLoopback(options_.connectPort);
            while (alive() && opened == INVALID_SOCKET) {
                opened = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
                if (opened != INVALID_SOCKET && connect(opened, reinterpret_cast<const sockaddr*>(&at), sizeof at) != 0) {
                    closesocket(opened);
                    opened = INVALID_SOCKET;
                    std::this_thread::sleep_for(std::chrono::milliseconds(kLinkPeerPollMs));
                }
            }
        }
        if (opened == INVALID_SOCKET) break;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // A later connection starts its registration and its stream afresh.
            if (number > 1) {
                expected_ = 0;
                stream_.clear();
                registered_ = false;
                remoteClosed_ = false;
                closing_ = false;
            }
            connection_ = opened;
            connected_ = true;
            ++connections_;
            for (const std::vector<BYTE>& bytes : options_.before) SendLocked(bytes.data(), bytes.size());
            if (options_.accepting && options_.openExchange) {
                const std::string& s = options_.protocol;
                for (int position : {1, 3}) {
                    const BYTE opening[3] = {0x80, static_cast<BYTE>(position),
                                             static_cast<BYTE>(s[static_cast<std::size_t>(position)])};
                    const std::vector<BYTE> frame = Frame({opening, opening + 3});
                    SendLocked(frame.data(), frame.size());
                }
            }
            changed_.notify_all();
        }
        if (options_.onConnection) options_.onConnection(number, true);
        Serve(opened, alive);
        if (options_.onConnection) options_.onConnection(number, false);
        if (number < limit) {
            // The last connection stays as it ended, for the records; earlier ones make room.
            std::lock_guard<std::mutex> lock(mutex_);
            closesocket(connection_);
            connection_ = INVALID_SOCKET;
            connected_ = false;
            changed_.notify_all();
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
    changed_.notify_all();
}

void LinkPeer::Serve(SOCKET opened, const std::function<bool()>& alive) {
    std::vector<BYTE> buffer(65536);
    std::vector<std::vector<BYTE>> arrived;
    for (int reads = 0; alive() && reads < kLinkPeerMaxReads;) {
        if (!LinkPeerReadable(opened, kLinkPeerPollMs)) continue;
        ++reads;
        const int count = recv(opened, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0);
        if (count <= 0) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!closing_) remoteClosed_ = true;
            changed_.notify_all();
            break;
        }
        stream_.insert(stream_.end(), buffer.begin(), buffer.begin() + count);
        arrived.clear();
        Parse(arrived);
        for (const std::vector<BYTE>& message : arrived) options_.onMessage(message);
    }
}

}  // namespace testsupport
