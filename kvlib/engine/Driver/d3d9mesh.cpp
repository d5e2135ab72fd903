/*
 * Carries out the driver words for mesh buffers the engine keeps, for the light set, matrices and
 * vector, and for the water surface. The light set is only stored when it is handed over and is
 * read when a mesh is drawn, so it has to be set before the draw it is meant for. A mesh goes
 * through creation, filling and drawing, and its indices are uploaded by the draw itself. The
 * water quad must have been created before water can be rendered. Refused calls are logged and
 * answer 0, false or null.
 */
#include "engine/Driver/d3d9mesh.h"

#include <algorithm>
#include <cstring>

#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/d3d9state.h"
#include "engine/Driver/direct3ddevice.h"
#include "engine/Driver/dx9passes.h"
#include "engine/Driver/dx9shaders.h"
#include "host/logrecord.h"

namespace Kv::DirectX9 {

namespace {

constexpr std::int32_t kError = 2;
// Three floats of position and three of normal, 24 bytes a vertex.
constexpr std::uint32_t kWaterStride = 6 * sizeof(float);
constexpr std::int32_t kMeshPass = 2;
constexpr std::int32_t kWaterPass = 4;

// The handles in here are borrowed pointers. Drawing a mesh dereferences them, so they must stay
// valid until another light set replaces them.
LightSet g_lights;
// Matrix 1 is kept at index 0 and matrix 2 at index 1; both are zero, not identity, until they are
// set.
float g_matrices[2][16] = {};
float g_vector[3] = {};

VertexBuffer<float[6]> g_waterVertices;
IndexBuffer g_waterIndices;
std::int32_t g_waterVertexCount = 0;
std::int32_t g_waterIndexCount = 0;

}  // namespace

const LightSet& CurrentLightSet() { return g_lights; }

const float* StoredMatrix(std::int32_t which) {
    return which == 1 || which == 2 ? g_matrices[which - 1] : nullptr;
}

const float* StoredVector() { return g_vector; }

bool WaterQuad_Create(const float* vertices, std::int32_t vertexCount, const std::uint16_t* indices,
                      std::int32_t indexCount) {
    if (!vertices || !indices || vertexCount <= 0 || indexCount <= 0) {
        LogRecord(kError, D3D9_GpuLog()) << "Error: water quad without vertices or indices";
        return false;
    }
    // The vertex buffer is sized in bytes and the index buffer in entries: 4 vertices need 96
    // bytes, 6 indices are passed as 6.
    g_waterVertices.setSize(std::uint32_t(vertexCount) * kWaterStride, false);
    g_waterVertices.setCapacity(vertexCount);
    g_waterIndices.setSize(std::uint32_t(indexCount), false);
    void* vertexData = g_waterVertices.lock();
    std::uint16_t* indexData = g_waterIndices.lock();
    // One buffer without the other is of no use, so both are given up and the counts cleared,
    // which makes RenderWater refuse.
    if (!vertexData || !indexData) {
        LogRecord(kError, D3D9_GpuLog()) << "Error: could not lock the water quad's buffers";
        g_waterVertices.release();
        g_waterIndices.release();
        g_waterVertexCount = g_waterIndexCount = 0;
        return false;
    }
    std::memcpy(vertexData, vertices, std::size_t(vertexCount) * kWaterStride);
    std::memcpy(indexData, indices, std::size_t(indexCount) * sizeof(std::uint16_t));
    g_waterVertices.unlock();
    g_waterIndices.unlock();
    // The counts are stored only after both copies are done, because RenderWater takes non-zero
    // counts as the sign that the quad exists.
    g_waterVertexCount = vertexCount;
    g_waterIndexCount = indexCount;
    return true;
}

// Clearing this one count is enough to stop RenderWater, even while the index buffer still exists.
void WaterQuad_ReleaseVertexBuffer() {
    g_waterVertices.release();
    g_waterVertexCount = 0;
}

void WaterQuad_ReleaseIndexBuffer() {
    g_waterIndices.release();
    g_waterIndexCount = 0;
}

}  // namespace Kv::DirectX9

namespace DX = Kv::DirectX9;

namespace {

constexpr std::int32_t kError = 2;

// Cuts off the fraction and keeps the low eight bits, without clamping: 255.9 gives 255, but 256
// gives 0 and -1 gives 255. Callers must pass values within 0 to 255.
std::uint32_t Channel(float value) { return std::uint32_t(std::int32_t(value)) & 0xFFu; }

// Vertex colours are pulled towards mid-grey so that baked colours do not overpower the lighting.
std::uint32_t Compressed(float value) { return Channel((value - 96.0f) * 0.0625f + 96.0f); }

void Refuse(const char* word, const char* why) {
    LogRecord(kError, D3D9_GpuLog()) << "Error: " << word << "() " << why;
}

// Takes the number of triangles, not of indices. Vertices are addressed from 0, and the vertex
// count tells Direct3D which range the indices may reach.
bool Draw(IDirect3DDevice9* device, UINT vertices, UINT triangles) {
    const HRESULT hr = device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, vertices, 0, triangles);
    if (FAILED(hr)) {
        D3D9_ReportError(hr, "IDirect3DDevice9::DrawIndexedPrimitive");
        return false;
    }
    return true;
}

IDirect3DBaseTexture9* WhiteDummy() {
    Direct3DTexture* white = DX::DummyTexture_White();
    return white ? white->texture : nullptr;
}

// A missing handle or texture still binds something, so the stage does not keep the texture of an
// earlier draw.
void BindHandle(Direct3DDevice& device, DWORD stage, const DRV_THandle* handle) {
    if (handle && handle->texture)
        handle->texture->SetTexture(stage);
    else
        device.SetTexture(stage, WhiteDummy());
}

// Uploads the index array unless it is the one the index buffer already holds.
bool UploadIndices(DX::MeshVertexBuffer& mesh, const std::uint16_t* indices, std::int32_t count) {
    // The buffer grows when needed and does not shrink; a shorter array uses only its beginning.
    if (mesh.indices.getCount() < std::uint32_t(count)) {
        mesh.indices.release();
        mesh.indices.setSize(std::uint32_t(count), true);
    }
    // Address, count and up to four leading values stand for the whole array. An array altered in
    // place further on counts as unchanged, so changed indices need to come from another address
    // or differ in count or in those first values.
    const std::int32_t first = std::min(count, 4);
    // A buffer dropped by a resize or a device reset holds nothing any more.
    bool same = mesh.indices.getD3DBuffer() != nullptr && mesh.uploadedFrom == indices && mesh.uploadedCount == count;
    for (std::int32_t i = 0; same && i < first; ++i) same = mesh.uploadedFirst[i] == indices[i];
    if (same) return true;

    std::uint16_t* out = mesh.indices.lock();
    if (!out) return false;
    std::memcpy(out, indices, std::size_t(count) * sizeof(std::uint16_t));
    mesh.indices.unlock();
    // Recorded only after the upload. If the lock fails, the record still describes the earlier
    // array.
    mesh.uploadedFrom = indices;
    mesh.uploadedCount = count;
    // Clears slots that a shorter array does not reach: with 3 indices the fourth stays 0.
    std::fill(std::begin(mesh.uploadedFirst), std::end(mesh.uploadedFirst), std::uint16_t{0});
    std::copy(indices, indices + first, mesh.uploadedFirst);
    return true;
}

}  // namespace

// Reads only the leading 16-bit vertex count of the description. The vertices themselves arrive
// later through FillVertexBuffer, and the caller owns the result until it passes it to
// DestroyVertexBuffer.
void* D3D9_CreateVertexBuffer(const void* description, std::int32_t usage) {
    if (!description) {
        Refuse("CreateVertexBuffer", "called without a description");
        return nullptr;
    }
    std::uint16_t count = 0;
    // Copied bytewise because the untyped pointer promises neither alignment nor type.
    std::memcpy(&count, description, sizeof(count));
    if (count == 0) {
        Refuse("CreateVertexBuffer", "called for 0 vertices");
        return nullptr;
    }
    auto* mesh = new DX::MeshVertexBuffer;
    mesh->vertices.setSize(std::uint32_t(count) * sizeof(SHADER_Vertex), usage != 1);
    mesh->vertices.setCapacity(count);
    return mesh;
}

// Null is accepted and also answers 1. The buffer must not be used in any way afterwards.
std::int32_t D3D9_DestroyVertexBuffer(void* buffer) {
    auto* mesh = static_cast<DX::MeshVertexBuffer*>(buffer);
    if (mesh) {
        mesh->vertices.release();
        mesh->indices.release();
    }
    delete mesh;
    return 1;
}

// The number of vertices is not passed: items must hold as many records as the buffer was created
// for. A record has 8 floats for kind 25 (position, normal, texture coordinates) and 12 for kind
// 27, which puts red, green, blue and alpha before the texture coordinates.
std::int32_t D3D9_FillVertexBuffer(void* buffer, const void* items, std::int32_t kind) {
    auto* mesh = static_cast<DX::MeshVertexBuffer*>(buffer);
    if (!mesh || !items) {
        Refuse("FillVertexBuffer", mesh ? "called without items" : "called without a buffer");
        return 0;
    }
    SHADER_Vertex* out = mesh->vertices.lockVertices();
    if (!out) {
        Refuse("FillVertexBuffer", "could not lock the vertex buffer");
        return 0;
    }
    const float* in = static_cast<const float*>(items);
    const std::int32_t count = mesh->vertices.getCapacity();
    if (kind == 25 || kind == 27) {
        const std::int32_t floats = kind == 25 ? 8 : 12;
        for (std::int32_t i = 0; i < count; ++i, in += floats) {
            SHADER_Vertex& v = out[i];
            v.x = in[0];
            v.y = in[1];
            v.z = in[2];
            v.blendIndices[0] = v.blendIndices[1] = 0;
            v.nx = in[3];
            v.ny = in[4];
            v.nz = in[5];
            if (kind == 25) {
                // This kind carries no colour, so every vertex gets the same opaque mid-grey.
                v.colour = 0xFF7F7F7Fu;
                v.u = in[6];
                v.v = in[7];
            } else {
                // Red, green and blue shrink to a narrow band: 0 becomes 90, 96 stays 96, and 255
                // becomes 105 after the fraction is cut. Alpha keeps its full range.
                v.colour = Channel(in[9]) << 24 | Compressed(in[6]) << 16 | Compressed(in[7]) << 8 | Compressed(in[8]);
                v.u = in[10];
                v.v = in[11];
            }
            v.u2 = v.v2 = 0.0f;
        }
    }
    mesh->vertices.unlock();
    return 1;
}

// Uploads the indices if needed, begins the mesh pass, sets its constants, states, buffers and
// textures, and then draws. All checks that need no device state come first, so a call refused by
// them leaves the device as it was.
std::int32_t D3D9_DrawVertexBuffer(void* buffer, const std::uint16_t* indices, std::int32_t count, std::uint32_t flags) {
    using namespace D3D9PolyFlag;
    auto* mesh = static_cast<DX::MeshVertexBuffer*>(buffer);
    if (!mesh || !indices || count < 3) {
        Refuse("DrawVertexBuffer", !mesh ? "called without a buffer"
                                         : !indices ? "called without indices" : "called with fewer than 3 indices");
        return 0;
    }
    Direct3DDevice* d = Direct3DDevice_Current();
    if (!d || !d->device) {
        Refuse("DrawVertexBuffer", "called without a device");
        return 0;
    }
    if (!UploadIndices(*mesh, indices, count)) {
        Refuse("DrawVertexBuffer", "could not lock the index buffer");
        return 0;
    }

    DX::StaticPass(DX::kMeshPass).beginPass();
    DX::ShaderPipeline* shader = DX::GetShaderPipeline(DX::kMeshPass);
    const float fog[4] = {D3D9_FogStart(), D3D9_FogEnd(), 0.0f, 0.0f};
    const float up[4] = {0, 1, 0, 0};
    const float block[12] = {0, 0, 0, 0, 1, 1, 1, 1, 26, 26, 1, 1};  // c3, c4, c5
    shader->setVertexConstants(0, 1, up);
    shader->setVertexConstants(3, 3, block);
    shader->setVertexConstants(7, 1, fog);

    // The value returned for the flags goes into the first component of pixel constant c4; the
    // other three are unused zeros.
    const float emissive[4] = {D3D9_ApplyMeshFlags(*d, flags, D3DCULL_NONE), 0.0f, 0.0f, 0.0f};
    shader->setPixelConstants(4, 1, emissive);

    if (!mesh->vertices.set(0, sizeof(SHADER_Vertex)) || !mesh->indices.set()) {
        Refuse("DrawVertexBuffer", "could not set the buffers (never filled?)");
        return 0;
    }

    const DX::LightSet& lights = DX::CurrentLightSet();
    BindHandle(*d, 0, lights.handles[0]);
    // The second texture needs both the flag and a handle; otherwise stage 1 gets the white one.
    if ((flags & SecondLightSet) && lights.handles[1]) {
        BindHandle(*d, 1, lights.handles[1]);
        d->SetAddressMode(1, 1);
    } else {
        d->SetTexture(1, WhiteDummy());
    }
    D3D9_SetMeshFilters(*d);

    const float ambient[4] = {lights.B[0] / 255.0f, lights.B[1] / 255.0f, lights.B[2] / 255.0f, 0.0f};
    // Maps 0 to 255 onto 0.4 to 0.95, so even a black light colour leaves some diffuse share.
    // Alpha is only scaled to 0 to 1.
    const float diffuse[4] = {lights.A[0] / 255.0f * 0.55f + 0.4f, lights.A[1] / 255.0f * 0.55f + 0.4f,
                              lights.A[2] / 255.0f * 0.55f + 0.4f, lights.A[3] / 255.0f};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    shader->setVertexConstants(2, 1, ambient);
    shader->setVertexConstants(1, 1, diffuse);
    // Constants persist between draws, so c16 to c19 are overwritten here; a matrix left there by
    // another draw would otherwise move this mesh.
    shader->setVertexConstants(16, 4, identity);

    // The division drops an incomplete last triangle: 8 indices draw 2 triangles.
    if (!Draw(d->device, UINT(mesh->vertices.getCapacity()), UINT(count / 3))) return 0;
    // Comes after the draw so that it cannot replace the constants set above for this mesh.
    DX::D3D9_SetPassConstants(DX::kMeshPass);
    return 1;
}

// Replaces the stored set as a whole; nothing of the previous one remains. The entry masks and the
// record's C and D are not read.
std::int32_t D3D9_SetLights(const void* lights) {
    const auto* record = static_cast<const D3D9_LightSetRecord*>(lights);
    if (!record) {
        Refuse("SetLights", "called without a light set");
        return 0;
    }
    DX::LightSet& set = DX::g_lights;
    std::int32_t count = record->Entries ? std::clamp(record->EntryCount, 0, 8) : 0;
    if (record->EntryCount > 8) Refuse("SetLights", "called with more than 8 entries; the first 8 are kept");
    // Slots beyond the given entries become null, so a shorter set leaves no handle of a longer
    // one behind.
    for (std::int32_t i = 0; i < 8; ++i) set.handles[i] = i < count ? record->Entries[i].Handle : nullptr;
    std::copy(std::begin(record->A), std::end(record->A), set.A);
    std::copy(std::begin(record->B), std::end(record->B), set.B);
    return 1;
}

// A refused call leaves the stored matrix as it was. The 16 floats are copied, so the caller's
// array may go afterwards.
std::int32_t D3D9_SetMatrix(const float* matrix, std::int32_t which) {
    float* stored = which == 1 || which == 2 ? DX::g_matrices[which - 1] : nullptr;
    if (!matrix || !stored) {
        Refuse("SetMatrix", matrix ? "called for a matrix other than 1 or 2" : "called without a matrix");
        return 0;
    }
    std::copy(matrix, matrix + 16, stored);
    return 1;
}

std::int32_t D3D9_GetMatrix(float* matrix, std::int32_t which) {
    const float* stored = DX::StoredMatrix(which);
    if (!matrix || !stored) {
        Refuse("GetMatrix", matrix ? "called for a matrix other than 1 or 2" : "called without a matrix");
        return 0;
    }
    std::copy(stored, stored + 16, matrix);
    return 1;
}

std::int32_t D3D9_SetVector(float x, float y, float z) {
    float* stored = DX::g_vector;
    stored[0] = x;
    stored[1] = y;
    stored[2] = z;
    return 1;
}

std::int32_t D3D9_RenderWater(const void* water) {
    const auto* w = static_cast<const D3D9_WaterRecord*>(water);
    if (!w) {
        Refuse("RenderWater", "called without a water record");
        return 0;
    }
    Direct3DDevice* d = Direct3DDevice_Current();
    if (!d || !d->device) {
        Refuse("RenderWater", "called without a device");
        return 0;
    }
    if (DX::g_waterVertexCount == 0 || DX::g_waterIndexCount == 0) {
        Refuse("RenderWater", "called without the water quad");
        return 0;
    }

    DX::StaticPass(DX::kWaterPass).beginPass();
    // Comes before the water's own constants, so that the values written below are the ones that
    // last.
    DX::D3D9_SetPassConstants(DX::kWaterPass);
    DX::ShaderPipeline* shader = DX::GetShaderPipeline(DX::kWaterPass);
    // The second and third components change places: p2 goes into y and p1 into z.
    const float position[4] = {w->p0, w->p2, w->p1, 0.0f};
    const float scale[4] = {0.005f, 0.0025f, 0.005f, 1.0f};
    const float scroll[4] = {w->s0 * 0.5f, w->s1 * 0.5f, 0.0f, 0.0f};
    const float fog[4] = {D3D9_FogStart(), D3D9_FogEnd(), 0.0f, 0.0f};
    shader->setVertexConstants(4, 1, position);
    shader->setVertexConstants(5, 1, scale);
    shader->setVertexConstants(6, 1, scroll);
    shader->setVertexConstants(7, 1, fog);
    // Four registers in one upload. The record holds t1 before t0, but t0 goes to c2 and t1 to c3,
    // each repeated over all four components.
    const float pixel[16] = {
        w->k * 0.5f, 0.0f, 0.0f, 0.0f,                                  // c0
        w->r / 255.0f, w->g / 255.0f, w->b / 255.0f, w->a / 255.0f,  // c1
        w->t0, w->t0, w->t0, w->t0,                                  // c2
        w->t1, w->t1, w->t1, w->t1,                                  // c3
    };
    shader->setPixelConstants(0, 4, pixel);

    // Render states keep the values of the previous draw, so each one the water depends on is set
    // explicitly.
    d->SetRenderState(D3DRS_ZENABLE, TRUE);
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    // The device's own fog stays off; the fog distances reach the vertex shader through c7
    // instead.
    d->SetRenderState(D3DRS_FOGENABLE, FALSE);
    d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    d->SetAddressMode(0, 1);
    d->SetAddressMode(1, 1);
    d->SetTexture(0, DX::NoiseVolumeTexture());
    d->SetTexture(1, DX::EnvironmentCubeTexture());
    D3D9_SetMeshFilters(*d);

    if (!DX::g_waterVertices.set(0, DX::kWaterStride) || !DX::g_waterIndices.set()) {
        Refuse("RenderWater", "could not set the water quad's buffers");
        return 0;
    }
    return Draw(d->device, UINT(DX::g_waterVertexCount), UINT(DX::g_waterIndexCount / 3)) ? 1 : 0;
}
