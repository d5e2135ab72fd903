/*
 * Converts IPv4 address texts to and from numeric form and turns Winsock error codes into log
 * lines. ParseHostAddress splits off an optional port, checks both halves through the local
 * helpers and packs them with MakeAddressValue; a failure at any step is logged and gives 0. Both
 * LogWinsockError functions search one constant table and differ in which text they prefer and in
 * what they write for an unknown code. The table is the only data kept between calls.
 */
#include "net/addresses.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "host/errorlog.h"
#include "net/socketmgr.h"
#include "platform/winsock/winsock.h"

namespace {

// One Winsock error and its texts after the "…MGR :" prefix: the connection
// manager's (null: it writes its default line) and the socket layer's where it
// differs from the connection manager's.
struct AddressesErrorText {
    int code;
    const char* connection;
    // Null here means that the connection text serves both layers. An entry needs at least one of
    // the two texts, because SOCKETMGR::LogWinsockError prints the other without a further check.
    const char* socketLayer;
};

// The texts bring their own leading blanks, since the log formats put nothing after the colon. The
// first entry with a matching code wins, so a second entry for the same code would never be
// reached.
constexpr AddressesErrorText kAddressesErrorTexts[] = {
    {WSAEINTR, "  The (blocking) call was canceled through WSACancelBlockingCall. ", nullptr},
    {WSAEACCES, "   The requested address is a broadcast address, but the appropriate flag was not set. Call setsockopt with the SO_BROADCAST parameter to allow the use of the broadcast address. ", nullptr},
    {WSAEFAULT, "  The name or the namelen parameter is not a valid part of the user address space, or the namelen parameter is too small.  ", nullptr},
    {WSAEINVAL, "  The socket has not been bound to an address with bind, or ADDR_ANY is specified in bind but connection has not yet occurs. ", nullptr},
    {WSAEMFILE, " No more socket descriptors are available. ", nullptr},
    {WSAEWOULDBLOCK, "  The socket is marked as nonblocking and the recvfrom operation would block. ", nullptr},
    {WSAEINPROGRESS, " A blocking Windows Sockets 1.1 call is in progress, or the service provider is still processing a callback function. ", nullptr},
    {WSAEALREADY, nullptr, "   Operation already in progress. "},
    {WSAENOTSOCK, "  The descriptor is not a socket. ", nullptr},
    {WSAEDESTADDRREQ, "   A destination address is required. ", nullptr},
    {WSAEMSGSIZE, "  The message was too large to fit into the specified buffer and was truncated. ", nullptr},
    {WSAEPROTOTYPE, " The specified protocol is the wrong type for this socket. ", nullptr},
    {WSAENOPROTOOPT, "   The option is unknown or unsupported for the specified provider or socket (see SO_GROUP_PRIORITY limitations). ", nullptr},
    {WSAEPROTONOSUPPORT, " The specified protocol is not supported. ", nullptr},
    {WSAESOCKTNOSUPPORT, " The specified socket type is not supported in this address family. ", nullptr},
    {WSAEOPNOTSUPP, "  MSG_OOB was specified, but the socket is not stream-style such as type SOCK_STREAM, out-of-band data is not supported in the communication domain associated with this socket, or the socket is unidirectional and supports only send operations. ", nullptr},
    {WSAEAFNOSUPPORT, " The specified address family is not supported.", nullptr},
    {WSAEADDRINUSE, "   A process on the machine is already bound to the same fully-qualified address and the socket has not been marked to allow address re-use with SO_REUSEADDR.", "   A process on the machine is already bound to the same fully-qualified address and the socket has not been marked to allow address re-use with SO_REUSEADDR. For example, IP address and port are bound in the af_inet case) . (See the SO_REUSEADDR socket option under setsockopt.)."},
    {WSAEADDRNOTAVAIL, "   The remote address is not a valid address, for example, ADDR_ANY. ", nullptr},
    {WSAENETDOWN, " The network subsystem or the associated service provider has failed.", nullptr},
    {WSAENETUNREACH, "   The network cannot be reached from this host at this time. ", nullptr},
    {WSAENETRESET, "  The connection has been broken due to the keep-alive activity detecting a failure while the operation was in progress. ", nullptr},
    {WSAECONNABORTED, "   The virtual circuit was terminated due to a time-out or other failure. The application should close the socket as it is no longer usable. ", nullptr},
    {WSAECONNRESET, "  The virtual circuit was reset by the remote side executing a hard or abortive close. The application should close the socket as it is no longer usable. On a UDP datagram socket this error would indicate that a previous send operation resulted in an ICMP Port Unreachable message. ", nullptr},
    {WSAENOBUFS, " No buffer space is available. The socket cannot be created. ", nullptr},
    {WSAEISCONN, "  The socket is connected. This function is not permitted with a connected socket, whether the socket is connection-oriented or connectionless. ", nullptr},
    {WSAENOTCONN, "   The socket is not connected (connection-oriented sockets only) ", nullptr},
    {WSAESHUTDOWN, "  The socket has been shut down; it is not possible to recvfrom on a socket after shutdown has been invoked with how set to SD_RECEIVE or SD_BOTH. ", nullptr},
    {WSAETIMEDOUT, "  The connection has been dropped, because of a network failure or because the system on the other end went down without notice. ", nullptr},
    {WSAECONNREFUSED, nullptr, "   Connection refused."},
    {WSAEHOSTUNREACH, "   The remote host cannot be reached from this host at this time. ", nullptr},
    {WSANOTINITIALISED, " A successful WSAStartup must occur before using this function.", nullptr},
};

const AddressesErrorText* AddressesFindErrorText(int code) {
    for (const AddressesErrorText& entry : kAddressesErrorTexts)
        if (entry.code == code) return &entry;
    return nullptr;
}

// Settings texts reach the log: keep them to one short printable line.
std::string AddressesPrintable(const char* text) {
    std::string out;
    // Control characters and bytes outside ASCII become a question mark, whether char is signed or
    // not: a negative value fails the first test, a large one the second. A line break in a
    // setting therefore cannot split the log line.
    for (const char* c = text; *c != '\0' && out.size() < 64; ++c)
        out += (*c >= 0x20 && *c < 0x7f) ? *c : '?';
    return out;
}

bool AddressesParsePort(const char* text, std::uint32_t& port) {
    std::uint32_t value = 0;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + static_cast<std::uint32_t>(*c - '0');
        // Checked after each digit, so value cannot overflow however long the text is: it is at
        // most 65535 before a step and 655359 after it. The text 65536 fails at its last digit. An
        // empty text passes as port 0, so an address ending in a bare colon is accepted. On
        // failure, port keeps its old value.
        if (value > 65535) return false;
    }
    port = value;
    return true;
}

// inet_addr answers INADDR_NONE both for the broadcast text and for no address.
bool AddressesConvert(const std::string& text, std::uint32_t& address) {
    const unsigned long converted = inet_addr(text.c_str());
    // Only this exact spelling counts as the broadcast address; another notation for the same
    // value is refused.
    if (converted == INADDR_NONE && text != "255.255.255.255") return false;
    address = static_cast<std::uint32_t>(converted);
    return true;
}

}  // namespace

int FormatAddress(std::uint32_t address, char* buffer, int size) {
    // Without a buffer or room not even a terminator can be written, so the buffer stays
    // untouched.
    if (buffer == nullptr || size <= 0) return 0;
    // The lowest byte is printed first, which is the first byte in memory on a little-endian
    // machine: 0x0100007F gives 127.0.0.1. The longest result has 15 characters, so 16 bytes hold
    // any address.
    const int full = std::snprintf(buffer, static_cast<std::size_t>(size), "%d.%d.%d.%d", static_cast<int>(address & 0xff),
                                   static_cast<int>((address >> 8) & 0xff), static_cast<int>((address >> 16) & 0xff),
                                   static_cast<int>((address >> 24) & 0xff));
    if (full < 0) {
        buffer[0] = '\0';
        return 0;
    }
    return full < size ? full : size - 1;
}

std::uint64_t ParseHostAddress(const char* text) {
    if (text == nullptr) {
        LogMessage("SOCKETMGR : no host address given");
        return 0;
    }
    const std::size_t length = std::strlen(text);
    std::string addressText = text;
    std::uint32_t port = 0;
    bool valid = true;
    if (length < 31) {
        const char* colon = std::strchr(text, ':');
        // The measured length includes the colon, so up to 13 characters may follow it. With a
        // longer tail the text stays whole, and the conversion then refuses it because of the
        // colon.
        if (colon != nullptr && std::strlen(colon) <= 14) {
            addressText.assign(text, static_cast<std::size_t>(colon - text));
            valid = AddressesParsePort(colon + 1, port);
        }
    }
    std::uint32_t address = 0;
    // A bad port skips the conversion, so both kinds of error end in the same log line.
    if (valid) valid = AddressesConvert(addressText, address);
    if (!valid) {
        LogMessage("SOCKETMGR : invalid host address \"%s\"", AddressesPrintable(text).c_str());
        return 0;
    }
    return MakeAddressValue(address, port);
}

// 172.0.0.1 is a public address like any other, so nothing is mapped here.
std::uint64_t ResolveHostAddress(const char* text) { return ParseHostAddress(text); }

void LogWinsockError(int code) {
    const AddressesErrorText* entry = AddressesFindErrorText(code);
    // Some codes, such as WSAECONNREFUSED, have a text for the socket layer only; here they are
    // logged by number like unknown ones.
    if (entry == nullptr || entry->connection == nullptr) {
        LogMessage("WINSOCKMGR : Unspecified error value: %i", code);
        return;
    }
    LogMessage("WNSOCKMGR :%s", entry->connection);
}

// Within SOCKETMGR's members the plain name means this method and hides the free function, which
// needs a leading :: there.
void SOCKETMGR::LogWinsockError(int code) {
    const AddressesErrorText* entry = AddressesFindErrorText(code);
    if (entry == nullptr) {
        LogMessage("SOCKMGR : Unspecified error value");
        return;
    }
    // WSAEADDRINUSE has both texts and logs the longer socket layer one; WSAEINTR has only the
    // connection text and falls back to it.
    LogMessage("SOCKMGR :%s", entry->socketLayer != nullptr ? entry->socketLayer : entry->connection);
}
