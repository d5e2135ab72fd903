// Sixteen psi powers of four kinds charging at once on a client, their visual lists
// stepped every frame as the player's drawing does (each power's UpdateGfx) and their
// polygons sorted, against the same polygons handed to the frame's queue ready-made.
// Reports the time per power frame and the vertices each power queues (the frame's
// queue holds 81,920 in all).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/psiframe.h"
#include "tests/support/weaponowner.h"
#include "worldactor/weapon/pointweapon.h"
#include "worldactor/weapon/psi/psipowers.h"

namespace {

using psibench::kDt;
constexpr int kPowers = 16;

struct Scene : psibench::PsiFrame {
    std::vector<std::unique_ptr<testsupport::WeaponOwner>> owners;
    std::vector<std::unique_ptr<PSIWEAPON>> powers;
    std::vector<kvVector3> eyes;
    float time = 1.0f;

    Scene() {
        context.isClient = 1;
        for (int i = 0; i < kPowers; ++i) {
            auto& owner = owners.emplace_back(std::make_unique<testsupport::WeaponOwner>(&context, 10 + i));
            void* who = owner.get();
            switch (i % 4) {
            case 0: powers.emplace_back(std::make_unique<PSIENERGYBOLT>(&context, who, 0.0f, 32100)); break;
            case 1: powers.emplace_back(std::make_unique<PSIHEAL>(&context, who, 0.0f, 32101)); break;
            case 2: powers.emplace_back(std::make_unique<PSILIGHTNINGBOLT>(&context, who, 0.0f, 32102)); break;
            default: powers.emplace_back(std::make_unique<PSIFIRELANCE>(&context, who, 0.0f, 32104)); break;
            }
            eyes.push_back({static_cast<float>(i % 4) * 40.0f - 60.0f, static_cast<float>(i / 4) * 30.0f - 45.0f,
                            -250.0f});
            PSIWEAPON& power = *powers.back();
            float mods[6] = {1, 1, 0, 1, 1, 1};
            power.HandleMessage(WeaponMessage::SetActionMods, sizeof mods, mods);
            power.Activate(0.0f);
            power.Update(0.6f, 0.6f, eyes.back(), {0, 0, 0});
            // The server's confirmation: the next step starts the charge, which then only draws.
            const auto confirmed = WritePsiConfirmed(1022);
            PSIMESSAGEBLOCK block{PsiMessage::Confirmed, 4, reinterpret_cast<const BYTE*>(confirmed.data())};
            power.HandleMessage(PSIWEAPON::PsiMessageCode, sizeof block, &block);
            power.Update(time, kDt, eyes.back(), {0, 0, 0});
        }
        Capture([this] { Draw(); });
    }
    ~Scene() { powers.clear(); }
    void Draw() {
        time += kDt;
        for (int i = 0; i < kPowers; ++i) powers[i]->UpdateGfx(time, kDt, eyes[i], {0, 0, 0});
    }
    void Step(const std::vector<psibench::Queued>* readyMade) {
        PsiFrame::Step(readyMade, [this] { Draw(); });
    }
};

void Report(benchmark::State& state, const Scene& scene) {
    state.SetItemsProcessed(state.iterations() * kPowers);
    state.counters["vertices_per_power"] = static_cast<double>(scene.vertices) / kPowers;
    state.counters["budget_share"] = static_cast<double>(scene.vertices) / MAX_FAST_SORT_POLY_VERTS;
    std::size_t charging = 0;
    for (const auto& power : scene.powers) charging += power->GetPhase() == PsiPhase::Charging;
    state.counters["charging"] = static_cast<double>(charging);
}

void BM_PsiPowersCharging(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) scene.Step(nullptr);
    Report(state, scene);
}
BENCHMARK(BM_PsiPowersCharging);

// The reference: the same polygons copied into the queue and sorted, nothing computed.
void BM_ReadyMadePolygons(benchmark::State& state) {
    Scene scene;
    for (auto _ : state) scene.Step(&scene.frame);
    Report(state, scene);
}
BENCHMARK(BM_ReadyMadePolygons);

}  // namespace
