// The driver's lightmap callback over 1,000 faces of 16 x 16 texels: building each lightmap
// from two light styles and four dynamic lights, against the same arithmetic written
// plainly over the same arrays (checked to give the callback's texels), and against
// handing back the stored lightmaps of the same faces unchanged. The engine's counters of lightmaps built and dynamic lights
// added tell each case whether it did the work its name says.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/Engine/engine.h"
#include "engine/World/light.h"
#include "engine/World/world.h"

namespace {

// Each benchmark owns a LightmapFixture, which makes one world, points it at flat faces held in
// the fixture's own arrays and hands world, data and engine to the light code. Prepare then sets
// the surfaces so that Light_SetupLightmap either has to build or can return what it holds. Run
// times that call and afterwards compares the engine's counts with the expected work.
// PlainLightmap reads the same fixture, and its benchmark compares it with the callback on every
// face before its own timing starts.
constexpr int kFaces = 1000;
constexpr int kSide = 16;
constexpr int kTexels = kSide * kSide;

// The world and bsp keep raw pointers into this object's members, so a fixture has to stay where
// it was constructed and its vectors must not grow after the constructor. When the world cannot be
// made the constructor returns early, and ok() tells the caller.
struct LightmapFixture {
    kvWorld* world = nullptr;
    std::unique_ptr<kvEngine> engine = std::make_unique<kvEngine>();
    GFX_Plane plane{{0, 0, 1}, 0.0f, 2};
    GFX_TexInfo tex{};
    std::vector<GFX_Face> faces;
    std::vector<std::uint8_t> lightData;
    KBSP_Data bsp{};

    LightmapFixture() {
        world = kvWorld_WorldCreate(nullptr, 0);
        if (!world || !world->Lights) return;
        tex.Vecs[0] = {1, 0, 0};
        tex.Vecs[1] = {0, 1, 0};
        faces.assign(kFaces, GFX_Face{});
        for (int f = 0; f < kFaces; ++f) {
            GFX_Face& face = faces[static_cast<size_t>(f)];
            face.PlaneNum = 0;
            face.TexInfo = 0;
            face.LWidth = kSide;
            face.LHeight = kSide;
            // A face takes one leading byte and two maps of 768 bytes, 1537 in all, so face 2
            // starts at offset 3074. PlainLightmap skips the leading byte with LightOfs + 1.
            face.LightOfs = static_cast<std::int32_t>(lightData.size());
            face.LTypes[0] = 0;
            face.LTypes[1] = 1;
            face.LTypes[2] = face.LTypes[3] = 255;
            lightData.push_back(0);
            for (int i = 0; i < 2 * kTexels * 3; ++i) lightData.push_back(static_cast<std::uint8_t>((f * 7 + i * 13) & 0xFF));
        }
        bsp.GFXPlanes = &plane;
        bsp.NumGFXPlanes = 1;
        bsp.GFXTexInfo = &tex;
        bsp.NumGFXTexInfo = 1;
        bsp.GFXFaces = faces.data();
        bsp.NumGFXFaces = kFaces;
        // The pointer is taken only after the last push_back, because growing the vector could
        // move its bytes.
        bsp.GFXLightData = lightData.data();
        bsp.NumGFXLightData = static_cast<std::int32_t>(lightData.size());
        world->BSPData = &bsp;

        world->Surfaces.assign(kFaces, WorldSurface{});
        for (int f = 0; f < kFaces; ++f) {
            WorldSurface& s = world->Surfaces[static_cast<size_t>(f)];
            s.Lightmap.Width = kSide;
            s.Lightmap.Height = kSide;
            s.Lightmap.FaceIndex = f;
            s.Lightmap.OriginU = (f % 8) * 16;
            // Steps and scales are fixed point with ten fraction bits: 16 * 1024 is 16 world units
            // for each texel, which agrees with ColumnStep and RowStep.
            s.SStep = s.TStep = 16 * 1024;
            s.SScale = s.TScale = 1024;
            s.ColumnStep = {16, 0, 0};
            s.RowStep = {0, 16, 0};
            s.Origin = {0, 0, 1};
        }
        kvWorld_SetLightStyle(world, 0, "m");
        kvWorld_SetLightStyle(world, 1, "z");
        Light_StyleStep(world);
        Light_StyleStep(world);
        const kvVector3 positions[4] = {{64, 64, 8}, {32, 200, 16}, {200, 20, 4}, {128, 128, 30}};
        const float colour[4] = {180, 120, 60, 255};
        // The lights stand 4 to 30 units above the plane with radius 150, so each keeps a reach of
        // 120 to 146 on it. A light that could not be added is passed over here and shows up in
        // ok() as a count other than four.
        for (const kvVector3& p : positions) {
            DynamicLight* light = kvWorld_AddLight(world);
            if (light) kvWorld_SetLightAttributes(world, light, &p, colour, 150.0f, 0);
        }
        // Light_SetupLightmap receives only a surface and a flag, so the data, world and engine it
        // works with have to be set beforehand.
        Light_SetKBSP(&bsp);
        Light_SetWorld(world);
        Light_SetEngine(engine.get());
    }
    ~LightmapFixture() {
        Light_SetKBSP(nullptr);
        Light_SetWorld(nullptr);
        Light_SetEngine(nullptr);
        if (!world) return;
        // The world gets its own data back before it is freed, so that kvWorld_Free does not find
        // the fixture's bsp, whose arrays belong to the vectors here.
        world->BSPData = &world->BSP->Data;
        kvWorld_Free(world);
    }
    bool ok() const { return world && world->Lights && world->Lights->NumActive == 4; }

    // Built: styled surfaces marked by all four lights this frame. Stored: neither.
    void Prepare(bool built) {
        for (WorldSurface& s : world->Surfaces) {
            s.Flags = built ? WorldSurface_HasStyles : 0;
            // A frame number one behind the current one makes the light mark stale, so the stored
            // case has neither styles nor lights to apply.
            s.DLightFrame = built ? world->CurrentFrame : world->CurrentFrame - 1;
            s.DLightMask = built ? 0xF : 0;
        }
        for (GFX_Face& f : faces) f.LTypes[3] = 255;
    }
};

void Run(benchmark::State& state, bool built) {
    LightmapFixture fixture;
    if (!fixture.ok()) {
        state.SkipWithError("the world could not be made");
        return;
    }
    fixture.Prepare(built);
    // References into the engine's statistics, cleared after the setup so that they count the
    // timed loop alone.
    std::int32_t& builtCount = fixture.engine->Statistics[8];
    std::int32_t& addedCount = fixture.engine->Statistics[9];
    builtCount = addedCount = 0;
    std::int32_t changed = 0;
    for (auto _ : state) {
        for (WorldSurface& s : fixture.world->Surfaces) {
            Light_SetupLightmap(&s, &changed);
            benchmark::DoNotOptimize(s.Lightmap.Luxels);
            benchmark::DoNotOptimize(changed);
        }
        benchmark::ClobberMemory();
    }
    const std::int64_t faces = state.iterations() * kFaces;
    // For 10 iterations the built case must show 10,000 lightmaps and 40,000 added lights; the
    // stored case must show zero for both.
    if (builtCount != (built ? faces : 0) || addedCount != (built ? 4 * faces : 0))
        state.SkipWithError(built ? "a lightmap was not built with its four lights" : "a stored lightmap was rebuilt");
    state.SetItemsProcessed(state.iterations() * kFaces * kTexels);
    state.counters["texels"] = benchmark::Counter(double(state.iterations()) * kFaces * kTexels, benchmark::Counter::kIsRate);
    state.counters["faces"] = benchmark::Counter(double(state.iterations()) * kFaces, benchmark::Counter::kIsRate);
}

// One face's lightmap as the callback builds it, written out: the two styles' maps scaled
// by their intensities, each light's falloff over the texels, the sum shifted to bytes.
void PlainLightmap(const LightmapFixture& f, int index, std::int32_t* sum, std::uint8_t* out) {
    const GFX_Face& face = f.faces[std::size_t(index)];
    const WorldSurface& s = f.world->Surfaces[std::size_t(index)];
    const std::uint8_t* maps = f.lightData.data() + face.LightOfs + 1;
    const kvWorld_Lights& lights = *f.world->Lights;
    const std::int32_t first = lights.StyleIntensity[face.LTypes[0]], second = lights.StyleIntensity[face.LTypes[1]];
    for (int c = 0; c < kTexels * 3; ++c) sum[c] = first * maps[c] + second * maps[kTexels * 3 + c];
    for (const DynamicLight& light : lights.Lights) {
        if (!light.Active) continue;
        const float toPlane = light.Pos.X * f.plane.Normal.X + light.Pos.Y * f.plane.Normal.Y +
                              light.Pos.Z * f.plane.Normal.Z - f.plane.Dist;
        // The radius left over on the plane: the light at height 8 with radius 150 reaches 142
        // units from the point below it.
        const float reach = light.Radius - std::fabs(toPlane);
        if (!(reach > 0.0f)) continue;
        const auto along = [&](const kvVector3& axis) {
            return std::int32_t(light.Pos.X * axis.X + light.Pos.Y * axis.Y + light.Pos.Z * axis.Z);
        };
        const std::int32_t r = std::int32_t(reach);
        // Distance from the light to the first row in 1/1024 units; each row takes off one step.
        // For the light at (64, 64) and face 0, row 4 gives 65536 - 4 * 16384 = 0.
        std::int32_t u = (along(f.tex.Vecs[1]) - s.Lightmap.OriginV) * s.TScale;
        std::int32_t* texel = sum;
        for (int row = 0; row < kSide; ++row, u -= s.TStep) {
            const std::int32_t a = std::abs(u >> 10);
            std::int32_t v = (along(f.tex.Vecs[0]) - s.Lightmap.OriginU) * s.SScale;
            // The texel pointer advances in the loop header, so a texel skipped as out of reach
            // still moves it on.
            for (int column = 0; column < kSide; ++column, v -= s.SStep, texel += 3) {
                const std::int32_t b = std::abs(v >> 10);
                // Distance without a square root: the longer side plus half the shorter. Sides of
                // 64 and 64 give 96, so a reach of 142 leaves 46 to multiply the light's colour.
                const std::int32_t d = std::max(a, b) + (std::min(a, b) >> 1);
                if (d >= r) continue;
                for (int c = 0; c < 3; ++c) texel[c] += (r - d) * light.IntColour[c];
            }
        }
    }
    // The clamp comes last, after styles and lights are added at full precision: a sum of 70,000
    // shifts to 273 and is stored as 255.
    for (int c = 0; c < kTexels * 3; ++c) out[c] = std::uint8_t(std::clamp(sum[c] >> 8, 0, 255));
}

void BM_LightmapBuiltTwoStylesFourLights(benchmark::State& state) { Run(state, true); }
void BM_LightmapStoredUnchanged(benchmark::State& state) { Run(state, false); }

void BM_LightmapPlainTwoStylesFourLights(benchmark::State& state) {
    LightmapFixture fixture;
    if (!fixture.ok()) {
        state.SkipWithError("the world could not be made");
        return;
    }
    std::vector<std::int32_t> sum(kTexels * 3);
    std::vector<std::uint8_t> out(kTexels * 3);
    // The same texels as the callback's, face for face.
    fixture.Prepare(true);
    for (int f = 0; f < kFaces; ++f) {
        WorldSurface& s = fixture.world->Surfaces[std::size_t(f)];
        std::int32_t changed = 0;
        Light_SetupLightmap(&s, &changed);
        PlainLightmap(fixture, f, sum.data(), out.data());
        // The null test comes first because the comparison reads 768 bytes from Luxels. One
        // differing byte ends the benchmark before anything is timed.
        if (!s.Lightmap.Luxels || !std::equal(out.begin(), out.end(), static_cast<const std::uint8_t*>(s.Lightmap.Luxels))) {
            state.SkipWithError("the plain lightmap is not the callback's");
            return;
        }
    }
    for (auto _ : state) {
        for (int f = 0; f < kFaces; ++f) {
            PlainLightmap(fixture, f, sum.data(), out.data());
            benchmark::DoNotOptimize(out.data());
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFaces * kTexels);
    state.counters["texels"] = benchmark::Counter(double(state.iterations()) * kFaces * kTexels, benchmark::Counter::kIsRate);
    state.counters["faces"] = benchmark::Counter(double(state.iterations()) * kFaces, benchmark::Counter::kIsRate);
}

BENCHMARK(BM_LightmapBuiltTwoStylesFourLights);
BENCHMARK(BM_LightmapPlainTwoStylesFourLights);
BENCHMARK(BM_LightmapStoredUnchanged);

}  // namespace
