// An item record: what a world item, a container slot or a command holds. This one
// keeps what it was made with until the real record lands.
#pragma once

#include <cstdint>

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

private:
    CS_BASEITEMDATA(HOSTCONTEXT* owner, std::uint16_t typeId, float load, float quality, std::int32_t extraSlots)
        : owner(owner), typeId(typeId), load(load), quality(quality), extraSlots(extraSlots) {}

    HOSTCONTEXT* owner;
    std::uint16_t typeId;
    float load;
    float quality;
    std::int32_t extraSlots;
};

// Destroys an item record; null is allowed.
void DeleteItemData(CS_BASEITEMDATA* item);
