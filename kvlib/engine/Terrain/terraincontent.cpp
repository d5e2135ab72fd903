// Things placed on a terrain: actors, sprites and whole BSP worlds, each kept in the smallest
// quadtree node whose ground holds its box; drawing them with the terrain passes, the camera
// inside an attached world, and the world settings and model look-ups passed on to them.
#include "engine/Terrain/terrain.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "engine/Driver/d3d9mesh.h"
#include "engine/Driver/drv_driver.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/kverrorlog.h"
#include "engine/World/light.h"
#include "engine/World/userpoly.h"
#include "engine/World/world.h"

namespace {

// Places actors, sprites and BSP worlds in a terrain's quadtree and serves the later draws,
// look-ups and settings from there. An add function works out a ground box and hands it to
// TerrainContentPlace, which links an item to the deepest inner node holding that box. Removal and
// the model and world look-ups then search the tree depth first, while rendering takes one node's
// list at a time. The quadtree must exist before anything can be placed. Attached worlds carry
// extra state: a reference in AttachedWorlds, a pointer back to the terrain, and copies of the
// terrain world's dynamic lights.
constexpr const char* TerrainContentSource = "kvlib/engine/Terrain/terraincontent";
// Stops the recursion if child links ever form a loop. A full grid of 16 x 16 patches goes 256,
// 64, 16, 4, 1, so its leaves lie four levels below the root, far from this limit.
constexpr std::int32_t TerrainContentMaxDepth = 32;
// Removal, model and entity walks: a node, then its children in this stored order.
constexpr std::int32_t TerrainContentWalkOrder[4] = {0, 2, 1, 3};

// The line comes in as an argument because __LINE__ expanded in here would name this helper
// instead of the place that failed.
void TerrainContentLog(int line, const char* message) {
    kvErrorLog_Record(-1, TerrainContentSource, "RELEASE", line, message, nullptr);
}

// A tree without nodes counts as no tree, so callers that get a pointer back may use Nodes[0]
// without a further test.
kvTerrain_QuadTree* TerrainContentTree(kvTerrain* t) {
    if (!t || !t->QuadTree || t->QuadTree->Nodes.empty()) return nullptr;
    return t->QuadTree;
}

std::int32_t TerrainContentChild(const kvTerrain_QuadTree* tree, const kvTerrain_Node& n, std::int32_t slot) {
    const std::int32_t c = n.Children[slot];
    // Zero is refused because node 0 is the root and nobody's child, and because leaves keep 0 in
    // their last three slots. Negative values are a leaf's patch number: patch 5 is stored as -6.
    return c > 0 && static_cast<std::size_t>(c) < tree->Nodes.size() ? c : -1;
}

bool TerrainContentHoldsBox(const kvTerrain_Node& n, float minX, float minZ, float maxX, float maxZ) {
    // Height plays no part, and a box that touches the node's edge still counts as held.
    return !(minX < n.Mins.X || minZ < n.Mins.Z || maxX > n.Maxs.X || maxZ > n.Maxs.Z);
}

// The inner node below `node` that holds the box, -1 for none.
std::int32_t TerrainContentFind(const kvTerrain_QuadTree* tree, std::int32_t node, float minX, float minZ,
                                float maxX, float maxZ, std::int32_t depth) {
    // The size of Nodes is not tested here: a node index must be -1 or come from
    // TerrainContentChild, or be 0 for a tree that has nodes.
    if (node < 0 || depth > TerrainContentMaxDepth) return -1;
    const kvTerrain_Node& n = tree->Nodes[static_cast<std::size_t>(node)];
    // A leaf answers -1 even when it holds the box, which makes its parent the deepest node that
    // can be chosen.
    if (!TerrainContentHoldsBox(n, minX, minZ, maxX, maxZ) || n.Children[0] < 0) return -1;
    // Only one child is tried, so a box lying across the split needs no case of its own. With
    // Split.X at 0 and a box from -10 to 10, minX picks the low side; if that child's ground ends
    // at the split, it cannot hold 10, the call below gives -1 and the item stays in this node.
    const bool highX = !(n.Split.X > minX);
    const bool highZ = !(n.Split.Z > maxZ);
    // Matches the stored child order: high x adds 2 and high z adds 1, so high x with low z is
    // slot 2.
    const std::int32_t child = TerrainContentChild(tree, n, (highX ? 2 : 0) + (highZ ? 1 : 0));
    const std::int32_t below = TerrainContentFind(tree, child, minX, minZ, maxX, maxZ, depth + 1);
    return below >= 0 ? below : node;
}

// Puts the thing at the front of the node holding the box; null when the box does not fit.
kvTerrain_Node* TerrainContentPlace(kvTerrain* t, std::int32_t kind, void* thing, float minX, float minZ,
                                    float maxX, float maxZ) {
    kvTerrain_QuadTree* tree = TerrainContentTree(t);
    // Null stands for three cases: no tree, a box outside the root's ground, or no memory. In each
    // of them nothing has been linked and the caller still owns the thing.
    if (!tree) return nullptr;
    std::int32_t node = TerrainContentFind(tree, 0, minX, minZ, maxX, maxZ, 0);
    // A tree of one patch has only its leaf to hold things.
    if (node < 0 && TerrainContentHoldsBox(tree->Nodes[0], minX, minZ, maxX, maxZ)) node = 0;
    if (node < 0) return nullptr;
    auto* item = new (std::nothrow) kvTerrain_ContentItem{kind, thing, nullptr, nullptr};
    if (!item) {
        TerrainContentLog(__LINE__, "kvTerrain content: out of memory.");
        return nullptr;
    }
    kvTerrain_Node& n = tree->Nodes[static_cast<std::size_t>(node)];
    // The old head must learn its new predecessor before the head is replaced, since
    // TerrainContentUnlink relies on Prev. Within a node the thing placed last is therefore met
    // first by every walk.
    item->Next = n.Content;
    if (n.Content) n.Content->Prev = item;
    n.Content = item;
    return &n;
}

// Calls fn(node, item) for every item, node before children in stored order 0, 2, 1, 3,
// until fn answers true; that item is returned.
template <typename Fn>
kvTerrain_ContentItem* TerrainContentWalk(kvTerrain_QuadTree* tree, std::int32_t node, Fn& fn, std::int32_t depth) {
    // The index is checked against the node count here, so a walk can be started at node 0 without
    // looking at the tree first.
    if (node < 0 || static_cast<std::size_t>(node) >= tree->Nodes.size() || depth > TerrainContentMaxDepth)
        return nullptr;
    kvTerrain_Node& n = tree->Nodes[static_cast<std::size_t>(node)];
    // Next is read after fn has returned false, so fn must not free or unlink an item and then let
    // the walk go on. kvTerrain_RemoveContent stops at its match and unlinks it after the walk.
    for (kvTerrain_ContentItem* item = n.Content; item; item = item->Next)
        if (fn(n, item)) return item;
    if (n.Children[0] < 0) return nullptr;
    for (std::int32_t slot : TerrainContentWalkOrder)
        if (kvTerrain_ContentItem* found = TerrainContentWalk(tree, TerrainContentChild(tree, n, slot), fn, depth + 1))
            return found;
    return nullptr;
}

// An item without a predecessor is the head, so the node has to be the one whose list holds it.
// The item's memory and its own links are left as they are.
void TerrainContentUnlink(kvTerrain_Node& n, kvTerrain_ContentItem* item) {
    if (item->Prev) item->Prev->Next = item->Next;
    else n.Content = item->Next;
    if (item->Next) item->Next->Prev = item->Prev;
}

// The sprite polygons are the terrain's own; the other things belong to their callers.
void TerrainContentFreeItem(kvTerrain_ContentItem* item) {
    // Thing is a void pointer and must be cast back to its real type before delete. Actors and
    // world records are left alone, only the item that pointed to them goes.
    if (item->Kind == kvTerrain_ContentSprite) delete static_cast<kvUserPoly*>(item->Thing);
    delete item;
}

bool TerrainContentHasModel(kvWorld* world, const kvWorld_Model* model) {
    if (!world || !world->BSP || !model) return false;
    const kvWorld_Model* models = world->BSP->Models;
    // Compares the address with each slot in turn, because ordering pointers from unrelated arrays
    // has no defined result in C++. Every slot is tried, including ones the world does not use.
    for (std::int32_t i = 0; i < kvWorld_MaxModels; ++i)
        if (&models[i] == model) return true;
    return false;
}

kvTerrain_WorldContent* TerrainContentModelItem(kvTerrain* t, const kvWorld_Model* model) {
    kvTerrain_QuadTree* tree = TerrainContentTree(t);
    if (!tree || !model) return nullptr;
    auto holds = [model](kvTerrain_Node&, kvTerrain_ContentItem* item) {
        return item->Kind == kvTerrain_ContentWorld && item->Thing &&
               TerrainContentHasModel(static_cast<kvTerrain_WorldContent*>(item->Thing)->World, model);
    };
    // When one world is placed twice, both items match the model and the first in walk order wins,
    // along with its transform and position.
    kvTerrain_ContentItem* item = TerrainContentWalk(tree, 0, holds, 0);
    return item ? static_cast<kvTerrain_WorldContent*>(item->Thing) : nullptr;
}

// Calls fn(world) for the world of every attached-world item.
template <typename Fn>
void TerrainContentEachWorld(kvTerrain* t, Fn fn) {
    kvTerrain_QuadTree* tree = TerrainContentTree(t);
    if (!tree) return;
    auto visit = [&fn](kvTerrain_Node&, kvTerrain_ContentItem* item) {
        if (item->Kind == kvTerrain_ContentWorld && item->Thing) {
            kvWorld* world = static_cast<kvTerrain_WorldContent*>(item->Thing)->World;
            if (world) fn(world);
        }
        // Answering false keeps the walk going to the end. A world placed by two records is
        // visited twice, so fn should bear being repeated.
        return false;
    };
    TerrainContentWalk(tree, 0, visit, 0);
}

kvTerrain_WorldContent* TerrainContentFindAt(kvTerrain_QuadTree* tree, std::int32_t node, const kvVector3& p,
                                             std::int32_t depth) {
    if (node < 0 || static_cast<std::size_t>(node) >= tree->Nodes.size() || depth > TerrainContentMaxDepth)
        return nullptr;
    const kvTerrain_Node& n = tree->Nodes[static_cast<std::size_t>(node)];
    // Pruning by ground alone misses nothing, since a world's item sits in a node whose x and z
    // range holds its whole outer box. Height is tested only against that box.
    if (!(p.X >= n.Mins.X && p.X <= n.Maxs.X && p.Z >= n.Mins.Z && p.Z <= n.Maxs.Z)) return nullptr;
    // A node's own items come before those below it, so where boxes overlap, a world held by a
    // larger node is found before one held by a smaller node.
    for (kvTerrain_ContentItem* item = n.Content; item; item = item->Next) {
        if (item->Kind != kvTerrain_ContentWorld || !item->Thing) continue;
        auto* content = static_cast<kvTerrain_WorldContent*>(item->Thing);
        if (kvExtBox_ContainsPoint(&content->OuterBox, &p)) return content;
    }
    if (n.Children[0] < 0) return nullptr;
    for (std::int32_t slot : TerrainContentWalkOrder)
        if (kvTerrain_WorldContent* c = TerrainContentFindAt(tree, TerrainContentChild(tree, n, slot), p, depth + 1))
            return c;
    return nullptr;
}

// Hands the driver a zero-filled light set. Does nothing without an engine, a driver or a driver
// that offers SetLights.
void TerrainContentEmptyLights(kvTerrain* t) {
    DRV_Driver* driver = t->Engine ? t->Engine->Driver : nullptr;
    if (!driver || !driver->SetLights) return;
    const D3D9_LightSetRecord none{};
    driver->SetLights(&none);
}

}  // namespace

std::int32_t kvTerrain_AddActorContent(kvTerrain* Terrain, const kvTerrain_ActorContent* Record) {
    if (!Terrain || !Record || !Record->Actor) return 0;
    kvActor* actor = Record->Actor;
    // Preparation comes first, so an actor that cannot be prepared never gets into a node's list.
    if (!kvActor_RenderPrep(actor, Terrain->World)) {
        TerrainContentLog(__LINE__, "Failed to prepare the actor for rendering");
        return 0;
    }
    // The extent box stands where the actor does already (it follows its box bone): moved
    // by the root's position once more it would lie at twice the actor's place.
    kvExtBox box{};
    kvActor_GetExtBox(actor, &box);
    // The item keeps the bare pointer and this function takes no reference, so the actor has to
    // outlive its item. The node is chosen from the box as it is now.
    return TerrainContentPlace(Terrain, kvTerrain_ContentActor, actor, box.Mins.X, box.Mins.Z, box.Maxs.X,
                               box.Maxs.Z)
               ? 1
               : 0;
}

std::int32_t kvTerrain_AddSpriteContent(kvTerrain* Terrain, const kvTerrain_SpriteContent* Record) {
    if (!Terrain || !Record || !TerrainContentTree(Terrain)) return 0;
    auto* poly = new (std::nothrow) kvUserPoly{};
    if (!poly) {
        TerrainContentLog(__LINE__, "kvTerrain_AddSpriteContent: out of memory.");
        return 0;
    }
    poly->World = Terrain->World;
    poly->Vertices[0] = kvUserVertex{Record->X,
                                     Record->Y,
                                     Record->Z,
                                     0.0f,
                                     0.0f,
                                     static_cast<float>(Record->Red),
                                     static_cast<float>(Record->Green),
                                     static_cast<float>(Record->Blue),
                                     static_cast<float>(Record->Alpha),
                                     0};
    // A sprite is a polygon of one point; its bitmap and size travel with it and the vertex gives
    // only place and colour.
    poly->NumVertices = 1;
    poly->Data = Record->Bitmap;
    poly->Type = kvUserPoly_Point;
    poly->Flags = static_cast<std::int32_t>(Record->Flags);
    poly->Scale = Record->Size;
    if (Record->Bitmap && !kvWorld_AddBitmap(Terrain->World, Record->Bitmap)) {
        delete poly;
        return 0;
    }
    // Size reaches out to both sides of the centre: a sprite at x 100 with size 16 needs ground
    // from 84 to 116.
    const float s = Record->Size;
    // The polygon belongs to this function until it is placed, hence the delete on failure.
    // Afterwards TerrainContentFreeItem deletes it with its item.
    if (!TerrainContentPlace(Terrain, kvTerrain_ContentSprite, poly, Record->X - s, Record->Z - s, Record->X + s,
                             Record->Z + s)) {
        delete poly;
        return 0;
    }
    return 1;
}

std::int32_t kvTerrain_AddWorldContent(kvTerrain* Terrain, kvTerrain_WorldContent* Record) {
    if (!Terrain || !Record || !Record->World) return 1;
    kvWorld* world = Record->World;
    // A world without graphics models keeps these zeros and ends up with an inner box from -32 to
    // 32 on each axis.
    kvVector3 mins{0.0f, 0.0f, 0.0f}, maxs{0.0f, 0.0f, 0.0f};
    if (world->BSP && world->BSP->Data.NumGFXModels > 0) {
        mins = world->BSP->Models[0].Mins;
        maxs = world->BSP->Models[0].Maxs;
    }
    Record->InnerBox = {{mins.X - 32.0f, mins.Y - 32.0f, mins.Z - 32.0f}, {maxs.X + 32.0f, maxs.Y + 32.0f, maxs.Z + 32.0f}};
    const kvExtBox& inner = Record->InnerBox;
    kvExtBox outer{};
    // All eight corners are needed because a rotation can make any of them the outermost. The bits
    // of i choose low or high: 5 is binary 101 and takes high x, low y, high z.
    for (int i = 0; i < 8; ++i) {
        const kvVector3 corner{(i & 1) ? inner.Maxs.X : inner.Mins.X, (i & 2) ? inner.Maxs.Y : inner.Mins.Y,
                               (i & 4) ? inner.Maxs.Z : inner.Mins.Z};
        kvVector3 p;
        kvTransform_TransformPoint(&Record->Transform, &corner, &p);
        // Starting from the first corner keeps the origin out of the box; growing from zeros would
        // always include it.
        if (i == 0) outer = {p, p};
        outer.Mins = {std::min(outer.Mins.X, p.X), std::min(outer.Mins.Y, p.Y), std::min(outer.Mins.Z, p.Z)};
        outer.Maxs = {std::max(outer.Maxs.X, p.X), std::max(outer.Maxs.Y, p.Y), std::max(outer.Maxs.Z, p.Z)};
    }
    kvExtBox_Translate(&outer, Record->Position.X, Record->Position.Y, Record->Position.Z);
    Record->OuterBox = outer;
    std::vector<kvWorld*>& held = Terrain->AttachedWorlds;
    // The list holds each world once, however many records place it, so there is one reference to
    // drop later.
    if (std::find(held.begin(), held.end(), world) == held.end()) {
        try {
            // The entry is stored before the reference is taken. If memory runs out, the world has
            // neither an extra reference nor a pointer to this terrain that nobody would take
            // back.
            held.push_back(world);
        } catch (const std::bad_alloc&) {
            TerrainContentLog(__LINE__, "kvTerrain_AddWorldContent: out of memory.");
            return 1;
        }
        kvWorld_CreateRef(world);
    }
    world->UsesTerrain = 0;
    world->Terrain = Terrain;
    world->TerrainNeeded = 0;
    // The result stays 1 when the box fits no node: the world then points at the terrain and is
    // referenced, but has no item and is neither drawn nor found by the walks.
    if (kvTerrain_Node* node = TerrainContentPlace(Terrain, kvTerrain_ContentWorld, Record, outer.Mins.X,
                                                   outer.Mins.Z, outer.Maxs.X, outer.Maxs.Z)) {
        // Nodes were chosen by x and z alone, so the world may stand above or below the node's
        // height range. Only this node is widened, not its parents.
        node->Mins.Y = std::min(node->Mins.Y, outer.Mins.Y);
        node->Maxs.Y = std::max(node->Maxs.Y, outer.Maxs.Y);
    }
    return 1;
}

void kvTerrain_RemoveContent(kvTerrain* Terrain, const void* Thing) {
    kvTerrain_QuadTree* tree = TerrainContentTree(Terrain);
    if (!tree || !Thing) return;
    kvTerrain_Node* owner = nullptr;
    auto match = [Thing, &owner](kvTerrain_Node& n, kvTerrain_ContentItem* item) {
        // The match is on the pointer that was placed: for a world that is its
        // kvTerrain_WorldContent record, not the kvWorld. The first match ends the walk, so a
        // thing placed twice needs two calls.
        if (item->Thing != Thing) return false;
        owner = &n;
        return true;
    };
    kvTerrain_ContentItem* item = TerrainContentWalk(tree, 0, match, 0);
    if (!item) return;
    // For an attached world only the item goes here. The reference in AttachedWorlds and the
    // world's pointer to the terrain last until kvTerrain_ReleaseAttachedWorlds.
    TerrainContentUnlink(*owner, item);
    TerrainContentFreeItem(item);
}

void kvTerrain_ReleaseAttachedWorlds(kvTerrain* Terrain) {
    if (!Terrain) return;
    std::vector<kvWorld*> held;
    // The terrain's list is empty before the first world is freed, so a second call finds nothing
    // to drop twice.
    held.swap(Terrain->AttachedWorlds);
    for (kvWorld* world : held) {
        // Another terrain may have taken the world since; its pointer stays.
        if (world->Terrain == Terrain) {
            world->Terrain = nullptr;
            world->TerrainNeeded = 0;
        }
        // This has to come last, because the world may not survive losing the reference.
        kvWorld_Free(world);
    }
}

void kvTerrain_RenderNodeContent(kvTerrain* Terrain, kvTerrain_Node* Node, kvCamera* Camera,
                                 const kvFrustum* Frustum) {
    if (!Terrain || !Node || !Camera) return;
    for (kvTerrain_ContentItem* item = Node->Content; item; item = item->Next) {
        if (!item->Thing) continue;
        switch (item->Kind) {
            case kvTerrain_ContentSprite:
                // Sprites are the only kind that needs the frustum; without one they are left out
                // while actors and worlds are still drawn.
                if (Frustum)
                    User_RenderPolyInContext(Terrain->Engine, Terrain->World, Camera, Frustum,
                                             static_cast<kvUserPoly*>(item->Thing));
                break;
            case kvTerrain_ContentActor:
                kvActor_Render(static_cast<kvActor*>(item->Thing), Terrain->Engine, Terrain->World, Camera);
                break;
            case kvTerrain_ContentWorld: {
                auto* content = static_cast<kvTerrain_WorldContent*>(item->Thing);
                if (content == Terrain->SkipWorld || !content->World) break;
                // Both transforms are copied by value, since the next call overwrites the camera's
                // own. Putting them back after the draw lets the remaining items be seen from the
                // original view.
                const kvTransform transform = *kvCamera_GetTransform(Camera);
                const kvTransform active = *kvCamera_GetActiveTransform(Camera);
                kvTerrain_SetAttachedWorldCamera(Terrain, Camera, content);
                TerrainContentEmptyLights(Terrain);
                kvWorld_Render(Terrain->Engine, content->World, Camera, Terrain->LastRenderTime);
                kvCamera_SetTransform(Camera, &transform);
                kvCamera_SetModelTransform(Camera, &active);
                break;
            }
            default:
                break;
        }
    }
}

void kvTerrain_ContentDestroy(kvTerrain* Terrain, kvTerrain_QuadTree* Tree) {
    if (!Tree) return;
    for (kvTerrain_Node& n : Tree->Nodes) {
        kvTerrain_ContentItem* item = n.Content;
        // The head is cleared before any item is freed, so the node never points at freed memory.
        // The loop runs over the flat node array and so does not depend on the child links.
        n.Content = nullptr;
        while (item) {
            kvTerrain_ContentItem* next = item->Next;
            // Without a terrain or its world the actor is not taken out of any world, but the item
            // is freed all the same.
            if (item->Kind == kvTerrain_ContentActor && item->Thing && Terrain && Terrain->World)
                kvWorld_RemoveActor(Terrain->World, static_cast<kvActor*>(item->Thing));
            TerrainContentFreeItem(item);
            item = next;
        }
    }
}

kvTerrain_WorldContent* kvTerrain_FindWorldContentAt(kvTerrain* Terrain, const kvVector3* Point) {
    kvTerrain_QuadTree* tree = TerrainContentTree(Terrain);
    if (!tree || !Point) return nullptr;
    return TerrainContentFindAt(tree, 0, *Point, 0);
}

void kvTerrain_SetSkipWorld(kvTerrain* Terrain, kvTerrain_WorldContent* Content) {
    if (Terrain) Terrain->SkipWorld = Content;
}

void kvTerrain_SetAttachedWorldCamera(kvTerrain* Terrain, kvCamera* Camera, kvTerrain_WorldContent* Content) {
    if (!Terrain || !Camera || !Content || !Content->World) return;
    kvWorld* inner = Content->World;
    kvTransform inverse;
    kvTransform_InvertOrthonormal(&Content->Transform, &inverse);

    // The terrain world's dynamic lights, moved into the attached world's space.
    const kvWorld_Lights* from = Terrain->World ? Terrain->World->Lights : nullptr;
    // Nothing is copied when both worlds share one light set, because the loop would then move the
    // lights in place.
    if (from && inner->Lights && inner->Lights != from) {
        kvWorld_Lights& to = *inner->Lights;
        to.NumActive = from->NumActive;
        for (int i = 0; i < kvWorld_MaxDynamicLights; ++i) {
            const DynamicLight& light = from->Lights[i];
            if (!light.Active) {
                // Only the flag is cleared in an unused slot. Since every slot is written, the
                // attached world's own dynamic lights are replaced by this copy.
                to.Lights[i].Active = 0;
                continue;
            }
            to.Lights[i] = light;
            kvVector3 rel;
            // Placement is transform first, then position, so the way back subtracts the position
            // first. With no rotation and Position (1000, 0, 0), a light at (1100, 50, 0) lands at
            // (100, 50, 0).
            kvVector3_Subtract(&light.Pos, &Content->Position, &rel);
            kvTransform_InverseTransformPoint(&Content->Transform, &rel, &to.Lights[i].Pos);
        }
    }

    const kvTransform original = *kvCamera_GetTransform(Camera);
    kvTransform a = original;
    // Only the position is taken off here and the rotation stays as it was. Model 0 gets the
    // matching Transform at the end of the function.
    kvVector3_Subtract(&a.Translation, &Content->Position, &a.Translation);
    kvCamera_SetTransform(Camera, &a);

    kvTransform b = original;
    if (Content->NumPoints > 0) {
        // The owner fills in NumPoints, so it is limited to the ten slots of Points.
        const std::int32_t count = std::min<std::int32_t>(Content->NumPoints, 10);
        std::int32_t best = 0;
        float bestScore = 0.0f;
        for (std::int32_t i = 0; i < count; ++i) {
            const kvVector3& p = Content->Points[i];
            // The score adds the three axis distances instead of taking a straight line: offsets
            // of 3, 4 and 0 score 7, not 5. On a tie the earlier point stays.
            const float score = std::fabs(p.X - a.Translation.X) + std::fabs(p.Y - a.Translation.Y) +
                                std::fabs(p.Z - a.Translation.Z);
            if (i == 0 || score < bestScore) {
                best = i;
                bestScore = score;
            }
        }
        b.Translation = Content->Points[best];
    }
    // The translation is set aside and zeroed so that the product below only turns the axes. It
    // goes through the inverse placement separately, because Position is not part of Transform,
    // and is put back afterwards.
    kvVector3 v = b.Translation;
    b.Translation = {0.0f, 0.0f, 0.0f};
    // The camera's rotation seen from the attached world: the inverse placement first.
    kvTransform_Multiply(&inverse, &b, &b);
    kvVector3_Subtract(&v, &Content->Position, &v);
    kvTransform_InverseTransformPoint(&Content->Transform, &v, &v);
    b.Translation = v;
    kvCamera_SetModelTransform(Camera, &b);

    if (inner->BSP && inner->BSP->Data.NumGFXModels > 0)
        kvWorld_SetModelTransform(&inner->BSP->Models[0], &Content->Transform);
}

kvWorld* kvTerrain_GetWorld(kvTerrain* Terrain, kvTerrain_WorldContent* Content) {
    // A record without a world gives null here; the terrain's own world does not step in.
    if (Content) return Content->World;
    return Terrain ? Terrain->World : nullptr;
}

void kvTerrain_SetFog(kvTerrain* Terrain, std::int32_t Enable, std::uint32_t Colour, float Start, float End) {
    // Splits the packed colour into floats from 0 to 255: 0x00FF8000 becomes 255, 128, 0. The
    // settings reach only worlds that have an item in the tree.
    const kvVector3 colour{static_cast<float>((Colour >> 16) & 0xFF), static_cast<float>((Colour >> 8) & 0xFF),
                           static_cast<float>(Colour & 0xFF)};
    TerrainContentEachWorld(Terrain, [&](kvWorld* world) { kvWorld_SetFog(world, Enable, &colour, Start, End); });
}

void kvTerrain_SetLightStyle(kvTerrain* Terrain, std::int32_t Style, const char* Pattern) {
    TerrainContentEachWorld(Terrain, [&](kvWorld* world) { kvWorld_SetLightStyle(world, Style, Pattern); });
}

kvWorld* kvTerrain_FindModelWorld(kvTerrain* Terrain, const kvWorld_Model* Model) {
    kvTerrain_WorldContent* item = TerrainContentModelItem(Terrain, Model);
    return item ? item->World : nullptr;
}

std::int32_t kvTerrain_GetModelContentTransform(kvTerrain* Terrain, const kvWorld_Model* Model,
                                                kvTransform* Transform, kvVector3* Position) {
    kvTerrain_WorldContent* item = TerrainContentModelItem(Terrain, Model);
    // Transform is required and Position may be null. On a 0 result neither output has been
    // written.
    if (!item || !Transform) return 0;
    *Transform = item->Transform;
    if (Position) *Position = item->Position;
    return 1;
}
