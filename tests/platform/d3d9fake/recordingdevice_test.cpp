// The fake Direct3D 9 device's own behaviour, which the driver's tests rely on.
#include "tests/support/recordingdevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace {

using testsupport::D3DObjectKind;
using testsupport::FakeObjectId;
using testsupport::RecordingDevice;
using testsupport::ScopedRecordingD3D;

// Leaves the back buffer format as D3DFMT_UNKNOWN so that CreateDevice and Reset have to fill it
// in through the pointer. Because those calls write to the struct, the tests build a fresh one, or
// refill it, before each call that takes it. The size defaults to 640x480, which the front buffer
// test further down depends on.
D3DPRESENT_PARAMETERS WindowedParams(UINT width = 640, UINT height = 480) {
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = width;
    pp.BackBufferHeight = height;
    pp.BackBufferFormat = D3DFMT_UNKNOWN;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = 1;
    pp.EnableAutoDepthStencil = 1;
    pp.AutoDepthStencilFormat = D3DFMT_D24X8;
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return pp;
}

// A fake installed, a device made through Direct3DCreate9; the driver's references
// are released in TearDown so every test can check for leaks.
class FakeDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS pp = WindowedParams();
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device),
                  D3D_OK);
        // Borrowed from the scope without taking a reference, so nothing here releases it.
        fake = fakeD3D.Device();
        ASSERT_NE(fake, nullptr);
        // Creating the interface and the device has already been recorded. Dropping those entries
        // lets a test index Calls() from zero and find its own first call there.
        fakeD3D.State().ClearCalls();
    }
    // The null checks matter in two cases: googletest runs TearDown even after a fatal failure in
    // SetUp, and tests that release the device themselves set `device` to null so that it is not
    // released a second time here.
    void TearDown() override {
        if (device) device->Release();
        if (d3d) d3d->Release();
    }

    // Returns a buffer holding one reference, which the caller must release. The default managed
    // pool keeps such a buffer from blocking a Reset. The check is an EXPECT because the ASSERT
    // macros only work in functions that return void.
    IDirect3DVertexBuffer9* MakeVertexBuffer(UINT bytes, DWORD usage = D3DUSAGE_WRITEONLY,
                                             D3DPOOL pool = D3DPOOL_MANAGED) {
        IDirect3DVertexBuffer9* vb = nullptr;
        EXPECT_EQ(device->CreateVertexBuffer(bytes, usage, 0, pool, &vb, nullptr), D3D_OK);
        return vb;
    }
    // The creation size is in bytes, two for each 16-bit index, so six indices make a 12-byte
    // buffer. Lock with offset and size both 0 maps the whole buffer. The caller owns the one
    // reference returned.
    IDirect3DIndexBuffer9* MakeIndexBuffer(std::vector<std::uint16_t> indices) {
        IDirect3DIndexBuffer9* ib = nullptr;
        EXPECT_EQ(device->CreateIndexBuffer(UINT(indices.size() * 2), D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                            D3DPOOL_MANAGED, &ib, nullptr),
                  D3D_OK);
        void* p = nullptr;
        EXPECT_EQ(ib->Lock(0, 0, &p, 0), D3D_OK);
        std::memcpy(p, indices.data(), indices.size() * 2);
        EXPECT_EQ(ib->Unlock(), D3D_OK);
        return ib;
    }

    // As a member, the fake is constructed before SetUp calls Direct3DCreate9 and destroyed only
    // after TearDown has released the driver's references.
    ScopedRecordingD3D fakeD3D;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    // The same object as `device`, seen through the fake's own inspection methods. It dangles once
    // the last reference to the device goes, so a test that releases the device must stop using
    // it.
    RecordingDevice* fake = nullptr;
};

TEST_F(FakeDeviceTest, RecordsCallsInOrderWithArgumentsAndCreationNumbers) {
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(64, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    ASSERT_EQ(device->SetTexture(3, texture), D3D_OK);
    ASSERT_EQ(device->SetRenderState(D3DRS_ALPHAREF, 128), D3D_OK);
    const float constants[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(device->SetVertexShaderConstantF(16, constants, 2), D3D_OK);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->SetTexture(3, nullptr), D3D_OK);

    const auto& state = fakeD3D.State();
    EXPECT_EQ(state.CallNames(), (std::vector<std::string>{"CreateTexture", "SetTexture", "SetRenderState",
                                                           "SetVertexShaderConstantF", "Clear", "SetTexture"}));
    // Objects appear in the log as numbers instead of pointers. The number must be read while the
    // texture is alive, and it must not be 0, because 0 is what the log shows for a null object.
    const auto id = static_cast<std::int64_t>(FakeObjectId(texture));
    ASSERT_NE(id, 0);
    // Only the six plain values are logged; the output pointer and the shared handle are left out.
    // The new object's number is kept apart, in Created.
    EXPECT_EQ(state.Calls()[0].Args, (std::vector<std::int64_t>{64, 32, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED}));
    EXPECT_EQ(state.Calls()[0].Created, std::uint64_t(id));
    EXPECT_EQ(state.Calls()[1].Args, (std::vector<std::int64_t>{3, id}));
    EXPECT_EQ(state.Calls()[2].Args, (std::vector<std::int64_t>{D3DRS_ALPHAREF, 128}));
    EXPECT_EQ(state.Calls()[3].Floats, std::vector<float>(constants, constants + 8));
    // The depth value is logged as the bits of the float, and 1.0f is 0x3F800000. The colour is
    // widened without a sign, so 0xFF102030 stays positive in the 64-bit argument. The rectangle
    // pointer is not logged.
    EXPECT_EQ(state.Calls()[4].Args, (std::vector<std::int64_t>{0, D3DCLEAR_TARGET, 0xFF102030, 0x3F800000, 0}));
    EXPECT_EQ(state.CountOf("SetTexture"), 2u);
    // Last returns null for a name that was not recorded, as the Present check below shows, so the
    // pointer is tested before it is used.
    ASSERT_NE(state.Last("SetTexture"), nullptr);
    EXPECT_EQ(state.Last("SetTexture")->Args, (std::vector<std::int64_t>{3, 0}));
    EXPECT_EQ(state.Last("Present"), nullptr);
    EXPECT_EQ(fake->BoundTexture(3), 0u);
    EXPECT_EQ(fake->RenderState(D3DRS_ALPHAREF), 128u);
    // Constants are stored flat, four floats to a register. Register 16 starts at float 64, the
    // two registers set above cover 64 to 71, and the last of the eight values, 8, lands at 16 * 4
    // + 7 = 71.
    EXPECT_EQ(fake->VertexConstants()[16 * 4 + 7], 8.0f);
    // Has to happen before TearDown: a live texture holds a reference on the device and would keep
    // it from being freed.
    texture->Release();
}

TEST_F(FakeDeviceTest, CreateDeviceFillsTheBackBufferFormatAndRecordsTheParameters) {
    IDirect3DDevice9* second = nullptr;
    D3DPRESENT_PARAMETERS pp = WindowedParams(1024, 768);
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_MIXED_VERTEXPROCESSING, &pp, &second), D3D_OK);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    const auto* call = fakeD3D.State().Last("D3D.CreateDevice");
    ASSERT_NE(call, nullptr);
    // The logged format is the one the fake filled in, not the D3DFMT_UNKNOWN that was passed, so
    // the entry describes the device as it was really made. The null window is logged as 0.
    EXPECT_EQ(call->Args, (std::vector<std::int64_t>{0, D3DDEVTYPE_HAL, 0, D3DCREATE_MIXED_VERTEXPROCESSING, 1024, 768,
                                                     D3DFMT_X8R8G8B8, 1, std::int64_t(D3DPRESENT_INTERVAL_IMMEDIATE), 1,
                                                     D3DFMT_D24X8}));
    EXPECT_EQ(call->Created, FakeObjectId(second));
    // With two devices alive, Device() gives the newer one, hence the width of 1024 and not the
    // fixture's 640.
    EXPECT_EQ(fakeD3D.Device()->BackBuffer().Desc().Width, 1024u);
    second->Release();
}

struct FailureCase {
    const char* what;
    // Installs the failure rule under test on the shared state, after the old rules and calls have
    // been cleared.
    std::function<void(testsupport::FakeD3DState&)> rule;
    std::vector<HRESULT> expected;  // results of four calls in a row
};

// Each case sets one rule, makes the same call four times and compares results, log and device
// state. FailOnce with a count of 3 spares the first two calls and the fourth, while FailFrom with
// 2 fails the second call and those after it. A rule for another name leaves these calls alone.
TEST_F(FakeDeviceTest, FailureRulesFailTheChosenCalls) {
    const HRESULT bad = D3DERR_DRIVERINTERNALERROR;
    const std::vector<FailureCase> cases = {
        {"once", [&](auto& s) { s.FailOnce("SetRenderState", bad); }, {bad, D3D_OK, D3D_OK, D3D_OK}},
        {"once, third call", [&](auto& s) { s.FailOnce("SetRenderState", bad, 3); }, {D3D_OK, D3D_OK, bad, D3D_OK}},
        {"from the second", [&](auto& s) { s.FailFrom("SetRenderState", 2, bad); }, {D3D_OK, bad, bad, bad}},
        {"always", [&](auto& s) { s.FailAlways("SetRenderState", bad); }, {bad, bad, bad, bad}},
        {"other name", [&](auto& s) { s.FailAlways("SetSamplerState", bad); }, {D3D_OK, D3D_OK, D3D_OK, D3D_OK}},
        {"cleared", [&](auto& s) { s.FailAlways("SetRenderState", bad); s.ClearFailure("SetRenderState"); },
         {D3D_OK, D3D_OK, D3D_OK, D3D_OK}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto& state = fakeD3D.State();
        // Rules such as FailAlways stay in force until cleared and would spoil the next case.
        // Clearing the log as well makes Calls()[0] to Calls()[3] exactly the four calls made
        // below.
        state.ClearFailures();
        state.ClearCalls();
        c.rule(state);
        std::vector<HRESULT> got;
        for (DWORD i = 0; i < 4; ++i) got.push_back(device->SetRenderState(D3DRS_ZENABLE, i));
        EXPECT_EQ(got, c.expected);
        ASSERT_EQ(state.CountOf("SetRenderState"), 4u);  // failed calls are recorded too
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(state.Calls()[i].Result, c.expected[i]);
        // A failed call changes nothing: the value is the last one that succeeded.
        DWORD lastGood = 99;
        // Each call writes its own index as the value, so the state tells which call took effect
        // last. For "once, third call" that is 3, for "from the second" it is 0. If all four fail,
        // lastGood keeps 99, which no call writes, and the check is skipped because the state
        // still holds a value from an earlier case.
        for (DWORD i = 0; i < 4; ++i)
            if (c.expected[i] == D3D_OK) lastGood = i;
        if (lastGood != 99) {
            EXPECT_EQ(fake->RenderState(D3DRS_ZENABLE), lastGood);
        }
    }
}

TEST_F(FakeDeviceTest, FailedCreationHandsOutNothing) {
    fakeD3D.State().FailOnce("CreateVertexBuffer", D3DERR_OUTOFVIDEOMEMORY);
    // Starts as a non-null junk pointer that is never dereferenced, so the null check below proves
    // that the failing call itself cleared the output.
    IDirect3DVertexBuffer9* vb = reinterpret_cast<IDirect3DVertexBuffer9*>(0x1);
    EXPECT_EQ(device->CreateVertexBuffer(2048, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr),
              D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(vb, nullptr);
    EXPECT_EQ(fakeD3D.State().LiveCount(D3DObjectKind::VertexBuffer), 0);
    // A failed creation is still logged, with 0 in place of an object number.
    EXPECT_EQ(fakeD3D.State().Last("CreateVertexBuffer")->Created, 0u);

    // The IDirect3D9 methods take rules under their "D3D." names.
    fakeD3D.State().FailOnce("D3D.CreateDevice", D3DERR_NOTAVAILABLE);
    IDirect3DDevice9* second = nullptr;
    D3DPRESENT_PARAMETERS pp = WindowedParams();
    EXPECT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &second),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(second, nullptr);
    EXPECT_EQ(fakeD3D.Device(), fake);  // still the first device
}

struct LevelCase {
    const char* what;
    std::function<void(RecordingDevice&)> setup;
    // Expected results of TestCooperativeLevel, Present and Reset, called in that order.
    HRESULT cooperative, present, reset;
};

// The device has three conditions. A working one accepts both Present and Reset, a lost one
// refuses both, and one waiting for a reset refuses Present but accepts Reset. Present answers
// D3DERR_DEVICELOST in both bad conditions, so only TestCooperativeLevel tells them apart.
TEST_F(FakeDeviceTest, CooperativeLevelDrivesPresentAndReset) {
    const std::vector<LevelCase> cases = {
        {"working", [](RecordingDevice&) {}, D3D_OK, D3D_OK, D3D_OK},
        {"lost", [](RecordingDevice& d) { d.MakeLost(); }, D3DERR_DEVICELOST, D3DERR_DEVICELOST, D3DERR_DEVICELOST},
        {"resettable", [](RecordingDevice& d) { d.MakeLost(); d.MakeResettable(); }, D3DERR_DEVICENOTRESET,
         D3DERR_DEVICELOST, D3D_OK},
        {"set directly", [](RecordingDevice& d) { d.SetCooperativeLevel(D3DERR_DEVICENOTRESET); },
         D3DERR_DEVICENOTRESET, D3DERR_DEVICELOST, D3D_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases share one device, and the "lost" case ends with it still lost because its Reset is
        // refused. Each case therefore starts by putting the level back to working.
        fake->SetCooperativeLevel(D3D_OK);
        c.setup(*fake);
        EXPECT_EQ(device->TestCooperativeLevel(), c.cooperative);
        EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), c.present);
        D3DPRESENT_PARAMETERS pp = WindowedParams(800, 600);
        EXPECT_EQ(device->Reset(&pp), c.reset);
        // A successful Reset brings the device back.
        EXPECT_EQ(device->TestCooperativeLevel(), c.reset == D3D_OK ? D3D_OK : c.cooperative);
    }
}

TEST_F(FakeDeviceTest, ResetAppliesTheParametersAndDropsTheDeviceState) {
    ASSERT_EQ(device->SetRenderState(D3DRS_FOGENABLE, 1), D3D_OK);
    IDirect3DSwapChain9* chain = nullptr;
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetSwapChain(0, &chain), D3D_OK);
    ASSERT_EQ(chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    // Taken before the Reset, so that the later comparison with render target 0 proves the same
    // back buffer object is bound again and not a replacement.
    const std::uint64_t backId = FakeObjectId(back);

    // The implicit chain and its back buffer may stay held across Reset.
    D3DPRESENT_PARAMETERS pp = WindowedParams(1280, 720);
    ASSERT_EQ(device->Reset(&pp), D3D_OK);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    D3DSURFACE_DESC desc{};
    // Asked through the pointer obtained before the Reset: the held surface itself takes on the
    // new size.
    ASSERT_EQ(back->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 1280u);
    EXPECT_EQ(desc.Height, 720u);
    // The second argument is the answer for a state that has not been set. Getting 77 and not the
    // 1 set above shows that Reset forgot it.
    EXPECT_EQ(fake->RenderState(D3DRS_FOGENABLE, 77), 77u);  // states must be sent again
    EXPECT_EQ(fake->RenderTarget(0), backId);
    EXPECT_EQ(fake->Viewport().Width, 1280u);
    EXPECT_EQ(fake->ResetCount(), 1);
    back->Release();
    chain->Release();
}

struct AliveCase {
    const char* what;
    // Creates one object and hands over its only reference as the common base type, so the loop
    // can release any kind the same way. The creators ignore the HRESULT; a failed creation shows
    // up as the null pointer the loop asserts against.
    std::function<IDirect3DUnknown9*(IDirect3DDevice9*)> make;
    // The result of Reset while the object is still alive.
    HRESULT reset;
};

// Default-pool resources and an additional swap chain block a Reset. Managed and system-memory
// resources and queries do not. Each case tries Reset once with the object alive and once after
// releasing it, so a refusal can only come from that object.
TEST_F(FakeDeviceTest, ResetRefusesWhileDefaultPoolObjectsLive) {
    const std::vector<AliveCase> cases = {
        {"render-target texture",
         [](IDirect3DDevice9* d) {
             IDirect3DTexture9* t = nullptr;
             d->CreateTexture(64, 64, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A16B16G16R16F, D3DPOOL_DEFAULT, &t, nullptr);
             return static_cast<IDirect3DUnknown9*>(t);
         },
         D3DERR_INVALIDCALL},
        {"dynamic vertex buffer",
         [](IDirect3DDevice9* d) {
             IDirect3DVertexBuffer9* b = nullptr;
             d->CreateVertexBuffer(32768, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &b, nullptr);
             return static_cast<IDirect3DUnknown9*>(b);
         },
         D3DERR_INVALIDCALL},
        {"dynamic index buffer",
         [](IDirect3DDevice9* d) {
             IDirect3DIndexBuffer9* b = nullptr;
             d->CreateIndexBuffer(2048, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &b,
                                  nullptr);
             return static_cast<IDirect3DUnknown9*>(b);
         },
         D3DERR_INVALIDCALL},
        {"depth-stencil surface",
         [](IDirect3DDevice9* d) {
             IDirect3DSurface9* s = nullptr;
             d->CreateDepthStencilSurface(64, 64, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, 0, 1, &s, nullptr);
             return static_cast<IDirect3DUnknown9*>(s);
         },
         D3DERR_INVALIDCALL},
        {"additional swap chain",
         [](IDirect3DDevice9* d) {
             IDirect3DSwapChain9* c = nullptr;
             D3DPRESENT_PARAMETERS pp = WindowedParams();
             d->CreateAdditionalSwapChain(&pp, &c);
             return static_cast<IDirect3DUnknown9*>(c);
         },
         D3DERR_INVALIDCALL},
        {"managed texture",
         [](IDirect3DDevice9* d) {
             IDirect3DTexture9* t = nullptr;
             d->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr);
             return static_cast<IDirect3DUnknown9*>(t);
         },
         D3D_OK},
        {"system-memory surface",
         [](IDirect3DDevice9* d) {
             IDirect3DSurface9* s = nullptr;
             d->CreateOffscreenPlainSurface(64, 64, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &s, nullptr);
             return static_cast<IDirect3DUnknown9*>(s);
         },
         D3D_OK},
        {"event query",
         [](IDirect3DDevice9* d) {
             IDirect3DQuery9* q = nullptr;
             d->CreateQuery(D3DQUERYTYPE_EVENT, &q);
             return static_cast<IDirect3DUnknown9*>(q);
         },
         D3D_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts the device in the condition in which a driver would call Reset. The successful
        // Reset at the end of the previous case left it working.
        fake->SetCooperativeLevel(D3DERR_DEVICENOTRESET);
        IDirect3DUnknown9* object = c.make(device);
        ASSERT_NE(object, nullptr);
        D3DPRESENT_PARAMETERS pp = WindowedParams();
        EXPECT_EQ(device->Reset(&pp), c.reset);
        object->Release();
        // Once the object is gone the same Reset goes through.
        pp = WindowedParams();
        EXPECT_EQ(device->Reset(&pp), D3D_OK);
        EXPECT_EQ(device->TestCooperativeLevel(), D3D_OK);
    }
}

TEST_F(FakeDeviceTest, ReferenceCountsAndLiveCountsFollowCom) {
    auto& state = fakeD3D.State();
    IDirect3DTexture9* managed = nullptr;
    IDirect3DTexture9* target = nullptr;
    // Each level halves the size, so 16, 8, 4, 2 and 1 make the five levels checked below.
    ASSERT_EQ(device->CreateTexture(16, 16, 0, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    ASSERT_EQ(device->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target,
                                    nullptr),
              D3D_OK);
    EXPECT_EQ(managed->GetLevelCount(), 5u);  // 0 levels: the whole chain down to 1x1
    EXPECT_EQ(state.LiveCount(D3DObjectKind::Texture), 2);
    EXPECT_EQ(state.LiveCount(D3DObjectKind::Texture, D3DPOOL_MANAGED), 1);
    EXPECT_EQ(state.LiveCount(D3DObjectKind::Texture, D3DPOOL_DEFAULT), 1);
    // Only `target` counts here. The device's own back buffer and depth buffer do not, or the
    // number would be higher.
    EXPECT_EQ(state.LiveInPool(D3DPOOL_DEFAULT), 1);

    EXPECT_EQ(managed->AddRef(), 2u);
    EXPECT_EQ(managed->Release(), 1u);
    // A level surface keeps its texture alive and shares its count.
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
    // GetSurfaceLevel raised the texture's count to 2, so this release leaves 1, held through
    // `level`. Releasing the level then brings the shared count to 0 and frees the texture. The
    // level is not counted as a surface of its own.
    EXPECT_EQ(target->Release(), 1u);
    EXPECT_EQ(state.LiveCount(D3DObjectKind::Texture, D3DPOOL_DEFAULT), 1);
    EXPECT_EQ(state.LiveCount(D3DObjectKind::Surface), 0);
    EXPECT_EQ(level->Release(), 0u);
    EXPECT_EQ(state.LiveCount(D3DObjectKind::Texture, D3DPOOL_DEFAULT), 0);
    EXPECT_NE(state.Find(FakeObjectId(managed)), nullptr);

    // Resources hold the device: releasing it early does not free it under them.
    const std::uint64_t textureId = FakeObjectId(managed);
    // The 1 that remains is the managed texture's hold on the device; the render target gave up
    // its hold when it was freed. Releasing the managed texture below therefore frees the device
    // too.
    EXPECT_EQ(device->Release(), 1u);
    device = nullptr;
    EXPECT_EQ(state.LiveCount(D3DObjectKind::Device), 1);
    EXPECT_EQ(managed->Release(), 0u);
    EXPECT_EQ(state.Find(textureId), nullptr);
    EXPECT_EQ(state.LiveCount(D3DObjectKind::Device), 0);
    EXPECT_EQ(fakeD3D.Device(), nullptr);
    EXPECT_EQ(state.LiveTotal(), 0);
    EXPECT_EQ(state.OverReleases(), 0);
}

TEST_F(FakeDeviceTest, HeldImplicitObjectsCountAsLiveUntilReleased) {
    auto& state = fakeD3D.State();
    // Implicit objects start to count only when a caller takes a reference to them, which is what
    // the rest of this test follows.
    EXPECT_EQ(state.LiveTotal(), 0);  // the device's own chain and depth buffer are not leaks
    IDirect3DSwapChain9* chain = nullptr;
    ASSERT_EQ(device->GetSwapChain(0, &chain), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    EXPECT_EQ(state.LiveCount(D3DObjectKind::SwapChain), 1);
    chain->Release();
    EXPECT_EQ(state.LiveCount(D3DObjectKind::SwapChain), 1);  // the back buffer holds it
    back->Release();
    EXPECT_EQ(state.LiveTotal(), 0);
    // Reaches 0 only because the chain and the back buffer were both given back first; nothing
    // else holds the device.
    EXPECT_EQ(device->Release(), 0u);
    device = nullptr;
    EXPECT_EQ(state.LiveCount(D3DObjectKind::Device), 0);
}

// The first Release returns the reference from GetSwapChain and the second has none to return,
// which adds one to OverReleases. The second call can still use the pointer only because the
// device owns the implicit chain; an ordinary object would already have been freed.
TEST_F(FakeDeviceTest, ReleasingPastZeroIsCountedNotFreedTwice) {
    IDirect3DSwapChain9* chain = nullptr;
    ASSERT_EQ(device->GetSwapChain(0, &chain), D3D_OK);
    EXPECT_EQ(chain->Release(), 0u);
    EXPECT_EQ(chain->Release(), 0u);  // the implicit chain lives on with the device
    EXPECT_EQ(fakeD3D.State().OverReleases(), 1);
}

TEST_F(FakeDeviceTest, LocksGiveRealMemoryAtTheRightPlace) {
    IDirect3DVertexBuffer9* vb = MakeVertexBuffer(96);
    void* p = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
    static_cast<std::uint8_t*>(p)[95] = 0xAB;
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
    // Offset 64 plus size 64 ends at byte 128, but the buffer has 96.
    EXPECT_EQ(vb->Lock(64, 64, &p, 0), D3DERR_INVALIDCALL);  // past the end
    auto* fakeVb = fakeD3D.State().FindAs<testsupport::FakeVertexBuffer>(FakeObjectId(vb));
    ASSERT_NE(fakeVb, nullptr);
    EXPECT_EQ(fakeVb->Bytes()[95], 0xAB);

    // Pitch is the number of bytes from one row to the next, and offset is where the rectangle's
    // top left corner lies from the start of the level. For DXT formats a row is a row of 4x4
    // blocks.
    struct TextureCase {
        D3DFORMAT format;
        RECT rect;
        INT pitch;
        std::size_t offset;
    };
    // A8R8G8B8 at x 4, y 2: two rows of 256 bytes plus four pixels of 4 bytes is 528. DXT1 uses 8
    // bytes a block and 16 blocks a row, so x 8, y 4 is block row 1, block column 2: 128 + 16 =
    // 144. DXT3 has 16 bytes a block, which doubles the pitch to 256.
    const TextureCase cases[] = {
        {D3DFMT_A8R8G8B8, {4, 2, 8, 6}, 64 * 4, 2 * 64 * 4 + 4 * 4},
        {D3DFMT_DXT1, {8, 4, 16, 12}, 16 * 8, 1 * 16 * 8 + 2 * 8},
        {D3DFMT_DXT3, {0, 0, 64, 64}, 16 * 16, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(device->CreateTexture(64, 64, 1, 0, c.format, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
        auto* fakeTexture = fakeD3D.State().FindAs<testsupport::FakeTexture>(FakeObjectId(texture));
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(texture->LockRect(0, &locked, &c.rect, 0), D3D_OK);
        EXPECT_EQ(locked.Pitch, c.pitch);
        EXPECT_EQ(static_cast<std::uint8_t*>(locked.pBits) - fakeTexture->LevelBytes(0).data(),
                  std::ptrdiff_t(c.offset));
        EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3DERR_INVALIDCALL);  // already locked
        EXPECT_EQ(texture->UnlockRect(0), D3D_OK);
        // The right edge, 68, lies past the width of 64. The corners are multiples of 4, so block
        // alignment is not the reason for the refusal, and the texture was unlocked first so that
        // an open lock is not either.
        const RECT outside{60, 60, 68, 64};
        EXPECT_EQ(texture->LockRect(0, &locked, &outside, 0), D3DERR_INVALIDCALL);
        texture->Release();
    }
    vb->Release();
}

TEST_F(FakeDeviceTest, RefusesWhatDirect3DRefuses) {
    IDirect3DTexture9* t = nullptr;
    IDirect3DVertexBuffer9* vb = nullptr;
    IDirect3DSurface9* s = nullptr;
    D3DLOCKED_RECT locked{};
    struct Case {
        const char* what;
        std::function<HRESULT()> call;
    };
    // Each entry makes one call that must give D3DERR_INVALIDCALL. The objects a call would create
    // share the pointers above, and the live total after the loop shows that no refused creation
    // left one behind.
    const std::vector<Case> cases = {
        {"DXT size not a multiple of 4",
         [&] { return device->CreateTexture(6, 6, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &t, nullptr); }},
        {"managed render target",
         [&] { return device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr); }},
        {"texture larger than the caps",
         [&] { return device->CreateTexture(8192, 8, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr); }},
        {"unknown format",
         [&] { return device->CreateTexture(8, 8, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, &t, nullptr); }},
        {"dynamic managed buffer",
         [&] { return device->CreateVertexBuffer(64, D3DUSAGE_DYNAMIC, 0, D3DPOOL_MANAGED, &vb, nullptr); }},
        {"managed offscreen surface",
         [&] { return device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &s, nullptr); }},
        {"unbinding render target 0", [&] { return device->SetRenderTarget(0, nullptr); }},
        {"EndScene without BeginScene", [&] { return device->EndScene(); }},
        {"pixel program as vertex shader",
         [&] {
             IDirect3DVertexShader9* vs = nullptr;
             const auto code = platform::d3d9::MakeShaderCode(platform::d3d9::ShaderProgram::WorldPixel);
             return device->CreateVertexShader(code.words, &vs);
         }},
        {"locking a default-pool render target",
         [&] {
             IDirect3DTexture9* rt = nullptr;
             device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr);
             // The result is kept so that the render target can be released before returning;
             // otherwise the live total after the loop would not be 0.
             HRESULT hr = rt->LockRect(0, &locked, nullptr, 0);
             rt->Release();
             return hr;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), D3DERR_INVALIDCALL);
    }
    EXPECT_EQ(fakeD3D.State().LiveTotal(), 0);
    // The right kind of program is accepted.
    IDirect3DVertexShader9* vs = nullptr;
    const auto code = platform::d3d9::MakeShaderCode(platform::d3d9::ShaderProgram::MeshVertexLinear);
    ASSERT_EQ(device->CreateVertexShader(code.words, &vs), D3D_OK);
    // The fake recognises which program the shader words belong to, which is also how it can
    // refuse a pixel program above.
    EXPECT_EQ(fakeD3D.State().FindAs<testsupport::FakeVertexShader>(FakeObjectId(vs))->Program(),
              platform::d3d9::ShaderProgram::MeshVertexLinear);
    vs->Release();
}

TEST_F(FakeDeviceTest, DrawChecksScenesBindingsLocksAndIndexRanges) {
    IDirect3DVertexBuffer9* vb = MakeVertexBuffer(4 * 32);
    IDirect3DIndexBuffer9* ib = MakeIndexBuffer({0, 1, 2, 2, 1, 3});
    // D3DDECL_END only marks the end of the array, so the declaration holds one element.
    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &decl), D3D_OK);
    EXPECT_EQ(fakeD3D.State().FindAs<testsupport::FakeVertexDeclaration>(FakeObjectId(decl))->Elements().size(), 1u);
    ASSERT_EQ(device->SetVertexDeclaration(decl), D3D_OK);
    ASSERT_EQ(device->SetStreamSource(0, vb, 0, 32), D3D_OK);
    ASSERT_EQ(device->SetIndices(ib), D3D_OK);

    // Base vertex and lowest index stay 0; the cases vary only the declared vertex count, the
    // first index and the triangle count. The buffers hold four 32-byte vertices and six indices.
    // Two triangles from index 3 would need indices 3 to 8, and five vertices would need 160 of
    // the 128 bytes.
    auto draw = [&](UINT numVertices, UINT startIndex, UINT triangles) {
        return device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, numVertices, startIndex, triangles);
    };
    EXPECT_EQ(draw(4, 0, 2), D3DERR_INVALIDCALL);  // outside a scene
    ASSERT_EQ(device->BeginScene(), D3D_OK);
    EXPECT_EQ(device->BeginScene(), D3DERR_INVALIDCALL);
    // The baseline: the same draw that was refused outside the scene now succeeds. The later
    // refusals change one thing at a time, so each can be put down to that change.
    EXPECT_EQ(draw(4, 0, 2), D3D_OK);
    EXPECT_EQ(draw(3, 0, 2), D3DERR_INVALIDCALL);  // index 3 outside the vertex range
    EXPECT_EQ(draw(4, 3, 2), D3DERR_INVALIDCALL);  // past the end of the index buffer
    EXPECT_EQ(draw(5, 0, 2), D3DERR_INVALIDCALL);  // past the end of the vertex buffer
    void* p = nullptr;
    ASSERT_EQ(vb->Lock(0, 0, &p, 0), D3D_OK);
    EXPECT_EQ(draw(4, 0, 2), D3DERR_INVALIDCALL);  // still locked
    // Unlocked before the index buffer is unbound, so the next refusal comes from the missing
    // binding alone.
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    ASSERT_EQ(device->SetIndices(nullptr), D3D_OK);
    EXPECT_EQ(draw(4, 0, 2), D3DERR_INVALIDCALL);  // nothing bound
    EXPECT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);  // inside the scene
    ASSERT_EQ(device->EndScene(), D3D_OK);
    // The last draw was refused, yet it is logged with its arguments like one that worked.
    EXPECT_EQ(fakeD3D.State().Last("DrawIndexedPrimitive")->Args,
              (std::vector<std::int64_t>{D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2}));
    decl->Release();
    ib->Release();
    vb->Release();
}

TEST_F(FakeDeviceTest, ClearReachesTheReadBackAndThePresentedFrame) {
    IDirect3DTexture9* rt = nullptr;
    ASSERT_EQ(device->CreateTexture(8, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr),
              D3D_OK);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(rt->GetSurfaceLevel(0, &level), D3D_OK);
    IDirect3DSurface9* sysmem = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sysmem, nullptr), D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(0, level), D3D_OK);
    // Binding a render target sets the viewport to its size, so it drops from the 640 of the back
    // buffer to 8.
    EXPECT_EQ(fake->Viewport().Width, 8u);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET, 0x80112233u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->GetRenderTargetData(level, sysmem), D3D_OK);
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(sysmem->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::uint32_t pixel = 0;
    // Reads the last pixel, row 3 and column 7 of the 8x4 surface, which shows that the clear
    // reached the far corner. Rows are stepped by Pitch, since a row in memory need not be width
    // times 4 bytes. The alpha of 0x80 survives because this format stores it.
    std::memcpy(&pixel, static_cast<std::uint8_t*>(locked.pBits) + 3 * locked.Pitch + 7 * 4, 4);
    EXPECT_EQ(pixel, 0x80112233u);
    ASSERT_EQ(sysmem->UnlockRect(), D3D_OK);
    EXPECT_EQ(device->GetRenderTargetData(sysmem, level), D3DERR_INVALIDCALL);  // wrong way round

    // The back buffer cleared and presented is what the front buffer copy sees, opaque.
    IDirect3DSwapChain9* chain = nullptr;
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(device->GetSwapChain(0, &chain), D3D_OK);
    ASSERT_EQ(chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    ASSERT_EQ(device->SetRenderTarget(0, back), D3D_OK);
    // Clears with alpha 0 on purpose: the copy read below must come back as 0xFF445566, with the
    // alpha forced to opaque.
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0x00445566u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(device->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    IDirect3DSurface9* shot = nullptr;
    // Has the size of the fixture's 640x480 device; the pixel read below, row 479 and column 639,
    // is its last.
    ASSERT_EQ(device->CreateOffscreenPlainSurface(640, 480, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &shot, nullptr), D3D_OK);
    ASSERT_EQ(device->GetFrontBufferData(0, shot), D3D_OK);
    ASSERT_EQ(shot->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::memcpy(&pixel, static_cast<std::uint8_t*>(locked.pBits) + 479 * locked.Pitch + 639 * 4, 4);
    EXPECT_EQ(pixel, 0xFF445566u);
    shot->UnlockRect();
    EXPECT_EQ(fake->PresentCount(), 1);

    // `level` and `rt` are two references on the same texture, so both must be given back before
    // the live total can reach 0.
    for (IDirect3DUnknown9* o : std::initializer_list<IDirect3DUnknown9*>{shot, back, chain, sysmem, level, rt})
        o->Release();
    EXPECT_EQ(fakeD3D.State().LiveTotal(), 0);
}

TEST_F(FakeDeviceTest, EventQueriesStayPendingForTheSetNumberOfPolls) {
    // With 2 pending polls the first two GetData calls answer S_FALSE and the third D3D_OK. A poll
    // with the flush flag uses one up like any other. The null pointer and size 0 ask only for the
    // status.
    fake->SetQueryPendingPolls(2);
    IDirect3DQuery9* query = nullptr;
    ASSERT_EQ(device->CreateQuery(D3DQUERYTYPE_EVENT, &query), D3D_OK);
    ASSERT_EQ(query->Issue(D3DISSUE_END), D3D_OK);
    EXPECT_EQ(query->GetData(nullptr, 0, 0), S_FALSE);
    EXPECT_EQ(query->GetData(nullptr, 0, D3DGETDATA_FLUSH), S_FALSE);
    EXPECT_EQ(query->GetData(nullptr, 0, 0), D3D_OK);
    IDirect3DQuery9* occlusion = nullptr;
    // Event queries are the kind the fake supports here; an occlusion query is refused and no
    // object is handed out.
    EXPECT_EQ(device->CreateQuery(D3DQUERYTYPE_OCCLUSION, &occlusion), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(occlusion, nullptr);
    query->Release();
}

TEST(FakeDirect3DCreate, AnswersOnlyTheRightVersionAndCanBeMadeToFail) {
    ScopedRecordingD3D fake;
    EXPECT_EQ(Direct3DCreate9(31), nullptr);
    // Stays in force until switched off, so the right version is refused here and accepted after
    // the next call.
    fake.SetCreateFails(true);
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
    fake.SetCreateFails(false);
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_EQ(d3d, static_cast<IDirect3D9*>(&fake.D3D()));
    // Both refused attempts are logged along with the one that worked. The function itself can
    // only return null, so the reason for a refusal is found in the logged Result.
    EXPECT_EQ(fake.State().CountOf("Direct3DCreate9"), 3u);
    EXPECT_EQ(fake.State().Calls()[0].Result, E_FAIL);
    // The count was 2 after creation, one reference for the caller and one for the scope, so the
    // caller's release leaves 1.
    EXPECT_EQ(d3d->Release(), 1u);  // the scope keeps its own reference
}

TEST(FakeDirect3DCreate, AdaptersAnswerWhatTheTestDescribes) {
    // Starts from the default description and changes only what the test needs to tell adapter 1
    // from adapter 0.
    testsupport::FakeAdapter second = testsupport::DefaultFakeAdapter();
    second.Description = "";
    second.Caps.PixelShaderVersion = D3DPS_VERSION(1, 4);
    // Two modes in different formats, because mode counts and mode indices apply within one
    // format. Asked for D3DFMT_X8R8G8B8, this adapter has one mode, the 75 Hz one at index 0, and
    // index 1 is out of range although the list has two entries.
    second.Modes = {{1024, 768, 75, D3DFMT_X8R8G8B8}, {640, 480, 60, D3DFMT_R5G6B5}};
    ScopedRecordingD3D fake({testsupport::DefaultFakeAdapter(), second});
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(d3d->GetAdapterCount(), 2u);
    D3DADAPTER_IDENTIFIER9 id{};
    ASSERT_EQ(d3d->GetAdapterIdentifier(1, 0, &id), D3D_OK);
    EXPECT_STREQ(id.Description, "");
    // Adapters are numbered from 0, so with two of them 2 is the first number out of range.
    EXPECT_EQ(d3d->GetAdapterIdentifier(2, 0, &id), D3DERR_INVALIDCALL);
    D3DCAPS9 caps{};
    ASSERT_EQ(d3d->GetDeviceCaps(1, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_EQ(caps.PixelShaderVersion, D3DPS_VERSION(1, 4));
    EXPECT_EQ(caps.AdapterOrdinal, 1u);
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8), 4u);
    EXPECT_EQ(d3d->GetAdapterModeCount(1, D3DFMT_X8R8G8B8), 1u);
    D3DDISPLAYMODE mode{};
    ASSERT_EQ(d3d->EnumAdapterModes(1, D3DFMT_X8R8G8B8, 0, &mode), D3D_OK);
    EXPECT_EQ(mode.RefreshRate, 75u);
    EXPECT_EQ(d3d->EnumAdapterModes(1, D3DFMT_X8R8G8B8, 1, &mode), D3DERR_INVALIDCALL);
    EXPECT_EQ(fake.State().Last("D3D.EnumAdapterModes")->Args, (std::vector<std::int64_t>{1, D3DFMT_X8R8G8B8, 1}));
    d3d->Release();
}

}  // namespace
