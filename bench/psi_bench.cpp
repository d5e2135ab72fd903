// Sixteen psi powers of four kinds charging at once on a client, their visual lists
// stepped every frame as the player's drawing does (each power's UpdateGfx) and their
// polygons sorted, against the same polygons handed to the frame's queue ready-made.
// Reports the time per power frame and the vertices each power queues (the frame's
// queue holds 81,920 in all).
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
#include "tests/support/weaponowner.h"
#include "worldactor/weapon/pointweapon.h"
#include "worldactor/weapon/psi/psipowers.h"

namespace {

constexpr int kPowers = 16;
constexpr float kDt = 1.0f / 60.0f;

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
    std::vector<std::unique_ptr<testsupport::WeaponOwner>> owners;
    std::vector<std::unique_ptr<PSIWEAPON>> powers;
    std::vector<kvVector3> eyes;
    testsupport::RecordingDriver driver;
    testsupport::TestEngine engine{&driver};
    kvCamera* camera = nullptr;
    kvTransform view{};
    std::vector<Queued> frame;
    std::size_t vertices = 0;
    float time = 1.0f;

    Scene() {
        context.effectsOn = 1;
        context.isClient = 1;
        crt::srand(1);
        const kvRect rect{0, 799, 0, 599};
        camera = kvCamera_Create(std::numbers::pi_v<float> / 2, &rect);
        kvTransform_SetIdentity(&view);
        kvCamera_SetTransform(camera, &view);
        driver.RenderUserPoly = DrawNothing;
        User_EngineInit(engine.get());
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
        for (int i = 0; i < 120; ++i) Step(nullptr);
        PSIGFXEFFECT::SetPolySink(Capture, &frame);
        Draw();
        PSIGFXEFFECT::SetPolySink(nullptr, nullptr);
        User_RenderSortedPolys(engine.get(), &driver, camera);
        for (const Queued& q : frame) vertices += q.vertices.size();
    }
    ~Scene() {
        powers.clear();
        User_EngineShutdown(engine.get());
        Ram_FreeAndNull(&camera);
    }
    void Draw() {
        time += kDt;
        for (int i = 0; i < kPowers; ++i) powers[i]->UpdateGfx(time, kDt, eyes[i], {0, 0, 0});
    }
    void Step(const std::vector<Queued>* readyMade) {
        if (readyMade) {
            for (const Queued& q : *readyMade)
                kvWorld_QueueUserPoly(nullptr, q.vertices.data(), static_cast<std::int32_t>(q.vertices.size()), nullptr,
                                      q.kind, PSIGFXEFFECT::PolyFlags, q.scale);
        } else {
            Draw();
        }
        User_RenderSortedPolys(engine.get(), &driver, camera);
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
