// The text list: its fixed capacity and reused rows, the selection a click makes and the
// next frame's check of it, the listener's reports, the tooltip of a cut row, the shared
// list font, the wheel, and the rows drawn on the real device (cut with " ...", the
// selected row highlighted).
#include "iface/ifacetextlist.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "definitions/textrscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "host/hostcontext.h"
#include "gamebase/InputMgr/inputobject.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifacetextbox.h"
#include "iface/ifacetextfield.h"
#include "tests/support/guiscreen.h"
#include "tests/support/logfolder.h"
#include "tests/support/testfont.h"

namespace ifacetextlisttest {

using testsupport::GuiScreen;
using testsupport::Rgb;

// Takes four edges, not a size, so callers write a width as left plus a number of cells.
RECT Rect(int left, int top, int right, int bottom) { return RECT{left, top, right, bottom}; }

class Counter : public IFACETEXTLISTLISTENER {
public:
    // The selection is read back from inside the report, so each entry shows what a listener would
    // see at that moment.
    void OnListChanged(IFACETEXTLIST* list) override {
        ++told;
        selections.push_back(list->GetSelection());
    }
    int told = 0;
    std::vector<std::int32_t> selections;
};

// A capacity of 0 or below gives a list that takes no rows. With capacity 8 and nine adds, the
// calls return 0 to 7 and then -1, and the count stays 8.
TEST(IfaceTextList, AFullListRefusesTheNextRowAndKeepsWhatItHas) {
    struct Case {
        std::int32_t capacity;
        int adds;
        std::int32_t count;
    } cases[] = {{8, 9, 8}, {1, 2, 1}, {0, 1, 0}, {-3, 1, 0}, {256, 256, 256}};
    for (const Case& c : cases) {
        IFACETEXTLIST list(nullptr, nullptr, c.capacity, nullptr);
        std::vector<std::int32_t> got;
        for (int i = 0; i < c.adds; ++i) got.push_back(list.AddLine(("row " + std::to_string(i)).c_str()));
        for (int i = 0; i < c.adds; ++i) EXPECT_EQ(got[std::size_t(i)], i < c.count ? i : -1) << c.capacity << " #" << i;
        EXPECT_EQ(list.GetCount(), c.count) << c.capacity;
        // An empty list has no last row to compare: count - 1 would be -1.
        if (c.count > 0) {
            EXPECT_STREQ(list.GetRowText(c.count - 1), ("row " + std::to_string(c.count - 1)).c_str());
        }
        EXPECT_EQ(list.GetRowText(c.count), nullptr) << c.capacity << ": the refused row is nowhere";
    }
}

TEST(IfaceTextList, ClearKeepsTheRowsForReuseAndTellsTheListener) {
    Counter counter;
    IFACETEXTLIST list(nullptr, nullptr, 4, &counter);
    // The constructor itself reports once, so the count starts at 1. Adding rows and setting row
    // data report nothing, which is why Clear brings it to exactly 2.
    EXPECT_EQ(counter.told, 1) << "the new list";
    list.AddLine("a long first row");
    list.AddLine("second");
    list.SetRowData(1, 77);
    list.Clear();
    EXPECT_EQ(counter.told, 2);
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetSelection(), -1);
    EXPECT_EQ(list.GetRowText(0), nullptr) << "past the count";
    // The reused row held a longer text before. Reading back exactly "x" shows that nothing of "a
    // long first row" is left behind.
    EXPECT_EQ(list.AddLine("x"), 0);
    EXPECT_STREQ(list.GetRowText(0), "x");
    EXPECT_EQ(list.AddLine(nullptr), 1);
    EXPECT_STREQ(list.GetRowText(1), "");
    // Row data is not reset by Clear or AddLine: the 77 set before the Clear comes back with the
    // new row 1. A caller that relies on row data has to set it again after adding.
    EXPECT_EQ(list.GetRowData(1), 77) << "a reused row keeps its value";
}

TEST(IfaceTextList, RowValuesAndColoursOutsideTheRowsAreIgnored) {
    IFACETEXTLIST list(nullptr, nullptr, 3, nullptr);
    list.AddLine("one");
    const float red[4] = {255.0f, 0.0f, 0.0f, 128.0f};
    // One row in a list of capacity 3: -1 lies before the rows, 1 and 2 are inside the capacity
    // but past the count, and 3 is past the capacity as well. Writes there are dropped and reads
    // give 0 or null.
    for (std::int32_t index : {-1, 1, 2, 3}) {
        list.SetRowData(index, 5);
        list.SetRowColor(index, red);
        EXPECT_EQ(list.GetRowData(index), 0) << index;
        EXPECT_EQ(list.GetRowText(index), nullptr) << index;
    }
    list.SetRowData(0, -9);
    list.SetRowColor(0, red);
    EXPECT_EQ(list.GetRowData(0), -9);
    // The colour is given as red, green, blue, alpha from 0 to 255 and packed with alpha in the
    // top byte: 128 becomes 0x80 and red 255 becomes 0xFF, giving 0x80FF0000.
    EXPECT_EQ(list.GetRow(0)->colour, 0x80FF0000u);
    EXPECT_EQ(list.GetRow(3), nullptr);
    list.GetRow(0)->kind = 3;
    EXPECT_EQ(list.GetRowText(0), nullptr) << "a kind the list does not know has no text";
}

TEST(IfaceTextList, ARowOfATextResourceReadsItsTextFromTheTexts) {
    testfiles::LogFolder logs;
    HOSTCONTEXT context{};
    TEXTRSCMGR texts(&context);
    const char* const seat[] = {"Driver seat"};
    texts.AddText(1, seat, 310, 3);
    texts.SetLastInChain();
    IFACETEXTLIST list(nullptr, nullptr, 2, nullptr);
    list.AddLine("own");
    // A row is turned into a resource row by hand, through the pointer GetRow returns. Its id 310
    // and group 3 must match those given to AddText above.
    IFACETEXTLISTROW* row = list.GetRow(0);
    row->kind = IFACETEXTLISTROW::ResourceText;
    row->textId = 310;
    row->textGroup = 3;
    EXPECT_EQ(list.GetRowText(0), nullptr) << "no texts to read from";
    context.texts = &texts;
    SetIFACEContext(&context);
    EXPECT_STREQ(list.GetRowText(0), "Driver seat");
    // Unlike the row data, the kind is reset when a row is reused. Otherwise "again" would be
    // hidden behind the resource text.
    list.Clear();
    EXPECT_EQ(list.AddLine("again"), 0);
    EXPECT_STREQ(list.GetRowText(0), "again") << "a resource row becomes an own-text row again";
    // The context is shared by the whole interface and this one is a local, so it has to be taken
    // back before the test returns.
    SetIFACEContext(nullptr);
}

// No default font is set here, so the line height is 0 and a y position cannot be turned into a
// row. The click is still taken, the selection stays -1, there is no tooltip, and drawing
// succeeds.
TEST(IfaceTextList, WithoutAFontAClickSelectsNothing) {
    Counter counter;
    const RECT r = Rect(0, 0, 100, 100);
    IFACETEXTLIST list(nullptr, &r, 4, &counter);
    list.AddLine("row");
    ASSERT_EQ(list.GetLineHeight(), 0);
    EXPECT_TRUE(list.OnRelease(10, 50));
    EXPECT_EQ(list.GetSelection(), -1);
    char tip[64];
    EXPECT_FALSE(list.GetTooltip(10, 5, sizeof tip, tip));
    EXPECT_TRUE(list.Draw(0.0f));
}

// --- with a font on the real device

class TextListDraw : public ::testing::Test {
protected:
    // The order is fixed: the font is built from the screen's manager, so the screen starts first,
    // and the shared font must be set before a test constructs its list, because a list without it
    // has no line height.
    void SetUp() override {
        const std::string error = gui.Start();
        ASSERT_TRUE(error.empty()) << error;
        font.emplace(&*gui.screen.manager, 16);
        ASSERT_TRUE(font->Ok()) << "the fixed-width test font";
        SetIFACEDefaultFont(font->Font());
        h = font->LineHeight();
        cw = font->CharWidth();
        // Green for plain text, red for selected text and blue for the highlight are far apart, so
        // the pixel counts can tell the three from each other.
        gui.colors.DefaultText = IFACECOLOR{{0.0f, 220.0f, 0.0f, 255.0f}};
        gui.colors.HighlightText = IFACECOLOR{{230.0f, 0.0f, 0.0f, 255.0f}};
        gui.colors.HighlightBackground = IFACECOLOR{{0.0f, 0.0f, 120.0f, 255.0f}};
    }
    // Taken down in reverse: the shared font pointer is cleared before the font is destroyed, and
    // the font goes before the screen whose manager it was made with.
    void TearDown() override {
        SetFocusedControl(nullptr);
        SetIFACEDefaultFont(nullptr);
        font.reset();
        gui.Stop();
    }
    void Frame(IFACEOBJECT& object) {
        // A failed assertion leaves just this helper. The calling test goes on with its next line.
        ASSERT_TRUE(gui.BeginFrame());
        EXPECT_TRUE(object.Draw(0.0f));
        gui.EndFrame();
    }
    // The HUD's frame: the update, then the draw.
    void HudFrame(IFACEOBJECT& object) {
        // The tests that expect the selection to be checked or reported in the next frame go
        // through here. Frame alone draws without the update.
        object.Update(0.016f);
        Frame(object);
    }

    testfiles::GameLogFolder logs;
    GuiScreen gui;
    std::optional<testsupport::TestFont> font;
    int h = 0, cw = 0;
};

TEST_F(TextListDraw, AClickBelowTheLastRowIsResetInTheNextFrameAndTheListenerIsTold) {
    Counter counter;
    const RECT windowRect = Rect(50, 60, 700, 500);
    IFACEOBJECT window(nullptr, &windowRect);
    const RECT r = Rect(50, 40, 350, 40 + 10 * h);  // (100, 100) on screen, ten rows high
    IFACETEXTLIST list(&window, &r, 8, &counter);
    for (const char* row : {"alpha", "beta", "gamma"}) list.AddLine(row);
    HudFrame(list);
    counter.selections.clear();
    // A click picks the row by dividing its distance from the top by the row height, without
    // comparing it to the count. With three rows, 5h + 1 selects 5 and 3h selects 3. The next
    // frame finds both past the last row and resets them to -1, which is the second report.
    struct Case {
        int y;
        std::int32_t selected;  // right after the click
        std::int32_t nextFrame;
    } cases[] = {
        {100 + 1, 0, 0},
        {100 + 2 * h + h / 2, 2, 2},
        {100 + 5 * h + 1, 5, -1},  // below the last row
        {100 + 3 * h, 3, -1},      // just past it
    };
    for (const Case& c : cases) {
        counter.told = 0;
        list.OnPress(120, c.y);
        list.OnRelease(120, c.y);
        EXPECT_EQ(list.GetSelection(), c.selected) << c.y;
        EXPECT_EQ(counter.told, 1) << c.y << ": the click";
        EXPECT_EQ(GetFocusedControl(), nullptr) << "a list cannot take the focus";
        HudFrame(list);
        EXPECT_EQ(list.GetSelection(), c.nextFrame) << c.y;
        EXPECT_EQ(counter.told, c.nextFrame < 0 ? 2 : 1) << c.y << ": the next frame";
    }
}

// As long as nothing is selected, the listener hears about it in each frame, not just when the
// selection is lost. A listener must therefore cope with being called repeatedly for the same
// state.
TEST_F(TextListDraw, NoSelectionIsToldOnceEveryFrame) {
    Counter counter;
    const RECT r = Rect(100, 100, 400, 300);
    IFACETEXTLIST list(nullptr, &r, 8, &counter);
    list.AddLine("one");
    counter.told = 0;
    for (int frame = 1; frame <= 4; ++frame) {
        HudFrame(list);
        EXPECT_EQ(counter.told, frame);
    }
    list.OnRelease(110, 101);
    counter.told = 0;
    for (int frame = 0; frame < 3; ++frame) HudFrame(list);
    EXPECT_EQ(counter.told, 0) << "a valid selection is not told again";
    list.Clear();
    // Clear reports by itself, so the counter is reset after it. The two reports checked below
    // come from the two frames.
    counter.told = 0;
    HudFrame(list);
    HudFrame(list);
    EXPECT_EQ(counter.told, 2);
    EXPECT_EQ(counter.selections.back(), -1);
}

// The list is ten cells wide. "exactly 10" has ten characters and still fits, so it has no
// tooltip; the limit is inclusive.
TEST_F(TextListDraw, OnlyACutRowShowsItsWholeTextAsTooltip) {
    const RECT r = Rect(100, 100, 100 + 10 * cw, 100 + 5 * h);
    IFACETEXTLIST list(nullptr, &r, 8, nullptr);
    list.AddLine("fits");
    list.AddLine("exactly 10");
    list.AddLine("a row that is far too wide");
    Frame(list);
    char tip[256];
    // A size of 6 leaves room for five characters and the terminator, hence "a row". The last y
    // lies more than one row above the list, so even a division that rounds towards zero gives -1
    // and not row 0.
    struct Case {
        int y;
        std::int32_t size;
        bool shown;
        const char* text;
    } cases[] = {
        {100 + 1, 256, false, ""},
        {100 + h + 1, 256, false, ""},
        {100 + 2 * h + 1, 256, true, "a row that is far too wide"},
        {100 + 2 * h + 1, 6, true, "a row"},
        {100 + 3 * h + 1, 256, false, ""},  // no row there
        {100 - h - 1, 256, false, ""},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so text left by the previous one cannot pass for this one's.
        tip[0] = '\0';
        EXPECT_EQ(list.GetTooltip(110, c.y, c.size, tip), c.shown) << c.y;
        if (c.shown) {
            EXPECT_STREQ(tip, c.text) << c.y;
        }
    }
}

TEST_F(TextListDraw, AWideRowIsCutWithDotsAndTheSelectedRowIsHighlighted) {
    const RECT r = Rect(100, 100, 100 + 12 * cw, 100 + 4 * h);
    IFACETEXTLIST list(nullptr, &r, 8, nullptr);
    list.AddLine("HHHH");
    list.AddLine("HHHHHHHHHHHHHHHHHHHHHHHHHHHHHH");  // thirty
    Frame(list);
    auto reddish = [](int l, int t, int rr, int b) { return GuiScreen::CountNear(l, t, rr, b, {230, 0, 0}); };
    // Scans to x 400 instead of stopping at the list's edge, so that ink drawn beyond the edge
    // would widen the box and fail the check.
    const GuiScreen::Box cut = GuiScreen::BrightBox(100, 100 + h, 400, 100 + 2 * h, 10);
    EXPECT_LE(cut.right, 100 + 12 * cw) << "inside the list";
    // Eight "H" and " ..." fill twelve cells: the dots are the last three cells' only ink.
    EXPECT_GE(GuiScreen::CountNear(100 + 8 * cw, 100 + h, 100 + 9 * cw, 100 + 2 * h, {0, 0, 0}), cw * h - 4)
        << "the space before the dots";
    EXPECT_GE(GuiScreen::BrightBox(100 + 9 * cw, 100 + h, 100 + 12 * cw, 100 + 2 * h, 10).left, 100 + 9 * cw)
        << "the dots";
    EXPECT_EQ(reddish(90, 90, 500, 300), 0) << "nothing selected";

    list.OnRelease(110, 100 + 1);
    Frame(list);
    // "HHHH" covers the first four cells, so blue in the twelfth can come from the highlight
    // alone.
    EXPECT_TRUE(GuiScreen::Near(GuiScreen::PixelAt(100 + 11 * cw, 100 + h / 2), {0, 0, 120}))
        << "the highlight spans the list's width";
    EXPECT_TRUE(GuiScreen::Near(GuiScreen::PixelAt(99, 102), {0, 0, 120})) << "one pixel left of the list";
    EXPECT_GT(reddish(100, 100, 100 + 4 * cw + 2, 100 + h + 1), 10) << "the selected text";
    EXPECT_GT(GuiScreen::CountNear(100, 100 + h, 100 + 8 * cw, 100 + 2 * h, {0, 220, 0}), 10) << "the other row";
}

TEST_F(TextListDraw, TheScrollPositionPicksTheFirstRowAndTheWheelTurnsAPage) {
    const RECT r = Rect(100, 100, 400, 100 + 4 * h);  // four rows
    IFACETEXTLIST list(nullptr, &r, 16, nullptr);
    for (int i = 0; i < 12; ++i) list.AddLine(("row " + std::to_string(i)).c_str());
    Frame(list);
    EXPECT_EQ(list.GetVisibleRows(), 4);
    EXPECT_FLOAT_EQ(list.GetVisibleFraction(), 4.0f / 12.0f);
    EXPECT_EQ(list.GetFirstRow(), 0);
    // One wheel step moves the position by the visible fraction, 4 of 12 rows or 1/3. The position
    // runs over the 8 rows that do not fit, so 1/3 x 8 = 2.67 gives first row 2.
    EXPECT_TRUE(list.OnWheelDown(0, 0));
    EXPECT_NEAR(list.GetPosition(), 1.0f / 3.0f, 1e-6);
    Frame(list);
    EXPECT_EQ(list.GetFirstRow(), 2) << "trunc(1/3 x 8)";
    // The click lands on the second row shown, and 2 + 1 makes row 3.
    list.OnRelease(110, 100 + h + 1);
    EXPECT_EQ(list.GetSelection(), 3) << "rows count from the first shown";
    // Position 1 shows the last full page: 12 - 4 = 8.
    list.SetPosition(1.0f);
    Frame(list);
    EXPECT_EQ(list.GetFirstRow(), 8);
    EXPECT_TRUE(list.OnWheelUp(0, 0));
    EXPECT_NEAR(list.GetPosition(), 2.0f / 3.0f, 1e-6);
    // With no rows the fraction is 1, everything visible, where a plain division would be 0 by 0.
    IFACETEXTLIST empty(nullptr, &r, 4, nullptr);
    Frame(empty);
    EXPECT_FLOAT_EQ(empty.GetVisibleFraction(), 1.0f);
    EXPECT_EQ(empty.GetVisibleRows(), 0);
}

// SetFont on one list replaces the font for the whole interface, not just for that list. Later
// lists, boxes and fields pick it up when they are constructed.
TEST_F(TextListDraw, SetFontReplacesTheSharedListFontForEveryListBoxAndFieldMadeAfter) {
    const RECT r = Rect(100, 100, 400, 300);
    IFACETEXTLIST first(nullptr, &r, 4, nullptr);
    EXPECT_EQ(first.GetLineHeight(), h);
    testsupport::TestFont big(&*gui.screen.manager, 28, "BIGLIST");
    ASSERT_TRUE(big.Ok());
    ASSERT_NE(big.LineHeight(), h);
    first.SetFont(big.Font());
    EXPECT_EQ(GetIFACEDefaultFont(), big.Font());
    EXPECT_EQ(first.GetLineHeight(), big.LineHeight());
    IFACETEXTLIST second(nullptr, &r, 4, nullptr);
    EXPECT_EQ(second.GetLineHeight(), big.LineHeight());
    IFACETEXTBOX box(nullptr, &r, nullptr, nullptr, 1);
    EXPECT_EQ(box.GetFont(), big.Font());
    IFACETEXTFIELD field(nullptr, &r, 0, nullptr, nullptr);
    EXPECT_EQ(field.GetFont(), big.Font());
    first.SetFont(nullptr);
    EXPECT_EQ(GetIFACEDefaultFont(), big.Font()) << "none changes nothing";
    // The rows follow the font: a click one big row down is the second row.
    second.AddLine("a");
    second.AddLine("b");
    second.OnRelease(110, 100 + big.LineHeight() + 1);
    EXPECT_EQ(second.GetSelection(), 1);
    // The big font is a local and is destroyed when the test returns, so the shared pointer goes
    // back to the fixture's font before that.
    SetIFACEDefaultFont(font->Font());
}

}  // namespace ifacetextlisttest
