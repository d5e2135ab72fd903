/*
 * Creates, fills and recycles the textures behind the driver's handles. D3D9_THandle_Create picks
 * one of three owners by the format flags: the texture cache, a cell in a shared lightmap page, or
 * a private texture; D3D9_THandle_Destroy reads the same flags to give it back. The cache and the
 * pool are module singletons that must be created before handles that need them. Lightmap texels
 * are uploaded lazily, when RefreshLightmap learns from the engine that they were rebuilt. The
 * environment cube is made by D3D9_LoadShaderTextures and filled later by D3D9_RenderEnvironment.
 */
#include "engine/Driver/d3d9texture.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <span>

#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/d3d9enum.h"
#include "engine/Driver/d3d9polys.h"
#include "engine/Driver/direct3ddevice.h"
#include "host/logrecord.h"
#include "platform/d3dx9/d3dx9.h"
#include "platform/win32/kernel.h"

namespace DX = Kv::DirectX9;

namespace {

constexpr std::int32_t kError = 2;
// Five minutes in the milliseconds of timeGetTime; a free cache entry must have been idle for
// longer than this to be destroyed.
constexpr std::int64_t kIdleMs = 300000;

IDirect3DDevice9* CurrentD3DDevice() {
    Direct3DDevice* device = Direct3DDevice_Current();
    return device ? device->device : nullptr;
}

// The unsigned counter is folded into a signed value for storage in a cache entry, so readers must
// cast it back to unsigned before they compare.
std::int32_t NowMs() { return static_cast<std::int32_t>(timeGetTime()); }

// Little-endian reads with bounds checks; false when the span is too short.
bool Read32(std::span<const std::byte> bytes, std::size_t at, std::uint32_t* value) {
    // Checking at against the size first keeps the unsigned subtraction from wrapping. A read at
    // 88 of a 90-byte span fails, since only 2 bytes are left.
    if (at > bytes.size() || bytes.size() - at < 4) return false;
    *value = std::uint32_t(bytes[at]) | std::uint32_t(bytes[at + 1]) << 8 | std::uint32_t(bytes[at + 2]) << 16 |
             std::uint32_t(bytes[at + 3]) << 24;
    return true;
}

std::unique_ptr<Direct3DTextureCache> g_cache;
std::unique_ptr<LightmapPool> g_pool;
std::unique_ptr<Direct3DTexture> g_white;
std::unique_ptr<Direct3DTexture> g_grey;
// These two are raw COM references that no destructor drops. They are let go only by their Release
// functions below, which also null them so that a repeated call does nothing.
IDirect3DCubeTexture9* g_environment = nullptr;  // owned
IDirect3DVolumeTexture9* g_noise = nullptr;      // owned

// On failure the outputs keep their old values, so callers initialise them first. A null texture
// counts as a failure.
bool LevelSizeOf(const Direct3DTexture* texture, std::int32_t* width, std::int32_t* height) {
    std::int32_t levels = 0;
    D3DFORMAT format{};
    return texture && texture->Describe(width, height, &levels, &format);
}

// The fill byte goes into all four bytes of each texel, so the colour is a grey of that level.
// Rows are filled one at a time, 4 texels * 4 bytes = 16, because the pitch may be wider than
// that.
bool CreateDummy(std::unique_ptr<Direct3DTexture>& slot, std::uint8_t fill) {
    slot.reset();
    auto texture = std::make_unique<Direct3DTexture>();
    if (!texture->Create(4, 4, 1, D3DFMT_X8R8G8B8)) return false;
    slot = std::move(texture);
    void* bits = nullptr;
    std::int32_t pitch = 0;
    if (!slot->Lock(0, nullptr, &bits, &pitch)) return false;
    for (int row = 0; row < 4; ++row) std::memset(static_cast<std::uint8_t*>(bits) + row * pitch, fill, 16);
    slot->Unlock(0);
    return true;
}

}  // namespace

// --- Direct3DTexture

Direct3DTexture::~Direct3DTexture() {
    if (texture) texture->Release();
}

bool Direct3DTexture::Create(std::int32_t width, std::int32_t height, std::int32_t levels, D3DFORMAT d3dFormat) {
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!device) return false;
    // The old texture is given up only once a device is known to exist. From here on a failure
    // leaves this object empty, not with its former texture.
    if (texture) {
        texture->Release();
        texture = nullptr;
    }
    if (width <= 0 || height <= 0 || levels < 0) {
        LogRecord(kError, D3D9_GpuLog()) << "Error: CreateTexture() failed";
        return false;
    }
    // The managed pool lets the runtime restore the contents after a device reset, so nothing here
    // has to reload them.
    const HRESULT hr = device->CreateTexture(UINT(width), UINT(height), UINT(levels), 0, d3dFormat, D3DPOOL_MANAGED,
                                             &texture, nullptr);
    if (FAILED(hr) || !texture) {
        texture = nullptr;
        D3D9_ReportError(hr, "IDirect3DDevice9::CreateTexture");
        LogRecord(kError, D3D9_GpuLog()) << "Error: CreateTexture() failed";
        return false;
    }
    // This is the count that was asked for, not the one the device made: a request for 0 levels
    // builds a full chain but stays 0 here. Acquire and Allocate compare it with their own
    // request, while Describe reports the real count.
    levelCount = levels;
    format = static_cast<std::int32_t>(d3dFormat);
    return true;
}

// A null rect locks the whole level; otherwise bits points at the rect's top left texel. The pitch
// is in bytes and can exceed the row's width. Each success needs an Unlock of the same level.
bool Direct3DTexture::Lock(std::int32_t level, const RECT* rect, void** bits, std::int32_t* pitch) {
    if (!texture || level < 0) return false;
    D3DLOCKED_RECT locked{};
    if (FAILED(texture->LockRect(UINT(level), &locked, rect, 0))) {
        LogRecord(kError, D3D9_GpuLog()) << "Error: Direct3DTexture::Lock() failed";
        return false;
    }
    if (bits) *bits = locked.pBits;
    if (pitch) *pitch = locked.Pitch;
    return true;
}

bool Direct3DTexture::Unlock(std::int32_t level) {
    if (!texture || level < 0) return false;
    if (FAILED(texture->UnlockRect(UINT(level)))) {
        LogRecord(kError, D3D9_GpuLog()) << "Error: Direct3DTexture::Unlock() failed";
        return false;
    }
    return true;
}

bool Direct3DTexture::SetTexture(DWORD sampler) {
    Direct3DDevice* device = Direct3DDevice_Current();
    if (!device || !texture) return false;
    if (FAILED(device->SetTexture(sampler, texture))) {
        LogRecord(kError, D3D9_GpuLog()) << "Error: Direct3DTexture::SetTexture() failed";
        return false;
    }
    return true;
}

bool Direct3DTexture::Describe(std::int32_t* width, std::int32_t* height, std::int32_t* levels,
                               D3DFORMAT* d3dFormat) const {
    if (!texture) return false;
    D3DSURFACE_DESC desc{};
    if (FAILED(texture->GetLevelDesc(0, &desc))) return false;
    if (width) *width = std::int32_t(desc.Width);
    if (height) *height = std::int32_t(desc.Height);
    if (levels) *levels = std::int32_t(texture->GetLevelCount());
    if (d3dFormat) *d3dFormat = desc.Format;
    return true;
}

// Copies the levels of a DDS image into a texture that Create has already made; it never allocates
// one. D3DX supplies the source format, while sizes and offsets are worked out from the header
// here. A failure part of the way through leaves the levels already copied in place.
bool Direct3DTexture::LoadFromFileInMemory(const void* bytes, std::int32_t count) {
    auto fail = [] {
        LogRecord(kError, D3D9_GpuLog()) << "Error: Direct3DTexture::LoadFromFileInMemory() failed";
        return false;
    };
    if (!texture || !bytes || count <= 0) return fail();
    const std::span<const std::byte> file(static_cast<const std::byte*>(bytes), std::size_t(count));

    D3DXIMAGE_INFO info{};
    if (FAILED(D3DXGetImageInfoFromFileInMemory(bytes, UINT(count), &info))) return fail();

    // Header fields after the 4-byte magic; the pixel format record starts at 76.
    std::uint32_t headerSize = 0, flags = 0, height = 0, width = 0, mipCount = 0;
    std::uint32_t pfFlags = 0, fourCC = 0, bitCount = 0;
    // The last field read ends at byte 92, so anything shorter is refused here.
    if (!Read32(file, 4, &headerSize) || !Read32(file, 8, &flags) || !Read32(file, 12, &height) ||
        !Read32(file, 16, &width) || !Read32(file, 28, &mipCount) || !Read32(file, 80, &pfFlags) ||
        !Read32(file, 84, &fourCC) || !Read32(file, 88, &bitCount))
        return fail();
    if (!(flags & 0x1000)) return fail();

    std::uint64_t pitch = 0, size = 0;
    if (pfFlags & 0x40) {
        // Uncompressed texels: 64 by 64 at 32 bits gives a pitch of 256 bytes and a size of 16384.
        pitch = std::uint64_t(width) * bitCount / 8;
        size = std::uint64_t(height) * pitch;
    } else if (pfFlags & 0x4) {
        // Compressed data is counted in blocks of 4 by 4 texels. A 256 by 256 DXT1 level has 64 *
        // 64 = 4096 blocks of 8 bytes, so its size is 32768 and its pitch, one row of blocks, is
        // 512.
        const std::uint64_t blocks = std::max<std::uint64_t>(1, height / 4) * std::max<std::uint64_t>(1, width / 4);
        std::uint64_t blockBytes = 0;
        if (fourCC == D3DFMT_DXT1)
            blockBytes = 8;
        else if (fourCC == D3DFMT_DXT2 || fourCC == D3DFMT_DXT3 || fourCC == D3DFMT_DXT4 || fourCC == D3DFMT_DXT5)
            blockBytes = 16;
        else
            return fail();
        pitch = std::uint64_t(width / 4) * blockBytes;
        size = blocks * blockBytes;
    } else {
        return fail();
    }

    // Texel data follows the 4-byte magic and the header; with the usual header size of 124 it
    // starts at byte 128.
    std::uint64_t offset = 4 + std::uint64_t(headerSize);
    for (std::int32_t i = 0;; ++i) {
        // The walk stops at whichever runs out first, the texture's levels or the file's. A file
        // with fewer levels still succeeds, and the remaining texture levels keep what they held.
        if (i >= levelCount) return true;
        if (i >= 1 && (!(flags & 0x20000) || std::uint32_t(i) >= mipCount)) return true;
        // A short file ends the walk with a failure instead of a read past its end; the
        // loader reads whole rows (of blocks), which may be more than the level size.
        const bool blocks = !(pfFlags & 0x40);
        const std::uint64_t rows = blocks ? std::max<std::uint64_t>(1, (height + 3) / 4) : height;
        const std::uint64_t rowBytes = blocks ? std::max<std::uint64_t>(1, (width + 3) / 4) * (fourCC == D3DFMT_DXT1 ? 8 : 16)
                                              : std::uint64_t(width) * bitCount / 8;
        const std::uint64_t need = std::max(size, rows == 0 ? 0 : (rows - 1) * pitch + rowBytes);
        if (offset > file.size() || file.size() - offset < need) return fail();

        IDirect3DSurface9* surface = nullptr;
        if (FAILED(texture->GetSurfaceLevel(UINT(i), &surface)) || !surface) return fail();
        const RECT rect{0, 0, LONG(width), LONG(height)};
        const HRESULT hr = D3DXLoadSurfaceFromMemory(surface, nullptr, &rect, file.data() + offset, info.Format,
                                                     UINT(pitch), nullptr, &rect, D3DX_FILTER_NONE, 0);
        // GetSurfaceLevel added a reference. Dropping it before the result is tested covers both
        // ways out.
        surface->Release();
        if (FAILED(hr)) return fail();

        // Each level halves both edges, so the 32768-byte DXT1 level with pitch 512 is followed by
        // one of 8192 bytes with pitch 256.
        width /= 2;
        height /= 2;
        pitch /= 2;
        offset += size;
        size /= 4;
    }
}

// --- Direct3DTextureCache

Direct3DTextureCache::~Direct3DTextureCache() { Clear(); }

void Direct3DTextureCache::Destroy(Direct3DTexture* texture) {
    if (!texture) return;
    // A cached texture carries two references, one from Create and one added in Acquire. This
    // drops the second; the destructor run by delete drops the first. The order matters because
    // the pointer is gone after delete.
    if (texture->texture) texture->texture->Release();  // the cache's own reference
    delete texture;
}

// Reuses a free texture whose level 0 size, requested level count and format all match, or makes a
// new one. A reused texture still holds its former texels, so the caller has to fill it. A new one
// is square on the longer edge: 64 by 256 becomes 256 by 256. Null means the device could not
// create it.
Direct3DTexture* Direct3DTextureCache::Acquire(std::int32_t width, std::int32_t height, std::int32_t levels,
                                               D3DFORMAT d3dFormat) {
    for (auto it = free.begin(); it != free.end(); ++it) {
        std::int32_t w = 0, h = 0;
        if (!LevelSizeOf(it->texture, &w, &h)) continue;
        if (w == width && h == height && it->texture->levelCount == levels &&
            it->texture->format == static_cast<std::int32_t>(d3dFormat)) {
            // Splicing moves the list node itself, so nothing is allocated or copied. The time is
            // cleared because it has a meaning only on the free list.
            inUse.splice(inUse.begin(), free, it);
            inUse.front().time = 0;
            return inUse.front().texture;
        }
    }
    auto made = std::make_unique<Direct3DTexture>();
    const std::int32_t edge = std::max(width, height);
    if (!made->Create(edge, edge, levels, d3dFormat)) return nullptr;
    made->texture->AddRef();
    inUse.push_front(Entry{made.release(), 0});
    return inUse.front().texture;
}

// Moves the texture to the free list instead of destroying it. A pointer that is not in use, such
// as one released twice, is ignored. It goes in front of the first entry at least as large on both
// edges, so 128 lands between 64 and 256.
void Direct3DTextureCache::Release(Direct3DTexture* texture) {
    const auto it = std::find_if(inUse.begin(), inUse.end(), [&](const Entry& e) { return e.texture == texture; });
    if (it == inUse.end()) return;
    std::int32_t w = 0, h = 0;
    LevelSizeOf(texture, &w, &h);
    auto before = std::find_if(free.begin(), free.end(), [&](const Entry& e) {
        std::int32_t fw = 0, fh = 0;
        return LevelSizeOf(e.texture, &fw, &fh) && fw >= w && fh >= h;
    });
    free.splice(before, inUse, it);
    // splice put the node directly before this position, so prev is the entry just released. Its
    // idle time starts now.
    std::prev(before)->time = NowMs();
}

void Direct3DTextureCache::Expire() {
    const std::int64_t now = std::uint32_t(NowMs());
    for (auto it = free.begin(); it != free.end();) {
        // Going through unsigned keeps the difference right where the stored value turns negative:
        // 0x7FFFFFFF and 0x80000000 are 1 ms apart, not about 4 billion.
        const std::int64_t stamp = std::uint32_t(it->time);
        if (std::abs(now - stamp) > kIdleMs) {
            Destroy(it->texture);
            it = free.erase(it);
        } else {
            ++it;
        }
    }
}

// Textures still in use are destroyed too, so no handle may go on using a pointer it got from
// Acquire.
void Direct3DTextureCache::Clear() {
    for (Entry& e : inUse) Destroy(e.texture);
    for (Entry& e : free) Destroy(e.texture);
    inUse.clear();
    free.clear();
}

// --- LightmapPool

LightmapPool::~LightmapPool() { Clear(); }

LightmapPage* LightmapPool::NewPage(std::int32_t levels, D3DFORMAT format) {
    auto page = std::make_unique<LightmapPage>();
    page->texture = std::make_unique<Direct3DTexture>();
    if (!page->texture->Create(PageSize, PageSize, levels, format)) return nullptr;
    // The page becomes the new head of the list, so the newest page is searched first. The list
    // owns it through raw pointers until Clear deletes it.
    page->next = pages;
    pages = page.release();
    return pages;
}

// Finds a square of n by n cells for size texels. A page is a grid of 128 by 128 cells, one bit
// each, in four 32-bit words a row with the leftmost cell in the top bit. Pages are searched
// first-fit, and a new one is made only when no page with the same level count and format has
// room.
bool LightmapPool::Allocate(std::int32_t size, std::int32_t levels, D3DFORMAT format, LightmapAllocation* out) {
    const std::int32_t n = std::max(size, CellTexels) / CellTexels;
    if (size <= 0 || n > PageSize / CellTexels) return false;

    // A run never crosses a word, so cells wider than 32 take a whole page of their own.
    if (n > 32) {
        LightmapPage* page = NewPage(levels, format);
        if (!page) return false;
        for (auto& row : page->bits) std::fill(std::begin(row), std::end(row), 0xFFFFFFFFu);
        *out = LightmapAllocation{page->texture.get(), page, 0};
        return true;
    }

    // Shifting a 32-bit value by 32 is undefined, so a full word is written out.
    const std::uint32_t run = n == 32 ? 0xFFFFFFFFu : ((1u << n) - 1u);
    auto mark = [&](LightmapPage* page, std::int32_t row0, std::int32_t word, std::uint32_t mask) {
        for (std::int32_t r = row0; r < row0 + n; ++r) page->bits[r][word] |= mask;
    };

    for (LightmapPage* page = pages; page; page = page->next) {
        // A page without a texture is given one in the requested format; a page whose levels or
        // format differ is passed over.
        if (!page->texture) page->texture = std::make_unique<Direct3DTexture>();
        if (!page->texture->texture && !page->texture->Create(PageSize, PageSize, levels, format)) continue;
        std::int32_t w = 0, h = 0, pageLevels = 0;
        D3DFORMAT pageFormat{};
        if (!page->texture->Describe(&w, &h, &pageLevels, &pageFormat)) continue;
        if (page->texture->levelCount != levels || pageFormat != format) continue;

        // Rows advance by n, so squares of one size line up vertically, while columns are tried
        // one by one inside each word.
        for (std::int32_t row0 = 0; row0 + n <= 128; row0 += n) {
            for (std::int32_t word = 0; word < 4; ++word) {
                for (std::int32_t col = 0; col + n <= 32; ++col) {
                    // With n = 4 and col = 2 the mask is 0xF << 26 = 0x3C000000, the third to
                    // sixth cells from the left.
                    const std::uint32_t mask = run << (32 - n - col);
                    bool clear = true;
                    for (std::int32_t r = row0; r < row0 + n && clear; ++r) clear = (page->bits[r][word] & mask) == 0;
                    if (!clear) continue;
                    mark(page, row0, word, mask);
                    *out = LightmapAllocation{page->texture.get(), page, row0 * 128 + word * 32 + col};
                    return true;
                }
            }
        }
    }

    // The new page has no cells taken yet, so the square goes in its top left corner, which is
    // slot 0.
    LightmapPage* page = NewPage(levels, format);
    if (!page) return false;
    mark(page, 0, 0, run << (32 - n));
    *out = LightmapAllocation{page->texture.get(), page, 0};
    return true;
}

// The page is looked up in the list before it is touched, so a pointer the pool does not know is
// ignored. size must be the one given to Allocate, because the cells to clear are worked out from
// it again. An emptied page stays in the list for reuse; only Clear frees its texture.
void LightmapPool::Free(LightmapPage* page, std::int32_t slot, std::int32_t size) {
    LightmapPage* found = pages;
    while (found && found != page) found = found->next;
    if (!found || slot < 0) return;
    const std::int32_t n = std::max(size, CellTexels) / CellTexels;
    if (n > 32) {  // a page of its own: all of it is free again
        for (auto& row : found->bits) std::fill(std::begin(row), std::end(row), 0u);
        return;
    }
    // Undoes the slot formula of Allocate: row 4, word 1, column 8 is 4 * 128 + 32 + 8 = 552,
    // which splits back into row 4 and column 40. Column 40 is bit 31 - 8 = 23 of word 1.
    const std::int32_t row0 = slot / 128, col0 = slot % 128;
    for (std::int32_t r = row0; r < row0 + n && r < 128; ++r)
        for (std::int32_t c = col0; c < col0 + n && c < 128; ++c) found->bits[r][c / 32] &= ~(1u << (31 - c % 32));
}

// slot counts cells but size counts texels, so only the corner is scaled by CellTexels.
RECT LightmapPool::CellRect(std::int32_t slot, std::int32_t size) {
    const LONG left = (slot % 128) * CellTexels, top = (slot / 128) * CellTexels;
    return RECT{left, top, left + size, top + size};
}

void LightmapPool::Clear() {
    while (pages) {
        LightmapPage* next = pages->next;
        delete pages;
        pages = next;
    }
}

// --- module state

namespace Kv::DirectX9 {

bool TextureCache_Exists() { return g_cache != nullptr; }
// An existing cache is kept, so calling this again does not disturb textures in use.
bool TextureCache_Create() {
    if (!g_cache) g_cache = std::make_unique<Direct3DTextureCache>();
    return true;
}
void TextureCache_Destroy() { g_cache.reset(); }
Direct3DTextureCache* TextureCache_Get() { return g_cache.get(); }
void TextureCache_Expire() {
    if (g_cache) g_cache->Expire();
}

// Unlike TextureCache_Create this replaces a pool that is already there, which deletes its pages,
// so lightmap handles made from it must be gone first.
bool LightmapPool_Create() {
    g_pool = std::make_unique<LightmapPool>();
    return true;
}
void LightmapPool_Destroy() { g_pool.reset(); }
LightmapPool* LightmapPool_Get() { return g_pool.get(); }

bool DummyTexture_CreateWhite(std::uint8_t fill) { return CreateDummy(g_white, fill); }
bool DummyTexture_CreateGrey(std::uint8_t fill) { return CreateDummy(g_grey, fill); }
void DummyTexture_DestroyWhite() { g_white.reset(); }
void DummyTexture_DestroyGrey() { g_grey.reset(); }
Direct3DTexture* DummyTexture_White() { return g_white.get(); }
Direct3DTexture* DummyTexture_Grey() { return g_grey.get(); }

void NoiseVolumeTexture_Release() {
    if (g_noise) g_noise->Release();
    g_noise = nullptr;
}
void EnvironmentCubeTexture_Release() {
    if (g_environment) g_environment->Release();
    g_environment = nullptr;
}
IDirect3DVolumeTexture9* NoiseVolumeTexture() { return g_noise; }
IDirect3DCubeTexture9* EnvironmentCubeTexture() { return g_environment; }

// The smallest exponent whose power of two reaches n: 100 and 128 both give 7, and anything up to
// 1 gives 0. Above 1024 the answer is -1, which callers have to check before shifting by it.
std::int32_t SizeExponent(std::int32_t n) {
    for (std::int32_t e = 0; e <= 10; ++e)
        if ((1 << e) >= n) return e;
    return -1;
}

// Asks the engine's SetupLightmap whether the luxels changed and uploads them only if it says so.
// The cell's rectangle in its page is returned even when nothing was uploaded or the lock failed;
// an empty one means there was no record or handle.
RECT RefreshLightmap(const D3D9_LightmapRecord* record) {
    if (!record || !record->Handle) return RECT{0, 0, 0, 0};
    std::int32_t rebuilt = 0;
    if (D3D9Driver.SetupLightmap) D3D9Driver.SetupLightmap(const_cast<D3D9_LightmapRecord*>(record), &rebuilt);
    const DRV_THandle* handle = record->Handle;
    const RECT rect = LightmapPool::CellRect(handle->slot, handle->cellSize);
    if (rebuilt == 0 || !handle->texture || !record->Luxels) return rect;

    // The record cannot be larger than its cell: the cell was sized from it.
    const std::int32_t width = std::min<std::int32_t>(record->Width, handle->cellSize);
    const std::int32_t height = std::min<std::int32_t>(record->Height, handle->cellSize);
    void* bits = nullptr;
    std::int32_t pitch = 0;
    if (!handle->texture->Lock(0, &rect, &bits, &pitch)) return rect;
    const std::uint8_t* luxel = record->Luxels;
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* row = static_cast<std::uint8_t*>(bits) + std::ptrdiff_t(y) * pitch;
        // The source step uses the record's full width even if the copied width was cut down to
        // the cell, or later rows would start at the wrong luxel.
        const std::uint8_t* source = luxel + std::ptrdiff_t(y) * record->Width * 3;
        for (std::int32_t x = 0; x < width; ++x) {
            // Luxels are three bytes in red, green, blue order, while an X8R8G8B8 texel lies in
            // memory as blue, green, red and an unused byte, which is left alone.
            row[4 * x + 0] = source[3 * x + 2];
            row[4 * x + 1] = source[3 * x + 1];
            row[4 * x + 2] = source[3 * x + 0];
        }
    }
    handle->texture->Unlock(0);
    return rect;
}

}  // namespace Kv::DirectX9

// --- the words

DRV_THandle* D3D9_THandle_Create(std::int32_t width, std::int32_t height, std::int32_t mipCount,
                                 DRV_PixelFormat* format) {
    if (!format) return nullptr;
    auto handle = std::make_unique<DRV_THandle>();
    handle->pixelFormat = *format;
    // Eight levels at most, which matches the range 0 to 7 that the lock and info words accept.
    const std::int32_t mips = std::min(mipCount, 8);
    const std::uint32_t flags = format->Flags;

    // The tests run in order, so the 3D flag wins over the lightmap flag and that over the 2D
    // flag. With none of them set, the handle comes back without a texture.
    if (flags & DRV_PF_3D) {
        D3DFORMAT d3dFormat = D3DFMT_X8R8G8B8;
        // Keeping alpha outranks compression: with both flags set the texture is uncompressed
        // A8R8G8B8.
        if (flags & DRV_PF_KEEPALPHA)
            d3dFormat = D3DFMT_A8R8G8B8;
        else if (flags & DRV_PF_COMPRESSED)
            d3dFormat = (flags & DRV_PF_ALPHA) ? D3DFMT_DXT3 : D3DFMT_DXT1;
        if (!g_cache) return nullptr;
        handle->texture = g_cache->Acquire(width, height, mips, d3dFormat);
        if (!handle->texture) return nullptr;
    } else if (flags & DRV_PF_LIGHTMAP) {
        // A cell is square with a power-of-two edge: a 20 by 50 lightmap takes exponent 6 and a
        // 64-texel cell. An edge above 1024 is refused.
        const std::int32_t exponent = DX::SizeExponent(std::max(width, height));
        if (!g_pool || exponent < 0) return nullptr;
        handle->cellSize = 1 << exponent;
        LightmapAllocation cell;
        if (!g_pool->Allocate(handle->cellSize, 1, D3DFMT_X8R8G8B8, &cell)) return nullptr;
        handle->texture = cell.texture;
        handle->page = cell.page;
        handle->slot = cell.slot;
        handle->isLightmap = 1;
    } else if (flags & DRV_PF_2D) {
        auto own = std::make_unique<Direct3DTexture>();
        if (!own->Create(width, height, 1, D3DFMT_X8R8G8B8)) return nullptr;
        handle->texture = own.release();
    }
    handle->width = static_cast<std::int16_t>(width);
    handle->height = static_cast<std::int16_t>(height);
    // Rows are as long as the texture's: the cache makes square textures, so a bitmap
    // taller than wide sits in a wider one.
    std::int32_t rowWidth = width, rows = height;
    // For a 64 by 256 bitmap the cached texture is 256 wide, so the stride becomes 256. Lightmaps
    // and 2D textures keep their own width.
    if (!(flags & DRV_PF_3D) || !LevelSizeOf(handle->texture, &rowWidth, &rows) || rowWidth < width) rowWidth = width;
    handle->strideWidth = static_cast<std::int16_t>(rowWidth);
    handle->sizeExponent = static_cast<std::int16_t>(DX::SizeExponent(std::max(width, height)));
    return handle.release();
}

std::int32_t D3D9_THandle_Destroy(DRV_THandle* handle) {
    if (!handle) return 1;
    if (handle->isLightmap) {
        if (g_pool) g_pool->Free(handle->page, handle->slot, handle->cellSize);
    } else if (handle->texture) {
        // Must come before the texture is released, since the cache may hand it to another handle
        // and a 2D texture is deleted outright. Lightmap pages outlive the handle and skip this.
        DX::PolyCaches_ForgetTexture(handle->texture);
        if (handle->pixelFormat.Flags & DRV_PF_3D) {
            if (g_cache) g_cache->Release(handle->texture);
        } else if (handle->pixelFormat.Flags & DRV_PF_2D) {
            delete handle->texture;
        }
    }
    delete handle;
    return 1;
}

// The pitch is not passed on; a caller takes the row length from the Stride that
// D3D9_THandle_GetInfo reports.
std::int32_t D3D9_THandle_Lock(DRV_THandle* handle, std::int32_t mip, void** bits) {
    if (!handle || !handle->texture || mip < 0 || mip > 7) return 0;
    std::int32_t pitch = 0;
    return handle->texture->Lock(mip, nullptr, bits, &pitch) ? 1 : 0;
}

std::int32_t D3D9_THandle_UnLock(DRV_THandle* handle, std::int32_t mip) {
    if (!handle || !handle->texture || mip < 0 || mip > 7) return 0;
    return handle->texture->Unlock(mip) ? 1 : 0;
}

std::int32_t D3D9_THandle_GetInfo(DRV_THandle* handle, std::int32_t mip, DRV_THandleInfo* info) {
    if (!handle || !handle->texture || !handle->texture->texture || mip < 0 || mip > 7 || !info) return 0;
    D3DSURFACE_DESC desc{};
    if (FAILED(handle->texture->texture->GetLevelDesc(UINT(mip), &desc))) return 0;
    const std::uint32_t key = (handle->pixelFormat.Flags & DRV_PF_COLORKEY) ? 1 : 0;
    // Width and height are those of the texture's level, not of the handle, so a 64 by 256 bitmap
    // in a square texture reports 256 by 256. The stride is in texels and halves with each level:
    // 256 at level 2 is 64.
    info->Width = std::int32_t(desc.Width);
    info->Height = std::int32_t(desc.Height);
    info->Stride = std::int32_t(handle->strideWidth) >> mip;
    info->Flags = key;
    info->ColorKey = key;
    info->PixelFormat = handle->pixelFormat;
    return 1;
}

std::int32_t D3D9_THandle_LoadFromMemory(DRV_THandle* handle, const void* bytes, std::int32_t count) {
    if (!handle || !handle->texture) return 0;
    return handle->texture->LoadFromFileInMemory(bytes, count) ? 1 : 0;
}

// Answers where a lightmap sits in its page, as fractions of the page edge. u0 and v0 are the top
// left corner, but u1 and v1 are the cell's edge length, a scale and not the opposite corner. The
// call can also upload changed luxels. Without a record or handle the outputs are left as they
// were.
void D3D9_THandle_GetAtlasRect(const void* lightmap, float* u0, float* v0, float* u1, float* v1,
                               std::int32_t* sizeExponent) {
    const auto* record = static_cast<const D3D9_LightmapRecord*>(lightmap);
    if (!record || !record->Handle) return;
    const RECT rect = DX::RefreshLightmap(record);
    const float scale = float(record->Handle->cellSize) / float(LightmapPool::PageSize);
    if (u0) *u0 = float(rect.left) / float(LightmapPool::PageSize);
    if (v0) *v0 = float(rect.top) / float(LightmapPool::PageSize);
    if (u1) *u1 = scale;
    if (v1) *v1 = scale;
    if (sizeExponent) *sizeExponent = record->Handle->sizeExponent;
}

std::int32_t D3D9_LoadShaderTextures(std::int32_t id, const void* bytes, std::int32_t count) {
    // Only id 255 loads anything; other ids succeed without doing anything.
    if (id != 255) return 1;
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!device) {
        LogRecord(kError, D3D9_GpuLog()) << "LoadShaderTextures() called without a device";
        return 0;
    }
    // Both old textures go first, so a failure further down leaves neither of them rather than a
    // mix of old and new.
    DX::EnvironmentCubeTexture_Release();
    DX::NoiseVolumeTexture_Release();
    HRESULT hr = device->CreateCubeTexture(512, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &g_environment, nullptr);
    if (FAILED(hr) || !g_environment) {
        g_environment = nullptr;
        D3D9_ReportError(hr, "IDirect3DDevice9::CreateCubeTexture");
        return 0;
    }
    hr = bytes && count > 0 ? D3DXCreateVolumeTextureFromFileInMemory(device, bytes, UINT(count), &g_noise)
                            : D3DXERR_INVALIDDATA;
    if (FAILED(hr) || !g_noise) {
        g_noise = nullptr;
        D3D9_ReportError(hr, "D3DXCreateVolumeTextureFromFileInMemory");
        DX::EnvironmentCubeTexture_Release();  // nothing half made stays
        return 0;
    }
    return 1;
}

namespace {

// One row per cube face. mirroredSource replaces source unless it is -1, and mirror has an effect
// only together with rotate.
struct EnvironmentFace {
    D3DCUBEMAP_FACES face;
    int source;
    bool mirror, rotate;
    int mirroredSource;  // -1: none
};

constexpr EnvironmentFace kEnvironmentFaces[6] = {
    {D3DCUBEMAP_FACE_POSITIVE_Y, 0, true, true, -1},  {D3DCUBEMAP_FACE_NEGATIVE_Y, 0, false, true, -1},
    {D3DCUBEMAP_FACE_NEGATIVE_X, 2, true, false, 4},  {D3DCUBEMAP_FACE_POSITIVE_X, 3, true, false, 5},
    {D3DCUBEMAP_FACE_POSITIVE_Z, 4, true, false, 3},  {D3DCUBEMAP_FACE_NEGATIVE_Z, 5, true, false, 2},
};
// Indexed by the row of kEnvironmentFaces, not by the Direct3D face number, so reordering one
// table means reordering the other.
constexpr std::uint8_t kMissingFaceFill[6] = {0x00, 0xFF, 0x0F, 0xF0, 0x44, 0x88};

// Widens a channel to 8 bits by moving it to the top, without filling the low bits: a 5-bit 31
// becomes 248. Place is the exact inverse and turns 248 back into 31. The width test also keeps 8
// - bits from wrapping below zero.
std::uint32_t Channel(std::uint32_t texel, std::uint32_t mask, std::uint32_t bits, std::uint32_t shift) {
    if (bits == 0 || bits > 8) return 0;
    return ((texel & mask) >> shift) << (8 - bits);
}

std::uint32_t Place(std::uint32_t value, std::uint32_t mask, std::uint32_t bits, std::uint32_t shift) {
    if (bits == 0 || bits > 8) return 0;
    return ((value >> (8 - bits)) << shift) & mask;
}

// Unpacks and repacks in one and the same format, so bits outside the channel masks are cleared.
// Without an alpha mask the 255 is masked away again by Place.
std::uint32_t ConvertTexel(std::uint32_t texel, const D3DFormatInfo& f) {
    const std::uint32_t r = Channel(texel, f.RedMask, f.RedBits, f.RedShift);
    const std::uint32_t g = Channel(texel, f.GreenMask, f.GreenBits, f.GreenShift);
    const std::uint32_t b = Channel(texel, f.BlueMask, f.BlueBits, f.BlueShift);
    const std::uint32_t a = f.AlphaMask ? Channel(texel, f.AlphaMask, f.AlphaBits, f.AlphaShift) : 255;
    return Place(r, f.RedMask, f.RedBits, f.RedShift) | Place(g, f.GreenMask, f.GreenBits, f.GreenShift) |
           Place(b, f.BlueMask, f.BlueBits, f.BlueShift) | Place(a, f.AlphaMask, f.AlphaBits, f.AlphaShift);
}

}  // namespace

// Fills the six cube faces from an array of six handles in three steps: lock the usable sources,
// resample them into the faces, unlock the sources. A face that cannot be locked is logged and
// skipped, and the answer is still 1.
std::int32_t D3D9_RenderEnvironment(const void* faces) {
    IDirect3DCubeTexture9* cube = g_environment;
    if (!faces || !cube) return 0;
    DRV_THandle* const* handles = static_cast<DRV_THandle* const*>(faces);

    D3DSURFACE_DESC desc{};
    if (FAILED(cube->GetLevelDesc(0, &desc))) return 0;
    const D3DFormatInfo info = FindD3DFormatInfo(desc.Format);
    const std::uint32_t bpp = info.BytesPerPixel;
    if (bpp == 0 || bpp > 4 || info.Compressed) return 0;
    const std::int64_t N = desc.Width;

    // The width of the first handle present sets the common edge. A larger source is not scaled
    // down: only its top left S by S texels are read.
    std::int64_t S = 0;
    for (int k = 0; k < 6 && S == 0; ++k)
        if (handles[k]) S = handles[k]->width;

    // A source is read as texels of the cube's format; one that is not, or is smaller
    // than the common edge, counts as missing rather than being read past its end.
    const std::uint8_t* pixels[6] = {};
    std::int32_t pitches[6] = {};
    bool locked[6] = {};
    for (int k = 0; k < 6; ++k) {
        DRV_THandle* h = handles[k];
        if (!h || !h->texture || S <= 0) continue;
        std::int32_t w = 0, hgt = 0, levels = 0;
        D3DFORMAT format{};
        if (!h->texture->Describe(&w, &hgt, &levels, &format)) continue;
        const D3DFormatInfo source = FindD3DFormatInfo(format);
        if (source.BytesPerPixel != bpp || source.Compressed || w < S || hgt < S) continue;
        void* bits = nullptr;
        if (!h->texture->Lock(0, nullptr, &bits, &pitches[k])) continue;
        locked[k] = true;
        pixels[k] = static_cast<const std::uint8_t*>(bits);
    }

    for (int k = 0; k < 6; ++k) {
        const EnvironmentFace& row = kEnvironmentFaces[k];
        D3DLOCKED_RECT target{};
        if (FAILED(cube->LockRect(row.face, 0, &target, nullptr, 0))) {
            LogRecord(kError, D3D9_GpuLog()) << "Error: environment face " << k << " could not be locked";
            continue;
        }
        auto* out = static_cast<std::uint8_t*>(target.pBits);
        const int from = row.mirroredSource >= 0 ? row.mirroredSource : row.source;
        const std::uint8_t* in = pixels[from];
        if (!in) {
            // The row is filled to N texels only, not to the pitch.
            for (std::int64_t i = 0; i < N; ++i) std::memset(out + i * target.Pitch, kMissingFaceFill[k], N * bpp);
        } else {
            for (std::int64_t i = 0; i < N; ++i) {
                for (std::int64_t j = 0; j < N; ++j) {
                    std::int64_t x, y;
                    // Nearest-texel sampling: with N = 512 and S = 256, index 511 gives 511 * 256
                    // / 512 = 255, so the result stays below S. Both rotated cases swap the axes,
                    // taking x from the row and y from the column.
                    if (row.rotate && row.mirror) {
                        x = i * S / N;
                        y = (N - 1 - j) * S / N;
                    } else if (row.rotate) {
                        x = (N - 1 - i) * S / N;
                        y = (N - 1 - j) * S / N;
                    } else {
                        x = j * S / N;
                        // Rows fold at the middle: with N = 512 rows 0 and 511 both read source
                        // row 0, and rows 255 and 256 share one too. The lower half of a side face
                        // thus mirrors the upper half.
                        y = (i < N / 2 ? i : N - 1 - i) * S / N;
                    }
                    const std::uint8_t* s = in + y * pitches[from] + x * bpp;
                    std::uint32_t texel = 0;
                    // Texels are assembled low byte first, which serves formats of 1 to 4 bytes
                    // with the same loop.
                    for (std::uint32_t b = 0; b < bpp; ++b) texel |= std::uint32_t(s[b]) << (8 * b);
                    const std::uint32_t converted = ConvertTexel(texel, info);
                    std::uint8_t* d = out + i * target.Pitch + j * bpp;
                    for (std::uint32_t b = 0; b < bpp; ++b) d[b] = std::uint8_t(converted >> (8 * b));
                }
            }
        }
        cube->UnlockRect(row.face, 0);
    }

    // Sources are unlocked only after the last face, because one source can feed several faces, as
    // source 0 does for both Y faces.
    for (int k = 0; k < 6; ++k)
        if (locked[k]) handles[k]->texture->Unlock(0);
    return 1;
}
