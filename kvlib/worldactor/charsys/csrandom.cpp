/*
 * Keeps one process-wide pointer to the random source in force and supplies the default and
 * fixed-sequence sources. Callers reach it through GetCsRandom, and CS_RANDOMSCOPE swaps it for a
 * while. The pointer is never null, as clearing it selects the default.
 */
#include "worldactor/charsys/csrandom.h"

#include <cstdlib>

#include "platform/testing.h"

namespace {

class csrandom_Default : public CS_RANDOM {
public:
    std::int32_t Rand() override { return std::rand(); }
    void Seed(std::uint32_t seed) override { std::srand(seed); }
    CS_GUID MakeGuid() override {
        std::uint32_t bits[4];
        for (std::uint32_t& word : bits) word = platform::RandomU32();
        CS_GUID guid;
        guid.Data1 = bits[0];
        guid.Data2 = static_cast<std::uint16_t>(bits[1]);
        guid.Data3 = static_cast<std::uint16_t>(bits[1] >> 16);
        // Bytes 0 to 3 come from the third word and 4 to 7 from the fourth: i = 5 takes bits[3]
        // shifted by 8.
        for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<std::uint8_t>(bits[2 + i / 4] >> (8 * (i % 4)));
        return guid;
    }
};

csrandom_Default csrandom_default;
CS_RANDOM* csrandom_current = &csrandom_default;

}  // namespace

CS_RANDOM& GetCsRandom() { return *csrandom_current; }

bool IsDefaultCsRandom() { return csrandom_current == &csrandom_default; }

void SetCsRandom(CS_RANDOM* source) { csrandom_current = source ? source : &csrandom_default; }

std::int32_t CS_SEQUENCERANDOM::Rand() {
    if (values.empty()) return 0;
    // The draw count keeps growing and only the index wraps: with three values, the fourth draw
    // returns the first again.
    return values[draws++ % values.size()];
}

CS_GUID CS_SEQUENCERANDOM::MakeGuid() {
    ++guids;
    CS_GUID guid;
    guid.Data1 = guids;
    guid.Data2 = static_cast<std::uint16_t>(guids);
    guid.Data3 = static_cast<std::uint16_t>(guids >> 16);
    for (int i = 0; i < 8; ++i) guid.Data4[i] = static_cast<std::uint8_t>(guids + i);
    return guid;
}

// The old source is saved before the new one is installed, so nested scopes must end in reverse
// order.
CS_RANDOMSCOPE::CS_RANDOMSCOPE(CS_RANDOM& source) : previous(&GetCsRandom()) { SetCsRandom(&source); }

CS_RANDOMSCOPE::~CS_RANDOMSCOPE() { SetCsRandom(previous); }
