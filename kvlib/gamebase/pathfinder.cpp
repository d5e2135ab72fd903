/*
 * Walks a character toward a target through nested Step calls that all work on the character's own
 * position, orientation, velocity and flags. The route layer picks a way point, the avoid layer
 * turns it into an aim, the turn layer writes a fresh velocity from the facing, and the move layer
 * sweeps the body's box through the world with it. Turning must run before moving, because the
 * move uses the velocity just written. Information also runs back: the contact flags left by a
 * move are read on the next Step, to begin or reverse a detour and to choose the gravity.
 */
#include "gamebase/pathfinder.h"

#include <cmath>

#include "engine/Actor/actor.h"
#include "engine/Engine/angles.h"
#include "engine/World/collision.h"
#include "engine/World/world.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/pathlist.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"

namespace {

constexpr std::uint32_t pathfinder_SolidContents = 1;
constexpr float pathfinder_SearchRaise = 20.0f;
// So far off that walking sideways hardly changes the bearing: 200 units into a detour the aim is
// still 5800 away.
constexpr float pathfinder_AvoidReach = 6000.0f;
constexpr float pathfinder_ProbeSide = 50.0f;

kvVector3 pathfinder_Add(const kvVector3& a, const kvVector3& b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
kvVector3 pathfinder_Scale(const kvVector3& a, float f) { return {a.X * f, a.Y * f, a.Z * f}; }

kvWorld* pathfinder_World(HOSTCONTEXT* context) {
    return context && context->worldManager ? context->worldManager->GetEngineWorld() : nullptr;
}

// Leaves the character's own engine actor out of the world queries.
std::int32_t pathfinder_ExcludeCharacter(kvWorld_Model*, kvActor* actor, void* character) {
    return actor && character && kvActor_GetUserData(actor) == character ? 0 : 1;
}

bool pathfinder_Sweep(kvWorld* world, const kvVector3& mins, const kvVector3& maxs, const kvVector3& from,
                      const kvVector3& to, std::int32_t collideFlags, BASEWORLDACTOR* character, kvCollisionInfo* hit) {
    *hit = kvCollisionInfo{};
    return kvWorld_Collision(world, &mins, &maxs, &from, &to, Collision_SolidMask, collideFlags, 0,
                             pathfinder_ExcludeCharacter, character, hit);
}

// The game object of a door, lift or other moving model.
BASEWORLDACTOR* pathfinder_ModelObject(kvWorld_Model* model) {
    // The cast from void* is unchecked, so a model's UserData must be null or a BASEWORLDACTOR
    // pointer; OnTouch is called through it.
    return model ? static_cast<BASEWORLDACTOR*>(model->UserData) : nullptr;
}

}  // namespace

// A bare PATHFINDER changes nothing and never arrives.
int PATHFINDER::Step(float, float, kvVector3*, kvVector3*, kvVector3*, const kvVector3*, std::uint32_t*) {
    return PF_UNDERWAY;
}

// --- following a route ------------------------------------------------------------------

PF_FOLLOWPATH::PF_FOLLOWPATH(HOSTCONTEXT* context, PF_ACTORAVOID* avoid, int graphKind)
    : PATHFINDER(context), avoid(avoid), graphKind(graphKind) {}

// Deleting avoid takes its turn and move layers along, so none of the three may be shared with
// another stack or deleted elsewhere.
PF_FOLLOWPATH::~PF_FOLLOWPATH() {
    delete route;
    delete avoid;
}

void PF_FOLLOWPATH::DrawDebug() {
    if (route) route->DrawDebug(context);
}

int PF_FOLLOWPATH::Step(float time, float dt, kvVector3* position, kvVector3* orientation, kvVector3* velocity,
                        const kvVector3* target, std::uint32_t* flags) {
    // Until a search yields a first way point, started stays 0 and each Step searches again,
    // steering straight for the target meanwhile. Once a route is found it is kept and later Steps
    // do not search.
    if (!started) {
        delete route;
        // Cleared because the search is skipped without a world manager; the deleted route would
        // otherwise be read by Next.
        route = nullptr;
        // The search starts a little above the feet, where the way points hang.
        position->Y += pathfinder_SearchRaise;
        if (context && context->worldManager) route = context->worldManager->FindPath(graphKind, *position, *target);
        position->Y -= pathfinder_SearchRaise;
        const kvVector3* first = route ? route->Next() : nullptr;
        if (first) {
            started = 1;
            finished = 0;
            backingUp = 0;
            wayPoint = *first;
        } else {
            wayPoint = *target;  // searched again on the next step
        }
        startPosition = *position;
    }

    const int status = avoid ? avoid->Step(time, dt, position, orientation, velocity, &wayPoint, flags) : PF_STUCK;
    // Getting stuck on the way back counts as having got there, so the walk goes on to the next
    // way point and does not retreat for ever.
    if (status == PF_ARRIVED || (status == PF_STUCK && backingUp)) {
        if (finished) return PF_ARRIVED;
        const kvVector3* next = route ? route->Next() : nullptr;
        if (next) {
            wayPoint = *next;
        } else {
            // The route ends at its last way point, not at the target, so one more leg leads to
            // the target itself.
            finished = 1;
            wayPoint = *target;
        }
        backingUp = 0;
        return PF_UNDERWAY;
    }
    if (status == PF_STUCK) {
        // A block on the way forward sends the character back one way point for a new approach, or
        // to where the walk began if the route has none before it.
        const kvVector3* previous = route ? route->Prev() : nullptr;
        wayPoint = previous ? *previous : startPosition;
        backingUp = 1;
    }
    return PF_UNDERWAY;
}

// --- around actors ----------------------------------------------------------------------

PF_ACTORAVOID::PF_ACTORAVOID(HOSTCONTEXT* context, BASEWORLDACTOR* character, PATHFINDER* turn, PATHFINDER* move,
                             const kvVector3& boxMin, const kvVector3& boxMax)
    : PATHFINDER(context), boxMin(boxMin), boxMax(boxMax), character(character), turn(turn), move(move) {}

PF_ACTORAVOID::~PF_ACTORAVOID() {
    delete turn;
    delete move;
}

// The aim steers only the facing. The move layer gets the real target, so it can report arrival
// even in the middle of a detour.
int PF_ACTORAVOID::Step(float time, float dt, kvVector3* position, kvVector3* orientation, kvVector3* velocity,
                        const kvVector3* target, std::uint32_t* flags) {
    if (!started) {
        // The aim is taken once per leg. Returning PF_ARRIVED or PF_STUCK clears started, so the
        // next call takes up the caller's new way point.
        started = 1;
        avoiding = 0;
        aim = *target;
    }
    const int facing = turn ? turn->Step(time, dt, position, orientation, velocity, &aim, flags) : PF_ARRIVED;
    if (facing == PF_ARRIVED) {
        // These flags come from the previous Step's move, since this Step moves last.
        if (!avoiding && (*flags & PF_FLAG_ACTORBLOCKED)) {
            const float length = std::sqrt(velocity->X * velocity->X + velocity->Y * velocity->Y +
                                           velocity->Z * velocity->Z);
            if (length > 0.0f) {
                // A quarter turn from the heading in the ground plane: velocity (100, 0, 0) gives
                // (0, 0, 1). A standing character has no heading, hence the length test.
                avoidDirection = {-velocity->Z / length, 0.0f, velocity->X / length};
                side = 1;
                aim = pathfinder_Add(*position, pathfinder_Scale(avoidDirection, pathfinder_AvoidReach));
                avoiding = 1;
            }
        } else if (avoiding) {
            // Across the detour: the way ahead as it was when the detour began.
            const float sign = side ? 1.0f : -1.0f;
            // With avoidDirection (0, 0, 1) and side 1 the probe lies at X + 50, the old heading.
            // After a reversal both the direction and the sign are negative, so it is X + 50
            // again.
            const kvVector3 probe{position->X + sign * pathfinder_ProbeSide * avoidDirection.Z, position->Y,
                                  position->Z - sign * pathfinder_ProbeSide * avoidDirection.X};
            kvCollisionInfo hit{};
            kvWorld* world = pathfinder_World(context);
            if (!world || !pathfinder_Sweep(world, boxMin, boxMax, *position, probe, Collision_TestActors, character,
                                            &hit)) {
                aim = *target;
                avoiding = 0;
            } else if (*flags & PF_FLAG_WORLDBLOCKED) {
                // A wall ends this side of the detour, so the other is tried. side must flip
                // together with the direction, or the probe would look backwards.
                avoidDirection = pathfinder_Scale(avoidDirection, -1.0f);
                side = side ? 0 : 1;
                aim = pathfinder_Add(*position, pathfinder_Scale(avoidDirection, pathfinder_AvoidReach));
            }
        }
    }
    const int moved = move ? move->Step(time, dt, position, orientation, velocity, target, flags) : PF_UNDERWAY;
    if (moved == PF_ARRIVED) {
        started = 0;
        return PF_ARRIVED;
    }
    // Being blocked while still turning is not reported, because the body may come free once it
    // faces its aim.
    if (moved == PF_STUCK && facing == PF_ARRIVED) {
        started = 0;
        return PF_STUCK;
    }
    return PF_UNDERWAY;
}

// --- turning ----------------------------------------------------------------------------

PF_TURNTO_CHAR::PF_TURNTO_CHAR(HOSTCONTEXT* context, float fullSpeed, float turnRate, float bank)
    : PATHFINDER(context), turnRate(turnRate), bank(bank), fullSpeed(fullSpeed) {}

int PF_TURNTO_CHAR::Step(float, float dt, kvVector3* position, kvVector3* orientation, kvVector3* velocity,
                         const kvVector3* target, std::uint32_t*) {
    const kvVector3 flat{target->X - position->X, 0.0f, target->Z - position->Z};
    float pitch = 0.0f, yaw = 0.0f;
    DirectionToAngles(&flat, &pitch, &yaw);
    int result = PF_UNDERWAY;
    if (std::fabs(yaw - orientation->Y) <= 0.1f && std::fabs(pitch - orientation->X) <= 0.1f) {
        orientation->Z -= orientation->Z / 8.0f;
        currentSpeed = fullSpeed;
        result = PF_ARRIVED;
    } else {
        currentSpeed = fullSpeed / 4.0f;
        // Takes the short way round. Facing 350 with a wanted yaw of 10, yaw becomes 370; a step
        // of 12 reaches 362, the remaining 8 is within a step, so it snaps to 370 and is wrapped
        // back to 10 below.
        if (yaw - orientation->Y > 180.0f) yaw -= 360.0f;
        if (yaw - orientation->Y < -180.0f) yaw += 360.0f;
        const float step = dt * turnRate * 20.0f;
        if (yaw > orientation->Y + step) {
            orientation->Y += step;
            orientation->Z += (bank - orientation->Z) / 12.0f;
        } else if (yaw < orientation->Y - step) {
            orientation->Y -= step;
            orientation->Z += (-bank - orientation->Z) / 12.0f;
        } else {
            orientation->Z -= orientation->Z / 8.0f;
        }
        if (std::fabs(yaw - orientation->Y) <= step && std::fabs(pitch - orientation->X) <= step) {
            orientation->X = pitch;
            orientation->Y = yaw;
            currentSpeed = fullSpeed;
            result = PF_ARRIVED;
        }
        if (orientation->Y > 360.0f) orientation->Y -= 360.0f;
        if (orientation->Y < 0.0f) orientation->Y += 360.0f;
    }
    // Velocity is built anew from the facing on each call, so what gravity and walls did to the
    // last move survives only in the move layer's lastVelocity.
    kvVector3 direction{0, 0, 0};
    AnglesToDirection(orientation->X, orientation->Y, &direction);
    *velocity = pathfinder_Scale(direction, currentSpeed);
    return result;
}

// --- moving -----------------------------------------------------------------------------

PF_MOVE_CHAR::PF_MOVE_CHAR(HOSTCONTEXT* context, BASEWORLDACTOR* character, const kvVector3& boxMin,
                           const kvVector3& boxMax, float arrivalRadius)
    : PATHFINDER(context), boxMin(boxMin), boxMax(boxMax), character(character), arrivalRadius(arrivalRadius) {}

int PF_MOVE_CHAR::Step(float time, float dt, kvVector3* position, kvVector3*, kvVector3* velocity,
                       const kvVector3* target, std::uint32_t* flags) {
    // Touching a door or lift sets this pause of one second, in which the character stands still
    // and the flags keep their last values.
    if (waitTime > 0.0f) {
        waitTime -= dt;
        *velocity = {0, 0, 0};
        return PF_UNDERWAY;
    }
    // On the ground the wanted velocity counts in full: a wanted 100 with 125 kept gives 100 + 25
    // = 125, where it settles. In the air four fifths of the old motion stay, so there is little
    // steering.
    const bool grounded = (*flags & PF_FLAG_GROUND) != 0;
    kvVector3 move = grounded ? pathfinder_Add(*velocity, pathfinder_Scale(lastVelocity, 0.2f))
                              : pathfinder_Add(pathfinder_Scale(*velocity, 0.2f), pathfinder_Scale(lastVelocity, 0.8f));
    // At dt 0.05 this takes 20 * 1 = 20 off the vertical speed on the ground and 20 * 3 = 60 in
    // the air.
    const float gravity = (grounded ? 20.0f : 60.0f) * dt;
    move.Y -= 20.0f * gravity;
    move = pathfinder_Scale(move, dt);
    // Must come before the division by dt at the end; position, velocity and flags are left as
    // they were.
    if (dt < 0.001f) return PF_UNDERWAY;
    kvWorld* world = pathfinder_World(context);
    if (!world) return PF_STUCK;

    *flags = (*flags & ~(PF_FLAG_GROUND | PF_FLAG_WORLDBLOCKED | PF_FLAG_ACTORBLOCKED)) | PF_FLAG_AIRBORNE;
    // Kept so that a move ending inside something solid can be undone as a whole.
    const kvVector3 start = *position;
    for (int pass = 0; pass < 6; ++pass) {
        const kvVector3 end = pathfinder_Add(*position, move);
        kvCollisionInfo hit{};
        if (!pathfinder_Sweep(world, boxMin, boxMax, *position, end, 7, character, &hit)) {
            *position = end;
            break;
        }
        *position = hit.Impact;
        if (BASEWORLDACTOR* object = pathfinder_ModelObject(hit.Model)) {
            object->OnTouch(time + dt, character, &hit);
            waitTime = 1.0f;
        }
        const kvVector3& normal = hit.PlaneNormal;
        // A normal Y of 0.6 is a slope of about 53 degrees; anything steeper blocks instead of
        // carrying.
        if (normal.Y > 0.6f) {
            *flags = (*flags & ~PF_FLAG_AIRBORNE) | PF_FLAG_GROUND;
        } else if (std::fabs(normal.Y) < 0.1f && !hit.Actor) {
            // A low ledge: up, a little into the wall, and down onto it.
            const kvVector3 up{position->X, position->Y + 20.0f, position->Z};
            const kvVector3 in{up.X - normal.X * 5.0f, up.Y - normal.Y * 5.0f, up.Z - normal.Z * 5.0f};
            // One unit further down than up. A ledge 12 high is met 8 units below the raised box,
            // while a gap behind the wall gives no hit and the wall blocks as usual.
            const kvVector3 down{in.X, in.Y - 21.0f, in.Z};
            kvCollisionInfo probe{};
            if (!pathfinder_Sweep(world, boxMin, boxMax, *position, up, Collision_TestModels, character, &probe) &&
                !pathfinder_Sweep(world, boxMin, boxMax, up, in, Collision_TestModels, character, &probe) &&
                pathfinder_Sweep(world, boxMin, boxMax, in, down, Collision_TestModels, character, &probe)) {
                *position = probe.Impact;
                // Goes on with the unclipped move from the top of the ledge, so a stair costs no
                // speed.
                continue;
            }
            *flags |= PF_FLAG_WORLDBLOCKED;
        } else {
            *flags |= hit.Actor ? PF_FLAG_ACTORBLOCKED : PF_FLAG_WORLDBLOCKED;
        }
        kvVector3 clipped{0, 0, 0};
        ClipVectorToPlane(&move, &normal, &clipped, 1.0f);
        move = clipped;
        // Clipping against the surfaces left nothing to move, as in a corner. Ground covered so
        // far is kept unless the box now sits in something solid.
        if (std::fabs(move.X) + std::fabs(move.Y) + std::fabs(move.Z) < 0.01f) {
            *velocity = {0, 0, 0};
            lastVelocity = {0, 0, 0};
            kvContentsInfo contents{};
            if (kvWorld_GetContents(world, position, &boxMin, &boxMax, Collision_TestModels, 0,
                                    pathfinder_ExcludeCharacter, character, &contents) &&
                (contents.Contents & pathfinder_SolidContents))
                *position = start;
            return PF_STUCK;
        }
    }
    kvContentsInfo contents{};
    if (kvWorld_GetContents(world, position, &boxMin, &boxMax, Collision_TestModels, 0, pathfinder_ExcludeCharacter,
                            character, &contents) &&
        (contents.Contents & pathfinder_SolidContents)) {
        // There was no sweep hit here, for instance when a door closed on the character, so
        // OnTouch gets a null hit.
        if (BASEWORLDACTOR* object = pathfinder_ModelObject(contents.Model)) {
            object->OnTouch(time + dt, character, nullptr);
            waitTime = 1.0f;
        }
        *position = start;
    }
    *velocity = pathfinder_Scale(move, 1.0f / dt);
    lastVelocity = *velocity;

    const float r = arrivalRadius;
    if (std::fabs(position->X - target->X) + std::fabs(position->Z - target->Z) < r) {
        // With r = 20 a target 50 above the position gives |30 - 50| = 20, below 60, and counts as
        // reached.
        if (std::fabs(position->Y + 30.0f - target->Y) < 3.0f * r) return PF_ARRIVED;
        // A target 100 above gives 70 and then 100 > 80. That is stuck only when the vertical move
        // has nearly stopped, so a fall may still bring it within reach.
        if (std::fabs(position->Y - target->Y) > 4.0f * r) return std::fabs(move.Y) < 1.0f ? PF_STUCK : PF_UNDERWAY;
    }
    return PF_UNDERWAY;
}
