/*
 * Checks how render passes program a D3D9 device: targets, clears, viewport, states, constants and
 * textures. Most tests use a fixture that installs a recording D3D, creates an 800 x 600 device
 * through the driver and then inspects either the recorded calls or the state held by the fake
 * device. A pass needs an open scene, and the scene begin leaves static pass 0 active, so such
 * tests open the scene, end that pass and then begin their own. Driver state, settings and the
 * current pass are global, so teardown closes what a test left open. The last tests build their
 * objects by hand, one on the real device.
 */
#include "engine/Driver/dx9passes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/d3d9enum.h"
#include "engine/Driver/direct3ddevice.h"
#include "host/configmanager.h"
#include "host/logrecord.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingdevice.h"

namespace {

using Kv::DirectX9::RenderPass;
using Kv::DriverNG::Matrix4;
using testsupport::D3DCall;
using testsupport::FakeObjectId;
using testsupport::ScopedRecordingD3D;

// Owns the recording D3D and the log folder for one test. Members are destroyed in reverse order,
// so the log folder outlives the fake and can still take messages written while the fake goes
// away.
class Dx9PassesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The log category is requested before its level is looked up by name, and the level is
        // lowered to INFO so that the warnings the tests search for reach the log.
        D3D9_GpuLog();
        GetConfigManager()->Find("loglevel.engine.gpu")->SetText("INFO");
        D3D9_ReadSettings();
        GetConfigManager()->Find("engine.vsync")->SetText("true");
        GetConfigManager()->Find("engine.srgb")->SetText("false");
        // The fake has to be in place before D3DObject_Create, because the driver objects made
        // from here on are expected to come from it.
        fake_.emplace();
        ASSERT_TRUE(D3DObject_Create());
        const DRV_ModeInfo mode{800, 600, 60, 0, 0, 0};
        // The handle is a bare number cast to HWND; no window is created here.
        ASSERT_TRUE(Direct3DDevice::init(reinterpret_cast<HWND>(std::uintptr_t{0x77}), &mode));
        Kv::DirectX9::bindStaticPasses();
        // State 1 is a device without an open scene: beginPass is refused until OpenScene has run.
        D3D9_DriverState = 1;
        // Drops the calls made by device creation, so the counts in a test start from zero.
        State().ClearCalls();
    }
    void TearDown() override {
        // Teardown runs from the inside out: pass, scene, device, D3D object, then the fake
        // beneath them. The two checks let a test finish with a pass or a scene still open, for
        // instance after a failed assertion.
        if (RenderPass::current()) RenderPass::current()->endScene();
        if (Device().InScene()) Direct3DDevice_EndScene();
        Direct3DDevice_Destroy(Direct3DDevice_Current());
        D3DObject_Release();
        D3D9_DriverState = 0;
        fake_.reset();
        GetConfigManager()->Find("loglevel.engine.gpu")->SetText("ERROR");
        GetConfigManager()->Find("engine.srgb")->SetText("false");
    }

    // Opens a frame and ends pass 0, so a test pass can begin on its own.
    void OpenScene() {
        // Scene begin also sets the back buffer as render target 0, which is why a pass on the
        // back buffer needs no SetRenderTarget call afterwards.
        ASSERT_TRUE(Direct3DDevice_BeginScene(0, 0, 0));
        ASSERT_TRUE(Kv::DirectX9::StaticPass(0).endScene());
        State().ClearCalls();
    }

    testsupport::FakeD3DState& State() { return fake_->State(); }
    testsupport::RecordingDevice& Device() { return *fake_->Device(); }
    Kv::DirectX9::DefaultBackBuffer* BackBuffer() { return Direct3DDevice_Current()->getBackBuffer(); }

    // The message part of every game-log line so far.
    std::vector<std::string> LogMessages() { return logs_.Messages(); }
    // Compares whole messages, so a text with anything added before or after it does not count as
    // found.
    bool Logged(const std::string& message) {
        const auto messages = LogMessages();
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }

    testfiles::GameLogFolder logs_;
    std::optional<ScopedRecordingD3D> fake_;
};

TEST_F(Dx9PassesTest, BindStaticPassesSetsPassesZeroToFour) {
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        RenderPass& pass = Kv::DirectX9::StaticPass(i);
        EXPECT_EQ(pass.getRenderTarget(0), static_cast<Kv::DirectX9::RenderTarget*>(BackBuffer()));
        EXPECT_EQ(pass.getDepthBuffer(), &Direct3DDevice_Current()->depthBuffer);
        // Each bound static pass takes its own index as pipeline number, so pass 3 reports
        // pipeline 3.
        EXPECT_EQ(pass.getPipeline(), i);
        EXPECT_TRUE(pass.getDeviceStateFlag());
        EXPECT_EQ(pass.getTargetWidth(), 800);
        EXPECT_EQ(pass.getTargetHeight(), 600);
    }
    // Index 5 is a valid pass that bindStaticPasses leaves alone, so it still has its defaults: no
    // target and the device state flag off.
    EXPECT_EQ(Kv::DirectX9::StaticPass(5).getRenderTarget(0), nullptr);
    EXPECT_FALSE(Kv::DirectX9::StaticPass(5).getDeviceStateFlag());
}

TEST_F(Dx9PassesTest, BeginPassOutsideASceneTouchesNothing) {
    RenderPass pass;
    // setRenderTarget has overloads for back buffers and textures; the cast selects the first of
    // them.
    pass.setRenderTarget(0, static_cast<Kv::DriverNG::BackBuffer*>(BackBuffer()));
    // 2 is the one value missing from this range. The value 1 left by SetUp is among the refused
    // ones.
    for (std::int32_t state : {0, 1, 3, 4}) {
        D3D9_DriverState = state;
        EXPECT_FALSE(pass.beginPass());
    }
    // The state check has to come before any device work: a refused pass makes no call at all and
    // does not become the current pass.
    EXPECT_EQ(State().Calls().size(), 0u);
    EXPECT_EQ(RenderPass::current(), nullptr);
    EXPECT_TRUE(Logged("beginPass called, but driver state is not rendering"));
}

// Passes compare their targets with a record of what each device slot holds, and call the device
// just for slots that differ. The call counts at each stage show that record being filled, matched
// and emptied.
TEST_F(Dx9PassesTest, RedundantRenderTargetSetsAreSkipped) {
    OpenScene();
    Kv::DriverNG::System& system = Kv::DirectX9::GetSystem();
    std::unique_ptr<Kv::DriverNG::Texture> scene(system.createTexture(800, 600, Kv::PixelFormat::RGBA16F, true));
    std::unique_ptr<Kv::DriverNG::Texture> extra(system.createTexture(800, 600, Kv::PixelFormat::R32F, true));

    RenderPass pass;
    pass.setRenderTarget(0, static_cast<Kv::DriverNG::BackBuffer*>(BackBuffer()));
    ASSERT_TRUE(pass.beginPass());  // scene begin already set the back buffer
    EXPECT_EQ(State().CountOf("SetRenderTarget"), 0u);
    ASSERT_TRUE(pass.endScene());

    pass.setRenderTarget(0, scene.get());
    pass.setRenderTarget(1, extra.get());
    ASSERT_TRUE(pass.beginPass());
    ASSERT_TRUE(pass.endScene());
    // Both slots changed, slot 0 from the back buffer to the scene texture and slot 1 from none to
    // the extra one, hence two calls.
    EXPECT_EQ(State().CountOf("SetRenderTarget"), 2u);
    EXPECT_NE(Device().RenderTarget(0), testsupport::FakeObjectId(&Device().BackBuffer()));
    EXPECT_NE(Device().RenderTarget(1), 0u);

    State().ClearCalls();
    ASSERT_TRUE(pass.beginPass());  // the same surfaces again: no call
    ASSERT_TRUE(pass.endScene());
    EXPECT_EQ(State().CountOf("SetRenderTarget"), 0u);

    // A bare nullptr would not say which overload is meant, so it is cast to a texture pointer.
    pass.setRenderTarget(1, static_cast<Kv::DriverNG::Texture*>(nullptr));
    ASSERT_TRUE(pass.beginPass());  // the emptied slot is set to none once
    ASSERT_TRUE(pass.endScene());
    ASSERT_TRUE(pass.beginPass());
    ASSERT_TRUE(pass.endScene());
    // Two begins, one call: slot 0 is unchanged in both, and slot 1 is cleared by the first and
    // already recorded as empty for the second. Without that clear the old texture would stay
    // bound as a second output.
    ASSERT_EQ(State().CountOf("SetRenderTarget"), 1u);
    EXPECT_EQ(State().Last("SetRenderTarget")->Args[0], 1);
    EXPECT_EQ(Device().RenderTarget(1), 0u);
}

TEST_F(Dx9PassesTest, FailedRenderTargetSetStopsThePass) {
    OpenScene();
    std::unique_ptr<Kv::DriverNG::Texture> scene(
        Kv::DirectX9::GetSystem().createTexture(64, 64, Kv::PixelFormat::BGRA8, true));
    RenderPass pass;
    pass.setRenderTarget(0, scene.get());
    // A clear is requested so that its absence below proves that the pass stopped at the failed
    // target, before clearing whatever was bound earlier.
    pass.setClearColor(true, Kv::MakePixel8(1, 2, 3, 4));
    // The failure is armed for a single call, so the second beginPass meets a working device.
    State().FailOnce("SetRenderTarget", D3DERR_INVALIDCALL);
    EXPECT_FALSE(pass.beginPass());
    EXPECT_EQ(RenderPass::current(), nullptr);
    EXPECT_EQ(State().CountOf("Clear"), 0u);
    EXPECT_TRUE(pass.beginPass());  // the record was not updated: tried again
    // One failed call plus the retry. The pass is still active here; its destructor ends it, and
    // that runs before the texture's because locals are destroyed in reverse order.
    EXPECT_EQ(State().CountOf("SetRenderTarget"), 2u);
}

TEST_F(Dx9PassesTest, DefaultBackBufferThatNeedsAResetRefusesThePass) {
    OpenScene();
    // Changing vsync alters the present parameters the device should have, so the default back
    // buffer now needs a reset.
    GetConfigManager()->Find("engine.vsync")->SetText("false");
    RenderPass pass;
    pass.setRenderTarget(0, static_cast<Kv::DriverNG::BackBuffer*>(BackBuffer()));
    EXPECT_FALSE(pass.beginPass());
    // No reset may happen in the middle of a scene. The pass refuses to begin instead, and the
    // change stays pending until the next scene begin.
    EXPECT_EQ(Device().ResetCount(), 0);
    EXPECT_EQ(RenderPass::current(), nullptr);
    ASSERT_EQ(Direct3DDevice_EndScene(), 1);
    // The change the pass saw still resets the device at the next scene begin.
    ASSERT_TRUE(Direct3DDevice_BeginScene(0, 0, 0));
    EXPECT_EQ(Device().ResetCount(), 1);
    EXPECT_EQ(Device().PresentParameters().PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_EQ(Direct3DDevice_EndScene(), 1);
}

// Runs passes with different clear requests and compares the full argument list of the resulting
// Clear call. Depth and stencil are dropped from the flags when the pass has no depth buffer; if
// nothing remains, Clear is not called.
TEST_F(Dx9PassesTest, ClearFlagsNeedADepthBufferForDepthAndStencil) {
    struct Case {
        bool color, depth, stencil, withDepthBuffer;
        DWORD flags;  // 0: no clear at all
    };
    // The third row asks for depth and stencil without a buffer and so ends with no flags, whereas
    // the second still clears colour because that needs no depth buffer.
    const Case cases[] = {
        {false, false, false, true, 0},
        {true, false, false, false, D3DCLEAR_TARGET},
        {false, true, true, false, 0},
        {false, true, false, true, D3DCLEAR_ZBUFFER},
        {true, true, true, true, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL},
    };
    OpenScene();
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.color << c.depth << c.stencil << c.withDepthBuffer);
        RenderPass pass;
        pass.setRenderTarget(0, static_cast<Kv::DriverNG::BackBuffer*>(BackBuffer()));
        if (c.withDepthBuffer) pass.setDepthBuffer(&Direct3DDevice_Current()->depthBuffer);
        pass.setClearColor(c.color, Kv::MakePixel8(0x10, 0x20, 0x30, 0x40));
        pass.setClearDepth(c.depth, 0.25f);
        pass.setClearStencil(c.stencil, 7);
        // Last would otherwise find the Clear of an earlier case and hide that this one made none.
        State().ClearCalls();
        ASSERT_TRUE(pass.beginPass());
        ASSERT_TRUE(pass.endScene());
        const D3DCall* clear = State().Last("Clear");
        if (c.flags == 0) {
            EXPECT_EQ(clear, nullptr);
            continue;
        }
        ASSERT_NE(clear, nullptr);
        // count, flags, colour (BGRA8 bytes read as 0xAARRGGBB), depth, stencil
        float depth = 0.25f;
        // The recorder keeps arguments as integers, so the float is compared by its bit pattern:
        // 0.25f is 0x3E800000.
        std::uint32_t depthBits;
        std::memcpy(&depthBits, &depth, sizeof(depthBits));
        // Colour, depth and stencil values are passed along even when their flag is missing. In
        // the colour-only case the call still carries 0.25 and 7, and the flags alone decide what
        // is cleared. The leading 0 means no rectangles, so the whole target is cleared.
        EXPECT_EQ(clear->Args, (std::vector<std::int64_t>{0, c.flags, 0x40102030, depthBits, 7}));
    }
}

// The viewport is taken from the texture in slot 0, 128 x 64, and not from the 800 x 600 back
// buffer, with the full depth range from 0 to 1.
TEST_F(Dx9PassesTest, ViewportFollowsRenderTargetZero) {
    OpenScene();
    std::unique_ptr<Kv::DriverNG::Texture> small(
        Kv::DirectX9::GetSystem().createTexture(128, 64, Kv::PixelFormat::BGRA8, true));
    RenderPass pass;
    pass.setRenderTarget(0, small.get());
    ASSERT_TRUE(pass.beginPass());
    ASSERT_TRUE(pass.endScene());
    EXPECT_EQ(Device().Viewport().Width, 128u);
    EXPECT_EQ(Device().Viewport().Height, 64u);
    EXPECT_EQ(Device().Viewport().MinZ, 0.0f);
    EXPECT_EQ(Device().Viewport().MaxZ, 1.0f);
}

// First a pass without the flag writes its depth, blend and alpha test settings to the device.
// Then the same pass with the flag set must leave the device as it was, even though its stored
// depth settings have changed.
TEST_F(Dx9PassesTest, FixedStatesAreAppliedOnlyWithoutTheDeviceStateFlag) {
    OpenScene();
    RenderPass pass;
    pass.setRenderTarget(0, static_cast<Kv::DriverNG::BackBuffer*>(BackBuffer()));
    pass.setDepthState(true, true, D3DCMP_GREATEREQUAL);
    pass.setBlendState(true, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    pass.setAlphaTest(true, 99);
    ASSERT_TRUE(pass.beginPass());
    ASSERT_TRUE(pass.endScene());
    EXPECT_EQ(Device().RenderState(D3DRS_ZENABLE), 1u);
    EXPECT_EQ(Device().RenderState(D3DRS_ZWRITEENABLE), 1u);
    EXPECT_EQ(Device().RenderState(D3DRS_ZFUNC), DWORD(D3DCMP_GREATEREQUAL));
    EXPECT_EQ(Device().RenderState(D3DRS_ALPHABLENDENABLE), 1u);
    EXPECT_EQ(Device().RenderState(D3DRS_SRCBLEND), DWORD(D3DBLEND_SRCALPHA));
    EXPECT_EQ(Device().RenderState(D3DRS_DESTBLEND), DWORD(D3DBLEND_INVSRCALPHA));
    EXPECT_EQ(Device().RenderState(D3DRS_ALPHATESTENABLE), 1u);
    EXPECT_EQ(Device().RenderState(D3DRS_ALPHAREF), 99u);

    pass.setDeviceStateFlag(true);
    pass.setDepthState(false, false, D3DCMP_NEVER);
    State().ClearCalls();
    ASSERT_TRUE(pass.beginPass());
    ASSERT_TRUE(pass.endScene());
    EXPECT_EQ(State().CountOf("SetRenderState"), 0u);
    // D3DCMP_NEVER was stored in the pass but not sent, so the comparison from the first run is
    // still in force.
    EXPECT_EQ(Device().RenderState(D3DRS_ZFUNC), DWORD(D3DCMP_GREATEREQUAL));
}

TEST_F(Dx9PassesTest, SrgbSamplingOnlyWithDeviceStateFlagAndSetting) {
    struct Case {
        bool flag;
        const char* srgb;
        DWORD expected;
    };
    OpenScene();
    // The cases share one device and their order matters: the first turns sRGB sampling on, so the
    // second passes only if the pass actively writes 0 and does not merely skip the state.
    for (const Case& c : {Case{true, "true", 1}, Case{false, "true", 0}, Case{true, "false", 0}}) {
        SCOPED_TRACE(testing::Message() << c.flag << c.srgb);
        // The new text takes effect for the next pass without another D3D9_ReadSettings.
        GetConfigManager()->Find("engine.srgb")->SetText(c.srgb);
        RenderPass pass;
        pass.setRenderTarget(0, static_cast<Kv::DriverNG::BackBuffer*>(BackBuffer()));
        pass.setDeviceStateFlag(c.flag);
        ASSERT_TRUE(pass.beginPass());
        ASSERT_TRUE(pass.endScene());
        EXPECT_EQ(Device().SamplerState(0, D3DSAMP_SRGBTEXTURE, 77), c.expected);
        EXPECT_EQ(Device().SamplerState(1, D3DSAMP_SRGBTEXTURE, 77), c.expected);
    }
}

TEST_F(Dx9PassesTest, ConstantsAreWrittenInAscendingRegisterOrderLastValueWins) {
    OpenScene();
    RenderPass pass;
    pass.setRenderTarget(0, static_cast<Kv::DriverNG::BackBuffer*>(BackBuffer()));
    // Register 30 is set twice and before 20, so the result shows both the sorting and the
    // replacement: one write for 30, after 20, with the later value.
    pass.setVertexConstant(30, {3, 3, 3, 3});
    pass.setVertexConstant(20, {1, 1, 1, 1});
    pass.setVertexConstant(30, {4, 5, 6, 7});
    pass.setPixelConstant(4, {0.5f, 2, 0, 0});
    pass.setPixelConstant(1, {9, 9, 9, 9});
    ASSERT_TRUE(pass.beginPass());
    ASSERT_TRUE(pass.endScene());

    std::vector<std::int64_t> vertexRegisters;
    for (const auto& call : State().CallsNamed("SetVertexShaderConstantF")) vertexRegisters.push_back(call.Args[0]);
    // 8 and 12 are the starts of the two transform matrices, four registers each, which the pass
    // writes although the test set no transforms. The constants set above follow them.
    EXPECT_EQ(vertexRegisters, (std::vector<std::int64_t>{8, 12, 20, 30}));
    std::vector<std::int64_t> pixelRegisters;
    for (const auto& call : State().CallsNamed("SetPixelShaderConstantF")) pixelRegisters.push_back(call.Args[0]);
    EXPECT_EQ(pixelRegisters, (std::vector<std::int64_t>{1, 4}));
    const std::vector<float>& vs = Device().VertexConstants();
    // A register holds four floats, so register 30 covers floats 120 to 123 of the flat array.
    EXPECT_EQ(std::vector<float>(vs.begin() + 30 * 4, vs.begin() + 31 * 4), (std::vector<float>{4, 5, 6, 7}));
    const std::vector<float>& ps = Device().PixelConstants();
    EXPECT_EQ(std::vector<float>(ps.begin() + 4 * 4, ps.begin() + 5 * 4), (std::vector<float>{0.5f, 2, 0, 0}));
}

// setTransforms folds two D3D9 adjustments into the camera-to-screen matrix: depth from -1..1 to
// 0..1, and a half-pixel offset. Vectors are rows here, so translations sit in the last row.
TEST_F(Dx9PassesTest, TransformsMapDepthToUnitRangeAndShiftHalfAPixel) {
    OpenScene();
    RenderPass pass;
    // The target is set before the transforms because the half-pixel offset is computed from its
    // size.
    pass.setRenderTarget(0, static_cast<Kv::DriverNG::BackBuffer*>(BackBuffer()));  // 800 x 600
    Matrix4 local = Kv::DriverNG::IdentityMatrix4();
    local.m[3][0] = 5.0f;  // a translation, visible in both products
    Matrix4 projection = Kv::DriverNG::IdentityMatrix4();
    projection.m[0][0] = 2.0f;
    pass.setTransforms(local, projection, Kv::DriverNG::IdentityMatrix4());

    const Matrix4& screen = pass.getCameraToScreen();
    // Depth becomes 0.5 * z + 0.5, which takes -1 to 0 and 1 to 1. Clip space is 2 units wide, so
    // one of 800 pixels is 2/800 and half of it 1/800. Clip y points up while pixel rows run down,
    // hence the opposite sign for 1/600.
    const float expected[4][4] = {
        {2, 0, 0, 0},
        {0, 1, 0, 0},
        {0, 0, 0.5f, 0},
        {-1.0f / 800, 1.0f / 600, 0.5f, 1},
    };
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(screen.m[r][c], expected[r][c]) << r << "," << c;

    ASSERT_TRUE(pass.beginPass());
    ASSERT_TRUE(pass.endScene());
    // The matrices are stored row by row without transposing: row 0 of the product is register 8
    // and row 3 is register 11.
    const std::vector<float>& vs = Device().VertexConstants();
    // Registers 8..11: local x screen; its last row is (5 * 2 - 1/800, 1/600, 0.5, 1).
    EXPECT_FLOAT_EQ(vs[11 * 4 + 0], 10.0f - 1.0f / 800);
    EXPECT_FLOAT_EQ(vs[11 * 4 + 1], 1.0f / 600);
    EXPECT_FLOAT_EQ(vs[11 * 4 + 2], 0.5f);
    EXPECT_FLOAT_EQ(vs[8 * 4 + 0], 2.0f);
    // Registers 12..15: local alone.
    EXPECT_FLOAT_EQ(vs[15 * 4 + 0], 5.0f);
    EXPECT_FLOAT_EQ(vs[12 * 4 + 0], 1.0f);
}

// The static passes outlive a device: transforms set against an earlier, smaller target
// would shift a later device's frames by its half pixel.
TEST_F(Dx9PassesTest, ANewDeviceStartsTheStaticPassesWithIdentityTransforms) {
    Matrix4 local = Kv::DriverNG::IdentityMatrix4();
    local.m[3][0] = 5.0f;
    for (int i = 0; i < 5; ++i)
        Kv::DirectX9::StaticPass(i).setTransforms(local, Kv::DriverNG::IdentityMatrix4(), local);
    // Confirms that the old offset is really there before the device is replaced; otherwise the
    // identity checks below would prove nothing.
    ASSERT_FLOAT_EQ(Kv::DirectX9::StaticPass(3).getCameraToScreen().m[3][0], -1.0f / 800);

    Direct3DDevice_Destroy(Direct3DDevice_Current());
    const DRV_ModeInfo mode{320, 240, 60, 0, 0, 0};
    ASSERT_TRUE(Direct3DDevice::init(reinterpret_cast<HWND>(std::uintptr_t{0x77}), &mode));
    // Binding again is the step expected to clear the transforms, along with pointing the passes
    // at the new back buffer.
    Kv::DirectX9::bindStaticPasses();
    const Matrix4 identity = Kv::DriverNG::IdentityMatrix4();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const RenderPass& pass = Kv::DirectX9::StaticPass(i);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                EXPECT_EQ(pass.getLocalToCamera().m[r][c], identity.m[r][c]) << r << "," << c;
                EXPECT_EQ(pass.getCameraToScreen().m[r][c], identity.m[r][c]) << r << "," << c;
            }
    }

    // What the screen pass hands the new device: registers 8..11 and 12..15 are identity.
    OpenScene();
    ASSERT_TRUE(Kv::DirectX9::StaticPass(3).beginPass());
    ASSERT_TRUE(Kv::DirectX9::StaticPass(3).endScene());
    const std::vector<float>& vs = Device().VertexConstants();
    // Both matrices start at a multiple of four, so reg % 4 is the row in either one: register 13
    // is row 1 of the second and has its 1 in column 1.
    for (int reg = 8; reg < 16; ++reg)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(vs[reg * 4 + c], (reg % 4 == c) ? 1.0f : 0.0f) << reg << "," << c;
}

TEST_F(Dx9PassesTest, TexturesBindToPixelAndVertexSamplersOnlyOnceCreated) {
    OpenScene();
    Kv::DriverNG::System& system = Kv::DirectX9::GetSystem();
    std::unique_ptr<Kv::DriverNG::Texture> made(system.createTexture(8, 8, Kv::PixelFormat::BGRA8, false));
    std::unique_ptr<Kv::DriverNG::Texture> unmade(system.createTexture(8, 8, Kv::PixelFormat::BGRA8, false));
    auto* madeTexture = static_cast<Kv::DirectX9::Texture*>(made.get());
    // Asking for the surface is what creates the D3D texture behind this object. The other texture
    // gets no such request and therefore has nothing to bind.
    ASSERT_NE(madeTexture->getSurface(), nullptr);

    RenderPass pass;
    pass.setRenderTarget(0, static_cast<Kv::DriverNG::BackBuffer*>(BackBuffer()));
    pass.setTexture(2, made.get());
    pass.setTexture(3, unmade.get());
    pass.setVertexTexture(1, made.get());
    pass.setTexture(8, made.get());  // out of range: ignored
    ASSERT_TRUE(pass.beginPass());
    ASSERT_TRUE(pass.endScene());
    const std::uint64_t id = FakeObjectId(madeTexture->getD3DTexture());
    EXPECT_EQ(Device().BoundTexture(2), id);
    EXPECT_EQ(Device().BoundTexture(3), 0u);
    // Vertex samplers are numbered from D3DVERTEXTEXTURESAMPLER0, so vertex slot 1 does not
    // collide with pixel sampler 1.
    EXPECT_EQ(Device().BoundTexture(D3DVERTEXTEXTURESAMPLER0 + 1), id);
    // Four textures were set but two calls were made: the uncreated one and the one for slot 8
    // cause none.
    EXPECT_EQ(State().CountOf("SetTexture"), 2u);
}

// Ending a pass that is not current must not disturb the one that is, so the refused call leaves
// the first pass active and able to end normally.
TEST_F(Dx9PassesTest, EndSceneOnlyEndsTheCurrentPass) {
    OpenScene();
    RenderPass first;
    RenderPass second;
    first.setRenderTarget(0, static_cast<Kv::DriverNG::BackBuffer*>(BackBuffer()));
    ASSERT_TRUE(first.beginPass());
    EXPECT_FALSE(second.endScene());
    EXPECT_EQ(RenderPass::current(), &first);
    EXPECT_TRUE(Logged("endScene called, but this render pass is not active"));
    EXPECT_TRUE(first.endScene());
    EXPECT_EQ(RenderPass::current(), nullptr);
    ASSERT_EQ(Direct3DDevice_EndScene(), 1);
    // With the scene closed the same pass is refused for a different reason, and the log names the
    // driver state.
    EXPECT_FALSE(first.endScene());
    EXPECT_TRUE(Logged("endScene called, but driver state is not rendering"));
}

TEST_F(Dx9PassesTest, DestroyingTheActivePassEndsIt) {
    OpenScene();
    auto pass = std::make_unique<RenderPass>();
    pass->setRenderTarget(0, static_cast<Kv::DriverNG::BackBuffer*>(BackBuffer()));
    ASSERT_TRUE(pass->beginPass());
    pass.reset();
    // The destructor has to clear the global pointer. TearDown calls endScene through it and would
    // otherwise reach a deleted pass.
    EXPECT_EQ(RenderPass::current(), nullptr);
    EXPECT_TRUE(Logged("~RenderPass() called in an active Pass"));
}

TEST_F(Dx9PassesTest, StoredValuesAndSlotsOutOfRange) {
    RenderPass pass;
    // The return value is the slot passed in, for the ignored slot 4 as well as the accepted slot
    // 3, so it does not tell whether anything was stored.
    EXPECT_EQ(pass.setRenderTarget(4, static_cast<Kv::DriverNG::BackBuffer*>(BackBuffer())), 4);
    EXPECT_EQ(pass.getRenderTarget(0), nullptr);
    EXPECT_EQ(pass.setRenderTarget(3, static_cast<Kv::DriverNG::BackBuffer*>(BackBuffer())), 3);
    EXPECT_EQ(pass.getRenderTarget(3), static_cast<Kv::DirectX9::RenderTarget*>(BackBuffer()));
    EXPECT_EQ(pass.getTargetWidth(), 0);  // slot 0 is still empty
    pass.setConstantColor(Kv::MakePixel8(0xAA, 0xBB, 0xCC, 0xDD));
    // The arguments are red, green, blue, alpha, while the packed value has alpha in its top byte:
    // 0xDD leads, then AA, BB and CC.
    EXPECT_EQ(pass.getConstantColor(), 0xDDAABBCCu);
}

TEST_F(Dx9PassesTest, BackBufferReadBackOfTheDefaultBackBuffer) {
    std::vector<std::uint8_t> pixels(800 * 600 * 4);
    Kv::Bitmap target(pixels.data(), 800 * 4, 600, Kv::PixelFormat::BGRA8);
    // Reading back takes two calls with the same bitmap: the first answers 1, the second 0, and
    // after that nothing is pending. A null bitmap answers -1 and is logged.
    EXPECT_EQ(BackBuffer()->read(&target), 1);
    EXPECT_EQ(BackBuffer()->read(&target), 0);
    EXPECT_FALSE(BackBuffer()->readPending());
    EXPECT_EQ(BackBuffer()->read(nullptr), -1);
    EXPECT_TRUE(Logged("BackBuffer read called without target bitmap"));
}

TEST_F(Dx9PassesTest, AdditionalSwapChainBackBuffer) {
    D3DPRESENT_PARAMETERS params = BackBuffer()->getPresentParams();
    params.BackBufferWidth = 320;
    params.BackBufferHeight = 240;
    Kv::DirectX9::BackBuffer extra(params);
    // Constructing the object makes nothing on the device, so presenting at this point just logs.
    // The swap chain and its surface appear with recreate.
    extra.present();
    EXPECT_TRUE(Logged("BackBuffer present called prior to rendering"));
    ASSERT_TRUE(extra.recreate());
    EXPECT_NE(extra.getSwapChain(), nullptr);
    EXPECT_NE(extra.getSurface(), nullptr);
    EXPECT_EQ(State().CountOf("CreateAdditionalSwapChain"), 1u);
    extra.present();
    EXPECT_EQ(State().CountOf("SwapChain.Present"), 1u);
    extra.releaseDeviceObjects();
    EXPECT_EQ(extra.getSwapChain(), nullptr);
    // The size survives the release because it belongs to the stored parameters, which a later
    // recreate uses again.
    EXPECT_EQ(extra.getWidth(), 320);

    State().FailOnce("CreateAdditionalSwapChain", D3DERR_INVALIDCALL);
    EXPECT_FALSE(extra.recreate());
}

// A negative mode size has to become 0 in the present parameters, the D3D9 way of asking for the
// window's size.
TEST(DefaultBackBufferTest, AModeWithoutASizeAsksForTheWindowsSize) {
    testfiles::GameLogFolder logs;
    D3D9_GpuLog();
    testsupport::ScopedRecordingD3D fake;
    ASSERT_TRUE(D3DObject_Create());
    // A handle the window layer does not know: its client size cannot be read.
    const DRV_ModeInfo mode{-1, -1, -1, 0, 0, 0};
    ASSERT_TRUE(Direct3DDevice::init(reinterpret_cast<HWND>(std::uintptr_t{0x78}), &mode));
    ASSERT_NE(fake.Device(), nullptr);
    // The device fills a 0 in from the window (here its own default size).
    EXPECT_GT(fake.Device()->PresentParameters().BackBufferWidth, 0u);
    // The fields are unsigned, so a -1 passed straight through would show up as 4294967295; the
    // upper bound catches that.
    EXPECT_LT(fake.Device()->PresentParameters().BackBufferWidth, 100000u);
    EXPECT_LT(fake.Device()->PresentParameters().BackBufferHeight, 100000u);
    Direct3DDevice_Destroy(Direct3DDevice_Current());
    D3DObject_Release();
}

TEST(DefaultBackBufferTest, WithoutModeThereIsNoSwapChain) {
    testfiles::GameLogFolder logs;
    D3D9_GpuLog();
    // Needs no D3D object or device: without a mode, the constructor leaves both swap chain and
    // surface empty.
    Kv::DirectX9::DefaultBackBuffer backBuffer(nullptr, nullptr);
    EXPECT_EQ(backBuffer.getSwapChain(), nullptr);
    EXPECT_EQ(backBuffer.getSurface(), nullptr);
}

// On the real device (headless through SDL's offscreen driver): a pass that clears the
// default back buffer leaves that colour in the presented frame.
TEST(Dx9PassesRealDeviceTest, PassClearsTheDefaultBackBufferToItsColour) {
    // No recording D3D is installed here, so the driver reaches the real implementation. The
    // fixture's setup and cleanup are therefore repeated by hand.
    testfiles::GameLogFolder logs;
    D3D9_GpuLog();
    D3D9_ReadSettings();
    GetConfigManager()->Find("engine.vsync")->SetText("true");
    ASSERT_TRUE(D3DObject_Create());
    const DRV_ModeInfo mode{64, 48, 60, 0, 0, 0};
    ASSERT_TRUE(Direct3DDevice::init(reinterpret_cast<HWND>(std::uintptr_t{0x55}), &mode));
    Kv::DirectX9::bindStaticPasses();
    D3D9_DriverState = 1;

    ASSERT_TRUE(Direct3DDevice_BeginScene(0, 0, 0));
    ASSERT_TRUE(Kv::DirectX9::StaticPass(0).endScene());
    RenderPass pass;
    pass.setRenderTarget(0, static_cast<Kv::DriverNG::BackBuffer*>(Direct3DDevice_Current()->getBackBuffer()));
    pass.setClearColor(true, Kv::MakePixel8(200, 100, 50, 255));
    ASSERT_TRUE(pass.beginPass());
    ASSERT_TRUE(pass.endScene());
    ASSERT_EQ(Direct3DDevice_EndScene(), 1);

    std::vector<std::uint32_t> pixels;
    ASSERT_TRUE(platform::d3d9::testing::ReadBackBufferPixels(Direct3DDevice_Current()->device, 0, 0, 64, 48, pixels));
    ASSERT_EQ(pixels.size(), 64u * 48u);
    // Samples the first pixel, the centre (row 24, column 32, index 1568) and the last one, so a
    // clear that covered part of the target would be noticed.
    for (std::size_t i : {std::size_t{0}, std::size_t{64 * 24 + 32}, pixels.size() - 1}) {
        const std::uint32_t p = pixels[i];
        // Pixels are read as 0xAARRGGBB, and a difference of 2 per channel is allowed for
        // rounding.
        EXPECT_NEAR(int((p >> 16) & 0xFF), 200, 2) << i;
        EXPECT_NEAR(int((p >> 8) & 0xFF), 100, 2) << i;
        EXPECT_NEAR(int(p & 0xFF), 50, 2) << i;
    }

    Direct3DDevice_Destroy(Direct3DDevice_Current());
    D3DObject_Release();
    D3D9_DriverState = 0;
}

}  // namespace
