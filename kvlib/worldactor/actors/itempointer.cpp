#include "worldactor/actors/itempointer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/World/collision.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/WorldActor/movingobject.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"

namespace {

// The pointer's line starts inside its owner's own body.
std::int32_t itempointer_Filter(kvWorld_Model* model, kvActor* actor, void* owner) {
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
    float enter = 0.0f, leave = limit;
    for (int axis = 0; axis < 3; ++axis) {
        if (std::fabs(along[axis]) < 1e-12f) {
            if (from[axis] < lo[axis] || from[axis] > hi[axis]) return -1.0f;
            continue;
        }
        float t0 = (lo[axis] - from[axis]) / along[axis];
        float t1 = (hi[axis] - from[axis]) / along[axis];
        if (t0 > t1) std::swap(t0, t1);
        enter = std::max(enter, t0);
        leave = std::min(leave, t1);
        if (enter > leave) return -1.0f;
    }
    return enter;
}

}  // namespace

ITEMPOINTER::ITEMPOINTER(HOSTCONTEXT* context, BASEWORLDACTOR* owner) : context(context), owner(owner) {}

BASEWORLDACTOR* ITEMPOINTER::Pick(const kvTransform& eye, std::uint8_t pointerMode, float) {
    mode = pointerMode;
    WORLDMGR* world = context ? context->worldManager : nullptr;
    if (!world) return nullptr;
    const kvVector3 start = eye.Translation;
    kvVector3 direction{0, 0, 0};
    kvTransform_GetForward(&eye, &direction);
    const float length =
        std::sqrt(direction.X * direction.X + direction.Y * direction.Y + direction.Z * direction.Z);
    if (!(length > 1e-6f) || !std::isfinite(length)) return nullptr;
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
        const kvVector3 boxLow{at.X + low->X, at.Y + low->Y, at.Z + low->Z};
        const kvVector3 boxHigh{at.X + high->X, at.Y + high->Y, at.Z + high->Z};
        // A box of no size is an actor without a body.
        if (!(boxLow.X < boxHigh.X) || !(boxLow.Y < boxHigh.Y) || !(boxLow.Z < boxHigh.Z)) return;
        const float t = itempointer_Enter(start, direction, boxLow, boxHigh, nearest);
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

void ITEMPOINTER::PreRender(const kvTransform& eye, std::uint8_t pointerMode, float time) {
    BASEWORLDACTOR* actor = Pick(eye, pointerMode, time);
    const std::uint32_t id = actor ? actor->GetId() : 0;
    if (!actor || !pointing || id != pointedId) pointTime = time;
    pointing = actor != nullptr;
    pointedId = id;
}

void ITEMPOINTER::Reset() {
    pointing = false;
    pointedId = 0;
    pointTime = 0.0f;
    hasHit = false;
    hitPosition = kvVector3{0, 0, 0};
}

BASEWORLDACTOR* ITEMPOINTER::GetPointed() const {
    if (!pointing || !context || !context->worldManager) return nullptr;
    return context->worldManager->GetActor(pointedId);
}
