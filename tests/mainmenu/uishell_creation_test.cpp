// The character-creation pages 15, 16, 18, 19 and 21: the rules they apply (which classes
// a profession offers, the skill points, where sub-skills sit, when the faction page is
// passed over), the controls each page builds, the name check against the loopback login
// peer and back, and the pages read back from the screen.
#include "mainmenu/uishell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "definitions/characterdefs.h"
#include "definitions/definitions.h"
#include "mainmenu/uicontrol.h"
#include "mainmenu/uicontrol_display.h"
#include "mainmenu/uicontrol_input.h"
#include "mainmenu/uigfxcatalogue.h"
#include "mainmenu/uinamecheck.h"
#include "terminal/menuconnectmgr.h"
#include "tests/support/menupictures.h"
#include "tests/support/menushell.h"

namespace uishellcreationtest {

using testsupport::LoginPeer;
using testsupport::LoginPeerOptions;
using testsupport::MenuShellTest;
using testsupport::Rgb;

using Rect = std::array<std::int32_t, 4>;  // x0, y0, x1, y1

// 800 x 600: the 640 x 480 frame starts at (80, 60); each page moves it.
constexpr std::int32_t OX = 80, OY = 60;

// A null control gives the all-zero rectangle, so a control missing from the page shows up as a
// failed comparison instead of a crash.
Rect HitRect(const CUIControl* control) {
    Rect r{};
    if (control) control->GetHitRect(&r[0], &r[1], &r[2], &r[3]);
    return r;
}

// Shifts both corners by the same amount, so the size stays. Tests write page coordinates and add
// the frame's start and the page's own shift: {95, 141, 275, 159} moved by (80, 30) is {175, 171,
// 355, 189} on the screen.
Rect Moved(Rect r, std::int32_t dx, std::int32_t dy) { return {r[0] + dx, r[1] + dy, r[2] + dx, r[3] + dy}; }

// Null becomes the empty string, because building a std::string from a null pointer is undefined.
std::string TextOf(const char* text) { return text ? text : ""; }

// Keeps just the three colour channels, the form that Near and Shown are given in the pixel tests.
Rgb Plain(testsupport::MenuColour c) { return Rgb{c.r, c.g, c.b}; }

// Real time for the login worker's thread, bounded.
bool Until(const std::function<bool()>& done, int timeoutMs = 5000) {
    // The steady clock keeps a change of the system time from cutting the wait short or stretching
    // it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        // One last look at the deadline: a condition that came true during the final sleep still
        // counts as met.
        if (std::chrono::steady_clock::now() >= until) return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// The helpers look controls up by name or kind in the shell they are given and keep no state of
// their own. Those with ASSERT checks return void, as gtest demands, and a failed ASSERT leaves
// just the helper: the calling test runs on.
class Creation : public MenuShellTest {
protected:
    // Returns copies of the strings, so the result may be used after an action has rebuilt the
    // page and replaced its controls.
    static std::vector<std::string> Texts(CUIShell& shell) {
        std::vector<std::string> texts;
        for (CUIStaticTextControl* text : OfKind<CUIStaticTextControl>(shell)) texts.push_back(TextOf(text->GetText()));
        return texts;
    }
    // Compares whole texts, not parts of them: "Sub1" would not be found on a page that shows
    // "Sub10".
    static bool HasText(CUIShell& shell, const std::string& text) {
        const auto texts = Texts(shell);
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }
    // Boxed texts are gathered apart from the plain ones of Texts, because the name page's status
    // and its "T821" notes are boxes, while the same string can also stand on the page as a plain
    // label.
    static std::vector<std::string> BoxTexts(CUIShell& shell) {
        std::vector<std::string> texts;
        for (auto* box : OfKind<CUIStaticTextBoxControl>(shell)) texts.push_back(TextOf(box->GetText()));
        return texts;
    }
    // Replaces what the field holds by feeding characters straight to the control, so it does not
    // matter which control has the focus. An empty text just clears the field.
    static void Type(CUIShell& shell, const char* text) {
        auto* input = Find<CUIInputControl>(shell, "name");
        ASSERT_NE(input, nullptr);
        // Character 8 is backspace. Forty of them are far more than the names typed here need, so
        // nothing of the previous case's name is left in front of the new one.
        for (int i = 0; i < 40; ++i) input->OnChar(8);
        for (const char* p = text; *p; ++p) input->OnChar(*p);
    }
    // Checks what the pages share at their foot: three enabled buttons and the same hint for
    // "exit". The hints for "next" and "back" differ by page and are passed in.
    static void NavHints(CUIShell& shell, const char* next, const char* back) {
        for (const char* name : {"next", "back", "exit"}) {
            auto* button = Find<CUIQuadStateImageControl>(shell, name);
            // A missing button ends the helper here, which is why the FindControl results below
            // can be used without a null test.
            ASSERT_NE(button, nullptr) << name;
            EXPECT_EQ(button->GetState(), UIStateNormal) << name;
        }
        EXPECT_STREQ(shell.FindControl("next")->GetHint(), next);
        EXPECT_STREQ(shell.FindControl("back")->GetHint(), back);
        EXPECT_STREQ(shell.FindControl("exit")->GetHint(), "T711");
        EXPECT_EQ(shell.catalogue->GetOriginX(), 0) << "every page leaves the screen origin";
        EXPECT_EQ(shell.catalogue->GetOriginY(), 0);
    }
    // The login runs on the worker's own thread, so it is awaited in real time and not by counting
    // frames. A name check needs this first: without a login the worker takes no such request.
    void LogIn(CUIShell& shell, LoginPeer& peer) {
        const std::uint64_t address = peer.Address();
        ASSERT_TRUE(shell.worker->RequestLogin(&address, "pilot", "pilot", 0, 0));
        ASSERT_TRUE(Until([&] { return shell.worker->IsLoginDone(); }));
    }
    // Past the dark box's morph and the backdrop's fade-in.
    void Appear(CUIShell& shell) {
        Settle(shell);
        Frames(shell, 16);
    }
    // Sub-skill names for the fixture's five main skills (ids 10n .. 10n+3).
    void WriteSubSkills() {
        // Writes the file only; the callers follow it with ReloadDefinitions before they make a
        // shell.
        std::string table = "EntryId,Enabled,Name,ShortName\n";
        for (int m = 1; m <= 5; ++m)
            for (int p = 0; p < 4; ++p) {
                // Main skills count from 1 in the ids and from 0 in the shell's arrays: id 42 is m
                // = 4, p = 2, named "Sub42", and belongs to main skill index 3.
                const int id = 10 * m + p;
                table += std::to_string(id) + ",1,\"Sub" + std::to_string(id) + "\",\"S" + std::to_string(id) + "\"\n";
            }
        WriteTable("SubSkills.csv", table);
    }
};

// --- the rules

TEST_F(Creation, AClassIsOfferedWhenTheProfessionHasARowForIt) {
    // The fixture: position 0 "Scout" has rows for classes 1 (10) and 2 (11, same
    // description); position 1 "Medic" one for class 0 (12); 13 is no offered position.
    auto shell = MakeShell();
    // Position is an index into the offered professions, not an EntryId. The last three cases lie
    // outside the ranges (a position past the end, a negative one, class 7) and must give null
    // like a class without a row.
    struct Case {
        int cls;
        std::int32_t position;
        std::int32_t row;  // -1 none
    } cases[] = {
        {1, 0, 10}, {2, 0, 11}, {0, 0, -1}, {3, 0, -1}, {0, 1, 12}, {1, 1, -1}, {3, 2, -1}, {0, -2, -1}, {7, 0, -1},
    };
    for (const Case& c : cases) {
        const Def::Profession* row = CUIShell::IsClassAllowed(c.cls, c.position);
        // Null is mapped to -1, so that "no row" and a wrong row are told apart in one comparison.
        EXPECT_EQ(row ? row->EntryId : -1, c.row) << "class " << c.cls << " at position " << c.position;
    }
}

TEST_F(Creation, RowsOnlyForClassesZeroAndTwoOfferOnlyThoseColumns) {
    // Rows 20 and 21 share description 510 and therefore form one position, although their
    // BaseProfessionId differs. Row 22 has the class in between but description 511, so it must
    // not open class 1 for position 0.
    WriteTable("Professions.csv",
               "EntryId,Enabled,Name,DescriptionId,BaseProfessionId,StartMoney,CharacterClass\n"
               "20,1,\"Guard\",510,0,100,0\n"
               "21,1,\"Guard\",510,-1,100,2\n"
               "22,1,\"Other\",511,-1,100,1\n");  // class 1, but another description
    // IsClassAllowed is static and answers from the loaded definitions, so the new table has to be
    // read in before it is asked.
    ReloadDefinitions();
    auto shell = MakeShell();
    for (int c = 0; c < 4; ++c) EXPECT_EQ(CUIShell::IsClassAllowed(c, 0) != nullptr, c == 0 || c == 2) << c;

    shell->creating->profession = 0;
    // 255 is the value for "no class chosen yet", the one a restarted creation gets back.
    shell->creating->characterClass = 255;
    shell->BuildPage(CUIShell::PageName);
    ASSERT_EQ(shell->currentPage, CUIShell::PageName);
    const std::int32_t dy = -30;  // the page's origin
    for (int i = 0; i < 4; ++i) {
        const char* names[] = {"scout", "spy", "tank", "psi adept"};
        // Each column stands 90 further right and ends 19 higher than the one before. Column 0 has
        // g = 125, h = 365 and the button {45, 205, 125, 365}; column 2 has g = 305, h = 327 and
        // the button {225, 205, 305, 327}.
        const std::int32_t g = 125 + 90 * i, h = 365 - 19 * i;
        auto* button = Find<CUIQuadStateImageControl>(*shell, names[i]);
        if (i == 0 || i == 2) {
            ASSERT_NE(button, nullptr) << names[i];
            EXPECT_EQ(HitRect(button), Moved(Rect{g - 80, 205, g, h}, OX, OY + dy)) << names[i];
        } else {
            EXPECT_EQ(button, nullptr) << names[i] << " is not offered";
        }
    }
    // The two columns not offered say so in a box of their own.
    std::vector<Rect> notOffered;
    for (auto* box : OfKind<CUIStaticTextBoxControl>(*shell))
        if (TextOf(box->GetText()) == "T821") notOffered.push_back(HitRect(box));
    // The boxes sit inside their columns: column 1 has g = 215 and h = 346, which gives g - 75 =
    // 140, g - 5 = 210 and h - 5 = 341. The vectors are compared in order, so column 1's box has
    // to come before column 3's.
    const std::vector<Rect> expected{Moved(Rect{140, 220, 210, 341}, OX, OY + dy),
                                     Moved(Rect{320, 220, 390, 303}, OX, OY + dy)};
    EXPECT_EQ(notOffered, expected);
    // Every column keeps its class name.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(HasText(*shell, "T" + std::to_string(620 + i))) << i;
}

TEST_F(Creation, RaisingCostsByBandAndNothingGoesBelowItsFloorOrZero) {
    // The price depends on the value before the raise, so the pairs stand on both sides of each
    // band's edge: going from 49 to 50 still costs 1, going from 50 to 51 costs 2.
    for (const auto& [value, cost] : std::vector<std::pair<int, int>>{{49, 1}, {50, 2}, {74, 2}, {75, 3}, {99, 3}, {100, 5}})
        EXPECT_EQ(CUIShell::SubSkillCost(value), cost) << value;

    WriteSubSkills();
    ReloadDefinitions();
    auto shell = MakeShell();
    shell->creating->characterClass = 1;
    shell->creating->profession = 0;
    shell->BuildPage(CUIShell::PageSkills);
    shell->attributeTab = 0;
    // The points, floor and value are set after the page is built, so its buttons do not know them
    // yet. The "strength" action below builds the page again from these numbers.
    shell->freePoints[0] = 4;
    shell->subSkillFloor[0][1] = 48;
    shell->subSkillValue[0][1] = 48;
    shell->DoAction("strength");
    // Up from the floor until the points run out, then all the way down again and past.
    const char* steps[] = {"plus1", "plus1", "plus1", "plus1", "plus1",  "minus1",
                           "minus1", "minus1", "minus1", "minus1", "plus1", "minus1"};
    // With 4 points, 48 to 49 and 49 to 50 cost 1 each and 50 to 51 costs 2, which leaves 0 and
    // makes two more raises do nothing. Lowering pays back the price of the value reached: 51 to
    // 50 returns 2, then 1 and 1, until the floor 48 stops it with all 4 points back.
    const struct {
        int value, free;
    } after[] = {{49, 3}, {50, 2}, {51, 0}, {51, 0}, {51, 0}, {50, 2}, {49, 3}, {48, 4}, {48, 4}, {48, 4}, {49, 3}, {48, 4}};
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        shell->DoAction(steps[i]);
        EXPECT_EQ(shell->subSkillValue[0][1], after[i].value) << "step " << i << " " << steps[i];
        EXPECT_EQ(shell->freePoints[0], after[i].free) << "step " << i << " " << steps[i];
        EXPECT_GE(shell->freePoints[0], 0);
        EXPECT_GE(shell->subSkillValue[0][1], shell->subSkillFloor[0][1]);
        // The rebuilt page offers only what the rules allow.
        auto* plus = Find<CUIQuadStateImageControl>(*shell, "plus1");
        // Both buttons are looked up again in each step, because the action has rebuilt the page
        // and pointers from the step before would no longer be valid.
        auto* minus = Find<CUIQuadStateImageControl>(*shell, "minus1");
        ASSERT_TRUE(plus && minus) << i;
        // Having no points is the same as not affording a raise in this sequence: at 49 with 3
        // points the price is 1, at 50 with 2 points it is 2, and at 51 nothing is left.
        EXPECT_EQ(plus->GetState() == UIStateDisabled, shell->freePoints[0] == 0) << "step " << i;
        EXPECT_EQ(minus->GetState() == UIStateDisabled, shell->subSkillValue[0][1] == 48) << "step " << i;
    }
}

TEST_F(Creation, StartValuesGoWhereTheSubSkillMapPutsThemAndHighIdsToTheFirstPlace) {
    // Sub-skill 12 is main skill 0 position 2, 23 main skill 1 position 3; 60 and 75 have
    // no place of their own; 0 is no sub-skill.
    WriteTable("ProfessionSubSkillStats.csv",
               "EntryId,Enabled,Id,DefaultValue\n10,1,12,4\n10,1,23,2\n10,1,0,9\n10,1,75,6\n10,1,60,7\n");
    ReloadDefinitions();
    auto shell = MakeShell();
    shell->creating->characterClass = 1;
    shell->creating->profession = 0;
    // A value other than zero beforehand, so that the zeros expected below prove that
    // ResetSubSkills cleared the points.
    for (int m = 0; m < 5; ++m) shell->freePoints[m] = 13;
    shell->ResetSubSkills();
    for (int m = 0; m < 5; ++m) {
        EXPECT_EQ(shell->freePoints[m], 0) << m;
        for (int p = 0; p < 10; ++p) {
            // The start values do not become floors. With the floor at 0, points that came with
            // the profession can be taken out of a sub-skill again.
            EXPECT_EQ(shell->subSkillFloor[m][p], 0) << m << "/" << p;
            // All places not named below must be zero, including positions 4 to 9, for which these
            // rows give nothing. The row with id 0 and value 9 must leave no trace either.
            int expected = 0;
            if (m == 0 && p == 0) expected = 7;  // the last of the ids without a place
            if (m == 0 && p == 2) expected = 4;
            if (m == 1 && p == 3) expected = 2;
            EXPECT_EQ(shell->subSkillValue[m][p], expected) << m << "/" << p;
        }
    }
}

TEST_F(Creation, TheFactionPageIsPassedOverOnlyWhenSetting255TruncatesToTwo) {
    // The value is cut, not rounded: 2.9 counts as 2 and skips the page, 1.99 counts as 1 and does
    // not. Without the row the page is shown.
    struct Case {
        const char* row;  // the GameplaySettings row 255, or none
        bool skipped;
    } cases[] = {{nullptr, false}, {"1.0", false}, {"2.0", true}, {"2.9", true}, {"3.0", false}, {"1.99", false}};
    for (const Case& c : cases) {
        // WriteTable replaces the whole table, so the unrelated row 5 keeps it from being empty in
        // the case without row 255.
        std::string table = "EntryId,Enabled,Name,Value\n5,1,\"CharSlots\",4\n";
        if (c.row) table += std::string("255,1,\"Faction page\",") + c.row + "\n";
        WriteTable("GameplaySettings.csv", table);
        ReloadDefinitions();
        const std::string label = c.row ? c.row : "no row";
        EXPECT_EQ(CUIShell::SkipFactionPage(), c.skipped) << label;

        auto shell = MakeShell();
        // Where the page is skipped, BuildPage sends the creation at once, so name, class and
        // profession have to be filled in before the call.
        std::snprintf(shell->creating->name, sizeof shell->creating->name, "Ann");
        shell->creating->characterClass = 1;
        shell->creating->profession = 0;
        shell->BuildPage(CUIShell::PageFaction);
        if (c.skipped) {
            // "next" at once: the creation is sent and the list asked for again.
            EXPECT_EQ(shell->currentPage, CUIShell::PageRequestCharacters) << label;
            EXPECT_EQ(shell->FindControl("fractionlist"), nullptr) << label;
        } else {
            EXPECT_EQ(shell->currentPage, CUIShell::PageFaction) << label;
            EXPECT_NE(shell->FindControl("fractionlist"), nullptr) << label;
        }
    }
}

// --- page 16's status

TEST_F(Creation, TheNamePageShowsItsStatusByCode) {
    auto shell = MakeShell();
    // Code 0 shows nothing, even with a message left over. Codes 2 and 3 prefer the login message
    // and fall back to T715 and T716 when it is empty. Codes 1 and 4 have texts of their own.
    struct Case {
        int code;
        const char* message;  // the login message
        const char* shown;    // the status box's text; null: no box
    } cases[] = {
        {0, "", nullptr},          {0, "stale", nullptr},     {1, "", "T714"},      {2, "", "T715"},
        {2, "Name already taken", "Name already taken"},      {3, "T840", "T840"}, {3, "", "T716"},
        {4, "", "T829"},
    };
    for (const Case& c : cases) {
        shell->messageCode = c.code;
        shell->SetLoginMessage(c.message);
        shell->BuildPage(CUIShell::PageName);
        // Only boxes are looked at: T716 is also a plain label on this page, so a search through
        // all texts would find it without any status.
        const auto boxes = BoxTexts(*shell);
        // The class columns not offered have boxes of their own ("T821").
        std::vector<std::string> status;
        for (const std::string& text : boxes)
            if (text != "T821") status.push_back(text);
        const std::string label = "code " + std::to_string(c.code) + " with \"" + c.message + "\"";
        if (!c.shown) {
            EXPECT_TRUE(status.empty()) << label;
            continue;
        }
        // Exactly one status box may remain, and the ASSERT guards the access to element 0 below.
        ASSERT_EQ(status.size(), 1u) << label;
        EXPECT_EQ(status[0], c.shown) << label;
        for (auto* box : OfKind<CUIStaticTextBoxControl>(*shell))
            if (TextOf(box->GetText()) == c.shown) {
                // On the screen this is {175, 192, 580, 222}, the page shift of -30 included.
                EXPECT_EQ(HitRect(box), Moved(Rect{95, 162, 500, 192}, OX, OY - 30)) << label;
            }
    }
}

TEST_F(Creation, HeldOnTheNamePageTheStatusSaysWhyNotWhatTheServerSaidBefore) {
    auto shell = MakeShell();
    // The trail that leads to the name page: 14 is the character list and 15 the profession page.
    // "back" takes its target from here.
    shell->history = {14, 15};
    shell->messageCode = 2;
    shell->SetLoginMessage("Name already taken");
    shell->creating->characterClass = 255;
    shell->BuildPage(CUIShell::PageName);
    // Both the name and the class are missing now. Code 1 has to win, so the name is examined
    // before the class.
    Type(*shell, "");
    shell->DoAction("next");
    EXPECT_EQ(shell->messageCode, 1);
    EXPECT_EQ(shell->focusKey, "name");
    EXPECT_NE(std::find(BoxTexts(*shell).begin(), BoxTexts(*shell).end(), std::string("T714")), BoxTexts(*shell).end());

    // Set again, so that the second refusal also starts with a server message standing there. With
    // a name but no class the code is 4, and its own text must replace that message.
    shell->SetLoginMessage("Name already taken");
    Type(*shell, "Ann");
    shell->DoAction("next");
    EXPECT_EQ(shell->messageCode, 4);
    const auto boxes = BoxTexts(*shell);
    EXPECT_NE(std::find(boxes.begin(), boxes.end(), std::string("T829")), boxes.end());
    EXPECT_EQ(std::find(boxes.begin(), boxes.end(), std::string("Name already taken")), boxes.end());
}

// --- the controls of each page

TEST_F(Creation, TheProfessionPageListsTheOfferedPositions) {
    auto shell = MakeShell();
    shell->creating->profession = 1;
    // With only the character list in the trail, "back" leaves the creation altogether, which the
    // end of this test relies on.
    shell->history = {14};
    shell->BuildPage(CUIShell::PageProfession);
    EXPECT_EQ(TextOf(shell->caption), "T800");
    auto* list = Find<CUIListControl>(*shell, "joblist");
    ASSERT_NE(list, nullptr);
    // The list shows positions, not rows: "Scout" has two rows, one for each class, but appears
    // once.
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_STREQ(list->GetItem(0), "Scout");
    EXPECT_STREQ(list->GetItem(1), "Medic");
    EXPECT_EQ(list->GetValue(), 1);
    EXPECT_EQ(list->GetShownPosition(), 1) << "shown where it is, not turning there";
    const std::int32_t dx = 30;
    // The list is 22 cells of 9 wide and 7 lines of 14 high, so {135, 150, 333, 248} on the page
    // and {245, 210, 443, 308} on the screen.
    EXPECT_EQ(HitRect(list), Moved(Rect{135, 150, 135 + 9 * 22, 150 + 14 * 7}, OX + dx, OY));
    auto* info = Find<CUITextBoxControl>(*shell, "backgroundinfoscroll");
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->GetText(), "T501") << "Medic's description";
    EXPECT_TRUE(HasText(*shell, "T737"));
    EXPECT_TRUE(HasText(*shell, "T822"));
    auto* up = Find<CUIQuadStateImageControl>(*shell, "scrollup");
    auto* down = Find<CUIQuadStateImageControl>(*shell, "scrolldn");
    ASSERT_TRUE(up && down);
    EXPECT_EQ(HitRect(up), Moved(Rect{334, 180, 360, 197}, OX + dx, OY));
    EXPECT_EQ(HitRect(down), Moved(Rect{334, 198, 360, 210}, OX + dx, OY));
    // The arrows are for the mouse; keeping them out of the focus order leaves the list as the
    // thing the keyboard works on.
    EXPECT_FALSE(up->CanFocus());
    NavHints(*shell, "T802", "T801");
    EXPECT_EQ(shell->focusKey, "joblist");

    // "back" from the first step starts the creation over.
    std::snprintf(shell->creating->name, sizeof shell->creating->name, "Ann");
    // Gender, class and the appearance flag are given values unlike those of a fresh record, so
    // that each of the checks after "back" can fail on its own.
    shell->creating->female = 1;
    shell->creating->characterClass = 2;
    shell->newAppearance = 0;
    shell->DoAction("back");
    EXPECT_EQ(shell->currentPage, CUIShell::PageCharacters);
    EXPECT_STREQ(shell->creating->name, "");
    EXPECT_EQ(shell->creating->characterClass, 255);
    EXPECT_EQ(shell->creating->female, 0);
    EXPECT_EQ(shell->newAppearance, 1);
}

TEST_F(Creation, TheNamePageShowsGenderAndTheChosenClass) {
    auto shell = MakeShell();
    // The record outlives the page rebuilds, so one reference serves the whole test. The controls
    // do not, which is why they are fetched again after each action.
    CharRecord& record = *shell->creating;
    std::snprintf(record.name, sizeof record.name, "Ann");
    record.profession = 0;
    record.characterClass = 1;
    record.female = 1;
    shell->messageCode = 0;
    shell->BuildPage(CUIShell::PageName);
    EXPECT_EQ(TextOf(shell->caption), "T803");
    const std::int32_t dy = -30;
    auto* name = Find<CUIInputControl>(*shell, "name");
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name->GetText(), "Ann");
    EXPECT_EQ(HitRect(name), Moved(Rect{95, 141, 275, 159}, OX, OY + dy));
    auto* xx = Find<CUIQuadStateImageControl>(*shell, "xx");
    auto* xy = Find<CUIQuadStateImageControl>(*shell, "xy");
    ASSERT_TRUE(xx && xy);
    EXPECT_EQ(HitRect(xx), Moved(Rect{400, 140, 420, 160}, OX, OY + dy));
    EXPECT_EQ(HitRect(xy), Moved(Rect{428, 140, 448, 160}, OX, OY + dy));
    // The chosen gender is latched and cannot take the focus; the other one is free. "xx" goes
    // with female = 1 and "xy" with female = 0.
    EXPECT_EQ(xx->latched, 1);
    EXPECT_FALSE(xx->CanFocus());
    EXPECT_EQ(xy->latched, 0);
    EXPECT_TRUE(xy->CanFocus());
    auto* spy = Find<CUIQuadStateImageControl>(*shell, "spy");
    auto* tank = Find<CUIQuadStateImageControl>(*shell, "tank");
    ASSERT_TRUE(spy && tank);
    EXPECT_EQ(spy->latched, 1);
    EXPECT_EQ(tank->latched, 0);
    // Position 0 has rows for classes 1 and 2 only, so class 0 gets no button here.
    EXPECT_EQ(shell->FindControl("scout"), nullptr);
    auto* info = Find<CUITextBoxControl>(*shell, "charinfoscroll");
    ASSERT_NE(info, nullptr);
    // rfind with start 0 finds a match at the very beginning or not at all, which makes this a
    // "starts with" test; the texts after 452 do not matter.
    EXPECT_EQ(TextOf(info->GetText()).rfind("T450\nT451\nT452\n", 0), 0u) << "class 1's texts from 450 on";
    // Lookup by name would hide a second control of the same name, so they are counted. Controls
    // may have no name, hence the null test before strcmp.
    EXPECT_EQ(std::count_if(shell->controls.begin(), shell->controls.end(),
                            [](auto& c) { return c->GetName() && std::strcmp(c->GetName(), "charinfoscroll") == 0; }),
              1);
    for (const char* text : {"T716", "T717", "T718"}) EXPECT_TRUE(HasText(*shell, text)) << text;
    NavHints(*shell, "T805", "T804");
    EXPECT_EQ(shell->focusKey, "name");

    shell->DoAction("xy");
    EXPECT_EQ(record.female, 0);
    EXPECT_EQ(Find<CUIQuadStateImageControl>(*shell, "xy")->latched, 1);
    EXPECT_FALSE(Find<CUIQuadStateImageControl>(*shell, "xy")->CanFocus());
    EXPECT_EQ(Find<CUIQuadStateImageControl>(*shell, "xx")->latched, 0);
    // Changing the class also changes the description: class 1 reads from text 450 on, class 2
    // from 500 on.
    shell->DoAction("tank");
    EXPECT_EQ(record.characterClass, 2);
    EXPECT_EQ(Find<CUIQuadStateImageControl>(*shell, "tank")->latched, 1);
    ASSERT_NE(Find<CUITextBoxControl>(*shell, "charinfoscroll"), nullptr);
    EXPECT_EQ(TextOf(Find<CUITextBoxControl>(*shell, "charinfoscroll")->GetText()).rfind("T500\n", 0), 0u);
}

TEST_F(Creation, NextOnTheNamePageSetsUpTheAppearanceDefaults) {
    // Class 1, female: models from row 2003, each model's textures from its own row.
    WriteTable("ModelTextures.csv",
               "EntryId,Enabled,HeadTexturesOrModels,TorsoTexturesOrModels,LegTexturesOrModels\n"
               "2003,1,\"101,102,103\",\"201\",\"\"\n"
               "1003,1,\"301,302\",\"\",\"\"\n"
               "101,1,\"11,12\",\"\",\"\"\n");
    ReloadDefinitions();
    auto shell = MakeShell();
    CharRecord& record = *shell->creating;
    record.profession = 0;
    record.female = 1;
    record.characterClass = 1;
    // Picks left from an earlier look. All of them must be gone after "next", or the new class and
    // gender would start with models chosen for another body.
    record.modelIds[3] = 302;
    record.modelChoices[0] = 2;
    record.textureChoices[0] = 1;
    shell->newAppearance = 0;
    shell->history = {14, 15};
    shell->BuildPage(CUIShell::PageName);
    // A name is needed to get past the page's own check, which holds an empty one with code 1.
    Type(*shell, "Ann");
    shell->DoAction("next");  // no link: straight back, but the defaults are set
    EXPECT_EQ(shell->newAppearance, 1);
    // Each part takes the first entry of its list: 101 and 201. The empty leg list gives -1. Part
    // 3 starts as -1 too, although row 1003 offers 301 and 302.
    const std::int32_t models[5] = {101, 201, -1, -1, -1};
    // The head texture comes from the row named after the chosen head model: 101 lists 11 and 12,
    // so 11. Model 201 has no row and there is no leg model, so both of those stay 0.
    const std::int32_t textures[3] = {11, 0, 0};
    for (int p = 0; p < 5; ++p) EXPECT_EQ(record.modelIds[p], models[p]) << "part " << p;
    for (int t = 0; t < 3; ++t) EXPECT_EQ(record.textureIds[t], textures[t]) << "texture " << t;
    for (int p = 0; p < 3; ++p) EXPECT_EQ(record.modelChoices[p], 0) << p;
    for (int t = 0; t < 3; ++t) EXPECT_EQ(record.textureChoices[t], 0) << t;
}

TEST_F(Creation, TheSkillPageShowsTheChosenMainSkillsSubSkills) {
    WriteSubSkills();
    WriteTable("ProfessionMainSkillStats.csv",
               "EntryId,Enabled,Id,DefaultValue,Max,Grow\n10,1,1,31,100,1\n10,1,2,32,100,1\n10,1,3,33,100,1\n"
               "10,1,4,34,100,1\n10,1,5,35,100,1\n");
    ReloadDefinitions();
    auto shell = MakeShell();
    shell->creating->characterClass = 1;
    shell->creating->profession = 0;
    shell->ResetSubSkills();  // 10 -> 3 and 11 -> 5 of main skill 0
    shell->freePoints[0] = 0;
    shell->attributeTab = 0;
    shell->BuildPage(CUIShell::PageSkills);
    EXPECT_EQ(TextOf(shell->caption), "T809");
    const std::int32_t dy = -35;
    // Listed from the top of the page down, which is the reverse of the main-skill index: entry n
    // is main skill 4 - n. "strength" (n = 4) is index 0, "intelligence" (n = 1) is index 3.
    const char* tabs[] = {"psychic power", "intelligence", "constitution", "dexterity", "strength"};
    for (int n = 0; n < 5; ++n) {
        auto* tab = Find<CUIQuadStateTextControl>(*shell, tabs[n]);
        ASSERT_NE(tab, nullptr) << tabs[n];
        // The tabs form a staircase, each 14 lower and 70 shorter: n = 0 gives {45, 247, 385,
        // 258}, n = 4 gives {45, 303, 105, 314}.
        const std::int32_t y = 265 + 14 * n, x = 388 - 70 * n;
        EXPECT_EQ(HitRect(tab), Moved(Rect{45, y - 18, x - 3, y - 7}, OX, OY + dy)) << tabs[n];
        EXPECT_EQ(tab->latched, n == 4 ? 1 : 0) << tabs[n];
        const char* names[] = {"Psi", "Intelligence", "Constitution", "Dexterity", "Strength"};
        EXPECT_STREQ(tab->GetText(), names[n]);
    }
    // Strength's panel: x = 108, y = 321.
    const std::int32_t x = 108, y = 321;
    auto* reset = Find<CUIQuadStateImageControl>(*shell, "default");
    ASSERT_NE(reset, nullptr);
    EXPECT_EQ(HitRect(reset), Moved(Rect{x - 1, y - 19, x + 68, y - 7}, OX, OY + dy));
    EXPECT_FALSE(reset->CanFocus());
    // The spaces belong to the text, because HasText compares the whole string. The number is the
    // DefaultValue of the main-skill row with Id 1.
    EXPECT_TRUE(HasText(*shell, "T744   31")) << "the first main-skill row's start value";
    for (const char* text : {"T745", "T746", "Sub10", "Sub11", "Sub12", "Sub13"}) EXPECT_TRUE(HasText(*shell, text)) << text;
    EXPECT_FALSE(HasText(*shell, "Sub20")) << "only the shown main skill";
    for (int j = 0; j < 4; ++j) {
        const std::string plusName = "plus" + std::to_string(j), minusName = "minus" + std::to_string(j);
        auto* plus = Find<CUIQuadStateImageControl>(*shell, plusName.c_str());
        auto* minus = Find<CUIQuadStateImageControl>(*shell, minusName.c_str());
        ASSERT_TRUE(plus && minus) << j;
        // The four rows start at 341, 353, 365 and 377 on the page, each as high as its buttons,
        // so they touch without overlapping.
        const std::int32_t row = y + 20 + 12 * j;
        EXPECT_EQ(HitRect(plus), Moved(Rect{x + 208, row, x + 220, row + 12}, OX, OY + dy)) << j;
        EXPECT_EQ(HitRect(minus), Moved(Rect{x + 221, row, x + 236, row + 12}, OX, OY + dy)) << j;
        EXPECT_EQ(plus->GetState(), UIStateDisabled) << "no free points";
        // Sub-skills 10 and 11 start at 3 and 5, above the floor of 0; 12 and 13 are at 0 and have
        // nothing to give back.
        EXPECT_EQ(minus->GetState(), j < 2 ? UIStateNormal : UIStateDisabled) << "above the floor: " << j;
        EXPECT_FALSE(plus->CanFocus());
    }
    EXPECT_EQ(shell->FindControl("plus4"), nullptr) << "the skill lists four sub-skills";
    NavHints(*shell, "T811", "T810");
    EXPECT_EQ(shell->focusKey, "default");

    shell->DoAction("intelligence");
    // Main skill index 3 reads the row with Id 4, hence 34, and shows the sub-skills from 40 on.
    EXPECT_TRUE(HasText(*shell, "T744   34"));
    EXPECT_TRUE(HasText(*shell, "Sub40"));
    EXPECT_EQ(Find<CUIQuadStateTextControl>(*shell, "intelligence")->latched, 1);
}

TEST_F(Creation, TheFactionPageListsTheSelectableFactionsAndFollowsTheSelection) {
    // Of the four rows just 10 and 11 reach the list. The record's faction is the position in that
    // list and not the EntryId: 0 means row 10, 1 means row 11.
    WriteTable("Factions.csv",
               "EntryId,Enabled,Name,StartValue,Affected\n"
               "10,1,\"Tigers\",10,1\n2,1,\"Hidden\",0,1\n11,1,\"Lions\",5,1\n5,1,\"Neutral\",5,0\n");
    // The info box joins consecutive texts and ends each with a line break, so 900 and 901 make
    // one mission statement. 1020 is the history of the second faction.
    WriteTexts({{900, "Tigers mission"}, {901, "goes on"}, {1020, "Lions history"}});
    ReloadDefinitions();
    auto shell = MakeShell();
    shell->creating->faction = 0;
    shell->factionTab = 0;
    shell->BuildPage(CUIShell::PageFaction);
    ASSERT_EQ(shell->currentPage, CUIShell::PageFaction);
    EXPECT_EQ(TextOf(shell->caption), "T812");
    auto* list = Find<CUIListControl>(*shell, "fractionlist");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetItemCount(), 2);
    EXPECT_STREQ(list->GetItem(0), "Tigers");
    EXPECT_STREQ(list->GetItem(1), "Lions");
    EXPECT_STREQ(list->GetHint(), "T726");
    EXPECT_EQ(list->GetValue(), 0);
    EXPECT_EQ(HitRect(list), Moved(Rect{125, 130, 125 + 9 * 23, 130 + 14 * 7}, OX, OY - 14));
    EXPECT_TRUE(HasText(*shell, "T861")) << "faction 10's line";
    auto* info = Find<CUITextBoxControl>(*shell, "backgroundinfoscroll");
    ASSERT_NE(info, nullptr);
    EXPECT_STREQ(info->GetText(), "Tigers mission\ngoes on\n");
    EXPECT_EQ(Find<CUIQuadStateTextControl>(*shell, "mission statement")->latched, 1);
    EXPECT_EQ(HitRect(shell->FindControl("history")), Moved(Rect{45, 291, 214, 302}, OX, OY - 14));
    NavHints(*shell, "T814", "T813");
    EXPECT_EQ(shell->focusKey, "fractionlist");
    // Filling the list must not count as a selection: if it asked for a rebuild, the page would be
    // built anew in every frame.
    EXPECT_EQ(shell->rebuildNextFrame, 0) << "building the page does not ask for it again";

    // A step of the list: the record follows at once, the page once the drum settles.
    clock_.AdvanceMs(200);
    shell->DoAction("scrolldn");
    EXPECT_EQ(shell->creating->faction, 1);
    // Runs frames until the list has settled and set the flag, five at most so that a failure
    // cannot hang the test. The frame after that carries out the rebuild.
    for (int i = 0; i < 5 && shell->rebuildNextFrame == 0; ++i) Frame(*shell);
    Frame(*shell);
    EXPECT_TRUE(HasText(*shell, "T860")) << "faction 11's line after the rebuild";
    EXPECT_EQ(Find<CUIListControl>(*shell, "fractionlist")->GetValue(), 1);

    shell->DoAction("history");
    // Tab 0 is the mission statement and tab 1 the history. The chosen faction stays when the tab
    // changes, so the text is the second faction's.
    EXPECT_EQ(shell->factionTab, 1);
    EXPECT_STREQ(Find<CUITextBoxControl>(*shell, "backgroundinfoscroll")->GetText(), "Lions history\n");
    EXPECT_EQ(Find<CUIQuadStateTextControl>(*shell, "history")->latched, 1);

    // The callback itself: the list's settled selection, on this page only.
    Find<CUIListControl>(*shell, "fractionlist")->SetValue(0);
    // SetValue alone reaches the callback: the record follows the list and a rebuild is asked for,
    // with no action or frame in between.
    EXPECT_EQ(shell->creating->faction, 0);
    EXPECT_EQ(shell->rebuildNextFrame, 1);
    shell->rebuildNextFrame = 0;
    shell->BuildPage(CUIShell::PageCharacters);
    shell->creating->faction = 1;
    // The callback is static and takes no arguments, so it can also run while another page is up.
    // It must then leave the record's faction as it is; the rebuild flag is still 1 afterwards.
    CUIShell::OnFactionSelected();
    EXPECT_EQ(shell->creating->faction, 1);
    EXPECT_EQ(shell->rebuildNextFrame, 1);
}

// --- the name check against the login peer

TEST_F(Creation, TheNameCheckGoesOnToTheAppearanceOrBackWithTheReason) {
    LoginPeerOptions options;
    options.takenNames = {"Taken"};
    LoginPeer& peer = StartLoginPeer(options);
    WriteTable("ModelTextures.csv",
               "EntryId,Enabled,HeadTexturesOrModels,TorsoTexturesOrModels,LegTexturesOrModels\n"
               "2002,1,\"101,102,103\",\"201,202\",\"301\"\n"
               "1002,1,\"401,402\",\"\",\"\"\n"
               "101,1,\"11,12\",\"\",\"\"\n");
    ReloadDefinitions();
    auto shell = MakeShell();
    LogIn(*shell, peer);

    // 14 -> 15 -> 16: an empty slot starts a creation.
    shell->BuildPage(CUIShell::PageCharacters);
    shell->history = {0, 1};
    shell->DoAction("next");
    ASSERT_EQ(shell->currentPage, CUIShell::PageProfession);
    shell->DoAction("next");
    ASSERT_EQ(shell->currentPage, CUIShell::PageName);
    // A new creation has no class yet, and without one "next" would stop at code 4 before any name
    // is checked.
    shell->DoAction("spy");
    ASSERT_EQ(shell->creating->characterClass, 1);

    // One shell goes through all the cases in turn. The refused names return to the name page,
    // where the next case starts, so the accepted name has to come last.
    struct Case {
        const char* name;
        int page;
        int code;
        const char* message;  // the login message and the status box
    } cases[] = {
        {"Taken", CUIShell::PageName, 2, "Char name already in use!"},  // the worker's text for the refusal
        {"Xo", CUIShell::PageName, 3, "T840"},   // shorter than three characters
        {"Ann-", CUIShell::PageName, 3, "T833"},  // ends with a separator
        {"Anna", CUIShell::PageAppearance, 0, ""},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(shell->currentPage, CUIShell::PageName) << c.name;
        Type(*shell, c.name);
        shell->DoAction("next");
        ASSERT_EQ(shell->currentPage, CUIShell::PageNameCheck) << c.name;
        // While the check runs, the name page (16) is on the trail, so that a refusal has a page
        // to return to.
        EXPECT_EQ(shell->history, (std::vector<int>{0, 1, 14, 15, 16})) << c.name;
        EXPECT_EQ(TextOf(shell->caption), "T722");
        EXPECT_TRUE(HasText(*shell, "T723")) << "the message box";
        const UIMorph& morph = CUIPBoxControl::GetMorph();
        EXPECT_EQ(morph.target[3] - morph.target[2], 40.0f) << "the taller box";
        // The answer comes from the worker's thread in real time; the single frame after it is
        // what makes the shell act on it.
        ASSERT_TRUE(Until([&] { return shell->worker->GetNameCheckResult() || shell->worker->HasError(); })) << c.name;
        Frame(*shell);
        EXPECT_EQ(shell->currentPage, c.page) << c.name;
        EXPECT_EQ(shell->messageCode, c.code) << c.name;
        EXPECT_STREQ(shell->loginMessage, c.message) << c.name;
        if (c.page == CUIShell::PageName) {
            const auto boxes = BoxTexts(*shell);
            EXPECT_NE(std::find(boxes.begin(), boxes.end(), std::string(c.message)), boxes.end()) << c.name;
            EXPECT_STREQ(Find<CUIInputControl>(*shell, "name")->GetText(), c.name) << "the typed name stays";
            // The return takes 16 off the trail again. Otherwise each refusal would add one, and
            // "back" would have to be pressed once for every failed try.
            EXPECT_EQ(shell->history, (std::vector<int>{0, 1, 14, 15})) << c.name << ": back leaves the name page";
        }
    }
    // On the appearance page with the first choices and the counts of the lists.
    EXPECT_EQ(shell->history, (std::vector<int>{0, 1, 14, 15, 16}));
    EXPECT_EQ(shell->newAppearance, 0) << "the appearance page set its preview up afresh";
    EXPECT_EQ(shell->creating->modelIds[0], 101);
    EXPECT_EQ(shell->creating->modelIds[1], 201);
    EXPECT_EQ(shell->creating->modelIds[2], 301);
    EXPECT_EQ(shell->creating->textureIds[0], 11);
    // These are the highest valid indices, one less than the lengths. Three heads give 2, two
    // torsos 1, one leg model 0; then row 1002's two entries give 1 and its empty list 0; the two
    // textures of model 101 give 1, the rest 0.
    const std::int32_t highest[8] = {2, 1, 0, 1, 0, 1, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(shell->choiceCounts[i], highest[i]) << "list " << i;
}

TEST_F(Creation, ANameTheWorkerCannotAskAboutReturnsAtOnce) {
    auto shell = MakeShell();  // not logged in: the worker takes no request
    shell->history = {14, 15};
    // Class 0 is the one the second position offers, so the page's own checks pass and the worker
    // really is asked.
    shell->creating->characterClass = 0;
    shell->creating->profession = 1;
    shell->BuildPage(CUIShell::PageName);
    Type(*shell, "Anna");
    shell->DoAction("next");
    // No frame has run since "next": the refusal by the worker is handled while the check page is
    // being built, and the shell is already back.
    EXPECT_EQ(shell->currentPage, CUIShell::PageName);
    EXPECT_EQ(shell->messageCode, 2);
    EXPECT_STREQ(shell->loginMessage, CUIShell::NameUncheckedText);
    EXPECT_EQ(shell->history, (std::vector<int>{14, 15}));
    EXPECT_NE(ErrorLog().find("did not take the name check"), std::string::npos) << ErrorLog();

    // The local check still speaks first.
    Type(*shell, "Xo");
    shell->DoAction("next");
    // A name that breaks the rules gets its verdict without the worker, so this time the check
    // page stands until the next frame, even though nobody is logged in.
    EXPECT_EQ(shell->currentPage, CUIShell::PageNameCheck);
    Frame(*shell);
    EXPECT_EQ(shell->currentPage, CUIShell::PageName);
    EXPECT_EQ(shell->messageCode, 3);
    EXPECT_STREQ(shell->loginMessage, "T840");
    EXPECT_EQ(shell->history, (std::vector<int>{14, 15}));
    shell->DoAction("back");
    EXPECT_EQ(shell->currentPage, CUIShell::PageProfession) << "one step back, however often the name came back";
}

TEST_F(Creation, ANameCheckWithoutAnswerEndsAfterTheWait) {
    LoginPeer& peer = StartLoginPeer();
    auto shell = MakeShell();
    LogIn(*shell, peer);
    std::snprintf(shell->creating->name, sizeof shell->creating->name, "Anna");
    // The check page is entered directly here, so the trail is set to what "next" on the name page
    // would have left.
    shell->history = {14, 15, 16};
    shell->BuildPage(CUIShell::PageNameCheck);
    ASSERT_EQ(shell->currentPage, CUIShell::PageNameCheck);
    // The answer is lost: a worker that never heard the question stands in.
    ASSERT_TRUE(Until([&] { return shell->worker->GetNameCheckResult(); }));
    // The first question has been answered by now, so the old worker is done with it when it is
    // destroyed. The new one has neither a result nor an error, and only the time limit can end
    // the wait.
    shell->worker = std::make_unique<MenuConnectMgr>(&context_, context_.console);
    Frames(*shell, 130);
    EXPECT_EQ(shell->currentPage, CUIShell::PageNameCheck) << "6.5 s: still waiting";
    // A frame is 50 ms: 130 of them make 6.5 s and these 12 bring it to 7.1 s, so the limit must
    // lie between the two.
    Frames(*shell, 12);
    EXPECT_EQ(shell->currentPage, CUIShell::PageName);
    EXPECT_EQ(shell->messageCode, 2);
    EXPECT_STREQ(shell->loginMessage, CUIShell::NameUncheckedText);
    EXPECT_EQ(shell->history, (std::vector<int>{14, 15}));
}

// --- read back from the screen

TEST_F(Creation, TheNamePageDrawsTheOfferedColumnsMarks) {
    auto shell = MakeShell();
    shell->creating->profession = 0;  // classes 1 and 2 offered
    shell->creating->characterClass = 1;
    shell->BuildPage(CUIShell::PageName);
    // Without this the box would still be changing its shape and the backdrop still fading in, and
    // the pixels would not have their final colours.
    Appear(*shell);
    // Each column's mark strip (38 x 4 at (g - 79, 206)): 75 for the chosen class, 74 for
    // the other offered one, none where the class is not offered.
    const std::int32_t top = OY - 30 + 207;
    const Rgb chosen = Plain(testsupport::MenuImage75), other = Plain(testsupport::MenuImage74);
    for (int i = 0; i < 4; ++i) {
        const std::int32_t x = OX + 125 + 90 * i - 79 + 19;
        const Rgb seen = Pixel(x, top);
        if (i == 1) EXPECT_TRUE(Near(seen, Shown(chosen), 8)) << "column " << i << ": " << seen;
        else if (i == 2) EXPECT_TRUE(Near(seen, Shown(other), 8)) << "column " << i << ": " << seen;
        else {
            // The tolerance is wider here than for a match, so a column without a mark has to
            // differ clearly from both mark colours and not just miss them narrowly.
            EXPECT_FALSE(Near(seen, Shown(chosen), 30)) << "column " << i << ": " << seen;
            EXPECT_FALSE(Near(seen, Shown(other), 30)) << "column " << i << ": " << seen;
        }
    }
    // The class pictures stand in every column, offered (a button, added to the dark box
    // below) or not (a plain picture).
    for (int i = 0; i < 4; ++i) {
        const std::int32_t x = OX + 125 + 90 * i - 55 + 16, y = OY - 30 + 210 + 30;
        EXPECT_TRUE(Near(Pixel(x, y), Shown(Plain(testsupport::MenuSheet106Ground)), 30)) << "column " << i << ": "
                                                                                           << Pixel(x, y);
    }
}

TEST_F(Creation, TheSkillAndFactionPagesDrawTheirPanels) {
    WriteSubSkills();
    ReloadDefinitions();
    auto shell = MakeShell();
    shell->creating->characterClass = 1;
    shell->creating->profession = 0;
    // Tab 4 is psychic power, the first tab on the page, whose panel lies furthest to the right.
    shell->attributeTab = 4;
    shell->BuildPage(CUIShell::PageSkills);
    Appear(*shell);
    // "default" (image 48 of sheet 2) at the psychic-power panel's corner (388, 247).
    const Rgb sheet2 = Plain(testsupport::MenuSheet2Ground);
    EXPECT_TRUE(Near(Pixel(OX + 388 + 30, OY - 35 + 247 + 5), Shown(sheet2), 8)) << Pixel(OX + 418, OY - 35 + 252);
    shell->DoAction("strength");
    Appear(*shell);
    EXPECT_TRUE(Near(Pixel(OX + 108 + 30, OY - 35 + 303 + 5), Shown(sheet2), 8)) << Pixel(OX + 138, OY - 35 + 308);
    // The place where the first panel's button was must have lost the colour, which shows that
    // switching the tab removes the old panel.
    EXPECT_FALSE(Near(Pixel(OX + 388 + 30, OY - 35 + 252), Shown(sheet2), 8)) << "only the chosen tab's panel";

    // The faction logo tab shows the logo of the chosen faction (image 140 + 0).
    shell->factionTab = 0;
    shell->creating->faction = 0;
    shell->BuildPage(CUIShell::PageFaction);
    Appear(*shell);
    const std::int32_t lx = OX + 223 + 16, ly = OY - 14 + 93 + 16;
    // The same pixel is read with the mission tab open, to prove that a change comes from the logo
    // and not from the backdrop.
    const Rgb before = Pixel(lx, ly);
    shell->DoAction("logo");
    EXPECT_EQ(shell->factionTab, 4);
    Appear(*shell);
    const Rgb logo = Pixel(lx, ly);
    EXPECT_FALSE(Near(before, logo, 20)) << before << " then " << logo;
    const Rgb expected = Plain(testsupport::MenuFactionLogo(0));
    // Adding can only make a channel brighter, so the logo's own green is a lower bound, less 8
    // for rounding. An exact match cannot be asked for, because what lies below adds its share.
    EXPECT_GE(int(logo.g), int(Shown(expected).g) - 8) << "the logo added over what lies below: " << logo;
}

}  // namespace uishellcreationtest
