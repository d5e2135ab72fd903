/*
 * Small stateless helpers that send actor messages, read the entries of a damage record and spawn
 * particles. They accept null pointers and answer with a neutral value or do nothing, so effects
 * can call them without checking first.
 */
#include "worldactor/shot/tempeffectsupport.h"

#include <algorithm>
#include <cstring>

#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "platform/crt/crt.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/shot/damageinfo.h"

namespace tempeffect {

BASEWORLDACTOR* CarrierActor(PLAYER* target) {
    return target ? static_cast<BASEWORLDACTOR*>(target->QueryInterface(WAINTERFACE_ACTOR)) : nullptr;
}

BASEWORLDACTOR* FindActor(HOSTCONTEXT* context, std::uint32_t id) {
    return context && context->worldManager ? context->worldManager->GetActor(id) : nullptr;
}

// The message block lives on this stack frame and carries the damage pointer as it is, so the
// block is valid only while ProcessMessage runs.
std::int32_t SendDamage(BASEWORLDACTOR* receiver, float time, DAMAGEINFO* damage, float factor) {
    if (!receiver || !damage) return 0;
    DAMAGEMSG block;
    block.time = time;
    block.factor = factor;
    block.damage = damage;
    return receiver->ProcessMessage(DAMAGEMSG::Code, sizeof block, &block);
}

std::int32_t SendSpeedFactor(PLAYER* target, float factor) {
    return target ? target->ProcessMessage(8016, sizeof factor, &factor) : 0;
}

std::int32_t SendStealth(PLAYER* target, std::int32_t value) {
    if (!target) return 0;
    // Byte 0 holds 20, bytes 1 to 3 are zero and the value fills bytes 4 to 7; memcpy writes it
    // without relying on the array's alignment.
    BYTE block[8] = {20, 0, 0, 0};
    std::memcpy(block + 4, &value, sizeof value);
    return target->ProcessMessage(8025, sizeof block, block);
}

// Capped at MaxEntries, so a loop up to this count stays within the limit even if the record
// claims more.
int EnergyCount(const DAMAGEINFO* damage) {
    return damage ? std::min<int>(damage->EnergyCount, DAMAGEINFO::MaxEntries) : 0;
}
// 0xFF means no entry, which keeps it apart from kind 0.
BYTE EnergyKind(const DAMAGEINFO* damage, int i) {
    const DamageEnergy* entry = damage ? damage->GetEnergy(i) : nullptr;
    return entry ? entry->kind : BYTE{0xFF};
}
float EnergyAmount(const DAMAGEINFO* damage, int i) {
    const DamageEnergy* entry = damage ? damage->GetEnergy(i) : nullptr;
    return entry ? entry->amount : 0.0f;
}
int EffectCount(const DAMAGEINFO* damage) {
    return damage ? std::min<int>(damage->EffectCount, DAMAGEINFO::MaxEntries) : 0;
}
BYTE EffectKind(const DAMAGEINFO* damage, int i) {
    const DamageEffect* entry = damage ? damage->GetEffect(i) : nullptr;
    return entry ? entry->kind : BYTE{0xFF};
}
float EffectStrength(const DAMAGEINFO* damage, int i) {
    const DamageEffect* entry = damage ? damage->GetEffect(i) : nullptr;
    return entry ? entry->strength : 0.0f;
}
BYTE HitHeight(const DAMAGEINFO* damage) { return damage ? damage->Height : BYTE{0}; }

void Particle(HOSTCONTEXT* context, std::uint16_t kind, const kvVector3& at, const kvVector3& velocity, float red,
              float green, float blue, float alpha, float size, std::uint32_t lifetime, float lightRadius) {
    if (!context || !context->effectsOn || !context->worldManager) return;
    const float colour[4] = {red, green, blue, alpha};
    context->worldManager->AddParticles(kind, at, velocity, colour, size, lifetime, lightRadius);
}

kvVector3 HalfSpaceVelocity(int range, bool up) {
    // A range of -1 would otherwise make the modulus for y zero. For a range of 5, x and z run
    // from -5 to 5 and y from 0 to 5, negated for the lower half.
    if (range < 1) range = 1;
    const auto spread = [range] { return static_cast<float>(crt::rand() % (2 * range + 1) - range); };
    // Separate statements fix the order of the rand() calls as x, z, y; reordering them changes
    // the result for a given seed.
    const float x = spread();
    const float z = spread();
    const float y = static_cast<float>(crt::rand() % (range + 1));
    return {x, up ? y : -y, z};
}

}  // namespace tempeffect
