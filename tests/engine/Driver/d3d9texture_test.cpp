/*
 * Drives the texture part of the Direct3D 9 driver through its public calls and compares the
 * outcome with what a recording fake device saw. A handle made by D3D9_THandle_Create points to a
 * cache texture, a surface of its own, a cell in a lightmap page or no texture, and the tests
 * follow it from there to the fake object to check size, format, levels and bytes. The driver
 * keeps its device, cache, lightmap pool and shader textures in global state, so the fixture
 * builds them in order before a test and shuts them down after it, then checks that no Direct3D
 * object is left alive. A last test repeats loading and locking without the fake.
 */
#include "engine/Driver/d3d9texture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/d3d9enum.h"
#include "engine/Driver/direct3ddevice.h"
#include "host/configmanager.h"
#include "host/logrecord.h"
#include "tests/support/fake_clock.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingdevice.h"
#include "tools/mkinstall/startupfiles.h"

namespace {

namespace DX = Kv::DirectX9;
using testsupport::D3DObjectKind;
using testsupport::FakeCubeTexture;
using testsupport::FakeTexture;
using testsupport::ScopedRecordingD3D;

// The low bits of Flags pick where the pixels live: 0x2 a square texture from the cache, 0x1 a
// one-level surface owned by the handle, 0x4 a cell in a shared lightmap page. With none of them
// set, a handle is made without a texture.
constexpr DRV_PixelFormat kDxt1{kvPixelFormat_XRGB32, 0x80002};
constexpr DRV_PixelFormat kDxt3{kvPixelFormat_ARGB32, 0x90002};
constexpr DRV_PixelFormat kXrgb{kvPixelFormat_XRGB32, 0x2};
constexpr DRV_PixelFormat kArgb{kvPixelFormat_ARGB32, 0x40002};
constexpr DRV_PixelFormat kSurface{kvPixelFormat_XRGB32, 0x20001};
constexpr DRV_PixelFormat kLightmap{kvPixelFormat_XRGB32, 0x4};

// Writes v lowest byte first, the order DDS headers use: 124 at offset 4 becomes 7C 00 00 00. The
// vector must already reach at + 4 bytes, since nothing here grows it or checks the index.
void Put32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = std::uint8_t(v >> (8 * i));
}

// A DDS file: 8 x 8 DXT1 with the given mip count, data bytes counting up.
std::vector<std::uint8_t> Dxt1File(std::uint32_t mips, std::uint32_t fourCC = D3DFMT_DXT1, std::size_t extra = 0) {
    std::size_t data = 0;
    // DXT1 stores 4 x 4 texel blocks of 8 bytes, and a level smaller than a block still takes a
    // whole one. Two mips give 2 * 2 * 8 = 32 bytes for the 8 x 8 level plus 8 for the 4 x 4
    // level, 40 in all.
    for (std::uint32_t i = 0, w = 8; i < mips; ++i, w = std::max(1u, w / 2)) data += std::max(1u, w / 4) * std::max(1u, w / 4) * 8;
    // The pixel data starts at 128: 4 bytes of magic and the 124-byte header. Header fields that
    // are not written below stay zero.
    std::vector<std::uint8_t> out(128 + data + extra, 0);
    std::memcpy(out.data(), "DDS ", 4);
    Put32(out, 4, 124);
    // The flags mark caps, height, width and pixel format as valid. The mip count flag is added
    // just for files with more than one level.
    Put32(out, 8, 0x1 | 0x2 | 0x4 | 0x1000 | (mips > 1 ? 0x20000 : 0));
    Put32(out, 12, 8);
    Put32(out, 16, 8);
    Put32(out, 28, mips);
    Put32(out, 76, 32);
    // Says that the format is named by the four-character code at offset 84, not by bit masks.
    Put32(out, 80, 0x4);
    Put32(out, 84, fourCC);
    Put32(out, 108, 0x1000);
    // Values start at 1 and run to 40 in a two-level file, so no two bytes are equal and a level
    // copied from the wrong offset shows up in a comparison.
    for (std::size_t i = 128; i < out.size(); ++i) out[i] = std::uint8_t(i - 128 + 1);
    return out;
}

// Gives each test a fresh fake Direct3D with a device, texture cache and lightmap pool already
// running. Counts are taken relative to the state after set-up, so tests see just the objects they
// caused.
class D3D9TextureTest : public ::testing::Test {
protected:
    void SetUp() override {
        D3D9_GpuLog();
        // Find's result is used unchecked, so the setting has to exist by this point. The
        // configuration is not owned by the fixture, which is why TearDown sets the level back to
        // ERROR.
        GetConfigManager()->Find("loglevel.engine.gpu")->SetText("INFO");
        D3D9_ReadSettings();
        // The fake has to be in place before D3DObject_Create, because the device and everything
        // made from it come out of that call.
        fake_.emplace();
        ASSERT_TRUE(D3DObject_Create());
        const DRV_ModeInfo mode{800, 600, 60, 0, 0, 0};
        ASSERT_TRUE(Direct3DDevice::init(reinterpret_cast<HWND>(std::uintptr_t{0x1234}), &mode));
        ASSERT_TRUE(DX::TextureCache_Create());
        ASSERT_TRUE(DX::LightmapPool_Create());
        // Taken last, after the cache and the pool exist, so whatever textures they may have made
        // are not charged to the test.
        base_ = State().LiveCount(D3DObjectKind::Texture);
        baseTotal_ = State().LiveTotal();
    }
    // Shutdown comes before the counts, since the cache and the lightmap pages hold textures until
    // then, and the fake is dropped after them because it does the counting. SetupLightmap is
    // cleared because D3D9Driver is global and the hook would otherwise stay set for the next
    // test.
    void TearDown() override {
        D3D9Driver.SetupLightmap = nullptr;
        D3D9_Shutdown();
        EXPECT_EQ(State().LiveTotal(), 0);
        EXPECT_EQ(State().OverReleases(), 0);
        fake_.reset();
        GetConfigManager()->Find("loglevel.engine.gpu")->SetText("ERROR");
    }

    testsupport::FakeD3DState& State() { return fake_->State(); }
    int Textures() { return State().LiveCount(D3DObjectKind::Texture) - base_; }
    // Dereferences the lookup result directly, so t must be a non-null texture whose Direct3D
    // object is still alive.
    FakeTexture& Fake(const Direct3DTexture* t) { return *State().FindAs<FakeTexture>(testsupport::FakeObjectId(t->texture)); }
    DRV_THandle* Create(int w, int h, int mips, DRV_PixelFormat format) {
        // The pointer refers to this function's own parameter, which ends when Create returns.
        return D3D9_THandle_Create(w, h, mips, &format);
    }

    // Looks through each file in the log folder for the message as a substring, so callers can
    // pass just the part of a line that matters. The folder belongs to the test, so messages of
    // earlier tests are not found.
    bool Logged(const std::string& message) {
        ResetGameLog();
        for (const auto& entry : std::filesystem::directory_iterator(logs_ / "logs")) {
            if (testfiles::ReadFile(entry.path()).find(message) != std::string::npos) return true;
        }
        return false;
    }

    // Declared first so that it is built before the fake and destroyed after it. The fake is
    // optional because SetUp has to choose the moment it starts, and TearDown the moment it ends.
    testfiles::GameLogFolder logs_;
    std::optional<ScopedRecordingD3D> fake_;
    int base_ = 0;
    int baseTotal_ = 0;
};

// --- texture cache

TEST_F(D3D9TextureTest, EqualRequestReusesTheReleasedTexture) {
    DRV_THandle* a = Create(256, 256, 8, kXrgb);
    ASSERT_NE(a, nullptr);
    IDirect3DTexture9* first = a->texture->texture;
    EXPECT_EQ(Fake(a->texture).Levels(), 8u);
    EXPECT_EQ(Fake(a->texture).Pool(), D3DPOOL_MANAGED);
    EXPECT_EQ(D3D9_THandle_Destroy(a), 1);
    EXPECT_EQ(Textures(), 1);  // kept free

    DRV_THandle* b = Create(256, 256, 8, kXrgb);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->texture->texture, first);
    // The equal pointer alone could be a new object at an old address; the single CreateTexture
    // call shows that the free texture was handed out again.
    EXPECT_EQ(State().CountOf("CreateTexture"), 1u);
    // A different level count or format is not the same kind.
    DRV_THandle* c = Create(256, 256, 4, kXrgb);
    DRV_THandle* d = Create(256, 256, 8, kArgb);
    EXPECT_NE(c->texture->texture, first);
    EXPECT_NE(d->texture->texture, first);
    for (DRV_THandle* h : {b, c, d}) D3D9_THandle_Destroy(h);
}

TEST_F(D3D9TextureTest, NonSquareRequestGetsASquareTextureAndNeverReusesIt) {
    // The first round leaves a free 256 x 256 texture with one level. The same 256 x 128 request
    // in the second round still creates another, so there are two calls and two live textures.
    for (int round = 0; round < 2; ++round) {
        DRV_THandle* h = Create(256, 128, 1, kXrgb);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(Fake(h->texture).LevelWidth(0), 256u);
        EXPECT_EQ(Fake(h->texture).LevelHeight(0), 256u);
        D3D9_THandle_Destroy(h);
    }
    EXPECT_EQ(State().CountOf("CreateTexture"), 2u);
    EXPECT_EQ(Textures(), 2);
}

TEST_F(D3D9TextureTest, FreeTextureExpiresOnlyAfterMoreThanFiveIdleMinutes) {
    // The fake clock must exist before the handle is destroyed, because idle time runs from the
    // moment the texture becomes free.
    testsupport::FakeClock clock;
    DRV_THandle* h = Create(64, 64, 1, kXrgb);
    ASSERT_NE(h, nullptr);
    D3D9_THandle_Destroy(h);
    clock.AdvanceMs(300000);
    DX::TextureCache_Expire();
    EXPECT_EQ(Textures(), 1);
    EXPECT_EQ(DX::TextureCache_Get()->Free().size(), 1u);
    // The limit is strict: at exactly 300000 ms the texture stays, at 300001 ms it goes.
    clock.AdvanceMs(1);
    DX::TextureCache_Expire();
    EXPECT_EQ(Textures(), 0);  // both the cache's and the texture's references went
    EXPECT_TRUE(DX::TextureCache_Get()->Free().empty());
    EXPECT_EQ(State().OverReleases(), 0);
}

TEST_F(D3D9TextureTest, InUseTexturesNeverExpireAndTheRestKeepTheirOrder) {
    testsupport::FakeClock clock;
    DRV_THandle* kept = Create(16, 16, 1, kXrgb);
    DRV_THandle* old = Create(32, 32, 1, kXrgb);
    D3D9_THandle_Destroy(old);
    clock.AdvanceMs(200000);
    DRV_THandle* young1 = Create(8, 8, 1, kXrgb);
    DRV_THandle* young2 = Create(64, 64, 1, kXrgb);
    // The texture pointers are saved before the handles are destroyed. The textures live on in the
    // free list, but the handles can no longer be read.
    Direct3DTexture* y1 = young1->texture;
    Direct3DTexture* y2 = young2->texture;
    D3D9_THandle_Destroy(young1);
    D3D9_THandle_Destroy(young2);
    // At 300001 ms the 32 x 32 texture has been free for all of that time and expires, while the 8
    // x 8 and 64 x 64 ones have been free for 100001 ms and stay. The 16 x 16 one is as old as the
    // expired one but is still in use.
    clock.AdvanceMs(100001);
    DX::TextureCache_Expire();
    const auto& free = DX::TextureCache_Get()->Free();
    ASSERT_EQ(free.size(), 2u);
    EXPECT_EQ(free.front().texture, y1);
    EXPECT_EQ(free.back().texture, y2);
    EXPECT_EQ(DX::TextureCache_Get()->InUse().size(), 1u);
    D3D9_THandle_Destroy(kept);
}

TEST_F(D3D9TextureTest, FreeListIsOrderedBySizeAndReuseTakesFromIt) {
    const int sizes[] = {64, 16, 128, 32, 16};
    std::vector<DRV_THandle*> handles;
    std::vector<Direct3DTexture*> textures;
    for (int s : sizes) handles.push_back(Create(s, s, 1, kXrgb));
    for (DRV_THandle* h : handles) textures.push_back(h->texture);
    // Each freed texture goes in before the first entry that is not smaller: 64, then 16 64, then
    // 16 64 128, then 16 32 64 128, and the last 16 lands at the very front.
    for (DRV_THandle* h : handles) D3D9_THandle_Destroy(h);
    std::vector<std::int32_t> order;
    for (const auto& e : DX::TextureCache_Get()->Free()) {
        std::int32_t w = 0;
        ASSERT_TRUE(e.texture->Describe(&w, nullptr, nullptr, nullptr));
        order.push_back(w);
    }
    EXPECT_EQ(order, (std::vector<std::int32_t>{16, 16, 32, 64, 128}));
    // The later 16 went before the earlier one of equal size.
    EXPECT_EQ(DX::TextureCache_Get()->Free().front().texture, textures[4]);

    // Taking the 32 x 32 texture moves its entry from the free list to the front of the in-use
    // list, so the number of CreateTexture calls stays at five.
    DRV_THandle* again = Create(32, 32, 1, kXrgb);
    EXPECT_EQ(State().CountOf("CreateTexture"), 5u);
    EXPECT_EQ(DX::TextureCache_Get()->Free().size(), 4u);
    EXPECT_EQ(DX::TextureCache_Get()->InUse().front().texture, again->texture);
    D3D9_THandle_Destroy(again);
}

TEST_F(D3D9TextureTest, FailedCreationLeavesNothingBehind) {
    // The three formats below reach CreateTexture by different ways: through the cache, for a
    // surface of its own and for a new lightmap page. Each has to undo its own bookkeeping, so
    // both the in-use list and the page list are checked.
    State().FailAlways("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    for (DRV_PixelFormat f : {kXrgb, kSurface, kLightmap}) EXPECT_EQ(Create(32, 32, 1, f), nullptr);
    EXPECT_TRUE(DX::TextureCache_Get()->InUse().empty());
    EXPECT_EQ(DX::LightmapPool_Get()->First(), nullptr);
    EXPECT_TRUE(Logged("IDirect3DDevice9::CreateTexture failed: HRESULT = D3DERR_OUTOFVIDEOMEMORY"));
    EXPECT_TRUE(Logged("Error: CreateTexture() failed"));
}

// --- formats and handle words

TEST_F(D3D9TextureTest, CreateChoosesTheDirect3DFormatAndInfoReportsTheHandle) {
    struct Case {
        DRV_PixelFormat format;
        D3DFORMAT d3d;
        // Expected for both Flags and ColorKey of the info; it is 1 for the surface format and 0
        // for the others.
        std::uint32_t key;
    };
    const Case cases[] = {
        {kDxt1, D3DFMT_DXT1, 0},     {kDxt3, D3DFMT_DXT3, 0},    {kXrgb, D3DFMT_X8R8G8B8, 0},
        {kArgb, D3DFMT_A8R8G8B8, 0}, {kSurface, D3DFMT_X8R8G8B8, 1}, {kLightmap, D3DFMT_X8R8G8B8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.Flags);
        DRV_THandle* h = Create(64, 32, 3, c.format);
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(Fake(h->texture).Format(), c.d3d);
        DRV_THandleInfo info{};
        ASSERT_EQ(D3D9_THandle_GetInfo(h, 0, &info), 1);
        EXPECT_EQ(info.Stride, 64);
        EXPECT_EQ(info.Flags, c.key);
        EXPECT_EQ(info.ColorKey, c.key);
        EXPECT_EQ(info.PixelFormat.Flags, c.format.Flags);
        EXPECT_EQ(info.PixelFormat.PixelFormat, c.format.PixelFormat);
        // The 64 x 32 request became 64 x 64, so level 2 is 64 >> 2 = 16 wide. Stride is counted
        // in texels, not bytes: 16 here, although a row of an XRGB level takes 64 bytes.
        if (c.format.Flags & 0x2) {
            EXPECT_EQ(info.Width, 64);  // cache textures are square
            EXPECT_EQ(info.Height, 64);
            ASSERT_EQ(D3D9_THandle_GetInfo(h, 2, &info), 1);
            EXPECT_EQ(info.Width, 16);
            EXPECT_EQ(info.Stride, 16);
        } else if (c.format.Flags & 0x1) {
            EXPECT_EQ(info.Width, 64);
            EXPECT_EQ(info.Height, 32);
            EXPECT_EQ(D3D9_THandle_GetInfo(h, 1, &info), 0);  // one level only
        } else {
            EXPECT_EQ(info.Width, 512);  // the atlas page
        }
        // The exponent comes from the larger requested side, 64 = 2^6, and is the same for a cache
        // texture, a surface and a lightmap cell.
        EXPECT_EQ(h->sizeExponent, 6);
        D3D9_THandle_Destroy(h);
    }
    // The 2D surface was the handle's own and is gone; cache textures wait.
    EXPECT_EQ(State().CountOf("CreateTexture"), 6u);
    // Six textures were created. The four cache textures wait in the free list and the lightmap
    // page stays in its pool, which leaves five.
    EXPECT_EQ(Textures(), 5);
}

TEST_F(D3D9TextureTest, ABitmapTallerThanWideHasTheRowsOfItsSquareTexture) {
    // The cache's texture is 128 x 128: a lock of a level walks rows of its width.
    DRV_THandle* h = Create(16, 128, 3, kXrgb);
    ASSERT_NE(h, nullptr);
    DRV_THandleInfo info{};
    for (std::int32_t mip = 0; mip < 3; ++mip) {
        ASSERT_EQ(D3D9_THandle_GetInfo(h, mip, &info), 1);
        // Gives 128, 64 and 32. Deriving the width from the requested 16 instead would make a
        // caller step through the rows at the wrong distance.
        EXPECT_EQ(info.Width, 128 >> mip);
        EXPECT_EQ(info.Stride, 128 >> mip) << "rows as wide as the texture's";
    }
    D3D9_THandle_Destroy(h);
}

TEST_F(D3D9TextureTest, SizeExponentAndMipCap) {
    // The result is the exponent of the smallest power of two that holds n: 3 needs 4 = 2^2 and
    // 100 needs 128 = 2^7. Anything above 1024 gives -1.
    const std::pair<int, int> table[] = {{1, 0}, {2, 1}, {3, 2}, {100, 7}, {1024, 10}, {1025, -1}};
    for (auto [n, e] : table) EXPECT_EQ(DX::SizeExponent(n), e) << n;
    DRV_THandle* h = Create(256, 256, 12, kXrgb);
    ASSERT_NE(h, nullptr);
    // A 256 x 256 texture could have nine levels, down to 1 x 1, and twelve were asked for; the
    // driver stops at eight.
    EXPECT_EQ(Fake(h->texture).Levels(), 8u);
    D3D9_THandle_Destroy(h);
    // Without any storage bit in Flags no texture is requested, so a side of 2000 does not make
    // creation fail. It just leaves the exponent at -1.
    DRV_THandle* bare = Create(2000, 10, 1, DRV_PixelFormat{kvPixelFormat_XRGB32, 0});
    ASSERT_NE(bare, nullptr);  // a handle without texture
    EXPECT_EQ(bare->texture, nullptr);
    EXPECT_EQ(bare->sizeExponent, -1);
    D3D9_THandle_Destroy(bare);
    // Destroying a null handle counts as success, while creating one without a format gives null.
    EXPECT_EQ(D3D9_THandle_Destroy(nullptr), 1);
    EXPECT_EQ(D3D9_THandle_Create(4, 4, 1, nullptr), nullptr);
}

TEST_F(D3D9TextureTest, LockUnlockAndInfoRefuseBadHandlesAndLevels) {
    DRV_THandle* h = Create(16, 16, 5, kXrgb);  // levels 0 to 4
    DRV_THandle* bare = Create(16, 16, 1, DRV_PixelFormat{kvPixelFormat_XRGB32, 0});
    struct Case {
        DRV_THandle* handle;
        int level;
        int expected;
    };
    const Case cases[] = {{nullptr, 0, 0}, {bare, 0, 0}, {h, 8, 0}, {h, -1, 0}, {h, 0, 1}, {h, 7, 0}, {h, 4, 1}};  // level 7 does not exist: the device refuses
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        void* bits = nullptr;
        DRV_THandleInfo info{};
        EXPECT_EQ(D3D9_THandle_Lock(c.handle, c.level, &bits), c.expected);
        // A refused lock leaves the caller's pointer null, so the pointer can be tested as well as
        // the return value.
        EXPECT_EQ(bits != nullptr, c.expected == 1);
        EXPECT_EQ(D3D9_THandle_UnLock(c.handle, c.level), c.expected);
        EXPECT_EQ(D3D9_THandle_GetInfo(c.handle, c.level, &info), c.expected);
    }
    EXPECT_TRUE(Logged("Error: Direct3DTexture::Lock() failed"));
    // Pixels written through the lock reach the texture.
    void* bits = nullptr;
    ASSERT_EQ(D3D9_THandle_Lock(h, 0, &bits), 1);
    // A texel takes 4 bytes in the order blue, green, red, unused, so byte 5 is the green of the
    // second texel in the top row.
    static_cast<std::uint8_t*>(bits)[5] = 0xAB;
    ASSERT_EQ(D3D9_THandle_UnLock(h, 0), 1);
    EXPECT_EQ(Fake(h->texture).LevelBytes(0)[5], 0xAB);
    D3D9_THandle_Destroy(h);
    D3D9_THandle_Destroy(bare);
}

// --- loading DDS files

TEST_F(D3D9TextureTest, LoadFromMemoryFillsTheDxt1Levels) {
    DRV_THandle* h = Create(8, 8, 2, kDxt1);
    ASSERT_NE(h, nullptr);
    const std::vector<std::uint8_t> file = Dxt1File(2);
    ASSERT_EQ(D3D9_THandle_LoadFromMemory(h, file.data(), std::int32_t(file.size())), 1);
    const auto& level0 = Fake(h->texture).LevelBytes(0);
    const auto& level1 = Fake(h->texture).LevelBytes(1);
    // The 8 x 8 level is 2 x 2 blocks of 8 bytes, 32 in all, and the 4 x 4 level is one block. In
    // the file level 0 therefore starts at 128 and level 1 at 160.
    ASSERT_EQ(level0.size(), 32u);
    ASSERT_EQ(level1.size(), 8u);
    EXPECT_TRUE(std::equal(level0.begin(), level0.end(), file.begin() + 128));
    EXPECT_TRUE(std::equal(level1.begin(), level1.end(), file.begin() + 160));
    D3D9_THandle_Destroy(h);
}

TEST_F(D3D9TextureTest, LoadFromMemoryStopsAtTheFilesOrTheTexturesLevels) {
    // The texture has three levels, the file one: only level 0 is loaded.
    DRV_THandle* h = Create(8, 8, 3, kDxt1);
    const std::vector<std::uint8_t> one = Dxt1File(1);
    ASSERT_EQ(D3D9_THandle_LoadFromMemory(h, one.data(), std::int32_t(one.size())), 1);
    // One surface is fetched for each level filled, so a single call shows that levels 1 and 2
    // were not touched.
    EXPECT_EQ(State().CountOf("Texture.GetSurfaceLevel"), 1u);
    D3D9_THandle_Destroy(h);
}

TEST_F(D3D9TextureTest, LoadFromMemoryRefusesBadFiles) {
    DRV_THandle* h = Create(8, 8, 2, kDxt1);
    std::vector<std::uint8_t> shortFile = Dxt1File(2);
    // A header of another size.
    Put32(shortFile, 4, 124 + 16);
    std::vector<std::uint8_t> truncated = Dxt1File(2);
    // The whole file would be 168 bytes. At 164 the header and level 0 are complete but level 1
    // has 4 of its 8 bytes, so the load fails even though part of the data could have been used.
    truncated.resize(128 + 32 + 4);
    std::vector<std::uint8_t> noFormat = Dxt1File(1);
    // Drops the 0x1000 flag, so the header no longer claims to hold a pixel format.
    Put32(noFormat, 8, 0x1 | 0x2 | 0x4);
    std::vector<std::uint8_t> neither = Dxt1File(1);
    // Clears the pixel format's own flags, which then name neither a four-character code nor
    // colour masks.
    Put32(neither, 80, 0);
    const std::vector<std::uint8_t> files[] = {shortFile, truncated, noFormat, neither,
                                               Dxt1File(1, MAKEFOURCC('A', 'T', 'I', '1'))};
    for (const auto& file : files) {
        EXPECT_EQ(D3D9_THandle_LoadFromMemory(h, file.data(), std::int32_t(file.size())), 0);
    }
    EXPECT_EQ(D3D9_THandle_LoadFromMemory(h, nullptr, 0), 0);
    EXPECT_EQ(D3D9_THandle_LoadFromMemory(nullptr, shortFile.data(), 200), 0);
    EXPECT_TRUE(Logged("Error: Direct3DTexture::LoadFromFileInMemory() failed"));
    D3D9_THandle_Destroy(h);
}

// --- lightmap atlas

std::vector<int> Slots(const std::vector<DRV_THandle*>& handles) {
    // A null handle is recorded as -1, so a failed creation appears as a difference in the list
    // instead of a crash while collecting.
    std::vector<int> slots;
    for (DRV_THandle* h : handles) slots.push_back(h ? h->slot : -1);
    return slots;
}

TEST_F(D3D9TextureTest, SmallLightmapsPackLeftmostFirstInOnePage) {
    std::vector<DRV_THandle*> cells;
    // A 3 x 4 lightmap is rounded up to a cell of 4 x 4 texels, the smallest unit of a page. The
    // 512-texel page has 128 units in a row, and slot numbers run along the row first.
    for (int i = 0; i < 16; ++i) cells.push_back(Create(3, 4, 1, kLightmap));
    std::vector<int> expected(16);
    for (int i = 0; i < 16; ++i) expected[i] = i;
    EXPECT_EQ(Slots(cells), expected);
    LightmapPage* page = DX::LightmapPool_Get()->First();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->next, nullptr);
    // Each row of units has four 32-bit words, and the leftmost unit is the highest bit. Sixteen
    // units taken from the left fill the upper half of word 0.
    EXPECT_EQ(page->bits[0][0], 0xFFFF0000u);
    EXPECT_EQ(page->bits[1][0], 0u);
    for (DRV_THandle* h : cells) {
        EXPECT_EQ(h->texture, page->texture.get());
        EXPECT_EQ(h->cellSize, 4);
        EXPECT_EQ(h->isLightmap, 1);
    }
    EXPECT_EQ(Fake(page->texture.get()).LevelWidth(0), 512u);
    for (DRV_THandle* h : cells) D3D9_THandle_Destroy(h);
    // The page pointer is still valid after the last cell is gone, because the pool owns the page
    // and the handles just refer to its texture.
    EXPECT_EQ(page->bits[0][0], 0u);
    EXPECT_EQ(Textures(), 1);  // pages stay until shutdown
}

TEST_F(D3D9TextureTest, LargerCellsUseBandsOfTheirRowsAndFreeExactlyTheirCells) {
    // 8 runs of 4 in each of the four words, then the next band of four rows.
    std::vector<DRV_THandle*> cells;
    // A 16-texel lightmap covers 4 x 4 units, so 32 of them fill rows 0 to 3. The 33rd starts at
    // row 4, which is slot 4 * 128 = 512.
    for (int i = 0; i < 33; ++i) cells.push_back(Create(16, 16, 1, kLightmap));
    EXPECT_EQ(cells[0]->slot, 0);
    EXPECT_EQ(cells[1]->slot, 4);
    EXPECT_EQ(cells[8]->slot, 32);
    EXPECT_EQ(cells[31]->slot, 124);
    EXPECT_EQ(cells[32]->slot, 4 * 128);
    LightmapPage* page = DX::LightmapPool_Get()->First();
    for (int r = 0; r < 4; ++r)
        for (int w = 0; w < 4; ++w) EXPECT_EQ(page->bits[r][w], 0xFFFFFFFFu);
    EXPECT_EQ(page->bits[4][0], 0xF0000000u);

    // Freeing the second clears its 4 x 4 cells only; a 4 x 4 lightmap then lands there.
    D3D9_THandle_Destroy(cells[1]);
    // Columns 4 to 7 are the second group of four bits from the top, so clearing them turns
    // FFFFFFFF into F0FFFFFF in each of the four rows.
    for (int r = 0; r < 4; ++r) EXPECT_EQ(page->bits[r][0], 0xF0FFFFFFu) << r;
    DRV_THandle* small = Create(4, 4, 1, kLightmap);
    EXPECT_EQ(small->slot, 4);
    // An 8 x 8 one takes the first free run of two in rows 0-1: columns 5-6.
    DRV_THandle* medium = Create(8, 8, 1, kLightmap);
    // The small lightmap holds column 4 of row 0 but not of row 1. A run has to be free in both
    // rows, which rules out column 4. Starting at 5 shows that a run need not be aligned to its
    // own size.
    EXPECT_EQ(medium->slot, 5);
    // A slot splits into row = slot / 128 and column = slot % 128, each times 4 texels. Slot 512
    // is row 4, column 0, so top is 16; slot 130 below is row 1, column 2, so left is 8 and top is
    // 4.
    const RECT rect = LightmapPool::CellRect(cells[32]->slot, 16);
    EXPECT_EQ(rect.left, 0);
    EXPECT_EQ(rect.top, 16);
    EXPECT_EQ(rect.right, 16);
    EXPECT_EQ(rect.bottom, 32);
    EXPECT_EQ(LightmapPool::CellRect(130, 4).left, 8);
    EXPECT_EQ(LightmapPool::CellRect(130, 4).top, 4);
    // Takes the place of the handle destroyed above, so that the loop does not destroy it a second
    // time.
    cells[1] = small;
    cells.push_back(medium);
    for (DRV_THandle* h : cells) D3D9_THandle_Destroy(h);
}

TEST_F(D3D9TextureTest, FullPageOpensANewPageAtTheHead) {
    std::vector<DRV_THandle*> cells;
    // A 128-texel cell is 32 units wide, so four fit across and four down, and sixteen fill the
    // page. The 128 x 100 lightmap that follows is sized by its larger side and finds no room.
    for (int i = 0; i < 16; ++i) cells.push_back(Create(128, 128, 1, kLightmap));
    LightmapPage* first = DX::LightmapPool_Get()->First();
    DRV_THandle* next = Create(128, 100, 1, kLightmap);
    LightmapPage* second = DX::LightmapPool_Get()->First();
    EXPECT_NE(second, first);
    EXPECT_EQ(second->next, first);
    EXPECT_EQ(next->slot, 0);
    EXPECT_EQ(next->page, second);
    cells.push_back(next);
    for (DRV_THandle* h : cells) D3D9_THandle_Destroy(h);
}

TEST_F(D3D9TextureTest, LightmapsOf256And512TexelsGetPagesOfTheirOwn) {
    DRV_THandle* small = Create(4, 4, 1, kLightmap);
    // The larger side decides, so 200 x 256 gets a 256 cell. It would fill just a quarter of the
    // page, yet it holds the page alone.
    DRV_THandle* big = Create(200, 256, 1, kLightmap);
    DRV_THandle* huge = Create(512, 512, 1, kLightmap);
    ASSERT_NE(big, nullptr);
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(big->cellSize, 256);
    EXPECT_EQ(huge->cellSize, 512);
    EXPECT_EQ(big->slot, 0);
    EXPECT_EQ(huge->slot, 0);
    EXPECT_NE(big->texture, small->texture);
    EXPECT_NE(huge->texture, small->texture);
    EXPECT_NE(huge->texture, big->texture);
    // A small lightmap still goes to the shared page.
    DRV_THandle* small2 = Create(4, 4, 1, kLightmap);
    EXPECT_EQ(small2->page, small->page);
    EXPECT_EQ(small2->slot, 1);
    // Too big for any page.
    EXPECT_EQ(Create(1024, 4, 1, kLightmap), nullptr);
    // 1024 still has a valid size exponent but does not fit a 512-texel page, and 2000 has no
    // valid exponent. Both give null, unlike the bare format, which yields a handle at any size.
    EXPECT_EQ(Create(2000, 4, 1, kLightmap), nullptr);

    // Once the big one is gone, its page serves small lightmaps again.
    LightmapPage* bigPage = big->page;
    D3D9_THandle_Destroy(big);
    // New pages go to the head of the list, so the emptied page comes before the first shared one
    // and is taken at slot 0, although the shared page still has room.
    DRV_THandle* third = Create(4, 4, 1, kLightmap);
    DRV_THandle* reused = Create(256, 256, 1, kLightmap);
    EXPECT_EQ(third->page, bigPage);
    EXPECT_EQ(third->slot, 0);
    EXPECT_NE(reused->page, bigPage);  // a 256 one never shares a page
    EXPECT_EQ(reused->slot, 0);
    for (DRV_THandle* h : {small, huge, small2, third, reused}) D3D9_THandle_Destroy(h);
    // Four pages remain: the first shared one, the former 256 page now used for small lightmaps,
    // the 512 page and the new 256 page.
    EXPECT_EQ(Textures(), 4);
}

// SetupLightmap is a plain function pointer and cannot carry a test's variables, so the answer
// Rebuild gives is kept here and changed between calls.
std::int32_t g_rebuilt = 0;
void Rebuild(void*, std::int32_t* rebuilt) { *rebuilt = g_rebuilt; }

TEST_F(D3D9TextureTest, AtlasRectRefreshesTheLightmapAndUploadsBgr) {
    D3D9Driver.SetupLightmap = Rebuild;
    // Takes slot 0, so the lightmap under test sits at slot 1. Its left offset is then not zero,
    // and there is a neighbour whose bytes can be checked.
    DRV_THandle* first = Create(4, 4, 1, kLightmap);
    DRV_THandle* h = Create(3, 2, 1, kLightmap);
    ASSERT_EQ(h->slot, 1);
    const std::uint8_t luxels[2 * 3 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    const D3D9_LightmapRecord record{.Width = 3, .Height = 2, .OriginU = 0, .OriginV = 0, .Luxels = luxels, .Second = nullptr, .RenderWord = 0, .FaceIndex = 0, .Handle = h};
    auto& bytes = Fake(h->texture).LevelBytes(0);
    // A marker value that does not occur among the luxels, so every byte the upload leaves alone
    // can be recognised.
    std::fill(bytes.begin(), bytes.end(), 0xEE);

    float u = -1, v = -1, su = -1, sv = -1;
    g_rebuilt = 0;
    std::int32_t exponent = -9;
    D3D9_THandle_GetAtlasRect(&record, &u, &v, &su, &sv, &exponent);
    EXPECT_EQ(exponent, h->sizeExponent);
    EXPECT_EQ(exponent, 2);  // smallest power of two at least max(3, 2) is 4
    // Slot 1 begins at texel 4 of 512. The size returned covers the whole 4 x 4 cell, not the 3 x
    // 2 texels in use, so su and sv are both 4 / 512.
    EXPECT_FLOAT_EQ(u, 4.0f / 512);
    EXPECT_FLOAT_EQ(v, 0.0f);
    EXPECT_FLOAT_EQ(su, 4.0f / 512);
    EXPECT_FLOAT_EQ(sv, 4.0f / 512);
    EXPECT_EQ(bytes[16], 0xEE);  // not rebuilt: nothing uploaded

    // The hook now reports a change, which is what triggers the upload. The exponent output is
    // optional, as the null here shows.
    g_rebuilt = 1;
    D3D9_THandle_GetAtlasRect(&record, &u, &v, &su, &sv, nullptr);
    const std::size_t pitch = 512 * 4;
    // The luxels are red, green, blue and the texture wants blue first, so 1 2 3 is stored as 3 2
    // 1. The fourth byte of each texel is not written, and the last entry is the cell's unused
    // fourth column. Row 1 begins with luxel bytes 10 11 12.
    const std::uint8_t expectRow0[] = {3, 2, 1, 0xEE, 6, 5, 4, 0xEE, 9, 8, 7, 0xEE, 0xEE};
    const std::uint8_t expectRow1[] = {12, 11, 10, 0xEE, 15, 14, 13, 0xEE, 18, 17, 16, 0xEE, 0xEE};
    for (std::size_t i = 0; i < sizeof(expectRow0); ++i) {
        // Byte 16 is texel 4 at 4 bytes each, the left edge of slot 1. The second row lies one
        // full page row of 2048 bytes further on.
        EXPECT_EQ(bytes[16 + i], expectRow0[i]) << i;
        EXPECT_EQ(bytes[pitch + 16 + i], expectRow1[i]) << i;
    }
    EXPECT_EQ(bytes[0], 0xEE);  // the neighbour's cell is untouched
    const testsupport::D3DCall* lock = State().Last("Texture.LockRect");
    ASSERT_NE(lock, nullptr);

    // No record or no handle: nothing happens.
    const D3D9_LightmapRecord noHandle{.Width = 3, .Height = 2, .OriginU = 0, .OriginV = 0, .Luxels = luxels, .Second = nullptr, .RenderWord = 0, .FaceIndex = 0, .Handle = nullptr};
    // Set to a value no atlas position can have, so that any write by the two calls below would
    // show.
    u = -1;
    D3D9_THandle_GetAtlasRect(nullptr, &u, &v, &su, &sv, nullptr);
    D3D9_THandle_GetAtlasRect(&noHandle, &u, &v, &su, &sv, nullptr);
    EXPECT_EQ(u, -1);
    D3D9_THandle_Destroy(h);
    D3D9_THandle_Destroy(first);
}

// --- start-up textures and shader textures

TEST_F(D3D9TextureTest, DummyTexturesAreFilledFourByFour) {
    ASSERT_TRUE(DX::DummyTexture_CreateWhite(255));
    ASSERT_TRUE(DX::DummyTexture_CreateGrey(175));
    // The fill is a byte value, so all four bytes of a texel hold it, the unused one included.
    for (auto [texture, fill] : {std::pair{DX::DummyTexture_White(), 255}, std::pair{DX::DummyTexture_Grey(), 175}}) {
        ASSERT_NE(texture, nullptr);
        FakeTexture& fake = Fake(texture);
        EXPECT_EQ(fake.LevelWidth(0), 4u);
        EXPECT_EQ(fake.Format(), D3DFMT_X8R8G8B8);
        EXPECT_EQ(fake.Levels(), 1u);
        const auto& bytes = fake.LevelBytes(0);
        EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [&](std::uint8_t b) { return b == fill; }));
    }
    // The two failures end differently. If the lock fails, the texture exists but was not filled;
    // if creation fails, the pointer is null, even though a grey texture had been made before.
    State().FailOnce("Texture.LockRect", D3DERR_INVALIDCALL);
    EXPECT_FALSE(DX::DummyTexture_CreateWhite(255));
    EXPECT_NE(DX::DummyTexture_White(), nullptr);  // made, left unfilled
    State().FailOnce("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(DX::DummyTexture_CreateGrey(175));
    EXPECT_EQ(DX::DummyTexture_Grey(), nullptr);
}

TEST_F(D3D9TextureTest, LoadShaderTexturesMakesTheCubeAndTheNoiseVolume) {
    // With a first argument of 0 the call succeeds without making anything, so success alone does
    // not mean that the cube exists.
    EXPECT_EQ(D3D9_LoadShaderTextures(0, nullptr, 0), 1);
    EXPECT_EQ(State().LiveTotal() - baseTotal_, 0);
    EXPECT_EQ(DX::EnvironmentCubeTexture(), nullptr);

    const std::string noise = startupfiles::EncodeNoiseVolume(16, 4, 7);
    // Rounds up to the next multiple of 256 and adds a full 256 when the size already is one; 1000
    // bytes would give (3 + 1) * 256 = 1024. The call below is still given the unpadded size.
    std::vector<std::uint8_t> buffer((noise.size() / 256 + 1) * 256, 0);  // as the engine reads it
    std::memcpy(buffer.data(), noise.data(), noise.size());
    ASSERT_EQ(D3D9_LoadShaderTextures(255, buffer.data(), std::int32_t(noise.size())), 1);
    ASSERT_NE(DX::EnvironmentCubeTexture(), nullptr);
    ASSERT_NE(DX::NoiseVolumeTexture(), nullptr);
    EXPECT_EQ(State().LiveCount(D3DObjectKind::VolumeTexture), 1);
    auto* cube = State().FindAs<FakeCubeTexture>(testsupport::FakeObjectId(DX::EnvironmentCubeTexture()));
    ASSERT_NE(cube, nullptr);
    EXPECT_EQ(cube->Edge(), 512u);
    EXPECT_EQ(cube->Levels(), 1u);
    EXPECT_EQ(cube->Format(), D3DFMT_X8R8G8B8);
    EXPECT_EQ(cube->Pool(), D3DPOOL_MANAGED);
    const auto* volume = State().FindAs<testsupport::FakeVolumeTexture>(testsupport::FakeObjectId(DX::NoiseVolumeTexture()));
    ASSERT_NE(volume, nullptr);
    EXPECT_EQ(volume->Levels(), 1u);
    // The volume data follows the 128-byte header: 16 * 16 * 16 texels of 4 bytes, 16384 in all.
    EXPECT_EQ(std::memcmp(const_cast<testsupport::FakeVolumeTexture*>(volume)->LevelBytes(0).data(),
                          noise.data() + 128, 16 * 16 * 16 * 4),
              0);
}

TEST_F(D3D9TextureTest, LoadShaderTexturesFailuresAreReportedAndLeaveNothing) {
    const char garbage[] = "not an image file at all";
    EXPECT_EQ(D3D9_LoadShaderTextures(255, garbage, sizeof(garbage)), 0);
    EXPECT_TRUE(Logged("D3DXCreateVolumeTextureFromFileInMemory failed"));
    EXPECT_EQ(DX::EnvironmentCubeTexture(), nullptr);
    // Now the noise image is valid and the cube is what fails. The total below must return to the
    // count after set-up, so a volume made in the same call may not stay behind.
    State().FailOnce("CreateCubeTexture", D3DERR_OUTOFVIDEOMEMORY);
    const std::string noise = startupfiles::EncodeNoiseVolume(8, 4, 1);
    EXPECT_EQ(D3D9_LoadShaderTextures(255, noise.data(), std::int32_t(noise.size())), 0);
    EXPECT_TRUE(Logged("IDirect3DDevice9::CreateCubeTexture failed: HRESULT = D3DERR_OUTOFVIDEOMEMORY"));
    EXPECT_EQ(State().LiveTotal() - baseTotal_, 0);
}

TEST_F(D3D9TextureTest, RenderEnvironmentSamplesTheSkyAndFillsMissingFaces) {
    const std::string noise = startupfiles::EncodeNoiseVolume(8, 4, 1);
    ASSERT_EQ(D3D9_LoadShaderTextures(255, noise.data(), std::int32_t(noise.size())), 1);
    // Source 0 only: a 4 x 4 texture whose texel (x, y) holds 0x00RRGGBB = x << 16 | y << 8 | 0x55.
    DRV_THandle* top = Create(4, 4, 1, kXrgb);
    auto& bytes = Fake(top->texture).LevelBytes(0);
    const UINT pitch = testsupport::FakePitch(D3DFMT_X8R8G8B8, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            // Memory order is blue, green, red, unused. The 0x99 in the last byte is not part of
            // the expectation: the probes below mask off the top byte.
            std::uint8_t* t = bytes.data() + y * pitch + x * 4;
            t[0] = 0x55, t[1] = std::uint8_t(y), t[2] = std::uint8_t(x), t[3] = 0x99;
        }
    DRV_THandle* faces[6] = {top, nullptr, nullptr, nullptr, nullptr, nullptr};
    ASSERT_EQ(D3D9_RenderEnvironment(faces), 1);

    auto* cube = State().FindAs<FakeCubeTexture>(testsupport::FakeObjectId(DX::EnvironmentCubeTexture()));
    const std::size_t N = 512, cubePitch = testsupport::FakePitch(D3DFMT_X8R8G8B8, 512);
    // j is the column and i the row within a face. The four bytes are joined lowest first, so the
    // result reads as 0xXXRRGGBB.
    auto texel = [&](D3DCUBEMAP_FACES face, std::size_t j, std::size_t i) {
        const std::uint8_t* t = cube->FaceBytes(face, 0).data() + i * cubePitch + j * 4;
        return std::uint32_t(t[0]) | std::uint32_t(t[1]) << 8 | std::uint32_t(t[2]) << 16 | std::uint32_t(t[3]) << 24;
    };
    // Rotate and mirror (+Y): x = i S / N, y = (N - 1 - j) S / N; rotate only (-Y): x = (N - 1 - i) S / N.
    struct Probe {
        std::size_t j, i;
        std::uint32_t posY, negY;
    };
    // With S = 4 and N = 512, j = 0 and i = 200 give x = 800 / 512 = 1 and y = 511 * 4 / 512 = 3
    // on +Y, which is 0x010355. On -Y x is 311 * 4 / 512 = 2, which is 0x020355. The divisions
    // round down.
    const Probe probes[] = {{0, 0, 0x00000355, 0x00030355}, {511, 0, 0x00000055, 0x00030055},
                            {0, 200, 0x00010355, 0x00020355}, {300, 511, 0x00030155, 0x00000155}};
    for (const Probe& p : probes) {
        EXPECT_EQ(texel(D3DCUBEMAP_FACE_POSITIVE_Y, p.j, p.i) & 0x00FFFFFF, p.posY) << p.j << "," << p.i;
        EXPECT_EQ(texel(D3DCUBEMAP_FACE_NEGATIVE_Y, p.j, p.i) & 0x00FFFFFF, p.negY) << p.j << "," << p.i;
    }
    // Faces whose (mirrored) source is missing get their fill byte.
    const std::pair<D3DCUBEMAP_FACES, std::uint32_t> fills[] = {{D3DCUBEMAP_FACE_NEGATIVE_X, 0x0F0F0F0F},
                                                                {D3DCUBEMAP_FACE_POSITIVE_X, 0xF0F0F0F0},
                                                                {D3DCUBEMAP_FACE_POSITIVE_Z, 0x44444444},
                                                                {D3DCUBEMAP_FACE_NEGATIVE_Z, 0x88888888}};
    // Each side face has a fill byte of its own, so a mix-up between faces shows. The first and
    // last texels are probed, with all four bytes compared.
    for (auto [face, fill] : fills) {
        EXPECT_EQ(texel(face, 0, 0), fill);
        EXPECT_EQ(texel(face, N - 1, N - 1), fill);
    }
    // The source texture and all six cube faces must be unlocked again, including the faces that
    // were filled because their source was null.
    EXPECT_FALSE(Fake(top->texture).LevelLocked(0));
    for (int f = 0; f < 6; ++f) EXPECT_FALSE(cube->FaceLocked(D3DCUBEMAP_FACES(f), 0));
    D3D9_THandle_Destroy(top);
    EXPECT_EQ(D3D9_RenderEnvironment(nullptr), 0);
}

TEST_F(D3D9TextureTest, RenderEnvironmentMirrorsTheSidesUpperHalfTwice) {
    const std::string noise = startupfiles::EncodeNoiseVolume(8, 4, 1);
    ASSERT_EQ(D3D9_LoadShaderTextures(255, noise.data(), std::int32_t(noise.size())), 1);
    // -X (k = 2) reads source 4; its rows: 0x10 + y in blue.
    DRV_THandle* side = Create(8, 8, 1, kXrgb);
    auto& bytes = Fake(side->texture).LevelBytes(0);
    const UINT pitch = testsupport::FakePitch(D3DFMT_X8R8G8B8, 8);
    // Blue tells the source row and green the source column, so the two directions can be checked
    // separately.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) bytes[y * pitch + x * 4] = std::uint8_t(0x10 + y), bytes[y * pitch + x * 4 + 1] = std::uint8_t(x);
    DRV_THandle* faces[6] = {nullptr, nullptr, nullptr, nullptr, side, nullptr};
    ASSERT_EQ(D3D9_RenderEnvironment(faces), 1);
    auto* cube = State().FindAs<FakeCubeTexture>(testsupport::FakeObjectId(DX::EnvironmentCubeTexture()));
    const std::size_t cubePitch = testsupport::FakePitch(D3DFMT_X8R8G8B8, 512);
    auto at = [&](std::size_t j, std::size_t i, int byte) {
        return cube->FaceBytes(D3DCUBEMAP_FACE_NEGATIVE_X, 0)[i * cubePitch + j * 4 + byte];
    };
    // Source row is i * 8 / 512 in the upper half: row 0 reads 0 and row 255 reads 3. Below the
    // middle the row is counted from the bottom, so 256 reads 3 again and 511 reads 0. Source rows
    // 4 to 7 are not used for these texels.
    EXPECT_EQ(at(0, 0, 0), 0x10);
    EXPECT_EQ(at(0, 255, 0), 0x13);
    EXPECT_EQ(at(0, 256, 0), 0x13);  // the lower half repeats the upper, upside down
    EXPECT_EQ(at(0, 511, 0), 0x10);
    // Column 511 reads source column 511 * 8 / 512 = 7, so this face is not mirrored from left to
    // right.
    EXPECT_EQ(at(511, 0, 1), 7);
    // +Y and -Y read source 0, which is missing.
    EXPECT_EQ(cube->FaceBytes(D3DCUBEMAP_FACE_POSITIVE_Y, 0)[0], 0x00);
    EXPECT_EQ(cube->FaceBytes(D3DCUBEMAP_FACE_NEGATIVE_Y, 0)[0], 0xFF);
    D3D9_THandle_Destroy(side);
}

TEST_F(D3D9TextureTest, RenderEnvironmentWithoutCubeAnswersZero) {
    // LoadShaderTextures has not run, so there is no cube. Null entries are not the cause of the
    // 0, since missing sources are merely filled when a cube exists.
    DRV_THandle* faces[6] = {};
    EXPECT_EQ(D3D9_RenderEnvironment(faces), 0);
}

// On the real device (headless): an uncompressed DDS loaded into a handle and pixels
// written through its lock both read back through the lock.
TEST(D3D9TextureRealDeviceTest, LoadedAndWrittenPixelsReadBack) {
    // This test does not use the fixture, so it does its own set-up and must call D3D9_Shutdown
    // itself at the end. It leaves out the lightmap pool, because the one handle it makes comes
    // from the cache.
    testfiles::GameLogFolder logs;
    D3D9_GpuLog();
    D3D9_ReadSettings();
    GetConfigManager()->Find("engine.vsync")->SetText("true");
    ASSERT_TRUE(D3DObject_Create());
    const DRV_ModeInfo mode{64, 48, 60, 0, 0, 0};
    ASSERT_TRUE(Direct3DDevice::init(reinterpret_cast<HWND>(std::uintptr_t{0x55}), &mode));
    ASSERT_TRUE(DX::TextureCache_Create());

    std::vector<std::uint8_t> file(128 + 4 * 4 * 4, 0);
    std::memcpy(file.data(), "DDS ", 4);
    Put32(file, 4, 124);
    Put32(file, 8, 0x1 | 0x2 | 0x4 | 0x8 | 0x1000);
    Put32(file, 12, 4);
    Put32(file, 16, 4);
    Put32(file, 20, 16);
    Put32(file, 76, 32);
    // Marks an uncompressed RGB format with alpha. The 32-bit depth and the four masks below then
    // describe A8R8G8B8, the layout of the texture it is loaded into, so the bytes can be compared
    // unchanged.
    Put32(file, 80, 0x40 | 0x1);
    Put32(file, 88, 32);
    Put32(file, 92, 0x00FF0000);
    Put32(file, 96, 0x0000FF00);
    Put32(file, 100, 0x000000FF);
    Put32(file, 104, 0xFF000000);
    Put32(file, 108, 0x1000);
    // Seven is odd, so the 64 data bytes are all different modulo 256 and a swapped row or channel
    // is noticed.
    for (std::size_t i = 128; i < file.size(); ++i) file[i] = std::uint8_t(i * 7);

    DRV_PixelFormat format = kArgb;
    DRV_THandle* h = D3D9_THandle_Create(4, 4, 1, &format);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(D3D9_THandle_LoadFromMemory(h, file.data(), std::int32_t(file.size())), 1);
    void* bits = nullptr;
    std::int32_t pitch = 0;
    // Locks through the texture itself because that call also returns the pitch, which
    // D3D9_THandle_Lock does not.
    ASSERT_TRUE(h->texture->Lock(0, nullptr, &bits, &pitch));
    // Compared row by row: the file packs rows at 16 bytes, while the device may use a larger
    // pitch.
    for (int y = 0; y < 4; ++y)
        EXPECT_EQ(std::memcmp(static_cast<std::uint8_t*>(bits) + y * pitch, file.data() + 128 + y * 16, 16), 0) << y;
    // Changes the blue byte of texel (1, 1) before the unlock; the second lock, made through the
    // handle, must find it at the same offset.
    static_cast<std::uint8_t*>(bits)[pitch + 4] = 0x42;
    ASSERT_TRUE(h->texture->Unlock(0));
    ASSERT_EQ(D3D9_THandle_Lock(h, 0, &bits), 1);
    EXPECT_EQ(static_cast<std::uint8_t*>(bits)[pitch + 4], 0x42);
    EXPECT_EQ(D3D9_THandle_UnLock(h, 0), 1);
    D3D9_THandle_Destroy(h);
    D3D9_Shutdown();
}

}  // namespace
