// "qtree.dat" of a 512 x 512 zone (256 patches, 341 nodes, four level meshes a patch from
// 33 x 33 vertices down to 5 x 5) read by command 3, as every zone load does, against the
// plain reference of reading the same file whole and copying its lists without a check.
// The grid itself ("map.dat", 512 KiB) is read by command 1 alongside, with the zone's
// water level ("info.dat") as every zone load reads it; each case checks what it read.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Terrain/terrain.h"
#include "host/vfile.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"

namespace terrainfile_bench {

constexpr std::int32_t kSide = 512;

// A level mesh over a patch with cells of step samples: its vertex ids and two triangles a cell.
void Level(kvTerrain_Patch& patch, std::int32_t level, std::int32_t step) {
    const std::int32_t n = 32 / step + 1;
    std::vector<std::uint16_t>& ids = patch.Vertices[level];
    std::vector<std::uint16_t>& indices = patch.Indices[level];
    for (std::int32_t z = 0; z < n; ++z)
        for (std::int32_t x = 0; x < n; ++x) ids.push_back(static_cast<std::uint16_t>(x * step + 256 * z * step));
    for (std::int32_t z = 0; z + 1 < n; ++z)
        for (std::int32_t x = 0; x + 1 < n; ++x) {
            const auto a = static_cast<std::uint16_t>(z * n + x), b = static_cast<std::uint16_t>(a + 1),
                       c = static_cast<std::uint16_t>(a + n), d = static_cast<std::uint16_t>(a + n + 1);
            indices.insert(indices.end(), {a, b, d, a, d, c});
        }
    patch.VertexCount[level] = static_cast<std::uint16_t>(ids.size());
    patch.IndexCount[level] = static_cast<std::uint16_t>(indices.size());
}

// Depth first from the node; returns the next free node index.
std::int32_t Nodes(kvTerrain_QuadTree& tree, std::int32_t at, std::int32_t x, std::int32_t z, std::int32_t size) {
    kvTerrain_Node& node = tree.Nodes[static_cast<std::size_t>(at)];
    if (size == 1) {
        node.Children[0] = -1 - (z * tree.PatchSide + x);
        return at + 1;
    }
    std::int32_t next = at + 1;
    const std::int32_t half = size / 2;
    const std::int32_t corners[4][2] = {{0, 0}, {0, half}, {half, 0}, {half, half}};
    for (std::int32_t i = 0; i < 4; ++i) {
        tree.Nodes[static_cast<std::size_t>(at)].Children[i] = next;
        next = Nodes(tree, next, x + corners[i][0], z + corners[i][1], half);
    }
    return next;
}

struct Fixture {
    testfiles::TempFolder folder;
    testfiles::ClientFolder client{folder.path()};
    kvVFile* zone = nullptr;
    kvTerrain* terrain = nullptr;
    std::string bytes;

    Fixture() {
        terrain = kvTerrain_Create(nullptr, nullptr, 1);
        std::string map;
        auto put16 = [&map](std::uint32_t v) {
            map.push_back(static_cast<char>(v & 0xFF));
            map.push_back(static_cast<char>(v >> 8));
        };
        put16(kSide);
        put16(kSide);
        for (std::int32_t i = 0; i < kSide * kSide; ++i) put16(static_cast<std::uint32_t>(1 + (i * 37) % 4000));
        testfiles::WriteFile(folder / "zone" / "map.dat", map);
        // The water level, 10, as a little-endian float.
        testfiles::WriteFile(folder / "zone" / "info.dat", std::string("\x00\x00\x20\x41", 4));
        zone = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, "zone", nullptr, VFileOpen::Directory);
        kvTerrain_Command(terrain, 1, 0, zone);

        auto* tree = new kvTerrain_QuadTree{};
        tree->Terrain = terrain;
        tree->NumPatches = kvTerrain_PatchCount(kSide);
        tree->PatchSide = 16;
        tree->NumNodes = kvTerrain_NodeCount(tree->NumPatches);
        tree->Patches.resize(static_cast<std::size_t>(tree->NumPatches));
        tree->PatchGPU.resize(tree->Patches.size());
        tree->VegetationLists.assign(tree->Patches.size(), nullptr);
        tree->Nodes.resize(static_cast<std::size_t>(tree->NumNodes));
        for (kvTerrain_Patch& patch : tree->Patches)
            for (std::int32_t level = 0; level < kvTerrain_NumLevels; ++level) Level(patch, level, 1 << level);
        Nodes(*tree, 0, 0, 0, tree->PatchSide);
        terrain->QuadTree = tree;
        kvTerrain_Command(terrain, 38, 0, zone);
        bytes = testfiles::ReadFile(folder / "zone" / "qtree.dat");
    }
    ~Fixture() {
        kvTerrain_Destroy(terrain);
        kvVFile_Close(zone);
    }
};

Fixture& Zone() {
    static Fixture fixture;
    return fixture;
}

void BM_ReadTreeFile(benchmark::State& state) {
    Fixture& f = Zone();
    for (auto _ : state) {
        kvTerrain_Command(f.terrain, 3, 0, f.zone);
        if (!f.terrain->QuadTree || !f.terrain->QuadTree->ReadFromFile) {
            state.SkipWithError("the tree was not read from its file");
            break;
        }
        benchmark::DoNotOptimize(f.terrain->QuadTree->Patches.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(f.bytes.size()));
}
BENCHMARK(BM_ReadTreeFile)->Unit(benchmark::kMillisecond);

// The reference: the same file read whole and its lists copied out, nothing checked.
void BM_CopyTreeFileReference(benchmark::State& state) {
    Fixture& f = Zone();
    for (auto _ : state) {
        kvVFile* file = kvVFile_Open(f.zone, "qtree.dat", VFileOpen::ReadOnly);
        std::string in(f.bytes.size(), '\0');
        kvVFile_Read(file, in.data(), in.size());
        kvVFile_Close(file);
        std::vector<std::vector<std::uint16_t>> lists;
        lists.reserve(256 * 8);
        std::size_t at = 8 + 256 * 116 + 8 + 341 * 84 + 4;
        while (at + 2 <= in.size()) {
            std::uint16_t count = 0;
            std::memcpy(&count, in.data() + at, 2);
            at += 2;
            lists.emplace_back(count);
            std::memcpy(lists.back().data(), in.data() + at, std::min<std::size_t>(count * 2u, in.size() - at));
            at += count * 2u;
        }
        benchmark::DoNotOptimize(lists.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(f.bytes.size()));
}
BENCHMARK(BM_CopyTreeFileReference)->Unit(benchmark::kMillisecond);

void BM_ReadMapFile(benchmark::State& state) {
    Fixture& f = Zone();
    // A grid read anew each time: the check below sees this run's read, not the fixture's.
    f.terrain->Samples.assign(f.terrain->Samples.size(), 0);
    f.terrain->WaterLevel = 0.0f;
    for (auto _ : state) {
        kvTerrain_Command(f.terrain, 1, 0, f.zone);
        benchmark::DoNotOptimize(f.terrain->Samples.data());
    }
    const std::size_t last = std::size_t(kSide) * kSide - 1;
    if (f.terrain->Width != kSide || f.terrain->Height != kSide || f.terrain->Samples.size() <= last ||
        f.terrain->Samples[last] != 1 + (last * 37) % 4000 || f.terrain->WaterLevel != 160.0f)
        state.SkipWithError("the grid or the water level was not read");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * (4 + 2 * kSide * kSide + 4));
}
BENCHMARK(BM_ReadMapFile)->Unit(benchmark::kMillisecond);

}  // namespace terrainfile_bench
