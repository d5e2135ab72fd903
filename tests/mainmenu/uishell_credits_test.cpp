// The credits: the file's keys, typing at 45 and erasing at 120 characters a second, the
// page's state machine (showing times, order, "next", "back", "exit") stepped with the
// test's own times, and the text and caret read back from the headless driver.
#include "mainmenu/uishell_credits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "definitions/soundrscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "mainmenu/uigfxcatalogue.h"
#include "mainmenu/uishell.h"
#include "tests/support/logfolder.h"
#include "tests/support/menushell.h"
#include "platform/testing_sound.h"
#include "tests/support/tempfolder.h"
#include "tools/mksound/soundwriter.h"

namespace uishell_credits_test {

using testsupport::Rgb;

// Reads one category into memory first filled with a non-zero byte, so a field the reader failed
// to clear would show up later as a present line, a non-zero group or a set skip flag.
CreditsCategory Read(int index) {
    CreditsCategory category;
    std::memset(&category, 0x5A, sizeof category);  // zeroed by the reader, whatever was there
    ReadCreditsCategory(nullptr, &category, CreditsSections[index].section, CreditsSections[index].titleKey);
    return category;
}

// Counts the lines in any state but hidden, which is zero; a half-typed or erased line counts too.
// Comparing the total shows that nothing extra was read, without naming every slot.
int PresentLines(const CreditsCategory& c) {
    int lines = c.title.present != 0;
    for (const CreditsGroup& g : c.groups) {
        lines += g.title.present != 0;
        for (const CreditsLine& n : g.names) lines += n.present != 0;
    }
    return lines;
}

// --- the file

TEST(CreditsFile, KeysNameTheTitleGroupsAndNamesWithTwoDigitNumbers) {
    testfiles::LogFolder folder;
    // The file has to be in place before Read, which takes no path of its own. It mixes good keys
    // with ones to refuse: name 17, group 9, and numbers of one, two and four digits.
    testfiles::WriteFile(folder / "ini" / "credits.ini",
                         "[MANAGEMENT]\n"
                         "MA000=Heads\nMA100=Group one\nMA101=first\nMA109=ninth\nMA110=tenth\nMA116=sixteenth\n"
                         "MA117=no such name\nMA800=Group eight\nMA816=last one\nMA900=no such group\nMA1=short\n"
                         "MA11=short too\nMA0101=long\nMA102=" + std::string(100, 'x') + "\n"
                         "[CODING]\nMA101=another section\n");
    const CreditsCategory c = Read(0);
    EXPECT_STREQ(c.title.text, "Heads");
    EXPECT_EQ(c.title.present, CreditsComplete);
    // After the prefix the first digit is the group and the next two the name, both counted from
    // one in the file and from zero here: MA109 is group 0, name 8, and MA816 is group 7, name 15.
    // Name 00 is the group's own title.
    struct Case {
        int group, name;  // name -1: the group's title
        const char* text;
    } cases[] = {
        {0, -1, "Group one"}, {0, 0, "first"},  {0, 8, "ninth"},  {0, 9, "tenth"}, {0, 15, "sixteenth"},
        {7, -1, "Group eight"}, {7, 15, "last one"}, {0, 2, ""}, {1, -1, ""},        {6, -1, ""},
    };
    for (const Case& k : cases) {
        const CreditsLine& line = k.name < 0 ? c.groups[k.group].title : c.groups[k.group].names[k.name];
        EXPECT_STREQ(line.text, k.text) << "group " << k.group << " name " << k.name;
        // The expected text also gives the expected state: an empty string means the slot must
        // have stayed hidden.
        EXPECT_EQ(line.present, k.text[0] ? CreditsComplete : CreditsHidden) << "group " << k.group << " name " << k.name;
    }
    EXPECT_EQ(std::string(c.groups[0].names[1].text), std::string(63, 'x')) << "63 characters at most";
    // The nine are the category title, two group titles, and the names first, the cut run of x,
    // ninth, tenth, sixteenth and last one; that makes eight, plus the heading of neither refused
    // key, so the count is checked against the file's accepted keys.
    EXPECT_EQ(PresentLines(c), 9) << "nothing else was taken";
    EXPECT_EQ(PresentLines(Read(1)), 0) << "keys of another prefix are not the category's";
}

TEST(CreditsFile, AMissingFileOrAnEmptySectionGivesEmptyCategories) {
    testfiles::LogFolder folder;
    // No credits.ini has been written yet, so this pass covers the missing file; the sections that
    // exist but hold little come after it.
    for (int i = 0; i < CreditsCategoryCount; ++i) {
        const CreditsCategory c = Read(i);
        EXPECT_EQ(PresentLines(c), 0) << CreditsSections[i].section;
        EXPECT_EQ(c.title.text[0], '\0');
        EXPECT_EQ(c.currentGroup, 0);
        EXPECT_EQ(c.skip, 0);
    }
    // A key with an empty value leaves its line hidden, just as a missing key does, and a group is
    // still read when the category has no title.
    testfiles::WriteFile(folder / "ini" / "credits.ini", "[WORLDART]\n[SOUNDS]\nSD000=\nSD100=Only a group\n");
    EXPECT_EQ(PresentLines(Read(3)), 0);
    const CreditsCategory sounds = Read(4);
    EXPECT_EQ(sounds.title.present, CreditsHidden);
    EXPECT_EQ(sounds.groups[0].title.present, CreditsComplete);
    CreditsCategory display{};
    // The title decides whether there is anything to type: the source does hold a group here, yet
    // the first call reports done and copies nothing.
    EXPECT_TRUE(CreditsTypeIn(nullptr, &display, &sounds, CreditsTypeRate, 0.1f)) << "no title: done at once";
    EXPECT_EQ(PresentLines(display), 0);
}

// --- typing and erasing

CreditsCategory Source() {
    // Zeroing leaves the other names and groups hidden. Typing relies on that to find its end: the
    // third name closes the group and the absent second group closes the category.
    CreditsCategory c{};
    auto set = [](CreditsLine& line, const char* text) {
        std::strcpy(line.text, text);
        line.present = CreditsComplete;
    };
    set(c.title, "Management");  // 10
    set(c.groups[0].title, "Leads");  // 5
    set(c.groups[0].names[0], "Ann Orr");  // 7
    set(c.groups[0].names[1], "Bo");
    return c;
}

// A copy of the visible text as std::string, so that comparisons go by content and a failure
// prints the words.
struct Shown {
    std::string title, group, first, second;
    std::int32_t group0, currentGroup;
};
Shown Of(const CreditsCategory& d) {
    return {d.title.text, d.groups[0].title.text, d.groups[0].names[0].text, d.groups[0].names[1].text,
            d.groups[0].title.present, d.currentGroup};
}

// Each call types into one line at most, and characters due beyond its end are dropped. In the
// third step 4 are due but 2 finish the title, and the spare 2 do not start "Leads". The steps
// share one display, so each expectation rests on all the steps before it.
TEST(CreditsTyping, FortyFiveASecondOneLineAtATimeWithPausesAfterTheTitleAndEachGroup) {
    const CreditsCategory source = Source();
    CreditsCategory d{};
    struct Step {
        float dt;
        bool done;
        const char *title, *group, *first, *second;
    } steps[] = {
        {0.1f, false, "Mana", "", "", ""},  // trunc(4.5)
        {0.1f, false, "Manageme", "", "", ""},
        {0.1f, false, "Management", "", "", ""},  // complete: the pause begins
        {0.06f, false, "Management", "", "", ""},  // 0.06 s of the pause
        {0.06f, false, "Management", "", "", ""},  // pause over, but trunc(2.7) < 3: kept
        {0.06f, false, "Management", "Leads", "", ""},  // 0.12 s gathered: 5 characters
        {0.1f, false, "Management", "Leads", "Ann ", ""},
        {0.1f, false, "Management", "Leads", "Ann Orr", ""},
        {0.1f, false, "Management", "Leads", "Ann Orr", "Bo"},
        {0.1f, false, "Management", "Leads", "Ann Orr", "Bo"},  // the group ends: next group, a pause
        {0.2f, true, "Management", "Leads", "Ann Orr", "Bo"},  // there is no second group
    };
    int i = 0;
    for (const Step& s : steps) {
        EXPECT_EQ(CreditsTypeIn(nullptr, &d, &source, CreditsTypeRate, s.dt), s.done) << "step " << i;
        const Shown shown = Of(d);
        EXPECT_EQ(shown.title, s.title) << "step " << i;
        EXPECT_EQ(shown.group, s.group) << "step " << i;
        EXPECT_EQ(shown.first, s.first) << "step " << i;
        EXPECT_EQ(shown.second, s.second) << "step " << i;
        ++i;
    }
    EXPECT_EQ(d.title.present, CreditsComplete);
    EXPECT_EQ(d.groups[0].names[1].present, CreditsComplete);
    EXPECT_EQ(d.groups[0].names[2].present, CreditsHidden);
    // The index moves on when a group ends, before it is known whether another follows, so it
    // finishes one past the last group shown.
    EXPECT_EQ(d.currentGroup, 1);
}

// Time is gathered until at least three characters are due at 45 a second; until then neither the
// text nor the state changes.
TEST(CreditsTyping, ShortFramesGatherUntilThreeCharactersAreDue) {
    const CreditsCategory source = Source();
    CreditsCategory d{};
    EXPECT_FALSE(CreditsTypeIn(nullptr, &d, &source, CreditsTypeRate, 0.05f));  // 2.25
    EXPECT_STREQ(d.title.text, "");
    EXPECT_EQ(d.title.present, CreditsHidden) << "nothing typed yet";
    EXPECT_FALSE(CreditsTypeIn(nullptr, &d, &source, CreditsTypeRate, 0.05f));  // 0.1 s gathered: 4.5
    EXPECT_STREQ(d.title.text, "Mana");
    EXPECT_EQ(d.title.present, CreditsTyping);
    // A burst uses up all the gathered time, including the half character left over from 4.5. Were
    // that half kept, the six frames below would reach 3.2 and type too early.
    EXPECT_FLOAT_EQ(d.accumulator, 0.0f);
    for (int i = 0; i < 6; ++i) CreditsTypeIn(nullptr, &d, &source, CreditsTypeRate, 0.01f);  // 2.7
    EXPECT_STREQ(d.title.text, "Mana");
    CreditsTypeIn(nullptr, &d, &source, CreditsTypeRate, 0.01f);  // 3.15
    EXPECT_STREQ(d.title.text, "Managem") << "seven short frames type as one of 0.07 s";
}

// Erasing runs from the last name up to the title, one line per call, with the same
// three-character threshold. At 120 a second, 0.05 s takes 6 characters: "Ann Orr" loses 6 of its
// 7 and leaves "A", while "Bo" uses 2 and the other 4 are dropped.
TEST(CreditsErasing, AHundredAndTwentyASecondFromTheLastLineBack) {
    const CreditsCategory source = Source();
    CreditsCategory d{};
    // Each 0.2 s step is longer than a pause and is worth 9 characters, so few are needed; the
    // limit of 40 keeps a type-in that never reports done from looping for ever.
    for (int i = 0; i < 40 && !CreditsTypeIn(nullptr, &d, &source, CreditsTypeRate, 0.2f); ++i) {
    }
    ASSERT_STREQ(d.groups[0].names[1].text, "Bo");
    struct Step {
        float dt;
        bool done;
        const char *title, *group, *first, *second;
    } steps[] = {
        {0.05f, false, "Management", "Leads", "Ann Orr", ""},  // 6 characters
        {0.05f, false, "Management", "Leads", "A", ""},
        {0.02f, false, "Management", "Leads", "A", ""},  // 2.4: gathered
        {0.02f, false, "Management", "Leads", "", ""},   // 4.8
        {0.05f, false, "Management", "", "", ""},
        {0.05f, false, "Mana", "", "", ""},
        {0.05f, true, "", "", "", ""},
    };
    int i = 0;
    for (const Step& s : steps) {
        EXPECT_EQ(CreditsErase(&d, CreditsEraseRate, s.dt), s.done) << "step " << i;
        const Shown shown = Of(d);
        EXPECT_EQ(shown.title, s.title) << "step " << i;
        EXPECT_EQ(shown.group, s.group) << "step " << i;
        EXPECT_EQ(shown.first, s.first) << "step " << i;
        EXPECT_EQ(shown.second, s.second) << "step " << i;
        ++i;
    }
    EXPECT_EQ(d.title.present, CreditsErased);
    EXPECT_EQ(d.groups[0].names[0].present, CreditsErased);
    // Only lines that were shown become erased; a slot that was never filled stays hidden.
    EXPECT_EQ(d.groups[0].names[2].present, CreditsHidden);

    CreditsCategory skipped = d;
    std::strcpy(skipped.title.text, "Shown");
    skipped.title.present = CreditsComplete;
    // With a full title and a step of zero seconds no character can be due, so the true result
    // below can come only from the skip flag.
    skipped.skip = 1;
    EXPECT_TRUE(CreditsErase(&skipped, CreditsEraseRate, 0.0f)) << "a skipped category is over at once";
    CreditsCategory empty{};
    EXPECT_TRUE(CreditsErase(&empty, CreditsEraseRate, 0.05f)) << "a category without a title has nothing to erase";
}

// --- the page

class CreditsPage : public testsupport::MenuShellTest {
protected:
    // Titles "C0" ... "C10"; 3 (WORLDART) and 7 (GAMEMASTER) empty; every shown one with
    // a group and two names.
    void WriteCredits() {
        // The two empty categories still get their section header, so they are found but hold no
        // keys. The prefix is the first two characters of the title key, as in MA from MA000.
        std::string text;
        for (int i = 0; i < CreditsCategoryCount; ++i) {
            const CreditsSection& s = CreditsSections[i];
            text += std::string("[") + s.section + "]\n";
            if (i == 3 || i == 7) continue;
            const std::string p(s.titleKey, 2);
            text += p + "000=C" + std::to_string(i) + "\n" + p + "100=Group\n" + p + "101=Name one\n" + p +
                    "102=Name two\n";
        }
        testfiles::WriteFile(Folder() / "ini" / "credits.ini", text);
    }
    // The file must be written before the shell is made, because the categories are read then and
    // not when the page opens.
    std::unique_ptr<CUIShell> CreditsShell() {
        WriteCredits();
        auto shell = MakeShell();
        shell->DoAction("credits");
        EXPECT_EQ(shell->currentPage, CUIShell::PageCredits);
        EXPECT_EQ(shell->history, std::vector<int>{CUIShell::PageLogin});
        return shell;
    }
    // Steps of dt until the state and category are reached; false when they never are.
    static bool StepTo(CUIShell& shell, int state, int category, float dt = 0.05f) {
        for (int i = 0; i < 20000; ++i) {
            if (shell.creditsState == state && shell.creditsCategory == category) return true;
            shell.CreditsStep(dt);
        }
        return false;
    }
};

// Reading does not depend on the credits page being opened, and it includes category 9, which the
// running order leaves out.
TEST_F(CreditsPage, AllElevenCategoriesAreReadWhenTheShellIsMade) {
    WriteCredits();
    auto shell = MakeShell();
    for (int i = 0; i < CreditsCategoryCount; ++i) {
        const bool empty = i == 3 || i == 7;
        EXPECT_EQ(shell->creditsCategories[i].title.present, empty ? CreditsHidden : CreditsComplete) << i;
        if (!empty) {
            EXPECT_EQ(std::string(shell->creditsCategories[i].title.text), "C" + std::to_string(i));
        }
    }
}

// Runs the whole sequence and times each category from the start of typing (state 3 to 4) to the
// start of erasing (state 6 to 7), so the typing is part of the showing time.
TEST_F(CreditsPage, EachCategoryShowsForItsTimeInOrderWithoutTheThanksAndTheEndGoesBack) {
    auto shell = CreditsShell();
    const float dt = 0.05f;
    struct Seen {
        int category;
        float typed, erased;
        std::string title;
    };
    std::vector<Seen> seen;
    float t = 0.0f;
    for (int i = 0; i < 20000 && shell->currentPage == CUIShell::PageCredits; ++i) {
        // State and category are noted before the step, since the step may change both and the
        // change is what is being looked for.
        const int before = shell->creditsState;
        const int category = shell->creditsCategory;
        shell->CreditsStep(dt);
        t += dt;
        if (before == 3 && shell->creditsState == 4) seen.push_back({category, t, 0.0f, ""});
        if (before == 6 && shell->creditsState == 7 && !seen.empty()) {
            seen.back().erased = t;
            // The title is read on the step that enters state 7, while it is still whole; later
            // steps take its characters away.
            seen.back().title = shell->creditsDisplay.title.text;
        }
    }
    ASSERT_EQ(shell->currentPage, CUIShell::PageLogin) << "the credits ended";
    // Category 9 is missing from the order. Categories 3 and 7 have no text but still take their
    // turn for their full time, here 10 and 17 seconds.
    const int order[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10};
    const float showing[] = {12, 13, 16, 10, 12, 15, 13, 17, 12, 12};
    ASSERT_EQ(seen.size(), std::size(order));
    for (std::size_t k = 0; k < seen.size(); ++k) {
        EXPECT_EQ(seen[k].category, order[k]);
        // Both ends are seen only at step boundaries, so the measured time may be off by up to two
        // steps, 0.1 s.
        EXPECT_NEAR(seen[k].erased - seen[k].typed, showing[k], 2 * dt) << "category " << order[k];
        const bool empty = order[k] == 3 || order[k] == 7;
        EXPECT_EQ(seen[k].title, empty ? "" : "C" + std::to_string(order[k])) << "category " << order[k];
    }
    EXPECT_NEAR(seen.front().typed, 1.0f, 4 * dt) << "a second before the first";
    EXPECT_GT(t - seen.back().erased, 3.0f) << "three seconds after the last";
    EXPECT_LT(t - seen.back().erased, 4.0f);
    // The step has switched the page but only asked for its controls to be built; that happens at
    // the end of the next frame, which is why the control is looked up after Frame.
    EXPECT_EQ(shell->rebuildAtFrameEnd, 1);
    EXPECT_TRUE(shell->history.empty());
    EXPECT_EQ(shell->creditsState, 0);
    EXPECT_EQ(shell->creditsCategory, 0);
    EXPECT_FLOAT_EQ(shell->creditsTimer, 0.0f);

    Frame(*shell);
    EXPECT_EQ(shell->currentPage, CUIShell::PageLogin);
    EXPECT_NE(shell->FindControl("userid"), nullptr) << "page 0 was built at the frame's end";
}

TEST_F(CreditsPage, NextErasesTheCategoryAtOnceAndSkipsOnlyThatOne) {
    auto shell = CreditsShell();
    // In state 6 the category stands fully typed, which the last name confirms before it is
    // skipped.
    ASSERT_TRUE(StepTo(*shell, 6, 1));
    ASSERT_STREQ(shell->creditsDisplay.groups[0].names[1].text, "Name two");
    shell->DoAction("next");
    EXPECT_EQ(shell->creditsState, 7);
    EXPECT_EQ(shell->creditsDisplay.skip, 1);
    // A second press while state 7 is still pending has no further effect; the checks below show
    // that category 2 keeps its turn.
    shell->DoAction("next");
    EXPECT_EQ(shell->currentPage, CUIShell::PageCredits);
    shell->CreditsStep(0.05f);
    EXPECT_EQ(shell->creditsState, 3) << "the erase was over at once";
    EXPECT_EQ(shell->creditsCategory, 2) << "the second next did not skip category 2";
    // Reaching state 6 with its title shown proves that the skip flag was not carried over from
    // category 1.
    ASSERT_TRUE(StepTo(*shell, 6, 2));
    EXPECT_STREQ(shell->creditsDisplay.title.text, "C2");

    // While typing, too; a category skipped in its pause is the one that was coming.
    ASSERT_TRUE(StepTo(*shell, 4, 4));
    shell->CreditsStep(0.1f);
    shell->DoAction("next");
    shell->CreditsStep(0.05f);
    EXPECT_EQ(shell->creditsCategory, 5);
    EXPECT_EQ(shell->creditsState, 3);
}

// Both actions only set state 9 and clear the text; the credits step inside the next frame then
// leaves the page, and the frame's end builds the new one.
TEST_F(CreditsPage, BackEndsTheCreditsOnTheLoginPageAndExitOnTheQuestionWhoseNoGoesBelowThem) {
    struct Case {
        const char* action;
        int pushed;             // over the credits' own entry, -1 none
        int page;               // after the next frame
        std::vector<int> history;
    } cases[] = {
        {"back", CUIShell::PageControls, CUIShell::PageLogin, {}},  // unwound to the login page first
        {"exit", -1, CUIShell::PageYesNo, {CUIShell::PageLogin}},
    };
    for (const Case& c : cases) {
        auto shell = CreditsShell();
        // The extra history entry shows that "back" unwinds all the way to the login page: going
        // back one entry would land on the controls page instead.
        if (c.pushed >= 0) shell->PushPage(c.pushed);
        ASSERT_TRUE(StepTo(*shell, 6, 2));
        shell->DoAction(c.action);
        EXPECT_EQ(shell->currentPage, CUIShell::PageCredits) << c.action << ": the credits step switches the page";
        EXPECT_EQ(shell->creditsState, 9) << c.action;
        EXPECT_FLOAT_EQ(shell->creditsTimer, 0.0f) << c.action;
        EXPECT_EQ(shell->creditsDisplay.title.present, CreditsHidden) << c.action << ": the text is cleared";
        Frame(*shell);
        EXPECT_EQ(shell->currentPage, c.page) << c.action;
        EXPECT_EQ(shell->history, c.history) << c.action;
        EXPECT_EQ(shell->creditsState, 0) << c.action;
        EXPECT_EQ(shell->rebuildAtFrameEnd, 0) << c.action << ": built at the frame's end";
        if (c.page == CUIShell::PageYesNo) {
            EXPECT_NE(shell->FindControl("no"), nullptr);
            // The credits never entered the history, so "no" returns to the login page and leaves
            // the history empty.
            shell->DoAction("no");
            EXPECT_EQ(shell->currentPage, CUIShell::PageLogin) << "the page below the credits";
            EXPECT_TRUE(shell->history.empty());
        } else {
            EXPECT_NE(shell->FindControl("userid"), nullptr);
        }
    }
}

// A tenth of a second of a loud tone, 16-bit mono at 22050.
std::string Tick() {
    std::string pcm;
    for (int i = 0; i < 2205; ++i) {
        // The step of 0.4 radians at 22050 samples a second gives a tone of about 1400 Hz. The
        // sample goes through an unsigned type so that the shift for the high byte, written
        // second, works on a non-negative value.
        const auto v = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(12000 * std::sin(i * 0.4))));
        pcm.push_back(static_cast<char>(v & 0xFF));
        pcm.push_back(static_cast<char>(v >> 8));
    }
    return soundwriter::EncodeWav(soundwriter::PcmFormat{22050, 16, 1}, pcm);
}

TEST_F(CreditsPage, EveryBurstOfTypingSoundsSound45OfGroup1AtEightTenthsOfTheEffectsVolume) {
    testfiles::WriteFile(Folder() / "sound" / "SFX" / "tick.wav", Tick());
    const auto effects = context_.effectsOn;
    // Set before the sound manager is constructed and restored at the end, because the context
    // belongs to the fixture and not to this test.
    context_.effectsOn = 1;  // as the client runs: the resource managers serve sounds
    SOUNDRSCMGR sounds(&context_);
    ASSERT_NE(sounds.AddFile(".\\sound\\SFX\\tick.wav", 45, 1), 0);
    context_.soundManager = &sounds;
    auto shell = CreditsShell();
    shell->settings->soundOn = 1;
    shell->settings->soundVolume = 0.5f;
    // Pulls 2048 frames from the output and returns their highest peak. Pulling consumes what is
    // playing, so repeated calls also serve to run a sound out.
    const auto loudest = [] {
        int most = 0;
        for (std::int16_t v : platform::testing::PullSoundFrames(2048)) most = std::max(most, std::abs(int(v)));
        return most;
    };
    ASSERT_TRUE(StepTo(*shell, 4, 0));
    // This first pull is thrown away to clear sound left from earlier, so the next one measures
    // real silence.
    loudest();
    EXPECT_EQ(loudest(), 0) << "nothing typed yet";
    shell->CreditsStep(0.1f);  // 4 characters: "C0"
    EXPECT_STREQ(shell->creditsDisplay.title.text, "C0");
    // Eight tenths of the effects volume of 0.5 set above.
    EXPECT_FLOAT_EQ(manager_->GetSoundVolume(), 0.4f);
    EXPECT_GT(loudest(), 300) << "the tick";
    shell->CreditsStep(0.05f);  // the pause after the title: no burst
    // Runs out the tick already playing, so that sound heard afterwards could only come from a new
    // burst.
    for (int i = 0; i < 4; ++i) loudest();
    EXPECT_EQ(loudest(), 0);
    shell->settings->soundOn = 0;
    // Long enough to end the pause and type the five letters of the group title in the same call;
    // only the sound setting differs from the burst before.
    shell->CreditsStep(0.2f);
    EXPECT_STREQ(shell->creditsDisplay.groups[0].title.text, "Group") << "typed in silence";
    EXPECT_EQ(loudest(), 0);
    // The sound manager is a local object, so the context must let go of its pointer before the
    // test returns. The shell was declared later and is destroyed first.
    context_.soundManager = nullptr;
    context_.effectsOn = effects;
}

TEST_F(CreditsPage, TheFramesOfPageSixRunTheCredits) {
    auto shell = CreditsShell();
    Frames(*shell, 40, 0.05f);  // 2 s: past the first second, typing the first category
    EXPECT_EQ(shell->creditsCategory, 0);
    EXPECT_GE(shell->creditsState, 4);
    EXPECT_STRNE(shell->creditsDisplay.title.text, "");
}

// --- drawing

class CreditsDrawing : public CreditsPage {
protected:
    // Page 6 with nothing but the credits text on black, standing still.
    std::unique_ptr<CUIShell> Still() {
        auto shell = CreditsShell();
        // Controls and caption are removed because the tests count coloured pixels, and other text
        // on the page could be counted as credits.
        shell->ClearControls();
        shell->SetText(&shell->caption, nullptr);
        MoveTo(*shell, 10, 590);
        shell->creditsState = 6;
        // The frames drawn still run the credits step, so the timer is set far beyond the few
        // frames of a test to keep state 6 from moving on to erasing.
        shell->creditsTimer = 1000.0f;
        return shell;
    }
    // Puts text straight into a display line, bypassing the typing, so that a test can combine
    // states freely.
    static void Line(CreditsLine& line, const char* text, std::int32_t state = CreditsComplete) {
        std::strcpy(line.text, text);
        line.present = state;
    }
    // Frames at a sample time of whole seconds s (plus a little).
    void FrameAt(CUIShell& shell, int s) {
        // The 0.2 s offset keeps a frame of 0.05 s well inside the second: 3.2 becomes at most
        // 3.25, so the odd or even second that decides the caret cannot flip.
        shell.sampleTimer = float(s) + 0.2f;
        Frame(shell, 0.05f);
    }
    // Pixels of the rectangle whose colour is near the credits colour's hue: green for
    // the title's, grey (bright, not green) for the others.
    static int Green(int x, int y, int w, int h) {
        int n = 0;
        for (const Rgb& p : Pixels(x, y, w, h)) n += p.g > 60 && p.g > p.r + 40 && p.g > p.b + 30;
        return n;
    }
    static int Grey(int x, int y, int w, int h) {
        int n = 0;
        for (const Rgb& p : Pixels(x, y, w, h)) n += p.r > 60 && std::abs(p.r - p.g) < 20 && std::abs(p.g - p.b) < 20;
        return n;
    }
};

TEST_F(CreditsDrawing, TheTextReachesTheScreenAndTheCaretBlinksOnOddSeconds) {
    auto shell = Still();
    const int x0 = shell->creditsRect[0], y0 = shell->creditsRect[1];
    ASSERT_EQ(x0, 448);
    FONTBITMAP* font = shell->catalogue->GetFont(0);
    ASSERT_NE(font, nullptr);

    Line(shell->creditsDisplay.title, "MMMM");
    // Where the title ends and its caret begins: 10 pixels in from the left edge plus the width at
    // the title's scale of 1.5. The caret areas start 2 pixels further on, to stay clear of the
    // last letter.
    const int afterTitle = x0 + 10 + font->GetTextWidth("MMMM", 1.5f);
    FrameAt(*shell, 2);
    EXPECT_GT(Green(x0 + 10, y0 + 8, afterTitle - x0 - 10, 30), 30) << "the title in its green";
    EXPECT_EQ(Green(afterTitle + 2, y0 + 10, 40, 30), 0) << "even second: no caret";
    FrameAt(*shell, 3);
    EXPECT_GT(Green(afterTitle + 2, y0 + 10, 40, 30), 0) << "odd second: the caret after the title, in its colour";

    // A group line moves the caret after it, in the caret's grey.
    Line(shell->creditsDisplay.groups[0].title, "WWW");
    // A line still being typed is drawn like a complete one and takes the caret, as the last line
    // shown.
    Line(shell->creditsDisplay.groups[0].names[0], "NNNN", CreditsTyping);
    // The name row lies 52 pixels down: 10 of margin, 30 for the title and 12 for the group title.
    // The group's area below, from 38 and 14 high, stops exactly there, so the two counts do not
    // share pixels.
    const int nameY = y0 + 10 + 30 + 12;
    const int afterName = x0 + 25 + font->GetTextWidth("NNNN", 1.0f);
    FrameAt(*shell, 4);
    EXPECT_GT(Grey(x0 + 15, y0 + 38, 60, 14), 10) << "the group title";
    EXPECT_GT(Grey(x0 + 25, nameY, afterName - x0 - 25, 12), 10) << "the name";
    EXPECT_EQ(Grey(afterName + 2, nameY, 40, 20), 0);
    FrameAt(*shell, 5);
    EXPECT_GT(Grey(afterName + 2, nameY, 40, 20), 0) << "the caret after the name";
    EXPECT_EQ(Green(afterTitle + 2, y0 + 10, 40, 30), 0) << "and no longer after the title";

    // Erased lines keep their place but show nothing, and give the caret up.
    shell->creditsDisplay.groups[0].names[0] = CreditsLine{{}, CreditsErased};
    shell->creditsDisplay.groups[0].title = CreditsLine{{}, CreditsErased};
    FrameAt(*shell, 5);
    // The area is 40 pixels high from 38 down, so it covers both the group row and the name row.
    EXPECT_EQ(Grey(x0 + 15, y0 + 38, 200, 40), 0);
    EXPECT_GT(Green(afterTitle + 2, y0 + 10, 40, 30), 0) << "the caret is back after the title";

    // Nothing is drawn without a title.
    shell->ClearCreditsText();
    // An odd second is used on purpose: the caret would be lit if it were drawn, so the zero count
    // covers it as well as the text.
    FrameAt(*shell, 5);
    EXPECT_EQ(Green(x0, y0, 320, 200) + Grey(x0, y0, 320, 200), 0);
}

}  // namespace uishell_credits_test
