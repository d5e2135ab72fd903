// Start-up and shutdown calls into driver modules that are not here yet: the polygon
// caches, the water quad and the shader pipelines, and the driver words those modules answer. These
// stand-ins create nothing and answer success so that start-up runs; the real
// modules replace them.
#pragma once

#include <cstdint>

#include "engine/Driver/d3d9mesh.h"  // the mesh buffers, water and their words, for callers of this file
#include "engine/Driver/d3d9polys.h"  // the polygon queues and words, for callers of this file
#include "engine/Driver/d3d9state.h"  // the state words and the pass constants, for callers of this file
#include "engine/Driver/d3d9texture.h"  // the texture words and the cache pass, for callers of this file
#include "engine/Driver/drv_driver.h"
#include "engine/Driver/dx9shaders.h"  // the shader pipelines, for callers of this file
#include "platform/win32/types.h"

// The driver words whose operations live in those modules. Words that would hand
// the caller something (pixels, info, a matrix) answer 0 here, since none exists.
void* D3D9_SkinnedMesh_Create(std::uint32_t unused);  // word 63
void D3D9_SkinnedMesh_Destroy(void* mesh);  // word 64
std::int32_t D3D9_SkinnedMesh_Alloc(void* mesh, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t);  // word 65
std::int32_t D3D9_SkinnedMesh_SetVertices(void* mesh, std::int32_t, const void* vertices);  // word 66
std::int32_t D3D9_SkinnedMesh_SetIndices(void* mesh, std::int32_t count, const void* indices, std::int32_t cpuCount, const void* cpuIndices, std::int32_t sectionCount, const void* sections, const void* secondSections);  // word 67
void D3D9_SkinnedMesh_SetBones(void* mesh, std::int32_t first, std::int32_t count, const void* bones);  // word 68
void D3D9_SkinnedMesh_SetParts(void* mesh, std::int32_t first, std::int32_t count, const void* parts);  // word 69
std::int32_t D3D9_SkinnedMesh_Render(void* mesh, const void* draw);  // word 70


// Calls of the device wrapper and the render passes into modules that are not here yet.
namespace Kv::DirectX9 {

}  // namespace Kv::DirectX9
