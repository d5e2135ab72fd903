// How a render pass leaves the samplers of its input textures: a pass of its own (the
// engine's post-process) reads them texel for texel, clamped, whatever filter and wrapping
// the polygons left on the stage; the program's passes keep what the polygons set.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/d3d9enum.h"
#include "engine/Driver/direct3ddevice.h"
#include "engine/Driver/dx9passes.h"
#include "host/configmanager.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingdevice.h"

namespace {

// Runs render passes against a recording Direct3D device and checks which sampler states reach
// stage 0. SetUp brings up the driver on the fake and leaves no pass running; each test then
// dirties the sampler, binds the shared texture to a pass, begins and ends it, and reads the
// recorded states. One test uses a locally built pass, the other a static one, and they expect
// opposite results.
class PassSamplingTest : public ::testing::Test {
protected:
    void SetUp() override {
        D3D9_GpuLog();
        D3D9_ReadSettings();
        // Must precede the first ASSERT: TearDown also runs after a failed SetUp and dereferences
        // the fake through Device().
        fake_.emplace();
        ASSERT_TRUE(D3DObject_Create());
        const DRV_ModeInfo mode{800, 600, 60, 0, 0, 0};
        ASSERT_TRUE(Direct3DDevice::init(reinterpret_cast<HWND>(std::uintptr_t{0x77}), &mode));
        Kv::DirectX9::bindStaticPasses();
        D3D9_DriverState = 1;
        ASSERT_TRUE(Direct3DDevice_BeginScene(0, 0, 0));
        ASSERT_TRUE(Kv::DirectX9::StaticPass(0).endScene());
        texture_.reset(Kv::DirectX9::GetSystem().createTexture(8, 8, Kv::PixelFormat::RGBA16F, true));
        ASSERT_NE(static_cast<Kv::DirectX9::Texture*>(texture_.get())->getSurface(), nullptr);
    }
    void TearDown() override {
        // A failed assertion between beginPass and endScene leaves a pass current, so it is ended
        // before the scene and device go.
        if (Kv::DirectX9::RenderPass::current()) Kv::DirectX9::RenderPass::current()->endScene();
        if (Device().InScene()) Direct3DDevice_EndScene();
        // Released before the device that made it; the fake goes last because the calls above
        // still use it.
        texture_.reset();
        Direct3DDevice_Destroy(Direct3DDevice_Current());
        D3DObject_Release();
        D3D9_DriverState = 0;
        fake_.reset();
    }
    testsupport::RecordingDevice& Device() { return *fake_->Device(); }

    // What a polygon with anisotropic filtering and wrapping leaves on sampler 0.
    static void LeaveAnisotropicWrapping() {
        Direct3DDevice* d = Direct3DDevice_Current();
        // Filter 5 is the engine's own number, not a D3DTEXF value; it reaches the device as
        // D3DTEXF_ANISOTROPIC, as the static pass test checks.
        d->SetFilter(0, 5);
        d->SetAddressMode(0, 1);
    }

    testfiles::GameLogFolder logs_;
    std::optional<testsupport::ScopedRecordingD3D> fake_;
    std::unique_ptr<Kv::DriverNG::Texture> texture_;
};

TEST_F(PassSamplingTest, APassOfItsOwnReadsItsInputLinearAndClamped) {
    LeaveAnisotropicWrapping();
    Kv::DirectX9::RenderPass pass;
    pass.setRenderTarget(0, static_cast<Kv::DriverNG::BackBuffer*>(Direct3DDevice_Current()->getBackBuffer()));
    pass.setTexture(0, texture_.get());
    ASSERT_TRUE(pass.beginPass());
    ASSERT_TRUE(pass.endScene());
    EXPECT_EQ(Device().SamplerState(0, D3DSAMP_MINFILTER, 0), DWORD(D3DTEXF_LINEAR));
    EXPECT_EQ(Device().SamplerState(0, D3DSAMP_MAGFILTER, 0), DWORD(D3DTEXF_LINEAR));
    EXPECT_EQ(Device().SamplerState(0, D3DSAMP_ADDRESSU, 0), DWORD(D3DTADDRESS_CLAMP));
    EXPECT_EQ(Device().SamplerState(0, D3DSAMP_ADDRESSV, 0), DWORD(D3DTADDRESS_CLAMP));
}

TEST_F(PassSamplingTest, TheProgramsPassesKeepWhatThePolygonsSet) {
    LeaveAnisotropicWrapping();
    Kv::DirectX9::RenderPass& pass = Kv::DirectX9::StaticPass(3);
    pass.setTexture(0, texture_.get());
    ASSERT_TRUE(pass.beginPass());
    ASSERT_TRUE(pass.endScene());
    // The static pass outlives this test, while TearDown frees the texture, so the pass must not
    // keep the pointer.
    pass.setTexture(0, nullptr);
    EXPECT_EQ(Device().SamplerState(0, D3DSAMP_MINFILTER, 0), DWORD(D3DTEXF_ANISOTROPIC));
    EXPECT_EQ(Device().SamplerState(0, D3DSAMP_ADDRESSU, 0), DWORD(D3DTADDRESS_WRAP));
}

}  // namespace
