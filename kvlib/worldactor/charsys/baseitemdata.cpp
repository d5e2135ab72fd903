#include "worldactor/charsys/baseitemdata.h"

#include <new>

namespace {
// Item types that are containers (the death belt).
constexpr std::uint16_t baseitemdata_BeltType = 98;
}  // namespace

CS_BASEITEMDATA* CS_BASEITEMDATA::CreateNewItem(HOSTCONTEXT* owner, std::uint16_t typeId, float load, float quality,
                                                std::int32_t extraSlots) {
    return new (std::nothrow) CS_BASEITEMDATA(owner, typeId, load, quality, extraSlots);
}

void DeleteItemData(CS_BASEITEMDATA* item) { delete item; }

bool CS_BASEITEMDATA::SetPropertyBlock(std::uint8_t kind, std::uint8_t length, const void* data) {
    if (length && !data) return false;
    std::vector<std::uint8_t> kept;
    for (std::size_t at = 0; at + 2 <= properties.size();) {
        const std::size_t next = at + 2 + properties[at + 1];
        if (properties[at] != kind) kept.insert(kept.end(), properties.begin() + at, properties.begin() + next);
        at = next;
    }
    kept.push_back(kind);
    kept.push_back(length);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (length) kept.insert(kept.end(), bytes, bytes + length);
    properties = std::move(kept);
    return true;
}

const std::uint8_t* CS_BASEITEMDATA::FindPropertyBlock(std::uint8_t kind, std::uint8_t* length) const {
    for (std::size_t at = 0; at + 2 <= properties.size(); at += 2 + properties[at + 1]) {
        if (properties[at] != kind) continue;
        if (length) *length = properties[at + 1];
        return properties.data() + at + 2;
    }
    return nullptr;
}

std::uint16_t CS_BASEITEMDATA::GetQualityValue(std::int32_t index) const {
    if (index < 0 || index >= GetQualityCount()) return 100;
    return qualities[static_cast<std::size_t>(index)];
}

bool CS_BASEITEMDATA::IsContainer() const { return typeId == baseitemdata_BeltType; }
