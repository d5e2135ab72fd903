// The warp list the server sends the controller: the input is the list. The complete
// records counted are exactly those that read, each within the list and in order, with
// its name as the bytes say; the one after them does not read.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "fuzz/fuzzsupport.h"
#include "worldactor/player/basectrlplayer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const BYTE> list(data, size);
    const int count = BASECTRLPLAYER::CountWarpRecords(list);
    FUZZ_CHECK(count >= 0 && static_cast<std::size_t>(count) * 10 <= size);
    std::size_t at = 0;
    for (int k = 0; k < count; ++k) {
        BASECTRLPLAYER::WARPRECORD record;
        FUZZ_CHECK(BASECTRLPLAYER::ReadWarpRecord(list, k, &record));
        FUZZ_CHECK(record.name.size() == data[at + 8]);
        FUZZ_CHECK(std::memcmp(record.name.data(), data + at + 9, record.name.size()) == 0);
        std::uint32_t world = 0;
        for (int i = 0; i < 4; ++i) world |= static_cast<std::uint32_t>(data[at + 4 + i]) << (8 * i);
        FUZZ_CHECK(record.worldId == world);
        at += 10 + record.name.size();
        FUZZ_CHECK(at <= size && data[at - 1] == 0);
    }
    BASECTRLPLAYER::WARPRECORD after;
    FUZZ_CHECK(!BASECTRLPLAYER::ReadWarpRecord(list, count, &after));
    FUZZ_CHECK(!BASECTRLPLAYER::ReadWarpRecord(list, -1, &after));
    return 0;
}
