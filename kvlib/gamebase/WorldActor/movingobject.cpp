/*
 * Moves a box-shaped object through the engine world, one time step per call. A step sweeps the
 * box along the wanted movement, slides or bounces at each plane it hits, looks for ground under
 * an object that was standing, and falls back to the last valid position when it ends in solid
 * space. Gravity and friction act on the velocity in a separate call, while the movement itself is
 * passed in by the caller. The complete state can be copied out and put back. A further check
 * tells when a position has left the terrain and which world lies beyond that side.
 */
#include "gamebase/WorldActor/movingobject.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "definitions/definitions.h"
#include "engine/Actor/actor.h"
#include "engine/Actor/keybytes.h"
#include "engine/World/entity.h"
#include "engine/World/world.h"
#include "gamebase/worldmgr.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"

namespace {

constexpr float movingobject_TerrainEdge = 13568.0f;
// Smaller than twice the edge, so a crossing arrives inside the other world: X 13568 becomes
// -13056, 512 short of the opposite edge, and does not trigger the way back at once.
constexpr float movingobject_TerrainSpan = 26624.0f;
constexpr float movingobject_NormalLimit = 20000.0f;

// The sweeps pass the object's own engine actor by; models always count.
std::int32_t movingobject_Filter(kvWorld_Model*, kvActor* actor, void* context) {
    // Answers 0 to pass by and 1 to count. Without the null test, a model reported with no actor
    // would match an object that has no engine actor.
    return actor != nullptr && actor == static_cast<kvActor*>(context) ? 0 : 1;
}

float movingobject_Dot(const kvVector3& a, const kvVector3& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }

// With the dot product of v and n as amount this leaves the part along the plane; with twice that
// it mirrors v.
void movingobject_RemoveAlong(kvVector3* v, const kvVector3& n, float amount) {
    v->X -= n.X * amount;
    v->Y -= n.Y * amount;
    v->Z -= n.Z * amount;
}

}  // namespace

// Does not look for duplicates; ask Contains first where an object may be listed once only.
bool TOUCHLIST::Add(BASEWORLDACTOR* object) {
    if (count >= Capacity) return false;
    objects[count++] = object;
    return true;
}

bool TOUCHLIST::Contains(const BASEWORLDACTOR* object) const {
    for (int i = 0; i < count && i < Capacity; ++i)
        if (objects[i] == object) return true;
    return false;
}

MOVINGOBJECT::MOVINGOBJECT(HOSTCONTEXT* context, std::uint16_t networkClass) : NETOBJECT(context, networkClass) {}

kvWorld* MOVINGOBJECT::GetEngineWorld() const {
    return context && context->worldManager ? context->worldManager->GetEngineWorld() : nullptr;
}

// An actor takes precedence over a model, and a model of index 0 has no owner. The user data is
// cast unchecked, so whoever sets it must store a BASEWORLDACTOR pointer, converted from exactly
// that type.
BASEWORLDACTOR* MOVINGOBJECT::OwnerOf(kvWorld_Model* model, kvActor* actor) {
    if (actor) return static_cast<BASEWORLDACTOR*>(kvActor_GetUserData(actor));
    if (model && model->Index != 0) return static_cast<BASEWORLDACTOR*>(model->UserData);
    return nullptr;
}

bool MOVINGOBJECT::Sweep(const kvVector3& start, const kvVector3& end, std::int32_t collideFlags, bool filtered,
                         MOVEHIT* hit) const {
    kvWorld* world = GetEngineWorld();
    // Without a world the answer is the same as for a free path, so UpdateMovement then moves the
    // object unhindered.
    if (!world) return false;
    kvCollisionInfo info{};
    // The engine call takes the box through non-const pointers, so it gets copies.
    kvVector3 minimum = boxMin, maximum = boxMax;
    if (!kvWorld_Collision(world, &minimum, &maximum, &start, &end, SweepMask, collideFlags, SweepUserFlags,
                           filtered ? &movingobject_Filter : nullptr, filtered ? engineActor : nullptr, &info))
        return false;
    if (hit) {
        hit->normal = info.PlaneNormal;
        hit->dist = info.PlaneDist;
        hit->impact = info.Impact;
        hit->model = info.Model;
        hit->actor = info.Actor;
        hit->contents = 0;
    }
    return true;
}

bool MOVINGOBJECT::InSolid(const kvVector3& p) const {
    kvWorld* world = GetEngineWorld();
    if (!world) return false;
    kvContentsInfo info{};
    kvVector3 minimum = boxMin, maximum = boxMax;
    return kvWorld_GetContents(world, &p, &minimum, &maximum, 2, SweepUserFlags, &movingobject_Filter, engineActor,
                               &info) &&
           (info.Contents & 1) != 0;
}

// Keeps the MOVEFLAG_KEPT bits and starts the rest afresh: held objects, on a floor or not, become
// HELD, others AIRBORNE. Ground contact has to be found again by the step that follows.
std::uint16_t MOVINGOBJECT::ResetMoveState() {
    const bool held = (moveFlags & (MOVEFLAG_HELD | MOVEFLAG_HELDFLOOR)) != 0;
    moveFlags = static_cast<std::uint16_t>((moveFlags & MOVEFLAG_KEPT) | (held ? MOVEFLAG_HELD : MOVEFLAG_AIRBORNE));
    return moveFlags;
}

// Bits in MOVEFLAG_KEPT can be set this way but not cleared.
std::uint16_t MOVINGOBJECT::SetMoveFlags(std::uint16_t bits) {
    moveFlags = static_cast<std::uint16_t>(bits | (moveFlags & MOVEFLAG_KEPT));
    return MOVEFLAG_KEPT;
}

std::int32_t MOVINGOBJECT::OnCollision(const MOVEHIT& hit) {
    // Bounce: reflect at the plane and lose half the speed.
    const float d = movingobject_Dot(velocity, hit.normal);
    // Velocity (10, -20, 0) on a floor with normal (0, 1, 0) has d = -20 and becomes (10, 20, 0),
    // then (5, 10, 0) after the halving.
    movingobject_RemoveAlong(&velocity, hit.normal, 2.0f * d);
    velocity.X *= 0.5f;
    velocity.Y *= 0.5f;
    velocity.Z *= 0.5f;
    return 0;
}

std::int32_t MOVINGOBJECT::GetCollisionMode(std::uint32_t recordFlags) { return (recordFlags & 1) ? 2 : 0; }

// move is a rate, multiplied by the time left, and a copy that the slide may bend without touching
// the caller's vector. OnCollision changes the velocity, not this copy.
void MOVINGOBJECT::UpdateMovement(float, float dt, kvVector3 move) {
    // Read before ResetMoveState rebuilds the flags; the ground probe below depends on the old
    // ones.
    const bool wasStanding = (moveFlags & (MOVEFLAG_STANDING | MOVEFLAG_HELDFLOOR)) != 0;
    stepTime = dt;
    previousMoveFlags = moveFlags;
    ResetMoveState();

    WORLDMGR* manager = context ? context->worldManager : nullptr;
    const bool verbose = manager && manager->GetDebugLevel() > 1 && context->console;
    bool probe = wasStanding;

    // Slower movement is not swept at all, but a standing object still gets its ground probe.
    if (std::fabs(move.X) + std::fabs(move.Y) + std::fabs(move.Z) > 1.0f) {
        float t = dt;
        int hits = 0;
        while (t > 0.0f) {
            const kvVector3 target{position.X + move.X * t, position.Y + move.Y * t, position.Z + move.Z * t};
            MOVEHIT hit;
            if (!Sweep(position, target, SweepFlags, true, &hit)) {
                position = target;
                break;
            }
            // Signed distances of the sweep's start and target from the plane. They must be taken
            // before position is moved to the impact point.
            const float d0 = movingobject_Dot(hit.normal, position) - hit.dist;
            const float d1 = movingobject_Dot(hit.normal, target) - hit.dist;
            position = hit.impact;
            if (++hits > MaxHitsPerStep) {
                // Wedged: stop where the sweep stopped and count it as ground.
                moveFlags = static_cast<std::uint16_t>((moveFlags & 0xFF94) | MOVEFLAG_STANDING);
                probe = false;
                break;
            }
            // A sweep along the plane gives no ratio; the time left stays as it is and
            // the hit limit ends the loop.
            if (d0 != d1) {
                // The share of the path used up to the plane: d0 = 2 and d1 = -6 give 0.25, so 0.1
                // seconds left become 0.075.
                const float f = d0 / (d0 - d1);
                if (f > 0.0f && f <= 1.0f)
                    t -= t * f;
                else if ((f > 1.0f || f < -0.001f) && verbose)
                    context->console->Printf("Collision Ratio %f", static_cast<double>(f));
            }
            const std::int32_t answer = OnCollision(hit);
            if (answer == 1) {
                if (verbose) context->console->Print("collision end");
                break;
            }
            // Answer 2 means that OnCollision has settled the velocity itself; move is kept as
            // well. Otherwise the object slides: a move of (100, -50, 0) on a level floor goes on
            // as (100, 0, 0).
            if (answer != 2) {
                const float h = movingobject_Dot(hit.normal, velocity);
                // Skips the slide for absurd values; a NaN fails both comparisons and is left out
                // too.
                if (h >= -movingobject_NormalLimit && h <= movingobject_NormalLimit) {
                    movingobject_RemoveAlong(&velocity, hit.normal, h);
                    movingobject_RemoveAlong(&move, hit.normal, movingobject_Dot(hit.normal, move));
                }
            }
        }
    }

    if (probe) {
        // Lifts the box slightly off the floor it rests on, and the sweep starts one unit higher
        // still, so that it does not begin in contact.
        position.Y += 0.01f;
        const kvVector3 from{position.X, position.Y + 1.0f, position.Z};
        const kvVector3 to{position.X, position.Y - GroundProbeDepth, position.Z};
        MOVEHIT hit;
        if (Sweep(from, to, SweepFlags, true, &hit)) {
            // Snaps the object down to the surface, which keeps it on the ground over descending
            // slopes and low steps within GroundProbeDepth. A normal with Y above 0.6 is a slope
            // of less than about 53 degrees; on steeper ones the object stands only when slopeFlag
            // allows it.
            position = hit.impact;
            // Ground only: what moves under a standing object does not carry it here.
            if (hit.normal.Y > 0.6f || (slopeFlag & 1))
                moveFlags = static_cast<std::uint16_t>((moveFlags & 0xFF94) | MOVEFLAG_STANDING);
            else
                ClearFlags(MOVEFLAG_STANDING);
        } else {
            ClearFlags(MOVEFLAG_STANDING);
        }
    }

    contents = 0;
    if (kvWorld* world = GetEngineWorld()) {
        kvContentsInfo info{};
        kvVector3 minimum = boxMin, maximum = boxMax;
        if (kvWorld_GetContents(world, &position, &minimum, &maximum, 2, SweepUserFlags, &movingobject_Filter,
                                engineActor, &info)) {
            contents = info.Contents;
            // Bit 0 marks solid space, as in InSolid. The velocity is dropped too, so that it does
            // not drive the object straight back in.
            if (contents & 1) {
                position = lastValidPosition;
                velocity = kvVector3{0, 0, 0};
                move = kvVector3{0, 0, 0};
            }
        }
    }
    // Comes after the solid check, so a position found solid here does not become the next
    // fallback.
    lastValidPosition = position;
    touched.Clear();
}

// Gravity goes first, so friction also brakes the speed just gained. With dt 0.1 and gravity 800,
// an airborne object loses 80 from Y, one with SURFACE2 loses 4, and one on another surface 16,
// unless it stands or has SURFACE3.
void MOVINGOBJECT::ApplyGravityAndFriction(float dt, float gravity) {
    const float c = dt * gravity;
    const bool onSurface = (moveFlags & MOVEFLAG_SURFACES) != 0;
    if (moveFlags & MOVEFLAG_SURFACE2)
        velocity.Y -= c * 0.05f;
    else if (moveFlags & MOVEFLAG_AIRBORNE)
        velocity.Y -= c;
    else if (onSurface && !(moveFlags & (MOVEFLAG_STANDING | MOVEFLAG_SURFACE3)))
        velocity.Y -= c * 0.2f;

    const float s = std::sqrt(movingobject_Dot(velocity, velocity));
    // Also keeps the division by s below away from zero.
    if (s <= 0.001f) return;
    float loss;
    if (onSurface)
        loss = s * dt * 8.0f;
    else if (!(moveFlags & MOVEFLAG_SURFACE2))
        loss = s * dt * 1.5f;
    else
        loss = s * dt * (s > 500.0f ? 8.0f : 4.0f);
    // A speed of 100 on a surface with dt 0.1 loses 80, so the scale is 0.2. From dt 0.125 on the
    // loss reaches the whole speed, and the clamp stops the object instead of reversing it.
    const float scale = std::max(0.0f, s - loss) / s;
    velocity.X *= scale;
    velocity.Y *= scale;
    velocity.Z *= scale;
}

// Takes the flags as they are, MOVEFLAG_KEPT bits included, unlike SetMoveFlags.
void MOVINGOBJECT::SetMoveState(const MOVESTATE& state) {
    position = state.position;
    velocity = state.velocity;
    lastValidPosition = state.lastValidPosition;
    moveFlags = state.moveFlags;
    contents = state.contents;
    // The count is limited to the array, and slots beyond it become null so that no pointer from
    // the previous state stays behind.
    touched.count = std::min<std::uint16_t>(state.touchedCount, TOUCHLIST::Capacity);
    for (int i = 0; i < TOUCHLIST::Capacity; ++i) touched.objects[i] = i < touched.count ? state.touched[i] : nullptr;
}

void MOVINGOBJECT::GetMoveState(MOVESTATE* out) const {
    if (!out) return;
    out->position = position;
    out->velocity = velocity;
    out->lastValidPosition = lastValidPosition;
    out->moveFlags = moveFlags;
    out->contents = contents;
    out->touchedCount = touched.count;
    for (int i = 0; i < TOUCHLIST::Capacity; ++i) out->touched[i] = i < touched.count ? touched.objects[i] : nullptr;
}

// Clamps p to the edge as soon as it lies outside, even when the answer turns out false, so an
// object without a neighbouring world is stopped there.
bool MOVINGOBJECT::CheckTerrainWorldChange(kvVector3* p, WORLDCHANGE* out) const {
    kvWorld* world = GetEngineWorld();
    if (!p || !world || !kvWorld_UsesTerrain(world)) return false;
    int side;
    // X is tested before Z, so a position beyond a corner counts as crossing the X side.
    if (p->X > movingobject_TerrainEdge)
        side = 2;
    else if (p->X < -movingobject_TerrainEdge)
        side = 4;
    else if (p->Z > movingobject_TerrainEdge)
        side = 3;
    else if (p->Z < -movingobject_TerrainEdge)
        side = 1;
    else
        return false;
    p->X = std::clamp(p->X, -movingobject_TerrainEdge, movingobject_TerrainEdge);
    p->Z = std::clamp(p->Z, -movingobject_TerrainEdge, movingobject_TerrainEdge);

    kvEntitySet* set = kvWorld_GetEntitySet(world, "TerrainWorldChange");
    // The first entity of the set decides; others are not looked at.
    kvEntity* entity = set ? kvEntitySet_GetNextEntity(set, nullptr) : nullptr;
    if (!entity) return false;
    const kvEntity_Type* type = kvEntity_GetType(entity);
    const auto* data = static_cast<const std::byte*>(kvEntity_GetUserData(entity));
    if (!type || !data || type->DataLength <= 0) {
        LogMessage("@WMOVINGOBJECT : TerrainWorldChange without world ids");
        return false;
    }
    kvkeybytes::Reader reader(std::span<const std::byte>(data, static_cast<std::size_t>(type->DataLength)));
    std::int32_t ids[4]{};
    for (std::int32_t& worldId : ids) reader.I32(&worldId);
    // Checked once after the loop: the four ids need 16 bytes, and a shorter record gives no world
    // at all.
    if (!reader.ok()) {
        LogMessage("@WMOVINGOBJECT : TerrainWorldChange holds %d bytes, not four world ids", type->DataLength);
        return false;
    }

    WORLDCHANGE record;
    record.position = *p;
    switch (side) {
    case 1: record.position.Z += movingobject_TerrainSpan; break;
    case 2: record.position.X -= movingobject_TerrainSpan; break;
    case 3: record.position.Z -= movingobject_TerrainSpan; break;
    default: record.position.X += movingobject_TerrainSpan; break;
    }
    // The ids are stored in the order of the sides: negative Z, positive X, positive Z, negative
    // X.
    record.worldId = ids[side - 1];
    // Written before the world is checked, so the record is meant for use only when the answer is
    // true.
    if (out) *out = record;
    if (record.worldId <= 0 || !Def::HasDatabase() || !Def::GetWorldInfo().Find(record.worldId)) return false;
    return true;
}
