// The effect factory: every category-7 and category-102 row at its sizes and at wrong
// ones, the effects made from separate record fields, the model controllers and their
// records, and the world actions on a compiled world with a world manager: fog zone
// settings, ambient content sounds, content-sound overrides, impact decals and texture
// animations, asked for directly and by the world's own entities.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "definitions/texturerscmgr.h"
#include "engine/World/texturepool.h"
#include "engine/World/world.h"
#include "fx/modelctrl.h"
#include "fx/polyfxsys.h"
#include "fx/rain.h"
#include "fx/recordedworldgfx.h"
#include "gamebase/ambientcontentsound.h"
#include "gamebase/componentfactory.h"
#include "gamebase/creationrecord.h"
#include "gamebase/fogcontroller.h"
#include "gamebase/objectfactories.h"
#include "gamebase/worldgfxfactory.h"
#include "gamebase/worldmgr.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "tests/support/announcements.h"
#include "tests/support/forcesworld.h"
#include "tests/support/scopedregistry.h"
#include "worldactor/standin.h"

namespace {

using worldgfxfactory_test_Record = CREATIONRECORDWRITER<112>;

// A record whose every byte is set (so no 8-byte field is zero).
worldgfxfactory_test_Record worldgfxfactory_test_Pattern() {
    // Neighbouring bytes differ, so a field read at a wrong offset shows up as a wrong value. The
    // sum wraps modulo 256: byte 1 is 8, byte 36 is 253, and byte 73 is 73 * 7 + 1 = 512, which is
    // stored as 0. The other seven bytes of the field at 72 are nonzero, so the field is too.
    worldgfxfactory_test_Record record;
    for (std::size_t i = 0; i < 112; ++i) record.U8(i, static_cast<std::uint8_t>(i * 7 + 1));
    return record;
}

// Turns a result into a name that a test can compare. Null becomes an empty string, so a missing
// effect fails a name comparison with a readable message and is not dereferenced. RAIN has its own
// branch with a fixed name; the other effects report theirs through RECORDEDWORLDGFX.
std::string worldgfxfactory_test_ClassOf(const COMPONENT* made) {
    if (!made) return "";
    if (const auto* recorded = dynamic_cast<const RECORDEDWORLDGFX*>(made)) return recorded->GetClassName();
    if (dynamic_cast<const RAIN*>(made)) return "RAIN";
    return "(another class)";
}

// Takes ownership of whatever CreateWorldGfx returns, so a test may drop the result at once. The
// default time is deliberately nonzero: an effect that records its creation time then reports
// 3.25, which cannot be mistaken for the 0 of one that does not.
std::unique_ptr<COMPONENT> worldgfxfactory_test_Create(HOSTCONTEXT* context, std::uint32_t category,
                                                       std::uint32_t typeId, std::int32_t size, const std::byte* data,
                                                       float time = 3.25f) {
    return std::unique_ptr<COMPONENT>(CreateWorldGfx(context, category, typeId, 0, size, data, time));
}

// One accepted pair of id and size with the class expected for it. An id with two accepted sizes
// has two rows, as 65568 has for 12 and 24.
struct worldgfxfactory_test_Row {
    std::uint32_t typeId;
    std::int32_t size;
    const char* name;
    // Selects the checks. Record means that the effect holds a copy of the record's bytes and
    // reports time 0, and TimedRecord that it also holds the creation time. Fields means that it
    // was built from separate values; those rows are checked by the field and model controller
    // tests further down.
    enum { Record, TimedRecord, Fields } made;
};

// Category 7, the rows that make an effect.
const worldgfxfactory_test_Row worldgfxfactory_test_Rows[] = {
    {65536, 80, "CORONA", worldgfxfactory_test_Row::Record},
    {65537, 24, "MODELCTRL", worldgfxfactory_test_Row::Record},
    {65538, 96, "ELECTRICBOLT", worldgfxfactory_test_Row::Record},
    {65539, 96, "DYNLIGHT", worldgfxfactory_test_Row::Record},
    {65540, 16, "MODELCTRL", worldgfxfactory_test_Row::Fields},
    {65541, 88, "SOUND", worldgfxfactory_test_Row::Record},
    {65542, 40, "STATICSOUND", worldgfxfactory_test_Row::Record},
    {65543, 80, "STEAMFX", worldgfxfactory_test_Row::Record},
    {65548, 56, "SPARKLES", worldgfxfactory_test_Row::Record},
    {65549, 56, "LIQUIDDROP", worldgfxfactory_test_Row::Record},
    {65554, 32, "SOUNDFX", worldgfxfactory_test_Row::Fields},
    {65555, 24, "TRAIL", worldgfxfactory_test_Row::Fields},
    {65556, 40, "WRECKACTOR", worldgfxfactory_test_Row::Fields},
    {65557, 12, "BIGEXPLO", worldgfxfactory_test_Row::TimedRecord},
    {65558, 40, "BLOOD", worldgfxfactory_test_Row::Fields},
    {65559, 16, "DUMMYCHAR", worldgfxfactory_test_Row::Fields},
    {65560, 12, "DUMMYEXPLO", worldgfxfactory_test_Row::TimedRecord},
    {65561, 12, "FPSBLOOD", worldgfxfactory_test_Row::Fields},
    {65562, 32, "MUNACTOR", worldgfxfactory_test_Row::Fields},
    {65563, 16, "ROCKETEXPLO", worldgfxfactory_test_Row::Fields},
    {65564, 32, "RAYSTAR", worldgfxfactory_test_Row::Fields},
    {65568, 12, "PLASMAEXPLO", worldgfxfactory_test_Row::TimedRecord},
    {65568, 24, "PLASMAEXPLO", worldgfxfactory_test_Row::TimedRecord},
    {65569, 112, "RAYGUNCANNONEXPLO", worldgfxfactory_test_Row::TimedRecord},
    {65571, 24, "FLASH", worldgfxfactory_test_Row::TimedRecord},
    {65572, 40, "MOVINGTRAIL", worldgfxfactory_test_Row::Fields},
    {65574, 20, "ANTIGRAVPARTICLE", worldgfxfactory_test_Row::Record},
    {65575, 40, "BEAMFX", worldgfxfactory_test_Row::Record},
    {65576, 16, "DECALANIM", worldgfxfactory_test_Row::Record},
    {65577, 16, "BITMAPEXPLO", worldgfxfactory_test_Row::Fields},
    {65577, 24, "BITMAPEXPLO", worldgfxfactory_test_Row::Fields},
    {65578, 24, "RANGETEXTWINDOW", worldgfxfactory_test_Row::Record},
    {65579, 48, "PARTICLEFX", worldgfxfactory_test_Row::Record},
    {65580, 80, "DECALTEXT", worldgfxfactory_test_Row::Record},
    {65581, 92, "DecalQuaternion", worldgfxfactory_test_Row::Record},
    {65582, 60, "NEWANTIGRAVPARTICLE", worldgfxfactory_test_Row::Record},
};

// Listed or neighbouring category-7 ids that make nothing here, whatever the size.
const std::uint32_t worldgfxfactory_test_Nothing[] = {65546, 65547, 65551, 65565, 65567, 65573, 65535, 65583};
// The world actions and their sizes.
const std::pair<std::uint32_t, std::int32_t> worldgfxfactory_test_Actions[] = {
    {65544, 40}, {65545, 60}, {65550, 24}, {65552, 16}, {65566, 32}, {65570, 40}};

// Runs each row through the factory with the same pattern record, then repeats the request with
// one thing wrong at a time: the size, the record pointer or the category. Each wrong request has
// to give null and not some neighbouring effect.
TEST(WorldGfxFactory, EveryEffectRowMakesItsClassAtItsSizeAndNothingAtAnother) {
    HOSTCONTEXT context{};
    const worldgfxfactory_test_Record pattern = worldgfxfactory_test_Pattern();
    std::set<std::uint32_t> typeIds;
    for (const worldgfxfactory_test_Row& row : worldgfxfactory_test_Rows) {
        SCOPED_TRACE(row.name + std::string(" ") + std::to_string(row.size));
        typeIds.insert(row.typeId);
        const auto made = worldgfxfactory_test_Create(&context, 7, row.typeId, row.size, pattern.data());
        // Has to be an ASSERT: a null result gives an empty name and ends the test here, before
        // the lines below dereference it.
        ASSERT_EQ(worldgfxfactory_test_ClassOf(made.get()), row.name);
        auto* effect = static_cast<WORLDGFX*>(made->QueryInterface(7));
        ASSERT_NE(effect, nullptr) << "an effect";
        // The reference form of dynamic_cast throws on a mismatch. None of the rows names RAIN, so
        // an object that passed the name check is a RECORDEDWORLDGFX.
        const auto& recorded = dynamic_cast<const RECORDEDWORLDGFX&>(*made);
        EXPECT_EQ(recorded.GetContext(), &context);
        if (row.made != worldgfxfactory_test_Row::Fields) {
            // Compares exactly row.size bytes, so a copy that is too short or too long fails as
            // well as one with wrong contents.
            EXPECT_EQ(recorded.GetRecord(), std::vector<std::byte>(pattern.data(), pattern.data() + row.size));
            EXPECT_TRUE(recorded.GetArguments().empty());
        }
        if (row.made != worldgfxfactory_test_Row::Fields) {
            const bool timed = row.made == worldgfxfactory_test_Row::TimedRecord;
            EXPECT_FLOAT_EQ(recorded.GetCreationTime(), timed ? 3.25f : 0.0f);
        }

        // One byte either way must not hit another accepted size of the same id. For 65568 with 12
        // and 24 the sizes tried are 11, 13, 23 and 25. The 112-byte row asks with 113, one more
        // than the pattern holds, so the size has to be refused before the record is read.
        for (std::int32_t wrong : {row.size - 1, row.size + 1, 0}) {
            EXPECT_EQ(worldgfxfactory_test_Create(&context, 7, row.typeId, wrong, pattern.data()), nullptr) << wrong;
        }
        EXPECT_EQ(worldgfxfactory_test_Create(&context, 7, row.typeId, row.size, nullptr), nullptr) << "no record";
        // The ids belong to category 7 alone. Category 102, which the factory also serves, is
        // among those that must refuse them.
        for (std::uint32_t category : {3u, 6u, 9u, 102u, 1000u})
            EXPECT_EQ(worldgfxfactory_test_Create(&context, category, row.typeId, row.size, pattern.data()), nullptr)
                << category;
    }
    // The table has 36 rows, but 65568 and 65577 appear twice and the set folds them. A new id in
    // the table changes this number; a further size for a known id does not.
    EXPECT_EQ(typeIds.size(), 34u) << "34 ids with a class, and RAIN";
}

// The exception to the size and null rules of the table: size 0 comes with a null record, sizes 4
// and 100 with a real one, and all three give RAIN. The category still counts, so 102 refuses the
// id.
TEST(WorldGfxFactory, RainIsMadeFromAnyRecordOrNone) {
    const worldgfxfactory_test_Record pattern = worldgfxfactory_test_Pattern();
    for (std::int32_t size : {0, 4, 100}) {
        const auto made = worldgfxfactory_test_Create(nullptr, 7, 65553, size, size ? pattern.data() : nullptr);
        EXPECT_EQ(worldgfxfactory_test_ClassOf(made.get()), "RAIN") << size;
    }
    EXPECT_EQ(worldgfxfactory_test_Create(nullptr, 102, 65553, 0, nullptr), nullptr);
}

TEST(WorldGfxFactory, IdsWithoutAClassHereAndTheWorldActionsWithoutAWorldMakeNothing) {
    const worldgfxfactory_test_Record pattern = worldgfxfactory_test_Pattern();
    HOSTCONTEXT context{};  // no world manager
    // The sizes are ones that other ids accept, so a request that slipped through to a
    // neighbouring row would make something and fail. The ids 65535 and 65583 lie just outside the
    // range of category 7.
    for (std::uint32_t id : worldgfxfactory_test_Nothing)
        for (std::int32_t size : {0, 12, 16, 24, 28, 40, 112})
            EXPECT_EQ(worldgfxfactory_test_Create(&context, 7, id, size, pattern.data()), nullptr) << id << " " << size;
    EXPECT_EQ(worldgfxfactory_test_Create(&context, 7, 65569, 40, pattern.data()), nullptr)
        << "the 40-byte form of 65569 is the world-actor factory's";
    // The sizes are right here, so what stops the actions is the world: once the context has no
    // world manager, once there is no context at all. Both must be checked before the world is
    // touched.
    for (const auto& [id, size] : worldgfxfactory_test_Actions) {
        EXPECT_EQ(worldgfxfactory_test_Create(&context, 7, id, size, pattern.data()), nullptr) << id;
        EXPECT_EQ(worldgfxfactory_test_Create(nullptr, 7, id, size, pattern.data()), nullptr) << id;
    }
}

TEST(WorldGfxFactory, WeatherTakesTheLowSixteenBitsOfAFourByteRecord) {
    const std::pair<std::uint32_t, const char*> weather[] = {
        {65001, "BRIGHTSKY"}, {65002, "SINGLECLOUDS"}, {65003, "CLOUDY"},    {65004, "LIGHTRAIN"},
        {65005, "HEAVYRAIN"}, {65006, "THUNDERSTORM"}, {65007, "LIGHTSNOW"}, {65008, "SANDSTORM"},
        {65009, "FALLOUT"},   {65010, "HEAVYSNOW"},    {65011, "HEAVYFOG"},  {65100, "SEABRIGHTSKY"},
    };
    HOSTCONTEXT context{};
    CREATIONRECORDWRITER<8> record;
    // The halves differ so that the test can tell which is used. The low sixteen bits, 0x5678,
    // become the one argument, and the high half 0x1234 is dropped.
    record.U32(0, 0x12345678u);
    for (const auto& [id, name] : weather) {
        SCOPED_TRACE(name);
        const auto made = worldgfxfactory_test_Create(&context, 102, id, 4, record.data(), 7.5f);
        ASSERT_EQ(worldgfxfactory_test_ClassOf(made.get()), name);
        ASSERT_NE(made->QueryInterface(7), nullptr);
        const auto& recorded = dynamic_cast<const RECORDEDWORLDGFX&>(*made);
        EXPECT_EQ(recorded.GetArguments(), std::vector<GFXARGUMENT>{std::uint16_t{0x5678}});
        EXPECT_FLOAT_EQ(recorded.GetCreationTime(), 7.5f);
        EXPECT_EQ(recorded.GetContext(), &context);
        for (std::int32_t wrong : {0, 3, 5, 8})
            EXPECT_EQ(worldgfxfactory_test_Create(&context, 102, id, wrong, record.data()), nullptr) << wrong;
        EXPECT_EQ(worldgfxfactory_test_Create(&context, 102, id, 4, nullptr), nullptr);
        // The weather ids are valid in category 102 alone, the mirror image of the effect ids
        // tested above.
        EXPECT_EQ(worldgfxfactory_test_Create(&context, 7, id, 4, record.data()), nullptr) << "category 7";
    }
    // The ids just outside the run 65001 to 65011, those on both sides of 65100, one in the gap
    // between, and two that make effects in category 7.
    for (std::uint32_t id : {65000u, 65012u, 65050u, 65099u, 65101u, 65536u, 65553u})
        EXPECT_EQ(worldgfxfactory_test_Create(&context, 102, id, 4, record.data()), nullptr) << id;
}

// The list covers both categories and is wider than what can be made: 65546, 65547, 65551 and
// 65567 are in it although the factory makes nothing for them. A listed id is therefore no promise
// of an effect.
TEST(WorldGfxFactory, TheListHoldsTheFiftySevenIds) {
    std::int32_t count = 0;
    std::unique_ptr<std::int32_t[]> ids;
    ASSERT_TRUE(ListWorldGfxTypeIds(count, ids));
    ASSERT_EQ(count, 57);
    // A set drops duplicates, so the count and the set are both needed: a count of 57 together
    // with a set of 57 different ids shows that no id is listed twice.
    const std::set<std::int32_t> listed(ids.get(), ids.get() + count);
    std::set<std::int32_t> expected;
    // The range holds 47 ids, less the two left out makes 45. The eleven weather ids and 65100
    // bring the total to 57.
    for (std::int32_t id = 65536; id <= 65582; ++id)
        if (id != 65565 && id != 65573) expected.insert(id);
    for (std::int32_t id = 65001; id <= 65011; ++id) expected.insert(id);
    expected.insert(65100);
    EXPECT_EQ(listed, expected);
}

// --- effects made from the record's fields

struct worldgfxfactory_test_FieldCase {
    // One effect whose constructor takes separate values. The fill function writes the fields at
    // their offsets and the arguments function gives what the effect must have received. It is
    // passed the record's address because one effect, 65558, is handed that address itself.
    std::uint32_t typeId;
    std::int32_t size;
    std::function<void(worldgfxfactory_test_Record&)> fill;
    std::function<std::vector<GFXARGUMENT>(const std::byte* record)> arguments;
    bool timed;
};

// The order of the arguments is part of what is tested, since several neighbouring arguments have
// the same type and a swap would still compile. The cases give such neighbours different values,
// so a swap changes the result.
TEST(WorldGfxFactory, FieldEffectsReceiveTheirFieldsInOrder) {
    // The effects hold addresses, so these vectors must live as long as the effects do. They are
    // three separate objects because the comparison is by address, not by coordinates.
    const kvVector3 p1{1, 2, 3}, p2{4, 5, 6}, p3{7, 8, 9};
    const void* a = &p1;
    const void* b = &p2;
    const void* c = &p3;
    using Args = std::vector<GFXARGUMENT>;
    const worldgfxfactory_test_FieldCase cases[] = {
        {65554, 32,
         [&](worldgfxfactory_test_Record& r) {
             // The pointer starts at 8 and not at 5 because 8-byte fields sit on 8-byte
             // boundaries. Bytes 5 to 7 are padding, as are 21 to 23 before the float at 24.
             r.U16(0, 0x1234), r.U16(2, 5), r.U8(4, 1), r.Pointer(8, a), r.F32(16, 400), r.U8(20, 2), r.F32(24, 0.5f);
             r.F32(28, 1.25f);
         },
         [&](const std::byte*) {
             return Args{std::uint16_t{0x1234}, std::uint16_t{5}, std::uint8_t{1}, a, 400.0f, std::uint8_t{2}, 0.5f,
                         1.25f};
         },
         false},
        {65555, 24, [&](worldgfxfactory_test_Record& r) { r.Pointer(0, a), r.Pointer(8, b), r.Pointer(16, c); },
         [&](const std::byte*) {
             return Args{a, b, c};
         },
         false},
        {65556, 40,
         [&](worldgfxfactory_test_Record& r) {
             r.U16(0, 301), r.Pointer(8, a), r.Pointer(16, b), r.F32(24, 10), r.F32(28, -45), r.F32(32, 2);
         },
         [&](const std::byte*) { return Args{std::uint16_t{301}, a, b, 10.0f, -45.0f, 2.0f}; }, false},
        {65558, 40, [&](worldgfxfactory_test_Record& r) { r.Pointer(16, a), r.Pointer(24, b), r.F32(32, 300.75f); },
         [&](const std::byte* record) {
             // The first two arguments come from offsets 16 and 24, the third is the address of
             // the record itself, and the fourth is the float at 32 cut to a 16-bit integer, so
             // 300.75 arrives as 300.
             return Args{a, b, static_cast<const void*>(record), std::uint16_t{300}};
         },
         true},
        {65559, 16, [&](worldgfxfactory_test_Record& r) { r.Pointer(0, a), r.Pointer(8, b); },
         [&](const std::byte*) {
             return Args{a, b};
         },
         true},
        {65561, 12, [&](worldgfxfactory_test_Record& r) { r.F32(0, 1), r.F32(4, 2), r.F32(8, 3); },
         [&](const std::byte*) {
             return Args{1.0f, 2.0f, 3.0f};
         },
         true},
        {65562, 32,
         [&](worldgfxfactory_test_Record& r) {
             r.Pointer(0, a), r.Pointer(8, b), r.F32(16, 7.5f), r.F32(20, 8.5f), r.I32(24, -9);
         },
         [&](const std::byte*) {
             return Args{a, b, 7.5f, 8.5f, std::int32_t{-9}};
         },
         false},
        {65563, 16, [&](worldgfxfactory_test_Record& r) { r.Pointer(0, b), r.Pointer(8, a); },
         [&](const std::byte*) {
             // The pointers are written in the opposite order to the other cases, b at 0 and a at
             // 8, so the expected list shows that the order of the record is followed.
             return Args{b, a};
         },
         true},
        {65564, 32,
         [&](worldgfxfactory_test_Record& r) {
             r.Pointer(0, a), r.Pointer(8, b), r.I32(16, 42), r.F32(20, 0.25f), r.F32(24, 0.75f);
         },
         [&](const std::byte*) {
             return Args{a, b, std::int32_t{42}, 0.25f, 0.75f};
         },
         false},
        {65572, 40,
         [&](worldgfxfactory_test_Record& r) {
             // The last two floats change places on the way. The record holds 1, 2 and 3 at
             // offsets 28, 32 and 36, and the effect receives 1, 3, 2. Passing them in plain
             // record order would break this case.
             r.Pointer(0, a), r.Pointer(8, b), r.Pointer(16, c), r.I32(24, 6), r.F32(28, 1), r.F32(32, 2), r.F32(36, 3);
         },
         [&](const std::byte*) { return Args{a, b, c, std::int32_t{6}, 1.0f, 3.0f, 2.0f}; }, false},
        {65577, 16, [&](worldgfxfactory_test_Record& r) { r.Pointer(0, a), r.F32(8, 2.5f); },
         [&](const std::byte*) { return Args{a}; }, true},
        {65577, 24, [&](worldgfxfactory_test_Record& r) { r.Pointer(0, a), r.F32(8, 2.5f); },
         [&](const std::byte*) {
             // The same fields as in the 16-byte case before it, but only the 24-byte form passes
             // on the float at 8. The size alone decides which form is built.
             return Args{a, 2.5f};
         },
         true},
    };
    for (const worldgfxfactory_test_FieldCase& test : cases) {
        SCOPED_TRACE(std::to_string(test.typeId) + " " + std::to_string(test.size));
        // Declared before the effect, so it is destroyed after it. That matters for the case whose
        // effect holds the record's address, and the expected list must be built from this same
        // buffer.
        worldgfxfactory_test_Record record;
        test.fill(record);
        const auto made = worldgfxfactory_test_Create(nullptr, 7, test.typeId, test.size, record.data(), 9.0f);
        const auto* recorded = dynamic_cast<const RECORDEDWORLDGFX*>(made.get());
        ASSERT_NE(recorded, nullptr);
        EXPECT_EQ(recorded->GetArguments(), test.arguments(record.data()));
        EXPECT_FLOAT_EQ(recorded->GetCreationTime(), test.timed ? 9.0f : 0.0f);
    }
}

// The float is cut toward zero and its low sixteen bits are kept: -3.5 becomes -3, which is 65533,
// and 70000 becomes 4464. Values beyond 32 bits stop at the nearest end, so 1e12 gives 0x7FFFFFFF
// and then 0xFFFF, while -1e12 gives 0x80000000 and then 0. NaN gives 0. A plain cast of the last
// three would be undefined behaviour.
TEST(WorldGfxFactory, BloodTruncatesItsFloatToSixteenBitsWithoutOverflowing) {
    const std::pair<float, std::uint16_t> cases[] = {
        {300.75f, 300}, {-3.5f, 65533}, {70000.0f, 70000 & 0xFFFF}, {1e12f, 0xFFFF}, {-1e12f, 0}, {NAN, 0}};
    for (const auto& [value, expected] : cases) {
        worldgfxfactory_test_Record record;
        record.F32(32, value);
        const auto made = worldgfxfactory_test_Create(nullptr, 7, 65558, 40, record.data());
        const auto& recorded = dynamic_cast<const RECORDEDWORLDGFX&>(*made);
        // Ends the test if the list is short, because the next line indexes the fourth argument.
        ASSERT_EQ(recorded.GetArguments().size(), 4u);
        EXPECT_EQ(recorded.GetArguments()[3], GFXARGUMENT{expected}) << value;
    }
}

// The 16-byte record lacks fields that MODELCTRL reads, so a full record is built: the 32-bit
// value at 0 and the 64-bit value at 8 are copied, the 32-bit field at 4 is set to 1 and the
// 64-bit field at 16 to 0. Starting from the pattern matters, since its bytes at 4 would not read
// as 1 if they were copied through.
TEST(WorldGfxFactory, TheShortModelControllerRecordIsWidenedAndHandedOver) {
    worldgfxfactory_test_Record record = worldgfxfactory_test_Pattern();
    record.U32(0, 0xAABBCCDDu);
    record.U64(8, 0x0102030405060708u);
    const auto made = worldgfxfactory_test_Create(nullptr, 7, 65540, 16, record.data());
    const auto* controller = dynamic_cast<const MODELCTRL*>(made.get());
    ASSERT_NE(controller, nullptr);
    // The widened record exists for this controller alone, so the controller must own it. The
    // caller's record may go away afterwards.
    EXPECT_TRUE(controller->OwnsModelRecord());
    EXPECT_NE(controller->GetModelRecord(), record.data());
    const CREATIONRECORD full(controller->GetModelRecord(), MODELCTRL::RecordSize);
    EXPECT_EQ(full.U32(0), 0xAABBCCDDu);
    EXPECT_EQ(full.U32(4), 1u);
    EXPECT_EQ(full.U64(8), 0x0102030405060708u);
    EXPECT_EQ(full.U64(16), 0u);
}

// The opposite ownership from the 16-byte form: a 24-byte record is already complete, so the
// controller points straight at it and does not free it. The record must therefore outlive the
// controller.
TEST(WorldGfxFactory, AnEntityModelControllerKeepsTheEntitysRecordAndNeedsItsModelValue) {
    worldgfxfactory_test_Record record = worldgfxfactory_test_Pattern();
    const auto made = worldgfxfactory_test_Create(nullptr, 7, 65537, 24, record.data());
    const auto* controller = dynamic_cast<const MODELCTRL*>(made.get());
    ASSERT_NE(controller, nullptr);
    EXPECT_FALSE(controller->OwnsModelRecord());
    EXPECT_EQ(controller->GetModelRecord(), record.data());

    // A zero in the 64-bit field at 8 means that there is no model, and the factory then returns
    // null although id and size are right.
    record.U64(8, 0);
    EXPECT_EQ(worldgfxfactory_test_Create(nullptr, 7, 65537, 24, record.data()), nullptr);
    // Sets only the highest bit. A check that looked at the low 32 bits would take this value for
    // zero and refuse it.
    record.U64(8, 1ull << 63);
    EXPECT_NE(worldgfxfactory_test_Create(nullptr, 7, 65537, 24, record.data()), nullptr) << "any byte of the value";
}

TEST(WorldGfxFactory, AModelControllerWithoutARecordThrows) {
    try {
        // The cast picks the constructor that takes a plain pointer; a bare nullptr would also fit
        // the one that takes a unique_ptr. That second constructor is tried at the end, and both
        // must refuse null.
        MODELCTRL controller(nullptr, static_cast<const std::byte*>(nullptr));
        FAIL() << "made";
    } catch (const EXCEPTION& e) {
        EXPECT_STREQ(e.GetText(), "MODELCTRL: Not a Valid Model Controller");
    }
    EXPECT_THROW(MODELCTRL(nullptr, std::unique_ptr<std::byte[]>()), EXCEPTION);
}

// --- through the registry

class WorldGfxRegistryTest : public ::testing::Test {
protected:
    // These tests go through GetComponentFactory and not straight to CreateWorldGfx. The array is
    // static, so it outlives the registry built from it.
    static constexpr CREATORMAKER makers[] = {MakeWorldGfxCreator};
    testsupport::ScopedRegistry registry{makers};
    testsupport::Announcements announcements;
};

TEST_F(WorldGfxRegistryTest, TheSoundEffectMadeByNumberHoldsTheArgumentsItWasAskedFor) {
    const kvVector3 position{10, 20, 30};
    // The arguments go in as plain values and must come out unchanged and in the same order, which
    // is also the order of the fields in a 65554 record. The effect holds the address of the
    // position, so that variable is declared first and outlives it.
    std::unique_ptr<WORLDGFX> sound(CreateSoundFx(nullptr, 0x1234, 5, 1, &position, 400.0f, 1, 0.5f, 1.25f));
    const auto* made = dynamic_cast<const RECORDEDWORLDGFX*>(sound.get());
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetClassName(), "SOUNDFX");
    const std::vector<GFXARGUMENT> expected{std::uint16_t{0x1234}, std::uint16_t{5}, std::uint8_t{1},
                                            static_cast<const void*>(&position), 400.0f, std::uint8_t{1}, 0.5f, 1.25f};
    EXPECT_EQ(made->GetArguments(), expected);
}

TEST_F(WorldGfxRegistryTest, TheWreckMadeByNumberHoldsTheArgumentsItWasAskedFor) {
    const kvVector3 position{1, 2, 3}, velocity{0, 50, 0};
    // As with the sound, but for id 65556: the number, two addresses and three floats have to
    // survive the trip through the registry in order.
    std::unique_ptr<WORLDGFX> wreck(CreateWreckActor(nullptr, 301, &position, &velocity, 10.0f, -45.0f, 2.0f));
    const auto* made = dynamic_cast<const RECORDEDWORLDGFX*>(wreck.get());
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetClassName(), "WRECKACTOR");
    const std::vector<GFXARGUMENT> expected{std::uint16_t{301}, static_cast<const void*>(&position),
                                            static_cast<const void*>(&velocity), 10.0f, -45.0f, 2.0f};
    EXPECT_EQ(made->GetArguments(), expected);
}

TEST_F(WorldGfxRegistryTest, EffectsAreMadeByNumberAndNothingIsAnnounced) {
    const worldgfxfactory_test_Record pattern = worldgfxfactory_test_Pattern();
    // The pattern serves both requests. The explosion reads all 112 bytes and the storm the first
    // four.
    std::unique_ptr<COMPONENT> explosion(
        CreateComponent(GetComponentFactory(), nullptr, 7, 65569, 0, 112, pattern.data(), 1.0f));
    EXPECT_EQ(worldgfxfactory_test_ClassOf(explosion.get()), "RAYGUNCANNONEXPLO");
    std::unique_ptr<COMPONENT> storm(
        CreateComponent(GetComponentFactory(), nullptr, 102, 65006, 0, 4, pattern.data(), 0));
    EXPECT_EQ(worldgfxfactory_test_ClassOf(storm.get()), "THUNDERSTORM");
    // A refused size counts as silent too: this request gives null, and the checks below still
    // expect nothing heard and nothing malformed.
    EXPECT_EQ(CreateComponent(GetComponentFactory(), nullptr, 102, 65006, 0, 5, pattern.data(), 0), nullptr);
    EXPECT_TRUE(announcements.heard.empty());
    EXPECT_EQ(announcements.malformed, 0);
}

// Two factories share the id 65569 and the size tells them apart: 112 gives the effect, 40 the
// spawner and 24 nothing. This works in both orders only if each factory returns null for the
// other's size, so that the next one is asked.
TEST(WorldGfxBesideWorldActors, RaygunCannonExplosionOrDecorationSpawnerBySizeWhicheverIsAskedFirst) {
    const worldgfxfactory_test_Record pattern = worldgfxfactory_test_Pattern();
    const CREATORMAKER effectsFirst[] = {MakeWorldGfxCreator, MakeWorldActorCreator};
    const CREATORMAKER actorsFirst[] = {MakeWorldActorCreator, MakeWorldGfxCreator};
    for (std::span<const CREATORMAKER> makers :
         {std::span<const CREATORMAKER>(effectsFirst), std::span<const CREATORMAKER>(actorsFirst)}) {
        // Made anew for each order and declared before the components, so those are destroyed
        // while their registry still exists.
        testsupport::ScopedRegistry registry(makers);
        std::unique_ptr<COMPONENT> explosion(
            CreateComponent(GetComponentFactory(), nullptr, 7, 65569, 0, 112, pattern.data(), 2.0f));
        EXPECT_EQ(worldgfxfactory_test_ClassOf(explosion.get()), "RAYGUNCANNONEXPLO");
        std::unique_ptr<COMPONENT> spawner(
            CreateComponent(GetComponentFactory(), nullptr, 7, 65569, 0, 40, pattern.data(), 2.0f));
        const auto* standin = dynamic_cast<const STANDIN*>(spawner.get());
        ASSERT_NE(standin, nullptr);
        EXPECT_STREQ(standin->GetClassName(), "DECACTORSPAWN");
        EXPECT_EQ(CreateComponent(GetComponentFactory(), nullptr, 7, 65569, 0, 24, pattern.data(), 2.0f), nullptr);
    }
}

// --- the world actions on a compiled world

// Two closed rooms side by side along x, their floors at y 0 and ceilings at y 128: room
// A (x 0..256) is zone 3 and room B (x 272..528) zone 5; a wall of textures a and b
// parts them. Everything else is texture w.
std::string worldgfxfactory_test_Source(const std::string& entities = "") {
    // The three textures share one bitmap and size, so later tests tell them apart by name. The
    // outer brushes are 16 units thick and close both rooms; the last brush, x 256 to 272, is the
    // parting wall. The entities text goes at the end, after the geometry.
    return "texture w gfx/test/w.bmp 64 64\n"
           "texture a gfx/test/w.bmp 64 64\n"
           "texture b gfx/test/w.bmp 64 64\n"
           "area 1 0 0 0 256 128 256 zone 3\n"
           "area 2 272 0 0 528 128 256 zone 5\n"
           "brush 0 solid -16 -16 -16 544 0 272 w w w w w w\n"
           "brush 0 solid -16 128 -16 544 144 272 w w w w w w\n"
           "brush 0 solid -16 0 -16 0 128 272 w w w w w w\n"
           "brush 0 solid 528 0 -16 544 128 272 w w w w w w\n"
           "brush 0 solid 0 0 -16 528 128 0 w w w w w w\n"
           "brush 0 solid 0 0 256 528 128 272 w w w w w w\n"
           "brush 0 solid 256 0 0 272 128 256 a b a b a b\n" +
           entities;
}

// The centres of the rooms, well away from the walls so that the zone lookup is unambiguous: for
// room B, (272 + 528) / 2 = 400 along x.
const kvVector3 worldgfxfactory_test_RoomA{128, 64, 128};
const kvVector3 worldgfxfactory_test_RoomB{400, 64, 128};

// Writes three consecutive floats, so the point takes the 12 bytes from the given offset onward.
template <std::size_t N>
void worldgfxfactory_test_Point(CREATIONRECORDWRITER<N>& record, std::size_t at, const kvVector3& point) {
    record.F32(at, point.X);
    record.F32(at + 4, point.Y);
    record.F32(at + 8, point.Z);
}

class WorldGfxActionTest : public ::testing::Test {
protected:
    void SetUp() override { world = std::make_unique<testsupport::ForcesWorld>(worldgfxfactory_test_Source(), true); }
    // The order matters. The context holds a plain pointer to the texture manager, so that is
    // cleared before the manager is destroyed, and the manager goes before the world whose context
    // it was built with.
    void TearDown() override {
        if (world) world->context.textureManager = nullptr;
        textures.reset();
        world.reset();
    }
    WORLDMGR& manager() { return *world->world; }
    HOSTCONTEXT* context() { return &world->context; }
    // The size passed on is the writer's own N, so the type of the record decides which size the
    // factory sees. An action gives back null, and the tests check for that, so there is nothing
    // to free.
    template <std::size_t N>
    COMPONENT* Act(std::uint32_t typeId, const CREATIONRECORDWRITER<N>& record) {
        return CreateWorldGfx(context(), 7, typeId, 0, static_cast<std::int32_t>(N), record.data(), 0.0f);
    }
    // The names of the texture's animation frames; empty for a still one.
    std::vector<std::string> Frames(const std::string& name) {
        // A missing pool or texture gives a bracketed text and not an empty list, because an empty
        // list is the valid answer for a texture without animation.
        std::vector<std::string> names;
        WBitmapPool* pool = world->engineWorld()->BitmapPool;
        if (!pool) return {"(no pool)"};
        for (const WBitmapPool_Entry& entry : pool->Entries) {
            if (entry.Name != name) continue;
            for (const WBitmapPool_Entry* frame : entry.Frames) names.push_back(frame->Name);
            return names;
        }
        return {"(no texture " + name + ")"};
    }

    // Records that effects keep a pointer to outlive the world.
    CREATIONRECORDWRITER<40> fog;
    CREATIONRECORDWRITER<24> sound;
    CREATIONRECORDWRITER<40> script;
    static constexpr CREATORMAKER makers[] = {MakeWorldGfxCreator};
    // Members are built before SetUp runs, so the maker is registered by the time the world is
    // created.
    testsupport::ScopedRegistry registry{makers};
    std::unique_ptr<testsupport::ForcesWorld> world;
    std::unique_ptr<TEXTURERSCMGR> textures;
};

// Two settings go to two zones in turn. Each one must change its own zone, found from the centre
// in the record, and leave the other alone.
TEST_F(WorldGfxActionTest, AFogSettingGoesToTheZoneItsCentreLiesIn) {
    const float colour[4] = {10, 20, 30, 40};
    // The colour fills bytes 0 to 15. Start, end and blend time follow at 16, 20 and 24, and the
    // centre at 28 completes the 40 bytes.
    for (int i = 0; i < 4; ++i) fog.F32(4 * static_cast<std::size_t>(i), colour[i]);
    fog.F32(16, 50), fog.F32(20, 600), fog.F32(24, 0.5f);
    worldgfxfactory_test_Point(fog, 28, worldgfxfactory_test_RoomB);
    ASSERT_NE(manager().GetFogController(), nullptr);
    // A copy, not a reference: it has to hold the values from before the action for the comparison
    // below.
    const FOGSETTING before = manager().GetFogController()->GetSetting(3);

    EXPECT_EQ(Act(65544, fog), nullptr);
    const FOGSETTING& set = manager().GetFogController()->GetSetting(5);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(set.colour[i], colour[i]);
    EXPECT_FLOAT_EQ(set.start, 50.0f);
    EXPECT_FLOAT_EQ(set.end, 600.0f);
    EXPECT_FLOAT_EQ(set.blendTime, 0.5f);
    EXPECT_FLOAT_EQ(set.centre.X, 400.0f);
    EXPECT_FLOAT_EQ(manager().GetFogController()->GetSetting(3).start, before.start) << "room A's zone untouched";

    worldgfxfactory_test_Point(fog, 28, worldgfxfactory_test_RoomA);
    fog.F32(16, 75);
    EXPECT_EQ(Act(65544, fog), nullptr);
    EXPECT_FLOAT_EQ(manager().GetFogController()->GetSetting(3).start, 75.0f);
    // The same record was rewritten with 75, yet zone 5 still reads 50, so the controller holds
    // its own values and does not look back into the record.
    EXPECT_FLOAT_EQ(manager().GetFogController()->GetSetting(5).start, 50.0f);
}

TEST_F(WorldGfxActionTest, AnAmbientContentSoundGoesToTheZoneOfItsPoint) {
    worldgfxfactory_test_Point(sound, 0, worldgfxfactory_test_RoomA);
    // The number sits at 12 as 16 bits, followed by two bytes of padding, then volume at 16 and
    // fade at 20.
    sound.U16(12, 77), sound.F32(16, 0.6f), sound.F32(20, 2.5f);
    ASSERT_NE(manager().GetAmbientContentSound(), nullptr);
    EXPECT_EQ(Act(65550, sound), nullptr);
    const AMBIENTCONTENTSOUND::Entry& entry = manager().GetAmbientContentSound()->GetEntry(3);
    EXPECT_EQ(entry.kind, AMBIENTCONTENTSOUND::KindSound);
    EXPECT_EQ(entry.id, 77);
    EXPECT_FLOAT_EQ(entry.volume, 0.6f);
    EXPECT_FLOAT_EQ(entry.fade, 2.5f);
    EXPECT_NE(manager().GetAmbientContentSound()->GetEntry(5).id, 77);
}

TEST_F(WorldGfxActionTest, AnAmbientSoundScriptGoesToTheZoneOfItsPoint) {
    worldgfxfactory_test_Point(script, 0, worldgfxfactory_test_RoomB);
    // Volume and fade lie at 32 and 36 here, not at 16 and 20 as in the plain sound record. The
    // kind of the entry tells the two apart afterwards.
    script.F32(32, 0.4f), script.F32(36, 1.5f);
    EXPECT_EQ(Act(65570, script), nullptr);
    const AMBIENTCONTENTSOUND::Entry& entry = manager().GetAmbientContentSound()->GetEntry(5);
    EXPECT_EQ(entry.kind, AMBIENTCONTENTSOUND::KindScript);
    EXPECT_NE(entry.script, nullptr);
    EXPECT_FLOAT_EQ(entry.volume, 0.4f);
    EXPECT_FLOAT_EQ(entry.fade, 1.5f);
    EXPECT_EQ(manager().GetAmbientContentSound()->GetEntry(3).script, nullptr);
}

TEST_F(WorldGfxActionTest, AContentSoundOverrideIsStoredForTheContentSoundBitsFound) {
    // This world's contents carry no content-sound bits: room A's flags (zone 3) store
    // into entry 0 and leave the others.
    CREATIONRECORDWRITER<16> record;
    worldgfxfactory_test_Point(record, 0, worldgfxfactory_test_RoomA);
    record.I32(12, 77);
    EXPECT_EQ(Act(65552, record), nullptr);
    // The lookup takes a whole flags word and uses the four bits from bit 22 up as the index. With
    // 3 << 18 those bits are zero, so entry 0 answers; 1 << 22 and 15 << 22 reach entries 1 and
    // 15, which were not overridden and still return their own numbers.
    EXPECT_EQ(manager().GetContentSoundOverride(0), 77);
    EXPECT_EQ(manager().GetContentSoundOverride(3u << 18), 77) << "the zone bits are not the sound bits";
    EXPECT_EQ(manager().GetContentSoundOverride(1u << 22), 1);
    EXPECT_EQ(manager().GetContentSoundOverride(15u << 22), 15);
}

TEST_F(WorldGfxActionTest, AnImpactDecalTakesItsTextureAndFacesAlongPitchAndYawLessNinety) {
    // The file system is opened before the bitmap is added to the texture manager. The context
    // then needs the manager's address, since the decal action finds its texture through the
    // context.
    world->engineManager.OpenFileSystem();
    textures = std::make_unique<TEXTURERSCMGR>(context());
    textures->AddFile("gfx/test/w.bmp", 5, 2);
    context()->textureManager = textures.get();
    CREATIONRECORDWRITER<60> decal;
    worldgfxfactory_test_Point(decal, 0, {128, 40, 128});
    decal.F32(12, 0), decal.F32(16, 90);  // yaw 90 - 90 faces -z
    // The byte at 44 is the two-sided flag, 8 and 4 are half the sides of the quad, and the 16-bit
    // number at 56 is the texture, matching the 5 given to AddFile.
    decal.F32(40, 0), decal.U8(44, 1), decal.F32(48, 8), decal.F32(52, 4), decal.U16(56, 5);

    EXPECT_EQ(Act(65545, decal), nullptr);
    ASSERT_NE(manager().GetPolyFxSystem(), nullptr);
    const auto& added = manager().GetPolyFxSystem()->GetAdded();
    // Stops the test if there is no decal or more than one, before the first entry is used.
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].type, 1) << "the two-sided flag";
    EXPECT_EQ(added[0].permanent, 1) << "a single quad";
    const POLYFXRECORD& quad = *added[0].record;
    EXPECT_NE(quad.texture, nullptr);
    EXPECT_EQ(quad.texture, textures->Peek(5, 2)) << "texture 5 of section 2";
    ASSERT_EQ(quad.vertexCount, 4);
    // Collects the bounds of the four corners, so the checks do not depend on the order of the
    // vertices.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (int i = 0; i < 4; ++i) {
        const kvUserVertex& v = quad.vertices[i];
        EXPECT_NEAR(v.Z, 128.0f, 1e-3f) << "in the plane across -z";
        EXPECT_EQ(v.Alpha, 255.0f);
        minX = std::min(minX, v.X), maxX = std::max(maxX, v.X);
        minY = std::min(minY, v.Y), maxY = std::max(maxY, v.Y);
    }
    // Taking the larger and the smaller extent leaves open which axis the long side lies on. Half
    // sides of 8 and 4 give 16 and 8.
    EXPECT_NEAR(std::max(maxX - minX, maxY - minY), 16.0f, 1e-3f);
    EXPECT_NEAR(std::min(maxX - minX, maxY - minY), 8.0f, 1e-3f);
    EXPECT_NEAR((minX + maxX) / 2, 128.0f, 1e-3f);
    EXPECT_NEAR((minY + maxY) / 2, 40.0f, 1e-3f);
}

TEST_F(WorldGfxActionTest, AnImpactDecalWithoutTextureManagerHasNoTexture) {
    CREATIONRECORDWRITER<60> decal;
    worldgfxfactory_test_Point(decal, 0, {128, 0, 128});
    // A pitch of 90 lays the quad flat, so all corners share the y of the point. Texture 5 is
    // still asked for, but without a manager the quad is added with a null texture. The flag at 44
    // is not written and has to read as 0.
    decal.F32(12, 90), decal.F32(48, 8), decal.F32(52, 8), decal.U16(56, 5);
    EXPECT_EQ(Act(65545, decal), nullptr);
    const auto& added = manager().GetPolyFxSystem()->GetAdded();
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].record->texture, nullptr);
    EXPECT_EQ(added[0].type, 0);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(added[0].record->vertices[i].Y, 0.0f, 1e-3f) << "flat on the floor";
}

// Spaces, commas and dots part the words. Three words go into a table of four, where slot i takes
// word i * 3 / 4 rounded down: words 0, 0, 1, 2, hence a, a, b, a. Two and 32 words fill their
// tables exactly.
TEST_F(WorldGfxActionTest, ATextureCyclesThroughTheWordsOfItsFrameList) {
    struct Case {
        std::string text;
        std::vector<std::string> frames;
    };
    // Exactly 32 words. The case below appends a 33rd, b, which must not appear among the frames.
    const std::string thirtyTwoA = [] {
        std::string text;
        for (int i = 0; i < 32; ++i) text += "a ";
        return text;
    }();
    const Case cases[] = {
        {"a b", {"a", "b"}},
        {" a,,b.a ", {"a", "a", "b", "a"}},  // three words spread over a table of four
        {"b nosuch", {"b", "w"}},            // an unknown name stands for the texture
        {thirtyTwoA + "b", std::vector<std::string>(32, "a")},  // at most 32 words
    };
    CREATIONRECORDWRITER<32> record;
    const char* name = "w";
    record.Pointer(16, name);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The address points into the case's own string, which stays alive for the whole loop.
        // Each action replaces the frames left by the one before; it does not add to them.
        record.Pointer(24, c.text.c_str());
        EXPECT_EQ(Act(65566, record), nullptr);
        EXPECT_EQ(Frames("w"), c.frames);
    }
    // Serving as a frame of w does not make a an animated texture itself.
    EXPECT_TRUE(Frames("a").empty());
}

TEST_F(WorldGfxActionTest, AFrameListWithoutWordsOrAMissingTextLeavesTheTextureAlone) {
    CREATIONRECORDWRITER<32> record;
    const std::string first = "b a";
    record.Pointer(16, "w");
    record.Pointer(24, first.c_str());
    Act(65566, record);
    // Sets a known animation first. Without it, a list that was wrongly cleared could not be told
    // from one left alone.
    ASSERT_EQ(Frames("w"), (std::vector<std::string>{"b", "a"}));
    // Separators without words, an empty text and a null pointer. The cast gives the null the same
    // type as the literals, which the braced list needs.
    for (const char* text : {" ,. ", "", static_cast<const char*>(nullptr)}) {
        record.Pointer(24, text);
        EXPECT_EQ(Act(65566, record), nullptr);
        EXPECT_EQ(Frames("w"), (std::vector<std::string>{"b", "a"})) << (text ? text : "null");
    }
    record.Pointer(24, first.c_str());
    record.Pointer(16, nullptr);
    EXPECT_EQ(Act(65566, record), nullptr) << "no texture name";
}

// A world whose own entities set a fog zone and animate a texture while it loads.
TEST(WorldGfxEntities, TheWorldsEntitiesActThroughTheFactoryWhileItLoads) {
    static constexpr CREATORMAKER makers[] = {MakeWorldGfxCreator};
    testsupport::ScopedRegistry registry(makers);
    const std::string entities =
        "entity\n\"classname\" \"%typedef%\"\n\"%typename%\" \"DistanceFog\"\n\"color\" \"color\"\n"
        "\"start\" \"float\"\n\"end\" \"float\"\n\"blend\" \"float\"\n\"origin\" \"point\"\nend\n"
        "entity\n\"classname\" \"DistanceFog\"\n\"color\" \"10 20 30\"\n\"start\" \"50\"\n\"end\" \"600\"\n"
        "\"blend\" \"0.5\"\n\"origin\" \"400 64 128\"\nend\n"
        "entity\n\"classname\" \"%typedef%\"\n\"%typename%\" \"AnimatedTexture\"\n\"origin\" \"point\"\n"
        "\"texture\" \"string\"\n\"frames\" \"string\"\nend\n"
        "entity\n\"classname\" \"AnimatedTexture\"\n\"origin\" \"0 0 0\"\n\"texture\" \"W\"\n\"frames\" \"b, "
        "a\"\nend\n";
    // Comes after the registry, because the entities act while this constructor runs.
    testsupport::ForcesWorld world(worldgfxfactory_test_Source(entities), true);
    ASSERT_NE(world.world->GetFogController(), nullptr);
    // The origin 400 64 128 is the centre of room B, so the setting belongs to zone 5.
    const FOGSETTING& set = world.world->GetFogController()->GetSetting(5);
    EXPECT_FLOAT_EQ(set.colour[0], 10.0f);
    EXPECT_FLOAT_EQ(set.start, 50.0f);
    EXPECT_FLOAT_EQ(set.end, 600.0f);
    std::vector<std::string> frames;
    for (const WBitmapPool_Entry& entry : world.engineWorld()->BitmapPool->Entries)
        if (entry.Name == "w")
            for (const WBitmapPool_Entry* frame : entry.Frames) frames.push_back(frame->Name);
    // The entity names the texture "W", while the pool entry is "w", so the match ignores case.
    // The comma and the space in "b, a" count as one gap and give two frames, not three.
    EXPECT_EQ(frames, (std::vector<std::string>{"b", "a"}));
}

}  // namespace
