// One-shot firearms with a scope. A short click of the trigger fires; holding it longer
// zooms the view in (or out again); a zoom request toggles the zoom too. Unzoomed the
// weapon aims worse, and the character system is told when the scope is up so that it
// lifts that penalty. The camera, the controller and the character system hear of the
// view through the owner's messages.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "worldactor/weapon/pointweapon.h"

class SNIPERPOINTWEAPON : public ONESHOTPOINTWEAPON {
public:
    // What the owner is told.
    static constexpr std::uint32_t MsgZoomState = 231;    // 1 byte: 0 zoomed in, 1 zoomed out
    static constexpr std::uint32_t MsgStateEvent = 8025;  // {u16 selector, ...}
    static constexpr std::uint16_t ScopeSelector = 27;     // 4 bytes {u16 27, u8 zoomed, u8 0}
    static constexpr std::uint16_t CrosshairSelector = 21;  // 8 bytes {u16 21, u16 0, i32 crosshair}

    // Longer than this between press and release is a hold, not a click.
    static constexpr float HoldTime = 0.4f;
    // Field of view per second while the zoom moves.
    static constexpr float ZoomSpeed = 1.5f;
    static constexpr BYTE TriggerBit = 1;
    static constexpr BYTE ZoomRequest = 2;
    static constexpr std::uint16_t ZoomSound = 14;
    static constexpr float ZoomSoundRange = 200.0f;
    static constexpr std::int32_t ZoomCrosshair = 66;
    static constexpr float ShotIntervalAddend = 0.05f;
    // Unzoomed the aiming record asks for larger targets and a slower aim.
    static constexpr float UnzoomedTargetFactor = 1.5f;
    static constexpr float UnzoomedSpeedFactor = 0.1f;
    static constexpr float UnzoomedAimPenalty = 0.8f;
    static constexpr float LeastUnzoomedAim = 0.2f;
    // The zoomed field of view: gameplay setting 322, kept between these and the normal one.
    static constexpr std::int32_t ZoomSetting = 322;
    static constexpr float DefaultZoomedFieldOfView = 1.0f;
    static constexpr float LeastZoomedFieldOfView = 0.1f;

    ~SNIPERPOINTWEAPON() override = default;

    void Deactivate(float time) override;
    void UpdateGfx(float time, float dt, const kvVector3& viewPosition, const kvVector3& viewAngles) override;
    bool Update(float time, float dt, const kvVector3& position, const kvVector3& angles) override;
    bool Shoot(float time, const kvVector3& origin, const kvVector3& direction, std::uint32_t target, BYTE flag,
               float aimQuality, float spread, BYTE mode, std::uint32_t seed) override;
    using WEAPON::Shoot;
    std::int32_t HandleMessage(std::uint32_t id, std::int32_t size, void* data) override;

    bool ZoomMoving() const { return zoomMoving != 0; }
    bool TriggerHeld() const { return triggerHeld != 0; }
    bool ViewDirty() const { return viewDirty != 0; }
    bool ZoomedIn() const { return zoomedIn != 0; }
    float GetPressTime() const { return pressTime; }
    float GetFieldOfView() const { return currentFov; }
    float GetNormalFieldOfView() const { return normalFov; }
    float GetZoomedFieldOfView() const { return zoomedFov; }
    // The zoomed field of view the setting asks for, kept between the least one and the normal one.
    static float ZoomedFieldOfView(float normal);

protected:
    SNIPERPOINTWEAPON(std::uint16_t typeId, HOSTCONTEXT* context, PLAYER* owner, float creationTime);

private:
    void PlayZoomSound();
    void SendScope(bool zoomed);
    void SendCrosshair(std::int32_t crosshair);
    void SendFieldOfView(float fov, float next);

    BYTE zoomMoving = 0;
    BYTE triggerHeld = 0;
    BYTE viewDirty = 0;
    BYTE zoomedIn = 0;
    float pressTime = 0.0f;
    float currentFov = 0.0f;
    float normalFov = 0.0f;
    float zoomedFov = 0.0f;
    BYTE lastShootMode = 0;
    // The last trigger-down call, fired by the release of a click.
    WEAPONSHOT pendingClick;
};

class CROSSBOW : public SNIPERPOINTWEAPON {
public:
    static constexpr std::uint16_t TypeId = 32006;

    CROSSBOW(HOSTCONTEXT* context, void* owner, float creationTime, std::uint16_t typeId);
};

// Custom kind 17, made from the 16-byte custom block {owner pointer, i32 weapon type id, i32 kind}.
class CUSTOMSNIPERPOINTWEAPON : public SNIPERPOINTWEAPON {
public:
    CUSTOMSNIPERPOINTWEAPON(HOSTCONTEXT* context, std::span<const std::byte> record, float creationTime);
};
