// The offline client in the test's own process: the sample installation with the real
// engine (headless), the host's factories, the client on the sample world with its own
// player and HUD, and frames under the fake clock.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "definitions/definitions.h"
#include "engine/Bitmap/gfxutil.h"
#include "gamebase/InputMgr/inputobject.h"
#include "gamebase/objectfactories.h"
#include "gamebase/worldmgr.h"
#include "host/exception.h"
#include "kelvara/client.h"
#include "tests/support/clientcontent.h"
#include "tests/support/fake_clock.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/samplemanager.h"
#include "tests/support/scopedregistry.h"
#include "worldactor/actors/worldactors.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/player/dmctrlplayer.h"
#include "worldactor/weapon/weapon.h"

namespace testsupport {

class OfflineClientTest : public SampleManagerTest {
protected:
    // The host's factories: kind 20 is the offline client's own player.
    static constexpr CREATORMAKER Makers[] = {MakeContentCreator, MakeWorldActorCreator, MakeWeaponCreator,
                                              MakeInterfaceCreator, MakeWorldGfxCreator};

    class Client : public CLIENT {
    public:
        using CLIENT::CLIENT;
    };

    OfflineClientTest(const char* title, int width, int height)
        : SampleManagerTest(title, width, height, Display::Plain, true) {}

    void StartManager() override {
        std::filesystem::create_directories(Install() / "logs");
        SampleManagerTest::StartManager();
        context_.engineManager = &*manager_;
        context_.console = &console;
        ASSERT_NO_FATAL_FAILURE(content.Load(context_));
        GFXUTIL_ResetClipRect();
    }
    void TearDown() override {
        client.reset();
        GetInputState() = INPUTSTATE{};
        content.Unload(context_);
        context_.console = nullptr;
        SampleManagerTest::TearDown();
    }

    // The offline client on the sample world (unless the options name another); a
    // failure to construct fails the test.
    void Construct(CLIENTOPTIONS options = {}) {
        if (!options.worldFile) options.worldFile = "worlds\\test.bsp";
        const std::vector<BYTE> record(CLIENT::SpawnRecordSize);
        try {
            client = std::make_unique<Client>(&context_, nullptr, record.data(), false, options);
        } catch (const EXCEPTION& e) {
            FAIL() << e.GetText();
        }
    }
    // Constructed and five frames in, with its own player and the player's HUD.
    void StartClient(const CLIENTOPTIONS& options = {}) {
        ASSERT_NO_FATAL_FAILURE(Construct(options));
        player = Player();
        ASSERT_NE(player, nullptr) << "the offline client's own player";
        for (int i = 0; i < 5; ++i) ASSERT_NO_FATAL_FAILURE(Frame());
        ASSERT_NE(player->GetHud(), nullptr);
    }
    DMCTRLPLAYER* Player() const { return dynamic_cast<DMCTRLPLAYER*>(client->GetContext()->controlledActor); }
    // The character's own item of this type moved from its inventory into a quick slot and
    // taken in hand through the slot's activation (the record's message 24).
    void DrawFromInventory(std::uint16_t type, std::uint32_t slot) {
        FULLCHARSYSTEM* record = player ? player->GetCharSystem() : nullptr;
        ASSERT_NE(record, nullptr);
        std::int32_t at = -1;
        for (std::size_t i = 0; i < record->inventory.size() && at < 0; ++i)
            if (record->inventory[i].item && record->inventory[i].item->GetType() == type)
                at = static_cast<std::int32_t>(i);
        ASSERT_GE(at, 0) << "item " << type << " is not in the inventory";
        ASSERT_TRUE(record->MoveItem(3, at, 2, static_cast<std::int32_t>(slot), 0));
        std::uint8_t activate[8] = {};  // {u16 0, u32 slot}
        std::memcpy(activate + 4, &slot, sizeof slot);
        ASSERT_TRUE(record->ReceiveLocalMessage(24, sizeof activate, activate));
    }
    // The rounds of an ammunition item in the inventory, every clip of a stack counted.
    static std::int32_t InventoryRounds(const FULLCHARSYSTEM& record, std::uint16_t type) {
        std::int32_t rounds = 0;
        for (const CS_INVENTRY& entry : record.inventory)
            if (entry.item && entry.item->GetType() == type)
                rounds += entry.item->GetLoad() * (entry.item->HasStackCount() ? entry.item->GetStackCount() : 1);
        return rounds;
    }
    // The client started and the character's own weapon from its start items in hand,
    // loaded by the character's reload from the ammunition item it carries (a whole clip taken
    // from it), the reload run out and the row's time between pulls passed since the draw.
    void DrawAndLoad(std::uint16_t item, std::uint16_t row, std::uint16_t ammunition, std::uint32_t slot) {
        InitSkillTables(&context_);
        ASSERT_NO_FATAL_FAILURE(StartClient());
        ASSERT_TRUE(client->GetContext()->effectsOn) << "the offline client draws its effects";
        client->GetContext()->showWeapon = 1;  // as the host starts: the view model is placed and drawn
        ASSERT_NO_FATAL_FAILURE(DrawFromInventory(item, slot));
        for (int frame = 0; frame < 40; ++frame) ASSERT_NO_FATAL_FAILURE(Frame());
        loaded = dynamic_cast<SINGLEOBJECTWEAPON*>(player->GetWeapon());
        ASSERT_NE(loaded, nullptr);
        ASSERT_EQ(loaded->GetWeaponRowId(), row);
        ASSERT_TRUE(loaded->IsReady());

        FULLCHARSYSTEM* record = player->GetCharSystem();
        CS_BASEITEMDATA* inHand = record->gear[slot];
        ASSERT_NE(inHand, nullptr);
        ASSERT_EQ(inHand->GetLoad(), 0) << "the start weapon is empty";
        const std::int32_t carried = InventoryRounds(*record, ammunition);
        const Def::Weapon* definition = FindWeaponDef(row);
        ASSERT_NE(definition, nullptr);
        ASSERT_GE(carried, definition->ClipSize) << "the start items hold a clip of its ammunition";
        ASSERT_TRUE(record->ReceiveLocalMessage(28, 0, nullptr));
        EXPECT_EQ(inHand->GetLoad(), definition->ClipSize);
        EXPECT_EQ(InventoryRounds(*record, ammunition), carried - definition->ClipSize);
        const Def::Item* ammunitionItem = FindItemDef(ammunition);
        ASSERT_NE(ammunitionItem, nullptr);
        const Def::Ammo* rounds = FindAmmoDef(ammunitionItem->Value1);  // the item names its Ammo row
        ASSERT_NE(rounds, nullptr);
        EXPECT_EQ(loaded->GetDamageId(), rounds->DamageId) << "the ammunition's damage told to the weapon";
        // The reload's 2 s and its finishing 0.75 s.
        for (int frame = 0; frame < 180 && loaded->IsReloading(); ++frame) ASSERT_NO_FATAL_FAILURE(Frame());
        ASSERT_FALSE(loaded->IsReloading());
        for (int frame = 0; frame < 120 && Now() - loaded->GetLastTriggerTime() < loaded->GetShotInterval() + 0.02f;
             ++frame)
            ASSERT_NO_FATAL_FAILURE(Frame());
    }
    // The offline world's clock in seconds.
    float Now() const {
        return static_cast<float>(client->GetContext()->worldManager->GetLastFrameTime()) / 1000.0f;
    }
    // One frame of the client, 16 ms on, with these actions down.
    void Frame(const std::vector<int>& actions = {}) {
        for (int action : actions) INPUTOBJECT::SetKeyDown(action);
        if (DMCTRLPLAYER* own = Player()) own->OnInput();
        clock.AdvanceMs(16);
        ASSERT_TRUE(client->Update(nullptr));
    }

    // n such frames.
    void Frames(int n, const std::vector<int>& actions = {}) {
        for (int i = 0; i < n; ++i) ASSERT_NO_FATAL_FAILURE(Frame(actions));
    }
    // The character's inventory entries holding an item of this type.
    std::size_t Carried(std::uint16_t type) const {
        std::size_t n = 0;
        FULLCHARSYSTEM* record = player ? player->GetCharSystem() : nullptr;
        if (!record) return 0;
        for (const auto& entry : record->inventory) n += entry.item && entry.item->GetType() == type;
        return n;
    }

    ScopedRegistry registry{Makers};
    FakeClock clock;
    testfiles::RecordingConsole console;
    InstalledClientContent content;
    std::unique_ptr<Client> client;
    DMCTRLPLAYER* player = nullptr;  // the client's, once started
    SINGLEOBJECTWEAPON* loaded = nullptr;  // DrawAndLoad's weapon
};

}  // namespace testsupport
