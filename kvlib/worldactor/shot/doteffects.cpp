/*
 * Implements the timed effects a player can carry: damage over time, shields, nanite protections
 * and a damage boost. The damage-over-time effects count down in Process and send their carrier a
 * fresh DAMAGEINFO on each beat. The protective effects and the boost instead work in
 * ModifyDamage, where they multiply the per-kind factors of a hit, so several effects on one
 * player combine by multiplication. Shields and nanite protections wear down with the damage they
 * guard against, and their ModifyDamage starts the flash timer that Draw later runs down. The
 * makers at the end are thin allocating wrappers around the constructors.
 */
#include "worldactor/shot/doteffects.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "definitions/gameplaysettings.h"
#include "engine/World/light.h"
#include "engine/World/userpoly.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/actorobject.h"
#include "gamebase/worldmgr.h"
#include "host/commandparser.h"
#include "host/hostcontext.h"
#include "definitions/texturerscmgr.h"
#include "platform/crt/crt.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/shot/tempeffectsupport.h"

namespace {

// Goes into the damageType argument of DAMAGEINFO, so it has to stay equal to
// DAMAGEINFO::TypeOverTime.
constexpr BYTE doteffects_OverTime = 4;
// A guarded hit of 100 points takes 50 from the pool.
constexpr float doteffects_Drain = 0.5f;        // pool per point a shield guards
// A guarded hit of 100 points takes 15 from the strength.
constexpr float doteffects_NaniteDrain = 0.15f;  // strength per point a nanite protection takes

// A null context counts as effects off, so code past a true result may use the context without
// testing it again.
bool doteffects_EffectsOn(const HOSTCONTEXT* context) { return context && context->effectsOn; }

// Allocation does not throw: when memory runs out the result is null, and each maker below passes
// that null on to its caller.
template <class T>
PLAYERTEMPEFFECT* doteffects_Make(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* target,
                                  std::uint32_t applierId, std::uint16_t weaponId) {
    return new (std::nothrow) T(context, type, strength, duration, target, applierId, weaponId);
}

}  // namespace

// ---- damage over time

DAMAGEOVERTIMETEMPEFFECTBASE::DAMAGEOVERTIMETEMPEFFECTBASE(HOSTCONTEXT* context, BYTE type, float strength,
                                                           float duration, PLAYER* target, std::uint32_t applierId,
                                                           std::uint16_t weaponId, std::int32_t damageId,
                                                           float drawInterval)
    : PLAYERTEMPEFFECT(context, type, strength, duration, target, applierId, weaponId),
      carrier(tempeffect::CarrierActor(target)),
      DotDmgID(damageId),
      DrawTimer(drawInterval),
      drawInterval(drawInterval) {
    // No FlagModifyDamage here: these effects deal damage but do not alter the hits their carrier
    // takes.
    EffectFlags = FlagProcess | FlagDraw;
    DotDuration = duration;
    StackCount = 1;
}

// Sends at most one tick per call. The timer restarts from the full TickInterval and drops any
// overshoot, so a long step neither causes several ticks nor shortens the next wait.
void DAMAGEOVERTIMETEMPEFFECTBASE::Process(float time, float step) {
    PulseTimer -= step;
    if (PulseTimer >= 0.0f) return;
    // Without a carrier nothing is sent, but the timer keeps its beat.
    PulseTimer = TickInterval;
    if (!carrier) return;
    // The record lives on the stack and is valid only during the delivery below. Strength is read
    // anew for each tick and serves as the factor on the Damage row, so an effect that has been
    // weakened also ticks weaker. The applier is held as an id and looked up each time, whereas
    // the carrier pointer was resolved once in the constructor.
    DAMAGEINFO damage(context, tempeffect::FindActor(context, ApplierID), WeaponID,
                      static_cast<std::uint16_t>(DotDmgID), Strength, 0, doteffects_OverTime, 0);
    // Last: what the tick carries may weaken this very effect away.
    tempeffect::SendDamage(carrier, time, &damage, 1.0f);
}

// Tells the Draw methods of the derived effects whether their particles are due. The timer
// restarts even while effects are switched off, so switching them on releases no backlog. A true
// result also guarantees a non-null context, which BURNTEMPEFFECT::Draw relies on.
bool DAMAGEOVERTIMETEMPEFFECTBASE::DrawDue(float step) {
    DrawTimer -= step;
    if (DrawTimer > 0.0f) return false;
    DrawTimer = drawInterval;
    return doteffects_EffectsOn(context);
}

// The last two arguments are what sets this effect apart in the base: the Damage row its ticks use
// and the seconds between particle bursts. The other three effects differ in the same way.
POISONTEMPEFFECT::POISONTEMPEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* target,
                                   std::uint32_t applierId, std::uint16_t weaponId)
    : DAMAGEOVERTIMETEMPEFFECTBASE(context, type, strength, duration, target, applierId, weaponId, 1700, 0.25f) {}

void POISONTEMPEFFECT::Draw(float, float step, const kvVector3&, ACTOROBJECT* animated) {
    if (!DrawDue(step)) return;
    kvTransform bone{};
    // DrawDue has already restarted the timer, so a missing bone costs this burst and the next try
    // comes a full interval later.
    if (!FindEffectBone(animated, bone)) return;
    const kvVector3 still{0, 0, 0};
    tempeffect::Particle(context, 27, bone.Translation, still, 20, 255, 100, 180, 0.8f, 400);
    tempeffect::Particle(context, RandomInt(0, 1) ? 7 : 26, bone.Translation, still, 20, 255, 100, 180, 0.8f, 400);
}

ENERGYTEMPEFFECT::ENERGYTEMPEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* target,
                                   std::uint32_t applierId, std::uint16_t weaponId)
    : DAMAGEOVERTIMETEMPEFFECTBASE(context, type, strength, duration, target, applierId, weaponId, 1702, 0.2f) {}

void ENERGYTEMPEFFECT::Draw(float, float step, const kvVector3&, ACTOROBJECT* animated) {
    if (!DrawDue(step)) return;
    kvTransform bone{};
    if (!FindEffectBone(animated, bone)) return;
    const kvVector3 still{0, 0, 0};
    tempeffect::Particle(context, 17, bone.Translation, still, 160, 160, 255, 255, 0.2f, 400);
    // One fixed particle above, then one of two looks at random, which differ in kind and size but
    // share the colour.
    if (RandomInt(0, 1))
        tempeffect::Particle(context, 23, bone.Translation, still, 160, 160, 255, 255, 2.0f, 400);
    else
        tempeffect::Particle(context, 13, bone.Translation, still, 160, 160, 255, 255, 3.0f, 400);
}

XRAYTEMPEFFECT::XRAYTEMPEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* target,
                               std::uint32_t applierId, std::uint16_t weaponId)
    : DAMAGEOVERTIMETEMPEFFECTBASE(context, type, strength, duration, target, applierId, weaponId, 1703, 0.2f) {}

void XRAYTEMPEFFECT::Draw(float, float step, const kvVector3&, ACTOROBJECT* animated) {
    if (!DrawDue(step)) return;
    kvTransform bone{};
    if (!FindEffectBone(animated, bone)) return;
    const kvVector3 still{0, 0, 0};
    tempeffect::Particle(context, 20, bone.Translation, still, 20, 160, 255, 64, 1.0f, 400);
    if (RandomInt(0, 1))
        tempeffect::Particle(context, 16, bone.Translation, still, 20, 160, 255, 64, 2.0f, 400);
    else
        tempeffect::Particle(context, 15, bone.Translation, still, 20, 160, 255, 64, 3.0f, 400);
}

BURNTEMPEFFECT::BURNTEMPEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* target,
                               std::uint32_t applierId, std::uint16_t weaponId)
    : DAMAGEOVERTIMETEMPEFFECTBASE(context, type, strength, duration, target, applierId, weaponId, 1701, 0.1f) {}

// Gives the opacity of the flames and the fourth component of their light colour. Flames on the
// local human player are much fainter than on anyone else, and faintest when the external camera
// is off.
float BURNTEMPEFFECT::ParticleAlpha() const {
    constexpr std::uint16_t local = WATYPE_LOCAL | BASEPLAYER::WATYPE_HUMAN;
    // Both bits must be set, hence the comparison with the whole mask: a test for non-zero would
    // also accept an actor with just one of them.
    if (!carrier || (carrier->GetTypeMask() & local) != local) return 255.0f;
    // Without a context or command parser the camera counts as not external, which gives the lower
    // value of 25.
    const bool external = context && context->commandParser &&
                          context->commandParser->GetVariable("ctrl_externalcam") != 0.0;
    return external ? 75.0f : 25.0f;
}

void BURNTEMPEFFECT::Draw(float, float step, const kvVector3& carrierPosition, ACTOROBJECT* animated) {
    if (!DrawDue(step)) return;
    const float alpha = ParticleAlpha();
    kvWorld* world = context->worldManager ? context->worldManager->GetEngineWorld() : nullptr;
    // Lights sit at the carrier's position, not at the bone. With no free light or no engine world
    // the light is left out while the particles are still drawn.
    auto light = [&](float red, float green, float blue, float radius) {
        DynamicLight* slot = TakeLight();
        if (!slot || !world) return;
        const float colour[4] = {red, green, blue, alpha};
        kvWorld_SetLightAttributes(world, slot, &carrierPosition, colour, radius, 1);
    };
    struct Flame {
        std::uint16_t kind;
        float red, green, blue, size, radius;
    };
    // Columns are particle kind, red, green, blue, particle size and light radius.
    static constexpr Flame flames[6] = {{25, 255, 128, 0, 1.2f, 100},  {25, 255, 128, 50, 1.0f, 50},
                                        {25, 255, 200, 150, 1.0f, 100}, {26, 255, 128, 50, 0.8f, 150},
                                        {26, 255, 128, 0, 1.0f, 75},    {26, 255, 200, 150, 1.0f, 100}};
    // Each pass looks up a bone of its own and emits two particles and up to two lights, so one
    // burst can reach 16 particles.
    for (int i = 0; i < 8; ++i) {
        kvTransform bone{};
        if (!FindEffectBone(animated, bone)) continue;  // this spark has no place
        // Sideways speed runs from -16 to 15 and vertical speed from -32 to 95, so most sparks
        // rise. Both particles of a pass share this velocity.
        const kvVector3 v{static_cast<float>(crt::rand() % 32 - 16), static_cast<float>(crt::rand() % 128 - 32),
                          static_cast<float>(crt::rand() % 32 - 16)};
        tempeffect::Particle(context, 25, bone.Translation, v, 255, 128, 100, alpha, 0.8f, 400);
        light(255, 128, 100, 50);
        // The draw from 1 to 6 becomes an index from 0 to 5; a change to the table's size must
        // change this range too.
        const Flame& flame = flames[RandomInt(1, 6) - 1];
        tempeffect::Particle(context, flame.kind, bone.Translation, v, flame.red, flame.green, flame.blue, alpha,
                             flame.size, 400);
        light(flame.red, flame.green, flame.blue, flame.radius);
    }
}

// ---- shields

float SHIELDEFFECT::StartPool(float strength) { return (1.0f - strength / 100.0f * 0.66f) * 8192.0f; }

// Strength is capped at 100 for both the base and the pool. StartPool trades protection for
// endurance: strength 50 starts with 0.67 x 8192 = 5488.64 points, while strength 100 starts with
// 0.34 x 8192 = 2785.28.
SHIELDEFFECT::SHIELDEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* target,
                           std::uint32_t applierId, std::uint16_t weaponId, BYTE firstKind, BYTE secondKind)
    : PLAYERTEMPEFFECT(context, type, std::min(100.0f, strength), duration, target, applierId, weaponId),
      Pool(StartPool(std::min(100.0f, strength))),
      Kinds{firstKind, secondKind} {
    EffectFlags = FlagDraw | FlagModifyDamage;
    // The texture reference is taken only if effects are on at creation. A shield made while they
    // are off keeps a null Texture, and the destructor then releases nothing.
    if (doteffects_EffectsOn(context) && context->textureManager)
        Texture = context->textureManager->GetRef(0, 1);
    // The bonus is considered only when the carrier applied the shield to itself; a shield from
    // another actor, or one with no carrier, skips these queries.
    BASEWORLDACTOR* self = tempeffect::CarrierActor(target);
    if (self && tempeffect::FindActor(context, applierId) == self) {
        BYTE flag = 0;
        // Message 125 is asked only if 123 fails or leaves the flag at zero. The flag is cleared
        // before the second query, and again if that query fails, so a leftover value cannot grant
        // the bonus.
        if (!self->ProcessMessage(123, 1, &flag) || !flag) {
            flag = 0;
            if (!self->ProcessMessage(125, 1, &flag)) flag = 0;
        }
        SelfCastBonus = flag ? 1 : 0;
    }
    WriteDebugLine("Shield created! Strength %0.3f - Self-Cast-Bonus: %s\n", static_cast<double>(strength),
                   SelfCastBonus ? "Yes" : "No");
}

// Texture doubles as the record that a reference was taken, which keeps GetRef and ReleaseRef
// paired.
SHIELDEFFECT::~SHIELDEFFECT() {
    if (Texture && context && context->textureManager) context->textureManager->ReleaseRef(0, 1);
    Texture = nullptr;
}

// Drains the pool for all entries of one kind, then scales that kind's multiplier once, however
// many entries matched. The multiplier does not depend on the size of the hit, only on the
// shield's strength.
void SHIELDEFFECT::Absorb(DAMAGEINFO* damage, float multipliers[DamageKinds], BYTE kind, float flashTime) {
    bool guarded = false;
    // Only what hurts drains the pool: a heal of the kind must not refill it.
    for (int i = 0; i < tempeffect::EnergyCount(damage); ++i) {
        if (tempeffect::EnergyKind(damage, i) != kind) continue;
        guarded = true;
        Pool -= std::max(0.0f, tempeffect::EnergyAmount(damage, i)) * doteffects_Drain;
    }
    // Damage over time is charged by its strength; its duration plays no part.
    for (int i = 0; i < tempeffect::EffectCount(damage); ++i) {
        if (tempeffect::EffectKind(damage, i) != kind) continue;
        guarded = true;
        Pool -= std::max(0.0f, tempeffect::EffectStrength(damage, i)) * doteffects_Drain;
    }
    // The drain comes first, so the hit that empties the pool is not reduced at all. With 40
    // points left, a hit of 100 takes 50, leaves -10 and passes at its full multiplier.
    if (!guarded || Pool <= 0.0f) return;
    FlashTimer = flashTime;
    // A start angle from 0 to 9.9 radians, more than a full turn, so each flash begins at a
    // different rotation. The spin below falls between 4.0 and 8.9.
    Phase = static_cast<float>(crt::rand() % 100) * 0.1f;
    Spin = static_cast<float>(crt::rand() % 50 + 40) * 0.1f;
    // If the two settings yield 1 and 20, a self-cast shield of strength 50 counts as 70 and lets
    // 0.3 of the damage through; without the bonus it lets 0.5 through. Strength itself stays
    // unchanged.
    const float s = SelfCastBonus ? Strength * GPS::Entry341.Get(1.0f) + GPS::Entry267.Get(20.0f) : Strength;
    // Past full strength a shield blocks everything; it never turns damage into a heal.
    const float d = std::clamp(1.0f - s / 100.0f, 0.0f, 1.0f);
    // The kind indexes the caller's array, so the bound is tested before the write.
    if (kind < DamageKinds) multipliers[kind] *= d;
    WriteDebugLine("Shieldinfo: ProectionPool %0.3f, Factor %0.3f, PWU-Flag: %s\n", static_cast<double>(Pool),
                   static_cast<double>(d), SelfCastBonus ? "Yes" : "No");
}

// Both kinds draw on the same pool, the first kind first. If that share empties it, the second
// kind of the same hit gets no reduction. The result is true whenever the pool held something on
// entry, even if the hit had no guarded kind; NANITEPROTECTION returns false in that case.
bool SHIELDEFFECT::ModifyDamage(DAMAGEINFO* damage, float, float multipliers[DamageKinds]) {
    if (Pool <= 0.0f) return false;
    Absorb(damage, multipliers, Kinds[0], FlashTime);
    Absorb(damage, multipliers, Kinds[1], FlashTime);
    return true;
}

void SHIELDEFFECT::Draw(float, float step, const kvVector3& carrierPosition, ACTOROBJECT*) {
    if (FlashTimer <= 0.0f) return;
    // Runs down before the effects check, so a flash also expires while effects are switched off.
    FlashTimer -= step;
    if (!doteffects_EffectsOn(context) || !context->worldManager) return;
    kvWorld* world = context->worldManager->GetEngineWorld();
    if (!world) return;
    // Opaque while half a second or more remains, then a linear fade: at 0.25 the alpha is 127.5.
    const float alpha = std::clamp(std::max(FlashTimer, 0.0f) * 510.0f, 0.0f, 255.0f);
    constexpr float pi = 3.14159265358979f;
    // Five upright strips stand 72 degrees apart on a circle of radius 30 around the carrier.
    for (int i = 0; i < 5; ++i) {
        const float angle = static_cast<float>(i) * 72.0f * pi / 180.0f + Phase;
        // Two vertices describe a strip: the foot at the carrier's height and the top 100 above
        // it, with V running from 1 down to 0.
        kvUserVertex quad[2]{};
        quad[0].X = carrierPosition.X + std::cos(angle) * 30.0f;
        quad[0].Y = carrierPosition.Y;
        quad[0].Z = carrierPosition.Z + std::sin(angle) * 30.0f;
        quad[0].U = 0.0f;
        quad[0].V = 1.0f;
        quad[1] = quad[0];
        quad[1].Y += 100.0f;
        quad[1].V = 0.0f;
        for (kvUserVertex& v : quad) {
            v.Red = colour[0];
            v.Green = colour[1];
            v.Blue = colour[2];
            v.Alpha = alpha;
        }
        for (int twice = 0; twice < 2; ++twice)
            kvWorld_QueueUserPoly(world, quad, 2, static_cast<kvBitmap*>(Texture), 4, 33, 5.0f);
    }
    // Reached only while a flash is being drawn, so the ring stands still between flashes, and
    // Absorb picks a new angle for the next one.
    Phase += step * Spin * spinScale;
}

// Guards kinds 1 and 2, force and piercing in DAMAGEINFO's numbering, and keeps the base's colour
// and spin scale.
DEFLECTORTEMPEFFECT::DEFLECTORTEMPEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration,
                                         PLAYER* target, std::uint32_t applierId, std::uint16_t weaponId)
    : SHIELDEFFECT(context, type, strength, duration, target, applierId, weaponId, 1, 2) {}

// Guards kinds 4 and 5, energy and X-ray. Colour and spin scale are assigned in the body, after
// the base is built; a null context selects the darker colours.
ABSORBERTEMPEFFECT::ABSORBERTEMPEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration,
                                       PLAYER* target, std::uint32_t applierId, std::uint16_t weaponId)
    : SHIELDEFFECT(context, type, strength, duration, target, applierId, weaponId, 4, 5) {
    const bool modeThree = context && context->renderMode == 3;
    colour[0] = modeThree ? 128.0f : 64.0f;
    colour[1] = modeThree ? 128.0f : 64.0f;
    colour[2] = modeThree ? 224.0f : 192.0f;
    spinScale = 0.9f;
}

// Guards kinds 3 and 6, fire and poison.
PROTECTORTEMPEFFECT::PROTECTORTEMPEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration,
                                         PLAYER* target, std::uint32_t applierId, std::uint16_t weaponId)
    : SHIELDEFFECT(context, type, strength, duration, target, applierId, weaponId, 3, 6) {
    colour[0] = 192.0f;
    colour[1] = 64.0f;
    colour[2] = 64.0f;
}

// ---- nanites

NANITEEFFECT::NANITEEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* target,
                           std::uint32_t applierId, std::uint16_t weaponId)
    : PLAYERTEMPEFFECT(context, type, strength, duration, target, applierId, weaponId) {
    EffectFlags = FlagProcess;
}

void NANITEEFFECT::Process(float, float) {}

namespace {
struct doteffects_Nanite {
    const char* line;
    float red, green, blue;
};
// Indexed by damage kind minus one, so the order must follow kinds 1 to 6. Each line is used as a
// format string with exactly two doubles, the strength and the factor.
constexpr doteffects_Nanite doteffects_Nanites[6] = {
    {"NANITE FORCE: Pool %0.3f, Factor %0.3f\n", 16, 16, 16},
    {"NANITE PIERCING: Pool %0.3f, Factor %0.3f\n", 64, 64, 64},
    {"NANITE FIRE: Pool %0.3f, Factor %0.3f\n", 128, 32, 32},
    {"NANITE ENERGY: Pool %0.3f, Factor %0.3f\n", 32, 32, 128},
    {"NANITE XRAY: Pool %0.3f, Factor %0.3f\n", 32, 32, 255},
    {"NANITE POISON: Pool %0.3f, Factor %0.3f\n", 32, 128, 32},
};
// The kind must be 1 to 6, since it indexes the table unchecked; the clamp in NANITEPROTECTION's
// constructor ensures that.
float doteffects_NaniteReduction(BYTE kind) {
    static const GPSEntry* const settings[6] = {&GPS::Entry360, &GPS::Entry361, &GPS::Entry362,
                                                &GPS::Entry363, &GPS::Entry364, &GPS::Entry365};
    // The finite test has to come before the clamp, because std::clamp hands a NaN straight back.
    const float value = settings[kind - 1]->Get(0.35f);
    // The setting comes from the login server: a reduction past 1 would turn damage into a
    // heal, a negative one would raise it.
    return std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.35f;
}
}  // namespace

// Types 31 to 36 map to kinds 1 to 6, and the clamp pulls anything outside to the nearest end, so
// type 40 gives kind 6. Kind therefore stays a valid index for the look and settings tables.
NANITEPROTECTION::NANITEPROTECTION(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* target,
                                   std::uint32_t applierId, std::uint16_t weaponId)
    : PLAYERTEMPEFFECT(context, type, strength, duration, target, applierId, weaponId),
      Kind(static_cast<BYTE>(std::clamp<int>(type - 30, 1, 6))) {
    EffectFlags = FlagDraw | FlagModifyDamage;
    // Read once here: a later change of the setting does not reach effects that already exist.
    MaxReduction = doteffects_NaniteReduction(Kind);
}

// Strength is both the reserve that wears down and the measure of protection, so each guarded hit
// weakens the next reduction. This differs from a shield, which keeps its full effect until its
// pool is gone.
bool NANITEPROTECTION::ModifyDamage(DAMAGEINFO* damage, float, float multipliers[DamageKinds]) {
    if (Strength <= 0.0f) return false;
    // Applied on every hit, so any strength above the cap is lost even when the hit is of another
    // kind.
    Strength = std::min(Strength, StrengthCap);
    bool guarded = false;
    for (int i = 0; i < tempeffect::EnergyCount(damage); ++i) {
        if (tempeffect::EnergyKind(damage, i) != Kind) continue;
        guarded = true;
        Strength -= std::max(0.0f, tempeffect::EnergyAmount(damage, i)) * doteffects_NaniteDrain;
    }
    for (int i = 0; i < tempeffect::EffectCount(damage); ++i) {
        if (tempeffect::EffectKind(damage, i) != Kind) continue;
        guarded = true;
        Strength -= std::max(0.0f, tempeffect::EffectStrength(damage, i)) * doteffects_NaniteDrain;
    }
    if (!guarded) return false;
    FlashTimer = 0.1f;
    // The record stores the height in units of 3, so a value of 20 places the sparks 60 above the
    // carrier's position.
    HitHeight = static_cast<float>(tempeffect::HitHeight(damage)) * 3.0f;
    // Worn below nothing it protects nothing, and never makes the hit worse.
    const float f = 1.0f - std::clamp(Strength / FullStrength, 0.0f, 1.0f) * MaxReduction;
    // With a MaxReduction of 0.35, strength at FullStrength or above gives 0.65, and half of it
    // gives 0.825. The drain has already been taken, so a hit that wears the strength to zero or
    // below gives 1 and passes unreduced, yet still flashes and returns true.
    multipliers[Kind] *= f;
    WriteDebugLine(doteffects_Nanites[Kind - 1].line, static_cast<double>(Strength), static_cast<double>(f));
    return true;
}

void NANITEPROTECTION::Draw(float, float step, const kvVector3& carrierPosition, ACTOROBJECT*) {
    FlashTimer -= step;
    if (FlashTimer <= 0.0f || !doteffects_EffectsOn(context)) return;
    const doteffects_Nanite& look = doteffects_Nanites[Kind - 1];
    const kvVector3 at{carrierPosition.X, carrierPosition.Y + std::max(HitHeight, 0.0f), carrierPosition.Z};
    // Brightness follows the remaining strength: 160 at zero or below, rising to 255 at 4096 and
    // held there.
    const float alpha = std::clamp(std::max(160.0f, Strength * 95.0f / 4096.0f + 160.0f), 0.0f, 255.0f);
    // Four particles per drawn frame, two with each value of the direction flag.
    for (int twice = 0; twice < 2; ++twice)
        for (bool up : {true, false})
            tempeffect::Particle(context, 20, at, tempeffect::HalfSpaceVelocity(320, up), look.red, look.green,
                                 look.blue, alpha, 0.64f, 256);
}

// ---- damage boost

DAMAGEBOOSTTEMPEFFECT::DAMAGEBOOSTTEMPEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration,
                                             PLAYER* target, std::uint32_t applierId, std::uint16_t weaponId)
    : PLAYERTEMPEFFECT(context, type, strength, duration, target, applierId, weaponId) {
    EffectFlags = FlagDraw | FlagModifyDamage;
}

// Strength 100 gives 1.22 and strength 50 gives 1.12. Near zero the factor is still about 1.02,
// and there is no upper limit: strength 200 gives 1.42.
float DAMAGEBOOSTTEMPEFFECT::BoostFactor(float strength) { return 1.0f + 0.22f - (1.0f - strength / 100.0f) * 0.2f; }

// Raises the damage its carrier takes. The record is ignored, so every hit is boosted whatever it
// contains, and the strength does not wear down.
bool DAMAGEBOOSTTEMPEFFECT::ModifyDamage(DAMAGEINFO*, float, float multipliers[DamageKinds]) {
    if (Strength <= 0.0f) return false;
    const float b = BoostFactor(Strength);
    // Kind 0, KindFull, is left out and stays unboosted.
    for (int kind = 1; kind <= 6; ++kind) multipliers[kind] *= b;
    WriteDebugLine("DAMAGEBOOSTINFO: Value %0.3f, BoostFactor %0.3f\n", static_cast<double>(Strength),
                   static_cast<double>(b));
    return true;
}

void DAMAGEBOOSTTEMPEFFECT::Draw(float, float step, const kvVector3& carrierPosition, ACTOROBJECT* animated) {
    if (!doteffects_EffectsOn(context)) return;
    // Here PulseTimer is a request flag, not a countdown: a positive value triggers one burst and
    // is then cleared. The effects check comes earlier, so a request made while effects are off
    // waits until they are on.
    if (PulseTimer > 0.0f) {
        const kvVector3 above{carrierPosition.X, carrierPosition.Y + 40.0f, carrierPosition.Z};
        for (int i = 0; i < 8; ++i)
            tempeffect::Particle(context, 11, above, tempeffect::HalfSpaceVelocity(160, crt::rand() % 2 == 0), 128,
                                 32, 32, 128, 1.4f, 300);
        PulseTimer = 0.0f;
    }
    DrawTimer -= step;
    if (DrawTimer > 0.0f) return;
    // Restarted before the bone lookup, so a missing bone delays the next try by the full 0.4.
    DrawTimer = 0.4f;
    kvTransform bone{};
    if (!FindEffectBone(animated, bone)) return;
    // Points outward from the carrier's position through the bone, at five times their distance,
    // with -5 to 5 of jitter per axis: a bone 10 to the side gives 45 to 55.
    const kvVector3 v{(bone.Translation.X - carrierPosition.X) * 5.0f + static_cast<float>(crt::rand() % 11 - 5),
                      (bone.Translation.Y - carrierPosition.Y) * 5.0f + static_cast<float>(crt::rand() % 11 - 5),
                      (bone.Translation.Z - carrierPosition.Z) * 5.0f + static_cast<float>(crt::rand() % 11 - 5)};
    tempeffect::Particle(context, 20, bone.Translation, v, 128, 32, 32, 180, 1.8f, 400);
}

// ---- makers

namespace tempeffect {
// The makers all have the same signature and pass their arguments on unchanged.
PLAYERTEMPEFFECT* MakePoison(HOSTCONTEXT* c, BYTE t, float s, float d, PLAYER* p, std::uint32_t a, std::uint16_t w) {
    return doteffects_Make<POISONTEMPEFFECT>(c, t, s, d, p, a, w);
}
PLAYERTEMPEFFECT* MakeBurn(HOSTCONTEXT* c, BYTE t, float s, float d, PLAYER* p, std::uint32_t a, std::uint16_t w) {
    return doteffects_Make<BURNTEMPEFFECT>(c, t, s, d, p, a, w);
}
PLAYERTEMPEFFECT* MakeEnergy(HOSTCONTEXT* c, BYTE t, float s, float d, PLAYER* p, std::uint32_t a, std::uint16_t w) {
    return doteffects_Make<ENERGYTEMPEFFECT>(c, t, s, d, p, a, w);
}
PLAYERTEMPEFFECT* MakeXRay(HOSTCONTEXT* c, BYTE t, float s, float d, PLAYER* p, std::uint32_t a, std::uint16_t w) {
    return doteffects_Make<XRAYTEMPEFFECT>(c, t, s, d, p, a, w);
}
PLAYERTEMPEFFECT* MakeDeflector(HOSTCONTEXT* c, BYTE t, float s, float d, PLAYER* p, std::uint32_t a,
                                std::uint16_t w) {
    return doteffects_Make<DEFLECTORTEMPEFFECT>(c, t, s, d, p, a, w);
}
PLAYERTEMPEFFECT* MakeAbsorber(HOSTCONTEXT* c, BYTE t, float s, float d, PLAYER* p, std::uint32_t a,
                               std::uint16_t w) {
    return doteffects_Make<ABSORBERTEMPEFFECT>(c, t, s, d, p, a, w);
}
PLAYERTEMPEFFECT* MakeProtector(HOSTCONTEXT* c, BYTE t, float s, float d, PLAYER* p, std::uint32_t a,
                                std::uint16_t w) {
    return doteffects_Make<PROTECTORTEMPEFFECT>(c, t, s, d, p, a, w);
}
// Makes the passive NANITEEFFECT, which reduces no damage; the protections come from the next
// maker.
PLAYERTEMPEFFECT* MakeNaniteActivity(HOSTCONTEXT* c, BYTE t, float s, float d, PLAYER* p, std::uint32_t a,
                                     std::uint16_t w) {
    return doteffects_Make<NANITEEFFECT>(c, t, s, d, p, a, w);
}
PLAYERTEMPEFFECT* MakeNaniteProtection(HOSTCONTEXT* c, BYTE t, float s, float d, PLAYER* p, std::uint32_t a,
                                       std::uint16_t w) {
    // Types 31 to 35 select force, piercing, fire, energy and X-ray. Poison is the default, so it
    // takes 36 and also every value outside the range.
    switch (t) {
    case 31: return doteffects_Make<NANITEEFFECTFORCE>(c, t, s, d, p, a, w);
    case 32: return doteffects_Make<NANITEEFFECTPIERCING>(c, t, s, d, p, a, w);
    case 33: return doteffects_Make<NANITEEFFECTFIRE>(c, t, s, d, p, a, w);
    case 34: return doteffects_Make<NANITEEFFECTENERGY>(c, t, s, d, p, a, w);
    case 35: return doteffects_Make<NANITEEFFECTXRAY>(c, t, s, d, p, a, w);
    default: return doteffects_Make<NANITEEFFECTPOISON>(c, t, s, d, p, a, w);
    }
}
PLAYERTEMPEFFECT* MakeDamageBoost(HOSTCONTEXT* c, BYTE t, float s, float d, PLAYER* p, std::uint32_t a,
                                  std::uint16_t w) {
    return doteffects_Make<DAMAGEBOOSTTEMPEFFECT>(c, t, s, d, p, a, w);
}
}  // namespace tempeffect
