// Windows and popups: layout sections read and written through the real profile calls
// in a folder of the test's own, the popup clamp, the open state word, the close and
// help buttons against a recording HUD root, and the skin handles against a recording
// texture manager.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "definitions/textrscmgr.h"
#include "definitions/texturerscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "host/configmanager.h"
#include "host/hostcontext.h"
#include "iface/ifacecontrol.h"
#include "iface/ifacewindow.h"
#include "platform/win32/profile.h"
#include "tests/support/tempfolder.h"

namespace {

// The leading dot matters: the Windows profile calls look for a bare file name in the Windows
// directory, whereas this path follows the current directory, which the fixture points at its own
// folder.
constexpr const char* kLayout = ".\\ini\\iface.ini";

// The HUD root's side of the window operations, in the order they came.
class RecordingRoot : public IFACEWINDOWROOT {
public:
    void BringToFront(IFACEWINDOW* window) override { calls.push_back({"front", window}); }
    void SendToBack(IFACEWINDOW* window) override { calls.push_back({"back", window}); }
    // The size is in bytes and the data is copied during the call, so the record stays valid once
    // the sender's variable is gone.
    bool HandleMessage(std::uint32_t id, std::int32_t size, void* data) override {
        messages.push_back({id, std::vector<std::uint8_t>(static_cast<std::uint8_t*>(data),
                                                          static_cast<std::uint8_t*>(data) + size)});
        return true;
    }
    std::vector<std::pair<std::string, IFACEWINDOW*>> calls;
    std::vector<std::pair<std::uint32_t, std::vector<std::uint8_t>>> messages;
};

// Counts what the windows tell their children.
class CountingChild : public IFACEOBJECT {
public:
    // The death counter belongs to the test and not to the child, because it is read after the
    // child has been deleted.
    CountingChild(IFACEOBJECT* parent, const RECT* rect, int* deaths = nullptr) : IFACEOBJECT(parent, rect), deaths(deaths) {}
    ~CountingChild() override {
        if (deaths) ++*deaths;
    }
    bool OnOwnerOpened() override {
        ++opened;
        return true;
    }
    bool OnOwnerClosed() override {
        ++closed;
        return true;
    }
    int opened = 0, closed = 0;
    int* deaths;
};

// Gives each test a screen of 1024 by 768, a recording root and an empty folder as the current
// directory. The screen size and the root are globals, so whatever is replaced here has to be put
// back.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedWidth = ScreenWidth;
        savedHeight = ScreenHeight;
        ScreenWidth = 1024;
        ScreenHeight = 768;
        SetIFACEWindowRoot(&root);
        // The folder has to exist before a layout file can be written into it.
        std::filesystem::create_directories(dir_ / "ini");
    }
    void TearDown() override {
        // The root is a member of the fixture, so the global pointer to it is cleared before it is
        // destroyed.
        SetIFACEWindowRoot(nullptr);
        ScreenWidth = savedWidth;
        ScreenHeight = savedHeight;
    }
    void WriteLayout(const std::string& text) { testfiles::WriteFile(dir_ / "ini/iface.ini", text); }

    // Declared before work_, which is initialised from its path. Members are destroyed in reverse
    // order, so work_ also goes first and the folder is removed last.
    testfiles::TempFolder dir_;
    testfiles::WorkingFolder work_{dir_.path()};
    RecordingRoot root;
    std::int32_t savedWidth = 0, savedHeight = 0;
};

RECT Rect(std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom) {
    return RECT{left, top, right, bottom};
}

// ---- layout sections

TEST_F(WindowTest, LayoutSectionsAreReadAsTheirRulesSay) {
    // X and Y must both be present and readable, or the place and the state stay as they were;
    // 9999 counts as not stored. The new state takes bits 0 to 30 from the file and bit 31 from
    // the window: State=1 read into 0x80000000 gives 0x80000001. A popup then opens if bit 0 is
    // set and bit 31 is not, while a plain window is open in any case.
    const struct Case {
        const char* what;
        const char* section;  // the [test] section's lines
        std::uint32_t stateBefore;
        bool popup;
        std::int32_t x, y;
        std::uint32_t state;
        bool open;
    } cases[] = {
        {"Y missing changes nothing, not even the state", "X=300\nState=0\n", 5, true, 40, 50, 5, false},
        {"X missing", "Y=300\nState=1\n", 0, true, 40, 50, 0, false},
        {"letters for X read as missing", "X=abc\nY=20\nState=1\n", 0, true, 40, 50, 0, false},
        {"X of 9999 keeps the place", "X=9999\nY=20\nState=1\n", 0, true, 40, 50, 0, false},
        {"a plain window moves, the state taken", "X=30\nY=40\nState=6\n", 0, false, 30, 40, 6, true},
        {"bit 31 of the file is never taken", "X=30\nY=40\nState=4294967295\n", 0, false, 30, 40, 0x7FFFFFFF,
         true},
        {"bit 31 of the window is kept", "X=30\nY=40\nState=0\n", 0x80000000u, false, 30, 40, 0x80000000u, true},
        {"a stored open state opens a popup", "X=30\nY=40\nState=1\n", 0, true, 30, 40, 1, true},
        {"bit 31 keeps a popup closed", "X=30\nY=40\nState=1\n", 0x80000000u, true, 30, 40, 0x80000001u, false},
        {"a popup is clamped into the screen", "X=-20\nY=5000\nState=0\n", 0, true, 0, 768 - 60, 0, false},
        {"positions at the ends of 32 bits", "X=2147483647\nY=-2147483648\nState=0\n", 0, true, 1024 - 100, 0, 0,
         false},
        {"a state of letters is 0", "X=1\nY=2\nState=open\n", 3, false, 1, 2, 0, true},
        {"a negative state keeps its low bits", "X=1\nY=2\nState=-1\n", 0, false, 1, 2, 0x7FFFFFFF, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The section before it holds a valid place of 1, 1. Reading from the wrong section would
        // move the window there.
        WriteLayout(std::string("[other]\nX=1\nY=1\n[test]\n") + c.section);
        // 100 by 60 pixels, which is where the clamped ends 1024 - 100 and 768 - 60 in the table
        // come from.
        const RECT place = Rect(40, 50, 140, 110);
        std::unique_ptr<IFACEWINDOW> window;
        if (c.popup)
            window = std::make_unique<IFACEPOPUPWINDOW>(nullptr, &place, "test");
        else
            window = std::make_unique<IFACEWINDOW>(nullptr, &place, "test");
        window->SetState(c.stateBefore);
        // The result is true even when the section was ignored, so it cannot be used to tell
        // whether the window moved.
        EXPECT_TRUE(window->LoadLayoutIni(kLayout));
        EXPECT_EQ(window->GetX(), c.x);
        EXPECT_EQ(window->GetY(), c.y);
        EXPECT_EQ(window->GetState(), c.state);
        EXPECT_EQ(window->IsOpen(), c.open);
    }
}

// A missing name is the one case that returns false. A missing section or a missing file returns
// true and simply leaves the place and the closed state alone.
TEST_F(WindowTest, AWindowWithoutANameOrASectionKeepsItsPlace) {
    WriteLayout("[test]\nX=30\nY=40\nState=1\n");
    const RECT place = Rect(40, 50, 140, 110);
    IFACEPOPUPWINDOW unnamed(nullptr, &place, nullptr);
    EXPECT_FALSE(unnamed.LoadLayoutIni(kLayout));
    EXPECT_EQ(unnamed.GetX(), 40);
    IFACEPOPUPWINDOW other(nullptr, &place, "nosuch");
    EXPECT_TRUE(other.LoadLayoutIni(kLayout));
    EXPECT_EQ(other.GetX(), 40);
    EXPECT_FALSE(other.IsOpen());
    IFACEPOPUPWINDOW noFile(nullptr, &place, "test");
    EXPECT_TRUE(noFile.LoadLayoutIni(".\\ini\\missing.ini"));
    EXPECT_EQ(noFile.GetY(), 50);
}

TEST_F(WindowTest, SavedLayoutHoldsStateXAndYInThatOrderAndReadsBack) {
    WriteLayout("[menu]\nX=1\nY=2\n[kept]\nState=7\nX=1\nY=2\n");
    const RECT place = Rect(-5, 60, 95, 120);
    IFACEWINDOW window(nullptr, &place, "kept");
    // Bit 31 and bit 2. Saving adds bit 0 because a plain window is open, so 0x80000004 becomes
    // 0x80000005, which is 2147483653 in the file.
    window.SetState(0x80000004u);
    window.SaveLayoutIni(kLayout, true);

    // Written as text in their order, the state unsigned.
    const std::string bytes = testfiles::ReadFile(dir_ / "ini/iface.ini");
    const auto state = bytes.find("State=2147483653");
    const auto x = bytes.find("X=-5", bytes.find("[kept]"));
    const auto y = bytes.find("Y=60", bytes.find("[kept]"));
    ASSERT_NE(state, std::string::npos) << bytes;
    ASSERT_NE(x, std::string::npos) << bytes;
    ASSERT_NE(y, std::string::npos) << bytes;
    EXPECT_LT(state, x);
    EXPECT_LT(x, y);
    EXPECT_NE(bytes.find("[menu]"), std::string::npos) << "the other sections stay";

    char text[32] = {};
    // Read as text to show that the number is stored unsigned. Written as a signed value it would
    // be -2147483643.
    GetPrivateProfileStringA("kept", "State", "", text, sizeof text, kLayout);
    EXPECT_STREQ(text, "2147483653");  // bit 0 set: the window is open
    // The profile call returns an unsigned number, so the cast is needed to get -5 back.
    EXPECT_EQ(static_cast<std::int32_t>(GetPrivateProfileIntA("kept", "X", 0, kLayout)), -5);
    EXPECT_EQ(GetPrivateProfileIntA("kept", "Y", 0, kLayout), 60u);

    // Read back by a new window: the place, the free bits; bit 31 the new window's own.
    const RECT other = Rect(0, 0, 10, 10);
    IFACEWINDOW again(nullptr, &other, "kept");
    ASSERT_TRUE(again.LoadLayoutIni(kLayout));
    EXPECT_EQ(again.GetX(), -5);
    EXPECT_EQ(again.GetY(), 60);
    // 0x80000005 without bit 31 is 5: that bit comes from the reading window, and a new one has it
    // clear.
    EXPECT_EQ(again.GetState(), 5u);

    // keep false: only the top bit and the open bit remain.
    window.SetState(0x80000006u);
    window.SaveLayoutIni(kLayout, false);
    EXPECT_EQ(GetPrivateProfileIntA("kept", "State", 0, kLayout), 0x80000001u);
}

// Without a name there is no section to write to, so not even an empty file is created.
TEST_F(WindowTest, AnUnnamedWindowWritesNothing) {
    const RECT place = Rect(0, 0, 10, 10);
    IFACEWINDOW window(nullptr, &place, nullptr);
    window.SaveLayoutIni(kLayout, true);
    EXPECT_FALSE(std::filesystem::exists(dir_ / "ini/iface.ini"));
}

// With keep true, bit 0 can be set but is never cleared and the other bits stay. With keep false,
// just bit 31 survives and bit 0 becomes the open flag. For the closed popup 0x80000003 turns into
// 0x80000000, and after Open it turns into 0x80000001.
TEST_F(WindowTest, StoredOpenStateFollowsKeepAndTheOpenFlag) {
    const RECT place = Rect(0, 0, 10, 10);
    IFACEPOPUPWINDOW popup(nullptr, &place, "p");
    ASSERT_FALSE(popup.IsOpen());
    popup.SetState(0x00010001u);
    popup.StoreOpenState(true);
    EXPECT_EQ(popup.GetState(), 0x00010001u) << "keep never clears bit 0";
    popup.StoreOpenState(false);
    EXPECT_EQ(popup.GetState(), 0u);
    popup.SetState(0x80000003u);
    popup.StoreOpenState(false);
    EXPECT_EQ(popup.GetState(), 0x80000000u);
    popup.Open();
    popup.StoreOpenState(false);
    EXPECT_EQ(popup.GetState(), 0x80000001u);
    // The argument is a mask, not a bit number: 1 asks for bit 0, and 2 asks for bit 1, which the
    // store just cleared.
    EXPECT_TRUE(popup.TestState(1));
    EXPECT_FALSE(popup.TestState(2));

    // The round the HUD makes when it leaves and enters the cursor mode.
    popup.SetState(0);
    // Storing comes before closing: it puts the open flag into bit 0, and Close then clears the
    // flag without touching the state. ApplyOpenState reads bit 0 and opens the popup again. In
    // the other order a closed popup would be stored and would stay closed.
    popup.StoreOpenState(false);
    popup.Close();
    EXPECT_FALSE(popup.IsOpen());
    popup.ApplyOpenState();
    EXPECT_TRUE(popup.IsOpen());
    popup.SetState(0x80000001u);
    popup.Close();
    popup.ApplyOpenState();
    EXPECT_FALSE(popup.IsOpen()) << "bit 31: never reopened";
}

// ---- open, close and children

TEST_F(WindowTest, PlainWindowTellsItsChildrenButKeepsItsFlag) {
    const RECT place = Rect(0, 0, 100, 100);
    int deaths = 0;
    {
        IFACEWINDOW window(nullptr, &place, nullptr);
        const RECT inside = Rect(10, 10, 20, 20);
        // Added children belong to the window, which deletes them. The test keeps plain pointers
        // and must not delete them itself. The inner scope ends the window's life, so the deaths
        // can be counted after it.
        auto* a = new CountingChild(&window, &inside, &deaths);
        auto* b = new CountingChild(&window, &inside, &deaths);
        window.AddChild(a);
        window.AddChild(b);
        EXPECT_TRUE(window.IsOpen());
        EXPECT_TRUE(window.Close());
        // Opening and closing a plain window passes the event on to its children, but its own flag
        // does not change. A popup changes both.
        EXPECT_TRUE(window.IsOpen()) << "a plain window stays open";
        EXPECT_EQ(a->closed, 1);
        EXPECT_EQ(b->closed, 1);
        window.Open();
        EXPECT_EQ(a->opened, 1);
        EXPECT_EQ(b->opened, 1);
        EXPECT_FALSE(window.CanActivate());
        EXPECT_FALSE(window.KeepsColors());
        EXPECT_TRUE(window.AcceptsMouse());
        window.SetMouseTransparent(1);
        EXPECT_FALSE(window.AcceptsMouse());
    }
    EXPECT_EQ(deaths, 2) << "the window deletes its children";
}

// Child rectangles are relative to the window at (100, 200): the first covers 110 to 150 by 210 to
// 230 on screen, with the right and bottom edges excluded. Where children overlap, the one added
// first wins, so the smaller child is found although the larger one lies under the same point.
TEST_F(WindowTest, ChildAtFindsTheFirstVisibleChildUnderThePoint) {
    const RECT place = Rect(100, 200, 300, 400);
    IFACEPOPUPWINDOW window(nullptr, &place, nullptr);
    const RECT first = Rect(10, 10, 50, 30), second = Rect(0, 0, 100, 100), hidden = Rect(0, 0, 200, 200);
    auto* hiddenChild = new CountingChild(&window, &hidden);
    // Hidden, the largest and added first: if visibility were ignored, it would take each of the
    // hits below that fall inside the window.
    hiddenChild->SetVisible(0);
    auto* a = new CountingChild(&window, &first);
    auto* b = new CountingChild(&window, &second);
    window.AddChild(hiddenChild);
    window.AddChild(a);
    window.AddChild(b);
    EXPECT_EQ(window.ChildAt(120, 220), nullptr) << "closed";
    window.Open();
    EXPECT_EQ(window.ChildAt(110.0f, 210.0f), a);
    EXPECT_EQ(window.ChildAt(149.9f, 229.9f), a);
    EXPECT_EQ(window.ChildAt(150.0f, 229.0f), b) << "right edge is outside";
    EXPECT_EQ(window.ChildAt(199.0f, 299.0f), b);
    EXPECT_EQ(window.ChildAt(250.0f, 250.0f), nullptr) << "the hidden child takes no hits";
    EXPECT_EQ(window.ChildAt(99.0f, 250.0f), nullptr);
}

TEST_F(WindowTest, AnyChildActiveAsksTheControls) {
    const RECT place = Rect(0, 0, 100, 100);
    IFACEWINDOW window(nullptr, &place, nullptr);
    auto* control = new IFACECONTROL(&window, &place);
    // A child that is not a control, so the search has to pass over it before it reaches the
    // control, whose nonzero value counts as active.
    window.AddChild(new CountingChild(&window, &place));
    window.AddChild(control);
    EXPECT_FALSE(window.AnyChildActive());
    control->SetValue(1);
    EXPECT_TRUE(window.AnyChildActive());
}

// ---- popup placement

TEST_F(WindowTest, PopupStaysInsideTheScreen) {
    // The right and bottom edges win over the left and top. A popup 1200 wide ends at x = 1024 -
    // 1200 = -176, with its left part off the screen, because the check against the right edge has
    // the last word. In the last case y + height does not fit in 32 bits, so that sum must not be
    // formed in 32-bit arithmetic.
    const struct Case {
        const char* what;
        std::int32_t width, height, x, y;
        std::int32_t endX, endY;
    } cases[] = {
        {"left of the screen", 100, 60, -20, 10, 0, 10},
        {"right edge past 1024", 100, 60, 1000, 10, 924, 10},
        {"exactly on the right edge", 100, 60, 924, 708, 924, 708},
        {"bottom past 768", 100, 60, 10, 760, 10, 708},
        {"above the screen", 100, 60, 10, -1, 10, 0},
        {"wider than the screen ends on its right edge", 1200, 60, 50, 0, 1024 - 1200, 0},
        {"taller than the screen ends on its bottom", 100, 900, 0, 0, 0, 768 - 900},
        {"far outside", 100, 60, -2147483647 - 1, 2147483647, 0, 708},
    };
    const RECT start = Rect(0, 0, 10, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        IFACEPOPUPWINDOW popup(nullptr, &start, nullptr);
        EXPECT_EQ(popup.GetClampRect().right, 1024);
        EXPECT_EQ(popup.GetClampRect().bottom, 768);
        // The size comes first, since the clamp of the position depends on it.
        popup.SetSize(c.width, c.height);
        popup.SetPosition(c.x, c.y);
        EXPECT_EQ(popup.GetX(), c.endX);
        EXPECT_EQ(popup.GetY(), c.endY);
    }
}

TEST_F(WindowTest, PopupSizeAndRectAreClampedAgain) {
    const RECT start = Rect(900, 700, 1000, 760);
    IFACEPOPUPWINDOW popup(nullptr, &start, nullptr);
    EXPECT_EQ(popup.GetX(), 900) << "the constructor places as it is told";
    // Growing pushes the far edges out: 900 + 200 passes 1024, so x drops to 824, and 700 + 100
    // passes 768, so y drops to 668. Hence a new size alone can move a popup.
    popup.SetSize(200, 100);
    EXPECT_EQ(popup.GetX(), 824);
    EXPECT_EQ(popup.GetY(), 668);
    const RECT moved = Rect(-50, -50, 150, 50);
    // The rectangle gives the size from its edges, 200 by 100, and the place is clamped to 0, 0
    // afterwards without shrinking it.
    popup.SetRect(&moved);
    EXPECT_EQ(popup.GetX(), 0);
    EXPECT_EQ(popup.GetY(), 0);
    EXPECT_EQ(popup.GetWidth(), 200);
    EXPECT_EQ(popup.GetHeight(), 100);
    EXPECT_TRUE(popup.IsVisible());
    popup.SetRect(nullptr);
    EXPECT_FALSE(popup.IsVisible());
    EXPECT_EQ(popup.GetWidth(), 200) << "none hides and keeps the size";
    // The header bar's deltas move it, clamped.
    popup.SetVisible(1);
    // The arguments are distances from the present place, not positions. From (0, 0) this gives
    // (30, 40). The next drag makes x 30 - 100, clamped to 0, and adds the largest 32-bit value to
    // 40, which must end at the bottom, 668, and not wrap round to the top.
    popup.OnHeaderBarDrag(30, 40);
    EXPECT_EQ(popup.GetX(), 30);
    EXPECT_EQ(popup.GetY(), 40);
    popup.OnHeaderBarDrag(-100, 2147483647);
    EXPECT_EQ(popup.GetX(), 0);
    EXPECT_EQ(popup.GetY(), 668);
}

// A popup differs from a plain window in three ways tested here: it starts closed, can be
// activated and keeps its colours. Opening tells the children and asks the root once to bring it
// to the front.
TEST_F(WindowTest, PopupStartsClosedAndRaisesItselfWhenOpened) {
    const RECT place = Rect(0, 0, 10, 10);
    IFACEPOPUPWINDOW popup(nullptr, &place, nullptr);
    auto* child = new CountingChild(&popup, &place);
    popup.AddChild(child);
    EXPECT_FALSE(popup.IsOpen());
    EXPECT_TRUE(popup.CanActivate());
    EXPECT_TRUE(popup.KeepsColors());
    EXPECT_TRUE(popup.Open());
    EXPECT_TRUE(popup.IsOpen());
    EXPECT_EQ(child->opened, 1);
    ASSERT_EQ(root.calls.size(), 1u);
    EXPECT_EQ(root.calls[0].first, "front");
    EXPECT_EQ(root.calls[0].second, &popup);
    EXPECT_TRUE(popup.Close());
    EXPECT_FALSE(popup.IsOpen());
    EXPECT_EQ(child->closed, 1);
    // The notifier's click closes.
    popup.Open();
    // Called through the notifier interface, the way something that knows just the interface would
    // reach it.
    static_cast<IFACEBUTTONNOTIFIER&>(popup).OnClick();
    EXPECT_FALSE(popup.IsOpen());
}

TEST_F(WindowTest, AChildWindowRaisesItselfThroughItsParent) {
    const RECT place = Rect(0, 0, 100, 100);
    IFACEWINDOW outer(nullptr, &place, nullptr);
    auto* inner = new IFACEPOPUPWINDOW(&outer, &place, nullptr);
    outer.AddChild(inner);
    inner->Open();
    // One call, not two: the request passes up through the outer window, which does not raise
    // itself as well.
    ASSERT_EQ(root.calls.size(), 1u);
    EXPECT_EQ(root.calls[0].second, inner) << "the parent hands the same window to the root";
}

// ---- buttons

TEST_F(WindowTest, CloseAndHelpButtonsOfAPopup) {
    const RECT place = Rect(0, 0, 100, 100);
    IFACEPOPUPWINDOW popup(nullptr, &place, nullptr);
    // The three buttons can share a rectangle because the clicks are handed over directly and no
    // hit test is involved. What tells them apart is the pointer.
    const RECT small = Rect(80, 0, 90, 10);
    auto* close = new IFACECONTROL(&popup, &small);
    auto* help = new IFACECONTROL(&popup, &small);
    auto* other = new IFACECONTROL(&popup, &small);
    popup.AddChild(close);
    popup.AddChild(help);
    popup.AddChild(other);
    popup.SetCloseButton(close);
    popup.SetHelpButton(help);
    popup.SetHelpTopic(IFACEPOPUPWINDOW::NoHelpTopic);

    // Closed: opens, raised by the open and again by the click.
    popup.OnButtonClick(close);
    EXPECT_TRUE(popup.IsOpen());
    // Opening raises the popup by itself, and the click handler raises it once more, so two calls
    // are recorded.
    ASSERT_EQ(root.calls.size(), 2u);
    EXPECT_EQ(root.calls[1].first, "front");
    root.calls.clear();
    // Open: to the back first, then closed.
    popup.OnButtonClick(close);
    EXPECT_FALSE(popup.IsOpen());
    ASSERT_EQ(root.calls.size(), 1u);
    EXPECT_EQ(root.calls[0].first, "back");
    // Any other button does the same.
    popup.OnButtonClick(other);
    EXPECT_TRUE(popup.IsOpen());
    root.calls.clear();

    // Help asks for the page and leaves the window as it is.
    popup.OnButtonClick(help);
    EXPECT_TRUE(popup.IsOpen());
    EXPECT_TRUE(root.calls.empty());
    ASSERT_EQ(root.messages.size(), 1u);
    EXPECT_EQ(root.messages[0].first, 4005u);
    // The payload is the help topic as two bytes. The popup has no topic, which is 0xFFFF, so the
    // request is sent all the same.
    EXPECT_EQ(root.messages[0].second, (std::vector<std::uint8_t>{0xFF, 0xFF}));

    // A help button that is also the close button closes.
    popup.SetCloseButton(help);
    popup.OnButtonClick(help);
    EXPECT_FALSE(popup.IsOpen());
    EXPECT_EQ(root.messages.size(), 1u);

    // Without a HUD root the buttons still open and close.
    SetIFACEWindowRoot(nullptr);
    popup.OnButtonClick(other);
    EXPECT_TRUE(popup.IsOpen());
    // The button that toggled the popup a moment ago is now the help button. Without a root the
    // request goes nowhere, and the click must not fall through to closing the window.
    popup.SetHelpButton(other);
    popup.SetCloseButton(close);
    popup.OnButtonClick(other);
    EXPECT_TRUE(popup.IsOpen());
}

// A topic is accepted if its id and the next id both exist in group 8; otherwise it becomes 0. 50
// has 51 after it, 60 and 51 have no follower, and the pair 70 and 71 is in group 3. 0xFFFF is
// taken without a lookup, while 0xFFFE is looked up and refused.
TEST_F(WindowTest, HelpTopicNeedsThePageAndTheLineAfterIt) {
    TEXTRSCMGR texts(nullptr);
    const char* page[] = {"Page"};
    const char* follower[] = {"More"};
    texts.AddText(1, page, 50, 8);
    texts.AddText(1, follower, 51, 8);
    texts.AddText(1, page, 60, 8);
    texts.AddText(1, page, 70, 3);  // another group
    texts.AddText(1, follower, 71, 3);
    HOSTCONTEXT context{};
    context.texts = &texts;
    context.effectsOn = 1;
    SetIFACEContext(&context);

    const RECT place = Rect(0, 0, 10, 10);
    IFACEPOPUPWINDOW popup(nullptr, &place, nullptr);
    const struct Case {
        std::uint16_t id, topic;
    } cases[] = {{50, 50}, {60, 0}, {70, 0}, {51, 0}, {0xFFFF, 0xFFFF}, {0xFFFE, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        popup.SetHelpTopic(17);  // something else first
        popup.SetHelpTopic(c.id);
        EXPECT_EQ(popup.GetHelpTopic(), c.topic);
    }
    // The context and the texts are locals, so the shared pointer is cleared before they go. The
    // same id 50 is refused from then on.
    SetIFACEContext(nullptr);
    popup.SetHelpTopic(50);
    EXPECT_EQ(popup.GetHelpTopic(), 0) << "no texts to ask";
}

// ---- skin handles

// A texture manager that serves fake bitmaps for the ids it holds, index 0 for others,
// and records what is fetched and given back.
class RecordingTextures : public TEXTURERSCMGR {
public:
    explicit RecordingTextures(HOSTCONTEXT* context) : TEXTURERSCMGR(context) {}
    bool HasEntry(WORD index, WORD section) override { return held.count({index, section}) != 0; }
    // An id that is not held is served as index 0, and the reference is counted under the id that
    // was really served. Null is returned when index 0 is not held either.
    void* GetRef(WORD index, WORD section) override {
        calls.push_back("get " + std::to_string(index));
        WORD served = HasEntry(index, section) ? index : 0;
        if (!HasEntry(served, section)) return nullptr;
        ++counts[served];
        return Fake(served);
    }
    // There is no fallback here: a reference has to be given back under the id that was served.
    // Giving it back under the id asked for would leave the counts uneven, which the tests check.
    bool ReleaseRef(WORD index, WORD section) override {
        calls.push_back("release " + std::to_string(index));
        if (!HasEntry(index, section)) return false;
        --counts[index];
        return true;
    }
    // Each id gets its own address inside the storage, so comparing pointers tells which bitmap
    // was served. Ids must stay below 1024, the size of the storage.
    static kvBitmap* Fake(WORD index) { return reinterpret_cast<kvBitmap*>(&storage[index]); }

    std::map<std::pair<WORD, WORD>, bool> held;
    std::map<WORD, int> counts;
    std::vector<std::string> calls;
    static inline char storage[1024] = {};
};

class SkinHandleTest : public ::testing::Test {
protected:
    // The context is declared before the textures, so it exists when its address is passed on. The
    // body then links the context back to the manager.
    SkinHandleTest() : textures(&context) {
        context.effectsOn = 1;
        context.textureManager = &textures;
        for (WORD id : {WORD{0}, WORD{900}, WORD{850}, WORD{901}}) textures.held[{id, 3}] = true;
    }
    // Takes the list and leaves an empty one, so each check sees just the calls made since the one
    // before.
    std::vector<std::string> TakeCalls() { return std::exchange(textures.calls, {}); }

    HOSTCONTEXT context{};
    RecordingTextures textures;
    std::int32_t slim = 0;
};

TEST_F(SkinHandleTest, SlimSettingSwitchesToTheVariantAndGivesTheOldOneBack) {
    {
        // The id is the base plus the step times the setting: 900 with the setting 0, and 900 - 50
        // = 850 with 1.
        VariantTexturePtr skin(&context, 900, VariantTexturePtr::SlimStep, &slim, 3);
        EXPECT_TRUE(TakeCalls().empty()) << "nothing fetched before the first Get";
        EXPECT_EQ(skin.Get(), RecordingTextures::Fake(900));
        EXPECT_EQ(skin.Get(), RecordingTextures::Fake(900));
        EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"get 900"}));
        slim = 1;
        // Read through a const reference to the base class, where the changed setting must take
        // effect just the same.
        const TexturePtr& asConst = skin;
        EXPECT_EQ(asConst.Get(), RecordingTextures::Fake(850));
        // The old reference is released before the new one is fetched, so the handle holds at most
        // one at a time.
        EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"release 900", "get 850"}));
        EXPECT_EQ(skin.CachedId(), 850);
        slim = 0;
        EXPECT_EQ(skin.Get(), RecordingTextures::Fake(900));
        EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"release 850", "get 900"}));
    }
    // The handle went out of scope above, and its destructor released the last reference.
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"release 900"}));
    for (const auto& [id, count] : textures.counts) EXPECT_EQ(count, 0) << id;
}

// Two ids must be kept apart: the one asked for, 850, tells whether the setting has changed, and
// the one fetched, 900, is what must be released. If 900 were cached as the id asked for, each Get
// would see a difference and fetch again.
TEST_F(SkinHandleTest, AMissingVariantFallsBackToTheBaseAndReleasesTheBase) {
    textures.held.erase({850, 3});
    slim = 1;
    {
        VariantTexturePtr skin(&context, 900, -50, &slim, 3);
        EXPECT_EQ(skin.Get(), RecordingTextures::Fake(900));
        EXPECT_EQ(skin.CachedId(), 850) << "cached under the id it was asked for";
        EXPECT_EQ(skin.Get(), RecordingTextures::Fake(900));
        // The variant is looked up before anything is fetched, so no call for 850 appears.
        EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"get 900"}));
        slim = 0;
        EXPECT_EQ(skin.Get(), RecordingTextures::Fake(900));
        // The same bitmap is released and fetched again, because the id asked for went from 850 to
        // 900.
        EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"release 900", "get 900"}));
        slim = 1;
        skin.Get();
        TakeCalls();
    }
    EXPECT_EQ(TakeCalls(), (std::vector<std::string>{"release 900"}));
    EXPECT_EQ(textures.counts[900], 0);
    EXPECT_EQ(textures.counts[850], 0);
}

// Neither 777 nor its variant 727 is held, so the manager serves index 0. The handle must release
// index 0 as well, or that count would never return to 0.
TEST_F(SkinHandleTest, ABaseTheIndexLacksIsGivenBackAsIndexZero) {
    slim = 1;
    {
        VariantTexturePtr skin(&context, 777, -50, &slim, 3);
        EXPECT_EQ(skin.Get(), RecordingTextures::Fake(0));
        EXPECT_EQ(textures.counts[0], 1);
    }
    EXPECT_EQ(textures.counts[0], 0);
    EXPECT_EQ(textures.counts[727], 0);
}

TEST_F(SkinHandleTest, NoTextureManagerOrNoSettingIsNoFault) {
    {
        VariantTexturePtr skin(&context, 901, -50, nullptr, 3);
        EXPECT_EQ(skin.Get(), RecordingTextures::Fake(901)) << "no setting reads as 0";
    }
    HOSTCONTEXT empty{};
    VariantTexturePtr none(&empty, 900, -50, &slim, 3);
    EXPECT_EQ(none.Get(), nullptr);
    VariantTexturePtr noContext(nullptr, 900, -50, &slim, 3);
    EXPECT_EQ(noContext.Get(), nullptr);
    // A value that steps below 0 is no id: the base is fetched.
    slim = 100;
    VariantTexturePtr below(&context, 900, -50, &slim, 3);
    EXPECT_EQ(below.Get(), RecordingTextures::Fake(900));
}

// The pointer and the setting found by name must share one value: what is set through the manager
// shows through the pointer at once. The manager outlives this test, so the earlier value is put
// back at the end.
TEST(SlimHud, TheSettingIsTheRegisteredOne) {
    const std::int32_t* value = SlimHudSetting();
    ASSERT_NE(value, nullptr);
    ConfigImpl* setting = GetConfigManager()->Find("iface.slimhud");
    ASSERT_NE(setting, nullptr);
    const std::int32_t before = *value;
    setting->SetInt(1);
    EXPECT_EQ(*value, 1);
    setting->SetInt(0);
    EXPECT_EQ(*value, 0);
    setting->SetInt(before);
}

}  // namespace
