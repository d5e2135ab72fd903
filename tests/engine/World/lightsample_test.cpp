// Sampling a face's static lightmaps at a point: the light at a point for actors and the
// raw style colours for the vertex-light buffer.
#include "engine/World/light.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/World/kbsp.h"
#include "engine/World/world.h"

namespace lightsample_test {

constexpr std::uint8_t None = 255;
constexpr std::int32_t Offset = 5;  // where the face's lightmaps start in the light data

// Map m, texel t, channel c holds 20 + 50 m + 5 t + c.
std::uint8_t Texel(int map, int texel, int channel) { return static_cast<std::uint8_t>(20 + 50 * map + 5 * texel + channel); }

// One face with a 3 x 2 lightmap of styles 0 and 1 whose minimum is (32, -16); texture
// axes x and y with shifts (8, -4).
class LightSample : public ::testing::Test {
public:
    void SetUp() override {
        tex = {};
        tex.Vecs[0] = {1, 0, 0};
        tex.Vecs[1] = {0, 1, 0};
        tex.Shift[0] = 8.0f;
        tex.Shift[1] = -4.0f;
        face = {};
        face.LightOfs = Offset;
        face.LWidth = 3;
        face.LHeight = 2;
        std::memset(face.LTypes, None, sizeof face.LTypes);
        face.LTypes[0] = 0;
        face.LTypes[1] = 1;
        face.LTypes[3] = 254;
        light.assign(Offset + 1 + 2 * 18, 0xEE);
        for (int m = 0; m < 2; ++m)
            for (int t = 0; t < 6; ++t)
                for (int c = 0; c < 3; ++c) light[static_cast<std::size_t>(Offset + 1 + m * 18 + t * 3 + c)] = Texel(m, t, c);
        data = {};
        data.GFXFaces = &face;
        data.NumGFXFaces = 1;
        data.GFXTexInfo = &tex;
        data.NumGFXTexInfo = 1;
        data.GFXLightData = light.data();
        data.NumGFXLightData = static_cast<std::int32_t>(light.size());
        surface = {};
        surface.Flags = WorldSurface_HasLightmap | WorldSurface_HasStyles;
        surface.Lightmap.Width = 3;
        surface.Lightmap.Height = 2;
        surface.Lightmap.OriginU = 32;
        surface.Lightmap.OriginV = -16;
        surface.Lightmap.FaceIndex = 0;
        surface.TexInfo = 0;
        lights = {};
        lights.StyleIntensity[0] = 246;
        lights.StyleIntensity[1] = 123;
        world.Lights = &lights;
        Light_SetKBSP(&data);
        Light_SetWorld(&world);
    }
    void TearDown() override {
        Light_SetKBSP(nullptr);
        Light_SetWorld(nullptr);
    }
    // Light_SampleLightmap at the point where the lightmap coordinates are (s, t).
    std::int32_t Sample(float s, float t, float* colour) const {
        const kvVector3 point{s + 32.0f, t - 16.0f, 99.0f};
        return Light_SampleLightmap(&surface, &point, colour);
    }
    // Light_SampleLightmapStyles where the shifted coordinates are (s, t).
    std::int32_t Styles(float s, float t, float* style0, float* style1) const {
        const kvVector3 point{s + 32.0f - 8.0f, t - 16.0f + 4.0f, -5.0f};
        return Light_SampleLightmapStyles(&surface, &point, style0, style1);
    }
    static float Mixed(int texel, int channel, int map0 = 0, int map1 = 1) {
        return 123.0f / 255.0f * Texel(map1, texel, channel) + 246.0f / 255.0f * Texel(map0, texel, channel);
    }

    GFX_TexInfo tex{};
    GFX_Face face{};
    std::vector<std::uint8_t> light;
    KBSP_Data data{};
    WorldSurface surface{};
    kvWorld_Lights lights{};
    kvWorld world{};
};

TEST_F(LightSample, ThePointsTexelMixesStylesZeroAndOneByTheirIntensities) {
    struct Case {
        float s, t;
        int texel;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0},
        {20.0f, 17.0f, 4},
        {47.9f, 31.9f, 5},
        {48.0f, 32.0f, 5},  // the far edges are still on the lightmap
        {40.0f, 3.0f, 2},
    };
    for (const Case& c : cases) {
        float colour[3] = {-1, -1, -1};
        ASSERT_EQ(Sample(c.s, c.t, colour), 1) << c.s << ", " << c.t;
        for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(colour[ch], Mixed(c.texel, ch), 1e-3) << c.s << ", " << c.t;
    }
}

TEST_F(LightSample, PointsOffTheLightmapHaveNoLight) {
    const float cases[][2] = {{-0.1f, 5.0f}, {5.0f, -0.1f}, {48.1f, 5.0f}, {5.0f, 32.1f}, {-1000.0f, -1000.0f}};
    for (const auto& c : cases) {
        float colour[3] = {-1, -1, -1};
        EXPECT_EQ(Sample(c[0], c[1], colour), 0) << c[0] << ", " << c[1];
    }
}

TEST_F(LightSample, AStyleTheFaceLacksAddsNothing) {
    face.LTypes[0] = 5;  // style 0 now comes from the second map, style 1 is missing
    face.LTypes[1] = 0;
    float colour[3];
    ASSERT_EQ(Sample(20.0f, 17.0f, colour), 1);
    for (int ch = 0; ch < 3; ++ch) EXPECT_NEAR(colour[ch], 246.0f / 255.0f * Texel(1, 4, ch), 1e-3);
}

TEST_F(LightSample, FacesWithoutLightHaveNoSample) {
    float colour[3];
    float a[3], b[3];
    struct Case {
        const char* name;
        void (*spoil)(LightSample&);
    };
    const Case cases[] = {
        {"no extents", [](LightSample& t) { t.surface.Flags = WorldSurface_HasStyles; }},
        {"no lightmap", [](LightSample& t) { t.face.LightOfs = -1; }},
        {"no light data", [](LightSample& t) { t.data.NumGFXLightData = 0; }},
        {"a face outside the data", [](LightSample& t) { t.surface.Lightmap.FaceIndex = 1; }},
        {"a texture info outside the data", [](LightSample& t) { t.surface.TexInfo = -1; }},
        {"maps past the end of the data", [](LightSample& t) { t.data.NumGFXLightData = Offset + 1 + 18 + 12; }},
        {"no BSP data selected", [](LightSample&) { Light_SetKBSP(nullptr); }},
    };
    for (const Case& c : cases) {
        SetUp();
        c.spoil(*this);
        EXPECT_EQ(Sample(20.0f, 17.0f, colour), 0) << c.name;
        EXPECT_EQ(Styles(20.0f, 17.0f, a, b), 0) << c.name;
    }
    // The light at a point needs the world's style intensities.
    SetUp();
    Light_SetWorld(nullptr);
    EXPECT_EQ(Sample(20.0f, 17.0f, colour), 0);
    EXPECT_EQ(Styles(20.0f, 17.0f, a, b), 1);
}

TEST_F(LightSample, StyleColoursAreTheRawTexelsWithTheShiftsAndLimitedToTheLightmap) {
    struct Case {
        float s, t;
        int texel;
    };
    const Case cases[] = {
        {20.0f, 17.0f, 4},
        {-500.0f, -500.0f, 0},
        {500.0f, 500.0f, 5},
        {47.9f, 0.0f, 2},
        {500.0f, -3.0f, 2},
        {-3.0f, 16.0f, 3},
    };
    for (const Case& c : cases) {
        float style0[3] = {-1, -1, -1}, style1[3] = {-1, -1, -1};
        ASSERT_EQ(Styles(c.s, c.t, style0, style1), 1) << c.s << ", " << c.t;
        for (int ch = 0; ch < 3; ++ch) {
            EXPECT_EQ(style0[ch], Texel(0, c.texel, ch)) << c.s << ", " << c.t;
            EXPECT_EQ(style1[ch], Texel(1, c.texel, ch)) << c.s << ", " << c.t;
        }
    }
    // Only the style colours include the shifts (8, -4): the same point lands on different texels.
    float style0[3], style1[3], colour[3];
    const kvVector3 point{52.0f, 1.0f, 0.0f};  // unshifted (20, 17), shifted (28, 13)
    ASSERT_EQ(Light_SampleLightmapStyles(&surface, &point, style0, style1), 1);
    EXPECT_EQ(style0[0], Texel(0, 1, 0));
    ASSERT_EQ(Light_SampleLightmap(&surface, &point, colour), 1);
    EXPECT_NEAR(colour[0], Mixed(4, 0), 1e-3);
}

TEST_F(LightSample, AMissingStyleIsBlack) {
    face.LTypes[0] = 1;  // style 1 only, from the first map
    face.LTypes[1] = None;
    float style0[3] = {-1, -1, -1}, style1[3];
    ASSERT_EQ(Styles(20.0f, 17.0f, style0, style1), 1);
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_EQ(style0[ch], 0.0f);
        EXPECT_EQ(style1[ch], Texel(0, 4, ch));
    }
}

}  // namespace lightsample_test
