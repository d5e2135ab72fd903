// The start menu's display controls. Layout (which piece of text goes on which line and
// where) is read from the glyph quads a recording driver is given; what must reach the
// screen (the morphing panel box, frames and their focus colours, aligned and outlined
// text, images, scrolled text, thumbs) is read back from the real device, headless.
#include "mainmenu/uicontrol_display.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "base/paths.h"
#include "definitions/textrscmgr.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Bitmap/kvdraw.h"
#include "engine/Engine/bitmaplist.h"
#include "engine/Engine/engine.h"
#include "host/hostcontext.h"
#include "mainmenu/uigfxcatalogue.h"
#include "tests/support/driverscene.h"
#include "tests/support/testshell.h"
#include "tests/support/linearscreen.h"
#include "tests/support/logfolder.h"
#include "tests/support/menupictures.h"
#include "tests/support/recordingdriver.h"
#include "tests/support/testgenmgr.h"

namespace uidisplaytest {

using testsupport::TestShell;
using testsupport::MenuColour;

// The menu's pictures and fonts in a working folder of the test's own, which is also the
// base folder the engine manager reads.
class MenuFiles {
public:
    // The old base folder is read before the body replaces it, and the pictures are written before
    // the engine manager can look for them. Fixtures must therefore declare this object ahead of
    // their manager.
    MenuFiles() : oldBase_(GetBaseFolder()) {
        testsupport::WriteMenuPictures(logs.path());
        SetBaseFolder(logs.path().string());
    }
    ~MenuFiles() { SetBaseFolder(oldBase_.string()); }
    MenuFiles(const MenuFiles&) = delete;
    MenuFiles& operator=(const MenuFiles&) = delete;

    testfiles::LogFolder logs;

private:
    std::filesystem::path oldBase_;
};

// A glyph quad as drawn: its character (from the sheet cell), top-left corner and colour.
struct Glyph {
    char c;
    float x, y;
    float alpha;
    // Reading order: top to bottom, then left to right. Alpha takes no part, so glyphs that differ
    // only in alpha count as equal here.
    bool operator<(const Glyph& o) const { return std::tie(y, x, c) < std::tie(o.y, o.x, o.c); }
};

// ---- recording driver: what each control hands the drawing service ----

class RecordedMenu : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(mgr.engine().ok());
        // The stack of draw states outlives a test. Popping until nothing is left gives each test
        // an empty stack, which TearDown relies on when it looks for a state left pushed.
        while (kvDraw_PopState()) {
        }
        ScreenWidth = 800;
        ScreenHeight = 600;
        GFXUTIL_ResetClipRect();
        ASSERT_TRUE(mgr.OpenFileSystem());
        // Clears every pointer in the context, so context.texts is null until a test sets it; the
        // test without a text manager depends on that.
        std::memset(&context, 0, sizeof(context));
        context.engineManager = &mgr;
        context.effectsOn = 1;
        catalogue = std::make_unique<CUIGfxCatalogue>(&context, testsupport::MenuImageCount);
        testsupport::FillMenuCatalogue(*catalogue);
        // The bitmaps need the recording driver's texture handles, by which Glyphs tells one font
        // sheet from another. The calls made while attaching are then cleared, so a test sees only
        // its own drawing.
        ASSERT_EQ(BitmapList_AttachAll(mgr.GetEngine()->Bitmaps, &driver, 1.0f), 1);
        driver.ClearCalls();
        // The morph belongs to the class, not to a box, so it would otherwise carry the rectangle
        // of an earlier test into this one.
        CUIPBoxControl::ResetMorph();
    }
    void TearDown() override {
        // The controls were built on the catalogue, so they go before it.
        shell.controls.clear();
        catalogue.reset();
        // The pop must find nothing: a true answer means that some Draw pushed a state and did not
        // pop it.
        EXPECT_FALSE(kvDraw_PopState()) << "a draw left a state pushed";
        ScreenWidth = ScreenHeight = 0;
        const RECT none{0, 0, 0, 0};
        GFXUTIL_SetClipRect(&none);
    }

    FONTBITMAP* Font(std::int32_t n) { return catalogue->GetFont(n); }

    // The glyphs drawn with font n since the last ClearCalls, in drawing order. A glyph
    // cut by the clip rectangle comes in more triangles; its cell's corner is found back
    // from the texture coordinates, one texel a pixel.
    std::vector<Glyph> Glyphs(std::int32_t n) {
        std::vector<Glyph> out;
        FONTBITMAP* font = Font(n);
        const int sheet = driver.HandleId(kvBitmap_GetTHandle(font->Sheet));
        const float cell = float(font->CellSize);
        bool open = false;  // the last polygon belonged to the last glyph
        for (const auto& polygon : driver.ScreenPolygons()) {
            if (!polygon.Textured || polygon.Texture != sheet || polygon.Vertices.empty()) {
                open = false;
                continue;
            }
            // Either triangle of a whole quad spans the quad's full box, so the smallest x, y, u
            // and v are its top-left corner whichever of the two comes first.
            float minX = 1e9f, minY = 1e9f, minU = 1e9f, minV = 1e9f;
            for (const kvDraw_Vertex& v : polygon.Vertices) {
                minX = std::min(minX, v.x);
                minY = std::min(minY, v.y);
                minU = std::min(minU, v.u);
                minV = std::min(minV, v.v);
            }
            // The sheet is a grid of 16 by 16 cells in character order. For 'A', code 65, u starts
            // at 1/16 and v at 4/16, which gives column 1, row 4 and 4 * 16 + 1 = 65. The 1e-3
            // stops a u that is a hair under a cell edge from falling into the cell before.
            const float column = std::floor(minU * 16.0f + 1e-3f);
            const float row = std::floor(minV * 16.0f + 1e-3f);
            // What is left of u past the cell's edge is the part cut away. If a cell were 16
            // pixels, a glyph that lost 3 on the left would have 3/16 left over, so 3 is taken off
            // minX to get back the uncut corner. Rounding gives the glyphs of one line exactly the
            // same y.
            const Glyph glyph{char(int(row) * 16 + int(column)),
                              std::round(minX - (minU * 16.0f - column) * cell),
                              std::round(minY - (minV * 16.0f - row) * cell), polygon.Vertices[0].a};
            // Further triangles of the same glyph are dropped. Outline copies survive this,
            // because each is at least a pixel away from the one before.
            if (open && out.back().c == glyph.c && out.back().x == glyph.x && out.back().y == glyph.y) continue;
            out.push_back(glyph);
            open = true;
        }
        return out;
    }
    // The text drawn with font n, line by line from the top (by y).
    std::map<float, std::string> Lines(std::int32_t n) {
        std::vector<Glyph> glyphs = Glyphs(n);
        std::sort(glyphs.begin(), glyphs.end());
        std::map<float, std::string> lines;
        // y is the map key, so letters join into one line only when their y is exactly equal; the
        // rounding in Glyphs provides that.
        for (const Glyph& g : glyphs) lines[g.y] += g.c;
        return lines;
    }
    // Untextured polygons (fills and frames) since the last ClearCalls.
    int PlainPolygons() const {
        int count = 0;
        for (const auto& p : driver.ScreenPolygons()) count += !p.Textured;
        return count;
    }
    // The sum of the character widths, as the word wrap measures.
    std::int32_t Width(std::int32_t font, const std::string& text) {
        std::int32_t width = 0;
        for (char c : text) width += Font(font)->GetCharWidth(c, 1.0f);
        return width;
    }

    // Declaration order matters: files sets the base folder before mgr exists, and driver must be
    // built before mgr and destroyed after it, since mgr is given its address.
    MenuFiles files;
    testsupport::RecordingDriver driver;
    testsupport::TestGenMgr mgr{&driver};
    HOSTCONTEXT context;
    std::unique_ptr<CUIGfxCatalogue> catalogue;
    TestShell shell;
};

// ---- static text box: the word wrap by pixel width ----

// A piece of the wrapped text: drawn on a line at the left edge plus the width of `after`.
struct Piece {
    const char* text;
    int line;
    const char* after;
};

struct WrapCase {
    const char* what;
    const char* text;
    // The wrap width W from the width of a text, plus a margin.
    const char* fits;
    int margin;
    std::vector<Piece> pieces;
};

TEST_F(RecordedMenu, StaticTextBoxWrapsWordsByPixelWidth) {
    // The box for "aaaaaaaa" is as wide as three letters and one pixel, yet each line takes four:
    // a word cut in pieces keeps the letter that crosses the edge.
    const WrapCase cases[] = {
        {"everything fits", "aa bb", "aa bb aa bb", 0, {{"aa ", 0, ""}, {"bb", 0, "aa "}}},
        {"the last word moves down", "aa bb cc", "aa bb ", 1, {{"aa ", 0, ""}, {"bb ", 0, "aa "}, {"cc", 1, ""}}},
        {"a newline ends the line", "aa\nbb", "aa bb aa bb", 0, {{"aa", 0, ""}, {"bb", 1, ""}}},
        {"a word before a newline that does not fit", "aa bb\ncc", "aa ", 1,
         {{"aa ", 0, ""}, {"bb", 1, ""}, {"cc", 2, ""}}},
        {"a word wider than the box goes in pieces", "aaaaaaaa", "aaa", 1, {{"aaaa", 0, ""}, {"aaaa", 1, ""}}},
        {"a wide word after a short one starts below it", "aa aaaaaaaa", "aaa", 1,
         {{"aa ", 0, ""}, {"aaaa", 1, ""}, {"aaaa", 2, ""}}},
        {"a trailing space is part of the last piece", "aa ", "aa bb", 0, {{"aa ", 0, ""}}},
        {"an empty line between two", "aa\n\nbb", "aa bb", 0, {{"aa", 0, ""}, {"bb", 2, ""}}},
    };
    const std::int32_t x0 = 100, y0 = 50;
    const std::int32_t font = 1;
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::int32_t wide = Width(font, c.fits) + c.margin;
        CUIStaticTextBoxControl box(catalogue.get(), x0, y0, x0 + wide + 5, y0 + 200, c.text, nullptr, nullptr,
                                    nullptr, font);
        const std::int32_t lineHeight = box.GetLineHeight();
        ASSERT_GT(lineHeight, 0);
        driver.ClearCalls();
        box.Draw(0.016f);

        std::vector<Glyph> expected;
        for (const Piece& p : c.pieces) {
            float x = float(x0 + 2 + Width(font, p.after));
            for (const char* ch = p.text; *ch; ++ch) {
                expected.push_back({*ch, x, float(y0 + p.line * lineHeight), 255.0f});
                x += float(Font(font)->GetCharWidth(*ch, 1.0f));
            }
        }
        std::vector<Glyph> drawn = Glyphs(font);
        std::sort(expected.begin(), expected.end());
        std::sort(drawn.begin(), drawn.end());
        ASSERT_EQ(drawn.size(), expected.size());
        for (std::size_t i = 0; i < drawn.size(); ++i) {
            EXPECT_EQ(drawn[i].c, expected[i].c) << i;
            EXPECT_FLOAT_EQ(drawn[i].x, expected[i].x) << i << " '" << drawn[i].c << "'";
            EXPECT_FLOAT_EQ(drawn[i].y, expected[i].y) << i << " '" << drawn[i].c << "'";
        }
    }
}

TEST_F(RecordedMenu, StaticTextBoxLineHeightIsTheFontsAndTextIsCopied) {
    char text[] = "one";
    CUIStaticTextBoxControl box(catalogue.get(), 0, 0, 300, 100, text, nullptr, nullptr, nullptr, 0);
    text[0] = 'x';
    EXPECT_STREQ(box.GetText(), "one");
    EXPECT_EQ(box.GetLineHeight(), 9);  // font 0 is 9 pixels high
    CUIStaticTextBoxControl empty(catalogue.get(), 0, 0, 300, 100, "", nullptr, nullptr, nullptr, 0);
    EXPECT_EQ(empty.GetText(), nullptr);
    CUIStaticTextBoxControl none(catalogue.get(), 0, 0, 300, 100, static_cast<const char*>(nullptr), nullptr,
                                 nullptr, nullptr, 0);
    EXPECT_EQ(none.GetText(), nullptr);
    none.Draw(0.016f);  // boxes only
    EXPECT_TRUE(Glyphs(0).empty());
}

TEST_F(RecordedMenu, StaticTextBoxCutsAPieceTo255Characters) {
    const std::string dots(300, 'i');
    // 300 narrow letters must fit on one line of 795 - 5 = 790 pixels, so that the wrap by width
    // does not split them. Then the limit of 255 characters a piece is all that can act, and the
    // other 45 letters are not drawn at all.
    ASSERT_LT(Width(1, dots), 780) << "the test needs a narrow character";
    CUIStaticTextBoxControl box(catalogue.get(), 0, 0, 795, 100, dots.c_str(), nullptr, nullptr, nullptr, 1);
    box.Draw(0.016f);
    EXPECT_EQ(Glyphs(1).size(), 255u);
}

TEST_F(RecordedMenu, StaticTextBoxWithoutItsFontDrawsOnlyItsBoxes) {
    const float fill[4] = {10, 20, 30, 255};
    // The catalogue has no font 7. The box still has to draw its fill and frame and leave only the
    // text out.
    CUIStaticTextBoxControl box(catalogue.get(), 10, 10, 200, 100, "some text", fill, fill, nullptr, 7);
    box.Draw(0.016f);
    EXPECT_EQ(PlainPolygons(), 2 + 8);  // the fill and the frame's four sides, two triangles each
    EXPECT_TRUE(Glyphs(0).empty());
    EXPECT_TRUE(Glyphs(1).empty());
}

TEST_F(RecordedMenu, StaticTextBoxReadsConsecutiveTextsOfGroup5) {
    TEXTRSCMGR texts(&context);
    const char* first[] = {"first"};
    const char* second[] = {"second"};
    const char* other[] = {"other group"};
    // The last two arguments are the id and the group. Reading starts at the given id and goes on
    // while the next id is in group 5, with a newline after each text: 100 gives both texts and
    // stops at 102, which is in group 4, and 101 gives only the second.
    texts.AddText(1, first, 100, 5);
    texts.AddText(1, second, 101, 5);
    texts.AddText(1, other, 102, 4);
    context.texts = &texts;

    CUIStaticTextBoxControl box(catalogue.get(), 0, 0, 300, 100, 100, &context, nullptr, nullptr, nullptr, 1);
    EXPECT_STREQ(box.GetText(), "first\nsecond\n");
    CUIStaticTextBoxControl fromSecond(catalogue.get(), 0, 0, 300, 100, 101, &context, nullptr, nullptr, nullptr, 1);
    EXPECT_STREQ(fromSecond.GetText(), "second\n");
    CUIStaticTextBoxControl missing(catalogue.get(), 0, 0, 300, 100, 102, &context, nullptr, nullptr, nullptr, 1);
    EXPECT_EQ(missing.GetText(), nullptr);

    // Without effects the manager says it has every id; the texts still end where they do.
    context.effectsOn = 0;
    CUIStaticTextBoxControl withoutEffects(catalogue.get(), 0, 0, 300, 100, 100, &context, nullptr, nullptr, nullptr,
                                           1);
    EXPECT_STREQ(withoutEffects.GetText(), "first\nsecond\n");

    box.Draw(0.016f);
    EXPECT_EQ(Lines(1).size(), 2u);
    // texts is a local of this test while context lives on into TearDown, so the pointer must not
    // outlast it.
    context.texts = nullptr;
}

TEST_F(RecordedMenu, StaticTextBoxWithoutTextManagerHasNoTextAndSaysSo) {
    CUIStaticTextBoxControl box(catalogue.get(), 0, 0, 300, 100, 100, &context, nullptr, nullptr, nullptr, 1);
    // SetUp left context.texts null. The box has to come up without text and write the reason to
    // the error log in the test's own folder.
    EXPECT_EQ(box.GetText(), nullptr);
    EXPECT_NE(files.logs.ErrorLog().find("no text manager"), std::string::npos) << files.logs.ErrorLog();
}

// ---- text box: the wrap by character count ----

struct CountCase {
    const char* what;
    const char* text;
    std::vector<std::string> lines;
};

TEST_F(RecordedMenu, TextBoxWrapsByCharacterCount) {
    // 10 characters a line: (x1 - x0 - 30) / 6.
    const std::int32_t x0 = 100, y0 = 50, x1 = x0 + 30 + 6 * 10 + 5, y1 = 550;
    // Up to 10 characters are taken and the line breaks at the last space among them, which is
    // dropped: "hello worl" breaks after "hello". A space just after the tenth counts too. What is
    // left, "world again", is 11 long and stays whole, since the last line may hold one more.
    const CountCase cases[] = {
        {"a break at the last space", "hello world again", {"hello", "world again"}},
        {"a space right at the limit", "abcdefghij klm", {"abcdefghij", "klm"}},
        {"newlines end lines and are dropped", "ab\ncd", {"ab", "cd"}},
        {"a final newline adds no line", "ab\n", {"ab"}},
        {"an empty line", "ab\n\ncd", {"ab", "", "cd"}},
        {"a text ending in a letter keeps it", "the end of it", {"the end of", "it"}},
        {"the last line may hold one more", "abcdefghijk", {"abcdefghijk"}},
        {"a run without spaces is cut after 10", "abcdefghijklmnopqrstuvwxy", {"abcdefghij", "klmnopqrst", "uvwxy"}},
        {"a run after a word", "ab cdefghijklmnop", {"ab", "cdefghijkl", "mnop"}},
        {"a single letter", "x", {"x"}},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.what);
        CUITextBoxControl box(catalogue.get(), x0, y0, x1, y1, c.text);
        driver.ClearCalls();
        box.Draw(0.016f);
        EXPECT_EQ(box.GetLineCount(), std::int32_t(c.lines.size()));
        std::map<float, std::string> expected;
        for (std::size_t i = 0; i < c.lines.size(); ++i)
            if (!c.lines[i].empty()) expected[float(y0 + 9 + 10 * std::int32_t(i))] = c.lines[i];
        EXPECT_EQ(Lines(0), expected);
    }
}

TEST_F(RecordedMenu, TextBoxNarrowerThanOneCharacterStillEnds) {
    // (20 - 30) / 6 characters a line: taken as one, with the last line one longer.
    CUITextBoxControl box(catalogue.get(), 100, 50, 120, 300, "abc def");
    box.Draw(0.016f);
    EXPECT_EQ(box.GetLineCount(), 5);  // a, b, c, d, ef
}

TEST_F(RecordedMenu, TextBoxSetTextReplacesAndEmptyClears) {
    CUITextBoxControl box(catalogue.get(), 100, 50, 300, 300, nullptr);
    box.Draw(0.016f);
    EXPECT_EQ(box.GetLineCount(), 0);
    box.SetText("first\nsecond");
    // The lines are made when the box draws, so each count is read after a Draw.
    box.Draw(0.016f);
    EXPECT_EQ(box.GetLineCount(), 2);
    box.SetText("");
    EXPECT_EQ(box.GetText(), nullptr);
    box.Draw(0.016f);
    EXPECT_EQ(box.GetLineCount(), 0);
}

std::string NumberedLines(int count) {
    std::string text;
    // Each line ends in a newline and the last one adds no empty line, so a box counts exactly
    // count lines. The number in each line lets a test tell which lines are on the screen.
    for (int i = 0; i < count; ++i) text += "line" + std::to_string(i) + "\n";
    return text;
}

TEST_F(RecordedMenu, TextBoxStepsScrollTenPixelsALineAndStopAtTheEnds) {
    // 30 lines of 10 pixels in a window of 89: 211 pixels to scroll.
    const std::int32_t x0 = 100, y0 = 100, x1 = 300, y1 = 200;
    CUITextBoxControl box(catalogue.get(), x0, y0, x1, y1, NumberedLines(30).c_str());
    box.Step(1, false, false);  // before any draw there are no lines to scroll
    EXPECT_EQ(box.GetPosition(), 0.0f);
    box.Draw(0.016f);
    ASSERT_EQ(box.GetLineCount(), 30);

    box.Step(1, false, false);
    EXPECT_NEAR(box.GetPosition(), 10.0f / 211.0f, 1e-5f);
    box.Step(2, false, false);
    // Three lines would be 30 pixels. The allowance takes 27.5 to 30.5, so a pixel lost when the
    // position is turned back into whole pixels passes.
    EXPECT_NEAR(box.GetPosition(), 29.0f / 211.0f, 1.5f / 211.0f);
    driver.ClearCalls();
    box.Draw(0.016f);
    // Line k sits 10 k below the scrolled top; the window's clip drops the lines outside it.
    const std::int32_t offset = std::int32_t(211.0f * box.GetPosition());
    const float cell = float(Font(0)->CellSize);
    // Glyphs gives the corner before the cut, so a half-visible letter may start above the clip;
    // it is enough that its cell reaches into it.
    for (const Glyph& g : Glyphs(0)) {
        EXPECT_GE(g.y + cell, float(y0 + 10)) << "a glyph above the clip";
        EXPECT_LE(g.y, float(y1 - 1)) << "a glyph below the clip";
    }
    int previous = -1, whole = 0;
    for (const auto& [y, text] : Lines(0)) {
        if (y < float(y0 + 10) || y + cell > float(y1 - 1)) continue;  // cut by the clip
        // rfind with start 0 matches only at the very beginning. The check is fatal because substr
        // and stoi below could throw on other text.
        ASSERT_EQ(text.rfind("line", 0), 0u) << text;
        const int k = std::stoi(text.substr(4));
        EXPECT_EQ(y, float(y0 + 9 - offset + 10 * k)) << text;
        if (previous >= 0) {
            EXPECT_EQ(k, previous + 1) << text;
        } else {
            EXPECT_GT(k, 0) << "the first line scrolled out";
        }
        previous = k;
        ++whole;
    }
    EXPECT_GE(whole, 6);

    box.Step(100, false, false);
    EXPECT_EQ(box.GetPosition(), 1.0f);
    box.Step(-100, false, false);
    EXPECT_EQ(box.GetPosition(), 0.0f);

    // 10 pixels of text in a window of 89 leave nothing to scroll, so the position has to stay 0.
    CUITextBoxControl shortBox(catalogue.get(), x0, y0, x1, y1, "one line");
    shortBox.Draw(0.016f);
    shortBox.Step(3, false, false);
    EXPECT_EQ(shortBox.GetPosition(), 0.0f);
}

TEST_F(RecordedMenu, TextBoxThumbDragsOnlyWithThePrimaryButtonOverTheStrip) {
    const std::int32_t x0 = 100, y0 = 100, x1 = 300, y1 = 228;  // a track of 100 pixels
    auto* box = shell.Adopt(new CUITextBoxControl(catalogue.get(), x0, y0, x1, y1, NumberedLines(30).c_str()));
    box->Draw(0.016f);

    // The track starts 14 below y0 and is 128 - 28 = 100 pixels long, so a mouse 40 below its
    // start means position 0.4.
    shell.Move(float(x1 - 5), float(y0 + 14 + 40));
    shell.SetButtons(3);  // both buttons: no drag
    box->Activate(0);
    EXPECT_FALSE(box->IsDragging());
    shell.SetButtons(1);
    shell.Move(float(x1 - 20), float(y0 + 54));  // left of the strip
    box->Activate(0);
    EXPECT_FALSE(box->IsDragging());
    shell.Move(float(x1 - 5), float(y0 + 54));
    box->Activate(0);
    ASSERT_TRUE(box->IsDragging());

    // Activate only starts the drag; the position follows the mouse in Draw.
    box->Draw(0.016f);
    EXPECT_FLOAT_EQ(box->GetPosition(), 0.4f);
    shell.Move(float(x1 - 5), float(y1 + 300));  // far below: limited
    box->Draw(0.016f);
    EXPECT_FLOAT_EQ(box->GetPosition(), 1.0f);
    shell.Move(float(x1 - 5), float(y0 - 300));
    box->Draw(0.016f);
    EXPECT_FLOAT_EQ(box->GetPosition(), 0.0f);

    shell.Move(float(x1 - 5), float(y0 + 14 + 75));
    box->Draw(0.016f);
    shell.SetButtons(3);  // the second button joins: the drag ends, the position stays
    shell.Move(float(x1 - 5), float(y0 + 14 + 10));
    // The buttons count before the mouse does: had the new mouse place been used, the position
    // would be 0.1 here.
    box->Draw(0.016f);
    EXPECT_FALSE(box->IsDragging());
    EXPECT_FLOAT_EQ(box->GetPosition(), 0.75f);
    shell.SetButtons(1);
    box->Activate(0);
    shell.Move(float(x1 - 5), float(y0 + 14 + 75));
    box->Draw(0.016f);
    shell.SetButtons(0);  // released: the drag ends, the position stays
    box->Draw(0.016f);
    EXPECT_FALSE(box->IsDragging());
    // Pressing again over the strip does not take the drag up without a new Activate, so the
    // position is 0.75 and not 0.
    shell.SetButtons(1);
    shell.Move(float(x1 - 5), float(y0 + 14));
    box->Draw(0.016f);
    EXPECT_FLOAT_EQ(box->GetPosition(), 0.75f);
}

TEST_F(RecordedMenu, TextBoxInACatalogueWithoutFontsDrawsItsBoxesAndCountsLines) {
    CUIGfxCatalogue bare(&context, 4);
    // The wrap counts characters and needs no font widths, so the line count is right even when no
    // letter can be drawn.
    CUITextBoxControl box(&bare, 100, 50, 300, 300, "one\ntwo\nthree");
    box.Draw(0.016f);
    EXPECT_EQ(box.GetLineCount(), 3);
    EXPECT_TRUE(Glyphs(0).empty());
    EXPECT_EQ(PlainPolygons(), 2 + 8 + 8);  // the fill and two frames
    EXPECT_EQ(bare.GetImageFlag(), 1);
}

// ---- static text and number view: where the text starts ----

TEST_F(RecordedMenu, StaticTextStartsCentresOrEndsAtItsX) {
    const std::int32_t width = Font(1)->GetTextWidth("Menu", 1.0f);
    ASSERT_GT(width, 10);
    struct Case {
        const char* what;
        bool centre, anchor;
        float firstX;
    } cases[] = {
        {"left", false, false, 300.0f},
        {"centred", true, false, float(300 - width / 2)},
        {"anchored right", false, true, float(300 - width)},
        {"centred wins over anchored", true, true, float(300 - width / 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The control takes the copied text over through the pointer's address and sets the
        // caller's pointer to null, so the test has nothing to free.
        char* text = UICopyText("Menu");
        CUIStaticTextControl control(catalogue.get(), 1, &text, 300, 40, nullptr, false);
        EXPECT_EQ(text, nullptr);
        if (c.centre) control.AlignCenter();
        if (c.anchor) {
            EXPECT_EQ(control.AnchorRight(), &control);
        }
        driver.ClearCalls();
        control.Draw(0.016f);
        const std::vector<Glyph> glyphs = Glyphs(1);
        ASSERT_EQ(glyphs.size(), 4u);
        EXPECT_FLOAT_EQ(glyphs[0].x, c.firstX);
        EXPECT_FLOAT_EQ(glyphs[0].y, 40.0f);
    }
}

TEST_F(RecordedMenu, OutlineIsFourFaintCopiesAroundTheText) {
    const float colour[4] = {200, 100, 50, 200};
    char* text = UICopyText("A");
    // The origin is added when the control is built: 300 + 20 and 40 + 10 put the text at (320,
    // 50). Setting it back before Draw shows that the place no longer changes.
    catalogue->SetOrigin(20, 10);
    CUIStaticTextControl control(catalogue.get(), 1, &text, 300, 40, colour, true);
    catalogue->SetOrigin(0, 0);
    control.Draw(0.016f);
    const std::vector<Glyph> glyphs = Glyphs(1);
    ASSERT_EQ(glyphs.size(), 5u);
    // The copies come one pixel right, left, below and above, and the text itself last, so that it
    // lies over them.
    const float at[5][2] = {{321, 50}, {319, 50}, {320, 51}, {320, 49}, {320, 50}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_FLOAT_EQ(glyphs[i].x, at[i][0]) << i;
        EXPECT_FLOAT_EQ(glyphs[i].y, at[i][1]) << i;
        // A copy has 0.35 of the text's own alpha, here 200 * 0.35 = 70.
        EXPECT_FLOAT_EQ(glyphs[i].alpha, i < 4 ? 200.0f * 0.35f : 200.0f) << i;
    }
}

TEST_F(RecordedMenu, NumberEndsAtItsX) {
    const std::int32_t width = Font(0)->GetTextWidth("255", 1.0f);
    CUINumberViewControl number(catalogue.get(), 0, 255, 400, 30, nullptr, false);
    number.Draw(0.016f);
    const std::vector<Glyph> glyphs = Glyphs(0);
    ASSERT_EQ(glyphs.size(), 3u);
    EXPECT_EQ(std::string{glyphs[0].c} + glyphs[1].c + glyphs[2].c, "255");
    // x is the right end of the number, so the first digit starts one text width before 400.
    EXPECT_FLOAT_EQ(glyphs[0].x, float(400 - width));

    driver.ClearCalls();
    CUINumberViewControl zero(catalogue.get(), 0, 0, 400, 30, nullptr, true);
    zero.Draw(0.016f);
    EXPECT_EQ(Glyphs(0).size(), 5u);  // four outline copies and the digit
}

TEST_F(RecordedMenu, TextsWithoutTheirFontDrawNothing) {
    char* text = UICopyText("x");
    // One font number is past the fonts of the catalogue and the other is negative; for both, the
    // text and its outline have to be left out.
    CUIStaticTextControl control(catalogue.get(), 2, &text, 10, 10, nullptr, true);
    CUINumberViewControl number(catalogue.get(), -1, 7, 10, 10, nullptr, true);
    control.Draw(0.016f);
    number.Draw(0.016f);
    EXPECT_TRUE(driver.ScreenPolygons().empty());
}

TEST_F(RecordedMenu, AFontWhoseSheetLeftTheEngineIsSkippedRatherThanThrown) {
    // Takes the sheet away while the catalogue still lists the font, so finding the font in the
    // catalogue is not enough for a Draw to go ahead.
    Font(1)->Release();
    char* text = UICopyText("x");
    CUIStaticTextControl control(catalogue.get(), 1, &text, 10, 10, nullptr, false);
    CUIStaticTextBoxControl box(catalogue.get(), 10, 10, 200, 100, "some text", nullptr, nullptr, nullptr, 1);
    EXPECT_NO_THROW(control.Draw(0.016f));
    EXPECT_NO_THROW(box.Draw(0.016f));
    EXPECT_EQ(PlainPolygons(), int(driver.ScreenPolygons().size()));  // the box's own quads only
}

// ---- show-case and scroll bar: index and position ----

TEST_F(RecordedMenu, DraggingPicksTheIndexUnderTheCursor) {
    // x0 100, x1 300: r = (mouse x - 105) / 190.
    struct Case {
        std::int32_t count;
        float mouseX;
        std::int32_t index;
        // The index over count - 1, so the last entry is exactly 1. Mouse x 200 gives r = 95 / 190
        // = 0.5, index 5 of ten and position 5/9; x 124 gives 0.1 and index 1. An r outside 0 to 1
        // is limited, and a count of 1 stays at 0, where count - 1 could not be divided by.
        float position;
    } cases[] = {
        {10, 700, 9, 1.0f},  {10, 300, 9, 1.0f},          {10, 200, 5, 5.0f / 9.0f}, {10, 105, 0, 0.0f},
        {10, 20, 0, 0.0f},   {10, 124, 1, 1.0f / 9.0f},   {1, 700, 0, 0.0f},         {1, 200, 0, 0.0f},
        {2, 199, 0, 0.0f},   {2, 201, 1, 1.0f},
    };
    // The scroll bar is a show-case by type, so the same pointer and the same expectations serve
    // both. Only the place of the slider differs: the scroll bar's rectangle is the slider, while
    // the show-case has it at its lower edge.
    for (bool scrollBar : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE((scrollBar ? "scroll bar, count " : "show-case, count ") + std::to_string(c.count) +
                         " at " + std::to_string(c.mouseX));
            CUIShowCaseControl* control =
                scrollBar ? new CUIScrollBarControl(catalogue.get(), 100, 200, 300, 209, c.count)
                          : new CUIShowCaseControl(catalogue.get(), 100, 100, 300, 200, c.count);
            shell.Adopt(control);
            shell.SetButtons(1);
            shell.Move(150, scrollBar ? 204.0f : 205.0f);  // over the slider
            control->Activate(0);
            ASSERT_TRUE(control->IsDragging());
            shell.Move(c.mouseX, 500);  // only x counts once dragging
            control->Draw(0.016f);
            EXPECT_EQ(control->GetValue(), c.index);
            EXPECT_FLOAT_EQ(control->GetPosition(), c.position);
            // Letting go ends the drag in the next Draw, so a control adopted here is no longer
            // dragging when the next case moves the mouse.
            shell.SetButtons(0);
            control->Draw(0.016f);
            EXPECT_FALSE(control->IsDragging());
        }
    }
}

TEST_F(RecordedMenu, DragStartsOnlyWithThePrimaryButtonOverTheSlider) {
    auto* showCase = shell.Adopt(new CUIShowCaseControl(catalogue.get(), 100, 100, 300, 200, 10));
    struct Case {
        std::int32_t buttons;
        float x, y;
        // The slider answers to y from 197 to 212, that is y1 - 3 to y1 + 12, and x1 itself is
        // already outside. Button states other than the primary one alone start nothing.
        bool drags;
    } cases[] = {
        {1, 150, 197, true},  {1, 150, 212, true},  {1, 150, 196, false}, {1, 150, 213, false},
        {1, 99, 205, false},  {1, 300, 205, false}, {2, 150, 205, false}, {3, 150, 205, false},
        {0, 150, 205, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.buttons) + " at " + std::to_string(c.x) + "," + std::to_string(c.y));
        shell.SetButtons(c.buttons);
        shell.Move(c.x, c.y);
        showCase->Activate(0);
        EXPECT_EQ(showCase->IsDragging(), c.drags);
        shell.SetButtons(0);
        showCase->Draw(0.016f);
    }
    // A second button during the drag ends it where it was.
    shell.SetButtons(1);
    shell.Move(150, 205);
    showCase->Activate(0);
    shell.Move(200, 205);
    showCase->Draw(0.016f);
    ASSERT_EQ(showCase->GetValue(), 5);
    shell.SetButtons(3);
    // At x 290 the drag would pick index 9; the 5 shows that the second button stopped it before
    // the mouse was used.
    shell.Move(290, 205);
    showCase->Draw(0.016f);
    EXPECT_FALSE(showCase->IsDragging());
    EXPECT_EQ(showCase->GetValue(), 5);
}

TEST_F(RecordedMenu, StepsWrapOrStopAtTheEnds) {
    struct Case {
        std::int32_t start, delta;
        // Wrapping goes to the opposite end and no further: from 0, a step of 7 among five entries
        // gives 0, not 7 - 5 = 2, and from 4 a step of -7 gives 4. Without wrap the index stops at
        // the end it was heading for.
        bool wrap;
        std::int32_t index;
    } cases[] = {
        {0, -1, false, 0}, {0, -1, true, 4}, {4, 1, false, 4}, {4, 1, true, 0}, {2, 1, false, 3},
        {2, -1, true, 1},  {0, 7, true, 0},  {4, -7, true, 4}, {1, 9, false, 4}, {3, -9, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.start) + (c.delta < 0 ? " " : " +") + std::to_string(c.delta) +
                     (c.wrap ? " with wrap" : " without wrap"));
        CUIShowCaseControl control(catalogue.get(), 100, 100, 300, 200, 5);
        control.Step(c.start, false, false);
        ASSERT_EQ(control.GetValue(), c.start);
        control.Step(c.delta, c.wrap, false);
        EXPECT_EQ(control.GetValue(), c.index);
        EXPECT_FLOAT_EQ(control.GetPosition(), float(c.index) / 4.0f);
    }
    // With no entries there is no last index to wrap to or divide by; the position must stay 0.
    CUIShowCaseControl empty(catalogue.get(), 100, 100, 300, 200, 0);
    empty.Step(1, true, false);
    empty.Step(-1, false, false);
    EXPECT_EQ(empty.GetPosition(), 0.0f);
}

TEST_F(RecordedMenu, ScrollBarTakesAValueWithinItsCountAndTheShowCaseIgnoresIt) {
    CUIScrollBarControl bar(catalogue.get(), 100, 100, 300, 109, 5);
    bar.SetValue(3);
    EXPECT_EQ(bar.GetValue(), 3);
    EXPECT_FLOAT_EQ(bar.GetPosition(), 0.75f);
    // 7 is past the last index, 4, and is brought back to it; -3 becomes 0 in the same way.
    bar.SetValue(7);
    EXPECT_EQ(bar.GetValue(), 4);
    EXPECT_FLOAT_EQ(bar.GetPosition(), 1.0f);
    bar.SetValue(-3);
    EXPECT_EQ(bar.GetValue(), 0);

    CUIShowCaseControl showCase(catalogue.get(), 100, 100, 300, 200, 5);
    showCase.SetValue(3);
    EXPECT_EQ(showCase.GetValue(), 0);
    showCase.SetFocus(true);
    EXPECT_TRUE(showCase.IsFocused());
    EXPECT_FALSE(showCase.HasFocus());
}

// ---- panel box: the shared morph ----

TEST_F(RecordedMenu, FirstPanelBoxMorphsFromThePointAndArrivesAfterAFifthOfASecond) {
    EXPECT_EQ(CUIPBoxControl::GetMorphProgress(), 1.0f);  // nothing to wait for before the first box
    const float fill[4] = {0, 0, 0, 230};
    // 0.2 seconds take 4, 12 and 2 frames at these steps. The morph is shared, so each pass has to
    // reset it before it builds its box.
    for (float dt : {0.05f, 1.0f / 60.0f, 0.1f}) {
        SCOPED_TRACE("dt " + std::to_string(dt));
        CUIPBoxControl::ResetMorph();
        CUIPBoxControl box(catalogue.get(), 100, 100, 300, 200, fill);
        const UIMorph& morph = CUIPBoxControl::GetMorph();
        // The order is left, right, top, bottom. The start is the single point (500, 350), as both
        // pairs are equal.
        EXPECT_EQ(std::vector<float>(morph.start, morph.start + 4), (std::vector<float>{500, 500, 350, 350}));
        EXPECT_EQ(std::vector<float>(morph.target, morph.target + 4), (std::vector<float>{100, 300, 100, 200}));
        EXPECT_EQ(CUIPBoxControl::GetMorphProgress(), 0.0f);
        int frames = 0;
        while (CUIPBoxControl::GetMorphProgress() < 1.0f && frames < 100) {
            box.Draw(dt);
            ++frames;
        }
        // The small amount taken off keeps a quotient such as 4.0000001 from being rounded up to
        // 5.
        const int wanted = int(std::ceil(0.2f / dt - 1e-3f));
        EXPECT_GE(frames, wanted);
        EXPECT_LE(frames, wanted + 1);  // the sum of float steps may fall just short
        EXPECT_EQ(std::vector<float>(morph.current, morph.current + 4), (std::vector<float>{100, 300, 100, 200}));
    }
}

TEST_F(RecordedMenu, NextPanelBoxStartsFromWhereTheSharedRectangleIs) {
    const float fill[4] = {0, 0, 0, 230};
    CUIPBoxControl first(catalogue.get(), 100, 100, 300, 200, fill);
    first.Draw(0.1f);  // half way: e = 0.5
    const UIMorph& morph = CUIPBoxControl::GetMorph();
    EXPECT_EQ(std::vector<float>(morph.current, morph.current + 4), (std::vector<float>{300, 400, 225, 275}));
    EXPECT_FLOAT_EQ(CUIPBoxControl::GetMorphProgress(), 0.5f);

    catalogue->SetOrigin(10, 20);
    // A new box sets the morph's start to the current rectangle, its progress to 0 and its target
    // to its own place with the origin added: 400 + 10, 600 + 10, 300 + 20, 500 + 20.
    CUIPBoxControl second(catalogue.get(), 400, 300, 600, 500, fill);
    catalogue->SetOrigin(0, 0);
    EXPECT_EQ(std::vector<float>(morph.start, morph.start + 4), (std::vector<float>{300, 400, 225, 275}));
    EXPECT_EQ(std::vector<float>(morph.target, morph.target + 4), (std::vector<float>{410, 610, 320, 520}));
    EXPECT_EQ(CUIPBoxControl::GetMorphProgress(), 0.0f);
    // Every panel box advances the one morph and draws at its rectangle.
    first.Draw(0.1f);
    EXPECT_EQ(std::vector<float>(morph.current, morph.current + 4), (std::vector<float>{355, 505, 272.5f, 397.5f}));
    second.Draw(0.1f);
    EXPECT_EQ(CUIPBoxControl::GetMorphProgress(), 1.0f);
}

// ---- real device: what reaches the screen ----

constexpr int kScreenWidth = 800;
constexpr int kScreenHeight = 600;

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Rgb& c) { return out << "{" << c.r << "," << c.g << "," << c.b << "}"; }
Rgb Of(MenuColour c) { return {c.r, c.g, c.b}; }
Rgb Of(const UIColour& c) { return {int(c.r), int(c.g), int(c.b)}; }
// Reads red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, and drops the rest:
// 0xFFC82828 gives {200, 40, 40}.
Rgb Channels(std::uint32_t pixel) { return {int((pixel >> 16) & 0xFF), int((pixel >> 8) & 0xFF), int(pixel & 0xFF)}; }

const Rgb kBlack{0, 0, 0};

// Much the same set-up as RecordedMenu, but drawn by the real device on a screen of 800 by 600, so
// a test looks at pixels instead of calls. A test calls Frame first and then reads with PixelAt,
// ExpectPixel or LitBounds.
class MenuScreen : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string error = screen.Start(kScreenWidth, kScreenHeight);
        ASSERT_TRUE(error.empty()) << error;
        ASSERT_TRUE(screen.manager->OpenFileSystem());
        std::memset(&context, 0, sizeof(context));
        context.engineManager = &*screen.manager;
        context.effectsOn = 1;
        catalogue = std::make_unique<CUIGfxCatalogue>(&context, testsupport::MenuImageCount);
        testsupport::FillMenuCatalogue(*catalogue);
        CUIPBoxControl::ResetMorph();
    }
    void TearDown() override {
        // Taken down in the reverse order of building: controls, then the catalogue they draw
        // from, then the device.
        shell.controls.clear();
        catalogue.reset();
        screen.Stop();
    }

    // One frame: the draw, then the back buffer can be read.
    void Frame(const std::function<void()>& draw) {
        screen.manager->BeginFrame(nullptr, 0);
        ASSERT_EQ(screen.manager->GetFrameState(), GENMGR_FrameOpen);
        draw();
        screen.manager->EndFrame();
    }
    static Rgb PixelAt(int x, int y) {
        const std::vector<std::uint32_t> pixel = testsupport::ReadFramePixels(x, y, 1, 1);
        EXPECT_EQ(pixel.size(), 1u) << x << "," << y;
        // The check above has already failed when there is no pixel; the made-up colour only
        // avoids reading an empty list.
        return pixel.empty() ? Rgb{-1, -1, -1} : Channels(pixel[0]);
    }
    static void ExpectPixel(int x, int y, Rgb expected, const std::string& what) {
        const Rgb got = PixelAt(x, y);
        constexpr int kTolerance = 2;
        EXPECT_TRUE(std::abs(got.r - expected.r) <= kTolerance && std::abs(got.g - expected.g) <= kTolerance &&
                    std::abs(got.b - expected.b) <= kTolerance)
            << what << " at " << x << "," << y << ": " << got << ", wanted " << expected;
    }
    // The bounding box of the pixels with a channel above level; empty (left > right) when none.
    struct Bounds {
        int left = 1 << 20, top = 1 << 20, right = -1, bottom = -1;
        bool Empty() const { return right < left; }
    };
    // The right and bottom limits are not part of the area, but the result's right and bottom are
    // the last lit pixels. The rows lie one after another: in an area that starts at (380, 80) and
    // is 100 wide, pixel (385, 82) is at 2 * 100 + 5 = 205.
    static Bounds LitBounds(int left, int top, int right, int bottom, int level) {
        Bounds b;
        const std::vector<std::uint32_t> pixels = testsupport::ReadFramePixels(left, top, right - left, bottom - top);
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x) {
                const Rgb c = Channels(pixels[std::size_t((y - top) * (right - left) + (x - left))]);
                if (std::max({c.r, c.g, c.b}) > level) {
                    b.left = std::min(b.left, x);
                    b.right = std::max(b.right, x);
                    b.top = std::min(b.top, y);
                    b.bottom = std::max(b.bottom, y);
                }
            }
        return b;
    }

    testfiles::GameLogFolder gameLogs;
    MenuFiles files;
    testsupport::LinearScreen screen;
    HOSTCONTEXT context;
    std::unique_ptr<CUIGfxCatalogue> catalogue;
    TestShell shell;
};

// A control whose focus the test sets, to drive a focus listener.
class FocusedControl : public CUIControl {
public:
    using CUIControl::CUIControl;
    bool HasFocus() override { return focus; }
    // Listeners hear of the focus only when this control draws, so it has to be drawn before the
    // box that listens.
    void Draw(float) override { NotifyFocusListeners(); }
    bool focus = false;
};

TEST_F(MenuScreen, PanelBoxGrowsOutOfThePointAndThePageAppearsWhenItArrives) {
    const UIColour fill{200, 40, 40, 255};
    auto* box = shell.Adopt(new CUIPBoxControl(catalogue.get(), 100, 100, 300, 200, fill.Get()));
    box->SetName("DarkBox");
    auto* image = shell.Adopt(new CUIImageControl(catalogue.get(), 139, 500, 400));
    // As the shell draws a page: the dark box always, the rest once the morph is done.
    auto page = [&](float dt) {
        // The box is drawn first and moves the morph on, so the image appears in the very frame in
        // which the progress reaches 1.
        box->Draw(dt);
        if (CUIPBoxControl::GetMorphProgress() >= 1.0f) image->Draw(dt);
    };

    Frame([&] { page(0.05f); });  // progress 0.25: a small box near (500, 350)
    ExpectPixel(200, 150, kBlack, "the target's middle, not reached");
    ExpectPixel(540, 440, kBlack, "the image, not yet shown");
    const UIMorph& morph = CUIPBoxControl::GetMorph();
    const int left = int(morph.current[0]), top = int(morph.current[2]);
    ExpectPixel(left, top, Of(fill), "the small box's corner is its fill");
    ExpectPixel(left + 1, top + 1, Rgb{90, 90, 90}, "the frame one pixel in");
    // An even movement would have the left side at 500 - 0.25 * 400 = 400 by now. More than 400
    // means that the morph starts slowly, so the corner above has to be read from morph.current.
    EXPECT_GT(left, 400);

    Frame([&] { page(0.05f); });  // progress 0.5: half way, (300, 225)-(400, 275)
    ExpectPixel(350, 250, Of(fill), "the half-way box's middle");
    ExpectPixel(300, 225, Of(fill), "the half-way box's corner");
    ExpectPixel(299, 250, kBlack, "left of the half-way box");
    ExpectPixel(301, 226, Rgb{90, 90, 90}, "the half-way box's frame");
    ExpectPixel(540, 440, kBlack, "the image, still hidden");

    Frame([&] { page(0.05f); });
    EXPECT_LT(CUIPBoxControl::GetMorphProgress(), 1.0f);
    ExpectPixel(540, 440, kBlack, "the image, still hidden at 0.15 s");

    Frame([&] { page(0.05f); });  // 0.2 s: arrived
    EXPECT_EQ(CUIPBoxControl::GetMorphProgress(), 1.0f);
    ExpectPixel(200, 150, Of(fill), "the arrived box's middle");
    ExpectPixel(100, 100, Of(fill), "the arrived box's corner");
    // The panel's frame runs one pixel inside its rectangle: x 101 and 298 for sides at 100 and
    // 300, with the fill showing outside it.
    ExpectPixel(101, 150, Rgb{90, 90, 90}, "the frame's left side");
    ExpectPixel(298, 150, Rgb{90, 90, 90}, "the frame's right side");
    ExpectPixel(300, 150, kBlack, "right of the box");
    ExpectPixel(540, 440, Of(testsupport::MenuImage139), "the image in the frame the box arrives");
}

TEST_F(MenuScreen, SecondPanelBoxMorphsFromTheFirstsRectangle) {
    const UIColour firstFill{40, 160, 220, 255};
    const UIColour secondFill{220, 160, 40, 255};
    CUIPBoxControl first(catalogue.get(), 100, 100, 300, 200, firstFill.Get());
    // One second is far more than the 0.2 the morph needs, so the first box arrives at once and
    // its rectangle becomes the start of the next morph.
    Frame([&] { first.Draw(1.0f); });
    ExpectPixel(200, 150, Of(firstFill), "the first box");

    CUIPBoxControl second(catalogue.get(), 500, 300, 700, 500, secondFill.Get(), UIColour(20, 200, 20, 255).Get());
    Frame([&] { second.Draw(0.1f); });  // half way from the first box: (300, 200)-(500, 350)
    ExpectPixel(400, 275, Of(secondFill), "half way between the boxes");
    ExpectPixel(200, 150, kBlack, "the first box's place, left");
    ExpectPixel(600, 400, kBlack, "the second box's place, not reached");
    ExpectPixel(301, 250, Rgb{20, 200, 20}, "the second box's frame");
    Frame([&] { second.Draw(0.1f); });
    ExpectPixel(600, 400, Of(secondFill), "the second box arrived");
    ExpectPixel(400, 275, kBlack, "the half-way place, left");
}

TEST_F(MenuScreen, BoxFrameAndItsFocusColour) {
    const UIColour colour{200, 40, 220, 255};
    CUIBoxControl box(catalogue.get(), 100, 100, 200, 150, colour.Get());
    FocusedControl control(catalogue.get());
    control.AddFocusListener(&box);
    Frame([&] { box.Draw(0.016f); });
    // Unlike the panel's, this frame lies on the rectangle's outermost pixels: 100 to 199 across
    // and 100 to 149 down.
    ExpectPixel(100, 100, Of(colour), "top left");
    ExpectPixel(199, 149, Of(colour), "bottom right");
    ExpectPixel(150, 100, Of(colour), "top side");
    ExpectPixel(100, 125, Of(colour), "left side");
    ExpectPixel(150, 125, kBlack, "inside");
    ExpectPixel(200, 125, kBlack, "right of it");

    control.focus = true;
    Frame([&] {
        control.Draw(0.016f);
        box.Draw(0.016f);
    });
    ExpectPixel(100, 125, Of(UIFocusColour), "focused");
    // Once the box has been told about the focus, its frame does not go back to its own colour;
    // losing the focus gives UINoFocusColour.
    control.focus = false;
    Frame([&] {
        control.Draw(0.016f);
        box.Draw(0.016f);
    });
    ExpectPixel(100, 125, Of(UINoFocusColour), "not focused");
}

TEST_F(MenuScreen, StaticTextAlignsAroundItsX) {
    struct Case {
        const char* what;
        bool centre, anchor;
    } cases[] = {{"left", false, false}, {"centred", true, false}, {"anchored right", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char* text = UICopyText("HHHHHH");
        CUIStaticTextControl control(catalogue.get(), 1, &text, 400, 100, UIColour(255, 255, 255, 255).Get(), false);
        if (c.centre) control.AlignCenter();
        if (c.anchor) control.AnchorRight();
        Frame([&] { control.Draw(0.016f); });
        const Bounds lit = LitBounds(300, 90, 500, 130, 100);
        ASSERT_FALSE(lit.Empty());
        EXPECT_GE(lit.top, 100);
        if (c.centre) {
            EXPECT_LT(lit.left, 395);
            EXPECT_GT(lit.right, 405);
            // Halving the width in whole pixels and blank columns beside the letters can move the
            // middle a little, so 2 pixels are allowed.
            EXPECT_LE(std::abs((lit.left + lit.right) / 2 - 400), 2);
        } else if (c.anchor) {
            EXPECT_LT(lit.right, 400);
            EXPECT_LT(lit.left, 380);
        } else {
            EXPECT_GE(lit.left, 400);
            EXPECT_GT(lit.right, 420);
        }
    }
}

TEST_F(MenuScreen, OutlinedTextHasAFaintRimOnePixelOut) {
    const UIColour white{255, 255, 255, 255};
    Bounds plain, outlined;
    for (bool outline : {false, true}) {
        char* text = UICopyText("HHH");
        CUIStaticTextControl control(catalogue.get(), 1, &text, 400, 100, white.Get(), outline);
        // The area is measured at level 20: the faint copies reach about 255 * 0.35 = 89, so the
        // level of 100 used for plain text would miss them.
        Frame([&] { control.Draw(0.016f); });
        (outline ? outlined : plain) = LitBounds(380, 80, 480, 130, 20);
    }
    ASSERT_FALSE(plain.Empty());
    EXPECT_EQ(outlined.left, plain.left - 1);
    EXPECT_EQ(outlined.right, plain.right + 1);
    EXPECT_EQ(outlined.top, plain.top - 1);
    EXPECT_EQ(outlined.bottom, plain.bottom + 1);
    // The rim is the faint copy: left of the first H's stem, at its middle.
    const Rgb rim = PixelAt(outlined.left, (plain.top + plain.bottom) / 2);
    EXPECT_GT(rim.r, 20);
    // Below 140 the pixel is the faint copy, about 89, and not the text's own white.
    EXPECT_LT(rim.r, 140);
}

TEST_F(MenuScreen, NumberViewEndsAtItsX) {
    CUINumberViewControl number(catalogue.get(), 1, 88, 400, 100, UIColour(255, 255, 255, 255).Get(), false);
    Frame([&] { number.Draw(0.016f); });
    const Bounds lit = LitBounds(350, 90, 450, 130, 100);
    ASSERT_FALSE(lit.Empty());
    EXPECT_LT(lit.right, 400);
    EXPECT_LT(lit.left, 392);
}

TEST_F(MenuScreen, ImageIsDrawnAtItsShiftedPlaceAndTheFlagGoesBack) {
    catalogue->SetOrigin(100, 50);
    // Built while the origin is (100, 50), so the image belongs at (110, 70); the origin is back
    // at zero before the draw and must not matter.
    CUIImageControl image(catalogue.get(), 80, 10, 20);
    catalogue->SetOrigin(0, 0);
    Frame([&] { image.Draw(0.016f); });
    ExpectPixel(111, 71, Of(testsupport::MenuImage80), "top left, shifted by the origin");
    ExpectPixel(170, 79, Of(testsupport::MenuImage80), "bottom right");
    ExpectPixel(172, 75, kBlack, "right of it");
    ExpectPixel(140, 81, kBlack, "below it");
    ExpectPixel(10, 20, kBlack, "the unshifted place");
    EXPECT_EQ(catalogue->GetImageFlag(), 1);
}

TEST_F(MenuScreen, StaticTextBoxFillsFramesAndWritesInside) {
    const UIColour fill{30, 60, 90, 255};
    const UIColour frame{200, 200, 40, 255};
    const UIColour text{250, 250, 250, 255};
    CUIStaticTextBoxControl box(catalogue.get(), 100, 100, 300, 200, "HHH HHH\nHHH", fill.Get(), frame.Get(),
                                text.Get(), 1);
    Frame([&] { box.Draw(0.016f); });
    // The fill covers 100 to 298 and ends one pixel short of what x1 = 300 suggests: 299 is
    // already black. The frame runs from 101 to 298, so it has fill outside it on the near sides
    // and covers the fill's last pixel on the far ones.
    ExpectPixel(100, 100, Of(fill), "the fill's corner");
    ExpectPixel(297, 197, Of(fill), "the fill inside the frame's far corner");
    ExpectPixel(298, 198, Of(frame), "the frame's far corner, on the fill's last pixel");
    ExpectPixel(299, 150, kBlack, "beyond the fill");
    ExpectPixel(101, 150, Of(frame), "the frame, one pixel in");
    ExpectPixel(298, 150, Of(frame), "the frame's right side");
    // Only the text passes level 200: the frame's brightest channel is exactly 200 and the fill's
    // is 90, and a pixel has to be above the level.
    const Bounds lit = LitBounds(103, 102, 296, 196, 200);
    ASSERT_FALSE(lit.Empty());
    EXPECT_GE(lit.left, 102);
    EXPECT_GT(lit.bottom, 100 + box.GetLineHeight());  // the second line is below the first
}

TEST_F(MenuScreen, TextBoxShowsItsImagesThumbAndClippedText) {
    const std::int32_t x0 = 100, y0 = 100, x1 = 400, y1 = 228;
    CUITextBoxControl box(catalogue.get(), x0, y0, x1, y1, NumberedLines(40).c_str(), nullptr,
                          UIColour(255, 255, 255, 255).Get());
    Frame([&] { box.Draw(0.016f); });
    ExpectPixel(x0 + 5, y0 + 5, Of(testsupport::MenuImage80), "image 80 at the corner");
    ExpectPixel(x1 - 32 + 3, y1 - 11 + 3, Of(testsupport::MenuImage83), "image 83 at the bottom right");
    ExpectPixel(x1 - 9 + 4, y0 + 5, Of(testsupport::MenuImage92), "image 92 at the top of the strip");
    // The thumb stands at x1 - 7 and y0 + 11 plus 100 times the position: y 111 at the top and 211
    // at the end. The probe is 2 pixels inside it.
    ExpectPixel(x1 - 7 + 2, y0 + 11 + 2, Of(testsupport::MenuImage93), "the thumb at the top");
    ExpectPixel(x1 - 10, y0 + 60, Of(UINoFocusColour), "the strip's frame");
    ExpectPixel(x0, y0 + 60, Of(UINoFocusColour), "the box's frame");
    EXPECT_FALSE(LitBounds(x0 + 5, y0 + 10, x1 - 15, y1 - 1, 150).Empty()) << "the first lines";

    // 100 lines are more than the 40 there are, so the box goes to the end. The first frame was
    // needed before this, as a box has no lines until it has drawn.
    box.Step(100, false, false);
    Frame([&] { box.Draw(0.016f); });
    ExpectPixel(x1 - 7 + 2, y0 + 11 + 100 + 2, Of(testsupport::MenuImage93), "the thumb at the bottom");
    ExpectPixel(x1 - 7 + 2, y0 + 11 + 2, Rgb{8, 8, 8}, "the background where the thumb was");
    // Scrolled to the end: the last lines show, and nothing is drawn above the window's clip.
    EXPECT_FALSE(LitBounds(x0 + 5, y0 + 10, x1 - 15, y1 - 1, 150).Empty()) << "the last lines";
    // The area starts 70 to the right to pass image 80 in the corner. Level 40 lies above the
    // background's 8, so the plain background does not count as lit.
    EXPECT_TRUE(LitBounds(x0 + 70, y0 + 1, x1 - 15, y0 + 10, 40).Empty()) << "text above the clip";
    EXPECT_TRUE(LitBounds(x0 + 2, y1, x1 - 15, y1 + 30, 40).Empty()) << "text below the box";
}

TEST_F(MenuScreen, ShowCaseFramesItsAreaAndPutsTheThumbAtTheIndex) {
    auto* showCase = shell.Adopt(new CUIShowCaseControl(catalogue.get(), 100, 100, 300, 150, 10));
    Frame([&] { showCase->Draw(0.016f); });
    ExpectPixel(100, 125, Of(UINoFocusColour), "the area's frame");
    ExpectPixel(299, 125, Of(UINoFocusColour), "the area's right side");
    ExpectPixel(200, 125, kBlack, "inside the area: the owner draws the entry");
    ExpectPixel(100, 155, Of(UINoFocusColour), "the slider's frame");
    ExpectPixel(200, 158, Of(UINoFocusColour), "the slider's bottom");
    ExpectPixel(110, 101, Of(testsupport::MenuImage74), "image 74 at the corner");
    // The thumb moves 190 pixels from the first index to the last, the same stretch the mouse
    // covers in a drag: from about 104 to about 294.
    ExpectPixel(104, 154, Of(testsupport::MenuImage93), "the thumb at index 0");

    showCase->SetFocus(true);
    showCase->Step(9, false, false);
    Frame([&] { showCase->Draw(0.016f); });
    ExpectPixel(100, 155, Rgb{102, 102, 102}, "the focused slider's frame");
    ExpectPixel(100, 125, Of(UINoFocusColour), "the area's frame keeps its colour");
    ExpectPixel(295, 154, Of(testsupport::MenuImage93), "the thumb at the last index");
    ExpectPixel(104, 154, kBlack, "no thumb left at the start");
    EXPECT_EQ(catalogue->GetImageFlag(), 1);
}

TEST_F(MenuScreen, ScrollBarIsTheSliderAlone) {
    CUIScrollBarControl bar(catalogue.get(), 100, 300, 300, 309, 5);
    // Index 2 of 5 is position 2 / 4 = 0.5, so the thumb is 95 pixels on from its start near 104,
    // at 199.
    bar.SetValue(2);
    Frame([&] { bar.Draw(0.016f); });
    ExpectPixel(100, 304, Of(UINoFocusColour), "the slider's frame");
    ExpectPixel(200, 300, Of(UINoFocusColour), "the slider's top");
    ExpectPixel(199, 304, Of(testsupport::MenuImage93), "the thumb half way");
    ExpectPixel(110, 301, kBlack, "no image 74");
    // The scroll bar's rectangle is the slider itself, so nothing may appear above y 300, where a
    // show-case has its area.
    ExpectPixel(100, 290, kBlack, "no area above");
}

}  // namespace uidisplaytest
