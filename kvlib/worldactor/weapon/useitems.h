// Tools and usable items: held and triggered like weapons, but an accepted trigger pull
// becomes one use (a throw, a launch, a placement, an injection) instead of a shot.
// USEITEM makes the use in the next Update after the class's own CanUse check;
// DELAYEDUSEITEM arms on the pull and uses a fixed delay later; STREAMUSEITEM keeps a
// running window open after each pull for the tools that work continuously.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "worldactor/weapon/pointweapon.h"
#include "worldactor/weapon/toolmessage.h"
#include "worldactor/weapon/weapon.h"

class USEITEM : public SINGLEOBJECTWEAPON {
public:
    // The aiming record's weapon classes of the use items.
    static constexpr BYTE AimingInjector = 1;
    static constexpr BYTE AimingThrown = 2;
    static constexpr BYTE AimingUseItem = 3;

    bool Update(float time, float dt, const kvVector3& ownerPosition, const kvVector3& ownerAngles) override;
    // Pulls of mode 1 and 16 (and mode 8 where the world is the authority) are first put
    // to CanUse; a refusal drops the pull without touching the trigger's clock.
    bool Shoot(float time, const kvVector3& origin, const kvVector3& direction, std::uint32_t target, BYTE flag,
               float aimQuality, float spread, BYTE mode, std::uint32_t seed) override;
    using WEAPON::Shoot;
    // 1005 (SetActionMods) here; the rest to the base.
    std::int32_t HandleMessage(std::uint32_t id, std::int32_t size, void* data) override;

    // One use: the shot transform's translation is where from, its forward the way;
    // target is the recorded shot target (1022 none).
    virtual void Use(float time, float dt, const kvTransform& shot, std::uint32_t target) = 0;
    // Whether a pull may become a use; angles are pitch and yaw in degrees.
    virtual bool CanUse(float time, const kvVector3& origin, const kvVector3& angles, std::uint32_t target) = 0;

    // The six action modifiers as SetActionMods stored them.
    float GetDmg() const { return dmg; }
    float GetAim() const { return aim; }
    float GetTrg() const { return trg; }
    float GetFrq() const { return frq; }
    float GetRng() const { return rng; }
    float GetHnd() const { return hnd; }
    float GetReceivedDmg() const { return receivedDmg; }
    float GetTimePerShot() const { return timePerShot; }
    float GetShotGap() const { return shotGap; }
    float GetLastShotTime() const { return lastShotTime; }

protected:
    USEITEM(std::uint16_t typeId, HOSTCONTEXT* context, PLAYER* owner);

    // The world decides here: a server, or a world that is not a client.
    bool HasAuthority() const;
    // Refusals every use item shares: not drawn (unless a scripted NPC holds it), put away.
    bool MayPull() const;
    // Mode after the CanUse check: the bits that let the base accept cleared on refusal.
    BYTE CheckedMode(float time, const kvVector3& origin, const kvVector3& direction, std::uint32_t target,
                     BYTE mode);
    // A pending pull becomes PrepareShot and Use.
    void UsePending(float time, float dt);
    // Message 1005's block: six f32 Dmg, Aim, Trg, Frq, Hnd, Rng, kept (receivedDmg too
    // when keepReceived); false for fewer than 24 bytes. Logs the title and the six.
    bool TakeActionMods(std::int32_t size, const void* data, const char* title, bool keepReceived);
    // Time per shot, shot gap and shot interval from the row and Frq, +0.05: the thrown
    // items', injectors' and (droneRule) drones' timing. A row without shots counts one.
    void ComputeTiming(bool droneRule);
    // Target minimum, maximum and speed from Trg and Aim.
    void ComputeTargeting(WEAPONAIMINGRECORD* aiming) const;
    // The drones' and thrown items' log lines of the aiming values.
    void LogAiming(const WEAPONAIMINGRECORD& aiming) const;
    std::int32_t SendAiming(const WEAPONAIMINGRECORD& aiming);
    // The tool message to the owner actor, for the other side's copy of this tool.
    std::int32_t SendToolMessage(BYTE kind, std::span<const std::byte> payload);
    // The built-in damage id from the Shots row of the row's first positive ammunition id.
    void TakeShotDamageId();
    // The custom block {owner pointer, i32 weapon type id, i32 custom kind}: null and
    // 32000 for a block of another size.
    static PLAYER* CustomOwner(std::span<const std::byte> record);
    static std::uint16_t CustomTypeId(std::span<const std::byte> record);

    float dmg = 0.0f;
    float aim = 0.0f;
    float trg = 0.0f;
    float frq = 0.0f;
    float rng = 0.0f;
    float hnd = 0.0f;
    float receivedDmg = 0.0f;
    float timePerShot = 0.0f;
    float shotGap = 0.0f;
};

class DELAYEDUSEITEM : public USEITEM {
public:
    bool Update(float time, float dt, const kvVector3& ownerPosition, const kvVector3& ownerAngles) override;
    // Arms; the use leaves from where the owner is when the delay has run out.
    bool Shoot(float time, const kvVector3& origin, const kvVector3& direction, std::uint32_t target, BYTE flag,
               float aimQuality, float spread, BYTE mode, std::uint32_t seed) override;
    using WEAPON::Shoot;

    bool IsArmed() const { return armed != 0; }
    float GetDelay() const { return delay; }
    float GetCountdown() const { return countdown; }

protected:
    DELAYEDUSEITEM(std::uint16_t typeId, HOSTCONTEXT* context, PLAYER* owner);

    BYTE armed = 0;
    float delay = 0.0f;
    float countdown = 0.0f;
    std::int32_t armedTarget = 0;
    BYTE armedFlag = 0;
    float armedQuality = 0.0f;
    float armedSpread = 0.0f;
    BYTE armedMode = 0;
    BYTE armedSeed = 0;
};

// Thrown items; the grenades' SetActionMods logs under this name.
class THROWITEM : public DELAYEDUSEITEM {
protected:
    using DELAYEDUSEITEM::DELAYEDUSEITEM;
};

class STREAMUSEITEM : public USEITEM {
public:
    static constexpr float DefaultExtension = 1.0f;
    static constexpr float StopBelow = 0.01f;

    bool Update(float time, float dt, const kvVector3& ownerPosition, const kvVector3& ownerAngles) override;

    bool IsRunning() const { return running != 0; }
    float GetRemainingTime() const { return remainingTime; }
    float GetExtension() const { return extension; }

protected:
    STREAMUSEITEM(std::uint16_t typeId, HOSTCONTEXT* context, PLAYER* owner);

    BYTE running = 0;
    float remainingTime = 0.0f;
    float extension = DefaultExtension;
};

// Custom kind 16, made from the 16-byte custom block: plays the weapon's fire effect at
// the use and applies the weapon's damage record to its own user.
class CUSTOMUSEITEMWEAPON : public USEITEM {
public:
    static constexpr std::uint32_t EffectCategory = 7;
    static constexpr std::uint32_t ParticleEffectType = 65579;

    CUSTOMUSEITEMWEAPON(HOSTCONTEXT* context, std::span<const std::byte> record, float creationTime);

    void Use(float time, float dt, const kvTransform& shot, std::uint32_t target) override;
    bool CanUse(float time, const kvVector3& origin, const kvVector3& angles, std::uint32_t target) override;
};

// The 48-byte block of the particle effect the custom use item plays.
struct USEITEMEFFECTBLOCK {
    const char* script = nullptr;
    kvVector3 position{0, 0, 0};
    kvVector3 first{0, 0, 0};
    kvVector3 second{0, 0, 0};
    float lifetime = 0.0f;
};
static_assert(sizeof(USEITEMEFFECTBLOCK) == 48 && offsetof(USEITEMEFFECTBLOCK, position) == 8 &&
              offsetof(USEITEMEFFECTBLOCK, lifetime) == 44);
