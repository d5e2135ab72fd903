/*
 * Turns a 40-byte spawn record or a 12-byte state record into a mine, runs it step by step to its
 * blast, and packs its state back into bytes for other stations. Update drives the sequence: it
 * advances the clock, counts down, arms, then asks the kind's Watch whether to go off, and GoOff
 * does the damage, the effects and the removal. Touches and damage messages just set the armed and
 * tripped flags, which a later Update acts on. The kinds differ in their Watch, scorch placement
 * and drawing. The bullet at the end shares only a vector helper with the mines.
 */
#include "worldactor/shot/mineshots.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "definitions/texturerscmgr.h"
#include "engine/Actor/actor.h"
#include "engine/Engine/angles.h"
#include "engine/World/collision.h"
#include "engine/World/userpoly.h"
#include "gamebase/actorobject.h"
#include "gamebase/worldgrid.h"
#include "gamebase/worldmgr.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "net/connectionmgr.h"
#include "platform/crt/crt.h"
#include "worldactor/shot/damageinfo.h"

namespace {

constexpr BYTE mineshots_AreaKind = 3;
constexpr float mineshots_BoxHalf = 2.0f;
constexpr float mineshots_ShakeRadius = 600.0f, mineshots_ShakeStrength = 11.0f;
constexpr float mineshots_DebrisSpread = 250.0f;
constexpr std::int32_t mineshots_DebrisCount = 4;
constexpr std::uint16_t mineshots_BlastSound = 3, mineshots_BlastKind = 6;
constexpr float mineshots_BlastRadius = 700.0f;
constexpr float mineshots_ScorchSize = 50.5f;
constexpr std::uint32_t mineshots_SightContents = 0x43;
constexpr std::int32_t mineshots_SightCollide = 2;
constexpr std::uint32_t mineshots_SightUsers = 1;
// Mask for the low 10 bits of an actor id. An id of 0x1400 masks to 0 and lets the sight line
// through; 0x1401 masks to 1 and blocks it.
constexpr std::uint32_t mineshots_OwnerBits = 0x3FF;
constexpr std::uint16_t mineshots_BlinkKind = 15;
constexpr std::uint32_t mineshots_BlinkMs = 120;
constexpr float mineshots_Degrees = 3.14159265358979f / 180.0f;

// Builds the value from single bytes, lowest first, so neither the host's byte order nor the
// alignment of the record matters. Bytes 00 00 80 3F give 0x3F800000, which is 1.0. The memcpy
// moves the bits without breaking the aliasing rules.
float mineshots_F32(const BYTE* at) {
    std::uint32_t bits = static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
                         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Exact inverse of mineshots_F32: the two must keep the same byte order, or records written here
// would not read back.
void mineshots_PutF32(BYTE* at, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i) at[i] = static_cast<BYTE>(bits >> (8 * i));
}

std::uint16_t mineshots_U16(const BYTE* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }

void mineshots_PutU16(BYTE* at, std::uint16_t value) {
    at[0] = static_cast<BYTE>(value);
    at[1] = static_cast<BYTE>(value >> 8);
}

bool mineshots_Finite(const kvVector3& v) { return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z); }

kvVector3 mineshots_Add(const kvVector3& a, const kvVector3& b, float scale) {
    return {a.X + b.X * scale, a.Y + b.Y * scale, a.Z + b.Z * scale};
}

// Drops the fraction toward zero (-7.9 gives -7) and clamps first, because converting a float
// outside the int range is undefined in C++.
std::int32_t mineshots_Truncate(float value) {
    // Only a NaN differs from itself, so this is the NaN case.
    if (!(value == value)) return 0;
    // 2147483520 is the largest float below 2^31; from there up the answer is pinned to the int
    // maximum.
    if (value >= 2147483520.0f) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

const BYTE* mineshots_Bytes(std::span<const std::byte> record) { return reinterpret_cast<const BYTE*>(record.data()); }

}  // namespace

// What either record gives the mine.
struct MINESHOTARGS {
    bool spawnForm = false;
    float factor = 1.0f;
    std::uint16_t weaponId = 0;
    kvVector3 position{0, 0, 0};
    kvVector3 orientation{0, 0, 0};
    BYTE armByte = 0;
};

namespace {

// Accepts either record form and tells them apart by size, 40 or 12 bytes, so the order of the two
// attempts cannot change the outcome. It runs while the constructor's arguments are evaluated, so
// a throw here happens before any part of the mine exists. In the spawn form fmod keeps the sign:
// 450 degrees becomes 90 and -450 becomes -90.
MINESHOTARGS mineshots_Read(std::span<const std::byte> record) {
    MINESHOTARGS out;
    MINESPAWNRECORD spawn;
    if (ReadMineRecord(record, &spawn)) {
        out.spawnForm = true;
        out.factor = spawn.factor;
        out.weaponId = spawn.weaponId;
        out.position = spawn.position;
        // Degrees of any size come in; the turn they name is what the mine needs.
        out.orientation = {std::fmod(spawn.orientation.X, 360.0f), std::fmod(spawn.orientation.Y, 360.0f),
                           std::fmod(spawn.orientation.Z, 360.0f)};
        return out;
    }
    MINESTATERECORD state;
    // ReadMineState is content with a partial record, so both the size and the count it answers
    // are checked: a mine may only be built from all 12 bytes.
    if (record.size() == MINESTATERECORD::Size &&
        ReadMineState(mineshots_Bytes(record), static_cast<std::int32_t>(record.size()), &state) ==
            static_cast<std::int32_t>(MINESTATERECORD::Size)) {
        out.weaponId = state.weaponId;
        out.position = state.position;
        // The state form has no roll, and leaves factor at its default of 1.
        out.orientation = {state.pitch, state.yaw, 0.0f};
        out.armByte = state.armByte;
        return out;
    }
    LogMessage("@WMINESHOT : corrupt record (%i bytes)", static_cast<int>(record.size()));
    throw EXCEPTION("MINESHOT : corrupt record (%d bytes)", static_cast<int>(record.size()));
}

// The movement mine's sight: world actors whose id has the low 10 bits 0 do not block it.
std::int32_t mineshots_SightFilter(kvWorld_Model*, kvActor* actor, void*) {
    // A result of 1 means the hit blocks the line. A hit without an actor blocks, and so does an
    // actor that carries no user data.
    if (!actor) return 1;
    const auto* owner = static_cast<const BASEWORLDACTOR*>(kvActor_GetUserData(actor));
    return owner && (owner->GetId() & mineshots_OwnerBits) == 0 ? 0 : 1;
}

}  // namespace

// ---- the records

bool ReadMineRecord(SHOTRECORDBYTES bytes, MINESPAWNRECORD* out) {
    if (!out || bytes.size() != MINESPAWNRECORD::Size) return false;
    const BYTE* in = mineshots_Bytes(bytes);
    // Filled aside and copied out after the last check, which is what keeps the caller's record
    // unchanged on a refusal.
    MINESPAWNRECORD r;
    r.position = {mineshots_F32(in + 4), mineshots_F32(in + 8), mineshots_F32(in + 12)};
    r.orientation = {mineshots_F32(in + 16), mineshots_F32(in + 20), mineshots_F32(in + 24)};
    r.factor = mineshots_F32(in + 28);
    r.weaponId = mineshots_U16(in + 36);
    if (!mineshots_Finite(r.position) || !mineshots_Finite(r.orientation) || !std::isfinite(r.factor)) return false;
    *out = r;
    return true;
}

// The vector starts zeroed, so the reserved bytes 0-3 and 38-39, which nothing below writes, go
// out as 0. The offsets must match ReadMineRecord.
std::vector<std::byte> WriteMineRecord(const MINESPAWNRECORD& record) {
    std::vector<std::byte> bytes(MINESPAWNRECORD::Size);
    BYTE* out = reinterpret_cast<BYTE*>(bytes.data());
    mineshots_PutF32(out + 4, record.position.X);
    mineshots_PutF32(out + 8, record.position.Y);
    mineshots_PutF32(out + 12, record.position.Z);
    mineshots_PutF32(out + 16, record.orientation.X);
    mineshots_PutF32(out + 20, record.orientation.Y);
    mineshots_PutF32(out + 24, record.orientation.Z);
    mineshots_PutF32(out + 28, record.factor);
    mineshots_PutF32(out + 32, record.reserved);
    mineshots_PutU16(out + 36, record.weaponId);
    return bytes;
}

// Each size test closes one tier of fields, and the answer is the offset reached. With 11 bytes
// the countdown at 9 is read, the weapon id at 10-11 would be cut in half, and the answer is 10.
std::int32_t ReadMineState(const BYTE* record, std::int32_t size, MINESTATERECORD* out) {
    if (!record || !out || size < 6) return 0;
    UnpackPosition16(mineshots_U16(record), mineshots_U16(record + 2), mineshots_U16(record + 4), &out->position);
    if (size < 9) return 6;
    kvVector3 angles{0, 0, 0};
    // The yaw word lies at offset 6, ahead of the pitch byte at 8, although the call takes the
    // pitch first.
    UnpackAngles(record[8], mineshots_U16(record + 6), &angles);
    out->pitch = angles.X;
    out->yaw = angles.Y;
    if (size < 10) return 9;
    out->armByte = record[9];
    if (size < 12) return 10;
    out->weaponId = mineshots_U16(record + 10);
    return 12;
}

std::int32_t WriteMineState(const MINESTATERECORD& record, BYTE* out, std::int32_t room) {
    // Everything that can fail is tested before the first byte is written; from here on a short
    // room merely ends the record early.
    if (!out || room < 6 || !mineshots_Finite(record.position)) return 0;
    std::uint16_t x = 0, y = 0, z = 0;
    PackPosition16(&record.position, &x, &y, &z);
    mineshots_PutU16(out, x);
    mineshots_PutU16(out + 2, y);
    mineshots_PutU16(out + 4, z);
    if (room < 9) return 6;
    const kvVector3 angles{record.pitch, record.yaw, 0.0f};
    BYTE pitch = 0;
    std::uint16_t yaw = 0;
    PackAngles(&angles, &pitch, &yaw);
    mineshots_PutU16(out + 6, yaw);
    out[8] = pitch;
    if (room < 10) return 9;
    out[9] = record.armByte;
    if (room < 12) return 10;
    mineshots_PutU16(out + 10, record.weaponId);
    return 12;
}

BYTE MineArmByte(float seconds) {
    // Written as a negated comparison so that a NaN, for which every ordering test is false, also
    // gives 0.
    if (!(seconds >= MINESHOT::ArmedBelow)) return 0;
    if (seconds > MINESTATERECORD::ArmLongest) return 255;
    // The fraction is cut, not rounded: 3.57 s becomes 35. 25 s gives 250, so the value 255 is
    // left to mark longer countdowns.
    return static_cast<BYTE>(std::min(255.0f, seconds * MINESTATERECORD::ArmUnit));
}

// ---- the mine base

MINESHOT::MINESHOT(HOSTCONTEXT* context, std::uint16_t classId, std::span<const std::byte> record, float time,
                   float armTime)
    : MINESHOT(context, classId, time, armTime, mineshots_Read(record)) {}

// Both record forms end up here. The spawn form starts the full countdown of its kind, while the
// state form either begins armed (byte 0) or resumes the countdown it was sent.
MINESHOT::MINESHOT(HOSTCONTEXT* context, std::uint16_t classId, float time, float armTime, const MINESHOTARGS& args)
    : SHOT(context, FixedShotId, args.factor, 0, args.weaponId), classId(classId) {
    position = args.position;
    orientation = args.orientation;
    velocity = kvVector3{0, 0, 0};
    boxMin = {-mineshots_BoxHalf, -mineshots_BoxHalf, -mineshots_BoxHalf};
    boxMax = {mineshots_BoxHalf, mineshots_BoxHalf, mineshots_BoxHalf};
    SetClock(time);
    // Counting from creation puts the first blink one full interval after the mine appears.
    lastBlink = time;
    if (args.spawnForm) {
        // As the other shots the authority launches: bit 0 marks the authority's own.
        SetTypeMask(static_cast<std::uint16_t>(GetTypeMask() | 1));
        armTimer = armTime;
    } else if (args.armByte == 0) {
        // The authority's mine is armed already: no countdown and no arming sound here.
        armed = 1;
    } else {
        // Reverses MineArmByte: a byte of 35 leaves 3.5 seconds.
        armTimer = static_cast<float>(args.armByte) / MINESTATERECORD::ArmUnit;
    }
}

MINESHOT::~MINESHOT() {
    // The mine owns its model: Release comes first, while the object still exists, then the
    // delete.
    if (model) model->Release();
    delete model;
}

// Makes at most one model per mine, so a second call changes nothing. With effects off, or when
// Create fails, model stays null and the drawing code has to test for it.
void MINESHOT::MakeModel(const kvVector3& angles) {
    if (!EffectsOn() || model) return;
    auto* made = new ACTOROBJECT(context);
    if (made->Create(Model, ModelSection, static_cast<BASEWORLDACTOR*>(this), 0, 0, 0, ModelScale, position, angles))
        model = made;
    else
        delete made;
}

// Uses pitch and yaw alone; the roll plays no part in where the mine points.
kvVector3 MINESHOT::Direction() const {
    kvVector3 d{0, 0, 0};
    AnglesToDirection(orientation.X, orientation.Y, &d);
    return d;
}

void MINESHOT::LinkIntoGrid() {
    WORLDGRID* grid = context && context->worldManager ? context->worldManager->GetWorldGrid() : nullptr;
    if (grid) grid->LinkActor(GetGridNode(), GetClock(), position);
}

void MINESHOT::Update(float time, float step) {
    // A finished mine asks for removal again and does nothing else, so it cannot count down or go
    // off any more.
    if (IsFinished()) {
        QueueRemoval();
        return;
    }
    // A step that is not finite is left out of both the clock and the countdown, since adding a
    // NaN once would spoil them for good.
    if (std::isfinite(step)) SetClock(GetClock() + step);
    if (!armed) {
        if (std::isfinite(step)) armTimer -= step;
        // The limit is 0.01 rather than 0 so that rounding left over from many small subtractions
        // does not cost an extra step.
        if (armTimer < ArmedBelow) OnArmed(false);
    }
    // Not an else of the countdown: a mine that arms in this step is watched in the same step.
    // After GoOff the return skips the grid, as the mine is already queued for removal.
    if (armed && Watch(time, step)) {
        GoOff();
        return;
    }
    LinkIntoGrid();
}

void MINESHOT::OnArmed(bool quiet) {
    armed = 1;
    armTimer = 0.0f;
    if (!quiet) Sound(ArmSound, ArmSoundKind, position, ArmSoundRadius);
}

void MINESHOT::GoOff() {
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    // Damage needs both the world manager and info, which supplies the force and the radius. The
    // effects below do not depend on info.
    if (manager && info) {
        DAMAGEINFO damage(context, this, 0, damageId, damageFactor, 0, mineshots_AreaKind, 0);
        manager->ApplyGlobalForce(GetClock(), position, nullptr, 1, mineshots_Truncate(info->mass),
                                  mineshots_Truncate(info->radius), &damage);
    }
    if (EffectsOn()) {
        CameraShake(position, mineshots_ShakeRadius, mineshots_ShakeStrength);
        context->SpawnDebrisExplosionsAt(position, mineshots_DebrisSpread, mineshots_DebrisCount);
        Sound(mineshots_BlastSound, mineshots_BlastKind, position, mineshots_BlastRadius);
        // Starting values for the scorch; the kind's ScorchPlace overwrites both.
        kvVector3 at = position, normal{0, 1, 0};
        ScorchPlace(&at, &normal);
        TEXTURERSCMGR* textures = context->textureManager;
        auto* texture = textures ? static_cast<kvBitmap*>(textures->Peek(0, 2)) : nullptr;
        if (manager)
            manager->AddImpactDecal(texture, mineshots_ScorchSize, mineshots_ScorchSize, at, normal, 0,
                                    static_cast<float>(crt::rand() & 15), 0, 255.0f);
    }
    // Runs whether or not damage or effects were possible, so a mine that went off does not stay
    // in the world.
    QueueRemoval();
}

bool MINESHOT::Blink(float t) {
    if (t - lastBlink < BlinkInterval) return false;
    // Taken before the effects test, so the rhythm and the answer are the same where nothing is
    // drawn. The next interval counts from t: a blink drawn late at 2.3 s puts the next one no
    // earlier than 4.3 s.
    lastBlink = t;
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    if (!EffectsOn() || !manager) return true;
    const float red[4] = {255, 0, 0, 255};
    manager->AddParticles(mineshots_BlinkKind, position, kvVector3{0, 0, 0}, red, 0.5f, mineshots_BlinkMs, 0.0f);
    return true;
}

bool MINESHOT::OnTouch(float, BASEWORLDACTOR* other, void*) {
    // The cast gives null for a null pointer or for an actor that is not a shot, and neither trips
    // the mine. A touch before arming is not remembered.
    if (armed && dynamic_cast<SHOT*>(other)) tripped = 1;
    return true;
}

std::int32_t MINESHOT::ProcessMessage(std::uint32_t code, std::int32_t size, void* data) {
    if (code == DAMAGEMSG::Code) {
        // A damage message of the wrong size is refused here and is not handed on to the base
        // class.
        if (size != static_cast<std::int32_t>(sizeof(DAMAGEMSG))) return 0;
        // Sets the flag directly instead of calling OnArmed, so damage arms the mine without the
        // arming sound. Update then skips the countdown and goes straight to Watch.
        armed = 1;
        tripped = 1;
        return 1;
    }
    return BASEWORLDACTOR::ProcessMessage(code, size, data);
}

// ---- state

std::int32_t MINESHOT::ReadState(const BYTE* record, std::int32_t size) {
    MINESTATERECORD state;
    // Filled with the current values first, so fields a short record does not reach keep what the
    // mine has.
    state.position = position;
    state.pitch = orientation.X;
    state.yaw = orientation.Y;
    // Capped at 10 bytes, which is why the weapon id the mine was built with cannot be changed by
    // an update.
    const std::int32_t read = ReadMineState(record, std::min<std::int32_t>(size, 10), &state);
    if (read >= 6) position = state.position;
    if (read >= 9) orientation = {state.pitch, state.yaw, orientation.Z};
    // Does not touch the armed flag. An armed mine stays armed whatever the byte says, because
    // Update no longer looks at its timer. For an unarmed one, byte 0 leaves the timer at the
    // limit, so arming passes through OnArmed with its sound.
    if (read >= 10) {
        if (state.armByte != 0)
            armTimer = static_cast<float>(state.armByte) / MINESTATERECORD::ArmUnit;
        else
            armTimer = armed ? 0.0f : ArmedBelow;  // arms on its next step
    }
    return read;
}

std::int32_t MINESHOT::WriteState(BYTE* out, std::int32_t room) {
    MINESTATERECORD state;
    state.position = position;
    state.pitch = orientation.X;
    state.yaw = orientation.Y;
    // An armed mine is sent as 0, which is the value the state-form constructor reads as already
    // armed.
    state.armByte = armed ? 0 : MineArmByte(armTimer);
    state.weaponId = weaponId;
    return WriteMineState(state, out, room);
}

bool MINESHOT::OnUpdateMessage(NETMESSAGE* message) {
    std::int32_t size = 0;
    // UpdateState may give no state for a message; the mine then keeps its values.
    if (const BYTE* state = UpdateState(message, &size)) ReadState(state, size);
    return true;
}

bool MINESHOT::SendUpdate(BYTE station) {
    BYTE state[61] = {};
    // WriteState answers how much of the buffer it filled, 12 bytes here, and that count is what
    // is sent along.
    SendState(station, classId, state, WriteState(state, static_cast<std::int32_t>(sizeof state)), UpdateFlags);
    return true;
}

// ---- the laser mine

LASERMINE::LASERMINE(HOSTCONTEXT* context, std::span<const std::byte> record, float time)
    : LASERMINE(context, TypeId, record, time) {
    // The protected constructor has already moved position off the placed point, so the model
    // stands at the moved one.
    MakeModel(orientation);
    if (!model) return;
    const float pitch = orientation.X - 90.0f, yaw = orientation.Y, roll = orientation.Z;
    kvTransform transform{};
    kvTransform_SetIdentity(&transform);
    // The turns are applied in the order X, Y, Z. Rotations do not commute, so another order would
    // pose the model differently.
    kvTransform_RotateX(&transform, pitch * mineshots_Degrees);
    kvTransform_RotateY(&transform, yaw * mineshots_Degrees);
    kvTransform_RotateZ(&transform, roll * mineshots_Degrees);
    transform.Translation = position;
    if (context && context->console) context->console->Printf("Mine: %.2f, %.2f, %.2f", pitch, yaw, roll);
    model->Animate(transform, time);
}

LASERMINE::LASERMINE(HOSTCONTEXT* context, std::uint16_t classId, std::span<const std::byte> record, float time)
    : MINESHOT(context, classId, record, time, ArmTime) {
    // This part is shared with the time mine and makes no model: as MakeModel keeps the first one,
    // a model made here would shut out the pose the time mine asks for.
    beamDirection = Direction();
    // The placed point must be saved before position moves one unit along the beam. beamEnd starts
    // there too, so the beam has no length until the first Watch.
    beamStart = position;
    beamEnd = position;
    position = mineshots_Add(beamStart, beamDirection, 1.0f);
}

bool LASERMINE::Watch(float, float) {
    BASEWORLDACTOR* hit = nullptr;
    kvCollisionInfo collision{};
    const std::uint16_t result = TraceImpact(beamStart, mineshots_Add(beamStart, beamDirection, BeamLength), &hit,
                                             &collision, HitFilterSelf | HitFromStart);
    // Scenery in the way just shortens the beam; a miss leaves the end where it was.
    if (result != 0) beamEnd = collision.Impact;
    // The actor bit or an earlier trip sets the mine off.
    return (result & TraceActor) || tripped;
}

void LASERMINE::ScorchPlace(kvVector3* at, kvVector3* normal) const {
    *at = beamStart;
    *normal = beamDirection;
}

void LASERMINE::PreRender(float time, float step) {
    BASEWORLDACTOR::PreRender(time, step);
    kvWorld* world = EngineWorld();
    // Before arming there is no Watch to place the beam's end, so nothing is drawn.
    if (!armed || !EffectsOn() || !world) return;
    TEXTURERSCMGR* textures = context->textureManager;
    auto* texture = textures ? static_cast<kvBitmap*>(textures->Peek(4, 4)) : nullptr;
    const kvUserVertex beam[2] = {{beamStart.X, beamStart.Y, beamStart.Z, 0.0f, 0.0f, 255, 64, 64, 200, 0},
                                  {beamEnd.X, beamEnd.Y, beamEnd.Z, 0.0f, 0.0f, 255, 64, 64, 200, 0}};
    kvWorld_QueueUserPoly(world, beam, 2, texture, BULLETSHOT::PolyBand, BULLETSHOT::PolyFlags, 2.0f);
}

// ---- the movement mine

MOVEMENTMINE::MOVEMENTMINE(HOSTCONTEXT* context, std::span<const std::byte> record, float time)
    : MINESHOT(context, TypeId, record, time, ArmTime) {
    // The ArmTime handed to the base is this class's own 3.5 seconds, which hides the 4 seconds of
    // MINESHOT.
    facing = Direction();
    MakeModel({orientation.X + 180.0f, orientation.Y, 180.0f});
}

bool MOVEMENTMINE::Watch(float, float) {
    // Tested first, so a shot or damage sets the mine off even when there is no grid or engine
    // world to search.
    if (tripped) return true;
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    WORLDGRID* grid = manager ? manager->GetWorldGrid() : nullptr;
    kvWorld* world = EngineWorld();
    if (!grid || !world) return false;
    WORLDGRIDWA* found[SightTargets] = {};
    const int count = grid->FindActors(position, 0, SightRange, found, SightTargets);
    // Ids first: each is looked up again before it is looked at.
    std::uint32_t ids[SightTargets] = {};
    int seen = 0;
    for (int i = 0; i < count; ++i) {
        auto* actor = found[i] ? dynamic_cast<BASEWORLDACTOR*>(found[i]->owner) : nullptr;
        // Any one of the bits in 0x31 hides an actor. Bit 0 is among them, and mines built from a
        // spawn record carry it, so such a mine does not react to itself.
        if (actor && !(actor->GetTypeMask() & UnseenTypes)) ids[seen++] = actor->GetId();
    }
    for (int i = 0; i < seen; ++i) {
        BASEWORLDACTOR* actor = manager->GetActor(ids[i]);
        if (!actor) continue;
        const kvVector3 to = actor->GetPosition();
        kvCollisionInfo hit{};
        // No collision between the mine and the actor's position means a clear view, and one clear
        // view is enough.
        if (!kvWorld_Collision(world, nullptr, nullptr, &position, &to, mineshots_SightContents,
                               mineshots_SightCollide, mineshots_SightUsers, &mineshots_SightFilter, nullptr, &hit))
            return true;
    }
    return false;
}

void MOVEMENTMINE::ScorchPlace(kvVector3* at, kvVector3* normal) const {
    *at = position;
    *normal = facing;
}

void MOVEMENTMINE::PreRender(float time, float step) {
    BASEWORLDACTOR::PreRender(time, step);
    // The angles repeat those given to MakeModel in the constructor; change both together or the
    // model will turn on its first frame.
    if (model) model->AnimateAt(position, {orientation.X + 180.0f, orientation.Y, 180.0f}, time + step);
    if (armed) Blink(time);
}

// ---- the time mine

TIMEMINE::TIMEMINE(HOSTCONTEXT* context, std::span<const std::byte> record, float time)
    : LASERMINE(context, TypeId, record, time) {
    MakeModel({orientation.X + 180.0f, orientation.Y, 180.0f});
}

// Armed means the fuse has run out: also for a copy built from an armed state.
bool TIMEMINE::Watch(float, float) { return true; }

// Uses position, one unit out along the beam direction, where the laser mine uses the placed point
// itself.
void TIMEMINE::ScorchPlace(kvVector3* at, kvVector3* normal) const {
    *at = position;
    *normal = beamDirection;
}

void TIMEMINE::PreRender(float time, float step) {
    BASEWORLDACTOR::PreRender(time, step);
    if (model) model->AnimateAt(position, {orientation.X + 180.0f, orientation.Y, 180.0f}, time + step);
    // Not tied to armed, unlike the movement mine: this kind goes off in the step it arms, so its
    // blinking has to happen during the countdown.
    Blink(time);
}

// ---- the poison bullet

POISONSHOT::POISONSHOT(HOSTCONTEXT* context, std::span<const std::byte> record, float time)
    : BULLETSHOT(context, FixedShotId, BULLETSHOT::Read(record), time), lastTrail(position) {}

void POISONSHOT::Trail(const kvVector3& from, const kvVector3& to) const {
    kvVector3 way{to.X - from.X, to.Y - from.Y, to.Z - from.Z};
    const float length = kvVector3_Normalize(&way);
    // Must come before the division below, because a length that is not finite cannot be converted
    // to an int.
    if (!std::isfinite(length)) return;
    if (!(length > 0.0f)) way = kvVector3{0, 0, 0};
    // One puff at the start and one more for each full 10 units: a length of 35 gives 4, at 0, 10,
    // 20 and 30. A length of 500 would give 51 and is cut to 20, which covers the first 190 units.
    // A length of 0 still gives one.
    const int count = std::min(TrailMost, static_cast<int>(std::max(0.0f, length) / TrailSpacing) + 1);
    for (int i = 0; i < count; ++i) {
        kvVector3 at = mineshots_Add(from, way, TrailSpacing * static_cast<float>(i));
        // Shifts each axis by a whole number from -3 to 2, so the puffs do not lie on a perfect
        // line.
        at.X += static_cast<float>(crt::rand() % 6 - 3);
        at.Y += static_cast<float>(crt::rand() % 6 - 3);
        at.Z += static_cast<float>(crt::rand() % 6 - 3);
        Emit(ParticleKind, at, {0, 0, 0}, 180, 220, 120, 128, 0.2f,
             600u + static_cast<std::uint32_t>(crt::rand() % 300));
    }
}

void POISONSHOT::PreRender(float time, float step) {
    BASEWORLDACTOR::PreRender(time, step);
    if (IsFinished() || !EffectsOn() || !(time - startTime > 0.001f)) return;
    const kvVector3 from = DrawPoint(time);
    const kvVector3 to = DrawPoint(time + step);
    Trail(from, to);
    // Remembers how far the trail has been drawn, so OnHit can continue from there.
    lastTrail = to;
}

bool POISONSHOT::OnHit(float time, BASEWORLDACTOR* hit, kvCollisionInfo* collision) {
    BULLETSHOT::OnHit(time, hit, collision);
    if (!EffectsOn() || !collision) return true;
    // One unit off the surface along its normal, so the puff does not start inside it.
    const kvVector3 at = mineshots_Add(collision->Impact, collision->PlaneNormal, 1.0f);
    EmitHemisphere(ParticleKind, 6, at, collision->PlaneNormal, 50, 180, 220, 120, 160, 0.6f, 1000);
    // Closes the gap between the last drawn frame and the impact, which PreRender would otherwise
    // leave empty.
    Trail(lastTrail, at);
    lastTrail = at;
    return true;
}
