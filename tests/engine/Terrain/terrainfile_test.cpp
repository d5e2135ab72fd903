// The zone files through a real folder of the virtual file system: "map.dat", "info.dat",
// "qtree.dat" and the JPEG and BMP tiles, read and written by the terrain commands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

#include "engine/Bitmap/bitmap.h"
#include "engine/Engine/bitmaplist.h"
#include "engine/Terrain/terrain.h"
#include "host/vfile.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/bmpfile.h"
#include "tests/support/logfolder.h"
#include "tests/support/tempfolder.h"
#include "tests/support/terrainfiles.h"
#include "tests/support/testengine.h"
#include "tests/support/vfiles.h"

namespace {

namespace fs = std::filesystem;
using testfiles::ReadFile;
using testfiles::WriteFile;

// Appends the low 16 bits of v, low byte first, and drops higher bits: 512 becomes the bytes 00
// 02. The helpers build file contents byte by byte, so the result does not depend on the byte
// order of the machine.
void Put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
// Low half first, which keeps the four bytes little-endian as a whole and lets Get32 read them
// back.
void Put32(std::string& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
// Copies the bit pattern rather than converting the number, so the quiet NaN of the water level
// test reaches the file as a NaN.
void PutF(std::string& out, float f) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    Put32(out, bits);
}
// The caller must make sure that at + 4 lies within the bytes; there is no check here. The cast
// through unsigned char matters: a byte such as 0xFF in a signed char would widen to 0xFFFFFFFF
// and set all the higher bits of the result.
std::uint32_t Get32(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
    return v;
}
float GetF(const std::string& bytes, std::size_t at) {
    const std::uint32_t bits = Get32(bytes, at);
    float f = 0.0f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// "map.dat" of a grid whose sample (c, r) is sample(c, r).
template <class Sample>
std::string MapFile(std::uint32_t width, std::uint32_t height, Sample sample) {
    // A four-byte header, width then height, followed by the samples row by row, two bytes each: 2
    // + 2 + 2 * width * height bytes in all. Samples are cut to 16 bits by Put16, so the callbacks
    // have to stay below 65536.
    std::string out;
    Put16(out, width);
    Put16(out, height);
    for (std::uint32_t r = 0; r < height; ++r)
        for (std::uint32_t c = 0; c < width; ++c) Put16(out, sample(c, r));
    return out;
}

// The encoder hands over its output in pieces, so each call appends to the string passed as
// context instead of replacing it.
void StbAppend(void* context, void* data, int size) { static_cast<std::string*>(context)->append(static_cast<char*>(data), size); }

// A JPEG of one colour (one channel when grey).
std::string Jpeg(int width, int height, int channels, const std::vector<std::uint8_t>& colour) {
    // The colour needs at least as many entries as there are channels, since that many are copied
    // for each pixel. Quality 95 is still lossy, which is why decoded pixels are compared with
    // Near and not for equality.
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < width * height; ++i) pixels.insert(pixels.end(), colour.begin(), colour.begin() + channels);
    std::string out;
    EXPECT_NE(stbi_write_jpg_to_func(&StbAppend, &out, width, height, channels, pixels.data(), 95), 0);
    return out;
}

// The tolerance applies to each channel on its own and is inclusive: with 6, a red of 206 still
// matches 200, and 207 does not.
bool Near(const testsupport::Rgb& a, const testsupport::Rgb& b, int tolerance = 6) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// One terrain over a folder opened as a directory of the virtual file system.
class TerrainFileTest : public ::testing::Test {
protected:
    // The order matters: the folder must exist before it is opened, and the terrain needs the
    // running engine. A failed ASSERT here skips the test body, but TearDown still runs, with
    // terrain_ possibly null.
    void SetUp() override {
        ASSERT_TRUE(client_.ok());
        ASSERT_TRUE(engine_.ok());
        fs::create_directories(Zone());
        directory_ = Open();
        ASSERT_NE(directory_, nullptr);
        terrain_ = kvTerrain_Create(engine_.get(), nullptr, 1);
        ASSERT_NE(terrain_, nullptr);
    }
    // The terrain goes first because it keeps the directory pointer in its Directory field;
    // closing the folder earlier would leave it with a dangling handle.
    void TearDown() override {
        if (terrain_) kvTerrain_Destroy(terrain_);
        kvVFile_Close(directory_);
    }

    // A folder below the client's base folder, as a directory handle.
    static kvVFile* Open(const char* name = "zone", unsigned flags = 0) {
        // Directory is added to whatever the caller asks for, so callers pass only extras such as
        // ReadOnly.
        return kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, name, nullptr, flags | VFileOpen::Directory);
    }
    fs::path Zone() const { return folder_ / "zone"; }
    fs::path Other() const { return folder_ / "other"; }
    void Put(const std::string& name, const std::string& bytes) const { WriteFile(Zone() / name, bytes); }
    std::string Get(const std::string& name) const { return ReadFile(Zone() / name); }
    bool Has(const std::string& name) const { return fs::exists(Zone() / name); }
    void Remove(const std::string& name) const { fs::remove(Zone() / name); }

    // Data comes before size here, the reverse of kvTerrain_Command, so that the usual call with
    // just a handle can leave the size at 0.
    void Command(std::int32_t command, void* data = nullptr, std::int32_t size = 0) {
        kvTerrain_Command(terrain_, command, size, data);
    }
    // Commands 39, 1 and 3 as the world manager opens a zone.
    void OpenZone() {
        Command(39);
        Command(39, directory_);
        Command(1, directory_);
        Command(3, directory_);
    }
    // Whether the quadtree side of the terrain is in this build.
    testfiles::TempFolder folder_;
    // Members are built in the order of declaration and destroyed in reverse. folder_ has to stay
    // above client_, whose initialiser takes its path, and the folder then outlives both the
    // client and the engine.
    testfiles::ClientFolder client_{folder_.path()};
    testsupport::TestEngine engine_;
    kvVFile* directory_ = nullptr;
    kvTerrain* terrain_ = nullptr;
};

TEST_F(TerrainFileTest, MapGivesTheGridWithTwoZeroRowsAndCellsOf64) {
    // Each sample tells its column and row: the last one, column 39 of row 2, is 1 + 39 + 200 =
    // 240. A swapped or shifted axis would show at once.
    Put("map.dat", MapFile(40, 3, [](std::uint32_t c, std::uint32_t r) { return 1 + c + 100 * r; }));
    // A size other than 64 beforehand proves that loading the map sets the cell size.
    terrain_->CellSizeX = terrain_->CellSizeZ = 10.0f;
    Command(1, directory_);
    ASSERT_EQ(terrain_->Width, 40);
    ASSERT_EQ(terrain_->Height, 3);
    EXPECT_FLOAT_EQ(terrain_->CellSizeX, 64.0f);
    EXPECT_FLOAT_EQ(terrain_->CellSizeZ, 64.0f);
    // Three rows from the file plus two extra rows of 40 zeros, 200 samples in all. The loop below
    // checks the tail from index 120 on.
    ASSERT_EQ(terrain_->Samples.size(), 40u * 5u);
    EXPECT_EQ(kvTerrain_SampleAt(terrain_, 0, 0), 1);
    EXPECT_EQ(kvTerrain_SampleAt(terrain_, 39, 2), 240);
    for (std::size_t i = 40 * 3; i < terrain_->Samples.size(); ++i) EXPECT_EQ(terrain_->Samples[i], 0);
    EXPECT_EQ(terrain_->Directory, directory_);
}

TEST_F(TerrainFileTest, AShortOrMissingMapKeepsThePreviousGrid) {
    Put("map.dat", MapFile(2, 2, [](std::uint32_t, std::uint32_t) { return 9; }));
    Command(1, directory_);
    ASSERT_EQ(terrain_->Width, 2);
    // A copy, not a reference, so that the later comparisons are against the grid as it was before
    // the bad files were tried.
    const std::vector<std::uint16_t> grid = terrain_->Samples;
    // The header asks for 512 * 512 * 2 = 524288 bytes of samples and only 100 follow.
    std::string huge;
    Put16(huge, 512);
    Put16(huge, 512);
    huge.append(100, '\x01');
    const std::string full = MapFile(4, 4, [](std::uint32_t, std::uint32_t) { return 7; });
    // The last case lacks a single byte: a 4 x 4 map takes 4 + 32 = 36 bytes and gets 35. A map is
    // taken whole or not at all.
    const std::string cases[] = {"", "\x04", "\x04\0\x04", huge, full.substr(0, full.size() - 1)};
    for (const std::string& bytes : cases) {
        SCOPED_TRACE(bytes.size());
        Put("map.dat", bytes);
        // A refused map must leave the cell size alone too; a load that reset it to 64 before
        // noticing the missing bytes would be caught here.
        terrain_->CellSizeX = 5.0f;
        Command(1, directory_);
        EXPECT_EQ(terrain_->Width, 2);
        EXPECT_EQ(terrain_->Height, 2);
        EXPECT_EQ(terrain_->Samples, grid);
        EXPECT_FLOAT_EQ(terrain_->CellSizeX, 5.0f);
    }
    Remove("map.dat");
    Command(1, directory_);
    EXPECT_EQ(terrain_->Samples, grid);
}

// The patch count follows the grid's width alone: a map of a few kilobytes could ask for
// tens of thousands of patches. Past 16 patches a side the tiles have no numbers left, and
// the map is refused before its samples are read, with the zone named in the log.
TEST_F(TerrainFileTest, AMapWiderOrDeeperThanTheTilesCanNumberIsRefusedWithTheZonesName) {
    testfiles::GameLogFolder logs;
    const fs::path archive = folder_ / "c_77.tfl";
    struct Case {
        std::uint16_t width, height;
        bool taken;
    };
    // The limit lies between 543 and 544, for the width and for the height: with patches of 32
    // cells, 543 / 32 gives 16 whole patches a side and 544 / 32 gives 17. The one-row and
    // one-column maps show that either side alone is enough for a refusal.
    const Case cases[] = {
        {8192, 1, false}, {65535, 1, false}, {544, 1, false}, {1, 544, false}, {544, 544, false},
        {543, 2, true},   {2, 543, true},    {512, 512, true}, {257, 3, true},  {32, 32, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        // The previous zone's grid and tree.
        Put("map.dat", MapFile(64, 64, [](std::uint32_t, std::uint32_t) { return 400; }));
        // Every case starts from a good 64 x 64 grid and a tree built from it, so that a refusal
        // has something to preserve. Command 3 without a directory builds the tree from the grid
        // alone.
        Command(1, directory_);
        Command(3);
        ASSERT_EQ(terrain_->Width, 64);
        const std::vector<std::uint16_t> before = terrain_->Samples;
        // Counted before the commands, so that a refusal can be held to exactly one new message,
        // even though command 3 runs after the refused command 1.
        const std::size_t logged = logs.Messages().size();

        terrainfiles::WriteArchive(
            archive, {{"map.dat", MapFile(c.width, c.height, [](std::uint32_t col, std::uint32_t) { return col + 1; })}});
        terrainfiles::Handle zone = terrainfiles::OpenArchive(archive);
        ASSERT_NE(zone, nullptr);
        terrain_->CellSizeX = 5.0f;
        Command(1, zone.get());
        Command(3, zone.get());
        // The zone handle goes out of scope at the end of this pass, so the terrain is made to
        // forget its directory first.
        Command(39);
        const std::vector<std::string> lines = logs.Messages();
        if (c.taken) {
            EXPECT_EQ(terrain_->Width, c.width);
            EXPECT_EQ(terrain_->Height, c.height);
            // The samples are column + 1, so the last one of a row equals the width. That also
            // fits 16 bits for the widest case, 65535.
            EXPECT_EQ(kvTerrain_SampleAt(terrain_, c.width - 1, c.height - 1), c.width);
            EXPECT_FLOAT_EQ(terrain_->CellSizeX, 64.0f);
            ASSERT_NE(terrain_->QuadTree, nullptr);
            EXPECT_LE(terrain_->QuadTree->NumPatches, kvTerrain_NumTiles);
            continue;
        }
        EXPECT_EQ(terrain_->Width, 64);
        EXPECT_EQ(terrain_->Height, 64);
        EXPECT_EQ(terrain_->Samples, before);
        EXPECT_FLOAT_EQ(terrain_->CellSizeX, 5.0f);
        ASSERT_NE(terrain_->QuadTree, nullptr);
        // Two patches of 32 cells a side for the old 64 x 64 grid. Command 3 ran on the kept grid,
        // not on the refused size.
        EXPECT_EQ(terrain_->QuadTree->NumPatches, 4) << "the tree of the grid kept";
        ASSERT_EQ(lines.size(), logged + 1);
        EXPECT_NE(lines.back().find("c_77.tfl"), std::string::npos) << lines.back();
        EXPECT_NE(lines.back().find(std::to_string(c.width) + "x" + std::to_string(c.height)), std::string::npos)
            << lines.back();
    }
}

TEST_F(TerrainFileTest, InfoGivesTheClampedWaterLevel) {
    struct Case {
        std::string bytes;
        float level;
    };
    // Writes the level as the file holds it, in units of 16: 12.5 in the file stands for a water
    // level of 200.
    auto info = [](float v) {
        std::string out;
        PutF(out, v);
        return out;
    };
    // 300 * 16 = 4800 is cut to the upper limit 4080, while negative values and NaN end at 0. Only
    // the first float counts: 3 followed by 99 gives 48. With fewer than four bytes there is no
    // level to read, and the 77 set before the command stays.
    const Case cases[] = {
        {info(300.0f), 4080.0f},
        {info(-5.0f), 0.0f},
        {info(12.5f), 200.0f},
        {info(3.0f) + info(99.0f), 48.0f},
        {info(std::numeric_limits<float>::quiet_NaN()), 0.0f},
        {"\x01\x02\x03", 77.0f},
        {"", 77.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes.size());
        Put("info.dat", c.bytes);
        // Reset for each case, otherwise a level left by the case before could pass for a kept
        // one.
        terrain_->WaterLevel = 77.0f;
        Command(33, directory_);
        EXPECT_FLOAT_EQ(terrain_->WaterLevel, c.level);
        // The directory is remembered even when "info.dat" is too short to give a level.
        EXPECT_EQ(terrain_->Directory, directory_);
    }
    Remove("info.dat");
    terrain_->WaterLevel = 77.0f;
    Command(33, directory_);
    EXPECT_FLOAT_EQ(terrain_->WaterLevel, 77.0f);
}

TEST_F(TerrainFileTest, SavedMapAndInfoLoadBackTheSame) {
    // The values differ along both axes and reach 511 * 7 + 511 * 13 = 10220, so both bytes of a
    // sample are exercised.
    Put("map.dat", MapFile(512, 512, [](std::uint32_t c, std::uint32_t r) { return (c * 7 + r * 13) & 0x3FFF; }));
    Command(1, directory_);
    ASSERT_EQ(terrain_->Width, 512);
    terrain_->WaterLevel = 333.0f;
    float point[3] = {0.0f, 123.5f, 0.0f};
    // The 12 is the size of the three floats. The height 123.5 given here must not turn up in
    // "info.dat": both of its floats are expected to come from the water level.
    kvTerrain_Command(terrain_, 36, 12, point);
    const std::vector<std::uint16_t> grid = terrain_->Samples;

    kvVFile* out = Open("other");
    ASSERT_NE(out, nullptr);
    kvTerrain_Command(terrain_, 35, 0, out);
    kvTerrain_Command(terrain_, 34, 0, out);
    // Closed before the files are read back through the ordinary file system.
    kvVFile_Close(out);
    const std::string map = ReadFile(Other() / "map.dat");
    // Header plus 512 * 512 samples of two bytes. The two zero rows that the terrain keeps behind
    // the grid are not written.
    EXPECT_EQ(map.size(), 4u + 524288u);
    const std::string info = ReadFile(Other() / "info.dat");
    ASSERT_EQ(info.size(), 8u);
    EXPECT_FLOAT_EQ(GetF(info, 0), 333.0f / 16.0f);
    EXPECT_FLOAT_EQ(GetF(info, 4), 333.0f / 16.0f);

    kvTerrain* again = kvTerrain_Create(nullptr, nullptr, 0);
    kvVFile* in = Open("other", VFileOpen::ReadOnly);
    // Command 1 alone brings back both the grid and the water level, so it reads "info.dat" as
    // well as "map.dat". 333 / 16 = 20.8125 is exact in a float, and nothing is lost on the way.
    kvTerrain_Command(again, 1, 0, in);
    EXPECT_EQ(again->Width, 512);
    EXPECT_EQ(again->Samples, grid);
    EXPECT_FLOAT_EQ(again->WaterLevel, 333.0f);
    kvTerrain_Destroy(again);
    kvVFile_Close(in);
}

TEST_F(TerrainFileTest, TilesAreJpegFirstThenBmp) {
    Command(39, directory_);
    // Tile files are named by their number, padded to four digits. GetTile loads the file on first
    // use, so it may be written after command 39 has set the directory.
    Put("0007.bmp", testfiles::GreyBmp(8, 4, 90));
    kvBitmap* bmp = kvTerrain_GetTile(terrain_, 7);
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(kvBitmap_Width(bmp), 8);
    EXPECT_EQ(testsupport::RgbPixels(bmp)[0], (testsupport::Rgb{90, 90, 90}));
    EXPECT_TRUE(BitmapList_Has(engine_->Bitmaps, bmp));

    // With both files the JPEG wins; command 33 forgets the loaded one.
    Put("0007.jpg", Jpeg(16, 16, 3, {200, 40, 20}));
    Command(33, directory_);
    kvBitmap* jpg = kvTerrain_GetTile(terrain_, 7);
    ASSERT_NE(jpg, nullptr);
    EXPECT_EQ(kvBitmap_Width(jpg), 16);
    EXPECT_TRUE(Near(testsupport::RgbPixels(jpg)[0], {200, 40, 20})) << testsupport::RgbPixels(jpg)[0];
    EXPECT_EQ(kvTerrain_GetTile(terrain_, 7), jpg) << "loaded once";

    // A JPEG that opens but does not decode leaves the slot empty; the next use tries again.
    Put("0007.jpg", "not a picture");
    Command(33, directory_);
    // The 1 says that a file was opened, not that a picture came out of it. "0007.bmp" is still in
    // the folder, so the empty slot also shows that a broken JPEG does not fall back to the BMP.
    EXPECT_EQ(kvTerrain_LoadTile(terrain_, 7), 1);
    EXPECT_EQ(terrain_->Tiles[7], nullptr);
    Put("0007.jpg", Jpeg(4, 4, 3, {0, 0, 250}));
    EXPECT_NE(kvTerrain_GetTile(terrain_, 7), nullptr);

    EXPECT_EQ(kvTerrain_GetTile(terrain_, 8), nullptr) << "no file";
    // Tile numbers run from 0 to 255; 256 and -1 are the first ones outside on either side.
    EXPECT_EQ(kvTerrain_GetTile(terrain_, 256), nullptr);
    EXPECT_EQ(kvTerrain_GetTile(terrain_, -1), nullptr);
    Command(39);
    EXPECT_EQ(kvTerrain_LoadTile(terrain_, 9), 0) << "no directory";
}

TEST_F(TerrainFileTest, ATileClaimingAHugeSizeIsRefusedBeforeDecoding) {
    // A picture of a few bytes whose header claims 5 x 16777213 pixels, and one of 4097 x 1.
    std::string tall = testfiles::GreyBmp(5, 3, 40);
    // Byte 22 of a BMP holds its height, and a negative height means rows stored from the top
    // down. The sign must not hide the size: the row count is still 16777213.
    const std::int32_t rows = -16777213;
    std::memcpy(tall.data() + 22, &rows, 4);
    Put("0000.jpg", tall);
    Put("0001.jpg", Jpeg(4097, 1, 3, {1, 2, 3}));
    // 4096 columns is the widest picture accepted, one less than the tile above.
    Put("0002.jpg", Jpeg(4096, 2, 3, {1, 2, 3}));
    Put("0003.jpg", testfiles::GreyBmp(1, 0, 40));  // no rows at all
    Command(39, directory_);
    EXPECT_EQ(kvTerrain_GetTile(terrain_, 3), nullptr);
    // The file opens, hence the 1, but the slot must stay empty, as with a JPEG that cannot be
    // decoded.
    EXPECT_EQ(kvTerrain_LoadTile(terrain_, 0), 1);
    EXPECT_EQ(terrain_->Tiles[0], nullptr);
    EXPECT_EQ(kvTerrain_GetTile(terrain_, 1), nullptr);
    kvBitmap* widest = kvTerrain_GetTile(terrain_, 2);
    ASSERT_NE(widest, nullptr);
    EXPECT_EQ(kvBitmap_Width(widest), 4096);
}

TEST_F(TerrainFileTest, AGreyJpegFillsTheWholeBitmapInThreeChannels) {
    Put("0000.jpg", Jpeg(32, 24, 1, {128}));
    Command(39, directory_);
    kvBitmap* tile = kvTerrain_GetTile(terrain_, 0);
    ASSERT_NE(tile, nullptr);
    EXPECT_EQ(kvBitmap_Width(tile), 32);
    EXPECT_EQ(kvBitmap_Height(tile), 24);
    const std::vector<testsupport::Rgb> pixels = testsupport::RgbPixels(tile);
    ASSERT_EQ(pixels.size(), 32u * 24u);
    // Checks the whole bitmap: one channel copied as if it were three would fill only a third of
    // it and leave the rest wrong.
    for (const testsupport::Rgb& pixel : pixels) ASSERT_TRUE(Near(pixel, {128, 128, 128})) << pixel;
}

TEST_F(TerrainFileTest, SavedTilesComeBackAsJpegs) {
    kvBitmap* red = testsupport::Filled(32, 32, {220, 30, 30});
    // A 16-bit source with sides other than 32 shows that saving converts the pixel format and
    // keeps the size. RGB565 has only 5 or 6 bits a channel, so this tile is compared with the
    // wider tolerance of 10 below.
    kvBitmap* blue = testsupport::Filled(8, 16, {20, 40, 230}, kvPixelFormat_RGB565);
    kvTerrain_AddTexture(terrain_, 0, 0, red);
    kvTerrain_AddTexture(terrain_, 0, 201, blue);
    // The test gives up its own handles before saving, so the tiles must live on in the terrain
    // without them.
    kvBitmap_Destroy(&red);
    kvBitmap_Destroy(&blue);
    Command(40);  // nothing else to load: no directory
    Command(34, directory_);
    EXPECT_TRUE(Has("0000.jpg"));
    EXPECT_TRUE(Has("0201.jpg"));
    EXPECT_FALSE(Has("0001.jpg"));
    EXPECT_EQ(Get("info.dat").size(), 8u);

    kvTerrain* again = kvTerrain_Create(nullptr, nullptr, 1);
    kvTerrain_Command(again, 33, 0, directory_);
    // Command 40 fills the slots from the folder in one go, which is why Tiles is read directly
    // below, without GetTile. Numbers without a file stay null.
    kvTerrain_Command(again, 40, 0, nullptr);
    ASSERT_NE(again->Tiles[0], nullptr);
    ASSERT_NE(again->Tiles[201], nullptr);
    EXPECT_EQ(again->Tiles[1], nullptr);
    EXPECT_EQ(kvBitmap_Width(again->Tiles[201]), 8);
    EXPECT_EQ(kvBitmap_Height(again->Tiles[201]), 16);
    EXPECT_TRUE(Near(testsupport::RgbPixels(again->Tiles[0])[100], {220, 30, 30}));
    EXPECT_TRUE(Near(testsupport::RgbPixels(again->Tiles[201])[5], {20, 40, 230}, 10));
    // Neither terrain was given a level, so 200 is what a fresh one ends up with after saving and
    // loading.
    EXPECT_FLOAT_EQ(again->WaterLevel, 200.0f);
    kvTerrain_Destroy(again);
}

// ---- "qtree.dat"

// A tree over a 64 x 64 grid: four patches, a root and four leaves, with small meshes.
kvTerrain_QuadTree* HandMadeTree(kvTerrain* terrain) {
    // The tests store the pointer in the terrain's QuadTree and never delete it themselves. The
    // sizes and links below have to agree with each other, because the reader checks them when the
    // saved file comes back.
    auto* tree = new kvTerrain_QuadTree{};
    tree->Terrain = terrain;
    tree->NumPatches = 4;
    tree->PatchSide = 2;
    tree->Patches.resize(4);
    tree->PatchGPU.resize(4);
    tree->VegetationLists.assign(4, nullptr);
    for (std::int32_t p = 0; p < 4; ++p) {
        kvTerrain_Patch& patch = tree->Patches[static_cast<std::size_t>(p)];
        patch.UScale = patch.VScale = 0.03125f;
        // Patches are numbered row by row around the centre of the grid: patch 0 starts at (-32,
        // -32), patch 1 at (0, -32) and patch 3 at (0, 0).
        patch.X0 = static_cast<std::int16_t>((p % 2) * 32 - 32);
        patch.Z0 = static_cast<std::int16_t>((p / 2) * 32 - 32);
        patch.X1 = static_cast<std::int16_t>(patch.X0 + 32);
        patch.Z1 = static_cast<std::int16_t>(patch.Z0 + 32);
        patch.Byte104 = 255;
        // One patch alone gets the flag, so a flag written to the wrong record would be noticed.
        patch.Flags = p == 3 ? kvTerrain_PatchUnderWater : 0;
        patch.Tile = static_cast<std::uint16_t>(p);
        for (std::int32_t level = 0; level < kvTerrain_NumLevels; ++level) {
            if (level == 3 && p == 1) continue;  // an empty level
            // A vertex id packs the column in the low byte and the row in the high byte, each from
            // 0 to 32. The first four are the corners of the patch; the fifth lies on the diagonal
            // and differs by level, 0x0303 for level 2, so mixed-up levels do not compare equal.
            patch.Vertices[level] = {0x0000, 0x0020, 0x2000, 0x2020, static_cast<std::uint16_t>(0x0101 * (level + 1))};
            patch.Indices[level] = {0, 1, 2, 1, 3, 2, 4, 1, 0};
            // The counts repeat the sizes of the two lists above and must change with them.
            patch.VertexCount[level] = 5;
            patch.IndexCount[level] = 9;
        }
    }
    tree->NumNodes = 5;
    tree->Nodes.resize(5);
    tree->Nodes[0].Mins = {-2048.0f, 10.0f, -2048.0f};
    tree->Nodes[0].Maxs = {2048.0f, 300.0f, 2048.0f};
    for (std::int32_t i = 0; i < 4; ++i) {
        // A child of 0 or more is a node index, a negative one is a leaf and names patch -1 -
        // child. The root points to nodes 1 to 4, and node 4 holds -4 for patch 3.
        tree->Nodes[0].Children[i] = i + 1;
        tree->Nodes[static_cast<std::size_t>(i + 1)].Children[0] = -1 - i;
        tree->Nodes[static_cast<std::size_t>(i + 1)].Split = {static_cast<float>(i), 0.0f, 1.0f};
    }
    return tree;
}

// The offsets of a "qtree.dat" of four patches and five nodes.
constexpr std::size_t kNodesAt = 8 + 4 * 116 + 8;
// The node records end at 480 + 5 * 84 = 900; four more bytes hold the number of lists per patch,
// and the lists begin at 904.
constexpr std::size_t kListsAt = kNodesAt + 5 * 84 + 4;

TEST_F(TerrainFileTest, SavedTreeHasTheFileLayout) {
    Put("map.dat", MapFile(64, 64, [](std::uint32_t, std::uint32_t) { return 400; }));
    Command(1, directory_);
    terrain_->QuadTree = HandMadeTree(terrain_);
    // Command 32 writes here because this tree was not read from a file.
    Command(32, directory_);
    const std::string bytes = Get("qtree.dat");
    ASSERT_GT(bytes.size(), kListsAt);
    EXPECT_EQ(Get32(bytes, 0), 4u);
    EXPECT_EQ(Get32(bytes, 4), 116u);
    // Record 1 starts at 8 + 116 and keeps its X0 as 16 bits at offset 16, so the upper half of
    // the word is masked off.
    EXPECT_EQ(Get32(bytes, 8 + 116 + 16) & 0xFFFF, 0u) << "x0 of patch 1";
    EXPECT_EQ(static_cast<unsigned char>(bytes[8 + 116 * 3 + 104]), 255);
    EXPECT_EQ(static_cast<unsigned char>(bytes[8 + 116 * 3 + 107]), 1);
    // The tile number sits in the upper half of the word at offset 108, that is at byte 110 of the
    // record.
    EXPECT_EQ(Get32(bytes, 8 + 116 * 3 + 108) >> 16, 3u) << "tile number";
    EXPECT_EQ(Get32(bytes, 8 + 116 * 4), 5u);
    EXPECT_EQ(Get32(bytes, 8 + 116 * 4 + 4), 84u);
    EXPECT_FLOAT_EQ(GetF(bytes, kNodesAt + 4), 10.0f);
    // The children of a node start at offset 36 of its record: node 1 for the root, and -4, the
    // leaf of patch 3, for node 4.
    EXPECT_EQ(Get32(bytes, kNodesAt + 36), 1u);
    EXPECT_EQ(static_cast<std::int32_t>(Get32(bytes, kNodesAt + 84 * 4 + 36)), -4);
    // Four levels with a vertex list and an index list each.
    EXPECT_EQ(Get32(bytes, kListsAt - 4), 8u);
    // Patch 0, level 0: five ids, then nine indices.
    EXPECT_EQ(Get32(bytes, kListsAt) & 0xFFFF, 5u);
    EXPECT_EQ(Get32(bytes, kListsAt + 2 + 10) & 0xFFFF, 9u);
    // Four levels of 2 + 10 + 2 + 18 bytes a patch, one empty level in patch 1.
    EXPECT_EQ(bytes.size(), kListsAt + 4 * 4 * 32 - 28);
}

TEST_F(TerrainFileTest, ATreeComesBackFromItsFileAndIsWrittenAgainOnlyOnRequest) {
    Put("map.dat", MapFile(64, 64, [](std::uint32_t, std::uint32_t) { return 400; }));
    Command(1, directory_);
    // Stays with terrain_ while a second terrain reads the file, so both trees can be compared
    // side by side.
    kvTerrain_QuadTree* made = HandMadeTree(terrain_);
    terrain_->QuadTree = made;
    Command(38, directory_);
    const std::string saved = Get("qtree.dat");

    kvTerrain* again = kvTerrain_Create(engine_.get(), nullptr, 1);
    kvTerrain_Command(again, 1, 0, directory_);
    kvTerrain_Command(again, 3, 0, directory_);
    kvTerrain_QuadTree* read = again->QuadTree;
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->ReadFromFile, 1);
    EXPECT_EQ(read->NumPatches, 4);
    EXPECT_EQ(read->PatchSide, 2);
    ASSERT_EQ(read->Patches.size(), 4u);
    ASSERT_EQ(read->Nodes.size(), 5u);
    // The file carries neither of these two lists, yet they must be sized to the patch count after
    // reading.
    EXPECT_EQ(read->VegetationLists.size(), 4u);
    EXPECT_EQ(read->PatchGPU.size(), 4u);
    for (std::size_t p = 0; p < 4; ++p) {
        const kvTerrain_Patch& a = made->Patches[p];
        const kvTerrain_Patch& b = read->Patches[p];
        EXPECT_EQ(a.X0, b.X0);
        EXPECT_EQ(a.Z1, b.Z1);
        EXPECT_EQ(a.Tile, b.Tile);
        EXPECT_EQ(a.Flags, b.Flags);
        EXPECT_FLOAT_EQ(b.UScale, 0.03125f);
        for (std::int32_t level = 0; level < kvTerrain_NumLevels; ++level) {
            EXPECT_EQ(a.Vertices[level], b.Vertices[level]);
            EXPECT_EQ(a.Indices[level], b.Indices[level]);
            EXPECT_EQ(a.IndexCount[level], b.IndexCount[level]);
            EXPECT_EQ(a.VertexCount[level], b.VertexCount[level]);
        }
    }
    for (std::size_t n = 0; n < 5; ++n) {
        EXPECT_EQ(std::memcmp(made->Nodes[n].Children, read->Nodes[n].Children, sizeof made->Nodes[n].Children), 0);
        EXPECT_EQ(read->Nodes[n].Content, nullptr);
    }
    EXPECT_FLOAT_EQ(read->Nodes[0].Maxs.Y, 300.0f);

    // Command 32 leaves a tree read from the file alone; 38 writes it and keeps the mark.
    kvVFile* out = Open("other");
    kvTerrain_Command(again, 32, 0, out);
    EXPECT_FALSE(fs::exists(Other() / "qtree.dat"));
    kvTerrain_Command(again, 38, 0, out);
    // Byte for byte the same, so reading and writing lose nothing, the empty level of patch 1
    // included.
    EXPECT_EQ(ReadFile(Other() / "qtree.dat"), saved);
    EXPECT_EQ(again->QuadTree->ReadFromFile, 1);
    kvVFile_Close(out);
    kvTerrain_Destroy(again);
}

TEST_F(TerrainFileTest, ATreeFileThatDoesNotFitIsNotUsed) {
    Put("map.dat", MapFile(64, 64, [](std::uint32_t, std::uint32_t) { return 400; }));
    Command(1, directory_);
    terrain_->QuadTree = HandMadeTree(terrain_);
    Command(38, directory_);
    const std::string good = Get("qtree.dat");
    // Each call patches a fresh copy of the good file, so a case differs from it in one place
    // only.
    auto with16 = [&](std::size_t at, std::uint16_t value) {
        std::string bytes = good;
        bytes[at] = static_cast<char>(value & 0xFF);
        bytes[at + 1] = static_cast<char>(value >> 8);
        return bytes;
    };
    auto with32 = [&](std::size_t at, std::uint32_t value) {
        std::string bytes = with16(at, static_cast<std::uint16_t>(value & 0xFFFF));
        bytes[at + 2] = static_cast<char>((value >> 16) & 0xFF);
        bytes[at + 3] = static_cast<char>(value >> 24);
        return bytes;
    };
    // Patch 0 level 0: count at kListsAt, ids from kListsAt + 2, index count at + 12, indices at + 14.
    struct Case {
        const char* what;
        std::string bytes;
    };
    // The values sit just past what is allowed: column or row 33 where 32 is the last, index 5 in
    // a list of five vertices, node 5 of nodes 0 to 4, and -5, which would be patch 4 of patches 0
    // to 3. A child of 0 in node 1 would lead back to the root and make the walk endless.
    const Case cases[] = {
        {"patch count 1", with32(0, 1)},
        {"patch count 16", with32(0, 16)},
        {"patch record size", with32(4, 112)},
        {"node count", with32(8 + 4 * 116, 4)},
        {"node record size", with32(8 + 4 * 116 + 4, 80)},
        {"lists per patch", with32(kListsAt - 4, 4)},
        {"vertex column 33", with16(kListsAt + 2, 0x0021)},
        {"vertex row 33", with16(kListsAt + 4, 0x2100)},
        {"index past the list", with16(kListsAt + 14, 5)},
        {"vertex count past the file", with16(kListsAt, 0xFFFF)},
        {"child before its parent", with32(kNodesAt + 84 + 36, 0)},
        {"child outside the nodes", with32(kNodesAt + 36, 5)},
        {"leaf of patch 4", with32(kNodesAt + 84 + 36, static_cast<std::uint32_t>(-5))},
        {"cut in the records", good.substr(0, 8 + 116)},
        {"cut in the nodes", good.substr(0, kNodesAt + 100)},
        {"cut in the lists", good.substr(0, good.size() - 1)},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put("qtree.dat", c.bytes);
        Command(3, directory_);
        // Having no tree or one built from the grid are both fine; what counts is that none is
        // marked as read from the file.
        EXPECT_TRUE(!terrain_->QuadTree || !terrain_->QuadTree->ReadFromFile);
    }
    // The control: the same bytes without a change are accepted, so the refusals above come from
    // the changes.
    Put("qtree.dat", good);
    Command(3, directory_);
    ASSERT_NE(terrain_->QuadTree, nullptr);
    EXPECT_EQ(terrain_->QuadTree->ReadFromFile, 1) << "the unchanged file is read";
}

TEST_F(TerrainFileTest, TheTreeFileMustMatchTheGridWidth) {
    // 512 and 500 columns both expect 256 patches and 341 nodes.
    EXPECT_EQ(kvTerrain_PatchCount(512), 256);
    EXPECT_EQ(kvTerrain_PatchCount(500), 256);
    // A full tree with four children a node: 256 + 64 + 16 + 4 + 1.
    EXPECT_EQ(kvTerrain_NodeCount(256), 341);
    // A file for 64 patches is ignored and the tree built.
    std::string file;
    // The two counts fit each other, 64 + 16 + 4 + 1 = 85 nodes, but not a grid that wants 256
    // patches.
    Put32(file, 64);
    Put32(file, 116);
    file.append(64 * 116, '\0');
    Put32(file, 85);
    Put32(file, 84);
    for (const std::uint32_t width : {512u, 500u}) {
        // The height stays at 64 while the tree still gets 256 patches, since the width alone
        // decides the count.
        Put("map.dat", MapFile(width, 64, [](std::uint32_t, std::uint32_t) { return 100; }));
        Put("qtree.dat", file);
        Command(1, directory_);
        Command(3, directory_);
        ASSERT_NE(terrain_->QuadTree, nullptr) << width;
        EXPECT_EQ(terrain_->QuadTree->ReadFromFile, 0);
        EXPECT_EQ(terrain_->QuadTree->NumPatches, 256);
        EXPECT_EQ(terrain_->QuadTree->NumNodes, 341);
    }
}

TEST_F(TerrainFileTest, WithoutGraphicsTheMeshesAreNotRead) {
    Put("map.dat", MapFile(64, 64, [](std::uint32_t, std::uint32_t) { return 400; }));
    Command(1, directory_);
    terrain_->QuadTree = HandMadeTree(terrain_);
    Command(38, directory_);
    // The last argument 0 creates the terrain without graphics. Records and nodes are still read
    // and the tree is marked as read; only the vertex and index lists are left out.
    kvTerrain* plain = kvTerrain_Create(nullptr, nullptr, 0);
    kvTerrain_Command(plain, 1, 0, directory_);
    kvTerrain_Command(plain, 3, 0, directory_);
    ASSERT_NE(plain->QuadTree, nullptr);
    EXPECT_EQ(plain->QuadTree->ReadFromFile, 1);
    for (const kvTerrain_Patch& patch : plain->QuadTree->Patches)
        for (std::int32_t level = 0; level < kvTerrain_NumLevels; ++level) {
            EXPECT_TRUE(patch.Indices[level].empty());
            EXPECT_EQ(patch.IndexCount[level], 0) << "no count promises a list that is not there";
        }
    kvTerrain_Destroy(plain);
}

TEST_F(TerrainFileTest, AZoneOpensAndSavesThroughItsArchive) {
    // The zone archive as the world manager opens it: a container file used as a directory.
    const std::string archive = "c_00.tfl";
    kvVFile* writing = kvVFile_OpenNewSystem(nullptr, VFileKind::Container, archive.c_str(), nullptr,
                                             VFileOpen::Directory);
    ASSERT_NE(writing, nullptr);
    Put("map.dat", MapFile(64, 64, [](std::uint32_t c, std::uint32_t r) { return 4 * (c + r) + 1; }));
    Command(1, directory_);
    terrain_->QuadTree = HandMadeTree(terrain_);
    terrain_->WaterLevel = 160.0f;
    kvBitmap* tile = testsupport::Filled(16, 16, {10, 200, 10});
    kvTerrain_AddTexture(terrain_, 0, 2, tile);
    kvBitmap_Destroy(&tile);
    // Command 34 writes "info.dat" and the tiles, 38 the tree and 35 the map, all into the one
    // container. It is closed before being opened again for reading.
    Command(34, writing);
    Command(38, writing);
    Command(35, writing);
    kvVFile_Close(writing);

    kvVFile* reading = kvVFile_OpenNewSystem(nullptr, VFileKind::Container, archive.c_str(), nullptr,
                                             VFileOpen::ReadOnly | VFileOpen::Directory);
    ASSERT_NE(reading, nullptr);
    // Created without an engine but with graphics on, so tiles and meshes are loaded all the same.
    kvTerrain* again = kvTerrain_Create(nullptr, nullptr, 1);
    kvTerrain_Command(again, 39, 0, nullptr);
    kvTerrain_Command(again, 39, 0, reading);
    kvTerrain_Command(again, 1, 0, reading);
    kvTerrain_Command(again, 3, 0, reading);
    EXPECT_EQ(again->Samples, terrain_->Samples);
    EXPECT_FLOAT_EQ(again->WaterLevel, 160.0f);
    kvBitmap* back = kvTerrain_GetTile(again, 2);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(Near(testsupport::RgbPixels(back)[0], {10, 200, 10}));
    ASSERT_NE(again->QuadTree, nullptr);
    EXPECT_EQ(again->QuadTree->ReadFromFile, 1);
    EXPECT_EQ(again->QuadTree->Patches[2].Indices[1], terrain_->QuadTree->Patches[2].Indices[1]);
    // Destroyed before its directory is closed, in the same order as in TearDown.
    kvTerrain_Destroy(again);
    kvVFile_Close(reading);
}

}  // namespace
