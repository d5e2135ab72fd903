/*
 * Polygons queued through the D3D9 render calls are checked here, along with the draws they turn
 * into. The fixture starts the driver on a recording device. A test queues polygons, reads the
 * buckets, vertices and indices straight out of the world cache, screen cache or user buffer, then
 * triggers a flush and compares the recorded device calls. Queued state belongs to the driver and
 * not to a test, so what one call leaves in a bucket decides where the next polygon goes.
 * D3D9_EndWorld draws the world cache and the user buffer, while the screen cache needs its own
 * flush. The last test draws on a real device and reads pixels back.
 */
#include "engine/Driver/d3d9polys.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/d3d9state.h"
#include "engine/Driver/d3d9texture.h"
#include "engine/Driver/direct3ddevice.h"
#include "host/configmanager.h"
#include "host/logrecord.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingdevice.h"
#include "tests/support/starteddriver.h"
#include "tools/mkinstall/startupfiles.h"

namespace {

namespace DX = Kv::DirectX9;
using DX::PolyCacheVertex;

constexpr DRV_PixelFormat kLightmap{kvPixelFormat_XRGB32, 0x4};

// The engine's 10-float vertex of world and screen polygons.
struct EngineVertex {
    // The tests fill this by position, so the field order matters. Colour channels and alpha are
    // floats on a 0 to 255 scale, and x and y are pixels of the 800 x 600 screen.
    float x, y, z, u, v, r, g, b, a, spare;
};

// n vertices on a circle, so any count makes a convex fan.
std::vector<EngineVertex> Polygon(int n, float alpha = 255.0f) {
    std::vector<EngineVertex> out;
    for (int i = 0; i < n; ++i) {
        // For n = 4 the corners are about (500, 300), (400, 400), (300, 300) and (400, 200), all
        // inside the screen. u and v both equal the vertex number, which lets a test recognise a
        // vertex after conversion.
        const float t = 6.2831853f * float(i) / float(n);
        out.push_back({400 + 100 * std::cos(t), 300 + 100 * std::sin(t), 4, float(i), float(i), 10, 20, 30, alpha, 0});
    }
    return out;
}

std::vector<PolyCacheVertex> CacheVertices(int n, std::uint32_t colour = 0x11223344) {
    std::vector<PolyCacheVertex> out;
    // These are already in the cache's own layout: clip-space position, packed colour, then two
    // coordinate pairs. Vertex 2 is (0.2, -0.2, 0.5) with u = 2, v = 1, u2 = 2 and v2 = 3.
    for (int i = 0; i < n; ++i) out.push_back({0.1f * float(i), -0.1f * float(i), 0.5f, colour, float(i), 1, 2, 3});
    return out;
}

// The offsets follow PolyCacheVertex: 12 bytes of position, 4 of colour, then 8 for each of the
// two coordinate pairs, 32 in all. A change to that struct needs the same change here.
const D3DVERTEXELEMENT9 kPolyElements[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
    D3DDECL_END(),
};

// The driver started on the recording device at 800 x 600, inside a scene, with a
// vertex declaration set (the shader pipelines are not part of these tests).
class D3D9PolysTest : public testsupport::StartedDriverTest {
protected:
    void SetUp() override {
        StartedDriverTest::SetUp();
        // A fatal assertion in the base SetUp only leaves that function, so without this check the
        // next line would use a device that may not exist.
        if (HasFatalFailure()) return;
        IDirect3DDevice9* device = Direct3DDevice_Current()->device;
        ASSERT_EQ(device->CreateVertexDeclaration(kPolyElements, &declaration_), D3D_OK);
        ASSERT_EQ(device->SetVertexDeclaration(declaration_), D3D_OK);
        // The log is emptied last, so that call counts and draw lists hold only what the test
        // itself caused.
        State().ClearCalls();
    }
    void TearDown() override {
        // The pointer is still null when SetUp stopped early.
        if (declaration_) declaration_->Release();
        StartedDriverTest::TearDown();
    }

    DRV_THandle* LightmapHandle(int size) {
        DRV_PixelFormat format = kLightmap;
        DRV_THandle* h = D3D9_THandle_Create(size, size, 1, &format);
        // A function that returns a value cannot use ASSERT, so a null handle fails the test but
        // is still stored and returned.
        EXPECT_NE(h, nullptr);
        handles_.push_back(h);
        return h;
    }
    void Destroy(DRV_THandle* h) {
        // The handle leaves the list before it is destroyed, so no dangling pointer stays behind
        // in handles_.
        std::erase(handles_, h);
        D3D9_THandle_Destroy(h);
    }
    std::uint64_t Id(const Direct3DTexture* t) { return testsupport::FakeObjectId(t->texture); }

    // Successful draws: (start index, primitive count, vertex count).
    struct Draw {
        std::int64_t start, primitives, vertices;
        bool operator==(const Draw&) const = default;
    };
    // Rebuilds the draws from the recorded arguments, where 3 is the vertex count, 4 the start
    // index and 5 the primitive count. A failed draw fails the test here, which is why the tests
    // that inject a draw failure look at the log and the queue instead.
    std::vector<Draw> Draws() {
        std::vector<Draw> out;
        for (const auto& call : State().CallsNamed("DrawIndexedPrimitive")) {
            EXPECT_EQ(call.Result, D3D_OK);
            EXPECT_EQ(call.Args[0], D3DPT_TRIANGLELIST);
            out.push_back({call.Args[4], call.Args[5], call.Args[3]});
        }
        return out;
    }
    // The stage-0 texture bound before each draw.
    std::vector<std::uint64_t> DrawnTextures(DWORD stage = 0) {
        std::vector<std::uint64_t> out;
        // Replays the call log and remembers the last successful SetTexture of the stage. This
        // starting value counts only for draws that have no such call before them in the log.
        std::uint64_t bound = State().Device()->BoundTexture(stage);
        for (const auto& call : State().Calls()) {
            if (call.Name == "SetTexture" && call.Args[0] == stage && call.Result == D3D_OK) bound = std::uint64_t(call.Args[1]);
            if (call.Name == "DrawIndexedPrimitive") out.push_back(bound);
        }
        return out;
    }
    DX::PolyCache& World() { return *DX::WorldPolyCache(); }
    DX::PolyCache& Screen() { return *DX::ScreenPolyCache(); }
    DX::PolyBuffer& User() { return *DX::UserPolyBuffer(); }
    int UsedBuckets(DX::PolyCache& cache) {
        int used = 0;
        // A null texture marks a free bucket. A polygon queued without a texture still counts as
        // used, because its bucket holds a non-null marker.
        for (auto* t : cache.textures) used += t != nullptr;
        return used;
    }
    void World(DRV_THandle* texture, int n = 4, std::uint32_t flags = 0) {
        const auto v = Polygon(n);
        // A result of 1 does not prove that anything was queued: polygons with too few vertices or
        // without a texture also return 1. Tests therefore check the buckets as well.
        ASSERT_EQ(D3D9_RenderWorldPoly(v.data(), n, texture, nullptr, nullptr, flags), 1);
    }

    IDirect3DVertexDeclaration9* declaration_ = nullptr;
};

// --- flags and buckets

TEST(D3D9PolyFlagsTest, MaskingClearsTheBatchNeutralBits) {
    struct Case {
        std::uint32_t in, out;
    } cases[] = {
        {0x0, 0x0},
        {0x2 | 0x400 | 0x800 | 0x1000, 0x0},
        {0x1 | 0x2 | 0x10 | 0x200, 0x1 | 0x10 | 0x200},
        {0x40, 0x40},                      // alpha test stays without a screen depth
        {0x40 | 0x40000, 0x40000},         // ... and goes with one
        {0x40 | 0x80000 | 0x1, 0x80000 | 0x1},
        {0x600C0, 0x60080},                // the decal's flags
        {0xFFFFFFFF, 0xFFFFFFFF & ~0x1C42u},
    };
    // Bits 0x2, 0x400, 0x800 and 0x1000 are dropped, and 0x40 goes too once 0x40000 or 0x80000 is
    // set. The all-ones input has both depth bits, so it loses the full 0x1C42.
    for (const Case& c : cases) EXPECT_EQ(DX::MaskPolyFlags(c.in), c.out) << std::hex << c.in;
}

TEST_F(D3D9PolysTest, OpaquePolygonsShareABucketPerTextureAndFlags) {
    DRV_THandle* a = Texture();
    DRV_THandle* b = Texture();
    World(a);
    World(a, 5, 0x2 | 0x1000);  // masked bits do not split the batch
    World(b);
    World(a, 3, 0x10);          // other flags do
    // Opaque batches may be joined out of order: this polygon goes back to bucket 1 although
    // bucket 2 was opened in between, giving 4 + 4 = 8 vertices there.
    World(b);

    EXPECT_EQ(World().textures[0], a->texture);
    EXPECT_EQ(World().vertexCount[0], 9);
    // A fan of n vertices has n - 2 triangles, so 4 and 5 vertices give 2 and 3 triangles, or 6
    // and 9 indices.
    EXPECT_EQ(World().rangeEnd[0] - World().rangeStart[0], 6 + 9);
    EXPECT_EQ(World().textures[1], b->texture);
    EXPECT_EQ(World().vertexCount[1], 8);
    EXPECT_EQ(World().flags[2], 0x10u);
    EXPECT_EQ(World().lightmaps[0], DX::NoPolyTexture);
    EXPECT_EQ(UsedBuckets(World()), 3);

    ASSERT_EQ(D3D9_EndWorld(), 1);
    // Bucket i starts at index i * 512, which is where the starts 0, 512 and 1024 come from.
    EXPECT_EQ(Draws(), (std::vector<Draw>{{0, 5, 9}, {512, 4, 8}, {1024, 1, 3}}));
    EXPECT_EQ(DrawnTextures(), (std::vector<std::uint64_t>{Id(a->texture), Id(b->texture), Id(a->texture)}));
    EXPECT_EQ(UsedBuckets(World()), 0);
    // The flush also puts the index ranges back to their fixed starts, ready for the next frame.
    EXPECT_EQ(World().rangeStart[5], 5 * 512);
}

// Buckets are drawn in ascending order, so a blended polygon may only join the most recent batch.
// Joining an older one would draw it beneath polygons that were queued before it.
TEST_F(D3D9PolysTest, BlendedPolygonsKeepTheirOrder) {
    DRV_THandle* a = Texture();
    DRV_THandle* b = Texture();
    World(a);             // opaque: bucket 0
    World(a, 4, 0x1);     // blended after it, different flags: bucket 1
    World(a, 4, 0x1);     // same as the last batch: still bucket 1
    World(b, 4, 0x1);     // bucket 2
    World(a, 4, 0x1);     // A again, but after B: bucket 3
    // Bucket 2 has the same texture but the blended flag 0x1, so this polygon cannot join it and
    // opens bucket 4.
    World(b);             // opaque B takes the first unused bucket

    const Direct3DTexture* expected[] = {a->texture, a->texture, b->texture, a->texture, b->texture};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(World().textures[i], expected[i]) << i;
    EXPECT_EQ(World().vertexCount[1], 8);

    ASSERT_EQ(D3D9_EndWorld(), 1);
    EXPECT_EQ(DrawnTextures(), (std::vector<std::uint64_t>{Id(a->texture), Id(a->texture), Id(b->texture),
                                                           Id(a->texture), Id(b->texture)}));
}

TEST_F(D3D9PolysTest, The65thBatchFlushesAndStartsAgainAtBucket0) {
    std::vector<DRV_THandle*> textures;
    // Every polygon gets its own texture, so no two can share a bucket and 64 polygons use up all
    // 64.
    for (int i = 0; i < 65; ++i) textures.push_back(Texture());
    for (int i = 0; i < 64; ++i) World(textures[i]);
    EXPECT_EQ(UsedBuckets(World()), 64);
    EXPECT_TRUE(Draws().empty());

    // With no free bucket left the whole cache is drawn first, and only then is this polygon
    // queued. It must not be lost, nor appear among the 64 draws.
    World(textures[64]);
    EXPECT_EQ(Draws().size(), 64u);
    EXPECT_EQ(UsedBuckets(World()), 1);
    EXPECT_EQ(World().textures[0], textures[64]->texture);
    EXPECT_EQ(World().vertexCount[0], 4);
}

TEST_F(D3D9PolysTest, BlendedPolygonAfterBucket63Flushes) {
    DRV_THandle* a = Texture();
    DRV_THandle* b = Texture();
    // Alternating textures keep each polygon from matching the batch before it, so every one opens
    // a new bucket. Odd numbers take b, so bucket 63 holds b.
    for (int i = 0; i < 64; ++i) World(i % 2 ? b : a, 3, 0x1);
    EXPECT_EQ(UsedBuckets(World()), 64);
    World(b, 3, 0x1);  // the same batch as bucket 63: it grows
    EXPECT_TRUE(Draws().empty());
    // Bucket 62 also holds a, but it is no longer the last batch, so this blended polygon needs a
    // 65th bucket and forces the flush.
    World(a, 3, 0x1);
    EXPECT_EQ(Draws().size(), 64u);
    EXPECT_EQ(UsedBuckets(World()), 1);
    EXPECT_EQ(World().textures[0], a->texture);
}

TEST_F(D3D9PolysTest, FullIndexRangeGrowsDownIntoFreeSpaceOrMovesOn) {
    DRV_THandle* a = Texture();
    DRV_THandle* b = Texture();
    World(a, 3);  // bucket 0: [0, 3)
    // Bucket 1 starts at 512. Two polygons reach 512 + 372 = 884, and a third would end at 1070,
    // past bucket 2's start at 1024. Downward, two more reach 512 - 372 = 140, still above bucket
    // 0's end at 3.
    for (int i = 0; i < 4; ++i) World(b, 64);  // 186 indices each
    // Two fit above 512; the next two go below it, while they stay above bucket 0's end.
    EXPECT_EQ(World().rangeStart[1], 512 - 2 * 186);
    EXPECT_EQ(World().rangeEnd[1], 512 + 2 * 186);
    EXPECT_EQ(World().vertexCount[1], 256);
    // A fifth fits neither way: the first unused bucket takes the same batch.
    World(b, 64);
    // Going down once more would need 140 - 186, which is below zero, so the same texture and
    // flags now occupy two buckets.
    EXPECT_EQ(World().textures[2], b->texture);
    EXPECT_EQ(World().rangeStart[2], 1024);
    EXPECT_EQ(World().rangeEnd[2], 1024 + 186);

    ASSERT_EQ(D3D9_EndWorld(), 1);
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 3u);
    // The draw has to begin at the moved start, 140, and cover all four polygons: 4 * 62 = 248
    // triangles.
    EXPECT_EQ(draws[1], (Draw{512 - 2 * 186, 4 * 62, 256}));
    EXPECT_EQ(draws[2], (Draw{1024, 62, 64}));
}

// --- fans and vertices

TEST_F(D3D9PolysTest, PolygonsBecomeFansOfTriangles) {
    struct Case {
        // Two vertices make no triangle and queue nothing. Counts above 64 are cut to 64, so 70
        // vertices still give 62 triangles.
        int count, queuedVertices, triangles;
    } cases[] = {{2, 0, 0}, {3, 3, 1}, {6, 6, 4}, {64, 64, 62}, {70, 64, 62}};
    DRV_THandle* t = Texture();
    for (const Case& c : cases) {
        World(t, c.count);
        EXPECT_EQ(World().vertexCount[0], c.queuedVertices) << c.count;
        EXPECT_EQ(World().rangeEnd[0] - World().rangeStart[0], 3 * c.triangles) << c.count;
        // Drawing after each case empties bucket 0, so the counts of the next case start from
        // zero.
        D3D9_EndWorld();
    }

    // A second polygon's fan starts after the first one's vertices.
    World(t, 5);
    World(t, 4);
    // Locking the buffer while polygons are still queued gives access to the indices written so
    // far. Bucket 0 starts at index 0, so no offset is needed.
    const std::uint16_t* indices = World().indexBuffer.lock();
    ASSERT_NE(indices, nullptr);
    const std::vector<std::uint16_t> got(indices, indices + 15);
    // The five-vertex fan takes vertices 0 to 4, so the second fan turns around vertex 5. Together
    // they have (3 + 2) * 3 = 15 indices.
    EXPECT_EQ(got, (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3, 0, 3, 4, 5, 6, 7, 5, 7, 8}));
}

TEST_F(D3D9PolysTest, WorldVerticesAreConvertedToClipSpaceAndTheAtlas) {
    DRV_THandle* texture = Texture(64);  // size exponent 6
    DRV_THandle* lightmapHandle = LightmapHandle(16);
    ASSERT_EQ(texture->sizeExponent, 6);
    const std::int16_t t = lightmapHandle->sizeExponent;
    D3D9_LightmapRecord record{.Width = 16, .Height = 16, .OriginU = 40, .OriginV = -24, .Luxels = nullptr, .Second = nullptr, .RenderWord = 0, .FaceIndex = 0, .Handle = lightmapHandle};
    // The lightmap gets its cell in the 512-texel atlas here, before the polygon is queued,
    // because the expected coordinates below are computed from that rectangle.
    const RECT cell = DX::RefreshLightmap(&record);
    const float d = float(cell.right - cell.left) / 512.0f, e = float(cell.left) / 512.0f, f = float(cell.top) / 512.0f;
    const float mapping[4] = {8.0f, -4.0f, 2.0f, 0.5f};  // offset u, v, scale u, v

    std::vector<EngineVertex> v = {
        {0, 0, 4, 10, 20, 200.7f, 300, 1, 77.9f, 0},
        {800, 600, 8, 0, 0, 0, 0, 0, 12, 0},
        {400, 150, 2, 32, 64, 5, 6, 7, 0, 0},
    };
    // Flag 0x1 matters for the colour checks: without it the alpha is forced to 255 and the vertex
    // alpha never shows.
    ASSERT_EQ(D3D9_RenderWorldPoly(v.data(), 3, texture, mapping, &record, 0x1), 1);
    EXPECT_EQ(World().lightmaps[0], lightmapHandle->texture);
    const PolyCacheVertex* out = World().vertexBuffers[0].lockVertices();
    ASSERT_NE(out, nullptr);

    // x runs from -1 at pixel 0 to 1 at pixel 800, and y is flipped, from 1 at the top to -1 at
    // pixel 600. The world depths follow 1 - 2 / z: 4 gives 0.5, 8 gives 0.75 and 2 gives 0.
    EXPECT_FLOAT_EQ(out[0].x, -1.0f);
    EXPECT_FLOAT_EQ(out[0].y, 1.0f);
    EXPECT_FLOAT_EQ(out[1].x, 1.0f);
    EXPECT_FLOAT_EQ(out[1].y, -1.0f);
    EXPECT_FLOAT_EQ(out[2].x, 0.0f);
    EXPECT_FLOAT_EQ(out[2].y, 0.5f);
    EXPECT_FLOAT_EQ(out[0].z, 0.5f);
    EXPECT_FLOAT_EQ(out[1].z, 0.75f);
    EXPECT_FLOAT_EQ(out[2].z, 0.0f);
    // Alpha from the first vertex for all; channels truncated to their low byte.
    EXPECT_EQ(out[0].colour, 0x4DC82C01u);
    EXPECT_EQ(out[1].colour, 0x4D000000u);
    EXPECT_EQ(out[2].colour, 0x4D050607u);
    // Scale comes before offset, then the division by the texture size: (10 * 2 + 8) / 64 =
    // 0.4375.
    EXPECT_FLOAT_EQ(out[0].u, (10 * 2.0f + 8.0f) / 64.0f);
    EXPECT_FLOAT_EQ(out[0].v, (20 * 0.5f - 4.0f) / 64.0f);
    const float scale = 16.0f * float(1 << t);
    // Atlas coordinates use the vertex's raw u and v, not the mapped ones. The lightmap origin is
    // subtracted and 8 added, so u gives 8 - 40 + 10 = -22, and v gives 8 + 24 + 20 = 52 because
    // its origin is negative. The result is scaled into the cell and moved to its corner.
    EXPECT_FLOAT_EQ(out[0].u2, (8.0f - 40.0f + 10.0f) / scale * d + e);
    EXPECT_FLOAT_EQ(out[0].v2, (8.0f + 24.0f + 20.0f) / scale * d + f);
    EXPECT_FLOAT_EQ(out[2].u2, (8.0f - 40.0f + 32.0f) / scale * d + e);
}

TEST_F(D3D9PolysTest, WorldPolygonWithoutBlendIsOpaqueAndWithoutLightmapHasNoAtlasCoordinates) {
    DRV_THandle* texture = Texture(16);
    auto v = Polygon(4, 12.0f);
    ASSERT_EQ(D3D9_RenderWorldPoly(v.data(), 4, texture, nullptr, nullptr, 0), 1);
    const PolyCacheVertex* out = World().vertexBuffers[0].lockVertices();
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(out[i].colour >> 24, 0xFFu);
        EXPECT_EQ(out[i].u2, 0.0f);
        EXPECT_EQ(out[i].v2, 0.0f);
    }
    // A null mapping means scale 1 and offset 0, so only the division by the texture size of 16
    // remains.
    EXPECT_FLOAT_EQ(out[1].u, 1.0f / 16.0f);
}

// A missing texture, or a lightmap record whose handle is null, counts as handled: the call
// returns 1 and no bucket is opened.
TEST_F(D3D9PolysTest, WorldPolygonWithoutTextureOrLightmapHandleQueuesNothing) {
    auto v = Polygon(4);
    EXPECT_EQ(D3D9_RenderWorldPoly(v.data(), 4, nullptr, nullptr, nullptr, 0), 1);
    D3D9_LightmapRecord record{.Width = 16, .Height = 16, .OriginU = 0, .OriginV = 0, .Luxels = nullptr, .Second = nullptr, .RenderWord = 0, .FaceIndex = 0, .Handle = nullptr};
    EXPECT_EQ(D3D9_RenderWorldPoly(v.data(), 4, Texture(), nullptr, &record, 0), 1);
    EXPECT_EQ(UsedBuckets(World()), 0);
}

TEST_F(D3D9PolysTest, PolyExKeepsVerticesAndForcesAlphaOnlyWhenOpaque) {
    DRV_THandle* texture = Texture();
    const auto in = CacheVertices(4, 0x10203040);
    // These vertices are already in clip space, so the blended copy must match byte for byte. The
    // two calls differ in flags and therefore land in buckets 0 and 1.
    ASSERT_EQ(D3D9_RenderPolyEx(in.data(), 4, texture, nullptr, 0x1), 1);
    ASSERT_EQ(D3D9_RenderPolyEx(in.data(), 4, texture, nullptr, 0x0), 1);
    const PolyCacheVertex* blended = World().vertexBuffers[0].lockVertices();
    const PolyCacheVertex* opaque = World().vertexBuffers[1].lockVertices();
    ASSERT_TRUE(blended && opaque);
    EXPECT_EQ(std::memcmp(blended, in.data(), 4 * sizeof(PolyCacheVertex)), 0);
    EXPECT_EQ(opaque[2].colour, 0xFF203040u);
    EXPECT_EQ(opaque[2].u, in[2].u);
    EXPECT_EQ(opaque[3].v2, in[3].v2);
}

TEST_F(D3D9PolysTest, UserPolygonsTakeTheFirstAlphaAndArePulledTowardTheirMean) {
    std::vector<PolyCacheVertex> in = CacheVertices(4, 0x00123456);
    // Only the first vertex has a nonzero alpha, so 0x80 in the second output vertex shows that it
    // was copied: 0x00123456 becomes 0x80123456.
    in[0].colour = 0x80000001;
    const float u[4] = {0, 1, 1, 0}, v[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) in[i].u = u[i], in[i].v = v[i];

    ASSERT_EQ(D3D9_RenderUserPoly(in.data(), 4, nullptr, nullptr, 0x1 | 0x20), 1);
    const PolyCacheVertex* out = User().vertexBuffer.lockVertices();
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out[0].colour, 0x80000001u);
    EXPECT_EQ(out[1].colour, 0x80123456u);
    // The mean of u and of v is 0.5, and flag 0x20 moves each coordinate 1/256 toward it: 0
    // becomes 1/256 and 1 becomes 255/256.
    const float s = 1.0f / 256.0f;
    EXPECT_FLOAT_EQ(out[0].u, s);
    EXPECT_FLOAT_EQ(out[1].u, 1 - s);
    EXPECT_FLOAT_EQ(out[2].v, 1 - s);
    EXPECT_FLOAT_EQ(out[3].v, 1 - s);
    EXPECT_FLOAT_EQ(out[0].v, s);
    EXPECT_EQ(out[1].u2, in[1].u2);  // lightmap coordinates untouched

    // Opaque without the pull: alpha forced, coordinates as given. Flags differ, so the
    // first polygon is drawn first.
    ASSERT_EQ(D3D9_RenderUserPoly(in.data(), 4, nullptr, nullptr, 0), 1);
    EXPECT_EQ(Draws().size(), 1u);
    // The buffer has been drawn and started again since the last lock, so the pointer is fetched
    // anew.
    out = User().vertexBuffer.lockVertices();
    EXPECT_EQ(out[1].colour, 0xFF123456u);
    EXPECT_EQ(out[1].u, 1.0f);
}

// --- the user buffer

TEST_F(D3D9PolysTest, UserBufferFlushesOnAStateChangeAndWhenFull) {
    DRV_THandle* a = Texture();
    DRV_THandle* b = Texture();
    const auto quad = CacheVertices(4);
    // The fog range is set before any polygon, so that the flush has known values to send to the
    // vertex constants.
    D3D9_SetFog(1, 0x000000, 10.0f, 500.0f);

    ASSERT_EQ(D3D9_RenderUserPoly(quad.data(), 4, a, nullptr, 0), 1);
    ASSERT_EQ(D3D9_RenderUserPoly(quad.data(), 4, a, nullptr, 0x800), 1);  // masked bit: same batch
    EXPECT_TRUE(Draws().empty());
    // The user buffer holds a single batch, so a new texture draws the two queued quads first: 8
    // vertices and 4 triangles.
    ASSERT_EQ(D3D9_RenderUserPoly(quad.data(), 4, b, nullptr, 0), 1);
    EXPECT_EQ(Draws(), (std::vector<Draw>{{0, 4, 8}}));
    EXPECT_EQ(DrawnTextures(), (std::vector<std::uint64_t>{Id(a->texture)}));
    const auto& c = State().Device()->VertexConstants();
    // Each constant register holds four floats, so c7 starts at float 28. Floats 64 to 79 are c16
    // to c19, which must hold the identity matrix.
    EXPECT_EQ(std::vector<float>(c.begin() + 28, c.begin() + 32), (std::vector<float>{10, 500, 0, 0}));
    EXPECT_EQ(std::vector<float>(c.begin() + 64, c.begin() + 80),
              (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(User().queuedVertices, 4);

    // 4 + 15 * 4 = 64 vertices fit; the next polygon draws them first.
    for (int i = 0; i < 15; ++i) D3D9_RenderUserPoly(quad.data(), 4, b, nullptr, 0);
    EXPECT_EQ(Draws().size(), 1u);
    // The buffer is full at 64 vertices. This quad draws 16 quads, or 32 triangles, and then sits
    // alone in the empty buffer.
    D3D9_RenderUserPoly(quad.data(), 4, b, nullptr, 0);
    EXPECT_EQ(Draws().back(), (Draw{0, 32, 64}));
    EXPECT_EQ(User().queuedVertices, 4);

    ASSERT_EQ(D3D9_EndWorld(), 1);
    EXPECT_EQ(Draws().back(), (Draw{0, 2, 4}));
    EXPECT_EQ(User().queuedIndices, 0);
}

TEST_F(D3D9PolysTest, FailedUserDrawKeepsTheQueue) {
    const auto quad = CacheVertices(4);
    D3D9_RenderUserPoly(quad.data(), 4, Texture(), nullptr, 0);
    State().FailOnce("DrawIndexedPrimitive", D3DERR_INVALIDCALL);
    D3D9_EndWorld();
    // The 6 indices are the quad's two triangles. This differs from the world cache, which is
    // emptied even when its draw fails.
    EXPECT_EQ(User().queuedIndices, 6);
    EXPECT_TRUE(Logged("IDirect3DDevice9::DrawIndexedPrimitive failed: HRESULT = D3DERR_INVALIDCALL"));
}

// --- flushing the caches

TEST_F(D3D9PolysTest, FlushBindsDummiesForMissingTexturesAndForgottenOnes) {
    DRV_THandle* texture = Texture();
    DRV_THandle* lightmapHandle = LightmapHandle(16);
    D3D9_LightmapRecord record{.Width = 16, .Height = 16, .OriginU = 0, .OriginV = 0, .Luxels = nullptr, .Second = nullptr, .RenderWord = 0, .FaceIndex = 0, .Handle = lightmapHandle};
    World(texture);  // no lightmap: the grey dummy
    auto v = Polygon(3);
    D3D9_RenderWorldPoly(v.data(), 3, texture, nullptr, &record, 0x10);
    // A missing lightmap is replaced differently by the two caches: grey for world polygons, white
    // for screen polygons. A missing texture is white.
    D3D9_RenderScreenPoly(v.data(), nullptr, 3, 0);  // no texture: white; no lightmap: white

    const std::uint64_t white = Id(DX::DummyTexture_White()), grey = Id(DX::DummyTexture_Grey());
    D3D9_EndWorld();
    DX::ScreenPolyCache_Flush();
    EXPECT_EQ(DrawnTextures(0), (std::vector<std::uint64_t>{Id(texture->texture), Id(texture->texture), white}));
    EXPECT_EQ(DrawnTextures(1), (std::vector<std::uint64_t>{grey, Id(lightmapHandle->texture), white}));

    // A texture destroyed while queued is drawn with the white dummy.
    State().ClearCalls();
    World(texture);
    // Destroying the handle must also clear it from the queued bucket, or the flush would bind a
    // texture that is gone. The batch itself stays and is drawn.
    Destroy(texture);
    D3D9_EndWorld();
    EXPECT_EQ(DrawnTextures(0), (std::vector<std::uint64_t>{white}));
}

// The world programs read the fog range from vertex constant 7. Nothing else sends it before
// the first world batch of a fresh device, nor after a reset, so the flush does.
TEST_F(D3D9PolysTest, WorldFlushSendsTheFogRangeBeforeItDrawsAlsoAfterAReset) {
    D3D9_SetFog(1, 0x000000, 10.0f, 500.0f);
    auto fogRangeBeforeTheDraw = [this] {
        bool sent = false;
        for (const auto& call : State().Calls()) {
            if (call.Name == "SetVertexShaderConstantF" && call.Args[0] == 7 && call.Result == D3D_OK)
                sent = call.Floats == std::vector<float>{10, 500, 0, 0};
            if (call.Name == "DrawIndexedPrimitive") return sent;
        }
        ADD_FAILURE() << "nothing was drawn";
        return false;
    };
    World(Texture());
    D3D9_EndWorld();
    EXPECT_TRUE(fogRangeBeforeTheDraw());

    ASSERT_EQ(Direct3DDevice_EndScene(), 1);
    Device().MakeLost();
    // The device reports that it can be reset, so the next BeginScene performs the Reset counted
    // below.
    Device().SetCooperativeLevel(D3DERR_DEVICENOTRESET);
    ASSERT_TRUE(Direct3DDevice_BeginScene(0, 0, 0));
    ASSERT_EQ(State().CountOf("Reset"), 1u);
    // A reset loses the device state, so the declaration has to be set again. Clearing the log
    // afterwards keeps the fog constants sent earlier from satisfying the second check.
    ASSERT_EQ(Direct3DDevice_Current()->device->SetVertexDeclaration(declaration_), D3D_OK);
    State().ClearCalls();
    World(Texture());
    D3D9_EndWorld();
    EXPECT_TRUE(fogRangeBeforeTheDraw());
}

TEST_F(D3D9PolysTest, FlushFiltersTheStagesAndReportsAFailedDraw) {
    auto* filter = GetConfigManager()->Find("engine.texfil");
    // The setting lives in the configuration manager and not in the fixture, so it is put back at
    // the end for the tests that follow.
    const std::string before = *filter->GetValueText();
    filter->SetText("point");
    World(Texture());
    State().FailOnce("DrawIndexedPrimitive", D3DERR_INVALIDCALL);
    D3D9_EndWorld();
    EXPECT_TRUE(Logged("Error: DrawIndexedPrimitive() failed"));
    EXPECT_TRUE(Logged("IDirect3DDevice9::DrawIndexedPrimitive failed: HRESULT = D3DERR_INVALIDCALL"));
    const Direct3DDevice& device = *Direct3DDevice_Current();
    const int choice = D3D9_TexFilterIndex();
    EXPECT_EQ(State().Device()->SamplerState(0, D3DSAMP_MINFILTER), DWORD(device.filterTable[0][choice]));
    // The lightmap stage uses at least column 1 of the filter table, so the point setting leaves
    // lightmaps on the next column up.
    EXPECT_EQ(State().Device()->SamplerState(1, D3DSAMP_MINFILTER), DWORD(device.filterTable[0][std::max(choice, 1)]));
    EXPECT_EQ(UsedBuckets(World()), 0);  // the cache is reset even so
    filter->SetText(before);
}

// Screen polygons face the viewer: their stage 0 is filtered at most trilinearly (an
// anisotropic filter has nothing to add there, and a software one blurs 1:1 bitmaps), and
// their pass moves them half a pixel of its target without a world frame having set it.
// World polygons keep the setting.
TEST_F(D3D9PolysTest, ScreenFlushFiltersAtMostTrilinearAndShiftsHalfAPixel) {
    auto* filter = GetConfigManager()->Find("engine.texfil");
    const std::string before = *filter->GetValueText();
    const Direct3DDevice& device = *Direct3DDevice_Current();
    struct Case {
        const char* setting;
        // The screen column is the world column capped at 1. The rows of the filter table are
        // minification, magnification, mip and maximum anisotropy.
        int world, screen;  // filter table columns
    } cases[] = {{"point", 0, 0}, {"trilinear", 1, 1}, {"anisotropic2", 2, 1}, {"anisotropic16", 5, 1}};
    DRV_THandle* texture = Texture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        filter->SetText(c.setting);
        // The world pass comes first and sets the uncapped filter on the same texture, so the
        // screen pass has to set its own instead of relying on what is bound.
        World(texture);
        D3D9_EndWorld();
        EXPECT_EQ(State().Device()->SamplerState(0, D3DSAMP_MINFILTER), DWORD(device.filterTable[0][c.world]));
        EXPECT_EQ(State().Device()->SamplerState(0, D3DSAMP_MAXANISOTROPY), DWORD(device.filterTable[3][c.world]));

        auto v = Polygon(4);
        D3D9_RenderScreenTexturePoly(v.data(), nullptr, 4, texture, 0);
        DX::ScreenPolyCache_Flush();
        const auto* d = State().Device();
        EXPECT_EQ(d->SamplerState(0, D3DSAMP_MINFILTER), DWORD(device.filterTable[0][c.screen]));
        EXPECT_EQ(d->SamplerState(0, D3DSAMP_MAGFILTER), DWORD(device.filterTable[1][c.screen]));
        EXPECT_EQ(d->SamplerState(0, D3DSAMP_MIPFILTER), DWORD(device.filterTable[2][c.screen]));
        // The lightmap stage as for every polygon queue.
        EXPECT_EQ(d->SamplerState(1, D3DSAMP_MINFILTER), DWORD(device.filterTable[0][std::max(c.world, 1)]));

        // c8..c11: depth as it comes, half a pixel left and up.
        const std::vector<float>& vs = d->VertexConstants();
        // Clip space is 2 units wide, so half of one of 800 pixels is 1/800. Left is negative x
        // and up is positive y, which gives -1/800 and 1/600 in the translation row c11.
        const float want[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1.0f / 800, 1.0f / 600, 0, 1};
        for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(vs[8 * 4 + i], want[i]) << "c" << 8 + i / 4 << "." << i % 4;
    }
    filter->SetText(before);
}

TEST_F(D3D9PolysTest, ScreenCacheFlushesOnlyOnItsFlagOrWhenAsked) {
    auto v = Polygon(4);
    D3D9_RenderScreenPoly(v.data(), nullptr, 4, 0);
    D3D9_EndWorld();
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(UsedBuckets(Screen()), 1);

    // Flag 0x2 flushes the screen cache before the polygon is queued. It is masked out of the
    // stored flags, while screen polygons get 0x201 added.
    D3D9_RenderScreenPoly(v.data(), nullptr, 4, 0x2);  // draws the first, then queues itself
    EXPECT_EQ(Draws(), (std::vector<Draw>{{0, 2, 4}}));
    EXPECT_EQ(Screen().vertexCount[0], 4);
    EXPECT_EQ(Screen().flags[0], 0x201u);

    // Queued but never flushed before the scene ends: not drawn.
    ASSERT_EQ(Direct3DDevice_EndScene(), 1);
    EXPECT_EQ(Draws().size(), 1u);
    // Ending the scene discards the queue and unlocks the index buffer, so nothing carries over
    // into the next scene.
    EXPECT_EQ(UsedBuckets(Screen()), 0);
    EXPECT_FALSE(Screen().indexBuffer.isLocked());
}

TEST_F(D3D9PolysTest, ScreenVerticesTakeTheirDepthFromTheFlags) {
    struct Case {
        std::uint32_t flags;
        float vertexZ;
        float z;
    } cases[] = {
        {0, 4, 0.75f}, {0x40000, 4, 0.0f}, {0x80000, 4, 1.0f}, {0xC0000, 4, 0.0f},
        {0, 1, 0.0f}, {0, 0, 0.0f},  // depth 0 of the 2D screens: nearest, not infinitely near
        {0x80000, 0, 1.0f},
    };
    DRV_THandle* texture = Texture();
    for (const Case& c : cases) {
        auto v = Polygon(20, 99.5f);
        for (EngineVertex& vertex : v) vertex.z = c.vertexZ;
        // Flag 0x2 draws the polygon of the previous case, so each case finds its own in bucket 0.
        // Screen polygons are cut to 16 vertices, so 20 go in and vertex 15 is the last one.
        D3D9_RenderScreenTexturePoly(v.data(), nullptr, 20, texture, c.flags | 0x2);
        const PolyCacheVertex* out = Screen().vertexBuffers[0].lockVertices();
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(Screen().vertexCount[0], 16) << c.flags;
        EXPECT_FLOAT_EQ(out[15].z, c.z) << c.flags << " at " << c.vertexZ;
        EXPECT_EQ(out[0].colour, 0x630A141Eu);
        EXPECT_FLOAT_EQ(out[0].x, 2.0f * v[0].x / 800.0f - 1.0f);
        EXPECT_FLOAT_EQ(out[4].y, 1.0f - 2.0f * v[4].y / 600.0f);
        EXPECT_EQ(out[3].u, 3.0f);
        EXPECT_EQ(Screen().flags[0], DX::MaskPolyFlags(c.flags | 0x201));
        EXPECT_EQ(Screen().textures[0], texture->texture);
    }
}

TEST_F(D3D9PolysTest, DecalsDrawTheirRectangleAtTheirPlace) {
    DRV_THandle* texture = Texture(64);
    const std::int32_t rect[4] = {16, 8, 31, 23};  // inclusive: 16 x 16
    ASSERT_EQ(D3D9_DrawDecal(texture, rect, 100, 50), 1);
    ASSERT_EQ(D3D9_DrawDecal(texture, nullptr, 0, 0), 1);
    // A null texture is accepted and adds nothing, so the 8 vertices counted next come from the
    // first two decals, which share a texture and flags.
    ASSERT_EQ(D3D9_DrawDecal(nullptr, rect, 0, 0), 1);
    EXPECT_EQ(Screen().vertexCount[0], 8);
    EXPECT_EQ(Screen().flags[0], DX::MaskPolyFlags(0x600C0 | 0x201));

    const PolyCacheVertex* out = Screen().vertexBuffers[0].lockVertices();
    const float x[4] = {100, 116, 116, 100}, y[4] = {50, 50, 66, 66};
    // The inclusive right edge 31 covers texels up to 32, so u runs from 16/64 = 0.25 to 32/64 =
    // 0.5, and v from 8/64 to 24/64.
    const float u[4] = {0.25f, 0.5f, 0.5f, 0.25f}, v[4] = {0.125f, 0.125f, 0.375f, 0.375f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(out[i].x, 2 * x[i] / 800 - 1) << i;
        EXPECT_FLOAT_EQ(out[i].y, 1 - 2 * y[i] / 600) << i;
        EXPECT_FLOAT_EQ(out[i].u, u[i]) << i;
        EXPECT_FLOAT_EQ(out[i].v, v[i]) << i;
        EXPECT_EQ(out[i].z, 0.0f);
        EXPECT_EQ(out[i].colour, 0xFFFFFFFFu);
    }
    // The whole handle without a rectangle.
    EXPECT_FLOAT_EQ(out[6].x, 2 * 64.0f / 800 - 1);
    EXPECT_FLOAT_EQ(out[6].u, 1.0f);
    EXPECT_FLOAT_EQ(out[6].v, 1.0f);
}

TEST_F(D3D9PolysTest, PolygonThatCannotBeWrittenIsDroppedWithAnError) {
    // A bucket's vertex buffer is created when the first polygon is written to it, so the injected
    // failure hits this polygon.
    State().FailOnce("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY);
    World(Texture());
    EXPECT_TRUE(Logged("Error: PolyCache::Add() could not lock its buffers"));
    EXPECT_EQ(World().vertexCount[0], 0);
    // The reserved index range has to be rolled back together with the vertex count and the
    // texture, or a later flush would draw indices that were never filled in.
    EXPECT_EQ(World().rangeEnd[0], 0);  // no unwritten indices left to draw
    EXPECT_EQ(World().textures[0], nullptr);
    // The next polygon gets its buffer and is drawn alone.
    DRV_THandle* t = Texture();
    World(t, 5);
    D3D9_EndWorld();
    EXPECT_EQ(Draws(), (std::vector<Draw>{{0, 3, 5}}));
}

TEST_F(D3D9PolysTest, DeviceResetDropsAndRemakesTheBuffers) {
    World(Texture());
    EXPECT_NE(World().vertexBuffers[0].getD3DBuffer(), nullptr);
    // The order is that of a device reset: release the buffers, make them again, then rewind the
    // queues. The polygon queued before it is lost, so only the later one is drawn.
    DX::PolyCaches_ReleaseBuffers();
    EXPECT_EQ(World().vertexBuffers[0].getD3DBuffer(), nullptr);
    ASSERT_TRUE(DX::PolyCaches_Resize());
    DX::PolyCaches_Rewind();
    World(Texture());
    D3D9_EndWorld();
    EXPECT_EQ(Draws().size(), 1u);
}

// On the real device (headless): a screen polygon of one colour over the whole back
// buffer reads back as that colour. Full and empty channels only, so that the answer
// does not hang on the pipeline's sRGB choice.
TEST(D3D9PolysRealDeviceTest, ScreenPolygonOfAColourReadsBack) {
    testfiles::GameLogFolder logs;
    D3D9_GpuLog();
    D3D9_ReadSettings();
    GetConfigManager()->Find("engine.vsync")->SetText("true");
    auto* emissive = GetConfigManager()->Find("engine.emi");
    const std::string emissiveBefore = *emissive->GetValueText();
    emissive->SetText("1");
    DRV_ModeInfo mode{64, 48, 60, 0, 0, 0};
    DRV_InitInfo info{};
    info.Mode = &mode;
    info.Window = reinterpret_cast<void*>(std::uintptr_t{0x55});
    ASSERT_EQ(D3D9_DrvInit(&info), 1);
    ASSERT_TRUE(Direct3DDevice_BeginScene(0, 0, 0));
    IDirect3DDevice9* device = Direct3DDevice_Current()->device;
    IDirect3DVertexDeclaration9* declaration = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(kPolyElements, &declaration), D3D_OK);
    device->SetVertexDeclaration(declaration);

    const std::vector<EngineVertex> quad = {
        {0, 0, 1, 0, 0, 255, 0, 255, 255, 0},
        {64, 0, 1, 1, 0, 255, 0, 255, 255, 0},
        {64, 48, 1, 1, 1, 255, 0, 255, 255, 0},
        {0, 48, 1, 0, 1, 255, 0, 255, 255, 0},
    };
    // No texture is given, so the white dummy is bound and the vertex colour decides the result.
    // Flag 0x40000 puts the polygon at depth 0.
    ASSERT_EQ(D3D9_RenderScreenPoly(quad.data(), nullptr, 4, 0x40000), 1);
    DX::ScreenPolyCache_Flush();
    ASSERT_EQ(Direct3DDevice_EndScene(), 1);

    std::vector<std::uint32_t> pixels;
    ASSERT_TRUE(platform::d3d9::testing::ReadBackBufferPixels(device, 0, 0, 64, 48, pixels));
    ASSERT_EQ(pixels.size(), 64u * 48u);
    // The samples are the first pixel, the centre at column 32 of row 24, and the last pixel, so a
    // quad that misses a corner of the target is noticed. Red and blue should be full and green
    // empty, within 2 steps.
    for (std::size_t i : {std::size_t{0}, std::size_t{64 * 24 + 32}, pixels.size() - 1}) {
        EXPECT_NEAR(int((pixels[i] >> 16) & 0xFF), 255, 2) << i;
        EXPECT_NEAR(int((pixels[i] >> 8) & 0xFF), 0, 2) << i;
        EXPECT_NEAR(int(pixels[i] & 0xFF), 255, 2) << i;
    }
    // The declaration is released while the device that made it still exists.
    declaration->Release();
    D3D9_Shutdown();
    emissive->SetText(emissiveBefore);
}

}  // namespace
