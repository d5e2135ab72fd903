// The least HUD root: what the controllers hand it is kept as they handed it, so their
// tests can read what the HUD got.
#include "iface/baseiface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/hostcontext.h"
#include "worldactor/player/ctrlactor.h"

namespace baseifacetest {

TEST(BaseIface, KeepsItsContextAndControllerAndCountsUpdatesAndDraws) {
    HOSTCONTEXT context{};
    auto* controller = reinterpret_cast<CTRLACTOR*>(&context);  // only kept, never called
    BASEIFACE hud(&context, controller);
    EXPECT_EQ(hud.GetContext(), &context);
    EXPECT_EQ(hud.GetController(), controller);
    hud.Update(1.5f);
    hud.Update(2.0f);
    EXPECT_TRUE(hud.Draw(2.25f, 1));
    EXPECT_TRUE(hud.Draw(2.5f, 0)) << "without windows nothing asks to leave the world";
    EXPECT_EQ(hud.UpdateCount(), 2);
    EXPECT_FLOAT_EQ(hud.LastUpdateTime(), 2.0f);
    EXPECT_EQ(hud.DrawCount(), 2);
    EXPECT_FLOAT_EQ(hud.LastDrawTime(), 2.5f);
    EXPECT_EQ(hud.LastDrawFlag(), 0);
    EXPECT_TRUE(hud.Messages().empty());
}

TEST(BaseIface, KeepsACopyOfEachBlockAtItsSizeInOrder) {
    BASEIFACE hud(nullptr, nullptr);
    // 4007 asks for the chat channel: {u32 kind, u32 parameter}; the sender's record
    // changes after the call, the copy must not.
    std::uint32_t channel[2] = {1, 0};
    EXPECT_FALSE(hud.HandleMessage(4007, sizeof channel, channel));
    channel[0] = 9;
    std::uint8_t respawn[6] = {1, 2, 3, 4, 5, 6};
    hud.HandleMessage(4013, 6, respawn);
    hud.HandleMessage(4028, 0, nullptr);
    hud.HandleMessage(173, -4, respawn);  // a negative size keeps no bytes
    ASSERT_EQ(hud.Messages().size(), 4u);
    const HUDMESSAGE& first = hud.Messages()[0];
    EXPECT_EQ(first.id, 4007u);
    EXPECT_EQ(first.size, 8);
    ASSERT_EQ(first.block.size(), 8u);
    std::uint32_t kind = 0;
    std::memcpy(&kind, first.block.data(), 4);
    EXPECT_EQ(kind, 1u);
    EXPECT_EQ(hud.Messages()[1].block, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(hud.Messages()[2].block.empty());
    EXPECT_EQ(hud.Messages()[3].size, -4);
    EXPECT_TRUE(hud.Messages()[3].block.empty());
    EXPECT_TRUE(hud.Messages()[0].text.empty()) << "only 4012 carries a line";
    EXPECT_EQ(hud.MessagesOf(4013).size(), 1u);
    hud.ClearMessages();
    EXPECT_TRUE(hud.Messages().empty());
}

TEST(BaseIface, AnswersFalseUnlessToldOtherwise) {
    BASEIFACE hud(nullptr, nullptr);
    std::uint8_t flag = 1;
    EXPECT_FALSE(hud.HandleMessage(4002, 0, nullptr));
    hud.SetAnswer(4002, true);
    hud.SetAnswer(4038, false);
    EXPECT_TRUE(hud.HandleMessage(4002, 0, nullptr));
    EXPECT_FALSE(hud.HandleMessage(4038, 1, &flag));
    EXPECT_FALSE(hud.HandleMessage(4039, 1, &flag));
    EXPECT_EQ(hud.Messages().size(), 4u) << "answered or not, every message is kept";
}

// The line of 4012 comes as the player's message 202 forwards it: (4012, 0, text).
TEST(BaseIface, TheTextLineTurnsEachBackslashNIntoASpace) {
    struct {
        const char* name;
        std::string sent;
        std::string shown;
    } const cases[] = {
        {"plain", "Zone entered", "Zone entered"},
        {"one break", "first\\nsecond", "first second"},
        {"two in a row", "a\\n\\nb", "a  b"},
        {"at both ends", "\\nmiddle\\n", " middle "},
        {"a backslash alone stays", "C:\\x", "C:\\x"},
        {"a trailing backslash stays", "end\\", "end\\"},
        {"a real newline stays", "a\nb", "a\nb"},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BASEIFACE hud(nullptr, nullptr);
        std::vector<char> text(c.sent.begin(), c.sent.end());
        text.push_back('\0');
        hud.HandleMessage(BASEIFACE::MsgShowText, 0, text.data());
        ASSERT_EQ(hud.MessagesOf(4012).size(), 1u);
        EXPECT_EQ(hud.MessagesOf(4012)[0].text, c.shown);
        EXPECT_TRUE(hud.MessagesOf(4012)[0].block.empty());
    }
}

TEST(BaseIface, AGivenSizeOrTheLimitBoundsAnUnterminatedLine) {
    BASEIFACE hud(nullptr, nullptr);
    char line[5] = {'a', 'b', '\\', 'n', 'c'};  // no terminator within the size
    hud.HandleMessage(4012, 4, line);
    EXPECT_EQ(hud.Messages()[0].text, "ab ");
    EXPECT_EQ(hud.Messages()[0].block.size(), 4u);
    std::vector<char> longLine(BASEIFACE::MaxTextLength + 100, 'x');
    longLine.back() = '\0';
    hud.HandleMessage(4012, 0, longLine.data());
    EXPECT_EQ(hud.Messages()[1].text.size(), BASEIFACE::MaxTextLength);
    hud.HandleMessage(4012, 0, nullptr);
    EXPECT_TRUE(hud.Messages()[2].text.empty());
}

}  // namespace baseifacetest
