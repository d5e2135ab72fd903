// The start-menu shell's construction, its per-frame step and its helpers, on the
// headless driver with an installation in a temporary folder; the waiting pages against
// the loopback login peer.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "definitions/characterdefs.h"
#include "host/exception.h"
#include "mainmenu/mainmenudef.h"
#include "mainmenu/uicontrol.h"
#include "mainmenu/uicontrol_display.h"
#include "mainmenu/uicontrol_input.h"
#include "mainmenu/uigfxcatalogue.h"
#include "mainmenu/uishell.h"
#include "platform/testing_mouse.h"
#include "terminal/menuconnectmgr.h"
#include "tests/support/menupictures.h"
#include "tests/support/menushell.h"
#include "tests/support/recordingreceiver.h"

namespace uishell_frame_test {

namespace fs = std::filesystem;
using testsupport::MenuColour;
using testsupport::MenuShellTest;
using testsupport::Rgb;

// Turns the shared menu colour constants into the Rgb type the pixel checks compare, channel by
// channel.
Rgb Of(MenuColour c) { return {c.r, c.g, c.b}; }

// Writes down the actions its controls send; "suspend" enters a world as the real
// action does (the shell suspended).
class RecordingShell : public CUIShell {
public:
    using CUIShell::CUIShell;
    // Replaces the base action without calling it, so a click is written down but changes no page.
    // A null name is stored as an empty string, because a std::string can't be built from null.
    void DoAction(const char* name) override {
        actions.emplace_back(name ? name : "");
        // The flag is set inside the click, so the frame that sent the action finds the shell
        // suspended when the call returns.
        if (name && std::strcmp(name, "suspend") == 0) suspended = 1;
    }
    std::vector<std::string> actions;
};

// The component as the shell sees it: it records what the shell sends and, for 1014,
// deletes the shell as the component does once it has it.
class RecordingOwner : public MAINMENUDEF {
public:
    // The shells in these tests get their owner as a plain pointer, so the owner has to outlive
    // the shell. Keeping the shell in its own member doomed gives that order.
    explicit RecordingOwner(HOSTCONTEXT* context) : MAINMENUDEF(context) {}
    bool Receive(std::uint16_t id, std::int32_t, void*) override {
        // Stored before the reset below, so the message is on record even though its sender no
        // longer exists once this call returns.
        received.push_back(id);
        if (id == 1014) doomed.reset();
        return true;
    }
    std::vector<std::uint16_t> received;
    std::unique_ptr<CUIShell> doomed;
};

// Shared helpers for the frame tests. They put together small pages by hand, so a test can place
// its own controls and then set currentPage directly to pick the rules that apply, without the
// controls BuildPage would add.
class ShellFrame : public MenuShellTest {
protected:
    // The default of no owner suits tests that never enter a world; a test that expects a message
    // has to pass one.
    std::unique_ptr<RecordingShell> MakeRecordingShell(MAINMENUDEF* owner = nullptr) {
        return std::make_unique<RecordingShell>(&context_, owner, &music_, &sample_);
    }
    // A page of the test's own: the background and the dark box, as every page has them.
    static void BarePage(CUIShell& shell) {
        shell.ClearControls();
        // The opening progress of the dark box is static, shared by all boxes, so one that opened
        // earlier would leave the new page already open. Resetting it makes the opening start
        // over.
        CUIPBoxControl::ResetMorph();
        shell.AddControl(new CUIImageControl(shell.catalogue.get(), 1, 0, 0))->SetName("Background");
        shell.AddDarkBox(20, 20, 780, 580);
    }
    // Adds a button whose clickable area is given outright instead of following from its pictures,
    // so a test can choose overlapping or distant areas freely. The name doubles as the action
    // text: a click on "go" shows up in RecordingShell::actions as "go".
    static CUIControl* Button(CUIShell& shell, const char* name, int x0, int y0, int x1, int y1) {
        return shell.AddControl(new CUIQuadStateImageControl(shell.catalogue.get(), 74, -1, 75, 80, x0, y0, nullptr))
            ->SetHitRect(x0, y0, x1, y1)
            ->SetName(name);
    }
    static void Hint(CUIControl* control, const char* text) {
        char* hint = UICopyText(text);
        control->SetHint(&hint);
    }
    // A base address whose login never answers, so page 7 is built and only waits.
    void SilentLogin() {
        StartLoginPeer().SetSilent(129);
    }
    // Pixels of a rectangle that differ from the ground by more than the tolerance.
    static int Inked(int x, int y, int width, int height, Rgb ground, int tolerance = 24) {
        // Adds one for each pixel that is not near the ground colour, so 0 means the rectangle is
        // blank within the tolerance and a larger number means something was drawn there.
        int count = 0;
        for (const Rgb& p : Pixels(x, y, width, height)) count += !Near(p, ground, tolerance);
        return count;
    }
};

// --- construction

TEST_F(ShellFrame, ConstructionSetsTheStartingState) {
    // The swap setting belongs to the test platform, not to the shell, so it is turned back as
    // soon as the shell exists; otherwise later tests would start with swapped buttons. The shell
    // still reports 1 further down, which shows it took the setting while it was being built.
    platform::testing::SetSystemButtonSwap(true);
    auto shell = MakeShell();
    platform::testing::SetSystemButtonSwap(false);

    EXPECT_EQ(CUIShell::Current(), shell.get());
    EXPECT_EQ(shell->currentPage, CUIShell::PageLogin);  // built through BuildPage
    EXPECT_EQ(shell->optionsPage, CUIShell::PageVideo);
    EXPECT_EQ(shell->fade, 1.0f);
    // The cursor starts in the middle of the 800 x 600 menu screen.
    EXPECT_EQ(shell->cursorX, 400.0f);
    EXPECT_EQ(shell->cursorY, 300.0f);
    EXPECT_EQ(shell->activeSlot, -1);
    EXPECT_EQ(shell->buttonsSwapped, 1);
    EXPECT_EQ(shell->soundPresent, manager_->HasSoundSystem() ? 1 : 0);
    ASSERT_NE(shell->settings, nullptr);
    EXPECT_TRUE(fs::exists(Folder() / "ini" / "player.ini"));  // loaded: a first load writes it
    ASSERT_NE(shell->worker, nullptr);
    ASSERT_NE(shell->world, nullptr);
    for (int m = 0; m < 5; ++m) {
        // The tables run over five main skills with ten places each. The floor and the value start
        // out equal at 1, so no point has been spent yet.
        EXPECT_EQ(shell->freePoints[m], 13);
        for (int s = 0; s < 10; ++s) {
            EXPECT_EQ(shell->subSkillFloor[m][s], 1);
            EXPECT_EQ(shell->subSkillValue[m][s], 1);
        }
    }
    EXPECT_STREQ(shell->subSkillLabels[0], "skill 0");
    // Both samples agree with the last digit of the index: 0 gives "skill 0" and 27 gives "skill
    // 7".
    EXPECT_STREQ(shell->subSkillLabels[27], "skill 7");
    for (std::int32_t count : shell->choiceCounts) EXPECT_EQ(count, 1);
    for (const CharRecord& slot : shell->slots) {
        EXPECT_STREQ(slot.name, "");
        // 255 marks a slot without a character and -1 a body part without a model. Zero would not
        // do as a mark for the class, since 0 is itself a class.
        EXPECT_EQ(slot.characterClass, 255);
        EXPECT_EQ(slot.modelIds[4], -1);
    }
    ASSERT_NE(shell->creating, nullptr);
    EXPECT_EQ(shell->creating->characterClass, 255);
    EXPECT_EQ(shell->previewViews[0].sizeFactor, 0.0325f);
    EXPECT_EQ(shell->previewViews[0].rect[2], 800);
    EXPECT_EQ(shell->previewViews[0].margin, 20.0f);

    // Skill n (1-5) lists 10n..10n+3; skill 6 is no main skill.
    EXPECT_EQ(shell->subSkillMain[23], 1);
    // Worked through: 23 is 10 * 2 + 3, so it belongs to skill 2, stored from zero as 1, at
    // position 3. In the same way 50 is skill 5 at position 0, stored as 4 and 0.
    EXPECT_EQ(shell->subSkillPosition[23], 3);
    EXPECT_EQ(shell->subSkillMain[50], 4);
    EXPECT_EQ(shell->subSkillPosition[50], 0);
    // 59 lies past 53, the last entry skill 5 lists, so it stays at 0 and 0. By the rule entry 10
    // has the same pair, so the pair alone does not tell an unlisted entry from the first one of
    // skill 1.
    EXPECT_EQ(shell->subSkillMain[59], 0);
    EXPECT_EQ(shell->subSkillPosition[59], 0);
}

TEST_F(ShellFrame, TheCatalogueHoldsEveryPictureCutAndFont) {
    auto shell = MakeShell();
    CUIGfxCatalogue& c = *shell->catalogue;
    EXPECT_EQ(c.GetImageCount(), CUIShell::ImageCount);
    EXPECT_EQ(c.GetFontCount(), 2);
    // These entries hold a bitmap of their own, and 2, 73, 106 and 138 are also the sources the
    // cuts below are taken from. Entry 1 is checked apart because its picture is held as a tiled
    // one.
    for (std::int32_t own : {0, 2, 73, 106, 138}) EXPECT_NE(c.GetEntry(own)->bitmap, nullptr) << own;
    EXPECT_NE(c.GetEntry(1)->tiled, nullptr);
    for (std::int32_t logo = 140; logo <= 151; ++logo) EXPECT_NE(c.GetEntry(logo)->bitmap, nullptr) << logo;
    ASSERT_NE(c.GetEntry(72)->frames, nullptr);
    EXPECT_EQ(c.GetEntry(72)->frames->size(), 6u);
    // Six frames of 0.15 each give the animation a round of 0.9.
    EXPECT_EQ(c.GetEntry(72)->frameTime, 0.15f);
    // A cut is an entry that owns no picture but names a source entry and a rectangle inside it:
    // the left and top corner, then width and height.
    struct Cut {
        std::int32_t image, source, x, y, w, h;
    };
    // A sample of the cuts, chosen so that a shifted table shows. Numbers do not follow places:
    // 121 is cut at x 128 while 119 is cut at x 160, so sorting the entries by position would swap
    // pictures. Entries 130 and 137 both end at x 256, as 224 + 32 and 252 + 4.
    const Cut cuts[] = {
        {3, 2, 0, 0, 96, 12},     {10, 2, 0, 91, 96, 12},    {14, 2, 0, 143, 74, 12},  {153, 2, 174, 25, 82, 12},
        {23, 2, 94, 196, 8, 12},  {32, 2, 153, 157, 27, 12}, {71, 2, 159, 76, 31, 16}, {103, 73, 138, 49, 11, 11},
        {109, 106, 0, 0, 32, 78}, {118, 106, 96, 154, 32, 78}, {121, 106, 128, 0, 32, 78}, {119, 106, 160, 0, 32, 78},
        {130, 106, 224, 154, 32, 78}, {137, 106, 252, 0, 4, 13}, {131, 106, 0, 244, 81, 12}, {139, 138, 0, 0, 96, 82},
    };
    for (const Cut& cut : cuts) {
        const CUIGfxCatalogue::Entry* e = c.GetEntry(cut.image);
        // An assertion rather than an expectation, because the entry is read right below and a
        // null one would crash the run.
        ASSERT_NE(e, nullptr) << cut.image;
        EXPECT_EQ(e->source, cut.source) << cut.image;
        EXPECT_EQ(e->sourceX, cut.x) << cut.image;
        EXPECT_EQ(e->sourceY, cut.y) << cut.image;
        EXPECT_EQ(e->width, cut.w) << cut.image;
        EXPECT_EQ(e->height, cut.h) << cut.image;
    }
}

// Takes one picture away at a time and starts the shell. The files stand for different kinds of
// picture: the cursor, a button sheet, a faction logo in a subfolder and the backdrop.
TEST_F(ShellFrame, AMissingPictureStopsTheStartWithItsName) {
    for (const char* file : {"mmCursor_alpha.bmp", "mmbuttons3.bmp", "factionlogos/faction15.bmp",
                             "MenuBackdrop_800x600.bmp"}) {
        const fs::path path = Folder() / "GFX" / "MainMenu" / file;
        const fs::path kept = path.string() + ".kept";
        fs::rename(path, kept);
        // Stays empty if nothing is thrown. The search for the file name then fails, so a start
        // that wrongly succeeds is reported as well.
        std::string text;
        try {
            MakeShell();
        } catch (const EXCEPTION& e) {
            text = e.GetText();
        }
        // Put back before the checks, so the next round, and the closing start without an error,
        // find the folder complete.
        fs::rename(kept, path);
        // Just the last part of the path is looked for: for the logo that is "faction15.bmp",
        // without its folder.
        EXPECT_NE(text.find(fs::path(file).filename().string()), std::string::npos) << file << ": " << text;
        // C++ runs no destructor for an object whose constructor threw, so a failed start has to
        // withdraw the shell from Current() by itself. A pointer left there would lead to freed
        // memory.
        EXPECT_EQ(CUIShell::Current(), nullptr) << file;
    }
    EXPECT_NO_THROW(MakeShell());  // and everything went back
}

// Writes a pair of ini texts, lets the shell read them and compares the results with what the case
// lists. The box is given as fractions of the screen and kept in pixels.
TEST_F(ShellFrame, HintSettingsComeFromTheIniFilesWithTheirDefaults) {
    struct Case {
        const char* what;
        std::string iface, font;
        float colour[4];
        int size;
        int fixedBox;
        const char* fontFile;
        int left, top, right, bottom;
    };
    // With all keys the fractions become pixels of 800 x 600: left 0.2 gives 160, top 0.1 gives
    // 60, right 0.8 gives 640, bottom 0.9 gives 540. They count when their sum is above 0.1. Top
    // 0.05 and left 0.05 make exactly 0.1 and keep the default box; top 0.06 and bottom 0.05 make
    // 0.11 and replace it, and the missing sides become 0.
    const Case cases[] = {
        {"no keys", "", "", {180, 240, 200, 255}, 14, 1, ".\\Fonts\\ARIBLK.ttf", 30, 500, 770, 564},
        {"all keys", "R=10\nG=20\nB=30\nA=40\nFixedBox=0\nTop=0.1\nBottom=0.9\nLeft=0.2\nRight=0.8\n",
         "SIZE=20\nFILE=.\\Fonts\\hint.ttf\n", {10, 20, 30, 40}, 20, 0, ".\\Fonts\\hint.ttf", 160, 60, 640, 540},
        {"fractions adding up to 0.1 keep the box", "Top=0.05\nLeft=0.05\n", "", {180, 240, 200, 255}, 14, 1,
         ".\\Fonts\\ARIBLK.ttf", 30, 500, 770, 564},
        {"fractions below 0.1 keep the box", "Top=0.02\nBottom=0.03\nRight=0.01\n", "", {180, 240, 200, 255}, 14,
         1, ".\\Fonts\\ARIBLK.ttf", 30, 500, 770, 564},
        {"just above 0.1 takes them", "Top=0.06\nBottom=0.05\n", "", {180, 240, 200, 255}, 14, 1,
         ".\\Fonts\\ARIBLK.ttf", 0, 36, 0, 30},
        {"not numbers are 0", "Top=high\nBottom=low\nR=red\n", "SIZE=big\n", {0, 240, 200, 255}, 14, 1,
         ".\\Fonts\\ARIBLK.ttf", 30, 500, 770, 564},
        {"fractions stay inside the screen", "Top=inf\nBottom=1e30\nLeft=0.2\nRight=-3\n", "", {180, 240, 200, 255},
         14, 1, ".\\Fonts\\ARIBLK.ttf", 160, 600, 0, 600},
        {"a font file name ends at a NUL byte", "", std::string("FILE=.\\Fonts\\hint.t\0tf\n", 23),
         {180, 240, 200, 255}, 14, 1, ".\\Fonts\\hint.t", 30, 500, 770, 564},
    };
    // One shell serves all cases, so a reading has to put the defaults back for keys that are
    // gone. The third case shows it: size 14 and the fixed box return after the second case had
    // set 20 and 0.
    auto shell = MakeShell();
    for (const Case& c : cases) {
        WriteHintIni(c.iface, c.font);
        shell->ReadHintSettings();
        // A colour that is no number becomes 0, as R=red does, while the channels without a key
        // keep their defaults.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(shell->hintColour[i], c.colour[i]) << c.what << " " << i;
        // The size differs from the colours here: SIZE=big does not end as 0 but as the default
        // 14.
        EXPECT_EQ(shell->hintSize, c.size) << c.what;
        EXPECT_EQ(shell->hintFixedBox, c.fixedBox) << c.what;
        // The text with the NUL byte is built with an explicit length of 23, since a plain literal
        // would stop at that byte. The name read from it ends at ".t", and the "tf" after it is
        // dropped.
        EXPECT_EQ(shell->hintFontFile, c.fontFile) << c.what;
        // Values off the screen are held at its edges: infinity and 1e30 both give 600, the full
        // height, and -3 gives 0. Left 0.2 is still taken as 160 beside them.
        EXPECT_EQ(shell->hintLeft, c.left) << c.what;
        EXPECT_EQ(shell->hintTop, c.top) << c.what;
        EXPECT_EQ(shell->hintRight, c.right) << c.what;
        EXPECT_EQ(shell->hintBottom, c.bottom) << c.what;
    }
}

// --- the waiting pages

// Each waiting page alone, against a login peer that never answers: only its time-out
// can move it.
TEST_F(ShellFrame, WaitingPagesGiveUpAfterTheirTime) {
    // The page to build, the seconds it may wait, and the page it falls back to. Deleting has 6
    // seconds, the others 7.
    struct Case {
        int page, seconds, fallback;
    };
    const Case cases[] = {
        {CUIShell::PageLoggingIn, 7, CUIShell::PageLogin},
        {CUIShell::PageConnecting, 7, CUIShell::PageServers},
        {CUIShell::PageRequestServers, 7, CUIShell::PageLogin},
        {CUIShell::PageRequestCharacters, 7, CUIShell::PageServers},
        {CUIShell::PageDeleting, 6, CUIShell::PageLogin},
    };
    SilentLogin();
    auto shell = MakeShell();
    CUIShell::SetText(&shell->userId, "pilot");
    CUIShell::SetText(&shell->password, "pilot");
    for (const Case& c : cases) {
        shell->BuildPage(c.page);
        // The login went out and stays unanswered.
        if (c.page == CUIShell::PageLoggingIn) {
            // Holds the test until the peer has really received the login, so that the page is
            // known to be waiting for an answer and not still sending.
            ASSERT_TRUE(peer_->WaitLogins(1));
        }
        // Both timers are cleared, so whichever one the page counts in starts at 0, whatever the
        // case before left in it.
        shell->requestTimer = 0.0f;
        shell->deleteTimer = 0.0f;
        // Frames of 0.5 s: at the bound it still waits, past it the page gives up.
        for (int frame = 0; frame < 2 * c.seconds; ++frame) {
            Frame(*shell, 0.5f);
            ASSERT_EQ(shell->currentPage, c.page) << "page " << c.page << " frame " << frame;
        }
        Frame(*shell, 0.5f);
        EXPECT_EQ(shell->currentPage, c.fallback) << "page " << c.page;
    }
}

// A frame that took 30 seconds adds 1 to the timer. Without that limit a single long stall would
// use up the whole waiting time before an answer could be looked at.
TEST_F(ShellFrame, AStallCountsAsOneSecond) {
    SilentLogin();
    auto shell = MakeShell();
    shell->BuildPage(CUIShell::PageLoggingIn);
    ASSERT_EQ(shell->currentPage, CUIShell::PageLoggingIn);
    shell->requestTimer = 0.0f;
    for (int frame = 0; frame < 7; ++frame) {
        Frame(*shell, 30.0f);
        ASSERT_EQ(shell->currentPage, CUIShell::PageLoggingIn) << frame;
    }
    // Seven frames of 30 seconds have counted as 7.0, exactly at the bound, and the eighth goes
    // over it.
    EXPECT_FLOAT_EQ(shell->requestTimer, 7.0f);
    EXPECT_FLOAT_EQ(shell->lastFrameTime, 1.0f);
    Frame(*shell, 30.0f);
    EXPECT_EQ(shell->currentPage, CUIShell::PageLogin);
}

// The login flow's waits against the loopback login peer: each page moves on when the
// worker has its answer, before its time is up.
class ShellWaits : public ShellFrame {
protected:
    void SetUp() override {
        ShellFrame::SetUp();
        // An assertion that fails in the base SetUp returns from that function alone, so this one
        // has to look for the failure itself before it builds on a half-made fixture.
        if (HasFatalFailure()) return;
        testsupport::LoginPeerOptions options;
        options.servers.push_back({0x0100007fu, 12000, 0, 5, 1, "Alpha"});
        testsupport::LoginCharacter rask;
        rask.id = 7;
        rask.name = "Rask";
        rask.modelClass = 7;  // beyond the classes: taken as 3
        rask.modelVariant = 1;
        rask.appearance = {11, 12, 13, 14, 15};
        rask.values = {21, 22, 23};
        rask.value20 = 31;
        rask.bytes = {1, 2, 3, 4, 5};
        rask.byte30 = 2;
        rask.value31 = 100005;
        rask.value37 = 9;
        // The list has one character and one empty entry, while the shell has more slots than
        // that, so the tests can see what happens to a slot answered as empty and to one not
        // answered at all.
        options.characters = {rask, std::nullopt};
        // Rask's models and textures among the choices of a class 3 female, which the
        // slots' previews are chosen from again.
        WriteTable("ModelTextures.csv",
                   "EntryId,Enabled,HeadTexturesOrModels,TorsoTexturesOrModels,LegTexturesOrModels\n"
                   "2007,1,\"11\",\"12\",\"13\"\n1007,1,\"14\",\"15\",\"\"\n"
                   "11,1,\"21\",\"\",\"\"\n12,1,\"22\",\"\",\"\"\n13,1,\"23\",\"\",\"\"\n");
        // The table has to be read in before the shell is made and the list arrives. Rows 2007 and
        // 1007 together name 11 to 15, Rask's five appearance numbers, and rows 11 to 13 lead on
        // to 21 to 23, the three texture numbers.
        ReloadDefinitions();
        StartLoginPeer(options);
        shell_ = MakeShell();
    }
    void TearDown() override {
        // The shell was made from the context and sound objects of the base fixture, so it has to
        // go before the base takes those down.
        shell_.reset();
        ShellFrame::TearDown();
    }
    // Logs in through the worker directly, past the login pages, so a test can begin at a later
    // page with a link already standing.
    bool LogIn() {
        const std::uint64_t address = peer_->Address();
        return shell_->worker->RequestLogin(&address, "pilot", "pilot", 0, 0) && LoginAnswered();
    }
    bool LoginAnswered() {
        // The wait also ends on an error, to spare a failing test the full 5 seconds. The second
        // look at IsLoginDone then separates an answer from an error or a time-out.
        return testsupport::WaitUntil([&] { return shell_->worker->IsLoginDone() || shell_->worker->HasError(); },
                                      5000) &&
               shell_->worker->IsLoginDone();
    }
    // Frames of 10 ms until the page changes (at most 5 s of waiting in all).
    int NextPage(int from) {
        testsupport::WaitUntil(
            [&] {
                Frame(*shell_, 0.01f);
                return shell_->currentPage != from;
            },
            5000);
        return shell_->currentPage;
    }
    std::unique_ptr<CUIShell> shell_;
};

TEST_F(ShellWaits, LoggedInMovesToTheServerListRequest) {
    CUIShell::SetText(&shell_->userId, "pilot");
    CUIShell::SetText(&shell_->password, "pilot");
    shell_->BuildPage(CUIShell::PageLoggingIn);  // the page sends the login itself
    ASSERT_TRUE(LoginAnswered());
    ASSERT_EQ(peer_->Logins().size(), 1u);
    EXPECT_EQ(peer_->Logins()[0].user, "pilot");
    // A value well above zero, so the check at the end can tell a timer started afresh from one
    // carried over. The bound of 0.05 leaves room for a few frames of 0.01.
    shell_->requestTimer = 3.0f;
    EXPECT_EQ(NextPage(CUIShell::PageLoggingIn), CUIShell::PageRequestServers);
    EXPECT_LT(shell_->requestTimer, 0.05f);
}

TEST_F(ShellWaits, TheServerListMovesToTheServerPage) {
    ASSERT_TRUE(LogIn());
    shell_->BuildPage(CUIShell::PageRequestServers);  // the page asks for the list itself
    EXPECT_EQ(NextPage(CUIShell::PageRequestServers), CUIShell::PageServers);
    // The peer offers one server, so the count shows that the page moved on with the list and not
    // through its time-out.
    EXPECT_EQ(shell_->worker->GetServerCount(), 1);
}

TEST_F(ShellWaits, TheCharacterListFillsTheSlots) {
    ASSERT_TRUE(LogIn());
    shell_->BuildPage(CUIShell::PageRequestCharacters);  // the page asks for the list itself
    // Set beforehand so that the zero after the move proves the change of page clears it.
    shell_->samePage = 1;
    ASSERT_EQ(NextPage(CUIShell::PageRequestCharacters), CUIShell::PageCharacters);
    EXPECT_EQ(shell_->samePage, 0);
    const CharRecord& rask = shell_->slots[0];
    EXPECT_STREQ(rask.name, "Rask");
    // The peer sent class 7, which is outside the known classes and arrives as 3. The variant 1
    // becomes the female flag.
    EXPECT_EQ(rask.characterClass, 3);
    EXPECT_EQ(rask.female, 1);
    // The five appearance numbers become the model ids in their order, and the three values the
    // texture ids. This holds because the definitions written in SetUp offer exactly these
    // choices.
    for (int p = 0; p < 5; ++p) EXPECT_EQ(rask.modelIds[p], 11 + p);
    for (int t = 0; t < 3; ++t) EXPECT_EQ(rask.textureIds[t], 21 + t);
    EXPECT_EQ(rask.profession, 31);
    EXPECT_EQ(rask.faction, 2);
    EXPECT_EQ(rask.worldId, 100005);
    EXPECT_EQ(rask.value, 9);
    EXPECT_EQ(rask.values[4], 5);
    // Slot 1 was answered as empty, and slots 2 and 3 are not in the answer at all. All three must
    // end as cleared records, so no reader has to know how long the list was.
    for (int slot = 1; slot < 4; ++slot) {
        EXPECT_STREQ(shell_->slots[slot].name, "") << slot;
        EXPECT_EQ(shell_->slots[slot].characterClass, 255) << slot;
    }
}

TEST_F(ShellWaits, ADeletionAnsweredAsksForTheListAgain) {
    ASSERT_TRUE(LogIn());
    shell_->BuildPage(CUIShell::PageDeleting);
    shell_->deleteTimer = 0.0f;
    // The test sends the deletion itself once the page stands; the page is watched just for what
    // it does with the answer.
    ASSERT_TRUE(shell_->worker->RequestDeleteCharacter(0));
    EXPECT_EQ(NextPage(CUIShell::PageDeleting), CUIShell::PageRequestCharacters);
    // The frames spent waiting had added time to it, so an exact zero means the timer was cleared
    // on the way out.
    EXPECT_EQ(shell_->deleteTimer, 0.0f);
}

// Three ways off the same page: the server's answer, its refusal and a link that is gone. They run
// in this order because the last one gives up the connection the first two need.
TEST_F(ShellWaits, TheChosenServersAnswerMovesOnAndALostLinkFallsBack) {
    ASSERT_TRUE(LogIn());
    shell_->BuildPage(CUIShell::PageWaitServer);
    // The page asks for the answer itself, frame after frame.
    EXPECT_EQ(NextPage(CUIShell::PageWaitServer), CUIShell::PageRequestCharacters);
    // The answer is used up by the move. Had it stayed ready, the second visit below would accept
    // the old one and never see the refusal.
    EXPECT_FALSE(shell_->worker->IsGameplaySettingsReady());  // taken

    // The server refuses: back to the server list with its words.
    peer_->ReplaceNextAnswer(2, "Server full");
    // Built after the peer was told to refuse, since the page asks as its frames run and the
    // replacement applies to the next answer.
    shell_->BuildPage(CUIShell::PageWaitServer);
    shell_->requestTimer = 0.0f;
    EXPECT_EQ(NextPage(CUIShell::PageWaitServer), CUIShell::PageServers);
    EXPECT_STRNE(shell_->loginMessage, "");

    // A worker that has let go of its link never answers: the page gives up as the others do.
    ASSERT_TRUE(shell_->worker->RequestDisconnect());
    // The worker lets go of the link in its own time, so the test waits for it; frames run earlier
    // could still meet a live connection.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !shell_->worker->IsConnected(); }, 5000));
    shell_->BuildPage(CUIShell::PageWaitServer);
    shell_->requestTimer = 0.0f;
    // Seven frames of one second reach 7.0, which still waits, and the half second after them
    // makes 7.5.
    for (int second = 0; second < 7; ++second) Frame(*shell_, 1.0f);
    EXPECT_EQ(shell_->currentPage, CUIShell::PageWaitServer);
    Frame(*shell_, 0.5f);
    EXPECT_EQ(shell_->currentPage, CUIShell::PageServers);
}

// --- the frame

TEST_F(ShellFrame, TheActiveSlotIsFreeAgainAfter45Seconds) {
    auto shell = MakeShell();
    shell->activeSlot = 2;
    shell->activeTime = 0.0f;
    // Odd frames last 30 seconds and even ones 1, yet each counts as 1, so the 45 frames add up to
    // exactly 45. The slot is still held at that bound, and the half second below frees it.
    for (int frame = 0; frame < 45; ++frame) Frame(*shell, frame % 2 ? 30.0f : 1.0f);  // a stall counts 1 s
    EXPECT_EQ(shell->activeSlot, 2);
    Frame(*shell, 0.5f);
    EXPECT_EQ(shell->activeSlot, -1);
}

TEST_F(ShellFrame, AClickActsOnThePressExceptOnTheCreditsPage) {
    auto shell = MakeRecordingShell();
    for (int page : {CUIShell::PageLogin, CUIShell::PageServers, CUIShell::PageCredits}) {
        BarePage(*shell);
        Button(*shell, "go", 100, 100, 200, 120);
        // Set directly, with the hand-made button in place, so the difference found below comes
        // from the page number alone.
        shell->currentPage = page;
        shell->actions.clear();
        MoveTo(*shell, 150, 110);
        SetButtons(*shell, 1);
        Frame(*shell);
        const std::size_t onPress = shell->actions.size();
        // The button stays down without a new edge, so this frame must not send the action a
        // second time.
        Frame(*shell);  // held
        EXPECT_EQ(shell->actions.size(), onPress) << page;
        SetButtons(*shell, 0);
        Frame(*shell);
        // Counted apart from the press, so a page that acted on both edges would be caught and not
        // just one that acted on the wrong one. The button ends up released, which gives the next
        // page a fresh press.
        const std::size_t onRelease = shell->actions.size() - onPress;
        EXPECT_EQ(onPress, page == CUIShell::PageCredits ? 0u : 1u) << page;
        EXPECT_EQ(onRelease, page == CUIShell::PageCredits ? 1u : 0u) << page;
    }
}

// One press does two separate searches: one for a control that can take the focus and one for a
// control that can be clicked. The point 120,105 lies in the input field and in the button
// "under", so the two searches end at different controls.
TEST_F(ShellFrame, ThePressFocusesTheControlUnderTheCursorAndClicksTheFirstClickable) {
    auto shell = MakeRecordingShell();
    BarePage(*shell);
    shell->AddControl(new CUIInputControl(shell->catalogue.get(), "", 32, 10, 100, 100, false))->SetName("userid");
    // Under the field and not focusable: the field keeps the focus, the button is clicked.
    static_cast<CUIQuadStateImageControl*>(Button(*shell, "under", 100, 98, 200, 116))->SetFocusable(false);
    Button(*shell, "far", 400, 400, 450, 420);
    // No control has this name, so nothing holds the focus at the start and any change of the key
    // comes from the press.
    shell->focusKey = "invalid";

    MoveTo(*shell, 120, 105);
    Frame(*shell);  // hovering does nothing
    EXPECT_EQ(shell->focusKey, "invalid");
    SetButtons(*shell, 1);
    Frame(*shell);
    EXPECT_EQ(shell->focusKey, "userid");
    EXPECT_EQ(shell->GetFocused(), shell->FindControl("userid"));
    EXPECT_EQ(shell->actions, std::vector<std::string>{"under"});
    SetButtons(*shell, 0);
    Frame(*shell);

    // While a key is being bound the mouse does nothing.
    shell->inputMode = 1;
    shell->actions.clear();
    MoveTo(*shell, 420, 410);
    SetButtons(*shell, 1);
    Frame(*shell);
    EXPECT_EQ(shell->focusKey, "userid");
    EXPECT_TRUE(shell->actions.empty());
    // The press is not remembered in this mode. If it were, the button would count as held after
    // the return to mode 0 and the press would be lost.
    EXPECT_EQ(shell->lastButtons, 0);
    // Back in mode 0 with the button still down: a press edge, since mode 1 kept none.
    shell->inputMode = 0;
    Frame(*shell);
    EXPECT_EQ(shell->focusKey, "far");
    EXPECT_EQ(shell->actions, std::vector<std::string>{"far"});
}

TEST_F(ShellFrame, AClickThatEntersAWorldTellsTheOwnerAndEndsTheFrame) {
    RecordingOwner owner(&context_);
    owner.doomed = MakeRecordingShell(&owner);
    // A plain pointer, because the owner holds the shell and deletes it during the frame. From
    // then on it points to nothing, so the checks below read the owner alone.
    auto* shell = static_cast<RecordingShell*>(owner.doomed.get());
    BarePage(*shell);
    Button(*shell, "suspend", 100, 100, 200, 120);
    MoveTo(*shell, 150, 110);
    SetButtons(*shell, 1);
    Frame(*shell);  // the owner deletes the shell inside it; the frame must not go on
    // Exactly one message: the frame stopped after the click and sent nothing more from the
    // deleted shell.
    EXPECT_EQ(owner.received, std::vector<std::uint16_t>{1014});
    EXPECT_EQ(owner.doomed, nullptr);
}

TEST_F(ShellFrame, ASuspendedShellDoesNothing) {
    SilentLogin();
    auto shell = MakeRecordingShell();
    // Suspended before the build, which shows that BuildPage still works in this state; it is the
    // frame that does nothing.
    shell->suspended = 1;
    shell->BuildPage(CUIShell::PageLoggingIn);
    ASSERT_EQ(shell->currentPage, CUIShell::PageLoggingIn);
    Button(*shell, "go", 100, 100, 200, 120);  // after the build, which starts the page afresh
    shell->requestTimer = 0.0f;
    MoveTo(*shell, 150, 110);
    SetButtons(*shell, 1);
    // Ten seconds would be past the 7 the page waits, so a timer still running would have left for
    // the login page. The press on the button has to go unanswered as well.
    Frames(*shell, 10, 1.0f);
    EXPECT_TRUE(shell->actions.empty());
    EXPECT_EQ(shell->currentPage, CUIShell::PageLoggingIn);
    EXPECT_EQ(shell->requestTimer, 0.0f);
}

// Only the dark box and the background draw until the dark box has opened; then the
// page's other controls draw too.
TEST_F(ShellFrame, ThePageDrawsOnlyOnceTheDarkBoxHasOpened) {
    auto shell = MakeShell();
    // With the fade at its end the colours reach the screen undimmed and can be compared with the
    // expected ones.
    shell->fade = 0.0f;
    BarePage(*shell);
    // It covers x 150 to 246 and y 150 to 232. So the first measuring point, 200,190, lies on the
    // image, and the second, 270,190, lies beside it but still within the area of the fully open
    // dark box.
    shell->AddControl(new CUIImageControl(shell->catalogue.get(), 139, 150, 150));  // 96 x 82
    // The cursor is drawn too, so it is moved to a corner away from both measuring points.
    MoveTo(*shell, 790, 590);
    const Rgb backdrop = Shown(Of(testsupport::MenuBackdropTopLeft));

    Frame(*shell);
    ASSERT_LT(CUIPBoxControl::GetMorphProgress(), 1.0f);
    // Both spots lie outside the opening box: the backdrop shows, not the image.
    EXPECT_TRUE(Near(Pixel(200, 190), backdrop, 6)) << Pixel(200, 190);
    EXPECT_TRUE(Near(Pixel(270, 190), backdrop, 6)) << Pixel(270, 190);

    Settle(*shell);
    const Rgb image = Pixel(200, 190), box = Pixel(270, 190);
    EXPECT_FALSE(Near(box, backdrop, 6)) << box;  // the dark box covers the backdrop
    // The image is added over the dark box.
    const Rgb wanted = Shown(Of(testsupport::MenuImage139));
    // A wider tolerance than elsewhere, since the colour of the dark box beneath is added to the
    // image and shifts it a little.
    EXPECT_TRUE(Near(image, wanted, 40)) << image << " want " << wanted;
}

// Checks which text wins. On the server page a hint under the cursor comes first, and a control
// without a hint gives an empty line instead of the caption. On the login, deletion and character
// pages a login message goes before all of these.
TEST_F(ShellFrame, TheStatusLineShowsTheHintUnderTheCursorTheCaptionOrTheLoginMessage) {
    auto shell = MakeShell();
    BarePage(*shell);
    Hint(Button(*shell, "wide", 100, 100, 300, 200), "wide hint");
    // It lies wholly inside "wide" and is added after it. At 160,160 both areas match and the
    // inner hint must win, so the search may not stop at the first control that contains the
    // point.
    Hint(Button(*shell, "inner", 150, 150, 200, 180), "inner hint");
    Button(*shell, "plain", 400, 100, 500, 200);
    shell->SetText(&shell->caption, "The caption");
    shell->SetLoginMessage("Wrong password");
    struct Case {
        int page, x, y;
        const char* text;
    };
    const Case cases[] = {
        {CUIShell::PageServers, 120, 120, "wide hint"},   {CUIShell::PageServers, 160, 160, "inner hint"},
        {CUIShell::PageServers, 450, 150, ""},            {CUIShell::PageServers, 10, 10, "The caption"},
        {CUIShell::PageLogin, 160, 160, "Wrong password"}, {CUIShell::PageDeleting, 10, 10, "Wrong password"},
        {CUIShell::PageCharacters, 450, 150, "Wrong password"},
    };
    for (const Case& c : cases) {
        shell->currentPage = c.page;
        EXPECT_EQ(std::string(shell->StatusText(c.x, c.y)), c.text) << c.page << " at " << c.x << "," << c.y;
    }
    // Outside every control the caption shows.
    shell->ClearControls();
    shell->currentPage = CUIShell::PageServers;
    EXPECT_STREQ(shell->StatusText(10, 10), "The caption");
    shell->currentPage = CUIShell::PageLogin;
    // Without a message the login page goes by the ordinary order again, and with no controls left
    // that ends at the caption.
    shell->SetLoginMessage(nullptr);
    EXPECT_STREQ(shell->StatusText(10, 10), "The caption");
}

TEST_F(ShellFrame, TheStatusLineAndTheCursorReachTheScreen) {
    auto shell = MakeShell();
    shell->ClearControls();  // nothing but the status line and the cursor on black
    shell->SetText(&shell->caption, nullptr);  // page 0's caption would show on the status line
    // Keeps the cursor away from the strip at the top, whose pixels are counted below.
    MoveTo(*shell, 300, 300);
    Frame(*shell);
    const Rgb black{0, 0, 0};
    EXPECT_EQ(Inked(2, 0, 200, 20, black), 0);

    shell->SetText(&shell->caption, "MMMMMMMM");
    Frame(*shell);
    EXPECT_GT(Inked(2, 0, 200, 20, black, 10), 20);
    // Eight wide letters end before x 220, so ink further right would mean the line is drawn too
    // wide or in the wrong place.
    EXPECT_EQ(Inked(220, 0, 200, 20, black, 10), 0);

    // The cursor: its left half is opaque, its right half clear.
    const Rgb cursor = Shown(Of(testsupport::MenuCursor));
    // Measured 8 to the right and 16 below the cursor position, in the opaque half. The point 24
    // to the right is in the clear half, where the black ground has to show through.
    EXPECT_TRUE(Near(Pixel(308, 316), cursor, 6)) << Pixel(308, 316);
    EXPECT_TRUE(Near(Pixel(324, 316), black, 6)) << Pixel(324, 316);
    MoveTo(*shell, 500, 100);
    Frame(*shell);
    // The old place must be black again, which shows that a frame starts from a clean screen and
    // leaves no trail.
    EXPECT_TRUE(Near(Pixel(308, 316), black, 6)) << Pixel(308, 316);
    EXPECT_TRUE(Near(Pixel(508, 116), cursor, 6)) << Pixel(508, 116);
}

TEST_F(ShellFrame, ARebuildAtTheFrameEndEmptiesTheLoginMessage) {
    auto shell = MakeShell();
    shell->SetLoginMessage("gone soon");
    shell->rebuildAtFrameEnd = 1;
    // Set without a build, so the rebuild has to take the page number it finds at the end of the
    // frame and stay on that page.
    shell->currentPage = CUIShell::PageServers;
    Frame(*shell);
    EXPECT_EQ(shell->rebuildAtFrameEnd, 0);
    EXPECT_STREQ(shell->loginMessage, "");
    EXPECT_EQ(shell->currentPage, CUIShell::PageServers);
}

TEST_F(ShellFrame, TheFadeRunsOutInTwoThirdsOfASecond) {
    auto shell = MakeShell();
    Frame(*shell, 0.2f);
    // 0.2 seconds take away 0.3, a rate of 1.5 per second, so the full fade lasts 1 / 1.5, or two
    // thirds of a second.
    EXPECT_NEAR(shell->fade, 0.7f, 1e-5);
    Frames(*shell, 3, 0.2f);
    // Now 0.8 seconds have passed, which by the rate alone would give -0.2. The exact comparison
    // shows that the value is held at 0.
    EXPECT_EQ(shell->fade, 0.0f);
}

// --- controls, focus and history

TEST_F(ShellFrame, AddControlAdoptsAndRefusesAnOverlongList) {
    auto shell = MakeShell();
    shell->ClearControls();
    for (int i = 0; i < CUIShell::MaxControls; ++i)
        ASSERT_EQ(shell->AddControl(new CUIControl(shell->catalogue.get()))->GetShell(), shell.get());
    // The refusal comes as an exception and leaves the list as it was, full but not longer.
    EXPECT_THROW(shell->AddControl(new CUIControl(shell->catalogue.get())), std::length_error);
    EXPECT_EQ(shell->controls.size(), std::size_t(CUIShell::MaxControls));
}

TEST_F(ShellFrame, FindControlTakesTheFirstOfAName) {
    auto shell = MakeShell();
    shell->ClearControls();
    CUIControl* first = Button(*shell, "same", 0, 0, 10, 10);
    Button(*shell, "same", 20, 20, 30, 30);
    shell->AddControl(new CUIControl(shell->catalogue.get()));  // no name
    // Names may repeat, and the one added first is found. The comparison minds upper and lower
    // case, and a control without a name is passed over; asking for null does not find that one
    // either.
    EXPECT_EQ(shell->FindControl("same"), first);
    EXPECT_EQ(shell->FindControl("Same"), nullptr);
    EXPECT_EQ(shell->FindControl("missing"), nullptr);
    EXPECT_EQ(shell->FindControl(nullptr), nullptr);
}

TEST_F(ShellFrame, FocusMovesAmongFocusableControlsAndWraps) {
    auto shell = MakeShell();
    shell->ClearControls();
    Button(*shell, "a", 0, 0, 10, 10);
    shell->AddControl(new CUIImageControl(shell->catalogue.get(), 139, 0, 0))->SetName("picture");  // no focus
    Button(*shell, "b", 0, 0, 10, 10);
    Button(*shell, "off", 0, 0, 10, 10)->SetEnabled(false);  // a disabled button takes none
    Button(*shell, "c", 0, 0, 10, 10);
    shell->focusKey = "invalid";
    EXPECT_EQ(shell->GetFocused(), nullptr);
    std::vector<std::string> walk;
    for (int i = 0; i < 4; ++i) {
        // With a key no control holds, the first step lands on the first control that can take the
        // focus. The picture and the disabled button are stepped over, and after "c" the walk
        // begins again at "a".
        shell->FocusNext();
        walk.push_back(shell->focusKey);
    }
    EXPECT_EQ(walk, (std::vector<std::string>{"a", "b", "c", "a"}));
    shell->FocusPrevious();
    EXPECT_EQ(shell->focusKey, "c");
    shell->FocusPrevious();
    EXPECT_EQ(shell->focusKey, "b");
    shell->focusKey = "keylist";  // a literal: no control holds it
    // Going back from an unknown key lands on the last focusable control, the mirror image of the
    // step forward from one.
    shell->FocusPrevious();
    EXPECT_EQ(shell->focusKey, "c");
}

TEST_F(ShellFrame, TheHistoryKeepsItsNewestEntries) {
    auto shell = MakeShell();
    EXPECT_EQ(shell->PopPage(), -1);
    for (int i = 0; i < CUIShell::MaxHistory + 6; ++i) shell->PushPage(i % 22);
    EXPECT_EQ(shell->history.size(), std::size_t(CUIShell::MaxHistory));
    // Six more pages than fit were pushed, so the entries 0 to 5 fell out at the old end and 6 is
    // now the oldest. The newest is the last one pushed, and an empty history gives -1.
    EXPECT_EQ(shell->history.front(), 6);
    EXPECT_EQ(shell->PopPage(), (CUIShell::MaxHistory + 5) % 22);
    shell->history = {0, 1, 14, 15, 16};
    // Drops what came after page 14 and keeps 14 itself as the newest entry. A page that is not in
    // the history, such as 9, empties it altogether.
    shell->UnwindTo(14);
    EXPECT_EQ(shell->history, (std::vector<int>{0, 1, 14}));
    shell->UnwindTo(9);
    EXPECT_TRUE(shell->history.empty());
}

TEST_F(ShellFrame, PageHelpersPlaceTheirControls) {
    auto shell = MakeShell();
    shell->ClearControls();
    // The three flags say whether back, next and exit can be used. A disabled button is still
    // added and keeps its place, as the first row below shows.
    shell->AddNavButtons(false, true, true);
    shell->AddCloseFrame(100, 100, 300, 200);
    shell->AddDarkBox(10, 10, 50, 50);
    shell->AddDefaultButton(60, 70);
    struct Hit {
        const char* name;
        int x0, y0, x1, y1;
        bool enabled;
    };
    // The close button sits in the lower right corner of its frame: from 300,200 it reaches 32 to
    // the left and 11 up. The default button reaches 68 by 10 from the corner it was given.
    const Hit hits[] = {{"back", 565, 580, 629, 600, false}, {"next", 630, 580, 715, 600, true},
                        {"exit", 716, 580, 800, 600, true},  {"close", 268, 189, 300, 200, true},
                        {"default", 60, 70, 128, 80, true}};
    for (const Hit& h : hits) {
        auto* button = dynamic_cast<CUIQuadStateImageControl*>(shell->FindControl(h.name));
        ASSERT_NE(button, nullptr) << h.name;
        std::int32_t x0, y0, x1, y1;
        button->GetHitRect(&x0, &y0, &x1, &y1);
        EXPECT_EQ(x0, h.x0) << h.name;
        EXPECT_EQ(y0, h.y0) << h.name;
        EXPECT_EQ(x1, h.x1) << h.name;
        EXPECT_EQ(y1, h.y1) << h.name;
        EXPECT_EQ(button->GetState() != UIStateDisabled, h.enabled) << h.name;
    }
    EXPECT_NE(dynamic_cast<CUIPBoxControl*>(shell->FindControl("DarkBox")), nullptr);
    // Three navigation buttons, the close button with its box, the dark box and the default button
    // make seven.
    EXPECT_EQ(shell->controls.size(), 7u);  // the close frame's box too
}

// --- texts and definitions

TEST_F(ShellFrame, TextsAreOwnedCopiesAndMissingOnesNull) {
    WriteTexts({{401, ""}, {402, "no text"}});
    auto shell = MakeShell();
    char* text = shell->GetText(640);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "T640");
    // GetText hands out a fresh array that belongs to the caller, so it has to be released with
    // delete[].
    delete[] text;
    EXPECT_EQ(shell->GetText(399), nullptr);   // missing
    EXPECT_EQ(shell->GetText(401), nullptr);   // empty
    EXPECT_EQ(shell->GetText(402), nullptr);   // the missing marker
    EXPECT_EQ(shell->GetText(-1), nullptr);
    // Numbers outside the table are answered with null like a missing text, so callers need a
    // single check.
    EXPECT_EQ(shell->GetText(70000), nullptr);

    char* owned = nullptr;
    CUIShell::SetText(&owned, "one");
    CUIShell::AppendText(&owned, " two");
    EXPECT_STREQ(owned, "one two");
    // An empty text is kept as null and not as an empty string. Appending to null then starts a
    // new text, and the last call leaves the pointer null, so the test has nothing to release.
    CUIShell::SetText(&owned, "");
    EXPECT_EQ(owned, nullptr);
    CUIShell::AppendText(&owned, "three");
    EXPECT_STREQ(owned, "three");
    CUIShell::SetText(&owned, nullptr);
    EXPECT_EQ(owned, nullptr);
}

TEST_F(ShellFrame, WorldNames) {
    auto shell = MakeShell();
    EXPECT_EQ(shell->GetWorldName(1), "Testworld");
    EXPECT_EQ(shell->GetWorldName(2), "unknown");  // a row without a name
    EXPECT_EQ(shell->GetWorldName(99), "unknown");
    EXPECT_EQ(shell->GetWorldName(99999), "unknown");
    // From 100000 on the number is not looked up among the worlds but gives text 616. 99999 is the
    // last one below that bound and is still searched for, without success.
    EXPECT_EQ(shell->GetWorldName(100000), "T616");
    EXPECT_EQ(shell->GetWorldName(250000), "T616");
}

TEST_F(ShellFrame, SelectableFactionsHaveANameAStartValueAndAreAffected) {
    auto shell = MakeShell();
    EXPECT_EQ(shell->FactionCount(), 2);
    EXPECT_EQ(shell->FactionAt(0), 1);
    EXPECT_EQ(shell->FactionAt(1), 3);
    // Positions run over the selectable factions alone, so 0 and 1 lead to the ids 1 and 3.
    // Outside that range, on either side, the answer is -1.
    EXPECT_EQ(shell->FactionAt(2), -1);
    EXPECT_EQ(shell->FactionAt(-1), -1);
    // Removed while the shell is alive, which shows that the table is consulted at each call and
    // was not copied at the start.
    Host().factionTable.reset();  // no faction table: nothing to choose
    EXPECT_EQ(shell->FactionCount(), 0);
    EXPECT_EQ(shell->FactionAt(0), -1);
}

TEST_F(ShellFrame, ProfessionLookups) {
    auto shell = MakeShell();
    // The argument is the largest number wanted: 100 gives both, 1 gives one and 0 gives none. Row
    // 11 is left out because it shares its description with row 10, so a position in this list is
    // not a row id.
    const auto offered = CUIShell::CollectOfferedProfessions(100);
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[0]->EntryId, 10);
    EXPECT_EQ(offered[1]->EntryId, 12);
    EXPECT_EQ(CUIShell::CollectOfferedProfessions(1).size(), 1u);
    EXPECT_TRUE(CUIShell::CollectOfferedProfessions(0).empty());

    EXPECT_EQ(shell->GetProfessionDescription(0), "T500");
    EXPECT_EQ(shell->GetProfessionDescription(1), "T501");
    EXPECT_EQ(shell->GetProfessionDescription(5), "");

    // Position 0 is the Scout: class 1 and, through the row sharing its description, class 2.
    ASSERT_NE(CUIShell::IsClassAllowed(1, 0), nullptr);
    EXPECT_EQ(CUIShell::IsClassAllowed(1, 0)->EntryId, 10);
    ASSERT_NE(CUIShell::IsClassAllowed(2, 0), nullptr);
    EXPECT_EQ(CUIShell::IsClassAllowed(2, 0)->EntryId, 11);
    EXPECT_EQ(CUIShell::IsClassAllowed(0, 0), nullptr);
    // Class 0 is refused at position 0 but allowed at position 1, where the row found is 12. A
    // position past the end, such as 7, gives null.
    EXPECT_EQ(CUIShell::IsClassAllowed(0, 1)->EntryId, 12);
    EXPECT_EQ(CUIShell::IsClassAllowed(1, 7), nullptr);

    const Def::ProfessionSubSkillStats* stats = CUIShell::FindProfessionSubSkillStats(10);
    ASSERT_NE(stats, nullptr);
    ASSERT_EQ(stats->Rows.size(), 2u);
    EXPECT_EQ(stats->Rows[1].Id, 11);
    EXPECT_EQ(stats->Rows[1].DefaultValue, 5);
    EXPECT_EQ(CUIShell::FindProfessionSubSkillStats(12), nullptr);
}

TEST_F(ShellFrame, AClearedRecordIsEmptyAndReleasingItIsSafe) {
    auto shell = MakeShell();
    CharRecord record;
    // Filled with a junk pattern first, so a field that ClearCharRecord forgets cannot pass as
    // cleared by chance. The actor pointers hold junk too, so clearing may overwrite them but
    // never release what they point to.
    std::memset(&record, 0x5a, sizeof record);
    CUIShell::ClearCharRecord(record);
    EXPECT_STREQ(record.name, "");
    EXPECT_EQ(record.characterClass, 255);
    EXPECT_EQ(record.profession, 0);
    EXPECT_EQ(record.female, 0);
    for (int t = 0; t < 3; ++t) EXPECT_EQ(record.textureIds[t], -1);
    for (int p = 0; p < 5; ++p) {
        EXPECT_EQ(record.modelIds[p], -1);
        EXPECT_EQ(record.actors[p], nullptr);
        EXPECT_EQ(record.modelChoices[p], 0);
    }
    EXPECT_EQ(record.animationIndexes[2], -1);
    EXPECT_EQ(record.faction, 0);
    EXPECT_EQ(record.worldId, 0);
    // Nothing loaded: releasing leaves it as it is, twice over.
    record.modelIds[1] = 40;
    shell->ReleasePreview(record);
    shell->ReleasePreview(record);
    EXPECT_EQ(record.modelIds[1], -1);
    shell->ReleaseSlotPreviews();
}

TEST_F(ShellFrame, TheLoginMessageIsCutToFit) {
    auto shell = MakeShell();
    const std::string longText(600, 'x');
    shell->SetLoginMessage(longText.c_str());
    // 600 letters do not fit. One place is kept for the closing NUL, which leaves LoginMessageSize
    // - 1 of them.
    EXPECT_EQ(std::strlen(shell->loginMessage), std::size_t(CUIShell::LoginMessageSize - 1));
    shell->SetLoginMessage(nullptr);
    EXPECT_STREQ(shell->loginMessage, "");
}

TEST_F(ShellFrame, WipeLoginEmptiesBothTexts) {
    auto shell = MakeShell();
    shell->userId = UICopyText("pilot");
    shell->password = UICopyText("secret");
    shell->WipeLogin();
    // The pointers have to be null afterwards, the same state SetText leaves for an empty text.
    EXPECT_EQ(shell->userId, nullptr);
    EXPECT_EQ(shell->password, nullptr);
}

}  // namespace uishell_frame_test

namespace uishell_frame_test {

// Page 21: the local name check's code picks the text, a text too long for the status
// line is replaced; both go back to page 16.
TEST_F(ShellFrame, ALocalNameErrorGoesBackToTheNamePageWithItsText) {
    // The text number is 830 plus the code: 3 leads to 833, 4 to 834, 5 to 835, and 9 to 839,
    // which keeps the fixture's own text "T839". The 300 letters of 835 are over the limit of 255
    // and bring up the replacement.
    WriteTexts({{833, "Separators at the ends"}, {834, ""}, {835, std::string(300, 'n')}});
    auto shell = MakeShell();
    struct Case {
        std::int32_t code;
        const char* message;
    };
    const Case cases[] = {{3, "Separators at the ends"}, {5, "ErrorMsg has more than 255 chars"}, {9, "T839"},
                         {4, ""}};  // an empty text: no message
    for (const Case& c : cases) {
        shell->BuildPage(CUIShell::PageNameCheck);
        // Given after the build and cleared of any earlier message code, so what the frame leaves
        // behind comes from this case alone.
        shell->nameCheckResult = c.code;
        shell->messageCode = 0;
        Frame(*shell);
        EXPECT_EQ(shell->currentPage, CUIShell::PageName) << c.code;
        EXPECT_EQ(shell->messageCode, 3) << c.code;
        // The last case follows one that left "T839", so its empty result shows that the old
        // message is removed and not merely left unset.
        EXPECT_STREQ(shell->loginMessage, c.message) << c.code;
    }
}

TEST_F(ShellFrame, QuickEnterWithAKnownCharacterGoesStraightOn) {
    auto shell = MakeRecordingShell();
    shell->BuildPage(CUIShell::PageCharacters);
    Frame(*shell);
    EXPECT_TRUE(shell->actions.empty());
    // Adds one flag at a time, with a frame after each. With both set, the frame sends "next" by
    // itself, the same action a click on that button would send, and sends it once.
    shell->quickEnter = 1;
    Frame(*shell);
    EXPECT_TRUE(shell->actions.empty());  // both flags are needed
    shell->autoEnter = 1;
    Frame(*shell);
    EXPECT_EQ(shell->actions, std::vector<std::string>{"next"});
}

}  // namespace uishell_frame_test
