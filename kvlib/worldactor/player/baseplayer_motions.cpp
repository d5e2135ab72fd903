// Player motions: which lower-body (first channel) and upper-body (second channel)
// motions the body plays each frame, or one whole-body motion with the second channel
// cleared; the body yaw that follows the view in turns, the spine, head and shoulders
// turned towards it, the death motion, the landing and the footsteps the feet make.
#include <algorithm>
#include <cmath>

#include "engine/Engine/genmgr.h"
#include "fx/worldgfx.h"
#include "gamebase/actorfullmotionobject.h"
#include "gamebase/worldmgr.h"
#include "host/basefunc.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/vehicle/seatmessages.h"

namespace {

// Movement flags the motions read.
constexpr std::uint16_t baseplayer_motions_InWater = 0x01;
constexpr std::uint16_t baseplayer_motions_Swimming = 0x02;
constexpr std::uint16_t baseplayer_motions_OnLadder = 0x40;
constexpr std::uint16_t baseplayer_motions_Ducked = 0x80;
constexpr std::uint16_t baseplayer_motions_NoSteps = 0x142;  // swimming, on a ladder, seated

// Each motion kind's lower-body motion and its class: N standing, R running, D
// backwards or squatting, X dead, W walking, F falling, A moving while squatting.
struct baseplayer_motions_Kind {
    const char* name;
    char motionClass;
};
constexpr baseplayer_motions_Kind baseplayer_motions_Kinds[] = {
    {"UIDLE", 'N'},      {"URUN", 'R'},       {"UBACKRW", 'D'}, {"USQUAT", 'D'},  {"die", 'X'},
    {"UWALK", 'W'},      {"UFALL", 'F'},      {"UCROUCH", 'N'}, {"USQUATWALK", 'A'},
    {"USQUATBACK", 'A'}, {"USTOP", 'N'},      {"UDUCK", 'R'},   {"USWIM", 'R'},
};
constexpr BYTE baseplayer_motions_KindCount = sizeof baseplayer_motions_Kinds / sizeof baseplayer_motions_Kinds[0];
constexpr BYTE baseplayer_motions_Run = 1;
constexpr BYTE baseplayer_motions_Squat = 3;
constexpr BYTE baseplayer_motions_Walk = 5;
constexpr BYTE baseplayer_motions_Stop = 10;
constexpr BYTE baseplayer_motions_Swim = 12;

// Kinds come from the network too: one outside the table stands.
const baseplayer_motions_Kind& baseplayer_motions_KindOf(BYTE kind) {
    return baseplayer_motions_Kinds[kind < baseplayer_motions_KindCount ? kind : 0];
}

bool baseplayer_motions_Moving(char motionClass) {
    return motionClass == 'A' || motionClass == 'R' || motionClass == 'W';
}

// Hold types of the weapon in hand.
constexpr std::uint16_t baseplayer_motions_Pistol = 1;
constexpr std::uint16_t baseplayer_motions_Rifle = 2;
constexpr std::uint16_t baseplayer_motions_Heavy = 3;
constexpr std::uint16_t baseplayer_motions_Fist = 4;
constexpr std::uint16_t baseplayer_motions_Sniper = 5;
constexpr std::uint16_t baseplayer_motions_Hand = 6;
constexpr std::uint16_t baseplayer_motions_PsiA = 7;
constexpr std::uint16_t baseplayer_motions_PsiC = 9;

constexpr float baseplayer_motions_Margin = 0.001f;  // "past" a time means by more than this
constexpr float baseplayer_motions_TurnTime = 0.4f;
constexpr float baseplayer_motions_TurnBeyond = 40.0f;
constexpr float baseplayer_motions_DegreesToRadians = 0.017453292f;


// The motion played on a channel at the clock, kept or not; a channel holding a kept
// motion refuses plain plays and clears until it is over.
void baseplayer_motions_Play(ACTORFULLMOTIONOBJECT* body, int channel, const char* name, float time, bool keep = false) {
    body->QueueMotionsByName(channel, name, time, keep);
}
void baseplayer_motions_Clear(ACTORFULLMOTIONOBJECT* body, int channel, float time) {
    body->QueueMotions(channel, -1, time, false);
}
// A one-shot motion: kept, started a blend time back, restarted when already playing.
void baseplayer_motions_Trigger(ACTORFULLMOTIONOBJECT* body, int channel, const char* name, float time) {
    body->SwitchMotionsByName(channel, name, time, true);
}

// A in [-180, 180] of b, by whole turns.
float baseplayer_motions_Near(float a, float b, bool* wrapped = nullptr) {
    bool moved = false;
    // Bounded: a yaw from far outside still ends, near enough.
    for (int i = 0; i < 64 && a - b > 180.0f; ++i) a -= 360.0f, moved = true;
    for (int i = 0; i < 64 && a - b < -180.0f; ++i) a += 360.0f, moved = true;
    if (wrapped) *wrapped = moved;
    return a;
}

bool baseplayer_motions_HasRest(const kvTransform& rest) {
    return rest.AX != 0.0f || rest.AY != 0.0f || rest.AZ != 0.0f || rest.BX != 0.0f || rest.BY != 0.0f ||
           rest.BZ != 0.0f || rest.CX != 0.0f || rest.CY != 0.0f || rest.CZ != 0.0f;
}

}  // namespace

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
    if ((moveFlags & MOVEFLAG_STANDING) && std::fabs(velocity.X) + std::fabs(velocity.Z) > 5.0f) return 10;
    return 0;
}

bool BASEPLAYER::Animate(float time, float dt, BYTE kind, const kvVector3& at, const kvVector3& angles,
                         ACTORFULLMOTIONOBJECT* animated) {
    if (animated && bodyKind == 0)
        AnimateHuman(time, dt, kind, at, angles, animated);
    else if (animated && bodyKind != 5)
        AnimateOtherBody(time, kind, at, angles, animated);
    motionClock += dt * motionSpeed;
    return true;
}

// ---- the human body

void BASEPLAYER::AnimateHuman(float time, float dt, BYTE kind, const kvVector3& at, const kvVector3& angles,
                              ACTORFULLMOTIONOBJECT* animated) {
    motionSpeed = 1.0f;
    const baseplayer_motions_Kind& motion = baseplayer_motions_KindOf(kind);

    // The hips lean into a sidestep, less when it goes with forward or backward.
    const std::uint16_t input = controlBits;
    const bool straight = (input & (MOVECTRL_FORWARD | MOVECTRL_BACKWARD)) != 0;
    float leanTarget = 0.0f;
    if (input & MOVECTRL_STRAFELEFT)
        leanTarget = straight ? 40.0f : 75.0f;
    else if (input & MOVECTRL_STRAFERIGHT)
        leanTarget = straight ? -40.0f : -75.0f;
    if (input & MOVECTRL_BACKWARD) leanTarget = -leanTarget;
    if (std::fabs(leanTarget - lean) > 5.0f) {
        const float most = 300.0f * dt;
        lean += std::clamp(leanTarget - lean, -most, most);
    }

    const bool seated = (moveFlags & MOVEFLAG_SEATED) != 0;
    bool standing = false;
    if (IsDead()) {
        baseplayer_motions_Clear(animated, 0, time);
        baseplayer_motions_Clear(animated, 1, time);
    } else if (moveFlags & baseplayer_motions_Ducked) {
        baseplayer_motions_Play(animated, 0, "duck", time);
        baseplayer_motions_Clear(animated, 1, time);
    } else if (seated) {
        lean = 0.0f;
        turnState = 0;
        const BYTE pose = SeatPose();
        if (pose == 1) {
            baseplayer_motions_Play(animated, 0, "bikesit", time);
            baseplayer_motions_Clear(animated, 1, time);
        } else if (pose == 0) {
            baseplayer_motions_Play(animated, 0, "USIT", time);
            baseplayer_motions_Play(animated, 1, UserMotionRuns(time) ? userMotion.c_str() : "OSITIDLE", time);
        }
    } else {
        standing = true;
    }
    // Ducked, seated and dead bodies keep what they were given: the standing choice
    // below would replace it in the same frame.
    if (standing) {
        TurnBody(time, angles.Y, baseplayer_motions_Moving(motion.motionClass));
        const bool wholeBody = ChooseUpperBody(time, motion.motionClass, animated);
        ChooseLowerBody(time, kind, wholeBody, at, animated);
    }

    StartDeath(time, fallsBackwards ? "die_hinten" : "die_frontal", animated);
    TurnBones(seated, angles, animated);

    // The root: a rider tilts with the seat first; the hips carry the lean.
    const kvVector3 root{at.X + bodyOffset.X, at.Y + 1.0f + bodyOffset.Y, at.Z + bodyOffset.Z};
    const kvVector3 turn{seated ? -angles.X : 0.0f, turnAngles[0] + 180.0f + lean, seated ? -angles.Z : 0.0f};
    kvTransform transform;
    GENMGR::BuildTransform(&transform, &root, &turn);
    animated->Animate(transform, time);

    if (stepsEnabled && !(moveFlags & baseplayer_motions_NoSteps)) CheckFootsteps(kind, at, animated);

    previousLean = lean;
    kvTransform head;
    if (headAttachment && animated->FindBone("BIP01 HEAD", head)) headAttachment->Animate(head, time);
    UpdateHolsters();
    UpdateItemAttachments();
}

void BASEPLAYER::TurnBody(float time, float viewYaw, bool moving) {
    float& bodyYaw = turnAngles[0];
    float& turnFrom = turnAngles[1];
    bool wrapped = false;
    bodyYaw = baseplayer_motions_Near(bodyYaw, viewYaw, &wrapped);
    const bool turning = turnState != 0;
    if (moving) {
        bodyYaw = std::fabs(viewYaw - bodyYaw) < 5.0f ? viewYaw : bodyYaw + (viewYaw - bodyYaw) / 5.0f;
        turnState = 0;
    } else if (turning) {
        if (wrapped) {
            turnFrom = bodyYaw;
            turnStart = time;
        }
        float k = (time - turnStart) / baseplayer_motions_TurnTime;
        if (k >= 1.0f) {
            k = 1.0f;
            turnState = 0;
        }
        bodyYaw = turnFrom + std::min((viewYaw - turnFrom) * k, 90.0f);
    }
    twist += (viewYaw - (bodyYaw + twist)) / 10.0f;
    if (!moving && !turning && std::fabs(bodyYaw - viewYaw) > baseplayer_motions_TurnBeyond) {
        turnState = bodyYaw > viewYaw ? 1 : 2;
        turnFrom = bodyYaw;
        turnStart = time;
    }
}

bool BASEPLAYER::ChooseUpperBody(float time, char motionClass, ACTORFULLMOTIONOBJECT* animated) {
    const std::uint16_t hold = weaponKind;
    if (stateFlags & PlayerState::Shot) {
        switch (hold) {
        case baseplayer_motions_Pistol: baseplayer_motions_Trigger(animated, 1, "OSHOTPISTOL", time); break;
        case baseplayer_motions_Rifle:
        case baseplayer_motions_Heavy: {
            const float later = static_cast<float>(RandomInt() & 15) / 32.0f;
            baseplayer_motions_Trigger(animated, 1, hold == baseplayer_motions_Rifle ? "OSHOTRIFLE" : "OSHOTHW",
                                       time + later);
            break;
        }
        case baseplayer_motions_Fist:
            baseplayer_motions_Trigger(animated, 1, (RandomInt() & 1) ? "OFISTPUNCHB" : "OFISTPUNCHA", time);
            break;
        case baseplayer_motions_Sniper: baseplayer_motions_Trigger(animated, 1, "OSHOTSNIPER", time); break;
        case baseplayer_motions_Hand: baseplayer_motions_Trigger(animated, 1, "OSHOTHAND", time); break;
        case baseplayer_motions_PsiA:
        case baseplayer_motions_PsiA + 1:
        case baseplayer_motions_PsiC: {
            static const char* const shots[] = {"O_PSI_SHOT_A", "O_PSI_SHOT_B", "O_PSI_SHOT_C"};
            static const char* const loads[] = {"O_PSI_LOAD_A", "O_PSI_LOAD_B", "O_PSI_LOAD_C"};
            const int which = hold - baseplayer_motions_PsiA;
            baseplayer_motions_Trigger(animated, 1, psiReleased ? shots[which] : loads[which], time);
            break;
        }
        default: break;
        }
        psiReleased = false;
        stateFlags = static_cast<std::uint16_t>(stateFlags & ~PlayerState::Shot);
        return false;
    }
    if (stateFlags & PlayerState::Reload) {
        stateFlags = static_cast<std::uint16_t>(stateFlags & ~PlayerState::Reload);
        switch (hold) {
        case baseplayer_motions_Pistol:
            baseplayer_motions_Trigger(animated, 1, "ORELOADPISTOL", time);
            lastShotTime = time + 0.8f;
            break;
        case baseplayer_motions_Rifle: baseplayer_motions_Trigger(animated, 1, "ORELOADRIFLE", time); break;
        case baseplayer_motions_Heavy: baseplayer_motions_Trigger(animated, 1, "ORELOADHW", time); break;
        case baseplayer_motions_Sniper: baseplayer_motions_Trigger(animated, 1, "ORELOADSNIPER", time); break;
        default: break;
        }
        return false;
    }
    if (stateFlags & PlayerState::WeaponChange) {
        stateFlags = static_cast<std::uint16_t>(stateFlags & ~PlayerState::WeaponChange);
        const char* change = hold == baseplayer_motions_Pistol                                        ? "OCHANGEPISTOL"
                             : hold == baseplayer_motions_Rifle || hold == baseplayer_motions_Sniper ? "OCHANGERIFLE"
                             : hold == baseplayer_motions_Heavy                                       ? "OCHANGEHW"
                                                                                                      : nullptr;
        if (change) baseplayer_motions_Play(animated, 1, change, time, true);
        return false;
    }
    // An ended user motion gives way to the rest of the choice in the same frame.
    if ((stateFlags & PlayerState::UserMotion) && UserMotionRuns(time)) {
        baseplayer_motions_Play(animated, 1, userMotion.c_str(), time);
        return false;
    }
    if (motionClass == 'X') {
        baseplayer_motions_Clear(animated, 1, time);
        return false;
    }

    const bool running = motionClass == 'R' || motionClass == 'W';
    auto freeHands = [&](float rest) { return time > lastShotTime + rest + baseplayer_motions_Margin; };
    // Free hands while running: the whole body runs.
    auto idleOr = [&](float rest, const char* holding, const char* idle) {
        if (!freeHands(rest)) {
            baseplayer_motions_Play(animated, 1, holding, time);
            return false;
        }
        if (running) {
            baseplayer_motions_Clear(animated, 1, time);
            return true;
        }
        baseplayer_motions_Play(animated, 1, idle, time);
        return false;
    };
    switch (hold) {
    case 0:
        if (running) {
            baseplayer_motions_Clear(animated, 1, time);
            return true;
        }
        baseplayer_motions_Play(animated, 1, motionClass == 'F' ? "OFALL" : "OIDLE", time);
        return false;
    case baseplayer_motions_Pistol: return idleOr(6.0f, "OHOLDPISTOL", "OIDLEPISTOL");
    case baseplayer_motions_Rifle:
    case baseplayer_motions_Sniper:
        baseplayer_motions_Play(animated, 1, freeHands(8.0f) ? "OIDLERIFLE" : "OHOLDRIFLE", time);
        return false;
    case baseplayer_motions_Heavy: baseplayer_motions_Play(animated, 1, "OIDLEHW", time); return false;
    case baseplayer_motions_Fist: return idleOr(1.5f, "OIDLEFIST", "OIDLE");
    case baseplayer_motions_Hand: return idleOr(1.5f, "OIDLEHAND", "OIDLE");
    case baseplayer_motions_PsiA:
    case baseplayer_motions_PsiA + 1:
    case baseplayer_motions_PsiC: return idleOr(4.0f, "O_PSI_IDLE", "OIDLE");
    default: return false;
    }
}

void BASEPLAYER::ChooseLowerBody(float time, BYTE kind, bool wholeBody, const kvVector3& at,
                                 ACTORFULLMOTIONOBJECT* animated) {
    if (stateFlags & PlayerState::Jump) {
        stateFlags = static_cast<std::uint16_t>(stateFlags & ~PlayerState::Jump);
        baseplayer_motions_Trigger(animated, 0, "UJUMP", time);
        if (weaponKind == 0) baseplayer_motions_Trigger(animated, 1, "OJUMP", time);
        return;
    }
    if (stateFlags & PlayerState::Landed) {
        stateFlags = static_cast<std::uint16_t>(stateFlags & ~PlayerState::Landed);
        // Squatting, the legs are bent already; the ground still sounds.
        if (kind != baseplayer_motions_Squat) baseplayer_motions_Trigger(animated, 0, "ULAND", time);
        WORLDMGR* world = context ? context->worldManager : nullptr;
        if (world) {
            const std::uint16_t sound = static_cast<std::uint16_t>(1008 + 9 * GetGroundMaterial(at));
            WORLDGFX* effect = CreateSoundFx(context, sound, 1, 1, &at, 300.0f, 0, 0.9f, 1.0f);
            if (effect && !world->AddWorldGfx(effect, false)) delete effect;  // a world without effects
        }
        return;
    }
    if (turnState == 1) {
        baseplayer_motions_Play(animated, 0, kind == baseplayer_motions_Squat ? "USQUATRIGHT" : "UTURNR", time);
        return;
    }
    if (turnState == 2) {
        baseplayer_motions_Play(animated, 0, kind == baseplayer_motions_Squat ? "USQUATLEFT" : "UTURNL", time);
        return;
    }
    const char* name = baseplayer_motions_KindOf(kind).name;
    if (wholeBody) {
        if (kind == baseplayer_motions_Walk)
            name = "walk";
        else if (kind == baseplayer_motions_Run)
            name = "run";
        else if (kind == baseplayer_motions_Swim)
            name = "swim";
    }
    baseplayer_motions_Play(animated, 0, name, time);
}

void BASEPLAYER::StartDeath(float time, const char* name, ACTORFULLMOTIONOBJECT* animated) {
    if (!(stateFlags & PlayerState::Dead)) return;
    baseplayer_motions_Trigger(animated, 0, name, time);
    baseplayer_motions_Clear(animated, 1, time);
    stateFlags = 0;
}

void BASEPLAYER::TurnBone(ACTORFULLMOTIONOBJECT* animated, Bone rest, const char* name, float aboutZ,
                          float aboutX) {
    const kvTransform& from = restBones[rest];
    if (!baseplayer_motions_HasRest(from)) return;
    // Most bones rest most frames (without a weapon every frame): nothing to turn.
    if (aboutZ == 0.0f && aboutX == 0.0f) {
        animated->SetBoneAttachment(name, from);
        return;
    }
    // The turn about z times the turn about x, written out.
    const float z = aboutZ * baseplayer_motions_DegreesToRadians, x = aboutX * baseplayer_motions_DegreesToRadians;
    const float cz = std::cos(z), sz = std::sin(z), cx = std::cos(x), sx = std::sin(x);
    const kvTransform turn{cz, -sz * cx, sz * sx, sz, cz * cx, -cz * sx, 0.0f, sx, cx, kvVector3{0.0f, 0.0f, 0.0f}};
    // In the bone's own frame: the joint stays where it is on its parent.
    kvTransform turned;
    kvTransform_Multiply(&from, &turn, &turned);
    turned.Translation = from.Translation;
    animated->SetBoneAttachment(name, turned);
}

void BASEPLAYER::TurnBones(bool seated, const kvVector3& angles, ACTORFULLMOTIONOBJECT* animated) {
    const float pitch = angles.X, view = angles.Y;
    if (seated) {
        const float seatYaw = baseplayer_motions_Near(seatAngles.Y, view);
        TurnBone(animated, BoneHead, "BIP01 HEAD", -std::clamp(seatAngles.X - pitch, -20.0f, 20.0f),
                 std::clamp(seatYaw - view, -50.0f, 50.0f));
        return;
    }
    if (IsDead()) return;
    const float body = turnAngles[0];
    TurnBone(animated, BoneSpine, "BIP01 SPINE", -(pitch / 4.0f) - 2.0f, twist - lean / 2.0f);
    TurnBone(animated, BoneHead, "BIP01 HEAD", -2.0f * (pitch / 4.0f + 2.0f),
             -std::clamp(view - body - twist, -80.0f, 80.0f));
    if (weaponId != 0) {
        const float p = pitch * (pitch > 0.0f ? 0.5f : 0.25f);
        const float extra = ((moveFlags & baseplayer_motions_Swimming) && weaponKind != 0) ? 45.0f - p : 0.0f;
        const float shoulders = -(lean / 8.0f + extra + p + 2.0f);
        TurnBone(animated, BoneSpine3, "BIP01 SPINE3", 0.0f, -lean / 2.0f);
        TurnBone(animated, BoneLeftClavicle, "BIP01 L CLAVICLE", shoulders, 0.0f);
        TurnBone(animated, BoneRightClavicle, "BIP01 R CLAVICLE", shoulders, 0.0f);
    } else {
        TurnBone(animated, BoneSpine3, "BIP01 SPINE3", 0.0f, 0.0f);
        TurnBone(animated, BoneLeftClavicle, "BIP01 L CLAVICLE", 0.0f, 0.0f);
        TurnBone(animated, BoneRightClavicle, "BIP01 R CLAVICLE", 0.0f, 0.0f);
    }
}

void BASEPLAYER::CheckFootsteps(BYTE kind, const kvVector3& at, ACTORFULLMOTIONOBJECT* animated) {
    kvTransform left, right;
    if (!animated->FindBone("BIP01 L FOOT", left) || !animated->FindBone("BIP01 R FOOT", right)) return;
    WORLDMGR* world = context ? context->worldManager : nullptr;
    const float dust[4] = {128, 128, 128, 180};
    auto puff = [&](const kvVector3& foot) {
        if (world) world->AddParticles(7, foot, kvVector3{0, 0, 0}, dust, 0.1f, 500, 0.0f);
    };
    // 1 the left foot, 2 the right one.
    const bool leftLower = left.Translation.Y < right.Translation.Y;
    const BYTE lower = leftLower ? 1 : 2;
    const kvVector3& foot = leftLower ? left.Translation : right.Translation;
    if (lower != lastFoot && foot.Y - at.Y < 8.0f) {
        stepPending = true;
        if (RandomInt() & 1) puff(foot);
    }
    lastFoot = lower;
    if (kind == baseplayer_motions_Stop) {
        if (RandomInt() % 4 == 0) puff(left.Translation);
        if (RandomInt() % 4 == 0) puff(right.Translation);
    }
}

bool BASEPLAYER::UserMotionRuns(float time) {
    if (!userMotion.empty() && !(time > userMotionEnd + baseplayer_motions_Margin)) return true;
    userMotion.clear();
    stateFlags = static_cast<std::uint16_t>(stateFlags & ~PlayerState::UserMotion);
    return false;
}

BYTE BASEPLAYER::SeatPose() {
    WORLDMGR* world = context ? context->worldManager : nullptr;
    BASEWORLDACTOR* seat = world && seatActorId ? world->GetActor(seatActorId) : nullptr;
    if (!seat) return 0;
    SEATCOUNTRECORD count;
    if (!seat->ProcessMessage(WAMSG_SEATCOUNT, sizeof count, &count)) return 0;
    for (BYTE index = 0; index < count.count; ++index) {
        SEATENTRYRECORD entry;
        entry.seatIndex = index;
        if (!seat->ProcessMessage(WAMSG_SEATENTRY, sizeof entry, &entry)) continue;
        if (entry.occupant == id) return entry.pose;
    }
    return 0;
}

// ---- the other bodies

void BASEPLAYER::AnimateOtherBody(float time, BYTE kind, const kvVector3& at, const kvVector3& angles,
                                  ACTORFULLMOTIONOBJECT* animated) {
    if (IsDead()) {
        baseplayer_motions_Clear(animated, 0, time);
        baseplayer_motions_Clear(animated, 1, time);
    }
    const bool userRuns = UserMotionRuns(time);
    auto upperIdle = [&] { baseplayer_motions_Play(animated, 1, userRuns ? userMotion.c_str() : "OIDLE", time); };
    const float view = angles.Y;
    float& bodyYaw = turnAngles[0];
    const char* death = "die_frontal";
    bool turnRoot = false;  // about y by the view yaw, else no rotation at all
    const char* armBone = nullptr;
    float armTurn = 0.0f;

    switch (bodyKind) {
    case 1:
    case 2: {
        turnRoot = true;
        if (bodyKind == 2) {
            baseplayer_motions_Play(animated, 0, userRuns ? userMotion.c_str() : "fly", time);
            break;
        }
        turnState = 0;
        if (std::fabs(bodyYaw - view) > 0.1f) {
            if (view < bodyYaw - 25.0f || view > bodyYaw + 25.0f) {
                turnState = view < bodyYaw ? 1 : 2;
                bodyYaw = view;
                turnStart = time;
            }
        }
        if (userRuns) {
            baseplayer_motions_Play(animated, 0, userMotion.c_str(), time);
        } else if (turnState == 0 && kind == baseplayer_motions_Walk) {
            baseplayer_motions_Play(animated, 0, "walk", time);
        } else if (kind == baseplayer_motions_Run) {
            baseplayer_motions_Play(animated, 0, "run", time);
            bodyYaw = view;
        } else if (turnState == 1) {
            baseplayer_motions_Play(animated, 0, "turnr", time, true);
        } else if (turnState == 2) {
            baseplayer_motions_Play(animated, 0, "turnl", time, true);
        } else {
            baseplayer_motions_Play(animated, 0, baseplayer_motions_KindOf(kind).name, time);
        }
        if ((stateFlags & PlayerState::Dead) && debugLevel >= 2) LogMessage("died");
        break;
    }
    case 3:
        upperIdle();
        baseplayer_motions_Play(animated, 0, "UIDLE", time);
        armBone = "ARM";
        armTurn = view + 180.0f;
        break;
    case 4: {
        turnRoot = true;
        turnState = 0;
        if (std::fabs(bodyYaw - view) > 0.1f) {
            turnState = bodyYaw > view ? 1 : 2;
            bodyYaw = view;
            turnStart = time;
        }
        upperIdle();
        const char* lower = kind == baseplayer_motions_Walk ? "UWALK"
                            : kind == baseplayer_motions_Run ? "URUN"
                            : turnState == 1                 ? "turnl"
                            : turnState == 2                 ? "turnr"
                                                             : "UIDLE";
        baseplayer_motions_Play(animated, 0, lower, time);
        armBone = "ARM";
        armTurn = seatAngles.Y - view;
        break;
    }
    default:  // 6
        // Its bone's rest transform is read the first time it is turned.
        if (!baseplayer_motions_HasRest(restBones[BoneSpine])) animated->GetBoneTransform("Bone01", restBones[BoneSpine]);
        upperIdle();
        baseplayer_motions_Play(animated, 0, "UIDLE", time);
        death = "die";
        armBone = "Bone01";
        armTurn = view + 180.0f;
        break;
    }

    StartDeath(time, death, animated);
    if (armBone) TurnBone(animated, BoneSpine, armBone, armTurn, 0.0f);

    const kvVector3 root{at.X, at.Y + 1.0f, at.Z};
    kvVector3 turn{0.0f, 0.0f, 0.0f};
    if (turnRoot) {
        turn.Y = view + 180.0f;
        if (moveFlags & baseplayer_motions_Swimming) turn.X = -angles.X;
    }
    kvTransform transform;
    GENMGR::BuildTransform(&transform, &root, &turn);
    animated->Animate(transform, time);
}

