// The damage record over definitions of its own (Damage rows with their instant and
// over-time rows, weapons of each type, setting 255), and the damage log's file.
#include "worldactor/shot/damageinfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "definitions/definitions.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "host/hostcontext.h"
#include "host/objectlog.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/logfolder.h"
#include "tests/support/vfiles.h"

namespace damageinfo_test {

using testfiles::DefinitionRow;

// Damage rows: 10 {Value 10 force}; 11 {0, -0.01, 0.3, -0.5 of kinds 0-3}; 12 six
// instants and five over-time rows; 13 sound 70 and visual 3 with an over-time row of
// DoT 4005; 14 kinds 7, 9, 300 and -1. Weapons 1-40: type = id - 1 (id 41: type -1);
// weapon 50 damage 20 and weapon 51 damage 4 of an item of grade 5; weapon 52 not
// aggressive.
class DamageInfoTest : public ::testing::Test {
protected:
    // Starts without a row for setting 255, so weapon damage mode is off unless a test installs a
    // value.
    void SetUp() override { Install(std::nullopt); }
    void TearDown() override {
        // The log is static and would carry over into the next test. It is closed here, before the
        // members that own the temporary folders are destroyed.
        DAMAGEINFO::CloseLog();
        Def::DestroyDatabase();
    }

    // The database again, with setting 255 at this value (none: no row).
    void Install(std::optional<float> setting255) {
        // Tests call this again in mid-run to change the setting, so the old database goes before
        // its files are rewritten.
        Def::DestroyDatabase();
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(defs.path().string()));
        const std::filesystem::path d = defs / "definitions";
        // Gives every table a valid empty file first; the writes below then replace the few tables
        // these tests need.
        testfiles::WriteHeaderOnlyDefinitions(d);
        testfiles::WriteFile(d / "Damage.csv", "EntryId,Enabled,SoundId,Type\n10,1,0,0\n11,1,0,0\n12,1,0,0\n"
                                               "13,1,70,3\n14,1,0,0\n");
        // Rows that share an EntryId belong to one damage, and their order in the file is the
        // order of the entries in the record.
        testfiles::WriteFile(d / "DamageInstants.csv", "EntryId,Enabled,Value,Type\n10,1,10,1\n"
                                                       "11,1,0,0\n11,1,-0.01,1\n11,1,0.3,2\n11,1,-0.5,3\n"
                                                       "12,1,1,0\n12,1,2,1\n12,1,3,2\n12,1,4,3\n12,1,5,4\n12,1,6,5\n"
                                                       "14,1,2,7\n14,1,3,9\n14,1,4,300\n14,1,5,-1\n");
        // DoT values of 0.01 and -0.01 lie below the least strength on either side of 0, so row 13
        // tests both floors.
        testfiles::WriteFile(d / "DamageDots.csv", "EntryId,Enabled,DotType,Value,Length,Type\n"
                                                   "12,1,1,1,1,0\n12,1,2,2,2,1\n12,1,3,3,3,2\n12,1,4,4,4,3\n"
                                                   "12,1,5,5,5,4\n13,1,4005,0.01,2.5,6\n13,1,4006,-0.01,1,6\n");
        std::vector<DefinitionRow> weapons;
        for (int id = 1; id <= 41; ++id)
            weapons.push_back({{"EntryId", std::to_string(id)}, {"Type", std::to_string(id <= 40 ? id - 1 : -1)},
                               {"IsAggressive", "1"}});
        weapons.push_back({{"EntryId", "50"}, {"DamageModifier", "20"}, {"IsAggressive", "1"}, {"Type", "4"}});
        // The item gives the weapon its grade: in weapon damage mode grade 5 turns the modifier 4
        // into 6.
        weapons.push_back(
            {{"EntryId", "51"}, {"DamageModifier", "4"}, {"ItemId", "500"}, {"IsAggressive", "1"}, {"Type", "2"}});
        weapons.push_back({{"EntryId", "52"}, {"IsAggressive", "0"}, {"Type", "2"}});
        testfiles::WriteFile(d / "Weapons.csv", testfiles::DefinitionRows("Weapons.csv", weapons));
        testfiles::WriteFile(d / "Items.csv",
                             testfiles::DefinitionRows("Items.csv", {{{"EntryId", "500"}, {"Grade", "5"}}}));
        std::string settings = "EntryId,Enabled,Name,Value\n";
        if (setting255) settings += "255,1,\"WeaponDamage\"," + std::to_string(*setting255) + "\n";
        testfiles::WriteFile(d / "GameplaySettings.csv", settings);
        // A fatal assertion leaves just this helper, so tests that call it wrap it in
        // ASSERT_NO_FATAL_FAILURE.
        ASSERT_NO_THROW(Def::CreateDatabase());
    }

    // Builds a record without an applier and with height 5; a weapon id of 0 means no weapon.
    DAMAGEINFO Main(std::uint16_t damageId, float factor, BYTE type = DAMAGEINFO::TypeDirect,
                    std::uint16_t weaponId = 0) {
        return DAMAGEINFO(&context, nullptr, weaponId, damageId, factor, 5, type, 0);
    }
    // Generation 0 is the file being written; 1 is the one before it, moved on when a new log was
    // opened.
    std::filesystem::path LogFile(int generation = 0) const {
        return logs / "logs" / ("Damage_0" + std::to_string(generation) + ".log");
    }

    testfiles::LogFolder logs;  // the working folder: the damage log's ".\logs"
    testfiles::TempFolder defs;
    // Declared after the temporary folder and therefore destroyed before it.
    testfiles::SavedFolders saved;
    HOSTCONTEXT context{};
};

// ---- the record's values

TEST_F(DamageInfoTest, EnergiesOfAPositiveFactorTakeTheFloorsAndAFactorOfZeroNone) {
    struct Case {
        const char* name;
        std::uint16_t damage;
        float factor;
        float dmgFac;
        std::vector<float> amounts;
    };
    // Row 11 at factor 1 shows the floors: 0 stays 0, -0.01 becomes -0.05, 0.3 rises to 1 and -0.5
    // is strong enough to stay. The factor has a floor of its own: 0.00001 becomes 0.00005, and 10
    // x 0.00005 is then lifted to 1. A factor of 0 skips the floors, or a bystander would still
    // lose 1. A negative factor is kept as it is, and only the product -0.01 is brought to -0.05.
    const Case cases[] = {
        {"the floors", 11, 1.0f, 1.0f, {0.0f, -0.05f, 1.0f, -0.5f}},
        {"a tiny factor rises to the least", 10, 0.00001f, 0.00005f, {1.0f}},
        {"half", 10, 0.5f, 0.5f, {5.0f}},
        {"0: the bystander takes nothing", 10, 0.0f, 0.0f, {0.0f}},
        {"0: nothing on any row", 11, 0.0f, 0.0f, {0.0f, 0.0f, 0.0f, 0.0f}},
        {"negative: heals", 10, -2.0f, -2.0f, {-20.0f}},
        {"a small negative heals the least", 10, -0.001f, -0.001f, {-0.05f}},
        {"not a number: taken as 0", 10, std::nanf(""), 0.0f, {0.0f}},
        {"infinite: taken as 0", 10, INFINITY, 0.0f, {0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DAMAGEINFO damage = Main(c.damage, c.factor);
        EXPECT_FLOAT_EQ(damage.DmgFac, c.dmgFac);
        // Asserted before the loop, so that entries beyond the count are not compared.
        ASSERT_EQ(static_cast<std::size_t>(damage.EnergyCount), c.amounts.size());
        for (std::size_t i = 0; i < c.amounts.size(); ++i) {
            EXPECT_FLOAT_EQ(damage.Energies[i].amount, c.amounts[i]) << i;
            EXPECT_EQ(damage.Energies[i].reserved, 0u);
        }
    }
    // The row's value of 10 plays no part here: the amount is 7 and not 70.
    const DAMAGEINFO over = Main(10, 7.0f, DAMAGEINFO::TypeOverTime);
    EXPECT_FLOAT_EQ(over.Energies[0].amount, 7.0f) << "over time: the factor itself";
}

TEST_F(DamageInfoTest, OverTimeRowsCarryTheirDotLengthAndFlooredStrength) {
    const DAMAGEINFO damage = Main(13, 1.0f);
    EXPECT_EQ(damage.SoundID, 70);
    EXPECT_EQ(damage.HitVisual, 3);
    EXPECT_EQ(damage.EnergyCount, 0);
    ASSERT_EQ(damage.EffectCount, 2);
    EXPECT_EQ(damage.Effects[0].kind, 6);
    EXPECT_EQ(damage.Effects[0].dotId, 4005);
    // 0.01 x 1 is lifted to 0.05. Strengths have a smaller floor than instant amounts, which rise
    // to 1.
    EXPECT_FLOAT_EQ(damage.Effects[0].strength, 0.05f);
    EXPECT_FLOAT_EQ(damage.Effects[0].duration, 2.5f);
    EXPECT_FLOAT_EQ(damage.Effects[1].strength, -0.05f);
    const DAMAGEINFO none = Main(13, 0.0f);
    EXPECT_EQ(none.Effects[0].strength, 0.0f) << "a factor of 0 starts nothing either";
    // The entry stays in the record with its length; just its strength is 0.
    EXPECT_FLOAT_EQ(none.Effects[0].duration, 2.5f);
}

TEST_F(DamageInfoTest, FourEntriesOfEachAtMostInRowOrder) {
    const DAMAGEINFO damage = Main(12, 1.0f);
    // Row 12 has six instants and five over-time rows. The first four of each are kept, so kinds 4
    // and 5 and DoT 5 are dropped.
    ASSERT_EQ(damage.EnergyCount, 4);
    ASSERT_EQ(damage.EffectCount, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(damage.Energies[static_cast<std::size_t>(i)].kind, i);
        EXPECT_FLOAT_EQ(damage.Energies[static_cast<std::size_t>(i)].amount, static_cast<float>(i + 1));
        EXPECT_EQ(damage.Effects[static_cast<std::size_t>(i)].dotId, i + 1);
    }
}

TEST_F(DamageInfoTest, KindsThatDoNotFitTheirByteBecomeOneNobodyApplies) {
    const DAMAGEINFO damage = Main(14, 1.0f);
    ASSERT_EQ(damage.EnergyCount, 4);
    // Kind 7 fits the byte and is stored unchanged, although the log test shows it reported as an
    // unusual type.
    EXPECT_EQ(damage.Energies[0].kind, 7);
    EXPECT_EQ(damage.Energies[1].kind, DAMAGEINFO::KindVehicle);
    EXPECT_EQ(damage.Energies[2].kind, 255) << "300 would wrap onto kind 44";
    EXPECT_EQ(damage.Energies[3].kind, 255) << "-1 would wrap onto 255 anyway";
}

TEST_F(DamageInfoTest, AMissingRowLeavesNoEntries) {
    const DAMAGEINFO damage = Main(99, 1.0f);
    EXPECT_EQ(damage.EnergyCount, 0);
    EXPECT_EQ(damage.EffectCount, 0);
    // The id asked for is kept even though nothing was found under it.
    EXPECT_EQ(damage.DmgID, 99);
    EXPECT_EQ(damage.HitVisual, 0);
    EXPECT_EQ(damage.SoundID, 0);
}

TEST_F(DamageInfoTest, TheWeaponTypeGivesTheCause) {
    // Indexed by weapon type, with 0 for an unknown cause. Several types share a cause: types 2
    // and 3 both give 2, and type 32 gives 32.
    const BYTE byType[33] = {1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 5, 7, 0, 0, 6, 6, 8, 8, 8,
                             0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 32};
    for (int type = 0; type <= 39; ++type) {
        // Weapon id and type differ by one in the test's table, so id type + 1 has the type
        // wanted.
        const DAMAGEINFO damage = Main(10, 1.0f, DAMAGEINFO::TypeDirect, static_cast<std::uint16_t>(type + 1));
        // Types 33 to 39 lie beyond the table and must give 0; the condition also keeps the index
        // inside the array.
        EXPECT_EQ(damage.DamageCause, type <= 32 ? byType[type] : 0) << "type " << type;
        EXPECT_EQ(damage.IsAggressive, 1);
    }
    EXPECT_EQ(Main(10, 1.0f, DAMAGEINFO::TypeDirect, 41).DamageCause, 0) << "type -1";
    EXPECT_EQ(Main(10, 1.0f).DamageCause, DAMAGEINFO::CauseNoWeapon) << "no weapon";
    // Ids above 32000 lose that base: 32005 becomes weapon 5, whose type 4 gives cause 3.
    const DAMAGEINFO factory = Main(10, 1.0f, DAMAGEINFO::TypeDirect, 32005);
    EXPECT_EQ(factory.WeaponID, 5) << "a factory id";
    EXPECT_EQ(factory.DamageCause, DAMAGEINFO::CauseRifle);
    // Exactly 32000 is not reduced, as it would turn into 0 and read as no weapon. It is looked up
    // as it stands, and a weapon without a row counts as aggressive.
    const DAMAGEINFO base = Main(10, 1.0f, DAMAGEINFO::TypeDirect, 32000);
    EXPECT_EQ(base.WeaponID, 32000);
    EXPECT_EQ(base.DamageCause, DAMAGEINFO::CauseUnknown) << "no such row";
    EXPECT_EQ(base.IsAggressive, 1);
    EXPECT_EQ(Main(10, 1.0f, DAMAGEINFO::TypeDirect, 52).IsAggressive, 0);
}

TEST_F(DamageInfoTest, InWeaponDamageModeTheWeaponSetsTheFactor) {
    struct Case {
        const char* name;
        std::optional<float> setting;
        std::uint16_t weapon;
        float factor;
        BYTE type;
        float dmgFac;
    };
    // The setting is cut to a whole number and has to equal 1, so 1.9 is on while 0.99 and 2 are
    // off. With the mode on, a direct hit takes the weapon's damage as its factor, over time
    // multiplies the two (0.3 x 20 = 6), and grade 5 makes 4 x 1.5 = 6. A factor of 0 wins over
    // the weapon.
    const Case cases[] = {
        {"a direct hit: the weapon's 20, not the 0.3", 1.0f, 50, 0.3f, DAMAGEINFO::TypeDirect, 20.0f},
        {"over time: 0.3 of the 20", 1.0f, 50, 0.3f, DAMAGEINFO::TypeOverTime, 6.0f},
        {"grade 5 raises 4 by half", 1.0f, 51, 1.0f, DAMAGEINFO::TypeArea, 6.0f},
        {"a weapon of damage 0 counts as 1", 1.0f, 5, 0.3f, DAMAGEINFO::TypeDirect, 1.0f},
        {"no weapon counts as 1", 1.0f, 0, 0.3f, DAMAGEINFO::TypeDirect, 1.0f},
        {"1.9 truncates to 1", 1.9f, 50, 0.3f, DAMAGEINFO::TypeDirect, 20.0f},
        {"a factor of 0 stays no damage", 1.0f, 50, 0.0f, DAMAGEINFO::TypeDirect, 0.0f},
        {"2 is off", 2.0f, 50, 0.3f, DAMAGEINFO::TypeDirect, 0.3f},
        {"0.99 is off", 0.99f, 50, 0.3f, DAMAGEINFO::TypeDirect, 0.3f},
        {"no row is off", std::nullopt, 50, 0.3f, DAMAGEINFO::TypeDirect, 0.3f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(Install(c.setting));
        const DAMAGEINFO damage = Main(10, c.factor, c.type, c.weapon);
        EXPECT_FLOAT_EQ(damage.DmgFac, c.dmgFac);
        // Row 10 has the value 10, so a direct hit with factor 20 gives 200, while an over-time
        // record holds the factor alone.
        EXPECT_FLOAT_EQ(damage.Energies[0].amount, c.type == DAMAGEINFO::TypeOverTime ? c.dmgFac : 10 * c.dmgFac);
    }
    // Over-time rows keep their own strength in that mode.
    ASSERT_NO_FATAL_FAILURE(Install(1.0f));
    // The fourth DoT has the value 4. The mode leaves it at 4, and without the mode the factor
    // makes it 4 x 0.5 = 2.
    EXPECT_FLOAT_EQ(Main(12, 0.5f, DAMAGEINFO::TypeDirect, 50).Effects[3].strength, 4.0f);
    ASSERT_NO_FATAL_FAILURE(Install(std::nullopt));
    EXPECT_FLOAT_EQ(Main(12, 0.5f, DAMAGEINFO::TypeDirect, 50).Effects[3].strength, 2.0f);
}

TEST_F(DamageInfoTest, TheOtherConstructors) {
    context.time = 4.5f;
    // This form takes the damage id before the weapon id, the reverse of the order in Main. Both
    // are plain numbers, so a swap would still compile.
    const DAMAGEINFO collision(&context, 10, 32004, nullptr, 0.5f, 9);
    EXPECT_EQ(collision.DamageType, DAMAGEINFO::TypeCollision);
    EXPECT_EQ(collision.WeaponID, 4);
    EXPECT_EQ(collision.DamageCause, DAMAGEINFO::CausePistol);
    EXPECT_EQ(collision.Height, 9);
    EXPECT_EQ(collision.NoImpact, 0);
    EXPECT_EQ(collision.Time, 4.5f);
    EXPECT_FLOAT_EQ(collision.Energies[0].amount, 5.0f);

    struct Plain {
        std::int32_t amount;
        float factor;
        float energy;
    };
    // The amount is multiplied by the factor and kept at least 1 away from 0: 1 x 0.3 becomes 1
    // and -1 x 0.3 becomes -1. Here the negative floor is -1, not the -0.05 of the row records. An
    // amount of 0 stays 0.
    for (const Plain& p : {Plain{0, 1.0f, 0.0f}, Plain{1, 0.3f, 1.0f}, Plain{-1, 0.3f, -1.0f}, Plain{40, 0.5f, 20.0f},
                           Plain{-40, 0.5f, -20.0f}}) {
        // There is no context in this form, so the time is passed in directly.
        const DAMAGEINFO plain(2.0f, nullptr, p.amount, p.factor, 7, DAMAGEINFO::TypeArea, 33, 1);
        ASSERT_EQ(plain.EnergyCount, 1);
        EXPECT_EQ(plain.EffectCount, 0);
        EXPECT_EQ(plain.Energies[0].kind, DAMAGEINFO::KindForce);
        EXPECT_FLOAT_EQ(plain.Energies[0].amount, p.energy) << p.amount << " x " << p.factor;
        EXPECT_EQ(plain.HitVisual, 1);
        EXPECT_EQ(plain.DamageCause, DAMAGEINFO::CauseNoWeapon);
        EXPECT_EQ(plain.SoundID, 33);
        EXPECT_EQ(plain.NoImpact, 1);
        EXPECT_EQ(plain.Time, 2.0f);
        EXPECT_EQ(plain.Height, 7);
    }
}

TEST_F(DamageInfoTest, ScalingOnlyBelowTheCountAndByAPositiveFactor) {
    DAMAGEINFO damage = Main(12, 1.0f);
    EXPECT_TRUE(damage.ScaleEnergy(3, 0.5f));
    EXPECT_FLOAT_EQ(damage.Energies[3].amount, 2.0f);
    // Four entries make 3 the last valid index.
    EXPECT_FALSE(damage.ScaleEnergy(4, 0.5f)) << "at the count";
    EXPECT_FALSE(damage.ScaleEnergy(-1, 0.5f));
    EXPECT_FALSE(damage.ScaleEnergy(0, 0.0f));
    EXPECT_FALSE(damage.ScaleEnergy(0, -1.0f));
    EXPECT_FALSE(damage.ScaleEnergy(0, std::nanf("")));
    // The refused calls left the amount as it was.
    EXPECT_FLOAT_EQ(damage.Energies[0].amount, 1.0f);
    EXPECT_TRUE(damage.ScaleEffect(1, 3.0f));
    EXPECT_FLOAT_EQ(damage.Effects[1].strength, 6.0f);
    EXPECT_FALSE(damage.ScaleEffect(4, 3.0f));
    const DAMAGEINFO single = Main(10, 1.0f);
    DAMAGEINFO copy = single;
    EXPECT_FALSE(copy.ScaleEnergy(1, 2.0f)) << "one entry";
    EXPECT_FALSE(copy.ScaleEffect(0, 2.0f)) << "none";
    // GetEnergy goes by the size of the array and not by the count: index 3 is valid although this
    // record has one entry, and 4 gives null. ScaleEnergy refuses the same index 3.
    EXPECT_EQ(copy.GetEnergy(3), &copy.Energies[3]);
    EXPECT_EQ(copy.GetEnergy(4), nullptr);
}

// ---- the damage log

// An applier that answers message 1001 with its name, or with none.
class NamedActor : public BASEWORLDACTOR {
public:
    NamedActor(HOSTCONTEXT* context, const char* name) : BASEWORLDACTOR(context), name(name) {}
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        // The buffer is 8 bytes, room for one pointer on a 64-bit build.
        if (code != 1001 || size != 8 || !data) return 0;
        // Copies the pointer and not the text, so the name has to outlive the actor. A null name
        // is still answered with 1, and the log then prints the same "No Applier" as for a null
        // applier.
        std::memcpy(data, &name, sizeof name);
        return 1;
    }
    const char* name;
};

const char* const damageinfo_test_Banner = "Object 'OBJECTLOG' successfully created - waiting for content ...\n\n";

TEST_F(DamageInfoTest, TheLogHoldsEveryRecordWhileTheContextAsksForIt) {
    context.damageLog = 1;
    context.time = 1.25f;
    NamedActor shooter(&context, "Shooter");
    NamedActor silent(&context, nullptr);
    // Row 12 at 0.5 gives 0.5, 1, 1.5 and 2. The first instant is lifted to 1, which makes the
    // energy total 5.5, while the strengths stay and add up to 5. The log prints height 10 as 30,
    // three times the value stored.
    const DAMAGEINFO first(&context, &shooter, 32004, 12, 0.5f, 10, DAMAGEINFO::TypeArea, 0);
    ASSERT_NE(DAMAGEINFO::GetLog(), nullptr);
    EXPECT_EQ(first.Applier, &shooter);
    // Damage type 9 has no name in the log. The amounts 2, 3, 4 and 5 add up to 14, including
    // those of kinds nobody applies.
    const DAMAGEINFO second(&context, &silent, 0, 14, 1.0f, 0, 9, 0);
    const DAMAGEINFO third(&context, nullptr, 41, 99, 1.0f, 0, DAMAGEINFO::TypeOverTime, 0);
    // This form has no context to ask, yet its record is written because the log is already open.
    const DAMAGEINFO plain(2.0f, nullptr, -3, 1.0f, 1, DAMAGEINFO::TypeCollision, 0, 0);
    // Closing writes the last line and has to come before the file is read and compared as a
    // whole.
    DAMAGEINFO::CloseLog();
    EXPECT_EQ(DAMAGEINFO::GetLog(), nullptr);
    EXPECT_EQ(testfiles::ReadFile(LogFile()),
              std::string(damageinfo_test_Banner) +
                  "DAMAGEINFO - Log object successfully created!\n"
                  "\nDAMAGEINFO - Time 1.250 Damage (Shooter): WeaponID 4, DmgID 12, DmgFac 0.500, Energy 5.500, "
                  "Effect 5.000, Height 30.000\n"
                  "DamageCause: Pistol!\n"
                  "DamageType: Area!\n"
                  "INS - FUL: 1.000\nINS - FCR: 1.000\nINS - PCR: 1.500\nINS - FIR: 2.000\n"
                  "DOT - FUL: 0.500, DoT: 1, Duration: 1.000\nDOT - FCR: 1.000, DoT: 2, Duration: 2.000\n"
                  "DOT - PCR: 1.500, DoT: 3, Duration: 3.000\nDOT - FIR: 2.000, DoT: 4, Duration: 4.000\n"
                  "\nDAMAGEINFO - Time 1.250 Damage (No Applier): WeaponID 0, DmgID 14, DmgFac 1.000, Energy 14.000, "
                  "Effect 0.000, Height 0.000\n"
                  "DamageCause: No weapon!\n"
                  "Type of damage is unknown!\n"
                  "Unusual Damage Type used! (2.000)\nINS - VHC: 3.000\nUnusual Damage Type used! (4.000)\n"
                  "Unusual Damage Type used! (5.000)\n"
                  "DAMAGEINFO - Can't create damage info (DmgID: 99)\n"
                  "\nDAMAGEINFO - Time 1.250 Damage (No Applier): WeaponID 41, DmgID 99, DmgFac 1.000, Energy 0.000, "
                  "Effect 0.000, Height 0.000\n"
                  "Cause of damage is unknown!\n"
                  "DamageType: Over Time!\n"
                  "\nDAMAGEINFO - Time 2.000 Damage (No Applier): WeaponID 0, DmgID 0, DmgFac 1.000, Energy -3.000, "
                  "Effect 0.000, Height 3.000\n"
                  "DamageCause: No weapon!\n"
                  "DamageType: Collision!\n"
                  "INS - FCR: -3.000\n"
                  "DAMAGEINFO - Log object successfully destroyed!\n");

    // Open again: the next record starts the next file and the last one moves on.
    const DAMAGEINFO again(&context, nullptr, 0, 10, 1.0f, 0, DAMAGEINFO::TypeDirect, 0);
    // The closing line now stands in generation 1, so the finished file was renamed and not
    // overwritten.
    EXPECT_NE(testfiles::ReadFile(LogFile(1)).find("Log object successfully destroyed!"), std::string::npos);
    EXPECT_NE(testfiles::ReadFile(LogFile(0)).find("INS - FCR: 10.000"), std::string::npos);
}

// A log is opened by the constructors that read a damage row and see the flag in their context.
// The other forms use a log that is open but do not start one.
TEST_F(DamageInfoTest, WithoutTheFlagNoFileIsMadeAndOnlyTheRowConstructorsOpenIt) {
    const DAMAGEINFO quiet = Main(10, 1.0f);
    const DAMAGEINFO plain(2.0f, nullptr, 5, 1.0f, 0, DAMAGEINFO::TypeDirect, 0, 0);
    context.damageLog = 1;
    // The form with just a time and an applier, made while the flag is already set, opens nothing
    // either.
    const DAMAGEINFO kill(2.0f, nullptr);
    const DAMAGEINFO plainAgain(2.0f, nullptr, 5, 1.0f, 0, DAMAGEINFO::TypeDirect, 0, 0);
    EXPECT_EQ(DAMAGEINFO::GetLog(), nullptr);
    DAMAGEINFO::CloseLog();  // nothing to close
    EXPECT_FALSE(std::filesystem::exists(LogFile()));
    EXPECT_EQ(quiet.Energies[0].amount, 10.0f) << "the record itself is the same";
}

TEST_F(DamageInfoTest, ALogThatCannotOpenDropsItsLinesAndStays) {
    // Without the folder the log file cannot be created.
    std::filesystem::remove_all(logs / "logs");
    context.damageLog = 1;
    const DAMAGEINFO first = Main(10, 1.0f);
    EXPECT_EQ(first.EnergyCount, 1) << "the record is whole";
    // The log object is kept although its file failed to open, and that is what stops later hits
    // from trying again.
    ASSERT_NE(DAMAGEINFO::GetLog(), nullptr);
    EXPECT_FALSE(DAMAGEINFO::GetLog()->open);
    // The folder is back, so a second attempt would succeed and leave a file behind; the check
    // below finds none.
    std::filesystem::create_directories(logs / "logs");
    const DAMAGEINFO second = Main(10, 1.0f);
    EXPECT_FALSE(std::filesystem::exists(LogFile())) << "not opened again on every hit";
    EXPECT_EQ(second.Energies[0].amount, 10.0f);
}

}  // namespace damageinfo_test
