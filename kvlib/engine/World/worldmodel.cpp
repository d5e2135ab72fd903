// The world's BSP models (the static world and its doors and lifts), their transforms,
// boxes and area connections, and leaf-to-leaf visibility.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "engine/Engine/kverrorlog.h"
#include "engine/Engine/vecmath.h"
#include "engine/Terrain/terrain.h"
#include "engine/World/world.h"

namespace {

// Keeps the fixed table of model records that World_ModelInit fills from the BSP data, one slot
// per file model with the static world in slot 0. Moving a model recomputes its world box, and
// opening or closing one writes the area matrix that the leaf-to-leaf test reads. When the world
// uses terrain, pivots, transforms, area connections and leaf visibility are answered through its
// terrain instead of its own tables.
constexpr const char* kModelWorldSource = "engine/World/World";

void ModelWorldLog(int line, const char* text) {
    kvErrorLog_Record(-1, kModelWorldSource, "RELEASE", line, text, nullptr);
}

// The file's count held to 0..kvWorld_MaxModels, so that callers can index the table with it
// whatever the data says.
std::int32_t ModelWorldCount(const kvWorld* world) {
    if (!world || !world->BSP) return 0;
    const std::int32_t count = world->BSP->Data.NumGFXModels;
    return count < 0 ? 0 : (count > kvWorld_MaxModels ? kvWorld_MaxModels : count);
}

// The index of a record of the world's table, -1 for any other pointer.
std::int32_t ModelWorldIndex(const kvWorld* world, const kvWorld_Model* model) {
    if (!world || !world->BSP || !model) return -1;
    const kvWorld_Model* first = world->BSP->Models;
    // Comparing addresses slot by slot works for foreign pointers too; subtracting a pointer from
    // outside the array is undefined in C++.
    for (std::int32_t i = 0; i < kvWorld_MaxModels; ++i)
        if (first + i == model) return i;
    return -1;
}

// Recomputes the axis-aligned box of the model as placed. All eight corners are transformed,
// because after a turn any of them may hold an extreme.
void ModelWorldBox(kvWorld_Model* model) {
    constexpr float kHuge = std::numeric_limits<float>::max();
    // The box starts inside out, so the first corner replaces both ends.
    kvVector3 low{kHuge, kHuge, kHuge};
    kvVector3 high{-kHuge, -kHuge, -kHuge};
    for (int corner = 0; corner < 8; ++corner) {
        // Each bit of the corner number picks Maxs or Mins for one axis: corner 5 is binary 101,
        // so it takes Maxs.X, Mins.Y and Maxs.Z.
        const kvVector3 point{corner & 1 ? model->Maxs.X : model->Mins.X, corner & 2 ? model->Maxs.Y : model->Mins.Y,
                              corner & 4 ? model->Maxs.Z : model->Mins.Z};
        kvVector3 local;
        // Taking the pivot off first and adding it back after makes the model turn about its
        // pivot, not the world origin. With pivot (10,0,0), a quarter turn from X to Y takes
        // (20,0,0) to (10,0,0), then (0,10,0), and finally (10,10,0).
        kvVector3_Subtract(&point, &model->Pivot, &local);
        kvVector3 moved;
        kvTransform_TransformPoint(&model->Transform, &local, &moved);
        kvVector3_Add(&moved, &model->Pivot, &moved);
        low = {std::min(low.X, moved.X), std::min(low.Y, moved.Y), std::min(low.Z, moved.Z)};
        high = {std::max(high.X, moved.X), std::max(high.Y, moved.Y), std::max(high.Z, moved.Z)};
    }
    model->WorldMins = low;
    model->WorldMaxs = high;
}

}  // namespace

// Steps through the table: null gives the first model, and the last model or a pointer from
// outside the table gives null, which ends the caller's loop.
kvWorld_Model* kvWorld_GetNextModel(kvWorld* World, kvWorld_Model* Model) {
    const std::int32_t count = ModelWorldCount(World);
    if (!Model) return count > 0 ? &World->BSP->Models[0] : nullptr;
    const std::int32_t index = ModelWorldIndex(World, Model);
    if (index < 0 || index + 1 >= count) return nullptr;
    return &World->BSP->Models[index + 1];
}

bool kvWorld_IsStaticModel(const kvWorld* World, const kvWorld_Model* Model) {
    return Model && ModelWorldIndex(World, Model) == 0;
}

std::int32_t kvWorld_GetModelPivot(const kvWorld* World, const kvWorld_Model* Model, kvVector3* Pivot) {
    if (!World || !Model || !Pivot) return 0;
    // A terrain world's models belong to its attached worlds, placed by their content items.
    if (World->UsesTerrain) {
        kvTransform transform;
        kvVector3 position;
        // When the terrain has no content item for the model, the call still returns 1 and leaves
        // Pivot as the caller set it.
        if (!kvTerrain_GetModelContentTransform(World->Terrain, Model, &transform, &position)) return 1;
        // The item's transform is applied to the pivot first and its position added after; the
        // other order would transform the position as well.
        kvTransform_TransformPoint(&transform, &Model->Pivot, Pivot);
        kvVector3_Add(Pivot, &position, Pivot);
        return 1;
    }
    *Pivot = Model->Pivot;
    return 1;
}

std::int32_t kvWorld_GetModelTransform(const kvWorld* World, const kvWorld_Model* Model, kvTransform* Transform) {
    if (!World || !Model || !Transform) return 0;
    // As for the pivot: a terrain world's content item gives the transform.
    if (World->UsesTerrain) {
        kvTransform transform;
        if (kvTerrain_GetModelContentTransform(World->Terrain, Model, &transform, nullptr)) *Transform = transform;
        return 1;
    }
    *Transform = Model->Transform;
    return 1;
}

// Transforms should be changed through here, since WorldMins and WorldMaxs are derived from them
// and go stale otherwise.
void kvWorld_SetModelTransform(kvWorld_Model* Model, const kvTransform* Transform) {
    if (!Model || !Transform) return;
    Model->Transform = *Transform;
    ModelWorldBox(Model);
}

// Gives the untransformed box relative to the pivot: Mins.X 100 with pivot X 120 gives -20. The
// placed box is in WorldMins and WorldMaxs.
std::int32_t kvWorld_GetModelBounds(const kvWorld* World, const kvWorld_Model* Model, kvVector3* Mins,
                                    kvVector3* Maxs) {
    if (!World || !Model || !Mins || !Maxs) return 0;
    kvVector3_Subtract(&Model->Mins, &Model->Pivot, Mins);
    kvVector3_Subtract(&Model->Maxs, &Model->Pivot, Maxs);
    return 1;
}

kvMotion* kvWorld_ModelGetMotion(const kvWorld_Model* Model) {
    return Model && Model->BSPModel ? Model->BSPModel->Motion : nullptr;
}

void kvWorld_ModelSetUserData(kvWorld_Model* Model, void* UserData) {
    if (Model) Model->UserData = UserData;
}

std::int32_t kvWorld_SetModelAreaConnection(kvWorld* World, kvWorld_Model* Model, std::int32_t State) {
    if (!World || !Model) return 0;
    // An unchanged state returns before VisDirty is set, so repeated calls cause no new visibility
    // work.
    if (Model->AreaConnection == State) return 1;
    Model->AreaConnection = State;
    World->VisDirty = 1;
    // A terrain world's doors connect the areas of the attached world that holds them.
    kvWorld* world = World->UsesTerrain ? kvTerrain_FindModelWorld(World->Terrain, Model) : World;
    if (!world || !world->BSP || !Model->BSPModel) return 1;
    std::vector<std::uint8_t>& matrix = world->BSP->AreaConnections;
    // The matrix is empty until visibility is set up; the state stays recorded on the model, but
    // no entry is written.
    if (matrix.size() < static_cast<std::size_t>(kvWorld_MaxAreas) * kvWorld_MaxAreas) return 1;
    const std::int32_t a = Model->BSPModel->Areas[0];
    const std::int32_t b = Model->BSPModel->Areas[1];
    // The areas come from the file; the matrix holds 256 of them.
    if (a < 0 || a >= kvWorld_MaxAreas || b < 0 || b >= kvWorld_MaxAreas) {
        char text[96];
        std::snprintf(text, sizeof text, "kvWorld_SetModelAreaConnection:  model %d areas %d and %d out of range.",
                      Model->Index, a, b);
        ModelWorldLog(__LINE__, text);
        return 1;
    }
    const auto value = static_cast<std::uint8_t>(State);
    // Both entries are written because kvWorld_LeafCanSeeLeaf reads just one of them. For areas 2
    // and 5 these are row 2, column 5 and row 5, column 2.
    matrix[static_cast<std::size_t>(a) * kvWorld_MaxAreas + b] = value;
    matrix[static_cast<std::size_t>(b) * kvWorld_MaxAreas + a] = value;
    return 1;
}

// Passes only if cluster B's bit is set in cluster A's visibility row and the two areas are
// connected. Leaves without a cluster and out-of-range indices count as unseen.
std::int32_t kvWorld_LeafCanSeeLeaf(const kvWorld* World, std::int32_t LeafA, std::int32_t LeafB) {
    if (!World) return 0;
    // A terrain world sees everywhere.
    if (World->UsesTerrain) return 1;
    if (!World->BSPData || !World->BSP) return 0;
    const KBSP_Data& data = *World->BSPData;
    if (!data.GFXLeafs || LeafA < 0 || LeafB < 0 || LeafA >= data.NumGFXLeafs || LeafB >= data.NumGFXLeafs)
        return 0;
    const GFX_Leaf& a = data.GFXLeafs[LeafA];
    const GFX_Leaf& b = data.GFXLeafs[LeafB];
    if (a.Cluster == -1 || b.Cluster == -1) return 0;
    if (!data.GFXClusters || a.Cluster < 0 || a.Cluster >= data.NumGFXClusters || b.Cluster < 0 ||
        b.Cluster >= data.NumGFXClusters)
        return 0;
    const std::int32_t row = data.GFXClusters[a.Cluster].VisOfs;
    // No row for this cluster means it sees everything, and the area test below is skipped as
    // well.
    if (row == -1) return 1;
    // Eight clusters share a byte: cluster 13 is in byte row + 1, bit 5. The sum is made in 64
    // bits so that a large offset cannot overflow before the range check.
    const std::int64_t byte = static_cast<std::int64_t>(row) + (b.Cluster >> 3);
    if (row < 0 || !data.GFXVisData || byte >= data.NumGFXVisData) return 0;
    if (!(data.GFXVisData[byte] & (1u << (b.Cluster & 7)))) return 0;
    const std::vector<std::uint8_t>& matrix = World->BSP->AreaConnections;
    if (a.Area < 0 || a.Area >= kvWorld_MaxAreas || b.Area < 0 || b.Area >= kvWorld_MaxAreas ||
        matrix.size() < static_cast<std::size_t>(kvWorld_MaxAreas) * kvWorld_MaxAreas)
        return 0;
    return matrix[static_cast<std::size_t>(a.Area) * kvWorld_MaxAreas + b.Area] ? 1 : 0;
}

bool kvWorld_IsLeafVisible(const kvWorld* World, std::int32_t Leaf) {
    if (!World) return false;
    // A terrain world's leaves are its patches.
    if (World->UsesTerrain) return kvTerrain_IsLeafVisible(World->Terrain, Leaf) != 0;
    if (!World->BSP) return false;
    const std::vector<WorldLeafRecord>& leafs = World->BSP->Leafs;
    if (Leaf < 0 || static_cast<std::size_t>(Leaf) >= leafs.size()) return false;
    // Nothing is cleared between frames: a leaf counts as visible only while its stamp equals the
    // world's current VisFrame.
    return leafs[static_cast<std::size_t>(Leaf)].VisFrame == World->VisFrame;
}

// Resets the whole table, then fills slot i from file model i, so slots and file indices match
// even where a model is skipped.
std::int32_t World_ModelInit(kvWorld* World) {
    if (!World || !World->BSP) return 0;
    WorldBSP& bsp = *World->BSP;
    const KBSP_Data& data = bsp.Data;
    // The reader takes any number of models; the table holds 256.
    if (data.NumGFXModels > kvWorld_MaxModels) {
        char text[96];
        std::snprintf(text, sizeof text, "World_ModelInit:  %d models, a world holds %d.", data.NumGFXModels,
                      kvWorld_MaxModels);
        ModelWorldLog(__LINE__, text);
        return 0;
    }
    for (kvWorld_Model& model : bsp.Models) {
        model = kvWorld_Model{};
        model.LastVisibleFrame = -1;
    }
    for (std::int32_t i = 0; i < data.NumGFXModels && data.GFXModels; ++i) {
        // Not const, because BSPModel keeps a pointer to this record; the file's model array must
        // live as long as the table.
        GFX_Model& file = data.GFXModels[i];
        // A model whose root is a leaf keeps its zeroed record.
        if (file.RootNode < 0 || file.RootNode >= data.NumGFXNodes || !data.GFXNodes) continue;
        const GFX_Node& root = data.GFXNodes[file.RootNode];
        kvWorld_Model& model = bsp.Models[i];
        model.Index = i;
        // The box comes from the root node, not from the file model's own bounds.
        model.Mins = root.Mins;
        model.Maxs = root.Maxs;
        model.Pivot = file.Origin;
        model.BSPModel = &file;
        kvTransform_SetIdentity(&model.Transform);
        // Needs the bounds, pivot and identity transform set above, as it reads all of them.
        ModelWorldBox(&model);
        model.Flags |= kvWorld_ModelMoved;
    }
    return 1;
}

// Grows an existing box to hold the eight corners of a solid spanned by three edges, so the caller
// must start with a valid box. From a box at the origin, edges (4,0,0), (0,-2,0) and (0,0,3) give
// (0,-2,0) to (4,0,3).
void kvExtBox_AddParallelepiped(kvVector3* Mins, kvVector3* Maxs, const kvVector3* Origin, const kvVector3* A,
                                const kvVector3* B, const kvVector3* C) {
    if (!Mins || !Maxs || !Origin || !A || !B || !C) return;
    for (int corner = 0; corner < 8; ++corner) {
        kvVector3 point = *Origin;
        if (corner & 1) kvVector3_Add(&point, A, &point);
        if (corner & 2) kvVector3_Add(&point, B, &point);
        if (corner & 4) kvVector3_Add(&point, C, &point);
        *Mins = {std::min(Mins->X, point.X), std::min(Mins->Y, point.Y), std::min(Mins->Z, point.Z)};
        *Maxs = {std::max(Maxs->X, point.X), std::max(Maxs->Y, point.Y), std::max(Maxs->Z, point.Z)};
    }
}
