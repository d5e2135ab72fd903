// The world list ".\Worlds\worlds.ini" (lookups by index and by name, its errors) and the
// world-route test over the worlds it names: the log, the saved route table, the message
// box and the final throw, on small worlds of the test's own and on the installed sample.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Actor/keybytes.h"
#include "engine/Engine/engine.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/componentfactory.h"
#include "gamebase/objectfactories.h"
#include "gamebase/worldmgr.h"
#include "gamebase/worldroutemgr.h"
#include "host/exception.h"
#include "host/inifile.h"
#include "kelvara/baseclient.h"
#include "platform/testing.h"
#include "platform/win32/user.h"
#include "tests/kelvara/testclient.h"
#include "tests/support/fake_clock.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/samplemanager.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/tempfolder.h"
#include "tests/support/terrainfiles.h"
#include "tests/support/testgenmgr.h"
#include "tests/support/vfiles.h"
#include "tests/support/worldmgrworlds.h"

namespace {

using worldmgrworlds::Entity;
using worldmgrworlds::TypeDef;

// The spelling is part of the contract: the missing-file error repeats this path character for
// character, capital W included, although the tests write the file as "worlds/worlds.ini".
constexpr const char* baseclient_worldfiles_test_List = ".\\Worlds\\worlds.ini";

// The text of the exception the call throws; "" when it throws none.
template <class Call>
std::string baseclient_worldfiles_test_Thrown(Call&& call) {
    try {
        // Nothing but EXCEPTION is caught, so any other exception type leaves the helper and fails
        // the test by itself. An EXCEPTION with an empty text would be indistinguishable from no
        // throw, so callers compare against the full expected text.
        call();
    } catch (const EXCEPTION& e) {
        return e.GetText();
    }
    return "";
}

// The message boxes shown while it lives, answered with OK.
class baseclient_worldfiles_test_Boxes {
public:
    struct Box {
        std::string text, caption;
        unsigned int type;
    };
    baseclient_worldfiles_test_Boxes() {
        // The handler captures this, so the object has to stay at one address while it is
        // installed. That is why the destructor takes the handler out again and why copying is
        // deleted: a copy's destructor would remove the handler while the first object still
        // relies on it.
        platform::testing::SetMessageBoxHandler([this](const std::string& text, const std::string& caption,
                                                       unsigned int type) {
            shown.push_back({text, caption, type});
            return IDOK;
        });
    }
    ~baseclient_worldfiles_test_Boxes() { platform::testing::SetMessageBoxHandler(nullptr); }
    baseclient_worldfiles_test_Boxes(const baseclient_worldfiles_test_Boxes&) = delete;
    baseclient_worldfiles_test_Boxes& operator=(const baseclient_worldfiles_test_Boxes&) = delete;

    // The size check comes first because a failed ASSERT leaves this method before shown[0] is
    // read from an empty vector. It leaves this method alone; the calling test goes on with its
    // next line.
    void ExpectOneDoneBox() const {
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, "worlds.ini tested, check world_routes.log for errors");
        EXPECT_EQ(shown[0].caption, "Worlds Test");
        EXPECT_EQ(shown[0].type, MB_OK);
    }

    std::vector<Box> shown;
};

// The saved table as (world, kind, id, x, y, z) rows, in the table's order.
struct baseclient_worldfiles_test_Row {
    std::int32_t world, kind, id;
    float x, y, z;
    // Member-wise equality compares the floats exactly, without a tolerance. The expected
    // positions are whole numbers or binary fractions such as -5.5 and 0.25, which a float holds
    // without rounding.
    bool operator==(const baseclient_worldfiles_test_Row&) const = default;
};

// GoogleTest finds this operator through the namespace of the row type and uses it to print rows
// when a vector comparison fails; without it the message would show raw bytes.
std::ostream& operator<<(std::ostream& out, const baseclient_worldfiles_test_Row& row) {
    return out << "{" << row.world << ", " << row.kind << ", " << row.id << ", " << row.x << ", " << row.y << ", "
               << row.z << "}";
}

// Flattens the saved worlds into one list so that a single comparison covers both content and
// order. A change point in world 3 leading to world 4 at 10 20 30 becomes {3, 2, 4, 10, 20, 30}.
// The load result goes out through loaded, and callers check it as well, because an empty list
// alone does not tell an empty table from a failed load.
std::vector<baseclient_worldfiles_test_Row> baseclient_worldfiles_test_Saved(bool* loaded) {
    WORLDROUTEMGRDEF table;
    *loaded = table.Load(".\\worlds\\worldroute.dat");
    std::vector<baseclient_worldfiles_test_Row> rows;
    for (const auto& [id, world] : table.Worlds())
        for (const ENTITYROUTEINFO& e : world.entities)
            rows.push_back({id, e.kind, e.id, e.position[0], e.position[1], e.position[2]});
    return rows;
}

// ---- the list ----------------------------------------------------------------------------

class WorldList : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.ok()); }
    // The list lies in "worlds", the client names it ".\Worlds\worlds.ini".
    void WriteList(const std::string& text) { testfiles::WriteFile(logs / "worlds/worlds.ini", text); }

    // The file found by index, or nothing.
    std::optional<std::string> ByIndex(std::int32_t index, std::size_t size = 100) {
        std::vector<char> name(size + 1, '#');  // one guard character past the given size
        // The final true selects the lookup by index: index is the input and name receives the
        // file. ByName passes false, which turns the two roles round.
        if (!BASECLIENT::FindWorldFile(baseclient_worldfiles_test_List, &index, name.data(), size, true))
            return std::nullopt;
        EXPECT_EQ(name[size], '#') << "written past the size given";
        return std::string(name.data());
    }
    // The index found by name, or nothing; a miss leaves the index as it was.
    std::optional<std::int32_t> ByName(const char* name) {
        // -77 is an index no list here uses, so finding it unchanged after a miss shows that the
        // lookup wrote nothing.
        std::int32_t index = -77;
        // The lookup takes a writable buffer even when the name is its input, so the literal is
        // copied together with its terminator. The copy also makes it possible to check afterwards
        // that the text was left alone.
        std::vector<char> copy(name, name + std::strlen(name) + 1);
        const bool found =
            BASECLIENT::FindWorldFile(baseclient_worldfiles_test_List, &index, copy.data(), copy.size(), false);
        EXPECT_STREQ(copy.data(), name) << "the name is only read";
        if (!found) {
            EXPECT_EQ(index, -77);
            return std::nullopt;
        }
        return index;
    }

    // Members are built in declaration order and folder takes its path from logs, so logs has to
    // stay first. Destruction runs the other way, which ends the client folder before the log
    // folder.
    testfiles::LogFolder logs;
    testfiles::ClientFolder folder{logs.path()};
};

// The text mixes what the reader has to accept: a comment, a section line, both line endings,
// quoted and bare names, and two entries on one line. Index 2 occurs twice with different files,
// which lets the tests tell "first entry" from "last entry", and index 0 shows that zero is an
// ordinary index.
constexpr const char* baseclient_worldfiles_test_Entries =
    "// numbered worlds\r\n"
    "set 1 \"worlds\\test.bsp\" ;\r\n"
    "set 2 worlds\\hall.bsp ;\r\n"
    "[more]\n"
    "set 12 \"worlds\\two words.bsp\" ;\n"
    "set 2 \"worlds\\second2.bsp\" ;\n"
    "set 30 plain.bsp ; set 31 \"maps\\deep\\far.bsp\" ;\n"
    "set 0 \"worlds\\zero.bsp\" ;\n";

TEST_F(WorldList, ByIndexTheFirstEntryOfTheIndexGivesItsFile) {
    WriteList(baseclient_worldfiles_test_Entries);
    struct Case {
        std::int32_t index;
        const char* file;  // null: not found
    };
    const Case cases[] = {
        {1, "worlds\\test.bsp"},       {2, "worlds\\hall.bsp"},  {12, "worlds\\two words.bsp"},
        {30, "plain.bsp"},             {31, "maps\\deep\\far.bsp"}, {0, "worlds\\zero.bsp"},
        {3, nullptr},                  {-1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        const auto found = ByIndex(c.index);
        // Comparing presence with an ASSERT first keeps the dereference below from touching an
        // empty optional. For index 2 the expected file is hall.bsp, the earlier of its two
        // entries.
        ASSERT_EQ(found.has_value(), c.file != nullptr);
        if (c.file) {
            EXPECT_EQ(*found, c.file);
        }
    }
}

TEST_F(WorldList, ByIndexTheFileIsCutToTheBuffer) {
    WriteList(baseclient_worldfiles_test_Entries);
    EXPECT_EQ(ByIndex(1, 7), "worlds");  // six characters and the end
    // One character has room for the terminator alone, so the result is empty yet still counts as
    // found. The full name has 15 characters, which makes 16 the smallest size that does not cut
    // it.
    EXPECT_EQ(ByIndex(1, 1), "");
    EXPECT_EQ(ByIndex(1, 16), "worlds\\test.bsp");  // exactly fits
    // Without a buffer the entry is still found.
    std::int32_t index = 2;
    EXPECT_TRUE(BASECLIENT::FindWorldFile(baseclient_worldfiles_test_List, &index, nullptr, 0, true));
}

TEST_F(WorldList, ByNameTheFirstEntryWhoseLastPartOccursGivesTheIndex) {
    WriteList(baseclient_worldfiles_test_Entries);
    struct Case {
        const char* name;
        std::optional<std::int32_t> index;
    };
    // The entry's file is what gets shortened to its last part, and that part is then searched for
    // inside the given name. For "worlds\test.bsp" the part is "\test.bsp", which occurs in
    // "other\folder\test.bsp" but not in "test.bsp". For "plain.bsp" the part is the whole entry,
    // so "myplain.bsp.old" matches as well.
    const Case cases[] = {
        {".\\worlds\\test.bsp", 1},
        {"worlds\\test.bsp", 1},
        {"other\\folder\\test.bsp", 1},     // only the part from the last backslash counts
        {"\\hall.bsp", 2},                  // the first of the index-2 entries matching
        {".\\worlds\\second2.bsp", 2},      // the second index-2 entry: its own index
        {"x\\far.bsp", 31},
        {"plain.bsp", 30},                  // no backslash: the whole name
        {"myplain.bsp.old", 30},
        {".\\worlds\\Test.bsp", std::nullopt},  // letters are matched as they are
        {"test.bsp", std::nullopt},              // the backslash belongs to the part
        {".\\worlds\\zero.bsp", 0},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ByName(c.name), c.index);
    }
}

TEST_F(WorldList, MalformedEntriesThrowTheirError) {
    struct Case {
        const char* list;
        const char* error;
    };
    // The rows follow the order in which an entry is read: first a bad or absent index, then a bad
    // or absent name, then a bad or absent semicolon. Each group ends with a list that simply
    // stops there, so the end of the file must give the same error as a wrong token.
    const Case cases[] = {
        {"set \"worlds\\a.bsp\" ;", "RSCFILE : Bad token, Index expected"},
        {"set 1.5 \"worlds\\a.bsp\" ;", "RSCFILE : Bad token, Index expected"},
        {"set ; ", "RSCFILE : Bad token, Index expected"},
        {"set", "RSCFILE : Bad token, Index expected"},
        {"set 1 ;", "RSCFILE : Bad token, Name expected"},
        {"set 1 2 ;", "RSCFILE : Bad token, Name expected"},
        {"set 1", "RSCFILE : Bad token, Name expected"},
        {"set 1 \"worlds\\a.bsp\"\nset 2 \"worlds\\b.bsp\" ;", "RSCFILE : Bad token, ; expected"},
        {"set 1 \"worlds\\a.bsp\" \"extra\" ;", "RSCFILE : Bad token, ; expected"},
        {"set 1 \"worlds\\a.bsp\"", "RSCFILE : Bad token, ; expected"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        WriteList(c.list);
        // Neither index 9 nor "\none.bsp" occurs in these lists, so the search cannot end early
        // and has to read into the malformed entry. Both kinds of lookup must report the same
        // error.
        EXPECT_EQ(baseclient_worldfiles_test_Thrown([&] { ByIndex(9); }), c.error);
        EXPECT_EQ(baseclient_worldfiles_test_Thrown([&] { ByName("\\none.bsp"); }), c.error);
    }
}

TEST_F(WorldList, TheFirstMatchEndsTheSearchBeforeALaterError) {
    // The second entry lacks its semicolon. Looking for world 1 returns before that entry is read,
    // while looking for world 3 has to pass it and throws, even though entry 3 itself is well
    // formed.
    WriteList("set 1 \"worlds\\a.bsp\" ;\nset 2 \"worlds\\b.bsp\"\nset 3 \"worlds\\c.bsp\" ;\n");
    EXPECT_EQ(ByIndex(1), "worlds\\a.bsp");
    EXPECT_EQ(ByName("worlds\\a.bsp"), 1);
    EXPECT_EQ(baseclient_worldfiles_test_Thrown([&] { ByIndex(3); }), "RSCFILE : Bad token, ; expected");
    EXPECT_EQ(baseclient_worldfiles_test_Thrown([&] { ByName("worlds\\c.bsp"); }), "RSCFILE : Bad token, ; expected");
}

TEST_F(WorldList, AnEmptyListHoldsNoWorldAndAMissingOneThrows) {
    WriteList("// nothing yet\n");
    EXPECT_EQ(ByIndex(1), std::nullopt);
    EXPECT_EQ(ByName("worlds\\test.bsp"), std::nullopt);

    // A list without entries is a plain miss, but a list that cannot be opened is an error, so
    // callers have to be ready for both outcomes.
    std::filesystem::remove(logs / "worlds/worlds.ini");
    EXPECT_EQ(baseclient_worldfiles_test_Thrown([&] { ByIndex(1); }), "PARSER : File not found .\\Worlds\\worlds.ini");
    EXPECT_EQ(baseclient_worldfiles_test_Thrown([&] { ByName("worlds\\test.bsp"); }),
              "PARSER : File not found .\\Worlds\\worlds.ini");
}

// ---- the world-route test on worlds of the test's own ---------------------------------------

// A route actor made from a "StaticActor" entity: it takes the id its record names when
// it is prepared, and answers the route query with its kind, target and position unless
// told not to; flag 1: it has no character interface, flag 2: it does not answer.
class baseclient_worldfiles_test_RouteActor : public BASEWORLDACTOR {
public:
    baseclient_worldfiles_test_RouteActor(HOSTCONTEXT* context, std::span<const std::byte> record)
        : BASEWORLDACTOR(context) {
        // The fields are read in the order the "StaticActor" type definition gives them. They take
        // 4 + 4 + 4 + 12 + 4 = 28 bytes; the remaining 8 of the 36 belong to the fields a and b,
        // which are not read. Changing the type definition means changing this order and the size
        // check in the create function too.
        kvkeybytes::Reader in(record);
        in.U32(&wanted);
        in.U32(&kind);
        in.U32(&target);
        for (float& axis : at) in.F32(&axis);
        in.U32(&flags);
    }
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        // Taking the id does not end the handling: the prepare message still goes on to the base
        // class through the next line.
        if (code == WAMSG_PREPARE) SetId(wanted);
        if (code != 70) return BASEWORLDACTOR::ProcessMessage(code, size, data);
        // Counted before the silent flag is looked at, so an actor that refuses to answer still
        // shows up as asked.
        ++asked;
        // The answer is kind, target and three floats, 4 + 4 + 12 = 20 bytes. Requiring exactly
        // that size and a non-null pointer keeps the copy below within the caller's buffer.
        if ((flags & 2) || size != 20 || !data) return 0;
        kvkeybytes::Writer out;
        out.U32(kind);
        out.U32(target);
        for (float axis : at) out.F32(axis);
        std::memcpy(data, out.bytes().data(), out.bytes().size());
        return 1;
    }
    void* QueryInterface(std::uint32_t kind) override {
        // The parameter hides the member of the same name, so this compares the requested
        // interface and not the route's kind. With flag 1 set the actor denies being a character,
        // and the expected count shows that it is then not asked for a route.
        if (kind == WAINTERFACE_CHARACTER) return (flags & 1) ? nullptr : this;
        return BASEWORLDACTOR::QueryInterface(kind);
    }
    // Shared by all actors because the run creates and destroys them itself and the test never
    // holds one. The fixture's SetUp sets it back to zero, otherwise counts would carry over
    // between tests.
    static inline int asked = 0;

private:
    std::uint32_t wanted = 0, kind = 0, target = 0, flags = 0;
    float at[3] = {0, 0, 0};
};

COMPONENT* baseclient_worldfiles_test_Create(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId,
                                             std::uint32_t, std::int32_t size, const std::byte* data, float) {
    // Returning null for anything but this one type and record size leaves the request to the next
    // maker in the list, which is how the terrain still gets made.
    if (category != 3 || typeId != 25 || size != 36 || !data) return nullptr;
    return new baseclient_worldfiles_test_RouteActor(context, std::span<const std::byte>(data, 36));
}

bool baseclient_worldfiles_test_TypeIds(std::int32_t& count, std::unique_ptr<std::int32_t[]>& ids) {
    // The count and the array length have to agree, and the single id 25 is the same one the
    // create function accepts.
    count = 1;
    ids.reset(new std::int32_t[1]{25});
    return true;
}

CREATORRECORD* baseclient_worldfiles_test_Maker() {
    auto* record = new CREATORRECORD;
    record->create = baseclient_worldfiles_test_Create;
    record->listTypeIds = baseclient_worldfiles_test_TypeIds;
    return record;
}

// The route actors are asked first; the world actors' own factory makes the terrain.
constexpr CREATORMAKER baseclient_worldfiles_test_Makers[] = {baseclient_worldfiles_test_Maker,
                                                              MakeWorldActorCreator};

const Entity baseclient_worldfiles_test_ChangeType = TypeDef(
    "WorldChange", {{"origin", "point"}, {"angles", "point"}, {"id", "int"}, {"target", "int"}, {"value", "int"}});
const Entity baseclient_worldfiles_test_TerrainChangeType = TypeDef(
    "TerrainWorldChange", {{"side1", "int"}, {"side2", "int"}, {"side3", "int"}, {"side4", "int"}});
// 36 bytes: the id to take, the route's kind and target, its position and the flags.
const Entity baseclient_worldfiles_test_RouteActorType =
    TypeDef("StaticActor", {{"wanted", "int"}, {"kind", "int"}, {"target", "int"}, {"origin", "point"},
                            {"flags", "int"}, {"a", "int"}, {"b", "int"}});

// The angles and the id are fixed because no expectation depends on them. The target and the value
// decide whether a change point is taken: the values 1 and 2 are accepted in these worlds, 0 and
// -1 are not.
Entity baseclient_worldfiles_test_Change(const std::string& origin, const std::string& target,
                                         const std::string& value) {
    return {{"classname", "WorldChange"}, {"origin", origin}, {"angles", "0 90 0"}, {"id", "1"},
            {"target", target}, {"value", value}};
}

Entity baseclient_worldfiles_test_TerrainChange(const char* a, const char* b, const char* c, const char* d) {
    return {{"classname", "TerrainWorldChange"}, {"side1", a}, {"side2", b}, {"side3", c}, {"side4", d}};
}

// The id is passed as the number the actor will take when prepared, so the world file can place
// actors at chosen ids. The fields a and b are left out here because the actor does not read them.
Entity baseclient_worldfiles_test_Route(std::uint32_t id, int kind, int target, const std::string& origin,
                                        int flags = 0) {
    return {{"classname", "StaticActor"}, {"wanted", std::to_string(id)}, {"kind", std::to_string(kind)},
            {"target", std::to_string(target)}, {"origin", origin}, {"flags", std::to_string(flags)}};
}

class WorldRouteTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.ok());
        context.engineManager = &genmgr;
        context.console = &console;
        context.effectsOn = 1;  // the test runs without effects whatever the caller's context says
        baseclient_worldfiles_test_RouteActor::asked = 0;
    }
    void TearDown() override {
        // The registry is held in an optional so that it can be ended here, before the engine's
        // worlds are removed, instead of waiting for the members' destructors. The manager is
        // still alive at this point, which the next line needs.
        registry.reset();
        kvEngine_RemoveAllWorlds(genmgr.GetEngine());
    }

    void WriteWorld(const std::string& name, const std::vector<Entity>& entities) {
        testfiles::WriteFile(logs / name, worldmgrworlds::WorldBytes(entities));
    }
    std::string RouteLog() const {
        const auto path = logs / "logs/world_routes.log";
        // The marker separates a log that was never created from one that exists but is empty.
        return std::filesystem::exists(path) ? testfiles::ReadFile(path) : "<none>";
    }

    // World 3 holds change points, a terrain change entity it has no terrain for, and
    // route actors; world 7 is a terrain world with its four neighbours; world 4 is never
    // loaded and world 5 does not exist.
    void WriteWorlds() {
        // The entries are out of order on purpose: the log is expected in ascending index order,
        // 3, 4, 5, 7. Index 10000 equals the limit printed in the log lines and is not tested, so
        // the tested indices stay below it.
        testfiles::WriteFile(logs / "worlds/worlds.ini",
                             "set 4 \"worlds\\caveout_p1.bsp\" ;\n"
                             "set 3 \"worlds\\routes.bsp\" ;\n"
                             "set 5 \"worlds\\missing.bsp\" ;\n"
                             "set 7 \"worlds\\zone.bsp\" ;\n"
                             "set 3 \"worlds\\zone.bsp\" ;\n"  // a second entry of index 3: not tested
                             "set 10000 \"worlds\\routes.bsp\" ;\n");
        // Of the seven change points two lead somewhere, to worlds 4 and 6. The route actors probe
        // the id search: after number 5 the numbers 6 to 1005 are empty, exactly 1000 of them, so
        // the actor at 1006 is not reached.
        WriteWorld("worlds/routes.bsp",
                   {baseclient_worldfiles_test_ChangeType, baseclient_worldfiles_test_TerrainChangeType,
                    baseclient_worldfiles_test_RouteActorType,
                    baseclient_worldfiles_test_Change("10 20 30", "4", "1"),
                    baseclient_worldfiles_test_Change("1 1 1", "0", "1"),    // no target
                    baseclient_worldfiles_test_Change("2 2 2", "-2", "1"),   // no target
                    baseclient_worldfiles_test_Change("3 3 3", "5", "0"),    // not usable
                    baseclient_worldfiles_test_Change("4 4 4", "6", "-1"),   // not usable
                    baseclient_worldfiles_test_Change("5 5 5", "3", "1"),    // this world itself
                    baseclient_worldfiles_test_Change("-8 0 16", "6", "2"),
                    baseclient_worldfiles_test_TerrainChange("21", "22", "23", "24"),
                    baseclient_worldfiles_test_Route(5u << 10, 3, 7, "1 2 3"),
                    baseclient_worldfiles_test_Route(2u << 10, 3, 70, "0 0 0", 2),         // does not answer
                    baseclient_worldfiles_test_Route(1006u << 10, 3, 71, "0 0 0"),         // past 1000 empty numbers
                    baseclient_worldfiles_test_Route(0x1FFFF0u << 10, 4, 8, "-5.5 0.25 9"),
                    baseclient_worldfiles_test_Route(600, 5, 9, "100 200 300"),
                    baseclient_worldfiles_test_Route(700, 5, 72, "0 0 0", 1),  // no character interface
                    baseclient_worldfiles_test_Route(1022, 5, 73, "0 0 0")});  // past the local ids
        WriteWorld("worlds/zone.bsp", {TypeDef("TestTerrain", {{"origin", "point"}}),
                                       baseclient_worldfiles_test_TerrainChangeType,
                                       {{"classname", "TestTerrain"}, {"origin", "0 0 0"}},
                                       baseclient_worldfiles_test_TerrainChange("11", "12", "13", "14")});
        // The terrain archive carries the same base name as zone.bsp and lies beside it. The
        // terrain change entity is reported for this world but not for routes.bsp, which has the
        // entity and no terrain.
        terrainfiles::WriteZoneArchive(logs / "worlds/zone.tfl", terrainfiles::FlatZone(64, 64, 100.0f));
    }

    testsupport::FakeClock clock;  // a missing description file's retries wait on it
    testfiles::LogFolder logs;
    testfiles::ClientFolder folder{logs.path()};
    testsupport::TestGenMgr genmgr;
    testfiles::RecordingConsole console;
    HOSTCONTEXT context{};
    std::optional<testsupport::ScopedRegistry> registry{std::in_place, baseclient_worldfiles_test_Makers};
    baseclient_worldfiles_test_Boxes boxes;
};

TEST_F(WorldRouteTest, EveryListedWorldIsLoggedItsRoutesSavedAndTheBoxShown) {
    WriteWorlds();
    // The caller's world stays its world.
    std::optional<WORLDMGR> current;
    // A world is already current when the run starts, so the checks at the end can show that the
    // context's world pointer was put back after the run had loaded other worlds.
    current.emplace(&context, "worlds\\zone.bsp", nullptr, WORLDMGR::OptionNoDescription);
    ASSERT_EQ(context.worldManager, &*current);

    ASSERT_EQ(baseclient_worldfiles_test_Thrown([&] { BASECLIENT::TestWorldFiles(&context, false); }), "");

    // Neither the file of world 4 nor that of world 5 is written, yet only world 5 logs a load
    // failure, which shows that world 4 is listed without being opened. After the failure the run
    // goes on to world 7.
    EXPECT_EQ(RouteLog(),
              "[3 / 10000] - Testing World File.... worlds\\routes.bsp \r\n"
              " BSP WorldChange found 3 -> 4\r\n"
              " BSP WorldChange found 3 -> 6\r\n"
              " World Route Type 3 -> 7 at X=1.00 Y=2.00 Z=3.00\r\n"
              " World Route Type 4 -> 8 at X=-5.50 Y=0.25 Z=9.00\r\n"
              " World Route Type 5 -> 9 at X=100.00 Y=200.00 Z=300.00\r\n"
              "[4 / 10000] - Testing World File.... worlds\\caveout_p1.bsp \r\n"
              "[5 / 10000] - Testing World File.... worlds\\missing.bsp \r\n"
              "World Load Exception! World file corrupt or not found.\r\n"
              " EXCEPTION [WorldMgr]: Worldfile openening failed: worlds\\missing.bsp!\n"
              "[7 / 10000] - Testing World File.... worlds\\zone.bsp \r\n"
              " BSP TerrainWorldChange (North) found 7 -> 11\r\n"
              " BSP TerrainWorldChange (South) found 7 -> 13\r\n"
              " BSP TerrainWorldChange (East) found 7 -> 12\r\n"
              " BSP TerrainWorldChange (West) found 7 -> 14\r\n");
    // The four are the actors at numbers 5, 2 and 0x1FFFF0 and the one with id 600. Those at 1006,
    // 700 and 1022 are not asked.
    EXPECT_EQ(baseclient_worldfiles_test_RouteActor::asked, 4) << "the silent actor was asked too";

    bool loaded = false;
    const auto rows = baseclient_worldfiles_test_Saved(&loaded);
    ASSERT_TRUE(loaded);
    // The rows are ordered by world, then kind, then id, which differs from the log: there the
    // south side, 13, comes before the east side, 12. Change points of both sorts have kind 2. The
    // sides run north, east, south, west, with north at negative z and east at positive x.
    const std::vector<baseclient_worldfiles_test_Row> expected = {
        {3, 2, 4, 10, 20, 30},    {3, 2, 6, -8, 0, 16},         {3, 3, 7, 1, 2, 3},
        {3, 4, 8, -5.5f, 0.25f, 9}, {3, 5, 9, 100, 200, 300},   {7, 2, 11, 0, 0, -16000},
        {7, 2, 12, 16000, 0, 0},  {7, 2, 13, 0, 0, 16000},      {7, 2, 14, -16000, 0, 0},
    };
    EXPECT_EQ(rows, expected);
    boxes.ExpectOneDoneBox();

    EXPECT_EQ(context.worldManager, &*current);
    EXPECT_TRUE(current->HasTerrain());
    EXPECT_EQ(context.effectsOn, 1);
    current.reset();
    EXPECT_EQ(context.worldManager, nullptr);
}

TEST_F(WorldRouteTest, AskedToItThrowsAfterSavingAndShowingTheBox) {
    WriteWorlds();
    EXPECT_EQ(baseclient_worldfiles_test_Thrown([&] { BASECLIENT::TestWorldFiles(&context, true); }),
              "worlds.ini checked");
    boxes.ExpectOneDoneBox();
    bool loaded = false;
    // Nine rows are the five of world 3 and the four of world 7, so the exception comes after a
    // complete save and takes nothing away from it.
    EXPECT_EQ(baseclient_worldfiles_test_Saved(&loaded).size(), 9u);
    EXPECT_TRUE(loaded);
    EXPECT_EQ(context.worldManager, nullptr);
}

TEST_F(WorldRouteTest, ARunStartsAFreshTableAndTheLogGrows) {
    WriteWorlds();
    BASECLIENT::TestWorldFiles(&context, false);
    const std::string first = RouteLog();
    testfiles::WriteFile(logs / "worlds/worlds.ini", "set 7 \"worlds\\zone.bsp\" ;\n");
    BASECLIENT::TestWorldFiles(&context, false);
    // The first log must remain as an unchanged prefix. The next check looks for the new run's
    // heading right at the point where the old text ends, since rfind with position 0 matches at
    // the start alone.
    EXPECT_EQ(RouteLog().substr(0, first.size()), first);
    EXPECT_EQ(RouteLog().substr(first.size()).rfind("[7 / 10000]", 0), 0u) << RouteLog();
    bool loaded = false;
    const auto rows = baseclient_worldfiles_test_Saved(&loaded);
    ASSERT_EQ(rows.size(), 4u) << "world 3 of the first run is gone";
    EXPECT_EQ(rows[0].world, 7);
}

TEST_F(WorldRouteTest, AListWithNoWorldsSavesAnEmptyTable) {
    testfiles::WriteFile(logs / "worlds/worlds.ini", "// none\n");
    // The stale content makes the last check meaningful: a table that loads and is empty proves
    // that the file was replaced even though no world was tested.
    testfiles::WriteFile(logs / "worlds/worldroute.dat", "old");
    BASECLIENT::TestWorldFiles(&context, false);
    EXPECT_EQ(RouteLog(), "<none>");
    bool loaded = false;
    EXPECT_TRUE(baseclient_worldfiles_test_Saved(&loaded).empty());
    EXPECT_TRUE(loaded) << "an empty table, not the old file";
    boxes.ExpectOneDoneBox();
}

TEST_F(WorldRouteTest, ABadOrMissingListThrowsBeforeAnyWorldIsTested) {
    testfiles::WriteFile(logs / "worlds/worldroute.dat", "old");
    // The cast is needed because the element type of the braced list is deduced, and a bare
    // nullptr would not agree with the string literal's const char*.
    for (const char* list : {"set 1 \"worlds\\routes.bsp\" ;\nset 2 \"worlds\\zone.bsp\"\n", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(list ? list : "no list");
        // On the first pass there is no list yet; remove then returns false and does not throw.
        std::filesystem::remove(logs / "worlds/worlds.ini");
        if (list) testfiles::WriteFile(logs / "worlds/worlds.ini", list);
        EXPECT_EQ(baseclient_worldfiles_test_Thrown([&] { BASECLIENT::TestWorldFiles(&context, false); }),
                  list ? "RSCFILE : Bad token, ; expected" : "PARSER : File not found .\\Worlds\\worlds.ini");
        // The first list has a good entry for world 1 ahead of the broken one. No log at all means
        // that the whole list is read before the first world is tested, and the old table and the
        // absent box show that nothing later ran either.
        EXPECT_EQ(RouteLog(), "<none>");
        EXPECT_TRUE(boxes.shown.empty());
        EXPECT_EQ(testfiles::ReadFile(logs / "worlds/worldroute.dat"), "old");
    }
}

// ---- the installed sample on the real engine manager -----------------------------------------

class WorldRouteSample : public testsupport::SampleManagerTest {
protected:
    WorldRouteSample() : SampleManagerTest("Kelvara World Route Test", 320, 240, Display::Default, false) {}

    void StartManager() override {
        // The folder for the log is made before the manager starts. The context is filled in after
        // the base class call, because manager_ is dereferenced there and has to exist by then.
        std::filesystem::create_directories(Install() / "logs");
        SampleManagerTest::StartManager();
        context_.engineManager = &*manager_;
        context_.console = &console;
    }

    testsupport::FakeClock clock;
    // Here the client's full set of makers is registered, not the route actors above, so the
    // sample worlds are built from their real types.
    testsupport::ScopedRegistry registry{testclient::AllMakers};
    testfiles::RecordingConsole console;
    baseclient_worldfiles_test_Boxes boxes;
};

TEST_F(WorldRouteSample, BothSampleWorldsAreTestedAndTheirChangePointsLeadToEachOther) {
    // The product INI file names the start world as the list does.
    const std::string start = GetIniValue("WORLDFILE1");
    EXPECT_EQ(start, "worlds\\test.bsp");
    std::int32_t index = 0;
    // The lookup needs a writable, terminated buffer, so the INI value is copied and the
    // terminator added by hand. The index starts at 0, which differs from the expected 1 and so
    // cannot pass by accident.
    std::vector<char> name(start.begin(), start.end());
    name.push_back('\0');
    EXPECT_TRUE(BASECLIENT::FindWorldFile(baseclient_worldfiles_test_List, &index, name.data(), name.size(), false));
    EXPECT_EQ(index, 1);

    ASSERT_EQ(baseclient_worldfiles_test_Thrown([&] { BASECLIENT::TestWorldFiles(&context_, true); }),
              "worlds.ini checked");
    EXPECT_EQ(testfiles::ReadFile(Install() / "logs/world_routes.log"),
              "[1 / 10000] - Testing World File.... worlds\\test.bsp \r\n"
              " BSP WorldChange found 1 -> 2\r\n"
              "[2 / 10000] - Testing World File.... worlds\\hall.bsp \r\n"
              " BSP WorldChange found 2 -> 1\r\n");
    bool loaded = false;
    const auto rows = baseclient_worldfiles_test_Saved(&loaded);
    ASSERT_TRUE(loaded);
    const std::vector<baseclient_worldfiles_test_Row> expected = {{1, 2, 2, 96, 24, 352}, {2, 2, 1, 128, 24, 32}};
    EXPECT_EQ(rows, expected);
    boxes.ExpectOneDoneBox();
    EXPECT_EQ(context_.worldManager, nullptr);

    // The client's own route search now leads from one world to the other.
    WORLDROUTEMGRDEF table;
    ASSERT_TRUE(table.Load(".\\worlds\\worldroute.dat"));
    WORLDROUTEQUERY query;
    // The query asks, from world 1, for the kind 2 entry with id 1. That entry lies in world 2, as
    // the row {2, 2, 1, ...} shows, so world 2 is both the target and the next step. The point
    // returned is the exit in world 1, with z 352, and not the entry's own position, whose z is
    // 32.
    query.kind = 2;
    query.id = 1;
    query.worldId = 1;
    ASSERT_TRUE(table.FindRoute(&query));
    EXPECT_EQ(query.targetWorld, 2);
    EXPECT_EQ(query.nextWorld, 2);
    EXPECT_FLOAT_EQ(query.point[2], 352.0f) << "the way leaves world 1 by its change point";
}

}  // namespace
