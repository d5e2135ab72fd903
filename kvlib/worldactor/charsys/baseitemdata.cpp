#include "worldactor/charsys/baseitemdata.h"

#include <new>

CS_BASEITEMDATA* CS_BASEITEMDATA::CreateNewItem(HOSTCONTEXT* owner, std::uint16_t typeId, float load, float quality,
                                                std::int32_t extraSlots) {
    return new (std::nothrow) CS_BASEITEMDATA(owner, typeId, load, quality, extraSlots);
}

void DeleteItemData(CS_BASEITEMDATA* item) { delete item; }
