/*
 * Runs the timed effects a player carries: Process changes game state, Draw makes the particles or
 * light, and light and stealth have only the second. A pulse finds the carrier, fills a DAMAGEINFO
 * from Strength and passes it to tempeffect::SendDamage, for a sphere to the actors the world grid
 * finds, for a heal or contamination to the carrier alone. Stun, contamination and stealth also
 * send the carrier a speed or stealth value, which their destructors reset. Sending damage may end
 * the very effect that sent it, so its fields are read and written before that call. The makers at
 * the end allocate the effects by type code.
 */
#include "worldactor/shot/sphereeffects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "engine/Engine/genmgr.h"
#include "engine/World/light.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/actorobject.h"
#include "gamebase/worldgrid.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "platform/crt/crt.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/shot/tempeffectsupport.h"

namespace {

constexpr BYTE sphereeffects_Direct = 1;
constexpr BYTE sphereeffects_Area = 3;
constexpr BYTE sphereeffects_OverTime = 4;
// The interval of the heals, stun and contamination. Their PulseTimer fields start at the same
// 2.0, so the first pulse comes a full interval after creation and not at once.
constexpr float sphereeffects_Pulse = 2.0f;
constexpr float sphereeffects_Pi = 3.14159265358979f;

bool sphereeffects_EffectsOn(const HOSTCONTEXT* context) { return context && context->effectsOn; }

// A null actor counts as no person, so callers that need to tell a creature from a missing actor
// test for null themselves.
bool sphereeffects_IsPerson(const BASEWORLDACTOR* actor) {
    return actor && (actor->GetTypeMask() & BASEPLAYER::WATYPE_HUMAN) != 0;
}

// The heal, deflector, absorber and protector spheres share their particles.
#define SPHEREEFFECTS_GLOW(r, g, b, a)                                                                         \
    {11, 11}, {0.32f, 0.22f}, {900, 1000}, {40.0f, 30.0f}, {0, 0, 0}, { r, g, b, a }

// The scale of -1 makes the damage factor negative, which is how the heals here give health. The
// range cap of 0.2 is reached at strength 20, so this sphere never reaches past 0.2 x 768 + 256 =
// 409.6.
const SPHEREPARAMS sphereeffects_Heal{1751, -1.0f, sphereeffects_OverTime, 100.0f, 0.2f, false, 4.0f, 0.2f, 7,
                                      SPHEREEFFECTS_GLOW(255, 255, 96, 120)};
// With a divisor of 1024 the range grows over the whole strength scale: strength 256 gives 0.25 x
// 768 + 256 = 448, and 1024 gives the full 1024.
const SPHEREPARAMS sphereeffects_Deflector{1752, 1.0f, sphereeffects_Area, 1024.0f, 1.0f, true, 10.0f, 0.2f, 5,
                                           SPHEREEFFECTS_GLOW(192, 192, 192, 120)};
const SPHEREPARAMS sphereeffects_Absorber{1753, 1.0f, sphereeffects_Area, 1024.0f, 1.0f, true, 10.0f, 0.2f, 5,
                                          SPHEREEFFECTS_GLOW(64, 64, 192, 128)};
const SPHEREPARAMS sphereeffects_Protector{1754, 1.0f, sphereeffects_Area, 1024.0f, 1.0f, true, 10.0f, 0.2f, 5,
                                           SPHEREEFFECTS_GLOW(192, 64, 64, 128)};
#undef SPHEREEFFECTS_GLOW
// The second kind is 0, so each particle position gets one particle and the other zeros in the
// pairs are never used.
const SPHEREPARAMS sphereeffects_Stun{1755, 1.0f, sphereeffects_OverTime, 100.0f, 1.0f, false, 4.0f, 0.1f, 4,
                                      {20, 0}, {1.2f, 0}, {500, 0}, {0, 0}, {0, -400, 0}, {32, 32, 128, 128}};
const SPHEREPARAMS sphereeffects_Boost{1756, 1.0f, sphereeffects_Area, 100.0f, 1.0f, false, 4.0f, 0.1f, 4,
                                       {20, 0}, {1.2f, 0}, {500, 0}, {0, 0}, {0, -400, 0}, {128, 32, 32, 120}};
// The scale of 0.5 halves the strength in the damage record, while the range still comes from the
// full strength.
const SPHEREPARAMS sphereeffects_AntiPoison{1840, 0.5f, sphereeffects_Area, 100.0f, 1.0f, true, 2.0f, 0.1f, 5,
                                            {12, 0}, {0.42f, 0}, {600, 0}, {40, 0}, {0, 0, 0}, {128, 255, 128, 200}};
const SPHEREPARAMS sphereeffects_Catharsis{1891, 0.5f, sphereeffects_Area, 100.0f, 1.0f, true, 3.0f, 0.2f, 5,
                                           {16, 0}, {0.42f, 0}, {600, 0}, {0, 0}, {0, 0, 0}, {128, 255, 128, 200}};
const SPHEREPARAMS sphereeffects_TrueSight{1851, 0.5f, sphereeffects_Area, 100.0f, 1.0f, true, 2.5f, 0.2f, 5,
                                           {25, 0}, {0.42f, 0}, {600, 0}, {40, 0}, {0, -30, 0}, {128, 64, 100, 64}};

template <class T>
PLAYERTEMPEFFECT* sphereeffects_Make(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* target,
                                     std::uint32_t applierId, std::uint16_t weaponId) {
    // A failed allocation gives a null pointer instead of an exception, so callers have to test
    // the result.
    return new (std::nothrow) T(context, type, strength, duration, target, applierId, weaponId);
}

// Counts down; true (and restarted) when due.
bool sphereeffects_Due(float& timer, float step, float interval) {
    // A timer at exactly 0 is not yet due. With an interval of 2 and steps of 0.5 it fires on the
    // fifth step, at -0.5, then restarts at 2. The overshoot is dropped, and one very long step
    // gives one pulse, not several.
    timer -= step;
    if (timer >= 0.0f) return false;
    timer = interval;
    return true;
}

}  // namespace

// ---- spheres

SPHEREEFFECT::SPHEREEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* target,
                           std::uint32_t applierId, std::uint16_t weaponId, const SPHEREPARAMS& params)
    : PLAYERTEMPEFFECT(context, type, strength, duration, target, applierId, weaponId),
      PulseTimer(params.pulseInterval),
      DrawTimer(params.drawInterval),
      Params(params) {
    // Params is kept as a reference, so the table passed in must outlive the effect; the tables
    // above have static storage.
    EffectFlags = FlagProcess | FlagDraw;
}

float SPHEREEFFECT::Range() const {
    // The clamp keeps the range at 256 or more even for a zero or negative strength. A heal sphere
    // of strength 10 gets 10 / 100 = 0.1, so 332.8.
    const float share = std::clamp(Strength / Params.rangeDivisor, 0.0f, Params.rangeCap);
    return share * 768.0f + 256.0f;
}

void SPHEREEFFECT::Process(float time, float step) {
    // The timer restarts before the carrier and the grid are checked, so a pulse that finds either
    // missing is lost and the next try comes a full interval later.
    if (!sphereeffects_Due(PulseTimer, step, Params.pulseInterval)) return;
    BASEWORLDACTOR* carrier = tempeffect::CarrierActor(Target);
    WORLDMGR* world = context ? context->worldManager : nullptr;
    WORLDGRID* grid = world ? world->GetWorldGrid() : nullptr;
    if (!carrier || !grid) return;
    // The buffer bounds a pulse to 16 found actors. Those filtered out below still take up places
    // in it.
    WORLDGRIDWA* found[MaxReceivers];
    const int count = grid->FindActors(carrier->GetPosition(), 0, Range(), found, MaxReceivers);
    if (count <= 0) return;
    // One record serves all receivers and is built before the loop, so a change to Strength during
    // the sends cannot alter it. It names the carrier as the acting party, where the heals name
    // the actor found by ApplierID.
    DAMAGEINFO damage(context, carrier, WeaponID, Params.damageId, Strength * Params.factorScale, 0,
                      Params.damageType, 0);
    // The loop reads nothing of the effect: the carrier's share may weaken it away.
    const bool carrierReceives = Params.carrierReceives;
    for (int i = 0; i < count; ++i) {
        // A grid entry whose owner is no BASEWORLDACTOR casts to null and is passed over.
        auto* actor = dynamic_cast<BASEWORLDACTOR*>(found[i]->owner);
        if (!actor || (actor->GetTypeMask() & Skipped)) continue;
        // The heal, stun and damage boost spheres leave their own carrier out; the other six
        // include it.
        if (actor == carrier && !carrierReceives) continue;
        tempeffect::SendDamage(actor, time, &damage, 1.0f);
    }
}

void SPHEREEFFECT::Draw(float, float step, const kvVector3& carrierPosition, ACTOROBJECT* animated) {
    // Without an animated object the timer stands still, so the next draw that has one goes on
    // from where it stopped.
    if (!animated) return;
    DrawTimer -= step;
    if (DrawTimer > 0.0f) return;
    // Restarted before the effects switch is tested, so turning effects back on brings no backlog
    // of particles.
    DrawTimer = Params.drawInterval;
    if (!sphereeffects_EffectsOn(context)) return;
    const int range = std::max(1, static_cast<int>(Range()));
    for (int n = 0; n < Params.particleCount; ++n) {
        const float angle = static_cast<float>(crt::rand() % 360) * sphereeffects_Pi / 180.0f;
        // The distance is picked evenly along the radius and not over the area, so the particles
        // lie denser near the carrier.
        const int r = crt::rand() % range;
        // The height limit shrinks with distance, which gives the cloud a cone shape: for a range
        // of 332, heights run to 341 at the centre but only to 41 at r = 300. As r stays below
        // range, the divisor is at least 11 and never zero.
        const kvVector3 at{carrierPosition.X + std::cos(angle) * static_cast<float>(r),
                           carrierPosition.Y + static_cast<float>(crt::rand() % (range - r + 10)),
                           carrierPosition.Z + std::sin(angle) * static_cast<float>(r)};
        for (int p = 0; p < 2; ++p) {
            // Kind 0 marks an unused slot.
            if (!Params.kinds[p]) continue;
            tempeffect::Particle(context, Params.kinds[p], at, Params.velocity, Params.colour[0], Params.colour[1],
                                 Params.colour[2], Params.colour[3], Params.sizes[p], Params.lifetimes[p],
                                 Params.lights[p]);
        }
    }
}

#define SPHEREEFFECTS_CLASS(NAME, PARAMS)                                                                        \
    NAME::NAME(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* target,                  \
               std::uint32_t applierId, std::uint16_t weaponId)                                                  \
        : SPHEREEFFECT(context, type, strength, duration, target, applierId, weaponId, PARAMS) {}
// The nine classes add no behaviour of their own; each one binds its table to the shared base, so
// a new sphere needs a table, a line here and a case in MakeSphere.
SPHEREEFFECTS_CLASS(HEALSPHERE, sphereeffects_Heal)
SPHEREEFFECTS_CLASS(DEFLECTORSPHERE, sphereeffects_Deflector)
SPHEREEFFECTS_CLASS(ABSORBERSPHERE, sphereeffects_Absorber)
SPHEREEFFECTS_CLASS(PROTECTORSPHERE, sphereeffects_Protector)
SPHEREEFFECTS_CLASS(STUNSPHERE, sphereeffects_Stun)
SPHEREEFFECTS_CLASS(DAMAGEBOOSTSPHERE, sphereeffects_Boost)
SPHEREEFFECTS_CLASS(ANTIPOISONSPHERE, sphereeffects_AntiPoison)
SPHEREEFFECTS_CLASS(CATHARSISSPHERE, sphereeffects_Catharsis)
SPHEREEFFECTS_CLASS(TRUESIGHTSPHERE, sphereeffects_TrueSight)
#undef SPHEREEFFECTS_CLASS

// ---- heals

HEALTEMPEFFECT::HEALTEMPEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* target,
                               std::uint32_t applierId, std::uint16_t weaponId)
    : PLAYERTEMPEFFECT(context, type, strength, duration, target, applierId, weaponId) {
    EffectFlags = FlagProcess | FlagDraw;
    BASEWORLDACTOR* self = tempeffect::CarrierActor(target);
    // The question is put only when the applier is the carrier itself, and it takes both a nonzero
    // answer and a nonzero flag to count. The result is stored at creation, so a later change on
    // the carrier does not alter a running heal.
    if (self && tempeffect::FindActor(context, applierId) == self) {
        BYTE flag = 0;
        if (self->ProcessMessage(123, 1, &flag) && flag) SelfHeal = 1;
    }
    WriteDebugLine("Heal created! Strength %0.3f - PWU-Flag: %s\n", static_cast<double>(strength),
                   SelfHeal ? "Yes" : "No");
}

void HEALTEMPEFFECT::Process(float time, float step) {
    if (!sphereeffects_Due(PulseTimer, step, sphereeffects_Pulse)) return;
    BASEWORLDACTOR* carrier = tempeffect::CarrierActor(Target);
    // Written as a negated comparison so that a NaN strength also stops the pulse.
    if (!carrier || !(Strength > 0.0f)) return;
    // The applier is looked up by id on each pulse, because the effect keeps no pointer that could
    // outlive that actor. The minus sign turns damage into healing: strength 40 sends -40.
    DAMAGEINFO damage(context, tempeffect::FindActor(context, ApplierID), WeaponID, 1750, -Strength, 0,
                      sphereeffects_OverTime, 0);
    tempeffect::SendDamage(carrier, time, &damage, SelfHeal ? 1.25f : 1.0f);
}

void HEALTEMPEFFECT::Draw(float, float step, const kvVector3&, ACTOROBJECT* animated) {
    DrawTimer -= step;
    if (DrawTimer > 0.0f) return;
    DrawTimer = 0.1f;
    if (!sphereeffects_EffectsOn(context)) return;
    kvTransform bone{};
    if (!FindEffectBone(animated, bone)) return;
    // Reading context needs no null check here, since the effects test above fails for a null
    // context.
    const bool modeThree = context->renderMode == 3;
    const float red = modeThree ? 192.0f : 255.0f, blue = modeThree ? 192.0f : 96.0f;
    const kvVector3 still{0, 0, 0};
    // Two particles of different size and lifetime share one point and together make the glow.
    tempeffect::Particle(context, 11, bone.Translation, still, red, 255, blue, 120, 0.32f, 900, 40);
    tempeffect::Particle(context, 11, bone.Translation, still, red, 255, blue, 120, 0.22f, 1000, 30);
}

NANITEEFFECTHEAL::NANITEEFFECTHEAL(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* target,
                                   std::uint32_t applierId, std::uint16_t weaponId)
    : PLAYERTEMPEFFECT(context, type, strength, duration, target, applierId, weaponId) {
    EffectFlags = FlagProcess | FlagDraw;
}

float NANITEEFFECTHEAL::ChooseHealHeight(BASEWORLDACTOR* carrier) const {
    if (!carrier || !(carrier->GetTypeMask() & BASEPLAYER::WATYPE_HUMAN)) return 0.0f;
    // The answer to message 186 is ten bytes, read as five 16-bit values in the machine's byte
    // order. memcpy avoids a misaligned read. The first three are the zones, the last is the
    // total, and the fourth is not used.
    BYTE health[10] = {};
    if (!carrier->ProcessMessage(186, sizeof health, health)) return 0.0f;
    std::int16_t values[5];
    std::memcpy(values, health, sizeof values);
    const float total = static_cast<float>(values[4]);
    // A dead or empty carrier has no shares to compare.
    if (!(total > 0.0f)) return 0.0f;
    // The weights 0.35, 0.45 and 0.2 add up to 1, so a zone holding its normal part of the total
    // scores 1. With a total of 100 and zones of 35, 20 and 20, the scores are 1, 0.44 and 1, and
    // the second zone is the lowest.
    const float m = static_cast<float>(values[0]) / (0.35f * total);
    const float o = static_cast<float>(values[1]) / (0.45f * total);
    const float l = static_cast<float>(values[2]) / (0.2f * total);
    float box[6] = {};
    // Without an answer to message 26 the height is 0, and so is every result below.
    const float height = carrier->ProcessMessage(26, sizeof box, box) ? box[4] - box[1] : 0.0f;
    // Picks the lowest score: 0.25 of the height for the third zone, 0.6875 for the second, 0.875
    // for the first. When all three are equal the first zone wins. In the example above, a height
    // of 180 gives 123.75.
    if (m > o) return o > l ? 0.25f * height : 0.6875f * height;
    if (m > l) return 0.25f * height;
    return 0.875f * height;
}

void NANITEEFFECTHEAL::Process(float time, float step) {
    if (!sphereeffects_Due(PulseTimer, step, sphereeffects_Pulse)) return;
    BASEWORLDACTOR* carrier = tempeffect::CarrierActor(Target);
    if (!carrier || !(Strength > 0.0f)) return;
    // Stored in the field because Draw places its particles at this height until the next pulse.
    HealHeight = ChooseHealHeight(carrier);
    // The height travels as a byte in steps of 3: 123.75 becomes 41. The clamp must come before
    // the cast, as a float outside the byte's range has no defined conversion; heights from 765 up
    // all become 255.
    const float units = std::clamp(std::trunc(HealHeight / 3.0f), 0.0f, 255.0f);
    // Strength counts in hundredths here, so 250 heals by 2.5 in each pulse.
    DAMAGEINFO damage(context, tempeffect::FindActor(context, ApplierID), WeaponID, 2250, -(Strength * 0.01f),
                      static_cast<BYTE>(units), sphereeffects_Direct, 0);
    // Opens the time window in which Draw shows particles. It has to be set before the send, after
    // which this object may be gone.
    DrawTimer = 0.2f;
    tempeffect::SendDamage(carrier, time, &damage, 1.0f);  // last: it may end this effect
}

void NANITEEFFECTHEAL::Draw(float, float step, const kvVector3& carrierPosition, ACTOROBJECT*) {
    // Unlike the other effects, this timer is the time left to draw, not the wait between draws.
    // Each pulse sets it to 0.2, so at steps of 0.05 there are about four draws and then none
    // until the next pulse.
    if (DrawTimer <= 0.0f) return;
    DrawTimer -= step;
    if (!sphereeffects_EffectsOn(context)) return;
    // A box that gives a negative height must not put the particles below the carrier's position.
    const kvVector3 at{carrierPosition.X, carrierPosition.Y + std::max(HealHeight, 0.0f), carrierPosition.Z};
    for (bool up : {true, false})
        tempeffect::Particle(context, 20, at, tempeffect::HalfSpaceVelocity(160, up), 96, 255, 96, 128, 0.64f, 256);
}

// ---- stun and contamination

float STUNTEMPEFFECT::SpeedOf(float strength) {
    // Strengths up to 1024 are kept; past 100 the formula alone would run backwards.
    return std::clamp(1.0f - (0.14f - (1.0f - strength / 100.0f) * 0.12f), 0.0f, 1.0f);
}

STUNTEMPEFFECT::STUNTEMPEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* target,
                               std::uint32_t applierId, std::uint16_t weaponId)
    : PLAYERTEMPEFFECT(context, type, strength, duration, target, applierId, weaponId), SpeedFactor(SpeedOf(strength)) {
    EffectFlags = FlagProcess | FlagDraw;
    // The slowdown is sent once, from the strength at creation: 50 gives 0.92, and from about 817
    // up the factor is 0. A later change of Strength is not sent again.
    tempeffect::SendSpeedFactor(target, SpeedFactor);
}

// Sends the fixed value 1.0; the effect does not remember what factor the carrier had before it.
STUNTEMPEFFECT::~STUNTEMPEFFECT() { tempeffect::SendSpeedFactor(Target, 1.0f); }

void STUNTEMPEFFECT::Process(float, float step) {
    if (!sphereeffects_Due(PulseTimer, step, sphereeffects_Pulse)) return;
    // Stun sends no damage, so a pulse does no more than keep Strength in range.
    Strength = std::clamp(Strength, 0.0f, 1024.0f);
}

void STUNTEMPEFFECT::Draw(float, float step, const kvVector3&, ACTOROBJECT* animated) {
    DrawTimer -= step;
    if (DrawTimer > 0.0f) return;
    DrawTimer = 0.2f;
    if (!sphereeffects_EffectsOn(context)) return;
    kvTransform bone{};
    if (!FindEffectBone(animated, bone)) return;
    // Each axis gets its own random speed from -25 to 24, so the particles drift off in all
    // directions.
    const kvVector3 v{static_cast<float>(crt::rand() % 50 - 25), static_cast<float>(crt::rand() % 50 - 25),
                      static_cast<float>(crt::rand() % 50 - 25)};
    tempeffect::Particle(context, 23, bone.Translation, v, 32, 32, 128, 180, 0.4f, 400);
}

CONTAMINATIONTEMPEFFECT::CONTAMINATIONTEMPEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration,
                                                 PLAYER* target, std::uint32_t applierId, std::uint16_t weaponId)
    : PLAYERTEMPEFFECT(context, type, strength, duration, target, applierId, weaponId) {
    // No speed factor is sent here, so the carrier is not slowed until the first pulse.
    EffectFlags = FlagProcess | FlagDraw;
}

CONTAMINATIONTEMPEFFECT::~CONTAMINATIONTEMPEFFECT() { tempeffect::SendSpeedFactor(Target, 1.0f); }

void CONTAMINATIONTEMPEFFECT::Process(float time, float step) {
    if (!sphereeffects_Due(PulseTimer, step, sphereeffects_Pulse)) return;
    Strength = std::clamp(Strength, 0.0f, 1024.0f);
    // Each pulse takes an eighth of the pool, but at most 64, a limit reached at strength 512.
    // Below that the pool shrinks to seven eighths each time, so the damage fades out gradually.
    const float e = std::min(Strength / 8.0f, 64.0f);
    BASEWORLDACTOR* applier = tempeffect::FindActor(context, ApplierID);
    // An applier that can no longer be found does not count as a creature, so the effect then
    // falls back to the milder values.
    const bool byCreature = applier && !sphereeffects_IsPerson(applier);
    BASEWORLDACTOR* carrier = tempeffect::CarrierActor(Target);
    DAMAGEINFO damage(context, applier, WeaponID, 1704, e, 0, sphereeffects_OverTime, 0);
    // The pool is reduced before the send at the end, because the effect must not be touched after
    // it.
    Strength -= e;
    // The slowdown is full from e = 48 up: speed 0.6, or 0.4 from a creature. A pool of 192 gives
    // e = 24, half of that, so 0.8 or 0.7. As the pool fades, the carrier speeds up again.
    const float speed = 1.0f - std::min(e / 48.0f, 1.0f) * (byCreature ? 0.6f : 0.4f);
    tempeffect::SendSpeedFactor(Target, speed);
    WriteDebugLine("CONTAMINATION: Pool %0.3f Strength %0.3f, Speed %0.3f\n", static_cast<double>(Strength),
                   static_cast<double>(e), static_cast<double>(speed));
    // Last: what the record carries may weaken this very effect away.
    if (carrier) tempeffect::SendDamage(carrier, time, &damage, byCreature ? 1.2f : 1.0f);
}

void CONTAMINATIONTEMPEFFECT::Draw(float, float step, const kvVector3&, ACTOROBJECT* animated) {
    DrawTimer -= step;
    if (DrawTimer > 0.0f) return;
    DrawTimer = 0.2f;
    if (!sphereeffects_EffectsOn(context)) return;
    kvTransform bone{};
    if (!FindEffectBone(animated, bone)) return;
    // The particles rise, and the random lifetime from 384 to 511 keeps them from vanishing
    // together.
    tempeffect::Particle(context, 8, bone.Translation, kvVector3{0, 48, 0}, 96, 2, 2, 96, 0.24f,
                         static_cast<std::uint32_t>(384 + crt::rand() % 128));
}

// ---- light and stealth

LIGHTTEMPEFFECT::LIGHTTEMPEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* target,
                                 std::uint32_t applierId, std::uint16_t weaponId)
    : PLAYERTEMPEFFECT(context, type, strength, duration, target, applierId, weaponId) {
    // The light slot is taken on the first draw, where there is something to see.
    EffectFlags = FlagDraw;
}

float LIGHTTEMPEFFECT::RadiusOf(float strength) {
    float r = strength * 100.0f;
    // The negated test also sends a NaN to the minimum of 200. Strength 4.6 gives 460, then 60 / 3
    // + 400 = 420; from strength 7 on the radius stays at 500.
    if (!(r >= 200.0f)) r = 200.0f;
    if (r > 400.0f) r = std::min((r - 400.0f) / 3.0f + 400.0f, 500.0f);
    return r;
}

void LIGHTTEMPEFFECT::Draw(float, float, const kvVector3& carrierPosition, ACTOROBJECT*) {
    // Asked for on every draw, so an effect that got no light this time tries again on the next.
    DynamicLight* light = TakeLight();
    kvWorld* world = context && context->worldManager ? context->worldManager->GetEngineWorld() : nullptr;
    if (!light || !world) return;
    static const float colour[4] = {255, 200, 100, 255};
    // Position and radius are set anew each draw, so the light follows the carrier and any change
    // of Strength.
    kvWorld_SetLightAttributes(world, light, &carrierPosition, colour, RadiusOf(Strength), 0);
}

STEALTHTEMPEFFECT::STEALTHTEMPEFFECT(HOSTCONTEXT* context, BYTE type, float strength, float duration, PLAYER* target,
                                     std::uint32_t applierId, std::uint16_t weaponId)
    : PLAYERTEMPEFFECT(context, type, strength, duration, target, applierId, weaponId),
      StealthFactor(std::clamp(1.0f - strength / 100.0f, 0.1f, 0.9f)) {
    EffectFlags = FlagDraw;
    // The value sent is always 100, whatever the strength. Strength only sets StealthFactor, which
    // Draw uses for the width of the shimmer: 30 gives 0.7, and 100 or more stops at 0.1.
    tempeffect::SendStealth(target, 100);
}

STEALTHTEMPEFFECT::~STEALTHTEMPEFFECT() { tempeffect::SendStealth(Target, 0); }

void STEALTHTEMPEFFECT::Draw(float, float step, const kvVector3& carrierPosition, ACTOROBJECT*) {
    if (!sphereeffects_EffectsOn(context) || !context->engineManager) return;
    kvTransform camera{};
    context->engineManager->GetCameraTransform(&camera);
    const float dx = camera.Translation.X - carrierPosition.X, dy = camera.Translation.Y - carrierPosition.Y,
                dz = camera.Translation.Z - carrierPosition.Z;
    const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Checked before the timer is stepped, so a distant camera freezes it. The negated form also
    // rejects a NaN distance.
    if (!(d <= 300.0f)) return;
    DrawTimer -= step;
    if (DrawTimer > 0.0f) return;
    DrawTimer = 0.01f;
    // A lower StealthFactor spreads the particles wider: 0.7 gives 76, so offsets from -38 to 37.
    // The minimum of 1 keeps the modulo below from dividing by zero.
    const int spread = std::max(1, static_cast<int>((1.0f - StealthFactor) * 256.0f));
    // The fade is squared when used, so the shimmer weakens quickly with distance: at 150 it is
    // 0.5, and the particle gets 0.25 x 128 = 32.
    const float fade = 1.0f - d / 300.0f;
    for (int i = 0; i < 3; ++i) {
        const kvVector3 at{carrierPosition.X + static_cast<float>(crt::rand() % spread - spread / 2),
                           carrierPosition.Y + static_cast<float>(crt::rand() % 81),
                           carrierPosition.Z + static_cast<float>(crt::rand() % spread - spread / 2)};
        tempeffect::Particle(context, 25, at, kvVector3{0, 0, 0}, 100, 200, 250, fade * fade * 128.0f, 1.42f, 1);
    }
}

// ---- makers

namespace tempeffect {
PLAYERTEMPEFFECT* MakeSphere(HOSTCONTEXT* c, BYTE t, float s, float d, PLAYER* p, std::uint32_t a, std::uint16_t w) {
    // The code picks the class and is also handed on as the effect's type. An unknown code gives
    // null just as a failed allocation does, so a caller cannot tell the two apart.
    switch (t) {
    case 8: return sphereeffects_Make<HEALSPHERE>(c, t, s, d, p, a, w);
    case 9: return sphereeffects_Make<DEFLECTORSPHERE>(c, t, s, d, p, a, w);
    case 11: return sphereeffects_Make<DAMAGEBOOSTSPHERE>(c, t, s, d, p, a, w);
    case 13: return sphereeffects_Make<ABSORBERSPHERE>(c, t, s, d, p, a, w);
    case 15: return sphereeffects_Make<ANTIPOISONSPHERE>(c, t, s, d, p, a, w);
    case 16: return sphereeffects_Make<CATHARSISSPHERE>(c, t, s, d, p, a, w);
    case 17: return sphereeffects_Make<TRUESIGHTSPHERE>(c, t, s, d, p, a, w);
    case 21: return sphereeffects_Make<PROTECTORSPHERE>(c, t, s, d, p, a, w);
    case 22: return sphereeffects_Make<STUNSPHERE>(c, t, s, d, p, a, w);
    default: return nullptr;
    }
}
// This maker and those below do not check the type code; they store whatever they are given, so
// the caller must choose the right maker for it.
PLAYERTEMPEFFECT* MakeHeal(HOSTCONTEXT* c, BYTE t, float s, float d, PLAYER* p, std::uint32_t a, std::uint16_t w) {
    return sphereeffects_Make<HEALTEMPEFFECT>(c, t, s, d, p, a, w);
}
PLAYERTEMPEFFECT* MakeNaniteHeal(HOSTCONTEXT* c, BYTE t, float s, float d, PLAYER* p, std::uint32_t a,
                                 std::uint16_t w) {
    return sphereeffects_Make<NANITEEFFECTHEAL>(c, t, s, d, p, a, w);
}
PLAYERTEMPEFFECT* MakeStun(HOSTCONTEXT* c, BYTE t, float s, float d, PLAYER* p, std::uint32_t a, std::uint16_t w) {
    return sphereeffects_Make<STUNTEMPEFFECT>(c, t, s, d, p, a, w);
}
PLAYERTEMPEFFECT* MakeContamination(HOSTCONTEXT* c, BYTE t, float s, float d, PLAYER* p, std::uint32_t a,
                                    std::uint16_t w) {
    return sphereeffects_Make<CONTAMINATIONTEMPEFFECT>(c, t, s, d, p, a, w);
}
PLAYERTEMPEFFECT* MakeLight(HOSTCONTEXT* c, BYTE t, float s, float d, PLAYER* p, std::uint32_t a, std::uint16_t w) {
    return sphereeffects_Make<LIGHTTEMPEFFECT>(c, t, s, d, p, a, w);
}
PLAYERTEMPEFFECT* MakeStealth(HOSTCONTEXT* c, BYTE t, float s, float d, PLAYER* p, std::uint32_t a,
                              std::uint16_t w) {
    return sphereeffects_Make<STEALTHTEMPEFFECT>(c, t, s, d, p, a, w);
}
}  // namespace tempeffect
