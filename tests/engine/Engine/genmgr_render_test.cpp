// The sample world drawn by the real engine manager on the real device, headless: the
// centre pixel of a frame is worked out from the world file alone (the face the centre
// ray meets, its texel and its lightmap luxel, the display's post-process and the gamma
// ramp the device shows frames through) and compared with the presented frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/paths.h"
#include "engine/Actor/motion.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_file.h"
#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/direct3ddevice.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "engine/World/light.h"
#include "engine/World/surface.h"
#include "engine/World/world.h"
#include "host/configmanager.h"
#include "host/exception.h"
#include "platform/d3d9/d3d9.h"
#include "platform/testing_sound.h"
#include "tests/support/bitmappixels.h"
#include "tests/support/installation.h"
#include "tests/support/samplemanager.h"

namespace genmgr_render_test {

using testsupport::Rgb;

constexpr const char* kClass = "Kelvara Sample World Render Test";
constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kTolerance = 10;
constexpr std::int32_t kSkyFlag = 0x4;
constexpr std::int32_t kTranslucentFlag = 0x10;
// The device's gamma ramp as the manager sets it at start: contrast 1.2 about mid-grey,
// brightness 1. Presented frames, and so the read-back, pass through it.
constexpr float kRampContrast = 1.2f;
constexpr float kRampBrightness = 1.0f;
// The world pass draws a face without lightmap (the sky's) over a grey stand-in, 175 of
// 255, which its program doubles as it doubles every lightmap, scaled by engine.emi.
constexpr float kGreyStandIn = 175.0f;

struct Hit {
    std::int32_t face = -1;
    kvVector3 point{};  // in the model's own space
    float distance = 0.0f;
};

// Mip 0 of a DXT1 file as the installer wrote it: a 128-byte header, then 4 x 4 blocks
// of two 565 colours and sixteen 2-bit choices. Empty when the file is short.
std::vector<Rgb> DecodeDxt1(const std::filesystem::path& file, int w, int h) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::size_t blocks = std::size_t((w + 3) / 4) * ((h + 3) / 4);
    if (bytes.size() < 128 + blocks * 8 || std::string(bytes.begin(), bytes.begin() + 4) != "DDS ") return {};
    std::vector<Rgb> out(std::size_t(w) * h);
    const auto expand = [](unsigned c) {
        return Rgb{int((c >> 11) * 255 + 15) / 31, int(((c >> 5) & 63) * 255 + 31) / 63, int((c & 31) * 255 + 15) / 31};
    };
    for (int by = 0; by < (h + 3) / 4; ++by)
        for (int bx = 0; bx < (w + 3) / 4; ++bx) {
            const unsigned char* b = &bytes[128 + (std::size_t(by) * ((w + 3) / 4) + bx) * 8];
            const unsigned c0 = b[0] | b[1] << 8, c1 = b[2] | b[3] << 8;
            Rgb p[4] = {expand(c0), expand(c1), {}, {}};
            if (c0 > c1) {
                p[2] = {(2 * p[0].r + p[1].r) / 3, (2 * p[0].g + p[1].g) / 3, (2 * p[0].b + p[1].b) / 3};
                p[3] = {(p[0].r + 2 * p[1].r) / 3, (p[0].g + 2 * p[1].g) / 3, (p[0].b + 2 * p[1].b) / 3};
            } else {
                p[2] = {(p[0].r + p[1].r) / 2, (p[0].g + p[1].g) / 2, (p[0].b + p[1].b) / 2};
                p[3] = {0, 0, 0};
            }
            const std::uint32_t bits = b[4] | b[5] << 8 | b[6] << 16 | std::uint32_t(b[7]) << 24;
            for (int k = 0; k < 16; ++k) {
                const int x = bx * 4 + k % 4, y = by * 4 + k / 4;
                if (x < w && y < h) out[std::size_t(y) * w + x] = p[(bits >> (2 * k)) & 3];
            }
        }
    return out;
}

class SampleWorldRender : public testsupport::SampleManagerTest {
protected:
    SampleWorldRender() : SampleManagerTest(kClass, kWidth, kHeight, Display::Plain, true) {}
    void SetUp() override {
        SampleManagerTest::SetUp();
        if (HasFatalFailure()) return;
        try {
            world_ = manager_->LoadWorld(".\\worlds\\test.bsp", 1);
        } catch (const EXCEPTION& e) {
            FAIL() << e.GetText();
        }
        ASSERT_NE(world_, nullptr);
        // Game code gives the styles their patterns; without one a style is dark.
        for (std::int32_t style : {0, 1}) ASSERT_EQ(kvWorld_SetLightStyle(world_, style, "z"), 1);
        Light_StyleStep(world_);  // as the first frame does, so the lightmaps read lit before it
        // A far fog, as the game sets one: the sky box is tinted by the fog when it is near
        // or off, and nothing in the rooms is fogged this far.
        const kvVector3 haze{150.0f, 170.0f, 200.0f};
        ASSERT_EQ(kvWorld_SetFog(world_, 1, &haze, 1600.0f, 30000.0f), 1);
        // The sky faces of the sample, as the world manager would set them.
        kvWorld_SkyLayer layer{{255.0f, 255.0f, 255.0f, 255.0f}, {}};
        const char* faces[6] = {"up", "down", "west", "east", "north", "south"};
        for (int face = 0; face < 6; ++face) {
            const std::string name = std::string(".\\gfx\\sky\\sample_") + faces[face] + ".bmp";
            skyFiles_[face] = name;
            try {
                layer.Faces[face] = manager_->LoadBitmap(name.c_str());
            } catch (const EXCEPTION& e) {
                FAIL() << name << ": " << e.GetText();
            }
        }
        kvWorld_SetSkyLayer(world_, 0, &layer);
        // Set again so that the ramp in force is the one the expectation applies.
        ASSERT_EQ(kvEngine_SetGammaRamp(Engine(), 1.0f, kRampContrast, kRampBrightness), 1);
        door_ = kvWorld_GetNextModel(world_, kvWorld_GetNextModel(world_, nullptr));
        ASSERT_NE(door_, nullptr);
        ASSERT_EQ(door_->Index, 1);
    }
    void TearDown() override {
        if (world_) manager_->RemoveWorld(world_);
        world_ = nullptr;
        SampleManagerTest::TearDown();
    }
    const KBSP_Data& Data() const { return *world_->BSPData; }
    kvEngine* Engine() { return manager_->GetEngine(); }

    // Two frames through the camera (the first attaches what the world holds); the
    // centre pixel of the last.
    Rgb DrawCentre(const kvTransform& camera) {
        manager_->SetCameraTransform(&camera);
        for (int frame = 0; frame < 2; ++frame) {
            manager_->BeginFrame(world_, static_cast<std::uint32_t>(frame) * 16);
            manager_->EndFrame();
        }
        Direct3DDevice* device = Direct3DDevice_Current();
        std::vector<std::uint32_t> pixel;
        if (!device || !platform::d3d9::testing::ReadBackBufferPixels(device->device, Width() / 2, Height() / 2, 1, 1,
                                                                       pixel) ||
            pixel.size() != 1) {
            ADD_FAILURE() << "no read-back";
            return {-1, -1, -1};
        }
        return {int((pixel[0] >> 16) & 0xFF), int((pixel[0] >> 8) & 0xFF), int(pixel[0] & 0xFF)};
    }
    int Width() { return Direct3DDevice_Current()->getBackBuffer()->getWidth(); }
    int Height() { return Direct3DDevice_Current()->getBackBuffer()->getHeight(); }

    // The door slid by its motion to that time, its portal open while it is off the floor.
    void PlaceDoor(float seconds) {
        kvMotion* motion = kvWorld_ModelGetMotion(door_);
        ASSERT_NE(motion, nullptr);
        kvTransform place;
        kvMotion_GetTransform(motion, 0, seconds, &place);
        kvWorld_SetModelTransform(door_, &place);
        doorOffset_ = place.Translation;
        ASSERT_EQ(kvWorld_SetModelAreaConnection(world_, door_, seconds > 0.0f ? 1 : 0), 1);
    }

    void CollectFaces(std::int32_t node, std::vector<std::int32_t>& faces) const {
        if (node < 0) return;
        const GFX_Node& n = Data().GFXNodes[node];
        for (std::int32_t f = n.FirstFace; f < n.FirstFace + n.NumFaces; ++f) faces.push_back(f);
        CollectFaces(n.Children[0], faces);
        CollectFaces(n.Children[1], faces);
    }

    // Faces of both models that look towards the ray and are met by it, nearest first;
    // sky faces are never drawn and left out.
    std::vector<Hit> Cast(const kvVector3& from, const kvVector3& direction) const {
        std::vector<Hit> hits;
        for (std::int32_t model = 0; model < 2; ++model) {
            const kvVector3 offset = model == 1 ? doorOffset_ : kvVector3{0, 0, 0};
            const kvVector3 origin{from.X - offset.X, from.Y - offset.Y, from.Z - offset.Z};
            std::vector<std::int32_t> faces;
            CollectFaces(Data().GFXModels[model].RootNode, faces);
            for (std::int32_t f : faces) {
                const GFX_Face& face = Data().GFXFaces[f];
                if (Data().GFXTexInfo[face.TexInfo].Flags & kSkyFlag) continue;
                const GFX_Plane& plane = Data().GFXPlanes[face.PlaneNum];
                const float side = face.PlaneSide ? -1.0f : 1.0f;
                const kvVector3 normal{plane.Normal.X * side, plane.Normal.Y * side, plane.Normal.Z * side};
                const float facing = Dot(normal, direction);
                if (facing >= -1e-4f) continue;
                const float t = (plane.Dist * side - Dot(normal, origin)) / facing;
                if (t <= 0.0f) continue;
                const kvVector3 p{origin.X + direction.X * t, origin.Y + direction.Y * t, origin.Z + direction.Z * t};
                if (Inside(face, normal, p)) hits.push_back({f, p, t});
            }
        }
        std::sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.distance < b.distance; });
        return hits;
    }
    static float Dot(const kvVector3& a, const kvVector3& b) { return a.X * b.X + a.Y * b.Y + a.Z * b.Z; }
    bool Inside(const GFX_Face& face, const kvVector3& normal, const kvVector3& p) const {
        for (std::int32_t k = 0; k < face.NumVerts; ++k) {
            const kvVector3& a = Data().GFXVerts[Data().GFXVertIndexList[face.FirstVert + k]];
            const kvVector3& b =
                Data().GFXVerts[Data().GFXVertIndexList[face.FirstVert + (k + 1) % face.NumVerts]];
            const kvVector3 edge{b.X - a.X, b.Y - a.Y, b.Z - a.Z};
            const kvVector3 to{p.X - a.X, p.Y - a.Y, p.Z - a.Z};
            const kvVector3 cross{edge.Y * to.Z - edge.Z * to.Y, edge.Z * to.X - edge.X * to.Z,
                                  edge.X * to.Y - edge.Y * to.X};
            if (Dot(cross, normal) < -1e-3f) return false;
        }
        return true;
    }

    // The face's texel at the point, as the bitmap file holds it; how many texels it is
    // from a different one (the check needs a flat patch of its texture).
    Rgb Texel(const Hit& hit, int* flatRadius = nullptr) {
        const GFX_TexInfo& tex = Data().GFXTexInfo[Data().GFXFaces[hit.face].TexInfo];
        const GFX_Metadata& meta = Data().GFXMetadata[tex.Texture];
        std::vector<Rgb>& pixels = texels_[tex.Texture];
        if (pixels.empty()) {
            const std::string file(meta.FileName, strnlen(meta.FileName, sizeof meta.FileName));
            if (file.size() > 4 && file.compare(file.size() - 4, 4, ".dds") == 0) {
                pixels = DecodeDxt1(Install() / file, meta.Width, meta.Height);
            } else if (kvBitmap* bitmap = kvBitmap_CreateFromFileName(nullptr, meta.FileName, -1)) {
                // Read through a format of real channels whatever the file's own.
                if (kvBitmap_ConvertFormat(bitmap, kvPixelFormat_XRGB32)) pixels = testsupport::RgbPixels(bitmap);
                kvBitmap_Destroy(&bitmap);
            }
        }
        const int w = meta.Width, h = meta.Height;
        if (pixels.size() != std::size_t(w) * h) {
            ADD_FAILURE() << "texture " << meta.FileName << " not readable";
            return {-1, -1, -1};
        }
        const auto wrap = [](float c, int size) { return ((int(std::floor(c)) % size) + size) % size; };
        const int u = wrap(Dot(hit.point, tex.Vecs[0]) + tex.Shift[0], w);
        const int v = wrap(Dot(hit.point, tex.Vecs[1]) + tex.Shift[1], h);
        const Rgb texel = pixels[std::size_t(v) * w + u];
        if (flatRadius) {
            int r = 0;
            for (bool same = true; same && r < std::min(w, h) / 2; r += same) {
                for (int dy = -r - 1; dy <= r + 1 && same; ++dy)
                    for (int dx = -r - 1; dx <= r + 1 && same; ++dx)
                        same = pixels[std::size_t((v + dy + h) % h) * w + (u + dx + w) % w] == texel;
            }
            *flatRadius = r;
        }
        return texel;
    }

    // The face's lightmap at the point, between the four nearest luxels as the filter has it.
    Rgb Luxel(const Hit& hit) {
        WorldSurface& surface = world_->Surfaces[std::size_t(hit.face)];
        if (!(surface.Flags & WorldSurface_HasLightmap)) return {255, 255, 255};
        // The lightmap callback reads the light of the world the render pass is drawing.
        World_SetRenderEngine(Engine());
        World_SetRenderWorld(world_);
        World_SetRenderBSP(world_->BSPData);
        // Asked here, the callback must not use up the rebuild the driver's upload waits for.
        std::uint8_t& marker = world_->BSPData->GFXFaces[hit.face].LTypes[3];
        const std::uint8_t kept = marker;
        std::int32_t changed = -1;
        Engine()->Driver->SetupLightmap(&surface.Lightmap, &changed);
        marker = kept;
        World_SetRenderWorld(nullptr);
        World_SetRenderBSP(nullptr);
        World_SetRenderEngine(nullptr);
        if (!surface.Lightmap.Luxels) {
            ADD_FAILURE() << "face " << hit.face << " has no luxels";
            return {-1, -1, -1};
        }
        const kvVector3 d{hit.point.X - surface.Origin.X, hit.point.Y - surface.Origin.Y,
                          hit.point.Z - surface.Origin.Z};
        const float s = Dot(d, surface.ColumnStep) / Dot(surface.ColumnStep, surface.ColumnStep);
        const float t = Dot(d, surface.RowStep) / Dot(surface.RowStep, surface.RowStep);
        const int w = surface.Lightmap.Width, h = surface.Lightmap.Height;
        const auto at = [&](int x, int y, int c) {
            x = std::clamp(x, 0, w - 1), y = std::clamp(y, 0, h - 1);
            return float(surface.Lightmap.Luxels[(std::size_t(y) * w + x) * 3 + c]);
        };
        const int x0 = int(std::floor(s)), y0 = int(std::floor(t));
        const float fx = s - x0, fy = t - y0;
        int out[3];
        for (int c = 0; c < 3; ++c)
            out[c] = int(std::lround((at(x0, y0, c) * (1 - fx) + at(x0 + 1, y0, c) * fx) * (1 - fy) +
                                     (at(x0, y0 + 1, c) * (1 - fx) + at(x0 + 1, y0 + 1, c) * fx) * fy));
        return {out[0], out[1], out[2]};
    }

    // A colour of the scene as the post-process puts it on the back buffer, where it is
    // limited to white, then through the gamma ramp into the presented frame.
    Rgb Shown(float r, float g, float b) {
        const kvEngine* e = Engine();
        const float gamma = (e->DisplaySrgb && *e->DisplaySrgb ? 2.2f : 1.0f) * (e->DisplayGamma ? *e->DisplayGamma : 1.0f);
        const float power = gamma > 0.0f ? 1.0f / gamma : 1.0f;
        const float hdr = e->DisplayHdr ? *e->DisplayHdr : 0.0f;
        const float c[3] = {std::max(r / 255.0f, 0.0f), std::max(g / 255.0f, 0.0f), std::max(b / 255.0f, 0.0f)};
        // The tone map divides by the luminance of the whole colour.
        const float luminance = 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2];
        const auto one = [&](float x) {
            const float mapped = std::pow(x / (1.0f + luminance * hdr), power);
            const long drawn = std::lround(255.0f * std::clamp(mapped, 0.0f, 1.0f));
            const double level = (double(drawn) - 127.5) * kRampContrast + 127.5 + (kRampBrightness - 1.0) * 255.0;
            return int(std::lround(std::clamp(level, 0.0, 255.0)));
        };
        return {one(c[0]), one(c[1]), one(c[2])};
    }
    // The pixels of a bitmap file as the file holds them, read once.
    const std::vector<Rgb>& FilePixels(const std::string& name, int* w, int* h) {
        auto& entry = files_[name];
        if (entry.pixels.empty()) {
            if (kvBitmap* bitmap = kvBitmap_CreateFromFileName(nullptr, name.c_str(), -1)) {
                if (kvBitmap_ConvertFormat(bitmap, kvPixelFormat_XRGB32)) {
                    entry.pixels = testsupport::RgbPixels(bitmap);
                    entry.w = bitmap->Info.Width, entry.h = bitmap->Info.Height;
                }
                kvBitmap_Destroy(&bitmap);
            }
        }
        *w = entry.w, *h = entry.h;
        return entry.pixels;
    }

    // The sky box along the direction from the eye, in scene units: the face the direction
    // meets, its bitmap between the four nearest texels (the faces clamp), over twice the
    // grey stand-in and engine.emi. The far fog leaves the sky untinted.
    void SkyBehind(const kvVector3& d, float out[3]) {
        const kvWorld_SkyBox& box = world_->SkyBox;
        const float a[3] = {std::fabs(d.X), std::fabs(d.Y), std::fabs(d.Z)};
        const int axis = a[0] >= a[1] && a[0] >= a[2] ? 0 : a[1] >= a[2] ? 1 : 2;
        const float along = axis == 0 ? d.X : axis == 1 ? d.Y : d.Z;
        for (int face = 0; face < 6; ++face) {
            const kvVector3* c = box.Corners[face];
            const auto at = [axis](const kvVector3& v) { return axis == 0 ? v.X : axis == 1 ? v.Y : v.Z; };
            // The face on that axis, on the side the direction goes.
            if (!(at(c[0]) == at(c[1]) && at(c[0]) == at(c[2]) && at(c[0]) * along > 0.0f)) continue;
            const float t = at(c[0]) / along;
            const kvVector3 p{d.X * t, d.Y * t, d.Z * t};
            const kvVector3 e1{c[1].X - c[0].X, c[1].Y - c[0].Y, c[1].Z - c[0].Z};
            const kvVector3 e3{c[3].X - c[0].X, c[3].Y - c[0].Y, c[3].Z - c[0].Z};
            const kvVector3 q{p.X - c[0].X, p.Y - c[0].Y, p.Z - c[0].Z};
            const float u = box.Vertices[face][1].U * Dot(q, e1) / Dot(e1, e1);
            const float v = box.Vertices[face][3].V * Dot(q, e3) / Dot(e3, e3);
            int w = 0, h = 0;
            const std::vector<Rgb>& pixels = FilePixels(skyFiles_[box.Faces[face]], &w, &h);
            if (pixels.size() != std::size_t(w) * h || w == 0) break;
            const float x = u * w - 0.5f, y = v * h - 0.5f;
            const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
            const float fx = x - x0, fy = y - y0;
            const auto texel = [&](int i, int j, int k) {
                const Rgb& c = pixels[std::size_t(std::clamp(j, 0, h - 1)) * w + std::clamp(i, 0, w - 1)];
                return float(k == 0 ? c.r : k == 1 ? c.g : c.b);
            };
            const float emissive = D3D9_Emissive ? *D3D9_Emissive : 2.0f;
            for (int k = 0; k < 3; ++k)
                out[k] = ((texel(x0, y0, k) * (1 - fx) + texel(x0 + 1, y0, k) * fx) * (1 - fy) +
                          (texel(x0, y0 + 1, k) * (1 - fx) + texel(x0 + 1, y0 + 1, k) * fx) * fy) *
                         2.0f * kGreyStandIn / 255.0f * emissive;
            return;
        }
        ADD_FAILURE() << "no sky face along the direction";
        out[0] = out[1] = out[2] = -1.0f;
    }

    // Texture times lightmap as the driver combines them, in scene units (255 is white;
    // the floating-point scene holds more until the post-process): twice their product for
    // the world pass, their product for a translucent face drawn in the sorted pass.
    void Lit(const Hit& hit, float out[3]) {
        const Rgb texel = Texel(hit), luxel = Luxel(hit);
        // A black expectation would pass over a frame that drew nothing.
        EXPECT_GT(texel.r + texel.g + texel.b, 60) << "face " << hit.face << " texel " << texel;
        EXPECT_GT(luxel.r + luxel.g + luxel.b, 30) << "face " << hit.face << " luxel " << luxel;
        const GFX_TexInfo& tex = Data().GFXTexInfo[Data().GFXFaces[hit.face].TexInfo];
        const bool sorted = (tex.Flags & kTranslucentFlag) && !(tex.Flags & 0x1);
        const float gain = sorted ? 1.0f : 2.0f;
        const auto lit = [gain](int t, int l) { return gain * float(t) * float(l) / 255.0f; };
        out[0] = lit(texel.r, luxel.r), out[1] = lit(texel.g, luxel.g), out[2] = lit(texel.b, luxel.b);
    }

    static void ExpectNear(const Rgb& seen, const Rgb& expected, const char* what) {
        EXPECT_NEAR(seen.r, expected.r, kTolerance) << what << ": " << seen << " for " << expected;
        EXPECT_NEAR(seen.g, expected.g, kTolerance) << what << ": " << seen << " for " << expected;
        EXPECT_NEAR(seen.b, expected.b, kTolerance) << what << ": " << seen << " for " << expected;
    }

    kvWorld* world_ = nullptr;
    kvWorld_Model* door_ = nullptr;
    kvVector3 doorOffset_{0, 0, 0};
    std::map<std::int32_t, std::vector<Rgb>> texels_;
    struct FileBitmap {
        std::vector<Rgb> pixels;
        int w = 0, h = 0;
    };
    std::map<std::string, FileBitmap> files_;
    std::string skyFiles_[6];
};

using testsupport::Looking;

// Floor and walls, each at a point in a flat patch of its texture: the pixel is the
// texel times the lightmap through the post-process.
TEST_F(SampleWorldRender, FloorAndWallPixelsAreTheirTexelTimesTheirLightmap) {
    struct Case {
        const char* what;
        kvVector3 eye, direction;
    };
    const Case cases[] = {
        {"room 1 floor", {200, 100, 200}, {0, -1, 0}},
        {"room 1 wall at z 0", {200, 48, 128}, {0, 0, -1}},
        {"room 1 wall at x 0", {128, 40, 200}, {-1, 0, 0}},
        {"room 2 far wall at z 528", {60, 40, 400}, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Slid along the surface until the centre meets a flat patch of the texture.
        kvVector3 eye = c.eye;
        std::vector<Hit> hits;
        int flat = 0;
        const kvVector3 slide = std::fabs(c.direction.X) > 0.5f ? kvVector3{0, 0, 1} : kvVector3{1, 0, 0};
        for (int step = 0; step < 64; ++step) {
            hits = Cast(eye, c.direction);
            ASSERT_FALSE(hits.empty());
            Texel(hits[0], &flat);
            if (flat >= 3) break;
            eye = {eye.X + slide.X, eye.Y + slide.Y, eye.Z + slide.Z};
        }
        ASSERT_GE(flat, 3) << "no flat patch of the texture near the point";
        float lit[3];
        Lit(hits[0], lit);
        const Rgb pixel = DrawCentre(Looking(eye, c.direction));
        ExpectNear(pixel, Shown(lit[0], lit[1], lit[2]), c.what);
    }
}

// From room 1 through the doorway: the door while it is shut, room 2's far wall once it
// has slid up and the portal is open, and the door again when it closes.
TEST_F(SampleWorldRender, TheSecondRoomShowsOnlyWithTheDoorOpen) {
    const kvVector3 eye{128, 40, 150};
    const kvVector3 towardRoom2{0, 0, 1};
    struct Step {
        float seconds;
        bool seesRoom2;
    };
    const Step steps[] = {{0.0f, false}, {2.0f, true}, {0.0f, false}};
    std::vector<Rgb> seen;
    for (const Step& step : steps) {
        PlaceDoor(step.seconds);
        const std::vector<Hit> hits = Cast(eye, towardRoom2);
        ASSERT_FALSE(hits.empty());
        EXPECT_EQ(hits[0].point.Z > 500.0f, step.seesRoom2) << "the fixture's own ray, at " << step.seconds;
        float lit[3];
        Lit(hits[0], lit);
        const Rgb pixel = DrawCentre(Looking(eye, towardRoom2));
        ExpectNear(pixel, Shown(lit[0], lit[1], lit[2]), step.seesRoom2 ? "room 2's wall" : "the door");
        seen.push_back(pixel);
    }
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_EQ(seen[0], seen[2]);
}

// Room 2's window: the glass at its alpha over what lies behind it.
TEST_F(SampleWorldRender, TheWindowBlendsOverWhatIsBehindIt) {
    const kvVector3 eye{150, 64, 400};
    const kvVector3 towardWindow{1, 0, 0};
    const std::vector<Hit> hits = Cast(eye, towardWindow);
    ASSERT_FALSE(hits.empty());
    const GFX_TexInfo& glass = Data().GFXTexInfo[Data().GFXFaces[hits[0].face].TexInfo];
    ASSERT_TRUE(glass.Flags & kTranslucentFlag) << "the fixture's ray meets the glass first";
    const float alpha = glass.Alpha / 255.0f;
    ASSERT_GT(alpha, 0.2f);
    ASSERT_LT(alpha, 0.8f);
    float front[3];
    Lit(hits[0], front);
    // Behind it: the first face that is not glass, or the sky box drawn before the world.
    float back[3];
    SkyBehind(towardWindow, back);
    for (std::size_t i = 1; i < hits.size(); ++i) {
        if (Data().GFXTexInfo[Data().GFXFaces[hits[i].face].TexInfo].Flags & kTranslucentFlag) continue;
        Lit(hits[i], back);
        break;
    }
    const Rgb pixel = DrawCentre(Looking(eye, towardWindow));
    ExpectNear(pixel,
               Shown(front[0] * alpha + back[0] * (1 - alpha), front[1] * alpha + back[1] * (1 - alpha),
                     front[2] * alpha + back[2] * (1 - alpha)),
               "blended glass");
    // Not the glass drawn solid: the blend must show.
    const Rgb solid = Shown(front[0], front[1], front[2]);
    EXPECT_GT(std::abs(pixel.r - solid.r) + std::abs(pixel.g - solid.g) + std::abs(pixel.b - solid.b), 3 * kTolerance)
        << pixel << " is the glass drawn solid " << solid;
}

// Straight up through room 1's skylight the sky box shows (its faces are the blue sky
// texture); beside it, the ceiling.
TEST_F(SampleWorldRender, TheSkyShowsAboveTheSkylight) {
    const kvVector3 up{0, 1, 0};
    const Rgb sky = DrawCentre(Looking({128, 40, 128}, up));
    EXPECT_GT(sky.b, sky.r + 40) << sky << " is not the sky";
    float above[3];
    SkyBehind(up, above);
    ExpectNear(sky, Shown(above[0], above[1], above[2]), "the sky box's top face");

    const std::vector<Hit> hits = Cast({200, 40, 40}, up);
    ASSERT_FALSE(hits.empty());
    float lit[3];
    Lit(hits[0], lit);
    const Rgb ceiling = DrawCentre(Looking({200, 40, 40}, up));
    ExpectNear(ceiling, Shown(lit[0], lit[1], lit[2]), "ceiling");
    EXPECT_LT(ceiling.b, ceiling.r + 40) << ceiling;
}

}  // namespace genmgr_render_test
