// Texture handles and everything behind them: the driver's texture class, the cache
// that keeps released textures for reuse, the lightmap atlas pool, the white and grey
// dummy textures and the two shader textures (environment cube, noise volume).
// All textures here are MANAGED, so a device reset needs no work. Main thread only.
#pragma once

#include <cstdint>
#include <list>
#include <memory>

#include "engine/Driver/drv_driver.h"
#include "platform/d3d9/d3d9.h"

// One Direct3D texture of the driver; destroying it releases the Direct3D texture.
class Direct3DTexture {
public:
    Direct3DTexture() = default;
    virtual ~Direct3DTexture();
    Direct3DTexture(const Direct3DTexture&) = delete;
    Direct3DTexture& operator=(const Direct3DTexture&) = delete;

    // Usage 0, pool MANAGED. False (reported) when the device refuses, or without a device.
    bool Create(std::int32_t width, std::int32_t height, std::int32_t levels, D3DFORMAT format);
    // Whole level when rect is null; no lock flags.
    bool Lock(std::int32_t level, const RECT* rect, void** bits, std::int32_t* pitch);
    bool Unlock(std::int32_t level);
    // Binds through the device's texture cache.
    bool SetTexture(DWORD sampler);
    // Level 0's size, the level count and the format; false without a Direct3D texture.
    bool Describe(std::int32_t* width, std::int32_t* height, std::int32_t* levels, D3DFORMAT* format) const;
    // Loads the levels of a DDS file; levels loaded before a failure stay loaded.
    bool LoadFromFileInMemory(const void* bytes, std::int32_t count);

    IDirect3DTexture9* texture = nullptr;  // owned; null when creation failed
    std::int32_t levelCount = 0;
    std::int32_t format = 0;  // D3DFORMAT
};

// Released textures wait in the free list, smallest first, for an equal request, and
// are destroyed after five idle minutes. The cache holds one extra reference on each.
class Direct3DTextureCache {
public:
    struct Entry {
        Direct3DTexture* texture;  // owned by the cache
        std::int32_t time;         // ms of the release; 0 while in use
    };

    Direct3DTextureCache() = default;
    ~Direct3DTextureCache();
    Direct3DTextureCache(const Direct3DTextureCache&) = delete;
    Direct3DTextureCache& operator=(const Direct3DTextureCache&) = delete;

    // A free texture of exactly this kind, or a new square one of edge max(width, height);
    // null when creation fails.
    Direct3DTexture* Acquire(std::int32_t width, std::int32_t height, std::int32_t levels, D3DFORMAT format);
    // Back to the free list; a texture the cache does not hold in use is ignored.
    void Release(Direct3DTexture* texture);
    // Destroys free textures idle for more than 300000 ms.
    void Expire();
    void Clear();

    const std::list<Entry>& InUse() const { return inUse; }
    const std::list<Entry>& Free() const { return free; }

private:
    static void Destroy(Direct3DTexture* texture);
    std::list<Entry> inUse;  // newest first
    std::list<Entry> free;   // ordered by level-0 size
};

// A 512 x 512 atlas page; one occupancy bit per cell of 4 x 4 texels, row r, word w,
// bit b (31 = leftmost) is column 32 w + (31 - b).
struct LightmapPage {
    std::unique_ptr<Direct3DTexture> texture;
    LightmapPage* next = nullptr;
    std::uint32_t bits[128][4] = {};
};

struct LightmapAllocation {
    Direct3DTexture* texture = nullptr;
    LightmapPage* page = nullptr;
    std::int32_t slot = 0;  // cell row * 128 + cell column
};

// Lightmap cells packed first fit into atlas pages, newest page first. Cells wider than
// one 32-bit word of a row (256 and 512 texels) get a page of their own.
class LightmapPool {
public:
    static constexpr std::int32_t PageSize = 512;
    static constexpr std::int32_t CellTexels = 4;

    LightmapPool() = default;
    ~LightmapPool();
    LightmapPool(const LightmapPool&) = delete;
    LightmapPool& operator=(const LightmapPool&) = delete;

    // False when no page has room and a new one cannot be made, or the size exceeds a page.
    bool Allocate(std::int32_t size, std::int32_t levels, D3DFORMAT format, LightmapAllocation* out);
    void Free(LightmapPage* page, std::int32_t slot, std::int32_t size);
    static RECT CellRect(std::int32_t slot, std::int32_t size);
    void Clear();

    LightmapPage* First() const { return pages; }

private:
    LightmapPage* NewPage(std::int32_t levels, D3DFORMAT format);
    LightmapPage* pages = nullptr;  // owned list
};

// What a texture handle points to.
struct DRV_THandle {
    // The handle's texture: owned only for a 2D surface (flag 0x1 without 0x2); a cache
    // texture belongs to the cache, a lightmap's to its atlas page.
    Direct3DTexture* texture = nullptr;
    DRV_PixelFormat pixelFormat{};
    std::uint8_t isLightmap = 0;
    std::int32_t cellSize = 0;
    LightmapPage* page = nullptr;
    std::int32_t slot = 0;
    std::int16_t width = 0, height = 0, strideWidth = 0;
    std::int16_t sizeExponent = 0;  // log2 of the power of two >= max(width, height); -1 above 1024
};
using THandle = DRV_THandle;

namespace Kv::DirectX9 {

// The driver's cache and pool, created by start-up (null before).
bool TextureCache_Exists();
bool TextureCache_Create();
void TextureCache_Destroy();
Direct3DTextureCache* TextureCache_Get();
void TextureCache_Expire();  // the periodic pass of BeginScene

bool LightmapPool_Create();
void LightmapPool_Destroy();
LightmapPool* LightmapPool_Get();

// The 4 x 4 X8R8G8B8 stand-ins for a missing texture or lightmap; false when the texture
// could not be made or filled (a made but unfilled one stays).
bool DummyTexture_CreateWhite(std::uint8_t fill);
bool DummyTexture_CreateGrey(std::uint8_t fill);
void DummyTexture_DestroyWhite();
void DummyTexture_DestroyGrey();
Direct3DTexture* DummyTexture_White();  // null when none
Direct3DTexture* DummyTexture_Grey();

void NoiseVolumeTexture_Release();
void EnvironmentCubeTexture_Release();
IDirect3DVolumeTexture9* NoiseVolumeTexture();  // null until LoadShaderTextures
IDirect3DCubeTexture9* EnvironmentCubeTexture();

// Smallest power of two from 1 to 1024 at least n, and its log2; -1 above 1024.
std::int32_t SizeExponent(std::int32_t n);

// Lets the engine rebuild a lightmap and uploads its luxels into the handle's cell when
// it did. Gives the cell rectangle in texels (empty without a handle).
RECT RefreshLightmap(const D3D9_LightmapRecord* record);

}  // namespace Kv::DirectX9

// The driver words of the texture handles and the shader textures.
DRV_THandle* D3D9_THandle_Create(std::int32_t width, std::int32_t height, std::int32_t mipCount, DRV_PixelFormat* format);  // word 8
std::int32_t D3D9_THandle_Destroy(DRV_THandle* handle);  // word 9
std::int32_t D3D9_THandle_Lock(DRV_THandle* handle, std::int32_t mip, void** bits);  // word 10
std::int32_t D3D9_THandle_UnLock(DRV_THandle* handle, std::int32_t mip);  // word 11
std::int32_t D3D9_THandle_GetInfo(DRV_THandle* handle, std::int32_t mip, DRV_THandleInfo* info);  // word 16
std::int32_t D3D9_THandle_LoadFromMemory(DRV_THandle* handle, const void* bytes, std::int32_t count);  // word 19
void D3D9_THandle_GetAtlasRect(const void* lightmap, float* u0, float* v0, float* u1, float* v1, std::int32_t* sizeExponent);  // word 55
// Id 255 makes the environment cube and the noise volume from the file; others answer 1.
std::int32_t D3D9_LoadShaderTextures(std::int32_t id, const void* bytes, std::int32_t count);  // word 57
// Fills the environment cube from six square sky textures (an array of six handles).
std::int32_t D3D9_RenderEnvironment(const void* faces);  // word 74
