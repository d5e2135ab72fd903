#include "engine/World/trace.h"

#include "engine/World/kbsp.h"
#include "engine/World/world.h"

namespace {

float PlaneDistance(const GFX_Plane& plane, const kvVector3& p) {
    switch (plane.Type) {
        case 0: return p.X - plane.Dist;
        case 1: return p.Y - plane.Dist;
        case 2: return p.Z - plane.Dist;
        default: return plane.Normal.X * p.X + plane.Normal.Y * p.Y + plane.Normal.Z * p.Z - plane.Dist;
    }
}

// Depth is bounded by the node count: a sound tree never nests deeper, so a cycle in bad
// data ends as "not blocked" instead of recursing forever.
bool SegmentBlocked(const KBSP_Data& bsp, std::int32_t node, const kvVector3& p1, const kvVector3& p2,
                    std::int32_t depth) {
    if (node < 0) {
        const std::int64_t leaf = -(static_cast<std::int64_t>(node) + 1);
        if (!bsp.GFXLeafs || leaf >= bsp.NumGFXLeafs) return false;
        return (bsp.GFXLeafs[leaf].Contents & Trace_BlockingContents) != 0;
    }
    if (!bsp.GFXNodes || node >= bsp.NumGFXNodes || depth > bsp.NumGFXNodes) return false;
    const GFX_Node& n = bsp.GFXNodes[node];
    if (!bsp.GFXPlanes || n.PlaneNum < 0 || n.PlaneNum >= bsp.NumGFXPlanes) return false;
    const GFX_Plane& plane = bsp.GFXPlanes[n.PlaneNum];

    const float d1 = PlaneDistance(plane, p1);
    const float d2 = PlaneDistance(plane, p2);
    if (d1 >= 0.0f && d2 >= 0.0f) return SegmentBlocked(bsp, n.Children[0], p1, p2, depth + 1);
    if (d1 < 0.0f && d2 < 0.0f) return SegmentBlocked(bsp, n.Children[1], p1, p2, depth + 1);

    // The segment crosses: the start's side up to the crossing point, then the rest.
    const int startSide = d1 < 0.0f ? 1 : 0;
    const float frac = d1 / (d1 - d2);
    const kvVector3 mid{p1.X + frac * (p2.X - p1.X), p1.Y + frac * (p2.Y - p1.Y), p1.Z + frac * (p2.Z - p1.Z)};
    if (SegmentBlocked(bsp, n.Children[startSide], p1, mid, depth + 1)) return true;
    return SegmentBlocked(bsp, n.Children[1 - startSide], mid, p2, depth + 1);
}

}  // namespace

std::int32_t Trace_WorldSegmentBlocked(const kvVector3* Start, const kvVector3* End, std::int32_t Node,
                                       const kvWorld* World) {
    if (!Start || !End || !World || !World->BSPData) return 0;
    return SegmentBlocked(*World->BSPData, Node, *Start, *End, 0) ? 1 : 0;
}
