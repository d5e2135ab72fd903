// Packing small game messages into station packets against plain copies of the
// same bytes into one buffer. The packing case checks that every message was taken and
// that the packets handed to the connection carry at least every message's bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "net/gamenetmgr.h"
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
        return true;
    }
    BYTE GetConnectionId() override { return 1; }
    bool CheckStations(DWORD, int) override { return true; }
    bool SetSessionDesc(int, const BYTE*) override { return false; }
    std::unique_ptr<WINSOCKSESSION> CreateSessionDesc(DWORD, DWORD) override { return nullptr; }
    std::uint64_t bytes = 0;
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
    std::uint64_t SentBytes() { return static_cast<CountingConnMgr*>(connectionManager.get())->bytes; }
};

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
    std::int64_t taken = 0;
    for (auto _ : state) {
        manager.Refill();
        for (int i = 0; i < kMessages; ++i) taken += manager.SendToStation(1, &message, 100, flags);
        manager.FlushSend();
        if (flags & NETMSGFLAG_GUARANTEED) manager.Answer();
    }
    const std::uint64_t messageBytes = static_cast<std::uint64_t>(state.iterations()) * kMessages * kMessage;
    if (taken != state.iterations() * kMessages || manager.SentBytes() < messageBytes)
        state.SkipWithError("messages were refused or never reached a packet");
    state.SetItemsProcessed(state.iterations() * kMessages);
}
BENCHMARK(BM_SendToStation)->Arg(1)->Arg(4);

}  // namespace
