/*
 * Runs the weapons whose trigger uses an item instead of firing a bullet. A pull passes MayPull
 * and CheckedMode in Shoot and goes to the base; a pending shot is then consumed by UsePending
 * inside Update, which calls the class's own Use. The delayed kind holds the pull back until a
 * countdown ends, and the stream kind turns each pending shot into more running time. The
 * modifiers from SetActionMods feed the timing, damage and aiming values, and the aiming record
 * goes on to the owner.
 */
#include "worldactor/weapon/useitems.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "definitions/definitions.h"
#include "definitions/weapondefs.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/actorfullmotionobject.h"
#include "gamebase/componentfactory.h"
#include "gamebase/weaponfactory.h"
#include "fx/worldgfx.h"
#include "gamebase/worldmgr.h"
#include "host/hostcontext.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/shot/damageinfo.h"

namespace {

// Clears the bits 1, 8 and 16, the three modes CheckedMode can judge, so a refused pull of any of
// them becomes mode 0.
constexpr BYTE useitems_RefusedModeMask = 0xE6;
constexpr float useitems_ExtraInterval = 0.05f;

}  // namespace

// ---- USEITEM

USEITEM::USEITEM(std::uint16_t typeId, HOSTCONTEXT* context, PLAYER* owner)
    : SINGLEOBJECTWEAPON(typeId, context, owner) {}

// True on a server and on a machine that is neither server nor client; false without a context.
bool USEITEM::HasAuthority() const { return context && (context->isServer || !context->isClient); }

// A scripted NPC may pull without having drawn the item, but an item put away refuses everyone.
bool USEITEM::MayPull() const { return !((!IsOwnerScriptedNpc() && !drawn) || IsPutAway()); }

BYTE USEITEM::CheckedMode(float time, const kvVector3& origin, const kvVector3& direction, std::uint32_t target,
                          BYTE mode) {
    // The authority judges a pull accepted elsewhere as its own (the base makes it mode
    // 16), so it is checked here as well; a pure client trusts it.
    const bool checked = mode == 1 || mode == 16 || (mode == 8 && HasAuthority());
    // A refused use does not end the call: the base still gets the shot, only with the mode bits
    // removed.
    if (checked && !CanUse(time, origin, direction, target)) mode &= useitems_RefusedModeMask;
    return mode;
}

bool USEITEM::Shoot(float time, const kvVector3& origin, const kvVector3& direction, std::uint32_t target, BYTE flag,
                    float quality, float spread, BYTE mode, std::uint32_t seed) {
    if (!MayPull()) return false;
    mode = CheckedMode(time, origin, direction, target, mode);
    return SINGLEOBJECTWEAPON::Shoot(time, origin, direction, target, flag, quality, spread, mode, seed);
}

// Consumes the pending shot once. PrepareShot gets a copy of the direction, so shotDirection
// itself is not changed, and Use still sees the previous lastShotTime because it is set
// afterwards.
void USEITEM::UsePending(float time, float dt) {
    if (!shotPending) return;
    kvTransform shot{};
    kvVector3 angles = shotDirection;
    PrepareShot(&shot, shotOrigin, &angles, false);
    Use(time, dt, shot, static_cast<std::uint32_t>(shotTarget));
    lastShotTime = time;
    shotPending = 0;
}

bool USEITEM::Update(float time, float dt, const kvVector3& ownerPosition, const kvVector3& ownerAngles) {
    SINGLEOBJECTWEAPON::Update(time, dt, ownerPosition, ownerAngles);
    updating = 1;
    UsePending(time, dt);
    updating = 0;
    return true;
}

// Fails on a missing or short block before any modifier is touched; a longer block is accepted and
// its rest ignored.
bool USEITEM::TakeActionMods(std::int32_t size, const void* data, const char* title, bool keepReceived) {
    if (!data || size < WeaponMessage::ActionModsSize) return false;
    float block[6];
    std::memcpy(block, data, sizeof block);
    // A value that is not a number would poison every timing and range after it.
    for (float& value : block)
        if (!std::isfinite(value)) value = 0.0f;
    dmg = block[0];
    aim = block[1];
    trg = block[2];
    frq = block[3];
    hnd = block[4];
    rng = block[5];
    if (keepReceived) receivedDmg = dmg;
    if (log) {
        Log("%s", title);
        Log("Mod Dmg: %0.3f\nMod Aim: %0.3f\nMod Trg: %0.3f\nMod Frq: %0.3f\nMod Hnd: %0.3f\nMod Rng: %0.3f\n",
            static_cast<double>(dmg), static_cast<double>(aim), static_cast<double>(trg), static_cast<double>(frq),
            static_cast<double>(hnd), static_cast<double>(rng));
    }
    return true;
}

// Spreads the row's time and gap over its shots; frq shortens only the gap, which reaches 0 at
// 1.4. With shotTime 0.6, shotGap 0.3, 3 shots and frq 1.0, a shot takes 0.2 and the gap is 0.04,
// so the interval is 0.24 * 3 + 0.05 = 0.77.
void USEITEM::ComputeTiming(bool droneRule) {
    const WEAPONSTATS& s = *stats;
    // Under the drone rule a row without shots keeps its plain times, and frq has no effect on the
    // gap.
    if (droneRule && s.shotCount < 1) {
        timePerShot = s.shotTime;
        shotGap = std::max(s.shotGap, 0.0f);
        shotInterval = s.shotTime + shotGap;
    } else {
        // A row without shots counts as one: the times stay numbers.
        const auto n = static_cast<float>(std::max(s.shotCount, 1));
        timePerShot = s.shotTime / n;
        shotGap = std::max(0.0f, s.shotGap / n * (1.4f - frq));
        shotInterval = (shotGap + timePerShot) * n;
    }
    shotInterval += useitems_ExtraInterval;
}

// Fills just the three target fields. With trg 1.0 the factors are 1.0 and 0.6; from 1.2 upward
// they stay at 0.8 and 0.4.
void USEITEM::ComputeTargeting(WEAPONAIMINGRECORD* aiming) const {
    const WEAPONSTATS& s = *stats;
    aiming->targetMinimum = std::max(2.0f - trg, 0.8f) * s.minTarget;
    aiming->targetMaximum = std::max(1.6f - trg, 0.4f) * s.maxTarget;
    // Aim counts up to 1.5, and 0 skips the division. With aimingSpeed 2 and aim 1 the speed is 1
    // - 2 * 0.2 + 0.2 = 0.8; a ratio of 1 or less gives the full 1.0.
    const float steady = std::min(aim, 1.5f);
    aiming->targetSpeed =
        steady != 0.0f ? std::min(1.0f, 1.0f - (s.aimingSpeed / steady) * 0.25f * 0.8f + 0.2f) : 1.0f;
}

void USEITEM::LogAiming(const WEAPONAIMINGRECORD& aiming) const {
    LogAimingValues(damageFactor, shotInterval, aiming.targetSpeed, aiming.targetMinimum, aiming.targetMaximum,
                    aiming.upthrow, aiming.maxRange, aiming.speedModifier);
}

std::int32_t USEITEM::SendAiming(const WEAPONAIMINGRECORD& aiming) {
    // The message takes a writable pointer, so the owner gets a copy and the caller's record stays
    // unchanged.
    WEAPONAIMINGRECORD sent = aiming;
    return owner ? owner->ProcessMessage(WeaponOwnerMessage::Aiming, sizeof sent, &sent) : 0;
}

std::int32_t USEITEM::SendToolMessage(BYTE kind, std::span<const std::byte> payload) {
    // The leading :: is needed because this method's name hides the free function.
    return ::SendToolMessage(ownerActor, kind, payload);
}

// Only the first ammunition id counts. Without a row or a positive id the damage id stays as it
// was; an id with no shot definition sets it to 0.
void USEITEM::TakeShotDamageId() {
    const Def::Weapon* row = HasRow() ? FindWeaponDef(weaponId) : nullptr;
    if (!row || row->AmmoIds.empty() || row->AmmoIds.front() <= 0) return;
    const Def::Shot* shot = FindShotDef(row->AmmoIds.front());
    stats->builtInDamageId = shot ? static_cast<std::int32_t>(shot->DamageId) : 0;
}

namespace {

CustomWeaponRecord useitems_Custom(std::span<const std::byte> record) {
    CustomWeaponRecord custom;
    custom.weaponId = SINGLEOBJECTWEAPON::TypeIdBase;
    const CREATIONRECORD bytes(record.data(), static_cast<std::int32_t>(record.size()));
    // Both fields are reset on failure, whatever the read left in them.
    if (!CustomWeaponRecord::Read(bytes, &custom)) {
        custom.owner = nullptr;
        custom.weaponId = SINGLEOBJECTWEAPON::TypeIdBase;
    }
    return custom;
}

}  // namespace

PLAYER* USEITEM::CustomOwner(std::span<const std::byte> record) {
    return static_cast<PLAYER*>(useitems_Custom(record).owner);
}

std::uint16_t USEITEM::CustomTypeId(std::span<const std::byte> record) {
    return static_cast<std::uint16_t>(useitems_Custom(record).weaponId);
}

std::int32_t USEITEM::HandleMessage(std::uint32_t id, std::int32_t size, void* data) {
    if (id != WeaponMessage::SetActionMods) return SINGLEOBJECTWEAPON::HandleMessage(id, size, data);
    if (!TakeActionMods(size, data, "\nUSEITEM - Message 'SetActionMods' received ...", true)) return 0;
    const WEAPONSTATS& s = *stats;
    damageFactor = s.damageModifier * dmg;
    // A higher hnd shortens the interval: with shotTime 2.0, hnd 1.0 gives 2.0 and hnd 1.2 gives
    // 1.6. ComputeTiming is not used here.
    shotInterval = (2.0f - hnd) * s.shotTime;
    WEAPONAIMINGRECORD aiming;
    aiming.speedModifier = s.speedModifier;
    aiming.pointFlag = 0;
    aiming.rangeFlag = 0;
    // The range modifier does not reach a use item's range.
    aiming.maxRange = WeaponRangeToWorld(s.range);
    aiming.weaponClass = AimingUseItem;
    if (log) {
        Log("Damage: \t%0.3f", static_cast<double>(damageFactor));
        Log("ShotLength: \t%0.3f", static_cast<double>(shotInterval));
        Log("Range: \t\t%0.3f", static_cast<double>(aiming.maxRange));
        Log("SpeedMod: \t%0.3f", static_cast<double>(aiming.speedModifier));
    }
    SendAiming(aiming);
    return 1;
}

// ---- DELAYEDUSEITEM

DELAYEDUSEITEM::DELAYEDUSEITEM(std::uint16_t typeId, HOSTCONTEXT* context, PLAYER* owner)
    : USEITEM(typeId, context, owner) {}

bool DELAYEDUSEITEM::Shoot(float time, const kvVector3& origin, const kvVector3& direction, std::uint32_t target,
                           BYTE flag, float quality, float spread, BYTE mode, std::uint32_t seed) {
    // A second pull during the countdown is refused, so it cannot replace the stored shot or
    // restart the delay.
    if (!MayPull() || armed) return false;
    mode = CheckedMode(time, origin, direction, target, mode);
    armed = 1;
    // The server waits half as long: a delay of 1.0 releases there after 0.5.
    countdown = context && context->isServer ? delay * 0.5f : delay;
    armedTarget = static_cast<std::int32_t>(target);
    armedFlag = flag;
    armedQuality = quality;
    armedSpread = spread;
    // CanUse is asked at the pull only; the release passes on this stored mode.
    armedMode = mode;
    armedSeed = static_cast<BYTE>(seed & 0xFF);
    // The throw's motion starts at the pull, not at the release.
    if (fpsModel) fpsModel->SwitchMotionsByName(0, "SHOOT1", lastShotTime, true);
    return true;
}

bool DELAYEDUSEITEM::Update(float time, float dt, const kvVector3& ownerPosition, const kvVector3& ownerAngles) {
    SINGLEOBJECTWEAPON::Update(time, dt, ownerPosition, ownerAngles);
    updating = 1;
    if (armed) {
        countdown -= dt;
        if (countdown < 0.0f) {
            // The item leaves from where the owner is now, not where the pull was.
            SINGLEOBJECTWEAPON::Shoot(time, ownerPosition, ownerAngles, static_cast<std::uint32_t>(armedTarget),
                                      armedFlag, armedQuality, armedSpread, armedMode, armedSeed);
            // Cleared after the release, which calls the base's Shoot directly because this
            // class's own Shoot refuses while armed is set.
            armed = 0;
            if (fpsModel) fpsModel->SetRenderFlags(0);
            if (tpsModel) tpsModel->SetRenderFlags(0);
        }
    }
    // Runs after the release, so a shot it makes pending is used in the same frame.
    UsePending(time, dt);
    updating = 0;
    return true;
}

// ---- STREAMUSEITEM

STREAMUSEITEM::STREAMUSEITEM(std::uint16_t typeId, HOSTCONTEXT* context, PLAYER* owner)
    : USEITEM(typeId, context, owner) {}

bool STREAMUSEITEM::Update(float time, float dt, const kvVector3& ownerPosition, const kvVector3& ownerAngles) {
    // Must come before UsePending, which clears shotPending. Pulls add up: one made with 0.3 left
    // and an extension of 0.5 gives 0.8.
    if (shotPending) {
        remainingTime += extension;
        running = 1;
    }
    SINGLEOBJECTWEAPON::Update(time, dt, ownerPosition, ownerAngles);
    updating = 1;
    UsePending(time, dt);
    updating = 0;
    if (running) {
        if (remainingTime > StopBelow) {
            // Never takes off more than is left, so a long frame ends at 0 and not below it.
            remainingTime -= std::min(dt, remainingTime);
            // A running stream counts as continuous firing.
            lastShotTime = time;
        } else {
            remainingTime = 0.0f;
            running = 0;
        }
    }
    return true;
}

// ---- CUSTOMUSEITEMWEAPON

CUSTOMUSEITEMWEAPON::CUSTOMUSEITEMWEAPON(HOSTCONTEXT* context, std::span<const std::byte> record, float)
    : USEITEM(CustomTypeId(record), context, CustomOwner(record)) {
    // Use passes this id to its damage record, so it is looked up once at creation.
    TakeShotDamageId();
    SetView(true);
}

bool CUSTOMUSEITEMWEAPON::CanUse(float time, const kvVector3&, const kvVector3&, std::uint32_t) {
    // The absolute difference also lets the item work again when the clock has jumped back by more
    // than the interval.
    return std::fabs(time - lastTriggerTime) > shotInterval;
}

void CUSTOMUSEITEMWEAPON::Use(float time, float, const kvTransform& shot, std::uint32_t) {
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    if (!manager) return;
    const WEAPONSTATS& s = *stats;
    if (EffectsOn()) {
        USEITEMEFFECTBLOCK block;
        block.script = s.fireEffect;
        block.position = shot.Translation;
        // The effect lasts as long as the row's gaps together: 4 shots with a gap of 0.5 give 2
        // seconds, without the frq modifier.
        block.lifetime = static_cast<float>(s.shotCount) * s.shotGap;
        COMPONENT* made = CreateComponent(GetComponentFactory(), context, EffectCategory, ParticleEffectType, 0,
                                          sizeof block, reinterpret_cast<const std::byte*>(&block), time);
        auto* effect = dynamic_cast<WORLDGFX*>(made);
        // The object is deleted here when it is of another type or the manager does not take it;
        // deleting null does nothing.
        if (!effect || !manager->AddWorldGfx(effect, false)) delete made;
    }
    // Without an owner actor the effect still plays, but no force or damage is applied.
    if (!ownerActor) return;
    DAMAGEINFO damage(context, ownerActor, weaponId, static_cast<std::uint16_t>(s.builtInDamageId), 1.0f, 0,
                      DAMAGEINFO::TypeDirect, 0);
    manager->ApplyGlobalForce(time, shot.Translation, nullptr, 1, 0, 0, ownerActor, &damage);
}
