// A terrain zone's files as the world manager opens them: "map.dat", "info.dat",
// "qtree.dat" and one tile, read through the terrain commands from a real folder. Whatever
// the bytes, the grid must fit the tiles' numbering and hold its samples and two zero rows,
// the water level must stay in range, and a tree taken from the file must only name
// vertices, indices, nodes and patches it has; the zone then saves and its files load again.
#include <cmath>
#include <string>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Terrain/terrain.h"
#include "fuzz/fuzzsupport.h"
#include "host/vfile.h"

namespace {

void CheckTree(const kvTerrain& terrain) {
    const kvTerrain_QuadTree* tree = terrain.QuadTree;
    if (!tree || !tree->ReadFromFile) return;
    const std::int32_t patches = kvTerrain_PatchCount(terrain.Width);
    FUZZ_CHECK(tree->NumPatches == patches && tree->Patches.size() == static_cast<std::size_t>(patches));
    FUZZ_CHECK(tree->PatchSide * tree->PatchSide == patches);
    FUZZ_CHECK(tree->PatchGPU.size() == tree->Patches.size());
    FUZZ_CHECK(tree->VegetationLists.size() == tree->Patches.size());
    FUZZ_CHECK(tree->Nodes.size() == static_cast<std::size_t>(kvTerrain_NodeCount(patches)));
    for (std::size_t i = 0; i < tree->Nodes.size(); ++i) {
        const kvTerrain_Node& node = tree->Nodes[i];
        FUZZ_CHECK(node.Content == nullptr && node.Drawn == 0);
        if (node.Children[0] < 0) {
            FUZZ_CHECK(-1 - static_cast<std::int64_t>(node.Children[0]) < patches);
            continue;
        }
        for (const std::int32_t child : node.Children)
            FUZZ_CHECK(child > static_cast<std::int32_t>(i) && static_cast<std::size_t>(child) < tree->Nodes.size());
    }
    for (const kvTerrain_Patch& patch : tree->Patches) {
        FUZZ_CHECK(patch.Byte104 == 255 && patch.Word112 == 0);
        for (std::int32_t level = 0; level < kvTerrain_NumLevels; ++level) {
            FUZZ_CHECK(patch.IndexCount[level] == patch.Indices[level].size());
            FUZZ_CHECK(patch.VertexCount[level] == patch.Vertices[level].size());
            for (const std::uint16_t id : patch.Vertices[level])
                FUZZ_CHECK((id & 0xFF) <= kvTerrain_PatchCells && (id >> 8) <= kvTerrain_PatchCells);
            for (const std::uint16_t index : patch.Indices[level]) FUZZ_CHECK(index < patch.Vertices[level].size());
        }
    }
}

void CheckTerrain(const kvTerrain& terrain) {
    // A grid whose patches the tiles cannot number is refused, so the tree stays small.
    FUZZ_CHECK(kvTerrain_GridFits(terrain.Width, terrain.Height));
    const std::size_t samples = static_cast<std::size_t>(terrain.Width) * static_cast<std::size_t>(terrain.Height);
    if (terrain.Width > 0) {
        FUZZ_CHECK(terrain.Samples.size() == samples + 2 * static_cast<std::size_t>(terrain.Width));
        for (std::size_t i = samples; i < terrain.Samples.size(); ++i) FUZZ_CHECK(terrain.Samples[i] == 0);
    }
    FUZZ_CHECK(terrain.WaterLevel >= 0.0f && terrain.WaterLevel <= 4080.0f);
    CheckTree(terrain);
}

kvVFile* OpenFolder(const char* name, unsigned flags) {
    // Disk folders are named below the base folder, which is the scratch folder.
    return kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, name, nullptr, flags | VFileOpen::Directory);
}

}  // namespace

// Input: a switch byte (bit 0 graphics, bit 1 the tile is a JPEG rather than a BMP), then
// "map.dat", "info.dat", "qtree.dat" and the tile, cut at "\nKVTZ\n". A missing part is a
// missing file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    if (size < 1) return 0;
    const std::uint8_t switches = data[0];
    const std::vector<std::string_view> parts = fuzz::Split(fuzz::Bytes(data + 1, size - 1), "\nKVTZ\n", 4);
    const char* names[4] = {"zone/map.dat", "zone/info.dat", "zone/qtree.dat",
                            (switches & 2) ? "zone/0000.jpg" : "zone/0000.bmp"};
    for (const char* name : {"zone/map.dat", "zone/info.dat", "zone/qtree.dat", "zone/0000.jpg", "zone/0000.bmp"})
        fuzz::RemoveFile(name);
    for (std::size_t i = 0; i < parts.size(); ++i) fuzz::WriteFile(names[i], parts[i]);

    const std::int32_t live = kvBitmap_LiveCount();
    kvVFile* zone = OpenFolder("zone", VFileOpen::ReadOnly);
    FUZZ_CHECK(zone != nullptr);
    kvTerrain* terrain = kvTerrain_Create(nullptr, nullptr, switches & 1);
    FUZZ_CHECK(terrain != nullptr);
    kvTerrain_Command(terrain, 39, 0, zone);
    kvTerrain_Command(terrain, 1, 0, zone);
    kvTerrain_Command(terrain, 3, 0, zone);
    CheckTerrain(*terrain);
    kvBitmap* tile = kvTerrain_GetTile(terrain, 0);
    if (tile) FUZZ_CHECK(kvBitmap_Width(tile) > 0 && kvBitmap_Height(tile) > 0);

    // Saved, the zone reads back to the same grid and water level.
    fuzz::RemoveFile("saved/map.dat");
    fuzz::RemoveFile("saved/info.dat");
    fuzz::RemoveFile("saved/qtree.dat");
    fuzz::WriteFile("saved/.keep", "");
    kvVFile* saved = OpenFolder("saved", 0);
    FUZZ_CHECK(saved != nullptr);
    // With graphics, command 34 would probe all 256 tile names; the tile was read above.
    const bool info = !terrain->Graphics;
    if (info) kvTerrain_Command(terrain, 34, 0, saved);
    kvTerrain_Command(terrain, 38, 0, saved);
    kvTerrain_Command(terrain, 35, 0, saved);
    kvTerrain* again = kvTerrain_Create(nullptr, nullptr, 0);
    kvTerrain_Command(again, 1, 0, saved);
    kvTerrain_Command(again, 3, 0, saved);
    if (terrain->Width > 0) {
        FUZZ_CHECK(again->Width == terrain->Width && again->Height == terrain->Height);
        FUZZ_CHECK(again->Samples == terrain->Samples);
    }
    if (info) FUZZ_CHECK(again->WaterLevel == terrain->WaterLevel);
    CheckTerrain(*again);
    kvTerrain_Destroy(again);
    kvTerrain_Destroy(terrain);
    kvVFile_Close(saved);
    kvVFile_Close(zone);
    FUZZ_CHECK(kvBitmap_LiveCount() == live);
    return 0;
}
