// Skinned meshes: a managed vertex and index buffer, a bone palette and sections that
// each draw one index range with one part's textures through the mesh pipeline, plus
// the driver words 63 to 70 that forward to them. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/Driver/d3d9texture.h"
#include "engine/Driver/dx9buffers.h"

// The skinned-mesh vertex, 48 bytes. blendIndices[0] is four times the vertex's bone
// within its section, blendIndices[1] non-zero for an unlit vertex.
struct SHADER_SkinnedMeshVertex {
    float x, y, z;
    std::uint8_t blendIndices[4];
    float nx, ny, nz;
    std::uint32_t colour;  // BGRA8 sRGB: A in the top byte, then R, G, B
    float u0, v0;
    float u1, v1;
};
static_assert(sizeof(SHADER_SkinnedMeshVertex) == 48);

struct SkinnedMeshPart {
    DRV_THandle* firstTexture;
    DRV_THandle* secondTexture;
    float colour[4];  // multiplier: red, green, blue, alpha
};

struct SkinnedMeshSubBatch {
    std::uint16_t firstBone, boneCount, startIndex, indexCount;
};

struct SkinnedMeshSection {
    std::uint16_t startIndex, indexCount, boneCount, unused, part, subBatchCount;
    SkinnedMeshSubBatch subBatches[16];
};
static_assert(sizeof(SkinnedMeshSection) == 140);

// What the render word receives.
struct SkinnedMeshDraw {
    std::uint32_t flags;
    float ambient[4];
    float sun[4];
    float lightDirection[3];
};

namespace Kv::DirectX9 {

// The most bones one draw can hold: the registers after c15.
constexpr std::int32_t MaxBonesPerDraw = 60;

class SkinnedMesh {
public:
    // An empty mesh: both buffers registered, every count 0.
    SkinnedMesh() = default;
    ~SkinnedMesh();
    SkinnedMesh(const SkinnedMesh&) = delete;
    SkinnedMesh& operator=(const SkinnedMesh&) = delete;

    void alloc(std::int32_t vertices, std::int32_t indices, std::int32_t cpuIndices, std::int32_t bones,
               std::int32_t parts);
    bool setVertices(std::int32_t count, const SHADER_SkinnedMeshVertex* vertices);
    bool setSections(std::int32_t count, const SkinnedMeshSection* sections, const SkinnedMeshSection* second);
    bool setIndices(std::int32_t count, const std::uint16_t* indices, std::int32_t cpuCount,
                    const std::uint16_t* cpuIndices);
    bool setBones(std::int32_t first, std::int32_t count, const float* matrices);
    bool setParts(std::int32_t first, std::int32_t count, const SkinnedMeshPart* parts);
    bool render(const SkinnedMeshDraw& draw);

    // Frees the arrays and drops both device buffers.
    void destroy();

    VertexBuffer<SHADER_SkinnedMeshVertex>& vertexBuffer() { return vertices_; }
    IndexBuffer& indexBuffer() { return indices_; }
    std::int32_t boneCount() const { return boneCount_; }
    std::int32_t partCount() const { return partCount_; }
    std::int32_t sectionCount() const { return sectionCount_; }
    std::int32_t cpuIndexCount() const { return cpuIndexCount_; }
    const float* bone(std::int32_t i) const { return bones_.get() + std::size_t(i) * 16; }
    const SkinnedMeshPart& part(std::int32_t i) const { return parts_[std::size_t(i)]; }

private:
    bool drawSection(std::int32_t index, const SkinnedMeshSection& section, const SkinnedMeshDraw& draw);
    bool uploadBones(std::int32_t first, std::int32_t count);
    void handTrianglesToEngine(const SkinnedMeshDraw& draw);

    VertexBuffer<SHADER_SkinnedMeshVertex> vertices_;
    IndexBuffer indices_;
    std::int32_t boneCount_ = 0;
    std::unique_ptr<float[]> bones_;  // 16 floats a bone, row-major
    std::int32_t sectionCount_ = 0;
    std::unique_ptr<SkinnedMeshSection[]> sections_;
    std::unique_ptr<SkinnedMeshSection[]> secondSections_;  // only with a CPU copy
    std::int32_t partCount_ = 0;
    std::unique_ptr<SkinnedMeshPart[]> parts_;
    std::int32_t cpuIndexCount_ = 0;  // 0 = no CPU copy
    std::unique_ptr<std::uint16_t[]> cpuIndices_;
    std::unique_ptr<SHADER_SkinnedMeshVertex[]> cpuVertices_;
};

}  // namespace Kv::DirectX9

// The engine's triangle hook for the CPU copy of skinned meshes, kept in word 71.
using D3D9_TriangleHook = void (*)(std::int32_t vertexCount, const void* vertices, DRV_THandle* texture);

void* D3D9_SkinnedMesh_Create(std::uint32_t unused);  // word 63
void D3D9_SkinnedMesh_Destroy(void* mesh);  // word 64
std::int32_t D3D9_SkinnedMesh_Alloc(void* mesh, std::int32_t vertices, std::int32_t indices, std::int32_t cpuIndices,
                                    std::int32_t bones, std::int32_t parts);  // word 65
std::int32_t D3D9_SkinnedMesh_SetVertices(void* mesh, std::int32_t count, const void* vertices);  // word 66
std::int32_t D3D9_SkinnedMesh_SetIndices(void* mesh, std::int32_t count, const void* indices, std::int32_t cpuCount,
                                         const void* cpuIndices, std::int32_t sectionCount, const void* sections,
                                         const void* secondSections);  // word 67
void D3D9_SkinnedMesh_SetBones(void* mesh, std::int32_t first, std::int32_t count, const void* bones);  // word 68
void D3D9_SkinnedMesh_SetParts(void* mesh, std::int32_t first, std::int32_t count, const void* parts);  // word 69
std::int32_t D3D9_SkinnedMesh_Render(void* mesh, const void* draw);  // word 70
// The mesh a holder of word 63 carries, or null.
Kv::DirectX9::SkinnedMesh* D3D9_SkinnedMesh_Of(void* holder);
