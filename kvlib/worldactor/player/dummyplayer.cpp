/*
 * Drives an online player without input. Control is the step: it turns towards a random heading,
 * walks the route, counts two timers down and then records the result as the newest snapshot. Slot
 * activations and item moves are packed as message bytes and handed to the player's own Receive,
 * while item requests go to the server and world changes to the host. The route, the target point
 * and the hasTarget flag tie Walk, TakeStep and the world entry methods together.
 */
#include "worldactor/player/dummyplayer.h"

#include <cmath>
#include <cstring>

#include "engine/Engine/vecmath.h"
#include "gamebase/worldmgr.h"
#include "host/basehost.h"
#include "host/hostcontext.h"
#include "net/gamenetmgr.h"
#include "platform/crt/crt.h"
#include "worldactor/player/playermessages.h"

namespace {

constexpr std::uint32_t dummyplayer_Retarget = 169;
constexpr std::uint32_t dummyplayer_Ready = 201;
constexpr std::int32_t dummyplayer_ReadyHidden = 164;
constexpr std::uint32_t dummyplayer_ActivateSlot = 170;
constexpr std::uint32_t dummyplayer_MoveRequest = 134;
constexpr std::size_t dummyplayer_MoveRequestSize = 10;
constexpr BYTE dummyplayer_Ground = 1;
constexpr BYTE dummyplayer_QuickSlots = 2;
constexpr BYTE dummyplayer_Container = 3;
constexpr std::uint16_t dummyplayer_Shoot = 0x100;
constexpr std::uint16_t dummyplayer_Use = 0x200;
constexpr std::uint32_t dummyplayer_WorldChange = 10002;
constexpr std::size_t dummyplayer_WorldChangeSize = 36;

// Whole degrees from 0 to 359.
float dummyplayer_RandomHeading() { return static_cast<float>(crt::rand() % 360); }

}  // namespace

DUMMYWORLDCTRLPLAYER::DUMMYWORLDCTRLPLAYER(HOSTCONTEXT* context, std::uint32_t objectId, STANDINRECORD record,
                                           float time, std::int32_t flag)
    : BASEPLAYER(context, NetworkClass),
      WORLDCTRLPLAYER("DUMMYWORLDCTRLPLAYER", context, objectId, record, time, flag),
      headingTime(time),
      worldChangeTimer(static_cast<float>(crt::rand() % 30 + 40)) {}

DUMMYWORLDCTRLPLAYER::~DUMMYWORLDCTRLPLAYER() = default;

bool DUMMYWORLDCTRLPLAYER::AddToWorld() {
    // The old route goes first, so entering without a world manager leaves no route rather than
    // one made for an earlier world.
    route.reset();
    if (WORLDMGR* world = context ? context->worldManager : nullptr) route.reset(world->CreatePath(GroundGraph));
    return WORLDCTRLPLAYER::AddToWorld();
}

bool DUMMYWORLDCTRLPLAYER::RemoveFromWorld() {
    route.reset();
    return WORLDCTRLPLAYER::RemoveFromWorld();
}

bool DUMMYWORLDCTRLPLAYER::Receive(std::uint32_t id, std::int32_t size, void* data) {
    if (id == dummyplayer_Retarget) {
        // Clearing the flag makes the next Walk start the route afresh from the current position.
        // The message still goes on to the base class.
        hasTarget = false;
        return WORLDCTRLPLAYER::Receive(id, size, data);
    }
    if (id == dummyplayer_Ready) {
        // Two bytes: a show flag, then the ready value. With the flag clear the action timer is
        // set so high that random actions in effect stop until a 201 with the flag set brings the
        // short interval back; the world change timer is not touched.
        if (size != 2 || !data) return false;
        const auto* bytes = static_cast<const BYTE*>(data);
        SetReadyValue(bytes[1]);
        if (bytes[0]) {
            actionTimer = ActionInterval;
        } else {
            hasTarget = false;
            CharSystemMessage(dummyplayer_ReadyHidden, 0, nullptr);
            actionTimer = ActionsHidden;
        }
        return true;
    }
    return WORLDCTRLPLAYER::Receive(id, size, data);
}

void DUMMYWORLDCTRLPLAYER::GetAngles(float out[3]) {
    if (!out) return;
    out[0] = pitch;
    out[1] = yaw;
    out[2] = 0.0f;
}

bool DUMMYWORLDCTRLPLAYER::TakeStep() {
    const float heading = dummyplayer_RandomHeading();  // drawn with or without a route
    const kvVector3* node = route ? route->StepTowardDirection(0.0f, heading) : nullptr;
    // Without a node the old target point stays, and the false result leaves it to the caller to
    // find another way on.
    if (node) targetPoint = *node;
    return node != nullptr;
}

void DUMMYWORLDCTRLPLAYER::Walk(float dt) {
    if (!hasTarget) {
        hasTarget = true;
        if (route) route->Start(position);
        TakeStep();
    }
    kvVector3 d{targetPoint.X - position.X, targetPoint.Y - position.Y, targetPoint.Z - position.Z};
    const float length = kvVector3_Normalize(&d);
    const float stride = dt * WalkSpeed;
    // Arrival test: at a step of 0.05 seconds the stride is 3 units, so a target nearer than that
    // counts as reached. The player is not moved onto it but picks the next node and walks on in
    // the next step, which avoids overshooting.
    if (length < stride) {
        if (!TakeStep() && !(route && route->Start(position))) {
            // No graph, or no node near: back to the world's first start position.
            WORLDMGR* world = context ? context->worldManager : nullptr;
            if (const kvVector3* start = world ? world->GetStartPos(0) : nullptr) position = *start;
        }
        return;
    }
    position.X += d.X * stride;
    position.Y += d.Y * stride;
    position.Z += d.Z * stride;
}

// Asks the character system with an 8-byte block that has the message id in its first two bytes
// and receives the count at offset 4. A refused message counts as no items.
std::int32_t DUMMYWORLDCTRLPLAYER::ItemCount() {
    BYTE block[8] = {};
    const std::uint16_t id = static_cast<std::uint16_t>(CharSysItemCount);
    std::memcpy(block, &id, sizeof id);
    if (!CharSystemMessage(CharSysItemCount, sizeof block, block)) return 0;
    std::int32_t count = 0;
    std::memcpy(&count, block + 4, sizeof count);
    return count;
}

void DUMMYWORLDCTRLPLAYER::MoveItem(BYTE sourceKind, std::uint16_t sourcePosition, BYTE destinationKind,
                                    std::uint16_t destinationPosition) {
    // Source kind at 0 and position at 2, destination kind at 4 and position at 6. The two bytes
    // left zero at the end are the count.
    BYTE request[dummyplayer_MoveRequestSize] = {};
    request[0] = sourceKind;
    std::memcpy(request + 2, &sourcePosition, 2);
    request[4] = destinationKind;
    std::memcpy(request + 6, &destinationPosition, 2);
    Receive(dummyplayer_MoveRequest, sizeof request, request);  // count 0: one item
}

void DUMMYWORLDCTRLPLAYER::RandomAction() {
    // One draw of 0 to 25 weighs the actions: 3 in 26 activate a slot, 4 move an item to a quick
    // slot, 4 move one back, 9 drop one, 1 asks for items and 5 press shoot and use.
    const int r = crt::rand() % 26;
    if (r <= 2) {
        BYTE slot = static_cast<BYTE>(crt::rand() % 10);
        Receive(dummyplayer_ActivateSlot, 1, &slot);
    } else if (r <= 6) {
        // An empty container must be skipped, as the count is the divisor of the random pick
        // below.
        if (const std::int32_t count = ItemCount(); count > 0)
            MoveItem(dummyplayer_Container, static_cast<std::uint16_t>(crt::rand() % count), dummyplayer_QuickSlots,
                     static_cast<std::uint16_t>(crt::rand() % 10));
    } else if (r <= 10) {
        MoveItem(dummyplayer_QuickSlots, static_cast<std::uint16_t>(crt::rand() % 10), dummyplayer_Container, 0xFFFF);
    } else if (r <= 19) {
        if (const std::int32_t count = ItemCount(); count > 0)
            MoveItem(dummyplayer_Container, static_cast<std::uint16_t>(crt::rand() % count), dummyplayer_Ground, 0);
    } else if (r == 20) {
        if (ItemCount() < 20) {
            std::int32_t v = 0;
            // Two times in three the value lies between 0 and -19; otherwise it is one of twelve
            // from -3001 down to -3111 in steps of ten.
            if (crt::rand() % 3 != 0)
                v = -(crt::rand() % 20);
            else
                v = -3001 - 10 * (crt::rand() % 12);
            std::vector<BYTE> bytes = ControlHead(playermsg::GiveAllSubType);
            BYTE tail[4];
            std::memcpy(tail, &v, sizeof tail);
            bytes.insert(bytes.end(), tail, tail + sizeof tail);
            SendToServer(bytes, ItemGrantSendByte, NETMSGFLAG_GUARANTEED);
        }
    } else {
        // The move-input word: shoot only with a weapon in hand, use always.
        if (HasWeapon()) controlBits |= dummyplayer_Shoot;
        controlBits |= dummyplayer_Use;
    }
    // Restarted even when the chosen action found nothing to do, so an empty container costs one
    // interval instead of a retry in the next step.
    actionTimer = ActionInterval;
}

void DUMMYWORLDCTRLPLAYER::RequestWorldChange() {
    BYTE request[dummyplayer_WorldChangeSize] = {};
    const std::int32_t none = -1;
    // A world number from 1 to 10, sent at offset 28. Bytes 0 to 23 of the request stay zero.
    const std::int32_t world = crt::rand() % 10 + 1;
    const std::int32_t one = 1;
    std::memcpy(request + 24, &none, 4);
    std::memcpy(request + 28, &world, 4);
    std::memcpy(request + 32, &one, 4);
    if (context && context->host) context->host->Receive(dummyplayer_WorldChange, sizeof request, request);
}

void DUMMYWORLDCTRLPLAYER::Control(float time, float dt) {
    // The absolute difference also draws a new heading when the clock has jumped back by more than
    // a second.
    if (std::fabs(headingTime - time) > 1.0f) {
        headingTime = time;
        targetHeading = dummyplayer_RandomHeading();
    }
    // Straight towards the heading at a fixed rate, never wrapping.
    const float e = dt * TurnRate;
    // The band of e on both sides stops the yaw from swinging about the heading: at 0.05 seconds e
    // is 5 degrees, and a yaw within 5 degrees stays put. From 350 to 10 the yaw goes down through
    // 180, not up across 360.
    if (yaw < targetHeading - e) yaw += e;
    if (yaw > targetHeading + e) yaw -= e;

    if (IsInitialised()) Walk(dt);

    if (dt < FrozenStep) {
        worldChangeTimer -= dt;
        actionTimer -= dt;
    }
    if (actionTimer < 0.0f) RandomAction();
    if (worldChangeTimer < 0.0f) {
        RequestWorldChange();
        worldChangeTimer = static_cast<float>(crt::rand() % 20 + 40);
    }

    // The newest key moves to slot 1 before slot 2 is overwritten; the other order would lose the
    // previous pose. The new key is stamped with the end of this step, time + dt.
    if (snapshots[1] && snapshots[2]) {
        *snapshots[1] = *snapshots[2];
        INTERPKEY* next = snapshots[2].get();
        next->time = time + dt;
        next->velocity = velocity;
        next->position = position;
        next->a = eyeHeight;
        next->angles[0] = pitch;
        next->angles[1] = yaw;
        next->state = GetMotionKind(controlBits);
        next->value = moveFlags;
    }
}
