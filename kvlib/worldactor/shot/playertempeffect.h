// The temporary effects a player carries (poison, burn, heal, shields, boosts...): nodes
// of the player's effect list. Deleting a node unlinks it from the list. What each type
// does belongs to the effects themselves; the player reads the fields and flags below.
#pragma once

#include <cstdint>

#include "base/list.h"
#include "platform/win32/types.h"

struct HOSTCONTEXT;
class ACTORFULLMOTIONOBJECT;
class DAMAGEINFO;
class PLAYER;

class PLAYERTEMPEFFECT : public LIST {
public:
    // Flags.
    static constexpr BYTE Ticks = 0x1;
    static constexpr BYTE Draws = 0x2;
    static constexpr BYTE ModifiesDamage = 0x4;
    static constexpr BYTE FirstType = 1;
    static constexpr BYTE LastType = 37;

    PLAYERTEMPEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* player,
                     std::int32_t sourceId, std::uint16_t weaponId);
    ~PLAYERTEMPEFFECT() override = default;

    // A node of the type (1-37), null for another type.
    static PLAYERTEMPEFFECT* Create(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* player,
                                    std::int32_t sourceId, std::uint16_t weaponId);
    // From a published entry's first four bytes: type, level, u16 player number (its source).
    static PLAYERTEMPEFFECT* Create(HOSTCONTEXT* context, const BYTE record[4], float strength, PLAYER* player);
    // Whether nodes of the type are shields (their strength stays, the shield value is replaced).
    static bool IsShieldType(BYTE type) { return type == 3 || type == 12 || type == 20; }
    static bool IsDotType(BYTE type) { return type == 1 || type == 2 || type == 5; }

    virtual void Tick(float time, float dt);
    virtual void Draw(float time, float dt, ACTORFULLMOTIONOBJECT* body);
    // May change the 8 modifiers (one per damage kind); true when it took part.
    virtual bool ModifyDamage(float time, DAMAGEINFO* damage, float modifiers[8]);

    BYTE type;
    std::int32_t sourceId;
    std::uint16_t weaponId;
    float strength;
    float remaining;  // seconds; 0 or less: no limit
    std::int32_t stackCount = 1;
    BYTE flags = 0;

protected:
    HOSTCONTEXT* context;
    PLAYER* player;
};

// A shield: its value is what it holds off.
class SHIELDEFFECT : public PLAYERTEMPEFFECT {
public:
    SHIELDEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* player,
                 std::int32_t sourceId, std::uint16_t weaponId);
    float shieldValue;
};

// An effect that acts every tick interval.
class DOTEFFECT : public PLAYERTEMPEFFECT {
public:
    static constexpr float DefaultInterval = 1.0f;
    DOTEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* player,
              std::int32_t sourceId, std::uint16_t weaponId);
    void Tick(float time, float dt) override;
    float tickInterval = DefaultInterval;
    float untilTick = DefaultInterval;
    std::int32_t ticks = 0;  // intervals passed
};
