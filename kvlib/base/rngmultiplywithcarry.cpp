/*
 * Runs two independent lags, z and w, through Step and joins them into one 32-bit number; the same
 * seed gives the same sequence.
 */
#include "base/rngmultiplywithcarry.h"

#include <new>

namespace {

constexpr std::int32_t defaultZ = 73;
constexpr std::int32_t defaultW = 803;

// One lag step on 32 bits with wrap-around; the right shift copies the sign bit in.
std::int32_t Step(std::int32_t lag, std::uint32_t multiplier) {
    const std::uint32_t low = static_cast<std::uint32_t>(lag) & 0xFFFFu;
    const std::uint32_t carry = static_cast<std::uint32_t>(lag >> 16);
    return static_cast<std::int32_t>(low * multiplier + carry);
}

}  // namespace

RNGMultiplyWithCarry* RNGMultiplyWithCarry::Create() { return new (std::nothrow) RNGMultiplyWithCarry(); }

void RNGMultiplyWithCarry::Seed(std::uint32_t seed) {
    // Zero lags would stay zero, as 0 * multiplier + 0 is 0, so seed 0 takes the defaults.
    if (seed == 0) {
        z = defaultZ;
        w = defaultW;
        return;
    }
    z = static_cast<std::int32_t>(seed);
    w = static_cast<std::int32_t>(seed * 11u);
}

std::uint32_t RNGMultiplyWithCarry::Next() {
    z = Step(z, 36969u);
    w = Step(w, 18000u);
    // Only the low half of z counts here. From the default lags z becomes 2698737 and w 14454000,
    // and the first number is 785222896.
    return (static_cast<std::uint32_t>(z) << 16) + static_cast<std::uint32_t>(w);
}
