// Item moves of the player's share: opening and releasing a world container, the take
// and put of the open container, the move of each container kind where the player is
// the authority, buying and selling at a trader, sorting with its check, and the move
// and sort requests a client sends to the server over a loopback session.
#include "worldactor/player/baseplayercharsys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "gamebase/objectfactories.h"
#include "gamebase/worldmgr.h"
#include "host/commandparser.h"
#include "host/hostcontext.h"
#include "host/rscfile.h"
#include "tests/kelvara/testclient.h"
#include "tests/support/buildpaths.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/itemrecords.h"
#include "tests/support/itemstore.h"
#include "tests/support/loopbacksessions.h"
#include "tests/support/recordingreceiver.h"
#include "tests/support/recordingsender.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/testcontainer.h"
#include "tests/support/waterworld.h"
#include "worldactor/actors/itemcontainer.h"
#include "worldactor/actors/worldactors.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "tests/support/testcharsystem.h"
#include "worldactor/player/playerappmgr.h"
#include "worldactor/player/playerbase.h"

namespace {

// Reads a T from recorded message bytes by copying, so an unaligned offset is no problem. If the
// value would reach past the end, the result is zero, so a short message gives 0 instead of an
// overrun. A check that expects 0 should therefore be paired with a size check.
template <class T>
T items_test_Get(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    T value{};
    if (at + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + at, sizeof value);
    return value;
}

// The same read for a raw block, which carries no length. The caller has to know that at +
// sizeof(T) lies inside the block, which is why the message handlers below test the size before
// they call it.
template <class T>
T items_test_Get(const void* block, std::size_t at) {
    T value{};
    std::memcpy(&value, static_cast<const std::uint8_t*>(block) + at, sizeof value);
    return value;
}

// The type of value decides how many bytes are written: a std::uint16_t fills two bytes, a pointer
// eight on a 64-bit build. Pass a typed variable or name T, because a bare literal would go in as
// an int.
template <class T>
void items_test_Put(void* block, std::size_t at, T value) {
    std::memcpy(static_cast<std::uint8_t*>(block) + at, &value, sizeof value);
}

// The low byte matters to the message checks: the expected bytes carry this player as 05 00, and
// the server role addresses station 0x05.
constexpr std::uint32_t items_test_PlayerId = 0x00012C05u;  // player number 5
// Appears in the expected messages in little-endian order, 01 03 00 00. Every box of the fixture
// uses this id, so an old box has to leave the world before another is added.
constexpr std::uint32_t items_test_BoxId = 0x00000301u;
constexpr std::uint32_t items_test_TraderId = 0x00000302u;
constexpr std::uint32_t items_test_TraderOwner = 4711;

// Item types: {type, name, tech level, stackable, base price}.
constexpr std::uint16_t Ammo = 500;    // stackable, price 40
constexpr std::uint16_t Rifle = 501;   // price 1000
constexpr std::uint16_t Apple = 502;
constexpr std::uint16_t Mango = 503;
constexpr std::uint16_t Zebra = 504;   // "Worn Zebra"
constexpr std::uint16_t Pebble = 505;  // worth nothing

// Creates a free-standing item that belongs to the caller until a box, a store slot or the ground
// takes it. A stack of 1 leaves the count as creation set it. If creation fails the result is
// null.
CS_BASEITEMDATA* items_test_Item(std::uint16_t type, std::int32_t stack = 1) {
    CS_BASEITEMDATA* item = CS_BASEITEMDATA::CreateNewItem(nullptr, type, 0.0f, 0.0f, 0);
    if (item && stack > 1) item->SetStackCount(stack);
    return item;
}

// A block of a message as the character system got it, from offset at, size bytes.
std::vector<std::uint8_t> items_test_Block(std::initializer_list<std::pair<std::size_t, std::uint64_t>> fields,
                                           std::size_t size, std::initializer_list<std::size_t> widths) {
    // Fields and widths run in parallel, so widths needs at least one entry for each field. The
    // low bytes of each value are copied, which relies on a little-endian machine. For example,
    // fields {2, 7} and {16, 3} with widths 2 and 2 in 24 bytes give 07 00 at offset 2, 03 00 at
    // offset 16 and zeros elsewhere, so padding is compared as well.
    std::vector<std::uint8_t> out(size, 0);
    auto width = widths.begin();
    for (const auto& [at, value] : fields) {
        std::memcpy(out.data() + at, &value, *width);
        ++width;
    }
    return out;
}

using items_test_Store = testsupport::ItemStore;

// The controlled player as the controller puts it together; the controller's own
// answers stand in: the text on the HUD (32), the ground (141) when it takes it, and
// whether the player may act (25). The player actor's notices are written down.
class items_test_Player : public PLAYERBASE {
public:
    // BASEPLAYER is a virtual base, so this most derived class has to construct it itself; the
    // initializer inside PLAYERBASE does not count here.
    explicit items_test_Player(HOSTCONTEXT* context) : BASEPLAYER(context), PLAYERBASE(context) {
        SetId(items_test_PlayerId);
        SetAppState(std::make_unique<PLAYERAPPMGR>());
        Init(0, 0, PLAYERAPPEARANCE{});
        SetTypeMask(WATYPE_PLAYER | 0x40);
    }
    // Items accepted through message 141 belong to this object from then on, so they are deleted
    // here. Refused ones appear in thrown but not in ground, and are left alone.
    ~items_test_Player() override {
        for (CS_BASEITEMDATA* item : ground) DeleteItemData(item);
    }
    bool Receive(std::int32_t id, std::int32_t size, void* data) override {
        if (BASEPLAYERCHARSYS::Receive(id, size, data)) return true;
        if (id == 32 && size == 8 && data) {
            // The number at offset 4 is counted from 100, so a stored 41 is recorded as text 141,
            // the number the tests compare with.
            shownTexts.push_back(items_test_Get<std::uint32_t>(data, 4) + 100);
            return true;
        }
        return ProcessMessage(static_cast<std::uint32_t>(id), size, data) != 0;
    }
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        // The answer is written into the caller's single byte, and returning 1 marks the question
        // as answered. A nonzero mayNotAct makes the move and sort requests stop.
        if (code == 25 && size == 1 && data) {
            *static_cast<BYTE*>(data) = mayNotAct;
            return 1;
        }
        // Here data is the item pointer itself, not a block that holds one. The item is noted in
        // thrown before the decision, so a test can see that the ground was offered even when the
        // answer is 0 and a world item has to be spawned instead.
        if (code == 141 && size == 8 && data) {
            thrown.push_back(static_cast<CS_BASEITEMDATA*>(data));
            if (!takesGround) return 0;
            ground.push_back(static_cast<CS_BASEITEMDATA*>(data));
            return 1;
        }
        // Counted without returning, so the base class still gets to handle it.
        if (code == 1412) ++message1412;
        // The 48 bytes are copied because the block belongs to the sender and may be gone once the
        // call returns. Tests read the fields from the copy later.
        if (code == 229 && size == 48 && data) {
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            moved.emplace_back(bytes, bytes + size);
            return 1;
        }
        // Records the item pointer at offset 0 without taking ownership. The pointer is good for
        // comparing identity, but the item may be destroyed later by a merge into another stack.
        if (code == 4016 && size == 16 && data) {
            announced.push_back(items_test_Get<CS_BASEITEMDATA*>(data, 0));
            return 1;
        }
        if (code == 202 && size == 16 && data) {
            const char* text = items_test_Get<const char*>(data, 8);
            playerTexts.emplace_back(text ? text : "(null)");
            return 1;
        }
        return PLAYERBASE::ProcessMessage(code, size, data);
    }

    using BASEPLAYERCHARSYS::faction;
    using BASEPLAYERCHARSYS::groupId;
    using BASEPLAYERCHARSYS::logLevel;

    // Answer to message 25: 0 lets the player act, 1 makes requests stop.
    BYTE mayNotAct = 0;
    // When false, message 141 goes unanswered and the mover has to place the item in the world by
    // itself.
    bool takesGround = true;
    std::vector<CS_BASEITEMDATA*> ground;  // owned
    // Every item offered through 141, accepted or not. Not owned.
    std::vector<CS_BASEITEMDATA*> thrown;
    // One 48-byte copy for each 229 notice, in order of arrival. An empty list is how tests show
    // that no move was reported.
    std::vector<std::vector<std::uint8_t>> moved;
    std::vector<CS_BASEITEMDATA*> announced;
    std::vector<std::string> playerTexts;
    std::vector<std::uint32_t> shownTexts;
    int message1412 = 0;
};

// The client screen: the sync question (6034), the world state (6024 kind 10) and the
// notices (6033), which the client's own screens leave unanswered.
class items_test_Screen : public testclient::TESTCLIENT {
public:
    using TESTCLIENT::TESTCLIENT;
    // Answers three questions and passes everything else to TESTCLIENT. The sync question is
    // answered in byte 1 of its own block, while the world state is written through a pointer the
    // caller supplies at offset 8: the group at 4 of that buffer and the faction at 8.
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        if (id == 6034 && size == 2 && data && answersSync) {
            static_cast<BYTE*>(data)[1] = 1;
            return true;
        }
        if (id == 6024 && size == 24 && data && items_test_Get<std::uint32_t>(data, 0) == 10 && answersWorld) {
            auto* answer = items_test_Get<BYTE*>(data, 8);
            items_test_Put(answer, 4, worldGroup);
            answer[8] = worldFaction;
            return true;
        }
        if (id == 6033 && size == 24 && data) {
            const char* text = items_test_Get<const char*>(data, 8);
            notices.emplace_back(text ? text : "(null)");
            return true;
        }
        return TESTCLIENT::Receive(id, size, data);
    }
    // With both switches false the questions go on to the base class, so a test has to turn on the
    // answer it wants and turn it off again before its next step.
    bool answersSync = false;
    bool answersWorld = false;
    std::int32_t worldGroup = 0;
    BYTE worldFaction = 0;
    std::vector<std::string> notices;
};

// A player in the water world with a client screen, the sample's texts and item rows
// of the test's own; its character system answers from the store.
class ItemMoves : public ::testing::Test {
protected:
    // Order matters here. The host is wired before the screen is built on it, the definition files
    // exist before the database reads them, and the texts are loaded before the player is created.
    // The store comes last because it needs the finished character system.
    void SetUp() override {
        host.console = &console;
        host.sessionManager = &sender;
        host.commandParser = &parser;
        screen = std::make_unique<items_test_Screen>(&host);
        world.context.owner = static_cast<BASECLIENT*>(screen.get());
        world.context.sessionManager = &sender;
        // Offline: this player is the authority over its moves.
        world.context.isClient = 0;
        world.context.isServer = 0;

        // Header-only tables are written first, then the two files below replace theirs with real
        // rows. The tests therefore depend on just these items and settings, not on the game's
        // data.
        const auto folder = world.logs / "definitions";
        testfiles::WriteHeaderOnlyDefinitions(folder);
        // Builds one Items.csv row. Type and Value2 are the same for each item because no test
        // varies them. Name, tech level, stackability and price are what the sort, merge and trade
        // tests rely on.
        auto row = [](int id, const char* name, int tech, bool stackable, int price) {
            return testfiles::DefinitionRow{{"EntryId", std::to_string(id)}, {"Name", name},
                                            {"TechLevel", std::to_string(tech)}, {"Stackable", stackable ? "1" : "0"},
                                            {"BasePrice", std::to_string(price)}, {"Type", "2"}, {"Value2", "77"}};
        };
        testfiles::WriteFile(folder / "Items.csv",
                             testfiles::DefinitionRows("Items.csv", {row(Ammo, "Ammo Clip", 2, true, 40),
                                                                     row(Rifle, "Rifle", 9, false, 1000),
                                                                     row(Apple, "Apple", 1, false, 10),
                                                                     row(Mango, "Mango", 7, false, 10),
                                                                     row(Zebra, "Worn Zebra", 5, false, 10),
                                                                     row(Pebble, "Pebble", 0, false, 0)}));
        // The discount test takes its amounts from settings 10 and 11: a price of 1000 becomes 500
        // or 800. Both scales are 1, so the expected prices contain no further factor.
        testfiles::WriteFile(folder / "GameplaySettings.csv",
                             "EntryId,Enabled,Name,Value\n10,1,GroupDiscount,0.5\n11,1,FactionDiscount,0.8\n"
                             "21,1,BuyScale,1\n22,1,SellScale,1\n");
        Def::CreateDatabase();
        // Stops the set-up at once if the table did not load. Pebble is the last row, so finding
        // it shows the whole list was read.
        ASSERT_NE(FindItemDef(Pebble), nullptr) << "the items table loaded";

        // The text file of the source tree is copied in, so tests that compare wording, such as
        // texts 12 and 141, follow the shipped wording.
        testfiles::WriteFile(world.logs / "Language" / "en" / "Text.ini",
                             testfiles::ReadFile(testfiles::SourceDir() + "/data/Language/en/Text.ini"));
        texts = std::make_unique<TEXTRSCMGR>(&world.context);
        texts->SetLastInChain();
        ASSERT_TRUE(texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
        // The context holds a plain pointer; the fixture's unique_ptr keeps the object alive for
        // the length of the test.
        world.context.texts = texts.get();

        player = new items_test_Player(&world.context);
        player->SetPosition(kvVector3{-300, 0.5f, 0});
        // On success the world takes over the player, which is why the fixture keeps a raw pointer
        // and does not delete it.
        ASSERT_TRUE(world.world->AddActor(player));
        player->CreateCharSystem(player);
        cs = TestCharSystem(player->GetCharSystem());
        store.Install(cs, player);
    }
    void TearDown() override {
        // TearDown also runs when an assertion ended SetUp early, so player can still be null. The
        // release happens here, while the screen, the sender and the definitions still exist,
        // rather than in the player's destructor, which runs when the world goes.
        if (player) player->ReleaseContainer();
        Def::DestroyDatabase();
    }

    // Puts a closed box into the world. When the world refuses it, for example, the box still
    // belongs to this function, so it is deleted and null is returned. On success the world owns
    // it and the pointer is valid until the actor is dropped.
    testsupport::TestContainer* AddBox(std::vector<CS_BASEITEMDATA*> items) {
        auto* box = new testsupport::TestContainer(&world.context, items_test_BoxId);
        box->SetItems(std::move(items));
        if (!world.world->AddActor(box)) {
            delete box;
            return nullptr;
        }
        return box;
    }
    testsupport::TestTrader* AddTrader(const std::vector<testsupport::TestTrader::Good>& goods) {
        auto* trader = new testsupport::TestTrader(&world.context, items_test_TraderId, items_test_TraderOwner, goods);
        if (!world.world->AddActor(trader)) {
            delete trader;
            return nullptr;
        }
        return trader;
    }
    // An open box holding these items at positions 0, 1, ...
    testsupport::TestContainer* OpenBox(std::vector<CS_BASEITEMDATA*> items) {
        testsupport::TestContainer* box = AddBox(std::move(items));
        if (box) {
            // A non-fatal check, because gtest's ASSERT macros cannot be used in a function that
            // returns a value. Callers test the returned pointer, and a failed opening is still
            // reported.
            EXPECT_TRUE(box->OpenFor(*player));
        }
        return box;
    }
    testsupport::TestTrader* OpenTrader(const std::vector<testsupport::TestTrader::Good>& goods) {
        testsupport::TestTrader* trader = AddTrader(goods);
        if (trader) {
            EXPECT_TRUE(trader->OpenFor(*player));
        }
        return trader;
    }
    // Builds the 10-byte request of message 134: source kind at 0, source position at 2,
    // destination kind at 4, destination position at 6 and count at 8, with zero padding at 1 and
    // 5. In these tests kind 4 is the open box, 5 the trader and 3 the inventory. The message
    // counts as handled even when the move is refused, so the outcome has to be read from the
    // slots and notices.
    void Move(BYTE sourceKind, std::uint16_t sourcePosition, BYTE destKind, std::uint16_t destPosition,
              std::uint16_t count = 1) {
        BYTE block[10] = {};
        block[0] = sourceKind;
        items_test_Put(block, 2, sourcePosition);
        block[4] = destKind;
        items_test_Put(block, 6, destPosition);
        items_test_Put(block, 8, count);
        EXPECT_TRUE(player->Receive(134, sizeof block, block));
    }
    // Request of message 137: sort kind at 0, flag at 1, container id at 2 and a last byte left 0.
    // Unlike Move, it hands back the answer, because a refused or failed sort returns false. Id 0
    // names the character's own container.
    bool Sort(BYTE kind, BYTE flag, std::uint32_t id) {
        BYTE block[7] = {kind, flag};
        items_test_Put(block, 2, id);
        return player->Receive(137, sizeof block, block);
    }
    // Takes the actor out of the world and deletes it.
    void DropActor(std::uint32_t id) {
        // Removal is queued and then flushed, so the actor is gone when this returns and its id
        // can be used again. An unknown id does nothing, which lets loops call it before the first
        // box exists.
        if (BASEWORLDACTOR* actor = world.world->GetActor(id)) {
            world.world->QueueRemoveActor(actor);
            world.world->FlushRemovals();
        }
    }
    // Reads the console of the water world, not the console member that the host was given.
    int ConsoleLines(const std::string& text) const {
        return static_cast<int>(std::count_if(world.console.lines.begin(), world.console.lines.end(),
                                              [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }
    std::vector<CHARSYSMESSAGE> Sent(std::int32_t id) const { return cs->ReceivedWithId(id); }
    // The signed amount at offset 4 of each 126 message: negative when the player pays, positive
    // when he is paid. Requests the store refused are listed too, so compare store.money to learn
    // whether anything was paid.
    std::vector<std::int32_t> MoneyChanges() const {
        std::vector<std::int32_t> out;
        for (const CHARSYSMESSAGE& m : Sent(126)) out.push_back(items_test_Get<std::int32_t>(m.data, 4));
        return out;
    }
    // The report text starts at the first byte of the 204 data and is read up to its terminating
    // zero, so the recorded data has to include that zero.
    std::vector<std::string> Reports() const {
        std::vector<std::string> out;
        for (const CHARSYSMESSAGE& m : Sent(204))
            out.emplace_back(reinterpret_cast<const char*>(m.data.data()));
        return out;
    }
    std::vector<WORLDITEM_SRV*> WorldItems() const {
        std::vector<WORLDITEM_SRV*> out;
        world.world->ForEachActor([&](BASEWORLDACTOR* actor) {
            // Picks the dropped items out of all actors by their dynamic type. The pointers stay
            // the world's.
            if (auto* item = dynamic_cast<WORLDITEM_SRV*>(actor)) out.push_back(item);
        });
        return out;
    }
    // The types at the open container's positions 0 to n - 1 (0 for an empty one).
    std::vector<std::uint16_t> Types(std::int32_t n) const {
        // Needs an open container, since the pointer is used unchecked. Writing 0 for an empty
        // position lets a single vector comparison check both the order and the gaps.
        std::vector<std::uint16_t> out;
        for (std::int32_t i = 0; i < n; ++i) {
            CS_BASEITEMDATA* item = player->GetOpenContainer()->GetItemAt(i);
            out.push_back(item ? item->GetType() : 0);
        }
        return out;
    }

    static constexpr CREATORMAKER makers[] = {MakeWorldActorCreator};
    // Declared before the world, so the creators are registered before the world is built and stay
    // registered until after it is destroyed.
    testsupport::ScopedRegistry registry{makers};
    waterworld::World world;
    testfiles::RecordingConsole console;
    testsupport::RecordingSender sender;
    COMMANDPARSER parser{nullptr};
    HOSTCONTEXT host{};
    std::unique_ptr<items_test_Screen> screen;
    std::unique_ptr<TEXTRSCMGR> texts;
    // Null until SetUp reaches the player; TearDown depends on that.
    items_test_Player* player = nullptr;  // the world's
    TESTCHARSYSTEM* cs = nullptr;
    items_test_Store store;
};

// ---- opening and releasing

TEST_F(ItemMoves, AnOpenedBoxShowsItsContentsAndTakesThemBackOnRelease) {
    testsupport::TestContainer* box = OpenBox({items_test_Item(Rifle), items_test_Item(Ammo, 30)});
    ASSERT_NE(box, nullptr);
    ASSERT_TRUE(player->IsContainerOpen());
    EXPECT_EQ(player->GetContainerObjectId(), items_test_BoxId);
    EXPECT_EQ(player->GetOpenContainer()->GetKind(), 0);
    EXPECT_EQ(Types(3), (std::vector<std::uint16_t>{Rifle, Ammo, 0}));

    // Take the rifle into the inventory; the box gets what is left.
    Move(4, 0, 3, 2);
    // Kind 4 position 0 was the rifle, and it should lie exactly at the requested inventory
    // position 2, not at the first empty one.
    ASSERT_NE(store.At(3, 2), nullptr);
    EXPECT_EQ(store.At(3, 2)->GetType(), Rifle);
    player->ReleaseContainer();
    EXPECT_FALSE(player->IsContainerOpen());
    EXPECT_EQ(player->GetOpenContainer(), nullptr);
    EXPECT_EQ(box->contentsReturned, 1);
    EXPECT_EQ(box->releasedBy, (std::vector<std::uint32_t>{items_test_PlayerId}));
    // The box stores its contents as bytes, so ReadItems builds new objects from them. The test
    // owns these and deletes them below, and it can compare type and stack but not pointers.
    std::vector<CS_BASEITEMDATA*> back = box->ReadItems();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->GetType(), Ammo);
    EXPECT_EQ(back[0]->GetStackCount(), 30);
    for (CS_BASEITEMDATA* item : back) DeleteItemData(item);

    // Releasing again does nothing.
    player->ReleaseContainer();
    EXPECT_EQ(box->contentsReturned, 1);
}

// A player holds at most one open container. Opening the trader has to return the box's contents
// first, or its items would be lost with the replaced list.
TEST_F(ItemMoves, OpeningAnotherContainerReleasesTheFirstAndTheDestructorReleasesTheLast) {
    testsupport::TestContainer* box = OpenBox({items_test_Item(Apple)});
    testsupport::TestTrader* trader = OpenTrader({{Rifle, 500}});
    ASSERT_TRUE(box && trader);
    EXPECT_EQ(box->releasedBy.size(), 1u);
    EXPECT_EQ(box->contentsReturned, 1);
    EXPECT_EQ(player->GetContainerObjectId(), items_test_TraderId);
    EXPECT_EQ(player->GetOpenContainer()->GetKind(), 1);

    // A second player opens the box and goes away with it open.
    auto* other = new items_test_Player(&world.context);
    other->SetId(0x00012C06u);
    ASSERT_TRUE(world.world->AddActor(other));
    other->CreateCharSystem(other);
    ASSERT_TRUE(box->OpenFor(*other));
    // No ReleaseContainer is called for this player. Deleting the actor is what triggers the
    // release, so this covers a player who leaves with a box open. The world owns the object after
    // AddActor.
    world.world->QueueRemoveActor(other);
    world.world->FlushRemovals();
    EXPECT_EQ(box->releasedBy, (std::vector<std::uint32_t>{items_test_PlayerId, 0x00012C06u}));
    std::vector<CS_BASEITEMDATA*> back = box->ReadItems();
    ASSERT_EQ(back.size(), 1u);
    EXPECT_EQ(back[0]->GetType(), Apple);
    for (CS_BASEITEMDATA* item : back) DeleteItemData(item);
}

// 55 entries of about 220 bytes come to roughly 12100 bytes, more than the 10000 the release
// writes. The rule tested is that a failed write leaves the box's old bytes alone: handing back an
// empty list would wipe the box. The player still lets go of it, so the box is not left locked.
TEST_F(ItemMoves, ContentsTooLongForTheReleaseBufferAreNotHandedBackAsEmpty) {
    testsupport::TestContainer* box = OpenBox({items_test_Item(Apple)});
    ASSERT_NE(box, nullptr);
    const std::vector<std::uint8_t> before = box->contents;
    // Fifty-five items of some 220 bytes each: more than the 10000 bytes the release writes.
    const std::vector<std::uint8_t> entry = testsupport::SpecialEntry(30, std::vector<std::uint8_t>(200, 0x42));
    for (int i = 0; i < 55; ++i) {
        CS_BASEITEMDATA* item = items_test_Item(Rifle);
        ASSERT_TRUE(item->SetSpecial(30, entry.data()));
        player->GetOpenContainer()->AddItem(item);
    }
    player->ReleaseContainer();
    EXPECT_EQ(box->contentsReturned, 0);
    EXPECT_EQ(box->contents, before) << "the box keeps what it had";
    EXPECT_EQ(box->releasedBy, (std::vector<std::uint32_t>{items_test_PlayerId}));
    EXPECT_FALSE(player->IsContainerOpen());
    EXPECT_NE(world.logs.ErrorLog().find("container contents do not fit the release buffer"), std::string::npos);
}

// Only the server role sends the contents, and it sends them to the station of the player who
// opened the container.
TEST_F(ItemMoves, TheServerSendsTheContentsToThePlayersStation) {
    world.context.isServer = 1;
    testsupport::TestContainer* box = OpenBox({items_test_Item(Apple)});
    ASSERT_NE(box, nullptr);
    ASSERT_EQ(sender.sent.size(), 1u);
    const testsupport::SentMessage& sent = sender.sent[0];
    EXPECT_EQ(sent.stations, (std::vector<BYTE>{0x05}));
    EXPECT_EQ(sent.byte, 50);
    EXPECT_EQ(sent.flags, 4);
    // 21 opens the message, 05 00 is the player, 38 the kind of message, then the container id in
    // little-endian order and the container kind, 0 for a box. The serialized contents follow
    // unchanged. The loopback test below checks the same layout with kind 1 for a trader.
    std::vector<BYTE> expected{21, 0x05, 0x00, 38, 0x01, 0x03, 0x00, 0x00, 0};
    expected.insert(expected.end(), box->contents.begin(), box->contents.end());
    EXPECT_EQ(sent.bytes, expected);
}

// ---- the open container's take and put

TEST_F(ItemMoves, TakingSplitsAStackAndPuttingStacksOntoAMatch) {
    ASSERT_NE(OpenBox({items_test_Item(Ammo, 30), items_test_Item(Rifle)}), nullptr);
    ITEMCON_PLAYER* box = player->GetOpenContainer();
    CS_BASEITEMDATA* stack = box->GetItemAt(0);
    // Message 8009 serves both directions: position at 0, count at 2, the item to put at 8 and the
    // result at 16. A null item means take. For a take the result is the item removed, for a put
    // it is the object that now holds the goods, which may be a different one after a merge.
    auto slot = [&](std::uint16_t position, std::uint16_t count, CS_BASEITEMDATA* item) {
        BYTE block[24] = {};
        items_test_Put(block, 0, position);
        items_test_Put(block, 2, count);
        items_test_Put(block, 8, item);
        EXPECT_TRUE(player->Receive(8009, sizeof block, block));
        return items_test_Get<CS_BASEITEMDATA*>(block, 16);
    };

    // Count 0 and 1 take one; the taken object is the stack, the rest a new one.
    CS_BASEITEMDATA* one = slot(0, 0, nullptr);
    // Identity matters when a stack is split: the object that was there leaves with the count
    // asked for, and a new object with the remaining 29 takes its place. A pointer held to the old
    // stack therefore follows the taken part.
    EXPECT_EQ(one, stack);
    EXPECT_EQ(one->GetStackCount(), 1);
    ASSERT_NE(box->GetItemAt(0), nullptr);
    EXPECT_NE(box->GetItemAt(0), stack);
    EXPECT_EQ(box->GetItemAt(0)->GetStackCount(), 29);
    EXPECT_EQ(player->announced.back(), box->GetItemAt(0));

    // The whole stack leaves the position empty; an empty position gives none.
    CS_BASEITEMDATA* rest = slot(0, 0xFFFF, nullptr);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->GetStackCount(), 29);
    EXPECT_EQ(box->GetItemAt(0), nullptr);
    EXPECT_EQ(slot(0, 5, nullptr), nullptr);
    EXPECT_EQ(box->GetItemAt(0), nullptr);

    // Put onto the rifle's position: the ammunition goes where it can.
    const std::size_t announcedBefore = player->announced.size();
    CS_BASEITEMDATA* received = slot(1, 0, rest);
    EXPECT_EQ(received, rest);
    EXPECT_EQ(box->GetItemAt(0), rest) << "the first empty position";
    EXPECT_EQ(box->GetItemAt(1)->GetType(), Rifle);
    // A matching stack receives the next one, which is destroyed into it.
    EXPECT_EQ(slot(1, 0, one), rest);
    EXPECT_EQ(rest->GetStackCount(), 30);
    // One announcement for each of the two puts, the plain one and the merging one.
    EXPECT_EQ(player->announced.size(), announcedBefore + 2);

    // In the server role nothing is announced; without a container nothing happens.
    world.context.isServer = 1;
    CS_BASEITEMDATA* rifle = slot(1, 0, nullptr);
    EXPECT_EQ(rifle->GetType(), Rifle);
    EXPECT_EQ(player->announced.size(), announcedBefore + 2);
    EXPECT_EQ(slot(5, 0, rifle), rifle) << "an empty position takes it";
    player->ReleaseContainer();
    EXPECT_EQ(slot(0, 0, nullptr), nullptr);
}

// ---- the kinds

TEST_F(ItemMoves, EachKindTakesAndPutsWithItsOwnMessage) {
    // One row for each kind of the character's own places. Kinds 3 and 16 share message 165 and
    // differ in the selector byte at 2 (3 or 1); kind 2 uses separate messages for take and put.
    // storeKind is the key under which the store keeps the slot.
    struct Case {
        BYTE kind;
        std::int32_t id, putId;
        std::vector<std::uint8_t> take;  // the block of the take of position 7, count 3
        std::vector<std::uint8_t> put;   // the block of the put at position 9 (item at 8 left 0)
        int storeKind;
    };
    const Case cases[] = {
        {2, 129, 128, items_test_Block({{2, 7}, {16, 3}}, 24, {2, 2}), items_test_Block({{2, 9}}, 24, {2}), 2},
        {3, 165, 165, items_test_Block({{2, 3}, {4, 7}, {6, 3}}, 24, {1, 2, 2}), items_test_Block({{2, 3}, {4, 9}}, 24, {1, 2}), 3},
        {16, 165, 165, items_test_Block({{2, 1}, {4, 7}, {6, 3}}, 24, {1, 2, 2}), items_test_Block({{2, 1}, {4, 9}}, 24, {1, 2}), 16},
        {18, 184, 184, items_test_Block({{2, 7}, {16, 3}}, 24, {2, 2}), items_test_Block({{2, 9}}, 24, {2}), 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // Take: from the kind to the open box.
        ASSERT_NE(OpenBox({}), nullptr);
        store.slots[{c.storeKind, 7}] = items_test_Item(Apple);
        // Clears the log so that each count below concerns one move alone. The put is often sent
        // under the same message id as the take, so the log is cleared between them as well.
        cs->ClearReceived();
        // The count of 3 is passed on as requested although the slot holds a single apple, which
        // is what the 3 in the expected take block checks.
        Move(c.kind, 7, 4, 0, 3);
        const auto took = Sent(c.id);
        ASSERT_EQ(took.size(), 1u);
        EXPECT_EQ(took[0].data, c.take);
        ASSERT_NE(player->GetOpenContainer()->GetItemAt(0), nullptr);
        EXPECT_EQ(player->GetOpenContainer()->GetItemAt(0)->GetType(), Apple);

        // Put: from the box back to the kind.
        cs->ClearReceived();
        CS_BASEITEMDATA* item = player->GetOpenContainer()->GetItemAt(0);
        Move(4, 0, c.kind, 9);
        const auto put = Sent(c.putId);
        ASSERT_EQ(put.size(), 1u);
        std::vector<std::uint8_t> expected = c.put;
        // The put block carries the item's address, which is unknown when the table is written, so
        // it is filled in here.
        items_test_Put(expected.data(), 8, item);
        EXPECT_EQ(put[0].data, expected);
        // The same object arrives at the other end: a move hands over ownership and does not make
        // a copy.
        EXPECT_EQ(store.At(c.storeKind, 9), item);
        const auto box = Sent(166);
        ASSERT_EQ(box.size(), 1u);
        EXPECT_EQ(box[0].data, items_test_Block({{2, 0}, {4, 1}}, 24, {2, 2})) << "the box's take";
        player->ReleaseContainer();
        // The next round adds a box with the same id, so this one has to leave the world first.
        DropActor(items_test_BoxId);
    }
    // Between two of the character's own kinds the character system moves it whole.
    cs->ClearReceived();
    // Slot 4 of kind 2 is empty, because this checks just the request. Position 300 needs both
    // bytes of its field, and 17 shows that the count is passed along. No take of kind 2 may
    // appear, since the character system carries out the whole move.
    Move(2, 4, 18, 300, 17);
    const auto whole = Sent(163);
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(whole[0].data, items_test_Block({{2, 2}, {4, 4}, {6, 18}, {8, 300}, {10, 17}}, 12, {1, 2, 1, 2, 2}));
    EXPECT_TRUE(Sent(129).empty());
}

// Both ground kinds go the same way: the controller is offered the item through 141, and if it
// declines, a world item holding the same object is spawned. Either way the item leaves its slot
// and one 229 notice follows, with kind 10 for destination 0 and 11 for destination 1.
TEST_F(ItemMoves, TheGroundTakesAnItemThroughTheControllerOrAsAWorldItem) {
    struct Case {
        BYTE kind;
        bool controllerTakes;
        std::uint32_t movedKind;  // at 8 of 229
    };
    const Case cases[] = {{0, true, 10}, {1, true, 11}, {0, false, 10}, {1, false, 11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int{c.kind} << (c.controllerTakes ? " taken" : " spawned"));
        player->takesGround = c.controllerTakes;
        player->moved.clear();
        player->thrown.clear();
        // Items from earlier rounds stay on the ground and in the world, so each round compares
        // with the counts taken here.
        const std::size_t groundBefore = player->ground.size();
        const std::size_t worldBefore = WorldItems().size();
        CS_BASEITEMDATA* item = items_test_Item(Rifle);
        store.slots[{3, 1}] = item;
        Move(3, 1, c.kind, 0);
        EXPECT_EQ(store.At(3, 1), nullptr);
        EXPECT_EQ(player->thrown, (std::vector<CS_BASEITEMDATA*>{item}));
        EXPECT_EQ(player->message1412, 0) << "nothing answers 1412";
        if (c.controllerTakes) {
            EXPECT_EQ(player->ground.size(), groundBefore + 1);
            EXPECT_EQ(WorldItems().size(), worldBefore);
        } else {
            const auto items = WorldItems();
            ASSERT_EQ(items.size(), worldBefore + 1);
            EXPECT_NE(std::find_if(items.begin(), items.end(), [item](WORLDITEM_SRV* w) { return w->GetItem() == item; }),
                      items.end());
        }
        ASSERT_EQ(player->moved.size(), 1u);
        // Layout of the notice: item at 0, kind at 8, the source actor at 16 with its slot kind
        // and position at 24 and 26, and the destination at 32 and 40. For kind 1 the destination
        // is all zero; for kind 0 it names the player with slot 0, 0.
        const auto& moved = player->moved[0];
        EXPECT_EQ(items_test_Get<CS_BASEITEMDATA*>(moved, 0), item);
        EXPECT_EQ(items_test_Get<std::uint32_t>(moved, 8), c.movedKind);
        EXPECT_EQ(items_test_Get<BASEWORLDACTOR*>(moved, 16), static_cast<BASEWORLDACTOR*>(player));
        EXPECT_EQ(items_test_Get<std::uint16_t>(moved, 24), 3);
        EXPECT_EQ(items_test_Get<std::uint16_t>(moved, 26), 1);
        if (c.kind == 1) {
            EXPECT_EQ(items_test_Get<BASEWORLDACTOR*>(moved, 32), nullptr);
            EXPECT_EQ(items_test_Get<std::uint32_t>(moved, 40), 0u);
        } else {
            EXPECT_EQ(items_test_Get<BASEWORLDACTOR*>(moved, 32), static_cast<BASEWORLDACTOR*>(player));
            EXPECT_EQ(items_test_Get<std::uint16_t>(moved, 40), 0);
            EXPECT_EQ(items_test_Get<std::uint16_t>(moved, 42), 0);
        }
    }
}

// The 33 rifles and one ammunition stack leave no room in the box, so an item that cannot be
// stacked must be sent elsewhere instead of being dropped.
TEST_F(ItemMoves, AFullBoxSendsTheItemToTheInventoryWithText141) {
    std::vector<CS_BASEITEMDATA*> full;
    for (int i = 0; i < 33; ++i) full.push_back(items_test_Item(Rifle));
    full.push_back(items_test_Item(Ammo, 10));
    // The vector is passed by value, and the ammunition ends up at position 33, where the stacking
    // check below looks for it.
    ASSERT_NE(OpenBox(full), nullptr);
    ASSERT_EQ(player->GetOpenContainer()->GetItemCount(), 34);

    // Nothing to stack onto: kind 3, position 0, and the text.
    store.slots[{2, 0}] = items_test_Item(Apple);
    Move(2, 0, 4, 5);
    ASSERT_NE(store.At(3, 0), nullptr);
    EXPECT_EQ(store.At(3, 0)->GetType(), Apple);
    EXPECT_EQ(player->shownTexts, (std::vector<std::uint32_t>{141}));
    EXPECT_EQ(std::string(texts->GetText(141, 6)), "The container is full. The item went into your inventory.");
    EXPECT_EQ(items_test_Get<std::uint16_t>(player->moved.back(), 40), 3) << "the player actor hears the new place";
    EXPECT_EQ(player->GetOpenContainer()->GetItemCount(), 34);

    // Ammunition stacks onto the box's stack.
    store.slots[{2, 1}] = items_test_Item(Ammo, 5);
    // Requested position 5 holds a rifle, yet the five rounds find the stack at 33: 10 + 5 = 15.
    // No text is shown, since nothing was diverted.
    Move(2, 1, 4, 5);
    EXPECT_EQ(player->shownTexts.size(), 1u);
    EXPECT_EQ(store.At(3, 0)->GetType(), Apple);
    EXPECT_EQ(player->GetOpenContainer()->GetItemAt(33)->GetStackCount(), 15);

    // Without an open container the inventory takes it too; there the position is taken,
    // so the item comes back to its source.
    player->ReleaseContainer();
    store.slots[{2, 2}] = items_test_Item(Mango);
    CS_BASEITEMDATA* mango = store.At(2, 2);
    Move(2, 2, 4, 0);
    EXPECT_EQ(player->shownTexts.size(), 2u);
    EXPECT_EQ(store.At(2, 2), mango);
}

// ---- what must not lose the item

TEST_F(ItemMoves, AMoveThatCannotFinishKeepsTheItem) {
    struct Case {
        const char* name;
        BYTE destKind;
        bool taken;  // taken and put back, or never taken
    };
    // The first four destinations are turned down before the item is touched, so message 166 is
    // not sent at all. The refused put is discovered after the take, so 166 appears twice: once to
    // take and once to put back.
    const Case cases[] = {
        {"the second trade inventory", 17, false}, {"no container", 9, false}, {"above the kinds", 200, false},
        {"a sale without a trader", 5, false},     {"a refused put", 2, true},
    };
    ASSERT_NE(OpenBox({items_test_Item(Rifle)}), nullptr);
    CS_BASEITEMDATA* rifle = player->GetOpenContainer()->GetItemAt(0);
    // Set for all rounds, but it matters just for the last row, the one that reaches a put into
    // kind 2.
    store.refusePut = {2};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cs->ClearReceived();
        world.console.lines.clear();
        Move(4, 0, c.destKind, 1);
        EXPECT_EQ(player->GetOpenContainer()->GetItemAt(0), rifle) << "still at its source";
        EXPECT_EQ(player->GetOpenContainer()->GetItemCount(), 1);
        EXPECT_EQ(Sent(166).size(), c.taken ? 2u : 0u);
        EXPECT_EQ(ConsoleLines("BASEPLAYERCHARSYS : invalid dest LSTTRADEINV in MOVEITEM msg"), c.destKind == 17 ? 1 : 0);
    }
    EXPECT_TRUE(player->ground.empty());
    // Refused where it goes and where it came from: the ground takes it.
    player->ReleaseContainer();
    // Closes each way out in turn: no container is open, so the move falls back to inventory 3,
    // which refuses, and then the source 18 refuses its own item back. The ground is the last
    // resort, so the item still has an owner.
    store.refusePut = {3, 18};
    CS_BASEITEMDATA* item = items_test_Item(Mango);
    store.slots[{18, 4}] = item;
    Move(18, 4, 4, 1);
    EXPECT_EQ(store.At(18, 4), nullptr);
    EXPECT_EQ(player->ground, (std::vector<CS_BASEITEMDATA*>{item}));
    EXPECT_NE(world.logs.ErrorLog().find("could not be moved, it goes to the ground"), std::string::npos);
}

// The checks belong to the incoming request, not to the move itself: a direct MoveItem from kind
// 17 passes where the request for the same source is refused.
TEST_F(ItemMoves, TheRequestIsRefusedInSyncForATradeDuplicationAndForAPlayerThatMayNotAct) {
    store.slots[{17, 0}] = items_test_Item(Rifle);
    store.slots[{16, 0}] = items_test_Item(Apple);
    store.slots[{18, 0}] = items_test_Item(Mango);
    // Out of the other party's trade window: refused as a duplication.
    Move(17, 0, 3, 0);
    EXPECT_EQ(screen->notices, (std::vector<std::string>{"Item duplication with tradewindow"}));
    EXPECT_TRUE(Sent(163).empty());
    // Out of the own trade window it goes on; a direct move without the check too.
    Move(16, 0, 3, 0);
    player->MoveItem(17, 0, 3, 1, 1, 0);
    const auto whole = Sent(163);
    // One 163 message from the request out of kind 16 and one from the direct call. Byte 2 holds
    // the source kind, so it tells them apart.
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_EQ(whole[0].data[2], 16);
    EXPECT_EQ(whole[1].data[2], 17);

    screen->notices.clear();
    cs->ClearReceived();
    screen->answersSync = true;
    Move(18, 0, 0, 0);
    EXPECT_EQ(screen->notices, (std::vector<std::string>{"Moveitem in sync"}));
    EXPECT_NE(world.logs.ErrorLog().find("Moveitem cancelled, client is in sync"), std::string::npos);
    screen->answersSync = false;
    // Sync is turned off first, so that this refusal can come from mayNotAct alone. It leaves the
    // mango in its slot and sends no take message.
    player->mayNotAct = 1;
    Move(18, 0, 0, 0);
    EXPECT_TRUE(cs->ReceivedWithId(184).empty());
    EXPECT_NE(store.At(18, 0), nullptr);
    EXPECT_TRUE(player->moved.empty());
}

// Exactly one role carries out a move here. The client forwards the request, and the server role
// neither moves the item nor sends anything for a request raised locally.
TEST_F(ItemMoves, AClientSendsTheMoveAndTheServerRoleDoesNothing) {
    store.slots[{18, 0}] = items_test_Item(Mango);
    world.context.isClient = 1;
    Move(18, 0, 3, 513, 0x1234);
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].stations, (std::vector<BYTE>{255}));
    EXPECT_EQ(sender.sent[0].byte, 40);
    EXPECT_EQ(sender.sent[0].flags, 4);
    // The padding of the request block is dropped on the way: source kind 18 and position 00 00,
    // destination kind 3 and position 513 = 0x0201 as 01 02, then count 0x1234 as 34 12.
    EXPECT_EQ(sender.sent[0].bytes, (std::vector<BYTE>{21, 0x05, 0x00, 30, 18, 0x00, 0x00, 3, 0x01, 0x02, 0x34, 0x12}));
    world.context.isClient = 0;
    world.context.isServer = 1;
    Move(18, 0, 3, 513);
    EXPECT_EQ(sender.sent.size(), 1u);
    EXPECT_TRUE(Sent(163).empty());
    EXPECT_NE(store.At(18, 0), nullptr);
}

// ---- buying

TEST_F(ItemMoves, BuyingPaysTheTraderForACopyOfItsGood) {
    // The buying price is the list price times 1.8 minus the trade factor. With 0.8 that
    // multiplier is 1, so the expected amounts equal the listed prices. A factor of 0.5 would give
    // 1.3.
    store.tradeFactor = 1.8f - 1.0f;  // the list price x 1
    ASSERT_NE(OpenTrader({{Rifle, 500}, {Ammo, 3}}), nullptr);
    CS_BASEITEMDATA* good = player->GetOpenContainer()->GetItemAt(0);

    // Count 0 buys one.
    Move(5, 0, 3, 4, 0);
    ASSERT_NE(store.At(3, 4), nullptr);
    CS_BASEITEMDATA* bought = store.At(3, 4);
    // A purchase builds a new item and leaves the trader's own object in place, so the good can be
    // bought again. The copy also needs its own identity, or two items would share one GUID.
    EXPECT_NE(bought, good);
    EXPECT_EQ(bought->GetType(), Rifle);
    EXPECT_EQ(bought->GetStackCount(), 1);
    EXPECT_EQ(player->GetOpenContainer()->GetItemAt(0), good) << "the trader keeps its good";
    std::uint32_t mine[3], theirs[3];
    ASSERT_TRUE(bought->GetGuid(mine)) << "a new identity";
    if (good->GetGuid(theirs)) {
        EXPECT_FALSE(std::equal(mine, mine + 3, theirs));
    }
    EXPECT_EQ(MoneyChanges(), (std::vector<std::int32_t>{-500}));
    EXPECT_EQ(store.money, 9500);
    const auto money = Sent(126);
    // The whole 40-byte block is compared: the change at 4, the item type at 28, the number bought
    // at 32 and the trader's owner at 36, which says who the trade was with.
    EXPECT_EQ(money[0].data, items_test_Block({{4, static_cast<std::uint32_t>(-500)}, {16, 22}, {28, Rifle}, {32, 1},
                                               {36, items_test_TraderOwner}},
                                              40, {4, 4, 4, 4, 4}));
    const auto experience = Sent(174);
    ASSERT_EQ(experience.size(), 1u);
    std::vector<std::uint8_t> expected(16, 0);
    items_test_Put<std::uint32_t>(expected.data(), 4, 40);
    items_test_Put<float>(expected.data(), 8, 5.0f);  // 500 / 100
    items_test_Put<float>(expected.data(), 12, 1.0f);
    EXPECT_EQ(experience[0].data, expected);

    // Twenty rounds: one stack of twenty for twenty prices; above 250 nothing.
    Move(5, 1, 3, 5, 20);
    ASSERT_NE(store.At(3, 5), nullptr);
    EXPECT_EQ(store.At(3, 5)->GetStackCount(), 20);
    EXPECT_EQ(MoneyChanges().back(), -60);
    Move(5, 1, 3, 6, 251);
    EXPECT_EQ(store.At(3, 6), nullptr);
    EXPECT_EQ(MoneyChanges().size(), 2u);
    // An empty position of the trader.
    Move(5, 7, 3, 6, 1);
    EXPECT_NE(world.logs.ErrorLog().find("PLAYERCHARSYS : Buyitem not found"), std::string::npos);
}

// Money is asked for before anything is handed over, so a refusal has nothing to undo: no item, no
// experience and no move notice.
TEST_F(ItemMoves, ARefusedPurchaseShowsText12AndChangesNothing) {
    ASSERT_NE(OpenTrader({{Rifle, 500}}), nullptr);
    store.refuseMoney = true;
    Move(5, 0, 3, 4, 1);
    EXPECT_EQ(player->playerTexts, (std::vector<std::string>{"You do not have enough money."}));
    EXPECT_EQ(store.At(3, 4), nullptr);
    EXPECT_EQ(store.money, 10000);
    EXPECT_TRUE(Sent(174).empty());
    EXPECT_TRUE(player->moved.empty());
    EXPECT_EQ(player->GetOpenContainer()->GetItemCount(), 1);
    // A trader that wants nothing for it is refused the same way.
    EXPECT_EQ(Sent(126).size(), 1u) << "asked, and refused";
    store.refuseMoney = false;
    cs->ClearReceived();
    player->ReleaseContainer();
    // The second trader uses the same id, so the first has to leave the world.
    DropActor(items_test_TraderId);
    // A listed price of 0 does not mean free. The purchase ends with the same text, and no money
    // message is sent.
    ASSERT_NE(OpenTrader({{Rifle, 0}}), nullptr);
    Move(5, 0, 3, 4, 1);
    EXPECT_EQ(player->playerTexts.size(), 2u);
    EXPECT_EQ(store.At(3, 4), nullptr);
    EXPECT_TRUE(Sent(126).empty());
}

TEST_F(ItemMoves, TheGroupOrFactionOfTheWorldGivesItsDiscount) {
    struct Case {
        std::int32_t playerGroup;
        BYTE playerFaction;
        bool answers;
        std::int32_t worldGroup;
        BYTE worldFaction;
        std::int32_t money;
    };
    // Every row buys the same good for 1000 and varies just who the player is and what the world
    // answers. A player without a group pays the full price even though his faction matches,
    // because the world is not asked. Row two shows that a matching group is enough with a
    // different faction, row three the reverse.
    const Case cases[] = {
        {0, 3, true, 7, 3, -1000},   // no group: no question
        {7, 3, true, 7, 9, -500},    // the world's group: setting 10
        {7, 3, true, 8, 3, -800},    // the world's faction: setting 11
        {7, 3, true, 8, 4, -1000},   // neither
        {7, 0, false, 0, 0, -1000},  // no answer
    };
    store.tradeFactor = 1.8f - 1.0f;
    ASSERT_NE(OpenTrader({{Rifle, 1000}}), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.playerGroup << " " << int{c.playerFaction});
        player->groupId = c.playerGroup;
        player->faction = c.playerFaction;
        screen->answersWorld = c.answers;
        screen->worldGroup = c.worldGroup;
        screen->worldFaction = c.worldFaction;
        cs->ClearReceived();
        Move(5, 0, 3, 0, 1);
        EXPECT_EQ(MoneyChanges(), (std::vector<std::int32_t>{c.money}));
        // Frees the bought rifle and empties inventory position 0, so the next round can buy into
        // the same place.
        DeleteItemData(store.Take(3, 0));
    }
}

// ---- selling

TEST_F(ItemMoves, SellingPaysThePlayerAndDestroysTheItem) {
    store.tradeFactor = 0.5f;
    ASSERT_NE(OpenTrader({{Apple, 5}}), nullptr);
    store.slots[{3, 2}] = items_test_Item(Ammo, 10);
    Move(3, 2, 5, 0);
    EXPECT_EQ(store.At(3, 2), nullptr);
    // 40 x 0.2625 x 0.5 x 10 = 52.5
    EXPECT_EQ(MoneyChanges(), (std::vector<std::int32_t>{52}));
    const auto money = Sent(126);
    EXPECT_EQ(money[0].data, items_test_Block({{4, 52}, {16, 22}, {28, Ammo}, {32, 10}, {36, items_test_TraderOwner}},
                                              40, {4, 4, 4, 4, 4}));
    const auto experience = Sent(174);
    ASSERT_EQ(experience.size(), 1u);
    // Experience is worked out from the uncut 52.5, not from the 52 paid: 52.5 / 1000 x 0.5 =
    // 0.02625. Rounding the value before this step would change the result.
    EXPECT_FLOAT_EQ(items_test_Get<float>(experience[0].data, 8), 52.5f / 1000.0f * 0.5f);
    EXPECT_FLOAT_EQ(items_test_Get<float>(experience[0].data, 12), 0.5f);
    EXPECT_EQ(player->GetOpenContainer()->GetItemCount(), 1) << "the trader's goods stay as they were";

    // Worth nothing: no money, and the item is gone all the same.
    cs->ClearReceived();
    // Pebble has base price 0. The sale still goes through and uses up the item, but neither a
    // money nor an experience message is sent for an amount of nothing.
    store.slots[{3, 3}] = items_test_Item(Pebble);
    Move(3, 3, 5, 0);
    EXPECT_EQ(store.At(3, 3), nullptr);
    EXPECT_TRUE(Sent(126).empty());
    EXPECT_TRUE(Sent(174).empty());
}

TEST_F(ItemMoves, ASaleThatIsNotPaidKeepsTheItem) {
    ASSERT_NE(OpenTrader({{Apple, 5}}), nullptr);
    struct Case {
        const char* name;
        bool refuseMoney, answersFactor;
    };
    // Two different points of failure: the character system refuses the payment, or it gives no
    // trade factor and no price can be worked out. In both the same rifle object must be back in
    // its slot, with no money and no experience given.
    for (const Case& c : {Case{"money refused", true, true}, Case{"no trade factor", false, false}}) {
        SCOPED_TRACE(c.name);
        store.refuseMoney = c.refuseMoney;
        store.answersFactor = c.answersFactor;
        CS_BASEITEMDATA* rifle = items_test_Item(Rifle);
        store.slots[{3, 1}] = rifle;
        Move(3, 1, 5, 0);
        EXPECT_EQ(store.At(3, 1), rifle);
        EXPECT_TRUE(Sent(174).empty());
        EXPECT_EQ(store.money, 10000);
        DeleteItemData(store.Take(3, 1));
    }
}

TEST_F(ItemMoves, ItemsTheTraderDoesNotTakeGoToTheInventory) {
    ASSERT_NE(OpenTrader({{Apple, 5}}), nullptr);
    // Items with a special entry of one of these kinds are not sold. They end at inventory
    // position 0, whatever position was asked for. Taking the item out again leaves that position
    // empty for the next round.
    for (std::uint8_t kind : {2, 3, 4, 8}) {
        SCOPED_TRACE(int{kind});
        CS_BASEITEMDATA* item = items_test_Item(Rifle);
        ASSERT_TRUE(item->SetSpecial(kind, testsupport::SpecialEntry(kind, {1, 2}).data()));
        store.slots[{18, 1}] = item;
        Move(18, 1, 5, 3);
        EXPECT_EQ(store.Take(3, 0), item);
        DeleteItemData(item);
    }
    EXPECT_TRUE(Sent(126).empty());
    // A move into the trader's goods is a corrupt request; nothing is taken.
    store.slots[{18, 1}] = items_test_Item(Rifle);
    // While a trader is open its goods are reached through kind 5. Kind 4 would put items in or
    // take them out without payment, so it is rejected in both directions and each try adds one
    // notice.
    Move(18, 1, 4, 0);
    EXPECT_NE(store.At(18, 1), nullptr);
    Move(4, 0, 3, 0);
    EXPECT_EQ(screen->notices, (std::vector<std::string>{"corrupt moveitem message", "corrupt moveitem message"}));
    EXPECT_EQ(player->GetOpenContainer()->GetItemCount(), 1);
}

// ---- sorting

class ItemSort : public ItemMoves {
protected:
    // Zebra ("Worn Zebra", quality word "Worn") at 0, empty 1, Mango at 2, Apple at 3.
    void OpenMixedBox() {
        CS_BASEITEMDATA* zebra = testsupport::ConditionItem(nullptr, Zebra, {1, 30});  // q 30: text 1021
        ASSERT_NE(OpenBox({zebra, items_test_Item(Rifle), items_test_Item(Mango), items_test_Item(Apple)}), nullptr);
        ITEMCON_PLAYER* box = player->GetOpenContainer();
        // OpenBox fills positions without gaps, so the gap is made afterwards: the rifle serves as
        // a filler at 1. SetItemAt hands back the item it replaces, which then has to be deleted
        // here.
        DeleteItemData(box->SetItemAt(1, nullptr));
        ASSERT_EQ(Types(5), (std::vector<std::uint16_t>{Zebra, 0, Mango, Apple, 0}));
    }
};

TEST_F(ItemSort, ByNameWithTheEmptyPositionsFirstAndWithoutTheQualityWord) {
    struct Case {
        BYTE kind;
        std::vector<std::uint16_t> types;
        const char* report;
    };
    // The box uses positions 0 to 3 with one gap, and just those four take part. Ascending order
    // puts the gap first, descending order last, and position 4 stays empty. By tech level the
    // order is Apple 1, Zebra 5, Mango 7. The unknown kind 9 falls back to name, ascending.
    const Case cases[] = {
        // " ZEBRA" sorts before "APPLE": the quality word is gone.
        {0, {0, Zebra, Apple, Mango, 0}, "Container sorted by name, ascending"},
        {1, {Mango, Apple, Zebra, 0, 0}, "Container sorted by name, descending"},
        {2, {0, Apple, Zebra, Mango, 0}, "Container sorted by tech level, ascending"},
        {3, {Mango, Zebra, Apple, 0, 0}, "Container sorted by tech level, descending"},
        {9, {0, Zebra, Apple, Mango, 0}, "Container sorted by name, ascending"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int{c.kind});
        // Each round starts from a fresh box, since the previous sort has changed the order. The
        // log is cleared after opening, so it holds this round's report alone.
        player->ReleaseContainer();
        DropActor(items_test_BoxId);
        OpenMixedBox();
        cs->ClearReceived();
        EXPECT_TRUE(Sort(c.kind, 0, items_test_BoxId));
        EXPECT_EQ(Types(5), c.types);
        EXPECT_EQ(Reports(), (std::vector<std::string>{c.report}));
    }
    EXPECT_TRUE(sender.sent.empty()) << "offline nothing goes to the server";
    // The box takes back what it shows.
    player->ReleaseContainer();
    auto* box = static_cast<testsupport::TestContainer*>(world.world->GetActor(items_test_BoxId));
    std::vector<CS_BASEITEMDATA*> back = box->ReadItems();
    EXPECT_EQ(back.size(), 3u);
    for (CS_BASEITEMDATA* item : back) DeleteItemData(item);
}

TEST_F(ItemSort, ABrokenItemLosesItsOwnWordAndAnAverageQualityPicksTheWord) {
    struct Case {
        std::vector<std::uint8_t> values;
        const char* name;  // Items row
        bool first;        // sorts before "APPLE" once the word is gone
    };
    // {0, ...}: "Broken"; {1, 80}: 80 / 25 = 3, "Good"; {5, 10, 30, 7}: (10 + 30) / 2 = 20, "Ruined";
    // a word the name does not hold leaves it whole.
    const Case cases[] = {{{0, 50}, "Broken Zebra", true},
                          {{1, 80}, "Good Zebra", true},
                          {{5, 10, 30, 7}, "Ruined Zebra", true},
                          {{1, 80}, "Ruined Zebra", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The names come from the definitions, so the database has to be closed, its file
        // rewritten and then loaded again before the item is created.
        Def::DestroyDatabase();
        testfiles::WriteFile(world.logs / "definitions" / "Items.csv",
                             testfiles::DefinitionRows("Items.csv", {{{"EntryId", "502"}, {"Name", "Apple"}},
                                                                     {{"EntryId", "504"}, {"Name", c.name}}}));
        Def::CreateDatabase();
        CS_BASEITEMDATA* zebra = testsupport::ConditionItem(nullptr, Zebra, c.values);
        player->ReleaseContainer();
        DropActor(items_test_BoxId);
        // The apple is placed first, so the rows that expect the zebra in front need a real
        // exchange and cannot pass by leaving the box as it was.
        ASSERT_NE(OpenBox({items_test_Item(Apple), zebra}), nullptr);
        EXPECT_TRUE(Sort(0, 0, items_test_BoxId));
        EXPECT_EQ(Types(2), c.first ? (std::vector<std::uint16_t>{Zebra, Apple}) : (std::vector<std::uint16_t>{Apple, Zebra}));
    }
}

// Every refusal here has to come before anything moves, so the order is compared once after the
// whole group and no report may have been sent.
TEST_F(ItemSort, TheRequestMustNameTheOpenContainerAndHoldTwoItems) {
    // One item: refused before anything moves.
    ASSERT_NE(OpenBox({items_test_Item(Rifle)}), nullptr);
    EXPECT_FALSE(Sort(0, 0, items_test_BoxId));
    EXPECT_TRUE(Reports().empty());
    player->ReleaseContainer();
    DropActor(items_test_BoxId);

    OpenMixedBox();
    const std::vector<std::uint16_t> before = Types(5);
    EXPECT_FALSE(Sort(0, 0, items_test_BoxId + 1)) << "another container";
    // Flag 1 with id 0 is refused while a box is open, just as id 0 without the flag is at the end
    // of this test.
    EXPECT_FALSE(Sort(0, 1, 0)) << "the flag without the id";
    screen->answersSync = true;
    EXPECT_FALSE(Sort(0, 0, items_test_BoxId)) << "in sync";
    screen->answersSync = false;
    player->mayNotAct = 1;
    EXPECT_FALSE(Sort(0, 0, items_test_BoxId)) << "may not act";
    player->mayNotAct = 0;
    EXPECT_EQ(Types(5), before);
    EXPECT_TRUE(Reports().empty());
    // An item beyond the 33 positions the sort sees: the count does not match.
    player->GetOpenContainer()->AddItem(items_test_Item(Rifle));
    // Three items from the mixed box, one rifle and 30 apples make 34, one more than the 33
    // positions the sort reads. Sorting would leave an item out of the count, so the request is
    // refused.
    for (int i = 0; i < 30; ++i) player->GetOpenContainer()->AddItem(items_test_Item(Apple));
    ASSERT_GT(player->GetOpenContainer()->GetSlotCount(), 33);
    EXPECT_FALSE(Sort(0, 0, items_test_BoxId));
    EXPECT_TRUE(Reports().empty());
    // The box's object gone: refused.
    DropActor(items_test_BoxId);
    EXPECT_FALSE(Sort(0, 0, items_test_BoxId));
    EXPECT_FALSE(Sort(0, 0, 0)) << "an open container is never the character's";
}

// The character's 40-position container, read with 186 and written with 210.
TEST_F(ItemSort, TheCharactersContainerIsSortedWithoutAnOpenOne) {
    store.slots[{18, 0}] = items_test_Item(Mango);
    store.slots[{18, 2}] = items_test_Item(Apple);
    store.slots[{18, 5}] = items_test_Item(Rifle);
    // No container is open, so id 0 stands for the character's own. The highest item lies at 5,
    // which makes six positions with three gaps: the gaps go to 0 to 2 and the items to 3 to 5,
    // and position 6 is not touched.
    EXPECT_TRUE(Sort(0, 0, 0));
    auto type = [&](int position) { return store.At(18, position) ? store.At(18, position)->GetType() : 0; };
    // Positions 1, 3 and 4 are empty below the highest item: they come first.
    EXPECT_EQ((std::vector<int>{type(0), type(1), type(2), type(3), type(4), type(5), type(6)}),
              (std::vector<int>{0, 0, 0, Apple, Mango, Rifle, 0}));
    // At least one read for each of the 40 positions.
    EXPECT_EQ(Sent(186).size() >= 40u, true);
    EXPECT_EQ(Reports(), (std::vector<std::string>{"Container sorted by name, ascending"}));
}

TEST_F(ItemSort, AMismatchRestoresThePositionsAndReportsFailureInEveryRole) {
    store.slots[{18, 0}] = items_test_Item(Mango);
    store.slots[{18, 1}] = items_test_Item(Apple);
    CS_BASEITEMDATA* mango = store.At(18, 0);
    CS_BASEITEMDATA* apple = store.At(18, 1);
    // Makes a write fail in the middle of a sort, so that the check afterwards finds items missing
    // and has to undo the work. The test then looks for the same objects in their first positions,
    // not just equal types.
    store.stuck = {0};  // the character system will not change position 0
    EXPECT_FALSE(Sort(0, 0, 0)) << "offline, the authority";
    EXPECT_EQ(Reports(), (std::vector<std::string>{"Container size mismatch. 2 item(s) missing from container."}));
    EXPECT_EQ(store.At(18, 0), mango);
    EXPECT_EQ(store.At(18, 1), apple);

    // On a client the failure is not sent to the server either.
    world.context.isClient = 1;
    // The client sorts its own copy first and sends the request after a success. A failed sort
    // therefore reports locally and leaves the server out of it.
    EXPECT_FALSE(Sort(0, 0, 0));
    EXPECT_TRUE(sender.sent.empty());
}

// One object in two positions would have two owners. Both appearances are counted, hence the 2 in
// the report, and after the failed sort the object must be in exactly one place.
TEST_F(ItemSort, AnItemHeldTwiceFailsTheSortAndGoesBackOnce) {
    CS_BASEITEMDATA* apple = items_test_Item(Apple);
    store.slots[{18, 0}] = apple;
    store.slots[{18, 1}] = apple;
    store.slots[{18, 2}] = items_test_Item(Mango);
    EXPECT_FALSE(Sort(0, 0, 0));
    EXPECT_EQ(Reports(), (std::vector<std::string>{"Sort failed. 2 duplicate item(s) found in container"}));
    // Adds the two comparisons, so either position will do as long as it is just one. The test
    // does not fix which.
    EXPECT_EQ((store.At(18, 0) == apple) + (store.At(18, 1) == apple), 1);
    EXPECT_EQ(store.At(18, 2)->GetType(), Mango);
}

TEST_F(ItemSort, ASortOnAClientGoesToTheServer) {
    OpenMixedBox();
    world.context.isClient = 1;
    EXPECT_TRUE(Sort(1, 0, items_test_BoxId));
    ASSERT_EQ(sender.sent.size(), 1u);
    EXPECT_EQ(sender.sent[0].stations, (std::vector<BYTE>{255}));
    EXPECT_EQ(sender.sent[0].byte, 40);
    EXPECT_EQ(sender.sent[0].flags, 4);
    // After the player come 84, sort kind 1, flag 0, the box id in little-endian order and a
    // closing 0.
    EXPECT_EQ(sender.sent[0].bytes, (std::vector<BYTE>{21, 0x05, 0x00, 84, 1, 0, 0x01, 0x03, 0x00, 0x00, 0}));
}

// ---- a whole visit

TEST_F(ItemMoves, APlayerEmptiesABoxBuysSellsAndSortsWithTheMoneyInTheCharacterSystem) {
    store.tradeFactor = 0.5f;
    testsupport::TestContainer* box = OpenBox({items_test_Item(Ammo, 12), items_test_Item(Rifle)});
    ASSERT_NE(box, nullptr);
    // 0xFFFF takes the whole stack of 12. Without a count the helper would ask for a single round.
    Move(4, 0, 18, 0, 0xFFFF);
    Move(4, 1, 18, 1);
    player->ReleaseContainer();
    EXPECT_TRUE(box->ReadItems().empty());
    ASSERT_NE(store.At(18, 0), nullptr);
    EXPECT_EQ(store.At(18, 0)->GetStackCount(), 12);

    testsupport::TestTrader* trader = OpenTrader({{Mango, 100}, {Apple, 21}});
    ASSERT_NE(trader, nullptr);
    Move(5, 1, 18, 2);  // an apple for 21 x 1.3
    Move(18, 1, 5, 0);  // the rifle for 1000 x 0.2625 x 0.5
    EXPECT_EQ(store.At(18, 1), nullptr);
    // With a trade factor of 0.5 the apple costs 21 x 1.3 = 27.3, and the rifle brings 1000 x
    // 0.2625 x 0.5 = 131.25. Both lose their fraction, so the balance ends at 10104.
    EXPECT_EQ(MoneyChanges(), (std::vector<std::int32_t>{-27, 131}));
    EXPECT_EQ(store.money, 10000 - 27 + 131);
    // The trader's owner is asked for once per trade, here one purchase and one sale.
    EXPECT_EQ(trader->ownerAsked, 2);
    player->ReleaseContainer();
    EXPECT_EQ(trader->releasedBy, (std::vector<std::uint32_t>{items_test_PlayerId}));

    // The sale left a gap at 1 between the ammunition and the apple. Descending order moves the
    // gap behind the items, so the apple goes up to 1.
    EXPECT_TRUE(Sort(3, 0, 0));
    EXPECT_EQ(store.At(18, 0)->GetType(), Ammo);  // tech 2
    EXPECT_EQ(store.At(18, 1)->GetType(), Apple);  // tech 1
    EXPECT_EQ(store.At(18, 2), nullptr);
}

// ---- over a loopback session

TEST(ItemMovesSession, TheMoveTheSortAndTheContainerTravelAsTheirBytes) {
    testfiles::LogFolder logs;
    testsupport::LoopbackSessions sessions;
    ASSERT_NO_FATAL_FAILURE(sessions.Init());
    // Declared after the sessions and so destroyed before them, which is why the sessions are
    // closed explicitly at the end while the receivers still exist.
    testsupport::RecordingReceiver serverScreen, clientScreen;
    ASSERT_NO_FATAL_FAILURE(sessions.Connect(&serverScreen, &clientScreen));
    const BYTE station = sessions.ClientStation();
    // The station is chosen by the connection, so the id is built around it. The expected messages
    // carry the station and a zero byte, which shows that the 0x400 bit is not sent along with the
    // player.
    const std::uint32_t id = 0x00000400u | station;

    items_test_Player client(&sessions.clientContext);
    client.SetId(id);
    client.CreateCharSystem(&client);
    BYTE move[10] = {3, 0, 0x07, 0x01, 18, 0, 0x27, 0x00, 0x05, 0x00};
    EXPECT_TRUE(client.Receive(134, sizeof move, move));
    // The last byte is set to 9 on purpose: the server must receive 0 there, so this byte of the
    // request is not passed on.
    BYTE sort[7] = {2, 0, 0, 0, 0, 0, 9};
    EXPECT_TRUE(client.Receive(137, sizeof sort, sort)) << "the empty 40-position container sorts";
    ASSERT_TRUE(sessions.client.FlushSend());
    ASSERT_TRUE(testsupport::PollUntil([&] { sessions.server.Poll(0); },
                                       [&] { return serverScreen.MessageCount() >= 2; }))
        << "the requests never came";
    const auto got = serverScreen.Messages();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].bytes, (std::vector<BYTE>{21, station, 0, 30, 3, 0x07, 0x01, 18, 0x27, 0x00, 0x05, 0x00}));
    EXPECT_EQ(got[1].bytes, (std::vector<BYTE>{21, station, 0, 84, 2, 0, 0, 0, 0, 0, 0}));

    // A burst of moves arrives whole, each once.
    constexpr int burst = 120;
    for (int i = 0; i < burst; ++i) {
        // The index goes into both the source position and the low byte of the count, with 1 in
        // the high byte. That lets the receiving side check that the fields of different messages
        // were not mixed. 120 still fits in one byte.
        BYTE one[10] = {4, 0, static_cast<BYTE>(i), 0, 3, 0, 0, 0, static_cast<BYTE>(i), 0x01};
        ASSERT_TRUE(client.Receive(134, sizeof one, one));
        // Flushing after every 16 moves spreads the burst over several sends: seven in the loop,
        // and the flush after it carries the last eight.
        if (i % 16 == 15) {
            ASSERT_TRUE(sessions.client.FlushSend());
        }
    }
    ASSERT_TRUE(sessions.client.FlushSend());
    ASSERT_TRUE(testsupport::PollUntil([&] { sessions.server.Poll(0); },
                                       [&] { return serverScreen.MessageCount() >= 2 + burst; }))
        << "the burst did not arrive";
    std::vector<int> counts;
    for (const auto& m : serverScreen.Messages()) {
        // Keeps the burst alone: the first move has source kind 3 and the sort message is 11 bytes
        // long.
        if (m.bytes.size() != 12 || m.bytes[3] != 30 || m.bytes[4] != 4) continue;
        EXPECT_EQ(m.bytes[5], m.bytes[10]);
        counts.push_back(m.bytes[10] | (m.bytes[11] << 8));
    }
    // The order of arrival is not part of the check. After sorting, a lost or repeated message
    // would still show as a difference from the expected list.
    std::sort(counts.begin(), counts.end());
    std::vector<int> expectedCounts;
    for (int i = 0; i < burst; ++i) expectedCounts.push_back(0x100 | i);
    EXPECT_EQ(counts, expectedCounts);

    // The server's copy of the player opens a trader: the list goes to the player's station.
    items_test_Player served(&sessions.serverContext);
    served.SetId(id);
    served.CreateCharSystem(&served);
    // This trader is in no world, because opening it directly on the player is enough for the list
    // to be sent. The distinct bytes of its id make the byte order visible below.
    testsupport::TestTrader trader(&sessions.serverContext, 0x0A0B0C0Du, 1, {{Rifle, 300}});
    ASSERT_TRUE(trader.OpenFor(served));
    ASSERT_TRUE(sessions.server.FlushSend());
    ASSERT_TRUE(sessions.Pump([&] {
        for (const auto& m : clientScreen.Messages())
            if (m.bytes.size() > 3 && m.bytes[0] == 21 && m.bytes[3] == 38) return true;
        return false;
    })) << "the container never came";
    std::vector<BYTE> opened;
    for (const auto& m : clientScreen.Messages())
        if (m.bytes.size() > 3 && m.bytes[0] == 21 && m.bytes[3] == 38) opened = m.bytes;
    std::vector<BYTE> expected{21, station, 0, 38, 0x0D, 0x0C, 0x0B, 0x0A, 1};
    expected.insert(expected.end(), trader.contents.begin(), trader.contents.end());
    EXPECT_EQ(opened, expected);
    // The trader was declared after the player and is destroyed first. Releasing here means the
    // player's destructor finds no open container and does not have to reach a trader that is
    // gone.
    served.ReleaseContainer();
    sessions.Close();
}

}  // namespace
