// Start-up and shutdown calls into driver modules that are not here yet: the texture
// cache, the lightmap pool, the driver's own textures, the polygon caches, the water
// quad and the shader pipelines, and the driver words those modules answer. These
// stand-ins create nothing and answer success so that start-up runs; the real
// modules replace them.
#pragma once

#include <cstdint>

#include "engine/Driver/drv_driver.h"
#include "platform/win32/types.h"

namespace Kv::DirectX9 {

// Texture cache (all textures made through the driver's texture handles).
bool TextureCache_Exists();
bool TextureCache_Create();
void TextureCache_Destroy();

// Lightmap atlas pool.
bool LightmapPool_Create();
void LightmapPool_Destroy();

// The white and the grey 4 x 4 dummy textures. Create answers false when the texture
// could not be made or filled; start-up goes on regardless.
bool DummyTexture_CreateWhite(std::uint8_t fill);
bool DummyTexture_CreateGrey(std::uint8_t fill);
void DummyTexture_DestroyWhite();
void DummyTexture_DestroyGrey();

// Shader textures loaded later by LoadShaderTextures.
void NoiseVolumeTexture_Release();
void EnvironmentCubeTexture_Release();

// Polygon caches: the world cache (pass 0), the user polygon buffer (pass 1) and the
// screen cache (pass 3).
bool WorldPolyCache_Create();
bool UserPolyBuffer_Create();
bool ScreenPolyCache_Create();
void WorldPolyCache_Destroy();
void UserPolyBuffer_Destroy();
void ScreenPolyCache_Destroy();

// Static water quad: vertices of six floats (position, normal) and 16-bit indices.
bool WaterQuad_Create(const float* vertices, std::int32_t vertexCount, const std::uint16_t* indices,
                      std::int32_t indexCount);
void WaterQuad_ReleaseVertexBuffer();
void WaterQuad_ReleaseIndexBuffer();

// Device objects of the shader pipelines, released in this order at shutdown.
void WorldShader_Release();
void WorldAlphaShader_Release();
void MeshShader_Release();
void MiscShader_Release();
void WaterShader_Release();
void PPShader_Release();

// Per-pass shader constants.
bool D3D9_SetPassConstants(std::int32_t pass);

}  // namespace Kv::DirectX9

// The driver words whose operations live in those modules. Words that would hand
// the caller something (pixels, info, a matrix) answer 0 here, since none exists.
DRV_THandle* D3D9_THandle_Create(std::int32_t width, std::int32_t height, std::int32_t mipCount, DRV_PixelFormat* format);  // word 8
std::int32_t D3D9_THandle_Destroy(DRV_THandle* handle);  // word 9
std::int32_t D3D9_THandle_Lock(DRV_THandle* handle, std::int32_t mip, void** bits);  // word 10
std::int32_t D3D9_THandle_UnLock(DRV_THandle* handle, std::int32_t mip);  // word 11
std::int32_t D3D9_THandle_GetInfo(DRV_THandle* handle, std::int32_t mip, DRV_THandleInfo* info);  // word 16
std::int32_t D3D9_THandle_LoadFromMemory(DRV_THandle* handle, const void* bytes, std::int32_t count);  // word 19
std::int32_t D3D9_BeginWorld();  // word 23
std::int32_t D3D9_EndWorld();  // word 24 and 60
std::int32_t D3D9_BeginActors();  // word 25
std::int32_t D3D9_RenderScreenPoly(const void* vertices, const void* unused, std::int32_t count, std::uint32_t flags);  // word 29
std::int32_t D3D9_RenderWorldPoly(const void* vertices, std::int32_t count, DRV_THandle* texture, const void* mapping, const void* lightmap, std::uint32_t flags);  // word 30
std::int32_t D3D9_RenderScreenTexturePoly(const void* vertices, const void* unused, std::int32_t count, DRV_THandle* texture, std::uint32_t flags);  // word 31
std::int32_t D3D9_DrawDecal(DRV_THandle* texture, const void* sourceRect, std::int32_t x, std::int32_t y);  // word 32
std::int32_t D3D9_SetGamma(float unused, float contrast, float brightness);  // word 37
std::int32_t D3D9_SetFog(std::int32_t enable, std::uint32_t colour, float start, float end);  // word 40
void* D3D9_CreateVertexBuffer(const void* description, std::int32_t usage);  // word 42
std::int32_t D3D9_DestroyVertexBuffer(void* buffer);  // word 43
std::int32_t D3D9_SetMatrix(const float* matrix, std::int32_t which);  // word 47
std::int32_t D3D9_GetMatrix(float* matrix, std::int32_t which);  // word 48
std::int32_t D3D9_SetVector(float x, float y, float z);  // word 49
std::int32_t D3D9_SetLights(const void* lights);  // word 52
std::int32_t D3D9_FillVertexBuffer(void* buffer, const void* items, std::int32_t kind);  // word 53
std::int32_t D3D9_DrawVertexBuffer(void* buffer, const std::uint16_t* indices, std::int32_t count, std::uint32_t flags);  // word 54
void D3D9_THandle_GetAtlasRect(const void* lightmap, float* u0, float* v0, float* u1, float* v1, std::int32_t destination);  // word 55
std::int32_t D3D9_LoadShaderTextures(std::int32_t id, const void* bytes, std::int32_t count);  // word 57
std::int32_t D3D9_RenderPolyEx(const void* vertices, std::int32_t count, DRV_THandle* texture, const void* lightmap, std::uint32_t flags);  // word 61
std::int32_t D3D9_RenderUserPoly(const void* vertices, std::int32_t count, DRV_THandle* texture, const void* lightmap, std::uint32_t flags);  // word 62
void* D3D9_SkinnedMesh_Create(std::uint32_t unused);  // word 63
void D3D9_SkinnedMesh_Destroy(void* mesh);  // word 64
std::int32_t D3D9_SkinnedMesh_Alloc(void* mesh, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t);  // word 65
std::int32_t D3D9_SkinnedMesh_SetVertices(void* mesh, std::int32_t, const void* vertices);  // word 66
std::int32_t D3D9_SkinnedMesh_SetIndices(void* mesh, std::int32_t count, const void* indices, std::int32_t cpuCount, const void* cpuIndices, std::int32_t sectionCount, const void* sections, const void* secondSections);  // word 67
void D3D9_SkinnedMesh_SetBones(void* mesh, std::int32_t first, std::int32_t count, const void* bones);  // word 68
void D3D9_SkinnedMesh_SetParts(void* mesh, std::int32_t first, std::int32_t count, const void* parts);  // word 69
std::int32_t D3D9_SkinnedMesh_Render(void* mesh, const void* draw);  // word 70
std::int32_t D3D9_SetPassState(std::int32_t pass, std::int32_t index, std::int32_t value);  // word 72
std::int32_t D3D9_RenderWater(const void* water);  // word 73
std::int32_t D3D9_RenderEnvironment(const void* faces);  // word 74


// Calls of the device wrapper and the render passes into modules that are not here yet.
namespace Kv::DirectX9 {

// Polygon queues: drop their Direct3D buffers before a device reset, size them again
// after it, rewind (unlock, empty the buckets) at frame start and end; the screen
// cache's batch is drawn by the system object's flushPolyCache.
void PolyCaches_ReleaseBuffers();
bool PolyCaches_Resize();
void PolyCaches_Rewind();
void ScreenPolyCache_Flush();

// The texture cache's periodic pass.
void TextureCache_Expire();

// Binds the shader pipeline of a pass's pipeline index (0..5).
bool ShaderPipeline_Bind(std::int32_t index);

}  // namespace Kv::DirectX9
