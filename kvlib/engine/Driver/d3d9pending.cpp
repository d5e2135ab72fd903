#include "engine/Driver/d3d9pending.h"

namespace Kv::DirectX9 {

bool WaterQuad_Create(const float*, std::int32_t, const std::uint16_t*, std::int32_t) { return true; }
void WaterQuad_ReleaseVertexBuffer() {}
void WaterQuad_ReleaseIndexBuffer() {}

}  // namespace Kv::DirectX9

void* D3D9_CreateVertexBuffer(const void*, std::int32_t) { return nullptr; }
std::int32_t D3D9_DestroyVertexBuffer(void*) { return 1; }
std::int32_t D3D9_SetMatrix(const float*, std::int32_t) { return 1; }
std::int32_t D3D9_GetMatrix(float*, std::int32_t) { return 0; }
std::int32_t D3D9_SetVector(float, float, float) { return 1; }
std::int32_t D3D9_SetLights(const void*) { return 1; }
std::int32_t D3D9_FillVertexBuffer(void*, const void*, std::int32_t) { return 0; }
std::int32_t D3D9_DrawVertexBuffer(void*, const std::uint16_t*, std::int32_t, std::uint32_t) { return 0; }
void* D3D9_SkinnedMesh_Create(std::uint32_t) { return nullptr; }
void D3D9_SkinnedMesh_Destroy(void*) {}
std::int32_t D3D9_SkinnedMesh_Alloc(void*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) { return 0; }
std::int32_t D3D9_SkinnedMesh_SetVertices(void*, std::int32_t, const void*) { return 0; }
std::int32_t D3D9_SkinnedMesh_SetIndices(void*, std::int32_t, const void*, std::int32_t, const void*, std::int32_t, const void*, const void*) { return 0; }
void D3D9_SkinnedMesh_SetBones(void*, std::int32_t, std::int32_t, const void*) {}
void D3D9_SkinnedMesh_SetParts(void*, std::int32_t, std::int32_t, const void*) {}
std::int32_t D3D9_SkinnedMesh_Render(void*, const void*) { return 1; }
std::int32_t D3D9_RenderWater(const void*) { return 1; }


namespace Kv::DirectX9 {


}  // namespace Kv::DirectX9
