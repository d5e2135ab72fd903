// Faction consequences, mission outcomes, the faction drift and the effect list on the
// installed sample's record, in the server's role with a recording command list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/support/charcommands.h"
#include "tests/support/recordinghost.h"
#include "tests/worldactor/charsys/charsysfixture.h"
#include "tests/worldactor/charsys/stubmission.h"
#include "worldactor/charsys/baseitemdata.h"
#include "worldactor/charsys/charfactions.h"
#include "worldactor/charsys/cs_tempeffect.h"
#include "worldactor/charsys/csmission.h"

namespace {

using charsystest::Role;

using missionstub::StubMission;

// Each test gets a server-role record whose own character id is 5, with every standing at zero and
// a command list that records what the record would tell its client. Tests call the record's
// methods directly or through ReceiveLocalMessage, then read the standings and the recorded
// commands.
class Factions : public charsystest::SampleRecord {
protected:
    void SetUp() override {
        SampleRecord::SetUp();
        record = Make(Role::Server);
        Neutral(*record);
        // The tap is constructed on the finished record, so it has to follow Make.
        list = std::make_unique<charcmdtest::COMMANDTAP>(*record);
        record->charId = 5;
        // Tests index factions 0 to 3 directly, and Value does no bounds check, so a smaller table
        // has to stop the test here.
        ASSERT_GE(record->factionValueCount, 4);
    }
    // The rules below start from neutral standings, as both sides know them.
    static void Neutral(FULLCHARSYSTEM& r) {
        std::fill(r.factionValues.begin(), r.factionValues.end(), 0.0f);
        // Copied after the fill, so both vectors have the same length and the same zeros.
        r.factionReference = r.factionValues;
    }
    // The missions in the list are usually locals of a test body that has already returned when
    // this runs, so the list is emptied without following its pointers, and before the record is
    // destroyed.
    void TearDown() override {
        // The stubs are the test's, not the record's.
        record->missions.clear();
        // The record goes before the base TearDown, because it was built on what the base fixture
        // set up.
        record.reset();
        SampleRecord::TearDown();
    }
    // Builds the kill of a victim by character 9. The record's own id is 5, so the kill counts as
    // another character's until a test overwrites charId. The change is the victim's own value,
    // which decides whether it counts as a bad victim.
    charfactions::KILLRECORD Kill(std::int32_t faction, std::int16_t change, std::uint32_t flags = 0) {
        charfactions::KILLRECORD r;
        r.hasVictim = true;
        r.victimId = 0x1234;
        r.victimFlags = flags;
        r.charId = 9;
        r.faction = faction;
        r.change = change;
        return r;
    }
    // The index must lie inside the table; nothing is checked here.
    float Value(std::int32_t i) const { return record->factionValues[static_cast<std::size_t>(i)]; }
    std::unique_ptr<FULLCHARSYSTEM> record;
    std::unique_ptr<charcmdtest::COMMANDTAP> list;
};

// The cases pin both edges of the shifted range: 4006 and 5999 lose 2000 and give 2006 and 3999,
// while 4000 stays as it is. Worlds 1819, 1810 and 1846 have zones of their own, but the
// neighbouring 1809 does not.
TEST_F(Factions, WorldsMapToTheirZones) {
    struct Case {
        std::int32_t world, zone;
    } cases[] = {{1819, 2006}, {1810, 2071}, {1846, 2056}, {2001, 2001}, {3999, 3999},
                 {4006, 2006}, {5999, 3999}, {4000, 4000}, {1809, 1809}, {0, 0}};
    for (const Case& c : cases) EXPECT_EQ(charfactions::ZoneOfWorld(c.world), c.zone) << c.world;
}

TEST_F(Factions, AKillInAnOutpostZoneChangesASixteenth) {
    // Game mode 1 counts every zone as class 6: a victim that is not bad costs 32 shown
    // points of its faction; -50 is a bad victim, a sixteenth of it (-3) is not.
    context.renderMode = 1;
    auto r = Kill(2, -50);
    record->ApplyKillInWorld(r, 1819);  // zone 2006, an outpost of the sample
    // Standings are stored on a square scale, as other tests here show with level 5 at 2500 and
    // level 7 at 4900. The loss is therefore compared through ValueOfLevel and not as a plain 32.
    EXPECT_FLOAT_EQ(Value(2), -charfactions::ValueOfLevel(32.0f));
    EXPECT_FALSE(list->OfType({listcommands::SetFractionValue}).empty());

    // Faction 3 is still at zero at this point, so any effect of the flagged victim would show in
    // its value.
    auto guarded = Kill(3, -50, 0x40);
    record->ApplyKillInWorld(guarded, 1819);
    EXPECT_FLOAT_EQ(Value(3), 0.0f) << "a victim with flag 0x40 changes nothing there";

    // World 1 is no outpost, so -50 is not divided by 16 and the same victim that cost points
    // above now costs none.
    auto outside = Kill(3, -50);
    record->ApplyKillInWorld(outside, 1);
    EXPECT_FLOAT_EQ(Value(3), 0.0f) << "outside an outpost the victim value stays whole: a bad victim";
    context.renderMode = 0;
}

// An index past the table is clamped and written back into the caller's kill record, here from 200
// to the last faction. A negative index is not clamped to 0 but ignored.
TEST_F(Factions, AKillFactionIndexAboveTheTableIsTheLastAndANegativeOneNothing) {
    context.renderMode = 1;
    const std::int32_t last = record->factionValueCount - 1;
    auto r = Kill(200, 40);
    record->ApplyKillInWorld(r, 1);
    EXPECT_EQ(r.faction, last);
    EXPECT_FLOAT_EQ(Value(last), -charfactions::ValueOfLevel(32.0f));
    // The table must keep its size; an index past the end may not make it grow.
    EXPECT_EQ(record->factionValues.size(), static_cast<std::size_t>(record->factionValueCount));

    // The whole table is compared, since a negative index could have hit an entry other than the
    // one a test would think to look at.
    const std::vector<float> before = record->factionValues;
    auto negative = Kill(-3, 40);
    record->ApplyKillInWorld(negative, 1);
    EXPECT_EQ(record->factionValues, before);
    context.renderMode = 0;
}

// Both missions hear of the kill as event 1, including the one listed first that does not claim
// it. A single claim is enough to leave the faction alone.
TEST_F(Factions, AMissionClaimingTheKillSkipsTheFactionChange) {
    StubMission claims(1, true);
    StubMission other(1, false);
    record->missions = {&other, &claims};
    auto r = Kill(2, -50);
    record->ApplyKillInWorld(r, 1);
    EXPECT_EQ(other.events, std::vector<std::int32_t>{1});
    EXPECT_EQ(claims.events, std::vector<std::int32_t>{1});
    EXPECT_FLOAT_EQ(Value(2), 0.0f);
}

TEST_F(Factions, OwnKillsAClientAndAMissingVictimChangeNothing) {
    auto own = Kill(2, -50);
    // The killer's id now equals the record's id, which is the only difference from an ordinary
    // kill.
    own.charId = record->charId;
    record->ApplyKillInWorld(own, 1);
    auto noVictim = Kill(2, -50);
    noVictim.hasVictim = false;
    record->ApplyKillInWorld(noVictim, 1);
    EXPECT_FLOAT_EQ(Value(2), 0.0f);
    // A client's record gets a kill that passes the two checks above, so only its role is left to
    // stop the change.
    auto client = Make(Role::Client);
    Neutral(*client);
    auto r = Kill(2, -50);
    client->ApplyKillInWorld(r, 1);
    EXPECT_FLOAT_EQ(client->factionValues[2], 0.0f);
}

// The message carries the killer's id at 12, the faction at 20 and the victim's 16-bit change at
// 24. The faction is both input and output: 1000 lies past the table, so the clamped index comes
// back in the same four bytes.
TEST_F(Factions, AKillRecordMessageIsReadAndItsIndexWrittenBack) {
    std::uint8_t block[32] = {};
    block[0] = 132;
    block[2] = 1;
    const std::int32_t charIdOther = 9, faction = 1000;
    const std::int16_t change = 30;
    std::memcpy(block + 12, &charIdOther, 4);
    std::memcpy(block + 20, &faction, 4);
    std::memcpy(block + 24, &change, 2);
    EXPECT_TRUE(record->ReceiveLocalMessage(132, sizeof block, block));
    std::int32_t back = 0;
    std::memcpy(&back, block + 20, 4);
    EXPECT_EQ(back, record->factionValueCount - 1);
    // The block needs its full 32 bytes; one byte less is refused before anything is applied.
    EXPECT_FALSE(record->ReceiveLocalMessage(132, 31, block)) << "a short record is refused";
}

// A reward of 1000 is taken from the money, stopping at 0: 300 becomes 0 and not -700, while 5000
// becomes 4000. The standing falls by 2 in stored value, not by two levels as a success would
// raise it.
TEST_F(Factions, AFailedMissionTakesMoneyButNeverGivesIt) {
    StubMission m(2);  // MoneyReward 1000, SympathyReward 2, faction 3
    record->money = 300;
    record->ApplyMissionFailure(&m);
    EXPECT_EQ(record->money, 0);
    ASSERT_EQ(list->OfType({listcommands::SetMoney}).size(), 1u);
    EXPECT_FLOAT_EQ(Value(3), -2.0f);
    EXPECT_EQ(record->factionChangeReason[0], charfactions::ReasonMissionFailure);
    // ReasonByte centres its scale on 128, so the sympathy amount of 2 is stored as 130.
    EXPECT_EQ(record->factionChangeReason[1], 130);

    // Calling the method again for the same mission takes the money again. It keeps no note of
    // missions it has handled; UpdateMissions makes an outcome happen once by removing the mission
    // from the list.
    record->money = 5000;
    record->ApplyMissionFailure(&m);
    EXPECT_EQ(record->money, 4000);
}

// The reward of 2 is added to the level and not to the stored value: 2500 is level 5, and level 7
// is stored as 4900. Faction 0, the karma, rises by a third of the reward, so 2/3 of a level from
// zero, but by a full level when it is far below zero.
TEST_F(Factions, ACompletedMissionRaisesTheFactionLevelAndKarma) {
    StubMission m(2);
    record->factionValues[3] = 2500.0f;  // level 5
    record->factionValues[0] = -200000.0f;  // level -44.7
    record->ApplyMissionSuccess(&m);
    EXPECT_NEAR(Value(3), 4900.0f, 0.5f);
    EXPECT_NEAR(charfactions::LevelOfValue(Value(0)), charfactions::LevelOfValue(-200000.0f) + 1.0f, 1e-3f)
        << "2/3 is below one level, and far down the karma rises by a whole one";
    EXPECT_EQ(record->factionChangeReason[0], charfactions::ReasonDrift);

    // From zero the smaller step applies, so this shows the 2/3 that the case above replaced by 1.
    record->factionValues[0] = 0.0f;
    record->ApplyMissionSuccess(&m);
    EXPECT_NEAR(charfactions::LevelOfValue(Value(0)), 2.0f / 3.0f, 1e-3f);
}

// State 3 ends a mission as failed and state 4 as succeeded; the stub whose state is not set stays
// in the list. The ended missions stand on both sides of the running one, so removing entries
// while walking the list must not skip any.
TEST_F(Factions, EndedMissionsHaveTheirOutcomeOnceAndLeaveTheList) {
    StubMission failed(2), succeeded(2), running(2);
    failed.state = 3;
    succeeded.state = 4;
    record->missions = {&failed, &running, &succeeded};
    record->money = 5000;
    record->factionValues[3] = 2500.0f;
    record->UpdateMissions();
    // Only the failure moves the money, 5000 - 1000. The success adds none here.
    EXPECT_EQ(record->money, 4000);
    // The order of the list shows in the result. Failing first gives 2498, which is level 4.998,
    // and two levels more are stored as about 4897.2. Succeeding first would give 4900 - 2 = 4898,
    // outside the tolerance of 0.5.
    EXPECT_NEAR(Value(3), charfactions::ValueOfLevel(charfactions::LevelOfValue(2498.0f) + 2.0f), 0.5f)
        << "failed (-2), then two levels up from there";
    ASSERT_EQ(record->missions.size(), 1u);
    EXPECT_EQ(record->missions[0], &running);
    record->UpdateMissions();
    EXPECT_EQ(record->money, 4000) << "once only";
}

// The killed NPC and the mission's outcome go to the client screen through the host's
// receiver, the reward as a float.
TEST_F(Factions, TheClientScreenIsToldOfTheKilledNpcAndTheMissionOutcome) {
    testsupport::RecordingHost& host = testsupport::TheRecordingHost();
    // The recording host is shared between tests, so calls left by an earlier one are dropped
    // first.
    host.calls.clear();
    context.host = &host;
    auto r = Kill(2, -50);
    r.npcId = 4711;
    record->ApplyKillInWorld(r, 1);
    StubMission m(2);
    record->ApplyMissionSuccess(&m);
    // The host is detached before the checks, so that a failing assertion cannot leave the context
    // pointing at it.
    context.host = nullptr;

    std::vector<testsupport::RecordingHost::Bytes> killed, outcome;
    // Other messages may reach the host as well, so the two of interest are picked by id and then
    // counted.
    for (const auto& call : host.calls) {
        if (call.id == 8002) killed.push_back(call.block);
        if (call.id == 6013) outcome.push_back(call.block);
    }
    ASSERT_EQ(killed.size(), 1u);
    // The notice is three 32-bit values: 1, the character's id and the killed NPC's id.
    ASSERT_EQ(killed[0].size(), 12u);
    std::int32_t notice[3];
    std::memcpy(notice, killed[0].data(), sizeof notice);
    EXPECT_EQ(notice[0], 1);
    EXPECT_EQ(notice[1], 5) << "the own character";
    EXPECT_EQ(notice[2], 4711);
    ASSERT_EQ(outcome.size(), 1u);
    ASSERT_EQ(outcome[0].size(), 16u);
    std::int32_t kind = 0, faction = 0;
    float reward = 0.0f;
    // The block mixes types, so each field is copied by itself: an integer at 0, the reward as a
    // float at 4 and the faction at 8.
    std::memcpy(&kind, outcome[0].data(), 4);
    std::memcpy(&reward, outcome[0].data() + 4, 4);
    std::memcpy(&faction, outcome[0].data() + 8, 4);
    EXPECT_EQ(kind, 31);
    EXPECT_FLOAT_EQ(reward, 2.0f) << "the mission's sympathy reward";
    EXPECT_EQ(faction, 3);
}

// On the server the timer gains 2 per second, so 10 seconds give 20 and nothing happens until it
// reaches 30. Each step then raises a standing towards its limit without passing it, and leaves a
// standing that is already above the limit alone.
TEST_F(Factions, FactionDriftOnTheServerAndTheClient) {
    record->factionValues[0] = 998.0f;
    record->factionValues[1] = 9999.0f;
    record->factionValues[2] = 100.0f;
    record->factionValues[3] = 20000.0f;
    record->DriftFactionValues(10.0f);
    EXPECT_FLOAT_EQ(Value(0), 998.0f) << "below 30 nothing happens";
    record->DriftFactionValues(6.0f);  // timer 32 -> 30
    EXPECT_FLOAT_EQ(Value(0), 1000.0f) << "4.5 more, not above the limit";
    EXPECT_FLOAT_EQ(Value(1), 10000.0f);
    // The step is worked out from the timer capped at 30, not from the 32 it had reached: 30 / 20
    // = 1.5. Faction 0 gets three times as much, which its limit of 1000 cuts down.
    EXPECT_FLOAT_EQ(Value(2), 101.5f);
    EXPECT_FLOAT_EQ(Value(3), 20000.0f);
    // The timer restarts at zero; the 2 above the threshold are not carried over.
    EXPECT_FLOAT_EQ(record->factionRegenTimer, 0.0f);

    auto client = Make(Role::Client);
    Neutral(*client);
    // Twenty seconds would have passed the threshold on the server, yet a client's timer does not
    // even start.
    client->DriftFactionValues(20.0f);
    EXPECT_FLOAT_EQ(client->factionRegenTimer, 0.0f);
    EXPECT_FLOAT_EQ(client->factionValues[2], 0.0f);
}

// The answer is written into the asker's own block: the build kind at 2, the total time at 4 and
// the time left at 8. The 7 placed at 2 beforehand shows that an idle record writes a 0 there.
TEST_F(Factions, TheBuildStateAnswersAsThePendingTimer) {
    std::uint8_t block[16] = {124, 0, 7};
    ASSERT_TRUE(record->ReceiveLocalMessage(124, sizeof block, block));
    EXPECT_EQ(block[2], 0) << "no build running";
    record->buildType = 3;
    record->buildTimeLeft = 12.5f;
    record->buildDuration = 40.0f;
    ASSERT_TRUE(record->ReceiveLocalMessage(124, sizeof block, block));
    float remaining = 0.0f, total = 0.0f;
    std::memcpy(&total, block + 4, 4);
    std::memcpy(&remaining, block + 8, 4);
    EXPECT_EQ(block[2], 3) << "the build kind";
    EXPECT_FLOAT_EQ(remaining, 12.5f);
    EXPECT_FLOAT_EQ(total, 40.0f);
    EXPECT_FALSE(record->ReceiveLocalMessage(124, 15, block));
}

// Both helpers clamp before they convert, because converting a float that does not fit an integer
// type is undefined in C++. ReasonByte adds 128 and keeps 0 to 255, so 2 gives 130 and 300 gives
// 255; NaN gives 0. Seconds16 cuts the fraction, so 12.9 gives 12.
TEST_F(Factions, ReasonBytesAndDurationsStayInRange) {
    EXPECT_EQ(charfactions::ReasonByte(2.0f), 130);
    EXPECT_EQ(charfactions::ReasonByte(300.0f), 255);
    EXPECT_EQ(charfactions::ReasonByte(-500.0f), 0);
    EXPECT_EQ(charfactions::ReasonByte(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(charfactions::Seconds16(-5.0f), 0);
    EXPECT_EQ(charfactions::Seconds16(1e9f), 65535);
    EXPECT_EQ(charfactions::Seconds16(std::numeric_limits<float>::infinity()), 65535);
    EXPECT_EQ(charfactions::Seconds16(12.9f), 12);
}

// One decoded entry of the effect list, which takes 16 bytes in the record's output.
struct Listed {
    std::uint32_t applier;
    std::uint16_t source, icon;
    std::uint8_t kind;
    std::uint16_t remaining, initial, count;
};

// Reads n entries of 16 bytes each; the buffer must hold them all, as nothing is checked. Byte 9
// of an entry is skipped, because the 16-bit fields go on at 10.
std::vector<Listed> Parse(const std::vector<std::uint8_t>& b, std::int32_t n) {
    std::vector<Listed> out;
    for (std::int32_t i = 0; i < n; ++i) {
        const std::uint8_t* e = b.data() + i * 16;
        Listed l{};
        std::memcpy(&l.applier, e, 4);
        std::memcpy(&l.source, e + 4, 2);
        std::memcpy(&l.icon, e + 6, 2);
        l.kind = e[8];
        std::memcpy(&l.remaining, e + 10, 2);
        std::memcpy(&l.initial, e + 12, 2);
        std::memcpy(&l.count, e + 14, 2);
        out.push_back(l);
    }
    return out;
}

class EffectList : public Factions {
protected:
    // Puts an effect straight into the record's list. Its only entry carries the stat and value
    // from which the listing takes the icon, the merging and the stack count.
    CS_TEMPEFFECT* Add(std::uint8_t kind, float length, std::int16_t source, std::uint16_t stat, float value = 1.0f,
                       std::int32_t caster = 3) {
        auto* effect = new CS_TEMPEFFECT(kind, 1, length, caster, source);
        effect->SetEntry(0, tempeffect::OpAdd, value, stat);
        record->tempEffects.push_back(effect);
        return effect;
    }
};

// Six effects give five entries, and 5 x 16 = 80 bytes used. Kinds 1 and 2 share the icon 4041;
// kind 5 shows its stat as the icon and, for stat 4030, its value as the count. Kind 3 hides its
// source and count, and kind 6 lists 1000 as remaining whatever its length is.
TEST_F(EffectList, KindsInOrderWithTheirIconsAndCounts) {
    Add(1, 30, 120, 5);
    Add(4, 30, 120, 5);  // implants are not listed
    Add(3, 20, 121, 5);
    Add(5, 40, 122, 4030, 7.0f);
    Add(6, 50, 123, 5);
    Add(2, 60, 124, 5);
    std::vector<std::uint8_t> out(50 * 16);
    std::int32_t used = 0;
    const std::int32_t n = record->ListEffectIcons(out.data(), static_cast<std::int32_t>(out.size()), &used);
    ASSERT_EQ(n, 5);
    EXPECT_EQ(used, 80);
    const auto l = Parse(out, n);
    EXPECT_EQ(l[0].kind, 1);
    EXPECT_EQ(l[0].icon, 4041);
    EXPECT_EQ(l[0].source, 120);
    EXPECT_EQ(l[0].remaining, 30);
    EXPECT_EQ(l[0].initial, 30);
    EXPECT_EQ(l[0].count, 1);
    EXPECT_EQ(l[1].kind, 3);
    EXPECT_EQ(l[1].icon, 9999);
    EXPECT_EQ(l[1].source, 0);
    EXPECT_EQ(l[1].count, 0);
    EXPECT_EQ(l[2].icon, 4030);
    EXPECT_EQ(l[2].count, 7) << "the stack of stat 4030";
    EXPECT_EQ(l[3].icon, 4042);
    EXPECT_EQ(l[3].remaining, 1000);
    EXPECT_EQ(l[3].initial, 0);
    EXPECT_EQ(l[4].kind, 2);
    EXPECT_EQ(l[4].icon, 4041);
}

// Entries merge only when source and stat both agree. The merged entry counts two, and takes the
// time left and the applier together from the effect that ends first: 10 seconds from caster 8,
// not 40 from caster 3.
TEST_F(EffectList, SameSourceAndStatMergeKeepingTheShorter) {
    Add(5, 40, 122, 20, 1.0f, 3);
    Add(5, 10, 122, 20, 1.0f, 8);
    Add(5, 5, 122, 21, 1.0f, 9);  // another stat
    std::vector<std::uint8_t> out(50 * 16);
    const std::int32_t n = record->ListEffectIcons(out.data(), static_cast<std::int32_t>(out.size()), nullptr);
    ASSERT_EQ(n, 2);
    const auto l = Parse(out, n);
    EXPECT_EQ(l[0].count, 2);
    EXPECT_EQ(l[0].remaining, 10);
    EXPECT_EQ(l[0].applier, 8u);
    EXPECT_EQ(l[1].count, 1);
}

TEST_F(EffectList, AtMostFiftyAndNoMoreThanTheBufferHolds) {
    // Every effect has a source of its own, so none merge and all 60 compete for the 50 places.
    for (int i = 0; i < 60; ++i) Add(1, 30, static_cast<std::int16_t>(i), 5);
    std::vector<std::uint8_t> out(60 * 16);
    EXPECT_EQ(record->ListEffectIcons(out.data(), static_cast<std::int32_t>(out.size()), nullptr), 50);

    // The buffer has room for three entries and 15 bytes more. Filling it with 0xEE makes a partly
    // written fourth entry visible from byte 48 on.
    std::vector<std::uint8_t> small(3 * 16 + 15, 0xEE);
    std::uint8_t block[24] = {};
    block[0] = 171;
    std::uint8_t* p = small.data();
    // The message holds the address of the output buffer at 8 and its size in bytes at 16; the
    // number of entries comes back at 18.
    std::memcpy(block + 8, &p, sizeof p);
    const std::uint16_t bytes = static_cast<std::uint16_t>(small.size());
    std::memcpy(block + 16, &bytes, 2);
    ASSERT_TRUE(record->ReceiveLocalMessage(171, sizeof block, block));
    std::uint16_t count = 0;
    std::memcpy(&count, block + 18, 2);
    EXPECT_EQ(count, 3);
    for (std::size_t i = 48; i < small.size(); ++i) EXPECT_EQ(small[i], 0xEE) << "the tail is left alone";
}

// The time left is limited to 16 bits: -5 is listed as 0 and 1e12 as 65535. The two sources
// differ, so the effects stay separate entries.
TEST_F(EffectList, ANegativeOrHugeDurationIsListedInRange) {
    Add(1, 30, 1, 5)->SetLength(-5.0f);
    Add(1, 30, 2, 5)->SetLength(1e12f);
    std::vector<std::uint8_t> out(2 * 16);
    ASSERT_EQ(record->ListEffectIcons(out.data(), 32, nullptr), 2);
    const auto l = Parse(out, 2);
    EXPECT_EQ(l[0].remaining, 0);
    EXPECT_EQ(l[1].remaining, 65535);
}

TEST_F(EffectList, DrugPenaltyAndStrength) {
    Add(1, 30, 1, 5)->SetActive(true);
    Add(2, 30, 2, 5)->SetActive(true);
    Add(2, 30, 3, 5)->SetActive(true);
    // The sum covers three active effects, one of kind 1 and two of kind 2.
    EXPECT_FLOAT_EQ(record->DrugEnergyPenalty(), -30.0f);
    CS_TEMPEFFECT* e = Add(5, 30, 4, 5);
    e->SetEffectId(12);
    e->SetStrength(3.0f);
    // The strength only rises: 2 leaves the 3 in place, and 9 replaces it.
    record->RaiseEffectStrength(5, 12, 2.0f);
    EXPECT_FLOAT_EQ(e->GetStrength(), 3.0f);
    record->RaiseEffectStrength(5, 12, 9.0f);
    EXPECT_FLOAT_EQ(e->GetStrength(), 9.0f);
    const float energy = record->drugEnergy;
    // With kind 1 and an id that no effect here was given, the call lowers the drug energy by 20,
    // not by the 1.0 passed.
    record->RaiseEffectStrength(1, 999, 1.0f);
    EXPECT_FLOAT_EQ(record->drugEnergy, energy - 20.0f);
}

// The controller's slot activation (character-system message 24, {u16 0, u32 slot}) on
// the authority: a drug in a quick slot is used, one of its stack, and its effect listed
// under its stat's icon; a weapon becomes the active slot, 255 clears it; a client's
// record leaves it to the server.
TEST_F(EffectList, TheControllersSlotActivationUsesTheDrugAndListsItsEffect) {
    constexpr std::uint16_t stim = 180, pistol = 101;
    CS_BASEITEMDATA* drug = CS_BASEITEMDATA::CreateNewItem(&context, stim, 1.0f, 100.0f, 0);  // one charge
    ASSERT_NE(drug, nullptr);
    drug->SetStackCount(3);
    ASSERT_TRUE(record->PutGearItem(4, drug));
    ASSERT_TRUE(record->PutGearItem(0, CS_BASEITEMDATA::CreateNewItem(&context, pistol, 0.0f, 100.0f, 0)));
    // Sends the slot as 32 bits at offset 4, after the 16-bit zero and two unused bytes.
    auto activate = [&](std::uint32_t slot) {
        std::uint8_t block[8] = {};
        std::memcpy(block + 4, &slot, 4);
        return record->ReceiveLocalMessage(24, sizeof block, block);
    };

    // A gear slot holds one dose; the other two went back to the inventory.
    auto doses = [&] {
        std::int32_t n = record->gear[4] ? record->gear[4]->GetStackCount() : 0;
        for (const auto& entry : record->inventory)
            if (entry.item && entry.item->GetType() == stim) n += entry.item->GetStackCount();
        return n;
    };
    ASSERT_EQ(record->gear[4], drug);
    ASSERT_EQ(doses(), 3);
    activate(4);
    EXPECT_EQ(record->gear[4], nullptr) << "the slot's dose is used up";
    EXPECT_EQ(doses(), 2) << "one of three doses used";
    std::vector<std::uint8_t> out(50 * 16);
    const std::int32_t n = record->ListEffectIcons(out.data(), static_cast<std::int32_t>(out.size()), nullptr);
    ASSERT_EQ(n, 1);
    const auto l = Parse(out, n);
    EXPECT_EQ(l[0].kind, 2) << "the drug row's kind";
    EXPECT_EQ(l[0].icon, 4041) << "a drug shows the drug icon";
    EXPECT_EQ(l[0].remaining, 30);
    EXPECT_EQ(record->activeSlot, charsys::NoActiveSlot) << "a drug is used, not held";

    EXPECT_TRUE(activate(0));
    EXPECT_EQ(record->activeSlot, 0);
    EXPECT_TRUE(activate(255));
    EXPECT_EQ(record->activeSlot, charsys::NoActiveSlot);

    // Four bytes end before the slot number at 4, so the message is refused.
    std::uint8_t shortBlock[4] = {};
    EXPECT_FALSE(record->ReceiveLocalMessage(24, sizeof shortBlock, shortBlock));

    auto client = Make(Role::Client);
    CS_BASEITEMDATA* theirs = CS_BASEITEMDATA::CreateNewItem(&context, stim, 0.0f, 100.0f, 0);
    ASSERT_TRUE(client->PutGearItem(4, theirs));
    // The same message as above, with slot 4 written byte by byte in little-endian order.
    std::uint8_t block[8] = {0, 0, 0, 0, 4, 0, 0, 0};
    EXPECT_FALSE(client->ReceiveLocalMessage(24, sizeof block, block));
    EXPECT_EQ(client->gear[4], theirs) << "the server decides a client's use";
}

}  // namespace
