// Received datagrams through the unscrambler: never more bytes out than came in, and
// whatever the input, a payload scrambled with a seed it carries comes back whole and
// matches the block built one keystream byte at a time.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "net/scramble.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0x10000) return 0;
    std::vector<BYTE> datagram(data, data + size);
    const int received = static_cast<int>(size);
    const int produced = UnscrambleDatagram(datagram.data(), received);
    FUZZ_CHECK(produced >= 0 && produced <= received);
    // Every block costs a 4-byte header, so all of it back means nothing was produced:
    // the datagram then reaches the caller as it arrived.
    if (produced == received) {
        FUZZ_CHECK(std::equal(datagram.begin(), datagram.end(), data));
    } else if (produced > 0) {
        FUZZ_CHECK(produced <= received - 4);
    }

    // The input as a payload, scrambled with the seed of its first two bytes.
    const WORD seed = size >= 2 ? static_cast<WORD>(data[0] | data[1] << 8) : 0;
    std::vector<BYTE> block;
    FUZZ_CHECK(ScrambleDatagramWithSeed(data, received, seed, block));
    FUZZ_CHECK(block.size() == size + 4);
    // Byte for byte what one keystream byte at a time gives.
    WORD reg = seed;
    BYTE previous = block[1];
    for (std::size_t i = 2; i < block.size(); ++i) {
        const BYTE plain = i == 2 ? static_cast<BYTE>(size & 0xFF) : i == 3 ? static_cast<BYTE>(size >> 8) : data[i - 4];
        previous = plain ^ NextScrambleByte(reg, previous);
        FUZZ_CHECK(block[i] == previous);
    }
    const int back = UnscrambleDatagram(block.data(), static_cast<int>(block.size()));
    if (size == 0) {
        FUZZ_CHECK(back == 4);
    } else {
        FUZZ_CHECK(back == received);
        FUZZ_CHECK(std::memcmp(block.data(), data, size) == 0);
    }
    return 0;
}
