// SHOT::TraceImpact through the sample world, loaded by a world manager with sixteen
// actors standing in it, against the bare engine ray (kvWorld_Collision with the shot's
// mask, flags and filter) over the same segments, in the same run.
//
// Method: 256 segments per frame, drawn once from a fixed seed: a start anywhere in the
// level's box, above its floor, and an end up to 600 units away in a random direction;
// every tenth segment is aimed at one of the actors, so that direct damage is delivered
// through the world manager for part of them. One iteration is one frame of 256 traces;
// the figures are per segment (items). KELVARA_BENCH_SHORT=1 runs 200 frames instead of
// 2,000.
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

#include "engine/Actor/actor.h"
#include "engine/World/cellmap.h"
#include "engine/World/collision.h"
#include "engine/World/world.h"
#include "tests/support/buildpaths.h"
#include "tests/support/forcesworld.h"
#include "tests/support/shotdefinitions.h"
#include "tests/support/testactors.h"
#include "worldactor/shot/shot.h"

namespace shot_bench {

constexpr int kSegments = 256;
constexpr int kActors = 16;

struct Segment {
    kvVector3 a, b;
};

std::string SampleSource() {
    std::ifstream in(testfiles::SourceDir() + "/data/worlds/test.bsp.txt", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class Scene {
public:
    Scene()
        : definitions({testsupport::ShotDefinitions::Row(0, {{"Mass", "10"}, {"HitFlags", "16"}})}),
          world(SampleSource(), false) {
        world.Add(5, {0, 0, 0});  // the shooter
        const kvWorld_Model& level = world.engineWorld()->BSP->Models[0];
        std::mt19937 random(4321);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        const auto inLevel = [&] {
            return kvVector3{level.Mins.X + unit(random) * (level.Maxs.X - level.Mins.X),
                             level.Mins.Y + 0.5f * unit(random) * (level.Maxs.Y - level.Mins.Y),
                             level.Mins.Z + unit(random) * (level.Maxs.Z - level.Mins.Z)};
        };
        std::vector<kvVector3> standing;
        for (int i = 0; i < kActors; ++i) {
            const kvVector3 at = inLevel();
            standing.push_back(at);
            testsupport::ForcesActor* actor = world.Add(0x400u * static_cast<std::uint32_t>(i + 1) + 7, at);
            if (!actor) continue;
            actor->SetBox({-15, 0, -15}, {15, 75, 15});
            kvActor* body = TestActor_Create(definition.Def());
            if (!body) continue;
            body->ExtBox = {{at.X - 15, at.Y, at.Z - 15}, {at.X + 15, at.Y + 75, at.Z + 15}};
            body->ExtBoxBone = -1;
            kvActor_SetUserData(body, actor);
            world.world->AddEngineActor(body, 8, SHOT::UserFlags);
            const kvVector3 centre{at.X, at.Y + 37.5f, at.Z};
            EnterCriticalSection(&world.engineWorld()->Lock);
            kvActor_UpdateCellMapPosition(body, &centre);
            LeaveCriticalSection(&world.engineWorld()->Lock);
            bodies.push_back(body);
        }
        for (int i = 0; i < kSegments; ++i) {
            const kvVector3 a = inLevel();
            kvVector3 d{unit(random) - 0.5f, unit(random) - 0.5f, unit(random) - 0.5f};
            if (i % 10 == 0) {
                const kvVector3& at = standing[static_cast<std::size_t>(i / 10) % standing.size()];
                d = {at.X - a.X, at.Y + 40.0f - a.Y, at.Z - a.Z};
            }
            const float len = std::sqrt(d.X * d.X + d.Y * d.Y + d.Z * d.Z) + 1e-6f;
            const float reach = 600.0f * (i % 10 == 0 ? 1.0f : unit(random));
            segments.push_back({a, {a.X + d.X / len * reach, a.Y + d.Y / len * reach, a.Z + d.Z / len * reach}});
        }
        shot = std::make_unique<SHOT>(&world.context, 0, 1.0f, 0, 1);
        shot->SetId(0xC0000005u);
    }
    ~Scene() {
        shot.reset();
        for (kvActor* body : bodies) {
            world.world->RemoveEngineActor(body);
            kvActor_Destroy(&body);
        }
    }

    testsupport::ShotDefinitions definitions;
    testsupport::ForcesWorld world;
    TestActorDef definition;
    std::vector<kvActor*> bodies;
    std::vector<Segment> segments;
    std::unique_ptr<SHOT> shot;
};

Scene& Shared() {
    static Scene scene;
    return scene;
}

int Frames() {
    const char* shortRun = std::getenv("KELVARA_BENCH_SHORT");
    return shortRun && *shortRun && *shortRun != '0' ? 200 : 2000;
}

void TraceImpact(benchmark::State& state) {
    Scene& scene = Shared();
    std::int64_t hits = 0, actors = 0;
    for (auto _ : state) {
        for (const Segment& s : scene.segments) {
            BASEWORLDACTOR* hit = nullptr;
            kvCollisionInfo collision;
            const std::uint16_t result = scene.shot->TraceImpact(s.a, s.b, &hit, &collision, SHOT::HitDirect);
            hits += result != 0;
            actors += (result & SHOT::TraceActor) != 0;
            benchmark::DoNotOptimize(result);
        }
    }
    const double segments = double(state.iterations()) * kSegments;
    state.SetItemsProcessed(static_cast<std::int64_t>(segments));
    state.counters["hit_share"] = segments ? double(hits) / segments : 0.0;
    state.counters["actor_share"] = segments ? double(actors) / segments : 0.0;
}

void EngineRay(benchmark::State& state) {
    Scene& scene = Shared();
    const SHOTHITFILTER filter(scene.shot.get(), SHOT::HitDirect);
    std::int64_t hits = 0;
    for (auto _ : state) {
        for (const Segment& s : scene.segments) {
            kvCollisionInfo info;
            const bool hit = kvWorld_Collision(scene.world.engineWorld(), nullptr, nullptr, &s.a, &s.b,
                                               SHOT::ContentsMask, SHOT::CollideFlags, SHOT::UserFlags,
                                               &SHOTHITFILTER::Test, const_cast<SHOTHITFILTER*>(&filter), &info);
            hits += hit;
            benchmark::DoNotOptimize(hit);
        }
    }
    const double segments = double(state.iterations()) * kSegments;
    state.SetItemsProcessed(static_cast<std::int64_t>(segments));
    state.counters["hit_share"] = segments ? double(hits) / segments : 0.0;
}

const int kRegistered = [] {
    benchmark::RegisterBenchmark("Sample/TraceImpact", TraceImpact)->Iterations(Frames())->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Sample/EngineRay", EngineRay)->Iterations(Frames())->Unit(benchmark::kMicrosecond);
    return 0;
}();

}  // namespace shot_bench
