// Game packets into the session layer of a client, one after another. The input is a
// run of records [length][bytes]; the MUID is 0, so a packet's check field equals its
// last number. Whatever arrives, every game message handed on lies inside its packet,
// a collected stream stays within its limit, and the out-of-order list never holds
// more numbers than it has slots.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "net/gamenetmgr.h"
#include "platform/testing.h"

namespace {

class GameNetReceiveFuzzReceiver : public NETMESSAGEOBJECT {
public:
    bool NetUpdate(BYTE station, NETMESSAGE* message) override {
        FUZZ_CHECK(station == 1);
        FUZZ_CHECK(message->length > 0);
        // A game message lies inside its packet; a whole stream comes from the collector.
        if (message->data >= packetStart && message->data < packetEnd)
            FUZZ_CHECK(message->length <= packetEnd - message->data);
        else
            FUZZ_CHECK(message->length <= GAMENETMGR::MaxStreamParts * GAMENETMGR::StreamPartSize);
        return true;
    }
    int Notify(BYTE, void*, int) override { return 0; }
    const BYTE* packetStart = nullptr;
    const BYTE* packetEnd = nullptr;
};

class GameNetReceiveFuzzManager : public GAMENETMGR {
public:
    bool SendToStation(BYTE, NETMESSAGE* message, BYTE, std::uint16_t) override {
        FUZZ_CHECK(message->length > 0 && message->length <= 3);
        return true;
    }
    void Attach(NETMESSAGEOBJECT* newReceiver) {
        role = RoleClient;
        receiver = newReceiver;
    }
    GAMENETSTATION* Record() { return Station(ServerStation); }
    // What an input may have changed outside the station: the ring's write position
    // (a resend is judged by it) and the counters.
    void ResetShared() {
        ringWrite = 0;
        ringCycles = 0;
        trafficBytes = 0;
        droppedMessages = 0;
        resends = 0;
        corruptPackets = 0;
    }
};

// One manager for the whole run: a fresh one per input spent most of its time
// allocating and clearing the ring the station asks for. Never destroyed, so nothing
// runs after the fuzzer's exit.
struct GameNetReceiveFuzzRun {
    GameNetReceiveFuzzRun() {
        platform::testing::SetClock(&clock);
        FUZZ_CHECK(manager.Init(nullptr));
        manager.Attach(&receiver);
    }
    // Every input finds the station as a join leaves it: added anew, which resets all
    // of its numbers, lists, streams and counters.
    void StartInput() {
        clock.now = fuzz::StillClock::Start;
        manager.ResetShared();
        manager.RemoveClient(GAMENETMGR::ServerStation);
        FUZZ_CHECK(manager.AddClient(GAMENETMGR::ServerStation));
        manager.Record()->muid = 0;
    }
    fuzz::StillClock clock;
    GameNetReceiveFuzzReceiver receiver;
    GameNetReceiveFuzzManager manager;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0x10000) return 0;
    static GameNetReceiveFuzzRun* const run = new GameNetReceiveFuzzRun();
    run->StartInput();
    GameNetReceiveFuzzManager& manager = run->manager;
    GameNetReceiveFuzzReceiver& receiver = run->receiver;
    std::size_t at = 0;
    while (at < size) {
        if (size - at < 2) break;
        const std::size_t length = static_cast<std::size_t>(data[at] | data[at + 1] << 8);
        at += 2;
        const std::size_t take = std::min(length, size - at);
        std::vector<BYTE> packet(data + at, data + at + take);
        at += take;
        receiver.packetStart = packet.data();
        receiver.packetEnd = packet.data() + packet.size();
        NETMESSAGE message{static_cast<std::int32_t>(packet.size()), packet.data(), 1};
        manager.NetUpdate(1, &message);
        const GAMENETSTATION* record = manager.Record();
        FUZZ_CHECK(record->oooCount >= 0 && record->oooCount <= GAMENETMGR::HistorySize);
    }
    return 0;
}
