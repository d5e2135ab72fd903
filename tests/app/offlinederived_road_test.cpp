// The derived values on the main road: the offline client on the installed sample with
// its own player, the profession's start items put into quick slots and drawn through
// the controller's slot activation (the record's message 24). The pistol from quick slot
// 0 sets the player's movement from message 135 and goes to the player's weapon; the
// focus stim from quick slot 1 raises the effective values of its skills.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "definitions/definitions.h"
#include "tests/support/offlineclient.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/cs_tempeffect.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/player/dmctrlplayer.h"

// Named, not anonymous: the test sources of one area build in shared batches.
namespace offlinederived_road_test {

constexpr std::uint16_t Pistol = 101, Stim = 180;

class OfflineDerivedRoad : public testsupport::OfflineClientTest {
protected:
    OfflineDerivedRoad() : OfflineClientTest("Kelvara Derived Values Test", 320, 240) {}

    std::int32_t InventoryIndex(FULLCHARSYSTEM& record, std::uint16_t type) const {
        for (std::size_t i = 0; i < record.inventory.size(); ++i)
            if (record.inventory[i].item && record.inventory[i].item->GetType() == type) return static_cast<std::int32_t>(i);
        return -1;
    }
    // The controller's slot activation: {u16 0, u32 slot}.
    bool Activate(FULLCHARSYSTEM& record, std::uint32_t slot) {
        std::uint8_t block[8] = {};
        std::memcpy(block + 4, &slot, 4);
        return record.ReceiveLocalMessage(24, sizeof block, block);
    }
};

TEST_F(OfflineDerivedRoad, ThePistolDrawnFromSlotZeroMovesThePlayerAndTheStimRaisesItsValues) {
    // The skill tables from the installed definitions, as the host builds them at start.
    InitSkillTables(&context_);
    ASSERT_NO_FATAL_FAILURE(StartClient());
    FULLCHARSYSTEM* record = player->GetCharSystem();
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(record->IsOffline());
    ASSERT_GT(record->subSkills.size(), 12u);

    // The start items lie in the inventory; the pistol goes to quick slot 0.
    const std::int32_t pistol = InventoryIndex(*record, Pistol);
    ASSERT_GE(pistol, 0) << "the pistol is a start item";
    record->MoveItem(3, pistol, 2, 0, 0);
    ASSERT_NE(record->gear[0], nullptr);
    ASSERT_EQ(record->slotWeaponIds[0], 1) << "the pistol's weapon row";
    EXPECT_TRUE(Activate(*record, 0));
    for (int i = 0; i < 5; ++i) ASSERT_NO_FATAL_FAILURE(Frame());
    EXPECT_EQ(record->activeSlot, 0);
    EXPECT_EQ(record->activeWeaponType, 1) << "the sample pistol's kind";
    EXPECT_EQ(record->previousActiveSlot, 0);
    EXPECT_NE(player->GetWeapon(), nullptr) << "the player holds the weapon";
    // Kind 1 leaves the speed at skill value x load factor x 0.95; the player took it.
    const float speed = record->CalcMovementSkillFactor(16, nullptr, 60.0f) * record->speedFactor * 0.95f;
    EXPECT_GT(speed, 0.0f);
    EXPECT_NEAR(player->GetMovementSpeed(), speed, 1e-5f);

    // The stim into quick slot 1 (one dose; the others go back) and used from there.
    const std::int32_t stim = InventoryIndex(*record, Stim);
    ASSERT_GE(stim, 0) << "the stim is a start item";
    record->MoveItem(3, stim, 2, 1, 0);
    ASSERT_NE(record->gear[1], nullptr);
    ASSERT_EQ(record->gear[1]->GetLoad(), 1) << "one charge a dose";
    const float skill2 = record->skills[2].value;
    const float sub12 = record->subSkills[12].value;
    EXPECT_FALSE(Activate(*record, 1)) << "a drug is used, not held";
    for (int i = 0; i < 5; ++i) ASSERT_NO_FATAL_FAILURE(Frame());
    EXPECT_EQ(record->gear[1], nullptr) << "the dose is used up";
    EXPECT_EQ(record->activeSlot, 0) << "the pistol stays in hand";
    EXPECT_FLOAT_EQ(record->skills[2].value, skill2 + 3.0f) << "main skill 2: 4 x 0.75";
    EXPECT_FLOAT_EQ(record->subSkills[12].value, sub12 + 5.0f);
    const CS_TEMPEFFECT* effect = nullptr;
    for (const CS_TEMPEFFECT* listed : record->tempEffects)
        if (listed->GetEffectId() == Stim) effect = listed;
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(effect->GetKind(), 2);
    EXPECT_FLOAT_EQ(effect->GetInitialLength(), 30.0f);
}

}  // namespace offlinederived_road_test
