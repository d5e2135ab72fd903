// A chat line's keyword on the sample figure: the keyword rows of the installed
// definitions, put into a keyword trie as the HUD does, start their animation on a
// player of model 0 through its message 120.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "definitions/characterdefs.h"
#include "definitions/definitions.h"
#include "gamebase/actorfullmotionobject.h"
#include "iface/hudfunctions.h"
#include "iface/stringtreenode.h"
#include "tests/support/actorobjectsample.h"
#include "worldactor/player/baseplayer.h"

namespace {

using actorobjectsample::ActorObjectSample;

class ChatEmoteRoad : public ActorObjectSample {
protected:
    ChatEmoteRoad() : ActorObjectSample("Kelvara Chat Emote Test") {}
    void SetUp() override {
        ActorObjectSample::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        ASSERT_NO_THROW(Def::CreateDatabase());
        keywords = STRINGTREENODE::Create();
        for (const Def::CustomAnimString* row : ListCustomAnimStrings())
            STRINGTREENODE::Insert(keywords, row->ChatString.c_str(), row->AnimationName.c_str());
    }
    void TearDown() override {
        STRINGTREENODE::Free(keywords);
        if (Def::HasDatabase()) Def::DestroyDatabase();
        ActorObjectSample::TearDown();
    }

    // A player of model 0 standing in the world, faded in.
    static void Place(BASEPLAYER& player) {
        PLAYERAPPEARANCE look;
        look.modelIds = {0, BASEPLAYER::NoId, BASEPLAYER::NoId};
        look.attachments = {0, 0, 0, 0};
        player.SetPosition({100, 0, 128});
        player.Init(0, 0, look);
        player.UpdateFade(BASEPLAYER::FadeInTime + 0.1f);
        player.SnapSnapshots();
    }

    STRINGTREENODE* keywords = nullptr;
};

TEST_F(ChatEmoteRoad, EachKeywordPlaysAnAnimationOfTheSampleFigure) {
    const std::vector<const Def::CustomAnimString*> rows = ListCustomAnimStrings();
    ASSERT_GE(rows.size(), 2u) << "the sample's keywords";
    for (const Def::CustomAnimString* row : rows) {
        SCOPED_TRACE(row->ChatString);
        BASEPLAYER player(&context_);
        Place(player);
        ASSERT_NE(player.GetBody(), nullptr);
        EXPECT_NE(player.GetBody()->GetMotionByName(row->AnimationName.c_str()), nullptr) << "on model 0";
        const std::string line = "well, " + row->ChatString + "!";
        TriggerChatEmote(line.c_str(), keywords, &player);
        EXPECT_EQ(player.GetUserMotion(), row->AnimationName);
        EXPECT_GT(player.GetUserMotionEnd(), 0.0f) << "for the motion's length";
    }

    // A line without a keyword asks for the talking idle, which the figure does not have.
    BASEPLAYER quiet(&context_);
    Place(quiet);
    TriggerChatEmote("just talking", keywords, &quiet);
    EXPECT_EQ(quiet.GetUserMotion(), "");
}

}  // namespace
