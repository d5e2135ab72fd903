// The content factory: which record each (category, type id) makes, whatever record
// arguments come with it, its type-id list and the list rule, and the way through the
// registry the description-file loader takes.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <numeric>
#include <vector>

#include "gamebase/basedatobject.h"
#include "gamebase/componentfactory.h"
#include "gamebase/contentfactory.h"
#include "gamebase/typeidlist.h"
#include "gamebase/objectfactories.h"
#include "host/hostcontext.h"
#include "tests/support/scopedregistry.h"

namespace {

using contentfactory_test_Is = bool (*)(const COMPONENT*);

// A null pointer gives false too, since dynamic_cast of null yields null, and a class derived from
// Kind would pass.
template <class Kind>
bool contentfactory_test_IsA(const COMPONENT* made) {
    return dynamic_cast<const Kind*>(made) != nullptr;
}

// One type id and what the factory must do with it. The predicate picks the expectation as well as
// checking it, while the name only feeds the failure message.
struct contentfactory_test_Row {
    std::uint32_t typeId;
    const char* name;
    contentfactory_test_Is is;  // null: nothing is made
};

// The ids run one past each end of the known range, so 1000000 and 1000021 must make nothing.
// Inside the range 1000001 and 1000004 make nothing either, which leaves 18 ids with a record. A
// new record kind needs its row here and its line in contentfactory_test_KeepsAny, or its checks
// fail.
const contentfactory_test_Row contentfactory_test_Rows[] = {
    {1000000, "", nullptr},
    {1000001, "", nullptr},
    {1000002, "DatDecalObject", contentfactory_test_IsA<DatDecalObject>},
    {1000003, "DatActorObject", contentfactory_test_IsA<DatActorObject>},
    {1000004, "", nullptr},
    {1000005, "DatScriptedModel", contentfactory_test_IsA<DatScriptedModel>},
    {1000006, "DatScriptedPlayer", contentfactory_test_IsA<DatScriptedPlayer>},
    {1000007, "DatDecActorSpawn", contentfactory_test_IsA<DatDecActorSpawn>},
    {1000008, "DatAttachedWorld", contentfactory_test_IsA<DatAttachedWorld>},
    {1000009, "DatSpawnGroup", contentfactory_test_IsA<DatSpawnGroup>},
    {1000010, "DatSpawnPoint", contentfactory_test_IsA<DatSpawnPoint>},
    {1000011, "DatSpawnWave", contentfactory_test_IsA<DatSpawnWave>},
    {1000012, "DatVegetation", contentfactory_test_IsA<DatVegetation>},
    {1000013, "DatSound", contentfactory_test_IsA<DatSound>},
    {1000014, "DatRangeText", contentfactory_test_IsA<DatRangeText>},
    {1000015, "DatContentSound", contentfactory_test_IsA<DatContentSound>},
    {1000016, "DatTextDecal", contentfactory_test_IsA<DatTextDecal>},
    {1000017, "DatTutorialItem", contentfactory_test_IsA<DatTutorialItem>},
    {1000018, "DatRangeFog", contentfactory_test_IsA<DatRangeFog>},
    {1000019, "DatKVDecal", contentfactory_test_IsA<DatKVDecal>},
    {1000020, "DatCollection", contentfactory_test_IsA<DatCollection>},
    {1000021, "", nullptr},
};

// The context and type id the record keeps, through its own kind.
template <class Kind>
bool contentfactory_test_Keeps(const COMPONENT* made, HOSTCONTEXT* context, std::uint32_t typeId) {
    // The getters are called through the concrete kind, so the cast comes first, and a failed cast
    // ends the expression below before the null record is used.
    const auto* record = dynamic_cast<const Kind*>(made);
    return record && record->GetContext() == context && record->GetTypeId() == typeId;
}

// Tries the 18 kinds in turn and stops at the first that matches with both values. It doesn't tell
// which kind matched, so the callers check that separately through the row's predicate.
bool contentfactory_test_KeepsAny(const COMPONENT* made, HOSTCONTEXT* context, std::uint32_t typeId) {
    return contentfactory_test_Keeps<DatDecalObject>(made, context, typeId) ||
           contentfactory_test_Keeps<DatActorObject>(made, context, typeId) ||
           contentfactory_test_Keeps<DatScriptedModel>(made, context, typeId) ||
           contentfactory_test_Keeps<DatScriptedPlayer>(made, context, typeId) ||
           contentfactory_test_Keeps<DatDecActorSpawn>(made, context, typeId) ||
           contentfactory_test_Keeps<DatAttachedWorld>(made, context, typeId) ||
           contentfactory_test_Keeps<DatSpawnGroup>(made, context, typeId) ||
           contentfactory_test_Keeps<DatSpawnPoint>(made, context, typeId) ||
           contentfactory_test_Keeps<DatSpawnWave>(made, context, typeId) ||
           contentfactory_test_Keeps<DatVegetation>(made, context, typeId) ||
           contentfactory_test_Keeps<DatSound>(made, context, typeId) ||
           contentfactory_test_Keeps<DatRangeText>(made, context, typeId) ||
           contentfactory_test_Keeps<DatContentSound>(made, context, typeId) ||
           contentfactory_test_Keeps<DatTextDecal>(made, context, typeId) ||
           contentfactory_test_Keeps<DatTutorialItem>(made, context, typeId) ||
           contentfactory_test_Keeps<DatRangeFog>(made, context, typeId) ||
           contentfactory_test_Keeps<DatKVDecal>(made, context, typeId) ||
           contentfactory_test_Keeps<DatCollection>(made, context, typeId);
}

// Runs the 22 rows against 4 argument sets, 88 calls in category 1000, and expects the outcome to
// depend on the type id alone. Each row is then tried again in five other categories.
TEST(ContentFactory, EachTypeIdMakesItsRecordWhateverTheRecordArgumentsAre) {
    HOSTCONTEXT context{};
    // The length matches the size of 100 in the third argument set, so the factory may read the
    // whole record it is told about.
    const std::byte data[100]{};
    struct Arguments {
        std::int32_t size;
        const std::byte* data;
    };
    // The loader's own call (8 bytes, no data), none at all, and a record of any length.
    const Arguments arguments[] = {{8, nullptr}, {0, nullptr}, {100, data}, {-1, nullptr}};
    for (const contentfactory_test_Row& row : contentfactory_test_Rows) {
        for (const Arguments& a : arguments) {
            SCOPED_TRACE(testing::Message() << row.typeId << " size " << a.size);
            // The unique_ptr takes ownership of what the factory returns, so each record is
            // deleted before the next one is made.
            std::unique_ptr<COMPONENT> made(CreateContentObject(&context, 1000, row.typeId, 7, a.size, a.data, 3.5f));
            // For these ids null is the correct result, and the checks further down would
            // dereference it.
            if (!row.is) {
                EXPECT_EQ(made, nullptr);
                continue;
            }
            // An assertion, not an expectation: it leaves the test on null, because the lines
            // below use the record.
            ASSERT_NE(made, nullptr);
            EXPECT_TRUE(row.is(made.get())) << "not a " << row.name;
            // The loader's path returns its records as BaseDatObject, so every kind has to derive
            // from it.
            EXPECT_NE(dynamic_cast<BaseDatObject*>(made.get()), nullptr);
            EXPECT_TRUE(contentfactory_test_KeepsAny(made.get(), &context, row.typeId));
            // Interface 1 has to answer with the very same address, and interface 3 is one the
            // records don't offer.
            EXPECT_EQ(made->QueryInterface(1), made.get());
            EXPECT_EQ(made->QueryInterface(3), nullptr);
        }
        // Only category 1000 is served.
        for (std::uint32_t category : {3u, 7u, 0u, 999u, 1001u})
            EXPECT_EQ(std::unique_ptr<COMPONENT>(CreateContentObject(&context, category, row.typeId, 0, 8, nullptr, 0)),
                      nullptr)
                << row.typeId << " in category " << category;
    }
}

// Creates records with no context and no data, so the values read back can only be the ones the
// record starts with. The casts are to references, which throw std::bad_cast on a wrong kind
// instead of giving a null pointer.
TEST(ContentFactory, TheFactoryStartsEachRecordFromItsDefaults) {
    std::unique_ptr<COMPONENT> decal(CreateContentObject(nullptr, 1000, 1000002, 0, 8, nullptr, 0));
    const DatDecalObjectData& d = dynamic_cast<DatDecalObject&>(*decal).GetData();
    EXPECT_EQ(d.textureSection, 2);
    EXPECT_EQ(d.textureIndex, 727);
    EXPECT_EQ(d.alpha, 255);
    EXPECT_EQ(d.direction.Y, 1.0f);
    EXPECT_EQ(d.animationValue, 1.0f);
    std::unique_ptr<COMPONENT> player(CreateContentObject(nullptr, 1000, 1000006, 0, 8, nullptr, 0));
    EXPECT_EQ(dynamic_cast<DatScriptedPlayer&>(*player).GetData().npcId, 1u);
    EXPECT_EQ(dynamic_cast<DatScriptedPlayer&>(*player).GetData().blockSize, 32);
    std::unique_ptr<COMPONENT> fog(CreateContentObject(nullptr, 1000, 1000018, 0, 8, nullptr, 0));
    const DatRangeFogData& f = dynamic_cast<DatRangeFog&>(*fog).GetData();
    EXPECT_EQ(f.radius, 1000.0f);
    EXPECT_EQ(f.fogStart, 300.0f);
    EXPECT_EQ(f.fogEnd, 2000.0f);
    // 0.3 has no exact binary form, so this is compared within a few units in the last place,
    // while the whole numbers around it are compared exactly.
    EXPECT_FLOAT_EQ(f.blendTime, 0.3f);
    EXPECT_EQ(f.zone, 1u);
    std::unique_ptr<COMPONENT> quaternion(CreateContentObject(nullptr, 1000, 1000019, 0, 8, nullptr, 0));
    // Texture index 727 and alpha 255 are the same defaults the plain decal has above, so a change
    // to either pair must be checked against both.
    const DecalQuaternionData& q = dynamic_cast<DatKVDecal&>(*quaternion).GetData();
    EXPECT_EQ(q.orientation[0], 1.0f);
    EXPECT_EQ(q.textureIndex, 727);
    EXPECT_EQ(q.alpha, 255);
}

// The gap is 1000004: three ids before it and sixteen from 1000005 to 1000020 make 19. The list
// also holds 1000001, for which the factory makes nothing, so a listed id is no promise of a
// record.
TEST(ContentFactory, TheListHoldsNineteenIdsWithoutTheGap) {
    std::int32_t count = 0;
    std::unique_ptr<std::int32_t[]> ids;
    ASSERT_TRUE(ListContentTypeIds(count, ids));
    // The count bounds the range read from the array below, so a wrong one has to stop the test
    // here.
    ASSERT_EQ(count, 19);
    std::vector<std::int32_t> expected{1000001, 1000002, 1000003};
    for (std::int32_t id = 1000005; id <= 1000020; ++id) expected.push_back(id);
    // Comparing whole vectors checks the order of the ids as well as their presence.
    EXPECT_EQ(std::vector<std::int32_t>(ids.get(), ids.get() + count), expected);
}

// A list ends with -1, which is not counted as an id. 499 ids are the most that are accepted; 500
// are refused even though their end marker is there.
TEST(ContentFactory, ListsOfFiveHundredIdsOrWithoutTheirEndAreRefused) {
    auto list = [](std::size_t ids) {
        std::vector<std::int32_t> out(ids);
        // Fills in 1, 2, 3 and so on, so the id at index k is k + 1 and the last of 499, at index
        // 498, is 499.
        std::iota(out.begin(), out.end(), 1);
        out.push_back(-1);
        return out;
    };
    // No copy can produce a count of -5, so it shows whether the call has written the count.
    std::int32_t count = -5;
    std::unique_ptr<std::int32_t[]> ids;
    ASSERT_TRUE(CopyTypeIdList(list(499), count, ids));
    EXPECT_EQ(count, 499);
    EXPECT_EQ(ids[498], 499);

    // Both outputs go back to known values, so that the checks after the three refused lists prove
    // that a refusal changes neither.
    count = -5;
    ids.reset();
    EXPECT_FALSE(CopyTypeIdList(list(500), count, ids));
    EXPECT_FALSE(CopyTypeIdList(list(900), count, ids));
    // Short enough to be accepted, but without a -1, so the length limit can't be what refuses it.
    const std::int32_t unterminated[] = {1, 2, 3};
    EXPECT_FALSE(CopyTypeIdList(unterminated, count, ids));
    EXPECT_EQ(count, -5);
    EXPECT_EQ(ids, nullptr);

    // The end marker alone is a valid list of no ids: the call succeeds with a count of 0 instead
    // of being refused.
    const std::int32_t empty[] = {-1};
    ASSERT_TRUE(CopyTypeIdList(empty, count, ids));
    EXPECT_EQ(count, 0);
}

// Here the caller passes only a context and a type id, and CreateDatObject has to reach the
// content factory through the registered makers. The same table is used, so both ways must agree
// on every id.
TEST(ContentFactory, TheLoaderGetsItsRecordsThroughTheRegistry) {
    const CREATORMAKER makers[] = {MakeContentCreator};
    // Has to exist before the first record is asked for, since CreateDatObject makes nothing when
    // no maker is registered.
    testsupport::ScopedRegistry registry(makers);
    HOSTCONTEXT context{};
    for (const contentfactory_test_Row& row : contentfactory_test_Rows) {
        SCOPED_TRACE(row.typeId);
        std::unique_ptr<BaseDatObject> record(CreateDatObject(&context, row.typeId));
        if (!row.is) {
            EXPECT_EQ(record, nullptr);
            continue;
        }
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(row.is(record.get()));
        EXPECT_TRUE(contentfactory_test_KeepsAny(record.get(), &context, row.typeId));
    }
    // Category 1000 alone: the same ids asked for in another category make nothing.
    EXPECT_EQ(CreateComponent(GetComponentFactory(), &context, 7, 1000013, 0, 8, nullptr, 0.0f), nullptr);
}

// Id 1000013 makes a DatSound when the maker is registered, so null here comes from the empty
// registry and not from the id.
TEST(ContentFactory, ARegistryWithoutTheFactoryMakesNoRecord) {
    testsupport::ScopedRegistry registry(std::span<const CREATORMAKER>{});
    EXPECT_EQ(CreateDatObject(nullptr, 1000013), nullptr);
}

}  // namespace
