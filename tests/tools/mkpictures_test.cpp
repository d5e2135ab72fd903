/*
 * Checks picture recipes from their text to the pixels a client reads back. Recipes are parsed
 * into pictures, which are written below a temporary folder and opened again by the client's own
 * bitmap loader, or drawn to a canvas in memory and examined there. A table of sample pictures
 * ties the recipe file in the source tree to the names, sizes and formats the client expects, and
 * serves both the direct writer and the installer. The installer is run as a child process, so its
 * tests see what a user would: exit code, error text, manifest and files on disk. The bitmap
 * fixture also compares the count of live bitmaps before and after each of its tests, so a test
 * has to destroy what it opens.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/paths.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_file.h"
#include "engine/Bitmap/palette.h"
#include "tests/support/buildpaths.h"
#include "tests/support/childprocess.h"
#include "tests/support/tempfolder.h"
#include "tests/support/vfiles.h"
#include "tools/mkpictures/picturewriter.h"

namespace fs = std::filesystem;
using picturewriter::Kind;
using picturewriter::Picture;
using picturewriter::RecipeError;
using testfiles::ReadFile;
using testfiles::RunChild;
using testfiles::TempFolder;
using testfiles::WriteFile;

namespace {

// This is the built executable, started as a child process by the installer tests at the end; they
// fail if the tool has not been built.
const std::string kMkinstall = testfiles::BinaryDir() + "/tools/mkinstall";
// Read from the source tree, below the same data folder that the installer test passes as --data,
// so the writer and the installer are checked against one set of recipes.
const std::string kSampleRecipes = testfiles::SourceDir() + "/data/gfx/pictures.txt";

// The channels are ints, so differences can go below zero in near comparisons and a failure
// message prints numbers, not characters.
struct Pixel {
    int r, g, b;
};

// Mip 0 of a bitmap as red, green, blue, read through the client's lock in 32-bit XRGB.
std::vector<Pixel> PixelsOf(kvBitmap* bitmap) {
    // Stays empty if the lock fails. Callers therefore check the size before they index into the
    // result, or use a test that an empty result cannot pass.
    std::vector<Pixel> pixels;
    kvBitmap* lock = nullptr;
    if (!kvBitmap_LockForRead(bitmap, &lock, 0, 0, kvPixelFormat_XRGB32, 0, 0)) return pixels;
    // These bits belong to the lock, not to the bitmap passed in, and the format asked for is the
    // lock's: a palettized or 24-bit bitmap is seen here as four bytes a pixel as well.
    const auto* bits = static_cast<const std::uint8_t*>(kvBitmap_GetBits(lock));
    // Size and stride come from the lock, the surface that the bits describe. Rows are appended
    // top to bottom, so pixel x,y ends up at index y * width + x.
    for (int y = 0; y < lock->Info.Height; ++y)
        for (int x = 0; x < lock->Info.Width; ++x) {
            std::uint32_t value = 0;
            // Stride counts pixels here, not bytes, which is why the factor 4 applies to the whole
            // sum. With a stride of 16, pixel x 1, y 2 starts at byte (2 * 16 + 1) * 4 = 132. The
            // memcpy reads the value without relying on the alignment or type of the buffer.
            std::memcpy(&value, bits + (static_cast<std::size_t>(y) * lock->Info.Stride + x) * 4, 4);
            // Red sits in bits 16 to 23, green in 8 to 15 and blue in 0 to 7; the top byte is
            // dropped. 0x00FF8000 gives 255, 128, 0.
            pixels.push_back({static_cast<int>((value >> 16) & 0xFF), static_cast<int>((value >> 8) & 0xFF),
                              static_cast<int>(value & 0xFF)});
        }
    // The unlock call takes an array of locks, here one long. It has to come after the last read
    // through bits.
    kvBitmap_UnLockArray(&lock, 1);
    return pixels;
}

// Gives up to four bytes from the start of the file, fewer if the file is shorter. Callers cut the
// result to the length of the tag they expect, since a "BM" file goes straight on with other
// header bytes.
std::string TagOf(const fs::path& file) { return ReadFile(file).substr(0, 4); }

// Gives each test an empty folder of its own with a client reading from it, and fails the test if
// the number of live bitmaps has changed by its end. A fatal assertion between opening and
// destroying a bitmap therefore reports a leak as well; the first failure is the one to look at.
class PictureFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // Members are constructed before SetUp runs, so whatever the client folder may have
        // created is already part of this baseline.
        live_ = kvBitmap_LiveCount();
        ASSERT_TRUE(client_.ok());
    }
    // Runs while client_ still exists, as it did when the baseline was taken, so both counts are
    // made under the same conditions.
    void TearDown() override { EXPECT_EQ(kvBitmap_LiveCount(), live_) << "bitmaps leaked"; }

    // Writes the picture below the folder the client reads from.
    void Write(const Picture& picture) {
        // Names may hold folders, as in tex/t.dds. For a plain name the parent is the temporary
        // folder itself, which exists already, and the call does nothing.
        fs::create_directories((dir_ / picture.name).parent_path());
        picturewriter::WritePicture(picture, dir_ / picture.name);
    }

    // Must be declared before client_: members are constructed in this order, and client_ takes
    // the folder's path. Destruction runs the other way, so the client goes before its folder.
    TempFolder dir_;
    testfiles::ClientFolder client_{dir_.path()};
    // The live bitmap count at the start of the test, compared again in TearDown.
    std::int32_t live_ = 0;
};

// Each kind keeps the drawn colours: exact ones in few colours, near ones past 256.
TEST_F(PictureFiles, ShapesReadBackWithTheirColours) {
    // KIND is a placeholder that the loop replaces, while {w} is expanded by the parser, giving
    // flat.10 for the width 10. On this 10x6 picture the percentages of the rect resolve to x 5
    // and height 3.
    const std::string recipe =
        "picture flat.{w} KIND 10x6\n"
        "fill #102030\n"
        "rect 50% 0 5 50% #ff0000\n"      // right half of the top three rows
        "frame 0 3 4 3 1 #00ff00\n"       // 4 x 3 outline, bottom left
        "disc 8 4 0 #0000ff\n";           // a single pixel
    // States the picture independently of the drawing code. The rect, frame and disc do not
    // overlap, so the order of the first three tests does not matter; what they leave over is the
    // fill. The inside of the frame, x 1 and 2 at y 4, falls through to the fill colour too, which
    // shows that the frame is not filled.
    auto expected = [](int x, int y) -> Pixel {
        if (x == 8 && y == 4) return {0, 0, 255};
        if (x >= 5 && y < 3) return {255, 0, 0};
        if (x < 4 && y >= 3 && (x == 0 || x == 3 || y == 3 || y == 5)) return {0, 255, 0};
        return {0x10, 0x20, 0x30};
    };
    // One kind to write, the leading bytes the file must have, and the format the client must
    // report once it is loaded.
    struct Case {
        const char* kind;
        const char* tag;
        kvPixelFormat format;
    };
    // The drawing uses four colours, so the two palettized kinds can hold them exactly and the
    // same exact comparison serves all three. Each pass writes flat.10 over the file of the pass
    // before. As the name is the same for all kinds, its ending cannot tell the client which
    // format it is opening.
    for (const Case& c : {Case{"kvbm", "KvBm", kvPixelFormat_Pal8}, Case{"bmp8", "BM", kvPixelFormat_Pal8},
                          Case{"bmp24", "BM", kvPixelFormat_BGR24}}) {
        SCOPED_TRACE(c.kind);
        // Works on a copy, because the replacement uses up the placeholder and the next pass needs
        // it again.
        std::string text = recipe;
        text.replace(text.find("KIND"), 4, c.kind);
        const std::vector<Picture> pictures = picturewriter::ParseRecipes(text, "shapes.txt");
        ASSERT_EQ(pictures.size(), 1u);
        ASSERT_EQ(pictures[0].name, "flat.10");
        Write(pictures[0]);
        EXPECT_EQ(TagOf(dir_ / "flat.10").substr(0, std::strlen(c.tag)), c.tag);

        // The name is relative: the client folder set up by the fixture is where it is looked up.
        kvBitmap* bitmap = kvBitmap_CreateFromFileName(nullptr, "flat.10", 0);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->Info.Width, 10);
        EXPECT_EQ(bitmap->Info.Height, 6);
        EXPECT_EQ(bitmap->Info.Format, c.format);
        const std::vector<Pixel> pixels = PixelsOf(bitmap);
        // Also catches a failed lock, which gives no pixels, before the loop indexes into them.
        ASSERT_EQ(pixels.size(), 60u);
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 10; ++x) {
                const Pixel want = expected(x, y), got = pixels[static_cast<std::size_t>(y * 10 + x)];
                EXPECT_TRUE(want.r == got.r && want.g == got.g && want.b == got.b)
                    << "pixel " << x << "," << y << ": " << got.r << " " << got.g << " " << got.b;
            }
        // Needed in each pass, since the next one opens a new bitmap and the fixture counts what
        // is left at the end.
        kvBitmap_Destroy(&bitmap);
    }
}

// Past 256 colours a palettized picture falls back to a fixed palette: colours come out near.
TEST_F(PictureFiles, ManyColoursStayNearInAPalettizedPicture) {
    // The gradient alone has 256 bands from black to white, and over 300 columns none is skipped,
    // as each column moves on by less than one band. The orange second row adds one more colour,
    // 257 in all, which no longer fits a palette of 256.
    const std::vector<Picture> pictures = picturewriter::ParseRecipes(
        "picture wide.bmp kvbm 300x2\ngradient horizontal #000000 #ffffff 256\nrect 0 1 300 1 #ff8000\n", "many.txt");
    ASSERT_EQ(pictures.size(), 1u);
    Write(pictures[0]);
    kvBitmap* bitmap = kvBitmap_CreateFromFileName(nullptr, "wide.bmp", 0);
    ASSERT_NE(bitmap, nullptr);
    const std::vector<Pixel> pixels = PixelsOf(bitmap);
    // Two rows of 300 pixels: indexes 0 to 299 are the gradient and 300 to 599 the orange row.
    ASSERT_EQ(pixels.size(), 600u);
    // Samples nine columns, 0 to 296, spread over the whole width.
    for (int x = 0; x < 300; x += 37) {
        // From black to white in 256 bands, the band number is also its gray level: column 37
        // gives 37 * 256 / 300 = 31, column 296 gives 252. Integer division picks the band that
        // the column lies in.
        const int gray = x * 256 / 300;  // the band of this column
        EXPECT_NEAR(pixels[static_cast<std::size_t>(x)].g, gray, 40) << x;
        // The lower row was asked for as #ff8000, which is 255, 128, 0. The tolerances here and
        // above allow for the distance to the nearest colours of the fixed palette.
        EXPECT_NEAR(pixels[static_cast<std::size_t>(300 + x)].r, 255, 20) << x;
        EXPECT_NEAR(pixels[static_cast<std::size_t>(300 + x)].g, 128, 20) << x;
        EXPECT_NEAR(pixels[static_cast<std::size_t>(300 + x)].b, 0, 20) << x;
    }
    kvBitmap_Destroy(&bitmap);
}

// A DDS picture is stored as its file: DXT1 blocks of every mip down to 1 x 1.
TEST_F(PictureFiles, DdsHoldsEveryMipAsDxt1) {
    // The height runs out of halvings before the width does, so the chain 16x8, 8x4, 4x2, 2x1, 1x1
    // also covers levels smaller than a block and a side that stays at 1.
    const std::vector<Picture> pictures =
        picturewriter::ParseRecipes("picture tex/t.dds dds 16x8\nfill #ff0000\n", "dds.txt");
    ASSERT_EQ(pictures.size(), 1u);
    Write(pictures[0]);
    const std::string bytes = ReadFile(dir_ / "tex/t.dds");
    // Blocks: 16x8 → 4x2, 8x4 → 2x1, then 4x2, 2x1, 1x1 one each.
    ASSERT_EQ(bytes.size(), 128u + (8 + 2 + 1 + 1 + 1) * 8u);
    // Offset 84 holds the four-character format code of a DDS file, counted from the start of the
    // file with its magic included.
    EXPECT_EQ(bytes.substr(84, 4), "DXT1");
    // The mip count is a little-endian 32-bit field at offset 28, so a small count is found in its
    // first byte.
    EXPECT_EQ(static_cast<unsigned char>(bytes[28]), 5u) << "mip count";
    // A flat red block keeps pure red as its first end colour (565: 0xF800).
    EXPECT_EQ(static_cast<unsigned char>(bytes[128]) | static_cast<unsigned char>(bytes[129]) << 8, 0xF800);

    // Asked for with a backslash and in other letter case than the file tex/t.dds was written
    // with: the client has to find it all the same.
    kvBitmap* bitmap = kvBitmap_CreateFromFileName(nullptr, "tex\\T.DDS", 0);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Info.Width, 16);
    EXPECT_EQ(bitmap->Info.Height, 8);
    // This is the index of the last mip, not their number: five mips are 0 to 4.
    EXPECT_EQ(bitmap->Info.LastMip, 4);
    // The client reports the 32-bit format although the file holds DXT1 blocks. The compressed
    // size, in turn, is that of the whole file with its header: 128 + 13 * 8 = 232 bytes.
    EXPECT_EQ(bitmap->Info.Format, kvPixelFormat_XRGB32);
    EXPECT_EQ(bitmap->CompressedSize, bytes.size());
    kvBitmap_Destroy(&bitmap);
}

struct SamplePicture {
    const char* clientName;  // as the client asks for it
    const char* installed;   // on disk
    // Compared over its own length, so "BM" checks two bytes and "KvBm" or "DDS " four.
    const char* tag;
    int width, height;
    kvPixelFormat format;
};

// Must stay in step with the sample recipe file: a test compares the number of rows with the
// number of pictures parsed, so a picture added to or dropped from the recipes needs the same
// change here. A recipe with several sizes counts once for each size. Installed names need their
// exact capitals, as a file system may tell case apart.
const SamplePicture kSample[] = {
    {"gfx\\publisher.bmp", "gfx/publisher.bmp", "BM", 400, 300, kvPixelFormat_BGR24},
    {"gfx\\brindlow_640x480.bmp", "gfx/brindlow_640x480.bmp", "KvBm", 640, 480, kvPixelFormat_Pal8},
    {"gfx\\vornaskel_640x480.bmp", "gfx/vornaskel_640x480.bmp", "BM", 640, 480, kvPixelFormat_Pal8},
    {"gfx\\loader_640x480.bmp", "gfx/loader_640x480.bmp", "KvBm", 640, 480, kvPixelFormat_Pal8},
    {"gfx\\loader_800x600.bmp", "gfx/loader_800x600.bmp", "KvBm", 800, 600, kvPixelFormat_Pal8},
    {"gfx\\loader_1024x768.bmp", "gfx/loader_1024x768.bmp", "KvBm", 1024, 768, kvPixelFormat_Pal8},
    {"gfx\\loader_1280x1024.bmp", "gfx/loader_1280x1024.bmp", "KvBm", 1280, 1024, kvPixelFormat_Pal8},
    {"gfx\\loader_1600x1200.bmp", "gfx/loader_1600x1200.bmp", "KvBm", 1600, 1200, kvPixelFormat_Pal8},
    {".\\gfx\\extro_qox_640.bmp", "gfx/extro_qox_640.bmp", "KvBm", 640, 480, kvPixelFormat_Pal8},
    {".\\gfx\\extro_qox_800.bmp", "gfx/extro_qox_800.bmp", "KvBm", 800, 600, kvPixelFormat_Pal8},
    {".\\gfx\\extro_qox_1024.bmp", "gfx/extro_qox_1024.bmp", "KvBm", 1024, 768, kvPixelFormat_Pal8},
    {".\\gfx\\extro_qox_1280.bmp", "gfx/extro_qox_1280.bmp", "KvBm", 1280, 1024, kvPixelFormat_Pal8},
    {".\\gfx\\extro_qox_1600.bmp", "gfx/extro_qox_1600.bmp", "KvBm", 1600, 1200, kvPixelFormat_Pal8},
    {"gfx/worlds/miscellaneous/graybox_kv.dds", "gfx/worlds/miscellaneous/graybox_kv.dds", "DDS ", 128, 128,
     kvPixelFormat_XRGB32},
    // The sample world's textures, opened by the names its texture metadata holds.
    {"gfx/worlds/test/wall.dds", "gfx/worlds/test/wall.dds", "DDS ", 64, 64, kvPixelFormat_XRGB32},
    {"gfx/worlds/test/floor.bmp", "gfx/worlds/test/floor.bmp", "BM", 64, 64, kvPixelFormat_BGR24},
    {"gfx/worlds/test/ceiling.bmp", "gfx/worlds/test/ceiling.bmp", "BM", 64, 64, kvPixelFormat_Pal8},
    {"gfx/worlds/test/door.bmp", "gfx/worlds/test/door.bmp", "KvBm", 64, 64, kvPixelFormat_Pal8},
    {"gfx/worlds/test/glass.dds", "gfx/worlds/test/glass.dds", "DDS ", 32, 32, kvPixelFormat_XRGB32},
    {"gfx/worlds/test/sky.bmp", "gfx/worlds/test/sky.bmp", "BM", 64, 64, kvPixelFormat_BGR24},
    {"gfx/worlds/test/trim.bmp", "gfx/worlds/test/trim.bmp", "KvBm", 32, 32, kvPixelFormat_Pal8},
    // Sky faces and the cloud overlay the viewer and the tests put on the sample world.
    {"gfx/sky/sample_up.bmp", "gfx/sky/sample_up.bmp", "BM", 64, 64, kvPixelFormat_BGR24},
    {"gfx/sky/sample_down.bmp", "gfx/sky/sample_down.bmp", "BM", 64, 64, kvPixelFormat_BGR24},
    {"gfx/sky/sample_west.bmp", "gfx/sky/sample_west.bmp", "BM", 64, 64, kvPixelFormat_BGR24},
    {"gfx/sky/sample_east.bmp", "gfx/sky/sample_east.bmp", "BM", 64, 64, kvPixelFormat_BGR24},
    {"gfx/sky/sample_north.bmp", "gfx/sky/sample_north.bmp", "BM", 64, 64, kvPixelFormat_BGR24},
    {"gfx/sky/sample_south.bmp", "gfx/sky/sample_south.bmp", "BM", 64, 64, kvPixelFormat_BGR24},
    {"gfx/sky/clouds.bmp", "gfx/sky/clouds.bmp", "BM", 128, 128, kvPixelFormat_BGR24},
    // Textures of the texture index the world screens ask for.
    {".\\gfx\\misc\\fallback.bmp", "gfx/misc/fallback.bmp", "BM", 32, 32, kvPixelFormat_BGR24},
    {".\\gfx\\decals\\shadow.bmp", "gfx/decals/shadow.bmp", "BM", 64, 64, kvPixelFormat_BGR24},
    {".\\gfx\\decals\\shadow_alpha.bmp", "gfx/decals/shadow_alpha.bmp", "BM", 64, 64, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\terrain\\ground.bmp", "gfx/misc/terrain/ground.bmp", "BM", 64, 64, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\terrain\\rock.bmp", "gfx/misc/terrain/rock.bmp", "BM", 64, 64, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\terrain\\detail.bmp", "gfx/misc/terrain/detail.bmp", "BM", 64, 64, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\loading\\bar.bmp", "gfx/misc/loading/bar.bmp", "BM", 16, 128, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\loading\\picture.bmp", "gfx/misc/loading/picture.bmp", "BM", 256, 144, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\overlay\\noise0.bmp", "gfx/misc/overlay/noise0.bmp", "BM", 64, 64, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\overlay\\noise1.bmp", "gfx/misc/overlay/noise1.bmp", "BM", 64, 64, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\overlay\\camframe.bmp", "gfx/misc/overlay/camframe.bmp", "BM", 32, 32, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\overlay\\camlight.bmp", "gfx/misc/overlay/camlight.bmp", "BM", 64, 64, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\overlay\\overlay0.bmp", "gfx/misc/overlay/overlay0.bmp", "BM", 32, 32, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\overlay\\overlay1.bmp", "gfx/misc/overlay/overlay1.bmp", "BM", 32, 32, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\overlay\\overlay2.bmp", "gfx/misc/overlay/overlay2.bmp", "BM", 32, 32, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\overlay\\overlay3.bmp", "gfx/misc/overlay/overlay3.bmp", "BM", 32, 32, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\overlay\\overlay4.bmp", "gfx/misc/overlay/overlay4.bmp", "BM", 32, 32, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\overlay\\overlay5.bmp", "gfx/misc/overlay/overlay5.bmp", "BM", 32, 32, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\overlay\\overlay6.bmp", "gfx/misc/overlay/overlay6.bmp", "BM", 32, 32, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\overlay\\overlay7.bmp", "gfx/misc/overlay/overlay7.bmp", "BM", 32, 32, kvPixelFormat_BGR24},
    // The in-game interface's skins and sheets.
    {".\\gfx\\misc\\iface\\scrollbar.bmp", "gfx/misc/iface/scrollbar.bmp", "BM", 256, 256, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\iface\\frame.bmp", "gfx/misc/iface/frame.bmp", "BM", 512, 512, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\iface\\frame_slim.bmp", "gfx/misc/iface/frame_slim.bmp", "BM", 512, 512, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\iface\\bar.bmp", "gfx/misc/iface/bar.bmp", "BM", 512, 512, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\iface\\bar_slim.bmp", "gfx/misc/iface/bar_slim.bmp", "BM", 512, 512, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\iface\\buttons.bmp", "gfx/misc/iface/buttons.bmp", "BM", 64, 64, kvPixelFormat_BGR24},
    // The item slots' highlight, the item icon sheet and the laser pistol's overlay.
    {".\\gfx\\misc\\iface\\highlight.bmp", "gfx/misc/iface/highlight.bmp", "BM", 256, 256, kvPixelFormat_BGR24},
    {".\\gfx\\items\\icons.bmp", "gfx/items/icons.bmp", "BM", 256, 256, kvPixelFormat_BGR24},
    {".\\gfx\\items\\overlay_laser.bmp", "gfx/items/overlay_laser.bmp", "BM", 256, 64, kvPixelFormat_BGR24},
    // The maps' player marker and the sample world's map.
    {".\\gfx\\misc\\iface\\marker.bmp", "gfx/misc/iface/marker.bmp", "BM", 32, 32, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\iface\\marker_alpha.bmp", "gfx/misc/iface/marker_alpha.bmp", "BM", 32, 32, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\maps\\test.bmp", "gfx/misc/maps/test.bmp", "BM", 256, 256, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\iface\\largemap.bmp", "gfx/misc/iface/largemap.bmp", "BM", 256, 256, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\iface\\mapicons.bmp", "gfx/misc/iface/mapicons.bmp", "BM", 256, 128, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\iface\\plainwindow.bmp", "gfx/misc/iface/plainwindow.bmp", "BM", 417, 512, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\iface\\smalldialog.bmp", "gfx/misc/iface/smalldialog.bmp", "BM", 256, 256, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\iface\\seatwindow.bmp", "gfx/misc/iface/seatwindow.bmp", "BM", 256, 128, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\iface\\dialogue.bmp", "gfx/misc/iface/dialogue.bmp", "BM", 256, 256, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\iface\\scrollmarker.bmp", "gfx/misc/iface/scrollmarker.bmp", "BM", 8, 8, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\iface\\missionlog.bmp", "gfx/misc/iface/missionlog.bmp", "BM", 512, 512, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\iface\\buildframe.bmp", "gfx/misc/iface/buildframe.bmp", "BM", 256, 256, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\iface\\buildbar.bmp", "gfx/misc/iface/buildbar.bmp", "BM", 256, 256, kvPixelFormat_BGR24},
    // The chat channel window's skins.
    {".\\gfx\\misc\\iface\\comlinkleft.bmp", "gfx/misc/iface/comlinkleft.bmp", "BM", 256, 256, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\iface\\comlinkright.bmp", "gfx/misc/iface/comlinkright.bmp", "BM", 256, 256, kvPixelFormat_BGR24},
    // The faction window's backgrounds, the drone HUD's frame and sides and the channel bar sheet.
    {".\\gfx\\misc\\iface\\factionleft.bmp", "gfx/misc/iface/factionleft.bmp", "BM", 256, 256, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\iface\\factionright.bmp", "gfx/misc/iface/factionright.bmp", "BM", 256, 256, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\iface\\droneframe.bmp", "gfx/misc/iface/droneframe.bmp", "BM", 256, 256, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\iface\\droneside.bmp", "gfx/misc/iface/droneside.bmp", "BM", 256, 256, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\iface\\channelbar.bmp", "gfx/misc/iface/channelbar.bmp", "KvBm", 256, 256, kvPixelFormat_Pal8},
    {".\\gfx\\misc\\iface\\brackets.bmp", "gfx/misc/iface/brackets.bmp", "BM", 32, 32, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\iface\\brackets_alpha.bmp", "gfx/misc/iface/brackets_alpha.bmp", "BM", 32, 32, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\iface\\crosshair.bmp", "gfx/misc/iface/crosshair.bmp", "BM", 256, 256, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\iface\\crosshair_alpha.bmp", "gfx/misc/iface/crosshair_alpha.bmp", "BM", 256, 256, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\iface\\auxheld.bmp", "gfx/misc/iface/auxheld.bmp", "BM", 32, 32, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\iface\\effecticons.bmp", "gfx/misc/iface/effecticons.bmp", "BM", 256, 256, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\iface\\auxpanel.bmp", "gfx/misc/iface/auxpanel.bmp", "BM", 512, 512, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\player\\sprites.bmp", "gfx/misc/player/sprites.bmp", "BM", 128, 128, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\player\\sprites_alpha.bmp", "gfx/misc/player/sprites_alpha.bmp", "BM", 128, 128,
     kvPixelFormat_BGR24},
    // The start menu's graphics catalogue, by the names the menu opens.
    {".\\GFX\\MainMenu\\mmCursor.bmp", "gfx/MainMenu/mmCursor.bmp", "BM", 32, 32, kvPixelFormat_BGR24},
    {".\\GFX\\MainMenu\\mmCursor_alpha.bmp", "gfx/MainMenu/mmCursor_alpha.bmp", "BM", 32, 32, kvPixelFormat_BGR24},
    {".\\GFX\\MainMenu\\MenuBackdrop_800x600.bmp", "gfx/MainMenu/MenuBackdrop_800x600.bmp", "BM", 800, 600, kvPixelFormat_BGR24},
    {".\\GFX\\MainMenu\\MenuBackdrop_1024x768.bmp", "gfx/MainMenu/MenuBackdrop_1024x768.bmp", "BM", 1024, 768, kvPixelFormat_BGR24},
    {".\\GFX\\MainMenu\\MenuBackdrop_1280x1024.bmp", "gfx/MainMenu/MenuBackdrop_1280x1024.bmp", "BM", 1280, 1024, kvPixelFormat_BGR24},
    {".\\GFX\\MainMenu\\MenuBackdrop_1600x1200.bmp", "gfx/MainMenu/MenuBackdrop_1600x1200.bmp", "BM", 1600, 1200, kvPixelFormat_BGR24},
    {".\\GFX\\MainMenu\\mmbuttons1.bmp", "gfx/MainMenu/mmbuttons1.bmp", "BM", 256, 256, kvPixelFormat_BGR24},
    {".\\GFX\\MainMenu\\mmbuttons2.bmp", "gfx/MainMenu/mmbuttons2.bmp", "BM", 256, 256, kvPixelFormat_BGR24},
    {".\\GFX\\MainMenu\\mmbuttons2a.bmp", "gfx/MainMenu/mmbuttons2a.bmp", "BM", 256, 256, kvPixelFormat_BGR24},
    {".\\GFX\\MainMenu\\mmbuttons3.bmp", "gfx/MainMenu/mmbuttons3.bmp", "BM", 256, 256, kvPixelFormat_BGR24},
    {".\\GFX\\MainMenu\\mmfahndung3.bmp", "gfx/MainMenu/mmfahndung3.bmp", "BM", 96, 96, kvPixelFormat_BGR24},
    {".\\GFX\\MainMenu\\factionlogos\\faction01.bmp", "gfx/MainMenu/factionlogos/faction01.bmp", "BM", 128, 128, kvPixelFormat_BGR24},
    {".\\GFX\\MainMenu\\factionlogos\\faction02.bmp", "gfx/MainMenu/factionlogos/faction02.bmp", "BM", 128, 128, kvPixelFormat_BGR24},
    {".\\GFX\\MainMenu\\factionlogos\\faction03.bmp", "gfx/MainMenu/factionlogos/faction03.bmp", "BM", 128, 128, kvPixelFormat_BGR24},
    {".\\GFX\\MainMenu\\factionlogos\\faction04.bmp", "gfx/MainMenu/factionlogos/faction04.bmp", "BM", 128, 128, kvPixelFormat_BGR24},
    {".\\GFX\\MainMenu\\factionlogos\\faction05.bmp", "gfx/MainMenu/factionlogos/faction05.bmp", "BM", 128, 128, kvPixelFormat_BGR24},
    {".\\GFX\\MainMenu\\factionlogos\\faction06.bmp", "gfx/MainMenu/factionlogos/faction06.bmp", "BM", 128, 128, kvPixelFormat_BGR24},
    {".\\GFX\\MainMenu\\factionlogos\\faction08.bmp", "gfx/MainMenu/factionlogos/faction08.bmp", "BM", 128, 128, kvPixelFormat_BGR24},
    {".\\GFX\\MainMenu\\factionlogos\\faction09.bmp", "gfx/MainMenu/factionlogos/faction09.bmp", "BM", 128, 128, kvPixelFormat_BGR24},
    {".\\GFX\\MainMenu\\factionlogos\\faction10.bmp", "gfx/MainMenu/factionlogos/faction10.bmp", "BM", 128, 128, kvPixelFormat_BGR24},
    {".\\GFX\\MainMenu\\factionlogos\\faction11.bmp", "gfx/MainMenu/factionlogos/faction11.bmp", "BM", 128, 128, kvPixelFormat_BGR24},
    {".\\GFX\\MainMenu\\factionlogos\\faction13.bmp", "gfx/MainMenu/factionlogos/faction13.bmp", "BM", 128, 128, kvPixelFormat_BGR24},
    {".\\GFX\\MainMenu\\factionlogos\\faction15.bmp", "gfx/MainMenu/factionlogos/faction15.bmp", "BM", 128, 128, kvPixelFormat_BGR24},
    // The character creation's textures.
    {".\\gfx\\characters\\skin_light.bmp", "gfx/characters/skin_light.bmp", "BM", 64, 64, kvPixelFormat_BGR24},
    {".\\gfx\\characters\\skin_tan.bmp", "gfx/characters/skin_tan.bmp", "BM", 64, 64, kvPixelFormat_BGR24},
    {".\\gfx\\characters\\skin_dark.bmp", "gfx/characters/skin_dark.bmp", "BM", 64, 64, kvPixelFormat_BGR24},
    {".\\gfx\\characters\\jacket_blue.bmp", "gfx/characters/jacket_blue.bmp", "BM", 64, 64, kvPixelFormat_BGR24},
    {".\\gfx\\characters\\jacket_red.bmp", "gfx/characters/jacket_red.bmp", "BM", 64, 64, kvPixelFormat_BGR24},
    {".\\gfx\\characters\\coat_brown.bmp", "gfx/characters/coat_brown.bmp", "BM", 64, 64, kvPixelFormat_BGR24},
    {".\\gfx\\characters\\armour_grey.bmp", "gfx/characters/armour_grey.bmp", "BM", 64, 64, kvPixelFormat_BGR24},
    {".\\gfx\\characters\\trousers_grey.bmp", "gfx/characters/trousers_grey.bmp", "BM", 64, 64, kvPixelFormat_BGR24},
    {".\\gfx\\characters\\trousers_camo.bmp", "gfx/characters/trousers_camo.bmp", "BM", 64, 64, kvPixelFormat_BGR24},
    {".\\gfx\\characters\\trousers_black.bmp", "gfx/characters/trousers_black.bmp", "BM", 64, 64, kvPixelFormat_BGR24},
    // The world map's terrain, one recipe at four sizes, its marker and its ownership overlay.
    {".\\gfx\\maps\\terrain_800.bmp", "gfx/maps/terrain_800.bmp", "BM", 800, 600, kvPixelFormat_BGR24},
    {".\\gfx\\maps\\terrain_1024.bmp", "gfx/maps/terrain_1024.bmp", "BM", 1024, 768, kvPixelFormat_BGR24},
    {".\\gfx\\maps\\terrain_1280.bmp", "gfx/maps/terrain_1280.bmp", "BM", 1280, 960, kvPixelFormat_BGR24},
    {".\\gfx\\maps\\terrain_1600.bmp", "gfx/maps/terrain_1600.bmp", "BM", 1600, 1200, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\iface\\worldmarker.bmp", "gfx/misc/iface/worldmarker.bmp", "BM", 256, 256, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\iface\\ownership.bmp", "gfx/misc/iface/ownership.bmp", "BM", 256, 256, kvPixelFormat_BGR24},
    // The psi powers' glow, beam, lightning and band.
    {".\\gfx\\particles\\psiglow.bmp", "gfx/particles/psiglow.bmp", "BM", 16, 16, kvPixelFormat_BGR24},
    {".\\gfx\\weapons\\tracer.bmp", "gfx/weapons/tracer.bmp", "BM", 16, 16, kvPixelFormat_BGR24},
    {".\\gfx\\weapons\\psibeam.bmp", "gfx/weapons/psibeam.bmp", "BM", 16, 16, kvPixelFormat_BGR24},
    {".\\gfx\\weapons\\psilightning.bmp", "gfx/weapons/psilightning.bmp", "BM", 16, 16, kvPixelFormat_BGR24},
    {".\\gfx\\weapons\\psiband.bmp", "gfx/weapons/psiband.bmp", "BM", 32, 32, kvPixelFormat_BGR24},
    {".\\gfx\\weapons\\flashbeam.bmp", "gfx/weapons/flashbeam.bmp", "BM", 16, 16, kvPixelFormat_BGR24},
    {".\\gfx\\misc\\beamhotspot.bmp", "gfx/misc/beamhotspot.bmp", "BM", 16, 16, kvPixelFormat_BGR24},
    {".\\gfx\\particles\\beamglow.bmp", "gfx/particles/beamglow.bmp", "BM", 16, 16, kvPixelFormat_BGR24},
};

// Every picture of the sample: its kind on disk, and the client reads it at its size.
void ExpectSampleReadsBack(const fs::path& folder) {
    // Lives until the function returns, as the client names in the loop are relative to this
    // folder.
    testfiles::ClientFolder client(folder);
    // A fatal assertion leaves this helper, not the test that called it. The first picture that is
    // missing or cannot be opened ends the loop, and the calling test then goes on with its next
    // statement.
    ASSERT_TRUE(client.ok());
    for (const SamplePicture& p : kSample) {
        // Names the picture in any failure below; without it the messages would not tell which row
        // they belong to.
        SCOPED_TRACE(p.installed);
        ASSERT_TRUE(fs::is_regular_file(folder / p.installed));
        EXPECT_EQ(TagOf(folder / p.installed).substr(0, std::strlen(p.tag)), p.tag);
        kvBitmap* bitmap = kvBitmap_CreateFromFileName(nullptr, p.clientName, 0);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->Info.Width, p.width);
        EXPECT_EQ(bitmap->Info.Height, p.height);
        EXPECT_EQ(bitmap->Info.Format, p.format);
        // Only palettized pictures get their pixels read; for the others the tag, size and format
        // are what is checked.
        if (p.format == kvPixelFormat_Pal8) {
            // Drawn pictures, not blank ones: more than one colour in use.
            const std::vector<Pixel> pixels = PixelsOf(bitmap);
            bool varied = false;
            // Compares each pixel with the first one. If the lock failed there are no pixels, the
            // loop does not run, and varied stays false, so that case fails the expectation
            // instead of passing unnoticed.
            for (const Pixel& px : pixels) varied = varied || px.r != pixels[0].r || px.g != pixels[0].g;
            EXPECT_TRUE(varied);
        }
        kvBitmap_Destroy(&bitmap);
    }
}

// Writes the sample without the installer, so a failure here points to the recipes, the writer or
// the loader. The parser refuses two pictures of one name, so the equal count, together with each
// row's file being found, also shows that no recipe is without a row.
TEST_F(PictureFiles, SampleRecipesMakeEveryStartUpPicture) {
    const std::vector<Picture> pictures = picturewriter::LoadRecipeFile(kSampleRecipes);
    EXPECT_EQ(pictures.size(), std::size(kSample));
    for (const Picture& picture : pictures) Write(picture);
    ExpectSampleReadsBack(dir_.path());
    // Palettized where the format allows, so the large ones stay one byte a pixel.
    EXPECT_LT(fs::file_size(dir_ / "gfx/loader_1600x1200.bmp"), 1600u * 1200u + 4096u);
}

TEST(PictureRecipes, OnePictureLinePerSizeSharesItsCommands) {
    // The text mixes in what the parser has to tolerate: a comment, an empty line, a carriage
    // return at the end of a line and an indented command.
    const std::vector<Picture> pictures = picturewriter::ParseRecipes(
        "# comment\n\npicture a/p_{w}x{h}.bmp bmp8 8x4 16x2\r\nfill #000000\n  rect 0 0 1 1 #ffffff\n"
        "picture b.dds dds 4x4\nfill #808080\n",
        "r.txt");
    ASSERT_EQ(pictures.size(), 3u);
    // Each size on the line makes a picture of its own, in the order written, with {w} and {h}
    // filled in from that size.
    EXPECT_EQ(pictures[0].name, "a/p_8x4.bmp");
    EXPECT_EQ(pictures[1].name, "a/p_16x2.bmp");
    EXPECT_EQ(pictures[1].width, 16);
    EXPECT_EQ(pictures[1].height, 2);
    // Both sizes hold the full set of commands, and the picture line that follows starts an empty
    // one: its single fill is not added to the first two.
    EXPECT_EQ(pictures[0].commands.size(), 2u);
    EXPECT_EQ(pictures[1].commands.size(), 2u);
    EXPECT_EQ(pictures[2].kind, Kind::Dds);
    EXPECT_EQ(pictures[2].commands.size(), 1u);
    // Lines count from 1 and include the comment and the empty line, so the first picture line is
    // 3. Both of its sizes name that line as their source.
    EXPECT_EQ(pictures[1].source, "r.txt:3");
}

// Lettering lands where it is asked for, in its colour, and nowhere else.
TEST(PictureRecipes, TextIsCentredInBlockyLetters) {
    const std::vector<Picture> pictures =
        picturewriter::ParseRecipes("picture t.bmp bmp24 40x20\nfill #000000\ntext center 2 14 #ffffff I\n", "t.txt");
    ASSERT_EQ(pictures.size(), 1u);
    // Looks at the canvas before any file format is involved, so palettes and block compression
    // play no part in the result.
    const picturewriter::Canvas canvas = picturewriter::Draw(pictures[0]);
    // Height 14 → dots of 2; "I" is 5 dots wide (10 px), centred: x 15..24; its stem is dot column 2.
    int inkLeft = 40, inkRight = -1, inkTop = 20, inkBottom = -1;
    // Finds the box around all lit pixels. The limits start out inverted, 40 and -1, 20 and -1, so
    // the first lit pixel sets all four; with no ink at all they stay that way and the
    // expectations fail.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            if (canvas.at(x, y).r == 255) {
                inkLeft = std::min(inkLeft, x), inkRight = std::max(inkRight, x);
                inkTop = std::min(inkTop, y), inkBottom = std::max(inkBottom, y);
            }
    // The letter's cell starts at (40 - 10) / 2 = 15 with dots 2 pixels wide. Dot 1 begins at 15 +
    // 2 = 17, and dot 3 covers 21 and 22.
    EXPECT_EQ(inkLeft, 17);   // top bar starts at dot 1
    EXPECT_EQ(inkRight, 22);  // and ends at dot 3
    // Seven rows of dots, each 2 pixels high, starting at y 2, end at 2 + 14 - 1 = 15.
    EXPECT_EQ(inkTop, 2);
    EXPECT_EQ(inkBottom, 15);
    // Row 8 lies in dot row (8 - 2) / 2 = 3, halfway down and clear of both bars. The stem, dot
    // column 2, covers x 19 and 20, while x 17 belongs to dot column 1 and must stay black there.
    EXPECT_EQ(canvas.at(19, 8).r, 255) << "stem";
    EXPECT_EQ(canvas.at(17, 8).r, 0) << "beside the stem";
}

// Noise: shades between its two colours only, many of them, the same for the same seed
// and another for another.
TEST(PictureRecipes, NoiseIsShadesBetweenItsColoursFixedByItsSeed) {
    // Parses to three pictures: index 0 is 64x64 and index 1 is 32x32, both with seed 1, and index
    // 2 is 64x64 with seed 2.
    const std::vector<Picture> pictures = picturewriter::ParseRecipes(
        "picture a_{w}.bmp bmp24 64x64 32x32\nnoise 1 #204060 #a0c0e0\npicture b.bmp bmp24 64x64\nnoise 2 #204060 #a0c0e0\n",
        "n.txt");
    ASSERT_EQ(pictures.size(), 3u);
    const picturewriter::Canvas a = picturewriter::Draw(pictures[0]);
    // Drawn a second time from the same picture: equal pixels show that no state is carried from
    // one drawing to the next.
    const picturewriter::Canvas again = picturewriter::Draw(pictures[0]);
    const picturewriter::Canvas b = picturewriter::Draw(pictures[2]);
    EXPECT_EQ(a.pixels, again.pixels);
    EXPECT_NE(a.pixels, b.pixels);
    std::set<int> shades;
    int dark = 0;
    // Red runs from 0x20 to 0xa0 and blue from 0x60 to 0xe0, the channels of the two colours in
    // the recipe. Both ends are allowed.
    for (const picturewriter::Rgb& p : a.pixels) {
        EXPECT_GE(p.r, 0x20);
        EXPECT_LE(p.r, 0xa0);
        EXPECT_GE(p.b, 0x60);
        EXPECT_LE(p.b, 0xe0);
        shades.insert(p.r);
        // 0x60 is the middle of the red range, (0x20 + 0xa0) / 2.
        dark += p.r < 0x60 ? 1 : 0;
    }
    // Red can take 129 values from 32 to 160, so more than 100 of them must turn up among the 4096
    // pixels.
    EXPECT_GT(shades.size(), 100u);
    // About half the pixels in the darker half: no lean to one side.
    EXPECT_GT(dark, 64 * 64 / 2 - 400);
    // With the line above this allows 1649 to 2447 dark pixels around the even split of 2048. The
    // seed is fixed, so the count is the same on each run and the margin cannot make the test fail
    // now and then.
    EXPECT_LT(dark, 64 * 64 / 2 + 400);
    // The smaller size is the larger one's corner: a pixel's shade is its own.
    const picturewriter::Canvas small = picturewriter::Draw(pictures[1]);
    // Holds if a shade depends on seed and position but not on the width. Noise taken from one
    // running sequence would differ: this pixel is number 31 * 32 + 31 = 1023 in the small picture
    // and 31 * 64 + 31 = 2015 in the large one.
    EXPECT_EQ(small.at(31, 31), a.at(31, 31));
}

// A recipe text that must be refused, with the place and the reason the error has to give.
struct BadRecipe {
    // Becomes the last part of the test's name, so it has to be unique in the list and made of
    // letters, digits or underscores.
    const char* label;
    const char* text;
    const char* where;    // file and line the message must name
    const char* reason;   // part of the message
};

// Adds nothing to the base; it exists so that the parameterized test below has a suite to be
// instantiated for.
class BadRecipeTest : public ::testing::TestWithParam<BadRecipe> {};

// Passes only if parsing throws a RecipeError whose message begins with the file and line and
// holds the reason somewhere after. Parsing is enough to trigger it: nothing is drawn or written.
TEST_P(BadRecipeTest, NamesTheFileAndLine) {
    const BadRecipe& c = GetParam();
    try {
        picturewriter::ParseRecipes(c.text, "gfx/pictures.txt");
        // Reached if the parser returned normally, which means the bad recipe was taken.
        FAIL() << "accepted";
    } catch (const RecipeError& error) {
        const std::string message = error.what();
        EXPECT_EQ(message.rfind(std::string(c.where) + ": ", 0), 0u) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Lines, BadRecipeTest,
    ::testing::Values(
        BadRecipe{"UnknownCommand", "picture a.bmp bmp8 4x4\n# fine\ncircle 1 1 1 #ffffff\n", "gfx/pictures.txt:3",
                  "unknown command 'circle'"},
        BadRecipe{"BeforePicture", "fill #000000\n", "gfx/pictures.txt:1", "before the first picture"},
        BadRecipe{"BadColour", "picture a.bmp bmp8 4x4\nfill #12345\n", "gfx/pictures.txt:2", "bad colour '#12345'"},
        BadRecipe{"BadNumber", "picture a.bmp bmp8 4x4\nrect 1 x 2 2 #000000\n", "gfx/pictures.txt:2",
                  "bad number 'x'"},
        BadRecipe{"ArgumentCount", "picture a.bmp bmp8 4x4\nrect 1 1 2 #000000\n", "gfx/pictures.txt:2",
                  "rect needs 4 numbers"},
        BadRecipe{"UnknownKind", "picture a.png png 4x4\n", "gfx/pictures.txt:1", "unknown picture kind 'png'"},
        BadRecipe{"ZeroSize", "picture a.bmp bmp8 0x4\n", "gfx/pictures.txt:1", "bad size '0x4'"},
        BadRecipe{"HugeSize", "picture a.bmp bmp8 5000x4\n", "gfx/pictures.txt:1", "bad size '5000x4'"},
        BadRecipe{"NoSize", "picture a.bmp bmp8\n", "gfx/pictures.txt:1", "at least one size"},
        BadRecipe{"DdsNotPowerOfTwo", "picture a.dds dds 12x8\n", "gfx/pictures.txt:1", "power-of-two"},
        BadRecipe{"LeavesTheFolder", "picture ../a.bmp bmp8 4x4\n", "gfx/pictures.txt:1", "relative path"},
        BadRecipe{"Backslashes", "picture gfx\\a.bmp bmp8 4x4\n", "gfx/pictures.txt:1", "relative path"},
        BadRecipe{"TwiceByCase", "picture A.bmp bmp8 4x4\nfill #000000\npicture a.BMP kvbm 4x4\n",
                  "gfx/pictures.txt:3", "made twice"},
        BadRecipe{"TwiceBySize", "picture a.bmp kvbm 4x4 8x8\n", "gfx/pictures.txt:1", "made twice"},
        BadRecipe{"NoGlyph", "picture a.bmp bmp8 4x4\ntext 0 0 7 #ffffff caf\xc3\xa9\n", "gfx/pictures.txt:2",
                  "lettering has no"},
        BadRecipe{"GradientDirection", "picture a.bmp bmp8 4x4\ngradient diagonal #000000 #ffffff\n",
                  "gfx/pictures.txt:2", "vertical or horizontal"},
        BadRecipe{"BandCount", "picture a.bmp bmp8 4x4\ngradient vertical #000000 #ffffff 0\n", "gfx/pictures.txt:2",
                  "bad band count"},
        BadRecipe{"NoiseSeed", "picture a.bmp bmp8 4x4\nnoise 1.5 #000000 #ffffff\n", "gfx/pictures.txt:2",
                  "bad seed '1.5'"},
        BadRecipe{"NoiseSeedTooBig", "picture a.bmp bmp8 4x4\nnoise 70000 #000000 #ffffff\n", "gfx/pictures.txt:2",
                  "bad seed '70000'"},
        BadRecipe{"NoiseOneColour", "picture a.bmp bmp8 4x4\nnoise 1 #000000\n", "gfx/pictures.txt:2",
                  "noise needs a seed and two colours"}),
    [](const ::testing::TestParamInfo<BadRecipe>& info) { return info.param.label; });

// There is no line to name here, so the message is held only to containing the file's name. The
// folder is new and empty, which makes sure the file does not exist.
TEST(PictureRecipes, MissingRecipeFileIsAClearError) {
    TempFolder dir;
    try {
        picturewriter::LoadRecipeFile(dir / "nothing.txt");
        FAIL() << "accepted";
    } catch (const RecipeError& error) {
        EXPECT_NE(std::string(error.what()).find("nothing.txt"), std::string::npos) << error.what();
    }
}

// ---- the installer -----------------------------------------------------------

class MkinstallPictures : public ::testing::Test {
protected:
    // Prepares the least a run needs: a data folder with one ordinary file and a stand-alone file
    // to pass as the executable. Its content is three letters, as the installer is given it as a
    // file and these tests do not start it.
    void SetUp() override {
        WriteFile(dir_ / "data/gfx/gfx.ini", "FREE\n");
        WriteFile(dir_ / "game.bin", "exe");
    }
    // Runs the installer to its end and returns exit code and error text. The output folder is the
    // same for each call within a test, so a second call is an update of the first installation;
    // the data folder is what the caller varies.
    testfiles::ChildResult Install(const fs::path& data) {
        return RunChild({kMkinstall, "--data", data.string(), "--exe", (dir_ / "game.bin").string(), "--out",
                         Out().string()},
                        dir_.path());
    }
    fs::path Data() const { return dir_ / "data"; }
    // SetUp does not create this folder, so finding it after a run means that the installer did.
    fs::path Out() const { return dir_ / "install"; }
    // The installer's own list of the files it put in place, one path with forward slashes to a
    // line.
    std::string Manifest() const { return ReadFile(Out() / ".mkinstall-files"); }

    TempFolder dir_;
};

TEST_F(MkinstallPictures, InstallsTheSamplePictures) {
    // Uses the real data of the source tree, not the small folder that SetUp wrote.
    const auto run = Install(testfiles::SourceDir() + "/data");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ExpectSampleReadsBack(Out());
    EXPECT_FALSE(fs::exists(Out() / "gfx/pictures.txt")) << "the recipes are no content";
    const std::string manifest = Manifest();
    // The newline in the search ties the match to the end of a manifest line, so a longer name
    // that merely starts with this one does not count.
    for (const SamplePicture& p : kSample)
        EXPECT_NE(manifest.find(std::string(p.installed) + "\n"), std::string::npos) << p.installed;
    EXPECT_EQ(manifest.find("pictures.txt"), std::string::npos);
    // The digest table is written after, and so over, the pictures.
    const auto table = fs::last_write_time(Out() / "ini/hash.ini");
    // Equal times are accepted, since files written in quick succession can carry the same
    // timestamp on a file system with a coarse clock.
    for (const SamplePicture& p : kSample) EXPECT_GE(table, fs::last_write_time(Out() / p.installed)) << p.installed;
}

// Two runs into one output folder, with different recipes. The first leaves pictures a and b/c;
// the second keeps a, in another format, and no longer mentions b/c.
TEST_F(MkinstallPictures, PictureTheRecipesDropIsRemovedOnTheNextRun) {
    // The second picture has no drawing commands, and a file is still expected for it.
    WriteFile(Data() / "gfx/pictures.txt", "picture gfx/a.bmp bmp8 4x4\nfill #000000\npicture gfx/b/c.bmp kvbm 4x4\n");
    ASSERT_EQ(Install(Data()).exitCode, 0);
    ASSERT_TRUE(fs::exists(Out() / "gfx/b/c.bmp"));
    EXPECT_EQ(TagOf(Out() / "gfx/b/c.bmp"), "KvBm");

    // Replaces the recipes but leaves gfx.ini alone, so the next run has one file to remove, one
    // to redraw and one to keep.
    WriteFile(Data() / "gfx/pictures.txt", "picture gfx/a.bmp bmp24 4x4\n");
    const auto run = Install(Data());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(fs::exists(Out() / "gfx/b/c.bmp"));
    // The folder held nothing but the dropped picture and must go with it, while gfx stays, as it
    // still has files in it.
    EXPECT_FALSE(fs::exists(Out() / "gfx/b"));
    // Offset 28 of a BMP file is the low byte of its bits per pixel; 0x18 is 24. The first run
    // wrote this name with 8 bits, so the value shows that the file was made again and not just
    // left in place.
    EXPECT_EQ(ReadFile(Out() / "gfx/a.bmp").substr(28, 1), "\x18") << "redrawn as 24-bit";
    EXPECT_EQ(ReadFile(Out() / "gfx/gfx.ini"), "FREE\n");
}

// Covers an error in the recipe text itself and three pictures whose target the installer does not
// allow. In each case the run must end with exit code 1 and must not have created the output
// folder.
TEST_F(MkinstallPictures, RefusesBadRecipesBeforeInstallingAnything) {
    struct Case {
        const char* label;
        const char* recipes;
        const char* extraFile;  // below data, or null
        const char* message;
    };
    // The first row is caught by the parser and so names file and line. The others parse well and
    // are refused for where they would go: onto a file that the data folder supplies, or into a
    // folder that keeps no loose files. The models row brings a data file of its own below models.
    const Case cases[] = {
        {"bad line", "picture gfx/a.bmp bmp8 4x4\nfill red\n", nullptr, "gfx/pictures.txt:2: bad colour 'red'"},
        {"over a data file", "picture gfx/gfx.ini bmp8 4x4\n", nullptr, "would be replaced by picture 'gfx/gfx.ini'"},
        {"into the archive", "picture models/m.bmp bmp8 4x4\n", "models/models.ini", "keeps no loose files"},
        {"over player files", "picture logs/l.bmp bmp8 4x4\n", nullptr, "keeps no loose files"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A new data folder for each case keeps the extra file and the recipes of one case out of
        // the next. The output folder is shared: if one case did install something, the later
        // cases would report it as well.
        TempFolder data;
        WriteFile(data / "gfx/gfx.ini", "FREE\n");
        WriteFile(data / "gfx/pictures.txt", c.recipes);
        if (c.extraFile) WriteFile(data / c.extraFile, "x\n");
        const auto run = Install(data.path());
        EXPECT_EQ(run.exitCode, 1);
        // The error text is searched for a part of the message only, and is printed in full if
        // that part is not there.
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
        EXPECT_FALSE(fs::exists(Out())) << "installed despite the error";
    }
}

}  // namespace
