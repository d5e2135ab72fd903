// The resistance record: what each record kind accepts and stores, the effective values
// and the damage factor by damage kind and zone, the wear of characters' and vehicles'
// resistances as they absorb, the absorption and wear the gameplay settings give, and the
// default sets made from an owner's two stats.
#include "worldactor/shot/resistanceinfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/paths.h"
#include "definitions/definitions.h"
#include "definitions/gameplaysettings.h"
#include "host/hostcontext.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/logfolder.h"

// Named, not anonymous: the test sources of one area build in shared batches.
namespace resistanceinfo_test {

using R = RESISTANCEINFO;
// Compares false with every number, itself included, so a range check that only asks whether the
// value is too low or too high would let it through.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The expected numbers follow one rule: the effective value is the square root of the stored value
// over the kind's scale, capped at 1, and the factor is 1 - 0.75 x effective. For a player 63.75 /
// 255 = 0.25 gives 0.5 and 0.625. The scale is 255 for both players, 1024 for characters and 512
// for vehicles; a remote player may store up to 512, but gains nothing past 255.
TEST(ResistanceRecord, EachRecordKindStoresWhatItAcceptsAndZeroForTheRest) {
    struct Case {
        const char* name;
        WORD record;
        BYTE kind;
        float value;
        BYTE zone;      // written
        // Differs from the written zone to show who has zones: the local player's torso stays 0
        // after a write to the head, while the remote player's 400 written to zone 1 comes back
        // from zone 0.
        BYTE readZone;  // read back
        // Over all zones the local player's effective values are averaged, not taken from the raw
        // mean: (1 + 0 + 0) / 3 gives the factor 0.75, where the root of 85 / 255 would give about
        // 0.58.
        float raw, effective, factor;
    } const cases[] = {
        {"local 255 in the head", R::LocalPlayer, 1, 255.0f, 0, 0, 255.0f, 1.0f, 0.25f},
        {"local 255 leaves the torso", R::LocalPlayer, 1, 255.0f, 0, 1, 0.0f, 0.0f, 1.0f},
        {"local 255 in the head, all zones", R::LocalPlayer, 1, 255.0f, 0, 3, 85.0f, 1.0f / 3.0f, 0.75f},
        {"local 256 is 0, not 255", R::LocalPlayer, 1, 256.0f, 0, 0, 0.0f, 0.0f, 1.0f},
        {"local below 0 is 0", R::LocalPlayer, 4, -1.0f, 1, 1, 0.0f, 0.0f, 1.0f},
        {"local zone 3 writes every zone", R::LocalPlayer, 6, 255.0f, 3, 2, 255.0f, 1.0f, 0.25f},
        {"local zone 3 means them", R::LocalPlayer, 6, 255.0f, 3, 3, 255.0f, 1.0f, 0.25f},
        {"local a quarter: effective half", R::LocalPlayer, 2, 63.75f, 2, 2, 63.75f, 0.5f, 0.625f},
        {"remote 400 accepted, effective capped", R::RemotePlayer, 0, 400.0f, 1, 0, 400.0f, 1.0f, 0.25f},
        {"remote 512 the top", R::RemotePlayer, 3, 512.0f, 0, 2, 512.0f, 1.0f, 0.25f},
        {"remote 513 is 0", R::RemotePlayer, 3, 513.0f, 0, 0, 0.0f, 0.0f, 1.0f},
        {"remote a quarter of 255", R::RemotePlayer, 5, 63.75f, 0, 0, 63.75f, 0.5f, 0.625f},
        {"character -1 immune", R::NonPlayerCharacter, 2, -1.0f, 0, 0, -1.0f, 1.0f, 0.0f},
        {"character near -1 immune", R::NonPlayerCharacter, 2, -1.000005f, 0, 0, -1.0f, 1.0f, 0.0f},
        {"character -1.5 is 0", R::NonPlayerCharacter, 2, -1.5f, 0, 0, 0.0f, 0.0f, 1.0f},
        {"character 1024 the top", R::NonPlayerCharacter, 4, 1024.0f, 0, 0, 1024.0f, 1.0f, 0.25f},
        {"character 1025 is 0", R::NonPlayerCharacter, 4, 1025.0f, 0, 0, 0.0f, 0.0f, 1.0f},
        {"character a quarter of 1024", R::NonPlayerCharacter, 1, 256.0f, 0, 0, 256.0f, 0.5f, 0.625f},
        {"vehicle a quarter of 512", R::Vehicle, 9, 128.0f, 0, 0, 128.0f, 0.5f, 0.625f},
        {"vehicle 513 is 0", R::Vehicle, 9, 513.0f, 0, 0, 0.0f, 0.0f, 1.0f},
        {"vehicle -1 is 0, only characters are immune", R::Vehicle, 1, -1.0f, 0, 0, 0.0f, 0.0f, 1.0f},
        {"not a number is 0", R::Vehicle, 1, kNaN, 0, 0, 0.0f, 0.0f, 1.0f},
        {"infinite is 0", R::NonPlayerCharacter, 1, std::numeric_limits<float>::infinity(), 0, 0, 0.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        R record(nullptr, c.record);
        // True even for a value out of range, which is stored as 0: the result tells that kind and
        // zone were accepted, not that the value was kept.
        EXPECT_TRUE(record.SetResistance(c.kind, c.value, c.zone));
        EXPECT_FLOAT_EQ(record.GetResistance(c.kind, c.readZone), c.raw);
        EXPECT_FLOAT_EQ(record.GetEffective(c.kind, c.readZone), c.effective);
        EXPECT_FLOAT_EQ(record.GetDamageFactor(c.kind, c.readZone), c.factor);
        for (BYTE other = 0; other < R::DamageKinds; ++other) {
            if (other == c.kind) continue;
            EXPECT_EQ(record.GetResistance(other, c.readZone), 0.0f) << "kind " << int(other);
        }
    }
}

TEST(ResistanceRecord, KindsAboveNineAndZonesAboveThreeAreRefused) {
    R local(nullptr, R::LocalPlayer);
    EXPECT_FALSE(local.SetResistance(10, 100.0f, 0));
    EXPECT_FALSE(local.SetResistance(1, 100.0f, 4)) << "no such zone: nothing stored is no success";
    // The loop ends on the all-zones reading, so a write that reached just one zone would show
    // there too.
    for (BYTE zone = 0; zone <= R::ZoneAll; ++zone) EXPECT_EQ(local.GetResistance(1, zone), 0.0f);
    // An unknown kind counts as unprotected: the factor is 1 and the damage passes whole.
    EXPECT_EQ(local.GetDamageFactor(10, 0), 1.0f);
    EXPECT_EQ(local.AbsorbDamage(10, 30.0f, 3), 30.0f) << "no resistance to a kind it does not know";

    R character(nullptr, R::NonPlayerCharacter);
    EXPECT_TRUE(character.SetResistance(1, 100.0f, 9)) << "one set: the zone does not count";
    EXPECT_EQ(character.GetResistance(1, 2), 100.0f);
    // A record number that names none of the kinds falls back to the remote player's.
    R unknown(nullptr, 7);
    EXPECT_EQ(unknown.GetKind(), R::RemotePlayer);
}

// Wear comes first and the factor is taken from what is left: a remote player's 255 loses 100 x
// 0.05 = 5, and the damage is then reduced with 250. A heal is a negative amount; it is scaled by
// the same factor but skips the wear, which would otherwise raise the resistance.
TEST(ResistanceRecord, AbsorbingWearsCharactersAndVehiclesButNeverThroughAHeal) {
    struct Case {
        const char* name;
        WORD record;
        float value, amount;
        float rawAfter, through;
    } const cases[] = {
        // The worn value counts already: 100 - 40 x 0.05.
        {"vehicle 100 absorbing 40", R::Vehicle, 100.0f, 40.0f, 98.0f,
         40.0f * (1.0f - 0.75f * std::sqrt(98.0f / 512.0f))},
        {"character immune: nothing, no wear", R::NonPlayerCharacter, -1.0f, 40.0f, -1.0f, 0.0f},
        {"character healed: no wear", R::NonPlayerCharacter, 256.0f, -10.0f, 256.0f, -10.0f * 0.625f},
        {"vehicle healed: no wear", R::Vehicle, 128.0f, -100.0f, 128.0f, -100.0f * 0.625f},
        {"character worn onto -1 stops at 0", R::NonPlayerCharacter, 1.0f, 40.0f, 0.0f, 40.0f},
        {"character worn through", R::NonPlayerCharacter, 10.0f, 1000.0f, 0.0f, 1000.0f},
        {"remote player's set wears too", R::RemotePlayer, 255.0f, 100.0f, 250.0f,
         100.0f * (1.0f - 0.75f * std::sqrt(250.0f / 255.0f))},
        {"local player's zones never wear", R::LocalPlayer, 255.0f, 100.0f, 255.0f, 25.0f},
        {"nothing wears nothing", R::Vehicle, 100.0f, 0.0f, 100.0f, 0.0f},
        {"no value, nothing to wear", R::Vehicle, 0.0f, 40.0f, 0.0f, 40.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        R record(nullptr, c.record);
        ASSERT_TRUE(record.SetResistance(3, c.value, R::ZoneAll));
        EXPECT_FLOAT_EQ(record.AbsorbDamage(3, c.amount, R::ZoneAll), c.through);
        // A character's 1 - 40 x 0.05 is exactly -1, the value that means immune, so the wear has
        // to stop at 0 or a worn-out character would become invulnerable.
        EXPECT_FLOAT_EQ(record.GetResistance(3, R::ZoneAll), c.rawAfter);
    }

    // Not a number neither wears nor wipes the value.
    R vehicle(nullptr, R::Vehicle);
    vehicle.SetResistance(1, 200.0f, R::ZoneAll);
    vehicle.AbsorbDamage(1, kNaN, R::ZoneAll);
    EXPECT_EQ(vehicle.GetResistance(1, R::ZoneAll), 200.0f);
    // Step by step a heal among hits keeps what the hits left.
    vehicle.AbsorbDamage(1, 100.0f, R::ZoneAll);
    // Leaves 195 as it is. Were the heal worn with its sign, it would add 2.5 and the last line
    // would read 192.5.
    vehicle.AbsorbDamage(1, -50.0f, R::ZoneAll);
    vehicle.AbsorbDamage(1, 100.0f, R::ZoneAll);
    EXPECT_FLOAT_EQ(vehicle.GetResistance(1, R::ZoneAll), 190.0f);
}

// The x values noted here agree with four times the first stat plus 0.016 times the second: 256 +
// 256 = 512, then 1024 + 512 = 1536, then 2048 + 0.
TEST(ResistanceRecord, TheDefaultSetsComeFromTheOwnersTwoStats) {
    R character(nullptr, R::NonPlayerCharacter);
    // Kinds 0 and 9 are filled beforehand to show that a character's defaults leave them alone.
    character.SetResistance(0, 50.0f, R::ZoneAll);
    character.SetResistance(9, 60.0f, R::ZoneAll);
    EXPECT_TRUE(character.SetNpcDefaults(64, 16000));  // x = 512
    // Kinds 1 to 6 are 0.6, 0.55, 0.35, 0.45, 0.45 and 0.25 of x.
    const float npc[R::DamageKinds] = {50.0f, 307.2f, 281.6f, 179.2f, 230.4f, 230.4f, 128.0f, 0.0f, 0.0f, 60.0f};
    for (BYTE kind = 0; kind < R::DamageKinds; ++kind) EXPECT_FLOAT_EQ(character.GetResistance(kind, 3), npc[kind]) << int(kind);

    R vehicle(nullptr, R::Vehicle);
    vehicle.SetResistance(7, 20.0f, R::ZoneAll);
    EXPECT_TRUE(vehicle.SetVehicleDefaults(8000, 16000));  // c = 512
    // Here kind 9 has a default too, 0.2 of c, while kind 7 keeps its 20. Kinds 1 to 6 are 1, 0.6,
    // 0.45, 0.35, 0.35 and 0.6 of c.
    const float car[R::DamageKinds] = {0.0f, 512.0f, 307.2f, 230.4f, 179.2f, 179.2f, 307.2f, 20.0f, 0.0f, 102.4f};
    for (BYTE kind = 0; kind < R::DamageKinds; ++kind) EXPECT_FLOAT_EQ(vehicle.GetResistance(kind, 3), car[kind]) << int(kind);
    EXPECT_FLOAT_EQ(vehicle.GetDamageFactor(1, 3), 0.25f);

    // A stronger character's force resistance runs past the range and is stored as 0.
    EXPECT_TRUE(character.SetNpcDefaults(256, 32000));  // x = 1536: 0.6 x = 921.6 fits, ...
    EXPECT_FLOAT_EQ(character.GetResistance(1, 3), 921.6f);
    // The call still succeeds: a default goes through the same range rule as a written value, and
    // 1228.8 is above the character's top of 1024.
    EXPECT_TRUE(character.SetNpcDefaults(512, 0));  // x = 2048: 1228.8 does not
    EXPECT_EQ(character.GetResistance(1, 3), 0.0f);
}

// The absorption and wear the login server's settings give each record kind.
class ResistanceSettings : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SetSearchFolders({}));
        ASSERT_TRUE(SetBaseFolder(logs.path().string()));
        // The other definition files get no rows, so the database can be built with the gameplay
        // settings alone filled in.
        testfiles::WriteHeaderOnlyDefinitions(logs / "definitions");
    }
    void TearDown() override { Def::DestroyDatabase(); }
    // Replaces the whole database, so pointers to settings found before the call must not be used
    // after it. Records in these tests are made after it.
    void Settings(const std::string& rows) {
        Def::DestroyDatabase();
        testfiles::WriteFile(logs / "definitions" / "GameplaySettings.csv", "EntryId,Enabled,Name,Value\n" + rows);
        ASSERT_NO_THROW(Def::CreateDatabase());
    }
    testfiles::LogFolder logs;
};

// Rows 45, 46 and 47 hold the absorption of the local player, characters and vehicles; 48 and 49
// hold the wear of characters and vehicles. Neither the remote player's values nor the local
// player's wear change with them.
TEST_F(ResistanceSettings, EachKindReadsItsOwnAndMissingRowsKeepTheDefaults) {
    Settings("45,1,\"a\",0.5\n46,1,\"b\",0.6\n47,1,\"c\",0.4\n48,1,\"d\",0.1\n49,1,\"e\",0.2\n");
    struct {
        WORD record;
        float absorption, wear;
    } const cases[] = {{R::RemotePlayer, 0.75f, 0.05f},
                       {R::LocalPlayer, 0.5f, 0.05f},
                       {R::NonPlayerCharacter, 0.6f, 0.1f},
                       {R::Vehicle, 0.4f, 0.2f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        R record(nullptr, c.record);
        EXPECT_FLOAT_EQ(record.GetAbsorption(), c.absorption);
        EXPECT_FLOAT_EQ(record.GetWearFactor(), c.wear);
        // At the top of each range the effective value is 1, so the factor is exactly one minus
        // the absorption.
        const float top = c.record == R::LocalPlayer ? 255.0f : c.record == R::NonPlayerCharacter ? 1024.0f : 512.0f;
        record.SetResistance(1, top, R::ZoneAll);
        EXPECT_FLOAT_EQ(record.GetDamageFactor(1, R::ZoneAll), 1.0f - c.absorption) << "the most it takes off";
    }
    Settings("45,1,\"a\",0.5\n");
    R character(nullptr, R::NonPlayerCharacter);
    EXPECT_FLOAT_EQ(character.GetAbsorption(), 0.75f);
    EXPECT_FLOAT_EQ(character.GetWearFactor(), 0.05f);
}

TEST_F(ResistanceSettings, AbsorptionOutsideZeroToOneAndNegativeWearAreClamped) {
    Settings("45,1,\"a\",1.5\n46,1,\"b\",-0.5\n47,1,\"c\",2\n48,1,\"d\",-1\n49,1,\"e\",-0.2\n");
    R local(nullptr, R::LocalPlayer);
    EXPECT_EQ(local.GetAbsorption(), 1.0f);
    local.SetResistance(1, 255.0f, R::ZoneAll);
    // With 1.5 taken as written the factor would be -0.5 and 100 damage would come out as -50.
    EXPECT_EQ(local.AbsorbDamage(1, 100.0f, R::ZoneAll), 0.0f) << "all of it taken, never a heal";

    R character(nullptr, R::NonPlayerCharacter);
    EXPECT_EQ(character.GetAbsorption(), 0.0f);
    EXPECT_EQ(character.GetWearFactor(), 0.0f);
    character.SetResistance(2, 1000.0f, R::ZoneAll);
    // Unclamped, the -0.5 would turn 100 damage into about 149.
    EXPECT_EQ(character.AbsorbDamage(2, 100.0f, R::ZoneAll), 100.0f) << "never more than came";
    EXPECT_EQ(character.GetResistance(2, R::ZoneAll), 1000.0f) << "a negative wear raises nothing";

    R vehicle(nullptr, R::Vehicle);
    EXPECT_EQ(vehicle.GetWearFactor(), 0.0f);
    vehicle.SetResistance(9, 500.0f, R::ZoneAll);
    // A wear of -0.2 would add 20 on the first hit, and 520 is past the vehicle's 512, so the
    // store would drop it to 0.
    for (int i = 0; i < 10; ++i) vehicle.AbsorbDamage(9, 100.0f, R::ZoneAll);
    EXPECT_EQ(vehicle.GetResistance(9, R::ZoneAll), 500.0f) << "not raised out of its range and wiped";

    // What the server's overrides write, when it is not a number at all: the defaults.
    const Def::GameplaySetting* absorption = FindGameplaySettingDef(46);
    const Def::GameplaySetting* wear = FindGameplaySettingDef(48);
    ASSERT_TRUE(absorption && wear);
    // Set in the loaded database, past the file. A finite value out of range is clamped, but one
    // that is not finite has no nearest bound to go to and gives way to the default, for the
    // wear's infinity as well.
    Def::SetGameplaySettingValue(*absorption, kNaN);
    Def::SetGameplaySettingValue(*wear, std::numeric_limits<float>::infinity());
    R overridden(nullptr, R::NonPlayerCharacter);
    EXPECT_EQ(overridden.GetAbsorption(), R::DefaultAbsorption);
    EXPECT_EQ(overridden.GetWearFactor(), R::DefaultWearFactor);
}

}  // namespace resistanceinfo_test
