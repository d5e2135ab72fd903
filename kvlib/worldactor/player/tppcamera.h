// The third-person camera follower: an eye that trails the player it looks at, slides
// along walls instead of passing through them and turns toward the player's view. The
// controller owns one and reads its transform every frame.
#pragma once

#include "engine/Engine/quat.h"
#include "engine/Engine/vecmath.h"

struct HOSTCONTEXT;

namespace tppcamera {
// The responsiveness setting: how fast the camera closes in on its target.
inline constexpr const char* ResponsivenessKey = "game.camera.tpp.responsiveness";
inline constexpr float ResponsivenessMin = 1.0f;
inline constexpr float ResponsivenessMax = 10.0f;
inline constexpr float ResponsivenessDefault = 1.0f;
inline constexpr const char* ResponsivenessDescription = "Configures how responsive the third person camera is";
inline constexpr const char* ResponsivenessName = "Third Person Responsiveness";
inline constexpr float BoxHalfSize = 10.0f;  // the camera's collision box, on each axis
inline constexpr float WallGap = 0.1f;       // how far off a wall a slide leaves it
}  // namespace tppcamera

class TPPCAMERA {
public:
    // Looks the responsiveness setting up once (registering it when the engine manager
    // has not yet) and keeps its live value, so later changes apply at once.
    explicit TPPCAMERA(HOSTCONTEXT* context);

    // Target position and view angles in degrees (pitch, yaw, roll). The first update,
    // one after a blocked move and one with the eye not a number jump to the target.
    void Update(float time, float dt, const kvVector3& targetPosition, const kvVector3& targetAngles);
    kvVector3 GetDirection() const;       // the eye's forward vector
    bool GetTransform(kvTransform* out) const;  // rotation and position; true

    const kvVector3& GetPosition() const { return position; }
    const kvQuat& GetOrientation() const { return orientation; }
    bool IsResetPending() const { return reset; }

    // The orientation of view angles in degrees: roll about z, then pitch about x, then
    // yaw about y; zero angles are skipped.
    static kvQuat OrientationFromAngles(const kvVector3& angles);

private:
    HOSTCONTEXT* context;
    kvVector3 position{0.0f, 0.0f, 0.0f};
    kvQuat orientation{1.0f, 0.0f, 0.0f, 0.0f};
    bool reset = true;
    const float* responsiveness;  // the setting's live value
};
