// The terrain quadtree of a generated 512 x 512 grid built from the heights against the same
// tree read back from its "qtree.dat" (the reason the file exists), and the terrain pass
// with vegetation and water drawn on the real device (headless) at 800 x 600.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <numbers>
#include <optional>
#include <string>
#include <unistd.h>

#include "base/paths.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/ram.h"
#include "engine/Terrain/terrain.h"
#include "engine/World/worldrender.h"
#include "host/vfile.h"
#include "tests/support/driverscene.h"
#include "tests/support/testengine.h"

namespace {

// Rolling hills with a basin under the water in one corner.
std::unique_ptr<kvTerrain> TerrainBenchGrid(std::int32_t size) {
    auto t = std::make_unique<kvTerrain>();
    t->Width = t->Height = size;
    t->CellSizeX = t->CellSizeZ = 30.0f;
    t->WaterLevel = 200.0f;
    t->Graphics = 1;
    // Two rows more than the grid has are allocated and stay zero: at size 512 the array holds 512
    // * 514 = 263168 samples, and the loops below fill the first 262144, row by row.
    t->Samples.assign(std::size_t(size) * std::size_t(size + 2), 0);
    for (std::int32_t r = 0; r < size; ++r)
        for (std::int32_t c = 0; c < size; ++c) {
            // The two waves keep h between 310 and 890. The corner quarter of the columns and rows
            // then drops by 500, to between -190 and 390.
            float h = 600.0f + 250.0f * std::sin(float(c) * 0.07f) * std::cos(float(r) * 0.05f) +
                      40.0f * std::sin(float(c * r) * 0.013f);
            if (c < size / 4 && r < size / 4) h -= 500.0f;
            // The clamp to 10 comes before the cast because a negative float has no defined
            // conversion to an unsigned type. Stored values are four times h, so they run from 40
            // to at most 3560 and fit 16 bits.
            t->Samples[std::size_t(r) * std::size_t(size) + std::size_t(c)] = std::uint16_t(std::max(h, 10.0f) * 4.0f);
        }
    return t;
}

void BM_QuadTreeBuild(benchmark::State& state) {
    auto terrain = TerrainBenchGrid(512);
    for (auto _ : state) {
        kvTerrain_QuadTree* tree = kvTerrain_QuadTreeBuild(terrain.get());
        benchmark::DoNotOptimize(tree);
        // Destroy takes the terrain, not the tree, so the new tree has to be hung on it first. The
        // teardown is inside the timed loop here and in the file case, so both figures carry it.
        terrain->QuadTree = tree;
        kvTerrain_QuadTreeDestroy(terrain.get());
    }
}
BENCHMARK(BM_QuadTreeBuild)->Unit(benchmark::kMillisecond);

void BM_QuadTreeReadFile(benchmark::State& state) {
    auto terrain = TerrainBenchGrid(512);
    // The process id in the name keeps two runs at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kelvara-terrainbench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    // Disk names resolve under the search and base folders.
    SetSearchFolders({folder.string()});
    SetBaseFolder(folder.string());
    kvVFile* directory = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, "", nullptr, VFileOpen::Directory);
    if (!directory) {
        state.SkipWithError("the folder could not be opened");
        return;
    }
    // Built and saved once outside the timing, then destroyed, so that each timed load starts from
    // a terrain without a tree.
    terrain->QuadTree = kvTerrain_QuadTreeBuild(terrain.get());
    kvTerrain_QuadTreeSave(terrain.get(), directory, true);
    kvTerrain_QuadTreeDestroy(terrain.get());
    std::int32_t fromFile = 0;
    for (auto _ : state) {
        kvTerrain_QuadTreeLoad(terrain.get(), directory);
        benchmark::DoNotOptimize(terrain->QuadTree);
        // Read before the destroy below, while the tree still exists; a missing tree counts as not
        // read. The label after the loop shows the last iteration's answer, so a figure that timed
        // no file read can be told apart.
        fromFile = terrain->QuadTree ? terrain->QuadTree->ReadFromFile : 0;
        kvTerrain_QuadTreeDestroy(terrain.get());
    }
    state.SetLabel(fromFile ? "read from qtree.dat" : "qtree.dat not read: built");
    kvVFile_Close(directory);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_QuadTreeReadFile)->Unit(benchmark::kMillisecond);

// One terrain pass with vegetation and water inside a scene, over the whole zone from
// high up at an angle.
void BM_TerrainPassOnDevice(benchmark::State& state) {
    // The last argument 0 leaves a video driver already named in the environment in place.
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    testsupport::PlainColourDriver plain(800, 600);
    std::string error;
    DRV_Driver* driver = plain.Start(&error);
    if (!driver) {
        state.SkipWithError(error.c_str());
        return;
    }
    {
        // The engine, terrain and camera live in this inner block so that they are gone before
        // plain.Stop() ends the driver they use.
        testsupport::TestEngine engine(driver);
        auto terrain = TerrainBenchGrid(512);
        terrain->Engine = engine.get();
        terrain->QuadTree = kvTerrain_QuadTreeBuild(terrain.get());
        const kvRect view{0, 799, 0, 599};
        kvCamera* camera = kvCamera_Create(std::numbers::pi_v<float> / 2, &view);
        // The view points 45 degrees down toward negative Z: from height 4000 at Z 6000, its
        // centre line reaches height 0 at Z 2000. The axes are perpendicular, and left cross up
        // gives forward.
        const kvVector3 left{-1, 0, 0}, up{0, 0.7071f, -0.7071f}, forward{0, -0.7071f, -0.7071f};
        kvTransform eye;
        kvTransform_SetFromAxes(&eye, &left, &up, &forward);
        eye.Translation = {0, 4000, 6000};
        kvCamera_SetTransform(camera, &eye);
        float seconds = 0.0f;
        // The first frame uploads every patch mesh; the timed ones draw them.
        driver->BeginScene(0, 0, 0);
        World_SetDriverCamera(driver, camera, 0);
        kvTerrain_Render(terrain.get(), camera, seconds, 0);
        kvTerrain_RenderVegetation(terrain.get(), camera);
        driver->EndScene();
        std::int64_t patches = 0;
        for (auto _ : state) {
            driver->BeginScene(0, 0, 0);
            World_SetDriverCamera(driver, camera, 0);
            kvTerrain_Render(terrain.get(), camera, seconds, 0);
            // Counts the patches stamped with the tree's current frame number, so it must follow
            // this frame's kvTerrain_Render. The counter reports the sum divided by the
            // iterations.
            for (const kvTerrain_PatchGPU& gpu : terrain->QuadTree->PatchGPU) patches += gpu.Frame == terrain->QuadTree->Frame;
            kvTerrain_RenderVegetation(terrain.get(), camera);
            driver->EndScene();
            // A fixed step instead of the real clock gives every run the same five times, 0 to
            // 4/60 of a second, however slow the device is.
            seconds += 1.0f / 60.0f;
        }
        state.counters["patches"] = benchmark::Counter(double(patches), benchmark::Counter::kAvgIterations);
        kvTerrain_QuadTreeDestroy(terrain.get());
        Ram_FreeAndNull(&camera);
    }
    plain.Stop();
}
BENCHMARK(BM_TerrainPassOnDevice)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
