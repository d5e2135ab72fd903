// The text box and the text field: the rows a box shows for its scroll position and
// alignment, where a chat box puts its last line beside the wrapped input rows, the
// input line scrolling sideways inside its rectangle, the wheel's page, the text focus;
// the field's focus, its edit line through the HUD console, Enter and the committing
// button; and both drawn on the real device.
#include "iface/ifacetextbox.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/Bitmap/gfxutil.h"
#include "gamebase/InputMgr/inputobject.h"
#include "definitions/textrscmgr.h"
#include "iface/baseiface.h"
#include "iface/ifacebuttons.h"
#include "iface/ifaceconsole.h"
#include "iface/ifacefontmanager.h"
#include "iface/ifacetextbuffer.h"
#include "iface/ifacetextfield.h"
#include "iface/ifacetextline.h"
#include "tests/support/driverscene.h"
#include "tests/support/guiscreen.h"
#include "tests/support/inifolder.h"
#include "tests/support/logfolder.h"
#include "tests/support/testfont.h"

namespace ifacetextboxtest {

using testsupport::GuiScreen;
using testsupport::Rgb;

RECT Rect(int left, int top, int right, int bottom) { return RECT{left, top, right, bottom}; }

// Anything other than WheelUp is taken as a turn downward, so callers pass one of the two wheel
// codes. The result is what the object's own handler returns.
bool Wheel(IFACEOBJECT& object, int code) {
    return code == KeyCode::WheelUp ? object.OnWheelUp(0, 0) : object.OnWheelDown(0, 0);
}

// The bounding box of the frame's pixels that a test's colour rule picks; all -1 when none.
GuiScreen::Box BoxOf(int left, int top, int right, int bottom, const std::function<bool(Rgb)>& picks) {
    GuiScreen::Box box;
    // The pixels come back row by row, so index i splits into a column and a row by the width.
    // With left 100 and right 500, w is 400 and index 805 is x = 105, two rows below top.
    const std::vector<std::uint32_t> pixels = testsupport::ReadFramePixels(left, top, right - left, bottom - top);
    const int w = right - left;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const std::uint32_t p = pixels[i];
        if (!picks({int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)})) continue;
        const int x = left + int(i) % w, y = top + int(i) / w;
        // This relies on a fresh Box holding -1 in its fields: the first picked pixel sets left
        // and top, and later ones can only widen the box. A caller can therefore test left for -1
        // to ask whether anything was drawn.
        if (box.left < 0 || x < box.left) box.left = x;
        if (box.top < 0 || y < box.top) box.top = y;
        // Right and bottom are exclusive: a single picked pixel at x = 120 gives left 120 and
        // right 121. Limits such as "<= 400" in the tests count on this.
        if (x + 1 > box.right) box.right = x + 1;
        if (y + 1 > box.bottom) box.bottom = y + 1;
    }
    return box;
}
// The three rules exclude one another, since the leading channel must be above 90 and the other
// two below 50. A dimmed glyph edge still counts, such as red at 110, while white, grey and black
// match none of them.
bool Reddish(Rgb c) { return c.r > 90 && c.g < 50 && c.b < 50; }
bool Greenish(Rgb c) { return c.g > 90 && c.r < 50 && c.b < 50; }
bool Bluish(Rgb c) { return c.b > 90 && c.r < 50 && c.g < 50; }

constexpr std::uint32_t kRed = 0xFFFF0000u, kBlue = 0xFF0000FFu;

// --- without a screen

TEST(IfaceTextBox, TheTextFocusIsCursorModeWithNoOtherControlFocused) {
    IFACETEXTBUFFER buffer(nullptr, nullptr, 4096);
    const RECT r = Rect(0, 0, 100, 100);
    IFACETEXTBOX box(nullptr, &r, &buffer, nullptr, 0);
    IFACETEXTBOX other(nullptr, &r, &buffer, nullptr, 0);
    EXPECT_EQ(box.CanFocus(), 1);
    struct Case {
        std::int32_t mode;
        IFACECONTROL* focused;
        bool focus;
    } cases[] = {
        {IFACE_CursorMode, nullptr, true},
        {IFACE_CursorMode, &box, true},
        {IFACE_CursorMode, &other, false},
        {0, nullptr, false},
        {3, &box, false},
    };
    // The HUD mode and the focused control are globals, so both are set for each case. The table
    // shows that an unfocused screen counts as focus for the box, but another focused control does
    // not, and outside cursor mode even the box's own focus is not enough.
    for (const Case& c : cases) {
        SetIFACEHudMode(c.mode);
        SetFocusedControl(c.focused);
        EXPECT_EQ(box.HasTextFocus(), c.focus) << c.mode;
    }
    // Both boxes are locals, so the global focus must not keep pointing at one of them after the
    // test returns.
    SetFocusedControl(nullptr);
    SetIFACEHudMode(0);
}

TEST(IfaceTextBox, WithoutAFontOrABufferNothingIsDrawn) {
    IFACETEXTBUFFER buffer(nullptr, nullptr, 4096);
    buffer.AddText("a line", 0);
    const RECT r = Rect(0, 0, 100, 5);  // lower than any line
    IFACETEXTBOX box(nullptr, &r, &buffer, nullptr, 1);
    // Neither the box nor this test supplies a font. Draw must still report success, as it must
    // for the second box, which has no buffer at all, and the text height falls to 0 although the
    // buffer holds a line.
    EXPECT_EQ(box.GetFont(), nullptr) << "no current GUI font";
    EXPECT_TRUE(box.Draw(0.0f));
    EXPECT_EQ(box.GetTextHeight(nullptr), 0);
    IFACETEXTBOX empty(nullptr, &r, nullptr, nullptr, 0);
    EXPECT_TRUE(empty.Draw(0.0f));
}

// --- on the real device

class TextBoxDraw : public ::testing::Test {
protected:
    // The order matters: the font is made from the started screen's manager, and it has to be the
    // default font before a test builds a box with no font of its own.
    void SetUp() override {
        const std::string error = gui.Start();
        ASSERT_TRUE(error.empty()) << error;
        font.emplace(&*gui.screen.manager, 16);
        ASSERT_TRUE(font->Ok()) << "the fixed-width test font";
        SetIFACEDefaultFont(font->Font());
        // Plain text is green and focused text is blue, while the tests colour their own lines red
        // or blue. The pixel rules can then tell from a frame which part of the box drew what.
        gui.colors.DefaultText = IFACECOLOR{{0.0f, 220.0f, 0.0f, 255.0f}};
        gui.colors.DefaultTextEffect = IFACECOLOR{{0.0f, 0.0f, 230.0f, 255.0f}};
        SetIFACEHudMode(0);
        SetFocusedControl(nullptr);
        buffer.emplace(&gui.context, nullptr, 8192);
        h = font->LineHeight();
        cw = font->CharWidth();
    }
    // This undoes SetUp in reverse: the default font is cleared before the font object goes, and
    // the screen whose manager made that font stops last.
    void TearDown() override {
        SetIFACEHudMode(0);
        SetFocusedControl(nullptr);
        buffer.reset();
        SetIFACEDefaultFont(nullptr);
        font.reset();
        gui.Stop();
    }
    // The time goes straight to Draw and picks the cursor's blink phase, so a test can draw the
    // same object with the cursor on (0.5) or off (0.0) without waiting.
    void Frame(IFACEOBJECT& object, float time = 0.0f) {
        ASSERT_TRUE(gui.BeginFrame());
        EXPECT_TRUE(object.Draw(time));
        gui.EndFrame();
    }

    testfiles::GameLogFolder logs;
    GuiScreen gui;
    std::optional<testsupport::TestFont> font;
    std::optional<IFACETEXTBUFFER> buffer;
    int h = 0, cw = 0;
};

TEST_F(TextBoxDraw, TheChatBoxEndsItsLinesAboveTheWrappedInputRowsOnlyWithoutAnInputRectangle) {
    // A box at (100, 100), 400 x 300; the input rectangle lies just under it.
    const RECT r = Rect(100, 100, 500, 400);
    // The input rectangle is relative to the box, not to the screen: (0, 300) here is (100, 400)
    // on screen, just below the box's bottom edge.
    const RECT inputRect = Rect(0, 300, 400, 300 + 20);
    buffer->AddLine(kRed, "HHHH", 0);
    buffer->AddLine(kRed, "HHHHHH", 0);
    // With 10 pixel characters this is 39, so a word and its space fill the 40 cells of a row. Two
    // such words cannot share a row, and typing the word n times gives n input rows.
    const int perRow = 400 / cw - 1;  // one such word per row, a space after it
    struct Case {
        BYTE rectSet;
        std::int32_t displayMode;
        int inputRows;
        int raisedBy;  // rows the last line moves up
    } cases[] = {
        {1, 1, 1, 0}, {1, 1, 3, 0}, {1, 0, 2, 0}, {0, 0, 1, 0}, {0, 0, 3, 0},
        {0, 1, 1, 1}, {0, 1, 2, 2}, {0, 1, 3, 3},
    };
    // The first case sets the reference for the others, so it has to stay one that moves nothing
    // up. Comparing with a measured bottom avoids having to know how far a glyph reaches down
    // inside its cell.
    int reference = -1;
    for (const Case& c : cases) {
        IFACETEXTLINE line(nullptr, 0);
        for (int i = 0; i < c.inputRows; ++i) line.TypeString((std::string(perRow, 'W') + " ").c_str());
        IFACETEXTBOX box(nullptr, &r, &*buffer, &line, 0);
        box.SetInputRect(c.rectSet, &inputRect);
        // Position 1 is the end of the scroll range, so the newest line is the last one shown and
        // its bottom is what gets measured.
        box.SetPosition(1.0f);
        buffer->SetDisplayMode(c.displayMode);
        Frame(box);
        // The expected shift is counted in input rows, so the typed text must really have wrapped
        // into that many. Otherwise the pixel checks below would compare against the wrong number.
        ASSERT_EQ(buffer->CountWrappedRows(line.GetText()), c.inputRows);
        const GuiScreen::Box red = BoxOf(100, 100, 500, 400, Reddish);
        ASSERT_GE(red.bottom, 0) << "the lines are drawn";
        if (reference < 0) {
            reference = red.bottom;
            EXPECT_GT(reference, 400 - 2 * h) << "the last line's row starts at height - H";
            EXPECT_LE(reference, 400);
        }
        // With 16 pixel lines and three input rows, the last line must end 48 pixels higher than
        // the reference. The shift applies only with display mode 1 and no input rectangle; either
        // condition alone leaves the lines in place.
        EXPECT_EQ(red.bottom, reference - c.raisedBy * h)
            << "rect " << int(c.rectSet) << ", mode " << c.displayMode << ", " << c.inputRows << " input rows";
        // The search reaches 40 pixels below the box, because an input line with its own rectangle
        // is drawn there and not inside the box.
        const GuiScreen::Box green = BoxOf(100, 100, 500, 440, Greenish);
        if (c.rectSet) {
            EXPECT_GE(green.top, 400) << "the input line in its rectangle";
        } else if (c.displayMode == 0) {
            EXPECT_EQ(green.left, -1) << "display mode 0: no input line";
        } else {
            EXPECT_GE(green.top, 400 - c.inputRows * h) << "the input rows at the bottom";
            EXPECT_GT(green.bottom, 400 - h);
        }
    }
}

TEST_F(TextBoxDraw, TheInputLineScrollsSidewaysPastTheRightEdgeAndBack) {
    const RECT r = Rect(100, 100, 500, 200);
    const RECT inputRect = Rect(0, 100, 200, 120);  // 100..300 on screen, under the box
    buffer->SetDisplayMode(0);                      // no prefix, no ">"
    IFACETEXTLINE line(nullptr, 0);
    IFACETEXTBOX box(nullptr, &r, &*buffer, &line, 0);
    box.SetInputRect(1, &inputRect);
    // With 10 pixel characters this is 19, so with the cursor after the 30th character the first
    // one shown is 30 - 19 = 11.
    const int fits = (200 - 1) / cw;  // characters before the cursor that end before the edge
    // If all 30 characters fitted, the line would have no reason to scroll and the steps would
    // prove nothing.
    ASSERT_LT(fits, 30);
    // The steps share one line and one box and depend on their order, because the scroll start
    // carries over from draw to draw. After "left" the cursor is at 29, and a start worked out
    // afresh would be 29 - fits; the old 30 - fits is kept because the cursor is still in the
    // shown part.
    struct Step {
        const char* what;
        std::function<void()> act;
        int start;
    } steps[] = {
        {"a short text", [&] { line.TypeString("abc"); }, 0},
        {"typed past the edge", [&] { line.TypeString("defghijklmnopqrstuvwxyz0123"); }, 30 - fits},
        {"left inside the shown part", [&] { line.OnKey(IFACETEXTLINE::KeyLeft); }, 30 - fits},
        {"home", [&] { line.OnKey(IFACETEXTLINE::KeyHome); }, 0},
        {"right keeps the front", [&] { line.OnKey(IFACETEXTLINE::KeyRight); }, 0},
        {"end", [&] { line.OnKey(IFACETEXTLINE::KeyEnd); }, 30 - fits},
        {"cursor before the first shown", [&] { line.SetCursor(5); }, 5},
        {"enter empties it", [&] { line.OnKey(IFACETEXTLINE::KeyEnter); }, 0},
    };
    for (const Step& s : steps) {
        s.act();
        Frame(box);
        EXPECT_EQ(box.GetInputScrollStart(), s.start) << s.what;
        const GuiScreen::Box green = BoxOf(90, 190, 400, 230, Greenish);
        // After Enter the line is empty, so there is no text to measure and only the scroll start
        // is checked.
        if (line.GetLength() == 0) continue;
        EXPECT_GE(green.left, 100) << s.what;
        EXPECT_LE(green.right, 300) << s.what << ": nothing reaches past the right edge";
        // A line can reach the right edge only if enough characters follow the scroll start. "abc"
        // is too short for this check, while 30 characters starting at 5 still leave 25.
        if (line.GetLength() - s.start >= fits) {
            EXPECT_GE(green.right, 300 - 2 * cw) << s.what << ": filled to the edge";
        }
    }
}

TEST_F(TextBoxDraw, TheCursorBlinksAtItsCharacterWhileTheBoxHasTheTextFocus) {
    const RECT r = Rect(100, 100, 500, 200);
    const RECT inputRect = Rect(0, 100, 300, 120);
    buffer->SetDisplayMode(0);
    IFACETEXTLINE line(nullptr, 0);
    line.TypeString("abc");
    IFACETEXTBOX box(nullptr, &r, &*buffer, &line, 0);
    box.SetInputRect(1, &inputRect);
    SetIFACEHudMode(IFACE_CursorMode);
    // The cursor's cell, after the text.
    const int cellLeft = 100 + 3 * cw;
    // The cursor shows in the second half of each second: 0.5, 0.9 and 1.7 are on, 0.0 and 1.0 are
    // off.
    struct Case {
        float time;
        bool shown;
    } cases[] = {{0.0f, false}, {0.5f, true}, {0.9f, true}, {1.0f, false}, {1.7f, true}};
    for (const Case& c : cases) {
        Frame(box, c.time);
        // With the focus the text is in the effect colour, and so is the "_".
        EXPECT_EQ(BoxOf(cellLeft, 195, cellLeft + cw, 200 + 2 * h, Bluish).left >= 0, c.shown) << c.time;
        EXPECT_EQ(BoxOf(90, 190, 500, 230, Greenish).left, -1) << "no plain text colour with the focus";
    }
    SetIFACEHudMode(0);
    Frame(box, 0.5f);
    // Without the focus a cursor would take the plain text colour, so this check accepts green as
    // well as blue. Looking for blue alone would pass even with a cursor on screen.
    EXPECT_EQ(BoxOf(cellLeft, 195, cellLeft + cw, 200 + 2 * h, [](Rgb c) { return c.b > 90 || c.g > 90; }).left, -1)
        << "no focus: no cursor";
    EXPECT_GE(BoxOf(90, 190, 500, 230, Greenish).left, 100) << "and the text colour";
}

TEST_F(TextBoxDraw, WithoutAnInputRectangleTheCursorBlinksInTheWrappedRowThatHoldsIt) {
    const RECT r = Rect(100, 100, 500, 400);
    buffer->SetDisplayMode(1);
    const int perRow = 400 / cw - 1;
    IFACETEXTLINE line(nullptr, 0);
    // With perRow = 39 the text is 39 W's, a space at index 39 and "abc" at 40 to 42, 43
    // characters in all. The wrap falls on the space, which leaves the first row full and "abc"
    // alone in the second.
    line.TypeString((std::string(perRow, 'W') + " abc").c_str());
    IFACETEXTBOX box(nullptr, &r, &*buffer, &line, 0);
    SetIFACEHudMode(IFACE_CursorMode);
    Frame(box);
    ASSERT_EQ(buffer->CountWrappedRows(line.GetText()), 2);
    // Text starts 2 pixels inside the box and after the ">" prefix. Columns are counted from
    // there, in the second row as well as in the first.
    const int left = 100 + 2 + font->TextWidth(">");
    // The "_" lies low in its row's cell, reaching a little under it.
    const int band[2] = {400 - 2 * h + h / 2, 400 - h + h / 2};
    struct Case {
        int cursor;
        int row, column;  // the empty cell the "_" shows in
    } cases[] = {
        {perRow + 4, 1, 3},  // the end, after "abc"
        {perRow, 0, perRow},  // on the space the wrap took out: the end of the first row
    };
    for (const Case& c : cases) {
        line.SetCursor(c.cursor);
        const int cell = left + c.column * cw;
        Frame(box, 0.0f);
        // The text is blue too while the box has the focus. Finding the cell empty in the off
        // phase proves that the blue found in the on phase is the cursor and not a neighbouring
        // glyph.
        EXPECT_EQ(BoxOf(cell, band[c.row], cell + cw, band[c.row] + h / 2 + 3, Bluish).left, -1) << c.cursor << ": off";
        Frame(box, 0.5f);
        EXPECT_GE(BoxOf(cell, band[c.row], cell + cw, band[c.row] + h / 2 + 3, Bluish).left, cell) << c.cursor << ": on";
        // The other row is checked at the cell where the other case expects its cursor, so a
        // cursor placed in the wrong row, or drawn in both, is caught.
        const int other = 1 - c.row;
        const int otherCell = left + (other == 1 ? 3 : perRow) * cw;
        EXPECT_EQ(BoxOf(otherCell, band[other], otherCell + cw, band[other] + h / 2 + 3, Bluish).left, -1)
            << c.cursor << ": not in the other row";
    }
}

TEST_F(TextBoxDraw, APlainBoxShowsItsRowsFromTheScrollPositionAndTheWheelTurnsAPage) {
    const RECT r = Rect(100, 100, 500, 100 + 6 * h);  // five rows shown: (height - H) / H
    // The oldest line is red and the newest blue, with ten others between them, so one colour
    // search tells which end of the text is on screen.
    buffer->AddLine(kRed, "HHHH", 0);
    for (int i = 0; i < 10; ++i) buffer->AddLine(0, "HHHH", 0);
    buffer->AddLine(kBlue, "HHHH", 0);  // 2 empty records + 12 lines: 14 rows
    IFACETEXTBOX box(nullptr, &r, &*buffer, nullptr, 1);
    Frame(box);
    EXPECT_FLOAT_EQ(box.GetVisibleFraction(), 5.0f / 14.0f);
    const GuiScreen::Box first = BoxOf(100, 100, 500, 100 + 6 * h, Reddish);
    EXPECT_GE(first.top, 100 + 2 * h) << "under the two empty rows";
    EXPECT_LT(first.bottom, 100 + 3 * h + 1);
    EXPECT_EQ(BoxOf(100, 100, 500, 100 + 6 * h, Bluish).left, -1);
    // At position 1 the view starts at row 9 of the 14, counting from 0, so the newest, row 13,
    // lands in the fifth place, 4 * h below the top.
    box.SetPosition(1.0f);
    Frame(box);
    const GuiScreen::Box last = BoxOf(100, 100, 500, 100 + 6 * h, Bluish);
    EXPECT_GE(last.top, 100 + 4 * h) << "the newest in the fifth row";
    EXPECT_LT(last.bottom, 100 + 5 * h + 1);
    EXPECT_EQ(BoxOf(100, 100 + 5 * h, 500, 100 + 6 * h, [](Rgb c) { return c.g > 90; }).left, -1)
        << "the row at height - H stays empty";

    // One wheel step moves by the visible fraction, 5/14. The third step up would reach 1 - 15/14,
    // below zero, and stops at 0; the step down then starts from 0 and not from the overshoot.
    struct Step {
        int code;
        float after;
    } steps[] = {{KeyCode::WheelUp, 1.0f - 5.0f / 14.0f},
                 {KeyCode::WheelUp, 1.0f - 10.0f / 14.0f},
                 {KeyCode::WheelUp, 0.0f},
                 {KeyCode::WheelDown, 5.0f / 14.0f}};
    for (const Step& s : steps) {
        EXPECT_TRUE(Wheel(box, s.code));
        EXPECT_NEAR(box.GetPosition(), s.after, 1e-5) << s.code;
    }
}

TEST_F(TextBoxDraw, RowsArePlacedByTheFirstAlignmentFlagThatIsSet) {
    const RECT r = Rect(100, 100, 500, 100 + 5 * h);
    buffer->AddLine(kRed, "HHHH", 0);
    IFACETEXTBOX box(nullptr, &r, &*buffer, nullptr, 1);
    const int rowWidth = 4 * cw;
    Frame(box);
    ASSERT_GE(BoxOf(0, 0, 800, 600, Reddish).left, 100);
    // The bearing is the gap between a cell's left edge and the glyph's first lit pixel. It is
    // measured once from the default placement, which is the left one, and added to each expected
    // x below.
    const int bearing = BoxOf(100, 100, 500, 100 + 3 * h, Reddish).left - (100 + 2);
    struct Case {
        BYTE left, centred, right;
        int x;  // -1: nothing drawn
    } cases[] = {
        {1, 1, 1, 100 + 2},
        {0, 1, 1, 100 + (400 - rowWidth) / 2 + 2},
        {0, 0, 1, 100 + 400 - rowWidth + 2},
        {0, 0, 0, -1},
    };
    // Left wins over centred and centred over right; with no flag set the row is not drawn. If a
    // character is 10 pixels wide, the row is 40 wide and its cells start at 102, 282 and 462.
    for (const Case& c : cases) {
        box.SetAlignment(c.left, c.centred, c.right);
        Frame(box);
        // The whole screen is searched, so a row placed outside the box is found as well.
        const GuiScreen::Box red = BoxOf(0, 0, 800, 600, Reddish);
        if (c.x < 0) {
            EXPECT_EQ(red.left, -1);
        } else {
            EXPECT_EQ(red.left, c.x + bearing) << int(c.left) << int(c.centred) << int(c.right);
        }
    }
}

TEST_F(TextBoxDraw, SetFontWrapsTheBufferForThatFontAndTheTextHeightCountsItsRows) {
    const RECT r = Rect(0, 0, 10 * cw, 100);
    IFACETEXTBOX box(nullptr, &r, &*buffer, nullptr, 1);
    buffer->AddText("aaaa bbbb cccc dddd", 0);  // two rows of ten characters
    // A null font means the current default font. The call also sets the buffer's wrap font and
    // width, and at ten characters the text breaks into "aaaa bbbb" and "cccc dddd".
    box.SetFont(nullptr);
    EXPECT_EQ(buffer->GetWrapFont(), font->Font()->GetBitmap());
    EXPECT_EQ(buffer->GetWrapWidth(), 10 * cw);
    EXPECT_EQ(buffer->GetWrappedLineCount(), 4) << "two empty records and the two rows";
    EXPECT_EQ(box.GetTextHeight(nullptr), 4 * h);
    testsupport::TestFont big(&*gui.screen.manager, 24, "BIGTEST");
    ASSERT_TRUE(big.Ok());
    // Asking for the height in another font does not wrap the text again: the count stays at 4
    // rows and only the line height changes.
    EXPECT_EQ(box.GetTextHeight(big.Font().get()), 4 * big.LineHeight());
}

// --- the text field

// What the field's listener and notifier hear, with the focus as it stood then.
class FieldOwner : public IFACETEXTFIELDLISTENER, public IFACETEXTFIELDNOTIFIER {
public:
    // The focus is read at the moment of the call, which lets a test see whether the field had
    // already given it up when the text was handed over.
    void OnTextEntered(IFACEOBJECT* field, const char* text, std::int32_t length) override {
        heard.push_back("entered " + std::string(text, std::size_t(length)) +
                        (GetFocusedControl() == field ? " (focused)" : " (unfocused)"));
    }
    void OnTextChanged(IFACEOBJECT*, const char* text, std::int32_t) override { heard.push_back(std::string("changed ") + text); }
    void OnFocusChanged(IFACETEXTFIELD*, BYTE gained) override { heard.push_back(gained ? "gained" : "lost"); }
    // Both interfaces write into this one list, so it also keeps the order between focus notices
    // and text notices.
    std::vector<std::string> heard;
};

TEST(IfaceTextField, SetTextIsIgnoredWhileTheFieldHasTheTextFocus) {
    FieldOwner owner;
    const RECT r = Rect(0, 0, 100, 20);
    IFACETEXTFIELD field(nullptr, &r, 0, &owner, nullptr);
    IFACETEXTFIELD number(nullptr, &r, 1, &owner, nullptr);
    // The cases run in order on the same fields, each starting from the text the one before it
    // left. New text is reported character by character ("ab" as "a", then "ab"), the same or a
    // null text reports nothing, and the numeric field drops the "a" of "4a2".
    struct Case {
        const char* what;
        IFACETEXTFIELD* into;
        std::int32_t mode;
        bool focused;
        const char* text;
        const char* after;
        std::vector<std::string> heard;
    } cases[] = {
        {"unfocused", &field, 0, false, "ab", "ab", {"changed a", "changed ab"}},
        {"the same text", &field, 0, false, "ab", "ab", {}},
        {"none", &field, 0, false, nullptr, "ab", {}},
        {"focused in cursor mode", &field, IFACE_CursorMode, true, "xy", "ab", {}},
        {"focused out of cursor mode", &field, 0, true, "xy", "xy", {"changed x", "changed xy"}},
        {"numeric", &number, 0, false, "4a2", "42", {"changed 4", "changed 42"}},
    };
    for (const Case& c : cases) {
        SetIFACEHudMode(c.mode);
        if (c.focused)
            c.into->SetFocus();
        else if (GetFocusedControl())
            GetFocusedControl()->KillFocus();
        // Clearing comes after the focus change and right before SetText, so the list holds just
        // what SetText itself causes.
        owner.heard.clear();
        c.into->SetText(c.text);
        EXPECT_STREQ(c.into->GetText(), c.after) << c.what;
        EXPECT_EQ(owner.heard, c.heard) << c.what;
    }
    SetIFACEHudMode(0);
    SetFocusedControl(nullptr);
}

// The field with the HUD root's console: the console types into the focused field.
class TextFieldConsole : public ::testing::Test {
protected:
    void SetUp() override {
        hud = std::make_unique<BASEIFACE>(&context, nullptr);
        console = hud->GetConsole();
        ASSERT_NE(console, nullptr);
        console->SetDisplayMode(1);  // keys reach the input line
        // A focused field counts as having the text focus only in cursor mode, so this fixture
        // keeps that mode on for its tests.
        SetIFACEHudMode(IFACE_CursorMode);
        SetFocusedControl(nullptr);
    }
    void TearDown() override {
        SetIFACEHudMode(0);
        SetFocusedControl(nullptr);
        hud.reset();
    }

    testfiles::IniFolder folder;
    HOSTCONTEXT context{};
    std::unique_ptr<BASEIFACE> hud;
    // A borrowed pointer, obtained from the HUD root and not freed here; it must not be used once
    // hud is reset.
    IFACECONSOLE* console = nullptr;
};

TEST_F(TextFieldConsole, AClickGivesTheFieldTheConsolesTypingAndEnterTakesTheFocusBeforeTheListenerHears) {
    FieldOwner owner;
    const RECT r = Rect(0, 0, 100, 20);
    IFACETEXTFIELD field(nullptr, &r, 0, &owner, &owner);
    IFACETEXTLINE* chatLine = console->GetChatLine();
    EXPECT_EQ(console->GetInputLine(), chatLine);
    field.OnRelease(5, 5);
    EXPECT_EQ(GetFocusedControl(), &field);
    EXPECT_EQ(console->GetInputLine(), &field.GetEditLine());
    field.OnRelease(5, 5);
    EXPECT_EQ(console->GetInputLine(), &field.GetEditLine()) << "a second click changes nothing";
    console->InputText("hi");
    EXPECT_STREQ(field.GetText(), "hi");
    console->InputKey(IFACETEXTLINE::KeyEnter);
    // On Enter the field first gives up the focus and then hands over the text, so the listener
    // already finds it unfocused. The typed "hi" still arrives complete, though the field itself
    // is empty afterwards.
    EXPECT_EQ(owner.heard, (std::vector<std::string>{"gained", "changed h", "changed hi", "lost", "entered hi (unfocused)"}));
    EXPECT_EQ(GetFocusedControl(), nullptr);
    EXPECT_EQ(console->GetInputLine(), chatLine) << "typing goes back to the chat line";
    console->InputText("x");
    EXPECT_STREQ(chatLine->GetText(), "x");
    EXPECT_STREQ(field.GetText(), "");
}

TEST_F(TextFieldConsole, ACommittingButtonEntersTheTextAsEnterWould) {
    FieldOwner owner;
    const RECT r = Rect(0, 0, 100, 20);
    IFACETEXTFIELD field(nullptr, &r, 0, &owner, nullptr);
    IFACETEXTBUTTON ok(nullptr, &r, nullptr, &field);
    field.OnRelease(1, 1);
    console->InputText("42");
    // Typing has already reported "changed 4" and "changed 42"; dropping those leaves only what
    // the button causes. The field has no notifier here, so the loss of focus shows up in the
    // entered text's mark and not as a "lost" entry.
    owner.heard.clear();
    ok.OnPress(1, 1);
    ok.OnRelease(1, 1);
    EXPECT_EQ(owner.heard, (std::vector<std::string>{"entered 42 (unfocused)"}));
    EXPECT_EQ(console->GetInputLine(), console->GetChatLine());
}

TEST_F(TextFieldConsole, TheFocusMovesBetweenFieldsAndAGoneFieldGivesTheChatLineBack) {
    // The owners are declared before the fields, so they are destroyed after them and a field does
    // not outlive the object it reports to.
    FieldOwner first, second;
    const RECT r = Rect(0, 0, 100, 20);
    IFACETEXTFIELD a(nullptr, &r, 0, nullptr, &first);
    auto b = std::make_unique<IFACETEXTFIELD>(nullptr, &r, 0, nullptr, &second);
    a.OnRelease(1, 1);
    b->OnRelease(1, 1);
    EXPECT_EQ(first.heard, (std::vector<std::string>{"gained", "lost"}));
    EXPECT_EQ(second.heard, (std::vector<std::string>{"gained"}));
    EXPECT_EQ(console->GetInputLine(), &b->GetEditLine());
    a.KillFocus();  // not the focused one: b keeps the typing
    EXPECT_EQ(console->GetInputLine(), &b->GetEditLine());
    b.reset();
    EXPECT_EQ(console->GetInputLine(), console->GetChatLine()) << "no typing into a freed line";
    EXPECT_EQ(GetFocusedControl(), nullptr);
    console->InputText("safe");
    EXPECT_STREQ(console->GetChatLine()->GetText(), "safe");
}

TEST_F(TextFieldConsole, AChatBoxWithoutALineOfItsOwnShowsTheConsolesCurrentLine) {
    const RECT r = Rect(0, 0, 100, 100);
    IFACETEXTBOX box(nullptr, &r, console->GetTextBuffer(), nullptr, 0);
    EXPECT_EQ(box.GetInputLine(), console->GetChatLine());
    IFACETEXTFIELD field(nullptr, &r, 0, nullptr, nullptr);
    field.OnRelease(1, 1);
    // The same box now returns a different line: with no line of its own it asks the console at
    // the time of the call and does not keep the one it found at first.
    EXPECT_EQ(box.GetInputLine(), &field.GetEditLine());
    IFACETEXTLINE own(nullptr, 0);
    IFACETEXTBOX other(nullptr, &r, console->GetTextBuffer(), &own, 0);
    EXPECT_EQ(other.GetInputLine(), &own);
}

// A HUD root that answers the chat target as the chat-channel window would.
class TargetHud : public BASEIFACE {
public:
    using BASEIFACE::BASEIFACE;
    bool HandleMessage(std::uint32_t id, std::int32_t size, void* data) override {
        // The answer is two 32-bit numbers, channel first and target second, so a buffer under 8
        // bytes goes to the base class with the other messages. A target of -1 is still written,
        // but the call returns false.
        if (id != IFACETEXTBOX::HudChatTarget || size < 8 || !data) return BASEIFACE::HandleMessage(id, size, data);
        ++asked;
        static_cast<std::int32_t*>(data)[0] = channel;
        static_cast<std::int32_t*>(data)[1] = target;
        return target != -1;
    }
    std::int32_t channel = 0, target = 0;
    int asked = 0;
};

TEST(IfaceTextBoxPrefix, TheInputPrefixIsTheRepliedLineOrTheHudsChatTarget) {
    testfiles::IniFolder folder;
    HOSTCONTEXT context{};
    TEXTRSCMGR texts(&context);
    const char* const channels[] = {"Buddy", "Local", "Clan", "Team", "Direct", "Custom"};
    // The names take ids 20 to 25 in channel order, so channel 1 reads text 21, "Local", and
    // channel 5 reads text 25, "Custom". A replied line's kind follows the same order: 3 is
    // "Team", 4 is "Direct".
    for (WORD i = 0; i < 6; ++i) texts.AddText(1, &channels[i], WORD(20 + i), 3);
    const char* const traders[] = {"Traders"};
    texts.AddText(1, traders, 653, 3);
    texts.SetLastInChain();
    context.texts = &texts;
    TargetHud hud(&context, nullptr);
    IFACETEXTBUFFER buffer(&context, &hud, 4096);
    const RECT r = Rect(0, 0, 100, 100);
    IFACETEXTBOX box(nullptr, &r, &buffer, nullptr, 0);
    // A marked line other than -1 decides the prefix by itself, even in display mode 0, and the
    // HUD is not asked. For the custom channel with bits 3 and 9 set, bit 3 picks text 653,
    // "Traders", and bit 9 plays no part.
    struct Case {
        const char* what;
        std::int32_t marked, kind;
        const char* sender;
        std::int32_t displayMode, channel, target;
        const char* prefix;
        bool asks;
    } cases[] = {
        {"a replied line", 4, 3, "Bob", 1, 1, 0, "Team : Bob ", false},
        {"a replied line without a sender", 4, 4, "", 0, 1, 0, "Direct : <unknown> ", false},
        {"the HUD's channel", -1, 0, nullptr, 1, 1, 0, "Local ", true},
        {"a custom channel: its lowest bit's name", -1, 0, nullptr, 1, 5, (1 << 3) | (1 << 9), "Traders ", true},
        {"custom without a channel", -1, 0, nullptr, 1, 5, -1, "Custom ", true},
        {"input line not shown", -1, 0, nullptr, 0, 1, 0, "", false},
    };
    for (const Case& c : cases) {
        buffer.SetMarkedLine(c.marked, c.kind, c.sender);
        buffer.SetDisplayMode(c.displayMode);
        hud.channel = c.channel;
        hud.target = c.target;
        hud.asked = 0;
        char prefix[IFACETEXTBOX::PrefixSize];
        box.BuildPrefix(prefix, sizeof prefix);
        EXPECT_STREQ(prefix, c.prefix) << c.what;
        EXPECT_EQ(hud.asked > 0, c.asks) << c.what;
    }
    // Five bytes hold four characters and the closing zero, so "Team : Bob " is cut to "Team".
    char small[5];
    buffer.SetMarkedLine(4, 3, "Bob");
    box.BuildPrefix(small, sizeof small);
    EXPECT_STREQ(small, "Team") << "cut to the buffer";
    // The text manager is destroyed before the context that points to it, so the pointer is
    // cleared first.
    context.texts = nullptr;
}

// --- the field on the real device

TEST_F(TextBoxDraw, TheFieldDrawsItsTextInTheFocusColourWithItsCursorAndRightAlignedWithout) {
    const RECT r = Rect(200, 150, 200 + 8 * cw, 150 + h);
    IFACETEXTFIELD field(nullptr, &r, 0, nullptr, nullptr);
    // The text is set before the field gets the focus, because SetText is ignored while the field
    // has the text focus. The later changes in this test come after KillFocus for the same reason.
    field.SetText("HHH");
    Frame(field, 0.5f);
    GuiScreen::Box green = BoxOf(150, 100, 600, 250, Greenish);
    EXPECT_GE(green.left, 200);
    EXPECT_LE(green.right, 200 + 3 * cw + 1);
    EXPECT_EQ(BoxOf(150, 100, 600, 250, Bluish).left, -1) << "no focus: no cursor, plain colour";

    SetIFACEHudMode(IFACE_CursorMode);
    field.SetFocus();
    Frame(field, 0.5f);
    EXPECT_EQ(BoxOf(150, 100, 600, 250, Greenish).left, -1);
    const GuiScreen::Box blue = BoxOf(150, 100, 600, 250, Bluish);
    EXPECT_GT(blue.right, 200 + 3 * cw) << "the cursor after the text";
    Frame(field, 1.0f);
    EXPECT_LE(BoxOf(150, 100, 600, 250, Bluish).right, 200 + 3 * cw + 1) << "blinked off";

    // Longer than the field: cut at its width.
    field.KillFocus();
    SetIFACEHudMode(0);
    field.SetText("HHHHHHHHHHHH");
    Frame(field, 0.0f);
    green = BoxOf(150, 100, 600, 250, Greenish);
    // Twelve characters are set in a field eight wide. The two limits together show that the text
    // is cut at the right edge and still fills most of the width, rather than being dropped whole.
    EXPECT_LE(green.right, 200 + 8 * cw);
    EXPECT_GE(green.right, 200 + 6 * cw);

    // Right-aligned, half a line up; no cursor even with the focus.
    field.SetText("HH");
    field.SetAlignment(IFACETEXTFIELD::AlignRight);
    SetIFACEHudMode(IFACE_CursorMode);
    field.SetFocus();
    Frame(field, 0.5f);
    const GuiScreen::Box right = BoxOf(150, 100, 600, 250, Bluish);
    // Two characters at the right end of eight cells start at the sixth: with 10 pixel characters,
    // 260 to 280. A cursor after them would push the blue area past the right limit checked next,
    // although the time 0.5 is in its on phase.
    EXPECT_GE(right.left, 200 + 6 * cw - 1);
    EXPECT_LE(right.right, 200 + 8 * cw + 1);
    EXPECT_LT(right.top, 150) << "drawn from y - H / 2";
    EXPECT_LE(right.bottom, 150 + h - h / 2 + 1);
}

}  // namespace ifacetextboxtest
