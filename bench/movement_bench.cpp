// Player movement steps on the movement tests' compiled world against one bare box sweep
// through kvWorld_Collision, in the same run.
//
// Method: 500 players stand on a grid over the floor, each running along its own yaw and
// turning a little every frame, so that some slide along the walls, climb the ledges or
// ride into the door. One iteration of the step case advances every player one 1/60 s
// frame (MOVINGPLAYER::Update: control acceleration, gravity and friction, the sliding
// sweep loop, the ground probe and the contents check); items are player steps. The sweep
// case is one kvWorld_Collision box query per iteration over a fixed set of 30-unit
// moves across the same area, with the players' box and the step's settings: the ratio of
// the two per-item times is what a step costs in sweeps.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/World/collision.h"
#include "gamebase/WorldActor/movingplayer.h"
#include "tests/support/movingtestworld.h"
#include "tests/support/movingworld.h"

namespace movement_bench {

constexpr int kPlayers = 500;
constexpr float kFrame = 1.0f / 60.0f;

struct Scene {
    Scene() : world(testsupport::MovingWorld::Compile(movingtestworld::Source())) {}
    testsupport::MovingWorld world;
};

Scene& SharedScene() {
    static Scene scene;
    return scene;
}

void BM_PlayerSteps(benchmark::State& state) {
    Scene& scene = SharedScene();
    std::vector<std::unique_ptr<MOVINGPLAYER>> players;
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < kPlayers; ++i) {
        auto player = std::make_unique<MOVINGPLAYER>(&scene.world.context, 22);
        const kvVector3 p{-480.0f + static_cast<float>(i % 25) * 58.0f, 1.0f,
                          -480.0f + static_cast<float>(i / 25) * 72.0f};
        player->SetPosition(p);
        player->SetLastValidPosition(p);
        player->SetView(0, unit(random) * 360.0f);
        player->SetControlBits(i % 7 == 0 ? MOVECTRL_FORWARD | MOVECTRL_WALK : MOVECTRL_FORWARD);
        players.push_back(std::move(player));
    }
    // Landed before timing.
    for (int frame = 0; frame < 30; ++frame)
        for (auto& player : players) player->Update(0, kFrame);

    // A step that stops short or falls forever times something else: over 30 frames (an
    // eighth of a turn) the players move, but for a few pressed against a wall, and none
    // leaves the level through its floor, before timing or after it.
    const auto fallen = [&] {
        for (auto& player : players)
            if (!(player->GetPosition().Y > -100.0f)) return true;
        return false;
    };
    std::vector<kvVector3> before;
    for (auto& player : players) before.push_back(player->GetPosition());
    for (int frame = 0; frame < 30; ++frame)
        for (auto& player : players) {
            player->SetView(0, player->GetYaw() + 1.5f);
            player->Update(0, kFrame);
        }
    int moved = 0;
    for (std::size_t i = 0; i < players.size(); ++i) {
        const float dx = players[i]->GetPosition().X - before[i].X, dz = players[i]->GetPosition().Z - before[i].Z;
        moved += dx * dx + dz * dz > 1.0f;
    }
    state.counters["moved"] = moved;
    if (moved < kPlayers * 3 / 4 || fallen()) {
        state.SkipWithError("the players did not run or fell out of the level");
        return;
    }
    std::int64_t frames = 0;
    for (auto _ : state) {
        for (auto& player : players) {
            player->SetView(0, player->GetYaw() + 1.5f);
            player->Update(0, kFrame);
        }
        benchmark::ClobberMemory();
        ++frames;
    }
    if (fallen()) state.SkipWithError("a player fell out of the level");
    state.SetItemsProcessed(frames * kPlayers);
}
BENCHMARK(BM_PlayerSteps)->Unit(benchmark::kMicrosecond);

void BM_BareSweep(benchmark::State& state) {
    Scene& scene = SharedScene();
    struct Segment {
        kvVector3 a, b;
    };
    std::vector<Segment> segments;
    std::mt19937 random(1234);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 4096; ++i) {
        const kvVector3 a{-480.0f + unit(random) * 1400.0f, 0.5f + unit(random) * 40.0f,
                          -480.0f + unit(random) * 1400.0f};
        const float dx = unit(random) - 0.5f, dz = unit(random) - 0.5f;
        segments.push_back({a, {a.X + dx * 60.0f, a.Y, a.Z + dz * 60.0f}});
    }
    kvVector3 minimum{-MOVINGPLAYER::HalfWidth, 0, -MOVINGPLAYER::HalfWidth};
    kvVector3 maximum{MOVINGPLAYER::HalfWidth, MOVINGPLAYER::DefaultEyeHeight + 10.0f, MOVINGPLAYER::HalfWidth};
    std::size_t next = 0;
    std::int64_t hits = 0;
    for (auto _ : state) {
        const Segment& s = segments[next];
        next = (next + 1) % segments.size();
        kvCollisionInfo info{};
        hits += kvWorld_Collision(scene.world.engineWorld(), &minimum, &maximum, &s.a, &s.b,
                                  MOVINGOBJECT::SweepMask, MOVINGOBJECT::SweepFlags, MOVINGOBJECT::SweepUserFlags,
                                  nullptr, nullptr, &info);
        benchmark::DoNotOptimize(info);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["hit share"] = state.iterations() ? static_cast<double>(hits) / state.iterations() : 0.0;
}
BENCHMARK(BM_BareSweep);

}  // namespace movement_bench
