// The sample's placement tool in the offline client's own player's hands on the installed
// sample world (the real engine, headless, under the fake clock): its preview, the
// sample crate, stands on the floor in front of the player where the frame read back from
// the device shows it; a double click of the shoot key places the crate's static actor,
// the world being the player's own.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "gamebase/InputMgr/inputmgr.h"
#include "gamebase/actorobject.h"
#include "gamebase/worldmgr.h"
#include "tests/support/driverscene.h"
#include "tests/support/offlineclient.h"
#include "worldactor/actors/worldactors.h"
#include "worldactor/weapon/actorplacement.h"
#include "worldactor/weapon/pointweapon.h"

namespace placement_offline_test {

constexpr int kWidth = 320, kHeight = 240;
constexpr std::uint16_t kTool = 159;
constexpr float kCrate = 1.0f;         // STATIC model 1
constexpr float kCrateModel = 650.0f;  // its WorldModels row
constexpr std::uint16_t kCrateItem = 650, kRemovalTool = 158;

class PlacementOffline : public testsupport::OfflineClientTest {
protected:
    PlacementOffline() : OfflineClientTest("Kelvara Placement Test", kWidth, kHeight) {}

    WORLDMGR* World() const { return client->GetContext()->worldManager; }
    ACTORPLACEMENTWEAPON* Tool() const { return dynamic_cast<ACTORPLACEMENTWEAPON*>(player->GetWeapon()); }
    std::vector<SRVSTATICACTOR*> Placed() const {
        std::vector<SRVSTATICACTOR*> out;
        World()->ForEachActor([&](BASEWORLDACTOR* a) {
            if (auto* placed = dynamic_cast<SRVSTATICACTOR*>(a)) out.push_back(placed);
        });
        return out;
    }
    // In room 2, looking down at its floor along +z, the tool drawn with the crate.
    void StartWithTool() {
        CLIENTOPTIONS options;
        options.startPosition = std::array<float, 3>{128, 30, 330};
        options.startAngles = std::array<float, 3>{-35, 180, 0};
        ASSERT_NO_FATAL_FAILURE(StartClient(options));
        ASSERT_TRUE(player->ChangeWeapon(kTool, 0.0f));
        ASSERT_NO_FATAL_FAILURE(Frame());
        ASSERT_NE(Tool(), nullptr) << "the sample row's base component";
        float mods[6] = {kCrate, kCrateModel, 1.0f, 1, 1, 1};
        ASSERT_EQ(Tool()->HandleMessage(WeaponMessage::SetActionMods, sizeof mods, mods), 1);
        ASSERT_NO_FATAL_FAILURE(Frames(40));
    }
    // Two short presses 0.3 s apart, long after the draw.
    void DoubleClick() {
        ASSERT_NO_FATAL_FAILURE(Frames(30));
        ASSERT_NO_FATAL_FAILURE(Frames(3, {InputAction::Shoot}));
        ASSERT_NO_FATAL_FAILURE(Frames(16));
        ASSERT_NO_FATAL_FAILURE(Frames(3, {InputAction::Shoot}));
        ASSERT_NO_FATAL_FAILURE(Frames(10));
    }
};

TEST_F(PlacementOffline, ThePreviewStandsOnTheFloorAheadAndADoubleClickPlacesTheCrate) {
    ASSERT_NO_FATAL_FAILURE(StartWithTool());
    ACTORPLACEMENTWEAPON* tool = Tool();
    ASSERT_NE(tool->GetPreview(), nullptr);
    ASSERT_TRUE(tool->GetPreview()->IsCreated()) << "the sample's crate model";
    EXPECT_TRUE(tool->SurfaceFits());
    const kvVector3 spot = tool->GetPlacementPosition();
    EXPECT_NEAR(spot.Y, 1.0f, 0.05f) << "one unit above the floor";
    EXPECT_GT(spot.Z, player->GetPosition().Z) << "in front of the player";

    // The same frame drawn without the preview and with it: the crate shows where the
    // spot projects. (It is asked for translucent; the engine draws an actor's own alpha
    // only as shown or hidden, so the colours are not compared here.)
    tool->GetPreview()->SetActorsFlag(0);
    ASSERT_NO_FATAL_FAILURE(Frames(2));
    const std::vector<std::uint32_t> without = testsupport::ReadFramePixels(0, 0, kWidth, kHeight);
    tool->GetPreview()->SetActorsFlag(1);
    ASSERT_NO_FATAL_FAILURE(Frames(2));
    const std::vector<std::uint32_t> shown = testsupport::ReadFramePixels(0, 0, kWidth, kHeight);
    ASSERT_EQ(without.size(), std::size_t(kWidth) * kHeight);
    ASSERT_EQ(shown.size(), without.size());
    long covered = 0;
    double sx = 0.0, sy = 0.0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const std::size_t i = std::size_t(y) * kWidth + std::size_t(x);
            int change = 0;
            for (int shift : {0, 8, 16})
                change += std::abs(int((shown[i] >> shift) & 0xFF) - int((without[i] >> shift) & 0xFF));
            if (change < 40) continue;
            ++covered;
            sx += x;
            sy += y;
        }
    ASSERT_GT(covered, 50) << "the crate covers part of the frame";
    kvVector3 onScreen{};
    ASSERT_TRUE(manager_->ProjectPoint(&spot, &onScreen));
    EXPECT_NEAR(sx / covered, onScreen.X, 40.0) << "across the spot";
    // The crate stands on the spot: drawn above its foot, not below it.
    EXPECT_LT(sy / covered, onScreen.Y + 5.0);
    EXPECT_GT(sy / covered, onScreen.Y - 120.0);

    ASSERT_TRUE(Placed().empty());
    ASSERT_NO_FATAL_FAILURE(DoubleClick());
    const std::vector<SRVSTATICACTOR*> placed = Placed();
    ASSERT_EQ(placed.size(), 1u) << "the world is the player's own";
    const auto& record = placed[0]->GetArgs().record;
    ASSERT_TRUE(record.has_value());
    PLACEDACTORRECORD read;
    ASSERT_TRUE(ReadPlacedActorRecord(*record, &read));
    EXPECT_EQ(read.modelId, 1);
    EXPECT_EQ(read.worldModelId, 650);
    EXPECT_NEAR(read.position.X, spot.X, 2.0f);
    EXPECT_NEAR(read.position.Z, spot.Z, 2.0f);
    EXPECT_NE(placed[0]->GetId() & 0x80000000u, 0u) << "a networked id";
}

// The crate placed, the removal tool aimed at it shows it, and a pull takes it out of
// the world and gives the crate item back to the character.
TEST_F(PlacementOffline, TheRemovalToolTakesThePlacedCrateBackIntoTheInventory) {
    ASSERT_NO_FATAL_FAILURE(StartWithTool());
    ASSERT_NO_FATAL_FAILURE(DoubleClick());
    ASSERT_EQ(Placed().size(), 1u);
    const std::uint32_t crate = Placed()[0]->GetId();
    const std::size_t crates = Carried(kCrateItem);

    ASSERT_TRUE(player->ChangeWeapon(kRemovalTool, 0.0f));
    ASSERT_NO_FATAL_FAILURE(Frame());
    auto* removal = dynamic_cast<ACTORREMOVEALWEAPON*>(player->GetWeapon());
    ASSERT_NE(removal, nullptr) << "the sample row's base component";
    float mods[6] = {1, 1, 1, 1, 1, 1};
    ASSERT_EQ(removal->HandleMessage(WeaponMessage::SetActionMods, sizeof mods, mods), 1);
    ASSERT_NO_FATAL_FAILURE(Frames(60));
    // The view ray meets the crate's body: the tool names it and shows its model.
    ASSERT_EQ(removal->GetRemovalTargetId(), static_cast<std::int32_t>(crate));
    EXPECT_EQ(removal->GetPreviewModelId(), 1);
    EXPECT_EQ(removal->GetWorldModelId(), 650);
    ASSERT_NE(removal->GetPreview(), nullptr);

    ASSERT_NO_FATAL_FAILURE(Frames(3, {InputAction::Shoot}));
    ASSERT_NO_FATAL_FAILURE(Frames(10));
    EXPECT_TRUE(Placed().empty()) << "taken out of the world";
    EXPECT_EQ(World()->GetActor(crate), nullptr);
    EXPECT_EQ(Carried(kCrateItem), crates + 1) << "the crate item is back";
    EXPECT_FALSE(removal->IsUpdating());
    ASSERT_NO_FATAL_FAILURE(Frames(3));
    EXPECT_EQ(removal->GetRemovalTargetId(), 0) << "nothing left to aim at there";
}

// The character's own crate, drawn from its inventory, is the placement tool with the
// crate's model and WorldModels row from the item's values; the placement uses the crate
// up and places it.
TEST_F(PlacementOffline, TheCharactersOwnCrateDrawnFromTheInventoryPlacesTheCrate) {
    CLIENTOPTIONS options;
    options.startPosition = std::array<float, 3>{128, 30, 330};
    options.startAngles = std::array<float, 3>{-35, 180, 0};
    ASSERT_NO_FATAL_FAILURE(StartClient(options));
    ASSERT_NO_FATAL_FAILURE(DrawFromInventory(kCrateItem, 0));
    ASSERT_NO_FATAL_FAILURE(Frames(40));
    ACTORPLACEMENTWEAPON* tool = Tool();
    ASSERT_NE(tool, nullptr) << "the crate's Value1 names the placement tool";
    EXPECT_EQ(tool->GetModelId(), 1) << "the item's Value2: STATIC model 1";
    EXPECT_EQ(tool->GetWorldModelId(), 650) << "its Value3: the crate's WorldModels row";
    EXPECT_FLOAT_EQ(tool->GetScale(), 1.0f);
    ASSERT_NE(tool->GetPreview(), nullptr);
    ASSERT_TRUE(Placed().empty());
    ASSERT_NO_FATAL_FAILURE(DoubleClick());
    const std::vector<SRVSTATICACTOR*> placed = Placed();
    ASSERT_EQ(placed.size(), 1u) << "the crate handed over is the crate placed";
    EXPECT_EQ(placed[0]->GetModelResource(), 1);
    EXPECT_EQ(placed[0]->GetWorldModelId(), 650);
}

}  // namespace placement_offline_test
