// The socket table: numbers the sockets it opens (the station link's listen socket
// lives here).
#pragma once

#include <cstdint>
#include <memory>

#include "base/list.h"
#include "net/addresses.h"
#include "net/netsocket.h"
#include "net/socketmgr.h"

class CONSOLE;

// A message handed in or out without copying.
struct NETMGRMESSAGE {
    std::uint16_t length = 0;
    BYTE* data = nullptr;
};

class NETMGRSOCKET : public LIST {
public:
    static constexpr std::int16_t RoleReceive = 1;
    static constexpr std::int16_t RoleSend = 2;

    NETMGRSOCKET(std::uint32_t id, std::int16_t role, std::int16_t kind, std::unique_ptr<NETSOCKET> socket);
    ~NETMGRSOCKET() override;

    std::uint32_t id;
    std::int16_t role;
    std::int16_t kind;  // the flags it was opened with
    std::unique_ptr<NETSOCKET> socket;
};

class NETMGRRECEIVESOCKET : public NETMGRSOCKET {
public:
    NETMGRRECEIVESOCKET(std::uint32_t id, std::int16_t kind, std::unique_ptr<NETSOCKET> socket, std::uint64_t remote);

    std::uint64_t remote;
    BYTE flag = 0;
};

class NETMGR : public MEMOBJECT {
public:
    // OpenSocket flags.
    static constexpr std::int16_t FlagDatagram = 0x01;
    static constexpr std::int16_t FlagStream = 0x02;
    static constexpr std::int16_t FlagBlocking = 0x04;

    explicit NETMGR(CONSOLE* owner);
    virtual ~NETMGR();
    NETMGR(const NETMGR&) = delete;
    NETMGR& operator=(const NETMGR&) = delete;

    // Once: makes the socket layer and starts Winsock (a failed start shows in later calls); true.
    bool Init();
    // Opens and binds a receive socket; its id (from 1), or -1.
    int OpenSocket(const NETADDRESS& bindTo, std::uint64_t remote, std::int16_t flags);
    bool CloseSocket(int id);
    bool Accept(int listeningId, std::unique_ptr<NETSOCKET>& accepted, NETADDRESS& peer);
    // True with the record set to what arrived (empty when nothing did, the connection
    // was lost or the socket is a blocking one, which is never read here); false for
    // an id that names no receive socket.
    virtual bool Receive(int id, NETADDRESS& sender, NETMGRMESSAGE& message, int flags);
    // The socket layer's Send result on a send socket; 0 for any other id.
    virtual int Send(int id, std::uint64_t address, const NETMGRMESSAGE& message);
    // Closes every socket and cleans Winsock up.
    void Shutdown();

    bool IsInitialised() const { return initialised; }
    SOCKETMGR* GetSocketMgr() const { return socketMgr.get(); }
    NETMGRSOCKET* Find(int id) const;

private:
    CONSOLE* owner;
    bool initialised = false;
    std::unique_ptr<SOCKETMGR> socketMgr;
    LIST* sockets = nullptr;  // head node; entries are NETMGRSOCKETs
    int lastId = 0;
};
