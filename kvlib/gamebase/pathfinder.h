// The steering stack of a walking character that the server does not drive: each layer
// is a PATHFINDER whose Step the layer above calls once a frame. PF_FOLLOWPATH hands
// the way points of a route to PF_ACTORAVOID, which steers around blocking actors
// with PF_TURNTO_CHAR (facing and speed) and PF_MOVE_CHAR (moving through the world).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/Engine/vecmath.h"

struct HOSTCONTEXT;
class BASEWORLDACTOR;
class PATHLIST;

// Step results.
constexpr int PF_UNDERWAY = 0;
constexpr int PF_ARRIVED = 1;  // for the turn layer: facing the aim
constexpr int PF_STUCK = 3;    // cannot get on, or the target lies too far above or below

// Flag bits the move layer writes each step.
constexpr std::uint32_t PF_FLAG_AIRBORNE = 1;       // no ground contact this step
constexpr std::uint32_t PF_FLAG_GROUND = 2;         // a surface with normal Y above 0.6 was hit
constexpr std::uint32_t PF_FLAG_WORLDBLOCKED = 4;
constexpr std::uint32_t PF_FLAG_ACTORBLOCKED = 8;

class PATHFINDER {
public:
    explicit PATHFINDER(HOSTCONTEXT* context) : context(context) {}
    virtual ~PATHFINDER() = default;
    PATHFINDER(const PATHFINDER&) = delete;
    PATHFINDER& operator=(const PATHFINDER&) = delete;

    // position, orientation (pitch, yaw, roll in degrees), velocity (per second) and
    // flags are the character's, kept by it between frames.
    virtual int Step(float time, float dt, kvVector3* position, kvVector3* orientation, kvVector3* velocity,
                     const kvVector3* target, std::uint32_t* flags);
    virtual void DrawDebug() {}

protected:
    HOSTCONTEXT* context;
};

class PF_ACTORAVOID;

class PF_FOLLOWPATH : public PATHFINDER {
public:
    // Takes the avoid layer.
    PF_FOLLOWPATH(HOSTCONTEXT* context, PF_ACTORAVOID* avoid, int graphKind);
    ~PF_FOLLOWPATH() override;
    int Step(float time, float dt, kvVector3* position, kvVector3* orientation, kvVector3* velocity,
             const kvVector3* target, std::uint32_t* flags) override;
    void DrawDebug() override;

    const PATHLIST* GetRoute() const { return route; }
    const kvVector3& GetWayPoint() const { return wayPoint; }
    bool IsStarted() const { return started != 0; }
    bool IsBackingUp() const { return backingUp != 0; }

private:
    PF_ACTORAVOID* avoid;
    PATHLIST* route = nullptr;
    std::int32_t graphKind;
    kvVector3 wayPoint{0, 0, 0};
    kvVector3 startPosition{0, 0, 0};
    std::uint8_t started = 0;
    std::uint8_t finished = 0;
    std::uint8_t backingUp = 0;
};

class PF_ACTORAVOID : public PATHFINDER {
public:
    // Takes both layers.
    PF_ACTORAVOID(HOSTCONTEXT* context, BASEWORLDACTOR* character, PATHFINDER* turn, PATHFINDER* move,
                  const kvVector3& boxMin, const kvVector3& boxMax);
    ~PF_ACTORAVOID() override;
    int Step(float time, float dt, kvVector3* position, kvVector3* orientation, kvVector3* velocity,
             const kvVector3* target, std::uint32_t* flags) override;

    bool IsAvoiding() const { return avoiding != 0; }
    const kvVector3& GetAim() const { return aim; }

private:
    kvVector3 boxMin;
    kvVector3 boxMax;
    kvVector3 aim{0, 0, 0};
    kvVector3 avoidDirection{0, 0, 0};
    BASEWORLDACTOR* character;
    PATHFINDER* turn;
    PATHFINDER* move;
    std::uint8_t started = 0;
    std::uint8_t avoiding = 0;
    std::uint8_t side = 0;
};

class PF_TURNTO_CHAR : public PATHFINDER {
public:
    PF_TURNTO_CHAR(HOSTCONTEXT* context, float fullSpeed, float turnRate, float bank);
    int Step(float time, float dt, kvVector3* position, kvVector3* orientation, kvVector3* velocity,
             const kvVector3* target, std::uint32_t* flags) override;

    float GetCurrentSpeed() const { return currentSpeed; }

private:
    float turnRate;
    float bank;
    float fullSpeed;
    float currentSpeed = 0.0f;
};

class PF_MOVE_CHAR : public PATHFINDER {
public:
    PF_MOVE_CHAR(HOSTCONTEXT* context, BASEWORLDACTOR* character, const kvVector3& boxMin, const kvVector3& boxMax,
                 float arrivalRadius);
    int Step(float time, float dt, kvVector3* position, kvVector3* orientation, kvVector3* velocity,
             const kvVector3* target, std::uint32_t* flags) override;

    float GetWaitTime() const { return waitTime; }

private:
    kvVector3 boxMin;
    kvVector3 boxMax;
    BASEWORLDACTOR* character;
    float arrivalRadius;
    float waitTime = 0.0f;
    kvVector3 lastVelocity{0, 0, 0};
};
