// Sixteen psi casters' charge visuals (the three charge styles at power level 1, as a
// power builds them) updated every frame: their polygons go through the frame's queue
// and the sorter, against the same polygons handed to the queue ready-made. Reports the
// time per caster frame and the vertices each caster queues (the frame's queue holds
// 81,920 in all).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "engine/Engine/camera.h"
#include "engine/Engine/ram.h"
#include "engine/World/userpoly.h"
#include "host/hostcontext.h"
#include "platform/crt/crt.h"
#include "tests/support/recordingdriver.h"
#include "tests/support/testengine.h"
#include "worldactor/weapon/psi/psigfxeffect.h"

namespace {

constexpr int kCasters = 16;
constexpr float kDt = 1.0f / 60.0f;
constexpr float kColour[4] = {120.0f, 180.0f, 255.0f, 255.0f};

struct Queued {
    std::vector<kvUserVertex> vertices;
    std::int32_t kind;
    float scale;
};

std::int32_t Capture(void* user, const kvUserVertex* v, std::int32_t count, kvBitmap*, std::int32_t kind,
                     std::int32_t, float scale) {
    static_cast<std::vector<Queued>*>(user)->push_back({std::vector<kvUserVertex>(v, v + count), kind, scale});
    return 1;
}

std::int32_t DrawNothing(const void*, std::int32_t, DRV_THandle*, const void*, std::uint32_t) { return 1; }

struct Scene {
    HOSTCONTEXT context{};
    PSIANCHOR hands[kCasters];
    std::vector<std::unique_ptr<PSIGFXEFFECT>> visuals;
    testsupport::RecordingDriver driver;
    testsupport::TestEngine engine{&driver};
    kvCamera* camera = nullptr;
    kvTransform view{};
    std::vector<Queued> frame;  // one frame's polygons, as the visuals queue them
    std::size_t vertices = 0;

    Scene() {
        context.effectsOn = 1;
        crt::srand(1);
        const kvRect rect{0, 799, 0, 599};
        camera = kvCamera_Create(std::numbers::pi_v<float> / 2, &rect);
        kvTransform_SetIdentity(&view);
        kvCamera_SetTransform(camera, &view);
        driver.RenderUserPoly = DrawNothing;
        User_EngineInit(engine.get());
        for (int i = 0; i < kCasters; ++i) {
            hands[i].position = {static_cast<float>(i % 4) * 40.0f - 60.0f, static_cast<float>(i / 4) * 30.0f - 45.0f,
                                 -250.0f};
            HOSTCONTEXT* c = &context;
            const PSIANCHOR* a = &hands[i];
            switch (i % 3) {
            case 0:
                visuals.emplace_back(new PSICHARGESPHERE(c, nullptr, a, kColour, 1.3f, 1.0f, 0.5f, true));
                visuals.emplace_back(
                    new PSICHARGESOURCE(c, nullptr, a, kColour, 1.0f, 15.0f, 0.5f, 0.02f, 1.9f, 0.008f, 6, true));
                break;
            default: {
                const float size = i % 3 == 1 ? 1.4f : 1.8f;
                visuals.emplace_back(new PSICHARGESPHERE(c, nullptr, a, kColour, 1.3f, size, 0.5f, true));
                visuals.emplace_back(new PSILIGHTNINGSPHERE(c, nullptr, a, kColour, 1.6f, i % 3 == 1 ? 3.0f : 6.0f,
                                                            0.6f, 1.0f, 0.2f, true));
                visuals.emplace_back(new PSICHARGERAY(c, nullptr, a, kColour, 1.2f, 60.0f, 1.0f, 5.0f, 2, true));
                break;
            }
            }
        }
        // Well into the charge, where every spark has shown; then one frame as queued.
        for (int i = 0; i < 120; ++i) Step(nullptr);
        PSIGFXEFFECT::SetPolySink(Capture, &frame);
        Update();
        PSIGFXEFFECT::SetPolySink(nullptr, nullptr);
        User_RenderSortedPolys(engine.get(), &driver, camera);
        for (const Queued& q : frame) vertices += q.vertices.size();
    }
    ~Scene() {
        visuals.clear();
        User_EngineShutdown(engine.get());
        Ram_FreeAndNull(&camera);
    }
    void Update() {
        for (auto& v : visuals) v->Update(kDt, view);
    }
    // One frame: the visuals (or the ready-made polygons), then the sorter.
    void Step(const std::vector<Queued>* readyMade) {
        if (readyMade) {
            for (const Queued& q : *readyMade)
                kvWorld_QueueUserPoly(nullptr, q.vertices.data(), static_cast<std::int32_t>(q.vertices.size()), nullptr,
                                      q.kind, PSIGFXEFFECT::PolyFlags, q.scale);
        } else {
            Update();
        }
        User_RenderSortedPolys(engine.get(), &driver, camera);
    }
};

void Report(benchmark::State& state, const Scene& scene) {
    state.SetItemsProcessed(state.iterations() * kCasters);
    state.counters["vertices_per_caster"] = static_cast<double>(scene.vertices) / kCasters;
    state.counters["budget_share"] = static_cast<double>(scene.vertices) / MAX_FAST_SORT_POLY_VERTS;
}

void BM_PsiChargeVisuals(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) scene.Step(nullptr);
    Report(state, scene);
}
BENCHMARK(BM_PsiChargeVisuals);

// The reference: the same polygons copied into the queue and sorted, nothing computed.
void BM_ReadyMadePolygons(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) scene.Step(&scene.frame);
    Report(state, scene);
}
BENCHMARK(BM_ReadyMadePolygons);

}  // namespace
