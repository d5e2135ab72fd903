// Packing small game messages into station packets against plain copies of the
// same bytes into one buffer. Before it is timed, the packing case checks that a batch
// leaves in datagrams that hold every message once, in order, its type raised and, when
// guaranteed, numbered one after the other; after, that every message was taken and the
// packets carry at least every message's bytes. Two more rows time what a message cannot
// do without: the station lock's enter and leave (every message) and a reading of the
// millisecond clock (every guaranteed one).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/csection.h"
#include "host/frametick.h"
#include "net/gamenetmgr.h"
#include "tests/support/gamepacket.h"
#include "tests/support/logfolder.h"

namespace {

constexpr int kMessage = 40;
constexpr int kMessages = 1000;

class CountingConnMgr : public CONNECTIONMGR {
public:
    bool Init() override { return true; }
    bool Shutdown() override { return true; }
    std::vector<std::unique_ptr<WINSOCKSESSION>> GetSessions(const std::vector<const char*>&) override { return {}; }
    DWORD GetStationAddress(int) override { return 0; }
    bool OpenSession(NETMESSAGEOBJECT*, const BYTE*, int, int) override { return false; }
    bool JoinSession(NETMESSAGEOBJECT*, NETSESSION*, int, int) override { return false; }
    bool Close() override { return true; }
    bool Poll(BYTE) override { return false; }
    bool SendPacket(int, NETMESSAGE* message) override {
        bytes += static_cast<std::uint64_t>(message->length);
        if (keep) kept.emplace_back(message->data, message->data + message->length);
        return true;
    }
    BYTE GetConnectionId() override { return 1; }
    bool CheckStations(DWORD, int) override { return true; }
    bool SetSessionDesc(int, const BYTE*) override { return false; }
    std::unique_ptr<WINSOCKSESSION> CreateSessionDesc(DWORD, DWORD) override { return nullptr; }
    std::uint64_t bytes = 0;
    bool keep = false;  // while the batch is checked
    std::vector<std::vector<BYTE>> kept;
};

class BenchManager : public GAMENETMGR {
public:
    void Open() {
        role = RoleClient;
        connectionManager = std::make_unique<CountingConnMgr>();
        managerLockMemory = std::make_unique<CRITICAL_SECTION>();
        managerLock = InitCriticalSection(managerLockMemory.get());
        ResizeMessageBuffer(ClientRingSize);
        sessionOpen = true;
        AddClient(ServerStation);
    }
    // A new send period each batch, as the send thread's turn would start one.
    void Refill() {
        Station(ServerStation)->allowance = 1 << 30;
        Station(ServerStation)->bytesThisPeriod = 0;
    }
    // The peer's answer to an alive request: everything up to the last number sent has
    // arrived. Without it, guaranteed messages past the send window would wait.
    void Answer() {
        const std::uint16_t last = Station(ServerStation)->lastNumberSent;
        const auto check = static_cast<std::uint16_t>(0 - Station(ServerStation)->muid);
        BYTE answer[] = {4, 0, 0, static_cast<BYTE>(check & 0xFF), static_cast<BYTE>(check >> 8),
                         3, 0, 1, static_cast<BYTE>(last & 0xFF), static_cast<BYTE>(last >> 8),
                         1, 0, NETMGRMSG_ALIVEREP};
        NETMESSAGE packet{static_cast<std::int32_t>(sizeof answer), answer, ServerStation};
        NetUpdate(ServerStation, &packet);
    }
    CountingConnMgr& Connection() { return *static_cast<CountingConnMgr*>(connectionManager.get()); }
    std::uint64_t SentBytes() { return Connection().bytes; }
};

// One batch sent as the timed loop sends it, read back from the datagrams; empty when
// it arrived as sent, else what was wrong.
std::string CheckBatch(BenchManager& manager, std::uint16_t flags) {
    CountingConnMgr& connection = manager.Connection();
    connection.keep = true;
    connection.kept.clear();
    const GAMENETSTATION* server = manager.GetStation(GAMENETMGR::ServerStation);
    const auto first = static_cast<std::uint16_t>(server->lastNumberSent + 1);
    manager.Refill();
    for (int i = 0; i < kMessages; ++i) {
        std::vector<BYTE> bytes(kMessage, static_cast<BYTE>(i));
        bytes[0] = static_cast<BYTE>(20 + i % 200);
        NETMESSAGE message{kMessage, bytes.data(), 0};
        if (!manager.SendToStation(1, &message, 100, flags)) return "message " + std::to_string(i) + " refused";
    }
    manager.FlushSend();
    if (flags & NETMSGFLAG_GUARANTEED) manager.Answer();
    connection.keep = false;
    int seen = 0;
    for (const auto& datagram : connection.kept) {
        for (const auto& sub : testsupport::UnpackGamePacket(datagram)) {
            if (sub.bytes == std::vector<BYTE>{NETMGRMSG_ALIVEREQ}) continue;  // asks the peer what arrived
            std::vector<BYTE> expected(kMessage, static_cast<BYTE>(seen));
            expected[0] = static_cast<BYTE>(30 + seen % 200);
            if (sub.bytes != expected) return "message " + std::to_string(seen) + " left changed or out of order";
            const bool numbered = (flags & NETMSGFLAG_GUARANTEED) != 0;
            if (numbered != (sub.kind == NETMGRMSG_GUARANTEEDMSG) ||
                (numbered && sub.number != static_cast<std::uint16_t>(first + seen)))
                return "message " + std::to_string(seen) + " has the wrong header";
            ++seen;
        }
    }
    connection.kept.clear();
    return seen == kMessages ? std::string() : std::to_string(seen) + " messages left of " + std::to_string(kMessages);
}

// Reference: each message copied once behind a 2-byte size into a packet buffer.
void BM_PlainPacking(benchmark::State& state) {
    std::vector<BYTE> message(kMessage, 7);
    std::vector<BYTE> packet(1200);
    std::uint64_t sent = 0;
    for (auto _ : state) {
        std::size_t at = 5;
        for (int i = 0; i < kMessages; ++i) {
            if (at + kMessage + 6 > 1100) {
                sent += at;
                at = 5;
            }
            packet[at] = kMessage;
            packet[at + 1] = 0;
            std::memcpy(packet.data() + at + 2, message.data(), kMessage);
            at += kMessage + 2;
        }
        benchmark::DoNotOptimize(packet.data());
    }
    benchmark::DoNotOptimize(sent);
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_PlainPacking);

void BM_SendToStation(benchmark::State& state) {
    testfiles::LogFolder logs;
    BenchManager manager;
    manager.Init(nullptr);
    manager.Open();
    std::vector<BYTE> bytes(kMessage, 7);
    NETMESSAGE message{kMessage, bytes.data(), 0};
    const std::uint16_t flags = static_cast<std::uint16_t>(state.range(0));
    if (const std::string wrong = CheckBatch(manager, flags); !wrong.empty()) {
        state.SkipWithError(wrong.c_str());
        return;
    }
    const std::uint64_t checked = manager.SentBytes();
    std::int64_t taken = 0;
    for (auto _ : state) {
        manager.Refill();
        for (int i = 0; i < kMessages; ++i) taken += manager.SendToStation(1, &message, 100, flags);
        manager.FlushSend();
        if (flags & NETMSGFLAG_GUARANTEED) manager.Answer();
    }
    const std::uint64_t messageBytes = static_cast<std::uint64_t>(state.iterations()) * kMessages * kMessage;
    if (taken != state.iterations() * kMessages || manager.SentBytes() - checked < messageBytes)
        state.SkipWithError("messages were refused or never reached a packet");
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_SendToStation)->Arg(1)->Arg(4);

// The station lock as every message takes it: entered and left once, uncontended.
void BM_StationLockPair(benchmark::State& state) {
    CRITICAL_SECTION memory;
    CRITICAL_SECTION* lock = InitCriticalSection(&memory);
    std::uint64_t held = 0;
    for (auto _ : state) {
        for (int i = 0; i < kMessages; ++i) {
            EnterCriticalSection(lock, __FILE__, __LINE__);
            ++held;
            benchmark::ClobberMemory();
            LeaveCriticalSection(lock, __FILE__, __LINE__);
        }
    }
    DeleteCriticalSection(lock, __FILE__, __LINE__);
    if (held != static_cast<std::uint64_t>(state.iterations()) * kMessages) state.SkipWithError("lock not taken");
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_StationLockPair);

// The millisecond clock as a guaranteed message reads it for its history entry.
void BM_ClockRead(benchmark::State& state) {
    std::uint32_t sum = 0;
    for (auto _ : state) {
        for (int i = 0; i < kMessages; ++i) sum += GetTimeMs();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_ClockRead);

// The client always runs its send thread, and once a process has started a thread the C
// library's and the platform's locks take their atomic paths for good; these rows time
// that case, and run last so that the rows above keep the single-threaded one.
void StartAThread() { std::thread([] {}).join(); }

void BM_StationLockPairThreaded(benchmark::State& state) {
    StartAThread();
    BM_StationLockPair(state);
}
BENCHMARK(BM_StationLockPairThreaded);

void BM_SendToStationThreaded(benchmark::State& state) {
    StartAThread();
    BM_SendToStation(state);
}
BENCHMARK(BM_SendToStationThreaded)->Arg(1)->Arg(4);

}  // namespace
