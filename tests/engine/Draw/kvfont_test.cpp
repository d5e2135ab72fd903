/*
 * Checks fonts that keep rendered characters in 256 x 256 palettized sheets, from creation and
 * sheet layout to drawing, measuring and destruction. A shared fixture owns the fonts and bitmaps
 * of a test and compares the count of live bitmaps at its end with that at its start. Expected
 * pictures come from an independent source where there is one, such as glyph bits asked of GDI
 * directly, or else from a simpler draw with the same font, such as two unwrapped lines for a
 * wrapped text. Fonts without sheets take a second path through GDI, which is tested for drawing
 * and for widths.
 */
#include "engine/Bitmap/kvfont.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/palette.h"
#include "engine/Bitmap/pixelformat.h"
#include "platform/gdi/gdi.h"
#include "tests/support/engineerrors.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/testengine.h"

namespace {

constexpr const char* kFace = "Arial";

using testsupport::Filled;
using testsupport::Rgb;
using testsupport::RgbPixels;

// Copies the palette indices of a sheet into 256 tightly packed rows, so that a pixel is found at
// y * 256 + x whatever the bitmap's stride. A failed lock gives an empty vector, which is why
// callers check the size before they index into it.
std::vector<std::uint8_t> SheetBytes(kvBitmap* sheet) {
    kvBitmap* lock = nullptr;
    std::vector<std::uint8_t> out;
    if (!kvBitmap_LockForReadNative(sheet, &lock, 0, 0)) return out;
    auto* bits = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
    for (std::int32_t y = 0; y < 256; ++y)
        out.insert(out.end(), bits + static_cast<std::size_t>(y) * lock->Info.Stride,
                   bits + static_cast<std::size_t>(y) * lock->Info.Stride + 256);
    kvBitmap_UnLock(lock);
    return out;
}

int SheetCount(const kvFont* font) {
    int n = 0;
    for (const kvFont_Sheet* s = font->Sheets; s; s = s->Next) ++n;
    return n;
}

// New sheets go to the head of the list, so the oldest is the one at the tail. A font without
// sheets gives null.
const kvFont_Sheet* OldestSheet(const kvFont* font) {
    const kvFont_Sheet* s = font->Sheets;
    while (s && s->Next) s = s->Next;
    return s;
}

// Owns what a test makes, so an ASSERT that leaves the test early still gets its registered fonts
// and bitmaps destroyed. Anything created outside Font must be pushed to fonts, or destroyed by
// the test itself, or the count in TearDown fails.
class FontTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine.ok());
        // Taken after the engine member was constructed, so bitmaps that already live by then do
        // not count as leaks.
        liveAtStart = kvBitmap_LiveCount();
    }
    void TearDown() override {
        // The loop variable is a copy: Destroy clears the copy and the vector keeps its old
        // pointers, so nothing may use them after this. The fonts have to go before the count
        // below, since their sheets are bitmaps too.
        for (kvFont* f : fonts) kvFont_Destroy(&f);
        for (kvBitmap* b : bitmaps) kvBitmap_Destroy(&b);
        EXPECT_EQ(kvBitmap_LiveCount(), liveAtStart);
    }
    // With glyphs false the font gets no sheets, and that alone sends its drawing and measuring
    // through GDI. With glyphs true it holds characters 0 to 254; 255 is not among them.
    kvFont* Font(std::int32_t height = 16, std::int32_t antialias = 1, bool glyphs = true) {
        kvFont* f = kvFont_Create(engine.get(), kFace, height, FW_NORMAL, antialias);
        if (glyphs) {
            EXPECT_EQ(kvFont_AddCharacters(f, 0, 254), 1);
        }
        fonts.push_back(f);
        return f;
    }
    // Hands a bitmap to the fixture and returns it, so that creation and registration fit in one
    // expression.
    kvBitmap* Keep(kvBitmap* b) {
        bitmaps.push_back(b);
        return b;
    }
    static std::int32_t Width(kvFont* f, const char* text) { return kvFont_GetStringPixelWidth(f, text); }

    testsupport::TestEngine engine;
    std::vector<kvFont*> fonts;
    std::vector<kvBitmap*> bitmaps;
    std::int32_t liveAtStart = 0;
};

// The name given is 4 + 70 = 74 characters long; the font keeps "Face" and the first 59 of the
// x's. A new font also starts with one reference and neither sheets nor glyphs.
TEST_F(FontTest, CreateKeepsSixtyThreeCharactersOfTheFaceName) {
    const std::string longName(70, 'x');
    kvFont* f = kvFont_Create(engine.get(), (std::string("Face") + longName).c_str(), 20, FW_BOLD, 0);
    fonts.push_back(f);
    EXPECT_EQ(std::string(f->FaceName), ("Face" + longName).substr(0, 63));
    EXPECT_EQ(f->Height, 20);
    EXPECT_EQ(f->Weight, FW_BOLD);
    EXPECT_EQ(f->RefCount, 1);
    EXPECT_EQ(f->Sheets, nullptr);
    EXPECT_EQ(f->Engine, engine.get());
    for (const kvFont_Glyph& g : f->Glyphs) EXPECT_EQ(g.Sheet, nullptr);
}

TEST_F(FontTest, AllGlyphsFitOneSheetAndSpaceOpensAnother) {
    kvFont* f = Font(16);
    // The code below reads the newest sheet at the head and the oldest at the tail, and with two
    // sheets these are sure to differ.
    ASSERT_EQ(SheetCount(f), 2);
    const kvFont_Sheet* oldest = OldestSheet(f);
    // Space came after 0..31 filled the first sheet's start; its sheet is the newer one.
    const kvFont_Glyph& space = f->Glyphs[' '];
    EXPECT_EQ(space.Sheet, f->Sheets);
    // Space has an empty box: it moves the pen but has no pixels to blit. Its advance is a
    // whole-number third of the height, 16 / 3 = 5.
    EXPECT_EQ(space.X1, space.X0);
    EXPECT_EQ(space.Advance, 16 / 3);
    // The unsigned type matters where a character indexes the glyph table: a plain char may be
    // signed and go negative above 127.
    for (unsigned char c : std::string("AZaz09!~")) {
        EXPECT_EQ(f->Glyphs[c].Sheet, oldest) << c;
        EXPECT_GT(f->Glyphs[c].X1, f->Glyphs[c].X0) << c;
        EXPECT_GT(f->Glyphs[c].Advance, 0) << c;
    }
    // The sheets are what the engine attaches: 256 x 256 palettized, keyed on 0, greys.
    for (const kvFont_Sheet* s = f->Sheets; s; s = s->Next) {
        kvBitmap* b = s->Bitmap;
        EXPECT_EQ(b->RefCount, 2) << "one reference is the engine's";
        EXPECT_EQ(kvBitmap_Width(b), 256);
        EXPECT_EQ(kvBitmap_Height(b), 256);
        EXPECT_EQ(b->Info.Format, kvPixelFormat_Pal8);
        EXPECT_EQ(b->Info.HasColorKey, 1);
        EXPECT_EQ(b->Info.ColorKey, 0u);
        ASSERT_NE(b->Info.Palette, nullptr);
        // Samples both ends, the first step and the middle of the palette. Entry i must be the
        // grey (i, i, i), so that an index in a sheet can be read directly as the strength of the
        // ink.
        for (std::int32_t i : {0, 1, 128, 255}) {
            std::uint32_t pixel = 0;
            ASSERT_TRUE(kvBitmap_Palette_GetEntry(b->Info.Palette, i, &pixel));
            std::int32_t r, g, bl, a;
            kvPixelFormat_DecomposePixel(kvPixelFormat_XRGB32, pixel, r, g, bl, a);
            EXPECT_EQ(Rgb(r, g, bl), Rgb(i, i, i));
        }
    }
}

// Paints the box of every glyph on the oldest sheet into a map of owners and fails where a pixel
// already has one. An overlap would show as bits of one character beside another when text is
// drawn.
TEST_F(FontTest, GlyphBoxesOnASheetDoNotOverlap) {
    kvFont* f = Font(16);
    const kvFont_Sheet* oldest = OldestSheet(f);
    // Holds -1 for a free pixel, otherwise the code of the character that took it.
    std::vector<int> owner(256 * 256, -1);
    for (int c = 0; c < 255; ++c) {
        const kvFont_Glyph& g = f->Glyphs[c];
        // Glyphs on the newer sheet, such as space, have coordinates of their own and would
        // collide here without any fault.
        if (g.Sheet != oldest) continue;
        // These bounds are ASSERTs because the loops below index the map with them. Boxes are
        // half-open, so 256 is allowed as an end but not as a start of pixels.
        ASSERT_GE(g.X0, 0);
        ASSERT_LE(g.X1, 256);
        ASSERT_GE(g.Y0, 0);
        ASSERT_LE(g.Y1, 256);
        for (int y = g.Y0; y < g.Y1; ++y)
            for (int x = g.X0; x < g.X1; ++x) {
                EXPECT_EQ(owner[y * 256 + x], -1) << "glyphs " << owner[y * 256 + x] << " and " << c;
                owner[y * 256 + x] = c;
            }
    }
}

// The sheet holds the GDI glyph bits at the glyph's box: grey 0..64 scaled to 0..255, or 1-bit as 0/255.
TEST_F(FontTest, SheetPixelsAreTheGdiGlyph) {
    for (std::int32_t antialias : {1, 0}) {
        kvFont* f = kvFont_Create(engine.get(), kFace, 24, FW_NORMAL, antialias);
        fonts.push_back(f);
        kvFont_AddCharacters(f, 'A', 'B');
        ASSERT_EQ(SheetCount(f), 1);

        HDC dc = GetDC(nullptr);
        // The negative height asks GDI for a character height of 24 rather than a cell height,
        // which would give smaller letters. Face, weight and height must agree with the font
        // created above, or the metrics and bits cannot match.
        HFONT gdiFont = CreateFontA(-24, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_TT_ONLY_PRECIS,
                                    CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, kFace);
        HGDIOBJ old = SelectObject(dc, gdiFont);
        MAT2 identity{};
        // MAT2 holds fixed-point numbers, and value is the whole part: 1 on the diagonal and zeros
        // elsewhere leave the outline unscaled and unrotated.
        identity.eM11.value = 1;
        identity.eM22.value = 1;
        GLYPHMETRICS gm{};
        std::vector<std::uint8_t> data(32768);
        const UINT format = antialias ? GGO_GRAY8_BITMAP : GGO_BITMAP;
        const DWORD size = GetGlyphOutlineA(dc, 'B', format, &gm, static_cast<DWORD>(data.size()), data.data(), &identity);
        // The old font goes back into the DC first, because GDI does not delete a font properly
        // while it is selected.
        SelectObject(dc, old);
        DeleteObject(gdiFont);
        ReleaseDC(nullptr, dc);
        ASSERT_NE(size, GDI_ERROR);

        const kvFont_Glyph& g = f->Glyphs['B'];
        EXPECT_EQ(g.X1 - g.X0, static_cast<std::int32_t>(gm.gmBlackBoxX));
        EXPECT_EQ(g.Y1 - g.Y0, static_cast<std::int32_t>(gm.gmBlackBoxY));
        EXPECT_EQ(g.OriginX, gm.gmptGlyphOrigin.x);
        EXPECT_EQ(g.OriginY, gm.gmptGlyphOrigin.y);
        EXPECT_EQ(g.Advance, gm.gmCellIncX);
        EXPECT_EQ(g.X0, f->Glyphs['A'].X1) << "B follows A on the row";
        // GDI pads glyph rows to four bytes. The bytes per row are the size divided by the rows,
        // rounded up to a multiple of four: 320 bytes in 20 rows give 16, and (16 + 3) & ~3 stays
        // 16.
        const std::int32_t pitch = static_cast<std::int32_t>(size / gm.gmBlackBoxY + 3) & ~3;
        const std::vector<std::uint8_t> sheet = SheetBytes(f->Sheets->Bitmap);
        ASSERT_EQ(sheet.size(), 256u * 256u);
        int mismatches = 0, full = 0;
        for (std::int32_t i = 0; i < g.Y1 - g.Y0; ++i)
            for (std::int32_t j = 0; j < g.X1 - g.X0; ++j) {
                std::uint8_t want;
                if (antialias) {
                    const std::uint8_t v = data[i * pitch + j];
                    // GDI's grey has 65 levels. Times four, 63 becomes 252, but 64 would become
                    // 256 and wrap to 0 in a byte, turning solid ink into background, so it is set
                    // to 255.
                    want = v == 64 ? 255 : static_cast<std::uint8_t>(v * 4);
                } else {
                    // One-bit rows store the leftmost pixel in the highest bit: for j = 10 it is
                    // byte 1, bit 7 - 2 = 5.
                    want = (data[i * pitch + j / 8] >> (7 - j % 8)) & 1 ? 255 : 0;
                }
                const std::uint8_t got = sheet[(g.Y0 + i) * 256 + g.X0 + j];
                if (got != want) ++mismatches;
                if (got == 255) ++full;
            }
        EXPECT_EQ(mismatches, 0) << "antialias " << antialias;
        // Two blank glyphs would match as well, so some solid ink is required.
        EXPECT_GT(full, 0);
    }
}

TEST_F(FontTest, NothingIsAddedWhenFirstIsPastLast) {
    kvFont* f = kvFont_Create(engine.get(), kFace, 16, FW_NORMAL, 1);
    fonts.push_back(f);
    // An empty range counts as success, and no sheet is made for it.
    EXPECT_EQ(kvFont_AddCharacters(f, 'z', 'a'), 1);
    EXPECT_EQ(f->Sheets, nullptr);
}

TEST_F(FontTest, DestroyFreesOnlyWithTheLastReference) {
    // Not pushed to fonts, because the test destroys it itself and TearDown would do so again.
    kvFont* f = kvFont_Create(engine.get(), kFace, 16, FW_NORMAL, 1);
    kvFont_AddCharacters(f, 'a', 'c');
    ASSERT_EQ(SheetCount(f), 1);
    EXPECT_GT(kvBitmap_LiveCount(), liveAtStart);
    // Stands for a second owner. The first Destroy then only drops the count and leaves the
    // pointer set; the second frees the font and clears the pointer.
    f->RefCount = 2;
    kvFont_Destroy(&f);
    ASSERT_NE(f, nullptr);
    // The font's and the engine's references to the sheet are both still there, so the first
    // Destroy did not touch it.
    EXPECT_EQ(f->Sheets->Bitmap->RefCount, 2);
    kvFont_Destroy(&f);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(kvBitmap_LiveCount(), liveAtStart) << "sheets left the engine and were destroyed";
}

// One wrapping mode with its expected answer: ExpectedIndex is what the draw call returns, the
// index of the character that ends the first line, and the two strings are what the lines must
// show. In "abc def" wrapping gives 2, the 'c' before the blank; without it the answer is 5, the
// 'e'.
struct WrapCase {
    const char* Name;
    std::uint32_t Flags;
    std::int32_t ExpectedIndex;
    const char* Line1;
    const char* Line2;
};

class WrapTest : public FontTest, public ::testing::WithParamInterface<WrapCase> {};

// "abc def" in an area ending inside "de": wrapped, def starts the next line; unwrapped,
// the crossing 'e' still ends the first line.
TEST_P(WrapTest, LinesBreakWhereTheAreaEnds) {
    const WrapCase& c = GetParam();
    kvFont* f = Font(16);
    // The right edge lies one pixel past the 'd', so 'e' is the first character to cross it. The
    // bottom at 60 leaves ample room for a second line, which starts at 3 + 16 = 19.
    const kvRect area{2, 2 + Width(f, "abc d") + 1, 3, 60};
    kvBitmap* drawn = Keep(Filled(96, 64, {0, 0, 0}));
    EXPECT_EQ(kvFont_DrawTextToBitmap(f, "abc def", &area, 255, 255, 255, 255, c.Flags, nullptr, drawn),
              c.ExpectedIndex);

    // The same lines drawn one by one into a wide area, the second one Height lower.
    kvBitmap* expected = Keep(Filled(96, 64, {0, 0, 0}));
    // A right edge of 1000 is far past the text, so these lines cannot break and serve as plain
    // references.
    const kvRect wide1{2, 1000, 3, 60}, wide2{2, 1000, 3 + 16, 60};
    kvFont_DrawTextToBitmap(f, c.Line1, &wide1, 255, 255, 255, 255, 0, nullptr, expected);
    kvFont_DrawTextToBitmap(f, c.Line2, &wide2, 255, 255, 255, 255, 0, nullptr, expected);
    const std::vector<Rgb> got = RgbPixels(drawn), want = RgbPixels(expected);
    EXPECT_EQ(got, want);
    // Guards against two black pictures comparing equal.
    int ink = 0;
    for (const Rgb& p : got) ink += p.r > 0;
    EXPECT_GT(ink, 20);
}

INSTANTIATE_TEST_SUITE_P(Text, WrapTest,
                         ::testing::Values(WrapCase{"Wrapped", kvFont_WordWrap, 2, "abc", "def"},
                                           WrapCase{"Unwrapped", 0, 5, "abc de", "f"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(FontTest, WordLongerThanTheAreaBreaksWhereItOverflows) {
    kvFont* f = Font(16);
    // Room for "abc" and one pixel more, so 'd' is the character that overflows.
    const kvRect area{0, Width(f, "abc") + 1, 0, 60};
    kvBitmap* target = Keep(Filled(96, 64, {0, 0, 0}));
    // No blank to go back to: line one ends at the crossing 'd' (index 3), line two holds "ef".
    EXPECT_EQ(kvFont_DrawTextToBitmap(f, "abcdef", &area, 255, 255, 255, 255, kvFont_WordWrap, nullptr, target), 3);
    kvBitmap* expected = Keep(Filled(96, 64, {0, 0, 0}));
    const kvRect line1{0, 1000, 0, 60}, line2{0, 1000, 16, 60};
    // The crossing 'd' is drawn whole although it passes the area's edge, so the reference line
    // includes it.
    kvFont_DrawTextToBitmap(f, "abcd", &line1, 255, 255, 255, 255, 0, nullptr, expected);
    kvFont_DrawTextToBitmap(f, "ef", &line2, 255, 255, 255, 255, 0, nullptr, expected);
    EXPECT_EQ(RgbPixels(target), RgbPixels(expected));
    // A text that fits answers its last character.
    EXPECT_EQ(kvFont_DrawTextToBitmap(f, "  ab", &line1, 255, 255, 255, 255, kvFont_WordWrap, nullptr, target), 3);
}

TEST_F(FontTest, InkTakesTheColourAndKeyedPixelsStayUntouched) {
    kvFont* f = Font(16);
    const Rgb background{10, 20, 30};
    kvBitmap* target = Keep(Filled(64, 32, background));
    const kvRect area{0, 64, 0, 32};
    kvFont_DrawTextToBitmap(f, "HH", &area, 200, 100, 50, 255, 0, nullptr, target);
    int solid = 0, untouched = 0;
    for (const Rgb& p : RgbPixels(target)) {
        if (p == Rgb{200, 100, 50}) ++solid;
        if (p == background) ++untouched;
        // Every drawn pixel is a step of the colour ramp k * colour / 255.
        if (!(p == background)) {
            EXPECT_LE(p.r, 200);
            // The ink is in the ratio 4:2:1, so green doubled and blue times four should come back
            // to red. The tolerance covers rounding of the channels: step 100 of 255 gives about
            // 78, 39 and 19, and 19 * 4 = 76.
            EXPECT_NEAR(p.g * 2, p.r, 2);
            EXPECT_NEAR(p.b * 4, p.r, 4);
        }
    }
    EXPECT_GT(solid, 10) << "the stems of H are solid";
    // Index 0 is the sheets' colour key, so the empty parts of a glyph's box must leave the
    // background alone.
    EXPECT_GT(untouched, 64 * 32 / 2);
}

TEST_F(FontTest, ClipRectangleAndTargetEdgesCutTheGlyphs) {
    kvFont* f = Font(16);
    const kvRect area{0, 200, 0, 32};
    kvBitmap* whole = Keep(Filled(64, 32, {0, 0, 0}));
    kvBitmap* clipped = Keep(Filled(64, 32, {0, 0, 0}));
    kvFont_DrawTextToBitmap(f, "MMMM", &area, 255, 255, 255, 255, 0, nullptr, whole);
    const kvRect clip{5, 20, 6, 14};
    // The clip changes only which pixels are written, not where the text lies, so inside it the
    // picture must equal the unclipped one. Its right and bottom edges are exclusive.
    kvFont_DrawTextToBitmap(f, "MMMM", &area, 255, 255, 255, 255, 0, &clip, clipped);
    const std::vector<Rgb> a = RgbPixels(whole), b = RgbPixels(clipped);
    int inside = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 64; ++x) {
            const bool in = x >= clip.Left && x < clip.Right && y >= clip.Top && y < clip.Bottom;
            if (in) {
                EXPECT_EQ(b[y * 64 + x], a[y * 64 + x]) << x << "," << y;
                inside += b[y * 64 + x].r > 0;
            } else {
                EXPECT_EQ(b[y * 64 + x], (Rgb{0, 0, 0})) << x << "," << y;
            }
        }
    EXPECT_GT(inside, 0);

    // Text running off the target is cut there, with no failed blits.
    testsupport::EngineErrors errors;
    // Runs over three edges of the 64 x 32 target: it starts at -5, is wider than the bitmap, and
    // a line of height 16 from row 20 reaches past row 32.
    const kvRect off{-5, 400, 20, 60};
    kvFont_DrawTextToBitmap(f, "MMMMMMMM gjq", &off, 255, 255, 255, 255, 0, nullptr, whole);
    EXPECT_EQ(errors.Count(), 0) << (errors.Since().empty() ? "" : errors.Since().back());
}

TEST_F(FontTest, FontWithoutSheetsDrawsThroughADib) {
    kvFont* f = Font(16, 1, false);
    kvBitmap* target = Keep(Filled(64, 32, {10, 20, 30}));
    const kvRect area{0, 63, 0, 31};
    // The GDI path answers 0 here, while a text drawn from sheets answers the index of a
    // character.
    EXPECT_EQ(kvFont_DrawTextToBitmap(f, "HH", &area, 255, 0, 0, 255, 0, nullptr, target), 0);
    int red = 0;
    for (const Rgb& p : RgbPixels(target)) red += p == Rgb{255, 0, 0};
    EXPECT_GT(red, 10);
    EXPECT_EQ(platform::gdi::testing::LiveObjectCount(), 0) << "every GDI object was deleted";
}

// Widths whose DIB rows are padded (256 -> 260, 250 -> 252): the text read back must match
// the same text in a wide target, which only holds when the row length is right.
TEST_F(FontTest, RenderTextDibFillsTheInclusiveRectangle) {
    for (std::int32_t width : {256, 250}) {
        kvFont* f = Font(16, 1, false);
        // Right and bottom are inclusive here, unlike the half-open clip rectangle: the last
        // column is width - 1, and rows 30 to 50 are 21 rows.
        const RECT rect{200, 30, width - 1, 50};
        kvBitmap* narrow = Keep(Filled(width, 64, {1, 2, 3}));
        kvBitmap* wide = Keep(Filled(512, 64, {1, 2, 3}));
        EXPECT_EQ(kvFont_RenderTextDIB(f, "WWWWWW", &rect, narrow, 0, 255, 0, 255, 0), 1);
        kvFont_RenderTextDIB(f, "WWWWWW", &rect, wide, 0, 255, 0, 255, 0);
        const std::vector<Rgb> a = RgbPixels(narrow), b = RgbPixels(wide);
        int green = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < width; ++x) {
                const Rgb p = a[y * width + x];
                const bool in = x >= rect.left && x <= rect.right && y >= rect.top && y <= rect.bottom;
                if (!in) {
                    EXPECT_EQ(p, (Rgb{1, 2, 3})) << width << ": " << x << "," << y;
                    continue;
                }
                // Opaque: inside the rectangle every pixel is a ramp colour, black or green.
                EXPECT_EQ(p.r, 0);
                EXPECT_EQ(p.b, 0);
                // Both targets get the same rectangle, so equal coordinates must hold equal
                // pixels; only the row length of the index differs, 512 against width. A wrong row
                // length for the DIB would shear the narrow picture.
                EXPECT_EQ(p, b[y * 512 + x]) << width << ": " << x << "," << y;
                green += p.g == 255;
            }
        EXPECT_GT(green, 10) << width;
    }
}

// The target is converted in place: the caller's pointer stays valid, but its format goes from
// Pal8 to RGB24. Code that remembers the format or stride from before the call must read them
// again.
TEST_F(FontTest, RenderTextDibMakesAPalettizedTargetTrueColour) {
    kvFont* f = Font(16, 1, false);
    kvBitmap* target = Keep(kvBitmap_Create(32, 32, 1, kvPixelFormat_Pal8));
    kvBitmap_Palette* palette = kvBitmap_Palette_Create(kvPixelFormat_XRGB32, 256);
    kvBitmap_SetPalette(target, palette);
    kvBitmap_Palette_Destroy(&palette);
    const RECT rect{0, 0, 31, 31};
    kvFont_RenderTextDIB(f, "H", &rect, target, 255, 255, 255, 255, 0);
    EXPECT_EQ(target->Info.Format, kvPixelFormat_RGB24);
    EXPECT_EQ(target->Info.HasColorKey, 1);
    EXPECT_EQ(target->Info.ColorKey, 0u);
    int white = 0;
    for (const Rgb& p : RgbPixels(target)) white += p == Rgb{255, 255, 255};
    EXPECT_GT(white, 5);
}

TEST_F(FontTest, StringWidthWithAndWithoutSheets) {
    kvFont* sheets = Font(16);
    kvFont* plain = Font(16, 1, false);
    for (const char* text : {"Hello,world", "iiii", "WWW", ""}) {
        // The expected width is the plain sum of the advances, with no kerning; the empty text
        // sums to 0. None of these texts has a space, because there the two paths differ.
        std::int32_t sum = 0;
        for (const char* p = text; *p; ++p) sum += sheets->Glyphs[static_cast<unsigned char>(*p)].Advance;
        EXPECT_EQ(Width(sheets, text), sum) << text;
        EXPECT_EQ(Width(plain, text), sum) << "GDI extent agrees with the cell increments: " << text;
    }
    // The sheets' space is Height / 3 wide, GDI's is the face's own.
    EXPECT_EQ(Width(sheets, "a b"), Width(sheets, "ab") + 16 / 3);
    EXPECT_GT(Width(sheets, "WWW"), Width(sheets, "iii"));
    // A null text measures 0 on both paths.
    EXPECT_EQ(Width(sheets, nullptr), 0);
    EXPECT_EQ(Width(plain, nullptr), 0);

    // A character without an advance counts as an 'o'.
    kvFont* some = kvFont_Create(engine.get(), kFace, 16, FW_NORMAL, 1);
    fonts.push_back(some);
    kvFont_AddCharacters(some, 'a', 'z');
    // 'A' lies outside the added range a to z, so it has no advance of its own.
    EXPECT_EQ(Width(some, "aA"), some->Glyphs['a'].Advance + some->Glyphs['o'].Advance);
}

}  // namespace
