// A session manager whose send-thread turn the test runs itself, under the fake
// clock, instead of a thread waking every 125 ms.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "host/frametick.h"
#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"

namespace testsupport {

class TurnedSession : public GAMENETMGR {
public:
    // One turn at the clock's time: for every station, resend requests, the silence
    // check once a second, the allowance, and the report of a station out of sync.
    void Turn() {
        const std::uint32_t now = GetTimeMs();
        const auto base = static_cast<std::int32_t>(settings->budget / 8 * 2);
        for (int i = 0; i < stationCount.load() && i < StationSlots; ++i) {
            GAMENETSTATION* record = Station(i);
            if (record == nullptr || !record->active) continue;
            if (!record->outOfSync) CheckOOOList(i, now);
            if (record->active && !record->outOfSync) {
                if (now - record->lastSilenceCheck > SilenceCheckMs) {
                    if (connectionManager) connectionManager->CheckStations(now, i);
                    record->lastSilenceCheck = now;
                }
                EnterCriticalSection(record->lock, __FILE__, __LINE__);
                const std::uint32_t elapsed = now - record->lastAllowanceTime;
                std::uint32_t used = 0;
                if (elapsed != 0)
                    used = static_cast<std::uint32_t>((record->bytesPreviousPeriod + record->bytesThisPeriod) / 2 *
                                                      200) /
                           elapsed;
                record->allowance = std::max<std::int32_t>(0, base - static_cast<std::int32_t>(used));
                record->lastAllowanceTime = now;
                record->bytesPreviousPeriod = record->bytesThisPeriod;
                record->bytesThisPeriod = 0;
                LeaveCriticalSection(record->lock, __FILE__, __LINE__);
            }
            if (record->active && record->outOfSync) {
                BYTE number = static_cast<BYTE>(i);
                if (role == RoleHost)
                    Notify(NETMESSAGEOBJECTNOTIFY_STATIONDISCONNECTED, &number, 1);
                else
                    Notify(NETMESSAGEOBJECTNOTIFY_DISCONNECTED, nullptr, 0);
            }
        }
    }

    GAMENETSTATION* Record(int station) { return Station(station); }
    CONNECTIONMGR* Connection() { return connectionManager.get(); }
};

// A client that joins the proxy peer through the real CLIENTCONMGR, with the state a
// proxy join sets up.
class JoiningClient : public TurnedSession {
public:
    bool JoinForTest(NETMESSAGEOBJECT* messages, WINSOCKSESSION* description, int flags) {
        auto real = std::make_unique<CLIENTCONMGR>();
        CLIENTCONMGR* raw = real.get();
        if (!real->Init()) return false;
        receiver = messages;
        role = RoleClient;
        sessionFlags = static_cast<std::uint16_t>(flags);
        connectionManager = std::move(real);
        managerLockMemory = std::make_unique<CRITICAL_SECTION>();
        managerLock = InitCriticalSection(managerLockMemory.get());
        ResizeMessageBuffer(ClientRingSize);
        sessionOpen = true;
        return raw->JoinSession(this, description, 0, flags & 3);
    }
    CLIENTCONMGR* Client() { return static_cast<CLIENTCONMGR*>(connectionManager.get()); }
};

}  // namespace testsupport
