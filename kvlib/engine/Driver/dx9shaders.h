// The shader pipelines: one vertex declaration, vertex shader and pixel shader each,
// made from the built-in programs on first bind and again whenever the vertex program
// for the current engine.srgb differs from the one they were made from. Six static
// pipelines exist; a render pass names one by index. Main thread only.
#pragma once

#include <cstdint>

#include "engine/Driver/driverng.h"
#include "engine/Driver/dx9system.h"
#include "platform/d3d9/d3d9.h"

namespace Kv::DirectX9 {

class ShaderPipeline : public GpuResource {
public:
    ShaderPipeline() = default;
    // Unbinds this pipeline when it is bound, then releases its three objects.
    void releaseDeviceObjects() override;
    ~ShaderPipeline() override;

    virtual const DWORD* getVertexShaderCode() const = 0;
    virtual const DWORD* getPixelShaderCode() const = 0;
    // Ends with D3DDECL_END().
    virtual const D3DVERTEXELEMENT9* getVertexDeclaration() const = 0;

    // Several float registers at once; a failure is reported and its code returned.
    virtual HRESULT setVertexConstants(UINT firstRegister, UINT registerCount, const float* values);
    virtual HRESULT setPixelConstants(UINT firstRegister, UINT registerCount, const float* values);

    IDirect3DVertexDeclaration9* getDeclaration() const { return declaration; }
    IDirect3DVertexShader9* getVertexShader() const { return vertexShader; }
    IDirect3DPixelShader9* getPixelShader() const { return pixelShader; }

    // The pipeline bound on the device, or null.
    static ShaderPipeline* bound();

private:
    friend bool bindPipeline(ShaderPipeline* pipeline);
    void releaseObjects();

    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    const DWORD* madeFrom = nullptr;  // vertex code the shaders were made from
    IDirect3DDevice9* owner = nullptr;  // the device the three objects belong to
};

class WorldShader : public ShaderPipeline {
public:
    const DWORD* getVertexShaderCode() const override;
    const DWORD* getPixelShaderCode() const override;
    const D3DVERTEXELEMENT9* getVertexDeclaration() const override;
};

// The world programs with the modulate pixel program.
class WorldAlphaShader : public WorldShader {
public:
    const DWORD* getPixelShaderCode() const override;
};

class MeshShader : public ShaderPipeline {
public:
    const DWORD* getVertexShaderCode() const override;
    const DWORD* getPixelShaderCode() const override;
    const D3DVERTEXELEMENT9* getVertexDeclaration() const override;
};

class MiscShader : public ShaderPipeline {
public:
    const DWORD* getVertexShaderCode() const override;
    const DWORD* getPixelShaderCode() const override;
    const D3DVERTEXELEMENT9* getVertexDeclaration() const override;
};

class WaterShader : public ShaderPipeline {
public:
    const DWORD* getVertexShaderCode() const override;
    const DWORD* getPixelShaderCode() const override;
    const D3DVERTEXELEMENT9* getVertexDeclaration() const override;
};

class PPShader : public ShaderPipeline {
public:
    const DWORD* getVertexShaderCode() const override;
    const DWORD* getPixelShaderCode() const override;
    const D3DVERTEXELEMENT9* getVertexDeclaration() const override;
};

constexpr std::int32_t ShaderPipelineCount = 6;

// The static pipeline of a pass's pipeline index (0..5), or null for another index.
ShaderPipeline* GetShaderPipeline(std::int32_t index);

// Makes the pipeline's objects when needed and sets them on the device; false when
// there is no device or it could not be built or set (the previous one stays bound).
bool bindPipeline(ShaderPipeline* pipeline);

// c8..c11 = local-to-camera × camera-to-screen, c12..c15 = local-to-camera (row major).
void setTransformConstants(ShaderPipeline* pipeline, const Kv::DriverNG::Matrix4& localToCamera,
                           const Kv::DriverNG::Matrix4& cameraToScreen);

// One register each; a failure is reported and the caller goes on.
void setVertexConstant(UINT reg, const float* value);
void setPixelConstant(UINT reg, const float* value);

// Binds the pipeline of a pass's pipeline index (0..5).
bool ShaderPipeline_Bind(std::int32_t index);

// Device objects of the shader pipelines, released in this order at shutdown.
void WorldShader_Release();
void WorldAlphaShader_Release();
void MeshShader_Release();
void MiscShader_Release();
void WaterShader_Release();
void PPShader_Release();

}  // namespace Kv::DirectX9
