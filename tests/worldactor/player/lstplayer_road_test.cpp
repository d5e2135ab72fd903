// Other players of the sample's model 0 in the client's world manager on the headless
// device: made as the world makes them for an unknown player number, drawn where they
// stand, gone from the picture once disabled, and taken down with the world at the end
// of the run.
#include "worldactor/player/lstplayer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "definitions/definitions.h"
#include "gamebase/objectfactories.h"
#include "tests/support/actorobjectsample.h"
#include "tests/support/looking.h"
#include "tests/support/scopedregistry.h"

namespace {

using namespace actorobjectsample;

constexpr std::uint32_t lstplayer_road_test_FrameMs = 20;

class LstPlayerRoad : public ActorObjectSample {
protected:
    LstPlayerRoad() : ActorObjectSample("Kelvara Other Player Road Test") {}
    void SetUp() override {
        ActorObjectSample::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        Def::CreateDatabase();
    }
    void TearDown() override {
        world.reset();
        Def::DestroyDatabase();
        BASEPLAYER::SetSpriteDistance(BASEPLAYER::SpriteDistanceStart);
        ActorObjectSample::TearDown();
    }

    // A player as the world makes it for an unknown player number, standing at the place.
    LSTPLAYER* Make(std::uint32_t id, const kvVector3& at) {
        PLAYERMOVESTATE state;
        state.position = at;
        BYTE record[PLAYERMOVESTATE::Size];
        state.Write(record);
        BASEWORLDACTOR* made = world->CreateActor(257, id, sizeof record, record);
        auto* player = dynamic_cast<LSTPLAYER*>(made);
        if (player) player->UpdateFade(BASEPLAYER::FadeInTime + 0.1f);  // faded in
        return player;
    }

    void Run(const kvTransform& camera, int frames) {
        for (int frame = 0; frame < frames; ++frame) {
            ms += lstplayer_road_test_FrameMs;
            world->Frame(ms);
            world->SyncVisuals(static_cast<float>(ms) / 1000.0f);
            manager_->SetCameraTransform(&camera);
            world->PreRender(&camera, ms);
            manager_->BeginFrame(engineWorld, ms);
            world->UpdateEffects(ms);
            manager_->EndFrame();
        }
    }

    static constexpr CREATORMAKER makers_[] = {MakeWorldActorCreator, MakeWeaponCreator};
    testsupport::ScopedRegistry registry_{makers_};
    std::uint32_t ms = 1000;
};

TEST_F(LstPlayerRoad, APlayerIsDrawnWhereItStandsAndNotOnceDisabled) {
    LSTPLAYER* seen = Make(5, {100, 1, 128});
    ASSERT_NE(seen, nullptr);
    ASSERT_NE(seen->GetBody(), nullptr);
    LSTPLAYER* other = Make(6, {100, 1, 60});  // clear of the first: bodies that touch push apart
    ASSERT_NE(other, nullptr);
    world->SetTime(ms);
    world->UpdateEffects(ms);
    const kvTransform camera = testsupport::Looking({160, 40, 128}, {-1, 0, 0});
    Run(camera, 6);

    EXPECT_FLOAT_EQ(seen->GetRenderPosition().X, 100.0f) << "posed at its place";
    EXPECT_FLOAT_EQ(seen->GetRenderPosition().Z, 128.0f);
    EXPECT_GT(RedPixels(), 200) << "the figure is drawn";
    EXPECT_FLOAT_EQ(other->GetRenderPosition().Z, 60.0f);

    // Taken out of the world (as the removal's fade ends): nothing of them is drawn.
    other->Disable();
    seen->Disable();
    EXPECT_TRUE(seen->IsHiddenUntilPosition());
    Run(camera, 3);
    EXPECT_LT(RedPixels(), 20);
}

}  // namespace
