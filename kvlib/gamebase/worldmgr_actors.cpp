// The world manager's actor table, actor ids and removals, and the key index beside the table.
#include <algorithm>
#include <cmath>
#include <utility>

#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/componentfactory.h"
#include "gamebase/worldmgr.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "net/connectionmgr.h"

namespace {

// The bucket is chosen from the id's low byte plus its upper bits.
int worldmgr_actors_Key(std::uint32_t id) { return static_cast<int>((id >> 8) + (id & 0xFF)); }

bool worldmgr_actors_SameId(void* wanted, void* data) {
    return static_cast<BASEWORLDACTOR*>(data)->GetId() == *static_cast<const std::uint32_t*>(wanted);
}

bool worldmgr_actors_SameActor(void* wanted, void* data) { return wanted == data; }

}  // namespace

BASEWORLDACTOR* WORLDMGR::GetActor(std::uint32_t id) const {
    if (!actors) return nullptr;
    const int key = worldmgr_actors_Key(id);
    // The key index holds a key's actors in the table's order: the first of the id is
    // the one the table's own look-up would give. Only a key of many actors asks it.
    bool complete = true;
    const ACTORKEYINDEX::Found found = actorKeys.Find(key, &complete);
    if (found.count > 0 && found.first->GetId() == id) return found.first;
    for (std::size_t i = 1; i < found.count; ++i)
        if (found.more[i - 1]->GetId() == id) return found.more[i - 1];
    if (complete) return nullptr;
    HASHNODE* node = actors->Find(key, &id, worldmgr_actors_SameId);
    return node ? static_cast<BASEWORLDACTOR*>(node->data) : nullptr;
}

std::size_t WORLDMGR::GetActorCount() const {
    std::size_t count = 0;
    ForEachActor([&count](BASEWORLDACTOR*) { ++count; });
    return count;
}

void* WORLDMGR::QueryActorInterface(std::uint16_t id) const {
    BASEWORLDACTOR* actor = GetActor(id);
    return actor ? actor->QueryInterface(WAINTERFACE_CHARACTER) : nullptr;
}

bool WORLDMGR::QueueRemoveActorById(std::uint16_t id) {
    BASEWORLDACTOR* actor = GetActor(id);
    if (!actor) return false;
    QueueRemoveActor(actor);
    return true;
}

bool WORLDMGR::AddActor(BASEWORLDACTOR* actor) {
    if (!actor || !actors) return false;
    // Two actors of one id would make lookups pick either: the newcomer is refused.
    if (GetActor(actor->GetId())) {
        LogMessage("@WWORLDMGR : Actor id %u is already in the world", actor->GetId());
        return false;
    }
    // An actor made during a flush may sit where a deleted one of the batch was: it is
    // a new actor, and may be queued.
    std::replace(flushing.begin(), flushing.end(), actor, static_cast<BASEWORLDACTOR*>(nullptr));
    actor->ProcessMessage(WAMSG_PREPARE, 0, nullptr);
    const int key = worldmgr_actors_Key(actor->GetId());
    actorKeys.Reserve();  // first, so a failure leaves both as they were
    actors->Insert(actor, key);
    Refile(key);
    return true;
}

BASEWORLDACTOR* WORLDMGR::CreateActor(std::uint32_t typeId, std::uint32_t id, std::int32_t size, const BYTE* data) {
    COMPONENT* made = CreateComponent(GetComponentFactory(), context, 3, typeId, id, size,
                                      reinterpret_cast<const std::byte*>(data),
                                      static_cast<float>(lastFrameTime) / 1000.0f);
    auto* actor = made ? static_cast<BASEWORLDACTOR*>(made->QueryInterface(WAINTERFACE_ACTOR)) : nullptr;
    if (!actor) {
        delete made;
        LogMessage("@WWORLDMGR : Unable to Spawn WA: %i", static_cast<int>(typeId));
        return nullptr;
    }
    actor->SetId(id);
    if (!AddActor(actor)) {
        delete actor;
        return nullptr;
    }
    return actor;
}

bool WORLDMGR::SpawnWorldActor(std::uint32_t typeId, std::uint32_t clientId, std::uint32_t globalId, float time,
                               std::int32_t size, const BYTE* data, std::uint32_t spawnFlags) {
    std::uint32_t id = globalId;
    if (globalId == NewId) {
        if (spawnFlags & 2) {
            auto stamp = static_cast<std::uint16_t>(static_cast<std::int64_t>(std::floor(time * 100.0f)));
            id = 0xC0000000u | (static_cast<std::uint32_t>(stamp) << 10) | (clientId & 1023);
            // Two shots of one owner within 10 ms would share the stamp and the second be
            // refused as a duplicate: it takes the next free stamp instead.
            for (std::uint32_t tries = 0; GetActor(id) && tries < 0xFFFFu; ++tries) {
                ++stamp;
                id = 0xC0000000u | (static_cast<std::uint32_t>(stamp) << 10) | (clientId & 1023);
            }
        } else {
            id = ((spawnFlags & 1) << 31) | ((NextActorNumber(spawnFlags & 1) & 0x1FFFFF) << 10) | (clientId & 1023);
        }
    }
    BASEWORLDACTOR* actor = CreateActor(typeId, id, size, data);
    if (!actor) {
        LogMessage("@WWORLDMGR : Unable to Spawn WA: %i ClientId: %i GlobalId: %i", static_cast<int>(typeId),
                   static_cast<int>(clientId), static_cast<int>(globalId));
        return false;
    }
    if (spawnFlags & 2) return true;
    if (context && context->isServer && context->sessionManager) actor->SendUpdate(255);
    return true;
}

std::uint32_t WORLDMGR::NextActorNumber(bool useSequence) {
    if (useSequence) {
        if (sequence >= 0x40000000u) sequence = 1;
        return sequence++;
    }
    auto taken = [this] { return GetActor(((static_cast<std::uint32_t>(worldNumber) & 0x1FFFFF) << 10) | WorldOwner); };
    // A free counter moves down once; from there (or from a taken counter) on to the
    // first free number. The number below a free one may be taken as well (an actor
    // that came with its own id), and handing it out would get the caller's actor
    // refused as a duplicate.
    if (!taken()) --worldNumber;
    while (taken()) --worldNumber;
    return static_cast<std::uint32_t>(worldNumber);
}

void WORLDMGR::QueueRemoveActor(BASEWORLDACTOR* actor) {
    if (!actor) return;
    // The running flush deletes its batch once; another actor's destructor naming one
    // of them again must not earn it a second delete.
    if (std::find(flushing.begin(), flushing.end(), actor) != flushing.end()) return;
    if (std::find(removals.begin(), removals.end(), actor) == removals.end()) removals.push_back(actor);
}

void WORLDMGR::RemoveActor(BASEWORLDACTOR* actor) {
    if (!actor || !actors) return;
    Unlist(worldmgr_actors_Key(actor->GetId()), actor);
}

bool WORLDMGR::Unlist(int key, BASEWORLDACTOR* actor) {
    if (!actors || !actors->Find(key, actor, worldmgr_actors_SameActor)) return false;
    actors->Remove(key, actor, worldmgr_actors_SameActor);
    Refile(key);
    return true;
}

void WORLDMGR::Refile(int key) {
    // A predicate that accepts none is shown every node of the key, in the table's order.
    struct Gathered {
        BASEWORLDACTOR* first[ACTORKEYINDEX::Inline];
        std::size_t count;
    } gathered{{}, 0};
    actors->Find(key, &gathered, [](void* into, void* data) {
        auto* g = static_cast<Gathered*>(into);
        if (g->count < ACTORKEYINDEX::Inline) g->first[g->count] = static_cast<BASEWORLDACTOR*>(data);
        ++g->count;
        return false;
    });
    actorKeys.Set(key, gathered.count, gathered.first);
}

void WORLDMGR::FlushRemovals() {
    // Called again from a destructor of the batch: what was queued since waits for the
    // next flush.
    if (!flushing.empty()) return;
    flushing.swap(removals);
    // By index: destructors may null entries (an actor made where a deleted one was).
    for (std::size_t i = 0; i < flushing.size(); ++i) {
        BASEWORLDACTOR* actor = flushing[i];
        if (!actor) continue;
        RemoveActor(actor);
        if (context && context->isServer && (actor->GetTypeMask() & WATYPE_ANNOUNCEDREMOVAL)) {
            BYTE message[5] = {28, 0, 0, 0, 0};
            const std::uint32_t id = actor->GetId();
            message[1] = static_cast<BYTE>(id);
            message[2] = static_cast<BYTE>(id >> 8);
            message[3] = static_cast<BYTE>(id >> 16);
            message[4] = static_cast<BYTE>(id >> 24);
            NETMESSAGE record{5, message, 0};
            actor->Broadcast(&record, 255, 4, 1);
        }
        // The view must not follow a deleted actor.
        if (context && context->cameraActor == actor) context->cameraActor = nullptr;
        delete actor;
    }
    flushing.clear();
}

// --- the key index beside the table

ACTORKEYINDEX::Slot* ACTORKEYINDEX::SlotOf(int key) {
    if (slots.empty()) return nullptr;
    for (std::size_t at = Home(key);; at = (at + 1) & mask) {
        Slot& slot = slots[at];
        if (slot.count == 0) return nullptr;
        if (slot.key == key) return &slot;
    }
}

// The first free place from the key's home; the index is never full.
std::size_t ACTORKEYINDEX::FreeSlotFor(int key) const {
    std::size_t at = Home(key);
    while (slots[at].count != 0) at = (at + 1) & mask;
    return at;
}

void ACTORKEYINDEX::Reserve() {
    if ((held + 1) * 2 <= slots.size()) return;
    const int bits = slots.empty() ? 4 : 33 - shift;
    // May throw; nothing has changed yet.
    std::vector<Slot> grown(std::size_t{1} << bits);
    std::vector<More> grownMore(std::size_t{1} << bits);
    std::swap(slots, grown);
    std::swap(more, grownMore);
    mask = slots.size() - 1;
    shift = 32 - bits;
    for (std::size_t from = 0; from < grown.size(); ++from) {
        if (grown[from].count == 0) continue;
        const std::size_t at = FreeSlotFor(grown[from].key);
        slots[at] = grown[from];
        more[at] = grownMore[from];
    }
}

void ACTORKEYINDEX::Set(int key, std::size_t count, BASEWORLDACTOR* const* first) {
    Slot* slot = SlotOf(key);
    if (count == 0) {
        if (slot) Erase(slot);
        return;
    }
    if (!slot) {
        Reserve();
        slot = &slots[FreeSlotFor(key)];
        slot->key = key;
        ++held;
    }
    slot->count = static_cast<std::uint32_t>(count);
    slot->first = first[0];
    More& others = more[static_cast<std::size_t>(slot - slots.data())];
    for (std::size_t i = 1; i < Inline; ++i) others[i - 1] = i < count ? first[i] : nullptr;
}

// Later entries of the probe run move back into the gap unless their home lies between
// the gap and themselves, so that none is cut off from its home.
void ACTORKEYINDEX::Erase(Slot* slot) {
    std::size_t gap = static_cast<std::size_t>(slot - slots.data());
    for (std::size_t at = (gap + 1) & mask; slots[at].count != 0; at = (at + 1) & mask) {
        if (((at - Home(slots[at].key)) & mask) >= ((at - gap) & mask)) {
            slots[gap] = slots[at];
            more[gap] = more[at];
            gap = at;
        }
    }
    slots[gap] = Slot{};
    more[gap] = More{};
    --held;
}

void ACTORKEYINDEX::Clear() {
    slots.clear();
    more.clear();
    mask = 0;
    shift = 32;
    held = 0;
}
