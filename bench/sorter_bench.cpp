// Sorting and drawing a full frame's queue (80,000 slots: 20,000 triangles at scattered
// depths) through the sorter, against the same depths put in order by std::stable_sort
// and drawn through the same driver word. Before timing, each case checks that both draw
// the triangles in the same order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

#include "engine/Engine/camera.h"
#include "engine/Engine/ram.h"
#include "engine/World/userpoly.h"
#include "tests/support/recordingdriver.h"
#include "tests/support/testengine.h"

namespace {

constexpr int kTriangles = MAX_FAST_SORT_POLY_VERTS / 4;

struct DriverVertex {
    float X, Y, Z;
    std::uint32_t Colour;
    float U, V, LightU, LightV;
};

std::int64_t g_drawn = 0;
float g_sink = 0.0f;
// The order of the draws: each draw's first depth folded into a hash that changes with it.
std::uint64_t g_order = 0;

std::int32_t CountUserPoly(const void* vertices, std::int32_t count, DRV_THandle*, const void*, std::uint32_t) {
    g_drawn += count;
    const float z = static_cast<const DriverVertex*>(vertices)[0].Z;
    g_sink += z;
    std::uint32_t bits = 0;
    std::memcpy(&bits, &z, sizeof bits);
    g_order = g_order * 1099511628211u + bits;
    return 1;
}

struct Fixture {
    testsupport::RecordingDriver driver;
    testsupport::TestEngine engine{&driver};
    kvCamera* camera = nullptr;
    std::vector<kvUserVertex> vertices;  // three per triangle, world space

    Fixture() {
        driver.RenderUserPoly = CountUserPoly;
        const kvRect view{0, 799, 0, 599};
        camera = kvCamera_Create(1.6f, &view);
        kvTransform t;
        kvTransform_SetIdentity(&t);
        t.Translation = {10.0f, 20.0f, 30.0f};
        kvCamera_SetTransform(camera, &t);
        std::mt19937 random(4242);
        std::uniform_real_distribution<float> spread(-500.0f, 500.0f);
        std::uniform_real_distribution<float> depth(5.0f, 3000.0f);
        for (int i = 0; i < kTriangles; ++i) {
            const float x = spread(random), y = spread(random), z = -depth(random);
            for (int k = 0; k < 3; ++k) {
                kvUserVertex v{};
                v.X = x + static_cast<float>(k);
                v.Y = y + static_cast<float>(k == 2);
                v.Z = z;
                v.Red = v.Green = v.Blue = 200.0f;
                v.Alpha = 128.0f;
                vertices.push_back(v);
            }
        }
        User_EngineInit(engine.get());
    }
    ~Fixture() {
        User_EngineShutdown(engine.get());
        Ram_FreeAndNull(&camera);
    }
};

Fixture& Shared() {
    static Fixture fixture;
    return fixture;
}

void SorterFrame(Fixture& f) {
    for (int i = 0; i < kTriangles; ++i)
        kvWorld_QueueUserPoly(nullptr, &f.vertices[static_cast<std::size_t>(i) * 3], 3, nullptr, kvUserPoly_Gouraud,
                              0x20, 1.0f);
    User_RenderSortedPolys(f.engine.get(), &f.driver, f.camera);
}

// The same work with the order from std::stable_sort: copy, depth, sort, draw.
struct PlainFrame {
    std::vector<kvUserVertex> copied;
    std::vector<float> depths = std::vector<float>(kTriangles);
    std::vector<std::int32_t> order = std::vector<std::int32_t>(kTriangles);

    void operator()(Fixture& f) {
        copied.resize(f.vertices.size());  // made on the first frame only
        std::copy(f.vertices.begin(), f.vertices.end(), copied.begin());
        for (int i = 0; i < kTriangles; ++i) {
            float deepest = 0.0f;
            for (int k = 0; k < 3; ++k) {
                kvUserVertex& v = copied[static_cast<std::size_t>(i) * 3 + static_cast<std::size_t>(k)];
                const kvVector3 world{v.X, v.Y, v.Z};
                kvVector3 c{};
                kvCamera_TransformPoint(f.camera, &world, &c);
                v.X = c.X;
                v.Y = c.Y;
                v.Z = c.Z;
                deepest = std::max(deepest, std::sqrt(c.X * c.X + c.Y * c.Y + c.Z * c.Z));
            }
            depths[static_cast<std::size_t>(i)] = deepest;
        }
        std::iota(order.begin(), order.end(), 0);
        // Farthest first; of two at one depth the later first, as the sorter draws them.
        std::stable_sort(order.begin(), order.end(), [&](std::int32_t a, std::int32_t b) {
            const float da = depths[static_cast<std::size_t>(a)], db = depths[static_cast<std::size_t>(b)];
            return da > db || (da == db && a > b);
        });
        for (const std::int32_t i : order) {
            DriverVertex out[3];
            for (int k = 0; k < 3; ++k) {
                const kvUserVertex& v = copied[static_cast<std::size_t>(i) * 3 + static_cast<std::size_t>(k)];
                out[k] = {v.X, v.Y, v.Z, 0x80C8C8C8u, v.U, v.V, 0.0f, 0.0f};
            }
            f.driver.RenderUserPoly(out, 3, nullptr, nullptr, 0x2B);
        }
    }
};

// True when the sorter and the plain order draw every triangle, in the same order.
bool SameOrder(Fixture& f) {
    g_drawn = 0;
    g_order = 0;
    SorterFrame(f);
    const std::uint64_t sorter = g_order;
    const bool all = g_drawn == 3 * kTriangles;
    g_drawn = 0;
    g_order = 0;
    PlainFrame plain;
    plain(f);
    return all && g_drawn == 3 * kTriangles && g_order == sorter;
}

template <class Frame>
void Run(benchmark::State& state, Frame frame) {
    Fixture& f = Shared();
    if (!SameOrder(f)) {
        state.SkipWithError("the sorter and the plain order draw different triangles or orders");
        return;
    }
    for (auto _ : state) {
        g_drawn = 0;
        frame(f);
        if (g_drawn != 3 * kTriangles) {
            state.SkipWithError("not every triangle was drawn");
            break;
        }
    }
    benchmark::DoNotOptimize(g_sink);
    state.SetItemsProcessed(state.iterations() * kTriangles);
}

void BM_SorterQueueSortDraw(benchmark::State& state) { Run(state, SorterFrame); }
BENCHMARK(BM_SorterQueueSortDraw)->Unit(benchmark::kMillisecond);

void BM_StableSortQueueSortDraw(benchmark::State& state) { Run(state, PlainFrame{}); }
BENCHMARK(BM_StableSortQueueSortDraw)->Unit(benchmark::kMillisecond);

}  // namespace
