// A networked world actor with a velocity-driven movement step: its box slides along the
// world's collision geometry, keeps to the ground and never ends a step inside solid
// space. The move flags say how it stands (see MOVEFLAG_*); players build on it.
#pragma once

#include <cstdint>

#include "engine/World/collision.h"
#include "gamebase/WorldActor/netobject.h"

struct kvWorld;
struct kvActor;
struct kvWorld_Model;

// Move flags.
constexpr std::uint16_t MOVEFLAG_SURFACE1 = 0x01;   // a surface bit: more friction, steps up 60
constexpr std::uint16_t MOVEFLAG_SURFACE2 = 0x02;   // slow, light gravity, the view steers, steps up 60
constexpr std::uint16_t MOVEFLAG_HELD = 0x04;       // kept once set; no control acceleration
constexpr std::uint16_t MOVEFLAG_AIRBORNE = 0x08;   // full gravity
constexpr std::uint16_t MOVEFLAG_STANDING = 0x10;
constexpr std::uint16_t MOVEFLAG_HELDFLOOR = 0x20;  // a floor hit while 0x04 was set
constexpr std::uint16_t MOVEFLAG_SURFACE3 = 0x40;
constexpr std::uint16_t MOVEFLAG_SURFACES = 0x71;   // any of these: on a surface
constexpr std::uint16_t MOVEFLAG_KEPT = 0xFF84;     // what a new step keeps

// The objects touched in one step, so that each carries the actor once.
struct TOUCHLIST {
    static constexpr int Capacity = 3;
    std::uint16_t count = 0;
    BASEWORLDACTOR* objects[Capacity]{};

    // Appends while the list holds fewer than three; false when full.
    bool Add(BASEWORLDACTOR* object);
    bool Contains(const BASEWORLDACTOR* object) const;
    void Clear() { count = 0; }
};

// A copy of a player's movement state, to save and restore it.
struct MOVESTATE {
    kvVector3 position{0, 0, 0};
    kvVector3 velocity{0, 0, 0};
    float pitch = 0.0f;
    float yaw = 0.0f;
    float playerValue = 0.0f;
    kvVector3 lastValidPosition{0, 0, 0};
    std::uint16_t moveFlags = 0;
    std::uint32_t contents = 0;
    float eyeHeight = 0.0f;
    std::uint16_t controlBits = 0;
    std::uint16_t touchedCount = 0;
    BASEWORLDACTOR* touched[TOUCHLIST::Capacity]{};
};

// What a sweep hit: the plane facing the start, where the box's origin stopped, the
// engine actor or model (either may be null) and the contents there.
struct MOVEHIT {
    kvVector3 normal{0, 0, 0};
    float dist = 0.0f;
    kvVector3 impact{0, 0, 0};
    kvWorld_Model* model = nullptr;
    kvActor* actor = nullptr;
    std::uint32_t contents = 0;
};

class MOVINGOBJECT : public NETOBJECT {
public:
    // Sweep settings of the movement step.
    static constexpr std::uint32_t SweepMask = 67;
    static constexpr std::int32_t SweepFlags = 6;
    static constexpr std::uint32_t SweepUserFlags = 1;
    static constexpr int MaxHitsPerStep = 5;  // the next one ends the step standing
    static constexpr float GroundProbeDepth = 30.0f;

    MOVINGOBJECT(HOSTCONTEXT* context, std::uint16_t networkClass);
    ~MOVINGOBJECT() override = default;

    // The movement step; move is the displacement per second (normally the velocity).
    virtual void UpdateMovement(float unused, float dt, kvVector3 move);
    // 0 slide, 1 stop the step, 2 the position was set here (keep the velocity).
    virtual std::int32_t OnCollision(const MOVEHIT& hit);
    // The flags field of a collision record: 2 when its bit 0 is set, else 0.
    virtual std::int32_t GetCollisionMode(std::uint32_t recordFlags);
    virtual void ApplyGravityAndFriction(float dt, float gravity);

    std::uint16_t ResetMoveState();
    std::uint16_t SetMoveFlags(std::uint16_t bits);  // answers MOVEFLAG_KEPT
    void ClearFlags(std::uint16_t bits) { moveFlags = static_cast<std::uint16_t>(moveFlags & ~bits); }
    virtual void SetMoveState(const MOVESTATE& state);
    virtual void GetMoveState(MOVESTATE* out) const;

    // Out record of a terrain world's edge: where to arrive, a cleared vector, -1, the
    // target world id, -1.
    struct WORLDCHANGE {
        kvVector3 position{0, 0, 0};
        kvVector3 vector{0, 0, 0};
        std::int32_t valueA = -1;
        std::int32_t worldId = -1;
        std::int32_t valueB = -1;
    };
    // True when p has left a terrain world towards a neighbour that the WorldInfo table
    // knows; p is clamped to the terrain's edge on any terrain world side crossing.
    bool CheckTerrainWorldChange(kvVector3* p, WORLDCHANGE* out) const;

    std::uint16_t GetMoveFlags() const { return moveFlags; }
    std::uint16_t GetPreviousMoveFlags() const { return previousMoveFlags; }
    std::uint32_t GetContents() const { return contents; }
    float GetStepTime() const { return stepTime; }
    const TOUCHLIST& GetTouched() const { return touched; }
    void SetSlopeFlag(BYTE value) { slopeFlag = value; }
    // The engine actor that stands for this object; the sweeps pass it by.
    void SetEngineActor(kvActor* actor) { engineActor = actor; }
    kvActor* GetEngineActor() const { return engineActor; }
    void SetBox(const kvVector3& minimum, const kvVector3& maximum) {
        boxMin = minimum;
        boxMax = maximum;
    }
    void SetLastValidPosition(const kvVector3& p) { lastValidPosition = p; }
    const kvVector3& GetLastValidPosition() const { return lastValidPosition; }

    // The world actor that owns an engine actor or model: their user data. Null for the
    // static world (model 0) and for what nobody owns.
    static BASEWORLDACTOR* OwnerOf(kvWorld_Model* model, kvActor* actor);
    // The box swept from start to end with this object's filter; true on a hit.
    bool Sweep(const kvVector3& start, const kvVector3& end, std::int32_t collideFlags, bool filtered,
               MOVEHIT* hit) const;
    // Whether the box at p lies in solid contents.
    bool InSolid(const kvVector3& p) const;

protected:
    kvWorld* GetEngineWorld() const;

    float stepTime = 0.0f;
    std::uint16_t moveFlags = 0;
    std::uint16_t previousMoveFlags = 0;
    std::uint32_t contents = 0;
    BYTE slopeFlag = 0;  // bit 0: any slope counts as ground
    TOUCHLIST touched;
    std::int32_t reserved0 = 0;
    std::int32_t reserved1 = 0;
    kvActor* engineActor = nullptr;
};
