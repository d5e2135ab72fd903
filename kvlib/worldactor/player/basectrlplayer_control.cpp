// The local player's frame: the keys and the mouse read into the input flags, the
// control record the movement step takes, and what the controller adds to the player
// actor's update (view, impairment, seats, jumps, pick-up, the weapon, world changes,
// falling out of the world, the warp countdown and death).
#include "worldactor/player/basectrlplayer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "definitions/textrscmgr.h"
#include "engine/Engine/angles.h"
#include "engine/Actor/keybytes.h"
#include "engine/Engine/genmgr.h"
#include "engine/Terrain/terrain.h"
#include "engine/World/collision.h"
#include "engine/World/entity.h"
#include "engine/World/world.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "gamebase/actorfullmotionobject.h"
#include "gamebase/worldmgr.h"
#include "host/console.h"
#include "host/hostcontext.h"
#include "host/objectlog.h"
#include "iface/baseiface.h"
#include "kelvara/baseclient.h"
#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"
#include "platform/crt/crt.h"
#include "platform/win32/kernel.h"
#include "worldactor/actors/itempointer.h"
#include "worldactor/player/baseappmgr.h"
#include "worldactor/player/basedemorec.h"
#include "worldactor/player/playerappmgr.h"
#include "worldactor/player/tppcamera.h"
#include "worldactor/weapon/weapon.h"

namespace {

// One row ties an input action to the bit it sets in inputFlags. OnInput walks the table and ORs
// in the bit of each held key, so a new held key needs only a row here.
struct basectrlplayer_control_Binding {
    int action;
    std::uint16_t bit;
};
// Run is not in this table because it clears a bit instead of setting one; OnInput handles it
// after the loop.
constexpr basectrlplayer_control_Binding basectrlplayer_control_Bindings[] = {
    {InputAction::Crouch, BASECTRLPLAYER::InputCrouch},  {InputAction::StrafeLeft, MOVECTRL_STRAFELEFT},
    {InputAction::StrafeRight, MOVECTRL_STRAFERIGHT},    {InputAction::Forward, MOVECTRL_FORWARD},
    {InputAction::Back, MOVECTRL_BACKWARD},              {InputAction::Shoot, BASECTRLPLAYER::InputShoot},
    {InputAction::Use, BASECTRLPLAYER::InputUse},        {InputAction::Jump, BASECTRLPLAYER::InputJump},
};

// Any of these stops a user motion.
constexpr std::uint16_t basectrlplayer_control_StopsUserMotion = 0x04DA;
// Movement flags under which a jump is taken: seated, in water, the collision bits, on a ladder.
constexpr std::uint16_t basectrlplayer_control_JumpGround = 0x171;
// While one of these move flags is set, Control keeps fallPeak at the current height. The peak is
// therefore left alone only when none is set and the player is not rising.
constexpr std::uint16_t basectrlplayer_control_FallPeakFlags = 0x671;
constexpr std::uint16_t basectrlplayer_control_ShakeGround = 0x71;

constexpr std::uint32_t basectrlplayer_control_GroundMask = 67;
constexpr std::int32_t basectrlplayer_control_GroundFlags = 2;
// Length of the downward trace in StandOnGround. KeepInWorld starts its trace 6000 above the
// player, so that one still reaches 2000 below the player's height.
constexpr float basectrlplayer_control_GroundDepth = 8000.0f;

constexpr std::uint32_t basectrlplayer_control_SeatControls = 33;  // world-actor message to the seat
constexpr std::uint32_t basectrlplayer_control_SeatLeave = 146;
constexpr std::uint32_t basectrlplayer_control_CloseContainer = 39;
constexpr std::uint32_t basectrlplayer_control_Respawn = 8012;
constexpr std::uint32_t basectrlplayer_control_HudRespawn = 4002;
constexpr std::uint32_t basectrlplayer_control_CharsysPsi = 28;
constexpr std::uint32_t basectrlplayer_control_NameQuery = 1001;
constexpr std::uint32_t basectrlplayer_control_WarpToPlayer = 10107;
constexpr std::int32_t basectrlplayer_control_SpawnGroup = 10;
constexpr std::uint32_t basectrlplayer_control_GamemasterSpawnKind = 46;
// CheckWorldChange shifts the contents right by 21 and masks with 0x1F before it compares, so this
// kind stands as 0x200000 in the raw contents word.
constexpr std::uint32_t basectrlplayer_control_WorldChangeKind = 1;  // contents bits 21-25
constexpr BYTE basectrlplayer_control_WeaponSubType = 16;
constexpr BYTE basectrlplayer_control_WeaponSendByte = 80;
constexpr std::uint16_t basectrlplayer_control_WeaponDelivery = 1;

// The seat controls of world-actor message 33.
struct basectrlplayer_control_SeatRecord {
    // Seat the player occupies, copied from seatIndex, so that a seat actor with several places
    // can tell who is steering.
    BYTE seat = 0;
    BYTE keys = 0;  // 1 strafe left, 2 strafe right, 4 forward, 8 back, 0x10 shoot
    BYTE pad[2]{};
    float turn = 0.0f;
    float pitch = 0.0f;
    kvVector3 angles{0, 0, 0};
};
// The record goes out as raw bytes with its sizeof as the length, so its layout is part of the
// message: 1 + 1 + 2 + 4 + 4 + 12 = 24.
static_assert(sizeof(basectrlplayer_control_SeatRecord) == 24);

// World-actor message 146: the player leaves the seat.
struct basectrlplayer_control_LeaveRecord {
    std::uint32_t playerId = 0;
    BYTE seat = 0;
    BYTE flag = 0;  // set unless the server sends it
    BYTE pad[26]{};
};
// Same rule as for the seat record: 4 + 1 + 1 + 26 = 32. A field added at the end has to come out
// of the padding.
static_assert(sizeof(basectrlplayer_control_LeaveRecord) == 32);

// Writes the low byte first, one byte at a time, so the result depends neither on the host's byte
// order nor on the alignment of out: 0x1234 becomes 34 12. The caller provides two bytes of room.
void basectrlplayer_control_PutU16(BYTE* out, std::uint16_t v) {
    out[0] = static_cast<BYTE>(v);
    out[1] = static_cast<BYTE>(v >> 8);
}

// Four bytes, low byte first, by the same scheme as the 16-bit version.
void basectrlplayer_control_PutU32(BYTE* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<BYTE>(v >> (8 * i));
}

// Copies the bit pattern rather than converting the value: 1.0f is 0x3F800000 and is written as 00
// 00 80 3F.
void basectrlplayer_control_PutF32(BYTE* out, float v) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    basectrlplayer_control_PutU32(out, bits);
}

constexpr float basectrlplayer_control_Degrees = 180.0f / 3.14159265358979f;

// Sum of the distances along the three axes, without a square root. It is at least as large as the
// straight distance: offsets 3, 4 and 0 give 7 here and 5 in a straight line. Compare it only with
// limits meant for this measure, such as ContainerReach.
float basectrlplayer_control_AxisSum(const kvVector3& a, const kvVector3& b) {
    return std::fabs(a.X - b.X) + std::fabs(a.Y - b.Y) + std::fabs(a.Z - b.Z);
}

float basectrlplayer_control_Distance(const kvVector3& a, const kvVector3& b) {
    const float x = a.X - b.X, y = a.Y - b.Y, z = a.Z - b.Z;
    return std::sqrt(x * x + y * y + z * z);
}

// The pitch and yaw (degrees, yaw in 0..360) the engine turns its forward vector to d
// with; unchanged for a zero vector.
kvVector3 basectrlplayer_control_Forward(float pitch, float yaw) {
    kvTransform turn;
    const kvVector3 angles{pitch, yaw, 0.0f};
    // The engine's own transform builder is used, so that AnglesOf can test its signs against what
    // the engine really does with a pitch and a yaw.
    GENMGR::BuildTransform(&turn, nullptr, &angles);
    kvVector3 forward;
    kvTransform_GetForward(&turn, &forward);
    return forward;
}

// atan2 gives the size of both angles; the sign of each is then settled by turning the engine's
// forward vector both ways and keeping the one that lies closer to d. For a zero vector it returns
// before writing, so the caller has to fill pitch and yaw beforehand, as Control does with the
// record's angles.
void basectrlplayer_control_AnglesOf(const kvVector3& d, float* pitch, float* yaw) {
    const float across = std::sqrt(d.X * d.X + d.Z * d.Z);
    if (across <= 0.0f && std::fabs(d.Y) <= 0.0f) return;
    auto dot = [&d](const kvVector3& v) { return v.X * d.X + v.Y * d.Y + v.Z * d.Z; };
    // Yaw 0 looks along -z; which way a positive pitch and yaw turn is the engine's.
    float y = std::atan2(-d.X, -d.Z) * basectrlplayer_control_Degrees;
    // Measured against the horizontal length, so the pitch stays within -90 to 90: d = (0, 1, -1)
    // gives 45.
    float p = std::atan2(d.Y, across) * basectrlplayer_control_Degrees;
    // The yaw is settled first, with a level pitch, because the pitch test on the next line needs
    // the final yaw.
    if (dot(basectrlplayer_control_Forward(0.0f, -y)) > dot(basectrlplayer_control_Forward(0.0f, y))) y = -y;
    if (dot(basectrlplayer_control_Forward(-p, y)) > dot(basectrlplayer_control_Forward(p, y))) p = -p;
    // Brings -90 to 270. A tiny negative yaw can round to exactly 360 in this addition, which is
    // why the upper end is checked afterwards as well.
    if (y < 0.0f) y += 360.0f;
    if (y >= 360.0f) y -= 360.0f;
    *pitch = p;
    *yaw = y;
}

// The nearest "WorldChange" entity of one engine world to the eye, moved by the placement
// of a world that stands on a terrain.
void basectrlplayer_control_Nearest(kvWorld* world, const kvTerrain_WorldContent* placement, const kvVector3& eye,
                                    float* best, BASECTRLPLAYER::WORLDCHANGEPOINT* found) {
    // A null world and a world without such entities both end here, leaving best and found as they
    // were.
    kvEntitySet* set = world ? kvWorld_GetEntitySet(world, "WorldChange") : nullptr;
    if (!set) return;
    for (kvEntity* e = kvEntitySet_GetNextEntity(set, nullptr); e; e = kvEntitySet_GetNextEntity(set, e)) {
        const kvEntity_Type* type = kvEntity_GetType(e);
        const auto* data = static_cast<const std::byte*>(kvEntity_GetUserData(e));
        // Entities without a type or without user data cannot be read, and a length of zero or
        // less must not reach the cast to size_t below.
        if (!type || !data || type->DataLength <= 0) continue;
        BASECTRLPLAYER::WORLDCHANGEPOINT point;
        if (!BASECTRLPLAYER::ReadWorldChangePoint(
                std::span<const std::byte>(data, static_cast<std::size_t>(type->DataLength)), &point))
            continue;
        // Points in a world placed on a terrain are local to that world: they are turned by the
        // placement's transform and then shifted by its position, so that they can be compared
        // with the eye. Without a placement they are used as they stand.
        if (placement) {
            kvVector3 moved;
            kvTransform_TransformPoint(&placement->Transform, &point.origin, &moved);
            point.origin = {moved.X + placement->Position.X, moved.Y + placement->Position.Y,
                            moved.Z + placement->Position.Z};
        }
        // best comes in from the caller and is carried from call to call, so several worlds can be
        // searched in turn for one overall nearest point. On a tie the point found first stays.
        const float distance = basectrlplayer_control_Distance(eye, point.origin);
        if (distance < *best) {
            *best = distance;
            *found = point;
        }
    }
}

}  // namespace

// ---- readers of what others hand the controller

int BASECTRLPLAYER::CountWarpRecords(std::span<const BYTE> list) {
    // A record is eight bytes of ids, one byte n for the name's length, n name bytes and a zero,
    // 10 + n bytes together. A three-letter name thus takes 13 bytes, with its zero at offset 12.
    int count = 0;
    std::size_t at = 0;
    // at does not pass the end of the list, because it grows only by a record that was checked to
    // fit. The subtraction therefore cannot wrap around.
    while (list.size() - at >= 10) {
        const std::size_t n = list[at + 8];
        // A record that runs past the end or lacks its closing zero ends the count. The records
        // before it still count, and ReadWarpRecord stops at the same place.
        if (list.size() - at < 10 + n || list[at + 9 + n] != 0) break;
        at += 10 + n;
        ++count;
    }
    return count;
}

// Walks the list with the same checks as CountWarpRecords, since records differ in length and
// cannot be indexed directly. k counts from zero, and each k below that count can be read. For a k
// beyond the sound records it returns false and leaves out untouched.
bool BASECTRLPLAYER::ReadWarpRecord(std::span<const BYTE> list, int k, WARPRECORD* out) {
    if (k < 0 || !out) return false;
    std::size_t at = 0;
    for (int i = 0;; ++i) {
        if (list.size() - at < 10) return false;
        const std::size_t n = list[at + 8];
        if (list.size() - at < 10 + n || list[at + 9 + n] != 0) return false;
        if (i == k) {
            // The reader sees only the eight id bytes, so it cannot run on into the name.
            kvkeybytes::Reader reader(std::as_bytes(list.subspan(at, 8)));
            reader.U32(&out->characterId);
            reader.U32(&out->worldId);
            // The name is taken by its stored length, so the closing zero does not become part of
            // the string.
            out->name.assign(reinterpret_cast<const char*>(list.data() + at + 9), n);
            return reader.ok();
        }
        at += 10 + n;
    }
}

// Reads nine fields in a fixed order: origin, angles, id, target world and value. Bytes after them
// are ignored, so longer entity data is accepted, while data that is too short is refused.
bool BASECTRLPLAYER::ReadWorldChangePoint(std::span<const std::byte> data, WORLDCHANGEPOINT* out) {
    if (!out) return false;
    kvkeybytes::Reader reader(data);
    // Filled locally and copied out only when the whole read succeeded, so a failure leaves the
    // caller's point as it was.
    WORLDCHANGEPOINT point;
    reader.F32(&point.origin.X);
    reader.F32(&point.origin.Y);
    reader.F32(&point.origin.Z);
    reader.F32(&point.angles.X);
    reader.F32(&point.angles.Y);
    reader.F32(&point.angles.Z);
    reader.I32(&point.id);
    reader.I32(&point.targetWorld);
    reader.I32(&point.value);
    if (!reader.ok()) return false;
    *out = point;
    return true;
}

// ---- input

BYTE BASECTRLPLAYER::OnInput() {
    inputFlags = 0;
    float x = 0.0f;
    // The vertical axis is asked for only when the horizontal one could be read. An axis that
    // gives no value leaves its delta at the last reading.
    if (INPUTOBJECT::GetMouseAxis(0, x)) {
        mouseDeltaX = x;
        float y = 0.0f;
        if (INPUTOBJECT::GetMouseAxis(1, y)) mouseDeltaY = y;
    }

    // Walking is the default and running is the absence of this bit. That is why the Run key is
    // applied after the table: it has to take the bit away again.
    inputFlags = InputWalk;
    for (const basectrlplayer_control_Binding& binding : basectrlplayer_control_Bindings)
        if (INPUTOBJECT::IsKeyDown(binding.action)) inputFlags |= binding.bit;
    if (INPUTOBJECT::IsKeyDown(InputAction::Run)) inputFlags &= static_cast<std::uint16_t>(~InputWalk);

    // A motion in progress ends as soon as the player acts. The end time is stamped only when
    // there was a motion to stop, so held keys do not keep moving it.
    if ((inputFlags & basectrlplayer_control_StopsUserMotion) && !userMotion.empty()) {
        userMotion.clear();
        userMotionEnd = BASEPLAYER::currentTime;
    }

    const bool client = context && context->isClient;
    WORLDMGR* world = context ? context->worldManager : nullptr;
    // The typed key is consumed before the rank is looked at, so a press without rank is used up
    // too. The run-mode key is asked for only when this one was not typed.
    if (INPUTOBJECT::ConsumeKeyTyped(KeyGamemasterRemove)) {
        if (gamemasterRank) {
            if (client) {
                // A client asks the server instead of removing the actor itself: action number 4
                // in two bytes, then the target's id in four.
                BYTE action[6];
                basectrlplayer_control_PutU16(action, 4);
                basectrlplayer_control_PutU32(action + 2, static_cast<std::uint32_t>(gamemasterTarget));
                SendGamemasterAction(action, sizeof action);
            } else if (world) {
                // The player's own actor is excluded, and the removal is queued with the world
                // rather than carried out in the middle of input handling.
                if (BASEWORLDACTOR* target = world->GetActor(targetId); target && target != this)
                    world->QueueRemoveActor(target);
            }
        }
    } else if (INPUTOBJECT::ConsumeKeyTyped(KeyRunMode)) {
        // Run mode can be switched only offline, being neither client nor server, and only with a
        // rank.
        if (context && !context->isClient && !context->isServer && gamemasterRank) {
            // Printed before the flag is flipped, so the text names the new state: with
            // fastMovement at 1 it prints FALSE, and the next line sets 0.
            if (context->console) context->console->Print(context->fastMovement ? "\rRunMode : FALSE" : "\rRunMode : TRUE");
            context->fastMovement = context->fastMovement ? 0 : 1;
        }
    }

    // The latch makes one press switch the display once, however many frames the keys are held.
    if (INPUTOBJECT::IsVirtualKeyDown(KeyHudAltControl) && INPUTOBJECT::IsVirtualKeyDown(KeyHudAltF6)) {
        if (!hudKeyLatch && tuning) tuning->drawHud = tuning->drawHud ? 0 : 1;
        hudKeyLatch = true;
    }
    // Only KeyF6 going up arms the switch again; letting go of the control key alone does not.
    if (!INPUTOBJECT::IsVirtualKeyDown(KeyF6)) hudKeyLatch = false;

    if (INPUTOBJECT::ConsumeKeyTyped(KeyGamemasterSpawn) && gamemasterRank) {
        if (client) {
            BYTE action[2];
            basectrlplayer_control_PutU16(action, 1);
            SendGamemasterAction(action, sizeof action);
        } else if (world) {
            // Only the first twelve bytes are filled, with the spawn position; the rest stays
            // zero. The height is raised by twice the eye height so that the new actor appears
            // above the player.
            BYTE record[24] = {};
            basectrlplayer_control_PutF32(record, position.X);
            basectrlplayer_control_PutF32(record + 4, position.Y + 2.0f * eyeHeight);
            basectrlplayer_control_PutF32(record + 8, position.Z);
            world->SpawnWorldActor(basectrlplayer_control_GamemasterSpawnKind, id & 0x3FF, WORLDMGR::NewId,
                                   BASEPLAYER::currentTime, sizeof record, record, 1);
        }
    }
    return 0;
}

// ---- the control record

bool BASECTRLPLAYER::BuildControlRecord(float time, float dt, PLAYERCONTROL* record) {
    if (!record) return true;
    record->input = 0;
    // The record carries the time at the end of the step, not its start, and the jump interval
    // below is measured against that time.
    record->endTime = time + dt;
    record->angles = kvVector3{viewPitch, viewYaw, 0.0f};
    // A dead player's word starts with InputDead, and shooting and jumping are not considered.
    // Other held keys are still added further down.
    if (dead) {
        record->input = InputDead;
    } else {
        if (inputFlags & InputShoot) record->input |= InputShoot;
        if (moveFlags & basectrlplayer_control_JumpGround) {
            // A held jump key is taken again only once more than JumpInterval has passed since the
            // last jump or, after time in the air, since the landing.
            if ((inputFlags & InputJump) && record->endTime - lastJumpTime > JumpInterval) {
                record->input |= InputJump;
                lastJumpTime = record->endTime;
                ResetMoveState();
            }
        } else {
            // In the air the interval runs from the landing.
            lastJumpTime = record->endTime;
        }
    }
    // Shoot and jump are masked out because they were decided above. Otherwise a jump key held
    // within the interval, or a dead player's trigger, would slip back in.
    record->input |= static_cast<std::uint16_t>(inputFlags & ~(InputShoot | InputJump));
    // The flags are used up by one record; without another OnInput the next record carries no
    // keys.
    inputFlags = 0;
    // While a warp is pending this clears the bits 0xDA in the low byte. It comes last so that it
    // also covers what was just added from inputFlags.
    if (warpCountdown > 0.0f) record->input &= 0xFF25;
    controlRecordTime = record->endTime;
    return true;
}

// ---- the world-actor update

namespace {

// The recorded frame's control record and the weapon changes it saw. A window takes the
// events on both of its edges, so those on the far edge are left to the next frame,
// whose own they are.
void basectrlplayer_control_PlayDemoFrame(BASEDEMOREC* demo, float time, float dt, PLAYERCONTROL* record,
                                          std::vector<std::pair<std::uint16_t, float>>* weaponChanges) {
    const float next = time + dt - BASEDEMOREC::Tolerance;
    for (const DEMOEVENT* event : demo->GetEvents(DEMOEVENT::Move, time, dt, BASEDEMOREC::AnyId)) {
        float at = 0.0f;
        float amount = 0.0f;
        kvVector3 angles{};
        std::uint16_t word = 0;
        // The window's far edge is pulled in by the tolerance, so an event that sits on the edge
        // is played by one frame and not by two.
        if (!DEMOEVENT::GetMove(event, &at, &amount, &angles, &word) || at >= next) continue;
        // A damaged file must not carry the player off to no place at all.
        if (!std::isfinite(amount) || !std::isfinite(angles.X) || !std::isfinite(angles.Y) ||
            !std::isfinite(angles.Z))
            continue;
        // The event stores its start and its length, the record the end: a start of 2.0 and a
        // length of 0.05 give 2.05. If several events fall into the window, the last one stands;
        // if none does, the record keeps its earlier contents.
        record->endTime = at + amount;
        record->angles = angles;
        record->input = word;
    }
    // Value events carry their time as the raw bits of a float, which is why it is cast back both
    // for the comparison and for the result.
    for (const DEMOEVENT* event : demo->GetEvents(DEMOEVENT::Value, time, dt, BASEDEMOREC::AnyId)) {
        std::uint32_t atBits = 0;
        std::uint16_t weapon = 0;
        if (!DEMOEVENT::GetValue(event, &atBits, &weapon) || std::bit_cast<float>(atBits) >= next) continue;
        weaponChanges->emplace_back(weapon, std::bit_cast<float>(atBits));
    }
}

}  // namespace

// One frame in a fixed order: a pending view switch, the control record from the demo or the keys,
// the control step, the character system, sending, and then the countdown and the death check. The
// later steps read the flags and bits that Control leaves behind, so they must not move ahead of
// it.
void BASECTRLPLAYER::Update(float time, float dt) {
    // A long stall is cut to MaxFrameStep, so that one slow frame cannot move the player by a huge
    // step.
    dt = std::min(dt, MaxFrameStep);
    // Without a rank the control flags are dropped on each update, so free flight ends as soon as
    // the rank is gone.
    if (!gamemasterRank) controlFlags = 0;

    GENMGR* engine = context ? context->engineManager : nullptr;
    // The switch waits until the engine can begin a frame. viewModeChange is cleared only at the
    // end of this block, so a switch that has to wait is tried again on the next update.
    if (tuning && tuning->viewModeChange && engine && engine->CanBeginFrame()) {
        externalViewOn = externalViewWanted;
        if (WEAPON* weapon = GetWeapon()) {
            if (externalViewOn)
                weapon->EnterThirdPerson(false);
            else
                weapon->EnterFirstPerson();
        }
        // Only bit 1 of the render flags follows the view; the other bits are passed on as they
        // were requested.
        if (body) {
            const std::int32_t flags = body->GetRequestedRenderFlags();
            body->SetRenderFlags(externalViewOn ? (flags | 1) : (flags & ~1));
        }
        engine->SetFov(externalViewOn ? fovNormal : fovFirstPerson);
        tuning->viewModeChange = 0;
    }

    BASEDEMOREC* demo = context ? context->demoRecorder : nullptr;
    if (demo && context->demoPlaying) {
        // Weapon changes are collected first and applied after the whole window has been read,
        // each with its own recorded time.
        std::vector<std::pair<std::uint16_t, float>> weaponChanges;
        basectrlplayer_control_PlayDemoFrame(demo, time, dt, &lastControl, &weaponChanges);
        for (const auto& [weapon, at] : weaponChanges) ChangeWeapon(weapon, at);
    } else {
        if (hud) hud->Update(time);
        BuildControlRecord(time, dt, &lastControl);
        // Recorded before Control runs, so the demo holds the word as it came from the keys. On
        // playback Control applies impairment, exhaustion and the other limits to it again.
        if (demo && context->demoRecording) demo->AddMoveEvent(0, time, dt, lastControl.input, lastControl.angles);
    }

    // Moved to the end of the step before Control runs, because the pick-up interval is measured
    // with this clock.
    BASEPLAYER::currentTime += dt;
    Control(time, dt);
    BASEPLAYERCHARSYS::Update(time, dt, sentStateFlags, controlBits);
    SendState(time);

    WORLDMGR* world = context ? context->worldManager : nullptr;
    // An open container is closed when its actor is gone or when the summed axis distance exceeds
    // ContainerReach. The closing goes through Receive, the same entry as for messages from
    // outside, with a local copy of the id.
    if (containerOpen && containerObjectId) {
        BASEWORLDACTOR* container = world ? world->GetActor(containerObjectId) : nullptr;
        if (!container || basectrlplayer_control_AxisSum(container->GetPosition(), position) > ContainerReach) {
            std::uint32_t containerId = containerObjectId;
            Receive(basectrlplayer_control_CloseContainer, sizeof containerId, &containerId);
        }
    }

    // No dialog script is made yet; one in progress would be stepped here.

    if (psiReleased || message288) {
        // When both flags are set, message288 suppresses the psi release. Both are cleared
        // afterwards, so each is dealt with once.
        if (psiReleased && !message288) {
            CharSystemMessage(basectrlplayer_control_CharsysPsi, 0, nullptr);
            if (WEAPON* weapon = GetWeapon()) weapon->HandleMessage(WeaponMessage::First288, 0, nullptr);
        }
        psiReleased = false;
        message288 = false;
    }

    // The action runs in the frame in which the countdown drops below zero: 0.010 left and a dt of
    // 0.016 give -0.006. The outer test then stays false until something sets a new countdown, as
    // action 3 does for itself.
    if (warpCountdown > 0.0f) {
        warpCountdown -= dt;
        if (warpCountdown < 0.0f) RunWarpAction();
    }

    UpdateObjectLog();
    CheckDeath(time);
    AfterUpdate();
}

// Carries out warpAction once the countdown has run down. Action 1 warps to a random listed
// player, 2 moves within this world, 3 asks for a random world and starts the countdown again, and
// 4 only becomes 5, which does nothing here.
void BASECTRLPLAYER::RunWarpAction() {
    WORLDMGR* world = context ? context->worldManager : nullptr;
    switch (warpAction) {
    case 1: {
        // With no list to choose from, action 8 is sent with its four remaining bytes zero, and
        // nothing else happens in this run.
        if (!warpList || warpListSize <= 0) {
            BYTE action[6] = {};
            basectrlplayer_control_PutU16(action, 8);
            SendGamemasterAction(action, sizeof action);
            break;
        }
        const std::span<const BYTE> list(warpList.get(), static_cast<std::size_t>(warpListSize));
        const int count = CountWarpRecords(list);
        WARPRECORD record;
        // The count is tested first because a remainder by zero would be undefined. Counting and
        // reading use the same checks, so the chosen index falls on a readable record.
        if (count > 0 && ReadWarpRecord(list, crt::rand() % count, &record)) {
            // Layout: world id at 0, the value 2 at 4, character id at 8. The bytes in between
            // stay zero.
            BYTE message[12] = {};
            basectrlplayer_control_PutU32(message, record.worldId);
            message[4] = 2;
            basectrlplayer_control_PutU32(message + 8, record.characterId);
            ClientScreenMessage(basectrlplayer_control_WarpToPlayer, sizeof message, message);
        } else {
            HudPrintf("Player to warp not found");
        }
        // The list serves one warp. With the size at zero the next run of this action takes the
        // branch above instead of reusing old records.
        warpListSize = 0;
        break;
    }
    case 2: {
        if (!world || (context && context->renderMode == 1)) break;
        // Spawn points of the group are preferred on a terrain; the start positions serve when
        // there is no terrain or it has no such point. With neither, the player stays put.
        const kvVector3* to = nullptr;
        if (world->HasTerrain()) {
            const int points = world->GetSpawnPointCount(basectrlplayer_control_SpawnGroup);
            if (points > 0) to = world->GetSpawnPoint(crt::rand() % points, basectrlplayer_control_SpawnGroup);
        }
        if (!to) {
            const int count = world->GetStartPosCount();
            if (count > 0) to = world->GetStartPos(count > 1 ? crt::rand() % count : 0);
        }
        if (!to) break;
        // The point is copied out of the world's storage before the player is moved.
        const kvVector3 where = *to;
        SetPosition(where);
        SetLastValidPosition(where);
        // The player is already placed at the point, so a trace that finds no ground simply leaves
        // it there.
        StandOnGround(where, basectrlplayer_control_GroundDepth);
        if (moveFlags & MOVEFLAG_SEATED) LeaveSeat();
        // Set last, so that the shadow step in Control starts from the new place even when no
        // ground was found.
        lastSentPosition = position;
        break;
    }
    case 3: {
        WORLDCHANGEREQUEST request{};
        request.changeEntity = -1;
        // Gives 1 to 10, since the remainder runs from 0 to 9.
        request.targetWorld = crt::rand() % 10 + 1;
        request.targetEntity = 1;
        ClientScreenMessage(ClientMessage::WorldChangeRequest, sizeof request, &request);
        // Starts the countdown again, so this action repeats every 1.1 seconds for as long as it
        // stays selected.
        warpCountdown = 1.1f;
        break;
    }
    case 4:
        warpAction = 5;
        break;
    default:
        break;
    }
}

void BASECTRLPLAYER::UpdateObjectLog() {
    // An existing log ends this at once, so the rest runs only until a log has been opened.
    if (!context || !context->damageLog || !context->effectsOn || objectLog) return;
    // The answer is a pointer to the name the app state holds.
    const char* name = nullptr;
    const char* logName = nullptr;
    // A name of a single character does not count as one. A client without a name yet returns
    // below and asks again on the next update, while any other game takes the fixed name.
    if (ProcessMessage(basectrlplayer_control_NameQuery, sizeof name, &name) && name && std::strlen(name) > 1)
        logName = name;
    else if (!context->isClient)
        logName = "Offline Character";
    if (!logName) return;
    auto log = std::make_shared<OBJECTLOG>();
    // A log that cannot be opened is dropped without being set, so opening is tried again on the
    // next update.
    if (!log->Open(ObjectLogName(logName).c_str())) return;
    log->Write(false, "Local Player - Log initialization for %s successful!\n", logName);
    SetObjectLog(log);
}

// Runs after the frame's control step. The authority kills the player itself; other machines only
// report the death and wait for the kill to arrive.
void BASECTRLPLAYER::CheckDeath(float time) {
    if (dead) {
        deathMessageSent = false;
        return;
    }
    // The three parts are added, so a negative part counts against the others: 30, -40 and 5 give
    // -5, which is death. Health above zero also resets the message state, ready for the next
    // death.
    const int health = healthHead + healthTorso + healthLegs;
    if (health > 0) {
        deathMessageSent = false;
        return;
    }
    if (IsAuthority()) {
        Die(nullptr);
        return;
    }
    // Guaranteed already: once, and again only when the kill has not come within a second.
    if (deathMessageSent && time - deathMessageTime < DeathMessageRepeat && time >= deathMessageTime) return;
    // Also reached when the clock has gone back to before the last message; otherwise the wait
    // could last far longer than a second.
    SendDeathMessage();
    ++deathMessages;
    deathMessageSent = true;
    deathMessageTime = time;
}

// ---- the control step

void BASECTRLPLAYER::Control(float time, float dt) {
    // A reference, so what is written to record.input below is written to lastControl itself.
    PLAYERCONTROL& record = lastControl;

    // The record's angles are the starting values. They remain in force when the camera's
    // direction is a zero vector, because AnglesOf then writes nothing.
    float viewPitchNow = record.angles.X, viewYawNow = record.angles.Y;
    if (externalViewOn && camera) basectrlplayer_control_AnglesOf(camera->GetDirection(), &viewPitchNow, &viewYawNow);
    SetView(viewPitchNow, viewYawNow);

    std::uint16_t word = record.input;
    if (dead) word &= 0xFF05;
    // Crouching implies walking, so holding Run while crouched gives no extra speed.
    if (word & InputCrouch) word |= InputWalk;

    const float impairment = synapticImpairment;
    // Impairment is negative and grows in steps: below -16 the direction may go astray, below -64
    // the player is also forced to crouch, and below -128 the mask takes the movement away
    // instead.
    if (impairment < -16.0f) {
        if (impairment < -64.0f) word |= InputCrouch;
        if (impairment < -128.0f) {
            word &= 0xFE05;
        } else if (word & InputMoving) {
            // The seed changes only five times a second, so a stray direction is held for about
            // 0.2 seconds instead of flickering from frame to frame. It also reseeds crt::rand for
            // calls that come later.
            crt::srand(static_cast<unsigned int>(static_cast<std::int64_t>(time * 5.0f)));
            // The chance grows with the impairment: at -40 the draws 61 to 99 pass, 39 in 100; at
            // -100 only a draw of 0 fails.
            if (static_cast<float>(crt::rand() % 100) - impairment > 100.0f) {
                word = static_cast<std::uint16_t>((word & ~InputMoving) | (crt::rand() & InputMoving));
                // The random bits can hold forward and back together; forward then wins.
                if (word & MOVECTRL_FORWARD) word &= static_cast<std::uint16_t>(~MOVECTRL_BACKWARD);
            }
        }
    }
    // Stored now because the exhaustion step below changes word and controlBits side by side. The
    // final word is stored again before the movement step.
    controlBits = word;

    if (moveFlags & MOVEFLAG_SEATED) {
        BASEWORLDACTOR* seat = nullptr;
        if (GetSeatActor(&seat) && seat) {
            // The seat gets the controls as a record of its own, with the keys packed into the low
            // five bits, independent of the layout of the input word.
            basectrlplayer_control_SeatRecord controls;
            controls.seat = seatIndex;
            if (word & MOVECTRL_STRAFELEFT) controls.keys |= 0x01;
            if (word & MOVECTRL_STRAFERIGHT) controls.keys |= 0x02;
            if (word & MOVECTRL_FORWARD) controls.keys |= 0x04;
            if (word & MOVECTRL_BACKWARD) controls.keys |= 0x08;
            if (word & InputShoot) controls.keys |= 0x10;
            const float factor = tuning ? tuning->mouseFactor : 1.0f;
            // With a factor of 1, a mouse delta of 10 gives a turn of -1.6 and, on the other axis,
            // a pitch of -1.2.
            controls.turn = -mouseDeltaX * 0.16f * factor;
            if (tuning && tuning->invertMouse) controls.turn = -controls.turn;
            controls.pitch = -mouseDeltaY * 0.12f * factor;
            controls.angles = kvVector3{pitch, yaw, 0.0f};
            seat->ProcessMessage(basectrlplayer_control_SeatControls, sizeof controls, &controls);
        }
        // The seat has received these keys by now. They are cleared so that the steps below do not
        // take them as the player's own movement, and also when no seat actor was found.
        word &= static_cast<std::uint16_t>(~0x1F8);
    }

    if (word & InputUse) {
        stateFlags |= 0x04;
        sentStateFlags |= 0x04;
    }

    // Comes before the jump test, so an exhausted player neither jumps nor runs. Both words are
    // changed because controlBits was already stored.
    if (flags & charsys_share::ExhaustedFlag) {
        word = static_cast<std::uint16_t>((word | InputWalk) & ~InputJump);
        controlBits = static_cast<std::uint16_t>((controlBits | InputWalk) & ~InputJump);
    }

    // The bit is used up here: in a seat a jump means getting out, elsewhere it becomes an upward
    // push, and the movement step does not see it.
    if (word & InputJump) {
        word &= static_cast<std::uint16_t>(~InputJump);
        if (moveFlags & MOVEFLAG_SEATED) {
            kvVector3 at = position;
            kvVector3 angles{pitch, yaw, 0.0f};
            ExitSeat(&at, &angles, false);
        } else {
            // Added to the vertical speed already there rather than replacing it; a secondSpeed of
            // 0.5 adds 320.
            velocity.Y += secondSpeed * 640.0f;
            ResetMoveState();
            stateFlags |= PlayerState::Jump;
            sentStateFlags |= PlayerState::Jump;
        }
    }

    // Sent in each step in which one of these bits is left. A seated player sends nothing, because
    // the mask 0x1F8 above covers all of them.
    if (word & 0x1D8) {
        BYTE action[5] = {};
        basectrlplayer_control_PutU32(action, 17);
        SendPlayerAction(action, sizeof action);
    }

    // These limits come after the seat, the use key and the jump, so they affect only what is
    // handed to the movement step and to the code after it.
    if (!movementAllowed) word &= static_cast<std::uint16_t>(~0x04F8);
    if (moveFlags & MOVEFLAG_SWIMMING) word &= static_cast<std::uint16_t>(~InputCrouch);
    controlBits = word;
    // Written back so that later readers of lastControl see the word that was really applied, not
    // the one from the keys.
    record.input = word;
    // Follows the height while the player is held by something or rises. Someone who jumps from 0
    // to 50 and then drops keeps 50 as the peak the fall started from.
    if ((moveFlags & basectrlplayer_control_FallPeakFlags) || velocity.Y > 0.0f) fallPeak = position.Y;

    // Set only around the movement step, so that code called from within it can tell it is running
    // there. An early return added between the two assignments would leave it set.
    inControlStep = true;
    if (controlFlags & CtrlFlags::FreeFlight)
        FreeFlightStep(time, dt);
    else
        BASEPLAYER::Update(time, dt);
    inControlStep = false;

    // The head counts as under water a little early: with an eye height of 60, from a depth above
    // 55.
    SetUnderWater((moveFlags & MOVEFLAG_SWIMMING) && waterDepth > eyeHeight - 5.0f);
    SetSeated((moveFlags & MOVEFLAG_SEATED) != 0);

    if (!dead) {
        CheckWorldChange();

        if (itemPointer) {
            kvTransform eye{};
            GetEyeTransform(&eye);
            BASEWORLDACTOR* target = itemPointer->Pick(eye, static_cast<std::uint8_t>(GetPointerMode()), time);
            // Without a hit the aim point falls back to the eye itself.
            const kvVector3 aim = itemPointer->HasHit() ? itemPointer->GetHitPosition() : eye.Translation;
            SetTarget(target, eye.Translation, aim);
            gamemasterTarget = target ? static_cast<std::int32_t>(target->GetId()) : 0;
            // The time is stamped whether or not the object was in reach, so holding the key
            // repeats neither the use nor the out-of-reach text on each frame.
            if (target && (controlBits & InputUse) && BASEPLAYER::currentTime - lastPickupTime > PickupInterval) {
                const kvVector3 eyeAt{position.X, position.Y + eyeHeight, position.Z};
                if (basectrlplayer_control_Distance(eyeAt, target->GetPosition()) < PickupReach)
                    UseObject(time, target, false);
                else
                    ShowHudTextId(110, 6);
                lastPickupTime = BASEPLAYER::currentTime;
            }
        }

        if (WEAPON* weapon = GetWeapon()) {
            // Bit 1 is the first trigger and bit 2 the second, so both together give 3, which
            // becomes the shot's mode.
            std::uint32_t fire = (controlBits & InputShoot) ? 1 : 0;
            // With the outside camera turned more than 10 to either side the first trigger is
            // ignored. The second is added afterwards and is not affected.
            if (externalViewOn && std::fabs(externalAngle) > 10.0f) fire = 0;
            // The trigger bits are taken out of controlBits once read, so the snapshot and the
            // shadow step below work without them.
            controlBits &= static_cast<std::uint16_t>(~InputShoot);
            if (controlBits & InputSecondFire) {
                fire += 2;
                controlBits &= static_cast<std::uint16_t>(~InputSecondFire);
            }
            const kvVector3 eyeAt{position.X, position.Y + eyeHeight, position.Z};
            const kvVector3 angles{pitch, yaw, 0.0f};
            if (fire) {
                // The clock is added because crt::rand may have been reseeded by the impairment
                // code in this same step. The seed is kept in shotSeed and also travels with the
                // shot.
                shotSeed = static_cast<std::uint32_t>(crt::rand()) + timeGetTime();
                WEAPONSHOT shot;
                shot.time = time;
                shot.origin = eyeAt;
                // The weapon takes the view's angles (pitch, yaw in degrees), not a vector.
                shot.direction = kvVector3{pitch, yaw, 0.0f};
                shot.target = targetId;
                shot.flag = aimByte;
                shot.aimQuality = aimValue;
                shot.spread = lockValue;
                shot.mode = static_cast<BYTE>(fire);
                shot.seed = shotSeed;
                weapon->Shoot(shot);
            }
            // Runs on each frame, fired or not, and after the shot, so that the weapon already
            // knows of it.
            weapon->Update(time, dt, eyeAt, angles);
            // Comes after the last use of the weapon pointer in this step.
            DeleteRetiredWeapons();
        }
    }

    // Use asks for the respawn. Without authority the HUD gets the first say, and the message goes
    // straight to Receive when there is no HUD or it does not take it; render mode 2 skips the
    // HUD.
    if (dead && (controlBits & InputUse)) {
        if (!IsAuthority()) {
            if (context && context->renderMode == 2) {
                Receive(basectrlplayer_control_Respawn, 0, nullptr);
                GoToRandomStartPosition(0);
            } else if (!hud || !hud->HandleMessage(basectrlplayer_control_HudRespawn, 0, nullptr)) {
                Receive(basectrlplayer_control_Respawn, 0, nullptr);
            }
        } else {
            Respawn();
            OnDeathMoneyLoss();
            WORLDMGR* world = context ? context->worldManager : nullptr;
            // Start position 0 is left out here, which is why there must be more than one.
            if (world && world->GetStartPosCount() > 1) GoToRandomStartPosition(1);
        }
        // Cleared in both words, so the press that brought the player back is not used again in
        // the rest of this step.
        controlBits &= static_cast<std::uint16_t>(~InputUse);
        record.input &= static_cast<std::uint16_t>(~InputUse);
    }

    // The contents move from slot 2 to slot 1 and slot 2 is refilled in place, so the pair always
    // holds the previous and the newest step. Both slots have to exist.
    if (snapshots[1] && snapshots[2]) {
        *snapshots[1] = *snapshots[2];
        INTERPKEY* next = snapshots[2].get();
        next->time = time + dt;
        next->velocity = velocity;
        next->position = position;
        next->a = eyeHeight;
        next->angles[0] = pitch;
        next->angles[1] = yaw;
        next->state = GetMotionKind(controlBits);
        next->value = moveFlags;
    }

    // The shadow state takes the same step as the player, from where the server last
    // heard of it.
    {
        // The player's whole movement state is set aside, because the shadow step below runs in
        // this same object. The transform, the water depth and the move clock are kept separately
        // and put back one by one; anything else ApplyControl comes to change has to be saved here
        // as well.
        MOVESTATE live;
        GetMoveState(&live);
        const kvTransform liveTransform = transform;
        const float liveWaterDepth = waterDepth;
        const float liveClock = GetMoveClock();
        // Until the first step the shadow is the player as it stands.
        if (!shadowReady) shadowMove = live;
        shadowReady = true;
        // What the shadow touched may be gone by now; the step finds its own.
        shadowMove.touchedCount = 0;
        // Position and angles are replaced by the last sent ones, while the rest of the state
        // continues from the shadow's previous step.
        shadowMove.position = lastSentPosition;
        shadowMove.pitch = lastSentAngles.X;
        shadowMove.yaw = lastSentAngles.Y;
        // Loading the shadow loads its old move-input word too: the step takes this frame's.
        const PLAYERCONTROL step{time + dt, kvVector3{live.pitch, live.yaw, 0.0f}, live.controlBits};
        // From here until the live state is put back, the members describe the shadow. Nothing
        // that means the real player may be called in between.
        SetMoveState(shadowMove);
        SetMoveClock(time);
        ApplyControl(step);
        GetMoveState(&shadowMove);
        // Carries the shadow's result into the next frame. Code that teleports the player
        // therefore has to set lastSentPosition too, or the shadow would go on from the old place.
        lastSentPosition = shadowMove.position;
        SetMoveState(live);
        transform = liveTransform;
        waterDepth = liveWaterDepth;
        SetMoveClock(liveClock);
        lastControl = record;
    }

    // Must come after the live state is restored, because it may move the player.
    KeepInWorld();
    BASEPLAYER::currentTime = time + dt;
}

// Looks for two ways out of the world: standing in a volume marked as a world change, which leads
// to the nearest change entity, and leaving across the terrain, which is not tested while seated.
void BASECTRLPLAYER::CheckWorldChange() {
    WORLDMGR* world = context ? context->worldManager : nullptr;
    kvWorld* engineWorld = world ? world->GetEngineWorld() : nullptr;
    if (!engineWorld) return;

    kvContentsInfo contents{};
    if (kvWorld_GetContents(engineWorld, &position, &boxMin, &boxMax, 6, 8, nullptr, nullptr, &contents) &&
        ((contents.Contents >> 21) & 0x1F) == basectrlplayer_control_WorldChangeKind) {
        const kvVector3 eye{position.X, position.Y + eyeHeight, position.Z};
        // Serves as the search limit as well as the mark for nothing found: best falls below it
        // only when a point was read.
        float best = 999999.9f;
        WORLDCHANGEPOINT found;
        bool any = false;
        // On a terrain the entities lie in the worlds placed on it, so the contents of all nodes
        // are searched. Otherwise the engine world itself holds them.
        if (world->HasTerrain()) {
            if (kvTerrain* terrain = world->GetTerrain(); terrain && terrain->QuadTree) {
                for (const kvTerrain_Node& node : terrain->QuadTree->Nodes)
                    for (const kvTerrain_ContentItem* item = node.Content; item; item = item->Next) {
                        // Thing may be cast to a placed world only after this check of the kind.
                        if (item->Kind != kvTerrain_ContentWorld || !item->Thing) continue;
                        const auto* content = static_cast<const kvTerrain_WorldContent*>(item->Thing);
                        basectrlplayer_control_Nearest(content->World, content, eye, &best, &found);
                    }
            }
        } else {
            basectrlplayer_control_Nearest(engineWorld, nullptr, eye, &best, &found);
        }
        any = best < 999999.9f;
        if (any && context->host) {
            WORLDCHANGEREQUEST request{};
            request.position[0] = found.origin.X;
            request.position[1] = found.origin.Y;
            request.position[2] = found.origin.Z;
            request.angles[0] = found.angles.X;
            request.angles[1] = found.angles.Y;
            request.angles[2] = found.angles.Z;
            request.changeEntity = found.id;
            request.targetWorld = found.targetWorld;
            request.targetEntity = found.value;
            context->host->Receive(ClientMessage::WorldChangeRequest, sizeof request, &request);
        }
    }

    if (!(moveFlags & MOVEFLAG_SEATED)) {
        WORLDCHANGE change;
        if (CheckTerrainWorldChange(&position, &change)) {
            // The world id is announced first, from a local copy, and the request to the host
            // follows.
            std::int32_t worldId = change.worldId;
            ClientScreenMessage(ClientMessage::WorldId, sizeof worldId, &worldId);
            // The context has no flag word that suppresses the host's request yet.
            if (context->host) {
                WORLDCHANGEREQUEST request{};
                request.position[0] = change.position.X;
                request.position[1] = change.position.Y;
                request.position[2] = change.position.Z;
                request.angles[0] = change.vector.X;
                request.angles[1] = change.vector.Y;
                request.angles[2] = change.vector.Z;
                request.changeEntity = change.valueA;
                request.targetWorld = change.worldId;
                request.targetEntity = change.valueB;
                context->host->Receive(ClientMessage::WorldChangeRequest, sizeof request, &request);
            }
        }
    }
}

void BASECTRLPLAYER::ShowHudTextId(WORD index, WORD section) {
    TEXTRSCMGR* texts = context ? context->texts : nullptr;
    const char* text = texts ? texts->GetText(index, section) : nullptr;
    // Passed as an argument and not as the format, so a percent sign in the text is printed as it
    // stands.
    if (text) HudPrintf("%s", text);
}

// Traces straight down from the given point and puts the player where the line hits. On a miss it
// returns false and changes nothing, so the caller decides where the player stays.
bool BASECTRLPLAYER::StandOnGround(const kvVector3& from, float depth) {
    WORLDMGR* world = context ? context->worldManager : nullptr;
    kvWorld* engineWorld = world ? world->GetEngineWorld() : nullptr;
    if (!engineWorld) return false;
    const kvVector3 to{from.X, from.Y - depth, from.Z};
    kvCollisionInfo hit{};
    if (!kvWorld_Collision(engineWorld, nullptr, nullptr, &from, &to, basectrlplayer_control_GroundMask,
                           basectrlplayer_control_GroundFlags, 0, nullptr, nullptr, &hit))
        return false;
    // The three positions are set together. With an old last valid or last sent position the
    // player or its shadow would still refer to the place it came from.
    SetPosition(hit.Impact);
    SetLastValidPosition(hit.Impact);
    lastSentPosition = hit.Impact;
    return true;
}

// first is the lowest index that may be drawn: with five positions and first at 1, the draw gives
// 1 to 4. Having no more than first positions returns false, which also keeps the remainder from
// dividing by zero.
bool BASECTRLPLAYER::GoToRandomStartPosition(int first) {
    WORLDMGR* world = context ? context->worldManager : nullptr;
    const int count = world ? world->GetStartPosCount() : 0;
    if (count <= first) return false;
    const kvVector3* start = world->GetStartPos(first + crt::rand() % (count - first));
    if (!start) return false;
    const kvVector3 where = *start;
    SetPosition(where);
    SetLastValidPosition(where);
    lastSentPosition = where;
    // The result is not needed: without ground below, the player stays at the start position
    // itself.
    StandOnGround(where, basectrlplayer_control_GroundDepth);
    return true;
}

// Works in two stages that can both run in one call: first back onto the terrain, then, for
// whoever is far too low, to a random start position.
void BASECTRLPLAYER::KeepInWorld() {
    WORLDMGR* world = context ? context->worldManager : nullptr;
    if (!world) return;
    if (world->HasTerrain() && position.Y < -30.0f) {
        // For a player at -100 the trace runs from 5900 down to -2100, so it finds ground well
        // above as well as below.
        const kvVector3 above{position.X, position.Y + 6000.0f, position.Z};
        if (!StandOnGround(above, basectrlplayer_control_GroundDepth)) {
            // Puts the player below the -10000 limit on purpose, so that the next test in this
            // same call moves it to a start position.
            position.Y = -11000.0f;
            SetLastValidPosition(position);
            lastSentPosition = position;
        }
    }
    // A world without terrain gets only this test. If it has no start position, the player is left
    // where it is.
    if (position.Y < -10000.0f) {
        const int count = world->GetStartPosCount();
        if (count > 0) {
            const kvVector3* start = world->GetStartPos(crt::rand() % count);
            if (start) {
                const kvVector3 where = *start;
                SetPosition(where);
                SetLastValidPosition(where);
                lastSentPosition = where;
                StandOnGround(where, basectrlplayer_control_GroundDepth);
            }
        }
    }
}

// Replaces BASEPLAYER::Update for this frame, so it has to see to pending appearance and model
// changes itself. The movement goes straight into position, without a collision test.
void BASECTRLPLAYER::FreeFlightStep(float, float dt) {
    if (appState && appState->HasChanges()) {
        ApplyAppearance();
        appState->CommitChanges();
    }
    if (modelDirty) UpdateModel();
    // A seated player goes along with the seat and does not fly.
    if (moveFlags & MOVEFLAG_SEATED) {
        UpdateSitPos();
        return;
    }
    kvVector3 forward{0, 0, 0}, left{0, 0, 0};
    kvTransform_GetForward(&transform, &forward);
    kvTransform_GetLeft(&transform, &left);
    // 500 units a second: a dt of 0.02 moves 10. Two directions held together add up, and opposite
    // keys cancel out.
    const float step = 500.0f * dt;
    auto add = [this](const kvVector3& d, float scale) {
        position.X += d.X * scale;
        position.Y += d.Y * scale;
        position.Z += d.Z * scale;
    };
    if (controlBits & MOVECTRL_FORWARD) add(forward, step);
    if (controlBits & MOVECTRL_BACKWARD) add(forward, -step);
    if (controlBits & MOVECTRL_STRAFELEFT) add(left, step);
    if (controlBits & MOVECTRL_STRAFERIGHT) add(left, -step);
    // Each position flown to counts as valid, so the player is not taken back to where the flight
    // began.
    SetLastValidPosition(position);
}

// Returns false only when there is no seat actor. With authority or flag the player leaves at
// once; otherwise only a request is sent and true is returned while the player is still seated,
// with at and angles unused.
bool BASECTRLPLAYER::ExitSeat(kvVector3* at, kvVector3* angles, bool flag) {
    BASEWORLDACTOR* seat = nullptr;
    if (!GetSeatActor(&seat) || !seat) return false;
    if (IsAuthority() || flag) {
        basectrlplayer_control_LeaveRecord leave;
        leave.playerId = id;
        leave.seat = seatIndex;
        leave.flag = (context && context->isServer) ? 0 : 1;
        // The seat is told before LeaveSeat, while seatIndex and the link to the seat still hold.
        seat->ProcessMessage(basectrlplayer_control_SeatLeave, sizeof leave, &leave);
        LeaveSeat();
        // Without authority the given place and view are taken over. With authority the player
        // stays where LeaveSeat has left it.
        if (!IsAuthority() && at && angles) {
            SetPosition(*at);
            SetLastValidPosition(*at);
            SetView(angles->X, angles->Y);
        }
        lastSentPosition = position;
        lastSentAngles = kvVector3{pitch, yaw, 0.0f};
        return true;
    }
    SendLeaveSeat();
    return true;
}

// ---- weapon and appearance

bool BASECTRLPLAYER::ChangeWeapon(std::uint16_t newWeaponId, float time) {
    GENMGR* engine = context ? context->engineManager : nullptr;
    // Done before the change is tried, so the normal field of view comes back even when the change
    // is refused.
    if (engine && fovNormal > 0.0f) engine->SetFov(fovNormal);
    // No weapon definition carries a zone restriction yet, so no change is refused here.
    if (!BASEPLAYER::ChangeWeapon(newWeaponId, time)) return false;
    // Fetched only after the change, so the view is set up on the weapon now in hand.
    if (WEAPON* weapon = GetWeapon()) {
        if (externalViewOn)
            weapon->EnterThirdPerson(false);
        else
            weapon->EnterFirstPerson();
    }
    stateFlags |= PlayerState::WeaponChange;
    // A demo being played is not recorded into itself.
    if (context && context->demoRecorder && context->demoRecording && !context->demoPlaying)
        context->demoRecorder->AddValueEvent(0, time, newWeaponId);
    GAMENETMGR* sender = context ? context->sessionManager : nullptr;
    if (IsAuthority() && sender) {
        // Layout: control type, the low ten bits of the player's id, sub-type and weapon id, with
        // the low byte first in both numbers. An id of 0x405 goes out as 0x005.
        BYTE bytes[6];
        bytes[0] = ControlType;
        basectrlplayer_control_PutU16(bytes + 1, static_cast<std::uint16_t>(id & 0x3FF));
        bytes[3] = basectrlplayer_control_WeaponSubType;
        basectrlplayer_control_PutU16(bytes + 4, newWeaponId);
        NETMESSAGE message{static_cast<std::int32_t>(sizeof bytes), bytes, ServerStation};
        sender->SendToStation(ServerStation, &message, basectrlplayer_control_WeaponSendByte,
                              basectrlplayer_control_WeaponDelivery);
    }
    return true;
}

void BASECTRLPLAYER::ApplyAppearance() {
    if (appState) {
        const BYTE* group = nullptr;
        WORD size = 0;
        appState->GetBlob(PlayerApp::BlobGroup, &group, &size);
        // A missing or too short blob leaves the group and rank as they were.
        if (group && size >= 4) {
            const std::uint32_t value = static_cast<std::uint32_t>(group[0]) | static_cast<std::uint32_t>(group[1]) << 8 |
                                        static_cast<std::uint32_t>(group[2]) << 16 |
                                        static_cast<std::uint32_t>(group[3]) << 24;
            // The low four bits are the rank and the rest is the group: 0x123 gives group 18 and
            // rank 3.
            groupId = static_cast<std::int32_t>(value >> 4);
            groupRank = static_cast<BYTE>(value & 15);
        }
    }
    // Runs with or without an app state, and after the group members have been brought up to date.
    BASEPLAYER::ApplyAppearance();
}
