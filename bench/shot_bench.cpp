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
//
// Bullets/Frame: 64 pistol bullets in flight, spawned through the world manager from
// their records along the same segments' directions, every fourth homing on an actor;
// one iteration is one world frame of 1/60 s (sub-steps, homing, traces, grid links);
// a bullet that has ended is spawned anew in the next frame. Figures are per bullet and
// frame (items).
//
// Burst/Update: an assault rifle's Update over one frame of 0.35 s that fires its whole
// burst of three (0.1 s a shot) through the world manager, its bullets removed again
// after the frame; against BurstReference, the same three shots made by hand the way the
// firearm makes them (the owner told of each shot, the spread, the shot transform, the
// record, the spawn) and removed the same way. Figures are per shot (items).
//
// Grenades/Frame: 32 grenades thrown along the segments' directions at 900 units/s,
// flown in frames of 0.1 s (8-ms sub-steps, bounces); one that has exploded is thrown
// anew. Figures are per grenade and frame (items). Rockets/State: 32 rockets each write
// their state record and read it back through the update path; per rocket (items).
//
// Beams/Frame: eight beam weapons (two each of laser rifle, laser pistol, freezer and
// ray gun) with their streams running, effects on, in a small world of a floor and a
// wall they all strike; one iteration is one frame in which each draws its beam (the
// ray, the impact probe, the bursts and the user polys queued), then the queue is
// emptied as a frame's draw does. Reference: the same rays, probes, particles and as
// many polys queued straight into the engine, without the weapons. Per beam (items).
//
// Mines/Frame: in a world of a floor and a long wall, 32 armed laser mines whose
// 2000-unit beams run over the open floor and 16 armed movement mines before the wall,
// each watching the actors of the 64 behind it that its range holds (at most 16, every
// line of sight blocked), so none goes off; one iteration is one world frame of 1/60 s.
// Reference: the same beam traces (the shot trace's ray and filter), grid searches,
// sight rays and grid links made by hand. Figures are per mine and frame (items).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/Actor/actor.h"
#include "engine/World/cellmap.h"
#include "engine/World/collision.h"
#include "engine/World/userpoly.h"
#include "engine/World/world.h"
#include "tests/support/buildpaths.h"
#include "tests/support/forcesworld.h"
#include "tests/support/shotdefinitions.h"
#include "tests/support/testactors.h"
#include "tests/support/weaponowner.h"
#include "gamebase/objectfactories.h"
#include "tests/support/scopedregistry.h"
#include "worldactor/shot/bulletshot.h"
#include "worldactor/shot/mineshots.h"
#include "worldactor/shot/rangenetshot.h"
#include "worldactor/shot/shot.h"
#include "worldactor/shot/shotrecords.h"
#include "worldactor/weapon/beamweapons.h"
#include "worldactor/weapon/bulletfirearms.h"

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

// Weapon row 3: a burst of three in 0.3 s without a gap.
testfiles::DefinitionRow BurstRow() {
    return {{"EntryId", "3"}, {"ShotCount", "3"}, {"ShotTime", "0.3"}, {"Range", "100"}, {"FireEffect", ""}};
}

class Scene {
public:
    Scene()
        : definitions({testsupport::ShotDefinitions::Row(0, {{"Mass", "10"}, {"HitFlags", "16"}, {"Speed", "3000"}}),
                       testsupport::ShotDefinitions::Row(3, {{"Mass", "100"}, {"Radius", "200"}, {"Speed", "1000"}}),
                       testsupport::ShotDefinitions::Row(7, {{"Mass", "100"}, {"Radius", "200"}, {"Speed", "800"}}),
                       testsupport::ShotDefinitions::Row(10, {{"Mass", "100"}, {"Radius", "250"}})},
                      {{"Weapons.csv", {BurstRow()}}}),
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
            targets.push_back(0x400u * static_cast<std::uint32_t>(i + 1) + 7);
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
    std::vector<std::uint32_t> targets;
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

constexpr int kBullets = 64;

// The bullets' world frames: a slot whose bullet has gone gets a new one before the frame.
void BulletFrames(benchmark::State& state) {
    static const CREATORMAKER makers[] = {MakeWorldActorCreator};
    testsupport::ScopedRegistry registry{makers};
    Scene& scene = Shared();
    WORLDMGR* manager = scene.world.world.get();
    std::uint32_t next = 1, clock = 1000, spawned = 0;
    std::uint32_t slots[kBullets] = {};
    manager->Frame(clock);
    const auto spawn = [&](int slot) {
        const Segment& s = scene.segments[static_cast<std::size_t>(next) % scene.segments.size()];
        SHOTBULLETRECORD record;
        record.start = s.a;
        kvVector3 d{s.b.X - s.a.X, s.b.Y - s.a.Y, s.b.Z - s.a.Z};
        const float len = std::sqrt(d.X * d.X + d.Y * d.Y + d.Z * d.Z) + 1e-6f;
        record.direction = {d.X / len, d.Y / len, d.Z / len};
        record.range = 5000.0f;
        record.factor = 1.0f;
        record.weaponId = 32001;
        if (slot % 4 == 0) record.targetId = static_cast<std::int32_t>(scene.targets[next % scene.targets.size()]);
        const std::vector<std::byte> bytes = WriteShotRecord(record, false);
        const std::uint32_t id = 0xC0000000u | ((next++ & 0xFFFFFu) << 10) | 5u;
        if (manager->SpawnWorldActor(10, 5, id, static_cast<float>(clock) / 1000.0f, 48,
                                     reinterpret_cast<const BYTE*>(bytes.data()), 2))
            slots[slot] = id, ++spawned;
    };
    for (auto _ : state) {
        for (int i = 0; i < kBullets; ++i)
            if (!slots[i] || !manager->GetActor(slots[i])) spawn(i);
        clock += 16;
        manager->Frame(clock);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBullets);
    state.counters["spawned_per_frame"] = state.iterations() ? double(spawned) / double(state.iterations()) : 0.0;
    manager->ForEachActor([&](BASEWORLDACTOR* a) {
        if (dynamic_cast<BULLETSHOT*>(a)) manager->QueueRemoveActor(a);
    });
    manager->FlushRemovals();
}

constexpr int kBurst = 3;
constexpr float kBurstFrame = 0.35f;

// The assault rifle with its trigger pulled the way an accepted Shoot leaves it.
class BurstRifle : public ASSRIFLE {
public:
    using ASSRIFLE::ASSRIFLE;
    void Pull() {
        shotPending = 1;
        shotTarget = static_cast<std::int32_t>(NoTarget);
        aimQuality = 100;
        shotType = 1;  // the pistol bullet, type 10
    }
};

void RemoveBullets(WORLDMGR* manager) {
    manager->ForEachActor([&](BASEWORLDACTOR* a) {
        if (dynamic_cast<BULLETSHOT*>(a)) manager->QueueRemoveActor(a);
    });
    manager->FlushRemovals();
}

struct BurstRig {
    BurstRig() : owner(&Shared().world.context, 5) {
        Shared().world.world->Frame(1000);
        rifle = std::make_unique<BurstRifle>(&Shared().world.context, &owner, 0.0f, std::uint16_t{32003});
        float mods[6] = {1, 1, 0, 1, 1, 1};
        rifle->HandleMessage(WeaponMessage::SetActionMods, sizeof mods, mods);
    }
    testsupport::WeaponOwner owner;
    std::unique_ptr<BurstRifle> rifle;
};

void BurstUpdate(benchmark::State& state) {
    static const CREATORMAKER makers[] = {MakeWorldActorCreator};
    testsupport::ScopedRegistry registry{makers};
    BurstRig rig;
    WORLDMGR* manager = Shared().world.world.get();
    const kvVector3 eye{0, 60, 0}, angles{0, 30, 0};
    float time = 2.0f;
    std::int64_t made = 0;
    const auto standing = static_cast<std::int64_t>(manager->GetActorCount());
    for (auto _ : state) {
        rig.rifle->Pull();
        rig.rifle->Update(time, kBurstFrame, eye, angles);
        time += 1.0f;
        state.PauseTiming();
        made += static_cast<std::int64_t>(manager->GetActorCount()) - standing;
        RemoveBullets(manager);
        rig.owner.messages.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBurst);
    state.counters["bullets_per_frame"] = state.iterations() ? double(made) / double(state.iterations()) : 0.0;
}

void BurstReference(benchmark::State& state) {
    static const CREATORMAKER makers[] = {MakeWorldActorCreator};
    testsupport::ScopedRegistry registry{makers};
    BurstRig rig;
    WORLDMGR* manager = Shared().world.world.get();
    const kvVector3 eye{0, 60, 0}, angles{0, 30, 0};
    const kvVector3 hold = rig.rifle->GetHoldOffset();
    const float range = rig.rifle->GetMaxRange(), factor = rig.rifle->GetDamageFactor();
    constexpr float degToRad = 3.1415927f / 180.0f;
    float time = 2.0f;
    std::int64_t made = 0;
    const auto standing = static_cast<std::int64_t>(manager->GetActorCount());
    for (auto _ : state) {
        for (int shot = 0; shot < kBurst; ++shot) {
            struct {
                float zero;
                std::int32_t none;
            } told{0.0f, -1};
            rig.owner.ProcessMessage(WeaponOwnerMessage::ShotMade, sizeof told, &told);
            float pitch = angles.X, yaw = angles.Y;
            SINGLEOBJECTWEAPON::ApplySpread(10.0f, &pitch, &yaw);
            kvTransform transform;
            kvTransform_SetIdentity(&transform);
            kvTransform_RotateX(&transform, pitch * degToRad);
            kvTransform_RotateY(&transform, yaw * degToRad);
            kvVector3 offset;
            kvTransform_Rotate(&transform, &hold, &offset);
            kvVector3_Add(&eye, &offset, &transform.Translation);
            SHOTBULLETRECORD record;
            record.freeShot = 1;
            record.start = transform.Translation;
            kvTransform_GetForward(&transform, &record.direction);
            record.targetId = static_cast<std::int32_t>(SINGLEOBJECTWEAPON::NoTarget);
            record.factor = factor;
            record.range = range;
            record.weaponId = 32003;
            const std::vector<std::byte> bytes = WriteShotRecord(record, false);
            manager->SpawnWorldActor(10, 5, WORLDMGR::NewId, time + 0.1f * static_cast<float>(shot),
                                     static_cast<std::int32_t>(bytes.size()), reinterpret_cast<const BYTE*>(bytes.data()),
                                     2);
        }
        time += 1.0f;
        state.PauseTiming();
        made += static_cast<std::int64_t>(manager->GetActorCount()) - standing;
        RemoveBullets(manager);
        rig.owner.messages.clear();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBurst);
    state.counters["bullets_per_frame"] = state.iterations() ? double(made) / double(state.iterations()) : 0.0;
}

constexpr int kGrenades = 32;

SHOTRANGELAUNCHRECORD RangeLaunch(const Segment& s, float speed) {
    SHOTRANGELAUNCHRECORD record;
    record.position = s.a;
    kvVector3 d{s.b.X - s.a.X, s.b.Y - s.a.Y, s.b.Z - s.a.Z};
    const float len = std::sqrt(d.X * d.X + d.Y * d.Y + d.Z * d.Z) + 1e-6f;
    record.velocity = {d.X / len * speed, d.Y / len * speed, d.Z / len * speed};
    record.factor = 1.0f;
    record.weaponId = 32001;
    return record;
}

void GrenadeFrames(benchmark::State& state) {
    static const CREATORMAKER makers[] = {MakeWorldActorCreator};
    testsupport::ScopedRegistry registry{makers};
    Scene& scene = Shared();
    WORLDMGR* manager = scene.world.world.get();
    std::uint32_t next = 1, clock = 1000, thrown = 0;
    std::uint32_t slots[kGrenades] = {};
    manager->Frame(clock);
    for (auto _ : state) {
        for (int i = 0; i < kGrenades; ++i) {
            if (slots[i] && manager->GetActor(slots[i])) continue;
            const Segment& s = scene.segments[static_cast<std::size_t>(next) % scene.segments.size()];
            const std::vector<std::byte> bytes = WriteShotRecord(RangeLaunch(s, 900.0f), false);
            const std::uint32_t id = 0xC0000000u | ((next++ & 0xFFFFFu) << 10) | 5u;
            if (manager->SpawnWorldActor(GRENADE::ClassId, 5, id, static_cast<float>(clock) / 1000.0f, 52,
                                         reinterpret_cast<const BYTE*>(bytes.data()), 2))
                slots[i] = id, ++thrown;
        }
        clock += 100;
        manager->Frame(clock);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kGrenades);
    state.counters["thrown_per_frame"] = state.iterations() ? double(thrown) / double(state.iterations()) : 0.0;
    manager->ForEachActor([&](BASEWORLDACTOR* a) {
        if (dynamic_cast<RANGENETSHOT*>(a)) manager->QueueRemoveActor(a);
    });
    manager->FlushRemovals();
}

void RocketStates(benchmark::State& state) {
    Scene& scene = Shared();
    std::vector<std::unique_ptr<ROCKET>> rockets;
    for (int i = 0; i < kGrenades; ++i) {
        const std::vector<std::byte> bytes =
            WriteShotRecord(RangeLaunch(scene.segments[static_cast<std::size_t>(i)], 500.0f), false);
        rockets.push_back(std::make_unique<ROCKET>(&scene.world.context, bytes, 1.0f));
    }
    BYTE record[64];
    std::int64_t read = 0;
    for (auto _ : state) {
        for (auto& rocket : rockets) {
            const std::int32_t n = rocket->WriteState(record, sizeof record);
            read += rocket->ReadState(record, n);
            benchmark::DoNotOptimize(record);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kGrenades);
    state.counters["read_share"] =
        state.iterations() ? double(read) / 41.0 / double(state.iterations() * kGrenades) : 0.0;
}

constexpr int kBeams = 8;

// A beam weapon of a row whose stream runs, its nozzle placed by the bench.
template <class W>
class RunningBeam : public W {
public:
    RunningBeam(HOSTCONTEXT* context, PLAYER* owner, int row, const kvVector3& at)
        : W(context, owner, 0.0f, static_cast<std::uint16_t>(32000 + row)) {
        kvTransform_SetIdentity(&nozzle);  // forward -z, at the wall
        nozzle.Translation = at;
        float mods[6] = {1, 1, 0, 1, 1, 1};
        this->HandleMessage(WeaponMessage::SetActionMods, sizeof mods, mods);
        this->Fire(1.0f, 0.016f, nozzle, SINGLEOBJECTWEAPON::NoTarget, 0, 1, 0);
        this->streamRunning = 1;
    }
    kvTransform Nozzle() const override { return nozzle; }
    kvTransform nozzle{};
};

testfiles::DefinitionRow BeamRow(int id, int level) {
    return {{"EntryId", std::to_string(id)}, {"Level", std::to_string(level)}, {"ShotCount", "10"},
            {"ShotTime", "1"},               {"Range", "50"},                  {"FireEffect", ""},
            {"FxColorRed", "255"},           {"FxColorGreen", "60"},           {"FxColorBlue", "40"}};
}

class BeamScene {
public:
    BeamScene()
        : definitions({testsupport::ShotDefinitions::Row(9, {{"Mass", "20"}})},
                      {{"Weapons.csv", {BeamRow(12, 10), BeamRow(13, 30), BeamRow(15, 10), BeamRow(34, 40)}}}),
          world("texture w gfx/test/w.bmp 64 64\n"
                "brush 0 solid -512 -16 -512 1024 0 1024 w w w w w w\n"
                "brush 0 solid -400 0 200 400 200 216 w w w w w w\n",
                true),
          owner(&world.context, 5) {
        world.world->Frame(1000);
        for (int i = 0; i < kBeams; ++i) {
            const kvVector3 at{-300.0f + 80.0f * static_cast<float>(i), 40.0f + 5.0f * static_cast<float>(i), 450.0f};
            switch (i % 4) {
            case 0: beams.push_back(std::make_unique<RunningBeam<LASERRIFLE>>(&world.context, &owner, 13, at)); break;
            case 1: beams.push_back(std::make_unique<RunningBeam<LASERPISTOL>>(&world.context, &owner, 12, at)); break;
            case 2: beams.push_back(std::make_unique<RunningBeam<FREEZER>>(&world.context, &owner, 15, at)); break;
            default: beams.push_back(std::make_unique<RunningBeam<RAYGUNPISTOL>>(&world.context, &owner, 34, at)); break;
            }
            starts.push_back(at);
        }
    }

    testsupport::ShotDefinitions definitions;
    testsupport::ForcesWorld world;
    testsupport::WeaponOwner owner;
    std::vector<std::unique_ptr<BEAMPOINTWEAPON>> beams;
    std::vector<kvVector3> starts;
};

// Counts what one frame of the beams queues, through the weapons' seam.
std::int32_t CountPoly(void* user, const kvUserVertex*, std::int32_t count, kvBitmap*, std::int32_t, std::int32_t,
                       float) {
    auto* counts = static_cast<std::pair<std::int64_t, std::int64_t>*>(user);
    ++counts->first;
    counts->second += count;
    return 1;
}

void BeamFrames(benchmark::State& state) {
    BeamScene scene;
    float time = 1.0f;
    for (auto _ : state) {
        time += 1.0f / 60.0f;
        for (auto& beam : scene.beams) beam->UpdateGfx(time, 1.0f / 60.0f, {}, {});
        User_RenderSortedPolys(nullptr, nullptr, nullptr);  // the frame's draw empties the queue
    }
    std::pair<std::int64_t, std::int64_t> counts{0, 0};
    BEAMPOINTWEAPON::SetPolySink(&CountPoly, &counts);
    for (auto& beam : scene.beams) beam->UpdateGfx(time, 1.0f / 60.0f, {}, {});
    BEAMPOINTWEAPON::SetPolySink(nullptr, nullptr);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBeams);
    state.counters["polys_per_frame"] = double(counts.first);
}

// The same engine work without the weapons: each beam's ray and probe, two bursts and
// a glow's worth of particles, and its share of the polys queued as two-vertex bands.
void BeamReference(benchmark::State& state) {
    BeamScene scene;
    std::pair<std::int64_t, std::int64_t> counts{0, 0};
    BEAMPOINTWEAPON::SetPolySink(&CountPoly, &counts);
    for (auto& beam : scene.beams) beam->UpdateGfx(1.0f, 1.0f / 60.0f, {}, {});
    BEAMPOINTWEAPON::SetPolySink(nullptr, nullptr);
    const std::int64_t polysPerBeam = counts.first / kBeams;
    kvWorld* engine = scene.world.engineWorld();
    WORLDMGR* manager = scene.world.world.get();
    const float colour[4] = {255, 60, 40, 255};
    for (auto _ : state) {
        for (const kvVector3& start : scene.starts) {
            const kvVector3 end{start.X, start.Y, start.Z - 600.0f};
            kvCollisionInfo hit{};
            if (!kvWorld_Collision(engine, nullptr, nullptr, &start, &end, 0x43, 6, 3, nullptr, nullptr, &hit)) continue;
            const kvVector3 probe{hit.Impact.X, hit.Impact.Y, hit.Impact.Z - 3.0f};
            const kvVector3 low{-2, -2, -2}, high{2, 2, 2};
            kvContentsInfo contents{};
            benchmark::DoNotOptimize(
                kvWorld_GetContents(engine, &probe, &low, &high, Collision_TestModels, 0, nullptr, nullptr, &contents));
            for (int burst = 0; burst < 2; ++burst) manager->AddParticles(20, hit.Impact, {1, 2, 3}, colour, 0.6f, 200, 0);
            const kvUserVertex band[2] = {{hit.Impact.X, hit.Impact.Y, hit.Impact.Z + 6.0f, 0, 0, 255, 60, 40, 255, 0},
                                          {start.X, start.Y, start.Z, 1, 0, 255, 60, 40, 255, 0}};
            for (std::int64_t p = 0; p < polysPerBeam; ++p) kvWorld_QueueUserPoly(engine, band, 2, nullptr, 4, 33, 2.0f);
        }
        User_RenderSortedPolys(nullptr, nullptr, nullptr);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kBeams);
    state.counters["polys_per_frame"] = double(counts.first);
}

constexpr int kLaserMines = 32;
constexpr int kMovementMines = 16;
constexpr int kWatched = 64;

// The floor over x, z -1000..1000 and a wall 300 high along x at z -10..10: the laser
// mines at z -300 beam along -Z, the movement mines at z -100 face the wall with the
// actors at z 100 behind it.
class MineScene {
public:
    MineScene()
        : world("texture w gfx/test/w.bmp 64 64\n"
                "brush 0 solid -1000 -16 -1000 1000 0 1000 w w w w w w\n"
                "brush 0 solid -1000 0 -10 1000 300 10 w w w w w w\n",
                false) {
        Shared();  // the Shots rows
        world.world->Frame(1000);
        for (int i = 0; i < kWatched; ++i)
            world.Add(0x400u * static_cast<std::uint32_t>(i + 1) + 9, {-960.0f + 30.0f * static_cast<float>(i), 5, 100});
        for (int i = 0; i < kLaserMines; ++i) Place(LASERMINE::TypeId, {-960.0f + 60.0f * static_cast<float>(i), 40, -300}, 0.0f);
        for (int i = 0; i < kMovementMines; ++i)
            Place(MOVEMENTMINE::TypeId, {-900.0f + 120.0f * static_cast<float>(i), 5, -100}, 90.0f);
        // Past their countdowns.
        for (std::uint32_t at = 1100; at <= 5600; at += 100) world.world->Frame(at);
        clock = 5600;
    }
    void Place(std::uint32_t typeId, const kvVector3& at, float pitch) {
        MINESPAWNRECORD record;
        record.position = at;
        record.orientation = {pitch, 0.0f, 0.0f};
        record.factor = 1.0f;
        const std::vector<std::byte> bytes = WriteMineRecord(record);
        if (auto* mine = dynamic_cast<MINESHOT*>(world.Spawn(typeId, 5, 1.0f, bytes, 1))) mines.push_back(mine->GetId());
    }
    std::size_t Standing() const {
        std::size_t armed = 0;
        for (const std::uint32_t id : mines) {
            const auto* mine = dynamic_cast<const MINESHOT*>(world.world->GetActor(id));
            armed += mine && mine->IsArmed() ? 1 : 0;
        }
        return armed;
    }

    testsupport::ForcesWorld world;
    std::vector<std::uint32_t> mines;
    std::uint32_t clock = 0;
};

void MineFrames(benchmark::State& state) {
    static const CREATORMAKER makers[] = {MakeWorldActorCreator};
    testsupport::ScopedRegistry registry{makers};
    MineScene scene;
    if (scene.Standing() != static_cast<std::size_t>(kLaserMines + kMovementMines)) {
        state.SkipWithError("the mines are not all armed and standing");
        return;
    }
    for (auto _ : state) {
        scene.clock += 16;
        scene.world.world->Frame(scene.clock);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * (kLaserMines + kMovementMines));
    state.counters["standing"] = double(scene.Standing());
}

// The sight filter of the movement mines: actors of world actors with owner bits 0 pass.
std::int32_t MineSightFilter(kvWorld_Model*, kvActor* actor, void*) {
    if (!actor) return 1;
    const auto* owner = static_cast<const BASEWORLDACTOR*>(kvActor_GetUserData(actor));
    return owner && (owner->GetId() & 0x3FFu) == 0 ? 0 : 1;
}

void MineReference(benchmark::State& state) {
    static const CREATORMAKER makers[] = {MakeWorldActorCreator};
    testsupport::ScopedRegistry registry{makers};
    MineScene scene;
    WORLDMGR* manager = scene.world.world.get();
    WORLDGRID* grid = manager->GetWorldGrid();
    kvWorld* engine = scene.world.engineWorld();
    struct Laser {
        const BASEWORLDACTOR* mine;
        WORLDGRIDWA* node;
        kvVector3 start, end;
    };
    struct Watcher {
        WORLDGRIDWA* node;
        kvVector3 at;
    };
    std::vector<Laser> lasers;
    std::vector<Watcher> watchers;
    for (const std::uint32_t id : scene.mines) {
        BASEWORLDACTOR* actor = manager->GetActor(id);
        if (const auto* laser = dynamic_cast<const LASERMINE*>(actor)) {
            const kvVector3 s = laser->GetBeamStart(), d = laser->GetBeamDirection();
            lasers.push_back({actor, actor->GetGridNode(), s, {s.X + d.X * 2000, s.Y + d.Y * 2000, s.Z + d.Z * 2000}});
        } else if (actor) {
            watchers.push_back({actor->GetGridNode(), actor->GetPosition()});
        }
    }
    std::int64_t rays = 0, blocked = 0;
    float time = static_cast<float>(scene.clock) / 1000.0f;
    for (auto _ : state) {
        time += 0.016f;
        for (const Laser& l : lasers) {
            const SHOTHITFILTER filter(l.mine, SHOT::HitFilterSelf | SHOT::HitFromStart);
            kvCollisionInfo hit{};
            benchmark::DoNotOptimize(kvWorld_Collision(engine, nullptr, nullptr, &l.start, &l.end, SHOT::ContentsMask,
                                                       SHOT::CollideFlags, SHOT::UserFlags, &SHOTHITFILTER::Test,
                                                       const_cast<SHOTHITFILTER*>(&filter), &hit));
            grid->LinkActor(l.node, time, l.start);
        }
        for (const Watcher& w : watchers) {
            WORLDGRIDWA* found[MOVEMENTMINE::SightTargets] = {};
            const int count = grid->FindActors(w.at, 0, MOVEMENTMINE::SightRange, found, MOVEMENTMINE::SightTargets);
            for (int i = 0; i < count; ++i) {
                auto* actor = found[i] ? dynamic_cast<BASEWORLDACTOR*>(found[i]->owner) : nullptr;
                if (!actor || (actor->GetTypeMask() & MOVEMENTMINE::UnseenTypes) || !manager->GetActor(actor->GetId()))
                    continue;
                const kvVector3 to = actor->GetPosition();
                kvCollisionInfo hit{};
                ++rays;
                blocked += kvWorld_Collision(engine, nullptr, nullptr, &w.at, &to, 0x43, 2, 1, &MineSightFilter,
                                             nullptr, &hit);
            }
            grid->LinkActor(w.node, time, w.at);
        }
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * (kLaserMines + kMovementMines));
    state.counters["sight_rays_per_frame"] = state.iterations() ? double(rays) / double(state.iterations()) : 0.0;
    state.counters["blocked_share"] = rays ? double(blocked) / double(rays) : 0.0;
}

const int kRegistered = [] {
    benchmark::RegisterBenchmark("Sample/TraceImpact", TraceImpact)->Iterations(Frames())->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Sample/EngineRay", EngineRay)->Iterations(Frames())->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Sample/Bullets/Frame", BulletFrames)
        ->Iterations(Frames())
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Sample/Burst/Update", BurstUpdate)
        ->Iterations(Frames())
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Sample/Burst/Reference", BurstReference)
        ->Iterations(Frames())
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Sample/Grenades/Frame", GrenadeFrames)
        ->Iterations(Frames())
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Sample/Rockets/State", RocketStates)
        ->Iterations(Frames())
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Beams/Frame", BeamFrames)->Iterations(Frames())->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Beams/Reference", BeamReference)
        ->Iterations(Frames())
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Mines/Frame", MineFrames)->Iterations(Frames())->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Mines/Reference", MineReference)->Iterations(Frames())->Unit(benchmark::kMicrosecond);
    return 0;
}();

}  // namespace shot_bench
