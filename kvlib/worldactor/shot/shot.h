// The base of every projectile world actor: the shot's damage identity and what it keeps
// of its Shots row, its optional dynamic light, the one world trace that finds what a
// segment hits and hands the damage records to the world manager, and the removal that
// the families queue when a shot has ended. How a shot flies belongs to its family.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/World/collision.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "worldactor/shot/shotrecords.h"

struct HOSTCONTEXT;
struct NETMESSAGE;
struct DynamicLight;
struct kvWorld;
class WORLDGFX;

// What a shot keeps of its Shots row. The effect names stay owned by the definitions.
struct ShotInfo {
    std::int32_t damageId = 0;
    float mass = 0.0f;
    float radius = 0.0f;
    float speed = 0.0f;
    std::int32_t hitSoundId = 0;
    const char* frameFx = "";
    const char* hitFx = "";
};

// Which engine actors a shot's trace may hit: without the filter-mode flag none of the
// shooter's (every world actor whose id has the shot's owner bits: the shooter and its
// other shots), with it all but the shot itself. Models and engine actors of no world
// actor are always hit.
class SHOTHITFILTER {
public:
    SHOTHITFILTER(const BASEWORLDACTOR* shot, std::uint32_t flags) : shot(shot), flags(flags) {}
    bool Hits(const BASEWORLDACTOR* owner) const;
    bool Hits(const kvActor* actor) const;
    // The engine's filter callback; context is a SHOTHITFILTER.
    static std::int32_t Test(kvWorld_Model* model, kvActor* actor, void* context);

private:
    const BASEWORLDACTOR* shot;
    std::uint32_t flags;
};

class SHOT : public BASEWORLDACTOR {
public:
    // Hit flags: the row's "HitFlags" and the flags of TraceImpact.
    static constexpr std::uint32_t HitArea = 0x01;        // damage all in the blast radius
    static constexpr std::uint32_t HitInert = 0x02;       // no actor is affected (but on floors)
    static constexpr std::uint32_t HitFilterSelf = 0x04;  // only the shot itself is passed through
    static constexpr std::uint32_t HitFromStart = 0x08;   // damage is routed from the trace's start
    static constexpr std::uint32_t HitDirect = 0x10;      // damage the actor hit

    // Result bits of TraceImpact.
    static constexpr std::uint16_t TraceSurface = 0x01;   // hit; the impact moved 1 unit out
    static constexpr std::uint16_t TraceActor = 0x02;     // an actor was hit and handed out
    static constexpr std::uint16_t TraceDamaged = 0x04;   // direct damage was accepted
    static constexpr std::uint16_t TraceAbsorbed = 0x08;  // the impact lies in absorbing contents

    static constexpr std::uint16_t ShotTypeMask = 32;
    static constexpr std::uint32_t ContentsMask = 0x20043;
    static constexpr std::int32_t CollideFlags = 7;
    static constexpr std::uint32_t UserFlags = 2;
    static constexpr std::uint32_t AbsorbingContents = 0x20000;
    static constexpr float FloorNormalY = 0.707f;
    static constexpr std::uint32_t MsgActsFor = 8025;  // query 25: who acts for the shooter
    static constexpr std::uint16_t QueryActsFor = 25;

    // Throws EXCEPTION "SHOT : ShotInfo not found (ShotID=%d)" without a Shots row. A
    // damage id of 0 takes the row's.
    SHOT(HOSTCONTEXT* context, std::uint16_t shotId, float damageFactor, std::uint16_t damageId,
         std::uint16_t weaponId);
    ~SHOT() override;  // the light goes with the shot

    // Traces start..end and handles the impact; answers the result bits. Without an
    // impact nothing is changed. The collision record holds the true impact on return.
    std::uint16_t TraceImpact(const kvVector3& start, const kvVector3& end, BASEWORLDACTOR** hitActor,
                              kvCollisionInfo* collision, std::uint32_t flags);

    // Stores the light's colour and radius; false when effects are off or no light is free.
    bool CreateLight(float red, float green, float blue, float radius);
    bool UpdateLight(const kvVector3& at);
    bool RemoveLight();

    // The shooter: the actor of the shot id's low 10 bits, or null when it has left.
    BASEWORLDACTOR* GetShooter() const;
    // Who the damage records name: the shooter, or the actor it answers query 25 with
    // (null when that one does not exist). Only meaningful while the shooter exists.
    BASEWORLDACTOR* GetApplier(BASEWORLDACTOR* shooter) const;

    // Marks the shot finished and queues it for removal from its world (once).
    void QueueRemoval();

    bool IsFinished() const { return finished != 0; }
    void SetFinished() { finished = 1; }
    const ShotInfo& GetShotInfo() const { return *info; }
    std::uint16_t GetWeaponId() const { return weaponId; }
    std::uint16_t GetShotId() const { return shotId; }
    std::uint16_t GetDamageId() const { return damageId; }
    float GetDamageFactor() const { return damageFactor; }
    std::uint32_t GetHitFlags() const { return hitFlags; }
    BYTE GetFreeShotFlag() const { return freeShot; }
    BYTE GetSecondFlag() const { return secondFlag; }
    void SetRecordFlags(BYTE free, BYTE second) {
        freeShot = free;
        secondFlag = second;
    }
    float GetClock() const { return timeA; }
    void SetClock(float seconds) { timeA = seconds; }
    bool HasLight() const { return light != nullptr; }
    float GetLightRadius() const { return lightRadius; }
    const float* GetLightColour() const { return lightColour; }
    const float* GetDefinitionLightColour() const { return definitionColour; }

    static constexpr std::uint32_t MsgCameraShake = 30;  // to the controlled player: {point, radius, strength}

protected:
    kvWorld* EngineWorld() const;
    bool EffectsOn() const;
    // Impact effects the families share; each does nothing with effects off.
    void CameraShake(const kvVector3& at, float radius, float strength) const;
    void Sound(std::uint16_t soundId, std::uint16_t kind, const kvVector3& at, float radius, float volume = 1.0f,
               float pitch = 1.0f) const;
    // A world effect made from its creation record and handed to the world; null with
    // effects off or when the world takes none.
    WORLDGFX* AddEffect(std::uint32_t typeId, const void* record, std::int32_t size) const;
    bool PlaysAuthority() const;
    // The state updates of the shots that lie still (fields, mines). A type-17 update's
    // state after its 6-byte header, or null when the message is no such update, is too
    // short (logged) or comes from another station to the authority, whose copy is the
    // true one; size gets the state's length.
    const BYTE* UpdateState(const NETMESSAGE* message, std::int32_t* size) const;
    // The state to one station, or with 255 to the stations whose areas hold the shot.
    void SendState(BYTE station, std::uint16_t classId, const BYTE* state, std::int32_t size,
                   std::uint16_t flags) const;

    BYTE finished = 0;
    std::unique_ptr<ShotInfo> info;
    std::uint16_t weaponId = 0;
    std::uint16_t shotId = 0;
    std::uint16_t damageId = 0;
    BYTE freeShot = 0;
    BYTE secondFlag = 0;
    float damageFactor = 0.0f;
    float lightRadius = 0.0f;
    float lightColour[4] = {0, 0, 0, 0};
    DynamicLight* light = nullptr;
    kvWorld* lightWorld = nullptr;  // the world the light was taken from
    std::uint32_t hitFlags = 0;
    float definitionColour[3] = {0, 0, 0};
    bool removalQueued = false;
};
