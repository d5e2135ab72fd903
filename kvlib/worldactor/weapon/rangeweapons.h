// Range weapons: launchers of the slow networked projectiles (rockets, grenades, ray-gun
// cannon bolts, the dummy range shot). A trigger pull becomes launches as a burst does,
// but each launch is a range shot made by the authority alone with a networked id; the
// clients get it as a world actor from its updates, so a pure client's weapon launches
// nothing itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "worldactor/weapon/pointweapon.h"

class RANGEWEAPON : public BURSTPOINTWEAPON {
protected:
    using BURSTPOINTWEAPON::BURSTPOINTWEAPON;
};

class ONESHOTRANGEWEAPON : public RANGEWEAPON {
public:
    // The shot types of the ammunition a range weapon launches.
    static constexpr std::int32_t RayGunCannonShotType = 13;
    static constexpr std::int32_t RocketShotType = 20;
    static constexpr std::int32_t DummyShotType = 21;
    static constexpr std::int32_t GrenadeShotTypes[] = {30, 31, 32};
    // Below the point weapons' 0.8: range weapons aim at smaller targets.
    static constexpr float TargetMinimumFloor = 0.6f;
    static constexpr float ExtraShotInterval = 0.05f;

    ~ONESHOTRANGEWEAPON() override = default;

    bool Update(float time, float dt, const kvVector3& position, const kvVector3& angles) override;
    std::int32_t HandleMessage(std::uint32_t id, std::int32_t size, void* data) override;
    void Fire(float time, float dt, const kvTransform& shot, std::uint32_t target, BYTE targetHeight, BYTE freeShot,
              BYTE secondFlag) override;
    // Fire without a target.
    virtual void FireUnaimed(float time, float dt, const kvTransform& shot, BYTE freeShot, BYTE secondFlag);

    // The world-actor type a range shot type launches; 0 for none.
    static std::uint32_t RangeShotTypeId(std::int32_t shotType);

    float GetRangeMaxRange() const { return rangeMaxRange; }

protected:
    ONESHOTRANGEWEAPON(std::uint16_t typeId, HOSTCONTEXT* context, PLAYER* owner);

    // A pure client leaves the launch to the authority.
    bool LaunchesHere() const;
    // The launch record of a range shot from the muzzle along the direction; the shot is
    // still, it takes its speed from its row.
    SHOTRANGELAUNCHRECORD LaunchRecord(const kvVector3& muzzle, kvVector3 direction, BYTE freeShot, BYTE secondFlag,
                                       float reserve) const;
    // Spawns the range shot of the type id with the launch record, networked.
    bool Launch(std::uint32_t typeId, float time, const SHOTRANGELAUNCHRECORD& record);

    float rangeMaxRange = 0.0f;
};

// The fixed classes, made with (context, owner, creation time, type id).

class LAUNCHER : public ONESHOTRANGEWEAPON {
public:
    static constexpr float BackBlastDistance = 20.0f;
    static constexpr float SmokeTime = 1.0f;
    static constexpr std::uint16_t SmokeKind = 7;

    LAUNCHER(HOSTCONTEXT* context, void* owner, float creationTime, std::uint16_t typeId);

    void UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) override;
    void Fire(float time, float dt, const kvTransform& shot, std::uint32_t target, BYTE targetHeight, BYTE freeShot,
              BYTE secondFlag) override;
    void FireUnaimed(float time, float dt, const kvTransform& shot, BYTE freeShot, BYTE secondFlag) override;

    bool HasBackBlast() const { return backBlastSet; }
    const kvVector3& GetBackBlastOrigin() const { return backBlastOrigin; }
    const kvVector3& GetBackBlastDirection() const { return backBlastDirection; }

private:
    void SetBackBlast(const kvTransform& shot);

    kvVector3 backBlastOrigin{0, 0, 0};
    kvVector3 backBlastDirection{0, 0, 0};
    bool backBlastSet = false;  // no smoke before the first launch
};

class FUSION : public ONESHOTRANGEWEAPON {
public:
    FUSION(HOSTCONTEXT* context, void* owner, float creationTime, std::uint16_t typeId);
};

class GRENADETHROWER : public ONESHOTRANGEWEAPON {
public:
    GRENADETHROWER(HOSTCONTEXT* context, void* owner, float creationTime, std::uint16_t typeId);
};

class RAYGUNCANNON : public ONESHOTRANGEWEAPON {
public:
    RAYGUNCANNON(HOSTCONTEXT* context, void* owner, float creationTime, std::uint16_t typeId);
};

// Custom kind 5, made from the 16-byte custom block.
class CUSTOMONESHOTRANGEWEAPON : public ONESHOTRANGEWEAPON {
public:
    CUSTOMONESHOTRANGEWEAPON(HOSTCONTEXT* context, std::span<const std::byte> record, float creationTime);
};
