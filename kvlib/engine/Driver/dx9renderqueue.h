// Collects indexed triangles between a lock and a flush and draws them in one call.
// Both buffers are dynamic and discarded on every lock, so a lock never waits for
// drawing still in flight. The vertex declaration and shaders are the current pass's.
#pragma once

#include <cstdint>

#include "engine/Driver/driverng.h"
#include "engine/Driver/dx9buffers.h"

namespace Kv::DirectX9 {

class RenderQueue final : public Kv::DriverNG::RenderQueue {
public:
    static constexpr std::int32_t MaxVertices = 32768;
    static constexpr std::int32_t MaxIndices = 65536;
    static constexpr unsigned VertexStride = 20;

    RenderQueue();
    ~RenderQueue() override;
    RenderQueue(const RenderQueue&) = delete;
    RenderQueue& operator=(const RenderQueue&) = delete;

    // Starts a new batch; reversed places each later add in front of the earlier ones.
    // Locking an already locked queue drops what was added and keeps the buffers locked.
    bool lock(bool reversed) override;
    // Refused whole (false) when unlocked or when the batch would pass either limit.
    bool add(const std::uint16_t* indices, std::int32_t indexCount, const Kv::DriverNG::Vertex* vertices,
             std::int32_t vertexCount) override;
    // Unlocks and draws everything added since the last lock as one triangle list.
    bool flush() override;

    bool isLocked() const { return locked; }
    bool isReversed() const { return reversed; }
    std::int32_t getVertexCount() const { return vertexCount; }
    std::int32_t getIndexCount() const { return indexCount; }
    const VertexBuffer<Kv::DriverNG::Vertex>& getVertexBuffer() const { return vertexBuffer; }
    const IndexBuffer& getIndexBuffer() const { return indexBuffer; }

private:
    VertexBuffer<Kv::DriverNG::Vertex> vertexBuffer;
    IndexBuffer indexBuffer;
    Kv::DriverNG::Vertex* lockedVertices = nullptr;
    std::int32_t vertexCount = 0;
    std::uint16_t* lockedIndices = nullptr;
    std::int32_t indexCount = 0;
    bool locked = false;
    bool reversed = false;
};

}  // namespace Kv::DirectX9
