// The host's IPv4 sockets under neutral names, so that the Winsock calls can be
// built on them without the two sets of names meeting in one file. Every call that
// fails returns -1 and leaves the reason in errno, already adjusted to what the
// Winsock caller must see (see hostsockets.cpp); the Winsock side maps it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::hostsockets {

// An IPv4 endpoint; both fields in network byte order, as Winsock keeps them.
struct Endpoint {
    std::uint32_t address = 0;
    std::uint16_t port = 0;
};

// Send and receive flags.
inline constexpr int kOutOfBand = 1;
inline constexpr int kPeek = 2;

// Socket types.
inline constexpr int kStream = 1;
inline constexpr int kDatagram = 2;

enum class Option { Debug, ReuseAddress, KeepAlive, Broadcast, SendBuffer, ReceiveBuffer, Error };
enum class Direction { Receive, Send, Both };

int Open(int type, int protocol);  // an IPv4 socket; the descriptor
int Bind(int fd, const Endpoint& name);
int Connect(int fd, const Endpoint& name);
int Listen(int fd, int backlog);
int Accept(int fd, Endpoint* peer);  // the new descriptor; peer may be null
long Send(int fd, const void* data, std::size_t length, int flags);
long SendTo(int fd, const void* data, std::size_t length, int flags, const Endpoint* to);
// from, when not null, is filled only when the host names a sender (datagrams);
// *named tells whether it did. A datagram longer than the buffer fills the buffer
// and fails with EMSGSIZE.
long Receive(int fd, void* data, std::size_t length, int flags, Endpoint* from, bool* named);
int SetBlocking(int fd, bool blocking);
int BytesWaiting(int fd, unsigned long* count);
// Option values are ints; Error reads the pending host errno (adjusted as above).
int SetOption(int fd, Option option, int value);
int GetOption(int fd, Option option, int* value);
int LocalName(int fd, Endpoint* name);  // EINVAL for a socket that is not bound
int Shutdown(int fd, Direction how);
int Close(int fd);

int HostName(std::string& name);
enum class LookupResult { Found, NotFound, NoData, Failed };
// IPv4 addresses of a host name or dotted text, in network order.
LookupResult LookUp(const char* name, std::string& officialName, std::vector<std::uint32_t>& addresses);
// The dotted forms inet_aton accepts (short forms, octal, hex); false for any other text.
bool ParseDotted(const char* text, std::uint32_t* address);

struct Adapter {
    std::string name;
    unsigned index = 0;
    bool loopback = false;
    std::vector<std::uint8_t> hardware;  // empty when the host gives none
    std::uint32_t address = 0;           // first IPv4 address, network order; 0 without one
    std::uint32_t mask = 0;
};
// The host's interfaces in the order the host lists them; false when they cannot be read.
bool Adapters(std::vector<Adapter>& out);

}  // namespace platform::hostsockets
