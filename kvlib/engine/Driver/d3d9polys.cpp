/*
 * Turns the engine's polygons into batched, indexed triangle lists. The words at the end convert
 * or copy vertices and hand them to one of three queues: the world cache, the user buffer or the
 * screen cache. The two caches sort polygons into buckets by texture, lightmap and flags, while
 * the user buffer holds a single batch and flushes when any of these change. Drawing happens on a
 * flush, which comes when room runs out, at the end of the world or on request. The queues must
 * have been created first, since the polygon words otherwise answer 1 and draw nothing. They keep
 * plain texture pointers, so a texture has to be forgotten here before it goes away.
 */
#include "engine/Driver/d3d9polys.h"

#include <algorithm>
#include <cstring>

#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/d3d9state.h"
#include "engine/Driver/direct3ddevice.h"
#include "engine/Driver/dx9passes.h"
#include "host/logrecord.h"

namespace Kv::DirectX9 {

namespace {

constexpr std::int32_t kError = 2;
constexpr std::uint32_t kStride = sizeof(PolyCacheVertex);

std::unique_ptr<PolyCache> g_world;
std::unique_ptr<PolyBuffer> g_user;
std::unique_ptr<PolyCache> g_screen;

// A missing texture becomes a marker, not null, because null in a bucket's texture slot means that
// the bucket is empty. The marker must be exchanged for a real texture before binding.
Direct3DTexture* TextureOf(const DRV_THandle* handle) {
    return handle && handle->texture ? handle->texture : NoPolyTexture;
}

IDirect3DDevice9* CurrentDevice() {
    Direct3DDevice* wrapper = Direct3DDevice_Current();
    return wrapper ? wrapper->device : nullptr;
}

bool Bind(Direct3DTexture* texture, DWORD stage) { return texture && texture->SetTexture(stage); }

bool DrawTriangles(std::int32_t vertices, std::int32_t startIndex, std::int32_t triangles) {
    IDirect3DDevice9* device = CurrentDevice();
    // Without a device the call counts as failed and is reported like a Direct3D error.
    const HRESULT hr = device ? device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, UINT(vertices), UINT(startIndex),
                                                             UINT(triangles))
                              : D3DERR_INVALIDCALL;
    if (FAILED(hr)) {
        D3D9_ReportError(hr, "IDirect3DDevice9::DrawIndexedPrimitive");
        return false;
    }
    return true;
}

constexpr std::int32_t kScreenPass = 3;

// Screen polygons come in clip coordinates made straight from pixels. Their pass keeps the
// depth as it comes and moves them by the half pixel of its target, so that texel centres
// meet pixel centres and a bitmap drawn 1:1 shows its texels unblended. A world frame sets
// the same transforms; a frame without a world (menus, interface windows) must not go
// without them.
void SetScreenTransforms() {
    const Kv::DriverNG::Matrix4 identity = Kv::DriverNG::IdentityMatrix4();
    // For row vectors this turns depth d into 2d - 1, so 0 becomes -1 and 1 stays 1, while x, y
    // and w pass unchanged.
    const Kv::DriverNG::Matrix4 depthAsItComes{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 2, 0}, {0, 0, -1, 1}}};
    StaticPass(kScreenPass).setTransforms(identity, depthAsItComes, identity);
}

// Only the screen pass gets its transforms here; the others draw with those already set for them.
void BeginPassWithConstants(std::int32_t pass) {
    if (pass == kScreenPass) SetScreenTransforms();
    StaticPass(pass).beginPass();
    D3D9_SetPassConstants(pass);
    D3D9_SetFogConstant();
}

// Triangles (v, v+1, v+2), (v, v+2, v+3), ... of a fan of n vertices starting at v.
void WriteFan(std::uint16_t* out, std::int32_t first, std::int32_t count) {
    // A fan of n vertices gives n - 2 triangles, so the caller must have room for 3 * (n - 2)
    // indices. With first 10 and count 4 it writes 10, 11, 12, 10, 12, 13.
    for (std::int32_t i = 1; i + 1 < count; ++i) {
        *out++ = std::uint16_t(first);
        *out++ = std::uint16_t(first + i);
        *out++ = std::uint16_t(first + i + 1);
    }
}

}  // namespace

// ---- PolyCache ---------------------------------------------------------------

PolyCache::PolyCache(std::int32_t renderPass) : pass(renderPass) { resetBuckets(); }

// Every bucket has its own vertex buffer, but all share one index buffer. Each starts with an
// empty range at its own slice of it, and a range may later grow into space its neighbours have
// not taken. The buffers' contents are not touched.
void PolyCache::resetBuckets() {
    for (std::int32_t b = 0; b < BucketCount; ++b) {
        vertexCount[b] = 0;
        rangeStart[b] = rangeEnd[b] = b * BucketIndexSlice;
        textures[b] = lightmaps[b] = nullptr;
        flags[b] = 0;
    }
}

// Direct3D does not draw from a locked buffer, so this has to run before the draws of a flush.
void PolyCache::unlockAll() {
    for (auto& buffer : vertexBuffers) buffer.unlock();
    indexBuffer.unlock();
}

void PolyCache::createBuffers() {
    for (auto& buffer : vertexBuffers) {
        buffer.setSize(BucketVertices * kStride, true);
        buffer.setCapacity(BucketVertices);
    }
    indexBuffer.setSize(IndexCount, true);
    resetBuckets();
}

// Needs space for n vertices in the bucket's own buffer and for k indices on either side of its
// range, up to where the neighbouring range begins or ends.
bool PolyCache::hasRoom(std::int32_t b, std::int32_t n, std::int32_t k) const {
    if (vertexCount[b] + n > BucketVertices) return false;
    return rangeEnd[b] + k <= nextStart(b) || previousEnd(b) < rangeStart[b] - k;
}

// Answers -1 when no bucket can take the polygon and the caller has to flush. An empty bucket is
// returned without a check for index space, which add() makes itself.
std::int32_t PolyCache::findBucket(Direct3DTexture* texture, Direct3DTexture* lightmap, std::uint32_t polyFlags,
                                   std::int32_t n, std::int32_t k) const {
    auto matches = [&](std::int32_t b) {
        return textures[b] == texture && lightmaps[b] == lightmap && flags[b] == polyFlags && hasRoom(b, n, k);
    };
    if (polyFlags & 0x1) {
        // Blended polygons keep their submission order: only the last batch may grow.
        std::int32_t highest = -1;
        // Used buckets lie side by side from 0 upwards, so the first one found from the top is the
        // latest batch.
        for (std::int32_t b = BucketCount - 1; b >= 0; --b) {
            if (textures[b]) {
                highest = b;
                break;
            }
        }
        if (highest >= 0 && matches(highest)) return highest;
        // Opens the next bucket even if an earlier one matches, as joining that one would draw the
        // polygon before batches submitted ahead of it.
        return highest == BucketCount - 1 ? -1 : highest + 1;
    }
    // Other polygons may join any matching bucket. The search can stop at the first empty bucket,
    // since no used one follows it.
    for (std::int32_t b = 0; b < BucketCount; ++b) {
        if (!textures[b] || matches(b)) return b;
    }
    return -1;
}

// Copies the vertices into a bucket and appends the indices of their fan; nothing is drawn unless
// space runs out. The caller's array is not needed afterwards.
void PolyCache::add(const PolyCacheVertex* vertices, std::int32_t n, const DRV_THandle* textureHandle,
                    const DRV_THandle* lightmapHandle, std::uint32_t polyFlags) {
    // A polygon of 4 vertices needs 6 indices. Fewer than 3 vertices give less than 3 and are
    // dropped below.
    const std::int32_t k = 3 * (n - 2);
    if (!vertices || k < 3) return;
    // Masked before the search, because buckets store and compare the masked value; bits outside
    // the mask thus do not split batches.
    polyFlags = MaskPolyFlags(polyFlags);
    Direct3DTexture* texture = TextureOf(textureHandle);
    Direct3DTexture* lightmap = TextureOf(lightmapHandle);

    std::int32_t b = findBucket(texture, lightmap, polyFlags, n, k);
    // The flush empties all buckets, so the first is free.
    if (b < 0) {
        flush();
        b = 0;
    }
    // Kept so that the range can be put back if a lock fails.
    std::int32_t oldStart = rangeStart[b], oldEnd = rangeEnd[b];
    std::int32_t at;
    // The range has to stay in one piece, so it grows at its end or, failing that, at its front.
    // With a range of 600 to 612 and k = 6 it becomes 600 to 618, or 594 to 612 if the next range
    // begins at 612.
    if (rangeEnd[b] + k <= nextStart(b)) {
        at = rangeEnd[b];
        rangeEnd[b] += k;
    } else if (previousEnd(b) <= rangeStart[b] - k) {
        rangeStart[b] -= k;
        at = rangeStart[b];
    } else {
        // Reached when neighbours have grown into the space of a still empty bucket. After the
        // flush bucket 0 begins again at index 0, hence the fixed values.
        flush();
        b = 0;
        oldStart = oldEnd = 0;
        rangeStart[0] = 0;
        rangeEnd[0] = k;
        at = 0;
    }
    PolyCacheVertex* vertexData = vertexBuffers[b].lockVertices();
    std::uint16_t* indexData = indexBuffer.lock();
    if (!vertexData || !indexData) {
        // Leave no range of unwritten indices behind to be drawn later.
        rangeStart[b] = oldStart;
        rangeEnd[b] = oldEnd;
        LogRecord(kError, D3D9_GpuLog()) << "Error: PolyCache::Add() could not lock its buffers";
        return;
    }
    textures[b] = texture;
    lightmaps[b] = lightmap;
    flags[b] = polyFlags;
    // Indices count within this bucket's vertex buffer, so the fan starts at the number of
    // vertices already there.
    const std::int32_t first = vertexCount[b];
    std::memcpy(vertexData + first, vertices, std::size_t(n) * kStride);
    WriteFan(indexData + at, first, n);
    vertexCount[b] += n;
}

// Draws the buckets in ascending order, which keeps blended batches in the order they were
// submitted. A bucket that cannot be drawn is skipped, and its polygons are lost with the reset at
// the end.
void PolyCache::flush() {
    BeginPassWithConstants(pass);
    unlockAll();
    const bool haveDevice = CurrentDevice() != nullptr;
    for (std::int32_t b = 0; b < BucketCount; ++b) {
        const std::int32_t length = (rangeEnd[b] - rangeStart[b]) / 3 * 3;
        if (length < 3) continue;
        if (!haveDevice || !vertexBuffers[b].set(0, kStride) || !indexBuffer.set()) continue;
        // The marker for a missing texture does not point to a texture that can be bound, so white
        // stands in for it.
        if (!Bind(textures[b] == NoPolyTexture ? DummyTexture_White() : textures[b], 0)) continue;
        bool grey = false;
        Direct3DTexture* lightmap = lightmaps[b];
        if (lightmap == NoPolyTexture) {
            // World polygons without a lightmap get the grey texture and tell the flags call about
            // it; screen polygons get white.
            grey = pass != 3;
            lightmap = grey ? DummyTexture_Grey() : DummyTexture_White();
        }
        if (!Bind(lightmap, 1)) continue;
        if (pass == kScreenPass)
            D3D9_SetScreenPolyFilters(*Direct3DDevice_Current());
        else
            D3D9_SetPolyFilters(*Direct3DDevice_Current());
        D3D9_ApplyPolyFlags(pass, flags[b], grey);

        // Draws only a range that does not reach into a neighbour's, as its indices would
        // otherwise refer to another bucket's vertices.
        const bool inOrder = rangeStart[b] >= previousEnd(b) && rangeEnd[b] <= nextStart(b) &&
                             rangeStart[b] <= rangeEnd[b];
        if (!inOrder || vertexCount[b] == 0) continue;
        if (!DrawTriangles(vertexCount[b], rangeStart[b], length / 3))
            LogRecord(kError, D3D9_GpuLog()) << "Error: DrawIndexedPrimitive() failed";
    }
    // Done whether or not anything was drawn, so that the cache can fill again even without a
    // device.
    resetBuckets();
}

// Throws the queued polygons away without drawing them.
void PolyCache::rewind() {
    unlockAll();
    resetBuckets();
}

void PolyCache::releaseBuffers() {
    for (auto& buffer : vertexBuffers) buffer.release();
    indexBuffer.release();
}

// The slot gets the marker and not null: null would make a bucket that still holds polygons look
// empty and break the unbroken row of used buckets. Its polygons are then drawn with the
// substitute texture.
void PolyCache::forgetTexture(const Direct3DTexture* texture) {
    if (!texture) return;
    for (std::int32_t b = 0; b < BucketCount; ++b) {
        if (textures[b] == texture) textures[b] = NoPolyTexture;
        if (lightmaps[b] == texture) lightmaps[b] = NoPolyTexture;
    }
}

// ---- PolyBuffer --------------------------------------------------------------

void PolyBuffer::createBuffers() {
    vertexBuffer.setSize(Vertices * kStride, true);
    vertexBuffer.setCapacity(Vertices);
    indexBuffer.setSize(Indices, true);
    queuedVertices = queuedIndices = 0;
}

// Collects polygons of one texture, lightmap and flag value, so submission order is kept
// throughout.
void PolyBuffer::add(const PolyCacheVertex* vertices, std::int32_t n, const DRV_THandle* textureHandle,
                     const DRV_THandle* lightmapHandle, std::uint32_t polyFlags) {
    if (!vertices || n < 3) return;
    const std::int32_t k = 3 * (n - 2);
    if (n > Vertices || k > Indices) return;  // could never fit
    polyFlags = MaskPolyFlags(polyFlags);
    Direct3DTexture* newTexture = textureHandle ? textureHandle->texture : nullptr;
    Direct3DTexture* newLightmap = lightmapHandle ? lightmapHandle->texture : nullptr;
    // This comes before the new values are stored, because the flush draws the queued polygons
    // with the old ones.
    if (newTexture != texture || newLightmap != lightmap || polyFlags != flags) flush();
    if (queuedVertices + n > Vertices || queuedIndices + k > Indices) flush();
    texture = newTexture;
    lightmap = newLightmap;
    flags = polyFlags;

    PolyCacheVertex* vertexData = vertexBuffer.lockVertices();
    std::uint16_t* indexData = indexBuffer.lock();
    if (!vertexData || !indexData) {
        LogRecord(kError, D3D9_GpuLog()) << "Error: PolyBuffer::Add() could not lock its buffers";
        return;
    }
    std::memcpy(vertexData + queuedVertices, vertices, std::size_t(n) * kStride);
    WriteFan(indexData + queuedIndices, queuedVertices, n);
    queuedVertices += n;
    queuedIndices += k;
}

void PolyBuffer::flush() {
    // Without a whole triangle there is nothing to draw, and the pass is not begun either.
    if (queuedIndices <= 2) {
        queuedVertices = queuedIndices = 0;
        return;
    }
    BeginPassWithConstants(pass);
    vertexBuffer.unlock();
    indexBuffer.unlock();
    IDirect3DDevice9* device = CurrentDevice();
    if (!device || !vertexBuffer.set(0, kStride) || !indexBuffer.set()) return;
    // Null simply means no texture here, since the index count and not the texture tells whether
    // the buffer is empty.
    if (!Bind(texture ? texture : DummyTexture_White(), 0)) return;
    if (!Bind(lightmap ? lightmap : DummyTexture_White(), 1)) return;
    D3D9_SetPolyFilters(*Direct3DDevice_Current());

    static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Constants persist on the device, so a matrix left in c16 to c19 by another draw is replaced
    // before this one.
    device->SetVertexShaderConstantF(16, identity, 4);
    D3D9_ApplyPolyFlags(pass, flags, false);
    if (!DrawTriangles(queuedVertices, 0, queuedIndices / 3)) return;
    queuedVertices = queuedIndices = 0;
}

// Discards the batch undrawn and forgets its textures, so no pointer remains that could outlive
// its texture.
void PolyBuffer::rewind() {
    vertexBuffer.unlock();
    indexBuffer.unlock();
    queuedVertices = queuedIndices = 0;
    texture = lightmap = nullptr;
    flags = 0;
}

void PolyBuffer::releaseBuffers() {
    vertexBuffer.release();
    indexBuffer.release();
}

// Polygons already queued stay and are drawn with the white texture.
void PolyBuffer::forgetTexture(const Direct3DTexture* gone) {
    if (!gone) return;
    if (texture == gone) texture = nullptr;
    if (lightmap == gone) lightmap = nullptr;
}

// ---- the driver's queues -------------------------------------------------------

PolyCache* WorldPolyCache() { return g_world.get(); }
PolyBuffer* UserPolyBuffer() { return g_user.get(); }
PolyCache* ScreenPolyCache() { return g_screen.get(); }

// Creating again replaces the existing cache; polygons still queued in the old one are dropped
// undrawn.
bool WorldPolyCache_Create() {
    g_world = std::make_unique<PolyCache>(0);
    g_world->createBuffers();
    return true;
}

bool UserPolyBuffer_Create() {
    g_user = std::make_unique<PolyBuffer>();
    g_user->createBuffers();
    return true;
}

bool ScreenPolyCache_Create() {
    g_screen = std::make_unique<PolyCache>(3);
    g_screen->createBuffers();
    return true;
}

void WorldPolyCache_Destroy() { g_world.reset(); }
void UserPolyBuffer_Destroy() { g_user.reset(); }
void ScreenPolyCache_Destroy() { g_screen.reset(); }

// Only the buffers go. The queue objects stay, so PolyCaches_Resize can give them buffers again.
void PolyCaches_ReleaseBuffers() {
    if (g_world) g_world->releaseBuffers();
    if (g_user) g_user->releaseBuffers();
    if (g_screen) g_screen->releaseBuffers();
}

// Creating the buffers also empties the queues. Those that do not exist are skipped, and the
// answer is always true.
bool PolyCaches_Resize() {
    if (g_world) g_world->createBuffers();
    if (g_user) g_user->createBuffers();
    if (g_screen) g_screen->createBuffers();
    return true;
}

void PolyCaches_Rewind() {
    if (g_world) g_world->rewind();
    if (g_user) g_user->rewind();
    if (g_screen) g_screen->rewind();
}

void ScreenPolyCache_Flush() {
    if (g_screen) g_screen->flush();
}

// Has to run while the texture still exists, for all three queues: any of them may hold its
// address, and the next flush would use it.
void PolyCaches_ForgetTexture(const Direct3DTexture* texture) {
    if (g_world) g_world->forgetTexture(texture);
    if (g_user) g_user->forgetTexture(texture);
    if (g_screen) g_screen->forgetTexture(texture);
}

}  // namespace Kv::DirectX9

// ---- the words ---------------------------------------------------------------------

namespace DX = Kv::DirectX9;

namespace {

constexpr std::int32_t kErrorLevel = 2;
// Vertices beyond these limits are cut off, not refused: a world polygon of 70 is drawn as the fan
// of its first 64.
constexpr std::int32_t kMaxWorldVertices = 64;
constexpr std::int32_t kMaxUserVertices = 32;
constexpr std::int32_t kMaxScreenVertices = 16;
constexpr std::int32_t kEngineVertexFloats = 10;  // x, y, z, u, v, r, g, b, a, one more

std::uint32_t Channel(float value) { return std::uint32_t(std::int32_t(value)) & 0xFFu; }

// Pixel 0 maps to -1 and the screen width to 1; at a width of 800, pixel 400 gives 0. The screen
// size must have been recorded by then, as it is the divisor.
float ClipX(float x) { return 2.0f * x / float(D3D9_ScreenWidth) - 1.0f; }
// Pixels count downwards while clip space points up, so row 0 maps to 1 and the screen height to
// -1.
float ClipY(float y) { return 1.0f - 2.0f * y / float(D3D9_ScreenHeight); }

// Depth 0 is what the 2D screens pass for "in front of everything"; the division has no
// value there and an infinite depth would be clipped away, so it is drawn nearest.
float ScreenDepth(float z) { return z == 0.0f ? 0.0f : (z - 1.0f) / z; }

// Laid over the caller's untyped mapping record, so the order of the four floats must not change.
struct TextureMapping {
    float offsetU, offsetV, scaleU, scaleV;
};

std::int32_t QueueScreenPoly(const void* vertices, std::int32_t count, DRV_THandle* texture, std::uint32_t flags) {
    DX::PolyCache* cache = DX::ScreenPolyCache();
    if (!cache || !vertices || count < 3) return 1;
    // This bit draws everything queued so far before the polygon is added. It is then removed so
    // that it does not become part of the bucket's flags.
    if (flags & 0x2) {
        cache->flush();
        flags &= ~std::uint32_t{0x2};
    }
    const float* in = static_cast<const float*>(vertices);
    const std::int32_t n = std::min(count, kMaxScreenVertices);
    // The first vertex's alpha holds for the whole polygon; that of the others is not read.
    const std::uint32_t alpha = Channel(in[8]) << 24;
    // The texture cache keeps bitmaps in square textures: a bitmap that is not square fills
    // only part of its texture, and the bitmap's coordinates are scaled into that part.
    float scaleU = 1.0f, scaleV = 1.0f;
    if (texture && texture->texture && texture->width > 0 && texture->height > 0) {
        std::int32_t width = 0, height = 0, levels = 0;
        D3DFORMAT format{};
        if (texture->texture->Describe(&width, &height, &levels, &format) && width > 0 && height > 0) {
            // A 640 x 480 bitmap in a 1024 x 1024 texture gives 0.625 and 0.46875, so coordinate 1
            // ends at the bitmap's edge and not at the texture's.
            scaleU = float(texture->width) / float(width);
            scaleV = float(texture->height) / float(height);
        }
    }
    DX::PolyCacheVertex out[kMaxScreenVertices];
    for (std::int32_t i = 0; i < n; ++i, in += kEngineVertexFloats) {
        DX::PolyCacheVertex& v = out[i];
        v.x = ClipX(in[0]);
        v.y = ClipY(in[1]);
        // Bit 0x40000 puts the polygon nearest and wins over 0x80000, which puts it farthest.
        // Otherwise the depth is derived from z: 1 gives 0, 2 gives 0.5 and 4 gives 0.75.
        v.z = (flags & 0x40000) ? 0.0f : (flags & 0x80000) ? 1.0f : ScreenDepth(in[2]);
        v.colour = alpha | Channel(in[5]) << 16 | Channel(in[6]) << 8 | Channel(in[7]);
        v.u = in[3] * scaleU;
        v.v = in[4] * scaleV;
        v.u2 = v.v2 = 0.0f;
    }
    // The added bit 0x1 makes the cache keep submission order, which overlapping screen elements
    // need.
    cache->add(out, n, texture, nullptr, flags | 0x201);
    return 1;
}

}  // namespace

std::int32_t D3D9_BeginWorld() {
    DX::StaticPass(0).beginPass();
    DX::D3D9_SetPassConstants(0);
    return 1;
}

std::int32_t D3D9_BeginActors() {
    DX::StaticPass(2).beginPass();
    DX::D3D9_SetPassConstants(2);
    return 1;
}

// The world cache is drawn first, so user polygons come after all the world polygons still queued.
std::int32_t D3D9_EndWorld() {
    if (DX::PolyCache* world = DX::WorldPolyCache()) world->flush();
    if (DX::PolyBuffer* user = DX::UserPolyBuffer()) user->flush();
    return 1;
}

// Projects screen positions to clip space, turns texel coordinates into texture coordinates and
// queues the polygon. A texture handle is required; the lightmap record may be missing, but if
// given it needs a handle. The answer is 1 even when nothing was queued.
std::int32_t D3D9_RenderWorldPoly(const void* vertices, std::int32_t count, DRV_THandle* texture, const void* mapping,
                                  const void* lightmap, std::uint32_t flags) {
    DX::PolyCache* cache = DX::WorldPolyCache();
    if (!cache || !vertices || count < 3) return 1;
    const auto* record = static_cast<const D3D9_LightmapRecord*>(lightmap);
    if (!texture || (record && !record->Handle)) {
        LogRecord(kErrorLevel, D3D9_GpuLog()) << "Error: RenderWorldPoly() called without "
                                              << (texture ? "a lightmap handle" : "a texture handle");
        return 1;
    }
    float d = 0.0f, e = 0.0f, f = 0.0f, lightmapScale = 1.0f;
    if (record) {
        const RECT cell = DX::RefreshLightmap(record);
        // The cell's pixels become fractions of a 512-pixel texture: left 64 and right 80 give d =
        // 0.03125 and e = 0.125. The width alone scales both directions, so cells are taken to be
        // square.
        d = float(cell.right - cell.left) / 512.0f;
        e = float(cell.left) / 512.0f;
        f = float(cell.top) / 512.0f;
        // A lightmap texel covers 16 units, so size exponent 4 stands for 16 texels and a scale of
        // 256. Negative exponents count as 0.
        lightmapScale = 16.0f * float(1 << std::max<std::int16_t>(record->Handle->sizeExponent, 0));
    }
    const TextureMapping map = mapping ? *static_cast<const TextureMapping*>(mapping) : TextureMapping{0, 0, 1, 1};
    const float textureSize = float(1 << std::max<std::int16_t>(texture->sizeExponent, 0));

    const float* in = static_cast<const float*>(vertices);
    // Without the blend bit the polygon is opaque whatever its vertices say; with it, the first
    // vertex's alpha applies to all.
    const std::uint32_t alpha = (flags & 0x1) ? Channel(in[8]) << 24 : 0xFF000000u;
    const std::int32_t n = std::min(count, kMaxWorldVertices);
    DX::PolyCacheVertex out[kMaxWorldVertices];
    for (std::int32_t i = 0; i < n; ++i, in += kEngineVertexFloats) {
        DX::PolyCacheVertex& v = out[i];
        v.x = ClipX(in[0]);
        v.y = ClipY(in[1]);
        // A z of 2 gives depth 0, 4 gives 0.5, and large values approach 1. Here z must not be 0,
        // unlike in the screen polygons.
        v.z = (in[2] - 2.0f) / in[2];
        v.colour = alpha | Channel(in[5]) << 16 | Channel(in[6]) << 8 | Channel(in[7]);
        // Scaled and shifted in texels first, then divided by the texture's size: 128 in a
        // 256-texel texture gives 0.5 with the default mapping.
        v.u = (in[3] * map.scaleU + map.offsetU) / textureSize;
        v.v = (in[4] * map.scaleV + map.offsetV) / textureSize;
        if (record) {
            // The 8 is half of a 16-unit lightmap texel and moves the sample to its centre. With
            // origin 0, coordinate 120, scale 256, d = 0.03125 and e = 0.125 this gives 128 / 256
            // * 0.03125 + 0.125 = 0.140625.
            v.u2 = (8.0f - float(record->OriginU) + in[3]) / lightmapScale * d + e;
            v.v2 = (8.0f - float(record->OriginV) + in[4]) / lightmapScale * d + f;
        } else {
            v.u2 = v.v2 = 0.0f;
        }
    }
    cache->add(out, n, texture, record ? record->Handle : nullptr, flags);
    return 1;
}

// Takes vertices already in the cache's own layout, so positions and both sets of texture
// coordinates are used as given. Unlike RenderWorldPoly it accepts a missing texture.
std::int32_t D3D9_RenderPolyEx(const void* vertices, std::int32_t count, DRV_THandle* texture, const void* lightmap,
                               std::uint32_t flags) {
    DX::PolyCache* cache = DX::WorldPolyCache();
    if (!cache || !vertices || count < 3) return 1;
    const auto* record = static_cast<const D3D9_LightmapRecord*>(lightmap);
    const std::int32_t n = std::min(count, kMaxWorldVertices);
    DX::PolyCacheVertex out[kMaxWorldVertices];
    // Works on a copy because the colours may be changed below and the caller's vertices are
    // const.
    std::memcpy(out, vertices, std::size_t(n) * sizeof(DX::PolyCacheVertex));
    if (!(flags & 0x1))
        for (std::int32_t i = 0; i < n; ++i) out[i].colour |= 0xFF000000u;
    cache->add(out, n, texture, record ? record->Handle : nullptr, flags);
    return 1;
}

// Like RenderPolyEx it takes finished vertices, but queues them in the user buffer, where only
// neighbouring polygons of equal state share a batch.
std::int32_t D3D9_RenderUserPoly(const void* vertices, std::int32_t count, DRV_THandle* texture, const void* lightmap,
                                 std::uint32_t flags) {
    DX::PolyBuffer* buffer = DX::UserPolyBuffer();
    if (!buffer || !vertices || count < 3) return 1;
    const auto* record = static_cast<const D3D9_LightmapRecord*>(lightmap);
    const std::int32_t n = std::min(count, kMaxUserVertices);
    DX::PolyCacheVertex out[kMaxUserVertices];
    std::memcpy(out, vertices, std::size_t(n) * sizeof(DX::PolyCacheVertex));
    const std::uint32_t alpha = (flags & 0x1) ? out[0].colour & 0xFF000000u : 0xFF000000u;
    float meanU = 0.0f, meanV = 0.0f;
    for (std::int32_t i = 0; i < n; ++i) {
        out[i].colour |= alpha;
        meanU += out[i].u;
        meanV += out[i].v;
    }
    if (flags & 0x20) {
        // Pulls the coordinates inwards so that the edges do not sample the neighbours.
        meanU /= float(n);
        meanV /= float(n);
        constexpr float step = 1.0f / 256.0f;
        for (std::int32_t i = 0; i < n; ++i) {
            // Each coordinate moves 1/256 towards the mean: u values of 0 and 1 with mean 0.5
            // become 1/256 and 255/256.
            out[i].u += meanU > out[i].u ? step : -step;
            out[i].v += meanV > out[i].v ? step : -step;
        }
    }
    buffer->add(out, n, texture, record ? record->Handle : nullptr, flags);
    return 1;
}

std::int32_t D3D9_RenderScreenPoly(const void* vertices, const void*, std::int32_t count, std::uint32_t flags) {
    return QueueScreenPoly(vertices, count, nullptr, flags);
}

std::int32_t D3D9_RenderScreenTexturePoly(const void* vertices, const void*, std::int32_t count, DRV_THandle* texture,
                                          std::uint32_t flags) {
    return QueueScreenPoly(vertices, count, texture, flags);
}

// Draws a bitmap, or a part of it, at its own size with the top left corner at pixel x, y. The
// source rectangle is not clipped to the bitmap.
std::int32_t D3D9_DrawDecal(DRV_THandle* texture, const void* sourceRect, std::int32_t x, std::int32_t y) {
    if (!texture || texture->width <= 0 || texture->height <= 0) return 1;
    std::int32_t left = 0, top = 0, width = texture->width, height = texture->height;
    if (sourceRect) {
        const auto* rect = static_cast<const std::int32_t*>(sourceRect);  // left, top, right, bottom, inclusive
        left = rect[0];
        top = rect[1];
        // Both edges belong to the rectangle, hence the 1: left 0 and right 31 make 32 pixels.
        width = rect[2] - rect[0] + 1;
        height = rect[3] - rect[1] + 1;
    }
    // These are fractions of the bitmap, not of its texture; QueueScreenPoly scales them into the
    // part the bitmap fills.
    const float u0 = float(left) / float(texture->width), u1 = float(left + width) / float(texture->width);
    const float v0 = float(top) / float(texture->height), v1 = float(top + height) / float(texture->height);
    const float x0 = float(x), x1 = float(x + width), y0 = float(y), y1 = float(y + height);
    const float quad[4][kEngineVertexFloats] = {
        {x0, y0, 1, u0, v0, 255, 255, 255, 255, 0},
        {x1, y0, 1, u1, v0, 255, 255, 255, 255, 0},
        {x1, y1, 1, u1, v1, 255, 255, 255, 255, 0},
        {x0, y1, 1, u0, v1, 255, 255, 255, 255, 0},
    };
    // The flags include 0x40000, so the quad gets depth 0 regardless of the z given above.
    return QueueScreenPoly(quad, 4, texture, 0x600C0);
}
