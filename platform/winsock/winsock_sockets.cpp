// The Winsock socket calls, over the host's sockets. This side knows Winsock's
// types, address layout and error codes; the host side (hostsockets.cpp) knows the
// host's, so the two sets of names never meet.
#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/testing.h"
#include "platform/winsock/hostsockets.h"
#include "platform/winsock/winsock.h"
#include "platform/winsock/winsock_local.h"

namespace host = platform::hostsockets;

namespace {

constexpr int kAddressLength = static_cast<int>(sizeof(sockaddr_in));
static_assert(sizeof(sockaddr_in) == 16, "the client checks address lengths against 16");
constexpr DWORD kInvalidParameter = 87;

struct ErrnoCode {
    int error;
    int code;
};

// EAGAIN and EWOULDBLOCK, EOPNOTSUPP and ENOTSUP may be one value; a table keeps
// both spellings without duplicate cases.
constexpr ErrnoCode kErrnoCodes[] = {
    {EWOULDBLOCK, WSAEWOULDBLOCK},
    {EAGAIN, WSAEWOULDBLOCK},
    {EINPROGRESS, WSAEINPROGRESS},
    {EALREADY, WSAEALREADY},
    {ENOTSOCK, WSAENOTSOCK},
    {EBADF, WSAENOTSOCK},
    {EDESTADDRREQ, WSAEDESTADDRREQ},
    {EMSGSIZE, WSAEMSGSIZE},
    {EPROTOTYPE, WSAEPROTOTYPE},
    {ENOPROTOOPT, WSAENOPROTOOPT},
    {EPROTONOSUPPORT, WSAEPROTONOSUPPORT},
    {ESOCKTNOSUPPORT, WSAESOCKTNOSUPPORT},
    {EOPNOTSUPP, WSAEOPNOTSUPP},
    {ENOTSUP, WSAEOPNOTSUPP},
    {EPFNOSUPPORT, WSAEPFNOSUPPORT},
    {EAFNOSUPPORT, WSAEAFNOSUPPORT},
    {EADDRINUSE, WSAEADDRINUSE},
    {EADDRNOTAVAIL, WSAEADDRNOTAVAIL},
    {ENETDOWN, WSAENETDOWN},
    {ENETUNREACH, WSAENETUNREACH},
    {ENETRESET, WSAENETRESET},
    {ECONNABORTED, WSAECONNABORTED},
    {ECONNRESET, WSAECONNRESET},
    {EPIPE, WSAECONNRESET},
    {ENOBUFS, WSAENOBUFS},
    {ENOMEM, WSAENOBUFS},
    {EISCONN, WSAEISCONN},
    {ENOTCONN, WSAENOTCONN},
    {ESHUTDOWN, WSAESHUTDOWN},
    {ETIMEDOUT, WSAETIMEDOUT},
    {ECONNREFUSED, WSAECONNREFUSED},
    {EHOSTUNREACH, WSAEHOSTUNREACH},
    {EHOSTDOWN, WSAEHOSTUNREACH},
    {EACCES, WSAEACCES},
    {EPERM, WSAEACCES},
    {EFAULT, WSAEFAULT},
    {EINVAL, WSAEINVAL},
    {EMFILE, WSAEMFILE},
    {ENFILE, WSAEMFILE},
    {EINTR, WSAEINTR},
};

int WinsockCodeOf(int error) {
    for (const ErrnoCode& entry : kErrnoCodes) {
        if (entry.error == error) return entry.code;
    }
    return WSAEINVAL;
}

int FailWith(int code) {
    WSASetLastError(code);
    return SOCKET_ERROR;
}

// The host call failed: its errno becomes the thread's Winsock error.
int FailFromHost() { return FailWith(WinsockCodeOf(errno)); }

// SOCKETs are host descriptors; anything above the descriptor range is no socket.
bool ToDescriptor(SOCKET s, int& fd) {
    if (s > static_cast<SOCKET>(INT_MAX)) {
        WSASetLastError(WSAENOTSOCK);
        return false;
    }
    fd = static_cast<int>(s);
    return true;
}

// Addresses the caller hands in: exactly one Winsock sockaddr_in.
bool ReadName(const sockaddr* name, int length, host::Endpoint& out) {
    if (name == nullptr || length != kAddressLength) {
        WSASetLastError(WSAEFAULT);
        return false;
    }
    sockaddr_in in;
    std::memcpy(&in, name, sizeof in);
    if (in.sin_family != AF_INET) {
        WSASetLastError(WSAEAFNOSUPPORT);
        return false;
    }
    out.address = in.sin_addr.s_addr;
    out.port = in.sin_port;
    return true;
}

// Room the caller gives for an address: at least one sockaddr_in.
bool RoomForName(const sockaddr* name, const int* length) {
    if (name == nullptr || length == nullptr || *length < kAddressLength) {
        WSASetLastError(WSAEFAULT);
        return false;
    }
    return true;
}

void WriteName(const host::Endpoint& endpoint, sockaddr* name, int* length) {
    sockaddr_in out{};
    out.sin_family = AF_INET;
    out.sin_port = endpoint.port;
    out.sin_addr.s_addr = endpoint.address;
    std::memcpy(name, &out, sizeof out);
    *length = kAddressLength;
}

bool CheckBuffer(const char* buffer, int length) {
    if (length < 0) {
        WSASetLastError(WSAEINVAL);
        return false;
    }
    if (buffer == nullptr && length > 0) {
        WSASetLastError(WSAEFAULT);
        return false;
    }
    return true;
}

int HostFlags(int flags) {
    int out = 0;
    if (flags & MSG_OOB) out |= host::kOutOfBand;
    if (flags & MSG_PEEK) out |= host::kPeek;
    if (flags & ~(MSG_OOB | MSG_PEEK)) out |= 1 << 30;  // the host side refuses unknown flags
    return out;
}

std::optional<host::Option> HostOption(int name) {
    switch (name) {
    case SO_DEBUG: return host::Option::Debug;
    case SO_REUSEADDR: return host::Option::ReuseAddress;
    case SO_KEEPALIVE: return host::Option::KeepAlive;
    case SO_BROADCAST: return host::Option::Broadcast;
    case SO_SNDBUF: return host::Option::SendBuffer;
    case SO_RCVBUF: return host::Option::ReceiveBuffer;
    case SO_ERROR: return host::Option::Error;
    default: return std::nullopt;
    }
}

bool Started() {
    if (platform::winsock::Started()) return true;
    WSASetLastError(WSANOTINITIALISED);
    return false;
}

// gethostbyname's per-thread record and what it points into.
struct HostRecord {
    hostent entry{};
    std::string name;
    std::vector<std::uint32_t> addresses;
    std::vector<char*> addressList;
    char* aliases[1] = {nullptr};
};

std::mutex& AdapterLock() {
    static auto* lock = new std::mutex();
    return *lock;
}
std::optional<std::vector<platform::testing::TestAdapter>>& AdapterSeam() {
    static auto* seam = new std::optional<std::vector<platform::testing::TestAdapter>>();
    return *seam;
}

void CopyText(char* out, std::size_t room, const std::string& text) {
    std::size_t length = std::min(text.size(), room - 1);
    std::memcpy(out, text.data(), length);
    out[length] = '\0';
}

void DottedText(std::uint32_t address, char (&out)[16]) {
    unsigned char bytes[4];
    std::memcpy(bytes, &address, sizeof bytes);
    std::snprintf(out, sizeof out, "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
}

void FillAddressString(IP_ADDR_STRING& out, std::uint32_t address, std::uint32_t mask) {
    out.Next = nullptr;
    DottedText(address, out.IpAddress);
    DottedText(mask, out.IpMask);
    out.Context = 0;
}

template <typename T>
T SwapIfLittle(T value) {
    if constexpr (std::endian::native == std::endian::little) {
        T out = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            out = static_cast<T>((out << 8) | ((value >> (8 * i)) & 0xFF));
        }
        return out;
    } else {
        return value;
    }
}

}  // namespace

namespace platform::testing {

void SetAdapters(std::vector<TestAdapter> adapters) {
    std::lock_guard guard(AdapterLock());
    AdapterSeam() = std::move(adapters);
}

void UseHostAdapters() {
    std::lock_guard guard(AdapterLock());
    AdapterSeam().reset();
}

}  // namespace platform::testing

SOCKET socket(int family, int type, int protocol) {
    // Only a socket's creation asks for a start-up: sockets here outlive a clean-up.
    if (!Started()) return INVALID_SOCKET;
    if (family != AF_INET) {
        WSASetLastError(WSAEAFNOSUPPORT);
        return INVALID_SOCKET;
    }
    int hostType = type == SOCK_STREAM ? host::kStream : type == SOCK_DGRAM ? host::kDatagram : -1;
    int fd = host::Open(hostType, protocol);
    if (fd < 0) {
        FailFromHost();
        return INVALID_SOCKET;
    }
    return static_cast<SOCKET>(fd);
}

int bind(SOCKET s, const sockaddr* name, int nameLength) {
    int fd;
    host::Endpoint endpoint;
    if (!ToDescriptor(s, fd) || !ReadName(name, nameLength, endpoint)) return SOCKET_ERROR;
    return host::Bind(fd, endpoint) == 0 ? 0 : FailFromHost();
}

int connect(SOCKET s, const sockaddr* name, int nameLength) {
    int fd;
    host::Endpoint endpoint;
    if (!ToDescriptor(s, fd) || !ReadName(name, nameLength, endpoint)) return SOCKET_ERROR;
    return host::Connect(fd, endpoint) == 0 ? 0 : FailFromHost();
}

int listen(SOCKET s, int backlog) {
    int fd;
    if (!ToDescriptor(s, fd)) return SOCKET_ERROR;
    return host::Listen(fd, backlog) == 0 ? 0 : FailFromHost();
}

SOCKET accept(SOCKET s, sockaddr* address, int* addressLength) {
    int fd;
    if (!ToDescriptor(s, fd)) return INVALID_SOCKET;
    if (address != nullptr && !RoomForName(address, addressLength)) return INVALID_SOCKET;
    host::Endpoint peer;
    int accepted = host::Accept(fd, &peer);
    if (accepted < 0) {
        FailFromHost();
        return INVALID_SOCKET;
    }
    if (address != nullptr) WriteName(peer, address, addressLength);
    return static_cast<SOCKET>(accepted);
}

int send(SOCKET s, const char* buffer, int length, int flags) {
    int fd;
    if (!ToDescriptor(s, fd) || !CheckBuffer(buffer, length)) return SOCKET_ERROR;
    long sent = host::Send(fd, buffer, static_cast<std::size_t>(length), HostFlags(flags));
    return sent < 0 ? FailFromHost() : static_cast<int>(sent);
}

int recv(SOCKET s, char* buffer, int length, int flags) {
    int fd;
    if (!ToDescriptor(s, fd) || !CheckBuffer(buffer, length)) return SOCKET_ERROR;
    long got = host::Receive(fd, buffer, static_cast<std::size_t>(length), HostFlags(flags), nullptr, nullptr);
    return got < 0 ? FailFromHost() : static_cast<int>(got);
}

int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, int toLength) {
    int fd;
    if (!ToDescriptor(s, fd) || !CheckBuffer(buffer, length)) return SOCKET_ERROR;
    host::Endpoint endpoint;
    if (to != nullptr && !ReadName(to, toLength, endpoint)) return SOCKET_ERROR;
    long sent = host::SendTo(fd, buffer, static_cast<std::size_t>(length), HostFlags(flags),
                             to != nullptr ? &endpoint : nullptr);
    return sent < 0 ? FailFromHost() : static_cast<int>(sent);
}

int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, int* fromLength) {
    int fd;
    if (!ToDescriptor(s, fd) || !CheckBuffer(buffer, length)) return SOCKET_ERROR;
    if (from != nullptr && !RoomForName(from, fromLength)) return SOCKET_ERROR;
    host::Endpoint sender;
    bool named = false;
    long got = host::Receive(fd, buffer, static_cast<std::size_t>(length), HostFlags(flags), &sender, &named);
    int error = errno;
    // A truncated datagram still names its sender, as on Winsock.
    if (named && from != nullptr) WriteName(sender, from, fromLength);
    if (got < 0) {
        errno = error;
        return FailFromHost();
    }
    return static_cast<int>(got);
}

int ioctlsocket(SOCKET s, long command, u_long* argument) {
    int fd;
    if (!ToDescriptor(s, fd)) return SOCKET_ERROR;
    if (argument == nullptr) return FailWith(WSAEFAULT);
    if (command == FIONBIO) return host::SetBlocking(fd, *argument == 0) == 0 ? 0 : FailFromHost();
    if (command == FIONREAD) {
        unsigned long waiting = 0;
        if (host::BytesWaiting(fd, &waiting) != 0) return FailFromHost();
        *argument = static_cast<u_long>(waiting);
        return 0;
    }
    return FailWith(WSAEINVAL);
}

int setsockopt(SOCKET s, int level, int name, const char* value, int length) {
    int fd;
    if (!ToDescriptor(s, fd)) return SOCKET_ERROR;
    if (level != SOL_SOCKET) return FailWith(WSAEINVAL);
    std::optional<host::Option> option = HostOption(name);
    if (!option || *option == host::Option::Error) return FailWith(WSAENOPROTOOPT);
    int number = 0;
    if (value == nullptr || length < static_cast<int>(sizeof number)) return FailWith(WSAEFAULT);
    std::memcpy(&number, value, sizeof number);
    return host::SetOption(fd, *option, number) == 0 ? 0 : FailFromHost();
}

int getsockopt(SOCKET s, int level, int name, char* value, int* length) {
    int fd;
    if (!ToDescriptor(s, fd)) return SOCKET_ERROR;
    if (level != SOL_SOCKET) return FailWith(WSAEINVAL);
    std::optional<host::Option> option = HostOption(name);
    if (!option) return FailWith(WSAENOPROTOOPT);
    int number = 0;
    if (value == nullptr || length == nullptr || *length < static_cast<int>(sizeof number)) return FailWith(WSAEFAULT);
    if (host::GetOption(fd, *option, &number) != 0) return FailFromHost();
    // The pending error reads as a Winsock code.
    if (*option == host::Option::Error && number != 0) number = WinsockCodeOf(number);
    std::memcpy(value, &number, sizeof number);
    *length = static_cast<int>(sizeof number);
    return 0;
}

int getsockname(SOCKET s, sockaddr* name, int* nameLength) {
    int fd;
    if (!ToDescriptor(s, fd) || !RoomForName(name, nameLength)) return SOCKET_ERROR;
    host::Endpoint endpoint;
    if (host::LocalName(fd, &endpoint) != 0) return FailFromHost();
    WriteName(endpoint, name, nameLength);
    return 0;
}

int shutdown(SOCKET s, int how) {
    int fd;
    if (!ToDescriptor(s, fd)) return SOCKET_ERROR;
    host::Direction direction;
    switch (how) {
    case SD_RECEIVE: direction = host::Direction::Receive; break;
    case SD_SEND: direction = host::Direction::Send; break;
    case SD_BOTH: direction = host::Direction::Both; break;
    default: return FailWith(WSAEINVAL);
    }
    return host::Shutdown(fd, direction) == 0 ? 0 : FailFromHost();
}

int closesocket(SOCKET s) {
    int fd;
    if (!ToDescriptor(s, fd)) return SOCKET_ERROR;
    return host::Close(fd) == 0 ? 0 : FailFromHost();
}

int gethostname(char* name, int length) {
    if (name == nullptr || length <= 0) return FailWith(WSAEFAULT);
    if (!Started()) return SOCKET_ERROR;
    std::string own;
    if (host::HostName(own) != 0) return FailFromHost();
    if (own.size() + 1 > static_cast<std::size_t>(length)) return FailWith(WSAEFAULT);
    std::memcpy(name, own.c_str(), own.size() + 1);
    return 0;
}

hostent* gethostbyname(const char* name) {
    if (!Started()) return nullptr;
    std::string own;
    if (name == nullptr) {
        // No name asks for this host, as on Winsock.
        if (host::HostName(own) != 0) {
            FailFromHost();
            return nullptr;
        }
        name = own.c_str();
    }
    static thread_local HostRecord record;
    std::string official;
    std::vector<std::uint32_t> addresses;
    switch (host::LookUp(name, official, addresses)) {
    case host::LookupResult::Found: break;
    case host::LookupResult::NoData: WSASetLastError(WSANO_DATA); return nullptr;
    case host::LookupResult::NotFound:
    case host::LookupResult::Failed: WSASetLastError(WSAHOST_NOT_FOUND); return nullptr;
    }
    record.name = std::move(official);
    record.addresses = std::move(addresses);
    record.addressList.clear();
    for (std::uint32_t& address : record.addresses) record.addressList.push_back(reinterpret_cast<char*>(&address));
    record.addressList.push_back(nullptr);
    record.entry.h_name = record.name.data();
    record.entry.h_aliases = record.aliases;
    record.entry.h_addrtype = AF_INET;
    record.entry.h_length = 4;
    record.entry.h_addr_list = record.addressList.data();
    return &record.entry;
}

unsigned long inet_addr(const char* text) {
    std::uint32_t address = 0;
    if (text == nullptr || !host::ParseDotted(text, &address)) return INADDR_NONE;
    return address;
}

char* inet_ntoa(in_addr address) {
    static thread_local char text[16];
    DottedText(address.s_addr, text);
    return text;
}

u_short htons(u_short value) { return SwapIfLittle(value); }
u_short ntohs(u_short value) { return SwapIfLittle(value); }
ULONG htonl(ULONG value) { return SwapIfLittle(value); }
ULONG ntohl(ULONG value) { return SwapIfLittle(value); }

DWORD GetAdaptersInfo(IP_ADAPTER_INFO* adapters, ULONG* size) {
    if (size == nullptr) return kInvalidParameter;
    std::vector<host::Adapter> found;
    {
        std::lock_guard guard(AdapterLock());
        if (AdapterSeam()) {
            unsigned index = 1;
            for (const auto& test : *AdapterSeam()) {
                host::Adapter adapter;
                adapter.name = test.name;
                adapter.index = index++;
                adapter.loopback = test.type == MIB_IF_TYPE_LOOPBACK;
                adapter.hardware.assign(test.address.begin(), test.address.end());
                found.push_back(std::move(adapter));
            }
        } else if (!host::Adapters(found)) {
            return ERROR_NO_DATA;
        }
    }
    if (found.empty()) return ERROR_NO_DATA;
    const std::size_t needed = found.size() * sizeof(IP_ADAPTER_INFO);
    if (adapters == nullptr || *size < needed) {
        *size = static_cast<ULONG>(needed);
        return ERROR_BUFFER_OVERFLOW;
    }
    // Built aside and copied in, so that a caller's byte block need not be aligned.
    std::vector<IP_ADAPTER_INFO> list(found.size());
    auto* base = reinterpret_cast<unsigned char*>(adapters);
    for (std::size_t i = 0; i < found.size(); ++i) {
        const host::Adapter& adapter = found[i];
        IP_ADAPTER_INFO& info = list[i];
        std::memset(&info, 0, sizeof info);
        info.Next = i + 1 < found.size() ? reinterpret_cast<IP_ADAPTER_INFO*>(base + (i + 1) * sizeof info) : nullptr;
        info.ComboIndex = adapter.index;
        CopyText(info.AdapterName, sizeof info.AdapterName, adapter.name);
        CopyText(info.Description, sizeof info.Description, adapter.name);
        info.AddressLength = static_cast<UINT>(std::min<std::size_t>(adapter.hardware.size(), sizeof info.Address));
        std::memcpy(info.Address, adapter.hardware.data(), info.AddressLength);
        info.Index = adapter.index;
        info.Type = adapter.loopback ? MIB_IF_TYPE_LOOPBACK : MIB_IF_TYPE_ETHERNET;
        FillAddressString(info.IpAddressList, adapter.address, adapter.mask);
        FillAddressString(info.GatewayList, 0, 0);
        FillAddressString(info.DhcpServer, 0, 0);
        FillAddressString(info.PrimaryWinsServer, 0, 0);
        FillAddressString(info.SecondaryWinsServer, 0, 0);
    }
    std::memcpy(adapters, list.data(), needed);
    return 0;
}
