// mkterrain: zone recipes, the zone files its writer makes (read back as the client reads
// them), the program, and mkinstall making the sample zone from its recipe.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_file.h"
#include "engine/Bitmap/pixelformat.h"
#include "host/vfile.h"
#include "tests/support/buildpaths.h"
#include "tests/support/childprocess.h"
#include "tests/support/tempfolder.h"
#include "tests/support/terrainfiles.h"
#include "tools/mkterrain/terrainrecipe.h"
#include "tools/mkterrain/terrainwriter.h"

namespace fs = std::filesystem;

namespace mkterraintest {

// The programs are run from the build folder as child processes, so both must be built before the
// tests that start them.
const std::string kMkterrain = testfiles::BinaryDir() + "/tools/mkterrain";
const std::string kMkinstall = testfiles::BinaryDir() + "/tools/mkinstall";
// The recipe is taken from the source tree, so the tests load the very text that the child
// programs are given.
const fs::path kSampleRecipe = fs::path(testfiles::SourceDir()) / "data/terrain/c_08.txt";

// Joins two bytes, low byte first: 34 12 reads as 0x1234. The casts to unsigned char keep a byte
// of 0x80 or more from spreading its sign over the high bits. The caller must know that offset + 1
// lies inside the string.
std::uint16_t U16At(const std::string& bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[offset]) |
                                      static_cast<unsigned char>(bytes[offset + 1]) << 8);
}

// The value is built unsigned, where a shift into bit 31 is well defined, and turned signed at the
// end, so FF FF FF FF reads as -1.
std::int32_t I32At(const std::string& bytes, std::size_t offset) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[offset + i])) << (8 * i);
    return static_cast<std::int32_t>(value);
}

// Takes the four bytes as the bit pattern of a float; memcpy does this without breaking the
// aliasing rules. The bytes 00 00 48 41 read as 12.5.
float F32At(const std::string& bytes, std::size_t offset) {
    const std::uint32_t bits = static_cast<std::uint32_t>(I32At(bytes, offset));
    float value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Samples lie row by row: in a zone 40 wide, column 10 of row 10 is sample 410.
std::uint16_t SampleAt(const terrainwriter::Zone& zone, int column, int row) {
    return zone.samples[static_cast<std::size_t>(row) * static_cast<std::size_t>(zone.width) +
                        static_cast<std::size_t>(column)];
}

// Returns the parser's message, or an empty string when the recipe is accepted. A faulty recipe
// that slips through therefore fails the search for its expected text.
std::string Why(const std::string& text) {
    try {
        terrainrecipe::ParseRecipe(text, "zone.txt");
    } catch (const terrainrecipe::RecipeError& error) {
        return error.what();
    }
    return "";
}

// ---- recipes

TEST(MkterrainRecipe, ShapesAddUpOverTheGround) {
    // Samples count quarter units, so the heights expected below are multiplied by 4. The first
    // hill and the basin stand 20 columns apart with radii of 5 and 4, so neither reaches the
    // other.
    const terrainwriter::Zone zone = terrainrecipe::ParseRecipe(
        "# a comment\n"
        "size 40 20\n"
        "ground 100\n"
        "water 150\n"
        "hill 10 10 5 40\n"
        "basin 30 10 4 80\n"
        "hill 30 10 4 20\n"
        "hole 0 19\n"
        "tile 1 bmp 16x8 #102030\n"
        "tile 0 grey 4x4 #808080\n",
        "zone.txt");
    EXPECT_EQ(zone.width, 40);
    EXPECT_EQ(zone.height, 20);
    EXPECT_FLOAT_EQ(zone.waterLevel, 150.0f);
    EXPECT_EQ(SampleAt(zone, 10, 10), 140 * 4) << "a hill's full height at its centre";
    // Ground 100, less 80 for the basin, plus 20 for the second hill gives 40 units, stored as
    // 160.
    EXPECT_EQ(SampleAt(zone, 30, 10), 40 * 4) << "basin and hill at one place add up";
    // Column 15 is exactly 5 from the hill's centre at column 10, which is the hill's radius.
    EXPECT_EQ(SampleAt(zone, 15, 10), 100 * 4) << "nothing at the radius";
    EXPECT_EQ(SampleAt(zone, 0, 0), 100 * 4);
    // At distance 2 of 5 the height need only lie between foot and top, so the exact curve of the
    // slope may change without breaking the test.
    EXPECT_GT(SampleAt(zone, 12, 10), 100 * 4);
    EXPECT_LT(SampleAt(zone, 12, 10), 140 * 4);
    EXPECT_EQ(SampleAt(zone, 0, 19), 0) << "a hole";
    // Tiles keep the order of the recipe's lines and are not sorted by number: tile 1 comes first
    // here.
    ASSERT_EQ(zone.tiles.size(), 2u);
    EXPECT_EQ(zone.tiles[0].number, 1);
    EXPECT_EQ(zone.tiles[0].format, terrainwriter::TileFormat::Bmp);
    EXPECT_EQ(zone.tiles[0].width, 16);
    EXPECT_EQ(zone.tiles[0].height, 8);
    EXPECT_EQ(zone.tiles[0].red, 0x10);
    EXPECT_EQ(zone.tiles[0].green, 0x20);
    EXPECT_EQ(zone.tiles[0].blue, 0x30);
    EXPECT_EQ(zone.tiles[1].format, terrainwriter::TileFormat::GreyJpeg);
}

// A sample of 0 means a hole, so the lowest real ground is 1, a quarter unit. The upper limit is
// 4096 units, which is 4096 * 4 = 16384 as a sample.
TEST(MkterrainRecipe, HeightsStayWithinWhatASampleHolds) {
    // At column 0 the sum is 5000 - 9000 = -4000, below the range. The basin's radius of 1 leaves
    // column 3 at 5000, above it.
    const terrainwriter::Zone zone =
        terrainrecipe::ParseRecipe("size 4 1\nground 5000\nbasin 0 0 1 9000\n", "zone.txt");
    EXPECT_EQ(SampleAt(zone, 0, 0), 1) << "deep ground is held at a quarter unit, never a hole";
    EXPECT_EQ(SampleAt(zone, 3, 0), 16384) << "high ground is held at 4096";
    // 100.3 * 4 is 401.2, which is stored as the whole number 401.
    EXPECT_EQ(terrainwriter::SampleForHeight(100.3f), 401);
    EXPECT_EQ(terrainwriter::SampleForHeight(-3.0f), 1);
}

TEST(MkterrainRecipe, FaultsNameTheLine) {
    // The expected text is looked for anywhere in the message, so an entry may leave out the name
    // and line, as the one for the empty recipe does.
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"ground 10\n", "zone.txt:1: the recipe starts with 'size'"},
        {"", "the recipe has no 'size'"},
        {"size 4 4\nsize 4 4\n", "zone.txt:2: 'size' is given twice"},
        {"size 0 4\n", "zone.txt:1: a grid of 0 x 4"},
        {"size 4 4\nhill 1 1 0 10\n", "zone.txt:2: a radius of 0"},
        {"size 4 4\nhill 1 1 2\n", "zone.txt:2: 'hill' takes 4 values, not 3"},
        {"size 4 4\nhole 4 0\n", "zone.txt:2: hole 4 0 lies outside the grid"},
        {"size 4 4\nwater 5000\n", "zone.txt:2: a water level of 5000"},
        {"size 4 4\ntile 256 jpg 4x4 #000000\n", "zone.txt:2: tile 256 is outside 0 ... 255"},
        {"size 4 4\ntile 1 png 4x4 #000000\n", "zone.txt:2: tile format 'png'"},
        {"size 4 4\ntile 1 jpg 4by4 #000000\n", "zone.txt:2: tile size '4by4' is not WIDTHxHEIGHT"},
        {"size 4 4\ntile 1 jpg 4x4 #00000g\n", "zone.txt:2: colour '#00000g' is not #rrggbb"},
        {"size 4 4\ntile 1 jpg 4x4 #000000\ntile 1 bmp 4x4 #000000\n", "zone.txt:3: tile 1 is given twice"},
        {"size 4 4\nmountain 1 1 1 1\n", "zone.txt:2: unknown statement 'mountain'"},
        {"size 4 4\nground high\n", "zone.txt:2: 'high' is not a number"},
    };
    // A failed expectation does not end the loop; the trace shows which recipe it belongs to.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_NE(Why(c.text).find(c.expected), std::string::npos) << Why(c.text);
    }
}

// ---- zone files

TEST(MkterrainWriter, MapAndInfoAreTheClientsLayout) {
    // Gives six samples of 10 * 4 = 40. The second is then changed to a value whose two bytes
    // differ, so that a swapped byte order would show as 0x3412.
    terrainwriter::Zone zone = terrainwriter::FlatZone(3, 2, 10.0f);
    zone.samples[1] = 0x1234;
    const std::string map = terrainwriter::EncodeMap(zone);
    // Width and height take two bytes each, followed by two bytes for each of the 3 * 2 samples:
    // 16 bytes in all.
    ASSERT_EQ(map.size(), 4u + 3u * 2u * 2u);
    EXPECT_EQ(U16At(map, 0), 3);
    EXPECT_EQ(U16At(map, 2), 2);
    EXPECT_EQ(U16At(map, 4), 40);
    EXPECT_EQ(U16At(map, 6), 0x1234);

    // The level is written twice, as a sixteenth of its value: 200 / 16 = 12.5.
    const std::string info = terrainwriter::EncodeInfo(200.0f);
    ASSERT_EQ(info.size(), 8u);
    EXPECT_FLOAT_EQ(F32At(info, 0), 12.5f);
    EXPECT_FLOAT_EQ(F32At(info, 4), 12.5f);

    // Leaves five samples for a grid of 3 x 2. The encoder must refuse this, since a reader takes
    // the number of samples from the header.
    zone.samples.pop_back();
    EXPECT_THROW(terrainwriter::EncodeMap(zone), terrainwriter::WriteError) << "samples missing";
    // 0x10000 is one more than the two-byte width field can hold.
    EXPECT_THROW(terrainwriter::FlatZone(0x10000, 1, 1.0f), terrainwriter::WriteError) << "no room in a u16";
}

TEST(MkterrainWriter, JpegTilesDecodeToTheirColour) {
    for (const terrainwriter::TileFormat format : {terrainwriter::TileFormat::Jpeg, terrainwriter::TileFormat::GreyJpeg}) {
        const terrainwriter::Tile tile{7, format, 24, 16, 200, 60, 30};
        const std::string bytes = terrainwriter::EncodeTile(tile);
        // The number is padded to four digits and the ending follows the format.
        EXPECT_EQ(terrainwriter::TileFileName(tile), "0007.jpg");
        int width = 0, height = 0, channels = 0;
        // Asking for 3 channels makes stb_image spread a grey picture over red, green and blue,
        // while channels still reports what the file itself holds.
        stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                                static_cast<int>(bytes.size()), &width, &height, &channels, 3);
        ASSERT_NE(pixels, nullptr);
        EXPECT_EQ(width, 24);
        EXPECT_EQ(height, 16);
        const bool grey = format == terrainwriter::TileFormat::GreyJpeg;
        EXPECT_EQ(channels, grey ? 1 : 3);
        // For the grey format the test expects the tile's red value, 200, in all three channels.
        const int expected[3] = {200, grey ? 200 : 60, grey ? 200 : 30};
        // Looks at the first and the last pixel; the last begins at byte (384 - 1) * 3 = 1149.
        // JPEG loses detail, hence the tolerance of 4.
        for (int i : {0, (24 * 16 - 1) * 3})
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(pixels[i + c], expected[c], 4) << "pixel byte " << i + c;
        stbi_image_free(pixels);
    }
}

TEST(MkterrainWriter, BmpTileReadsWithTheClientsBitmapReader) {
    const terrainwriter::Tile tile{3, terrainwriter::TileFormat::Bmp, 5, 3, 0x20, 0x40, 0x80};
    EXPECT_EQ(terrainwriter::TileFileName(tile), "0003.bmp");
    const std::string bytes = terrainwriter::EncodeTile(tile);
    // The description points into bytes, so that string must stay alive and unchanged while the
    // file is open.
    const VFileMemory memory{bytes.data(), bytes.size()};
    kvVFile* file = kvVFile_OpenNewSystem(nullptr, VFileKind::Memory, nullptr, &memory, VFileOpen::ReadOnly);
    ASSERT_NE(file, nullptr);
    kvBitmap* bitmap = kvBitmap_CreateFromFile(file, 0);
    // Closed before the bitmap is checked, because a failing ASSERT leaves the test at once and
    // would skip the close.
    kvVFile_Close(file);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->Info.Width, 5);
    EXPECT_EQ(bitmap->Info.Height, 3);
    kvBitmap* lock = nullptr;
    // The lock asks for 32 bits a pixel, so the offsets below do not depend on the format in which
    // the bitmap was stored.
    ASSERT_TRUE(kvBitmap_LockForRead(bitmap, &lock, 0, 0, kvPixelFormat_XRGB32, 0, 0));
    const auto* bits = static_cast<const std::uint8_t*>(kvBitmap_GetBits(lock));
    std::uint32_t last = 0;  // the last row's last pixel, 0x00RRGGBB
    // Stride counts pixels here, hence the factor of 4. Row 2 is the last of three rows and pixel
    // 4 the last of five. The value is copied out before the unlock, after which bits is not used
    // again.
    std::memcpy(&last, bits + 2 * static_cast<std::size_t>(lock->Info.Stride) * 4 + 4 * 4, sizeof last);
    kvBitmap_UnLock(lock);
    kvBitmap_Destroy(&bitmap);
    // The mask drops the unused top byte; 0x20, 0x40 and 0x80 then stand as 0x204080.
    EXPECT_EQ(last & 0xFFFFFFu, 0x204080u);
}

TEST(MkterrainWriter, BadTilesAreRefused) {
    EXPECT_THROW(terrainwriter::EncodeTile({256, terrainwriter::TileFormat::Jpeg, 4, 4, 0, 0, 0}),
                 terrainwriter::WriteError);
    EXPECT_THROW(terrainwriter::EncodeTile({1, terrainwriter::TileFormat::Jpeg, 0, 4, 0, 0, 0}),
                 terrainwriter::WriteError);
    terrainwriter::Zone zone = terrainwriter::FlatZone(2, 2, 1.0f);
    // The two formats would give different file names, 0001.jpg and 0001.bmp, so the clash has to
    // be found by tile number.
    zone.tiles = {{1, terrainwriter::TileFormat::Jpeg, 4, 4, 0, 0, 0}, {1, terrainwriter::TileFormat::Bmp, 4, 4, 0, 0, 0}};
    EXPECT_THROW(terrainwriter::ZoneFiles(zone), terrainwriter::WriteError) << "two pictures for one tile";
}

TEST(MkterrainWriter, ArchiveOpensAsTheClientsDirectory) {
    testfiles::TempFolder dir;
    terrainwriter::Zone zone = terrainfiles::FlatZone(64, 32, 50.0f);
    terrainfiles::AddTiles(zone, {1, 0}, terrainwriter::TileFormat::Jpeg, 8, 10, 20, 30);
    terrainfiles::WriteZoneArchive(dir / "zone.tfl", zone);

    const std::map<std::string, std::string> files = terrainfiles::ReadArchive(dir / "zone.tfl");
    std::vector<std::string> names;
    // The map hands the names out sorted, so the order of the files inside the archive is not
    // tested. There is no qtree.dat, since only the writer has run.
    for (const auto& [name, bytes] : files) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"0000.jpg", "0001.jpg", "info.dat", "map.dat"}));
    EXPECT_EQ(files.at("map.dat"), terrainwriter::EncodeMap(zone));

    // Opened by name through the directory handle, as the terrain opens its files.
    terrainfiles::Handle directory = terrainfiles::OpenArchive(dir / "zone.tfl");
    ASSERT_NE(directory, nullptr);
    kvVFile* info = kvVFile_Open(directory.get(), "info.dat", VFileOpen::ReadOnly);
    ASSERT_NE(info, nullptr);
    char raw[8] = {};
    EXPECT_TRUE(kvVFile_Read(info, raw, sizeof raw));
    kvVFile_Close(info);
    EXPECT_EQ(std::string(raw, 8), terrainwriter::EncodeInfo(200.0f));
    EXPECT_EQ(kvVFile_Open(directory.get(), "0002.jpg", VFileOpen::ReadOnly), nullptr);

    // A missing and a broken archive both read as an empty map. Tests that need a file must
    // therefore check that it is there before they use at().
    EXPECT_TRUE(terrainfiles::ReadArchive(dir / "missing.tfl").empty());
    testfiles::WriteFile(dir / "broken.tfl", "VF00 and nothing else");
    EXPECT_TRUE(terrainfiles::ReadArchive(dir / "broken.tfl").empty());
    EXPECT_EQ(terrainfiles::OpenArchive(dir / "broken.tfl"), nullptr);
}

// The fixture helpers write what they are told, without the writer's checks, so that other tests
// can make faulty files. InfoBytes stores -5 as it stands and does not divide it by 16.
TEST(MkterrainWriter, FixtureBytesAreAsGiven) {
    EXPECT_EQ(terrainfiles::InfoBytes(300.0f).size(), 8u);
    EXPECT_EQ(terrainfiles::InfoBytes(300.0f, 3).size(), 3u);
    EXPECT_FLOAT_EQ(F32At(terrainfiles::InfoBytes(-5.0f), 0), -5.0f);
    // The header claims 512 x 512, but two samples follow: 4 + 2 * 2 = 8 bytes.
    const std::string map = terrainfiles::MapBytes(512, 512, {1, 2});
    EXPECT_EQ(map.size(), 8u) << "a short map stays short";
    EXPECT_EQ(U16At(map, 0), 512);
    EXPECT_EQ(U16At(map, 6), 2);
}

// ---- the program and the sample zone

class MkterrainSample : public ::testing::Test {
protected:
    // GoogleTest makes a new fixture object for each test, so no test sees another one's files.
    testfiles::TempFolder dir_;
};

// The sample's pictures and heights, as the recipe gives them.
TEST_F(MkterrainSample, RecipeHasHillsABasinUnderTheWaterAndHoles) {
    const terrainwriter::Zone zone = terrainrecipe::LoadRecipeFile(kSampleRecipe);
    EXPECT_EQ(zone.width, 64);
    EXPECT_EQ(zone.height, 64);
    int holes = 0, underWater = 0, high = 0;
    // Holes are counted first, since a sample of 0 would otherwise pass as ground under the water.
    for (std::uint16_t sample : zone.samples) {
        if (sample == 0) ++holes;
        else if (sample * 0.25f < zone.waterLevel) ++underWater;
        else if (sample * 0.25f > 500.0f) ++high;
    }
    EXPECT_EQ(holes, 3);
    EXPECT_GT(underWater, 20);
    EXPECT_GT(high, 20);
    // The basin lies in the fourth patch, the hills in the first two.
    EXPECT_LT(SampleAt(zone, 48, 48) * 0.25f, zone.waterLevel - 100.0f);
    // Patches are 32 samples wide in this 64 x 64 zone, so column 14, row 14 is in the first and
    // column 48, row 48 in the fourth.
    EXPECT_GT(SampleAt(zone, 14, 14) * 0.25f, 600.0f);
    ASSERT_EQ(zone.tiles.size(), 4u);
    int bmps = 0;
    for (const terrainwriter::Tile& tile : zone.tiles) bmps += tile.format == terrainwriter::TileFormat::Bmp;
    EXPECT_EQ(bmps, 1);
}

// The program must give the same map as the library does from the same recipe, and add the tree
// that the writer alone does not make.
TEST_F(MkterrainSample, ProgramWritesTheZoneArchive) {
    const auto run = testfiles::RunChild({kMkterrain, kSampleRecipe.string(), (dir_ / "c_08.tfl").string()}, dir_.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(fs::exists(dir_ / "c_08.tfl.part"));
    const std::map<std::string, std::string> files = terrainfiles::ReadArchive(dir_ / "c_08.tfl");
    const terrainwriter::Zone zone = terrainrecipe::LoadRecipeFile(kSampleRecipe);
    ASSERT_EQ(files.count("map.dat"), 1u);
    EXPECT_EQ(files.at("map.dat"), terrainwriter::EncodeMap(zone));
    EXPECT_EQ(files.at("info.dat"), terrainwriter::EncodeInfo(200.0f));
    for (const char* tile : {"0000.jpg", "0001.jpg", "0002.bmp", "0003.jpg"}) EXPECT_EQ(files.count(tile), 1u) << tile;

    // The tree the client's terrain built: four patches, five nodes, eight lists a patch.
    ASSERT_EQ(files.count("qtree.dat"), 1u) << run.err;
    const std::string& tree = files.at("qtree.dat");
    // Checked before any offset is read: 8 + 464 + 8 + 420 + 4 = 904 bytes reach up to and
    // including the count of lists.
    ASSERT_GE(tree.size(), 8u + 4u * 116u + 8u + 5u * 84u + 4u);
    EXPECT_EQ(I32At(tree, 0), 4);
    EXPECT_EQ(I32At(tree, 4), 116);
    // The node block begins behind the patch records, at byte 472, with its own count and record
    // size.
    const std::size_t nodes = 8 + 4 * 116;
    EXPECT_EQ(I32At(tree, nodes), 5);
    EXPECT_EQ(I32At(tree, nodes + 4), 84);
    EXPECT_EQ(I32At(tree, nodes + 8 + 5 * 84), 8);
    // The basin's patch (tile 3) lies under the water, the others not.
    for (int patch = 0; patch < 4; ++patch) {
        // Patch 2, for example, starts at byte 8 + 2 * 116 = 240. The tile number is read from the
        // record, so the patches may come in any order.
        const std::size_t record = 8 + static_cast<std::size_t>(patch) * 116;
        const int tile = U16At(tree, record + 110);
        EXPECT_EQ(tree[record + 107] & 1, tile == 3 ? 1 : 0) << "patch " << patch;
        EXPECT_GT(U16At(tree, record + 24), 0) << "level 0 has triangles";
    }
}

TEST_F(MkterrainSample, ABadRecipeWritesNothing) {
    testfiles::WriteFile(dir_ / "bad.txt", "size 64 64\nhill 1 2\n");
    // An archive from an earlier run stands at the target; a failed run must leave it as it was
    // and drop no .part file beside it.
    testfiles::WriteFile(dir_ / "old.tfl", "kept");
    const auto run = testfiles::RunChild({kMkterrain, (dir_ / "bad.txt").string(), (dir_ / "old.tfl").string()},
                                         dir_.path());
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("bad.txt:2: 'hill' takes 4 values, not 2"), std::string::npos) << run.err;
    EXPECT_EQ(testfiles::ReadFile(dir_ / "old.tfl"), "kept");
    EXPECT_FALSE(fs::exists(dir_ / "old.tfl.part"));

    // Wrong arguments end with 2, a recipe that is faulty or cannot be found with 1.
    const auto usage = testfiles::RunChild({kMkterrain, "only-one"}, dir_.path());
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_NE(usage.err.find("usage: mkterrain RECIPE ARCHIVE"), std::string::npos);
    const auto missing = testfiles::RunChild({kMkterrain, (dir_ / "none.txt").string(), (dir_ / "x.tfl").string()},
                                             dir_.path());
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_FALSE(fs::exists(dir_ / "x.tfl"));
}

TEST_F(MkterrainSample, InstallMakesTheZoneFromItsRecipe) {
    // copy_file does not make folders, so the target's folder has to exist first.
    fs::create_directories(dir_ / "data/terrain");
    fs::copy_file(kSampleRecipe, dir_ / "data/terrain/c_08.txt");
    testfiles::WriteFile(dir_ / "game.bin", "not really a program");
    const auto run = testfiles::RunChild({kMkinstall, "--data", (dir_ / "data").string(), "--exe",
                                          (dir_ / "game.bin").string(), "--out", (dir_ / "out").string()},
                                         dir_.path());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(fs::exists(dir_ / "out/terrain/c_08.txt")) << "the recipe is not installed";
    const std::map<std::string, std::string> files = terrainfiles::ReadArchive(dir_ / "out/terrain/c_08.tfl");
    ASSERT_EQ(files.count("map.dat"), 1u);
    // The installed map is compared with one encoded here from the same recipe.
    EXPECT_EQ(files.at("map.dat"), terrainwriter::EncodeMap(terrainrecipe::LoadRecipeFile(kSampleRecipe)));
    EXPECT_EQ(files.count("qtree.dat"), 1u) << "built and saved by the client's terrain";

    // A broken recipe stops the installation before anything is written.
    testfiles::WriteFile(dir_ / "data/terrain/c_08.txt", "size 64 64\nvolcano\n");
    // A new output folder is used, so its absence afterwards shows that not even the folder was
    // made.
    const auto bad = testfiles::RunChild({kMkinstall, "--data", (dir_ / "data").string(), "--exe",
                                          (dir_ / "game.bin").string(), "--out", (dir_ / "out2").string()},
                                         dir_.path());
    EXPECT_NE(bad.exitCode, 0);
    EXPECT_NE(bad.err.find("c_08.txt:2: unknown statement 'volcano'"), std::string::npos) << bad.err;
    EXPECT_FALSE(fs::exists(dir_ / "out2"));

    // Without a recipe the start-up still finds its marker archive.
    fs::remove(dir_ / "data/terrain/c_08.txt");
    const auto bare = testfiles::RunChild({kMkinstall, "--data", (dir_ / "data").string(), "--exe",
                                           (dir_ / "game.bin").string(), "--out", (dir_ / "out3").string()},
                                          dir_.path());
    ASSERT_EQ(bare.exitCode, 0) << bare.err;
    // Existence is tested apart from the content, because ReadArchive gives an empty map for a
    // missing file as well.
    EXPECT_TRUE(fs::exists(dir_ / "out3/terrain/c_08.tfl"));
    EXPECT_TRUE(terrainfiles::ReadArchive(dir_ / "out3/terrain/c_08.tfl").empty());
}

}  // namespace mkterraintest
