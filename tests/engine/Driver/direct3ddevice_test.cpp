/*
 * Runs the Direct3D 9 device wrapper against a recording fake and checks what reaches Direct3D,
 * what the wrapper caches, what it logs and how D3D9_DriverState moves. The fixture sets up log
 * level, settings, fake and Direct3D object in that order, and takes device, object and fake down
 * in the reverse order. Tests then start a device, inject a failure, a lost device, a resize or a
 * changed setting through the fake, the window or the configuration, and run a frame with
 * BeginScene and EndScene. Most of the recovery rules show up at the next BeginScene, which
 * decides whether to skip, reset or draw. The last groups cover screenshots and the ImGui context
 * tied to the device.
 */
#include "engine/Driver/direct3ddevice.h"

#include <gtest/gtest.h>
#include <imgui/imgui.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/d3d9enum.h"
#include "host/configmanager.h"
#include "host/logrecord.h"
#include "platform/testing_window.h"
#include "platform/win32/window.h"
#include "tests/support/fake_clock.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingdevice.h"

namespace {

using testsupport::D3DCall;
using testsupport::ScopedRecordingD3D;

// A non-null value that names no real window. Tests that depend on a client size or a window style
// use TestWindowHandle instead.
HWND TestWindow() { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1234)); }

// By their use below, the first five values are width, height, refresh rate, full-screen flag and
// borderless flag.
DRV_ModeInfo WindowedMode() { return DRV_ModeInfo{800, 600, 60, 0, 0, 0}; }

// Direct3D 9 takes float render states as a DWORD holding the float's bit pattern, so 1.0f is
// expected as 0x3F800000 and not as 1. memcpy reads the bits without breaking the aliasing rules.
DWORD Bits(float value) {
    DWORD bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// logs_ is declared first and so is destroyed last, after the fake. fake_ is optional so that
// SetUp and TearDown can decide when it begins and ends.
class Direct3DDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        D3D9_GpuLog();
        // The result of Find is used without a null check, so this setting has to exist by now.
        // INFO is needed because the tests look for progress messages such as "Create device
        // done." as well as for errors.
        GetConfigManager()->Find("loglevel.engine.gpu")->SetText("INFO");
        D3D9_ReadSettings();
        // The configuration outlives a single test, and
        // ResetWhoseSwapChainCannotBeTakenFailsAndIsTriedAgain leaves vsync off. Without this line
        // the interval expected after init would depend on test order.
        SetVsync(true);
        D3D9_DriverState = 0;
        // The fake has to be in place before D3DObject_Create, so that the object made there is
        // the recording one.
        fake_.emplace();
        ASSERT_TRUE(D3DObject_Create());
    }
    void TearDown() override {
        // Current is null here after a test that destroyed the device itself or never got one, so
        // Destroy is called with null in those runs.
        Direct3DDevice_Destroy(Direct3DDevice_Current());
        D3DObject_Release();
        D3D9_DriverState = 0;
        // This time is kept outside the device. TextureCachePassRunsEveryTenSeconds leaves 20002
        // behind and expects 0 in its own first frame, so it is put back after each test.
        D3D9_SetLastTextureCachePass(0);
        fake_.reset();
        GetConfigManager()->Find("loglevel.engine.gpu")->SetText("ERROR");
    }

    static void SetVsync(bool on) { GetConfigManager()->Find("engine.vsync")->SetText(on ? "true" : "false"); }

    // A ready device, as the driver's start-up leaves it.
    void StartDevice(DRV_ModeInfo mode = WindowedMode()) {
        // Held in a member so that the address given to init stays valid for the whole test and
        // not just for this call.
        mode_ = mode;
        ASSERT_TRUE(Direct3DDevice::init(TestWindow(), &mode_));
        // Init does not do this step itself: a test that calls init directly and then draws a
        // frame, such as the window resize one, repeats this line and the next.
        Kv::DirectX9::bindStaticPasses();
        // 1 is the state between frames. The tests below show BeginScene moving it to 2, EndScene
        // back to 1, a lost device giving 3 and any other failed reset giving 4.
        D3D9_DriverState = 1;
        // Creation sends many states. Dropping them here lets a test count from zero.
        State().ClearCalls();
    }

    testsupport::FakeD3DState& State() { return fake_->State(); }
    // Usable only once a device has been created, since the pointer is dereferenced unchecked.
    testsupport::RecordingDevice& Device() { return *fake_->Device(); }

    // The message part of every game-log line so far.
    std::vector<std::string> LogMessages() { return logs_.Messages(); }
    // Compares whole messages, so an expected text has to be complete, down to the HRESULT name.
    bool Logged(const std::string& message) {
        const auto messages = LogMessages();
        return std::find(messages.begin(), messages.end(), message) != messages.end();
    }

    testfiles::GameLogFolder logs_;
    std::optional<ScopedRecordingD3D> fake_;
    DRV_ModeInfo mode_{};
};

// --- creation

TEST_F(Direct3DDeviceTest, InitWithoutDirect3DObjectFails) {
    // SetUp has already made the object, so the case is built by releasing it; TearDown then
    // releases a second time.
    D3DObject_Release();
    const DRV_ModeInfo mode = WindowedMode();
    EXPECT_FALSE(Direct3DDevice::init(TestWindow(), &mode));
    EXPECT_EQ(Direct3DDevice_Current(), nullptr);
    EXPECT_TRUE(Logged("Direct3DDevice::init called, but D3DObject not initialized"));
    EXPECT_EQ(State().CountOf("D3D.CreateDevice"), 0u);
}

TEST_F(Direct3DDeviceTest, InitSetsUpCachesBackBufferAndDepthBuffer) {
    StartDevice();
    Direct3DDevice* d = Direct3DDevice_Current();
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->window, TestWindow());
    // The window's size cannot be read here, so the mode's size stands.
    EXPECT_EQ(d->getBackBuffer()->getWidth(), 800);
    EXPECT_EQ(d->getBackBuffer()->getHeight(), 600);
    EXPECT_EQ(d->depthBuffer.getWidth(), 800);
    EXPECT_EQ(d->depthBuffer.getHeight(), 600);
    // Right after init the depth buffer knows its size but holds no surface of its own.
    EXPECT_EQ(d->depthBuffer.getD3DSurface(), nullptr);
    EXPECT_EQ(d->getBackBuffer()->getFormat(nullptr), Kv::PixelFormat::BGRX8);

    const auto& params = Device().PresentParameters();
    EXPECT_TRUE(params.Windowed);
    EXPECT_EQ(params.BackBufferCount, 1u);
    EXPECT_EQ(params.SwapEffect, D3DSWAPEFFECT_DISCARD);
    EXPECT_TRUE(params.EnableAutoDepthStencil);
    EXPECT_EQ(params.AutoDepthStencilFormat, D3DFMT_D24X8);
    EXPECT_EQ(params.PresentationInterval, D3DPRESENT_INTERVAL_DEFAULT);
    // This is the first of three vertex processing modes that init tries; the fallback tests below
    // cover the other two.
    EXPECT_EQ(Device().BehaviorFlags(), DWORD(D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE));

    const std::pair<D3DRENDERSTATETYPE, DWORD> states[] = {
        {D3DRS_ZWRITEENABLE, FALSE},        {D3DRS_ZENABLE, FALSE},          {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_FILLMODE, D3DFILL_SOLID},    {D3DRS_CULLMODE, D3DCULL_CCW},   {D3DRS_ALPHABLENDENABLE, FALSE},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},     {D3DRS_DESTBLEND, D3DBLEND_ZERO}, {D3DRS_FOGENABLE, FALSE},
        {D3DRS_RANGEFOGENABLE, FALSE},      {D3DRS_FOGCOLOR, 0},             {D3DRS_FOGTABLEMODE, D3DFOG_NONE},
        {D3DRS_FOGVERTEXMODE, D3DFOG_NONE}, {D3DRS_FOGSTART, Bits(0.0f)},    {D3DRS_FOGEND, Bits(1.0f)},
        {D3DRS_FOGDENSITY, Bits(1.0f)},     {D3DRS_ALPHATESTENABLE, FALSE},  {D3DRS_ALPHAREF, 64},
        {D3DRS_ALPHAFUNC, D3DCMP_GREATER},  {D3DRS_STENCILENABLE, FALSE},
    };
    // Each state is checked on both sides, in the wrapper's cache and on the device. If the two
    // disagreed, a later set of the cached value would be skipped while the device held something
    // else.
    for (const auto& [state, value] : states) {
        EXPECT_EQ(d->renderStates[state], static_cast<std::int32_t>(value)) << "state " << state;
        // 0xDEAD equals none of the expected values, so a state answered with it fails the check.
        EXPECT_EQ(Device().RenderState(state, 0xDEAD), value) << "state " << state;
    }
    // -1 marks a state that init did not set. It cannot be mistaken for a cached FALSE, which is
    // 0.
    EXPECT_EQ(d->renderStates[D3DRS_LIGHTING], -1);
    for (DWORD sampler = 0; sampler < 8; ++sampler) {
        EXPECT_EQ(Device().SamplerState(sampler, D3DSAMP_ADDRESSU), DWORD(D3DTADDRESS_CLAMP));
        EXPECT_EQ(Device().SamplerState(sampler, D3DSAMP_ADDRESSV), DWORD(D3DTADDRESS_CLAMP));
        // Init sets the two address modes on each of the eight samplers but leaves the filters
        // unknown. ResetSendsCachedStatesAgainAndForgetsTexturesAndTargets relies on this for its
        // count of 16.
        EXPECT_EQ(d->samplerStates[sampler][D3DSAMP_MINFILTER], -1);
    }
    // Fake caps: anisotropy 16, 256 vertex constants.
    const std::int32_t expectedFilters[4][6] = {
        {D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC, D3DTEXF_ANISOTROPIC, D3DTEXF_ANISOTROPIC, D3DTEXF_ANISOTROPIC},
        {D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_ANISOTROPIC, D3DTEXF_ANISOTROPIC, D3DTEXF_ANISOTROPIC, D3DTEXF_ANISOTROPIC},
        {D3DTEXF_POINT, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR},
        {2, 2, 2, 4, 8, 16},
    };
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 6; ++column) EXPECT_EQ(d->filterTable[row][column], expectedFilters[row][column]);
    EXPECT_EQ(D3D9Driver.MaxBones, 60);
    EXPECT_TRUE(Logged("Device: maxbones=60"));
    EXPECT_TRUE(Logged("Create device done."));
}

TEST_F(Direct3DDeviceTest, AnisotropyIsCappedByTheDevice) {
    // The caps have to be changed before StartDevice, because init builds the filter table and the
    // bone limit from them.
    fake_->D3D().Adapters()[0].Caps.MaxAnisotropy = 4;
    fake_->D3D().Adapters()[0].Caps.MaxVertexShaderConst = 100;
    StartDevice();
    const Direct3DDevice* d = Direct3DDevice_Current();
    // The levels 2, 2, 2, 4, 8, 16 are each held to the device's maximum of 4, so only the last
    // two columns change.
    const std::int32_t expected[6] = {2, 2, 2, 4, 4, 4};
    for (int column = 0; column < 6; ++column) EXPECT_EQ(d->filterTable[3][column], expected[column]);
    // Dropping from 256 to 100 constants takes the limit from 60 to 21: 156 constants fewer cost
    // 39 bones, which is four constants for each bone.
    EXPECT_EQ(D3D9Driver.MaxBones, 21);
}

TEST_F(Direct3DDeviceTest, DeviceCreationFallsBackToMixed) {
    // Only the first CreateDevice call fails, so the pure hardware attempt is refused and the
    // mixed one succeeds. The software message must then be absent.
    State().FailOnce("D3D.CreateDevice", D3DERR_NOTAVAILABLE);
    StartDevice();
    EXPECT_EQ(Device().BehaviorFlags(), DWORD(D3DCREATE_MIXED_VERTEXPROCESSING));
    EXPECT_TRUE(Logged("Creating a pure hardware device failed, trying a mixed one!"));
    EXPECT_FALSE(Logged("Creating a mixed hardware device failed, trying a software one!"));
}

TEST_F(Direct3DDeviceTest, DeviceCreationThatNeverSucceedsLeavesNoDevice) {
    State().FailAlways("D3D.CreateDevice", D3DERR_NOTAVAILABLE);
    const DRV_ModeInfo mode = WindowedMode();
    EXPECT_FALSE(Direct3DDevice::init(TestWindow(), &mode));
    EXPECT_EQ(Direct3DDevice_Current(), nullptr);
    // One call each for the pure hardware, mixed and software attempts; after the third, init
    // gives up.
    EXPECT_EQ(State().CountOf("D3D.CreateDevice"), 3u);
    EXPECT_TRUE(Logged("Creating a mixed hardware device failed, trying a software one!"));
    EXPECT_TRUE(Logged("Error: CreateDevice() failed"));
}

TEST_F(Direct3DDeviceTest, ExclusiveFullScreenOnlyWithoutBorderless) {
    struct Case {
        std::uint8_t fullscreen, borderless;
        BOOL windowed;
        D3DFORMAT format;
        UINT refresh;
    };
    // Only full screen without borderless gives an exclusive device. The other two rows are
    // windowed, and Direct3D 9 requires a refresh rate of 0 there, so the mode's 75 must not be
    // passed on.
    const Case cases[] = {
        {1, 0, FALSE, D3DFMT_X8R8G8B8, 75},
        {1, 1, TRUE, D3DFMT_UNKNOWN, 0},
        {0, 0, TRUE, D3DFMT_UNKNOWN, 0},
    };
    for (const Case& c : cases) {
        // The trace number reads as two digits, full screen then borderless: 10, 11 and 0 for the
        // three rows.
        SCOPED_TRACE(int(c.fullscreen) * 10 + c.borderless);
        State().ClearCalls();
        const DRV_ModeInfo mode{1024, 768, 75, c.fullscreen, c.borderless, 0};
        // No device is destroyed between the rows: each init replaces the one before, and TearDown
        // removes the last.
        ASSERT_TRUE(Direct3DDevice::init(TestWindow(), &mode));
        const D3DCall* create = State().Last("D3D.CreateDevice");
        ASSERT_NE(create, nullptr);
        const auto& params = Device().PresentParameters();
        EXPECT_EQ(params.Windowed, c.windowed);
        EXPECT_EQ(params.FullScreen_RefreshRateInHz, c.refresh);
        EXPECT_EQ(params.BackBufferWidth, 1024u);
        EXPECT_EQ(params.BackBufferHeight, 768u);
        // D3DFMT_UNKNOWN in the table means that the format is not compared for that row.
        if (c.format == D3DFMT_X8R8G8B8) {
            EXPECT_EQ(params.BackBufferFormat, D3DFMT_X8R8G8B8);
        }
    }
}

TEST_F(Direct3DDeviceTest, DestroyReleasesEveryDeviceObject) {
    StartDevice();
    Direct3DDevice* d = Direct3DDevice_Current();
    // Binding comes first so that the depth buffer is in use when the device goes, and its release
    // is covered too.
    ASSERT_TRUE(d->depthBuffer.bind());
    Direct3DDevice_Destroy(d);
    EXPECT_EQ(Direct3DDevice_Current(), nullptr);
    EXPECT_EQ(State().LiveTotal(), 0);
    EXPECT_EQ(State().LiveCount(testsupport::D3DObjectKind::Device), 0);
    // The static passes outlive the device, so they must not keep pointers to its back buffer and
    // depth buffer.
    EXPECT_EQ(Kv::DirectX9::StaticPass(0).getRenderTarget(0), nullptr);
    EXPECT_EQ(Kv::DirectX9::StaticPass(0).getDepthBuffer(), nullptr);
    EXPECT_TRUE(Logged("Device: shutdown"));
}

// --- cached setters

TEST_F(Direct3DDeviceTest, CachedRenderStateSkipsEqualValuesAndKeepsEntryOnFailure) {
    StartDevice();
    Direct3DDevice* d = Direct3DDevice_Current();
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);  // as init left it
    EXPECT_EQ(State().CountOf("SetRenderState"), 0u);
    State().FailOnce("SetRenderState", D3DERR_INVALIDCALL);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    // The entry keeps the old value after a failure. Had it taken D3DCMP_ALWAYS already, the retry
    // below would look like an equal value and be skipped, leaving the device on LESSEQUAL.
    EXPECT_EQ(d->renderStates[D3DRS_ZFUNC], static_cast<std::int32_t>(D3DCMP_LESSEQUAL));
    // The message prints both arguments as plain numbers: D3DRS_ZFUNC is 23 and D3DCMP_ALWAYS is
    // 8.
    EXPECT_TRUE(Logged("IDirect3DDevice9::SetRenderState(23,8) failed: HRESULT = D3DERR_INVALIDCALL"));
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    EXPECT_EQ(State().CountOf("SetRenderState"), 2u);
    EXPECT_EQ(d->renderStates[D3DRS_ZFUNC], static_cast<std::int32_t>(D3DCMP_ALWAYS));
}

TEST_F(Direct3DDeviceTest, CachedTextureUsesStageAndVertexEntries) {
    StartDevice();
    Direct3DDevice* d = Direct3DDevice_Current();
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(d->device->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    EXPECT_EQ(d->SetTexture(3, texture), D3D_OK);
    EXPECT_EQ(d->SetTexture(3, texture), D3D_OK);
    // The vertex samplers are numbered from 257, far beyond the pixel stages, so they have a cache
    // array of their own. Sampler 258 lands in vertexTextures[1].
    EXPECT_EQ(d->SetTexture(D3DVERTEXTEXTURESAMPLER0 + 1, texture), D3D_OK);
    // Three requests but two device calls, because the repeated one on stage 3 matched its entry.
    EXPECT_EQ(State().CountOf("SetTexture"), 2u);
    EXPECT_EQ(d->stageTextures[3], texture);
    EXPECT_EQ(d->vertexTextures[1], texture);
    State().FailOnce("SetTexture", D3DERR_INVALIDCALL);
    EXPECT_EQ(d->SetTexture(3, nullptr), D3DERR_INVALIDCALL);
    // Unlike a failed SetRenderState, a failed SetTexture does not leave the old value in its
    // entry. With null there, asking for the texture again differs from the entry and is sent.
    EXPECT_EQ(d->stageTextures[3], nullptr);
    texture->Release();
}

// --- the frame bracket

TEST_F(Direct3DDeviceTest, SceneBeginsClearsWithFogColourAndEnds) {
    StartDevice();
    // The fog colour is set with a zero alpha byte, which lets the clear check below show that the
    // alpha is filled in.
    Direct3DDevice_Current()->SetRenderState(D3DRS_FOGCOLOR, 0x00336699);
    State().ClearCalls();
    ASSERT_TRUE(Direct3DDevice_BeginScene(0, 0, 0));
    EXPECT_EQ(D3D9_DriverState, 2);
    EXPECT_TRUE(Device().InScene());
    EXPECT_EQ(Kv::DirectX9::RenderPass::current(), &Kv::DirectX9::StaticPass(0));
    const D3DCall* clear = State().Last("Clear");
    ASSERT_NE(clear, nullptr);
    // count, flags, colour, depth, stencil
    EXPECT_EQ(clear->Args, (std::vector<std::int64_t>{0, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699u, Bits(1.0f), 0}));
    EXPECT_EQ(State().CountOf("Reset"), 0u);

    EXPECT_EQ(Direct3DDevice_EndScene(), 1);
    EXPECT_EQ(D3D9_DriverState, 1);
    EXPECT_FALSE(Device().InScene());
    EXPECT_EQ(Device().PresentCount(), 1);
}

TEST_F(Direct3DDeviceTest, LostDeviceSkipsFramesUntilItCanBeReset) {
    StartDevice();
    Device().MakeLost();
    EXPECT_FALSE(Direct3DDevice_BeginScene(0, 0, 0));

    EXPECT_EQ(D3D9_DriverState, 3);
    // While the device is lost a frame must stop after the cooperative level check, since a Reset
    // would fail and drawing would be wasted.
    EXPECT_EQ(State().CountOf("Reset"), 0u);
    EXPECT_EQ(State().CountOf("BeginScene"), 0u);
    EXPECT_TRUE(Logged("IDirect3DDevice9::TestCooperativeLevel failed: HRESULT = D3DERR_DEVICELOST"));

    EXPECT_FALSE(Direct3DDevice_BeginScene(0, 0, 0));  // still lost: tried again, skipped again
    EXPECT_EQ(D3D9_DriverState, 3);

    Device().MakeResettable();
    ASSERT_TRUE(Direct3DDevice_BeginScene(0, 0, 0));
    EXPECT_EQ(Device().ResetCount(), 1);
    EXPECT_EQ(D3D9_DriverState, 2);
    const auto names = State().CallNames();
    // Gives the position of the first call of that name, or names.size() if there is none. A
    // missing EvictManagedResources therefore fails the first comparison below, because it would
    // not come before Reset.
    const auto at = [&](const char* name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_LT(at("EvictManagedResources"), at("Reset"));
    EXPECT_LT(at("Reset"), at("BeginScene"));
    EXPECT_EQ(Direct3DDevice_EndScene(), 1);
}

TEST_F(Direct3DDeviceTest, FailedResetEndsInStateThreeOrFour) {
    struct Case {
        HRESULT resetResult;
        std::int32_t state;
    };
    StartDevice();
    // The result of Reset picks the state: D3DERR_DEVICELOST means waiting goes on, which is 3,
    // while any other error tried here gives 4.
    for (const Case& c : {Case{D3DERR_DEVICELOST, 3}, Case{D3DERR_INVALIDCALL, 4}}) {
        SCOPED_TRACE(c.state);
        // Set again in each round so that BeginScene sees a device that can be reset and gets as
        // far as calling Reset.
        Device().SetCooperativeLevel(D3DERR_DEVICENOTRESET);
        State().FailOnce("Reset", c.resetResult);
        EXPECT_FALSE(Direct3DDevice_BeginScene(0, 0, 0));
        EXPECT_EQ(D3D9_DriverState, c.state);
        EXPECT_EQ(State().CountOf("BeginScene"), 0u);
    }
    // The next frame tries again and recovers.
    ASSERT_TRUE(Direct3DDevice_BeginScene(0, 0, 0));
    EXPECT_EQ(D3D9_DriverState, 2);
    // Counts only resets that succeeded; the two failed ones above are not in it.
    EXPECT_EQ(Device().ResetCount(), 1);
    EXPECT_EQ(Direct3DDevice_EndScene(), 1);
}

TEST_F(Direct3DDeviceTest, DeviceLostDuringAFrameFailsThePresentThenSkips) {
    StartDevice();
    ASSERT_TRUE(Direct3DDevice_BeginScene(0, 0, 0));
    // The loss falls between the two halves of a frame, so the scene still ends and Present is the
    // first call to fail.
    Device().MakeLost();
    EXPECT_EQ(Direct3DDevice_EndScene(), 0);
    EXPECT_EQ(D3D9_DriverState, 3);  // the scene ended; the frame is a quiet skip
    EXPECT_TRUE(Logged("IDirect3DDevice9::Present failed: HRESULT = D3DERR_DEVICELOST"));
    EXPECT_FALSE(Direct3DDevice_BeginScene(0, 0, 0));
    EXPECT_EQ(Kv::DirectX9::GetSystem().getState(), 3);  // what the engine reads as a quiet skip
}

TEST_F(Direct3DDeviceTest, ResetWhoseSwapChainCannotBeTakenFailsAndIsTriedAgain) {
    StartDevice();
    // The changed setting is what makes the next BeginScene reset a device that is otherwise
    // healthy.
    SetVsync(false);
    State().FailOnce("GetSwapChain", D3DERR_INVALIDCALL);
    EXPECT_FALSE(Direct3DDevice_BeginScene(0, 0, 0));
    EXPECT_EQ(D3D9_DriverState, 4);
    // Reset itself succeeded here; it is the rebuilding afterwards that failed. This is why the
    // count is already 1 while the state is 4.
    EXPECT_EQ(Device().ResetCount(), 1);
    // The vsync change was already stored, but the unfinished rebuild still counts.
    ASSERT_TRUE(Direct3DDevice_BeginScene(0, 0, 0));
    // Neither the setting nor the device asks for a reset any more, so the second one shows that
    // the failed rebuild is remembered.
    EXPECT_EQ(Device().ResetCount(), 2);
    EXPECT_EQ(D3D9_DriverState, 2);
    EXPECT_EQ(Direct3DDevice_EndScene(), 1);
}

// A real window of the platform layer (headless), destroyed with the test.
class TestWindowHandle {
public:
    TestWindowHandle(int width, int height) {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = "kvDeviceTestWindow";
        // The result is not checked, since an earlier test in the same process may have registered
        // the class already.
        RegisterClassA(&windowClass);
        // Width and height are those of the outer window. With this style the client area can be
        // smaller, so the tests read it back rather than assume it.
        handle = CreateWindowExA(0, "kvDeviceTestWindow", "device test", WS_OVERLAPPEDWINDOW, 0, 0, width, height,
                                 nullptr, nullptr, nullptr, nullptr);
    }
    ~TestWindowHandle() {
        if (handle) DestroyWindow(handle);
    }
    HWND handle = nullptr;
};

TEST_F(Direct3DDeviceTest, WindowResizeResetsTheDeviceToTheNewClientSize) {
    TestWindowHandle window(320, 240);
    ASSERT_NE(window.handle, nullptr);
    RECT client{};
    ASSERT_TRUE(GetClientRect(window.handle, &client));
    const DRV_ModeInfo mode = WindowedMode();
    ASSERT_TRUE(Direct3DDevice::init(window.handle, &mode));
    Kv::DirectX9::bindStaticPasses();
    D3D9_DriverState = 1;
    // The pointer is used again after the reset below, which rebuilds the same wrapper object
    // rather than making a new one.
    Direct3DDevice* d = Direct3DDevice_Current();
    EXPECT_EQ(d->getBackBuffer()->getWidth(), client.right);  // windowed: the client size, not the mode's
    EXPECT_EQ(d->getBackBuffer()->getHeight(), client.bottom);

    // A texture made by the caller and not by the device. It shows that a reset also reaches
    // resources that the device wrapper does not own.
    Kv::DirectX9::Texture scene(64, 64, Kv::PixelFormat::RGBA16F, true);
    ASSERT_NE(scene.getSurface(), nullptr);
    ASSERT_TRUE(Direct3DDevice_BeginScene(0, 0, 0));
    // The first frame sees the client size the device was made with, so it must not reset.
    EXPECT_EQ(Device().ResetCount(), 0);
    ASSERT_EQ(Direct3DDevice_EndScene(), 1);

    platform::testing::InjectResize(window.handle, 400, 300);
    ASSERT_TRUE(Direct3DDevice_BeginScene(0, 0, 0));
    EXPECT_EQ(Device().ResetCount(), 1);
    EXPECT_EQ(Device().PresentParameters().BackBufferWidth, 400u);
    EXPECT_EQ(Device().PresentParameters().BackBufferHeight, 300u);
    EXPECT_EQ(scene.getD3DTexture(), nullptr);  // released for the reset, made again when used
    EXPECT_EQ(scene.getWidth(), 64);            // keeps the size it was made with
    // The viewport has to follow the new back buffer, or drawing would stay within the old size.
    EXPECT_EQ(Device().Viewport().Width, 400u);
    EXPECT_EQ(d->depthBuffer.getWidth(), 400);
    EXPECT_EQ(d->depthBuffer.getHeight(), 300);
    ASSERT_EQ(Direct3DDevice_EndScene(), 1);
    // The window is destroyed at the end of the test body, before TearDown runs, so the device
    // that uses it has to go first.
    Direct3DDevice_Destroy(Direct3DDevice_Current());
}

TEST_F(Direct3DDeviceTest, BorderlessModeGivesTheWindowItsStyle) {
    TestWindowHandle window(320, 240);
    ASSERT_NE(window.handle, nullptr);
    const DRV_ModeInfo mode{320, 240, 60, 1, 1, 0};
    ASSERT_TRUE(Direct3DDevice::init(window.handle, &mode));
    // The window was created with WS_OVERLAPPEDWINDOW, so init has replaced its style. The whole
    // value is compared, and one extra bit would fail.
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(window.handle, GWL_STYLE)), 0x14030000u);
    // The full-screen flag is set as well, but borderless wins and the device stays windowed.
    EXPECT_TRUE(Device().PresentParameters().Windowed);
    Direct3DDevice_Destroy(Direct3DDevice_Current());
}

TEST_F(Direct3DDeviceTest, ResetSendsCachedStatesAgainAndForgetsTexturesAndTargets) {
    StartDevice();
    Direct3DDevice* d = Direct3DDevice_Current();
    // A value that differs from the one init sends, so finding it after the reset proves that it
    // came from the cache.
    d->SetRenderState(D3DRS_FOGCOLOR, 0x112233);
    d->stageTextures[0] = reinterpret_cast<IDirect3DBaseTexture9*>(d);  // any non-null marker
    Device().SetCooperativeLevel(D3DERR_DEVICENOTRESET);
    State().ClearCalls();
    ASSERT_TRUE(Direct3DDevice_BeginScene(0, 0, 0));
    EXPECT_EQ(d->stageTextures[0], nullptr);
    // Every known state once after the reset (plus what the pass sets).
    std::size_t fogSets = 0;
    for (const auto& call : State().CallsNamed("SetRenderState"))
        if (call.Args[0] == D3DRS_FOGCOLOR && call.Args[1] == 0x112233) ++fogSets;
    // A Direct3D 9 reset puts device states back to their defaults, so the cached ones have to be
    // sent again. Exactly one send shows that they are neither lost nor repeated.
    EXPECT_EQ(fogSets, 1u);
    // Two address modes on eight samplers make 16; the pass may add more.
    EXPECT_GE(State().CountOf("SetSamplerState"), 16u);
    // The default back buffer's surface was set again, since the cache was cleared.
    EXPECT_EQ(Device().RenderTarget(0), testsupport::FakeObjectId(&Device().BackBuffer()));
    EXPECT_EQ(Direct3DDevice_EndScene(), 1);
}

TEST_F(Direct3DDeviceTest, VsyncChangeResetsWithTheNewInterval) {
    StartDevice();
    SetVsync(false);
    // Nothing tells the device about the change. BeginScene finds it by comparing the setting with
    // the one it last applied.
    ASSERT_TRUE(Direct3DDevice_BeginScene(0, 0, 0));
    EXPECT_EQ(Device().ResetCount(), 1);
    EXPECT_EQ(Device().PresentParameters().PresentationInterval, D3DPRESENT_INTERVAL_IMMEDIATE);
    EXPECT_EQ(Direct3DDevice_EndScene(), 1);
    ASSERT_TRUE(Direct3DDevice_BeginScene(0, 0, 0));  // no change: no second reset
    EXPECT_EQ(Device().ResetCount(), 1);
    EXPECT_EQ(Direct3DDevice_EndScene(), 1);
    SetVsync(true);
    ASSERT_TRUE(Direct3DDevice_BeginScene(0, 0, 0));
    EXPECT_EQ(Device().ResetCount(), 2);
    EXPECT_EQ(Device().PresentParameters().PresentationInterval, D3DPRESENT_INTERVAL_DEFAULT);
    EXPECT_EQ(Direct3DDevice_EndScene(), 1);
}

TEST_F(Direct3DDeviceTest, FailedDeviceBeginSceneAnswersFalse) {
    StartDevice();
    State().FailOnce("BeginScene", D3DERR_INVALIDCALL);
    EXPECT_FALSE(Direct3DDevice_BeginScene(0, 0, 0));
    // The test fixes only that the state does not claim an open scene, not which other value it
    // takes.
    EXPECT_NE(D3D9_DriverState, 2);
    EXPECT_TRUE(Logged("IDirect3DDevice9::BeginScene failed: HRESULT = D3DERR_INVALIDCALL"));
}

TEST_F(Direct3DDeviceTest, EndSceneResults) {
    struct Case {
        const char* failing;
        std::int32_t result;
        std::int32_t state;
        int presents;
    };
    // A failed EndScene stops before Present and stays in state 2. A failed Present comes after
    // the scene has ended, so it gives 1, and not 3, because this error does not mean a lost
    // device.
    const Case cases[] = {
        {"EndScene", 0, 2, 0},  // state and queues stay as they are
        {"Present", 0, 1, 1},
    };
    StartDevice();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing);
        ASSERT_TRUE(Direct3DDevice_BeginScene(0, 0, 0));
        // The call record is not cleared between the cases, so the presents are counted as a
        // difference.
        const int before = static_cast<int>(State().CountOf("Present"));
        State().FailOnce(c.failing, D3DERR_INVALIDCALL);
        EXPECT_EQ(Direct3DDevice_EndScene(), c.result);
        EXPECT_EQ(D3D9_DriverState, c.state);
        EXPECT_EQ(static_cast<int>(State().CountOf("Present")) - before, c.presents);
        // After the failed EndScene the scene is still open on the device. A second call closes
        // it, so that the next case can begin a frame.
        if (Device().InScene()) {
            ASSERT_EQ(Direct3DDevice_EndScene(), 1);
        }
        Kv::DirectX9::StaticPass(0).endScene();
    }
}

TEST_F(Direct3DDeviceTest, WithoutDeviceTheFrameWordsAnswerFailure) {
    EXPECT_FALSE(Direct3DDevice_BeginScene(0, 0, 0));
    EXPECT_EQ(Direct3DDevice_EndScene(), 0);
    EXPECT_EQ(Direct3DDevice_ScreenShot("shots\\shot0000.jpg"), 0);
    const auto messages = LogMessages();
    EXPECT_EQ(std::count(messages.begin(), messages.end(), "ScreenShot() called"), 1);
    // The screenshot line is the only one, so BeginScene and EndScene stay silent without a
    // device.
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(Direct3DDeviceTest, TextureCachePassRunsEveryTenSeconds) {
    testsupport::FakeClock clock;  // starts at 1000 ms
    StartDevice();
    ASSERT_TRUE(Direct3DDevice_BeginScene(0, 0, 0));
    EXPECT_EQ(D3D9_LastTextureCachePass(), 0u);  // only 1000 ms since 0
    Direct3DDevice_EndScene();
    clock.AdvanceMs(9001);  // 10001 ms: more than 10000 since 0
    ASSERT_TRUE(Direct3DDevice_BeginScene(0, 0, 0));
    EXPECT_EQ(D3D9_LastTextureCachePass(), 10001u);
    Direct3DDevice_EndScene();
    clock.AdvanceMs(10000);  // exactly 10000 later: not more
    ASSERT_TRUE(Direct3DDevice_BeginScene(0, 0, 0));
    EXPECT_EQ(D3D9_LastTextureCachePass(), 10001u);
    Direct3DDevice_EndScene();
    clock.AdvanceMs(1);
    ASSERT_TRUE(Direct3DDevice_BeginScene(0, 0, 0));
    // 20002 - 10001 = 10001, the first value above the limit. The stored time is the current one,
    // not the previous one plus 10000.
    EXPECT_EQ(D3D9_LastTextureCachePass(), 20002u);
    Direct3DDevice_EndScene();
}

// --- screenshot

TEST_F(Direct3DDeviceTest, ScreenShotFailuresAnswerZeroAndReleaseTheSurface) {
    StartDevice();
    State().FailOnce("CreateOffscreenPlainSurface", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(Direct3DDevice_ScreenShot("shot.jpg"), 0);
    EXPECT_TRUE(Logged("CreateOffscreenPlainSurface failed!"));

    // Counted after the first failure, so the comparison below shows that the surface made for the
    // second attempt was released.
    const int surfacesBefore = State().LiveCount(testsupport::D3DObjectKind::Surface);
    State().FailOnce("GetFrontBufferData", D3DERR_INVALIDCALL);
    EXPECT_EQ(Direct3DDevice_ScreenShot("shot.jpg"), 0);
    EXPECT_TRUE(Logged("GetFrontBufferData failed!"));
    EXPECT_EQ(State().LiveCount(testsupport::D3DObjectKind::Surface), surfacesBefore);
    const D3DCall* create = State().Last("CreateOffscreenPlainSurface");
    ASSERT_NE(create, nullptr);
    // width, height, format, pool
    EXPECT_EQ(create->Args[0], 800);
    EXPECT_EQ(create->Args[1], 600);
    EXPECT_EQ(create->Args[2], D3DFMT_A8R8G8B8);
    // GetFrontBufferData accepts only an A8R8G8B8 surface in system or scratch memory, so format
    // and pool are fixed whatever the back buffer uses.
    EXPECT_EQ(create->Args[3], D3DPOOL_SCRATCH);
}

TEST_F(Direct3DDeviceTest, ScreenShotWritesAJpegFile) {
    StartDevice(DRV_ModeInfo{64, 32, 60, 1, 0, 0});  // full screen: the whole surface
    ASSERT_TRUE(Direct3DDevice_BeginScene(0, 0, 0));
    ASSERT_EQ(Direct3DDevice_EndScene(), 1);
    EXPECT_EQ(Direct3DDevice_ScreenShot("shot0001.jpg"), 1);
    const std::filesystem::path file = logs_ / "shot0001.jpg";
    ASSERT_TRUE(std::filesystem::exists(file));
    const std::string bytes = testfiles::ReadFile(file);
    ASSERT_GE(bytes.size(), 3u);
    // char may be signed, and 0xFF would then compare as -1 without the cast.
    EXPECT_EQ(static_cast<unsigned char>(bytes[0]), 0xFF);  // JPEG start of image
    EXPECT_EQ(static_cast<unsigned char>(bytes[1]), 0xD8);
    EXPECT_EQ(State().LiveCount(testsupport::D3DObjectKind::Surface, D3DPOOL_SCRATCH), 0);
}

// --- ImGui

// The fake window and device give the backends nothing to work on: the device still
// comes up, and a frame with the flag on runs exactly as one with it off.
TEST_F(Direct3DDeviceTest, WithoutUsableImGuiBackendsFramesRunAsWithTheFlagOff) {
    StartDevice();
    ASSERT_NE(ImGui::GetCurrentContext(), nullptr);
    // A separate style filled with the dark colours serves as the reference, so no colour values
    // are written down here.
    ImGuiStyle dark;
    ImGui::StyleColorsDark(&dark);
    const ImVec4 windowBg = ImGui::GetStyle().Colors[ImGuiCol_WindowBg];
    EXPECT_EQ(windowBg.x, dark.Colors[ImGuiCol_WindowBg].x);
    EXPECT_EQ(windowBg.w, dark.Colors[ImGuiCol_WindowBg].w);
    EXPECT_EQ(ImGui::GetIO().ConfigFlags, 0);
    EXPECT_TRUE(Logged("ImGui backends could not be set up; the settings dialog is not drawn"));

    // The first frame binds the target and depth buffer; the two compared come after it.
    ASSERT_TRUE(Direct3DDevice_BeginScene(0, 0, 0));
    ASSERT_EQ(Direct3DDevice_EndScene(), 1);
    std::vector<std::vector<std::string>> calls;
    // The frame with the flag off is recorded first and is the reference for the one with it on.
    for (bool flag : {false, true}) {
        D3D9_SetImGuiFrame(flag);
        State().ClearCalls();
        ASSERT_TRUE(Direct3DDevice_BeginScene(0, 0, 0));
        ASSERT_EQ(Direct3DDevice_EndScene(), 1);
        calls.push_back(State().CallNames());
    }
    // The flag is not part of the fixture's clean-up, so it is turned off here for the tests that
    // follow.
    D3D9_SetImGuiFrame(false);
    EXPECT_EQ(calls[0], calls[1]);
    // ImGui raises this count in NewFrame, so 0 shows that it was not called even with the flag
    // on.
    EXPECT_EQ(ImGui::GetFrameCount(), 0) << "no ImGui frame without its backends";

    Direct3DDevice_Destroy(Direct3DDevice_Current());
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
}

TEST_F(Direct3DDeviceTest, ReplacingTheDeviceReplacesItsImGuiContext) {
    StartDevice();
    StartDevice();  // the first device, and its context, go first
    ASSERT_NE(ImGui::GetCurrentContext(), nullptr);
    Direct3DDevice_Destroy(Direct3DDevice_Current());
    // ImGui::CreateContext leaves an existing current context in place. A leftover from the first
    // device would therefore still be current after the second one is gone.
    EXPECT_EQ(ImGui::GetCurrentContext(), nullptr) << "a context of the first device was left behind";
}

}  // namespace
