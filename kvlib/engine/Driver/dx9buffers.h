// Device vertex and 16-bit index buffers. The Direct3D buffer is made on the first lock;
// a dynamic buffer lives in the default pool and is dropped on a device reset (the next
// lock makes it again, empty), a static one lives in the managed pool and survives.
// The buffers set on the device are remembered so that binding them again costs nothing.
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/Driver/dx9system.h"
#include "platform/d3d9/d3d9.h"

namespace Kv::DirectX9 {

class VertexBufferBase : public GpuResource {
public:
    static constexpr unsigned StreamCount = 4;

    VertexBufferBase() = default;
    ~VertexBufferBase() override;

    // Drops any Direct3D buffer and stores the new size; nothing is created.
    void setSize(std::uint32_t bytes, bool dynamic);
    // The whole buffer, locked (discarded when dynamic), or null. A second lock answers
    // the same pointer without asking the device.
    void* lock();
    void unlock();
    // Unlocks and binds to a stream source 0..3; no device call when it is already bound there.
    bool set(unsigned stream, unsigned stride);
    // Drops the Direct3D buffer whatever its pool.
    void release();
    // Dynamic buffers only: the managed pool keeps static ones across a reset.
    void releaseDeviceObjects() override;

    std::uint32_t getSize() const { return size; }
    bool isDynamic() const { return dynamic; }
    bool isLocked() const { return locked != nullptr; }
    IDirect3DVertexBuffer9* getD3DBuffer() const { return buffer; }

    // The buffer last bound to a stream, or null.
    static VertexBufferBase* boundToStream(unsigned stream);

private:
    void forgetBindings();

    std::uint32_t size = 0;  // bytes; 0 = not initialised
    bool dynamic = false;
    IDirect3DVertexBuffer9* buffer = nullptr;
    void* locked = nullptr;
};

// A vertex buffer with the vertex capacity its owner keeps beside the byte size.
template <class VertexType>
class VertexBuffer final : public VertexBufferBase {
public:
    VertexType* lockVertices() { return static_cast<VertexType*>(lock()); }

    std::int32_t getCapacity() const { return capacity; }
    void setCapacity(std::int32_t vertices) { capacity = vertices; }

private:
    std::int32_t capacity = 0;
};

class IndexBuffer final : public GpuResource {
public:
    IndexBuffer() = default;
    ~IndexBuffer() override;

    // Drops any Direct3D buffer and stores the new index count; nothing is created.
    void setSize(std::uint32_t indices, bool dynamic);
    std::uint16_t* lock();
    void unlock();
    // Unlocks and sets as the device's indices; no device call when it already is.
    bool set();
    void release();
    void releaseDeviceObjects() override;

    std::uint32_t getCount() const { return count; }
    bool isDynamic() const { return dynamic; }
    bool isLocked() const { return locked != nullptr; }
    IDirect3DIndexBuffer9* getD3DBuffer() const { return buffer; }

    // The index buffer last set on the device, or null.
    static IndexBuffer* current();

private:
    void forgetBinding();

    std::uint32_t count = 0;  // indices of 2 bytes; 0 = not initialised
    bool dynamic = false;
    IDirect3DIndexBuffer9* buffer = nullptr;
    std::uint16_t* locked = nullptr;
};

}  // namespace Kv::DirectX9
