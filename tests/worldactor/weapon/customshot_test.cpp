// Custom shots a weapon makes from a Shots row, spawned through a compiled world's world
// manager and the world-actor factory and read back from the world's actor table: the
// record each kind is written as (byte by byte), the class and spawn mode the row's type
// chooses in each world role, and the aim-quality factor of people's firearms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Engine/angles.h"
#include "gamebase/objectfactories.h"
#include "gamebase/worldmgr.h"
#include "tests/support/forcesworld.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/shotdefinitions.h"
#include "tests/support/weaponowner.h"
#include "worldactor/standin.h"
#include "worldactor/weapon/weapon.h"

namespace {

using testsupport::ShotDefinitions;

// A weapon of a chosen Weapons row, with row 2 passed as id 32002. The using declaration makes
// aimQuality public so that a test can set it directly.
class customshot_test_Weapon : public SINGLEOBJECTWEAPON {
public:
    customshot_test_Weapon(HOSTCONTEXT* context, PLAYER* owner, int row)
        : SINGLEOBJECTWEAPON(static_cast<std::uint16_t>(32000 + row), context, owner) {
        SetView(true);
    }
    using SINGLEOBJECTWEAPON::aimQuality;
};

constexpr std::uint32_t customshot_test_OwnerActor = 77;
// The bit above the low ten is set on purpose for the checks: 0x405 & 0x3FF is 5, so a shot id
// built from the whole owner id would not pass as one built from the client id.
constexpr std::uint32_t customshot_test_OwnerId = 0x405;  // client id 5 in the low 10 bits

// Bytes of a record as the shot classes read them, set field by field at their offsets.
class customshot_test_Bytes {
public:
    // The buffer starts as zeros, so bytes that no Put touches are expected to be zero in the real
    // record as well, padding included.
    explicit customshot_test_Bytes(std::size_t size) : bytes(size) {}
    template <class T>
    customshot_test_Bytes& Put(std::size_t offset, T value) {
        // The width written is that of T, which is why the 16-bit and one-byte fields name their
        // type at the call. Nothing checks the range: offset plus size must fit the buffer.
        std::memcpy(bytes.data() + offset, &value, sizeof value);
        return *this;
    }
    customshot_test_Bytes& Vector(std::size_t offset, const kvVector3& v) {
        return Put(offset, v.X).Put(offset + 4, v.Y).Put(offset + 8, v.Z);
    }
    std::vector<std::byte> bytes;
};

// The world actors' creator with every record it is handed kept beside what it made, so
// the test reads a shot's record whatever class it became.
struct customshot_test_Made {
    // Holds the address of the COMPONENT base, which RecordOf has to convert to before it
    // compares.
    const void* actor;
    std::vector<std::byte> record;
};
// The creator hook is a plain function with no object to keep state in, so the list is shared by
// the tests of the process and the fixture empties it for each one.
inline std::vector<customshot_test_Made>& customshot_test_Records() {
    static std::vector<customshot_test_Made> made;
    return made;
}
CREATEFUNCTION customshot_test_RealCreate = nullptr;
// Passes the call on unchanged and notes the result. A creation that failed or came without data
// leaves no entry, and the bytes are copied so that they outlast the caller's buffer.
COMPONENT* customshot_test_Create(HOSTCONTEXT* context, std::uint32_t category, std::uint32_t typeId,
                                  std::uint32_t id, std::int32_t size, const std::byte* data, float time) {
    COMPONENT* made = customshot_test_RealCreate(context, category, typeId, id, size, data, time);
    if (made && data && size > 0)
        customshot_test_Records().push_back({made, std::vector<std::byte>(data, data + size)});
    return made;
}
CREATORRECORD* customshot_test_RecordingCreator() {
    CREATORRECORD* real = MakeWorldActorCreator();
    if (real) {
        // The real function must be saved before the hook replaces it; in the other order the hook
        // would call itself without end.
        customshot_test_RealCreate = real->create;
        real->create = customshot_test_Create;
    }
    return real;
}

class CustomShot : public ::testing::Test {
protected:
    CustomShot()
        : definitions(ShotRows(), {{"Weapons.csv",
                                    {{{"EntryId", "1"}, {"Type", "1"}},
                                     {{"EntryId", "2"}, {"Type", "2"}},
                                     {{"EntryId", "3"}, {"Type", "9"}}}}}),
          world("texture w gfx/test/w.bmp 64 64\nbrush 0 solid -512 -16 -512 1024 0 1024 w w w w w w\n", false),
          person(&world.context, customshot_test_OwnerActor, 0x40 | 0x04, {0, 0, 0}),
          npc(&world.context, customshot_test_OwnerActor + 1, 0x04, {0, 0, 0}),
          personOwner(&world.context, customshot_test_OwnerId, &person),
          npcOwner(&world.context, customshot_test_OwnerId, &npc) {
        // Runs after the world is built, so records made during its construction are dropped along
        // with those of the test before.
        customshot_test_Records().clear();
    }

    // 0 the bullet (type 0) and 5 the range shot DUMMYSHOT is made with; 60 and 61 custom
    // types by radius; 70 + n of type n.
    static std::vector<testfiles::DefinitionRow> ShotRows() {
        // Radius 200 and 201 sit on both sides of a limit: the first becomes a SMALLPISTOLSHOT,
        // the second a DUMMYSHOT.
        std::vector<testfiles::DefinitionRow> rows{
            ShotDefinitions::Row(0, {{"DamageId", "1"}, {"Speed", "6000"}}), ShotDefinitions::Row(5),
            ShotDefinitions::Row(60, {{"Type", "-1"}, {"Radius", "200"}, {"CustomType", "10"}}),
            ShotDefinitions::Row(61, {{"Type", "-1"}, {"Radius", "201"}, {"CustomType", "9"}})};
        // Makes rows 71 to 78. Type 8 is there as a row that exists and yet spawns nothing.
        for (int type = 1; type <= 8; ++type)
            rows.push_back(ShotDefinitions::Row(70 + type, {{"Type", std::to_string(type)}}));
        return rows;
    }

    // Spawns the shot at fixed values and answers the actor that appeared, or null.
    BASEWORLDACTOR* Fire(customshot_test_Weapon& weapon, std::uint16_t shotId, float factor = 2.0f) {
        // The new actor is found by comparing the table before and after, so shots left from
        // earlier calls do no harm.
        std::vector<BASEWORLDACTOR*> before;
        world.world->ForEachActor([&](BASEWORLDACTOR* a) { before.push_back(a); });
        // A local shot's id is made of the time: each shot of a test has a moment of its own.
        now += 0.01f;
        // The fixed arguments are all different, so a value written to the wrong field shows up in
        // the record: 9, 44, 3 and 500 beside the factor.
        const bool spawned = weapon.CreateCustomShot(shotId, now, origin, direction, 9, factor, 44, 3, 500.0f);
        BASEWORLDACTOR* made = nullptr;
        world.world->ForEachActor([&](BASEWORLDACTOR* a) {
            if (std::find(before.begin(), before.end(), a) == before.end()) made = a;
        });
        // The return value has to agree with what the table shows, in the cases where nothing is
        // spawned too.
        EXPECT_EQ(spawned, made != nullptr);
        return made;
    }
    static std::vector<std::byte> RecordOf(BASEWORLDACTOR* actor) {
        const std::vector<customshot_test_Made>& records = customshot_test_Records();
        // Searched from the newest, since an address freed by one actor may be used again by a
        // later one. With no match the answer is an empty record, which fails the size checks.
        for (auto made = records.rbegin(); made != records.rend(); ++made)
            if (made->actor == static_cast<const void*>(static_cast<COMPONENT*>(actor))) return made->record;
        return {};
    }
    // The stand-in's recorded class, or the real class's own name.
    static std::string ClassOf(BASEWORLDACTOR* actor) {
        if (!actor) return "";
        if (const auto* standin = dynamic_cast<const STANDIN*>(actor)) return standin->GetClassName();
        int status = 0;
        // The raw type name is mangled, such as 13CUSTOMRAYSHOT, and would not match the tables.
        // The demangled buffer comes from malloc, hence the free; if demangling fails the raw name
        // is used.
        char* name = abi::__cxa_demangle(typeid(*actor).name(), nullptr, nullptr, &status);
        std::string out = status == 0 && name ? name : typeid(*actor).name();
        std::free(name);
        return out;
    }
    // Both zero means offline, both one a listen server. Set the role before firing, as it decides
    // whether a shot is spawned.
    void Role(BYTE server, BYTE client) {
        world.context.isServer = server;
        world.context.isClient = client;
    }

    float now = 3.0f;
    const kvVector3 origin{1, 2, 3};
    const kvVector3 direction{0.6f, 0, -0.8f};
    // Members are built in the order declared: the registry with the recording creator and the
    // definitions must exist before the world, and the world before the actors and owners that
    // take its context.
    testsupport::ScopedRegistry registry{makers};
    ShotDefinitions definitions;
    testsupport::ForcesWorld world;
    testsupport::ForcesActor person, npc;
    testsupport::WeaponOwner personOwner, npcOwner;
    static inline const CREATORMAKER makers[] = {customshot_test_RecordingCreator};
};

TEST_F(CustomShot, EachKindIsWrittenAsItsRecord) {
    // On a server all five kinds spawn; a pure client would refuse D and E, and offline C would be
    // missing.
    Role(1, 0);
    customshot_test_Weapon weapon(&world.context, &npcOwner, 2);
    float pitch = 0, yaw = 0;
    // The C and D records carry the direction as angles as well, worked out here by the engine's
    // own function so that the floats match to the bit.
    DirectionToAngles(&direction, &pitch, &yaw);
    customshot_test_Bytes a(48);
    a.Vector(4, origin).Vector(16, direction).Put<std::int32_t>(28, 44).Put<BYTE>(32, 3);
    a.Put(36, 2.0f).Put(40, 500.0f).Put<std::uint16_t>(44, 9).Put<std::uint16_t>(46, 2);
    // B is A with four more bytes: the shot's row id in two of them and two that stay zero.
    customshot_test_Bytes b = a;
    b.bytes.resize(52);
    b.Put<std::uint16_t>(48, 71);
    // This layout has no place for the 44 and the 3 given to Fire, and bytes 24 to 27 stay zero.
    customshot_test_Bytes c(52);
    c.Vector(4, origin).Put(16, pitch).Put(20, yaw).Vector(28, direction).Put(40, 2.0f).Put(44, 500.0f);
    c.Put<std::uint16_t>(48, 9).Put<std::uint16_t>(50, 2);
    customshot_test_Bytes d = c;
    d.bytes.resize(56);
    d.Put<std::uint16_t>(52, 72);
    customshot_test_Bytes e(36);
    e.Vector(4, origin).Put(16, 0.2f).Put(20, 500.0f).Put(24, 10.0f).Put<std::uint16_t>(28, 2);
    // The last field is the actor id of the owner's character, 78 here, and not the owner's own id
    // 0x405.
    e.Put<std::uint16_t>(30, 74).Put<std::uint32_t>(32, customshot_test_OwnerActor + 1);

    const struct {
        const char* name;
        std::uint16_t shotId;
        const char* className;
        std::vector<std::byte> record;
    } cases[] = {
        {"A: custom type, radius 200", 60, "SMALLPISTOLSHOT", a.bytes},
        {"B: type 1", 71, "CUSTOMRAYSHOT", b.bytes},
        {"C: custom type, radius over 200", 61, "DUMMYSHOT", c.bytes},
        {"D: type 2", 72, "CUSTOMNETSHOT", d.bytes},
        {"E: type 4", 74, "CUSTOMFIELDSHOT", e.bytes},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        BASEWORLDACTOR* shot = Fire(weapon, k.shotId);
        ASSERT_NE(shot, nullptr);
        EXPECT_EQ(ClassOf(shot), k.className);
        // Compares length and content together, so an extra or missing tail byte fails as well.
        EXPECT_EQ(RecordOf(shot), k.record);
        EXPECT_EQ(shot->GetId() & 0x3FF, 5u) << "the owner's client id";
    }
    // The field is bound to no actor when the weapon has no owner.
    customshot_test_Weapon ownerless(&world.context, nullptr, 2);
    BASEWORLDACTOR* field = Fire(ownerless, 74);
    ASSERT_NE(field, nullptr);
    const std::vector<std::byte> record = RecordOf(field);
    ASSERT_EQ(record.size(), 36u);
    std::uint32_t bound = 0;
    // Copied out because a byte buffer may not simply be read as a 32-bit integer.
    std::memcpy(&bound, record.data() + 32, sizeof bound);
    EXPECT_EQ(bound, 1023u);
}

TEST_F(CustomShot, TheRowsTypeChoosesTheClassTheSpawnModeAndTheWorldsItIsMadeIn) {
    const struct {
        std::uint16_t shotId;
        const char* className;  // null: never spawned
        // There is no column for servers, because a kind that has a class is expected on both
        // server roles.
        bool networked;
        bool onPureClient;
        bool offline;
    } kinds[] = {
        {60, "SMALLPISTOLSHOT", false, true, true}, {61, "DUMMYSHOT", true, true, false},
        {71, "CUSTOMRAYSHOT", false, true, true},   {72, "CUSTOMNETSHOT", true, false, true},
        {73, "CUSTOMCURVESHOT", false, true, true}, {74, "CUSTOMFIELDSHOT", true, false, true},
        {75, "CUSTOMLINESHOT", false, true, true},  {76, "CUSTOMDIRECTSHOT", false, true, true},
        {77, "CUSTOMGRENADESHOT", true, false, true}, {78, nullptr, false, false, false},
        {0, nullptr, false, false, false},          {99, nullptr, false, false, false},
    };
    const struct {
        const char* name;
        BYTE server, client;
    } roles[] = {{"pure client", 0, 1}, {"server", 1, 0}, {"listen server", 1, 1}, {"offline", 0, 0}};
    for (const auto& role : roles) {
        Role(role.server, role.client);
        customshot_test_Weapon weapon(&world.context, &npcOwner, 2);
        for (const auto& k : kinds) {
            SCOPED_TRACE(std::string(role.name) + ", shot " + std::to_string(k.shotId));
            const bool pureClient = role.client && !role.server;
            const bool offline = !role.client && !role.server;
            // The server flag wins: a listen server is neither a pure client nor offline and
            // follows the last branch. Shot 72, for example, is refused on the pure client and
            // made in the other three roles.
            const bool expected = k.className && (pureClient ? k.onPureClient : offline ? k.offline : true);
            BASEWORLDACTOR* shot = Fire(weapon, k.shotId);
            ASSERT_EQ(shot != nullptr, expected);
            // The refused kinds end here, before their missing actor is used below.
            if (!shot) continue;
            // Both id forms have the top bit set; the next bit is what tells them apart.
            EXPECT_EQ(ClassOf(shot), k.className);
            // Spawn mode 2 makes a local id (both top bits), mode 1 a networked one.
            EXPECT_EQ(shot->GetId() & 0xC0000000u, k.networked ? 0x80000000u : 0xC0000000u);
        }
    }
}

TEST_F(CustomShot, APersonsFirearmScalesTheFactorByTheAimQuality) {
    Role(1, 0);
    // The scale runs from 0.9 at quality 0 to 1 at 100, so 50 gives 0.95 and a factor of 2 becomes
    // 1.9. Rows 1 and 3 are scaled for a person, row 2 is not.
    const struct {
        const char* name;
        int row;
        bool person;
        std::int32_t quality;
        float factor;
    } cases[] = {
        {"type 1, a person, half aimed", 1, true, 50, 2.0f * 0.95f},
        {"type 9, a person, unaimed", 3, true, 0, 2.0f * 0.9f},
        {"a quality above 100 counts as 100", 1, true, 170, 2.0f},
        {"a negative quality counts as 0", 1, true, -30, 2.0f * 0.9f},
        {"type 2 is not scaled", 2, true, 0, 2.0f},
        {"a character is not scaled", 1, false, 0, 2.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        customshot_test_Weapon weapon(&world.context, c.person ? &personOwner : &npcOwner, c.row);
        weapon.aimQuality = c.quality;
        // Shot 71 is written as kind B, whose 52-byte record holds the factor at offset 36.
        BASEWORLDACTOR* shot = Fire(weapon, 71);
        ASSERT_NE(shot, nullptr);
        const std::vector<std::byte> record = RecordOf(shot);
        ASSERT_EQ(record.size(), 52u);
        float factor = 0;
        std::memcpy(&factor, record.data() + 36, sizeof factor);
        EXPECT_NEAR(factor, c.factor, 1e-6f);
    }
}

}  // namespace
