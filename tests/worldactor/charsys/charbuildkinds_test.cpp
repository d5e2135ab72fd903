// Every build kind on the authority, from small tables of its own (plans, tools, parts,
// recipes, modifiers, implants, data items): the start of each kind and its end, the
// refusals with their texts, implanting asked for by another character, the forced
// start a client receives, the construction's quality sums, and a client that applies
// the recorded end of a construction.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "tests/worldactor/charsys/rulesfixture.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charbuild.h"
#include "worldactor/charsys/charcontainers.h"
#include "worldactor/charsys/cs_cmdl.h"
#include "worldactor/charsys/csrandom.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace buildkinds {

using charsystest::Role;

// These ids tie the rows SetUp writes to the items the tests place, so a new id needs a row there
// too. None may be 0, because TypeAt returns 0 for an empty slot.
constexpr std::uint16_t Tool15 = 800;       // construction tool, tech 50
constexpr std::uint16_t Plan = 801;         // plan row 803
constexpr std::uint16_t Made = 803;         // tech 30, six condition values, Flags bit 0
constexpr std::uint16_t PartA = 804, PartB = 805;
constexpr std::uint16_t ModTool = 806;      // mod bit 3, tech 10
constexpr std::uint16_t Moddable = 807;     // GfxMods bit 3
constexpr std::uint16_t WeaponModTool = 808;  // item modifier 900
constexpr std::uint16_t Weapon = 809;       // weapon row 1
constexpr std::uint16_t ImplantTool = 810;  // tech 50
constexpr std::uint16_t Implant = 811;      // tech 20, implant row 811 (slot kind 1, duration 100)
constexpr std::uint16_t RecipeTool = 812;   // tech 50
constexpr std::uint16_t Crafted = 813;      // the Recycle row 813's result, from 804 and 805
// The values are 0.3 of the BasePrice each row gets in SetUp: 10 gives 3, 70 gives 21 and 65 gives
// 19.5. Changing a price changes the counts the production case expects.
constexpr std::uint16_t Material = 814;     // Type 2, value 3
constexpr std::uint16_t RawA = 815, RawB = 816;  // values 21 and 19.5
constexpr std::uint16_t ResearchTool = 819;
constexpr std::uint16_t Medium = 820;
constexpr std::uint16_t DataMedium = 822;
constexpr std::uint16_t DeepImplant = 824;  // tech 40
constexpr std::uint16_t OtherImplant = 825;
constexpr std::uint16_t TimelessImplant = 826;  // implant row 826, duration -100
constexpr std::uint16_t PlainTech = 827;        // tech 0, Flags bit 0
constexpr std::uint16_t GroupItem = 830;    // trade group 1019, tech 80
constexpr std::uint16_t Blueprint = 831;    // tech 20: two parts
constexpr std::uint16_t DataItem = 1400;    // tech 20
constexpr std::uint16_t Part0 = 1410, Part1 = 1411;
constexpr std::uint16_t Leftover = 1501, Researched = 1507;
// SetUp writes -(k + 1) as Value1 for the entry at index k, so the order of this array fixes which
// id has which kind: 840 is -1 and 844 is -5.
constexpr std::uint16_t SupplyIds[5] = {840, 841, 842, 843, 844};  // kinds -1 to -5

// Holds the tables, the helpers that lay out a character's slots and the shape of a table-driven
// case. Cases work on the fixture's record: Ready prepares it, Put and Carry fill it, StartBuild
// begins a build and Finish runs it to its end.
class BuildKinds : public rulestest::Fixture {
protected:
    void SetUp() override {
        rulestest::Fixture::SetUp();
        // Rows are filled by position, so the field order here must match the lists below.
        struct Row {
            int id, type, tech, flags, value1, gfx, qualifier, price, group;
        };
        // What Value1 means depends on the item's type: for Plan it is plan row 803, for ModTool
        // bit 3, for WeaponModTool modifier row 900, for the implants their implant row.
        // Moddable's GfxMods of 8 is 1 << 3, the bit ModTool asks for. Made's qualifier of 63 has
        // six bits set, matching its six condition values.
        std::vector<Row> rows = {
            {Tool15, 15, 50, 0, 0, 0, 0, 0, 0},        {Plan, 8, 0, 0, 803, 0, 0, 0, 0},
            {Made, 0, 30, 1, 0, 0, 63, 0, 0},          {PartA, 0, 0, 0, 0, 0, 0, 0, 0},
            {PartB, 0, 0, 0, 0, 0, 0, 0, 0},           {ModTool, 7, 10, 0, 3, 0, 0, 0, 0},
            {Moddable, 0, 0, 0, 0, 8, 0, 0, 0},        {WeaponModTool, 6, 10, 0, 900, 0, 0, 0, 0},
            {Weapon, 1, 0, 0, 1, 0, 0, 0, 0},          {ImplantTool, 17, 50, 0, 0, 0, 0, 0, 0},
            {Implant, 4, 20, 0, 811, 0, 0, 0, 0},      {2300, 4, 0, 0, 2300, 0, 0, 0, 0},
            {RecipeTool, 13, 50, 0, 0, 0, 0, 0, 0},    {Crafted, 0, 10, 0, 0, 0, 0, 0, 0},
            {Material, 2, 0, 1, 0, 0, 0, 10, 0},       {RawA, 0, 0, 0, 0, 0, 0, 70, 0},
            {RawB, 0, 0, 0, 0, 0, 0, 65, 0},           {ResearchTool, 16, 50, 0, 0, 0, 0, 0, 0},
            {Medium, 14, 0, 0, 0, 0, 0, 0, 0},         {DataMedium, 24, 0, 0, 0, 0, 0, 0, 0},
            {DeepImplant, 4, 40, 0, 811, 0, 0, 0, 0},  {OtherImplant, 4, 0, 0, 825, 0, 0, 0, 0},
            {GroupItem, 0, 80, 0, 0, 0, 0, 0, 1019},   {Blueprint, 0, 20, 0, 0, 0, 0, 0, 0},
            {DataItem, 0, 20, 0, 0, 0, 0, 0, 0},       {Part0, 0, 0, 0, 0, 0, 0, 0, 0},
            {Part1, 0, 0, 0, 0, 0, 0, 0, 0},           {Leftover, 0, 0, 0, 0, 0, 7, 0, 0},
            {Researched, 8, 0, 0, 0, 0, 0, 0, 0},     {TimelessImplant, 4, 20, 0, 826, 0, 0, 0, 0},
            {PlainTech, 0, 0, 1, 0, 0, 0, 0, 0},
        };
        for (int k = 0; k < 5; ++k) rows.push_back({SupplyIds[k], 2, 0, 0, -(k + 1), 0, 0, 0, 0});
        std::vector<testfiles::DefinitionRow> items;
        for (const Row& r : rows)
            items.push_back({{"EntryId", std::to_string(r.id)},
                             {"Type", std::to_string(r.type)},
                             {"TechLevel", std::to_string(r.tech)},
                             {"Flags", std::to_string(r.flags)},
                             {"Value1", std::to_string(r.value1)},
                             {"GfxMods", std::to_string(r.gfx)},
                             {"ItemQualifier", std::to_string(r.qualifier)},
                             {"BasePrice", std::to_string(r.price)},
                             {"TraderGroupId", std::to_string(r.group)},
                             {"Weight", "1"}});
        Write("Items.csv", items);
        Write("ItemPlans.csv", {{{"EntryId", "803"}, {"TargetItemId", "803"}, {"BuildTime", "50"}}});
        // Both parts carry QualifierId 1, so both count towards category 1 of the result. The
        // quality test relies on this when it expects only that category to differ from the rest.
        Write("ItemPlanItems.csv", {{{"EntryId", "803"}, {"ItemId", "804"}, {"QualifierId", "1"}},
                                    {{"EntryId", "803"}, {"ItemId", "805"}, {"QualifierId", "1"}}});
        // The list of ids holds a comma, so it is quoted to stay one CSV field.
        Write("Recycle.csv", {{{"EntryId", "813"}, {"ResultItemId", "813"}, {"BuildTime", "40"}, {"ItemIds", "\"{804, 805}\""}}});
        Write("ItemModifiers.csv", {{{"EntryId", "900"}, {"ItemType", "0"}}});
        // Qualifier 0 turns a condition of 100 into 100 x 1 + 10 = 110, while qualifier 101 adds 0
        // and scales by 1, so it changes nothing.
        Write("ItemModifierQualifiers.csv",
              {{{"EntryId", "900"}, {"QualifierId", "0"}, {"QualifierAdd", "10"}, {"QualifierScale", "1"}},
               {{"EntryId", "900"}, {"QualifierId", "101"}, {"QualifierAdd", "0"}, {"QualifierScale", "1"}}});
        Write("Weapons.csv", {{{"EntryId", "1"}}});
        // Rows 811, 825 and 826 share Type 1, so implants of different ids can compete for the
        // same slots. Row 2300 has Type 6 and stays out of that contest. Items 811 and 824 both
        // point to row 811.
        Write("Implants.csv", {{{"EntryId", "811"}, {"Duration", "100"}, {"Type", "1"}},
                               {{"EntryId", "825"}, {"Duration", "100"}, {"Type", "1"}},
                               {{"EntryId", "826"}, {"Duration", "-100"}, {"Type", "1"}},
                               {{"EntryId", "2300"}, {"Duration", "100"}, {"Type", "6"}}});
    }
    // Starts each case from a prepared character, so cases in a loop don't depend on each other.
    // Make comes first because the lines after it change record. With supplies false the character
    // carries none of the five supply items, which the supply refusals and the remote implanting
    // cases need.
    void Ready(Role role, bool supplies = true) {
        Make(role);
        // The highest sub-skill set below is 36, so 40 entries cover it. A longer list is left as
        // it is, and the count is raised to match but never lowered.
        if (record->subSkills.size() < 40) record->subSkills.resize(40);
        record->subSkillCount = std::max(record->subSkillCount, 40);
        // Cases that need a weaker skill lower it after Ready, since this line sets it again on
        // each call.
        for (int s : {15, 16, 34, 35, 36}) record->subSkills[static_cast<std::size_t>(s)].value = 60.0f;
        if (!supplies) return;
        for (std::uint16_t id : SupplyIds) {
            CS_BASEITEMDATA* item = CS_BASEITEMDATA::CreateNewItem(&context, id, 0.0f, 100.0f, 0);
            ASSERT_NE(item, nullptr);
            item->SetLoad(50);
            // An index equal to the current count appends the item behind those already carried.
            ASSERT_TRUE(record->PutInventoryItem(record->inventoryCount, 255, 255, item, true));
        }
    }
    // Writes straight into the gear array, with no move rules and no release of an item already
    // there, so the slot should be empty. The helpers return void because ASSERT needs it; a
    // failed ASSERT leaves only the helper, and the test body goes on.
    void Put(std::int32_t slot, CS_BASEITEMDATA* item) {
        ASSERT_NE(item, nullptr);
        record->gear[static_cast<std::size_t>(slot)] = item;
    }
    void Carry(CS_BASEITEMDATA* item) { ASSERT_TRUE(record->PutInventoryItem(record->inventoryCount, 255, 255, item, true)); }
    // Makes an item with one special entry: kind, total length, a four-byte value and, if extra is
    // given, one more byte. Special(Part1, KindPart, 831, 1) gives kind, 7, 0x3F, 0x03, 0, 0, 1 on
    // a little-endian machine. The default of -1 means no extra byte, because 0 is a real part
    // index.
    CS_BASEITEMDATA* Special(std::uint16_t type, std::uint8_t kind, std::int32_t value, int extra = -1) {
        CS_BASEITEMDATA* item = Item(type, {128, 128});
        std::uint8_t entry[7] = {kind, static_cast<std::uint8_t>(extra >= 0 ? 7 : 6)};
        // The value starts at offset 2 and is copied in the host's byte order; the data research
        // case reads it back from the same offset.
        std::memcpy(entry + 2, &value, 4);
        if (extra >= 0) entry[6] = static_cast<std::uint8_t>(extra);
        item->SetSpecial(kind, entry);
        return item;
    }
    // An empty slot gives 0, so comparing with 0 checks that a slot is empty without touching a
    // null pointer.
    std::uint16_t TypeAt(std::int32_t slot) const {
        const CS_BASEITEMDATA* item = record->gear[static_cast<std::size_t>(slot)];
        return item ? item->GetType() : 0;
    }
    // Looks at the item type only, not at position, stack or condition, and skips entries without
    // an item.
    bool Carries(std::uint16_t type) const {
        for (const CS_INVENTRY& e : record->inventory)
            if (e.item && e.item->GetType() == type) return true;
        return false;
    }
    // Passes one second more than the whole duration, so a single step reaches the end of the
    // build, then checks that the build is over. It suits the offline and server roles only: a
    // client keeps its build running until the server's end arrives.
    void Finish() {
        record->ApplyActivity(15, record->buildDuration + 1.0f);
        ASSERT_EQ(record->buildType, 0);
    }
    // Each kind's work items (gear slot -> item), what starts it, and the end it comes to.
    struct Kind {
        const char* name;
        std::function<void()> setUp;
        // The argument for StartBuild: 0 for work at the work slots, or an implant slot for
        // implanting and removal. The next three fields are what the record must hold after the
        // start.
        std::int32_t slot;
        std::uint8_t type;
        std::uint16_t target;
        // Its meaning changes with the kind: the quality bonus for a construction, slot 13 of the
        // item worked on for modification, production and data research, recipe row 813 for
        // crafting, the sample's type for research, and 0 for implants.
        std::uint16_t extra;
        float time;  // < 0: rolled, not checked
        // Runs after the build has ended and checks slots, items and conditions. An ASSERT inside
        // it leaves only this function, so the slot checks after it still run.
        std::function<void()> finished;
    };
};

TEST_F(BuildKinds, EveryKindStartsByItsRuleAndEndsWithItsResult) {
    // The functions capture this and not any item, because Ready runs again for every kind. They
    // must create their items when called, after Ready has prepared the record.
    const Kind kinds[] = {
        {"construction from a plan, its parts fetched",
         [this] {
             Put(12, Item(Plan));
             Put(13, Item(Tool15));
             // The parts are carried and not laid out, so the start has to fetch them; afterwards
             // they must be gone from slots 14 and 15.
             Carry(Item(PartA, {100, 100}));
             Carry(Item(PartB, {200, 200}));
         },
         0, 1, 12, 5, -1.0f,
         [this] {
             EXPECT_EQ(TypeAt(24), Made);
             EXPECT_EQ(record->gear[24]->GetConditionCount(), 6);
             EXPECT_EQ(TypeAt(13), Tool15) << "the tool is kept";
             EXPECT_EQ(TypeAt(12), Leftover) << "1501 where the consumed plan lay";
             EXPECT_EQ(TypeAt(14), 0);
             EXPECT_EQ(TypeAt(15), 0);
         }},
        {"mod installation",
         [this] {
             Put(12, Item(ModTool));
             Put(13, CS_BASEITEMDATA::CreateNewItem(&context, Moddable, 0.0f, 100.0f, 0));
         },
         0, 2, 12, 13, 100.0f,
         [this] {
             ASSERT_EQ(TypeAt(24), Moddable);
             // ModTool's Value1 of 3 names bit 3, so the mask is 1 << 3 = 8.
             EXPECT_EQ(record->gear[24]->GetModBits() & 8, 8);
             EXPECT_EQ(TypeAt(12), 0) << "the tool is used up";
         }},
        {"weapon modification",
         [this] {
             Put(12, Item(WeaponModTool));
             Put(13, Item(Weapon, {100, 150}));
         },
         0, 3, 12, 13, -1.0f,
         [this] {
             ASSERT_EQ(TypeAt(24), Weapon);
             EXPECT_EQ(record->gear[24]->GetCondition(0), 110) << "100 x 1 + 10";
             EXPECT_EQ(TypeAt(12), 0);
         }},
        {"implanting from work slot 12, the tool fetched",
         [this] {
             // Only the implant is laid out; the tool comes from the inventory and stays in slot
             // 13 afterwards. The expected time is 1.4 x the row's duration of 100 x 0.1 = 14
             // seconds.
             Put(12, Item(Implant));
             Carry(Item(ImplantTool));
         },
         26, 4, 26, 0, 1.4f * 100.0f * 0.1f,
         [this] {
             EXPECT_EQ(TypeAt(26), Implant);
             EXPECT_EQ(TypeAt(12), 0);
             EXPECT_EQ(TypeAt(13), ImplantTool) << "the implant tool is kept";
         }},
        {"implant removal",
         [this] {
             // The implant is worn in slot 27, the slot passed to StartBuild. PartA has no role in
             // the removal and shows what happens to items left in the work slots. The time is 1.3
             // x 100 x 0.05 = 6.5 seconds.
             Put(27, Item(Implant, {100, 200}));
             Put(14, Item(PartA));
         },
         27, 5, 27, 0, 1.3f * 100.0f * 0.05f,
         [this] {
             EXPECT_EQ(TypeAt(27), 0);
             EXPECT_TRUE(Carries(Implant));
             EXPECT_TRUE(Carries(PartA)) << "the work items went back first";
             // The inventory position isn't fixed, so the implant is searched for by type. Its
             // first condition falls from 100 to 90. The loop checks nothing if no implant is
             // found, which is why Carries is checked before it.
             for (const CS_INVENTRY& e : record->inventory)
                 if (e.item && e.item->GetType() == Implant) {
                     EXPECT_EQ(e.item->GetCondition(0), 90);
                 }
         }},
        {"recipe crafting",
         [this] {
             Put(12, Item(RecipeTool));
             Put(13, Item(PartA));
             Put(14, Item(PartB));
             // Recipe 813 takes only 804 and 805, so this weapon is surplus and must end up in the
             // inventory.
             Put(15, Item(Weapon, {1, 1}));
         },
         0, 6, 12, 813, 12.0f,
         [this] {
             EXPECT_EQ(TypeAt(24), Crafted);
             EXPECT_EQ(TypeAt(12), RecipeTool);
             EXPECT_EQ(TypeAt(13), 0);
             EXPECT_EQ(TypeAt(14), 0);
             EXPECT_TRUE(Carries(Weapon)) << "not used: returned";
         }},
        {"production: value 3 (g = 15) from materials worth 40.5 makes 2",
         [this] {
             // RawA and RawB are worth 21 + 19.5 = 40.5, which holds two whole amounts of 15, so
             // the stack is 2. The time is 2 to the power 1.2, times 15, about 34.5 seconds. The
             // sample in slot 13 is copied and not consumed.
             Put(12, Item(RecipeTool));
             Put(13, Item(Material, {255, 0, 255}));
             Put(14, Item(RawA, {255, 0, 255}));
             Put(15, Item(RawB, {255, 0, 255}));
         },
         0, 13, 12, 13, static_cast<float>(std::pow(2.0, 1.2) * 15.0),
         [this] {
             ASSERT_EQ(TypeAt(24), Material);
             EXPECT_EQ(record->gear[24]->GetStackCount(), 2);
             EXPECT_EQ(TypeAt(12), RecipeTool);
             EXPECT_EQ(TypeAt(13), Material);
             EXPECT_EQ(TypeAt(14), 0) << "the raw materials are used up";
         }},
        {"research",
         [this] {
             Put(12, Item(ResearchTool, {150, 150}));
             Put(13, Item(Medium));
             Put(14, Item(Made));
         },
         0, 8, 12, Made, 154.0f,
         [this] {
             ASSERT_EQ(TypeAt(24), Researched);
             // The result is a general researched item; the special entry alone tells which item
             // was studied. A later construction finds its target through it.
             EXPECT_EQ(charbuild::SpecialValue(record->gear[24], charbuild::KindItemId), Made);
             EXPECT_EQ(TypeAt(13), 0) << "the blank medium is used up";
             EXPECT_EQ(TypeAt(12), ResearchTool);
             EXPECT_EQ(TypeAt(14), Made);
         }},
        {"data research",
         [this] {
             Put(12, Item(ResearchTool));
             Put(13, Special(DataItem, charbuild::KindPart, 0, 5));
             Put(14, Item(DataMedium));
         },
         0, 10, 12, 13, 154.0f,
         [this] {
             // The part made is rolled, so the test accepts any of the five ids from 1410 to 1414
             // and then checks that the special entry agrees with it. Index 3, for example, must
             // come with type 1413.
             const std::uint16_t made = TypeAt(24);
             EXPECT_GE(made, Part0);
             EXPECT_LE(made, Part0 + 4);
             const std::uint8_t* entry = record->gear[24] ? record->gear[24]->FindSpecial(charbuild::KindPart) : nullptr;
             ASSERT_NE(entry, nullptr);
             std::int32_t named = 0;
             // The value sits at offset 2 of a byte array and may not be aligned for an int, so it
             // is copied out and not read through a cast pointer.
             std::memcpy(&named, entry + 2, 4);
             EXPECT_EQ(named, GroupItem);
             EXPECT_EQ(entry[6], made - Part0);
             EXPECT_EQ(TypeAt(14), 0) << "the data medium is used up";
             EXPECT_EQ(TypeAt(13), DataItem);
         }},
        {"blueprint part assembly",
         [this] {
             Put(12, Item(Tool15));
             // A part belongs to a blueprint through the value in its special entry, and its index
             // is the extra byte. At tech 20 the blueprint needs indices 0 and 1, so the part with
             // index 2 below is surplus.
             Put(13, Special(Part0, charbuild::KindPart, Blueprint, 0));
             Put(14, Special(Part1, charbuild::KindPart, Blueprint, 1));
             Put(15, Special(Part1, charbuild::KindPart, Blueprint, 2));
         },
         0, 11, 12, 5, -1.0f,
         [this] {
             EXPECT_EQ(TypeAt(24), Blueprint);
             EXPECT_EQ(TypeAt(12), Tool15);
             EXPECT_EQ(TypeAt(13), 0);
             EXPECT_EQ(TypeAt(14), 0);
             EXPECT_TRUE(Carries(Part1)) << "the part of a higher index went back";
         }},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        Ready(Role::Offline);
        // The sequence makes the rolls repeatable. It is declared before the scope that refers to
        // it, so the scope is destroyed first.
        CS_SEQUENCERANDOM rolls({5});
        CS_RANDOMSCOPE scope(rolls);
        k.setUp();
        ASSERT_TRUE(record->StartBuild(k.slot));
        EXPECT_EQ(record->buildType, k.type);
        EXPECT_EQ(record->buildTarget, k.target);
        EXPECT_EQ(record->buildExtra, k.extra);
        if (k.time >= 0.0f) {
            EXPECT_NEAR(record->buildDuration, k.time, 1e-3);
        }
        // Two seconds is the shortest build time, so this also bounds the kinds whose rolled time
        // isn't compared.
        EXPECT_GE(record->buildDuration, 2.0f);
        // All work slots and the result slot 24 are blocked while a build runs, whichever kind it
        // is, so no item can change under it. The second loop goes on to 38 to cover the implant
        // slots too.
        for (std::int32_t s = 12; s <= 24; ++s) EXPECT_EQ(record->gearBlocked[static_cast<std::size_t>(s)], 1) << s;
        EXPECT_FALSE(record->StartBuild(0)) << "one build at a time";
        Finish();
        k.finished();
        for (std::int32_t s = 12; s <= 38; ++s) EXPECT_EQ(record->gearBlocked[static_cast<std::size_t>(s)], 0) << s;
    }
}

// Runs as the server so that the texts are sent and can be collected. Each refusal must give
// exactly the listed texts in that order, start nothing and leave the work slots unblocked.
TEST_F(BuildKinds, StartRefusalsShowTheirTexts) {
    const struct {
        const char* name;
        std::function<void()> setUp;
        std::int32_t slot;
        std::vector<std::uint16_t> texts;
    } cases[] = {
        {"a plan without a construction tool", [this] { Put(12, Item(Plan)); }, 0, {43}},
        {"a plan whose part is nowhere",
         [this] {
             Put(12, Item(Plan));
             Put(13, Item(Tool15));
             Put(14, Item(PartA));
         },
         0, {51}},
        {"full upgrade slots end the scan: the later tool is not tried",
         [this] {
             // The item comes from raw record bytes, as its upgrade slots must already be full.
             // The record opens with the type id, low byte first: 807 gives 0x27, 0x03.
             const std::uint8_t bytes[] = {Moddable & 0xFF, Moddable >> 8, 0x40, 2, 2, 1, 0, 2, 0};
             Put(12, Item(ModTool));
             Put(13, CS_BASEITEMDATA::CreateFromRecord(&context, bytes, sizeof bytes));
             // If the scan went on past the full item, this tool would be tried as well; text 66
             // alone shows that it stopped.
             Put(14, Item(RecipeTool));
         },
         0, {66}},
        {"a mod the item cannot take", [this] {
             Put(12, Item(ModTool));
             // PartA's GfxMods is 0, so the bit the tool asks for isn't set.
             Put(13, Item(PartA));
         }, 0, {67}},
        {"an implant without a tool outside slot 32",
         [this] { Put(12, Item(Implant)); }, 26, {44}},
        {"an implant type worn already",
         [this] {
             Put(12, Item(Implant));
             Put(13, Item(ImplantTool));
             // The worn implant is in slot 27 while the request is for slot 26, so the refusal
             // goes by the implant and not by the slot being occupied.
             Put(27, Item(Implant));
         },
         26, {71}},
        {"research without a medium",
         [this] {
             Put(12, Item(ResearchTool));
             Put(13, Item(Made));
         },
         0, {58}},
        {"research of what cannot be researched",
         [this] {
             Put(12, Item(ResearchTool));
             Put(13, Item(Medium));
             // PartA and PlainTech differ in their rows only in Flags bit 0. PlainTech can be
             // researched in a later test, so it is this bit that decides, not the tech level of
             // 0.
             Put(14, Item(PartA));
         },
         0, {76}},
        {"blueprint parts of two targets",
         [this] {
             Put(12, Item(Tool15));
             Put(13, Special(Part0, charbuild::KindPart, Blueprint, 0));
             Put(14, Special(Part1, charbuild::KindPart, Made, 1));
         },
         0, {142, 83}},
        {"a missing blueprint part",
         [this] {
             Put(12, Item(Tool15));
             Put(13, Special(Part0, charbuild::KindPart, Blueprint, 0));
         },
         0, {143, 83}},
        {"production from materials worth too little",
         [this] {
             Put(12, Item(RecipeTool));
             Put(13, Item(Material, {255, 0, 255}));
             // PartA has a BasePrice of 0 and so adds no worth, however good its condition is.
             Put(14, Item(PartA, {255, 0, 255}));
         },
         0, {407}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ready(Role::Server);
        c.setUp();
        EXPECT_FALSE(record->StartBuild(c.slot));
        EXPECT_EQ(record->buildType, 0);
        EXPECT_EQ(TextsSent(), c.texts);
        EXPECT_EQ(record->gearBlocked[12], 0);
    }
}

TEST_F(BuildKinds, SuppliesAndTheFreeImplantsRules) {
    // Research at tech 30 needs supplies of level 1 (kind -2); without them text 144.
    Ready(Role::Server, false);
    // Tool, medium and sample are all in place and the skills are high enough, so the missing
    // supply is the only thing left to refuse.
    Put(12, Item(ResearchTool));
    Put(13, Item(Medium));
    Put(14, Item(Made));
    EXPECT_FALSE(record->StartBuild(0));
    EXPECT_EQ(TextsSent(), (std::vector<std::uint16_t>{144}));
    // The free implant goes in without a tool and without the sub-skill; its time is 4000 s.
    Ready(Role::Offline, false);
    // Ready has just set this sub-skill to 60, so it must be cleared after that call for the case
    // to show that the skill isn't asked for.
    record->subSkills[36].value = 0.0f;
    Put(12, Item(2300));
    ASSERT_TRUE(record->StartBuild(32));
    EXPECT_EQ(record->buildType, 4);
    EXPECT_EQ(record->buildTarget, 32);
    EXPECT_FLOAT_EQ(record->buildDuration, 4000.0f);
    EXPECT_EQ(record->gearBlocked[32], 1);
}

TEST_F(BuildKinds, DataThatWouldBreakARuleLeavesASafeBuild) {
    // A negative duration takes the shortest time.
    Ready(Role::Offline);
    // By the usual sum the time would be 1.4 x -100 x 0.1 = -14 seconds, which the lower limit of
    // 2 replaces.
    Put(12, Item(TimelessImplant, {100, 200}));
    Put(13, Item(ImplantTool));
    ASSERT_TRUE(record->StartBuild(26));
    EXPECT_FLOAT_EQ(record->buildDuration, 2.0f);
    // Research of tech level 0: no failure roll divides by it.
    Ready(Role::Offline);
    CS_SEQUENCERANDOM rolls({0});
    CS_RANDOMSCOPE scope(rolls);
    Put(12, Item(ResearchTool));
    Put(13, Item(Medium));
    Put(14, Item(PlainTech));
    ASSERT_TRUE(record->StartBuild(0));
    EXPECT_EQ(record->buildType, 8);
    // Full quality is set without a roll, which the draw count of 0 below confirms.
    EXPECT_EQ(record->buildQuality, 255);
    EXPECT_FLOAT_EQ(record->buildDuration, 14.0f);
    EXPECT_EQ(rolls.Draws(), 0u);
}

// Each category starts with 2 x the build's result, and a part adds its condition to its own
// category. The mean, plus the bonus, sets the two end conditions, while conditions 1 to 4 show
// the categories. Both parts lie in category 1.
TEST_F(BuildKinds, TheConstructionQualityIsTheMeanOfItsCategoriesPlusTheBonus) {
    const struct {
        std::uint8_t result;
        std::uint16_t bonus;
        std::uint8_t a, b;
        std::uint8_t category, ends;
    } cases[] = {
        // 8 x 300 + 100 + 200 = 2700 over 18 = 150; category 1: 600 x 230 / (4 x 255).
        {150, 0, 100, 200, 135, 255},
        // (7 x 80 + 160) / 18 + 2 = 42; ends min(2.5 x 42, 255).
        {40, 2, 20, 60, 36, 105},
    };
    for (const auto& c : cases) {
        Ready(Role::Offline);
        CS_SEQUENCERANDOM rolls({5});
        CS_RANDOMSCOPE scope(rolls);
        Put(12, Item(Plan));
        Put(13, Item(Tool15));
        Put(14, Item(PartA, {c.a, c.a}));
        Put(15, Item(PartB, {c.b, c.b}));
        ASSERT_TRUE(record->StartBuild(0));
        // Quality and bonus are replaced after the start, which sets both, and before the end,
        // which uses them. This makes the sums independent of the rolls.
        record->buildQuality = c.result;
        record->buildExtra = c.bonus;
        Finish();
        const CS_BASEITEMDATA* made = record->gear[24];
        ASSERT_NE(made, nullptr);
        ASSERT_EQ(made->GetConditionCount(), 6);
        EXPECT_EQ(made->GetCondition(1), c.category);
        EXPECT_EQ(made->GetCondition(0), c.ends);
        EXPECT_EQ(made->GetCondition(5), c.ends);
        // The other categories hold only their start: 2 x result over 2.
        EXPECT_EQ(made->GetCondition(2), c.result * 2 * 230 / (2 * 255));
    }
}

// A quality of 0 makes the construction fail, and a roll at the end then decides the loss: 50
// keeps the plan, 3 turns it into item 1501. Tool and parts stay in both cases.
TEST_F(BuildKinds, AFailedConstructionKeepsEverythingOrLosesOnlyThePlan) {
    const struct {
        std::int32_t roll;
        std::uint16_t text;
        bool planLost;
    } cases[] = {{50, 72, false}, {3, 73, true}};
    for (const auto& c : cases) {
        Ready(Role::Server);
        CS_SEQUENCERANDOM rolls({5});
        CS_RANDOMSCOPE scope(rolls);
        Put(12, Item(Plan, {77, 77}));
        Put(13, Item(Tool15));
        Put(14, Item(PartA));
        Put(15, Item(PartB));
        ASSERT_TRUE(record->StartBuild(0));
        record->buildQuality = 0;
        // A second sequence is installed only now, so the start still draws from the first one and
        // this roll serves the end alone.
        CS_SEQUENCERANDOM fail({c.roll});
        CS_RANDOMSCOPE failScope(fail);
        // Clears whatever the start sent, so the comparison below sees only the text of the
        // failure.
        sender.sent.clear();
        Finish();
        EXPECT_EQ(TextsSent(), (std::vector<std::uint16_t>{c.text}));
        EXPECT_EQ(TypeAt(24), 0) << "no result";
        EXPECT_EQ(TypeAt(13), Tool15);
        EXPECT_EQ(TypeAt(14), PartA);
        EXPECT_EQ(TypeAt(15), PartB);
        if (c.planLost) {
            ASSERT_EQ(TypeAt(12), Leftover) << "1501 from the plan, in its slot";
            // Made with the plan's condition as its base: 77 and up to 77 / 8 more.
            EXPECT_GE(record->gear[12]->GetCondition(0), 77);
            EXPECT_LE(record->gear[12]->GetCondition(0), 77 + 9);
        } else {
            EXPECT_EQ(TypeAt(12), Plan);
            // The remaining work slots and the result slot are searched too, since a leftover
            // could have been put somewhere other than slot 12.
            for (std::int32_t s = 16; s <= 24; ++s) EXPECT_EQ(TypeAt(s), 0) << "no 1501";
        }
    }
}

TEST_F(BuildKinds, AResearchedItemServesAsThePlanOfALaterConstruction) {
    Ready(Role::Offline);
    CS_SEQUENCERANDOM rolls({5});
    CS_RANDOMSCOPE scope(rolls);
    Put(12, Item(ResearchTool));
    Put(13, Item(Medium));
    Put(14, Item(Made));
    ASSERT_TRUE(record->StartBuild(0));
    Finish();
    ASSERT_EQ(TypeAt(24), Researched);
    // The result is taken out by pointer first, then the research tool and the sample are sent
    // back. Without that, the Put calls below would write over the items still in slots 12 and 14.
    CS_BASEITEMDATA* plan = record->TakeGearItem(24);
    ASSERT_NE(plan, nullptr);
    record->ReturnWorkSlotItems(nullptr);
    // This item's row has a Value1 of 0, unlike Plan with its 803, so the target can come only
    // from the special entry written by the research.
    Put(12, plan);
    Put(13, Item(Tool15));
    Put(14, Item(PartA));
    Put(15, Item(PartB));
    ASSERT_TRUE(record->StartBuild(0));
    EXPECT_EQ(record->buildType, 1);
    // A plan through its researched id takes t x 20 before the roll; q's time factor is
    // 1.2 x (255 - 8) / 255 without skill factors.
    EXPECT_NEAR(record->buildDuration, 30.0f * 20.0f * 1.2f * 247.0f / 255.0f, 1e-2);
    Finish();
    EXPECT_EQ(TypeAt(24), Made);
}

// The skill that counts is the requester's, passed as an argument; the character's own is 60 from
// Ready in every case, yet a passed 10 is refused. The outcome is the returned code, with 65
// meaning started.
TEST_F(BuildKinds, RemoteImplantingAnswersTheRequesterWithItsCodes) {
    const struct {
        const char* name;
        std::function<void()> setUp;
        float skill;
        std::int32_t code;
    } cases[] = {
        {"a build runs", [this] { record->buildType = 7; }, 60.0f, 59},
        {"no implant", [this] { Put(12, Item(PartA)); }, 60.0f, 60},
        {"worn already",
         [this] {
             Put(12, Item(Implant));
             Put(28, Item(Implant));
         },
         60.0f, 0},
        {"the requester's skill is short", [this] { Put(12, Item(Implant)); }, 10.0f, 55},
        {"no supplies for tech 40", [this] { Put(12, Item(DeepImplant)); }, 60.0f, 146},
        {"every slot of its kind taken",
         [this] {
             Put(12, Item(Implant));
             // OtherImplant has a different row but the same Type, so the answer isn't that the
             // implant is worn already but that slots 26 to 29 are all taken.
             for (std::int32_t s = 26; s <= 29; ++s) Put(s, Item(OtherImplant));
         },
         60.0f, 61},
        {"the free implant", [this] { Put(12, Item(2300)); }, 60.0f, 64},
        {"started", [this] {
             Put(12, Item(Implant));
             Put(13, Item(PartA));
         }, 60.0f, 65},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Ready(Role::Server, false);
        c.setUp();
        // The value -1 can't be a tech level, so it shows whether the call wrote to its argument.
        std::int32_t tech = -1;
        EXPECT_EQ(record->StartRemoteImplanting(c.skill, 0.4f, tech), c.code);
        if (c.code != 65) {
            EXPECT_EQ(tech, -1) << "written only when the build starts";
            EXPECT_TRUE(list->OfType({listcommands::ForceStartBuild}).empty());
            continue;
        }
        EXPECT_EQ(tech, 20);
        EXPECT_EQ(record->buildType, 9);
        EXPECT_EQ(record->buildTarget, 26);
        // The second argument shortens the time: (1.4 - 0.4) x 100 x 0.1 = 10 seconds, against 14
        // in the character's own implanting.
        EXPECT_NEAR(record->buildDuration, (1.4f - 0.4f) * 100.0f * 0.1f, 1e-4);
        EXPECT_EQ(TypeAt(13), 0) << "the other work items went back";
        const auto forced = list->OfType({listcommands::ForceStartBuild});
        ASSERT_EQ(forced.size(), 1u);
        // Byte 0 is the low byte of the target slot and byte 6 the build type, in the seven-byte
        // layout the next test builds by hand.
        EXPECT_EQ(forced[0].bytes[0], 26);
        EXPECT_EQ(forced[0].bytes[6], 9);
        Finish();
        EXPECT_EQ(TypeAt(26), Implant);
    }
}

TEST_F(BuildKinds, AForcedStartIsTakenOnlyForImplantingOnAnImplantSlot) {
    // Builds the command: the slot in two bytes, low byte first, the time as a float at offset 2
    // and the type at offset 6, seven bytes in all.
    auto bytes = [](std::uint16_t slot, float time, std::uint8_t type) {
        std::vector<std::uint8_t> out{static_cast<std::uint8_t>(slot & 0xFF), static_cast<std::uint8_t>(slot >> 8), 0, 0,
                                      0, 0, type};
        std::memcpy(out.data() + 2, &time, 4);
        return out;
    };
    const struct {
        const char* name;
        std::vector<std::uint8_t> command;
        bool running;
    } refused[] = {
        {"another type", bytes(26, 10.0f, 4), false},
        {"a work slot", bytes(12, 10.0f, 9), false},
        {"outside the gear", bytes(300, 10.0f, 9), false},
        {"not a number", bytes(26, std::nanf(""), 9), false},
        {"a negative time", bytes(26, -1.0f, 9), false},
        {"over a running build", bytes(26, 10.0f, 9), true},
        {"cut short", std::vector<std::uint8_t>{26, 0, 0}, false},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        Ready(Role::Client, false);
        // The implant is there in every refused case, so none of the refusals can be due to a
        // missing one.
        Put(12, Item(Implant));
        if (c.running) record->buildType = 7;
        // Read whole unless cut short; refused by the apply either way.
        EXPECT_EQ(charcmdtest::ApplyFields(*record, listcommands::ForceStartBuild, c.command.data(), c.command.size()),
                  c.command.size() == 7);
        EXPECT_EQ(record->buildType, c.running ? 7 : 0);
        EXPECT_EQ(record->gearBlocked[26], 0);
    }
    // Without an implant in the work slots the client asks the server to stop.
    Ready(Role::Client, false);
    const auto good = bytes(26, 10.0f, 9);
    // Called directly to see its own result; the command itself is well formed and fails only for
    // want of an implant. One message must go out to the server.
    EXPECT_FALSE(record->ApplyForceStartBuild(26, 10.0f, 9));
    EXPECT_EQ(Net(3).size(), 1u);
    EXPECT_EQ(record->buildType, 0);
    // With one, the build runs with the implant's slot blocked.
    Put(12, Item(Implant));
    ASSERT_TRUE(charcmdtest::ApplyFields(*record, listcommands::ForceStartBuild, good.data(), 7));
    EXPECT_EQ(record->buildType, 9);
    EXPECT_EQ(record->buildTarget, 26);
    EXPECT_FLOAT_EQ(record->buildTimeLeft, 10.0f);
    EXPECT_EQ(record->buildQuality, 128);
    EXPECT_EQ(record->gearBlocked[26], 1);
    // Twenty seconds is past the ten the build lasts, so only the client role keeps it from ending
    // here.
    record->ApplyActivity(15, 20.0f);
    EXPECT_EQ(record->buildType, 9) << "a client waits for the server's end";
}

TEST_F(BuildKinds, AClientFollowsImplantingAskedForByAnotherToTheWornImplant) {
    Ready(Role::Server, false);
    Put(12, Item(Implant, {100, 200}));
    // The copy is taken before the start, because the client must begin from the same state as the
    // server did.
    const std::vector<std::uint8_t> copy = record->gear[12]->Serialize();
    std::int32_t tech = 0;
    ASSERT_EQ(record->StartRemoteImplanting(60.0f, 0.4f, tech), 65);
    Finish();
    ASSERT_EQ(TypeAt(26), Implant);

    auto clientPlayer = std::make_unique<rulestest::WorldPlayer>(&context);
    // The role belongs to the context both characters share, so the server's part must be finished
    // before this switch.
    charsystest::SetRole(context, Role::Client);
    // The player is declared before the character that points to it and so outlives it.
    FULLCHARSYSTEM client(&context, clientPlayer.get());
    client.ClearGearAndInventory();
    client.gear[12] = CS_BASEITEMDATA::CreateFromRecord(&context, copy.data(), static_cast<std::int32_t>(copy.size()));
    // Replays what the server recorded; the client's own clock isn't advanced, so the end it
    // reaches comes from the commands alone.
    list->ApplyTo(client);
    EXPECT_EQ(client.buildType, 0);
    ASSERT_NE(client.gear[26], nullptr);
    EXPECT_EQ(client.gear[26]->Serialize(), record->gear[26]->Serialize());
    EXPECT_EQ(client.gear[12], nullptr) << "the implant left the work slot";
    for (std::int32_t s = 12; s <= 38; ++s) EXPECT_EQ(client.gearBlocked[static_cast<std::size_t>(s)], 0) << s;
    client.ClearGearAndInventory();
}

TEST_F(BuildKinds, AClientApplyingTheRecordedEndOfAConstructionEndsEqual) {
    Ready(Role::Server);
    CS_SEQUENCERANDOM rolls({5});
    CS_RANDOMSCOPE scope(rolls);
    Put(12, Item(Plan));
    Put(13, Item(Tool15));
    Put(14, Item(PartA, {100, 100}));
    Put(15, Item(PartB, {200, 200}));
    // This weapon isn't one of the plan's parts. It makes the comparison cover what happens to
    // surplus items as well.
    Put(16, Item(Weapon, {9, 9}));
    // Gear and inventory are both copied before the start. The supplies carried from Ready are
    // included, so that commands naming inventory entries meet the same contents on the client.
    std::vector<std::vector<std::uint8_t>> copies;
    for (std::int32_t s = 12; s <= 16; ++s) copies.push_back(record->gear[static_cast<std::size_t>(s)]->Serialize());
    std::vector<std::vector<std::uint8_t>> carried;
    for (const CS_INVENTRY& e : record->inventory) carried.push_back(e.item->Serialize());
    ASSERT_TRUE(record->StartBuildAndTell(0));
    Finish();
    ASSERT_EQ(list->OfType({listcommands::EndBuild}).size(), 1u);

    auto clientPlayer = std::make_unique<rulestest::WorldPlayer>(&context);
    charsystest::SetRole(context, Role::Client);
    FULLCHARSYSTEM client(&context, clientPlayer.get());
    client.ClearGearAndInventory();
    for (std::int32_t s = 12; s <= 16; ++s) {
        const auto& bytes = copies[static_cast<std::size_t>(s - 12)];
        client.gear[static_cast<std::size_t>(s)] =
            CS_BASEITEMDATA::CreateFromRecord(&context, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    }
    // Appending in the recorded order gives each item the same position as on the server.
    for (const auto& bytes : carried)
        ASSERT_TRUE(client.PutInventoryItem(client.inventoryCount, 255, 255,
                                            CS_BASEITEMDATA::CreateFromRecord(&context, bytes.data(),
                                                                              static_cast<std::int32_t>(bytes.size())),
                                            true));
    list->ApplyTo(client);
    EXPECT_EQ(client.buildType, 0);
    for (std::int32_t s = 12; s <= 24; ++s) {
        const CS_BASEITEMDATA* a = record->gear[static_cast<std::size_t>(s)];
        const CS_BASEITEMDATA* b = client.gear[static_cast<std::size_t>(s)];
        // Both slots must be empty or both filled; stopping here otherwise keeps the next lines
        // from reading through a null pointer.
        ASSERT_EQ(a == nullptr, b == nullptr) << s;
        if (a) {
            // Comparing the serialized bytes covers conditions and special entries as well as the
            // type, so a result that the client rolled differently would show.
            EXPECT_EQ(a->Serialize(), b->Serialize()) << s;
        }
        EXPECT_EQ(client.gearBlocked[static_cast<std::size_t>(s)], 0) << s;
    }
    EXPECT_EQ(client.gear[24]->GetType(), Made);
    EXPECT_EQ(client.gear[12]->GetType(), Leftover);
    client.ClearGearAndInventory();
}

}  // namespace buildkinds
