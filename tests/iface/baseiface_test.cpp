// The HUD root: its window list and z-order, the layout file it reads and writes, the
// draw step and the modes. Each test runs in a folder of its own with an "ini" folder.
#include "iface/baseiface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Bitmap/gfxutil.h"
#include "host/commandparser.h"
#include "host/configmanager.h"
#include "host/hostcontext.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacecomlinkwindow.h"
#include "iface/ifacecompass.h"
#include "iface/ifacecrosshair.h"
#include "iface/ifaceinventorywindow.h"
#include "iface/ifaceconsole.h"
#include "iface/ifacehelptextwindow.h"
#include "iface/ifacemenubar.h"
#include "iface/ifacereplicatorwindow.h"
#include "iface/ifacechatlist.h"
#include "iface/ifaceterminalwindow.h"
#include "iface/ifaceworldmapwindow.h"
#include "iface/ifaceteamwindow.h"
#include "iface/ifacetutorialwindow.h"
#include "iface/ifacevehiclewindows.h"
#include "iface/hudfunctions.h"
#include "iface/ifacetextbuffer.h"
#include "tests/support/cursorsheet.h"
#include "tests/support/guiscreen.h"
#include "tests/support/inifolder.h"
#include "tests/support/recordingsound.h"

namespace baseifacetest {

// The list after construction, first (top) entry first, by layout section.
const std::vector<std::string> kListOrder = {
    "(none)",        "genelink", "(none)",   "config",      "bigmap",    "(none)",    "menubar",   "mission",
    "inventory",     "build",    "armor",    "implants",    "attitude",  "skill",     "(none)",    "health",
    "chatlist",      "comwindow", "team",    "comlink",     "info",      "(none)",    "route",     "container",
    "vaultkeeper",   "outfit",   "npctrade", "playertrade", "moveitems", "moveitems", "entercode", "help",
    "qtip",          "jukebox",  "(none)",   "holoarena",   "terminal",  "(none)"};

// GetName() may return null for a window with no layout section. Building a std::string from null
// is undefined, so such a window appears as "(none)", the same text that kListOrder uses.
std::vector<std::string> Names(const BASEIFACE& hud) {
    std::vector<std::string> names;
    for (IFACEWINDOW* window : hud.Windows()) names.push_back(window->GetName() ? window->GetName() : "(none)");
    return names;
}

// Sections of an ini text with their keys.
std::map<std::string, std::map<std::string, std::string>> Sections(const std::string& text) {
    // The result is keyed by section, then by key. The last value wins for a repeated key, and a
    // key that stands before the first header goes under the empty section name.
    std::map<std::string, std::map<std::string, std::string>> out;
    std::istringstream lines(text);
    std::string line, section;
    while (std::getline(lines, line)) {
        // getline cuts at the newline and leaves the carriage return of a CRLF file. With it, the
        // test for a closing bracket would fail and values such as "3" would not compare equal.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.size() > 2 && line.front() == '[' && line.back() == ']') {
            section = line.substr(1, line.size() - 2);
            // The bare index creates the entry, so a section without keys still counts in
            // sections.count() and sections.size().
            out[section];
        } else if (const auto eq = line.find('='); eq != std::string::npos) {
            // The split is at the first '=', so "X=21" gives key "X" and value "21", and a later
            // '=' stays part of the value.
            out[section][line.substr(0, eq)] = line.substr(eq + 1);
        }
    }
    return out;
}

// Popups are kept inside the screen of the moment, and colours are read as written.
class BaseIfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The screen size and the srgb setting outlive a single test. They are saved here before
        // being overwritten and put back in TearDown, so other tests in the process see what they
        // had.
        savedWidth = ScreenWidth;
        savedHeight = ScreenHeight;
        ScreenWidth = 800;
        ScreenHeight = 600;
        srgb = GetConfigManager()->FindOrRegisterString("engine.srgb");
        savedSrgb = *srgb->GetValueBool();
        srgb->SetInt(0);
    }
    void TearDown() override {
        // The root goes first because its destructor writes the layout. That must happen while the
        // test's folder exists and the 800 x 600 screen size is still set.
        hud.reset();
        srgb->SetInt(savedSrgb ? 1 : 0);
        ScreenWidth = savedWidth;
        ScreenHeight = savedHeight;
    }
    BASEIFACE& Make(HOSTCONTEXT* context = nullptr) {
        // make_unique finishes the new root before the assignment destroys an old one. A test that
        // calls Make in a loop therefore resets hud itself, so that two roots never exist together
        // and compete for the global pointer and iface.ini.
        hud = std::make_unique<BASEIFACE>(context, nullptr);
        return *hud;
    }
    // Time is the running clock value handed to Draw, not the length of the step. Passing 0 for
    // shown draws a frame with the HUD hidden.
    bool Frame(float time, std::uint8_t shown = 1) { return hud->Draw(time, shown); }

    // Declared first and so destroyed last, after the HUD that writes into this folder.
    testfiles::IniFolder folder;
    // The tests' context, when they give one: it outlives the HUD, which the fixture ends.
    HOSTCONTEXT context{};
    std::unique_ptr<BASEIFACE> hud;
    ConfigImpl* srgb = nullptr;
    bool savedSrgb = false;
    std::int32_t savedWidth = 0, savedHeight = 0;
};

TEST_F(BaseIfaceTest, TheWindowsStandInTheListInCreationOrderWithTheVehicleStatusOnTop) {
    BASEIFACE& root = Make();
    EXPECT_EQ(Names(root), kListOrder);
    // Several entries are named "(none)", so the name list cannot tell which of them is on top.
    // Comparing the pointer settles it.
    EXPECT_EQ(root.Windows().front(), static_cast<IFACEWINDOW*>(root.vehicleStatus));
    EXPECT_EQ(GetBASEIFACE(), &root);
    EXPECT_EQ(GetIFACEWindowRoot(), &root);
    // The menu bar opens the eleven windows by their listeners, in its order.
    EXPECT_EQ(root.menuBar->GetListener(0), static_cast<IFACEBUTTONLISTENER*>(root.comlink));
    EXPECT_EQ(root.menuBar->GetListener(9), static_cast<IFACEBUTTONLISTENER*>(root.team));
    // The eleven listeners have the indices 0 to 10, so 11 is the first index past them and must
    // answer null.
    EXPECT_EQ(root.menuBar->GetListener(11), nullptr);
    // Outside the list: cursor, crosshair, dialogue, replicator, context menus, tutorial, drone HUD.
    for (IFACEWINDOW* window : root.Windows()) {
        EXPECT_NE(window, static_cast<IFACEWINDOW*>(root.mouseCursor));
        EXPECT_NE(window, static_cast<IFACEWINDOW*>(root.tutorial));
    }
    hud.reset();
    EXPECT_EQ(GetBASEIFACE(), nullptr);
    EXPECT_EQ(GetIFACEWindowRoot(), nullptr);
}

TEST_F(BaseIfaceTest, BringToFrontMovesOnlyAnActivatableLaterWindowAndSendToBackOnlyTheFirst) {
    BASEIFACE& root = Make();
    IFACEWINDOW* first = root.Windows().front();
    IFACEWINDOW* team = static_cast<IFACEWINDOW*>(root.team);

    root.BringToFront(first);
    EXPECT_EQ(Names(root), kListOrder) << "the first window stays where it is";

    IFACEWINDOW plain(nullptr, nullptr, "plain");  // cannot activate, and not listed
    root.BringToFront(&plain);
    root.SendToBack(&plain);
    EXPECT_EQ(Names(root), kListOrder);

    // Team stands at index 18 here, and SendToBack acts on the front entry alone, so this call
    // must change nothing. The same call works further down, once team has been raised.
    root.SendToBack(team);
    EXPECT_EQ(Names(root), kListOrder) << "a window that is not first stays";

    root.BringToFront(team);
    // Expected order after raising: team leaves index 18 and goes in at 0, so the entries from 0
    // to 17 move down by one and those from 19 on keep their places.
    std::vector<std::string> raised = kListOrder;
    raised.erase(raised.begin() + 18);
    raised.insert(raised.begin(), "team");
    EXPECT_EQ(Names(root), raised);

    root.SendToBack(team);
    // Team came from index 18 and now moves from the front to the end. Every other window is back
    // in its original relative order, so the expectation starts from kListOrder again and not from
    // the raised list.
    std::vector<std::string> lowered = kListOrder;
    lowered.erase(lowered.begin() + 18);
    lowered.push_back("team");
    EXPECT_EQ(Names(root), lowered);
}

TEST_F(BaseIfaceTest, AFirstStartWritesVersionThreeThemeZeroAndASectionPerListedWindow) {
    // The folder holds no iface.ini yet, so the constructor has to write the file by itself. It is
    // read below while the HUD is still alive, before the destructor writes.
    Make();
    const auto sections = Sections(folder.ReadIni("iface.ini"));
    ASSERT_TRUE(sections.count("HEADER"));
    EXPECT_EQ(sections.at("HEADER").at("Version"), "3");
    EXPECT_EQ(sections.at("HEADER").at("HUDTheme"), "0");
    // The 38 entries contain seven "(none)" and moveitems twice, so the loop looks at 30 different
    // sections. The ASSERT on the section comes first because at() would throw on a missing one.
    for (const std::string& name : kListOrder) {
        if (name == "(none)") continue;  // a window without a layout section
        ASSERT_TRUE(sections.count(name)) << name;
        EXPECT_TRUE(sections.at(name).count("X")) << name;
        EXPECT_TRUE(sections.at(name).count("State")) << name;
    }
    EXPECT_TRUE(sections.count("tutorial"));
    // One header, 30 distinct listed sections (the two split windows share one; the compass,
    // the small map, the overlay, the quick-access belt, the two vehicle windows and the
    // world map keep none), the tutorial.
    EXPECT_EQ(sections.size(), 1u + 30u + 1u);
    EXPECT_FALSE(sections.count("worldmap"));
    EXPECT_FALSE(sections.count("quickaccess"));
    EXPECT_FALSE(sections.count("compass"));
    EXPECT_FALSE(sections.count("map"));
    EXPECT_FALSE(sections.count("aux"));
}

TEST_F(BaseIfaceTest, OlderLayoutFilesAreReadResetTheChannelMaskPerStepAndAreRewrittenAsThree) {
    struct Case {
        const char* name;
        const char* header;
        // Number of upgrade steps the header should cause: version 2 needs one to reach 3, version
        // 1 needs two. The mask check below asks whether there was a step at all, since a second
        // reset gives the same mask.
        int resets;
        // Whether the [team] position in the file is used. A header without a usable version makes
        // the HUD fall back to its defaults, so 40, 50 is ignored and team stays at 64, 160.
        bool teamMoved;
    };
    const Case cases[] = {
        {"version 3 is only read", "[HEADER]\nVersion=3\nHUDTheme=0\n", 0, true},
        {"version 2", "[HEADER]\nVersion=2\n", 1, true},
        {"version 1 goes through both steps", "[HEADER]\nVersion=1\n", 2, true},
        {"letters rewrite the defaults", "[HEADER]\nVersion=abc\n", 0, false},
        {"version 0 rewrites the defaults", "[HEADER]\nVersion=0\n", 0, false},
        {"a negative version too", "[HEADER]\nVersion=-4\n", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = std::string(c.header) + "[team]\nState=0\nX=40\nY=50\n";
        folder.WriteIfaceIni(text);
        BASEIFACE& root = Make();
        // A reset listens to every custom channel the record counts (none answered: all 31).
        EXPECT_EQ(root.comlink->GetChannelMask(5), c.resets ? 0x7FFFFFFFu : IFACECOMLINKWINDOW::DefaultCustomMask);
        const std::int32_t x = root.team->GetX(), y = root.team->GetY();
        if (c.teamMoved) {
            EXPECT_EQ(x, 40);
            EXPECT_EQ(y, 50);
        } else {
            EXPECT_EQ(x, 64);
            EXPECT_EQ(y, 160);
        }
        // The HUD is still alive here, so the version 3 header was put there without help from the
        // destructor's own write.
        const auto sections = Sections(folder.ReadIni("iface.ini"));
        EXPECT_EQ(sections.at("HEADER").at("Version"), "3");
        EXPECT_TRUE(sections.count("terminal")) << "every window's section is written";
        // The destructor writes iface.ini, so it must run before the next case stores its text. If
        // the old HUD were left for Make to replace, its layout would land on top of the next
        // case's file.
        hud.reset();
    }
}

TEST_F(BaseIfaceTest, GarbageInAWindowSectionLeavesThatWindowAtItsDefaultPlace) {
    // X is not a number and Y is empty, so both fall back to the default. The inventory section
    // behind it shows that one bad section does not stop the rest of the file from being read.
    folder.WriteIfaceIni("[HEADER]\nVersion=3\n[team]\nX=left\nY=\n[inventory]\nX=12\nY=34\n");
    BASEIFACE& root = Make();
    EXPECT_EQ(root.team->GetX(), 64);
    EXPECT_EQ(root.team->GetY(), 160);
    EXPECT_EQ(root.inventory->GetX(), 12);
    EXPECT_EQ(root.inventory->GetY(), 34);
}

TEST_F(BaseIfaceTest, AFailingWriteIsLoggedAndNothingIsThrown) {
    // A folder where the file should be: nothing can be written over it.
    std::filesystem::remove_all(folder / "ini");
    std::filesystem::create_directories(folder / "ini" / "iface.ini");
    // Constructing the root is enough to trigger the save, because a first start writes the
    // layout. TearDown destroys the root with the folder still in the way, so the destructor's
    // write must cope with it as well.
    EXPECT_NO_THROW(Make());
    EXPECT_NE(folder.ErrorLog().find("@BASEIFACE: Failed to save IFACE settings"), std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(folder / "ini" / "iface.ini"));
}

TEST_F(BaseIfaceTest, AThemeLoadsDefaultThenItsUserSetAndTheSrgbSettingReloadsBoth) {
    // Item stands in both sets and Default in one, so the two colours show the override and the
    // fallback separately.
    folder.WriteColorIni("[DEFAULT]\nItem=10 20 30 40\nDefault=1 2 3 4\n[USER2]\nItem=50 60 70 80\n");
    folder.WriteIfaceIni("[HEADER]\nVersion=3\nHUDTheme=2\n");
    BASEIFACE& root = Make();
    EXPECT_EQ(root.GetHudTheme(), 2u);
    IFACECOLORSET* colors = GetIFACEColorSet();
    ASSERT_NE(colors, nullptr);
    EXPECT_FLOAT_EQ(colors->Item.R(), 50.0f) << "USER2 over DEFAULT";
    EXPECT_FLOAT_EQ(colors->Default.R(), 1.0f) << "DEFAULT's where USER2 has none";
    ASSERT_TRUE(Frame(0.1f));

    // The file changes but the setting does not. The next frame must keep the old colours, because
    // a reload is tied to engine.srgb and not to the file.
    folder.WriteColorIni("[DEFAULT]\nItem=10 20 30 40\nDefault=5 6 7 8\n[USER2]\nItem=90 91 92 93\n");
    ASSERT_TRUE(Frame(0.2f));
    EXPECT_FLOAT_EQ(colors->Item.R(), 50.0f) << "nothing changed: nothing reloaded";

    srgb->SetInt(1);
    ASSERT_TRUE(Frame(0.3f));
    // Both sets again, as the loader reads them under the new setting.
    IFACECOLORSET expected;
    // The order matters: a set overwrites just the colours it names, so loading DEFAULT last would
    // put its Item of 10 over the 90 from USER2.
    LoadIFACEColorSet(&expected, "DEFAULT");
    LoadIFACEColorSet(&expected, "USER2");
    EXPECT_FLOAT_EQ(colors->Item.R(), expected.Item.R());
    EXPECT_FLOAT_EQ(colors->Default.R(), expected.Default.R());
    // Guards the comparisons above: a value different from the old 50 proves that the frame really
    // read the file again.
    EXPECT_NE(colors->Item.R(), 50.0f);
    srgb->SetInt(0);
    ASSERT_TRUE(Frame(0.4f));
    // Back with the setting at 0, the numbers appear as written: Item is 90 from USER2 over
    // DEFAULT's 10, and Default is 5 because USER2 has no such key.
    EXPECT_FLOAT_EQ(colors->Item.R(), 90.0f);
    EXPECT_FLOAT_EQ(colors->Default.R(), 5.0f);
}

TEST_F(BaseIfaceTest, AThemeWithoutItsSectionKeepsTheDefaultColours) {
    folder.WriteColorIni("[DEFAULT]\nItem=10 20 30 40\n");
    // The colour file has no [USER7], so the second load finds nothing and what DEFAULT set must
    // survive it.
    folder.WriteIfaceIni("[HEADER]\nVersion=3\nHUDTheme=7\n");
    Make();
    EXPECT_FLOAT_EQ(GetIFACEColorSet()->Item.G(), 20.0f);
}

TEST_F(BaseIfaceTest, AWindowDeletedLaterLeavesTheListAtOnceAndGoesAtTheNextUpdate) {
    BASEIFACE& root = Make();
    IFACEWINDOW* help = static_cast<IFACEWINDOW*>(root.helpText);
    root.DeleteWindowLater(help);
    // A second request for the same window must not queue it twice, or it would be deleted twice.
    // That is why PendingDeletions stays at 1 below.
    root.DeleteWindowLater(help);  // once is enough; not in the list any more
    EXPECT_EQ(root.Windows().size(), kListOrder.size() - 1);
    EXPECT_EQ(root.PendingDeletions(), 1u);
    ASSERT_TRUE(Frame(0.1f));
    EXPECT_EQ(root.PendingDeletions(), 1u) << "drawing keeps it";
    // Deletion waits for UpdateWindows, so a window that asks for its own removal in the middle of
    // a frame stays a valid object until that frame is over.
    root.UpdateWindows(0.016f);
    EXPECT_EQ(root.PendingDeletions(), 0u);
    const std::vector<IFACEWINDOW*> windows = root.Windows();
    // The window is gone by now. Its pointer may be compared with the list entries but must not be
    // dereferenced.
    EXPECT_EQ(std::find(windows.begin(), windows.end(), help), windows.end());
}

TEST_F(BaseIfaceTest, AnEmptyWindowListIsLoggedAndTheFrameIsNotDrawn) {
    BASEIFACE& root = Make();
    ASSERT_TRUE(Frame(0.1f));
    ASSERT_TRUE(Frame(0.2f));
    // Two frames bring a new root from LeaveCursor to Play, so the frame that fails below has no
    // mode change of its own to carry out.
    ASSERT_EQ(root.GetEnteredMode(), HudMode::Play);
    // Each call takes a window out of the root's list, so this loop depends on Windows() handing
    // out a vector of its own to iterate over.
    for (IFACEWINDOW* window : root.Windows()) root.DeleteWindowLater(window);
    EXPECT_FALSE(Frame(0.3f));
    EXPECT_NE(folder.ErrorLog().find("Error : IFACE WindowList is empty"), std::string::npos);
}

TEST_F(BaseIfaceTest, TheDestructorGivesTheHostItsConsoleBackAndWritesTheLayout) {
    // The context's own address serves as a recognisable non-null value. It is not a console, so
    // nothing may be called through it.
    auto* console = reinterpret_cast<CONSOLE*>(&context);  // only compared
    context.console = console;
    BASEIFACE& root = Make(&context);
    // The move comes after the constructor's write, so the 21 and 22 found in the file at the end
    // can come from the destructor alone.
    root.inventory->SetPosition(21, 22);
    EXPECT_EQ(GetIFACEChatScriptRunner(), &RunChatScript) << "a waiting chat script goes on through the root's runner";
    hud.reset();
    EXPECT_EQ(context.console, console);
    EXPECT_EQ(GetIFACEChatScriptRunner(), nullptr);
    const auto sections = Sections(folder.ReadIni("iface.ini"));
    EXPECT_EQ(sections.at("inventory").at("X"), "21");
    EXPECT_EQ(sections.at("inventory").at("Y"), "22");
}

// The chat output console: the small com window shows its text buffer, and its display
// mode follows cursor mode.
TEST_F(BaseIfaceTest, TheConsoleFeedsTheSmallComWindowAndFollowsCursorMode) {
    BASEIFACE& root = Make(&context);
    IFACECONSOLE* console = root.GetConsole();
    ASSERT_NE(console, nullptr);
    ASSERT_NE(console->GetTextBuffer(), nullptr);
    // The same buffer object is expected, not a copy with equal text: what the console adds then
    // shows in the window without being passed on.
    EXPECT_EQ(root.smallCom->GetTextBuffer(), console->GetTextBuffer());
    ASSERT_TRUE(Frame(0.1f));
    ASSERT_TRUE(Frame(0.2f));
    EXPECT_EQ(console->GetDisplayMode(), 0);
    // Each switch takes two frames: the first enters the passing mode, EnterCursor or LeaveCursor,
    // and the second reaches the mode asked for, where the display mode is checked.
    root.SetHudMode(HudMode::Cursor);
    ASSERT_TRUE(Frame(0.3f));
    ASSERT_TRUE(Frame(0.4f));
    EXPECT_EQ(console->GetDisplayMode(), 1);
    root.SetHudMode(HudMode::Play);
    ASSERT_TRUE(Frame(0.5f));
    ASSERT_TRUE(Frame(0.6f));
    EXPECT_EQ(console->GetDisplayMode(), 0);
}

// --- modes

TEST_F(BaseIfaceTest, TheFirstFrameLeavesCursorModeSoEveryWindowRemembersAndCloses) {
    BASEIFACE& root = Make();
    // GetHudMode is the mode requested for the next frame, GetEnteredMode the one last entered by
    // a frame. A new root counts as being in cursor mode with the request to leave it, so its
    // first frame does the full leaving work.
    EXPECT_EQ(root.GetHudMode(), HudMode::LeaveCursor);
    EXPECT_EQ(root.GetEnteredMode(), HudMode::Cursor);
    root.team->Open();
    ASSERT_TRUE(root.team->IsOpen());
    ASSERT_TRUE(Frame(0.1f));
    EXPECT_EQ(root.GetEnteredMode(), HudMode::LeaveCursor);
    EXPECT_FALSE(root.team->IsOpen());
    // Closing by a mode change leaves this mark on the window. It is what lets the return to
    // cursor mode reopen team further down.
    EXPECT_TRUE(root.team->TestState(IFACEWINDOW::StateWasOpen));
    ASSERT_TRUE(Frame(0.2f));
    EXPECT_EQ(root.GetEnteredMode(), HudMode::Play);

    // Back into cursor mode: the windows open as they were.
    root.SetHudMode(HudMode::Cursor);
    // From play, a request for Cursor becomes EnterCursor, the step that reopens the windows. The
    // frame after it arrives in Cursor proper. Leaving works the same way through LeaveCursor.
    EXPECT_EQ(root.GetHudMode(), HudMode::EnterCursor);
    ASSERT_TRUE(Frame(0.3f));
    ASSERT_TRUE(Frame(0.4f));
    EXPECT_EQ(root.GetEnteredMode(), HudMode::Cursor);
    EXPECT_TRUE(root.team->IsOpen());
    EXPECT_EQ(root.menuBar->GetButtonsActive(), 1);

    // Asking for cursor mode again keeps it without leaving it.
    root.SetHudMode(HudMode::Cursor);
    ASSERT_TRUE(Frame(0.5f));
    EXPECT_EQ(root.GetEnteredMode(), HudMode::Cursor);
    EXPECT_EQ(root.GetHudMode(), HudMode::Cursor);
    EXPECT_TRUE(root.team->IsOpen());

    root.SetHudMode(HudMode::Play);
    EXPECT_EQ(root.GetHudMode(), HudMode::LeaveCursor);
    ASSERT_TRUE(Frame(0.6f));
    EXPECT_FALSE(root.team->IsOpen());
    EXPECT_EQ(root.menuBar->GetButtonsActive(), 1) << "only normal play turns them off";
    ASSERT_TRUE(Frame(0.7f));
    EXPECT_EQ(root.GetEnteredMode(), HudMode::Play);
    EXPECT_EQ(root.menuBar->GetButtonsActive(), 0);
}

TEST_F(BaseIfaceTest, AnInvalidModeIsLoggedToInitLogAndEndsTheFrame) {
    // One value above the known modes and one below. SetHudMode takes both without complaint, and
    // it is Draw that rejects them.
    for (const std::int32_t mode : {11, -1}) {
        SCOPED_TRACE(mode);
        // Without this, the message from the first pass would still be in the log and would
        // satisfy the check of the second.
        std::filesystem::remove(folder / "logs" / "Init.log");
        BASEIFACE& root = Make();
        root.SetHudMode(mode);
        EXPECT_FALSE(Frame(0.1f));
        std::ifstream log(folder / "logs" / "Init.log");
        std::stringstream text;
        text << log.rdbuf();
        EXPECT_NE(text.str().find("BaseIFACE : Invalid state!\n"), std::string::npos);
        hud.reset();
    }
}

TEST_F(BaseIfaceTest, TheCountdownLeavesAtOnceOfflineAndCountsOneSecondAtMostAndAHundredthAtLeast) {
    {
        Make(&context);
        // The context starts zeroed, so isClient is 0 and the HUD counts as offline.
        hud->SetHudMode(HudMode::Countdown);
        EXPECT_FALSE(Frame(0.1f)) << "offline the world is left on the first frame";
        hud.reset();
    }
    context.isClient = 1;
    struct Case {
        const char* name;
        float step;
        int frames;  // drawn frames that stay before the one that leaves
    };
    // Ten seconds: the entering frame counts 0.01 s, then each frame its bounded step.
    const Case cases[] = {{"stalls count one second", 30.0f, 11}, {"tiny steps count a hundredth", 0.0001f, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(&context);
        hud->SetHudMode(HudMode::Countdown);
        float time = 1.0f;
        int frames = 0;
        // Draw returns false on the frame that leaves the world, which ends the loop uncounted.
        // The limit of 5000 lies well above the longest case and keeps a countdown that does not
        // end from hanging the test.
        while (Frame(time) && frames < 5000) {
            time += c.step;
            ++frames;
        }
        EXPECT_EQ(frames, c.frames);
        GetInputState().queryFlags = 0;  // the host's next poll lifts what the HUD's step suspended
        EXPECT_TRUE(INPUTOBJECT::IsKeyDown(48)) << "Exit is held for the controller";
        EXPECT_TRUE(Frame(time + c.step)) << "one request leaves once";
        hud.reset();
    }
}

TEST_F(BaseIfaceTest, ExitInACountdownAbortsItAndInCursorModeLeavesCursorMode) {
    // The HUD must count as online: offline, entering the countdown would leave the world on its
    // first frame and there would be nothing to abort.
    context.isClient = 1;
    BASEIFACE& root = Make(&context);
    ASSERT_TRUE(Frame(0.1f));
    ASSERT_TRUE(Frame(0.2f));
    ASSERT_EQ(root.GetEnteredMode(), HudMode::Play);
    // The key goes in as an input event, TakeTypedKeys collects it, and the next frame enters the
    // mode that follows. The same key starts the countdown from play, aborts it when it is
    // running, and leaves cursor mode.
    GetInputState().events[BASEIFACE::EscapeKey] = 1;
    root.TakeTypedKeys();
    ASSERT_TRUE(Frame(0.3f));
    EXPECT_EQ(root.GetEnteredMode(), HudMode::Countdown);
    GetInputState().events[BASEIFACE::EscapeKey] = 1;
    root.TakeTypedKeys();
    ASSERT_TRUE(Frame(0.4f));
    EXPECT_EQ(root.GetEnteredMode(), HudMode::Play);

    root.SetHudMode(HudMode::Cursor);
    ASSERT_TRUE(Frame(0.5f));
    ASSERT_TRUE(Frame(0.6f));
    ASSERT_EQ(root.GetEnteredMode(), HudMode::Cursor);
    GetInputState().events[BASEIFACE::EscapeKey] = 1;
    root.TakeTypedKeys();
    ASSERT_TRUE(Frame(0.7f));
    EXPECT_EQ(root.GetEnteredMode(), HudMode::LeaveCursor);
}

// The replicator after death owns the screen: the list holds only it until the mode is
// left, then the whole list is back in its order; the world map comes to the front.
TEST_F(BaseIfaceTest, TheReplicatorModeSwapsTheListAndTheWorldMapModeRaisesTheMap) {
    BASEIFACE& root = Make();
    ASSERT_TRUE(Frame(0.1f));
    ASSERT_TRUE(Frame(0.2f));
    root.SetHudMode(HudMode::Replicator);
    ASSERT_TRUE(Frame(0.3f));
    ASSERT_EQ(root.Windows().size(), 1u);
    EXPECT_EQ(root.Windows().front(), static_cast<IFACEWINDOW*>(root.replicator));
    EXPECT_TRUE(static_cast<IFACEWINDOW*>(root.replicator)->IsOpen());
    root.SetHudMode(HudMode::LeaveCursor);
    ASSERT_TRUE(Frame(0.4f));
    // The comparison covers the order as well as the contents: the swap must bring back the
    // z-order from before, not build a new one.
    EXPECT_EQ(Names(root), kListOrder);
    EXPECT_FALSE(static_cast<IFACEWINDOW*>(root.replicator)->IsOpen());

    root.SetHudMode(HudMode::WorldMap);
    ASSERT_TRUE(Frame(0.5f));
    IFACEWINDOW* map = static_cast<IFACEWINDOW*>(root.worldMap);
    EXPECT_EQ(root.Windows().front(), map);
    EXPECT_TRUE(map->IsOpen());
    root.SetHudMode(HudMode::Cursor);
    ASSERT_TRUE(Frame(0.6f));
    EXPECT_FALSE(map->IsOpen());

    // Destroyed while the replicator holds the screen: every window goes once.
    root.SetHudMode(HudMode::Replicator);
    ASSERT_TRUE(Frame(0.7f));
    ASSERT_EQ(root.Windows().size(), 1u);
    hud.reset();
    const auto sections = Sections(folder.ReadIni("iface.ini"));
    EXPECT_TRUE(sections.count("terminal")) << "the layout of the whole list is written";
}

TEST_F(BaseIfaceTest, AHiddenHudLeavesCursorModeAndClosesTheTerminal) {
    BASEIFACE& root = Make();
    ASSERT_TRUE(Frame(0.1f));
    ASSERT_TRUE(Frame(0.2f));
    root.SetHudMode(HudMode::Cursor);
    ASSERT_TRUE(Frame(0.3f));
    ASSERT_TRUE(Frame(0.4f));
    ASSERT_EQ(root.GetEnteredMode(), HudMode::Cursor);
    IFACEWINDOW* terminal = static_cast<IFACEWINDOW*>(root.terminal);
    // Opened by hand after cursor mode is reached, so the hidden frame has an open terminal to
    // close.
    terminal->Open();
    ASSERT_TRUE(Frame(0.5f, 0));
    EXPECT_EQ(root.GetEnteredMode(), HudMode::LeaveCursor);
    EXPECT_FALSE(terminal->IsOpen());
    // Hiding does not skip the mode steps: the hidden HUD still passes through LeaveCursor into
    // Play, and Draw goes on returning true.
    ASSERT_TRUE(Frame(0.6f, 0));
    EXPECT_EQ(root.GetEnteredMode(), HudMode::Play) << "normal play stays while hidden";
    ASSERT_TRUE(Frame(0.7f, 0));
    EXPECT_EQ(root.GetEnteredMode(), HudMode::Play);
}

// The GUI sounds of cursor mode: 42 on leaving it (the first frame leaves it too) and 40
// on entering it, each only while the HUD sound setting is at least 2.
TEST_F(BaseIfaceTest, CursorModeSoundsFollowTheHudSoundSetting) {
    // Attached to the context before the root is made, because the constructor already sets
    // ctrl_hudsfx through it.
    testsupport::RecordingSound sound(context);
    BASEIFACE& root = Make(&context);
    EXPECT_DOUBLE_EQ(sound.Parser()->GetVariable("ctrl_hudsfx"), 2.0) << "the HUD sets its sound level";
    ASSERT_TRUE(Frame(0.1f));
    ASSERT_TRUE(Frame(0.2f));
    EXPECT_EQ(sound.Ids(), (std::vector<std::uint16_t>{42}));
    sound.Clear();
    root.SetHudMode(HudMode::Cursor);
    ASSERT_TRUE(Frame(0.3f));
    ASSERT_TRUE(Frame(0.4f));
    EXPECT_EQ(sound.Ids(), (std::vector<std::uint16_t>{40}));
    sound.Clear();
    // One below the threshold of 2. The frames that follow leave and enter cursor mode once more,
    // which would otherwise record 42 and 40.
    sound.Parser()->SetVariable("ctrl_hudsfx", 1.0);
    root.SetHudMode(HudMode::Play);
    ASSERT_TRUE(Frame(0.5f));
    ASSERT_TRUE(Frame(0.6f));
    root.SetHudMode(HudMode::Cursor);
    ASSERT_TRUE(Frame(0.7f));
    ASSERT_TRUE(Frame(0.8f));
    EXPECT_TRUE(sound.Ids().empty());
    // The recorder is a local and dies at the end of this body, before TearDown runs. The HUD uses
    // it through the context, so it has to go first.
    hud.reset();
}

// On the headless device: cursor mode shows the mouse cursor's shape at the screen
// centre, normal play does not.
TEST(BaseIfaceScreen, CursorModeDrawsTheMouseCursorAtTheScreenCentre) {
    testfiles::IniFolder folder;
    testsupport::GuiScreen screen;
    const std::string error = screen.Start();
    if (!error.empty()) GTEST_SKIP() << error;
    kvBitmap* sheet = screen.InEngine(testsupport::MakeWhiteCursorSheet());
    ASSERT_NE(sheet, nullptr);
    testsupport::CursorSheetTextures textures(&screen.context, sheet);
    // Set before the HUD is built, so that the cursor's texture lookups find the white sheet from
    // the start.
    screen.context.textureManager = &textures;
    {
        BASEIFACE hud(&screen.context, nullptr);
        const int cx = testsupport::GuiScreen::Width / 2, cy = testsupport::GuiScreen::Height / 2;
        // Draw must run between BeginFrame and EndFrame, and the pixel is read after the frame has
        // ended. The checks inside are EXPECT because an ASSERT cannot be used in a function that
        // returns a value.
        auto frame = [&](float time) {
            EXPECT_TRUE(screen.BeginFrame());
            const bool drawn = hud.Draw(time, 1);
            screen.EndFrame();
            const testsupport::Rgb centre = testsupport::GuiScreen::PixelAt(cx + 20, cy + 20);
            EXPECT_TRUE(drawn);
            return centre;
        };
        frame(0.1f);
        // The same pixel in play serves as the reference: it is dark, so white in cursor mode can
        // be put down to the cursor.
        const testsupport::Rgb play = frame(0.2f);
        ASSERT_EQ(hud.GetEnteredMode(), HudMode::Play);
        EXPECT_LT(play.r, 128);
        hud.SetHudMode(HudMode::Cursor);
        frame(0.3f);
        const testsupport::Rgb cursor = frame(0.4f);
        ASSERT_EQ(hud.GetEnteredMode(), HudMode::Cursor);
        EXPECT_TRUE(testsupport::GuiScreen::Near(cursor, {255, 255, 255}))
            << cursor.r << " " << cursor.g << " " << cursor.b;
        // The 24 x 24 cell starts at the centre, so an offset of 20 lies inside it and 30 outside.
        // A dark pixel here shows that one cell is drawn and not the whole sheet.
        EXPECT_LT(testsupport::GuiScreen::PixelAt(cx + 30, cy + 30).r, 128) << "one 24 x 24 cell";
    }
    // The texture object is destroyed before the screen, being declared after it. The context
    // drops its pointer while both still exist and the HUD is already gone.
    screen.context.textureManager = nullptr;
    screen.Stop();
}

}  // namespace baseifacetest
