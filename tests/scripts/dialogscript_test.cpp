// The mission giver's dialog offline on the sample installation: its text and two
// answers to the player's HUD, the sample mission built from its MissionBases row and
// taken by the character's record on "accept", and the end of the dialog once the HUD is
// done with the answer. Other dialogs only keep what they are given.
#include "scripts/dialogscript.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "definitions/textrscmgr.h"
#include "tests/worldactor/charsys/charsysfixture.h"
#include "worldactor/charsys/basemission.h"
#include "worldactor/charsys/fullcharsystem.h"
#include "worldactor/player/ctrlactor.h"

namespace dialogscripttest {

using charsystest::Role;

// The player: what the dialog hands it, with the texts read while they are valid.
class HeardPlayer : public CTRLACTOR {
public:
    struct Heard {
        std::uint32_t id;
        std::string text, speaker;
        std::int32_t answer;
    };
    bool PostFrame(float, float) override { return true; }
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        Heard heard{id, {}, {}, 0};
        if (data && size >= 64) {
            const char* text = nullptr;
            const char* speaker = nullptr;
            std::memcpy(&text, data, sizeof text);
            std::memcpy(&speaker, static_cast<std::uint8_t*>(data) + 8, sizeof speaker);
            std::memcpy(&heard.answer, static_cast<std::uint8_t*>(data) + 48, sizeof heard.answer);
            heard.text = text ? text : "";
            if (id == 116) heard.speaker = speaker ? speaker : "";
        }
        heard.answer = id == 115 ? heard.answer : 0;
        got.push_back(heard);
        if (id == 113) script.reset();  // the controller ends the dialog: the script goes
        return true;
    }
    bool AddToWorld() override { return true; }
    bool RemoveFromWorld() override { return true; }
    bool MakeCurrent() override { return true; }
    bool IsCurrent() const override { return true; }
    bool PreFrame(float, float) override { return true; }
    void* QueryInterface(std::uint32_t) override { return nullptr; }

    std::vector<Heard> got;
    std::unique_ptr<DIALOGSCRIPT> script;
};

// The dialog over the fixture's record, as the controller's would be.
class RecordDialog : public DIALOGSCRIPT {
public:
    RecordDialog(HOSTCONTEXT* context, CTRLACTOR* player, const char* name, FULLCHARSYSTEM* chars)
        : DIALOGSCRIPT(context, player, nullptr, name, 0, 0), chars(chars) {}
    FULLCHARSYSTEM* GetCharSystem() const override { return chars; }

private:
    FULLCHARSYSTEM* chars;
};

class MissionGiver : public charsystest::SampleRecord {
protected:
    void Start(const char* name) {
        chars = Make(Role::Offline);
        player.script = std::make_unique<RecordDialog>(&context, &player, name, chars.get());
        ASSERT_TRUE(player.script->Start());
    }
    bool Answer(std::uint16_t chosen) {
        BYTE choice[2] = {static_cast<BYTE>(chosen), 0};
        if (!player.script->Receive(114, sizeof choice, choice)) return false;
        // The HUD is done with the answer (its 118, handed on as 114 with 4 bytes).
        std::uint32_t done = chosen;
        return player.script && player.script->Receive(114, sizeof done, &done);
    }
    std::string Text(std::uint16_t id) { return texts->GetText(id, 1); }

    HeardPlayer player;
    std::unique_ptr<FULLCHARSYSTEM> chars;
};

TEST_F(MissionGiver, OffersItsTextAndTwoAnswersAndTheAcceptTakesTheSampleMission) {
    ASSERT_NO_FATAL_FAILURE(Start("missiongiver"));
    ASSERT_EQ(player.got.size(), 3u);
    EXPECT_EQ(player.got[0].id, 116u);
    EXPECT_EQ(player.got[0].text, Text(DIALOGSCRIPT::OfferText));
    EXPECT_EQ(player.got[0].speaker, "Quartermaster");
    EXPECT_EQ(player.got[1].id, 115u);
    EXPECT_EQ(player.got[1].text, Text(DIALOGSCRIPT::AcceptText));
    EXPECT_EQ(player.got[1].answer, DIALOGSCRIPT::AcceptAnswer);
    EXPECT_EQ(player.got[2].text, Text(DIALOGSCRIPT::DeclineText));
    EXPECT_EQ(player.got[2].answer, DIALOGSCRIPT::DeclineAnswer);

    ASSERT_TRUE(Answer(DIALOGSCRIPT::AcceptAnswer));
    ASSERT_EQ(chars->CountMissions(), 1);
    CS_MISSION* mission = chars->GetMission(0);
    ASSERT_NE(mission, nullptr);
    EXPECT_EQ(mission->GetDefinitionId(), DIALOGSCRIPT::MissionGiverRow);
    EXPECT_NE(mission->GetState(), mission::Failed);
    char text[512];
    ASSERT_TRUE(mission->GetText(1, text, sizeof text));
    EXPECT_EQ(std::string(text).rfind("Depot run for ", 0), 0u) << text;
    EXPECT_EQ(player.got.back().id, 113u) << "the dialog ends once the HUD is done";
    EXPECT_EQ(player.script, nullptr);
}

TEST_F(MissionGiver, ADeclineTakesNoMissionAndOtherDialogsOnlyKeepWhatTheyAreGiven) {
    ASSERT_NO_FATAL_FAILURE(Start("missiongiver"));
    ASSERT_TRUE(Answer(DIALOGSCRIPT::DeclineAnswer));
    EXPECT_EQ(chars->CountMissions(), 0);
    EXPECT_EQ(player.got.back().id, 113u);

    player.got.clear();
    ASSERT_NO_FATAL_FAILURE(Start("greeting"));
    EXPECT_TRUE(player.got.empty()) << "nothing said";
    ASSERT_TRUE(Answer(DIALOGSCRIPT::AcceptAnswer));
    EXPECT_EQ(chars->CountMissions(), 0);
    EXPECT_TRUE(player.got.empty()) << "and never ended by itself";
    ASSERT_EQ(player.script->Answers().size(), 2u);
}

// Accepted twice (a second dialog), the record keeps one mission.
TEST_F(MissionGiver, ASecondAcceptKeepsOneMission) {
    ASSERT_NO_FATAL_FAILURE(Start("missiongiver"));
    ASSERT_TRUE(Answer(DIALOGSCRIPT::AcceptAnswer));
    player.script = std::make_unique<RecordDialog>(&context, &player, "missiongiver", chars.get());
    ASSERT_TRUE(player.script->Start());
    ASSERT_TRUE(Answer(DIALOGSCRIPT::AcceptAnswer));
    EXPECT_EQ(chars->CountMissions(), 1);
}

}  // namespace dialogscripttest
