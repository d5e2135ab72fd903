// Items that put a new world actor into the world when used: drone items launch a
// remote-controlled drone in front of the player, hand grenades are thrown a short delay
// after the pull and fly as grenade shots. Only the authority spawns them; a mirrored
// client gets the new actor from the world's updates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "worldactor/shot/shotrecords.h"
#include "worldactor/weapon/useitems.h"

class BASEWORLDACTOR;

// The 64-byte drone record: the range launch record, 4 bytes 0, then the owner actor's
// address. It holds a pointer, so it is only ever made in the process that spawns the
// drone and never taken from the wire.
struct DRONESPAWNRECORD {
    static constexpr std::size_t Size = 64;

    SHOTRANGELAUNCHRECORD launch;
    BASEWORLDACTOR* owner = nullptr;  // 56
};
std::vector<std::byte> WriteDroneSpawnRecord(const DRONESPAWNRECORD& record);

class DRONEITEM : public USEITEM {
public:
    static constexpr float CheckGap = 1.0f;
    static constexpr float LaunchDistance = 30.0f;
    static constexpr float RayReach = 40.0f;
    static constexpr float BoxHalf = 20.0f;
    static constexpr std::uint32_t RayContents = 0x2000C3;
    static constexpr std::uint32_t BlockingContents = 0x43;
    static constexpr std::uint32_t FirstId = 982;
    static constexpr std::uint32_t LastTakenId = 255;  // reached: no id left
    static constexpr std::uint32_t InfoText = 32;      // to the owner actor: text 100 of group 6
    static constexpr float MaxRangeFactor = 1.25f;

    std::int32_t HandleMessage(std::uint32_t id, std::int32_t size, void* data) override;
    void Use(float time, float dt, const kvTransform& shot, std::uint32_t target) override;
    // At most one check a second; the launch space in front must be free.
    bool CanUse(float time, const kvVector3& origin, const kvVector3& angles, std::uint32_t target) override;

    std::int32_t GetDroneType() const { return droneType; }
    float GetDroneRange() const { return droneRange; }
    float GetLastCheckTime() const { return lastCheckTime; }

protected:
    DRONEITEM(std::uint16_t typeId, HOSTCONTEXT* context, PLAYER* owner, std::int32_t droneType);

    // Tells the player the drone has no room (not on a server); always false.
    bool RefuseLaunch();

    std::int32_t droneType = 0;
    float droneRange = 0.0f;
    float lastCheckTime = 0.0f;
};

#define KV_DRONE_CLASS(NAME, TYPE)                                                    \
    class NAME : public DRONEITEM {                                                   \
    public:                                                                           \
        static constexpr std::int32_t DroneType = TYPE;                               \
        NAME(HOSTCONTEXT* context, void* owner, float creationTime, std::uint16_t typeId); \
    };

KV_DRONE_CLASS(SPYDRONE, 41)
KV_DRONE_CLASS(LASERDRONEITEM, 42)
KV_DRONE_CLASS(KAMIKAZEDRONE, 43)
KV_DRONE_CLASS(GATLINGDRONE, 52)
KV_DRONE_CLASS(DOUBLELASERDRONE, 53)
KV_DRONE_CLASS(MINIROCKETDRONE, 54)

#undef KV_DRONE_CLASS

// Custom kind 14: a spy drone that uses no ammunition, psi or stamina; its models come
// with its first Activate.
class CUSTOMDRONEWEAPON : public DRONEITEM {
public:
    static constexpr std::int32_t DroneType = 41;
    CUSTOMDRONEWEAPON(HOSTCONTEXT* context, std::span<const std::byte> record, float creationTime);
};

class HANDGRENADES : public THROWITEM {
public:
    static constexpr std::uint16_t GrenadeType = 34;
    static constexpr float FuseDelay = 0.2f;
    static constexpr float ThrowSpeed = 15.0f;
    static constexpr float RecordReserve = 50.0f;

    HANDGRENADES(HOSTCONTEXT* context, void* owner, float creationTime, std::uint16_t typeId);

    std::int32_t HandleMessage(std::uint32_t id, std::int32_t size, void* data) override;
    void Use(float time, float dt, const kvTransform& shot, std::uint32_t target) override;
    bool CanUse(float, const kvVector3&, const kvVector3&, std::uint32_t) override { return true; }

    float GetThrowRange() const { return throwRange; }

protected:
    std::uint16_t grenadeType = GrenadeType;
    float throwRange = 0.0f;
};

class TRASHHANDGRENADES : public HANDGRENADES {
public:
    using HANDGRENADES::HANDGRENADES;
};
