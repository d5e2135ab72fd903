// The engine's built-in font sheet, its text queue and the statistics lines, over a
// recording driver whose decal word the tests watch.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Driver/dx9system.h"
#include "engine/Engine/bitmaplist.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/fontsheet.h"
#include "engine/World/world.h"
#include "tests/support/engineerrors.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingdriver.h"
#include "tests/support/testengine.h"

namespace {

using testsupport::EngineErrors;
using testsupport::RecordingDriver;
using testsupport::TestEngine;

struct Decal {
    DRV_THandle* texture;
    std::int32_t rect[4];  // as handed over: left, top, right, bottom
    std::int32_t x, y;
};

// DecalWord is a free function with no fixture to reach, so it records into file-level state. A
// test that looks at the decals has to start with this list cleared, or it counts those of an
// earlier test.
std::vector<Decal> g_decals;
int g_refuseFirst = 0;  // decals refused before the word answers success
bool g_refuseAll = false;

// Stands in for the driver's decal drawing. The call is recorded before it is refused, so refused
// decals count towards g_decals.size() as well.
std::int32_t DecalWord(DRV_THandle* texture, const void* sourceRect, std::int32_t x, std::int32_t y) {
    Decal decal{texture, {}, x, y};
    // The rectangle arrives as an untyped pointer. Its four 32-bit values are copied here, so the
    // record does not depend on how long the caller keeps them.
    std::memcpy(decal.rect, sourceRect, sizeof(decal.rect));
    g_decals.push_back(decal);
    if (g_refuseAll) return 0;
    if (g_refuseFirst > 0) {
        --g_refuseFirst;
        return 0;
    }
    return 1;
}

bool TextBeginWord(std::int32_t, std::int32_t, std::int32_t) { return true; }
std::int32_t TextEndWord() { return 1; }

// The decal a character of code c at pen position (x, y) must become.
Decal CellDecal(DRV_THandle* texture, int code, int x, int y) {
    // Code 'A' (65) has its cell at 8 * 65 = 520, so the rectangle is (520, 0, 527, 14). Codes
    // from 128 up share the cell at 0.
    const int cx = code < 128 ? 8 * code : 0;
    return {texture, {cx, 0, cx + 7, 14}, x, y};
}

::testing::AssertionResult SameDecal(const Decal& actual, const Decal& expected) {
    // The texture is compared by handle, not by content. The rectangle is four plain integers
    // without padding, so comparing its bytes is exact.
    if (actual.texture == expected.texture && std::memcmp(actual.rect, expected.rect, sizeof(actual.rect)) == 0 &&
        actual.x == expected.x && actual.y == expected.y)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "rect (" << actual.rect[0] << ", " << actual.rect[1] << ", "
                                         << actual.rect[2] << ", " << actual.rect[3] << ") at (" << actual.x << ", "
                                         << actual.y << "), expected rect (" << expected.rect[0] << ", "
                                         << expected.rect[1] << ", " << expected.rect[2] << ", " << expected.rect[3]
                                         << ") at (" << expected.x << ", " << expected.y << ")"
                                         << (actual.texture == expected.texture ? "" : ", other texture");
}

// Copies the texts out, so the result stays valid after a draw has emptied the queue.
std::vector<std::string> QueuedTexts(kvEngine* engine) {
    std::vector<std::string> out;
    for (int i = 0; i < engine->TextLineCount; ++i) out.emplace_back(engine->TextLines[static_cast<std::size_t>(i)].Text);
    return out;
}

class EngineTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_decals.clear();
        g_refuseFirst = 0;
        g_refuseAll = false;
        // Taken before the engine exists, so that the count after its release can be compared with
        // it.
        live_ = kvBitmap_LiveCount();
        engine_.emplace(&driver_);
        ASSERT_TRUE(engine_->ok());
        driver_.DrawDecal = DecalWord;
        // The engine made by TestEngine has no font sheet yet; it is loaded here, and with it the
        // sheet enters the engine's bitmap list.
        ASSERT_TRUE(InitFonts(E()));
        ASSERT_NE(E()->FontSheet, nullptr);
    }
    void TearDown() override {
        // The order matters: the fonts go while the engine and its list are still there, then the
        // driver must hold no handle, and only after the engine's release is the record count
        // compared. A test that has already shut the fonts down passes too, because a second
        // shutdown succeeds.
        EXPECT_TRUE(kvEngine_ShutdownFonts(E()));
        EXPECT_EQ(driver_.LiveHandles(), 0) << "the sheet's texture outlived it";
        engine_.reset();
        EXPECT_EQ(kvBitmap_LiveCount(), live_) << "bitmap records leaked";
    }
    kvEngine* E() { return engine_->get(); }
    // The sheet on the driver, as the frame start's attach puts it there.
    DRV_THandle* AttachSheet() {
        // A test that compares decal textures calls this before drawing, since it needs the handle
        // the sheet gets from being attached.
        EXPECT_EQ(BitmapList_AttachAll(E()->Bitmaps, &driver_, 1.0f), 1);
        DRV_THandle* handle = kvBitmap_GetTHandle(E()->FontSheet);
        EXPECT_NE(handle, nullptr);
        return handle;
    }

    testfiles::LogFolder logs_;
    RecordingDriver driver_;  // outlives the engine, whose list detaches on release
    // Optional, so that SetUp can build it after taking the live count and TearDown can release it
    // before the last check.
    std::optional<TestEngine> engine_;
    std::int32_t live_ = 0;
};

// --- the sheet and its cells

TEST_F(EngineTextTest, TheSheetIsKeyedOnIndexZeroAndListedAsA2DSurface) {
    kvBitmap* sheet = E()->FontSheet;
    EXPECT_EQ(sheet->Info.Width, 1024);
    EXPECT_EQ(sheet->Info.Height, 14);
    EXPECT_EQ(sheet->Info.Format, kvPixelFormat_Pal8);
    EXPECT_EQ(sheet->Info.HasColorKey, 1);
    EXPECT_EQ(sheet->Info.ColorKey, 0u);
    EXPECT_TRUE(BitmapList_Has(E()->Bitmaps, sheet));
    // Flag 1 marks the 2D surface here; a sheet that drawing has to add back to the list gets 2
    // instead.
    EXPECT_EQ(sheet->DriverFlags, 1u);
    EXPECT_EQ(E()->BitmapsChanged, 1);
    for (int code = 0; code < 256; ++code) {
        // A cell keeps its x offset in the upper 16 bits and 0 in the lower ones: 'A' gives 520 <<
        // 16. Codes from 128 up hold 0, which is the cell of code 0.
        const std::int32_t expected = code < 128 ? (8 * code) << 16 : 0;
        EXPECT_EQ(E()->FontCells[code], expected) << code;
    }
}

TEST_F(EngineTextTest, ShuttingTheFontsDownReleasesTheSheetOnceAndMarksTheBitmapsChanged) {
    kvBitmap* sheet = E()->FontSheet;
    // Loading the sheet has left the flag at 1. Without this reset the check below would pass even
    // if the shutdown did not set it.
    E()->BitmapsChanged = 0;
    ASSERT_TRUE(kvEngine_ShutdownFonts(E()));
    EXPECT_EQ(E()->FontSheet, nullptr);
    EXPECT_FALSE(BitmapList_Has(E()->Bitmaps, sheet));
    EXPECT_EQ(E()->BitmapsChanged, 1);
    // The engine still exists here, so the sheet was the only bitmap record added since the count
    // was taken.
    EXPECT_EQ(kvBitmap_LiveCount(), live_);
    EXPECT_TRUE(kvEngine_ShutdownFonts(E()));  // nothing left to release
}

TEST_F(EngineTextTest, ShuttingDownWithoutABitmapListFailsAndKeepsTheSheet) {
    EngineErrors errors;
    // The list is put aside and handed back at the end, because TearDown expects its own shutdown
    // of the fonts to succeed.
    BitmapList* list = E()->Bitmaps;
    E()->Bitmaps = nullptr;
    EXPECT_FALSE(kvEngine_ShutdownFonts(E()));
    EXPECT_TRUE(errors.Has("kvEngine_ShutdownFonts:  kvEngine_RemoveBitmap failed."));
    // The sheet stays with the engine after the failure, so the shutdown can be repeated once the
    // list is back.
    EXPECT_NE(E()->FontSheet, nullptr);
    E()->Bitmaps = list;
}

// --- the queue

struct QueueCase {
    const char* name;
    std::string text;
    bool queued;
};

TEST_F(EngineTextTest, ALineOfAtMostEightyCharactersIsQueued) {
    // The limit is tested from both sides: 80 characters pass and 81 do not. An empty text is
    // accepted and takes up a line like the others.
    const QueueCase cases[] = {
        {"empty", "", true},
        {"80", std::string(80, 'x'), true},
        {"81", std::string(81, 'x'), false},
        {"beyond the format buffer", std::string(1500, 'x'), false},
    };
    for (const QueueCase& c : cases) {
        E()->TextLineCount = 0;
        EXPECT_EQ(kvEngine_QueueText(E(), 3, 4, "%s", c.text.c_str()), c.queued) << c.name;
        ASSERT_EQ(E()->TextLineCount, c.queued ? 1 : 0) << c.name;
        if (c.queued) {
            EXPECT_EQ(std::string(E()->TextLines[0].Text), c.text) << c.name;
            EXPECT_EQ(E()->TextLines[0].X, 3);
            EXPECT_EQ(E()->TextLines[0].Y, 4);
        }
    }
}

TEST_F(EngineTextTest, TheFormatIsFilledBeforeTheLengthIsChecked) {
    EXPECT_TRUE(kvEngine_QueueText(E(), 0, 0, "%d/%s", 12, "ab"));
    EXPECT_EQ(QueuedTexts(E()), std::vector<std::string>{"12/ab"});
    // A short format whose result is long is refused.
    EXPECT_FALSE(kvEngine_QueueText(E(), 0, 0, "%81d", 1));
    // The refused text took no slot; the one line is still "12/ab".
    EXPECT_EQ(E()->TextLineCount, 1);
}

TEST_F(EngineTextTest, TheTwentyFirstLineOfAFrameIsRefused) {
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(kvEngine_QueueText(E(), 0, i, "line %d", i)) << i;
    EXPECT_FALSE(kvEngine_QueueText(E(), 0, 20, "line 20"));
    EXPECT_EQ(E()->TextLineCount, 20);
    EXPECT_EQ(std::string(E()->TextLines[19].Text), "line 19");
    DrawFontBuffer(E());
    EXPECT_TRUE(kvEngine_QueueText(E(), 0, 0, "next frame"));  // drawing emptied the queue
}

// --- drawing

TEST_F(EngineTextTest, EachCharacterBecomesOneDecalOfItsCellEightPixelsOn) {
    DRV_THandle* sheet = AttachSheet();
    // The pen moves on 8 pixels per character, so these three land at x 30, 38 and 46. The space
    // gets a decal of its own although its cell is blank.
    ASSERT_TRUE(kvEngine_QueueText(E(), 30, 40, "A~ "));
    // A line may start left of the screen; the negative x reaches the driver unchanged.
    ASSERT_TRUE(kvEngine_QueueText(E(), -5, 7, "\x7f"));
    DrawFontBuffer(E());
    ASSERT_EQ(g_decals.size(), 4u);
    EXPECT_TRUE(SameDecal(g_decals[0], CellDecal(sheet, 'A', 30, 40)));
    EXPECT_TRUE(SameDecal(g_decals[1], CellDecal(sheet, '~', 38, 40)));
    EXPECT_TRUE(SameDecal(g_decals[2], CellDecal(sheet, ' ', 46, 40)));
    EXPECT_TRUE(SameDecal(g_decals[3], CellDecal(sheet, 127, -5, 7)));
    EXPECT_EQ(E()->TextLineCount, 0);
}

TEST_F(EngineTextTest, ACodeAboveOneHundredTwentySevenDrawsTheCellOfCodeZero) {
    DRV_THandle* sheet = AttachSheet();
    // Where plain char is signed these two bytes are -128 and -1, so they have to be read as
    // unsigned before they can index the 256 cells.
    ASSERT_TRUE(kvEngine_QueueText(E(), 0, 0, "a\x80\xff"));
    DrawFontBuffer(E());
    ASSERT_EQ(g_decals.size(), 3u);
    EXPECT_TRUE(SameDecal(g_decals[1], Decal{sheet, {0, 0, 7, 14}, 8, 0}));
    EXPECT_TRUE(SameDecal(g_decals[2], Decal{sheet, {0, 0, 7, 14}, 16, 0}));
}

TEST_F(EngineTextTest, AnEmptyQueueDrawsNothing) {
    DrawFontBuffer(E());
    EXPECT_TRUE(g_decals.empty());
}

TEST_F(EngineTextTest, ASheetMissingFromTheListIsAddedBackAsA3DTexture) {
    kvBitmap* sheet = E()->FontSheet;
    // The sheet is taken out behind the engine's back, and AttachSheet is not called. Drawing has
    // to notice this and list the sheet again before it hands over the first decal.
    BitmapList_Remove(E()->Bitmaps, sheet);
    E()->BitmapsChanged = 0;
    // Two characters are the least that can show whether the sheet is added again for the second
    // one.
    ASSERT_TRUE(kvEngine_QueueText(E(), 0, 0, "ab"));
    DrawFontBuffer(E());
    EXPECT_EQ(g_decals.size(), 2u);
    EXPECT_TRUE(BitmapList_Has(E()->Bitmaps, sheet));
    EXPECT_EQ(E()->Bitmaps->References, 1);  // added once, not once per character
    EXPECT_EQ(sheet->DriverFlags, 2u);
    EXPECT_EQ(E()->BitmapsChanged, 1);
}

TEST_F(EngineTextTest, ARefusedDecalIsReportedAndTheFailureLineDrawnAtTenFifty) {
    DRV_THandle* sheet = AttachSheet();
    EngineErrors errors;
    // Only the "x" of "xyz" is refused. The "y" and "z" never reach the driver, because a line
    // ends at its first refused character.
    g_refuseFirst = 1;
    ASSERT_TRUE(kvEngine_QueueText(E(), 100, 5, "xyz"));
    ASSERT_TRUE(kvEngine_QueueText(E(), 100, 25, "ok"));
    DrawFontBuffer(E());
    EXPECT_TRUE(errors.Has("kvEngine_DrawBitmap : DrawDecal failed"));
    EXPECT_TRUE(errors.Has("DrawFontBuffer : Could not draw font...\n"));
    // The refused line stops; the next line and the failure line are drawn in the same pass.
    const std::string failure = "Could not draw font...\n";
    // One refused "x", two for "ok" and 23 for the failure text make 26. The newline at the end of
    // that text counts too: it is drawn as the cell of code 10, not treated as a line break.
    ASSERT_EQ(g_decals.size(), 1 + 2 + failure.size());
    EXPECT_TRUE(SameDecal(g_decals[1], CellDecal(sheet, 'o', 100, 25)));
    for (std::size_t i = 0; i < failure.size(); ++i)
        EXPECT_TRUE(SameDecal(g_decals[3 + i], CellDecal(sheet, failure[i], 10 + 8 * static_cast<int>(i), 50))) << i;
    // The failure line joined the queue while it was being drawn, and it is emptied together with
    // the rest.
    EXPECT_EQ(E()->TextLineCount, 0);
}

TEST_F(EngineTextTest, ADriverRefusingEveryDecalQueuesTheFailureLineOnce) {
    AttachSheet();
    EngineErrors errors;
    g_refuseAll = true;
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(kvEngine_QueueText(E(), 0, 10 * i, "line"));
    // The first refusal queues the failure line as the fourth line. That line is refused as well,
    // but it is not queued again, so the pass comes to an end.
    DrawFontBuffer(E());
    // One refused character per line, the failure line included.
    ASSERT_EQ(g_decals.size(), 4u);
    EXPECT_EQ(g_decals[3].x, 10);
    EXPECT_EQ(g_decals[3].y, 50);
    EXPECT_EQ(E()->TextLineCount, 0);
    // Each of the four refusals is reported twice, once by kvEngine_DrawBitmap and once by
    // DrawFontBuffer.
    EXPECT_EQ(errors.Count(), 8);
}

TEST(EngineTextWithoutSheetTest, QueuedLinesAreDroppedWithoutDrawing) {
    // Built without the fixture, whose SetUp would load a sheet. For the same reason the decal
    // list has to be cleared by hand below.
    RecordingDriver driver;
    TestEngine engine(&driver);
    ASSERT_TRUE(engine.ok());
    g_decals.clear();
    driver.DrawDecal = DecalWord;
    ASSERT_TRUE(kvEngine_QueueText(engine.get(), 0, 0, "text"));
    DrawFontBuffer(engine.get());
    EXPECT_TRUE(g_decals.empty());
    EXPECT_EQ(engine->TextLineCount, 0);
    // With no sheet to release, the shutdown still counts as a success.
    EXPECT_TRUE(kvEngine_ShutdownFonts(engine.get()));
}

// --- start-up failures

struct InitFailureCase {
    const char* name;
    std::vector<std::uint8_t> image;
    // An empty vector may or may not return a null data pointer, so the null image has a flag of
    // its own. It is passed with a size of 100, so that the pointer alone is at fault.
    bool nullImage;
    bool withList;
    const char* message;
};

TEST(InitFontsTest, EachFailingStepIsReportedAndLeavesNoSheet) {
    testfiles::LogFolder logs;
    const std::span<const std::uint8_t> good = Engine_FontSheetImage();
    // Half of the 15414 bytes is 7707. That keeps the headers and the palette, which end at byte
    // 1078, and breaks off inside the pixels.
    std::vector<std::uint8_t> cut(good.begin(), good.begin() + good.size() / 2);
    const InitFailureCase cases[] = {
        {"no image", {}, true, true, "InitFonts : kvVFile_OpenNewSystem Memory fontbmp failed."},
        {"not a bitmap", {'n', 'o', 'p', 'e', 0, 0, 0, 0}, false, true, "InitFonts : kvBitmap_CreateFromFile failed."},
        {"cut short", cut, false, true, "InitFonts : kvBitmap_CreateFromFile failed."},
        {"no bitmap list", {good.begin(), good.end()}, false, false, "InitFonts : kvEngine_AddBitmap failed."},
    };
    const std::int32_t live = kvBitmap_LiveCount();
    for (const InitFailureCase& c : cases) {
        TestEngine engine;
        ASSERT_TRUE(engine.ok());
        // Kept so that the engine has its list again before it is released at the end of the pass.
        BitmapList* list = engine->Bitmaps;
        if (!c.withList) engine->Bitmaps = nullptr;
        // A new recorder for each case keeps a message from an earlier case from satisfying this
        // one.
        EngineErrors errors;
        EXPECT_FALSE(InitFontsFromImage(engine.get(), c.nullImage ? nullptr : c.image.data(),
                                        c.nullImage ? 100 : c.image.size()))
            << c.name;
        EXPECT_TRUE(errors.Has(c.message)) << c.name;
        EXPECT_EQ(engine->FontSheet, nullptr) << c.name;
        // Counted while the engine is still alive. In the case without a list the bitmap has been
        // created before the step that fails, so that failure path must release it.
        EXPECT_EQ(kvBitmap_LiveCount(), live) << c.name;
        engine->Bitmaps = list;
    }
}

TEST(InitFontsTest, AnEngineKeepsItsSheetFromCreationToRelease) {
    testfiles::LogFolder logs;
    const std::int32_t live = kvBitmap_LiveCount();
    kvEngine* engine = kvEngine_Create(nullptr, "KELVARA", ".\\", kvEngine_Version);
    ASSERT_NE(engine, nullptr);
    // No call to InitFonts is needed here: creating the engine loads the sheet, and freeing it
    // releases the sheet.
    ASSERT_NE(engine->FontSheet, nullptr);
    EXPECT_TRUE(BitmapList_Has(engine->Bitmaps, engine->FontSheet));
    EXPECT_EQ(engine->FontCells['A'], (8 * 'A') << 16);
    kvEngine_Free(engine);
    EXPECT_EQ(kvBitmap_LiveCount(), live);
}

// --- the generated sheet itself

class FontSheetImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        image_ = Engine_FontSheetImage();
        // The 14-byte file header and the 40-byte info header make 54 bytes. The signature bytes
        // are read without a range check and rely on this.
        ASSERT_GE(image_.size(), 54u);
    }
    // Reads a little-endian value; the bytes 00 04 00 00 give 1024. Past the end it returns all
    // ones, which makes a comparison fail instead of reading outside the image. The top byte is
    // widened first because shifting a promoted int by 24 could reach its sign bit.
    std::uint32_t U32(std::size_t at) const {
        return at + 4 <= image_.size() ? image_[at] | image_[at + 1] << 8 | image_[at + 2] << 16 |
                                             std::uint32_t(image_[at + 3]) << 24
                                       : 0xFFFFFFFFu;
    }
    std::uint32_t U16(std::size_t at) const { return at + 2 <= image_.size() ? image_[at] | image_[at + 1] << 8 : 0xFFFFu; }
    // Palette index of a sheet pixel, rows counted from the top.
    int Pixel(int x, int y) const {
        // The rows are stored bottom-up, so row 0 is the last one in the file. Pixel (520, 10) is
        // at 1078 + 3 * 1024 + 520 = 4670. A row of 1024 bytes is a multiple of four and needs no
        // padding.
        const std::size_t at = U32(10) + static_cast<std::size_t>(13 - y) * 1024 + static_cast<std::size_t>(x);
        return at < image_.size() ? image_[at] : -1;
    }
    // Valid for codes below 128 only, since 8 * 128 is already past the row's end. A pixel outside
    // the image reads as -1 and counts as ink, so a short image cannot pass for a blank one.
    int InkIn(int code, int firstRow = 0, int lastRow = 13) const {
        int ink = 0;
        for (int y = firstRow; y <= lastRow; ++y)
            for (int x = 8 * code; x < 8 * code + 8; ++x) ink += Pixel(x, y) != 0;
        return ink;
    }
    std::span<const std::uint8_t> image_;
};

TEST_F(FontSheetImageTest, IsAn8BitPalettisedBmpOf1024By14) {
    EXPECT_EQ(image_[0], 'B');
    EXPECT_EQ(image_[1], 'M');
    EXPECT_EQ(U32(2), image_.size());
    EXPECT_EQ(U32(18), 1024u);  // width
    EXPECT_EQ(U32(22), 14u);    // height, bottom-up
    EXPECT_EQ(U16(28), 8u);     // bits per pixel
    EXPECT_EQ(U32(30), 0u);     // uncompressed
    EXPECT_EQ(U32(10), 14u + 40u + 256u * 4u);
    EXPECT_EQ(image_.size(), U32(10) + 1024u * 14u);
    EXPECT_EQ(U32(54 + 0), 0u);           // index 0: the keyed background
    // The mask drops the fourth byte of the palette entry, which is not part of the colour.
    EXPECT_EQ(U32(54 + 4) & 0xFFFFFFu, 0xFFFFFFu);  // index 1: white ink
}

TEST_F(FontSheetImageTest, GlyphAHasWhiteInkInsideItsCellStandingOnTheBaseline) {
    // Ink is counted separately in columns 520 to 523 and 524 to 527, so a glyph pushed to one
    // side of its cell fails.
    int left = 0, right = 0;
    for (int y = 0; y < 14; ++y) {
        for (int x = 8 * 'A'; x < 8 * 'A' + 8; ++x) {
            const int index = Pixel(x, y);
            if (index == 0) continue;
            EXPECT_EQ(U32(54 + 4 * static_cast<std::uint32_t>(index)) & 0xFFFFFFu, 0xFFFFFFu) << x << "," << y;
            (x < 8 * 'A' + 4 ? left : right) += 1;
        }
    }
    // Centred in the cell, from the capital height down to the baseline and not below it.
    EXPECT_GT(left, 4);
    EXPECT_GT(right, 4);
    EXPECT_GT(InkIn('A', 10, 10), 0);
    EXPECT_EQ(InkIn('A', 11, 13), 0);
    EXPECT_EQ(InkIn('A', 0, 1), 0);
}

TEST_F(FontSheetImageTest, SpaceControlCodesAndDeleteAreBlankAndEveryTopRowIsEmpty) {
    // The blank cell of code 0 matters beyond the control codes: every code above 127 is drawn
    // with it and so shows nothing.
    for (int code = 0; code <= 32; ++code) EXPECT_EQ(InkIn(code), 0) << code;
    EXPECT_EQ(InkIn(127), 0);
    // A drawn cell is one row taller than the sheet and wraps back to its top row.
    for (int code = 0; code < 128; ++code) EXPECT_EQ(InkIn(code, 0, 0), 0) << code;
    for (int code : {'g', 'j', 'p', 'q', 'y'}) EXPECT_GT(InkIn(code, 11, 13), 0) << char(code);  // descenders
    for (int code = 33; code < 127; ++code) EXPECT_GT(InkIn(code), 0) << char(code);
}

// --- the statistics lines

class EngineStatisticsTest : public EngineTextTest {
protected:
    void SetUp() override {
        EngineTextTest::SetUp();
        E()->StatisticsEnabled = 1;
        E()->TextLineCount = 0;
        // Every counter gets its own value, so a number in a line tells which counter it came
        // from. The driver's 777 stands out from all of them.
        for (int i = 0; i < 10; ++i) E()->Statistics[i] = 10 + i;
        driver_.NumRenderedPolys = 777;
    }
    std::int32_t cache_[5] = {1, 22, 333, 4444, 5};
};

TEST_F(EngineStatisticsTest, TheLinesCarryTheCountersAtTheirRows) {
    driver_.CacheInfo = cache_;
    Engine_QueueStatisticsLines(E());
    // The third polygon number is the driver's 777, not the 12 that SetUp stored. The lines do not
    // follow the order of the counters: mirrors use index 4, actors 5 and models 3.
    const std::vector<std::string> expected = {
        "Polys  :   10/  11/ 777", "Mirrors:  14", "Cache:     1/  22/ 333/4444/   5", "Actors :  15, Models:  13",
        "DLights:  16",          "Fog    :  17", "LMap1  :  18, LMap2  :  19",
    };
    EXPECT_EQ(QueuedTexts(E()), expected);
    // The rows are 15 pixels apart, from 17 to 17 + 6 * 15 = 107.
    const int rows[] = {17, 32, 47, 62, 77, 92, 107};
    for (int i = 0; i < E()->TextLineCount; ++i) {
        EXPECT_EQ(E()->TextLines[static_cast<std::size_t>(i)].X, 2) << i;
        EXPECT_EQ(E()->TextLines[static_cast<std::size_t>(i)].Y, rows[i]) << i;
    }
    EXPECT_EQ(E()->Statistics[2], 777);  // the driver's count is kept as the third counter
}

TEST_F(EngineStatisticsTest, ADriverWithoutCacheCountersHasNoCacheLine) {
    Engine_QueueStatisticsLines(E());
    ASSERT_EQ(E()->TextLineCount, 6);
    EXPECT_EQ(E()->TextLines[1].Y, 32);
    // The row at 47 stays empty: the lines after the missing one keep their places instead of
    // moving up.
    EXPECT_EQ(E()->TextLines[2].Y, 62);
}

TEST_F(EngineStatisticsTest, AnAttachedWorldAddsItsCountersAndTheQueryCounters) {
    kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
    ASSERT_NE(world, nullptr);
    E()->AttachedWorlds[0] = world;
    E()->AttachedWorldCount = 1;
    Engine_QueueStatisticsLines(E());
    // Six lines without the cache line, plus two for the world. Their rows carry on the same
    // spacing after 107.
    ASSERT_EQ(E()->TextLineCount, 8);
    EXPECT_EQ(std::string(E()->TextLines[6].Text), "Nodes:   0/  0, Leafs:   0/  0, Userp:   0/  0");
    EXPECT_EQ(E()->TextLines[6].Y, 122);
    EXPECT_EQ(std::string(E()->TextLines[7].Text), "Cast:   0/  0, GetC:   0");
    EXPECT_EQ(E()->TextLines[7].Y, 137);
    // Detached before it is freed, so the engine is not left holding a pointer to a freed world
    // when TearDown releases it.
    E()->AttachedWorldCount = 0;
    E()->AttachedWorlds[0] = nullptr;
    kvWorld_Free(world);
}

TEST_F(EngineStatisticsTest, SwitchedOffNothingIsQueued) {
    kvEngine_EnableStatistics(E(), 0);
    Engine_QueueStatisticsLines(E());
    EXPECT_EQ(E()->TextLineCount, 0);
}

TEST_F(EngineStatisticsTest, TheLinesAreDrawnInTheFrameAfterTheOneThatCountedThem) {
    driver_.BeginScene = TextBeginWord;
    driver_.EndScene = TextEndWord;
    driver_.System = &Kv::DirectX9::GetSystem();
    // The system object is reached through a global accessor, so its state would carry over to
    // later tests; the last line of the test sets it to 0.
    Kv::DirectX9::GetSystem().setState(1);
    E()->NeedsReattach = 0;
    E()->BitmapsChanged = 0;
    AttachSheet();

    ASSERT_TRUE(Engine::beginFrame(E(), nullptr, nullptr, 0.0f));
    ASSERT_TRUE(kvEngine_QueueText(E(), 300, 200, "hud"));
    ASSERT_TRUE(kvEngine_EndFrame(E()));
    // Only the game's line was drawn; the statistics wait for the next frame.
    ASSERT_EQ(g_decals.size(), 3u);
    EXPECT_EQ(g_decals[0].y, 200);
    // Ending the frame draws the queue first and queues the statistics afterwards. The six lines
    // are the set without the cache line.
    ASSERT_EQ(E()->TextLineCount, 6);
    EXPECT_EQ(std::string(E()->TextLines[0].Text), "Polys  :    0/   0/ 777");  // the frame start reset them

    g_decals.clear();
    ASSERT_TRUE(Engine::beginFrame(E(), nullptr, nullptr, 0.0f));
    ASSERT_TRUE(kvEngine_EndFrame(E()));
    ASSERT_FALSE(g_decals.empty());
    EXPECT_EQ(g_decals[0].x, 2);
    EXPECT_EQ(g_decals[0].y, 17);
    // 'P' is code 80, so its cell starts at 640: the first decal is the start of the "Polys" line.
    EXPECT_EQ(g_decals[0].rect[0], 8 * 'P');
    Kv::DirectX9::GetSystem().setState(0);
}

}  // namespace
