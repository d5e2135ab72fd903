// Experience needed for a skill level, shared by every level computation.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// int(1.18^(L/2) x L x 400 + 400) with L = max(level, 0), in single precision. From
// level 137 the value leaves the 32-bit range, so it is held at the largest value first.
inline std::uint32_t XpForLevel(std::int32_t level) {
    const float l = static_cast<float>(level < 0 ? 0 : level);
    const float value = std::pow(1.18f, l * 0.5f) * (l * 400.0f) + 400.0f;
    constexpr float top = static_cast<float>(std::numeric_limits<std::uint32_t>::max());
    if (!(value < top)) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(value);
}

// The same threshold for a signed 32-bit field (the next-level experience).
inline std::int32_t XpForLevelSigned(std::int32_t level) {
    const std::uint32_t value = XpForLevel(level);
    constexpr std::uint32_t top = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(value > top ? top : value);
}

// Stored experience never passes this.
constexpr std::uint32_t MaxStoredXp = 1999999999u;
