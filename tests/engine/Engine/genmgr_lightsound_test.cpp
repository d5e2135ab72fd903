// The sample world loaded by the real engine manager, headless: the sample's figure, drawn
// by the world pass, takes its light from the lightmap under it, and a sound in the second room is heard through the doorway only
// while the door is open.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "engine/Actor/actor.h"
#include "engine/Actor/body.h"
#include "engine/Actor/puppet.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "engine/World/entity.h"
#include "engine/World/light.h"
#include "engine/World/world.h"
#include "engine/World/worldsound.h"
#include "host/exception.h"
#include "host/vfile.h"
#include "platform/testing_sound.h"
#include "tests/support/installation.h"
#include "tests/support/samplemanager.h"

namespace genmgr_lightsound_test {

// Loads the sample world once per test and checks two things that depend on where something stands
// in it: the ambient light a puppet samples and the volume of a sound between the rooms. The
// fixture supplies the world and one start point per room. The light tests work out the expected
// colour by finding the floor face under a point and sampling its lightmap directly, then compare
// the puppet's values with it, first by sampling by hand and then through drawn frames. The sound
// test moves the door and its area connection together and asks for the sound's parameters at each
// step.
constexpr const char* kClass = "Kelvara Light And Sound Test";

class SampleLightSound : public testsupport::SampleManagerTest {
protected:
    SampleLightSound() : SampleManagerTest(kClass, 320, 240, Display::Default, true) {}
    void SetUp() override {
        SampleManagerTest::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the load would go on without a working manager.
        if (HasFatalFailure()) return;
        kvPuppet_ResetLightSampling();
        try {
            world_ = manager_->LoadWorld(".\\worlds\\test.bsp", 1);
        } catch (const EXCEPTION& e) {
            FAIL() << e.GetText();
        }
        ASSERT_NE(world_, nullptr);
        kvEntitySet* set = kvWorld_GetEntitySet(world_, "DeathMatchStart");
        ASSERT_NE(set, nullptr);
        for (kvEntity* e = kvEntitySet_GetNextEntity(set, nullptr); e; e = kvEntitySet_GetNextEntity(set, e)) {
            const auto* origin = static_cast<const float*>(kvEntity_GetUserData(e));
            ASSERT_NE(origin, nullptr);
            // Kept in the order the entity set gives them; the tests take index 0 as the
            // listener's or figure's room and index 1 as the room with the sound.
            starts_.push_back({origin[0], origin[1], origin[2]});
        }
        ASSERT_EQ(starts_.size(), 2u) << "one start in each room";
    }
    void TearDown() override {
        kvPuppet_ResetLightSampling();
        kvWorld_ResetQueryCounters();  // engine-wide: the sound queries counted rays
        // Runs even when SetUp failed, so either pointer may be null. The world goes before the
        // base TearDown, while the manager that loaded it is still there.
        if (manager_ && world_) manager_->RemoveWorld(world_);
        SampleManagerTest::TearDown();
    }

    kvWorld* world_ = nullptr;
    std::vector<kvVector3> starts_;
};

// The lightmap of the face of model 0 that looks up (+y) nearest below the point, read
// where the point stands over it; false when there is none.
bool LightmapBelow(kvWorld* world, const kvVector3& p, float* colour) {
    const KBSP_Data& data = *world->BSPData;
    const WorldSurface* best = nullptr;
    float bestY = -1e30f;
    for (std::int32_t f = 0; f < data.NumGFXFaces; ++f) {
        const WorldSurface& surface = world->Surfaces[static_cast<std::size_t>(f)];
        const GFX_Face& face = data.GFXFaces[f];
        const GFX_Plane& plane = data.GFXPlanes[face.PlaneNum];
        // A face may lie on the back of its plane, so the normal is turned first: a stored normal
        // of (0, -1, 0) with PlaneSide set gives up = 1, a floor. The 0.99 below admits a tilt of
        // about 8 degrees.
        const float up = face.PlaneSide ? -plane.Normal.Y : plane.Normal.Y;
        if (up < 0.99f || !(surface.Flags & WorldSurface_HasLightmap)) continue;
        if (surface.BoxMin.X > p.X || p.X > surface.BoxMax.X || surface.BoxMin.Z > p.Z || p.Z > surface.BoxMax.Z)
            continue;
        // The highest candidate not above the point wins: for a point at height 64, a face at 40
        // beats one at 0, and one at 100 is passed over.
        if (surface.BoxMax.Y <= p.Y && surface.BoxMax.Y > bestY) {
            best = &surface;
            bestY = surface.BoxMax.Y;
        }
    }
    if (!best) return false;
    const kvVector3 on{p.X, bestY, p.Z};
    // The sampler is told its world and BSP through shared settings, not arguments. They are
    // cleared again whether or not sampling worked, which is why the result is held in ok until
    // then.
    Light_SetWorld(world);
    Light_SetKBSP(world->BSPData);
    const bool ok = Light_SampleLightmap(best, &on, colour) != 0;
    Light_SetWorld(nullptr);
    Light_SetKBSP(nullptr);
    return ok;
}

struct PuppetDeleter {
    // Destroy takes the address of the pointer, so the by-value parameter serves as the variable
    // it needs.
    void operator()(kvPuppet* puppet) const { kvPuppet_Destroy(&puppet); }
};

TEST_F(SampleLightSound, TheFiguresAmbientFollowsTheLightmapOfTheFloorUnderIt) {
    // The figure of the sample's models comes with the actors; a body made here stands in.
    kvBody body{};
    // Declared after body, so the puppet is destroyed before the body it was created with, and
    // before TearDown removes the world.
    std::unique_ptr<kvPuppet, PuppetDeleter> figure(kvPuppet_Create(&body, world_, manager_->GetEngine()));
    ASSERT_NE(figure, nullptr);
    // Style 0 at its normal level, as the game lights its worlds.
    ASSERT_EQ(kvWorld_SetLightStyle(world_, 0, "m"), 1);
    // No frame is drawn in this test, so the style set above has to be stepped by hand before the
    // lightmaps are read.
    Light_StyleStep(world_);
    const kvVector3 spots[2] = {starts_[0], {starts_[0].X + 100, starts_[0].Y, starts_[0].Z + 100}};
    float expected[2][3];
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(LightmapBelow(world_, spots[i], expected[i])) << i;
    // Colours here run to 255. A summed difference above 6 means some channel differs by more than
    // 2, or about 0.008 once divided by 255, well beyond the tolerances below, so a puppet that
    // kept the first spot's light would fail at the second.
    ASSERT_GT(std::fabs(expected[0][0] - expected[1][0]) + std::fabs(expected[0][1] - expected[1][1]) +
                  std::fabs(expected[0][2] - expected[1][2]),
              6.0f)
        << "the two spots are lit differently";

    float t = world_->RenderTime;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        figure->Light.Point = spots[i];
        // Time moves on before each sample and is never set back between spots; the 150 fading
        // frames cover 7.5 units of it.
        world_->RenderTime = (t += 0.05f);
        kvPuppet_SampleLight(figure.get());
        EXPECT_FLOAT_EQ(figure->Light.LastPoint.X, spots[i].X) << "sampled at once";
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(figure->Light.Ambient[c], expected[i][c] / 255.0f, 1e-5f) << c;
        EXPECT_FLOAT_EQ(figure->Light.Ambient[3], 1.0f);
        // Drawn colours fade towards it over the frames.
        for (int frame = 0; frame < 150; ++frame) {
            world_->RenderTime = (t += 0.05f);
            kvPuppet_SampleLight(figure.get());
        }
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(figure->Light.SmoothAmbient[c], expected[i][c] / 255.0f, 1e-3f) << c;
    }
}

kvTransform LookingDownX(const kvVector3& eye) { return testsupport::Looking(eye, {-1, 0, 0}); }

TEST_F(SampleLightSound, TheDrawnFigureTakesItsAmbientFromTheLightmapUnderIt) {
    ASSERT_EQ(kvWorld_SetLightStyle(world_, 0, "m"), 1);
    kvVFile* file = kvVFile_Open(manager_->GetFileSystem(), "models\\player\\male.act", VFileOpen::ReadOnly);
    ASSERT_NE(file, nullptr) << "the figure is in models.pak";
    kvActor_Def* def = kvActor_DefCreateFromFile(file, 1);
    kvVFile_Close(file);
    ASSERT_NE(def, nullptr);
    ASSERT_TRUE(kvEngine_AddActorDef(manager_->GetEngine(), def));
    kvActor* actor = kvActor_Create(def);
    ASSERT_NE(actor, nullptr);
    ASSERT_EQ(kvWorld_AddActor(world_, actor, 1, 0), 1);
    ASSERT_NE(actor->Puppet, nullptr);

    // The start, then near the room's corner at x = z = 0, farther from its light.
    const kvVector3 spots[2] = {starts_[0], {20, starts_[0].Y, 20}};
    float expected[2][3] = {};
    // Outside the loop so that the clock keeps rising: 16, 32, 48 for the first spot, then 64, 80,
    // 96 for the second.
    std::uint32_t ms = 0;
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        kvTransform root;
        kvTransform_SetIdentity(&root);
        root.Translation = spots[i];
        kvActor_ClearPose(actor, &root);
        kvActor_UpdateCellMapPosition(actor, &spots[i]);
        // The camera stands 92 units along +x from the figure and looks back at it, so that the
        // world pass draws it.
        const kvTransform camera = LookingDownX({spots[i].X + 92, spots[i].Y, spots[i].Z});
        manager_->SetCameraTransform(&camera);
        // A reference, so the checks after the frames read what drawing has just written.
        const kvPuppetLightSample& light = actor->Puppet->Light;
        for (int frame = 0; frame < 3; ++frame) {
            manager_->BeginFrame(world_, ms += 16);
            manager_->EndFrame();
        }
        // Sampled where the figure stands, at the centre of its box.
        EXPECT_NEAR(light.LastPoint.X, spots[i].X, 1.0f);
        EXPECT_NEAR(light.LastPoint.Z, spots[i].Z, 1.0f);
        EXPECT_FLOAT_EQ(light.LastPoint.X, light.Point.X);
        // Looked up at the point actually sampled, not at the spot, so the offset of up to a unit
        // allowed above cannot skew the expected colour.
        ASSERT_TRUE(LightmapBelow(world_, light.LastPoint, expected[i]));
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(light.Ambient[c], expected[i][c] / 255.0f, 1e-5f) << c;
    }
    // An EXPECT, unlike the ASSERT in the test above, so a failure here still reaches the clean-up
    // below.
    EXPECT_GT(std::fabs(expected[0][0] - expected[1][0]) + std::fabs(expected[0][1] - expected[1][1]) +
                  std::fabs(expected[0][2] - expected[1][2]),
              6.0f)
        << "the two spots are lit differently";

    // Undone in reverse order: the actor leaves the world and is destroyed before the definition
    // it was made from is removed and destroyed.
    kvWorld_RemoveActor(world_, actor);
    kvActor_Destroy(&actor);
    kvEngine_RemoveActorDef(manager_->GetEngine(), def);
    kvActor_DefDestroy(&def);
}

TEST_F(SampleLightSound, ASoundInTheSecondRoomIsSilentBehindTheClosedDoorAndHeardThroughTheOpenOne) {
    kvWorld_Model* door = kvWorld_GetNextModel(world_, kvWorld_GetNextModel(world_, nullptr));
    ASSERT_NE(door, nullptr);
    ASSERT_EQ(door->Index, 1);
    // The starts stand 24 units over the floor: the smallest coordinate is the height.
    const kvVector3& a = starts_[0];
    kvVector3 up{0, 0, 0};
    // For a start at (128, 24, 200) the first test fails and the second holds, so up becomes +y.
    if (a.X <= a.Y && a.X <= a.Z) up.X = 1;
    else if (a.Y <= a.Z) up.Y = 1;
    else up.Z = 1;

    kvTransform listener;
    kvTransform_SetIdentity(&listener);
    listener.Translation = starts_[0];
    const kvVector3 sound = starts_[1];
    const float radius = 100.0f;
    const float d = kvVector3_DistanceBetween(&starts_[0], &sound);

    const struct {
        std::int32_t open;
        // Beyond the radius the volume falls by a tenth for each further radius: at d = 300 and
        // radius 100 it is 1 - 2 * 0.1 = 0.8. The last step shuts the door again to show that the
        // sound is cut off after having been heard.
        float volume;
    } steps[] = {{0, 0.0f}, {1, 1.0f - (d / radius - 1.0f) * 0.1f}, {0, 0.0f}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.open);
        kvTransform at;
        kvTransform_SetIdentity(&at);
        if (step.open) at.Translation = {up.X * 88, up.Y * 88, up.Z * 88};  // slid open as its motion ends
        kvWorld_SetModelTransform(door, &at);
        ASSERT_EQ(kvWorld_SetModelAreaConnection(world_, door, step.open), 1);
        // The start values lie outside the accepted ranges of volume and pan, so an output left
        // unwritten fails.
        float volume = -1, pan = -1, frequency = -1;
        // The returned value is expected to be the same at every step; the door changes the
        // volume, not this.
        EXPECT_NEAR(kvWorld_GetSoundParams(world_, &listener, &sound, radius, 2.0f, &volume, &pan, &frequency),
                    1.00604f, 1e-5f);
        EXPECT_NEAR(volume, step.volume, 1e-5f);
        // Guards the formula itself: the open volume must be plainly audible, which needs d below
        // 600. With the door shut, 1.0 is put in and the check has no effect.
        EXPECT_GT(step.open ? volume : 1.0f, 0.5f);
        EXPECT_GE(pan, -0.1f);
        EXPECT_LE(pan, 0.1f);
    }
}

}  // namespace genmgr_lightsound_test
