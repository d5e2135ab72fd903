/*
 * Casts a line from the eye to find the nearest actor, then questions that actor and the owner by
 * message to fill one target record for the HUD. UpdatePointedActor runs the sequence: Pick, then
 * the occasional character check, the status, the sending, and last the note of what was pointed
 * at. Most of the record is refilled on each update, but its two flags last between checks, and
 * checkedId and checkTime decide when they are asked for again. An actor without a name clears the
 * record instead.
 */
#include "worldactor/actors/itempointer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <limits>

#include "engine/World/collision.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/WorldActor/movingobject.h"
#include "gamebase/WorldActor/netobject.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "iface/sharedhudstate.h"
#include "worldactor/player/ctrlactor.h"
#include "worldactor/player/lstplayer.h"

namespace {

// The pointer's line starts inside its owner's own body.
std::int32_t itempointer_Filter(kvWorld_Model* model, kvActor* actor, void* owner) {
    // Returns 0 for a model of the owner so that the line passes through it, and 1 for the rest.
    // Without an owner every model counts.
    return owner && MOVINGOBJECT::OwnerOf(model, actor) == owner ? 0 : 1;
}

// Where along start + t·direction (t in [0, limit]) the line enters the box, or a
// negative value when it misses. A start inside the box enters at 0.
float itempointer_Enter(const kvVector3& start, const kvVector3& direction, const kvVector3& low,
                        const kvVector3& high, float limit) {
    const float from[3] = {start.X, start.Y, start.Z};
    const float along[3] = {direction.X, direction.Y, direction.Z};
    const float lo[3] = {low.X, low.Y, low.Z};
    const float hi[3] = {high.X, high.Y, high.Z};
    // Each axis narrows the stretch of t that lies inside the box, and the line misses once
    // nothing is left. If x allows 10 to 12 but y only 0 to 5, enter is 10, leave is 5, and the
    // result is -1. Starting at 0 and limit also rules out boxes behind the start or beyond the
    // limit.
    float enter = 0.0f, leave = limit;
    for (int axis = 0; axis < 3; ++axis) {
        // Along an axis the line hardly moves on, the division would give infinity or NaN, so it
        // is enough to ask whether the start lies between the two faces.
        if (std::fabs(along[axis]) < 1e-12f) {
            if (from[axis] < lo[axis] || from[axis] > hi[axis]) return -1.0f;
            continue;
        }
        float t0 = (lo[axis] - from[axis]) / along[axis];
        float t1 = (hi[axis] - from[axis]) / along[axis];
        // A line running towards lower values meets the high face first: from 20 with direction
        // -1, a box from 10 to 12 gives 10 and 8, swapped to 8 and 10.
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave) return -1.0f;
    }
    return enter;
}

}  // namespace

ITEMPOINTER::ITEMPOINTER(HOSTCONTEXT* context, BASEWORLDACTOR* owner) : context(context), owner(owner) {}

// Two passes share nearest: the geometry sets it, then each closer box lowers it. The mode is only
// stored here and does not affect the choice.
BASEWORLDACTOR* ITEMPOINTER::Pick(const kvTransform& eye, std::uint8_t pointerMode, float) {
    mode = pointerMode;
    WORLDMGR* world = context ? context->worldManager : nullptr;
    if (!world) return nullptr;
    const kvVector3 start = eye.Translation;
    kvVector3 direction{0, 0, 0};
    kvTransform_GetForward(&eye, &direction);
    const float length =
        std::sqrt(direction.X * direction.X + direction.Y * direction.Y + direction.Z * direction.Z);
    // Written as a negation so that a NaN length is refused as well.
    if (!(length > 1e-6f) || !std::isfinite(length)) return nullptr;
    // With a direction of length 1, t is a distance in world units and can be compared with Reach
    // and with the distance to the geometry.
    kvVector3_Scale(&direction, 1.0f / length, &direction);

    // The geometry first: the world's models stop the line; a model that belongs to an
    // actor (a door, a lift) is that actor.
    float nearest = Reach;
    BASEWORLDACTOR* found = nullptr;
    bool hit = false;
    if (kvWorld* engineWorld = world->GetEngineWorld()) {
        kvVector3 end{0, 0, 0};
        kvVector3_AddScaled(&start, &direction, Reach, &end);
        kvCollisionInfo info{};
        if (kvWorld_Collision(engineWorld, nullptr, nullptr, &start, &end, Collision_SolidMask, Collision_TestModels,
                              0, &itempointer_Filter, owner, &info)) {
            const kvVector3 d{info.Impact.X - start.X, info.Impact.Y - start.Y, info.Impact.Z - start.Z};
            nearest = std::min(Reach, std::sqrt(d.X * d.X + d.Y * d.Y + d.Z * d.Z));
            BASEWORLDACTOR* model = MOVINGOBJECT::OwnerOf(info.Model, nullptr);
            if (model && model != owner && !(model->GetTypeMask() & HiddenMask)) found = model;
            // Set even when the model belongs to no actor that may be picked: a bare wall still
            // shortens the line, so actors behind it stay out of reach.
            hit = true;
        }
    }

    // Then the actors of the world nearer than that, by their boxes where they stand.
    world->ForEachActor([&](BASEWORLDACTOR* actor) {
        if (!actor || actor == owner || (actor->GetTypeMask() & HiddenMask)) return;
        kvVector3* low = nullptr;
        kvVector3* high = nullptr;
        actor->GetBounds(&low, &high);
        if (!low || !high) return;
        const kvVector3& at = actor->GetPosition();
        // Bounds are relative to the actor and are only shifted, not turned: at X 100, bounds of
        // -20 and 20 give 80 to 120.
        const kvVector3 boxLow{at.X + low->X, at.Y + low->Y, at.Z + low->Z};
        const kvVector3 boxHigh{at.X + high->X, at.Y + high->Y, at.Z + high->Z};
        // A box of no size is an actor without a body.
        if (!(boxLow.X < boxHigh.X) || !(boxLow.Y < boxHigh.Y) || !(boxLow.Z < boxHigh.Z)) return;
        const float t = itempointer_Enter(start, direction, boxLow, boxHigh, nearest);
        // On a tie the actor found earlier stays. While nothing is found yet, a box exactly at the
        // distance of a wall still counts.
        if (t < 0.0f || (found && t >= nearest)) return;
        nearest = t;
        found = actor;
        hit = true;
    });
    if (hit) {
        hasHit = true;
        kvVector3_AddScaled(&start, &direction, nearest, &hitPosition);
    }
    return found;
}

bool ITEMPOINTER::OwnerIsLocalPlayer() const {
    return owner && context && context->controlledActor == owner;
}

bool ITEMPOINTER::AskOwner(std::uint32_t code, std::int32_t size, void* data) {
    if (!owner) return false;
    if (auto* controller = static_cast<CTRLACTOR*>(owner->QueryInterface(WAINTERFACE_CTRLACTOR)))
        return controller->Receive(code, size, data);
    return owner->ProcessMessage(code, size, data) != 0;
}

void ITEMPOINTER::CheckCharacter(BASEWORLDACTOR* actor, float time) {
    HUDCHARINFO own{};
    own.requester = owner;
    const bool ownKnown = AskOwner(MsgCharInfo, sizeof own, &own);
    std::uint8_t hostile = 0;
    // Only an answer other than zero is stored, so the value stays through later checks and
    // through Clear, until Reset.
    if (AskOwner(MsgHostility, sizeof hostile, &hostile) && hostile) hostility = hostile;
    HUDCHARINFO theirs{};
    theirs.requester = owner;
    if (actor->ProcessMessage(MsgCharInfo, sizeof theirs, &theirs)) {
        // The id must be above 0, or two characters without a clan would match: 0 and 0 give 0,
        // while 7 and 7 give 1.
        record.flagB = ownKnown && own.clanId > 0 && own.clanId == theirs.clanId ? 1 : 0;
        std::int32_t characterId = 0;
        if (actor->ProcessMessage(MsgCharacterId, sizeof characterId, &characterId) && characterId > 0) {
            // The sub-command sits at 0 and the character id at 4; the remaining bytes stay zero.
            std::uint8_t query[16] = {};
            const std::uint16_t sub = SubInTeam;
            std::memcpy(query, &sub, sizeof sub);
            std::memcpy(query + 4, &characterId, sizeof characterId);
            record.flagA = AskOwner(MsgCharSystem, sizeof query, query) ? 1 : 0;
        }
    }
    // Set even when the actor did not answer, so a silent one is asked again only after the
    // interval and not on every frame.
    checkTime = time;
}

// The caller must set both health values to -1 first, because the test after the full status takes
// any value from 0 up as an answer. If both are still negative, the plain health message is tried
// instead.
void ITEMPOINTER::TakeStatus(BASEWORLDACTOR* actor, bool full) {
    if (full) {
        LSTSTATUSRECORD status;
        if (actor->ProcessMessage(MsgStatus, static_cast<std::int32_t>(sizeof status), &status)) {
            record.health = status.statusA;
            record.maxHealth = status.statusB;
            for (const LSTSTATUSENTRY& entry : status.entries) {
                AUXEFFECTENTRY effect;
                // An entry that does not read is left out, and the others are still taken.
                if (ReadAuxEffectEntry(std::as_bytes(std::span(entry.bytes)), &effect)) record.effects.push_back(effect);
            }
            // The length comes from the record's flags, so the status summary must hold at least
            // that many.
            std::copy_n(status.summary.begin(), record.statusFlags.size(), record.statusFlags.begin());
            record.drugValue = static_cast<std::int32_t>(status.summaryCount);
        }
        if (record.health >= 0 || record.maxHealth >= 0) return;
    }
    std::int32_t health[2] = {-1, -1};
    if (actor->ProcessMessage(MsgHealth, sizeof health, health)) {
        record.health = health[0];
        record.maxHealth = health[1];
    }
}

void ITEMPOINTER::Clear(float time) {
    checkTime = 0.0f;
    // No actor matches -1, so even the same actor counts as new when it is pointed at again.
    checkedId = -1;
    record.name.clear();
    record.time = time;
    record.health = record.maxHealth = record.actorId = -1;
    record.flagA = record.flagB = 0;
    record.effects.clear();
    record.statusFlags = {};
    record.drugValue = 0;
}

void ITEMPOINTER::Send() {
    // The record goes by address as a live object, so the receiver has to read it as the same
    // type.
    if (OwnerIsLocalPlayer()) AskOwner(MsgHudTarget, static_cast<std::int32_t>(sizeof record), &record);
}

void ITEMPOINTER::Remember(BASEWORLDACTOR* actor, float time) {
    pointing = actor != nullptr;
    pointedId = actor ? actor->GetId() : 0;
    // The time moves on only after more than 1.5 seconds, or when the clock has run backwards:
    // from 10.0, a call at 11.0 leaves it and one at 11.6 sets it to 11.6. A change of target
    // alone does not renew it.
    if (time - pointTime > PointRenewal || time < pointTime) pointTime = time;
}

bool ITEMPOINTER::UpdatePointedActor(const kvTransform& eye, std::uint8_t pointerMode, float time) {
    BASEWORLDACTOR* actor = Pick(eye, pointerMode, time);
    const char* name = nullptr;
    // A refused question, a null name and an empty name all end as null, so one test below covers
    // them.
    if (actor && (!actor->ProcessMessage(MsgName, sizeof name, &name) || !name || !name[0])) name = nullptr;
    if (!name) {
        Clear(time);
        Send();
        Remember(nullptr, time);
        return actor != nullptr;
    }

    const auto id = static_cast<std::int32_t>(actor->GetId());
    // Flags found for one character never carry over to the next one pointed at.
    if (id != checkedId) {
        record.flagA = record.flagB = 0;
        // Zero stands for not checked yet and makes the check below due at once, without waiting
        // for the interval.
        checkTime = 0.0f;
        checkedId = id;
    }
    const auto* object = dynamic_cast<const NETOBJECT*>(actor);
    const std::int32_t kind = object ? object->GetNetworkClass() : 0;
    std::uint8_t npcFlag = 0;
    // Actors that are not network objects have kind 0 and come this way too. Their flag is asked
    // on every update, while the character check runs at most every 2 seconds and only for the
    // local player: after a check at 5.0, 6.5 is too early and 7.1 is not.
    if (kind == NonPlayerKind || kind == 0) {
        if (!actor->ProcessMessage(MsgNpcFlag, sizeof npcFlag, &npcFlag)) npcFlag = 0;
    } else if ((checkTime == 0.0f || std::fabs(checkTime - time) > CheckInterval) && OwnerIsLocalPlayer()) {
        CheckCharacter(actor, time);
    }

    record.name = name;
    record.position = actor->GetPosition();
    record.actorId = id;
    record.time = time;
    // Must come before TakeStatus, which tells from the -1 whether the health is still unknown.
    record.health = record.maxHealth = -1;
    record.kind = kind;
    record.effects.clear();
    record.statusFlags = {};
    record.drugValue = 0;
    // Any one of the four conditions asks for the full status with its effects; other actors give
    // only their health.
    TakeStatus(actor, record.flagB || record.flagA || hostility > 0 || npcFlag);
    Send();
    Remember(actor, time);
    return true;
}

void ITEMPOINTER::PreRender(const kvTransform& eye, std::uint8_t pointerMode, float time) {
    UpdatePointedActor(eye, pointerMode, time);
}

void ITEMPOINTER::Reset() {
    // Clears the record without sending it, so the HUD hears of it with the next update.
    Clear(0.0f);
    hostility = 0;
    pointing = false;
    pointedId = 0;
    pointTime = 0.0f;
    hasHit = false;
    hitPosition = kvVector3{0, 0, 0};
}

BASEWORLDACTOR* ITEMPOINTER::GetPointed() const {
    // The flag is tested and not the id, which is just a filler of 0 when nothing is pointed at.
    // After a nameless hit this gives null, although the update returned true.
    if (!pointing || !context || !context->worldManager) return nullptr;
    return context->worldManager->GetActor(pointedId);
}
