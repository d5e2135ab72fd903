// The faction rule of kills and harms on records over small tables of their own: own
// faction 1, a hostile (2), a neutral (3) and a friendly (4) victim faction, one that
// does not count (5), and a world of each zone class (1-6), one without faction rules
// (7, class -1) and one of class 1 without zone rules (8, flag 0x400).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/worldactor/charsys/rulesfixture.h"
#include "tests/worldactor/charsys/worldhostfixture.h"
#include "worldactor/charsys/charfactionactions.h"
#include "worldactor/charsys/charfactions.h"
#include "worldactor/charsys/listcommands.h"

namespace charfactionactionstest {

using charsystest::Role;
using worldhosttest::TheWorldHost;

constexpr std::int32_t Own = 1, HostileF = 2, NeutralF = 3, FriendlyF = 4, Uncounted = 5;
constexpr std::int32_t NoRulesWorld = 7, FreeWorld = 8;

// Faction values are stored in a scale of their own. The tests compare levels, the unit the delta
// tables are written in.
float Level(float stored) { return charfactions::LevelOfValue(stored); }

class FactionActions : public rulestest::Fixture {
protected:
    void SetUp() override {
        rulestest::Fixture::SetUp();
        std::string factions = "EntryId,Enabled,Name,StartValue,Affected\n";
        // Faction 5 is enabled like the others; only its Affected column of 0 takes it out of the
        // rule.
        for (int f = 1; f <= 5; ++f) factions += std::to_string(f) + ",1,F" + std::to_string(f) + ",0," + (f == 5 ? "0" : "1") + "\n";
        testfiles::WriteFile(logs / "definitions" / "Factions.csv", factions);
        // The standing of faction f with the own faction is entry 1 of group f.
        const std::array<int, 6> withOwn{0, 600, -600, 0, 600, -600};
        std::string standings = "EntryId,Enabled,OtherFactionId,Standing\n";
        // Group f holds the entries 0 to f, so each pair is stored once, in the group of the
        // higher faction. Only the entry for faction 1 is not zero: 600 friendly, -600 hostile.
        for (int f = 1; f <= 5; ++f)
            for (int o = 0; o <= f; ++o)
                standings += std::to_string(f) + ",1," + std::to_string(o) + "," + std::to_string(o == 1 ? withOwn[f] : 0) + "\n";
        testfiles::WriteFile(logs / "definitions" / "FactionStandings.csv", standings);
        std::vector<testfiles::DefinitionRow> worlds;
        // World id and zone class are the same number for 1 to 6, so a test picks a class by
        // naming the world.
        for (int z = 1; z <= 6; ++z) worlds.push_back({{"EntryId", std::to_string(z)}, {"Type", std::to_string(z)}});
        worlds.push_back({{"EntryId", std::to_string(NoRulesWorld)}, {"Type", "-1"}});
        worlds.push_back({{"EntryId", std::to_string(FreeWorld)}, {"Type", "1"}, {"Flags", "1024"}});
        Write("WorldInfo.csv", worlds);
        // The host is shared between tests, so it is cleared here and again in TearDown; otherwise
        // an answer or a recorded call would carry over.
        TheWorldHost().Reset();
        context.host = &TheWorldHost();
        InWorld(1);
        Fresh(Role::Server);
    }
    void TearDown() override {
        // The records go before the host is detached and before the base fixture takes down what
        // they were built on.
        record.reset();
        player.reset();
        context.host = nullptr;
        TheWorldHost().Reset();
        rulestest::Fixture::TearDown();
    }
    // Values add up from kill to kill, so a test that wants plain deltas calls this again. The own
    // faction has to be set each time because Make builds a new record.
    void Fresh(Role role) {
        Make(role);
        record->EnsureFactionValues();
        ASSERT_EQ(record->factionValueCount, 5);
        record->factionId = Own;
    }
    // The world manager names this world (message 10105).
    void InWorld(std::int32_t id) {
        // The id is captured by value, since the answer is called long after InWorld has returned.
        // Other messages succeed without data, and a wrong size fails, which reads as no world.
        TheWorldHost().answer = [id](std::uint32_t code, std::uint32_t size, void* data) {
            if (code != charfactionactions::MsgWorldId) return true;
            if (size != 4) return false;
            std::memcpy(data, &id, 4);
            return true;
        };
    }
    // A kill of the faction's member with the victim value, in the world.
    void Kill(std::int32_t faction, std::int16_t value, std::int32_t world) {
        InWorld(world);
        const Def::WorldInfo* row = FindWorldInfoDef(world);
        // The rule gets the world's flags from its caller but its class from the world the host
        // names, so both have to come from the same id. A world without a row passes 0.
        record->ProcessFractionAction(1, faction, value, 0, 0, row ? static_cast<std::int32_t>(row->Flags) : 0);
    }
    // Entry 0 is the spirit light; the factions start at 1.
    float Shown(std::int32_t faction) const { return Level(record->factionValues[static_cast<std::size_t>(faction)]); }
};

TEST_F(FactionActions, AHostileVictimInAClassOneZoneRaisesTheOwnFactionAndCostsNoSpiritLight) {
    Kill(HostileF, 0, 1);
    EXPECT_NEAR(Shown(Own), 4.0f, 1e-4f);
    EXPECT_FLOAT_EQ(record->factionValues[HostileF], 0.0f);
    EXPECT_FLOAT_EQ(record->factionValues[0], 0.0f);
}

TEST_F(FactionActions, AFriendlyVictimInAClassFourZoneCostsSixteenPointsOfSpiritLight) {
    Kill(FriendlyF, 0, 4);
    EXPECT_NEAR(Shown(0), -16.0f, 1e-4f) << "F - a = 0, so H = 2 and -8 x 2";
    EXPECT_NEAR(Shown(FriendlyF), -16.0f, 1e-4f);
    EXPECT_NEAR(Shown(Own), -16.0f, 1e-4f);
    EXPECT_EQ(record->factionChangeReason[0], charfactionactions::ReasonSpiritLight);
    EXPECT_EQ(record->factionChangeReason[1], 128);
    // The server tells its client every value it wrote.
    EXPECT_EQ(list->OfType({listcommands::SetFractionValue}).size(), 3u);
}

TEST_F(FactionActions, ABadVictimCostsNothingAndKeepsOnlyTheOwnGain) {
    const std::vector<float> before = record->factionValues;
    // A victim value of -40 removes every loss of the kill, and a friendly victim in class 4
    // brings nothing but losses. Gains are kept, as the hostile kill shows.
    Kill(FriendlyF, -40, 4);
    EXPECT_EQ(record->factionValues, before);
    Kill(HostileF, -40, 1);
    EXPECT_NEAR(Shown(Own), 4.0f, 1e-4f) << "the positive own change stays";
    EXPECT_FLOAT_EQ(record->factionValues[0], 0.0f);
    Kill(FriendlyF, -31, 4);
    EXPECT_NEAR(Shown(FriendlyF), -16.0f, 1e-4f) << "-31 is not bad yet";
}

TEST_F(FactionActions, AZoneOfClassMinusOneAWorldWithoutARowAndAFactionThatDoesNotCountChangeNothing) {
    const std::vector<float> before = record->factionValues;
    Kill(FriendlyF, 0, NoRulesWorld);
    Kill(FriendlyF, 0, 99);
    // Class 6 charges for every relation, so here only the faction can be the reason that nothing
    // changes.
    Kill(Uncounted, 0, 6);
    Kill(-1, 0, 6);
    EXPECT_EQ(record->factionValues, before);
    EXPECT_TRUE(list->OfType({listcommands::SetFractionValue}).empty());
}

TEST_F(FactionActions, BothDeltaTablesRowByRow) {
    struct Row {
        std::int8_t victim[3], own[3], light[3];  // hostile, neutral, friendly
    };
    const Row rows[6] = {
        {{0, -8, -32}, {4, 0, -32}, {0, -8, -16}},    {{0, 0, -16}, {0, 0, -16}, {0, 0, -4}},
        {{0, 0, -32}, {4, 0, -32}, {0, -2, -8}},      {{-4, -8, -16}, {-4, -8, -16}, {-2, -2, -8}},
        {{-2, 0, 0}, {2, 0, 0}, {0, 0, 0}},           {{-32, -32, -32}, {-32, -32, -32}, {-8, -8, -16}},
    };
    const std::int32_t victims[3] = {HostileF, NeutralF, FriendlyF};
    for (int z = 1; z <= 6; ++z) {
        for (int rel = 0; rel < 3; ++rel) {
            SCOPED_TRACE(testing::Message() << "class " << z << " relation " << rel);
            const Row& want = rows[z - 1];
            // Both tables are indexed by class - 1 and then by relation: hostile, neutral,
            // friendly.
            EXPECT_EQ(charfactionactions::SympathyDeltas()[z - 1][rel].victim, want.victim[rel]);
            EXPECT_EQ(charfactionactions::SympathyDeltas()[z - 1][rel].own, want.own[rel]);
            EXPECT_EQ(charfactionactions::SpiritLightDeltas()[z - 1][rel], want.light[rel]);
            Fresh(Role::Server);
            Kill(victims[rel], 0, z);
            EXPECT_NEAR(Shown(victims[rel]), want.victim[rel], 1e-4f);
            EXPECT_NEAR(Shown(Own), want.own[rel], 1e-4f);
            // From a spirit light of 0 the cost factor is 2, so each table entry counts double:
            // -16 in class 6 with a friendly victim gives -32.
            EXPECT_NEAR(Shown(0), 2.0f * want.light[rel], 1e-4f);
        }
    }
}

// The flag overrides the zone class. Class 1 would give the own faction 4 and take nothing from
// the victim's; here it is 2 and -2, and friendly or neutral victims change nothing.
TEST_F(FactionActions, AZoneWithoutZoneRulesOnlyMovesAHostileKill) {
    Kill(HostileF, 0, FreeWorld);
    EXPECT_NEAR(Shown(HostileF), -2.0f, 1e-4f);
    EXPECT_NEAR(Shown(Own), 2.0f, 1e-4f);
    EXPECT_FLOAT_EQ(record->factionValues[0], 0.0f);
    Fresh(Role::Server);
    const std::vector<float> before = record->factionValues;
    Kill(FriendlyF, 0, FreeWorld);
    Kill(NeutralF, 0, FreeWorld);
    EXPECT_EQ(record->factionValues, before);
}

TEST_F(FactionActions, GameModeOneCountsEveryZoneAsClassSix) {
    context.renderMode = 1;
    // World 1 has class 1, where a neutral victim costs 8. The -32 and the -8 x 2 = -16 are the
    // class 6 row.
    Kill(NeutralF, 0, 1);
    EXPECT_NEAR(Shown(NeutralF), -32.0f, 1e-4f);
    EXPECT_NEAR(Shown(0), -16.0f, 1e-4f);
    Kill(NeutralF, 0, NoRulesWorld);
    EXPECT_NEAR(Shown(NeutralF), -64.0f, 1e-3f) << "class -1 is not asked in that mode";
    context.renderMode = 0;
}

TEST_F(FactionActions, TheSpiritLightCostShrinksWithDistanceAndStaysInRange) {
    // At 20 the factor is 16 / 20 = 0.8 instead of 2, so the 8 points cost 6.4 and leave 13.6.
    record->factionValues[0] = charfactions::ValueOfLevel(20.0f);
    Kill(NeutralF, 0, 1);
    EXPECT_NEAR(Shown(0), 20.0f - 8.0f * (16.0f / 20.0f), 1e-3f);
    // This is the lower end of the stored range. The spirit light stays there, while the victim's
    // faction still takes its full 32.
    record->factionValues[0] = -1000000.0f;
    Kill(FriendlyF, 0, 6);
    EXPECT_FLOAT_EQ(record->factionValues[0], -1000000.0f);
    EXPECT_FLOAT_EQ(record->factionValues[FriendlyF], -charfactions::ValueOfLevel(32.0f));
}

TEST_F(FactionActions, TheOwnFactionAsVictimLosesOnlyTheOwnShare) {
    // Victim and own share are both -16 in this row. When they name the same faction only one is
    // applied, so the result is not -32.
    Kill(Own, 0, 4);  // the own faction stands friendly with itself
    EXPECT_NEAR(Shown(Own), -16.0f, 1e-4f);
}

TEST_F(FactionActions, TheClientRunsTheCommandWithTheZoneOfItsWorldAndGetsTheSameValues) {
    for (const std::int32_t world : {4, FreeWorld, 1}) {
        SCOPED_TRACE(world);
        Fresh(Role::Server);
        Kill(FriendlyF, 0, world);
        Kill(HostileF, 5, world);
        // A copy is needed, because the client's Fresh below replaces the record.
        const std::vector<float> server = record->factionValues;
        EXPECT_TRUE(list->OfType({listcommands::FractionAction}).empty()) << "the server sends the values themselves";

        Fresh(Role::Client);
        InWorld(world);
        // Cleared so that the count below holds only the client's own questions, one for each
        // command.
        TheWorldHost().calls.clear();
        for (const auto& [faction, value] : {std::pair{FriendlyF, 0}, std::pair{HostileF, 5}}) {
            // The command carries the action, the faction and the victim value but no world, so
            // the client has to ask its host for the zone.
            const std::uint8_t fields[] = {1, static_cast<std::uint8_t>(faction), static_cast<std::uint8_t>(value), 0, 0, 0};
            ASSERT_TRUE(charcmdtest::ApplyFields(*record, listcommands::FractionAction, fields, sizeof fields));
        }
        EXPECT_EQ(TheWorldHost().With(charfactionactions::MsgWorldId).size(), 2u);
        ASSERT_EQ(record->factionValues.size(), server.size());
        for (std::size_t i = 0; i < server.size(); ++i) EXPECT_FLOAT_EQ(record->factionValues[i], server[i]) << i;
    }
    // The authority's record does not run the client's half.
    Fresh(Role::Server);
    // The last world was 1, where a friendly victim would cost 32, so the unchanged 0 shows that
    // the call did nothing.
    record->ApplyFractionAction(1, FriendlyF, 0);
    EXPECT_FLOAT_EQ(record->factionValues[FriendlyF], 0.0f);
}

TEST_F(FactionActions, AnUnansweredWorldIdNamesNoWorld) {
    // A failed answer gives id 0, which has no row, so the client's command ends without touching
    // a value.
    TheWorldHost().answer = [](std::uint32_t, std::uint32_t, void*) { return false; };
    EXPECT_EQ(record->AskWorldId(), 0);
    Fresh(Role::Client);
    record->ApplyFractionAction(1, FriendlyF, 0);
    EXPECT_FLOAT_EQ(record->factionValues[FriendlyF], 0.0f);
}

TEST_F(FactionActions, ActionFourMakesTheFactionTheOwn) {
    record->ProcessFractionAction(4, NeutralF, 0, 0, 0, 0);
    EXPECT_EQ(record->factionId, NeutralF);
    // An index outside the faction table leaves the own faction as it was.
    record->ProcessFractionAction(4, 40, 0, 0, 0, 0);
    EXPECT_EQ(record->factionId, NeutralF) << "no faction of that index";
}

TEST_F(FactionActions, AKillRecordReachesTheRuleWithItsWorld) {
    charfactions::KILLRECORD r;
    r.hasVictim = true;
    r.charId = 9;
    r.faction = FriendlyF;
    // The kill record holds no world. ApplyKillConsequence takes it from the host, and class 4
    // with a friendly victim gives the -16.
    InWorld(4);
    record->ApplyKillConsequence(r);
    EXPECT_NEAR(Shown(FriendlyF), -16.0f, 1e-4f);
}

}  // namespace charfactionactionstest
