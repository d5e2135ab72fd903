/*
 * Takes missions from creation to their end over a small installation written to a temporary
 * folder, with a recording host, console and player around them. SetUp loads definitions and texts
 * first, because a mission is built from them. Make creates a mission from a record and Start
 * places its NPCs and sends event 4; events, world replies and Update then move its state. Later
 * tests pass missions through the network record, the character record with its dump file, and a
 * client's message to the server. Missions count references and are let go with Release.
 */
#include "worldactor/charsys/basemission.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/paths.h"
#include "definitions/definitions.h"
#include "definitions/textrscmgr.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "gamebase/gamecalendar.h"
#include "host/hostcontext.h"
#include "host/rscfile.h"
#include "tests/support/definitionfiles.h"
#include "tests/support/loopbacksessions.h"
#include "tests/support/missionhost.h"
#include "tests/support/recordingconsole.h"
#include "tests/support/recordinghost.h"
#include "tests/support/recordingsender.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"
#include "tests/worldactor/charsys/charvaluesfixture.h"
#include "worldactor/charsys/csrandom.h"
#include "worldactor/charsys/fullcharsystem.h"

namespace {

using testfiles::DefinitionRows;
using testsupport::MissionHost;

constexpr std::uint32_t kMissionHourUnits = 360000;  // calendar units in a game hour

// The player a mission reports to: system lines (202) and character messages (108)
// with a report's data copied.
class MissionPlayer : public BASEWORLDACTOR {
public:
    explicit MissionPlayer(HOSTCONTEXT* context) : BASEWORLDACTOR(context) {}
    struct Message {
        std::uint16_t sub = 0;
        std::vector<std::uint8_t> block;
        std::vector<std::uint8_t> payload;  // a report's data
    };
    std::int32_t ProcessMessage(std::uint32_t code, std::int32_t size, void* data) override {
        // The text is a pointer at offset 8 of the block, so 16 bytes are needed before it can be
        // read. A null text is kept as an empty line and still shows up in the count.
        if (code == 202 && size >= 16) {
            const char* text = nullptr;
            std::memcpy(&text, static_cast<std::uint8_t*>(data) + 8, sizeof text);
            lines.emplace_back(text ? text : "");
            return 1;
        }
        if (code == 108 && size >= 2) {
            Message message;
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            std::memcpy(&message.sub, bytes, 2);
            message.block.assign(bytes, bytes + size);
            // A report holds the length of its data at offset 10 and a pointer to it at offset 16.
            // The data is copied here because the stored block keeps just the pointer, which need
            // not outlive the call.
            if (message.sub == 134 && size >= 24) {
                std::uint16_t length = 0;
                const std::uint8_t* payload = nullptr;
                std::memcpy(&length, bytes + 10, 2);
                std::memcpy(&payload, bytes + 16, sizeof payload);
                if (payload) message.payload.assign(payload, payload + length);
            }
            messages.push_back(message);
            return 1;
        }
        return 0;
    }
    // Byte 8 of a report is its kind. The kinds are returned in order of arrival, so tests check
    // the sequence as well as the set.
    std::vector<std::uint8_t> ReportKinds() const {
        std::vector<std::uint8_t> kinds;
        for (const Message& m : messages)
            if (m.sub == 134) kinds.push_back(m.block[8]);
        return kinds;
    }
    std::vector<std::string> lines;
    std::vector<Message> messages;
};

// Missions of a test installation:
//  10 no limit, slot 0 NPC 50, target: kill NPC id 50 three times
//  11 48 hours, slot 0 NPC 51 fixed, target: kill slot 0
//  12 144 hours, slot 0 NPC 50, targets: bring two of item 100, kill slot 0
//  13 no limit, targets naming slots that are not there (type 1 slot 7, type 3 slot 9)
//  14 no limit, slots 0-2 NPCs 50, 52, 50, target: kill slot 2
//  15 no limit, slot 0 NPC 52, targets: family 1 twice, faction 1 once, item 100 once
//  16 no limit, target: kill the source NPC; 17 no limit, target: item 100 for the source
//  18 no limit, six targets: kill NPC id 50 twice (the sixth three times)
//  19 no limit, target: two events of subject 6 with an amount and level 3 or more
class Missions : public ::testing::Test {
protected:
    void SetUp() override {
        // Removes a database left standing by an earlier test. The definition files must then be
        // written, and the base folder set, before CreateDatabase reads them.
        Def::DestroyDatabase();
        const auto definitions = folder.path() / "definitions";
        testfiles::WriteHeaderOnlyDefinitions(definitions);
        // The missions share their rewards and description, 250 money, 70 and 30 experience and
        // text 500, so expected amounts are the same whichever mission a test takes.
        auto base = [](const char* id, const char* limit, const char* flags) {
            return testfiles::DefinitionRow{{"EntryId", id},        {"MissionDescriptionId", "500"},
                                            {"HoursToComplete", limit}, {"Flags", flags},
                                            {"MoneyReward", "250"},  {"ExpReward", "70"},
                                            {"SkillExpReward", "30"}, {"SourceValue", "4"}};
        };
        testfiles::WriteFile(definitions / "MissionBases.csv",
                             DefinitionRows("MissionBases.csv",
                                            {base("10", "-1", "0"), base("11", "48", "1"), base("12", "144", "0"),
                                             base("13", "-1", "0"), base("14", "-1", "0"), base("15", "-1", "0"),
                                             base("16", "-1", "0"), base("17", "-1", "0"), base("18", "-1", "0"),
                                             base("19", "-1", "0")}));
        auto npc = [](const char* id, const char* npcId) {
            return testfiles::DefinitionRow{{"EntryId", id}, {"NpcId", npcId}, {"DialogScript", "talk"},
                                            {"DialogStartState", "3"}};
        };
        // Slots are filled in row order. Mission 14 has four rows, and the one with NpcId 0 takes
        // no slot, so three remain.
        testfiles::WriteFile(definitions / "MissionNpcs.csv",
                             DefinitionRows("MissionNpcs.csv", {npc("10", "50"), npc("11", "51"), npc("12", "50"),
                                                                npc("14", "50"), npc("14", "0"), npc("14", "52"),
                                                                npc("14", "50"), npc("15", "52")}));
        auto target = [](const char* id, const char* type, const char* v1, const char* v2) {
            return testfiles::DefinitionRow{{"EntryId", id}, {"MissionTargetType", type}, {"TargetValue1", v1},
                                            {"TargetValue2", v2}, {"TargetValue3", "0"}};
        };
        // The first value means something different for each type: a slot, an NPC id, a family.
        // For type 2 a negative value names a faction, so -1 in mission 15 is faction 1. In
        // mission 19 the third value of -3 asks for a level of at least 3.
        testfiles::WriteFile(
            definitions / "MissionTargets.csv",
            DefinitionRows("MissionTargets.csv",
                           {target("10", "2", "50", "3"), target("11", "1", "0", "0"), target("12", "5", "0", "100"),
                            target("12", "1", "0", "0"), target("13", "1", "7", "0"), target("13", "3", "9", "100"),
                            target("14", "1", "2", "0"), target("15", "4", "1", "2"), target("15", "2", "-1", "1"),
                            target("15", "3", "0", "100"),
                            target("16", "1", "4", "0"), target("17", "3", "4", "100"),
                            target("18", "2", "50", "2"), target("18", "2", "50", "2"), target("18", "2", "50", "2"),
                            target("18", "2", "50", "2"), target("18", "2", "50", "2"), target("18", "2", "50", "3"),
                            {{"EntryId", "19"}, {"MissionTargetType", "9"}, {"TargetValue1", "6"}, {"TargetValue2", "2"},
                             {"TargetValue3", "-3"}}}));
        testfiles::WriteFile(definitions / "Npcs.csv",
                             DefinitionRows("Npcs.csv", {{{"EntryId", "50"}, {"FactionId", "2"}},
                                                         {{"EntryId", "51"},
                                                          {"NameGenerationFlags", "2"},
                                                          {"ModelTargetType", "1"},
                                                          {"ModelTargetValue", "1"}},
                                                         {{"EntryId", "52"},
                                                          {"FactionId", "2"},
                                                          {"NameGenerationFlags", "3"},
                                                          {"ModelTargetType", "1"},
                                                          {"ModelTargetValue", "1"}}}));
        testfiles::WriteFile(definitions / "NpcFamilies.csv",
                             DefinitionRows("NpcFamilies.csv",
                                            {{{"EntryId", "1"}, {"Name", "Raiders"}, {"NpcIds", "\"{50, 52}\""}}}));
        testfiles::WriteFile(definitions / "Characters.csv",
                             DefinitionRows("Characters.csv", {{{"EntryId", "1"}, {"Name", "Boss"}}}));
        testfiles::WriteFile(definitions / "WorldInfo.csv",
                             DefinitionRows("WorldInfo.csv", {{{"EntryId", "3"}, {"Name", "Harbour"}}}));
        testfiles::WriteFile(definitions / "Factions.csv",
                             DefinitionRows("Factions.csv", {{{"EntryId", "1"}, {"Name", "Free"}},
                                                             {{"EntryId", "2"}, {"Name", "Guard"}}}));
        testfiles::WriteFile(definitions / "Items.csv",
                             DefinitionRows("Items.csv", {{{"EntryId", "100"}, {"Name", "Crate"}}}));
        // The texts carry their own format marks. Days and hours have separate texts for one and
        // for several, and marks such as "%s%n" that are not filled in appear unchanged in the
        // expected strings below.
        testfiles::WriteFile(folder.path() / "Language" / "en" / "Text.ini",
                             "DIALOG\n"
                             "set 500 \"Find %NPC_NAME(0) in %NPC_WORLD(0)\" ;\n"
                             "set 501 \"Kill %TARGET_VALUE(0,1) more\" ;\n"
                             "set 10012 \"Left:%MISSION_TIME\" ;\n"
                             "set 10015 \"[days %d %s%n]\" ;\n"
                             "set 10016 \"[day %d]\" ;\n"
                             "set 10017 \"[hours %d]\" ;\n"
                             "set 10018 \"[hour %d]\" ;\n"
                             "set 10020 \"open\" ;\n"
                             "set 10021 \"touched\" ;\n"
                             "set 10022 \"done\" ;\n"
                             "MISC\n"
                             "set 20 \"target done\" ;\n"
                             "set 21 \"failed\" ;\n"
                             "set 22 \"won\" ;\n"
                             "set 23 \"received\" ;\n"
                             "set 24 \"left %d %s\" ;\n"
                             "set 25 \"last %d\" ;\n");
        ASSERT_TRUE(SetBaseFolder(folder.path().string()));
        ASSERT_NO_THROW(Def::CreateDatabase());
        texts = std::make_unique<TEXTRSCMGR>(&context);
        texts->SetLastInChain();
        ASSERT_TRUE(texts->ParseTextFile(".\\Language\\en\\Text.ini", nullptr, RscKind::Texts));
        // The context holds plain pointers to an object that the fixture owns. TearDown therefore
        // clears them before it resets the texts.
        context.texts = context.englishTexts = texts.get();
        context.console = &console;
        context.calendar = &calendar;
        context.host = &testsupport::TheRecordingHost();
        context.effectsOn = 1;
        hostDouble.Clear();
        // The start time that tests count from unless they move the clock: year 2750, day 100, 8
        // o'clock.
        At(2750, 100, 8);
    }
    void TearDown() override {
        hostDouble.Clear();
        context.texts = context.englishTexts = nullptr;
        texts.reset();
        Def::DestroyDatabase();
    }

    void At(std::uint16_t year, std::uint16_t day, std::uint32_t hour) {
        calendar.SetDate(year, day);
        // The calendar takes the time of day in its own units, so 8 o'clock is 8 times 360000, or
        // 2880000.
        calendar.SetTimeOfDay(hour * kMissionHourUnits);
    }
    // A mission given by the source NPC (world 3, NPC world id 900, NPC 52, seed 5).
    std::unique_ptr<CS_BASEMISSION, void (*)(CS_BASEMISSION*)> Make(std::uint32_t definition,
                                                                     std::uint32_t id = 7001) {
        // World 3 and NPC world id 900 identify the source in replies about deaths and when
        // participants are looked up. Seed 5 fixes its name. Tests repeat these numbers, so a
        // change here must be made there too.
        CS_MISSIONRECORD record;
        record.missionId = id;
        record.definitionId = definition;
        record.sourceKind = 1;
        record.sourceWorldId = 3;
        record.sourceNpcWorldId = 900;
        record.sourceNpcId = 52;
        record.nameSeed = 5;
        // The deleter calls Release() and not delete, since another holder may still have a
        // reference.
        return {new CS_BASEMISSION(&context, record), [](CS_BASEMISSION* m) { m->Release(); }};
    }
    // Placed by the host double and started for the player.
    void Start(CS_BASEMISSION& mission) {
        // The slots are filled before the start event, as a mission waits for its NPCs. They get
        // world 3 and NPC world ids counted from 100, so slot 2 of mission 14 is 102.
        MissionHost::PlaceAll(mission, 3, 100);
        std::uint8_t start[16] = {};
        BASEWORLDACTOR* actor = &player;
        // The start event carries the player as a pointer at offset 8. The first eight bytes stay
        // 0.
        std::memcpy(start + 8, &actor, sizeof actor);
        mission.OnEvent(4, sizeof start, start);
    }
    static void Kill(CS_BASEMISSION& mission, std::int32_t npcWorldId, std::int32_t worldId, std::int32_t npcId,
                     std::uint8_t* used = nullptr) {
        // Six 32-bit fields and one answer byte: NPC world id, world, NPC id, subject, amount and
        // level. The mission sets byte 24 when the event counted for it, so the block must be
        // writable.
        std::uint8_t event[25] = {};
        const std::int32_t fields[6] = {npcWorldId, worldId, npcId, 0, 1, 0};
        std::memcpy(event, fields, sizeof fields);
        mission.OnEvent(1, sizeof event, event);
        if (used) *used = event[24];
    }
    std::string Expand(CS_BASEMISSION& mission, const char* text, std::int32_t size = 400) {
        // Filled with 'x' so that a missing terminator shows: the returned length must equal what
        // strlen finds in the buffer.
        std::vector<char> out(static_cast<std::size_t>(size), 'x');
        const std::int32_t length = mission.ExpandText(text, out.data(), size);
        EXPECT_EQ(length, static_cast<std::int32_t>(std::strlen(out.data())));
        return out.data();
    }
    bool Logged(const std::string& part) const {
        for (const std::string& line : console.lines)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    testfiles::TempFolder folder;
    // Declared after the folder and so destroyed before it: the old folders are put back while the
    // temporary one still exists.
    testfiles::SavedFolders saved;
    HOSTCONTEXT context{};
    std::unique_ptr<TEXTRSCMGR> texts;
    testfiles::RecordingConsole console;
    GAMECALENDAR calendar;
    MissionHost hostDouble{testsupport::TheRecordingHost()};
    // Built from the address of the context, which therefore has to be declared above it.
    MissionPlayer player{&context};
};

TEST_F(Missions, AFreshMissionAsksTheHostForItsNpcsAndWaitsPlacedForTheStart) {
    auto mission = Make(14);
    EXPECT_EQ(mission->GetState(), mission::Created);
    EXPECT_EQ(mission->IsFromDatabase(), 1) << "offline the mission takes its own id as the database's";
    // One request at a time, though the offline mission also takes its own id change.
    const auto asked = hostDouble.RequestsOfKind(mission::HostAskCandidates);
    // Three slots are open, but just one request has gone out. The next one waits for the answer
    // to this.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, 50);
    EXPECT_EQ(asked[0].mission, mission.get());
    // The NpcId-0 row is skipped: slots 0, 1, 2 hold NPCs 50, 52, 50.
    ASSERT_NE(mission->GetNpc(2), nullptr);
    EXPECT_EQ(mission->GetNpc(1)->npcId, 52);
    EXPECT_EQ(mission->GetNpc(3), nullptr);
    EXPECT_EQ(mission->GetNpc(0)->dialogState, 3);
    Start(*mission);
    EXPECT_EQ(mission->GetState(), mission::Running);
    for (std::int32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(mission->GetNpc(k)->worldId, 3) << k;
        EXPECT_GE(mission->GetNpc(k)->placement, 0) << k;
    }
    EXPECT_EQ(hostDouble.RequestsOfKind(mission::HostNpcChosen).size(), 3u);
    std::vector<std::int32_t> npcIds;
    for (const auto& request : hostDouble.RequestsOfKind(mission::HostAskCandidates)) npcIds.push_back(request.first);
    // Gathered over the whole test: one request for each slot in slot order, with none repeated
    // when the answers came.
    EXPECT_EQ(npcIds, (std::vector<std::int32_t>{50, 52, 50})) << "each slot asked for once, for its own NPC";
}

TEST_F(Missions, ThreeCandidatesStartingAtTheLastAreTriedLastThenFirstThenSecond) {
    // Replaces the random source for as long as the scope lives, which makes the choice of the
    // first candidate predictable.
    CS_SEQUENCERANDOM random({2});
    CS_RANDOMSCOPE scope(random);
    auto mission = Make(14);
    const std::vector<std::pair<std::uint16_t, std::uint16_t>> three = {{201, 3}, {202, 3}, {203, 3}};
    // The same three are offered for every slot. With a draw of 2 the search starts at index 2:
    // slot 0 takes 203, slot 1 finds that taken and wraps round to 201, and slot 2 passes both and
    // takes 202.
    for (int reply = 0; reply < 3; ++reply) MissionHost::OfferCandidates(*mission, three);
    EXPECT_EQ(mission->GetNpc(0)->npcWorldId, 203);
    EXPECT_EQ(mission->GetNpc(1)->npcWorldId, 201);
    EXPECT_EQ(mission->GetNpc(2)->npcWorldId, 202);
    // A fourth reply finds no slot left to fill; one claiming more candidates than it
    // holds, or none, reads no further than its bytes.
    std::vector<std::uint8_t> lying = MissionHost::Candidates({{204, 3}});
    // Overwrites the count in front of the list. The block still holds one candidate while it
    // claims a thousand, so the reader must go by the length it is given.
    const std::int32_t claimed = 1000;
    std::memcpy(lying.data(), &claimed, 4);
    mission->OnWorldReply(mission::ReplyCandidates, static_cast<std::int32_t>(lying.size()), lying.data());
    EXPECT_TRUE(Logged("No mission NPC found for new NPC"));
    // A block that is nothing but a count of 0 is well formed. Having no candidate at all is what
    // ends the mission.
    const std::int32_t none = 0;
    mission->OnWorldReply(mission::ReplyCandidates, sizeof none, &none);
    EXPECT_EQ(mission->GetState(), mission::Failed);
    EXPECT_TRUE(Logged("failed for npc not found. MType: 14, NPC ID: 4"));
}

TEST_F(Missions, ANegativeDrawStillStartsAtACandidate) {
    // In C++ -7 % 3 is -1, not 2, so a plain remainder would index before the list. Any of the
    // three candidates will do; the test asks only that the choice lies within them.
    CS_SEQUENCERANDOM random({-7});
    CS_RANDOMSCOPE scope(random);
    auto mission = Make(14);
    MissionHost::OfferCandidates(*mission, {{201, 3}, {202, 3}, {203, 3}});
    const std::int32_t chosen = mission->GetNpc(0)->npcWorldId;
    EXPECT_TRUE(chosen >= 201 && chosen <= 203) << chosen;
}

TEST_F(Missions, CountersSetByTheServerNeverWrap) {
    auto mission = Make(10);
    Start(*mission);
    std::uint8_t set[8] = {0, 0};
    // Written as a subtraction because 2147483648 does not fit an int, and the minus sign would
    // apply to it only afterwards.
    const std::int32_t lowest = -2147483647 - 1;
    std::memcpy(set + 4, &lowest, 4);
    mission->OnEvent(14, sizeof set, set);
    EXPECT_EQ(mission->GetTarget(0)->counter, lowest);
    // The counter cannot go lower without overflowing. The kill must still count: the target is
    // done and the counter keeps its value.
    Kill(*mission, 1, 1, 50);
    EXPECT_EQ(mission->GetTarget(0)->done, 1);
    EXPECT_EQ(mission->GetTarget(0)->counter, lowest);
    char line[64];
    // The width is one more than a signed 32-bit number holds. It is dropped and the number
    // printed plainly, three characters in all.
    EXPECT_EQ(mission::FormatNumber(line, sizeof line, "[%2147483648d]", 5), 3);
    EXPECT_STREQ(line, "[5]");
}

TEST_F(Missions, AKillOfAFixedNpcMatchesByItsNpcIdWhateverItsWorldIds) {
    struct Case {
        std::uint32_t definition;
        std::int32_t npcWorldId, worldId, npcId;
        bool counts;
    };
    // Start numbers placed NPCs from 100, so in mission 14 slot 2 is 102 and slot 1 is 101. The
    // kill of 102 counts because the target names slot 2; 101 is a real mission NPC too, but the
    // wrong one.
    const Case cases[] = {
        {11, 555, 9, 51, true},     // fixed: the NPC id is what counts
        {11, 555, 9, 50, false},
        {14, 102, 3, 50, true},     // placed: its world ids
        {14, 555, 9, 50, false},    // the NPC id alone does not
        {14, 101, 3, 52, false},    // another slot
    };
    for (const Case& c : cases) {
        auto mission = Make(c.definition);
        Start(*mission);
        std::uint8_t used = 0;
        Kill(*mission, c.npcWorldId, c.worldId, c.npcId, &used);
        EXPECT_EQ(used, c.counts ? 1 : 0) << c.definition << " " << c.npcId;
        EXPECT_EQ(mission->GetState(), c.counts ? mission::Succeeded : mission::Running) << c.definition;
        // The host double collects requests across the loop, so it is emptied before the next
        // mission is made.
        hostDouble.Clear();
    }
}

TEST_F(Missions, SubjectEventsCountWithAnAmountAndTheLevelAsked) {
    auto mission = Make(19);
    Start(*mission);
    struct Case {
        std::int32_t subject, amount, level;
        std::int32_t counterAfter;
    };
    // The counter starts at 2. No amount, another subject and a level of 2 each leave it there.
    // Level 3 is just enough and brings it to 1, and the last event brings it to 0 and ends the
    // mission.
    const Case cases[] = {{6, 0, 5, 2}, {7, 1, 5, 2}, {6, 1, 2, 2}, {6, 1, 3, 1}, {6, 2, 9, 0}};
    for (const Case& c : cases) {
        std::uint8_t event[25] = {};
        const std::int32_t fields[6] = {1, 1, 1, c.subject, c.amount, c.level};
        std::memcpy(event, fields, sizeof fields);
        mission->OnEvent(1, sizeof event, event);
        EXPECT_EQ(mission->GetTarget(0)->counter, c.counterAfter) << c.subject << " " << c.amount << " " << c.level;
        // The answer byte follows the counter: 0 for the three events that were passed over, 1 for
        // the two that counted.
        EXPECT_EQ(event[24], c.counterAfter < 2 && c.level >= 3 ? 1 : 0);
    }
    EXPECT_EQ(mission->GetState(), mission::Succeeded);
}

TEST_F(Missions, CountedKillsReportProgressAndTheLastOneFinishesTheMission) {
    auto mission = Make(10);
    Start(*mission);
    for (int kill = 0; kill < 3; ++kill) Kill(*mission, 1, 1, 50);
    EXPECT_EQ(mission->GetState(), mission::Succeeded);
    // Two progress reports (counters 2 and 1); offline the target is shown done, not reported.
    ASSERT_EQ(player.ReportKinds(), (std::vector<std::uint8_t>{14, 14}));
    std::int32_t counter = 0;
    // The counter sits at offset 4 of the report's data. The second report carries 1.
    std::memcpy(&counter, player.messages[1].payload.data() + 4, 4);
    EXPECT_EQ(counter, 1);
    // The progress texts take the count only: the "%s" stays as it is.
    EXPECT_EQ(player.lines, (std::vector<std::string>{"left 2 %s", "last 1", "last 0", "target done", "won"}));
}

TEST_F(Missions, TheServerReportsOutcomesAndPaysTheRewards) {
    // Set before the mission is made, so that it is in the server's role from its first step.
    context.isServer = 1;
    auto mission = Make(11);
    Start(*mission);
    // The world ids are 0 and still match, since slot 0 of mission 11 is a fixed NPC known by its
    // id 51.
    Kill(*mission, 0, 0, 51);
    EXPECT_EQ(mission->GetState(), mission::Succeeded);
    EXPECT_EQ(player.ReportKinds(), (std::vector<std::uint8_t>{5, 7}));
    // The data of the target report is a single byte, the index of the finished target.
    ASSERT_EQ(player.messages[0].payload, (std::vector<std::uint8_t>{0}));
    std::vector<std::uint16_t> subs;
    for (const auto& m : player.messages) subs.push_back(m.sub);
    // The order matters: both reports come first, then the money in 126 and the experience in 137.
    EXPECT_EQ(subs, (std::vector<std::uint16_t>{134, 134, 126, 137}));
    std::int32_t money = 0, reason = 0, skill = 0, exp = 0;
    std::memcpy(&money, player.messages[2].block.data() + 4, 4);
    std::memcpy(&reason, player.messages[2].block.data() + 16, 4);
    std::memcpy(&skill, player.messages[3].block.data() + 4, 4);
    std::memcpy(&exp, player.messages[3].block.data() + 8, 4);
    EXPECT_EQ(money, 250);
    EXPECT_EQ(reason, 21);
    EXPECT_EQ(skill, 30);
    EXPECT_EQ(exp, 70);
}

TEST_F(Missions, TheClockCountsHoursAcrossDaysAndNewYear) {
    struct Case {
        const char* what;
        std::uint32_t definition;
        std::uint16_t startYear, startDay, startHour;
        std::uint16_t year, day, hour;
        bool failed;
        const char* timeLeft;
    };
    // Mission 11 allows 48 hours and mission 12 allows 144. From 2 to 20 o'clock is 18 hours, so
    // 30 are left, shown as one day and six hours. At exactly 48 hours the mission still runs and
    // shows one hour; at 49 it fails. Day 363 plus six is day 369, which is day 4 after a year of
    // 365 days, so the last two rows lie on either side of the limit.
    const Case cases[] = {
        {"no limit, three years on", 10, 2750, 100, 8, 2753, 200, 8, false, ""},
        {"the clock going back starts again", 11, 2750, 100, 8, 2750, 100, 2, false, "[days 2 %s%n]"},
        {"30 hours left", 11, 2750, 100, 2, 2750, 100, 20, false, "[day 1][hours 6]"},
        {"24 hours left", 11, 2750, 100, 8, 2750, 101, 8, false, "[day 1]"},
        {"0 hours left", 11, 2750, 100, 8, 2750, 102, 8, false, "[hour 1]"},
        {"an hour past", 11, 2750, 100, 8, 2750, 102, 9, true, nullptr},
        {"3 days in of 6", 12, 2750, 100, 8, 2750, 103, 8, false, "[days 3 %s%n]"},
        {"6 days less an hour", 12, 2750, 100, 8, 2750, 106, 7, false, "[hour 1]"},
        {"6 days and an hour", 12, 2750, 100, 8, 2750, 106, 9, true, nullptr},
        {"6 days from day 363, day 4 of the next year, an hour before", 12, 2750, 363, 10, 2751, 4, 9, false, nullptr},
        {"6 days from day 363, day 4 of the next year, an hour after", 12, 2750, 363, 10, 2751, 4, 11, true, nullptr},
    };
    for (const Case& c : cases) {
        At(c.startYear, c.startDay, c.startHour);
        auto mission = Make(c.definition);
        Start(*mission);
        At(c.year, c.day, c.hour);
        // A null text means that the row does not check the time left. It is expanded before
        // Update, which may end the mission.
        if (c.timeLeft) {
            EXPECT_EQ(Expand(*mission, "%MISSION_TIME"), c.timeLeft) << c.what;
        }
        // Update returns 0 for a mission that has just failed as well. The state is what tells the
        // two apart.
        EXPECT_EQ(mission->Update(), 0) << c.what;
        EXPECT_EQ(mission->GetState(), c.failed ? mission::Failed : mission::Running) << c.what;
        hostDouble.Clear();
    }
}

TEST_F(Missions, ItemEventsCountForTheirMissionOnly) {
    auto mission = Make(12);
    Start(*mission);
    // The event names the item, the mission it was brought for and the number. Both the item and
    // the mission id must match before the number counts.
    auto bring = [&](std::int32_t type, std::uint32_t id, std::int32_t count) {
        std::int32_t event[3] = {type, static_cast<std::int32_t>(id), count};
        mission->OnEvent(2, sizeof event, event);
    };
    bring(100, 9999, 5);  // another mission's
    bring(101, 7001, 5);  // another item
    EXPECT_EQ(mission->GetTarget(0)->counter, 100);
    // 100 less 60 leaves 40, which marks the target as touched but not done. The next 40 bring it
    // to 0.
    bring(100, 7001, 60);
    EXPECT_EQ(mission->GetTarget(0)->counter, 40);
    EXPECT_EQ(mission->GetTarget(0)->touched, 1);
    bring(100, 7001, 40);
    EXPECT_EQ(mission->GetTarget(0)->done, 1);
    // The target that asks for the kill of slot 0 is still open, so finishing one target does not
    // end the mission.
    EXPECT_EQ(mission->GetState(), mission::Running);
}

TEST_F(Missions, EventsAndQueriesPastTheSlotsAreRefused) {
    auto mission = Make(13);
    Start(*mission);
    // A type-1 target naming slot 7 and a type-3 one naming slot 9: the alive check keeps
    // within the four slots and holds nothing.
    hostDouble.Clear();
    EXPECT_EQ(mission->Update(), 0);
    EXPECT_EQ(mission->GetState(), mission::Running);
    EXPECT_TRUE(hostDouble.RequestsOfKind(mission::HostHoldNpc).empty());
    struct Case {
        std::int32_t event;
        std::vector<std::uint8_t> block;
    };
    const std::uint8_t k = 0xEE;
    // The first byte of a block is an index. The 0xEE bytes stand where an answer would be
    // written, so an event that answers in spite of a bad index changes the block and is caught by
    // the comparison below.
    const Case cases[] = {
        {5, {200}},
        {10, {200, k}},
        {11, {9, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k}},
        {13, {200, 0, k, k, k, k, k, k}},
        {14, {200, 0, k, k, 1, 0, 0, 0}},
        {5, {}},
        {11, {2, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k, k}},  // slot 1 is empty
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> block = c.block;
        // An empty block is sent as a null pointer with size 0, so the size has to be checked
        // before the data is touched.
        mission->OnEvent(c.event, static_cast<std::int32_t>(block.size()), block.empty() ? nullptr : block.data());
        EXPECT_EQ(block, c.block) << c.event;
    }
    EXPECT_EQ(mission->GetState(), mission::Running);
    // Within range, the queries answer.
    std::uint8_t query[8] = {1, 1};
    // Asks for value 1 of target 1. The answer comes back at offset 4 and is the 100 that the
    // definition gives that target.
    mission->OnEvent(13, sizeof query, query);
    std::int32_t value = 0;
    std::memcpy(&value, query + 4, 4);
    EXPECT_EQ(value, 100);
    std::uint8_t count = 0;
    // The count is 1 with no slot filled, so a caller cannot take it for the number of filled
    // slots.
    mission->OnEvent(12, 1, &count);
    EXPECT_EQ(count, 1) << "no slot used";
}

TEST_F(Missions, TextCommandsExpandAndRefuseArgumentsPastTheSlots) {
    auto mission = Make(15);
    Start(*mission);
    struct Case {
        std::string source;
        std::string expanded;
    };
    // The generated name depends on the seed that the slot was given, so it is taken from the
    // mission itself and not written out here.
    const std::string seeded = mission->NpcName(52, mission->GetNpc(0)->nameSeed);
    ASSERT_EQ(seeded.rfind("Boss - ", 0), 0u) << seeded;
    const std::string source = mission->NpcName(52, 5);
    // Indices 0 to 3 are the slots and 4 is the source; an empty slot or a larger index gives no
    // text. An unknown command loses its name but keeps its brackets. Arguments may be commands:
    // %NPC_TYPE(0) gives 52, which is no target, so the outer command gives nothing. Numbers too
    // long to hold are refused, while a long row of zeros is still 0.
    const Case cases[] = {
        {"Find %NPC_NAME(0).", "Find " + seeded + "."},
        {"%NPC_NAME(4)", source},
        {"[%NPC_NAME(9)][%NPC_NAME(3)]", "[][]"},
        {"%NPC_WORLD(0) %NPC_WORLD(4)", "Harbour Harbour"},
        {"%FRACTION_NAME(50)", "Guard"},
        {"%REWARD_MONEY credits", "250 credits"},
        {"%TARGET_VALUE(0,0)/%TARGET_VALUE(0,1)/%TARGET_VALUE(1,0)", "1/2/-1"},
        {"[%TARGET_VALUE(200,0)][%TARGET_STATUS(8)][%TARGET_NPCNAME(9)]", "[][][]"},
        {"%TARGET_STATUS(0) %TARGET_NPCNAME(0)", "open Raiders"},
        {"%TARGET_NPCNAME(1)", "Free"},
        {"%ITEMNAME(100)", "Crate"},
        {"%NPC_WORLDFROMID(3)", "Harbour"},
        {"%UNKNOWN(1) left", "(1) left"},
        {"a%SHOWONTARGETSUCCESS(0,never shown)", "a"},
        {"%TARGET_VALUE(%NPC_TYPE(0),0)", ""},
        {"%TARGET_VALUE(%REWARD_EXPSKILL,0)", ""},
        {"%NPC_NAME(%REWARD_EXP )", ""},
        {"[%NPC_NAME(9999999999999999999999)][%TARGET_VALUE(99999999999999999999,0)]", "[][]"},
        {"%NPC_NAME(00000000000000000000000000000)", seeded},
    };
    for (const Case& c : cases) EXPECT_EQ(Expand(*mission, c.source.c_str()), c.expanded) << c.source;
    // A destination of five takes four characters.
    EXPECT_EQ(Expand(*mission, "%REWARD_MONEY credits", 5), "250 ");
    // Shown once the target is done: the rest of the text without its ")".
    std::uint8_t done[1] = {0};
    // Event 5 marks the target with this index as done, here target 0. The same command gave
    // nothing in the table above, while the target was open.
    mission->OnEvent(5, 1, done);
    EXPECT_EQ(Expand(*mission, "a%SHOWONTARGETSUCCESS(0,got %REWARD_MONEY)"), "agot 250");
    EXPECT_EQ(Expand(*mission, "%NPC_NAME(0%"), seeded) << "a cut argument still ends";
    EXPECT_TRUE(Logged("Expected ) or , at"));
}

TEST_F(Missions, CommandsNestEightLevelsDeepAndNoFurther) {
    auto mission = Make(15);
    // Wraps the argument 4 in the given number of commands between "A" and "B". Text after the
    // commands must survive, so "B" shows that the reading went on at the right place.
    auto nested = [](int levels) {
        std::string text = "A";
        for (int i = 0; i < levels; ++i) text += "%NPC_TYPE(";
        text += "4";
        for (int i = 0; i < levels; ++i) text += ")";
        return text + "B";
    };
    // Both depths give the same text: the innermost command yields 52, which names no slot, and
    // nothing is left from there outwards. The line in the log is what separates eight levels from
    // nine.
    EXPECT_EQ(Expand(*mission, nested(8).c_str()), "AB");
    EXPECT_FALSE(Logged("Wrong character"));
    // The ninth level expands to nothing, its arguments passed over, and says so.
    EXPECT_EQ(Expand(*mission, nested(9).c_str()), "AB");
    EXPECT_TRUE(Logged("Wrong character % in command"));
    // Target done: the nested text after SHOWONTARGETSUCCESS counts its levels too.
    std::uint8_t done[1] = {0};
    mission->OnEvent(5, 1, done);
    std::string chain;
    // Twelve levels are past the limit and the "x" inside is never reached, though the target is
    // done. Two levels deep it is shown.
    for (int i = 0; i < 12; ++i) chain += "%SHOWONTARGETSUCCESS(0,";
    chain += "x";
    for (int i = 0; i < 12; ++i) chain += ")";
    EXPECT_EQ(Expand(*mission, chain.c_str()), "");
    EXPECT_EQ(Expand(*mission, "%SHOWONTARGETSUCCESS(0,%SHOWONTARGETSUCCESS(0,x))"), "x");
}

TEST_F(Missions, TheDescriptionsExpandWithTheTimeLimitUnderTheSecond) {
    auto mission = Make(11);
    Start(*mission);
    char text[200];
    ASSERT_TRUE(mission->GetText(1, text, sizeof text));
    // Slot 0 of mission 11 is a fixed NPC, so the name is filled in and the world stays empty. The
    // text then ends in a space.
    EXPECT_EQ(std::string(text), "Find Boss in ");
    ASSERT_TRUE(mission->GetText(2, text, sizeof text));
    // The second description is text 501, and the line with the time is added to it after a line
    // break. 48 hours show as two days. Mission 10 has no limit and gets no such line.
    EXPECT_EQ(std::string(text), "Kill 0 more\nLeft:[days 2 %s%n]");
    EXPECT_FALSE(mission->GetText(3, text, sizeof text));
    auto noLimit = Make(10, 7002);
    ASSERT_TRUE(noLimit->GetText(2, text, sizeof text));
    EXPECT_EQ(std::string(text), "Kill 3 more");
}

TEST_F(Missions, WorldRepliesAboutTheSourceNpcTheIdAndTheDatabase) {
    struct Case {
        std::uint32_t definition;
        std::uint8_t flag;
        std::uint8_t state;
    };
    const Case cases[] = {{11, 0, mission::Running},    // its target is not the source
                          {16, 0, mission::Succeeded},  // the source was to be killed
                          {16, 1, mission::Running},    // a death with the flag set does not count
                          {17, 0, mission::Failed}};    // the source was to be given the item
    for (const Case& c : cases) {
        auto mission = Make(c.definition);
        Start(*mission);
        std::uint8_t died[13] = {};
        // The second and third numbers are the NPC world id and the world, and they match the
        // source that Make sets. The flag follows them as byte 12.
        const std::int32_t ids[3] = {0, 900, 3};
        std::memcpy(died, ids, sizeof ids);
        died[12] = c.flag;
        mission->OnWorldReply(mission::ReplyNpcDied, sizeof died, died);
        EXPECT_EQ(mission->GetState(), c.state) << c.definition << " " << int(c.flag);
    }
    // While it lives, the source of 16 is held for the mission.
    auto held = Make(16, 7100);
    Start(*held);
    // Drops the requests from making and starting the mission, so that what remains was sent by
    // this Update.
    hostDouble.Clear();
    held->Update();
    const auto holds = hostDouble.RequestsOfKind(mission::HostHoldNpc);
    ASSERT_EQ(holds.size(), 1u);
    EXPECT_EQ(holds[0].first, 900);
    EXPECT_EQ(holds[0].second, 3);
    EXPECT_EQ(holds[0].mission, held.get());
    auto mission = Make(10);
    // The reply holds the old id and the new one. The mission takes the new id if the old one is
    // its own, so the pair {1, 2} leaves 8123 in place.
    const std::uint32_t change[2] = {7001, 8123};
    mission->OnWorldReply(mission::ReplyIdChange, sizeof change, change);
    EXPECT_EQ(mission->GetId(), 8123u);
    const std::uint32_t other[2] = {1, 2};
    mission->OnWorldReply(mission::ReplyIdChange, sizeof other, other);
    EXPECT_EQ(mission->GetId(), 8123u);
    // Short replies are not read.
    mission->OnWorldReply(mission::ReplyIdChange, 7, change);
    // Each length is too short for its reply: the id change needs eight bytes and the death
    // thirteen. The state and the id must not move.
    mission->OnWorldReply(mission::ReplyPlaced, 19, change);
    mission->OnWorldReply(mission::ReplyNpcDied, 12, change);
    EXPECT_EQ(mission->GetId(), 8123u);
    const std::uint32_t missing = 5;
    // The mission fails even though 5 is not its id. The number from the reply ends up in the log
    // line.
    mission->OnWorldReply(mission::ReplyNotInDatabase, sizeof missing, &missing);
    EXPECT_EQ(mission->GetState(), mission::Failed);
    EXPECT_TRUE(Logged("Mission not found in DB(ID:5"));
}

TEST_F(Missions, TheSourceAndTheSlotsAreFoundAsParticipantsWhileTheMissionRuns) {
    auto mission = Make(14);
    Start(*mission);
    CS_MISSIONPARTICIPANT found;
    // The source is found by its world and NPC world id together. Its value of 4 comes from the
    // definition, while mission and missionId tell the caller whom to talk to.
    ASSERT_TRUE(mission->FindParticipant(3, 900, 0, &found));
    EXPECT_EQ(found.isSource, 1);
    EXPECT_EQ(found.sourceValue, 4);
    EXPECT_EQ(found.missionId, 7001u);
    EXPECT_EQ(found.mission, mission.get());
    ASSERT_TRUE(mission->FindParticipant(3, 101, 0, &found));
    EXPECT_EQ(found.isSource, 0);
    EXPECT_STREQ(found.dialogScript, "talk");
    EXPECT_EQ(found.dialogState, 3);
    // The same NPC world id in world 4 is someone else, so both ids have to match.
    EXPECT_FALSE(mission->FindParticipant(4, 101, 0, &found));
    // The local message 45 with the mission's id ends it.
    std::uint8_t result[5] = {};
    const std::uint32_t id = 7001;
    // The message starts with the mission's id and byte 4 is the state to take, so a receiver can
    // tell whether the message is meant for it.
    std::memcpy(result, &id, 4);
    result[4] = mission::Failed;
    mission->Receive(45, sizeof result, result);
    EXPECT_EQ(mission->GetState(), mission::Failed);
    EXPECT_FALSE(mission->FindParticipant(3, 900, 0, &found)) << "an ended mission has no participants";
}

TEST_F(Missions, AMissionIsSharedByItsReferences) {
    auto* mission = new CS_BASEMISSION(&context, CS_MISSIONRECORD{});
    // A new mission counts one reference, its maker's. Two holders need two calls to Release, and
    // after the second the pointer must not be used.
    mission->AddRef();
    EXPECT_EQ(mission->GetRefCount(), 2);
    mission->Release();
    EXPECT_EQ(mission->GetRefCount(), 1);
    mission->Release();  // gone: the sanitizers see a leak or a double free otherwise
}

// --- the network record

std::vector<std::uint8_t> MissionRecordOf(CS_BASEMISSION& mission) {
    // 512 bytes of room are cut to what was written. A failed write gives an empty vector, which
    // the round trip checks for before it uses the first byte.
    std::vector<std::uint8_t> bytes(512);
    bytes.resize(static_cast<std::size_t>(mission.WriteUpdate(bytes.data(), static_cast<std::int32_t>(bytes.size()))));
    return bytes;
}

TEST_F(Missions, TheNetworkRecordRoundTripsTheRunningMission) {
    auto mission = Make(15);
    Start(*mission);
    // NPC 50 belongs to family 1, so that target goes from 2 to 1. It is in faction 2, so the
    // target for faction 1 stays untouched.
    Kill(*mission, 1, 1, 50);  // family target: 1 left
    std::uint8_t third[1] = {2};
    mission->OnEvent(5, 1, third);  // the item target done
    std::uint8_t dialog[16] = {};
    // NPC world id 900, world 3 and NPC 52 name the source, and 77 becomes its dialog state. The
    // copy must show it again.
    const std::int32_t change[4] = {900, 3, 52, 77};
    std::memcpy(dialog, change, sizeof dialog);
    mission->OnEvent(3, sizeof dialog, dialog);
    const std::vector<std::uint8_t> bytes = MissionRecordOf(*mission);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0], 134);

    // The clock is moved on before reading, so a start date taken from the calendar instead of the
    // record would show up as 2751.
    At(2751, 3, 1);
    CS_MISSIONUPDATE update{bytes.data(), static_cast<std::int32_t>(bytes.size()), 0};
    CS_BASEMISSION copy(&context, update);
    // The constructor reports how many bytes it used. It must be the whole record, as whatever
    // follows in a message is read from there.
    EXPECT_EQ(update.read, static_cast<std::int32_t>(bytes.size()));
    EXPECT_EQ(copy.GetId(), 7001u);
    EXPECT_EQ(copy.GetDefinitionId(), 15u);
    EXPECT_EQ(copy.GetState(), mission::Running);
    EXPECT_EQ(copy.GetStartYear(), 2750);
    EXPECT_EQ(copy.GetStartDay(), 100);
    EXPECT_EQ(copy.GetStartHour(), 8);
    EXPECT_EQ(copy.GetSourceNpcWorldId(), 900);
    EXPECT_EQ(copy.GetSourceNameSeed(), 5);
    EXPECT_EQ(copy.GetSourceDialogState(), 77);
    ASSERT_NE(copy.GetNpc(0), nullptr);
    EXPECT_EQ(copy.GetNpc(0)->npcWorldId, mission->GetNpc(0)->npcWorldId);
    EXPECT_EQ(copy.GetNpc(0)->nameSeed, mission->GetNpc(0)->nameSeed);
    EXPECT_STREQ(copy.GetNpc(0)->dialogScript, "talk");
    EXPECT_EQ(copy.GetTarget(0)->counter, 1);
    EXPECT_EQ(copy.GetTarget(0)->touched, 1);
    EXPECT_EQ(copy.GetTarget(0)->done, 0);
    EXPECT_EQ(copy.GetTarget(1)->done, 0);
    EXPECT_EQ(copy.GetTarget(2)->done, 1);
    EXPECT_EQ(copy.GetTarget(1)->counter, 1) << "untouched targets start from the definition";
    // Writing the copy must give the same bytes, which also covers fields that have no check of
    // their own above.
    EXPECT_EQ(MissionRecordOf(copy), bytes);
}

TEST_F(Missions, TheRecordCarriesTheProgressOfEveryTargetSlot) {
    auto mission = Make(18);
    Start(*mission);
    // One kill counts for all six targets at once. Five go from 2 to 1 and the sixth from 3 to 2,
    // so a record that left out the last slot or mixed it up would be noticed.
    Kill(*mission, 1, 1, 50);
    const std::vector<std::uint8_t> bytes = MissionRecordOf(*mission);
    CS_MISSIONUPDATE update{bytes.data(), static_cast<std::int32_t>(bytes.size()), 0};
    CS_BASEMISSION copy(&context, update);
    for (std::int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(copy.GetTarget(i)->touched, 1) << i;
        EXPECT_EQ(copy.GetTarget(i)->counter, i == 5 ? 2 : 1) << i;
    }
}

TEST_F(Missions, ARecordCutAtEveryByteIsReadNoFurtherThanItsBytes) {
    auto mission = Make(15);
    Start(*mission);
    Kill(*mission, 1, 1, 50);
    const std::vector<std::uint8_t> bytes = MissionRecordOf(*mission);
    for (std::size_t n = 0; n <= bytes.size(); ++n) {
        // Exactly n bytes of their own, so a read past them is caught.
        std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
        // The count of bytes read starts at -1, so the check below also shows that the constructor
        // sets it, even for an empty block with a null pointer.
        CS_MISSIONUPDATE update{cut.empty() ? nullptr : cut.data(), static_cast<std::int32_t>(n), -1};
        CS_BASEMISSION read(&context, update);
        EXPECT_LE(update.read, static_cast<std::int32_t>(n)) << n;
        EXPECT_GE(update.read, 0) << n;
        // The kind byte and the four bytes of the id come first. From five bytes on the id must be
        // right, whatever else is missing.
        if (n >= 5) {
            EXPECT_EQ(read.GetId(), 7001u) << n;
        }
        // Written into a room of n bytes: never more.
        std::vector<std::uint8_t> room(n + 1, 0xAB);
        // The room has one byte more than the writer is told about. That byte must keep its 0xAB
        // for every length.
        EXPECT_LE(mission->WriteUpdate(room.data(), static_cast<std::int32_t>(n)), static_cast<std::int32_t>(n));
        EXPECT_EQ(room[n], 0xAB) << n;
    }
}

TEST_F(Missions, OlderRecordKindsAndHostileIndices) {
    // kind, id 5, definition 15, state 2, [start], no source, NPCs, targets
    auto record = [](std::uint8_t kind, std::vector<std::uint8_t> npcs, std::vector<std::uint8_t> targets) {
        // Eight bytes make up the head: the kind, four for the id, two for the definition and the
        // state. Kind 132 has no start time, while the later ones add four bytes here.
        std::vector<std::uint8_t> out = {kind, 5, 0, 0, 0, 15, 0, 2};
        if (kind != 132) out.insert(out.end(), {7, 50, 0, 0xEE});  // hour 7, day 50, year's low byte
        out.push_back(0);  // source kind
        out.insert(out.end(), npcs.begin(), npcs.end());
        out.insert(out.end(), targets.begin(), targets.end());
        return out;
    };
    // count 1; slot 0, NPC world id 20, world 3, value 0, seed 9, dialog state 4, placement 6
    const std::vector<std::uint8_t> npc = {1, 0, 20, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 4, 0, 6, 0};
    std::vector<std::uint8_t> oneByteNpc = npc;
    // Offset 19 is the high byte of the dialog state. Kinds 132 and 133 hold that state in one
    // byte, so the placement after it moves up by one.
    oneByteNpc.erase(oneByteNpc.begin() + 19);  // one-byte dialog state
    At(2760, 80, 15);
    {
        auto bytes = record(132, oneByteNpc, {1, 3, 1});
        CS_MISSIONUPDATE update{bytes.data(), static_cast<std::int32_t>(bytes.size()), 0};
        CS_BASEMISSION read(&context, update);
        // If the dialog state were read as two bytes here, the placement and the targets would be
        // out of step and the count would not match.
        EXPECT_EQ(update.read, static_cast<std::int32_t>(bytes.size()));
        EXPECT_EQ(read.GetStartDay(), 80) << "kind 132 takes the clock now";
        EXPECT_EQ(read.GetStartHour(), 15);
        EXPECT_EQ(read.GetNpc(0)->npcWorldId, 20);
        EXPECT_EQ(read.GetNpc(0)->dialogState, 4);
        EXPECT_EQ(read.GetNpc(0)->placement, 6);
        EXPECT_EQ(read.GetTarget(3)->done, 1);
    }
    {
        // The index is limited to the last slot, 7, instead of being used as it stands.
        auto bytes = record(133, oneByteNpc, {1, 200, 3});  // target 200 is taken as 7
        CS_MISSIONUPDATE update{bytes.data(), static_cast<std::int32_t>(bytes.size()), 0};
        CS_BASEMISSION read(&context, update);
        EXPECT_EQ(read.GetStartDay(), 50);
        EXPECT_EQ(read.GetStartHour(), 7);
        // 2542 is 0x9EE. The next year with that low byte is 0xAEE, or 2798, which is later than
        // the clock's 2760, so the mission cannot have started then.
        EXPECT_EQ(read.GetStartYear(), 2542) << "the latest year ending in 0xEE not after 2760";
        EXPECT_EQ(read.GetTarget(7)->done, 1);
    }
    {
        std::vector<std::uint8_t> badSlot = npc;
        badSlot[1] = 4;
        auto bytes = record(134, badSlot, {});
        CS_MISSIONUPDATE update{bytes.data(), static_cast<std::int32_t>(bytes.size()), 0};
        CS_BASEMISSION read(&context, update);
        // Eight bytes of head, four of start time, the source kind and the NPC count make 14. The
        // bad slot byte is not counted as read, and slot 0 keeps its -1.
        EXPECT_EQ(update.read, 14) << "the NPC index above 3 ends the reading";
        EXPECT_EQ(read.GetNpc(0)->npcWorldId, -1);
    }
    std::vector<std::uint8_t> unknown = {99, 1, 2, 3};
    CS_MISSIONUPDATE update{unknown.data(), 4, -1};
    CS_BASEMISSION none(&context, update);
    // An unknown kind uses no bytes at all, not even the kind byte itself.
    EXPECT_EQ(update.read, 0);
}

// --- the record's mission list

CS_BASEMISSION* MissionReleased(std::unique_ptr<CS_BASEMISSION, void (*)(CS_BASEMISSION*)> mission) {
    // Gives up the pointer without a Release. The reference passes to the record that takes the
    // mission, which from then on lets it go.
    return mission.release();
}

TEST_F(Missions, TheOfflineRecordKeepsItsMissionsInTheDumpAcrossARestart) {
    // The dump is written to and read from the working folder, so the test moves into its own.
    testfiles::WorkingFolder inFolder(folder.path());
    {
        // The inner block ends the record's life. The dump file is looked for right after it, so
        // it must have been written by then.
        FULLCHARSYSTEM record(&context, nullptr);
        ASSERT_EQ(record.CountMissions(), 0);
        CS_BASEMISSION* running = MissionReleased(Make(15));
        // Placed before it is added, because AddMission starts a mission and this one has a slot
        // that must be filled.
        MissionHost::PlaceAll(*running, 3, 100);
        record.AddMission(running);
        EXPECT_EQ(running->GetState(), mission::Running);
        Kill(*running, 1, 1, 50);
        CS_BASEMISSION* failed = MissionReleased(Make(10, 7002));
        record.AddMission(failed);
        // Event 8 carries no data and ends the mission as failed.
        failed->OnEvent(8, 0, nullptr);
        // The same id again: the new one is let go, the list stays.
        record.AddMission(MissionReleased(Make(10, 7002)));
        EXPECT_EQ(record.CountMissions(), 2);
    }
    ASSERT_TRUE(std::filesystem::exists(folder.path() / charsys::DumpFileName));
    // Making the record is enough to read the dump. The missions come back in the order in which
    // they were added.
    FULLCHARSYSTEM again(&context, nullptr);
    ASSERT_EQ(again.CountMissions(), 2);
    auto* first = dynamic_cast<CS_BASEMISSION*>(again.GetMission(0));
    auto* second = dynamic_cast<CS_BASEMISSION*>(again.GetMission(1));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->GetId(), 7001u);
    EXPECT_EQ(first->GetState(), mission::Running);
    EXPECT_EQ(first->GetTarget(0)->counter, 1);
    EXPECT_EQ(first->GetNpc(0)->npcWorldId, 100);
    EXPECT_EQ(first->GetStartDay(), 100);
    EXPECT_EQ(second->GetId(), 7002u);
    EXPECT_EQ(second->GetState(), mission::Failed) << "a failed mission read back stays failed";
    // The record's frame runs the missions: the running one fails when its NPC's slot
    // is kept and its limit is none, so it keeps running; the failed one stays so.
    again.Update(0.1f);
    EXPECT_EQ(first->GetState(), mission::Running);
    EXPECT_EQ(second->GetState(), mission::Failed);

    // A damaged mission chunk adds nothing; the record's other chunks still read.
    std::vector<std::uint8_t> bytes(charsys::DumpLimit);
    const std::int32_t length = again.WriteCharacterRecord(bytes.data(), static_cast<std::int32_t>(bytes.size()));
    ASSERT_GT(length, 0);
    bytes.resize(static_cast<std::size_t>(length));
    FULLCHARSYSTEM third(&context, nullptr);
    std::size_t at = 0;
    bool found = false;
    while (at + 3 <= bytes.size()) {
        // A chunk is a kind byte, a 16-bit length with the low byte first, and then the body. The
        // step to the next chunk is therefore 3 plus that length.
        const std::uint16_t body = static_cast<std::uint16_t>(bytes[at + 1] | bytes[at + 2] << 8);
        if (bytes[at] == 11) {
            found = true;
            // The bytes changed below are the second and third of the body. Without this check a
            // shorter chunk would have its neighbour damaged instead.
            ASSERT_GE(body, 3);
            bytes[at + 4] = 0xFF;  // the first mission claims more than the chunk holds
            bytes[at + 5] = 0xFF;
            break;
        }
        at += 3 + body;
    }
    ASSERT_TRUE(found);
    // The whole length is still reported as read, so the damage stays within its chunk.
    EXPECT_EQ(third.ReadCharacterRecord(bytes.data(), length), length);
    EXPECT_EQ(third.CountMissions(), 2) << "what the dump gave stays; the damaged chunk adds nothing";
}

TEST_F(Missions, AMissionTakenIsStartedForThePlayerAndShownWithItsDescription) {
    testfiles::WorkingFolder inFolder(folder.path());
    charvalues::Player owner(&context);
    FULLCHARSYSTEM record(&context, &owner);
    // Making the record may already have sent texts to the player. They are dropped so that those
    // of the mission are the only ones compared.
    owner.texts.clear();
    CS_BASEMISSION* mission = MissionReleased(Make(11));
    // No placing is needed first: the one NPC of mission 11 is fixed, so it can start at once.
    record.AddMission(mission);
    EXPECT_EQ(mission->GetState(), mission::Running);
    EXPECT_EQ(mission->GetPlayer(), static_cast<BASEWORLDACTOR*>(&owner));
    // Text 23 announces the mission and the second description follows, with its line for the time
    // left.
    EXPECT_EQ(owner.texts, (std::vector<std::string>{"received", "Kill 0 more\nLeft:[days 2 %s%n]"}));
    // The same mission again is let go without a word.
    record.AddMission(MissionReleased(Make(11)));
    EXPECT_EQ(owner.texts.size(), 2u);
    EXPECT_EQ(record.CountMissions(), 1);
}

// The character record's kill records (sub-command 132) reach its missions: a counted
// kill target of NPC 50 takes three of them; another NPC's kill counts nothing.
TEST_F(Missions, KillRecordsOfTheRecordCountAMissionsKillTarget) {
    testfiles::WorkingFolder inFolder(folder.path());
    charvalues::Player owner(&context);
    FULLCHARSYSTEM record(&context, &owner);
    CS_BASEMISSION* mission = MissionReleased(Make(10));
    record.AddMission(mission);
    ASSERT_EQ(mission->GetState(), mission::Running);
    const auto kill = [&](std::int32_t npcId, std::int32_t killer) {
        // The block is laid out by offset: the victim at 4, the killer at 12, the faction at 20
        // and the NPC id at 28. A faction of -1 stands for none, so the NPC id alone has to make
        // the kill count.
        std::uint8_t block[32] = {};
        block[0] = 132;
        block[2] = 1;  // a victim
        const std::uint32_t victim = 600;
        const std::int32_t faction = -1;
        std::memcpy(block + 4, &victim, 4);
        std::memcpy(block + 12, &killer, 4);
        std::memcpy(block + 20, &faction, 4);
        std::memcpy(block + 28, &npcId, 4);
        return record.ReceiveLocalMessage(132, sizeof block, block);
    };
    const std::int32_t other = 9;
    EXPECT_TRUE(kill(51, other));
    EXPECT_EQ(mission->GetTarget(0)->counter, 3) << "another NPC";
    EXPECT_TRUE(kill(50, other));
    EXPECT_TRUE(kill(50, other));
    // Two kills take the counter from 3 to 1. The kill of NPC 51 before them left it at 3.
    EXPECT_EQ(mission->GetTarget(0)->counter, 1);
    EXPECT_EQ(mission->GetState(), mission::Running);
    EXPECT_TRUE(kill(50, other));
    EXPECT_EQ(mission->GetState(), mission::Succeeded);
}

TEST_F(Missions, TheInterfaceAsksTheRecordForItsMissionsAndGivesOneUp) {
    testfiles::WorkingFolder inFolder(folder.path());
    FULLCHARSYSTEM record(&context, nullptr);
    CS_BASEMISSION* first = MissionReleased(Make(14));
    MissionHost::PlaceAll(*first, 3, 100);
    record.AddMission(first);
    CS_BASEMISSION* second = MissionReleased(Make(10, 7002));
    record.AddMission(second);

    std::uint8_t count[4] = {};
    EXPECT_TRUE(record.ReceiveLocalMessage(139, sizeof count, count));
    // The answer is written into the block that asked, at byte 2. The return value says only that
    // the message was handled.
    EXPECT_EQ(count[2], 2);
    std::uint8_t ask[16] = {};
    // Byte 2 is the position in the list, counted from 0, and the mission comes back as a pointer
    // at offset 8.
    ask[2] = 1;
    EXPECT_TRUE(record.ReceiveLocalMessage(140, sizeof ask, ask));
    CS_MISSION* got = nullptr;
    std::memcpy(&got, ask + 8, sizeof got);
    EXPECT_EQ(got, second);
    ask[2] = 5;
    // A position past the end is still handled. The answer is a null pointer, which the caller has
    // to check for.
    EXPECT_TRUE(record.ReceiveLocalMessage(140, sizeof ask, ask));
    std::memcpy(&got, ask + 8, sizeof got);
    EXPECT_EQ(got, nullptr);

    // Markers: the source and the three slots, as far as the block holds them.
    std::uint8_t markers[96] = {};
    // Byte 2 picks the question: 1 asks for the number of missions, returned at offset 4, and 2
    // asks for the markers of one mission.
    markers[2] = 1;
    EXPECT_TRUE(record.ReceiveLocalMessage(178, sizeof markers, markers));
    std::int32_t value = 0;
    std::memcpy(&value, markers + 4, 4);
    EXPECT_EQ(value, 2);
    std::memset(markers, 0, sizeof markers);
    markers[2] = 2;
    EXPECT_TRUE(record.ReceiveLocalMessage(178, sizeof markers, markers));
    std::int32_t fields[3] = {};
    // Eight bytes from offset 8 hold the mission's id and the number of entries, here the source
    // and three slots. Entries of 16 bytes follow from offset 16, so four of them end at byte 80
    // of the 96.
    std::memcpy(fields, markers + 8, 8);
    EXPECT_EQ(fields[0], 7001);
    EXPECT_EQ(fields[1], 4);
    // Each target: the u16 of its record's +12, then its +4, +8 and +16.
    std::int32_t entry[4] = {};
    std::memcpy(entry, markers + 16, 16);
    EXPECT_EQ(std::vector<std::int32_t>(entry, entry + 4), (std::vector<std::int32_t>{52, 3, 900, 5}));
    // The source is entry 0, so entry 3 is slot 2: NPC 50, with the NPC world id 102 that placing
    // gave it.
    std::memcpy(entry, markers + 16 + 16 * 3, 16);
    EXPECT_EQ(std::vector<std::int32_t>(entry, entry + 4), (std::vector<std::int32_t>{50, 3, 102, 102}));
    // 32 bytes are the 16 of the head and a single entry. The number must say how many were
    // written and not how many there are.
    std::uint8_t small[32] = {};
    small[2] = 2;
    EXPECT_TRUE(record.ReceiveLocalMessage(178, sizeof small, small));
    std::memcpy(fields, small + 12, 4);
    EXPECT_EQ(fields[0], 1) << "a block of one entry takes one";

    // Give-up of the second: block {5, position 1}, length 2; a short block does nothing.
    std::uint8_t giveUp[2] = {5, 1};
    std::uint8_t action[24] = {};
    const std::uint8_t* block = giveUp;
    // The action points to its block at offset 8 and gives the length at offset 16. Both calls
    // return false, so the mission's state is the one sign of whether the give-up was taken.
    std::memcpy(action + 8, &block, sizeof block);
    std::uint16_t length = 1;
    std::memcpy(action + 16, &length, 2);
    EXPECT_FALSE(record.ReceiveLocalMessage(175, sizeof action, action));
    EXPECT_EQ(second->GetState(), mission::Running);
    length = 2;
    std::memcpy(action + 16, &length, 2);
    EXPECT_FALSE(record.ReceiveLocalMessage(175, sizeof action, action)) << "an action answers nothing";
    EXPECT_EQ(second->GetState(), mission::Failed);
    EXPECT_EQ(first->GetState(), mission::Running);
}

TEST_F(Missions, AClientsGiveUpGoesToTheServerAsItsGuiAction) {
    testsupport::RecordingSender sender;
    context.sessionManager = &sender;
    // The role is set before the record and the mission are made, so both act as a client's from
    // the start.
    context.isClient = 1;
    FULLCHARSYSTEM record(&context, nullptr);
    CS_BASEMISSION* mission = MissionReleased(Make(10));
    record.AddMission(mission);
    std::uint8_t giveUp[2] = {5, 0};
    std::uint8_t action[24] = {};
    const std::uint8_t* block = giveUp;
    std::memcpy(action + 8, &block, sizeof block);
    const std::uint16_t length = 2;
    std::memcpy(action + 16, &length, 2);
    // Here too the call returns false. What counts is that one message was sent and that the
    // mission was left alone.
    EXPECT_FALSE(record.ReceiveLocalMessage(175, sizeof action, action));
    ASSERT_EQ(sender.sent.size(), 1u);
    // [21][u16 actor][37][24][the block]
    EXPECT_EQ(sender.sent[0].bytes, (std::vector<BYTE>{21, 0, 0, 37, 24, 5, 0}));
    EXPECT_EQ(mission->GetState(), mission::Running) << "the server decides";
    // The record is destroyed after this line and must not find a sender that is about to go.
    context.sessionManager = nullptr;
}

// Over the loopback sessions: the give-up leaves the client's record and reaches the
// server as the character message carrying the GUI action.
TEST_F(Missions, AClientsGiveUpArrivesAtTheServer) {
    testsupport::LoopbackSessions sessions;
    ASSERT_NO_FATAL_FAILURE(sessions.Init());
    testsupport::RecordingReceiver serverScreen, clientScreen;
    ASSERT_NO_FATAL_FAILURE(sessions.Connect(&serverScreen, &clientScreen));
    {
        FULLCHARSYSTEM record(&sessions.clientContext, nullptr);
        // Built by hand and not with Make, because the mission has to belong to the context of the
        // client's session instead of the fixture's.
        CS_MISSIONRECORD given;
        given.missionId = 7001;
        given.definitionId = 10;
        record.AddMission(new CS_BASEMISSION(&sessions.clientContext, given));
        std::uint8_t giveUp[2] = {5, 0};
        std::uint8_t action[24] = {};
        const std::uint8_t* block = giveUp;
        std::memcpy(action + 8, &block, sizeof block);
        const std::uint16_t length = 2;
        std::memcpy(action + 16, &length, 2);
        EXPECT_FALSE(record.ReceiveLocalMessage(175, sizeof action, action));
        // Pushes the message out while the record still exists. The record is gone before the
        // server is polled, so the message must not depend on it.
        ASSERT_TRUE(sessions.client.FlushSend());
    }
    // Delivery takes an unknown number of polls, so the server is polled until the message is
    // there or PollUntil gives up.
    ASSERT_TRUE(testsupport::PollUntil([&] { sessions.server.Poll(0); },
                                       [&] { return serverScreen.MessageCount() >= 1; }))
        << "the give-up never came";
    const auto got = serverScreen.Messages();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].station, sessions.ClientStation());
    // The same seven bytes as in the test with the recording sender, so the session layer adds
    // nothing that the receiver would see.
    EXPECT_EQ(got[0].bytes, (std::vector<BYTE>{21, 0, 0, 37, 24, 5, 0}));
    sessions.Close();
}

}  // namespace
