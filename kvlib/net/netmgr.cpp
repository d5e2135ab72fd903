#include "net/netmgr.h"

#include <utility>

NETMGRSOCKET::NETMGRSOCKET(std::uint32_t socketId, std::int16_t socketRole, std::int16_t socketKind,
                           std::unique_ptr<NETSOCKET> netSocket)
    : id(socketId), role(socketRole), kind(socketKind), socket(std::move(netSocket)) {}

NETMGRSOCKET::~NETMGRSOCKET() = default;

NETMGRRECEIVESOCKET::NETMGRRECEIVESOCKET(std::uint32_t socketId, std::int16_t socketKind,
                                         std::unique_ptr<NETSOCKET> netSocket, std::uint64_t remoteAddress)
    : NETMGRSOCKET(socketId, RoleReceive, socketKind, std::move(netSocket)), remote(remoteAddress) {}

NETMGR::NETMGR(CONSOLE* ownerValue) : owner(ownerValue) {}

NETMGR::~NETMGR() { Shutdown(); }

bool NETMGR::Init() {
    if (initialised) return true;
    socketMgr = std::make_unique<SOCKETMGR>(owner);
    socketMgr->Startup();
    sockets = new LIST();
    lastId = 0;
    initialised = true;
    return true;
}

NETMGRSOCKET* NETMGR::Find(int id) const {
    if (sockets == nullptr) return nullptr;
    for (LIST* node = sockets->next; node != nullptr; node = node->next) {
        auto* entry = static_cast<NETMGRSOCKET*>(node);
        if (static_cast<int>(entry->id) == id) return entry;
    }
    return nullptr;
}

int NETMGR::OpenSocket(const NETADDRESS& bindTo, std::uint64_t remote, std::int16_t flags) {
    if (!initialised) return -1;
    const int id = ++lastId;
    std::uint16_t layerKind = (flags & FlagBlocking) ? 36 : 8;
    if (flags & FlagDatagram)
        layerKind |= NETSOCKET::KindDatagram;
    else if (flags & FlagStream)
        layerKind |= NETSOCKET::KindStream;
    std::unique_ptr<NETSOCKET> socket = socketMgr->CreateSocket(layerKind);
    if (!socket || !socketMgr->Bind(socket.get(), bindTo, layerKind)) return -1;
    sockets->Append(new NETMGRRECEIVESOCKET(static_cast<std::uint32_t>(id), flags, std::move(socket), remote));
    return id;
}

bool NETMGR::CloseSocket(int id) {
    NETMGRSOCKET* entry = Find(id);
    if (entry == nullptr) return false;
    delete entry;  // unlinks itself
    return true;
}

bool NETMGR::Accept(int listeningId, std::unique_ptr<NETSOCKET>& accepted, NETADDRESS& peer) {
    NETMGRSOCKET* entry = Find(listeningId);
    if (entry == nullptr) return false;
    return socketMgr->Accept(entry->socket.get(), accepted, peer);
}

bool NETMGR::Receive(int id, NETADDRESS& sender, NETMGRMESSAGE& message, int /*flags*/) {
    NETMGRSOCKET* entry = Find(id);
    if (entry == nullptr || entry->role != NETMGRSOCKET::RoleReceive) return false;
    message = NETMGRMESSAGE{};
    if (entry->kind & FlagBlocking) return true;
    BYTE* data = nullptr;
    std::uint16_t length = 0;
    if (socketMgr->Recv(entry->socket.get(), sender, data, length) == 0 && data != nullptr) {
        message.length = length;
        message.data = data;
    }
    return true;
}

int NETMGR::Send(int id, std::uint64_t address, const NETMGRMESSAGE& message) {
    NETMGRSOCKET* entry = Find(id);
    if (entry == nullptr || entry->role != NETMGRSOCKET::RoleSend) return 0;
    return socketMgr->Send(entry->socket.get(), address, message.data, message.length);
}

void NETMGR::Shutdown() {
    if (!initialised) return;
    // The sockets close while Winsock still stands.
    if (sockets != nullptr) sockets->DeleteAll();
    sockets = nullptr;
    socketMgr->Cleanup();
    socketMgr.reset();
    initialised = false;
}
