/*
 * Checks the vertex and index buffer wrappers against a device made through the driver on a
 * recording fake. A wrapper only stores its size at first; the Direct3D buffer is created by the
 * first lock, unlocked and bound by set, and dropped by setSize, release, destruction or, for
 * dynamic buffers, a device reset. Which buffer is bound is kept in shared records, one for each
 * stream and one for indices, so most tests compare these records with the calls that reached the
 * device. Failures are injected by call name, and the tests then check the log line and whether
 * the next attempt works.
 */
#include "engine/Driver/dx9buffers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/direct3ddevice.h"
#include "host/configmanager.h"
#include "host/logrecord.h"
#include "tests/support/logfolder.h"
#include "tests/support/recordingdevice.h"

namespace {

using Kv::DirectX9::GpuResource;
using Kv::DirectX9::IndexBuffer;
using Kv::DirectX9::VertexBuffer;
using Kv::DirectX9::VertexBufferBase;

// Four floats make 16 bytes, which is the stride the tests pass to set.
struct Vertex16 {
    float x, y, z, w;
};

// A device made through the driver on the recording fake; each test starts with an
// empty call record and the gpu log at INFO.
class BufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        D3D9_GpuLog();
        GetConfigManager()->Find("loglevel.engine.gpu")->SetText("INFO");
        fake_.emplace();
        // Needs the fake to be in place already, so that the driver gets the recording object.
        ASSERT_TRUE(D3DObject_Init());
        DRV_ModeInfo mode{1024, 768, 60, 0, 0, 0};
        // No window is needed, since the tests here draw and present nothing.
        ASSERT_TRUE(Direct3DDevice::init(nullptr, &mode));
        ASSERT_NE(fake_->Device(), nullptr);
        State().ClearCalls();
    }
    void TearDown() override {
        // The driver has to let go of its device while the fake that owns the records still
        // exists. The buffers of a test are locals and are gone by this point.
        D3D9_Shutdown();
        fake_.reset();
        GetConfigManager()->Find("loglevel.engine.gpu")->SetText("ERROR");
    }

    testsupport::FakeD3DState& State() { return fake_->State(); }
    testsupport::RecordingDevice& Device() { return *fake_->Device(); }

    // "E message": the level letter, then the text.
    std::vector<std::string> LogMessages() { return logs_.LevelMessages(); }
    bool Logged(const std::string& record) {
        const auto messages = LogMessages();
        return std::find(messages.begin(), messages.end(), record) != messages.end();
    }
    // For records whose tail is not fixed by the test. rfind with position 0 can match only at the
    // start, so a prefix further inside a message does not count.
    bool LoggedStartingWith(const std::string& prefix) {
        const auto messages = LogMessages();
        return std::any_of(messages.begin(), messages.end(),
                           [&](const std::string& m) { return m.rfind(prefix, 0) == 0; });
    }

    testfiles::GameLogFolder logs_;
    std::optional<testsupport::ScopedRecordingD3D> fake_;
};

constexpr HRESULT kFailure = D3DERR_INVALIDCALL;
// The log prints an HRESULT as a signed decimal number, so D3DERR_INVALIDCALL (0x8876086C) appears
// as -2005530516.
const std::string kFailureDecimal = std::to_string(static_cast<long>(kFailure));

// --- creation on first lock

struct CreationCase {
    bool dynamic;
    DWORD usage;
    D3DPOOL pool;
    DWORD lockFlags;
};

class BufferCreationTest : public BufferTest, public ::testing::WithParamInterface<CreationCase> {};

TEST_P(BufferCreationTest, VertexBufferIsMadeOnFirstLockWithItsPoolAndUsage) {
    const CreationCase c = GetParam();
    VertexBuffer<Vertex16> buffer;
    // The size of a vertex buffer is given in bytes, so 4096 reaches the device unchanged and
    // holds 256 vertices.
    buffer.setSize(4096, c.dynamic);
    EXPECT_EQ(State().CountOf("CreateVertexBuffer"), 0u) << "setSize creates nothing";

    ASSERT_NE(buffer.lock(), nullptr);
    const testsupport::D3DCall* create = State().Last("CreateVertexBuffer");
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->Args[0], 4096);
    EXPECT_EQ(create->Args[1], c.usage);
    EXPECT_EQ(create->Args[2], 0) << "no vertex format: declarations describe the layout";
    EXPECT_EQ(create->Args[3], c.pool);
    const testsupport::D3DCall* lock = State().Last("VertexBuffer.Lock");
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->Args[1], 0);
    EXPECT_EQ(lock->Args[2], 0) << "the whole buffer";
    // D3DLOCK_DISCARD is allowed only on dynamic buffers, so the static case has to lock with 0.
    EXPECT_EQ(lock->Args[3], c.lockFlags);
    EXPECT_EQ(State().LiveCount(testsupport::D3DObjectKind::VertexBuffer, c.pool), 1);
}

TEST_P(BufferCreationTest, IndexBufferHoldsTwoBytesPerIndexInSixteenBitFormat) {
    const CreationCase c = GetParam();
    IndexBuffer buffer;
    // The size of an index buffer is given in indices, unlike that of a vertex buffer: 300 indices
    // of two bytes give the 600 bytes expected below.
    buffer.setSize(300, c.dynamic);
    ASSERT_NE(buffer.lock(), nullptr);
    const testsupport::D3DCall* create = State().Last("CreateIndexBuffer");
    ASSERT_NE(create, nullptr);
    EXPECT_EQ(create->Args[0], 600);
    EXPECT_EQ(create->Args[1], c.usage);
    EXPECT_EQ(create->Args[2], D3DFMT_INDEX16);
    EXPECT_EQ(create->Args[3], c.pool);
    const testsupport::D3DCall* lock = State().Last("IndexBuffer.Lock");
    ASSERT_NE(lock, nullptr);
    EXPECT_EQ(lock->Args[3], c.lockFlags);
}

// Direct3D 9 does not allow dynamic usage in the managed pool, so dynamic buffers go to the
// default pool and static ones to the managed pool. The lambda names the two runs Dynamic and
// Static.
INSTANTIATE_TEST_SUITE_P(Pools, BufferCreationTest,
                         ::testing::Values(CreationCase{true, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, D3DPOOL_DEFAULT,
                                                        D3DLOCK_DISCARD},
                                           CreationCase{false, D3DUSAGE_WRITEONLY, D3DPOOL_MANAGED, 0}),
                         [](const auto& info) { return info.param.dynamic ? "Dynamic" : "Static"; });

TEST_F(BufferTest, LockingTwiceAnswersTheSamePointerWithOneDeviceLock) {
    VertexBuffer<Vertex16> vertices;
    vertices.setSize(256, true);
    void* first = vertices.lock();
    ASSERT_NE(first, nullptr);
    // A second device lock with DISCARD could return other memory and lose what was written
    // through the first pointer, so the wrapper has to hand out the one it holds.
    EXPECT_EQ(vertices.lock(), first);
    EXPECT_EQ(State().CountOf("VertexBuffer.Lock"), 1u);
    EXPECT_EQ(State().CountOf("CreateVertexBuffer"), 1u);

    IndexBuffer indices;
    indices.setSize(64, true);
    std::uint16_t* firstIndex = indices.lock();
    ASSERT_NE(firstIndex, nullptr);
    EXPECT_EQ(indices.lock(), firstIndex);
    EXPECT_EQ(State().CountOf("IndexBuffer.Lock"), 1u);
}

TEST_F(BufferTest, UninitialisedBuffersRefuseToLockAndToBind) {
    // Neither buffer is given a size, and that is what makes them uninitialised here.
    VertexBuffer<Vertex16> vertices;
    IndexBuffer indices;
    EXPECT_EQ(vertices.lock(), nullptr);
    EXPECT_EQ(indices.lock(), nullptr);
    EXPECT_FALSE(vertices.set(0, 16));
    EXPECT_FALSE(indices.set());
    EXPECT_EQ(State().Calls().size(), 0u) << "nothing reaches the device";
    // In these tests misuse by the caller is logged with the letter P, and a failed Direct3D call
    // with E.
    EXPECT_TRUE(Logged("P VertexBufferBase::lock called on uninitialized object"));
    EXPECT_TRUE(Logged("P IndexBuffer::lock called on uninitialized object"));
    EXPECT_TRUE(Logged("P VertexBufferBase::set called on uninitialized object"));
    EXPECT_TRUE(Logged("P IndexBuffer::set called on uninitialized object"));
}

TEST_F(BufferTest, FailedCreationIsReportedAndTheNextLockTriesAgain) {
    VertexBuffer<Vertex16> vertices;
    vertices.setSize(256, true);
    IndexBuffer indices;
    indices.setSize(64, true);
    // Each failure holds for one call only, so the locks further down can succeed with no change
    // to the buffers.
    State().FailOnce("CreateVertexBuffer", E_OUTOFMEMORY);
    State().FailOnce("CreateIndexBuffer", kFailure);

    EXPECT_EQ(vertices.lock(), nullptr);
    EXPECT_EQ(indices.lock(), nullptr);
    // Nothing is kept from the failed creation, and this is how the next lock knows that it has to
    // create again.
    EXPECT_EQ(vertices.getD3DBuffer(), nullptr);
    EXPECT_TRUE(LoggedStartingWith("E IDirect3DDevice9::CreateVertexBuffer failed"));
    EXPECT_TRUE(LoggedStartingWith("E IDirect3DDevice9::CreateIndexBuffer failed"));
    EXPECT_TRUE(Logged("E IDirect3DDevice9::CreateIndexBuffer failed: HRESULT=" + kFailureDecimal));

    EXPECT_NE(vertices.lock(), nullptr);
    EXPECT_NE(indices.lock(), nullptr);
    EXPECT_EQ(State().CountOf("CreateVertexBuffer"), 2u);
}

TEST_F(BufferTest, FailedLockIsLoggedWithTheHresultAndKeepsTheBuffer) {
    VertexBuffer<Vertex16> vertices;
    // A static buffer this time: the Direct3D buffer is made successfully and only the lock on it
    // fails.
    vertices.setSize(256, false);
    IndexBuffer indices;
    indices.setSize(64, false);
    State().FailOnce("VertexBuffer.Lock", kFailure);
    State().FailOnce("IndexBuffer.Lock", kFailure);

    EXPECT_EQ(vertices.lock(), nullptr);
    EXPECT_EQ(indices.lock(), nullptr);
    EXPECT_TRUE(Logged("E IDirect3DVertexBuffer9::Lock failed. HRESULT=" + kFailureDecimal));
    EXPECT_TRUE(LoggedStartingWith("E IDirect3DIndexBuffer9::Lock failed"));
    EXPECT_FALSE(vertices.isLocked());

    EXPECT_NE(vertices.lock(), nullptr);
    EXPECT_NE(indices.lock(), nullptr);
    // Still one creation after two lock calls. A failed lock must not throw away a usable buffer,
    // since for a static one its contents would go too.
    EXPECT_EQ(State().CountOf("CreateVertexBuffer"), 1u) << "the buffer made before is locked again";
    EXPECT_EQ(State().CountOf("CreateIndexBuffer"), 1u);
}

TEST_F(BufferTest, FailedUnlockKeepsTheLockedPointer) {
    VertexBuffer<Vertex16> vertices;
    vertices.setSize(256, true);
    void* data = vertices.lock();
    State().FailOnce("VertexBuffer.Unlock", kFailure);
    vertices.unlock();
    // The device may still hold the lock, so the wrapper keeps its pointer and goes on counting as
    // locked until an unlock succeeds.
    EXPECT_TRUE(vertices.isLocked());
    EXPECT_TRUE(Logged("E IDirect3DVertexBuffer9::Unlock failed. HRESULT=" + kFailureDecimal));
    EXPECT_EQ(vertices.lock(), data) << "still locked: no second device lock";
    EXPECT_EQ(State().CountOf("VertexBuffer.Lock"), 1u);
    // The injected failure is used up, so this second try succeeds and clears the pointer.
    vertices.unlock();
    EXPECT_FALSE(vertices.isLocked());
}

// --- binding

TEST_F(BufferTest, SetUnlocksFirstAndBindsOnlyWhenTheStreamHoldsAnotherBuffer) {
    VertexBuffer<Vertex16> a;
    a.setSize(256, true);
    VertexBuffer<Vertex16> b;
    b.setSize(256, true);
    ASSERT_NE(a.lock(), nullptr);
    ASSERT_NE(b.lock(), nullptr);
    State().ClearCalls();

    ASSERT_TRUE(a.set(0, 16));
    EXPECT_FALSE(a.isLocked());
    const std::vector<std::string> names = State().CallNames();
    // The order matters: Direct3D 9 does not draw from a buffer that is still locked, so set
    // unlocks before it binds.
    ASSERT_EQ(names, (std::vector<std::string>{"VertexBuffer.Unlock", "SetStreamSource"}));
    const testsupport::D3DCall* bind = State().Last("SetStreamSource");
    // The arguments are stream, buffer, offset and stride.
    EXPECT_EQ(bind->Args, (std::vector<std::int64_t>{0, static_cast<std::int64_t>(
                                                             testsupport::FakeObjectId(a.getD3DBuffer())),
                                                     0, 16}));
    EXPECT_EQ(VertexBufferBase::boundToStream(0), &a);

    EXPECT_TRUE(a.set(0, 16));
    EXPECT_EQ(State().CountOf("SetStreamSource"), 1u) << "already bound: no device call";

    ASSERT_TRUE(b.set(1, 16));
    // b is already on stream 1, but the record is kept for each stream separately, so binding it
    // to stream 0 is still a device call and pushes a out.
    ASSERT_TRUE(b.set(0, 16));
    ASSERT_TRUE(a.set(0, 16));
    // One call from the first a.set, then b on 1, b on 0 and a on 0 again. The repeated a.set
    // added none.
    EXPECT_EQ(State().CountOf("SetStreamSource"), 4u);
    EXPECT_EQ(Device().StreamSource(0), testsupport::FakeObjectId(a.getD3DBuffer()));
    EXPECT_EQ(Device().StreamSource(1), testsupport::FakeObjectId(b.getD3DBuffer()));
}

TEST_F(BufferTest, StreamFourIsRefused) {
    VertexBuffer<Vertex16> buffer;
    buffer.setSize(256, true);
    ASSERT_NE(buffer.lock(), nullptr);
    State().ClearCalls();
    // Streams 0 to 3 are accepted. Together with the refused 4 this pins down the limit, and the
    // single device call below belongs to stream 3.
    EXPECT_TRUE(buffer.set(3, 16));
    EXPECT_FALSE(buffer.set(4, 16));
    EXPECT_EQ(State().CountOf("SetStreamSource"), 1u);
    EXPECT_TRUE(LoggedStartingWith("P VertexBufferBase::set called with invalid stream 4"));
}

// After the Direct3D buffer is gone the record must not claim it is still bound.
TEST_F(BufferTest, ABufferIsBoundAgainAfterSetSizeOrRelease) {
    VertexBuffer<Vertex16> vertices;
    vertices.setSize(256, false);
    IndexBuffer indices;
    indices.setSize(64, false);
    ASSERT_NE(vertices.lock(), nullptr);
    ASSERT_NE(indices.lock(), nullptr);
    ASSERT_TRUE(vertices.set(0, 16));
    ASSERT_TRUE(indices.set());

    // Changing the size drops the Direct3D buffer at once, while the new one waits for the next
    // lock. The records must be cleared here, or set would take the new buffer for the one already
    // bound.
    vertices.setSize(512, false);
    indices.setSize(128, false);
    EXPECT_EQ(VertexBufferBase::boundToStream(0), nullptr);
    EXPECT_EQ(IndexBuffer::current(), nullptr);
    EXPECT_FALSE(vertices.set(0, 16)) << "no Direct3D buffer until the next lock";
    ASSERT_NE(vertices.lock(), nullptr);
    ASSERT_NE(indices.lock(), nullptr);
    // The new size is used only now, when the lock creates the buffer.
    EXPECT_EQ(State().Last("CreateVertexBuffer")->Args[0], 512);
    ASSERT_TRUE(vertices.set(0, 16));
    ASSERT_TRUE(indices.set());

    // release drops the Direct3D buffer but not the size, so the locks below work without another
    // setSize.
    vertices.release();
    indices.release();
    ASSERT_NE(vertices.lock(), nullptr);
    ASSERT_NE(indices.lock(), nullptr);
    ASSERT_TRUE(vertices.set(0, 16));
    ASSERT_TRUE(indices.set());
    // One bind at the start, one after setSize and one after release. A stale record would have
    // swallowed one of them.
    EXPECT_EQ(State().CountOf("SetStreamSource"), 3u);
    EXPECT_EQ(State().CountOf("SetIndices"), 3u);
    EXPECT_EQ(State().LiveCount(testsupport::D3DObjectKind::VertexBuffer), 1) << "replaced buffers are released";
    EXPECT_EQ(State().LiveCount(testsupport::D3DObjectKind::IndexBuffer), 1);
}

TEST_F(BufferTest, DestroyedBuffersLeaveNoRecordAndNoDeviceObject) {
    {
        VertexBuffer<Vertex16> vertices;
        vertices.setSize(256, false);
        IndexBuffer indices;
        indices.setSize(64, true);
        ASSERT_NE(vertices.lock(), nullptr);
        ASSERT_NE(indices.lock(), nullptr);
        // Stream 2 is used so that clearing only the first stream's record would not pass.
        ASSERT_TRUE(vertices.set(2, 16));
        ASSERT_TRUE(indices.set());
        EXPECT_TRUE(GpuResource::isRegistered(&vertices));
        EXPECT_TRUE(GpuResource::isRegistered(&indices));
    }
    // The inner scope has destroyed both buffers by now. A record still pointing at one of them
    // would be a dangling pointer.
    EXPECT_EQ(VertexBufferBase::boundToStream(2), nullptr);
    EXPECT_EQ(IndexBuffer::current(), nullptr);
    EXPECT_EQ(State().LiveCount(testsupport::D3DObjectKind::VertexBuffer), 0);
    EXPECT_EQ(State().LiveCount(testsupport::D3DObjectKind::IndexBuffer), 0);
}

TEST_F(BufferTest, IndexBindingFailureIsReportedAndLeavesNoRecord) {
    IndexBuffer indices;
    indices.setSize(64, true);
    ASSERT_NE(indices.lock(), nullptr);
    State().FailOnce("SetIndices", kFailure);
    EXPECT_FALSE(indices.set());
    // No record is made for a failed bind, so the next set is not mistaken for a repeat and
    // reaches the device.
    EXPECT_EQ(IndexBuffer::current(), nullptr);
    EXPECT_TRUE(LoggedStartingWith("E IDirect3DDevice9::SetIndices failed:"));
    // One failure writes two records, this one and the one with the colon checked above.
    EXPECT_TRUE(Logged("E IDirect3DDevice9::SetIndices failed. HRESULT=" + kFailureDecimal));
    EXPECT_TRUE(indices.set());
    EXPECT_EQ(IndexBuffer::current(), &indices);
}

TEST_F(BufferTest, IndexUnlockFailureIsLoggedAndBindingGoesOn) {
    IndexBuffer indices;
    indices.setSize(64, true);
    ASSERT_NE(indices.lock(), nullptr);
    State().FailOnce("IndexBuffer.Unlock", kFailure);
    // Unlike a vertex buffer, whose failed unlock is checked above through unlock alone, this goes
    // through set, which logs the failure and still binds.
    EXPECT_TRUE(indices.set());
    EXPECT_TRUE(Logged("E IDirect3DIndexBuffer9::Unlock failed. HRESULT=" + kFailureDecimal));
    EXPECT_EQ(State().CountOf("SetIndices"), 1u);
}

TEST_F(BufferTest, StreamBindingFailureIsReportedAndLeavesNoRecord) {
    VertexBuffer<Vertex16> vertices;
    vertices.setSize(256, true);
    ASSERT_NE(vertices.lock(), nullptr);
    State().FailOnce("SetStreamSource", kFailure);
    EXPECT_FALSE(vertices.set(0, 16));
    EXPECT_EQ(VertexBufferBase::boundToStream(0), nullptr);
    EXPECT_TRUE(LoggedStartingWith("E IDirect3DDevice9::SetStreamSource failed"));
    EXPECT_TRUE(vertices.set(0, 16));
    // The failed call and the retry both count, since the failure left no record to skip on.
    EXPECT_EQ(State().CountOf("SetStreamSource"), 2u);
}

// --- device reset

TEST_F(BufferTest, DeviceResetDropsDynamicBuffersAndKeepsStaticOnes) {
    VertexBuffer<Vertex16> dynamicVertices;
    dynamicVertices.setSize(256, true);
    VertexBuffer<Vertex16> staticVertices;
    staticVertices.setSize(256, false);
    IndexBuffer dynamicIndices;
    dynamicIndices.setSize(64, true);
    IndexBuffer staticIndices;
    staticIndices.setSize(64, false);
    for (VertexBufferBase* b : {static_cast<VertexBufferBase*>(&dynamicVertices), static_cast<VertexBufferBase*>(&staticVertices)})
        ASSERT_NE(b->lock(), nullptr);
    ASSERT_NE(dynamicIndices.lock(), nullptr);
    ASSERT_NE(staticIndices.lock(), nullptr);
    // set unlocks the vertex buffers on the way, while the two index buffers are still locked when
    // releaseAll runs.
    ASSERT_TRUE(dynamicVertices.set(0, 16));
    ASSERT_TRUE(staticVertices.set(1, 16));
    IDirect3DVertexBuffer9* kept = staticVertices.getD3DBuffer();

    // The step a device reset needs: Direct3D 9 refuses to reset while default pool resources
    // exist, whereas managed ones survive.
    GpuResource::releaseAll();

    EXPECT_EQ(dynamicVertices.getD3DBuffer(), nullptr);
    EXPECT_EQ(dynamicIndices.getD3DBuffer(), nullptr);
    EXPECT_FALSE(dynamicVertices.isLocked());
    EXPECT_EQ(VertexBufferBase::boundToStream(0), nullptr);
    EXPECT_EQ(staticVertices.getD3DBuffer(), kept);
    EXPECT_NE(staticIndices.getD3DBuffer(), nullptr);
    // The static buffer was not released, so its record still names a live object and is left
    // alone.
    EXPECT_EQ(VertexBufferBase::boundToStream(1), &staticVertices);
    EXPECT_EQ(State().LiveCount(testsupport::D3DObjectKind::VertexBuffer, D3DPOOL_DEFAULT), 0);
    EXPECT_EQ(State().LiveCount(testsupport::D3DObjectKind::IndexBuffer, D3DPOOL_DEFAULT), 0);
    EXPECT_EQ(dynamicVertices.getSize(), 256u) << "the object keeps its size for the next lock";

    ASSERT_NE(dynamicVertices.lock(), nullptr);
    ASSERT_NE(dynamicIndices.lock(), nullptr);
    // Two creations at the start and one for the dynamic buffer after the release. The static
    // buffer does not need to be made again.
    EXPECT_EQ(State().CountOf("CreateVertexBuffer"), 3u);
    EXPECT_EQ(State().CountOf("CreateIndexBuffer"), 3u);
}

TEST_F(BufferTest, VertexBufferKeepsTheCapacityItsOwnerGives) {
    VertexBuffer<Vertex16> vertices;
    EXPECT_EQ(vertices.getCapacity(), 0);
    // The capacity is a number the owner stores in the buffer. setSize below neither derives nor
    // changes it, so the owner has to keep the two in step.
    vertices.setCapacity(1000);
    vertices.setSize(1000 * sizeof(Vertex16), true);
    EXPECT_EQ(vertices.getCapacity(), 1000);
    Vertex16* data = vertices.lockVertices();
    ASSERT_NE(data, nullptr);
    // 1000 vertices of 16 bytes make 16000 bytes, and this last one fills bytes 15984 to 15999.
    data[999] = Vertex16{1, 2, 3, 4};  // the whole buffer is writable
}

}  // namespace
