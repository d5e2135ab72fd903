/*
 * Builds texture pools from hand-made world records and checks the entries, the sizes and scales
 * written back into the records, the log lines and the number of live bitmaps. A test writes its
 * images with Put or Bmp, lists them in a Records object and hands Data() to WBitmapPool::create.
 * The pool cache and the bitmap count outlast a single test, so the fixture empties the cache
 * before it takes its count and again before it compares. A pool therefore has to be destroyed or
 * cached before that comparison. The animation tests fill a pool without files and check its frame
 * tables.
 */
#include "engine/World/texturepool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/Bitmap/bitmap.h"
#include "engine/World/kbsp.h"
#include "engine/World/world.h"
#include "host/configmanager.h"
#include "host/logrecord.h"
#include "tests/support/bmpfile.h"
#include "tests/support/logfolder.h"
#include "tests/support/vfiles.h"

namespace texturepool_test {

namespace fs = std::filesystem;

// An 8 x 8 DXT1 texture, the form the fallback ships in.
std::string FallbackDds() {
    // The four letters and the 124-byte header make up the 128 bytes; fields not set below stay
    // zero.
    std::string out = "DDS ";
    out.resize(128, '\0');
    // Writes the value byte by byte, lowest first, so the file is little-endian on any host. For
    // example, 0x1007 becomes 07 10 00 00.
    auto at = [&](std::size_t offset, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) out[offset + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
    };
    at(4, 124);
    at(8, 0x1007);  // caps, height, width, pixel format
    at(12, 8);
    at(16, 8);
    at(80, 0x4);  // four-character code
    std::memcpy(out.data() + 84, "DXT1", 4);
    // DXT1 stores each 4 x 4 block in 8 bytes, so 8 x 8 pixels need four blocks, 32 bytes.
    out.append(32, '\x55');
    return out;
}

// Fills one metadata record. Name may use its whole field and then has no zero byte at the end,
// while FileName always keeps one, because the record starts zeroed and the copy stops one byte
// short.
GFX_Metadata Meta(const char* name, const std::string& file, std::int32_t width, std::int32_t height,
                  std::uint8_t flags = 0) {
    GFX_Metadata meta{};
    std::strncpy(meta.Name, name, sizeof meta.Name);
    std::strncpy(meta.FileName, file.c_str(), sizeof meta.FileName - 1);
    meta.Flags = flags;
    meta.Width = width;
    meta.Height = height;
    return meta;
}

// The texture number is an index into the metadata records; it decides whose size change rescales
// this info.
GFX_TexInfo Info(std::int32_t texture, float uScale, float vScale, float uShift, float vShift) {
    GFX_TexInfo info{};
    info.DrawScale[0] = uScale;
    info.DrawScale[1] = vScale;
    info.Shift[0] = uShift;
    info.Shift[1] = vShift;
    info.Texture = texture;
    return info;
}

// The record a world file leaves behind, over arrays the test owns.
struct Records {
    std::vector<GFX_Metadata> metadata;
    std::vector<GFX_TexInfo> texInfo;
    KBSP_Data bsp{};

    // Points the record at the vectors as they are now, so it has to be called after the last
    // change to either one: growing a vector can move its storage. The pool code writes new sizes
    // and scales through these pointers, which is why tests read the results from metadata and
    // texInfo.
    KBSP_Data* Data() {
        bsp.GFXMetadata = metadata.data();
        bsp.NumGFXMetadata = static_cast<std::int32_t>(metadata.size());
        bsp.GFXTexInfo = texInfo.data();
        bsp.NumGFXTexInfo = static_cast<std::int32_t>(texInfo.size());
        return &bsp;
    }
};

// A client folder with bitmap files below "gfx/worlds", the bitmap module's warnings on.
class TexturePoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(client_.ok());
        // Bitmaps still cached by an earlier test must go before the count is taken; released
        // later, they would make the final count too low.
        WBitmapPool::emptyCache();
        live_ = kvBitmap_LiveCount();
        RegisterLogLevel("loglevel.engine.bitmap");
        GetConfigManager()->Find("loglevel.engine.bitmap")->SetText("WARNING");
    }
    void TearDown() override {
        // Cached bitmaps are still alive, so without this step the comparison below would report
        // them as leaked.
        WBitmapPool::emptyCache();
        // Sets a fixed level instead of restoring a saved one, so tests that run afterwards start
        // from ERROR.
        GetConfigManager()->Find("loglevel.engine.bitmap")->SetText("ERROR");
        EXPECT_EQ(kvBitmap_LiveCount(), live_) << "a bitmap was leaked";
    }

    // Writes the file below the work folder, making its folders first, and returns the relative
    // name unchanged, ready for a metadata record. The stream is a temporary that closes at the
    // end of its statement, so the file is complete on return.
    std::string Put(const std::string& name, const std::string& bytes) {
        const fs::path path = work_ / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
        return name;
    }
    // The result can be used directly as the file argument of Meta. The size given here is the
    // real one; the metadata may claim another.
    std::string Bmp(const std::string& name, int w, int h) {
        return Put("gfx/worlds/test/" + name + ".bmp", testfiles::GreyBmp(w, h, 0x80));
    }
    // Without this call the folder has no fallback, which the failure test relies on.
    void PutFallback() { Put(WBitmapPool_FallbackFileName(), FallbackDds()); }

    std::vector<std::string> Messages() const { return work_.LevelMessages(); }

    // Must stay above client_, whose initialiser uses its path; members are built in the order
    // they are declared.
    testfiles::GameLogFolder work_;
    testfiles::ClientFolder client_{work_.path()};
    // Bitmaps alive before the test. The tests express their expected counts relative to it.
    std::int32_t live_ = 0;
};

// Lets a unique_ptr release a pool through WBitmapPool::destroy. A Pool local to a test body is
// gone before TearDown counts the bitmaps, even when an ASSERT leaves the body early.
struct PoolCloser {
    void operator()(WBitmapPool* pool) const { WBitmapPool::destroy(pool); }
};
using Pool = std::unique_ptr<WBitmapPool, PoolCloser>;

// The tests write the fallback file under the name the function returns but compare entry names
// with the literal text, so the two have to agree.
TEST_F(TexturePoolTest, FallbackNameIsFixed) {
    EXPECT_STREQ(WBitmapPool_FallbackName, "graybox_kv");
    EXPECT_EQ(WBitmapPool_FallbackFileName(), "gfx/worlds/miscellaneous/graybox_kv.dds");
}

// Entry numbers equal metadata numbers, which is what lets a texture info find its bitmap by
// index.
TEST_F(TexturePoolTest, OneEntryPerMetadataRecordInOrder) {
    Records r;
    r.metadata = {Meta("rock", Bmp("rock", 16, 8), 16, 8), Meta("sand", Bmp("sand", 32, 4), 32, 4)};
    Pool pool(WBitmapPool::create(r.Data(), true));
    ASSERT_NE(pool, nullptr);
    ASSERT_EQ(pool->Entries.size(), 2u);
    EXPECT_EQ(pool->Entries[0].Name, "rock");
    EXPECT_EQ(pool->Entries[1].Name, "sand");
    // The two bitmaps differ in width, 16 and 32, so a swapped order would show here.
    EXPECT_EQ(kvBitmap_Width(WBitmapPool::getBitmap(pool.get(), 1)), 32);
    EXPECT_EQ(WBitmapPool::getEntry(pool.get(), 0)->LastDrawnFrame, 0);
    EXPECT_TRUE(WBitmapPool::getEntry(pool.get(), 0)->Frames.empty());
    // With two entries, 2 is the first number past the end and -1 lies before the start; both give
    // null instead of reading outside the list.
    EXPECT_EQ(WBitmapPool::getEntry(pool.get(), 2), nullptr);
    EXPECT_EQ(WBitmapPool::getEntry(pool.get(), -1), nullptr);
    EXPECT_EQ(WBitmapPool::getBitmap(pool.get(), 2), nullptr);
    // Names are found at their own length, ignoring case.
    EXPECT_EQ(WBitmapPool::findBitmap(pool.get(), "SAND"), WBitmapPool::getBitmap(pool.get(), 1));
    // A shorter and a longer name both fail, so neither a prefix of the entry nor an entry that is
    // a prefix of the name counts as a match.
    EXPECT_EQ(WBitmapPool::findBitmap(pool.get(), "san"), nullptr);
    EXPECT_EQ(WBitmapPool::findBitmap(pool.get(), "sandy"), nullptr);
    // The lookup also works backwards, from a bitmap to the entry that holds it.
    EXPECT_EQ(WBitmapPool::findEntryByBitmap(pool.get(), WBitmapPool::getBitmap(pool.get(), 1)),
              WBitmapPool::getEntry(pool.get(), 1));
    EXPECT_TRUE(Messages().empty()) << ::testing::PrintToString(Messages());
}

// A missing file does not shift the numbering: the fallback fills the same slot, and the record
// after it still becomes entry 1.
TEST_F(TexturePoolTest, MissingFileDrawsWithTheFallbackUnderItsName) {
    PutFallback();
    Records r;
    r.metadata = {Meta("moss", "gfx/worlds/test/moss.bmp", 64, 64), Meta("rock", Bmp("rock", 16, 16), 16, 16)};
    Pool pool(WBitmapPool::create(r.Data(), true));
    ASSERT_NE(pool, nullptr);
    ASSERT_EQ(pool->Entries.size(), 2u);
    EXPECT_EQ(pool->Entries[0].Name, "graybox_kv");
    // The entry takes the fallback's name, so the name the world asked for can no longer be found.
    EXPECT_EQ(WBitmapPool::findBitmap(pool.get(), "moss"), nullptr);
    kvBitmap* grey = WBitmapPool::findBitmap(pool.get(), "GrayBox_KV");
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(grey, WBitmapPool::getBitmap(pool.get(), 0));
    EXPECT_EQ(kvBitmap_Width(grey), 8);
    // The record said 64 x 64; it now holds the size of the 8 x 8 fallback that is really used.
    EXPECT_EQ(r.metadata[0].Width, 8);
    EXPECT_EQ(r.metadata[0].Height, 8);
    EXPECT_EQ(pool->Entries[1].Name, "rock");
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "W Warning in WBitmapPool::createWBitmaps(): Could not find texture: "
                              "gfx/worlds/test/moss.bmp"});
}

// The good texture comes first on purpose: an entry with a bitmap already exists when the second
// record fails, and it has to be released again.
TEST_F(TexturePoolTest, NoFallbackEitherFailsAndKeepsNoBitmap) {
    Records r;
    r.metadata = {Meta("rock", Bmp("rock", 16, 16), 16, 16), Meta("moss", "gfx/worlds/test/moss.bmp", 64, 64)};
    EXPECT_EQ(WBitmapPool::create(r.Data(), true), nullptr);
    EXPECT_EQ(kvBitmap_LiveCount(), live_) << "the entry made before the failure kept its bitmap";
    const std::vector<std::string> lines = Messages();
    // The first line is the warning for the missing texture, the second the error for the missing
    // fallback.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1],
              "E Error in WBitmapPool::createWBitmaps(): Could not find fallback texture: "
              "gfx/worlds/miscellaneous/graybox_kv.dds");

    // The inner step is also called alone on a pool the test owns: it returns false and leaves no
    // half-built entries behind.
    WBitmapPool pool;
    EXPECT_FALSE(WBitmapPool::createWBitmaps(&pool, r.Data()));
    EXPECT_TRUE(pool.Entries.empty());
}

// Input size and expected result of one rescale. The scale is multiplied by metadata size / bitmap
// size and the shift divided by the same factor: for a width of 256 the factor is 256 / 128 = 2,
// so scale 1 becomes 2 and shift 40 becomes 20.
struct RescaleCase {
    const char* name;
    std::int32_t metaWidth, metaHeight;
    float uScale, vScale, uShift, vShift;  // expected for a 128 x 128 bitmap
};

// GoogleTest picks this overload when it prints a parameter, so a failure shows the case name
// instead of raw bytes.
void PrintTo(const RescaleCase& c, std::ostream* out) { *out << c.name; }

class Rescale : public TexturePoolTest, public ::testing::WithParamInterface<RescaleCase> {};

// The texture info starts with scales 1, 1 and shifts 40, 40.
TEST_P(Rescale, TextureInfoFollowsTheRealBitmapSize) {
    const RescaleCase& c = GetParam();
    Records r;
    // The texture under test is entry 1, not 0, so code that always used the first record would
    // fail.
    r.metadata = {Meta("other", Bmp("other", 128, 128), 64, 64),
                  Meta("rock", Bmp("rock", 128, 128), c.metaWidth, c.metaHeight)};
    // Infos 0 and 2 share the texture under test with another one's info between them; both have
    // to change, each by its own texture's factor.
    r.texInfo = {Info(1, 1, 1, 40, 40), Info(0, 3, 3, 7, 7), Info(1, 1, 1, 40, 40)};
    Pool pool(WBitmapPool::create(r.Data(), true));
    ASSERT_NE(pool, nullptr);
    for (std::size_t i : {0u, 2u}) {
        const GFX_TexInfo& info = r.texInfo[i];
        EXPECT_FLOAT_EQ(info.DrawScale[0], c.uScale) << i;
        EXPECT_FLOAT_EQ(info.DrawScale[1], c.vScale) << i;
        EXPECT_FLOAT_EQ(info.Shift[0], c.uShift) << i;
        EXPECT_FLOAT_EQ(info.Shift[1], c.vShift) << i;
    }
    // The other texture's info follows its own metadata: 64 on 128 halves the scales.
    EXPECT_FLOAT_EQ(r.texInfo[1].DrawScale[0], 1.5f);
    // The same factor, 64 / 128 = 0.5, turns shift 7 into 7 / 0.5 = 14.
    EXPECT_FLOAT_EQ(r.texInfo[1].Shift[1], 14.0f);
    // Holds in every case, also where the old size was zero or negative and the infos were left
    // alone.
    EXPECT_EQ(r.metadata[1].Width, 128);
    EXPECT_EQ(r.metadata[1].Height, 128);
}

// In the last two cases just one side is unusable, yet the good side, 256 on 128, does not scale
// by 2 either: one bad size leaves both directions unchanged.
INSTANTIATE_TEST_SUITE_P(Cases, Rescale,
                         ::testing::Values(RescaleCase{"Same", 128, 128, 1, 1, 40, 40},
                                           RescaleCase{"Width256", 256, 128, 2, 1, 20, 40},
                                           RescaleCase{"Height256", 128, 256, 1, 2, 40, 20},
                                           RescaleCase{"Smaller", 64, 32, 0.5f, 0.25f, 80, 160},
                                           RescaleCase{"WidthZeroLeftAlone", 0, 256, 1, 1, 40, 40},
                                           RescaleCase{"HeightNegativeLeftAlone", 256, -4, 1, 1, 40, 40}),
                         [](const auto& info) { return std::string(info.param.name); });

// Bit 0x2 is set on both bitmaps; 0x40000 is set only where the metadata flag is clear.
TEST_F(TexturePoolTest, DriverFlagsFollowTheMetadataFlag) {
    Records r;
    r.metadata = {Meta("rock", Bmp("rock", 8, 8), 8, 8, 0), Meta("glass", Bmp("glass", 8, 8), 8, 8, 1)};
    Pool pool(WBitmapPool::create(r.Data(), true));
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(WBitmapPool::getBitmap(pool.get(), 0)->DriverFlags, 0x40002u);
    EXPECT_EQ(WBitmapPool::getBitmap(pool.get(), 1)->DriverFlags, 0x2u);
}

TEST_F(TexturePoolTest, NameWithoutZeroByteStaysInsideItsField) {
    Records r;
    r.metadata = {Meta("rock", Bmp("rock", 8, 8), 8, 8)};
    // Overwrites the terminator too, so the reader has to stop at the size of the field, 32
    // characters, and not run on into the next one.
    std::memset(r.metadata[0].Name, 'a', sizeof r.metadata[0].Name);
    Pool pool(WBitmapPool::create(r.Data(), true));
    ASSERT_NE(pool, nullptr);
    EXPECT_EQ(pool->Entries[0].Name, std::string(32, 'a'));
}

// The texture named here does not exist, so any attempt to load it would leave a warning or make
// create fail.
TEST_F(TexturePoolTest, WithoutGraphicsThePoolIsEmptyAndReadsNothing) {
    Records r;
    r.metadata = {Meta("moss", "gfx/worlds/test/moss.bmp", 64, 64)};
    r.texInfo = {Info(0, 1, 1, 40, 40)};
    Pool pool(WBitmapPool::create(r.Data(), false));
    ASSERT_NE(pool, nullptr);
    EXPECT_TRUE(pool->Entries.empty());
    EXPECT_EQ(r.metadata[0].Width, 64);
    EXPECT_FLOAT_EQ(r.texInfo[0].Shift[0], 40.0f);
    EXPECT_TRUE(Messages().empty());
}

// The next world takes the bitmaps both worlds share from the released one: with the files
// gone, the shared names still load, under any case, and the cache is empty afterwards.
TEST_F(TexturePoolTest, NextWorldTakesSharedTexturesFromTheReleasedOne) {
    // Needed for the second world, whose "moss" has no file.
    PutFallback();
    Records first;
    first.metadata = {Meta("rock", Bmp("rock", 16, 16), 16, 16), Meta("sand", Bmp("sand", 8, 8), 8, 8)};
    kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
    ASSERT_NE(world, nullptr);
    WBitmapPool::destroy(world->BitmapPool);  // the empty world's own, replaced by the test's
    world->BitmapPool = WBitmapPool::create(first.Data(), true);
    ASSERT_NE(world->BitmapPool, nullptr);
    kvBitmap* rock = WBitmapPool::getBitmap(world->BitmapPool, 0);
    // Freeing the world must not lower this number: the pool moves into the cache with its
    // bitmaps.
    const std::int32_t liveWithFirst = kvBitmap_LiveCount();
    kvWorld_Free(world);
    EXPECT_EQ(kvBitmap_LiveCount(), liveWithFirst) << "the released world's textures went with it";

    // From here on "rock" can come from the cache only.
    fs::remove_all(work_ / "gfx/worlds/test");
    Records next;
    next.metadata = {Meta("ROCK", "gfx/worlds/test/rock.bmp", 32, 32), Meta("moss", "gfx/worlds/test/moss.bmp", 8, 8)};
    next.texInfo = {Info(0, 1, 1, 10, 10)};
    Pool pool(WBitmapPool::create(next.Data(), true));
    ASSERT_NE(pool, nullptr);
    // The very same bitmap object, not a copy with the same content.
    EXPECT_EQ(WBitmapPool::getBitmap(pool.get(), 0), rock);
    // The match ignores case, but the entry keeps the spelling of the new world's record.
    EXPECT_EQ(pool->Entries[0].Name, "ROCK");
    // One reference is left, the new pool's, because create empties the cache once it has taken
    // what it needs.
    EXPECT_EQ(rock->RefCount, 1) << "the cache kept its reference";
    EXPECT_EQ(pool->Entries[1].Name, "graybox_kv");
    // The shared texture is rescaled for this world's metadata all the same.
    EXPECT_FLOAT_EQ(next.texInfo[0].DrawScale[0], 2.0f);
    EXPECT_EQ(next.metadata[0].Width, 16);
    // Only the missing texture was looked for on disk; "sand" went with the emptied cache.
    EXPECT_EQ(Messages(), std::vector<std::string>{
                              "W Warning in WBitmapPool::createWBitmaps(): Could not find texture: "
                              "gfx/worlds/test/moss.bmp"});
    // The two are the shared "rock" and the fallback.
    EXPECT_EQ(kvBitmap_LiveCount(), live_ + 2);
}

TEST_F(TexturePoolTest, CacheHoldsOnePool) {
    Records a, b;
    a.metadata = {Meta("rock", Bmp("rock", 8, 8), 8, 8)};
    b.metadata = {Meta("sand", Bmp("sand", 8, 8), 8, 8)};
    // Both pools are built before the first is cached, since building a pool empties the cache and
    // would destroy it.
    WBitmapPool* first = WBitmapPool::create(a.Data(), true);
    WBitmapPool* second = WBitmapPool::create(b.Data(), true);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The cache takes over the pool and clears the caller's pointer, so it cannot be destroyed a
    // second time through it.
    WBitmapPool::cache(first);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(kvBitmap_LiveCount(), live_ + 2);
    WBitmapPool::cache(second);
    EXPECT_EQ(kvBitmap_LiveCount(), live_ + 1) << "the pool already cached was not destroyed";
    // A world without a pool leaves the cached one for the next world.
    WBitmapPool* none = nullptr;
    WBitmapPool::cache(none);
    EXPECT_EQ(kvBitmap_LiveCount(), live_ + 1);
    // Building a pool empties the cache, even one without graphics.
    Pool empty(WBitmapPool::create(nullptr, false));
    EXPECT_EQ(kvBitmap_LiveCount(), live_);
}

TEST_F(TexturePoolTest, DestroyDropsEveryReference) {
    PutFallback();
    Records r;
    r.metadata = {Meta("rock", Bmp("rock", 8, 8), 8, 8), Meta("moss", "gfx/worlds/test/moss.bmp", 8, 8),
                  Meta("rock2", "gfx/worlds/test/rock.bmp", 8, 8)};
    WBitmapPool* pool = WBitmapPool::create(r.Data(), true);
    ASSERT_NE(pool, nullptr);
    kvBitmap* rock = WBitmapPool::getBitmap(pool, 0);
    // The extra reference keeps the bitmap alive past destroy, so its count can still be read.
    kvBitmap_CreateRef(rock);
    const std::int32_t before = rock->RefCount;
    const char* frames[] = {"rock2", "moss"};
    WBitmapPool::setAnimation(pool, "rock", frames, 2);
    EXPECT_EQ(rock->RefCount, before) << "frame tables take no bitmap references";
    WBitmapPool::destroy(pool);
    // The pool gives back a single reference, although two records name this file.
    EXPECT_EQ(rock->RefCount, before - 1);
    kvBitmap_Destroy(&rock);
    EXPECT_EQ(kvBitmap_LiveCount(), live_);
}

// Pool of a texture "water" and frames "w0" .. "w4", made by hand.
class Animation : public TexturePoolTest {
protected:
    void SetUp() override {
        TexturePoolTest::SetUp();
        pool_.reset(WBitmapPool::create(nullptr, false));
        ASSERT_NE(pool_, nullptr);
        for (const char* name : {"water", "w0", "w1", "w2", "w3", "w4"}) {
            // The entry holds its own reference, so the loop drops the one from kvBitmap_Create at
            // once and the pool alone keeps the bitmap alive.
            kvBitmap* b = kvBitmap_Create(4, 4, 1, kvPixelFormat_Pal8);
            ASSERT_TRUE(WBitmapPool::addEntry(pool_.get(), name, b));
            kvBitmap_Destroy(&b);
        }
    }
    void TearDown() override {
        // The pool is a member and would outlive the base TearDown, so it has to go first or its
        // bitmaps would count as leaked.
        pool_.reset();
        TexturePoolTest::TearDown();
    }
    // Looks the entry up afresh on each call, so no test holds on to an entry while others are
    // added.
    WBitmapPool_Entry* Entry(const char* name) {
        return WBitmapPool::findEntryByBitmap(pool_.get(), WBitmapPool::findBitmap(pool_.get(), name));
    }
    // The frame table of "water" as names.
    std::vector<std::string> Table() {
        std::vector<std::string> names;
        for (const WBitmapPool_Entry* frame : Entry("water")->Frames) names.push_back(frame->Name);
        return names;
    }
    Pool pool_;
};

struct AnimationCase {
    const char* name;
    std::vector<const char*> frames;
    std::vector<std::string> table;
};

void PrintTo(const AnimationCase& c, std::ostream* out) { *out << c.name; }

class AnimationTable : public Animation, public ::testing::WithParamInterface<AnimationCase> {};

// The table length is the next power of two at or above the count, and slot i takes frame i *
// count / length, rounded down. With five frames and eight slots, slot 5 gives 5 * 5 / 8 = 3, so
// "w3".
TEST_P(AnimationTable, NamesSpreadOverAPowerOfTwo) {
    const AnimationCase& c = GetParam();
    WBitmapPool::setAnimation(pool_.get(), "WATER", c.frames.data(), static_cast<std::int32_t>(c.frames.size()));
    EXPECT_EQ(Table(), c.table);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnimationTable,
    ::testing::Values(AnimationCase{"One", {"w1"}, {"w1"}},
                      AnimationCase{"Two", {"w0", "w1"}, {"w0", "w1"}},
                      AnimationCase{"Three", {"w0", "w1", "w2"}, {"w0", "w0", "w1", "w2"}},
                      AnimationCase{"Four", {"w0", "w1", "w2", "w3"}, {"w0", "w1", "w2", "w3"}},
                      AnimationCase{"Five",
                                    {"w0", "w1", "w2", "w3", "w4"},
                                    {"w0", "w0", "w1", "w1", "w2", "w3", "w3", "w4"}},
                      AnimationCase{"UnknownAndNullNamesAreTheTextureItself",
                                    {"w0", "nothing", nullptr},
                                    {"w0", "w0", "water", "water"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Animation, FrameBitmapCyclesThroughTheTable) {
    kvBitmap* water = WBitmapPool::findBitmap(pool_.get(), "water");
    EXPECT_EQ(WBitmapPool::getFrameBitmap(Entry("water"), 7), water) << "a still texture is its own frame";
    const char* frames[] = {"w0", "w1", "w2"};
    WBitmapPool::setAnimation(pool_.get(), "water", frames, 3);
    // Three frames give the table w0, w0, w1, w2, and the frame number wraps at 4: 7 leaves 3,
    // "w2", and 1026 leaves 2, "w1".
    const std::vector<std::pair<std::int32_t, const char*>> cases = {
        {0, "w0"}, {1, "w0"}, {2, "w1"}, {3, "w2"}, {4, "w0"}, {7, "w2"}, {1026, "w1"}};
    for (const auto& [frame, name] : cases)
        EXPECT_EQ(WBitmapPool::getFrameBitmap(Entry("water"), frame), WBitmapPool::findBitmap(pool_.get(), name))
            << frame;
}

TEST_F(Animation, CountZeroEmptiesAndUnknownTextureIsIgnored) {
    const char* frames[] = {"w0", "w1"};
    WBitmapPool::setAnimation(pool_.get(), "water", frames, 2);
    WBitmapPool::setAnimation(pool_.get(), "lava", frames, 2);
    WBitmapPool::setAnimation(pool_.get(), nullptr, frames, 2);
    for (const WBitmapPool_Entry& entry : pool_->Entries)
        EXPECT_EQ(entry.Frames.empty(), entry.Name != "water") << entry.Name;
    WBitmapPool::setAnimation(pool_.get(), "water", frames, 0);
    EXPECT_TRUE(Entry("water")->Frames.empty());
    // Filled again first, so that the negative count has a table to empty.
    WBitmapPool::setAnimation(pool_.get(), "water", frames, 2);
    WBitmapPool::setAnimation(pool_.get(), "water", frames, -3);
    EXPECT_TRUE(Entry("water")->Frames.empty());
}

// Frame tables hold pointers to other entries, so adding entries must not move those already
// there. A hundred more would expose storage that moves as it grows.
TEST_F(Animation, FramesSurviveLaterEntries) {
    const char* frames[] = {"w0", "w1"};
    WBitmapPool::setAnimation(pool_.get(), "water", frames, 2);
    for (int i = 0; i < 100; ++i) {
        kvBitmap* b = kvBitmap_Create(4, 4, 1, kvPixelFormat_Pal8);
        // The same name is accepted again and again; names in a pool need not be unique.
        ASSERT_TRUE(WBitmapPool::addEntry(pool_.get(), "extra", b));
        kvBitmap_Destroy(&b);
    }
    EXPECT_EQ(WBitmapPool::getFrameBitmap(Entry("water"), 1), WBitmapPool::findBitmap(pool_.get(), "w1"));
}

TEST_F(Animation, WorldPassesToItsPool) {
    kvWorld* world = kvWorld_WorldCreate(nullptr, 0);
    ASSERT_NE(world, nullptr);
    const char* frames[] = {"w0", "w1"};
    kvWorld_SetTextureAnimation(world, "water", frames, 2);  // the empty world's pool has no water
    WBitmapPool::destroy(world->BitmapPool);
    // The world owns the pool from here on; pool_ is left empty and its reset in TearDown does
    // nothing.
    world->BitmapPool = pool_.release();
    kvWorld_SetTextureAnimation(world, "water", frames, 2);
    EXPECT_EQ(world->BitmapPool->Entries[0].Frames.size(), 2u);
    kvWorld_SetTextureAnimation(nullptr, "water", frames, 2);

    kvBitmap* w1 = kvWorld_FindBitmapByName(world, "W1");
    ASSERT_NE(w1, nullptr);
    EXPECT_FALSE(kvWorld_BitmapIsVisible(world, w1));
    // A texture counts as visible when its entry was last drawn in the world's current frame, so
    // setting the number stands for a draw.
    WBitmapPool::findEntryByBitmap(world->BitmapPool, w1)->LastDrawnFrame = world->CurrentFrame;
    EXPECT_TRUE(kvWorld_BitmapIsVisible(world, w1));
    kvBitmap* outside = kvBitmap_Create(4, 4, 1, kvPixelFormat_Pal8);
    EXPECT_FALSE(kvWorld_BitmapIsVisible(world, outside)) << "not a world texture";
    kvBitmap_Destroy(&outside);
    // Freeing the world puts the pool into the cache; the emptyCache call in TearDown then
    // releases its bitmaps.
    kvWorld_Free(world);
}

}  // namespace texturepool_test
