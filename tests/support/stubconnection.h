// A connection manager without sockets for the session layer's tests: every call
// answers plainly (station addresses are 127.0.0.1, packets are taken); fakes derive
// from it and override what they record or answer.
#pragma once

#include <memory>
#include <vector>

#include "net/connectionmgr.h"

namespace testsupport {

class StubConnection : public CONNECTIONMGR {
public:
    bool Init() override { return true; }
    bool Shutdown() override { return true; }
    std::vector<std::unique_ptr<WINSOCKSESSION>> GetSessions(const std::vector<const char*>&) override { return {}; }
    DWORD GetStationAddress(int) override { return 0x0100007F; }
    bool OpenSession(NETMESSAGEOBJECT*, const BYTE*, int, int) override { return false; }
    bool JoinSession(NETMESSAGEOBJECT*, NETSESSION*, int, int) override { return false; }
    bool Close() override { return true; }
    bool Poll(BYTE) override { return false; }
    bool SendPacket(int, NETMESSAGE*) override { return true; }
    BYTE GetConnectionId() override { return 1; }
    bool CheckStations(DWORD, int) override { return true; }
    bool SetSessionDesc(int, const BYTE*) override { return false; }
    std::unique_ptr<WINSOCKSESSION> CreateSessionDesc(DWORD, DWORD) override { return nullptr; }
};

}  // namespace testsupport
