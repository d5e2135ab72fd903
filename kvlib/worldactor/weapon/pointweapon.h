// Firearms: weapons that turn an accepted trigger pull into shots from the muzzle along
// the view. POINTWEAPON turns the owner's action modifiers into aiming values and makes
// each shot; the four fire families differ in how a pull becomes shots over time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "worldactor/shot/shotrecords.h"
#include "worldactor/weapon/weapongfxmods.h"

namespace WeaponMessage {
constexpr std::uint32_t SetActionMods = Aim;  // seven f32: Dmg, Aim, Trg, Frq, Hnd, Rng, ammunition slot
constexpr std::int32_t ActionModsSize = 24;   // the slot at 24 is optional
}  // namespace WeaponMessage

namespace WeaponOwnerMessage {
constexpr std::uint32_t Aiming = 144;  // the 32-byte aiming record
}  // namespace WeaponOwnerMessage

// The block of owner message 144.
struct WEAPONAIMINGRECORD {
    float speedModifier = 0.0f;
    BYTE pointFlag = 1;
    BYTE rangeFlag = 0;
    BYTE reserved0[2] = {};
    float targetMinimum = 0.0f;
    float targetMaximum = 0.0f;
    float targetSpeed = 0.0f;
    float maxRange = 0.0f;
    float upthrow = 0.0f;
    BYTE weaponClass = 1;  // 1 point and sniper weapons, 2 range weapons
    BYTE reserved1[3] = {};
};
static_assert(sizeof(WEAPONAIMINGRECORD) == 32 && offsetof(WEAPONAIMINGRECORD, targetMinimum) == 8 &&
              offsetof(WEAPONAIMINGRECORD, upthrow) == 24 && offsetof(WEAPONAIMINGRECORD, weaponClass) == 28);

class POINTWEAPON : public WEAPONGFXMODS {
public:
    // Shot types of the ammunition and the world-actor types they spawn.
    static constexpr std::int32_t CustomShotType = -1;
    static constexpr std::int32_t FusionShotType = 11;
    static constexpr float SpeedModifier = 0.8f;

    std::int32_t HandleMessage(std::uint32_t id, std::int32_t size, void* data) override;

    // Makes the shot the shot transform aims (translation the muzzle, forward the way).
    virtual void Fire(float time, float dt, const kvTransform& shot, std::uint32_t target, BYTE targetHeight,
                      BYTE freeShot, BYTE secondFlag);
    // Recomputes the aiming values from the action modifiers; the owner's answer to 144.
    virtual std::int32_t ApplyActionMods(BYTE ammoSlot);

    // The world-actor type a shot type spawns; 0 when none (the custom type spawns by id).
    static std::uint32_t ShotTypeId(std::int32_t shotType, std::uint16_t shotId);

    float GetMaxRange() const { return maxRange; }
    float GetTimePerShot() const { return timePerShot; }
    float GetShotGap() const { return shotGap; }
    const float* GetActionMods() const { return mods; }

protected:
    POINTWEAPON(std::uint16_t typeId, HOSTCONTEXT* context, PLAYER* owner);

    // The aiming values of the modifiers and the ammunition in the slot, logged, not yet sent.
    WEAPONAIMINGRECORD ComputeActionMods(BYTE ammoSlot);
    std::int32_t SendAiming(WEAPONAIMINGRECORD aiming);

    // The hit roll: aiming only with a target and a successful roll.
    bool RollAim();
    // Prepares and fires one shot along origin and angles, aimed or free.
    void FireOne(float time, float dt, const kvVector3& origin, const kvVector3& angles, bool aiming);
    // The spawn record of a usual shot: flags, target, height, factor, range and ids.
    SHOTBULLETRECORD UsualRecord(const kvTransform& shot, std::uint32_t target, BYTE targetHeight, BYTE freeShot,
                                 BYTE secondFlag) const;
    bool SpawnShot(std::uint32_t typeId, float time, const SHOTBULLETRECORD& record);
    // The shot count as the timing formulas use it: at least 1.
    std::int32_t TimingShotCount() const;
    // Message 1005's block: keeps the six modifiers and gives the ammunition slot; false
    // (nothing kept) for fewer than 24 bytes. The log's first line is the title.
    bool TakeActionMods(std::int32_t size, const void* data, const char* title, BYTE* slot);
    // Damage factor and timing from the modifiers, and the aiming record they give with
    // the target minimum kept at least minimumFloor x the row's; the range is left to the
    // caller.
    WEAPONAIMINGRECORD ModifiedValues(float minimumFloor);
    void LogAiming(const WEAPONAIMINGRECORD& aiming) const;
    // The row's range in world units under the range modifier (at most 1.25).
    float ModifiedRange() const;
    // The custom block {owner pointer, i32 weapon type id, i32 custom kind}.
    static PLAYER* CustomOwner(std::span<const std::byte> record);
    static std::uint16_t CustomTypeId(std::span<const std::byte> record);

    float mods[6] = {0, 0, 0, 0, 0, 0};  // Dmg, Aim, Trg, Frq, Hnd, Rng
    float timePerShot = 0.0f;
    float shotGap = 0.0f;
    float maxRange = 0.0f;
};

class ONESHOTPOINTWEAPON : public POINTWEAPON {
public:
    bool Update(float time, float dt, const kvVector3& position, const kvVector3& angles) override;

protected:
    using POINTWEAPON::POINTWEAPON;
};

class MULTIPLESHOTPOINTWEAPON : public POINTWEAPON {
public:
    bool Update(float time, float dt, const kvVector3& position, const kvVector3& angles) override;

protected:
    using POINTWEAPON::POINTWEAPON;
};

class BURSTPOINTWEAPON : public POINTWEAPON {
public:
    bool Update(float time, float dt, const kvVector3& position, const kvVector3& angles) override;
    bool BurstRunning() const { return burstRunning != 0; }
    std::int32_t GetShotsPending() const { return shotsPending; }

protected:
    BURSTPOINTWEAPON(std::uint16_t typeId, HOSTCONTEXT* context, PLAYER* owner);

    BYTE burstRunning = 0;
    std::int32_t shotsPending = 0;
    std::int32_t shotsPerTrigger = 0;
};

class STREAMPOINTWEAPON : public POINTWEAPON {
public:
    bool Update(float time, float dt, const kvVector3& position, const kvVector3& angles) override;
    bool StreamRunning() const { return streamRunning != 0; }
    std::int32_t GetTicksPending() const { return ticksPending; }
    float GetTickInterval() const { return tickInterval; }

protected:
    STREAMPOINTWEAPON(std::uint16_t typeId, HOSTCONTEXT* context, PLAYER* owner);

    BYTE streamRunning = 0;
    std::int32_t ticksPending = 0;
    float tickInterval = 0.0f;
    BYTE beamHit = 0;
};

// The custom firearms a weapon definition picks by kind (2, 3, 4), made from the 16-byte
// custom block {owner pointer, i32 weapon type id, i32 custom kind}.

class CUSTOMSINGLEPOINTWEAPON : public ONESHOTPOINTWEAPON {
public:
    CUSTOMSINGLEPOINTWEAPON(HOSTCONTEXT* context, std::span<const std::byte> record, float creationTime);
};

class CUSTOMBURSTPOINTWEAPON : public BURSTPOINTWEAPON {
public:
    CUSTOMBURSTPOINTWEAPON(HOSTCONTEXT* context, std::span<const std::byte> record, float creationTime);
};

class CUSTOMSTREAMPOINTWEAPON : public STREAMPOINTWEAPON {
public:
    CUSTOMSTREAMPOINTWEAPON(HOSTCONTEXT* context, std::span<const std::byte> record, float creationTime);
};
