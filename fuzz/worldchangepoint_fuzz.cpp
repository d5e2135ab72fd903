// The data block of a world's "WorldChange" entity as the controller reads it: the input
// is the block. Fewer than 36 bytes are refused and leave the output alone; otherwise the
// point holds the first 36 bytes, whatever follows.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "fuzz/fuzzsupport.h"
#include "worldactor/player/basectrlplayer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto bytes = std::as_bytes(std::span<const std::uint8_t>(data, size));
    BASECTRLPLAYER::WORLDCHANGEPOINT point;
    point.id = 12345;
    const bool read = BASECTRLPLAYER::ReadWorldChangePoint(bytes, &point);
    FUZZ_CHECK(read == (size >= 36));
    if (!read) {
        FUZZ_CHECK(point.id == 12345);
        return 0;
    }
    std::int32_t numbers[3];
    std::memcpy(numbers, data + 24, sizeof numbers);
    FUZZ_CHECK(point.id == numbers[0] && point.targetWorld == numbers[1] && point.value == numbers[2]);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &point.origin.X, 4);
    FUZZ_CHECK(std::memcmp(&bits, data, 4) == 0);
    return 0;
}
