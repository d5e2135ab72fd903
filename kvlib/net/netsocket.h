// One socket of the socket layer with its receive buffer.
#pragma once

#include <cstdint>
#include <memory>

#include "base/object.h"
#include "platform/winsock/winsock.h"

class NETSOCKET : public MEMOBJECT {
public:
    // Kind flags.
    static constexpr std::uint16_t KindDatagram = 0x01;
    static constexpr std::uint16_t KindStream = 0x02;
    static constexpr std::uint16_t KindBound = 0x10;
    static constexpr std::uint16_t KindStayBlocking = 0x20;  // Bind leaves the socket blocking

    static constexpr int ReceiveBufferSize = 16000;

    NETSOCKET(SOCKET handle, std::uint16_t kind);
    // Shuts the sending side down unless that was done, then closes the socket.
    virtual ~NETSOCKET();
    NETSOCKET(const NETSOCKET&) = delete;
    NETSOCKET& operator=(const NETSOCKET&) = delete;

    SOCKET GetHandle() const { return handle; }
    std::uint16_t GetKind() const { return kind; }
    bool IsDatagram() const { return (kind & KindDatagram) != 0; }
    bool IsStream() const { return (kind & KindStream) != 0; }
    bool IsBound() const { return (kind & KindBound) != 0; }
    bool IsShutDown() const { return shutDown; }
    // Own address (network order) and port after Bind, Connect or Accept.
    std::uint32_t GetAddress() const { return address; }
    std::uint32_t GetPort() const { return port; }
    BYTE* GetReceiveBuffer() const { return receiveBuffer.get(); }

private:
    friend class SOCKETMGR;

    void AllocateReceiveBuffer();

    SOCKET handle;
    std::uint16_t kind;
    bool shutDown = false;
    std::uint32_t address = 0;
    std::uint32_t port = 0;
    std::unique_ptr<BYTE[]> receiveBuffer;
};
