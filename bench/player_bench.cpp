// 64 walking players of the sample's model 0 on the water-and-ladder test world
// (BASEPLAYER::Update and BASEPLAYER::PreRender), against the engine's share of that
// work for the same bodies, in the same run: their collision moves and their two-channel
// poses, made straight through the world and engine calls the players make.
//
// Method: the sample installation (built once per run) gives the actor, texture and
// sound resources; the world is compiled from the movement tests' source into it and
// loaded by a world manager over the test engine manager (no device: nothing is drawn,
// so the camera never turns a player into its sprite). The players stand in an 8 x 8 grid
// on the dry floor; a third walk forward, a third backward and a third crouched, each
// turning nine degrees a frame, so that they walk circles and stay on the floor, with the
// whole-body walk or a lower- and an upper-body motion. One iteration of the player case
// is one 1/60 s frame: every player's frame step (its control record, the movement in
// steps through the collision move, the water check, falls, the grid), the owner's
// snapshot, then every player's pre-render step (interpolation, level of detail, fade,
// the motion choice, the body turned to the view, the pose). One iteration of the engine
// case moves 64 plain moving objects of the players' box along the same circles through
// the same collision move (MOVINGOBJECT::UpdateMovement: the sweeps and the ground probe)
// and the contents query the water check makes, and poses each player's body actor as
// its body is posed: the root, then kvActor_SetPose for each channel's motion. Items are
// players. The player case reports ratio, its time over the engine case's median time per
// frame (the engine case runs first, all its repetitions): what the player's own logic adds.
// Two more cases walk the same players with three effects each, and with three effects
// and the sample's pistol in hand (the weapon case reports its ratio to the same engine
// case): their times per frame against the walk's are what effects and weapons add; one
// case runs only the players' effect lists, another times one sphere pulse over them.
// Two cases compare one controlled player's frame with the actor's step alone, in the
// movement tests' water world (the world's own collision, a recording session as the
// client's): the controller walking forward and turning (its input, control record,
// control step with the actor's update inside, and the movement sender), and a plain
// player of the same body walking the same way (only the actor's update).
// Two more compare 64 other players' mirrors with the plain player step of the same
// bodies, in one run, on an open floor without effects: the mirrors are fed the recorded
// stream of a second player walking its square (tests/data/secondplayer_walk.txt), each
// under its own number and moved to its own place of an 8 x 8 grid, looping the
// stream; one iteration delivers the messages due and runs every mirror's update and
// pre-render (the smoothing simulates a target and moves the shown body: two movement
// steps). The plain case walks 64 players the same way with their own update and
// pre-render. Report both and the mirrors' ratio (aim: within 2x).
// The last case runs the character-system share's frame of 64 controlled players (the
// target tracking with the lock mode on, then the share's update: posture experience,
// the aim and lock model, the reports and the character system's update); its time per
// player frame is what the share adds to the actor's step of the walk case.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "definitions/actorrscmgr.h"
#include "definitions/soundrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "engine/Actor/actor.h"
#include "engine/Actor/motion.h"
#include "engine/Engine/genmgr.h"
#include "engine/World/collision.h"
#include "definitions/definitions.h"
#include "definitions/weapondefs.h"
#include "gamebase/objectfactories.h"
#include "gamebase/WorldActor/movingobject.h"
#include "gamebase/actorfullmotionobject.h"
#include "gamebase/worldmgr.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "tests/support/fileworld.h"
#include "tests/support/installation.h"
#include "tests/support/installedrscmgrs.h"
#include "tests/support/buildpaths.h"
#include "tests/support/forcesworld.h"
#include "tests/support/playerstream.h"
#include "tests/support/recordingsender.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/tempfolder.h"
#include "tests/support/testgenmgr.h"
#include "worldactor/shot/sphereeffects.h"
#include "tests/support/vfiles.h"
#include "tests/support/walkingplayer.h"
#include "tests/support/waterworld.h"
#include "worldactor/player/baseplayer.h"
#include "worldactor/player/basectrlplayer.h"
#include "worldactor/player/lstplayer.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "gamebase/InputMgr/inputobject.h"
#include "worldactor/player/playerappmgr.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "tests/support/testcharsystem.h"
#include "worldactor/player/playerbase.h"
#include "tests/support/recordedweapon.h"

namespace player_bench {

constexpr int kPlayers = 64;
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kTurn = 9.0f;  // degrees a frame: circles of 11 to 22 units
// Forward, backward and crouched walking.
constexpr std::uint16_t kGaits[3] = {MOVECTRL_WALK | MOVECTRL_FORWARD, MOVECTRL_WALK | MOVECTRL_BACKWARD,
                                     MOVECTRL_WALK | MOVECTRL_FORWARD | MOVECTRL_CROUCH};

// The engine case's times per frame, one a run of it, for the player case's ratio.
std::vector<double> g_engineSecondsPerFrame;

// Their median: with repetitions, one disturbed run of the engine case does not set every ratio.
double EngineSecondsPerFrame() {
    if (g_engineSecondsPerFrame.empty()) return 0.0;
    std::vector<double> times = g_engineSecondsPerFrame;
    std::sort(times.begin(), times.end());
    const std::size_t half = times.size() / 2;
    return times.size() % 2 ? times[half] : (times[half - 1] + times[half]) / 2.0;
}

class Scene {
public:
    Scene() {
        try {
            Build();
        } catch (const EXCEPTION& e) {
            error = std::string("the scene did not start: ") + e.GetText();
        } catch (const std::exception& e) {
            error = std::string("the scene did not start: ") + e.what();
        }
    }
    ~Scene() {
        world.reset();  // deletes the players, which give their models back
        movers.clear();
        textures.reset();
        actors.reset();
        sounds.reset();
    }
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    std::string error;  // empty when it started
    std::vector<BASEPLAYER*> players;  // the world manager's
    std::vector<std::uint16_t> gaits;
    std::vector<std::unique_ptr<MOVINGOBJECT>> movers;
    std::vector<float> moverYaws;
    std::unique_ptr<WORLDMGR> world;
    HOSTCONTEXT context{};
    float time = 1.0f;

private:
    void Build() {
        const auto run = testfiles::RunInstaller(folder / "install", folder.path());
        if (run.exitCode != 0) {
            error = "the sample installation was not built: " + run.err;
            return;
        }
        const std::filesystem::path install = folder / "install";
        std::filesystem::create_directories(install / "logs");
        working.emplace(install);
        client.emplace(install);
        if (!client->ok() || !engineManager.OpenFileSystem()) {
            error = "the installation cannot be the game's folder";
            return;
        }
        // With effects on the world loads its one texture.
        std::filesystem::create_directories(install / "gfx" / "test");
        testfiles::WriteFile(install / "gfx" / "test" / "w.bmp", testfiles::GreyBmp(64, 64, 128));
        testfiles::WriteFile(install / "worlds" / "water.bsp",
                             testsupport::FileWorld::Compile(waterworld::Source(), "water"));
        context.engineManager = &engineManager;
        context.effectsOn = 1;
        context.isClient = 1;
        testsupport::ReadInstalledResourceManagers(&context, textures, actors, sounds);
        context.textureManager = textures.get();
        context.actorManager = actors.get();
        context.soundManager = sounds.get();
        world = std::make_unique<WORLDMGR>(&context, "worlds\\water.bsp", nullptr, WORLDMGR::OptionNoDescription);

        PLAYERAPPEARANCE look;
        look.modelIds = {0, BASEPLAYER::NoId, BASEPLAYER::NoId};
        for (int i = 0; i < kPlayers; ++i) {
            const kvVector3 at{-420.0f + 65.0f * static_cast<float>(i % 8), 1.0f,
                               -280.0f + 75.0f * static_cast<float>(i / 8)};
            auto player = std::make_unique<BASEPLAYER>(&context);
            player->SetId(static_cast<std::uint32_t>(i + 1));
            player->SetPosition(at);
            player->SetLastValidPosition(at);
            player->SetAppState(std::make_unique<PLAYERAPPMGR>());
            player->Init(0, 0, look);
            player->SetTypeMask(WATYPE_PLAYER | WATYPE_SCRIPTED);
            player->GetAppState()->SetValue(PlayerApp::ValueMoveSpeed, 100.0f);
            player->UpdateFade(BASEPLAYER::FadeInTime + 0.1f);
            player->SetView(0.0f, static_cast<float>(i * 37 % 360));
            if (!player->GetBody() || !player->GetBody()->GetPartActor(0)) {
                error = "player model 0 did not load";
                return;
            }
            if (!world->AddActor(player.get())) {
                error = "the world did not take a player";
                return;
            }
            players.push_back(player.release());
            gaits.push_back(kGaits[i % 3]);

            auto mover = std::make_unique<MOVINGOBJECT>(&context, 22);
            mover->SetPosition(at);
            mover->SetLastValidPosition(at);
            mover->SetBox({-15.0f, 0.0f, -15.0f}, {15.0f, BASEPLAYER::StandingHeight + 10.0f, 15.0f});
            mover->SetEngineActor(players.back()->GetBody()->GetPartActor(0));
            movers.push_back(std::move(mover));
            moverYaws.push_back(static_cast<float>(i * 37 % 360));
        }
    }

    testfiles::TempFolder folder;
    testfiles::SavedFolders saved;
    std::optional<testfiles::WorkingFolder> working;
    std::optional<testfiles::ClientFolder> client;
    testsupport::TestGenMgr engineManager;
    std::unique_ptr<TEXTURERSCMGR> textures;
    std::unique_ptr<ACTORRSCMGR> actors;
    std::unique_ptr<SOUNDRSCMGR> sounds;
};

Scene& Shared() {
    static Scene scene;
    return scene;
}

// One frame of every player: the frame steps, the owner's snapshots, the pre-render steps.
void PlayersFrame(Scene& scene) {
    const float time = scene.time;
    for (std::size_t i = 0; i < scene.players.size(); ++i) {
        BASEPLAYER& player = *scene.players[i];
        walkingplayer::Steer(player, {kFrame, scene.gaits[i], 0.0f, player.GetYaw() + kTurn});
        player.Update(time, kFrame);
        walkingplayer::TakeSnapshot(player, time + kFrame);
    }
    for (BASEPLAYER* player : scene.players) player->PreRender(time, kFrame);
    scene.time = time + kFrame;
}

// Whether every player walks on the floor, neither stuck nor fallen through it.
std::string Walking(Scene& scene, const std::vector<kvVector3>& before) {
    int moved = 0;
    for (std::size_t i = 0; i < scene.players.size(); ++i) {
        const kvVector3& p = scene.players[i]->GetPosition();
        if (!(std::fabs(p.Y) < 2.0f)) return "a player left the floor";
        const float dx = p.X - before[i].X, dz = p.Z - before[i].Z;
        moved += dx * dx + dz * dz > 4.0f;
    }
    return moved == static_cast<int>(scene.players.size()) ? "" : "a player stands still";
}

void BM_EngineShareOf64Players(benchmark::State& state) {
    Scene& scene = Shared();
    if (!scene.error.empty()) {
        state.SkipWithError(scene.error.c_str());
        return;
    }
    // The players walk a second first, so that their bodies play what walking plays.
    for (int frame = 0; frame < 60; ++frame) PlayersFrame(scene);
    kvWorld* engineWorld = scene.world->GetEngineWorld();
    struct Pose {
        kvActor* actor;
        kvMotion* motions[2];
        float starts[2];
        float lengths[2];
        float clock;  // the body's motion clock
        float speed;  // units a second along its circle
    };
    std::vector<Pose> poses;
    int channels = 0;
    for (BASEPLAYER* player : scene.players) {
        ACTORFULLMOTIONOBJECT* body = player->GetBody();
        Pose pose{body->GetPartActor(0), {}, {}, {}, player->GetMotionClock(), 0.0f};
        for (int c = 0; c < 2; ++c) {
            const ACTORMOTIONOBJECT::Channel* channel = body->GetChannel(0, c);
            pose.motions[c] = channel ? channel->motion : nullptr;
            pose.starts[c] = channel ? channel->startTime : 0.0f;
            float start = 0.0f, end = 0.0f;
            pose.lengths[c] = pose.motions[c] && kvMotion_GetTimeExtents(pose.motions[c], &start, &end) ? end - start : 0.0f;
            channels += pose.motions[c] != nullptr;
        }
        kvVector3 velocity{0, 0, 0};
        player->GetVelocity(&velocity);
        pose.speed = std::sqrt(velocity.X * velocity.X + velocity.Z * velocity.Z);
        poses.push_back(pose);
    }
    state.counters["channels"] = channels;
    for (std::size_t i = 0; i < scene.movers.size(); ++i) scene.movers[i]->SetMoveFlags(MOVEFLAG_STANDING);

    const kvVector3 minimum{-15.0f, 0.0f, -15.0f}, maximum{15.0f, BASEPLAYER::StandingHeight + 10.0f, 15.0f};
    std::int64_t frames = 0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (std::size_t i = 0; i < scene.movers.size(); ++i) {
            MOVINGOBJECT& mover = *scene.movers[i];
            float& yaw = scene.moverYaws[i];
            yaw += kTurn;
            const float radians = yaw * 0.017453292f;
            const kvVector3 move{-std::sin(radians) * poses[i].speed, 0.0f, -std::cos(radians) * poses[i].speed};
            mover.SetVelocity(move);
            mover.UpdateMovement(0.0f, kFrame, move);
            kvContentsInfo info{};
            kvWorld_GetContents(engineWorld, &mover.GetPosition(), &minimum, &maximum, Collision_TestModels,
                                MOVINGOBJECT::SweepUserFlags, nullptr, nullptr, &info);
            benchmark::DoNotOptimize(info);
        }
        for (std::size_t i = 0; i < poses.size(); ++i) {
            Pose& pose = poses[i];
            const kvVector3 turn{0.0f, scene.moverYaws[i] + 180.0f, 0.0f};
            const kvVector3& at = scene.movers[i]->GetPosition();
            kvTransform root;
            GENMGR::BuildTransform(&root, nullptr, &turn);
            kvActor_SetBoneAttachment(pose.actor, nullptr, &root);
            kvActor_SetBoxBoneTranslation(pose.actor, &at);
            for (int c = 0; c < 2; ++c)
                if (pose.motions[c])
                    kvActor_SetPose(pose.actor, pose.motions[c],
                                    pose.lengths[c] > 0.0f ? std::fmod(pose.clock - pose.starts[c], pose.lengths[c]) : 0.0f,
                                    nullptr);
            pose.clock += kFrame;
        }
        benchmark::ClobberMemory();
        ++frames;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // The library's short runs that find the iteration count are left out.
    if (frames > 0 && seconds >= 0.05) g_engineSecondsPerFrame.push_back(seconds / static_cast<double>(frames));
    for (const auto& mover : scene.movers)
        if (!(std::fabs(mover->GetPosition().Y) < 2.0f)) state.SkipWithError("a moving object left the floor");
    state.SetItemsProcessed(frames * kPlayers);
}
BENCHMARK(BM_EngineShareOf64Players)->Unit(benchmark::kMicrosecond);

void BM_64WalkingPlayers(benchmark::State& state) {
    Scene& scene = Shared();
    if (!scene.error.empty()) {
        state.SkipWithError(scene.error.c_str());
        return;
    }
    // Over half a second before timing (half a circle) every player walks; none falls.
    std::vector<kvVector3> before;
    for (BASEPLAYER* player : scene.players) before.push_back(player->GetPosition());
    for (int frame = 0; frame < 30; ++frame) PlayersFrame(scene);
    const std::string why = Walking(scene, before);
    if (!why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    int animated = 0;
    for (BASEPLAYER* player : scene.players) animated += !player->IsSpriteDrawn() && player->GetBody()->GetBodyMotion(0) >= 0;
    state.counters["animated"] = animated;

    std::int64_t frames = 0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        PlayersFrame(scene);
        benchmark::ClobberMemory();
        ++frames;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    for (BASEPLAYER* player : scene.players)
        if (!(std::fabs(player->GetPosition().Y) < 2.0f)) state.SkipWithError("a player left the floor");
    if (const double engine = EngineSecondsPerFrame(); frames > 0 && engine > 0.0)
        state.counters["ratio"] = seconds / static_cast<double>(frames) / engine;
    state.SetItemsProcessed(frames * kPlayers);
}
BENCHMARK(BM_64WalkingPlayers)->Unit(benchmark::kMicrosecond);

// The same walk with three lasting effects on every player: a poison that ticks every 2 s,
// a deflector shield and a deflector sphere that pulses every 10 s over the players near
// it; compare its time per player frame with the walk's above.
void BM_64WalkingPlayersWithThreeEffects(benchmark::State& state) {
    Scene& scene = Shared();
    if (!scene.error.empty()) {
        state.SkipWithError(scene.error.c_str());
        return;
    }
    for (BASEPLAYER* player : scene.players) {
        player->SetTempEffect(1, 20.0f, 0.0f, 0, 0);
        player->SetTempEffect(3, 40.0f, 0.0f, 0, 0);
        player->SetTempEffect(9, 10.0f, 0.0f, 0, 0);
        if (player->GetTempEffectCount() != 3) {
            state.SkipWithError("a player did not take its effects");
            return;
        }
    }
    for (int frame = 0; frame < 30; ++frame) PlayersFrame(scene);
    std::int64_t frames = 0;
    for (auto _ : state) {
        PlayersFrame(scene);
        benchmark::ClobberMemory();
        ++frames;
    }
    for (BASEPLAYER* player : scene.players) {
        if (player->GetTempEffectCount() != 3) state.SkipWithError("an effect ran out");
        player->SetTempEffect(1, -100.0f, 0.0f, 0, 0);
        player->SetTempEffect(3, -100.0f, 0.0f, 0, 0);
        player->SetTempEffect(9, -100.0f, 0.0f, 0, 0);
    }
    state.SetItemsProcessed(frames * kPlayers);
}
BENCHMARK(BM_64WalkingPlayersWithThreeEffects)->Unit(benchmark::kMicrosecond);

// The effect lists alone of the same 64 players with the same three effects: each
// player's list run for the frame and drawn (no walk, no pose), what the effects add to a
// player frame without the noise of the walk around it.
void BM_EffectListsOf64Players(benchmark::State& state) {
    Scene& scene = Shared();
    if (!scene.error.empty()) {
        state.SkipWithError(scene.error.c_str());
        return;
    }
    for (BASEPLAYER* player : scene.players) {
        player->SetTempEffect(1, 20.0f, 0.0f, 0, 0);
        player->SetTempEffect(3, 40.0f, 0.0f, 0, 0);
        player->SetTempEffect(9, 10.0f, 0.0f, 0, 0);
    }
    std::int64_t frames = 0;
    float time = scene.time;
    for (auto _ : state) {
        for (BASEPLAYER* player : scene.players) {
            player->UpdateTempEffects(time, kFrame);
            player->UpdateTempEffectGfx(time, kFrame);
        }
        time += kFrame;
        benchmark::ClobberMemory();
        ++frames;
    }
    for (BASEPLAYER* player : scene.players) {
        if (player->GetTempEffectCount() != 3) state.SkipWithError("an effect ran out");
        player->SetTempEffect(1, -100.0f, 0.0f, 0, 0);
        player->SetTempEffect(3, -100.0f, 0.0f, 0, 0);
        player->SetTempEffect(9, -100.0f, 0.0f, 0, 0);
    }
    state.SetItemsProcessed(frames * kPlayers);
}
BENCHMARK(BM_EffectListsOf64Players)->Unit(benchmark::kMicrosecond);

// One pulse of a deflector sphere of strength 1024 (range 1024, the whole grid of players)
// carried by the first player: the grid search, the damage record and its delivery to the
// sixteen receivers, each through its damage checks. One iteration is one pulse.
void BM_SpherePulseOver64Players(benchmark::State& state) {
    Scene& scene = Shared();
    if (!scene.error.empty()) {
        state.SkipWithError(scene.error.c_str());
        return;
    }
    BASEPLAYER* carrier = scene.players.front();
    carrier->SetTempEffect(9, 1024.0f, 0.0f, 0, 0);
    auto* sphere = dynamic_cast<SPHEREEFFECT*>(carrier->FindTempEffect(9));
    if (!sphere) {
        state.SkipWithError("the carrier did not take its sphere");
        return;
    }
    for (int frame = 0; frame < 2; ++frame) PlayersFrame(scene);  // every player filed in the grid
    std::int64_t pulses = 0;
    for (auto _ : state) {
        sphere->PulseTimer = 0.0f;
        sphere->Process(scene.time, 0.001f);
        benchmark::ClobberMemory();
        ++pulses;
    }
    carrier->SetTempEffect(9, -5000.0f, 0.0f, 0, 0);
    state.SetItemsProcessed(pulses);
}
BENCHMARK(BM_SpherePulseOver64Players)->Unit(benchmark::kMicrosecond);

// The same with the sample's pistol in every hand as well (the weapon factory's, drawn
// through BASEPLAYER::ChangeWeapon): the weapon stepped at the eye each pre-render and
// the pistol's upper-body motions; its ratio is to the engine case as the walk's is.
void BM_64WalkingPlayersWithThreeEffectsAndAWeapon(benchmark::State& state) {
    Scene& scene = Shared();
    if (!scene.error.empty()) {
        state.SkipWithError(scene.error.c_str());
        return;
    }
    // A recording weapon in each hand: the case times the player's handling of it.
    static constexpr CREATORMAKER makers[] = {recordingweapons::MakeCreator};
    testsupport::ScopedRegistry registry{makers};
    Def::CreateDatabase();
    constexpr std::uint16_t pistol = 1;
    if (!FindWeaponDef(pistol)) {
        Def::DestroyDatabase();
        state.SkipWithError("the sample's weapon table did not load");
        return;
    }
    for (BASEPLAYER* player : scene.players) {
        player->SetTempEffect(1, 20.0f, 0.0f, 0, 0);
        player->SetTempEffect(3, 40.0f, 0.0f, 0, 0);
        player->SetTempEffect(9, 10.0f, 0.0f, 0, 0);
        player->ChangeWeapon(pistol, scene.time);
        if (player->GetTempEffectCount() != 3 || !player->GetWeapon()) {
            state.SkipWithError("a player did not take its effects or its weapon");
            break;
        }
    }
    if (!state.error_occurred()) {
        for (int frame = 0; frame < 30; ++frame) PlayersFrame(scene);
        std::int64_t frames = 0;
        const auto started = std::chrono::steady_clock::now();
        for (auto _ : state) {
            PlayersFrame(scene);
            benchmark::ClobberMemory();
            ++frames;
        }
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        for (BASEPLAYER* player : scene.players) {
            if (player->GetTempEffectCount() != 3) state.SkipWithError("an effect ran out");
            const auto* weapon = dynamic_cast<const RECORDEDWEAPON*>(player->GetWeapon());
            if (!weapon || weapon->Count(RECORDEDWEAPON::Op::UpdateGfx) == 0) state.SkipWithError("a weapon was not drawn");
            if (!(std::fabs(player->GetPosition().Y) < 2.0f)) state.SkipWithError("a player left the floor");
        }
        if (const double engine = EngineSecondsPerFrame(); frames > 0 && engine > 0.0)
            state.counters["ratio"] = seconds / static_cast<double>(frames) / engine;
        state.SetItemsProcessed(frames * kPlayers);
    }
    // Both weapons go (the one in hand and the one put away) before the table and the
    // factory that made them.
    for (BASEPLAYER* player : scene.players) {
        player->SetTempEffect(1, -100.0f, 0.0f, 0, 0);
        player->SetTempEffect(3, -100.0f, 0.0f, 0, 0);
        player->SetTempEffect(9, -100.0f, 0.0f, 0, 0);
        player->ChangeWeapon(0, scene.time);
        player->ChangeWeapon(0, scene.time);
    }
    Def::DestroyDatabase();
}
BENCHMARK(BM_64WalkingPlayersWithThreeEffectsAndAWeapon)->Unit(benchmark::kMicrosecond);

// The controller as a client screen holds it.
class BenchController : public BASECTRLPLAYER {
public:
    explicit BenchController(HOSTCONTEXT* context) : BASEPLAYER(context), BASECTRLPLAYER(context) {}
};

// A player placed in the water world's dry part, faded in and walking.
template <typename Player>
Player* PlaceWalker(waterworld::World& world, Player* player, std::uint32_t id) {
    player->SetId(id);
    player->SetPosition(kvVector3{-300, 0.5f, 0});
    player->SetLastValidPosition(kvVector3{-300, 0.5f, 0});
    if (!player->GetAppState()) player->SetAppState(std::make_unique<PLAYERAPPMGR>());
    player->Init(0, 0, PLAYERAPPEARANCE{});
    player->SetTypeMask(static_cast<std::uint16_t>(player->GetTypeMask() | WATYPE_PLAYER | WATYPE_LOCAL));
    player->GetAppState()->SetValue(PlayerApp::ValueMoveSpeed, 100.0f);
    if (!world.world->AddActor(player)) {
        delete player;
        return nullptr;
    }
    return player;
}

void BM_ControllerFrameOfOnePlayer(benchmark::State& state) {
    waterworld::World world;
    testsupport::RecordingSender sender;
    world.context.sessionManager = &sender;
    GetInputState() = INPUTSTATE{};
    BenchController* player = nullptr;
    try {
        player = PlaceWalker(world, new BenchController(&world.context), 5);
    } catch (const EXCEPTION& e) {
        state.SkipWithError(e.GetText());
        return;
    }
    if (!player) {
        state.SkipWithError("the world did not take the controller");
        return;
    }
    float time = 1.0f;
    std::int64_t frames = 0;
    const kvVector3 start = player->GetPosition();
    for (auto _ : state) {
        INPUTOBJECT::SetKeyDown(InputAction::Forward);
        player->OnInput();
        player->Update(time, kFrame);
        time += kFrame;
        ++frames;
        if (frames % 60 == 0) {
            player->SetView(player->GetPitch(), player->GetYaw() + 90.0f);  // a square
            sender.sent.clear();
        }
    }
    GetInputState() = INPUTSTATE{};
    const kvVector3 end = player->GetPosition();
    if (frames > 120 && std::fabs(end.X - start.X) + std::fabs(end.Z - start.Z) < 1.0f &&
        sender.sent.empty())
        state.SkipWithError("the controller neither walked nor sent");
    state.counters["moved"] = std::fabs(end.X - start.X) + std::fabs(end.Z - start.Z);
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_ControllerFrameOfOnePlayer)->Unit(benchmark::kMicrosecond);

void BM_ActorStepOfOnePlayer(benchmark::State& state) {
    waterworld::World world;
    BASEPLAYER* player = PlaceWalker(world, new BASEPLAYER(&world.context), 5);
    if (!player) {
        state.SkipWithError("the world did not take the player");
        return;
    }
    float time = 1.0f;
    std::int64_t frames = 0;
    const kvVector3 start = player->GetPosition();
    for (auto _ : state) {
        walkingplayer::Steer(*player, {0.0f, MOVECTRL_WALK | MOVECTRL_FORWARD, player->GetPitch(), player->GetYaw()});
        player->Update(time, kFrame);
        time += kFrame;
        ++frames;
        if (frames % 60 == 0) player->SetView(player->GetPitch(), player->GetYaw() + 90.0f);
    }
    const kvVector3 end = player->GetPosition();
    state.counters["moved"] = std::fabs(end.X - start.X) + std::fabs(end.Z - start.Z);
    state.SetItemsProcessed(frames);
}
BENCHMARK(BM_ActorStepOfOnePlayer)->Unit(benchmark::kMicrosecond);

constexpr float kGridStep = 150.0f;
// An open floor under the whole grid.
const char* const kOpenFloor = "texture w gfx/test/w.bmp 64 64\n"
                               "brush 0 solid -256 -16 -256 1536 0 1536 w w w w w w\n";
double g_plainSecondsPerFrame = 0.0;

// The stream's messages for mirror i: its number, and every position moved by its
// grid offset (type 17: the move state at 6; type 22 with a position: at 4).
std::vector<testsupport::StreamMessage> StreamFor(const std::vector<testsupport::StreamMessage>& stream, int i) {
    const std::uint16_t number = static_cast<std::uint16_t>(10 + i);
    const float dx = static_cast<float>(i % 8) * kGridStep, dz = static_cast<float>(i / 8) * kGridStep;
    std::vector<testsupport::StreamMessage> out = stream;
    for (testsupport::StreamMessage& m : out) {
        std::vector<std::uint8_t>& b = m.bytes;
        if (b.size() < 3) continue;
        std::memcpy(b.data() + 1, &number, sizeof number);  // u16, or the low half of a u32
        std::size_t at = 0;
        if (b[0] == 17 && b.size() == 36) at = 6;
        if (b[0] == 22 && b.size() >= 16 && (b[3] & 0x07)) at = 4;
        if (!at) continue;
        float x, z;
        std::memcpy(&x, b.data() + at, 4);
        std::memcpy(&z, b.data() + at + 8, 4);
        x += dx;
        z += dz;
        std::memcpy(b.data() + at, &x, 4);
        std::memcpy(b.data() + at + 8, &z, 4);
    }
    return out;
}

void BM_64PlainPlayersOnTheOpenFloor(benchmark::State& state) {
    testsupport::ForcesWorld world(kOpenFloor, false);
    std::vector<BASEPLAYER*> players;
    for (int i = 0; i < kPlayers; ++i) {
        auto* player = new BASEPLAYER(&world.context);
        const kvVector3 at{78.0f + static_cast<float>(i % 8) * kGridStep, 1.0f, 140.0f + static_cast<float>(i / 8) * kGridStep};
        player->SetId(static_cast<std::uint32_t>(10 + i));
        player->SetPosition(at);
        player->SetLastValidPosition(at);
        player->SetAppState(std::make_unique<PLAYERAPPMGR>());
        player->Init(0, 0, PLAYERAPPEARANCE{});
        player->GetAppState()->SetValue(PlayerApp::ValueMoveSpeed, 100.0f);
        if (!world.world->AddActor(player)) {
            delete player;
            state.SkipWithError("the world did not take a player");
            return;
        }
        players.push_back(player);
    }
    float time = 1.0f;
    std::int64_t frames = 0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (BASEPLAYER* player : players) {
            walkingplayer::Steer(*player, {0.0f, MOVECTRL_WALK | MOVECTRL_FORWARD, 0.0f, player->GetYaw()});
            player->Update(time, kFrame);
            player->PreRender(time, kFrame);
        }
        time += kFrame;
        ++frames;
        if (frames % 60 == 0)
            for (BASEPLAYER* player : players) player->SetView(0.0f, player->GetYaw() + 90.0f);  // squares
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    if (frames > 0) g_plainSecondsPerFrame = seconds / static_cast<double>(frames);
    state.SetItemsProcessed(frames * kPlayers);
}
BENCHMARK(BM_64PlainPlayersOnTheOpenFloor)->Unit(benchmark::kMicrosecond);

void BM_64OtherPlayersFromTheRecordedStream(benchmark::State& state) {
    const auto stream = testsupport::playerstream::Read(
        testfiles::ReadFile(testfiles::SourceDir() + "/tests/data/secondplayer_walk.txt"));
    if (!stream || stream->empty()) {
        state.SkipWithError("the recorded stream did not read");
        return;
    }
    static constexpr CREATORMAKER makers[] = {MakeWorldActorCreator};
    testsupport::ScopedRegistry registry{makers};
    testsupport::ForcesWorld world(kOpenFloor, false);
    std::vector<std::vector<testsupport::StreamMessage>> streams;
    for (int i = 0; i < kPlayers; ++i) streams.push_back(StreamFor(*stream, i));
    const double length = stream->back().time + 0.2;
    std::uint32_t startMs = 10000;
    world.world->SetTime(startMs);
    std::vector<std::size_t> next(kPlayers, 0);
    double t = 0.0, loopStart = 0.0;
    auto deliver = [&] {
        if (t - loopStart > length) {
            loopStart = t;
            std::fill(next.begin(), next.end(), 0);
        }
        for (int i = 0; i < kPlayers; ++i) {
            auto& s = streams[static_cast<std::size_t>(i)];
            for (std::size_t& n = next[static_cast<std::size_t>(i)]; n < s.size() && s[n].time <= t - loopStart; ++n) {
                std::vector<std::uint8_t> bytes = s[n].bytes;
                NETMESSAGE message{static_cast<std::int32_t>(bytes.size()), bytes.data(), 3};
                world.world->ProcessNetMessage(&message);
            }
        }
    };
    std::vector<LSTPLAYER*> mirrors;
    for (int frame = 0; frame < 30; ++frame) {  // every mirror made, settled and walking
        t += kFrame;
        deliver();
        world.world->Frame(startMs + static_cast<std::uint32_t>(std::lround(t * 1000.0)));
    }
    for (int i = 0; i < kPlayers; ++i)
        if (auto* mirror = dynamic_cast<LSTPLAYER*>(world.world->GetActor(static_cast<std::uint32_t>(10 + i))))
            mirrors.push_back(mirror);
    if (mirrors.size() != static_cast<std::size_t>(kPlayers)) {
        state.SkipWithError("the stream did not make every mirror");
        return;
    }
    std::int64_t frames = 0;
    const auto started = std::chrono::steady_clock::now();
    for (auto _ : state) {
        t += kFrame;
        deliver();
        const float now = static_cast<float>(t);
        for (LSTPLAYER* mirror : mirrors) {
            mirror->Update(now, kFrame);
            mirror->PreRender(now, kFrame);
        }
        ++frames;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    for (LSTPLAYER* mirror : mirrors) {
        const kvVector3& at = mirror->GetPosition();
        if (!(std::isfinite(at.X) && std::isfinite(at.Z))) state.SkipWithError("a mirror lost its place");
    }
    if (frames > 0 && g_plainSecondsPerFrame > 0.0)
        state.counters["ratio"] = seconds / static_cast<double>(frames) / g_plainSecondsPerFrame;
    state.SetItemsProcessed(frames * kPlayers);
}
BENCHMARK(BM_64OtherPlayersFromTheRecordedStream)->Unit(benchmark::kMicrosecond);

// A target that answers its size factor, as a character does.
class ShareTarget : public BASEWORLDACTOR {
public:
    ShareTarget(HOSTCONTEXT* context, std::uint32_t id, const kvVector3& at) : BASEWORLDACTOR(context) {
        SetId(id);
        position = at;
    }
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code != 31 || size != 8 || !data) return BASEWORLDACTOR::ProcessMessage(code, size, data);
        const float factor = 100.0f;
        std::memcpy(data, &factor, sizeof factor);
        return 1;
    }
};

void BM_ShareFrameOf64Players(benchmark::State& state) {
    HOSTCONTEXT context{};
    context.isClient = 1;
    std::vector<std::unique_ptr<PLAYERBASE>> players;
    std::vector<std::unique_ptr<ShareTarget>> targets;
    // Lock mode on, aim 10 to 40, target speed 2, range 2000, impulse 0.1.
    BYTE aim[32] = {};
    aim[4] = 1;
    const float values[5] = {10.0f, 40.0f, 2.0f, 2000.0f, 0.1f};
    std::memcpy(aim + 8, values, sizeof values);
    for (int i = 0; i < kPlayers; ++i) {
        auto player = std::make_unique<PLAYERBASE>(&context);
        player->SetId(static_cast<std::uint32_t>(i + 1));
        player->SetPosition({static_cast<float>(i % 8) * 60.0f, 0.0f, static_cast<float>(i / 8) * 60.0f});
        try {
            player->CreateCharSystem(player.get());
        } catch (const EXCEPTION& e) {
            state.SkipWithError(e.GetText());
            return;
        }
        player->Receive(144, sizeof aim, aim);
        targets.push_back(std::make_unique<ShareTarget>(&context, static_cast<std::uint32_t>(100 + i),
                                                        kvVector3{player->GetPosition().X + 300.0f, 0.0f,
                                                                  player->GetPosition().Z}));
        players.push_back(std::move(player));
    }
    // Crouched still, walking, running and backing off in turn, a jump now and then.
    constexpr std::uint16_t flags[4] = {0x02, 0x60, 0x40, 0x80};
    float time = 1.0f;
    std::int64_t frames = 0;
    for (auto _ : state) {
        time += kFrame;
        for (int i = 0; i < kPlayers; ++i) {
            PLAYERBASE& player = *players[static_cast<std::size_t>(i)];
            const kvVector3 eye{player.GetPosition().X, 70.0f, player.GetPosition().Z};
            const kvVector3& at = targets[static_cast<std::size_t>(i)]->GetPosition();
            player.SetTarget(targets[static_cast<std::size_t>(i)].get(), eye, {at.X, 40.0f, at.Z});
            const auto events = static_cast<std::uint16_t>((frames + i) % 97 == 0 ? 0x02 : 0);
            player.BASEPLAYERCHARSYS::Update(time, kFrame, events, flags[(frames / 60 + i) % 4]);
        }
        benchmark::ClobberMemory();
        ++frames;
        // The stand-in character system keeps what it got; start it afresh now and then.
        if (frames % 600 == 0)
            for (auto& player : players) TestCharSystem(player->GetCharSystem())->ClearReceived();
    }
    state.SetItemsProcessed(frames * kPlayers);
}
BENCHMARK(BM_ShareFrameOf64Players)->Unit(benchmark::kMicrosecond);

}  // namespace player_bench
