// The plain, small plain and small dialog windows without a device: their places, scroll
// bars and buttons, what their buttons ask of the HUD root, and the small plain window's
// own deletion of its help button. The skins and pixels are the road test's.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "definitions/textrscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/ifacebuttons.h"
#include "iface/ifaceplainwindow.h"
#include "iface/ifacescrollbar.h"

namespace ifaceplainwindowtest {

// What a window asked of the HUD root, in order.
class RecordingRoot : public IFACEWINDOWROOT {
public:
    void BringToFront(IFACEWINDOW* window) override { calls.push_back({"front", window, 0, {}}); }
    void SendToBack(IFACEWINDOW* window) override { calls.push_back({"back", window, 0, {}}); }
    bool HandleMessage(std::uint32_t id, std::int32_t size, void* data) override {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        // With null data the range runs from null to null plus 0 and gives an empty vector.
        // Otherwise the size bytes are copied, so a test can read the request after the sender's
        // buffer is gone.
        calls.push_back({"message", nullptr, id, std::vector<std::uint8_t>(bytes, bytes + (bytes ? size : 0))});
        return true;
    }
    // The braces in the three overrides fill these fields by position, so a new or moved field
    // affects all three push_back calls. The window pointer is kept for comparison, not owned.
    struct Call {
        std::string what;
        IFACEWINDOW* window;
        std::uint32_t id;
        std::vector<std::uint8_t> data;
    };
    std::vector<Call> calls;
};

class PlainWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // ScreenWidth and ScreenHeight are globals shared with the other tests of the process, so
        // they are saved here and put back in TearDown. The 800 by 600 set below is what the
        // centred places are worked out from.
        savedWidth = ScreenWidth;
        savedHeight = ScreenHeight;
        ScreenWidth = 800;
        ScreenHeight = 600;
        texts = std::make_unique<TEXTRSCMGR>(&context);
        for (const auto& [id, text] : std::vector<std::pair<WORD, const char*>>{{500, "Close"}, {501, "Help"}}) {
            // AddText takes the address of a const char*, not the text, so that pointer needs a
            // home of its own. Held through unique_ptr it stays put when the vector grows; a plain
            // vector of const char* would move its elements and leave earlier addresses dangling.
            strings.push_back(std::make_unique<const char*>(text));
            texts->AddText(1, strings.back().get(), id, 3);
        }
        texts->SetLastInChain();
        context.texts = texts.get();
        SetIFACEContext(&context);
        SetIFACEWindowRoot(&root);
    }
    void TearDown() override {
        // The global root and context are cleared before the text manager goes, so neither leads
        // to a deleted manager. The strings outlive it too, as they go with the fixture after
        // TearDown.
        SetIFACEWindowRoot(nullptr);
        SetIFACEContext(nullptr);
        texts.reset();
        ScreenWidth = savedWidth;
        ScreenHeight = savedHeight;
    }
    static std::vector<IFACEOBJECT*> Children(const IFACEWINDOW& window) {
        std::vector<IFACEOBJECT*> out;
        // The walk starts at the node after the one GetChildren returns, so that first node serves
        // as the list's head and is not counted as a child.
        for (LIST* node = window.GetChildren()->next; node; node = node->next)
            out.push_back(static_cast<IFACEOBJECT*>(node->data));
        return out;
    }
    static std::string Tooltip(IFACEOBJECT* object) {
        char buffer[64] = {};
        return object->GetTooltip(0, 0, sizeof buffer, buffer) ? buffer : "(none)";
    }

    HOSTCONTEXT context{};
    std::unique_ptr<TEXTRSCMGR> texts;
    std::vector<std::unique_ptr<const char*>> strings;
    RecordingRoot root;
    std::int32_t savedWidth = 0, savedHeight = 0;
};

TEST_F(PlainWindow, ThePlainWindowGrowsByThirtyTwoPixelsAStripAndItsScrollBarWithIt) {
    struct Case {
        std::int32_t rows, height, trackEnd;
    };
    // Both values grow by 32 a row from the row 0 case: for 3 rows the height is 365 + 96 = 461
    // and the track end 320 + 96 = 416. The track thus ends 45 pixels above the window's bottom in
    // each case.
    for (const Case& c : {Case{0, 365, 320}, Case{2, 429, 384}, Case{3, 461, 416}}) {
        SCOPED_TRACE(c.rows);
        IFACEPLAINWINDOW window(nullptr, c.rows, "info");
        EXPECT_EQ(window.GetWidth(), 417);
        EXPECT_EQ(window.GetHeight(), c.height);
        EXPECT_EQ(window.GetX(), 100);
        EXPECT_EQ(window.GetY(), 120);
        EXPECT_EQ(window.GetExtraRows(), c.rows);
        EXPECT_FALSE(window.IsOpen()) << "closed from construction";
        EXPECT_EQ(window.GetBackground(), nullptr);
        IFACESCROLLBAR* bar = window.GetScrollBar();
        ASSERT_NE(bar, nullptr);
        EXPECT_TRUE(bar->IsVertical());
        EXPECT_EQ(bar->GetX(), 380);
        EXPECT_EQ(bar->GetTrackStart(), 21);
        EXPECT_EQ(bar->GetTrackEnd(), c.trackEnd);
        EXPECT_EQ(bar->GetListener(), static_cast<IFACESCROLLBARLISTENER*>(&window)) << "the window is the model";
        EXPECT_EQ(window.GetPosition(), 0.0f);
        EXPECT_EQ(window.GetVisibleFraction(), 1.0f);
        EXPECT_EQ(window.titleId, 0xFFFF);
        EXPECT_EQ(window.titleGroup, 0xFFFF);

        const std::vector<IFACEOBJECT*> children = Children(window);
        ASSERT_EQ(children.size(), 4u);  // header, scroll bar, help, close
        EXPECT_EQ(children[0]->GetWidth(), 328);
        EXPECT_EQ(children[0]->GetHeight(), 13);
        EXPECT_EQ(children[1], bar);
        IFACETEXTBUTTON* help = window.GetPlainHelpButton();
        IFACETEXTBUTTON* close = window.GetPlainCloseButton();
        EXPECT_EQ(children[2], help);
        EXPECT_EQ(children[3], close);
        EXPECT_EQ(window.GetHelpButton(), help);
        EXPECT_EQ(window.GetCloseButton(), close);
        EXPECT_EQ(help->GetX(), 417 - 28);
        EXPECT_EQ(close->GetX(), 417 - 14);
        EXPECT_EQ(help->GetY(), 0);
        EXPECT_STREQ(help->GetText(), "?");
        EXPECT_STREQ(close->GetText(), "X");
        EXPECT_TRUE(help->IsActive());
        EXPECT_EQ(help->GetNormalIntensity(), 0.0f);
        EXPECT_EQ(help->GetInactiveIntensity(), 0.5f);
        EXPECT_EQ(help->GetHoverIntensity(), 1.5f);
        EXPECT_EQ(Tooltip(help), "Help");
        EXPECT_EQ(Tooltip(close), "Close");
    }
}

TEST_F(PlainWindow, TheSmallWindowsAreCentredWithTheirOwnParts) {
    IFACESMALLPLAINWINDOW small(nullptr, "help");
    EXPECT_EQ(small.GetWidth(), 400);
    EXPECT_EQ(small.GetHeight(), 144);
    EXPECT_EQ(small.GetX(), 200);
    EXPECT_EQ(small.GetY(), 228);
    EXPECT_EQ(small.GetScrollBar()->GetTrackStart(), 21);
    EXPECT_EQ(small.GetScrollBar()->GetTrackEnd(), 133);
    EXPECT_EQ(small.GetPlainHelpButton()->GetX(), 400 - 58);
    EXPECT_EQ(small.GetPlainHelpButton()->GetY(), -1);
    EXPECT_EQ(small.GetPlainCloseButton()->GetX(), 400 - 44);
    ASSERT_NE(small.GetHelpButtonNode(), nullptr);
    EXPECT_EQ(small.GetHelpButtonNode()->data, small.GetPlainHelpButton());
    EXPECT_EQ(Tooltip(small.GetPlainCloseButton()), "Close");

    IFACESMALLDIALOGWINDOW dialog(nullptr, nullptr);
    EXPECT_EQ(dialog.GetWidth(), 207);
    EXPECT_EQ(dialog.GetHeight(), 71);
    // Integer division drops the half pixel: 593 / 2 gives 296 and 529 / 2 gives 264.
    EXPECT_EQ(dialog.GetX(), (800 - 207) / 2);
    EXPECT_EQ(dialog.GetY(), (600 - 71) / 2);
    const std::vector<IFACEOBJECT*> children = Children(dialog);
    ASSERT_EQ(children.size(), 1u) << "only its header bar";
    EXPECT_EQ(children[0]->GetWidth(), 174);
    EXPECT_EQ(children[0]->GetHeight(), 16);
    EXPECT_EQ(dialog.GetCloseButton(), nullptr);
}

TEST_F(PlainWindow, TheCloseButtonOpensAClosedWindowAndTheHelpButtonAsksForItsPage) {
    IFACEPLAINWINDOW window(nullptr, 0, nullptr);
    IFACEOBJECT* close = window.GetPlainCloseButton();
    // The click is handed straight to the handler, naming the button by its pointer. The close
    // button toggles, so this first click opens the closed window and the second one below closes
    // it.
    window.OnButtonClick(close);
    EXPECT_TRUE(window.IsOpen());
    ASSERT_EQ(root.calls.size(), 2u) << "opening raises it (the popup's open) and brings it to the front";
    EXPECT_EQ(root.calls.back().what, "front");
    EXPECT_EQ(root.calls.back().window, &window);

    root.calls.clear();
    window.OnButtonClick(close);
    EXPECT_FALSE(window.IsOpen());
    ASSERT_EQ(root.calls.size(), 1u);
    EXPECT_EQ(root.calls[0].what, "back");

    root.calls.clear();
    window.OnButtonClick(window.GetPlainHelpButton());
    ASSERT_EQ(root.calls.size(), 1u);
    EXPECT_EQ(root.calls[0].what, "message");
    EXPECT_EQ(root.calls[0].id, HUDREQ_HELP);
    ASSERT_EQ(root.calls[0].data.size(), 2u);
    // The topic travels as two bytes, low byte first, so bytes 0x34 and 0x12 would read back as
    // 0x1234.
    EXPECT_EQ(root.calls[0].data[0] | (root.calls[0].data[1] << 8), window.GetHelpTopic());
    EXPECT_FALSE(window.IsOpen()) << "help leaves the window as it is";

    // Any other button opens and closes as the popup's do.
    root.calls.clear();
    // The scroll bar plays a button that is neither help nor close. The window is closed at this
    // point, so the toggle opens it.
    window.OnButtonClick(window.GetScrollBar());
    EXPECT_TRUE(window.IsOpen());

    IFACESMALLPLAINWINDOW small(nullptr, nullptr);
    root.calls.clear();
    small.OnButtonClick(small.GetPlainCloseButton());
    EXPECT_TRUE(small.IsOpen());
    small.OnButtonClick(small.GetPlainHelpButton());
    ASSERT_FALSE(root.calls.empty());
    EXPECT_EQ(root.calls.back().id, HUDREQ_HELP);
}

TEST_F(PlainWindow, WithoutTheHudsCursorModeNothingIsDrawnAndNoTitleShows) {
    ASSERT_EQ(GetBASEIFACE(), nullptr);
    IFACEPLAINWINDOW window(nullptr, 0, nullptr);
    window.Open();
    EXPECT_TRUE(window.Draw(1.0f)) << "nothing to draw is no failure";
    // 0xFFFF in either the id or the group is enough for the fallback title; the fixture's text
    // 500 in group 3 is found once both are given.
    EXPECT_STREQ(GetPlainWindowTitle(0xFFFF, 3), "INFO");
    EXPECT_STREQ(GetPlainWindowTitle(500, 0xFFFF), "INFO");
    EXPECT_STREQ(GetPlainWindowTitle(500, 3), "Close");
}

// A window built on the small plain one that takes the help button out of its child
// list and hands its node a button of its own, as the help text window does.
class FlaggedButton : public IFACETEXTBUTTON {
public:
    // The flag belongs to the test and has to outlive the button, since the destructor writes
    // through the pointer.
    FlaggedButton(IFACEOBJECT* parent, bool* deleted) : IFACETEXTBUTTON(parent, nullptr, nullptr, nullptr), deleted(deleted) {}
    ~FlaggedButton() override { *deleted = true; }
    bool* deleted;
};

class HelplessWindow : public IFACESMALLPLAINWINDOW {
public:
    explicit HelplessWindow(bool* deleted) : IFACESMALLPLAINWINDOW(nullptr, nullptr) {
        // The node leaves the list before its button is swapped, so the list no longer reaches it
        // and the window itself has to delete what the node owns. Both plainHelpButton and the
        // popup's help pointer are then set to the new button; one left behind would still name
        // the old one.
        helpButtonNode->Unlink();
        helpButtonNode->ReleaseData();
        plainHelpButton = new FlaggedButton(this, deleted);
        helpButtonNode->SetOwnedData(plainHelpButton);
        SetHelpButton(plainHelpButton);
    }
};

TEST_F(PlainWindow, TheSmallPlainWindowDeletesAHelpButtonTakenOutOfItsChildList) {
    bool deleted = false;
    {
        HelplessWindow window(&deleted);
        for (IFACEOBJECT* child : Children(window)) EXPECT_NE(child, window.GetPlainHelpButton());
        EXPECT_EQ(Children(window).size(), 3u);
    }
    EXPECT_TRUE(deleted);

    // Left in the list, it is deleted once too (the list no longer holds it).
    IFACESMALLPLAINWINDOW* plain = new IFACESMALLPLAINWINDOW(nullptr, nullptr);
    EXPECT_EQ(Children(*plain).size(), 4u);
    // No expectation follows: a second delete of the button would show as a crash or in a heap
    // checker's report.
    delete plain;
}

}  // namespace ifaceplainwindowtest
