// The sample's rocket launcher in the offline client's own player's hands on the installed
// sample world (the real engine, headless, under the fake clock): made from its Weapons
// row through the base-component indirection and taken from the character's start items,
// empty. The fire key asks for the reload, which the character carries out from its own
// rockets; the next pull launches a rocket that the client's own frames fly into the
// wall, lit on the frame read back from the device, where it leaves a scorch decal,
// debris and its blast's sound and shakes the player's camera; and the launcher,
// loaded again from the rockets, fires once more.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "definitions/definitions.h"
#include "fx/polyfxsys.h"
#include "fx/recordedworldgfx.h"
#include "gamebase/InputMgr/inputmgr.h"
#include "gamebase/worldgfxfactory.h"
#include "gamebase/worldmgr.h"
#include "tests/support/driverscene.h"
#include "tests/support/offlineclient.h"
#include "worldactor/charsys/charcontainers.h"
#include "worldactor/shot/rangenetshot.h"
#include "worldactor/weapon/rangeweapons.h"

// Named, not anonymous: the test sources of one area build in shared batches.
namespace launcher_offline_test {

constexpr std::uint32_t launcher_offline_test_Debris = 65577;
constexpr std::uint16_t launcher_offline_test_Launcher = 360;      // its Weapons row
constexpr std::uint16_t launcher_offline_test_LauncherItem = 360;  // and its Items row
constexpr std::uint16_t launcher_offline_test_RocketsItem = 361;
constexpr int launcher_offline_test_Width = 320, launcher_offline_test_Height = 240;

std::atomic<int>& launcher_offline_test_DebrisMade() {
    static std::atomic<int> made{0};
    return made;
}
// The sound effects made: sound id and group.
std::vector<std::pair<std::uint16_t, std::uint16_t>>& launcher_offline_test_Sounds() {
    static std::vector<std::pair<std::uint16_t, std::uint16_t>> made;
    return made;
}

// The world effects as the host makes them, counting the debris bursts' explosions and
// keeping the sounds.
COMPONENT* launcher_offline_test_CreateEffect(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId,
                                              std::uint32_t id, std::int32_t size, const std::byte* data,
                                              float creationTime) {
    COMPONENT* made = CreateWorldGfx(context, category, typeId, id, size, data, creationTime);
    if (made && typeId == launcher_offline_test_Debris) ++launcher_offline_test_DebrisMade();
    if (const auto* recorded = dynamic_cast<const RECORDEDWORLDGFX*>(made);
        recorded && std::string(recorded->GetClassName()) == "SOUNDFX" && recorded->GetArguments().size() >= 2)
        launcher_offline_test_Sounds().emplace_back(std::get<std::uint16_t>(recorded->GetArguments()[0]),
                                                    std::get<std::uint16_t>(recorded->GetArguments()[1]));
    return made;
}

CREATORRECORD* launcher_offline_test_MakeEffectCreator() {
    return new CREATORRECORD{launcher_offline_test_CreateEffect, ListWorldGfxTypeIds};
}

class LauncherOffline : public testsupport::OfflineClientTest {
protected:
    static constexpr CREATORMAKER CountingMakers[] = {MakeContentCreator, MakeWorldActorCreator, MakeWeaponCreator,
                                                      MakeInterfaceCreator, launcher_offline_test_MakeEffectCreator};

    LauncherOffline()
        : OfflineClientTest("Kelvara Launcher Test", launcher_offline_test_Width, launcher_offline_test_Height) {
        launcher_offline_test_DebrisMade() = 0;
        launcher_offline_test_Sounds().clear();
    }

    WORLDMGR* World() const { return client->GetContext()->worldManager; }
    std::vector<ROCKET*> Rockets() const {
        std::vector<ROCKET*> rockets;
        World()->ForEachActor([&](BASEWORLDACTOR* a) {
            if (auto* rocket = dynamic_cast<ROCKET*>(a)) rockets.push_back(rocket);
        });
        return rockets;
    }
    std::int32_t RocketsLeft() const { return InventoryRounds(*player->GetCharSystem(), launcher_offline_test_RocketsItem); }
    std::int32_t Loaded() const { return player->GetCharSystem()->gear[2]->GetLoad(); }

    // Pixels of the view that the frame shows redder than before, more so than bluer: lit
    // by a warm light.
    static int Warmed(const std::vector<std::uint32_t>& before, const std::vector<std::uint32_t>& now) {
        int count = 0;
        for (std::size_t i = 0; i < before.size() && i < now.size(); ++i) {
            const int red = static_cast<int>((now[i] >> 16) & 255) - static_cast<int>((before[i] >> 16) & 255);
            const int blue = static_cast<int>(now[i] & 255) - static_cast<int>(before[i] & 255);
            if (red >= 8 && red > blue + 4) ++count;
        }
        return count;
    }
    std::vector<std::uint32_t> ReadFrame() const {
        return testsupport::ReadFramePixels(0, 0, launcher_offline_test_Width, launcher_offline_test_Height);
    }

    // One pull of the fire key with the launcher loaded and ready: one rocket, lit while it
    // flies, until it ends on the wall with its scorch, debris, blast sound and shake.
    void FireAndFollow(LAUNCHER* launcher) {
        ASSERT_TRUE(Rockets().empty());
        const std::size_t decals = World()->GetPolyFxSystem()->GetAdded().size();
        const int debris = launcher_offline_test_DebrisMade().load();
        launcher_offline_test_Sounds().clear();
        ASSERT_NO_FATAL_FAILURE(Frame());
        const std::vector<std::uint32_t> before = ReadFrame();

        ASSERT_NO_FATAL_FAILURE(Frame({InputAction::Shoot}));
        ASSERT_EQ(Rockets().size(), 1u) << "an offline world is the authority";
        ROCKET* rocket = Rockets()[0];
        const std::uint32_t id = rocket->GetId();
        EXPECT_NE(id & 0x80000000u, 0u) << "a networked id";
        EXPECT_EQ(rocket->GetWeaponId(), launcher_offline_test_Launcher);
        EXPECT_NE(rocket->GetModel(), nullptr) << "the sample's rocket model";
        EXPECT_TRUE(rocket->HasLight());
        EXPECT_TRUE(launcher->HasBackBlast());
        ASSERT_NO_FATAL_FAILURE(Frame());
        ASSERT_NE(World()->GetActor(id), nullptr) << "still flying";
        // Its light warms the walls about it.
        EXPECT_GT(Warmed(before, ReadFrame()), 300) << "the rocket's light on the frame";

        int frames = 0;
        while (frames < 200 && World()->GetActor(id)) {
            ASSERT_NO_FATAL_FAILURE(Frame());
            ++frames;
        }
        ASSERT_EQ(World()->GetActor(id), nullptr) << "it reached the wall";
        EXPECT_GT(World()->GetPolyFxSystem()->GetAdded().size(), decals) << "the scorch";
        EXPECT_GT(launcher_offline_test_DebrisMade().load(), debris) << "the debris";
        EXPECT_GT(player->GetShakeAmount(), 0.0f) << "the camera shake reached the player";
        const std::pair<std::uint16_t, std::uint16_t> blast{3, 6};
        EXPECT_NE(std::find(launcher_offline_test_Sounds().begin(), launcher_offline_test_Sounds().end(), blast),
                  launcher_offline_test_Sounds().end())
            << "the blast's sound";
        ASSERT_NO_FATAL_FAILURE(Frame());
        EXPECT_EQ(Warmed(before, ReadFrame()), 0) << "its light went with it";
    }

    // After the base's: the client is made while this one is in place.
    testsupport::ScopedRegistry counting{CountingMakers};
};

TEST_F(LauncherOffline, TheFireKeyReloadsTheEmptyLauncherFromTheCharactersRocketsAndItsRocketsHitTheWall) {
    ASSERT_NO_FATAL_FAILURE(StartClient());
    ASSERT_TRUE(client->GetContext()->effectsOn) << "the offline client draws its effects";
    // The character's own launcher from its start items, drawn from quick slot 2.
    InitSkillTables(&context_);
    ASSERT_NO_FATAL_FAILURE(DrawFromInventory(launcher_offline_test_LauncherItem, 2));
    for (int frame = 0; frame < 40; ++frame) ASSERT_NO_FATAL_FAILURE(Frame());
    auto* launcher = dynamic_cast<LAUNCHER*>(player->GetWeapon());
    ASSERT_NE(launcher, nullptr) << "base component 4";
    EXPECT_EQ(launcher->GetWeaponRowId(), launcher_offline_test_Launcher);
    ASSERT_TRUE(launcher->IsReady());
    EXPECT_NE(launcher->GetShotType(), ONESHOTRANGEWEAPON::RocketShotType) << "nothing loaded yet";
    ASSERT_EQ(Loaded(), 0) << "the start launcher is empty";
    const std::int32_t rockets = RocketsLeft();
    ASSERT_GE(rockets, 3) << "the start items hold rockets";

    // The draw counts as a pull: within the launcher's shot interval of it (its row's 1 s
    // shot time and part of its 0.5 s gap, 1.3 s, where the pistol's is 0.5 s) a pull is
    // refused before the ammunition is looked at, so no reload is asked for yet.
    ASSERT_GT(launcher->GetShotInterval(), 1.0f);
    ASSERT_NO_FATAL_FAILURE(Frame({InputAction::Shoot}));
    EXPECT_FALSE(launcher->IsReloading());
    EXPECT_EQ(RocketsLeft(), rockets);
    for (int frame = 0; frame < 90; ++frame) ASSERT_NO_FATAL_FAILURE(Frame());

    // Past it the empty launcher's pull asks for the reload, which the character carries
    // out from its own rockets: the row's clip of one, and the ammunition kind told to the
    // launcher with its handling values.
    ASSERT_NO_FATAL_FAILURE(Frame({InputAction::Shoot}));
    EXPECT_TRUE(Rockets().empty()) << "nothing to fire yet";
    EXPECT_TRUE(launcher->IsReloading());
    EXPECT_EQ(Loaded(), 1);
    EXPECT_EQ(RocketsLeft(), rockets - 1);
    ASSERT_EQ(launcher->GetShotType(), ONESHOTRANGEWEAPON::RocketShotType);
    EXPECT_GT(launcher->GetRangeMaxRange(), 0.0f);
    EXPECT_LE(launcher->GetRangeMaxRange(), 100.0f * 12.0f * 1.25f);
    // The reload's 2 s and its finishing 0.75 s.
    for (int frame = 0; frame < 180; ++frame) ASSERT_NO_FATAL_FAILURE(Frame());
    ASSERT_FALSE(launcher->IsReloading());

    ASSERT_NO_FATAL_FAILURE(FireAndFollow(launcher));
    // The shot took the round, and the character loaded the next one at once.
    EXPECT_EQ(Loaded(), 1);
    EXPECT_EQ(RocketsLeft(), rockets - 2);

    // And it fires again once its interval has passed.
    for (int frame = 0; frame < 90; ++frame) ASSERT_NO_FATAL_FAILURE(Frame());
    ASSERT_NO_FATAL_FAILURE(FireAndFollow(launcher));
    EXPECT_EQ(RocketsLeft(), rockets - 3);
}

// Every rocket the character carries is fired, one pull each; then the empty launcher's
// pull asks for a reload that finds none, and nothing more is launched.
TEST_F(LauncherOffline, TheLastRocketLeavesTheLauncherEmptyAndThePullThenLaunchesNothing) {
    ASSERT_NO_FATAL_FAILURE(StartClient());
    InitSkillTables(&context_);
    ASSERT_NO_FATAL_FAILURE(DrawFromInventory(launcher_offline_test_LauncherItem, 2));
    for (int frame = 0; frame < 130; ++frame) ASSERT_NO_FATAL_FAILURE(Frame());
    auto* launcher = dynamic_cast<LAUNCHER*>(player->GetWeapon());
    ASSERT_NE(launcher, nullptr);
    // A shorter run: one rocket item of two rounds is left of the character's.
    FULLCHARSYSTEM* record = player->GetCharSystem();
    bool kept = false;
    for (std::int32_t i = static_cast<std::int32_t>(record->inventory.size()) - 1; i >= 0; --i) {
        const CS_BASEITEMDATA* item = record->inventory[static_cast<std::size_t>(i)].item;
        if (!item || item->GetType() != launcher_offline_test_RocketsItem) continue;
        if (kept) {
            delete record->TakeInventoryItem(i, 0);
            continue;
        }
        if (item->HasStackCount() && item->GetStackCount() > 1)
            delete record->TakeInventoryItem(i, item->GetStackCount() - 1);
        record->ApplyItemLoad(charsys::ContInventory, i, 2);
        kept = true;
    }
    const std::int32_t carried = RocketsLeft();
    ASSERT_EQ(carried, 2);

    int launched = 0;
    for (int pull = 0; pull < 2 * carried + 2 && (RocketsLeft() > 0 || Loaded() > 0); ++pull) {
        ASSERT_NO_FATAL_FAILURE(Frame({InputAction::Shoot}));
        launched += static_cast<int>(Rockets().size());
        // Its flight, or the reload's 2.75 s, and the interval after either.
        for (int frame = 0; frame < 260 && !(Rockets().empty() && !launcher->IsReloading()); ++frame)
            ASSERT_NO_FATAL_FAILURE(Frame());
        for (int frame = 0; frame < 90; ++frame) ASSERT_NO_FATAL_FAILURE(Frame());
    }
    EXPECT_EQ(launched, carried) << "one rocket for each the character had";
    EXPECT_EQ(RocketsLeft(), 0);
    ASSERT_EQ(Loaded(), 0);

    ASSERT_NO_FATAL_FAILURE(Frame({InputAction::Shoot}));
    EXPECT_TRUE(Rockets().empty());
    EXPECT_FALSE(launcher->IsReloading()) << "nothing to load";
    EXPECT_EQ(Loaded(), 0);
}

}  // namespace launcher_offline_test
