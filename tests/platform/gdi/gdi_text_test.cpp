/*
 * Exercises CreateDIBSection and DrawTextA by drawing text into 8-bit bitmaps and reading the
 * pixels back from memory. GreyRamp gives colour index k the grey level k, so a byte in the bitmap
 * compares directly with a colour. TextTarget owns the context, bitmap and font, starts with white
 * text on black, and scans the memory for a given index through InkBands, InkOutside and MaxInkX.
 * The tests give it negative heights, so the first row in memory is the top of the picture.
 * Expected line heights and break positions are measured in the same context.
 */
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"

namespace {

// BITMAPINFO declares a single colour entry; this has the same start with room for all 256, so a
// pointer to it can be cast.
struct DibInfo {
    BITMAPINFOHEADER header;
    RGBQUAD colors[256];
};

// An 8-bit DIB whose colour table is the grey ramp the client builds.
DibInfo GreyRamp(LONG width, LONG height) {
    DibInfo info{};
    // One plane, 8 bits per pixel, 256 colours. The sign of height passes through and chooses the
    // row order: negative is top-down.
    info.header = {sizeof(BITMAPINFOHEADER), width, height, 1, 8, BI_RGB, 0, 0, 0, 256, 256};
    for (int k = 0; k < 256; ++k) info.colors[k] = {static_cast<BYTE>(k), static_cast<BYTE>(k), static_cast<BYTE>(k), 0};
    return info;
}

// A memory context drawing into a DIB section with an Arial font, cleaned up afterwards.
class TextTarget {
public:
    // The header gets the signed height while height_ keeps the absolute value, which the scans
    // use as their row count.
    TextTarget(LONG width, LONG height, int fontHeight = -16) : width_(width), height_(height < 0 ? -height : height) {
        DibInfo info = GreyRamp(width, height);
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits_, nullptr, 0);
        font_ = CreateFontA(fontHeight, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_ONLY_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, "Arial");
        // The earlier objects are kept so that the destructor can put them back before it deletes
        // the bitmap and the font.
        oldBitmap_ = SelectObject(dc_, bitmap_);
        oldFont_ = SelectObject(dc_, font_);
        // The background, index 0, equals the zeroed bitmap, so index 255 marks the glyphs alone
        // even in opaque mode.
        SetTextColor(dc_, RGB(255, 255, 255));
        SetBkColor(dc_, RGB(0, 0, 0));
        SetBkMode(dc_, OPAQUE);
    }
    ~TextTarget() {
        SelectObject(dc_, oldFont_);
        SelectObject(dc_, oldBitmap_);
        DeleteDC(dc_);
        DeleteObject(bitmap_);
        DeleteObject(font_);
    }
    bool ok() const { return dc_ && bitmap_ && bits_ && font_ && oldBitmap_ && oldFont_; }
    HDC dc() const { return dc_; }
    // Bytes per row, padded to a multiple of four: a width of 50 gives 52.
    int Stride() const { return (width_ + 3) / 4 * 4; }
    // Pixel in picture coordinates (top-down DIB: memory order).
    BYTE& At(int x, int y) { return static_cast<BYTE*>(bits_)[y * Stride() + x]; }
    // Covers the row padding too, since it writes whole strides.
    void Fill(BYTE v) { std::memset(bits_, v, static_cast<std::size_t>(Stride()) * height_); }
    LONG Width(const char* text) {
        SIZE s{};
        GetTextExtentPoint32A(dc_, text, static_cast<int>(std::strlen(text)), &s);
        return s.cx;
    }
    LONG LineHeight() {
        SIZE s{};
        GetTextExtentPoint32A(dc_, "x", 1, &s);
        return s.cy;
    }
    // Rows that hold a pixel of the given index, as runs [first, last].
    std::vector<std::pair<int, int>> InkBands(BYTE ink) {
        std::vector<std::pair<int, int>> bands;
        for (int y = 0; y < height_; ++y) {
            bool any = false;
            for (int x = 0; x < width_; ++x) any = any || At(x, y) == ink;
            if (any && (bands.empty() || bands.back().second != y - 1))
                bands.push_back({y, y});
            else if (any)
                bands.back().second = y;
        }
        return bands;
    }
    // Right and bottom are exclusive, as usual for a RECT: ink at x == r.right is outside.
    bool InkOutside(const RECT& r, BYTE ink) {
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                if (At(x, y) == ink && (x < r.left || x >= r.right || y < r.top || y >= r.bottom)) return true;
        return false;
    }
    // Answers -1 when no pixel has the index.
    int MaxInkX(BYTE ink) {
        int m = -1;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x)
                if (At(x, y) == ink) m = std::max(m, x);
        return m;
    }

private:
    int width_, height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HFONT font_ = nullptr;
    void* bits_ = nullptr;
    HGDIOBJ oldBitmap_ = nullptr, oldFont_ = nullptr;
};

TEST(DibSection, BitsAreZeroedWritableAndTopDownForNegativeHeights) {
    struct Case {
        LONG height;
        bool topDown;
    };
    // The same picture is drawn in both row orders; only its place in memory should differ.
    for (const Case& c : {Case{-40, true}, Case{40, false}}) {
        DibInfo info = GreyRamp(61, c.height);  // 61 wide: rows padded to 64
        void* bits = nullptr;
        HBITMAP bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
        ASSERT_NE(bitmap, nullptr);
        ASSERT_NE(bits, nullptr);
        auto* bytes = static_cast<BYTE*>(bits);
        for (int i = 0; i < 64 * 40; ++i) ASSERT_EQ(bytes[i], 0) << i;
        // Writing the zeros again shows that the memory is writable and leaves it blank for the
        // drawing.
        std::memset(bytes, 0, 64 * 40);

        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        SetTextColor(dc, RGB(255, 255, 255));
        RECT r{0, 0, 61, 20};
        ASSERT_GT(DrawTextA(dc, "Hi", -1, &r, 0), 0);
        int firstInkRow = -1;
        // The break leaves just the inner loop; the test on firstInkRow in the outer condition
        // ends the search.
        for (int row = 0; row < 40 && firstInkRow < 0; ++row)
            for (int x = 0; x < 64; ++x)
                if (bytes[row * 64 + x] == 255) {
                    firstInkRow = row;
                    break;
                }
        // Text at the top of the picture lands at the start of memory only when top-down.
        ASSERT_GE(firstInkRow, 0);
        // In a bottom-up bitmap picture row y is memory row 39 - y, so the rectangle's rows 0 to
        // 19 land in 39 to 20.
        if (c.topDown)
            EXPECT_LT(firstInkRow, 20);
        else
            EXPECT_GE(firstInkRow, 20);
        // The bitmap must be out of the context before DeleteObject, whose success is checked
        // here.
        SelectObject(dc, old);
        DeleteDC(dc);
        EXPECT_TRUE(DeleteObject(bitmap));
    }
}

TEST(DibSection, UnsupportedLayoutsAreRefused) {
    struct Case {
        WORD bits;
        LONG width;
        LONG height;
        DWORD size;
        UINT usage;
    };
    // Each case departs from an accepted layout in one value: bit depth, width, height, header
    // size or usage.
    for (const Case& c : {Case{24, 8, 8, sizeof(BITMAPINFOHEADER), DIB_RGB_COLORS},
                          Case{8, 0, 8, sizeof(BITMAPINFOHEADER), DIB_RGB_COLORS},
                          Case{8, 8, 0, sizeof(BITMAPINFOHEADER), DIB_RGB_COLORS},
                          Case{8, 8, 8, 12, DIB_RGB_COLORS}, Case{8, 8, 8, sizeof(BITMAPINFOHEADER), 1}}) {
        DibInfo info = GreyRamp(c.width, c.height);
        info.header.biBitCount = c.bits;
        info.header.biSize = c.size;
        // A non-null start value, so that the null check below proves the failed call cleared the
        // pointer.
        void* bits = reinterpret_cast<void*>(1);
        EXPECT_EQ(CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), c.usage, &bits, nullptr, 0), nullptr)
            << c.bits << " " << c.width << "x" << c.height;
        EXPECT_EQ(bits, nullptr);
    }
    EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
}

TEST(DrawText, WordBreakPutsTheSecondWordOnTheNextLine) {
    TextTarget t(200, -80);
    ASSERT_TRUE(t.ok());
    const LONG lh = t.LineHeight();
    // The rectangle ends inside the second word.
    RECT r{10, 5, 10 + t.Width("abc d"), 75};
    // The return value is the height of the text drawn, here two lines.
    EXPECT_EQ(DrawTextA(t.dc(), "abc def", -1, &r, DT_WORDBREAK), 2 * lh);
    const auto bands = t.InkBands(255);
    // Ends the test if a band is missing, because bands[1] is indexed below.
    ASSERT_EQ(bands.size(), 2u);
    EXPECT_GE(bands[0].first, r.top);
    EXPECT_LT(bands[0].second, r.top + lh);
    EXPECT_GE(bands[1].first, r.top + lh);
    EXPECT_LT(bands[1].second, r.top + 2 * lh);
    EXPECT_FALSE(t.InkOutside(r, 255));
    // The second line starts at the left edge: the break swallowed the space.
    int minX = 1000;
    for (int y = bands[1].first; y <= bands[1].second; ++y)
        for (int x = 0; x < 200; ++x)
            if (t.At(x, y) == 255) minX = std::min(minX, x);
    // Two pixels leave room for the letter's own left bearing; a space kept at the start of the
    // line would push the ink further right.
    EXPECT_LE(minX, r.left + 2);
}

TEST(DrawText, WithoutWordBreakOneLineIsCutAtTheRectangle) {
    TextTarget t(200, -80);
    ASSERT_TRUE(t.ok());
    const LONG lh = t.LineHeight();
    RECT r{10, 5, 10 + t.Width("abc d"), 75};
    // Text cut off at the side still counts as one full line.
    EXPECT_EQ(DrawTextA(t.dc(), "abc def", -1, &r, 0), lh);
    EXPECT_EQ(t.InkBands(255).size(), 1u);
    EXPECT_FALSE(t.InkOutside(r, 255));
    EXPECT_GE(t.MaxInkX(255), r.right - 3);  // drawn up to the edge, not stopped at the word
}

TEST(DrawText, LineCountsForBreaksAndLongWords) {
    struct Case {
        const char* text;
        UINT format;
        const char* widthOf;  // the rectangle is as wide as this text
        int lines;
    };
    // The cases fix the counting rules: "\r\n" is one break, a final newline adds no line, an
    // empty line between two newlines counts, and empty text still measures one line. A word too
    // long for the rectangle stays on one line. "one two three" takes three lines at the width of
    // "one tw", as "one two" no longer fits, but two at the exact width of "one two".
    for (const Case& c : {Case{"ab\ncd", 0, "abcd", 2}, Case{"ab\r\ncd", 0, "abcd", 2}, Case{"ab\r\ncd\n", 0, "abcd", 2},
                          Case{"abcdefghij", DT_WORDBREAK, "abc", 1}, Case{"one two three", DT_WORDBREAK, "one two three", 1},
                          Case{"one two three", DT_WORDBREAK, "one tw", 3}, Case{"one two three", DT_WORDBREAK, "one two", 2},
                          Case{"a\n\nb", DT_WORDBREAK, "a b", 3}, Case{"", 0, "a", 1}}) {
        TextTarget t(300, -120);
        ASSERT_TRUE(t.ok());
        RECT r{0, 0, t.Width(c.widthOf), 120};
        EXPECT_EQ(DrawTextA(t.dc(), c.text, -1, &r, c.format), c.lines * t.LineHeight()) << c.text << " in " << c.widthOf;
    }
}

TEST(DrawText, GlyphsUseTheNearestColourTableIndex) {
    struct Case {
        COLORREF color;
        BYTE index;
    };
    // The mixed colour tells how nearness is measured: the squared distance from (200, 100, 0) to
    // a grey is smallest at the mean, 300 / 3 = 100, whereas a luminance weighting would give
    // about 118.
    for (const Case& c : {Case{RGB(255, 255, 255), 255}, Case{RGB(128, 128, 128), 128}, Case{RGB(200, 100, 0), 100},
                          Case{RGB(1, 1, 1), 1}}) {
        TextTarget t(100, -30);
        ASSERT_TRUE(t.ok());
        SetTextColor(t.dc(), c.color);
        RECT r{0, 0, 100, 30};
        ASSERT_GT(DrawTextA(t.dc(), "Hello", -1, &r, 0), 0);
        int ink = 0, other = 0;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 100; ++x) {
                ink += t.At(x, y) == c.index;
                // Counts pixels that are neither the expected index nor background.
                other += t.At(x, y) != c.index && t.At(x, y) != 0;
            }
        EXPECT_GT(ink, 30) << static_cast<int>(c.index);
        EXPECT_EQ(other, 0) << static_cast<int>(c.index);  // solid glyphs, no blend levels
    }
}

TEST(DrawText, OpaqueModeFillsTheLineCellsTransparentLeavesThem) {
    for (int mode : {OPAQUE, TRANSPARENT}) {
        TextTarget t(120, -40);
        ASSERT_TRUE(t.ok());
        // Three values keep the cases apart: 7 is untouched, 20 is background fill and 255 is
        // text.
        t.Fill(7);
        SetBkColor(t.dc(), RGB(20, 20, 20));
        // SetBkMode answers the previous mode, and 0 only on failure.
        EXPECT_NE(SetBkMode(t.dc(), mode), 0);
        RECT r{4, 2, 120, 40};
        ASSERT_GT(DrawTextA(t.dc(), "ab", -1, &r, 0), 0);
        // The cell spans the full advance of both letters, which can be wider than their ink.
        const int cellRight = r.left + t.Width("ab");
        int filled = 0, keptInCell = 0;
        for (int y = r.top; y < r.top + t.LineHeight(); ++y)
            for (int x = r.left; x < cellRight; ++x) {
                filled += t.At(x, y) == 20;
                keptInCell += t.At(x, y) == 7;
            }
        if (mode == OPAQUE) {
            EXPECT_GT(filled, 0);
            // In opaque mode every pixel in the cell is rewritten, as background or as glyph, so
            // no 7 may remain.
            EXPECT_EQ(keptInCell, 0);
        } else {
            EXPECT_EQ(filled, 0);
            EXPECT_GT(keptInCell, 0);
        }
        // Outside the cells nothing changes.
        EXPECT_EQ(t.At(cellRight + 2, r.top + 1), 7);
        EXPECT_EQ(t.At(0, 0), 7);
        EXPECT_EQ(t.At(r.left, r.top + t.LineHeight() + 1), 7);
    }
}

TEST(DrawText, BadArgumentsAndSurfacelessContexts) {
    TextTarget t(50, -20);
    ASSERT_TRUE(t.ok());
    RECT r{0, 0, 50, 20};
    EXPECT_EQ(DrawTextA(t.dc(), nullptr, -1, &r, 0), 0);
    EXPECT_EQ(DrawTextA(t.dc(), "a", -1, nullptr, 0), 0);
    // Only -1 stands for "up to the terminator"; other negative counts draw nothing and answer 0.
    EXPECT_EQ(DrawTextA(t.dc(), "a", -2, &r, 0), 0);
    EXPECT_EQ(DrawTextA(nullptr, "a", -1, &r, 0), 0);
    EXPECT_EQ(SetBkMode(t.dc(), 5), 0);
    EXPECT_EQ(SetTextColor(nullptr, 0), CLR_INVALID);
    // The desktop context has no surface: the text is measured, nothing is drawn.
    HDC screen = GetDC(nullptr);
    EXPECT_GT(DrawTextA(screen, "abc", 3, &r, 0), 0);
    ReleaseDC(nullptr, screen);
    // Drawing outside the bitmap is clipped, not written past it.
    RECT far{-30, -30, 500, 500};
    // Starting at y = -30 with lines about 18 pixels high, the first line lies wholly above the
    // bitmap and the second crosses its top, left and right edges.
    EXPECT_GT(DrawTextA(t.dc(), "WWWWWWWWWWWW\nWWWWWWWWWW", -1, &far, 0), 0);
}

}  // namespace
