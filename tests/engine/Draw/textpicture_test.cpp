// A picture read from a BMP file and a line of text drawn into one target, as a
// screen is put together: each lands where it was placed and leaves the rest alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/paths.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_file.h"
#include "engine/Bitmap/kvfont.h"
#include "engine/Bitmap/pixelformat.h"
#include "platform/gdi/gdi.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/testengine.h"
#include "tests/support/tempfolder.h"

namespace fs = std::filesystem;

namespace {

using testsupport::Filled;
using testsupport::Rgb;
using testsupport::RgbPixels;

constexpr int kPicW = 7, kPicH = 5;  // odd width: BMP rows carry padding
constexpr Rgb kColours[] = {{255, 0, 0}, {0, 160, 0}, {0, 0, 255}, {200, 200, 40}};

// Different in every row and column, so a flipped or shifted picture shows.
Rgb PicturePixel(int x, int y) { return kColours[(x + 2 * y + (x == 0 && y == 0 ? 1 : 0)) % 4]; }

void Put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// A bottom-up BMP of the picture: 8 bits with a four-colour table, or 24 bits.
std::string PictureBmp(int bits) {
    const std::uint32_t bytesPerPixel = static_cast<std::uint32_t>(bits / 8);
    const std::uint32_t rowBytes = (bytesPerPixel * kPicW + 3) & ~3u;
    const std::uint32_t table = bits == 8 ? 4 * 4 : 0;
    const std::uint32_t offset = 14 + 40 + table;
    std::string out = "BM";
    Put32(out, offset + rowBytes * kPicH);
    Put32(out, 0);
    Put32(out, offset);
    Put32(out, 40);
    Put32(out, kPicW);
    Put32(out, kPicH);
    Put16(out, 1);
    Put16(out, static_cast<std::uint32_t>(bits));
    Put32(out, 0);
    Put32(out, rowBytes * kPicH);
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, bits == 8 ? 4 : 0);
    Put32(out, 0);
    if (bits == 8)
        for (const Rgb& c : kColours) out += {static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r), 0};
    for (int y = kPicH - 1; y >= 0; --y) {
        std::string row;
        for (int x = 0; x < kPicW; ++x) {
            const Rgb c = PicturePixel(x, y);
            if (bits == 8) {
                for (int i = 0; i < 4; ++i)
                    if (kColours[i] == c) row.push_back(static_cast<char>(i));
            } else {
                row += {static_cast<char>(c.b), static_cast<char>(c.g), static_cast<char>(c.r)};
            }
        }
        row.resize(rowBytes, '\0');
        out += row;
    }
    return out;
}

constexpr int kTargetW = 128, kTargetH = 48;
constexpr Rgb kBackground{10, 20, 30};
constexpr Rgb kInk{250, 120, 60};
constexpr Rgb kSheetKey{0, 0, 0};
constexpr int kTextHeight = 16;
constexpr const char* kText = "HELL 10";  // no descenders: all ink sits above the baseline

class TextPictureTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine_.ok());
        for (const fs::path& f : GetSearchFolders()) savedSearch_.push_back(f.string());
        savedBase_ = GetBaseFolder();
        ASSERT_TRUE(SetSearchFolders({dir_.path().string()}));
        ASSERT_TRUE(SetBaseFolder(dir_.path().string()));
        live_ = kvBitmap_LiveCount();
    }
    void TearDown() override {
        kvFont_Destroy(&font_);
        kvBitmap_Destroy(&picture_);
        kvBitmap_Destroy(&target_);
        EXPECT_EQ(kvBitmap_LiveCount(), live_) << "bitmaps leaked";
        SetSearchFolders(savedSearch_);
        if (!savedBase_.empty()) SetBaseFolder(savedBase_.string());
    }

    // Reads the picture file, places it at (px, py) and draws the text at (tx, ty),
    // the picture first or last.
    void Compose(int px, int py, int tx, int ty, bool pictureLast) {
        testfiles::WriteFile(dir_ / "gfx/picture.bmp", PictureBmp(GetParam()));
        picture_ = kvBitmap_CreateFromFileName(nullptr, "gfx\\picture.bmp", 0);
        ASSERT_NE(picture_, nullptr);
        ASSERT_EQ(kvBitmap_Width(picture_), kPicW);
        ASSERT_EQ(kvBitmap_Height(picture_), kPicH);
        target_ = Filled(kTargetW, kTargetH, kBackground);
        ASSERT_NE(target_, nullptr);
        if (!pictureLast) {
            ASSERT_TRUE(kvBitmap_BlitRect(picture_, 0, 0, target_, px, py, kPicW, kPicH));
        }

        // Plain 1-bit glyphs: every ink pixel is exactly the text colour.
        font_ = kvFont_Create(engine_.get(), "Arial", kTextHeight, FW_NORMAL, 0);
        ASSERT_NE(font_, nullptr);
        ASSERT_EQ(kvFont_AddCharacters(font_, 32, 126), 1);
        textWidth_ = kvFont_GetStringPixelWidth(font_, kText);
        ASSERT_GT(textWidth_, 20);
        ASSERT_LT(tx + textWidth_, kTargetW) << "the text must fit for this test";
        const kvRect area{tx, kTargetW, ty, kTargetH};
        kvFont_DrawTextToBitmap(font_, kText, &area, static_cast<float>(kInk.r), static_cast<float>(kInk.g),
                                static_cast<float>(kInk.b), 255, 0, nullptr, target_);
        if (pictureLast) {
            ASSERT_TRUE(kvBitmap_BlitRect(picture_, 0, 0, target_, px, py, kPicW, kPicH));
        }
        pixels_ = RgbPixels(target_);
        // Where each glyph's box was copied, as the drawing places it on the line.
        boxes_.assign(static_cast<std::size_t>(kTargetW * kTargetH), false);
        std::int32_t pen = 0;
        for (const char* c = kText; *c; ++c) {
            const kvFont_Glyph& g = font_->Glyphs[static_cast<unsigned char>(*c)];
            ASSERT_NE(g.Sheet, nullptr) << *c;
            const std::int32_t dx = tx + pen + g.OriginX, dy = ty + kTextHeight - g.OriginY;
            pen += g.Advance;
            for (std::int32_t y = dy; y < dy + g.Y1 - g.Y0; ++y)
                for (std::int32_t x = dx; x < dx + g.X1 - g.X0; ++x)
                    if (x >= 0 && y >= 0 && x < kTargetW && y < kTargetH)
                        boxes_[static_cast<std::size_t>(y * kTargetW + x)] = true;
        }
        ASSERT_EQ(pixels_.size(), static_cast<std::size_t>(kTargetW * kTargetH));
    }

    Rgb At(int x, int y) const { return pixels_[static_cast<std::size_t>(y * kTargetW + x)]; }
    bool InGlyphBox(int x, int y) const { return boxes_[static_cast<std::size_t>(y * kTargetW + x)]; }

    testsupport::TestEngine engine_;
    testfiles::TempFolder dir_;
    std::vector<std::string> savedSearch_;
    fs::path savedBase_;
    std::int32_t live_ = 0;
    kvFont* font_ = nullptr;
    kvBitmap* picture_ = nullptr;
    kvBitmap* target_ = nullptr;
    std::int32_t textWidth_ = 0;
    std::vector<Rgb> pixels_;
    std::vector<bool> boxes_;
};

TEST_P(TextPictureTest, PictureAndTextLandWhereTheyArePlaced) {
    const int px = 5, py = 3, tx = 30, ty = 14;
    Compose(px, py, tx, ty, false);
    int ink = 0;
    for (int y = 0; y < kTargetH; ++y)
        for (int x = 0; x < kTargetW; ++x) {
            const Rgb p = At(x, y);
            if (x >= px && x < px + kPicW && y >= py && y < py + kPicH) {
                ASSERT_EQ(p, PicturePixel(x - px, y - py))
                    << "picture pixel " << x - px << "," << y - py << " got " << p.r << " " << p.g << " " << p.b;
            } else if (InGlyphBox(x, y)) {
                // The sheet is copied box by box; its transparent pixels arrive as the key colour.
                ASSERT_TRUE(p == kInk || p == kSheetKey)
                    << "in a glyph box at " << x << "," << y << ": " << p.r << " " << p.g << " " << p.b;
                if (p == kInk) {
                    ++ink;
                    // A glyph may lean a pixel past its advance, never above the line or below the baseline.
                    ASSERT_TRUE(x >= tx - 1 && x <= tx + textWidth_ && y >= ty && y < ty + kTextHeight)
                        << "ink outside the text rectangle at " << x << "," << y;
                }
            } else {
                ASSERT_EQ(p, kBackground) << "touched outside picture and text at " << x << "," << y;
            }
        }
    // Seven upright strokes of about a dozen pixels each at least.
    EXPECT_GT(ink, 80);
}

// The later copy wins: a picture put over the text hides exactly its own rectangle of it.
TEST_P(TextPictureTest, PictureCopiedOverTheTextCoversItWhole) {
    const int px = 1, py = 6, tx = 0, ty = 0;
    Compose(px, py, tx, ty, true);
    int inkBeside = 0;
    for (int y = 0; y < kTargetH; ++y)
        for (int x = 0; x < kTargetW; ++x) {
            const Rgb p = At(x, y);
            if (x >= px && x < px + kPicW && y >= py && y < py + kPicH) {
                ASSERT_EQ(p, PicturePixel(x - px, y - py)) << "at " << x << "," << y;
            } else if (p == kInk) {
                ++inkBeside;
            } else if (!InGlyphBox(x, y)) {
                ASSERT_EQ(p, kBackground) << "at " << x << "," << y;
            }
        }
    EXPECT_GT(inkBeside, 80) << "the rest of the line stays drawn";
}

INSTANTIATE_TEST_SUITE_P(Bmp, TextPictureTest, ::testing::Values(8, 24),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "Bits" + std::to_string(info.param);
                         });

}  // namespace
