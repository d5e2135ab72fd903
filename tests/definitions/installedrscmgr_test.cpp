// The managers as the start-up fills them: the installed index files read through the
// real engine manager, on the sample installation (models inside models.pak, sounds on
// the dummy sound output), headless.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "definitions/actorrscmgr.h"
#include "definitions/soundrscmgr.h"
#include "definitions/textrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "engine/Actor/actor.h"
#include "engine/Bitmap/bitmap.h"
#include "host/exception.h"
#include "host/rscfile.h"
#include "tests/support/installedrscmgrs.h"
#include "tests/support/samplemanager.h"

namespace {

class InstalledManagers : public testsupport::SampleManagerTest {
protected:
    InstalledManagers() : SampleManagerTest("Kelvara Resource Managers Test", 320, 240, Display::Default, true) {}
    void StartManager() override {
        SampleManagerTest::StartManager();
        context_.engineManager = &*manager_;
        try {
            testsupport::ReadInstalledResourceManagers(&context_, textures, actors, sounds);
        } catch (const EXCEPTION& e) {
            FAIL() << e.GetText();
        }
    }
    void TearDown() override {
        textures.reset();
        actors.reset();
        sounds.reset();
        SampleManagerTest::TearDown();
    }

    std::unique_ptr<TEXTURERSCMGR> textures;
    std::unique_ptr<ACTORRSCMGR> actors;
    std::unique_ptr<SOUNDRSCMGR> sounds;
};

TEST_F(InstalledManagers, TheLoadingPictureModelsAndSoundsLoadAndMissingIndexesFallBack) {
    ASSERT_NE(textures, nullptr);
    auto* picture = static_cast<kvBitmap*>(textures->GetRef(601, 3));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(kvBitmap_Width(picture), 256);
    EXPECT_EQ(kvBitmap_Height(picture), 144);
    auto* fallback = static_cast<kvBitmap*>(textures->GetRef(650, 3));  // no line names it
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(kvBitmap_Width(fallback), 32);
    EXPECT_EQ(textures->GetRef(0, 3), fallback);

    // The player figure out of models.pak, with the size its line gives.
    auto* figure = static_cast<kvActor_Def*>(actors->GetRef(1, 3));
    ASSERT_NE(figure, nullptr);
    EXPECT_NE(figure->Body, nullptr);
    EXPECT_EQ(actors->GetRef(77, 0), actors->GetRef(0, 0));  // FREE 0
    EXPECT_NE(actors->GetRef(0, 0), nullptr);
    kvActor* actor = kvActor_Create(figure);
    ASSERT_NE(actor, nullptr);
    actors->ReleaseRef(1, 3);
    actors->OnLocalMessage(BASERESOURCEMGR::MsgUnloadIdle, 0, nullptr);
    EXPECT_FALSE(actors->FindEntry(1, 3)->loaded);
    kvActor_Destroy(&actor);  // the last holder frees the definition

    // Sounds come with an id of the engine manager's sound system.
    ASSERT_TRUE(manager_->HasSoundSystem());
    const std::uint32_t door = SOUNDRSCMGR::SoundId(sounds->GetRef(1, 1));
    EXPECT_NE(door, 0u);
    const std::uint32_t missing = SOUNDRSCMGR::SoundId(sounds->GetRef(9, 6));  // HIT 9: SFX 0
    EXPECT_NE(missing, 0u);
    EXPECT_EQ(missing, SOUNDRSCMGR::SoundId(sounds->Peek(0, 1)));
    EXPECT_NE(missing, door);
    sounds->SetWorld(nullptr);
    EXPECT_FALSE(sounds->FindEntry(1, 1)->loaded);
}

}  // namespace
