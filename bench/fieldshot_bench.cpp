// Field shots pulsing over players in a world manager's frame.
//
// Method: a compiled floor loaded by a world manager (effects off), 64 still players on an
// 8 x 8 grid 40 units apart and 16 earthquake fields of radius 150 over them, spawned
// through the world from their spawn records. Each iteration is one world frame of
// 3.125 s, long enough that every field's base pulse (players in reach, height check,
// sight ray, force and damage record per player) and its own pulse (every actor in reach)
// run in every frame; the players' damage path (verification, zone, resistance, report)
// runs for each hit. Figures per frame and per field pulse (items: 16 per frame).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gamebase/objectfactories.h"
#include "gamebase/worldgrid.h"
#include "gamebase/worldmgr.h"
#include "tests/support/fieldplayer.h"
#include "tests/support/forcesworld.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/shotdefinitions.h"
#include "worldactor/shot/fieldshot.h"
#include "worldactor/shot/shotrecords.h"

namespace fieldshot_bench {

constexpr int kPlayers = 64;
constexpr int kFields = 16;
constexpr std::uint32_t kFrameMs = 3125;

struct Scene {
    Scene()
        : definitions({testsupport::ShotDefinitions::Row(18, {{"DamageId", "7"}, {"Radius", "150"}})},
                      {{"Damage.csv", {{{"EntryId", "7"}}}},
                       {"DamageInstants.csv", {{{"EntryId", "7"}, {"Value", "1"}, {"Type", "1"}}}}}),
          world("texture w gfx/test/w.bmp 64 64\n"
                "brush 0 solid -1000 -16 -1000 1000 0 1000 w w w w w w\n",
                false) {
        world.world->SetTime(ms);
        world.Add(5, {-900, 0, -900});  // the shooter, out of reach
        for (int i = 0; i < kPlayers; ++i) {
            auto* player = new testsupport::FieldPlayer(&world.context, static_cast<std::uint32_t>(10 + i));
            const kvVector3 at{-140.0f + 40.0f * static_cast<float>(i % 8), 0.0f,
                               -140.0f + 40.0f * static_cast<float>(i / 8)};
            player->SetPosition(at);
            if (!world.world->AddActor(player)) {
                delete player;
                continue;
            }
            world.world->GetWorldGrid()->LinkActor(player->GetGridNode(), 0.0f, at);
            players.push_back(player);
        }
        for (int i = 0; i < kFields; ++i) {
            SHOTFIELDRECORD record;
            record.position = {-120.0f + 80.0f * static_cast<float>(i % 4), 2.0f,
                               -120.0f + 80.0f * static_cast<float>(i / 4)};
            record.factor = 1.0f;
            record.scale = 1.0f;
            record.lifetime = 1e9f;
            const std::vector<std::byte> bytes = WriteShotRecord(record, false);
            world.world->SpawnWorldActor(EARTHQUAKESHOT::TypeId, 5, WORLDMGR::NewId, 0.0f,
                                         static_cast<std::int32_t>(bytes.size()),
                                         reinterpret_cast<const BYTE*>(bytes.data()), 1);
        }
    }

    static inline const CREATORMAKER makers[] = {MakeWorldActorCreator};
    testsupport::ScopedRegistry registry{makers};
    testsupport::ShotDefinitions definitions;
    testsupport::ForcesWorld world;
    std::vector<testsupport::FieldPlayer*> players;
    std::uint32_t ms = 1000;
};

void FieldPulses(benchmark::State& state) {
    Scene scene;
    std::int64_t hits = 0;
    for (auto _ : state) {
        scene.ms += kFrameMs;
        scene.world.world->Frame(scene.ms);
        for (testsupport::FieldPlayer* player : scene.players) {
            hits += static_cast<std::int64_t>(player->taken.size());
            player->taken.clear();
        }
    }
    state.SetItemsProcessed(state.iterations() * kFields);
    state.counters["hits_per_frame"] = state.iterations() ? double(hits) / double(state.iterations()) : 0.0;
}

BENCHMARK(FieldPulses)->Unit(benchmark::kMicrosecond);

}  // namespace fieldshot_bench
