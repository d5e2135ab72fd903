// A box and a trader in the offline client's sample world, visited by the player the
// client makes. The player opens the box as the HUD asks (local message 38), takes from
// it and puts into it, has an item go to its inventory with the HUD's text when the box
// is full, and closes it (39): the box holds what was left in it. At the trader it buys
// (a count of 0 buying one), is refused what it cannot pay, sells, and sells what is worth
// nothing; it sorts the box and its own container. The character system is the
// stand-in that records what it is sent; the item rows are the installed sample's. On a
// client the move and the sort leave for the loopback world server as their bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/itemdefs.h"
#include "engine/Bitmap/gfxutil.h"
#include "gamebase/InputMgr/inputobject.h"
#include "gamebase/objectfactories.h"
#include "gamebase/worldmgr.h"
#include "host/exception.h"
#include "iface/baseiface.h"
#include "iface/ifacecontainerwindow.h"
#include "kelvara/client.h"
#include "tests/support/clientcontent.h"
#include "tests/support/fake_clock.h"
#include "tests/support/hudconsole.h"
#include "tests/support/itemrecords.h"
#include "tests/support/itemstore.h"
#include "tests/support/movingworld.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/recordingreceiver.h"
#include "tests/support/offlineclient.h"
#include "tests/support/samplemanager.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/testcontainer.h"
#include "tests/support/turnedsession.h"
#include "tests/support/winsocktest.h"
#include "tests/support/worldpeer.h"
#include "worldactor/actors/itemcontainer.h"
#include "worldactor/actors/worldactors.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "tests/support/testcharsystem.h"
#include "worldactor/player/dmctrlplayer.h"
#include "worldactor/player/playermessages.h"
#include "worldactor/player/worldctrlplayer.h"

// Named, not anonymous: the test sources of one area build in shared batches.
namespace items_road_test {

constexpr std::uint32_t kBoxId = 0x000003A1u;
constexpr std::uint32_t kFullBoxId = 0x000003A2u;
constexpr std::uint32_t kTraderId = 0x000003A3u;
constexpr std::uint32_t kTraderOwner = 4711;

// The sample's item rows.
constexpr std::uint16_t kCrate = 100;   // the type of a box's contents record
constexpr std::uint16_t kPistol = 101;
constexpr std::uint16_t kRifle = 102;
constexpr std::uint16_t kAmmo = 103;    // stackable, base price 40, tech level 2
constexpr std::uint16_t kJacket = 104;  // "Worn Jacket", base price 120, tech level 5
constexpr std::uint16_t kScrap = 105;   // worth nothing
constexpr std::uint16_t kConsole = 110;

template <class T>
T items_road_test_Get(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    T value{};
    if (at + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

template <class T>
void items_road_test_Put(void* block, std::size_t at, T value) {
    std::memcpy(static_cast<std::uint8_t*>(block) + at, &value, sizeof value);
}

BYTE* items_road_test_Record(testsupport::TestContainer& container) {
    return container.contents.empty() ? nullptr : container.contents.data();
}

// What the HUD asks of the controller: 38 opens, 39 closes, 134 moves, 137 sorts.
bool items_road_test_Open(CTRLACTOR& player, testsupport::TestContainer& container) {
    playermsg::USECONTAINERRECORD record{};
    record.container = static_cast<BASEWORLDACTOR*>(&container);
    record.kind = container.kind;
    record.data = items_road_test_Record(container);
    record.value = static_cast<std::uint16_t>(container.contents.size());
    return player.Receive(playermsg::local::UseContainer, sizeof record, &record);
}
bool items_road_test_Close(CTRLACTOR& player, std::uint32_t id) {
    const std::uint32_t* which = &id;
    return player.Receive(playermsg::local::CloseContainer, sizeof which, &which);
}
bool items_road_test_Move(CTRLACTOR& player, BYTE sourceKind, std::uint16_t sourcePosition, BYTE destKind,
                          std::uint16_t destPosition, std::uint16_t count) {
    BYTE block[10] = {};
    block[0] = sourceKind;
    items_road_test_Put(block, 2, sourcePosition);
    block[4] = destKind;
    items_road_test_Put(block, 6, destPosition);
    items_road_test_Put(block, 8, count);
    return player.Receive(134, sizeof block, block);
}
bool items_road_test_Sort(CTRLACTOR& player, BYTE kind, BYTE flag, std::uint32_t id) {
    BYTE block[7] = {kind, flag};
    items_road_test_Put(block, 2, id);
    block[6] = 9;
    return player.Receive(137, sizeof block, block);
}

class ItemsRoad : public testsupport::OfflineClientTest {
protected:
    ItemsRoad() : OfflineClientTest("Kelvara Items Road Test", 320, 240) {}

    // The offline client on the sample world, a few frames in; the character-system
    // stand-in of its player answers from the store.
    void Start() {
        ASSERT_NO_FATAL_FAILURE(StartClient());
        cs = TestCharSystem(player->GetCharSystem());
        ASSERT_NE(cs, nullptr);
        store.Install(cs, player);
        ASSERT_NE(FindItemDef(kJacket), nullptr) << "the sample's item rows";
    }
    HOSTCONTEXT* Context() { return client->GetContext(); }
    WORLDMGR* World() { return client->GetWorld(); }
    CTRLACTOR& Ctrl() { return *static_cast<CTRLACTOR*>(player->QueryInterface(WAINTERFACE_CTRLACTOR)); }
    CS_BASEITEMDATA* Item(std::uint16_t type, std::int32_t stack = 1) {
        CS_BASEITEMDATA* item = CS_BASEITEMDATA::CreateNewItem(Context(), type, 0.0f, 0.0f, 0);
        if (item && stack > 1) item->SetStackCount(stack);
        return item;
    }
    // A box in the world holding the items at positions 0, 1, ...
    testsupport::TestContainer* AddBox(std::uint32_t id, std::vector<CS_BASEITEMDATA*> items) {
        auto* box = new testsupport::TestContainer(Context(), id);
        box->SetItems(std::move(items));
        if (!World()->AddActor(box)) {
            delete box;
            return nullptr;
        }
        return box;
    }

    bool Move(BYTE sourceKind, std::uint16_t sourcePosition, BYTE destKind, std::uint16_t destPosition,
              std::uint16_t count = 1) {
        return items_road_test_Move(Ctrl(), sourceKind, sourcePosition, destKind, destPosition, count);
    }
    // The open container's types at positions 0 to n - 1 (0 for an empty one).
    std::vector<std::uint16_t> Types(std::int32_t n) const {
        std::vector<std::uint16_t> out;
        for (std::int32_t i = 0; i < n; ++i) {
            CS_BASEITEMDATA* item = player->GetOpenContainer()->GetItemAt(i);
            out.push_back(item ? item->GetType() : 0);
        }
        return out;
    }
    std::uint16_t TypeAt(int kind, int position) const {
        CS_BASEITEMDATA* item = store.At(kind, position);
        return item ? item->GetType() : 0;
    }
    // The lines the HUD was given to show.
    std::vector<std::string> HudTexts() const { return testsupport::HudGameLines(player->GetHud()); }
    std::vector<CHARSYSMESSAGE> Sent(std::int32_t id) const { return cs->ReceivedWithId(id); }
    std::vector<std::int32_t> MoneyChanges() const {
        std::vector<std::int32_t> out;
        for (const CHARSYSMESSAGE& m : Sent(126)) out.push_back(items_road_test_Get<std::int32_t>(m.data, 4));
        return out;
    }
    std::vector<std::string> Reports() const {
        std::vector<std::string> out;
        for (const CHARSYSMESSAGE& m : Sent(204)) out.emplace_back(reinterpret_cast<const char*>(m.data.data()));
        return out;
    }

    TESTCHARSYSTEM* cs = nullptr;
    testsupport::ItemStore store;  // after the client: its items outlive the player's moves
};

TEST_F(ItemsRoad, ThePlayerTakesFromTheBoxPutsIntoItAndClosesItWithTheRestInside) {
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(FindItemDef(kCrate)->Name, "Supply Crate");
    EXPECT_EQ(FindItemDef(kConsole)->Name, "Trade Console");
    testsupport::TestContainer* box = AddBox(kBoxId, {Item(kAmmo, 30), Item(kPistol), Item(kJacket)});
    ASSERT_NE(box, nullptr);

    // Opened as the HUD asks: the HUD hears of it with the kind and the box.
    BASEIFACE* hud = player->GetHud();
    hud->container->ClearCalls();
    testsupport::ClearHudLines(hud);
    ASSERT_TRUE(items_road_test_Open(Ctrl(), *box));
    ASSERT_TRUE(player->IsContainerOpen());
    EXPECT_EQ(player->GetContainerObjectId(), kBoxId);
    EXPECT_TRUE(hud->IsContainerOpen());
    EXPECT_TRUE(static_cast<IFACEWINDOW*>(hud->container)->IsOpen()) << "the box's window, not the trade's";
    const auto opened = hud->container->CallsOf("Open");
    ASSERT_EQ(opened.size(), 1u);
    ASSERT_EQ(opened[0].data.size(), 16u);
    EXPECT_EQ(opened[0].data[0], 0);
    EXPECT_EQ(items_road_test_Get<BASEWORLDACTOR*>(opened[0].data, 8), static_cast<BASEWORLDACTOR*>(box));
    EXPECT_EQ(Types(4), (std::vector<std::uint16_t>{kAmmo, kPistol, kJacket, 0}));

    // The whole stack into the 40-position container, the pistol into the inventory.
    ASSERT_TRUE(Move(4, 0, 18, 0, 0xFFFF));
    ASSERT_TRUE(Move(4, 1, 3, 2));
    EXPECT_EQ(TypeAt(18, 0), kAmmo);
    EXPECT_EQ(store.At(18, 0)->GetStackCount(), 30);
    EXPECT_EQ(TypeAt(3, 2), kPistol);
    EXPECT_EQ(Types(3), (std::vector<std::uint16_t>{0, 0, kJacket}));
    // Each went through the box's take, as the character system hands it on.
    const auto takes = Sent(166);
    ASSERT_EQ(takes.size(), 2u);
    EXPECT_EQ(items_road_test_Get<std::uint16_t>(takes[1].data, 2), 1);

    // Back into the box, then five rounds out of it: the rest stays, and the HUD is told
    // of the stack left at the position.
    ASSERT_TRUE(Move(18, 0, 4, 0));
    EXPECT_EQ(store.At(18, 0), nullptr);
    ASSERT_NE(player->GetOpenContainer()->GetItemAt(0), nullptr);
    hud->container->ClearCalls();
    testsupport::ClearHudLines(hud);
    ASSERT_TRUE(Move(4, 0, 3, 0, 5));
    EXPECT_EQ(store.At(3, 0)->GetStackCount(), 5);
    CS_BASEITEMDATA* rest = player->GetOpenContainer()->GetItemAt(0);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->GetStackCount(), 25);
    // The box's window takes the stack (the vault keeper's would be the other).
    const auto announced = hud->container->CallsOf("TakeItem");
    ASSERT_EQ(announced.size(), 1u);
    EXPECT_EQ(announced[0].value, static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(rest)));
    EXPECT_TRUE(hud->vaultkeeper->CallsOf("TakeItem").empty());

    // What has no place to go stays where it was: the other party's trade window is no
    // destination, nor is a kind that is no container.
    // The character system prints to the HUD console while the HUD exists.
    ASSERT_TRUE(testsupport::EchoHudConsole());
    testsupport::ClearHudConsole();
    ASSERT_TRUE(Move(4, 2, 17, 0));
    ASSERT_TRUE(Move(4, 2, 9, 0));
    EXPECT_EQ(Types(3), (std::vector<std::uint16_t>{kAmmo, 0, kJacket}));
    EXPECT_EQ(testsupport::CountHudConsoleLines("BASEPLAYERCHARSYS : invalid dest LSTTRADEINV in MOVEITEM msg"), 1);
    // Thrown: the controller puts it into the world in front of the player.
    CS_BASEITEMDATA* pistol = store.At(3, 2);
    ASSERT_TRUE(Move(3, 2, 1, 0));
    EXPECT_EQ(store.At(3, 2), nullptr);
    ASSERT_NO_FATAL_FAILURE(Frame());
    int thrown = 0;
    World()->ForEachActor([&](BASEWORLDACTOR* actor) {
        if (auto* item = dynamic_cast<WORLDITEM_SRV*>(actor)) thrown += item->GetItem() == pistol;
    });
    EXPECT_EQ(thrown, 1) << "a world item holds the pistol";
    store.slots[{3, 2}] = Item(kPistol);

    // Closed as the HUD asks: the box gets back what is in it, and who let it go.
    testsupport::ClearHudLines(hud);
    ASSERT_TRUE(hud->IsContainerOpen());
    ASSERT_TRUE(items_road_test_Close(Ctrl(), kBoxId));
    EXPECT_FALSE(player->IsContainerOpen());
    EXPECT_FALSE(hud->IsContainerOpen()) << "the HUD closes the box's window";
    EXPECT_FALSE(static_cast<IFACEWINDOW*>(hud->container)->IsOpen());
    EXPECT_EQ(box->releasedBy, (std::vector<std::uint32_t>{player->GetId()}));
    EXPECT_EQ(box->contentsReturned, 1);
    CS_BASEITEMDATA* holder = CS_BASEITEMDATA::CreateFromRecord(Context(), box->contents.data(),
                                                                static_cast<std::int32_t>(box->contents.size()));
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->GetType(), kCrate);
    DeleteItemData(holder);
    std::vector<CS_BASEITEMDATA*> back = box->ReadItems();
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0]->GetType(), kAmmo);
    EXPECT_EQ(back[0]->GetStackCount(), 25);
    EXPECT_EQ(back[1]->GetType(), kJacket);
    for (CS_BASEITEMDATA* item : back) DeleteItemData(item);
    EXPECT_FALSE(items_road_test_Close(Ctrl(), kBoxId)) << "nothing open";

    // A full box: 33 rifles and a stack of rounds.
    std::vector<CS_BASEITEMDATA*> full;
    for (int i = 0; i < 33; ++i) full.push_back(Item(kRifle));
    full.push_back(Item(kAmmo, 10));
    testsupport::TestContainer* fullBox = AddBox(kFullBoxId, std::move(full));
    ASSERT_NE(fullBox, nullptr);
    ASSERT_TRUE(items_road_test_Open(Ctrl(), *fullBox));
    testsupport::ClearHudLines(player->GetHud());
    // Nothing to stack onto: the move turns to the inventory's position 0 and the HUD
    // shows why. The five rounds are still there, so the pistol stays where it was.
    const std::string fullText = "The container is full. The item went into your inventory.";
    ASSERT_TRUE(Move(3, 2, 4, 5));
    EXPECT_EQ(TypeAt(3, 2), kPistol) << "kept at its source";
    EXPECT_EQ(TypeAt(3, 0), kAmmo);
    EXPECT_EQ(HudTexts(), (std::vector<std::string>{fullText}));
    EXPECT_EQ(player->GetOpenContainer()->GetItemCount(), 34);
    // Rounds stack onto the box's rounds.
    ASSERT_TRUE(Move(3, 0, 4, 5));
    EXPECT_EQ(store.At(3, 0), nullptr);
    EXPECT_EQ(player->GetOpenContainer()->GetItemAt(33)->GetStackCount(), 15);
    EXPECT_EQ(HudTexts().size(), 1u);
    // Now the inventory's first position is free: the pistol goes there.
    ASSERT_TRUE(Move(3, 2, 4, 5));
    EXPECT_EQ(TypeAt(3, 2), 0);
    EXPECT_EQ(TypeAt(3, 0), kPistol);
    EXPECT_EQ(HudTexts(), (std::vector<std::string>{fullText, fullText}));
    EXPECT_EQ(player->GetOpenContainer()->GetItemCount(), 34);
    ASSERT_TRUE(items_road_test_Close(Ctrl(), kFullBoxId));
    EXPECT_EQ(fullBox->releasedBy, (std::vector<std::uint32_t>{player->GetId()}));
}

TEST_F(ItemsRoad, AtTheTraderThePlayerBuysIsRefusedSellsAndSellsWhatIsWorthNothing) {
    ASSERT_NO_FATAL_FAILURE(Start());
    auto* trader = new testsupport::TestTrader(Context(), kTraderId, kTraderOwner, {{kAmmo, 3}, {kJacket, 150}});
    ASSERT_TRUE(World()->AddActor(trader));
    store.tradeFactor = 1.8f - 1.0f;  // the list price x 1
    ASSERT_TRUE(items_road_test_Open(Ctrl(), *trader));
    ASSERT_NE(player->GetOpenContainer(), nullptr);
    EXPECT_EQ(player->GetOpenContainer()->GetKind(), 1);
    CS_BASEITEMDATA* good = player->GetOpenContainer()->GetItemAt(1);

    // A count of 0 buys one jacket; the trader keeps its good.
    ASSERT_TRUE(Move(5, 1, 18, 0, 0));
    ASSERT_EQ(TypeAt(18, 0), kJacket);
    EXPECT_EQ(store.At(18, 0)->GetStackCount(), 1);
    EXPECT_NE(store.At(18, 0), good);
    EXPECT_EQ(player->GetOpenContainer()->GetItemAt(1), good);
    const auto paid = Sent(126);
    ASSERT_EQ(paid.size(), 1u);
    ASSERT_EQ(paid[0].size, 40);
    EXPECT_EQ(items_road_test_Get<std::int32_t>(paid[0].data, 4), -150);
    EXPECT_EQ(items_road_test_Get<std::uint32_t>(paid[0].data, 16), 22u);
    EXPECT_EQ(items_road_test_Get<std::uint32_t>(paid[0].data, 28), kJacket);
    EXPECT_EQ(items_road_test_Get<std::uint32_t>(paid[0].data, 32), 1u);
    EXPECT_EQ(items_road_test_Get<std::uint32_t>(paid[0].data, 36), kTraderOwner);
    EXPECT_EQ(trader->ownerAsked, 1);

    // Twenty rounds: one stack for twenty prices.
    ASSERT_TRUE(Move(5, 0, 18, 1, 20));
    EXPECT_EQ(store.At(18, 1)->GetStackCount(), 20);
    EXPECT_EQ(MoneyChanges(), (std::vector<std::int32_t>{-150, -60}));

    // Refused money: the HUD says so and nothing changes hands.
    store.refuseMoney = true;
    const std::size_t experience = Sent(174).size();
    testsupport::ClearHudLines(player->GetHud());
    ASSERT_TRUE(Move(5, 1, 18, 2, 1));
    EXPECT_EQ(HudTexts(), (std::vector<std::string>{"You do not have enough money."}));
    EXPECT_EQ(store.At(18, 2), nullptr);
    EXPECT_EQ(Sent(174).size(), experience);
    EXPECT_EQ(player->GetOpenContainer()->GetItemCount(), 2);
    EXPECT_EQ(store.money, 10000 - 150 - 60);
    store.refuseMoney = false;

    // Selling the rounds: 40 x 0.2625 x 1 a round; they are gone.
    store.tradeFactor = 1.0f;
    ASSERT_TRUE(Move(18, 1, 5, 0));
    EXPECT_EQ(store.At(18, 1), nullptr);
    EXPECT_EQ(MoneyChanges().back(), 210);
    const auto sold = Sent(174);
    ASSERT_FALSE(sold.empty());
    EXPECT_FLOAT_EQ(items_road_test_Get<float>(sold.back().data, 8), 0.21f);
    EXPECT_FLOAT_EQ(items_road_test_Get<float>(sold.back().data, 12), 0.5f);
    EXPECT_EQ(player->GetOpenContainer()->GetItemCount(), 2) << "the goods stay as they were";

    // Scrap is worth nothing: no money, and it is gone all the same.
    store.slots[{3, 4}] = Item(kScrap);
    const std::size_t changes = MoneyChanges().size();
    ASSERT_TRUE(Move(3, 4, 5, 0));
    EXPECT_EQ(store.At(3, 4), nullptr);
    EXPECT_EQ(MoneyChanges().size(), changes);
    EXPECT_EQ(store.money, 10000 - 150 - 60 + 210);

    ASSERT_TRUE(items_road_test_Close(Ctrl(), kTraderId));
    EXPECT_EQ(trader->releasedBy, (std::vector<std::uint32_t>{player->GetId()}));
    // Opened again, it offers the same goods at the same prices.
    ASSERT_TRUE(items_road_test_Open(Ctrl(), *trader));
    EXPECT_EQ(Types(3), (std::vector<std::uint16_t>{kAmmo, kJacket, 0}));
    store.tradeFactor = 1.8f - 1.0f;
    ASSERT_TRUE(Move(5, 1, 3, 5, 1));
    EXPECT_EQ(TypeAt(3, 5), kJacket);
    EXPECT_EQ(MoneyChanges().back(), -150);
}

TEST_F(ItemsRoad, TheBoxSortsByNameWithoutTheQualityWordAndAMismatchPutsEverythingBack) {
    ASSERT_NO_FATAL_FAILURE(Start());
    CS_BASEITEMDATA* jacket = testsupport::ConditionItem(Context(), kJacket, {1, 30});  // "Worn": its own word leaves the name
    testsupport::TestContainer* box =
        AddBox(kBoxId, {Item(kScrap), Item(kRifle), Item(kPistol), jacket, Item(kAmmo, 5)});
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(items_road_test_Open(Ctrl(), *box));
    ASSERT_TRUE(Move(4, 1, 3, 0));  // an empty position below the highest
    ASSERT_EQ(Types(6), (std::vector<std::uint16_t>{kScrap, 0, kPistol, kJacket, kAmmo, 0}));

    // Another container's id, or the flag without an id: refused, nothing moves.
    EXPECT_FALSE(items_road_test_Sort(Ctrl(), 0, 0, kBoxId + 7));
    EXPECT_FALSE(items_road_test_Sort(Ctrl(), 0, 1, 0));
    EXPECT_EQ(Types(6), (std::vector<std::uint16_t>{kScrap, 0, kPistol, kJacket, kAmmo, 0}));
    EXPECT_TRUE(Reports().empty());

    // By name: the empty position first, " JACKET" before "AMMO CLIP".
    EXPECT_TRUE(items_road_test_Sort(Ctrl(), 0, 0, kBoxId));
    EXPECT_EQ(Types(6), (std::vector<std::uint16_t>{0, kJacket, kAmmo, kPistol, kScrap, 0}));
    EXPECT_EQ(Reports(), (std::vector<std::string>{"Container sorted by name, ascending"}));
    // By tech level, descending (pistol and scrap share level 0): the empty position
    // goes last, and as it is then above the highest item a sort by name leaves it out.
    EXPECT_TRUE(items_road_test_Sort(Ctrl(), 3, 0, kBoxId));
    EXPECT_EQ(Types(2), (std::vector<std::uint16_t>{kJacket, kAmmo}));
    EXPECT_EQ(Types(6)[4], 0);
    EXPECT_TRUE(items_road_test_Sort(Ctrl(), 0, 0, kBoxId));
    EXPECT_EQ(Types(6), (std::vector<std::uint16_t>{kJacket, kAmmo, kPistol, kScrap, 0, 0}));

    // Down to one item: refused.
    ASSERT_TRUE(Move(4, 2, 18, 5));
    ASSERT_TRUE(Move(4, 1, 18, 6, 0xFFFF));
    ASSERT_TRUE(Move(4, 0, 18, 7));
    ASSERT_EQ(player->GetOpenContainer()->GetItemCount(), 1);
    cs->ClearReceived();
    EXPECT_FALSE(items_road_test_Sort(Ctrl(), 0, 0, kBoxId));
    EXPECT_TRUE(Reports().empty());
    EXPECT_EQ(Types(4), (std::vector<std::uint16_t>{0, 0, 0, kScrap}));
    ASSERT_TRUE(items_road_test_Close(Ctrl(), kBoxId));
    std::vector<CS_BASEITEMDATA*> back = box->ReadItems();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->GetType(), kScrap);
    for (CS_BASEITEMDATA* item : back) DeleteItemData(item);

    // The own 40-position container, with a position the character system will not
    // change: the sort does not check out and everything goes back where it was.
    const std::vector<std::uint16_t> before{TypeAt(18, 5), TypeAt(18, 6), TypeAt(18, 7)};
    EXPECT_EQ(before, (std::vector<std::uint16_t>{kPistol, kAmmo, kJacket}));
    store.stuck = {5};
    EXPECT_FALSE(items_road_test_Sort(Ctrl(), 0, 0, 0));
    EXPECT_EQ(Reports(), (std::vector<std::string>{"Container size mismatch. 3 item(s) missing from container."}));
    EXPECT_EQ((std::vector<std::uint16_t>{TypeAt(18, 5), TypeAt(18, 6), TypeAt(18, 7)}), before);
    // Free again, it sorts: the five empty positions first.
    store.stuck.clear();
    cs->ClearReceived();
    EXPECT_TRUE(items_road_test_Sort(Ctrl(), 0, 0, 0));
    EXPECT_EQ((std::vector<std::uint16_t>{TypeAt(18, 4), TypeAt(18, 5), TypeAt(18, 6), TypeAt(18, 7)}),
              (std::vector<std::uint16_t>{0, kJacket, kAmmo, kPistol}));
    EXPECT_EQ(Reports(), (std::vector<std::string>{"Container sorted by name, ascending"}));
}

// --- a client: the requests go to the world server

class ItemsRoadClient : public testsupport::WinsockTest {
protected:
    void SetUp() override {
        WinsockTest::SetUp();
        peer = std::make_unique<testsupport::WorldServerPeer>();
        ASSERT_TRUE(peer->IsOpen());
        ASSERT_TRUE(session.Init(nullptr));
        ASSERT_TRUE(session.JoinProxySession(&screen, peer->Address(), peer->Port(), 0, peer->Token().data(), 8, 0));
        ASSERT_TRUE(testsupport::PollUntil([&] { session.Poll(0); },
                                           [&] { return screen.Count(NETMESSAGEOBJECTNOTIFY_CONNECTED) > 0; }));
        world = std::make_unique<testsupport::MovingWorld>(testsupport::MovingWorld::Compile(
            "texture w gfx/test/w.bmp 64 64\nbrush 0 solid -512 -16 -512 512 0 512 w w w w w w\n"));
        world->context.isClient = 1;
        world->context.sessionManager = &session;
        world->context.worldManager = world->world.get();
        const std::vector<std::byte> record(WORLDCTRLPLAYER::SpawnRecordSize);
        player = std::make_unique<WORLDCTRLPLAYER>(&world->context, kPlayerId, record, 0.0f, 1);
    }
    void TearDown() override {
        player.reset();
        world.reset();
        session.CloseSession();
        session.Shutdown();
        peer.reset();
        GetInputState() = INPUTSTATE{};
        WinsockTest::TearDown();
    }
    CTRLACTOR& Ctrl() { return *static_cast<CTRLACTOR*>(player->QueryInterface(WAINTERFACE_CTRLACTOR)); }
    std::vector<testsupport::WorldControl> Delivered(std::size_t count) {
        session.FlushSend();
        peer->WaitFor([&] { return peer->Controls().size() >= count; });
        return peer->Controls();
    }

    static constexpr std::uint32_t kPlayerId = 0x00001405u;  // sends as player 5
    std::unique_ptr<testsupport::WorldServerPeer> peer;  // made once the socket layer is fresh
    testsupport::JoiningClient session;
    testsupport::RecordingReceiver screen;
    std::unique_ptr<testsupport::MovingWorld> world;
    std::unique_ptr<WORLDCTRLPLAYER> player;
};

TEST_F(ItemsRoadClient, TheMoveAndTheSortReachTheWorldServerAsTheirBytesAndNothingMovesHere) {
    auto* box = new testsupport::TestContainer(&world->context, 0x0A0B0C0Du);
    box->SetItems({CS_BASEITEMDATA::CreateNewItem(&world->context, kRifle, 0.0f, 0.0f, 0),
                   CS_BASEITEMDATA::CreateNewItem(&world->context, kPistol, 0.0f, 0.0f, 0)});
    ASSERT_TRUE(world->world->AddActor(box));
    ASSERT_TRUE(items_road_test_Open(Ctrl(), *box));

    ASSERT_TRUE(items_road_test_Move(Ctrl(), 4, 0x0102, 18, 0x0007, 0));
    ASSERT_NE(player->GetOpenContainer()->GetItemAt(0), nullptr) << "the server moves it";
    EXPECT_TRUE(items_road_test_Sort(Ctrl(), 1, 0, 0x0A0B0C0Du));
    // A refused sort sends nothing.
    EXPECT_FALSE(items_road_test_Sort(Ctrl(), 1, 0, 0x0A0B0C0Eu));
    ASSERT_TRUE(items_road_test_Close(Ctrl(), 0x0A0B0C0Du));

    const auto controls = Delivered(3);
    ASSERT_EQ(controls.size(), 3u);
    EXPECT_EQ(controls[0].bytes, (std::vector<BYTE>{21, 0x05, 0x00, 30, 4, 0x02, 0x01, 18, 0x07, 0x00, 0x00, 0x00}));
    EXPECT_EQ(controls[1].bytes, (std::vector<BYTE>{21, 0x05, 0x00, 84, 1, 0, 0x0D, 0x0C, 0x0B, 0x0A, 0}));
    EXPECT_EQ(controls[2].subType, 39);

    // A burst of moves, as fast as a player drags: each arrives once, in order.
    constexpr int kBurst = 100;
    for (int i = 0; i < kBurst; ++i) {
        ASSERT_TRUE(items_road_test_Move(Ctrl(), 3, static_cast<std::uint16_t>(i), 18, 0, static_cast<std::uint16_t>(i)));
        if (i % 16 == 15) session.FlushSend();
    }
    const auto all = Delivered(3 + kBurst);
    ASSERT_EQ(all.size(), 3u + kBurst);
    for (int i = 0; i < kBurst; ++i) {
        const auto& bytes = all[3 + static_cast<std::size_t>(i)].bytes;
        ASSERT_EQ(bytes.size(), 12u);
        EXPECT_EQ(bytes[3], 30);
        EXPECT_EQ(bytes[5] | (bytes[6] << 8), i);
        EXPECT_EQ(bytes[10] | (bytes[11] << 8), i);
    }
    EXPECT_EQ(peer->JunkControls(), 0);
}

}  // namespace items_road_test
