// Sessions: opening, joining and closing them, polling, and the send thread.
#include <algorithm>
#include <cstdint>
#include <limits>

#include "host/errorlog.h"
#include "host/frametick.h"
#include "net/gamenetmgr.h"
#include "net/gamenetmgr_local.h"

namespace {

// Only these bits of the session flags mean something to the connection manager:
// 1 wait for acceptance, 2 receive on a thread of its own.
constexpr std::uint16_t gamenetsession_ConnectionFlags = 1 | 2;
// The session flag that says the connection manager receives on its own.
constexpr std::uint16_t gamenetsession_OwnReceiver = 2;

}  // namespace

std::vector<std::unique_ptr<WINSOCKSESSION>> GAMENETMGR::GetSessions(const std::vector<const char*>& hosts) {
    if (!initialised) return {};
    WINSOCKMGR probe(StationSlots);
    if (!probe.Init()) {
        Log("GetSessions", 0, "Init ConnectionMgr failed");
        return {};
    }
    return probe.GetSessions(hosts);
}

std::unique_ptr<CONNECTIONMGR> GAMENETMGR::CreateConnectionManager(ConnectionKind kind) {
    if (kind == ConnectionKind::Proxy) return std::make_unique<CLIENTCONMGR>();
    return std::make_unique<WINSOCKMGR>(StationSlots);
}

void GAMENETMGR::BeginSession(std::int32_t ring, BYTE newRole, std::uint16_t flags) {
    ringStart = std::make_unique<BYTE[]>(static_cast<std::size_t>(ring));
    ringSize = ring;
    ringWrite = 0;
    ringCycles = 0;
    sessionFlags = flags;
    role = newRole;
    sessionOpen = true;
    if (managerLock == nullptr) {
        managerLockMemory = std::make_unique<CRITICAL_SECTION>();
        managerLock = InitCriticalSection(managerLockMemory.get());
    }
}

bool GAMENETMGR::AttachConnectionManager(ConnectionKind kind, const char* method, const char* createFailed,
                                         const char* initFailed) {
    std::unique_ptr<CONNECTIONMGR> manager = CreateConnectionManager(kind);
    if (!manager) {
        Log(method, 0, "{}", createFailed);
        return false;
    }
    if (!manager->Init()) {
        Log(method, 0, "{}", initFailed);
        return false;
    }
    connectionManager = std::move(manager);
    return true;
}

bool GAMENETMGR::StartSessionThread(const char* method) {
    stopRequest = 0;
    if (StartSendThread()) return true;
    Log(method, 0, "Thread creation failed : ErrorCode {}", GetLastError());
    return false;
}

bool GAMENETMGR::OpenSession(NETMESSAGEOBJECT* newReceiver, const BYTE* description, int length, int port) {
    // A second open must not pull the connection manager from under a running session.
    if (initialised && sessionOpen) CloseSession();
    receiver = newReceiver;
    if (!initialised) {
        Log("OpenSession", 0, "OpenSession not initialized");
        return false;
    }
    if (!AttachConnectionManager(ConnectionKind::Direct, "OpenSession", "Create ConnectionMgr failed",
                                 "InitConnectionMgr failed"))
        return false;
    BeginSession(HostRingSize, RoleHost, 0);
    if (!connectionManager->OpenSession(this, description, length, port)) {
        Log("OpenSession", 0, "OpenSession failed");
        return false;
    }
    if (!StartSessionThread("OpenSession")) return false;
    Log("OpenSession", 3, "Session opened");
    return true;
}

bool GAMENETMGR::JoinSession(NETMESSAGEOBJECT* newReceiver, WINSOCKSESSION* session, int localPort,
                             std::uint16_t flags) {
    if (!initialised) {
        Log("JoinSession", 0, "JoinSession not initialized");
        lastJoinFailure = JoinFailure::NotInitialised;
        return false;
    }
    if (sessionOpen) CloseSession();
    if (!AttachConnectionManager(ConnectionKind::Direct, "JoinSession", "Create ConnectionMgr failed",
                                 "InitConnectionMgr failed")) {
        lastJoinFailure = JoinFailure::ConnectionManager;
        return false;
    }
    receiver = newReceiver;
    BeginSession(ClientRingSize, RoleClient, flags);
    if (!ConnectionManagerJoins(session, localPort, flags)) {
        Log("JoinSession", 0, "ConnectionMgr join session failed");
        return false;
    }
    if (!StartSessionThread("JoinSession")) {
        lastJoinFailure = JoinFailure::Thread;
        return false;
    }
    lastJoinFailure = JoinFailure::None;
    Log("JoinSession", 3, "Session joined");
    return true;
}

bool GAMENETMGR::ConnectionManagerJoins(WINSOCKSESSION* session, int localPort, std::uint16_t flags) {
    // The socket layer's error of the failing step is all that tells a taken port apart.
    WSASetLastError(0);
    if (connectionManager->JoinSession(this, session, localPort, flags & gamenetsession_ConnectionFlags)) return true;
    lastJoinFailure = WSAGetLastError() == WSAEADDRINUSE ? JoinFailure::PortInUse : JoinFailure::Refused;
    return false;
}

bool GAMENETMGR::OpenProxySession() {
    LogMessage("%s", fmt::format("[{}] Called from the client", "OpenProxySession").c_str());
    return false;
}

bool GAMENETMGR::JoinProxySession(NETMESSAGEOBJECT* newReceiver, DWORD address, DWORD port, int localPort,
                                  const BYTE* data, BYTE length, std::uint16_t flags) {
    if (!initialised) {
        Log("JoinProxySession", 0, "JoinProxySession not initialized");
        lastJoinFailure = JoinFailure::NotInitialised;
        return false;
    }
    if (sessionOpen) CloseSession();
    if (!AttachConnectionManager(ConnectionKind::Proxy, "JoinProxySession", "Create srv ConnectionMgr failed",
                                 "Init srv ConnectionMgr failed")) {
        lastJoinFailure = JoinFailure::ConnectionManager;
        return false;
    }
    receiver = newReceiver;
    BeginSession(ClientRingSize, RoleClient, flags);
    std::unique_ptr<WINSOCKSESSION> description = connectionManager->CreateSessionDesc(address, port);
    if (!description) {
        Log("JoinProxySession", 0, "ConnectionMgr create sessiondesc failed");
        lastJoinFailure = JoinFailure::SessionDescription;
        return false;
    }
    description->SetData(data != nullptr ? length : 0, data);
    if (!ConnectionManagerJoins(description.get(), localPort, flags)) {
        Log("JoinProxySession", 0, "ConnectionMgr join session failed");
        return false;
    }
    if (!StartSessionThread("JoinProxySession")) {
        lastJoinFailure = JoinFailure::Thread;
        return false;
    }
    description.reset();
    lastJoinFailure = JoinFailure::None;
    Log("JoinProxySession", 3, "Session joined");
    return true;
}

bool GAMENETMGR::ShutdownConnection(BYTE) {
    if (!initialised || !sessionOpen || role != RoleClient || !IsStationActive(ServerStation)) return false;
    GAMENETSTATION* server = Station(ServerStation);
    const bool receives = (sessionFlags & gamenetsession_OwnReceiver) == 0;
    auto receive = [&] {
        if (receives && connectionManager) connectionManager->Poll(0);
    };
    auto packetLength = [&] {
        GAMENETLOCK hold(server->lock, __FILE__, __LINE__);
        return server->packetLength;
    };
    // Messages still waiting for the send window go before the final number.
    auto waitingCount = [&] {
        GAMENETLOCK holdManager(managerLock, __FILE__, __LINE__);
        return ReleaseWaiting(ServerStation, GetTimeMs());
    };
    // A server lost on the way cannot answer; the exchange has failed.
    auto lost = [&] {
        if (IsStationActive(ServerStation)) return false;
        Log("ShutdownConnection", 1, "ShutdownConnection lost the server");
        return true;
    };

    const std::uint32_t flushStart = GetTimeMs();
    for (;;) {
        receive();
        if (lost()) return false;
        const std::size_t waiting = waitingCount();
        ProcessSendQueue(ServerStation, true);
        if ((packetLength() == 0 && waiting == 0) || TimeReached(GetTimeMs(), flushStart, ShutdownWaitMs)) break;
        Sleep(1);
    }
    if (const std::uint16_t left = packetLength(); left != 0)
        Log("ShutdownConnection", 1, "ShutdownConnection failed to flush send queue. {} bytes left unsent", left + 1);
    if (const std::size_t waiting = waitingCount(); waiting != 0)
        Log("ShutdownConnection", 1, "ShutdownConnection left {} guaranteed messages waiting for the send window",
            waiting);

    std::uint16_t lastSent = 0;
    {
        GAMENETLOCK hold(server->lock, __FILE__, __LINE__);
        server->remoteFinalNumber = 0xFFFF;
        lastSent = server->lastNumberSent;
    }
    // Shifted 10 down, so that the send path's shift gives the wire value 8.
    BYTE final[3] = {static_cast<BYTE>(NETMGRMSG_FINALMSG - 10), static_cast<BYTE>(lastSent & 0xFF),
                     static_cast<BYTE>(lastSent >> 8)};
    NETMESSAGE message{3, final, ServerStation};
    SendToStation(ServerStation, &message, 100, NETMSGFLAG_SENDNOW | NETMSGFLAG_GUARANTEED);
    ProcessSendQueue(ServerStation, true);

    const std::uint32_t waitStart = GetTimeMs();
    for (;;) {
        receive();
        if (lost()) return false;
        ProcessSendQueue(ServerStation, true);
        std::int32_t missing = 0;
        std::uint16_t lastReceived = 0;
        std::uint16_t remoteFinal = 0;
        {
            GAMENETLOCK hold(server->lock, __FILE__, __LINE__);
            missing = server->oooCount;
            lastReceived = server->lastNumberReceived;
            remoteFinal = server->remoteFinalNumber;
        }
        if (missing == 0) return true;
        if (TimeReached(GetTimeMs(), waitStart, ShutdownWaitMs)) {
            Log("ShutdownConnection", 1, "Shutdown failed: LastRcvMsg {}, RemoteFinalSendMsg {}", lastReceived,
                remoteFinal);
            return false;
        }
        Sleep(ShutdownSleepMs);
    }
}

bool GAMENETMGR::CloseSession() {
    if (!initialised) {
        Log("CloseSession", 0, "CloseSession not initialized");
        sessionOpen = false;
        return false;
    }
    if (!sessionOpen) return true;
    // The threads first, and without the manager lock: a send turn, or a receiver
    // answering from the connection's receive thread, may be waiting for that lock,
    // and would otherwise only end by being given up (and then wait on a deleted lock).
    EndSendThread();
    if (connectionManager) connectionManager->Close();
    if (managerLock != nullptr) {
        // A send still inside the lock finishes before the lock goes.
        { GAMENETLOCK hold(managerLock, __FILE__, __LINE__); }
        DeleteCriticalSection(managerLock, __FILE__, __LINE__);
        managerLock = nullptr;
        managerLockMemory.reset();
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

// --- the send thread ---

bool GAMENETMGR::StartSendThread() {
    // A thread of an earlier session that ended itself is collected first; one that
    // was given up still runs, and a second must not run beside it.
    if (sendThread.handle != nullptr) EndSendThread();
    if (sendThread.handle != nullptr) return false;
    stopRequest = 0;
    StartThread(&sendThread, &GAMENETMGR::SendThreadEntry, this, "send thread", 0);
    return sendThread.handle != nullptr;
}

void GAMENETMGR::SendThreadEntry(void* manager) { static_cast<GAMENETMGR*>(manager)->ThreadSend(); }

void GAMENETMGR::ThreadSend() {
    for (;;) {
        if (stopRequest) break;
        if (sendEvent != nullptr)
            WaitForSingleObject(sendEvent, SendTurnMs);
        else
            Sleep(SendTurnMs);
        // Asked to stop during the wait: no turn on a session that is closing.
        if (stopRequest) break;
        SendTurn(GetTimeMs());
    }
    stopRequest = 0;
}

void GAMENETMGR::SendTurn(std::uint32_t now) {
    try {
        // (budget / 8) * 2 bytes per turn; a budget past what an allowance holds is capped.
        const std::int64_t wanted = static_cast<std::int64_t>(settings->budget / 8) * 2;
        const auto base =
            static_cast<std::int32_t>(std::min<std::int64_t>(wanted, std::numeric_limits<std::int32_t>::max()));

        if (settings->suspended) {
            for (int i = 0; i < stationCount.load() && i < StationSlots; ++i) {
                GAMENETSTATION* record = Station(i);
                if (record == nullptr || !record->active) continue;
                GAMENETLOCK hold(record->lock, __FILE__, __LINE__);
                record->allowance = base;
                record->lastAllowanceTime = now;
                record->bytesThisPeriod = 0;
                record->bytesPreviousPeriod = 0;
                record->outOfSync = 0;
            }
            trafficBytes = 0;
            bytesPerSecond = 0;
            statisticsTurns = 0;
            return;
        }

        for (int i = 0; sessionOpen && i < stationCount.load() && i < StationSlots; ++i) {
            GAMENETSTATION* record = Station(i);
            if (record == nullptr) continue;
            if (record->active && !record->outOfSync) CheckOOOList(i, now);
            if (record->active && !record->outOfSync) ServeWindow(i, now);
            if (record->active && !record->outOfSync) {
                if (static_cast<std::uint32_t>(now - record->lastSilenceCheck) > SilenceCheckMs) {
                    if (connectionManager) connectionManager->CheckStations(now, i);
                    record->lastSilenceCheck = now;
                }
                // The silence check may have removed the station.
                if (record->active) {
                    try {
                        GAMENETLOCK hold(record->lock, __FILE__, __LINE__);
                        const std::uint32_t elapsed = now - record->lastAllowanceTime;
                        std::uint32_t used = 0;
                        if (elapsed != 0) {
                            const std::int32_t half = static_cast<std::int32_t>(
                                (static_cast<std::int64_t>(record->bytesPreviousPeriod) + record->bytesThisPeriod) / 2);
                            // Scaled to 200 ms; 32 bits wide, as the figure always was.
                            const auto scaled = static_cast<std::uint32_t>(static_cast<std::int64_t>(half) * 200);
                            used = scaled / elapsed;
                        }
                        record->allowance =
                            static_cast<std::int32_t>(std::max<std::int64_t>(std::int64_t{base} - used, 0));
                        record->lastAllowanceTime = now;
                        record->bytesPreviousPeriod = record->bytesThisPeriod;
                        record->bytesThisPeriod = 0;
                    } catch (...) {
                        Log("ThreadSend", 0, "Fatal error in bandwidth calculation");
                    }
                }
            }
            if (record->active && record->outOfSync) {
                const auto number = static_cast<BYTE>(i);
                if (role == RoleHost) {
                    Log("ThreadSend", 0,
                        "NETMESSAGEOBJECTNOTIFY_STATIONDISCONNECTED issued for client {} (num {}), fatal out of sync",
                        GetClientAddress(i), i);
                    BYTE data = number;
                    Notify(NETMESSAGEOBJECTNOTIFY_STATIONDISCONNECTED, &data, 1);
                } else {
                    Log("ThreadSend", 0, "NETMESSAGEOBJECTNOTIFY_DISCONNECTED issued. Disconnecting from server");
                    Notify(NETMESSAGEOBJECTNOTIFY_DISCONNECTED, nullptr, 0);
                }
                // The station is reported once: whatever the receiver did, it is gone.
                // The record is looked up again, as the receiver may have closed the session.
                if (IsStationActive(i)) RemoveClient(i);
            }
        }

        if (++statisticsTurns > 10) {
            const std::uint32_t elapsed = now - statisticsStart;
            // Wide enough for a fast link; a period of no length keeps the last figure.
            if (elapsed != 0)
                bytesPerSecond = static_cast<std::uint32_t>(std::min<std::uint64_t>(
                    std::uint64_t{trafficBytes.load()} * 1000 / elapsed, std::numeric_limits<std::uint32_t>::max()));
            trafficBytes = 0;
            statisticsTurns = 0;
            statisticsStart = GetTimeMs();
        }
    } catch (...) {
        Log("ThreadSend", 0, "Fatal error in ThreadSend");
    }
}

void GAMENETMGR::EndSendThread() {
    if (sendThread.handle == nullptr) return;
    stopRequest = 1;
    // A receiver that closes the session from a turn's notification: the thread ends
    // once that turn is over, and a later call collects it.
    if (sendThread.threadId != 0 && sendThread.threadId == GetCurrentThreadId()) return;
    // Wakes the thread from its wait, so that it sees the request at once.
    if (sendEvent != nullptr) SetEvent(sendEvent);
    if (!StopThread(&sendThread, sendThreadStopMs)) {
        Log("EndSendThread", 0, "Send thread terminated");
        // No thread can be ended from outside without leaving its locks and heap in an
        // unknown state, and what the caller frees next is what the thread uses: it is
        // waited for, however long its turn is stuck.
        while (!StopThread(&sendThread, sendThreadGraceMs)) {
            if (sendEvent != nullptr) SetEvent(sendEvent);
            Log("EndSendThread", 0, "Send thread still in its turn; waiting for it to end");
        }
    }
    stopRequest = 0;
}
