// Session managers for tests on the real path whose send thread never starts: the
// test runs the thread's turn itself, under the fake clock, at the pace it chooses.
#pragma once

#include <memory>

#include "host/frametick.h"
#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"

namespace testsupport {

class TurnedSession : public GAMENETMGR {
public:
    // One turn of the send thread at the clock's time.
    void Turn() { SendTurn(GetTimeMs()); }

    GAMENETSTATION* Record(int station) { return Station(station); }
    CONNECTIONMGR* Connection() { return connectionManager.get(); }

protected:
    bool StartSendThread() override { return true; }
};

// A client that joins through JoinProxySession and the real CLIENTCONMGR.
class JoiningClient : public TurnedSession {
public:
    CLIENTCONMGR* Client() { return static_cast<CLIENTCONMGR*>(connectionManager.get()); }
};

}  // namespace testsupport
