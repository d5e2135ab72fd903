// The firearms that shoot bullet-like shots: thin classes over the fire families, each
// with the hold offset that places its model. The shotgun sprays pellets, the fusion
// pistol fires two shots at once and the gatling pistol spins its barrel.
#pragma once

#include <cstdint>

#include "worldactor/weapon/pointweapon.h"

// Declares a class with nothing but a constructor, so firing and drawing are whatever the family
// does. A name added here also needs its constructor in the source file, either through the
// matching body macro or written out, as FUSIONRIFLE's is because it also sets drawn.
#define KV_BULLETFIREARM(NAME, FAMILY)                                                        \
    class NAME : public FAMILY {                                                              \
    public:                                                                                   \
        NAME(HOSTCONTEXT* context, void* owner, float creationTime, std::uint16_t weaponId); \
    };

KV_BULLETFIREARM(PISTOL, ONESHOTPOINTWEAPON)
KV_BULLETFIREARM(ASSRIFLE, BURSTPOINTWEAPON)
KV_BULLETFIREARM(PLASMA, BURSTPOINTWEAPON)
KV_BULLETFIREARM(ANCIENTRIFLE, ONESHOTPOINTWEAPON)
KV_BULLETFIREARM(NAILGUN, ONESHOTPOINTWEAPON)
KV_BULLETFIREARM(UZI, BURSTPOINTWEAPON)
KV_BULLETFIREARM(FUSIONRIFLE, ONESHOTPOINTWEAPON)
KV_BULLETFIREARM(PLASMAPISTOL, BURSTPOINTWEAPON)

#undef KV_BULLETFIREARM

class RIFLE : public MULTIPLESHOTPOINTWEAPON {
public:
    static constexpr std::uint32_t LeadShotType = 10;  // SMALLPISTOLSHOT
    static constexpr std::uint32_t PelletType = 17;    // SHOTGUNSHOT
    // Also spaces the fusion pistol's two shots, so a change here moves both weapons.
    static constexpr float PelletSpacing = 0.01f;      // seconds between the pellets' spawn times

    RIFLE(HOSTCONTEXT* context, void* owner, float creationTime, std::uint16_t weaponId);
    void Fire(float time, float dt, const kvTransform& shot, std::uint32_t target, BYTE targetHeight, BYTE freeShot,
              BYTE secondFlag) override;
};

class FUSIONPISTOL : public ONESHOTPOINTWEAPON {
public:
    static constexpr std::uint32_t TwinType = 527;  // FUSIONPISTOLSHOT

    FUSIONPISTOL(HOSTCONTEXT* context, void* owner, float creationTime, std::uint16_t weaponId);
    void Fire(float time, float dt, const kvTransform& shot, std::uint32_t target, BYTE targetHeight, BYTE freeShot,
              BYTE secondFlag) override;
};

// One shot from rest runs the barrel through all phases in 0.3 + 2.8 + 1.4 = 4.5 seconds. Fire
// only starts or prolongs the cycle; UpdateGfx alone lets time pass in it, so without frame
// updates the phase stands still.
class GATLINPISTOL : public BURSTPOINTWEAPON {
public:
    enum Phase : std::int32_t { Idle = 1, SpinningUp = 2, FullSpeed = 3, SpinningDown = 4 };
    static constexpr float SpinUpTime = 0.3f;
    // Counted from the last shot fired at full speed, since each such shot sets the timer back to
    // this value.
    static constexpr float FullSpeedTime = 2.8f;
    static constexpr float SpinDownTime = 1.4f;
    static constexpr float TopRate = 415.0f;  // degrees per second

    GATLINPISTOL(HOSTCONTEXT* context, void* owner, float creationTime, std::uint16_t weaponId);
    void Fire(float time, float dt, const kvTransform& shot, std::uint32_t target, BYTE targetHeight, BYTE freeShot,
              BYTE secondFlag) override;
    void UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) override;

    std::int32_t GetPhase() const { return phase; }
    float GetPhaseTimer() const { return phaseTimer; }
    float GetSpinRate() const { return spinRate; }

private:
    std::int32_t phase = Idle;
    // Seconds left in the current phase. It means nothing in Idle, where it may keep a small
    // negative rest; Fire sets it anew before it is read again.
    float phaseTimer = 0.0f;
    // Degrees per second, worked out again from phase and phaseTimer on each frame outside Idle,
    // so setting it elsewhere has no lasting effect.
    float spinRate = 0.0f;
};
