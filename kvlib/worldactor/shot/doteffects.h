// The effects that hurt their carrier over time or change the damage it takes: poison,
// burn, energy and x-ray ticks, the three shields, the six nanite protections with the
// nanite activity, and the damage boost. PLAYERTEMPEFFECT::Create makes them by code.
#pragma once

#include <cstdint>

#include "worldactor/shot/playertempeffect.h"

class BASEWORLDACTOR;

class DAMAGEOVERTIMETEMPEFFECTBASE : public PLAYERTEMPEFFECT {
public:
    static constexpr float Interval = 2.0f;

    DAMAGEOVERTIMETEMPEFFECTBASE(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* target,
                                 std::uint32_t applierId, std::uint16_t weaponId, std::int32_t damageId,
                                 float drawInterval);
    // Every TickInterval from one interval on: the row DotDmgID at Strength, over time.
    void Process(float time, float step) override;
    using PLAYERTEMPEFFECT::RandomInt;

    float PulseTimer = Interval;
    BASEWORLDACTOR* carrier;  // taken at creation
    float TickInterval = Interval;
    std::int32_t DotDmgID;
    float DrawTimer;

protected:
    // True when the refresh is due (and restarts it); a carrier without a body shows nothing.
    bool DrawDue(float step);
    float drawInterval;
};

class POISONTEMPEFFECT : public DAMAGEOVERTIMETEMPEFFECTBASE {
public:
    POISONTEMPEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* target,
                     std::uint32_t applierId, std::uint16_t weaponId);
    void Draw(float time, float step, const kvVector3& carrierPosition, ACTOROBJECT* animated) override;
};

class BURNTEMPEFFECT : public DAMAGEOVERTIMETEMPEFFECTBASE {
public:
    BURNTEMPEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* target,
                   std::uint32_t applierId, std::uint16_t weaponId);
    void Draw(float time, float step, const kvVector3& carrierPosition, ACTOROBJECT* animated) override;
    // Faint in the own first-person view, denser from outside, full on everyone else.
    float ParticleAlpha() const;
};

class ENERGYTEMPEFFECT : public DAMAGEOVERTIMETEMPEFFECTBASE {
public:
    ENERGYTEMPEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* target,
                     std::uint32_t applierId, std::uint16_t weaponId);
    void Draw(float time, float step, const kvVector3& carrierPosition, ACTOROBJECT* animated) override;
};

class XRAYTEMPEFFECT : public DAMAGEOVERTIMETEMPEFFECTBASE {
public:
    XRAYTEMPEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* target,
                   std::uint32_t applierId, std::uint16_t weaponId);
    void Draw(float time, float step, const kvVector3& carrierPosition, ACTOROBJECT* animated) override;
};

// A shield guards two damage kinds while its pool lasts.
class SHIELDEFFECT : public PLAYERTEMPEFFECT {
public:
    static constexpr float FlashTime = 0.5f;

    SHIELDEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* target,
                 std::uint32_t applierId, std::uint16_t weaponId, BYTE firstKind, BYTE secondKind);
    ~SHIELDEFFECT() override;
    // The pool a shield of the strength starts with.
    static float StartPool(float strength);

    bool ModifyDamage(DAMAGEINFO* damage, float time, float multipliers[DamageKinds]) override;
    void Draw(float time, float step, const kvVector3& carrierPosition, ACTOROBJECT* animated) override;
    // Drains the pool by the positive entries of the kind and, while some is left, scales
    // the kind's multiplier by 1 - strength / 100 held to 0..1.
    void Absorb(DAMAGEINFO* damage, float multipliers[DamageKinds], BYTE kind, float flashTime);

    BYTE SelfCastBonus = 0;
    float FlashTimer = FlashTime;
    void* Texture = nullptr;  // bank 1, index 0, held while the shield lives
    float Phase = 0.1f;
    float Spin = 0.1f;
    float Pool;
    BYTE Kinds[2];

protected:
    float colour[3] = {192, 192, 192};
    float spinScale = 1.0f;
};

class DEFLECTORTEMPEFFECT : public SHIELDEFFECT {
public:
    DEFLECTORTEMPEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* target,
                        std::uint32_t applierId, std::uint16_t weaponId);
};

class ABSORBERTEMPEFFECT : public SHIELDEFFECT {
public:
    ABSORBERTEMPEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* target,
                       std::uint32_t applierId, std::uint16_t weaponId);
};

class PROTECTORTEMPEFFECT : public SHIELDEFFECT {
public:
    PROTECTORTEMPEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* target,
                        std::uint32_t applierId, std::uint16_t weaponId);
};

// The nanite activity itself: it only says how strong it is.
class NANITEEFFECT : public PLAYERTEMPEFFECT {
public:
    NANITEEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* target,
                 std::uint32_t applierId, std::uint16_t weaponId);
    void Process(float time, float step) override;
};

struct NaniteShield {
    float FlashTimer = 0.0f;
    float HitHeight = 0.0f;
    float MaxReduction = 0.35f;
};

// A nanite protection of one damage kind; its strength wears as it reduces.
class NANITEPROTECTION : public PLAYERTEMPEFFECT, public NaniteShield {
public:
    static constexpr float StrengthCap = 4096.0f;
    static constexpr float FullStrength = 3840.0f;

    // code 31..36 gives the kind (1..6) and the setting of its reduction (360..365).
    NANITEPROTECTION(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* target,
                     std::uint32_t applierId, std::uint16_t weaponId);
    bool ModifyDamage(DAMAGEINFO* damage, float time, float multipliers[DamageKinds]) override;
    void Draw(float time, float step, const kvVector3& carrierPosition, ACTOROBJECT* animated) override;

    BYTE Kind;
};

class NANITEEFFECTFORCE : public NANITEPROTECTION {
    using NANITEPROTECTION::NANITEPROTECTION;
};
class NANITEEFFECTPIERCING : public NANITEPROTECTION {
    using NANITEPROTECTION::NANITEPROTECTION;
};
class NANITEEFFECTFIRE : public NANITEPROTECTION {
    using NANITEPROTECTION::NANITEPROTECTION;
};
class NANITEEFFECTENERGY : public NANITEPROTECTION {
    using NANITEPROTECTION::NANITEPROTECTION;
};
class NANITEEFFECTXRAY : public NANITEPROTECTION {
    using NANITEPROTECTION::NANITEPROTECTION;
};
class NANITEEFFECTPOISON : public NANITEPROTECTION {
    using NANITEPROTECTION::NANITEPROTECTION;
};

class DAMAGEBOOSTTEMPEFFECT : public PLAYERTEMPEFFECT {
public:
    DAMAGEBOOSTTEMPEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* target,
                          std::uint32_t applierId, std::uint16_t weaponId);
    // The boost of the strength: 1.22 at 100, 1.02 at 0.
    static float BoostFactor(float strength);
    bool ModifyDamage(DAMAGEINFO* damage, float time, float multipliers[DamageKinds]) override;
    void Draw(float time, float step, const kvVector3& carrierPosition, ACTOROBJECT* animated) override;

    float PulseTimer = 2.0f;  // above 0: the burst is still to come
    float DrawTimer = 0.4f;
};

// The makers of the type table.
namespace tempeffect {
PLAYERTEMPEFFECT* MakePoison(HOSTCONTEXT*, BYTE, float, float, PLAYER*, std::uint32_t, std::uint16_t);
PLAYERTEMPEFFECT* MakeBurn(HOSTCONTEXT*, BYTE, float, float, PLAYER*, std::uint32_t, std::uint16_t);
PLAYERTEMPEFFECT* MakeEnergy(HOSTCONTEXT*, BYTE, float, float, PLAYER*, std::uint32_t, std::uint16_t);
PLAYERTEMPEFFECT* MakeXRay(HOSTCONTEXT*, BYTE, float, float, PLAYER*, std::uint32_t, std::uint16_t);
PLAYERTEMPEFFECT* MakeDeflector(HOSTCONTEXT*, BYTE, float, float, PLAYER*, std::uint32_t, std::uint16_t);
PLAYERTEMPEFFECT* MakeAbsorber(HOSTCONTEXT*, BYTE, float, float, PLAYER*, std::uint32_t, std::uint16_t);
PLAYERTEMPEFFECT* MakeProtector(HOSTCONTEXT*, BYTE, float, float, PLAYER*, std::uint32_t, std::uint16_t);
PLAYERTEMPEFFECT* MakeNaniteActivity(HOSTCONTEXT*, BYTE, float, float, PLAYER*, std::uint32_t, std::uint16_t);
PLAYERTEMPEFFECT* MakeNaniteProtection(HOSTCONTEXT*, BYTE, float, float, PLAYER*, std::uint32_t, std::uint16_t);
PLAYERTEMPEFFECT* MakeDamageBoost(HOSTCONTEXT*, BYTE, float, float, PLAYER*, std::uint32_t, std::uint16_t);
}  // namespace tempeffect
