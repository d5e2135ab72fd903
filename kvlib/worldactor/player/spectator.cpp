/*
 * Flies a camera that belongs to no body, on the machine that looks through it and on the server
 * that mirrors it. OnInput turns keys and mouse into flags and latches, Update spends them to move
 * the raw pose in one of three modes (free flight, following an actor, running along a path),
 * PreRender eases the drawn pose after the raw one, and GetEyeTransform hands out the result. On a
 * client the position also goes out as a small message, which SRVSPECTATOR::OnUpdateMessage
 * unpacks and SendUpdate passes on through the world. The speeds and distances sit in one tuning
 * block shared by the whole program, so they outlive a single spectator.
 */
#include "worldactor/player/spectator.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "engine/Actor/motion.h"
#include "engine/Engine/angles.h"
#include "engine/Engine/genmgr.h"
#include "engine/World/collision.h"
#include "gamebase/gamecalendar.h"
#include "gamebase/worldgrid.h"
#include "gamebase/worldmgr.h"
#include "host/basefunc.h"
#include "host/basehost.h"
#include "host/commandparser.h"
#include "host/controller.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"
#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"

extern std::int32_t ScreenHeight;

namespace {

constexpr const char* spectator_ExternalCam = "ctrl_externalcam";
constexpr std::uint32_t spectator_SolidContents = 0x43;
constexpr std::int32_t spectator_TraceFlags = Collision_TestModels;
constexpr std::uint32_t spectator_TraceUserFlags = 1;
constexpr float spectator_DegToRad = 0.017453292519943295f;
// The low ten bits of a spectator's id are the id of the player that owns it: 3077 (0xC05) belongs
// to actor 5.
constexpr std::uint32_t spectator_OwnerMask = 0x3FF;

std::vector<std::byte> spectator_Copy(STANDINRECORD record) { return {record.begin(), record.end()}; }

// Reads through memcpy because the record is plain bytes with no promise of alignment. A field
// that does not lie wholly inside the record reads as 0, so a short or empty record gives a pose
// at the origin instead of a read past its end.
float spectator_F32(STANDINRECORD record, std::size_t at) {
    float value = 0.0f;
    if (record.size() >= at + 4) std::memcpy(&value, record.data() + at, sizeof value);
    return value;
}

// Low byte first whatever the machine's own order: 0x01020304 goes out as 04 03 02 01. The
// messages are built byte by byte, so no struct padding gets into them.
void spectator_PutU32(BYTE* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<BYTE>(value >> (8 * i));
}

void spectator_PutU16(BYTE* out, std::uint16_t value) {
    out[0] = static_cast<BYTE>(value);
    out[1] = static_cast<BYTE>(value >> 8);
}

// The reverse of spectator_PutU16: the bytes 34 12 give 0x1234.
std::uint16_t spectator_U16(const BYTE* in) { return static_cast<std::uint16_t>(in[0] | in[1] << 8); }

// Into [0, 360) as the view code keeps it; a value no longer finite starts again at 0,
// and a huge one is brought near first so the steps stay few.
float spectator_WrapYaw(float yaw) {
    if (!std::isfinite(yaw)) return 0.0f;
    // 725 becomes 5 here at once; 600 is left to the loops, which take one turn off and give 240,
    // and -30 becomes 330. The small margins in the loops let a value a hair below 0 stay as it is
    // instead of jumping to nearly 360.
    if (std::fabs(yaw) > 720.0f) yaw = std::fmod(yaw, 360.0f);
    while (yaw < -0.0001f) yaw += 360.0f;
    while (yaw > 359.9999f) yaw -= 360.0f;
    return yaw;
}

kvVector3 spectator_Add(const kvVector3& a, const kvVector3& b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
kvVector3 spectator_Sub(const kvVector3& a, const kvVector3& b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
kvVector3 spectator_Scale(const kvVector3& a, float s) { return {a.X * s, a.Y * s, a.Z * s}; }

WORLDMGR* spectator_World(const HOSTCONTEXT* context) { return context ? context->worldManager : nullptr; }

// The top of an actor's box above its position.
kvVector3 spectator_Top(BASEWORLDACTOR* actor) {
    // Both start as null so that bounds the actor does not fill in can be told apart; the top is
    // then the position itself. The maximum is relative to the position: an actor at height 10
    // with a maximum of 40 has its top at 50.
    kvVector3* minimum = nullptr;
    kvVector3* maximum = nullptr;
    actor->GetBounds(&minimum, &maximum);
    kvVector3 top = actor->GetPosition();
    if (maximum) top.Y += maximum->Y;
    return top;
}

void spectator_SendHost(HOSTCONTEXT* context, std::uint32_t id, std::uint32_t size, void* data) {
    if (context && context->host) context->host->Receive(id, size, data);
}

// Message 179 to the player that owns the spectator, on a server.
void spectator_TellOwner(HOSTCONTEXT* context, std::uint32_t id) {
    if (!context || !context->isServer) return;
    WORLDMGR* world = spectator_World(context);
    if (!world) return;
    if (BASEWORLDACTOR* owner = world->GetActor(id & spectator_OwnerMask)) {
        // The block is a local copy of the id, so it is valid just for the length of the call.
        std::uint32_t block = id;
        owner->ProcessMessage(WAMSG_SPECTATOR, sizeof block, &block);
    }
}

// The controller of the context's current player, the one a spectator hands back to.
CTRLACTOR* spectator_CurrentController(const HOSTCONTEXT* context) {
    if (!context || !context->controlledActor) return nullptr;
    // The cast from void* is right only if QueryInterface returned the address of the CTRLACTOR
    // part, since that part need not start where the actor does.
    return static_cast<CTRLACTOR*>(context->controlledActor->QueryInterface(WAINTERFACE_CTRLACTOR));
}

}  // namespace

// One block for the program, made on first use. OnInput writes to it through this reference, so a
// speed chosen in one spectator is still there in the next.
SPECTATORTUNING& GetSpectatorTuning() {
    static SPECTATORTUNING tuning;
    return tuning;
}

// --- CTRLSPECTATOR

CTRLSPECTATOR::CTRLSPECTATOR(HOSTCONTEXT* context, std::uint32_t objectId, STANDINRECORD record)
    : BASEWORLDACTOR(context),
      STANDIN("CTRLSPECTATOR",
              STANDINARGS{context, objectId, spectator_Copy(record), std::nullopt, std::nullopt, std::nullopt}),
      previous(spectator_CurrentController(context)) {
    // The variable is switched on only if it was off, and externalCamWasOn records which case it
    // was. The destructor sets it back to 0 only when this constructor turned it on, so a camera
    // somebody else enabled stays enabled.
    if (COMMANDPARSER* parser = context ? context->commandParser : nullptr) {
        if (parser->GetVariable(spectator_ExternalCam) == 0.0) {
            parser->SetVariable(spectator_ExternalCam, 1.0);
        } else {
            externalCamWasOn = 1;
        }
    } else {
        externalCamWasOn = 1;  // nothing to set, nothing to put back
    }
    SetTypeMask(TypeMask);
    SetId(objectId);
    target = NoTarget;

    const kvVector3 at{spectator_F32(record, 0), spectator_F32(record, 4), spectator_F32(record, 8)};
    const kvVector3 turned{spectator_F32(record, 12), spectator_F32(record, 16), spectator_F32(record, 20)};
    // Raw, previous and smoothed poses start equal, so the first frames have no movement to ease.
    // The record holds the position in bytes 0 to 11 and pitch, yaw and roll in bytes 12 to 23.
    position = previousPosition = positionBefore = smoothed = at;
    angles = previousAngles = anglesBefore = turned;
    smoothedPitch = turned.X;
    smoothedYaw = turned.Y;
    resetSmoothing = 1;

    TellOwner();

    // The payload is the pointer itself, and the receiver sees just a void*. It therefore has to
    // be converted to the base class here, for this message and for the input one below. By now
    // previous has already been taken in the initialiser list; taken after this message it could
    // name this spectator.
    CTRLACTOR* self = this;
    spectator_SendHost(context, CtrlMessage::NewInterface, sizeof self, &self);
    INPUTOBJECT* input = this;
    spectator_SendHost(context, HostMessage::AddInputReceiver, sizeof input, &input);
}

CTRLSPECTATOR::~CTRLSPECTATOR() {
    // Input is detached first, before the screen is given another controller and before the world
    // lets go of this actor.
    INPUTOBJECT* input = this;
    spectator_SendHost(context, HostMessage::RemoveInputReceiver, sizeof input, &input);
    // The screen must not take a spectator on its way out for its current player.
    if (context && context->controlledActor == static_cast<BASEWORLDACTOR*>(this)) context->controlledActor = nullptr;
    if (CTRLACTOR* back = previous.Get()) {
        spectator_SendHost(context, CtrlMessage::NewInterface, sizeof back, &back);
    } else {
        // The controller it came from is gone: the screen makes a new one.
        spectator_SendHost(context, CtrlMessage::NewInterface, 0, nullptr);
    }
    CTRLACTORHANDLE::Forget(this);
    // Inside a destructor a virtual call reaches this class's own version, so this is the
    // RemoveFromWorld below even if a class were derived from this one.
    RemoveFromWorld();
    TellOwner();
    if (!externalCamWasOn && context && context->commandParser)
        context->commandParser->SetVariable(spectator_ExternalCam, 0.0);
    if (context && context->isClient) {
        // Type in byte 0, the id in bytes 1 to 4, the kind in byte 5: the same head as a position
        // report, which lets the server read the kind before it knows which of the two it has.
        BYTE removal[SpectatorMessage::RemovalSize];
        removal[0] = SpectatorMessage::Type;
        spectator_PutU32(removal + 1, id);
        removal[5] = SpectatorMessage::Removal;
        SendToServer(removal, sizeof removal, SpectatorMessage::RemovalDelivery);
    }
}

void CTRLSPECTATOR::TellOwner() { spectator_TellOwner(context, id); }

void CTRLSPECTATOR::SendToServer(const BYTE* bytes, std::int32_t length, std::uint16_t delivery) {
    GAMENETMGR* sender = context ? context->sessionManager : nullptr;
    if (!sender) return;
    // NETMESSAGE points into this copy, not at the caller's constant bytes, and the copy is gone
    // when the method returns.
    std::vector<BYTE> copy(bytes, bytes + length);
    NETMESSAGE message{length, copy.data(), 0};
    sender->SendToStation(SpectatorMessage::ServerStation, &message, SpectatorMessage::SendByte, delivery);
}

BYTE CTRLSPECTATOR::OnInput() {
    // The flags are built anew on each call, while the latches and the roll direction carry over.
    // Update and the methods it calls read what is left here.
    inputFlags = 0;
    const bool client = context && context->isClient;
    SPECTATORTUNING& tuning = GetSpectatorTuning();

    float x = 0.0f;
    float y = 0.0f;
    INPUTOBJECT::GetMouseAxis(0, x);
    INPUTOBJECT::GetMouseAxis(1, y);
    mouseX = x;
    mouseY = y;
    if (context && context->mouseController) context->mouseController->Activate();
    inputFlags |= InputAlways;

    if (INPUTOBJECT::IsVirtualKeyDown(KeyRestartPath)) pathTime = 0.0f;
    if (INPUTOBJECT::IsKeyDown(InputAction::Shoot)) {
        // In free flight Shoot rolls the view for as long as it is held. In the other modes it
        // picks the next target or path, so the latch lets one press count once until the key is
        // released.
        if (!followMode && !pathMode) {
            inputFlags |= InputShoot;
        } else if (!shootLatch) {
            inputFlags |= InputShoot;
            shootLatch = 1;
        }
    } else {
        shootLatch = 0;
    }
    if (INPUTOBJECT::IsKeyDown(InputAction::Use)) inputFlags |= InputUse;
    // On a client Jump is not read at all, so this method does not raise InputNextMode there.
    if (!client) {
        // The mode changes when Jump is let go.
        if (INPUTOBJECT::IsKeyDown(InputAction::Jump)) {
            jumpLatch = 1;
        } else if (jumpLatch) {
            jumpLatch = 0;
            inputFlags |= InputNextMode;
        }
    }
    // While following, Forward and Back change the distance to the target by 5 per call instead of
    // moving the eye, within 30 to 1000: from 32 one more step gives 30, not 27.
    if (INPUTOBJECT::IsKeyDown(InputAction::Forward)) {
        if (followMode)
            tuning.followDistance = std::max(30.0f, tuning.followDistance - 5.0f);
        else
            inputFlags |= InputForward;
    }
    if (INPUTOBJECT::IsKeyDown(InputAction::Back)) {
        if (followMode)
            tuning.followDistance = std::min(1000.0f, tuning.followDistance + 5.0f);
        else
            inputFlags |= InputBack;
    }
    if (INPUTOBJECT::IsKeyDown(InputAction::StrafeLeft)) inputFlags |= InputStrafeLeft;
    if (INPUTOBJECT::IsKeyDown(InputAction::StrafeRight)) inputFlags |= InputStrafeRight;
    // Page Up wins when both keys are down, so up and down are not set together.
    const bool pageUp = INPUTOBJECT::IsVirtualKeyDown(KeyPageUp);
    if (pageUp) inputFlags |= InputUp;
    if (!pageUp && INPUTOBJECT::IsVirtualKeyDown(KeyPageDown)) inputFlags |= InputDown;

    // Shoot goes before Use. The last direction is kept apart from the current one because
    // PreRender lets a roll run out in the direction it had after the key is released.
    if (inputFlags & InputShoot) {
        if (pathMode) {
            NextPath();
        } else {
            rollDirection = lastRollDirection = 1;
        }
    } else if (inputFlags & InputUse) {
        rollDirection = lastRollDirection = -1;
    } else {
        rollDirection = 0;
    }

    // Escape acts in two stages: the press is noted first, and only a later call that finds the
    // key up sets escapeReleased, which makes Update queue the removal. Neither flag is cleared
    // again here, so input is emptied at the end of each call from the press on.
    const bool escapeHeld = INPUTOBJECT::IsVirtualKeyDown(KeyEscape);
    if (!escapePressed && escapeHeld)
        escapePressed = 1;
    else if (escapePressed && !escapeHeld)
        escapeReleased = 1;

    // These keys are consumed as typed, one step for each. In a pair the lower key goes first, and
    // the other is not looked at in the same call. The limits hold at both ends: a speed of 498
    // goes to 500, not 503.
    if (INPUTOBJECT::ConsumeKeyTyped(KeyParameters)) parameterDisplay = parameterDisplay ? 0 : 1;
    if (INPUTOBJECT::ConsumeKeyTyped('1'))
        tuning.speed = std::max(20.0f, tuning.speed - 5.0f);
    else if (INPUTOBJECT::ConsumeKeyTyped('2'))
        tuning.speed = std::min(500.0f, tuning.speed + 5.0f);
    if (INPUTOBJECT::ConsumeKeyTyped('3'))
        tuning.blend = std::max(0.002f, tuning.blend - 0.002f);
    else if (INPUTOBJECT::ConsumeKeyTyped('4'))
        tuning.blend = std::min(0.7f, tuning.blend + 0.002f);
    if (INPUTOBJECT::ConsumeKeyTyped('5'))
        tuning.rollover = std::max(0.36f, tuning.rollover - 0.01f);
    else if (INPUTOBJECT::ConsumeKeyTyped('6'))
        tuning.rollover = std::min(7.2f, tuning.rollover + 0.01f);
    if (INPUTOBJECT::IsKeyPressed(ActionScreenshot) && context && context->engineManager)
        context->engineManager->TakeScreenshot(nullptr);
    if (!client && INPUTOBJECT::ConsumeCharTyped('T') && context && context->calendar) {
        GAMECALENDAR& calendar = *context->calendar;
        // Moves the clock on by an hour and keeps minutes and seconds: 13:30:10 gives 14 * 3600 +
        // 30 * 60 + 10 = 52210 seconds, passed on as 5221000.
        const std::uint32_t seconds = (static_cast<std::uint32_t>(calendar.GetHour()) + 1) * 3600 +
                                      static_cast<std::uint32_t>(calendar.GetMinute()) * 60 + calendar.GetSecond();
        calendar.SetTimeOfDay(seconds * 100);
    }

    INPUTOBJECT::FlushKeys(false, false);
    if (escapePressed || escapeReleased) INPUTOBJECT::ClearInput();
    return 0;
}

void CTRLSPECTATOR::Update(float time, float dt) {
    // Kept for FreeFlight, which takes no time step of its own.
    lastDt = dt;
    WORLDMGR* world = spectator_World(context);
    // The removal is queued once; removalQueued keeps later updates from queueing it again, and
    // those carry on as usual until the actor is gone.
    if (escapeReleased && !removalQueued) {
        if (world) world->QueueRemoveActor(this);
        removalQueued = 1;
        return;
    }

    if (pathMode) {
        float start = 0.0f;
        float end = 0.0f;
        if (currentPath && kvMotion_GetTimeExtents(currentPath, &start, &end)) {
            const float length = end - start;
            // A path edited in place since it was chosen may have lost its length.
            if (length > 0.0f && std::isfinite(length)) {
                // The first run past the end clears cameraModeFlag, then the time wraps: on a path
                // 10 seconds long, 9.9 plus a step of 0.3 continues at 0.2. The motion's own start
                // is added afterwards, as it need not be 0.
                if (pathTime + dt > length && context && context->cameraModeFlag) context->cameraModeFlag = 0;
                pathTime = std::fmod(pathTime + dt, length);
                if (!std::isfinite(pathTime) || pathTime < 0.0f) pathTime = 0.0f;
                kvTransform pose{};
                kvMotion_GetTransform(currentPath, 0, start + pathTime, &pose);
                position = pose.Translation;
            }
        }
    } else {
        // The order matters. MouseLook sets the direction both cameras use, SwitchMode may enter
        // or leave follow mode, and ChooseTarget may drop it again for want of a target. The modes
        // are therefore tested afresh afterwards, and a failed search flies freely in the same
        // update.
        MouseLook();
        SwitchMode();
        if (followMode) ChooseTarget();
        if (followMode && !pathMode) {
            FollowCamera();
        } else if (!followMode && !pathMode) {
            FreeFlight();
        }
        lastUpdateTime = time;
        // The older value has to be saved before the newer one overwrites it. PreRender eases
        // towards previousPosition, with position giving the direction beyond it, and measures the
        // roll against its value two updates back.
        positionBefore = previousPosition;
        previousPosition = position;
        anglesBefore = previousAngles;
        previousAngles = angles;
        rollTwoAgo = rollLast;
        rollLast = roll;
    }

    if (world && world->GetWorldGrid()) world->GetWorldGrid()->LinkActor(GetGridNode(), 0.0f, position);
    Report(time);
}

void CTRLSPECTATOR::MouseLook() {
    // The mouse moves the view along the screen's axes, so in free flight its movement is turned
    // by the roll first. At a roll of 0, e changes the pitch and f the yaw; at 90 degrees they
    // trade places, and f raises the pitch while e lowers the yaw. Following has no roll, so there
    // the plain form is enough.
    const float e = mouseY * 0.16f;
    const float f = mouseX * 0.12f;
    if (followMode) {
        angles.X -= e;
        angles.Y -= f;
    } else {
        const float r = roll * spectator_DegToRad;
        angles.X -= std::cos(r) * e - std::sin(r) * f;
        angles.Y -= std::sin(r) * e + std::cos(r) * f;
    }
    // A pitch that is not finite would pass both comparisons below, so it is caught first. The
    // limit of 70 degrees keeps the direction away from straight up and down, where the side axis
    // FreeFlight derives from it would be undefined.
    if (!std::isfinite(angles.X)) angles.X = 0.0f;
    if (angles.X < -70.0f) angles.X = -70.0f;
    if (angles.X >= 70.0f) angles.X = 70.0f;
    angles.Y = spectator_WrapYaw(angles.Y);
    AnglesToDirection(angles.X, angles.Y, &direction);
}

void CTRLSPECTATOR::SwitchMode() {
    // After a switch or a new target, Shoot and NextMode are swallowed until an update arrives
    // with neither set. One press thus cannot run through several modes or targets.
    if (modeLatch) {
        if (inputFlags & (InputShoot | InputNextMode))
            inputFlags &= ~(InputShoot | InputNextMode);
        else
            modeLatch = 0;
    }
    if (!(inputFlags & InputNextMode)) return;
    modeLatch = 1;
    resetSmoothing = 1;
    // Update calls this only outside path mode, so followMode alone tells the two remaining cases
    // apart: free flight goes to following, following goes to a path.
    if (followMode) {
        followMode = 0;
        pathMode = 1;
        NextPath();
    } else {
        followMode = 1;
    }
}

void CTRLSPECTATOR::ChooseTarget() {
    WORLDMGR* world = spectator_World(context);
    // The target is held as an id, not a pointer, and looked up again on each update because its
    // actor may have left the world.
    if (target != NoTarget && (!world || !world->GetActor(target))) target = NoTarget;
    // NextMode is still set when SwitchMode has just entered follow mode, and that starts the
    // first search. A target kept from an earlier time in this mode is taken up again without one.
    if ((inputFlags & InputShoot) || ((inputFlags & InputNextMode) && target == NoTarget)) {
        modeLatch = 1;
        if (!SearchTarget()) target = NoTarget;
    }
    if (target == NoTarget) {
        followMode = 0;
        resetSmoothing = 1;
    }
}

bool CTRLSPECTATOR::SearchTarget() {
    WORLDMGR* world = spectator_World(context);
    kvWorld* engineWorld = world ? world->GetEngineWorld() : nullptr;
    if (!world) return false;
    for (std::uint32_t i = 1; i < NoTarget; ++i) {
        // Begins just after the current target and wraps round: from 5 it tries 6, 7 and so on,
        // then 0 to 4. The current target is not tried again, so when no other actor qualifies the
        // search fails and ChooseTarget goes back to free flight.
        const std::uint32_t candidateId = (target + i) % NoTarget;
        BASEWORLDACTOR* candidate = world->GetActor(candidateId);
        // Never itself: the camera would chase its own eye.
        if (!candidate || candidate == static_cast<BASEWORLDACTOR*>(this)) continue;
        if (!(candidate->GetTypeMask() & (WATYPE_PLAYER | WATYPE_SPECTATOR))) continue;
        const kvVector3 p = spectator_Add(candidate->GetPosition(), kvVector3{0, 20, 0});
        for (int j = -1; j <= 1; ++j)
            for (int k = -1; k <= 1; ++k)
                for (int l = -1; l <= 1; ++l) {
                    // The eye is tried at up to 27 places around a point 20 above the actor's
                    // position, beginning with 100 back on X and Z and 50 down. The first with a
                    // clear line to that point is taken; without an engine world nothing can
                    // block, so the very first is.
                    const kvVector3 c = spectator_Add(
                        p, kvVector3{100.0f * static_cast<float>(j), 50.0f * static_cast<float>(k),
                                     100.0f * static_cast<float>(l)});
                    kvCollisionInfo hit{};
                    if (engineWorld && kvWorld_Collision(engineWorld, nullptr, nullptr, &p, &c, spectator_SolidContents,
                                                         spectator_TraceFlags, spectator_TraceUserFlags, nullptr,
                                                         nullptr, &hit))
                        continue;
                    // The position history and the angles jump along with the eye, and
                    // resetSmoothing makes the drawn eye jump too. Without this the camera would
                    // glide across the world from the old target to the new one.
                    position = previousPosition = positionBefore = c;
                    target = candidateId;
                    resetSmoothing = 1;
                    const kvVector3 look = spectator_Sub(p, c);
                    DirectionToAngles(&look, &angles.X, &angles.Y);
                    angles.Y = spectator_WrapYaw(angles.Y);
                    previousAngles = anglesBefore = angles;
                    AnglesToDirection(angles.X, angles.Y, &direction);
                    return true;
                }
    }
    return false;
}

void CTRLSPECTATOR::FollowCamera() {
    WORLDMGR* world = spectator_World(context);
    BASEWORLDACTOR* followed = world ? world->GetActor(target) : nullptr;
    if (!followed) {
        target = NoTarget;
        followMode = 0;
        resetSmoothing = 1;
        return;
    }
    const kvVector3 top = spectator_Top(followed);
    // The eye belongs behind the target's top, against the view direction MouseLook has just set.
    // The path to it is swept from the previous position, so a wall on the way stops the camera on
    // its own side.
    kvVector3 wanted = spectator_Sub(top, spectator_Scale(direction, GetSpectatorTuning().followDistance));
    kvVector3 start = previousPosition;
    kvVector3 move = spectator_Sub(wanted, start);
    float m = kvVector3_Length(&move);
    kvWorld* engineWorld = world->GetEngineWorld();
    const kvVector3 mins{-8, -8, -8};
    const kvVector3 maxs{8, 8, 8};
    // Slides a box of 16 units a side along what it hits, at most five times. With a move of 100
    // stopped after 30, left is 0.7: the move is flattened onto the surface and cut to that share,
    // and m drops to 70. The loop ends early once the way is clear or 0.1 or less remains, which
    // also keeps o / m from dividing by zero.
    for (int step = 0; step < 5 && m > 0.1f && engineWorld; ++step) {
        kvCollisionInfo hit{};
        if (!kvWorld_Collision(engineWorld, &mins, &maxs, &start, &wanted, spectator_SolidContents, spectator_TraceFlags,
                               spectator_TraceUserFlags, nullptr, nullptr, &hit))
            break;
        const float o = kvVector3_DistanceBetween(&start, &hit.Impact);
        // Half a unit off the surface, so that the next sweep does not start in the plane it has
        // just hit.
        start = spectator_Add(hit.Impact, spectator_Scale(hit.PlaneNormal, 0.5f));
        kvVector3 clipped{};
        ClipVectorToPlane(&move, &hit.PlaneNormal, &clipped, 1.0f);
        const float left = std::max(0.0f, 1.0f - o / m);
        move = spectator_Scale(clipped, left);
        wanted = spectator_Add(start, move);
        m *= left;
    }
    position = wanted;
    // Sliding may have moved the eye off the line it was meant to be on, so the angles are taken
    // again from where it ended up, and the target stays in the centre.
    const kvVector3 look = spectator_Sub(top, wanted);
    DirectionToAngles(&look, &angles.X, &angles.Y);
    angles.Y = spectator_WrapYaw(angles.Y);
    roll = 0.0f;
}

void CTRLSPECTATOR::FreeFlight() {
    const SPECTATORTUNING& tuning = GetSpectatorTuning();
    kvVector3 side{};
    kvVector3 up{};
    GetPerpendicularAxes(&direction, &side, &up);
    kvTransform axes{};
    kvTransform_SetFromAxes(&axes, &side, &up, &direction);
    kvTransform turn{};
    kvTransform_SetRotationZ(&turn, roll * spectator_DegToRad);
    // The roll is applied to the axes before they are used, so strafing follows the tilted view.
    // Up and down below use the world's Y instead and ignore it.
    kvTransform_Multiply(&axes, &turn, &axes);
    kvVector3 forward{};
    kvVector3 left{};
    kvTransform_GetForward(&axes, &forward);
    kvTransform_GetLeft(&axes, &left);
    // Scaled by the time step: a speed of 200 and a step of 0.05 seconds move the eye 10 units.
    const float s = tuning.speed * lastDt;
    if (inputFlags & InputForward) position = spectator_Add(position, spectator_Scale(forward, s));
    if (inputFlags & InputBack) position = spectator_Sub(position, spectator_Scale(forward, s));
    if (inputFlags & InputStrafeLeft) position = spectator_Add(position, spectator_Scale(left, s));
    if (inputFlags & InputStrafeRight) position = spectator_Sub(position, spectator_Scale(left, s));
    if (inputFlags & InputUp) position.Y += s;
    if (inputFlags & InputDown) position.Y -= s;
    // While a roll key is held the speed closes one hundredth of the gap to the set rollover on
    // each update; once it is released a tenth is lost each time, as in 1, 0.9, 0.81. PreRender
    // adds this speed to the roll.
    if (rollDirection != 0)
        rollSpeed += (tuning.rollover - rollSpeed) * 0.01f;
    else
        rollSpeed *= 0.9f;
}

void CTRLSPECTATOR::Report(float time) {
    if (!context || !context->isClient) return;
    // At most one report per half second. The distance in time is compared, not the order, so a
    // clock set back from 100 to 3 sends at once instead of staying silent until it passes 100
    // again.
    if (!(std::fabs(time - lastReportTime) > 0.5f)) return;
    BYTE report[SpectatorMessage::PositionSize];
    report[0] = SpectatorMessage::Type;
    spectator_PutU32(report + 1, id);
    report[5] = SpectatorMessage::Position;
    std::uint16_t x = 0, y = 0, z = 0;
    // Three packed 16-bit words follow the six-byte head, at 6, 8 and 10, where OnUpdateMessage
    // reads them.
    PackPosition16(&position, &x, &y, &z);
    spectator_PutU16(report + 6, x);
    spectator_PutU16(report + 8, y);
    spectator_PutU16(report + 10, z);
    SendToServer(report, sizeof report, SpectatorMessage::PositionDelivery);
    lastReportTime = time;
}

void CTRLSPECTATOR::NextPath() {
    WORLDMGR* world = spectator_World(context);
    currentPath = nullptr;
    for (int tries = 0; tries < PathCount; ++tries) {
        kvMotion* path = world ? world->GetCameraPath(pathCounter) : nullptr;
        float start = 0.0f;
        float end = 0.0f;
        const bool usable = path && kvMotion_GetTimeExtents(path, &start, &end) && end - start >= 0.1f;
        // The counter moves on before the path is judged, so unusable entries are skipped and the
        // next call continues after the path chosen here. If no try succeeds, currentPath stays
        // null and Update leaves the position alone.
        pathCounter = pathCounter >= PathCount ? 0 : pathCounter + 1;
        if (usable) {
            currentPath = path;
            break;
        }
    }
    pathTime = 0.0f;
}

bool CTRLSPECTATOR::SendUpdate(BYTE) { return true; }

std::int32_t CTRLSPECTATOR::ProcessMessage(std::uint32_t, std::int32_t, void*) { return 0; }

void CTRLSPECTATOR::PreRender(float time, float dt) {
    BASEWORLDACTOR::PreRender(time, dt);
    eyeRoll = 0.0f;
    // A path supplies the eye directly in GetEyeTransform, so there is nothing to smooth.
    if (pathMode) return;
    const SPECTATORTUNING& tuning = GetSpectatorTuning();
    if (resetSmoothing) {
        smoothed = previousPosition;
        resetSmoothing = 0;
    } else {
        // The curve runs from the drawn position to the previous raw one, and its end tangent is
        // the latest raw movement, so the eye trails slightly but keeps its heading. With a frame
        // of 1/60 second and a blend of 0.1 the first argument is 0.05.
        const kvVector3 startTangent = spectator_Sub(previousPosition, smoothed);
        const kvVector3 endTangent = spectator_Sub(position, previousPosition);
        const float from[3] = {smoothed.X, smoothed.Y, smoothed.Z};
        const float t0[3] = {startTangent.X, startTangent.Y, startTangent.Z};
        const float to[3] = {previousPosition.X, previousPosition.Y, previousPosition.Z};
        const float t1[3] = {endTangent.X, endTangent.Y, endTangent.Z};
        float out[3];
        CubicInterpolate(dt * 30.0f * tuning.blend, from, t0, to, t1, out);
        smoothed = kvVector3{out[0], out[1], out[2]};
    }

    WORLDMGR* world = spectator_World(context);
    // Looked up again here because the actor may have gone since the last update; the view then
    // turns by the angles, as in free flight.
    BASEWORLDACTOR* followed = followMode && world ? world->GetActor(target) : nullptr;
    kvVector3 view{};
    if (followed) {
        view = spectator_Sub(spectator_Top(followed), smoothed);
    } else {
        kvVector3 a{};
        kvVector3 b{};
        AnglesToDirection(smoothedPitch, smoothedYaw, &a);
        AnglesToDirection(angles.X, angles.Y, &b);
        // Directions are blended, not angles, so going from a yaw of 359 to 1 takes the short way.
        // The share is four times the blend factor, capped at a half: 0.05 gives 0.2, and from
        // 0.125 on it stays 0.5. The sum is not of unit length, hence the normalising below.
        view = spectator_Add(a, spectator_Scale(spectator_Sub(b, a), std::min(0.5f, 4.0f * tuning.blend)));
    }
    kvVector3_Normalize(&view);
    // With no roll key down the last direction is used, so the view coasts to rest while
    // FreeFlight lets rollSpeed fade.
    if (!followMode) roll += static_cast<float>(rollDirection != 0 ? rollDirection : lastRollDirection) * rollSpeed;
    DirectionToAngles(&view, &smoothedPitch, &smoothedYaw);
    if (!followMode) {
        rollSpring += (roll - rollTwoAgo) * 0.5f;
        eyeRoll = rollSpring;
    }
}

bool CTRLSPECTATOR::GetEyeTransform(kvTransform* out) {
    if (!out) return true;
    if (pathMode) {
        float start = 0.0f;
        float end = 0.0f;
        // The extents are read again because the path may have changed since Update set pathTime;
        // fmod brings the time back within the present length. Without a usable path, out is left
        // as the caller passed it.
        if (currentPath && kvMotion_GetTimeExtents(currentPath, &start, &end) && end - start > 0.0f)
            kvMotion_GetTransform(currentPath, 0, start + std::fmod(pathTime, end - start), out);
        return true;
    }
    const kvVector3 eye{smoothedPitch, smoothedYaw, eyeRoll};
    GENMGR::BuildTransform(out, &smoothed, &eye);
    return true;
}

void* CTRLSPECTATOR::QueryInterface(std::uint32_t kind) {
    // The caller gets a void* and casts it to CTRLACTOR*, so the pointer has to be adjusted to
    // that base here.
    if (kind == WAINTERFACE_CTRLACTOR) return static_cast<CTRLACTOR*>(this);
    return BASEWORLDACTOR::QueryInterface(kind);
}

bool CTRLSPECTATOR::PostFrame(float, float) {
    GENMGR* manager = context ? context->engineManager : nullptr;
    if (!manager) return true;
    if (parameterDisplay) {
        const SPECTATORTUNING& tuning = GetSpectatorTuning();
        manager->PrintText(10, 10, "F1 - enable/disable param display");
        manager->PrintText(10, 30, "1/2 - decrease/increase speed (%.3f)", static_cast<double>(tuning.speed));
        manager->PrintText(10, 40, "3/4 - decrease/increase motion blend factor (%.3f)",
                           static_cast<double>(tuning.blend));
        manager->PrintText(10, 50, "5/6 - decrease/increase rollover speed (%.3f)",
                           static_cast<double>(tuning.rollover));
    }
    manager->PrintText(0, ScreenHeight - 7, ".w-");
    return true;
}

bool CTRLSPECTATOR::AddToWorld() {
    WORLDMGR* world = spectator_World(context);
    // Does nothing if the world already holds this actor under its id, so repeated calls do not
    // add it twice.
    if (world && world->GetActor(id) != static_cast<BASEWORLDACTOR*>(this)) world->AddActor(this);
    return true;
}

bool CTRLSPECTATOR::RemoveFromWorld() {
    WORLDMGR* world = spectator_World(context);
    // The id may be held by another actor by now; the comparison keeps that one in the world.
    if (world && world->GetActor(id) == static_cast<BASEWORLDACTOR*>(this)) world->RemoveActor(this);
    return true;
}

bool CTRLSPECTATOR::MakeCurrent() {
    if (context) context->controlledActor = this;
    return true;
}

bool CTRLSPECTATOR::IsCurrent() const {
    return context && context->controlledActor == static_cast<const BASEWORLDACTOR*>(this);
}

// --- SRVSPECTATOR

SRVSPECTATOR::SRVSPECTATOR(HOSTCONTEXT* context, std::uint32_t objectId, STANDINRECORD record)
    : BASEWORLDACTOR(context),
      STANDIN("SRVSPECTATOR",
              STANDINARGS{context, objectId, spectator_Copy(record), std::nullopt, std::nullopt, std::nullopt}) {
    position = kvVector3{spectator_F32(record, 0), spectator_F32(record, 4), spectator_F32(record, 8)};
    SetId(objectId);
    TellOwner();
}

SRVSPECTATOR::~SRVSPECTATOR() { TellOwner(); }

void SRVSPECTATOR::TellOwner() { spectator_TellOwner(context, id); }

// The server does not simulate the camera. Its position changes only when OnUpdateMessage accepts
// a report.
void SRVSPECTATOR::Update(float time, float) { lastUpdateTime = time; }

bool SRVSPECTATOR::OnUpdateMessage(NETMESSAGE* message) {
    // False means the message is not a spectator's. From here on the result is true even for
    // refused or damaged ones, which are logged and count as handled. The length is tested before
    // the first byte is read.
    if (!message || !message->data || message->length < 1 || message->data[0] != SpectatorMessage::Type) return false;
    // The low byte of the id is the owner's station: 3077 (0xC05) belongs to station 5.
    const std::uint32_t owner = id & 0xFF;
    // Only the client whose spectator this is may move it or end it.
    if (message->station != owner) {
        LogMessage("@WSRVSPECTATOR : report for %u from station %u refused, it belongs to station %u", id,
                   static_cast<unsigned>(message->station), owner);
        return true;
    }
    const auto length = static_cast<std::size_t>(message->length);
    // The shorter of the two messages sets the minimum, which covers the kind in byte 5. A
    // position report needs more and is measured again once the kind is known.
    if (length < SpectatorMessage::RemovalSize) {
        LogMessage("@WWA : Update Message corrupted");
        return true;
    }
    const BYTE kind = message->data[5];
    if (kind == SpectatorMessage::Position) {
        if (length < SpectatorMessage::PositionSize) {
            LogMessage("@WWA : Update Message corrupted");
            return true;
        }
        const BYTE* words = message->data + 6;
        kvVector3 at{};
        UnpackPosition16(spectator_U16(words), spectator_U16(words + 2), spectator_U16(words + 4), &at);
        SetPosition(at);
    } else if (kind == SpectatorMessage::Removal) {
        if (WORLDMGR* world = spectator_World(context)) world->QueueRemoveActor(this);
    }
    return true;
}

bool SRVSPECTATOR::SendUpdate(BYTE) {
    if (!context || !context->isServer) return true;
    WORLDMGR* world = spectator_World(context);
    if (!world) return true;
    BYTE payload[6];
    std::uint16_t x = 0, y = 0, z = 0;
    // The position goes out in the same packed form in which it came in, six bytes without a head.
    // Type, id and owner station are separate arguments to SendActorUpdate, and it is sent under
    // CTRLSPECTATOR's network class.
    PackPosition16(&position, &x, &y, &z);
    spectator_PutU16(payload, x);
    spectator_PutU16(payload + 2, y);
    spectator_PutU16(payload + 4, z);
    world->SendActorUpdate(static_cast<BYTE>(id & 0xFF), CTRLSPECTATOR::NetworkClass, id, sizeof payload, payload,
                           SpectatorMessage::RemovalDelivery);
    return true;
}
