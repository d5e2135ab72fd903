// The offline player of the installed sample (the real controller, its share and the
// profession-20 character) in a world of its own: a hit in the head through the
// player's damage path reaches the character as the share's message 147, and the status
// values the controller answers (message 186, what the shared HUD state shows) fall by
// the rule's amounts; a death drop of kind 1 through the controller's message 108 takes
// the quick-access items, and the "Chartest.dat" written when the player leaves holds
// the character without them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "host/exception.h"
#include "tests/support/movingworld.h"
#include "tests/support/recordinghost.h"
#include "tests/support/worldmgrworlds.h"
#include "tests/worldactor/charsys/charsysfixture.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charcontainers.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/player/dmctrlplayer.h"
#include "tests/support/damagerecord.h"
#include "worldactor/shot/damageinfo.h"

namespace {

class CharSysRoad : public charsystest::SampleRecord {
protected:
    void SetUp() override {
        charsystest::SampleRecord::SetUp();
        world = std::make_unique<testsupport::MovingWorld>(worldmgrworlds::WorldBytes({}));
        std::filesystem::create_directories(world->logs / "ini");
        HOSTCONTEXT& offline = world->context;
        offline.worldManager = world->world.get();
        offline.host = &testsupport::TheRecordingHost();
        offline.isClient = 0;
        offline.isServer = 0;
        offline.texts = offline.englishTexts = texts.get();
        std::vector<std::byte> spawn(DMCTRLPLAYER::SpawnRecordSize);
        spawn[2] = std::byte{'P'};
        try {
            player = std::make_unique<DMCTRLPLAYER>(&offline, 5, spawn, 0.0f, 1);
        } catch (const EXCEPTION& e) {
            FAIL() << e.GetText();
        }
        record = player->GetCharSystem();
        ASSERT_NE(record, nullptr);
    }
    void TearDown() override {
        player.reset();
        world.reset();
        charsystest::SampleRecord::TearDown();
    }
    // Controller message 186: three status values, then current and maximum health.
    std::vector<std::int16_t> Status() {
        std::int16_t values[5] = {};
        EXPECT_TRUE(player->Receive(186u, sizeof values, values));
        return std::vector<std::int16_t>(values, values + 5);
    }
    // A message of the character through the controller (message 108).
    bool Ask(std::vector<std::uint8_t> block) {
        return player->Receive(108u, static_cast<std::int32_t>(block.size()), block.data());
    }
    std::filesystem::path DumpFile() const { return world->logs.path() / charsys::DumpFileName; }

    std::unique_ptr<testsupport::MovingWorld> world;
    std::unique_ptr<DMCTRLPLAYER> player;
    FULLCHARSYSTEM* record = nullptr;
};

TEST_F(CharSysRoad, AHitLowersTheShownHealthAndADeathDropLeavesTheQuickSlotsOutOfTheDump) {
    // The character's own values first (the first message recalculates it).
    std::uint8_t ask[8] = {125};
    ASSERT_TRUE(Ask(std::vector<std::uint8_t>(ask, ask + 8)));
    record->UpdateHealth();
    const std::vector<std::int16_t> before = Status();
    ASSERT_GT(before[0], 10);
    ASSERT_EQ(before[3], before[0] + before[1] + before[2]);

    // 10 in the head from nobody in particular: the share gathers it and reports it.
    DAMAGEINFO hit(1.0f, nullptr, 1.0f, DAMAGEINFO::TypeDirect);
    hit.Height = 30;
    testsupport::AddDamageEnergy(hit, 1, 10.0f, 7);
    ASSERT_TRUE(player->ApplyDamage(1.0f, &hit, 1.0f, nullptr, 0.0f));
    player->FlushDamageReport();
    const std::vector<std::int16_t> after = Status();
    EXPECT_EQ(after[0], before[0] - 10) << "the head took it";
    EXPECT_EQ(after[1], before[1]);
    EXPECT_EQ(after[2], before[2]);
    EXPECT_EQ(after[3], before[3] - 10);
    EXPECT_EQ(after[4], before[4]);

    // More than the head holds: the overflow goes to torso (3/4) and legs (1/4).
    DAMAGEINFO heavy(1.0f, nullptr, 1.0f, DAMAGEINFO::TypeDirect);
    heavy.Height = 30;
    testsupport::AddDamageEnergy(heavy, 1, static_cast<float>(after[0]) + 8.0f, 7);
    ASSERT_TRUE(player->ApplyDamage(1.0f, &heavy, 1.0f, nullptr, 0.0f));
    player->FlushDamageReport();
    const std::vector<std::int16_t> overflow = Status();
    EXPECT_EQ(overflow[0], 0);
    EXPECT_NEAR(overflow[1], after[1] - 6, 1);
    EXPECT_NEAR(overflow[2], after[2] - 2, 1);

    // Two items into quick slots 0 and 1 (moves through the controller), then the drop.
    std::vector<std::uint16_t> quick;
    for (std::uint16_t slot = 0; slot < 2 && record->inventoryCount > 0; ++slot) {
        const auto from = static_cast<std::uint16_t>(record->inventoryCount - 1);
        std::vector<std::uint8_t> move(12, 0);
        move[0] = 163;
        move[2] = charsys::ContInventory;
        std::memcpy(move.data() + 4, &from, 2);
        move[6] = charsys::ContGear;
        std::memcpy(move.data() + 8, &slot, 2);
        Ask(move);
        ASSERT_NE(record->gear[slot], nullptr) << slot;
        quick.push_back(record->gear[slot]->GetType());
        record->CompactInventory();
    }
    ASSERT_EQ(quick.size(), 2u);
    const std::int32_t carried = record->inventoryCount;
    ASSERT_GT(carried, 0);
    const std::uint8_t belt[] = {100, 0, 0x08, 0, 0};
    std::unique_ptr<CS_BASEITEMDATA> corpse(CS_BASEITEMDATA::CreateFromRecord(&world->context, belt, sizeof belt));
    std::vector<std::uint8_t> drop(24, 0);
    drop[0] = 146;
    CS_BASEITEMDATA* into = corpse.get();
    std::memcpy(drop.data() + 8, &into, sizeof into);
    const std::int32_t count = 1;
    const std::uint16_t kind = 1;
    std::memcpy(drop.data() + 16, &count, 4);
    std::memcpy(drop.data() + 20, &kind, 2);
    EXPECT_TRUE(Ask(drop));
    ASSERT_EQ(corpse->GetContentCount(), 2);
    EXPECT_EQ(corpse->GetContentType(0), quick[0]);
    EXPECT_EQ(corpse->GetContentType(1), quick[1]);

    // Leaving the world writes the character; read back, it carries no quick-access item
    // and the inventory it had.
    std::filesystem::remove(DumpFile());
    player.reset();
    ASSERT_TRUE(std::filesystem::exists(DumpFile()));
    const std::vector<std::uint8_t> bytes = charsystest::ReadBytes(DumpFile());
    HOSTCONTEXT reader{};
    reader.isClient = 1;
    FULLCHARSYSTEM kept(&reader, nullptr);
    ASSERT_GT(kept.ReadCharacterRecord(bytes.data(), static_cast<std::int32_t>(bytes.size())), 0);
    for (int slot = 0; slot < 10; ++slot) EXPECT_EQ(kept.gear[slot], nullptr) << slot;
    std::int32_t items = 0;
    for (const CS_INVENTRY& entry : kept.inventory) items += entry.item ? 1 : 0;
    EXPECT_EQ(items, carried);
    ASSERT_NE(kept.gear[charsys::ImplantSlot], nullptr) << "the implant stays";
    EXPECT_EQ(kept.gear[charsys::ImplantSlot]->GetType(), charsys::OfflineImplantType);
    EXPECT_EQ(kept.healthHead, 0.0f);
}

}  // namespace
