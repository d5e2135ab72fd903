// The start menu's option pages, key list, typed characters, keys and mouse.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "gamebase/InputMgr/inputmgr.h"
#include "host/controller.h"
#include "host/hostcontext.h"
#include "mainmenu/playerconfig.h"
#include "mainmenu/uicontrol.h"
#include "mainmenu/uicontrol_display.h"
#include "mainmenu/uicontrol_input.h"
#include "mainmenu/uigfxcatalogue.h"
#include "mainmenu/uishell.h"
#include "platform/testing_mouse.h"
#include "platform/win32/keyboard.h"
#include "platform/win32/window.h"
#include "tests/support/menushell.h"
#include "tests/support/tempfolder.h"

namespace uishell_options_test {

namespace fs = std::filesystem;
namespace pt = platform::testing;
using testsupport::MenuShellTest;
using testsupport::Rgb;

// ---- lines of the key list

struct KeyLineCase {
    // Names the row in failure output, through PrintTo and the message of the check. It takes no
    // part in the expected text.
    const char* what;
    const char* name;
    // Key codes, with -1 for an empty slot. A letter is its character code, and 256 added to it
    // means the letter with Alt, so 256 + 'M' reads "ALT+M".
    std::int32_t first, second;
    // Puts the modifier's name and a plus sign before the first key, as in "CONTROL+E,F". It has
    // no effect when the first slot is empty.
    bool flag;
    // Key code of the modifier, 17 for CONTROL in this table, or -1 for none.
    std::int32_t modifier;
    // Shown in place of a binding when the first slot is -1. A null pointer leaves that place
    // blank, and the line is still padded to 28 columns.
    const char* unbound;
    std::string expected;
};

// GoogleTest finds this overload by the type's namespace and prints the row's own words where it
// would otherwise dump the bytes of the struct.
void PrintTo(const KeyLineCase& c, std::ostream* os) { *os << c.what; }

class KeyListLines : public ::testing::TestWithParam<KeyLineCase> {};

// The two functions are checked as a pair: KeyBindingText makes the right-hand text and
// KeyListLine fills the gap. "Use" and "CONTROL+E" take 3 and 9 columns, so 16 spaces bring the
// line to 28. Once name and binding reach 28 together there is no gap left, and nothing is cut.
TEST_P(KeyListLines, FillTwentyEightColumnsWithTheBindingAtTheEnd) {
    const KeyLineCase& c = GetParam();
    const std::string line =
        CUIShell::KeyListLine(c.name, CUIShell::KeyBindingText(c.first, c.second, c.flag, c.modifier, c.unbound));
    EXPECT_EQ(line, c.expected) << c.what;
}

// The expected strings spell the gap as 28 minus both texts, so "Jump" with "SPACE,J" needs 28 - 4
// - 7 = 17 spaces. The name generator uses the index because a GoogleTest name may hold only
// letters, digits and underscores, while the descriptions contain spaces.
INSTANTIATE_TEST_SUITE_P(
    Table, KeyListLines,
    ::testing::Values(
        // Key 30 has no name in the input manager's table: the name alone, padded out.
        KeyLineCase{"key 30 only", "Forward", 30, -1, false, -1, "T687", "Forward" + std::string(21, ' ')},
        KeyLineCase{"one named key", "Forward", 'W', -1, false, -1, "T687", "Forward" + std::string(20, ' ') + "W"},
        KeyLineCase{"two keys", "Jump", 32, 'J', false, -1, "T687", "Jump" + std::string(17, ' ') + "SPACE,J"},
        KeyLineCase{"an Alt combination", "Minimap", 256 + 'M', -1, false, -1, "T687",
                    "Minimap" + std::string(16, ' ') + "ALT+M"},
        KeyLineCase{"the modifier's + form", "Use", 'E', -1, true, 17, "T687",
                    "Use" + std::string(16, ' ') + "CONTROL+E"},
        KeyLineCase{"the modifier with two keys", "Use", 'E', 'F', true, 17, "T687",
                    "Use" + std::string(14, ' ') + "CONTROL+E,F"},
        KeyLineCase{"unbound shows text 687", "Talk", -1, -1, false, -1, "T687", "Talk" + std::string(20, ' ') + "T687"},
        KeyLineCase{"unbound ignores the modifier", "Talk", -1, 'X', true, 17, "T687",
                    "Talk" + std::string(20, ' ') + "T687"},
        KeyLineCase{"unbound without text 687", "Talk", -1, -1, false, -1, nullptr, "Talk" + std::string(24, ' ')},
        KeyLineCase{"exactly 28", "Lootrights: Faction", 240, -1, false, -1, "T687", "Lootrights: FactionMBUTTON 1"},
        KeyLineCase{"longer than 28 is not cut", "Lootrights: Faction", 240, 241, false, -1, "T687",
                    "Lootrights: FactionMBUTTON 1,MBUTTON 2"},
        KeyLineCase{"a name alone longer than 28", "A rather long action name here!", 'A', -1, false, -1, "T687",
                    "A rather long action name here!A"}),
    [](const ::testing::TestParamInfo<KeyLineCase>& info) { return "case" + std::to_string(info.index); });

// ---- lines of the quick messages

struct QuickLineCase {
    const char* what;
    // Text before the quoted letter. A null label counts as empty, but the space before the quote
    // stays, which gives " 'a'".
    const char* label;
    // Index of the message from 0 to 25, shown as 'a' to 'z'.
    int letter;
    // A null message gives the same line as an empty one.
    const char* message;
    std::string expected;
};

void PrintTo(const QuickLineCase& c, std::ostream* os) { *os << c.what; }

class QuickMessageLines : public ::testing::TestWithParam<QuickLineCase> {};

// After the closing quote come 21 columns with the message pushed to the right and cut to its
// first 20 characters, so at least one space remains. "hello" gets 21 - 5 = 16 spaces. With the
// four-character label the whole line is 29 columns, one more than a key line.
TEST_P(QuickMessageLines, ShowTheLetterAndAtMostTwentyCharacters) {
    const QuickLineCase& c = GetParam();
    EXPECT_EQ(CUIShell::QuickMessageLine(c.label, c.letter, c.message), c.expected) << c.what;
}

// The rows with 20 and 21 characters sit on both sides of the cut: the first is shown whole, and
// the second loses its last letter, the 'u'.
INSTANTIATE_TEST_SUITE_P(
    Table, QuickMessageLines,
    ::testing::Values(
        QuickLineCase{"empty", "T688", 0, "", "T688 'a'" + std::string(21, ' ')},
        QuickLineCase{"null message", "T688", 1, nullptr, "T688 'b'" + std::string(21, ' ')},
        QuickLineCase{"short", "T688", 2, "hello", "T688 'c'" + std::string(16, ' ') + "hello"},
        QuickLineCase{"twenty", "T688", 3, "abcdefghijklmnopqrst", "T688 'd' abcdefghijklmnopqrst"},
        QuickLineCase{"exactly 21: one space, cut to 20", "T688", 25, "abcdefghijklmnopqrstu",
                      "T688 'z' abcdefghijklmnopqrst"},
        QuickLineCase{"long", "T688", 4, "a message far longer than the list shows",
                      "T688 'e' a message far longer"},
        QuickLineCase{"no label", nullptr, 0, "hi", " 'a'" + std::string(19, ' ') + "hi"}),
    [](const ::testing::TestParamInfo<QuickLineCase>& info) { return "case" + std::to_string(info.index); });

// ---- the pages, typed characters, keys and the mouse on the shell

constexpr int kOriginX = (testsupport::MenuWidth - 640) / 2, kOriginY = (testsupport::MenuHeight - 480) / 2;
// These codes are the same as characters and as keys, so the tests can pass kEnter both to
// OnTypedChar and to OnKey. The shell treats the two routes differently.
constexpr int kEnter = 13, kEscape = 27, kTab = 9, kSpace = 32, kBackspace = 8;
// As characters these numbers would be ordinary signs (37 is '%', 46 is '.'), so the tests send
// them through OnKey and not through OnTypedChar.
constexpr int kLeft = 37, kUp = 38, kRight = 39, kDown = 40, kDelete = 46, kAlt = 18;
// Counted from 0 in the list, unlike action numbers, which start at 1.
constexpr int kStrafeLeftRow = 2;  // actions 1 and 2 come first; 3 and 4 have no name
// The action number behind that row. It indexes keyTable and is the value the input manager's
// binding holds.
constexpr int kStrafeLeft = 5;

std::string Spaces(std::size_t n) { return std::string(n, ' '); }

// Takes the actions down instead of running them.
class RecordingShell : public CUIShell {
public:
    using CUIShell::CUIShell;
    // A null name is written as "(null)" because building a std::string from a null pointer is
    // undefined. As nothing is passed on to the base class, the page and the focus stay put
    // between two recorded actions.
    void DoAction(const char* name) override { actions.emplace_back(name ? name : "(null)"); }
    // Names in the order of the calls, repeats included, so a test can compare the whole sequence.
    std::vector<std::string> actions;
};

// The helpers take a plain CUIShell reference, so they serve the recording shell as well. Fixture
// members such as context_ are handed to the shell by address, and each test keeps its shell in a
// local variable that ends before the fixture does.
class Options : public MenuShellTest {
protected:
    std::unique_ptr<RecordingShell> MakeRecordingShell() {
        return std::make_unique<RecordingShell>(&context_, nullptr, &music_, &sample_);
    }

    // The page as the page builder makes it; where the builder does not make the option
    // pages, the common start of a page runs here before the page's own part.
    static void Show(CUIShell& shell, int page) {
        // The controls must go first: an empty list after BuildPage is how the next step tells
        // that the page was not built there.
        shell.ClearControls();
        shell.BuildPage(page);
        if (!shell.controls.empty()) return;
        // Loading comes before building, so values a test sets in the settings have to be saved
        // first if the page is to show them.
        shell.settings->Load();
        // Has to be worked out before currentPage is overwritten, or it would be true for every
        // page.
        shell.samePage = page == shell.currentPage;
        shell.currentPage = page;
        // Emptied so that the check after the build can tell whether the page chose a focus. If it
        // did not, "invalid" is stored, a name that matches no control.
        shell.focusKey.clear();
        shell.BuildOptionsPage(page);
        if (shell.focusKey.empty()) shell.focusKey = "invalid";
    }

    static CUIListControl* KeyList(CUIShell& shell) {
        // Null when the page has no such control or when it is of another type. The list is looked
        // up on each call because Show throws the controls away and builds new ones, after which
        // an older pointer is of no use.
        return dynamic_cast<CUIListControl*>(shell.FindControl("keylist"));
    }
    static std::string Line(CUIShell& shell, int row) {
        CUIListControl* list = KeyList(shell);
        // A row without text becomes "(no line)", so a wrong row fails a comparison with readable
        // output where a null pointer would break the string.
        const char* text = list ? list->GetItem(row) : nullptr;
        return text ? text : "(no line)";
    }
    // The key list focused on row, as a click on it leaves it.
    static void FocusRow(CUIShell& shell, int row) {
        shell.focusKey = "keylist";
        // A failed ASSERT returns from this helper only. The calling test carries on after it, so
        // later failures may follow from this one.
        ASSERT_NE(KeyList(shell), nullptr);
        KeyList(shell)->SetValue(row);
    }
    INPUTMGR& Input() { return *Host().inputMgr; }
    int NamedActions() {
        // Counts what the input manager itself can name among actions 1 to 254, which gives the
        // page's row count an independent figure to match. Action 0 is left out because a binding
        // of 0 stands for no action.
        int count = 0;
        for (int action = 1; action <= 254; ++action)
            if (std::strcmp(Input().GetActionText(action), "unknown action!") != 0) ++count;
        return count;
    }
    // A file of the working folder's "ini" folder, whichever case it was written in.
    std::string IniFile(const char* name) {
        // On a file system that tells upper from lower case these are three different folders. The
        // first one that holds the file wins, and if none does the caller gets "(missing)", which
        // then shows up in the failure message.
        for (const char* folder : {"ini", "Ini", "INI"}) {
            const fs::path path = Folder() / folder / name;
            if (fs::exists(path)) return testfiles::ReadFile(path);
        }
        return "(missing)";
    }
    static std::vector<std::string> TextsOf(CUIShell& shell) {
        std::vector<std::string> texts;
        // Controls of other types fail the cast and are skipped, as are text controls whose text
        // is null, since a string cannot be built from that.
        for (auto& control : shell.controls)
            if (auto* text = dynamic_cast<CUIStaticTextControl*>(control.get()); text && text->GetText())
                texts.emplace_back(text->GetText());
        return texts;
    }
};

TEST_F(Options, ControlsPageListsEveryNamedActionThenTheQuickMessages) {
    auto shell = MakeShell();
    // The new key goes in front of the one already there, which is why the line below reads "Q,W".
    shell->settings->AssignKey(1, 'Q');  // Forward: Q and W
    shell->settings->SetQuickMessage(2, "hello");
    // Show loads the settings again, so without this the key and the message would not be on the
    // page.
    shell->settings->Save();
    Show(*shell, CUIShell::PageControls);

    EXPECT_EQ(shell->optionsPage, CUIShell::PageControls);
    EXPECT_EQ(shell->focusKey, "controls");
    ASSERT_NE(shell->caption, nullptr);
    EXPECT_STREQ(shell->caption, "T681");
    ASSERT_NE(KeyList(*shell), nullptr);

    // Doubles as the list index of the first quick message, because the actions fill rows 0 to
    // rows - 1.
    const int rows = shell->keyBindingRows;
    EXPECT_GT(rows, 20);
    EXPECT_EQ(rows, NamedActions());
    // One row for each letter from 'a' to 'z' comes after the actions.
    EXPECT_EQ(KeyList(*shell)->GetItemCount(), rows + 26);
    EXPECT_EQ(Line(*shell, 0), "Forward" + Spaces(18) + "Q,W");
    EXPECT_EQ(Line(*shell, 1), "Back" + Spaces(23) + "S");
    // Actions without a name get no line: the third line is action 5's, unbound.
    EXPECT_EQ(Line(*shell, kStrafeLeftRow), "Strafe Left" + Spaces(13) + "T687");
    // At least 28 and not exactly 28, because a long name with a long binding is not cut.
    for (int row = 0; row < rows; ++row) EXPECT_GE(Line(*shell, row).size(), 28u) << row;
    // The quick messages follow the last action's line.
    EXPECT_EQ(Line(*shell, rows), "T688 'a'" + Spaces(21));
    // Message index 2 is letter 'c' and stands at rows + 2, so index, letter and row offset go
    // together.
    EXPECT_EQ(Line(*shell, rows + 2), "T688 'c'" + Spaces(16) + "hello");
    EXPECT_EQ(Line(*shell, rows + 25), "T688 'z'" + Spaces(21));
}

TEST_F(Options, TabsFollowThePageAndTheInGameFlag) {
    struct Case {
        int page;
        bool inGame;
        // Whether that tab is expected on the page.
        bool video, controls;  // "sound" is always there
    };
    // Outside the game all three tabs are present. In the game the sound page drops both other
    // tabs, the controls page drops "video", and the video page keeps them all.
    const Case cases[] = {
        {CUIShell::PageSound, false, true, true},   {CUIShell::PageVideo, false, true, true},
        {CUIShell::PageControls, false, true, true}, {CUIShell::PageSound, true, false, false},
        {CUIShell::PageVideo, true, true, true},     {CUIShell::PageControls, true, false, true},
    };
    // One shell goes through all the cases, so a tab or flag left from the page before would show
    // up in the next one.
    auto shell = MakeShell();
    for (const Case& c : cases) {
        SCOPED_TRACE("page " + std::to_string(c.page) + (c.inGame ? " in game" : ""));
        // Has to be set before Show, since the choice of tabs is made while the page is built.
        shell->inGame = c.inGame;
        Show(*shell, c.page);
        EXPECT_EQ(shell->optionsPage, c.page);
        EXPECT_EQ(shell->FindControl("video") != nullptr, c.video);
        EXPECT_EQ(shell->FindControl("controls") != nullptr, c.controls);
        ASSERT_NE(shell->FindControl("sound"), nullptr);
        const char* own = c.page == CUIShell::PageSound ? "sound" : c.page == CUIShell::PageVideo ? "video" : "controls";
        for (const char* tab : {"video", "controls", "sound"}) {
            // A tab that the case leaves out gives null here and is skipped. Whether it should be
            // there was checked above.
            auto* button = dynamic_cast<CUIQuadStateImageControl*>(shell->FindControl(tab));
            if (button) {
                EXPECT_EQ(button->latched != 0, std::strcmp(tab, own) == 0) << tab;
            }
        }
        // Each page opens on its own tab.
        EXPECT_EQ(shell->focusKey, own);
        ASSERT_NE(shell->GetFocused(), nullptr);
        EXPECT_STREQ(shell->GetFocused()->GetName(), own);
        for (const char* name : {"default", "close", "back", "exit", "next"})
            EXPECT_NE(shell->FindControl(name), nullptr) << name;
        // The page's controls are placed with an offset, yet the catalogue's origin must be back
        // at 0 once the page is built, or the offset would still be there for whatever uses the
        // catalogue next.
        EXPECT_EQ(shell->catalogue->GetOriginX(), 0);
        EXPECT_EQ(shell->catalogue->GetOriginY(), 0);
    }
}

TEST_F(Options, SoundPageShowsTheSwitchesVolumesAndAMissingSoundSystem) {
    auto shell = MakeShell();
    // The two switches and the two volumes get different values, so a control tied to the wrong
    // setting gives a wrong result.
    shell->settings->soundOn = 0;
    shell->settings->musicOn = 1;
    shell->settings->soundVolume = 0.25f;
    shell->settings->musicVolume = 0.75f;
    shell->settings->Save();
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present ? "with a sound system" : "without a sound system");
        // Decides whether T670 and T671 appear. The other texts and the controls must be the same
        // in both rounds.
        shell->soundPresent = present;
        Show(*shell, CUIShell::PageSound);
        const std::vector<std::string> texts = TextsOf(*shell);
        // Compares whole strings and counts them, so a text shown twice fails as well as one that
        // is absent.
        auto count = [&](const char* text) { return std::count(texts.begin(), texts.end(), std::string(text)); };
        EXPECT_EQ(count("T670"), present ? 0 : 1);
        EXPECT_EQ(count("T671"), present ? 0 : 1);
        EXPECT_EQ(count("T673"), 1);  // music on
        EXPECT_EQ(count("T674"), 1);  // sound off
        EXPECT_EQ(count("T672"), 1);
        EXPECT_EQ(count("T675"), 1);
        auto* sound = dynamic_cast<CUIQuadStateImageControl*>(shell->FindControl("soundonoff"));
        auto* music = dynamic_cast<CUIQuadStateImageControl*>(shell->FindControl("musiconoff"));
        ASSERT_NE(sound, nullptr);
        ASSERT_NE(music, nullptr);
        EXPECT_EQ(sound->latched, 0);
        EXPECT_EQ(music->latched, 1);
        auto* fx = dynamic_cast<CUIPowerBarControl*>(shell->FindControl("fxvolume"));
        auto* musicVolume = dynamic_cast<CUIPowerBarControl*>(shell->FindControl("musicvolume"));
        ASSERT_NE(fx, nullptr);
        ASSERT_NE(musicVolume, nullptr);
        // The file keeps volumes in 255ths.
        EXPECT_NEAR(fx->GetFloatValue(), 0.25f, 1.0f / 255);
        // 0.75 times 255 is 191.25, and the stored 191 reads back as about 0.749. A tolerance of
        // one step, 1/255, covers rounding in either direction.
        EXPECT_NEAR(musicVolume->GetFloatValue(), 0.75f, 1.0f / 255);
        std::int32_t x0, y0, x1, y1;
        fx->GetHitRect(&x0, &y0, &x1, &y1);
        // The bar is 176 by 21 pixels at 257, 242 on the 640 x 480 page, and the origin moves that
        // page to the middle of the menu screen.
        EXPECT_EQ(x0, 257 + kOriginX);
        EXPECT_EQ(y0, 242 + kOriginY);
        EXPECT_EQ(x1, 433 + kOriginX);
        EXPECT_EQ(y1, 263 + kOriginY);
    }
}

TEST_F(Options, AFocusedControlTurnsItsListenerBoxGreen) {
    auto shell = MakeShell();
    Show(*shell, CUIShell::PageSound);
    // Each listener box stands right after its control.
    auto boxAfter = [&](const char* name) -> CUIBoxControl* {
        // Stops one short of the end so that the control at i + 1 exists. Controls without a name
        // are passed over, because strcmp must not get a null pointer.
        for (std::size_t i = 0; i + 1 < shell->controls.size(); ++i)
            if (shell->controls[i]->GetName() && std::strcmp(shell->controls[i]->GetName(), name) == 0)
                return dynamic_cast<CUIBoxControl*>(shell->controls[i + 1].get());
        return nullptr;
    };
    // Set straight on the field after the page was built, so the colours are read only after
    // Settle has run the shell.
    shell->focusKey = "musiconoff";
    Settle(*shell);
    for (const char* name : {"fxvolume", "soundonoff", "musicvolume", "musiconoff"}) {
        CUIBoxControl* box = boxAfter(name);
        ASSERT_NE(box, nullptr) << name;
        EXPECT_EQ(box->GetColour(), std::strcmp(name, "musiconoff") == 0 ? UIFocusColour : UINoFocusColour) << name;
    }
}

TEST_F(Options, VideoPageBindsGammaToTheEngineAndShowsTheDetail) {
    auto shell = MakeShell();
    shell->settings->detail = 0.5f;
    // Needed because Show loads the settings file again and would replace the 0.5.
    shell->settings->Save();
    Show(*shell, CUIShell::PageVideo);
    auto* gamma = dynamic_cast<CUIPowerBarControl2*>(shell->FindControl("gamma"));
    ASSERT_NE(gamma, nullptr);
    // The bar must hold a setting to act on. The test checks that the link exists and leaves its
    // value alone.
    ASSERT_NE(gamma->GetSetting(), nullptr);
    auto* lod = dynamic_cast<CUIPowerBarControl*>(shell->FindControl("lod"));
    ASSERT_NE(lod, nullptr);
    // 0.5 is not a whole number of 255ths (127.5), so the value read back is off by half a step
    // and needs the tolerance.
    EXPECT_NEAR(lod->GetFloatValue(), 0.5f, 1.0f / 255);
    EXPECT_STREQ(shell->caption, "T676");
    EXPECT_EQ(shell->focusKey, "video");
}

TEST_F(Options, EscapeGoesToItsTarget) {
    struct Case {
        int from;
        // Pages to return to, with the most recent one at the back.
        std::vector<int> history;
        int page;
        // The history expected after the key. It grows when the page being left is remembered and
        // shrinks when Escape returns to a page.
        std::vector<int> after;
    };
    // With an empty history, Escape asks on the yes/no page and remembers where it came from.
    // Otherwise it takes the last entry: {Servers, Login} leads to Login and leaves {Servers}. The
    // logging-in page goes to Login without touching the history, and the yes/no page with nothing
    // to return to stays where it is.
    const Case cases[] = {
        {CUIShell::PageLogin, {}, CUIShell::PageYesNo, {CUIShell::PageLogin}},
        {CUIShell::PageYesNo, {CUIShell::PageLogin}, CUIShell::PageLogin, {}},
        {CUIShell::PageLoggingIn, {CUIShell::PageSound}, CUIShell::PageLogin, {CUIShell::PageSound}},
        {CUIShell::PageControls, {}, CUIShell::PageYesNo, {CUIShell::PageControls}},
        {CUIShell::PageControls, {CUIShell::PageServers, CUIShell::PageLogin}, CUIShell::PageLogin,
         {CUIShell::PageServers}},
        {CUIShell::PageYesNo, {}, CUIShell::PageYesNo, {}},
    };
    auto shell = MakeShell();
    for (const Case& c : cases) {
        SCOPED_TRACE("from page " + std::to_string(c.from) + " with " + std::to_string(c.history.size()) +
                     " pages to return to");
        // History and page are set by hand for each case, so no case depends on where the one
        // before it ended.
        shell->history = c.history;
        shell->currentPage = c.from;
        shell->OnTypedChar(kEscape);
        EXPECT_EQ(shell->currentPage, c.page);
        EXPECT_EQ(shell->history, c.after);
    }
}

TEST_F(Options, TabAndEnterWithoutFocusMoveThroughTheFocusableControlsInOrder) {
    auto shell = MakeShell();
    Show(*shell, CUIShell::PageControls);
    // "next" is disabled and the scroll buttons take no focus.
    const std::vector<std::string> order = {"sound",    "default", "mousespeed", "invertmouse", "allowifacemove",
                                            "keylist",  "close",   "back",       "exit",        "video",
                                            "controls"};
    // The page opens focused on "controls", so the first Tab lands on "sound". After "exit" the
    // focus wraps round to "video", and the eleventh step is back at "controls".
    for (const std::string& expected : order) {
        shell->OnTypedChar(kTab);
        EXPECT_EQ(shell->focusKey, expected);
    }
    // No control has this name, so Enter has nothing to run and moves to the first focusable
    // control of the page.
    shell->focusKey = "invalid";
    shell->OnTypedChar(kEnter);
    EXPECT_EQ(shell->focusKey, "video");
}

TEST_F(Options, TypedCharactersGoOnlyToTheFocusedInput) {
    auto shell = MakeShell();
    // Leaves just the two fields made below, so the order in which they are added is the whole
    // focus order.
    shell->ClearControls();
    CUIGfxCatalogue* gfx = shell->catalogue.get();
    auto* user = new CUIInputControl(gfx, "", 32, 20, 100, 100, false);
    auto* password = new CUIInputControl(gfx, "", 32, 20, 100, 120, true);
    // The shell takes the control over and keeps it in its list. The raw pointer stays usable here
    // because the controls are not cleared again.
    shell->AddControl(user)->SetName("userid");
    shell->AddControl(password)->SetName("password");
    shell->focusKey = "userid";

    Type(*shell, "ab c");  // a space into a field that takes no clicks is typed
    EXPECT_STREQ(user->GetText(), "ab c");
    EXPECT_STREQ(password->GetText(), "");

    shell->OnTypedChar(kEnter);  // Enter on a field passes the focus on
    EXPECT_EQ(shell->focusKey, "password");
    Type(*shell, "xy");
    shell->OnTypedChar(kBackspace);
    EXPECT_STREQ(password->GetText(), "x");
    EXPECT_STREQ(user->GetText(), "ab c");

    // With no field focused, the 'z' below must reach neither text.
    shell->focusKey = "invalid";
    Type(*shell, "z");
    EXPECT_STREQ(user->GetText(), "ab c");
    EXPECT_STREQ(password->GetText(), "x");
}

TEST_F(Options, EnterAndSpaceRunTheFocusedControlsAction) {
    // A recording shell is used so that "back" is noted and does not leave the page.
    auto shell = MakeRecordingShell();
    Show(*shell, CUIShell::PageControls);
    shell->focusKey = "invertmouse";
    shell->OnTypedChar(kEnter);
    shell->OnTypedChar(kSpace);
    shell->focusKey = "back";
    shell->OnTypedChar(kSpace);
    // Enter and Space each ran the switch once, then Space ran "back". Comparing the whole list
    // also catches an action run twice.
    EXPECT_EQ(shell->actions, (std::vector<std::string>{"invertmouse", "invertmouse", "back"}));
}

TEST_F(Options, EnterOnAKeyRowWaitsForAKeyAndTypingChangesNothing) {
    auto shell = MakeShell();
    Show(*shell, CUIShell::PageControls);
    // rfind from position 0 tests for a prefix. It makes sure the row is the expected action
    // before the rest of the test relies on it.
    ASSERT_EQ(Line(*shell, kStrafeLeftRow).rfind("Strafe Left", 0), 0u);
    FocusRow(*shell, kStrafeLeftRow);
    shell->OnTypedChar(kEnter);
    // 0 is the normal state, 1 waits for a key to bind, and 2 edits a quick message.
    EXPECT_EQ(shell->inputMode, 1);
    EXPECT_EQ(shell->bindingPending, 1);
    // The prompt is 13 characters long and sits at the right edge like a binding: 28 - 13 = 15.
    EXPECT_EQ(Line(*shell, kStrafeLeftRow).substr(15, 13), "[hit new key]");

    const std::string line = Line(*shell, kStrafeLeftRow);
    const std::size_t controls = shell->controls.size();
    // The last three characters are Tab, Escape and Enter, which would otherwise move the focus,
    // leave the page or start the row again. During the wait they must do nothing, because the
    // awaited key arrives through OnKey.
    Type(*shell, "abc \t\x1b\r");
    EXPECT_EQ(shell->inputMode, 1);
    EXPECT_EQ(shell->currentPage, CUIShell::PageControls);
    EXPECT_EQ(shell->focusKey, "keylist");
    EXPECT_EQ(shell->controls.size(), controls);
    EXPECT_EQ(Line(*shell, kStrafeLeftRow), line);
    EXPECT_EQ(shell->settings->keyTable[kStrafeLeft].primary, -1);
    // The mouse is not read for the controls while a key is awaited.
    float x, y;
    std::int32_t buttons;
    // A button is held down and GetMouseState must still report none, so a click cannot act on a
    // control during the wait.
    SetButtons(*shell, 1);
    shell->GetMouseState(&x, &y, &buttons);
    EXPECT_EQ(buttons, 0);
}

// A key pressed while the key list waits: the Enter that began the wait comes first and
// is swallowed, then the keys of the case.
struct CaptureCase {
    const char* what;
    // Codes passed to OnKey one by one after the swallowed Enter.
    std::vector<int> keys;
    int bound;  // -1: still waiting, nothing bound
    // Text to look for in keys.ini. It is not read when bound is -1.
    const char* fileLine;
};

void PrintTo(const CaptureCase& c, std::ostream* os) { *os << c.what; }

// Options already derives from a GoogleTest fixture, so the parameter comes in through
// WithParamInterface. TestWithParam would bring a second Test base.
class KeyCapture : public Options, public ::testing::WithParamInterface<CaptureCase> {};

TEST_P(KeyCapture, BindsTheKeyInTheSettingsAndTheInputManager) {
    const CaptureCase& c = GetParam();
    auto shell = MakeShell();
    Show(*shell, CUIShell::PageControls);
    FocusRow(*shell, kStrafeLeftRow);
    shell->OnTypedChar(kEnter);
    // One press of Enter reaches the shell twice, as a character and as a key. If the second were
    // not swallowed, Enter itself would become the new binding.
    shell->OnKey(kEnter);
    EXPECT_EQ(shell->inputMode, 1) << "the first key is the Enter that began the wait";
    for (int key : c.keys) shell->OnKey(key);

    // A key without a name is refused and the wait goes on, so the checks on the file and the
    // rebuilt page do not apply.
    if (c.bound < 0) {
        EXPECT_EQ(shell->inputMode, 1);
        EXPECT_EQ(shell->settings->keyTable[kStrafeLeft].primary, -1);
        return;
    }
    EXPECT_EQ(shell->inputMode, 0);
    EXPECT_EQ(shell->bindingPending, 0);
    EXPECT_EQ(shell->settings->keyTable[kStrafeLeft].primary, c.bound);
    // The input manager looks up the other way round from keyTable: from key code to action
    // number. Both must agree, or the list would show a key that does something else.
    EXPECT_EQ(*Input().GetBinding(c.bound), kStrafeLeft);
    // The test does not call Save itself, so this shows that the capture writes the file.
    EXPECT_NE(IniFile("keys.ini").find(c.fileLine), std::string::npos) << IniFile("keys.ini");
    // Page 5 again, the row selected and the list focused.
    EXPECT_EQ(shell->currentPage, CUIShell::PageControls);
    EXPECT_EQ(shell->focusKey, "keylist");
    ASSERT_NE(KeyList(*shell), nullptr);
    EXPECT_EQ(KeyList(*shell)->GetValue(), kStrafeLeftRow);
    // The next capture starts afresh: no Alt left armed.
    EXPECT_EQ(shell->altArmed, 0);
    Show(*shell, CUIShell::PageControls);
    const std::string name = INPUTMGR::GetKeyName(c.bound);
    // The name takes 11 columns, which leaves 17 for gap and key: "ALT+M" gets 12 spaces. Show has
    // loaded the settings again, so the line also proves that the file reads back properly.
    EXPECT_EQ(Line(*shell, kStrafeLeftRow), "Strafe Left" + Spaces(17 - name.size()) + name);
}

// Alt by itself binds nothing yet but arms the next key, so Alt then 'M' gives 256 + 77 = 333. A
// second Alt binds Alt itself, code 18. A code that already carries the 256 gives the same result
// with or without an Alt before it. Code 30 is passed over and a named key after it is still
// accepted.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyCapture,
    ::testing::Values(CaptureCase{"a letter", {'K'}, 'K', "bind \"K\" \"Strafe Left\""},
                      CaptureCase{"Alt, then a letter", {kAlt, 'M'}, 256 + 'M', "altbind \"M\" \"Strafe Left\""},
                      CaptureCase{"Alt twice binds Alt", {kAlt, kAlt}, kAlt, "bind \"ALT\" \"Strafe Left\""},
                      CaptureCase{"a letter typed with Alt held", {256 + 'M'}, 256 + 'M',
                                  "altbind \"M\" \"Strafe Left\""},
                      CaptureCase{"Alt, then a letter typed with Alt held", {kAlt, 256 + 'M'}, 256 + 'M',
                                  "altbind \"M\" \"Strafe Left\""},
                      CaptureCase{"a key without a name", {30}, -1, ""},
                      CaptureCase{"Alt, then a key without a name", {kAlt, 30}, -1, ""},
                      CaptureCase{"a key without a name, then a letter", {30, 'J'}, 'J',
                                  "bind \"J\" \"Strafe Left\""}),
    [](const ::testing::TestParamInfo<CaptureCase>& info) { return "case" + std::to_string(info.index); });

// What the menu screen does with the keys of a frame: every typed code, in increasing
// order, to the shell; then the frame's input is spent.
class MenuKeys final : public INPUTOBJECT {
public:
    explicit MenuKeys(CUIShell& shell) : shell_(shell) {}
    BYTE OnInput() override {
        // The increasing order matters when Alt and a letter arrive in one frame: Alt is 18 and
        // 'M' is 77, so the shell sees Alt first and can arm it.
        for (int code = 0; code < KeyCode::Count; ++code)
            if (ConsumeKeyTyped(code)) shell_.OnKey(code);
        // Clears what is left of the frame, so a key handled now is not offered to the shell again
        // with the next frame.
        FlushKeys(false, false);
        ClearInput();
        return InputResult::Handled;
    }

private:
    // Only a reference, so the shell has to outlive this receiver. In the test below it is
    // declared first and is therefore destroyed last.
    CUIShell& shell_;
};

TEST_F(Options, AltAndALetterFromTheWindowBindTheAltCombination) {
    auto shell = MakeShell();
    Show(*shell, CUIShell::PageControls);
    FocusRow(*shell, kStrafeLeftRow);
    MenuKeys keys(*shell);
    INPUTMGR& input = Input();
    ASSERT_TRUE(input.AddReceiver(&keys));
    // The destructor also runs when an ASSERT leaves the test early. As the guard is declared
    // after the receiver, it is destroyed first, and the input manager lets go of the receiver
    // before that ceases to exist.
    struct Unchain {
        INPUTMGR& input;
        MenuKeys& keys;
        ~Unchain() {
            input.RemoveReceiver(&keys);
            GetInputState() = INPUTSTATE{};  // the process's one input state, as other tests expect it
        }
    } unchain{input, keys};
    // One frame of input: Poll gathers it and Dispatch hands it to the receivers, here MenuKeys.
    auto frame = [&] {
        input.Poll(false);
        input.Dispatch();
    };
    // Feeds the host's window procedure directly, so the keys take the path from window message
    // through input manager to shell.
    auto message = [&](UINT id, WPARAM key) { Host().WindowProc(nullptr, id, key, 0); };

    // Enter: the key goes down in the window, its character reaches the shell at once,
    // the key itself with the next frame's input.
    message(WM_KEYDOWN, VK_RETURN);
    shell->OnTypedChar(kEnter);
    frame();
    // The Enter key came with the frame and was swallowed, so the shell is still waiting.
    EXPECT_EQ(shell->inputMode, 1);
    // Alt held and M: both come as system keys, in one frame.
    message(WM_SYSKEYDOWN, VK_MENU);
    message(WM_SYSKEYDOWN, 'M');
    frame();
    EXPECT_EQ(shell->inputMode, 0);
    // Two separate messages ended as one combined code, bound in the settings, the input manager
    // and the file alike.
    EXPECT_EQ(shell->settings->keyTable[kStrafeLeft].primary, 256 + 'M');
    EXPECT_EQ(*input.GetBinding(256 + 'M'), kStrafeLeft);
    EXPECT_NE(IniFile("keys.ini").find("altbind \"M\" \"Strafe Left\""), std::string::npos);
}

TEST_F(Options, ABoundKeyIsTakenFromTheActionThatHadIt) {
    auto shell = MakeShell();
    Show(*shell, CUIShell::PageControls);
    FocusRow(*shell, kStrafeLeftRow);
    shell->OnTypedChar(kEnter);
    shell->OnKey(kEnter);
    shell->OnKey('W');  // Forward's key
    EXPECT_EQ(shell->settings->keyTable[kStrafeLeft].primary, 'W');
    // A key belongs to one action at a time. Giving 'W' to Strafe Left empties Forward's slot, and
    // Forward's line then shows the unbound text.
    EXPECT_EQ(shell->settings->keyTable[1].primary, -1);
    Show(*shell, CUIShell::PageControls);
    EXPECT_EQ(Line(*shell, 0), "Forward" + Spaces(17) + "T687");
}

TEST_F(Options, DeleteOnAKeyRowRemovesItsBinding) {
    auto shell = MakeShell();
    Show(*shell, CUIShell::PageControls);
    // Makes sure there is a binding to remove, as the checks after Delete would otherwise prove
    // nothing.
    ASSERT_EQ(shell->settings->keyTable[1].primary, 'W');
    FocusRow(*shell, 0);
    shell->OnKey(kDelete);
    EXPECT_EQ(shell->settings->keyTable[1].primary, -1);
    // Delete empties both slots of the action, not just the first.
    EXPECT_EQ(shell->settings->keyTable[1].secondary, -1);
    // 0 means that the key leads to no action.
    EXPECT_EQ(*Input().GetBinding('W'), 0);
    EXPECT_EQ(*Input().GetBinding('S'), 2);  // the others stay
    // The removal is written as a line of its own. Show below loads the settings again, and
    // Forward must still be unbound after that.
    EXPECT_NE(IniFile("keys.ini").find("bind \"W\" \"none\""), std::string::npos);
    EXPECT_EQ(shell->focusKey, "keylist");
    ASSERT_NE(KeyList(*shell), nullptr);
    EXPECT_EQ(KeyList(*shell)->GetValue(), 0);
    Show(*shell, CUIShell::PageControls);
    EXPECT_EQ(Line(*shell, 0), "Forward" + Spaces(17) + "T687");
    EXPECT_EQ(Line(*shell, 1), "Back" + Spaces(23) + "S");
}

TEST_F(Options, DeleteOnAMacroRowEmptiesItAndSaves) {
    auto shell = MakeShell();
    shell->settings->SetQuickMessage(3, "hello");
    shell->settings->SetQuickMessage(4, "keep");
    shell->settings->Save();
    Show(*shell, CUIShell::PageControls);
    const int rows = shell->keyBindingRows;
    // Row offset 3 is message index 3, so the same entry is 'd' in the list and sms-D in the file.
    FocusRow(*shell, rows + 3);
    shell->OnKey(kDelete);
    EXPECT_EQ(shell->settings->quickMessages[3][0], '\0');
    const std::string file = IniFile("player.ini");
    // An emptied message has no line in the file. This check would also pass without any file, so
    // the next one, for the kept message, shows that the file was really written.
    EXPECT_EQ(file.find("sms-D="), std::string::npos) << file;
    EXPECT_NE(file.find("sms-E=keep"), std::string::npos) << file;
    EXPECT_EQ(shell->settings->keyTable[1].primary, 'W');  // no binding touched
    EXPECT_EQ(shell->focusKey, "keylist");
    EXPECT_EQ(KeyList(*shell)->GetValue(), rows + 3);
    Show(*shell, CUIShell::PageControls);
    EXPECT_EQ(Line(*shell, rows + 3), "T688 'd'" + Spaces(21));
}

TEST_F(Options, DeleteActsOnTheFocusedKeyListAndOnTheCharacterPage) {
    auto shell = MakeRecordingShell();
    Show(*shell, CUIShell::PageControls);
    // The list has a selected row but not the focus, so Delete must leave Forward's binding alone.
    KeyList(*shell)->SetValue(0);
    shell->focusKey = "mousespeed";
    shell->OnKey(kDelete);
    EXPECT_EQ(shell->settings->keyTable[1].primary, 'W');
    EXPECT_TRUE(shell->actions.empty());

    // Only the page number changes while the controls stay. On this page Delete runs "delchar"
    // whatever has the focus.
    shell->currentPage = CUIShell::PageCharacters;
    shell->OnKey(kDelete);
    EXPECT_EQ(shell->actions, std::vector<std::string>{"delchar"});
    shell->currentPage = CUIShell::PageLogin;
    shell->OnKey(kDelete);
    // Still the one action from before: on the login page Delete does nothing.
    EXPECT_EQ(shell->actions.size(), 1u);
}

TEST_F(Options, QuickMessageEditIsSavedOnEnter) {
    auto shell = MakeShell();
    shell->settings->SetQuickMessage(1, "hi");
    shell->settings->Save();
    Show(*shell, CUIShell::PageControls);
    const int rows = shell->keyBindingRows;
    FocusRow(*shell, rows + 1);
    shell->OnTypedChar(kEnter);

    EXPECT_EQ(shell->inputMode, 2);
    // Enter on a message row puts an input field called "sms" over the list and gives it the
    // focus.
    EXPECT_EQ(shell->focusKey, "sms");
    auto* input = dynamic_cast<CUIInputControl*>(shell->FindControl("sms"));
    ASSERT_NE(input, nullptr);
    EXPECT_STREQ(input->GetText(), "hi");
    EXPECT_TRUE(input->HasFocus());
    std::int32_t x0, y0, x1, y1;
    input->GetHitRect(&x0, &y0, &x1, &y1);
    // The field covers the message part of the highlighted row. The list starts at 332, 250 with
    // cells of 9 by 14, so column 7 is 332 + 63 = 395 and row 5 is 250 + 70 = 320. Its 21 cells
    // end at 584, the right edge of column 27.
    EXPECT_EQ(x0, 395 + kOriginX);
    EXPECT_EQ(y0, 320 - 2 + kOriginY);
    EXPECT_EQ(x1, 395 + 9 * 21 + kOriginX);
    EXPECT_EQ(shell->catalogue->GetOriginX(), 0);
    const std::string marked = Line(*shell, rows + 1);
    EXPECT_EQ(marked.substr(0, 6), "T688 '");
    // Everything after the opening quote is blanked, so the old message does not show through
    // under the field.
    EXPECT_EQ(marked.substr(6), Spaces(marked.size() - 6));

    Type(*shell, " there");
    shell->OnKey('K');  // keys bind nothing while a message is edited
    // Delete on this row would empty the message outside the edit. Here it must do nothing, as the
    // saved "hi there" shows.
    shell->OnKey(kDelete);
    EXPECT_EQ(*Input().GetBinding('K'), 0);
    shell->OnTypedChar(kEnter);

    EXPECT_EQ(shell->inputMode, 0);
    // The field started with "hi", so the typed text was added to it and did not replace it.
    EXPECT_STREQ(shell->settings->quickMessages[1].data(), "hi there");
    EXPECT_NE(IniFile("player.ini").find("sms-B=hi there"), std::string::npos);
    EXPECT_EQ(shell->currentPage, CUIShell::PageControls);
    EXPECT_EQ(shell->focusKey, "keylist");
    ASSERT_NE(KeyList(*shell), nullptr);
    EXPECT_EQ(KeyList(*shell)->GetValue(), rows + 1);
    Show(*shell, CUIShell::PageControls);
    EXPECT_EQ(Line(*shell, rows + 1), "T688 'b'" + Spaces(13) + "hi there");
}

TEST_F(Options, QuickMessageEditEndedWithEscapeKeepsTheMessage) {
    auto shell = MakeShell();
    shell->settings->SetQuickMessage(1, "hi");
    shell->settings->Save();
    // The whole file is kept for comparison, so any write that changes it during the abandoned
    // edit is noticed.
    const std::string saved = IniFile("player.ini");
    Show(*shell, CUIShell::PageControls);
    const int rows = shell->keyBindingRows;
    // Gives Escape a page to return to. If it were handled as on an ordinary page, the shell would
    // go to Login and the history would be empty.
    shell->history = {CUIShell::PageLogin};
    FocusRow(*shell, rows + 1);
    shell->OnTypedChar(kEnter);
    Type(*shell, " there");
    shell->OnTypedChar(kEscape);

    EXPECT_EQ(shell->inputMode, 0);
    EXPECT_STREQ(shell->settings->quickMessages[1].data(), "hi");
    EXPECT_EQ(IniFile("player.ini"), saved);
    // Escape ends the edit only; it does not leave the page.
    EXPECT_EQ(shell->currentPage, CUIShell::PageControls);
    EXPECT_EQ(shell->history, std::vector<int>{CUIShell::PageLogin});
    EXPECT_EQ(shell->focusKey, "keylist");
    EXPECT_EQ(KeyList(*shell)->GetValue(), rows + 1);
}

TEST_F(Options, ArrowKeysStepTheFocusedControlOrMoveTheFocus) {
    auto shell = MakeShell();
    Show(*shell, CUIShell::PageControls);
    FocusRow(*shell, 5);
    clock_.AdvanceMs(200);
    shell->OnKey(kDown);
    // An arrow along the list's own axis changes the selected row, and the focus stays on the
    // list.
    EXPECT_EQ(KeyList(*shell)->GetValue(), 6);
    clock_.AdvanceMs(200);
    shell->OnKey(kUp);
    EXPECT_EQ(KeyList(*shell)->GetValue(), 5);
    EXPECT_EQ(shell->focusKey, "keylist");

    // A tab takes neither axis and the page has no fallback: the focus moves.
    shell->focusKey = "sound";
    // Right and Down both go one step forward in the focus order, Left and Up one step back, and
    // "default" comes right after "sound".
    shell->OnKey(kRight);
    EXPECT_EQ(shell->focusKey, "default");
    shell->OnKey(kLeft);
    EXPECT_EQ(shell->focusKey, "sound");
    shell->OnKey(kDown);
    EXPECT_EQ(shell->focusKey, "default");
    shell->OnKey(kUp);
    EXPECT_EQ(shell->focusKey, "sound");
    // A power bar takes left and right itself (it reads the held keys as it draws).
    shell->focusKey = "mousespeed";
    shell->OnKey(kRight);
    EXPECT_EQ(shell->focusKey, "mousespeed");

    // With a fallback of each axis on the page, the fallback steps.
    shell->ClearControls();
    // The controls below are made by hand: a button that takes no arrows, a showcase for left and
    // right, and a text box for up and down.
    CUIGfxCatalogue* gfx = shell->catalogue.get();
    shell->AddDarkBox(0, 0, 500, 300);
    shell->AddControl(new CUIQuadStateImageControl(gfx, 3, 4, 5, 6, 10, 10, nullptr))->SetName("button");
    auto* showCase = new CUIShowCaseControl(gfx, 100, 100, 200, 150, 5);
    shell->AddControl(showCase)->SetName("showcase");
    std::string words;
    // 40 words of five characters make 200 characters for a box 100 pixels wide, so the text runs
    // over many lines.
    for (int i = 0; i < 40; ++i) words += "word ";
    auto* text = new CUITextBoxControl(gfx, 300, 100, 400, 130, words.c_str());
    shell->AddControl(text)->SetName("text");
    Settle(*shell);  // the text box counts its lines as it draws
    // A text that fits its box would have nothing to scroll, and the check on the position below
    // would fail for the wrong reason.
    ASSERT_GT(text->GetLineCount(), 3);
    shell->focusKey = "button";
    shell->OnKey(kRight);
    // The showcase steps although the button has the focus, and the focus does not move.
    EXPECT_EQ(showCase->GetValue(), 1);
    EXPECT_EQ(shell->focusKey, "button");
    const float position = text->GetPosition();
    shell->OnKey(kDown);
    EXPECT_GT(text->GetPosition(), position);
    EXPECT_EQ(shell->focusKey, "button");
}

// ---- the mouse

// A 640 x 480 display in a window at 100, 50: the controller measures from (420, 290).
class MouseWindow final : public MOUSEWINDOW {
public:
    BOOL GetWindowRect(HWND, RECT* rect) override {
        *rect = RECT{100, 50, 100 + 640, 50 + 480};
        return TRUE;
    }
    void GetDisplaySize(INT* width, INT* height) override {
        *width = 640;
        *height = 480;
    }
};
// The middle of that window: 100 + 640 / 2 and 50 + 480 / 2. A cursor placed here counts as no
// movement.
constexpr LONG kCentreX = 420, kCentreY = 290;

class MenuMouse : public Options {
protected:
    void SetUp() override {
        Options::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be asked
        // for here before the setup goes on.
        if (HasFatalFailure()) return;
        pt::ResetMouseDevice();
        pt::UseFakeCursor(true);
        // Set before the mouse is created, so that it has this window to measure from at once.
        SetMouseWindow(&window_);
        // The handle is merely a value that is not null. It belongs to no real window.
        mouse_ = std::make_unique<DINPUTMOUSE>(nullptr, reinterpret_cast<HWND>(std::uintptr_t{0x2000}));
        context_.mouseController = mouse_.get();
    }
    void TearDown() override {
        // One test switches this off, and a failed ASSERT could leave it so. It is restored here
        // for whatever uses the host next.
        Host().windowActive = 1;
        // The context holds a plain pointer, so it is cleared before the mouse is destroyed.
        context_.mouseController = nullptr;
        mouse_.reset();
        // window_ is a member of this fixture and ends with it, so the pointer to it must not stay
        // registered.
        SetMouseWindow(nullptr);
        pt::UseFakeCursor(false);
        pt::ResetMouseDevice();
        Options::TearDown();
    }
    // The mouse moved by (dx, dy) and measured, as the input manager's poll leaves it.
    void Move(LONG dx, LONG dy) {
        pt::MoveFakeCursor(kCentreX + dx, kCentreY + dy);
        ASSERT_TRUE(mouse_->Update());
        // Puts the cursor back in the middle but keeps the movement just measured, so the shell
        // still reads it once and the next poll starts from zero.
        mouse_->Recenter();
    }

    MouseWindow window_;
    std::unique_ptr<DINPUTMOUSE> mouse_;
};

TEST_F(MenuMouse, MovementMovesTheCursorWithinTheScreen) {
    struct Case {
        float x, y;
        LONG dx, dy;
        float expectedX, expectedY;
    };
    // The cursor is held to 0-799 across and 0-599 down: 790 + 20 stops at 799, 795 + 5 = 800 is
    // already one too many, and 10 - 30 stops at 0. Each axis is limited by itself, so the other
    // still moves in full.
    const Case cases[] = {
        {400, 300, 30, -20, 430, 280}, {10, 10, -30, -5, 0, 5},   {10, 10, 5, -30, 15, 0},
        {790, 300, 20, 0, 799, 300},   {795, 300, 5, 0, 799, 300}, {400, 590, 0, 10, 400, 599},
        {400, 300, 0, 0, 400, 300},
    };
    auto shell = MakeShell();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy) + " from " + std::to_string(c.x) + "," +
                     std::to_string(c.y));
        shell->cursorX = c.x;
        shell->cursorY = c.y;
        shell->idleTime = 5.0f;
        Move(c.dx, c.dy);
        shell->PollMouse();
        EXPECT_EQ(shell->cursorX, c.expectedX);
        EXPECT_EQ(shell->cursorY, c.expectedY);
        // Any movement sets the idle time back to 0. The last case does not move and must keep the
        // 5 seconds.
        EXPECT_EQ(shell->idleTime, c.dx || c.dy ? 0.0f : 5.0f);
    }
}

TEST_F(MenuMouse, ButtonsFollowTheSwapFlag) {
    auto shell = MakeShell();
    for (const bool swapped : {false, true}) {
        SCOPED_TRACE(swapped ? "swapped" : "not swapped");
        shell->buttonsSwapped = swapped;
        pt::SetMouseButton(0, true);
        pt::SetMouseButton(1, false);
        // No movement, just a new measurement, so that the button states set above reach the
        // shell.
        Move(0, 0);
        shell->PollMouse();
        // A held button reads 128 and a released one 0. The first device button drives buttonA
        // unless the flag swaps the two.
        EXPECT_EQ(shell->buttonA, swapped ? 0.0f : 128.0f);
        EXPECT_EQ(shell->buttonB, swapped ? 128.0f : 0.0f);
        pt::SetMouseButton(0, false);
        pt::SetMouseButton(1, true);
        Move(0, 0);
        shell->PollMouse();
        EXPECT_EQ(shell->buttonA, swapped ? 128.0f : 0.0f);
        EXPECT_EQ(shell->buttonB, swapped ? 0.0f : 128.0f);
    }
    pt::SetMouseButton(1, false);
}

TEST_F(MenuMouse, TheMouseIsPolledOnlyWhileTheWindowIsActive) {
    auto shell = MakeShell();
    shell->cursorX = 400;
    shell->cursorY = 300;

    // The shell reads what the last poll measured, then polls for the next frame.
    pt::MoveFakeCursor(kCentreX + 7, kCentreY);
    shell->PollMouse();
    EXPECT_EQ(shell->cursorX, 400.0f);
    // The 7 measured at the end of the first call is taken now, which gives 407. The cursor has
    // not been put back, so this call's own poll measures 7 again, and that is what leads to 414
    // further down.
    shell->PollMouse();
    EXPECT_EQ(shell->cursorX, 407.0f);
    mouse_->Recenter();
    shell->PollMouse();
    EXPECT_EQ(shell->cursorX, 414.0f);  // the movement measured before the recentring
    shell->PollMouse();
    EXPECT_EQ(shell->cursorX, 414.0f);

    // Inactive: no poll, and the movement measured last is not taken again and again.
    Move(12, 0);
    Host().windowActive = 0;
    pt::MoveFakeCursor(kCentreX + 50, kCentreY);
    // Three frames, so a movement added once per frame would show as 36 or more.
    for (int frame = 0; frame < 3; ++frame) shell->PollMouse();
    EXPECT_EQ(shell->cursorX, 414.0f);
    float measured = 0;
    ASSERT_TRUE(mouse_->GetAxis(0, &measured));
    // The stored value is still the 12 from before. A poll would have replaced it with the 50 the
    // cursor has moved since.
    EXPECT_EQ(measured, 12.0f) << "polled while inactive";

    Host().windowActive = 1;
    // The first call takes the stored 12 and then polls the 50. The second call adds that, so 414
    // becomes 426 and then 476.
    shell->PollMouse();
    shell->PollMouse();
    EXPECT_EQ(shell->cursorX, 414.0f + 12.0f + 50.0f);
}

// ---- pixels

// How far green rises above red and blue in a region: the list's text is green.
int Ink(const std::vector<Rgb>& pixels) {
    int ink = 0;
    // Grey and white give 0 because their channels are equal, while (40, 200, 60) gives 200 - 60 =
    // 140. Starting from 0 keeps the result from going negative, also for an empty region.
    for (const Rgb& p : pixels) ink = std::max(ink, p.g - std::max(p.r, p.b));
    return ink;
}

TEST_F(Options, ControlsPageDrawsTheKeyListLines) {
    auto shell = MakeShell();
    shell->settings->SetQuickMessage(3, "hello");
    shell->settings->Save();
    Show(*shell, CUIShell::PageControls);
    Settle(*shell);
    Frame(*shell);

    const int listX = 332 + kOriginX, listY = 250 + kOriginY;
    // Columns first to last of row r (rows of 14 pixels, cells of 9).
    auto cells = [&](int row, int first, int last) {
        // Starts one pixel left of the cell and takes 13 of the row's 14 pixels, which keeps it
        // clear of the next row. Columns 24 to 27 of row 2 start at listX + 215, listY + 29 and
        // are 36 pixels wide.
        return Ink(Pixels(listX + 9 * first - 1, listY + 14 * row + 1, 9 * (last - first + 1), 13));
    };
    // Rows 2-7 hold actions 5, 6, 16-19: a short name on the left, "T687" at the right.
    for (int row = 2; row < 8; ++row) {
        SCOPED_TRACE("row " + std::to_string(row) + ": " + Line(*shell, row));
        EXPECT_GT(cells(row, 0, 3), 20);
        // The four characters of "T687" end at column 27, so they begin at 28 - 4 = 24. Above 20
        // counts as text, and below 8 as an empty stretch.
        EXPECT_GT(cells(row, 24, 27), 20);
        EXPECT_LT(cells(row, 13, 22), 8);
    }

    // The quick messages: the highlight row (5) on the second one; "hello" is the fourth.
    const int rows = shell->keyBindingRows;
    // The selected line is drawn in screen row 5, so screen row r shows list line rows - 4 + r.
    // Row 7 is then rows + 3, the "hello" line, and row 3 is rows - 1, the last action.
    KeyList(*shell)->SetValue(rows + 1);
    Frame(*shell);
    // "hello" is pushed to the right end of its line, while the empty messages in rows 6 and 4
    // must leave the same stretch blank.
    EXPECT_GT(cells(7, 23, 27), 20) << Line(*shell, rows + 3);
    EXPECT_LT(cells(7, 14, 22), 8);
    EXPECT_LT(cells(6, 14, 27), 8) << Line(*shell, rows + 2);
    EXPECT_LT(cells(4, 14, 27), 8) << Line(*shell, rows);
    EXPECT_GT(cells(3, 24, 27), 20) << "the last action's line: " << Line(*shell, rows - 1);
}

}  // namespace uishell_options_test
