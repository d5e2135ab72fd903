/*
 * Traces a ray or a moving box through a world and reports the nearest thing it meets among
 * terrain, BSP models and actors. The public entry points set up one CollisionTrace per query,
 * whose fields carry the mask, the box and the best hit through the recursive tree walks. Actors
 * are tested first, then each model in its own space, and a later result replaces an earlier one
 * if it lies nearer to the start in world units. Terrain is asked separately and its answer is
 * compared with the BSP one at the end. The walks rely on fields their callers reset for each
 * model or leaf, so a new caller has to do the same.
 */
#include "engine/World/collision.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/Terrain/terrain.h"
#include "engine/World/cellmap.h"
#include "engine/World/collision_local.h"
#include "engine/World/world.h"

namespace {

kvVector3 CollAdd(const kvVector3& a, const kvVector3& b) { return {a.X + b.X, a.Y + b.Y, a.Z + b.Z}; }
kvVector3 CollSub(const kvVector3& a, const kvVector3& b) { return {a.X - b.X, a.Y - b.Y, a.Z - b.Z}; }
kvVector3 CollLerp(const kvVector3& a, const kvVector3& b, float t) {
    return {a.X + (b.X - a.X) * t, a.Y + (b.Y - a.Y) * t, a.Z + (b.Z - a.Z) * t};
}
float CollDot(const kvVector3& a, const kvVector3& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
float CollLength(const kvVector3& v) { return std::sqrt(CollDot(v, v)); }
float CollAxis(const kvVector3& v, int i) { return i == 0 ? v.X : i == 1 ? v.Y : v.Z; }

// Null ends the walk at this node, so missing arrays or a plane number out of range count as empty
// space. Only the upper bound of node is checked here; callers come with node >= 0.
const GFX_Plane* CollNodePlane(const KBSP_Data& bsp, std::int32_t node) {
    if (!bsp.GFXNodes || node >= bsp.NumGFXNodes || !bsp.GFXPlanes) return nullptr;
    const std::int32_t p = bsp.GFXNodes[node].PlaneNum;
    return p >= 0 && p < bsp.NumGFXPlanes ? &bsp.GFXPlanes[p] : nullptr;
}

// Negative child numbers stand for leaves: -1 is leaf 0, -4 is leaf 3. Callers pass only negative
// numbers, so the result cannot be below zero.
const GFX_Leaf* CollLeaf(const KBSP_Data& bsp, std::int32_t node) {
    const std::int64_t leaf = -(static_cast<std::int64_t>(node) + 1);
    return bsp.GFXLeafs && leaf < bsp.NumGFXLeafs ? &bsp.GFXLeafs[leaf] : nullptr;
}

float CollGfxDistance(const GFX_Plane& plane, const kvVector3& p) {
    return Collision_PlaneDistance(plane.Normal, plane.Dist, plane.Type, p);
}

// Depth of the recursive walks is bounded by the node count, so a cycle in bad data ends
// as "nothing there" instead of recursing forever.
bool CollRayWalk(const kvVector3& f, const kvVector3& b, std::int32_t node, CollisionTrace& trace,
                 std::int32_t depth) {
    // Returns true as soon as some part of f to b lies in a leaf matching the mask. True alone
    // does not mean that a surface was found: a segment that starts inside such a leaf returns
    // true with trace.Hit still 0.
    const KBSP_Data& bsp = *trace.Bsp;
    if (node < 0) {
        const GFX_Leaf* leaf = CollLeaf(bsp, node);
        if (!leaf) return false;
        const std::uint32_t contents = static_cast<std::uint32_t>(leaf->Contents);
        // A leaf matched through a Collision_ContentQuery bit still stops the walk with true. The
        // flag is what lets CollRayTrace tell this from a real surface and drop the hit.
        if (contents & trace.Mask & Collision_ContentQuery) trace.IgnoredLeaf = 1;
        return (contents & trace.Mask) != 0;
    }
    const GFX_Plane* plane = CollNodePlane(bsp, node);
    if (!plane || depth > bsp.NumGFXNodes) return false;
    const GFX_Node& n = bsp.GFXNodes[node];
    const float d1 = CollGfxDistance(*plane, f);
    const float d2 = CollGfxDistance(*plane, b);
    // Child 0 is the front side and child 1 the back; a point exactly on the plane counts as
    // front. A segment wholly on one side goes down unsplit.
    if (d1 >= 0.0f && d2 >= 0.0f) return CollRayWalk(f, b, n.Children[0], trace, depth + 1);
    if (d1 < 0.0f && d2 < 0.0f) return CollRayWalk(f, b, n.Children[1], trace, depth + 1);
    // One distance is negative and the other is not, so the divisor cannot be zero. With d1 = 3
    // and d2 = -1, r is 3 / 4 = 0.75, and the plane is crossed three quarters of the way along.
    const float r = d1 / (d1 - d2);
    const kvVector3 mid = CollLerp(f, b, r);
    const int s = d1 < 0.0f ? 1 : 0;
    // The half nearer to f has to be walked first: a hit there ends the search, so the first
    // surface along the ray is the one reported.
    if (CollRayWalk(f, mid, n.Children[s], trace, depth + 1)) return true;
    if (!CollRayWalk(mid, b, n.Children[1 - s], trace, depth + 1)) return false;
    // Here the near half was clear and the far half is not. If a deeper call has already recorded
    // its crossing, that one is kept; otherwise the far half is solid right from mid, and this
    // node's plane is the surface.
    if (trace.Hit) return true;
    trace.HitPlaneIndex = n.PlaneNum;
    trace.HitPlane = {plane->Normal, plane->Dist, plane->Type};
    trace.Impact = mid;
    trace.Ratio = r;
    // Remembers that the ray came from behind the plane, so that the caller can turn the normal
    // towards the start.
    trace.StartBehind = s;
    trace.HitNode = node;
    trace.Hit = 1;
    return true;
}

// The sides are walked in a loop, not one call deeper per side, so a leaf with many sides
// cannot run the stack out. The entry that counts is the last one met: the segment's start
// only moves forward, so it is the deepest point at which the box enters every side.
void CollBoxAgainstLeaf(CollisionTrace& trace, std::int32_t leafIndex) {
    // Clips the segment against each side of the leaf, pushed out by the box's size, so that the
    // moving box can be treated as a point. What is left between f and b is the stretch inside the
    // leaf. The caller has checked the range of side numbers.
    const KBSP_Data& bsp = *trace.Bsp;
    const GFX_Leaf& leaf = bsp.GFXLeafs[leafIndex];
    kvVector3 f = trace.Start, b = trace.End;
    bool entered = false;
    kvVector3 entry{};
    kvWorld_CollisionPlane entryPlane{};
    for (std::int32_t k = 0; k < leaf.NumSides; ++k) {
        const std::int32_t sideIndex = leaf.FirstSide + k;
        const GFX_LeafSide& side = bsp.GFXLeafSides[sideIndex];
        if (side.PlaneNum < 0 || side.PlaneNum >= bsp.NumGFXPlanes) return;
        const kvWorld_CollisionPlane p = Collision_ExpandedSide(trace, side);
        const float e1 = Collision_PlaneDistance(p.Normal, p.Dist, p.Type, f);
        const float e2 = Collision_PlaneDistance(p.Normal, p.Dist, p.Type, b);
        // Keeps the side with the greatest distance, which for a start inside the leaf is the one
        // it is least deep behind: distances -5 and -2 score 5 and 2, and the second wins. The
        // value is used only when f was never moved, so it is measured from the real start.
        if (-e1 < trace.BestSideScore) {
            trace.BestSideScore = -e1;
            trace.BestSide = sideIndex;
        }
        // Side normals point out of the leaf. A stretch wholly in front of one side misses the
        // whole leaf, whatever the other sides say; one wholly behind needs no clipping.
        if (e1 >= 0.0f && e2 >= 0.0f) return;
        if (e1 < 0.0f && e2 < 0.0f) continue;
        // Moves the cut 0.1 units towards f, so that a box stops just short of the face instead of
        // on it. With e1 = 10 and e2 = -10, h is 9.9 and u is 0.495, which leaves mid 0.1 in
        // front. The clamp covers a start already closer than 0.1, where h changes sign.
        const float h = e1 < 0.0f ? e1 + 0.1f : e1 - 0.1f;
        const float u = std::clamp(h / (e1 - e2), 0.0f, 1.0f);
        const kvVector3 mid = CollLerp(f, b, u);
        if (e1 >= 0.0f) {
            f = mid;
            entered = true;
            entry = mid;
            entryPlane = {p.Normal, p.Dist, 6};
        } else {
            b = mid;
        }
    }
    // Getting here means that no side ruled the leaf out. With at least one entry the box came
    // from outside; with none it was behind every side at the start.
    if (entered) {
        const float v = CollLength(CollSub(entry, trace.Start));
        // trace.Hit is cleared for each leaf, while BestDistance lasts for the whole model, so
        // this keeps the nearest leaf whatever order the tree gives them in.
        if (v < trace.BestDistance && !trace.Hit) {
            trace.HitLeaf = leafIndex;
            trace.Impact = entry;
            trace.HitPlane = entryPlane;
            trace.BestDistance = v;
            trace.Ratio = v;
        }
        trace.Hit = 1;
    } else {
        // The box already overlaps the leaf where it starts: it is stopped there, on the
        // side it is least deep behind.
        trace.Impact = trace.Start;
        trace.HitLeaf = leafIndex;
        // Zero cannot be beaten by a later leaf's entry distance, so an overlap at the start wins
        // over any surface further on.
        trace.BestDistance = 0.0f;
        trace.Ratio = 0.0f;
        if (trace.BestSide >= 0) {
            const GFX_LeafSide& side = bsp.GFXLeafSides[trace.BestSide];
            const GFX_Plane& plane = bsp.GFXPlanes[side.PlaneNum];
            trace.HitPlane = {plane.Normal, plane.Dist, plane.Type};
            // A set PlaneSide means that the leaf uses the plane the other way round. Normal and
            // distance have to be negated together to describe the same plane.
            if (side.PlaneSide) {
                kvVector3_Negate(&trace.HitPlane.Normal);
                trace.HitPlane.Dist = -trace.HitPlane.Dist;
            }
        }
    }
    trace.LeafHit = 1;
}

void CollBoxWalk(std::int32_t node, CollisionTrace& trace, std::int32_t depth) {
    // Visits each leaf the swept bounds may touch. The front child is taken by recursion and the
    // back child by the loop, and depth grows on both paths, so the limit also stops a cycle made
    // of back children alone.
    const KBSP_Data& bsp = *trace.Bsp;
    while (node >= 0) {
        const GFX_Plane* plane = CollNodePlane(bsp, node);
        if (!plane || depth > bsp.NumGFXNodes) return;
        const GFX_Node& n = bsp.GFXNodes[node];
        // Bit 1 asks for the front child and bit 2 for the back one; bounds that straddle the
        // plane set both.
        const std::int32_t sides = Collision_BoxOnPlaneSide(trace.SweepMins, trace.SweepMaxs, *plane);
        if (sides & 1) CollBoxWalk(n.Children[0], trace, depth + 1);
        if (!(sides & 2)) return;
        node = n.Children[1];
        ++depth;
    }
    const GFX_Leaf* leaf = CollLeaf(bsp, node);
    if (!leaf) return;
    const std::uint32_t contents = static_cast<std::uint32_t>(leaf->Contents);
    // Leaves that match through a Collision_ContentQuery bit do not stop a box, unlike in the ray
    // walk, where they end the search and are dropped afterwards.
    if (!(contents & trace.Mask) || (contents & trace.Mask & Collision_ContentQuery)) return;
    // These three start afresh for every leaf. A BestSide left over from the leaf before would
    // give an overlap the wrong plane.
    trace.Hit = 0;
    trace.BestSideScore = FLT_MAX;
    trace.BestSide = -1;
    // The range is tested by subtraction, because FirstSide + NumSides could overflow with bad
    // data. A leaf without sides has no faces to clip against and does not stop the box.
    if (leaf->NumSides > 0 && leaf->FirstSide >= 0 && bsp.GFXLeafSides &&
        leaf->FirstSide <= bsp.NumGFXLeafSides - leaf->NumSides)
        CollBoxAgainstLeaf(trace, static_cast<std::int32_t>(leaf - bsp.GFXLeafs));
}

void CollContentsWalk(std::int32_t node, const kvVector3& point, std::uint32_t* contents, CollisionTrace& trace,
                      std::int32_t depth) {
    // Gathers the contents of each leaf that the box overlaps when it stands at point. The bits
    // are added to what *contents already holds. The swept bounds steer the walk, and BoxMins and
    // BoxMaxs push the sides out, so the caller fills both beforehand.
    const KBSP_Data& bsp = *trace.Bsp;
    while (node >= 0) {
        const GFX_Plane* plane = CollNodePlane(bsp, node);
        if (!plane || depth > bsp.NumGFXNodes) return;
        const GFX_Node& n = bsp.GFXNodes[node];
        const std::int32_t sides = Collision_BoxOnPlaneSide(trace.SweepMins, trace.SweepMaxs, *plane);
        if (sides & 1) CollContentsWalk(n.Children[0], point, contents, trace, depth + 1);
        if (!(sides & 2)) return;
        node = n.Children[1];
        ++depth;
    }
    const GFX_Leaf* leaf = CollLeaf(bsp, node);
    if (!leaf) return;
    // A leaf without sides counts as soon as the walk reaches it, as there is nothing finer to
    // test.
    if (leaf->NumSides > 0) {
        if (leaf->FirstSide < 0 || !bsp.GFXLeafSides || leaf->FirstSide > bsp.NumGFXLeafSides - leaf->NumSides)
            return;
        for (std::int32_t k = 0; k < leaf->NumSides; ++k) {
            const GFX_LeafSide& side = bsp.GFXLeafSides[leaf->FirstSide + k];
            if (side.PlaneNum < 0 || side.PlaneNum >= bsp.NumGFXPlanes) return;
            const kvWorld_CollisionPlane p = Collision_ExpandedSide(trace, side);
            // Being on or in front of a single pushed-out side puts the box outside the leaf, so a
            // box that merely touches a face does not pick up its contents.
            if (Collision_PlaneDistance(p.Normal, p.Dist, p.Type, point) >= 0.0f) return;
        }
    }
    *contents |= static_cast<std::uint32_t>(leaf->Contents);
}

// One candidate result, kept apart from the others until distances have been compared. The model
// and actor tests in this file leave Mesh null; it is filled by the terrain call.
struct CollOutputs {
    kvVector3 Impact{};
    kvWorld_CollisionPlane Plane{};
    kvWorld_Model* Model = nullptr;
    void* Mesh = nullptr;
    kvActor* Actor = nullptr;
};

// A ray is tested against actors as a cube reaching one unit each way, which makes thin actors
// easier to hit. Models are tested with the bare line.
const kvVector3 kCollRayMins{-1.0f, -1.0f, -1.0f};
const kvVector3 kCollRayMaxs{1.0f, 1.0f, 1.0f};

kvActor* CollActors(kvWorld* world, const kvVector3* mins, const kvVector3* maxs, const kvVector3& start,
                    const kvVector3& end, CollOutputs& out, std::uint32_t userFlags, kvWorld_CollisionFilter filter,
                    void* context, float& best) {
    // Finds the nearest actor closer than best and lowers best to its distance, so the model pass
    // that follows has to beat it. out is written only when an actor is taken.
    const kvVector3& m = mins ? *mins : kCollRayMins;
    const kvVector3& M = maxs ? *maxs : kCollRayMaxs;
    if (world->NumActors <= 0 || !world->Actors) return nullptr;
    kvVector3 dir = CollSub(end, start);
    const float len = CollLength(dir);
    // A segment without length keeps a zero direction, avoiding a division by zero. It hits no
    // actor, since the box test below needs movement along some axis.
    if (len > 0.0f) dir = {dir.X / len, dir.Y / len, dir.Z / len};
    kvVector3 sweepMins, sweepMaxs;
    Collision_SweepBounds(m, M, start, end, &sweepMins, &sweepMaxs);

    // Taken before the query begins and held until the function returns, because changes to the
    // cell map are made under the same lock. The filter therefore runs with the lock held.
    CollisionActorLock lock(world);
    kvActor* nearest = nullptr;
    CellMap_Query query{};
    const bool cells = world->ActorCells != nullptr;
    if (cells) CellMap_BeginQuery(&query, world->ActorCells, &sweepMins, &sweepMaxs);
    for (std::int32_t i = 0;; ++i) {
        // Without a cell map every entry is tried in turn. With one, i is unused and the query
        // decides which actors come up and in what order.
        const std::int32_t index = cells ? CellMap_NextActor(&query) : (i < world->NumActors ? i : -1);
        if (index < 0) break;
        if (index >= world->NumActors) continue;
        const kvWorld_ActorEntry& entry = world->Actors[index];
        // At least one user flag must be shared, so userFlags of 0 matches no actor.
        if (!entry.Actor || !(entry.Flags & 8) || !(entry.UserFlags & userFlags)) continue;
        if (filter && !filter(nullptr, entry.Actor, context)) continue;
        kvExtBox box{};
        if (!kvActor_GetExtBox(entry.Actor, &box)) continue;
        if (!Collision_BoxesOverlap(box.Mins, box.Maxs, sweepMins, sweepMaxs)) continue;
        // Growing the actor's box by the moving box turns the sweep into a ray test. An actor from
        // X 10 to 20 and a moving box from -2 to 3 give 7 to 22: with the origin at 7, the moving
        // box's right face is at 10.
        const kvExtBox grown{CollSub(box.Mins, M), CollSub(box.Maxs, m)};
        float t = 0.0f;
        kvVector3 normal{};
        if (!kvExtBox_RayCollision(&grown, &start, &end, &t, &normal)) continue;
        const float distance = std::clamp(t, 0.0f, 1.0f) * len;
        // Written as a negated test so that a NaN distance is skipped as well. At equal distance
        // the actor found first stays.
        if (!(distance < best)) continue;
        best = distance;
        nearest = entry.Actor;
        // This is where the moving origin stands at contact, not the point touched on the actor.
        // The plane is laid through it, so its distance follows from the normal and this point.
        out.Impact = {start.X + dir.X * distance, start.Y + dir.Y * distance, start.Z + dir.Z * distance};
        out.Plane = {normal, CollDot(normal, out.Impact), 6};
    }
    return nearest;
}

// With a Collision_ContentQuery bit in the mask the box test is left out and each model's tree is
// walked.
bool CollModelInReach(const CollisionModel& model, const kvVector3& mins, const kvVector3& maxs,
                      std::uint32_t mask) {
    return (mask & Collision_ContentQuery) || Collision_BoxesOverlap(model.WorldMins, model.WorldMaxs, mins, maxs);
}

bool CollRayTrace(kvWorld* world, const kvVector3& start, const kvVector3& end, std::int32_t collideFlags,
                  CollOutputs& out, std::uint32_t userFlags, kvWorld_CollisionFilter filter, void* context,
                  CollisionTrace& trace) {
    out.Model = nullptr;
    out.Mesh = nullptr;
    out.Actor = nullptr;
    // Also the reach of the trace: a hit 99999 units or more from the start is not reported.
    float best = 99999.0f;
    bool found = false;
    trace.IgnoredLeaf = 0;
    if (collideFlags & Collision_TestActors) {
        out.Actor = CollActors(world, nullptr, nullptr, start, end, out, userFlags, filter, context, best);
        found = out.Actor != nullptr;
    }
    if ((collideFlags & Collision_TestModels) && trace.Bsp) {
        const kvVector3 sweepMins{std::min(start.X, end.X) - 2.0f, std::min(start.Y, end.Y) - 2.0f,
                                  std::min(start.Z, end.Z) - 2.0f};
        const kvVector3 sweepMaxs{std::max(start.X, end.X) + 2.0f, std::max(start.Y, end.Y) + 2.0f,
                                  std::max(start.Z, end.Z) + 2.0f};
        const std::int32_t models = Collision_ModelCount(world);
        for (std::int32_t i = 0; i < models; ++i) {
            const CollisionModel model = Collision_GetModel(world, i);
            if (filter && !filter(model.Record, nullptr, context)) continue;
            if (!CollModelInReach(model, sweepMins, sweepMaxs, trace.Mask)) continue;
            // The tree is stored in the model's resting place, so the segment is moved into that
            // space rather than the tree into the world.
            const kvVector3 a = Collision_ToModel(model, start);
            const kvVector3 b = Collision_ToModel(model, end);
            trace.Hit = 0;
            // All three conditions are needed: a true return without Hit means that the ray began
            // inside matching contents and crossed no surface to report.
            if (Collision_RayThroughTree(a, b, model.RootNode, trace) && trace.Hit && !trace.IgnoredLeaf) {
                kvVector3 normal = Collision_NormalToWorld(model, trace.HitPlane.Normal);
                const kvVector3 impact = Collision_ToWorld(model, trace.Impact);
                std::int32_t type = trace.HitPlane.Type;
                // The normal is made to face the start. Types 0 to 2 are measured along the
                // positive axis without looking at the normal, so a turned plane needs a type
                // outside them.
                if (trace.StartBehind) {
                    kvVector3_Negate(&normal);
                    type = 6;
                }
                // Measured in world space from the common start, so that hits on different models
                // and on actors can be compared.
                const float h = CollLength(CollSub(impact, start));
                if (h < best) {
                    out.Impact = impact;
                    out.Plane = {normal, CollDot(normal, impact), type};
                    out.Model = model.Record;
                    out.Actor = nullptr;
                    best = h;
                    found = true;
                }
            }
            // Models passed over by the filter or the box test do not get this far, so the one
            // model allowed is the first that was really traced.
            if (collideFlags & Collision_FirstModelOnly) break;
        }
    }
    out.Mesh = nullptr;
    return found;
}

bool CollRayWithTerrain(kvWorld* world, const kvVector3& start, const kvVector3& end, std::int32_t collideFlags,
                        CollOutputs& out, std::uint32_t userFlags, kvWorld_CollisionFilter filter, void* context,
                        CollisionTrace& trace) {
    bool t = false;
    if (kvWorld_UsesTerrain(world) && world->Terrain) {
        const std::uint32_t mask = trace.Mask;
        t = kvTerrain_Collision(world->Terrain, nullptr, nullptr, &start, &end, mask | Collision_ContentQuery,
                                collideFlags, &out.Impact, &out.Plane, &out.Model, &out.Actor, &out.Mesh, userFlags,
                                filter, context) != 0;
        trace.Mask = mask;
    }
    // Kept apart from out, which may already hold a terrain hit that must survive if the BSP one
    // is further away.
    CollOutputs bspOut;
    if (!CollRayTrace(world, start, end, collideFlags, bspOut, userFlags, filter, context, trace)) return t;
    // The terrain hit stays when both are equally far.
    if (t && !(CollLength(CollSub(out.Impact, start)) > CollLength(CollSub(bspOut.Impact, start)))) return true;
    out = bspOut;
    return true;
}

bool CollBoxTrace(kvWorld* world, const kvVector3& m, const kvVector3& M, const kvVector3& start,
                  const kvVector3& end, std::int32_t collideFlags, CollOutputs& out, std::uint32_t userFlags,
                  kvWorld_CollisionFilter filter, void* context, CollisionTrace& trace) {
    // Follows the same order as CollRayTrace, actors before models with best shared between them,
    // but takes its hits from whole leaves instead of single plane crossings.
    out = CollOutputs{};
    float best = 99999.0f;
    bool found = false;
    if (collideFlags & Collision_TestActors) {
        out.Actor = CollActors(world, &m, &M, start, end, out, userFlags, filter, context, best);
        found = out.Actor != nullptr;
    }
    // Collision_ExpandedSide reads these, so they have to be set before any tree is walked.
    trace.BoxMins = m;
    trace.BoxMaxs = M;
    if ((collideFlags & Collision_TestModels) && trace.Bsp) {
        kvVector3 sweepMins, sweepMaxs;
        Collision_SweepBounds(m, M, start, end, &sweepMins, &sweepMaxs);
        const std::int32_t models = Collision_ModelCount(world);
        for (std::int32_t i = 0; i < models; ++i) {
            const CollisionModel model = Collision_GetModel(world, i);
            if (filter && !filter(model.Record, nullptr, context)) continue;
            if (!CollModelInReach(model, sweepMins, sweepMaxs, trace.Mask)) continue;
            // Cleared for each model, because the distances kept during the walk are in that
            // model's space and its LeafHit must not be taken for the next one's.
            trace.BestDistance = 9999.0f;
            trace.LeafHit = 0;
            trace.IgnoredLeaf = 0;
            // Only the end points go into model space. The box keeps its extents along the axes,
            // so against a turned model it is tested lined up with the model's axes.
            trace.Start = Collision_ToModel(model, start);
            trace.End = Collision_ToModel(model, end);
            Collision_SweepBounds(m, M, trace.Start, trace.End, &trace.SweepMins, &trace.SweepMaxs);
            Collision_BoxThroughTree(model.RootNode, trace);
            if (trace.LeafHit) {
                const kvVector3 normal = Collision_NormalToWorld(model, trace.HitPlane.Normal);
                const kvVector3 impact = Collision_ToWorld(model, trace.Impact);
                const float d = CollLength(CollSub(impact, start));
                if (d < best) {
                    out.Impact = impact;
                    out.Plane = {normal, CollDot(normal, impact), trace.HitPlane.Type};
                    out.Model = model.Record;
                    out.Actor = nullptr;
                    best = d;
                    found = true;
                }
            }
            if (collideFlags & Collision_FirstModelOnly) break;
        }
    }
    return found;
}

}  // namespace

// A null world, or one whose lock has not been made, leaves world_ null, and the destructor then
// releases nothing. A critical section may be entered again by the thread that holds it, so
// nesting is allowed as long as the scopes close in order.
CollisionActorLock::CollisionActorLock(kvWorld* World) : world_(World && World->LockMade ? World : nullptr) {
    if (world_) EnterCriticalSection(&world_->Lock);
}
CollisionActorLock::~CollisionActorLock() {
    if (world_) LeaveCriticalSection(&world_->Lock);
}

// Collision_GetModel does not check its index, so loops over models take their limit from here.
// Missing data or a negative count gives 0.
std::int32_t Collision_ModelCount(const kvWorld* World) {
    if (!World || !World->BSPData || !World->BSPData->GFXModels) return 0;
    return std::clamp(World->BSPData->NumGFXModels, 0, kvWorld_MaxModels);
}

CollisionModel Collision_GetModel(kvWorld* World, std::int32_t Index) {
    const GFX_Model& file = World->BSPData->GFXModels[Index];
    CollisionModel model{};
    model.RootNode = file.RootNode;
    // A test may install BSP data of its own beside the world's model records.
    if (World->BSP && &World->BSP->Data == World->BSPData) {
        kvWorld_Model& record = World->BSP->Models[Index];
        model.Record = &record;
        model.Pivot = record.Pivot;
        model.Transform = record.Transform;
        model.WorldMins = record.WorldMins;
        model.WorldMaxs = record.WorldMaxs;
    } else {
        // Record may be null here, and filters then receive a null model. The identity transform
        // makes model space and world space the same.
        model.Record = World->BSP && Index < World->BSP->Data.NumGFXModels ? &World->BSP->Models[Index] : nullptr;
        model.Pivot = file.Origin;
        kvTransform_SetIdentity(&model.Transform);
        // Without its own records the file's box is taken, grown so that nothing is missed.
        model.WorldMins = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
        model.WorldMaxs = {FLT_MAX, FLT_MAX, FLT_MAX};
    }
    return model;
}

// Undoes the model's transform about its pivot rather than the world's origin. With the pivot at X
// 10 and a half turn about Y, a world point at X 12 is 2 from the pivot, turns to -2 and ends at X
// 8.
kvVector3 Collision_ToModel(const CollisionModel& Model, const kvVector3& P) {
    const kvVector3 rel = CollSub(P, Model.Pivot);
    kvVector3 out;
    kvTransform_InverseTransformPoint(&Model.Transform, &rel, &out);
    return CollAdd(out, Model.Pivot);
}

kvVector3 Collision_ToWorld(const CollisionModel& Model, const kvVector3& P) {
    const kvVector3 rel = CollSub(P, Model.Pivot);
    kvVector3 out;
    kvTransform_TransformPoint(&Model.Transform, &rel, &out);
    return CollAdd(out, Model.Pivot);
}

// A normal is a direction, so it is only rotated; pivot and position play no part.
kvVector3 Collision_NormalToWorld(const CollisionModel& Model, const kvVector3& N) {
    kvVector3 out;
    kvTransform_Rotate(&Model.Transform, &N, &out);
    return out;
}

// Types 0 to 2 use a single coordinate and ignore Normal, which holds only for planes facing along
// the positive axis. Any other type takes the full dot product.
float Collision_PlaneDistance(const kvVector3& Normal, float Dist, std::int32_t Type, const kvVector3& P) {
    switch (Type) {
        case 0: return P.X - Dist;
        case 1: return P.Y - Dist;
        case 2: return P.Z - Dist;
        default: return CollDot(Normal, P) - Dist;
    }
}

// Returns 1 for front, 2 for back and 3 for both. For a type 0 plane at 5, a box from X 0 to 10
// gives 3 and one from 5 to 10 gives 1; one from 0 to 5 gives 3, since touching the plane counts
// as front.
std::int32_t Collision_BoxOnPlaneSide(const kvVector3& Mins, const kvVector3& Maxs, const GFX_Plane& Plane) {
    if (Plane.Type >= 0 && Plane.Type <= 2) {
        std::int32_t sides = 0;
        if (Plane.Dist > CollAxis(Mins, Plane.Type)) sides |= 2;
        if (Plane.Dist <= CollAxis(Maxs, Plane.Type)) sides |= 1;
        return sides;
    }
    // Two of the eight corners are enough: the one furthest along the normal decides whether
    // anything is in front, the opposite one whether anything is behind. For normal (0.6, -0.8, 0)
    // the far corner takes the greatest X and the least Y.
    kvVector3 farCorner, nearCorner;
    farCorner.X = Plane.Normal.X >= 0.0f ? Maxs.X : Mins.X;
    nearCorner.X = Plane.Normal.X >= 0.0f ? Mins.X : Maxs.X;
    farCorner.Y = Plane.Normal.Y >= 0.0f ? Maxs.Y : Mins.Y;
    nearCorner.Y = Plane.Normal.Y >= 0.0f ? Mins.Y : Maxs.Y;
    farCorner.Z = Plane.Normal.Z >= 0.0f ? Maxs.Z : Mins.Z;
    nearCorner.Z = Plane.Normal.Z >= 0.0f ? Mins.Z : Maxs.Z;
    std::int32_t sides = 0;
    if (CollDot(Plane.Normal, farCorner) - Plane.Dist >= 0.0f) sides |= 1;
    if (CollDot(Plane.Normal, nearCorner) - Plane.Dist < 0.0f) sides |= 2;
    return sides;
}

// Bounds of the box over its whole way from A to B, one unit larger on every side so that rounding
// does not lose a near touch. A move from X 0 to 10 with a box from -2 to 2 gives -3 to 13.
void Collision_SweepBounds(const kvVector3& Mins, const kvVector3& Maxs, const kvVector3& A, const kvVector3& B,
                           kvVector3* OutMins, kvVector3* OutMaxs) {
    *OutMins = {std::min(A.X, B.X) + Mins.X - 1.0f, std::min(A.Y, B.Y) + Mins.Y - 1.0f,
                std::min(A.Z, B.Z) + Mins.Z - 1.0f};
    *OutMaxs = {std::max(A.X, B.X) + Maxs.X + 1.0f, std::max(A.Y, B.Y) + Maxs.Y + 1.0f,
                std::max(A.Z, B.Z) + Maxs.Z + 1.0f};
}

// The caller must have checked Side.PlaneNum, and Trace must hold the box and the BSP data.
kvWorld_CollisionPlane Collision_ExpandedSide(const CollisionTrace& Trace, const GFX_LeafSide& Side) {
    const GFX_Plane& plane = Trace.Bsp->GFXPlanes[Side.PlaneNum];
    kvVector3 n = plane.Normal;
    float d = plane.Dist;
    if (Side.PlaneSide) {
        kvVector3_Negate(&n);
        d = -d;
    }
    // Pushes the plane out by how far the box reaches against the normal. For a normal along +X at
    // 10 and a box from X -2 to 2 the distance becomes 12: with its origin there, the box's left
    // face is just at 10.
    d -= n.X * (n.X > 0.0f ? Trace.BoxMins.X : Trace.BoxMaxs.X);
    d -= n.Y * (n.Y > 0.0f ? Trace.BoxMins.Y : Trace.BoxMaxs.Y);
    d -= n.Z * (n.Z > 0.0f ? Trace.BoxMins.Z : Trace.BoxMaxs.Z);
    return {n, d, 6};
}

// Boxes that merely touch overlap. A NaN makes every comparison false and so also counts as
// overlap, which leads to a closer test rather than a skipped one.
bool Collision_BoxesOverlap(const kvVector3& AMins, const kvVector3& AMaxs, const kvVector3& BMins,
                            const kvVector3& BMaxs) {
    return !(AMins.X > BMaxs.X || BMins.X > AMaxs.X || AMins.Y > BMaxs.Y || BMins.Y > AMaxs.Y ||
             AMins.Z > BMaxs.Z || BMins.Z > AMaxs.Z);
}

// Points are in the tree's own space. The caller clears Hit and IgnoredLeaf first if it means to
// read them, since the walk sets them but does not reset them.
bool Collision_RayThroughTree(const kvVector3& F, const kvVector3& B, std::int32_t Node, CollisionTrace& Trace) {
    return CollRayWalk(F, B, Node, Trace, 0);
}

// The outcome is left in Trace. Before the call, Start, End, the box, the swept bounds,
// BestDistance and LeafHit must be set for this model.
void Collision_BoxThroughTree(std::int32_t Node, CollisionTrace& Trace) { CollBoxWalk(Node, Trace, 0); }

// Contents is added to, so the caller sets it to its starting value, and may pass the same one
// through several trees.
void Collision_ContentsInTree(std::int32_t Node, const kvVector3& Point, std::uint32_t* Contents,
                              CollisionTrace& Trace) {
    CollContentsWalk(Node, Point, Contents, Trace, 0);
}

bool kvWorld_Collision(kvWorld* World, const kvVector3* Mins, const kvVector3* Maxs, const kvVector3* Start,
                       const kvVector3* End, std::uint32_t Mask, std::int32_t CollideFlags, std::uint32_t UserFlags,
                       kvWorld_CollisionFilter Filter, void* Context, kvCollisionInfo* Out) {
    // On failure after this test Model, Mesh and Actor are null, while the other fields of Out
    // keep what they held.
    if (!World || !Start || !End || !Out) return false;
    CollisionTrace trace;
    trace.Bsp = World->BSPData;
    trace.Mask = Mask;
    Out->Model = nullptr;
    Out->Mesh = nullptr;
    Out->Actor = nullptr;
    CollOutputs result;
    // Both corners are needed for a box; if either is null the query runs as a ray.
    if (Mins && Maxs) {
        World_CountQuery(CollisionQueryKind::Box);
        bool t = false;
        if (kvWorld_UsesTerrain(World) && World->Terrain)
            t = kvTerrain_Collision(World->Terrain, Mins, Maxs, Start, End, Mask | Collision_ContentQuery, CollideFlags,
                                    &result.Impact, &result.Plane, &result.Model, &result.Actor, &result.Mesh,
                                    UserFlags, Filter, Context) != 0;
        CollOutputs bspOut;
        const bool b = CollBoxTrace(World, *Mins, *Maxs, *Start, *End, CollideFlags, bspOut, UserFlags, Filter,
                                    Context, trace);
        // The BSP result takes over when terrain found nothing or its hit lies further away; at
        // equal distance terrain stays.
        if (b && (!t || CollLength(CollSub(result.Impact, *Start)) > CollLength(CollSub(bspOut.Impact, *Start))))
            result = bspOut;
        if (!t && !b) return false;
    } else {
        World_CountQuery(CollisionQueryKind::Ray);
        if (!CollRayWithTerrain(World, *Start, *End, CollideFlags, result, UserFlags, Filter, Context, trace))
            return false;
    }
    Out->Model = result.Model;
    Out->Mesh = result.Mesh;
    Out->Actor = result.Actor;
    Out->Impact = result.Impact;
    Out->PlaneNormal = result.Plane.Normal;
    Out->PlaneDist = result.Plane.Dist;
    Out->Ratio = trace.Ratio;
    return true;
}

// Ray query against solid contents. Each output pointer may be null, and on a miss none of them is
// written.
bool kvWorld_RayCollision(kvWorld* World, const kvVector3* Start, const kvVector3* End, std::int32_t CollideFlags,
                          kvVector3* Impact, kvWorld_CollisionPlane* Plane, kvWorld_Model** Model, void** Mesh,
                          kvActor** Actor, std::uint32_t UserFlags, kvWorld_CollisionFilter Filter, void* Context) {
    if (!World || !Start || !End) return false;
    CollisionTrace trace;
    trace.Bsp = World->BSPData;
    trace.Mask = Collision_SolidMask;
    trace.HitPlaneIndex = -1;
    CollOutputs out;
    if (!CollRayWithTerrain(World, *Start, *End, CollideFlags, out, UserFlags, Filter, Context, trace)) return false;
    if (Impact) *Impact = out.Impact;
    if (Plane) *Plane = out.Plane;
    if (Model) *Model = out.Model;
    if (Mesh) *Mesh = out.Mesh;
    if (Actor) *Actor = out.Actor;
    return true;
}

// A yes or no test on a single tree, with no actors, terrain or model transform, so the points
// must already be in that tree's space. A segment that starts inside solid counts as a hit.
bool Collision_SegmentHitsSolid(const kvVector3* Start, const kvVector3* End, std::int32_t Node,
                                const kvWorld* World) {
    if (!Start || !End || !World || !World->BSPData) return false;
    CollisionTrace trace;
    trace.Bsp = World->BSPData;
    trace.Mask = Collision_SolidMask;
    return Collision_RayThroughTree(*Start, *End, Node, trace);
}

// The two corners may come in any order: X values 5 and -2 are stored as -2 to 5.
void kvExtBox_Set(kvExtBox* Box, float X1, float Y1, float Z1, float X2, float Y2, float Z2) {
    Box->Mins = {std::min(X1, X2), std::min(Y1, Y2), std::min(Z1, Z2)};
    Box->Maxs = {std::max(X1, X2), std::max(Y1, Y2), std::max(Z1, Z2)};
}

// Points on a face are inside.
bool kvExtBox_ContainsPoint(const kvExtBox* Box, const kvVector3* Point) {
    return Point->X >= Box->Mins.X && Point->X <= Box->Maxs.X && Point->Y >= Box->Mins.Y &&
           Point->Y <= Box->Maxs.Y && Point->Z >= Box->Mins.Z && Point->Z <= Box->Maxs.Z;
}

void kvExtBox_GetCenter(const kvExtBox* Box, kvVector3* Out) {
    *Out = {(Box->Mins.X + Box->Maxs.X) * 0.5f, (Box->Mins.Y + Box->Maxs.Y) * 0.5f,
            (Box->Mins.Z + Box->Maxs.Z) * 0.5f};
}

void kvExtBox_Translate(kvExtBox* Box, float X, float Y, float Z) {
    const kvVector3 d{X, Y, Z};
    Box->Mins = CollAdd(Box->Mins, d);
    Box->Maxs = CollAdd(Box->Maxs, d);
}

void kvExtBox_Sweep(const kvExtBox* Box, const kvVector3* StartOffset, const kvVector3* EndOffset, kvExtBox* Out) {
    // Copied first, so that Out may be the same box as Box. A box from X 0 to 1 swept from offset
    // 0 to 5 becomes 0 to 6.
    const kvExtBox box = *Box;
    Out->Mins = {box.Mins.X + std::min(StartOffset->X, EndOffset->X), box.Mins.Y + std::min(StartOffset->Y, EndOffset->Y),
                 box.Mins.Z + std::min(StartOffset->Z, EndOffset->Z)};
    Out->Maxs = {box.Maxs.X + std::max(StartOffset->X, EndOffset->X), box.Maxs.Y + std::max(StartOffset->Y, EndOffset->Y),
                 box.Maxs.Z + std::max(StartOffset->Z, EndOffset->Z)};
}

// Looks for the face through which the segment enters. A start inside the box has no such face and
// returns false, while a start on a face moving inwards hits with a ratio of 0. Ratio and Normal
// may be null and are not written on a miss.
bool kvExtBox_RayCollision(const kvExtBox* Box, const kvVector3* Start, const kvVector3* End, float* Ratio,
                           kvVector3* Normal) {
    const kvVector3 d = CollSub(*End, *Start);
    for (int axis = 0; axis < 3; ++axis) {
        const float s = CollAxis(*Start, axis), e = CollAxis(*End, axis), da = CollAxis(d, axis);
        float face;
        float sign;
        // On each axis only the face turned towards the start can be entered: the low one when
        // moving up, the high one when moving down. An axis without movement is skipped, which
        // also keeps the division below from meeting zero.
        if (da > 0.0f && s <= CollAxis(Box->Mins, axis) && CollAxis(Box->Mins, axis) <= e) {
            face = CollAxis(Box->Mins, axis);
            sign = -1.0f;
        } else if (da < 0.0f && e <= CollAxis(Box->Maxs, axis) && CollAxis(Box->Maxs, axis) <= s) {
            face = CollAxis(Box->Maxs, axis);
            sign = 1.0f;
        } else {
            continue;
        }
        // From 0 to 10 with the face at 4, t is 0.4. Reaching the face's plane is not enough; the
        // point there must also lie within the box on the other two axes.
        const float t = (face - s) / da;
        const kvVector3 p = CollLerp(*Start, *End, t);
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        if (CollAxis(p, u) < CollAxis(Box->Mins, u) || CollAxis(p, u) > CollAxis(Box->Maxs, u) ||
            CollAxis(p, v) < CollAxis(Box->Mins, v) || CollAxis(p, v) > CollAxis(Box->Maxs, v))
            continue;
        // The first axis that fits is taken, so a segment entering exactly at an edge reports the
        // lower-numbered axis.
        if (Ratio) *Ratio = t;
        if (Normal) *Normal = {axis == 0 ? sign : 0.0f, axis == 1 ? sign : 0.0f, axis == 2 ? sign : 0.0f};
        return true;
    }
    return false;
}

namespace {

// The carrying model stays out of the sweep: the box rests on it at its old place.
std::int32_t collision_SkipCarrier(kvWorld_Model* Model, kvActor*, void* Carrier) {
    // Zero leaves the model out of the trace. The carrier comes in through the filter's context
    // pointer.
    return Model != static_cast<kvWorld_Model*>(Carrier);
}

}  // namespace

// Works out where a box standing on a model ends up when the model takes NewTransform, and whether
// the way there is free. It must be called before the new transform is stored in the model,
// because the old one is read from its record. On a false return with Out and Position given, Out
// holds the old position.
bool kvWorld_CarryBox(kvWorld* World, kvWorld_Model* Model, const kvTransform* NewTransform, const kvVector3* Mins,
                      const kvVector3* Maxs, const kvVector3* Position, kvVector3* Out) {
    if (!Out || !Position) return false;
    *Out = *Position;
    if (!World || !Model || !NewTransform || !Mins || !Maxs) return false;
    kvWorld* world = World;
    // With terrain present the model may belong to another world than the one passed in, and its
    // record has to be looked up there.
    if (World->Terrain) {
        world = kvTerrain_FindModelWorld(World->Terrain, Model);
        if (!world) return false;
    }
    const std::int32_t models = Collision_ModelCount(world);
    std::int32_t index = -1;
    for (std::int32_t i = 0; i < models && index < 0; ++i)
        if (Collision_GetModel(world, i).Record == Model) index = i;
    // A model that is not this world's carries nothing anywhere.
    if (index < 0) return false;
    // Both copies share the pivot and differ only in the transform. Taking the position into model
    // space with the old one and back out with the new one keeps the box at the same spot on the
    // model: a point 3 units along X from the pivot ends at -3 after a half turn about Y.
    const CollisionModel current = Collision_GetModel(world, index);
    CollisionModel moved = current;
    moved.Transform = *NewTransform;
    const kvVector3 end = Collision_ToWorld(moved, Collision_ToModel(current, *Position));
    // A broken transform could give NaN or infinity, which must reach neither the trace nor the
    // caller.
    if (!std::isfinite(end.X) || !std::isfinite(end.Y) || !std::isfinite(end.Z)) return false;
    // No movement means nothing to sweep, so a box that already touches something is not reported
    // as blocked.
    if (end.X == Position->X && end.Y == Position->Y && end.Z == Position->Z) return true;
    kvCollisionInfo info{};
    // The sweep goes through the world passed in, not the one that owns the model, and leaves
    // actors out. Any hit refuses the whole move; the box is not taken part of the way.
    if (kvWorld_Collision(World, Mins, Maxs, Position, &end, Collision_SolidMask, Collision_TestModels, 0xFFFFFFFFu,
                          collision_SkipCarrier, Model, &info))
        return false;
    *Out = end;
    return true;
}
