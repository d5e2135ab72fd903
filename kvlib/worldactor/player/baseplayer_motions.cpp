// Player motions. For now Animate only places the body: its root turned to the view's
// yaw at the position, the attachments on their bones; the motion choice is to come.
#include <cmath>

#include "engine/Engine/genmgr.h"
#include "gamebase/actorfullmotionobject.h"
#include "worldactor/player/baseplayer.h"

// The tests run in order of priority and the first match wins: death beats falling, falling beats
// the surface flags, and those beat the keys. Crouch with forward and backward both held gives 8,
// because forward is tested first; without crouch the same two keys give 2.
BYTE BASEPLAYER::GetMotionKind(std::uint16_t input) const {
    if (IsDead()) return 4;
    if ((moveFlags & MOVEFLAG_AIRBORNE) && velocity.Y < FallSpeed) return 6;
    if ((moveFlags & MOVEFLAG_SURFACE2) || ((moveFlags & MOVEFLAG_SURFACE1) && !(moveFlags & MOVEFLAG_STANDING)))
        return 12;
    if (input & MOVECTRL_CROUCH) {
        if (input & MOVECTRL_FORWARD) return 8;
        if (input & MOVECTRL_BACKWARD) return 9;
        if (input & (MOVECTRL_STRAFELEFT | MOVECTRL_STRAFERIGHT)) return 8;
        return 3;
    }
    if (input & MOVECTRL_BACKWARD) return 2;
    if (input & (MOVECTRL_STRAFELEFT | MOVECTRL_STRAFERIGHT | MOVECTRL_FORWARD)) return (input & MOVECTRL_WALK) ? 5 : 1;
    // No movement key is held here, so this catches a body that still slides. The sum of the two
    // axes avoids a square root: 3 and 4 give 7 and pass, though the true speed is 5.
    if ((moveFlags & MOVEFLAG_STANDING) && std::fabs(velocity.X) + std::fabs(velocity.Z) > 5.0f) return 10;
    return 0;
}

bool BASEPLAYER::Animate(float, float dt, BYTE, const kvVector3& at, const kvVector3& angles,
                         ACTORFULLMOTIONOBJECT* animated) {
    if (animated && bodyKind != 5) {
        const kvVector3 root{at.X, at.Y + 1.0f, at.Z};
        const kvVector3 turn{0.0f, angles.Y + 180.0f, 0.0f};
        kvTransform transform;
        GENMGR::BuildTransform(&transform, &root, &turn);
        animated->Animate(transform, motionClock);
        if (bodyKind == 0) {
            kvTransform head;
            if (headAttachment && animated->FindBone("BIP01 HEAD", head)) headAttachment->Animate(head, motionClock);
            UpdateHolsters();
            UpdateItemAttachments();
        }
    }
    // The clock steps after the poses are set, and also when no body was animated, so the motion
    // does not stall while the body is not drawn.
    motionClock += dt * motionSpeed;
    return true;
}
