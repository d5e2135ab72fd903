#include "worldactor/shot/playertempeffect.h"

PLAYERTEMPEFFECT::PLAYERTEMPEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* player,
                                   std::int32_t sourceId, std::uint16_t weaponId)
    : type(type),
      sourceId(sourceId),
      weaponId(weaponId),
      strength(strength),
      remaining(duration),
      context(context),
      player(player) {}

PLAYERTEMPEFFECT* PLAYERTEMPEFFECT::Create(HOSTCONTEXT* context, BYTE type, float strength, float duration,
                                           PLAYER* player, std::int32_t sourceId, std::uint16_t weaponId) {
    if (type < FirstType || type > LastType) return nullptr;
    if (IsShieldType(type)) return new SHIELDEFFECT(context, type, strength, duration, player, sourceId, weaponId);
    if (IsDotType(type)) return new DOTEFFECT(context, type, strength, duration, player, sourceId, weaponId);
    return new PLAYERTEMPEFFECT(context, type, strength, duration, player, sourceId, weaponId);
}

PLAYERTEMPEFFECT* PLAYERTEMPEFFECT::Create(HOSTCONTEXT* context, const BYTE record[4], float strength,
                                           PLAYER* player) {
    if (!record) return nullptr;
    const auto number = static_cast<std::int32_t>(record[2] | record[3] << 8);
    return Create(context, record[0], strength, 0.0f, player, number, 0);
}

void PLAYERTEMPEFFECT::Tick(float, float) {}

void PLAYERTEMPEFFECT::Draw(float, float, ACTORFULLMOTIONOBJECT*) {}

bool PLAYERTEMPEFFECT::ModifyDamage(float, DAMAGEINFO*, float[8]) { return false; }

SHIELDEFFECT::SHIELDEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* player,
                           std::int32_t sourceId, std::uint16_t weaponId)
    : PLAYERTEMPEFFECT(context, type, strength, duration, player, sourceId, weaponId), shieldValue(strength) {
    flags = ModifiesDamage;
}

DOTEFFECT::DOTEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* player,
                     std::int32_t sourceId, std::uint16_t weaponId)
    : PLAYERTEMPEFFECT(context, type, strength, duration, player, sourceId, weaponId) {
    flags = Ticks;
}

void DOTEFFECT::Tick(float, float dt) {
    untilTick -= dt;
    while (untilTick <= 0.0f && tickInterval > 0.0f) {
        untilTick += tickInterval;
        ++ticks;
    }
}
