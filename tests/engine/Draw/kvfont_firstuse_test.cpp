// Characters left for a font's first use: nothing is made before it, and after it the
// font is the one kvFont_AddCharacters would have made, down to the bytes of its sheets,
// its glyph records and the text it draws, in a bitmap and on the real device.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Bitmap/kvdraw.h"
#include "engine/Bitmap/kvfont.h"
#include "engine/Driver/d3d9driver.h"
#include "engine/Engine/bitmaplist.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "host/configmanager.h"
#include "platform/gdi/gdi.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/driverscene.h"
#include "tests/support/linearscreen.h"
#include "tests/support/logfolder.h"
#include "tests/support/testengine.h"
#include "tests/support/testgenmgr.h"

// Named, so that a unity batch with the other font tests does not mix their helpers.
namespace kvfont_firstuse {

using testsupport::Filled;
using testsupport::Rgb;
using testsupport::RgbPixels;

// The sheets, oldest first: cursor and the 256 x 256 indices of each.
struct SheetState {
    std::int16_t cursorX, cursorY;
    std::vector<std::uint8_t> bytes;
    bool operator==(const SheetState&) const = default;
};

std::vector<SheetState> Sheets(const kvFont* font) {
    std::vector<SheetState> out;
    for (const kvFont_Sheet* s = font->Sheets; s; s = s->Next) {
        SheetState state{s->CursorX, s->CursorY, {}};
        kvBitmap* lock = nullptr;
        if (kvBitmap_LockForReadNative(s->Bitmap, &lock, 0, 0)) {
            const auto* bits = static_cast<const std::uint8_t*>(kvBitmap_GetBits(lock));
            for (std::int32_t y = 0; y < 256; ++y)
                state.bytes.insert(state.bytes.end(), bits + std::size_t(y) * lock->Info.Stride,
                                   bits + std::size_t(y) * lock->Info.Stride + 256);
            kvBitmap_UnLock(lock);
        }
        out.insert(out.begin(), std::move(state));
    }
    return out;
}

int SheetIndex(const kvFont* font, const kvFont_Sheet* sheet) {
    int index = 0, found = -1;
    for (const kvFont_Sheet* s = font->Sheets; s; s = s->Next, ++index)
        if (s == sheet) found = index;
    return found < 0 ? -1 : index - 1 - found;  // counted from the oldest
}

// Every glyph record of a matches b's, sheets compared by their place in the list.
void ExpectSameGlyphs(const kvFont* a, const kvFont* b) {
    for (int c = 0; c < 256; ++c) {
        const kvFont_Glyph& x = a->Glyphs[c];
        const kvFont_Glyph& y = b->Glyphs[c];
        EXPECT_EQ(SheetIndex(a, x.Sheet), SheetIndex(b, y.Sheet)) << c;
        EXPECT_EQ(x.X0, y.X0) << c;
        EXPECT_EQ(x.X1, y.X1) << c;
        EXPECT_EQ(x.Y0, y.Y0) << c;
        EXPECT_EQ(x.Y1, y.Y1) << c;
        EXPECT_EQ(x.OriginX, y.OriginX) << c;
        EXPECT_EQ(x.OriginY, y.OriginY) << c;
        EXPECT_EQ(x.Advance, y.Advance) << c;
    }
}

constexpr const char* kFace = "Arial";
constexpr const char* kText = "Wavy jig, 0123 & quiz!";

class FontFirstUseTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(engine.ok());
        live = kvBitmap_LiveCount();
    }
    void TearDown() override {
        for (kvFont* f : fonts) kvFont_Destroy(&f);
        for (kvBitmap* b : bitmaps) kvBitmap_Destroy(&b);
        EXPECT_EQ(kvBitmap_LiveCount(), live);
    }
    kvFont* Font(std::int32_t height, std::int32_t antialias) {
        kvFont* f = kvFont_Create(engine.get(), kFace, height, FW_NORMAL, antialias);
        fonts.push_back(f);
        return f;
    }
    kvBitmap* Target() {
        bitmaps.push_back(Filled(240, 60, Rgb{20, 40, 60}));
        return bitmaps.back();
    }
    std::int32_t EngineBitmaps() { return engine.get()->Bitmaps->Distinct; }
    std::vector<Rgb> Draw(kvFont* f) {
        kvBitmap* target = Target();
        const kvRect area{4, 236, 6, 56};
        kvFont_DrawTextToBitmap(f, kText, &area, 250, 200, 90, 255, kvFont_WordWrap, nullptr, target);
        return RgbPixels(target);
    }

    testsupport::TestEngine engine;
    std::vector<kvFont*> fonts;
    std::vector<kvBitmap*> bitmaps;
    std::int32_t live = 0;
};

TEST_F(FontFirstUseTest, NothingIsMadeBeforeTheFirstUse) {
    const std::int32_t before = EngineBitmaps();
    kvFont* f = Font(16, 1);
    EXPECT_EQ(kvFont_AddCharactersOnFirstUse(f, 0, 254), 1);
    EXPECT_EQ(f->Sheets, nullptr);
    for (const kvFont_Glyph& g : f->Glyphs) EXPECT_EQ(g.Sheet, nullptr);
    EXPECT_EQ(EngineBitmaps(), before);
    EXPECT_EQ(kvBitmap_LiveCount(), live);
    EXPECT_EQ(kvFont_AddCharactersOnFirstUse(nullptr, 0, 254), 1);
}

// Whatever the first use is, the font is then the eager font of the same face and size.
struct FirstUse {
    const char* name;
    void (*use)(kvFont* font, kvBitmap* target);
};

void PrintTo(const FirstUse& use, std::ostream* out) { *out << use.name; }

class FontFirstUseCaseTest : public FontFirstUseTest, public ::testing::WithParamInterface<FirstUse> {};

TEST_P(FontFirstUseCaseTest, TheFontIsThenTheOneAddedAtOnce) {
    for (std::int32_t antialias : {1, 0}) {
        kvFont* eager = Font(16, antialias);
        kvFont_AddCharacters(eager, 0, 254);
        const std::int32_t withEager = EngineBitmaps();
        kvFont* lazy = Font(16, antialias);
        kvFont_AddCharactersOnFirstUse(lazy, 0, 254);
        GetParam().use(lazy, Target());

        const std::vector<SheetState> sheets = Sheets(lazy);
        ASSERT_EQ(sheets.size(), 2u) << antialias;
        EXPECT_TRUE(sheets == Sheets(eager)) << antialias;
        ExpectSameGlyphs(lazy, eager);
        EXPECT_EQ(EngineBitmaps(), withEager + 2) << "the new sheets are the engine's too";
        for (const kvFont_Sheet* s = lazy->Sheets; s; s = s->Next) EXPECT_EQ(s->Bitmap->RefCount, 2);
        EXPECT_EQ(kvFont_GetStringPixelWidth(lazy, kText), kvFont_GetStringPixelWidth(eager, kText));
        EXPECT_EQ(Draw(lazy), Draw(eager)) << antialias;
        // The range was used up: a second use adds nothing.
        GetParam().use(lazy, Target());
        EXPECT_TRUE(Sheets(lazy) == sheets);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Uses, FontFirstUseCaseTest,
    ::testing::Values(FirstUse{"DrawTextToBitmap",
                               [](kvFont* font, kvBitmap* target) {
                                   const kvRect area{0, 100, 0, 40};
                                   kvFont_DrawTextToBitmap(font, "Ab", &area, 255, 255, 255, 255, 0, nullptr, target);
                               }},
                      FirstUse{"GetStringPixelWidth",
                               [](kvFont* font, kvBitmap*) { EXPECT_GT(kvFont_GetStringPixelWidth(font, "Ab"), 0); }},
                      FirstUse{"AddCharactersOfAnEmptyRange",
                               [](kvFont* font, kvBitmap*) { kvFont_AddCharacters(font, 'z', 'a'); }}),
    [](const ::testing::TestParamInfo<FirstUse>& info) { return std::string(info.param.name); });

// Ranges keep the order they were given in, however they are added: the sheet layout
// depends on it.
TEST_F(FontFirstUseTest, LaterRangesComeAfterThePendingOne) {
    kvFont* eager = Font(24, 1);
    kvFont_AddCharacters(eager, 'a', 'z');
    kvFont_AddCharacters(eager, 'A', 'Z');
    kvFont_AddCharacters(eager, '0', '9');

    kvFont* lazy = Font(24, 1);
    kvFont_AddCharactersOnFirstUse(lazy, 'a', 'z');
    kvFont_AddCharactersOnFirstUse(lazy, 'A', 'Z');  // renders a..z first
    ASSERT_NE(lazy->Glyphs['a'].Sheet, nullptr);
    EXPECT_EQ(lazy->Glyphs['A'].Sheet, nullptr);
    kvFont_AddCharacters(lazy, '0', '9');  // renders A..Z first
    EXPECT_TRUE(Sheets(lazy) == Sheets(eager));
    ExpectSameGlyphs(lazy, eager);
}

// A font destroyed before it is used leaves nothing behind (the fixture checks the count).
TEST_F(FontFirstUseTest, DestroyedUnusedItMakesNoSheets) {
    kvFont* f = kvFont_Create(engine.get(), kFace, 16, FW_NORMAL, 1);
    kvFont_AddCharactersOnFirstUse(f, 0, 254);
    const std::int32_t before = EngineBitmaps();
    kvFont_Destroy(&f);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(EngineBitmaps(), before);
}

// On the real device (headless): text of a bitmap font made from a font whose characters
// waited for it reads back exactly as text of one made from a font added at once.
class FontFirstUseDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string error = screen_.Start(kWidth, kHeight);
        ASSERT_TRUE(error.empty()) << error;
    }
    void TearDown() override {
        for (FONTBITMAP* f : text_) delete f;
        for (kvFont* f : fonts_) kvFont_Destroy(&f);
        screen_.Stop();
    }

    // The frame's pixels of a line drawn with a bitmap font over the font.
    std::vector<std::uint32_t> DrawnLine(kvFont* font) {
        FONTBITMAP* text = MakeFontBitmapWithAlpha(&screen_.gfx, font, 16, nullptr);
        EXPECT_NE(text, nullptr);
        if (!text) return {};
        text_.push_back(text);
        EXPECT_TRUE(text->AttachToEngine());
        const float white[4] = {255, 255, 255, 255};
        screen_.manager->BeginFrame(nullptr, 0);
        EXPECT_EQ(screen_.manager->GetFrameState(), GENMGR_FrameOpen);
        text->Begin(0, nullptr);
        text->DrawText(kText, 20.0f, 30.0f, 1.0f, white);
        text->End();
        screen_.manager->EndFrame();
        return testsupport::ReadFramePixels(0, 0, kWidth, 80);
    }

    static constexpr int kWidth = 640, kHeight = 480;
    testfiles::GameLogFolder logs_;
    testsupport::LinearScreen screen_;
    std::vector<FONTBITMAP*> text_;
    std::vector<kvFont*> fonts_;
};

TEST_F(FontFirstUseDeviceTest, TextDrawsTheSameAsWithCharactersAddedAtOnce) {
    kvFont* eager = kvFont_Create(screen_.manager->GetEngine(), kFace, 16, 255, 0);
    fonts_.push_back(eager);
    kvFont_AddCharacters(eager, 0, 254);
    const std::vector<std::uint32_t> expected = DrawnLine(eager);

    kvFont* lazy = kvFont_Create(screen_.manager->GetEngine(), kFace, 16, 255, 0);
    fonts_.push_back(lazy);
    kvFont_AddCharactersOnFirstUse(lazy, 0, 254);
    const std::vector<std::uint32_t> drawn = DrawnLine(lazy);

    ASSERT_EQ(drawn.size(), std::size_t(kWidth) * 80);
    ASSERT_EQ(expected.size(), drawn.size());
    int lit = 0, differ = 0;
    for (std::size_t i = 0; i < drawn.size(); ++i) {
        lit += (expected[i] & 0xFFFFFF) != 0;
        differ += (expected[i] & 0xFFFFFF) != (drawn[i] & 0xFFFFFF);
    }
    EXPECT_GT(lit, 150) << "the line shows";
    EXPECT_EQ(differ, 0);
}

}  // namespace kvfont_firstuse
