// The button family and the header bar: what each reports to its owner and when, the
// sounds, the bitmap button's state images and texture references, the resize handle's
// and header bar's movements, and captions and images drawn on the real device.
#include "iface/ifacebuttons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "definitions/texturerscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "host/commandparser.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifaceheaderbar.h"
#include "iface/huddragdata.h"
#include "tests/support/bmpfile.h"
#include "tests/support/guiscreen.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingdriver.h"
#include "tests/support/recordingsound.h"
#include "tests/support/testfont.h"
#include "tests/support/testgenmgr.h"
#include "tests/support/vfiles.h"

namespace ifacebuttonstest {

using testsupport::GuiScreen;
using testsupport::Rgb;

RECT Rect(int left, int top, int right, int bottom) { return RECT{left, top, right, bottom}; }

// What the owner hears, in order, with the button named by pointer.
class ifacebuttonstest_Owner : public IFACEBUTTONLISTENER, public IFACEBUTTONNOTIFIER {
public:
    void OnButtonClick(IFACEOBJECT* b) override { heard.push_back(Name(b) + " click"); }
    void OnButtonDoubleClick(IFACEOBJECT* b) override { heard.push_back(Name(b) + " double"); }
    void OnButtonHover(IFACEOBJECT* b) override { heard.push_back(Name(b) + " hover"); }
    // Takes one prepared answer off the front for each drag and refuses once the list is empty.
    // The movement is recorded before the answer is chosen, so refused drags appear in the list as
    // well.
    bool OnButtonDrag(IFACEOBJECT* b, std::int32_t dx, std::int32_t dy) override {
        heard.push_back(Name(b) + " drag " + std::to_string(dx) + "," + std::to_string(dy));
        const bool accept = accepts.empty() ? false : accepts.front();
        if (!accepts.empty()) accepts.erase(accepts.begin());
        return accept;
    }
    // The notifier's calls carry no sender, so these entries cannot name a button; the listener's
    // calls above can.
    void OnClick() override { heard.push_back("notified click"); }
    void OnDoubleClick() override { heard.push_back("notified double"); }
    void OnHover() override { heard.push_back("notified hover"); }

    // Compares addresses, so a test has to set first and second before it sends the first event; a
    // button that was not entered is heard as "other".
    std::string Name(IFACEOBJECT* b) const { return b == first ? "first" : b == second ? "second" : "other"; }

    IFACEOBJECT* first = nullptr;
    IFACEOBJECT* second = nullptr;
    std::vector<bool> accepts;  // answers to the next drags
    std::vector<std::string> heard;
};

// Runs the controls without a screen, on a context that records the sounds. Tests call the event
// methods directly, in the order the HUD would.
class IfaceButton : public ::testing::Test {
protected:
    void SetUp() override {
        sound.emplace(context);
        // Level 0 silences the buttons, so the fixture starts at 1; the sound test sets its own
        // levels.
        context.commandParser->SetVariable("ctrl_hudsfx", 1);
        SetIFACEContext(&context);
    }
    void TearDown() override {
        // The context is a member of this fixture. The global pointer to it is cleared here so
        // that it does not outlive the object.
        SetIFACEContext(nullptr);
        sound.reset();
    }

    // The HUD's release of a press that stayed on the button: the release, then the click
    // or, within the double-click time, the double click (and a click when it is not handled).
    static void Release(IFACEOBJECT& object, bool doubleClick, std::vector<std::string>& heard) {
        object.OnRelease(5, 5);
        // A handled double click ends the sequence, so "HUD click" is missing from the list in
        // that case. Without doubleClick the object is not asked at all.
        if (doubleClick && object.OnDoubleClick(5, 5)) return;
        heard.push_back("HUD click");
        object.OnClick(5, 5);
    }

    testfiles::LogFolder logs;
    HOSTCONTEXT context{};
    std::optional<testsupport::RecordingSound> sound;
    const RECT rect = Rect(10, 10, 90, 30);
};

// The release itself reports the click, not the HUD's later OnClick. The position is not compared
// with the rectangle: (500, 400) lies far outside (10, 10) - (90, 30) and still counts, so
// deciding whether a press stayed on the button is left to the caller.
TEST_F(IfaceButton, AReleaseReportsTheClickToTheListenerThenTheNotifierWhereverTheCursorIs) {
    ifacebuttonstest_Owner owner;
    IFACEBUTTON button(nullptr, &rect, &owner, &owner);
    owner.first = &button;
    EXPECT_TRUE(button.OnPress(20, 20));
    EXPECT_EQ(button.IsPressed(), 1);
    EXPECT_TRUE(button.OnRelease(500, 400)) << "far outside the button";
    EXPECT_EQ(owner.heard, (std::vector<std::string>{"first click", "notified click"}));
    EXPECT_EQ(button.IsPressed(), 0);
    EXPECT_EQ(GetFocusedControl(), nullptr) << "buttons do not take the focus";
}

// The first round gives "first click" from the release and "HUD click" from the helper, whose
// OnClick adds nothing. In the second the release reports a click again before OnDoubleClick
// reports the double, so an owner has acted on two clicks by the time it hears of the double one.
TEST_F(IfaceButton, ADoubleClickIsClickClickDoubleAndNoClickAfter) {
    ifacebuttonstest_Owner owner;
    IFACETEXTBUTTON button(nullptr, &rect, &owner, nullptr);
    owner.first = &button;
    button.OnPress(5, 5);
    Release(button, false, owner.heard);
    button.OnPress(5, 5);
    Release(button, true, owner.heard);
    EXPECT_EQ(owner.heard, (std::vector<std::string>{"first click", "HUD click", "first click", "first double"}));
}

TEST_F(IfaceButton, TwoButtonsOfOneOwnerAreToldApartByPointer) {
    ifacebuttonstest_Owner owner;
    IFACEBUTTON a(nullptr, &rect, &owner, nullptr), b(nullptr, &rect, &owner, nullptr);
    owner.first = &a;
    owner.second = &b;
    // Released in the opposite order to their construction, so the expected list cannot come from
    // the order of creation. A release reports its click even without a press before it.
    b.OnRelease(0, 0);
    a.OnRelease(0, 0);
    EXPECT_EQ(owner.heard, (std::vector<std::string>{"second click", "first click"}));
}

// Hover lasts until the next Update, so a button stays hovered across frames only if a new hover
// event follows each Update. Both the listener and the notifier hear of the event, the listener
// first.
TEST_F(IfaceButton, HoverIsSetByTheHoverEventAndClearedByTheNextUpdate) {
    ifacebuttonstest_Owner owner;
    IFACEBUTTON button(nullptr, &rect, &owner, &owner);
    owner.first = &button;
    EXPECT_TRUE(button.OnHover(15, 15, 0));
    EXPECT_EQ(button.IsHover(), 1);
    EXPECT_EQ(owner.heard, (std::vector<std::string>{"first hover", "notified hover"}));
    EXPECT_TRUE(button.Update(0.016f));
    EXPECT_EQ(button.IsHover(), 0);
}

TEST_F(IfaceButton, AnOpeningOwnerClearsPressAndHoverButACheckedBitmapButtonStaysDown) {
    IFACEBUTTON plain(nullptr, &rect, nullptr, nullptr);
    IFACEGFXBUTTON2 checked(nullptr, &rect, nullptr, nullptr), unchecked(nullptr, &rect, nullptr, nullptr);
    IFACERESIZEBUTTON handle(nullptr, &rect, nullptr, nullptr);
    checked.SetChecked(1);
    // The calls go through the base class, as an owner holding mixed buttons would make them, so
    // each class answers OnOwnerOpened with its own version.
    for (IFACEBUTTON* b : std::initializer_list<IFACEBUTTON*>{&plain, &checked, &unchecked, &handle}) {
        b->OnPress(1, 1);
        b->OnHover(1, 1, 1);
        EXPECT_TRUE(b->OnOwnerOpened());
    }
    EXPECT_EQ(plain.IsPressed(), 0);
    EXPECT_EQ(plain.IsHover(), 0);
    EXPECT_EQ(unchecked.IsPressed(), 0);
    EXPECT_EQ(unchecked.IsHover(), 1) << "bitmap buttons clear only the press";
    EXPECT_EQ(checked.IsPressed(), 1) << "checked reads as pressed";
    // The release ends the press, yet IsPressed still gives 1, because the checked flag alone is
    // enough for it. Code that needs the mouse state of such a button cannot take it from
    // IsPressed.
    checked.OnRelease(1, 1);
    EXPECT_EQ(checked.IsPressed(), 1) << "checked, whatever the mouse did";
    EXPECT_EQ(handle.IsPressed(), 0);
}

TEST_F(IfaceButton, PressAndEnterSoundsFollowTheHudSoundLevel) {
    IFACEBUTTON button(nullptr, &rect, nullptr, nullptr);
    IFACERESIZEBUTTON handle(nullptr, &rect, nullptr, nullptr);
    struct Case {
        double level;
        std::vector<std::uint16_t> heard;
    } cases[] = {{0, {}}, {1, {44, 43}}, {2, {44, 43}}};
    for (const Case& c : cases) {
        // The recorder keeps adding, so the ids of the previous level have to go first. At levels
        // 1 and 2 the plain button accounts for both ids; the handle's press and release must
        // leave the list at two.
        sound->Clear();
        context.commandParser->SetVariable("ctrl_hudsfx", c.level);
        button.OnPress(1, 1);
        button.OnRelease(1, 1);
        button.OnEnter(1, 1);
        handle.OnPress(1, 1);  // the handle presses silently
        handle.OnRelease(1, 1);
        EXPECT_EQ(sound->Ids(), c.heard) << "ctrl_hudsfx " << c.level;
    }
}

// --- bitmap button state images

TEST(IfaceGfxButtonState, TheStateImageFollowsCheckedPressedHoverAndHoverDisabled) {
    enum { N = IFACEBUTTONIMAGE::StateNormal, H = IFACEBUTTONIMAGE::StateHover, P = IFACEBUTTONIMAGE::StatePressed };
    // Unchecked, a press beats hover: {0, 1, 1, 0} gives P. Checked, hover beats the press: {1, 1,
    // 1, 0} gives H. Disabling hover takes it out of the choice, which leaves P for {1, 1, 1, 1}
    // and N for {0, 0, 1, 1}.
    struct Case {
        BYTE checked, pressed, hover, hoverDisabled;
        int expected;
    } cases[] = {
        {0, 0, 0, 0, N}, {0, 0, 1, 0, H}, {0, 0, 1, 1, N}, {0, 1, 0, 0, P},
        {0, 1, 1, 0, P}, {0, 1, 1, 1, P}, {1, 0, 0, 0, P}, {1, 1, 0, 0, P},
        {1, 0, 1, 0, H}, {1, 1, 1, 0, H}, {1, 0, 1, 1, P}, {1, 1, 1, 1, P},
    };
    for (const Case& c : cases) {
        const RECT r = Rect(0, 0, 10, 10);
        IFACEGFXBUTTON2 button(nullptr, &r, nullptr, nullptr);
        // Cell i starts at x = 10 * i, so the left edge of the chosen rectangle divided by ten is
        // the state's index. That is what the comparison with expected * 10 relies on.
        for (int i = 0; i < 3; ++i) button.SetStateRect(i, i * 10, 0, i * 10 + 10, 10);
        button.SetChecked(c.checked);
        button.SetHoverDisabled(c.hoverDisabled);
        // Press and hover are set through the events and without an Update in between, since an
        // Update would clear the hover before the image is chosen.
        if (c.pressed) button.OnPress(1, 1);
        if (c.hover) button.OnHover(1, 1, 0);
        EXPECT_EQ(button.CurrentStateRect().left, c.expected * 10)
            << "checked " << int(c.checked) << " pressed " << int(c.pressed) << " hover " << int(c.hover)
            << " hover disabled " << int(c.hoverDisabled);
    }
}

// Tries the first index past the end and the one before the start. Both calls pass 3 as the right
// edge while a new button's rectangles have 0 there, so an index clamped or wrapped into the range
// would show up.
TEST(IfaceGfxButtonState, AnIndexOutsideTheThreeStatesIsIgnored) {
    const RECT r = Rect(0, 0, 10, 10);
    IFACEGFXBUTTON2 button(nullptr, &r, nullptr, nullptr);
    button.SetStateRect(3, 1, 2, 3, 4);
    button.SetStateRect(-1, 1, 2, 3, 4);
    for (const RECT& s : button.GetImage().stateRects) EXPECT_EQ(s.right, 0);
}

// --- texture references

class IfaceGfxButtonTexture : public ::testing::Test {
protected:
    IfaceGfxButtonTexture() {
        // With no search folders and the base folder in the test's own directory, the relative
        // names given to AddFile below lead to the pictures written by SetUp.
        SetSearchFolders({});
        SetBaseFolder(logs.path().string());
        context.engineManager = &manager;
        context.effectsOn = 1;
    }
    void SetUp() override {
        ASSERT_TRUE(manager.OpenFileSystem());
        Picture("gfx/button.bmp", 8, 8);
        Picture("gfx/base.bmp", 4, 4);
        textures = std::make_unique<TEXTURERSCMGR>(&context);
        // Group 3 gets id 7 and id 0. Id 0 is the one served when another id of the group is
        // unknown, so leaving it out would turn the fallback test into a failed lookup.
        textures->AddFile(".\\gfx\\button.bmp", 7, 3);
        textures->AddFile(".\\gfx\\base.bmp", 0, 3);
        context.textureManager = textures.get();
        SetIFACEContext(&context);
    }
    void TearDown() override {
        // The buttons are locals of the test bodies, so their destructors have given back their
        // textures before the context and the manager are taken away here.
        SetIFACEContext(nullptr);
        context.textureManager = nullptr;
    }
    void Picture(const std::string& relative, int w, int h) {
        std::filesystem::create_directories((logs.path() / relative).parent_path());
        testfiles::WriteFile(logs.path() / relative, testfiles::GreyBmp(w, h, 128));
    }
    // Gives -1 for a pair the manager does not know, which keeps a missing entry apart from a
    // known texture with no holder, whose count is 0.
    int Refs(WORD id, WORD group) const {
        const RSCENTRY* entry = textures->FindEntry(id, group);
        return entry ? entry->refCount : -1;
    }

    // Built before the constructor's body changes the search and base folders, and destroyed after
    // the members below it.
    testfiles::SavedFolders saved;
    testfiles::LogFolder logs;
    testsupport::RecordingDriver driver;
    // Holds a pointer to the driver, so the driver has to stay declared above it: members are
    // destroyed from the last to the first.
    testsupport::TestGenMgr manager{&driver};
    HOSTCONTEXT context{};
    std::unique_ptr<TEXTURERSCMGR> textures;
    const RECT rect = Rect(0, 0, 10, 10);
};

// The count of id 7 goes 0, 1, 1, 0 and that of id 0 goes 0, 1, 0. The inner block ends the
// button's life before the last check, so that the destructor's share can be seen.
TEST_F(IfaceGfxButtonTexture, ATextureIsHeldOnceAndGivenBackWhenReplacedOrDestroyed) {
    {
        IFACEGFXBUTTON2 button(nullptr, &rect, nullptr, nullptr);
        button.SetTexture(7, 3);
        ASSERT_NE(button.GetImage().bitmap, nullptr);
        EXPECT_EQ(button.GetImage().textureId, 7);
        EXPECT_EQ(Refs(7, 3), 1);
        // Counting the same pair twice would leave id 7 at 1 after the exchange below, because the
        // button gives back one reference when it changes its texture.
        button.SetTexture(7, 3);
        EXPECT_EQ(Refs(7, 3), 1) << "the same pair fetches nothing";
        button.SetTexture(0, 3);
        EXPECT_EQ(Refs(7, 3), 0);
        EXPECT_EQ(Refs(0, 3), 1);
    }
    EXPECT_EQ(Refs(0, 3), 0) << "the destructor gives it back";
}

// Two things are remembered apart: the pair asked for, (99, 3), and the entry whose count went up,
// (0, 3). Giving back by the pair asked for would miss the entry and leave id 0 counted after the
// handle has moved on.
TEST_F(IfaceGfxButtonTexture, AnUnknownIdServedFromIdZeroGivesBackIdZero) {
    {
        IFACERESIZEBUTTON handle(nullptr, &rect, nullptr, nullptr);
        handle.SetTexture(99, 3);
        ASSERT_NE(handle.GetImage().bitmap, nullptr);
        EXPECT_EQ(handle.GetImage().textureId, 99) << "found (from id 0): the pair asked for is kept";
        EXPECT_EQ(Refs(0, 3), 1);
        handle.SetTexture(7, 3);
        EXPECT_EQ(Refs(0, 3), 0) << "what was counted goes back, not the id asked for";
        EXPECT_EQ(Refs(7, 3), 1);
    }
    EXPECT_EQ(Refs(7, 3), 0);
}

TEST_F(IfaceGfxButtonTexture, ATextureNotFoundLeavesNoBitmapAndTheOldPair) {
    IFACEGFXBUTTON2 button(nullptr, &rect, nullptr, nullptr);
    button.SetTexture(7, 3);
    // The old texture is given back although the new one is not found, so the button ends with no
    // bitmap while its id and group still read 7 and 3. Whether there is something to draw follows
    // from the bitmap, not from the id.
    button.SetTexture(5, 9);  // a group without even an id 0
    EXPECT_EQ(button.GetImage().bitmap, nullptr);
    EXPECT_EQ(Refs(7, 3), 0);
    EXPECT_EQ(button.GetImage().textureId, 7);
    EXPECT_EQ(button.GetImage().textureGroup, 3);
    EXPECT_TRUE(button.Draw(0.0f)) << "no bitmap: nothing drawn, no failure";
}

// --- resize handle and header bar

TEST_F(IfaceButton, TheResizeHandleKeepsTheLastAcceptedPointAfterARefusedDrag) {
    ifacebuttonstest_Owner owner;
    IFACERESIZEBUTTON handle(nullptr, &rect, &owner, &owner);
    owner.first = &handle;
    // One answer for each of the three drags below. The points run (100, 100), (110, 105), still
    // (110, 105), then (120, 112), so the third report is 10,7. Had the refused drag moved the
    // point, it would be 5,2 and the owner would lose the 5,5 it had turned down.
    owner.accepts = {true, false, true};
    handle.OnPress(100, 100);
    handle.OnDragMove(110, 105);  // accepted
    handle.OnDragMove(115, 110);  // refused: the point stays at (110, 105)
    handle.OnDragMove(120, 112);  // reports the whole movement since (110, 105)
    EXPECT_EQ(owner.heard, (std::vector<std::string>{"first drag 10,5", "first drag 5,5", "first drag 10,7"}));
    EXPECT_EQ(handle.GetLastX(), 120);
    EXPECT_EQ(handle.GetLastY(), 112);
    owner.heard.clear();
    handle.OnHover(1, 1, 1);
    handle.OnRelease(120, 112);
    // The owner is both listener and notifier here, and a plain button would have reported to
    // both. The handle still drops its pressed state on the release.
    EXPECT_EQ(owner.heard, std::vector<std::string>{}) << "no click and no hover report";
    EXPECT_EQ(handle.IsPressed(), 0);
}

TEST_F(IfaceButton, TheResizeHandleTakesTheHudsDragUntilTheDrop) {
    IFACERESIZEBUTTON handle(nullptr, &rect, nullptr, nullptr);
    HUDDRAGDATA drag;
    // The drag starts at this point, and neither the second BeginDrag nor the Drop at (50, 50)
    // moves it, so GetLastX still gives 30 at the end.
    EXPECT_TRUE(handle.BeginDrag(30, 40, &drag));
    EXPECT_EQ(handle.IsDragging(), 1);
    EXPECT_TRUE(handle.BeginDrag(99, 99, &drag)) << "already dragging";
    EXPECT_EQ(handle.GetLastX(), 30) << "a second start keeps the first point";
    EXPECT_TRUE(handle.Drop(50, 50, &drag));
    EXPECT_EQ(handle.IsDragging(), 0);
    handle.OnDragMove(60, 60);  // without a listener nothing is reported or moved
    EXPECT_EQ(handle.GetLastX(), 30);
}

class ifacebuttonstest_Popup : public IFACEHEADERBARLISTENER {
public:
    // Gives no answer back, unlike the resize handle's drag report, so the bar moves its last
    // point on after each report.
    void OnHeaderBarDrag(std::int32_t dx, std::int32_t dy) override { moves.push_back({dx, dy}); }
    std::vector<std::pair<int, int>> moves;
};

// From the press at (50, 50) the reports are 53 - 50, 48 - 50 = (3, -2), then 60 - 53, 60 - 48 =
// (7, 12). A repeated point is reported as (0, 0) rather than left out, so a listener has to
// accept an empty movement.
TEST(IfaceHeaderBar, ItReportsTheMovementSinceTheLastPointOnlyWhileDragging) {
    ifacebuttonstest_Popup popup;
    const RECT r = Rect(0, 0, 200, 16);
    IFACEHEADERBAR bar(nullptr, &r, &popup);
    bar.OnDragMove(10, 10);  // not pressed: nothing
    bar.OnPress(50, 50);
    bar.OnDragMove(53, 48);
    bar.OnDragMove(60, 60);
    bar.OnDragMove(60, 60);
    bar.OnRelease(60, 60);
    bar.OnDragMove(70, 70);
    EXPECT_EQ(popup.moves, (std::vector<std::pair<int, int>>{{3, -2}, {7, 12}, {0, 0}}));
    EXPECT_EQ(bar.IsDragging(), 0);
    EXPECT_EQ(GetFocusedControl(), nullptr) << "the release takes no focus";
}

// --- caption text

TEST(IfaceCaption, SetTextWithTheSameTextKeepsTheOldFont) {
    // The fonts have no bitmaps or manager behind them; the test compares their pointers and
    // measures or draws nothing.
    auto a = std::make_shared<IFACEFont>("A", 10, 10, nullptr, nullptr, nullptr, nullptr);
    auto b = std::make_shared<IFACEFont>("B", 10, 10, nullptr, nullptr, nullptr, nullptr);
    IFACETEXTBUTTONTEXT caption;
    EXPECT_EQ(caption.GetText(), nullptr);
    caption.SetText("Close", a);
    caption.SetText("Close", b);
    // A caller who wants the same words in another font has to change the text in between, for
    // example by setting it to null first, which drops both text and font.
    EXPECT_EQ(caption.GetFont(), a) << "the same text changes nothing, the font included";
    caption.SetText("Open", nullptr);
    EXPECT_STREQ(caption.GetText(), "Open");
    EXPECT_EQ(caption.GetFont(), a) << "no font given: the font stays";
    caption.SetText("A much longer caption than before", b);
    EXPECT_STREQ(caption.GetText(), "A much longer caption than before");
    EXPECT_EQ(caption.GetFont(), b);
    caption.SetText(nullptr, a);
    EXPECT_EQ(caption.GetText(), nullptr);
    EXPECT_EQ(caption.GetFont(), nullptr) << "no text drops the font too";
}

TEST(IfaceCaption, TheIntensityFollowsActiveAndHover) {
    IFACETEXTBUTTONTEXT caption;
    EXPECT_FLOAT_EQ(caption.IntensityFor(0, 0), 1.0f) << "1.0 until SetColor";
    // The order is active, inactive, hovered. The third value applies to an active caption alone.
    caption.SetColor(0.5f, -1.0f, 1.5f);
    EXPECT_FLOAT_EQ(caption.IntensityFor(1, 0), 0.5f);
    EXPECT_FLOAT_EQ(caption.IntensityFor(1, 1), 1.5f);
    // The negative value comes back as it is, not raised to 0. Drawing takes it as a sign to show
    // no caption, as the drawing test below checks.
    EXPECT_FLOAT_EQ(caption.IntensityFor(0, 1), -1.0f) << "inactive: hover does not count";
}

// --- on the real device

class IfaceButtonDraw : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string error = gui.Start();
        ASSERT_TRUE(error.empty()) << error;
        font.emplace(&*gui.screen.manager, 24);
        ASSERT_TRUE(font->Ok()) << "the fixed-width test font";
    }
    void TearDown() override {
        // One of the tests makes this font the global default. It is cleared before the font goes,
        // and the font goes before the screen it was built on.
        SetIFACEDefaultFont(nullptr);
        font.reset();
        gui.Stop();
    }
    // Draws one object as the whole content of a frame; the tests read the pixels after EndFrame.
    // A failed BeginFrame leaves this helper but not the calling test, which then goes on to its
    // own checks.
    void Frame(IFACEOBJECT& object) {
        ASSERT_TRUE(gui.BeginFrame());
        EXPECT_TRUE(object.Draw(0.0f));
        gui.EndFrame();
    }
    // The brightest value of each channel over a rectangle.
    static Rgb Brightest(int left, int top, int right, int bottom) {
        // The maximum is taken per channel, so the three values may come from different pixels.
        // Over a black background the smoothed edges of the glyphs are darker than their inside,
        // and the maxima give the full text colour.
        Rgb max{0, 0, 0};
        for (std::uint32_t p : testsupport::ReadFramePixels(left, top, right - left, bottom - top)) {
            max.r = std::max(max.r, int((p >> 16) & 0xFF));
            max.g = std::max(max.g, int((p >> 8) & 0xFF));
            max.b = std::max(max.b, int(p & 0xFF));
        }
        return max;
    }

    testfiles::GameLogFolder logs;
    GuiScreen gui;
    std::optional<testsupport::TestFont> font;
};

// The colour (200, 120, 40) times 0.5 is (100, 60, 20). Times 1.5 it would be (300, 180, 60); the
// red is cut to 255 while the other channels keep their values, so a bright caption can shift in
// hue.
TEST_F(IfaceButtonDraw, TheCaptionIsCentredInTheTextColourTimesItsIntensity) {
    gui.colors.DefaultText = IFACECOLOR{{200.0f, 120.0f, 40.0f, 255.0f}};
    const RECT windowRect = Rect(100, 100, 700, 500), buttonRect = Rect(50, 40, 350, 100);
    IFACEOBJECT window(nullptr, &windowRect);
    IFACETEXTBUTTON button(&window, &buttonRect, nullptr, nullptr);  // (150, 140) - (450, 200)
    button.SetText("HHHH", font->Font());

    struct Case {
        const char* what;
        BYTE active, hover;
        float normal, inactive, hovered;
        bool shown;
        Rgb colour;
    } cases[] = {
        {"never made active: the inactive intensity, 1.0", 0, 0, 1.0f, 1.0f, 1.0f, true, {200, 120, 40}},
        {"active", 1, 0, 0.5f, -1.0f, 1.5f, true, {100, 60, 20}},
        {"active and hovered, clamped at 255", 1, 1, 0.5f, -1.0f, 1.5f, true, {255, 180, 60}},
        {"inactive with a negative intensity", 0, 0, 0.5f, -1.0f, 1.5f, false, {0, 0, 0}},
        {"inactive, hovered, negative", 0, 1, 0.5f, -1.0f, 1.5f, false, {0, 0, 0}},
    };
    for (const Case& c : cases) {
        button.SetActive(c.active);
        button.SetColor(c.normal, c.inactive, c.hovered);
        // Clears the hover left by the row before. The order has to be Update, then OnHover, then
        // the frame; an Update after the event would wipe it out before drawing.
        button.Update(0.0f);
        if (c.hover) button.OnHover(200, 150, 0);
        Frame(button);
        const Rgb got = Brightest(150, 140, 450, 200);
        EXPECT_TRUE(GuiScreen::Near(got, c.colour)) << c.what << ": " << got;
        if (!c.shown) continue;
        // Centred: the glyphs lie inside the text's measured extent around the middle
        // (a pixel of filtering either way).
        const int textWidth = font->TextWidth("HHHH");
        ASSERT_EQ(textWidth, 4 * font->CharWidth());
        // The button is 300 wide from x = 150 and 60 high from y = 140. A text 80 wide, for
        // instance, would start at 150 + 110 = 260. Vertically the text sits two pixels above the
        // exact middle, hence the - 2 below.
        const int left = 150 + (300 - textWidth) / 2;
        const int top = 140 + (60 - font->LineHeight()) / 2 - 2;
        // Searches a larger area than the button, so that glyphs drawn outside it widen the box
        // and fail the bounds below.
        const GuiScreen::Box box = GuiScreen::BrightBox(100, 100, 700, 300, 10);
        EXPECT_GE(box.left, left - 1) << c.what;
        EXPECT_LE(box.right, left + textWidth + 1) << c.what;
        EXPECT_GE(box.top, top - 1) << c.what;
        EXPECT_LE(box.bottom, top + font->LineHeight() + 1) << c.what;
        // A few stray pixels near the middle would satisfy the four bounds above; the box also has
        // to span more than half of the text.
        EXPECT_GT(box.right - box.left, textWidth / 2) << c.what;
    }
}

TEST_F(IfaceButtonDraw, ACaptionWithoutAFontOfItsOwnUsesTheCurrentGuiFontOrNone) {
    const RECT r = Rect(100, 100, 400, 160);
    IFACETEXTBUTTON button(nullptr, &r, nullptr, nullptr);
    button.SetText("HHHH", nullptr);
    Frame(button);
    // A left edge of -1 means that BrightBox found nothing lit on the whole screen.
    EXPECT_EQ(GuiScreen::BrightBox(0, 0, 800, 600, 10).left, -1) << "no font anywhere: no caption";
    // Set after the caption got its text, and still used: the font is looked up when the caption
    // is drawn, not when SetText is called.
    SetIFACEDefaultFont(font->Font());
    Frame(button);
    const GuiScreen::Box box = GuiScreen::BrightBox(0, 0, 800, 600, 10);
    EXPECT_GE(box.left, 100);
    EXPECT_LE(box.right, 400);
    EXPECT_GE(box.top, 100 - 2);
    EXPECT_LE(box.bottom, 160);
}

TEST_F(IfaceButtonDraw, TheBitmapButtonDrawsItsStateImageAtItsPlacePlusTheOffset) {
    // A sheet of three state cells, 32 x 16 each: normal red, hover green, pressed blue.
    const Rgb red{200, 0, 0}, green{0, 200, 0}, blue{0, 0, 200}, black{0, 0, 0};
    // Quadrants lays out red and green; the third cell is painted blue by hand below, because the
    // pressed state needs a colour of its own.
    kvBitmap* sheet = gui.InEngine(testsupport::Quadrants(96, 16, 32, 16, {red, green, red, green}));
    ASSERT_NE(sheet, nullptr);
    {
        kvBitmap* lock = nullptr;
        ASSERT_TRUE(kvBitmap_LockForWrite(sheet, &lock, 0, 0));
        auto* bits = static_cast<std::uint32_t*>(kvBitmap_GetBits(lock));
        // The stride is used as a count of pixels here, since bits points to 32-bit values.
        // 0xFF0000C8 is opaque with a blue of 200, the same as the blue constant above.
        for (int y = 0; y < 16; ++y)
            for (int x = 64; x < 96; ++x) bits[y * lock->Info.Stride + x] = 0xFF0000C8u;
        kvBitmap_UnLock(lock);
    }
    struct Button : IFACEGFXBUTTON2 {
        using IFACEGFXBUTTON2::IFACEGFXBUTTON2;
        void Use(kvBitmap* b) { image.bitmap = b; }  // as the texture manager would give it
        // The sheet did not come from the texture manager, so the pointer is taken out before the
        // base destructor runs and gives back what the button holds.
        ~Button() override { image.bitmap = nullptr; }
    };
    const RECT windowRect = Rect(200, 100, 600, 400), buttonRect = Rect(20, 30, 120, 60);
    IFACEOBJECT window(nullptr, &windowRect);
    Button button(&window, &buttonRect, nullptr, nullptr);  // at (220, 130)
    button.Use(sheet);
    for (int i = 0; i < 3; ++i) button.SetStateRect(i, 32 * i, 0, 32 * i + 32, 16);
    button.SetImageOffset(4, 2);  // the image at (224, 132), 32 x 16

    struct Case {
        const char* what;
        BYTE checked, pressed, hover, hidden;
        Rgb colour;
    } cases[] = {
        {"normal", 0, 0, 0, 0, red},
        {"hovered", 0, 0, 1, 0, green},
        {"pressed", 0, 1, 0, 0, blue},
        {"checked", 1, 0, 0, 0, blue},
        {"checked and hovered", 1, 0, 1, 0, green},
        {"hidden", 0, 0, 0, 1, black},
    };
    for (const Case& c : cases) {
        button.SetChecked(c.checked);
        button.SetHidden(c.hidden);
        // Bitmap buttons clear just the press here and keep the hover, so the Update that follows
        // is needed as well to bring the button back to rest between two rows.
        button.OnOwnerOpened();
        button.Update(0.0f);
        if (c.pressed) button.OnPress(1, 1);
        if (c.hover) button.OnHover(1, 1, 0);
        Frame(button);
        // These two points lie near opposite corners of the 32 x 16 image at (224, 132). The next
        // two lie inside the button but outside the image: x = 258 is just past the image's right
        // edge, so it is not stretched to the button's width of 100, and (221, 131) lies before
        // the offset.
        EXPECT_TRUE(GuiScreen::Near(GuiScreen::PixelAt(224 + 2, 132 + 2), c.colour)) << c.what;
        EXPECT_TRUE(GuiScreen::Near(GuiScreen::PixelAt(224 + 29, 132 + 13), c.colour)) << c.what;
        EXPECT_TRUE(GuiScreen::Near(GuiScreen::PixelAt(224 + 34, 132 + 8), black)) << c.what << ": the source's width";
        EXPECT_TRUE(GuiScreen::Near(GuiScreen::PixelAt(221, 131), black)) << c.what << ": the offset";
        button.OnRelease(1, 1);
    }

    // Tinted with the colour set's button colour, not its default colour.
    gui.colors.DefaultButton = IFACECOLOR{{255.0f, 255.0f, 128.0f, 255.0f}};
    // Black, so a button tinted with the wrong entry of the colour set would come out black
    // instead of blue.
    gui.colors.Default = IFACECOLOR{{0.0f, 0.0f, 0.0f, 255.0f}};
    button.SetChecked(0);
    button.SetHidden(0);
    button.Update(0.0f);
    // The normal state now shows the blue cell, because the button colour lowers just the blue
    // channel: 200 * 128 / 255 is about 100. On the red cell the tint could not be seen.
    button.SetStateRect(0, 64, 0, 96, 16);  // the blue cell
    Frame(button);
    const Rgb tinted = GuiScreen::PixelAt(230, 138);
    EXPECT_TRUE(GuiScreen::Near(tinted, {0, 0, 100})) << tinted;
}

TEST_F(IfaceButtonDraw, TheCaptionedBitmapButtonDrawsItsCaptionEvenWithTheImageHidden) {
    kvBitmap* white = gui.InEngine(testsupport::Filled(32, 32, {255, 255, 255}));
    struct Button : IFACEGFXBUTTON3 {
        using IFACEGFXBUTTON3::IFACEGFXBUTTON3;
        void Use(kvBitmap* b) { image.bitmap = b; }
        // Clears the borrowed bitmap before the base destructor runs, as the button in the test
        // above does.
        ~Button() override { image.bitmap = nullptr; }
    };
    gui.colors.DefaultButton = IFACECOLOR{{0.0f, 0.0f, 120.0f, 255.0f}};
    gui.colors.DefaultText = IFACECOLOR{{250.0f, 250.0f, 0.0f, 255.0f}};
    const RECT r = Rect(100, 100, 400, 160);
    Button button(nullptr, &r, nullptr, nullptr);
    button.Use(white);
    // Only the normal state gets a rectangle, which is enough because the button is neither
    // pressed, hovered nor checked here.
    button.SetStateRect(0, 0, 0, 32, 32);
    button.SetText("HHHH", font->Font());
    Frame(button);
    // A point close to the corner, clear of the centred caption. The white image takes on the
    // button colour unchanged, while the caption has the text colour, so the two can be told
    // apart.
    EXPECT_TRUE(GuiScreen::Near(GuiScreen::PixelAt(102, 102), {0, 0, 120})) << "the image";
    EXPECT_GT(GuiScreen::CountNear(100, 100, 400, 160, {250, 250, 0}), 20) << "the caption over it";
    // Hiding affects the image alone; whoever wants the whole button gone has to take away the
    // caption too.
    button.SetHidden(1);
    Frame(button);
    EXPECT_TRUE(GuiScreen::Near(GuiScreen::PixelAt(102, 102), {0, 0, 0})) << "no image";
    EXPECT_GT(GuiScreen::CountNear(100, 100, 400, 160, {250, 250, 0}), 20) << "the caption stays";
}

}  // namespace ifacebuttonstest
