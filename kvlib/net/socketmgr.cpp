/*
 * Wraps Winsock for the NETSOCKET objects: starting the library, creating, binding, connecting and
 * accepting sockets, and moving bytes through them. Startup has to succeed before the socket calls
 * can work. Stream traffic goes out and comes in as it is, while datagrams pass through the
 * scrambler in both directions. Bind, Connect and Accept allocate the receive buffer and record
 * the local address and port, which Recv and the log lines use later. Recv and Send share their
 * result codes: 0 for done, 1 for a call that achieved nothing but leaves the socket in use, 2 for
 * a lost connection.
 */
#include "net/socketmgr.h"

#include <cstring>
#include <vector>

#include "host/errorlog.h"
#include "net/scramble.h"
#include "platform/win32/kernel.h"

namespace {

// Longest wait, in milliseconds, for a full stream socket to take bytes again. It is shared by all
// SOCKETMGR objects and read without a lock.
int gSocketMgrSendWaitMs = 2000;
// While this is null SendStream uses Winsock's send; a call set here takes its place there and
// must report errors the same way, through SOCKET_ERROR and WSAGetLastError.
SOCKETMGR::StreamSendCall gSocketMgrStreamSend = nullptr;

// Only a first offer: when GetAdaptersInfo needs more it reports the size, and GetAdapterAddress
// asks a second time.
constexpr DWORD kSocketMgrFirstAdapterBlock = 704;

// The datagram bit decides the socket type, as at creation.
bool SocketMgrIsStream(const NETSOCKET& socket) { return !socket.IsDatagram() && socket.IsStream(); }

int SocketMgrInt(std::uint32_t value) { return static_cast<int>(value); }

// The address is already in network byte order, so only the port is swapped. The cast drops the
// upper bits of the port (65537 would become 1), which is why callers refuse values above 65535
// first.
sockaddr_in SocketMgrAddress(std::uint32_t address, std::uint32_t port) {
    sockaddr_in name{};
    name.sin_family = AF_INET;
    name.sin_port = htons(static_cast<u_short>(port));
    name.sin_addr.s_addr = address;
    return name;
}

// True when the socket became writable within the wait; select failures count as
// not writable and leave their code for the caller.
int SocketMgrWaitWritable(SOCKET handle, int waitMs) {
    // Hands back select's own result: positive when writable, 0 when the time ran out,
    // SOCKET_ERROR on failure. SendStream tells the three apart. The handle must be below
    // FD_SETSIZE, which SendStream checks before calling.
    fd_set writable;
    FD_ZERO(&writable);
    FD_SET(static_cast<int>(handle), &writable);
    timeval wait{};
    // A wait of 2500 ms becomes 2 seconds and 500000 microseconds.
    wait.tv_sec = waitMs / 1000;
    wait.tv_usec = (waitMs % 1000) * 1000;
    return select(static_cast<int>(handle) + 1, nullptr, &writable, nullptr, &wait);
}

}  // namespace

SOCKETMGR::SOCKETMGR(CONSOLE* ownerValue) : started(false), owner(ownerValue) {
    std::memset(&startupData, 0, sizeof startupData);
}

void SOCKETMGR::SetSendWaitMs(int milliseconds) { gSocketMgrSendWaitMs = milliseconds; }
void SOCKETMGR::SetStreamSendCall(StreamSendCall call) { gSocketMgrStreamSend = call; }

bool SOCKETMGR::Startup() {
    if (started) return true;
    const int result = WSAStartup(MAKEWORD(2, 2), &startupData);
    // WSAStartup returns its error code directly; WSAGetLastError cannot be asked before the
    // library is running.
    if (result != 0) {
        LogWinsockError(result);
        LogMessage("WINSOCKMGR : Init Winsock failed");
        return false;
    }
    // WSAStartup also succeeds when the library only offers another version, so the version is
    // compared here. That success still has to be balanced by WSACleanup before giving up.
    if (LOBYTE(startupData.wVersion) != 2 || HIBYTE(startupData.wVersion) != 2) {
        LogWinsockError(WSAVERNOTSUPPORTED);
        WSACleanup();
        LogMessage("WINSOCKMGR : Get valid Winsock version failed");
        return false;
    }
    started = true;
    return true;
}

void SOCKETMGR::Cleanup() {
    // Tied to started so that each successful Startup is balanced by exactly one WSACleanup, even
    // when Cleanup is called twice.
    if (started) WSACleanup();
    started = false;
}

std::unique_ptr<NETSOCKET> SOCKETMGR::CreateSocket(std::uint16_t kind) {
    int type = 0;
    // The datagram bit wins when both bits are set. With neither, type stays 0, no socket is
    // requested, and the failure is logged as an unsupported socket type.
    if (kind & NETSOCKET::KindDatagram)
        type = SOCK_DGRAM;
    else if (kind & NETSOCKET::KindStream)
        type = SOCK_STREAM;
    const SOCKET handle = type != 0 ? socket(AF_INET, type, 0) : INVALID_SOCKET;
    if (handle == INVALID_SOCKET) {
        LogWinsockError(type != 0 ? WSAGetLastError() : WSAESOCKTNOSUPPORT);
        LogMessage("SOCKETMGR : Init socket failed. Address: %i Type: %i Protocol: %i", AF_INET, type, 0);
        return nullptr;
    }
    // The bound bit is stripped whatever the caller passed, because Bind sets it and Recv and
    // Connect decide by it. From here on the handle belongs to the NETSOCKET.
    auto created = std::make_unique<NETSOCKET>(handle, static_cast<std::uint16_t>(kind & ~NETSOCKET::KindBound));
    if (type == SOCK_STREAM) {
        const BOOL on = TRUE;
        // Keepalive lets a dead peer be noticed on an idle connection. Failing to set it is
        // logged, but the socket is still returned.
        if (setsockopt(handle, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on) ==
            SOCKET_ERROR) {
            LogWinsockError(WSAGetLastError());
            LogMessage("SOCKETMGR : SO_KEEPALIVE failed on new TCP socket");
        }
    }
    return created;
}

bool SOCKETMGR::SetBlocking(NETSOCKET* socket, bool blocking) {
    // FIONBIO takes 1 for non-blocking, the reverse of the parameter.
    u_long nonBlocking = blocking ? 0 : 1;
    if (ioctlsocket(socket->handle, FIONBIO, &nonBlocking) == SOCKET_ERROR) {
        LogWinsockError(WSAGetLastError());
        LogMessage("SOCKETMGR : ioctlsocket failed, could not set socket mode (cmd: %i)", static_cast<int>(FIONBIO));
        return false;
    }
    return true;
}

bool SOCKETMGR::Bind(NETSOCKET* socket, const NETADDRESS& where, std::uint16_t kind) {
    if (socket == nullptr) return false;
    char dotted[20];
    FormatAddress(where.address, dotted, sizeof dotted);
    LogMessage("SOCKETMGR : bind netsocket to %s", dotted);
    const sockaddr_in name = SocketMgrAddress(where.address, where.port);
    // The range test comes first, so bind is not called with a port cut to 16 bits. The system
    // sets no error code in that case, hence the WSAEINVAL supplied below.
    if (where.port > 65535 ||
        bind(socket->handle, reinterpret_cast<const sockaddr*>(&name), sizeof name) == SOCKET_ERROR) {
        LogWinsockError(where.port > 65535 ? WSAEINVAL : WSAGetLastError());
        LogMessage("SOCKETMGR : Bind socket failed, Address: %i Port %i", SocketMgrInt(socket->address),
                   SocketMgrInt(where.port));
        return false;
    }
    // Recv compares these two with the sender of each datagram to recognise the socket's own
    // address.
    socket->address = where.address;
    socket->port = where.port;
    if (where.port == 0) {
        // The system picked the port: record the one peers will see.
        sockaddr_in bound{};
        int size = sizeof bound;
        if (getsockname(socket->handle, reinterpret_cast<sockaddr*>(&bound), &size) != SOCKET_ERROR &&
            size == sizeof bound)
            socket->port = ntohs(bound.sin_port);
    }
    LogMessage("SOCKETMGR : bind netsocket to Address: %i Port: %i", SocketMgrInt(socket->address),
               SocketMgrInt(socket->port));
    // Recv turns away a datagram socket without this bit, and any socket without a receive buffer,
    // so both steps are part of making the socket usable.
    socket->kind |= NETSOCKET::KindBound;
    if (!(kind & NETSOCKET::KindStayBlocking)) SetBlocking(socket, false);
    socket->AllocateReceiveBuffer();
    return true;
}

bool SOCKETMGR::Connect(NETSOCKET* socket, std::uint64_t address) {
    // Only a stream socket that has not been through Bind can connect; others are turned away
    // without a log line.
    if (socket == nullptr || !SocketMgrIsStream(*socket) || socket->IsBound()) return false;
    if (AddressOfValue(address) == 0 || PortOfValue(address) > 65535) {
        // Address 0 is what a bad address text turns into; it never names a peer.
        LogMessage("SOCKETMGR : connect refused, no address given");
        return false;
    }
    socket->kind &= static_cast<std::uint16_t>(~NETSOCKET::KindBound);
    socket->AllocateReceiveBuffer();
    // Blocking for the length of the call, so that connect returns with the final outcome. On a
    // non-blocking socket it would fail at once with WSAEWOULDBLOCK while the connection was still
    // being made.
    SetBlocking(socket, true);
    const sockaddr_in remote = SocketMgrAddress(AddressOfValue(address), PortOfValue(address));
    if (connect(socket->handle, reinterpret_cast<const sockaddr*>(&remote), sizeof remote) == SOCKET_ERROR) {
        LogWinsockError(WSAGetLastError());
        LogMessage("SOCKETMGR : connect failed");
        return false;
    }
    sockaddr_in local{};
    int size = sizeof local;
    if (getsockname(socket->handle, reinterpret_cast<sockaddr*>(&local), &size) == SOCKET_ERROR) {
        LogWinsockError(WSAGetLastError());
        LogMessage("SOCKETMGR : get sockname failed");
        return false;
    }
    if (size != sizeof local) {
        LogMessage("SOCKETMGR : wrong addr struct size");
        return false;
    }
    // This is the local end chosen by the system, not the peer that was connected to.
    socket->address = local.sin_addr.s_addr;
    socket->port = ntohs(local.sin_port);
    SetBlocking(socket, false);
    return true;
}

bool SOCKETMGR::Accept(NETSOCKET* listening, std::unique_ptr<NETSOCKET>& accepted, NETADDRESS& peer) {
    if (listening == nullptr || !SocketMgrIsStream(*listening)) {
        LogMessage("SOCKETMGR : Socket not valid for listening state");
        return false;
    }
    // The listening socket is made blocking, so the calling thread waits in accept until a peer
    // arrives or the call fails.
    SetBlocking(listening, true);
    if (listen(listening->handle, SOMAXCONN) == SOCKET_ERROR) {
        LogWinsockError(WSAGetLastError());
        LogMessage("SOCKETMGR : set socket to listen state failed");
        return false;
    }
    sockaddr_in from{};
    int size = sizeof from;
    const SOCKET handle = accept(listening->handle, reinterpret_cast<sockaddr*>(&from), &size);
    if (handle == INVALID_SOCKET) {
        LogWinsockError(WSAGetLastError());
        LogMessage("SOCKETMGR : accept connections failed");
        return false;
    }
    // The kind is copied before the listening socket's bound bit is cleared further down, so the
    // new socket inherits the bit if it was set.
    auto created = std::make_unique<NETSOCKET>(handle, listening->kind);
    if (size != sizeof from) {
        LogMessage("SOCKETMGR : wrong addr struct size");
        return false;  // the new socket closes with created
    }
    created->address = listening->address;
    created->port = listening->port;
    listening->kind &= static_cast<std::uint16_t>(~NETSOCKET::KindBound);
    created->AllocateReceiveBuffer();
    SetBlocking(created.get(), false);
    // The caller's peer and accepted are written only once nothing can fail any more; after a
    // false return both hold what they held before.
    peer.address = from.sin_addr.s_addr;
    peer.port = ntohs(from.sin_port);
    accepted = std::move(created);
    return true;
}

int SOCKETMGR::Recv(NETSOCKET* socket, NETADDRESS& sender, BYTE*& data, std::uint16_t& length) {
    // Cleared first, so that a return of 0 with data still null means something was consumed but
    // there is nothing to deliver. When data is set it points into the socket's own receive
    // buffer, and the next Recv on that socket overwrites it.
    data = nullptr;
    length = 0;
    if (socket == nullptr) return 1;
    const bool datagram = !SocketMgrIsStream(*socket);
    // A stream socket needs no bound bit here, since Connect leaves it clear.
    if ((datagram && !socket->IsBound()) || !socket->receiveBuffer) {
        LogMessage("wrong socket type from rcv. Address:%i Port: %i", SocketMgrInt(socket->address),
                   SocketMgrInt(socket->port));
        return 1;
    }
    char* buffer = reinterpret_cast<char*>(socket->receiveBuffer.get());
    sockaddr_in from{};
    int fromSize = sizeof from;
    // For a datagram the count is that of the unscrambled payload: 20 bytes holding one block give
    // 16, as the block's 4-byte header is dropped. Only datagrams fill in from.
    const int count = datagram ? ScrambledRecvFrom(socket->handle, buffer, NETSOCKET::ReceiveBufferSize, 0,
                                                   reinterpret_cast<sockaddr*>(&from), &fromSize)
                               : recv(socket->handle, buffer, NETSOCKET::ReceiveBufferSize, 0);
    if (count == SOCKET_ERROR) {
        const int error = WSAGetLastError();
        switch (error) {
        case WSAEWOULDBLOCK:
            // The ordinary answer of a non-blocking socket with nothing waiting, so it is not
            // logged.
            return 1;
        case WSAECONNABORTED:
        case WSAETIMEDOUT:
            LogWinsockError(error);
            LogMessage("SOCKETMGR : Receive failed, connection lost (err: %i). Address:%i Port: %i", error,
                       SocketMgrInt(socket->address), SocketMgrInt(socket->port));
            return 2;
        case WSAECONNRESET:
            // On a datagram socket this only reports an earlier send that found no one.
            return datagram ? 0 : 2;
        default:
            LogWinsockError(error);
            LogMessage("WINSOCKMGR : Receive from failed. Address:%i Port: %i", SocketMgrInt(socket->address),
                       SocketMgrInt(socket->port));
            return 1;
        }
    }
    if (count == 0) {
        // On a stream a count of 0 means the peer has closed its sending side.
        if (!datagram) return 2;
        // No connection to lose: an empty datagram, or one whose blocks do not add up.
        LogMessage("SOCKETMGR : empty datagram dropped. Address:%i Port: %i", SocketMgrInt(from.sin_addr.s_addr),
                   SocketMgrInt(ntohs(from.sin_port)));
        return 0;
    }
    if (datagram) {
        if (fromSize != sizeof from) return 0;
        const std::uint32_t fromAddress = from.sin_addr.s_addr;
        const std::uint32_t fromPort = ntohs(from.sin_port);
        // A datagram that carries the socket's own address and port as its sender is dropped, and
        // sender stays unwritten.
        if (fromAddress == socket->address && fromPort == socket->port) {
            LogMessage("SOCKETMGR : received wrong addres format. Address:%i Port: %i", SocketMgrInt(fromAddress),
                       SocketMgrInt(fromPort));
            return 1;
        }
        sender.address = fromAddress;
        sender.port = fromPort;
    }
    // For a stream, sender has not been touched: the connection already fixes who the peer is.
    data = socket->receiveBuffer.get();
    length = static_cast<std::uint16_t>(count);
    return 0;
}

int SOCKETMGR::Send(NETSOCKET* socket, std::uint64_t address, const BYTE* bytes, std::uint16_t length) {
    if (socket == nullptr) return 1;
    // A stream ignores the address argument, because its peer was settled by Connect or Accept.
    if (SocketMgrIsStream(*socket)) return SendStream(socket, bytes, length);
    if (socket->IsDatagram()) return SendDatagram(socket, address, bytes, length);
    return 1;
}

int SOCKETMGR::SendStream(NETSOCKET* socket, const BYTE* bytes, std::uint16_t length) {
    if (length == 0) return 0;
    if (bytes == nullptr) return 1;
    const int address = SocketMgrInt(socket->address);
    const int port = SocketMgrInt(socket->port);
    int sent = 0;
    int tries = 0;
    // Repeats until all bytes are taken, since send may accept only part. Of 3000 bytes with 1000
    // accepted, the next round offers the 2000 from offset 1000. Tries counts the rounds that left
    // a remainder.
    for (;;) {
        const char* next = reinterpret_cast<const char*>(bytes) + sent;
        const int left = length - sent;
        const int result = gSocketMgrStreamSend != nullptr ? gSocketMgrStreamSend(socket->handle, next, left, 0)
                                                           : send(socket->handle, next, left, 0);
        if (result == SOCKET_ERROR) {
            int error = WSAGetLastError();
            if (error == WSAEWOULDBLOCK) {
                LogMessage("SOCKETMGR : socket would block - using select. Address:%i Port: %i", address, port);
                if (socket->handle >= FD_SETSIZE) {
                    error = WSAENOTSOCK;  // select cannot watch it
                } else {
                    const int ready = SocketMgrWaitWritable(socket->handle, gSocketMgrSendWaitMs);
                    if (ready == 0) {
                        LogMessage("SOCKETMGR : timeout reached in select - send failed. Address:%i Port: %i",
                                   address, port);
                        // The wait ran out, and earlier rounds may have sent part of the message;
                        // the caller is told the connection is lost.
                        return 2;
                    }
                    // Goes straight back to sending: neither the try counter nor the Sleep applies
                    // after a wait in select.
                    if (ready > 0) continue;
                    error = WSAENOTSOCK;  // select sets no Winsock code; a bad descriptor is its one failure here
                }
            }
            // A connection that has simply gone away is reported by the result alone, without a
            // log line.
            if (error == WSAECONNABORTED || error == WSAETIMEDOUT || error == WSAECONNRESET) return 2;
            LogWinsockError(error);
            LogMessage("SOCKETMGR : Send Msg failed. Address:%i Port: %i", address, port);
            return 2;
        }
        // A result of 0 adds nothing but still uses up a try, so a call that keeps taking no bytes
        // ends at MaxSendTries.
        sent += result > 0 ? result : 0;
        if (sent >= length) return 0;
        if (++tries >= MaxSendTries) {
            LogMessage("SOCKETMGR : max resend tries reached - send failed. Address:%i Port: %i", address, port);
            return 1;
        }
        Sleep(4);
    }
}

int SOCKETMGR::SendDatagram(NETSOCKET* socket, std::uint64_t address, const BYTE* bytes, std::uint16_t length) {
    const std::uint32_t to = AddressOfValue(address);
    const std::uint32_t toPort = PortOfValue(address);
    if (to == 0 || toPort > 65535 || (bytes == nullptr && length > 0)) {
        // Address 0 is what a bad address text turns into; it never names a peer.
        LogMessage("SOCKETMGR : Send Msg failed, no address. Address:%i Port: %i", SocketMgrInt(to),
                   SocketMgrInt(toPort));
        return 1;
    }
    const sockaddr_in name = SocketMgrAddress(to, toPort);
    const int result = ScrambledSendTo(socket->handle, reinterpret_cast<const char*>(bytes), length, 0,
                                       reinterpret_cast<const sockaddr*>(&name), sizeof name);
    if (result == SOCKET_ERROR) {
        const int error = WSAGetLastError();
        // A reset on a datagram socket speaks of an earlier datagram that found no receiver, so it
        // counts as 0 and the socket stays in use.
        if (error == WSAECONNABORTED || error == WSAETIMEDOUT) return 2;
        if (error == WSAECONNRESET) return 0;
        LogWinsockError(error);
        LogMessage("SOCKETMGR : Send Msg failed. Address:%i Port: %i", SocketMgrInt(to), SocketMgrInt(toPort));
        return 1;
    }
    // ScrambledSendTo already takes off the 4 header bytes: a 100-byte payload travels as 104 and
    // comes back as 100, so the plain length is the right comparison.
    if (result != length) {
        // Scrambling failed or the datagram went out cut.
        LogMessage("SOCKETMGR : Send Msg failed. Address:%i Port: %i", SocketMgrInt(to), SocketMgrInt(toPort));
        return 1;
    }
    return 0;
}

bool SOCKETMGR::SetOption(NETSOCKET* socket, int option, int value) {
    if (socket == nullptr) return false;
    // Value matters only for the two buffer sizes; the blocking modes are chosen by the option
    // itself.
    switch (option) {
    case OptionBlocking:
        return SetBlocking(socket, true);
    case OptionNonBlocking:
        return SetBlocking(socket, false);
    case OptionSendBufferSize:
    case OptionReceiveBufferSize: {
        const int name = option == OptionSendBufferSize ? SO_SNDBUF : SO_RCVBUF;
        if (setsockopt(socket->handle, SOL_SOCKET, name, reinterpret_cast<const char*>(&value), sizeof value) ==
            SOCKET_ERROR) {
            LogWinsockError(WSAGetLastError());
            LogMessage("SOCKETMGR : set socket opt %i failed", name);
            return false;
        }
        return true;
    }
    default:
        return false;
    }
}

bool SOCKETMGR::Close(NETSOCKET* socket) {
    if (socket == nullptr) return false;
    // Ends only the sending direction, so bytes from the peer can still arrive. The handle is not
    // closed here, and shutDown is set even when the call fails.
    if (shutdown(socket->handle, SD_SEND) == SOCKET_ERROR) {
        LogWinsockError(WSAGetLastError());
        LogMessage("WINSOCKMGR : shutdown failed");
    }
    socket->shutDown = true;
    return false;
}

bool SOCKETMGR::GetHostAddressText(char* buffer, int size) {
    char name[256];
    if (gethostname(name, sizeof name) == SOCKET_ERROR) {
        LogWinsockError(WSAGetLastError());
        LogMessage("SOCKETMGR : Get Hostname failed");
        return false;
    }
    // A name that fills the whole array may come back without its terminator.
    name[sizeof name - 1] = '\0';
    const hostent* host = gethostbyname(name);
    // Only a 4-byte IPv4 address fits the packing below. A missing host has a Winsock error to
    // report, while an unusable record has none and is logged as WSANO_DATA.
    if (host == nullptr || host->h_addr_list == nullptr || host->h_addr_list[0] == nullptr || host->h_length != 4) {
        LogWinsockError(host == nullptr ? WSAGetLastError() : WSANO_DATA);
        LogMessage("SOCKETMGR : Function GetHostByName() failed!");
        return false;
    }
    if (buffer == nullptr || size < 20) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(host->h_addr_list[0]);
    // The first byte goes lowest, whatever the machine's byte order: bytes 1, 2, 3, 4 give
    // 0x04030201.
    const std::uint32_t address = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                  std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
    FormatAddress(address, buffer, size);
    return true;
}

bool SOCKETMGR::GetAdapterAddress(std::uint64_t& address) {
    // Blocks of whole records keep the list aligned; the size handed over is the byte count.
    const auto records = [](ULONG bytes) { return (bytes + sizeof(IP_ADAPTER_INFO) - 1) / sizeof(IP_ADAPTER_INFO); };
    // The byte count is rounded up to whole records; if a record took 640 bytes, 704 would give
    // room for two.
    ULONG size = kSocketMgrFirstAdapterBlock;
    std::vector<IP_ADAPTER_INFO> block(records(size));
    DWORD result = GetAdaptersInfo(block.data(), &size);
    if (result == ERROR_BUFFER_OVERFLOW) {
        // The failed call has put the needed size into size. The block may move when it grows, so
        // data() is asked for again.
        block.assign(records(size), IP_ADAPTER_INFO{});
        result = GetAdaptersInfo(block.data(), &size);
    }
    // Also ends here when the list outgrew the block between the two calls, or when there is no
    // adapter; address is then left as it was.
    if (result != 0) return false;
    for (const IP_ADAPTER_INFO* adapter = block.data(); adapter != nullptr; adapter = adapter->Next) {
        if (adapter->Type == MIB_IF_TYPE_LOOPBACK) continue;
        std::uint64_t value = 0;
        // Takes the first adapter that is not loopback and packs its hardware address with the
        // first byte lowest: 0x0A, 0x0B, 0x0C become 0x0C0B0A.
        for (int i = 0; i < MAX_ADAPTER_ADDRESS_LENGTH; ++i) value |= std::uint64_t{adapter->Address[i]} << (8 * i);
        address = value;
        return true;
    }
    return false;
}
