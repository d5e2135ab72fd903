// The socket layer: Winsock start-up and the operations on NETSOCKETs that the
// station link's TCP connections and the table's sockets use. Results of Recv and
// Send: 0 done, 1 nothing or failed, 2 connection lost.
#pragma once

#include <cstdint>
#include <memory>

#include "net/addresses.h"
#include "net/netsocket.h"
#include "platform/winsock/winsock.h"

class CONSOLE;

class SOCKETMGR {
public:
    // SetOption options.
    static constexpr int OptionBlocking = 1;
    static constexpr int OptionNonBlocking = 2;
    static constexpr int OptionSendBufferSize = 3;
    static constexpr int OptionReceiveBufferSize = 4;

    static constexpr int MaxSendTries = 100;

    explicit SOCKETMGR(CONSOLE* owner);
    SOCKETMGR(const SOCKETMGR&) = delete;
    SOCKETMGR& operator=(const SOCKETMGR&) = delete;

    // Starts Winsock 2.2 once; any other version is cleaned up and leaves it not started.
    bool Startup();
    // Calls WSACleanup only when started.
    void Cleanup();

    // Null when the socket cannot be made; the bound bit of kind is dropped.
    std::unique_ptr<NETSOCKET> CreateSocket(std::uint16_t kind);
    bool Bind(NETSOCKET* socket, const NETADDRESS& where, std::uint16_t kind);
    // Stream sockets that are not bound only.
    bool Connect(NETSOCKET* socket, std::uint64_t address);
    // Blocks until a connection arrives on a stream socket.
    bool Accept(NETSOCKET* listening, std::unique_ptr<NETSOCKET>& accepted, NETADDRESS& peer);
    // data points into the socket's buffer until its next Recv. A datagram socket
    // reports the sender; a stream socket leaves sender as it was.
    int Recv(NETSOCKET* socket, NETADDRESS& sender, BYTE*& data, std::uint16_t& length);
    // Stream sockets ignore the address; datagrams refuse address 0.
    int Send(NETSOCKET* socket, std::uint64_t address, const BYTE* bytes, std::uint16_t length);
    bool SetOption(NETSOCKET* socket, int option, int value);
    // Shuts the sending side down; always false.
    bool Close(NETSOCKET* socket);

    // This host's first address as dotted text; needs at least 20 bytes.
    bool GetHostAddressText(char* buffer, int size);
    // The first 8 bytes of the hardware address of the first adapter that is no loopback.
    bool GetAdapterAddress(std::uint64_t& address);

    // One line of the socket layer's texts ("SOCKMGR :") for a Winsock error code.
    static void LogWinsockError(int code);

    bool IsStarted() const { return started; }
    CONSOLE* GetOwner() const { return owner; }
    const WSADATA& GetStartupData() const { return startupData; }

    // Test seams: how long a stream send waits for room once it would block (2000 ms),
    // and the send call of stream sockets (null: the Winsock one).
    using StreamSendCall = int (*)(SOCKET s, const char* buffer, int length, int flags);
    static void SetSendWaitMs(int milliseconds);
    static void SetStreamSendCall(StreamSendCall call);

private:
    int SendStream(NETSOCKET* socket, const BYTE* bytes, std::uint16_t length);
    int SendDatagram(NETSOCKET* socket, std::uint64_t address, const BYTE* bytes, std::uint16_t length);
    bool SetBlocking(NETSOCKET* socket, bool blocking);

    bool started;
    CONSOLE* owner;  // only kept for the owner's sake
    WSADATA startupData;
};
