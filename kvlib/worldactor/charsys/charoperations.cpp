#include "worldactor/charsys/charoperations.h"

#include <cmath>
#include <cstring>

#include "worldactor/charsys/fullcharsystem.h"

namespace {

template <class T>
T charoperations_Get(const void* data, std::int32_t offset) {
    T value{};
    std::memcpy(&value, static_cast<const std::uint8_t*>(data) + offset, sizeof value);
    return value;
}

template <class T>
void charoperations_Put(void* data, std::int32_t offset, T value) {
    std::memcpy(static_cast<std::uint8_t*>(data) + offset, &value, sizeof value);
}

std::int32_t charoperations_Trunc(float value) {
    if (!std::isfinite(value)) return 0;
    if (value >= 2147483520.0f) return 2147483647;
    if (value <= -2147483648.0f) return -2147483647 - 1;
    return static_cast<std::int32_t>(value);
}

}  // namespace

namespace charoperations {

bool Receive(FULLCHARSYSTEM& record, std::int32_t size, void* data) {
    if (!data || size < 24) return false;
    const auto kind = charoperations_Get<std::uint16_t>(data, 2);
    auto* block = charoperations_Get<std::uint8_t*>(data, 8);
    const auto blockSize = charoperations_Get<std::uint32_t>(data, 16);
    // Kind 19: a pool's pending increase.
    if (kind != 19 || !block || blockSize < 8) return false;
    const auto which = charoperations_Get<std::int32_t>(block, 0);
    std::int32_t value = 0;
    if (which == 0) value = charoperations_Trunc(record.healAccumulator);
    else if (which == 1) value = charoperations_Trunc(record.regenValue);
    charoperations_Put<std::int32_t>(block, 4, value);
    return true;
}

}  // namespace charoperations
