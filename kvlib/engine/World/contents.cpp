// What a placed box overlaps, whether a moving model pushes a box, and whether a box
// touches a leaf the current frame saw.
#include <vector>

#include "engine/Terrain/terrain.h"
#include "engine/World/collision.h"
#include "engine/World/collision_local.h"
#include "engine/World/world.h"

namespace {

// Gathers into one record: at most one actor, then the contents bits of the models the box
// touches. An actor alone makes the answer true but adds no contents bits. Without BSP data only
// the actors are tested.
bool ContentsBsp(kvWorld* world, const kvVector3& p, const kvVector3& m, const kvVector3& M,
                 std::int32_t collideFlags, std::uint32_t userFlags, kvWorld_CollisionFilter filter, void* context,
                 kvContentsInfo& out) {
    out = kvContentsInfo{};
    const kvVector3 worldMins{p.X + m.X, p.Y + m.Y, p.Z + m.Z};
    const kvVector3 worldMaxs{p.X + M.X, p.Y + M.Y, p.Z + M.Z};
    CollisionTrace trace;
    trace.Bsp = world->BSPData;
    trace.BoxMins = m;
    trace.BoxMaxs = M;
    bool found = false;
    if ((collideFlags & Collision_TestActors) && world->Actors) {
        // Held until the actor loop ends, so the filter and kvActor_GetExtBox run with the lock
        // taken.
        CollisionActorLock lock(world);
        for (std::int32_t i = 0; i < world->NumActors; ++i) {
            const kvWorld_ActorEntry& entry = world->Actors[i];
            // Flags bit 8 must be set, and the user flags must share a bit with the query's:
            // userFlags of 0 matches no actor.
            if (!entry.Actor || !(entry.Flags & 8) || !(entry.UserFlags & userFlags)) continue;
            if (filter && !filter(nullptr, entry.Actor, context)) continue;
            kvExtBox box{};
            if (!kvActor_GetExtBox(entry.Actor, &box)) continue;
            // The actor's box is grown by one unit, so an actor half a unit away from the placed
            // box still counts.
            const kvVector3 lo{box.Mins.X - 1, box.Mins.Y - 1, box.Mins.Z - 1};
            const kvVector3 hi{box.Maxs.X + 1, box.Maxs.Y + 1, box.Maxs.Z + 1};
            if (!Collision_BoxesOverlap(lo, hi, worldMins, worldMaxs)) continue;
            out.Actor = entry.Actor;
            found = true;
            // The first match in array order is reported, not the nearest.
            break;
        }
    }
    if ((collideFlags & Collision_TestModels) && trace.Bsp) {
        const std::int32_t models = Collision_ModelCount(world);
        for (std::int32_t i = 0; i < models; ++i) {
            const CollisionModel model = Collision_GetModel(world, i);
            // Asked before the bounds test, so a filter that refuses model 0 also switches off the
            // rule for boxes outside the level.
            if (filter && !filter(model.Record, nullptr, context)) continue;
            if (!Collision_BoxesOverlap(model.WorldMins, model.WorldMaxs, worldMins, worldMaxs)) {
                // Outside the static level counts as solid; a terrain world's ground is its
                // terrain, which reaches far past the bounds of its own (often empty) level.
                if (i == 0 && !kvWorld_UsesTerrain(world)) {
                    // Replaces the whole record, including an actor found above.
                    out = kvContentsInfo{nullptr, model.Record, nullptr, Collision_SolidMask};
                    return true;
                }
                continue;
            }
            // Only the position is taken into the model's space. The corners are added to it
            // unturned, so the box is aligned to the model's axes there.
            const kvVector3 q = Collision_ToModel(model, p);
            trace.SweepMins = {q.X + m.X, q.Y + m.Y, q.Z + m.Z};
            trace.SweepMaxs = {q.X + M.X, q.Y + M.Y, q.Z + M.Z};
            std::uint32_t c = 0;
            Collision_ContentsInTree(model.RootNode, q, &c, trace);
            if (c != 0) {
                // The first model with contents, unless a later one is solid.
                if (!out.Model || (c & Collision_SolidMask)) out.Model = model.Record;
                found = true;
                out.Contents |= c;
            }
            // Reached only by a model that passed the filter and the bounds test, so the flag
            // stops after the first such model, which need not be model 0. It stops even if that
            // model had no contents.
            if (collideFlags & Collision_FirstModelOnly) break;
        }
    }
    if (!found) {
        out = kvContentsInfo{};
        return false;
    }
    out.Reserved = nullptr;
    return true;
}

}  // namespace

bool kvWorld_GetContents(kvWorld* World, const kvVector3* Position, const kvVector3* Mins, const kvVector3* Maxs,
                         std::int32_t CollideFlags, std::uint32_t UserFlags, kvWorld_CollisionFilter Filter,
                         void* Context, kvContentsInfo* Out) {
    // A null argument returns before the query is counted and leaves *Out untouched.
    if (!World || !Position || !Mins || !Maxs || !Out) return false;
    World_CountQuery(CollisionQueryKind::Contents);
    bool t = false;
    if (kvWorld_UsesTerrain(World) && World->Terrain)
        t = kvTerrain_GetContents(World->Terrain, Position, Mins, Maxs, CollideFlags, UserFlags, Filter, Context,
                                  Out) != 0;
    else
        *Out = kvContentsInfo{};
    kvContentsInfo local{};
    // With nothing found in this world's own models and actors, *Out keeps the terrain's record
    // and the terrain's answer is returned.
    if (!ContentsBsp(World, *Position, *Mins, *Maxs, CollideFlags, UserFlags, Filter, Context, local)) return t;
    // Contents bits from both sources add up, while a model or actor the terrain already named is
    // kept: terrain bits 0x2 and local bits 0x40 give 0x42.
    Out->Contents |= local.Contents;
    if (!Out->Reserved) Out->Reserved = local.Reserved;
    if (!Out->Model) Out->Model = local.Model;
    if (!Out->Actor) Out->Actor = local.Actor;
    return true;
}

// Holds the model still and moves the box instead: the box's path as seen from the model is swept
// through the model's own tree. A box that is hit is placed just off the surface at the model's
// new place, and that push must itself be free of obstacles.
bool kvWorld_CheckModelMove(kvWorld* World, kvWorld_Model* Model, const kvTransform* NewTransform,
                            const kvVector3* Mins, const kvVector3* Maxs, const kvVector3* Position, kvVector3* Out) {
    if (!World || !Model || !NewTransform || !Mins || !Maxs || !Position || !Out) return true;
    kvWorld* world = World;
    if (World->Terrain) {
        // With a terrain the model may belong to one of its worlds; both the tree walk and the
        // check of the push then use that world.
        world = kvTerrain_FindModelWorld(World->Terrain, Model);
        if (!world) return true;
    }
    const std::int32_t models = Collision_ModelCount(world);
    std::int32_t index = -1;
    for (std::int32_t i = 0; i < models; ++i)
        if (Collision_GetModel(world, i).Record == Model) index = i;
    // A model that is not one of this world's cannot reach the box.
    if (index < 0) {
        *Out = *Position;
        return true;
    }
    const CollisionModel current = Collision_GetModel(world, index);
    // Only the transform differs. The bounds copied along are still those of the old place and are
    // not used below.
    CollisionModel moved = current;
    moved.Transform = *NewTransform;

    CollisionTrace trace;
    trace.Bsp = world->BSPData;
    trace.Mask = Collision_SolidMask;
    trace.BoxMins = *Mins;
    trace.BoxMaxs = *Maxs;
    // The same world position seen from the old and the new transform. For an unturned model that
    // moves 10 along +X, the box appears to move 10 along -X.
    trace.Start = Collision_ToModel(current, *Position);
    trace.End = Collision_ToModel(moved, *Position);
    Collision_SweepBounds(*Mins, *Maxs, trace.Start, trace.End, &trace.SweepMins, &trace.SweepMaxs);
    trace.BestDistance = 9999.0f;
    Collision_BoxThroughTree(current.RootNode, trace);
    if (!trace.LeafHit) {
        *Out = *Position;
        return true;
    }
    // The hit was found in the model's space, so it is carried back with the new transform, where
    // the surface will be after the move.
    const kvVector3 normal = Collision_NormalToWorld(moved, trace.HitPlane.Normal);
    const kvVector3 impact = Collision_ToWorld(moved, trace.Impact);
    // The 0.1 along the normal keeps the box off the surface: an impact at X = 20 with normal (1,
    // 0, 0) gives X = 20.1.
    const kvVector3 pushed{impact.X + 0.1f * normal.X, impact.Y + 0.1f * normal.Y, impact.Z + 0.1f * normal.Z};
    kvCollisionInfo info{};
    // The flags 7 include the model and actor tests but not Collision_FirstModelOnly. The push is
    // accepted only if the whole way to it is clear.
    if (!kvWorld_Collision(world, Mins, Maxs, Position, &pushed, Collision_SolidMask, 7, 0xFFFFFFFFu, nullptr,
                           nullptr, &info)) {
        *Out = pushed;
        return true;
    }
    *Out = *Position;
    return false;
}

bool kvWorld_BoxInVisibleLeaf(const kvWorld* World, const kvVector3* Mins, const kvVector3* Maxs) {
    if (!World || !World->BSP || !World->BSPData || !Mins || !Maxs) return false;
    const KBSP_Data& data = *World->BSPData;
    const WorldBSP& bsp = *World->BSP;
    std::int32_t root = 0;
    // Without nodes, index 0 would name a node that does not exist, so the walk starts at the
    // first model's root, which can be a leaf index.
    if (data.NumGFXNodes <= 0) {
        if (data.NumGFXModels <= 0 || !data.GFXModels) return false;
        root = data.GFXModels[0].RootNode;
    }
    // An explicit stack, bounded so that a cycle in bad data ends.
    std::vector<std::int32_t> pending{root};
    std::int64_t visited = 0;
    const std::int64_t limit = 4 * static_cast<std::int64_t>(data.NumGFXNodes) + 4;
    while (!pending.empty()) {
        const std::int32_t n = pending.back();
        pending.pop_back();
        if (n < 0) {
            const std::int64_t leaf = -(static_cast<std::int64_t>(n) + 1);
            // Leaves marked in an earlier frame hold another number, so old marks need no
            // clearing.
            if (leaf < static_cast<std::int64_t>(bsp.Leafs.size()) &&
                bsp.Leafs[static_cast<std::size_t>(leaf)].VisFrame == World->VisFrame)
                return true;
            continue;
        }
        // Once the limit is passed nodes add no more children, so the stack drains and the loop
        // ends. With 100 nodes the limit is 404 visits.
        if (n >= data.NumGFXNodes || !data.GFXNodes || ++visited > limit) continue;
        const GFX_Node& node = data.GFXNodes[n];
        if (!data.GFXPlanes || node.PlaneNum < 0 || node.PlaneNum >= data.NumGFXPlanes) continue;
        // A box that straddles the plane gives 3, and both children are walked; the front one was
        // pushed last and comes off first.
        const std::int32_t sides = Collision_BoxOnPlaneSide(*Mins, *Maxs, data.GFXPlanes[node.PlaneNum]);
        if (sides & 2) pending.push_back(node.Children[1]);
        if (sides & 1) pending.push_back(node.Children[0]);
    }
    return false;
}
