// The effects that act around their carrier or on its state: the nine spheres that pulse
// a damage record over everyone near the carrier, the heal and the nanite heal, stun,
// contamination, the light and stealth. What stun, contamination and stealth change on
// the carrier their destructors undo. PLAYERTEMPEFFECT::Create makes them by code.
#pragma once

#include <cstdint>

#include "worldactor/shot/playertempeffect.h"

class BASEWORLDACTOR;

// A sphere's pulse and look.
struct SPHEREPARAMS {
    std::uint16_t damageId;
    float factorScale;    // DmgFac = Strength x this
    BYTE damageType;
    float rangeDivisor;   // R = min(S / divisor, rangeCap) x 768 + 256
    float rangeCap;
    bool carrierReceives;
    float pulseInterval;
    float drawInterval;
    int particleCount;
    std::uint16_t kinds[2];  // 0: no second particle
    float sizes[2];
    std::uint32_t lifetimes[2];
    float lights[2];
    kvVector3 velocity;
    float colour[4];
};

class SPHEREEFFECT : public PLAYERTEMPEFFECT {
public:
    static constexpr int MaxReceivers = 16;
    // Type bits of what a pulse passes over: moving models, world objects, shots.
    static constexpr std::uint16_t Skipped = 0x31;

    SPHEREEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* target,
                 std::uint32_t applierId, std::uint16_t weaponId, const SPHEREPARAMS& params);
    // The pulse range of the strength, a Manhattan distance.
    float Range() const;
    void Process(float time, float step) override;
    void Draw(float time, float step, const kvVector3& carrierPosition, ACTOROBJECT* animated) override;

    float PulseTimer;
    float DrawTimer;
    const SPHEREPARAMS& Params;
};

class HEALSPHERE : public SPHEREEFFECT {
public:
    HEALSPHERE(HOSTCONTEXT*, BYTE, float, float, PLAYER*, std::uint32_t, std::uint16_t);
};
class DEFLECTORSPHERE : public SPHEREEFFECT {
public:
    DEFLECTORSPHERE(HOSTCONTEXT*, BYTE, float, float, PLAYER*, std::uint32_t, std::uint16_t);
};
class ABSORBERSPHERE : public SPHEREEFFECT {
public:
    ABSORBERSPHERE(HOSTCONTEXT*, BYTE, float, float, PLAYER*, std::uint32_t, std::uint16_t);
};
class PROTECTORSPHERE : public SPHEREEFFECT {
public:
    PROTECTORSPHERE(HOSTCONTEXT*, BYTE, float, float, PLAYER*, std::uint32_t, std::uint16_t);
};
class STUNSPHERE : public SPHEREEFFECT {
public:
    STUNSPHERE(HOSTCONTEXT*, BYTE, float, float, PLAYER*, std::uint32_t, std::uint16_t);
};
class DAMAGEBOOSTSPHERE : public SPHEREEFFECT {
public:
    DAMAGEBOOSTSPHERE(HOSTCONTEXT*, BYTE, float, float, PLAYER*, std::uint32_t, std::uint16_t);
};
class ANTIPOISONSPHERE : public SPHEREEFFECT {
public:
    ANTIPOISONSPHERE(HOSTCONTEXT*, BYTE, float, float, PLAYER*, std::uint32_t, std::uint16_t);
};
class CATHARSISSPHERE : public SPHEREEFFECT {
public:
    CATHARSISSPHERE(HOSTCONTEXT*, BYTE, float, float, PLAYER*, std::uint32_t, std::uint16_t);
};
class TRUESIGHTSPHERE : public SPHEREEFFECT {
public:
    TRUESIGHTSPHERE(HOSTCONTEXT*, BYTE, float, float, PLAYER*, std::uint32_t, std::uint16_t);
};

class HEALTEMPEFFECT : public PLAYERTEMPEFFECT {
public:
    HEALTEMPEFFECT(HOSTCONTEXT*, BYTE, float, float, PLAYER*, std::uint32_t, std::uint16_t);
    void Process(float time, float step) override;
    void Draw(float time, float step, const kvVector3& carrierPosition, ACTOROBJECT* animated) override;

    float PulseTimer = 2.0f;
    float DrawTimer = 0.1f;
    BYTE SelfHeal = 0;
};

class NANITEEFFECTHEAL : public PLAYERTEMPEFFECT {
public:
    NANITEEFFECTHEAL(HOSTCONTEXT*, BYTE, float, float, PLAYER*, std::uint32_t, std::uint16_t);
    void Process(float time, float step) override;
    void Draw(float time, float step, const kvVector3& carrierPosition, ACTOROBJECT* animated) override;
    // The height aimed at: the zone with the lowest share of its health, for the carrier's
    // answers to messages 186 and 26; 0 without them or without any total health.
    float ChooseHealHeight(BASEWORLDACTOR* carrier) const;

    float PulseTimer = 2.0f;
    float DrawTimer = 0.0f;
    float HealHeight = 0.0f;
};

class STUNTEMPEFFECT : public PLAYERTEMPEFFECT {
public:
    STUNTEMPEFFECT(HOSTCONTEXT*, BYTE, float, float, PLAYER*, std::uint32_t, std::uint16_t);
    ~STUNTEMPEFFECT() override;
    // 0.86 at 100, 0.98 at 0, never below 0 nor above 1.
    static float SpeedOf(float strength);
    void Process(float time, float step) override;
    void Draw(float time, float step, const kvVector3& carrierPosition, ACTOROBJECT* animated) override;

    float PulseTimer = 2.0f;
    float DrawTimer = 0.2f;
    float SpeedFactor;
};

class CONTAMINATIONTEMPEFFECT : public PLAYERTEMPEFFECT {
public:
    CONTAMINATIONTEMPEFFECT(HOSTCONTEXT*, BYTE, float, float, PLAYER*, std::uint32_t, std::uint16_t);
    ~CONTAMINATIONTEMPEFFECT() override;
    void Process(float time, float step) override;
    void Draw(float time, float step, const kvVector3& carrierPosition, ACTOROBJECT* animated) override;

    float PulseTimer = 2.0f;
    float DrawTimer = 0.2f;
};

class LIGHTTEMPEFFECT : public PLAYERTEMPEFFECT {
public:
    LIGHTTEMPEFFECT(HOSTCONTEXT*, BYTE, float, float, PLAYER*, std::uint32_t, std::uint16_t);
    // 200 up to strength 2, then 100 per unit, past 400 a third as fast up to 500.
    static float RadiusOf(float strength);
    void Draw(float time, float step, const kvVector3& carrierPosition, ACTOROBJECT* animated) override;
};

class STEALTHTEMPEFFECT : public PLAYERTEMPEFFECT {
public:
    STEALTHTEMPEFFECT(HOSTCONTEXT*, BYTE, float, float, PLAYER*, std::uint32_t, std::uint16_t);
    ~STEALTHTEMPEFFECT() override;
    void Draw(float time, float step, const kvVector3& carrierPosition, ACTOROBJECT* animated) override;

    float DrawTimer = 0.0f;
    float StealthFactor;
};

namespace tempeffect {
PLAYERTEMPEFFECT* MakeSphere(HOSTCONTEXT*, BYTE, float, float, PLAYER*, std::uint32_t, std::uint16_t);
PLAYERTEMPEFFECT* MakeHeal(HOSTCONTEXT*, BYTE, float, float, PLAYER*, std::uint32_t, std::uint16_t);
PLAYERTEMPEFFECT* MakeNaniteHeal(HOSTCONTEXT*, BYTE, float, float, PLAYER*, std::uint32_t, std::uint16_t);
PLAYERTEMPEFFECT* MakeStun(HOSTCONTEXT*, BYTE, float, float, PLAYER*, std::uint32_t, std::uint16_t);
PLAYERTEMPEFFECT* MakeContamination(HOSTCONTEXT*, BYTE, float, float, PLAYER*, std::uint32_t, std::uint16_t);
PLAYERTEMPEFFECT* MakeLight(HOSTCONTEXT*, BYTE, float, float, PLAYER*, std::uint32_t, std::uint16_t);
PLAYERTEMPEFFECT* MakeStealth(HOSTCONTEXT*, BYTE, float, float, PLAYER*, std::uint32_t, std::uint16_t);
}  // namespace tempeffect
