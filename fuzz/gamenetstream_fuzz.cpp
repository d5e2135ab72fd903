// Stream parts as the session layer's receive path hands them to the collector. The
// input is a run of records [how][id][part: u16][count][total: u24][length: u16][bytes]:
// bit 0 of how takes the part from station 2 instead of 1, bit 1 lets 61 s pass first.
// Whatever arrives, a delivered message is never larger than its parts can hold.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "net/gamenetmgr.h"
#include "platform/testing.h"

namespace {

class GameNetStreamFuzzReceiver : public NETMESSAGEOBJECT {
public:
    bool NetUpdate(BYTE station, NETMESSAGE* message) override {
        FUZZ_CHECK(station == 1 || station == 2);
        FUZZ_CHECK(message->station == station);
        FUZZ_CHECK(message->data != nullptr);
        FUZZ_CHECK(message->length >= 0 && message->length <= 100000);
        return true;
    }
    int Notify(BYTE, void*, int) override { return 0; }
};

class GameNetStreamFuzzManager : public GAMENETMGR {
public:
    void SetReceiver(NETMESSAGEOBJECT* value) { receiver = value; }
    void Part(BYTE id, std::uint16_t part, std::int32_t count, std::int32_t total, const BYTE* data,
              std::int32_t length, int station, std::int32_t number) {
        ProcessStreamMsg(id, part, count, total, data, length, station, number);
    }
    void ResetCounters() { corruptPackets = 0; }
};

// One manager for the whole run: a fresh one per input spent most of its time
// allocating and clearing the ring the stations ask for. Never destroyed, so nothing
// runs after the fuzzer's exit.
struct GameNetStreamFuzzRun {
    GameNetStreamFuzzRun() {
        platform::testing::SetClock(&clock);
        FUZZ_CHECK(manager.Init(nullptr));
        manager.SetReceiver(&receiver);
    }
    // Every input starts at the same moment with both stations added anew, which
    // drops every stream they were collecting.
    void StartInput() {
        clock.now = fuzz::StillClock::Start;
        manager.ResetCounters();
        for (int station : {1, 2}) {
            manager.RemoveClient(station);
            FUZZ_CHECK(manager.AddClient(station));
        }
    }
    fuzz::StillClock clock;
    GameNetStreamFuzzReceiver receiver;
    GameNetStreamFuzzManager manager;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0x40000) return 0;
    static GameNetStreamFuzzRun* const run = new GameNetStreamFuzzRun();
    run->StartInput();
    GameNetStreamFuzzManager& manager = run->manager;
    std::size_t at = 0;
    while (size - at >= 10) {
        const BYTE how = data[at];
        const BYTE id = data[at + 1];
        const auto part = static_cast<std::uint16_t>(data[at + 2] | data[at + 3] << 8);
        const std::int32_t count = data[at + 4];
        const std::int32_t total = data[at + 5] | data[at + 6] << 8 | data[at + 7] << 16;
        const std::size_t wanted = static_cast<std::size_t>(data[at + 8] | data[at + 9] << 8);
        at += 10;
        const std::size_t length = std::min(wanted, size - at);
        std::vector<BYTE> bytes(data + at, data + at + length);
        at += length;
        if (how & 2) run->clock.Sleep(61000);
        // Bit 4: a guaranteed part, its number from the upper bits and the part.
        const std::int32_t number = (how & 4) ? ((how >> 3) * 300 + part) & 0xFFFF : -1;
        manager.Part(id, part, count, total, bytes.data(), static_cast<std::int32_t>(length), (how & 1) ? 2 : 1,
                     number);
    }
    FUZZ_CHECK(manager.GetStation(1) != nullptr && manager.GetStation(1)->streams.size() <= 2 * 256);
    return 0;
}
