#include "net/netsocket.h"

#include "host/errorlog.h"
#include "net/socketmgr.h"

NETSOCKET::NETSOCKET(SOCKET socketHandle, std::uint16_t socketKind) : handle(socketHandle), kind(socketKind) {}

NETSOCKET::~NETSOCKET() {
    if (handle == INVALID_SOCKET) return;
    if (!shutDown && shutdown(handle, SD_SEND) == SOCKET_ERROR) {
        SOCKETMGR::LogWinsockError(WSAGetLastError());
        LogMessage("WINSOCKMGR : shutdown failed");
    }
    receiveBuffer.reset();
    if (closesocket(handle) == SOCKET_ERROR) {
        SOCKETMGR::LogWinsockError(WSAGetLastError());
        LogMessage("NETSOCKET : Close Socket failed");
    }
}

void NETSOCKET::AllocateReceiveBuffer() {
    if (!receiveBuffer) receiveBuffer = std::make_unique<BYTE[]>(ReceiveBufferSize);
}
