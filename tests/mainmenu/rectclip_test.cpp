/*
 * Checks kvRect_Clip, which cuts a source rectangle so that, placed at a wanted position, it stays
 * inside a clip rectangle. The first two tests run tables against kClip: one of placements that
 * leave something to draw, one of placements that leave nothing. Two single tests add a clip away
 * from the origin and null rectangles. The == and << operators for kvRect let the test macros
 * compare rectangles and print them when a check fails.
 */
#include "mainmenu/rectclip.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>

// Found by argument lookup from inside the test macros, so beside kvRect.
inline bool operator==(const kvRect& a, const kvRect& b) {
    return a.Left == b.Left && a.Right == b.Right && a.Top == b.Top && a.Bottom == b.Bottom;
}

inline std::ostream& operator<<(std::ostream& out, const kvRect& r) {
    return out << "{L " << r.Left << ", R " << r.Right << ", T " << r.Top << ", B " << r.Bottom << "}";
}

namespace {

// Clip rectangle 100 wide and 50 high at the origin.
constexpr kvRect kClip{0, 100, 0, 50};

struct ClipCase {
    const char* name;
    kvRect source;
    std::int32_t destX, destY;
    // Nonzero takes destX, destY as the middle: a 21 wide source at 50 starts at 50 - 21 / 2 = 40,
    // the half dropped.
    int centred;
    kvRect expected;  // the source after clipping
    std::int32_t x, y;
};

TEST(RectClip, PlacesAndCutsTheSource) {
    // In "cut on every side" the 200 by 100 source sits at (-10, -10). 10 columns and 10 rows fall
    // before the clip, so the source starts at 10, 10 and keeps the clip's 100 by 50, ending at
    // 110 and 60, placed at (0, 0).
    const ClipCase cases[] = {
        {"inside", {0, 20, 0, 10}, 5, 5, 0, {0, 20, 0, 10}, 5, 5},
        {"touching the far corner", {0, 20, 0, 10}, 80, 40, 0, {0, 20, 0, 10}, 80, 40},
        {"cut on the left", {0, 20, 0, 10}, -5, 5, 0, {5, 20, 0, 10}, 0, 5},
        {"cut on the right", {0, 20, 0, 10}, 90, 5, 0, {0, 10, 0, 10}, 90, 5},
        {"cut at the top", {0, 20, 0, 10}, 5, -3, 0, {0, 20, 3, 10}, 5, 0},
        {"cut at the bottom", {0, 20, 0, 10}, 5, 45, 0, {0, 20, 0, 5}, 5, 45},
        {"cut on every side", {0, 200, 0, 100}, -10, -10, 0, {10, 110, 10, 60}, 0, 0},
        {"source away from the origin", {10, 30, 20, 30}, -5, 48, 0, {15, 30, 20, 22}, 0, 48},
        {"centred inside", {0, 20, 0, 10}, 50, 25, 1, {0, 20, 0, 10}, 40, 20},
        {"centred odd size", {0, 21, 0, 11}, 50, 25, 1, {0, 21, 0, 11}, 40, 20},
        {"centred on the corner", {0, 20, 0, 10}, 0, 0, 1, {10, 20, 5, 10}, 0, 0},
        {"one pixel left", {0, 20, 0, 10}, -19, 0, 0, {19, 20, 0, 10}, 0, 0},
    };
    for (const ClipCase& c : cases) {
        SCOPED_TRACE(c.name);
        kvRect source = c.source;
        std::int32_t x = -1, y = -1;
        ASSERT_EQ(kvRect_Clip(&source, &x, &y, c.destX, c.destY, &kClip, c.centred), 1);
        EXPECT_EQ(source, c.expected);
        EXPECT_EQ(x, c.x);
        EXPECT_EQ(y, c.y);
    }
}

TEST(RectClip, NothingLeftAnswersZeroAndChangesNothing) {
    const struct {
        const char* name;
        kvRect source;
        std::int32_t destX, destY;
        int centred;
    } cases[] = {
        {"right of the clip", {0, 20, 0, 10}, 100, 5, 0},
        {"left of the clip", {0, 20, 0, 10}, -20, 5, 0},
        {"above the clip", {0, 20, 0, 10}, 5, -10, 0},
        {"below the clip", {0, 20, 0, 10}, 5, 50, 0},
        {"centred off the left", {0, 20, 0, 10}, -10, 25, 1},
        {"empty source", {5, 5, 0, 10}, 5, 5, 0},
        {"inverted source", {20, 0, 0, 10}, 5, 5, 0},
        {"far off, no overflow", {0, 20, 0, 10}, std::numeric_limits<std::int32_t>::max(), 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kvRect source = c.source;
        // The -1 marks must survive, since a clip that answers 0 writes neither the source nor the
        // position.
        std::int32_t x = -1, y = -1;
        EXPECT_EQ(kvRect_Clip(&source, &x, &y, c.destX, c.destY, &kClip, c.centred), 0);
        EXPECT_EQ(source, c.source);
        EXPECT_EQ(x, -1);
        EXPECT_EQ(y, -1);
    }
}

TEST(RectClip, AClipAwayFromTheOriginCutsToItsOwnEdges) {
    const kvRect clip{30, 60, 100, 120};
    kvRect source{0, 50, 0, 50};
    std::int32_t x = 0, y = 0;
    // 10 columns lie left of 30 and 10 rows above 100; the clip's 30 by 20 then ends the source at
    // 40 and 30.
    ASSERT_EQ(kvRect_Clip(&source, &x, &y, 20, 90, &clip, 0), 1);
    EXPECT_EQ(source, (kvRect{10, 40, 10, 30}));
    EXPECT_EQ(x, 30);
    EXPECT_EQ(y, 100);
}

TEST(RectClip, MissingRectanglesAnswerZero) {
    kvRect source{0, 10, 0, 10};
    std::int32_t x = 0, y = 0;
    EXPECT_EQ(kvRect_Clip(nullptr, &x, &y, 0, 0, &kClip, 0), 0);
    EXPECT_EQ(kvRect_Clip(&source, &x, &y, 0, 0, nullptr, 0), 0);
}

}  // namespace
