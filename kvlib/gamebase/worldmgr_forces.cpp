// The world manager's world-wide services: pushing actors (global forces), decals,
// particles, short line traces, model moves that actors may veto, and named triggers.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/Engine/angles.h"
#include "engine/World/collision.h"
#include "engine/World/userpoly.h"
#include "engine/World/world.h"
#include "fx/particlesys.h"
#include "fx/worldgfx.h"
#include "fx/polyfxsys.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/componentfactory.h"
#include "gamebase/triggerlist.h"
#include "gamebase/worldgrid.h"
#include "gamebase/worldmgr.h"
#include "platform/win32/kernel.h"
#include "worldactor/shot/damageinfo.h"

namespace {

constexpr std::uint32_t worldmgr_forces_Contents = 67;
constexpr std::uint16_t worldmgr_forces_Untouchable = 0x31;  // type bits that forces never move
// Flag 1 alone tests no model in this engine, so the sight line would never be blocked:
// the models are tested as well.
constexpr std::int32_t worldmgr_forces_SightFlags = 1 | Collision_TestModels;
// With a linear share, a cut at 0.25 leaves out the outer quarter of the radius. At radius 200 an
// actor 150 away has a share of exactly 0.25 and is skipped too, as both callers compare with <=.
constexpr float worldmgr_forces_MinFalloff = 0.25f;
constexpr float worldmgr_forces_StrengthScale = 0.05f;
// Added to the actor's position before the sight test. The push direction and the distance use the
// same raised point, so the falloff is not measured to the actor's origin.
constexpr float worldmgr_forces_AimHeight = 30.0f;
// A single target within this distance is pushed at full share, with neither a sight test nor a
// falloff.
constexpr float worldmgr_forces_NearTarget = 25.0f;
constexpr std::uint32_t worldmgr_forces_DecalLifetime = 10000;
// Both the size of the vertex array in AddImpactDecal and the limit given to the clipper, which
// writes into that array. The two must stay equal or the clipper could run past its end.
constexpr std::int32_t worldmgr_forces_ClipMaximum = 20;
constexpr float worldmgr_forces_PI = 3.14159265358979f;
constexpr std::uint32_t worldmgr_forces_EffectCategory = 7;
constexpr std::uint32_t worldmgr_forces_EffectInterface = 7;
constexpr std::uint32_t worldmgr_forces_SoundFxType = 65554;
constexpr std::uint32_t worldmgr_forces_WreckType = 65556;

// A creation record laid out little-endian, pointers in 8-byte slots.
template <std::size_t N>
class worldmgr_forces_Record {
public:
    void U16(std::size_t at, std::uint16_t v) { Put(at, v, 2); }
    void Byte(std::size_t at, BYTE v) { bytes[at] = static_cast<std::byte>(v); }
    void F32(std::size_t at, float v) {
        std::uint32_t raw;
        std::memcpy(&raw, &v, sizeof raw);
        Put(at, raw, 4);
    }
    // Stores the address and not what it points to, so the caller's object must still be alive
    // when the factory reads the record. The slot is 8 bytes wide whatever the size of a pointer.
    void Pointer(std::size_t at, const void* p) { Put(at, reinterpret_cast<std::uintptr_t>(p), 8); }
    const std::byte* data() const { return bytes; }

private:
    // Writes the low byte first on any host, so 0x1234 at offset 0 becomes 0x34, 0x12. There is no
    // bounds check: at + n must not exceed N.
    void Put(std::size_t at, std::uint64_t v, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) bytes[at + i] = static_cast<std::byte>((v >> (8 * i)) & 0xFF);
    }
    // Zeroed at the start, so the gaps between fields, such as bytes 5 to 7 of the sound record,
    // reach the factory as zeros.
    std::byte bytes[N]{};
};

// The effect part of what the registry makes for the record; anything that is not an
// effect is freed rather than handed on as one.
template <std::size_t N>
WORLDGFX* worldmgr_forces_MakeEffect(HOSTCONTEXT* context, std::uint32_t typeId,
                                     const worldmgr_forces_Record<N>& record) {
    COMPONENT* made = CreateComponent(GetComponentFactory(), context, worldmgr_forces_EffectCategory, typeId, 0,
                                      static_cast<std::int32_t>(N), record.data(), 0.0f);
    if (!made) return nullptr;
    // The effect pointer is the only handle the caller gets. When the component has no such
    // interface nobody else would hold it, which is why it is deleted here.
    auto* effect = static_cast<WORLDGFX*>(made->QueryInterface(worldmgr_forces_EffectInterface));
    if (!effect) delete made;
    return effect;
}

kvVector3 worldmgr_forces_Add(const kvVector3& a, const kvVector3& b, float scale) {
    return {a.X + b.X * scale, a.Y + b.Y * scale, a.Z + b.Z * scale};
}

bool worldmgr_forces_Blocked(kvWorld* world, const kvVector3& from, const kvVector3& to) {
    // Without a world there is nothing to block the line, so forces still work.
    if (!world) return false;
    kvCollisionInfo hit{};
    // No box is given, so this tests a bare line, unlike TraceLine, which sweeps a small box.
    return kvWorld_Collision(world, nullptr, nullptr, &from, &to, worldmgr_forces_Contents, worldmgr_forces_SightFlags,
                             0xFFFFFFFFu, nullptr, nullptr, &hit);
}

// Reports a blocked sight line. The form names the overload that gave up: "Radius" for the area
// push, "Target" for the single one.
void worldmgr_forces_Debug(const char* form, const kvVector3& a, const kvVector3& b) {
    char line[256];
    std::snprintf(line, sizeof line, "WORLDMGR::ApplyGlobalForce() - %s - Collision failed! Position (%0.3f, %0.3f, "
                                     "%0.3f) Target (%0.3f, %0.3f, %0.3f)\n",
                  form, a.X, a.Y, a.Z, b.X, b.Y, b.Z);
    OutputDebugStringA(line);
}

// The share of the force at distance: 1 at the centre, 0 at the radius and beyond (an
// actor past the radius is never pushed harder than one inside it).
float worldmgr_forces_Falloff(float radius, float distance) {
    // The radius is tested first, which also keeps the division below from dividing by zero.
    if (radius <= 0.0f || distance >= radius) return 0.0f;
    // At radius 200 and distance 50 this is 150 / 200 = 0.75.
    return std::fabs((radius - distance) / radius);
}

// The rotated side and up axes of a decal facing along the normal.
void worldmgr_forces_DecalAxes(const kvVector3& normal, float angle, kvVector3* a, kvVector3* b) {
    kvVector3 side{}, up{};
    // Gives two axes lying in the surface. The turn below mixes only these two, so the decal stays
    // flat on the surface at any angle.
    GetPerpendicularAxes(&normal, &side, &up);
    // The angle comes in degrees. At 90 the results are a = up and b = -side.
    const float theta = angle * worldmgr_forces_PI / 180.0f;
    const float c = std::cos(theta), s = std::sin(theta);
    *a = {side.X * c + up.X * s, side.Y * c + up.Y * s, side.Z * c + up.Z * s};
    *b = {-side.X * s + up.X * c, -side.Y * s + up.Y * c, -side.Z * s + up.Z * c};
}

// The four corners in order: +A+B, -A+B, -A-B, +A-B.
void worldmgr_forces_Corners(const kvVector3& centre, const kvVector3& a, const kvVector3& b, float w, float h,
                             kvUserVertex out[4]) {
    // Neighbouring entries differ in one sign only, so the corners run around the edge and form a
    // proper polygon. The texture coordinate tables of the callers are indexed in this same order
    // and must change with it.
    const float signs[4][2] = {{1, 1}, {-1, 1}, {-1, -1}, {1, -1}};
    for (int i = 0; i < 4; ++i) {
        const kvVector3 p = worldmgr_forces_Add(worldmgr_forces_Add(centre, a, w * signs[i][0]), b, h * signs[i][1]);
        // Clears the whole vertex, texture coordinates and colour included, so callers must fill
        // those in after this call and not before.
        out[i] = {};
        out[i].X = p.X;
        out[i].Y = p.Y;
        out[i].Z = p.Z;
    }
}

void worldmgr_forces_Shift(kvUserVertex& vertex, const kvVector3& normal, float distance) {
    vertex.X += normal.X * distance;
    vertex.Y += normal.Y * distance;
    vertex.Z += normal.Z * distance;
}

// Little-endian fields of the particle decal record, bounds checked by the caller.
std::uint16_t worldmgr_forces_U16(const BYTE* bytes, int at) {
    // Both bytes are widened to int before the shift, so the high byte is not lost: 0x34, 0x12
    // gives 0x1234.
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
float worldmgr_forces_F32(const BYTE* bytes, int at) {
    // Each byte is made unsigned 32-bit first, since a byte of 0x80 or more shifted by 24 would
    // not fit a signed int.
    const std::uint32_t bits = static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
                               static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
                               static_cast<std::uint32_t>(bytes[at + 3]) << 24;
    float value;
    // Copies the bit pattern; a cast would convert the integer's value instead.
    std::memcpy(&value, &bits, 4);
    return value;
}
kvVector3 worldmgr_forces_Vector(const BYTE* bytes, int at) {
    return {worldmgr_forces_F32(bytes, at), worldmgr_forces_F32(bytes, at + 4), worldmgr_forces_F32(bytes, at + 8)};
}

// Cuts the quad back to the surface it lies on around the centre.
// The engine reads the 40-byte vertices from their leading position.
std::int32_t worldmgr_forces_Clip(kvWorld* world, kvUserVertex* vertices, std::int32_t count, const kvVector3* centre,
                                  float radius) {
    // The cast holds only while X, Y and Z are the first members of kvUserVertex. The polygon is
    // cut in place and the result is its new vertex count.
    return kvWorld_ClipDecalPolygon(world, reinterpret_cast<kvVector3*>(vertices), count, worldmgr_forces_ClipMaximum,
                                    centre, radius);
}

}  // namespace

// Pushes the actors around a point, each by its own distance. The result is true whether or not
// anybody was pushed, and the unnamed parameters have no effect.
bool WORLDMGR::ApplyGlobalForce(float, const kvVector3& point, const kvVector3*, std::int32_t, std::int32_t force,
                                std::int32_t radius, DAMAGEINFO* damage) {
    if (!grid || radius <= 0) return true;
    const float range = static_cast<float>(radius);
    // Room for 32 actors; whatever the grid finds beyond that gets no push from this call.
    WORLDGRIDWA* found[32];
    const int count = grid->FindActorsSorted(point, 0, range, found, 32);
    for (int i = 0; i < count; ++i) {
        // A grid entry's owner need not be a BASEWORLDACTOR; the cast gives null for the others
        // and they are passed over.
        auto* actor = dynamic_cast<BASEWORLDACTOR*>(found[i]->owner);
        // One matching type bit is enough to exempt an actor.
        if (!actor || (actor->GetTypeMask() & worldmgr_forces_Untouchable)) continue;
        kvVector3 aim = actor->GetPosition();
        aim.Y += worldmgr_forces_AimHeight;
        if (worldmgr_forces_Blocked(engineWorld, aim, point)) {
            worldmgr_forces_Debug("Radius", point, aim);
            continue;
        }
        // Points from the centre of the force to the actor, so the push goes outwards.
        kvVector3 direction{aim.X - point.X, aim.Y - point.Y, aim.Z - point.Z};
        // One call gives both the unit direction and the distance that the falloff needs.
        const float length = kvVector3_Normalize(&direction);
        const float falloff = worldmgr_forces_Falloff(range, length);
        if (falloff <= worldmgr_forces_MinFalloff) continue;
        // The share scales the strength and the direction alike. Force 100 at half the radius
        // gives a strength of 100 * 0.5 * 0.05 = 2.5 and a direction of length 0.5.
        DAMAGEMSG record{0.0f, static_cast<float>(force) * falloff * worldmgr_forces_StrengthScale,
                         {direction.X * falloff, direction.Y * falloff, direction.Z * falloff}, falloff, damage};
        // The record lives on the stack for this call only; a handler that needs it later has to
        // copy it.
        actor->ProcessMessage(DAMAGEMSG::Code, sizeof record, &record);
    }
    return true;
}

std::int32_t WORLDMGR::ApplyGlobalForce(float, const kvVector3& point, const kvVector3*, std::int32_t,
                                        std::int32_t force, std::int32_t radius, BASEWORLDACTOR* target,
                                        DAMAGEINFO* damage) {
    // 0 also comes back when the target is hidden or too far away for its share. Otherwise the
    // result is the target's own answer to the message.
    if (!target || (target->GetTypeMask() & worldmgr_forces_Untouchable)) return 0;
    const kvVector3& origin = target->GetPosition();
    kvVector3 v{origin.X - point.X, origin.Y - point.Y, origin.Z - point.Z};
    // Stays 1 for a near target and for radius 0. Here radius 0 means no falloff, whereas the area
    // overload does nothing with it.
    float share = 1.0f;
    if (kvVector3_Length(&v) > worldmgr_forces_NearTarget) {
        // Both start as null so that a target without bounds gets height 0; the sight lines then
        // aim at its origin.
        kvVector3* minimum = nullptr;
        kvVector3* maximum = nullptr;
        target->GetBounds(&minimum, &maximum);
        const float height = (minimum && maximum) ? maximum->Y - minimum->Y : 0.0f;
        kvVector3 aim = origin;
        aim.Y += height * 0.5f;
        // The first try aims at the middle of the target and the second at 95 percent of its
        // height. A target 100 high is tested at 50 and then at 95, so one standing behind low
        // cover is still reached.
        if (worldmgr_forces_Blocked(engineWorld, point, aim)) {
            aim.Y += height * 0.45f;
            if (worldmgr_forces_Blocked(engineWorld, point, aim)) {
                worldmgr_forces_Debug("Target", point, aim);
                return 0;
            }
        }
        if (radius != 0) {
            // The distance is that to the target's origin, not to the point the sight line aimed
            // at.
            const float length = kvVector3_Normalize(&v);
            share = worldmgr_forces_Falloff(static_cast<float>(radius), length);
            if (share <= worldmgr_forces_MinFalloff) return 0;
        }
    }
    DAMAGEMSG record{0.0f, static_cast<float>(force) * share * worldmgr_forces_StrengthScale,
                     {v.X * share, v.Y * share, v.Z * share}, share, damage};
    return target->ProcessMessage(DAMAGEMSG::Code, sizeof record, &record);
}

// Splits a convex polygon into fans of three or four vertices that all share vertex 0. With six
// vertices the fans are 0,1,2,3 and 0,3,4,5; with five the second is 0,3,4.
int WORLDMGR::DecalFans(std::int32_t count, std::int32_t first[4], std::int32_t size[4]) {
    // Fewer than three vertices make no polygon, so a decal that was clipped away entirely adds
    // nothing.
    int polys = count > 2 ? (count - 1) / 2 : 0;
    // Four is the length of the caller's arrays; four fans cover vertices 0 to 9.
    if (polys > 4) polys = 4;
    for (int i = 0; i < polys; ++i) {
        // Each fan starts at the last vertex of the one before, so that no gap opens between them.
        first[i] = 2 * i + 1;
        const std::int32_t rest = count - first[i];
        // The shared vertex 0 plus up to three of those left.
        size[i] = 1 + (rest < 3 ? rest : 3);
    }
    return polys;
}

bool WORLDMGR::AddImpactDecal(kvBitmap* texture, float halfWidth, float halfHeight, const kvVector3& centre,
                              const kvVector3& normal, BYTE twoSided, float angle, BYTE singleQuad, float alpha) {
    // With effects off this still answers true, so the result does not tell whether a decal was
    // made.
    if (!effectsOn || !polyEffects) return true;
    kvVector3 a{}, b{};
    worldmgr_forces_DecalAxes(normal, angle, &a, &b);
    // Sinks the quad two units behind the surface so that the clipper works on it inside the
    // solid. The shifts further down bring the vertices out again.
    const kvVector3 moved = worldmgr_forces_Add(centre, normal, -2.0f);
    // Only four entries are filled now; the clipper may return more vertices in the same array.
    kvUserVertex quad[worldmgr_forces_ClipMaximum]{};
    worldmgr_forces_Corners(moved, a, b, halfWidth, halfHeight, quad);
    const float uv[4][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
        quad[i].U = uv[i][0];
        quad[i].V = uv[i][1];
        quad[i].Red = quad[i].Green = quad[i].Blue = 255.0f;
        quad[i].Alpha = alpha;
    }

    // The poly effects take the two-sided flag as the poly type (its render flags) and
    // the last argument as the permanent flag: single quads stay, clipped ones retire.
    if (singleQuad) {
        auto* record = new POLYFXRECORD;
        record->texture = texture;
        record->vertexCount = 4;
        for (int i = 0; i < 4; ++i) {
            record->vertices[i] = quad[i];
            // Undoes the sinking exactly: a single quad ends up on the plane through the given
            // centre.
            worldmgr_forces_Shift(record->vertices[i], normal, 2.0f);
        }
        polyEffects->AddPolyFx(twoSided, worldmgr_forces_DecalLifetime, record, singleQuad);
        return true;
    }

    std::int32_t count = 4;
    // The radius is never less than the distance to a corner: half sizes 8 and 6 put the corners
    // 10 away and give a radius of 14. Without a world the quad stays whole.
    if (engineWorld) count = worldmgr_forces_Clip(engineWorld, quad, 4, &moved, halfWidth + halfHeight);
    // Keeps the vertex indices of the fans inside the array, whatever count the clipper reports.
    if (count > worldmgr_forces_ClipMaximum) count = worldmgr_forces_ClipMaximum;
    std::int32_t first[4], size[4];
    const int polys = DecalFans(count, first, size);
    for (int p = 0; p < polys; ++p) {
        auto* record = new POLYFXRECORD;
        record->texture = texture;
        record->vertexCount = size[p];
        for (std::int32_t v = 0; v < size[p]; ++v) {
            // Vertex 0 is the shared one and the rest follow from first[p]. For the fan with first
            // 3 this reads 0, 3, 4, 5.
            record->vertices[v] = quad[v == 0 ? 0 : first[p] + v - 1];
            // Half a unit more than the decal was sunk, so clipped pieces lie just in front of the
            // surface and do not fight with it for depth.
            worldmgr_forces_Shift(record->vertices[v], normal, 2.5f);
        }
        polyEffects->AddPolyFx(twoSided, worldmgr_forces_DecalLifetime, record, 0);
    }
    return true;
}

// The result does not report success: it is true with effects off and false otherwise, even after
// a decal was made.
bool WORLDMGR::AddDecal(std::uint32_t kind, const void* record, std::int32_t size) {
    if (!effectsOn) return true;
    if (kind == DecalQuad && record && polyEffects) {
        const auto& decal = *static_cast<const DecalRecord*>(record);
        // These three pointers are read below. The texture is only passed on, so it is not checked
        // here.
        if (!decal.position || !decal.normal || !decal.colour) return false;
        kvVector3 a{}, b{};
        worldmgr_forces_DecalAxes(*decal.normal, decal.angle, &a, &b);
        auto* made = new POLYFXRECORD;
        made->texture = decal.texture;
        made->vertexCount = 4;
        // Unlike an impact decal this quad is neither sunk nor clipped; it is centred on the given
        // position as it is.
        worldmgr_forces_Corners(*decal.position, a, b, decal.halfWidth, decal.halfHeight, made->vertices);
        // The record picks a window of the texture: uStart 0.25 with uSize 0.5 covers 0.25 to
        // 0.75.
        const float uv[4][2] = {{decal.uStart, decal.vStart},
                                {decal.uStart, decal.vStart + decal.vSize},
                                {decal.uStart + decal.uSize, decal.vStart + decal.vSize},
                                {decal.uStart + decal.uSize, decal.vStart}};
        for (int i = 0; i < 4; ++i) {
            made->vertices[i].U = uv[i][0];
            made->vertices[i].V = uv[i][1];
            made->vertices[i].Red = decal.colour->X;
            made->vertices[i].Green = decal.colour->Y;
            made->vertices[i].Blue = decal.colour->Z;
            made->vertices[i].Alpha = decal.alpha;
        }
        polyEffects->AddPolyFx(decal.twoSided, worldmgr_forces_DecalLifetime, made, 1);
    } else if (kind == DecalParticle && record && particles) {
        // A short record is refused rather than read past its end.
        if (size < DecalParticleSize) {
            OutputDebugStringA("WORLDMGR::AddDecal() - particle decal record too short\n");
            return false;
        }
        // Position is at 0, velocity at 12, kind at 24, texture at 26, colour from 28, size at 44,
        // lifetime at 48 and the flag byte at 50. DecalParticleSize must therefore be at least 51.
        // Reading byte by byte also works for an unaligned record.
        const auto* bytes = static_cast<const BYTE*>(record);
        const float colour[4] = {worldmgr_forces_F32(bytes, 28), worldmgr_forces_F32(bytes, 32),
                                 worldmgr_forces_F32(bytes, 36), worldmgr_forces_F32(bytes, 40)};
        particles->AddParticle(worldmgr_forces_U16(bytes, 24), worldmgr_forces_U16(bytes, 26),
                               worldmgr_forces_Vector(bytes, 0), worldmgr_forces_Vector(bytes, 12), colour,
                               worldmgr_forces_F32(bytes, 44), worldmgr_forces_U16(bytes, 48), bytes[50] ? 32u : 0u,
                               0.0f);
    }
    return false;
}

bool WORLDMGR::AddParticle(std::uint16_t kind, std::uint16_t texture, const kvVector3& position,
                           const kvVector3& velocity, const float colour[4], float size, std::uint32_t lifetime,
                           std::uint32_t flags, float lightRadius) {
    // Depends on the particle system alone and not on effectsOn, which the decals do check.
    if (particles) particles->AddParticle(kind, texture, position, velocity, colour, size, lifetime, flags, lightRadius);
    return true;
}

bool WORLDMGR::AddParticles(std::uint16_t kind, const kvVector3& position, const kvVector3& velocity,
                            const float colour[4], float size, std::uint32_t lifetime, float lightRadius) {
    if (particles) particles->AddParticleOfKind(kind, position, velocity, colour, size, lifetime, lightRadius);
    return true;
}

// The direction is used as given, so it must have unit length for length to be a distance in world
// units. The result is true with or without a hit.
bool WORLDMGR::TraceLine(const kvVector3& start, const kvVector3& direction, float length, kvVector3* end) {
    kvVector3 target = worldmgr_forces_Add(start, direction, length);
    if (engineWorld) {
        // The sweep uses a box two units wide, so it also stops at things a bare line would just
        // miss.
        const kvVector3 minimum{-1, -1, -1}, maximum{1, 1, 1};
        kvCollisionInfo hit{};
        // On a hit the end becomes the midpoint between start and impact, not the impact itself:
        // start 0 and impact 100 give 50. That keeps the end well clear of the surface.
        if (kvWorld_Collision(engineWorld, &minimum, &maximum, &start, &target, worldmgr_forces_Contents, 2,
                              0xFFFFFFFFu, nullptr, nullptr, &hit))
            target = {(start.X + hit.Impact.X) * 0.5f, (start.Y + hit.Impact.Y) * 0.5f,
                      (start.Z + hit.Impact.Z) * 0.5f};
    }
    if (end) *end = target;
    return true;
}

// Moves a model unless an actor objects. A given decider is the only one asked; without one the
// actors near the destination are.
bool WORLDMGR::TryMoveModel(const kvTransform& transform, kvWorld_Model* model, BASEWORLDACTOR* mover,
                            BASEWORLDACTOR* decider) {
    if (!model) return false;
    bool allowed = true;
    if (decider) {
        ModelMoveQuery query{mover, &transform, model, 0};
        // The decider blocks the move only by both handling the message and setting blocked; no
        // answer counts as consent.
        if (decider->ProcessMessage(22, sizeof query, &query) && query.blocked) allowed = false;
    } else {
        kvVector3 pivot{0, 0, 0};
        if (engineWorld) kvWorld_GetModelPivot(engineWorld, model, &pivot);
        // The pivot plus the new translation is where the model would end up, and the actors'
        // distances are measured from there.
        pivot = worldmgr_forces_Add(pivot, transform.Translation, 1.0f);
        ForEachActor([&](BASEWORLDACTOR* actor) {
            kvVector3 at{0, 0, 0};
            // An actor that does not answer with a position cannot be placed and is not asked.
            if (!actor->ProcessMessage(10, sizeof at, &at)) return;
            // The sum of the axis distances, not the straight line: an actor 100 away on each axis
            // reaches 300 and is left out, although it is only about 173 away.
            if (std::fabs(at.X - pivot.X) + std::fabs(at.Y - pivot.Y) + std::fabs(at.Z - pivot.Z) >= 300.0f) return;
            ModelMoveQuery query{mover, &transform, model, 0};
            if (actor->ProcessMessage(22, sizeof query, &query)) allowed = query.blocked == 0;
        });
    }
    // Without a world the result can still be true while nothing moves.
    if (allowed && engineWorld) kvWorld_SetModelTransform(model, &transform);
    return allowed;
}

bool WORLDMGR::FireTrigger(float time, BASEWORLDACTOR* camera, const char* text) {
    // The list does the work; the result is false whether or not a trigger fired.
    if (triggers) triggers->Fire(time, camera, text);
    return false;
}

WORLDGFX* CreateSoundFx(HOSTCONTEXT* context, std::uint16_t soundId, std::uint16_t soundGroup, BYTE positional,
                        const kvVector3* position, float range, BYTE loop, float volume, float pitch) {
    worldmgr_forces_Record<32> record;
    record.U16(0, soundId);
    record.U16(2, soundGroup);
    record.Byte(4, positional);
    // Starts at 8 and not at 5 to keep the pointer aligned on 8 bytes.
    record.Pointer(8, position);
    record.F32(16, range);
    record.Byte(20, loop);
    record.F32(24, volume);
    record.F32(28, pitch);
    return worldmgr_forces_MakeEffect(context, worldmgr_forces_SoundFxType, record);
}

WORLDGFX* CreateWreckActor(HOSTCONTEXT* context, std::uint16_t model, const kvVector3* position,
                           const kvVector3* velocity, float pitch, float yaw, float scale) {
    // The last field ends at byte 36; the remaining four stay zero and round the record up to a
    // multiple of 8, and the factory is told 40 as its size.
    worldmgr_forces_Record<40> record;
    record.U16(0, model);
    record.Pointer(8, position);
    record.Pointer(16, velocity);
    record.F32(24, pitch);
    record.F32(28, yaw);
    record.F32(32, scale);
    return worldmgr_forces_MakeEffect(context, worldmgr_forces_WreckType, record);
}
