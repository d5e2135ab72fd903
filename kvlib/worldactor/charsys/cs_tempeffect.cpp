#include "worldactor/charsys/cs_tempeffect.h"

#include <cmath>
#include <cstring>
#include <new>

#include "host/exception.h"

namespace {
template <class T>
void cs_tempeffect_Put(std::uint8_t* at, T value) {
    std::memcpy(at, &value, sizeof value);
}
}  // namespace

CS_TEMPEFFECT::CS_TEMPEFFECT(std::uint8_t kind, std::int32_t entryCount, float length, std::int32_t casterId,
                             std::int16_t sourceId)
    : kind(kind),
      length(length),
      initialLength(length > 0.0f ? length : 0.0f),
      casterId(casterId),
      sourceId(sourceId) {
    if (entryCount < 0) entryCount = 0;
    if (entryCount > tempeffect::MaxEntries) entryCount = tempeffect::MaxEntries;
    try {
        entries.resize(static_cast<std::size_t>(entryCount));
    } catch (const std::bad_alloc&) {
        throw EXCEPTION("CS_TEMPEFFECT : Not enough memory for effectdata");
    }
}

void CS_TEMPEFFECT::SetEntry(std::int32_t index, std::uint8_t operation, float value, std::uint16_t target) {
    if (index < 0 || index >= GetEntryCount()) return;
    if (value < 0.0f && (operation == tempeffect::OpAdd || operation == tempeffect::OpSubtract)) {
        operation = operation == tempeffect::OpAdd ? tempeffect::OpSubtract : tempeffect::OpAdd;
        value = -value;
    }
    CS_TEMPEFFECTENTRY& entry = entries[static_cast<std::size_t>(index)];
    entry.operation = operation;
    entry.value = value;
    entry.target = target;
    if (index == 0 && strength == 0.0f) strength = value;
}

bool CS_TEMPEFFECT::GetEntry(std::int32_t index, std::uint8_t* operation, float* value, std::uint16_t* target) const {
    if (index < 0 || index >= GetEntryCount()) return false;
    const CS_TEMPEFFECTENTRY& entry = entries[static_cast<std::size_t>(index)];
    if (operation) *operation = entry.operation;
    if (value) *value = entry.value;
    if (target) *target = entry.target;
    return true;
}

std::int32_t CS_TEMPEFFECT::Write(void* buffer, std::int32_t size) const {
    if (!buffer || size < tempeffect::HeaderBytes) return 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    const std::int32_t room = (size - tempeffect::HeaderBytes) / tempeffect::EntryBytes;
    const std::int32_t count = GetEntryCount() < room ? GetEntryCount() : room;
    out[0] = static_cast<std::uint8_t>(count);
    out[1] = kind;
    const float seconds = std::isfinite(length) && length > 0.0f ? (length < 65535.0f ? length : 65535.0f) : 0.0f;
    cs_tempeffect_Put<std::uint16_t>(out + 2, static_cast<std::uint16_t>(seconds));
    const bool slotOwned = kind == tempeffect::KindImplant || kind == tempeffect::KindArmour;
    cs_tempeffect_Put<std::uint16_t>(out + 4, slotOwned ? ownerSlot : effectId);
    std::int32_t at = tempeffect::HeaderBytes;
    for (std::int32_t i = 0; i < count; ++i) {
        const CS_TEMPEFFECTENTRY& entry = entries[static_cast<std::size_t>(i)];
        out[at] = entry.operation;
        cs_tempeffect_Put<float>(out + at + 1, entry.value);
        cs_tempeffect_Put<std::uint16_t>(out + at + 5, entry.target);
        at += tempeffect::EntryBytes;
    }
    // A cut list ends the write: a tail after it would be read as entries.
    if (count < GetEntryCount()) return at;
    if ((casterId != 0 || sourceId != 0) && size - at >= tempeffect::TailBytes) {
        cs_tempeffect_Put<std::int32_t>(out + at, casterId);
        cs_tempeffect_Put<std::int16_t>(out + at + 4, sourceId);
        cs_tempeffect_Put<float>(out + at + 6, initialLength);
        at += tempeffect::TailBytes;
    }
    return at;
}
