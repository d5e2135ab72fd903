// The team window over the sample installation on the headless device: the loot rule it
// shows and cycles through ctrl_allowloot (the HUD root told each time), the clan-arrow
// setting, the eight member rows of a larger team, the leave request carried out at the
// draw that knows the first member's name (and dropped by one that finds the team empty),
// a typed name sent as a team invitation, and a long name shortened with a fixed-width
// font.
#include "iface/ifaceteamwindow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gamebase/worldmgr.h"
#include "host/basehost.h"
#include "host/commandparser.h"
#include "iface/baseiface.h"
#include "iface/chatparser.h"
#include "iface/ifacebuttons.h"
#include "iface/ifaceauxwindow.h"
#include "iface/ifacefontmanager.h"
#include "iface/sharedhudstate.h"
#include "kelvara/baseclient.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/installedhud.h"
#include "tests/support/installedsamplesuite.h"
#include "tests/support/testfont.h"
#include "tests/support/testhudcontroller.h"

namespace ifaceteamwindow_test {

// The controller with the local player's id (147) beside the lists.
class TeamController : public testsupport::TestHudController {
public:
    bool Receive(std::uint32_t id, std::int32_t size, void* data) override {
        if (id == 147 && size == 4 && data) {
            std::memcpy(data, &ownId, 4);
            return true;
        }
        return TestHudController::Receive(id, size, data);
    }
    std::int32_t ownId = 77;
};

// The HUD root as the window tells it of changed console variables.
class RecordingRoot : public IFACEWINDOWROOT {
public:
    void BringToFront(IFACEWINDOW*) override {}
    void SendToBack(IFACEWINDOW*) override {}
    bool HandleMessage(std::uint32_t id, std::int32_t size, void* data) override {
        if (id == HUDEVT_CVARCHANGED && data && size > 0) changed.emplace_back(static_cast<const char*>(data));
        return true;
    }
    std::vector<std::string> changed;
};

// The chat channel window's requests as the HUD root forwards them.
class RecordingChatHud : public IFACECHATHUD {
public:
    struct Call {
        std::string what;
        std::int32_t list, id;
        std::string name;
    };
    bool HudRequest(std::uint32_t, std::int32_t, void*) override { return true; }
    CTRLACTOR* GetController() override { return nullptr; }
    void SetChatMode(std::int32_t) override {}
    void AddPlayerToList(std::int32_t list, const char* name) override {
        calls.push_back({"add", list, 0, name ? name : ""});
    }
    void RemovePlayerFromList(std::int32_t list, std::int32_t id, const char* name) override {
        calls.push_back({"remove", list, id, name ? name : "(none)"});
    }
    const STRINGTREENODE* GetChatKeywords() override { return nullptr; }
    std::vector<Call> calls;
};

// A host whose server-data cache knows the names the test gives it (5100, category 0).
class NameHost : public BASEHOST {
public:
    NameHost() : BASEHOST(nullptr, nullptr, BareTag{}) {}
    bool Receive(std::uint32_t id, std::uint32_t size, void* data) override {
        if (id != ClientMessage::CacheLookup || size != sizeof(CLIENTCACHELOOKUP) || !data) return false;
        auto* lookup = static_cast<CLIENTCACHELOOKUP*>(data);
        const auto found = names.find(lookup->id);
        if (lookup->category != 0 || found == names.end()) return false;
        lookup->data = found->second.c_str();
        lookup->length = static_cast<WORD>(found->second.size() + 1);
        return true;
    }
    std::map<std::uint32_t, std::string> names;
};

// Made once: a host's destructor ends the process.
NameHost& TheNameHost() {
    static NameHost* host = [] {
        auto* made = new NameHost();
        g_ConstructingHost = nullptr;
        return made;
    }();
    return *host;
}

class TeamWindow : public testfiles::InstalledSampleSuite<> {
protected:
    void SetUp() override {
        const std::string error = hud.Start(installation->path() / "install", 800, 600);
        ASSERT_TRUE(error.empty()) << error;
        hud.context.commandParser = &parser;
        hud.context.host = &TheNameHost();
        TheNameHost().names.clear();
        font = std::make_unique<testsupport::TestFont>(&*hud.screen.manager, 12);
        ASSERT_TRUE(font->Ok());
        SetIFACEDefaultFont(font->Font());
        SetIFACEController(&controller);
        SetIFACEWindowRoot(&root);
        SetIFACEChatHud(&chat);
    }
    void TearDown() override {
        window.reset();
        SetIFACEChatHud(nullptr);
        SetIFACEWindowRoot(nullptr);
        SetIFACEController(nullptr);
        SetIFACEDefaultFont(nullptr);
        font.reset();
        hud.context.host = nullptr;
        hud.context.commandParser = nullptr;
        hud.Stop();
    }
    IFACETEAMWINDOW& Make() {
        window = std::make_unique<IFACETEAMWINDOW>();
        window->Open();
        return *window;
    }
    void Draw() {
        ASSERT_TRUE(hud.Frame([&] { return window->Draw(1.0f); }));
    }

    testsupport::InstalledHud hud;
    COMMANDPARSER parser{nullptr};
    std::unique_ptr<testsupport::TestFont> font;
    TeamController controller;
    RecordingRoot root;
    RecordingChatHud chat;
    std::unique_ptr<IFACETEAMWINDOW> window;
};

TEST_F(TeamWindow, AnUnlistedLootValueShowsYourselfAndTheButtonThenSetsYourTeam) {
    parser.SetVariable(IFACETEAMWINDOW::LootVariable, 3);
    IFACETEAMWINDOW& team = Make();
    EXPECT_STREQ(team.GetLootRuleName(), "Yourself");
    team.OnButtonClick(team.GetLootButton());
    EXPECT_EQ(parser.GetVariableInt(IFACETEAMWINDOW::LootVariable), 5);
    EXPECT_STREQ(team.GetLootRuleName(), "Your Team");
    EXPECT_EQ(root.changed, std::vector<std::string>{"ctrl_allowloot"});
}

TEST_F(TeamWindow, TheLootButtonCyclesTheRulesAndTellsTheHudEachTime) {
    parser.SetVariable(IFACETEAMWINDOW::LootVariable, 0);
    IFACETEAMWINDOW& team = Make();
    const std::vector<std::pair<std::int32_t, const char*>> cycle{
        {1, "Your Faction"}, {2, "Your Clan"}, {5, "Your Team"}, {6, "Everyone"}, {0, "Yourself"}};
    for (const auto& [value, name] : cycle) {
        team.OnButtonClick(team.GetLootButton());
        EXPECT_EQ(parser.GetVariableInt(IFACETEAMWINDOW::LootVariable), value);
        EXPECT_STREQ(team.GetLootRuleName(), name);
    }
    EXPECT_EQ(root.changed.size(), cycle.size());
    for (const std::string& name : root.changed) EXPECT_EQ(name, "ctrl_allowloot");
}

TEST_F(TeamWindow, TheClanArrowButtonTogglesTheSettingAndItsPicture) {
    parser.SetVariable(IFACETEAMWINDOW::ClanArrowVariable, 0);
    IFACETEAMWINDOW& team = Make();
    const RECT off = team.GetClanArrowsButton()->GetImage().Choose(0, 0);
    EXPECT_EQ(off.left, 378);
    team.OnButtonClick(team.GetClanArrowsButton());
    EXPECT_EQ(parser.GetVariableInt(IFACETEAMWINDOW::ClanArrowVariable), 1);
    EXPECT_EQ(team.GetClanArrowsButton()->GetImage().Choose(0, 0).left, 351);
    // Any value but 1 turns them on; 1 turns them off.
    parser.SetVariable(IFACETEAMWINDOW::ClanArrowVariable, 4);
    team.OnButtonClick(team.GetClanArrowsButton());
    EXPECT_EQ(parser.GetVariableInt(IFACETEAMWINDOW::ClanArrowVariable), 1);
    team.OnButtonClick(team.GetClanArrowsButton());
    EXPECT_EQ(parser.GetVariableInt(IFACETEAMWINDOW::ClanArrowVariable), 0);
    EXPECT_EQ(team.GetClanArrowsButton()->GetImage().Choose(0, 0).left, 378);
    EXPECT_EQ(root.changed, (std::vector<std::string>{"ctrl_showclanarrows", "ctrl_showclanarrows",
                                                      "ctrl_showclanarrows"}));
}

TEST_F(TeamWindow, OfNineMembersEightRowsAreDrawnAndUnknownNamesAreScanning) {
    controller.lists[0] = {11, 12, 13, 14, 15, 16, 17, 18, 19};
    TheNameHost().names[12] = "Bravo";
    IFACETEAMWINDOW& team = Make();
    ASSERT_NO_FATAL_FAILURE(Draw());
    const auto& rows = team.GetShownRows();
    ASSERT_EQ(rows.size(), 8u);
    EXPECT_EQ(rows.front().playerId, 11u);
    EXPECT_EQ(rows.back().playerId, 18u);
    EXPECT_EQ(rows[0].name, IFACETEAMWINDOW::ShortenName(IFACETEAMWINDOW::Scanning, font->Font()->GetBitmap()));
    EXPECT_EQ(rows[0].name.substr(0, 5), "<scan");
    EXPECT_EQ(rows[1].name, "Bravo");
    EXPECT_EQ(controller.AskedList(149), 8);

    controller.answersLists = false;
    ASSERT_NO_FATAL_FAILURE(Draw());
    EXPECT_TRUE(team.GetShownRows().empty()) << "a failed query draws no rows";
}

TEST_F(TeamWindow, LeavingWaitsForTheFirstMembersNameAndGoesOutOnce) {
    controller.lists[0] = {21, 22};
    IFACETEAMWINDOW& team = Make();
    team.OnButtonClick(team.GetLeaveButton());
    EXPECT_EQ(team.GetLeaveRequest(), 0);
    ASSERT_NO_FATAL_FAILURE(Draw());
    EXPECT_TRUE(chat.calls.empty()) << "the first member's name is not known yet";
    EXPECT_EQ(team.GetLeaveRequest(), 0);

    TheNameHost().names[21] = "Alpha";
    ASSERT_NO_FATAL_FAILURE(Draw());
    ASSERT_EQ(chat.calls.size(), 1u);
    EXPECT_EQ(chat.calls[0].what, "remove");
    EXPECT_EQ(chat.calls[0].list, 0);
    EXPECT_EQ(chat.calls[0].id, controller.ownId);
    EXPECT_EQ(chat.calls[0].name, "(none)");
    EXPECT_EQ(team.GetLeaveRequest(), IFACETEAMWINDOW::NoLeave);
    ASSERT_NO_FATAL_FAILURE(Draw());
    EXPECT_EQ(chat.calls.size(), 1u);
}

TEST_F(TeamWindow, LeavingAnEmptyTeamDoesNothingAndIsClearedAtTheNextDraw) {
    IFACETEAMWINDOW& team = Make();
    team.OnButtonClick(team.GetLeaveButton());
    ASSERT_NO_FATAL_FAILURE(Draw());
    EXPECT_EQ(team.GetLeaveRequest(), IFACETEAMWINDOW::NoLeave);
    // A member joining later does not make the old request come back.
    controller.lists[0] = {31};
    TheNameHost().names[31] = "Charlie";
    ASSERT_NO_FATAL_FAILURE(Draw());
    EXPECT_TRUE(chat.calls.empty());
}

TEST_F(TeamWindow, ATypedNameIsSentAsATeamInvitation) {
    IFACETEAMWINDOW& team = Make();
    team.SetNameField("Delta");
    EXPECT_STREQ(team.GetNameField()->GetText(), "Delta");
    // The add button's release commits the field, which sends the name.
    team.GetAddButton()->OnRelease(0, 0);
    ASSERT_EQ(chat.calls.size(), 1u);
    EXPECT_EQ(chat.calls.back().what, "add");
    EXPECT_EQ(chat.calls.back().list, 0);
    EXPECT_EQ(chat.calls.back().name, "Delta");
    const std::size_t sent = chat.calls.size();
    team.OnTextEntered(team.GetNameField(), "", 0);
    team.OnTextEntered(nullptr, "Echo", 4);
    EXPECT_EQ(chat.calls.size(), sent) << "an empty text or another field sends nothing";
}

std::uint32_t PixelAt(int x, int y) {
    const std::vector<std::uint32_t> pixel = testsupport::ReadFramePixels(x, y, 1, 1);
    return pixel.size() == 1 ? pixel[0] & 0xFFFFFF : 0xFFFFFFFFu;
}

// The skin from (163, 0) of the bar sheet at the window's place (64, 160), the loot and
// leave buttons in their normal states, and the loot line's text.
TEST_F(TeamWindow, TheSkinButtonsAndLootLineAreDrawnAtTheWindowsPlace) {
    parser.SetVariable(IFACETEAMWINDOW::ClanArrowVariable, 1);
    Make();
    ASSERT_NO_FATAL_FAILURE(Draw());
    ASSERT_NO_FATAL_FAILURE(Draw());
    EXPECT_EQ(PixelAt(64 + 5, 160 + 5), 0x2c4460u) << std::hex << PixelAt(64 + 5, 160 + 5);
    EXPECT_EQ(PixelAt(64 + 100, 160 + 100), 0x18202cu) << "the body";
    EXPECT_EQ(PixelAt(64 + 170, 160 + 40), 0x2a4a70u) << "the loot button";
    EXPECT_EQ(PixelAt(64 + 250, 160 + 190), 0x2a4a70u) << "the leave button";
    EXPECT_EQ(PixelAt(64 + 290, 160 + 40), 0x2a7040u) << "clan arrows on";
    EXPECT_EQ(PixelAt(64 + 400, 160 + 100), 0u) << "nothing right of the window";
    int lit = 0;
    for (std::uint32_t p : testsupport::ReadFramePixels(64 + 33, 160 + 33, 30, font->LineHeight()))
        lit += (p & 0xFFFFFF) != 0x2c4460u && (p & 0xFFFFFF) != 0x18202cu;
    EXPECT_GT(lit, 10) << "\"Loot:\" is written";
}

// A member whose contact's actor is in the world shows its two character bytes (second
// first), its status letters and its status values as signed 16-bit numbers; a contact
// whose actor is gone shows the name alone.
TEST_F(TeamWindow, AMemberInTheWorldShowsItsContactsValues) {
    WORLDMGR world(&hud.context, nullptr);
    hud.context.worldManager = &world;
    ASSERT_TRUE(world.AddActor(new testsupport::TestHudPlayer(&hud.context, 500)));
    SharedHudState state;
    HUDCONTACT near;
    near.playerId = 41;
    near.actorId = 500;
    near.secondRank = 7;
    near.combatRank = 3;
    near.statusValue1 = 120;
    near.statusValue2 = 65535;  // -1 as 16 bits
    near.summary = {1, 0, 1, 0, 0, 1, 9, 9};
    HUDCONTACT gone = near;
    gone.playerId = 42;
    gone.actorId = 501;
    state.contacts = {gone, near};
    SharedHudState* previous = g_SharedHudState;
    g_SharedHudState = &state;
    controller.lists[0] = {41, 42};
    IFACETEAMWINDOW& team = Make();
    ASSERT_NO_FATAL_FAILURE(Draw());
    g_SharedHudState = previous;
    hud.context.worldManager = nullptr;
    const auto& rows = team.GetShownRows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].inWorld);
    EXPECT_EQ(rows[0].values, "3 / 7");
    EXPECT_EQ(rows[0].letters, FormatStatusLetters({1, 0, 1, 0, 0, 1}));
    EXPECT_EQ(rows[0].status, "120 / -1");
    EXPECT_FALSE(rows[1].inWorld);
    EXPECT_TRUE(rows[1].values.empty());
}

// Offline (no client session) a team request has no server: nothing goes out.
TEST_F(TeamWindow, OfflineATeamRequestSendsNothing) {
    EXPECT_FALSE(SendTeamInvitation(&hud.context, &controller, "Foxtrot"));
    EXPECT_FALSE(SendTeamRemoval(&hud.context, &controller, 77, nullptr));
    hud.context.isClient = 1;  // a client whose session is not there yet
    EXPECT_FALSE(SendTeamInvitation(&hud.context, &controller, "Foxtrot"));
    hud.context.isClient = 0;
    EXPECT_FALSE(SendTeamInvitation(nullptr, &controller, "Foxtrot"));
}

TEST_F(TeamWindow, ALongNameIsShortenedBelowTheLimitAndEndsWithDots) {
    FONTBITMAP* glyphs = font->Font()->GetBitmap();
    ASSERT_NE(glyphs, nullptr);
    const std::string name(20, 'W');
    ASSERT_GT(font->TextWidth(name.c_str()), IFACETEAMWINDOW::NameWidth);
    const std::string shown = IFACETEAMWINDOW::ShortenName(name, glyphs);
    ASSERT_GE(shown.size(), 3u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    const std::string kept = shown.substr(0, shown.size() - 3);
    EXPECT_LT(font->TextWidth(kept.c_str()), IFACETEAMWINDOW::NameLimit);
    // Three characters at a time, and no more than needed.
    EXPECT_EQ((name.size() - kept.size()) % 3, 0u);
    EXPECT_GE(font->TextWidth((kept + "WWW").c_str()), IFACETEAMWINDOW::NameLimit);
    // A name within the width stays whole.
    const std::string small(90 / font->CharWidth(), 'W');
    EXPECT_EQ(IFACETEAMWINDOW::ShortenName(small, glyphs), small);
}

}  // namespace ifaceteamwindow_test
