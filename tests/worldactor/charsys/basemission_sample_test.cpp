// The sample installation's mission: its row, NPC, targets and English texts.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>

#include "gamebase/gamecalendar.h"
#include "tests/worldactor/charsys/charsysfixture.h"
#include "worldactor/charsys/basemission.h"

namespace {

using charsystest::Role;

class SampleMission : public charsystest::SampleRecord {};

TEST_F(SampleMission, TheSampleMissionDescribesItsTargetsRewardAndTime) {
    GAMECALENDAR calendar;
    // The date is set before the mission is made and does not move afterwards, so the time left in
    // the text is the full limit, 2 days.
    calendar.SetDate(2750, 10);
    context.calendar = &calendar;
    charsystest::SetRole(context, Role::Offline);
    CS_MISSIONRECORD record;
    record.missionId = 1;
    record.definitionId = 1;
    record.sourceKind = 1;
    record.sourceNpcId = 1;
    record.nameSeed = 3;
    auto* mission = new CS_BASEMISSION(&context, record);
    ASSERT_NE(mission->GetNpc(0), nullptr);
    EXPECT_EQ(mission->GetNpc(0)->npcId, 2);
    ASSERT_NE(mission->GetTarget(1), nullptr);
    EXPECT_EQ(mission->GetTarget(1)->type, 3);
    char text[2000];
    ASSERT_TRUE(mission->GetText(1, text, sizeof text));
    // The name is generated from the seed, so the pattern checks its form, two capitalised words,
    // and not the name itself.
    EXPECT_TRUE(std::regex_match(text, std::regex("Depot run for [A-Z][a-z]+ [A-Z][a-z]+"))) << text;
    ASSERT_TRUE(mission->GetText(2, text, sizeof text));
    EXPECT_TRUE(std::regex_match(text, std::regex("Deal with [A-Z][a-z]+ [A-Z][a-z]+ \\(open\\) and bring a Supply Crate "
                                                  "\\(open\\)\\. Reward: 250 credits\\.\nTime left: 2 days")))
        << text;
    // The shown progress and outcome texts are there.
    for (int id : {20, 21, 22, 23, 24, 25}) EXPECT_NE(texts->GetText(static_cast<WORD>(id), 6), nullptr) << id;
    // Made with new but given back with Release(), as missions count their references. This comes
    // before the calendar is taken out of the context, while what the mission was made with is
    // still there.
    mission->Release();
    context.calendar = nullptr;
}

}  // namespace
