// The world render pass on the real device, headless, at 800 x 600: a generated world of
// about 10,000 faces in a grid of rooms, drawn along a camera path through the engine
// frame (visibility, the tree walk, the faces and the sorted polygons), against the same
// faces pushed straight through the driver's RenderPolyEx in a flat loop; and the user
// polygon sorter over 80,000 queue slots against std::stable_sort of the same depths.
// Every case runs in the same process.
//
// Method: each world iteration is one whole frame at the next camera of the path, from
// its start to the end of a one-pixel read-back after the present, so the GPU work is
// paid inside the measurement. The flat loop replays, camera for camera, the polygons
// the render pass handed to RenderPolyEx in a capture frame before timing: the difference
// is what visibility, culling and the walk cost. The figures: time per frame, and the
// faces of the world and of a frame as counters.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/paths.h"
#include "bench/framecheck.h"
#include "engine/Driver/direct3ddevice.h"
#include "engine/Driver/drv_driver.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/ram.h"
#include "engine/World/userpoly.h"
#include "engine/World/world.h"
#include "host/vfile.h"
#include "platform/d3d9/d3d9.h"
#include "tests/support/bmpfile.h"
#include "tests/support/headlessengine.h"
#include "tools/mkworld/worldcompiler.h"
#include "tools/mkworld/worldsource.h"

namespace worldrender_bench {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
// Rooms of 256 x 256 x 128 inside, 16-unit walls with a doorway in each, four pillars
// in every room: 17 x 17 rooms come to about 10,000 faces.
constexpr int kRooms = 17;
constexpr int kRoom = 256;
constexpr int kWall = 16;
constexpr int kPitch = kRoom + kWall;
constexpr int kPathCameras = 64;
// Every camera of the path stands inside a room, whose walls, floor and ceiling fill the
// view; half of the frame must show them.
constexpr int kWorldShown = kWidth * kHeight / 2;

// The source text of the grid for the world compiler.
std::string GridSource() {
    std::ostringstream s;
    s << "texture wall gfx/bench/wall.bmp 64 64\n"
         "texture floor gfx/bench/floor.bmp 64 64\n"
         "ambient 48\n";
    const int size = kRooms * kPitch + kWall;
    s << "area 1 0 0 0 " << size << " " << size << " 128\n";
    const auto box = [&s](int x0, int y0, int z0, int x1, int y1, int z1, const char* tex) {
        s << "brush 0 solid " << x0 << " " << y0 << " " << z0 << " " << x1 << " " << y1 << " " << z1;
        for (int f = 0; f < 6; ++f) s << " " << tex;
        s << "\n";
    };
    for (int i = 0; i < kRooms; ++i) {
        for (int j = 0; j < kRooms; ++j) {
            const int x = kWall + i * kPitch, y = kWall + j * kPitch;
            box(x - kWall, y - kWall, -16, x + kRoom + kWall, y + kRoom + kWall, 0, "floor");
            box(x - kWall, y - kWall, 128, x + kRoom + kWall, y + kRoom + kWall, 144, "wall");
            // The wall on the room's low x side and on its low y side, each with a doorway
            // 64 wide and 96 high in its middle; the last row and column close the grid.
            const int door0 = kRoom / 2 - 32, door1 = kRoom / 2 + 32;
            const bool openX = i > 0, openY = j > 0;
            if (openX) {
                box(x - kWall, y, 0, x, y + door0, 128, "wall");
                box(x - kWall, y + door1, 0, x, y + kRoom, 128, "wall");
                box(x - kWall, y + door0, 96, x, y + door1, 128, "wall");
            } else {
                box(x - kWall, y, 0, x, y + kRoom, 128, "wall");
            }
            if (openY) {
                box(x, y - kWall, 0, x + door0, y, 128, "wall");
                box(x + door1, y - kWall, 0, x + kRoom, y, 128, "wall");
                box(x + door0, y - kWall, 96, x + door1, y, 128, "wall");
            } else {
                box(x, y - kWall, 0, x + kRoom, y, 128, "wall");
            }
            box(x - kWall, y - kWall, 0, x, y, 128, "wall");  // the corner post
            if (i == kRooms - 1) box(x + kRoom, y - kWall, 0, x + kRoom + kWall, y + kRoom + kWall, 128, "wall");
            if (j == kRooms - 1) box(x - kWall, y + kRoom, 0, x + kRoom + kWall, y + kRoom + kWall, 128, "wall");
            for (int p = 0; p < 4; ++p) {
                const int px = x + (p % 2 ? 176 : 64), py = y + (p / 2 ? 176 : 64);
                box(px, py, 0, px + 16, py + 16, 128, "wall");
            }
            s << "light " << x + kRoom / 2 << " " << y + kRoom / 2 << " 100 300\n";
        }
    }
    return s.str();
}

// A camera path along the grid's middle row of rooms, through the doorways, turning.
kvTransform PathCamera(int index) {
    const float t = float(index) / float(kPathCameras);
    const float x = kWall + 64.0f + t * float((kRooms - 1) * kPitch);
    const float y = kWall + float(kRooms / 2) * kPitch + kRoom / 2.0f;
    const float yaw = 0.6f * std::sin(t * 12.0f);
    const kvVector3 d{std::cos(yaw), std::sin(yaw), 0.0f};
    // Camera space looks down -Z; world Z is up.
    const kvVector3 right{d.Y, -d.X, 0.0f};
    kvTransform c{};
    c.AX = right.X, c.AY = 0.0f, c.AZ = -d.X;
    c.BX = right.Y, c.BY = 0.0f, c.BZ = -d.Y;
    c.CX = 0.0f, c.CY = 1.0f, c.CZ = 0.0f;
    c.Translation = {x, y, 56.0f};
    return c;
}

// One RenderPolyEx call as the render pass made it.
struct Call {
    std::vector<std::uint8_t> vertices;  // the driver's vertex records as handed over
    std::int32_t count;
    DRV_THandle* texture;
    const void* lightmap;
    std::uint32_t flags;
};
std::vector<Call>* g_capture = nullptr;
std::int32_t (*g_realPolyEx)(const void*, std::int32_t, DRV_THandle*, const void*, std::uint32_t) = nullptr;
constexpr std::size_t kDriverVertexBytes = 32;

std::int32_t CapturePolyEx(const void* vertices, std::int32_t count, DRV_THandle* texture, const void* lightmap,
                           std::uint32_t flags) {
    if (g_capture && vertices && count > 0) {
        const auto* bytes = static_cast<const std::uint8_t*>(vertices);
        g_capture->push_back({std::vector<std::uint8_t>(bytes, bytes + std::size_t(count) * kDriverVertexBytes),
                              count, texture, lightmap, flags});
    }
    return g_realPolyEx(vertices, count, texture, lightmap, flags);
}

// The engine at 800 x 600 on the first adapter with the generated world attached, and
// what the render pass sent at each camera of the path. Made once for every case.
class Scene {
public:
    static Scene& Get() {
        static Scene scene;
        return scene;
    }
    const std::string& error() const { return error_; }
    kvEngine* engine() const { return engine_; }
    kvWorld* world() const { return world_; }
    kvCamera* camera() const { return camera_; }
    const std::vector<std::vector<Call>>& captured() const { return captured_; }
    std::int32_t faces() const { return world_ ? world_->BSPData->NumGFXFaces : 0; }

private:
    Scene() {
        std::string bytes;
        try {
            bytes = worldcompiler::CompileWorld(worldsource::ParseSource(GridSource(), "grid"));
        } catch (const std::exception& e) {
            error_ = std::string("the grid did not compile: ") + e.what();
            return;
        }
        // Its two textures, grey pictures of their own.
        std::filesystem::create_directories(folder_ / "gfx/bench");
        std::ofstream(folder_ / "gfx/bench/wall.bmp", std::ios::binary) << testfiles::GreyBmp(64, 64, 150);
        std::ofstream(folder_ / "gfx/bench/floor.bmp", std::ios::binary) << testfiles::GreyBmp(64, 64, 100);
        const std::filesystem::path file = folder_ / "grid.bsp";
        std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));

        const bool started = headless_.Start(&error_);
        engine_ = headless_.engine();
        if (!started) return;
        kvVFile* stream =
            kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, "grid.bsp", nullptr, VFileOpen::ReadOnly);
        world_ = stream ? kvWorld_WorldCreate(stream, 1) : nullptr;
        kvVFile_Close(stream);
        if (!world_ || !kvEngine_AddWorld(engine_, world_)) {
            error_ = "the grid world did not load";
            return;
        }
        const kvRect view{0, kWidth - 1, 0, kHeight - 1};
        camera_ = kvCamera_Create(1.9194652f, &view);
        if (!camera_) {
            error_ = "no camera";
            return;
        }
        // A capture frame at each camera; the first frames attach what the world holds.
        DRV_Driver* driver = engine_->Driver;
        g_realPolyEx = driver->RenderPolyEx;
        driver->RenderPolyEx = CapturePolyEx;
        captured_.resize(kPathCameras);
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < kPathCameras; ++i) {
                captured_[std::size_t(i)].clear();
                g_capture = &captured_[std::size_t(i)];
                const kvTransform place = PathCamera(i);
                kvCamera_SetTransform(camera_, &place);
                if (!Engine::beginFrame(engine_, world_, camera_, float(i) / 60.0f) || !kvEngine_EndFrame(engine_)) {
                    error_ = "a capture frame failed";
                    break;
                }
            }
        }
        g_capture = nullptr;
        driver->RenderPolyEx = g_realPolyEx;
    }
    ~Scene() {
        if (camera_) Ram_FreeAndNull(&camera_);
        if (engine_ && world_) kvEngine_RemoveWorld(engine_, world_);
    }

    testsupport::HeadlessEngine headless_{"worldrender", kWidth, kHeight};
    const std::filesystem::path& folder_ = headless_.folder();
    kvEngine* engine_ = nullptr;
    kvWorld* world_ = nullptr;
    kvCamera* camera_ = nullptr;
    std::vector<std::vector<Call>> captured_;
    std::string error_;
};

std::size_t CapturedPolygons(const Scene& scene) {
    std::size_t n = 0;
    for (const auto& frame : scene.captured()) n += frame.size();
    return n;
}

void BM_WorldRenderAlongPath(benchmark::State& state) {
    Scene& scene = Scene::Get();
    if (!scene.error().empty()) {
        state.SkipWithError(scene.error().c_str());
        return;
    }
    const auto frame = [&](int i) {
        const kvTransform place = PathCamera(i % kPathCameras);
        kvCamera_SetTransform(scene.camera(), &place);
        return Engine::beginFrame(scene.engine(), scene.world(), scene.camera(), float(i) / 60.0f) &&
               kvEngine_EndFrame(scene.engine());
    };
    if (!frame(0)) {
        state.SkipWithError("a world frame failed");
        return;
    }
    if (!benchcheck::FrameShowsDrawing(state, kWidth, kHeight, 0, kWorldShown)) return;
    int i = 0;
    for (auto _ : state) {
        if (!frame(i) || !testsupport::ReadOnePixel()) {
            state.SkipWithError("a world frame failed");
            break;
        }
        ++i;
    }
    state.counters["world_faces"] = double(scene.faces());
    state.counters["polys_per_frame"] = double(CapturedPolygons(scene)) / kPathCameras;
}
BENCHMARK(BM_WorldRenderAlongPath)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same polygons, camera for camera, straight to the driver between the world brackets.
void BM_FlatRenderPolyExAlongPath(benchmark::State& state) {
    Scene& scene = Scene::Get();
    if (!scene.error().empty()) {
        state.SkipWithError(scene.error().c_str());
        return;
    }
    if (CapturedPolygons(scene) == 0) {
        state.SkipWithError("the render pass sent nothing through RenderPolyEx to replay");
        return;
    }
    DRV_Driver* driver = scene.engine()->Driver;
    const auto frame = [&](int i) {
        const kvTransform place = PathCamera(i % kPathCameras);
        kvCamera_SetTransform(scene.camera(), &place);
        bool ok = Engine::beginFrame(scene.engine(), nullptr, scene.camera(), float(i) / 60.0f);
        ok = ok && driver->BeginWorld() != 0;
        for (const Call& call : scene.captured()[std::size_t(i % kPathCameras)])
            driver->RenderPolyEx(call.vertices.data(), call.count, call.texture, call.lightmap, call.flags);
        return ok && driver->EndWorld() != 0 && kvEngine_EndFrame(scene.engine());
    };
    if (!frame(0)) {
        state.SkipWithError("a flat frame failed");
        return;
    }
    if (!benchcheck::FrameShowsDrawing(state, kWidth, kHeight, 0, kWorldShown)) return;
    int i = 0;
    for (auto _ : state) {
        if (!frame(i) || !testsupport::ReadOnePixel()) {
            state.SkipWithError("a flat frame failed");
            break;
        }
        ++i;
    }
    state.counters["polys_per_frame"] = double(CapturedPolygons(scene)) / kPathCameras;
}
BENCHMARK(BM_FlatRenderPolyExAlongPath)->Unit(benchmark::kMillisecond)->UseRealTime();

// --- the sorter: 80,000 queue slots (a triangle takes four: its vertices and the polygon's
// own) at random depths, sorted and drawn through the driver inside a frame, against
// std::stable_sort of the same depths.

constexpr int kSlots = 80000;
constexpr int kTriangles = kSlots / 4;
// The triangles are spread over the whole view of the first camera; half of the frame
// must show them or the room behind.
constexpr int kSorterShown = kWidth * kHeight / 2;

std::vector<float> Depths() {
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> depth(-4000.0f, -10.0f);
    std::vector<float> out(kTriangles);
    for (float& d : out) d = depth(random);
    return out;
}

// 20,000 triangles in front of the path's first camera, queued before the frame, sorted
// and drawn by the frame's world pass. The world alone at that camera is a frame of the
// first case.
void BM_SorterQueueAndDraw80000(benchmark::State& state) {
    Scene& scene = Scene::Get();
    if (!scene.error().empty()) {
        state.SkipWithError(scene.error().c_str());
        return;
    }
    const std::vector<float> depths = Depths();
    const kvTransform place = PathCamera(0);
    kvCamera_SetTransform(scene.camera(), &place);
    const kvVector3 eye = place.Translation;
    std::uint64_t queued = 0;
    const auto frame = [&] {
        for (int k = 0; k < kTriangles; ++k) {
            // Ahead along +x, spread over the view; the depth decides the order.
            const float x = eye.X + 20.0f + std::fmod(-depths[std::size_t(k)], 200.0f);
            const float y = eye.Y - 60.0f + float(k % 120), z = 16.0f + float((k / 120) % 80);
            const kvUserVertex triangle[3] = {{x, y, z, 0, 0, 255, 128, 64, 128, 0},
                                              {x, y + 4, z, 1, 0, 255, 128, 64, 128, 0},
                                              {x, y + 4, z + 4, 1, 1, 255, 128, 64, 128, 0}};
            queued += std::uint64_t(
                kvWorld_QueueUserPoly(scene.world(), triangle, 3, nullptr, kvUserPoly_Gouraud, 1, 1.0f));
        }
        return Engine::beginFrame(scene.engine(), scene.world(), scene.camera(), 0.0f) &&
               kvEngine_EndFrame(scene.engine());
    };
    if (!frame()) {
        state.SkipWithError("the frame failed");
        return;
    }
    if (!benchcheck::FrameShowsDrawing(state, kWidth, kHeight, 0, kSorterShown)) return;
    queued = 0;
    for (auto _ : state) {
        if (!frame() || !testsupport::ReadOnePixel()) {
            state.SkipWithError("the frame failed");
            break;
        }
    }
    state.counters["slots"] = kSlots;
    state.counters["queued_per_frame"] = state.iterations() ? double(queued) / double(state.iterations()) : 0.0;
}
BENCHMARK(BM_SorterQueueAndDraw80000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StableSort80000Depths(benchmark::State& state) {
    const std::vector<float> depths = Depths();
    std::vector<std::pair<float, int>> work(depths.size());
    for (auto _ : state) {
        for (std::size_t k = 0; k < depths.size(); ++k) work[k] = {depths[k], int(k)};
        // Far first, as the sorter draws them.
        std::stable_sort(work.begin(), work.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        benchmark::DoNotOptimize(work.data());
    }
    state.counters["slots"] = kSlots;
}
BENCHMARK(BM_StableSort80000Depths)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace worldrender_bench
