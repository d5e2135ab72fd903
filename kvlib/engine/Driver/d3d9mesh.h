// Mesh buffers the engine keeps itself (created, filled and drawn through driver words
// 42, 43, 53 and 54), the light set and the matrices it hands over (47 to 49, 52), and
// the water surface (73) with the quad it is drawn on. Main thread only.
#pragma once

#include <cstdint>

#include "engine/Driver/d3d9texture.h"
#include "engine/Driver/dx9buffers.h"

// The vertex of mesh buffers, 48 bytes.
struct SHADER_Vertex {
    float x, y, z;
    std::uint8_t blendIndices[4];
    float nx, ny, nz;
    std::uint32_t colour;  // A in the top byte, then R, G, B
    float u, v;
    float u2, v2;
};
static_assert(sizeof(SHADER_Vertex) == 48);

// What SetLights receives: entries of {handle, mask}, at most eight of them.
struct D3D9_LightEntry {
    DRV_THandle* Handle;
    std::int32_t Mask;
};
struct D3D9_LightSetRecord {
    float A[4];
    float B[4];
    float C[4];
    float D[4];
    std::int32_t Unused;
    std::int32_t EntryCount;
    const D3D9_LightEntry* Entries;
};

// The water record's floats, colour on a 0 ... 255 scale.
struct D3D9_WaterRecord {
    float p0, p1, p2;
    float s0, s1;
    float r, g, b, a;
    float k;
    float t1, t0;
};

namespace Kv::DirectX9 {

// A mesh vertex buffer with its index buffer and the index array uploaded last.
struct MeshVertexBuffer {
    VertexBuffer<SHADER_Vertex> vertices;
    IndexBuffer indices;
    const std::uint16_t* uploadedFrom = nullptr;
    std::int32_t uploadedCount = 0;
    std::uint16_t uploadedFirst[4] = {};
};

// The driver-wide light set as SetLights left it.
struct LightSet {
    DRV_THandle* handles[8] = {};
    float A[4] = {};
    float B[4] = {};
};
const LightSet& CurrentLightSet();
// Matrix 1 or 2 (null for another), and the vector of SetVector.
const float* StoredMatrix(std::int32_t which);
const float* StoredVector();

// The water quad: vertices of six floats (position, normal) and 16-bit indices, kept in
// the managed pool so that a device reset does not lose them.
bool WaterQuad_Create(const float* vertices, std::int32_t vertexCount, const std::uint16_t* indices,
                      std::int32_t indexCount);
void WaterQuad_ReleaseVertexBuffer();
void WaterQuad_ReleaseIndexBuffer();

}  // namespace Kv::DirectX9

void* D3D9_CreateVertexBuffer(const void* description, std::int32_t usage);  // word 42
std::int32_t D3D9_DestroyVertexBuffer(void* buffer);  // word 43
std::int32_t D3D9_SetMatrix(const float* matrix, std::int32_t which);  // word 47
std::int32_t D3D9_GetMatrix(float* matrix, std::int32_t which);  // word 48
std::int32_t D3D9_SetVector(float x, float y, float z);  // word 49
std::int32_t D3D9_SetLights(const void* lights);  // word 52
std::int32_t D3D9_FillVertexBuffer(void* buffer, const void* items, std::int32_t kind);  // word 53
std::int32_t D3D9_DrawVertexBuffer(void* buffer, const std::uint16_t* indices, std::int32_t count, std::uint32_t flags);  // word 54
std::int32_t D3D9_RenderWater(const void* water);  // word 73
