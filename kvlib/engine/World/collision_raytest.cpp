// The ray tests of actor lighting through a world's models, with see-through faces.
#include <algorithm>
#include <cmath>

#include "engine/Terrain/terrain.h"
#include "engine/World/collision.h"
#include "engine/World/collision_local.h"
#include "engine/World/world.h"

namespace {

// A ray that keeps meeting see-through faces restarts one unit further each time; bad data
// cannot keep it going longer than this.
constexpr int RayTestMaxRestarts = 100000;

// Recurses from a towards b: the child on a's side is walked before the other, so the nearer part
// of the segment is settled first. True means a leaf with contents bit 0 or 1 was reached, but
// r.Hit is set only when such a leaf was found beyond a split. True with r.Hit still 0 means that
// a itself lies in one, and r.Point is then where the segment leaves that leaf, or b.
bool RayTestWalk(const KBSP_Data& bsp, RayTest_Result& r, const kvVector3& a, const kvVector3& b,
                 std::int32_t node, std::int32_t depth) {
    if (node < 0) {
        const std::int64_t leaf = -(static_cast<std::int64_t>(node) + 1);
        if (!bsp.GFXLeafs || leaf >= bsp.NumGFXLeafs) return false;
        if (!(bsp.GFXLeafs[leaf].Contents & 0x3)) return false;
        r.Point = b;
        return true;
    }
    // A path through a sound tree is never longer than its node count, so the depth test ends a
    // walk that bad child indexes send round in a loop. Damaged indexes block nothing.
    if (!bsp.GFXNodes || node >= bsp.NumGFXNodes || depth > bsp.NumGFXNodes || !bsp.GFXPlanes) return false;
    const GFX_Node& n = bsp.GFXNodes[node];
    if (n.PlaneNum < 0 || n.PlaneNum >= bsp.NumGFXPlanes) return false;
    const GFX_Plane& plane = bsp.GFXPlanes[n.PlaneNum];
    const float da = Collision_PlaneDistance(plane.Normal, plane.Dist, plane.Type, a);
    const float db = Collision_PlaneDistance(plane.Normal, plane.Dist, plane.Type, b);
    // A distance of 0 counts as front, so a segment that starts in front and ends exactly on the
    // plane never enters the child behind it.
    if (da >= 0.0f && db >= 0.0f) return RayTestWalk(bsp, r, a, b, n.Children[0], depth + 1);
    if (da < 0.0f && db < 0.0f) return RayTestWalk(bsp, r, a, b, n.Children[1], depth + 1);
    // The signs differ here, so the divisor is never 0. With da = 6 and db = -2, f = 6 / 8 = 0.75;
    // with da = -2 and db = 6, f = -2 / -8 = 0.25.
    const float f = da / (da - db);
    const kvVector3 m{a.X + (b.X - a.X) * f, a.Y + (b.Y - a.Y) * f, a.Z + (b.Z - a.Z) * f};
    const int s = da < 0.0f ? 1 : 0;
    if (RayTestWalk(bsp, r, a, m, n.Children[s], depth + 1)) {
        // The near walk measured its fraction along a..m; times f it runs along a..b. A hit at 0.5
        // of a part that is 0.4 of the segment is at 0.2.
        r.Fraction *= f;
        return true;
    }
    const bool hadHit = r.Hit != 0;
    if (!RayTestWalk(bsp, r, m, b, n.Children[1 - s], depth + 1)) return false;
    if (hadHit) {
        r.Fraction = (1.0f - f) * r.Fraction + f;
    } else {
        r.Point = m;
        r.Node = node;
        r.Hit = 1;
        r.Fraction = f;
    }
    return true;
}

// The first face of the node with vertices whose box, grown by 1, holds the point; null for none.
const GFX_Face* RayTestFaceAt(const KBSP_Data& bsp, std::int32_t node, const kvVector3& p) {
    if (node < 0 || node >= bsp.NumGFXNodes || !bsp.GFXFaces) return nullptr;
    const GFX_Node& n = bsp.GFXNodes[node];
    // Comparing with the difference keeps FirstFace + NumFaces from overflowing; the vertex range
    // below is tested the same way.
    if (n.FirstFace < 0 || n.NumFaces < 0 || n.FirstFace > bsp.NumGFXFaces - n.NumFaces) return nullptr;
    for (std::int32_t i = n.FirstFace; i < n.FirstFace + n.NumFaces; ++i) {
        const GFX_Face& face = bsp.GFXFaces[i];
        if (face.NumVerts <= 0 || face.FirstVert < 0 || face.FirstVert > bsp.NumGFXVertIndexList - face.NumVerts)
            continue;
        kvVector3 lo{}, hi{};
        bool any = false;
        for (std::int32_t k = face.FirstVert; k < face.FirstVert + face.NumVerts; ++k) {
            const std::int32_t v = bsp.GFXVertIndexList[k];
            if (v < 0 || v >= bsp.NumGFXVerts) continue;
            const kvVector3& q = bsp.GFXVerts[v];
            if (!any) {
                // The first usable vertex seeds both corners, since growing from zero would
                // stretch the box to the origin.
                lo = hi = q;
                any = true;
                continue;
            }
            lo = {std::min(lo.X, q.X), std::min(lo.Y, q.Y), std::min(lo.Z, q.Z)};
            hi = {std::max(hi.X, q.X), std::max(hi.Y, q.Y), std::max(hi.Z, q.Z)};
        }
        if (!any) continue;
        // An axial face has a box without thickness, and a computed point rarely lies exactly on
        // it. A floor at Y = 64 takes points from Y = 63 to 65.
        if (p.X >= lo.X - 1 && p.X <= hi.X + 1 && p.Y >= lo.Y - 1 && p.Y <= hi.Y + 1 && p.Z >= lo.Z - 1 &&
            p.Z <= hi.Z + 1)
            return &face;
    }
    return nullptr;
}

bool RayTestSeeThrough(const KBSP_Data& bsp, const GFX_Face& face, std::uint32_t flags) {
    // A face without a usable texture record blocks the ray.
    if (!bsp.GFXTexInfo || face.TexInfo < 0 || face.TexInfo >= bsp.NumGFXTexInfo) return false;
    const std::int32_t tex = bsp.GFXTexInfo[face.TexInfo].Flags;
    return ((tex & 0x4) && (flags & 0x80)) || ((tex & 0x10) && (flags & 0x40));
}

}  // namespace

void RayTest_InitResult(RayTest_Result* Result, const kvVector3* End) {
    *Result = RayTest_Result{};
    Result->Point = *End;
    Result->Node = -1;
    // The walk and the model loop multiply into this, so it has to start at 1.
    Result->Fraction = 1.0f;
}

bool RayTest_Node(const KBSP_Data* Bsp, RayTest_Result* Result, const kvVector3* A, const kvVector3* B,
                  std::int32_t Node) {
    if (!Bsp || !Result || !A || !B) return false;
    return RayTestWalk(*Bsp, *Result, *A, *B, Node, 0);
}

// Result->Point must hold the ray's end on entry. Each accepted hit pulls it in, so a later model
// is tested only against what is left of the ray and can replace the answer only with a nearer
// hit.
bool RayTest_WorldModels(const RayTest_Query* Query, RayTest_Result* Result) {
    if (!Query || !Result || !Query->World || !(Query->Flags & 2)) return false;
    kvWorld* world = Query->World;
    const KBSP_Data* bsp = world->BSPData;
    if (!bsp) return false;
    std::int32_t models = Collision_ModelCount(world);
    if ((Query->Flags & 8) && models > 1) models = 1;
    const kvVector3 start = Query->Start;
    const kvVector3 end0 = Result->Point;
    const kvVector3 rayMins{std::min(start.X, end0.X), std::min(start.Y, end0.Y), std::min(start.Z, end0.Z)};
    const kvVector3 rayMaxs{std::max(start.X, end0.X), std::max(start.Y, end0.Y), std::max(start.Z, end0.Z)};
    bool answer = false;
    for (std::int32_t i = 0; i < models; ++i) {
        const CollisionModel model = Collision_GetModel(world, i);
        if (!Collision_BoxesOverlap(model.WorldMins, model.WorldMaxs, rayMins, rayMaxs)) continue;
        kvVector3 a = Collision_ToModel(model, start);
        const kvVector3 b = Collision_ToModel(model, Result->Point);
        for (int restart = 0; restart < RayTestMaxRestarts; ++restart) {
            RayTest_Result walk;
            RayTest_InitResult(&walk, &b);
            if (!RayTestWalk(*bsp, walk, a, b, model.RootNode, 0)) break;
            bool accept = false;
            // With no crossing the ray began inside a solid leaf. That is no hit: the code below
            // moves the start past the end of that leaf and walks again.
            if (walk.Hit) {
                accept = true;
                if (Query->Flags & 0xC0) {
                    const GFX_Face* face = RayTestFaceAt(*bsp, walk.Node, walk.Point);
                    // When no face is found the hit stands; only a face known to be see-through is
                    // passed.
                    if (face && RayTestSeeThrough(*bsp, *face, Query->Flags)) accept = false;
                }
            }
            if (accept) {
                Result->Point = Collision_ToWorld(model, walk.Point);
                Result->World = world;
                Result->ModelPoint = walk.Point;
                Result->Model = model.Record;
                Result->Fraction = walk.Fraction * Result->Fraction;
                Result->Node = walk.Node;
                Result->Hit = 1;
                answer = true;
                break;
            }
            const kvVector3 rest{b.X - walk.Point.X, b.Y - walk.Point.Y, b.Z - walk.Point.Z};
            const float e = std::sqrt(rest.X * rest.X + rest.Y * rest.Y + rest.Z * rest.Z);
            // With less than one unit left, the step below would overshoot b. The negated test
            // also stops on a NaN length.
            if (!(e >= 1.0f)) break;
            a = {walk.Point.X + rest.X / e, walk.Point.Y + rest.Y / e, walk.Point.Z + rest.Z / e};
        }
    }
    return answer;
}

bool RayTest_World(const RayTest_Query* Query, RayTest_Result* Result) {
    if (!Query || !Result || !Query->World) return false;
    const bool models = RayTest_WorldModels(Query, Result);
    bool terrain = false;
    kvTerrain* t = Query->World->Terrain;
    if (kvWorld_UsesTerrain(Query->World) && t) {
        // Both terrain tests are stored before they are combined, so a height field hit does not
        // skip the attached worlds.
        const bool field = kvTerrain_RayHitsHeightField(t, Query, Result) != 0;
        const bool content = kvTerrain_RayHitsContent(t, Query, Result);
        terrain = field || content;
    }
    return terrain || models;
}
