/*
 * Batches indexed triangles in system-locked buffers so that many small adds cost one draw call.
 * Control runs lock, then adds, then flush: lock yields the two write pointers, add copies
 * vertices and rebases indices behind them, and flush unlocks, sets both buffers on the device and
 * draws. The vertex and index counts are the shared state that tells add where to write and flush
 * how much to draw.
 */
#include "engine/Driver/dx9renderqueue.h"

#include <cstring>

#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/direct3ddevice.h"
#include "host/logrecord.h"

namespace Kv::DirectX9 {

namespace {

constexpr std::int32_t kWarning = 1;
constexpr std::int32_t kError = 2;

}  // namespace

static_assert(sizeof(Kv::DriverNG::Vertex) == RenderQueue::VertexStride, "the screen declaration reads 20 bytes");

// The vertex buffer is sized in bytes, 32768 * 20 = 655360.
RenderQueue::RenderQueue() {
    vertexBuffer.setSize(MaxVertices * VertexStride, true);
    vertexBuffer.setCapacity(MaxVertices);
    indexBuffer.setSize(MaxIndices, true);
}

// The members' destructors release both buffers.
RenderQueue::~RenderQueue() = default;

bool RenderQueue::lock(bool reverse) {
    if (locked) {
        vertexCount = 0;
        indexCount = 0;
        reversed = reverse;
        return true;
    }
    auto* vertices = vertexBuffer.lockVertices();
    if (!vertices) {
        LogRecord(kError, D3D9_GpuLog()) << "VertexBuffer->lock failed";
        return false;
    }
    std::uint16_t* indices = indexBuffer.lock();
    if (!indices) {
        LogRecord(kError, D3D9_GpuLog()) << "IndexBuffer->lock failed";
        return false;
    }
    // Stored once both locks have succeeded, so locked being true means both pointers can be
    // written through.
    lockedVertices = vertices;
    lockedIndices = indices;
    locked = true;
    vertexCount = 0;
    indexCount = 0;
    reversed = reverse;
    return true;
}

bool RenderQueue::add(const std::uint16_t* indices, std::int32_t n, const Kv::DriverNG::Vertex* vertices,
                      std::int32_t m) {
    if (!locked) {
        LogRecord(kError, D3D9_GpuLog()) << "RenderQueue::add called on unlocked buffer";
        return false;
    }
    if (n < 0 || m < 0 || (n > 0 && !indices) || (m > 0 && !vertices)) {
        LogRecord(kError, D3D9_GpuLog()) << "RenderQueue::add called with " << n << " indices and " << m
                                         << " vertices from " << (indices ? "" : "no ") << "index and "
                                         << (vertices ? "" : "no ") << "vertex data";
        return false;
    }
    if (indexCount + n > MaxIndices) {
        LogRecord(kWarning, D3D9_GpuLog()) << "RenderQueue::add indices overflow";
        return false;
    }
    if (vertexCount + m > MaxVertices) {
        LogRecord(kWarning, D3D9_GpuLog()) << "RenderQueue::add vertices overflow";
        return false;
    }

    // All checks come before this first write, so a refused batch leaves the counts and earlier
    // triangles as they were.
    if (m > 0) std::memcpy(lockedVertices + vertexCount, vertices, std::size_t(m) * sizeof(Kv::DriverNG::Vertex));
    // Reversed batches fill the index buffer from its end: a first add of 6 indices lands at
    // 65530..65535, a following one of 3 at 65527..65529. Order inside one add is kept.
    std::uint16_t* out = lockedIndices + (reversed ? MaxIndices - indexCount - n : indexCount);
    // Callers number vertices from 0 in each add; with 4 vertices already queued, index 2 becomes
    // 6. The limit of 32768 vertices keeps rebased indices within 16 bits.
    const auto base = static_cast<std::uint16_t>(vertexCount);
    for (std::int32_t i = 0; i < n; ++i) out[i] = static_cast<std::uint16_t>(indices[i] + base);

    vertexCount += m;
    indexCount += n;
    return true;
}

bool RenderQueue::flush() {
    if (locked) {
        vertexBuffer.unlock();
        indexBuffer.unlock();
        locked = false;
    }
    if (!vertexBuffer.set(0, VertexStride)) {
        LogRecord(kError, D3D9_GpuLog()) << "VertexBuffer.set failed";
        return false;
    }
    if (!indexBuffer.set()) {
        LogRecord(kError, D3D9_GpuLog()) << "IndexBuffer.set failed";
        return false;
    }

    Direct3DDevice* wrapper = Direct3DDevice_Current();
    IDirect3DDevice9* device = wrapper ? wrapper->device : nullptr;
    // Reversed indices end at the buffer's end, so 9 of them start at 65536 - 9 = 65527.
    const UINT start = reversed ? UINT(MaxIndices - indexCount) : 0u;
    // The base vertex is 0 because add has already rebased the indices. A missing device takes the
    // same error path as a failed draw.
    const HRESULT hr = device ? device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, UINT(vertexCount), start,
                                                             UINT(indexCount / 3))
                              : D3DERR_INVALIDCALL;
    if (FAILED(hr)) {
        D3D9_ReportError(hr, "IDirect3DDevice9::DrawIndexedPrimitive");
        LogRecord(kError, D3D9_GpuLog()) << "D3DDevice->DrawIndexedPrimitive failed: HRESULT=" << hr;
        return false;
    }
    return true;
}

}  // namespace Kv::DirectX9
