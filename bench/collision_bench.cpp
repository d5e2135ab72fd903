// Rays and boxes through kvWorld_Collision in the sample world and in a generated world of
// about 10,000 faces (a grid of rooms with doorways and pillars), against the bare tree walk
// of Collision_SegmentHitsSolid over the same segments. Every case runs in the same process.
//
// Method: 1,000,000 segments per world are drawn once from a fixed seed: a start anywhere
// in the level's box and an end up to 300 units away in a random direction. Each iteration
// is one query on the next segment; the ray and box figures against the segment test's
// show what the model loop, the box expansion and the leaf sides cost over the walk alone.
// KELVARA_BENCH_SHORT=1 runs 100,000 queries per case instead of 1,000,000. The segment
// walk counts a start inside solid as a hit, the ray query does not: their hit shares differ.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/World/collision.h"
#include "engine/World/kbsp.h"
#include "engine/World/world.h"
#include "tests/support/animfiles.h"
#include "tests/support/buildpaths.h"
#include "tools/mkworld/worldcompiler.h"
#include "tools/mkworld/worldsource.h"

namespace collision_bench {

constexpr int kSegments = 1000000;
constexpr int kRooms = 17;
constexpr int kRoom = 256;
constexpr int kWall = 16;
constexpr int kPitch = kRoom + kWall;

// The render bench's grid of rooms, as source text for the world compiler.
std::string GridSource() {
    std::ostringstream s;
    s << "texture wall gfx/bench/wall.bmp 64 64\n";
    const int size = kRooms * kPitch + kWall;
    s << "area 1 0 0 0 " << size << " " << size << " 128\n";
    const auto box = [&s](int x0, int y0, int z0, int x1, int y1, int z1) {
        s << "brush 0 solid " << x0 << " " << y0 << " " << z0 << " " << x1 << " " << y1 << " " << z1;
        for (int f = 0; f < 6; ++f) s << " wall";
        s << "\n";
    };
    for (int i = 0; i < kRooms; ++i) {
        for (int j = 0; j < kRooms; ++j) {
            const int x = kWall + i * kPitch, y = kWall + j * kPitch;
            box(x - kWall, y - kWall, -16, x + kRoom + kWall, y + kRoom + kWall, 0);
            box(x - kWall, y - kWall, 128, x + kRoom + kWall, y + kRoom + kWall, 144);
            const int door0 = kRoom / 2 - 32, door1 = kRoom / 2 + 32;
            if (i > 0) {
                box(x - kWall, y, 0, x, y + door0, 128);
                box(x - kWall, y + door1, 0, x, y + kRoom, 128);
                box(x - kWall, y + door0, 96, x, y + door1, 128);
            } else {
                box(x - kWall, y, 0, x, y + kRoom, 128);
            }
            if (j > 0) {
                box(x, y - kWall, 0, x + door0, y, 128);
                box(x + door1, y - kWall, 0, x + kRoom, y, 128);
                box(x + door0, y - kWall, 96, x + door1, y, 128);
            } else {
                box(x, y - kWall, 0, x + kRoom, y, 128);
            }
            box(x - kWall, y - kWall, 0, x, y, 128);
            if (i == kRooms - 1) box(x + kRoom, y - kWall, 0, x + kRoom + kWall, y + kRoom + kWall, 128);
            if (j == kRooms - 1) box(x - kWall, y + kRoom, 0, x + kRoom + kWall, y + kRoom + kWall, 128);
            for (int p = 0; p < 4; ++p) {
                const int px = x + (p % 2 ? 176 : 64), py = y + (p / 2 ? 176 : 64);
                box(px, py, 0, px + 16, py + 16, 128);
            }
        }
    }
    return s.str();
}

struct Segment {
    kvVector3 a, b;
};

class Scene {
public:
    explicit Scene(const std::string& source, const char* name) {
        try {
            bytes_ = worldcompiler::CompileWorld(worldsource::ParseSource(source, name));
        } catch (const std::exception& e) {
            error_ = std::string(name) + " did not compile: " + e.what();
            return;
        }
        {
            // Faces are kept only by a load for drawing: count them there.
            animfiles::Reader drawn(bytes_);
            KBSP_Data data{};
            if (KBSP_LoadKBSPFile(drawn.get(), &data, 1)) faces_ = data.NumGFXFaces;
            KBSP_Free(&data);
        }
        animfiles::Reader file(bytes_);
        world_ = kvWorld_WorldCreate(file.get(), 0);
        if (!world_) {
            error_ = std::string(name) + " did not load";
            return;
        }
        const kvWorld_Model& level = world_->BSP->Models[0];
        std::mt19937 random(1234);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        segments_.reserve(kSegments);
        for (int i = 0; i < kSegments; ++i) {
            const kvVector3 a{level.Mins.X + unit(random) * (level.Maxs.X - level.Mins.X),
                              level.Mins.Y + unit(random) * (level.Maxs.Y - level.Mins.Y),
                              level.Mins.Z + unit(random) * (level.Maxs.Z - level.Mins.Z)};
            kvVector3 d{unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.5f};
            const float len = std::sqrt(d.X * d.X + d.Y * d.Y + d.Z * d.Z) + 1e-6f;
            const float reach = 300.0f * unit(random);
            segments_.push_back({a, {a.X + d.X / len * reach, a.Y + d.Y / len * reach, a.Z + d.Z / len * reach}});
        }
    }
    ~Scene() { kvWorld_Free(world_); }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    const std::string& error() const { return error_; }
    kvWorld* world() const { return world_; }
    const std::vector<Segment>& segments() const { return segments_; }
    std::int32_t faces() const { return faces_; }

private:
    std::string bytes_;
    std::string error_;
    kvWorld* world_ = nullptr;
    std::int32_t faces_ = 0;
    std::vector<Segment> segments_;
};

std::string SampleSource() {
    std::ifstream in(testfiles::SourceDir() + "/data/worlds/test.bsp.txt", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

Scene& Sample() {
    static Scene scene(SampleSource(), "sample");
    return scene;
}

Scene& Grid() {
    static Scene scene(GridSource(), "grid");
    return scene;
}

int Queries() {
    const char* shortRun = std::getenv("KELVARA_BENCH_SHORT");
    return shortRun && *shortRun && *shortRun != '0' ? kSegments / 10 : kSegments;
}

enum class Kind { Ray, Box, Segment };

void Run(benchmark::State& state, Scene& scene, Kind kind) {
    if (!scene.error().empty()) {
        state.SkipWithError(scene.error().c_str());
        return;
    }
    const std::vector<Segment>& segments = scene.segments();
    const kvVector3 mins{-16, -16, -16}, maxs{16, 16, 16};
    std::size_t next = 0;
    std::int64_t hits = 0;
    for (auto _ : state) {
        const Segment& s = segments[next];
        next = next + 1 == segments.size() ? 0 : next + 1;
        bool hit = false;
        kvCollisionInfo info;
        switch (kind) {
            case Kind::Ray:
                hit = kvWorld_Collision(scene.world(), nullptr, nullptr, &s.a, &s.b, Collision_SolidMask, 2, ~0u,
                                        nullptr, nullptr, &info);
                break;
            case Kind::Box:
                hit = kvWorld_Collision(scene.world(), &mins, &maxs, &s.a, &s.b, Collision_SolidMask, 2, ~0u, nullptr,
                                        nullptr, &info);
                break;
            case Kind::Segment:
                hit = Collision_SegmentHitsSolid(&s.a, &s.b, 0, scene.world());
                break;
        }
        hits += hit;
        benchmark::DoNotOptimize(hit);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit_share"] = state.iterations() ? double(hits) / double(state.iterations()) : 0.0;
    state.counters["faces"] = scene.faces();
}

void Register() {
    const int n = Queries();
    struct Case {
        const char* name;
        Scene& (*scene)();
        Kind kind;
    } cases[] = {
        {"Sample/Ray", Sample, Kind::Ray},   {"Sample/Box", Sample, Kind::Box},
        {"Sample/SegmentWalk", Sample, Kind::Segment}, {"Grid/Ray", Grid, Kind::Ray},
        {"Grid/Box", Grid, Kind::Box},       {"Grid/SegmentWalk", Grid, Kind::Segment},
    };
    for (const Case& c : cases) {
        Scene& (*scene)() = c.scene;
        const Kind kind = c.kind;
        benchmark::RegisterBenchmark(c.name, [scene, kind](benchmark::State& state) { Run(state, scene(), kind); })
            ->Iterations(n)
            ->Unit(benchmark::kNanosecond);
    }
}

const int kRegistered = (Register(), 0);

}  // namespace collision_bench
