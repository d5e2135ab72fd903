// The shots' own source of visual randomness (picked points, particle jitter, effect
// phases). Looks differ between machines anyway, so they never draw from, nor reseed,
// the C library's generator that game rules share. Main thread only, like the shots.
#pragma once

#include <cstdint>
#include <random>

class SHOTVISUALRANDOM {
public:
    // The world's source: seeded from the clock on first use.
    static SHOTVISUALRANDOM& Get();

    void Seed(std::uint32_t seed) { engine.seed(seed); }
    // lo..hi-1; lo when the range is empty.
    std::int32_t Between(std::int32_t lo, std::int32_t hi);
    // 0..bound-1; 0 for a bound below 1.
    std::int32_t Below(std::int32_t bound) { return Between(0, bound); }

private:
    SHOTVISUALRANDOM();
    std::minstd_rand engine;
};
