// The polygon queues: world and screen polygons are batched by texture, lightmap and
// flag word into 64 buckets sharing one index buffer; user polygons go through a small
// single-batch buffer. Each flush draws one indexed triangle list per batch inside its
// render pass. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/Driver/d3d9texture.h"
#include "engine/Driver/dx9buffers.h"

namespace Kv::DirectX9 {

struct PolyCacheVertex {
    float x, y;     // clip space
    float z;
    std::uint32_t colour;  // A in the top byte, then R, G, B
    float u, v;     // texture
    float u2, v2;   // lightmap
};
// The engine hands its polygons over in this layout and the words copy them as they are.
static_assert(sizeof(PolyCacheVertex) == sizeof(DRV_PolyVertex));
static_assert(sizeof(PolyCacheVertex) == 32);

// Clears the bits that must not split or steer batches.
constexpr std::uint32_t MaskPolyFlags(std::uint32_t flags) {
    flags &= ~std::uint32_t{0x2 | 0x400 | 0x800 | 0x1000};
    if (flags & (0x40000 | 0x80000)) flags &= ~std::uint32_t{0x40};
    return flags;
}

// Recorded in a bucket for a polygon without texture or without lightmap (null marks
// an unused bucket).
Direct3DTexture* const NoPolyTexture = reinterpret_cast<Direct3DTexture*>(std::uintptr_t{0x7FFFFFFF});

class PolyCache {
public:
    static constexpr std::int32_t BucketCount = 64;
    static constexpr std::int32_t BucketVertices = 1024;
    static constexpr std::int32_t IndexCount = 32768;
    static constexpr std::int32_t BucketIndexSlice = IndexCount / BucketCount;

    explicit PolyCache(std::int32_t renderPass);

    // Sizes the buffers; the Direct3D buffers are made when first locked.
    void createBuffers();
    void add(const PolyCacheVertex* vertices, std::int32_t count, const DRV_THandle* texture,
             const DRV_THandle* lightmap, std::uint32_t flags);
    // -1 when no bucket fits.
    std::int32_t findBucket(Direct3DTexture* texture, Direct3DTexture* lightmap, std::uint32_t flags,
                            std::int32_t vertexCount, std::int32_t indexCount) const;
    bool hasRoom(std::int32_t bucket, std::int32_t vertexCount, std::int32_t indexCount) const;
    void flush();
    // Unlocks and empties without drawing.
    void rewind();
    void releaseBuffers();
    void forgetTexture(const Direct3DTexture* texture);

    std::int32_t nextStart(std::int32_t bucket) const { return bucket == BucketCount - 1 ? IndexCount : rangeStart[bucket + 1]; }
    std::int32_t previousEnd(std::int32_t bucket) const { return bucket == 0 ? 0 : rangeEnd[bucket - 1]; }

    VertexBuffer<PolyCacheVertex> vertexBuffers[BucketCount];
    IndexBuffer indexBuffer;
    std::int32_t vertexCount[BucketCount];
    std::int32_t rangeStart[BucketCount];
    std::int32_t rangeEnd[BucketCount];
    Direct3DTexture* textures[BucketCount];
    Direct3DTexture* lightmaps[BucketCount];
    std::uint32_t flags[BucketCount];
    std::int32_t pass;

private:
    void resetBuckets();
    void unlockAll();
};

class PolyBuffer {
public:
    static constexpr std::int32_t Vertices = 64;
    static constexpr std::int32_t Indices = 512;

    void createBuffers();
    void add(const PolyCacheVertex* vertices, std::int32_t count, const DRV_THandle* texture,
             const DRV_THandle* lightmap, std::uint32_t flags);
    void flush();
    void rewind();
    void releaseBuffers();
    void forgetTexture(const Direct3DTexture* texture);

    VertexBuffer<PolyCacheVertex> vertexBuffer;
    IndexBuffer indexBuffer;
    std::int32_t queuedVertices = 0;
    std::int32_t queuedIndices = 0;
    Direct3DTexture* texture = nullptr;   // null: none
    Direct3DTexture* lightmap = nullptr;  // null: none
    std::uint32_t flags = 0;
    std::int32_t pass = 1;
};

// The driver's three queues (null outside DrvInit ... shutdown).
PolyCache* WorldPolyCache();
PolyBuffer* UserPolyBuffer();
PolyCache* ScreenPolyCache();

// Start-up and shutdown: the world cache (pass 0), the user buffer (pass 1), the screen
// cache (pass 3).
bool WorldPolyCache_Create();
bool UserPolyBuffer_Create();
bool ScreenPolyCache_Create();
void WorldPolyCache_Destroy();
void UserPolyBuffer_Destroy();
void ScreenPolyCache_Destroy();

// Device reset: drop the Direct3D buffers, then size them again. Rewind at frame start
// and end: unlock and empty, dropping what was not flushed.
void PolyCaches_ReleaseBuffers();
bool PolyCaches_Resize();
void PolyCaches_Rewind();
// The screen cache's batch, drawn by the system object's flushPolyCache.
void ScreenPolyCache_Flush();
// A destroyed texture: every bucket and the user buffer forget it.
void PolyCaches_ForgetTexture(const Direct3DTexture* texture);

}  // namespace Kv::DirectX9

// The polygon words of the driver record.
std::int32_t D3D9_BeginWorld();  // word 23
std::int32_t D3D9_EndWorld();  // words 24 and 60
std::int32_t D3D9_BeginActors();  // word 25
std::int32_t D3D9_RenderScreenPoly(const void* vertices, const void* unused, std::int32_t count, std::uint32_t flags);  // word 29
std::int32_t D3D9_RenderWorldPoly(const void* vertices, std::int32_t count, DRV_THandle* texture, const void* mapping, const void* lightmap, std::uint32_t flags);  // word 30
std::int32_t D3D9_RenderScreenTexturePoly(const void* vertices, const void* unused, std::int32_t count, DRV_THandle* texture, std::uint32_t flags);  // word 31
std::int32_t D3D9_DrawDecal(DRV_THandle* texture, const void* sourceRect, std::int32_t x, std::int32_t y);  // word 32
std::int32_t D3D9_RenderPolyEx(const void* vertices, std::int32_t count, DRV_THandle* texture, const void* lightmap, std::uint32_t flags);  // word 61
std::int32_t D3D9_RenderUserPoly(const void* vertices, std::int32_t count, DRV_THandle* texture, const void* lightmap, std::uint32_t flags);  // word 62
