/*
 * Builds the six shader pipelines on demand and puts them on the current Direct3D device. Each
 * pipeline class only names its programs and vertex layout; the base class holds the created
 * objects, and bindPipeline creates them and sets them on the device. A single pointer to the
 * bound pipeline lets a repeated bind return without device calls, so binding, release and
 * destruction all have to keep it true. Every device-facing function looks up the current device
 * anew, and objects remember which device made them.
 */
#include "engine/Driver/dx9shaders.h"

#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/direct3ddevice.h"

namespace Kv::DirectX9 {
namespace {

using platform::d3d9::MakeShaderCode;
using platform::d3d9::ShaderCode;
using platform::d3d9::ShaderProgram;

// The pipeline whose three objects were last set on the device in full; null when none is, or when
// a bind stopped halfway.
ShaderPipeline* g_bound = nullptr;

constexpr ShaderCode kWorldVertexSrgb = MakeShaderCode(ShaderProgram::WorldVertexSrgb);
constexpr ShaderCode kWorldVertexLinear = MakeShaderCode(ShaderProgram::WorldVertexLinear);
constexpr ShaderCode kMiscVertexSrgb = MakeShaderCode(ShaderProgram::MiscVertexSrgb);
constexpr ShaderCode kMiscVertexLinear = MakeShaderCode(ShaderProgram::MiscVertexLinear);
constexpr ShaderCode kMeshVertexSrgb = MakeShaderCode(ShaderProgram::MeshVertexSrgb);
constexpr ShaderCode kMeshVertexLinear = MakeShaderCode(ShaderProgram::MeshVertexLinear);
constexpr ShaderCode kWaterVertexSrgb = MakeShaderCode(ShaderProgram::WaterVertexSrgb);
constexpr ShaderCode kWaterVertexLinear = MakeShaderCode(ShaderProgram::WaterVertexLinear);
constexpr ShaderCode kScreenVertex = MakeShaderCode(ShaderProgram::ScreenVertex);
constexpr ShaderCode kWorldPixel = MakeShaderCode(ShaderProgram::WorldPixel);
constexpr ShaderCode kModulatePixel = MakeShaderCode(ShaderProgram::ModulatePixel);
constexpr ShaderCode kWaterPixel = MakeShaderCode(ShaderProgram::WaterPixel);
constexpr ShaderCode kPostProcessPixel = MakeShaderCode(ShaderProgram::PostProcessPixel);

// One vertex takes 32 bytes: position 12, colour 4, two texture coordinate pairs of 8 each. The
// offsets must match the vertex data byte for byte.
const D3DVERTEXELEMENT9 kWorldDeclaration[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
    D3DDECL_END(),
};

// One vertex takes 48 bytes; the four blend index bytes sit between position and normal.
const D3DVERTEXELEMENT9 kMeshDeclaration[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_UBYTE4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDINDICES, 0},
    {0, 16, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 28, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 32, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 40, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
    D3DDECL_END(),
};

const D3DVERTEXELEMENT9 kWaterDeclaration[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    D3DDECL_END(),
};

// Position and one texture coordinate pair, 20 bytes, the stride RenderQueue draws with.
const D3DVERTEXELEMENT9 kScreenDeclaration[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

// A null setting pointer counts as off, which selects the linear programs.
bool SrgbOn() { return D3D9_Srgb != nullptr && *D3D9_Srgb; }

// The address returned also serves as the identity of the program: bindPipeline compares it with
// madeFrom to see whether the objects fit the present mode.
const DWORD* ByMode(const ShaderCode& srgb, const ShaderCode& linear) {
    return SrgbOn() ? srgb.words : linear.words;
}

IDirect3DDevice9* CurrentDevice() {
    Direct3DDevice* wrapper = Direct3DDevice_Current();
    return wrapper != nullptr ? wrapper->device : nullptr;
}

// Nulling the pointer makes a repeated release harmless.
template <class T>
void ReleaseObject(T*& object) {
    if (object != nullptr) object->Release();
    object = nullptr;
}

// Built by start-up initialisers, in table order.
WorldShader g_world;
WorldAlphaShader g_worldAlpha;
MeshShader g_mesh;
MiscShader g_misc;
WaterShader g_water;
PPShader g_postProcess;

// The position in this table is the pipeline index that GetShaderPipeline takes, so reordering it
// changes what a render pass draws with.
ShaderPipeline* const kPipelines[ShaderPipelineCount] = {&g_world, &g_worldAlpha, &g_mesh,
                                                          &g_misc,  &g_water,      &g_postProcess};

}  // namespace

// Touches neither the device's bindings nor g_bound; callers deal with those first. Clearing owner
// and madeFrom returns the pipeline to its unbuilt state, from which the next bind creates
// everything again.
void ShaderPipeline::releaseObjects() {
    ReleaseObject(declaration);
    ReleaseObject(vertexShader);
    ReleaseObject(pixelShader);
    madeFrom = nullptr;
    owner = nullptr;
}

void ShaderPipeline::releaseDeviceObjects() {
    if (g_bound == this) {
        IDirect3DDevice9* device = CurrentDevice();
        // The device's slots are cleared only if it is the one that made these objects; another
        // device never had them set. A failed call is reported and the release still goes ahead.
        if (device != nullptr && device == owner) {
            HRESULT hr = device->SetVertexDeclaration(nullptr);
            if (FAILED(hr)) D3D9_ReportError(hr, "IDirect3DDevice9::SetVertexDeclaration");
            hr = device->SetVertexShader(nullptr);
            if (FAILED(hr)) D3D9_ReportError(hr, "IDirect3DDevice9::SetVertexShader");
            hr = device->SetPixelShader(nullptr);
            if (FAILED(hr)) D3D9_ReportError(hr, "IDirect3DDevice9::SetPixelShader");
        }
        g_bound = nullptr;
    }
    releaseObjects();
}

ShaderPipeline::~ShaderPipeline() {
    // Keeps bound() from returning a destroyed pipeline.
    if (g_bound == this) g_bound = nullptr;
    // At exit the device these belong to may be gone with its layer; then they are left
    // to the process's end rather than released into freed state.
    if (owner != nullptr && owner == CurrentDevice()) releaseObjects();
}

// Counts registers, not floats: values must hold registerCount * 4 floats. The constants go to the
// device itself, so nothing is stored in the pipeline. Without a device the error code comes back
// unreported.
HRESULT ShaderPipeline::setVertexConstants(UINT firstRegister, UINT registerCount, const float* values) {
    IDirect3DDevice9* device = CurrentDevice();
    if (device == nullptr) return D3DERR_INVALIDCALL;
    const HRESULT hr = device->SetVertexShaderConstantF(firstRegister, values, registerCount);
    if (FAILED(hr)) D3D9_ReportError(hr, "IDirect3DDevice9::SetVertexShaderConstantF");
    return hr;
}

HRESULT ShaderPipeline::setPixelConstants(UINT firstRegister, UINT registerCount, const float* values) {
    IDirect3DDevice9* device = CurrentDevice();
    if (device == nullptr) return D3DERR_INVALIDCALL;
    const HRESULT hr = device->SetPixelShaderConstantF(firstRegister, values, registerCount);
    if (FAILED(hr)) D3D9_ReportError(hr, "IDirect3DDevice9::SetPixelShaderConstantF");
    return hr;
}

ShaderPipeline* ShaderPipeline::bound() { return g_bound; }

const DWORD* WorldShader::getVertexShaderCode() const { return ByMode(kWorldVertexSrgb, kWorldVertexLinear); }
const DWORD* WorldShader::getPixelShaderCode() const { return kWorldPixel.words; }
const D3DVERTEXELEMENT9* WorldShader::getVertexDeclaration() const { return kWorldDeclaration; }

// Vertex program and declaration come from WorldShader, but this pipeline still creates its own
// copies of the device objects.
const DWORD* WorldAlphaShader::getPixelShaderCode() const { return kModulatePixel.words; }

const DWORD* MeshShader::getVertexShaderCode() const { return ByMode(kMeshVertexSrgb, kMeshVertexLinear); }
const DWORD* MeshShader::getPixelShaderCode() const { return kModulatePixel.words; }
const D3DVERTEXELEMENT9* MeshShader::getVertexDeclaration() const { return kMeshDeclaration; }

const DWORD* MiscShader::getVertexShaderCode() const { return ByMode(kMiscVertexSrgb, kMiscVertexLinear); }
const DWORD* MiscShader::getPixelShaderCode() const { return kModulatePixel.words; }
// Shares the world layout, so both kinds of geometry use the same 32-byte vertex.
const D3DVERTEXELEMENT9* MiscShader::getVertexDeclaration() const { return kWorldDeclaration; }

const DWORD* WaterShader::getVertexShaderCode() const { return ByMode(kWaterVertexSrgb, kWaterVertexLinear); }
const DWORD* WaterShader::getPixelShaderCode() const { return kWaterPixel.words; }
const D3DVERTEXELEMENT9* WaterShader::getVertexDeclaration() const { return kWaterDeclaration; }

// The same vertex program serves both sRGB settings, so a change of the setting never makes this
// pipeline rebuild.
const DWORD* PPShader::getVertexShaderCode() const { return kScreenVertex.words; }
const DWORD* PPShader::getPixelShaderCode() const { return kPostProcessPixel.words; }
const D3DVERTEXELEMENT9* PPShader::getVertexDeclaration() const { return kScreenDeclaration; }

ShaderPipeline* GetShaderPipeline(std::int32_t index) {
    if (index < 0 || index >= ShaderPipelineCount) return nullptr;
    return kPipelines[index];
}

// Works in three stages: drop what belongs to another device or vertex program, create the objects
// if missing, then set all three on the device. Needs a current device and a non-null pipeline.
bool bindPipeline(ShaderPipeline* pipeline) {
    IDirect3DDevice9* device = CurrentDevice();
    if (device == nullptr || pipeline == nullptr) return false;
    // What was bound on another device says nothing about this one.
    if (g_bound != nullptr && g_bound->owner != device) g_bound = nullptr;
    if (pipeline == g_bound) return true;
    // A pipeline never built has a null owner and passes through here too, with nothing to
    // release.
    if (pipeline->owner != device) pipeline->releaseObjects();

    // engine.srgb picks the vertex program; a different one means new objects.
    const DWORD* code = pipeline->getVertexShaderCode();
    if (pipeline->vertexShader != nullptr && pipeline->madeFrom != code) pipeline->releaseDeviceObjects();

    // The vertex shader stands for all three objects: any failure below releases the whole set, so
    // a non-null one means the declaration and pixel shader exist as well.
    if (pipeline->vertexShader == nullptr) {
        HRESULT hr = device->CreateVertexShader(code, &pipeline->vertexShader);
        if (FAILED(hr)) {
            D3D9_ReportError(hr, "IDirect3DDevice9::CreateVertexShader");
            pipeline->releaseObjects();
            return false;
        }
        // Recorded as soon as the first object exists; the failure paths below clear both again
        // through releaseObjects.
        pipeline->madeFrom = code;
        pipeline->owner = device;
        hr = device->CreateVertexDeclaration(pipeline->getVertexDeclaration(), &pipeline->declaration);
        if (FAILED(hr)) {
            D3D9_ReportError(hr, "IDirect3DDevice9::CreateVertexDeclaration");
            pipeline->releaseObjects();
            return false;
        }
        hr = device->CreatePixelShader(pipeline->getPixelShaderCode(), &pipeline->pixelShader);
        if (FAILED(hr)) {
            D3D9_ReportError(hr, "IDirect3DDevice9::CreatePixelShader");
            pipeline->releaseObjects();
            return false;
        }
    }

    // From here the device may hold a mix of two pipelines. With g_bound cleared first, a failure
    // in any of the three calls makes the next bind set everything again instead of taking the
    // shortcut.
    g_bound = nullptr;
    HRESULT hr = device->SetVertexDeclaration(pipeline->declaration);
    if (FAILED(hr)) {
        D3D9_ReportError(hr, "IDirect3DDevice9::SetVertexDeclaration");
        return false;
    }
    hr = device->SetVertexShader(pipeline->vertexShader);
    if (FAILED(hr)) {
        D3D9_ReportError(hr, "IDirect3DDevice9::SetVertexShader");
        return false;
    }
    hr = device->SetPixelShader(pipeline->pixelShader);
    if (FAILED(hr)) {
        D3D9_ReportError(hr, "IDirect3DDevice9::SetPixelShader");
        return false;
    }
    // Set only after all three calls succeeded.
    g_bound = pipeline;
    return true;
}

// Multiplies the two matrices on the CPU and uploads the product and the first matrix, four
// registers each. A failed upload is reported by setVertexConstants and does not stop the other.
void setTransformConstants(ShaderPipeline* pipeline, const Kv::DriverNG::Matrix4& localToCamera,
                           const Kv::DriverNG::Matrix4& cameraToScreen) {
    if (pipeline == nullptr) return;
    // Must start at zero, since the loop adds into it.
    Kv::DriverNG::Matrix4 localToScreen{};
    // Row-by-column product with localToCamera on the left. With a translation of 5 in
    // localToCamera.m[3][0], a scale of 2 in cameraToScreen.m[0][0] and identity elsewhere,
    // localToScreen.m[3][0] is 5 * 2 = 10.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            for (int k = 0; k < 4; ++k) localToScreen.m[r][c] += localToCamera.m[r][k] * cameraToScreen.m[k][c];
    pipeline->setVertexConstants(8, 4, &localToScreen.m[0][0]);
    pipeline->setVertexConstants(12, 4, &localToCamera.m[0][0]);
}

// Reads four floats from value; without a device it does nothing and reports nothing.
void setVertexConstant(UINT reg, const float* value) {
    IDirect3DDevice9* device = CurrentDevice();
    if (device == nullptr) return;
    const HRESULT hr = device->SetVertexShaderConstantF(reg, value, 1);
    if (FAILED(hr)) D3D9_ReportError(hr, "IDirect3DDevice9::SetVertexShaderConstantF");
}

void setPixelConstant(UINT reg, const float* value) {
    IDirect3DDevice9* device = CurrentDevice();
    if (device == nullptr) return;
    const HRESULT hr = device->SetPixelShaderConstantF(reg, value, 1);
    if (FAILED(hr)) D3D9_ReportError(hr, "IDirect3DDevice9::SetPixelShaderConstantF");
}

// An index outside 0..5 gives a null pipeline, which bindPipeline answers with false.
bool ShaderPipeline_Bind(std::int32_t index) { return bindPipeline(GetShaderPipeline(index)); }

// Each of these frees one pipeline's objects and unbinds it if bound; the static pipeline itself
// stays usable, and a later bind builds it again.
void WorldShader_Release() { g_world.releaseDeviceObjects(); }
void WorldAlphaShader_Release() { g_worldAlpha.releaseDeviceObjects(); }
void MeshShader_Release() { g_mesh.releaseDeviceObjects(); }
void MiscShader_Release() { g_misc.releaseDeviceObjects(); }
void WaterShader_Release() { g_water.releaseDeviceObjects(); }
void PPShader_Release() { g_postProcess.releaseDeviceObjects(); }

}  // namespace Kv::DirectX9
