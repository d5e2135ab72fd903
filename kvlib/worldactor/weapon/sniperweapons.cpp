/*
 * Splits the trigger of a scoped weapon into two gestures, a click that fires and a hold that
 * moves the zoom, and reports the resulting view to the owner. Shoot notes the press and the
 * latest aim, Update judges the release, and UpdateGfx moves the field of view and sends what
 * changed. Update clears lastShootMode at its end, so a held trigger needs a Shoot call with the
 * trigger bit before each Update; a frame without one counts as the release. The zoom flags are
 * shared by these three, and zoomedIn also decides which aiming values HandleMessage sends.
 */
#include "worldactor/weapon/sniperweapons.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "definitions/definitions.h"
#include "definitions/gameplaysettings.h"
#include "engine/Engine/genmgr.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/creationrecord.h"
#include "gamebase/weaponfactory.h"
#include "host/hostcontext.h"
#include "worldactor/player/baseplayer.h"

namespace {

const kvVector3 sniperweapons_CrossbowHold{7.9f, -5.8f, 0.0f};

// A record that cannot be read gives no owner and the base type id; the whole value is replaced,
// so no half-read field reaches the constructor.
CustomWeaponRecord sniperweapons_Custom(std::span<const std::byte> bytes) {
    CustomWeaponRecord custom;
    const CREATIONRECORD record(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    if (!CustomWeaponRecord::Read(record, &custom)) custom = CustomWeaponRecord{nullptr, SINGLEOBJECTWEAPON::TypeIdBase, 0};
    return custom;
}

}  // namespace

// ---- SNIPERPOINTWEAPON

SNIPERPOINTWEAPON::SNIPERPOINTWEAPON(std::uint16_t typeId, HOSTCONTEXT* context, PLAYER* owner, float)
    : ONESHOTPOINTWEAPON(typeId, context, owner) {
    // The normal view is read from the engine once, here. Without an engine all three fields end
    // up 0, because the normal view also caps the zoomed one.
    const GENMGR* engine = context ? context->engineManager : nullptr;
    normalFov = currentFov = engine ? engine->GetFov() : 0.0f;
    zoomedFov = ZoomedFieldOfView(normalFov);
}

// The cap to the normal view comes last, so it wins even over the least value. With a normal view
// of 1.2, a setting of 0.05 gives 0.1 and a setting of 2.0 gives 1.2; a missing or non-finite
// setting starts from the default 1.0.
float SNIPERPOINTWEAPON::ZoomedFieldOfView(float normal) {
    const Def::GameplaySetting* row = FindGameplaySettingDef(ZoomSetting);
    float zoomed = row && std::isfinite(row->Value) ? row->Value : DefaultZoomedFieldOfView;
    // A field of view of 0 is no projection at all, and zooming in must not widen the view.
    zoomed = std::max(zoomed, LeastZoomedFieldOfView);
    if (zoomed > normal) zoomed = normal;
    return zoomed;
}

void SNIPERPOINTWEAPON::PlayZoomSound() { PlaySound(ZoomSound, ZoomSoundRange, nullptr); }

void SNIPERPOINTWEAPON::SendScope(bool zoomed) {
    if (!owner) return;
    BYTE block[4] = {0, 0, zoomed ? BYTE{1} : BYTE{0}, 0};
    std::memcpy(block, &ScopeSelector, sizeof ScopeSelector);
    owner->ProcessMessage(MsgStateEvent, sizeof block, block);
}

void SNIPERPOINTWEAPON::SendCrosshair(std::int32_t crosshair) {
    if (!owner) return;
    BYTE block[8] = {};
    std::memcpy(block, &CrosshairSelector, sizeof CrosshairSelector);
    std::memcpy(block + 4, &crosshair, sizeof crosshair);
    owner->ProcessMessage(MsgStateEvent, sizeof block, block);
}

void SNIPERPOINTWEAPON::SendFieldOfView(float fov, float next) {
    if (!owner) return;
    float block[2] = {fov, next};
    owner->ProcessMessage(WeaponMessage::FieldOfView, sizeof block, block);
}

bool SNIPERPOINTWEAPON::Shoot(float time, const kvVector3& origin, const kvVector3& direction, std::uint32_t target,
                              BYTE flag, float quality, float spread, BYTE mode, std::uint32_t seed) {
    lastShootMode = mode;
    // A request during a moving zoom stops it. viewDirty blocks further requests until UpdateGfx
    // has sent the view, so a request repeated in the same frame does not toggle back.
    if (mode == ZoomRequest && !viewDirty) {
        zoomMoving = zoomMoving ? 0 : 1;
        viewDirty = 1;
        PlayZoomSound();
    } else if (mode & TriggerBit) {
        if (triggerHeld) {
            // With a press at 10.0, a call at 10.3 changes nothing yet, while one at 10.5 starts
            // the zoom. The owner hears of the scope here already, before the view has reached its
            // zoomed end.
            if (std::fabs(pressTime - time) > HoldTime) {
                if (!zoomedIn) SendScope(true);
                zoomMoving = 1;
            }
        } else {
            pressTime = time;
            triggerHeld = 1;
            zoomMoving = 0;
            PlayZoomSound();
        }
        // An aim of 1.0 drops to 0.2 unzoomed, and anything lower is held at 0.2 too.
        if (!zoomedIn) quality = std::max(quality - UnzoomedAimPenalty, LeastUnzoomedAim);
        // Overwritten on each held call, with the penalty already in the quality. The mode is
        // stored as 0; the trigger bit is put back on release.
        pendingClick = WEAPONSHOT{time, origin, direction, target, flag, quality, spread, 0, seed};
        // The trigger alone never fires: the release of a click does.
        return SINGLEOBJECTWEAPON::Shoot(time, origin, direction, target, flag, quality, spread,
                                         static_cast<BYTE>(mode & ~TriggerBit), seed);
    }
    // This is where a released click becomes a real pull: Update replays it with mode 0 while
    // triggerHeld is still set, and the bit added here makes the base see the trigger.
    if (triggerHeld && std::fabs(pressTime - time) < HoldTime) mode |= TriggerBit;
    return SINGLEOBJECTWEAPON::Shoot(time, origin, direction, target, flag, quality, spread, mode, seed);
}

bool SNIPERPOINTWEAPON::Update(float time, float dt, const kvVector3& position, const kvVector3& angles) {
    if (!(lastShootMode & TriggerBit)) {
        // Released: a click fires from the aim of its last held frame; a hold fires nothing.
        if (triggerHeld && std::fabs(pressTime - time) < HoldTime) {
            WEAPONSHOT click = pendingClick;
            click.mode = 0;
            Shoot(click);
        }
        // Must follow the replayed click, since Shoot adds the trigger bit only while triggerHeld
        // is set.
        triggerHeld = 0;
    }
    lastShootMode = 0;
    return ONESHOTPOINTWEAPON::Update(time, dt, position, angles);
}

void SNIPERPOINTWEAPON::UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) {
    if (zoomMoving) {
        viewDirty = 1;
        // A bad or negative dt moves nothing, so currentFov stays a number. At 1.5 per second a
        // frame of 0.02 s moves the view by 0.03.
        const float step = std::isfinite(dt) && dt > 0.0f ? dt * ZoomSpeed : 0.0f;
        if (zoomedIn) {
            currentFov += step;
            // zoomedIn flips only once the end is passed, so a zoom stopped halfway continues in
            // the same direction when it moves again.
            if (currentFov > normalFov) {
                currentFov = normalFov;
                zoomedIn = 0;
                zoomMoving = 0;
                BYTE out = 1;
                if (owner) owner->ProcessMessage(MsgZoomState, sizeof out, &out);
                SendScope(false);
            }
        } else {
            currentFov -= step;
            if (currentFov < zoomedFov) {
                currentFov = zoomedFov;
                zoomedIn = 1;
                zoomMoving = 0;
                BYTE in = 0;
                if (owner) owner->ProcessMessage(MsgZoomState, sizeof in, &in);
                SendScope(true);
            }
        }
    }
    if (IsOwnerLocalPlayer()) {
        // A reload shows the normal view without touching currentFov. viewDirty stays set, so the
        // first frame after the reload sends the actual view again.
        if (reloading) {
            SendCrosshair(0);
            SendFieldOfView(normalFov, zoomedFov);
            viewDirty = 1;
        } else if (viewDirty) {
            // The margin of 0.01 keeps rounding near the normal view from showing the zoom
            // crosshair.
            SendCrosshair(currentFov < normalFov - 0.01f ? ZoomCrosshair : 0);
            SendFieldOfView(currentFov, normalFov);
            viewDirty = 0;
        }
    }
    WEAPONGFXMODS::UpdateGfx(time, dt, viewPosition, viewAngles);
}

void SNIPERPOINTWEAPON::Deactivate(float time) {
    if (IsOwnerLocalPlayer()) {
        SendCrosshair(0);
        SendScope(false);
        float block[2] = {normalFov, zoomedFov};
        if (ownerActor) ownerActor->ProcessMessage(WeaponMessage::FieldOfView, sizeof block, block);
    }
    SINGLEOBJECTWEAPON::Deactivate(time);
}

std::int32_t SNIPERPOINTWEAPON::HandleMessage(std::uint32_t id, std::int32_t size, void* data) {
    if (id != WeaponMessage::SetActionMods) return WEAPONGFXMODS::HandleMessage(id, size, data);
    BYTE slot = 0;
    if (!TakeActionMods(size, data, "\nSNIPERPOINTWEAPON - Message 'SetActionMods' received ...", &slot)) return 0;
    WEAPONAIMINGRECORD aiming = ComputeActionMods(slot);
    // Added after ComputeActionMods, so the interval it leaves is the one that grows.
    shotInterval += ShotIntervalAddend;
    // While the scope is up the character system has lifted the penalty already; new
    // values then come without it, or the next zoom-out would put it on twice.
    if (!zoomedIn) {
        // Unzoomed, a target range of 2 to 4 becomes 3 to 6 and a speed of 0.5 becomes 0.05.
        aiming.targetSpeed *= UnzoomedSpeedFactor;
        aiming.targetMinimum *= UnzoomedTargetFactor;
        aiming.targetMaximum *= UnzoomedTargetFactor;
    }
    SendAiming(aiming);
    return 1;
}

// ---- the concrete classes

CROSSBOW::CROSSBOW(HOSTCONTEXT* context, void* owner, float creationTime, std::uint16_t typeId)
    : SNIPERPOINTWEAPON(typeId, context, static_cast<PLAYER*>(owner), creationTime) {
    drawn = 1;
    holdOffset = sniperweapons_CrossbowHold;
    SetView(true);
}

// The record is parsed once for each base argument, as both are needed before the body runs.
CUSTOMSNIPERPOINTWEAPON::CUSTOMSNIPERPOINTWEAPON(HOSTCONTEXT* context, std::span<const std::byte> record,
                                                 float creationTime)
    : SNIPERPOINTWEAPON(static_cast<std::uint16_t>(sniperweapons_Custom(record).weaponId), context,
                        static_cast<PLAYER*>(sniperweapons_Custom(record).owner), creationTime) {
    SetView(true);
}
