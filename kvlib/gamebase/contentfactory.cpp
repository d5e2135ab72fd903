/*
 * Turns a content type id into a new world-content record by searching a constant table that pairs
 * each id with the maker of its class. The creator record carries two functions to the registry:
 * one lists the ids to register, the other is called for each later request and looks the id up
 * again. Table and list are separate, so a new kind needs an entry in both: without the list entry
 * its id is not registered, without the row its requests answer null.
 */
#include "gamebase/contentfactory.h"

#include <new>

#include "gamebase/basedatobject.h"
#include "gamebase/objectfactories.h"
#include "gamebase/typeidlist.h"

namespace {

template <class Kind>
BaseDatObject* contentfactory_Make(HOSTCONTEXT* context, std::uint32_t typeId) {
    // A failed allocation comes back as null, which the registry takes as "not made here".
    return new (std::nothrow) Kind(context, typeId);
}

struct contentfactory_Row {
    std::uint32_t typeId;
    BaseDatObject* (*make)(HOSTCONTEXT* context, std::uint32_t typeId);
};

// 1000001 and 1000004 make nothing; the first is listed all the same.
constexpr contentfactory_Row contentfactory_Rows[] = {
    {1000002, contentfactory_Make<DatDecalObject>},   {1000003, contentfactory_Make<DatActorObject>},
    {1000005, contentfactory_Make<DatScriptedModel>}, {1000006, contentfactory_Make<DatScriptedPlayer>},
    {1000007, contentfactory_Make<DatDecActorSpawn>}, {1000008, contentfactory_Make<DatAttachedWorld>},
    {1000009, contentfactory_Make<DatSpawnGroup>},    {1000010, contentfactory_Make<DatSpawnPoint>},
    {1000011, contentfactory_Make<DatSpawnWave>},     {1000012, contentfactory_Make<DatVegetation>},
    {1000013, contentfactory_Make<DatSound>},         {1000014, contentfactory_Make<DatRangeText>},
    {1000015, contentfactory_Make<DatContentSound>},  {1000016, contentfactory_Make<DatTextDecal>},
    {1000017, contentfactory_Make<DatTutorialItem>},  {1000018, contentfactory_Make<DatRangeFog>},
    {1000019, contentfactory_Make<DatKVDecal>},       {1000020, contentfactory_Make<DatCollection>},
};

constexpr std::int32_t contentfactory_TypeIds[] = {
    1000001, 1000002, 1000003, 1000005, 1000006, 1000007, 1000008, 1000009, 1000010, 1000011,
    1000012, 1000013, 1000014, 1000015, 1000016, 1000017, 1000018, 1000019, 1000020, -1,
};

}  // namespace

COMPONENT* CreateContentObject(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId, std::uint32_t,
                               std::int32_t, const std::byte*, float) {
    // CreateComponent also asks creators further down the chain, so pairs of other factories can
    // arrive here; null sends it on to the next entry.
    if (category != ContentCategory) return nullptr;
    for (const contentfactory_Row& row : contentfactory_Rows)
        if (row.typeId == typeId) return row.make(context, typeId);
    return nullptr;
}

bool ListContentTypeIds(std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids) {
    return CopyTypeIdList(contentfactory_TypeIds, count, ids);
}

// A null record makes RegisterAll pass over this factory without a log line.
CREATORRECORD* MakeContentCreator() {
    auto* record = new (std::nothrow) CREATORRECORD;
    if (!record) return nullptr;
    record->create = CreateContentObject;
    record->listTypeIds = ListContentTypeIds;
    return record;
}
