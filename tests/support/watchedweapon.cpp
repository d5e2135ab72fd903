/*
 * Supplies the maker that hands out recording versions of two firearms for type ids 32001 and
 * 32002, and the recorder's own counting and lookup. The list callback names the ids and the
 * create callback builds the objects, so both must serve the same ids.
 */
#include "tests/support/watchedweapon.h"

#include <new>

#include "gamebase/typeidlist.h"
#include "gamebase/weaponfactory.h"

namespace testsupport {

std::size_t WeaponWatch::Count(Op op) const {
    std::size_t n = 0;
    for (const WatchedCall& call : calls) n += call.op == op;
    return n;
}

const WatchedCall* WeaponWatch::Last(Op op) const {
    for (auto it = calls.rbegin(); it != calls.rend(); ++it)
        if (it->op == op) return &*it;
    return nullptr;
}

// The reference points into the vector and holds only until the next call is added, so callers
// fill in the other fields at once.
WatchedCall& WeaponWatch::Add(Op op, float time) {
    WatchedCall& call = calls.emplace_back();
    call.op = op;
    call.time = time;
    return call;
}

namespace {

constexpr std::int32_t watchedweapon_Ids[] = {32001, 32002, TYPEIDLIST_END};

// As the weapon factory makes a row's own class: the record pointer is the owner.
COMPONENT* watchedweapon_Create(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId, std::uint32_t,
                                std::int32_t, const std::byte* data, float creationTime) {
    // Without a data record there is no owner pointer to pass on.
    if (category != WEAPONFACTORY_CATEGORY || !data) return nullptr;
    void* owner = const_cast<std::byte*>(data);
    const auto id = static_cast<std::uint16_t>(typeId);
    if (typeId == 32001) return new Watched<PISTOL>(context, owner, creationTime, id);
    if (typeId == 32002) return new Watched<RIFLE>(context, owner, creationTime, id);
    return nullptr;
}

bool watchedweapon_List(std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids) {
    return CopyTypeIdList(watchedweapon_Ids, count, ids);
}

}  // namespace

CREATORRECORD* WatchedWeaponMaker() {
    return new (std::nothrow) CREATORRECORD{watchedweapon_Create, watchedweapon_List};
}

}  // namespace testsupport
