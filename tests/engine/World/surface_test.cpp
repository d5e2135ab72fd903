// World surfaces: the surface records, corner texture coordinates, lightmap vectors and
// vertex light derived from a world's faces, on hand-made BSP records installed in the
// empty world and on world files read by the loader.
#include "engine/World/surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/Engine/engine.h"
#include "engine/World/kbsp.h"
#include "engine/World/light.h"
#include "engine/World/world.h"
#include "tests/engine/World/kbspworld.h"
#include "tests/support/animfiles.h"
#include "tests/support/buildpaths.h"
#include "tests/support/engineerrors.h"
#include "tools/mkworld/worldcompiler.h"
#include "tools/mkworld/worldsource.h"

namespace surface_test {

// As a style byte, 255 ends a face's style list: the counting stops at the first one, so {0, 255,
// 3, 255} counts as one style.
constexpr std::uint8_t None = 255;

// The parts of a BSP record, kept in vectors the installed record points into.
struct HandBSP {
    // The default plane is z = 0 with its normal along +z. AddFace zeroes the fields it does not
    // set, so a test that needs another plane overwrites entry 0 instead of adding one.
    std::vector<GFX_Plane> planes{{{0, 0, 1}, 0.0f, 2}};
    std::vector<GFX_TexInfo> texInfo;
    std::vector<GFX_Metadata> metadata;
    std::vector<GFX_Face> faces;
    std::vector<std::int32_t> vertIndex;
    std::vector<kvVector3> verts;
    std::vector<kvVector3> rgb;
    std::vector<GFX_Leaf> leafs;
    std::vector<std::int32_t> leafFaces;
    std::vector<std::uint8_t> light;
    // Holds raw pointers into the vectors above. Growing a vector after Record() can move its
    // storage and leave these pointers dangling, so the pushes come first and Record() last.
    KBSP_Data data{};

    // With unit axes along x and y and no shift, texture coordinates equal world coordinates: a
    // corner at (40, 8, z) has u 40 and v 8. The expected numbers in most tests rest on this.
    HandBSP() {
        GFX_TexInfo tex{};
        tex.Vecs[0] = {1, 0, 0};
        tex.Vecs[1] = {0, 1, 0};
        tex.DrawScale[0] = tex.DrawScale[1] = 1.0f;
        texInfo.push_back(tex);
        GFX_Metadata meta{};
        meta.Width = meta.Height = 64;
        metadata.push_back(meta);
    }

    // A face on the plane z = 0 with these corners, each corner its own vertex, and a
    // file colour per corner; no lightmap until the test gives one.
    std::int32_t AddFace(const std::vector<kvVector3>& corners, std::int32_t tex = 0) {
        GFX_Face face{};
        face.FirstVert = static_cast<std::int32_t>(vertIndex.size());
        face.NumVerts = static_cast<std::int32_t>(corners.size());
        face.TexInfo = tex;
        // An offset of -1 stands for a face without a stored lightmap. The width and height stay
        // zero from the initialiser, which such a face may have.
        face.LightOfs = -1;
        std::memset(face.LTypes, None, sizeof face.LTypes);
        for (const kvVector3& c : corners) {
            // The index is taken before the push, so entry i of the index list is i. Tests rely on
            // this to use one number for a corner, its vertex and its file colour.
            vertIndex.push_back(static_cast<std::int32_t>(verts.size()));
            verts.push_back(c);
            // The colour grows by one per vertex, so a mix-up between vertices shows: vertex 0
            // gets (10, 20, 30) and vertex 5 gets (15, 25, 35).
            const float k = static_cast<float>(rgb.size());
            rgb.push_back({10.0f + k, 20.0f + k, 30.0f + k});
        }
        faces.push_back(face);
        return static_cast<std::int32_t>(faces.size()) - 1;
    }
    // A square face from (x, y) to (x + size, y + size).
    std::int32_t AddSquare(float x, float y, float size, std::int32_t tex = 0) {
        return AddFace({{x, y, 0}, {x + size, y, 0}, {x + size, y + size, 0}, {x, y + size, 0}}, tex);
    }

    // Starts from a zeroed record, so it can be called again after the vectors have grown. The
    // pointers lead straight into the vectors, which is why values the surface stage writes into
    // the record show up in faces and texInfo afterwards.
    KBSP_Data* Record() {
        data = KBSP_Data{};
        data.GFXPlanes = planes.data();
        data.NumGFXPlanes = static_cast<std::int32_t>(planes.size());
        data.GFXTexInfo = texInfo.data();
        data.NumGFXTexInfo = static_cast<std::int32_t>(texInfo.size());
        data.GFXMetadata = metadata.data();
        data.NumGFXMetadata = static_cast<std::int32_t>(metadata.size());
        data.GFXFaces = faces.data();
        data.NumGFXFaces = static_cast<std::int32_t>(faces.size());
        data.GFXVertIndexList = vertIndex.data();
        data.NumGFXVertIndexList = static_cast<std::int32_t>(vertIndex.size());
        data.GFXVerts = verts.data();
        data.NumGFXVerts = static_cast<std::int32_t>(verts.size());
        // Optional arrays are passed as null when empty, because data() of an empty vector may
        // return a pointer that is not null.
        data.GFXRGBVerts = rgb.empty() ? nullptr : rgb.data();
        data.NumGFXRGBVerts = static_cast<std::int32_t>(rgb.size());
        data.GFXLeafs = leafs.empty() ? nullptr : leafs.data();
        data.NumGFXLeafs = static_cast<std::int32_t>(leafs.size());
        data.GFXLeafFaces = leafFaces.empty() ? nullptr : leafFaces.data();
        data.NumGFXLeafFaces = static_cast<std::int32_t>(leafFaces.size());
        data.GFXLightData = light.empty() ? nullptr : light.data();
        data.NumGFXLightData = static_cast<std::int32_t>(light.size());
        return &data;
    }
};

class Surface : public ::testing::Test {
protected:
    void SetUp() override {
        world = kvWorld_WorldCreate(nullptr, 0);
        ASSERT_NE(world, nullptr);
        // The detail settings are global and outlive a world. They are reset here and again in
        // TearDown so that a test which turns on vertex lighting or the texture shift does not
        // change the next one.
        World_SetDetail(0, 0);
    }
    void TearDown() override {
        World_SetDetail(0, 0);
        // Surf_WorldInit leaves the light code pointing at this world and its record, so both
        // selections are dropped before the world is freed.
        Light_SetWorld(nullptr);
        Light_SetKBSP(nullptr);
        Surf_WorldShutdown(world);
        // The record pointer may still lead to a HandBSP that lived inside a test's loop. It goes
        // back to the world's own record, or to null, before the world is freed.
        world->BSPData = world->BSP ? &world->BSP->Data : nullptr;
        kvWorld_Free(world);
    }
    // Installs the fixture's own record and runs the stage with graphics on. The result is 1 on
    // success and 0 when a face is refused. Changes to bsp that add elements must come before this
    // call.
    std::int32_t Init() {
        world->BSPData = bsp.Record();
        return Surf_WorldInit(world, 1);
    }
    // Uses at(), so a face number past the end throws and fails the test instead of reading
    // foreign memory.
    const WorldSurface& S(std::int32_t face) const { return world->Surfaces.at(static_cast<std::size_t>(face)); }

    kvWorld* world = nullptr;
    HandBSP bsp;
};

TEST_F(Surface, WithoutGraphicsEveryArrayIsEmptyAndEarlierOnesAreFreed) {
    bsp.AddSquare(0, 0, 32);
    world->BSPData = bsp.Record();
    // The sizes match nothing in the record. They stand for leftovers of an earlier run, which a
    // call with graphics off has to clear even though the record holds a face.
    world->Surfaces.resize(3);
    world->Corners.resize(5);
    world->VertexLight.resize(8);
    EXPECT_EQ(Surf_WorldInit(world, 0), 1);
    EXPECT_TRUE(world->Surfaces.empty());
    EXPECT_TRUE(world->Corners.empty());
    EXPECT_TRUE(world->VertexLight.empty());
}

TEST_F(Surface, TheEmptyWorldHasNoSurfaces) {
    // No hand-made record is installed here: the stage runs on what kvWorld_WorldCreate set up,
    // and having no faces counts as success.
    EXPECT_EQ(Surf_WorldInit(world, 1), 1);
    EXPECT_TRUE(world->Surfaces.empty());
    EXPECT_TRUE(world->Corners.empty());
}

TEST_F(Surface, CornersAreTheVertexTextureCoordinatesAndTheRecordTheirExtents) {
    // The slanted axis makes u = x + 0.5 y: (40, 8) gives 44, (72, 8) gives 76 and (40, 40) gives
    // 60. Neither axis has a z part, so the differing heights reach the bounding box but not the
    // coordinates.
    bsp.texInfo[0].Vecs[0] = {1, 0.5f, 0};
    bsp.texInfo[0].Vecs[1] = {0, 1, 0};
    bsp.AddFace({{40, 8, -3}, {72, 8, 7}, {40, 40, 2}});
    bsp.faces[0].LWidth = 4;
    bsp.faces[0].LHeight = 3;
    ASSERT_EQ(Init(), 1);
    ASSERT_EQ(world->Corners.size(), 3u);
    EXPECT_FLOAT_EQ(world->Corners[0].U, 44.0f);
    EXPECT_FLOAT_EQ(world->Corners[0].V, 8.0f);
    EXPECT_FLOAT_EQ(world->Corners[1].U, 76.0f);
    EXPECT_FLOAT_EQ(world->Corners[2].U, 60.0f);
    EXPECT_FLOAT_EQ(world->Corners[2].V, 40.0f);
    const WorldSurface& s = S(0);
    // The flag does not depend on stored light: this face has offset -1 and no styles, yet it is
    // set. Texture info flag 0x8000 is what turns it off in the tests below.
    EXPECT_TRUE(s.Flags & WorldSurface_HasLightmap);
    // u 44 .. 76 gives texels 2 .. 5, v 8 .. 40 gives 0 .. 3.
    EXPECT_EQ(s.Lightmap.OriginU, 32);
    EXPECT_EQ(s.Lightmap.OriginV, 0);
    EXPECT_EQ(s.Lightmap.Width, 4);
    // Width and height are the face's stored LWidth and LHeight, not the computed extents. Rows 0
    // to 3 would make four, but the record keeps the 3 set above.
    EXPECT_EQ(s.Lightmap.Height, 3);
    EXPECT_EQ(s.Lightmap.FaceIndex, 0);
    EXPECT_EQ(s.TexInfo, 0);
    EXPECT_FLOAT_EQ(s.BoxMin.X, 40.0f);
    EXPECT_FLOAT_EQ(s.BoxMin.Y, 8.0f);
    EXPECT_FLOAT_EQ(s.BoxMin.Z, -3.0f);
    EXPECT_FLOAT_EQ(s.BoxMax.X, 72.0f);
    EXPECT_FLOAT_EQ(s.BoxMax.Y, 40.0f);
    EXPECT_FLOAT_EQ(s.BoxMax.Z, 7.0f);
    // The light code now works on this world.
    EXPECT_EQ(Light_GetWorld(), world);
    EXPECT_EQ(Light_GetKBSP(), world->BSPData);
}

TEST_F(Surface, NegativeCoordinatesRoundTheMinimumDown) {
    bsp.AddSquare(-40, -17, 20);
    ASSERT_EQ(Init(), 1);
    // -40 / 16 = -2.5 goes down to -3, giving -48, and -17 / 16 = -1.06 goes down to -2, giving
    // -32. Cutting towards zero would give -32 and -16 and leave the face's edge outside its
    // lightmap.
    EXPECT_EQ(S(0).Lightmap.OriginU, -48);
    EXPECT_EQ(S(0).Lightmap.OriginV, -32);
}

TEST_F(Surface, StyleBytesGiveTheCountTheFlagAndTheRebuildMarker) {
    struct Case {
        std::uint8_t styles[4];
        std::int32_t count;
        bool flag;
    };
    const Case cases[] = {
        {{0, 5, None, None}, 2, true},
        {{None, None, None, None}, 0, false},
        {{0, None, 3, None}, 1, true},  // counting stops at the first 255
        {{0, 1, 2, None}, 3, true},
        {{0, 1, 2, 7}, 4, true},
    };
    for (const Case& c : cases) {
        HandBSP hand;
        hand.AddSquare(0, 0, 16);
        std::memcpy(hand.faces[0].LTypes, c.styles, 4);
        hand.faces[0].LWidth = hand.faces[0].LHeight = 2;
        hand.faces[0].LightOfs = 0;
        // The maps start one byte after LightOfs. Three styles of 2 x 2 texels with three bytes
        // each need 1 + 36 = 37 bytes, which covers the largest case, since the fourth style byte
        // asks for no map of its own.
        hand.light.assign(1 + 3 * 2 * 2 * 3, 100);
        world->BSPData = hand.Record();
        ASSERT_EQ(Surf_WorldInit(world, 1), 1) << c.count;
        EXPECT_EQ(S(0).StyleCount, c.count);
        EXPECT_EQ((S(0).Flags & WorldSurface_HasStyles) != 0, c.flag) << c.count;
        // The stage overwrites the fourth style byte in the record itself with 254. The count is
        // taken from the bytes as they were: {0, 1, 2, 7} still gives 4.
        EXPECT_EQ(hand.faces[0].LTypes[3], 254);
        EXPECT_EQ(hand.faces[0].LTypes[0], c.styles[0]);
        // Drops the surfaces while hand is still alive, since the world's record pointer leads
        // into it and it is destroyed at the end of this pass.
        Surf_WorldShutdown(world);
    }
}

TEST_F(Surface, TranslucentTextureInfoMarksTheSurface) {
    bsp.texInfo.push_back(bsp.texInfo[0]);
    // The second texture info differs from the first in flag 0x10 alone, and both squares have the
    // same corners, so the differing surface flag can only come from the texture info.
    bsp.texInfo[1].Flags = 0x10;
    bsp.AddSquare(0, 0, 16, 0);
    bsp.AddSquare(0, 0, 16, 1);
    ASSERT_EQ(Init(), 1);
    EXPECT_FALSE(S(0).Flags & WorldSurface_Translucent);
    EXPECT_TRUE(S(1).Flags & WorldSurface_Translucent);
    EXPECT_EQ(S(1).TexInfo, 1);
}

TEST_F(Surface, LightStepsFollowTheAxisLengthsAndAZeroAxisKeepsZero) {
    struct Case {
        kvVector3 u, v;
        std::int32_t sStep, tStep, sScale, tScale;
    };
    // With an axis of length L the step is 16 x 1024 / L and the scale 1024 / L, both cut to whole
    // numbers. Length 2 gives 8192 and 512; length 5 gives 3276 and 1024 / 5 = 204.8, so 204. A
    // zero axis yields 0 instead of a division by zero.
    const Case cases[] = {
        {{1, 0, 0}, {0, 1, 0}, 16384, 16384, 1024, 1024},
        {{2, 0, 0}, {0, 0.5f, 0}, 8192, 32768, 512, 2048},
        {{0, 3, 4}, {0, 0, 0}, 3276, 0, 204, 0},  // 16 / 5 x 1024 = 3276.8
    };
    for (const Case& c : cases) {
        HandBSP hand;
        hand.texInfo[0].Vecs[0] = c.u;
        hand.texInfo[0].Vecs[1] = c.v;
        hand.texInfo[0].Flags = 0x8000;  // no extents: the degenerate axes give none to check
        hand.AddSquare(0, 0, 16);
        world->BSPData = hand.Record();
        ASSERT_EQ(Surf_WorldInit(world, 1), 1);
        EXPECT_EQ(S(0).SStep, c.sStep);
        EXPECT_EQ(S(0).TStep, c.tStep);
        EXPECT_EQ(S(0).SScale, c.sScale);
        EXPECT_EQ(S(0).TScale, c.tScale);
        Surf_WorldShutdown(world);
    }
}

TEST_F(Surface, TextureOffsetsTakeTheWholeRepeatsOfTheLastCorner) {
    struct Case {
        float lastU;
        float scale;
        std::int32_t width;
        float offset;
    };
    // The repeat count is the last corner's coordinate over scale and texture size, cut towards
    // zero: 300 / 128 = 2.3 takes off 2 x 128, 300 / 2 / 128 = 1.2 takes off 128, and -300 adds 2
    // x 128, where rounding down would add three. A zero size or scale leaves the shift alone.
    const Case cases[] = {
        {300.0f, 1.0f, 128, 10.0f - 256.0f},
        {300.0f, 2.0f, 128, 10.0f - 128.0f},
        {-300.0f, 1.0f, 128, 10.0f + 256.0f},
        {100.0f, 1.0f, 128, 10.0f},
        {300.0f, 1.0f, 0, 10.0f},  // a texture without a size
        {300.0f, 0.0f, 128, 10.0f},  // an axis without a scale
    };
    for (const Case& c : cases) {
        HandBSP hand;
        hand.texInfo[0].Shift[0] = 10.0f;
        hand.texInfo[0].Shift[1] = -3.0f;
        hand.texInfo[0].DrawScale[0] = c.scale;
        hand.metadata[0].Width = c.width;
        hand.metadata[0].Height = 64;
        hand.texInfo[0].Flags = 0x8000;
        // Only the last corner counts: the first lies elsewhere.
        hand.AddFace({{5000, 5000, 0}, {0, 0, 0}, {c.lastU, 200, 0}});
        world->BSPData = hand.Record();
        ASSERT_EQ(Surf_WorldInit(world, 1), 1);
        EXPECT_FLOAT_EQ(S(0).TexOffsetU, c.offset) << c.lastU << " " << c.scale << " " << c.width;
        EXPECT_FLOAT_EQ(S(0).TexOffsetV, -3.0f - 64.0f * 3.0f);
        Surf_WorldShutdown(world);
    }
}

TEST_F(Surface, NoLightmapFlagSkipsTheExtentsEvenOfAHugeFace) {
    bsp.texInfo[0].Flags = 0x8000;
    // 8192 units would span 513 texels, far above the limit of 128, so a result of 1 shows that
    // the extents were not checked. The stored size of 4 x 4 must not reach the record either.
    bsp.AddSquare(0, 0, 8192);
    bsp.faces[0].LWidth = bsp.faces[0].LHeight = 4;
    ASSERT_EQ(Init(), 1);
    const WorldSurface& s = S(0);
    EXPECT_FALSE(s.Flags & WorldSurface_HasLightmap);
    EXPECT_EQ(s.Lightmap.FaceIndex, 0);
    EXPECT_EQ(s.Lightmap.OriginU, 0);
    EXPECT_EQ(s.Lightmap.OriginV, 0);
    EXPECT_EQ(s.Lightmap.Width, 0);
    EXPECT_EQ(s.Lightmap.Height, 0);
}

TEST_F(Surface, ExtentsAbove128TexelsFailTheStage) {
    struct Case {
        float spanU, spanV;
        bool ok;
    };
    // Texels lie 16 units apart and both ends count: a span of 2032 covers 0 to 127, which is 128
    // texels, while 2048 reaches texel 128 and makes 129.
    const Case cases[] = {
        {2032.0f, 16.0f, true},    // 0 .. 127: 128 texels
        {2048.0f, 16.0f, false},   // 0 .. 128: one more
        {16.0f, 2048.0f, false},
        {2040.0f, 16.0f, false},   // the ceiling of 127.5 is 128
    };
    for (const Case& c : cases) {
        HandBSP hand;
        // When face 1 fails, face 0 has already passed. The arrays must still end up empty, so
        // that a failed world keeps no half-built surfaces.
        hand.AddSquare(0, 0, 16);  // a face that is fine comes first
        hand.AddFace({{0, 0, 0}, {c.spanU, 0, 0}, {0, c.spanV, 0}});
        world->BSPData = hand.Record();
        testsupport::EngineErrors errors;
        EXPECT_EQ(Surf_WorldInit(world, 1), c.ok ? 1 : 0) << c.spanU << " x " << c.spanV;
        if (!c.ok) {
            EXPECT_TRUE(errors.Has("Surf_SetupSurfaces:  face 1 lightmap extents above 128 texels."));
            EXPECT_TRUE(world->Surfaces.empty());
            EXPECT_TRUE(world->Corners.empty());
        }
        Surf_WorldShutdown(world);
    }
}

TEST_F(Surface, StoredLightmapsThatDoNotFitTheBuffersOrTheLightDataAreRefused) {
    struct Case {
        const char* name;
        std::int32_t width, height, offset;
        std::uint8_t styles[3];
        std::size_t lightBytes;
        bool ok;
    };
    // Two styles of 2 x 2 texels need 1 + 2 x 12 bytes.
    const Case cases[] = {
        {"two maps that fit", 2, 2, 0, {0, 1, None}, 25, true},
        {"the second map one byte short", 2, 2, 0, {0, 1, None}, 24, false},
        {"the first map starting past the end", 2, 2, 30, {0, None, None}, 25, false},
        {"a marker byte has no map", 2, 2, 0, {0, 254, None}, 13, true},
        {"no lightmap", 200, 200, -1, {None, None, None}, 0, false},
        {"no lightmap of a fitting size", 2, 2, -1, {0, None, None}, 0, true},
        {"128 x 128", 128, 128, 0, {0, None, None}, 1 + 128 * 128 * 3, true},
        {"129 wide", 129, 1, 0, {0, None, None}, 1 + 129 * 3, false},
        {"129 high", 1, 129, 0, {0, None, None}, 1 + 129 * 3, false},
        {"a negative width", -1, 2, 0, {0, None, None}, 25, false},
        {"an offset below -1", 2, 2, -2, {0, None, None}, 25, false},
        {"a map behind a 255", 2, 2, 0, {None, None, 0}, 25, false},
    };
    for (const Case& c : cases) {
        HandBSP hand;
        hand.AddSquare(0, 0, 16);
        GFX_Face& face = hand.faces[0];
        face.LWidth = c.width;
        face.LHeight = c.height;
        face.LightOfs = c.offset;
        // Copies three bytes; the fourth stays 255 from AddFace, as its place is taken over by the
        // marker.
        std::memcpy(face.LTypes, c.styles, 3);
        hand.light.assign(c.lightBytes, 7);
        world->BSPData = hand.Record();
        testsupport::EngineErrors errors;
        EXPECT_EQ(Surf_WorldInit(world, 1), c.ok ? 1 : 0) << c.name;
        if (!c.ok) {
            EXPECT_GE(errors.Count(), 1) << c.name;
            EXPECT_TRUE(world->Surfaces.empty()) << c.name;
        }
        Surf_WorldShutdown(world);
    }
}

TEST_F(Surface, TextureDetailShiftHalvesCornerCoordinatesButNotTheExtents) {
    // The second argument is the texture shift, the first turns on vertex lighting. It has to be
    // set before Init(), which computes the corner coordinates: with a shift of 1, u 64 becomes
    // 32, while the lightmap origin stays at 64.
    World_SetDetail(0, 1);
    bsp.AddFace({{64, 48, 0}, {96, 48, 0}, {64, 80, 0}});
    ASSERT_EQ(Init(), 1);
    EXPECT_FLOAT_EQ(world->Corners[0].U, 32.0f);
    EXPECT_FLOAT_EQ(world->Corners[0].V, 24.0f);
    EXPECT_FLOAT_EQ(world->Corners[1].U, 48.0f);
    EXPECT_EQ(S(0).Lightmap.OriginU, 64);
    EXPECT_EQ(S(0).Lightmap.OriginV, 48);
}

TEST_F(Surface, FacesInLeavesOfWaterOrMistContentsAreMarked) {
    for (int i = 0; i < 4; ++i) bsp.AddSquare(0, 0, 16);
    GFX_Leaf leaf{};
    // Contents 0x10 and 0x10000 mark the faces of a leaf, also next to other bits such as 0x1;
    // 0x400 does not. The same leaf variable is changed and pushed again, and each push stores a
    // copy.
    leaf.Contents = 0x10;
    leaf.FirstFace = 0;
    leaf.NumFaces = 1;
    bsp.leafs.push_back(leaf);
    leaf.Contents = 0x10000 | 0x1;
    leaf.FirstFace = 1;
    bsp.leafs.push_back(leaf);
    leaf.Contents = 0x400;
    leaf.FirstFace = 2;
    bsp.leafs.push_back(leaf);
    leaf.Contents = 0x10;
    leaf.FirstFace = 3;
    // Entries 3 to 11 would be needed, but the list has four. The whole leaf is skipped, so face 3
    // stays unmarked although its own entry is valid, and the stage still succeeds.
    leaf.NumFaces = 9;  // a broken list is passed over
    bsp.leafs.push_back(leaf);
    bsp.leafFaces = {0, 1, 2, 3};
    ASSERT_EQ(Init(), 1);
    EXPECT_TRUE(S(0).Flags & WorldSurface_InMarkedLeaf);
    EXPECT_TRUE(S(1).Flags & WorldSurface_InMarkedLeaf);
    EXPECT_FALSE(S(2).Flags & WorldSurface_InMarkedLeaf);
    EXPECT_FALSE(S(3).Flags & WorldSurface_InMarkedLeaf);
}

TEST_F(Surface, AxialFaceLightmapVectors) {
    // Seen from below: the flipped plane faces -z, so the origin is one unit under it.
    struct Case {
        std::int32_t side;
        float originZ;
    };
    for (const Case& c : {Case{0, 1.0f}, Case{1, -1.0f}}) {
        HandBSP hand;
        hand.planes[0].Dist = 0.0f;
        // Corner (20, 40) rounds down to the texel at (16, 32), which becomes the x and y of the
        // origin on both sides. The side changes just the direction of the one-unit offset from
        // the plane.
        hand.AddSquare(20, 40, 30);
        hand.faces[0].PlaneSide = c.side;
        world->BSPData = hand.Record();
        ASSERT_EQ(Surf_WorldInit(world, 1), 1);
        const WorldSurface& s = S(0);
        EXPECT_FLOAT_EQ(s.ColumnStep.X, 16.0f);
        EXPECT_FLOAT_EQ(s.ColumnStep.Y, 0.0f);
        EXPECT_FLOAT_EQ(s.RowStep.Y, 16.0f);
        EXPECT_FLOAT_EQ(s.RowStep.X, 0.0f);
        EXPECT_FLOAT_EQ(s.Origin.X, 16.0f);
        EXPECT_FLOAT_EQ(s.Origin.Y, 32.0f);
        EXPECT_FLOAT_EQ(s.Origin.Z, c.originZ);
        Surf_WorldShutdown(world);
    }
}

TEST_F(Surface, TiltedFaceLightmapVectorsAgainstHandValues) {
    // Plane 0.6 y + 0.8 z = 4; the u axis (1, 0, 0.5) and the v axis (0, 2, 0) both leave it.
    // Texture normal (-1, 0, 2) / sqrt 5, c = 1.6 / sqrt 5. Projected axes: u' = (1.25, 0, 0)
    // / 1.25 = (1, 0, 0); v' = (0.75, 2, -1.5) / 4. Origin -(0.5 u') = (-0.5, 0, 0), moved
    // along the normal onto n . o = 5: (-3.625, 0, 6.25). Corners u 96.875 .. 138.75 and
    // v 20 .. 30 put the minimum at (96, 16).
    bsp.planes[0] = {{0, 0.6f, 0.8f}, 4.0f, 3};
    bsp.texInfo[0].Vecs[0] = {1, 0, 0.5f};
    bsp.texInfo[0].Vecs[1] = {0, 2, 0};
    // The corners satisfy the plane equation: 0.6 x 10 - 0.8 x 2.5 = 4 and 0.6 x 15 - 0.8 x 6.25 =
    // 4. The third one has the smallest u, 100 - 3.125 = 96.875.
    bsp.AddFace({{100, 10, -2.5f}, {140, 10, -2.5f}, {100, 15, -6.25f}});
    bsp.faces[0].LWidth = 4;
    bsp.faces[0].LHeight = 2;
    ASSERT_EQ(Init(), 1);
    const WorldSurface& s = S(0);
    EXPECT_EQ(s.Lightmap.OriginU, 96);
    EXPECT_EQ(s.Lightmap.OriginV, 16);
    EXPECT_NEAR(s.ColumnStep.X, 16.0f, 1e-4);
    EXPECT_NEAR(s.ColumnStep.Y, 0.0f, 1e-4);
    EXPECT_NEAR(s.ColumnStep.Z, 0.0f, 1e-4);
    // The steps are the projected axes times 16 units per texel: 16 x (0.1875, 0.5, -0.375) = (3,
    // 8, -6).
    EXPECT_NEAR(s.RowStep.X, 3.0f, 1e-4);
    EXPECT_NEAR(s.RowStep.Y, 8.0f, 1e-4);
    EXPECT_NEAR(s.RowStep.Z, -6.0f, 1e-4);
    // The texture origin moves by the lightmap minimum along the projected axes: (-3.625, 0, 6.25)
    // + 96 x (1, 0, 0) + 16 x (0.1875, 0.5, -0.375) = (95.375, 8, 0.25).
    EXPECT_NEAR(s.Origin.X, 95.375f, 1e-3);
    EXPECT_NEAR(s.Origin.Y, 8.0f, 1e-3);
    EXPECT_NEAR(s.Origin.Z, 0.25f, 1e-3);
    // Every texel lies one unit in front of the plane.
    const kvVector3 far{s.Origin.X + 3 * s.ColumnStep.X + s.RowStep.X, s.Origin.Y + 3 * s.ColumnStep.Y + s.RowStep.Y,
                        s.Origin.Z + 3 * s.ColumnStep.Z + s.RowStep.Z};
    EXPECT_NEAR(0.6f * far.Y + 0.8f * far.Z, 5.0f, 1e-3);
}

TEST_F(Surface, DegenerateAxesPlaceNoLightmapAndDivideByNothing) {
    // Parallel axes span no plane; axes in the plane's normal see it edge-on.
    struct Case {
        kvVector3 u, v;
    };
    for (const Case& c : {Case{{1, 0, 0}, {2, 0, 0}}, Case{{1, 0, 0}, {0, 0, 0}}, Case{{1, 0, 0}, {0, 0, 1}}}) {
        HandBSP hand;
        hand.texInfo[0].Vecs[0] = c.u;
        hand.texInfo[0].Vecs[1] = c.v;
        hand.texInfo[0].Flags = 0x8000;
        hand.AddSquare(0, 0, 16);
        world->BSPData = hand.Record();
        ASSERT_EQ(Surf_WorldInit(world, 1), 1);
        const WorldSurface& s = S(0);
        for (const kvVector3* vec : {&s.ColumnStep, &s.RowStep, &s.Origin}) {
            // Compared exactly with zero: a division by a zero cross product or a zero plane term
            // would leave infinity or NaN, and both fail this.
            EXPECT_EQ(vec->X, 0.0f);
            EXPECT_EQ(vec->Y, 0.0f);
            EXPECT_EQ(vec->Z, 0.0f);
        }
        Surf_WorldShutdown(world);
    }
}

TEST_F(Surface, WithoutVertexLightingOnlyVertexColouredFacesTakeTheFileColours) {
    bsp.texInfo.push_back(bsp.texInfo[0]);
    bsp.texInfo.push_back(bsp.texInfo[0]);
    // Flags 0x20 and 0x40 each make a face take the file colours. Texture info 0 has neither, so
    // its three corners become plain white; corners 3 to 8 belong to the two flagged faces.
    bsp.texInfo[1].Flags = 0x20;
    bsp.texInfo[2].Flags = 0x40;
    bsp.AddFace({{0, 0, 0}, {16, 0, 0}, {0, 16, 0}}, 0);
    bsp.AddFace({{0, 0, 0}, {16, 0, 0}, {0, 16, 0}}, 1);
    bsp.AddFace({{0, 0, 0}, {16, 0, 0}, {0, 16, 0}}, 2);
    ASSERT_EQ(Init(), 1);
    EXPECT_TRUE(world->VertexLight.empty());
    for (int k = 0; k < 3; ++k) {
        EXPECT_FLOAT_EQ(world->Corners[k].Red, 255.0f);
        EXPECT_FLOAT_EQ(world->Corners[k].Blue, 255.0f);
    }
    for (int k = 3; k < 9; ++k) {
        EXPECT_FLOAT_EQ(world->Corners[k].Red, bsp.rgb[k].X) << k;
        EXPECT_FLOAT_EQ(world->Corners[k].Green, bsp.rgb[k].Y) << k;
        EXPECT_FLOAT_EQ(world->Corners[k].Blue, bsp.rgb[k].Z) << k;
    }
}

TEST_F(Surface, VertexLightingWithoutLightDataGivesEveryVertexItsFileColourTwice) {
    World_SetDetail(1, 0);
    bsp.AddSquare(0, 0, 16);
    bsp.AddFace({{0, 0, 0}, {16, 0, 0}, {0, 16, 0}});
    // Vertex 5 is the triangle's second corner, after the four of the square. Its values are
    // clamped to 0 .. 255 and then cut, not rounded: 300 becomes 255, -4 becomes 0 and 99.9
    // becomes 99.
    bsp.rgb[5] = {300.0f, -4.0f, 99.9f};  // limited to bytes
    ASSERT_EQ(Init(), 1);
    // A vertex takes eight bytes: colour for style 0 in bytes 0 to 2, for style 1 in bytes 3 to 5,
    // then two zero bytes. Without light data both halves hold the file colour.
    ASSERT_EQ(world->VertexLight.size(), bsp.verts.size() * 8);
    for (std::size_t x = 0; x < bsp.verts.size(); ++x) {
        const std::uint8_t* e = &world->VertexLight[x * 8];
        const kvVector3 expected = x == 5 ? kvVector3{255, 0, 99} : bsp.rgb[x];
        for (int half = 0; half < 2; ++half) {
            EXPECT_EQ(e[half * 3 + 0], static_cast<std::uint8_t>(expected.X)) << x;
            EXPECT_EQ(e[half * 3 + 1], static_cast<std::uint8_t>(expected.Y)) << x;
            EXPECT_EQ(e[half * 3 + 2], static_cast<std::uint8_t>(expected.Z)) << x;
        }
        EXPECT_EQ(e[6], 0);
        EXPECT_EQ(e[7], 0);
        // With vertex lighting on, the colour is in the buffer and the corner's own colour stays
        // zero.
        EXPECT_FLOAT_EQ(world->Corners[x].Red, 0.0f);
        EXPECT_FLOAT_EQ(world->Corners[x].Green, 0.0f);
    }
    // The stage sets flag 0x20 in the record's texture info, so the record is no longer as the
    // test filled it.
    EXPECT_TRUE(bsp.texInfo[0].Flags & 0x20);
}

TEST_F(Surface, VertexLightingSamplesStylesZeroAndOneOfTheLightmap) {
    World_SetDetail(1, 0);
    // 2 x 2 texels over u, v 0 .. 32; style 1 first, then style 0.
    bsp.AddFace({{0, 0, 0}, {31, 0, 0}, {0, 31, 0}});
    GFX_Face& face = bsp.faces[0];
    face.LWidth = face.LHeight = 2;
    face.LightOfs = 0;
    // The styles are stored in reverse so that the test can tell order by style number from order
    // by storage: style 0 must land in the first half of the entry although its map comes second.
    face.LTypes[0] = 1;
    face.LTypes[1] = 0;
    bsp.light.assign(1 + 2 * 12, 0);
    for (int t = 0; t < 4; ++t)
        for (int c = 0; c < 3; ++c) {
            // The first map fills bytes 1 to 12 and the second bytes 13 to 24. The hundreds tell
            // the map, the tens the texel and the ones the channel: 221 is map 2, texel 2, green.
            bsp.light[static_cast<std::size_t>(1 + t * 3 + c)] = static_cast<std::uint8_t>(100 + t * 10 + c);
            bsp.light[static_cast<std::size_t>(13 + t * 3 + c)] = static_cast<std::uint8_t>(200 + t * 10 + c);
        }
    ASSERT_EQ(Init(), 1);
    // Corner (31, 0) is texel 1, corner (0, 31) texel 2.
    const std::uint8_t* e1 = &world->VertexLight[1 * 8];
    EXPECT_EQ(e1[0], 210);  // style 0 from the second map
    EXPECT_EQ(e1[2], 212);
    EXPECT_EQ(e1[3], 110);  // style 1 from the first
    const std::uint8_t* e2 = &world->VertexLight[2 * 8];
    EXPECT_EQ(e2[1], 221);
    EXPECT_EQ(e2[4], 121);
}

TEST_F(Surface, SetVertexLightingBuildsTheBufferOnceAndAZeroByteChangesNothing) {
    bsp.AddSquare(0, 0, 16);
    ASSERT_EQ(Init(), 1);
    ASSERT_TRUE(world->VertexLight.empty());
    kvEngine_Detail detail{};
    kvWorld_SetVertexLighting(world, &detail);
    EXPECT_TRUE(world->VertexLight.empty());
    EXPECT_EQ(World_GetVertexLighting(), 0);

    kvWorld other{};
    // Building the buffer must leave this selection as it was, which is checked below. The
    // variable other ends with the test body, and TearDown then clears the light code's pointer to
    // it.
    Light_SetWorld(&other);  // the render pass's selection
    detail.WorldDetail = 1;
    kvWorld_SetVertexLighting(world, &detail);
    EXPECT_EQ(World_GetVertexLighting(), 1);
    ASSERT_EQ(world->VertexLight.size(), 4u * 8);
    EXPECT_EQ(world->VertexLight[8], static_cast<std::uint8_t>(bsp.rgb[1].X));
    EXPECT_FLOAT_EQ(world->Corners[0].Red, 0.0f);
    EXPECT_EQ(Light_GetWorld(), &other);

    // A mark set by hand: a second build would put vertex 0's file red, 10, back in its place.
    world->VertexLight[0] = 77;
    kvWorld_SetVertexLighting(world, &detail);
    EXPECT_EQ(world->VertexLight[0], 77);
    // A null world or null detail must simply return; the test passes if neither call crashes.
    kvWorld_SetVertexLighting(nullptr, &detail);
    kvWorld_SetVertexLighting(world, nullptr);
}

// World files read by the loader, as world creation reads them.
class SurfaceFile : public Surface {
protected:
    // Returns -1 when the loader refuses the file and otherwise the surface stage's own 1 or 0, so
    // a test expecting 0 also proves that the file loaded.
    std::int32_t Load(const kbsp_fixture::Parts& parts) {
        // Releases what the world's record already holds, from creation or an earlier Load(),
        // before the loader fills the same structure again.
        KBSP_Free(&world->BSP->Data);
        animfiles::Reader file(kbsp_fixture::Build(parts));
        if (!KBSP_LoadKBSPFile(file.get(), &world->BSP->Data, 1)) return -1;
        world->BSPData = &world->BSP->Data;
        return Surf_WorldInit(world, 1);
    }
};

TEST_F(SurfaceFile, TheSmallWorldGetsItsSurfaces) {
    kbsp_fixture::Parts parts = kbsp_fixture::SmallWorld();
    parts.leafs[0].Contents = 0x10;
    ASSERT_EQ(Load(parts), 1);
    ASSERT_EQ(world->Surfaces.size(), 2u);
    ASSERT_EQ(world->Corners.size(), 6u);
    const WorldSurface& lit = world->Surfaces[0];
    // The whole flag word is compared, so a stray bit such as the translucent one would fail too.
    EXPECT_EQ(lit.Flags, WorldSurface_HasLightmap | WorldSurface_HasStyles | WorldSurface_InMarkedLeaf);
    EXPECT_EQ(lit.Lightmap.Width, 2);
    EXPECT_EQ(lit.StyleCount, 1);
    // The loader wrapped the shifts into the 128-texel texture: -300 to -44, 127.9 to 127.
    EXPECT_FLOAT_EQ(lit.TexOffsetU, -44.0f);
    EXPECT_FLOAT_EQ(lit.TexOffsetV, 127.0f);
    EXPECT_EQ(world->BSPData->GFXFaces[0].LTypes[3], 254);
    EXPECT_FLOAT_EQ(world->Corners[1].U, 10.0f);
    EXPECT_FLOAT_EQ(world->Corners[2].V, 20.0f);
}

TEST_F(SurfaceFile, StyleBytesTheEngineReadsAsNoStyleLoadWithOneLightmap) {
    // The small world's face 0 carries one 2 x 2 map; none of these names a second one.
    struct Case {
        std::uint8_t styles[4];
        std::int32_t count;  // before the first 255, the marker's place included
    };
    // A 254 counts as a style but has no map, so {0, 254, 254, 254} counts 4 and still loads with
    // a single map. In {0, 255, 255, 9} the 9 sits where the marker goes and is overwritten, so it
    // does not ask for light data.
    const Case cases[] = {
        {{0, 255, 255, 255}, 1},
        {{0, 255, 255, 9}, 1},
        {{0, 254, 255, 255}, 2},
        {{0, 254, 254, 254}, 4},
    };
    for (const Case& c : cases) {
        kbsp_fixture::Parts parts = kbsp_fixture::SmallWorld();
        std::memcpy(parts.faces[0].LTypes, c.styles, 4);
        ASSERT_EQ(Load(parts), 1) << int{c.styles[1]} << " " << int{c.styles[3]};
        const WorldSurface& lit = world->Surfaces[0];
        EXPECT_EQ(lit.Flags & WorldSurface_HasLightmap, WorldSurface_HasLightmap);
        EXPECT_EQ(lit.StyleCount, c.count);
        EXPECT_EQ(world->BSPData->GFXFaces[0].LTypes[3], 254);
        // Removes the surfaces before the next Load() frees the record they were built from.
        Surf_WorldShutdown(world);
    }
}

TEST_F(SurfaceFile, AFaceSpanning2048UnitsFailsTheWorld) {
    kbsp_fixture::Parts parts = kbsp_fixture::SmallWorld();
    // The face now reaches u 2048, which is texel 128 and one too many. The loader has no
    // objection, so the result is 0 and not -1.
    parts.verts[1] = {2048, 0, 5};
    testsupport::EngineErrors errors;
    EXPECT_EQ(Load(parts), 0);
    EXPECT_TRUE(errors.Has("Surf_SetupSurfaces:  face 0 lightmap extents above 128 texels."));
    EXPECT_TRUE(world->Surfaces.empty());
}

TEST_F(SurfaceFile, AStoredLightmapWiderThan128TexelsFailsTheWorld) {
    kbsp_fixture::Parts parts = kbsp_fixture::SmallWorld();
    parts.faces[0].LWidth = 129;
    parts.faces[0].LHeight = 1;
    parts.lightData.assign(1 + 129 * 3, '\x40');  // the loader's own check is met
    testsupport::EngineErrors errors;
    EXPECT_EQ(Load(parts), 0);
    EXPECT_TRUE(errors.Has("Surf_SetupSurfaces:  face 0 lightmap 129 x 1 larger than 128 x 128."));
}

}  // namespace surface_test

namespace surface_test {

// The sample world as the world compiler writes it: its lightmaps are placed where the
// surfaces expect them, and every lit face can be sampled at its corners.
TEST_F(SurfaceFile, TheSampleWorldsLightmapsMatchTheirSurfaces) {
    const worldsource::Source source =
        worldsource::LoadSourceFile(testfiles::SourceDir() + "/data/worlds/test.bsp.txt");
    KBSP_Free(&world->BSP->Data);
    animfiles::Reader file(worldcompiler::CompileWorld(source));
    ASSERT_EQ(KBSP_LoadKBSPFile(file.get(), &world->BSP->Data, 1), 1);
    world->BSPData = &world->BSP->Data;
    ASSERT_EQ(Surf_WorldInit(world, 1), 1);
    const KBSP_Data& data = *world->BSPData;
    ASSERT_GT(data.NumGFXFaces, 0);
    int lit = 0;
    for (std::int32_t i = 0; i < data.NumGFXFaces; ++i) {
        const GFX_Face& face = data.GFXFaces[i];
        const WorldSurface& s = S(i);
        // Faces without extents have no origin to compare, and those with offset -1 have no stored
        // map whose size or samples could be checked.
        if (!(s.Flags & WorldSurface_HasLightmap) || face.LightOfs == -1) continue;
        ++lit;
        float minU = 1e9f, minV = 1e9f, maxU = -1e9f, maxV = -1e9f;
        for (std::int32_t k = face.FirstVert; k < face.FirstVert + face.NumVerts; ++k) {
            // Corners run parallel to the vertex index list, so k picks the corner directly, while
            // the position below has to go through the index list. The texture shift is 0 here, so
            // these coordinates are the ones the extents use.
            const WorldCorner& c = world->Corners[static_cast<std::size_t>(k)];
            minU = std::min(minU, c.U);
            maxU = std::max(maxU, c.U);
            minV = std::min(minV, c.V);
            maxV = std::max(maxV, c.V);
        }
        EXPECT_EQ(s.Lightmap.OriginU, 16 * static_cast<int>(std::floor(minU / 16))) << i;
        EXPECT_EQ(s.Lightmap.OriginV, 16 * static_cast<int>(std::floor(minV / 16))) << i;
        // Checks the compiler's stored size against the extents the engine derives: u from 44 to
        // 76 would give ceil(4.75) - 2 + 1 = 4 texels.
        EXPECT_EQ(s.Lightmap.Width, static_cast<int>(std::ceil(maxU / 16)) - s.Lightmap.OriginU / 16 + 1) << i;
        EXPECT_EQ(s.Lightmap.Height, static_cast<int>(std::ceil(maxV / 16)) - s.Lightmap.OriginV / 16 + 1) << i;
        // Looks at three style bytes only, because the fourth has been replaced by the marker 254.
        const bool hasStyle0 = face.LTypes[0] == 0 || face.LTypes[1] == 0 || face.LTypes[2] == 0;
        for (std::int32_t k = face.FirstVert; k < face.FirstVert + face.NumVerts; ++k) {
            float style0[3], style1[3];
            const kvVector3& p = data.GFXVerts[data.GFXVertIndexList[k]];
            // Corners lie on the very edge of the lightmap, where a map one texel too small or a
            // wrong origin would make the sampling fail.
            EXPECT_EQ(Light_SampleLightmapStyles(&s, &p, style0, style1), 1) << i;
            if (!hasStyle0) {
                // A face with no map for style 0 must report black for it, not the light of
                // another style.
                EXPECT_EQ(style0[0], 0.0f) << i;
            }
        }
    }
    // Guards the loop above: if no face were lit, its checks would be skipped and the test would
    // pass without testing anything.
    EXPECT_GT(lit, 0);
}

}  // namespace surface_test
