// A body level of 2,000 faces on 30 bones (a grid of 40 x 25 quads, two materials): built
// into its hardware mesh and written to the cache, as the first run does, against reading
// that level file back, as every later run does. The driver words take the arrays and do
// nothing, so only the cache's own work is timed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "engine/Actor/body.h"
#include "engine/Actor/meshcache.h"
#include "engine/Engine/engine.h"
#include "tests/support/acceptingdriver.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"

namespace meshcache_bench {

// Both benchmarks work on a Fixture of their own, which fills vertex, normal and face arrays and
// points level 0 of a body at them. Prepare has to succeed before the timed loop, since it opens
// the cache and leaves the level file that Read needs. Build and Read then make the same call on
// the same body, differing only in the cache function. Setup and Prepare stay outside the timing.
constexpr int kColumns = 40, kRows = 25, kBones = 30;

struct Fixture {
    // Declared before the two members built from its path, and so destroyed after them.
    testfiles::TempFolder folder;
    testfiles::WorkingFolder inside{folder.path()};
    testfiles::ClientFolder client{folder.path()};
    testsupport::AcceptingDriver driver;
    kvEngine engine{};
    kvBody body{};
    std::vector<kvBodyVertex> vertices;
    std::vector<kvBodyNormal> normals;
    std::vector<kvBodyFace> faces;
    int mesh = 0;

    Fixture() {
        engine.Driver = &driver;
        for (int y = 0; y <= kRows; ++y)
            for (int x = 0; x <= kColumns; ++x) {
                // Spreads the columns over bones 0 to 29: column 0 gives 0 and column 40 gives 40
                // * 30 / 41 = 29. Dividing by kColumns alone would give 30 there, one past the
                // last bone.
                const auto bone = static_cast<std::int16_t>(x * kBones / (kColumns + 1));
                vertices.push_back({float(x), float(y), 0, float(x) / kColumns, float(y) / kRows, 0, bone});
                normals.push_back({0, float(x % 3) * 0.1f, 1, 0});
            }
        // Vertices were pushed row by row, 41 to a row, so at(0, 1) is 41. The highest index,
        // at(40, 25), is 1065 and fits 16 bits.
        auto at = [](int x, int y) { return static_cast<std::int16_t>(y * (kColumns + 1) + x); };
        for (int material = 0; material < 2; ++material)
            for (int y = material ? kRows / 2 : 0; y < (material ? kRows : kRows / 2); ++y)
                for (int x = 0; x < kColumns; ++x) {
                    const std::int16_t a = at(x, y), b = at(x + 1, y), c = at(x + 1, y + 1), d = at(x, y + 1);
                    const auto m = static_cast<std::int16_t>(material);
                    // One normal was pushed per vertex, so the same three indices serve both
                    // lists.
                    faces.push_back({{a, b, c}, {a, b, c}, m, 0});
                    faces.push_back({{a, c, d}, {a, c, d}, m, 0});
                }
        body.BoneCount = kBones;
        body.MaterialCount = 2;
        body.LevelCount = 1;
        kvBodyLevel& l = body.Levels[0];
        l.VertexCount = static_cast<std::int16_t>(vertices.size());
        // The level borrows the vectors' storage; growing a vector after this would leave its
        // pointer dangling.
        l.Vertices = vertices.data();
        l.NormalCount = static_cast<std::int16_t>(normals.size());
        l.Normals = normals.data();
        l.FaceCount = static_cast<std::int16_t>(faces.size());
        l.Faces = faces.data();
        body.HasKey = 1;
        body.Key = {1, 2, 3, 4};
    }
    // Runs before any member is destroyed, so the driver, the engine and the folder still exist
    // while the cache is freed.
    ~Fixture() { kvMeshCache_Free(); }

    bool Build() {
        std::int32_t count = 0;
        const std::uint16_t* palette = nullptr;
        return kvMeshCache_BuildLevel(&body, 0, &engine, &mesh, &count, &palette);
    }
    bool Read() {
        std::int32_t count = 0;
        const std::uint16_t* palette = nullptr;
        return kvMeshCache_ReadLevel(&body, 0, &engine, &mesh, &count, &palette);
    }
    // Opens the cache and puts the level file in it.
    bool Prepare() {
        std::int32_t count = 0;
        const std::uint16_t* palette = nullptr;
        return kvMeshCache_GetMesh(&body, 0, &engine, &mesh, &count, &palette) && kvMeshCache_HasLevel(&body, 0);
    }
};

void BM_BuildAndWriteLevel(benchmark::State& state) {
    Fixture f;
    if (!f.Prepare()) {
        state.SkipWithError("no cache");
        return;
    }
    for (auto _ : state) {
        if (!f.Build()) {
            state.SkipWithError("build failed");
            // SkipWithError does not leave the loop by itself.
            break;
        }
    }
    state.counters["faces"] = double(f.faces.size());
}
BENCHMARK(BM_BuildAndWriteLevel)->Unit(benchmark::kMillisecond);

void BM_ReadLevel(benchmark::State& state) {
    Fixture f;
    if (!f.Prepare()) {
        state.SkipWithError("no cache");
        return;
    }
    for (auto _ : state) {
        if (!f.Read()) {
            state.SkipWithError("read failed");
            break;
        }
    }
    state.counters["faces"] = double(f.faces.size());
}
BENCHMARK(BM_ReadLevel)->Unit(benchmark::kMillisecond);

}  // namespace meshcache_bench
