// Sixteen psi casters' charge visuals (the three charge styles at power level 1, as a
// power builds them) updated every frame: their polygons go through the frame's queue
// and the sorter, against the same polygons handed to the queue ready-made. Reports the
// time per caster frame and the vertices each caster queues (the frame's queue holds
// 81,920 in all).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/psiframe.h"
#include "worldactor/weapon/psi/psigfxeffect.h"

namespace {

using psibench::kDt;
constexpr int kCasters = 16;
constexpr float kColour[4] = {120.0f, 180.0f, 255.0f, 255.0f};

struct Scene : psibench::PsiFrame {
    PSIANCHOR hands[kCasters];
    std::vector<std::unique_ptr<PSIGFXEFFECT>> visuals;

    Scene() {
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
        Capture([this] { Update(); });
    }
    ~Scene() { visuals.clear(); }
    void Update() {
        for (auto& v : visuals) v->Update(kDt, view);
    }
    void Step(const std::vector<psibench::Queued>* readyMade) {
        PsiFrame::Step(readyMade, [this] { Update(); });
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
