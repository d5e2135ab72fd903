// A skinned part's texture stages on the real device (headless), with the anisotropic
// texture filter chosen: a stage the part has no texture for is drawn without anisotropic
// filtering and reads as white, a stage with a texture keeps the chosen filtering. The
// sample figure's untextured parts once cost llvmpipe half a minute a frame at some poses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/d3d9skinned.h"
#include "engine/Driver/d3d9state.h"
#include "engine/Driver/direct3ddevice.h"
#include "host/configmanager.h"
#include "platform/d3d9/d3d9.h"
#include "tests/support/driverscene.h"
#include "tests/support/logfolder.h"

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 48;
constexpr std::uint32_t kNoFog = D3D9PolyFlag::NoFog;
constexpr std::uint32_t kTexel = 0x00C08040;  // XRGB of both textures
constexpr std::uint8_t kVertexColour = 0x7F;   // unlit: drawn at twice this
constexpr float kAnisotropy = 4.0f;            // what filter choice 3 asks for

// SetUp picks filter choice 3 before the driver starts, then makes the one texture and one mesh
// that the cases share. A device that cannot reach anisotropy 4 skips the test before either is
// made. TearDown still runs then, which is why it checks both pointers before handing them back to
// the driver.
class SkinnedStages : public ::testing::Test {
protected:
    void SetUp() override {
        D3D9_GpuLog();
        D3D9_ReadSettings();
        // The old choice is read before it is overwritten, so that TearDown can restore it for
        // tests that follow in the same process.
        savedFilter_ = *D3D9_TexFilter;
        GetConfigManager()->Find("engine.texfil")->SetInt(3);
        std::string error;
        driver_ = plain_.Start(&error);
        ASSERT_NE(driver_, nullptr) << error;
        Direct3DDevice* device = Direct3DDevice_Current();
        ASSERT_TRUE(device && device->device);
        D3DCAPS9 caps{};
        ASSERT_EQ(device->device->GetDeviceCaps(&caps), D3D_OK);
        if (caps.MaxAnisotropy < kAnisotropy) GTEST_SKIP() << "no anisotropic filtering of 4 here";
        texture_ = MakeTexture();
        ASSERT_NE(texture_, nullptr);
        MakeMesh();
    }
    void TearDown() override {
        if (mesh_) driver_->SkinnedMesh_Destroy(mesh_);
        if (texture_) driver_->THandle_Destroy(texture_);
        plain_.Stop();
        GetConfigManager()->Find("engine.texfil")->SetInt(savedFilter_);
    }

    DRV_THandle* MakeTexture() {
        DRV_PixelFormat format{kvPixelFormat_XRGB32, DRV_PF_3D};
        DRV_THandle* handle = driver_->THandle_Create(4, 4, 1, &format);
        DRV_THandleInfo info{};
        void* bits = nullptr;
        if (!handle || !driver_->THandle_GetInfo(handle, 0, &info) || !driver_->THandle_Lock(handle, 0, &bits) || !bits)
            return handle;
        // Stride counts pixels here, since it indexes 32-bit texels; a stride of zero or less
        // falls back to the width, 4.
        const int stride = info.Stride > 0 ? info.Stride : 4;
        // All 16 texels get one colour, so the sampled value does not depend on the texture
        // coordinate or on the filter in force.
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) static_cast<std::uint32_t*>(bits)[y * stride + x] = 0xFF000000u | kTexel;
        driver_->THandle_UnLock(handle, 0);
        return handle;
    }

    // A quad in clip space over the middle of the screen, one identity bone, unlit.
    void MakeMesh() {
        mesh_ = driver_->SkinnedMesh_Create(0);
        ASSERT_NE(mesh_, nullptr);
        ASSERT_NE(driver_->SkinnedMesh_Alloc(mesh_, 4, 6, 0, 1, 1), 0);
        auto vertex = [](float x, float y, float u, float v) {
            SHADER_SkinnedMeshVertex out{};
            out.x = x;
            out.y = y;
            out.z = 0.5f;
            out.blendIndices[1] = 1;
            out.nz = 1;
            // Multiplying by 0x010101 copies 0x7F into the three colour bytes, giving 0xFF7F7F7F.
            out.colour = 0xFF000000u | std::uint32_t(kVertexColour) * 0x010101u;
            out.u0 = out.u1 = u;
            out.v0 = out.v1 = v;
            return out;
        };
        // Corners at plus and minus 0.5 span 16 to 48 across and 12 to 36 down in the 64 by 48
        // frame, so the pixel at (32, 24) that Draw reads lies well inside.
        const SHADER_SkinnedMeshVertex vertices[4] = {vertex(-0.5f, 0.5f, 0, 0), vertex(0.5f, 0.5f, 1, 0),
                                                      vertex(0.5f, -0.5f, 1, 1), vertex(-0.5f, -0.5f, 0, 1)};
        ASSERT_NE(driver_->SkinnedMesh_SetVertices(mesh_, 4, vertices), 0);
        const std::uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        SkinnedMeshSection section{};
        section.indexCount = 6;
        section.boneCount = 1;
        section.subBatchCount = 1;
        ASSERT_NE(driver_->SkinnedMesh_SetIndices(mesh_, 6, indices, 0, nullptr, 1, &section, nullptr), 0);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        driver_->SkinnedMesh_SetBones(mesh_, 0, 1, identity);
    }

    // One frame of the mesh drawn with the part; the stages' filtering right after its draw
    // and the middle pixel of the frame.
    struct Drawn {
        platform::d3d9::testing::SamplerFiltering stages[2];
        std::uint32_t middle = 0;
    };
    // The sampler states are read between the render call and EndScene, while they are still what
    // the draw left; the pixel is read once the scene has ended. If no pixel comes back, middle
    // stays 0 and the size check reports it.
    Drawn Draw(const SkinnedMeshPart& part, std::uint32_t flags) {
        Drawn drawn;
        driver_->SkinnedMesh_SetParts(mesh_, 0, 1, &part);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        EXPECT_TRUE(driver_->BeginScene(0, 0, 0));
        // With these two matrices and the bone all identity, the vertex positions reach the screen
        // as the clip coordinates MakeMesh wrote.
        driver_->SetMatrix(identity, 1);
        driver_->SetMatrix(identity, 2);
        const SkinnedMeshDraw draw{flags, {1, 1, 1, 1}, {1, 1, 1, 1}, {0, 0, 1}};
        EXPECT_NE(driver_->SkinnedMesh_Render(mesh_, &draw), 0);
        IDirect3DDevice9* device = Direct3DDevice_Current()->device;
        for (DWORD stage = 0; stage < 2; ++stage)
            EXPECT_TRUE(platform::d3d9::testing::ReadSamplerFiltering(device, stage, drawn.stages[stage]));
        EXPECT_NE(driver_->EndScene(), 0);
        const std::vector<std::uint32_t> pixels = testsupport::ReadFramePixels(kWidth / 2, kHeight / 2, 1, 1);
        EXPECT_EQ(pixels.size(), 1u);
        if (!pixels.empty()) drawn.middle = pixels[0] & 0xFFFFFF;
        return drawn;
    }

    // Compares the three low bytes one at a time and allows a difference of 3 in each: 0xFE
    // against 0xFB passes, against 0xFA it fails.
    static bool Near(std::uint32_t a, std::uint32_t b) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 3) return false;
        return true;
    }

    // Members are destroyed in reverse order, so the log folder outlives the driver scene declared
    // after it.
    testfiles::GameLogFolder logs_;
    testsupport::PlainColourDriver plain_{kWidth, kHeight};
    DRV_Driver* driver_ = nullptr;
    std::int32_t savedFilter_ = 0;
    DRV_THandle* texture_ = nullptr;
    void* mesh_ = nullptr;
};

// The cases share one device, so the order of the rows matters. The last row draws without
// textures straight after both stages were textured, which would show any filtering left over from
// that draw.
TEST_F(SkinnedStages, AStageWithoutATextureIsDrawnWithoutAnisotropicFiltering) {
    const std::uint32_t white = 0xFEFEFE;  // twice the unlit vertex colour
    // The texel channels are scaled by 254/255, the doubled vertex colour: 0xC0 gives 191, 0x80
    // gives 127 and 0x40 gives 64, so 0xBF7F40.
    const std::uint32_t texel = (std::uint32_t(std::lround(0xC0 * 254 / 255.0)) << 16) |
                                (std::uint32_t(std::lround(0x80 * 254 / 255.0)) << 8) |
                                std::uint32_t(std::lround(0x40 * 254 / 255.0));
    struct Case {
        const char* what;
        DRV_THandle* first;
        DRV_THandle* second;
        std::uint32_t flags;
        // What is expected of each stage, not what the part supplies: the third row hands over a
        // second texture, but without SecondLightSet stage 1 still counts as untextured.
        bool textured[2];
        // Zero means the pixel is not compared, as in the row with both textures, where only the
        // filtering is checked.
        std::uint32_t middle;
    };
    const Case cases[] = {
        {"no textures", nullptr, nullptr, kNoFog, {false, false}, white},
        {"a first texture", texture_, nullptr, kNoFog, {true, false}, texel},
        {"a second texture unused", texture_, texture_, kNoFog, {true, false}, texel},
        {"both textures", texture_, texture_, kNoFog | D3D9PolyFlag::SecondLightSet, {true, true}, 0},
        {"no textures again", nullptr, nullptr, kNoFog | D3D9PolyFlag::SecondLightSet, {false, false}, white},
    };
    for (const Case& c : cases) {
        const Drawn drawn = Draw({c.first, c.second, {1, 1, 1, 1}}, c.flags);
        for (int stage = 0; stage < 2; ++stage) {
            EXPECT_EQ(drawn.stages[stage].anisotropy, c.textured[stage] ? kAnisotropy : 1.0f)
                << c.what << ", stage " << stage;
            EXPECT_EQ(drawn.stages[stage].nearest, !c.textured[stage]) << c.what << ", stage " << stage;
        }
        if (c.middle != 0) {
            EXPECT_TRUE(Near(drawn.middle, c.middle)) << c.what << ": " << std::hex << drawn.middle;
        }
    }
}

}  // namespace
