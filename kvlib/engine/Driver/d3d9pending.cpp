#include "engine/Driver/d3d9pending.h"

namespace Kv::DirectX9 {

bool TextureCache_Exists() { return false; }
bool TextureCache_Create() { return true; }
void TextureCache_Destroy() {}
bool LightmapPool_Create() { return true; }
void LightmapPool_Destroy() {}
bool DummyTexture_CreateWhite(std::uint8_t) { return true; }
bool DummyTexture_CreateGrey(std::uint8_t) { return true; }
void DummyTexture_DestroyWhite() {}
void DummyTexture_DestroyGrey() {}
void NoiseVolumeTexture_Release() {}
void EnvironmentCubeTexture_Release() {}
bool WorldPolyCache_Create() { return true; }
bool UserPolyBuffer_Create() { return true; }
bool ScreenPolyCache_Create() { return true; }
void WorldPolyCache_Destroy() {}
void UserPolyBuffer_Destroy() {}
void ScreenPolyCache_Destroy() {}
bool WaterQuad_Create(const float*, std::int32_t, const std::uint16_t*, std::int32_t) { return true; }
void WaterQuad_ReleaseVertexBuffer() {}
void WaterQuad_ReleaseIndexBuffer() {}
void WorldShader_Release() {}
void WorldAlphaShader_Release() {}
void MeshShader_Release() {}
void MiscShader_Release() {}
void WaterShader_Release() {}
void PPShader_Release() {}
bool D3D9_SetPassConstants(std::int32_t) { return true; }

}  // namespace Kv::DirectX9

DRV_THandle* D3D9_THandle_Create(std::int32_t, std::int32_t, std::int32_t, DRV_PixelFormat*) { return nullptr; }
std::int32_t D3D9_THandle_Destroy(DRV_THandle*) { return 1; }
std::int32_t D3D9_THandle_Lock(DRV_THandle*, std::int32_t, void**) { return 0; }
std::int32_t D3D9_THandle_UnLock(DRV_THandle*, std::int32_t) { return 0; }
std::int32_t D3D9_THandle_GetInfo(DRV_THandle*, std::int32_t, DRV_THandleInfo*) { return 0; }
std::int32_t D3D9_THandle_LoadFromMemory(DRV_THandle*, const void*, std::int32_t) { return 0; }
std::int32_t D3D9_BeginWorld() { return 1; }
std::int32_t D3D9_EndWorld() { return 1; }
std::int32_t D3D9_BeginActors() { return 1; }
std::int32_t D3D9_RenderScreenPoly(const void*, const void*, std::int32_t, std::uint32_t) { return 1; }
std::int32_t D3D9_RenderWorldPoly(const void*, std::int32_t, DRV_THandle*, const void*, const void*, std::uint32_t) { return 1; }
std::int32_t D3D9_RenderScreenTexturePoly(const void*, const void*, std::int32_t, DRV_THandle*, std::uint32_t) { return 1; }
std::int32_t D3D9_DrawDecal(DRV_THandle*, const void*, std::int32_t, std::int32_t) { return 1; }
std::int32_t D3D9_SetGamma(float, float, float) { return 1; }
std::int32_t D3D9_SetFog(std::int32_t, std::uint32_t, float, float) { return 1; }
void* D3D9_CreateVertexBuffer(const void*, std::int32_t) { return nullptr; }
std::int32_t D3D9_DestroyVertexBuffer(void*) { return 1; }
std::int32_t D3D9_SetMatrix(const float*, std::int32_t) { return 1; }
std::int32_t D3D9_GetMatrix(float*, std::int32_t) { return 0; }
std::int32_t D3D9_SetVector(float, float, float) { return 1; }
std::int32_t D3D9_SetLights(const void*) { return 1; }
std::int32_t D3D9_FillVertexBuffer(void*, const void*, std::int32_t) { return 0; }
std::int32_t D3D9_DrawVertexBuffer(void*, const std::uint16_t*, std::int32_t, std::uint32_t) { return 0; }
void D3D9_THandle_GetAtlasRect(const void*, float*, float*, float*, float*, std::int32_t) {}
std::int32_t D3D9_LoadShaderTextures(std::int32_t, const void*, std::int32_t) { return 0; }
std::int32_t D3D9_RenderPolyEx(const void*, std::int32_t, DRV_THandle*, const void*, std::uint32_t) { return 1; }
std::int32_t D3D9_RenderUserPoly(const void*, std::int32_t, DRV_THandle*, const void*, std::uint32_t) { return 1; }
void* D3D9_SkinnedMesh_Create(std::uint32_t) { return nullptr; }
void D3D9_SkinnedMesh_Destroy(void*) {}
std::int32_t D3D9_SkinnedMesh_Alloc(void*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) { return 0; }
std::int32_t D3D9_SkinnedMesh_SetVertices(void*, std::int32_t, const void*) { return 0; }
std::int32_t D3D9_SkinnedMesh_SetIndices(void*, std::int32_t, const void*, std::int32_t, const void*, std::int32_t, const void*, const void*) { return 0; }
void D3D9_SkinnedMesh_SetBones(void*, std::int32_t, std::int32_t, const void*) {}
void D3D9_SkinnedMesh_SetParts(void*, std::int32_t, std::int32_t, const void*) {}
std::int32_t D3D9_SkinnedMesh_Render(void*, const void*) { return 1; }
std::int32_t D3D9_SetPassState(std::int32_t, std::int32_t, std::int32_t) { return 1; }
std::int32_t D3D9_RenderWater(const void*) { return 1; }
std::int32_t D3D9_RenderEnvironment(const void*) { return 1; }


namespace Kv::DirectX9 {

void PolyCaches_ReleaseBuffers() {}
bool PolyCaches_Resize() { return true; }
void PolyCaches_Rewind() {}
void ScreenPolyCache_Flush() {}
void TextureCache_Expire() {}
bool ShaderPipeline_Bind(std::int32_t) { return true; }

}  // namespace Kv::DirectX9
