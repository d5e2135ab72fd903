/*
 * Checks glyph rendering through GetGlyphOutlineA and text measuring through
 * GetTextExtentPoint32A, with fonts selected into a desktop context. A test keeps a SelectedFont
 * alive while it uses the context; Fetch runs the size query and the data call on it and returns a
 * Glyph, whose pixels Pitch and Ink decode for either bitmap format. The GlyphFormats tests run
 * once for GGO_GRAY8_BITMAP and once for GGO_BITMAP. The last test renders from four threads at
 * once and compares the bytes with a single-threaded render and the live object count with its
 * earlier value.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "platform/gdi/gdi.h"
#include "tests/support/threadrun.h"

namespace {

// FIXED holds the fraction first and the whole part second, so {0, 1} is 1.0 and the matrix is 1,
// 0, 0, 1.
constexpr MAT2 kIdentity{{0, 1}, {0, 0}, {0, 0}, {0, 1}};

// A font of the given em height selected into a desktop context, as the client does it.
class SelectedFont {
public:
    // The members initialise in declaration order, so font_ and dc_ exist before SelectObject uses
    // them. A negative height asks for an em height, a positive one for a cell height.
    explicit SelectedFont(int height, const char* face = "Arial")
        : font_(CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_ONLY_PRECIS,
                            CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, face)),
          dc_(GetDC(nullptr)),
          old_(SelectObject(dc_, font_)) {}
    ~SelectedFont() {
        // The old font goes back first: GDI objects must not be deleted while a context still has
        // them selected.
        SelectObject(dc_, old_);
        ReleaseDC(nullptr, dc_);
        DeleteObject(font_);
    }
    HDC dc() const { return dc_; }
    // SelectObject answers null on failure, so this covers all three steps of the constructor.
    bool ok() const { return font_ && dc_ && old_; }

private:
    HFONT font_;
    HDC dc_;
    HGDIOBJ old_;
};

// Stays at a zero result with no bytes when the size query in Fetch fails.
struct Glyph {
    DWORD result = 0;
    GLYPHMETRICS metrics{};
    std::vector<BYTE> bytes;  // the fetched data plus a guard tail
};

// Tail bytes behind the glyph data that must keep their fill value.
constexpr std::size_t kGuard = 64;

// A call with a null buffer answers the size needed, a second one fills the buffer. Failures are
// recorded without ending the test, so the caller carries on with whatever Glyph comes back.
Glyph Fetch(HDC dc, UINT c, UINT format) {
    Glyph g;
    const DWORD size = GetGlyphOutlineA(dc, c, format, &g.metrics, 0, nullptr, &kIdentity);
    EXPECT_NE(size, GDI_ERROR) << c;
    if (size == GDI_ERROR) return g;
    // For a size of 100 the buffer has 164 bytes, and bytes 100 to 163 must still be 0xEE
    // afterwards. The call is told about all 164, so only the fill pattern shows a write beyond
    // the answered size.
    g.bytes.assign(size + kGuard, 0xEE);
    g.result = GetGlyphOutlineA(dc, c, format, &g.metrics, static_cast<DWORD>(g.bytes.size()), g.bytes.data(), &kIdentity);
    EXPECT_EQ(g.result, size) << "the size query and the fetch disagree for " << c;
    EXPECT_TRUE(std::all_of(g.bytes.begin() + size, g.bytes.end(), [](BYTE b) { return b == 0xEE; }))
        << "wrote past the size it answered for " << c;
    return g;
}

// Bytes per row, rounded up to a multiple of four. A box 33 pixels wide takes (33 + 31) / 32 * 4 =
// 8 bytes at one bit per pixel and (33 + 3) / 4 * 4 = 36 at one byte per pixel.
DWORD Pitch(const GLYPHMETRICS& m, UINT format) {
    return format == GGO_BITMAP ? (m.gmBlackBoxX + 31) / 32 * 4 : (m.gmBlackBoxX + 3) / 4 * 4;
}

// In the mono format the leftmost pixel is the top bit: x = 10 reads byte 1 shifted right by 5. In
// the grey format any coverage above zero counts as ink.
bool Ink(const Glyph& g, UINT format, DWORD x, DWORD y) {
    const BYTE* row = g.bytes.data() + y * Pitch(g.metrics, format);
    return format == GGO_BITMAP ? (row[x / 8] >> (7 - x % 8)) & 1 : row[x] != 0;
}

class GlyphFormats : public ::testing::TestWithParam<UINT> {};

TEST_P(GlyphFormats, WideLettersAreWiderAndRowsAreDwordAligned) {
    const UINT format = GetParam();
    SelectedFont f(-24);
    ASSERT_TRUE(f.ok());
    const Glyph i = Fetch(f.dc(), 'I', format), w = Fetch(f.dc(), 'W', format);
    EXPECT_GT(w.metrics.gmBlackBoxX, i.metrics.gmBlackBoxX + 8);
    EXPECT_GT(w.metrics.gmCellIncX, i.metrics.gmCellIncX);
    EXPECT_EQ(w.metrics.gmCellIncY, 0);
    for (const Glyph* g : {&i, &w}) {
        // Capitals stand about 0.7 em above the baseline, with the box sitting on it.
        EXPECT_GE(g->metrics.gmBlackBoxY, 14u);
        // With an em of 24 pixels, 0.7 em is about 17, so 14 to 20 leaves three pixels either way.
        EXPECT_LE(g->metrics.gmBlackBoxY, 20u);
        // The origin's y is the top of the box above the baseline; when it equals the box height,
        // the bottom edge lies on the baseline.
        EXPECT_EQ(g->metrics.gmptGlyphOrigin.y, static_cast<LONG>(g->metrics.gmBlackBoxY));
        EXPECT_EQ(g->result, Pitch(g->metrics, format) * g->metrics.gmBlackBoxY);
        // Every row has ink and nothing lies beyond the box in the padding.
        for (DWORD y = 0; y < g->metrics.gmBlackBoxY; ++y) {
            bool any = false;
            for (DWORD x = 0; x < g->metrics.gmBlackBoxX; ++x) any = any || Ink(*g, format, x, y);
            EXPECT_TRUE(any) << "row " << y;
            // The bound is in pixels, hence the factor 8 for mono. A box 17 wide is checked from
            // 17 to 31 in mono and from 17 to 19 in grey.
            const DWORD padBits = format == GGO_BITMAP ? Pitch(g->metrics, format) * 8 : Pitch(g->metrics, format);
            for (DWORD x = g->metrics.gmBlackBoxX; x < padBits; ++x) EXPECT_FALSE(Ink(*g, format, x, y)) << x << "," << y;
        }
    }
    // 'I' is a solid bar: its middle row is inked from one side of the box to the other.
    const DWORD mid = i.metrics.gmBlackBoxY / 2;
    for (DWORD x = 0; x < i.metrics.gmBlackBoxX; ++x) EXPECT_TRUE(Ink(i, format, x, mid)) << x;
}

TEST_P(GlyphFormats, SmallBuffersAndBadArgumentsAnswerGdiError) {
    const UINT format = GetParam();
    SelectedFont f(-20);
    ASSERT_TRUE(f.ok());
    GLYPHMETRICS m{};
    const DWORD size = GetGlyphOutlineA(f.dc(), 'A', format, &m, 0, nullptr, &kIdentity);
    ASSERT_NE(size, GDI_ERROR);
    // The subtraction below needs this: size - 1 would wrap to a huge DWORD if size were 0.
    ASSERT_GT(size, 0u);
    std::vector<BYTE> buffer(size, 0xEE);
    EXPECT_EQ(GetGlyphOutlineA(f.dc(), 'A', format, &m, size - 1, buffer.data(), &kIdentity), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineA(f.dc(), 'A', format, nullptr, 0, nullptr, &kIdentity), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineA(f.dc(), 'A', format, &m, 0, nullptr, nullptr), GDI_ERROR);
    // The low byte of 0x141 is 'A', so cutting the code down to a byte would wrongly find a glyph.
    EXPECT_EQ(GetGlyphOutlineA(f.dc(), 0x141, format, &m, 0, nullptr, &kIdentity), GDI_ERROR);
    EXPECT_EQ(GetGlyphOutlineA(nullptr, 'A', format, &m, 0, nullptr, &kIdentity), GDI_ERROR);
}

TEST_P(GlyphFormats, SpaceHasNoBitsButAnAdvance) {
    SelectedFont f(-16);
    ASSERT_TRUE(f.ok());
    GLYPHMETRICS m{};
    BYTE buffer[64];
    EXPECT_EQ(GetGlyphOutlineA(f.dc(), ' ', GetParam(), &m, 0, nullptr, &kIdentity), 0u);
    EXPECT_EQ(GetGlyphOutlineA(f.dc(), ' ', GetParam(), &m, sizeof buffer, buffer, &kIdentity), 0u);
    EXPECT_GT(m.gmCellIncX, 0);
    // The box is 1 by 1 although the data size is 0, so the size of the data can't be worked out
    // from the metrics for an empty glyph.
    EXPECT_EQ(m.gmBlackBoxX, 1u);
    EXPECT_EQ(m.gmBlackBoxY, 1u);
}

TEST_P(GlyphFormats, RowsRunTopDown) {
    const UINT format = GetParam();
    SelectedFont f(-32);
    ASSERT_TRUE(f.ok());
    const Glyph t = Fetch(f.dc(), 'T', format);
    // Counts the inked pixels of one row, whichever format is under test.
    auto inked = [&](DWORD y) {
        int n = 0;
        for (DWORD x = 0; x < t.metrics.gmBlackBoxX; ++x) n += Ink(t, format, x, y);
        return n;
    };
    // The bar of the T is the first row, the foot of its stem the last.
    EXPECT_GT(inked(0), 3 * inked(t.metrics.gmBlackBoxY - 1));
}

TEST_P(GlyphFormats, AMatrixOtherThanIdentityTransformsTheGlyph) {
    const UINT format = GetParam();
    SelectedFont f(-24);
    ASSERT_TRUE(f.ok());
    // Only the horizontal factor is 2.0. An 'H' 17 pixels wide should come out 31 to 37 wide, with
    // its height unchanged to within a pixel.
    const MAT2 wide{{0, 2}, {0, 0}, {0, 0}, {0, 1}};
    GLYPHMETRICS plain{}, stretched{};
    ASSERT_NE(GetGlyphOutlineA(f.dc(), 'H', format, &plain, 0, nullptr, &kIdentity), GDI_ERROR);
    ASSERT_NE(GetGlyphOutlineA(f.dc(), 'H', format, &stretched, 0, nullptr, &wide), GDI_ERROR);
    EXPECT_NEAR(stretched.gmBlackBoxX, 2.0 * plain.gmBlackBoxX, 3.0);
    EXPECT_NEAR(stretched.gmBlackBoxY, plain.gmBlackBoxY, 1.0);
    // The identity is restored for the next call.
    GLYPHMETRICS again{};
    ASSERT_NE(GetGlyphOutlineA(f.dc(), 'H', format, &again, 0, nullptr, &kIdentity), GDI_ERROR);
    EXPECT_EQ(again.gmBlackBoxX, plain.gmBlackBoxX);
}

INSTANTIATE_TEST_SUITE_P(Formats, GlyphFormats, ::testing::Values(GGO_GRAY8_BITMAP, GGO_BITMAP));

TEST(Gray8, CoverageHas65LevelsWithSolidAndPartialPixels) {
    SelectedFont f(-32);
    ASSERT_TRUE(f.ok());
    const Glyph g = Fetch(f.dc(), 'W', GGO_GRAY8_BITMAP);
    int solid = 0, partial = 0;
    // Runs to g.result, not to the end of the vector, because the 0xEE guard bytes would fail the
    // limit of 64.
    for (DWORD i = 0; i < g.result; ++i) {
        ASSERT_LE(g.bytes[i], 64) << "byte " << i;
        solid += g.bytes[i] == 64;
        partial += g.bytes[i] > 0 && g.bytes[i] < 64;
    }
    EXPECT_GT(solid, 20);
    EXPECT_GT(partial, 10);  // the diagonals are antialiased
}

TEST(Gray8, MonoAndGreyBitmapsOfOneGlyphCoverTheSameArea) {
    SelectedFont f(-40);
    ASSERT_TRUE(f.ok());
    const Glyph grey = Fetch(f.dc(), 'O', GGO_GRAY8_BITMAP), mono = Fetch(f.dc(), 'O', GGO_BITMAP);
    EXPECT_EQ(grey.metrics.gmCellIncX, mono.metrics.gmCellIncX);
    // Both sums are in pixels: a grey value of 32 adds 0.5, a mono pixel adds 0 or 1. The 20
    // percent margin allows for mono deciding each edge pixel as a whole.
    double greyArea = 0, monoArea = 0;
    for (DWORD y = 0; y < grey.metrics.gmBlackBoxY; ++y)
        for (DWORD x = 0; x < grey.metrics.gmBlackBoxX; ++x) greyArea += grey.bytes[y * Pitch(grey.metrics, GGO_GRAY8_BITMAP) + x] / 64.0;
    for (DWORD y = 0; y < mono.metrics.gmBlackBoxY; ++y)
        for (DWORD x = 0; x < mono.metrics.gmBlackBoxX; ++x) monoArea += Ink(mono, GGO_BITMAP, x, y);
    EXPECT_NEAR(monoArea, greyArea, greyArea * 0.2);
}

TEST(Glyphs, SizesScaleWithTheHeight) {
    SelectedFont small(-12), large(-48);
    ASSERT_TRUE(small.ok() && large.ok());
    const Glyph s = Fetch(small.dc(), 'W', GGO_GRAY8_BITMAP), l = Fetch(large.dc(), 'W', GGO_GRAY8_BITMAP);
    // The factor is 48 / 12, and the margin is as wide because a one-pixel rounding in the small
    // glyph counts four times here.
    EXPECT_NEAR(l.metrics.gmCellIncX, 4.0 * s.metrics.gmCellIncX, 4.0);
    EXPECT_NEAR(l.metrics.gmBlackBoxY, 4.0 * s.metrics.gmBlackBoxY, 4.0);
}

TEST(Glyphs, UpperHalfCharactersAreWindows1252) {
    SelectedFont f(-32);
    ASSERT_TRUE(f.ok());
    const Glyph e = Fetch(f.dc(), 'e', GGO_GRAY8_BITMAP), eAcute = Fetch(f.dc(), 0xE9, GGO_GRAY8_BITMAP);
    EXPECT_EQ(eAcute.metrics.gmCellIncX, e.metrics.gmCellIncX);
    EXPECT_GT(eAcute.metrics.gmptGlyphOrigin.y, e.metrics.gmptGlyphOrigin.y + 3);  // the accent
    // 0x80 is the euro sign in this code page, not the missing-glyph box of a control code.
    const Glyph euro = Fetch(f.dc(), 0x80, GGO_GRAY8_BITMAP), missing = Fetch(f.dc(), 0x01, GGO_GRAY8_BITMAP);
    // One difference in width, height or bits is enough. The bytes are compared only when both
    // boxes match, and over the shorter result, so the guard tails stay out of it.
    EXPECT_TRUE(euro.metrics.gmBlackBoxX != missing.metrics.gmBlackBoxX ||
                euro.metrics.gmBlackBoxY != missing.metrics.gmBlackBoxY ||
                std::memcmp(euro.bytes.data(), missing.bytes.data(), std::min(euro.result, missing.result)) != 0);
}

TEST(TextExtent, WidthIsTheSumOfCellIncrementsAndHeightTheCell) {
    SelectedFont f(-20);
    ASSERT_TRUE(f.ok());
    // Each text extends the one before.
    const char* texts[] = {"", "H", "Hello", "Hello, World", "Hello, World caf\xE9 100%"};
    // Starts below zero so that the empty text, with width 0, still counts as an increase.
    LONG previous = -1;
    for (const char* text : texts) {
        SIZE size{};
        ASSERT_TRUE(GetTextExtentPoint32A(f.dc(), text, static_cast<int>(std::strlen(text)), &size));
        LONG sum = 0;
        for (const char* p = text; *p; ++p) {
            GLYPHMETRICS m{};
            // Without the cast, 0xE9 in a signed char would sign-extend to 0xFFFFFFE9 and no
            // longer name a character.
            ASSERT_NE(GetGlyphOutlineA(f.dc(), static_cast<unsigned char>(*p), GGO_GRAY8_BITMAP, &m, 0, nullptr, &kIdentity),
                      GDI_ERROR);
            sum += m.gmCellIncX;
        }
        EXPECT_EQ(size.cx, sum) << text;
        EXPECT_GT(size.cx, previous) << text;
        previous = size.cx;
        // Liberation Sans: ascent + descent is about 1.15 em.
        EXPECT_GE(size.cy, 22);
        EXPECT_LE(size.cy, 24);
    }
    SIZE size{};
    // The count decides how much is measured, not the terminator, and a count of -1 is refused
    // rather than taken as "up to the end".
    EXPECT_TRUE(GetTextExtentPoint32A(f.dc(), "abcdef", 3, &size));
    SIZE abc{};
    EXPECT_TRUE(GetTextExtentPoint32A(f.dc(), "abc", 3, &abc));
    EXPECT_EQ(size.cx, abc.cx);
    EXPECT_FALSE(GetTextExtentPoint32A(f.dc(), "abc", -1, &size));
    EXPECT_FALSE(GetTextExtentPoint32A(f.dc(), "abc", 3, nullptr));
}

TEST(TextExtent, PositiveHeightIsTheCellHeight) {
    for (int height : {12, 20, 33}) {
        SelectedFont f(height);
        ASSERT_TRUE(f.ok());
        SIZE size{};
        ASSERT_TRUE(GetTextExtentPoint32A(f.dc(), "x", 1, &size));
        // Here 20 gives a cell of about 20, where -20 gave 22 to 24 in the test above.
        EXPECT_NEAR(size.cy, height, 1) << height;
    }
}

// Each thread has a job of its own, so no lock is needed; the test reads the jobs after the
// threads have finished.
struct ThreadJob {
    std::vector<BYTE> first;
    bool same = true;
};

// Creates fonts of -18, -19 and -20 in turn but renders just the -18 ones, 14 of the 40 rounds;
// the others only add font creation and deletion between renders. A failure is reported through
// the exit code.
DWORD RenderManyTimes(LPVOID parameter) {
    auto* job = static_cast<ThreadJob*>(parameter);
    for (int round = 0; round < 40; ++round) {
        SelectedFont f(-18 - round % 3);
        if (round % 3 != 0) continue;
        GLYPHMETRICS m{};
        std::vector<BYTE> bytes(4096);
        const DWORD size = GetGlyphOutlineA(f.dc(), 'g', GGO_GRAY8_BITMAP, &m, 4096, bytes.data(), &kIdentity);
        if (size == GDI_ERROR) return 1;
        bytes.resize(size);
        // An empty vector means no render yet. The first one is kept, and same stays false once a
        // later one differs.
        if (job->first.empty())
            job->first = bytes;
        else
            job->same = job->same && bytes == job->first;
    }
    return 0;
}

TEST(Glyphs, ThreadsRenderTheSameGlyphsAsOneThreadDoes) {
    std::vector<BYTE> expected(4096);
    {
        // The block ends before the live count is taken, so this font is not part of the baseline.
        SelectedFont f(-18);
        GLYPHMETRICS m{};
        const DWORD size = GetGlyphOutlineA(f.dc(), 'g', GGO_GRAY8_BITMAP, &m, 4096, expected.data(), &kIdentity);
        ASSERT_NE(size, GDI_ERROR);
        expected.resize(size);
    }
    const int before = platform::gdi::testing::LiveObjectCount();
    ThreadJob jobs[4];
    HANDLE threads[4];
    for (int i = 0; i < 4; ++i) threads[i] = testsupport::StartThread(RenderManyTimes, &jobs[i]);
    // Waiting for every thread comes first; the jobs and the object count are settled only after
    // that.
    for (HANDLE t : threads) EXPECT_EQ(testsupport::FinishThread(t), 0u);
    for (const ThreadJob& job : jobs) {
        EXPECT_EQ(job.first, expected);
        EXPECT_TRUE(job.same);
    }
    EXPECT_EQ(platform::gdi::testing::LiveObjectCount(), before);
}

}  // namespace
