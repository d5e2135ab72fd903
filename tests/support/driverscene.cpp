/*
 * Drives the real render driver for tests in two ways: one class only starts it with plain colour
 * settings and later undoes them, the other also builds and draws a fixed scene. Both go through
 * one start routine that asks the hook for the driver record, picks an adapter and initialises it.
 * The scene makes its textures, meshes and water inputs once, then submits them frame by frame:
 * lightmapped world quad, mesh, skinned quad, water, and 2D quads on top. Driver settings and the
 * lightmap hook are shared state outside these classes, so they are saved before the start and put
 * back after the shutdown.
 */
#include "tests/support/driverscene.h"

#include <cstdio>
#include <cstring>

#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/d3d9mesh.h"
#include "engine/Driver/d3d9skinned.h"
#include "engine/Driver/d3d9texture.h"
#include "engine/Driver/direct3ddevice.h"
#include "engine/Driver/driverng.h"
#include "engine/Engine/engine.h"
#include "host/configmanager.h"
#include "platform/d3d9/d3d9.h"

namespace testsupport {

namespace {

// The engine's 10-float vertex of world and screen polygons.
struct EngineVertex {
    // The colour channels run from 0 to 255, not 0 to 1, and spare is filled with 0 throughout.
    float x, y, z, u, v, r, g, b, a, spare;
};

// The mesh items of kind 25: position, normal, texture coordinates.
struct MeshItem {
    // FillVertexBuffer gets these as a raw array along with the kind number, so the order and size
    // of the fields must stay as kind 25 has them.
    float x, y, z, nx, ny, nz, u, v;
};

// Passed with the world quad, the mesh and the skinned quad of the normal frame; drawFogFrame
// passes 0 instead, which lets the fog act.
constexpr std::uint32_t kNoFog = 0x200;
// Edge of the square lightmap. The handle's size, the luxel buffer and both lightmap records use
// it and must agree.
constexpr std::int32_t kLuxels = 4;

// Keeps the first name that is not empty and ignores later ones, since it returns 1 each time and
// so may be called again. A null name counts as empty, which StartRealDriver then reports as no
// adapter.
std::int32_t FirstSubDriver(std::int32_t, const char* name, void* user) {
    auto* out = static_cast<std::string*>(user);
    if (out->empty()) *out = name != nullptr ? name : "";
    return 1;
}

// The engine's lightmap builder stands in word 39; the scene's luxels are fixed, so it
// only asks for them to be uploaded.
void SceneSetupLightmap(void*, std::int32_t* rebuilt) {
    if (rebuilt != nullptr) *rebuilt = 1;
}

// Picks one byte of a packed colour and keeps its 0 to 255 scale: 0x0040A0E0 with shift 16 gives
// 64.
float Channel(std::uint32_t colour, int shift) { return float((colour >> shift) & 0xFF); }

}  // namespace

PlainColourDriver::PlainColourDriver(int width, int height) : mode_{width, height, 60, 0, 0, 0} {}

// Stop does nothing on a second call, so an earlier explicit Stop does no harm here.
PlainColourDriver::~PlainColourDriver() { Stop(); }

DRV_Driver* PlainColourDriver::Start(std::string* error) {
    D3D9_GpuLog();
    D3D9_ReadSettings();
    // The old texts have to be read before the two SetText calls below, or Stop would put the
    // test's own values back.
    for (const char* key : {"engine.srgb", "engine.emi"})
        saved_.emplace_back(key, *GetConfigManager()->Find(key)->GetValueText());
    GetConfigManager()->Find("engine.srgb")->SetText("false");
    GetConfigManager()->Find("engine.emi")->SetText("1");
    kvEngine_SetCurrentFogEnd(-1.0f);
    // The device start writes its own figure into the record; later tests would see it as found.
    maxBones_ = D3D9Driver.MaxBones;
    driver_ = StartRealDriver(&mode_, error);
    return driver_;
}

// Start fills saved_ before it tries the driver, so after a failed start driver_ is null but the
// settings are still restored. An empty saved_ means there is nothing to undo.
void PlainColourDriver::Stop() {
    if (driver_) driver_->Shutdown();
    driver_ = nullptr;
    if (saved_.empty()) return;
    D3D9Driver.MaxBones = maxBones_;
    kvEngine_SetCurrentFogEnd(-1.0f);
    for (const auto& [key, value] : saved_) GetConfigManager()->Find(key)->SetText(value);
    saved_.clear();
}

// Runs hook, adapter search and DrvInit in that order, since each needs the result of the one
// before. A failure at any step returns null with its own message.
DRV_Driver* StartRealDriver(DRV_ModeInfo* mode, std::string* error) {
    // Callers may pass a null error pointer; the message is then dropped and null is still
    // returned.
    auto fail = [error](const std::string& what) -> DRV_Driver* {
        if (error != nullptr) *error = what;
        return nullptr;
    };
    DRV_Driver* driver = nullptr;
    if (DriverHook(&driver) == 0 || driver == nullptr) return fail("the driver did not answer its hook");
    std::string subDriver;
    if (driver->EnumSubDrivers(FirstSubDriver, &subDriver) == 0 || subDriver.empty())
        return fail("the driver found no adapter");
    // Value initialisation leaves the fields not set below at zero.
    DRV_InitInfo info{};
    std::snprintf(info.AppName, sizeof info.AppName, "%s", "scene");
    std::snprintf(info.DriverName, sizeof info.DriverName, "%s", subDriver.c_str());
    info.Mode = mode;
    // Any non-null handle will do headless; the screenshot then saves the whole surface.
    info.Window = reinterpret_cast<void*>(std::uintptr_t{0x5CE7E});
    if (driver->DrvInit(&info) == 0) return fail("DrvInit failed on " + subDriver);
    return driver;
}

std::vector<std::uint32_t> ReadFramePixels(int x, int y, int width, int height) {
    std::vector<std::uint32_t> pixels;
    Direct3DDevice* device = Direct3DDevice_Current();
    // An empty vector is the one sign of failure, so pixels is cleared even if the read had
    // already put something in it.
    if (device == nullptr || device->device == nullptr ||
        !platform::d3d9::testing::ReadBackBufferPixels(device->device, x, y, width, height, pixels))
        pixels.clear();
    return pixels;
}

DriverScene::~DriverScene() { shutdown(); }

bool DriverScene::fail(const std::string& what) {
    error_ = what;
    return false;
}

// Makes a square texture of one colour. The caller owns the handle; null means that nothing was
// left behind, because a handle that cannot be locked is destroyed here.
DRV_THandle* DriverScene::makeTexture(int size, std::uint32_t flags, std::uint32_t texel) {
    DRV_PixelFormat format{kvPixelFormat_XRGB32, flags};
    DRV_THandle* handle = driver_->THandle_Create(size, size, 1, &format);
    if (handle == nullptr) return nullptr;
    DRV_THandleInfo info{};
    void* bits = nullptr;
    if (driver_->THandle_GetInfo(handle, 0, &info) == 0 || driver_->THandle_Lock(handle, 0, &bits) == 0 ||
        bits == nullptr) {
        driver_->THandle_Destroy(handle);
        return nullptr;
    }
    // The stride is in pixels of 4 bytes.
    const int stride = info.Stride > 0 ? info.Stride : size;
    // Rows are stepped by stride, not size. With size 8 and a stride of 16, row 1 starts at pixel
    // 16 and the 8 pixels after each row stay untouched.
    for (int y = 0; y < size; ++y) {
        auto* row = static_cast<std::uint32_t*>(bits) + std::ptrdiff_t(y) * stride;
        // The texel constants carry no alpha, so it is forced to opaque: 0x00C08040 is stored as
        // 0xFFC08040.
        for (int x = 0; x < size; ++x) row[x] = 0xFF000000u | texel;
    }
    driver_->THandle_UnLock(handle, 0);
    return handle;
}

bool DriverScene::start() {
    DRV_Driver* record = nullptr;
    if (DriverHook(&record) == 0 || record == nullptr) return fail("the driver did not answer its hook");
    // Kept so that the record can be given back as it was found. StartRealDriver asks the hook
    // again, so this relies on both calls yielding the same record.
    previousSetupLightmap_ = record->SetupLightmap;
    record->SetupLightmap = SceneSetupLightmap;  // as the engine does before DrvInit
    std::string error;
    driver_ = StartRealDriver(&mode_, &error);
    if (driver_ == nullptr) {
        // shutdown() returns at once while driver_ is null, so the hook has to be put back here.
        record->SetupLightmap = previousSetupLightmap_;
        return fail(error);
    }

    worldTexture_ = makeTexture(16, DRV_PF_3D, WorldTexel);
    screenTexture_ = makeTexture(8, DRV_PF_2D, ScreenTexel);
    // The lightmap's cell is filled from the luxels when the world polygon is drawn.
    DRV_PixelFormat lightmapFormat{kvPixelFormat_XRGB32, DRV_PF_LIGHTMAP};
    lightmapHandle_ = driver_->THandle_Create(kLuxels, kLuxels, 1, &lightmapFormat);
    // From here on a failure leaves driver_ set, and shutdown() releases whatever was made up to
    // that point.
    if (!worldTexture_ || !screenTexture_ || !lightmapHandle_) return fail("a texture could not be made");
    // 4 x 4 luxels of three bytes, 48 in all. The buffer is a member because each frame's lightmap
    // record points into it.
    luxels_.assign(std::size_t(kLuxels) * kLuxels * 3, LightmapLuxel);

    const std::uint16_t description[2] = {4, 0};
    mesh_ = driver_->CreateVertexBuffer(description, 0);
    if (mesh_ == nullptr) return fail("CreateVertexBuffer failed");
    // A quad in clip space, lower left of the screen.
    const float left = 2.0f * MeshRect.left / Width - 1, right = 2.0f * MeshRect.right / Width - 1;
    // Pixel y grows downwards and clip y upwards, hence the 1 minus. MeshRect's top of 350 becomes
    // 1 - 700 / 600 = -0.167, and its left of 50 becomes 100 / 800 - 1 = -0.875.
    const float top = 1 - 2.0f * MeshRect.top / Height, bottom = 1 - 2.0f * MeshRect.bottom / Height;
    // Corners run from top left to top right, bottom right and bottom left; the indices 0, 1, 2
    // and 0, 2, 3 in submitFrame depend on that order.
    const MeshItem items[4] = {
        {left, top, 0.5f, 0, 1, 0, 0, 0},
        {right, top, 0.5f, 0, 1, 0, 1, 0},
        {right, bottom, 0.5f, 0, 1, 0, 1, 1},
        {left, bottom, 0.5f, 0, 1, 0, 0, 1},
    };
    if (driver_->FillVertexBuffer(mesh_, items, 25) == 0) return fail("FillVertexBuffer failed");
    return makeSkinnedMesh() && makeWaterTextures();
}

// Vertices 0 and 3 (the left edge) hang on bone 0, 1 and 2 on bone 1. Each bone turns
// its vertices a quarter about z, (x, y, z) -> (-y, x, z), and moves them by its own
// translation, so the quad only lands on its rectangle when every vertex takes its bone.
bool DriverScene::makeSkinnedMesh() {
    skinned_ = driver_->SkinnedMesh_Create(0);
    if (skinned_ == nullptr) return fail("SkinnedMesh_Create failed");
    // The counts have to cover what is set below: 4 vertices, 6 indices and 2 bones.
    if (driver_->SkinnedMesh_Alloc(skinned_, 4, 6, 0, 2, 1) == 0) return fail("SkinnedMesh_Alloc failed");

    const float left = 2.0f * SkinnedRect.left / Width - 1, right = 2.0f * SkinnedRect.right / Width - 1;
    const float top = 1 - 2.0f * SkinnedRect.top / Height, bottom = 1 - 2.0f * SkinnedRect.bottom / Height;
    // The two translations differ on purpose of the test: a vertex moved by the wrong bone lands
    // visibly off the rectangle.
    const float translation[2][2] = {{-0.25f, 0.1f}, {0.3f, -0.2f}};
    float bones[2 * 16] = {};
    for (int b = 0; b < 2; ++b) {
        float* m = bones + b * 16;  // row-major, applied to the position as a row vector
        m[1] = 1;                   // x -> y
        m[4] = -1;                  // y -> -x
        m[10] = 1;
        m[12] = translation[b][0];
        m[13] = translation[b][1];
        m[15] = 1;
    }
    // The model-space point that bone b carries to (x, y) on the screen.
    auto vertex = [&](float x, float y, int b, float u, float v) {
        SHADER_SkinnedMeshVertex out{};
        // This is the bone's transform undone. For the top left corner (-0.075, -0.2) on bone 0 it
        // gives (-0.3, -0.175); the quarter turn makes that (0.175, -0.3), and adding (-0.25, 0.1)
        // returns the corner.
        out.x = y - translation[b][1];
        out.y = translation[b][0] - x;
        out.z = 0.5f;
        // Stored as four times the bone number, so bone 1 is written as 4, while boneCount and
        // SkinnedMesh_SetBones count whole bones.
        out.blendIndices[0] = std::uint8_t(4 * b);
        out.ny = 1;
        // The multiplication copies the byte into all three channels: 0x7F becomes 0x7F7F7F, and
        // with alpha 0xFF7F7F7F.
        out.colour = 0xFF000000u | std::uint32_t(SkinnedVertexColour) * 0x010101u;
        out.u0 = u;
        out.v0 = v;
        return out;
    };
    const SHADER_SkinnedMeshVertex vertices[4] = {
        vertex(left, top, 0, 0, 0),
        vertex(right, top, 1, 1, 0),
        vertex(right, bottom, 1, 1, 1),
        vertex(left, bottom, 0, 0, 1),
    };
    if (driver_->SkinnedMesh_SetVertices(skinned_, 4, vertices) == 0) return fail("SkinnedMesh_SetVertices failed");
    const std::uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    // One section covers the whole quad; the fields left at zero make it start at the beginning of
    // the buffers.
    SkinnedMeshSection section{};
    section.indexCount = 6;
    section.boneCount = 2;
    section.subBatchCount = 1;
    if (driver_->SkinnedMesh_SetIndices(skinned_, 6, indices, 0, nullptr, 1, &section, nullptr) == 0)
        return fail("SkinnedMesh_SetIndices failed");
    driver_->SkinnedMesh_SetBones(skinned_, 0, 2, bones);
    // The part borrows worldTexture_, which the scene still owns; shutdown() destroys the skinned
    // mesh before that texture.
    SkinnedMeshPart part{worldTexture_, nullptr, {}};
    for (int i = 0; i < 4; ++i) part.colour[i] = SkinnedPartColour[i];
    driver_->SkinnedMesh_SetParts(skinned_, 0, 1, &part);
    return true;
}

// The noise volume comes as a DDS file (4 x 4 x 4, A8R8G8B8) through LoadShaderTextures;
// the environment cube is then filled from six faces of one colour.
bool DriverScene::makeWaterTextures() {
    constexpr std::uint32_t edge = 4;
    // 4 bytes of magic and 124 of header, then 4 x 4 x 4 texels of 4 bytes: 128 + 256 = 384 bytes.
    std::vector<std::uint8_t> dds(128 + edge * edge * edge * 4, 0);
    // Writes the lowest byte first, as DDS requires, whatever the host's byte order. The magic
    // 0x20534444 thus comes out as 'D', 'D', 'S', space.
    auto put = [&dds](std::size_t at, std::uint32_t value) {
        for (int i = 0; i < 4; ++i) dds[at + i] = std::uint8_t(value >> (8 * i));
    };
    put(0, 0x20534444);                           // "DDS "
    put(4, 124);                                  // header size
    put(8, 0x1 | 0x2 | 0x4 | 0x1000 | 0x800000);  // caps, height, width, pixel format, depth
    put(12, edge);
    put(16, edge);
    put(20, edge * 4);                            // pitch
    put(24, edge);                                // depth
    put(76, 32);                                  // pixel format size
    put(80, 0x41);                                // RGB with alpha
    put(88, 32);
    put(92, 0x00FF0000);
    put(96, 0x0000FF00);
    put(100, 0x000000FF);
    put(104, 0xFF000000);
    put(108, 0x1000 | 0x8);                       // texture, complex
    put(112, 0x200000);                           // volume
    for (std::size_t at = 128; at < dds.size(); at += 4) put(at, 0xFF000000u | NoiseTexel);
    if (driver_->LoadShaderTextures(255, dds.data(), std::int32_t(dds.size())) == 0)
        return fail("LoadShaderTextures failed");

    environmentTexture_ = makeTexture(8, DRV_PF_2D, EnvironmentTexel);
    if (!environmentTexture_) return fail("the environment face could not be made");
    // One handle stands for all six faces, so neither face order nor view direction can change the
    // reflected colour.
    DRV_THandle* faces[6] = {environmentTexture_, environmentTexture_, environmentTexture_,
                             environmentTexture_, environmentTexture_, environmentTexture_};
    if (driver_->RenderEnvironment(faces) == 0) return fail("RenderEnvironment failed");
    return true;
}

// When submitFrame fails, endFrame is not run, so error() keeps the first message.
bool DriverScene::drawFrame() { return submitFrame() && endFrame(); }

bool DriverScene::endFrame() {
    if (driver_ == nullptr) return fail("the driver is not started");
    if (driver_->EndScene() == 0) return fail("EndScene failed");
    return true;
}

// The order matters: the world comes first and the 2D quads last, so that they lie over everything
// else.
bool DriverScene::submitFrame() {
    if (driver_ == nullptr) return fail("the driver is not started");
    if (!driver_->BeginScene(0, 0, 0)) return fail("BeginScene failed");

    // World: one lightmapped quad, texture coordinates 0..16 over the 16-texel texture
    // and over the lightmap's luxels (16 texture units a luxel).
    driver_->BeginWorld();
    // The record lives only for this call, but Luxels points at the member buffer that start()
    // filled; submitFrame therefore needs a successful start().
    D3D9_LightmapRecord lightmap{.Width = kLuxels, .Height = kLuxels, .OriginU = 0, .OriginV = 0, .Luxels = luxels_.data(), .Second = nullptr, .RenderWord = 0, .FaceIndex = 0, .Handle = lightmapHandle_};
    const float mapping[4] = {0.0f, 0.0f, 1.0f, 1.0f};  // offset u, v; scale u, v
    const Rect w = WorldRect;
    const EngineVertex world[4] = {
        {float(w.left), float(w.top), 4, 0, 0, 255, 255, 255, 255, 0},
        {float(w.right), float(w.top), 4, 16, 0, 255, 255, 255, 255, 0},
        {float(w.right), float(w.bottom), 4, 16, 16, 255, 255, 255, 255, 0},
        {float(w.left), float(w.bottom), 4, 0, 16, 255, 255, 255, 255, 0},
    };
    if (driver_->RenderWorldPoly(world, 4, worldTexture_, mapping, &lightmap, kNoFog) == 0)
        return fail("RenderWorldPoly failed");
    driver_->EndWorld();

    // A mesh and the water, through their own words.
    {
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The mesh vertices are already in clip space, so both matrices are set to identity to leave
    // them where start() put them.
    driver_->SetMatrix(identity, 1);
    driver_->SetMatrix(identity, 2);
    const D3D9_LightEntry entry{worldTexture_, 1};
    D3D9_LightSetRecord lights{};
    for (int i = 0; i < 3; ++i) lights.B[i] = MeshAmbient[i];
    lights.EntryCount = 1;
    // entry is a local that lights points to, so it has to stay in scope until the mesh has been
    // drawn.
    lights.Entries = &entry;
    driver_->SetLights(&lights);
    const std::uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    if (driver_->DrawVertexBuffer(mesh_, indices, 6, kNoFog) == 0) return fail("DrawVertexBuffer failed");
    SkinnedMeshDraw skinned{kNoFog, {}, {}, {SkinnedLight[0], SkinnedLight[1], SkinnedLight[2]}};
    for (int i = 0; i < 3; ++i) {
        skinned.ambient[i] = SkinnedAmbient[i];
        skinned.sun[i] = SkinnedSun[i];
    }
    skinned.ambient[3] = skinned.sun[3] = 1;
    if (driver_->SkinnedMesh_Render(skinned_, &skinned) == 0) return fail("SkinnedMesh_Render failed");
    // The quad is -1 ... 1, scaled by half the two sizes: the water rectangle in clip space.
    const float sizeU = 2.0f * float(WaterRect.right - WaterRect.left) / Width;
    const float sizeV = 2.0f * float(WaterRect.bottom - WaterRect.top) / Height;
    const D3D9_WaterRecord water{0, WaterViewHeight, 0, sizeU, sizeV, WaterColour[0], WaterColour[1], WaterColour[2],
                                 WaterColour[3], 1, 0, 0};
    if (driver_->RenderWater(&water) == 0) return fail("RenderWater failed");

    }
    // 2D: a flat quad and a tinted textured quad, drawn at depth 0 over everything.
    auto quad = [](Rect r, std::uint32_t colour, float alpha) {
        const float cr = Channel(colour, 16), cg = Channel(colour, 8), cb = Channel(colour, 0);
        return std::vector<EngineVertex>{
            {float(r.left), float(r.top), 1, 0, 0, cr, cg, cb, alpha, 0},
            {float(r.right), float(r.top), 1, 1, 0, cr, cg, cb, alpha, 0},
            {float(r.right), float(r.bottom), 1, 1, 1, cr, cg, cb, alpha, 0},
            {float(r.left), float(r.bottom), 1, 0, 1, cr, cg, cb, alpha, 0},
        };
    };
    const auto flat = quad(ScreenRect, ScreenColour, 255);
    // 128 becomes 0x808080, which quad() splits back into three equal channels of 128.
    const std::uint32_t tint = std::uint32_t(ScreenTint) * 0x010101u;
    const auto textured = quad(TexturedRect, tint, 255);
    if (driver_->RenderScreenPoly(flat.data(), nullptr, 4, 0x40000) == 0 ||
        driver_->RenderScreenTexturePoly(textured.data(), nullptr, 4, screenTexture_, 0x40000) == 0)
        return fail("a screen polygon failed");
    auto* system = static_cast<Kv::DriverNG::System*>(driver_->System);
    if (system == nullptr) return fail("the driver has no system object");
    // Whatever the polygon cache still holds goes out here, so that it belongs to the submitting
    // half of the frame and not to endFrame.
    system->flushPolyCache();
    return true;
}

bool DriverScene::drawFogFrame(const Fog* fog) {
    if (driver_ == nullptr) return fail("the driver is not started");
    if (!driver_->BeginScene(0, 0, 0)) return fail("BeginScene failed");
    // Set before the face is drawn, so it already applies to this frame. A null fog skips the call
    // and keeps the driver's current fog, which is how a test can check that fog persists.
    if (fog != nullptr) driver_->SetFog(1, fog->colour, fog->start, fog->end);
    driver_->BeginWorld();
    D3D9_LightmapRecord lightmap{.Width = kLuxels, .Height = kLuxels, .OriginU = 0, .OriginV = 0, .Luxels = luxels_.data(), .Second = nullptr, .RenderWord = 0, .FaceIndex = 0, .Handle = lightmapHandle_};
    const float mapping[4] = {0.0f, 0.0f, 1.0f, 1.0f};
    const Rect r = FogRect;
    const float z = FogDepth;
    const EngineVertex face[4] = {
        {float(r.left), float(r.top), z, 0, 0, 255, 255, 255, 255, 0},
        {float(r.right), float(r.top), z, 16, 0, 255, 255, 255, 255, 0},
        {float(r.right), float(r.bottom), z, 16, 16, 255, 255, 255, 255, 0},
        {float(r.left), float(r.bottom), z, 0, 16, 255, 255, 255, 255, 0},
    };
    // The last argument is 0 where submitFrame passes kNoFog; with that flag the face would not
    // show the fog under test.
    if (driver_->RenderWorldPoly(face, 4, worldTexture_, mapping, &lightmap, 0) == 0)
        return fail("RenderWorldPoly failed");
    driver_->EndWorld();
    return endFrame();
}

// Resources go first, because destroying them needs the running driver, and Shutdown follows.
// Handles may be null after a start() that stopped halfway, so each is checked.
void DriverScene::shutdown() {
    if (driver_ == nullptr) return;
    if (mesh_) driver_->DestroyVertexBuffer(mesh_);
    if (skinned_) driver_->SkinnedMesh_Destroy(skinned_);
    skinned_ = nullptr;
    for (DRV_THandle* handle : {worldTexture_, screenTexture_, lightmapHandle_, environmentTexture_})
        if (handle) driver_->THandle_Destroy(handle);
    mesh_ = nullptr;
    worldTexture_ = screenTexture_ = lightmapHandle_ = environmentTexture_ = nullptr;
    driver_->Shutdown();
    // Written through the record after Shutdown, so driver_ may be cleared only after this. The
    // null then turns a further call, such as the destructor's, into a no-op.
    driver_->SetupLightmap = previousSetupLightmap_;
    driver_ = nullptr;
}

}  // namespace testsupport
