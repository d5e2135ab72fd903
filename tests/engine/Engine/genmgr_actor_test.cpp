// The sample's player figure loaded by the real engine manager from models.pak, walking in
// the sample world's first room on the real device, headless: its colours show where its
// pose puts its bones, its levels cross-fade over the distance, and a second run takes
// its meshes from the mesh cache instead of building them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/paths.h"
#include "engine/Actor/actor.h"
#include "engine/Actor/body.h"
#include "engine/Actor/meshcache.h"
#include "engine/Driver/direct3ddevice.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "engine/World/cellmap.h"
#include "engine/World/entity.h"
#include "engine/World/world.h"
#include "host/configmanager.h"
#include "host/exception.h"
#include "host/vfile.h"
#include "platform/d3d9/d3d9.h"
#include "platform/testing_sound.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/engineerrors.h"
#include "tests/support/installation.h"
#include "tests/support/samplemanager.h"
#include "tests/support/scoped_env.h"

namespace genmgr_actor_test {

using testsupport::Rgb;

constexpr const char* kClass = "Kelvara Sample Figure Test";
constexpr int kWidth = 320;
constexpr int kHeight = 240;

// The figure's materials, "body" (230, 20, 20) and "skin" (230, 190, 150), drawn full
// bright: the skinned pipeline brightens them towards white, so they are told apart by
// their kind, a strong red against a bright skin tone.
enum class Paint { Body, Skin };

bool Shows(const Rgb& c, Paint paint) {
    if (paint == Paint::Body) return c.r >= 180 && c.g <= 90 && c.b <= 90;
    return c.r >= 200 && c.g >= 150 && c.b >= 110;
}
const char* NameOf(Paint paint) { return paint == Paint::Body ? "body" : "skin"; }

using testsupport::Looking;

class SampleFigure : public testsupport::SampleManagerTest {
protected:
    SampleFigure() : SampleManagerTest(kClass, kWidth, kHeight, Display::Plain, true) {}
    void TearDown() override {
        Stop();
        SampleManagerTest::TearDown();
    }
    void StartManager() override { Start(); }

    // One engine run: the manager, the sample world in its render list and the figure in
    // the world's first room.
    void Start() {
        BYTE flag = 0;
        try {
            manager_.emplace(window_, &context_, &flag);
            world_ = manager_->LoadWorld(".\\worlds\\test.bsp", 1);
        } catch (const EXCEPTION& e) {
            FAIL() << e.GetText();
        }
        ASSERT_NE(world_, nullptr);
        kvVFile* file = kvVFile_Open(manager_->GetFileSystem(), "models\\player\\male.act", VFileOpen::ReadOnly);
        ASSERT_NE(file, nullptr) << "the figure is in models.pak";
        def_ = kvActor_DefCreateFromFile(file, 1);
        kvVFile_Close(file);
        ASSERT_NE(def_, nullptr);
        ASSERT_NE(def_->Body, nullptr);
        ASSERT_EQ(kvBody_GetLodCount(def_->Body), 3);
        ASSERT_TRUE(kvEngine_AddActorDef(manager_->GetEngine(), def_));
        actor_ = kvActor_Create(def_);
        ASSERT_NE(actor_, nullptr);
        ASSERT_EQ(kvWorld_AddActor(world_, actor_, 1, 0), 1);
        // Full bright, so the pixels are the materials' colours.
        ASSERT_TRUE(kvActor_SetLightingOptions(actor_, 0, 0));
        walk_ = kvActor_GetMotionByName(def_, "walk");
        ASSERT_NE(walk_, nullptr);
    }
    void Stop() {
        if (actor_ && world_) kvWorld_RemoveActor(world_, actor_);
        kvActor_Destroy(&actor_);
        if (def_ && manager_) kvEngine_RemoveActorDef(manager_->GetEngine(), def_);
        kvActor_DefDestroy(&def_);
        if (world_ && manager_) manager_->RemoveWorld(world_);
        world_ = nullptr;
        manager_.reset();
    }

    // The sample world stands y up once its source is re-authored so: room 1's start then
    // reads (128, 24, 128).
    bool WorldIsYUp() {
        kvEntitySet* starts = kvWorld_GetEntitySet(world_, "DeathMatchStart");
        kvEntity* start = starts ? kvEntitySet_GetNextEntity(starts, nullptr) : nullptr;
        const auto* origin = start ? static_cast<const float*>(kvEntity_GetUserData(start)) : nullptr;
        return origin && origin[1] == 24.0f && origin[2] == 128.0f;
    }

    void Pose(kvMotion* motion, float seconds, const kvVector3& at) {
        kvTransform root;
        kvTransform_SetIdentity(&root);
        root.Translation = at;
        if (motion) {
            kvActor_SetPose(actor_, motion, seconds, &root);
        } else {
            kvActor_ClearPose(actor_, &root);
            kvActor_UpdateCellMapPosition(actor_, &at);
        }
    }
    void Draw(const kvTransform& camera) {
        manager_->SetCameraTransform(&camera);
        for (int frame = 0; frame < 2; ++frame) {
            manager_->BeginFrame(world_, static_cast<std::uint32_t>(frame) * 16);
            manager_->EndFrame();
        }
    }
    // The pixel a point of a bone's space shows; {-1, -1, -1} when it is off the screen.
    Rgb PixelOf(const char* bone, const kvVector3& local) {
        kvTransform joint;
        if (!kvActor_GetBoneTransform(actor_, bone, &joint)) {
            ADD_FAILURE() << bone;
            return {-1, -1, -1};
        }
        kvVector3 world, screen;
        kvTransform_TransformPoint(&joint, &local, &world);
        if (!manager_->ProjectPoint(&world, &screen)) return {-1, -1, -1};
        const int x = static_cast<int>(std::lround(screen.X)), y = static_cast<int>(std::lround(screen.Y));
        if (x < 0 || y < 0 || x >= kWidth || y >= kHeight) return {-1, -1, -1};
        Direct3DDevice* device = Direct3DDevice_Current();
        std::vector<std::uint32_t> pixel;
        if (!device || !platform::d3d9::testing::ReadBackBufferPixels(device->device, x, y, 1, 1, pixel) ||
            pixel.size() != 1)
            return {-1, -1, -1};
        return {int((pixel[0] >> 16) & 0xFF), int((pixel[0] >> 8) & 0xFF), int(pixel[0] & 0xFF)};
    }

    kvWorld* world_ = nullptr;
    kvActor_Def* def_ = nullptr;
    kvActor* actor_ = nullptr;
    kvMotion* walk_ = nullptr;
};

// Bone-space points inside the figure's level-0 cubes, on the sides a camera at +x sees.
struct FigurePoint {
    const char* Bone;
    kvVector3 Local;
    Paint Colour;
};
const FigurePoint kSidePoints[] = {
    {"spine", {10, 9, 0}, Paint::Body},       // the chest's right side
    {"head", {5, 4.5f, 0}, Paint::Skin},      // the right side of the head
    {"r_thigh", {3, -8, 0}, Paint::Body},     // the right thigh
    {"r_shin", {2.5f, -8, 0}, Paint::Body},   // the right shin
    {"r_forearm", {2, -5, 0}, Paint::Skin},   // the right forearm
};

TEST_F(SampleFigure, WalksInTheFirstRoomWithItsColoursWhereItsPosePutsThem) {
    if (!WorldIsYUp()) GTEST_SKIP() << "the sample world still stands z up on this branch";
    // The figure in the middle of room 1, seen from its right side (+x) at shoulder height.
    const kvVector3 at{100, 0, 128};
    const kvTransform camera = Looking({220, 40, 128}, {-1, 0, 0});
    std::vector<std::vector<int>> feet;
    for (const float seconds : {0.0f, 0.5f, 0.25f}) {
        Pose(walk_, seconds, at);
        Draw(camera);
        for (const FigurePoint& p : kSidePoints) {
            const Rgb got = PixelOf(p.Bone, p.Local);
            EXPECT_TRUE(Shows(got, p.Colour)) << p.Bone << " at " << seconds << "s: " << got << ", not "
                                              << NameOf(p.Colour);
        }
        // Above the head there is only the room.
        const Rgb above = PixelOf("head", {5, 20, 0});
        EXPECT_FALSE(Shows(above, Paint::Body) || Shows(above, Paint::Skin)) << seconds << "s: " << above;
        kvTransform shin;
        ASSERT_TRUE(kvActor_GetBoneTransform(actor_, "r_shin", &shin));
        kvVector3 foot, screen;
        const kvVector3 sole{2.5f, -15, 0};
        kvTransform_TransformPoint(&shin, &sole, &foot);
        ASSERT_TRUE(manager_->ProjectPoint(&foot, &screen));
        feet.push_back({static_cast<int>(screen.X), static_cast<int>(screen.Y)});
    }
    // The stride moved the right foot across the screen between the two times.
    EXPECT_GT(std::abs(feet[0][0] - feet[1][0]), 10) << "the walk moves the legs";
}

TEST_F(SampleFigure, FadesFromItsFirstLevelToItsSecondOverTheDistance) {
    if (!WorldIsYUp()) GTEST_SKIP() << "the sample world still stands z up on this branch";
    // Level 1 gives each arm one cube of body colour where level 0 has a forearm of skin.
    const float distances[3] = {100.0f, 200.0f, 7500.0f};
    kvActor_DefSetLodDistances(def_, 3, distances);
    kvActor_SetLodFactor(1.0f);
    // Seen from behind (+z), the camera at the far wall; the figure stands at several
    // distances in front of it.
    const kvVector3 eye{128, 40, 250};
    const kvTransform camera = Looking(eye, {0, 0, -1});
    const kvVector3 forearm{0, -5, 2};  // the back of the left forearm
    struct FadeCase {
        float Distance;
        const char* Level;
    };
    std::vector<Rgb> seen;
    for (const FadeCase c : {FadeCase{40, "level 0"}, FadeCase{75, "the fade"}, FadeCase{150, "level 1"}}) {
        // The distance is the camera's to joint 0, the pelvis, 34 above the root.
        const float dy = eye.Y - 34.0f;
        Pose(nullptr, 0.0f, {eye.X, 0, eye.Z - std::sqrt(c.Distance * c.Distance - dy * dy)});
        Draw(camera);
        seen.push_back(PixelOf("l_forearm", forearm));
        SCOPED_TRACE(c.Level);
        EXPECT_NE(seen.back().r, -1) << "on the screen";
    }
    EXPECT_TRUE(Shows(seen[0], Paint::Skin)) << "near: the forearm of level 0 alone, " << seen[0];
    // In the fade level 1 is drawn over level 0; its arm cube is the larger one.
    EXPECT_TRUE(Shows(seen[1], Paint::Body)) << "the fade: level 1 comes in, " << seen[1];
    EXPECT_TRUE(Shows(seen[2], Paint::Body)) << "far: the arm cube of level 1, " << seen[2];
}

TEST_F(SampleFigure, ASecondRunTakesItsMeshesFromTheCacheWithoutBuilding) {
    if (!WorldIsYUp()) GTEST_SKIP() << "the sample world still stands z up on this branch";
    const kvVector3 at{100, 0, 128};
    const kvTransform camera = Looking({220, 40, 128}, {-1, 0, 0});
    platformtest::ScopedEnv debugOutput("KELVARA_DEBUG_OUTPUT", "1");

    testing::internal::CaptureStderr();
    Pose(walk_, 0.5f, at);
    Draw(camera);
    const Rgb first = PixelOf("spine", {10, 9, 0});
    Stop();  // the engine's end closes the cache
    const std::string firstRun = testing::internal::GetCapturedStderr();
    EXPECT_NE(firstRun.find("Precaching mesh..."), std::string::npos) << "the first run builds";
    EXPECT_TRUE(Shows(first, Paint::Body)) << first;
    const std::filesystem::path cache = Install() / "models.tmp";
    ASSERT_TRUE(std::filesystem::exists(cache));
    const auto size = std::filesystem::file_size(cache);
    EXPECT_GT(size, 0u);

    Start();
    ASSERT_FALSE(HasFatalFailure());
    testing::internal::CaptureStderr();
    Pose(walk_, 0.5f, at);
    Draw(camera);
    const Rgb second = PixelOf("spine", {10, 9, 0});
    const std::string secondRun = testing::internal::GetCapturedStderr();
    EXPECT_EQ(secondRun.find("Precaching mesh..."), std::string::npos) << "read from " << cache;
    EXPECT_TRUE(Shows(second, Paint::Body)) << second;
    EXPECT_EQ(std::filesystem::file_size(cache), size) << "nothing new was written";
}

}  // namespace genmgr_actor_test
