// The drag record the HUD root keeps and hands by address to the object a drag starts
// from, the object it is dropped on and the split/move window. Declared ahead of the
// HUD's input routing so that the objects' drag operations have their argument.
#pragma once

#include <cstdint>

class IFACEOBJECT;

// The record of the controller's item-move message, as the drag source and target fill it.
struct HUDMOVEREQUEST {
    std::uint8_t sourceContainer = 0;
    std::uint8_t unused1 = 0;
    std::uint16_t sourcePosition = 0;
    std::uint8_t targetContainer = 0;
    std::uint8_t unused2 = 0;
    std::uint16_t targetPosition = 0;
    std::uint16_t amount = 0;
};
static_assert(sizeof(HUDMOVEREQUEST) == 10);

struct HUDDRAGDATA {
    std::uint8_t kind = 0;       // 0: no drag pending; else what BeginDrag returned
    std::uint16_t itemType = 0;  // 0: the dragged thing is not an item
    IFACEOBJECT* sourceObject = nullptr;
    IFACEOBJECT* targetObject = nullptr;  // targets are filled at the release
    IFACEOBJECT* sourceWindow = nullptr;
    IFACEOBJECT* targetWindow = nullptr;
    HUDMOVEREQUEST move;
    // Filled by the drag source: an item slot starts with one of one.
    std::uint32_t amount = 0;
    std::uint32_t maxAmount = 0;
    // The release point less (item cells - 1) x 16 in each direction.
    std::int32_t dropX = 0;
    std::int32_t dropY = 0;
};
