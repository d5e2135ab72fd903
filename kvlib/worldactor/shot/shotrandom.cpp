/*
 * Draws from one generator built on first use, and turns a half-open range into the closed one the
 * distribution takes: Between(0, 3) gives 0, 1 or 2.
 */
#include "worldactor/shot/shotrandom.h"

#include <chrono>

SHOTVISUALRANDOM::SHOTVISUALRANDOM()
    : engine(static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count())) {}

SHOTVISUALRANDOM& SHOTVISUALRANDOM::Get() {
    static SHOTVISUALRANDOM source;
    return source;
}

std::int32_t SHOTVISUALRANDOM::Between(std::int32_t lo, std::int32_t hi) {
    if (hi <= lo) return lo;
    return std::uniform_int_distribution<std::int32_t>(lo, hi - 1)(engine);
}
