/*
 * Tests the resource registry and the objects the system hands out: textures, depth buffers,
 * render passes and queues, on a recording fake of Direct3D 9. D3D objects are made on first use,
 * not with their wrapper, so tests watch the call log stay empty until a surface, write, read or
 * bind is asked for. A release of all registered resources stands in for a device reset:
 * default-pool objects go and return on next use, managed textures stay. Failures are injected one
 * call at a time, and the next attempt must then succeed.
 */
#include "engine/Driver/dx9system.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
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

using Kv::DirectX9::GpuResource;
using testsupport::D3DObjectKind;
using testsupport::FakeObjectId;
using testsupport::ScopedRecordingD3D;

// Records the order in which the registry releases.
class ProbeResource final : public GpuResource {
public:
    // The log is kept by reference and must outlive the probe; the test declares its vector ahead
    // of all probes for that reason.
    ProbeResource(std::vector<int>& log, int id) : log(log), id(id) {}
    void releaseDeviceObjects() override { log.push_back(id); }

private:
    std::vector<int>& log;
    int id;
};

TEST(GpuResourceRegistryTest, RegistersInOrderAndReleasesInListOrder) {
    // Other resources in the process may already be registered, so counts are compared with this
    // starting value instead of zero.
    const std::size_t base = GpuResource::registeredCount();
    std::vector<int> released;
    {
        ProbeResource a(released, 1);
        // On the heap so that it can be destroyed between the other two, which takes an entry out
        // of the middle of the list.
        auto b = std::make_unique<ProbeResource>(released, 2);
        ProbeResource c(released, 3);
        EXPECT_EQ(GpuResource::registeredCount(), base + 3);
        b.reset();
        EXPECT_EQ(GpuResource::registeredCount(), base + 2);
        EXPECT_FALSE(GpuResource::isRegistered(b.get()));
        EXPECT_TRUE(GpuResource::isRegistered(&a));
        released.clear();
        GpuResource::releaseAll();
        std::vector<int> mine;
        for (int id : released)
            if (id == 1 || id == 3) mine.push_back(id);
        // Removing the middle entry must not disturb the order of the remaining ones.
        EXPECT_EQ(mine, (std::vector<int>{1, 3}));
    }
    EXPECT_EQ(GpuResource::registeredCount(), base);
    // The registry is made again after it emptied (or stays when others live).
    ProbeResource late(released, 4);
    EXPECT_TRUE(GpuResource::isRegistered(&late));
}

class Dx9SystemTest : public ::testing::Test {
protected:
    // Find is dereferenced at once, so D3D9_GpuLog and D3D9_ReadSettings stay ahead of the
    // lookups. The fake must stand before the D3D object, and that before the device. Clearing the
    // log comes last, because several tests expect it to be empty until they use a resource.
    void SetUp() override {
        D3D9_GpuLog();
        GetConfigManager()->Find("loglevel.engine.gpu")->SetText("INFO");
        D3D9_ReadSettings();
        GetConfigManager()->Find("engine.vsync")->SetText("true");
        fake_.emplace();
        ASSERT_TRUE(D3DObject_Create());
        const DRV_ModeInfo mode{640, 480, 60, 0, 0, 0};
        ASSERT_TRUE(Direct3DDevice::init(reinterpret_cast<HWND>(std::uintptr_t{0x99}), &mode));
        Kv::DirectX9::bindStaticPasses();
        D3D9_DriverState = 1;
        State().ClearCalls();
    }
    // Textures and buffers are locals of the test body and are gone by now, so they were released
    // while the device still existed. The driver state and the log level outlive the fixture and
    // are put back by hand.
    void TearDown() override {
        Direct3DDevice_Destroy(Direct3DDevice_Current());
        D3DObject_Release();
        D3D9_DriverState = 0;
        fake_.reset();
        GetConfigManager()->Find("loglevel.engine.gpu")->SetText("ERROR");
    }

    testsupport::FakeD3DState& State() { return fake_->State(); }
    testsupport::RecordingDevice& Device() { return *fake_->Device(); }
    Kv::DirectX9::System& System() { return Kv::DirectX9::GetSystem(); }

    // The system returns a raw pointer to the general texture type and leaves ownership to the
    // caller. The cast down gives tests access to the Direct3D side, such as getD3DTexture.
    std::unique_ptr<Kv::DirectX9::Texture> MakeTexture(int w, int h, Kv::PixelFormat format, bool renderTarget) {
        return std::unique_ptr<Kv::DirectX9::Texture>(
            static_cast<Kv::DirectX9::Texture*>(System().createTexture(w, h, format, renderTarget)));
    }

    // As a member it is built before SetUp runs and destroyed only after TearDown.
    testfiles::GameLogFolder logs_;
    std::optional<ScopedRecordingD3D> fake_;
};

TEST_F(Dx9SystemTest, StateAndPassesAndBackBuffer) {
    // A value other than the one from SetUp shows that getState reads the global on each call.
    D3D9_DriverState = 4;
    EXPECT_EQ(System().getState(), 4);
    D3D9_DriverState = 1;
    // Six static passes exist, 0 to 5; an index outside that range gives null instead of a pass.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(System().getRenderPass(i), &Kv::DirectX9::StaticPass(i));
    EXPECT_EQ(System().getRenderPass(6), nullptr);
    EXPECT_EQ(System().getRenderPass(-1), nullptr);
    // Both sides must be the same base class pointer, since the conversion may shift the address.
    EXPECT_EQ(System().getDefaultBackBuffer(),
              static_cast<Kv::DriverNG::BackBuffer*>(Direct3DDevice_Current()->getBackBuffer()));
    // Starts as null so that the check proves the call filled it in. The new pass belongs to the
    // caller, which has to delete it.
    Kv::DriverNG::RenderPass* pass = nullptr;
    System().createRenderPass(&pass);
    ASSERT_NE(pass, nullptr);
    EXPECT_EQ(pass->getTargetWidth(), 0);
    delete pass;
    std::unique_ptr<Kv::DriverNG::RenderQueue> queue(System().createRenderQueue());
    EXPECT_NE(queue, nullptr);
}

TEST_F(Dx9SystemTest, TextureIsMadeOnFirstSurfaceRequestInThePoolOfItsKind) {
    struct Case {
        bool renderTarget;
        D3DPOOL pool;
        DWORD usage;
    };
    // Direct3D 9 accepts render targets only in the default pool, which must be emptied before a
    // reset. Plain textures go to the managed pool and survive one.
    for (const Case& c : {Case{true, D3DPOOL_DEFAULT, D3DUSAGE_RENDERTARGET}, Case{false, D3DPOOL_MANAGED, 0}}) {
        SCOPED_TRACE(c.renderTarget);
        State().ClearCalls();
        auto texture = MakeTexture(64, 32, Kv::PixelFormat::RGBA16F, c.renderTarget);
        EXPECT_EQ(State().Calls().size(), 0u);  // nothing until needed
        EXPECT_EQ(texture->getD3DTexture(), nullptr);
        IDirect3DSurface9* surface = texture->getSurface();
        ASSERT_NE(surface, nullptr);
        // Asking again returns the cached surface; the count of one creation below confirms it.
        EXPECT_EQ(texture->getSurface(), surface);
        ASSERT_EQ(State().CountOf("CreateTexture"), 1u);
        EXPECT_EQ(State().LiveCount(D3DObjectKind::Texture, c.pool), 1);
        D3DSURFACE_DESC desc{};
        ASSERT_EQ(surface->GetDesc(&desc), D3D_OK);
        EXPECT_EQ(desc.Width, 64u);
        EXPECT_EQ(desc.Height, 32u);
        // Direct3D names the channels from the highest bits down, so this is the same memory order
        // as RGBA16F.
        EXPECT_EQ(desc.Format, D3DFMT_A16B16G16R16F);
        EXPECT_EQ(desc.Usage, c.usage);
        EXPECT_EQ(texture->getWidth(), 64);
        EXPECT_EQ(texture->getFormat(nullptr), Kv::PixelFormat::RGBA16F);
        texture.reset();
        EXPECT_EQ(State().LiveCount(D3DObjectKind::Texture), 0);
    }
}

TEST_F(Dx9SystemTest, FailedTextureCreationIsReportedAndTriedAgain) {
    auto texture = MakeTexture(8, 8, Kv::PixelFormat::BGRA8, false);
    State().FailOnce("CreateTexture", D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_EQ(texture->getSurface(), nullptr);
    EXPECT_EQ(texture->getD3DTexture(), nullptr);
    EXPECT_NE(texture->getSurface(), nullptr);
    // The log counts the failed attempt as well, so one failure and one success make two.
    EXPECT_EQ(State().CountOf("CreateTexture"), 2u);
}

TEST_F(Dx9SystemTest, ReleaseAllKeepsManagedTexturesAndDropsRenderTargets) {
    auto managed = MakeTexture(16, 16, Kv::PixelFormat::BGRA8, false);
    auto target = MakeTexture(16, 16, Kv::PixelFormat::BGRA8, true);
    ASSERT_NE(managed->getSurface(), nullptr);
    ASSERT_NE(target->getSurface(), nullptr);
    // Kept to show that the managed texture is the very same object afterwards, not one made
    // again.
    IDirect3DTexture9* managedTexture = managed->getD3DTexture();

    GpuResource::releaseAll();
    EXPECT_EQ(managed->getD3DTexture(), managedTexture);
    EXPECT_EQ(target->getD3DTexture(), nullptr);
    EXPECT_EQ(State().LiveInPool(D3DPOOL_DEFAULT), 0);  // the device may now be reset
    EXPECT_EQ(State().LiveCount(D3DObjectKind::Texture, D3DPOOL_MANAGED), 1);

    // Both come back on next use, keeping size and format.
    State().ClearCalls();
    EXPECT_NE(target->getSurface(), nullptr);
    EXPECT_NE(managed->getSurface(), nullptr);
    EXPECT_EQ(State().CountOf("CreateTexture"), 1u);  // only the render target
    EXPECT_EQ(target->getWidth(), 16);
}

TEST_F(Dx9SystemTest, WriteCopiesARectangleConvertingFormats) {
    auto texture = MakeTexture(4, 4, Kv::PixelFormat::BGRA8, false);
    // Source RGBA8, 2 x 2: red, green / blue, white.
    std::uint8_t pixels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    Kv::Bitmap source(pixels, 8, 2, Kv::PixelFormat::RGBA8);
    // The destination corner (1, 2) plus the size 2 x 2 gives the locked rectangle 1, 2, 3, 4,
    // with right and bottom exclusive. The recorded calls are checked before the test locks the
    // texture itself, since that lock would be logged too.
    ASSERT_TRUE(texture->write(1, 2, &source, 0, 0, 2, 2));
    const testsupport::D3DCall* lock = State().Last("Texture.LockRect");
    ASSERT_NE(lock, nullptr);
    // texture, level, flags, then the rectangle: present, left, top, right, bottom
    EXPECT_EQ(std::vector<std::int64_t>(lock->Args.begin() + 1, lock->Args.end()),
              (std::vector<std::int64_t>{0, 0, 1, 1, 2, 3, 4}));
    EXPECT_EQ(State().CountOf("Texture.UnlockRect"), 1u);

    IDirect3DTexture9* d3dTexture = texture->getD3DTexture();
    D3DLOCKED_RECT locked{};
    ASSERT_EQ(d3dTexture->LockRect(0, &locked, nullptr, D3DLOCK_READONLY), D3D_OK);
    const auto* bytes = static_cast<const std::uint8_t*>(locked.pBits);
    // Steps by the locked pitch, because a row in the texture may be longer than width times 4.
    auto at = [&](int x, int y) {
        const std::uint8_t* p = bytes + y * locked.Pitch + x * 4;
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(1, 2), (std::vector<int>{0, 0, 255, 255}));  // red as B, G, R, A
    EXPECT_EQ(at(2, 2), (std::vector<int>{0, 255, 0, 255}));
    // Source pixel (0, 1) is blue and lands at (1 + 0, 2 + 1); its 255 moves from the third byte
    // to the first.
    EXPECT_EQ(at(1, 3), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(at(0, 0), (std::vector<int>{0, 0, 0, 0}));  // untouched
    d3dTexture->UnlockRect(0);
}

TEST_F(Dx9SystemTest, WriteFailuresAnswerFalse) {
    auto texture = MakeTexture(4, 4, Kv::PixelFormat::BGRA8, false);
    std::uint8_t pixels[16] = {};
    Kv::Bitmap source(pixels, 8, 2, Kv::PixelFormat::RGBA8);
    // The first pass fails while making the texture. The second gets past that and fails at the
    // lock, so neither reaches an unlock.
    for (const char* failing : {"CreateTexture", "Texture.LockRect"}) {
        SCOPED_TRACE(failing);
        State().FailOnce(failing, D3DERR_INVALIDCALL);
        EXPECT_FALSE(texture->write(0, 0, &source, 0, 0, 2, 2));
    }
    EXPECT_TRUE(texture->write(0, 0, &source, 0, 0, 2, 2));  // each failure left it able to try again
    // The source is 2 pixels wide, so columns 4 and 5 do not exist. The rectangle is refused only
    // after the texture has been locked.
    EXPECT_FALSE(texture->write(0, 0, &source, 4, 0, 2, 2));  // outside the source: no copy
    EXPECT_EQ(State().CountOf("Texture.UnlockRect"), 2u);     // but the lock is undone
    State().FailOnce("Texture.UnlockRect", D3DERR_INVALIDCALL);
    // The pixels have been copied by then, but a failed unlock still makes the whole write count
    // as failed.
    EXPECT_FALSE(texture->write(0, 0, &source, 0, 0, 2, 2));
}

TEST_F(Dx9SystemTest, ReadBackIsAsynchronousAndRestartsAfterAReset) {
    auto texture = MakeTexture(2, 2, Kv::PixelFormat::BGRA8, true);
    std::uint8_t out[16] = {};
    Kv::Bitmap target(out, 8, 2, Kv::PixelFormat::BGRA8);
    // The fake query answers "not ready" once before it is done, which gives the extra 1 in the
    // sequence below.
    Device().SetQueryPendingPolls(1);

    // The result is 1 while the read is under way, 0 once the pixels are delivered and -1 on
    // failure. The caller polls by calling read again with its bitmap.
    EXPECT_EQ(texture->read(&target), 1);  // started
    EXPECT_TRUE(texture->readPending());
    const testsupport::D3DCall* create = State().Last("CreateOffscreenPlainSurface");
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(State().CountOf("GetRenderTargetData"), 1u);
    EXPECT_EQ(State().CountOf("Query.Issue"), 1u);

    GpuResource::releaseAll();  // a reset abandons the pending read
    EXPECT_FALSE(texture->readPending());
    EXPECT_EQ(texture->read(&target), 1);  // starts anew
    EXPECT_EQ(State().CountOf("GetRenderTargetData"), 2u);
    EXPECT_EQ(texture->read(&target), 1);  // the query is not done yet
    EXPECT_EQ(texture->read(&target), 0);
    EXPECT_FALSE(texture->readPending());
    // The system-memory copy lives only as long as the read and is dropped when it finishes.
    EXPECT_EQ(State().LiveCount(D3DObjectKind::Surface, D3DPOOL_SYSTEMMEM), 0);
}

TEST_F(Dx9SystemTest, ReadBackFailuresAnswerMinusOneAndLeaveNoSurface) {
    auto texture = MakeTexture(2, 2, Kv::PixelFormat::BGRA8, true);
    std::uint8_t out[16] = {};
    Kv::Bitmap target(out, 8, 2, Kv::PixelFormat::BGRA8);
    // These calls start a read. Whichever fails, the half-made read must be undone completely, so
    // that the next call starts over instead of polling something that was never issued.
    for (const char* failing : {"CreateOffscreenPlainSurface", "GetRenderTargetData", "CreateQuery"}) {
        SCOPED_TRACE(failing);
        State().FailOnce(failing, D3DERR_INVALIDCALL);
        EXPECT_EQ(texture->read(&target), -1);
        EXPECT_FALSE(texture->readPending());
        EXPECT_EQ(State().LiveCount(D3DObjectKind::Surface, D3DPOOL_SYSTEMMEM), 0);
    }
    EXPECT_EQ(texture->read(&target), 1);
    // This call belongs to the finishing step, after the query is done. The read is given up there
    // too and does not stay pending.
    State().FailOnce("Surface.LockRect", D3DERR_INVALIDCALL);
    EXPECT_EQ(texture->read(&target), -1);
    EXPECT_FALSE(texture->readPending());
    EXPECT_EQ(texture->read(nullptr), -1);
}

TEST_F(Dx9SystemTest, DepthBufferBindsOnceAndUnsetsItselfWhenDestroyed) {
    std::unique_ptr<Kv::DriverNG::DepthBuffer> handle(System().createDepthBuffer(320, 200));
    auto* depth = static_cast<Kv::DirectX9::DepthBuffer*>(handle.get());
    // Creating the wrapper only stores the size; the surface is made by the first bind.
    EXPECT_EQ(State().Calls().size(), 0u);
    ASSERT_TRUE(depth->bind());
    const testsupport::D3DCall* create = State().Last("CreateDepthStencilSurface");
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->Args[0], 320);
    EXPECT_EQ(create->Args[1], 200);
    EXPECT_EQ(create->Args[2], D3DFMT_D24X8);
    EXPECT_EQ(Device().DepthStencil(), FakeObjectId(depth->getD3DSurface()));
    EXPECT_EQ(Kv::DirectX9::DepthBuffer::current(), depth);

    State().ClearCalls();
    // The buffer is already current, so a second bind must not reach the device.
    ASSERT_TRUE(depth->bind());
    EXPECT_EQ(State().Calls().size(), 0u);

    // Destroyed while bound: it has to take itself off the device and clear current(), or both
    // would go on referring to a buffer that is gone. The single SetDepthStencilSurface counted
    // below is that unset.
    handle.reset();
    EXPECT_EQ(Kv::DirectX9::DepthBuffer::current(), nullptr);
    EXPECT_EQ(Device().DepthStencil(), 0u);
    EXPECT_EQ(State().CountOf("SetDepthStencilSurface"), 1u);
    EXPECT_EQ(State().LiveCount(D3DObjectKind::Surface, D3DPOOL_DEFAULT), 0);
}

TEST_F(Dx9SystemTest, DepthBufferBindFailuresLeaveItUnbound) {
    Kv::DirectX9::DepthBuffer depth(16, 16);
    // The two steps of a bind in their order. After the second failure the surface may exist, but
    // the buffer must still not be recorded as current.
    for (const char* failing : {"CreateDepthStencilSurface", "SetDepthStencilSurface"}) {
        SCOPED_TRACE(failing);
        State().FailOnce(failing, D3DERR_INVALIDCALL);
        EXPECT_FALSE(depth.bind());
        EXPECT_NE(Kv::DirectX9::DepthBuffer::current(), &depth);
    }
    EXPECT_TRUE(depth.bind());
}

TEST_F(Dx9SystemTest, ResetReleasesDefaultPoolResourcesAndTheyComeBack) {
    // A render-target texture and a bound depth buffer would make the reset fail if
    // they were not released first.
    auto target = MakeTexture(32, 32, Kv::PixelFormat::RGBA16F, true);
    auto managed = MakeTexture(32, 32, Kv::PixelFormat::BGRA8, false);
    ASSERT_NE(target->getSurface(), nullptr);
    ASSERT_NE(managed->getSurface(), nullptr);
    // A reference to the device's own buffer. The wrapper stays through the reset and only its
    // surface is replaced, so the reference remains usable afterwards.
    Kv::DirectX9::DepthBuffer& depth = Direct3DDevice_Current()->depthBuffer;
    ASSERT_TRUE(depth.bind());

    // This code means the device was lost and can now be reset, so BeginScene must release the
    // resources, reset and then carry on with the scene.
    Device().SetCooperativeLevel(D3DERR_DEVICENOTRESET);
    ASSERT_TRUE(Direct3DDevice_BeginScene(0, 0, 0));
    EXPECT_EQ(Device().ResetCount(), 1);
    // The render target stays empty after the reset, since nothing in the scene asked for it.
    EXPECT_EQ(target->getD3DTexture(), nullptr);
    EXPECT_NE(managed->getD3DTexture(), nullptr);
    // Pass 0 of the scene bound the depth buffer again, with a new surface.
    EXPECT_EQ(Kv::DirectX9::DepthBuffer::current(), &depth);
    EXPECT_NE(depth.getD3DSurface(), nullptr);
    EXPECT_EQ(Direct3DDevice_EndScene(), 1);
}

}  // namespace
