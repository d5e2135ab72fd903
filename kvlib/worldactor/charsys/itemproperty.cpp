#include "worldactor/charsys/itemproperty.h"

#include <cstring>

#include "definitions/definitions.h"
#include "definitions/itemdefs.h"

namespace {

constexpr std::int32_t itemproperty_MaxLoadSize = 8;

bool itemproperty_MaxLoad(std::int32_t type, std::int32_t& result) {
    const Def::Item* item = FindItemDef(type);
    if (!item) return false;
    switch (static_cast<std::int32_t>(item->Type)) {
    case 1:
        result = item->Stackable ? item->Value2 : 0;
        break;
    case 2:
    case 5:
        result = item->Value2;
        break;
    case 3:
        result = item->Value1;
        break;
    default:
        break;
    }
    return true;
}

}  // namespace

bool GetItemProperty(HOSTCONTEXT*, std::int32_t code, std::int32_t size, void* record) {
    if (code != ITEMPROPERTY_MAXLOAD || size != itemproperty_MaxLoadSize || !record) return false;
    std::int32_t fields[2];
    std::memcpy(fields, record, sizeof fields);
    if (!itemproperty_MaxLoad(fields[0], fields[1])) return false;
    std::memcpy(record, fields, sizeof fields);
    return true;
}
