/*
 * Walks a ray through the BSP trees of a world's models and reports the nearest crossing into
 * solid. RayTest_World passes the query to LightRaysModels, which moves the ray into each model's
 * space, descends that model's tree with LightRaysNode and asks LightRaysSeeThrough whether the
 * face at the crossing lets the ray go on. The result record is input as well as output: its Point
 * is the end of the ray, so it must come prepared by kvWorld_RayTestResultFor, and each accepted
 * hit shortens the ray for the models after it.
 */
#include "engine/World/lightrays.h"

#include <algorithm>
#include <cmath>

#include "engine/World/kbsp.h"
#include "engine/World/world.h"

namespace {

// Texture-info flags a query may see through.
constexpr std::int32_t LightRaysSkyFace = 0x4;
constexpr std::int32_t LightRaysTranslucentFace = 0x10;

// Types 0 to 2 are planes across one axis, so a single component gives the distance; every other
// type needs the full dot product. Positive means in front of the plane.
float LightRaysDistance(const GFX_Plane& plane, const kvVector3& p) {
    switch (plane.Type) {
        case 0: return p.X - plane.Dist;
        case 1: return p.Y - plane.Dist;
        case 2: return p.Z - plane.Dist;
        default: return plane.Normal.X * p.X + plane.Normal.Y * p.Y + plane.Normal.Z * p.Z - plane.Dist;
    }
}

kvVector3 LightRaysLerp(const kvVector3& a, const kvVector3& b, float f) {
    return {a.X + (b.X - a.X) * f, a.Y + (b.Y - a.Y) * f, a.Z + (b.Z - a.Z) * f};
}

// True when a..b reaches a solid or window leaf; the first crossing into it is recorded in
// the result. The depth is bounded by the node count so that a cycle in bad data ends.
bool LightRaysNode(const KBSP_Data& bsp, kvWorld_RayTestResult& result, const kvVector3& a, const kvVector3& b,
                   std::int32_t node, std::int32_t depth) {
    // Negative children are leaves: -1 is leaf 0, -5 is leaf 4. A leaf only sets Point, not Hit,
    // because only the parent knows where the ray crossed into it.
    if (node < 0) {
        const std::int64_t leaf = -(static_cast<std::int64_t>(node) + 1);
        if (!bsp.GFXLeafs || leaf >= bsp.NumGFXLeafs) return false;
        if (!(bsp.GFXLeafs[leaf].Contents & 0x3)) return false;
        result.Point = b;
        return true;
    }
    if (!bsp.GFXNodes || node >= bsp.NumGFXNodes || depth > bsp.NumGFXNodes) return false;
    const GFX_Node& n = bsp.GFXNodes[node];
    if (!bsp.GFXPlanes || n.PlaneNum < 0 || n.PlaneNum >= bsp.NumGFXPlanes) return false;
    const GFX_Plane& plane = bsp.GFXPlanes[n.PlaneNum];
    const float da = LightRaysDistance(plane, a);
    const float db = LightRaysDistance(plane, b);
    if (da >= 0.0f && db >= 0.0f) return LightRaysNode(bsp, result, a, b, n.Children[0], depth + 1);
    if (da < 0.0f && db < 0.0f) return LightRaysNode(bsp, result, a, b, n.Children[1], depth + 1);

    // The ends lie on different sides here, so da - db cannot be zero and f stays within 0..1.
    // With da = 3 and db = -1 the plane is met at f = 0.75.
    const float f = da / (da - db);
    const kvVector3 m = LightRaysLerp(a, b, f);
    const int near = da < 0.0f ? 1 : 0;
    // The half nearer to a is walked first, so the first solid met is the nearest one. Its
    // fraction is relative to a..m and is scaled by f to fit a..b.
    if (LightRaysNode(bsp, result, a, m, n.Children[near], depth + 1)) {
        result.Fraction *= f;
        return true;
    }
    if (!LightRaysNode(bsp, result, m, b, n.Children[1 - near], depth + 1)) return false;
    // Hit is already set when the crossing lies deeper in the far half; its fraction is then
    // mapped from m..b to a..b, so 0.4 beyond a split at 0.5 becomes 0.7. Otherwise the far half
    // starts in solid right at this plane, and this node is the crossing.
    if (result.Hit) {
        result.Fraction = (1.0f - f) * result.Fraction + f;
    } else {
        result.Point = m;
        result.Node = node;
        result.Hit = 1;
        result.Fraction = f;
    }
    return true;
}

// The first face of the node whose corners' box, widened by one unit, holds the point.
const GFX_Face* LightRaysFaceAt(const KBSP_Data& bsp, std::int32_t node, const kvVector3& p) {
    if (node < 0 || node >= bsp.NumGFXNodes || !bsp.GFXFaces || !bsp.GFXVertIndexList || !bsp.GFXVerts) return nullptr;
    const GFX_Node& n = bsp.GFXNodes[node];
    for (std::int32_t i = 0; i < n.NumFaces; ++i) {
        const std::int64_t index = static_cast<std::int64_t>(n.FirstFace) + i;
        if (index < 0 || index >= bsp.NumGFXFaces) break;
        const GFX_Face& face = bsp.GFXFaces[index];
        if (face.NumVerts <= 0) continue;
        kvVector3 lo{3.4e38f, 3.4e38f, 3.4e38f}, hi{-3.4e38f, -3.4e38f, -3.4e38f};
        bool inside = true;
        for (std::int32_t v = 0; v < face.NumVerts && inside; ++v) {
            const std::int64_t at = static_cast<std::int64_t>(face.FirstVert) + v;
            if (at < 0 || at >= bsp.NumGFXVertIndexList) inside = false;
            const std::int32_t vert = inside ? bsp.GFXVertIndexList[at] : -1;
            if (vert < 0 || vert >= bsp.NumGFXVerts) inside = false;
            if (!inside) break;
            const kvVector3& c = bsp.GFXVerts[vert];
            lo = {std::min(lo.X, c.X), std::min(lo.Y, c.Y), std::min(lo.Z, c.Z)};
            hi = {std::max(hi.X, c.X), std::max(hi.Y, c.Y), std::max(hi.Z, c.Z)};
        }
        // One bad vertex index rules out the whole face, since its box would be incomplete.
        if (!inside) continue;
        // A face lying across an axis has a box without thickness, so the extra unit lets a
        // crossing point with rounding error still match.
        if (p.X >= lo.X - 1 && p.X <= hi.X + 1 && p.Y >= lo.Y - 1 && p.Y <= hi.Y + 1 && p.Z >= lo.Z - 1 &&
            p.Z <= hi.Z + 1)
            return &face;
    }
    return nullptr;
}

bool LightRaysSeeThrough(const KBSP_Data& bsp, std::uint32_t flags, std::int32_t node, const kvVector3& p) {
    // Without either see-through bit the face search is skipped. A crossing where no face or
    // texture info is found counts as opaque.
    if (!(flags & 0xC0)) return false;
    const GFX_Face* face = LightRaysFaceAt(bsp, node, p);
    if (!face || !bsp.GFXTexInfo || face->TexInfo < 0 || face->TexInfo >= bsp.NumGFXTexInfo) return false;
    const std::int32_t tex = bsp.GFXTexInfo[face->TexInfo].Flags;
    return ((tex & LightRaysSkyFace) && (flags & 0x80)) || ((tex & LightRaysTranslucentFace) && (flags & 0x40));
}

// Models turn about their pivot, so the point is taken relative to it before the inverse transform
// and moved back after. LightRaysToWorld undoes this in the same way with the forward transform.
kvVector3 LightRaysToModel(const kvWorld_Model* model, const kvVector3& p) {
    if (!model) return p;
    const kvVector3 local{p.X - model->Pivot.X, p.Y - model->Pivot.Y, p.Z - model->Pivot.Z};
    kvVector3 out;
    kvTransform_InverseTransformPoint(&model->Transform, &local, &out);
    return {out.X + model->Pivot.X, out.Y + model->Pivot.Y, out.Z + model->Pivot.Z};
}

kvVector3 LightRaysToWorld(const kvWorld_Model* model, const kvVector3& p) {
    if (!model) return p;
    const kvVector3 local{p.X - model->Pivot.X, p.Y - model->Pivot.Y, p.Z - model->Pivot.Z};
    kvVector3 out;
    kvTransform_TransformPoint(&model->Transform, &local, &out);
    return {out.X + model->Pivot.X, out.Y + model->Pivot.Y, out.Z + model->Pivot.Z};
}

// The world's models in index order; each later model is tried against the nearest end
// found so far. Stands in for the collision module's model stage until that is in.
bool LightRaysModels(const kvWorld_RayTestQuery& query, kvWorld_RayTestResult& result) {
    if (!(query.Flags & 0x2) || !query.World || !query.World->BSPData) return false;
    const KBSP_Data& bsp = *query.World->BSPData;
    if (!bsp.GFXModels || bsp.NumGFXModels < 1) return false;
    const std::int32_t count = (query.Flags & 0x8) && bsp.NumGFXModels > 1 ? 1 : bsp.NumGFXModels;
    // The box spans the ray as it was on entry and is not narrowed after a hit, so it may let a
    // model through needlessly but does not drop one the shortened ray still reaches.
    const kvVector3 lo{std::min(query.Start.X, result.Point.X), std::min(query.Start.Y, result.Point.Y),
                       std::min(query.Start.Z, result.Point.Z)};
    const kvVector3 hi{std::max(query.Start.X, result.Point.X), std::max(query.Start.Y, result.Point.Y),
                       std::max(query.Start.Z, result.Point.Z)};
    bool hit = false;
    for (std::int32_t i = 0; i < count && i < kvWorld_MaxModels; ++i) {
        kvWorld_Model* model = query.World->BSP ? &query.World->BSP->Models[i] : nullptr;
        if (model && (model->WorldMins.X > hi.X || model->WorldMins.Y > hi.Y || model->WorldMins.Z > hi.Z ||
                      lo.X > model->WorldMaxs.X || lo.Y > model->WorldMaxs.Y || lo.Z > model->WorldMaxs.Z))
            continue;
        kvVector3 start = LightRaysToModel(model, query.Start);
        // The end is the nearest hit so far, which is why a later model can only replace it with a
        // closer one.
        const kvVector3 end = LightRaysToModel(model, result.Point);
        // Each see-through face moves the start at least a unit on, so this ends.
        for (std::int32_t guard = 0; guard < 4096; ++guard) {
            kvWorld_RayTestResult walk = kvWorld_RayTestResultFor(end);
            if (!LightRaysNode(bsp, walk, start, end, bsp.GFXModels[i].RootNode, 0)) break;
            // A walk can return true with Hit still 0: the ray began inside solid and no crossing
            // was recorded. It is then handled like a see-through face, and the ray steps on from
            // where that stretch of solid ended.
            if (walk.Hit && !LightRaysSeeThrough(bsp, query.Flags, walk.Node, walk.Point)) {
                result.Point = LightRaysToWorld(model, walk.Point);
                result.World = query.World;
                result.ModelPoint = walk.Point;
                result.Model = model;
                result.Fraction = walk.Fraction * result.Fraction;
                result.Node = walk.Node;
                result.Hit = 1;
                hit = true;
                break;
            }
            const kvVector3 left{end.X - walk.Point.X, end.Y - walk.Point.Y, end.Z - walk.Point.Z};
            const float e = kvVector3_Length(&left);
            // With less than a unit left, 1 / e would exceed 1 and put the new start beyond the
            // end. With e = 4 the factor is 0.25, exactly one unit. The negated test also stops on
            // a NaN length.
            if (!(e >= 1.0f)) break;
            start = LightRaysLerp(walk.Point, end, 1.0f / e);
        }
    }
    return hit;
}

// The terrain stages answer "nothing" until terrains are in.
bool LightRaysTerrainHeightField(const kvWorld_RayTestQuery&, kvWorld_RayTestResult&) { return false; }
bool LightRaysTerrainContent(const kvWorld_RayTestQuery&, kvWorld_RayTestResult&) { return false; }

}  // namespace

// Fraction begins at 1 because the walk multiplies into it; Node -1 and Hit 0 mean that no
// crossing has been found.
kvWorld_RayTestResult kvWorld_RayTestResultFor(const kvVector3& End) {
    return kvWorld_RayTestResult{End, nullptr, {}, nullptr, -1, 1.0f, 0};
}

// The ray runs from Query->Start to Result->Point; Query->End is not read here, so the caller must
// put it into the result first. Null arguments count as no hit.
bool RayTest_World(const kvWorld_RayTestQuery* Query, kvWorld_RayTestResult* Result) {
    if (!Query || !Result) return false;
    const bool models = LightRaysModels(*Query, *Result);
    const bool height = LightRaysTerrainHeightField(*Query, *Result);
    const bool content = LightRaysTerrainContent(*Query, *Result);
    return height || content ? true : models;
}
