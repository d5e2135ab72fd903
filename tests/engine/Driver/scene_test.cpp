// The test scene on the real device (headless): pixels read back from the frame match
// what the shader programs compute from the scene's colours, and the driver's screenshot
// word writes a JPEG of the frame.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/direct3ddevice.h"
#include "host/configmanager.h"
#include "platform/d3d9/d3d9.h"
#include "tests/support/driverscene.h"
#include "tests/support/logfolder.h"
#include "tests/support/tempfolder.h"

namespace {

using testsupport::DriverScene;

struct Rgb {
    double r, g, b;
};

Rgb Unit(std::uint32_t xrgb) {
    return {((xrgb >> 16) & 0xFF) / 255.0, ((xrgb >> 8) & 0xFF) / 255.0, (xrgb & 0xFF) / 255.0};
}

// The settings the expected values depend on, restored afterwards; the driver is started
// by the derived fixtures.
class SceneSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        D3D9_GpuLog();
        D3D9_ReadSettings();
        for (const char* key : {"engine.srgb", "engine.emi"}) saved_.push_back({key, Value(key)});
        Set("engine.srgb", "false");  // linear programs: colours pass unchanged
        Set("engine.emi", "1");
    }
    void TearDown() override {
        scene_.shutdown();
        for (const auto& [key, value] : saved_) Set(key, value);
    }
    static std::string Value(const std::string& key) { return *GetConfigManager()->Find(key)->GetValueText(); }
    static void Set(const std::string& key, const std::string& value) {
        GetConfigManager()->Find(key)->SetText(value);
    }

    // The pixel at the centre of a rectangle of the last presented frame.
    static std::uint32_t CentreOf(DriverScene::Rect r) {
        const std::vector<std::uint32_t> pixel =
            testsupport::ReadFramePixels((r.left + r.right) / 2, (r.top + r.bottom) / 2, 1, 1);
        EXPECT_EQ(pixel.size(), 1u);
        return pixel.size() == 1 ? pixel[0] : 0;
    }

    testfiles::GameLogFolder logs_;
    std::vector<std::pair<std::string, std::string>> saved_;
    DriverScene scene_;
};

class SceneTest : public SceneSettingsTest {
protected:
    void SetUp() override {
        SceneSettingsTest::SetUp();
        ASSERT_TRUE(scene_.start()) << scene_.error();
        ASSERT_TRUE(scene_.drawFrame()) << scene_.error();
    }
};

// The water program's result for the scene's water seen from straight above (the view
// vector is (0, 0, -1) at the centre): noise and reflection are single colours.
Rgb ExpectedWater() {
    const Rgb noiseTexel = Unit(DriverScene::NoiseTexel);
    const double nx = (noiseTexel.r * 2 - 1) * 0.15, ny = (noiseTexel.g * 2 - 1) * 0.15;
    const double nz = std::fabs(noiseTexel.b * 2 - 1) * 0.8 + 1.0 + 0.2;  // the quad's normal is (0, 0, 1)
    const double along = nz / std::sqrt(nx * nx + ny * ny + nz * nz);   // (-view) . N
    const double f = std::clamp(std::pow(std::max(1.0 - along, 0.0), 6.08) + 0.3, 0.0, 1.0);
    const Rgb env = Unit(DriverScene::EnvironmentTexel);
    const float* water = DriverScene::WaterColour;
    return {f * env.r + (1 - f) * water[0] / 255.0, f * env.g + (1 - f) * water[1] / 255.0,
            f * env.b + (1 - f) * water[2] / 255.0};
}

// The mesh program's lighting: 2 x ambient x colour + sun x colour x max(N . L, 0), with
// the sun at its floor of 0.4 (vector A is zero) and the normal along the light.
Rgb ExpectedMesh() {
    const double lin = DriverScene::MeshVertexColour / 255.0;
    const Rgb texel = Unit(DriverScene::WorldTexel);
    auto lit = [lin](float ambient) { return 2.0 * ambient / 255.0 * lin + 0.4 * lin * 1.0; };
    return {texel.r * lit(DriverScene::MeshAmbient[0]), texel.g * lit(DriverScene::MeshAmbient[1]),
            texel.b * lit(DriverScene::MeshAmbient[2])};
}

// The same program skinned: the bones turn the normal onto (-1, 0, 0), the draw's ambient
// and sun are each multiplied by the part colour, nothing is floored.
Rgb ExpectedSkinned() {
    const double lin = DriverScene::SkinnedVertexColour / 255.0;
    const Rgb texel = Unit(DriverScene::WorldTexel);
    auto lit = [lin](int c) {
        const double part = DriverScene::SkinnedPartColour[c];
        return 2.0 * DriverScene::SkinnedAmbient[c] * part * lin +
               DriverScene::SkinnedSun[c] * part * lin * DriverScene::SkinnedDiffuse;
    };
    return {texel.r * lit(0), texel.g * lit(1), texel.b * lit(2)};
}

// What each part of the scene must show, from the programs' formulas:
// world pixel: texture x vertex colour x (2 x lightmap) x emissive;
// modulate pixel (screen polygons and the mesh, white dummies where there is no texture
// or lightmap): texture x lightmap x vertex colour x emissive.
TEST_F(SceneTest, PixelsFollowTheProgramFormulas) {
    const Rgb texel = Unit(DriverScene::WorldTexel);
    const double light = 2.0 * DriverScene::LightmapLuxel / 255.0;
    const double tint = DriverScene::ScreenTint / 255.0;
    const Rgb screenTexel = Unit(DriverScene::ScreenTexel);
    const Rgb flat = Unit(DriverScene::ScreenColour);
    struct Case {
        const char* part;
        DriverScene::Rect rect;
        Rgb expected;
    } cases[] = {
        {"world polygon", DriverScene::WorldRect, {texel.r * light, texel.g * light, texel.b * light}},
        {"flat screen polygon", DriverScene::ScreenRect, flat},
        {"textured screen polygon", DriverScene::TexturedRect,
         {screenTexel.r * tint, screenTexel.g * tint, screenTexel.b * tint}},
        {"mesh", DriverScene::MeshRect, ExpectedMesh()},
        {"skinned mesh", DriverScene::SkinnedRect, ExpectedSkinned()},
        {"water", DriverScene::WaterRect, ExpectedWater()},
    };
    constexpr double kTolerance = 2.0;  // 8-bit rounding of texels, colours and the target
    for (const Case& c : cases) {
        const std::uint32_t got = CentreOf(c.rect);
        const double expected[3] = {c.expected.r * 255.0, c.expected.g * 255.0, c.expected.b * 255.0};
        const int channels[3] = {int((got >> 16) & 0xFF), int((got >> 8) & 0xFF), int(got & 0xFF)};
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(channels[i], expected[i], kTolerance)
                << c.part << " channel " << "RGB"[i] << " (pixel " << std::hex << got << ")";
    }
}

// Outside every part the frame keeps the clear colour: the fog colour, black here.
TEST_F(SceneTest, UncoveredPixelsKeepTheClearColour) {
    const std::uint32_t corner = CentreOf({0, 0, 10, 10});
    EXPECT_EQ(corner & 0xFFFFFF, 0u) << std::hex << corner;
}

TEST_F(SceneTest, ScreenShotWritesAJpegOfTheFrame) {
    testfiles::TempFolder folder;
    std::filesystem::create_directories(folder / "shots");
    testfiles::WorkingFolder inside(folder.path());
    ASSERT_EQ(scene_.driver()->ScreenShot(".\\shots\\scene.jpg"), 1);

    // The name is the engine's, with its backslashes; the file lands under shots/.
    const std::filesystem::path written = folder / "shots" / "scene.jpg";
    ASSERT_TRUE(std::filesystem::exists(written));
    int width = 0, height = 0, channels = 0;
    unsigned char* pixels = stbi_load(written.string().c_str(), &width, &height, &channels, 3);
    ASSERT_NE(pixels, nullptr) << stbi_failure_reason();
    EXPECT_EQ(width, DriverScene::Width);
    EXPECT_EQ(height, DriverScene::Height);
    // JPEG is lossy: the flat quad's centre comes back near its colour.
    const auto r = DriverScene::ScreenRect;
    const unsigned char* p = pixels + 3 * (std::size_t((r.top + r.bottom) / 2) * width + (r.left + r.right) / 2);
    const Rgb flat = Unit(DriverScene::ScreenColour);
    EXPECT_NEAR(p[0], flat.r * 255, 12);
    EXPECT_NEAR(p[1], flat.g * 255, 12);
    EXPECT_NEAR(p[2], flat.b * 255, 12);
    stbi_image_free(pixels);
}

// --- fog on world faces

// What the world programs compute for the fogged face: the face's colour (texture x twice
// the lightmap) mixed with the fog colour by the linear fog factor of its distance.
// The face is centred on the screen and its corners lie at one distance, so the factor is
// the same everywhere on it.
Rgb ExpectedFoggedFace(const DriverScene::Fog& fog) {
    const auto r = DriverScene::FogRect;
    const double x = 2.0 * r.left / DriverScene::Width - 1, y = 1 - 2.0 * r.top / DriverScene::Height;
    const double z = (DriverScene::FogDepth - 2) / DriverScene::FogDepth;
    const double distance = std::sqrt(x * x + y * y + z * z + 1);  // the camera matrix is the identity
    const double f = std::clamp((fog.end - distance) / (fog.end - fog.start), 0.0, 1.0);
    const Rgb texel = Unit(DriverScene::WorldTexel);
    const double light = 2.0 * DriverScene::LightmapLuxel / 255.0;
    const Rgb colour = Unit(fog.colour);
    auto mix = [f](double fogged, double face) { return fogged * (1 - f) + face * f; };
    return {mix(colour.r, texel.r * light), mix(colour.g, texel.g * light), mix(colour.b, texel.b * light)};
}

void ExpectColour(std::uint32_t got, Rgb expected, const char* what) {
    constexpr double kTolerance = 3.0;  // 8-bit rounding of texels, colours, fog and the target
    const double want[3] = {expected.r * 255.0, expected.g * 255.0, expected.b * 255.0};
    const int channels[3] = {int((got >> 16) & 0xFF), int((got >> 8) & 0xFF), int(got & 0xFF)};
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(channels[i], want[i], kTolerance) << what << " channel " << "RGB"[i] << " (pixel " << std::hex
                                                      << got << ")";
}

class SceneFogTest : public SceneSettingsTest {
protected:
    void SetUp() override {
        SceneSettingsTest::SetUp();
        ASSERT_TRUE(scene_.start()) << scene_.error();
    }
    // Half fogged at the face's distance; the fog colour is far from the face's own.
    const DriverScene::Fog fog_{0x2060A0, 0.1f, 2.1f};
};

TEST_F(SceneFogTest, FoggedFaceOfTheFirstFrameBlendsWithTheFogColour) {
    ASSERT_TRUE(scene_.drawFogFrame(&fog_)) << scene_.error();
    ExpectColour(CentreOf(DriverScene::FogRect), ExpectedFoggedFace(fog_), "fogged face");
}

// After a reset the device has lost the state it was given; the driver's stored fog range
// is what the next frame draws with, without a new fog word.
TEST_F(SceneFogTest, FoggedFaceAfterADeviceResetStillBlends) {
    ASSERT_TRUE(scene_.drawFogFrame(&fog_)) << scene_.error();
    IDirect3DDevice9* device = Direct3DDevice_Current()->device;
    platform::d3d9::testing::MakeDeviceLost(device);
    EXPECT_FALSE(scene_.drawFogFrame(nullptr));  // lost: no frame
    platform::d3d9::testing::MakeDeviceResettable(device);
    ASSERT_TRUE(scene_.drawFogFrame(nullptr)) << scene_.error();  // begins with the reset

    ExpectColour(CentreOf(DriverScene::FogRect), ExpectedFoggedFace(fog_), "fogged face after the reset");
    // The clear colour is the fog colour, as before the reset.
    const std::uint32_t corner = CentreOf({0, 0, 10, 10});
    EXPECT_EQ(corner & 0xFFFFFF, fog_.colour) << std::hex << corner;
}

}  // namespace
