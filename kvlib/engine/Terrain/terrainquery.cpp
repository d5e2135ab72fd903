// What a terrain world answers from its terrain: ground heights, the patch under a point,
// moving rays and boxes against the height field, the water and the attached worlds, the
// contents of a placed box, and the two light-ray stages of actor lighting.
#include "engine/Terrain/terrain.h"

#include <algorithm>
#include <cmath>

#include "engine/World/world.h"

namespace {

// Slack in world units for the plane side, diagonal side and cell top tests, and for the depth
// test in kvTerrain_GetContents.
constexpr float TerrainQueryTolerance = 0.0002f;
// Each step of the height field walk is one cell long on its main axis, so a move that needs more
// steps than this ends without a hit.
constexpr std::int32_t TerrainQueryMaxSteps = 2000;
// A light ray of more cells than this gives no hit.
constexpr double TerrainQueryMaxRaySteps = 1000000.0;
// Bit of Mask that turns on the water plane in kvTerrain_Collision.
constexpr std::uint32_t TerrainQueryWaterBit = 0x20000u;
// Reported for a box whose bottom is under the water level; the set includes TerrainQueryWaterBit.
constexpr std::uint32_t TerrainQueryWaterContents = 0x1e0000u;
// Tested against CollideFlags: leaves out the ground.
constexpr std::int32_t TerrainQueryNoHeightField = 0x10;
// Tested against CollideFlags: leaves out the attached worlds.
constexpr std::int32_t TerrainQueryNoContentWorlds = 0x20;
// Same value as TerrainQueryNoHeightField, but tested against RayTest_Query::Flags by the
// light-ray stage.
constexpr std::uint32_t TerrainQueryRayNoField = 0x10;
constexpr std::uint32_t TerrainQueryRayNoContent = 0x20;
// Deeper than any tree a grid of 16-bit columns can make: a bad file cannot loop.
constexpr std::int32_t TerrainQueryMaxDepth = 32;

// The sample, 0 (a hole) outside the grid or past the stored samples.
std::uint16_t TerrainQuerySample(const kvTerrain* t, std::int32_t c, std::int32_t r) {
    // Runs before the casts below, where a negative column or row would turn into a huge index.
    if (c < 0 || r < 0 || c >= t->Width || r >= t->Height) return 0;
    // Widened before the multiplication, so a large grid does not overflow 32 bits.
    const std::size_t i = static_cast<std::size_t>(r) * static_cast<std::size_t>(t->Width) + static_cast<std::size_t>(c);
    return i < t->Samples.size() ? t->Samples[i] : 0;
}

// Must hold before any grid conversion, since those divide by the cell sizes. A NaN cell size
// fails the comparison too.
bool TerrainQueryHasGrid(const kvTerrain* t) {
    return t && t->Width > 0 && t->Height > 0 && t->CellSizeX > 0.0f && t->CellSizeZ > 0.0f;
}

// Grid coordinates of a world point (x / cell + half, with the integer half).
float TerrainQueryGridX(const kvTerrain* t, float x) { return x / t->CellSizeX + static_cast<float>(t->Width / 2); }
// With Height 256 and a cell of 32, z = 64 gives 2 + 128 = row 130. TerrainQueryCorner subtracts
// the same half to get back.
float TerrainQueryGridZ(const kvTerrain* t, float z) { return z / t->CellSizeZ + static_cast<float>(t->Height / 2); }

// floor(f) as a cell index when it lies in [lo, hi), else false (also for NaN and huge values).
bool TerrainQueryCell(float f, std::int32_t lo, std::int32_t hi, std::int32_t* out) {
    // Written as negated comparisons so that NaN is refused, and done before the cast because
    // converting a float that does not fit an integer is undefined.
    if (!(f >= static_cast<float>(lo)) || !(f < static_cast<float>(hi))) return false;
    *out = static_cast<std::int32_t>(std::floor(f));
    // Checked again as integers, because a very large bound can be rounded when it becomes a
    // float.
    return *out >= lo && *out < hi;
}

// World position of a sample, the inverse of TerrainQueryGridX and TerrainQueryGridZ. Heights are
// stored in quarter units: a sample of 10 stands at 2.5.
kvVector3 TerrainQueryCorner(const kvTerrain* t, std::int32_t c, std::int32_t r) {
    return {static_cast<float>(c - t->Width / 2) * t->CellSizeX, TerrainQuerySample(t, c, r) * 0.25f,
            static_cast<float>(r - t->Height / 2) * t->CellSizeZ};
}

// A result other than null has at least one node, so callers may start at node 0, the root,
// without a check.
const kvTerrain_QuadTree* TerrainQueryTree(const kvTerrain* t) {
    if (!t || !t->QuadTree || t->QuadTree->Nodes.empty()) return nullptr;
    return t->QuadTree;
}

// A leaf keeps its patch in Children[0] as -1 - patch, so patch 0 is stored as -1 and patch 7 as
// -8.
bool TerrainQueryIsLeaf(const kvTerrain_Node& n) { return n.Children[0] < 0; }

// Child slot for a side of the split: low x / low z in 0, low x / high z in 1, high x / low z
// in 2, high x / high z in 3.
std::int32_t TerrainQueryChildSlot(bool highX, bool highZ) { return (highX ? 2 : 0) + (highZ ? 1 : 0); }

// The child node index of a slot, -1 when it is not a node of the tree.
std::int32_t TerrainQueryChild(const kvTerrain_QuadTree* tree, const kvTerrain_Node& n, std::int32_t slot) {
    // Index 0 is the root and cannot be a child; accepting it would send a descent back to the
    // top.
    const std::int32_t c = n.Children[slot];
    return c > 0 && static_cast<std::size_t>(c) < tree->Nodes.size() ? c : -1;
}

// The order queries visit children from a point: its own quarter, across in x, across in z,
// across in both.
void TerrainQueryChildOrder(const kvTerrain_Node& n, const kvVector3& p, std::int32_t order[4]) {
    // A point exactly on the split belongs to the high side, the same rule
    // kvTerrain_GetLeafAtPoint uses to go down.
    const bool hx = p.X >= n.Split.X, hz = p.Z >= n.Split.Z;
    // For a point high in x and low in z the order is 2, 0, 3, 1.
    order[0] = TerrainQueryChildSlot(hx, hz);
    order[1] = TerrainQueryChildSlot(!hx, hz);
    order[2] = TerrainQueryChildSlot(hx, !hz);
    order[3] = TerrainQueryChildSlot(!hx, !hz);
}

// Node boxes are only as tall as their ground (the node holding an attached world alone is
// widened), so a building rising above its parents' ground would never be reached through a
// y test: nodes are tested in x and z only, the items themselves in all three axes.
bool TerrainQueryNodeOverlaps(const kvTerrain_Node& n, const kvVector3& mins, const kvVector3& maxs) {
    // Boxes that only touch count as overlapping, so something lying on a shared node edge is
    // found from both sides.
    return mins.X <= n.Maxs.X && maxs.X >= n.Mins.X && mins.Z <= n.Maxs.Z && maxs.Z >= n.Mins.Z;
}

// Points on a face are inside; a NaN coordinate is outside.
bool TerrainQueryInBox(const kvExtBox& b, const kvVector3& p) {
    return p.X >= b.Mins.X && p.X <= b.Maxs.X && p.Y >= b.Mins.Y && p.Y <= b.Maxs.Y && p.Z >= b.Mins.Z &&
           p.Z <= b.Maxs.Z;
}

kvVector3 TerrainQuerySub(const kvVector3& a, const kvVector3& b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
kvVector3 TerrainQueryAdd(const kvVector3& a, const kvVector3& b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
// t is not limited here, so callers keep it within 0 to 1 when the result must stay on the
// segment.
kvVector3 TerrainQueryLerp(const kvVector3& a, const kvVector3& b, float t) {
    return {a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t, a.Z + (b.Z - a.Z) * t};
}
float TerrainQueryDot(const kvVector3& a, const kvVector3& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
// Enough for choosing the nearer of two hits, without a square root.
float TerrainQueryDistSq(const kvVector3& a, const kvVector3& b) {
    const kvVector3 d = TerrainQuerySub(a, b);
    return TerrainQueryDot(d, d);
}

// Model 0 carries the placement of an attached world, and callers write its transform through this
// pointer. Null means there is nothing to query, and the item is skipped.
kvWorld_Model* TerrainQueryModelZero(kvWorld* w) {
    if (!w || !w->BSP || w->BSP->Data.NumGFXModels <= 0) return nullptr;
    return &w->BSP->Models[0];
}

// --- Height field ---------------------------------------------------------------------

struct TerrainQueryHit {
    // Where the segment crosses the ground this is raised half a unit above the plane; for a piece
    // just under the ground it lies on the plane.
    kvVector3 Impact;
    kvWorld_CollisionPlane Plane;
};

// One of the two triangles of cell (c, r): low says the low-z one (corners (c, r), (c + 1, r),
// (c + 1, r + 1)).
bool TerrainQueryTriangle(const kvVector3 corners[4], bool low, const kvVector3& a, const kvVector3& b,
                          const kvVector3& diagNormal, float diagDist, TerrainQueryHit* hit) {
    // Corner order is fixed by TerrainQueryCellTest: (c, r), (c + 1, r), (c, r + 1), (c + 1, r +
    // 1).
    const kvVector3& p00 = corners[0];
    const kvVector3& p10 = corners[1];
    const kvVector3& p01 = corners[2];
    const kvVector3& p11 = corners[3];
    kvVector3 n;
    // The edges are taken in a different order for each triangle so that both normals point up;
    // the signed distances below rely on positive meaning above the ground.
    if (low) {
        const kvVector3 u = TerrainQuerySub(p00, p10), v = TerrainQuerySub(p11, p10);
        kvVector3_CrossProduct(&u, &v, &n);
    } else {
        const kvVector3 u = TerrainQuerySub(p11, p01), v = TerrainQuerySub(p00, p01);
        kvVector3_CrossProduct(&u, &v, &n);
    }
    // A triangle without area has no normal and so no plane to hit.
    if (!(kvVector3_Normalize(&n) > 0.0f)) return false;
    // Corner (c, r) lies on the diagonal and belongs to both triangles, so it fixes the plane
    // distance for either.
    const float d = TerrainQueryDot(n, p00);
    // Signed heights of the piece's two ends over the triangle's plane, measured along the normal.
    const float j = TerrainQueryDot(n, a) - d;
    const float k = TerrainQueryDot(n, b) - d;
    // The low-z triangle lies on the negative side of the diagonal plane.
    auto onSide = [&](const kvVector3& p) {
        // Only the diagonal needs a test. The cell's outer edges are already respected because the
        // walk cuts its pieces at the grid lines.
        const float s = TerrainQueryDot(diagNormal, p) - diagDist;
        return low ? s <= TerrainQueryTolerance : s >= -TerrainQueryTolerance;
    };
    kvVector3 impact;
    // An end within the tolerance of the plane is on neither side, so a piece that just touches
    // the ground is handled as a crossing.
    if ((j > TerrainQueryTolerance && k > TerrainQueryTolerance) ||
        (j < -TerrainQueryTolerance && k < -TerrainQueryTolerance)) {
        // Both on one side: only a piece just under the ground (less than 32 below) hits.
        if (!(j >= -32.0f && j <= 0.0f && k >= -32.0f && k <= 0.0f)) return false;
        // Moves the start along the normal onto the plane. With j = -8 over flat ground it is
        // lifted by 8.
        impact = {a.X - n.X * j, a.Y - n.Y * j, a.Z - n.Z * j};
    } else {
        // The distances to the plane give the crossing fraction: j = 3 and k = -1 cross at 3 / 4 =
        // 0.75. If both are zero the piece lies in the plane and the start is used.
        const float sum = std::fabs(j) + std::fabs(k);
        const float t = sum > 0.0f ? std::clamp(std::fabs(j) / sum, 0.0f, 1.0f) : 0.0f;
        impact = TerrainQueryLerp(a, b, t);
        // Half a unit of clearance over the plane. It cannot affect the side test below, because
        // the diagonal normal has no Y part.
        impact.Y += 0.5f;
    }
    if (!onSide(impact)) return false;
    // Written only on success, so a failed first triangle leaves nothing behind for the second.
    hit->Impact = impact;
    hit->Plane = {n, d, 6};
    return true;
}

// Tests one piece of a segment against the two triangles of its cell. The piece must not cross a
// grid line, which TerrainQueryHeightField ensures by cutting there.
bool TerrainQueryCellTest(const kvTerrain* t, const kvVector3& a, const kvVector3& b, TerrainQueryHit* hit) {
    // The cell the piece runs through: a piece starting on a grid line and going down in x or
    // z lies in the cell below the line, which the start point alone would miss.
    const kvVector3 mid = TerrainQueryLerp(a, b, 0.5f);
    std::int32_t c, r;
    // The last column and row pass this check but have no neighbour beyond them; that sample reads
    // as 0 and the next test refuses the cell.
    if (!TerrainQueryCell(TerrainQueryGridX(t, mid.X), 0, t->Width, &c) ||
        !TerrainQueryCell(TerrainQueryGridZ(t, mid.Z), 0, t->Height, &r))
        return false;
    // One missing corner makes the whole cell a hole that segments pass through.
    if (!TerrainQuerySample(t, c, r) || !TerrainQuerySample(t, c + 1, r) || !TerrainQuerySample(t, c, r + 1) ||
        !TerrainQuerySample(t, c + 1, r + 1))
        return false;
    const kvVector3 corners[4] = {TerrainQueryCorner(t, c, r), TerrainQueryCorner(t, c + 1, r),
                                  TerrainQueryCorner(t, c, r + 1), TerrainQueryCorner(t, c + 1, r + 1)};
    // Cheap way out: a piece with both ends over the highest corner cannot touch either triangle.
    float top = corners[0].Y;
    for (const kvVector3& p : corners) top = std::max(top, p.Y);
    if (a.Y > top + TerrainQueryTolerance && b.Y > top + TerrainQueryTolerance) return false;
    // Normal of the vertical plane that runs through corner (c, r) and splits the cell. A point 32
    // further along x gives about -22.6, so the low-z triangle is on the negative side.
    const kvVector3 diag{-0.7071f, 0.0f, 0.7071f};
    const float diagDist = TerrainQueryDot(diag, corners[0]);
    const float sa = TerrainQueryDot(diag, a) - diagDist;
    const float sb = TerrainQueryDot(diag, b) - diagDist;
    // The triangle under the start is tried first, so when the piece meets both, the earlier hit
    // is returned.
    const bool aLow = sa < 0.0f;
    if (TerrainQueryTriangle(corners, aLow, a, b, diag, diagDist, hit)) return true;
    // The other triangle matters only when the two ends lie on different sides of the diagonal.
    const bool crosses = (sa < 0.0f) != (sb < 0.0f);
    return crosses && TerrainQueryTriangle(corners, !aLow, a, b, diag, diagDist, hit);
}

// Walks from s to e in steps of one cell along the main axis, cuts each step at the grid lines and
// tests the pieces in travel order, so the first hit ends the walk.
bool TerrainQueryHeightField(const kvTerrain* t, kvVector3 s, kvVector3 e, TerrainQueryHit* hit) {
    if (!TerrainQueryHasGrid(t)) return false;
    const float dx = e.X - s.X, dz = e.Z - s.Z;
    // A move below 0.0001 on an axis counts as none. If that is so for both axes the step stays
    // zero and the segment is tested as one vertical piece.
    const float sx = std::fabs(dx) < 0.0001f ? 0.0f : (dx > 0.0f ? 1.0f : -1.0f);
    const float sz = std::fabs(dz) < 0.0001f ? 0.0f : (dz > 0.0f ? 1.0f : -1.0f);
    kvVector3 step{0.0f, 0.0f, 0.0f};
    if (std::fabs(dx) >= std::fabs(dz) && sx != 0.0f) {
        // k is the share of the whole move made by one step. With dx = -320, dz = 160, a fall of
        // 40 and cells of 32, k is 0.1 and the step is (-32, -4, 16).
        const float k = sx * t->CellSizeX / dx;
        step = {sx * t->CellSizeX, k * (e.Y - s.Y), dz * k};
    } else if (sz != 0.0f) {
        const float k = sz * t->CellSizeZ / dz;
        step = {dx * k, k * (e.Y - s.Y), sz * t->CellSizeZ};
    }
    // Length in x and z only; the height plays no part in deciding when the end is reached.
    const float stepSq = step.X * step.X + step.Z * step.Z;
    kvVector3 p = s;
    for (std::int32_t i = 0; i < TerrainQueryMaxSteps; ++i) {
        const float rx = e.X - p.X, rz = e.Z - p.Z;
        // The last step goes straight to e, so the walk does not overshoot and the exact end point
        // is tested.
        const bool last = stepSq == 0.0f || rx * rx + rz * rz <= stepSq;
        const kvVector3 next = last ? e : TerrainQueryAdd(p, step);
        // The grid lines the piece crosses, nearer first.
        float cuts[2];
        std::int32_t numCuts = 0;
        if (next.X != p.X) {
            // Grid lines lie at multiples of the cell size because the half added by
            // TerrainQueryGridX is an integer. Moving up in x from 40 to 72 with cells of 32, the
            // line is 64 and u is 0.75.
            float line = std::floor(p.X / t->CellSizeX) * t->CellSizeX;
            if (sx > 0.0f) line += t->CellSizeX;
            const float u = (line - p.X) / (next.X - p.X);
            // A cut at either end would only make an empty piece, so 0 and 1 are left out. This
            // happens when a step starts on a line and moves down.
            if (u > 0.0f && u < 1.0f) cuts[numCuts++] = u;
        }
        if (next.Z != p.Z) {
            float line = std::floor(p.Z / t->CellSizeZ) * t->CellSizeZ;
            if (sz > 0.0f) line += t->CellSizeZ;
            const float u = (line - p.Z) / (next.Z - p.Z);
            if (u > 0.0f && u < 1.0f) cuts[numCuts++] = u;
        }
        // Puts the cuts in travel order, which keeps the first hit the nearest one.
        if (numCuts == 2 && cuts[1] < cuts[0]) std::swap(cuts[0], cuts[1]);
        kvVector3 a = p;
        // There is one more piece than there are cuts; the last one ends at next itself, without
        // rounding from an interpolation.
        for (std::int32_t k = 0; k <= numCuts; ++k) {
            const kvVector3 b = k < numCuts ? TerrainQueryLerp(p, next, cuts[k]) : next;
            if (TerrainQueryCellTest(t, a, b, hit)) return true;
            a = b;
        }
        if (last) return false;
        p = next;
    }
    // The step limit was reached before the end of the segment.
    return false;
}

// --- Attached worlds ---------------------------------------------------------------------

struct TerrainQuerySegment {
    // Start and End stay unchanged during the whole descent; each item derives its own relative
    // copies.
    kvVector3 Start, End;  // terrain world
    kvVector3 Mins, Maxs;  // the query box about its origin
    // This and the fields down to Context are handed on to kvWorld_Collision of each attached
    // world.
    std::uint32_t Mask;
    std::int32_t CollideFlags;
    std::uint32_t UserFlags;
    kvWorld_CollisionFilter Filter;
    void* Context;
    // The best hit so far.
    bool Hit = false;
    // Squared distance from Start to Impact in the terrain world; it means nothing until Hit is
    // set.
    float BestSq = 0.0f;
    kvVector3 Impact{};
    kvWorld_CollisionPlane Plane{};
    kvWorld_Model* Model = nullptr;
    kvActor* Actor = nullptr;
    // Receives the mesh reported by the attached world's collision.
    void* UserData = nullptr;
};

// Runs the query against one attached world and returns true only when it improves the best hit in
// q. Points pass through three spaces: the terrain world, the same axes relative to the item's
// position, and the item's own space after the inverse transform.
bool TerrainQueryWorldItem(kvTerrain_WorldContent* item, TerrainQuerySegment& q) {
    kvWorld_Model* model0 = TerrainQueryModelZero(item->World);
    if (!model0) return false;
    // Growing the box by the query box lets the origin be tested as a point. For a query box of
    // -16 to 16, an inner box from 0 to 100 becomes -16 to 116.
    const kvExtBox grown{TerrainQueryAdd(item->InnerBox.Mins, q.Mins), TerrainQueryAdd(item->InnerBox.Maxs, q.Maxs)};
    // Relative to the item, then in the attached world's own space for the box test.
    const kvVector3 relStart = TerrainQuerySub(q.Start, item->Position);
    const kvVector3 relEnd = TerrainQuerySub(q.End, item->Position);
    kvVector3 ls, le;
    kvTransform_InverseTransformPoint(&item->Transform, &relStart, &ls);
    kvTransform_InverseTransformPoint(&item->Transform, &relEnd, &le);
    float entry = 0.0f;
    // A start already inside keeps entry at 0; otherwise the segment must enter the box, and entry
    // becomes the fraction where it does.
    if (!TerrainQueryInBox(grown, ls) && !kvExtBox_RayCollision(&grown, &ls, &le, &entry, nullptr)) return false;
    entry = std::clamp(entry, 0.0f, 1.0f);
    // The world's model 0 carries the placement's rotation; the query runs relative to the item.
    kvWorld_SetModelTransform(model0, &item->Transform);
    // The fraction found in the item's own space also holds for the relative segment, because an
    // affine transform keeps ratios along a line. The part before the box is skipped.
    const kvVector3 from = TerrainQueryLerp(relStart, relEnd, entry);
    kvCollisionInfo info{};
    if (!kvWorld_Collision(item->World, &q.Mins, &q.Maxs, &from, &relEnd, q.Mask | Collision_ContentQuery,
                           q.CollideFlags, q.UserFlags, q.Filter, q.Context, &info))
        return false;
    kvVector3 inside;
    // Brought into the item's own space because the box is given there; a hit outside the grown
    // box does not belong to this placement.
    kvTransform_InverseTransformPoint(&item->Transform, &info.Impact, &inside);
    if (!TerrainQueryInBox(grown, inside)) return false;
    const kvVector3 impact = TerrainQueryAdd(info.Impact, item->Position);
    // Measured from the original start, not from the entry point, so that hits in different items
    // can be compared.
    const float distSq = TerrainQueryDistSq(impact, q.Start);
    // At equal distance the earlier item keeps the hit.
    if (q.Hit && !(distSq < q.BestSq)) return false;
    q.Hit = true;
    q.BestSq = distSq;
    q.Impact = impact;
    // Only a translation separates the two spaces here, so the normal stays and the distance grows
    // by its dot product with the position. A floor at distance 10 in an item placed at height 100
    // ends up at 110.
    q.Plane = {info.PlaneNormal, info.PlaneDist + TerrainQueryDot(info.PlaneNormal, item->Position), 6};
    q.Model = info.Model;
    q.Actor = info.Actor;
    q.UserData = info.Mesh;
    return true;
}

// Goes down the tree with the box swept from Start to End. All the worlds listed in a node are
// tried and the nearest hit is kept; once a node gives a hit, its children and the quarters after
// it are not visited.
bool TerrainQueryWorlds(const kvTerrain_QuadTree* tree, std::int32_t node, TerrainQuerySegment& q,
                        std::int32_t depth) {
    // Also catches the -1 that TerrainQueryChild gives for a missing child, so callers need not
    // test for it.
    if (node < 0 || static_cast<std::size_t>(node) >= tree->Nodes.size() || depth > TerrainQueryMaxDepth)
        return false;
    const kvTerrain_Node& n = tree->Nodes[static_cast<std::size_t>(node)];
    // Bounds of the whole sweep: the extremes of the two origins, widened by the query box.
    const kvVector3 segMins{std::min(q.Start.X, q.End.X) + q.Mins.X, std::min(q.Start.Y, q.End.Y) + q.Mins.Y,
                            std::min(q.Start.Z, q.End.Z) + q.Mins.Z};
    const kvVector3 segMaxs{std::max(q.Start.X, q.End.X) + q.Maxs.X, std::max(q.Start.Y, q.End.Y) + q.Maxs.Y,
                            std::max(q.Start.Z, q.End.Z) + q.Maxs.Z};
    if (!TerrainQueryNodeOverlaps(n, segMins, segMaxs)) return false;
    bool hit = false;
    if (!(q.CollideFlags & TerrainQueryNoContentWorlds)) {
        for (kvTerrain_ContentItem* item = n.Content; item; item = item->Next) {
            if (item->Kind != kvTerrain_ContentWorld || !item->Thing) continue;
            // No early exit here, since a later item in the list may be nearer.
            if (TerrainQueryWorldItem(static_cast<kvTerrain_WorldContent*>(item->Thing), q)) hit = true;
        }
    }
    if (hit || TerrainQueryIsLeaf(n)) return hit;
    std::int32_t order[4];
    TerrainQueryChildOrder(n, q.Start, order);
    // The quarter that holds the start comes first, and the first one with a hit ends the search.
    for (std::int32_t slot : order)
        if (TerrainQueryWorlds(tree, TerrainQueryChild(tree, n, slot), q, depth + 1)) return true;
    return false;
}

// --- Contents ----------------------------------------------------------------------------

struct TerrainQueryContents {
    kvVector3 Position, Mins, Maxs;
    std::int32_t CollideFlags;
    kvWorld_CollisionFilter Filter;
    void* Context;
    // The caller's result, merged into by each item found; it must be cleared before the descent.
    kvContentsInfo* Out;
};

// The same descent as TerrainQueryWorlds for a box that stands still: items of one node are
// merged, and the search ends at the first node where something was found.
bool TerrainQueryContentsNode(const kvTerrain_QuadTree* tree, std::int32_t node, TerrainQueryContents& q,
                              std::int32_t depth) {
    if (node < 0 || static_cast<std::size_t>(node) >= tree->Nodes.size() || depth > TerrainQueryMaxDepth)
        return false;
    const kvTerrain_Node& n = tree->Nodes[static_cast<std::size_t>(node)];
    if (!TerrainQueryNodeOverlaps(n, TerrainQueryAdd(q.Position, q.Mins), TerrainQueryAdd(q.Position, q.Maxs)))
        return false;
    bool found = false;
    for (kvTerrain_ContentItem* entry = n.Content; entry; entry = entry->Next) {
        if (entry->Kind != kvTerrain_ContentWorld || !entry->Thing) continue;
        auto* item = static_cast<kvTerrain_WorldContent*>(entry->Thing);
        kvWorld_Model* model0 = TerrainQueryModelZero(item->World);
        if (!model0) continue;
        const kvExtBox grown{TerrainQueryAdd(item->InnerBox.Mins, q.Mins),
                             TerrainQueryAdd(item->InnerBox.Maxs, q.Maxs)};
        // Relative to the item but not rotated; the rotation is carried by model 0, set below.
        const kvVector3 rel = TerrainQuerySub(q.Position, item->Position);
        kvVector3 local;
        kvTransform_InverseTransformPoint(&item->Transform, &rel, &local);
        if (!TerrainQueryInBox(grown, local)) continue;
        kvWorld_SetModelTransform(model0, &item->Transform);
        // A fresh result for each item, so nothing carries over from the one before.
        kvContentsInfo info{};
        if (!kvWorld_GetContents(item->World, &rel, &q.Mins, &q.Maxs, q.CollideFlags, 0xFFFFFFFFu, q.Filter,
                                 q.Context, &info))
            continue;
        // An answer with this bit set is left out altogether, its model and actor included.
        if (info.Contents & Collision_ContentQuery) continue;
        // Content bits add up over the items, while the model, actor and reserved value come from
        // the first item that supplies one.
        q.Out->Contents |= info.Contents;
        if (!q.Out->Model) q.Out->Model = info.Model;
        if (!q.Out->Actor) q.Out->Actor = info.Actor;
        if (!q.Out->Reserved) q.Out->Reserved = info.Reserved;
        found = true;
    }
    if (found || TerrainQueryIsLeaf(n)) return found;
    std::int32_t order[4];
    TerrainQueryChildOrder(n, q.Position, order);
    for (std::int32_t slot : order)
        if (TerrainQueryContentsNode(tree, TerrainQueryChild(tree, n, slot), q, depth + 1)) return true;
    return false;
}

// --- Light rays --------------------------------------------------------------------------

// The bilinear ground at grid coordinates (holes count as 0).
float TerrainQueryBilinear(const kvTerrain* t, double gx, double gz) {
    // Callers check TerrainQueryInsideRayGrid first, or the casts below could receive values that
    // do not fit.
    const double fc = std::floor(gx), fr = std::floor(gz);
    const auto c = static_cast<std::int32_t>(fc);
    const auto r = static_cast<std::int32_t>(fr);
    const double u = gx - fc, v = gz - fr;
    // Blends along x on both rows, then along z. Samples 40 and 80 at u = 0.25 give 50, which is a
    // height of 12.5 if the next row is equal.
    const double h0 = TerrainQuerySample(t, c, r) * (1.0 - u) + TerrainQuerySample(t, c + 1, r) * u;
    const double h1 = TerrainQuerySample(t, c, r + 1) * (1.0 - u) + TerrainQuerySample(t, c + 1, r + 1) * u;
    return static_cast<float>((h0 * (1.0 - v) + h1 * v) * 0.25);
}

// The last column and row are excluded because the blend also reads the samples at c + 1 and r +
// 1.
bool TerrainQueryInsideRayGrid(const kvTerrain* t, double gx, double gz) {
    return gx >= 0.0 && gz >= 0.0 && gx < static_cast<double>(t->Width - 1) && gz < static_cast<double>(t->Height - 1);
}

// Cuts a..b to its part inside the box's x and z range (y too when withY); false when none.
bool TerrainQueryClip(kvVector3* a, kvVector3* b, const kvVector3& mins, const kvVector3& maxs, bool withY) {
    // The y faces come last so that leaving them out is just a shorter loop.
    const kvVector3 planes[6] = {{-1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 0, 1}, {0, -1, 0}, {0, 1, 0}};
    const float dists[6] = {-mins.X, maxs.X, -mins.Z, maxs.Z, -mins.Y, maxs.Y};
    for (int i = 0; i < (withY ? 6 : 4); ++i) {
        // Keeps the part behind each face plane, that is inside the box.
        const float da = TerrainQueryDot(planes[i], *a) - dists[i];
        const float db = TerrainQueryDot(planes[i], *b) - dists[i];
        // Both ends are beyond the same face, so no part is left. The ends may already have been
        // moved by earlier faces.
        if (da > 0.0f && db > 0.0f) return false;
        // Replaces the outside end with the crossing point: da = 4 and db = -12 cut at 0.25. The
        // divisor cannot be zero, as only one of the two is positive.
        if (da > 0.0f) *a = TerrainQueryLerp(*a, *b, da / (da - db));
        else if (db > 0.0f) *b = TerrainQueryLerp(*a, *b, da / (da - db));
    }
    return true;
}

// Takes the segment by value, so each node cuts its own copy and its siblings still see the
// parent's part.
bool TerrainQueryRayNode(const kvTerrain_QuadTree* tree, std::int32_t node, kvVector3 a, kvVector3 b,
                         const RayTest_Query* query, RayTest_Result* result, std::int32_t depth) {
    if (node < 0 || static_cast<std::size_t>(node) >= tree->Nodes.size() || depth > TerrainQueryMaxDepth)
        return false;
    const kvTerrain_Node& n = tree->Nodes[static_cast<std::size_t>(node)];
    if (!TerrainQueryClip(&a, &b, n.Mins, n.Maxs, false)) return false;
    bool hit = false;
    for (kvTerrain_ContentItem* entry = n.Content; entry; entry = entry->Next) {
        if (entry->Kind != kvTerrain_ContentWorld || !entry->Thing) continue;
        auto* item = static_cast<kvTerrain_WorldContent*>(entry->Thing);
        kvWorld_Model* model0 = TerrainQueryModelZero(item->World);
        if (!model0 || !item->World->BSPData) continue;
        // Cut on copies, because the next items and the children need the node's full part.
        kvVector3 ca = a, cb = b;
        if (!TerrainQueryClip(&ca, &cb, item->OuterBox.Mins, item->OuterBox.Maxs, true)) continue;
        // Model 0 belongs to the attached world and is shared with other queries, so its transform
        // is put back after the test.
        const kvTransform saved = model0->Transform;
        kvWorld_SetModelTransform(model0, &item->Transform);
        // The query keeps the full ray, moved by the item's position; the part that was cut above
        // only decides whether the item is worth testing.
        const RayTest_Query local{item->World, TerrainQuerySub(query->Start, item->Position),
                                  TerrainQuerySub(query->End, item->Position), query->Flags};
        // The point goes into the item's space before the test and back afterwards, hit or not.
        // Without the second shift, the next item would start from a displaced point.
        result->Point = TerrainQuerySub(result->Point, item->Position);
        const bool got = RayTest_WorldModels(&local, result);
        result->Point = TerrainQueryAdd(result->Point, item->Position);
        kvWorld_SetModelTransform(model0, &saved);
        // The rest of the node's items are still tested, with the point as this one left it.
        if (got) hit = true;
    }
    if (hit) return true;
    if (TerrainQueryIsLeaf(n)) return false;
    for (std::int32_t slot = 0; slot < 4; ++slot) {
        const std::int32_t child = TerrainQueryChild(tree, n, slot);
        if (child >= 0 && TerrainQueryRayNode(tree, child, a, b, query, result, depth + 1)) return true;
    }
    return false;
}

}  // namespace

// Ground height on the same two triangles per cell that collision uses. Returns 0 without a grid,
// outside it, or where a needed sample is a hole.
float kvTerrain_GetHeight(const kvTerrain* Terrain, float X, float Z) {
    if (!TerrainQueryHasGrid(Terrain)) return 0.0f;
    const kvTerrain* t = Terrain;
    const float fx = TerrainQueryGridX(t, X), fz = TerrainQueryGridZ(t, Z);
    std::int32_t c, r;
    // The lower bound is 1, so points in the first column or row get 0.
    if (!TerrainQueryCell(fx, 1, t->Width, &c) || !TerrainQueryCell(fz, 1, t->Height, &r)) return 0.0f;
    const float u = fx - static_cast<float>(c), v = fz - static_cast<float>(r);
    const std::uint16_t s00 = TerrainQuerySample(t, c, r), s10 = TerrainQuerySample(t, c + 1, r);
    const std::uint16_t s01 = TerrainQuerySample(t, c, r + 1), s11 = TerrainQuerySample(t, c + 1, r + 1);
    const float h00 = s00 * 0.25f, h10 = s10 * 0.25f, h01 = s01 * 0.25f, h11 = s11 * 0.25f;
    // The last column has no samples to its right: only z is blended, and at the final corner the
    // sample itself is returned.
    if (c == t->Width - 1) {
        if (r == t->Height - 1) return h00;
        return s00 && s01 ? h00 + (h01 - h00) * v : 0.0f;
    }
    if (r == t->Height - 1) return s00 && s10 ? h00 + (h10 - h00) * u : 0.0f;
    // A hole in any corner removes the whole cell, as it does for collision.
    if (!s00 || !s10 || !s01 || !s11) return 0.0f;
    // High-z triangle. With h00 = 8, h01 = 12, h11 = 20, u = 0.25 and v = 0.5 this gives -2 + 2 +
    // 12 = 12. On the diagonal both formulas agree.
    if (v > u) return (h00 - h01) * (1.0f - v) + (h11 - h01) * u + h01;
    return (h00 - h10) * (1.0f - u) + h10 + (h11 - h10) * v;
}

// Height of the sample at the cell's low corner, without blending. A hole gives 0, while a point
// outside the grid gives 1, so the two can be told apart.
float kvTerrain_GetSampleHeight(const kvTerrain* Terrain, float X, float Z) {
    if (!TerrainQueryHasGrid(Terrain)) return 1.0f;
    std::int32_t c, r;
    if (!TerrainQueryCell(TerrainQueryGridX(Terrain, X), 0, Terrain->Width, &c) ||
        !TerrainQueryCell(TerrainQueryGridZ(Terrain, Z), 0, Terrain->Height, &r))
        return 1.0f;
    return TerrainQuerySample(Terrain, c, r) * 0.25f;
}

// Follows the splits down from the root to the leaf under the point and returns its patch number,
// or -1. The point's height is ignored.
std::int32_t kvTerrain_GetLeafAtPoint(const kvTerrain* Terrain, const kvVector3* Point) {
    const kvTerrain_QuadTree* tree = TerrainQueryTree(Terrain);
    if (!tree || !Point) return -1;
    std::int32_t node = 0;
    // The bound on depth ends the walk even if the child links form a loop.
    for (std::int32_t depth = 0; depth <= TerrainQueryMaxDepth; ++depth) {
        const kvTerrain_Node& n = tree->Nodes[static_cast<std::size_t>(node)];
        if (!(Point->X >= n.Mins.X && Point->X <= n.Maxs.X && Point->Z >= n.Mins.Z && Point->Z <= n.Maxs.Z))
            return -1;
        if (TerrainQueryIsLeaf(n)) {
            // Undoes the leaf encoding: -8 becomes patch 7.
            const std::int32_t patch = -1 - n.Children[0];
            return patch < tree->NumPatches ? patch : -1;
        }
        node = TerrainQueryChild(tree, n, TerrainQueryChildSlot(Point->X >= n.Split.X, Point->Z >= n.Split.Z));
        if (node < 0) return -1;
    }
    return -1;
}

// A patch is visible when its frame stamp equals the tree's current frame, so the answer is only
// as recent as the last stamping.
std::int32_t kvTerrain_IsLeafVisible(const kvTerrain* Terrain, std::int32_t Patch) {
    if (!Terrain || !Terrain->QuadTree) return 0;
    const kvTerrain_QuadTree& tree = *Terrain->QuadTree;
    // The patch records are checked separately, since their number may differ from NumPatches.
    if (Patch < 0 || Patch >= tree.NumPatches || static_cast<std::size_t>(Patch) >= tree.PatchGPU.size()) return 0;
    return tree.PatchGPU[static_cast<std::size_t>(Patch)].Frame == tree.Frame ? 1 : 0;
}

// Asks the ground, then the attached worlds, then the water, and keeps one hit. The output
// pointers are optional and are left untouched when the function returns 0.
std::int32_t kvTerrain_Collision(kvTerrain* Terrain, const kvVector3* Mins, const kvVector3* Maxs,
                                 const kvVector3* Start, const kvVector3* End, std::uint32_t Mask,
                                 std::int32_t CollideFlags, kvVector3* Impact, kvWorld_CollisionPlane* Plane,
                                 kvWorld_Model** Model, kvActor** Actor, void** UserData, std::uint32_t UserFlags,
                                 kvWorld_CollisionFilter Filter, void* Context) {
    if (!Terrain || !Start || !End) return 0;
    // Both corners are needed for a box; with only one the query is treated as a ray.
    const bool box = Mins && Maxs;
    TerrainQueryHit fieldHit{};
    bool hit = false;
    if (!(CollideFlags & TerrainQueryNoHeightField)) {
        kvVector3 s = *Start, e = *End;
        // The box's bottom meets the ground.
        if (box) {
            s.Y += Mins->Y;
            e.Y += Mins->Y;
        }
        hit = TerrainQueryHeightField(Terrain, s, e, &fieldHit);
    }
    // If the ground is what was hit, the model, actor and user data stay null.
    kvVector3 impact = fieldHit.Impact;
    kvWorld_CollisionPlane plane = fieldHit.Plane;
    kvWorld_Model* model = nullptr;
    kvActor* actor = nullptr;
    void* userData = nullptr;

    const kvTerrain_QuadTree* tree = TerrainQueryTree(Terrain);
    if ((Mask & Collision_SolidMask) && tree) {
        // A ray is given a box one unit wide against the attached worlds, though not against the
        // ground.
        TerrainQuerySegment q{*Start, *End, box ? *Mins : kvVector3{-0.5f, -0.5f, -0.5f},
                              box ? *Maxs : kvVector3{0.5f, 0.5f, 0.5f}, Mask, CollideFlags, UserFlags, Filter,
                              Context};
        TerrainQueryWorlds(tree, 0, q, 0);
        // The attached world must be strictly nearer to the start than the ground hit to replace
        // it.
        if (q.Hit && (!hit || q.BestSq < TerrainQueryDistSq(impact, *Start))) {
            hit = true;
            impact = q.Impact;
            plane = q.Plane;
            model = q.Model;
            actor = q.Actor;
            userData = q.UserData;
        }
    }

    if (Mask & TerrainQueryWaterBit) {
        const float water = Terrain->WaterLevel;
        const float b = box ? Mins->Y : 0.0f;
        // Water counts only if the box's bottom goes from at or above the level to at or below it,
        // and no hit so far lies at or above the surface.
        if (!(hit && impact.Y >= water) && Start->Y + b >= water && End->Y + b <= water) {
            hit = true;
            plane = {{0.0f, 1.0f, 0.0f}, water, 0};
            // Clears what an attached world below the surface may have supplied, so it is not
            // reported together with the water plane.
            model = nullptr;
            actor = nullptr;
            userData = nullptr;
            const float drop = Start->Y - End->Y;
            // Starting practically at the surface, or without a fall, the start's own x and z are
            // used; this also keeps the division below from having a zero divisor.
            if (std::fabs(Start->Y + b - water) < 0.1f || !(drop > 0.0f)) {
                impact = {Start->X, water, Start->Z};
            } else {
                // Where the box bottom (the point itself for a ray) reaches the water.
                const float t = std::clamp((Start->Y + b - water) / drop, 0.0f, 1.0f);
                impact = TerrainQueryLerp(*Start, *End, t);
                impact.Y = water;
            }
        }
    }
    if (!hit) return 0;
    if (Impact) *Impact = impact;
    if (Plane) *Plane = plane;
    if (Model) *Model = model;
    if (Actor) *Actor = actor;
    if (UserData) *UserData = userData;
    return 1;
}

// Reports what a placed box stands in: ground and water from the height under its origin, then
// whatever the attached worlds add to the same result.
std::int32_t kvTerrain_GetContents(kvTerrain* Terrain, const kvVector3* Position, const kvVector3* Mins,
                                   const kvVector3* Maxs, std::int32_t CollideFlags, std::uint32_t,
                                   kvWorld_CollisionFilter Filter, void* Context, kvContentsInfo* Out) {
    if (!Out) return 0;
    *Out = kvContentsInfo{};
    if (!Terrain || !Position || !Mins || !Maxs) return 0;
    // A height of 0 means a hole or a point off the grid, and then neither ground nor water is
    // reported.
    const float g = kvTerrain_GetHeight(Terrain, Position->X, Position->Z);
    const float bottom = Position->Y + Mins->Y;
    // A box whose top is 32 or more under the ground is no longer counted as in it, the same depth
    // that TerrainQueryTriangle uses.
    if (g > 0.01f && Position->Y + Maxs->Y > g - 32.0f) {
        // The bottom may sink up to 5 units before the box counts as in the ground: at a height of
        // 100, a bottom of 94 does and one of 96 does not.
        if (g - 5.0f > bottom + TerrainQueryTolerance) Out->Contents |= 1u;
        if (bottom < Terrain->WaterLevel) Out->Contents |= TerrainQueryWaterContents;
    }
    if (const kvTerrain_QuadTree* tree = TerrainQueryTree(Terrain)) {
        TerrainQueryContents q{*Position, *Mins, *Maxs, CollideFlags, Filter, Context, Out};
        TerrainQueryContentsNode(tree, 0, q, 0);
    }
    return Out->Contents || Out->Model || Out->Actor ? 1 : 0;
}

// Light-ray stage for the ground: steps about one cell at a time and looks for a change of sign in
// the height over the blended surface. Result is written only on a hit.
std::int32_t kvTerrain_RayHitsHeightField(kvTerrain* Terrain, const RayTest_Query* Query, RayTest_Result* Result) {
    if (!TerrainQueryHasGrid(Terrain) || !Query || !Result || (Query->Flags & TerrainQueryRayNoField)) return 0;
    const kvTerrain* t = Terrain;
    // The ray is followed to Result->Point, not to Query->End, so the caller must have set the
    // point beforehand.
    const kvVector3 start = Query->Start, target = Result->Point;
    const double csx = t->CellSizeX, csz = t->CellSizeZ;
    auto gridX = [&](double x) { return static_cast<double>(t->Width / 2) + x / csx; };
    auto gridZ = [&](double z) { return static_cast<double>(t->Height / 2) + z / csz; };
    const double dx = static_cast<double>(target.X) - start.X, dy = static_cast<double>(target.Y) - start.Y,
                 dz = static_cast<double>(target.Z) - start.Z;
    // The direction in cells, so the step count follows the grid and not world units.
    const double hx = dx / csx, hz = dz / csz;
    double cells = std::sqrt(hx * hx + hz * hz);
    // A steep ray steps by its full length in cells (at least one step).
    if (cells * cells < 0.01) cells = std::max(1.0, std::sqrt(hx * hx + (dy / csx) * (dy / csx) + hz * hz));
    // The count is bounded while it is still a double: a longer ray does not fit the
    // integer it is stepped with.
    if (!(cells > 0.0) || !(cells <= TerrainQueryMaxRaySteps)) return 0;
    const auto steps = static_cast<std::int64_t>(std::ceil(cells));

    double px = start.X, py = start.Y, pz = start.Z;
    double gx = gridX(px), gz = gridZ(pz);
    // A start outside the grid is measured against a ground of 0.
    double above = py - (TerrainQueryInsideRayGrid(t, gx, gz) ? TerrainQueryBilinear(t, gx, gz) : 0.0);
    for (std::int64_t i = 1; i <= steps; ++i) {
        // The last step is cut to the end of the ray: a length of 2.5 cells gives the fractions
        // 0.4, 0.8 and 1.
        const double f = std::min(1.0, static_cast<double>(i) / cells);
        const double nx = start.X + dx * f, ny = start.Y + dy * f, nz = start.Z + dz * f;
        gx = gridX(nx);
        gz = gridZ(nz);
        // A sample outside the grid ends the ray with no hit.
        if (!TerrainQueryInsideRayGrid(t, gx, gz)) return 0;
        const double now = ny - TerrainQueryBilinear(t, gx, gz);
        // Either direction counts, so a ray that comes up from below the ground hits as well.
        if ((above >= 0.0) != (now >= 0.0)) {
            // Linear estimate of the crossing: 3 above and then 1 below gives 0.75 of the step.
            // The signs differ, so the divisor is not zero.
            const double k = above / (above - now);
            const kvVector3 hit{static_cast<float>(px + (nx - px) * k), static_cast<float>(py + (ny - py) * k),
                                static_cast<float>(pz + (nz - pz) * k)};
            const kvVector3 ray = TerrainQuerySub(Query->End, Query->Start);
            const float lengthSq = TerrainQueryDot(ray, ray);
            Result->Point = hit;
            Result->ModelPoint = hit;
            Result->World = Query->World;
            // Ground has no model or node, which sets this hit apart from one in a world.
            Result->Model = nullptr;
            Result->Node = -1;
            // Measured along the full ray from Start to End, even when the target point was
            // nearer.
            Result->Fraction = lengthSq > 0.0f ? TerrainQueryDot(TerrainQuerySub(hit, Query->Start), ray) / lengthSq : 0.0f;
            Result->Hit = 1;
            return 1;
        }
        if (f >= 1.0) break;
        above = now;
        px = nx;
        py = ny;
        pz = nz;
    }
    return 0;
}

// Light-ray stage for the attached worlds, run from the query's start to the current
// Result->Point. It applies only if the query's world uses terrain.
bool kvTerrain_RayHitsContent(kvTerrain* Terrain, const RayTest_Query* Query, RayTest_Result* Result) {
    if (!Terrain || !Query || !Result || (Query->Flags & TerrainQueryRayNoContent)) return false;
    if (!kvWorld_UsesTerrain(Query->World)) return false;
    const kvTerrain_QuadTree* tree = TerrainQueryTree(Terrain);
    if (!tree) return false;
    return TerrainQueryRayNode(tree, 0, Query->Start, Result->Point, Query, Result, 0);
}

void kvTerrain_GetAmbientColour(float Colour[4], const kvWorld* World) {
    // A missing world counts as fully lit, and a negative level as dark.
    const std::int32_t level = World ? std::max(World->LightLevel, 0) : 255;
    // Level 255 gives 0.5 and level 51 gives 0.1; levels over 255 are not limited and go past 0.5.
    const float grey = static_cast<float>(level) / 255.0f * 0.5f;
    Colour[0] = Colour[1] = Colour[2] = grey;
    Colour[3] = 1.0f;
}
