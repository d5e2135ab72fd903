// The sample world loaded by the real engine manager and set into a small terrain: the
// terrain world's collision and contents queries answer what the sample world answers on its
// own, moved by the placement, and a camera standing inside it draws the same frame through
// the terrain world as through the sample world alone, straight or turned.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/Driver/direct3ddevice.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "engine/Terrain/terrain.h"
#include "engine/World/collision.h"
#include "engine/World/light.h"
#include "engine/World/world.h"
#include "host/exception.h"
#include "platform/d3d9/d3d9.h"
#include "tests/engine/Terrain/terraingrid.h"
#include "tests/support/samplemanager.h"

namespace attachedworld_test {

constexpr const char* kClass = "Kelvara Attached World Test";
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kTolerance = 6;

struct Pixel {
    int r = -1, g = -1, b = -1;
};

class AttachedSampleWorld : public testsupport::SampleManagerTest {
protected:
    AttachedSampleWorld() : SampleManagerTest(kClass, kWidth, kHeight, Display::Plain, true) {}
    void SetUp() override {
        SampleManagerTest::SetUp();
        if (HasFatalFailure()) return;
        try {
            sample_ = manager_->LoadWorld(".\\worlds\\test.bsp", 1);
        } catch (const EXCEPTION& e) {
            FAIL() << e.GetText();
        }
        ASSERT_NE(sample_, nullptr);
        Lit(sample_);
    }
    void TearDown() override {
        Detach();
        if (sample_) manager_->RemoveWorld(sample_);
        sample_ = nullptr;
        SampleManagerTest::TearDown();
    }
    // Game code gives the styles their patterns; without one a style is dark.
    static void Lit(kvWorld* world) {
        for (std::int32_t style : {0, 1}) ASSERT_EQ(kvWorld_SetLightStyle(world, style, "z"), 1);
        Light_StyleStep(world);
    }
    // A flat 64 x 64 terrain at height 100 with the sample world set in at the placement.
    void Attach(const kvTransform& turn) {
        grid_ = std::make_unique<terraingrid::Grid>(
            64, 64, 64.0f, [](std::int32_t, std::int32_t) { return 100.0f; }, true, 1);
        ASSERT_NE(grid_->world(), nullptr);
        ASSERT_TRUE(kvEngine_AddWorld(manager_->GetEngine(), grid_->world()));
        grid_->terrain()->WaterLevel = 0.0f;
        Lit(grid_->world());
        content_.World = sample_;
        content_.Position = kPlace;
        content_.Transform = turn;
        ASSERT_EQ(kvTerrain_AddWorldContent(grid_->terrain(), &content_), 1);
    }
    // The sample world back on its own, the terrain gone.
    void Detach() {
        if (!grid_) return;
        kvEngine_RemoveWorld(manager_->GetEngine(), grid_->world());
        sample_->Terrain = nullptr;
        sample_->TerrainNeeded = 0;
        kvTransform identity;
        kvTransform_SetIdentity(&identity);
        kvWorld_SetModelTransform(kvWorld_GetNextModel(sample_, nullptr), &identity);
        grid_.reset();
    }
    kvVector3 Out(const kvVector3& p) const {
        kvVector3 q;
        kvTransform_TransformPoint(&content_.Transform, &p, &q);
        return {q.X + kPlace.X, q.Y + kPlace.Y, q.Z + kPlace.Z};
    }
    Pixel DrawCentre(kvWorld* world, const kvTransform& camera) {
        manager_->SetCameraTransform(&camera);
        for (int frame = 0; frame < 2; ++frame) {
            manager_->BeginFrame(world, static_cast<std::uint32_t>(frame) * 16);
            manager_->EndFrame();
        }
        Direct3DDevice* device = Direct3DDevice_Current();
        std::vector<std::uint32_t> pixel;
        if (!device ||
            !platform::d3d9::testing::ReadBackBufferPixels(device->device, device->getBackBuffer()->getWidth() / 2,
                                                            device->getBackBuffer()->getHeight() / 2, 1, 1, pixel) ||
            pixel.size() != 1) {
            ADD_FAILURE() << "no read-back";
            return {};
        }
        return {int((pixel[0] >> 16) & 0xFF), int((pixel[0] >> 8) & 0xFF), int(pixel[0] & 0xFF)};
    }

    static constexpr kvVector3 kPlace{-700.0f, 200.0f, 300.0f};
    kvWorld* sample_ = nullptr;
    std::unique_ptr<terraingrid::Grid> grid_;
    kvTerrain_WorldContent content_{};
};

kvTransform Turn(bool turned) {
    kvTransform t;
    kvTransform_SetIdentity(&t);
    if (turned) kvTransform_SetRotationY(&t, 1.5707964f);
    return t;
}

TEST_F(AttachedSampleWorld, TheTerrainWorldsCollisionAndContentsAnswerWhatTheSampleWorldAnswers) {
    struct Ray {
        kvVector3 from, to;
    };
    // Towards the walls and the floor of room 1, and down through the floor onto the ground.
    const Ray rays[] = {{{200, 48, 128}, {200, 48, -300}}, {{128, 40, 200}, {-300, 40, 200}}, {{200, 60, 200}, {200, -300, 200}}};
    const kvVector3 mins{-8, -8, -8}, maxs{8, 8, 8};
    // Open air in room 1 and the floor under it.
    const kvVector3 points[] = {{200, 40, 128}, {200, -12, 200}};
    struct Answer {
        bool hit;
        kvVector3 impact;
        kvWorld_Model* model;
    };
    std::vector<Answer> alone;
    std::vector<kvContentsInfo> aloneContents;
    for (const Ray& r : rays) {
        kvCollisionInfo info{};
        const bool hit = kvWorld_Collision(sample_, nullptr, nullptr, &r.from, &r.to, 0x43, 2, 0, nullptr, nullptr, &info);
        alone.push_back({hit, info.Impact, info.Model});
    }
    for (const kvVector3& p : points) {
        kvContentsInfo out{};
        kvWorld_GetContents(sample_, &p, &mins, &maxs, 2, ~0u, nullptr, nullptr, &out);
        aloneContents.push_back(out);
    }
    ASSERT_TRUE(alone[0].hit);
    ASSERT_TRUE(alone[1].hit);

    for (bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "turned" : "straight");
        Attach(Turn(turned));
        if (HasFatalFailure()) return;
        for (std::size_t i = 0; i < std::size(rays); ++i) {
            SCOPED_TRACE(i);
            const kvVector3 from = Out(rays[i].from), to = Out(rays[i].to);
            kvCollisionInfo info{};
            const bool hit =
                kvWorld_Collision(grid_->world(), nullptr, nullptr, &from, &to, 0x43, 2, 0, nullptr, nullptr, &info);
            ASSERT_TRUE(hit);
            if (alone[i].hit) {
                // The ray is asked as a box of +-0.5 inside an attached world.
                const kvVector3 expected = Out(alone[i].impact);
                EXPECT_NEAR(info.Impact.X, expected.X, 0.75f);
                EXPECT_NEAR(info.Impact.Y, expected.Y, 0.75f);
                EXPECT_NEAR(info.Impact.Z, expected.Z, 0.75f);
                EXPECT_EQ(info.Model, alone[i].model);
            } else {
                // Out of the sample world: the terrain's ground.
                EXPECT_NEAR(info.Impact.Y, 100.5f, 0.01f);
                EXPECT_EQ(info.Model, nullptr);
            }
        }
        for (std::size_t i = 0; i < std::size(points); ++i) {
            SCOPED_TRACE(i);
            const kvVector3 p = Out(points[i]);
            kvContentsInfo out{};
            const bool found = kvWorld_GetContents(grid_->world(), &p, &mins, &maxs, 2, ~0u, nullptr, nullptr, &out);
            EXPECT_EQ(found, aloneContents[i].Contents != 0);
            EXPECT_EQ(out.Contents, aloneContents[i].Contents);
            EXPECT_EQ(out.Model, aloneContents[i].Model);
        }
        // A point of the terrain away from the sample world is open air above the ground
        // and solid below it.
        const kvVector3 air{1500, 150, -1500}, ground{1500, 80, -1500};
        kvContentsInfo out{};
        EXPECT_FALSE(kvWorld_GetContents(grid_->world(), &air, &mins, &maxs, 2, ~0u, nullptr, nullptr, &out));
        EXPECT_TRUE(kvWorld_GetContents(grid_->world(), &ground, &mins, &maxs, 2, ~0u, nullptr, nullptr, &out));
        EXPECT_EQ(out.Contents, 1u);
        Detach();
    }
}

TEST_F(AttachedSampleWorld, ACameraInsideTheAttachedWorldSeesWhatItSeesInTheWorldAlone) {
    using testsupport::Looking;
    struct View {
        const char* what;
        kvVector3 eye, direction;
    };
    const View views[] = {
        {"room 1 floor", {200, 100, 200}, {0, -1, 0}},
        {"room 1 wall at z 0", {200, 48, 128}, {0, 0, -1}},
        {"room 1 wall at x 0", {128, 40, 200}, {-1, 0, 0}},
    };
    std::vector<Pixel> alone;
    for (const View& v : views) alone.push_back(DrawCentre(sample_, Looking(v.eye, v.direction)));
    for (bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "turned" : "straight");
        Attach(Turn(turned));
        if (HasFatalFailure()) return;
        for (std::size_t i = 0; i < std::size(views); ++i) {
            SCOPED_TRACE(views[i].what);
            // The same view, carried by the placement into the terrain world.
            const kvTransform local = Looking(views[i].eye, views[i].direction);
            kvTransform camera;
            kvTransform_Multiply(&content_.Transform, &local, &camera);
            camera.Translation = Out(views[i].eye);
            const kvVector3 eye = camera.Translation;
            ASSERT_EQ(kvTerrain_FindWorldContentAt(grid_->terrain(), &eye), &content_);
            const Pixel p = DrawCentre(grid_->world(), camera);
            EXPECT_NEAR(p.r, alone[i].r, kTolerance);
            EXPECT_NEAR(p.g, alone[i].g, kTolerance);
            EXPECT_NEAR(p.b, alone[i].b, kTolerance);
            // The camera is given back as it was.
            kvTransform after{};
            manager_->GetCameraTransform(&after);
            EXPECT_NEAR(after.Translation.X, eye.X, 1e-3f);
            EXPECT_NEAR(after.Translation.Z, eye.Z, 1e-3f);
        }
        Detach();
    }
}

}  // namespace attachedworld_test
