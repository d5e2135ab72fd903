// The weapon in hand: what the weapon factory is asked for by each kind of definition,
// the hand-over (a new object every change, one weapon put away at a time, the weapon
// lock against a reader on another thread), an unknown id, the quick-slot weapons the
// holsters show, and on the headless device the sample's holster model on the body.
#include "worldactor/player/baseplayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "definitions/actorrscmgr.h"
#include "definitions/definitions.h"
#include "definitions/weapondefs.h"
#include "gamebase/actorfullmotionobject.h"
#include "gamebase/componentfactory.h"
#include "gamebase/weaponfactory.h"
#include "host/hostcontext.h"
#include "tests/support/actorobjectsample.h"
#include "tests/support/announcements.h"
#include "base/hashlist.h"
#include "tests/support/buildpaths.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/fakeweapon.h"
#include "tests/support/logfolder.h"
#include "tests/support/looking.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/player/baseappmgr.h"
#include "worldactor/player/ctrlactor.h"
#include "worldactor/player/playerappmgr.h"
#include "tests/support/recordedweapon.h"

namespace {

using weapons_test_Op = RECORDEDWEAPON::Op;
constexpr std::uint16_t weapons_test_None = BASEPLAYER::NoId;

// ---- definition files with every column, the cells not given zero

// A weapon row: id, base component, custom component, hold type, aggressive, attachment
// flags, holster model.
std::map<std::string, std::string> weapons_test_Weapon(int id, int base, int custom, int hold, bool aggressive,
                                                       int flags = 0, int model = 0) {
    return {{"EntryId", std::to_string(id)},         {"BaseComponent", std::to_string(base)},
            {"CustomComponent", std::to_string(custom)}, {"HoldType", std::to_string(hold)},
            {"IsAggressive", aggressive ? "1" : "0"},    {"AttachmentFlags", std::to_string(flags)},
            {"AttachmentModelId", std::to_string(model)}};
}

// The item of a quick slot: item type id and the weapon it carries (Type 1), or an item
// of another type.
std::map<std::string, std::string> weapons_test_Item(int id, int weapon, int type = 1) {
    return {{"EntryId", std::to_string(id)}, {"Value1", std::to_string(weapon)}, {"Type", std::to_string(type)}};
}

// ---- a player whose character-system side answers the quick-slot queries

class weapons_test_Player : public BASEPLAYER {
public:
    using BASEPLAYER::BASEPLAYER;
    using BASEPLAYER::currentTime;
    using BASEPLAYER::hasWeapon;
    using BASEPLAYER::holsterAdjustments;
    using BASEPLAYER::holsterOffsets;
    using BASEPLAYER::weaponInHand;
    using BASEPLAYER::weaponPutAway;

    ~weapons_test_Player() override {
        for (CS_BASEITEMDATA* item : items) delete item;
    }

    // The item type in the quick slot; 0 empties it.
    void Slot(std::uint32_t slot, std::uint16_t itemType) {
        delete items[slot];
        items[slot] = itemType ? CS_BASEITEMDATA::CreateNewItem(context, itemType, 0.0f, 0.0f, 0) : nullptr;
    }

    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == WAMSG_QUERY && data) {
            auto* bytes = static_cast<BYTE*>(data);
            std::uint16_t query = 0;
            std::memcpy(&query, bytes, 2);
            std::uint32_t slot = 0;
            std::memcpy(&slot, bytes + 4, 4);
            if (size == 24 && query == 20) {
                ++itemQueries;
                if (slot < items.size()) std::memcpy(bytes + 8, &items[slot], sizeof(void*));
                return 1;
            }
            if (size == 8 && query == 25) {
                if (activeSlot < 0) return 0;
                const auto answer = static_cast<std::uint32_t>(activeSlot);
                std::memcpy(bytes + 4, &answer, 4);
                return 1;
            }
        }
        return BASEPLAYER::ProcessMessage(code, size, data);
    }

    RECORDEDWEAPON* InHand() const { return dynamic_cast<RECORDEDWEAPON*>(weaponInHand.get()); }
    RECORDEDWEAPON* PutAway() const { return dynamic_cast<RECORDEDWEAPON*>(weaponPutAway.get()); }
    float Published(int holster) const {
        return GetAppState()->GetValue(static_cast<BYTE>(PlayerApp::ValueHolster0 + holster));
    }

    std::array<CS_BASEITEMDATA*, 10> items{};
    int activeSlot = -1;  // -1: not answered
    int itemQueries = 0;
};

// Weapons 1 to 9 and the items 101 to 109 that carry them.
class BasePlayerWeapons : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(logs_.path().string()));
        testfiles::WriteHeaderOnlyDefinitions(logs_ / "definitions");
        testfiles::WriteFile(logs_ / "definitions" / "Weapons.csv",
                             testfiles::DefinitionRows("Weapons.csv", {
                                                                  // a pistol, side holster
                                                                  weapons_test_Weapon(22, 100, 0, 1, true, 1, 2),
                                                                  // a rifle on the back
                                                                  weapons_test_Weapon(23, 101, 0, 2, true, 2, 2),
                                                                  // the pistol's class for another id
                                                                  weapons_test_Weapon(3, 100, 0, 1, false, 1, 2),
                                                                  // a weapon of its own class
                                                                  weapons_test_Weapon(100, 100, 0, 1, true, 1, 2),
                                                                  // a custom weapon, its base ignored
                                                                  weapons_test_Weapon(4, 9, 8, 2, true),
                                                                  // a base that has no class
                                                                  weapons_test_Weapon(5, 99, 0, 3, true),
                                                                  // a custom kind without a class
                                                                  weapons_test_Weapon(6, 6, 7, 4, true),
                                                                  // side and back: the side decides
                                                                  weapons_test_Weapon(7, 23, 0, 2, true, 3, 2),
                                                                  // no holster at all
                                                                  weapons_test_Weapon(8, 5, 0, 4, true, 0, 2),
                                                              }));
        testfiles::WriteFile(logs_ / "definitions" / "Items.csv",
                             testfiles::DefinitionRows("Items.csv", {weapons_test_Item(101, 22), weapons_test_Item(102, 23),
                                                             weapons_test_Item(103, 3), weapons_test_Item(107, 7),
                                                             weapons_test_Item(108, 8),
                                                             weapons_test_Item(109, 22, 2)}));  // not a weapon item
        Def::CreateDatabase();
        ASSERT_NE(FindWeaponDef(8), nullptr) << "the weapons table loaded";
        ASSERT_NE(FindItemDef(109), nullptr) << "the items table loaded";
    }
    void TearDown() override { Def::DestroyDatabase(); }

    testfiles::LogFolder logs_;
    // Recording weapons: these tests watch what the player does with the weapons it holds.
    static constexpr CREATORMAKER makers_[] = {recordingweapons::MakeCreator};
    testsupport::ScopedRegistry registry_{makers_};
    HOSTCONTEXT context_{};
};

// ---- creation

TEST_F(BasePlayerWeapons, EachDefinitionKindAsksTheFactoryForItsType) {
    const struct {
        const char* name;
        std::uint16_t id;
        std::uint32_t announced;  // the class type id the factory announces; 0: nothing asked
        const char* className;    // null: no weapon
        std::int32_t weaponId;    // as the class got it
        std::uint16_t hold;
        bool aggressive;
    } cases[] = {
        {"its own class: id + 32000", 100, 32100, "RECORDING", 32100, 1, true},
        {"another base: 32999 naming the base's class", 3, 32100, "RECORDING", 32003, 1, false},
        {"a custom component: 33000, whatever the base", 4, 33000, "RECORDINGCUSTOM", 0, 2, true},
        {"a base without a class: asked, nothing made", 5, 32099, nullptr, 0, 3, false},
        {"a custom kind without a class", 6, 33000, nullptr, 0, 4, false},
        {"no definition: nothing asked", 77, 0, nullptr, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        weapons_test_Player player(&context_);
        player.currentTime = 12.5f;
        testsupport::Announcements announcements;
        EXPECT_TRUE(player.ChangeWeapon(c.id, 3.0f));
        if (c.announced) {
            ASSERT_EQ(announcements.heard.size(), 1u);
            EXPECT_EQ(announcements.heard[0].category, WEAPONFACTORY_CATEGORY);
            EXPECT_EQ(announcements.heard[0].typeId, c.announced);
        } else {
            EXPECT_TRUE(announcements.heard.empty());
        }
        EXPECT_EQ(player.GetHoldType(), c.hold);
        EXPECT_EQ(player.GetWeaponId(), c.id);
        EXPECT_EQ((player.GetTypeMask() & BASEPLAYER::WATYPE_AGGRESSIVE) != 0, c.aggressive);
        EXPECT_TRUE(player.HasWeapon()) << "set even when nothing was made";
        RECORDEDWEAPON* weapon = player.InHand();
        EXPECT_EQ(player.GetWeapon(), static_cast<WEAPON*>(weapon));
        if (!c.className) {
            EXPECT_EQ(player.GetWeapon(), nullptr);
            continue;
        }
        ASSERT_NE(weapon, nullptr);
        EXPECT_STREQ(weapon->GetClassName(), c.className);
        EXPECT_EQ(weapon->GetContext(), &context_);
        EXPECT_FLOAT_EQ(weapon->GetCreationTime(), 12.5f) << "the player's own time";
        PLAYER* owner = &player;
        if (weapon->GetShape() == RECORDEDWEAPON::Shape::Custom) {
            // {player interface, id + 32000, custom kind}
            const std::vector<std::byte>& record = weapon->GetRecord();
            ASSERT_EQ(record.size(), 16u);
            void* recorded = nullptr;
            std::int32_t id = 0, kind = 0;
            std::memcpy(&recorded, record.data(), 8);
            std::memcpy(&id, record.data() + 8, 4);
            std::memcpy(&kind, record.data() + 12, 4);
            EXPECT_EQ(recorded, static_cast<void*>(owner));
            EXPECT_EQ(id, 32000 + c.id);
            EXPECT_EQ(kind, 8);
        } else {
            EXPECT_EQ(weapon->GetOwner(), static_cast<void*>(owner));
            EXPECT_EQ(weapon->GetWeaponId(), c.weaponId);
        }
        // Drawn at the change's time, nothing else yet.
        ASSERT_EQ(weapon->GetCalls().size(), 1u);
        EXPECT_EQ(weapon->GetCalls()[0].op, weapons_test_Op::Activate);
        EXPECT_FLOAT_EQ(weapon->GetCalls()[0].time, 3.0f);
    }
}

TEST_F(BasePlayerWeapons, CreatePlayerWeaponMakesTheSameWeaponWithoutHoldingIt) {
    weapons_test_Player player(&context_);
    player.currentTime = 4.0f;
    std::unique_ptr<WEAPON> weapon = CreatePlayerWeapon(&player, 3);
    auto* made = dynamic_cast<RECORDEDWEAPON*>(weapon.get());
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetClassName(), "RECORDING");
    EXPECT_EQ(made->GetWeaponId(), 32003);
    EXPECT_FLOAT_EQ(made->GetCreationTime(), 4.0f);
    EXPECT_TRUE(made->GetCalls().empty()) << "not drawn";
    EXPECT_FALSE(player.HasWeapon());
    EXPECT_EQ(CreatePlayerWeapon(&player, 77), nullptr);
    EXPECT_EQ(CreatePlayerWeapon(nullptr, 1), nullptr);

    // As the scripted characters use it: put away, then set.
    player.ChangeWeapon(22, 1.0f);
    RECORDEDWEAPON* first = player.InHand();
    player.HolsterWeapon(2.0f);
    player.SetWeapon(std::move(weapon));
    EXPECT_EQ(player.GetWeapon(), made);
    EXPECT_EQ(player.PutAway(), first);
}

// ---- the hand-over

TEST_F(BasePlayerWeapons, ChangingToTheWeaponInHandMakesANewObjectAndPutsTheOldOneAway) {
    weapons_test_Player player(&context_);
    player.ChangeWeapon(22, 1.0f);
    RECORDEDWEAPON* first = player.InHand();
    ASSERT_NE(first, nullptr);
    player.ChangeWeapon(22, 2.0f);
    RECORDEDWEAPON* second = player.InHand();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(player.PutAway(), first);
    // Hidden, put away at the change's time and marked so at once.
    ASSERT_EQ(first->GetCalls().size(), 3u);
    EXPECT_EQ(first->GetCalls()[1].op, weapons_test_Op::EnterFirstPerson);
    EXPECT_EQ(first->GetCalls()[2].op, weapons_test_Op::Deactivate);
    EXPECT_FLOAT_EQ(first->GetCalls()[2].time, 2.0f);
    EXPECT_TRUE(first->IsPutAway());
    EXPECT_FALSE(second->IsPutAway());
    EXPECT_EQ(second->Count(weapons_test_Op::Activate), 1u);
}

TEST_F(BasePlayerWeapons, TwoChangesDeleteTheFirstWeaponPutAway) {
    const std::int64_t before = RECORDEDWEAPON::Destroyed();
    {
        weapons_test_Player player(&context_);
        player.ChangeWeapon(22, 1.0f);
        RECORDEDWEAPON* first = player.InHand();
        player.ChangeWeapon(23, 2.0f);
        RECORDEDWEAPON* second = player.InHand();
        EXPECT_EQ(player.PutAway(), first);
        EXPECT_EQ(RECORDEDWEAPON::Destroyed(), before) << "the first is still being put away";
        player.ChangeWeapon(3, 3.0f);
        EXPECT_EQ(RECORDEDWEAPON::Destroyed(), before + 1) << "only one weapon put away is kept";
        EXPECT_EQ(player.PutAway(), second);
        // Emptying the hand deletes the one put away too and puts the one in hand away.
        RECORDEDWEAPON* third = player.InHand();
        player.HolsterWeapon(4.0f);
        EXPECT_EQ(RECORDEDWEAPON::Destroyed(), before + 2);
        EXPECT_EQ(player.PutAway(), third);
        EXPECT_EQ(player.InHand(), nullptr);
        EXPECT_EQ(player.GetWeaponId(), 0) << "cleared with the weapon in hand";
        // An empty hand put away again only deletes the one put away.
        player.HolsterWeapon(5.0f);
        EXPECT_EQ(RECORDEDWEAPON::Destroyed(), before + 3);
        EXPECT_EQ(player.PutAway(), nullptr);
        player.ChangeWeapon(22, 6.0f);
        player.ChangeWeapon(23, 7.0f);
    }
    EXPECT_EQ(RECORDEDWEAPON::Destroyed(), before + 5) << "the player deletes both it holds";
}

// A weapon whose own step changes the hand twice, as a cast whose effect makes its owner
// change weapons would: the second change drops the weapon that is still running.
class weapons_test_HandingOver : public testsupport::FakeWeapon {
public:
    weapons_test_HandingOver(BASEPLAYER* player, bool* alive) : player(player), alive(alive) { *alive = true; }
    ~weapons_test_HandingOver() override { *alive = false; }
    bool IsUpdating() const override { return running; }
    bool Update(float time, float, const kvVector3&, const kvVector3&) override {
        running = true;
        player->ChangeWeapon(22, time);
        player->ChangeWeapon(23, time);
        player->SetWeapon(nullptr);
        aliveAtEnd = *alive;
        running = false;
        return true;
    }
    BASEPLAYER* player;
    bool* alive;
    bool running = false;
    bool aliveAtEnd = false;
};

TEST_F(BasePlayerWeapons, AWeaponDroppedWhileItsUpdateRunsIsDeletedOnlyAfterItReturns) {
    weapons_test_Player player(&context_);
    bool alive = false;
    auto* weapon = new weapons_test_HandingOver(&player, &alive);
    player.SetWeapon(std::unique_ptr<WEAPON>(weapon));
    player.GetWeapon()->Update(1.0f, 0.1f, {0, 0, 0}, {0, 0, 0});
    EXPECT_TRUE(weapon->aliveAtEnd) << "not deleted under its own Update";
    ASSERT_TRUE(alive);
    EXPECT_EQ(player.RetiredWeaponCount(), 1u);
    player.DeleteRetiredWeapons();
    EXPECT_FALSE(alive) << "deleted once it returned";
    EXPECT_EQ(player.RetiredWeaponCount(), 0u);
    // The hand-overs themselves went on as usual.
    EXPECT_EQ(player.InHand(), nullptr);
    ASSERT_NE(player.PutAway(), nullptr);
    EXPECT_EQ(player.PutAway()->GetWeaponId(), 32022) << "the first change's weapon, put away by the second";
}

TEST_F(BasePlayerWeapons, RespawnPutsTheWeaponAwayAtTimeZeroAndReleasingTheModelAtTheCurrentTime) {
    weapons_test_Player player(&context_);
    player.ChangeWeapon(22, 1.0f);
    RECORDEDWEAPON* first = player.InHand();
    player.Respawn();
    EXPECT_FALSE(player.HasWeapon());
    EXPECT_EQ(player.PutAway(), first);
    EXPECT_FLOAT_EQ(first->Last(weapons_test_Op::Deactivate)->time, 0.0f);
    player.ChangeWeapon(23, 2.0f);
    RECORDEDWEAPON* second = player.InHand();
    player.currentTime = 9.0f;
    player.ReleaseModel();
    EXPECT_EQ(player.GetWeapon(), nullptr);
    EXPECT_EQ(player.PutAway(), second);
    EXPECT_FLOAT_EQ(second->Last(weapons_test_Op::Deactivate)->time, 9.0f);
}

TEST_F(BasePlayerWeapons, GetWeaponIsNullWhileHasWeaponIsClear) {
    weapons_test_Player player(&context_);
    EXPECT_EQ(player.GetWeapon(), nullptr);
    player.ChangeWeapon(22, 1.0f);
    ASSERT_NE(player.InHand(), nullptr);
    player.hasWeapon = false;  // a hand-over between its two halves
    EXPECT_NE(player.InHand(), nullptr) << "the object still sits in the slot";
    EXPECT_EQ(player.GetWeapon(), nullptr);
    EXPECT_FALSE(player.HasWeapon());
    player.hasWeapon = true;
    EXPECT_EQ(player.GetWeapon(), player.InHand());
}

TEST_F(BasePlayerWeapons, AnUnknownIdEmptiesTheHandIsLoggedAndStillPublishesTheHolsters) {
    weapons_test_Player player(&context_);
    player.SetAppState(std::make_unique<PLAYERAPPMGR>());
    player.SetId(42);
    player.Slot(0, 101);
    player.ChangeWeapon(22, 1.0f);
    RECORDEDWEAPON* pistol = player.InHand();
    ASSERT_NE(pistol, nullptr);
    ASSERT_TRUE(player.GetTypeMask() & BASEPLAYER::WATYPE_AGGRESSIVE);

    player.Slot(0, 0);
    player.Slot(3, 102);
    player.ChangeWeapon(777, 2.0f);
    EXPECT_EQ(player.GetWeapon(), nullptr);
    EXPECT_EQ(player.InHand(), nullptr);
    EXPECT_EQ(player.PutAway(), pistol) << "the pistol is put away as with any change";
    EXPECT_EQ(player.GetHoldType(), 0);
    EXPECT_FALSE(player.GetTypeMask() & BASEPLAYER::WATYPE_AGGRESSIVE);
    EXPECT_NE(logs_.ErrorLog().find("Unknown weapon id: 777 player id: 42"), std::string::npos) << logs_.ErrorLog();
    EXPECT_EQ(player.Published(BASEPLAYER::HolsterBack), 23.0f) << "the holsters are published all the same";

    // 0 is no weapon rather than an unknown one.
    player.ChangeWeapon(0, 3.0f);
    EXPECT_EQ(player.GetWeapon(), nullptr);
    EXPECT_EQ(logs_.ErrorLog().find("Unknown weapon id: 0"), std::string::npos);
}

// Every weapon the factory makes, in order, as the weapon it is; the factory announces
// each from inside ChangeWeapon, before the hand-over.
class weapons_test_Made : public MUTEXLISTENER {
public:
    weapons_test_Made() { ComponentCreatedListeners().AddListener(this); }
    ~weapons_test_Made() override { ComponentCreatedListeners().RemoveListener(this); }
    void OnNotify(MUTEXLIST*, std::uint32_t, std::uint32_t, void* data) override {
        const auto* heard = static_cast<const COMPONENTANNOUNCEMENT*>(data);
        if (!heard || !heard->object) return;
        auto* made = static_cast<RECORDEDWEAPON*>(static_cast<COMPONENT*>(heard->object));
        std::lock_guard<std::mutex> lock(mutex);
        history.push_back(static_cast<WEAPON*>(made));
    }
    std::size_t Count() {
        std::lock_guard<std::mutex> lock(mutex);
        return history.size();
    }
    // The newest place of the weapon in the history; -1 when it was never made.
    long Index(const WEAPON* weapon) {
        std::lock_guard<std::mutex> lock(mutex);
        for (std::size_t i = history.size(); i-- > 0;)
            if (history[i] == weapon) return static_cast<long>(i);
        return -1;
    }

    std::mutex mutex;
    std::vector<const WEAPON*> history;
};

// One thread reads the weapon in hand in a loop while another changes it many times.
// Every change here makes a weapon, and a change deletes the weapon made two changes
// before it at the latest, so a weapon read after n were made is one of the last two of
// them (or a later one): an older one would be a deleted object. The reader only
// compares pointers, so a fault shows as a count, not as a crash.
TEST_F(BasePlayerWeapons, AReaderOnAnotherThreadNeverGetsADeletedWeapon) {
    weapons_test_Player player(&context_);
    weapons_test_Made made;
    std::atomic<bool> done{false};
    std::atomic<int> reads{0}, seen{0}, stale{0};
    std::thread reader([&] {
        while (!done.load()) {
            const long before = static_cast<long>(made.Count());
            if (const WEAPON* weapon = player.GetWeapon()) {
                const long index = made.Index(weapon);
                if (index < 0 || index < before - 2) ++stale;
                ++seen;
            }
            ++reads;
        }
    });
    const std::int64_t destroyed = RECORDEDWEAPON::Destroyed();
    constexpr int Changes = 3000;
    for (int i = 0; i < Changes; ++i) {
        player.ChangeWeapon(static_cast<std::uint16_t>(i % 3 == 2 ? 3 : 22), static_cast<float>(i));
        if (i % 50 == 49) player.HolsterWeapon(static_cast<float>(i));
        // Let the reader in between the changes now and then.
        if (i % 10 == 0) {
            const int target = reads.load() + 1;
            while (reads.load() < target) std::this_thread::yield();
        }
    }
    done = true;
    reader.join();
    EXPECT_EQ(stale.load(), 0);
    EXPECT_GT(seen.load(), 0) << "the reader saw weapons in hand";
    EXPECT_EQ(made.Count(), static_cast<std::size_t>(Changes));
    const std::int64_t kept = (player.InHand() ? 1 : 0) + (player.PutAway() ? 1 : 0);
    EXPECT_EQ(RECORDEDWEAPON::Destroyed() - destroyed + kept, Changes) << "all but what the player holds";
}

// ---- the holsters

TEST_F(BasePlayerWeapons, TheQuickSlotWeaponsNotInHandArePublishedAsHolsters) {
    const struct {
        const char* name;
        std::array<std::uint16_t, 10> slots;  // item types
        int active;                           // -1: not answered
        std::array<float, 3> published;       // right, left, back
    } cases[] = {
        {"empty slots", {}, -1, {65535, 65535, 65535}},
        {"a pistol right, a rifle on the back", {101, 102}, -1, {22, 65535, 23}},
        {"a second side weapon left, a third not shown", {101, 103, 0, 101}, -1, {22, 3, 65535}},
        {"the active rifle in no holster", {102, 101, 103}, 0, {22, 3, 65535}},
        {"the active left pistol in none, the right one kept", {101, 103}, 1, {22, 65535, 65535}},
        {"the first of two rifles keeps the back", {0, 0, 102, 102}, 3, {65535, 65535, 23}},
        {"side and back flags: the side decides", {107, 107, 107}, -1, {7, 7, 65535}},
        {"no holster flags, a non-weapon item", {108, 109}, -1, {65535, 65535, 65535}},
        {"an active slot that holds nothing", {101}, 5, {22, 65535, 65535}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        weapons_test_Player player(&context_);
        player.SetAppState(std::make_unique<PLAYERAPPMGR>());
        for (std::uint32_t i = 0; i < 10; ++i) player.Slot(i, c.slots[i]);
        player.activeSlot = c.active;
        player.PublishWeaponSlots();
        for (int h = 0; h < 3; ++h) EXPECT_EQ(player.Published(h), c.published[h]) << "holster " << h;
    }
}

TEST_F(BasePlayerWeapons, TheSlotsAreReadOnlyUntilAllThreeHolstersAreTaken) {
    weapons_test_Player player(&context_);
    player.SetAppState(std::make_unique<PLAYERAPPMGR>());
    for (std::uint32_t i = 0; i < 10; ++i) player.Slot(i, 101);
    player.Slot(2, 102);
    player.PublishWeaponSlots();
    EXPECT_EQ(player.itemQueries, 3);
    player.itemQueries = 0;
    player.Slot(2, 101);
    player.PublishWeaponSlots();
    EXPECT_EQ(player.itemQueries, 10) << "the back stays free";
}

TEST_F(BasePlayerWeapons, AHolsterWithoutAModelInGroupFiveShowsNothingButKeepsItsOffset) {
    context_.effectsOn = 1;
    ACTORRSCMGR actors(&context_);
    context_.actorManager = &actors;
    weapons_test_Player player(&context_);
    // Weapon 1's model 2 is not in the manager: none.
    player.SetHolster(BASEPLAYER::HolsterRight, 1);
    EXPECT_EQ(player.GetHolster(BASEPLAYER::HolsterRight), nullptr);
    EXPECT_EQ(player.GetHolsterModelId(BASEPLAYER::HolsterRight), weapons_test_None);
    // No definition: no model, a zero offset.
    player.holsterOffsets[1] = {5, 5, 5};
    player.SetHolster(BASEPLAYER::HolsterLeft, 55);
    EXPECT_EQ(player.GetHolster(BASEPLAYER::HolsterLeft), nullptr);
    EXPECT_EQ(player.holsterOffsets[1].X, 0.0f);
    player.SetHolster(3, 1);  // no such slot
    player.SetHolster(-1, 1);
    player.UpdateHolsters();  // nothing to place, no body
    context_.actorManager = nullptr;
}

// ---- the weapon's messages and per-frame step, as the recording weapon takes them

TEST_F(BasePlayerWeapons, TheWeaponInHandStepsWithTheEyeAndIsPutAwayHalfASecondAfter) {
    weapons_test_Player player(&context_);
    player.ChangeWeapon(22, 1.0f);
    RECORDEDWEAPON* first = player.InHand();
    const kvVector3 eye{1, 2, 3}, angles{10, 20, 0};
    ASSERT_NE(player.GetWeapon(), nullptr);
    player.GetWeapon()->Update(1.1f, 0.1f, eye, angles);
    const RECORDEDWEAPON::Call* step = first->Last(weapons_test_Op::Update);
    ASSERT_NE(step, nullptr);
    EXPECT_FLOAT_EQ(step->dt, 0.1f);
    EXPECT_FLOAT_EQ(step->eye.Y, 2.0f);
    EXPECT_FLOAT_EQ(step->angles.Y, 20.0f);

    // A weapon begun holstering is put away by itself half a second on, and is then not
    // drawn again.
    RECORDEDWEAPON* weapon = first;
    weapon->Deactivate(2.0f);
    weapon->Update(2.4f, 0.1f, eye, angles);
    EXPECT_FALSE(weapon->IsPutAway());
    weapon->Update(2.5f, 0.1f, eye, angles);
    EXPECT_TRUE(weapon->IsPutAway());
    weapon->Activate(3.0f);
    EXPECT_FALSE(weapon->IsActive());
}

}  // namespace

// ---- on the headless device: the sample's weapons and holster model on model 0

namespace {

using actorobjectsample::ActorObjectSample;

class BasePlayerWeaponsSample : public ActorObjectSample {
protected:
    BasePlayerWeaponsSample() : ActorObjectSample("Kelvara Player Weapons Test") {}
    void SetUp() override {
        ActorObjectSample::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        // Beside the sample's firearms, a rifle of a recording class, to see what the
        // player calls on the weapon in hand.
        const std::filesystem::path weapons = Install() / "definitions" / "Weapons.csv";
        const std::string rows = testfiles::DefinitionRows(
            "Weapons.csv", {weapons_test_Weapon(23, 101, 0, 2, true, 2, 2)});
        testfiles::WriteFile(weapons, testfiles::ReadFile(weapons) + rows.substr(rows.find('\n') + 1));
        Def::CreateDatabase();
    }
    void TearDown() override {
        Def::DestroyDatabase();
        BASEPLAYER::SetSpriteDistance(BASEPLAYER::SpriteDistanceStart);
        ActorObjectSample::TearDown();
    }
    void Place(weapons_test_Player& player, const kvVector3& at) {
        PLAYERAPPEARANCE look;
        look.modelIds = {0, BASEPLAYER::NoId, BASEPLAYER::NoId};
        look.attachments = {0, 0, 0, 0};
        player.SetAppState(std::make_unique<PLAYERAPPMGR>());
        player.SetPosition(at);
        player.Init(0, 0, look);
        player.UpdateFade(BASEPLAYER::FadeInTime + 0.1f);
        player.SnapSnapshots();
    }
    void Run(weapons_test_Player& player, const kvTransform& camera, float seconds, float dt = 0.05f) {
        manager_->SetCameraTransform(&camera);
        for (float t = 0.0f; t < seconds; t += dt) {
            player.PreRender(frameTime, dt);
            frameTime += dt;
        }
        Draw(camera);
    }
    static bool Green(const testsupport::Rgb& pixel) {
        return pixel.g > 150 && pixel.r < 110 && pixel.b < 110;
    }

    static constexpr CREATORMAKER makers_[] = {recordingweapons::MakeCreator};
    testsupport::ScopedRegistry registry_{makers_};
    float frameTime = 0.0f;
};

TEST_F(BasePlayerWeaponsSample, TheSampleWeaponsNameTheirHoldTypesAndAHolsterModelOfGroupFive) {
    const Def::Weapon* pistol = FindWeaponDef(1);
    const Def::Weapon* rifle = FindWeaponDef(2);
    ASSERT_NE(pistol, nullptr);
    ASSERT_NE(rifle, nullptr);
    EXPECT_EQ(pistol->HoldType, Def::WeaponHoldType::Pistol);
    EXPECT_EQ(rifle->HoldType, Def::WeaponHoldType::Rifle);
    EXPECT_EQ(static_cast<int>(pistol->AttachmentFlags), 1) << "side holster";
    EXPECT_EQ(static_cast<int>(rifle->AttachmentFlags), 2) << "back holster";
    for (const Def::Weapon* weapon : {pistol, rifle})
        EXPECT_TRUE(actors->HasEntry(static_cast<WORD>(weapon->AttachmentModelId), BASEPLAYER::HolsterGroup));
    const Def::Item* item = FindItemDef(101);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(static_cast<int>(item->Type), 1);
    EXPECT_EQ(item->Value1, 1);
}

// A pistol in hand (quick slot 0), another pistol and a rifle in the quick slots: the
// rifle hangs on the back, the second pistol at the left hip (the first side holster
// was the active slot's), and the holster shows on the screen where its bone is.
TEST_F(BasePlayerWeaponsSample, QuickSlotWeaponsHangInHolstersOnTheBodyAndShowOnTheScreen) {
    kvWorld_SetFog(engineWorld, 0, nullptr, 0.0f, 0.0f);
    weapons_test_Player player(&context_);
    Place(player, {100, 0, 128});
    player.Slot(0, 101);
    player.Slot(1, 101);
    player.Slot(2, 102);
    player.activeSlot = 0;
    player.ChangeWeapon(1, 0.0f);
    ASSERT_NE(player.GetWeapon(), nullptr);
    EXPECT_EQ(player.GetHoldType(), 1);
    EXPECT_EQ(player.Published(BASEPLAYER::HolsterRight), 65535.0f) << "the one in hand";
    EXPECT_EQ(player.Published(BASEPLAYER::HolsterLeft), 1.0f);
    EXPECT_EQ(player.Published(BASEPLAYER::HolsterBack), 2.0f);
    player.ApplyAppearance();
    ACTOROBJECT* left = player.GetHolster(BASEPLAYER::HolsterLeft);
    ACTOROBJECT* back = player.GetHolster(BASEPLAYER::HolsterBack);
    ASSERT_NE(left, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(player.GetHolster(BASEPLAYER::HolsterRight), nullptr);
    EXPECT_EQ(player.GetHolsterModelId(BASEPLAYER::HolsterLeft), 2);
    EXPECT_EQ(player.GetHolsterModelId(BASEPLAYER::HolsterBack), 2);
    EXPECT_FLOAT_EQ(left->GetUniformScale(), BASEPLAYER::HolsterScale);
    EXPECT_EQ(left->GetUserData(), static_cast<void*>(static_cast<BASEWORLDACTOR*>(&player))) << "the player's";
    EXPECT_EQ(left->GetEngineWorld(), player.GetBody()->GetEngineWorld()) << "in the body's world";
    EXPECT_FLOAT_EQ(player.holsterAdjustments[1], 0.5f);

    // Placed at the bone, the offset turned with it (moved out by the adjustment on the
    // left).
    kvTransform camera = testsupport::Looking({160, 30, 128}, {-1, 0, 0});
    Run(player, camera, 0.5f);
    ACTORFULLMOTIONOBJECT* body = player.GetBody();
    ASSERT_NE(body, nullptr);
    kvTransform bone{}, placed{};
    ASSERT_TRUE(body->FindPartBone(2, "LHOLSTER", bone));
    ASSERT_TRUE(left->FindBone("holster", placed));
    const kvVector3 offset{1.5f, 0, 0};
    kvVector3 expected;
    kvTransform_TransformPoint(&bone, &offset, &expected);
    EXPECT_NEAR(placed.Translation.X, expected.X, 0.2f);
    EXPECT_NEAR(placed.Translation.Y, expected.Y, 0.2f);
    EXPECT_NEAR(placed.Translation.Z, expected.Z, 0.2f);
    EXPECT_NEAR(placed.Translation.Y, 26.0f * 0.0325f * 30.769231f, 3.0f) << "at the hip";

    // Looked at from outside the left hip, the holster is drawn in its own colour.
    kvTransform pelvis{};
    ASSERT_TRUE(body->FindBone("BIP01 PELVIS", pelvis));
    kvVector3 out{placed.Translation.X - pelvis.Translation.X, 0, placed.Translation.Z - pelvis.Translation.Z};
    ASSERT_GT(kvVector3_Normalize(&out), 0.0f);
    const kvVector3 from{placed.Translation.X + 50 * out.X, placed.Translation.Y, placed.Translation.Z + 50 * out.Z};
    camera = testsupport::Looking(from, {-out.X, 0, -out.Z});
    Run(player, camera, 0.1f);
    const kvVector3 middle{0, -3, 0};
    const testsupport::Rgb shown = PixelOf(*left, "holster", middle);
    EXPECT_TRUE(Green(shown)) << shown.r << " " << shown.g << " " << shown.b;

    // Emptied, the hip shows no green there.
    player.SetHolster(BASEPLAYER::HolsterLeft, weapons_test_None);
    EXPECT_EQ(player.GetHolster(BASEPLAYER::HolsterLeft), nullptr);
    Run(player, camera, 0.1f);
    // The same screen point as before: the bone stayed where it was.
    kvVector3 screen;
    kvVector3 point;
    kvTransform_TransformPoint(&placed, &middle, &point);
    ASSERT_TRUE(manager_->ProjectPoint(&point, &screen));
    std::vector<std::uint32_t> pixel;
    Direct3DDevice* device = Direct3DDevice_Current();
    ASSERT_TRUE(device && platform::d3d9::testing::ReadBackBufferPixels(
                              device->device, static_cast<int>(std::lround(screen.X)),
                              static_cast<int>(std::lround(screen.Y)), 1, 1, pixel));
    const testsupport::Rgb empty{int((pixel[0] >> 16) & 0xFF), int((pixel[0] >> 8) & 0xFF), int(pixel[0] & 0xFF)};
    EXPECT_FALSE(Green(empty));
}

TEST_F(BasePlayerWeaponsSample, HolstersHideWhenThePlayerIsHiddenOrTheWorldKindIsThree) {
    weapons_test_Player player(&context_);
    Place(player, {100, 0, 128});
    player.Slot(1, 102);
    player.PublishWeaponSlots();
    player.ApplyAppearance();
    ACTOROBJECT* back = player.GetHolster(BASEPLAYER::HolsterBack);
    ASSERT_NE(back, nullptr);
    const kvTransform camera = testsupport::Looking({160, 30, 128}, {-1, 0, 0});
    auto shown = [&] {
        kvActor* actor = back->GetPartActor(0);
        return actor && EntryOf(actor) && actor->Visible != 0;
    };
    Run(player, camera, 0.1f);
    EXPECT_TRUE(shown());
    player.SetTypeMask(static_cast<std::uint16_t>(player.GetTypeMask() | WATYPE_HIDDEN));
    player.UpdateHolsters();
    EXPECT_FALSE(shown());
    player.SetTypeMask(static_cast<std::uint16_t>(player.GetTypeMask() & ~WATYPE_HIDDEN));
    player.UpdateHolsters();
    EXPECT_TRUE(shown());
    context_.renderMode = 3;
    player.UpdateHolsters();
    EXPECT_FALSE(shown());
    context_.renderMode = 0;
}

TEST_F(BasePlayerWeaponsSample, ThePreRenderStepsTheWeaponInHandAtTheEye) {
    weapons_test_Player player(&context_);
    Place(player, {100, 0, 128});
    player.ChangeWeapon(23, 0.0f);
    RECORDEDWEAPON* rifle = player.InHand();
    ASSERT_NE(rifle, nullptr);
    EXPECT_TRUE(player.GetTypeMask() & BASEPLAYER::WATYPE_AGGRESSIVE);
    player.PreRender(1.0f, 0.05f);
    const RECORDEDWEAPON::Call* step = rifle->Last(weapons_test_Op::UpdateGfx);
    ASSERT_NE(step, nullptr);
    EXPECT_FLOAT_EQ(step->time, 1.0f);
    EXPECT_FLOAT_EQ(step->dt, 0.05f);
    const INTERPKEY* current = player.GetSnapshot(0);
    EXPECT_NEAR(step->eye.X, current->position.X, 1e-3f);
    EXPECT_NEAR(step->eye.Y, current->position.Y + current->a, 1e-3f);
    EXPECT_GT(current->a, 10.0f) << "raised by the eye height";
    player.HolsterWeapon(1.0f);
    const std::size_t steps = rifle->Count(weapons_test_Op::UpdateGfx);
    player.PreRender(1.1f, 0.05f);
    EXPECT_EQ(rifle->Count(weapons_test_Op::UpdateGfx), steps) << "the weapon put away is not stepped by the player";
}

}  // namespace
