/*
 * Flies the networked shots: a spawn record becomes a shot whose Update moves it, traces the way
 * covered and then either queues its removal or links it into the world grid again. BeginStep
 * saves position and clock before each move, and RANGENETSHOT::PreRender blends from that saved
 * point to the current one to get the drawn position. WriteState and ReadState turn the flight
 * into record bytes and back, and SendUpdate, OnUpdateMessage and Broadcast carry those bytes
 * between stations. Looks and sounds depend on EffectsOn, while movement, traces and damage run
 * without it.
 */
#include "worldactor/shot/rangenetshot.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "definitions/texturerscmgr.h"
#include "engine/Engine/angles.h"
#include "engine/World/userpoly.h"
#include "fx/fxscriptmgr.h"
#include "fx/worldgfx.h"
#include "gamebase/actorobject.h"
#include "gamebase/worldgrid.h"
#include "gamebase/worldmgr.h"
#include "host/basefunc.h"
#include "host/console.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "net/connectionmgr.h"
#include "net/gamenetmgr.h"
#include "platform/crt/crt.h"
#include "worldactor/shot/damageinfo.h"

namespace {

constexpr BYTE rangenetshot_AreaDamageType = 3;
constexpr std::uint16_t rangenetshot_AreaFlag = 4;
constexpr float rangenetshot_EffectLift = 20.0f;

kvVector3 rangenetshot_Add(const kvVector3& a, const kvVector3& b, float scale) {
    return {a.X + b.X * scale, a.Y + b.Y * scale, a.Z + b.Z * scale};
}

bool rangenetshot_Finite(const kvVector3& v) {
    return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z);
}

// Copies the four bytes instead of casting the pointer, because a float inside a message need not
// lie on an aligned address.
float rangenetshot_F32(const BYTE* at) {
    float value = 0.0f;
    std::memcpy(&value, at, sizeof value);
    return value;
}

// A float to integer cast is undefined outside the integer's range, so NaN gives 0 and large
// values stop at the limits. 2147483520 is the largest float below 2^31; from there on the result
// is the maximum. Within the range the fraction is dropped: 350.9 gives 350 and -2.7 gives -2.
std::int32_t rangenetshot_Truncate(float value) {
    if (!(value == value)) return 0;
    if (value >= 2147483520.0f) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// Custom kinds carry their shot id; the others have a fixed one.
std::uint16_t rangenetshot_ShotId(std::uint16_t classId, const RANGENETSHOT::Record& record) {
    switch (classId) {
    case ROCKET::ClassId:
    case MINIROCKET::ClassId: return 3;
    case GRENADE::ClassId: return 7;
    case TANKGRENADE::ClassId: return 12;
    case DUMMYSHOT::ClassId: return 5;
    case RAYGUNCANNONSHOT::ClassId: return 32;
    default: return record.launch ? record.start.shotId : record.state.shotId;
    }
}

bool rangenetshot_IsCustom(std::uint16_t classId) {
    return classId == CUSTOMNETSHOT::ClassId || classId == CUSTOMGRENADESHOT::ClassId;
}

}  // namespace

// Takes nine floats from the front of a state record: position at byte 0, velocity at 12,
// orientation at 24. The outputs are written after all checks have passed, so a refused record
// leaves the caller's vectors as they were. Each output may be null. The result is the length of
// the plain record, or 0 on refusal.
std::int32_t ReadRangeShotState(const BYTE* record, std::int32_t size, kvVector3* position, kvVector3* velocity,
                                kvVector3* orientation) {
    // The floats read here end at byte 36, but a record must have at least 41 bytes, so one that
    // breaks off right behind the orientation is refused too.
    if (!record || size <= 40) return 0;
    const kvVector3 p{rangenetshot_F32(record), rangenetshot_F32(record + 4), rangenetshot_F32(record + 8)};
    const kvVector3 v{rangenetshot_F32(record + 12), rangenetshot_F32(record + 16), rangenetshot_F32(record + 20)};
    const kvVector3 o{rangenetshot_F32(record + 24), rangenetshot_F32(record + 28), rangenetshot_F32(record + 32)};
    // The third orientation value is carried as bits, not read as a number.
    if (!rangenetshot_Finite(p) || !rangenetshot_Finite(v) || !std::isfinite(o.X) || !std::isfinite(o.Y)) {
        LogMessage("@WRANGESHOT : state record with a value that is not finite refused");
        return 0;
    }
    if (position) *position = p;
    if (velocity) *velocity = v;
    if (orientation) *orientation = o;
    return static_cast<std::int32_t>(SHOTRANGESTATERECORD::Size);
}

// ---- construction ----

RANGENETSHOT::Record RANGENETSHOT::Read(std::span<const std::byte> bytes) {
    Record record;
    // The state form is tried first, and bytes it accepts are not looked at as a launch record.
    // The launch flag set below tells later code which half of the Record is filled.
    if (ReadShotRecord(bytes, &record.state)) return record;
    if (ReadShotRecord(bytes, &record.start)) {
        record.launch = true;
        return record;
    }
    // Bytes that fit neither form end in an exception, so no shot is built from a record without
    // content.
    throw EXCEPTION("SHOT : corrupt spawn record (%d bytes)", static_cast<int>(bytes.size()));
}

namespace {
// These three pick from the filled half of the record. They are functions because the SHOT base
// needs the values in the initializer list, before the constructor body can branch on the launch
// flag.
std::uint16_t rangenetshot_RecordDamageId(const RANGENETSHOT::Record& r) {
    return r.launch ? r.start.damageId : r.state.damageId;
}
std::uint16_t rangenetshot_RecordWeaponId(const RANGENETSHOT::Record& r) {
    return r.launch ? r.start.weaponId : r.state.weaponId;
}
float rangenetshot_RecordFactor(const RANGENETSHOT::Record& r) { return r.launch ? r.start.factor : r.state.factor; }
}  // namespace

// Builds the part common to all kinds from either record form. A launch record also brings the
// reserve and the shot flags; a state record has neither, so the reserve becomes StateReserve and
// SetRecordFlags is not called. Subclass constructors run afterwards and may replace the velocity
// set here.
RANGENETSHOT::RANGENETSHOT(HOSTCONTEXT* context, std::uint16_t classId, const Record& record, float time)
    : SHOT(context, rangenetshot_ShotId(classId, record), rangenetshot_RecordFactor(record),
           rangenetshot_RecordDamageId(record), rangenetshot_RecordWeaponId(record)),
      classId(classId),
      custom(rangenetshot_IsCustom(classId)),
      launched(record.launch) {
    if (record.launch) {
        position = record.start.position;
        velocity = record.start.velocity;
        pitch = record.start.pitch;
        yaw = record.start.yaw;
        orientationExtra = record.start.orientationExtra;
        reserve = record.start.reserve;
        SetRecordFlags(record.start.freeShot, record.start.secondFlag);
    } else {
        position = record.state.position;
        velocity = record.state.velocity;
        pitch = record.state.pitch;
        yaw = record.state.yaw;
        orientationExtra = record.state.orientationExtra;
        reserve = StateReserve;
    }
    // All three positions start equal and both times start at the same value. A PreRender before
    // the first Update then finds a span of 0 and draws the shot at its spawn point.
    previousPosition = position;
    drawPosition = position;
    previousTime = time;
    SetClock(time);
    boxMin = {-2, -2, -2};
    boxMax = {2, 2, 2};
}

// The shot owns its model. Release comes before delete, and the pointer is null where effects were
// off or the creation failed.
RANGENETSHOT::~RANGENETSHOT() {
    if (model) model->Release();
    delete model;
}

// Makes the model at most once, and not at all with effects off. A failed Create deletes the actor
// and leaves the pointer null, which PlaceModel accepts, so the shot flies on without a model.
void RANGENETSHOT::MakeModel(WORD index, float scale) {
    if (!EffectsOn() || model) return;
    auto* made = new ACTOROBJECT(context);
    if (made->Create(index, 2, static_cast<BASEWORLDACTOR*>(this), 0, 0, 0, scale, position,
                     kvVector3{pitch, yaw, 0.0f}))
        model = made;
    else
        delete made;
}

// Uses drawPosition, so the caller has to run RANGENETSHOT::PreRender first in the frame. A hidden
// model has its flag cleared and is not animated.
void RANGENETSHOT::PlaceModel(const kvVector3& angles, float t, bool shown) {
    if (!model) return;
    model->SetActorsFlag(shown ? 1 : 0);
    if (shown) model->AnimateAt(drawPosition, angles, t);
}

// ---- state records ----

std::int32_t RANGENETSHOT::ReadState(const BYTE* record, std::int32_t size) {
    // The custom kinds' records carry their shot id as well.
    if (custom && size < static_cast<std::int32_t>(SHOTRANGESTATERECORD::CustomSize)) return 0;
    // Read into locals first, so that a refused record does not change the flight. An accepted one
    // replaces position, velocity and orientation; damage, weapon and shot ids keep the values
    // from the spawn.
    kvVector3 p, v, o;
    if (!ReadRangeShotState(record, size, &p, &v, &o)) return 0;
    position = p;
    velocity = v;
    pitch = o.X;
    yaw = o.Y;
    // Taken from the record's bytes and not from o.Z: the value is carried as bits, and a copy of
    // the bytes keeps them exactly, even if they would spell a NaN.
    std::memcpy(&orientationExtra, record + 32, sizeof orientationExtra);
    return static_cast<std::int32_t>(SHOTRANGESTATERECORD::Size);
}

// Writes a whole record or nothing: 0 means no buffer or too little room, and the callers then
// send no update. The custom kinds need the larger size because their record has the shot id in
// it.
std::int32_t RANGENETSHOT::WriteState(BYTE* out, std::int32_t room) const {
    const std::size_t size = custom ? SHOTRANGESTATERECORD::CustomSize : SHOTRANGESTATERECORD::Size;
    if (!out || room < static_cast<std::int32_t>(size)) return 0;
    SHOTRANGESTATERECORD state;
    state.position = position;
    state.velocity = velocity;
    state.pitch = pitch;
    state.yaw = yaw;
    state.orientationExtra = orientationExtra;
    state.damageId = damageId;
    state.factor = damageFactor;
    state.weaponId = weaponId;
    state.shotId = shotId;
    const std::vector<std::byte> bytes = WriteShotRecord(state, custom);
    std::memcpy(out, bytes.data(), bytes.size());
    return static_cast<std::int32_t>(bytes.size());
}

// ---- network ----

bool RANGENETSHOT::OnUpdateMessage(NETMESSAGE* message) {
    // Every path of this method answers true, also for an empty, malformed or refused message. The
    // result therefore does not tell whether the update was applied.
    if (!message || !message->data || message->length < 1) return true;
    const BYTE type = message->data[0];
    if (type == MsgUpdate) {
        // The record starts at byte 6, so 7 is the shortest message with any record byte in it.
        // Whether the record itself is long enough is left to ReadState.
        if (message->length < 7) {
            LogMessage("@WWA : Update Message corrupted : Size %i", message->length);
            return true;
        }
        // The authority keeps its own shot's flight: another station's update for it
        // would move the server's rocket.
        if (launched && PlaysAuthority()) {
            if (debugLevel >= 2 && context && context->console)
                context->console->Printf("RangeShot %u : update from station %i ignored", id, message->station);
            return true;
        }
        if (ReadState(message->data + 6, message->length - 6) == 0) {
            LogMessage("@WRANGESHOT : update for %u refused (%i bytes)", id, message->length);
            return true;
        }
        // Relayed after ReadState, for two reasons: a refused record is not passed on, and
        // Broadcast looks up the areas around the position just received, not around the old one.
        if (context && context->isServer) Broadcast(message, 180, 1, 0);
        return true;
    }
    // Byte 5 is the event's number and its data starts at byte 6. A message of 6 bytes is a valid
    // event with a data length of 0.
    if (type == MsgEvent && message->length > 5)
        OnEvent(message->data[5], message->length - 6, message->data + 6);
    return true;
}

void RANGENETSHOT::OnEvent(BYTE, std::int32_t, const BYTE*) {}

// Sends the current state to one station, or with station 255 to the areas around the shot's
// position. False means that nothing was handed to the world manager for sending, or that the
// manager reported false itself.
bool RANGENETSHOT::SendUpdate(BYTE station) {
    BYTE record[64];
    const std::int32_t written = WriteState(record, sizeof record);
    if (written == 0) return false;
    if (debugLevel > 2 && context && context->console) context->console->Printf("RangeShot Upd");
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    if (!manager) return false;
    if (station != 255) return manager->SendActorUpdate(station, classId, id, written, record, 0);
    WORLDGRID* grid = manager->GetWorldGrid();
    if (!grid) return false;
    BYTE stations[WORLDGRID::AreaCount];
    const int count = grid->GetAreasAt(stations, WORLDGRID::AreaCount, position);
    if (count <= 0) return false;
    return manager->SendActorUpdateTo(stations, count, classId, id, written, record, rangenetshot_AreaFlag);
}

// Passes a received message on to the areas around the shot. The last parameter is not used. If
// the lookup finds just station 3 and the message came from station 3, the filtered list is empty
// and the result is false without a send.
bool RANGENETSHOT::Broadcast(NETMESSAGE* message, BYTE byte, std::uint16_t flags, std::uint32_t) {
    GAMENETMGR* sender = context ? context->sessionManager : nullptr;
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    WORLDGRID* grid = manager ? manager->GetWorldGrid() : nullptr;
    if (!sender || !message || !grid) return false;
    BYTE found[WORLDGRID::AreaCount];
    const int count = grid->GetAreasAt(found, WORLDGRID::AreaCount, position);
    // Not back to the station the message came from.
    BYTE stations[WORLDGRID::AreaCount];
    std::uint16_t n = 0;
    for (int i = 0; i < count; ++i)
        if (found[i] != message->station) stations[n++] = found[i];
    if (n == 0) return false;
    sender->SendMessage(stations, n, message, byte, flags);
    return true;
}

// ---- steps and looks ----

void RANGENETSHOT::PreRender(float time, float step) {
    BASEWORLDACTOR::PreRender(time, step);
    // Interpolates between the last two simulated positions. With previousTime 10.00, a clock of
    // 10.05 and time + step of 10.02, the span is 0.05 and f is 0.4, so the shot is drawn 40
    // percent of the way along. The clamp keeps the drawing from running ahead of the last traced
    // position, and a span of 0 gives the current position.
    const float span = GetClock() - previousTime;
    const float f = span > 0.0f ? std::clamp((time + step - previousTime) / span, 0.0f, 1.0f) : 1.0f;
    drawPosition = {previousPosition.X + (position.X - previousPosition.X) * f,
                    previousPosition.Y + (position.Y - previousPosition.Y) * f,
                    previousPosition.Z + (position.Z - previousPosition.Z) * f};
}

// Must run before position or clock change in a step; otherwise both ends of the interpolation are
// the same point. In most kinds previousPosition is also the start of the trace.
void RANGENETSHOT::BeginStep() {
    previousPosition = position;
    previousTime = GetClock();
}

kvVector3 RANGENETSHOT::Direction() const {
    kvVector3 d{0, 0, 0};
    AnglesToDirection(pitch, yaw, &d);
    return d;
}

// Files the shot under its current clock and position, so both must be final when this is called.
// The Update methods call it after a step the shot has survived.
void RANGENETSHOT::LinkIntoGrid() {
    WORLDGRID* grid = context && context->worldManager ? context->worldManager->GetWorldGrid() : nullptr;
    if (grid) grid->LinkActor(GetGridNode(), GetClock(), position);
}

// Deals the area damage around a point, with strength and radius from the shot's definition cut to
// whole numbers. For kinds whose trace already deals the blast this must not be called as well, or
// the damage would count twice. The applier may be null.
void RANGENETSHOT::Explode(const kvVector3& at, BASEWORLDACTOR* applier) {
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    if (!manager) return;
    DAMAGEINFO damage(context, applier, weaponId, damageId, damageFactor, 0, rangenetshot_AreaDamageType, 0);
    manager->ApplyGlobalForce(GetClock(), at, nullptr, 1, rangenetshot_Truncate(info->mass),
                              rangenetshot_Truncate(info->radius), &damage);
}

// Lifts the point of an effect off the struck surface along its normal, by up to
// rangenetshot_EffectLift units, so that sprites and debris do not start inside the wall. For a
// hit on an actor, or when the trace gives no point, the impact itself is returned.
kvVector3 RANGENETSHOT::EffectPoint(const kvVector3& at, const kvCollisionInfo& collision) const {
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    if (collision.Actor || !manager) return at;
    kvVector3 end = at;
    // The trace itself stops halfway to an obstacle.
    if (!manager->TraceLine(at, collision.PlaneNormal, rangenetshot_EffectLift, &end)) return at;
    return end;
}

void RANGENETSHOT::Debris(const kvVector3& at, float spread, std::int32_t count) const {
    if (EffectsOn() && context) context->SpawnDebrisExplosionsAt(at, spread, count);
}

void RANGENETSHOT::Scorch(const kvVector3& at, const kvVector3& normal, float size) const {
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    TEXTURERSCMGR* textures = context ? context->textureManager : nullptr;
    if (!EffectsOn() || !manager) return;
    auto* texture = textures ? static_cast<kvBitmap*>(textures->GetRef(0, 2)) : nullptr;
    manager->AddImpactDecal(texture, size, size, at, normal, 0, static_cast<float>(crt::rand() % 16), 0, 255.0f);
}

void RANGENETSHOT::Particle(std::uint16_t kind, const kvVector3& at, const kvVector3& v, const float colour[4],
                            float size, std::uint32_t life) const {
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    if (EffectsOn() && manager) manager->AddParticles(kind, at, v, colour, size, life, 0.0f);
}

// ---- rockets ----

ROCKET::ROCKET(HOSTCONTEXT* context, const Record& record, float time, std::uint16_t classId)
    : RANGENETSHOT(context, classId, record, time) {
    // For a rocket the definition's speed is an acceleration: Update adds thrust * dt to the
    // velocity. At a speed of 1000 and a dt of 0.05 each step adds 50 units per second along the
    // launch direction. The vector stays fixed for the whole flight, and PreRender also uses it to
    // find the rocket's tail.
    const kvVector3 d = Direction();
    thrust = {d.X * info->speed, d.Y * info->speed, d.Z * info->speed};
    launchTime = time;
    CreateLight(255.0f, 200.0f, 100.0f, 150.0f);
    MakeModel(200, 0.03f);
    if (record.launch && debugLevel > 2 && context && context->console)
        context->console->Printf(classId == MINIROCKET::ClassId ? "MINIROCKET Spawn" : "Rocket Spawn");
}

void ROCKET::Update(float, float dt) {
    if (IsFinished()) {
        QueueRemoval();
        return;
    }
    BeginStep();
    velocity = rangenetshot_Add(velocity, thrust, dt);
    // The wobble comes from the shot's clock alone and not from a random number, so equal clocks
    // and steps give equal paths. It repeats about every 0.63 seconds (2 pi / 10). At clock 0 the
    // sine is 0 and the cosine 1, so just Y gains 4.
    const float angle = GetClock() * 10.0f;
    velocity.X += 4.0f * std::sin(angle);
    velocity.Y += 4.0f * std::cos(angle);
    velocity.Z -= 4.0f * std::sin(angle);
    position = rangenetshot_Add(position, velocity, dt);
    SetClock(GetClock() + dt);
    BASEWORLDACTOR* hit = nullptr;
    kvCollisionInfo collision{};
    // Traces the whole way of this step and not just its end, so a fast rocket does not jump over
    // a thin wall. With HitArea the trace deals the blast itself, which is why no Explode follows.
    const std::uint16_t result = TraceImpact(previousPosition, position, &hit, &collision, HitArea | HitDirect);
    if (result & TraceSurface && EffectsOn()) {
        const Looks looks = Effects();
        CameraShake(collision.Impact, looks.shakeRadius, looks.shakeStrength);
        Debris(EffectPoint(collision.Impact, collision), looks.spread, looks.count);
        Sound(3, 6, collision.Impact, 700.0f);
        if (!hit && !collision.Actor) Scorch(collision.Impact, collision.PlaneNormal, 50.5f);
    }
    // Any result other than 0 ends the flight, also one without the surface bit, which then goes
    // without shake, debris or sound.
    if (result != 0) {
        QueueRemoval();
        return;
    }
    LinkIntoGrid();
}

void ROCKET::PreRender(float time, float step) {
    RANGENETSHOT::PreRender(time, step);
    if (!EffectsOn()) return;
    UpdateLight(drawPosition);
    PlaceModel({pitch, yaw, 0.0f}, time + step, true);
    const Looks looks = Effects();
    // The launch flash fades over the first 0.6 seconds: its alpha is 100 at launch, 50 after 0.3
    // seconds and near 0 at the end.
    const float age = time + step - launchTime;
    if (age < 0.6f) {
        const float white[4] = {255, 255, 255, 100.0f - std::fabs(age) * 100.0f / 0.6f};
        Particle(10, drawPosition, {0, 0, 0}, white, looks.flashSize, 1500);
    }
    // Six puffs trail behind the drawn position, each a further 0.005 of the thrust vector back.
    // With a thrust of 1000 they lie 5 to 30 units behind. Their alpha falls from 215 to 15, and
    // their size shrinks from half of smokeSize to a seventh, plus smokeBase.
    for (int c = 1; c <= 6; ++c) {
        const float smoke[4] = {255, 255, 255, 255.0f - 40.0f * static_cast<float>(c)};
        const kvVector3 at = rangenetshot_Add(drawPosition, thrust, -0.005f * static_cast<float>(c));
        Particle(15, at, {0, 0, 0}, smoke, looks.smokeSize / static_cast<float>(c + 1) + looks.smokeBase, 10);
    }
}

// ---- grenades ----

GRENADE::GRENADE(HOSTCONTEXT* context, const Record& record, float time)
    : RANGENETSHOT(context, ClassId, record, time) {
    MakeModel(201, 0.06f);
}

namespace {
// How much of the segment start..end lies before the impact: measured along the whole
// segment, so a segment without extent on one axis still gives a fraction.
float rangenetshot_UsedFraction(const kvVector3& start, const kvVector3& end, const kvVector3& impact) {
    const kvVector3 whole{end.X - start.X, end.Y - start.Y, end.Z - start.Z};
    const float length = std::sqrt(whole.X * whole.X + whole.Y * whole.Y + whole.Z * whole.Z);
    // A segment without length counts as fully used, so a bounce on it leaves no time for further
    // movement. Written as a negated comparison so that a NaN length takes this path too.
    if (!(length > 0.0f)) return 1.0f;
    const kvVector3 part{impact.X - start.X, impact.Y - start.Y, impact.Z - start.Z};
    const float used = std::sqrt(part.X * part.X + part.Y * part.Y + part.Z * part.Z) / length;
    return std::isfinite(used) ? std::clamp(used, 0.0f, 1.0f) : 1.0f;
}

// A cheap measure of speed without a square root. It is never below the true length: (100, -50,
// 60) gives 210 at a real speed of about 127.
float rangenetshot_Sum(const kvVector3& v) { return std::fabs(v.X) + std::fabs(v.Y) + std::fabs(v.Z); }
}  // namespace

void GRENADE::Update(float, float dt) {
    if (IsFinished()) {
        QueueRemoval();
        return;
    }
    // A dt that is not finite becomes 0, and with 0 or less the loop does not run: no movement, no
    // fuse time spent. A longer frame is cut into pieces of at most SubStep, which keeps the arc
    // similar at different frame rates.
    float remaining = std::isfinite(dt) ? dt : 0.0f;
    while (remaining > 0.0f) {
        BeginStep();
        const float d = std::min(SubStep, remaining);
        // Each sub-step consumes its whole length, bounces or not, so the frame ends.
        remaining -= d;
        // The fuse burns before the move. In the sub-step where it runs out, the grenade is still
        // moved and traced, and the burst then happens at the end of that way.
        fuse -= d;
        inert = fuse > 0.001f;
        velocity.Y -= Gravity * d;
        float left = d;
        kvVector3 start = position;
        kvVector3 end = start;
        BASEWORLDACTOR* hit = nullptr;
        kvCollisionInfo collision{};
        std::uint16_t result = 0;
        bool explode = false;
        // One sub-step may hold up to five straight pieces, one for each bounce, and left is the
        // time not yet flown. The limit ends the loop in a narrow corner; time still left after
        // the fifth bounce is dropped.
        for (int bounce = 0; bounce < 5; ++bounce) {
            end = rangenetshot_Add(start, velocity, left);
            hit = nullptr;
            collision = {};
            // HitArea is not passed here, in contrast to the other kinds, because this grenade
            // deals its blast through Explode below.
            result = TraceImpact(start, end, &hit, &collision, inert ? HitInert : 0);
            // An absorbed grenade disappears without blast or effects, and its position stays
            // where the sub-step began.
            if (result & TraceAbsorbed) {
                QueueRemoval();
                return;
            }
            if (result & TraceActor) {
                end = collision.Impact;
                explode = true;
                break;
            }
            if (result == 0) break;
            // A surface facing up enough to be a floor sets the grenade off, just as an actor
            // does, even with fuse time left. Walls and ceilings fall through to the bounce below.
            if (collision.PlaneNormal.Y > FloorNormalY) {
                end = collision.Impact;
                explode = true;
                break;
            }
            const float used = rangenetshot_UsedFraction(start, end, collision.Impact);
            kvVector3 reflected{0, 0, 0};
            // The factor 2 mirrors the velocity at the plane, and the next line damps it. Against
            // a wall with normal (-1, 0, 0) a velocity of (100, -40, 0) is mirrored to (-100, -40,
            // 0) and damped to (-50, -12, 0).
            ClipVectorToPlane(&velocity, &collision.PlaneNormal, &reflected, 2.0f);
            velocity = {reflected.X * 0.5f, reflected.Y * 0.3f, reflected.Z * 0.5f};
            // The next piece starts one unit off the surface, so that its trace does not begin in
            // the plane just hit. end follows because after the fifth bounce it becomes the
            // position; its old value lies behind the wall.
            start = rangenetshot_Add(collision.Impact, collision.PlaneNormal, 1.0f);
            end = start;
            // Slow bounces stay silent. The last test asks for a real speed above about 141, so
            // (80, 80, 80) passes the first test with 240 but fails here with 19200. The middle
            // test demands that the grenade is moving away from the surface.
            if (EffectsOn() && rangenetshot_Sum(velocity) > 200.0f &&
                kvVector3_DotProduct(&velocity, &collision.PlaneNormal) > 0.2f &&
                kvVector3_DotProduct(&velocity, &velocity) > 20000.0f) {
                Sound(16, 5, start, 250.0f);
                const float dust[4] = {128, 128, 128, 200};
                Particle(7, start, {0, 0, 0}, dust, 0.2f, 1000);
            }
            // Takes off the part of the time flown up to the impact. With 0.05 seconds left and an
            // impact at 0.4 of the way, 0.03 seconds remain for the next piece.
            left -= used * left;
            // The bounce is dealt with. If the loop ends here and the fuse is spent, the burst
            // counts as one in the air and leaves no scorch on the wall.
            result = 0;
        }
        if (explode || !inert) {
            // A burst in the air names no surface: no scorch, effects at the point itself.
            const kvVector3 at = end;
            Explode(at, GetShooter());
            if (EffectsOn()) {
                CameraShake(at, 600.0f, 11.0f);
                const kvVector3 point = (result & TraceSurface) ? EffectPoint(at, collision) : at;
                // Of the three low bits just the surface bit may be set, so a hit that also
                // reports an actor leaves no mark.
                if ((result & 7) == TraceSurface) Scorch(point, collision.PlaneNormal, 50.5f);
                Debris(point, 200.0f, 3);
                Sound(3, 6, point, 700.0f);
            }
            position = at;
            QueueRemoval();
            return;
        }
        position = end;
        SetClock(GetClock() + d);
        LinkIntoGrid();
    }
}

void GRENADE::PreRender(float time, float step) {
    RANGENETSHOT::PreRender(time, step);
    // The tumble stops once the grenade is slow. It is kept apart from pitch and yaw, which go
    // into the state record, so it stays a matter of drawing on this station.
    if (rangenetshot_Sum(velocity) > 200.0f) {
        spinPitch += 200.0f * step;
        spinYaw -= 150.0f * step;
    }
    PlaceModel({pitch + spinPitch, yaw + spinYaw, 0.0f}, time + step, true);
}

// ---- tank grenade ----

TANKGRENADE::TANKGRENADE(HOSTCONTEXT* context, const Record& record, float time)
    : RANGENETSHOT(context, ClassId, record, time), launchTime(time) {
    MakeModel(201, 0.06f);
}

void TANKGRENADE::PreRender(float time, float step) {
    RANGENETSHOT::PreRender(time, step);
    // The model's nose follows the current velocity and so tips over with the arc. The recorded
    // pitch and yaw remain those of the launch.
    kvVector3 angles{0, 0, 0};
    DirectionToAngles(&velocity, &angles.X, &angles.Y);
    PlaceModel(angles, time + step, ModelShownAt(time + step));
}

void TANKGRENADE::Update(float, float dt) {
    if (IsFinished()) {
        QueueRemoval();
        return;
    }
    BeginStep();
    velocity.Y -= Gravity * dt;
    const kvVector3 end = rangenetshot_Add(position, velocity, dt);
    BASEWORLDACTOR* hit = nullptr;
    kvCollisionInfo collision{};
    // The trace runs before the move, and position and clock change only if the way is free. On a
    // hit the shot is removed while still standing at the start of the step.
    const std::uint16_t result = TraceImpact(position, end, &hit, &collision, HitArea);
    if (result == 0) {
        position = end;
        SetClock(GetClock() + dt);
        LinkIntoGrid();
        return;
    }
    if (!(result & TraceAbsorbed) && EffectsOn()) {
        const kvVector3 at = hit ? collision.Impact : end;
        CameraShake(at, 600.0f, 14.0f);
        const kvVector3 point = EffectPoint(at, collision);
        Debris(point, 300.0f, 6);
        Sound(3, 6, point, 700.0f);
    }
    QueueRemoval();
}

// Hands the station number on unchanged, 255 included, where the base version would look up the
// areas around the shot.
bool TANKGRENADE::SendUpdate(BYTE station) {
    BYTE record[64];
    const std::int32_t written = WriteState(record, sizeof record);
    WORLDMGR* manager = context ? context->worldManager : nullptr;
    if (written == 0 || !manager) return false;
    return manager->SendActorUpdate(station, ClassId, id, written, record, 0);
}

// ---- dummy shot ----

DUMMYSHOT::DUMMYSHOT(HOSTCONTEXT* context, const Record& record, float time)
    : RANGENETSHOT(context, ClassId, record, time) {
    // The velocity from the record is replaced: this shot flies straight at the definition's speed
    // along the recorded angles.
    const kvVector3 d = Direction();
    velocity = {d.X * info->speed, d.Y * info->speed, d.Z * info->speed};
    if (!EffectsOn()) return;
    const float* light = GetDefinitionLightColour();
    glowColour[0] = light[0];
    glowColour[1] = light[1];
    glowColour[2] = light[2];
    // {position pointer, colour pointer, int32 8, float32 80, float32 0}
    std::byte star[32] = {};
    // The record takes the addresses of two members, not their values, so both must outlive the
    // glow. The destructor stops it before the members go.
    const kvVector3* at = &position;
    const float* colour = glowColour;
    const std::int32_t rays = 8;
    const float size = 80.0f;
    std::memcpy(star, &at, sizeof at);
    std::memcpy(star + 8, &colour, sizeof colour);
    std::memcpy(star + 16, &rays, sizeof rays);
    std::memcpy(star + 20, &size, sizeof size);
    glow = AddEffect(GlowEffect, star, sizeof star);
    TEXTURERSCMGR* textures = context ? context->textureManager : nullptr;
    if (textures) sprite = static_cast<kvBitmap*>(textures->GetRef(2, 3));
}

DUMMYSHOT::~DUMMYSHOT() {
    if (glow) glow->Stop();
    TEXTURERSCMGR* textures = context ? context->textureManager : nullptr;
    // The reference is given back only if the constructor got one, with the same pair of numbers
    // it was taken with.
    if (sprite && textures) textures->ReleaseRef(2, 3);
}

void DUMMYSHOT::Update(float, float dt) {
    if (IsFinished()) {
        QueueRemoval();
        return;
    }
    BeginStep();
    position = rangenetshot_Add(position, velocity, dt);
    SetClock(GetClock() + dt);
    BASEWORLDACTOR* hit = nullptr;
    kvCollisionInfo collision{};
    const std::uint16_t result = TraceImpact(previousPosition, position, &hit, &collision, HitArea | HitDirect);
    if (result & TraceSurface && EffectsOn()) {
        CameraShake(collision.Impact, 400.0f, 6.0f);
        const kvVector3 point = EffectPoint(collision.Impact, collision);
        AddEffect(ExplosionEffect, &point, sizeof point);
        Sound(4, 6, collision.Impact, 500.0f);
        if (!hit && !collision.Actor) Scorch(collision.Impact, collision.PlaneNormal, 20.5f);
    }
    if (result != 0) {
        QueueRemoval();
        return;
    }
    LinkIntoGrid();
}

void DUMMYSHOT::PreRender(float time, float step) {
    RANGENETSHOT::PreRender(time, step);
    if (!EffectsOn()) return;
    UpdateLight(drawPosition);
    // A sprite for this frame only, the glow moved along.
    if (kvWorld* world = EngineWorld()) {
        const kvUserVertex dot{drawPosition.X, drawPosition.Y, drawPosition.Z, 0.0f, 0.0f, 255, 200, 100, 255, 0};
        kvWorld_QueueUserPoly(world, &dot, 1, sprite, SpritePoly, SpriteFlags, 1.0f);
    }
    if (glow) glow->SetPosition(&drawPosition);
}

// ---- ray-gun cannon ----

RAYGUNCANNONSHOT::RAYGUNCANNONSHOT(HOSTCONTEXT* context, const Record& record, float time)
    : RANGENETSHOT(context, ClassId, record, time) {
    // forward is set once and added to the recorded velocity afresh in each step without being
    // stored back. The shot therefore keeps a constant speed, where a rocket's thrust builds up.
    const kvVector3 d = Direction();
    forward = {d.X * info->speed, d.Y * info->speed, d.Z * info->speed};
}

void RAYGUNCANNONSHOT::Update(float, float dt) {
    if (IsFinished()) {
        QueueRemoval();
        return;
    }
    BeginStep();
    const kvVector3 v{velocity.X + forward.X, velocity.Y + forward.Y, velocity.Z + forward.Z};
    position = rangenetshot_Add(position, v, dt);
    SetClock(GetClock() + dt);
    BASEWORLDACTOR* hit = nullptr;
    kvCollisionInfo collision{};
    const std::uint16_t result = TraceImpact(previousPosition, position, &hit, &collision, HitArea | HitDirect);
    if (result & TraceSurface) {
        static kvVector3 burstPoint;  // the effect keeps a pointer to it
        burstPoint = EffectPoint(collision.Impact, collision);
        RAYGUNBURSTRECORD burst{};
        burst.point = &burstPoint;
        burst.forward[0] = forward.X;
        burst.forward[1] = forward.Y;
        burst.forward[2] = forward.Z;
        burst.colour[0] = 100;
        burst.colour[1] = 100;
        burst.colour[2] = 255;
        burst.colour[3] = 255;
        burst.one = 1.0f;
        WORLDMGR* manager = context ? context->worldManager : nullptr;
        WORLDGRID* grid = manager ? manager->GetWorldGrid() : nullptr;
        kvWorld* world = EngineWorld();
        if (grid) {
            WORLDGRIDWA* found[64];
            const int n = grid->FindActors(collision.Impact, WATYPE_PLAYER, info->radius, found, 64);
            // Collects the players the burst reaches: the grid gives up to 64 within the radius,
            // and the loop stops at MaxCollected so that the id array is not overrun.
            for (int i = 0; i < n && burst.count < MaxCollected; ++i) {
                auto* actor = dynamic_cast<BASEWORLDACTOR*>(found[i]->owner);
                if (!actor) continue;
                const kvVector3& at = actor->GetPosition();
                // A player with something solid between the impact and its position is left out.
                // Without an engine world there is nothing to test against, and everyone in the
                // radius counts.
                kvCollisionInfo blocked{};
                if (world && kvWorld_Collision(world, nullptr, nullptr, &collision.Impact, &at, 0x43, 2, 0xFFFFFFFFu,
                                               nullptr, nullptr, &blocked))
                    continue;
                // Ids go into the record and not pointers, so it holds no address of an actor that
                // may be gone later.
                burst.ids[burst.count++] = static_cast<std::int32_t>(actor->GetId());
            }
        }
        if (EffectsOn()) {
            CameraShake(collision.Impact, 400.0f, 6.0f);
            AddEffect(BurstEffect, &burst, sizeof burst);
            Sound(4, 6, collision.Impact, 500.0f);
        }
    }
    if (result != 0) {
        QueueRemoval();
        return;
    }
    LinkIntoGrid();
}

void RAYGUNCANNONSHOT::PreRender(float time, float step) {
    RANGENETSHOT::PreRender(time, step);
    if (!EffectsOn()) return;
    UpdateLight(position);
    const float colour[4] = {100, 100, 255, 255};
    // Each frame sends ten short-lived particles in random directions within the half space ahead
    // of the shot.
    for (int i = 0; i < 10; ++i) {
        kvVector3 v{0, 0, 0};
        RandomVectorInHemisphere(&forward, &v, 500);
        Particle(23, position, v, colour, 1.0f, 40);
    }
    for (const float size : {1.6f, 1.0f, 0.6f}) Particle(15, position, {0, 0, 0}, colour, size, 40);
}

// ---- custom kinds ----

CUSTOMNETSHOT::CUSTOMNETSHOT(HOSTCONTEXT* context, std::span<const std::byte> record)
    : CUSTOMNETSHOT(context, RANGENETSHOT::Read(record), context ? context->time : 0.0f, ClassId) {}

CUSTOMNETSHOT::CUSTOMNETSHOT(HOSTCONTEXT* context, const Record& record, float time, std::uint16_t classId)
    : RANGENETSHOT(context, classId, record, time), lastDrawn(position) {
    // Just the straight kind takes its velocity from the definition. CUSTOMGRENADESHOT comes
    // through here with its own class id and keeps the recorded velocity, which its arc needs.
    if (classId == ClassId) {
        const kvVector3 d = Direction();
        velocity = {d.X * info->speed, d.Y * info->speed, d.Z * info->speed};
    }
    FXSCRIPTMGR* scripts = context ? context->effectScripts : nullptr;
    if (!EffectsOn() || !scripts) return;
    frameEffect = scripts->CreateEffect(info->frameFx);
    hitEffect = scripts->CreateEffect(info->hitFx);
}

CUSTOMNETSHOT::~CUSTOMNETSHOT() {
    FXSCRIPTMGR* scripts = context ? context->effectScripts : nullptr;
    if (!scripts) return;
    scripts->FreeEffect(frameEffect);
    scripts->FreeEffect(hitEffect);
}

void CUSTOMNETSHOT::PreRender(float time, float step) {
    RANGENETSHOT::PreRender(time, step);
    FXSCRIPTMGR* scripts = context ? context->effectScripts : nullptr;
    if (!EffectsOn() || !scripts || !frameEffect) return;
    kvVector3 direction = velocity;
    kvVector3_Normalize(&direction);
    // The effect gets the way from the last drawn point to the present one, so a trail has no gaps
    // at low frame rates. Its time runs within one second: 12.75 is passed as 0.75.
    scripts->TriggerEffect(frameEffect, std::fmod(time, 1.0f), step, lastDrawn, position, direction);
    lastDrawn = position;
}

// Shared by both custom kinds. It tests EffectsOn itself, so callers need not. A hit sound id of 0
// or less means no sound, and a missing script effect is skipped.
void CUSTOMNETSHOT::HitEffects(const kvVector3& at, const kvCollisionInfo& collision, float shakeStrength) const {
    if (!EffectsOn()) return;
    CameraShake(at, 400.0f, shakeStrength);
    const kvVector3 point = EffectPoint(at, collision);
    if (info->hitSoundId > 0) Sound(static_cast<std::uint16_t>(info->hitSoundId), 6, point, 500.0f);
    FXSCRIPTMGR* scripts = context ? context->effectScripts : nullptr;
    if (scripts && hitEffect) scripts->TriggerEffect(hitEffect, 0.0f, 1.0f, at, at, collision.PlaneNormal);
}

void CUSTOMNETSHOT::Update(float, float dt) {
    if (IsFinished()) {
        QueueRemoval();
        return;
    }
    BeginStep();
    SetClock(GetClock() + dt);
    position = rangenetshot_Add(position, velocity, dt);
    BASEWORLDACTOR* hit = nullptr;
    kvCollisionInfo collision{};
    const std::uint16_t result = TraceImpact(previousPosition, position, &hit, &collision, HitArea | HitDirect);
    if (result & TraceSurface) HitEffects(collision.Impact, collision, 6.0f);
    if (result != 0) {
        QueueRemoval();
        return;
    }
    LinkIntoGrid();
}

CUSTOMGRENADESHOT::CUSTOMGRENADESHOT(HOSTCONTEXT* context, std::span<const std::byte> record)
    : CUSTOMNETSHOT(context, RANGENETSHOT::Read(record), context ? context->time : 0.0f, ClassId) {}

void CUSTOMGRENADESHOT::Update(float, float dt) {
    if (IsFinished()) {
        QueueRemoval();
        return;
    }
    // Unlike in GRENADE, a dt of 0 does not skip the step: a trace without length is still made,
    // and a spent fuse still sets the grenade off. The whole frame is flown as one step without
    // sub-steps.
    if (!std::isfinite(dt) || dt < 0.0f) dt = 0.0f;
    BeginStep();
    fuse -= dt;
    const bool burning = fuse > 0.001f;
    velocity.Y -= GRENADE::Gravity * dt;
    float left = dt;
    kvVector3 start = position;
    kvVector3 end = start;
    BASEWORLDACTOR* hit = nullptr;
    kvCollisionInfo collision{};
    std::uint16_t result = 0;
    bool explode = false;
    bool areaDone = false;  // the trace that ended the step already dealt the blast
    for (int bounce = 0; bounce < 5; ++bounce) {
        end = rangenetshot_Add(start, velocity, left);
        hit = nullptr;
        collision = {};
        // HitArea is passed in both cases, so this trace may deal the blast itself; HitInert marks
        // a fuse that still burns. The flag areaDone records which case occurred.
        result = TraceImpact(start, end, &hit, &collision, burning ? (HitArea | HitInert) : HitArea);
        if (result & TraceAbsorbed) {
            QueueRemoval();
            return;
        }
        if (result == 0) break;
        // With the fuse spent any contact ends the flight, walls included. While it burns, only
        // actors and floors do, and other surfaces make the grenade bounce as in GRENADE.
        if (!burning || (result & TraceActor) || collision.PlaneNormal.Y > FloorNormalY) {
            end = collision.Impact;
            explode = true;
            // The spent fuse's trace is live, and a floor makes even the burning one's live.
            areaDone = !burning || collision.PlaneNormal.Y > FloorNormalY;
            break;
        }
        const float used = rangenetshot_UsedFraction(start, end, collision.Impact);
        kvVector3 reflected{0, 0, 0};
        ClipVectorToPlane(&velocity, &collision.PlaneNormal, &reflected, 2.0f);
        velocity = {reflected.X * 0.5f, reflected.Y * 0.3f, reflected.Z * 0.5f};
        start = rangenetshot_Add(collision.Impact, collision.PlaneNormal, 1.0f);
        end = start;
        left -= used * left;
        result = 0;
    }
    // A fuse that runs out in free flight has no hit to set the flag, so the burst is forced here
    // at the end of the way flown.
    if (!burning) explode = true;
    if (!explode) {
        position = end;
        SetClock(GetClock() + dt);
        LinkIntoGrid();
        return;
    }
    // Once per explosion: not again where the trace has already dealt it.
    if (!areaDone) {
        // Two cases get here: the fuse ran out without a contact, or a burning grenade struck an
        // actor on a side that does not count as floor. If the shooter is no longer found, the
        // damage is dealt without an applier.
        BASEWORLDACTOR* shooter = GetShooter();
        Explode(end, shooter ? GetApplier(shooter) : nullptr);
    }
    if (EffectsOn()) {
        if ((result & 7) == TraceSurface) Scorch(end, collision.PlaneNormal, 50.5f);
        HitEffects(end, collision, 11.0f);
    }
    position = end;
    QueueRemoval();
}
