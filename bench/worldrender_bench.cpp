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
//
// Before timing, every camera of the path is drawn and read back: the world case skips
// unless each frame shows the rooms, the flat case unless its frame at each camera is
// the world case's. The world's light styles are set full on, as the world manager sets
// them for a world without weather: a style without a pattern is dark, and so is every
// lightmap of it.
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
#include "engine/World/light.h"
#include "engine/World/userpoly.h"
#include "engine/World/world.h"
#include "engine/World/worldrender.h"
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
// view: nineteen twentieths of each frame must show them (the few pixels left are where
// the doorways look far down the row).
constexpr int kWorldShown = kWidth * kHeight / 20 * 19;
// The flat case replays the world case's polygons through the same camera: its frame is
// the world case's, but for a pixel in a thousand on the edges.
constexpr int kFlatMatching = kWidth * kHeight / 1000 * 999;
constexpr int kFlatTolerance = 2;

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
        for (std::int32_t style : {0, 1}) {
            if (!kvWorld_SetLightStyle(world_, style, "z")) {
                error_ = "the light styles were refused";
                return;
            }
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

// One frame of the render pass at camera i of the path.
bool WorldFrame(Scene& scene, int i) {
    const kvTransform place = PathCamera(i % kPathCameras);
    kvCamera_SetTransform(scene.camera(), &place);
    return Engine::beginFrame(scene.engine(), scene.world(), scene.camera(), float(i) / 60.0f) &&
           kvEngine_EndFrame(scene.engine());
}

// The polygons the render pass sent at camera i, straight to the driver between the world
// brackets, with the driver's camera set as the render pass sets it.
bool FlatFrame(Scene& scene, int i) {
    DRV_Driver* driver = scene.engine()->Driver;
    const kvTransform place = PathCamera(i % kPathCameras);
    kvCamera_SetTransform(scene.camera(), &place);
    bool ok = Engine::beginFrame(scene.engine(), nullptr, scene.camera(), float(i) / 60.0f);
    Engine_SetDriverView(driver, scene.camera());
    World_SetDriverCamera(driver, scene.camera(), 1);
    ok = ok && driver->BeginWorld() != 0;
    for (const Call& call : scene.captured()[std::size_t(i % kPathCameras)])
        driver->RenderPolyEx(call.vertices.data(), call.count, call.texture, call.lightmap, call.flags);
    return ok && driver->EndWorld() != 0 && kvEngine_EndFrame(scene.engine());
}

void BM_WorldRenderAlongPath(benchmark::State& state) {
    Scene& scene = Scene::Get();
    if (!scene.error().empty()) {
        state.SkipWithError(scene.error().c_str());
        return;
    }
    int fewest = kWidth * kHeight;
    for (int i = 0; i < kPathCameras; ++i) {
        if (!WorldFrame(scene, i)) {
            state.SkipWithError("a world frame failed");
            return;
        }
        fewest = std::min(fewest, benchcheck::PixelsOffClear(kWidth, kHeight, 0));
    }
    if (!benchcheck::Enough(state, fewest, kWorldShown, kWidth * kHeight,
                            "differ from the clear colour at the emptiest camera of the path"))
        return;
    const auto frame = [&](int i) { return WorldFrame(scene, i); };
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
    int fewest = kWidth * kHeight;
    for (int i = 0; i < kPathCameras; ++i) {
        if (!WorldFrame(scene, i)) {
            state.SkipWithError("a world frame failed");
            return;
        }
        const std::vector<std::uint32_t> world = benchcheck::ReadFrame(kWidth, kHeight);
        if (!FlatFrame(scene, i)) {
            state.SkipWithError("a flat frame failed");
            return;
        }
        const int differing = benchcheck::PixelsDiffering(world, benchcheck::ReadFrame(kWidth, kHeight), kFlatTolerance);
        fewest = std::min(fewest, differing < 0 ? -1 : kWidth * kHeight - differing);
    }
    if (!benchcheck::Enough(state, fewest, kFlatMatching, kWidth * kHeight,
                            "match the render pass's frame at the worst camera of the path"))
        return;
    const auto frame = [&](int i) { return FlatFrame(scene, i); };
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
// own) at random depths, sorted and drawn through the driver inside a frame, against the
// same triangles put in order by std::stable_sort and drawn through the same driver word
// in the same frame, and against std::stable_sort of the depths alone.

constexpr int kSlots = 80000;
constexpr int kTriangles = kSlots / 4;
// The triangles stand in the first room from 20 units ahead of the path's first camera
// on, spread over its whole view; at half their opacity they change each pixel they
// cover, so nine tenths of the frame must change.
constexpr int kSorterChanged = kWidth * kHeight / 10 * 9;
// The sorter and the plain order draw the same triangles in the same order: their frames
// differ in a pixel in a thousand at most.
constexpr int kSortedMatching = kWidth * kHeight / 1000 * 999;
constexpr int kSortedTolerance = 2;

std::vector<float> Depths() {
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> depth(-4000.0f, -10.0f);
    std::vector<float> out(kTriangles);
    for (float& d : out) d = depth(random);
    return out;
}

// The 20,000 triangles, world space: ahead of eye along +x, spread over the view; the
// depth decides the order.
std::vector<kvUserVertex> SorterTriangles(const kvVector3& eye) {
    const std::vector<float> depths = Depths();
    std::vector<kvUserVertex> out;
    out.reserve(std::size_t(kTriangles) * 3);
    for (int k = 0; k < kTriangles; ++k) {
        const float x = eye.X + 20.0f + std::fmod(-depths[std::size_t(k)], 200.0f);
        const float y = eye.Y - 60.0f + float(k % 120), z = 16.0f + float((k / 120) % 80);
        out.push_back({x, y, z, 0, 0, 255, 128, 64, 128, 0});
        out.push_back({x, y + 4, z, 1, 0, 255, 128, 64, 128, 0});
        out.push_back({x, y + 4, z + 4, 1, 1, 255, 128, 64, 128, 0});
    }
    return out;
}

// The flags the sorter hands the driver for a queued polygon of user flags 1.
std::uint32_t SorterDriverFlags() { return 0x01u | User_DriverFlags(1 | 0x09); }

// The frame of the path's first camera with the triangles drawn by draw(), which runs
// after the world pass; the frame as read back, or empty.
template <class Draw>
std::vector<std::uint32_t> ReadSorterFrame(Draw draw) {
    if (!draw()) return {};
    return benchcheck::ReadFrame(kWidth, kHeight);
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
    const kvTransform place = PathCamera(0);
    kvCamera_SetTransform(scene.camera(), &place);
    const std::vector<kvUserVertex> triangles = SorterTriangles(place.Translation);
    std::uint64_t queued = 0;
    const auto frame = [&] {
        for (int k = 0; k < kTriangles; ++k)
            queued += std::uint64_t(kvWorld_QueueUserPoly(scene.world(), &triangles[std::size_t(k) * 3], 3, nullptr,
                                                          kvUserPoly_Gouraud, 1, 1.0f));
        return Engine::beginFrame(scene.engine(), scene.world(), scene.camera(), 0.0f) &&
               kvEngine_EndFrame(scene.engine());
    };
    const auto worldAlone = [&] {
        return Engine::beginFrame(scene.engine(), scene.world(), scene.camera(), 0.0f) &&
               kvEngine_EndFrame(scene.engine());
    };
    const std::vector<std::uint32_t> alone = ReadSorterFrame(worldAlone);
    const std::vector<std::uint32_t> sorted = ReadSorterFrame(frame);
    if (alone.empty() || sorted.empty()) {
        state.SkipWithError("the frame failed");
        return;
    }
    if (!benchcheck::Enough(state, benchcheck::PixelsDiffering(alone, sorted, 8), kSorterChanged, kWidth * kHeight,
                            "changed by the triangles"))
        return;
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

// The same frame with the triangles put in order in the bench: each moved into camera
// space with its depth the farthest of its corners, as the sorter measures it, the order
// std::stable_sort's, farthest first, and each drawn straight through the driver's user
// polygon word after the world pass.
void BM_StableSortedDrawnStraight80000(benchmark::State& state) {
    Scene& scene = Scene::Get();
    if (!scene.error().empty()) {
        state.SkipWithError(scene.error().c_str());
        return;
    }
    const kvTransform place = PathCamera(0);
    kvCamera_SetTransform(scene.camera(), &place);
    const std::vector<kvUserVertex> triangles = SorterTriangles(place.Translation);
    DRV_Driver* driver = scene.engine()->Driver;
    if (!driver->RenderUserPoly) {
        state.SkipWithError("the driver has no user polygon word");
        return;
    }
    const std::uint32_t flags = SorterDriverFlags();
    std::vector<DRV_PolyVertex> inCamera(triangles.size());
    std::vector<std::pair<float, int>> order(kTriangles);
    std::int64_t drawn = 0;
    const auto frame = [&] {
        if (!Engine::beginFrame(scene.engine(), scene.world(), scene.camera(), 0.0f)) return false;
        for (int k = 0; k < kTriangles; ++k) {
            float depth = 0.0f;
            for (int c = 0; c < 3; ++c) {
                const kvUserVertex& v = triangles[std::size_t(k) * 3 + std::size_t(c)];
                const kvVector3 at{v.X, v.Y, v.Z};
                kvVector3 p;
                kvCamera_TransformPoint(scene.camera(), &at, &p);
                depth = std::max(depth, std::sqrt(p.X * p.X + p.Y * p.Y + p.Z * p.Z));
                const std::uint32_t colour = std::uint32_t(v.Alpha) << 24 | std::uint32_t(v.Red) << 16 |
                                             std::uint32_t(v.Green) << 8 | std::uint32_t(v.Blue);
                inCamera[std::size_t(k) * 3 + std::size_t(c)] = {p.X, p.Y, p.Z, colour, v.U, v.V, 0.0f, 0.0f};
            }
            order[std::size_t(k)] = {depth, k};
        }
        // Farthest first; of two at one depth the later first, as the sorter draws them.
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) {
            return a.first > b.first || (a.first == b.first && a.second > b.second);
        });
        for (const auto& [depth, k] : order)
            drawn += driver->RenderUserPoly(&inCamera[std::size_t(k) * 3], 3, nullptr, nullptr, flags);
        if (driver->FlushBatch) driver->FlushBatch();
        return kvEngine_EndFrame(scene.engine());
    };
    // Its frame is the sorter's.
    const auto sorterFrame = [&] {
        for (int k = 0; k < kTriangles; ++k)
            kvWorld_QueueUserPoly(scene.world(), &triangles[std::size_t(k) * 3], 3, nullptr, kvUserPoly_Gouraud, 1,
                                  1.0f);
        return Engine::beginFrame(scene.engine(), scene.world(), scene.camera(), 0.0f) &&
               kvEngine_EndFrame(scene.engine());
    };
    const std::vector<std::uint32_t> sorted = ReadSorterFrame(sorterFrame);
    const std::vector<std::uint32_t> plain = ReadSorterFrame(frame);
    if (sorted.empty() || plain.empty()) {
        state.SkipWithError("the frame failed");
        return;
    }
    const int differing = benchcheck::PixelsDiffering(sorted, plain, kSortedTolerance);
    if (!benchcheck::Enough(state, differing < 0 ? -1 : kWidth * kHeight - differing, kSortedMatching,
                            kWidth * kHeight, "match the sorter's frame"))
        return;
    drawn = 0;
    for (auto _ : state) {
        if (!frame() || !testsupport::ReadOnePixel()) {
            state.SkipWithError("the frame failed");
            break;
        }
    }
    state.counters["slots"] = kSlots;
    state.counters["drawn_per_frame"] = state.iterations() ? double(drawn) / double(state.iterations()) : 0.0;
}
BENCHMARK(BM_StableSortedDrawnStraight80000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The depths alone put in order, without moving or drawing anything.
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
