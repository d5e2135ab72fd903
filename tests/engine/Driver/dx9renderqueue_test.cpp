/*
 * Tests the queue that collects indexed triangles in two dynamic buffers and draws them with one
 * call. The normal path is lock, any number of adds, then flush, which unlocks, binds both buffers
 * and draws. A fixture builds the queue on a recording D3D device with a scene already open, so a
 * test can count device calls and read the buffers back. The rest covers the reversed fill
 * direction, the size limits, refused arguments, injected device failures and the recreation of
 * buffers after they were released.
 */
#include "engine/Driver/dx9renderqueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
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
using Kv::DirectX9::RenderQueue;
using Kv::DriverNG::Vertex;

// The error handed to the fake wherever a test needs a device call to fail.
constexpr HRESULT kFailure = D3DERR_INVALIDCALL;

// A queue on a device made through the driver on the recording fake.
class RenderQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        D3D9_GpuLog();
        GetConfigManager()->Find("loglevel.engine.gpu")->SetText("INFO");
        fake_.emplace();
        ASSERT_TRUE(D3DObject_Init());
        DRV_ModeInfo mode{1024, 768, 60, 0, 0, 0};
        ASSERT_TRUE(Direct3DDevice::init(nullptr, &mode));
        // Stops before the fake's device is used directly below.
        ASSERT_NE(fake_->Device(), nullptr);
        // The fake draws only inside a scene with a declaration, as Direct3D does.
        const D3DVERTEXELEMENT9 screen[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
            D3DDECL_END()};
        ASSERT_EQ(fake_->Device()->CreateVertexDeclaration(screen, &declaration_), D3D_OK);
        ASSERT_EQ(fake_->Device()->SetVertexDeclaration(declaration_), D3D_OK);
        // The scene is opened on the device itself, not through the driver, since the queue needs
        // no render pass to draw.
        ASSERT_EQ(fake_->Device()->BeginScene(), D3D_OK);
        queue_ = std::make_unique<RenderQueue>();
        State().ClearCalls();
    }
    void TearDown() override {
        // The queue goes first, while the device that made its buffers still exists. The
        // declaration is unbound and released before the driver shuts down, and the fake goes
        // last. The checks cover a SetUp that stopped halfway.
        queue_.reset();
        if (fake_ && fake_->Device()) {
            fake_->Device()->EndScene();
            fake_->Device()->SetVertexDeclaration(nullptr);
        }
        if (declaration_) declaration_->Release();
        D3D9_Shutdown();
        fake_.reset();
        GetConfigManager()->Find("loglevel.engine.gpu")->SetText("ERROR");
    }

    testsupport::FakeD3DState& State() { return fake_->State(); }

    // "E message": the level letter, then the text.
    std::vector<std::string> LogMessages() { return logs_.LevelMessages(); }
    bool Logged(const std::string& record) {
        const auto messages = LogMessages();
        return std::find(messages.begin(), messages.end(), record) != messages.end();
    }
    bool LoggedStartingWith(const std::string& prefix) {
        const auto messages = LogMessages();
        // rfind with position 0 looks for a match at the very start, so this tests for a prefix
        // without scanning the message.
        return std::any_of(messages.begin(), messages.end(),
                           [&](const std::string& m) { return m.rfind(prefix, 0) == 0; });
    }

    // What the device buffers hold, read through a plain lock after the queue let go.
    std::vector<std::uint16_t> Indices(std::size_t first, std::size_t count) {
        // Call this after a flush, when the queue no longer holds the buffer locked. The position
        // and count are in indices, two bytes each.
        IDirect3DIndexBuffer9* buffer = queue_->getIndexBuffer().getD3DBuffer();
        void* data = nullptr;
        EXPECT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
        std::vector<std::uint16_t> out(count);
        std::memcpy(out.data(), static_cast<const std::uint16_t*>(data) + first, count * 2);
        buffer->Unlock();
        return out;
    }
    std::vector<Vertex> Vertices(std::size_t count) {
        IDirect3DVertexBuffer9* buffer = queue_->getVertexBuffer().getD3DBuffer();
        void* data = nullptr;
        EXPECT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
        std::vector<Vertex> out(count);
        std::memcpy(out.data(), data, count * sizeof(Vertex));
        buffer->Unlock();
        return out;
    }
    // Args of the last draw: type, base vertex, min index, vertices, start index, triangles.
    std::vector<std::int64_t> LastDraw() {
        const testsupport::D3DCall* draw = State().Last("DrawIndexedPrimitive");
        // Without a draw the result is empty, so a comparison fails cleanly and no null pointer is
        // followed.
        return draw ? draw->Args : std::vector<std::int64_t>{};
    }

    testfiles::GameLogFolder logs_;
    std::optional<testsupport::ScopedRecordingD3D> fake_;
    std::unique_ptr<RenderQueue> queue_;
    // A raw reference owned by the fixture; TearDown releases it.
    IDirect3DVertexDeclaration9* declaration_ = nullptr;
};

const std::uint16_t kQuadIndices[6] = {0, 1, 2, 0, 2, 3};

// A unit square whose left edge is at the given x, in the corner order kQuadIndices expects.
// Different x values let a test tell which batch a vertex came from.
std::vector<Vertex> Quad(float at) {
    return {{at, 0, 0, 0, 0}, {at + 1, 0, 0, 1, 0}, {at + 1, 1, 0, 1, 1}, {at, 1, 0, 0, 1}};
}

// Expected draw arguments. Base vertex and minimum index are 0 because the queue adjusts the
// indices itself when a batch is added.
std::vector<std::int64_t> Draw(std::int64_t vertices, std::int64_t start, std::int64_t triangles) {
    return {D3DPT_TRIANGLELIST, 0, 0, vertices, start, triangles};
}

TEST_F(RenderQueueTest, QueueBuffersAreDynamicAndSizedForItsLimits) {
    // 32768 vertices of 20 bytes each give 655360.
    EXPECT_EQ(queue_->getVertexBuffer().getSize(), 655360u);
    EXPECT_EQ(queue_->getVertexBuffer().getCapacity(), 32768);
    EXPECT_TRUE(queue_->getVertexBuffer().isDynamic());
    EXPECT_EQ(queue_->getIndexBuffer().getCount(), 65536u);
    EXPECT_TRUE(queue_->getIndexBuffer().isDynamic());
    EXPECT_EQ(State().Calls().size(), 0u) << "nothing is made before the first lock";
}

TEST_F(RenderQueueTest, BatchesAreAppendedWithIndicesMovedPastEarlierVertices) {
    ASSERT_TRUE(queue_->lock(false));
    const auto first = Quad(0);
    const auto second = Quad(10);
    ASSERT_TRUE(queue_->add(kQuadIndices, 6, first.data(), 4));
    ASSERT_TRUE(queue_->add(kQuadIndices, 6, second.data(), 4));
    ASSERT_TRUE(queue_->flush());

    EXPECT_EQ(State().CallNames().back(), "DrawIndexedPrimitive");
    EXPECT_EQ(State().CountOf("DrawIndexedPrimitive"), 1u) << "every add goes into one draw";
    EXPECT_EQ(LastDraw(), Draw(8, 0, 4));
    // The second quad starts after four vertices, so each of its indices is raised by 4: 0, 1, 2,
    // 0, 2, 3 becomes 4, 5, 6, 4, 6, 7.
    EXPECT_EQ(Indices(0, 12), (std::vector<std::uint16_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
    const auto vertices = Vertices(8);
    EXPECT_EQ(vertices[0].x, 0.0f);
    // Vertex 5 is corner 1 of the second quad, at x = 10 + 1.
    EXPECT_EQ(vertices[5].x, 11.0f);
    EXPECT_EQ(vertices[6].v, 1.0f);
    EXPECT_EQ(State().Last("SetStreamSource")->Args[3], 20) << "stride of the queue's vertex";
}

// A reversed queue fills the index buffer from its end towards the front, so batches added later
// are drawn earlier. Vertices are still appended forwards.
TEST_F(RenderQueueTest, ReversedQueuePutsEachLaterBatchInFrontAndStartsTheDrawThere) {
    ASSERT_TRUE(queue_->lock(true));
    const auto first = Quad(0);
    const std::uint16_t triangle[3] = {2, 1, 0};
    const auto second = Quad(5);
    ASSERT_TRUE(queue_->add(kQuadIndices, 6, first.data(), 4));
    ASSERT_TRUE(queue_->add(triangle, 3, second.data(), 3));
    ASSERT_TRUE(queue_->flush());

    // The first batch takes indices 65530 to 65535 and the second 65527 to 65529. The draw starts
    // at 65527 and covers 9 / 3 = 3 triangles.
    EXPECT_EQ(LastDraw(), Draw(7, 65536 - 9, 3));
    // The last batch leads; the first one ends at index 65535.
    EXPECT_EQ(Indices(65536 - 9, 9), (std::vector<std::uint16_t>{6, 5, 4, 0, 1, 2, 0, 2, 3}));
}

TEST_F(RenderQueueTest, IndicesWrapInSixteenBits) {
    ASSERT_TRUE(queue_->lock(false));
    std::vector<Vertex> many(32767, Vertex{});
    const std::uint16_t none[1] = {0};
    // Adding vertices without indices is allowed; it moves the base for the next batch to 32767.
    ASSERT_TRUE(queue_->add(none, 0, many.data(), 32767));
    const std::uint16_t high[3] = {0xFFFF, 0xFFFE, 0};
    ASSERT_TRUE(queue_->add(high, 3, many.data(), 1));
    ASSERT_TRUE(queue_->flush());
    // The sum is cut to 16 bits: 0xFFFF + 32767 = 98302, less 65536 is 32766. In effect 0xFFFF
    // acts as -1 and points at the vertex just before the batch.
    EXPECT_EQ(Indices(0, 3), (std::vector<std::uint16_t>{32766, 32765, 32767}));
}

// One total to try against the limits; the message is the warning expected on refusal and stays
// empty when the total fits.
struct LimitCase {
    const char* name;
    std::int32_t indices;
    std::int32_t vertices;
    bool fits;
    const char* message;
};

class RenderQueueLimitTest : public RenderQueueTest, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(RenderQueueLimitTest, LimitsHoldBetweenLocks) {
    const LimitCase c = GetParam();
    std::vector<std::uint16_t> indices(std::size_t(std::max(c.indices, 1)), 0);
    std::vector<Vertex> vertices(std::size_t(std::max(c.vertices, 1)), Vertex{1, 2, 3, 4, 5});
    ASSERT_TRUE(queue_->lock(false));
    // Two adds, so that the limit counts everything since the lock.
    const std::int32_t firstIndices = c.indices / 2;
    const std::int32_t firstVertices = c.vertices / 2;
    ASSERT_TRUE(queue_->add(indices.data(), firstIndices, vertices.data(), firstVertices));
    EXPECT_EQ(queue_->add(indices.data(), c.indices - firstIndices, vertices.data(), c.vertices - firstVertices),
              c.fits);
    if (c.fits) {
        EXPECT_EQ(queue_->getIndexCount(), c.indices);
        EXPECT_EQ(queue_->getVertexCount(), c.vertices);
    } else {
        // The limits are checked before anything is written, so no part of a refused batch remains
        // and the counts stay at those of the first add.
        EXPECT_EQ(queue_->getIndexCount(), firstIndices) << "a refused add adds nothing";
        EXPECT_EQ(queue_->getVertexCount(), firstVertices);
        EXPECT_TRUE(Logged(std::string("W ") + c.message));
    }
    EXPECT_TRUE(queue_->isLocked());
    const Vertex one{};
    const std::uint16_t zero = 0;
    if (!c.fits) {
        EXPECT_TRUE(queue_->add(&zero, 1, &one, 1)) << "the queue stays usable";
    }
}

// The first case fills both buffers exactly, and the next two exceed one limit by a single
// element. When both are exceeded, the index message is the one expected.
INSTANTIATE_TEST_SUITE_P(
    Edges, RenderQueueLimitTest,
    ::testing::Values(LimitCase{"AllIndicesAndVertices", 65536, 32768, true, ""},
                      LimitCase{"OneIndexTooMany", 65537, 3, false, "RenderQueue::add indices overflow"},
                      LimitCase{"OneVertexTooMany", 3, 32769, false, "RenderQueue::add vertices overflow"},
                      LimitCase{"BothTooMany", 65537, 32769, false, "RenderQueue::add indices overflow"}),
    [](const auto& info) { return info.param.name; });

TEST_F(RenderQueueTest, RelockingDropsTheBatchAndKeepsTheBuffersLocked) {
    const auto quad = Quad(0);
    ASSERT_TRUE(queue_->lock(false));
    ASSERT_TRUE(queue_->add(kQuadIndices, 6, quad.data(), 4));
    // Locking again before a flush restarts the batch and may change the direction. The buffers
    // stay locked from the first time, so the device sees one lock for each of them.
    ASSERT_TRUE(queue_->lock(true));
    EXPECT_EQ(queue_->getIndexCount(), 0);
    EXPECT_EQ(queue_->getVertexCount(), 0);
    EXPECT_TRUE(queue_->isReversed());
    EXPECT_EQ(State().CountOf("VertexBuffer.Lock"), 1u);
    EXPECT_EQ(State().CountOf("IndexBuffer.Lock"), 1u);
    ASSERT_TRUE(queue_->add(kQuadIndices, 3, quad.data(), 3));
    ASSERT_TRUE(queue_->flush());
    EXPECT_EQ(LastDraw(), Draw(3, 65536 - 3, 1));
}

// A flush leaves the counts and buffer contents in place, so the same batch can be drawn again.
// The second flush has nothing to unlock and finds its buffers still bound.
TEST_F(RenderQueueTest, FlushWithoutLockDrawsThePreviousBatchAgain) {
    const auto quad = Quad(0);
    ASSERT_TRUE(queue_->lock(false));
    ASSERT_TRUE(queue_->add(kQuadIndices, 6, quad.data(), 4));
    ASSERT_TRUE(queue_->flush());
    ASSERT_TRUE(queue_->flush());
    EXPECT_EQ(State().CountOf("DrawIndexedPrimitive"), 2u);
    EXPECT_EQ(LastDraw(), Draw(4, 0, 2));
    EXPECT_EQ(State().CountOf("VertexBuffer.Unlock"), 1u);
    EXPECT_EQ(State().CountOf("SetStreamSource"), 1u) << "buffers still bound from the first flush";
    EXPECT_EQ(State().CountOf("SetIndices"), 1u);
}

// Discarding hands the driver a fresh memory block, so the CPU need not wait for the GPU to finish
// reading the previous batch. The buffer objects themselves are created once and reused.
TEST_F(RenderQueueTest, EveryLockDiscardsBothBuffers) {
    const auto quad = Quad(0);
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(queue_->lock(false));
        ASSERT_TRUE(queue_->add(kQuadIndices, 6, quad.data(), 4));
        ASSERT_TRUE(queue_->flush());
    }
    for (const char* name : {"VertexBuffer.Lock", "IndexBuffer.Lock"}) {
        const auto locks = State().CallsNamed(name);
        ASSERT_EQ(locks.size(), 3u) << name;
        // Argument 3 is the flags parameter of Lock, after offset, size and data pointer.
        for (const auto& lock : locks) EXPECT_EQ(lock.Args[3], D3DLOCK_DISCARD) << name;
    }
    EXPECT_EQ(State().CountOf("CreateVertexBuffer"), 1u);
}

TEST_F(RenderQueueTest, AddToAnUnlockedQueueIsRefused) {
    const auto quad = Quad(0);
    EXPECT_FALSE(queue_->add(kQuadIndices, 6, quad.data(), 4));
    EXPECT_TRUE(Logged("E RenderQueue::add called on unlocked buffer"));
    ASSERT_TRUE(queue_->lock(false));
    ASSERT_TRUE(queue_->add(kQuadIndices, 6, quad.data(), 4));
    ASSERT_TRUE(queue_->flush());
    EXPECT_FALSE(queue_->add(kQuadIndices, 6, quad.data(), 4)) << "a flush unlocks";
}

TEST_F(RenderQueueTest, BadAddArgumentsAreRefused) {
    const auto quad = Quad(0);
    ASSERT_TRUE(queue_->lock(false));
    // Counts are signed, so a negative one would slip under an upper limit and move the fill
    // position backwards; it is refused like a null pointer.
    EXPECT_FALSE(queue_->add(kQuadIndices, -3, quad.data(), 4));
    EXPECT_FALSE(queue_->add(kQuadIndices, 6, quad.data(), -1));
    EXPECT_FALSE(queue_->add(nullptr, 6, quad.data(), 4));
    EXPECT_FALSE(queue_->add(kQuadIndices, 6, nullptr, 4));
    EXPECT_EQ(queue_->getIndexCount(), 0);
    EXPECT_EQ(queue_->getVertexCount(), 0);
    EXPECT_TRUE(LoggedStartingWith("E RenderQueue::add called with"));
}

// A device call to fail and the error the queue should log for it.
struct LockFailureCase {
    const char* call;
    const char* message;
};

class RenderQueueLockFailureTest : public RenderQueueTest, public ::testing::WithParamInterface<LockFailureCase> {};

// Buffers are created on first lock, so a failed creation surfaces as a failed lock. In the two
// index buffer cases the vertex buffer has already been locked, yet the queue must report itself
// unlocked and succeed on the next try.
TEST_P(RenderQueueLockFailureTest, FailedLockLeavesTheQueueUnlocked) {
    State().FailOnce(GetParam().call, kFailure);
    EXPECT_FALSE(queue_->lock(false));
    EXPECT_FALSE(queue_->isLocked());
    EXPECT_TRUE(Logged(std::string("E ") + GetParam().message));
    const auto quad = Quad(0);
    EXPECT_FALSE(queue_->add(kQuadIndices, 6, quad.data(), 4));
    EXPECT_TRUE(Logged("E RenderQueue::add called on unlocked buffer"));
    EXPECT_TRUE(queue_->lock(false)) << "the next lock tries again";
}

INSTANTIATE_TEST_SUITE_P(Buffers, RenderQueueLockFailureTest,
                         ::testing::Values(LockFailureCase{"CreateVertexBuffer", "VertexBuffer->lock failed"},
                                           LockFailureCase{"VertexBuffer.Lock", "VertexBuffer->lock failed"},
                                           LockFailureCase{"CreateIndexBuffer", "IndexBuffer->lock failed"},
                                           LockFailureCase{"IndexBuffer.Lock", "IndexBuffer->lock failed"}),
                         [](const auto& info) {
                             // Test names may not contain dots, so VertexBuffer.Lock becomes
                             // VertexBufferLock.
                             std::string name = info.param.call;
                             name.erase(std::remove(name.begin(), name.end(), '.'), name.end());
                             return name;
                         });

// Each flush is made to fail one step later: binding vertices, binding indices, drawing. The last
// one succeeds with the original batch, which shows that failures do not lose it.
TEST_F(RenderQueueTest, FlushFailuresAnswerFalse) {
    const auto quad = Quad(0);
    ASSERT_TRUE(queue_->lock(false));
    ASSERT_TRUE(queue_->add(kQuadIndices, 6, quad.data(), 4));

    State().FailOnce("SetStreamSource", kFailure);
    EXPECT_FALSE(queue_->flush());
    EXPECT_TRUE(Logged("E VertexBuffer.set failed"));
    // The unlock comes before the binding, so even a flush that fails at its first bind leaves the
    // queue unlocked.
    EXPECT_FALSE(queue_->isLocked());

    State().FailOnce("SetIndices", kFailure);
    EXPECT_FALSE(queue_->flush());
    EXPECT_TRUE(Logged("E IndexBuffer.set failed"));

    State().FailOnce("DrawIndexedPrimitive", kFailure);
    EXPECT_FALSE(queue_->flush());
    EXPECT_TRUE(LoggedStartingWith("E IDirect3DDevice9::DrawIndexedPrimitive failed"));
    // The code is logged as a signed decimal number, so this HRESULT appears as a negative value.
    EXPECT_TRUE(Logged("E D3DDevice->DrawIndexedPrimitive failed: HRESULT=" +
                       std::to_string(static_cast<long>(kFailure))));

    EXPECT_TRUE(queue_->flush());
    EXPECT_EQ(LastDraw(), Draw(4, 0, 2));
}

TEST_F(RenderQueueTest, FlushOfANeverLockedQueueIsRefused) {
    // With no lock there has been no vertex buffer creation either, so binding it fails and the
    // draw is not reached.
    EXPECT_FALSE(queue_->flush());
    EXPECT_TRUE(Logged("E VertexBuffer.set failed"));
    EXPECT_EQ(State().CountOf("DrawIndexedPrimitive"), 0u);
}

TEST_F(RenderQueueTest, AfterADeviceResetTheQueueMakesFreshBuffers) {
    const auto quad = Quad(0);
    ASSERT_TRUE(queue_->lock(false));
    ASSERT_TRUE(queue_->add(kQuadIndices, 6, quad.data(), 4));
    ASSERT_TRUE(queue_->flush());

    // Releases the device objects of all registered resources, as a reset requires for buffers in
    // the default pool. The queue object itself remains usable.
    GpuResource::releaseAll();
    EXPECT_EQ(queue_->getVertexBuffer().getD3DBuffer(), nullptr);
    EXPECT_EQ(queue_->getIndexBuffer().getD3DBuffer(), nullptr);
    EXPECT_EQ(State().LiveCount(testsupport::D3DObjectKind::VertexBuffer), 0);
    EXPECT_EQ(State().LiveCount(testsupport::D3DObjectKind::IndexBuffer), 0);

    ASSERT_TRUE(queue_->lock(false));
    ASSERT_TRUE(queue_->add(kQuadIndices, 3, quad.data(), 3));
    ASSERT_TRUE(queue_->flush());
    // Counted from the start of the test: one creation before the release and one after it.
    EXPECT_EQ(State().CountOf("CreateVertexBuffer"), 2u);
    EXPECT_EQ(State().CountOf("CreateIndexBuffer"), 2u);
    EXPECT_EQ(State().CountOf("SetStreamSource"), 2u) << "the new buffer is bound anew";
    EXPECT_EQ(State().CountOf("SetIndices"), 2u);
    EXPECT_EQ(LastDraw(), Draw(3, 0, 1));
}

// The queue is deleted while still locked, and its buffers must go all the same.
TEST_F(RenderQueueTest, TheQueueReleasesItsBuffersWhenDeleted) {
    ASSERT_TRUE(queue_->lock(false));
    EXPECT_EQ(State().LiveCount(testsupport::D3DObjectKind::VertexBuffer), 1);
    const std::size_t registered = GpuResource::registeredCount();
    queue_.reset();
    // Two fewer, for the vertex and the index buffer. The comparison is relative because other
    // resources may be registered as well.
    EXPECT_EQ(GpuResource::registeredCount(), registered - 2);
    EXPECT_EQ(State().LiveCount(testsupport::D3DObjectKind::VertexBuffer), 0);
    EXPECT_EQ(State().LiveCount(testsupport::D3DObjectKind::IndexBuffer), 0);
}

}  // namespace
