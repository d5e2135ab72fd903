// What the concrete temporary effects share: the carrier as a world actor, delivering a
// damage record as actor message 3, the entries of an incoming record, and particles.
#pragma once

#include <cstdint>

#include "engine/Engine/vecmath.h"
#include "platform/win32/types.h"

struct HOSTCONTEXT;
class BASEWORLDACTOR;
class DAMAGEINFO;
class PLAYER;

namespace tempeffect {

// The carrier's world-actor part (its query with code 3); null without a carrier.
BASEWORLDACTOR* CarrierActor(PLAYER* target);
// The world actor of the id in the context's world; null when it is gone.
BASEWORLDACTOR* FindActor(HOSTCONTEXT* context, std::uint32_t id);
// Actor message 3 without push: the receiver's answer, 0 without a receiver.
std::int32_t SendDamage(BASEWORLDACTOR* receiver, float time, DAMAGEINFO* damage, float factor);
// Actor messages with a small block; the receiver's answer.
std::int32_t SendSpeedFactor(PLAYER* target, float factor);
std::int32_t SendStealth(PLAYER* target, std::int32_t value);

// The entries of a record, past the count none.
int EnergyCount(const DAMAGEINFO* damage);
BYTE EnergyKind(const DAMAGEINFO* damage, int i);
float EnergyAmount(const DAMAGEINFO* damage, int i);
int EffectCount(const DAMAGEINFO* damage);
BYTE EffectKind(const DAMAGEINFO* damage, int i);
float EffectStrength(const DAMAGEINFO* damage, int i);
BYTE HitHeight(const DAMAGEINFO* damage);

// One particle in the context's world, colour on 0..255; nothing with effects off.
void Particle(HOSTCONTEXT* context, std::uint16_t kind, const kvVector3& at, const kvVector3& velocity, float red,
              float green, float blue, float alpha, float size, std::uint32_t lifetime, float lightRadius = 0.0f);
// A velocity of up to range per axis in the upper (up) or lower half-space, from rand().
kvVector3 HalfSpaceVelocity(int range, bool up);

}  // namespace tempeffect
