// The weapon factory: every listed type id, the owner rule, the indirection record and
// the custom weapons by kind, the announcements of every creation, and how a Weapons
// row asks the registry for its weapon.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <typeinfo>
#include <vector>

#include "definitions/csvreader.h"
#include "definitions/database.h"
#include "definitions/defload.h"
#include "definitions/weaponcolumns.h"
#include "definitions/weapondefs.h"
#include "gamebase/componentfactory.h"
#include "gamebase/creationrecord.h"
#include "gamebase/objectfactories.h"
#include "gamebase/weaponfactory.h"
#include "host/hostcontext.h"
#include "tests/support/announcements.h"
#include "tests/support/scopedregistry.h"
#include "tests/support/weaponowner.h"
#include "worldactor/weapon/actorplacement.h"
#include "worldactor/weapon/meleeweapons.h"
#include "worldactor/weapon/beamweapons.h"
#include "worldactor/weapon/pointweapon.h"
#include "worldactor/weapon/psi/psipowers.h"
#include "worldactor/weapon/rangeweapons.h"
#include "tests/support/recordedweapon.h"
#include "worldactor/weapon/sniperweapons.h"
#include "worldactor/weapon/droneitems.h"
#include "worldactor/weapon/hacktools.h"
#include "worldactor/weapon/miningtools.h"
#include "worldactor/weapon/mineitems.h"
#include "worldactor/weapon/bulletfirearms.h"

namespace {

using weaponfactory_test_Shape = RECORDEDWEAPON::Shape;

// One expected creation: the name is compared with what weaponfactory_test_ClassOf reports. The
// shape is compared only when a RECORDEDWEAPON was made, since a POINTWEAPON is checked through
// its own getters.
struct weaponfactory_test_Class {
    std::uint32_t typeId;
    const char* name;
    weaponfactory_test_Shape shape;
};

// The fixed classes by type id.
const weaponfactory_test_Class weaponfactory_test_Classes[] = {
    {32001, "PISTOL", weaponfactory_test_Shape::Weapon},
    {32002, "RIFLE", weaponfactory_test_Shape::Weapon},
    {32003, "ASSRIFLE", weaponfactory_test_Shape::Weapon},
    {32010, "PLASMA", weaponfactory_test_Shape::Weapon},
    {32024, "ANCIENTRIFLE", weaponfactory_test_Shape::Weapon},
    {32025, "GATLINPISTOL", weaponfactory_test_Shape::Weapon},
    {32026, "NAILGUN", weaponfactory_test_Shape::Weapon},
    {32027, "UZI", weaponfactory_test_Shape::Weapon},
    {32032, "FUSIONRIFLE", weaponfactory_test_Shape::Weapon},
    {32033, "FUSIONPISTOL", weaponfactory_test_Shape::Weapon},
    {32038, "PLASMAPISTOL", weaponfactory_test_Shape::Weapon},
};

// The fixed classes that are whole weapons, by type id and how each is told.
struct weaponfactory_test_Real {
    std::uint32_t typeId;
    // Tells whether the made component is of the expected class. A plain function pointer lets one
    // table hold a check for many unrelated types.
    bool (*is)(const COMPONENT*);
};
// Each instantiation is an ordinary function whose address fits the table. The cast gives null for
// a null component, so a failed creation counts as the wrong class. It also accepts classes
// derived from T, so a match alone does not prove the exact class.
template <class T>
bool weaponfactory_test_Is(const COMPONENT* made) {
    return dynamic_cast<const T*>(made) != nullptr;
}
// Thirteen type ids share this one check, because they all yield a MELEEWEAPON and differ only in
// their row id.
bool weaponfactory_test_Melee(const COMPONENT* c) { return weaponfactory_test_Is<MELEEWEAPON>(c); }
// The order of the rows carries no meaning: each is created on its own, and the list test gathers
// the ids in a set. A new row does change the total of 98 and the listed count of 102 checked
// below.
const weaponfactory_test_Real weaponfactory_test_RealClasses[] = {
    {32005, weaponfactory_test_Melee}, {32008, weaponfactory_test_Melee}, {32009, weaponfactory_test_Melee},
    {32018, weaponfactory_test_Melee}, {32019, weaponfactory_test_Melee}, {32020, weaponfactory_test_Melee},
    {32021, weaponfactory_test_Melee}, {32028, weaponfactory_test_Melee}, {32029, weaponfactory_test_Melee},
    {32030, weaponfactory_test_Melee}, {32031, weaponfactory_test_Melee}, {32036, weaponfactory_test_Melee},
    {32037, weaponfactory_test_Melee},
    {32006, weaponfactory_test_Is<CROSSBOW>},
    {32012, weaponfactory_test_Is<LASERPISTOL>},   {32013, weaponfactory_test_Is<LASERRIFLE>},
    {32014, weaponfactory_test_Is<FLAMETHROWER>},  {32015, weaponfactory_test_Is<FREEZER>},
    {32016, weaponfactory_test_Is<RAYGUN>},        {32017, weaponfactory_test_Is<FREEZERPISTOL>},
    {32034, weaponfactory_test_Is<RAYGUNPISTOL>},  {32041, weaponfactory_test_Is<FREEZERCANNON>},
    {32004, weaponfactory_test_Is<LAUNCHER>},      {32007, weaponfactory_test_Is<FUSION>},
    {32011, weaponfactory_test_Is<GRENADETHROWER>}, {32035, weaponfactory_test_Is<RAYGUNCANNON>},
    {32022, weaponfactory_test_Is<HANDGRENADES>},   {32023, weaponfactory_test_Is<TRASHHANDGRENADES>},
    {32050, weaponfactory_test_Is<LASERMINES>},     {32054, weaponfactory_test_Is<MOVEMENTMINES>},
    {32055, weaponfactory_test_Is<TIMEMINES>},      {32051, weaponfactory_test_Is<SPYDRONE>},
    {32052, weaponfactory_test_Is<LASERDRONEITEM>}, {32053, weaponfactory_test_Is<KAMIKAZEDRONE>},
    {32056, weaponfactory_test_Is<GATLINGDRONE>},   {32057, weaponfactory_test_Is<DOUBLELASERDRONE>},
    {32058, weaponfactory_test_Is<MINIROCKETDRONE>}, {32200, weaponfactory_test_Is<PROTECTIONINJECTOR>},
    {32201, weaponfactory_test_Is<PURGATIONINJECTOR>}, {32202, weaponfactory_test_Is<ENERGYINJECTOR>},
    {32100, weaponfactory_test_Is<PSIENERGYBOLT>},
    {32101, weaponfactory_test_Is<PSIHEAL>},
    {32102, weaponfactory_test_Is<PSILIGHTNINGBOLT>},
    {32103, weaponfactory_test_Is<PSISTUNBOLT>},
    {32104, weaponfactory_test_Is<PSIFIRELANCE>},
    {32105, weaponfactory_test_Is<PSIDEFLECTOR>},
    {32106, weaponfactory_test_Is<PSIRESURRECTION>},
    {32107, weaponfactory_test_Is<PSICHARSCAN>},
    {32108, weaponfactory_test_Is<PSILIGHT>},
    {32109, weaponfactory_test_Is<PSICLOAK>},
    {32110, weaponfactory_test_Is<PSIFLOAT>},
    {32111, weaponfactory_test_Is<PSIHEALGROUP>},
    {32112, weaponfactory_test_Is<PSIDEFLECTORGROUP>},
    {32113, weaponfactory_test_Is<PSIENERGYBOLTGROUP>},
    {32114, weaponfactory_test_Is<PSILIGHTNINGBOLTGROUP>},
    {32115, weaponfactory_test_Is<PSISHOCKWAVE>},
    {32116, weaponfactory_test_Is<PSIPSIATTACK>},
    {32117, weaponfactory_test_Is<PSIPOISONFIELD>},
    {32118, weaponfactory_test_Is<PSISTUNFIELD>},
    {32119, weaponfactory_test_Is<PSIEARTHQUAKE>},
    {32120, weaponfactory_test_Is<PSIMETEORSTORM>},
    {32121, weaponfactory_test_Is<PSIFIREFIELD>},
    {32126, weaponfactory_test_Is<PSIHEALSPHERE>},
    {32127, weaponfactory_test_Is<PSIDEFLECTORAURA>},
    {32128, weaponfactory_test_Is<PSIDAMAGEAMPLIFY>},
    {32129, weaponfactory_test_Is<PSIDAMAGEAMPLIFYAURA>},
    {32135, weaponfactory_test_Is<PSIENERGYBOLT2>},
    {32136, weaponfactory_test_Is<PSIHEAL2>},
    {32137, weaponfactory_test_Is<PSILIGHTNINGBOLT2>},
    {32138, weaponfactory_test_Is<PSISTUNBOLT2>},
    {32139, weaponfactory_test_Is<PSIFIRELANCE2>},
    {32140, weaponfactory_test_Is<PSIHEALGROUP2>},
    {32148, weaponfactory_test_Is<PSIENERGYBOLTGROUP2>},
    {32149, weaponfactory_test_Is<PSILIGHTNINGBOLTGROUP2>},
    {32150, weaponfactory_test_Is<PSISHOCKWAVE2>},
    {32151, weaponfactory_test_Is<PSIPSIATTACK2>},
    {32152, weaponfactory_test_Is<PSIPOISONFIELD2>},
    {32153, weaponfactory_test_Is<PSISTUNFIELD2>},
    {32156, weaponfactory_test_Is<PSIFIREFIELD2>},
    {32049, weaponfactory_test_Is<SCANNERTOOL>},    {32059, weaponfactory_test_Is<REPAIRTOOL>},
    {32060, weaponfactory_test_Is<FLASHLIGHT>},     {32061, weaponfactory_test_Is<MININGTOOL>},
    {32062, weaponfactory_test_Is<HACKTOOL>},       {32063, weaponfactory_test_Is<IMPLANTTOOL>},
    {32158, weaponfactory_test_Is<ACTORREMOVEALWEAPON>}, {32159, weaponfactory_test_Is<ACTORPLACEMENTWEAPON>},
};

// Listed ids that make no class of their own.
const std::uint32_t weaponfactory_test_Classless[] = {32000, 32040};


// The factory hands back a raw pointer that the caller must delete. Wrapping it at once frees the
// component even when an assertion leaves the test early; a null result becomes an empty pointer.
std::unique_ptr<COMPONENT> weaponfactory_test_Own(COMPONENT* made) { return std::unique_ptr<COMPONENT>(made); }

// Borrowed view of the component; null both when nothing was made and when the component is some
// other class.
const RECORDEDWEAPON* weaponfactory_test_Weapon(const std::unique_ptr<COMPONENT>& made) {
    return dynamic_cast<const RECORDEDWEAPON*>(made.get());
}

// The class a weapon was made as: a recording weapon's own name, else the real class's
// (a global class's type name is its length, then the name).
std::string weaponfactory_test_ClassOf(const std::unique_ptr<COMPONENT>& made) {
    // Has to come first: typeid on a dereferenced null pointer throws std::bad_typeid.
    if (!made) return "";
    if (const RECORDEDWEAPON* recorded = weaponfactory_test_Weapon(made)) return recorded->GetClassName();
    std::string name = typeid(*made).name();
    // Drops the leading length, so "6PISTOL" becomes "PISTOL". A name made of digits alone is
    // returned whole.
    const std::size_t digits = name.find_first_not_of("0123456789");
    return digits == std::string::npos ? name : name.substr(digits);
}

class WeaponFactoryTest : public ::testing::Test {
protected:
    // Data is untyped because its meaning depends on the type id: for a fixed class the pointer
    // itself is the owner, while for 32999 and 33000 it points at record bytes. Category 6 is the
    // one that makes weapons, and 2.5 is the creation time the tests look for afterwards.
    COMPONENT* Create(std::uint32_t typeId, const void* data, std::int32_t size = 0, std::uint32_t category = 6) {
        return CreateWeapon(&context, category, typeId, 0, size, static_cast<const std::byte*>(data), 2.5f);
    }
    // The size is only what the factory is told; the record keeps its 16 bytes. That lets a test
    // claim 15. A larger claim would run past the buffer, so the 24-byte case builds its own.
    COMPONENT* Indirect(void* owner, std::int32_t weaponId, std::int32_t classTypeId, std::int32_t size = 16) {
        const auto bytes = WeaponIndirectionRecord{owner, weaponId, classTypeId}.Bytes();
        return Create(32999, bytes.data(), size);
    }
    // The record holds the owner pointer at offset 0, the weapon id at 8 and the kind at 12, 16
    // bytes in total. As with the indirection, the size is passed separately from the bytes.
    COMPONENT* Custom(void* owner, std::int32_t weaponId, std::int32_t kind, std::int32_t size = 16) {
        const auto bytes = CustomWeaponRecord{owner, weaponId, kind}.Bytes();
        // One byte more than the record, zero filled, so that a claimed size of 17 still lies
        // within real memory.
        std::byte longer[17]{};
        std::copy(bytes.data(), bytes.data() + 16, longer);
        return Create(33000, longer, size);
    }

    HOSTCONTEXT context{};
    testsupport::WeaponOwner owner;
    // Googletest builds a new fixture for each test, so this starts empty every time. Within a
    // test the entries pile up, which is why loops clear them before expecting exactly one.
    testsupport::Announcements announcements;
};

TEST_F(WeaponFactoryTest, EveryFixedClassIsMadeForAnOwnerWithItsShapeAndAnnounced) {
    for (const weaponfactory_test_Class& c : weaponfactory_test_Classes) {
        SCOPED_TRACE(c.name);
        announcements.heard.clear();
        // The address of the owner goes in as the data pointer, with a size of 0: fixed classes
        // take no record.
        const auto made = weaponfactory_test_Own(Create(c.typeId, &owner));
        EXPECT_EQ(weaponfactory_test_ClassOf(made), c.name);
        // Real firearms have no recorded shape or creation time, so they are checked through their
        // own getters and the loop moves on. Anything else in this table has to be a
        // RECORDEDWEAPON.
        if (const auto* firearm = dynamic_cast<const POINTWEAPON*>(made.get())) {
            EXPECT_EQ(firearm->GetContext(), &context);
            EXPECT_EQ(firearm->GetOwnerPlayer(), &owner);
            // The row id is the type id less the base: 32010 gives row 10.
            EXPECT_EQ(firearm->GetWeaponRowId(), c.typeId - SINGLEOBJECTWEAPON::TypeIdBase);
            ASSERT_EQ(announcements.heard.size(), 1u);
            EXPECT_EQ(announcements.heard[0].object, made.get());
            continue;
        }
        const RECORDEDWEAPON* weapon = weaponfactory_test_Weapon(made);
        ASSERT_NE(weapon, nullptr);
        EXPECT_EQ(weapon->GetShape(), c.shape);
        EXPECT_EQ(weapon->GetContext(), &context);
        EXPECT_EQ(weapon->GetOwner(), &owner) << "the record pointer is the owner";
        EXPECT_FLOAT_EQ(weapon->GetCreationTime(), 2.5f);
        // A recorded tool keeps weapon id 0, while the other shapes keep their type id.
        EXPECT_EQ(weapon->GetWeaponId(),
                  c.shape == weaponfactory_test_Shape::Tool ? 0 : static_cast<std::int32_t>(c.typeId));
        // Compared as a WEAPON pointer, because a base part may sit at another address than the
        // whole object. The interface must return the address of exactly that part.
        EXPECT_EQ(made->QueryInterface(WEAPONINTERFACE_WEAPON), static_cast<const WEAPON*>(weapon));
        ASSERT_EQ(announcements.heard.size(), 1u);
        EXPECT_EQ(announcements.heard[0].category, 6u);
        EXPECT_EQ(announcements.heard[0].typeId, c.typeId);
        EXPECT_EQ(announcements.heard[0].object, made.get());
    }
    // 11 rows in the first table and 87 in the second. The sum catches a row dropped from either
    // one, which the loops alone would pass over silently.
    EXPECT_EQ(std::size(weaponfactory_test_Classes) + std::size(weaponfactory_test_RealClasses), 98u);
}

TEST_F(WeaponFactoryTest, EveryWholeFixedClassIsMadeForAnOwnerWithItsRowAndAnnounced) {
    for (const weaponfactory_test_Real& c : weaponfactory_test_RealClasses) {
        SCOPED_TRACE(c.typeId);
        announcements.heard.clear();
        const auto made = weaponfactory_test_Own(Create(c.typeId, &owner));
        // A null component fails here as well, so the casts below work on a real object.
        ASSERT_TRUE(c.is(made.get()));
        // The classes in this table, tools and psi powers included, must all be a
        // SINGLEOBJECTWEAPON; that is what makes the owner, context and row checks common to them.
        const auto* weapon = dynamic_cast<const SINGLEOBJECTWEAPON*>(made.get());
        ASSERT_NE(weapon, nullptr);
        EXPECT_EQ(weapon->GetOwnerPlayer(), &owner);
        EXPECT_EQ(weapon->GetContext(), &context);
        EXPECT_EQ(weapon->GetWeaponRowId(), c.typeId - 32000u);
        EXPECT_EQ(made->QueryInterface(WEAPONINTERFACE_WEAPON), static_cast<const WEAPON*>(weapon));
        ASSERT_EQ(announcements.heard.size(), 1u);
        EXPECT_EQ(announcements.heard[0].typeId, c.typeId);
        EXPECT_EQ(announcements.heard[0].object, made.get());
    }
}

TEST_F(WeaponFactoryTest, EachBeamClassIsItsOwnAndDrawnInThirdPerson) {
    for (std::uint32_t typeId : {32012u, 32013u, 32014u, 32015u, 32016u, 32017u, 32034u, 32041u}) {
        SCOPED_TRACE(typeId);
        const auto made = weaponfactory_test_Own(Create(typeId, &owner));
        // The table's cast would also accept a derived class. This asks the reverse: of the eight
        // beam ids only 32034 may be a RAYGUNPISTOL, so the RAYGUN of 32016, for one, must not
        // pass as it.
        EXPECT_EQ(weaponfactory_test_Is<RAYGUNPISTOL>(made.get()), typeId == 32034) << "its own class";
        const auto* weapon = dynamic_cast<const SINGLEOBJECTWEAPON*>(made.get());
        ASSERT_NE(weapon, nullptr);
        EXPECT_TRUE(weapon->IsThirdPerson());
    }
}

TEST_F(WeaponFactoryTest, WithoutAnOwnerOrAClassNothingIsMadeAndTheNullIsAnnounced) {
    // Collects 100 ids: the 2 without a class, then 11 and 87 from the tables. With a null owner
    // they must all behave alike.
    std::vector<std::uint32_t> ids(std::begin(weaponfactory_test_Classless), std::end(weaponfactory_test_Classless));
    for (const weaponfactory_test_Class& c : weaponfactory_test_Classes) ids.push_back(c.typeId);
    for (const weaponfactory_test_Real& c : weaponfactory_test_RealClasses) ids.push_back(c.typeId);
    for (std::uint32_t id : ids) {
        SCOPED_TRACE(id);
        announcements.heard.clear();
        // The null data pointer is the null owner here. Nothing is made, yet the attempt is still
        // announced once, under the requested type id and with a null object.
        EXPECT_EQ(Create(id, nullptr), nullptr) << "no owner";
        ASSERT_EQ(announcements.heard.size(), 1u);
        EXPECT_EQ(announcements.heard[0].typeId, id);
        EXPECT_EQ(announcements.heard[0].object, nullptr);
    }
    // Now with a valid owner, so the refusal can only come from the id. The list is not cleared in
    // this loop, hence the look at the last entry.
    for (std::uint32_t id : weaponfactory_test_Classless) {
        EXPECT_EQ(Create(id, &owner, 4), nullptr) << id;
        EXPECT_EQ(announcements.heard.back().typeId, id);
        EXPECT_EQ(announcements.heard.back().object, nullptr);
    }
    EXPECT_EQ(announcements.malformed, 0);
}

TEST_F(WeaponFactoryTest, OtherCategoriesGetNothingAndNoAnnouncement) {
    // Both records are valid, and so is the owner. The category is therefore the one thing left
    // that can cause a refusal.
    const auto indirection = WeaponIndirectionRecord{&owner, 32001, 32001}.Bytes();
    const auto custom = CustomWeaponRecord{&owner, 32001, 1}.Bytes();
    for (std::uint32_t category : {0u, 3u, 7u, 9u, 102u}) {
        SCOPED_TRACE(category);
        EXPECT_EQ(Create(32001, &owner, 0, category), nullptr);
        EXPECT_EQ(Create(32999, indirection.data(), 16, category), nullptr);
        EXPECT_EQ(Create(33000, custom.data(), 16, category), nullptr);
    }
    // This differs from a refused weapon in category 6: a foreign category leaves no announcement
    // at all, not even one with a null object.
    EXPECT_TRUE(announcements.heard.empty());
}

TEST_F(WeaponFactoryTest, TheListHoldsTheClassesTheClasslessIdsAndTheTwoRecordTypes) {
    std::int32_t count = 0;
    std::unique_ptr<std::int32_t[]> ids;
    ASSERT_TRUE(ListWeaponTypeIds(count, ids));
    // The 98 classes of the two tables, the 2 ids without a class, and the 2 record types 32999
    // and 33000.
    ASSERT_EQ(count, 102);
    std::set<std::int32_t> listed(ids.get(), ids.get() + count);
    // A set drops repeats, so a size below the count would reveal an id listed twice.
    EXPECT_EQ(listed.size(), 102u) << "no id twice";
    std::set<std::int32_t> expected{32000, 32040, 32999, 33000};
    for (const weaponfactory_test_Class& c : weaponfactory_test_Classes)
        expected.insert(static_cast<std::int32_t>(c.typeId));
    for (const weaponfactory_test_Real& c : weaponfactory_test_RealClasses)
        expected.insert(static_cast<std::int32_t>(c.typeId));
    // Equality works both ways: it fails for a listed id the tables do not know and for a table id
    // the factory does not list.
    EXPECT_EQ(listed, expected);
}

TEST_F(WeaponFactoryTest, AnIndirectionMakesTheClassOfItsClassTypeIdWithItsWeaponId) {
    // The first two fields go into the record; the other two are what should come out. The passed
    // id is the weapon id the made object is expected to have received, from which the row id is
    // worked out.
    struct Case {
        std::int32_t weaponId;
        std::int32_t classTypeId;
        const char* name;  // null: nothing
        std::int32_t passedId;
    };
    // For 70000 the low 16 bits are 4464. Taking off 32000 gives a negative number that wraps in
    // 16 bits to row 38000. The flashlight ignores the 32099 of its record and stays at row 60.
    const Case cases[] = {
        {32007, 32001, "PISTOL", 32007},
        {32045, 32035, "RAYGUNCANNON", 32045},
        {70000, 32024, "ANCIENTRIFLE", 70000 & 0xFFFF},  // weapons take a 16-bit id
        {70000, 32100, "PSIENERGYBOLT", 70000 & 0xFFFF},  // psi powers too
        {32099, 32060, "FLASHLIGHT", 32060},        // a tool keeps its own row
        {32007, 32040, nullptr, 0},
        {32007, 32039, nullptr, 0},
        {32007, 32999, nullptr, 0},  // no indirection of an indirection
        {32007, 33000, nullptr, 0},
        {32007, -1, nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.classTypeId);
        announcements.heard.clear();
        const auto made = weaponfactory_test_Own(Indirect(&owner, c.weaponId, c.classTypeId));
        ASSERT_EQ(announcements.heard.size(), 1u);
        EXPECT_EQ(announcements.heard[0].category, 6u);
        // The announcement names the class that was looked up, not 32999, even when nothing was
        // made. The cast matters for -1, which is announced as the unsigned value 4294967295.
        EXPECT_EQ(announcements.heard[0].typeId, static_cast<std::uint32_t>(c.classTypeId)) << "the class type id";
        EXPECT_EQ(announcements.heard[0].object, made.get());
        if (!c.name) {
            EXPECT_EQ(made, nullptr);
            continue;
        }
        EXPECT_EQ(weaponfactory_test_ClassOf(made), c.name);
        // Takes the whole weapons, which includes the flashlight, since a tool is a
        // SINGLEOBJECTWEAPON too. The second condition leaves recorded weapons to the checks on
        // their stored id, owner and time.
        if (const auto* firearm = dynamic_cast<const SINGLEOBJECTWEAPON*>(made.get());
            firearm && !weaponfactory_test_Weapon(made)) {
            // The row id is 16 bits as well.
            EXPECT_EQ(firearm->GetWeaponRowId(),
                      static_cast<std::uint16_t>((c.passedId & 0xFFFF) - SINGLEOBJECTWEAPON::TypeIdBase));
            EXPECT_EQ(firearm->GetOwnerPlayer(), &owner);
            continue;
        }
        if (const auto* tool = dynamic_cast<const USEITEM*>(made.get())) {
            // A tool is its own class: it takes no weapon id.
            EXPECT_EQ(tool->GetWeaponRowId(), c.classTypeId - SINGLEOBJECTWEAPON::TypeIdBase);
            EXPECT_EQ(tool->GetOwnerPlayer(), &owner);
            continue;
        }
        const RECORDEDWEAPON* weapon = weaponfactory_test_Weapon(made);
        ASSERT_NE(weapon, nullptr);
        EXPECT_EQ(weapon->GetWeaponId(), c.passedId);
        EXPECT_EQ(weapon->GetOwner(), &owner);
        EXPECT_FLOAT_EQ(weapon->GetCreationTime(), 2.5f);
    }
    // A real class takes the weapon id as its own.
    const auto cannon = weaponfactory_test_Own(Indirect(&owner, 32045, 32035));
    // 32035 picks the class and 32045 the row, so a RAYGUNCANNON with row 45 shows that the two
    // ids of the record were not swapped.
    const auto* made = dynamic_cast<const RAYGUNCANNON*>(cannon.get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetWeaponRowId(), 45);
    EXPECT_EQ(made->GetOwnerPlayer(), &owner);
}

TEST_F(WeaponFactoryTest, AnIndirectionNeedsAWholeRecordAndAnOwnerButNotAnExactSize) {
    // The three refusals run in a fixed order, because the announcements below are read by index.
    // In this first one the record is readable, so the class inside it, 32001, is what gets
    // announced; the other two stop before that and report 32999.
    EXPECT_EQ(Indirect(nullptr, 32007, 32001), nullptr) << "no owner in the record";
    EXPECT_EQ(Indirect(&owner, 32007, 32001, 15), nullptr) << "too short to hold the record";
    EXPECT_EQ(Create(32999, nullptr, 16), nullptr) << "no record";
    ASSERT_EQ(announcements.heard.size(), 3u);
    EXPECT_EQ(announcements.heard[0].typeId, 32001u);
    EXPECT_EQ(announcements.heard[1].typeId, 32999u) << "an unread record names no other class";
    EXPECT_EQ(announcements.heard[2].typeId, 32999u);

    // Eight zero bytes follow the record. Sizes above 16 are accepted for an indirection, in
    // contrast to a custom weapon, where 17 is refused.
    std::byte longer[24]{};
    const auto bytes = WeaponIndirectionRecord{&owner, 32007, 32001}.Bytes();
    std::copy(bytes.data(), bytes.data() + 16, longer);
    const auto made = weaponfactory_test_Own(Create(32999, longer, 24));
    const auto* pistol = dynamic_cast<const PISTOL*>(made.get());
    ASSERT_NE(pistol, nullptr);
    EXPECT_EQ(pistol->GetWeaponRowId(), 7);
    // The same valid bytes with a claimed size of 0: the size decides, not the content. For the
    // fixed classes a size of 0 is normal, because they read no record.
    const auto sizeless = weaponfactory_test_Own(Create(32999, longer, 0));
    EXPECT_EQ(sizeless, nullptr) << "a size of 0 holds no record";
}

TEST_F(WeaponFactoryTest, CustomWeaponsByKindFromExactlySixteenBytes) {
    // Indexed by kind, 0 to 19. Null means nothing is made, an empty string a real weapon class,
    // and "+" a use item. A new kind needs its entry at the matching index, or all later kinds
    // shift.
    const char* const classes[] = {
        nullptr,                     // 0
        "",                          "", "", "",  // 1 melee, 2-4 the firearm families: real classes, below
        "",  // 5: the range weapon, a firearm too
        nullptr,                     nullptr,                   "",  // 8: the psi kinds, real classes
        nullptr,                     "",                        "",                          "",
        "",                          "+",  // 14: the drone, a use item
        "",                          "+",  // 16: the custom use item
        "",                          nullptr,                   nullptr,  // 17: the sniper, below
    };
    for (std::int32_t kind = 0; kind < static_cast<std::int32_t>(std::size(classes)); ++kind) {
        SCOPED_TRACE(kind);
        announcements.heard.clear();
        const auto made = weaponfactory_test_Own(Custom(&owner, 32077, kind));
        // Holds for kinds without a class as well: they are announced once under 33000 with a null
        // object.
        ASSERT_EQ(announcements.heard.size(), 1u);
        EXPECT_EQ(announcements.heard[0].typeId, 33000u);
        EXPECT_EQ(announcements.heard[0].object, made.get());
        if (!classes[kind]) {
            EXPECT_EQ(made, nullptr);
            continue;
        }
        if (*classes[kind] == '+') {
            const auto* item = dynamic_cast<const USEITEM*>(made.get());
            ASSERT_NE(item, nullptr);
            // Each comparison tests both directions: kind 14 must be the drone, and kind 16 must
            // not be. The line after it does the same for the other item.
            EXPECT_EQ(dynamic_cast<const CUSTOMDRONEWEAPON*>(item) != nullptr, kind == 14);
            EXPECT_EQ(dynamic_cast<const CUSTOMUSEITEMWEAPON*>(item) != nullptr, kind == 16);
            EXPECT_EQ(item->GetOwnerPlayer(), &owner);
            // The row comes from the record's weapon id: 32077 less 32000 is 77.
            EXPECT_EQ(item->GetWeaponRowId(), 77);
            continue;
        }
        if (!*classes[kind]) {
            const auto* real = dynamic_cast<const SINGLEOBJECTWEAPON*>(made.get());
            ASSERT_NE(real, nullptr);
            EXPECT_EQ(weaponfactory_test_Weapon(made), nullptr) << "not a stand-in";
            // Kinds 8, 10 to 13 and 15. Kinds 6, 7 and 9 have no class and have already left the
            // loop.
            const bool psi = kind == 8 || (kind >= 10 && kind <= 13) || kind == 15;
            EXPECT_EQ(dynamic_cast<const MELEEWEAPON*>(real) != nullptr, kind == 1);
            EXPECT_EQ(dynamic_cast<const PSIWEAPON*>(real) != nullptr, psi);
            // What remains when melee and psi are taken out: kinds 2 to 5 and 17, all of them
            // firearms. Kinds 5 and 17 are further narrowed to their own classes below.
            EXPECT_EQ(dynamic_cast<const POINTWEAPON*>(real) != nullptr, kind != 1 && !psi);
            EXPECT_EQ(dynamic_cast<const CUSTOMSELFPSIWEAPON*>(real) != nullptr, kind == 8);
            EXPECT_EQ(dynamic_cast<const CUSTOMTARGETPSIWEAPON*>(real) != nullptr, kind == 10);
            EXPECT_EQ(dynamic_cast<const CUSTOMSELFTARGETPSIWEAPON*>(real) != nullptr, kind == 11);
            EXPECT_EQ(dynamic_cast<const CUSTOMMTSELFPSIWEAPON*>(real) != nullptr, kind == 12);
            EXPECT_EQ(dynamic_cast<const CUSTOMRANGEPSIWEAPON*>(real) != nullptr, kind == 13);
            EXPECT_EQ(dynamic_cast<const CUSTOMMTRANGEPSIWEAPON*>(real) != nullptr, kind == 15);
            EXPECT_EQ(dynamic_cast<const CUSTOMSNIPERPOINTWEAPON*>(real) != nullptr, kind == 17);
            EXPECT_EQ(dynamic_cast<const CUSTOMONESHOTRANGEWEAPON*>(real) != nullptr, kind == 5);
            EXPECT_EQ(real->GetOwnerPlayer(), &owner);
            EXPECT_EQ(real->GetWeaponRowId(), 77);
            continue;
        }
        const RECORDEDWEAPON* weapon = weaponfactory_test_Weapon(made);
        ASSERT_NE(weapon, nullptr);
        EXPECT_STREQ(weapon->GetClassName(), classes[kind]);
        EXPECT_EQ(weapon->GetShape(), weaponfactory_test_Shape::Custom);
        EXPECT_FLOAT_EQ(weapon->GetCreationTime(), 2.5f);
        ASSERT_EQ(weapon->GetRecord().size(), 16u);
        const CREATIONRECORD record(weapon->GetRecord().data(), 16);
        EXPECT_EQ(record.Pointer(0), &owner);
        EXPECT_EQ(record.I32(8), 32077);
        EXPECT_EQ(record.I32(12), kind);
    }
    EXPECT_EQ(Custom(&owner, 32077, -1), nullptr);
    // Kind 1 with 16 bytes gives a melee weapon in the loop above, so only the size can be the
    // reason for this null and the next one.
    EXPECT_EQ(Custom(&owner, 32077, 1, 15), nullptr) << "15 bytes";
    EXPECT_EQ(Custom(&owner, 32077, 1, 17), nullptr) << "17 bytes";
    EXPECT_EQ(Create(33000, nullptr, 16), nullptr) << "no record";
}

TEST(WeaponFactoryRegistry, TheRegisteredCreatorMakesWeaponsAndNothingForOtherCategories) {
    static constexpr CREATORMAKER makers[] = {MakeWeaponCreator};
    // Has to exist before the calls below, which go through the component factory instead of
    // calling CreateWeapon directly.
    testsupport::ScopedRegistry registry(makers);
    testsupport::WeaponOwner owner;
    // The owner's address again travels as the data pointer with size 0, so the registry must pass
    // the pointer through unchanged for the weapon to be made.
    const auto pistol = weaponfactory_test_Own(
        CreateComponent(GetComponentFactory(), nullptr, 6, 32001, 0, 0, reinterpret_cast<const std::byte*>(&owner), 0));
    EXPECT_EQ(weaponfactory_test_ClassOf(pistol), "PISTOL");
    // The same call with category 7 in place of 6. The creator must decline it, and the caller
    // then gets null.
    EXPECT_EQ(CreateComponent(GetComponentFactory(), nullptr, 7, 32001, 0, 0,
                              reinterpret_cast<const std::byte*>(&owner), 0),
              nullptr);
    // Kind 17 selects the sniper class and 32001 becomes row 1. Here the size has to be the exact
    // 16.
    const auto bytes = CustomWeaponRecord{&owner, 32001, 17}.Bytes();
    const auto sniper = weaponfactory_test_Own(
        CreateComponent(GetComponentFactory(), nullptr, 6, 33000, 0, 16, bytes.data(), 0));
    const auto* made = dynamic_cast<const CUSTOMSNIPERPOINTWEAPON*>(sniper.get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetOwnerPlayer(), &owner);
    EXPECT_EQ(made->GetWeaponRowId(), 1);
}

// --- a weapon asked for from its Weapons row

// A Weapons file of the given rows {id, base component, custom component}; every
// other cell holds a value of its column's type.
std::string weaponfactory_test_WeaponsFile(const std::vector<std::tuple<int, int, int>>& rows) {
    std::vector<std::string> names;
    std::vector<Def::CSV::ColumnType> types;
    // Walks the tuple of column descriptors at compile time. Name and type are pushed in the same
    // step, so index i means the same column in both vectors, which the cell loop relies on.
    std::apply([&](const auto&... column) {
        ((names.push_back(column.name), types.push_back(std::decay_t<decltype(column)>::type)), ...);
    }, Def::Weapon::Columns());
    // The Enabled column is not among the descriptors, so it is written by hand, here as a heading
    // and below as the leading 1 of each row. Leaving out either would shift every cell by one
    // column.
    std::string text = "Enabled";
    for (const std::string& name : names) text += "," + name;
    text += "\n";
    for (const auto& [id, base, custom] : rows) {
        text += "1";
        for (std::size_t i = 0; i < names.size(); ++i) {
            std::string cell;
            // The three columns the tests care about are found by name, so their position in the
            // table does not matter. For {40, 7, 0} the cells are 40, 7 and 0.
            if (names[i] == "EntryId") cell = std::to_string(id);
            else if (names[i] == "BaseComponent") cell = std::to_string(base);
            else if (names[i] == "CustomComponent") cell = std::to_string(custom);
            else switch (types[i]) {
                case Def::CSV::ColumnType::String: cell = "name"; break;
                // The quotes keep the comma inside one cell; without them the row would have more
                // cells than the header. The same goes for the vector below.
                case Def::CSV::ColumnType::IntList: cell = "\"1,2\""; break;
                case Def::CSV::ColumnType::Vec3: cell = "\"0,0,0\""; break;
                default: cell = "0"; break;
            }
            text += "," + cell;
        }
        text += "\n";
    }
    return text;
}

class WeaponRequestTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Weapon 1 is its own class; 5 a custom burst weapon on a base of its own;
        // 40 reuses the class of weapon 7, 41 that of 40, which has none, 60 that of psi
        // power 100; 12 names no base at all; 70 one whose type id passes the 32-bit range.
        const std::string text = weaponfactory_test_WeaponsFile(
            {{1, 1, 0}, {5, 5, 3}, {9, 0, 7}, {40, 7, 0}, {41, 40, 0}, {60, 100, 0}, {12, 0, 0},
                                            {70, 2147483000, 0}});
        // The reader gets a view of the text, not a string of its own, so the text must stay alive
        // until the table is loaded.
        Def::CSV::Reader reader(Def::CSV::Reader::InMemory{}, std::string_view(text));
        Def::Database::LoadTable(reader, "Weapons.csv", weapons);
    }
    // Looks the row up and asks for its weapon at time 4, passing ownership to the caller. A fatal
    // assertion cannot be used in a function that returns a value, so an unknown id is reported
    // and then answered with null instead of being dereferenced.
    std::unique_ptr<WEAPON> Request(int id) {
        const Def::Weapon* row = weapons.Find(id);
        EXPECT_NE(row, nullptr) << id;
        return std::unique_ptr<WEAPON>(row ? RequestWeapon(&context, &owner, *row, 4.0f) : nullptr);
    }

    static constexpr CREATORMAKER makers[] = {MakeWeaponCreator};
    // Built anew with the fixture for every test, before the table and the other members below it,
    // and destroyed after them.
    testsupport::ScopedRegistry registry{makers};
    Def::Table<Def::Weapon> weapons;
    HOSTCONTEXT context{};
    testsupport::WeaponOwner owner;
    testsupport::Announcements announcements;
};

TEST_F(WeaponRequestTest, ABaseComponentOfItsOwnGivesItsTypeWithTheOwnerAsRecord) {
    const auto weapon = Request(1);
    const auto* made = dynamic_cast<const PISTOL*>(weapon.get());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetOwnerPlayer(), &owner);
    // Row 1 names base component 1, its own id, so the type is 32000 + 1 and the owner pointer is
    // passed directly, without a record.
    EXPECT_EQ(made->GetWeaponRowId(), 1);
    EXPECT_EQ(made->GetContext(), &context);
    ASSERT_EQ(announcements.heard.size(), 1u);
    EXPECT_EQ(announcements.heard[0].typeId, 32001u);
}

TEST_F(WeaponRequestTest, ACustomComponentGivesTheCustomRecordWhateverTheBase) {
    // The order matters: announcements are not cleared between the two, and row 5 expects to find
    // exactly one. A refused custom kind is announced as well, so putting 9 first would make that
    // count 2.
    for (int id : {5, 9}) {
        SCOPED_TRACE(id);
        const auto weapon = Request(id);
        if (id == 9) {
            // Row 9 has base 0 and custom kind 7. The custom component decides, and no fallback to
            // the base takes place.
            EXPECT_EQ(weapon, nullptr) << "custom kind 7 has no class";
            continue;
        }
        // Kind 3: the burst family of the record's weapon, for its owner.
        const auto* made = dynamic_cast<const CUSTOMBURSTPOINTWEAPON*>(weapon.get());
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetOwnerPlayer(), &owner);
        EXPECT_EQ(made->GetWeaponRowId(), 5);
        ASSERT_EQ(announcements.heard.size(), 1u);
        EXPECT_EQ(announcements.heard[0].typeId, 33000u);
    }
}

TEST_F(WeaponRequestTest, AnotherBaseComponentIsReachedThroughTheIndirection) {
    // Row 40 has base 7, which differs from its own id. The class therefore comes from 32007 while
    // the row id stays 40.
    const auto weapon = Request(40);
    const auto* made = dynamic_cast<const FUSION*>(weapon.get());
    ASSERT_NE(made, nullptr) << "weapon 7's class";
    EXPECT_EQ(made->GetWeaponRowId(), 40) << "with its own weapon id";
    EXPECT_EQ(made->GetOwnerPlayer(), &owner);
    ASSERT_EQ(announcements.heard.size(), 1u);
    EXPECT_EQ(announcements.heard[0].typeId, 32007u);

    // Only one step is taken: base 40 means type 32040, which has no class. That row 40 itself
    // borrows from weapon 7 is not followed up.
    EXPECT_EQ(Request(41), nullptr) << "weapon 40's type id makes no class";
    EXPECT_EQ(announcements.heard.back().typeId, 32040u);
    EXPECT_EQ(announcements.heard.back().object, nullptr);
    EXPECT_EQ(Request(12), nullptr) << "base component 0: type 32000 makes nothing";
    EXPECT_EQ(Request(70), nullptr);
    // 2147483000 + 32000 is 2147515000, above the signed limit of 2147483647. It is computed
    // unsigned here so that the comparison itself does not overflow.
    EXPECT_EQ(announcements.heard.back().typeId, 2147483000u + 32000u) << "the type id wraps";

    // Base 100 leads to 32100, the energy bolt, while the made power keeps row 60. Psi powers go
    // through the indirection just as firearms do.
    const auto psi = Request(60);
    const auto* power = dynamic_cast<const PSIENERGYBOLT*>(psi.get());
    ASSERT_NE(power, nullptr);
    EXPECT_EQ(power->GetWeaponRowId(), 60) << "with its own weapon id";
    EXPECT_EQ(power->GetOwnerPlayer(), &owner);
}

// ---- what a recording weapon keeps of the operations called on it

// A recording weapon of the test's own, whatever the factory's classes become.
class weaponfactory_test_RecordingWeapon : public RECORDEDWEAPON {
public:
    // Fixes the class name and the shape; the rest is passed on. The weapon id is 16 bits wide,
    // which 32022 fits.
    weaponfactory_test_RecordingWeapon(HOSTCONTEXT* context, void* owner, float time, std::uint16_t weaponId)
        : RECORDEDWEAPON("RECORDING", Shape::Weapon, context, owner, time, weaponId) {}
};

// The weapon receives the owner's address only. The tests declare the owner before the weapon, so
// that it is destroyed after it. The weapon is made without a context, and the result is held
// through its base class.
std::unique_ptr<RECORDEDWEAPON> weaponfactory_test_Recording(testsupport::WeaponOwner* owner) {
    HOSTCONTEXT* none = nullptr;
    return std::make_unique<weaponfactory_test_RecordingWeapon>(none, owner, 1.0f, static_cast<std::uint16_t>(32022));
}

TEST(RecordedWeapon, MessagesAreTakenAtTheirSizesAndRecordedWithTheirBytes) {
    testsupport::WeaponOwner owner;
    const auto weapon = weaponfactory_test_Recording(&owner);
    std::byte bytes[40]{};
    // Fills the buffer with 1 to 40, all different and none zero, so a copy from the wrong offset
    // or one never filled would show.
    for (std::size_t i = 0; i < sizeof(bytes); ++i) bytes[i] = static_cast<std::byte>(i + 1);
    // Each case is a message code, its size and whether the weapon takes it. Codes with a fixed
    // size are tried around it: 1005 is taken with 32 bytes but not with 31 or 33, and 8001 with
    // 16 but not with 8 or 24.
    const struct {
        std::uint32_t code;
        std::int32_t size;
        bool taken;
    } cases[] = {
        {288, 0, true},   {289, 4, true},   {290, 12, true},  {291, 1, true},   {287, 4, false},
        {292, 4, true},  {1005, 32, true}, {1005, 31, false}, {1005, 33, false}, {1007, 1, true},
        {1007, 2, false}, {1007, 0, false}, {1009, 8, true},  {8001, 16, true}, {8001, 8, false},
        {8001, 24, false}, {1006, 32, false}, {0, 0, false},
    };
    // Running total of accepted messages. A refused one leaves it unchanged, so the comparison
    // after every call catches a message recorded despite being refused.
    std::size_t recorded = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " of " + std::to_string(c.size) + " bytes");
        EXPECT_EQ(weapon->HandleMessage(c.code, c.size, bytes) != 0, c.taken);
        if (c.taken) ++recorded;
        ASSERT_EQ(weapon->Count(RECORDEDWEAPON::Op::Message), recorded) << "what is not taken is not recorded";
        if (c.code == 292) {
            EXPECT_TRUE(weapon->IsReloading()) << "the owner granted the reload";
        }
        // After a refusal the last recorded call still belongs to an earlier case, so comparing it
        // with this one would be wrong.
        if (!c.taken) continue;
        const RECORDEDWEAPON::Call* call = weapon->Last(RECORDEDWEAPON::Op::Message);
        EXPECT_EQ(call->code, c.code);
        ASSERT_EQ(call->data.size(), static_cast<std::size_t>(c.size));
        EXPECT_TRUE(std::equal(call->data.begin(), call->data.end(), bytes));
    }
    // The bytes are a copy: the sender's buffer may go.
    bytes[0] = std::byte{99};
    // The last accepted message was 8001 with 16 bytes, whose first byte was 1. It must still be 1
    // although the buffer now begins with 99.
    EXPECT_EQ(weapon->Last(RECORDEDWEAPON::Op::Message)->data[0], std::byte{1});
    EXPECT_EQ(weapon->HandleMessage(288, 4, nullptr), 1) << "no data: recorded without bytes";
}

TEST(RecordedWeapon, TheOperationsAreRecordedInOrderWithTheirArguments) {
    testsupport::WeaponOwner owner;
    const auto weapon = weaponfactory_test_Recording(&owner);
    EXPECT_TRUE(weapon->GetCalls().empty()) << "the view the constructor enters is not recorded";
    EXPECT_TRUE(weapon->IsShown()) << "made in third person";
    weapon->EnterFirstPerson();
    EXPECT_FALSE(weapon->IsShown());
    weapon->Activate(2.0f);
    EXPECT_TRUE(weapon->Update(2.1f, 0.1f, {1, 2, 3}, {4, 5, 6}));
    WEAPONSHOT shot;
    // The shot's values differ from one another wherever they are checked later, so two fields
    // mixed up while recording would be noticed.
    shot.time = 2.2f;
    shot.origin = {10, 20, 30};
    shot.direction = {0, 0, -1};
    shot.target = 77;
    shot.flag = 3;
    shot.aimQuality = 0.5f;
    shot.spread = 25.0f;
    shot.mode = 8;
    shot.seed = 1234;
    // Drawing began at 2.0 and the shot comes at 2.2, too early to be accepted. It is recorded
    // nevertheless, with accepted set to false, as the checks further down require.
    EXPECT_FALSE(weapon->Shoot(shot)) << "still being drawn";
    weapon->EnterThirdPerson(false);
    EXPECT_TRUE(weapon->IsShown());
    using Op = RECORDEDWEAPON::Op;
    std::vector<Op> ops;
    for (const RECORDEDWEAPON::Call& call : weapon->GetCalls()) ops.push_back(call.op);
    // The sequence must match exactly. The IsShown queries made in between leave no entry, and
    // neither does the construction.
    EXPECT_EQ(ops, (std::vector<Op>{Op::EnterFirstPerson, Op::Activate, Op::Update, Op::Shoot, Op::EnterThirdPerson}));
    const RECORDEDWEAPON::Call* step = weapon->Last(Op::Update);
    EXPECT_FLOAT_EQ(step->time, 2.1f);
    EXPECT_FLOAT_EQ(step->dt, 0.1f);
    // Z of the first vector and X of the second, 3 and 4, tell the eye position and the angles
    // apart.
    EXPECT_FLOAT_EQ(step->eye.Z, 3.0f);
    EXPECT_FLOAT_EQ(step->angles.X, 4.0f);
    const RECORDEDWEAPON::Call* fired = weapon->Last(Op::Shoot);
    EXPECT_FLOAT_EQ(fired->time, 2.2f);
    EXPECT_FALSE(fired->accepted);
    EXPECT_EQ(fired->shot.target, 77u);
    EXPECT_EQ(fired->shot.flag, 3);
    EXPECT_FLOAT_EQ(fired->shot.aimQuality, 0.5f);
    EXPECT_FLOAT_EQ(fired->shot.spread, 25.0f);
    EXPECT_EQ(fired->shot.mode, 8);
    EXPECT_EQ(fired->shot.seed, 1234u);
    // For a shot the eye is taken from its origin, whose Y is 20.
    EXPECT_FLOAT_EQ(fired->eye.Y, 20.0f);
    EXPECT_FALSE(weapon->Last(Op::EnterThirdPerson)->delayed);
}

// Half a second after it began holstering, a weapon is put away; drawing in between
// stops that, and once put away it is not drawn again.
TEST(RecordedWeapon, ItIsPutAwayHalfASecondAfterItBeganHolstering) {
    testsupport::WeaponOwner owner;
    const auto weapon = weaponfactory_test_Recording(&owner);
    const kvVector3 zero{0, 0, 0};
    // Left alone, this would put the weapon away at 1.5. Drawing at 1.2 cancels it, so the update
    // at 2.0 finds the weapon ready, 0.8 seconds after the draw.
    weapon->Deactivate(1.0f);
    weapon->Activate(1.2f);
    weapon->Update(2.0f, 0.1f, zero, zero);
    EXPECT_FALSE(weapon->IsPutAway()) << "drawn again in time";
    EXPECT_TRUE(weapon->IsReady());
    weapon->Deactivate(3.0f);
    // 0.49 seconds after holstering began is still too early; the update at 3.5 lands exactly on
    // the half second and must already count.
    weapon->Update(3.49f, 0.1f, zero, zero);
    EXPECT_FALSE(weapon->IsPutAway());
    weapon->Update(3.5f, 0.01f, zero, zero);
    EXPECT_TRUE(weapon->IsPutAway());
    // Refused because the weapon has been put away, but the call is recorded all the same:
    // together with the draw at 1.2 that makes the two counted at the end.
    weapon->Activate(4.0f);
    EXPECT_FALSE(weapon->IsActive()) << "a weapon put away is not drawn again";
    EXPECT_FALSE(weapon->InTransition());
    EXPECT_EQ(weapon->Count(RECORDEDWEAPON::Op::Activate), 2u) << "still recorded";
}

TEST(RecordedWeapon, EachDestroyedWeaponIsCounted) {
    testsupport::WeaponOwner owner;
    // The counter is shared by all recording weapons and other tests raise it too, so only the
    // difference from this starting value is meaningful.
    const std::int64_t before = RECORDEDWEAPON::Destroyed();
    { const auto weapon = weaponfactory_test_Recording(&owner); }
    EXPECT_EQ(RECORDEDWEAPON::Destroyed(), before + 1);
    // Through the weapon part, as its holder deletes it.
    std::unique_ptr<WEAPON> held = weaponfactory_test_Recording(&owner);
    // Deletes through a WEAPON pointer. The count rises only if that destructor is virtual and
    // reaches the recording part.
    held.reset();
    EXPECT_EQ(RECORDEDWEAPON::Destroyed(), before + 2);
}

}  // namespace
