// Queued text on the real device: the glyphs of the built-in font sheet land in the back
// buffer at the line's position, and nothing else of the frame changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/direct3ddevice.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/fontsheet.h"
#include "platform/d3d9/d3d9.h"
#include "tests/support/logfolder.h"

namespace {

constexpr int kWidth = 160;
constexpr int kHeight = 140;

// Whether the sheet has ink at texel (x, y), wrapping around as the driver's sampler does.
bool SheetInk(int x, int y) {
    const std::span<const std::uint8_t> image = Engine_FontSheetImage();
    const std::size_t offset = image[10] | image[11] << 8 | image[12] << 16 | std::size_t(image[13]) << 24;
    x = (x % 1024 + 1024) % 1024;
    y = (y % 14 + 14) % 14;
    const std::size_t at = offset + static_cast<std::size_t>(13 - y) * 1024 + static_cast<std::size_t>(x);
    return at < image.size() && image[at] != 0;
}

struct Frame {
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const {
        return x < 0 || y < 0 || x >= kWidth || y >= kHeight ? 0 : pixels[static_cast<std::size_t>(y) * kWidth + x] & 0xFFFFFF;
    }
};

Frame ReadFrame() {
    Frame frame;
    EXPECT_TRUE(platform::d3d9::testing::ReadBackBufferPixels(Direct3DDevice_Current()->device, 0, 0, kWidth, kHeight,
                                                              frame.pixels));
    frame.pixels.resize(static_cast<std::size_t>(kWidth) * kHeight);
    return frame;
}

// White glyph ink, whole or blended with the background by the texture filter.
bool Lit(std::uint32_t xrgb) {
    const int r = (xrgb >> 16) & 0xFF, g = (xrgb >> 8) & 0xFF, b = xrgb & 0xFF;
    return std::min({r, g, b}) >= 0x10 && std::max({r, g, b}) - std::min({r, g, b}) <= 4;
}

// The glyph of a code drawn with its cell's top left at (left, top), over the 8 x 15
// pixels its decal covers. The driver samples each pixel at the corner of four texels
// (pixel centres at whole coordinates, linear filtering), so ink may spread one pixel right
// and down: every ink texel lights one of the 2 x 2 pixels from its place, and every lit
// pixel has ink among the 2 x 2 texels up and left of it. A blank glyph lights nothing.
::testing::AssertionResult ShowsGlyph(const Frame& frame, int code, int left, int top) {
    const int cx = code < 128 ? 8 * code : 0;
    for (int y = 0; y < 14; ++y) {
        for (int x = 0; x < 8; ++x) {
            if (!SheetInk(cx + x, y)) continue;
            bool lit = false;
            for (int d = 0; d < 4; ++d)
                if (x + d % 2 < 8) lit = lit || Lit(frame.At(left + x + d % 2, top + y + d / 2));
            if (!lit)
                return ::testing::AssertionFailure() << "'" << char(code) << "' ink (" << x << ", " << y << ") shows "
                                                     << std::hex << frame.At(left + x, top + y);
        }
    }
    for (int y = 0; y < 15; ++y) {
        for (int x = 0; x < 8; ++x) {
            if (!Lit(frame.At(left + x, top + y))) continue;
            bool ink = false;
            for (int d = 0; d < 4; ++d) ink = ink || SheetInk(cx + x - d % 2, y - d / 2);
            if (!ink)
                return ::testing::AssertionFailure() << "'" << char(code) << "' lights (" << x << ", " << y
                                                     << ") where it has no ink";
        }
    }
    return ::testing::AssertionSuccess();
}

// The pixels outside the given rectangles {x, y, width, height} are all the background.
::testing::AssertionResult UntouchedOutside(const Frame& frame, std::uint32_t background,
                                            const std::vector<std::vector<int>>& drawn) {
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            bool inside = false;
            for (const std::vector<int>& r : drawn)
                inside = inside || (x >= r[0] && x < r[0] + r[2] && y >= r[1] && y < r[1] + r[3]);
            if (inside) continue;
            const std::uint32_t p = frame.At(x, y);
            for (int shift : {16, 8, 0})
                if (std::abs(int((p >> shift) & 0xFF) - int((background >> shift) & 0xFF)) > 2)
                    return ::testing::AssertionFailure() << "(" << x << ", " << y << ") is " << std::hex << p;
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(EngineTextRealDeviceTest, AQueuedLineShowsItsGlyphsAndTheStatisticsFollowAFrameLater) {
    testfiles::GameLogFolder logs;
    D3D9_GpuLog();
    kvEngine* engine = kvEngine_Create(nullptr, "KELVARA", ".\\", kvEngine_Version);
    ASSERT_NE(engine, nullptr);
    kvEngine_SubDriver* first = kvDriverSystem_GetNextDriver(engine, nullptr);
    ASSERT_NE(first, nullptr);
    DRV_ModeInfo mode{kWidth, kHeight, 0, 0, 0, 0};
    ASSERT_TRUE(kvEngine_SetDriverAndMode(engine, first, &mode, nullptr));
    ASSERT_EQ(engine->StatisticsEnabled, 1);
    Direct3DDevice_Current()->SetRenderState(D3DRS_FOGCOLOR, 0x00183050u);

    // Below the statistics lines, which end at row 121.
    constexpr int kLineX = 100, kLineY = 124;
    ASSERT_TRUE(Engine::beginFrame(engine, nullptr, nullptr, 0.0f));
    ASSERT_TRUE(kvEngine_QueueText(engine, kLineX, kLineY, "Hg|%c", 0xE9));
    ASSERT_TRUE(kvEngine_EndFrame(engine));
    Frame frame = ReadFrame();
    const std::uint32_t background = frame.At(0, 0);
    ASSERT_FALSE(Lit(background));
    EXPECT_TRUE(ShowsGlyph(frame, 'H', kLineX, kLineY));
    EXPECT_TRUE(ShowsGlyph(frame, 'g', kLineX + 8, kLineY));
    EXPECT_TRUE(ShowsGlyph(frame, '|', kLineX + 16, kLineY));
    EXPECT_TRUE(ShowsGlyph(frame, 0, kLineX + 24, kLineY));  // above 127: the blank cell of code 0
    // Each character covers its 8 pixels and one row more than the sheet; the statistics
    // were only queued at the end of this frame.
    EXPECT_TRUE(UntouchedOutside(frame, background, {{kLineX, kLineY, 32, 15}}));

    ASSERT_TRUE(Engine::beginFrame(engine, nullptr, nullptr, 0.0f));
    ASSERT_TRUE(kvEngine_EndFrame(engine));
    frame = ReadFrame();
    const std::string polys = "Polys  : ";
    for (std::size_t i = 0; i < polys.size(); ++i)
        EXPECT_TRUE(ShowsGlyph(frame, polys[i], 2 + 8 * static_cast<int>(i), 17)) << i;
    EXPECT_TRUE(ShowsGlyph(frame, 'M', 2, 32));   // "Mirrors: ..."
    EXPECT_TRUE(ShowsGlyph(frame, 'C', 2, 47));   // "Cache: ..." (the real driver counts its cache)
    EXPECT_TRUE(ShowsGlyph(frame, 'L', 2, 107));  // "LMap1  : ..."
    // The game's line was drawn once and is gone; no world is attached, so no world lines.
    EXPECT_TRUE(UntouchedOutside(frame, background, {{2, 17, kWidth, 105}}));

    kvEngine_Free(engine);
    EXPECT_EQ(D3D9_DriverState, 0);
}

}  // namespace
