// Actor update variables decoded as a receiver decodes them. Input: eight layout bytes
// (low three bits the slot type; for a block slot the upper five its receiver length),
// the mask byte, then the variables. Decode never reports more than it was given, a
// decoded table encodes again within the sender's 47 bytes, and encoding into the room
// that was read walks the same slots and gives the same bytes, apart from yaws that
// came in past a full turn.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/fuzzsupport.h"
#include "gamebase/netvartable.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kNetvartableHeader = NETVARTABLE::SlotCount + 1;
    if (size < kNetvartableHeader) return 0;
    NETVARTABLE table;
    bool angles = false;
    for (int slot = 0; slot < NETVARTABLE::SlotCount; ++slot) {
        const std::uint16_t type = data[slot] & 7;
        table.Define(slot, type);
        angles = angles || type == 3;
        if (type == 7) FUZZ_CHECK(table.Set(slot, std::vector<std::byte>(data[slot] >> 3, std::byte{0x5A})));
    }
    const std::uint8_t mask = data[NETVARTABLE::SlotCount];
    // A copy of exactly the payload's size, so a read past its end shows.
    const std::vector<std::byte> input(reinterpret_cast<const std::byte*>(data) + kNetvartableHeader,
                                       reinterpret_cast<const std::byte*>(data) + size);
    const std::size_t read = table.Decode(mask, input);
    FUZZ_CHECK(read <= input.size());
    if ((mask & 1) == 0) FUZZ_CHECK(read == 0);

    std::array<std::byte, NETVARTABLE::UpdateRoom + 1> update{};
    update.back() = std::byte{0xEE};
    const std::size_t written = table.Encode(255, std::span(update).first(NETVARTABLE::UpdateRoom));
    FUZZ_CHECK(written <= NETVARTABLE::UpdateRoom);
    FUZZ_CHECK(update.back() == std::byte{0xEE});

    std::vector<std::byte> again(read);
    FUZZ_CHECK(table.Encode(mask, again) == read);
    if (!angles) FUZZ_CHECK(std::equal(again.begin(), again.end(), input.begin()));
    return 0;
}
