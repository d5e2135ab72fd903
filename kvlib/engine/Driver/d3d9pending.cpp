#include "engine/Driver/d3d9pending.h"

void* D3D9_SkinnedMesh_Create(std::uint32_t) { return nullptr; }
void D3D9_SkinnedMesh_Destroy(void*) {}
std::int32_t D3D9_SkinnedMesh_Alloc(void*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) { return 0; }
std::int32_t D3D9_SkinnedMesh_SetVertices(void*, std::int32_t, const void*) { return 0; }
std::int32_t D3D9_SkinnedMesh_SetIndices(void*, std::int32_t, const void*, std::int32_t, const void*, std::int32_t, const void*, const void*) { return 0; }
void D3D9_SkinnedMesh_SetBones(void*, std::int32_t, std::int32_t, const void*) {}
void D3D9_SkinnedMesh_SetParts(void*, std::int32_t, std::int32_t, const void*) {}
std::int32_t D3D9_SkinnedMesh_Render(void*, const void*) { return 1; }


namespace Kv::DirectX9 {


}  // namespace Kv::DirectX9
