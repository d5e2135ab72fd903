/*
 * Turns a bullet record into a beam whose end is fixed on construction: the target's aim point or
 * the full range, cut short by the first wall. The first Update traces along that line and hands a
 * hit to OnHit, and each Update takes time off the display countdown until removal is queued.
 * Meanwhile the leaves' PreRender draws from the same position and beamEnd, so picture and trace
 * share one line. Polygons leave through Queue, which picks either the sink shared by all stream
 * shots or the engine world.
 */
#include "worldactor/shot/streamshot.h"

#include <cmath>
#include <limits>

#include "definitions/texturerscmgr.h"
#include "engine/World/collision.h"
#include "engine/World/userpoly.h"
#include "gamebase/worldmgr.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "worldactor/shot/damageinfo.h"
#include "worldactor/shot/shotrandom.h"

namespace {

constexpr BYTE streamshot_DamageKind = 2;
constexpr std::int32_t streamshot_PolyFlags = 33;
constexpr float streamshot_LaserWidth = 9.0f;
constexpr float streamshot_BoltWidth = 3.5f;
constexpr float streamshot_GlowLarge = 2.2f, streamshot_GlowSmall = 1.15f;
constexpr float streamshot_NearAlpha = 120.0f;
constexpr std::int32_t streamshot_Jitter = 10;

STREAMSHOT::POLYSINK streamshot_Sink = nullptr;
void* streamshot_SinkUser = nullptr;

// Called in the delegating constructor's argument list, so a refused record throws before the SHOT
// base or any member is built.
SHOTBULLETRECORD streamshot_Read(SHOTRECORDBYTES record) {
    SHOTBULLETRECORD in;
    if (!ReadShotRecord(record, &in))
        throw EXCEPTION("SHOT : corrupt spawn record (%d bytes)", static_cast<int>(record.size()));
    return in;
}

std::int32_t streamshot_Truncate(float value) {
    if (!(value == value)) return 0;
    if (value >= 2147483520.0f) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0f) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

kvUserVertex streamshot_Vertex(const kvVector3& at, float u, float v, const float colour[3], float alpha) {
    return kvUserVertex{at.X, at.Y, at.Z, u, v, colour[0], colour[1], colour[2], alpha, 0};
}

}  // namespace

STREAMSHOT::STREAMSHOT(HOSTCONTEXT* context, SHOTRECORDBYTES record, float time, std::uint16_t shotId,
                       float displayTime)
    : STREAMSHOT(context, streamshot_Read(record), time, shotId, displayTime) {}

STREAMSHOT::STREAMSHOT(HOSTCONTEXT* context, const SHOTBULLETRECORD& in, float time, std::uint16_t shotId,
                       float displayTime)
    : SHOT(context, shotId, in.factor, in.damageId, in.weaponId),
      direction(in.direction),
      range(in.range),
      displayTime(displayTime),
      targetId(in.targetId),
      targetHeight(in.targetHeight) {
    position = in.start;
    SetRecordFlags(in.freeShot, in.secondFlag);
    SetClock(time);

    WORLDMGR* manager = context ? context->worldManager : nullptr;
    // The NoTarget test comes before the cast, so the marker is never looked up as an actor id.
    BASEWORLDACTOR* target =
        targetId != SHOTBULLETRECORD::NoTarget && manager ? manager->GetActor(static_cast<std::uint32_t>(targetId))
                                                          : nullptr;
    if (target) {
        const kvVector3& at = target->GetPosition();
        // The height byte counts steps of 3 units above the target's position: a height of 10 aims
        // 30 units up. Range plays no part on this path, so the beam reaches the target however
        // far away it is.
        beamEnd = kvVector3{at.X, at.Y + HeightUnit * static_cast<float>(targetHeight), at.Z};
        kvVector3 towards{beamEnd.X - position.X, beamEnd.Y - position.Y, beamEnd.Z - position.Z};
        // With the aim point exactly on the shot's start there is no direction to take, and the
        // one from the record stays.
        if (kvVector3_Normalize(&towards) > 0.0f) direction = towards;
    } else {
        // An id that no longer finds an actor is dropped too, so the shot carries on as an
        // untargeted one along the record's direction.
        targetId = SHOTBULLETRECORD::NoTarget;
        beamEnd = kvVector3{position.X + direction.X * range, position.Y + direction.Y * range,
                            position.Z + direction.Z * range};
    }
    // The beam stops at the first wall.
    if (kvWorld* world = EngineWorld()) {
        const kvVector3 boxMin{-BoxHalfSize, -BoxHalfSize, -BoxHalfSize};
        const kvVector3 boxMax{BoxHalfSize, BoxHalfSize, BoxHalfSize};
        kvCollisionInfo hit{};
        // Sweeps a box 4 units wide from start to end. Shortening beamEnd here also shortens the
        // trace in Update and the drawn beam, so a target behind the wall is not reached. Without
        // an engine world the end stays as computed.
        if (kvWorld_Collision(world, &boxMin, &boxMax, &position, &beamEnd, BoxContents, BoxCollide, BoxUsers, nullptr,
                              nullptr, &hit))
            beamEnd = hit.Impact;
    }
}

STREAMSHOT::~STREAMSHOT() {
    TEXTURERSCMGR* manager = context ? context->textureManager : nullptr;
    if (!manager) return;
    // Gives back one reference for each texture obtained; slots left null by TakeTextures hold
    // none.
    for (Texture& texture : textures)
        if (texture.bitmap) manager->ReleaseRef(texture.index, texture.bank);
}

void STREAMSHOT::TakeTextures() {
    TEXTURERSCMGR* manager = context ? context->textureManager : nullptr;
    if (!manager) return;
    const WORD keys[3][2] = {{8, 3}, {4, 4}, {9, 1}};
    for (int i = 0; i < 3; ++i) {
        Texture& texture = textures[i];
        texture.bitmap = static_cast<kvBitmap*>(manager->GetRef(keys[i][0], keys[i][1]));
        if (!texture.bitmap) continue;
        // A missing index is served by another texture of the bank: release that one.
        if (!manager->FindByResource(texture.bitmap, &texture.index, &texture.bank)) {
            // If the lookup fails, the requested pair is kept, so the destructor still has a key
            // to release the reference with.
            texture.index = keys[i][0];
            texture.bank = keys[i][1];
        }
    }
}

// The trace waits for the first Update and uses up pending whether or not it hits, so damage is
// dealt at most once. The countdown starts in that same call: 0.3 with steps of 0.125 leaves
// 0.175, then 0.05, then -0.075, and the third call queues the removal. Exactly zero still keeps
// the shot.
void STREAMSHOT::Update(float, float step) {
    if (pending) {
        BASEWORLDACTOR* hit = nullptr;
        kvCollisionInfo collision{};
        const std::uint16_t result = TraceImpact(position, beamEnd, &hit, &collision, 0);
        if (result != 0 && !(result & TraceAbsorbed)) OnHit(GetClock(), hit, &collision);
        pending = 0;
    }
    displayTime -= step;
    if (displayTime < 0.0f) QueueRemoval();
}

bool STREAMSHOT::OnHit(float time, BASEWORLDACTOR* hit, kvCollisionInfo* collision) {
    if (!hit || !collision || !info || !context || !context->worldManager) return true;
    // An actor that gets in the way stops the trace but takes no damage, and the intended target
    // behind it takes none either.
    if (static_cast<std::int32_t>(hit->GetId()) != targetId) return true;
    // The damage record is a local passed by address, so it must not be used after this call
    // returns.
    DAMAGEINFO damage(context, GetShooter(), weaponId, damageId, damageFactor, targetHeight, streamshot_DamageKind, 0);
    context->worldManager->ApplyGlobalForce(time, collision->Impact, nullptr, 1, streamshot_Truncate(info->mass), 0,
                                            hit, &damage);
    return true;
}

// Replaces the destination for every stream shot at once; a null sink returns to the engine queue.
// The user pointer is only stored, not owned.
void STREAMSHOT::SetPolySink(POLYSINK sink, void* user) {
    streamshot_Sink = sink;
    streamshot_SinkUser = user;
}

// Vertices belong to the caller's stack, so a sink that wants them later must copy them. The
// sink's answer is ignored here, and with neither sink nor world the polygon is dropped.
void STREAMSHOT::Queue(const kvUserVertex* vertices, std::int32_t count, kvBitmap* bitmap, std::int32_t kind,
                       float scale) {
    if (streamshot_Sink) {
        streamshot_Sink(streamshot_SinkUser, vertices, count, bitmap, kind, streamshot_PolyFlags, scale);
        return;
    }
    if (kvWorld* world = EngineWorld())
        kvWorld_QueueUserPoly(world, vertices, count, bitmap, kind, streamshot_PolyFlags, scale);
}

void STREAMSHOT::DrawGlows(const float colour[3]) {
    const kvUserVertex glow = streamshot_Vertex(beamEnd, 0, 0, colour, 255.0f);
    for (const float scale : {streamshot_GlowLarge, streamshot_GlowSmall})
        Queue(&glow, 1, textures[2].bitmap, kvUserPoly_Point, scale);
}

void STREAMSHOT::DrawBeam(const float colour[3], bool glows) {
    // The texture's 0,0 corner sits at the far end and 1,1 at the shot, where alpha drops from 255
    // to 120.
    const kvUserVertex line[2] = {streamshot_Vertex(beamEnd, 0, 0, colour, 255.0f),
                                  streamshot_Vertex(position, 1, 1, colour, streamshot_NearAlpha)};
    Queue(line, 2, textures[1].bitmap, kvUserPoly_Beam, streamshot_LaserWidth);
    if (glows) DrawGlows(colour);
}

LASERSHOT::LASERSHOT(HOSTCONTEXT* context, SHOTRECORDBYTES record, float time)
    : STREAMSHOT(context, record, time, FixedShotId, 0.3f) {
    TakeTextures();
}

void LASERSHOT::PreRender(float time, float step) {
    BASEWORLDACTOR::PreRender(time, step);
    if (!EffectsOn()) return;
    const float colour[3] = {255, 100, 100};
    DrawBeam(colour, true);
}

LIGHTNINGSHOT::LIGHTNINGSHOT(HOSTCONTEXT* context, SHOTRECORDBYTES record, float time)
    : STREAMSHOT(context, record, time, FixedShotId, 0.3f) {
    TakeTextures();
}

// Draws a straight beam, three jagged bolts over it and then the glows. DrawBeam is told to leave
// the glows out so that they come after the bolts and only once. That makes 1 + 3 * 8 + 2 = 27
// queued polygons a frame.
void LIGHTNINGSHOT::PreRender(float time, float step) {
    BASEWORLDACTOR::PreRender(time, step);
    if (!EffectsOn()) return;
    const float colour[3] = {200, 200, 255};
    DrawBeam(colour, false);
    kvVector3 along{beamEnd.X - position.X, beamEnd.Y - position.Y, beamEnd.Z - position.Z};
    const float length = kvVector3_Normalize(&along);
    const float piece = length / static_cast<float>(Segments);
    // The bolts are drawn from fresh random numbers on every call, so their shape changes from
    // frame to frame.
    SHOTVISUALRANDOM& random = SHOTVISUALRANDOM::Get();
    for (int bolt = 0; bolt < Bolts; ++bolt) {
        kvVector3 from = position;
        for (int segment = 1; segment <= Segments; ++segment) {
            // The last segment takes the exact end without jitter, so all bolts meet at beamEnd.
            kvVector3 to = beamEnd;
            if (segment < Segments) {
                // Inner joints are measured from the start along the straight line, so jitter does
                // not add up from joint to joint. With a length of 80 a piece is 10, and joint 3
                // lies 30 units out before its shift on each axis.
                const float reach = piece * static_cast<float>(segment);
                to = kvVector3{position.X + along.X * reach +
                                   static_cast<float>(random.Between(-streamshot_Jitter, streamshot_Jitter)),
                               position.Y + along.Y * reach +
                                   static_cast<float>(random.Between(-streamshot_Jitter, streamshot_Jitter)),
                               position.Z + along.Z * reach +
                                   static_cast<float>(random.Between(-streamshot_Jitter, streamshot_Jitter))};
            }
            const kvUserVertex line[2] = {streamshot_Vertex(from, 0, 0, colour, 255.0f),
                                          streamshot_Vertex(to, 1, 1, colour, 255.0f)};
            Queue(line, 2, textures[1].bitmap, kvUserPoly_Beam, streamshot_BoltWidth);
            // Starting the next segment at this joint keeps the bolt unbroken.
            from = to;
        }
    }
    DrawGlows(colour);
}
