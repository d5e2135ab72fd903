// The terrain's quadtree of a generated 512 x 512 grid (256 patches, four level-of-detail
// meshes each) built from the heights, against reading the same tree from the "qtree.dat"
// the terrain saved of it: the reason that file exists. Then the terrain pass with grass
// on the real device, headless, at 800 x 600, against the same engine frame with nothing
// in it. Every case runs in the same process.
//
// Method: the build case builds and destroys the whole tree per iteration; the read case
// reads it from a container on disk (the operating system's cache makes that a memory
// read after the first) and destroys it. Each frame case is one whole engine frame, from
// its start to the end of a one-pixel read-back after the present, so the GPU work is
// paid inside the measurement; the camera circles the grid's middle above the hills,
// after one turn round the path has uploaded every patch mesh and grass buffer.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/framecheck.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Driver/direct3ddevice.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/ram.h"
#include "engine/Terrain/terrain.h"
#include "engine/World/world.h"
#include "platform/d3d9/d3d9.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/headlessengine.h"
#include "tests/support/looking.h"
#include "tests/support/terrainfiles.h"

namespace terrainzone_bench {

constexpr int kGrid = 512;
constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kPathCameras = 16;
// The hills and the grass fill well over half of the view from the path; a third of the
// frame must show them.
constexpr int kTerrainShown = kWidth * kHeight / 3;
constexpr int kGrassAreas = 16;
constexpr float kEyeHeight = 420.0f;  // a little above the hills

// Rolling hills from a few waves, with a valley under the water level of 200.
terrainfiles::Zone GeneratedZone() {
    terrainfiles::Zone zone = terrainfiles::FlatZone(kGrid, kGrid, 300.0f);
    for (int row = 0; row < kGrid; ++row)
        for (int column = 0; column < kGrid; ++column) {
            const float x = float(column), z = float(row);
            const float h = 300.0f + 180.0f * std::sin(x * 0.031f) * std::cos(z * 0.027f) +
                            60.0f * std::sin((x + z) * 0.11f) + 25.0f * std::cos(x * 0.37f - z * 0.23f);
            terrainfiles::SampleOf(zone, column, row) = terrainwriter::SampleForHeight(h);
        }
    return zone;
}

kvTransform PathCamera(int index, float height) {
    const float t = 6.2831853f * float(index) / float(kPathCameras);
    const kvVector3 eye{2400.0f * std::cos(t), height, 2400.0f * std::sin(t)};
    // Looking along the circle, a little down.
    kvVector3 d{-std::sin(t), -0.15f, std::cos(t)};
    const float l = std::sqrt(d.X * d.X + d.Y * d.Y + d.Z * d.Z);
    return testsupport::Looking(eye, {d.X / l, d.Y / l, d.Z / l});
}

// The grid in a zone archive and the tree the terrain saved of it; made once.
class Zone {
public:
    static Zone& Get() {
        static Zone zone;
        return zone;
    }
    const std::string& error() const { return error_; }
    const std::filesystem::path& archive() const { return archive_; }

    // A terrain with the grid loaded from the archive, which stays its directory: the
    // caller keeps the handle open while the terrain lives and destroys the terrain.
    kvTerrain* LoadedTerrain(kvEngine* engine, terrainfiles::Handle& directory) const {
        kvTerrain* terrain = kvTerrain_Create(engine, nullptr, 1);
        directory = terrainfiles::OpenArchive(archive_);
        if (terrain && directory) kvTerrain_Command(terrain, 1, 0, directory.get());
        return terrain;
    }

private:
    Zone() {
        std::filesystem::create_directories(folder_);
        try {
            if (!terrainfiles::WriteZoneArchiveWithTree(archive_, GeneratedZone()))
                error_ = "the terrain saved no qtree.dat";
        } catch (const std::exception& e) {
            error_ = std::string("the zone was not written: ") + e.what();
        }
    }
    ~Zone() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    std::filesystem::path folder_ = std::filesystem::temp_directory_path() / "kelvara-terrain-bench";
    std::filesystem::path archive_ = folder_ / "zone.tfl";
    std::string error_;
};

void BM_QuadTreeBuild512(benchmark::State& state) {
    Zone& zone = Zone::Get();
    terrainfiles::Handle directory;
    kvTerrain* terrain = zone.LoadedTerrain(nullptr, directory);
    if (!terrain || terrain->Width != kGrid) {
        state.SkipWithError("the grid did not load");
        kvTerrain_Destroy(terrain);
        return;
    }
    std::int64_t triangles = 0;
    for (auto _ : state) {
        terrain->QuadTree = kvTerrain_QuadTreeBuild(terrain);
        if (!terrain->QuadTree) {
            state.SkipWithError("no tree was built");
            break;
        }
        triangles = 0;
        for (const kvTerrain_Patch& patch : terrain->QuadTree->Patches) triangles += patch.IndexCount[0] / 3;
        kvTerrain_QuadTreeDestroy(terrain);
    }
    state.counters["level0_triangles"] = double(triangles);
    kvTerrain_Destroy(terrain);
}
BENCHMARK(BM_QuadTreeBuild512)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_QuadTreeRead512(benchmark::State& state) {
    Zone& zone = Zone::Get();
    if (!zone.error().empty()) {
        state.SkipWithError(zone.error().c_str());
        return;
    }
    terrainfiles::Handle directory;
    kvTerrain* terrain = zone.LoadedTerrain(nullptr, directory);
    if (!terrain || !directory) {
        state.SkipWithError("the zone did not open");
        kvTerrain_Destroy(terrain);
        return;
    }
    for (auto _ : state) {
        kvTerrain_QuadTreeLoad(terrain, directory.get());
        if (!terrain->QuadTree || !terrain->QuadTree->ReadFromFile) {
            state.SkipWithError("the tree was not read from its file");
            break;
        }
        kvTerrain_QuadTreeDestroy(terrain);
    }
    kvTerrain_Destroy(terrain);
}
BENCHMARK(BM_QuadTreeRead512)->Unit(benchmark::kMillisecond)->UseRealTime();

// The engine at 800 x 600 with the grid, its tree and grass areas along the camera path.
class Scene {
public:
    static Scene& Get() {
        static Scene scene;
        return scene;
    }
    const std::string& error() const { return error_; }
    kvEngine* engine() const { return engine_; }
    kvWorld* world() const { return terrain_ ? terrain_->World : nullptr; }
    kvCamera* camera() const { return camera_; }

private:
    Scene() {
        if (!headless_.Start(&error_)) return;
        engine_ = headless_.engine();
        terrain_ = Zone::Get().LoadedTerrain(engine_, directory_);
        if (!terrain_ || terrain_->Width != kGrid) {
            error_ = "the grid did not load";
            return;
        }
        kvTerrain_Command(terrain_, 3, 0, nullptr);
        if (!terrain_->QuadTree) {
            error_ = "no tree was built";
            return;
        }
        grass_ = testsupport::Filled(32, 32, {60, 140, 40});
        for (int i = 0; i < kGrassAreas; ++i) {
            const float t = 6.2831853f * float(i) / float(kGrassAreas);
            const kvVector3 centre{2400.0f * std::cos(t), 0.0f, 2400.0f * std::sin(t)};
            const float colour[3] = {120.0f, 200.0f, 90.0f};
            kvTerrain_AddVegetation(terrain_, &centre, 600.0f, 24.0f, 20.0f, grass_, nullptr, colour);
        }
        const float light[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        const kvVector3 sun{0.3f, -0.8f, 0.5f};
        kvWorld_SetDirectionalLight(terrain_->World, &sun, light);
        const kvRect view{0, kWidth - 1, 0, kHeight - 1};
        camera_ = kvCamera_Create(1.9194652f, &view);
        if (!camera_) {
            error_ = "no camera";
            return;
        }
        // Every patch mesh and grass buffer is uploaded on its first draw: one turn round
        // the path first, so the timed frames are steady ones.
        for (int i = 0; i < kPathCameras; ++i) {
            const kvTransform place = PathCamera(i, kEyeHeight);
            kvCamera_SetTransform(camera_, &place);
            if (!Engine::beginFrame(engine_, terrain_->World, camera_, float(i) / 60.0f) ||
                !kvEngine_EndFrame(engine_)) {
                error_ = "a warm-up frame failed";
                return;
            }
        }
    }
    ~Scene() {
        if (camera_) Ram_FreeAndNull(&camera_);
        kvTerrain_Destroy(terrain_);
        if (grass_) kvBitmap_Destroy(&grass_);
    }

    testsupport::HeadlessEngine headless_{"terrainrender", kWidth, kHeight};
    kvEngine* engine_ = nullptr;
    terrainfiles::Handle directory_;  // the terrain's, so it outlives the terrain
    kvTerrain* terrain_ = nullptr;
    kvBitmap* grass_ = nullptr;
    kvCamera* camera_ = nullptr;
    std::string error_;
};

void Frames(benchmark::State& state, bool withTerrain) {
    Scene& scene = Scene::Get();
    if (!scene.error().empty()) {
        state.SkipWithError(scene.error().c_str());
        return;
    }
    const auto frame = [&](int i) {
        const kvTransform place = PathCamera(i % kPathCameras, kEyeHeight);
        kvCamera_SetTransform(scene.camera(), &place);
        return Engine::beginFrame(scene.engine(), withTerrain ? scene.world() : nullptr, scene.camera(),
                                  float(i) / 60.0f) &&
               kvEngine_EndFrame(scene.engine());
    };
    // The empty frame is the reference and shows nothing by design.
    if (withTerrain) {
        if (!frame(0)) {
            state.SkipWithError("a frame failed");
            return;
        }
        if (!benchcheck::FrameShowsDrawing(state, kWidth, kHeight, 0, kTerrainShown)) return;
    }
    int i = 0;
    for (auto _ : state) {
        if (!frame(i) || !testsupport::ReadOnePixel()) {
            state.SkipWithError("a frame failed");
            break;
        }
        ++i;
    }
}

void BM_TerrainPassWithGrass800x600(benchmark::State& state) { Frames(state, true); }
BENCHMARK(BM_TerrainPassWithGrass800x600)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kPathCameras);

// The same engine frame and read-back with no world: what the terrain pass adds to it.
void BM_EmptyFrame800x600(benchmark::State& state) { Frames(state, false); }
BENCHMARK(BM_EmptyFrame800x600)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(kPathCameras);

}  // namespace terrainzone_bench
