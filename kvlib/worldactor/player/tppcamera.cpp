/*
 * Trails an eye behind a moving target: each Update closes part of the remaining gap, sweeping a
 * box through the engine world and sliding it along whatever it hits, then turns the view by a
 * similar fraction. Position, orientation and the reset flag carry over between calls, so each
 * step starts from where the last one ended. GetDirection and GetTransform only read that state,
 * so they lag a frame if called before Update.
 */
#include "worldactor/player/tppcamera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/World/collision.h"
#include "gamebase/worldmgr.h"
#include "host/configmanager.h"
#include "host/hostcontext.h"

namespace {

constexpr std::uint32_t tppcamera_SweepMask = 67;
constexpr std::int32_t tppcamera_SweepFlags = 2;
constexpr int tppcamera_Slides = 3;
constexpr float tppcamera_BlockedMotion = 5.0f;  // a smaller asked motion never resets
constexpr float tppcamera_BlockedRatio = 10.0f;

// Not a length: (3, -4, 0) gives 7, not 5. Both blocked-move thresholds are in this measure.
float tppcamera_AbsSum(const kvVector3& v) { return std::fabs(v.X) + std::fabs(v.Y) + std::fabs(v.Z); }

bool tppcamera_IsNumber(const kvVector3& v) { return !std::isnan(v.X) && !std::isnan(v.Y) && !std::isnan(v.Z); }

const float* tppcamera_Responsiveness() {
    ConfigManagerImpl* config = GetConfigManager();
    Kv::IConfig* setting = config->Find(tppcamera::ResponsivenessKey);
    // The engine manager registers it at start-up; a world without one (a server, a tool)
    // registers it here alike, so the value and its range are the same everywhere.
    if (!setting || !setting->IsFloat())
        setting = config->RegisterFloat(tppcamera::ResponsivenessKey, tppcamera::ResponsivenessMin,
                                        tppcamera::ResponsivenessMax, tppcamera::ResponsivenessDefault,
                                        tppcamera::ResponsivenessDescription, tppcamera::ResponsivenessName);
    return setting->GetValueFloat();
}

}  // namespace

TPPCAMERA::TPPCAMERA(HOSTCONTEXT* context) : context(context), responsiveness(tppcamera_Responsiveness()) {}

kvQuat TPPCAMERA::OrientationFromAngles(const kvVector3& angles) {
    constexpr float toRadians = std::numbers::pi_v<float> / 180.0f;
    kvTransform turn;
    kvTransform_SetIdentity(&turn);
    if (angles.Z != 0.0f) kvTransform_RotateZ(&turn, angles.Z * toRadians);
    if (angles.X != 0.0f) kvTransform_RotateX(&turn, angles.X * toRadians);
    if (angles.Y != 0.0f) kvTransform_RotateY(&turn, angles.Y * toRadians);
    kvQuat q;
    kvQuat_SetNoRotation(&q);
    kvQuat_FromTransform(&turn, &q);
    return q;
}

void TPPCAMERA::Update(float, float dt, const kvVector3& targetPosition, const kvVector3& targetAngles) {
    const kvQuat targetOrientation = OrientationFromAngles(targetAngles);
    // A NaN position would carry into each later step, since each builds on the last, so it is
    // replaced outright.
    if (reset || !tppcamera_IsNumber(position)) {
        position = targetPosition;
        orientation = targetOrientation;
        reset = false;
        return;
    }
    const float r = *responsiveness;
    kvVector3 asked;
    kvVector3_Subtract(&targetPosition, &position, &asked);
    // With r = 1 and dt = 0.05 this covers 0.2 of the gap; the cap at 1 keeps a long frame from
    // overshooting the target.
    kvVector3_Scale(&asked, std::min(dt * 4.0f * r, 1.0f), &asked);

    kvWorld* world = context && context->worldManager ? context->worldManager->GetEngineWorld() : nullptr;
    const kvVector3 mins{-tppcamera::BoxHalfSize, -tppcamera::BoxHalfSize, -tppcamera::BoxHalfSize};
    const kvVector3 maxs{tppcamera::BoxHalfSize, tppcamera::BoxHalfSize, tppcamera::BoxHalfSize};
    kvVector3 at = position;
    kvVector3 motion = asked;
    // If the last sweep also hits, the eye stays just off that wall and the leftover motion is
    // dropped. Without a world the first pass takes the whole motion.
    for (int slide = 0; slide < tppcamera_Slides; ++slide) {
        kvVector3 end;
        kvVector3_Add(&at, &motion, &end);
        kvCollisionInfo hit{};
        if (!world || !kvWorld_Collision(world, &mins, &maxs, &at, &end, tppcamera_SweepMask, tppcamera_SweepFlags, 0,
                                         nullptr, nullptr, &hit)) {
            at = end;
            break;
        }
        // What is left of the motion past the wall, without its part into the wall.
        const kvVector3 normal = hit.PlaneNormal;
        kvVector3_Subtract(&end, &hit.Impact, &motion);
        // With normal (0, 0, 1), a leftover of (3, 0, -4) becomes (3, 0, 0).
        kvVector3_AddScaled(&motion, &normal, -kvVector3_DotProduct(&motion, &normal), &motion);
        kvVector3_AddScaled(&hit.Impact, &normal, tppcamera::WallGap, &at);
    }
    kvVector3 achieved;
    kvVector3_Subtract(&at, &position, &achieved);
    position = at;

    const float askedSum = tppcamera_AbsSum(asked);
    // Asked 12 and achieved 1 resets, as 12 > 10; asked 4 never does, so small jitters against a
    // wall cause no jump. The jump itself is not swept, and this frame's turn is skipped.
    if (askedSum > tppcamera_BlockedMotion && askedSum > tppcamera_BlockedRatio * tppcamera_AbsSum(achieved)) {
        reset = true;  // stuck behind something: jump to the target next time
        return;
    }
    kvQuat_Slerp(&orientation, &targetOrientation, std::min(dt * 9.0f * r, 1.0f), &orientation);
}

kvVector3 TPPCAMERA::GetDirection() const { return kvQuat_GetForward(&orientation); }

bool TPPCAMERA::GetTransform(kvTransform* out) const {
    kvQuat_ToTransform(&orientation, out);
    out->Translation = position;
    return true;
}
