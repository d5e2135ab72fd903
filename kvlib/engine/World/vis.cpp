/*
 * Finds what the camera can see and records it as frame numbers on leaves, nodes, surfaces, models
 * and fogs. Vis_UpdateWorld drives the work: it walks the node tree to the camera's leaf, raises
 * VisFrame, floods areas through open portals, then decodes the cluster's visibility row and marks
 * the leaves that pass both tests. A visibility mark counts only while it equals VisFrame, so
 * raising that number drops older marks without clearing an array. Models and fogs are stamped
 * with CurrentFrame instead. Marking climbs from leaf to root, so the parent links that
 * Vis_ComputeParents writes must be in place first.
 */
#include "engine/World/vis.h"

#include "engine/World/collision.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/World/kbsp.h"
#include "engine/World/surface.h"
#include "engine/World/world.h"
#include "engine/World/worldrender.h"

namespace {

// Two separate bits, 0x10 and 0x10000; a leaf with either one passes the test in
// Vis_MarkContentsFaces.
constexpr std::int32_t VisWorldMarkContents = 0x10010;
constexpr int VisWorldFogStatistic = 7;

bool VisWorldValidNode(const KBSP_Data& data, std::int32_t node) {
    return node >= 0 && node < data.NumGFXNodes && data.GFXNodes;
}

// Null when the plane table is absent or the node's plane number is out of range; Vis_FindLeaf
// then gives up with -1.
const GFX_Plane* VisWorldPlaneOf(const KBSP_Data& data, const GFX_Node& node) {
    if (!data.GFXPlanes || node.PlaneNum < 0 || node.PlaneNum >= data.NumGFXPlanes) return nullptr;
    return &data.GFXPlanes[node.PlaneNum];
}

// Model 0's leaves, clamped to the leaves the world has records for.
void VisWorldModel0Leaves(const kvWorld* world, std::int32_t* first, std::int32_t* end) {
    const KBSP_Data& data = *world->BSPData;
    // The callers index both the file's leaves and the world's leaf records with one number, so
    // the smaller count bounds the range.
    const std::int32_t count = std::min<std::int32_t>(data.NumGFXLeafs, static_cast<std::int32_t>(world->BSP->Leafs.size()));
    *first = 0;
    *end = count;
    // Without a usable model 0 the range stays at all leaves. The end comes from the unclamped
    // first leaf: FirstLeaf -2 with 10 leaves gives 0 up to, not including, 8.
    if (data.NumGFXModels > 0 && data.GFXModels && data.GFXModels[0].NumLeafs > 0) {
        *first = std::max(0, data.GFXModels[0].FirstLeaf);
        *end = std::min(count, data.GFXModels[0].FirstLeaf + data.GFXModels[0].NumLeafs);
    }
}

// Stamps one leaf, its chain of ancestor nodes and its faces with the current VisFrame. The caller
// guarantees that l is in range for both leaf arrays.
void VisWorldMarkLeaf(kvWorld* world, std::int32_t l) {
    WorldBSP& bsp = *world->BSP;
    const KBSP_Data& data = *world->BSPData;
    const std::int32_t frame = world->VisFrame;
    const std::int32_t nodes = static_cast<std::int32_t>(bsp.NodeVisFrames.size());
    // The parent chain ends at the root; a broken chain cannot run longer than the node count.
    std::int32_t node = bsp.Leafs[static_cast<std::size_t>(l)].Parent;
    for (std::int32_t steps = 0; node >= 0 && node < nodes && steps <= nodes; ++steps) {
        // Holds because marking always runs upward: a node stamped this frame has had its
        // ancestors stamped by the same climb or an earlier one. Marking nodes in any other order
        // would break this shortcut.
        if (bsp.NodeVisFrames[static_cast<std::size_t>(node)] == frame) break;  // the rest is marked already
        bsp.NodeVisFrames[static_cast<std::size_t>(node)] = frame;
        node = node < static_cast<std::int32_t>(bsp.NodeParents.size()) ? bsp.NodeParents[static_cast<std::size_t>(node)] : -1;
    }
    bsp.Leafs[static_cast<std::size_t>(l)].VisFrame = frame;
    const GFX_Leaf& leaf = data.GFXLeafs[l];
    // A bad face range leaves the leaf and its nodes marked and only skips the surfaces.
    // Subtracting the count from the total, once both are known not to be negative, avoids
    // overflow in FirstFace + NumFaces.
    if (!data.GFXLeafFaces || leaf.FirstFace < 0 || leaf.NumFaces < 0 ||
        leaf.FirstFace > data.NumGFXLeafFaces - leaf.NumFaces)
        return;
    const std::int32_t surfaces = static_cast<std::int32_t>(world->Surfaces.size());
    for (std::int32_t k = leaf.FirstFace; k < leaf.FirstFace + leaf.NumFaces; ++k) {
        const std::int32_t f = data.GFXLeafFaces[k];
        if (f >= 0 && f < surfaces) world->Surfaces[static_cast<std::size_t>(f)].VisFrame = frame;
    }
}

// Decodes the cluster's row and marks the leaves it and the flooded areas let through.
void VisWorldDecode(kvWorld* world, const GFX_Cluster& cluster) {
    WorldBSP& bsp = *world->BSP;
    const KBSP_Data& data = *world->BSPData;
    const std::int32_t frame = world->VisFrame;
    const std::int32_t clusters = std::min<std::int32_t>(data.NumGFXClusters, static_cast<std::int32_t>(bsp.ClusterVisFrames.size()));
    for (std::int32_t i = 0; i < clusters; ++i) {
        // One bit per cluster, lowest bit first: cluster 13 is bit 5 of byte 1 in the row. The sum
        // is 64-bit so that a large offset cannot wrap past the bounds check below.
        const std::int64_t at = static_cast<std::int64_t>(cluster.VisOfs) + i / 8;
        if (at >= data.NumGFXVisData) break;  // a short row sees nothing further
        if (data.GFXVisData[at] & (1u << (i & 7))) bsp.ClusterVisFrames[static_cast<std::size_t>(i)] = frame;
    }
    std::int32_t first, end;
    VisWorldModel0Leaves(world, &first, &end);
    const std::int32_t areas = static_cast<std::int32_t>(bsp.AreaVisFrames.size());
    for (std::int32_t l = first; l < end; ++l) {
        const GFX_Leaf& leaf = data.GFXLeafs[l];
        // Leaves without a cluster, or with one past the decoded range, are never visible.
        if (leaf.Cluster < 0 || leaf.Cluster >= clusters) continue;
        if (bsp.ClusterVisFrames[static_cast<std::size_t>(leaf.Cluster)] != frame) continue;
        // The row alone is not enough: the leaf's area must also carry this frame's stamp, so a
        // closed door hides leaves the row would allow. Vis_FloodAreas therefore has to run before
        // this function.
        if (leaf.Area < 0 || leaf.Area >= areas || bsp.AreaVisFrames[static_cast<std::size_t>(leaf.Area)] != frame) continue;
        VisWorldMarkLeaf(world, l);
    }
}

}  // namespace

// Goes down one child per plane test until the number turns negative, which encodes a leaf. A Node
// that is negative on entry is decoded directly as a leaf.
std::int32_t Vis_FindLeaf(const kvWorld* World, std::int32_t Node, const kvVector3* Point) {
    if (!World || !World->BSPData || !Point) return -1;
    const KBSP_Data& data = *World->BSPData;
    // The reader refused trees that reach a node twice; the step limit only guards the loop.
    for (std::int32_t steps = 0; Node >= 0; ++steps) {
        if (!VisWorldValidNode(data, Node) || steps > data.NumGFXNodes) return -1;
        const GFX_Node& node = data.GFXNodes[Node];
        const GFX_Plane* plane = VisWorldPlaneOf(data, node);
        if (!plane) return -1;
        // A point exactly on the plane goes to child 0.
        Node = node.Children[kvBspPlane_PointDistance(plane, Point) >= 0.0f ? 0 : 1];
    }
    // Child -1 is leaf 0 and child -5 is leaf 4; the shift by one is needed because 0 is a valid
    // node number.
    const std::int32_t leaf = -Node - 1;
    return leaf < data.NumGFXLeafs ? leaf : -1;
}

void Vis_FloodAreas(kvWorld* World, std::int32_t Area) {
    if (!World || !World->BSP || !World->BSPData) return;
    WorldBSP& bsp = *World->BSP;
    const KBSP_Data& data = *World->BSPData;
    const std::int32_t areas = std::min<std::int32_t>(data.NumGFXAreas, static_cast<std::int32_t>(bsp.AreaVisFrames.size()));
    // A work list instead of recursion: each area is entered once per visibility frame.
    std::vector<std::int32_t> pending{Area};
    while (!pending.empty()) {
        const std::int32_t a = pending.back();
        pending.pop_back();
        // Area numbers are checked here, when taken off the list, so a portal's target can be
        // pushed unchecked. The stamp test ends cycles of areas that lead to each other.
        if (a < 0 || a >= areas || bsp.AreaVisFrames[static_cast<std::size_t>(a)] == World->VisFrame) continue;
        bsp.AreaVisFrames[static_cast<std::size_t>(a)] = World->VisFrame;
        const GFX_Area& area = data.GFXAreas[a];
        // The area is already stamped at this point, so a bad portal range only stops the flood
        // from spreading out of it.
        if (!data.GFXAreaPortals || area.FirstAreaPortal < 0 || area.NumAreaPortals < 0 ||
            area.FirstAreaPortal > data.NumGFXAreaPortals - area.NumAreaPortals)
            continue;
        for (std::int32_t p = area.FirstAreaPortal; p < area.FirstAreaPortal + area.NumAreaPortals; ++p) {
            const GFX_AreaPortal& portal = data.GFXAreaPortals[p];
            if (portal.ModelNum < 0 || portal.ModelNum >= kvWorld_MaxModels) continue;
            // A portal is open only while its model's AreaConnection is non-zero; the flood passes
            // straight over a closed one.
            if (!bsp.Models[portal.ModelNum].AreaConnection) continue;
            pending.push_back(portal.Area);
        }
    }
}

// Walks the tree with an explicit stack, so a deep tree cannot exhaust the call stack. NodeParents
// needs room for NumGFXNodes entries, while leaf numbers are checked against NumLeafs.
void Vis_ComputeParents(const KBSP_Data* Data, std::int32_t Node, std::int32_t Parent, WorldLeafRecord* Leafs,
                        std::int32_t NumLeafs, std::int32_t* NodeParents) {
    if (!Data || !Leafs || !NodeParents) return;
    struct Step {
        std::int32_t Node, Parent;
    };
    std::vector<Step> pending{{Node, Parent}};
    std::int32_t visited = 0;
    while (!pending.empty()) {
        const Step step = pending.back();
        pending.pop_back();
        if (step.Node < 0) {
            const std::int32_t leaf = -step.Node - 1;
            if (leaf < NumLeafs) Leafs[leaf].Parent = step.Parent;
            continue;
        }
        // The visit count bounds the walk if nodes are reached more than once. Past the limit
        // nothing more is pushed for a node, so the stack drains and the loop ends.
        if (!VisWorldValidNode(*Data, step.Node) || ++visited > Data->NumGFXNodes) continue;
        NodeParents[step.Node] = step.Parent;
        pending.push_back({Data->GFXNodes[step.Node].Children[1], step.Node});
        pending.push_back({Data->GFXNodes[step.Node].Children[0], step.Node});
    }
}

// Sets the flag and never clears it, so it suits leaf contents that do not change. It reads only
// the file data and Surfaces, and needs no leaf records or visibility marks.
void Vis_MarkContentsFaces(kvWorld* World) {
    if (!World || !World->BSPData || !World->BSPData->GFXLeafs || !World->BSPData->GFXLeafFaces) return;
    const KBSP_Data& data = *World->BSPData;
    std::int32_t first = 0;
    std::int32_t end = data.NumGFXLeafs;
    if (data.NumGFXModels > 0 && data.GFXModels && data.GFXModels[0].NumLeafs > 0) {
        first = std::max(0, data.GFXModels[0].FirstLeaf);
        end = std::min(end, data.GFXModels[0].FirstLeaf + data.GFXModels[0].NumLeafs);
    }
    const std::int32_t surfaces = static_cast<std::int32_t>(World->Surfaces.size());
    for (std::int32_t l = first; l < end; ++l) {
        const GFX_Leaf& leaf = data.GFXLeafs[l];
        if (!(leaf.Contents & VisWorldMarkContents)) continue;
        if (leaf.FirstFace < 0 || leaf.NumFaces < 0 || leaf.FirstFace > data.NumGFXLeafFaces - leaf.NumFaces) continue;
        for (std::int32_t k = leaf.FirstFace; k < leaf.FirstFace + leaf.NumFaces; ++k) {
            const std::int32_t f = data.GFXLeafFaces[k];
            if (f >= 0 && f < surfaces) World->Surfaces[static_cast<std::size_t>(f)].Flags |= WorldSurface_InMarkedLeaf;
        }
    }
}

bool Vis_BoxInVisibleLeaf(const kvWorld* World, const kvVector3* Min, const kvVector3* Max) {
    return kvWorld_BoxInVisibleLeaf(World, Min, Max);
}

std::int32_t Vis_UpdateWorld(kvEngine* Engine, kvWorld* World, kvCamera* Camera, const kvFrustum*) {
    if (!World || !World->BSP || !World->BSPData || !Camera) return 1;
    WorldBSP& bsp = *World->BSP;
    const KBSP_Data& data = *World->BSPData;
    if (data.NumGFXModels <= 0 || !data.GFXModels) return 1;
    const std::int32_t leaf = Vis_FindLeaf(World, data.GFXModels[0].RootNode, kvCamera_GetActivePosition(Camera));
    // Checked against the file's leaves and the world's records alike; the code below relies on
    // this before it uses the leaf as an index.
    const bool known = leaf >= 0 && leaf < data.NumGFXLeafs && leaf < static_cast<std::int32_t>(bsp.Leafs.size());
    const std::int32_t area = known ? data.GFXLeafs[leaf].Area : 0;

    // The visible set depends only on the leaf and the portal states, so moving within a leaf
    // reuses the last one. Code that changes a portal has to set VisDirty to get a new flood.
    if (leaf != World->CameraLeaf || World->VisDirty) {
        // Must come before the flood and the decode, which both stamp with this number.
        ++World->VisFrame;
        World->VisDirty = 0;
        World->CameraLeaf = leaf;
        const std::int32_t cluster = known ? data.GFXLeafs[leaf].Cluster : -1;
        // A camera outside the tree, a leaf without a cluster and an offset outside the visibility
        // data all count as having no row.
        const bool row = cluster >= 0 && cluster < data.NumGFXClusters && data.GFXClusters &&
                         data.GFXClusters[cluster].VisOfs >= 0 && data.GFXClusters[cluster].VisOfs < data.NumGFXVisData;
        if (!row) {
            World->HasVisibility = 0;
        } else {
            if (area != 0) Vis_FloodAreas(World, area);
            World->HasVisibility = 1;
            VisWorldDecode(World, data.GFXClusters[cluster]);
        }
    }
    // Done ahead of the early return, so the static world counts as seen even without visibility
    // data.
    bsp.Models[0].LastVisibleFrame = World->CurrentFrame;
    // Outside the map every face passes and no moving model is drawn, on every frame spent there.
    if (!World->HasVisibility) return 1;

    const std::int32_t models = std::min(data.NumGFXModels, kvWorld_MaxModels);
    // Tested on every render frame, not only when the set is rebuilt, because a model can move
    // while the camera stays in its leaf.
    for (std::int32_t m = 1; m < models; ++m) {
        kvWorld_Model& model = bsp.Models[m];
        if (Vis_BoxInVisibleLeaf(World, &model.WorldMins, &model.WorldMaxs)) model.LastVisibleFrame = World->CurrentFrame;
    }
    for (std::int32_t m = 0; m < models; ++m) bsp.Models[m].Flags &= ~kvWorld_ModelMoved;

    World->NumVisibleFogs = 0;
    for (kvFog* fog = World->Fogs; fog; fog = fog->Next) {
        kvFog_UserData* user = fog->UserData;
        if (!user || !known || user->Leaf < 0 || user->Leaf >= data.NumGFXLeafs) continue;
        // Fogs are matched by area alone: one in the camera's area counts even if its leaf is not
        // marked visible.
        if (data.GFXLeafs[user->Leaf].Area != area) continue;
        user->LastVisibleFrame = World->CurrentFrame;
        // The list holds 12 fogs. Going on instead of stopping lets later fogs still get their
        // frame stamp, though they are neither listed nor counted.
        if (World->NumVisibleFogs >= kvWorld::MaxVisibleFogs) continue;
        World->VisibleFogs[World->NumVisibleFogs++] = fog;
        if (Engine) ++Engine->Statistics[VisWorldFogStatistic];
    }
    return 1;
}
