// The vegetation pass on the real device, headless, at 800 x 600: nine grass areas in
// front of the camera, of which the three nearest lie within the grass's drawing distance
// of 1300 units and are drawn, from their built and presorted buffers, against the plain
// way of building, sorting and uploading every area's clumps again each frame.
//
// Method: each iteration is one whole frame, BeginScene to EndScene with a one-pixel
// read-back, so the rasteriser's work is paid inside the measurement.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/framecheck.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/ram.h"
#include "engine/Terrain/terrain.h"
#include "engine/World/world.h"
#include "engine/World/worldrender.h"
#include "tests/support/driverscene.h"
#include "tests/support/recordingdriver.h"
#include "tests/support/testengine.h"

namespace {

constexpr std::int32_t kSize = 128;  // samples a side: four patches
constexpr float kCell = 64.0f;
// The three areas drawn cover about 90,000 pixels from the camera; half of that must show.
constexpr int kGrassShown = 45000;

struct Zone {
    kvTerrain terrain{};
    kvTerrain_QuadTree tree{};
    kvWorld* world = nullptr;
    kvBitmap* grass = nullptr;
    kvCamera* camera = nullptr;

    bool Make(kvEngine* engine, DRV_Driver* driver) {
        world = kvWorld_WorldCreate(nullptr, 0);
        grass = kvBitmap_Create(8, 8, 1, kvPixelFormat_XRGB32);
        if (!world || !grass) return false;
        kvTerrain& t = terrain;
        t.Engine = engine;
        t.World = world;
        t.Graphics = 1;
        t.CellSizeX = t.CellSizeZ = kCell;
        t.Width = t.Height = kSize;
        t.Samples.assign(std::size_t(kSize) * (kSize + 2), 0);
        std::fill(t.Samples.begin(), t.Samples.begin() + kSize * kSize, std::uint16_t(400));
        t.RefCount = 1;
        t.QuadTree = &tree;
        const std::int32_t side = kSize / 32;
        tree.PatchSide = side;
        tree.NumPatches = side * side;
        tree.Patches.assign(std::size_t(tree.NumPatches), kvTerrain_Patch{});
        tree.VegetationLists.assign(std::size_t(tree.NumPatches), nullptr);
        for (std::int32_t p = 0; p < tree.NumPatches; ++p) {
            kvTerrain_Patch& patch = tree.Patches[std::size_t(p)];
            patch.X0 = std::int16_t((p % side) * 32 - kSize / 2);
            patch.Z0 = std::int16_t((p / side) * 32 - kSize / 2);
            tree.VisibleVegetation.push_back(p);
        }
        tree.VegetationBounds = {{1.0e6f, 1.0e6f, 1.0e6f}, {-1.0e6f, -1.0e6f, -1.0e6f}};
        // Nine areas of radius 300 every 400 units in front of the camera, density 100.
        for (int i = -2; i <= 0; ++i)
            for (int j = -1; j <= 1; ++j) {
                const kvVector3 c{400.0f * float(j), 100.0f, 400.0f * float(i)};
                if (kvTerrain_AddVegetation(&t, &c, 300.0f / 0.66f, 40.0f, 100.0f, grass, nullptr, nullptr) < 0)
                    return false;
            }
        if (!kvBitmap_AttachToDriver(grass, driver, 0)) return false;
        const kvRect view{0, 799, 0, 599};
        camera = kvCamera_Create(1.6f, &view);
        if (!camera) return false;
        // From the south, above the grass, looking north and down.
        const float s = std::sqrt(0.3f * 0.3f + 1.0f);
        const kvVector3 back{0.0f, 0.3f / s, 1.0f / s}, right{1.0f, 0.0f, 0.0f};
        const kvVector3 up{0.0f, back.Z, -back.Y};
        kvTransform tr{right.X, up.X, back.X, right.Y, up.Y, back.Y, right.Z, up.Z, back.Z, {0.0f, 400.0f, 900.0f}};
        kvCamera_SetTransform(camera, &tr);
        return true;
    }
    ~Zone() {
        kvTerrain_VegetationDestroy(&terrain, &tree);
        if (camera) Ram_FreeAndNull(&camera);
        if (grass) kvBitmap_Destroy(&grass);
        if (world) kvWorld_Free(world);
    }
};

void Frames(benchmark::State& state, bool rebuild) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    testsupport::PlainColourDriver plain(800, 600);
    std::string error;
    DRV_Driver* driver = plain.Start(&error);
    if (!driver) {
        state.SkipWithError(error.c_str());
        return;
    }
    {
        testsupport::TestEngine engine(driver);
        Zone zone;
        if (!engine.ok() || !zone.Make(engine.get(), driver)) {
            state.SkipWithError("the zone could not be made");
        } else {
            driver->SetFog(1, 0x202020, 1.0e5f, 2.0e5f);
            const auto frame = [&] {
                // The reference drops every buffer so that each frame builds, sorts and fills them again.
                if (rebuild) kvTerrain_VegetationReleaseDriverData(&zone.terrain, &zone.tree);
                if (!driver->BeginScene(0, 0, 0)) return false;
                World_SetDriverCamera(driver, zone.camera, 0);
                kvTerrain_VegetationPass(&zone.terrain, zone.camera);
                driver->EndScene();
                return true;
            };
            std::int32_t draws = 0;
            if (!frame())
                state.SkipWithError("BeginScene failed");
            else if (benchcheck::FrameShowsDrawing(state, 800, 600, 0x202020, kGrassShown))
                for (auto _ : state) {
                    if (!frame()) {
                        state.SkipWithError("BeginScene failed");
                        break;
                    }
                    benchmark::DoNotOptimize(testsupport::ReadFramePixels(400, 300, 1, 1));
                    ++draws;
                }
            state.counters["areas"] = double(zone.tree.Vegetation.size());
            state.counters["fps"] = benchmark::Counter(double(draws), benchmark::Counter::kIsRate);
        }
    }
    plain.Stop();
}

// Without the device: the pass's own work and the driver's buffer words, which keep one
// copy of the vertices each, so the reference pays for its rebuilding alone. The words
// count the draws, which both cases must make.
struct StubBuffer {
    std::vector<float> vertices;
    std::uint16_t count = 0;
};
void* StubCreate(const void* description, std::int32_t) {
    auto* b = new StubBuffer;
    b->count = *static_cast<const std::uint16_t*>(description);
    return b;
}
std::int32_t StubDestroy(void* buffer) {
    delete static_cast<StubBuffer*>(buffer);
    return 1;
}
std::int32_t StubFill(void* buffer, const void* items, std::int32_t) {
    auto* b = static_cast<StubBuffer*>(buffer);
    const auto* f = static_cast<const float*>(items);
    b->vertices.assign(f, f + std::size_t(b->count) * 8);
    return 1;
}
std::int64_t g_stubDraws = 0;
std::int32_t StubDraw(void*, const std::uint16_t* indices, std::int32_t count, std::uint32_t) {
    benchmark::DoNotOptimize(indices[count - 1]);
    ++g_stubDraws;
    return 1;
}
std::int32_t StubLights(const void*) { return 1; }
std::int32_t StubMatrix(const float*, std::int32_t) { return 1; }

void PassOnly(benchmark::State& state, bool rebuild) {
    testsupport::RecordingDriver driver;
    driver.CreateVertexBuffer = StubCreate;
    driver.DestroyVertexBuffer = StubDestroy;
    driver.FillVertexBuffer = StubFill;
    driver.DrawVertexBuffer = StubDraw;
    driver.SetLights = StubLights;
    driver.SetMatrix = StubMatrix;
    testsupport::TestEngine engine(&driver);
    Zone zone;
    if (!engine.ok() || !zone.Make(engine.get(), &driver)) {
        state.SkipWithError("the zone could not be made");
        return;
    }
    g_stubDraws = 0;
    for (auto _ : state) {
        if (rebuild) kvTerrain_VegetationReleaseDriverData(&zone.terrain, &zone.tree);
        kvTerrain_VegetationPass(&zone.terrain, zone.camera);
    }
    // The areas near enough to the camera are drawn each pass; a pass that draws none times
    // the walk alone.
    if (state.iterations() > 0 && g_stubDraws < state.iterations()) state.SkipWithError("the pass drew no grass");
    state.counters["areas"] = double(zone.tree.Vegetation.size());
    state.counters["draws_per_pass"] = state.iterations() ? double(g_stubDraws) / double(state.iterations()) : 0.0;
}

void BM_VegetationPassCpu(benchmark::State& state) { PassOnly(state, false); }
void BM_GrassRebuiltEachFrameCpu(benchmark::State& state) { PassOnly(state, true); }
BENCHMARK(BM_VegetationPassCpu)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GrassRebuiltEachFrameCpu)->Unit(benchmark::kMicrosecond);

void BM_VegetationPass(benchmark::State& state) { Frames(state, false); }
void BM_GrassRebuiltEachFrame(benchmark::State& state) { Frames(state, true); }
BENCHMARK(BM_VegetationPass)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GrassRebuiltEachFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
