// World creation and release: the file's BSP data and what the stages derive from it,
// in a fixed order, each stage traced in the engine error log.
#include <algorithm>
#include <cstring>
#include <new>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Engine/bitmaplist.h"
#include "engine/Engine/containers.h"
#include "engine/Engine/vecmath.h"
#include "engine/Engine/kverrorlog.h"
#include "engine/Actor/actor.h"
#include "engine/Terrain/terrain.h"
#include "engine/World/cellmap.h"
#include "engine/World/entity.h"
#include "engine/World/light.h"
#include "engine/World/patch.h"
#include "engine/World/surface.h"
#include "engine/World/userpoly.h"
#include "engine/World/world.h"
#include "host/vfile.h"

namespace {

// Builds a kvWorld in stages and tears it down again when its last reference goes. Stages lean on
// earlier ones: leaf records come before visibility, entities before fog lights, and the texture
// pool before the bitmap list and patches. A failing stage goes through Fail, which hands the
// half-built world to kvWorld_Free, so the release path has to cope with a world stopped at many
// points. Point-to-leaf lookup and the fog list live here too, and both creation and later callers
// use them. Throughout, a negative tree index names a leaf: -1 is leaf 0, -2 is leaf 1.
constexpr const char* kWorldSource = "engine/World/World";
constexpr float kEmptyHalfSize = 1000.0f;
constexpr std::uint32_t kWorldBitmapFlags = 0x40002;

void Trace(int line, const char* text) { kvErrorLog_Record(-1, kWorldSource, "RELEASE", line, text, nullptr); }

// The empty world: one model whose root is leaf 0, one node, one leaf, one cluster, one area.
bool MakeEmptyBSP(KBSP_Data& data) {
    // The braces zero each record, so fields not set below, such as the leaf's cluster and area,
    // are 0. If one allocation fails, the others stay in data, and the caller's failure path hands
    // them to KBSP_Free.
    data.GFXModels = new (std::nothrow) GFX_Model[1]{};
    data.GFXNodes = new (std::nothrow) GFX_Node[1]{};
    data.GFXLeafs = new (std::nothrow) GFX_Leaf[1]{};
    data.GFXClusters = new (std::nothrow) GFX_Cluster[1]{};
    data.GFXAreas = new (std::nothrow) GFX_Area[1]{};
    if (!data.GFXModels || !data.GFXNodes || !data.GFXLeafs || !data.GFXClusters || !data.GFXAreas) return false;
    data.NumGFXModels = data.NumGFXNodes = data.NumGFXLeafs = data.NumGFXClusters = data.NumGFXAreas = 1;
    data.HasModels = 1;
    const kvVector3 low{-kEmptyHalfSize, -kEmptyHalfSize, -kEmptyHalfSize};
    const kvVector3 high{kEmptyHalfSize, kEmptyHalfSize, kEmptyHalfSize};
    GFX_Model& model = data.GFXModels[0];
    // -(-1 + 1) = 0, so LeafOf skips its loop and answers leaf 0 for any point. The node is never
    // visited, which is why it can do without a plane.
    model.RootNode = -1;
    model.Mins = low;
    model.Maxs = high;
    data.GFXNodes[0].Children[0] = data.GFXNodes[0].Children[1] = -1;
    data.GFXNodes[0].PlaneNum = -1;
    data.GFXLeafs[0].Mins = low;
    data.GFXLeafs[0].Maxs = high;
    // kvWorld_LeafCanSeeLeaf takes an offset of -1 as no visibility row and lets the cluster see
    // everything, so no visibility bytes are needed.
    data.GFXClusters[0].VisOfs = -1;
    return true;
}

// Parents of model 0's tree, and every area connected to itself.
bool VisibilityInit(WorldBSP& bsp) {
    const KBSP_Data& data = bsp.Data;
    try {
        // A negative count is held at 0 here; cast straight to size_t it would ask for an enormous
        // vector.
        bsp.NodeVisFrames.assign(static_cast<std::size_t>(std::max(data.NumGFXNodes, 0)), 0);
        bsp.ClusterVisFrames.assign(static_cast<std::size_t>(std::max(data.NumGFXClusters, 0)), 0);
        bsp.AreaVisFrames.assign(static_cast<std::size_t>(std::max(data.NumGFXAreas, 0)), 0);
        // -1 means no parent. The root keeps this value, as the walk below writes only to
        // children.
        bsp.NodeParents.assign(bsp.NodeVisFrames.size(), -1);
        // The matrix is always the full square, however few areas the data has, so that row a,
        // column b sits at a * kvWorld_MaxAreas + b for its readers and writers.
        bsp.AreaConnections.assign(kvWorld_MaxAreas * kvWorld_MaxAreas, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    // Without the diagonal, two leaves of the same area would fail the area test in
    // kvWorld_LeafCanSeeLeaf. Other pairs start closed and are opened by
    // kvWorld_SetModelAreaConnection.
    for (int a = 0; a < kvWorld_MaxAreas; ++a) bsp.AreaConnections[a * kvWorld_MaxAreas + a] = 1;
    if (data.NumGFXModels <= 0) return true;
    const std::int32_t root = data.GFXModels[0].RootNode;
    if (root < 0) {
        // A root of -7 stands for leaf 6. With no node above it, that leaf has no parent.
        const std::int32_t leaf = -(root + 1);
        if (leaf < static_cast<std::int32_t>(bsp.Leafs.size())) bsp.Leafs[leaf].Parent = -1;
        return true;
    }
    // The reader refused trees in which a node is reached twice, so this walk ends.
    std::vector<std::int32_t> pending{root};
    // An explicit stack replaces recursion, so a deep, lopsided tree cannot exhaust the call
    // stack. The order of visits does not matter, since each child's parent is written when its
    // node is popped.
    while (!pending.empty()) {
        const std::int32_t node = pending.back();
        pending.pop_back();
        for (const std::int32_t child : data.GFXNodes[node].Children) {
            if (child >= 0) {
                bsp.NodeParents[child] = node;
                pending.push_back(child);
            } else {
                const std::int32_t leaf = -(child + 1);
                // The leaf records must already have their final size, which is why
                // kvWorld_WorldCreate fills Leafs before this stage. An index beyond them is
                // passed over.
                if (leaf < static_cast<std::int32_t>(bsp.Leafs.size())) bsp.Leafs[leaf].Parent = node;
            }
        }
    }
    return true;
}

// Makes the world's bitmap list if it has none, then enters each bitmap of the pool through
// kvWorld_AddBitmap. A missing pool counts as success, with the list left as it was.
bool BitmapListInit(kvWorld* world) {
    if (!world->Bitmaps) {
        world->Bitmaps = BitmapList_Create();
        if (!world->Bitmaps) {
            Trace(__LINE__, "kvWorld_BitmapListInit:  BitmapList_Create failed.");
            return false;
        }
    }
    if (!world->BitmapPool) return true;
    for (WBitmapPool_Entry& entry : world->BitmapPool->Entries) {
        // The info is thrown away; the call serves as a check that the bitmap can be described
        // before it is entered in the list.
        kvBitmap_Info info{};
        if (!kvBitmap_GetInfo(entry.Bitmap, &info, nullptr)) {
            Trace(__LINE__, "kvWorld_BitmapListInit:  kvBitmap_GetInfo failed.");
            return false;
        }
        if (!kvWorld_AddBitmap(world, entry.Bitmap)) {
            Trace(__LINE__, "kvWorld_BitmapListInit:  kvWorld_AddBitmap failed.");
            return false;
        }
    }
    return true;
}

// Runs as the callback at the end of kvFog_SetAttributes, when centre and radius are already
// stored. It caches the leaf that holds the centre and a box relative to that centre: radius 50
// gives -50 to 50 on each axis, without the centre added.
bool FogSetup(kvFog* fog) {
    kvFog_UserData* data = fog->UserData;
    // The world is reached through the user data, so kvFog_SetUserData has to come before
    // kvFog_SetAttributes; in the other order the setup fails.
    if (!data || !data->World) return false;
    kvWorld_FindLeaf(data->World, &fog->Centre, &data->Leaf);
    data->BoxMin = {-fog->Radius, -fog->Radius, -fog->Radius};
    data->BoxMax = {fog->Radius, fog->Radius, fog->Radius};
    return true;
}

// A fog light's data block begins with its centre, colour, value and radius.
struct FogLightFields {
    kvVector3 Centre;
    float Colour[4];
    float Value;
    float Radius;
};
// 12 bytes of point, 16 of colour and two floats of 4 make 36. Padding or a changed member would
// shift what the memcpy in FogInit fills in.
static_assert(sizeof(FogLightFields) == 36);

// The block is read as a point, a colour and two floats from its start: the type must
// declare exactly those first, or the fields would be read from other bytes.
bool BeginsAsFogLight(const kvEntity_Type& type) {
    constexpr std::int32_t kinds[4] = {3, 2, 1, 1};  // point, color, float, float
    // Each offset is the sum of the sizes before it: 0, then 12, then 12 + 16 = 28, then 28 + 4 =
    // 32.
    constexpr std::int32_t offsets[4] = {0, 12, 28, 32};
    // Longer types pass: further fields may follow the first four, as only the leading 36 bytes
    // are copied.
    if (type.Fields.size() < 4 || type.DataLength < static_cast<std::int32_t>(sizeof(FogLightFields))) return false;
    for (std::size_t i = 0; i < 4; ++i) {
        const kvEntity_Field& field = type.Fields[i];
        if (!field.Type || field.Type->Kind != kinds[i] || field.Offset != offsets[i]) return false;
    }
    return true;
}

// Turns each FogLight entity into a fog on the world's list. A world without that entity set
// succeeds with no fogs. On failure the fogs already made stay on the list, and kvWorld_Free
// removes them.
bool FogInit(kvWorld* world) {
    kvEntitySet* set = kvWorld_GetEntitySet(world, "FogLight");
    if (!set) return true;
    for (kvEntity* entity = kvEntitySet_GetNextEntity(set, nullptr); entity;
         entity = kvEntitySet_GetNextEntity(set, entity)) {
        const kvEntity_Type* type = kvEntity_GetType(entity);
        auto* block = static_cast<const std::byte*>(kvEntity_GetUserData(entity));
        if (!block || !type || !BeginsAsFogLight(*type)) return false;
        FogLightFields fields;
        // Copying the bytes avoids reading the raw block through a struct pointer, which would
        // depend on its alignment.
        std::memcpy(&fields, block, sizeof fields);
        kvFog* fog = kvFog_Create(FogSetup);
        if (!fog) return false;
        // The fog goes in at the head before it is complete, so the list ends up in reverse entity
        // order and kvWorld_RemoveFog can undo a failure in the steps below.
        fog->Next = world->Fogs;
        if (world->Fogs) world->Fogs->Prev = fog;
        world->Fogs = fog;
        auto* user = new (std::nothrow) kvFog_UserData{};
        if (!user) {
            kvWorld_RemoveFog(world, fog);
            return false;
        }
        user->World = world;
        user->Leaf = -1;
        // From here the fog owns the block, and kvWorld_RemoveFog deletes it together with the
        // fog.
        kvFog_SetUserData(fog, user);
        if (!kvFog_SetAttributes(fog, &fields.Centre, fields.Colour, 1.0f, fields.Value, fields.Radius)) {
            kvWorld_RemoveFog(world, fog);
            return false;
        }
    }
    return true;
}

// Each patch record becomes a block carried by a persistent user polygon at its centre;
// the patch chunk goes afterwards.
void PatchInit(kvWorld* world) {
    KBSP_Data& data = world->BSP->Data;
    // Integer division drops a trailing partial record: two and a half records give a count of 2.
    const std::int32_t count = data.NumGFXPatchData / KBSP_PATCH_SIZE;
    for (std::int32_t i = 0; i < count; ++i) {
        GFX_Patch record{};
        if (!KBSP_GetPatch(&data, i, &record)) continue;
        Patch_Block* block = new (std::nothrow) Patch_Block{};
        // A patch that cannot be kept is skipped.
        if (!block) continue;
        float width = 0.0f;
        // The texture index comes from the file, so it is checked before the table is read. Out of
        // range leaves the width at 0, which turns the scaling off below.
        if (record.Texture >= 0 && record.Texture < data.NumGFXMetadata)
            width = static_cast<float>(data.GFXMetadata[record.Texture].Width);
        // Corner 0, control point 0, control point 4, control point 3, relative to corner 0.
        const kvVector3 points[4] = {record.Corners[0], record.Controls[0], record.Controls[4], record.Controls[3]};
        for (int k = 0; k < 4; ++k) {
            const kvVector3 d{points[k].X - record.Corners[0].X, points[k].Y - record.Corners[0].Y,
                              points[k].Z - record.Corners[0].Z};
            kvUserVertex& v = block->Corners[k];
            v.X = record.Corners[k].X;
            v.Y = record.Corners[k].Y;
            v.Z = record.Corners[k].Z;
            // A texture without a width gives no texture coordinates rather than infinities.
            const bool scaled = width > 0.0f && record.Scale[0] != 0.0f && record.Scale[1] != 0.0f;
            // The offset from corner 0 is projected on the texture axis, divided by the scale,
            // then by the width. With shift 0.5, a projection of 128, scale 2 and width 64, U is
            // 0.5 - (128 / 2) / 64 = -0.5. Corner 0 has no offset, so its U and V are the plain
            // shift.
            v.U = scaled ? record.Shift[0] - (kvVector3_DotProduct(&d, &record.Vecs[0]) / record.Scale[0]) / width : record.Shift[0];
            v.V = scaled ? record.Shift[1] - (kvVector3_DotProduct(&d, &record.Vecs[1]) / record.Scale[1]) / width : record.Shift[1];
            v.Red = record.Colors[k].X;
            v.Green = record.Colors[k].Y;
            v.Blue = record.Colors[k].Z;
            v.Alpha = 255.0f;
        }
        std::copy(std::begin(record.Controls), std::end(record.Controls), block->Controls);
        block->Bitmap = WBitmapPool::getBitmap(world->BitmapPool, record.Texture);
        kvUserVertex centre{};
        centre.X = record.Controls[4].X;
        centre.Y = record.Controls[4].Y;
        centre.Z = record.Controls[4].Z;
        centre.Alpha = 255.0f;
        // The polygon has a single vertex and carries the block as its data, while the block keeps
        // the polygon in Poly. The block still has to be freed separately, which World_FreePatches
        // does at release.
        block->Poly = kvWorld_AddUserPoly(world, &centre, 1, block, kvUserPoly_Patch, record.Flags | 0xC, 1.0f);
        // Without a polygon nothing else refers to the block, so it is deleted here or lost.
        if (!block->Poly) delete block;
    }
    delete[] data.GFXPatchData;
    // Clearing pointer and count keeps the later KBSP_Free from meeting an array that is already
    // gone.
    data.GFXPatchData = nullptr;
    data.NumGFXPatchData = 0;
}

// Releases a partly built world and gives the null that creation returns. The count is still 1, so
// kvWorld_Free really releases. The caller passes its own line so that the log points at the
// failing stage; a null message releases without a further trace.
kvWorld* Fail(kvWorld* world, int line, const char* message) {
    if (message) Trace(line, message);
    kvWorld_Free(world);
    return nullptr;
}

}  // namespace

// Returns a world with one reference, which the caller gives back through kvWorld_Free, or null
// with everything released. A null File builds the empty world instead of reading one.
kvWorld* kvWorld_WorldCreate(kvVFile* File, std::int32_t Graphics) {
    Trace(__LINE__, "World Load Start");
    ReportLoadProgress(0);
    kvWorld* world = new (std::nothrow) kvWorld{};
    if (!world) {
        Trace(__LINE__, "kvWorld_WorldCreate:  out of memory.");
        return nullptr;
    }
    world->RefCount = 1;
    world->CameraLeaf = -1;
    world->BoxSize = 2 * kEmptyHalfSize;
    world->CreateFlags = Graphics;
    world->CurrentFrame = 1;
    // Failure here deletes the world directly, not through Fail: kvWorld_Free ends with List_Stop,
    // which must not run for a start that did not succeed.
    if (List_Start() != 1) {
        delete world;
        return nullptr;
    }
    const bool graphics = Graphics != 0;

    Trace(__LINE__, "KBSP Init");
    world->BSP = new (std::nothrow) WorldBSP{};
    if (!world->BSP) return Fail(world, __LINE__, "kvWorld_WorldCreate:  out of memory.");
    if (File) {
        if (!KBSP_LoadKBSPFile(File, &world->BSP->Data, Graphics)) {
            Trace(__LINE__, "kvWorld_WorldCreate:  KBSP_LoadKBSPFile failed.");
            // The failed load is only cleaned up here. BSP is set to null, the lock is still made,
            // and the test after it then leaves through Fail without a second message.
            KBSP_Free(&world->BSP->Data);
            delete world->BSP;
            world->BSP = nullptr;
        }
    } else if (!MakeEmptyBSP(world->BSP->Data)) {
        return Fail(world, __LINE__, "kvWorld_WorldCreate:  out of memory.");
    }
    // BSPData only points into BSP and owns nothing. Lookups read through it, so it has to be
    // cleared when BSP is deleted.
    world->BSPData = world->BSP ? &world->BSP->Data : nullptr;
    world->BitmapsChanged = 1;
    InitializeCriticalSection(&world->Lock);
    // Tells kvWorld_Free that the critical section exists. Failures before this point skip the
    // block that enters and deletes it.
    world->LockMade = 1;
    if (!world->BSP) return Fail(world, __LINE__, nullptr);
    KBSP_Data& data = world->BSP->Data;

    try {
        // One record per file leaf. VisibilityInit writes parents into these, and kvWorld_Free
        // later walks them for their user polygons.
        world->BSP->Leafs.assign(static_cast<std::size_t>(std::max(data.NumGFXLeafs, 0)), WorldLeafRecord{0, -1, nullptr});
    } catch (const std::bad_alloc&) {
        return Fail(world, __LINE__, "kvWorld_WorldCreate:  out of memory.");
    }

    Trace(__LINE__, "World Light Init");
    ReportLoadProgress(26);
    if (!Light_WorldInit(world)) return Fail(world, __LINE__, "kvWorld_WorldCreate:  Light_WorldInit failed.");

    Trace(__LINE__, "World Entity Init");
    ReportLoadProgress(27);
    if (data.NumGFXEntData > 0) {
        // At most 256 models are offered to the entities, so 300 in the file would give 256 here;
        // World_ModelInit later refuses a world with more than its table holds.
        const kvEntity_ModelTable models{data.GFXModels, sizeof(GFX_Model), std::min(data.NumGFXModels, 256)};
        if (!kvWorld_EntityInit(world, data.GFXEntData, static_cast<std::size_t>(data.NumGFXEntData), &models))
            return Fail(world, __LINE__, "kvWorld_WorldCreate:  entity sets failed.");
    }

    Trace(__LINE__, "World Vis Init");
    ReportLoadProgress(28);
    if (!VisibilityInit(*world->BSP)) return Fail(world, __LINE__, "kvWorld_WorldCreate:  visibility failed.");

    // BitmapListInit and PatchInit both read this pool, so it has to exist before either runs.
    world->BitmapPool = WBitmapPool::create(&data, graphics);
    if (!world->BitmapPool) return Fail(world, __LINE__, "kvWorld_WorldCreate:  texture pool failed.");

    Trace(__LINE__, "World Surface Init");
    ReportLoadProgress(29);
    if (!Surf_WorldInit(world, Graphics)) return Fail(world, __LINE__, "kvWorld_WorldCreate:  Surf_WorldInit failed.");

    Trace(__LINE__, "World Bitmap Pool Init");
    ReportLoadProgress(30);

    Trace(__LINE__, "World Bitmap Init");
    ReportLoadProgress(35);
    if (!BitmapListInit(world)) return Fail(world, __LINE__, "kvWorld_WorldCreate:  kvWorld_BitmapListInit failed.");

    ReportLoadProgress(40);
    Trace(__LINE__, "World User Init");
    if (!User_WorldInit(world)) return Fail(world, __LINE__, nullptr);

    Trace(__LINE__, "World Model Init");
    // Fills the model table, whose entry 0 gives the bounds for the actor cells at the end of
    // creation.
    if (!World_ModelInit(world)) return Fail(world, __LINE__, "kvWorld_WorldCreate:  World_ModelInit failed.");
    Sky_WorldInit(world);
    world->CameraLeaf = -1;

    Trace(__LINE__, "World Fog Init");
    // Needs the entity sets made earlier, and the tree, since each fog looks up the leaf of its
    // centre.
    if (!FogInit(world)) return Fail(world, __LINE__, "Failed to create static FogList");

    Trace(__LINE__, "World Bezier Init");
    // Reports no failure: a patch that cannot be made is left out and creation goes on.
    PatchInit(world);

    const float white[4] = {255, 255, 255, 255};
    std::copy(std::begin(white), std::end(white), world->SkyLayers[0].Tint);
    std::fill(std::begin(world->SkyLayers[1].Tint), std::end(world->SkyLayers[1].Tint), 0.0f);
    std::copy(std::begin(white), std::end(white), world->SkyOverlay.Tint);
    world->SkyActor = nullptr;
    ReportLoadProgress(50);
    Trace(__LINE__, "World Init End");
    const kvWorld_Model& statics = world->BSP->Models[0];
    // A box wider than the bound takes larger cells rather than the memory of its grid.
    const float cellSize =
        CellMap_FitCellSize(&statics.Mins, &statics.Maxs, CellMap_WorldCellSize, CellMap_MaxWorldCells);
    // The last stage that can fail, so Fail here has to undo all the others.
    world->ActorCells = CellMap_Create(world, &statics.Mins, &statics.Maxs, cellSize);
    if (!world->ActorCells) return Fail(world, __LINE__, "kvWorld_WorldCreate:  CellMap_Create failed.");

    world->LightLevel = 255;
    world->LightEnabled = 1;
    world->LightDirection = {0.0f, 1.0f, 0.0f};
    world->LightColour[0] = world->LightColour[1] = world->LightColour[2] = 0.1f;
    world->LightColour[3] = 1.0f;
    return world;
}

void kvWorld_Free(kvWorld* World) {
    if (!World) return;
    // Only the last reference releases; a record made by hand (count 0) goes at once.
    if (--World->RefCount > 0) return;
    // The patch blocks ride on their user polygons, which do not own their data.
    World_FreePatches(World);
    // Done while BSP still exists, since the lists of leaf polygons hang from its leaf records.
    if (World->BSP)
        for (WorldLeafRecord& leaf : World->BSP->Leafs) User_FreeLeafPolys(World, leaf.UserPolygons);
    // Whatever the stages made is released, whichever stage failed.
    if (World->LockMade) {
        EnterCriticalSection(&World->Lock);
        // The world's references go; actors others still hold stay theirs.
        for (std::int32_t i = 0; i < World->NumActors; ++i) {
            kvActor* actor = World->Actors[i].Actor;
            // An actor that someone else holds outlives this world, so it is taken out of the
            // cells before CellMap_Destroy removes them.
            CellMap_ReleaseActor(actor);
            kvActor_Destroy(&actor);
        }
        delete[] World->Actors;
        World->Actors = nullptr;
        World->NumActors = World->ActorCapacity = 0;
        CellMap_Destroy(&World->ActorCells);
        LeaveCriticalSection(&World->Lock);
        DeleteCriticalSection(&World->Lock);
        World->LockMade = 0;
    }
    Light_WorldShutdown(World);
    kvWorld_EntityFree(World);
    Surf_WorldShutdown(World);
    // Faces queued from this world point at its surfaces and bitmaps.
    User_WorldShutdown(World);
    // The next world takes the textures both share from the pool cache.
    WBitmapPool::cache(World->BitmapPool);
    while (World->Fogs) kvWorld_RemoveFog(World, World->Fogs);
    if (World->BSP) {
        // BSPData may have been pointed at data outside BSP; only a pointer into the record about
        // to be deleted is cleared.
        if (World->BSPData == &World->BSP->Data) World->BSPData = nullptr;
        KBSP_Free(&World->BSP->Data);
        delete World->BSP;
        World->BSP = nullptr;
    }
    BitmapList_Destroy(World->Bitmaps);
    kvActor_Destroy(&World->SkyActor);
    World->SkyActor = nullptr;
    World->SkyActorAxis = {};
    delete World;
    // Balances the List_Start of creation. It runs once per released world, as the early return
    // for remaining references skips it.
    List_Stop();
}

namespace {
// Descends model 0's tree from the root, picking a side of each node's plane until the index turns
// negative. Gives -1 when there is no tree, an index is out of range or the walk does not end.
std::int32_t LeafOf(const kvWorld* World, const kvVector3* Point) {
    if (!World || !Point || !World->BSPData) return -1;
    const KBSP_Data& data = *World->BSPData;
    if (data.NumGFXModels <= 0 || !data.GFXModels) return -1;
    std::int32_t node = data.GFXModels[0].RootNode;
    // Bounded by the node count: a tree a test installed need not have been checked.
    for (std::int32_t steps = 0; node >= 0 && steps <= data.NumGFXNodes; ++steps) {
        if (node >= data.NumGFXNodes) return -1;
        const GFX_Node& n = data.GFXNodes[node];
        if (n.PlaneNum < 0 || n.PlaneNum >= data.NumGFXPlanes) return -1;
        const GFX_Plane& plane = data.GFXPlanes[n.PlaneNum];
        float distance;
        // Types 0 to 2 are planes across one axis, so a single coordinate replaces the dot
        // product. For type 0 with Dist 64, X = 100 gives 36 and X = 10 gives -54.
        switch (plane.Type) {
            case 0: distance = Point->X - plane.Dist; break;
            case 1: distance = Point->Y - plane.Dist; break;
            case 2: distance = Point->Z - plane.Dist; break;
            default: distance = kvVector3_DotProduct(&plane.Normal, Point) - plane.Dist; break;
        }
        // A point exactly on the plane has distance 0 and goes to child 0, the same side as
        // positive distances.
        node = n.Children[distance >= 0 ? 0 : 1];
    }
    // Still a node index after the loop means the step limit was reached, as happens in a tree
    // that loops back on itself.
    if (node >= 0) return -1;
    const std::int32_t leaf = -(node + 1);
    return leaf < data.NumGFXLeafs ? leaf : -1;
}
}  // namespace

// The return value is 1 in all cases; the answer is in Leaf, where -1 means the point has no leaf.
std::int32_t kvWorld_FindLeaf(const kvWorld* World, const kvVector3* Point, std::int32_t* Leaf) {
    // A terrain world's leaves are the terrain's cells, whatever its own tree holds.
    const std::int32_t leaf = kvWorld_UsesTerrain(World)
                                  ? (World->Terrain && Point ? kvTerrain_GetLeafAtPoint(World->Terrain, Point) : -1)
                                  : LeafOf(World, Point);
    if (Leaf) *Leaf = leaf;
    return 1;
}

std::int32_t kvWorld_AddBitmap(kvWorld* World, kvBitmap* Bitmap) {
    if (!World || !World->Bitmaps) {
        Trace(__LINE__, "kvWorld_AddBitmap:  AttachedBitmapList is NULL.");
        return 0;
    }
    kvBitmap_SetDriverFlags(Bitmap, kWorldBitmapFlags);
    // Only an answer of 1 from the list marks the bitmaps as changed; other answers still count as
    // success for the caller.
    if (BitmapList_Add(World->Bitmaps, Bitmap) == 1) World->BitmapsChanged = 1;
    return 1;
}

// The new fog belongs to no world: the caller links it into a list, as FogInit does, or frees it
// with kvFog_Destroy.
kvFog* kvFog_Create(kvFog_SetupCallback Setup) {
    kvFog* fog = new (std::nothrow) kvFog{};
    if (!fog) {
        Trace(__LINE__, "kvFog_Create:  out of memory.");
        return nullptr;
    }
    fog->Setup = Setup;
    return fog;
}

void kvFog_SetUserData(kvFog* Fog, kvFog_UserData* UserData) {
    if (Fog) Fog->UserData = UserData;
}

// Stores the values, derives diameter and squared radius, then runs the setup callback, whose
// result becomes this one's. The values stay stored even when the callback fails.
bool kvFog_SetAttributes(kvFog* Fog, const kvVector3* Centre, const float* Colour, float Scale, float Value,
                         float Radius) {
    if (!Fog || !Centre || !Colour) return false;
    Fog->Centre = *Centre;
    // Stretches 0..255 to 0..256: 255 becomes 256 and 127.5 becomes 128. The fourth channel is not
    // read.
    for (int i = 0; i < 3; ++i) Fog->Colour[i] = Colour[i] * 256.0f / 255.0f;
    Fog->Scale = Scale;
    Fog->Value = Value;
    Fog->Radius = Radius;
    Fog->Diameter = 2.0f * Radius;
    Fog->RadiusSquared = Radius * Radius;
    return Fog->Setup ? Fog->Setup(Fog) : true;
}

// Frees the record alone. Its user data and its links in a world's list are the business of
// kvWorld_RemoveFog.
void kvFog_Destroy(kvFog* Fog) { delete Fog; }

std::int32_t kvWorld_RemoveFog(kvWorld* World, kvFog* Fog) {
    if (!World || !Fog) return 1;
    delete Fog->UserData;
    Fog->UserData = nullptr;
    // The neighbours are joined and the head moved on before the record is freed. The first fog
    // has no Prev, so for it the world's head changes instead.
    if (Fog->Prev) Fog->Prev->Next = Fog->Next;
    if (Fog->Next) Fog->Next->Prev = Fog->Prev;
    if (World->Fogs == Fog) World->Fogs = Fog->Next;
    kvFog_Destroy(Fog);
    return 1;
}
