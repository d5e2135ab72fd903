// One running effect on a player (a shield, a damage over time, a heal, a sphere, a light,
// stealth, a nanite protection): a node of the carrier's effect list, made by type code
// through PLAYERTEMPEFFECT::Create and driven by the carrier every frame. Deleting a node
// unlinks it from the list. The base does nothing; the classes of the type table act.
#pragma once

#include <cstdint>
#include <random>

#include "base/list.h"
#include "engine/Engine/vecmath.h"
#include "platform/win32/types.h"

struct DynamicLight;
struct HOSTCONTEXT;
struct kvWorld;
class ACTOROBJECT;
class DAMAGEINFO;
class PLAYER;

class PLAYERTEMPEFFECT : public LIST {
public:
    // EffectFlags: which of the operations the carrier runs.
    static constexpr BYTE FlagProcess = 0x1;
    static constexpr BYTE FlagDraw = 0x2;
    static constexpr BYTE FlagModifyDamage = 0x4;
    static constexpr BYTE FlagsAll = FlagProcess | FlagDraw | FlagModifyDamage;
    static constexpr int DamageKinds = 8;  // entries of the incoming multipliers
    static constexpr float NaniteLogCap = 4096.0f;

    // How a code's class is made.
    using Maker = PLAYERTEMPEFFECT* (*)(HOSTCONTEXT* context, BYTE type, float strength, float duration,
                                        PLAYER* target, std::uint32_t applierId, std::uint16_t weaponId);
    // A row of the factory's type table. Timers below 0: the class has none.
    struct TypeInfo {
        BYTE code;
        const char* className;
        const char* baseName;
        float pulseTimer;
        float drawTimer;
        BYTE flags;
        const char* createdLine;  // debugger line at creation with the strength, or null
        bool capsLoggedStrength;  // the line shows min(strength, NaniteLogCap)
        Maker make;               // null: made as a plain effect
    };

    PLAYERTEMPEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* target,
                     std::uint32_t applierId, std::uint16_t weaponId);
    ~PLAYERTEMPEFFECT() override;
    PLAYERTEMPEFFECT(const PLAYERTEMPEFFECT&) = delete;
    PLAYERTEMPEFFECT& operator=(const PLAYERTEMPEFFECT&) = delete;

    // The effect of the code's low byte; codes without a row make a plain effect. Null for
    // a strength or duration that is not finite, or when allocation fails.
    static PLAYERTEMPEFFECT* Create(HOSTCONTEXT* context, std::uint32_t typeCode, float strength, float duration,
                                    PLAYER* target, std::uint32_t applierId, std::uint16_t weaponId);
    // The table row of the code; null for the codes that make plain effects.
    static const TypeInfo* FindTypeInfo(BYTE code);
    static bool IsShieldType(BYTE code) { return code == 3 || code == 12 || code == 20; }

    // Authoritative work (ticks, pulses).
    virtual void Process(float time, float step);
    // Particles, lights, quads; the animated actor may be null.
    virtual void Draw(float time, float step, const kvVector3& carrierPosition, ACTOROBJECT* animated);
    // May scale the multipliers (one per damage kind); true when it took part.
    virtual bool ModifyDamage(DAMAGEINFO* damage, float time, float multipliers[DamageKinds]);

    // A random bone of the carrier for particles: a biped bone until one lookup fails,
    // then the generic ones. The bone's world transform goes to out.
    bool FindEffectBone(ACTOROBJECT* animated, kvTransform& out);

    HOSTCONTEXT* context;
    PLAYER* Target;  // the carrier
    BYTE UseBipedBones = 1;
    DynamicLight* Light = nullptr;
    std::mt19937 Random;
    std::uint32_t ApplierID;
    BYTE EffectType;
    std::uint16_t WeaponID;
    float Strength;
    float Duration;  // seconds left; 0 or less: no limit
    float DotDuration = 0.0f;
    std::int32_t StackCount = 0;
    BYTE EffectFlags = FlagsAll;

protected:
    // Uniform in [low, high] (the bounds swapped when given the wrong way round).
    int RandomInt(int low, int high);
    // The effect's light slot, taken from the carrier's engine world on first use; null
    // with effects off, without a world or a free slot. Only the effects that light
    // something ask.
    DynamicLight* TakeLight();
    static void WriteDebugLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

private:
    kvWorld* lightWorld = nullptr;  // where Light was taken
};
