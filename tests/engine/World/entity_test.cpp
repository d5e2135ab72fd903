/*
 * Checks how an entity block becomes typed entities with data blocks, grouped in sets by class.
 * The helpers write a block byte by byte in the layout the loader reads, hand it to a new world
 * and read the result back by byte offset. An entity whose classname is %typedef% declares a
 * class: its pairs name fields and their types, and their order fixes the offsets that values are
 * written to. A typical test goes from Block to Init, then from a set to an entity, its type and
 * its data. A refused block leaves the world with no sets, even if it had some before.
 */
#include "engine/World/entity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/World/world.h"
#include "tests/support/engineerrors.h"

namespace entity_test {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Writes the low byte first whatever the host's byte order: 300 (0x12C) becomes 2C 01 00 00. The
// cast to unsigned makes the shift of a negative count or length plain bit movement, so -1 becomes
// four FF bytes.
void PutI32(std::string& out, std::int32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(static_cast<std::uint32_t>(value) >> (8 * i)));
}

// The length counts the closing zero, so "x" is written as 2, 'x', 0. It comes from size(), not
// from a search for a zero, so a text with a zero inside is written whole.
void PutText(std::string& out, const std::string& text) {
    PutI32(out, static_cast<std::int32_t>(text.size() + 1));
    out += text;
    out.push_back('\0');
}

// An entity block as world files carry it.
std::string Block(const std::vector<Pairs>& entities) {
    std::string out;
    // Counts come before what they count: entities in the block, then pairs in each entity. Both
    // are taken from the containers, so a block built here always agrees with itself; tests of
    // wrong counts write the bytes by hand.
    PutI32(out, static_cast<std::int32_t>(entities.size()));
    for (const Pairs& entity : entities) {
        PutI32(out, static_cast<std::int32_t>(entity.size()));
        for (const auto& [key, value] : entity) {
            PutText(out, key);
            PutText(out, value);
        }
    }
    return out;
}

// Lets a world be freed through kvWorld_Free on every way out of a test, including the early
// return of a failed ASSERT.
struct WorldDeleter {
    void operator()(kvWorld* world) const { kvWorld_Free(world); }
};
using WorldPtr = std::unique_ptr<kvWorld, WorldDeleter>;

WorldPtr NewWorld() { return WorldPtr(kvWorld_WorldCreate(nullptr, 0)); }

// Passes the block with its exact size, which may include zero bytes, so the length can't be found
// from the text. Without a model table the argument is null, which does for blocks that have no
// model fields.
bool Init(kvWorld* world, const std::string& block, const kvEntity_ModelTable* models = nullptr) {
    return kvWorld_EntityInit(world, block.data(), block.size(), models);
}

// Copies the bytes instead of casting the pointer, so the read is valid whatever type the block
// was written as. The offset is in bytes, as in a field's Offset.
float FloatAt(const void* data, std::int32_t offset) {
    float value;
    std::memcpy(&value, static_cast<const char*>(data) + offset, 4);
    return value;
}

std::int32_t IntAt(const void* data, std::int32_t offset) {
    std::int32_t value;
    std::memcpy(&value, static_cast<const char*>(data) + offset, 4);
    return value;
}

// Reads a pointer stored in the block, not the address of the field, so tests can compare it with
// the text, record or data block it should refer to.
const void* PointerAt(const void* data, std::int32_t offset) {
    const void* value;
    std::memcpy(&value, static_cast<const char*>(data) + offset, sizeof value);
    return value;
}

// The first pair marks a declaration and the second names the class. The other three are fields in
// layout order: origin takes 12 bytes, color 16 and radius 4.
const Pairs kFogType = {{"classname", "%typedef%"}, {"%typename%", "FogLight"},
                        {"origin", "point"}, {"color", "color"}, {"radius", "float"}};

std::vector<kvEntity*> Walk(kvEntitySet* set) {
    std::vector<kvEntity*> out;
    // Null asks for the first entity, and each result is passed back to get the one after it,
    // until null ends the walk.
    for (kvEntity* e = kvEntitySet_GetNextEntity(set, nullptr); e; e = kvEntitySet_GetNextEntity(set, e)) {
        out.push_back(e);
        // Ends the walk after 100001 entities, so a set that leads back to itself gives a wrong
        // result instead of a test that never ends.
        if (out.size() > 100000) break;
    }
    return out;
}

}  // namespace entity_test

using namespace entity_test;

TEST(EntitySets, FieldsAreAlignedAndFilledFromTheValues) {
    WorldPtr world = NewWorld();
    ASSERT_TRUE(world);
    ASSERT_TRUE(Init(world.get(), Block({kFogType,
                                         {{"classname", "FogLight"},
                                          {"origin", "1 -2.5 3e2"},
                                          {"color", "10 20 30"},
                                          {"radius", "64"}}})));
    // The class was declared as "FogLight"; finding it in lower case shows that class names
    // compare without regard to case, as field names do below.
    kvEntitySet* fogs = kvWorld_GetEntitySet(world.get(), "foglight");
    ASSERT_NE(fogs, nullptr);
    kvEntity* fog = kvEntitySet_GetNextEntity(fogs, nullptr);
    ASSERT_NE(fog, nullptr);
    kvEntity_Type* type = kvEntity_GetType(fog);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->Kind, kvEntity_KindClass);
    // 12 bytes of origin, 16 of color and 4 of radius. All of them align to four bytes, so there
    // are no gaps and radius starts at 12 + 16 = 28.
    EXPECT_EQ(type->DataLength, 32);
    EXPECT_EQ(kvEntityType_FindField(type, "origin")->Offset, 0);
    EXPECT_EQ(kvEntityType_FindField(type, "COLOR")->Offset, 12);
    EXPECT_EQ(kvEntityType_FindField(type, "radius")->Offset, 28);
    const void* data = kvEntity_GetUserData(fog);
    ASSERT_NE(data, nullptr);
    // Read as eight floats in a row: 0 to 2 are origin, 3 to 6 color, 7 radius. Index 6 is the
    // fourth color component, which stays 0 because only three numbers are parsed for a color.
    const float expected[8] = {1, -2.5f, 300, 10, 20, 30, 0, 64};
    for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(FloatAt(data, 4 * i), expected[i]) << i;
}

TEST(EntitySets, PointerFieldsAlignToEightBytes) {
    WorldPtr world = NewWorld();
    ASSERT_TRUE(Init(world.get(), Block({{{"classname", "%typedef%"}, {"%typename%", "Sign"},
                                          {"origin", "point"}, {"text", "string"}, {"count", "int"}, {"other", "ptr"}},
                                         {{"classname", "Sign"}, {"text", "Keep out"}, {"count", "3"}, {"other", "x"}}})));
    kvEntity* sign = kvEntitySet_GetNextEntity(kvWorld_GetEntitySet(world.get(), "Sign"), nullptr);
    ASSERT_NE(sign, nullptr);
    const kvEntity_Type* type = kvEntity_GetType(sign);
    // The point ends at 12, and a pointer must start on a multiple of 8, so text moves to 16. It
    // ends at 24, where count fits at once; count ends at 28, so other moves to 32 and ends at 40.
    EXPECT_EQ(kvEntityType_FindField(type, "text")->Offset, 16);
    EXPECT_EQ(kvEntityType_FindField(type, "count")->Offset, 24);
    EXPECT_EQ(kvEntityType_FindField(type, "other")->Offset, 32);
    EXPECT_EQ(type->DataLength, 40);  // not rounded up at the end
    const void* data = kvEntity_GetUserData(sign);
    // The string field refers to the entity's own value text.
    const char* text = static_cast<const char*>(PointerAt(data, 16));
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "Keep out");
    // Compares addresses, not characters: the field shares the entity's text instead of holding a
    // copy, so it is valid only as long as that text is.
    EXPECT_EQ(text, kvEntity_GetValue(sign, "TEXT"));
    EXPECT_EQ(IntAt(data, 24), 3);
    // The entity does give a value, "x", but a ptr field takes nothing from it and stays null,
    // without failing the load.
    EXPECT_EQ(PointerAt(data, 32), nullptr);
    // A field the entity does not give stays zero.
    EXPECT_FLOAT_EQ(FloatAt(data, 0), 0.0f);
}

TEST(EntitySets, EachBuiltInTypeParsesItsValue) {
    struct Case {
        const char* type;
        const char* value;
        std::vector<float> floats;  // for int: one value, compared as an integer
    };
    // Numbers may follow blanks, and parsing stops at the first character that doesn't fit: "12.9"
    // as int gives 12, and "1,2,3" as point gives 1, 0, 0 because a comma doesn't separate. An int
    // out of range gives 0, not the nearest limit, while a float out of range becomes infinity.
    // Components without a number stay 0, and a fourth number in a color is ignored.
    const Case cases[] = {
        {"int", "42", {42}},
        {"int", "  -7 apples", {-7}},
        {"int", "+5", {5}},
        {"int", "12.9", {12}},
        {"int", "abc", {0}},
        {"int", "--3", {0}},
        {"int", "99999999999", {0}},
        {"int", "", {0}},
        {"float", "2.25", {2.25f}},
        {"float", " -1e3", {-1000}},
        {"float", "1e300", {std::numeric_limits<float>::infinity()}},
        {"float", "x1", {0}},
        {"color", "255 128 0 77", {255, 128, 0, 0}},
        {"color", "1 2", {1, 2, 0, 0}},
        {"point", "1\t2\n3", {1, 2, 3}},
        {"point", "1,2,3", {1, 0, 0}},
        {"quaternion", "0.5 -0.5 0.25 1", {0.5f, -0.5f, 0.25f, 1}},
        {"quaternion", "", {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " \"" + c.value + "\"");
        WorldPtr world = NewWorld();
        ASSERT_TRUE(Init(world.get(), Block({{{"classname", "%typedef%"}, {"%typename%", "Holder"}, {"v", c.type}},
                                             {{"classname", "Holder"}, {"v", c.value}}})));
        kvEntity* e = kvEntitySet_GetNextEntity(kvWorld_GetEntitySet(world.get(), "Holder"), nullptr);
        ASSERT_NE(e, nullptr);
        const void* data = kvEntity_GetUserData(e);
        // An int field holds integer bits, so reading it as a float would give an unrelated
        // number. The expected value is converted instead.
        if (std::string(c.type) == "int") {
            EXPECT_EQ(IntAt(data, 0), static_cast<std::int32_t>(c.floats[0]));
            continue;
        }
        // The number of expected floats also fixes the size of the type: 4 for a color makes 16
        // bytes, 3 for a point makes 12.
        ASSERT_EQ(kvEntity_GetType(e)->DataLength, static_cast<std::int32_t>(4 * c.floats.size()));
        // Compares exactly, which works because each expected number, infinity included, has an
        // exact float form.
        for (std::size_t i = 0; i < c.floats.size(); ++i) EXPECT_EQ(FloatAt(data, static_cast<std::int32_t>(4 * i)), c.floats[i]) << i;
    }
}

TEST(EntitySets, ModelFieldsReferToTheNamedEntitysModelRecord) {
    struct Record {
        std::int64_t payload[3];
    };
    Record records[5] = {};
    // Base address, bytes per record and number of records. The loader doesn't know the record
    // type, so it must step by the given size: record 3 lies 3 * 24 = 72 bytes from the start.
    const kvEntity_ModelTable table{records, sizeof(Record), 5};
    // The star and a leading blank are both optional, so all three spellings mean index 3.
    for (const char* model : {"*3", "3", " 3"}) {
        SCOPED_TRACE(model);
        WorldPtr world = NewWorld();
        ASSERT_TRUE(Init(world.get(),
                         Block({{{"classname", "%typedef%"}, {"%typename%", "Door"}, {"body", "model"}},
                                {{"classname", "func_wall"}, {"%Name%", "DoorBody"}, {"Model", model}},
                                {{"classname", "Door"}, {"body", "doorbody"}}}),
                         &table));
        kvEntity* door = kvEntitySet_GetNextEntity(kvWorld_GetEntitySet(world.get(), "Door"), nullptr);
        ASSERT_NE(door, nullptr);
        // The link takes two steps: body names an entity by its %Name%, and that entity's Model
        // value gives the index. The named entity needs no declared class; func_wall has none
        // here.
        EXPECT_EQ(PointerAt(kvEntity_GetUserData(door), 0), &records[3]);
    }
}

TEST(EntitySets, ModelFieldsWithoutARecordAreRefused) {
    struct Case {
        const char* why;
        Pairs target;
        std::int32_t modelCount;
    };
    // Indexes start at 0, so with 3 models "*3" is the first one refused. The case with 256 has a
    // count of 1000, so it is the limit of 256 records that refuses it, not the count.
    const Case cases[] = {
        {"number past the world's models", {{"%Name%", "body"}, {"Model", "*3"}}, 3},
        {"negative number", {{"%Name%", "body"}, {"Model", "*-1"}}, 5},
        {"past the 256 records", {{"%Name%", "body"}, {"Model", "256"}}, 1000},
        {"no number", {{"%Name%", "body"}, {"Model", "*"}}, 5},
        {"two stars", {{"%Name%", "body"}, {"Model", "**3"}}, 5},
        {"no Model pair", {{"%Name%", "body"}}, 5},
        {"no entity of that name", {{"%Name%", "other"}, {"Model", "1"}}, 5},
        {"no models at all", {{"%Name%", "body"}, {"Model", "0"}}, 0},
    };
    // Large enough for the highest modelCount above, so the table never claims more records than
    // there is memory for.
    std::vector<std::int64_t> records(1000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const kvEntity_ModelTable table{records.data(), sizeof(std::int64_t), c.modelCount};
        WorldPtr world = NewWorld();
        // Created before the load so that the errors reported during it are counted.
        testsupport::EngineErrors errors;
        EXPECT_FALSE(Init(world.get(),
                          Block({{{"classname", "%typedef%"}, {"%typename%", "Door"}, {"body", "model"}},
                                 c.target,
                                 {{"classname", "Door"}, {"body", "body"}}}),
                          &table));
        EXPECT_GT(errors.Count(), 0);
        EXPECT_EQ(world->Entities, nullptr);
        EXPECT_EQ(kvWorld_GetEntitySet(world.get(), nullptr), nullptr);
    }
}

// The two waypoints name each other, so the first refers to an entity that comes later in the
// block. Its link can be filled in only once the later entity's data block has an address.
TEST(EntitySets, ClassFieldsReferToTheNamedEntitysDataBlock) {
    WorldPtr world = NewWorld();
    ASSERT_TRUE(Init(world.get(), Block({{{"classname", "%typedef%"}, {"%typename%", "Waypoint"},
                                          {"origin", "point"}, {"next", "Waypoint"}},
                                         {{"classname", "Waypoint"}, {"%Name%", "A"}, {"next", "b"}},
                                         {{"classname", "Waypoint"}, {"%Name%", "B"}, {"next", "a"}}})));
    const std::vector<kvEntity*> points = Walk(kvWorld_GetEntitySet(world.get(), "waypoint"));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(kvEntityType_FindField(kvEntity_GetType(points[0]), "next")->Offset, 16);
    // The field holds the address of the other entity's data block, not of its kvEntity. The point
    // takes 12 bytes, so the pointer sits at 16.
    EXPECT_EQ(PointerAt(kvEntity_GetUserData(points[0]), 16), kvEntity_GetUserData(points[1]));
    EXPECT_EQ(PointerAt(kvEntity_GetUserData(points[1]), 16), kvEntity_GetUserData(points[0]));
}

TEST(EntitySets, SetsByClassInOrderOfFirstEntity) {
    WorldPtr world = NewWorld();
    const std::string block = Block({{{"classname", "%typedef%"}, {"%typename%", "Start"}, {"origin", "point"}},
                                     {{"classname", "%typedef%"}, {"%typename%", "Light"}, {"origin", "point"}},
                                     {{"classname", "Light"}, {"origin", "1 1 1"}},
                                     {{"classname", "worldspawn"}, {"message", "hello"}},
                                     {{"classname", "START"}, {"origin", "2 2 2"}},
                                     {{"classname", "light"}, {"classname", "Start"}, {"origin", "3 3 3"}},
                                     {{"origin", "9 9 9"}}});
    ASSERT_TRUE(Init(world.get(), block));
    const kvWorld_Entities& all = *world->Entities;
    // Entry 0 holds all entities and has no name; Light and Start follow. The worldspawn entity
    // adds no set because its class isn't declared.
    ASSERT_EQ(all.NumSets, 3);
    EXPECT_EQ(all.Sets[0].Name, nullptr);
    // Light comes first because its first entity is number 2 in the block and that of Start is
    // number 4, although Start was declared earlier. The names are spelled as in the declarations,
    // not as in the entity that wrote "START".
    EXPECT_STREQ(all.Sets[1].Name, "Light");
    EXPECT_STREQ(all.Sets[2].Name, "Start");

    const std::vector<kvEntity*> every = Walk(kvWorld_GetEntitySet(world.get(), nullptr));
    ASSERT_EQ(every.size(), 7u);
    // Typedefs and entities of undeclared classes have no type and are found only in the set of all.
    EXPECT_EQ(kvEntity_GetType(every[0]), nullptr);
    EXPECT_EQ(kvEntity_GetUserData(every[3]), nullptr);
    EXPECT_EQ(kvEntity_GetUserData(every[6]), nullptr);
    EXPECT_EQ(kvWorld_GetEntitySet(world.get(), "worldspawn"), nullptr);
    EXPECT_STREQ(kvEntity_GetValue(every[3], "Message"), "hello");

    // Only the first classname counts.
    EXPECT_EQ(Walk(kvWorld_GetEntitySet(world.get(), "LIGHT")), (std::vector<kvEntity*>{every[2], every[5]}));
    // Entity 5 has Start as its second classname and still isn't here. The extra pair isn't
    // refused as a value without a field either.
    EXPECT_EQ(Walk(kvWorld_GetEntitySet(world.get(), "start")), (std::vector<kvEntity*>{every[4]}));
    EXPECT_FLOAT_EQ(FloatAt(kvEntity_GetUserData(every[5]), 8), 3.0f);
}

TEST(EntitySets, NextEntityFollowsTheCursorOrSearches) {
    WorldPtr world = NewWorld();
    ASSERT_TRUE(Init(world.get(), Block({{{"classname", "a"}}, {{"classname", "b"}}, {{"classname", "c"}}})));
    kvEntitySet* set = kvWorld_GetEntitySet(world.get(), nullptr);
    const std::vector<kvEntity*> e = Walk(set);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(kvEntitySet_GetNextEntity(set, nullptr), e[0]);
    // Leaves the cursor on e[1], so the same question asked again below can't be answered from the
    // cursor.
    EXPECT_EQ(kvEntitySet_GetNextEntity(set, e[0]), e[1]);
    // Away from the cursor: searched from the start, and the cursor moves there.
    EXPECT_EQ(kvEntitySet_GetNextEntity(set, e[0]), e[1]);
    EXPECT_EQ(kvEntitySet_GetNextEntity(set, e[1]), e[2]);
    EXPECT_EQ(kvEntitySet_GetNextEntity(set, e[2]), nullptr);  // on the cursor
    EXPECT_EQ(kvEntitySet_GetNextEntity(set, e[2]), nullptr);  // off it
    EXPECT_EQ(kvEntitySet_GetNextEntity(set, e[1]), e[2]);
    // An entity that isn't in the set gives null, the same answer as for the last one, so a caller
    // can't tell the two apart.
    kvEntity stranger{};
    EXPECT_EQ(kvEntitySet_GetNextEntity(set, &stranger), nullptr);
    EXPECT_EQ(kvEntitySet_GetNextEntity(nullptr, nullptr), nullptr);
}

TEST(EntitySets, ThreeHundredClassesFillTheTable) {
    std::vector<Pairs> entities;
    for (int i = 0; i < 300; ++i)
        entities.push_back({{"classname", "%typedef%"}, {"%typename%", "class" + std::to_string(i)}});
    // The entities come in the order of their declarations, one for each class, so sets are made
    // for class0, class1 and so on until the table is full.
    for (int i = 0; i < 300; ++i) entities.push_back({{"classname", "Class" + std::to_string(i)}});
    WorldPtr world = NewWorld();
    ASSERT_TRUE(Init(world.get(), Block(entities)));
    // Entry 0 and class0 to class254 make 1 + 255 = 256 entries. Classes after that get no set,
    // but the load still succeeds.
    EXPECT_EQ(world->Entities->NumSets, kvWorld_MaxEntitySets);
    EXPECT_EQ(kvEntitySet_GetCount(kvWorld_GetEntitySet(world.get(), nullptr)), 600);
    EXPECT_EQ(kvEntitySet_GetCount(kvWorld_GetEntitySet(world.get(), "class254")), 1);
    EXPECT_EQ(kvWorld_GetEntitySet(world.get(), "class255"), nullptr);
    EXPECT_EQ(kvWorld_GetEntitySet(world.get(), "class299"), nullptr);
    // The later classes still have their type and data block.
    const std::vector<kvEntity*> every = Walk(kvWorld_GetEntitySet(world.get(), nullptr));
    // The last entity is of class299, which has no set and declares no fields. Its data pointer
    // still isn't null, so null means that an entity has no type, not that its type is empty.
    EXPECT_NE(kvEntity_GetUserData(every.back()), nullptr);
}

TEST(EntitySets, EmptyBlockGivesNoSetsAndZeroEntitiesGiveEntryZero) {
    WorldPtr world = NewWorld();
    // No bytes at all is a valid block and gives no sets, not even entry 0. A block of four bytes
    // holding the count 0, as below, does give entry 0, with nothing in it.
    EXPECT_TRUE(kvWorld_EntityInit(world.get(), nullptr, 0, nullptr));
    EXPECT_EQ(kvWorld_GetEntitySet(world.get(), nullptr), nullptr);
    EXPECT_TRUE(Init(world.get(), Block({})));
    kvEntitySet* all = kvWorld_GetEntitySet(world.get(), nullptr);
    ASSERT_NE(all, nullptr);
    EXPECT_EQ(kvEntitySet_GetNextEntity(all, nullptr), nullptr);
    EXPECT_EQ(world->Entities->NumSets, 1);
    // A new block replaces the old sets.
    EXPECT_TRUE(Init(world.get(), Block({{{"classname", "x"}}})));
    EXPECT_EQ(kvEntitySet_GetCount(kvWorld_GetEntitySet(world.get(), nullptr)), 1);
    // Drops only the entities; the world itself stays valid and is freed later by WorldPtr.
    kvWorld_EntityFree(world.get());
    EXPECT_EQ(kvWorld_GetEntitySet(world.get(), nullptr), nullptr);
    EXPECT_FALSE(kvWorld_EntityInit(nullptr, "", 0, nullptr));
}

TEST(EntitySets, DeclarationAndFieldErrorsFailTheStage) {
    struct Case {
        const char* why;
        std::vector<Pairs> entities;
    };
    // A field type must be a built-in one or a declared class. In the last case the type T is
    // fine, even though it refers to itself, and the load fails on the name "ghost".
    const Case cases[] = {
        {"typedef without a type name", {{{"classname", "%typedef%"}, {"x", "int"}}}},
        {"typedef with an empty type name", {{{"classname", "%typedef%"}, {"%typename%", ""}}}},
        {"field of an unknown type", {{{"classname", "%typedef%"}, {"%typename%", "T"}, {"x", "vector"}}}},
        {"value for no field", {{{"classname", "%typedef%"}, {"%typename%", "T"}, {"x", "int"}},
                                {{"classname", "T"}, {"y", "1"}}}},
        {"class field naming nobody", {{{"classname", "%typedef%"}, {"%typename%", "T"}, {"next", "T"}},
                                       {{"classname", "T"}, {"next", "ghost"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        WorldPtr world = NewWorld();
        // Loads a good block first, so the check after the failed load shows that the old sets are
        // gone too, not kept as a fallback.
        ASSERT_TRUE(Init(world.get(), Block({{{"classname", "keep"}}})));
        testsupport::EngineErrors errors;
        EXPECT_FALSE(Init(world.get(), Block(c.entities)));
        EXPECT_GT(errors.Count(), 0);
        EXPECT_EQ(kvWorld_GetEntitySet(world.get(), nullptr), nullptr);
    }
    // Keys starting with '%' are not fields.
    WorldPtr world = NewWorld();
    EXPECT_TRUE(Init(world.get(), Block({{{"classname", "%typedef%"}, {"%typename%", "T"}, {"x", "int"}},
                                         {{"classname", "T"}, {"%Name%", "t1"}, {"%anything", "1"}}})));
}

TEST(EntitySets, EveryCutOfAGoodBlockFailsCleanly) {
    const std::string good = Block({kFogType, {{"classname", "FogLight"}, {"origin", "1 2 3"}, {"radius", "5"}},
                                    {{"classname", "worldspawn"}}});
    {
        // The whole block must load, or the failures below would prove nothing about the cuts.
        WorldPtr world = NewWorld();
        ASSERT_TRUE(Init(world.get(), good));
    }
    // Starts at 1 because a size of 0 is accepted as an empty block.
    for (std::size_t size = 1; size < good.size(); ++size) {
        SCOPED_TRACE(size);
        WorldPtr world = NewWorld();
        // A heap copy of exactly the cut, so a read past it is a read past the allocation.
        std::unique_ptr<char[]> cut(new char[size]);
        std::memcpy(cut.get(), good.data(), size);
        EXPECT_FALSE(kvWorld_EntityInit(world.get(), cut.get(), size, nullptr));
        EXPECT_EQ(world->Entities, nullptr);
    }
}

TEST(EntitySets, BrokenLengthsAndCountsFailTheStage) {
    // Writes the two counts that precede the first pair, so each case can go on with the bytes of
    // its own key and value.
    auto header = [](std::int32_t entities, std::int32_t pairs) {
        std::string out;
        PutI32(out, entities);
        PutI32(out, pairs);
        return out;
    };
    std::string pastEnd = header(1, 1);
    // Claims 100 bytes where only the 9 of "classname" follow.
    PutI32(pastEnd, 100);
    pastEnd += "classname";
    std::string noZero = header(1, 1);
    // A length of 9 covers the letters but no closing zero, so the last byte of the key is 'e'.
    // The value after it is well formed, which leaves the key as the only reason to fail.
    PutI32(noZero, 9);
    noZero += "classname";
    PutText(noZero, "x");
    std::string valueNoZero = header(1, 1);
    PutText(valueNoZero, "classname");
    PutI32(valueNoZero, 1);
    valueNoZero += "x";
    std::string zeroLength = header(1, 1);
    // Even an empty text has length 1 for its closing zero, so 0 is never valid.
    PutI32(zeroLength, 0);
    PutText(zeroLength, "x");
    std::string negativeLength = header(1, 1);
    PutI32(negativeLength, -4);
    negativeLength += std::string(16, '\0');
    std::string hugeLength = header(1, 1);
    // The largest int32. Adding it to a position in the block would overflow 32 bits, so it has to
    // be compared with the bytes that are left.
    PutI32(hugeLength, 0x7fffffff);
    hugeLength += std::string(16, '\0');

    std::string tooManyEntities;
    PutI32(tooManyEntities, 0x7fffffff);
    std::string negativeEntities;
    PutI32(negativeEntities, -1);
    // A pair needs at least 10 bytes, two lengths and two zeros, so 64 bytes can't hold this many.
    const std::string tooManyPairs = header(1, 0x7fffffff) + std::string(64, '\0');
    const std::string negativePairs = header(1, -1);

    const std::pair<const char*, std::string> cases[] = {
        {"length past the block", pastEnd},
        {"key without its zero byte", noZero},
        {"value without its zero byte", valueNoZero},
        {"zero length", zeroLength},
        {"negative length", negativeLength},
        {"huge length", hugeLength},
        {"entity count past the block", tooManyEntities},
        {"negative entity count", negativeEntities},
        {"pair count past the block", tooManyPairs},
        {"negative pair count", negativePairs},
    };
    for (const auto& [why, block] : cases) {
        SCOPED_TRACE(why);
        WorldPtr world = NewWorld();
        testsupport::EngineErrors errors;
        EXPECT_FALSE(Init(world.get(), block));
        EXPECT_GT(errors.Count(), 0);
        EXPECT_EQ(kvWorld_GetEntitySet(world.get(), nullptr), nullptr);
    }
}

TEST(EntitySets, TextsAreKeptAsTheFileGivesThem) {
    // Bytes after an inner zero stay in the pair; names compare up to the zero.
    std::string block;
    PutI32(block, 1);
    PutI32(block, 2);
    PutText(block, "classname");
    // The explicit length keeps the zero and what follows: 6 + 1 + 4 = 11 bytes. Without it the
    // string would end at "Marker".
    PutText(block, std::string("Marker\0junk", 11));
    PutText(block, "Note");
    PutText(block, "caf\xc3\xa9");
    WorldPtr world = NewWorld();
    ASSERT_TRUE(Init(world.get(), block));
    kvEntity* e = kvEntitySet_GetNextEntity(kvWorld_GetEntitySet(world.get(), nullptr), nullptr);
    ASSERT_NE(e, nullptr);
    ASSERT_EQ(e->Pairs.size(), 2u);
    // Compares all 11 bytes. The closing zero that the block stores isn't part of the value.
    EXPECT_EQ(e->Pairs[0].Value, std::string("Marker\0junk", 11));
    EXPECT_STREQ(kvEntity_GetValue(e, "note"), "caf\xc3\xa9");
}
