// The world-actor factory: which class each (category, type id, record size) makes in
// each role and what its constructor receives, the records it converts, the world
// actions, the announcements and the type-id list; and, through the registry, a world
// whose entities it turns into terrain and actors.
#include "gamebase/typeidlist.h"
#include "gamebase/worldactorfactory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <filesystem>
#include <limits>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <typeinfo>
#include <vector>

#include "base/paths.h"
#include "definitions/definitions.h"
#include "definitions/itemcolumns.h"
#include "definitions/itemdefs.h"
#include "engine/Engine/engine.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/componentfactory.h"
#include "gamebase/objectfactories.h"
#include "gamebase/worldmgr.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/logfolder.h"
#include "tests/support/movingworld.h"
#include "tests/support/recordingconsole.h"
#include "worldactor/charsys/basemission.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/shotdefinitions.h"
#include "tests/support/terrainfiles.h"
#include "tests/support/testgenmgr.h"
#include "tests/support/vfiles.h"
#include "tests/support/worldmgrworlds.h"
#include "worldactor/actors/worldactors.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/csrandom.h"
#include "worldactor/shot/fieldshot.h"
#include "worldactor/shot/shot.h"
#include "worldactor/shot/streamshot.h"
#include "worldactor/standin.h"

namespace {

using worldmgrworlds::Entity;
using worldmgrworlds::TypeDef;

// The id and time handed in by worldactorfactory_test_Make, and the values
// worldactorfactory_test_ExpectShape, the clock checks and the spawn hook checks look for at the
// other end. 12.5 is exact in binary, so the tests can compare it with EXPECT_EQ, and it differs
// from the 0, 1 and 4.5 used where a test calls the creation itself.
constexpr std::uint32_t worldactorfactory_test_Id = 0x12345C01u;
constexpr float worldactorfactory_test_Time = 12.5f;

// A record whose every byte tells its place.
std::vector<std::byte> worldactorfactory_test_Pattern(std::size_t size) {
    // Because 7 is odd, i * 7 + 3 runs through all 256 byte values before it repeats, so a field
    // copied from the wrong offset shows up. A float at an offset divisible by four is also
    // finite: 0xFF first falls on byte 36, which is never such a float's top byte. That matters
    // because shots refuse records holding NaN or infinity.
    std::vector<std::byte> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::byte>(i * 7 + 3);
    return bytes;
}

// Writes the low byte first, the order the records use: 0x1234 at 11 becomes 0x34 at 11 and 0x12
// at 12. The access goes through at(), so a wrong offset in a test throws instead of writing past
// the record. PutU32 and PutF32 are built on this and inherit both properties.
void worldactorfactory_test_PutU16(std::vector<std::byte>& out, std::size_t at, std::uint16_t value) {
    out.at(at) = static_cast<std::byte>(value);
    out.at(at + 1) = static_cast<std::byte>(value >> 8);
}

void worldactorfactory_test_PutU32(std::vector<std::byte>& out, std::size_t at, std::uint32_t value) {
    worldactorfactory_test_PutU16(out, at, static_cast<std::uint16_t>(value));
    worldactorfactory_test_PutU16(out, at + 2, static_cast<std::uint16_t>(value >> 16));
}

// Goes through the float's bit pattern, so NaN, infinity and tiny values land in the record
// unchanged. The tests of the scale rule and of corrupt shot records depend on that.
void worldactorfactory_test_PutF32(std::vector<std::byte>& out, std::size_t at, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    worldactorfactory_test_PutU32(out, at, bits);
}

float worldactorfactory_test_F32(const std::vector<std::byte>& in, std::size_t at) {
    std::uint32_t bits = 0;
    // Starts with the highest byte and shifts it up, which undoes the low-byte-first order of
    // PutF32 on a host of either byte order. The shift binds tighter than the bitwise or, so each
    // round is (bits << 8) | byte.
    for (int i = 3; i >= 0; --i) bits = bits << 8 | static_cast<std::uint32_t>(in.at(at + static_cast<std::size_t>(i)));
    float value = 0.0f;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Nearly all direct creations in the tests pass through here. The size argument is taken from the
// vector, so record and size can't disagree; the tests that want a size without bytes or a
// negative size call CreateWorldActor themselves. The result is owned at once, so a test that
// returns early at an ASSERT leaks nothing.
std::unique_ptr<COMPONENT> worldactorfactory_test_Make(HOSTCONTEXT* context, std::uint32_t category,
                                                       std::uint32_t typeId, const std::vector<std::byte>& record,
                                                       std::uint32_t id = worldactorfactory_test_Id) {
    // An empty vector is passed as a null pointer with size 0, since data() of an empty vector
    // need not be null.
    return std::unique_ptr<COMPONENT>(
        CreateWorldActor(context, category, typeId, id, static_cast<std::int32_t>(record.size()),
                         record.empty() ? nullptr : record.data(), worldactorfactory_test_Time));
}

// Shots rows for the shot ids the shot classes are made with: the fixed ones and those
// the pattern records carry (52-byte bullet, 43- and 56-byte range, 36- and 23-byte field).
std::unique_ptr<testsupport::ShotDefinitions> worldactorfactory_test_Shots() {
    // The five large ids are what two bytes of the pattern spell, low byte first. In the 52-byte
    // record bytes 48 and 49 are 0x53 and 0x5A, which is 23123; 10530 sits at 41 of 43 bytes,
    // 30319 at 52 of 56, 56533 at 30 of 36 and 33146 at 17 of 23. Changing the pattern's formula
    // therefore means changing these ids, or those shots find no row and make nothing.
    std::vector<testfiles::DefinitionRow> rows;
    for (const int id : {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30,
                         31, 32, 38, 39, 23123, 10530, 30319, 56533, 33146})
        rows.push_back(testsupport::ShotDefinitions::Row(id));
    // The rows serve for the life of the returned object, so a test keeps it in a named variable
    // while it makes shots. A discarded result would take the rows away before the first creation.
    return std::make_unique<testsupport::ShotDefinitions>(rows);
}

const STANDIN* worldactorfactory_test_StandIn(const COMPONENT* made) { return dynamic_cast<const STANDIN*>(made); }

// The class made, "" for nothing: a stand-in's own name, else the class's.
std::string worldactorfactory_test_Class(const COMPONENT* made) {
    // Null becomes the empty string, so a table can state "makes nothing" in the same column as a
    // class name and one comparison covers both outcomes.
    if (!made) return "";
    if (const STANDIN* standIn = worldactorfactory_test_StandIn(made)) return standIn->GetClassName();
    int status = 0;
    // The demangler returns a buffer from malloc, or null on failure. The name is copied into out
    // before the buffer is freed, and free accepts the null. A failure gives "?", which matches no
    // class name in the tables, so it fails the test rather than passing for "nothing made".
    char* name = abi::__cxa_demangle(typeid(*made).name(), nullptr, nullptr, &status);
    const std::string out = status == 0 && name ? name : "?";
    std::free(name);
    return out;
}

template <class T>
bool worldactorfactory_test_Is(const COMPONENT* made) {
    // A plain function per class, so that tables can hold it as a function pointer. A null object
    // gives false, because dynamic_cast of a null pointer is null.
    return dynamic_cast<const T*>(made) != nullptr;
}

// The roles a context plays.
struct worldactorfactory_test_Role {
    const char* name;
    // The two flags are independent, which gives four roles. Offline has both at 0, and a pure
    // client is isClient without isServer; the subway cases show that offline counts with the
    // servers there, while the spectator and listed-player cases look at the server flag.
    BYTE isServer;
    BYTE isClient;
};
constexpr worldactorfactory_test_Role worldactorfactory_test_Offline{"offline", 0, 0};
constexpr worldactorfactory_test_Role worldactorfactory_test_Client{"client", 0, 1};
constexpr worldactorfactory_test_Role worldactorfactory_test_Server{"server", 1, 0};
constexpr worldactorfactory_test_Role worldactorfactory_test_Roles[] = {worldactorfactory_test_Offline,
                                                                        worldactorfactory_test_Client,
                                                                        worldactorfactory_test_Server,
                                                                        {"server and client", 1, 1}};

// Everything but the two flags stays as the empty braces leave it, and a test that needs a world,
// a console or a spawn function fills it in afterwards. The made objects keep the address of the
// context, so the caller's copy has to outlive them.
HOSTCONTEXT worldactorfactory_test_Context(const worldactorfactory_test_Role& role) {
    HOSTCONTEXT context{};
    context.isServer = role.isServer;
    context.isClient = role.isClient;
    return context;
}

// What the constructor is given besides the context and the record.
enum class worldactorfactory_test_Shape {
    RecordTime,        // (context, record, time)
    Record,            // (context, record)
    Player,            // (context, id, record, time, 1)
    IdRecordTime,      // (context, id, record, time)
    IdRecordSizeTime,  // (context, id, record, u16 size, time)
    WithId,            // (context, record, id) and (context, id, record)
    ContextOnly,       // (context)
};

void worldactorfactory_test_ExpectShape(const STANDINARGS& args, worldactorfactory_test_Shape shape,
                                        const std::vector<std::byte>& record, const std::string& what) {
    using S = worldactorfactory_test_Shape;
    const bool hasId =
        shape == S::Player || shape == S::IdRecordTime || shape == S::IdRecordSizeTime || shape == S::WithId;
    const bool hasTime =
        shape == S::RecordTime || shape == S::Player || shape == S::IdRecordTime || shape == S::IdRecordSizeTime;
    EXPECT_EQ(args.objectId.has_value(), hasId) << what;
    // The second half of the condition keeps an empty optional from being dereferenced when the
    // check above has already failed, so the test reports the failure and continues.
    if (hasId && args.objectId) {
        EXPECT_EQ(*args.objectId, worldactorfactory_test_Id) << what;
    }
    EXPECT_EQ(args.creationTime.has_value(), hasTime) << what;
    if (hasTime && args.creationTime) {
        EXPECT_EQ(*args.creationTime, worldactorfactory_test_Time) << what;
    }
    EXPECT_EQ(args.flag.has_value(), shape == S::Player) << what;
    if (args.flag) {
        EXPECT_EQ(*args.flag, 1) << what;
    }
    EXPECT_EQ(args.recordSize.has_value(), shape == S::IdRecordSizeTime) << what;
    if (args.recordSize) {
        // The expected size is cut to 16 bits just as the constructor's argument is, so the
        // comparison also holds for records of 65536 bytes and more.
        EXPECT_EQ(*args.recordSize, static_cast<std::uint16_t>(record.size())) << what;
    }
    if (shape == S::ContextOnly) {
        EXPECT_FALSE(args.record.has_value()) << what;
    } else {
        ASSERT_TRUE(args.record.has_value()) << what;
        EXPECT_EQ(*args.record, record) << what << ": the record reaches the constructor as it came";
    }
}

// Rows that make the same class in every role from the record as it came.
struct worldactorfactory_test_Row {
    // One row says which class a category and type id give, from which sizes, and with which
    // constructor arguments. The rows feed two tests: one makes each of them in all four roles,
    // the other needs their type ids to account for the listed ids.
    std::uint32_t category;
    std::uint32_t typeId;
    std::vector<std::int32_t> sizes;  // each makes the class; empty: any size does
    const char* className;
    worldactorfactory_test_Shape shape;
    std::vector<std::int32_t> elsewhere;  // sizes tested on their own (conversions, world actions)
};

// The table is built on the first call and shared from then on. A new row also needs its id in the
// type-id list, and it changes the row count of 69 that the coverage test expects. A class that
// depends on the role or on the record's contents doesn't belong here, because a row must hold in
// all four roles for the pattern record.
const std::vector<worldactorfactory_test_Row>& worldactorfactory_test_Rows() {
    using S = worldactorfactory_test_Shape;
    static const std::vector<worldactorfactory_test_Row> rows = {
        {3, 10, {48}, "SMALLPISTOLSHOT", S::RecordTime, {}},
        {3, 16, {48}, "ARROWSHOT", S::RecordTime, {}},
        {3, 17, {48}, "SHOTGUNSHOT", S::RecordTime, {}},
        {3, 18, {48}, "ASSRIFLESHOT", S::RecordTime, {}},
        {3, 30, {48}, "PLASMASHOT", S::RecordTime, {}},
        {3, 220, {48}, "PLASMAPISTOLSHOT", S::RecordTime, {}},
        {3, 512, {48}, "POISONSHOT", S::RecordTime, {}},
        {3, 520, {48}, "SLIMESHOT", S::RecordTime, {}},
        {3, 521, {48}, "EROCKETSHOT", S::RecordTime, {}},
        {3, 522, {48}, "EMGSHOT", S::RecordTime, {}},
        {3, 523, {48}, "SPIKESHOT", S::RecordTime, {}},
        {3, 524, {48}, "BOULDERSHOT", S::RecordTime, {}},
        {3, 525, {48}, "SPIDERNETSHOT", S::RecordTime, {}},
        {3, 526, {48}, "FUSIONRIFLESHOT", S::RecordTime, {}},
        {3, 527, {48}, "FUSIONPISTOLSHOT", S::RecordTime, {}},
        {3, 528, {48}, "EFIREROCKETSHOT", S::RecordTime, {}},
        {3, 530, {48}, "EFIRESHOT", S::RecordTime, {}},
        {3, 531, {48}, "ECRABSHOT", S::RecordTime, {}},
        {3, 9, {41, 52}, "DUMMYSHOT", S::RecordTime, {}},
        {3, 15, {41, 52}, "ROCKET", S::RecordTime, {}},
        {3, 19, {41, 52}, "MINIROCKET", S::RecordTime, {}},
        {3, 34, {41, 52}, "GRENADE", S::RecordTime, {}},
        {3, 213, {41, 52}, "TANKGRENADE", S::RecordTime, {}},
        {3, 219, {41, 52}, "RAYGUNCANNONSHOT", S::RecordTime, {}},
        {3, 532, {52}, "CUSTOMRAYSHOT", S::RecordTime, {}},
        {3, 533, {52}, "CUSTOMCURVESHOT", S::RecordTime, {}},
        {3, 534, {52}, "CUSTOMLINESHOT", S::RecordTime, {}},
        {3, 537, {52}, "CUSTOMDIRECTSHOT", S::RecordTime, {}},
        {3, 35, {40, 12}, "LASERMINE", S::RecordTime, {}},
        {3, 50, {40, 12}, "MOVEMENTMINE", S::RecordTime, {}},
        {3, 51, {40, 12}, "TIMEMINE", S::RecordTime, {}},
        {3, 11, {24}, "GLIDER", S::RecordTime, {}},
        {3, 12, {24}, "MISCCHARACTER", S::RecordTime, {}},
        {3, 13, {13}, "WORLDOBJECT", S::RecordTime, {}},
        {3, 14, {14}, "RESPAWNOBJECT", S::RecordTime, {}},
        {3, 32, {40}, "SCRIPTEDMODEL", S::RecordTime, {}},
        {3, 33, {40}, "DECACTOR", S::RecordTime, {}},
        {3, 36, {13, 14, 10}, "WORLDITEM_LST", S::RecordTime, {}},
        {3, 37, {24}, "WORLDITEM_SRV", S::RecordTime, {20, 32}},  // 32 holds an item pointer
        {3, 45, {48, 24}, "WORLDITEMCONTAINER_SRV", S::RecordTime, {}},
        {3, 47, {48, 24}, "WORLDITEMBACKPACK_SRV", S::RecordTime, {}},
        {3, 536, {16}, "DYNAMICFXCONTROLLER", S::RecordTime, {}},
        {3, 221, {43, 56}, "CUSTOMNETSHOT", S::Record, {}},
        {3, 223, {43, 56}, "CUSTOMGRENADESHOT", S::Record, {}},
        {3, 6, {64}, "PHYSICSOBJECT", S::Record, {}},
        {3, 7, {64}, "PHYSICSJOINT", S::Record, {}},
        {3, 8, {40}, "PHYSICSSYSTEM", S::Record, {}},
        {3, 26, {24}, "ITEM", S::Record, {}},
        {3, 29, {40}, "TERMINALACTOR", S::Record, {}},
        {3, 3, {26}, "LSTPLAYER", S::Player, {}},
        {3, 22, {40}, "WORLDCTRLPLAYER", S::Player, {}},
        {3, 44, {40}, "DUMMYWORLDCTRLPLAYER", S::Player, {}},
        {3, 31, {72}, "SCRIPTEDPLAYER", S::IdRecordTime, {}},
        {3, 41, {43, 64}, "DRONEACTOR", S::IdRecordTime, {}},
        {3, 258, {72}, "NPCSPAWNPOINT", S::IdRecordTime, {}},
        {3, 259, {24, 16}, "NPCGROUPSPAWN", S::IdRecordTime, {}},
        {3, 260, {40}, "NPCWAVESPAWN", S::IdRecordTime, {}},
        {3, 535, {8}, "LEVELSCRIPTACTOR", S::IdRecordTime, {}},
        {3, 256, {}, "SCRIPTEDPLAYER", S::IdRecordSizeTime, {}},
        {3, 25, {36, 68}, "STATICACTOR", S::WithId, {17}},
        {3, 48, {36, 68}, "SRVSTATICACTOR", S::WithId, {}},
        {3, 23, {16}, "CAMERAACTOR", S::WithId, {}},
        {3, 24, {43}, "CTRLSPECCAM", S::ContextOnly, {}},
        {3, 38, {9}, "HOVERBIKE", S::RecordTime, {24}},
        {3, 40, {9}, "TANK", S::RecordTime, {24}},
        {7, 65546, {16}, "GLIDERSYSTEM", S::Record, {}},
        {7, 65547, {16}, "MISCCHARSYSTEM", S::Record, {}},
        {7, 65551, {28}, "SPECCAM", S::Record, {}},
        {7, 65569, {40}, "DECACTORSPAWN", S::RecordTime, {}},
    };
    return rows;
}

// Listed ids of category 3 that make nothing at any size.
constexpr std::uint32_t worldactorfactory_test_Nothing[] = {1, 2, 4, 5, 27, 28, 42, 43, 52, 53, 54};

// Makes each row at its listed sizes, checks the constructor's arguments, then tries the sizes
// next to them. Neighbouring sizes are the useful ones, since a size comparison that is off by
// one, or that accepts a range, gives itself away there.
TEST(WorldActorFactory, EveryRowMakesItsClassFromItsSizesInEveryRoleAndNothingFromOthers) {
    // Has to stay alive for the whole test: the shot classes among the rows make nothing without
    // their Shots row.
    const auto shots = worldactorfactory_test_Shots();
    for (const worldactorfactory_test_Role& role : worldactorfactory_test_Roles) {
        HOSTCONTEXT context = worldactorfactory_test_Context(role);
        for (const worldactorfactory_test_Row& row : worldactorfactory_test_Rows()) {
            std::vector<std::int32_t> sizes = row.sizes;
            // A row without sizes claims that any size will do, which four samples stand for: no
            // record at all, one byte, 72 bytes and 300 bytes.
            if (sizes.empty()) sizes = {0, 1, 72, 300};
            // Zero is tried for each row with sizes, as the empty record. With {13, 14, 10} the
            // loop below collects 0, 9, 11, 12, 13, 14 and 15, and after the accepted sizes are
            // taken out 0, 9, 11, 12 and 15 remain to be refused.
            std::set<std::int32_t> wrong = {0};
            for (const std::int32_t size : sizes) {
                const std::string what = std::string(role.name) + " (" + std::to_string(row.category) + ", " +
                                         std::to_string(row.typeId) + ") " + std::to_string(size) + " bytes";
                const std::vector<std::byte> record = worldactorfactory_test_Pattern(static_cast<std::size_t>(size));
                const std::unique_ptr<COMPONENT> made =
                    worldactorfactory_test_Make(&context, row.category, row.typeId, record);
                // An ASSERT, because the lines after it dereference made, which is null when the
                // row gave nothing.
                ASSERT_EQ(worldactorfactory_test_Class(made.get()), row.className) << what;
                if (const STANDIN* standIn = worldactorfactory_test_StandIn(made.get())) {
                    EXPECT_EQ(standIn->GetArgs().context, &context) << what;
                    worldactorfactory_test_ExpectShape(standIn->GetArgs(), row.shape, record, what);
                } else {
                    // A real shot class: its context and its clock from the creation time,
                    // or from the context's time for the classes made from the record alone.
                    const auto* shot = dynamic_cast<const SHOT*>(made.get());
                    ASSERT_NE(shot, nullptr) << what;
                    EXPECT_EQ(shot->GetContext(), &context) << what;
                    // The rows made from the record alone have no creation time to pass on, so the
                    // 12.5 handed to the factory must not turn up in their clock. Rows of the
                    // other shape must show exactly that 12.5.
                    if (row.shape == worldactorfactory_test_Shape::Record) {
                        EXPECT_EQ(shot->GetClock(), context.time) << what;
                    } else {
                        EXPECT_EQ(row.shape, worldactorfactory_test_Shape::RecordTime) << what;
                        EXPECT_EQ(shot->GetClock(), worldactorfactory_test_Time) << what;
                    }
                }
                // Category 3 answers as a world actor, 7 as a world effect.
                if (row.category == 3) {
                    EXPECT_NE(made->QueryInterface(WAINTERFACE_ACTOR), nullptr) << what;
                }
                if (row.category == 7) {
                    EXPECT_NE(made->QueryInterface(7), nullptr) << what;
                }
                // Interface 1 has to give back the very pointer the factory returned, so a caller
                // holding just the interface can still identify the object.
                EXPECT_EQ(made->QueryInterface(1), made.get()) << what;
                wrong.insert({size - 1, size + 1});
            }
            // Has to come before the loop over the wrong sizes. For a row that takes any size, the
            // sample of 0 has put -1 into the set, and converted to an unsigned size that would
            // ask for an impossibly large record.
            if (row.sizes.empty()) continue;
            // An accepted size can be the neighbour of another one, as 13 and 14 are for type 36.
            // Without these two loops the test would demand that a good size be refused.
            for (const std::int32_t size : row.sizes) wrong.erase(size);
            for (const std::int32_t size : row.elsewhere) wrong.erase(size);
            for (const std::int32_t size : wrong) {
                const std::unique_ptr<COMPONENT> made = worldactorfactory_test_Make(
                    &context, row.category, row.typeId, worldactorfactory_test_Pattern(static_cast<std::size_t>(size)));
                EXPECT_EQ(worldactorfactory_test_Class(made.get()), "")
                    << role.name << " (" << row.category << ", " << row.typeId << ") " << size << " bytes";
            }
        }
        for (const std::uint32_t typeId : worldactorfactory_test_Nothing) {
            for (std::size_t size = 0; size <= 130; ++size) {
                const std::unique_ptr<COMPONENT> made =
                    worldactorfactory_test_Make(&context, 3, typeId, worldactorfactory_test_Pattern(size));
                EXPECT_EQ(made, nullptr) << role.name << " (3, " << typeId << ") " << size << " bytes";
            }
        }
    }
}

// The ids whose class or effect depends on the role, the record's contents or the world
// (the offline players need a place to start).
constexpr std::uint32_t worldactorfactory_test_Special[] = {257, 46, 39, 49, 65565, 20, 21};
// The field shots and the beams, which are no stand-ins: their own test below.
constexpr std::uint32_t worldactorfactory_test_Fields[] = {214, 215, 216, 217, 218, 222, 519, 529};

// The offline players start on a place of the world, so they are made on one: each from
// the 43-byte spawn record as it came, in every role, and nothing from another size;
// without a world to start in the making fails as the player's construction does.
TEST(WorldActorFactory, TheOfflinePlayersAreMadeFromTheSpawnRecordOnAWorld) {
    testsupport::MovingWorld world(testsupport::MovingWorld::Compile(
        "texture w gfx/test/w.bmp 64 64\nbrush 0 solid -512 -16 -512 512 0 512 w w w w w w\n"));
    // The constructors of these two look for their starting place through the context's
    // worldManager. The same creation with a context that has no world throws, as the end of this
    // test shows.
    world.context.worldManager = world.world.get();
    const std::pair<std::uint32_t, const char*> kinds[] = {{20, "DMCTRLPLAYER"}, {21, "CTRLSRVPLAYER"}};
    for (const worldactorfactory_test_Role& role : worldactorfactory_test_Roles) {
        world.context.isServer = role.isServer;
        world.context.isClient = role.isClient;
        for (const auto& [typeId, className] : kinds) {
            // 40 and 42 to 44 surround the one accepted size, and 0 is the empty record. The
            // refused sizes must return null without an exception, even though a world to start on
            // is there.
            for (const std::size_t size : {std::size_t{0}, std::size_t{40}, std::size_t{42}, std::size_t{43},
                                           std::size_t{44}}) {
                const std::string what = std::string(role.name) + " " + std::to_string(typeId) + " with " +
                                         std::to_string(size) + " bytes";
                const std::vector<std::byte> record = worldactorfactory_test_Pattern(size);
                const std::unique_ptr<COMPONENT> made = worldactorfactory_test_Make(&world.context, 3, typeId, record);
                if (size != 43) {
                    EXPECT_EQ(made, nullptr) << what;
                    continue;
                }
                ASSERT_EQ(worldactorfactory_test_Class(made.get()), className) << what;
                const STANDINARGS& args = worldactorfactory_test_StandIn(made.get())->GetArgs();
                EXPECT_EQ(args.context, &world.context) << what;
                worldactorfactory_test_ExpectShape(args, worldactorfactory_test_Shape::Player, record, what);
                EXPECT_NE(made->QueryInterface(WAINTERFACE_ACTOR), nullptr) << what;
                EXPECT_EQ(made->QueryInterface(1), made.get()) << what;
            }
        }
    }
    HOSTCONTEXT nowhere{};
    for (const auto& [typeId, className] : kinds) {
        try {
            // 43 bytes is the good size, so the constructor really runs and the exception comes
            // from the search for a start rather than from a refused record. It must pass through
            // the factory unchanged; another exception type would escape this handler and fail the
            // test.
            worldactorfactory_test_Make(&nowhere, 3, typeId, worldactorfactory_test_Pattern(43));
            ADD_FAILURE() << className << " made without a place to start";
        } catch (const EXCEPTION& e) {
            EXPECT_STREQ(e.GetText(), "World Has No StartPos") << className;
        }
    }
}

// Ties the factory's list to the tables of this test in both directions: a listed id that no table
// names fails, and so does a tabled id that is not listed. Both sides are sets, so 1, which the
// list holds twice, counts once: 11 ids that make nothing, 7 special ones, 8 fields and beams and
// 69 rows give 95 distinct ids for 96 entries.
TEST(WorldActorFactory, EveryListedIdIsCoveredByTheseTests) {
    std::int32_t count = 0;
    std::unique_ptr<std::int32_t[]> ids;
    ASSERT_TRUE(ListWorldActorTypeIds(count, ids));
    std::set<std::uint32_t> listed;
    for (std::int32_t i = 0; i < count; ++i) listed.insert(static_cast<std::uint32_t>(ids[i]));
    std::set<std::uint32_t> covered(std::begin(worldactorfactory_test_Nothing),
                                    std::end(worldactorfactory_test_Nothing));
    covered.insert(std::begin(worldactorfactory_test_Special), std::end(worldactorfactory_test_Special));
    covered.insert(std::begin(worldactorfactory_test_Fields), std::end(worldactorfactory_test_Fields));
    for (const worldactorfactory_test_Row& row : worldactorfactory_test_Rows()) covered.insert(row.typeId);
    EXPECT_EQ(covered, listed);
    // The 79 actor types but the four of the role and contents tests, the two of the
    // world test, the six field shots and the two beams, and the four effect-side kinds;
    // the mission kind has a test of its own.
    EXPECT_EQ(worldactorfactory_test_Rows().size(), 79u - 4 - 2 - 6 - 2 + 4);
}

// The order is checked as well as the contents, and it is not ascending: 19 comes between 15 and
// 16, and 44, 257 and 49 follow 22. The entry 1 occurs twice, once at the start and once after
// 65569. Sorting the list or dropping the repeat would break this test.
TEST(WorldActorFactory, TheListIsTheNinetySixIdsInRegistrationOrder) {
    std::vector<std::int32_t> expected;
    const auto range = [&](std::int32_t first, std::int32_t last) {
        for (std::int32_t id = first; id <= last; ++id) expected.push_back(id);
    };
    range(1, 15);
    expected.push_back(19);
    range(16, 18);
    range(20, 22);
    expected.insert(expected.end(), {44, 257, 49});
    range(23, 25);
    expected.push_back(48);
    range(26, 30);
    expected.insert(expected.end(), {220, 526, 527, 219});
    range(31, 33);
    expected.push_back(256);
    range(258, 260);
    expected.insert(expected.end(), {34, 35, 50, 51, 36, 37, 45, 47, 512, 213});
    range(38, 43);
    range(52, 54);
    range(214, 218);
    range(519, 521);
    expected.insert(expected.end(), {528, 530});
    range(522, 525);
    expected.insert(expected.end(), {529, 531, 46, 65551, 65546, 65547, 65569, 1, 65565, 221, 222});
    range(532, 534);
    expected.insert(expected.end(), {537, 223, 535, 536});
    // Guards the expected list itself, so a slip in a range above is told apart from a wrong
    // answer of the factory.
    ASSERT_EQ(expected.size(), 96u);

    std::int32_t count = 0;
    std::unique_ptr<std::int32_t[]> ids;
    ASSERT_TRUE(ListWorldActorTypeIds(count, ids));
    ASSERT_EQ(count, 96);
    EXPECT_EQ(std::vector<std::int32_t>(ids.get(), ids.get() + count), expected);
}

TEST(WorldActorFactory, AListOfFiveHundredIdsOrMoreIsRefused) {
    // Gives the ids 1 to entries, followed by the -1 that ends a list. The terminator isn't
    // counted: list(499) has 500 elements and is still accepted.
    const auto list = [](std::size_t entries) {
        std::vector<std::int32_t> ids(entries);
        std::iota(ids.begin(), ids.end(), 1);
        ids.push_back(-1);
        return ids;
    };
    // Starts at -7, a value no successful copy can give, so a copy that never writes its count
    // doesn't go unnoticed. The refused cases below use the same value to show the opposite, that
    // a refusal leaves both outputs alone.
    std::int32_t count = -7;
    std::unique_ptr<std::int32_t[]> ids;
    const std::vector<std::int32_t> longest = list(499);
    ASSERT_TRUE(CopyTypeIdList(longest, count, ids));
    ASSERT_EQ(count, 499);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[498], 499);

    // 500 is the first length refused. The caller's count and pointer must remain as they were, so
    // code that ignores the false result doesn't work with half a list.
    for (const std::size_t entries : {500u, 501u, 2000u}) {
        std::int32_t refusedCount = -7;
        std::unique_ptr<std::int32_t[]> refused;
        const std::vector<std::int32_t> tooLong = list(entries);
        EXPECT_FALSE(CopyTypeIdList(tooLong, refusedCount, refused)) << entries;
        EXPECT_EQ(refusedCount, -7) << entries;
        EXPECT_EQ(refused, nullptr) << entries;
    }
    // A list holding just the terminator is valid and gives a count of 0. A list without a
    // terminator is an error, even when it is empty.
    const std::int32_t empty[] = {-1};
    ASSERT_TRUE(CopyTypeIdList(empty, count, ids));
    EXPECT_EQ(count, 0);
    EXPECT_FALSE(CopyTypeIdList({}, count, ids)) << "no terminator";
}

TEST(WorldActorFactory, TheMakerHandsInTheCreateAndListOperations) {
    // The maker returns a record the caller owns. The comparison is by function address, so
    // wrapping either operation in another function would fail here even if it behaved the same.
    const std::unique_ptr<CREATORRECORD> record(MakeWorldActorCreator());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->create, &CreateWorldActor);
    EXPECT_EQ(record->listTypeIds, &ListWorldActorTypeIds);
}

TEST(WorldActorFactory, OtherCategoriesGetNothing) {
    HOSTCONTEXT context{};
    // Each of these type ids means something in category 3, 7 or 14, and 40 bytes is a size 65569
    // accepts in category 7. A factory that looked at the type id without the category would
    // therefore make something here.
    for (const std::uint32_t category : {0u, 1u, 6u, 9u, 102u, 1000u}) {
        for (const std::uint32_t typeId : {3u, 25u, 65569u, 1u}) {
            EXPECT_EQ(worldactorfactory_test_Make(&context, category, typeId, worldactorfactory_test_Pattern(40)),
                      nullptr)
                << category << ", " << typeId;
        }
    }
}

TEST(WorldActorFactory, AnyRowMakesItsClassWithoutAContext) {
    const auto shots = worldactorfactory_test_Shots();
    const std::unique_ptr<COMPONENT> shot =
        worldactorfactory_test_Make(nullptr, 3, 10, worldactorfactory_test_Pattern(48));
    EXPECT_EQ(worldactorfactory_test_Class(shot.get()), "SMALLPISTOLSHOT");
    // Without a context the role is the authority's: the other player's row is chosen, and
    // its constructor refuses to build without a context.
    EXPECT_THROW(worldactorfactory_test_Make(nullptr, 3, 257, worldactorfactory_test_Pattern(26)), EXCEPTION);
    // The terrain and the vehicle spawn both act on the context, one through its world and one
    // through its spawn function. With a null context the two must give up quietly, where the
    // player's constructor above throws.
    EXPECT_EQ(worldactorfactory_test_Make(nullptr, 3, 65565, worldactorfactory_test_Pattern(12)), nullptr);
    EXPECT_EQ(worldactorfactory_test_Make(nullptr, 3, 38, worldactorfactory_test_Pattern(24)), nullptr);
}

// ---- roles ----

TEST(WorldActorFactory, ListedPlayersAreMadeOnClientsOnlyUnderTheirOwnListedId) {
    struct Case {
        worldactorfactory_test_Role role;
        std::uint32_t typeId;
        const char* made;
    };
    const Case cases[] = {
        {worldactorfactory_test_Client, 257, "LSTPLAYER"}, {worldactorfactory_test_Offline, 257, "LSTPLAYER"},
        {worldactorfactory_test_Server, 257, ""},          {worldactorfactory_test_Server, 3, "LSTPLAYER"},
        {worldactorfactory_test_Client, 3, "LSTPLAYER"},
    };
    for (const Case& c : cases) {
        HOSTCONTEXT context = worldactorfactory_test_Context(c.role);
        const std::vector<std::byte> record = worldactorfactory_test_Pattern(26);
        const std::unique_ptr<COMPONENT> made = worldactorfactory_test_Make(&context, 3, c.typeId, record);
        ASSERT_EQ(worldactorfactory_test_Class(made.get()), c.made) << c.role.name << " " << c.typeId;
        if (made)
            worldactorfactory_test_ExpectShape(worldactorfactory_test_StandIn(made.get())->GetArgs(),
                                               worldactorfactory_test_Shape::Player, record, c.role.name);
        // The sizes beside 26 and the empty record make nothing under either id and in any of
        // these roles, so the record size decides before the role has a say.
        for (const std::size_t wrong : {25u, 27u, 0u})
            EXPECT_EQ(worldactorfactory_test_Make(&context, 3, c.typeId, worldactorfactory_test_Pattern(wrong)),
                      nullptr);
    }
}

// Type 46 is one id with two classes. The server flag alone selects: a context that is both server
// and client gets SRVSPECTATOR, and offline gets CTRLSPECTATOR like a client.
TEST(WorldActorFactory, SpectatorsFollowTheServerFlagAndTheCompactFormIsWidened) {
    const std::vector<std::byte> full = worldactorfactory_test_Pattern(24);
    for (const worldactorfactory_test_Role& role : worldactorfactory_test_Roles) {
        HOSTCONTEXT context = worldactorfactory_test_Context(role);
        const std::unique_ptr<COMPONENT> made = worldactorfactory_test_Make(&context, 3, 46, full);
        EXPECT_EQ(worldactorfactory_test_Class(made.get()), role.isServer ? "SRVSPECTATOR" : "CTRLSPECTATOR")
            << role.name;
        if (made)
            worldactorfactory_test_ExpectShape(worldactorfactory_test_StandIn(made.get())->GetArgs(),
                                               worldactorfactory_test_Shape::WithId, full, role.name);
    }

    // Three u16 coordinates around 0x8000.
    std::vector<std::byte> compact(6);
    // A coordinate is stored as its value plus 0x8000 and widened by subtracting that again:
    // 0x8064 becomes 100, 0x7FFB becomes -5 and 0 becomes -32768, the lowest value the form can
    // carry.
    worldactorfactory_test_PutU16(compact, 0, 0x8000 + 100);
    worldactorfactory_test_PutU16(compact, 2, 0x8000 - 5);
    worldactorfactory_test_PutU16(compact, 4, 0);
    // The widened record is the 24-byte form with the three coordinates as floats in its first 12
    // bytes. The other 12 bytes must be zero, which comparing the whole record checks.
    std::vector<std::byte> widened(24);
    worldactorfactory_test_PutF32(widened, 0, 100.0f);
    worldactorfactory_test_PutF32(widened, 4, -5.0f);
    worldactorfactory_test_PutF32(widened, 8, -32768.0f);
    for (const worldactorfactory_test_Role& role : worldactorfactory_test_Roles) {
        HOSTCONTEXT context = worldactorfactory_test_Context(role);
        const std::unique_ptr<COMPONENT> made = worldactorfactory_test_Make(&context, 3, 46, compact);
        // The compact form exists only where the server flag is 0. On a server its 6 bytes are a
        // wrong size like any other and make nothing.
        if (role.isServer) {
            EXPECT_EQ(made, nullptr) << role.name;
            continue;
        }
        ASSERT_EQ(worldactorfactory_test_Class(made.get()), "CTRLSPECTATOR") << role.name;
        worldactorfactory_test_ExpectShape(worldactorfactory_test_StandIn(made.get())->GetArgs(),
                                           worldactorfactory_test_Shape::WithId, widened, role.name);
        for (const std::size_t wrong : {5u, 7u, 23u, 25u})
            EXPECT_EQ(worldactorfactory_test_Make(&context, 3, 46, worldactorfactory_test_Pattern(wrong)), nullptr);
    }
}

TEST(WorldActorFactory, AScriptedPlayerTakesAnySizeAndIsToldIt) {
    HOSTCONTEXT context{};
    // The last size shows the truncation: 70000 - 65536 = 4464 is the size the constructor is
    // told, while the record it receives still has all 70000 bytes. Code that relies on the size
    // argument alone sees the shorter length.
    for (const std::size_t size : {0u, 1u, 71u, 72u, 73u, 1000u, 70000u}) {
        const std::vector<std::byte> record = worldactorfactory_test_Pattern(size);
        const std::unique_ptr<COMPONENT> made = worldactorfactory_test_Make(&context, 3, 256, record);
        ASSERT_EQ(worldactorfactory_test_Class(made.get()), "SCRIPTEDPLAYER") << size;
        const STANDINARGS& args = worldactorfactory_test_StandIn(made.get())->GetArgs();
        ASSERT_TRUE(args.recordSize.has_value());
        EXPECT_EQ(*args.recordSize, static_cast<std::uint16_t>(size)) << "the size argument is 16 bits";
        EXPECT_EQ(args.record->size(), size);
    }
    // A size with no bytes behind it is no record at all.
    const std::unique_ptr<COMPONENT> made(CreateWorldActor(&context, 3, 256, 7, 40, nullptr, 0.0f));
    ASSERT_EQ(worldactorfactory_test_Class(made.get()), "SCRIPTEDPLAYER");
    EXPECT_EQ(*worldactorfactory_test_StandIn(made.get())->GetArgs().recordSize, 0);
    EXPECT_TRUE(worldactorfactory_test_StandIn(made.get())->GetArgs().record->empty());
    EXPECT_EQ(std::unique_ptr<COMPONENT>(CreateWorldActor(&context, 3, 10, 7, 48, nullptr, 0.0f)), nullptr);
    const std::vector<std::byte> record = worldactorfactory_test_Pattern(48);
    // A negative size must be refused even with real bytes behind the pointer; converted to an
    // unsigned length it would reach far beyond the record.
    EXPECT_EQ(std::unique_ptr<COMPONENT>(CreateWorldActor(&context, 3, 10, 7, -48, record.data(), 0.0f)), nullptr);
}

// ---- the static actor's compact record ----

TEST(WorldActorFactory, TheCompactStaticActorIsWidenedIntoTheFullRecord) {
    // Only the scale varies between the cases. A value above zero is kept and the rest becomes 1.
    // NaN has to be caught by a test that it fails, because no comparison with NaN is true, and
    // 1e-30 is kept, so the rule is "greater than zero" and not "large enough".
    struct Case {
        const char* what;
        float scale;
        float keptScale;
    };
    const Case cases[] = {
        {"scale kept", 2.5f, 2.5f},      {"zero scale", 0.0f, 1.0f},
        {"negative scale", -3.0f, 1.0f}, {"NaN scale", std::numeric_limits<float>::quiet_NaN(), 1.0f},
        {"tiny scale", 1e-30f, 1e-30f},
    };
    for (const Case& c : cases) {
        // The 17 bytes are three u16 coordinates, a pitch byte at 6, a u16 yaw at 7, two u16
        // values at 9 and 11, and the scale as a float at 13. From 7 on the fields lie at odd
        // offsets, so they can't be read through an aligned struct.
        std::vector<std::byte> compact(17);
        worldactorfactory_test_PutU16(compact, 0, 0x8000 + 1000);
        worldactorfactory_test_PutU16(compact, 2, 0x8000 - 20);
        worldactorfactory_test_PutU16(compact, 4, 0xFFFF);
        compact[6] = std::byte{131};                            // pitch (131 - 128) * 2 = 6
        worldactorfactory_test_PutU16(compact, 7, 32768 - 96);  // yaw -96 / 64 = -1.5
        worldactorfactory_test_PutU16(compact, 9, 0xBEEF);
        worldactorfactory_test_PutU16(compact, 11, 0x1234);
        worldactorfactory_test_PutF32(compact, 13, c.scale);

        // The full form the constructor must see: position at 0, pitch at 12, yaw at 16, scale at
        // 24, a 1 at 28 that the compact form doesn't carry, and its two u16 values at 32 and 40.
        // All remaining bytes must be zero, since the whole 68-byte record is compared.
        std::vector<std::byte> full(68);
        worldactorfactory_test_PutF32(full, 0, 1000.0f);
        worldactorfactory_test_PutF32(full, 4, -20.0f);
        worldactorfactory_test_PutF32(full, 8, 32767.0f);
        worldactorfactory_test_PutF32(full, 12, 6.0f);
        worldactorfactory_test_PutF32(full, 16, -1.5f);
        worldactorfactory_test_PutF32(full, 24, c.keptScale);
        worldactorfactory_test_PutU32(full, 28, 1);
        worldactorfactory_test_PutU32(full, 32, 0xBEEF);
        worldactorfactory_test_PutU16(full, 40, 0x1234);

        for (const worldactorfactory_test_Role& role : worldactorfactory_test_Roles) {
            HOSTCONTEXT context = worldactorfactory_test_Context(role);
            const std::unique_ptr<COMPONENT> made = worldactorfactory_test_Make(&context, 3, 25, compact);
            // The compact form also changes the class: the same id 25 gives STATICACTOR from 36 or
            // 68 bytes and LSTSTATICACTOR from these 17, in all four roles.
            ASSERT_EQ(worldactorfactory_test_Class(made.get()), "LSTSTATICACTOR") << c.what << ", " << role.name;
            worldactorfactory_test_ExpectShape(worldactorfactory_test_StandIn(made.get())->GetArgs(),
                                               worldactorfactory_test_Shape::WithId, full, c.what);
        }
    }
    // The extreme angles.
    std::vector<std::byte> compact(17);
    // The lowest pitch is (0 - 128) * 2 = -256 and the highest yaw is (65535 - 32768) / 64 =
    // 511.984375. Neither is wrapped into a circle, so the constructor has to cope with angles
    // beyond 360.
    compact[6] = std::byte{0};
    worldactorfactory_test_PutU16(compact, 7, 0xFFFF);
    HOSTCONTEXT context{};
    const std::unique_ptr<COMPONENT> made = worldactorfactory_test_Make(&context, 3, 25, compact);
    ASSERT_NE(made, nullptr);
    const std::vector<std::byte>& full = *worldactorfactory_test_StandIn(made.get())->GetArgs().record;
    EXPECT_EQ(worldactorfactory_test_F32(full, 12), -256.0f);
    EXPECT_EQ(worldactorfactory_test_F32(full, 16), 32767.0f / 64.0f);
    // Only the static-actor id 25 has a compact form.
    EXPECT_EQ(worldactorfactory_test_Make(&context, 3, 48, compact), nullptr);
}

// ---- physics vehicles ----

// The 83-byte kind-2 layout with the given entries {u32, u16, byte}.
std::vector<std::byte> worldactorfactory_test_Vehicle83(std::size_t entries) {
    std::vector<std::byte> record(83);
    record[0] = std::byte{2};
    record[1] = std::byte{0x11};
    record[2] = std::byte{0x22};
    worldactorfactory_test_PutU16(record, 13, 0x1001);
    worldactorfactory_test_PutU16(record, 15, 0x2002);
    worldactorfactory_test_PutU16(record, 17, 0x3003);
    record[19] = std::byte{0x44};
    worldactorfactory_test_PutU16(record, 20, 0x5005);
    worldactorfactory_test_PutU16(record, 22, 0x6006);
    record[26] = static_cast<std::byte>(entries);
    for (std::size_t i = 0; i < entries; ++i) {
        // Each entry has its own values, so entries that are swapped, repeated or shifted by one
        // slot don't compare equal.
        worldactorfactory_test_PutU32(record, 27 + 7 * i, 0xA0B0C0D0u + static_cast<std::uint32_t>(i));
        worldactorfactory_test_PutU16(record, 31 + 7 * i, static_cast<std::uint16_t>(0x0E00 + i));
        record[33 + 7 * i] = static_cast<std::byte>(0x70 + i);
    }
    return record;
}

// The same vehicle in an older layout: the count at countAt, the entries behind it.
std::vector<std::byte> worldactorfactory_test_OlderVehicle(std::size_t size, std::size_t countAt, std::size_t count,
                                                           std::size_t entries) {
    // The filler is not zero on purpose: if a conversion copies a gap or the tail of the old
    // record, 0x99 appears where the expected layout has 0.
    std::vector<std::byte> record(size, std::byte{0x99});  // bytes the widening must not take
    record[0] = std::byte{2};
    record[1] = std::byte{0x11};
    record[2] = std::byte{0x22};
    worldactorfactory_test_PutU16(record, 3, 0x1001);
    worldactorfactory_test_PutU16(record, 5, 0x2002);
    worldactorfactory_test_PutU16(record, 7, 0x3003);
    record[9] = std::byte{0x44};
    worldactorfactory_test_PutU16(record, 10, 0x5005);
    worldactorfactory_test_PutU16(record, 12, 0x6006);
    record[countAt] = static_cast<std::byte>(count);
    for (std::size_t i = 0; i < entries; ++i) {
        const std::size_t at = countAt + 1 + 7 * i;
        worldactorfactory_test_PutU32(record, at, 0xA0B0C0D0u + static_cast<std::uint32_t>(i));
        worldactorfactory_test_PutU16(record, at + 4, static_cast<std::uint16_t>(0x0E00 + i));
        record[at + 6] = static_cast<std::byte>(0x70 + i);
    }
    return record;
}

// The length tells the layouts apart: 22 to 72 bytes is B, 73 to 82 is A, and from 83 on the
// record is current and passes through untouched, extra bytes included. The cases sit at the edges
// of these ranges, where a comparison that is off by one would read the count from the wrong
// place.
TEST(WorldActorFactory, OlderKindTwoVehiclesReachTheConstructorInTheCurrentLayout) {
    struct Case {
        const char* what;
        std::vector<std::byte> record;
        std::vector<std::byte> reaches;
    };
    std::vector<std::byte> longer = worldactorfactory_test_Vehicle83(3);
    longer.resize(120, std::byte{0x5A});
    // Layout B with room for two of three entries: the third stays zero.
    std::vector<std::byte> partly = worldactorfactory_test_Vehicle83(2);
    // In 35 bytes layout B has its entries from 15 on, so the third would need bytes 29 to 35 and
    // lacks the last one. It is left out whole rather than copied in part, yet the count still
    // says 3, so the constructor sees a third entry of zeros.
    partly[26] = std::byte{3};
    // A count past the eight slots copies eight and says eight.
    std::vector<std::byte> crowded = worldactorfactory_test_OlderVehicle(73, 16, 200, 8);
    const Case cases[] = {
        {"83 bytes as they are", worldactorfactory_test_Vehicle83(2), worldactorfactory_test_Vehicle83(2)},
        {"longer ones as they are", longer, longer},
        {"layout A at 73 bytes", worldactorfactory_test_OlderVehicle(73, 16, 2, 2),
         worldactorfactory_test_Vehicle83(2)},
        {"layout A at 82 bytes", worldactorfactory_test_OlderVehicle(82, 16, 8, 8),
         worldactorfactory_test_Vehicle83(8)},
        {"layout B at 22 bytes", worldactorfactory_test_OlderVehicle(22, 14, 1, 1),
         worldactorfactory_test_Vehicle83(1)},
        {"layout B at 72 bytes", worldactorfactory_test_OlderVehicle(72, 14, 8, 8),
         worldactorfactory_test_Vehicle83(8)},
        {"layout B with no entry", worldactorfactory_test_OlderVehicle(40, 14, 0, 0),
         worldactorfactory_test_Vehicle83(0)},
        {"layout B with an entry cut off", worldactorfactory_test_OlderVehicle(35, 14, 3, 2), partly},
        {"layout A with a count of 200", crowded, worldactorfactory_test_Vehicle83(8)},
    };
    for (const Case& c : cases) {
        for (const worldactorfactory_test_Role& role : worldactorfactory_test_Roles) {
            HOSTCONTEXT context = worldactorfactory_test_Context(role);
            const std::unique_ptr<COMPONENT> made = worldactorfactory_test_Make(&context, 3, 49, c.record);
            ASSERT_EQ(worldactorfactory_test_Class(made.get()), "PHYSICVEHICLE") << c.what << ", " << role.name;
            const STANDINARGS& args = worldactorfactory_test_StandIn(made.get())->GetArgs();
            EXPECT_EQ(*args.record, c.reaches) << c.what;
            EXPECT_EQ(args.objectId, worldactorfactory_test_Id) << c.what;
            EXPECT_EQ(args.creationTime, worldactorfactory_test_Time) << c.what;
        }
    }
}

// Kind 2 needs at least 22 bytes and kind 3 at least 115, with no upper limit met at 200. Kind 1
// never makes an actor; its 48-byte form goes to the context's spawn function, which is not set
// here. Other kinds give nothing at any length tried.
TEST(WorldActorFactory, PhysicsVehiclesByKindAndLength) {
    struct Case {
        std::uint8_t kind;
        std::size_t size;
        const char* made;
    };
    const Case cases[] = {
        {2, 21, ""},
        {2, 1, ""},
        {3, 115, "PHYSICVEHICLE"},
        {3, 200, "PHYSICVEHICLE"},
        {3, 114, ""},
        {3, 83, ""},
        {1, 48, ""},
        {1, 47, ""},
        {1, 49, ""},
        {0, 83, ""},
        {4, 120, ""},
        {255, 83, ""},
    };
    HOSTCONTEXT context{};
    for (const Case& c : cases) {
        std::vector<std::byte> record = worldactorfactory_test_Pattern(c.size);
        // Byte 0 is the kind and overrides the pattern's 3. All sizes in the table are at least 1,
        // so the write is in range; the empty record is tried separately after the loop, where the
        // factory itself must not read a kind.
        record[0] = static_cast<std::byte>(c.kind);
        const std::unique_ptr<COMPONENT> made = worldactorfactory_test_Make(&context, 3, 49, record);
        ASSERT_EQ(worldactorfactory_test_Class(made.get()), c.made) << int(c.kind) << " at " << c.size;
        if (made) {
            EXPECT_EQ(*worldactorfactory_test_StandIn(made.get())->GetArgs().record, record);
        }
    }
    EXPECT_EQ(worldactorfactory_test_Make(&context, 3, 49, {}), nullptr);
}

// ---- vehicle spawn records ----

struct worldactorfactory_test_Spawn {
    HOSTCONTEXT* context;
    std::uint32_t type;
    std::vector<std::byte> record;
    float time;
};
// The context holds a plain function pointer, which can't carry state of its own, so the hook
// writes to this shared vector. Each case clears it before it makes anything; otherwise calls of
// earlier cases would be counted.
std::vector<worldactorfactory_test_Spawn> worldactorfactory_test_spawns;

bool worldactorfactory_test_SpawnHook(HOSTCONTEXT* context, std::uint32_t type, const void* record, std::int32_t size,
                                      float time) {
    const auto* bytes = static_cast<const std::byte*>(record);
    // The bytes are copied during the call, so the comparison doesn't depend on how long the
    // factory keeps the record. With size 0 the pointer may be null and is not touched.
    worldactorfactory_test_spawns.push_back(
        {context, type, size > 0 ? std::vector<std::byte>(bytes, bytes + size) : std::vector<std::byte>{}, time});
    return true;
}

// Each case ends in one of three ways: an actor, a call of the spawn function, or neither. A spawn
// call always goes with a null result, so a caller can't take null as a sign that nothing
// happened. The hook must be called exactly once and receive the context, type id, record and time
// unchanged.
TEST(WorldActorFactory, SpawnRecordsOfVehiclesGoToTheContextsSpawnAndMakeNothing) {
    struct Case {
        worldactorfactory_test_Role role;
        std::uint32_t typeId;
        std::size_t size;
        std::uint8_t firstByte;
        const char* made;  // "" with spawned true: handed to the spawn
        bool spawned;
    };
    // Hoverbike and tank go by size alone in the roles tried: 9 bytes make the actor and 24 bytes
    // are handed on. The subway goes by role first: a pure client makes the 7-byte form and
    // refuses other sizes, while in the other roles any record is handed on, even an empty one.
    const Case cases[] = {
        {worldactorfactory_test_Offline, 38, 24, 0, "", true},
        {worldactorfactory_test_Client, 38, 24, 0, "", true},
        {worldactorfactory_test_Server, 40, 24, 0, "", true},
        {worldactorfactory_test_Client, 40, 24, 0, "", true},
        {worldactorfactory_test_Server, 38, 9, 0, "HOVERBIKE", false},
        {worldactorfactory_test_Client, 40, 9, 0, "TANK", false},
        {worldactorfactory_test_Client, 38, 23, 0, "", false},
        // The subway: the mirror on a pure client, the spawn wherever the world is the authority.
        {worldactorfactory_test_Client, 39, 7, 0, "SUBWAY", false},
        {worldactorfactory_test_Client, 39, 24, 0, "", false},
        {worldactorfactory_test_Client, 39, 0, 0, "", false},
        {worldactorfactory_test_Server, 39, 24, 0, "", true},
        {worldactorfactory_test_Server, 39, 7, 0, "", true},
        {worldactorfactory_test_Offline, 39, 24, 0, "", true},
        {worldactorfactory_test_Offline, 39, 0, 0, "", true},
        {{"server and client", 1, 1}, 39, 7, 0, "", true},
        // The physics vehicle's spawn record is kind 1 of 48 bytes.
        {worldactorfactory_test_Client, 49, 48, 1, "", true},
        {worldactorfactory_test_Server, 49, 48, 1, "", true},
        {worldactorfactory_test_Server, 49, 47, 1, "", false},
    };
    for (const Case& c : cases) {
        const std::string what =
            std::string(c.role.name) + " " + std::to_string(c.typeId) + " at " + std::to_string(c.size);
        HOSTCONTEXT context = worldactorfactory_test_Context(c.role);
        context.spawnVehicle = worldactorfactory_test_SpawnHook;
        worldactorfactory_test_spawns.clear();
        std::vector<std::byte> record = worldactorfactory_test_Pattern(c.size);
        // Only the physics vehicle reads its kind from this byte. The check for an empty record is
        // needed because the subway is also tried with 0 bytes.
        if (!record.empty()) record[0] = static_cast<std::byte>(c.firstByte);
        const std::unique_ptr<COMPONENT> made = worldactorfactory_test_Make(&context, 3, c.typeId, record);
        EXPECT_EQ(worldactorfactory_test_Class(made.get()), c.made) << what;
        if (made && c.typeId == 39)
            worldactorfactory_test_ExpectShape(worldactorfactory_test_StandIn(made.get())->GetArgs(),
                                               worldactorfactory_test_Shape::IdRecordTime, record, what);
        if (!c.spawned) {
            EXPECT_TRUE(worldactorfactory_test_spawns.empty()) << what;
            continue;
        }
        ASSERT_EQ(worldactorfactory_test_spawns.size(), 1u) << what;
        EXPECT_EQ(worldactorfactory_test_spawns[0].context, &context) << what;
        EXPECT_EQ(worldactorfactory_test_spawns[0].type, c.typeId) << what;
        EXPECT_EQ(worldactorfactory_test_spawns[0].record, record) << what;
        EXPECT_EQ(worldactorfactory_test_spawns[0].time, worldactorfactory_test_Time) << what;
    }
    // Without a spawn installed the record is dropped.
    HOSTCONTEXT context{};
    EXPECT_FALSE(context.SpawnVehicle(38, nullptr, 0, 0.0f));
    EXPECT_EQ(worldactorfactory_test_Make(&context, 3, 38, worldactorfactory_test_Pattern(24)), nullptr);
}

// ---- tutorial items: a definition's new item placed at rest ----

class WorldActorFactoryItems : public ::testing::Test {
protected:
    // The folder settings are process-wide, so the base folder points at this test's own folder
    // before the definitions are written. All definition files start with headers alone;
    // InstallItems then replaces Items.csv and loads the database, so a test must call it before
    // it makes an item.
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(work_.path().string()));
        testfiles::WriteHeaderOnlyDefinitions(work_ / "definitions");
    }
    void TearDown() override { Def::DestroyDatabase(); }

    // Items rows of {EntryId, Type, Value1, Value2, Stackable}; every other column a
    // filler but ItemQualifier, the same for every row.
    void InstallItems(const std::vector<std::array<int, 5>>& rows, int qualifier = 0) {
        std::vector<std::string> names{"Enabled"};
        // Unpacks the tuple of columns and appends each name in declaration order. The header and
        // the rows below both run over names, which keeps the cells under their headings.
        std::apply([&](const auto&... column) { (names.emplace_back(column.name), ...); }, Def::Item::Columns());
        std::string text;
        for (std::size_t i = 0; i < names.size(); ++i) text += (i ? "," : "") + names[i];
        text += "\n";
        for (const std::array<int, 5>& row : rows) {
            for (std::size_t i = 0; i < names.size(); ++i) {
                const std::string& name = names[i];
                std::string cell = name == "Name" || name == "ShortName" ? "x" : "0";
                if (name == "Enabled") cell = "1";
                if (name == "EntryId") cell = std::to_string(row[0]);
                if (name == "Type") cell = std::to_string(row[1]);
                if (name == "Value1") cell = std::to_string(row[2]);
                if (name == "Value2") cell = std::to_string(row[3]);
                if (name == "Stackable") cell = std::to_string(row[4]);
                if (name == "ItemQualifier") cell = std::to_string(qualifier);
                text += (i ? "," : "") + cell;
            }
            text += "\n";
        }
        testfiles::WriteFile(work_ / "definitions" / "Items.csv", text);
        // Reads the files as they are at this moment, so it must come after Items.csv has been
        // written.
        Def::CreateDatabase();
    }

    // The 20-byte tutorial-item record.
    static std::vector<std::byte> Tutorial(std::uint32_t definition, std::int32_t value) {
        std::vector<std::byte> record(20);
        worldactorfactory_test_PutF32(record, 0, 1.5f);
        worldactorfactory_test_PutF32(record, 4, -2.0f);
        worldactorfactory_test_PutF32(record, 8, 300.0f);
        worldactorfactory_test_PutU32(record, 12, definition);
        worldactorfactory_test_PutU32(record, 16, static_cast<std::uint32_t>(value));
        return record;
    }

    testfiles::GameLogFolder work_;
    testfiles::SavedFolders saved_;
};

// The load depends on the definition's Type: Type 2 takes Value2 and Type 3 takes Value1, while
// Type 1 takes Value2 only if it stacks. Of the two rows with {1, 1, 60}, 1502 gives 0 and 1503
// gives 60 for that reason. The record's own value varies freely here, because without module bits
// it has nothing to set.
TEST_F(WorldActorFactoryItems, ATutorialItemPlacesANewItemOfItsDefinitionAtRest) {
    // {id, Type, Value1, Value2, Stackable}
    InstallItems(
        {{1500, 2, 7, 42, 0}, {1501, 3, 9, 50, 0}, {1502, 1, 1, 60, 0}, {1503, 1, 1, 60, 1}, {1504, 8, 5, 5, 0}});
    struct Case {
        std::uint32_t definition;
        std::int32_t value;
        std::uint16_t itemType;
        float load;
    };
    const Case cases[] = {
        {1500, 128, 1500, 42.0f},           // Type 2: Value2
        {1501, 200, 1501, 9.0f},            // Type 3: Value1
        {1502, -3, 1502, 0.0f},             // a weapon that does not stack
        {1503, 0, 1503, 60.0f},             // one that does
        {1504, 1, 1504, 0.0f},              // other types leave the answer as it was
        {0x10000u + 1500, 5, 1500, 42.0f},  // the definition id is 16 bits
    };
    HOSTCONTEXT context{};
    for (const Case& c : cases) {
        const std::vector<std::byte> record = Tutorial(c.definition, c.value);
        const std::unique_ptr<COMPONENT> made = worldactorfactory_test_Make(&context, 3, 37, record);
        ASSERT_EQ(worldactorfactory_test_Class(made.get()), "WORLDITEM_SRV") << c.definition;
        const STANDINARGS& args = worldactorfactory_test_StandIn(made.get())->GetArgs();
        // The item comes from the object itself, because its address is new in each run and is
        // needed to build the expected record below.
        const auto* item = dynamic_cast<WORLDITEM_SRV*>(made.get())->GetItem();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->GetOwner(), &context);
        EXPECT_EQ(item->GetType(), c.itemType);
        EXPECT_EQ(item->GetLoad(), c.load) << c.definition;
        EXPECT_EQ(item->GetConditionCount(), 0) << "no module bits, no condition values";
        EXPECT_EQ(item->GetCondition(0), 100);
        // {position; velocity 0; the item}
        std::vector<std::byte> placed(32);
        std::copy_n(record.begin(), 12, placed.begin());
        std::memcpy(placed.data() + 24, &item, sizeof item);
        EXPECT_EQ(*args.record, placed);
        EXPECT_EQ(args.creationTime, worldactorfactory_test_Time);
        EXPECT_FALSE(args.objectId.has_value());
    }
}

TEST_F(WorldActorFactoryItems, ATutorialItemsValueIsTheQualityOfItsConditionValues) {
    // Two module bits; a weapon has one value more. Rolls of 0 add nothing to a quality.
    InstallItems({{1500, 2, 7, 42, 0}, {1502, 1, 1, 60, 0}}, 0x03);
    // Replaces the random rolls while the scope lasts, so it has to be declared before the items
    // are made and outlive both. With rolls of 0 the quality comes out exactly as the value in the
    // record.
    CS_SEQUENCERANDOM rolls({0});
    CS_RANDOMSCOPE fixed(rolls);
    HOSTCONTEXT context{};
    const std::unique_ptr<COMPONENT> material = worldactorfactory_test_Make(&context, 3, 37, Tutorial(1500, 90));
    const auto* item = dynamic_cast<WORLDITEM_SRV*>(material.get())->GetItem();
    ASSERT_NE(item, nullptr);
    // Qualifier 0x03 has two bits set, so an item of Type 2 has two condition values. Type 1 has
    // one more, hence the 3 below, and there the value 90 from the record appears at index 1.
    ASSERT_EQ(item->GetConditionCount(), 2);
    EXPECT_EQ(item->GetCondition(0), 255) << "two values are condition and maximum, both full";
    EXPECT_EQ(item->GetCondition(1), 255);

    const std::unique_ptr<COMPONENT> weapon = worldactorfactory_test_Make(&context, 3, 37, Tutorial(1502, 90));
    const auto* gun = dynamic_cast<WORLDITEM_SRV*>(weapon.get())->GetItem();
    ASSERT_NE(gun, nullptr);
    ASSERT_EQ(gun->GetConditionCount(), 3);
    EXPECT_EQ(gun->GetCondition(1), 90 + 0) << "90 + a roll below 90 / 8";
    const std::uint8_t* entry = gun->FindSpecial(1);
    ASSERT_NE(entry, nullptr) << "a weapon carries its weapon entry";
    EXPECT_EQ(entry[2], 255);
    std::uint32_t guid[3];
    EXPECT_TRUE(gun->GetGuid(guid)) << "a new item has a unique id";
    // Its record reads back to the same bytes.
    const std::vector<std::uint8_t> bytes = gun->Serialize();
    // Items are released through DeleteItemData, so the pointer carries that as its deleter
    // instead of plain delete. Comparing the bytes of a second serialisation covers fields for
    // which the test has no getter.
    std::unique_ptr<CS_BASEITEMDATA, void (*)(CS_ITEMDATA*)> again(
        CS_BASEITEMDATA::CreateFromRecord(&context, bytes.data(), static_cast<std::int32_t>(bytes.size())),
        DeleteItemData);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->Serialize(), bytes);
}

TEST_F(WorldActorFactoryItems, ATutorialItemOfAnUnknownDefinitionMakesNothing) {
    InstallItems({{1500, 2, 7, 42, 0}});
    HOSTCONTEXT context{};
    // 1499 lies right beside an existing id and 0 is an id no row defines. Either must give null,
    // not a placed actor with an empty item.
    EXPECT_EQ(worldactorfactory_test_Make(&context, 3, 37, Tutorial(1499, 1)), nullptr);
    EXPECT_EQ(worldactorfactory_test_Make(&context, 3, 37, Tutorial(0, 1)), nullptr);
    // Takes the whole database away while a valid id is requested, which must also end in null.
    // TearDown destroys it a second time, so that call has to accept a database that is already
    // gone.
    Def::DestroyDatabase();
    EXPECT_EQ(worldactorfactory_test_Make(&context, 3, 37, Tutorial(1500, 1)), nullptr) << "no definitions at all";
}

// ---- announcements ----

class worldactorfactory_test_Listener : public MUTEXLISTENER {
public:
    // Listens exactly as long as it lives. The destructor must remove it, or the shared list would
    // go on calling an object that no longer exists.
    worldactorfactory_test_Listener() { ComponentCreatedListeners().AddListener(this); }
    ~worldactorfactory_test_Listener() override { ComponentCreatedListeners().RemoveListener(this); }
    void OnNotify(MUTEXLIST*, std::uint32_t a, std::uint32_t b, void* data) override {
        // The list may carry other notices, so only the pair 3 and 16 is taken for a
        // COMPONENTANNOUNCEMENT; data is cast without a check and is meaningful for that pair
        // alone. The announcement is copied, while its object member stays a plain pointer that
        // owns nothing.
        if (a != 3 || b != 16) return;
        heard.push_back(*static_cast<const COMPONENTANNOUNCEMENT*>(data));
    }
    std::vector<COMPONENTANNOUNCEMENT> heard;
};

// A mission comes from a 28-byte mission record or a 16-byte entry that is a short
// network record; other sizes make none.
TEST(WorldActorFactory, AMissionIsMadeFromItsRecordOrItsEntry) {
    HOSTCONTEXT context{};
    // Each field gets a different value, so a getter that reads its neighbour gives a wrong
    // number. The record is turned into its 28 bytes first and goes through the factory like one
    // from outside.
    CS_MISSIONRECORD record;
    record.missionId = 77;
    record.definitionId = 5;
    record.sourceKind = 1;
    record.sourceWorldId = 3;
    record.sourceNpcWorldId = 40;
    record.sourceNpcId = 12;
    record.nameSeed = 9;
    const auto bytes = record.ToBytes();
    const std::unique_ptr<COMPONENT> fromRecord =
        worldactorfactory_test_Make(&context, 14, 1, std::vector<std::byte>(bytes.begin(), bytes.end()));
    const auto* made = dynamic_cast<const CS_BASEMISSION*>(fromRecord.get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetId(), 77u);
    EXPECT_EQ(made->GetDefinitionId(), 5u);
    EXPECT_EQ(made->GetSourceNpcWorldId(), 40);
    EXPECT_EQ(made->GetSourceNameSeed(), 9);
    EXPECT_EQ(fromRecord->QueryInterface(1), fromRecord.get());

    // kind 134, id 1234, definition 6, state 0, start (hour 5, day 20), no source, no NPCs
    const std::vector<std::uint8_t> entry = {134, 0xD2, 0x04, 0, 0, 6, 0, 0, 5, 20, 0, 0, 0, 0, 0, 0};
    std::vector<std::byte> entryBytes(entry.size());
    // Converts byte by byte because the entry is written as uint8_t while the factory takes
    // std::byte. The id stands low byte first at 1: 0xD2 + 0x04 * 256 = 1234.
    std::transform(entry.begin(), entry.end(), entryBytes.begin(), [](std::uint8_t b) { return std::byte{b}; });
    const std::unique_ptr<COMPONENT> fromEntry = worldactorfactory_test_Make(&context, 14, 1, entryBytes);
    const auto* read = dynamic_cast<const CS_BASEMISSION*>(fromEntry.get());
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetId(), 1234u);
    EXPECT_EQ(read->GetDefinitionId(), 6u);
    EXPECT_EQ(read->GetStartDay(), 20);
    EXPECT_EQ(read->GetStartHour(), 5);
    // The sizes on both sides of 16 and 28 and the empty record. Each is refused by its length,
    // whatever its bytes say.
    for (const std::size_t size : {0u, 15u, 17u, 27u, 29u})
        EXPECT_EQ(worldactorfactory_test_Make(&context, 14, 1, worldactorfactory_test_Pattern(size)), nullptr) << size;
}

// Categories 3 and 7 announce each request tried, even one for the unlisted id 999, and pass on a
// null object when nothing was made; a listener has to check for that. Category 14 announces only
// type 1, and the categories the factory doesn't serve stay silent.
TEST(WorldActorFactory, EachCreationIsAnnouncedNullIncludedAndMissionsOnlyForTheirType) {
    const auto shots = worldactorfactory_test_Shots();
    struct Case {
        std::uint32_t category;
        std::uint32_t typeId;
        std::size_t size;
        bool made;
        bool announced;
    };
    const Case cases[] = {
        {3, 10, 48, true, true},          {3, 10, 47, false, true},     {3, 4, 24, false, true},
        {3, 65565, 12, false, true},      {3, 38, 24, false, true},     {3, 999, 10, false, true},
        {7, 65569, 40, true, true},       {7, 65569, 112, false, true}, {7, 65553, 0, false, true},
        {14, 1, 28, true, true},          {14, 1, 16, true, true},      {14, 1, 20, false, true},
        {14, 2, 28, false, false},        {6, 32001, 0, false, false},  {9, 40002, 0, false, false},
        {1000, 1000002, 0, false, false},
    };
    HOSTCONTEXT context{};
    for (const Case& c : cases) {
        // A new listener for each case starts with an empty list, so one entry means one
        // announcement for this creation. It is declared before made and therefore outlives it.
        worldactorfactory_test_Listener listener;
        const std::unique_ptr<COMPONENT> made =
            worldactorfactory_test_Make(&context, c.category, c.typeId, worldactorfactory_test_Pattern(c.size));
        EXPECT_EQ(made != nullptr, c.made) << c.category << ", " << c.typeId;
        if (!c.announced) {
            EXPECT_TRUE(listener.heard.empty()) << c.category << ", " << c.typeId;
            continue;
        }
        ASSERT_EQ(listener.heard.size(), 1u) << c.category << ", " << c.typeId;
        EXPECT_EQ(listener.heard[0].category, c.category);
        EXPECT_EQ(listener.heard[0].typeId, c.typeId);
        // The object announced is the very pointer returned to the caller, and null when the
        // creation failed, so this one comparison serves both kinds of case.
        EXPECT_EQ(listener.heard[0].object, static_cast<void*>(made.get()));
    }
}

// ---- through the registry ----

// A stand-in for the effect factory's creator of 65569: a 112-byte record makes an
// explosion there.
class worldactorfactory_test_Explosion : public COMPONENT {
public:
    // Answers any interface with itself; the test recognises the object by its C++ type and not
    // through an interface.
    void* QueryInterface(std::uint32_t) override { return this; }
};
// Accepts exactly one combination and returns null for the rest. That null lets the registry go on
// to another creator which has listed the same id.
COMPONENT* worldactorfactory_test_Explode(HOSTCONTEXT*, std::uint32_t category, std::uint32_t typeId, std::uint32_t,
                                          std::int32_t size, const std::byte*, float) {
    if (category == 7 && typeId == 65569 && size == 112) return new worldactorfactory_test_Explosion();
    return nullptr;
}
// Lists one id, the one the world-actor factory lists too, so both creators are candidates for it.
// The array is handed over through reset and belongs to the caller.
bool worldactorfactory_test_ListExplosion(std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids) {
    count = 1;
    ids.reset(new std::int32_t[1]{65569});
    return true;
}
CREATORRECORD* worldactorfactory_test_MakeExplosions() {
    return new CREATORRECORD{worldactorfactory_test_Explode, worldactorfactory_test_ListExplosion};
}

// Two factories list 65569 and tell their requests apart by size: 112 bytes is the explosion, 40
// the DECACTORSPAWN. Whichever is asked first must return null for the other's size so that the
// search continues. If one of them answered for sizes that aren't its own, one of the two orders
// would fail.
TEST(WorldActorFactoryRegistry, SixtyFiveThousandFiveHundredSixtyNineDependsOnTheSizeNotOnWhoIsAskedFirst) {
    const auto shots = worldactorfactory_test_Shots();
    const std::vector<CREATORMAKER> orders[] = {
        {MakeWorldActorCreator, worldactorfactory_test_MakeExplosions},
        {worldactorfactory_test_MakeExplosions, MakeWorldActorCreator},
    };
    HOSTCONTEXT context{};
    for (const std::vector<CREATORMAKER>& makers : orders) {
        // A registry of its own for each order, gone again at the end of the round, so the second
        // order doesn't find the creators of the first.
        testsupport::ScopedRegistry registry(makers);
        const auto make = [&](std::size_t size) {
            const std::vector<std::byte> record = worldactorfactory_test_Pattern(size);
            return std::unique_ptr<COMPONENT>(CreateComponent(GetComponentFactory(), &context, 7, 65569, 0,
                                                              static_cast<std::int32_t>(size), record.data(), 0.0f));
        };
        const std::unique_ptr<COMPONENT> explosion = make(112);
        EXPECT_NE(dynamic_cast<worldactorfactory_test_Explosion*>(explosion.get()), nullptr);
        EXPECT_EQ(worldactorfactory_test_Class(make(40).get()), "DECACTORSPAWN");
        // 41 bytes suits neither factory, so the registry has to come back empty-handed after
        // asking both.
        EXPECT_EQ(make(41), nullptr);
        // The actor ids sharing buckets with the effect's still reach their rows.
        const std::vector<std::byte> shot = worldactorfactory_test_Pattern(48);
        const std::unique_ptr<COMPONENT> made(
            CreateComponent(GetComponentFactory(), &context, 3, 17, 5, 48, shot.data(), 1.0f));
        EXPECT_EQ(worldactorfactory_test_Class(made.get()), "SHOTGUNSHOT");
    }
}

// A world of test entities, with the world-actor factory as the process's only one.
class WorldActorFactoryWorld : public ::testing::Test {
protected:
    // Only the connections are made here: the worlds need an engine manager and a console, and
    // both are members declared ahead of the context. The test then creates its WORLDMGR with this
    // context, which puts itself into context.worldManager.
    void SetUp() override {
        ASSERT_TRUE(folder.ok());
        context.engineManager = &genmgr;
        context.console = &console;
    }
    // Runs after the WORLDMGR local to the test body has been destroyed, and clears the engine's
    // worlds while genmgr is still alive.
    void TearDown() override { kvEngine_RemoveAllWorlds(genmgr.GetEngine()); }

    void WriteWorld(const std::string& name, const std::vector<Entity>& entities) {
        testfiles::WriteFile(logs / name, worldmgrworlds::WorldBytes(entities));
    }
    // Counts lines that equal the text completely, so a longer message containing it is not
    // counted.
    int Lines(const std::string& text) const {
        return static_cast<int>(std::count(console.lines.begin(), console.lines.end(), text));
    }

    static inline const CREATORMAKER makers[] = {MakeWorldActorCreator};
    // Members are built in the order they are declared: the registry takes the makers above it,
    // and folder needs the path of logs, so logs has to stay in front of it.
    testsupport::ScopedRegistry registry{makers};
    testfiles::LogFolder logs;
    testfiles::ClientFolder folder{logs.path()};
    testsupport::TestGenMgr genmgr;
    testfiles::RecordingConsole console;
    HOSTCONTEXT context{};
};

// The declared fields fix the record the world builds. One point is three floats, which gives the
// 12 bytes the terrain needs. For the static actor, two points, a float and two ints give 12 + 12
// + 4 + 4 + 4 = 36 bytes, one of the accepted sizes of type 25, with the scale at 24.
const Entity worldactorfactory_test_TerrainType = TypeDef("TestTerrain", {{"origin", "point"}});
const Entity worldactorfactory_test_StaticActorType =
    TypeDef("StaticActor", {{"origin", "point"}, {"angles", "point"}, {"scale", "float"}, {"a", "int"}, {"b", "int"}});

TEST_F(WorldActorFactoryWorld, TheTerrainEntitySetsUpTheTerrainAndTheStaticActorEntersTheWorld) {
    WriteWorld("zone.bsp", {worldactorfactory_test_TerrainType,
                            {{"classname", "TestTerrain"}, {"origin", "1 2 3"}},
                            worldactorfactory_test_StaticActorType,
                            {{"classname", "StaticActor"}, {"origin", "4 5 6"}, {"scale", "2"}, {"a", "7"}}});
    // The archive bears the world's name with another ending and must exist before the WORLDMGR is
    // built, because the entities are turned into actors within its constructor.
    terrainfiles::WriteZoneArchive(logs / "zone.tfl", terrainfiles::FlatZone(64, 64, 100.0f));
    WORLDMGR world(&context, "zone.bsp", nullptr, WORLDMGR::OptionNoDescription, nullptr, nullptr);
    EXPECT_TRUE(world.HasTerrain());
    EXPECT_NE(world.GetTerrain(), nullptr);
    EXPECT_EQ(Lines("Terrain loaded"), 1);
    // The terrain entity leaves no actor behind; the static actor is the only one.
    ASSERT_EQ(world.GetActorCount(), 1u);
    std::vector<BASEWORLDACTOR*> actors;
    world.ForEachActor([&](BASEWORLDACTOR* actor) { actors.push_back(actor); });
    const auto* actor = dynamic_cast<const STANDIN*>(actors.at(0));
    ASSERT_NE(actor, nullptr);
    EXPECT_STREQ(actor->GetClassName(), "STATICACTOR");
    EXPECT_EQ(actor->GetArgs().context, &context);
    EXPECT_EQ(actor->GetArgs().record->size(), 36u);
    EXPECT_EQ(worldactorfactory_test_F32(*actor->GetArgs().record, 24), 2.0f);
    EXPECT_EQ(actors[0]->GetId() & 0x3FF, 1022u) << "the world's own id";

    // A second terrain entity finds the terrain there: nothing more is loaded or said.
    const std::vector<std::byte> record = worldactorfactory_test_Pattern(12);
    // The creation reaches the world through context.worldManager, which the constructor above has
    // set. Asking again must be harmless: the count of messages stays at 1.
    EXPECT_EQ(worldactorfactory_test_Make(&context, 3, 65565, record), nullptr);
    EXPECT_EQ(Lines("Terrain loaded"), 1);
}

TEST_F(WorldActorFactoryWorld, OnlyTheTwelveByteTerrainRecordSetsUpTheTerrain) {
    WriteWorld("zone.bsp", {});
    terrainfiles::WriteZoneArchive(logs / "zone.tfl", terrainfiles::FlatZone(64, 64, 100.0f));
    WORLDMGR world(&context, "zone.bsp", nullptr, WORLDMGR::OptionNoDescription, nullptr, nullptr);
    // The refused requests come first on purpose. Once the terrain is loaded it stays, and
    // HasTerrain could no longer show whether a wrong size had loaded it.
    for (const std::size_t size : {0u, 11u, 13u, 24u}) {
        EXPECT_EQ(worldactorfactory_test_Make(&context, 3, 65565, worldactorfactory_test_Pattern(size)), nullptr);
        EXPECT_FALSE(world.HasTerrain()) << size;
    }
    EXPECT_EQ(worldactorfactory_test_Make(&context, 7, 65565, worldactorfactory_test_Pattern(12)), nullptr);
    EXPECT_FALSE(world.HasTerrain()) << "the terrain entity is an actor-category kind";
    // The refusals must be silent as well; after the good record the console has its one line.
    EXPECT_TRUE(console.lines.empty());
    EXPECT_EQ(worldactorfactory_test_Make(&context, 3, 65565, worldactorfactory_test_Pattern(12)), nullptr);
    EXPECT_TRUE(world.HasTerrain());
    EXPECT_EQ(Lines("Terrain loaded"), 1);
}

TEST_F(WorldActorFactoryWorld, ATerrainEntityWithoutItsZoneFailsTheWorld) {
    WriteWorld("zone.bsp", {worldactorfactory_test_TerrainType, {{"classname", "TestTerrain"}, {"origin", "0 0 0"}}});
    try {
        // No archive has been written here, so the terrain fails to open inside the entity's
        // creation, and the exception has to travel up through the factory and the registry out of
        // the constructor.
        WORLDMGR world(&context, "zone.bsp", nullptr, WORLDMGR::OptionNoDescription, nullptr, nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const EXCEPTION& e) {
        EXPECT_STREQ(e.GetText(), "WORLDMGR : Terrain zone.tfl open failed");
    }
    // The world was never finished, so the context must not point to it. Otherwise the next
    // creation that asks for the world would follow a pointer to an object that no longer exists.
    EXPECT_EQ(context.worldManager, nullptr);
    EXPECT_EQ(Lines("Terrain loaded"), 0);
}

TEST_F(WorldActorFactoryWorld, ActorsSpawnedByTheWorldAreMadeWithItsFrameTime) {
    const auto shots = worldactorfactory_test_Shots();
    WriteWorld("plain.bsp", {});
    WORLDMGR world(&context, "plain.bsp", nullptr, WORLDMGR::OptionNoDescription, nullptr, nullptr);
    world.Frame(4500);
    const std::vector<std::byte> record = worldactorfactory_test_Pattern(48);
    // The shot's clock must become the 4.5 given here. The world goes through the registry to the
    // factory, and the actor ends up in the world's own list instead of being returned to the
    // caller.
    ASSERT_TRUE(world.SpawnWorldActor(10, 5, 1023, 4.5f, 48, reinterpret_cast<const BYTE*>(record.data()), 0));
    ASSERT_EQ(world.GetActorCount(), 1u);
    std::vector<BASEWORLDACTOR*> actors;
    world.ForEachActor([&](BASEWORLDACTOR* actor) { actors.push_back(actor); });
    EXPECT_EQ(worldactorfactory_test_Class(actors.at(0)), "SMALLPISTOLSHOT");
    const auto* shot = dynamic_cast<const SHOT*>(actors.at(0));
    ASSERT_NE(shot, nullptr);
    EXPECT_EQ(shot->GetClock(), 4.5f);
    // The start position is taken from offset 4 of the 48-byte record and not from offset 0, so a
    // shift in the record's layout shows up here.
    EXPECT_EQ(shot->GetPosition().X, worldactorfactory_test_F32(record, 4)) << "the record's start";
    // A size no row lists spawns nothing.
    EXPECT_FALSE(world.SpawnWorldActor(10, 5, 1023, 4.5f, 47, reinterpret_cast<const BYTE*>(record.data()), 0));
    EXPECT_EQ(world.GetActorCount(), 1u);
}

}  // namespace

namespace {

// ---- shots: their Shots row and a readable record ----

TEST(WorldActorFactoryShots, AShotWithoutItsShotsRowMakesNothing) {
    // Row 1 is the only one installed. The pistol shot needs row 0 and the mines row 10, so these
    // give null although their records are good. Type 17 is still made, which shows that its row
    // is 1 and that one absent row doesn't hinder the others.
    const testsupport::ShotDefinitions rows({testsupport::ShotDefinitions::Row(1)});
    HOSTCONTEXT context{};
    EXPECT_EQ(worldactorfactory_test_Make(&context, 3, 10, worldactorfactory_test_Pattern(48)), nullptr)
        << "the pistol shot's row 0 is missing";
    for (const std::uint32_t mine : {35u, 50u, 51u})
        EXPECT_EQ(worldactorfactory_test_Make(&context, 3, mine, worldactorfactory_test_Pattern(40)), nullptr)
            << "mine " << mine << ": its row 10 is missing";
    EXPECT_EQ(worldactorfactory_test_Class(
                  worldactorfactory_test_Make(&context, 3, 17, worldactorfactory_test_Pattern(48)).get()),
              "SHOTGUNSHOT");
}

// Puts NaN and then infinity at a float offset of an otherwise good record. Each must be caught
// before an object exists, since a position or direction that isn't finite would spread into all
// later movement.
TEST(WorldActorFactoryShots, ARecordWithAFloatThatIsNotFiniteMakesNothing) {
    const auto shots = worldactorfactory_test_Shots();
    testfiles::LogFolder logs;
    HOSTCONTEXT context{};
    struct Case {
        std::uint32_t typeId;
        std::size_t size;
        std::size_t at;  // a float of the record
    };
    // The offsets cover the different record forms, spawn and state forms included, because each
    // form is read by its own layout. The type and size alone decide which form applies.
    const Case cases[] = {
        {10, 48, 4},  {10, 48, 24}, {10, 48, 36}, {10, 48, 40}, {532, 52, 16}, {15, 41, 0},  {15, 41, 12},
        {15, 41, 28}, {15, 52, 4},  {15, 52, 32}, {15, 52, 40}, {15, 52, 44},  {221, 56, 16}, {214, 32, 4},
        {214, 32, 16}, {214, 32, 20}, {214, 32, 24}, {222, 36, 8}, {214, 17, 0}, {222, 23, 8},
        {35, 40, 4},  {35, 40, 20}, {50, 40, 12}, {50, 40, 24}, {51, 40, 16}, {51, 40, 28},
    };
    for (const Case& c : cases) {
        for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
            std::vector<std::byte> record = worldactorfactory_test_Pattern(c.size);
            worldactorfactory_test_PutF32(record, c.at, bad);
            EXPECT_EQ(worldactorfactory_test_Make(&context, 3, c.typeId, record), nullptr)
                << c.typeId << " " << c.size << " at " << c.at;
        }
    }
    // Read once after all cases, so the counts below are totals: each case writes one line per bad
    // value.
    const std::string log = logs.ErrorLog();
    const auto lines = [&](const std::string& text) {
        int n = 0;
        // Moves on by one character after each find, so all occurrences are counted and the loop
        // ends at npos.
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    // Four offsets times two bad values give 8 lines. Type 214 has four offsets in the 32-byte
    // form and one in the 17-byte form, so 10. Type 222 has two, so 4, and the mines six, so 12.
    // The mines log their size instead of their type, which is why the three share one text.
    EXPECT_EQ(lines("SHOT : corrupt spawn record (type 10)\n"), 8) << log;
    EXPECT_EQ(lines("SHOT : corrupt spawn record (type 214)\n"), 10);
    EXPECT_EQ(lines("SHOT : corrupt spawn record (type 222)\n"), 4);
    EXPECT_EQ(lines("@WMINESHOT : corrupt record (40 bytes)\n"), 12) << log;
    // The cross-check: the same 17-byte record without a bad float does make its class, so the
    // refusals above are due to the value and not to the pattern.
    EXPECT_NE(dynamic_cast<POISONFIELDSHOT*>(
                  worldactorfactory_test_Make(&context, 3, 214, worldactorfactory_test_Pattern(17)).get()),
              nullptr);
}

TEST(WorldActorFactoryShots, TheFieldAndBeamRowsMakeTheirClassesFromTheirRecordFormsOnly) {
    const auto shots = worldactorfactory_test_Shots();
    HOSTCONTEXT context{};
    struct Case {
        std::uint32_t typeId;
        // The two record sizes a field shot accepts: the first launches it, the second describes
        // one already under way. They are exact sizes and not minimums.
        std::size_t spawn, state;
        bool (*is)(const COMPONENT*);
    };
    const Case cases[] = {
        {214, 32, 17, worldactorfactory_test_Is<POISONFIELDSHOT>},
        {215, 32, 17, worldactorfactory_test_Is<STUNFIELDSHOT>},
        {216, 32, 17, worldactorfactory_test_Is<EARTHQUAKESHOT>},
        {217, 32, 17, worldactorfactory_test_Is<METEORSTORMSHOT>},
        {218, 32, 17, worldactorfactory_test_Is<FIREFIELDSHOT>},
        {222, 36, 23, worldactorfactory_test_Is<CUSTOMFIELDSHOT>},
    };
    // The beams are made from the 48-byte bullet record only.
    for (const auto& [typeId, is] : {std::pair{519u, &worldactorfactory_test_Is<LIGHTNINGSHOT>},
                                     std::pair{529u, &worldactorfactory_test_Is<LASERSHOT>}}) {
        SCOPED_TRACE(typeId);
        EXPECT_TRUE(is(worldactorfactory_test_Make(&context, 3, typeId, worldactorfactory_test_Pattern(48)).get()));
        for (const std::size_t size : {std::size_t{0}, std::size_t{47}, std::size_t{52}})
            EXPECT_EQ(worldactorfactory_test_Make(&context, 3, typeId, worldactorfactory_test_Pattern(size)), nullptr);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeId);
        for (const std::size_t size : {c.spawn, c.state}) {
            const std::unique_ptr<COMPONENT> made =
                worldactorfactory_test_Make(&context, 3, c.typeId, worldactorfactory_test_Pattern(size));
            EXPECT_TRUE(c.is(made.get())) << size;
            // The null check lets a failed creation show up as a failed expectation instead of a
            // crash, since the expectation before it doesn't stop the test.
            EXPECT_NE(made ? made->QueryInterface(WAINTERFACE_ACTOR) : nullptr, nullptr) << size;
        }
        // For type 214 this tries 0, 16, 18, 31 and 36 bytes, for type 222 it tries 0, 16, 24, 35
        // and 40. The 36 is a good size for 222 but not for 214, so accepting the sizes of one
        // type for another would be noticed.
        for (const std::size_t size : {std::size_t{0}, std::size_t{16}, c.state + 1, c.spawn - 1, c.spawn + 4})
            EXPECT_EQ(worldactorfactory_test_Make(&context, 3, c.typeId, worldactorfactory_test_Pattern(size)), nullptr)
                << size;
    }
}

TEST(WorldActorFactoryShots, TheShotIsMadeWithItsClassesShotIdAndTheRecordsDamageIdentity) {
    const auto shots = worldactorfactory_test_Shots();
    HOSTCONTEXT context{};
    struct Case {
        std::uint32_t typeId;
        std::size_t size;
        std::uint16_t shotId;
        std::size_t damageAt, weaponAt;  // 0: none in the record
    };
    // The shot id is either fixed for the class, as 0 for type 10, or read from the record, as
    // 23123 for type 537. In the 41- and 43-byte forms damage id and weapon id stand at 36 and 39
    // with a byte between them; in the 48-byte form they follow each other at 44 and 46.
    const Case cases[] = {
        {10, 48, 0, 44, 46},     {522, 48, 2, 44, 46}, {531, 48, 39, 44, 46}, {537, 52, 23123, 44, 46},
        {15, 41, 3, 36, 39},     {34, 52, 7, 48, 50},  {223, 43, 10530, 36, 39}, {221, 56, 30319, 48, 50},
        {218, 32, 20, 0, 28},    {222, 36, 56533, 0, 28}, {222, 23, 33146, 0, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeId);
        const std::vector<std::byte> record = worldactorfactory_test_Pattern(c.size);
        const std::unique_ptr<COMPONENT> made = worldactorfactory_test_Make(&context, 3, c.typeId, record);
        const auto* shot = dynamic_cast<const SHOT*>(made.get());
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ(shot->GetShotId(), c.shotId);
        // Reads low byte first, as the records are written. At 44 the pattern has 0x37 and 0x3E,
        // so the damage id expected for type 10 is 0x3E37, or 15927.
        const auto u16 = [&](std::size_t at) {
            return static_cast<std::uint16_t>(static_cast<unsigned>(record[at]) |
                                              static_cast<unsigned>(record[at + 1]) << 8);
        };
        // The field shots carry no damage id, marked by 0 in the table. That can't be confused
        // with a real offset here, since the damage ids start at 36 or later. The weapon id is
        // present in all the forms and is checked without a condition.
        if (c.damageAt) {
            EXPECT_EQ(shot->GetDamageId(), u16(c.damageAt));
        }
        EXPECT_EQ(shot->GetWeaponId(), u16(c.weaponAt));
        // A field made from its spawn record carries bit 0, as the launched range shots.
        const bool spawnedField = (c.typeId == 218 && c.size == 32) || (c.typeId == 222 && c.size == 36);
        // The size is part of the condition because the same type is also made from its state
        // form: type 222 carries the extra bit from 36 bytes and must not carry it from 23. The
        // whole mask is compared, so any other additional bit fails too.
        EXPECT_EQ(shot->GetTypeMask(), SHOT::ShotTypeMask | (spawnedField ? 1 : 0));
    }
}

}  // namespace
