// A small test scene drawn through the render driver's own words on the real device
// (headless): lightmapped world polygons, flat and textured screen polygons, a mesh, a
// skinned model and a water surface, at 800 x 600 windowed. Used by the scene test and the benchmark.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/Driver/drv_driver.h"

namespace testsupport {

// The real driver started windowed at the mode's size (headless); the caller ends it with
// the record's Shutdown word. Null with *error set when it cannot start. The mode record
// must live while the driver runs.
DRV_Driver* StartRealDriver(DRV_ModeInfo* mode, std::string* error);
// A rectangle of the last presented frame as 0xAARRGGBB, rows top first; empty when it
// leaves the back buffer or no device runs.
std::vector<std::uint32_t> ReadFramePixels(int x, int y, int width, int height);

// The real driver started for frames whose colours reach the back buffer as given: no
// sRGB conversion, engine.emi 1, no fog end. Stop (or the destructor) shuts it down
// and puts the settings and the driver record's bone figure back.
class PlainColourDriver {
public:
    PlainColourDriver(int width, int height);
    ~PlainColourDriver();
    PlainColourDriver(const PlainColourDriver&) = delete;
    PlainColourDriver& operator=(const PlainColourDriver&) = delete;
    // Null with *error set when it cannot start.
    DRV_Driver* Start(std::string* error);
    void Stop();

private:
    std::vector<std::pair<std::string, std::string>> saved_;
    DRV_ModeInfo mode_;
    std::int32_t maxBones_ = 0;
    DRV_Driver* driver_ = nullptr;
};

class DriverScene {
public:
    static constexpr int Width = 800;
    static constexpr int Height = 600;

    // The colours the scene is built from, so that callers can compute what must show.
    static constexpr std::uint32_t WorldTexel = 0x00C08040;  // XRGB of the world texture
    static constexpr std::uint8_t LightmapLuxel = 96;        // every luxel, all three channels
    static constexpr std::uint32_t ScreenColour = 0x0040A0E0;
    static constexpr std::uint32_t ScreenTexel = 0x00FF8000;
    static constexpr std::uint8_t ScreenTint = 128;          // vertex colour of the textured quad
    // The mesh: kind-25 vertices (colour 0x7F7F7F) facing the light, textured with the
    // world texture; the light set's vector A (sun) is zero, B is the ambient light.
    static constexpr float MeshAmbient[3] = {100, 50, 25};
    static constexpr std::uint8_t MeshVertexColour = 0x7F;
    // The water, seen from straight above: a flat noise and a cube of one colour.
    static constexpr std::uint32_t NoiseTexel = 0x008080FF;
    static constexpr std::uint32_t EnvironmentTexel = 0x00204080;
    static constexpr float WaterColour[4] = {200, 100, 40, 255};
    static constexpr float WaterViewHeight = 10;
    // The skinned model: a quad of two bones that share one rotation (a quarter turn about
    // z, so the model's normal (0, 1, 0) ends up as (-1, 0, 0)) but not their translation;
    // one part with the world texture, lit vertices of colour 0x7F7F7F.
    static constexpr float SkinnedAmbient[3] = {0.5f, 0.5f, 0.5f};
    static constexpr float SkinnedSun[3] = {0.5f, 0.5f, 0.5f};
    static constexpr float SkinnedPartColour[4] = {1.0f, 0.8f, 0.6f, 1.0f};
    static constexpr float SkinnedLight[3] = {-0.6f, 0.8f, 0.0f};  // . (-1, 0, 0) = 0.6
    static constexpr float SkinnedDiffuse = 0.6f;
    static constexpr std::uint8_t SkinnedVertexColour = 0x7F;

    // Where each part lands on screen (pixel rectangles, left/top inclusive).
    struct Rect {
        int left, top, right, bottom;
    };
    static constexpr Rect WorldRect{50, 50, 350, 250};
    static constexpr Rect ScreenRect{450, 50, 750, 250};
    static constexpr Rect TexturedRect{450, 350, 750, 550};
    static constexpr Rect MeshRect{50, 350, 350, 550};
    static constexpr Rect WaterRect{350, 262, 450, 337};
    static constexpr Rect SkinnedRect{370, 360, 430, 560};
    // The fogged face: a world quad of the world texture and the lightmap around the
    // screen centre at engine depth FogDepth, without the no-fog flag.
    static constexpr Rect FogRect{380, 280, 420, 320};
    static constexpr float FogDepth = 4;

    struct Fog {
        std::uint32_t colour;  // 0xRRGGBB
        float start, end;
    };

    DriverScene() = default;
    ~DriverScene();
    DriverScene(const DriverScene&) = delete;
    DriverScene& operator=(const DriverScene&) = delete;

    // Starts the driver and makes the textures and the mesh; false with error() set.
    bool start();
    // One whole frame, BeginScene to EndScene (and so Present); false with error() set.
    bool drawFrame();
    // The two halves of drawFrame: every word from BeginScene on, then EndScene.
    bool submitFrame();
    bool endFrame();
    // One whole frame of the fogged face alone. With fog the fog word comes first; without,
    // the driver draws with the fog it was given before.
    bool drawFogFrame(const Fog* fog);
    void shutdown();

    DRV_Driver* driver() const { return driver_; }
    const std::string& error() const { return error_; }

private:
    bool fail(const std::string& what);
    DRV_THandle* makeTexture(int size, std::uint32_t flags, std::uint32_t texel);
    bool makeWaterTextures();
    bool makeSkinnedMesh();

    DRV_Driver* driver_ = nullptr;
    DRV_ModeInfo mode_{Width, Height, 60, 0, 0, 0};
    DRV_THandle* worldTexture_ = nullptr;
    DRV_THandle* lightmapHandle_ = nullptr;
    DRV_THandle* screenTexture_ = nullptr;
    DRV_THandle* environmentTexture_ = nullptr;
    void* mesh_ = nullptr;
    void* skinned_ = nullptr;  // word 63's holder, destroyed through word 64
    void (*previousSetupLightmap_)(void*, std::int32_t*) = nullptr;
    std::vector<std::uint8_t> luxels_;
    std::string error_;
};

}  // namespace testsupport
