// The session manager itself: its station table, the connection events, the local
// messages it answers, its statistics and its log.
#include "net/gamenetmgr.h"

#include <cmath>
#include <cstring>

#include "host/commandparser.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/frametick.h"
#include "host/hostcontext.h"
#include "net/gamenetmgr_local.h"
#include "platform/win32/kernel.h"

namespace {

// The console variable as a byte: truncated toward zero, 0 for what no integer holds.
BYTE gamenetmgr_LogValue(HOSTCONTEXT* context) {
    if (context == nullptr || context->commandParser == nullptr) return 0;
    // The range is tested before the cast, because converting a double that the integer type
    // cannot hold is undefined in C++. Within the range only the low byte survives: 2.9 gives 2,
    // 300 gives 44 and -1 gives 255.
    const double value = context->commandParser->GetVariable("net_logvalue");
    if (!std::isfinite(value) || value <= -2147483648.0 || value >= 2147483648.0) return 0;
    return static_cast<BYTE>(static_cast<std::int32_t>(value));
}

// Takes the slot by reference and leaves it null, so a second call does nothing. The lock must be
// deleted before the reset, because the record owns the memory the critical section lives in.
// Nobody may hold the lock at this point.
void gamenetmgr_FreeStation(std::unique_ptr<GAMENETSTATION>& record) {
    if (!record) return;
    if (record->lock != nullptr) DeleteCriticalSection(record->lock, __FILE__, __LINE__);
    record.reset();
}

}  // namespace

std::string GameNetAddressText(DWORD address) {
    return fmt::format("{}.{}.{}.{}", address & 0xFF, (address >> 8) & 0xFF, (address >> 16) & 0xFF,
                       (address >> 24) & 0xFF);
}

// The settings exist from construction on, so Receive and Notify can use them without a null test.
// Init refills the fields and keeps the object.
GAMENETMGR::GAMENETMGR() : settings(std::make_unique<GAMENETSETTINGS>()) {}

GAMENETMGR::~GAMENETMGR() {
    if (initialised) Shutdown();
    // A send thread that ended itself after its receiver closed the session.
    EndSendThread();
    // The records may go only after EndSendThread, because the send thread walks them and takes
    // their locks.
    for (auto& record : stations) gamenetmgr_FreeStation(record);
    if (managerLock != nullptr) DeleteCriticalSection(managerLock, __FILE__, __LINE__);
}

// Can be called again on a running manager, which is shut down first. The result is false only
// when the event cannot be created.
bool GAMENETMGR::Init(HOSTCONTEXT* newContext) {
    if (initialised) Shutdown();
    context = newContext;
    settings->budget = DefaultBudget;
    settings->logThreshold = 0;
    if (context != nullptr) settings->logThreshold = gamenetmgr_LogValue(context);
    // Shutdown and RemoveClient both leave the records allocated, so records of an earlier run are
    // freed here or in the destructor.
    for (auto& record : stations) gamenetmgr_FreeStation(record);
    // Set before the event is created, so that after a failed creation Shutdown still runs its
    // full course, from the destructor or from the next Init.
    initialised = true;
    // An auto-reset event that starts unsignalled: each set releases one wait, and nobody has to
    // reset it.
    sendEvent = CreateEventA(nullptr, FALSE, FALSE, "MsgSendEvent");
    if (sendEvent == nullptr) return false;
    role = RoleNone;
    stationCount = 0;
    trafficBytes = 0;
    bytesPerSecond = 0;
    statisticsTurns = FirstStatisticsTurns;
    droppedMessages = 0;
    resends = 0;
    corruptPackets = 0;
    statisticsStart = GetTimeMs();
    return true;
}

bool GAMENETMGR::Shutdown() {
    if (!initialised) return false;
    // The session is closed first, while the connection manager and the send event still exist.
    if (sessionOpen) CloseSession();
    connectionManager.reset();
    if (sendEvent != nullptr) CloseHandle(sendEvent);
    sendEvent = nullptr;
    initialised = false;
    return true;
}

// Null means a number out of range or a slot that was never filled. A record that is returned may
// still be inactive, so callers test its active field as well.
GAMENETSTATION* GAMENETMGR::Station(int station) {
    if (station < 0 || station >= StationSlots) return nullptr;
    return stations[static_cast<std::size_t>(station)].get();
}

const GAMENETSTATION* GAMENETMGR::Station(int station) const {
    if (station < 0 || station >= StationSlots) return nullptr;
    return stations[static_cast<std::size_t>(station)].get();
}

const GAMENETSTATION* GAMENETMGR::GetStation(int station) const { return Station(station); }

bool GAMENETMGR::CountsErrors() const { return context == nullptr || context->isServer == 0; }

// Starts a station from a clean state. It fails for a number out of range and for a station that
// is still active, so a caller that wants a restart must call RemoveClient first.
bool GAMENETMGR::AddClient(int station) {
    if (station < 0 || station >= StationSlots) {
        Log("AddClient", 0, "Failed to add client. Station number {} out of range", station);
        return false;
    }
    auto& slot = stations[static_cast<std::size_t>(station)];
    if (slot && slot->active) {
        Log("AddClient", 2, "Failed to add client. Client already active as {} num {}", slot->address, station);
        return false;
    }
    Log("AddClient", 3, "Add Client number {} IP {}", station, GetClientAddress(station));
    // A record left behind by RemoveClient is used again together with its lock; only a slot's
    // first client allocates.
    if (!slot) {
        slot = std::make_unique<GAMENETSTATION>();
        slot->lockMemory = std::make_unique<CRITICAL_SECTION>();
        slot->lock = InitCriticalSection(slot->lockMemory.get());
    }
    GAMENETSTATION& record = *slot;
    const std::uint32_t now = GetTimeMs();
    record.oooCount = 0;
    record.messagesSent = 0;
    record.messagesReceived = 0;
    record.resent = 0;
    // Stands until a MUID event stores the real value through Notify.
    record.muid = 0xFFFF;
    record.lastNumberSent = 0;
    record.lastNumberReceived = 0;
    record.remoteFinalNumber = 0;
    record.bytesThisPeriod = 0;
    record.bytesPreviousPeriod = 0;
    record.allowance = static_cast<std::int32_t>(settings->budget);
    record.lastAllowanceTime = now;
    record.lastSilenceCheck = now;
    record.streams.clear();
    // Both tables get historySize entries, which is the range of the indexes GetIndex returns.
    record.oooList.assign(historySize, GAMENETOOOENTRY{});
    record.history.assign(historySize, GAMENETHISTORYENTRY{});
    record.waiting.clear();
    record.settleHoldUntil = now;
    record.lastPacketTime = now;
    record.fastAsker = 0;
    record.acksSeen = 0;
    record.receivedAny = 0;
    record.probeOut = 0;
    record.probesUnanswered = 0;
    record.probeTime = now;
    record.windowHead = 1;  // the first number given out
    record.acknowledgedFrom = 1;
    record.packetFlags = 0;
    record.packetLength = 0;
    record.packetMessages = 0;
    record.outOfSync = 0;
    // Last, so that the send thread never walks a record half reset.
    record.active = 1;
    // stationCount is the highest used number plus one, not the number of clients: adding station
    // 5 to an empty table makes it 6 and sizes the buffer for six stations. A station below the
    // count changes neither.
    if (station >= stationCount) {
        stationCount = static_cast<std::uint16_t>(station + 1);
        ResizeMessageBuffer((station + 1) * RingPerStation);
    }
    const DWORD address = connectionManager ? connectionManager->GetStationAddress(station) : 0;
    record.address = GameNetAddressText(address);
    return true;
}

// Deactivates the station but keeps the record, its lock and its address text, so pointers to the
// record stay valid and the address can still be logged. Returns false if the station was not
// active.
bool GAMENETMGR::RemoveClient(int station) {
    GAMENETSTATION* record = Station(station);
    if (record == nullptr || !record->active) return false;
    try {
        // The send thread works on the record under this lock, so the lists must not be emptied
        // without it.
        GAMENETLOCK hold(record->lock, __FILE__, __LINE__);
        record->active = 0;
        record->streams.clear();
        record->oooList.clear();
        record->history.clear();
        record->waiting.clear();
        record->oooCount = 0;
        record->lastSilenceCheck = 0;
        // Only removing the top station lowers the count, which then falls past any gap below.
        // With 0, 1 and 4 active, removing 4 takes it from 5 to 2, while removing 1 leaves it at
        // 5. When the last client goes, highest reaches -1 and the count becomes 0.
        if (station == stationCount - 1) {
            int highest = station - 1;
            while (highest >= 0 && !IsStationActive(highest)) --highest;
            stationCount = static_cast<std::uint16_t>(highest + 1);
        }
    } catch (...) {
        Log("RemoveClient", 0, "Fatal error in RemoveClient");
        return false;
    }
    return true;
}

bool GAMENETMGR::IsStationActive(int station) const {
    const GAMENETSTATION* record = Station(station);
    return record != nullptr && record->active != 0;
}

// The stored text wins, even for an inactive station. The connection manager is asked only when
// the slot has no record.
std::string GAMENETMGR::GetClientAddress(int station) const {
    if (const GAMENETSTATION* record = Station(station)) return record->address;
    return GameNetAddressText(connectionManager ? connectionManager->GetStationAddress(station) : 0);
}

std::uint16_t GAMENETMGR::GetIndex(std::uint16_t number) {
    // Numbers that lie a multiple of historySize apart share one index, so an entry found by index
    // alone may belong to another number. historySize must not be 0.
    const auto index = static_cast<std::uint16_t>(number % historySize);
    Log("GetIndex", 4, "Message index {} translated to {}", number, index);
    return index;
}

// Brings the station table up to date first and then hands the event to the receiver, whose answer
// is returned, or 0 without a receiver. Events with unusable data skip the table work but are
// still passed on.
int GAMENETMGR::Notify(BYTE event, void* data, int size) {
    const auto* bytes = static_cast<const BYTE*>(data);
    const bool oneStation = size == 1 && bytes != nullptr;
    BYTE passOn = event;
    switch (event) {
        case NETMESSAGEOBJECTNOTIFY_STATIONCONNECTED:
            if (oneStation && role == RoleHost) AddClient(bytes[0]);
            break;
        case NETMESSAGEOBJECTNOTIFY_STATIONDISCONNECTED:
            if (oneStation && role == RoleHost) {
                Log("Notify", 3, "Client {} (num {}) disconnected", GetClientAddress(bytes[0]), bytes[0]);
                RemoveClient(bytes[0]);
                if (receiver != nullptr) {
                    void* block = data;
                    receiver->Notify(NETMESSAGEOBJECTNOTIFY_STATIONDISCONNECTED, &block, sizeof block);
                }
            }
            break;
        case NETMESSAGEOBJECTNOTIFY_CONNECTED:
            if (role == RoleClient) {
                // A client keeps its only peer under ServerStation, whatever station the event
                // data names.
                AddClient(ServerStation);
                droppedMessages = 0;
                resends = 0;
                corruptPackets = 0;
            }
            break;
        case NETMESSAGEOBJECTNOTIFY_DISCONNECTED:
            if (role == RoleClient) {
                RemoveClient(ServerStation);
                droppedMessages = 0;
                resends = 0;
                corruptPackets = 0;
                if (receiver != nullptr) receiver->Notify(NETMESSAGEOBJECTNOTIFY_DISCONNECTED, nullptr, 0);
            }
            break;
        case NETMESSAGEOBJECTNOTIFY_CHECKALIVE:
            // Receive sets and clears the suspended flag; while it is set, no alive requests go
            // out from here.
            if (oneStation && !settings->suspended && IsStationActive(bytes[0])) {
                // Shifted 10 down, so that the send path's shift gives the wire value 5.
                BYTE request = static_cast<BYTE>(NETMGRMSG_ALIVEREQ - 10);
                // The message points at a byte on this stack frame, so it is valid only until
                // SendToStation returns.
                NETMESSAGE message{1, &request, bytes[0]};
                SendToStation(bytes[0], &message, 100, NETMSGFLAG_SENDNOW | NETMSGFLAG_ALIVE);
            }
            break;
        case NETMESSAGEOBJECTNOTIFY_VALIDATED:
            // AddClient refuses an active station, so the old record is deactivated first.
            // Validation thereby restarts message numbers, history and waiting messages from
            // nothing.
            if (Station(ServerStation) != nullptr) RemoveClient(ServerStation);
            if (role == RoleClient) {
                AddClient(ServerStation);
                droppedMessages = 0;
                resends = 0;
                corruptPackets = 0;
            }
            // The receiver is told of a validated connection as a plain CONNECTED event.
            passOn = NETMESSAGEOBJECTNOTIFY_CONNECTED;
            break;
        case NETMESSAGEOBJECTNOTIFY_MUID: {
            // {id: byte, pad, MUID: little-endian u16}
            if (bytes == nullptr || size < 4) {
                Log("Notify", 1, "MUID event with {} bytes of data ignored", size);
                break;
            }
            const int station = role == RoleClient ? ServerStation : bytes[0];
            // The low byte comes first: the data 02 00 34 12 gives 0x1234, for station 2 on a host
            // and for ServerStation on a client.
            const auto muid = static_cast<std::uint16_t>(bytes[2] | bytes[3] << 8);
            Log("Notify", 3, "MUID set to {} for client {} (num {})", muid, GetClientAddress(station), station);
            if (role == RoleClient || role == RoleHost)
                if (GAMENETSTATION* record = Station(station)) record->muid = muid;
            break;
        }
        default:
            break;
    }
    return receiver != nullptr ? receiver->Notify(passOn, data, size) : 0;
}

bool GAMENETMGR::Receive(std::uint16_t id, std::int32_t, const char* name) {
    switch (id) {
        case MsgSuspendChecks:
            settings->suspended = 1;
            return false;
        case MsgResumeChecks:
            settings->suspended = 0;
            return false;
        case MsgConsoleVarsChanged:
            // A null name counts as a change of any variable, so the threshold is read again then
            // too.
            if (context != nullptr && (name == nullptr || std::strcmp(name, "net_logvalue") == 0))
                settings->logThreshold = gamenetmgr_LogValue(context);
            // Runs whichever variable changed. Stations already active keep their current
            // allowance; AddClient gives the budget to new ones.
            settings->budget = DefaultBudget;
            return true;
        default:
            return false;
    }
}

// This total and the three below are kept for the whole manager, so a single station's number
// yields 0. GetStationStats has the figures per station.
std::uint32_t GAMENETMGR::GetBytesPerSecond(int station) const {
    return station == AllStations ? bytesPerSecond.load() : 0;
}

std::int32_t GAMENETMGR::GetCorruptPacketCount(int station) const {
    return station == AllStations ? corruptPackets.load() : 0;
}

std::int32_t GAMENETMGR::GetDroppedMessageCount(int station) const {
    return station == AllStations ? droppedMessages.load() : 0;
}

std::int32_t GAMENETMGR::GetResendCount(int station) const {
    return station == AllStations ? resends.load() : 0;
}

// The caller fills in stats->station before the call. The counters are zeroed first, so an unknown
// or inactive station reads as all zeros.
void GAMENETMGR::GetStationStats(GAMENETSTATIONSTATS* stats) const {
    if (stats == nullptr) return;
    stats->messagesSent = 0;
    stats->messagesReceived = 0;
    stats->oooCount = 0;
    stats->resent = 0;
    const GAMENETSTATION* record = Station(stats->station);
    if (record == nullptr || !record->active) return;
    // The send thread counts under the station's lock.
    GAMENETLOCK hold(record->lock, __FILE__, __LINE__);
    stats->messagesSent = record->messagesSent;
    stats->messagesReceived = record->messagesReceived;
    stats->oooCount = static_cast<std::uint32_t>(record->oooCount);
    stats->resent = record->resent;
}

// Builds one line for both the console and the log, such as "GAMENETMGR [Notify] : text. t: 1234",
// where the last number is the current time in milliseconds. A null method leaves the brackets
// empty, and without a console the line still reaches the log.
void GAMENETMGR::WriteLog(const char* method, const std::string& text) {
    const std::string line = fmt::format("GAMENETMGR [{}] : {}. t: {}", method != nullptr ? method : "", text,
                                         GetTimeMs());
    if (context != nullptr && context->console != nullptr) context->console->Print(line.c_str());
    // The line is data, never a format: a "%" in a logged name stays a "%".
    LogMessage("%s", line.c_str());
}
