/*
 * Looks a type id up in a constant table and runs the constructor wrapper found there, turning an
 * out-of-memory exception into null. The record made at the end hands out the creating and the
 * listing function together. The listed ids and the table rows are separate, so a new type needs
 * an entry in both.
 */
#include "gamebase/interfacefactory.h"

#include <new>

#include "gamebase/objectfactories.h"
#include "gamebase/typeidlist.h"
#include "mainmenu/mainmenudef.h"
#include "terminal/icvsterminalsystem.h"

namespace {

constexpr std::int32_t interfacefactory_TypeIds[] = {40000, 40001, 40002, TYPEIDLIST_END};

// Gives different constructors one function-pointer type, so that a table row can hold them.
template <class T>
COMPONENT* interfacefactory_Make(HOSTCONTEXT* context) {
    return new T(context);
}

struct interfacefactory_Row {
    std::uint32_t typeId;
    COMPONENT* (*make)(HOSTCONTEXT*);
    bool announced;
};

constexpr interfacefactory_Row interfacefactory_Rows[] = {
    {40000, interfacefactory_Make<ICVSTERMINALSYSTEM>, false},
    {40002, interfacefactory_Make<MAINMENUDEF>, true},
};

}  // namespace

COMPONENT* CreateInterfaceComponent(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId,
                                    std::uint32_t, std::int32_t, const std::byte*, float) {
    if (category != INTERFACEFACTORY_CATEGORY) return nullptr;
    for (const interfacefactory_Row& row : interfacefactory_Rows) {
        if (row.typeId != typeId) continue;
        COMPONENT* made = nullptr;
        try {
            made = row.make(context);
        } catch (const std::bad_alloc&) {
            made = nullptr;
        }
        // Comes after the attempt and also runs for null, so a creation that ran out of memory is
        // announced too.
        if (row.announced) AnnounceComponent(INTERFACEFACTORY_CATEGORY, typeId, made);
        return made;
    }
    return nullptr;
}

bool ListInterfaceTypeIds(std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids) {
    return CopyTypeIdList(interfacefactory_TypeIds, count, ids);
}

CREATORRECORD* MakeInterfaceCreator() {
    return new (std::nothrow) CREATORRECORD{CreateInterfaceComponent, ListInterfaceTypeIds};
}
