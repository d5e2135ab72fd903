// Actors on the real device, headless, at 800 x 600: 100 actors of one 30-bone body (a
// column of 30 cubes, above the driver's 20-bone limit, so its part is split into passes)
// posed from a motion and drawn through their puppets each frame, against the same
// meshes drawn with fixed bones straight through the driver's skinned-mesh words; and
// one body level read from its level file in the mesh cache, against building it. Every
// case runs in the same process.
//
// Method: each actor iteration is one whole frame, from its start to the end of a
// one-pixel read-back after the present, so the GPU work is paid inside the measurement.
// The actors case poses every actor at the frame's time (the pose update and the bone
// matrices are the puppet's work) and draws it through kvActor_RenderImmediate; the
// fixed case sets the same camera on the driver once and hands each actor's mesh the
// same translation-only bone matrices it was given once and renders it, so the
// difference is what posing and the puppet cost. Both draw full bright (ambient 1, no
// sun) under a fog range nothing reaches: no world frame runs here to set the driver's
// fog, whose range at start fogs everything to black. Before timing, each case reads one
// frame back and skips unless the columns cover what 100 of them must.
// The cache cases fill a scratch driver mesh from the level file, or build the level
// from the body's arrays (and rewrite its level file, as a build does with the cache open).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "base/paths.h"
#include "bench/framecheck.h"
#include "engine/Actor/actor.h"
#include "engine/Actor/body.h"
#include "engine/Actor/meshcache.h"
#include "engine/Actor/motion.h"
#include "engine/Actor/path.h"
#include "engine/Driver/d3d9skinned.h"
#include "engine/Driver/direct3ddevice.h"
#include "engine/Driver/drv_driver.h"
#include "engine/Engine/camera.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/quat.h"
#include "engine/Engine/ram.h"
#include "engine/World/world.h"
#include "engine/World/worldrender.h"
#include "host/vfile.h"
#include "platform/d3d9/d3d9.h"
#include "tests/support/headlessengine.h"
#include "tools/mkactor/actorwriter.h"

namespace actor_bench {

constexpr int kWidth = 800;
constexpr int kHeight = 600;
constexpr int kBones = 30;
constexpr int kActors = 100;
constexpr float kBoneLength = 2.0f;
// From 120 to 230 units away a straight column covers 5 x 210 down to 3 x 110 pixels, some
// 570 on average; the rows hide a part of each other, so 300 of each of the 100 must show
// (about 48,000 pixels do, bent or straight).
constexpr int kActorsShown = kActors * 300;
// Far enough that no column reaches the fog.
constexpr float kNoFog = 1.0e7f;

// Appended rather than concatenated: gcc 12 at -O3 warns falsely (-Wrestrict) on a literal
// plus a string.
std::string BoneName(int i) {
    std::string name = "b";
    name += std::to_string(i);
    return name;
}

// A column of 30 bones, each hanging on the one below and carrying a cube of its own.
actorwriter::Actor ColumnActor() {
    using namespace actorwriter;
    Actor actor;
    Body& body = actor.Body;
    body.BoxMin = {-1, 0, -1};
    body.BoxMax = {1, kBones * kBoneLength, 1};
    Material grey;
    grey.Name = "grey";
    grey.Red = grey.Green = grey.Blue = 180;
    body.Materials = {grey};
    Level level;
    level.Normals = {Normal(-1, 0, 0), Normal(1, 0, 0), Normal(0, -1, 0), Normal(0, 1, 0), Normal(0, 0, -1),
                     Normal(0, 0, 1)};
    for (int b = 0; b < kBones; ++b) {
        Bone bone;
        bone.Name = BoneName(b);
        bone.Parent = static_cast<std::int16_t>(b - 1);
        bone.Attachment.Translation = {0, b == 0 ? 0.0f : kBoneLength, 0};
        bone.BoxMin = {-0.75f, 0, -0.75f};
        bone.BoxMax = {0.75f, kBoneLength, 0.75f};
        body.Bones.push_back(bone);
        const auto first = static_cast<std::int16_t>(level.Vertices.size());
        for (int c = 0; c < 8; ++c)
            level.Vertices.push_back(Vertex(c & 1 ? 0.75f : -0.75f, c & 2 ? kBoneLength : 0.0f, c & 4 ? 0.75f : -0.75f,
                                            float(c & 1), float((c >> 1) & 1), static_cast<std::int16_t>(b)));
        // Corner c has x from bit 0, y from bit 1, z from bit 2; two triangles a side.
        const int sides[6][4] = {{0, 4, 6, 2}, {1, 3, 7, 5}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 2, 3, 1}, {4, 5, 7, 6}};
        for (int s = 0; s < 6; ++s) {
            const auto v = [&](int k) { return static_cast<std::int16_t>(first + sides[s][k]); };
            const auto n = static_cast<std::int16_t>(s);
            level.Faces.push_back(Face(v(0), v(1), v(2), n, n, n, 0));
            level.Faces.push_back(Face(v(0), v(2), v(3), n, n, n, 0));
        }
    }
    body.Levels = {level};
    return actor;
}

// Every bone bends a little about z and back over two seconds: the top of the column
// sways 0.6 radians either side.
kvMotion* BendMotion() {
    kvMotion* motion = kvMotion_Create(1);
    for (int b = 0; b < kBones; ++b) {
        kvPath* path = kvPath_Create(kvPath_CodeHermite, kvPath_CodeSquad, 0);
        for (int k = 0; k < 3; ++k) {
            kvQuat rotation;
            const kvVector3 axis{0, 0, 1};
            kvQuat_SetFromAxisAngle(&rotation, &axis, k == 1 ? 0.02f : -0.02f);
            kvTransform key;
            kvQuat_ToTransform(&rotation, &key);
            key.Translation = {0, 0, 0};
            kvPath_InsertKeyframe(path, kvPath_Rotation | kvPath_Translation, float(k), &key);
        }
        kvMotion_AddPath(motion, path, BoneName(b).c_str(), nullptr);
        kvPath_Destroy(&path);
    }
    return motion;
}

// Where actor i stands: a 10 x 10 grid in front of the camera, which stands at the
// origin looking down -z with y up.
kvVector3 Place(int i) { return {float(i % 10) * 12.0f - 54.0f, -30.0f, -120.0f - float(i / 10) * 12.0f}; }

class Scene {
public:
    static Scene& Get() {
        static Scene scene;
        return scene;
    }
    const std::string& error() const { return error_; }
    kvEngine* engine() const { return engine_; }
    kvWorld* world() const { return world_; }
    kvCamera* camera() const { return camera_; }
    kvMotion* motion() const { return motion_; }
    const std::vector<kvActor*>& actors() const { return actors_; }
    kvBody* body() const { return def_ ? def_->Body : nullptr; }
    kvBody* buildBody() const { return buildDef_ ? buildDef_->Body : nullptr; }
    void* scratch() const { return scratch_; }

private:
    Scene() {
        try {
            actorwriter::WriteActorFile(ColumnActor(), folder_ / "column.act");
        } catch (const std::exception& e) {
            error_ = std::string("the column did not write: ") + e.what();
            return;
        }
        const bool started = headless_.Start(&error_);
        engine_ = headless_.engine();
        if (!started) return;
        // The building case's own definition, read before the cache opens, so that it
        // keeps the arrays a build needs.
        buildDef_ = Read();
        def_ = Read();
        if (!def_ || !buildDef_ || !kvEngine_AddActorDef(engine_, def_)) {
            error_ = "the column did not load";
            return;
        }
        world_ = kvWorld_WorldCreate(nullptr, 0);
        const kvRect view{0, kWidth - 1, 0, kHeight - 1};
        camera_ = kvCamera_Create(1.9194652f, &view);
        motion_ = BendMotion();
        if (!world_ || !camera_ || !motion_) {
            error_ = "no world, camera or motion";
            return;
        }
        // A new camera is a zero record, whose view draws everything onto one point.
        kvTransform eye;
        kvTransform_SetIdentity(&eye);
        kvCamera_SetTransform(camera_, &eye);
        const float black[3] = {0.0f, 0.0f, 0.0f};
        kvEngine_SetFog(engine_, 0, black, kNoFog, kNoFog);
        for (int i = 0; i < kActors; ++i) {
            kvActor* actor = kvActor_Create(def_);
            if (!actor || !kvWorld_AddActor(world_, actor, 1, 0)) {
                kvActor_Destroy(&actor);
                error_ = "an actor was refused";
                return;
            }
            actors_.push_back(actor);
            // Full bright, as the fixed case draws: the material's grey as it is.
            if (!kvActor_SetLightingOptions(actor, 0, 0)) {
                error_ = "an actor has no puppet";
                return;
            }
        }
        // A first frame makes the level's mesh (and its level file).
        if (!Engine::beginFrame(engine_, nullptr, camera_, 0.0f)) {
            error_ = "the first frame did not start";
            return;
        }
        for (int i = 0; i < kActors; ++i) {
            kvTransform root;
            kvTransform_SetIdentity(&root);
            root.Translation = Place(i);
            kvActor_SetPose(actors_[std::size_t(i)], motion_, 0.0f, &root);
            kvActor_RenderImmediate(actors_[std::size_t(i)], engine_, world_, camera_);
        }
        if (!kvEngine_EndFrame(engine_) || !body()->Levels[0].Mesh) {
            error_ = "the first frame made no mesh";
            return;
        }
        DRV_Driver* driver = engine_->Driver;
        scratch_ = driver->SkinnedMesh_Create ? driver->SkinnedMesh_Create(2) : nullptr;
        if (!scratch_ || !kvMeshCache_HasLevel(body(), 0)) error_ = "no level file or scratch mesh";
    }
    kvActor_Def* Read() {
        kvVFile* file = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, "column.act", nullptr, VFileOpen::ReadOnly);
        kvActor_Def* def = file ? kvActor_DefCreateFromFile(file, 1) : nullptr;
        kvVFile_Close(file);
        return def;
    }
    ~Scene() {
        if (scratch_ && engine_) engine_->Driver->SkinnedMesh_Destroy(scratch_);
        for (kvActor* actor : actors_) {
            kvWorld_RemoveActor(world_, actor);
            kvActor_Destroy(&actor);
        }
        kvWorld_Free(world_);
        if (camera_) Ram_FreeAndNull(&camera_);
        kvMotion_Destroy(&motion_);
        if (engine_ && def_) kvEngine_RemoveActorDef(engine_, def_);
        kvActor_DefDestroy(&def_);
        kvActor_DefDestroy(&buildDef_);
    }

    testsupport::HeadlessEngine headless_{"actor", kWidth, kHeight};
    const std::filesystem::path& folder_ = headless_.folder();
    kvEngine* engine_ = nullptr;
    kvWorld* world_ = nullptr;
    kvCamera* camera_ = nullptr;
    kvMotion* motion_ = nullptr;
    kvActor_Def* def_ = nullptr;
    kvActor_Def* buildDef_ = nullptr;
    std::vector<kvActor*> actors_;
    void* scratch_ = nullptr;
    std::string error_;
};

void BM_PoseAndDraw100Actors(benchmark::State& state) {
    Scene& scene = Scene::Get();
    if (!scene.error().empty()) {
        state.SkipWithError(scene.error().c_str());
        return;
    }
    const auto draw = [&](int frame) {
        const float seconds = std::fmod(float(frame) / 60.0f, 2.0f);
        bool ok = Engine::beginFrame(scene.engine(), nullptr, scene.camera(), seconds);
        for (int i = 0; ok && i < kActors; ++i) {
            kvActor* actor = scene.actors()[std::size_t(i)];
            kvTransform root;
            kvTransform_SetIdentity(&root);
            root.Translation = Place(i);
            kvActor_SetPose(actor, scene.motion(), seconds, &root);
            ok = kvActor_RenderImmediate(actor, scene.engine(), scene.world(), scene.camera());
        }
        return kvEngine_EndFrame(scene.engine()) && ok;
    };
    if (!draw(0)) {
        state.SkipWithError("an actor frame failed");
        return;
    }
    if (!benchcheck::Enough(state, benchcheck::PixelsOffClear(kWidth, kHeight, 0), kActorsShown, kWidth * kHeight,
                            "differ from the clear colour"))
        return;
    int frame = 0;
    for (auto _ : state) {
        if (!draw(frame) || !testsupport::ReadOnePixel()) {
            state.SkipWithError("an actor frame failed");
            break;
        }
        ++frame;
    }
    state.counters["actors"] = kActors;
    state.counters["bones"] = kBones;
}
BENCHMARK(BM_PoseAndDraw100Actors)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same mesh 100 times through words 68 and 70 with bone matrices made once.
void BM_FixedBonesStraightThroughTheDriver(benchmark::State& state) {
    Scene& scene = Scene::Get();
    if (!scene.error().empty()) {
        state.SkipWithError(scene.error().c_str());
        return;
    }
    DRV_Driver* driver = scene.engine()->Driver;
    kvBody* body = scene.body();
    void* mesh = body->Levels[0].Mesh;
    const std::int32_t slots = body->Levels[0].PaletteCount;
    const std::uint16_t* palette = body->Levels[0].Palette;
    // Per actor: every slot's bone at rest, moved to the actor's place.
    std::vector<std::vector<float>> bones(kActors);
    for (int i = 0; i < kActors; ++i) {
        const kvVector3 at = Place(i);
        for (std::int32_t s = 0; s < slots; ++s) {
            const std::uint16_t b = palette && palette[s] < kBones ? palette[s] : 0;
            const float y = at.Y + float(b) * kBoneLength;
            const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, at.X, y, at.Z, 1};
            bones[std::size_t(i)].insert(bones[std::size_t(i)].end(), m, m + 16);
        }
    }
    const SkinnedMeshPart part{nullptr, nullptr, {180.0f / 255, 180.0f / 255, 180.0f / 255, 1.0f}};
    const SkinnedMeshDraw draw{0x100, {1, 1, 1, 1}, {0, 0, 0, 1}, {0, 1, 0}};
    const auto fixedFrame = [&](int frame) {
        bool ok = Engine::beginFrame(scene.engine(), nullptr, scene.camera(), float(frame) / 60.0f);
        // The camera as kvActor_RenderImmediate sets it, once for the frame.
        Engine_SetDriverView(driver, scene.camera());
        World_SetDriverCamera(driver, scene.camera(), 1);
        for (int i = 0; ok && i < kActors; ++i) {
            driver->SkinnedMesh_SetParts(mesh, 0, 1, &part);
            driver->SkinnedMesh_SetBones(mesh, 0, slots, bones[std::size_t(i)].data());
            ok = driver->SkinnedMesh_Render(mesh, &draw) != 0;
        }
        return kvEngine_EndFrame(scene.engine()) && ok;
    };
    if (!fixedFrame(0)) {
        state.SkipWithError("a fixed frame failed");
        return;
    }
    if (!benchcheck::Enough(state, benchcheck::PixelsOffClear(kWidth, kHeight, 0), kActorsShown, kWidth * kHeight,
                            "differ from the clear colour"))
        return;
    int frame = 0;
    for (auto _ : state) {
        if (!fixedFrame(frame) || !testsupport::ReadOnePixel()) {
            state.SkipWithError("a fixed frame failed");
            break;
        }
        ++frame;
    }
    state.counters["actors"] = kActors;
}
BENCHMARK(BM_FixedBonesStraightThroughTheDriver)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReadLevelFile(benchmark::State& state) {
    Scene& scene = Scene::Get();
    if (!scene.error().empty()) {
        state.SkipWithError(scene.error().c_str());
        return;
    }
    for (auto _ : state) {
        std::int32_t count = 0;
        const std::uint16_t* palette = nullptr;
        if (!kvMeshCache_ReadLevel(scene.body(), 0, scene.engine(), scene.scratch(), &count, &palette)) {
            state.SkipWithError("the level file did not read");
            break;
        }
        benchmark::DoNotOptimize(palette);
    }
}
BENCHMARK(BM_ReadLevelFile)->Unit(benchmark::kMicrosecond);

void BM_BuildLevel(benchmark::State& state) {
    Scene& scene = Scene::Get();
    if (!scene.error().empty()) {
        state.SkipWithError(scene.error().c_str());
        return;
    }
    for (auto _ : state) {
        std::int32_t count = 0;
        const std::uint16_t* palette = nullptr;
        if (!kvMeshCache_BuildLevel(scene.buildBody(), 0, scene.engine(), scene.scratch(), &count, &palette)) {
            state.SkipWithError("the level did not build");
            break;
        }
        benchmark::DoNotOptimize(palette);
    }
    state.counters["faces"] = double(scene.buildBody()->Levels[0].FaceCount);
}
BENCHMARK(BM_BuildLevel)->Unit(benchmark::kMicrosecond);

}  // namespace actor_bench
