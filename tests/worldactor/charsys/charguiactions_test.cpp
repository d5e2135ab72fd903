// The interface's actions on a server-role record over small tables of its own: every
// action at its exact body length and one off, privileged and not; item use by kind
// with its property records, world-manager requests and texts; the mends of the
// pointer action, the removal, the index check, the empty key list and the level clamp.
#include <gtest/gtest.h>

#include <malloc.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/kernel.h"
#include "tests/support/fake_clock.h"
#include "tests/worldactor/charsys/rulesfixture.h"
#include "tests/worldactor/charsys/stubmission.h"
#include "tests/worldactor/charsys/worldhostfixture.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charguiactions.h"
#include "worldactor/charsys/csrandom.h"
#include "worldactor/charsys/listcommands.h"
#include "worldactor/charsys/xpforlevel.h"

namespace charguiactionstest {

using charguiactions::SOURCE;
using charsystest::Role;
using Bytes = std::vector<std::uint8_t>;

using worldhosttest::TheWorldHost;

constexpr std::int32_t Owner = 5;  // the player's actor id

// The player actor answering the position question (1013: the target id at 20) and
// the vehicle-token use (8019).
class GuiPlayer : public rulestest::WorldPlayer {
public:
    // The id is set here because the record's requests to the world manager name the acting
    // player, and tests compare that field with Owner.
    explicit GuiPlayer(HOSTCONTEXT* context) : WorldPlayer(context) { SetId(Owner); }
    // Answers only when code and size both fit, and passes everything else on to the base player.
    // The token's use is recorded before accepts is consulted, so a refused use shows up in the
    // list as well.
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        if (code == charguiactions::MsgActorPosition && size == 48) {
            std::memcpy(static_cast<std::uint8_t*>(data) + 20, &target, 4);
            return 1;
        }
        if (code == charguiactions::MsgActorAction && size == 8) {
            used.emplace_back(static_cast<std::uint8_t*>(data), static_cast<std::uint8_t*>(data) + size);
            return accepts ? 1 : 0;
        }
        return WorldPlayer::ProcessMessage(code, size, data);
    }
    std::int32_t target = 0;
    bool accepts = true;
    std::vector<Bytes> used;
};

// Item types of the tables, by their use kind.
constexpr std::uint16_t Stim = 700;          // kind 5, drug 12
constexpr std::uint16_t FlatKey = 710;       // kind 18, row 500 (three places)
constexpr std::uint16_t BareKey = 711;       // kind 18, row 501 (no places)
constexpr std::uint16_t LostKey = 712;       // kind 18, row 999 (missing)
constexpr std::uint16_t ClanKey = 720;       // kind 19, row 1, faction 2
constexpr std::uint16_t LostClanKey = 721;   // kind 19, row 999, faction 2
constexpr std::uint16_t Card = 730;          // kind 20
constexpr std::uint16_t Token = 740;         // kind 21, value 77
constexpr std::uint16_t CarKey = 750;        // kind 22, value 0
constexpr std::uint16_t Plaque = 760;        // kind 28; 761 is what it becomes

template <class T>
T At(const Bytes& bytes, std::size_t offset) {
    return charvalues::Get<T>(bytes, offset);
}

// Copies the bytes in the machine's own order, which is little-endian on the platforms this runs
// on.
Bytes Le32(std::int32_t v) {
    Bytes out(4);
    std::memcpy(out.data(), &v, 4);
    return out;
}

// Joins the parts without padding. A part written as {2} is one byte of value 2 and not two zero
// bytes, because braces choose the vector's list constructor.
Bytes Body(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Runs the interface's actions on a record whose surroundings all record: the player actor, the
// sender, the world host and the command list. A test prepares items, calls ProcessGUIAction or
// Use, and reads the outcome from these and from the record.
class GuiActions : public rulestest::Fixture {
protected:
    // The tables are written before Make, since its first call builds the fixture on them.
    void SetUp() override {
        rulestest::Fixture::SetUp();
        // Value1 names the apartment row for key kinds 18 and 19, and 0 stands for a default: the
        // flat key then uses row 500 and the clan key row 1. For the clan key Value2 is the
        // faction, and for the drug Value1 is the row in Drugs.csv.
        struct Row {
            std::uint16_t id;
            int type, value1, value2;
        } rows[] = {{Stim, 5, 12, 1},      {FlatKey, 18, 0, 0},   {BareKey, 18, 501, 0}, {LostKey, 18, 999, 0},
                    {ClanKey, 19, 0, 2},   {LostClanKey, 19, 999, 2}, {Card, 20, 0, 0},  {Token, 21, 77, 0},
                    {CarKey, 22, 0, 0},    {Plaque, 28, 0, 0},    {761, 28, 0, 0},       {rulestest::Weapon, 1, 0, 0}};
        std::vector<testfiles::DefinitionRow> items;
        for (const Row& r : rows)
            items.push_back({{"EntryId", std::to_string(r.id)},
                             {"Type", std::to_string(r.type)},
                             {"Value1", std::to_string(r.value1)},
                             {"Value2", std::to_string(r.value2)},
                             {"Weight", "1"}});
        Write("Items.csv", items);
        // The three rows differ in their place lists: one place, three places and none, which are
        // the cases the choice of a place has to handle.
        testfiles::WriteFile(logs / "definitions" / "Apartments.csv",
                             "EntryId,Enabled,Name,WorldName,FactionId,AppPlaceIds\n"
                             "1,1,Clan Hall,w,2,\"41\"\n500,1,Flat,w,0,\"11,12,13\"\n501,1,Bare,w,0,\"\"\n");
        testfiles::WriteFile(logs / "definitions" / "Drugs.csv", "EntryId,Enabled,Type,SoundId,Duration\n12,1,1,0,30\n");
        std::string factions = "EntryId,Enabled,Name,StartValue,Affected\n";
        for (int f = 1; f <= 4; ++f) factions += std::to_string(f) + ",1,F" + std::to_string(f) + ",0,1\n";
        testfiles::WriteFile(logs / "definitions" / "Factions.csv", factions);
        // The world host is shared, so calls and answers of an earlier test are cleared before it
        // is attached.
        TheWorldHost().Reset();
        context.host = &TheWorldHost();
        Make(Role::Server);
    }
    void TearDown() override {
        if (record) record->missions.clear();  // the stubs are the test's
        record.reset();
        player.reset();
        context.host = nullptr;
        // The answer function is dropped too, so that it cannot act in the next test.
        TheWorldHost().answer = nullptr;
        rulestest::Fixture::TearDown();
    }

    // The record of the role with the answering player; the tables stay loaded.
    void Make(Role role) {
        if (!record) Build();
        charsystest::SetRole(context, role);
        context.sessionManager = role == Role::Offline ? nullptr : &sender;
        // The order matters: the tap is attached to the record and the record holds the player's
        // address, so each goes before what it refers to. The mission list is emptied first, as
        // the stubs belong to the test.
        list.reset();
        if (record) record->missions.clear();
        record.reset();
        player.reset();
        auto made = std::make_unique<GuiPlayer>(&context);
        // These three raw pointers view the same actor under different types; ownership moves to
        // player right after, when made becomes empty.
        gui = made.get();
        world = made.get();
        effectPlayer = made.get();
        player = std::move(made);
        record = std::make_unique<FULLCHARSYSTEM>(&context, player.get());
        record->ClearGearAndInventory();
        record->EnsureFactionValues();
        // Faction 2 matches the faction of the clan keys in the item table, so their faction check
        // passes unless a test changes it.
        record->factionId = 2;
        list = std::make_unique<charcmdtest::COMMANDTAP>(*record);
        // Cleared last, so that nothing sent while the record was set up counts in a test.
        sender.sent.clear();
        TheWorldHost().calls.clear();
    }

    // An item with property entries {kind, length, payload}.
    CS_BASEITEMDATA* WithProperties(std::uint16_t type, std::vector<Bytes> entries, std::uint8_t condition = 200) {
        Bytes special;
        for (const Bytes& e : entries) special.insert(special.end(), e.begin(), e.end());
        Bytes bytes{static_cast<std::uint8_t>(type & 0xFF), static_cast<std::uint8_t>(type >> 8), 0x02 | 0x20, 1, condition};
        bytes.push_back(static_cast<std::uint8_t>(special.size() & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(special.size() >> 8));
        bytes.insert(bytes.end(), special.begin(), special.end());
        return CS_BASEITEMDATA::CreateFromRecord(&context, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    }
    // The length byte counts the whole entry with its two leading bytes, so one value gives 6 and
    // two give 10. It is a single byte, so an entry cannot be longer than 255.
    static Bytes Property(std::uint8_t kind, std::vector<std::int32_t> values) {
        Bytes entry{kind, static_cast<std::uint8_t>(2 + 4 * values.size())};
        for (std::int32_t v : values) {
            const Bytes b = Le32(v);
            entry.insert(entry.end(), b.begin(), b.end());
        }
        return entry;
    }
    // The count before the insertion is the index of the new item, which is what Use expects.
    std::int32_t Add(CS_BASEITEMDATA* item) {
        const std::int32_t index = record->inventoryCount;
        EXPECT_TRUE(record->PutInventoryItem(index, 255, 255, item, true));
        return index;
    }
    // Sends action 1 the way a client's message would arrive: from the network and without
    // privilege, with the index in two little-endian bytes.
    bool Use(std::int32_t index) {
        const std::uint8_t body[3] = {1, static_cast<std::uint8_t>(index & 0xFF), static_cast<std::uint8_t>(index >> 8)};
        return record->ProcessGUIAction(1, sizeof body, body, false, SOURCE::Network);
    }
    // The items of the inventory of that type.
    std::vector<CS_BASEITEMDATA*> Held(std::uint16_t type) const {
        std::vector<CS_BASEITEMDATA*> out;
        for (const CS_INVENTRY& e : record->inventory)
            if (e.item && e.item->GetType() == type) out.push_back(e.item);
        return out;
    }
    std::vector<Bytes> Requests() const { return TheWorldHost().With(charguiactions::MsgWorldRequest); }

    GuiPlayer* gui = nullptr;
    testsupport::FakeClock clock;
};

// ---- the table: exact length and one off, privileged and not

struct ActionCase {
    std::uint8_t action;
    std::function<Bytes(GuiActions&)> prepare;  // sets the record up, gives the body
};

class GuiActionTable : public GuiActions {
protected:
    missionstub::StubMission mission{1};
    // Brings the record into a state in which the action succeeds and returns the matching body.
    // For the binding actions the item already carries a property whose first value is the key
    // named in the body, such as 5 in property 2 for action 2.
    Bytes Prepare(std::uint8_t action) {
        FULLCHARSYSTEM& r = *record;
        switch (action) {
        case 1: Add(WithProperties(Card, {Property(6, {100, 0})})); return {1, 0, 0};
        case 2: Add(WithProperties(FlatKey, {Property(2, {5, 0})})); return Body({{2}, Le32(5), Le32(9)});
        case 3: return Body({{3}, Le32(1), Le32(2)});
        case 4: Add(WithProperties(ClanKey, {Property(4, {7, 0})})); return Body({{4}, Le32(7), Le32(3), Le32(2)});
        case 5:
            // The same stub serves each fresh record, so the events of the previous run are
            // cleared.
            mission.events.clear();
            r.missions.push_back(&mission);
            return {5, 0};
        case 6: return Body({{6}, Le32(1), Le32(20)});
        case 7: return {};  // the pointer action has its own tests
        case 8: Add(WithProperties(Card, {Property(6, {1, 0})})); return {8};
        // The first byte is left at 0 here and filled in by the caller.
        case 9: return Bytes(21, 0);
        case 10: return {10, 1, 2};
        case 11: return Body({{11}, Le32(3), Le32(10)});
        case 12: Add(WithProperties(CarKey, {Property(8, {4, 0})})); return Body({{12}, Le32(4), Le32(6), Le32(7)});
        case 13: Add(WithProperties(CarKey, {Property(8, {4, 0})})); return Body({{13}, Le32(4), Le32(8)});
        case 14: return {14};
        case 15: Add(WithProperties(Plaque, {Property(13, {3})})); return Body({{15}, Le32(3), Le32(4)});
        case 16:
        case 17: return Body({{action}, Le32(1), Le32(10)});
        case 18:
        case 19: return Body({{action}, Le32(5)});
        // An action without a case gets an empty body, so a new one needs a case above before the
        // table test can write its first byte.
        default: return {};
        }
    }
};

// Every action runs on a fresh record each time: once with its exact body and privilege, then one
// byte shorter and longer, then without privilege. Rows of any length stop after the first run,
// and action 7 is left to its own tests.
TEST_F(GuiActionTable, EveryActionTakesOnlyItsLengthAndThePrivilegedOnlyWithTheFlag) {
    ASSERT_EQ(charguiactions::Actions().size(), 19u);
    for (const charguiactions::ACTION& row : charguiactions::Actions()) {
        if (row.action == 7) continue;
        SCOPED_TRACE(testing::Message() << "action " << int(row.action));
        Make(Role::Server);
        Bytes body = Prepare(row.action);
        body[0] = row.action;
        if (row.length != charguiactions::AnyLength) {
            ASSERT_EQ(static_cast<std::int32_t>(body.size()), row.length);
        }
        EXPECT_TRUE(record->ProcessGUIAction(row.action, static_cast<std::int32_t>(body.size()), body.data(), true));
        if (row.length == charguiactions::AnyLength) continue;

        for (const int off : {-1, 1}) {
            // A one-byte body cannot be shortened, as the action byte itself would be gone.
            if (body.size() == 1 && off < 0) continue;
            Make(Role::Server);
            Bytes other = Prepare(row.action);
            other.resize(other.size() + off, 0);
            other[0] = row.action;
            EXPECT_FALSE(record->ProcessGUIAction(row.action, static_cast<std::int32_t>(other.size()), other.data(), true))
                << "length " << other.size();
            // A refusal must come before any effect: no command, nothing sent and no call to the
            // world.
            EXPECT_TRUE(list->Taken().empty());
            EXPECT_TRUE(sender.sent.empty());
            EXPECT_TRUE(TheWorldHost().calls.empty());
        }
        Make(Role::Server);
        body = Prepare(row.action);
        body[0] = row.action;
        const bool unprivileged = record->ProcessGUIAction(row.action, static_cast<std::int32_t>(body.size()), body.data(), false);
        // Without the flag the result depends on the row alone: refused if the row is privileged,
        // accepted otherwise.
        EXPECT_EQ(unprivileged, !row.privileged);
    }
}

// The second byte is the mission's position in the list. Position 0 gets event 8; position 1 does
// not exist with a single mission and is refused.
TEST_F(GuiActionTable, TheGiveUpTellsTheMissionAtItsPosition) {
    const Bytes body = Prepare(5);
    EXPECT_TRUE(record->ProcessGUIAction(5, 2, body.data(), false, SOURCE::Network));
    EXPECT_EQ(mission.events, std::vector<std::int32_t>{8});
    const std::uint8_t second[2] = {5, 1};
    EXPECT_FALSE(record->ProcessGUIAction(5, 2, second, false)) << "no second mission";
}

// The privilege flag is set and the body is the one the server accepts, so only the role can be
// the reason for the refusal.
TEST_F(GuiActionTable, AClientRecordActsOnNone) {
    Make(Role::Client);
    const Bytes body = Prepare(3);
    EXPECT_FALSE(record->ProcessGUIAction(3, static_cast<std::int32_t>(body.size()), body.data(), true));
    EXPECT_EQ(record->skills[1].level, 1);
}

// ---- the pointer action

TEST_F(GuiActions, ThePointerActionFromTheNetworkIsRefusedWithoutReadingThePointer) {
    // A pointer no record may follow: read, the equip would touch it.
    Bytes body{24, 7, 2, 0, 0};
    const std::uintptr_t wild = 0x10;
    body.resize(body.size() + 8);
    std::memcpy(body.data() + 5, &wild, 8);
    // The leading 24 wraps the action as a network message, which moves the address to offset 5.
    // Following 0x10 would crash the test.
    record->ReceiveNetData(body.data(), static_cast<std::int32_t>(body.size()));
    EXPECT_EQ(record->gear[0], nullptr);
    EXPECT_TRUE(list->Taken().empty());

    CS_BASEITEMDATA* item = Item(rulestest::Weapon);
    Bytes local{7, 2, 0, 0};
    local.resize(12);
    std::memcpy(local.data() + 4, &item, 8);
    // The same body with a valid item is refused from the network and accepted locally, which
    // shows that the source decides and not the contents.
    EXPECT_FALSE(record->ProcessGUIAction(7, 12, local.data(), false, SOURCE::Network));
    EXPECT_EQ(record->gear[0], nullptr);
    EXPECT_TRUE(record->ProcessGUIAction(7, 12, local.data(), false, SOURCE::Local));
    EXPECT_EQ(record->gear[0], item);
}

// Slot 3 is already taken. Its item has to end up in the inventory when the new one goes in, or it
// would be lost.
TEST_F(GuiActions, ThePointerActionMovesTheSlotsItemToTheInventoryFirst) {
    CS_BASEITEMDATA* first = Item(rulestest::Weapon);
    ASSERT_TRUE(record->PutGearItem(3, first));
    CS_BASEITEMDATA* second = Item(rulestest::Weapon);
    Bytes local{7, 2, 3, 0};
    local.resize(12);
    std::memcpy(local.data() + 4, &second, 8);
    EXPECT_TRUE(record->ProcessGUIAction(7, 12, local.data(), false));
    EXPECT_EQ(record->gear[3], second);
    EXPECT_EQ(Held(rulestest::Weapon).size(), 1u);
    EXPECT_EQ(Held(rulestest::Weapon)[0], first);

    Bytes beyond{7, 2, 60, 0};
    beyond.resize(12);
    EXPECT_FALSE(record->ProcessGUIAction(7, 12, beyond.data(), false)) << "slot 60 is past the slots";
    Bytes otherContainer{7, 3, 3, 0};
    otherContainer.resize(12);
    EXPECT_FALSE(record->ProcessGUIAction(7, 12, otherContainer.data(), false));
    // The body is the one the server accepted above, so the client's role alone causes the
    // refusal.
    Make(Role::Client);
    EXPECT_FALSE(record->ProcessGUIAction(7, 12, local.data(), false)) << "only the authority";
}

// ---- removal of every inventory item

TEST_F(GuiActions, RemovingEveryItemDeletesEachOne) {
    constexpr int count = 200;
    const Bytes filler(240, 0x5A);
    // The entry's length byte must include its two leading bytes: 2 + 240 = 242, which still fits.
    Bytes big{50, static_cast<std::uint8_t>(2 + filler.size())};
    big.insert(big.end(), filler.begin(), filler.end());
    list->Clear();
    // Freeing is measured through glibc's count of heap bytes in use, which is why the properties
    // are made large enough to stand out.
    const std::size_t before = mallinfo2().uordblks;
    for (int i = 0; i < count; ++i) Add(WithProperties(Card, {big}));
    const std::size_t held = mallinfo2().uordblks;
    // Confirms first that the items show in the heap figure at all: 200 properties of 240 bytes
    // are at least 48000. Otherwise the comparison at the end would prove nothing.
    ASSERT_GT(held, before + count * 240);
    const std::uint8_t body[1] = {8};
    EXPECT_TRUE(record->ProcessGUIAction(8, 1, body, false, SOURCE::Network));
    EXPECT_EQ(list->OfType({listcommands::RemoveItem}).size(), static_cast<std::size_t>(count));
    // The recorded commands take heap memory as well, so they are dropped before the last
    // measurement.
    list->Clear();
    for (const CS_INVENTRY& e : record->inventory) EXPECT_EQ(e.item, nullptr);
    // At least 40000 of those bytes must be back; the margin leaves room for other allocations in
    // between.
    EXPECT_LT(mallinfo2().uordblks, held - count * 200) << "the removed items are gone, not leaked";
}

// ---- action 1: the index

TEST_F(GuiActions, AnIndexAtTheCountIsRefused) {
    Add(WithProperties(Card, {Property(6, {100, 0})}));
    record->money = 50;
    EXPECT_FALSE(Use(1));
    EXPECT_FALSE(Use(5000));
    EXPECT_EQ(record->money, 50);
    EXPECT_TRUE(Use(0));
    EXPECT_EQ(record->money, 150);
}

// ---- item use by kind

// The world manager's answers to the two queries of the vehicle token: the group's
// target (kind 10, at 4) and the current count and limit (kind 13).
void Answers(std::int32_t group, std::int32_t current, std::int32_t limit) {
    TheWorldHost().answer = [=](std::uint32_t id, std::uint32_t size, void* data) {
        if (id != charguiactions::MsgWorldQuery || size != 24) return true;
        std::int32_t kind = 0;
        void* block = nullptr;
        std::memcpy(&kind, data, 4);
        std::memcpy(&block, static_cast<std::uint8_t*>(data) + 8, 8);
        if (kind == 10) std::memcpy(static_cast<std::uint8_t*>(block) + 4, &group, 4);
        if (kind == 13) {
            std::memcpy(block, &current, 4);
            std::memcpy(static_cast<std::uint8_t*>(block) + 4, &limit, 4);
        }
        return true;
    };
}

// Each case states what can be observed after one use: the texts sent to the client, the kind of
// the request to the world manager and whether the item is still held. The return value of Use is
// not part of it.
TEST_F(GuiActions, EachKindUsesItsItem) {
    struct Case {
        const char* name;
        std::function<CS_BASEITEMDATA*()> item;
        std::function<void()> setup;
        std::vector<std::uint16_t> texts;  // what the server sends its client
        std::int32_t request;              // the world-manager request's kind, -1 none
        bool kept;                         // the item is still in the inventory
    };
    // The cases hold functions and not items, since each item is created only after Make has built
    // the record for its case. The inner functions copy their arguments, as the outer call has
    // ended by then.
    auto plain = [this](std::uint16_t type) { return [this, type] { return WithProperties(type, {}); }; };
    auto with = [this](std::uint16_t type, Bytes entry) {
        return [this, type, entry] { return WithProperties(type, {entry}); };
    };
    // The extra load section gives the drug one charge. An item from plain has no such section,
    // which is the case without a charge.
    auto charged = [this](std::uint16_t type) {
        return [this, type] {
            const std::uint8_t bytes[] = {static_cast<std::uint8_t>(type & 0xFF), static_cast<std::uint8_t>(type >> 8),
                                          itemrecord::SectionLoad | itemrecord::SectionCondition, 1, 1, 200};
            return CS_BASEITEMDATA::CreateFromRecord(&context, bytes, sizeof bytes);
        };
    };
    // Meets every condition for a new clan key, so that each refusal below breaks just one of
    // them. 25000 is the lowest standing accepted, as the case with 24999 shows, and bit 2 of the
    // mask stands for faction 2.
    auto clanReady = [this] {
        record->factionValues[2] = 25000.0f;  // (50 x 50) / 0.1
        record->factionFlags = 1u << 2;
    };
    // For the keys, a property already on the item decides between two requests: a new apartment
    // key asks with 15 and a bound one with 14, clan keys with 19 and 18, vehicle keys with 30 and
    // 29. A plaque that is already inscribed asks for nothing.
    const Case cases[] = {
        // A drug's last charge uses it up; below 20 stamina it is refused (text 77).
        {"drug", charged(Stim), [this] { record->stamina = 100.0f; }, {}, -1, false},
        {"drug without the stamina", charged(Stim), [this] { record->stamina = 10.0f; }, {77}, -1, true},
        {"drug without a charge", plain(Stim), [this] { record->stamina = 100.0f; }, {}, -1, true},
        {"new apartment key", plain(FlatKey), nullptr, {400}, 15, true},
        {"bound apartment key", with(FlatKey, Property(2, {0x1234})), nullptr, {}, 14, true},
        {"apartment key without its row", plain(LostKey), nullptr, {}, -1, true},
        {"new clan key", plain(ClanKey), clanReady, {80}, 19, true},
        {"clan key in player-versus-player", plain(ClanKey), [&] { clanReady(); record->malusEnabled = 1; }, {88}, -1, true},
        {"clan key, sympathy too low", plain(ClanKey), [&] { clanReady(); record->factionValues[2] = 24999.0f; }, {79}, -1, true},
        {"clan key of another faction", plain(ClanKey), [&] { clanReady(); record->factionId = 3; }, {157}, -1, true},
        {"clan key outside the faction mask", plain(ClanKey), [&] { clanReady(); record->factionFlags = 0; }, {159}, -1, true},
        {"bound clan key", with(ClanKey, Property(4, {9, 4})), nullptr, {}, 18, true},
        {"clan key without its row", plain(LostClanKey), clanReady, {82}, -1, true},
        {"money card", with(Card, Property(6, {250, 0})), nullptr, {4}, -1, false},
        {"money card below 0", with(Card, Property(6, {-250, 0})), nullptr, {}, -1, true},
        {"vehicle token while drugged", plain(Token), [this] { record->weaponLockCount = 1; }, {161}, -1, true},
        {"vehicle token without a target", plain(Token), [] { Answers(3, 0, 5); }, {85}, -1, true},
        {"vehicle token, another target", plain(Token), [this] { gui->target = 4; Answers(3, 0, 5); }, {84}, -1, true},
        {"vehicle token, no limit answered", plain(Token), [this] { gui->target = 3; Answers(3, 0, 0); }, {86}, -1, true},
        {"vehicle token", plain(Token), [this] { gui->target = 3; Answers(3, 1, 5); }, {}, -1, false},
        {"new vehicle key", plain(CarKey), nullptr, {403}, 30, true},
        {"bound vehicle key", with(CarKey, Property(8, {0x77, 0})), nullptr, {}, 29, true},
        {"new inscription", plain(Plaque), nullptr, {}, 34, true},
        {"inscribed already", with(Plaque, Property(13, {5})), nullptr, {}, -1, true},
        {"unusable (condition 0)", [this] { return WithProperties(Card, {Property(6, {5, 0})}, 0); }, nullptr, {155}, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(Role::Server);
        // The vehicle token cases install an answer function, which must not carry over into the
        // next case.
        TheWorldHost().answer = nullptr;
        gui->target = 0;
        CS_BASEITEMDATA* item = c.item();
        ASSERT_NE(item, nullptr);
        // Read before the use, because the item may no longer exist afterwards.
        const std::uint16_t type = item->GetType();
        const std::int32_t index = Add(item);
        // Runs after Make and Add, since it changes the fresh record or the fresh player.
        if (c.setup) c.setup();
        Use(index);
        EXPECT_EQ(TextsSent(), c.texts);
        const std::vector<Bytes> requests = Requests();
        if (c.request < 0) {
            EXPECT_TRUE(requests.empty());
        } else if (requests.size() == 1u) {
            EXPECT_EQ(At<std::int32_t>(requests[0], 0), c.request);
            EXPECT_EQ(At<std::int32_t>(requests[0], 4), Owner);
        } else {
            ADD_FAILURE() << requests.size() << " requests";
        }
        EXPECT_EQ(Held(type).size(), c.kept ? 1u : 0u);
    }
}

TEST_F(GuiActions, ANewApartmentKeyCarriesTheClockKeyAndAPickedPlace) {
    // The drawn number is fixed at 7 and the fake clock stands still, so both the key and the
    // place can be computed here.
    CS_SEQUENCERANDOM random({7});
    CS_RANDOMSCOPE scope(random);
    const std::int32_t index = Add(WithProperties(FlatKey, {}));
    list->Clear();
    EXPECT_TRUE(Use(index));
    // The key is the clock's value with the top bit set; the request and the item's property must
    // hold the same one.
    const std::uint32_t key = timeGetTime() | 0x80000000u;
    const std::vector<Bytes> requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].size(), 36u);
    EXPECT_EQ(At<std::uint32_t>(requests[0], 8), key);
    // The row lists 11, 12 and 13, and 7 % 3 = 1 selects the second.
    EXPECT_EQ(At<std::int32_t>(requests[0], 16), 12) << "entry 7 % 3 of the row's places";
    EXPECT_EQ(random.Draws(), 1u);
    const std::vector<CS_BASEITEMDATA*> held = Held(FlatKey);
    ASSERT_EQ(held.size(), 1u);
    const std::uint8_t* property = held[0]->FindSpecial(2);
    ASSERT_NE(property, nullptr);
    // Two leading bytes and one 32-bit key make 6.
    EXPECT_EQ(property[1], 6);
    std::uint32_t stored = 0;
    std::memcpy(&stored, property + 2, 4);
    EXPECT_EQ(stored, key);
    // The client learns of it: the key leaves and comes back with its property.
    EXPECT_EQ(list->OfType({listcommands::RemoveItem}).size(), 1u);
    EXPECT_EQ(list->OfType({listcommands::AddItem, listcommands::AddItemAt}).size(), 1u);
}

TEST_F(GuiActions, ANewClanKeyAsksWithTheFactionItsStandingAndTheRowsName) {
    CS_SEQUENCERANDOM random({3});
    CS_RANDOMSCOPE scope(random);
    record->factionValues[2] = 30000.7f;
    record->factionFlags = 1u << 2;
    const std::int32_t index = Add(WithProperties(ClanKey, {}));
    EXPECT_TRUE(Use(index));
    const std::vector<Bytes> requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].size(), 44u);
    EXPECT_EQ(At<std::uint32_t>(requests[0], 8), timeGetTime() | 0x80000000u);
    EXPECT_EQ(At<std::int32_t>(requests[0], 16), 41) << "the clan row's only place";
    EXPECT_EQ(At<std::int32_t>(requests[0], 20), 2);
    // The standing goes out as an integer with its fraction cut: 30000.7 becomes 30000.
    EXPECT_EQ(At<std::int32_t>(requests[0], 24), 30000);
    // The request holds addresses of two texts at 28 and 36, so it ends at 44. They are followed
    // here after Use has returned, so the texts must outlive the call.
    EXPECT_STREQ(At<const char*>(requests[0], 28), "Clan Hall");
    EXPECT_STREQ(At<const char*>(requests[0], 36), "-");
    const std::vector<CS_BASEITEMDATA*> held = Held(ClanKey);
    ASSERT_EQ(held.size(), 1u);
    const std::uint8_t* property = held[0]->FindSpecial(4);
    ASSERT_NE(property, nullptr);
    // A clan key's property has two values, so 2 + 8 = 10 bytes, with the key first.
    EXPECT_EQ(property[1], 10);
    EXPECT_EQ(At<std::uint32_t>(Bytes(property, property + 10), 2), timeGetTime() | 0x80000000u);
}

TEST_F(GuiActions, ASettingOtherThanOneOpensTheClanKeyWithoutTheMaskBit) {
    // The record and the player go before the tables are dropped. With no record left, the
    // settings can be written and Build can load the tables again.
    record.reset();
    player.reset();
    Def::DestroyDatabase();
    Settings({{28, 2.0f}});
    Build();
    Make(Role::Server);
    record->factionValues[2] = 25000.0f;
    // With the default settings an empty mask is refused with text 159, as the table of cases
    // above shows; here the key is accepted with 80.
    record->factionFlags = 0;
    const std::int32_t index = Add(WithProperties(ClanKey, {}));
    EXPECT_TRUE(Use(index));
    EXPECT_EQ(TextsSent(), std::vector<std::uint16_t>{80});
}

TEST_F(GuiActions, AnEmptyPlaceListGivesEntryZeroWithoutReading) {
    // An empty list has to be caught before the remainder is taken, as a division by zero would
    // follow.
    EXPECT_EQ(charguiactions::PickEntry({}, 12345), 0);
    const std::int32_t list3[] = {4, 5, 6};
    // The draw counts as unsigned. As a signed number -1 % 3 is -1, an index before the list;
    // 0xFFFFFFFF % 3 is 0 and selects the 4.
    EXPECT_EQ(charguiactions::PickEntry(list3, -1), list3[0xFFFFFFFFu % 3]);
    // The row exists but has no places, so the request is still sent, with place 0.
    const std::int32_t index = Add(WithProperties(BareKey, {}));
    EXPECT_TRUE(Use(index));
    const std::vector<Bytes> requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(At<std::int32_t>(requests[0], 16), 0);
}

// A sum above the maximum is cut to it, so only 10 of the 500 arrive and the card is still used.
// The client is told the resulting amount and not the difference.
TEST_F(GuiActions, TheMoneyCardKeepsTheMoneyRule) {
    record->money = charsys::MaxMoney - 10;
    const std::int32_t index = Add(WithProperties(Card, {Property(6, {500, 0})}));
    EXPECT_TRUE(Use(index));
    EXPECT_EQ(record->money, charsys::MaxMoney);
    const auto set = list->OfType({listcommands::SetMoney});
    ASSERT_EQ(set.size(), 1u);
    EXPECT_EQ(set[0].I32(0), charsys::MaxMoney);

    // Only 647 are left up to the largest 32-bit integer, so adding 1000 would overflow. The use
    // is refused and the card stays in the inventory.
    record->money = 2147483000;
    const std::int32_t other = Add(WithProperties(Card, {Property(6, {1000, 0})}));
    Use(other);
    EXPECT_EQ(record->money, 2147483000) << "no wrap past what money holds";
    EXPECT_EQ(Held(Card).size(), 1u);
}

TEST_F(GuiActions, TheVehicleTokenUsesOneOfAStackAndTellsTheActorItsValue) {
    CS_BASEITEMDATA* stack = WithProperties(Token, {});
    stack->SetStackCount(3);
    // The index stays valid for the second use below, because the stack is only reduced and not
    // removed.
    const std::int32_t index = Add(stack);
    gui->target = 3;
    Answers(3, 1, 5);
    EXPECT_TRUE(Use(index));
    ASSERT_EQ(gui->used.size(), 1u);
    EXPECT_EQ(gui->used[0][0], 1);
    // 77 is the token's Value1 in the item table, sent at offset 4 of the actor's message.
    EXPECT_EQ(At<std::int32_t>(gui->used[0], 4), 77);
    ASSERT_EQ(Held(Token).size(), 1u);
    EXPECT_EQ(Held(Token)[0]->GetStackCount(), 2);
    // The actor is asked before the stack is reduced, so a refusal costs no token.
    gui->accepts = false;
    Use(index);
    EXPECT_EQ(Held(Token)[0]->GetStackCount(), 2) << "refused by the actor, nothing is used";
}

// The card alone would add 5, so the unchanged 1 shows that the mode is checked before the item
// takes effect.
TEST_F(GuiActions, KeysAndCardsAreRefusedInGameModeTwo) {
    context.renderMode = 2;
    const std::int32_t index = Add(WithProperties(Card, {Property(6, {5, 0})}));
    record->money = 1;
    EXPECT_FALSE(Use(index));
    EXPECT_EQ(TextsSent(), std::vector<std::uint16_t>{29});
    EXPECT_EQ(record->money, 1);
    context.renderMode = 0;
}

TEST_F(GuiActions, AVehicleKeyAndAnInscriptionGetTheirProperties) {
    const std::int32_t car = Add(WithProperties(CarKey, {}));
    EXPECT_TRUE(Use(car));
    std::vector<Bytes> requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].size(), 13u);
    // The car key's Value1 is 0 in the table and is raised to 1 in the request's last byte.
    EXPECT_EQ(requests[0][12], 1) << "a definition value of 0 asks for 1";
    const std::uint8_t* property = Held(CarKey)[0]->FindSpecial(8);
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(property[1], 10);
    // The four bytes after the key all start at 0xFF, the last two of them read as one 16-bit
    // number.
    EXPECT_EQ(property[6], 0xFF);
    EXPECT_EQ(property[7], 0xFF);
    EXPECT_EQ(At<std::uint16_t>(Bytes(property, property + 10), 8), 0xFFFF);

    // The car key's request is dropped, so that the count below covers the plaque alone.
    TheWorldHost().calls.clear();
    CS_SEQUENCERANDOM random({100});
    CS_RANDOMSCOPE scope(random);
    const std::int32_t plaque = Add(WithProperties(Plaque, {}));
    EXPECT_TRUE(Use(plaque));
    requests = Requests();
    ASSERT_EQ(requests.size(), 1u);
    ASSERT_EQ(requests[0].size(), 16u);
    // An inscription's key mixes the draw with the clock, 100 plus the time, and sets the top
    // three bits, unlike the apartment keys, which set one bit and use no draw for the key.
    const std::uint32_t key = (100u + timeGetTime()) | 0xE0000000u;
    EXPECT_EQ(At<std::uint32_t>(requests[0], 8), key);
    EXPECT_EQ(At<std::int32_t>(requests[0], 12), 0);
}

// ---- bindings and the game masters' actions

TEST_F(GuiActions, BindingsThatFindNoItemShowTheirText) {
    const struct {
        Bytes body;
        std::uint16_t text;
    } cases[] = {{Body({{2}, Le32(5), Le32(9)}), 402},
                 {Body({{4}, Le32(7), Le32(3), Le32(2)}), 82},
                 {Body({{12}, Le32(4), Le32(6), Le32(7)}), 405},
                 {Body({{13}, Le32(4), Le32(8)}), 405},
                 {Body({{15}, Le32(3), Le32(4)}), 82}};
    for (const auto& c : cases) {
        Make(Role::Server);
        EXPECT_FALSE(record->ProcessGUIAction(c.body[0], static_cast<std::int32_t>(c.body.size()), c.body.data(), false));
        EXPECT_EQ(TextsSent(), std::vector<std::uint16_t>{c.text}) << int(c.body[0]);
    }
}

// The plaque is found by the value 3 in its property, and the body's second number replaces it.
// The item leaves as type 760 and comes back as 760 + 1 with the property now holding 4.
TEST_F(GuiActions, AnInscriptionMakesTheNextTypeThatKeepsIt) {
    Add(WithProperties(Plaque, {Property(13, {3})}));
    const Bytes body = Body({{15}, Le32(3), Le32(4)});
    EXPECT_TRUE(record->ProcessGUIAction(15, 9, body.data(), false));
    EXPECT_TRUE(Held(Plaque).empty());
    ASSERT_EQ(Held(761).size(), 1u);
    const std::uint8_t* property = Held(761)[0]->FindSpecial(13);
    ASSERT_NE(property, nullptr);
    EXPECT_EQ(At<std::int32_t>(Bytes(property, property + 6), 2), 4);
}

// Action 3 adds to a main skill's level and action 6 sets it; both results are kept within 0 to
// 255. So 250 + 10 ends at 255, and a value of -5 ends at 0.
TEST_F(GuiActions, TheLevelIsClampedToAByteWithItsThresholds) {
    record->skills[1].level = 250;
    const Bytes add = Body({{3}, Le32(1), Le32(10)});
    EXPECT_TRUE(record->ProcessGUIAction(3, 9, add.data(), true));
    EXPECT_EQ(record->skills[1].level, 255);
    EXPECT_EQ(record->skills[1].xp, std::min(XpForLevel(255), MaxStoredXp));
    // The next threshold is still that of level 256, although the level itself can no longer reach
    // it.
    EXPECT_EQ(record->skills[1].nextLevelXp, XpForLevelSigned(256));
    const auto sent = Net(11);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].size(), 7u);
    EXPECT_EQ(sent[0][2], 255);

    const Bytes down = Body({{6}, Le32(1), Le32(-5)});
    EXPECT_TRUE(record->ProcessGUIAction(6, 9, down.data(), true));
    EXPECT_EQ(record->skills[1].level, 0);
    // The largest integer is added while the level is 0, and the result must still be 255.
    const Bytes huge = Body({{3}, Le32(1), Le32(0x7FFFFFFF)});
    EXPECT_TRUE(record->ProcessGUIAction(3, 9, huge.data(), true));
    EXPECT_EQ(record->skills[1].level, 255);
    // Skill ids start at 0 here, so the count itself is the first invalid id.
    const Bytes none = Body({{3}, Le32(record->skillCount), Le32(1)});
    EXPECT_FALSE(record->ProcessGUIAction(3, 9, none.data(), true)) << "no main skill of that id";
}

// Ids from 1000 on address the sub-skills, so 1001 is entry 1 and 1000 plus the count is the first
// one refused.
TEST_F(GuiActions, ASubSkillIsSetAndTheClientToldByCommand) {
    const Bytes set = Body({{6}, Le32(1001), Le32(40)});
    EXPECT_TRUE(record->ProcessGUIAction(6, 9, set.data(), true));
    EXPECT_EQ(record->subSkills[1].points, 40u);
    const auto modified = list->OfType({listcommands::ModifySubSkill});
    ASSERT_EQ(modified.size(), 1u);
    EXPECT_EQ(modified[0].U16(2), 40);
    const Bytes beyond = Body({{6}, Le32(1000 + record->subSkillCount), Le32(40)});
    EXPECT_FALSE(record->ProcessGUIAction(6, 9, beyond.data(), true));
}

// The number is a level, stored as 100 times its square with the sign kept: -20 gives -(20 x 20) x
// 100 = -40000. Levels are limited to 100, so 5000 is stored as 1000000.
TEST_F(GuiActions, TheSympathyIsStoredAsItsClampedSquare) {
    const Bytes set = Body({{11}, Le32(3), Le32(-20)});
    EXPECT_TRUE(record->ProcessGUIAction(11, 9, set.data(), true));
    EXPECT_FLOAT_EQ(record->factionValues[3], -40000.0f);
    EXPECT_EQ(record->factionChangeReason[0], 6);
    // The same offset of 128 as for other reasons, so -20 is stored as 108.
    EXPECT_EQ(record->factionChangeReason[1], static_cast<std::uint8_t>(-20 + 128));
    const Bytes big = Body({{11}, Le32(3), Le32(5000)});
    EXPECT_TRUE(record->ProcessGUIAction(11, 9, big.data(), true));
    EXPECT_FLOAT_EQ(record->factionValues[3], 1000000.0f);
    const Bytes beyond = Body({{11}, Le32(record->factionValueCount), Le32(5)});
    EXPECT_FALSE(record->ProcessGUIAction(11, 9, beyond.data(), true));
}

TEST_F(GuiActions, TheHoloRequestAndTheReload) {
    // Bytes 1 and 2 and byte 4 pass into the request unchanged. Of byte 3 only the upper half
    // counts: 0x50 gives 5, and 0x00 gives 16 in place of 0.
    Bytes holo(21, 0);
    holo[0] = 9;
    holo[1] = 0x34;
    holo[2] = 0x12;
    holo[3] = 0x00;
    holo[4] = 7;
    EXPECT_TRUE(record->ProcessGUIAction(9, 21, holo.data(), false));
    holo[3] = 0x50;
    EXPECT_TRUE(record->ProcessGUIAction(9, 21, holo.data(), false));
    const std::vector<Bytes> requests = Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0], Body({Le32(4), Le32(Owner), {0x34, 0x12, 7, 16}}));
    EXPECT_EQ(requests[1][11], 5);

    const std::uint8_t reload[1] = {14};
    EXPECT_TRUE(record->ProcessGUIAction(14, 1, reload, false));
    EXPECT_EQ(Net(22).size(), 1u);
    // The reload is a message without a body, so its arrival is all that can be checked.
    EXPECT_TRUE(Net(22)[0].empty());
}

}  // namespace charguiactionstest
