/*
 * Stores one skinned mesh (vertices, indices, bone palette, parts and sections) and draws it
 * section by section, with the bones passed in vertex shader constants. alloc fixes the sizes and
 * discards earlier contents, so it comes first; the set calls then fill data within those sizes.
 * render writes the constants shared by the whole mesh, and drawSection adds the textures, colours
 * and bones of each section. If alloc was asked for CPU indices, a second section list is kept as
 * well, and its triangles go to the driver's TriangleHook after drawing. The free functions at the
 * end expose all this through an opaque holder pointer.
 */
#include "engine/Driver/d3d9skinned.h"

#include <algorithm>
#include <cstring>

#include "engine/Bitmap/kvimage.h"
#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/d3d9state.h"
#include "engine/Driver/direct3ddevice.h"
#include "engine/Driver/dx9passes.h"
#include "engine/Driver/dx9shaders.h"
#include "host/logrecord.h"
#include "platform/win32/kernel.h"

namespace Kv::DirectX9 {

namespace {

constexpr std::int32_t kError = 2;
// Used for both StaticPass and GetShaderPipeline: the constants must go to the pipeline of the
// pass that render begins.
constexpr std::int32_t kMeshPass = 2;
constexpr std::uint32_t kStride = sizeof(SHADER_SkinnedMeshVertex);
constexpr std::uint32_t kSecondTexture = D3D9PolyFlag::SecondLightSet;

// A stage without a texture is left unbound rather than given the white one: an unbound
// stage reads as white and the device filters it the cheapest way, where the white
// texture would take the stage's anisotropic filtering, which over a face seen edge-on
// costs seconds a frame in a software rasteriser at some poses.
void Bind(Direct3DDevice& device, DWORD stage, const DRV_THandle* handle) {
    if (handle && handle->texture)
        handle->texture->SetTexture(stage);
    else
        device.SetTexture(stage, nullptr);
}

// The section's bones as a slice of the palette, or false when it runs off it.
bool BonesFit(std::int32_t first, std::int32_t count, std::int32_t bones) {
    // The lower limit on count also rejects empty slices. With first 40 and count 20 the palette
    // needs at least 60 bones; 59 fails.
    return first >= 0 && count > 0 && count <= MaxBonesPerDraw && first + count <= bones;
}

}  // namespace

SkinnedMesh::~SkinnedMesh() { destroy(); }

// v, i, c, b and n are the sizes for vertices, indices, CPU indices, bones and parts. Negative
// sizes count as zero. Sections are dropped here and have to be set again after each alloc.
void SkinnedMesh::alloc(std::int32_t v, std::int32_t i, std::int32_t c, std::int32_t b, std::int32_t n) {
    v = std::max(v, 0);
    i = std::max(i, 0);
    b = std::max(b, 0);
    n = std::max(n, 0);
    // This size is in bytes, while the capacity below is in vertices and the index buffer is sized
    // in indices.
    vertices_.setSize(std::uint32_t(v) * kStride, false);
    vertices_.setCapacity(v);
    indices_.release();
    indices_.setSize(std::uint32_t(i), false);
    boneCount_ = b;
    // make_unique zeroes the array, so a bone that is never set stays an all-zero matrix.
    bones_ = b > 0 ? std::make_unique<float[]>(std::size_t(b) * 16) : nullptr;
    partCount_ = n;
    parts_ = n > 0 ? std::make_unique<SkinnedMeshPart[]>(std::size_t(n)) : nullptr;  // zeroed
    sectionCount_ = 0;
    sections_.reset();
    secondSections_.reset();
    cpuIndexCount_ = 0;
    cpuIndices_.reset();
    cpuVertices_.reset();
    // The CPU copies exist only when CPU indices are requested. The vertex copy has the full
    // vertex capacity, because CPU indices may address any vertex of the mesh.
    if (c > 0) {
        cpuIndexCount_ = c;
        cpuIndices_ = std::make_unique<std::uint16_t[]>(std::size_t(c));
        cpuVertices_ = std::make_unique<SHADER_SkinnedMeshVertex[]>(std::size_t(v));
    }
}

// Writes from the first vertex on; a count below the capacity leaves the rest alone. The CPU copy
// is updated only after the GPU buffer could be locked, so a failed call changes neither.
bool SkinnedMesh::setVertices(std::int32_t count, const SHADER_SkinnedMeshVertex* vertices) {
    if (!vertices || count <= 0 || count > vertices_.getCapacity()) return false;
    SHADER_SkinnedMeshVertex* out = vertices_.lockVertices();
    if (!out) return false;
    std::memcpy(out, vertices, std::size_t(count) * kStride);
    vertices_.unlock();
    if (cpuVertices_) std::memcpy(cpuVertices_.get(), vertices, std::size_t(count) * kStride);
    return true;
}

// A null list empties the sections and still succeeds. The second list is read with the same count
// as the first, so it must hold at least that many records. The count also decides how drawSection
// divides the bone palette.
bool SkinnedMesh::setSections(std::int32_t count, const SkinnedMeshSection* sections,
                              const SkinnedMeshSection* second) {
    count = sections ? std::max(count, 0) : 0;
    sectionCount_ = count;
    sections_ = count > 0 ? std::make_unique<SkinnedMeshSection[]>(std::size_t(count)) : nullptr;
    if (count > 0) std::copy(sections, sections + count, sections_.get());
    secondSections_.reset();
    if (cpuIndexCount_ > 0 && second && count > 0) {
        secondSections_ = std::make_unique<SkinnedMeshSection[]>(std::size_t(count));
        std::copy(second, second + count, secondSections_.get());
    }
    return true;
}

// A mesh allocated without indices accepts the call and ignores the data. CPU indices that are
// absent or exceed their allocated count are skipped without changing the result.
bool SkinnedMesh::setIndices(std::int32_t count, const std::uint16_t* indices, std::int32_t cpuCount,
                             const std::uint16_t* cpuIndices) {
    if (indices_.getCount() == 0) return true;
    if (!indices || count < 1 || std::uint32_t(count) > indices_.getCount()) return false;
    std::uint16_t* out = indices_.lock();
    if (!out) return false;
    std::memcpy(out, indices, std::size_t(count) * sizeof(std::uint16_t));
    indices_.unlock();
    if (cpuIndices_ && cpuIndices && cpuCount > 0 && cpuCount <= cpuIndexCount_)
        std::memcpy(cpuIndices_.get(), cpuIndices, std::size_t(cpuCount) * sizeof(std::uint16_t));
    return true;
}

bool SkinnedMesh::setBones(std::int32_t first, std::int32_t count, const float* matrices) {
    // Comparing with boneCount_ - count avoids overflow in first + count. With 50 bones and count
    // 10, the last valid first is 40; a count above 50 makes the limit negative and is rejected
    // too.
    if (!bones_ || !matrices || count <= 0 || first < 0 || first > boneCount_ - count) return false;
    std::copy(matrices, matrices + std::size_t(count) * 16, bones_.get() + std::size_t(first) * 16);
    return true;
}

// The block is taken whole or not at all. Bind reads a part's texture handles at each draw, so
// they must still be alive whenever the mesh is rendered.
bool SkinnedMesh::setParts(std::int32_t first, std::int32_t count, const SkinnedMeshPart* parts) {
    if (!parts_ || !parts || count <= 0 || first < 0 || first > partCount_ - count) return false;
    std::copy(parts, parts + count, parts_.get() + first);
    return true;
}

// The register array is a fixed size on the stack, so callers check the slice with BonesFit first.
bool SkinnedMesh::uploadBones(std::int32_t first, std::int32_t count) {
    // The shader reads each matrix as its four columns.
    float registers[MaxBonesPerDraw * 16];
    for (std::int32_t b = 0; b < count; ++b) {
        const float* m = bone(first + b);
        // Transposes each matrix: m[12], row 3 of column 0, lands in slot 3 of the bone's first
        // register. Each bone fills four registers, starting at register 16.
        for (int column = 0; column < 4; ++column)
            for (int row = 0; row < 4; ++row) registers[b * 16 + column * 4 + row] = m[row * 4 + column];
    }
    return SUCCEEDED(GetShaderPipeline(kMeshPass)->setVertexConstants(16, UINT(count) * 4, registers));
}

// Returns false only when the device refuses a draw, which makes render stop. Empty or
// inconsistent sections are skipped with true, so the remaining sections are still drawn.
bool SkinnedMesh::drawSection(std::int32_t index, const SkinnedMeshSection& s, const SkinnedMeshDraw& draw) {
    Direct3DDevice& d = *Direct3DDevice_Current();
    ShaderPipeline* shader = GetShaderPipeline(kMeshPass);
    indices_.set();
    if (s.boneCount == 0 || s.indexCount == 0) return true;
    if (s.part >= partCount_) {
        LogRecord(kError, D3D9_GpuLog()) << "Error: skinned mesh section " << index << " names part " << s.part
                                         << " of " << partCount_ << "; skipped";
        return true;
    }
    if (std::uint32_t(s.startIndex) + s.indexCount > indices_.getCount()) {
        LogRecord(kError, D3D9_GpuLog()) << "Error: skinned mesh section " << index << " indices " << s.startIndex
                                         << "+" << s.indexCount << " run past " << indices_.getCount() << "; skipped";
        return true;
    }
    // The palette is split evenly between the sections: with 60 bones and 3 sections each gets 20,
    // and section 2 starts at bone 40.
    const std::int32_t boneBase = index * (boneCount_ / sectionCount_);
    const SkinnedMeshPart& p = part(s.part);
    Bind(d, 0, p.firstTexture);
    if ((draw.flags & kSecondTexture) && p.secondTexture) {
        Bind(d, 1, p.secondTexture);
        d.SetAddressMode(1, 1);
    } else {
        // Device state outlasts a draw, so without this the second texture of an earlier section
        // would remain on stage 1.
        Bind(d, 1, nullptr);
    }
    D3D9_SetMeshFilters(d);
    // The part colour is multiplied in here for each section, alpha included: sun 0.8 and part 0.5
    // give 0.4.
    float colours[8];  // c1 sun, c2 ambient
    for (int k = 0; k < 4; ++k) {
        colours[k] = draw.sun[k] * p.colour[k];
        colours[4 + k] = draw.ambient[k] * p.colour[k];
    }
    shader->setVertexConstants(1, 2, colours);

    auto drawRange = [&](std::uint32_t start, std::uint32_t count) {
        // The whole vertex capacity is given as the vertex range, since a section records only its
        // indices. The division drops an incomplete last triangle: 7 indices draw 2.
        const HRESULT hr = d.device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, UINT(vertices_.getCapacity()),
                                                          start, count / 3);
        if (FAILED(hr)) {
            D3D9_ReportError(hr, "IDirect3DDevice9::DrawIndexedPrimitive");
            return false;
        }
        return true;
    };
    auto badBones = [&](std::int32_t first, std::int32_t count) {
        LogRecord(kError, D3D9_GpuLog()) << "Error: skinned mesh section " << index << " bones " << first << "+"
                                         << count << " outside the " << boneCount_ << " bones; skipped";
    };

    // With a single batch the section's own index range and bone count are used, and the shift in
    // register 3 keeps the zero that render wrote.
    if (s.subBatchCount == 1) {
        if (!BonesFit(boneBase, s.boneCount, boneCount_)) {
            badBones(boneBase, s.boneCount);
            return true;
        }
        uploadBones(boneBase, s.boneCount);
        return drawRange(s.startIndex, s.indexCount);
    }
    // At most 16 batches are drawn; a section with a count of zero draws nothing and succeeds.
    const std::int32_t batches = std::min<std::int32_t>(s.subBatchCount, 16);
    for (std::int32_t b = 0; b < batches; ++b) {
        const SkinnedMeshSubBatch& sub = s.subBatches[b];
        if (sub.indexCount < 3) {
            OutputDebugStringA("Null blah blub\n");
            continue;
        }
        // firstBone counts from the section's own slice, so boneBase is added before the check. A
        // bad batch is skipped alone and the others still draw.
        if (!BonesFit(boneBase + sub.firstBone, sub.boneCount, boneCount_) ||
            std::uint32_t(sub.startIndex) + sub.indexCount > indices_.getCount()) {
            badBones(boneBase + sub.firstBone, sub.boneCount);
            continue;
        }
        uploadBones(boneBase + sub.firstBone, sub.boneCount);
        // The upload puts the batch's first bone at register 16, so the shader is told how far the
        // slice has moved, in registers: firstBone 10 gives 40.
        const float shifted[4] = {0, 0, float(sub.firstBone) * 4.0f, 255.01f};
        shader->setVertexConstants(3, 1, shifted);
        const bool drawn = drawRange(sub.startIndex, sub.indexCount);
        // Put back before the draw result is looked at, so that even a failed draw leaves no shift
        // behind for later sections.
        const float base[4] = {0, 0, 0, 255.01f};
        shader->setVertexConstants(3, 1, base);
        if (!drawn) return false;
    }
    return true;
}

// Works on the CPU copies without applying any bone matrix: positions and normals go out as
// stored, along with the first bone index.
void SkinnedMesh::handTrianglesToEngine(const SkinnedMeshDraw& draw) {
    auto hook = D3D9Driver.TriangleHook;
    if (!hook || !secondSections_ || !cpuIndices_ || !cpuVertices_) return;
    const PixelFDecoder decode = GetPixelFDecoder(PixelFormat::BGRA8_SRGB);
    const PixelFEncoder encode = GetPixelFEncoder(PixelFormat::BGRA8_SRGB);
    const std::int32_t capacity = vertices_.getCapacity();
    for (std::int32_t i = 0; i < sectionCount_; ++i) {
        const SkinnedMeshSection& s = secondSections_[std::size_t(i)];
        if (s.indexCount == 0) continue;  // a part with no translucent faces
        if (s.part >= partCount_ || std::int32_t(s.startIndex) + s.indexCount > cpuIndexCount_) {
            LogRecord(kError, D3D9_GpuLog()) << "Error: skinned mesh copy section " << i
                                             << " outside its parts or indices; skipped";
            continue;
        }
        const SkinnedMeshPart& p = part(s.part);
        // Only full triangles are taken: start 30 with 8 indices gives triangles at 30 and 33 and
        // leaves out the last two indices.
        for (std::int32_t t = s.startIndex; t + 3 <= s.startIndex + s.indexCount; t += 3) {
            // Zeroed for each triangle, so vertex fields not copied below reach the hook as zero.
            SHADER_SkinnedMeshVertex out[3] = {};
            bool ok = true;
            for (int k = 0; k < 3 && ok; ++k) {
                const std::uint16_t at = cpuIndices_[std::size_t(t + k)];
                // One index past the vertex capacity drops its whole triangle; the loop continues
                // with the next.
                if (at >= capacity) {
                    ok = false;
                    break;
                }
                const SHADER_SkinnedMeshVertex& in = cpuVertices_[at];
                SHADER_SkinnedMeshVertex& v = out[k];
                v.x = in.x;
                v.y = in.y;
                v.z = in.z;
                v.blendIndices[0] = in.blendIndices[0];
                v.nx = in.nx;
                v.ny = in.ny;
                v.nz = in.nz;
                v.u0 = in.u0;
                v.v0 = in.v0;
                PixelF c;
                decode(&c, reinterpret_cast<const std::uint8_t*>(&in.colour));
                // A nonzero second blend index selects doubled colour with alpha unchanged, so 0.6
                // becomes 1.2 and is clamped to 1. Otherwise part colour and ambient scale all
                // four channels: 1.0 with part 0.8 and ambient 0.5 gives 0.4.
                if (in.blendIndices[1] != 0) {
                    c.r *= 2.0f;
                    c.g *= 2.0f;
                    c.b *= 2.0f;
                } else {
                    c.r *= p.colour[0] * draw.ambient[0];
                    c.g *= p.colour[1] * draw.ambient[1];
                    c.b *= p.colour[2] * draw.ambient[2];
                    c.a *= p.colour[3] * draw.ambient[3];
                }
                c.r = std::clamp(c.r, 0.0f, 1.0f);
                c.g = std::clamp(c.g, 0.0f, 1.0f);
                c.b = std::clamp(c.b, 0.0f, 1.0f);
                c.a = std::clamp(c.a, 0.0f, 1.0f);
                encode(&c, reinterpret_cast<std::uint8_t*>(&v.colour));
            }
            // out is a local array that ends with this iteration, so the hook must use or copy the
            // vertices before it returns.
            if (ok) hook(3, out, p.firstTexture);
        }
    }
}

// A mesh without indices counts as drawn, even when there is no device.
bool SkinnedMesh::render(const SkinnedMeshDraw& draw) {
    if (indices_.getCount() == 0) return true;
    Direct3DDevice* d = Direct3DDevice_Current();
    if (!d || !d->device) {
        LogRecord(kError, D3D9_GpuLog()) << "Error: SkinnedMesh_Render() called without a device";
        return false;
    }
    StaticPass(kMeshPass).beginPass();
    ShaderPipeline* shader = GetShaderPipeline(kMeshPass);
    const float light[4] = {draw.lightDirection[0], draw.lightDirection[1], draw.lightDirection[2], 0.0f};
    const float base[4] = {0, 0, 0, 255.01f};
    const float detail[4] = {26, 26, 1, 1};
    const float fog[4] = {D3D9_FogStart(), D3D9_FogEnd(), 0.0f, 0.0f};
    // These registers are written once for the whole mesh. drawSection rewrites 1, 2 and the bones
    // for its sections, and changes 3 only around a sub-batch draw.
    shader->setVertexConstants(0, 1, light);
    shader->setVertexConstants(3, 1, base);
    shader->setVertexConstants(5, 1, detail);
    shader->setVertexConstants(7, 1, fog);

    const std::uint32_t flags = draw.flags;
    // Called once per render, so all sections share the same mesh flags.
    const float emissive[4] = {D3D9_ApplyMeshFlags(*d, flags, D3DCULL_CCW), 0.0f, 0.0f, 0.0f};
    shader->setPixelConstants(4, 1, emissive);

    vertices_.set(0, kStride);
    // drawSection divides by sectionCount_, so it must not be reached with zero sections.
    if (sectionCount_ <= 0 || !sections_ || partCount_ <= 0 || boneCount_ <= 0) return false;
    for (std::int32_t i = 0; i < sectionCount_; ++i)
        if (!drawSection(i, sections_[std::size_t(i)], draw)) return false;
    if (cpuIndexCount_ > 0) handTrianglesToEngine(draw);
    return true;
}

// Runs twice when a holder is destroyed, once directly and once from the destructor, so it has to
// cope with a mesh that is already empty.
void SkinnedMesh::destroy() {
    bones_.reset();
    sections_.reset();
    secondSections_.reset();
    parts_.reset();
    cpuIndices_.reset();
    cpuVertices_.reset();
    boneCount_ = sectionCount_ = partCount_ = cpuIndexCount_ = 0;
    vertices_.release();
    indices_.release();
}

}  // namespace Kv::DirectX9

namespace DX = Kv::DirectX9;

namespace {

struct Holder {
    std::unique_ptr<DX::SkinnedMesh> mesh;
};

// The cast is unchecked: a non-null pointer must come from D3D9_SkinnedMesh_Create and not yet be
// destroyed.
DX::SkinnedMesh* MeshOf(void* holder) { return holder ? static_cast<Holder*>(holder)->mesh.get() : nullptr; }

}  // namespace

DX::SkinnedMesh* D3D9_SkinnedMesh_Of(void* holder) { return MeshOf(holder); }

// The argument is ignored. The caller owns the holder until it passes it to
// D3D9_SkinnedMesh_Destroy; the new mesh has no buffers sized until Alloc.
void* D3D9_SkinnedMesh_Create(std::uint32_t) {
    auto* holder = new Holder;
    holder->mesh = std::make_unique<DX::SkinnedMesh>();
    return holder;
}

void D3D9_SkinnedMesh_Destroy(void* holder) {
    if (DX::SkinnedMesh* mesh = MeshOf(holder)) mesh->destroy();
    delete static_cast<Holder*>(holder);
}

std::int32_t D3D9_SkinnedMesh_Alloc(void* holder, std::int32_t vertices, std::int32_t indices, std::int32_t cpuIndices,
                                    std::int32_t bones, std::int32_t parts) {
    DX::SkinnedMesh* mesh = MeshOf(holder);
    if (!mesh) return 0;
    mesh->alloc(vertices, indices, cpuIndices, bones, parts);
    return 1;
}

std::int32_t D3D9_SkinnedMesh_SetVertices(void* holder, std::int32_t count, const void* vertices) {
    DX::SkinnedMesh* mesh = MeshOf(holder);
    return mesh && mesh->setVertices(count, static_cast<const SHADER_SkinnedMeshVertex*>(vertices)) ? 1 : 0;
}

std::int32_t D3D9_SkinnedMesh_SetIndices(void* holder, std::int32_t count, const void* indices, std::int32_t cpuCount,
                                         const void* cpuIndices, std::int32_t sectionCount, const void* sections,
                                         const void* secondSections) {
    DX::SkinnedMesh* mesh = MeshOf(holder);
    if (!mesh) return 0;
    // Indices go first: if they are refused, the sections set earlier stay as they were.
    if (!mesh->setIndices(count, static_cast<const std::uint16_t*>(indices), cpuCount,
                          static_cast<const std::uint16_t*>(cpuIndices)))
        return 0;
    return mesh->setSections(sectionCount, static_cast<const SkinnedMeshSection*>(sections),
                             static_cast<const SkinnedMeshSection*>(secondSections))
               ? 1
               : 0;
}

void D3D9_SkinnedMesh_SetBones(void* holder, std::int32_t first, std::int32_t count, const void* bones) {
    DX::SkinnedMesh* mesh = MeshOf(holder);
    if (!mesh || !bones) return;
    const float* matrices = static_cast<const float*>(bones);
    // Matrices go in one at a time, so a range that runs past the palette is stored as far as it
    // fits: with 50 bones, first 48 and count 4, bones 48 and 49 are set and the other two
    // dropped.
    for (std::int32_t i = 0; i < count; ++i) mesh->setBones(first + i, 1, matrices + std::size_t(i) * 16);
}

void D3D9_SkinnedMesh_SetParts(void* holder, std::int32_t first, std::int32_t count, const void* parts) {
    DX::SkinnedMesh* mesh = MeshOf(holder);
    if (!mesh || !parts) return;
    const auto* records = static_cast<const SkinnedMeshPart*>(parts);
    for (std::int32_t i = 0; i < count; ++i) mesh->setParts(first + i, 1, records + i);
}

// The return value tells only whether there was a mesh and a draw record; the result of render is
// not passed on.
std::int32_t D3D9_SkinnedMesh_Render(void* holder, const void* draw) {
    DX::SkinnedMesh* mesh = MeshOf(holder);
    if (!mesh || !draw) return 0;
    mesh->render(*static_cast<const SkinnedMeshDraw*>(draw));
    return 1;
}
