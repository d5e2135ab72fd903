// The host side of the sockets: POSIX calls only. Errors are left in errno, turned
// into what a Winsock caller expects where the two systems disagree:
// - a refused datagram (an ICMP port-unreachable) reads as ECONNRESET;
// - a send on a connection the peer dropped reads as ECONNRESET, and one after our
//   own shutdown of the sending side as ESHUTDOWN (the host says EPIPE for both);
// - a non-blocking connect under way reads as EWOULDBLOCK.
#include "platform/winsock/hostsockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netpacket/packet.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <unordered_set>

namespace platform::hostsockets {

namespace {

// Descriptors whose sending side we shut down ourselves.
struct HostSocketsShutDown {
    std::mutex lock;
    std::unordered_set<int> fds;
};

HostSocketsShutDown& HostSocketsShutDownSet() {
    static auto* set = new HostSocketsShutDown();  // leaked: closes may run at exit
    return *set;
}

void HostSocketsForget(int fd) {
    auto& set = HostSocketsShutDownSet();
    std::lock_guard guard(set.lock);
    set.fds.erase(fd);
}

bool HostSocketsWasShutDown(int fd) {
    auto& set = HostSocketsShutDownSet();
    std::lock_guard guard(set.lock);
    return set.fds.count(fd) != 0;
}

bool HostSocketsIsDatagram(int fd) {
    int type = 0;
    socklen_t length = sizeof type;
    return getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) == 0 && type == SOCK_DGRAM;
}

// Reports made by ICMP queue up on a datagram socket besides its pending error;
// left there they would eat into the receive buffer.
void HostSocketsDrainErrors(int fd) {
    for (int i = 0; i < 64; ++i) {
        char data[64];
        char control[512];
        iovec io{data, sizeof data};
        msghdr message{};
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        if (recvmsg(fd, &message, MSG_ERRQUEUE | MSG_DONTWAIT) < 0 && errno != EINTR) break;
    }
}

bool HostSocketsFromIcmp(int error) {
    return error == ECONNREFUSED || error == EHOSTUNREACH || error == ENETUNREACH || error == EHOSTDOWN;
}

int HostSocketsAdjust(int fd, int error) {
    if (error == ECONNREFUSED && HostSocketsIsDatagram(fd)) return ECONNRESET;
    if (error == EPIPE) return HostSocketsWasShutDown(fd) ? ESHUTDOWN : ECONNRESET;
    return error;
}

int HostSocketsFail(int fd) {
    errno = HostSocketsAdjust(fd, errno);
    return -1;
}

int HostSocketsFlags(int flags, int& host) {
    host = 0;
    if (flags & kOutOfBand) host |= MSG_OOB;
    if (flags & kPeek) host |= MSG_PEEK;
    if (flags & ~(kOutOfBand | kPeek)) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return 0;
}

sockaddr_in HostSocketsToHost(const Endpoint& endpoint) {
    sockaddr_in host{};
    host.sin_family = AF_INET;
    host.sin_port = endpoint.port;
    host.sin_addr.s_addr = endpoint.address;
    return host;
}

Endpoint HostSocketsFromHost(const sockaddr_in& host) { return Endpoint{host.sin_addr.s_addr, host.sin_port}; }

bool HostSocketsOption(Option option, int& name) {
    switch (option) {
    case Option::Debug: name = SO_DEBUG; return true;
    case Option::ReuseAddress: name = SO_REUSEADDR; return true;
    case Option::KeepAlive: name = SO_KEEPALIVE; return true;
    case Option::Broadcast: name = SO_BROADCAST; return true;
    case Option::SendBuffer: name = SO_SNDBUF; return true;
    case Option::ReceiveBuffer: name = SO_RCVBUF; return true;
    case Option::Error: name = SO_ERROR; return true;
    }
    return false;
}

}  // namespace

int Open(int type, int protocol) {
    int hostType;
    if (type == kStream) {
        hostType = SOCK_STREAM;
        if (protocol != 0 && protocol != IPPROTO_TCP) {
            errno = EPROTONOSUPPORT;
            return -1;
        }
    } else if (type == kDatagram) {
        hostType = SOCK_DGRAM;
        if (protocol != 0 && protocol != IPPROTO_UDP) {
            errno = EPROTONOSUPPORT;
            return -1;
        }
    } else {
        errno = ESOCKTNOSUPPORT;
        return -1;
    }
    int fd = socket(AF_INET, hostType | SOCK_CLOEXEC, protocol);
    if (fd < 0) return -1;
    HostSocketsForget(fd);
    if (hostType == SOCK_DGRAM) {
        // Without this the host keeps port-unreachable reports from unconnected
        // sockets to itself; the client expects them as a reset on the next receive.
        int on = 1;
        setsockopt(fd, IPPROTO_IP, IP_RECVERR, &on, sizeof on);
    }
    return fd;
}

int Bind(int fd, const Endpoint& name) {
    sockaddr_in host = HostSocketsToHost(name);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&host), sizeof host) != 0) return HostSocketsFail(fd);
    return 0;
}

int Connect(int fd, const Endpoint& name) {
    sockaddr_in host = HostSocketsToHost(name);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&host), sizeof host) == 0) return 0;
    if (errno == EINPROGRESS) {
        errno = EWOULDBLOCK;
        return -1;
    }
    if (errno != EINTR) return HostSocketsFail(fd);
    // An interrupted blocking connect goes on in the background: wait for its end,
    // as a blocking call on the other system does not return early.
    pollfd watch{fd, POLLOUT, 0};
    while (poll(&watch, 1, -1) < 0) {
        if (errno != EINTR) return HostSocketsFail(fd);
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return HostSocketsFail(fd);
    if (error == 0) return 0;
    errno = error;
    return HostSocketsFail(fd);
}

int Listen(int fd, int backlog) {
    if (listen(fd, std::max(backlog, 0)) != 0) return HostSocketsFail(fd);
    return 0;
}

int Accept(int fd, Endpoint* peer) {
    // The accepted socket takes the listening socket's blocking mode, as on Winsock.
    int mode = fcntl(fd, F_GETFL);
    if (mode < 0) return HostSocketsFail(fd);
    int extra = SOCK_CLOEXEC | ((mode & O_NONBLOCK) ? SOCK_NONBLOCK : 0);
    sockaddr_in host{};
    socklen_t length = sizeof host;
    int accepted;
    do {
        length = sizeof host;
        accepted = accept4(fd, reinterpret_cast<sockaddr*>(&host), &length, extra);
    } while (accepted < 0 && errno == EINTR);
    if (accepted < 0) return HostSocketsFail(fd);
    HostSocketsForget(accepted);
    if (peer) *peer = HostSocketsFromHost(host);
    return accepted;
}

long Send(int fd, const void* data, std::size_t length, int flags) {
    long sent = SendTo(fd, data, length, flags, nullptr);
    // An unconnected datagram socket has no peer to send to: Winsock says not connected.
    if (sent < 0 && errno == EDESTADDRREQ) errno = ENOTCONN;
    return sent;
}

long SendTo(int fd, const void* data, std::size_t length, int flags, const Endpoint* to) {
    int hostFlags;
    if (HostSocketsFlags(flags, hostFlags) != 0) return -1;
    hostFlags |= MSG_NOSIGNAL;  // a dropped peer is an error result, never a signal
    sockaddr_in host{};
    const sockaddr* target = nullptr;
    socklen_t targetLength = 0;
    if (to) {
        host = HostSocketsToHost(*to);
        target = reinterpret_cast<const sockaddr*>(&host);
        targetLength = sizeof host;
    }
    bool retriedReport = false;
    for (;;) {
        ssize_t sent = sendto(fd, data, length, hostFlags, target, targetLength);
        if (sent >= 0) return static_cast<long>(sent);
        if (errno == EINTR) continue;
        if (errno == EISCONN && target) {
            // A connected socket ignores the address, as Winsock does.
            target = nullptr;
            targetLength = 0;
            continue;
        }
        if (HostSocketsFromIcmp(errno) && !retriedReport && HostSocketsIsDatagram(fd)) {
            // The host may hand an earlier datagram's ICMP report to this send; the
            // client expects such reports on a receive and this datagram to leave.
            // A report about this send itself comes back on the second try.
            retriedReport = true;
            HostSocketsDrainErrors(fd);
            continue;
        }
        return HostSocketsFail(fd);
    }
}

long Receive(int fd, void* data, std::size_t length, int flags, Endpoint* from, bool* named) {
    if (named) *named = false;
    int hostFlags;
    if (HostSocketsFlags(flags, hostFlags) != 0) return -1;
    sockaddr_in host{};
    iovec io{data, length};
    msghdr message{};
    ssize_t got;
    do {
        message = msghdr{};
        message.msg_name = &host;
        message.msg_namelen = sizeof host;
        message.msg_iov = &io;
        message.msg_iovlen = 1;
        got = recvmsg(fd, &message, hostFlags);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        int error = errno;
        if (HostSocketsFromIcmp(error)) HostSocketsDrainErrors(fd);
        errno = error;
        return HostSocketsFail(fd);
    }
    if (message.msg_namelen >= sizeof host && host.sin_family == AF_INET) {
        if (from) *from = HostSocketsFromHost(host);
        if (named) *named = true;
    }
    if (message.msg_flags & MSG_TRUNC) {
        errno = EMSGSIZE;
        return -1;
    }
    return static_cast<long>(got);
}

int SetBlocking(int fd, bool blocking) {
    int mode = fcntl(fd, F_GETFL);
    if (mode < 0) return HostSocketsFail(fd);
    int wanted = blocking ? (mode & ~O_NONBLOCK) : (mode | O_NONBLOCK);
    if (wanted != mode && fcntl(fd, F_SETFL, wanted) != 0) return HostSocketsFail(fd);
    return 0;
}

int BytesWaiting(int fd, unsigned long* count) {
    int waiting = 0;
    if (ioctl(fd, FIONREAD, &waiting) != 0) return HostSocketsFail(fd);
    *count = static_cast<unsigned long>(std::max(waiting, 0));
    return 0;
}

int SetOption(int fd, Option option, int value) {
    int name;
    if (option == Option::Error || !HostSocketsOption(option, name)) {
        errno = ENOPROTOOPT;
        return -1;
    }
    if (setsockopt(fd, SOL_SOCKET, name, &value, sizeof value) != 0) return HostSocketsFail(fd);
    return 0;
}

int GetOption(int fd, Option option, int* value) {
    int name;
    if (!HostSocketsOption(option, name)) {
        errno = ENOPROTOOPT;
        return -1;
    }
    int result = 0;
    socklen_t length = sizeof result;
    if (getsockopt(fd, SOL_SOCKET, name, &result, &length) != 0) return HostSocketsFail(fd);
    if (option == Option::SendBuffer || option == Option::ReceiveBuffer) {
        // The host reports twice the size it was given (room for its bookkeeping);
        // callers read back the size they set.
        result /= 2;
    } else if (option == Option::Error && result != 0) {
        result = HostSocketsAdjust(fd, result);
    }
    *value = result;
    return 0;
}

int LocalName(int fd, Endpoint* name) {
    sockaddr_in host{};
    socklen_t length = sizeof host;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&host), &length) != 0) return HostSocketsFail(fd);
    if (length < sizeof host || host.sin_family != AF_INET) {
        errno = EAFNOSUPPORT;
        return -1;
    }
    if (host.sin_port == 0) {
        // Neither bound nor connected: Winsock has no name to give.
        errno = EINVAL;
        return -1;
    }
    *name = HostSocketsFromHost(host);
    return 0;
}

int Shutdown(int fd, Direction how) {
    int hostHow = how == Direction::Receive ? SHUT_RD : how == Direction::Send ? SHUT_WR : SHUT_RDWR;
    if (shutdown(fd, hostHow) != 0) return HostSocketsFail(fd);
    if (how != Direction::Receive) {
        auto& set = HostSocketsShutDownSet();
        std::lock_guard guard(set.lock);
        set.fds.insert(fd);
    }
    return 0;
}

int Close(int fd) {
    // Checked first, so that a number that is no socket is refused and not closed.
    int type = 0;
    socklen_t length = sizeof type;
    if (getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &length) != 0) return -1;
    HostSocketsForget(fd);
    // The descriptor is released even when close reports an error; never retried.
    if (close(fd) != 0 && errno != EINTR) return -1;
    return 0;
}

int HostName(std::string& name) {
    char buffer[HOST_NAME_MAX + 2] = {};
    if (gethostname(buffer, sizeof buffer - 1) != 0) return -1;
    name = buffer;
    return 0;
}

LookupResult LookUp(const char* name, std::string& officialName, std::vector<std::uint32_t>& addresses) {
    addresses.clear();
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;  // one entry per address
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    int result = getaddrinfo(name, nullptr, &hints, &found);
    if (result != 0) {
        if (result == EAI_NONAME) return LookupResult::NotFound;
#ifdef EAI_NODATA
        if (result == EAI_NODATA) return LookupResult::NoData;
#endif
        if (result == EAI_ADDRFAMILY) return LookupResult::NoData;
        return LookupResult::Failed;
    }
    officialName = name;
    for (addrinfo* entry = found; entry; entry = entry->ai_next) {
        if (entry == found && entry->ai_canonname) officialName = entry->ai_canonname;
        if (entry->ai_family != AF_INET || entry->ai_addrlen < sizeof(sockaddr_in)) continue;
        sockaddr_in host;
        std::memcpy(&host, entry->ai_addr, sizeof host);
        if (std::find(addresses.begin(), addresses.end(), host.sin_addr.s_addr) == addresses.end())
            addresses.push_back(host.sin_addr.s_addr);
    }
    freeaddrinfo(found);
    return addresses.empty() ? LookupResult::NoData : LookupResult::Found;
}

bool ParseDotted(const char* text, std::uint32_t* address) {
    in_addr parsed{};
    if (inet_aton(text, &parsed) == 0) return false;
    *address = parsed.s_addr;
    return true;
}

bool Adapters(std::vector<Adapter>& out) {
    out.clear();
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return false;
    for (ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        if (!entry->ifa_name) continue;
        auto it = std::find_if(out.begin(), out.end(), [&](const Adapter& a) { return a.name == entry->ifa_name; });
        if (it == out.end()) {
            Adapter adapter;
            adapter.name = entry->ifa_name;
            adapter.index = if_nametoindex(entry->ifa_name);
            adapter.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
            out.push_back(std::move(adapter));
            it = out.end() - 1;
        }
        if (!entry->ifa_addr) continue;
        if (entry->ifa_addr->sa_family == AF_PACKET) {
            sockaddr_ll link;
            std::memcpy(&link, entry->ifa_addr, sizeof link);
            std::size_t length = std::min<std::size_t>(link.sll_halen, sizeof link.sll_addr);
            it->hardware.assign(link.sll_addr, link.sll_addr + length);
        } else if (entry->ifa_addr->sa_family == AF_INET && it->address == 0) {
            sockaddr_in host;
            std::memcpy(&host, entry->ifa_addr, sizeof host);
            it->address = host.sin_addr.s_addr;
            if (entry->ifa_netmask) {
                std::memcpy(&host, entry->ifa_netmask, sizeof host);
                it->mask = host.sin_addr.s_addr;
            }
        }
    }
    freeifaddrs(list);
    return true;
}

}  // namespace platform::hostsockets
