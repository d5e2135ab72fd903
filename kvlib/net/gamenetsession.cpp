// Sessions: opening, joining and closing them, polling, and the send thread.
#include "host/errorlog.h"
#include "net/gamenetmgr.h"
#include "net/gamenetmgr_local.h"

std::vector<std::unique_ptr<WINSOCKSESSION>> GAMENETMGR::GetSessions(const std::vector<const char*>& hosts) {
    if (!initialised) return {};
    WINSOCKMGR probe(StationSlots);
    if (!probe.Init()) {
        Log("GetSessions", 0, "Init ConnectionMgr failed");
        return {};
    }
    return probe.GetSessions(hosts);
}

// Opening and joining are not built yet: they refuse.
bool GAMENETMGR::OpenSession(NETMESSAGEOBJECT* newReceiver, const BYTE*, int, int) {
    receiver = newReceiver;
    if (!initialised) Log("OpenSession", 0, "OpenSession not initialized");
    return false;
}

bool GAMENETMGR::JoinSession(NETMESSAGEOBJECT*, WINSOCKSESSION*, int, std::uint16_t) {
    if (!initialised) Log("JoinSession", 0, "JoinSession not initialized");
    return false;
}

bool GAMENETMGR::OpenProxySession() {
    LogMessage("%s", fmt::format("[{}] Called from the client", "OpenProxySession").c_str());
    return false;
}

bool GAMENETMGR::JoinProxySession(NETMESSAGEOBJECT*, DWORD, DWORD, int, const BYTE*, BYTE, std::uint16_t) {
    if (!initialised) Log("JoinProxySession", 0, "JoinProxySession not initialized");
    return false;
}

bool GAMENETMGR::ShutdownConnection(BYTE) { return false; }

bool GAMENETMGR::CloseSession() {
    if (!initialised) {
        Log("CloseSession", 0, "CloseSession not initialized");
        sessionOpen = false;
        return false;
    }
    if (!sessionOpen) return true;
    if (managerLock != nullptr) {
        {
            GAMENETLOCK hold(managerLock, __FILE__, __LINE__);
            EndSendThread();
            if (connectionManager) connectionManager->Close();
        }
        DeleteCriticalSection(managerLock, __FILE__, __LINE__);
        managerLock = nullptr;
        managerLockMemory.reset();
    } else {
        EndSendThread();
        if (connectionManager) connectionManager->Close();
    }
    receiver = nullptr;
    for (auto& slot : stations) {
        if (!slot) continue;
        CRITICAL_SECTION* lock = nullptr;
        {
            GAMENETLOCK hold(slot->lock, __FILE__, __LINE__);
            lock = slot->lock;
            slot->lock = nullptr;
        }
        if (lock != nullptr) DeleteCriticalSection(lock, __FILE__, __LINE__);
        slot.reset();
    }
    stationCount = 0;
    ringSize = 0;
    ringWrite = 0;
    ringCycles = 0;
    ringStart.reset();
    role = RoleNone;
    trafficBytes = 0;
    bytesPerSecond = 0;
    statisticsTurns = 0;
    droppedMessages = 0;
    resends = 0;
    corruptPackets = 0;
    statisticsStart = 0;
    streamId = 0;
    sessionOpen = false;
    connectionManager.reset();
    return true;
}

bool GAMENETMGR::Poll(BYTE flags) {
    if (!sessionOpen || (flags & 2) != 0 || !connectionManager) return false;
    return connectionManager->Poll(flags);
}

BYTE GAMENETMGR::GetConnectionId() { return connectionManager ? connectionManager->GetConnectionId() : 0; }

void GAMENETMGR::EndSendThread() {
    if (sendThread.handle == nullptr) return;
    stopRequest = 1;
    if (!StopThread(&sendThread, SendThreadStopMs)) Log("EndSendThread", 0, "Send thread terminated");
}
