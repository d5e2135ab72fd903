/*
 * Finds where a segment first enters solid space by walking the BSP tree of model 0 from its root
 * node. The query checks its inputs and asks the filter, then the recursive walk splits the
 * segment at each plane it crosses and visits the near half before the far half. One trace record
 * is shared by the whole recursion and is filled at most once. The query then turns the recorded
 * plane towards the start and writes the outs.
 */
#include "engine/World/raycollision.h"

#include "engine/World/kbsp.h"
#include "engine/World/world.h"

namespace {

constexpr std::int32_t RayCollisionSolid = 0x43;

struct RayCollisionTrace {
    const KBSP_Data* Bsp;
    bool Hit;
    bool StartBehind;
    kvVector3 Impact;
    GFX_Plane Plane;
};

float RayCollisionDistance(const GFX_Plane& plane, const kvVector3& p) {
    switch (plane.Type) {
        case 0: return p.X - plane.Dist;
        case 1: return p.Y - plane.Dist;
        case 2: return p.Z - plane.Dist;
        default: return plane.Normal.X * p.X + plane.Normal.Y * p.Y + plane.Normal.Z * p.Z - plane.Dist;
    }
}

// True when the segment reaches a solid leaf. The crossing recorded is the innermost one
// on the way into the first solid leaf; a start inside solid records none. The depth is
// bounded by the node count, so a cycle in bad data ends instead of recursing forever.
bool RayCollisionWalk(RayCollisionTrace& trace, std::int32_t node, const kvVector3& f, const kvVector3& b,
                      std::int32_t depth) {
    const KBSP_Data& bsp = *trace.Bsp;
    if (node < 0) {
        // Children below zero name leaves: -1 is leaf 0 and -5 is leaf 4.
        const std::int64_t leaf = -(static_cast<std::int64_t>(node) + 1);
        if (!bsp.GFXLeafs || leaf >= bsp.NumGFXLeafs) return false;
        return (bsp.GFXLeafs[leaf].Contents & RayCollisionSolid) != 0;
    }
    if (!bsp.GFXNodes || node >= bsp.NumGFXNodes || depth > bsp.NumGFXNodes) return false;
    const GFX_Node& n = bsp.GFXNodes[node];
    if (!bsp.GFXPlanes || n.PlaneNum < 0 || n.PlaneNum >= bsp.NumGFXPlanes) return false;
    const GFX_Plane& plane = bsp.GFXPlanes[n.PlaneNum];

    const float d1 = RayCollisionDistance(plane, f);
    const float d2 = RayCollisionDistance(plane, b);
    if (d1 >= 0.0f && d2 >= 0.0f) return RayCollisionWalk(trace, n.Children[0], f, b, depth + 1);
    if (d1 < 0.0f && d2 < 0.0f) return RayCollisionWalk(trace, n.Children[1], f, b, depth + 1);

    // The signs differ here, so the divisor is not zero. With d1 = 30 and d2 = -10 the split lies
    // at 0.75 of the segment.
    const float r = d1 / (d1 - d2);
    const kvVector3 mid{f.X + (b.X - f.X) * r, f.Y + (b.Y - f.Y) * r, f.Z + (b.Z - f.Z) * r};
    const int s = d1 < 0.0f ? 1 : 0;
    if (RayCollisionWalk(trace, n.Children[s], f, mid, depth + 1)) return true;
    if (!RayCollisionWalk(trace, n.Children[1 - s], mid, b, depth + 1)) return false;
    // Calls unwind from the inside out, so a crossing recorded deeper is nearer the solid leaf and
    // must not be overwritten by this one.
    if (trace.Hit) return true;
    trace.Hit = true;
    trace.StartBehind = s == 1;
    trace.Impact = mid;
    trace.Plane = plane;
    return true;
}

}  // namespace

bool kvWorld_RayCollision(kvWorld* World, const kvVector3* Start, const kvVector3* End, std::int32_t CollideFlags,
                          kvVector3* Impact, kvWorld_CollisionPlane* Plane, kvWorld_Model** Model, void** Mesh,
                          kvActor** Actor, std::uint32_t, kvWorld_CollisionFilter Filter, void* Context) {
    if (!World || !Start || !End || !(CollideFlags & 2)) return false;
    const KBSP_Data* bsp = World->BSPData;
    if (!bsp || !bsp->GFXModels || bsp->NumGFXModels < 1) return false;
    // A test may install BSP data without the world's model records.
    kvWorld_Model* model = World->BSP ? &World->BSP->Models[0] : nullptr;
    if (Filter && !Filter(model, nullptr, Context)) return false;

    RayCollisionTrace trace{bsp, false, false, {}, {}};
    // A start inside solid makes the walk return true without a recorded crossing, and that counts
    // as no hit.
    if (!RayCollisionWalk(trace, bsp->GFXModels[0].RootNode, *Start, *End, 0) || !trace.Hit) return false;

    kvWorld_CollisionPlane hit{trace.Plane.Normal, 0.0f, trace.Plane.Type};
    if (trace.StartBehind) {
        // Types 0 to 2 imply a normal along the positive axis, so a flipped plane needs another
        // type. Plane x = 64 hit from x = 0 gives normal (-1, 0, 0), and the distance worked out
        // below becomes -64.
        kvVector3_Negate(&hit.Normal);
        hit.Type = 6;
    }
    hit.Dist = kvVector3_DotProduct(&hit.Normal, &trace.Impact);
    if (Impact) *Impact = trace.Impact;
    if (Plane) *Plane = hit;
    if (Model) *Model = model;
    if (Mesh) *Mesh = nullptr;
    if (Actor) *Actor = nullptr;
    return true;
}
