/*
 * Carries out melee strikes and draws the glowing blades and sparks of some weapons. SetActionMods
 * turns six modifiers into damage factor, strike interval and reach, and reports the aiming values
 * to the owner. A strike waits in shotPending until Update resolves it, by a distance check on a
 * chosen target or by a sweep through the world, and then calls the class's PrepareShot for motion
 * and effect timers. UpdateGfx counts those timers down and queues polygons and particles anew for
 * each frame.
 */
#include "worldactor/weapon/meleeweapons.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Engine/angles.h"
#include "engine/World/collision.h"
#include "engine/World/userpoly.h"
#include "fx/worldgfx.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/actorfullmotionobject.h"
#include "gamebase/creationrecord.h"
#include "gamebase/weaponfactory.h"
#include "gamebase/worldmgr.h"
#include "host/basefunc.h"
#include "host/hostcontext.h"
#include "platform/crt/crt.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/shot/damageinfo.h"

namespace {

constexpr std::int32_t meleeweapons_PolyFlags = 33;
constexpr std::int32_t meleeweapons_ForceFlag = 1;
constexpr std::int32_t meleeweapons_Force = 10;
constexpr std::int32_t meleeweapons_ForceRadius = 0;
constexpr BYTE meleeweapons_DirectDamage = 1;
// Height added to the impact point for each step of shotFlag.
constexpr float meleeweapons_HeightUnit = 3.0f;
constexpr const char* meleeweapons_FirstPersonBlade = "BONE23";
constexpr const char* meleeweapons_ThirdPersonBlade = "BONE02";
// The timers stop counting here: nothing waits on how long ago they ran out.
constexpr float meleeweapons_TimerFloor = -1.0f;

// The step equals the distance moved only if the axis has length 1; FindBlade normalises its axes
// for this reason.
kvVector3 meleeweapons_Along(const kvVector3& from, const kvVector3& axis, float by) {
    return {from.X + axis.X * by, from.Y + axis.Y * by, from.Z + axis.Z * by};
}

// Colour and alpha are passed as floats, with 255 as the full value used in this code.
kvUserVertex meleeweapons_Vertex(const kvVector3& at, const float colour[4]) {
    return kvUserVertex{at.X, at.Y, at.Z, 0.0f, 0.0f, colour[0], colour[1], colour[2], colour[3], 0};
}

// A random whole number in [low, low + span): the C library's generator, for looks only.
float meleeweapons_Jitter(int low, int span) { return static_cast<float>(low + crt::rand() % span); }

// A timer of 0.05 after a step of 0.1 stands at -0.05. The effects end when the timer is below 0,
// so one at exactly 0 still draws.
void meleeweapons_CountDown(float* timer, float dt) { *timer = std::max(*timer - dt, meleeweapons_TimerFloor); }

// The sweep skips the striker's own body.
struct meleeweapons_SweepFilter {
    const BASEWORLDACTOR* owner;
    // A static function because the collision call takes a plain callback; the filter object
    // travels through the context pointer. Returning 0 skips the actor, and a hit without an actor
    // is kept.
    static std::int32_t Test(kvWorld_Model*, kvActor* actor, void* context) {
        if (!actor || !context) return 1;
        return kvActor_GetUserData(actor) == static_cast<const meleeweapons_SweepFilter*>(context)->owner ? 0 : 1;
    }
};

// The custom block as the factory checked it; a short one makes a weapon without a row.
CustomWeaponRecord meleeweapons_Custom(std::span<const std::byte> record) {
    // The constructor of CUSTOMMELEEWEAPON calls this twice, once for the row id and once for the
    // owner, so it must give the same result for the same bytes.
    CustomWeaponRecord custom;
    // Set before Read, whose result is not looked at, so this id stands if the block does not
    // supply one.
    custom.weaponId = SINGLEOBJECTWEAPON::TypeIdBase;
    CustomWeaponRecord::Read(CREATIONRECORD(record.data(), static_cast<std::int32_t>(record.size())), &custom);
    return custom;
}

}  // namespace

// ---- MELEEWEAPON

MELEEWEAPON::MELEEWEAPON(std::uint16_t typeId, HOSTCONTEXT* context, PLAYER* owner)
    : WEAPONGFXMODS(typeId, context, owner) {
    // Melee weapons carry no ammunition: their damage is the row's own.
    damageId = static_cast<std::uint16_t>(stats->builtInDamageId);
}

// Used both as the limit for a targeted strike and as the owner's aiming range. It depends on
// mods[5], so it changes with each SetActionMods message.
float MELEEWEAPON::GetReach() const {
    // A negative modifier would make the reach (and the owner's aiming range) negative,
    // and a huge one infinite: none reaches less than nothing.
    return WeaponRangeToWorld(stats->range + ReachRangeBonus) * std::clamp(mods[5], 0.0f, MaxRangeModifier);
}

bool MELEEWEAPON::DrawsEffects() const { return EffectsOn() && (drawn || transition); }

// The modifiers arrive in the order damage, aim, target, frequency, handling, range. They are
// stored first because GetReach, called further down, reads the range from mods.
std::int32_t MELEEWEAPON::HandleMessage(std::uint32_t id, std::int32_t size, void* data) {
    if (id != WeaponMessage::SetActionMods) return WEAPONGFXMODS::HandleMessage(id, size, data);
    // A missing or short block returns 0 and leaves the earlier modifiers and factors in force.
    if (!data || size < WeaponMessage::ActionModsSize) return 0;
    float block[6];
    std::memcpy(block, data, sizeof block);
    // A value that is NaN or infinite is stored as 0, so it cannot spread into the interval or the
    // aiming record.
    for (int i = 0; i < 6; ++i) mods[i] = std::isfinite(block[i]) ? block[i] : 0.0f;
    const float dmg = mods[0], aim = mods[1], trg = mods[2], frq = mods[3], hnd = mods[4], rng = mods[5];
    const WEAPONSTATS& s = *stats;

    damageFactor = dmg * s.damageModifier;
    // A row without shots counts as one: the interval stays a number.
    const auto count = static_cast<float>(std::max(s.shotCount, 1));
    // Time and gap are split per shot and then multiplied back for the whole interval. With a time
    // of 600, a gap of 400, two shots and a frequency of 1.0, the parts are 300 and 80, and the
    // interval is 760 plus the padding.
    shotTimePart = s.shotTime / count;
    // The gap shrinks as the frequency modifier grows and is gone at 1.4; the lower limit keeps
    // higher values from cutting into the strike time.
    gapPart = std::max(0.0f, s.shotGap / count * (1.4f - frq));
    shotInterval = (shotTimePart + gapPart) * count + IntervalPadding;

    WEAPONAIMINGRECORD aiming;
    aiming.speedModifier = POINTWEAPON::SpeedModifier;
    aiming.pointFlag = 1;
    aiming.rangeFlag = 0;
    // A better target modifier narrows both ends of the range until the floors hold: at 1.0 the
    // factors are 1.0 and 0.6, and from 1.2 on they stay at 0.8 and 0.4.
    aiming.targetMinimum = std::max(2.0f - trg, 0.8f) * s.minTarget;
    aiming.targetMaximum = std::max(1.6f - trg, 0.4f) * s.maxTarget;
    const float steady = std::min(aim, 1.5f);
    // A zero modifier gets full speed, which avoids a division by zero. With a modifier of 1.0, an
    // aimingSpeed of 1 gives 1.0 and one of 2 gives 0.8. Results above 1 are capped.
    aiming.targetSpeed = steady != 0.0f ? std::min(1.0f, 1.0f - s.aimingSpeed / steady * 0.25f * 0.8f + 0.2f) : 1.0f;
    aiming.maxRange = GetReach();
    // Handling of 1.0 leaves 0.6 of the recoil, and from 1.2 on the factor stays at 0.4.
    aiming.upthrow = std::max(1.6f - hnd, 0.4f) * s.recoil;
    aiming.weaponClass = 1;

    if (log) {
        Log("\nMELEEWEAPON - Message 'SetActionMods' received ...");
        Log("Mod Dmg: %0.3f\nMod Aim: %0.3f\nMod Trg: %0.3f\nMod Frq: %0.3f\nMod Hnd: %0.3f\nMod Rng: %0.3f",
            static_cast<double>(dmg), static_cast<double>(aim), static_cast<double>(trg), static_cast<double>(frq),
            static_cast<double>(hnd), static_cast<double>(rng));
        Log("Damage: \t%0.3f", static_cast<double>(damageFactor));
        Log("ShotLength: \t%0.3f", static_cast<double>(shotInterval));
        Log("Upthrow: \t%0.3f", static_cast<double>(aiming.upthrow));
        Log("Range: \t\t%0.3f", static_cast<double>(aiming.maxRange));
        Log("SpeedMod: \t%0.3f", static_cast<double>(aiming.speedModifier));
    }
    if (owner) owner->ProcessMessage(WeaponOwnerMessage::Aiming, sizeof aiming, &aiming);
    return 1;
}

// Used when a strike has no target: it moves a small box along the view and, at the first thing
// hit, calls Strike with a null target. Such a strike does no damage and can only make the impact
// sound.
void MELEEWEAPON::Sweep(float time, const kvVector3& position, const kvVector3& angles) {
    kvWorld* world = context && context->worldManager ? context->worldManager->GetEngineWorld() : nullptr;
    if (!world) return;
    kvVector3 ahead;
    AnglesToDirection(angles.X, angles.Y, &ahead);
    const kvVector3 end = meleeweapons_Along(position, ahead, SweepLength);
    // The box is 4 units wide in X and Y and runs from 2 below to 5 above the line in Z.
    const kvVector3 low{-2.0f, -2.0f, -2.0f}, high{2.0f, 2.0f, 5.0f};
    // The filter and the hit record are locals, so the collision call gets addresses that last
    // only until this method returns.
    meleeweapons_SweepFilter filter{ownerActor};
    kvCollisionInfo hit{};
    if (kvWorld_Collision(world, &low, &high, &position, &end, SweepContents, SweepCollide, SweepUserFlags,
                          &meleeweapons_SweepFilter::Test, &filter, &hit))
        Strike(nullptr, hit.Impact, hit.PlaneNormal, time);
}

// Resolves at most one waiting strike per call. The base class gets a step of 0, not the caller's.
bool MELEEWEAPON::Update(float time, float, const kvVector3& position, const kvVector3& angles) {
    SINGLEOBJECTWEAPON::Update(time, 0.0f, position, angles);
    // Marks that the strike code is running. The catch below takes every exception, so the line
    // that clears the flag is reached even when a strike fails.
    updating = 1;
    try {
        if (shotPending) {
            bool hit = false;
            // shotTarget is signed and NoTarget is compared unsigned, hence the cast here and the
            // reverse one below.
            if (static_cast<std::uint32_t>(shotTarget) == NoTarget) {
                Sweep(time, position, angles);
            } else {
                BASEWORLDACTOR* target = context && context->worldManager
                                             ? context->worldManager->GetActor(static_cast<std::uint32_t>(shotTarget))
                                             : nullptr;
                if (!target) {
                    // The target has left the world: the strike is spent without damage and
                    // without a sweep, and the stale id is dropped.
                    shotTarget = static_cast<std::int32_t>(NoTarget);
                } else {
                    kvVector3 at = target->GetPosition();
                    const float dx = at.X - position.X, dy = at.Y - position.Y, dz = at.Z - position.Z;
                    // The distance is measured again at the moment of the strike, as the target
                    // may have moved since it was chosen. A reach of 0 lets nothing through.
                    if (std::sqrt(dx * dx + dy * dy + dz * dz) < GetReach()) {
                        // shotFlag selects the height of the hit: a value of 2 raises the point by
                        // 6 units in Y.
                        at.Y += meleeweapons_HeightUnit * static_cast<float>(shotFlag);
                        kvVector3 direction;
                        // Strike uses this direction only to move the impact sound away from the
                        // hit point.
                        AnglesToDirection(-angles.X, -angles.Y, &direction);
                        Strike(target, at, direction, time);
                        hit = true;
                    } else {
                        Log("\nMELEEWEAPON: Distance to far!");
                    }
                }
            }
            // The transform is discarded; PrepareShot is called for what the class does in it,
            // such as starting a motion or a spark timer. The angles are copied because it takes
            // them by writable pointer and the caller's are const.
            kvTransform unused;
            kvVector3 aimed = angles;
            PrepareShot(&unused, position, &aimed, hit);
            lastShotTime = time;
            strikeInProgress = 1;
            // Cleared so that the next call does not strike again; the catch does the same for a
            // strike that threw.
            shotPending = 0;
        }
    } catch (...) {
        // A strike that failed half-way is given up, not tried again every frame.
        shotPending = 0;
    }
    updating = 0;
    return true;
}

// Two independent parts: damage, only for the target the weapon has stored, and an occasional
// sound, which needs no target.
bool MELEEWEAPON::Strike(BASEWORLDACTOR* target, const kvVector3& position, const kvVector3& direction, float time) {
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    // The id check keeps damage off any actor other than the stored target. The sweep's null
    // target fails the first test.
    if (target && static_cast<std::int32_t>(target->GetId()) == shotTarget && manager) {
        // Aim quality decides only the last tenth of the damage: 0 gives 0.9 of the factor, 50
        // gives 0.95, and 100 or more the full factor.
        const float quality = std::clamp(static_cast<float>(aimQuality) / 100.0f, 0.0f, 1.0f);
        DAMAGEINFO damage(context, ownerActor, weaponId, damageId, (0.9f + 0.1f * quality) * damageFactor, shotFlag,
                          meleeweapons_DirectDamage, 0);
        manager->ApplyGlobalForce(time, position, nullptr, meleeweapons_ForceFlag, meleeweapons_Force,
                                  meleeweapons_ForceRadius, target, &damage);
    }
    // About one strike in four makes a sound.
    if (EffectsOn() && manager && (crt::rand() & 3) == 0) {
        // Two units out along the direction, which for a sweep is the normal of the surface hit,
        // so the sound starts in front of that surface.
        const kvVector3 at = meleeweapons_Along(position, direction, 2.0f);
        // The pitch varies from 0.75 to just under 1.25.
        const float pitch = 0.75f + static_cast<float>(crt::rand() & 255) / 512.0f;
        WORLDGFX* sound = CreateSoundFx(context, StrikeSound, StrikeSoundGroup, 1, &at, StrikeSoundRange, 0,
                                        StrikeSoundVolume, pitch);
        // If the manager refuses the effect, it still belongs to this method and has to be deleted
        // here.
        if (sound && !manager->AddWorldGfx(sound, false)) delete sound;
    }
    strikeInProgress = 0;
    return true;
}

const char* MELEEWEAPON::RandomStrikeMotion() { return (crt::rand() & 1) ? "SHOOT2" : "SHOOT1"; }

// Shared by the blades: the base class prepares the shot, then the view model starts its strike
// motion. A null motion means one of the two at random; the knuckle classes name a fixed one. The
// motion starts whatever the base returned, and that result is handed back unchanged.
bool MELEEWEAPON::PrepareStrike(kvTransform* shotTransform, const kvVector3& origin, kvVector3* angles, bool aiming,
                                const char* motion) {
    const bool prepared = SINGLEOBJECTWEAPON::PrepareShot(shotTransform, origin, angles, aiming);
    // lastShotTime is read after the base call, so a change made there is the start time used.
    if (fpsModel) fpsModel->SwitchMotionsByName(0, motion ? motion : RandomStrikeMotion(), lastShotTime, true);
    return prepared;
}

// Tries the view model first, and the outside model only when there is no view model. If the bone
// is not found, the owner's view transform takes its place, and failing that the identity, so the
// caller gets a transform in each case.
kvTransform MELEEWEAPON::FindBone(const char* firstPersonBone, const char* thirdPersonBone, bool* firstPerson) {
    kvTransform bone;
    kvTransform_SetIdentity(&bone);
    *firstPerson = fpsModel != nullptr;
    if (fpsModel && fpsModel->GetBoneTransform(firstPersonBone, bone)) return bone;
    if (!fpsModel && tpsModel && tpsModel->GetBoneTransform(thirdPersonBone, bone)) return bone;
    // No model with the bone: the hand (third person) or the view holds the weapon.
    if (!GetOwnerViewTransform(&bone, thirdPerson != 0)) kvTransform_SetIdentity(&bone);
    return bone;
}

// Gathers what the sword classes need for drawing: root point, two unit axes and the scales for
// length and width.
MELEEWEAPON::Blade MELEEWEAPON::FindBlade() {
    Blade blade;
    const kvTransform bone = FindBone(meleeweapons_FirstPersonBlade, meleeweapons_ThirdPersonBlade, &blade.firstPerson);
    blade.at = bone.Translation;
    kvTransform_GetForward(&bone, &blade.u);
    kvTransform_GetLeft(&bone, &blade.left);
    // An axis too short to normalise is replaced by a fixed one, so the lengths applied along it
    // still hold.
    if (kvVector3_Normalize(&blade.u) <= 0.0f) blade.u = {0, 0, -1};
    if (kvVector3_Normalize(&blade.left) <= 0.0f) blade.left = {1, 0, 0};
    if (blade.firstPerson) {
        // The negative length scale turns the blade round along its axis in first person as well
        // as shortening it to 0.4; the width scale stays positive.
        blade.s = -0.4f;
        blade.w = 0.4f;
    }
    return blade;
}

namespace {

// Polygons of the blade, queued for this frame.
class meleeweapons_Painter {
public:
    // Without a world manager the world stays null and both drawing methods return without
    // queueing anything.
    meleeweapons_Painter(HOSTCONTEXT* context, const float colour[4])
        : world(context && context->worldManager ? context->worldManager->GetEngineWorld() : nullptr) {
        // The parameter hides the member of the same name, so the member is reached through this.
        std::copy(colour, colour + 4, this->colour);
    }
    void Segment(const kvVector3& from, const kvVector3& to, kvBitmap* texture, float width) const {
        if (!world) return;
        const kvUserVertex ends[2] = {meleeweapons_Vertex(from, colour), meleeweapons_Vertex(to, colour)};
        kvWorld_QueueUserPoly(world, ends, 2, texture, kvUserPoly_Beam, meleeweapons_PolyFlags, width);
    }
    // Takes its own alpha in place of the painter's, so a glow can be fainter than the blade.
    void Sprite(const kvVector3& at, kvBitmap* texture, float alpha, float size) const {
        if (!world) return;
        const float faded[4] = {colour[0], colour[1], colour[2], alpha};
        const kvUserVertex point = meleeweapons_Vertex(at, faded);
        kvWorld_QueueUserPoly(world, &point, 1, texture, kvUserPoly_Point, meleeweapons_PolyFlags, size);
    }
    // The blade from the bone in three segments of the lengths and widths given, and the
    // glow at its root.
    void Blade(const kvVector3& at, const kvVector3& u, const float lengths[3], const float widths[3],
               const float glows[3], kvBitmap* blade, kvBitmap* glow, float w) const {
        // Each segment starts where the last one ended: lengths of 26, 6 and 6 end at 26, 32 and
        // 38 from the bone.
        kvVector3 from = at;
        for (int i = 0; i < 3; ++i) {
            const kvVector3 to = meleeweapons_Along(from, u, lengths[i]);
            Segment(from, to, blade, widths[i]);
            from = to;
        }
        // The three glows lie on top of each other at the root, differing only in size.
        for (int i = 0; i < 3; ++i) Sprite(at, glow, colour[3], glows[i] * w);
    }

private:
    kvWorld* world;
    float colour[4];
};

}  // namespace

// ---- the fixed classes

#define KV_MELEE_DEFINE_CONSTRUCTOR(NAME, BASE)                                               \
    NAME::NAME(HOSTCONTEXT* context, void* owner, float, std::uint16_t typeId)                \
        : BASE(typeId, context, static_cast<PLAYER*>(owner)) {                                \
        SetView(true);                                                                        \
    }

// The factory's untyped owner must really be a PLAYER, since the cast is unchecked. FIST gets only
// its constructor here, while the bat and the electroshocker also have a PrepareShot of their own
// below.
KV_MELEE_DEFINE_CONSTRUCTOR(FIST, MELEEWEAPON)
KV_MELEE_DEFINE_CONSTRUCTOR(BASEBALLBAT, MELEEWEAPON)
KV_MELEE_DEFINE_CONSTRUCTOR(ELECTROSHOCKER, MELEEWEAPON)

#define KV_MELEE_DEFINE_KNIFE(NAME, MOTION)                                                                     \
    KV_MELEE_DEFINE_CONSTRUCTOR(NAME, KNIFEWEAPON)                                                              \
    bool NAME::PrepareShot(kvTransform* shotTransform, const kvVector3& origin, kvVector3* angles, bool aiming) { \
        return PrepareStrike(shotTransform, origin, angles, aiming, MOTION);                                    \
    }

KV_MELEE_DEFINE_KNIFE(KNIFE, nullptr)
KV_MELEE_DEFINE_KNIFE(COMBATKNIFE, nullptr)
KV_MELEE_DEFINE_KNIFE(STILETTO, nullptr)
KV_MELEE_DEFINE_KNIFE(DOUBLESWORD, nullptr)
KV_MELEE_DEFINE_KNIFE(CLAW, nullptr)
KV_MELEE_DEFINE_KNIFE(JUNKKNIFE, nullptr)
KV_MELEE_DEFINE_KNIFE(KNUCKLES, "SHOOT1")
KV_MELEE_DEFINE_KNIFE(BRASSKNUCKLES, "SHOOT1")

#undef KV_MELEE_DEFINE_KNIFE

bool BASEBALLBAT::PrepareShot(kvTransform* shotTransform, const kvVector3& origin, kvVector3* angles, bool aiming) {
    // Goes straight to the base and not through PrepareStrike, so no strike motion is chosen here.
    return SINGLEOBJECTWEAPON::PrepareShot(shotTransform, origin, angles, aiming);
}

// ---- the electroshocker

bool ELECTROSHOCKER::PrepareShot(kvTransform* shotTransform, const kvVector3& origin, kvVector3* angles,
                                 bool aiming) {
    // Starts the spark effect afresh on each strike. The strike motion is not started here but in
    // UpdateGfx, while the timer runs.
    sparkTimer = SparkTime;
    return SINGLEOBJECTWEAPON::PrepareShot(shotTransform, origin, angles, aiming);
}

void ELECTROSHOCKER::UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) {
    WEAPONGFXMODS::UpdateGfx(time, dt, viewPosition, viewAngles);
    // Counted before the visibility test, so the sparks run out even while nothing is drawn.
    meleeweapons_CountDown(&sparkTimer, dt);
    if (sparkTimer < 0.0f || !DrawsEffects()) return;
    WORLDMGR* manager = context->worldManager;
    if (!manager) return;
    bool firstPerson = false;
    // The same bone name is given for both views, unlike in FindBlade.
    const kvTransform bone = FindBone(meleeweapons_ThirdPersonBlade, meleeweapons_ThirdPersonBlade, &firstPerson);
    const bool viewOnly = fpsModel && !tpsModel;
    // Sizes and speeds shrink to 0.4 when only the view model exists.
    const float f = viewOnly ? 0.4f : 1.0f;
    const WEAPONSTATS& s = *stats;
    const float colour[4] = {s.fxColor[0], s.fxColor[1], s.fxColor[2], 255.0f};
    const float faint[4] = {s.fxColor[0], s.fxColor[1], s.fxColor[2], 128.0f};
    const kvVector3 still{0, 0, 0};
    kvVector3 at = bone.Translation;
    manager->AddParticles(15, at, still, colour, 0.5f * f, 10, 0.0f);
    manager->AddParticles(15, at, still, colour, 0.25f * f, 10, 0.0f);
    for (int i = 0; i < 2; ++i) {
        // The point is moved on, not reset: each pass adds 0 or 1 on each axis, so the second
        // spark can start up to 2 units away.
        at = {at.X + static_cast<float>(crt::rand() & 1), at.Y + static_cast<float>(crt::rand() & 1),
              at.Z + static_cast<float>(crt::rand() & 1)};
        // Each component lies between -25 and 24 before scaling, or -10 and 9.6 at a scale of 0.4.
        const kvVector3 v{meleeweapons_Jitter(-25, 50) * f, meleeweapons_Jitter(-25, 50) * f,
                          meleeweapons_Jitter(-25, 50) * f};
        if (firstPerson)
            manager->AddParticles(23, at, v, faint, 0.1f * f, static_cast<std::uint32_t>(150 + crt::rand() % 150),
                                  0.0f);
        else
            manager->AddParticles(23, at, v, faint, 0.4f * f, static_cast<std::uint32_t>(200 + crt::rand() % 200),
                                  0.0f);
    }
    // Runs in each frame the sparks are drawn and picks a motion at random again each time.
    if (fpsModel) fpsModel->SwitchMotionsByName(0, RandomStrikeMotion(), lastShotTime, true);
}

// ---- the laser swords

LASERSWORD::LASERSWORD(HOSTCONTEXT* context, void* owner, float, std::uint16_t typeId)
    : MELEEWEAPON(typeId, context, static_cast<PLAYER*>(owner)), textures(context) {
    SetView(true);
}

bool LASERSWORD::PrepareShot(kvTransform* shotTransform, const kvVector3& origin, kvVector3* angles, bool aiming) {
    return PrepareStrike(shotTransform, origin, angles, aiming, nullptr);
}

// Draws the blade in a fixed blue, not in the row's colour. In first person the segments measure
// -10.4, -2.4 and -2.4, so the blade runs 15.2 units against the bone's axis.
void LASERSWORD::UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) {
    WEAPONGFXMODS::UpdateGfx(time, dt, viewPosition, viewAngles);
    if (!DrawsEffects()) return;
    const Blade b = FindBlade();
    static const float blue[4] = {100.0f, 100.0f, 255.0f, 255.0f};
    const meleeweapons_Painter paint(context, blue);
    const float lengths[3] = {26.0f * b.s, 6.0f * b.s, 6.0f * b.s};
    const float widths[3] = {3.5f * b.w, 3.0f * b.w, 2.5f * b.w};
    const float glows[3] = {0.19f, 0.18f, 0.17f};
    paint.Blade(b.at, b.u, lengths, widths, glows, textures.Blade(), textures.Glare(), b.w);
    // A further, fainter glow part of the way up the blade, using the same length scale so that it
    // stays on the blade in both views.
    paint.Sprite(meleeweapons_Along(b.at, b.u, 14.0f * b.s), textures.Glare(), 96.0f, 1.2f * b.w);
}

BIGLASERSWORD::BIGLASERSWORD(HOSTCONTEXT* context, void* owner, float, std::uint16_t typeId)
    : MELEEWEAPON(typeId, context, static_cast<PLAYER*>(owner)), textures(context) {
    SetView(true);
}

bool BIGLASERSWORD::PrepareShot(kvTransform* shotTransform, const kvVector3& origin, kvVector3* angles,
                                bool aiming) {
    // Starts the time in which UpdateGfx adds sparks to the blade.
    swingTimer = SwingTime;
    return PrepareStrike(shotTransform, origin, angles, aiming, nullptr);
}

void BIGLASERSWORD::UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) {
    WEAPONGFXMODS::UpdateGfx(time, dt, viewPosition, viewAngles);
    // Counted before the early return, so a swing ends on time even if it is not drawn.
    meleeweapons_CountDown(&swingTimer, dt);
    if (!DrawsEffects()) return;
    const Blade b = FindBlade();
    const WEAPONSTATS& st = *stats;
    const float colour[4] = {st.fxColor[0], st.fxColor[1], st.fxColor[2], 255.0f};
    const meleeweapons_Painter paint(context, colour);
    // Draws the two short side arms, each from the bone to a point 5 units sideways and 5 along
    // the blade. The length scale applies to both offsets, so the arms turn round with the blade
    // in first person.
    for (float side : {1.0f, -1.0f}) {
        const kvVector3 end = meleeweapons_Along(meleeweapons_Along(b.at, b.left, side * 5.0f * b.s), b.u, 5.0f * b.s);
        paint.Segment(b.at, end, textures.Blade(), 3.0f * b.w);
    }
    const float lengths[3] = {45.0f * b.s, 8.0f * b.s, 8.0f * b.s};
    const float widths[3] = {6.0f * b.w, 5.5f * b.w, 5.0f * b.w};
    const float glows[3] = {0.27f, 0.24f, 0.21f};
    paint.Blade(b.at, b.u, lengths, widths, glows, textures.Blade(), textures.Glare(), b.w);
    paint.Sprite(meleeweapons_Along(b.at, b.u, 20.0f * b.s), textures.Glare(), 96.0f, 2.0f * b.w);

    WORLDMGR* manager = context->worldManager;
    // The blade is already queued at this point; only the sparks depend on the swing and on the
    // manager.
    if (swingTimer < 0.0f || !manager) return;
    const float faint[4] = {colour[0], colour[1], colour[2], 128.0f};
    for (int i = 0; i < 6; ++i) {
        // Each spark starts at a random point 0 to 79 units from the bone, before scaling; the
        // drawn segments end at 61.
        const kvVector3 at = meleeweapons_Along(b.at, b.u, static_cast<float>(crt::rand() % 80) * b.s);
        if (b.firstPerson) {
            // In first person the speeds are only -3 to 2 on each axis, against -25 to 24 outside,
            // as the blade is drawn much smaller there.
            const kvVector3 v{meleeweapons_Jitter(-3, 6), meleeweapons_Jitter(-3, 6), meleeweapons_Jitter(-3, 6)};
            manager->AddParticles(23, at, v, faint, 0.06f, static_cast<std::uint32_t>(80 + crt::rand() % 80), 0.0f);
        } else {
            const kvVector3 v{meleeweapons_Jitter(-25, 50), meleeweapons_Jitter(-25, 50), meleeweapons_Jitter(-25, 50)};
            manager->AddParticles(23, at, v, faint, 0.4f, static_cast<std::uint32_t>(120 + crt::rand() % 120), 0.0f);
        }
    }
}

#undef KV_MELEE_DEFINE_CONSTRUCTOR

// ---- custom kind 1

CUSTOMMELEEWEAPON::CUSTOMMELEEWEAPON(HOSTCONTEXT* context, std::span<const std::byte> record, float)
    : MELEEWEAPON(static_cast<std::uint16_t>(meleeweapons_Custom(record).weaponId), context,
                  static_cast<PLAYER*>(meleeweapons_Custom(record).owner)) {}
