// Cuts a decal polygon back to the surface it was placed on: each node plane of the
// static model that the sphere around the hit point straddles, with open space on its
// far side, trims the polygon to the centre's side so it does not hang over an edge.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/Engine/kverrorlog.h"
#include "engine/World/kbsp.h"
#include "engine/World/userpoly.h"
#include "engine/World/world.h"
#include "engine/World/worldrender.h"

namespace {

constexpr const char* DecalClipSource = "kvlib/engine/World/decalclip";
constexpr std::int32_t DecalClipBufferSize = 16;
constexpr std::int32_t DecalClipSplitLimit = 10;
// A far side holding any of these is where the surface goes on, so nothing is cut there.
constexpr std::int32_t DecalClipSurfaceContents = 0x43;

static_assert(sizeof(kvUserVertex) == 40, "decal vertices are 40-byte records");

void DecalClipFail(int line, const char* message) {
    kvErrorLog_Record(-1, DecalClipSource, "RELEASE", line, message, nullptr);
}

struct DecalClipState {
    const KBSP_Data* Data = nullptr;
    kvVector3 Centre{};
    float Radius = 0.0f;
    kvUserVertex Buffers[2][DecalClipBufferSize]{};
    std::int32_t Current = 0;  // the buffer holding the polygon
    std::int32_t Count = 0;
    std::int32_t Budget = 0;   // node visits left: a sound tree reaches each node once
};

const GFX_Plane* DecalClipNodePlane(const KBSP_Data& data, std::int32_t node) {
    if (!data.GFXNodes || node < 0 || node >= data.NumGFXNodes) return nullptr;
    const std::int32_t plane = data.GFXNodes[node].PlaneNum;
    if (!data.GFXPlanes || plane < 0 || plane >= data.NumGFXPlanes) return nullptr;
    return &data.GFXPlanes[plane];
}

// Leaf n of a child index -(n + 1), or -1 when there is no such leaf.
std::int32_t DecalClipLeafOf(const KBSP_Data& data, std::int32_t child) {
    if (child >= 0) return -1;
    const std::int32_t leaf = -(child + 1);
    return data.GFXLeafs && leaf < data.NumGFXLeafs ? leaf : -1;
}

// The leaf holding the point below the node; -1 when the tree is damaged on the way.
std::int32_t DecalClipLeafBelow(const KBSP_Data& data, std::int32_t node, const kvVector3& point) {
    for (std::int32_t steps = 0; node >= 0; ++steps) {
        const GFX_Plane* plane = DecalClipNodePlane(data, node);
        if (!plane || steps >= data.NumGFXNodes) return -1;
        node = data.GFXNodes[node].Children[kvBspPlane_PointDistance(plane, &point) < 0.0f ? 1 : 0];
    }
    return DecalClipLeafOf(data, node);
}

kvUserVertex DecalClipBetween(const kvUserVertex& a, const kvUserVertex& b, float t) {
    kvUserVertex v = a;  // the tag comes from the first vertex
    v.X = a.X + (b.X - a.X) * t;
    v.Y = a.Y + (b.Y - a.Y) * t;
    v.Z = a.Z + (b.Z - a.Z) * t;
    v.U = a.U + (b.U - a.U) * t;
    v.V = a.V + (b.V - a.V) * t;
    v.Red = a.Red + (b.Red - a.Red) * t;
    v.Green = a.Green + (b.Green - a.Green) * t;
    v.Blue = a.Blue + (b.Blue - a.Blue) * t;
    return v;
}

// Keeps the part of the polygon in front of the plane (distance > 0) or behind it
// (distance <= 0) in the other buffer, which then holds the polygon.
void DecalClipSplit(DecalClipState& s, const GFX_Plane& plane, bool keepFront) {
    const kvUserVertex* in = s.Buffers[s.Current];
    kvUserVertex* out = s.Buffers[1 - s.Current];
    std::int32_t n = 0;
    for (std::int32_t i = 0; i < s.Count && n < DecalClipSplitLimit; ++i) {
        const kvUserVertex& a = in[i];
        const kvUserVertex& b = in[(i + 1) % s.Count];
        const kvVector3 pa{a.X, a.Y, a.Z}, pb{b.X, b.Y, b.Z};
        const float da = kvBspPlane_PointDistance(&plane, &pa);
        const float db = kvBspPlane_PointDistance(&plane, &pb);
        const bool aFront = da > 0.0f, bFront = db > 0.0f;
        if (aFront == keepFront) {
            out[n++] = a;
            if (n == DecalClipSplitLimit) break;
        }
        if (aFront != bFront) {
            // One of the two is strictly in front, so the sum is never 0.
            const float t = std::fabs(da) / (std::fabs(da) + std::fabs(db));
            out[n++] = DecalClipBetween(a, b, t);
        }
    }
    s.Count = n;
    s.Current = 1 - s.Current;
}

// The walk from the root. A far child where the surface goes on is clipped before the
// walk goes on to the centre's side, as a recursion would; the pending list stands in
// for the call stack so a deep or damaged tree cannot exhaust it. False when the tree
// is damaged (an index outside its arrays, or more node visits than it has nodes).
bool DecalClipWalk(DecalClipState& s, std::int32_t root) {
    const KBSP_Data& data = *s.Data;
    std::vector<std::int32_t> pending{root};
    while (!pending.empty()) {
        std::int32_t node = pending.back();
        pending.pop_back();
        while (node >= 0) {
            const GFX_Plane* plane = DecalClipNodePlane(data, node);
            if (!plane || s.Budget <= 0) return false;
            --s.Budget;
            const GFX_Node& record = data.GFXNodes[node];
            const float d = kvBspPlane_PointDistance(plane, &s.Centre);
            const std::int32_t nearChild = record.Children[d < 0.0f ? 1 : 0];
            if (std::fabs(d) < s.Radius) {
                const std::int32_t farChild = record.Children[d < 0.0f ? 0 : 1];
                const std::int32_t leaf = DecalClipLeafBelow(data, farChild, s.Centre);
                if (leaf < 0) return false;
                if (data.GFXLeafs[leaf].Contents & DecalClipSurfaceContents) {
                    pending.push_back(nearChild);
                    node = farChild;
                    continue;
                }
                // A centre on the plane walks on in front, so it keeps the front as well:
                // keeping the back would keep the very side just found open.
                DecalClipSplit(s, *plane, d >= 0.0f);
            }
            node = nearChild;
        }
        if (DecalClipLeafOf(data, node) < 0) return false;
    }
    return true;
}

}  // namespace

std::int32_t kvWorld_ClipDecalPolygon(kvWorld* World, kvVector3* Vertices, std::int32_t Count, std::int32_t MaxCount,
                                      const kvVector3* Centre, float Radius) {
    if (Count <= 0 || !Vertices) return 0;
    if (Count > DecalClipBufferSize) {
        DecalClipFail(__LINE__, "kvWorld_ClipDecalPolygon:  more than 16 vertices, left unclipped.");
        return Count;
    }
    // Without a tree there is nothing to cut against.
    if (!World || !World->BSPData || !Centre) return Count;
    const KBSP_Data& data = *World->BSPData;
    if (!data.GFXModels || data.NumGFXModels <= 0) return Count;

    DecalClipState s;
    s.Data = &data;
    s.Centre = *Centre;
    s.Radius = Radius;
    s.Count = Count;
    s.Budget = data.NumGFXNodes;
    std::byte* records = reinterpret_cast<std::byte*>(Vertices);
    std::memcpy(s.Buffers[0], records, sizeof(kvUserVertex) * static_cast<std::size_t>(Count));
    if (!DecalClipWalk(s, data.GFXModels[0].RootNode)) {
        DecalClipFail(__LINE__, "kvWorld_ClipDecalPolygon:  damaged BSP tree, left unclipped.");
        return Count;
    }
    if (s.Count > MaxCount) return Count;
    if (s.Count > 0)
        std::memcpy(records, s.Buffers[s.Current], sizeof(kvUserVertex) * static_cast<std::size_t>(s.Count));
    return s.Count;
}
