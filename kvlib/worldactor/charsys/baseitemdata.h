// An item record: what a world item, a container slot or a command holds. This one
// keeps what it was made with until the real record lands.
#pragma once

#include <cstdint>
#include <vector>

struct HOSTCONTEXT;

class CS_BASEITEMDATA {
public:
    // A freshly made item of the type with its load, quality and extra upgrade slots;
    // null when there is no memory.
    static CS_BASEITEMDATA* CreateNewItem(HOSTCONTEXT* owner, std::uint16_t typeId, float load, float quality,
                                          std::int32_t extraSlots);

    HOSTCONTEXT* GetOwner() const { return owner; }
    std::uint16_t GetTypeId() const { return typeId; }
    float GetLoad() const { return load; }
    float GetQuality() const { return quality; }
    std::int32_t GetExtraSlots() const { return extraSlots; }

    // Property blocks, kept as [kind][length][data]: setting a kind again replaces it.
    // False when a length comes without data.
    bool SetPropertyBlock(std::uint8_t kind, std::uint8_t length, const void* data);
    // The block's data and its length, or null when the item has none of that kind.
    const std::uint8_t* FindPropertyBlock(std::uint8_t kind, std::uint8_t* length) const;
    // Quality values: how many (0 when none) and one by index (100 beyond them).
    std::int32_t GetQualityCount() const { return static_cast<std::int32_t>(qualities.size()); }
    std::uint16_t GetQualityValue(std::int32_t index) const;
    void SetQualityValues(std::vector<std::uint16_t> values) { qualities = std::move(values); }
    // A container holds other items; this record holds none yet.
    bool IsContainer() const;
    std::int32_t GetContainedCount() const { return 0; }

private:
    CS_BASEITEMDATA(HOSTCONTEXT* owner, std::uint16_t typeId, float load, float quality, std::int32_t extraSlots)
        : owner(owner), typeId(typeId), load(load), quality(quality), extraSlots(extraSlots) {}

    HOSTCONTEXT* owner;
    std::uint16_t typeId;
    float load;
    float quality;
    std::int32_t extraSlots;
    std::vector<std::uint8_t> properties;  // [kind][length][data] ...
    std::vector<std::uint16_t> qualities;
};

// Destroys an item record; null is allowed.
void DeleteItemData(CS_BASEITEMDATA* item);
