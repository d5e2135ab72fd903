// The world manager's actor table, actor ids and removals.
#include <algorithm>
#include <cmath>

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
    // Most keys are held by one actor: the key's first node, found without the table
    // lock, answers when it holds the id. The table changes only on the world's thread
    // under the world lock, so that node stays while it is read. Only a key that several
    // ids share walks its chain under the lock, which gives the same first match.
    if (HASHNODE* first = actors->Find(key, nullptr, nullptr)) {
        auto* actor = static_cast<BASEWORLDACTOR*>(first->data);
        if (actor && actor->GetId() == id) return actor;
    } else {
        return nullptr;
    }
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
    actors->Insert(actor, worldmgr_actors_Key(actor->GetId()));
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
            const auto stamp = static_cast<std::uint16_t>(static_cast<std::int64_t>(std::floor(time * 100.0f)));
            id = 0xC0000000u | (static_cast<std::uint32_t>(stamp) << 10) | (clientId & 1023);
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
    actors->Remove(worldmgr_actors_Key(actor->GetId()), actor, worldmgr_actors_SameActor);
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
