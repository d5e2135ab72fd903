// The terrain object: creation and release, the command entry point of the world manager,
// the tile and detail slots and the entity walk over the terrain's worlds.
#include "engine/Terrain/terrain.h"

#include <cmath>
#include <cstring>
#include <new>

#include "engine/Actor/actor.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Bitmap/bitmap_file.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/kverrorlog.h"
#include "engine/Terrain/terrain_local.h"
#include "engine/World/entity.h"
#include "engine/World/world.h"
#include "host/logrecord.h"
#include "host/vfile.h"

namespace {

// One set for every terrain, all zero until kvTerrain_SetDistances is called.
kvTerrain_Distances g_terrainDistances{};

constexpr const char* kTerrainSource = "kvlib/engine/Terrain/terrain";
constexpr std::uint32_t kTerrainTextureFlags = 2;  // plain texture
constexpr std::int32_t kTerrainTileMips = 4;
// Heights are stored in quarter units, so this limit becomes sample 16384, which fits in 16 bits.
constexpr float kTerrainMaxHeight = 4096.0f;
// Becomes sample 1, the lowest value that is still ground, since sample 0 marks a hole.
constexpr float kTerrainMinHeight = 0.25f;

// The position in this table is also the index into the terrain's VegetationDefs and Actors, so
// the table and both arrays must keep the same order and length.
constexpr const char* kTerrainVegetationModels[kvTerrain_NumVegetationModels] = {
    "./models/grass_A.act", "./models/stone01.act", "./models/schachtelhalm.act"};

void TerrainError(int line, const char* message) { kvErrorLog_Record(-1, kTerrainSource, "RELEASE", line, message, nullptr); }

// The sample index under world (x, z), or false outside the grid. The cell is computed in
// single precision from the integer half, and compared before the conversion so that a
// point far away (or not a number) never becomes an index.
bool TerrainSampleIndex(const kvTerrain* terrain, float x, float z, std::int32_t* column, std::int32_t* row) {
    if (terrain->Width <= 0 || terrain->Height <= 0) return false;
    // World zero lies at sample Width / 2. With width 256 and cells of 30, x = 45 gives 1.5 + 128
    // and so column 129. Rounding with floor matters just left of the grid: -0.5 becomes -1 and is
    // refused, where a plain conversion would make it column 0.
    const float c = std::floor(x / terrain->CellSizeX + static_cast<float>(terrain->Width / 2));
    const float r = std::floor(z / terrain->CellSizeZ + static_cast<float>(terrain->Height / 2));
    if (!(c >= 0.0f && c < static_cast<float>(terrain->Width))) return false;
    if (!(r >= 0.0f && r < static_cast<float>(terrain->Height))) return false;
    *column = static_cast<std::int32_t>(c);
    *row = static_cast<std::int32_t>(r);
    return true;
}

// Samples lie row after row. The index is not checked, so callers must pass a column and row
// inside the grid, as TerrainSampleIndex delivers them. The reference serves both reading and
// writing.
std::uint16_t& TerrainSample(kvTerrain* terrain, std::int32_t column, std::int32_t row) {
    return terrain->Samples[static_cast<std::size_t>(row) * static_cast<std::size_t>(terrain->Width) +
                            static_cast<std::size_t>(column)];
}

// Command 36. Every height below a quarter unit (negative ones and non-numbers too) becomes
// the lowest ground, so that this command never makes a hole.
void TerrainSetHeight(kvTerrain* terrain, const float* point) {
    std::int32_t column = 0, row = 0;
    if (!TerrainSampleIndex(terrain, point[0], point[2], &column, &row)) return;
    float y = point[1];
    // The order of the tests sorts out odd input: infinity is cut to the maximum, while a
    // non-number fails both comparisons and gets the minimum.
    if (y > kTerrainMaxHeight) y = kTerrainMaxHeight;
    else if (!(y * 4.0f >= 1.0f)) y = kTerrainMinHeight;
    // The fraction of a quarter unit is dropped: 10.6 gives 42.4, stored as 42, which stands for
    // 10.5.
    TerrainSample(terrain, column, row) = static_cast<std::uint16_t>(static_cast<std::int32_t>(y * 4.0f));
}

// Removes one vertex id from the patch at (patch column, patch row), counted in patches
// per row of the quadtree; patches outside the tree are skipped.
void TerrainRemoveVertexAt(kvTerrain_QuadTree* tree, std::int32_t column, std::int32_t row, std::int32_t localX,
                           std::int32_t localZ) {
    if (column < 0 || row < 0 || column >= tree->PatchSide || row >= tree->PatchSide) return;
    const std::int32_t patch = row * tree->PatchSide + column;
    // The patch list may be shorter than PatchSide squared, so the index is checked against it as
    // well.
    if (patch >= static_cast<std::int32_t>(tree->Patches.size())) return;
    // A vertex id packs the local column in the low byte and the local row in the high one: column
    // 3, row 2 gives 515. The column must therefore stay below 256.
    kvTerrain_RemovePatchVertex(tree, patch, static_cast<std::uint16_t>(localX + 256 * localZ));
}

// Command 42: the sample becomes a hole and the patches that share the vertex drop it.
void TerrainPunchHole(kvTerrain* terrain, const float* point) {
    std::int32_t ix = 0, iz = 0;
    if (!TerrainSampleIndex(terrain, point[0], point[2], &ix, &iz)) return;
    // Written before the tree is looked at, so the hole is in the samples even when there is no
    // tree to update.
    TerrainSample(terrain, ix, iz) = 0;
    kvTerrain_QuadTree* tree = terrain->QuadTree;
    if (!tree) return;
    // The quotient names the patch that starts at or before the sample, and the remainder is the
    // place inside it.
    const std::int32_t pc = ix / kvTerrain_PatchCells, lx = ix % kvTerrain_PatchCells;
    const std::int32_t pr = iz / kvTerrain_PatchCells, lz = iz % kvTerrain_PatchCells;
    // Up to four patches are visited: the sample's own, the one before it in the row, and the same
    // two in the row above. Seen from an earlier patch, the sample lies kvTerrain_PatchCells
    // further along, so a sample at local column 0 of patch 3 is local column kvTerrain_PatchCells
    // of patch 2.
    for (std::int32_t i = pc - 1; i <= pc; ++i) {
        if (i < 0) continue;
        const std::int32_t n = i == pc - 1 ? lx + kvTerrain_PatchCells : lx;
        if (pr - 1 >= 0) TerrainRemoveVertexAt(tree, i, pr - 1, n, lz + kvTerrain_PatchCells);
        TerrainRemoveVertexAt(tree, i, pr, n, lz);
    }
}

// Command 2: the grey grid from a bitmap file, one byte per pixel in the palettized format.
void TerrainReadGreyGrid(kvTerrain* terrain, kvVFile* file) {
    kvBitmap* bitmap = kvBitmap_CreateFromFile(file, 0);
    if (!bitmap) {
        LogRecord(2, kvTerrain_Log()) << "terrain: the grey grid's bitmap cannot be read";
        return;
    }
    kvBitmap* lock = nullptr;
    if (kvBitmap_LockForRead(bitmap, &lock, 0, 0, kvPixelFormat_Pal8, 0, 0) && lock) {
        const std::int32_t width = lock->Info.Width, height = lock->Info.Height, stride = lock->Info.Stride;
        const auto* bits = static_cast<const std::uint8_t*>(kvBitmap_GetBits(lock));
        // The old grid is replaced only once there are pixels to read; an unreadable or empty
        // bitmap leaves it as it was.
        if (bits && width > 0 && height > 0) {
            kvTerrain_GreyGrid& grid = terrain->GreyGrid;
            grid.CellSizeX = grid.CellSizeZ = 30.0f;
            grid.Width = width;
            grid.Height = height;
            grid.Samples.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
            // Bitmap rows start Stride bytes apart, while the grid is packed by width. With width
            // 5 and stride 8, the pixel at x 2, y 1 is read from byte 10 and stored as sample 7.
            for (std::int32_t y = 0; y < height; ++y)
                for (std::int32_t x = 0; x < width; ++x)
                    grid.Samples[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                 static_cast<std::size_t>(x)] =
                        bits[static_cast<std::size_t>(y) * static_cast<std::size_t>(stride) + static_cast<std::size_t>(x)];
        }
        kvBitmap_UnLockArray(&lock, 1);
    } else {
        LogRecord(2, kvTerrain_Log()) << "terrain: the grey grid's bitmap cannot be read as 8-bit pixels";
    }
    // Reached whether or not the lock worked, so the bitmap made above is given back on both
    // paths.
    kvBitmap_Destroy(&bitmap);
}

// One grey bitmap of the grid written to the file: Pixel gives each sample's byte.
template <class Pixel>
void TerrainExportBitmap(kvTerrain* terrain, kvVFile* file, Pixel pixel) {
    kvBitmap* bitmap = kvBitmap_Create(terrain->Width, terrain->Height, 1, kvPixelFormat_Gray8);
    if (!bitmap) {
        LogRecord(2, kvTerrain_Log()) << "terrain: no " << terrain->Width << "x" << terrain->Height
                                      << " bitmap for the export";
        return;
    }
    kvBitmap* lock = nullptr;
    if (kvBitmap_LockForWrite(bitmap, &lock, 0, 0) && lock) {
        auto* bits = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
        const std::size_t stride = static_cast<std::size_t>(lock->Info.Stride);
        // The grid is packed but bitmap rows are stride bytes apart, so each target row is found
        // from the stride and not from the width.
        for (std::int32_t row = 0; bits && row < terrain->Height; ++row)
            for (std::int32_t column = 0; column < terrain->Width; ++column)
                bits[static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(column)] =
                    pixel(TerrainSample(terrain, column, row));
        // The write access ends before the bitmap is handed to the file writer.
        kvBitmap_UnLock(lock);
        if (!kvBitmap_WriteToFile(bitmap, file)) LogRecord(2, kvTerrain_Log()) << "terrain: the export was not written";
    }
    kvBitmap_Destroy(&bitmap);
}

// Command 41: the heights as grey levels into the first file, the hole mask into the second.
void TerrainExport(kvTerrain* terrain, kvVFile* const* files) {
    if (terrain->Width <= 0 || terrain->Height <= 0) return;
    // The caller passes an array of two handles; a null one skips that image, so either can be
    // exported alone.
    if (files[0])
        TerrainExportBitmap(terrain, files[0], [](std::uint16_t s) {
            // One grey level covers 64 samples, or 16 height units: height 400 is sample 1600 and
            // gives grey 25. The top height, sample 16384, would divide to 256 and wrap to 0 in a
            // byte, so everything from there up is held at 255.
            return static_cast<std::uint8_t>(s < 0x4000 ? s / 64 : 255);
        });
    if (files[1])
        TerrainExportBitmap(terrain, files[1],
                            [](std::uint16_t s) { return static_cast<std::uint8_t>(s == 0 ? 255 : 0); });
}

// The entity walk: the set of the class in one world; false when the callback stopped it.
bool TerrainWalkWorld(kvWorld* world, const char* className, kvTerrain_EntityCallback callback, void* userData,
                      const kvVector3* position, const kvTransform* transform) {
    kvEntitySet* set = world ? kvWorld_GetEntitySet(world, className) : nullptr;
    // A missing world or a class without entities is not a stop, so the caller goes on to its next
    // world.
    if (!set) return true;
    // The next entity is looked up from the current one after the callback returns, so a callback
    // must not take its entity out of the set.
    for (kvEntity* entity = kvEntitySet_GetNextEntity(set, nullptr); entity;
         entity = kvEntitySet_GetNextEntity(set, entity))
        if (callback(entity, userData, position, transform) == 0) return false;
    return true;
}

}  // namespace

// The level is registered on the first call, and later calls return the same pointer.
const std::int32_t* kvTerrain_Log() {
    static const std::int32_t* const level = RegisterLogLevel("loglevel.engine.terrain");
    return level;
}

void kvTerrain_ReleaseTexture(kvTerrain* Terrain, kvBitmap** Slot) {
    if (!*Slot) return;
    // Undoes the kvEngine_AddBitmap of kvTerrain_AddTexture while the slot's reference still keeps
    // the bitmap alive.
    if (Terrain->Engine) kvEngine_RemoveBitmap(Terrain->Engine, *Slot);
    kvBitmap_Destroy(Slot);
    *Slot = nullptr;
}

void kvTerrain_ReleaseTiles(kvTerrain* Terrain) {
    // The loop variable refers to the array element itself, so the slots end up null and
    // kvTerrain_GetTile can load them again on demand.
    for (kvBitmap*& tile : Terrain->Tiles) kvTerrain_ReleaseTexture(Terrain, &tile);
}

kvTerrain* kvTerrain_Create(kvEngine* Engine, kvWorld* World, std::int32_t Graphics) {
    kvTerrain* terrain = new (std::nothrow) kvTerrain{};
    if (!terrain) return nullptr;
    terrain->RefCount = 1;
    terrain->Engine = Engine;
    if (World) {
        // Either way the terrain ends up holding one reference to the world: an extra one on the
        // caller's world here, or the first one on a world made below. kvTerrain_Destroy gives it
        // back with a single kvWorld_Free.
        kvWorld_CreateRef(World);
    } else {
        World = kvWorld_WorldCreate(nullptr, Graphics);
        if (!World) {
            TerrainError(__LINE__, "kvTerrain_Create : kvWorld_WorldCreate");
            delete terrain;
            return nullptr;
        }
    }
    terrain->World = World;
    if (Engine) kvEngine_AddWorld(Engine, World);
    World->UsesTerrain = 1;
    // World and terrain point at each other from here on; kvTerrain_Destroy cuts the world's side
    // again.
    World->Terrain = terrain;
    World->TerrainNeeded = 0;

    terrain->SkipWorld = nullptr;
    // Command 4 replaces this value.
    terrain->Settings[0] = 100.0f;
    terrain->QuadTree = nullptr;
    terrain->WaterLevel = 200.0f;
    terrain->Graphics = Graphics;
    // A terrain without graphics is complete at this point: it gets no vegetation, and
    // kvTerrain_GetTile and command 40 load no tiles for it.
    if (!Graphics) return terrain;

    // A model that is missing or unreadable is logged and skipped. Its entries stay null from the
    // zeroed record, which is why kvTerrain_Destroy tests each one.
    for (std::int32_t i = 0; i < kvTerrain_NumVegetationModels; ++i) {
        kvVFile* file = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, kTerrainVegetationModels[i], nullptr,
                                              VFileOpen::ReadOnly);
        if (!file) {
            LogRecord(1, kvTerrain_Log()) << "terrain: no vegetation model " << kTerrainVegetationModels[i];
            continue;
        }
        kvActor_Def* def = kvActor_DefCreateFromFile(file, 1);
        // Closed before the result is looked at, so a failed read does not leave the file open.
        kvVFile_Close(file);
        if (!def) {
            LogRecord(2, kvTerrain_Log()) << "terrain: the vegetation model " << kTerrainVegetationModels[i]
                                          << " cannot be read";
            continue;
        }
        terrain->VegetationDefs[i] = def;
        if (Engine) kvEngine_AddActorDef(Engine, def);
        terrain->Actors[i] = kvActor_Create(def);
        if (terrain->Actors[i]) kvWorld_AddActor(World, terrain->Actors[i], 0, 0);
    }
    return terrain;
}

std::int32_t kvTerrain_Destroy(kvTerrain* Terrain) {
    if (!Terrain) return 1;
    // Every kvTerrain_CreateRef needs a matching call here; the teardown below runs when the last
    // reference goes.
    if (--Terrain->RefCount > 0) return 1;
    for (std::int32_t i = 0; i < kvTerrain_NumVegetationModels; ++i) {
        // The actor goes before the definition it was made from, and both go while Terrain->World
        // is still held, because removing the actor needs the world.
        if (Terrain->Actors[i]) {
            kvWorld_RemoveActor(Terrain->World, Terrain->Actors[i]);
            kvActor_Destroy(&Terrain->Actors[i]);
            Terrain->Actors[i] = nullptr;
        }
        if (Terrain->VegetationDefs[i]) {
            if (Terrain->Engine) kvEngine_RemoveActorDef(Terrain->Engine, Terrain->VegetationDefs[i]);
            kvActor_DefDestroy(&Terrain->VegetationDefs[i]);
            Terrain->VegetationDefs[i] = nullptr;
        }
    }
    kvTerrain_QuadTreeDestroy(Terrain);
    kvTerrain_ReleaseAttachedWorlds(Terrain);
    kvTerrain_ReleaseTiles(Terrain);
    for (kvBitmap*& detail : Terrain->Details) kvTerrain_ReleaseTexture(Terrain, &detail);
    if (kvWorld* world = Terrain->World) {
        // A world that outlives its terrain must not keep asking it.
        if (world->Terrain == Terrain) {
            world->Terrain = nullptr;
            world->UsesTerrain = 0;
        }
        // The engine's entry is removed before the terrain's reference, since that reference may
        // be the last one.
        if (Terrain->Engine) kvEngine_RemoveWorld(Terrain->Engine, world);
        kvWorld_Free(world);
    }
    delete Terrain;
    return 1;
}

bool kvTerrain_CreateRef(kvTerrain* Terrain) {
    if (!Terrain) return false;
    ++Terrain->RefCount;
    return true;
}

// The result is 1 for every command, including unknown ones and those that did nothing, so a
// caller cannot tell failure from it.
std::int32_t kvTerrain_Command(kvTerrain* Terrain, std::int32_t Command, std::int32_t Size, void* Data) {
    if (!Terrain) return 1;
    // Commands that read their data need it; a null pointer does nothing like a wrong size.
    auto sized = [&](std::int32_t wanted) { return Size == wanted && Data != nullptr; };
    // The cast is made for all commands but has meaning just for those whose Data is a file
    // handle; others read Data as their own type.
    auto* directory = static_cast<kvVFile*>(Data);
    // The low 16 bits alone choose the command, so 65539 runs command 3.
    switch (static_cast<std::uint16_t>(Command)) {
        case 0:
            // With size 0, Data is the object itself and not a block to read. Slot -1 asks for the
            // first empty tile; command 11 does the same for details.
            if (Size == 0) kvTerrain_AddTexture(Terrain, 0, -1, static_cast<kvBitmap*>(Data));
            break;
        case 1:
            if (Size == 0) {
                kvTerrain_LoadMap(Terrain, directory);
                kvTerrain_LoadInfo(Terrain, directory);
            }
            break;
        case 2:
            if (sized(0)) TerrainReadGreyGrid(Terrain, directory);
            break;
        case 3:
            if (Size != 0) break;
            // A handle loads a stored tree; null builds a new one from the terrain instead. The
            // old tree is released before building, and the new one is stored only if the build
            // gave one.
            if (directory) {
                kvTerrain_QuadTreeLoad(Terrain, directory);
            } else {
                kvTerrain_QuadTreeDestroy(Terrain);
                if (kvTerrain_QuadTree* built = kvTerrain_QuadTreeBuild(Terrain)) Terrain->QuadTree = built;
            }
            break;
        case 4:
            if (sized(4)) std::memcpy(&Terrain->Settings[0], Data, 4);
            break;
        case 5:
            // Commands 5 and 6 do not follow the index order: 5 sets Settings[2] and 6 sets
            // Settings[1].
            if (sized(4)) std::memcpy(&Terrain->Settings[2], Data, 4);
            break;
        case 6:
            if (sized(4)) std::memcpy(&Terrain->Settings[1], Data, 4);
            break;
        case 7:
            if (sized(16)) kvTerrain_AddActorContent(Terrain, static_cast<const kvTerrain_ActorContent*>(Data));
            break;
        case 8:
            if (sized(48)) kvTerrain_AddSpriteContent(Terrain, static_cast<const kvTerrain_SpriteContent*>(Data));
            break;
        case 9:
            if (sized(240)) kvTerrain_AddWorldContent(Terrain, static_cast<kvTerrain_WorldContent*>(Data));
            break;
        case 10:
            if (Data) kvTerrain_RemoveContent(Terrain, Data);
            break;
        case 11:
            if (Size == 0) kvTerrain_AddTexture(Terrain, 1, -1, static_cast<kvBitmap*>(Data));
            break;
        case 12:
            kvTerrain_PrecomputeLight(Terrain);
            break;
        case 16:
            if (sized(12)) {
                // The point is read and written in place: x and z go in, and the ground height
                // comes back in the middle value.
                auto* point = static_cast<float*>(Data);
                point[1] = kvTerrain_GetHeight(Terrain, point[0], point[2]);
            }
            break;
        case 32:
            if (Size == 0) kvTerrain_QuadTreeSave(Terrain, directory, false);
            break;
        case 33:
            if (Size == 0) kvTerrain_LoadInfo(Terrain, directory);
            break;
        case 34:
            if (Size == 0) kvTerrain_SaveTiles(Terrain, directory);
            break;
        case 35:
            kvTerrain_SaveMap(Terrain, directory);
            break;
        case 36:
            if (sized(12)) TerrainSetHeight(Terrain, static_cast<const float*>(Data));
            break;
        case 38:
            kvTerrain_QuadTreeSave(Terrain, directory, true);
            break;
        case 39:
            // The pointer itself is kept, so the handle must stay open while the terrain may use
            // it; null clears it.
            Terrain->Directory = directory;
            break;
        case 40:
            if (!Terrain->Graphics) break;
            // Fills the empty slots ahead of time, sparing kvTerrain_GetTile the load on first
            // use. Tiles already set are kept.
            for (std::int32_t tile = 0; tile < kvTerrain_NumTiles; ++tile)
                if (!Terrain->Tiles[tile]) kvTerrain_LoadTile(Terrain, tile);
            break;
        case 41:
            // Data must point at two handles, as TerrainExport looks at both.
            if (Data) TerrainExport(Terrain, static_cast<kvVFile* const*>(Data));
            break;
        case 42:
            if (sized(12)) TerrainPunchHole(Terrain, static_cast<const float*>(Data));
            break;
        default:
            break;
    }
    return 1;
}

std::int32_t kvTerrain_ForEachEntity(kvTerrain* Terrain, const char* ClassName, kvTerrain_EntityCallback Callback,
                                     void* UserData) {
    if (!Terrain || !Callback) return 1;
    // Entities of the terrain's own world come first, with null for position and transform because
    // that world is not placed inside another. A stop by the callback ends the whole walk, still
    // with result 1.
    if (!TerrainWalkWorld(Terrain->World, ClassName, Callback, UserData, nullptr, nullptr)) return 1;
    const kvTerrain_QuadTree* tree = Terrain->QuadTree;
    if (!tree || tree->Nodes.empty()) return 1;
    // Node before children, children in the order 0, 2, 1, 3. A child always lies after its
    // parent in the node array, which keeps the walk finite.
    std::vector<std::int32_t> pending{0};
    while (!pending.empty()) {
        const std::int32_t index = pending.back();
        pending.pop_back();
        const kvTerrain_Node& node = tree->Nodes[static_cast<std::size_t>(index)];
        // Attached worlds hang on the nodes among other content, which is passed over. A world
        // listed at several nodes is walked once for each, with the position and transform of that
        // listing.
        for (const kvTerrain_ContentItem* item = node.Content; item; item = item->Next) {
            if (item->Kind != kvTerrain_ContentWorld || !item->Thing) continue;
            const auto* content = static_cast<const kvTerrain_WorldContent*>(item->Thing);
            if (!TerrainWalkWorld(content->World, ClassName, Callback, UserData, &content->Position,
                                  &content->Transform))
                return 1;
        }
        // A negative first child marks a leaf.
        if (node.Children[0] < 0) continue;
        // The last index pushed is the first one taken, so pushing 3, 1, 2, 0 visits 0, 2, 1, 3.
        for (const std::int32_t child : {3, 1, 2, 0}) {
            const std::int32_t next = node.Children[child];
            // Links that point backwards, to the node itself or past the end of the array are
            // dropped.
            if (next > index && next < static_cast<std::int32_t>(tree->Nodes.size())) pending.push_back(next);
        }
    }
    return 1;
}

std::int32_t kvTerrain_AddTexture(kvTerrain* Terrain, std::int32_t Kind, std::int32_t Slot, kvBitmap* Bitmap) {
    if (!Terrain || !Bitmap) return 0;
    kvBitmap** slots = nullptr;
    std::int32_t count = 0;
    if (Kind == 0) {
        slots = Terrain->Tiles;
        count = kvTerrain_NumTiles;
    } else if (Kind == 1) {
        slots = Terrain->Details;
        count = kvTerrain_NumDetails;
    } else {
        return 0;
    }
    if (Slot == -1) {
        // Stops at the first null slot. When all are taken, Slot reaches count and the call fails
        // before touching the bitmap.
        for (Slot = 0; Slot < count && slots[Slot]; ++Slot) {
        }
        if (Slot == count) return 0;
    }
    if (Slot < 0 || Slot >= count) return 0;
    // The slot holds a reference of its own, so a tile stays valid without an engine list;
    // it is taken first in case the slot already holds this very bitmap.
    kvBitmap_CreateRef(Bitmap);
    kvTerrain_ReleaseTexture(Terrain, &slots[Slot]);
    slots[Slot] = Bitmap;
    // A failure here is logged but not fatal: the bitmap stays in its slot and the call still
    // returns 1.
    if (!kvBitmap_SetMipCount(Bitmap, kTerrainTileMips))
        TerrainError(__LINE__, "kvTerrain_AddTexture : kvBitmap_SetMipCount");
    if (Terrain->Engine) kvEngine_AddBitmap(Terrain->Engine, Bitmap, kTerrainTextureFlags);
    return 1;
}

kvBitmap* kvTerrain_GetTile(kvTerrain* Terrain, std::int32_t Tile) {
    if (!Terrain || !Terrain->Graphics || Tile < 0 || Tile >= kvTerrain_NumTiles) return nullptr;
    // Loads on first use. If the load leaves the slot empty, the caller gets null and the next
    // call tries again.
    if (!Terrain->Tiles[Tile]) kvTerrain_LoadTile(Terrain, Tile);
    return Terrain->Tiles[Tile];
}

void kvTerrain_SetDistances(float Distance) {
    // A distance of 1000 gives steps of 800, 500 and 1000. Their squares, such as 640000 for the
    // first, can be compared with squared distances without a square root.
    const float steps[3] = {0.8f * Distance, 0.5f * Distance, Distance};
    for (int i = 0; i < 3; ++i) {
        g_terrainDistances.Step[i] = steps[i];
        g_terrainDistances.Squared[i] = steps[i] * steps[i];
    }
}
// Points at the shared record itself, so a pointer kept by the caller shows later changes.
const kvTerrain_Distances* kvTerrain_GetDistances() { return &g_terrainDistances; }
