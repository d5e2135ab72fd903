// Render and sampler state, geometry binding and indexed draws.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/d3d9/d3d9_local.h"

namespace platform::d3d9::detail {
namespace {

GLenum CompareFunc(DWORD value) {
    // Direct3D's comparison order matches OpenGL's from NEVER to ALWAYS.
    if (value < D3DCMP_NEVER || value > D3DCMP_ALWAYS) return GL_ALWAYS;
    return static_cast<GLenum>(GL_NEVER + (value - D3DCMP_NEVER));
}

GLenum BlendFactor(DWORD value) {
    switch (value) {
        case D3DBLEND_ZERO: return GL_ZERO;
        case D3DBLEND_ONE: return GL_ONE;
        case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
        case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
        case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
        case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
        case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
        case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
        case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
        case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
        case D3DBLEND_SRCALPHASAT: return GL_SRC_ALPHA_SATURATE;
        default: return GL_ONE;
    }
}

GLenum BlendOp(DWORD value) {
    switch (value) {
        case D3DBLENDOP_SUBTRACT: return GL_FUNC_SUBTRACT;
        case D3DBLENDOP_REVSUBTRACT: return GL_FUNC_REVERSE_SUBTRACT;
        case D3DBLENDOP_MIN: return GL_MIN;
        case D3DBLENDOP_MAX: return GL_MAX;
        default: return GL_FUNC_ADD;
    }
}

GLint AddressMode(DWORD value) {
    switch (value) {
        case D3DTADDRESS_MIRROR: return GL_MIRRORED_REPEAT;
        case D3DTADDRESS_CLAMP: return GL_CLAMP_TO_EDGE;
        case D3DTADDRESS_BORDER: return GL_CLAMP_TO_BORDER;
        case D3DTADDRESS_MIRRORONCE: return GL_CLAMP_TO_EDGE;
        default: return GL_REPEAT;
    }
}

GLint MinFilter(DWORD min, DWORD mip) {
    const bool linear = min == D3DTEXF_LINEAR || min == D3DTEXF_ANISOTROPIC;
    if (mip == D3DTEXF_POINT) return linear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
    if (mip == D3DTEXF_LINEAR || mip == D3DTEXF_ANISOTROPIC) return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
    return linear ? GL_LINEAR : GL_NEAREST;
}

struct AttributeFormat {
    GLint size;
    GLenum type;
    GLboolean normalized;
};

bool AttributeFormatOf(BYTE type, AttributeFormat& out) {
    switch (type) {
        case D3DDECLTYPE_FLOAT1: out = {1, GL_FLOAT, GL_FALSE}; return true;
        case D3DDECLTYPE_FLOAT2: out = {2, GL_FLOAT, GL_FALSE}; return true;
        case D3DDECLTYPE_FLOAT3: out = {3, GL_FLOAT, GL_FALSE}; return true;
        case D3DDECLTYPE_FLOAT4: out = {4, GL_FLOAT, GL_FALSE}; return true;
        case D3DDECLTYPE_D3DCOLOR: out = {GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE}; return true;  // B, G, R, A bytes
        case D3DDECLTYPE_UBYTE4: out = {4, GL_UNSIGNED_BYTE, GL_FALSE}; return true;
        case D3DDECLTYPE_SHORT2: out = {2, GL_SHORT, GL_FALSE}; return true;
        case D3DDECLTYPE_SHORT4: out = {4, GL_SHORT, GL_FALSE}; return true;
        case D3DDECLTYPE_UBYTE4N: out = {4, GL_UNSIGNED_BYTE, GL_TRUE}; return true;
        default: return false;
    }
}

}  // namespace

// The programs and their linking are in d3d9_programs.cpp.

int AttributeLocation(BYTE usage, BYTE usageIndex) {
    switch (usage) {
        case D3DDECLUSAGE_POSITION: return usageIndex == 0 ? 0 : -1;
        case D3DDECLUSAGE_BLENDWEIGHT: return usageIndex == 0 ? 1 : -1;
        case D3DDECLUSAGE_BLENDINDICES: return usageIndex == 0 ? 2 : -1;
        case D3DDECLUSAGE_NORMAL: return usageIndex == 0 ? 3 : -1;
        case D3DDECLUSAGE_COLOR: return usageIndex < 2 ? 4 + usageIndex : -1;
        case D3DDECLUSAGE_TEXCOORD: return usageIndex < 8 ? 6 + usageIndex : -1;
        case D3DDECLUSAGE_TANGENT: return usageIndex == 0 ? 14 : -1;
        case D3DDECLUSAGE_BINORMAL: return usageIndex == 0 ? 15 : -1;
        default: return -1;
    }
}

int Device::SamplerSlot(DWORD sampler) {
    if (sampler < 16) return static_cast<int>(sampler);
    if (sampler >= D3DVERTEXTEXTURESAMPLER0 && sampler < D3DVERTEXTEXTURESAMPLER0 + 4) {
        return 16 + static_cast<int>(sampler - D3DVERTEXTEXTURESAMPLER0);
    }
    return -1;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    // States with no OpenGL meaning here are kept, so that the caller's view stays whole.
    if (state < renderStates_.size()) renderStates_[state] = value;
    return D3D_OK;
}

HRESULT Device::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    const int slot = SamplerSlot(sampler);
    if (slot < 0 || type == 0 || type > D3DSAMP_DMAPOFFSET) return D3DERR_INVALIDCALL;
    samplerStates_[slot][type] = value;
    return D3D_OK;
}

HRESULT Device::SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) {
    const int slot = SamplerSlot(sampler);
    if (slot < 0) return D3DERR_INVALIDCALL;
    if (texture != nullptr && StoreOf(texture) == nullptr) return D3DERR_INVALIDCALL;
    textures_[slot] = texture;
    return D3D_OK;
}

HRESULT Device::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
    if (declaration != nullptr && dynamic_cast<VertexDeclaration*>(declaration) == nullptr) return D3DERR_INVALIDCALL;
    declaration_ = declaration;
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
    if (stream >= 4) return D3DERR_INVALIDCALL;
    if (buffer != nullptr && dynamic_cast<VertexBuffer*>(buffer) == nullptr) return D3DERR_INVALIDCALL;
    streams_[stream] = buffer;
    streamOffsets_[stream] = offset;
    streamStrides_[stream] = stride;
    return D3D_OK;
}

HRESULT Device::SetIndices(IDirect3DIndexBuffer9* buffer) {
    if (buffer != nullptr && dynamic_cast<IndexBuffer*>(buffer) == nullptr) return D3DERR_INVALIDCALL;
    indices_ = buffer;
    return D3D_OK;
}

HRESULT Device::SetVertexShader(IDirect3DVertexShader9* shader) {
    if (shader != nullptr && dynamic_cast<VertexShader*>(shader) == nullptr) return D3DERR_INVALIDCALL;
    vertexShader_ = shader;
    return D3D_OK;
}

HRESULT Device::SetPixelShader(IDirect3DPixelShader9* shader) {
    if (shader != nullptr && dynamic_cast<PixelShader*>(shader) == nullptr) return D3DERR_INVALIDCALL;
    pixelShader_ = shader;
    return D3D_OK;
}

HRESULT Device::SetVertexShaderConstantF(UINT startRegister, const float* data, UINT vector4Count) {
    if (data == nullptr || startRegister > kVertexConstants || vector4Count > kVertexConstants - startRegister) {
        return D3DERR_INVALIDCALL;
    }
    std::memcpy(vertexConstants_.data() + startRegister * 4, data, vector4Count * 4 * sizeof(float));
    return D3D_OK;
}

HRESULT Device::SetPixelShaderConstantF(UINT startRegister, const float* data, UINT vector4Count) {
    if (data == nullptr || startRegister > kPixelConstants || vector4Count > kPixelConstants - startRegister) {
        return D3DERR_INVALIDCALL;
    }
    std::memcpy(pixelConstants_.data() + startRegister * 4, data, vector4Count * 4 * sizeof(float));
    return D3D_OK;
}

GLuint Device::ProgramFor(DWORD vertexId, DWORD pixelId) {
    const auto key = std::make_pair(vertexId, pixelId);
    auto found = programs_.find(key);
    if (found != programs_.end()) return found->second;
    const GLuint program = LinkProgram(VertexProgramSource(vertexId), PixelProgramSource(pixelId));
    programs_[key] = program;  // a failed link is remembered too, and not retried every draw
    return program;
}

void Device::ApplyDrawState() {
    const auto& rs = renderStates_;
    gl.Viewport(static_cast<GLint>(viewport_.X), static_cast<GLint>(viewport_.Y), static_cast<GLsizei>(viewport_.Width),
                static_cast<GLsizei>(viewport_.Height));
    gl.DepthRange(viewport_.MinZ, viewport_.MaxZ);
    gl.Disable(GL_SCISSOR_TEST);
    if (rs[D3DRS_ZENABLE] != FALSE && depthSurface_ != nullptr) {
        gl.Enable(GL_DEPTH_TEST);
        gl.DepthFunc(CompareFunc(rs[D3DRS_ZFUNC]));
    } else {
        gl.Disable(GL_DEPTH_TEST);
    }
    gl.DepthMask(rs[D3DRS_ZWRITEENABLE] != FALSE ? GL_TRUE : GL_FALSE);
    // Rows run top-down, so a triangle clockwise on screen is counter-clockwise to OpenGL.
    gl.FrontFace(GL_CCW);
    if (rs[D3DRS_CULLMODE] == D3DCULL_NONE) {
        gl.Disable(GL_CULL_FACE);
    } else {
        gl.Enable(GL_CULL_FACE);
        gl.CullFace(rs[D3DRS_CULLMODE] == D3DCULL_CW ? GL_FRONT : GL_BACK);
    }
    gl.PolygonMode(GL_FRONT_AND_BACK, rs[D3DRS_FILLMODE] == D3DFILL_POINT      ? GL_POINT
                                      : rs[D3DRS_FILLMODE] == D3DFILL_WIREFRAME ? GL_LINE
                                                                                : GL_FILL);
    if (rs[D3DRS_ALPHABLENDENABLE] != FALSE) {
        gl.Enable(GL_BLEND);
        const bool separate = rs[D3DRS_SEPARATEALPHABLENDENABLE] != FALSE;
        gl.BlendFuncSeparate(BlendFactor(rs[D3DRS_SRCBLEND]), BlendFactor(rs[D3DRS_DESTBLEND]),
                             BlendFactor(separate ? rs[D3DRS_SRCBLENDALPHA] : rs[D3DRS_SRCBLEND]),
                             BlendFactor(separate ? rs[D3DRS_DESTBLENDALPHA] : rs[D3DRS_DESTBLEND]));
        gl.BlendEquationSeparate(BlendOp(rs[D3DRS_BLENDOP]), BlendOp(separate ? rs[D3DRS_BLENDOPALPHA] : rs[D3DRS_BLENDOP]));
    } else {
        gl.Disable(GL_BLEND);
    }
    const DWORD mask = rs[D3DRS_COLORWRITEENABLE];
    gl.ColorMask((mask & 1) ? GL_TRUE : GL_FALSE, (mask & 2) ? GL_TRUE : GL_FALSE, (mask & 4) ? GL_TRUE : GL_FALSE,
                 (mask & 8) ? GL_TRUE : GL_FALSE);
    gl.Disable(GL_STENCIL_TEST);  // the engine never enables stencil

    for (int slot = 0; slot < kSamplers; ++slot) {
        gl.ActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + slot));
        gl.BindTexture(GL_TEXTURE_2D, 0);
        gl.BindTexture(GL_TEXTURE_CUBE_MAP, 0);
        gl.BindTexture(GL_TEXTURE_3D, 0);
        TextureStore* store = textures_[slot] != nullptr ? StoreOf(textures_[slot]) : nullptr;
        const GLuint sampler = samplers_[slot];
        gl.BindSampler(static_cast<GLuint>(slot), sampler);
        if (store == nullptr) {
            // The programs read an empty stage as white, but llvmpipe still runs their
            // lookup of it; left anisotropic, that lookup over a face seen edge-on costs
            // seconds a triangle. Its result is unused, so it gets the cheapest filter.
            gl.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            if (maxAnisotropy_ > 1.0f) gl.SamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY, 1.0f);
            continue;
        }
        gl.BindTexture(store->target(), store->texture());
        const auto& ss = samplerStates_[slot];
        gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_S, AddressMode(ss[D3DSAMP_ADDRESSU]));
        gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_T, AddressMode(ss[D3DSAMP_ADDRESSV]));
        gl.SamplerParameteri(sampler, GL_TEXTURE_WRAP_R, AddressMode(ss[D3DSAMP_ADDRESSW]));
        gl.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER,
                             ss[D3DSAMP_MAGFILTER] == D3DTEXF_POINT || ss[D3DSAMP_MAGFILTER] == D3DTEXF_NONE ? GL_NEAREST
                                                                                                             : GL_LINEAR);
        gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, MinFilter(ss[D3DSAMP_MINFILTER], ss[D3DSAMP_MIPFILTER]));
        if (maxAnisotropy_ > 1.0f) {
            const bool anisotropic =
                ss[D3DSAMP_MINFILTER] == D3DTEXF_ANISOTROPIC || ss[D3DSAMP_MAGFILTER] == D3DTEXF_ANISOTROPIC;
            const float amount = anisotropic ? std::clamp(static_cast<float>(ss[D3DSAMP_MAXANISOTROPY]), 1.0f, maxAnisotropy_) : 1.0f;
            gl.SamplerParameterf(sampler, GL_TEXTURE_MAX_ANISOTROPY, amount);
        }
    }
    gl.ActiveTexture(GL_TEXTURE0);
}

bool Device::ReadSamplerFiltering(DWORD sampler, float& anisotropy, bool& nearest) {
    if (sampler >= 16) return false;
    MakeCurrent();
    GLint minFilter = 0, magFilter = 0;
    gl.GetSamplerParameteriv(samplers_[sampler], GL_TEXTURE_MIN_FILTER, &minFilter);
    gl.GetSamplerParameteriv(samplers_[sampler], GL_TEXTURE_MAG_FILTER, &magFilter);
    anisotropy = 1.0f;
    if (maxAnisotropy_ > 1.0f) gl.GetSamplerParameterfv(samplers_[sampler], GL_TEXTURE_MAX_ANISOTROPY, &anisotropy);
    nearest = minFilter == GL_NEAREST && magFilter == GL_NEAREST;
    return true;
}

HRESULT Device::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT, UINT numVertices,
                                     UINT startIndex, UINT primitiveCount) {
    GLenum mode = GL_TRIANGLES;
    UINT count = 0;
    switch (type) {
        case D3DPT_TRIANGLELIST: mode = GL_TRIANGLES; count = primitiveCount * 3; break;
        case D3DPT_TRIANGLESTRIP: mode = GL_TRIANGLE_STRIP; count = primitiveCount + 2; break;
        case D3DPT_TRIANGLEFAN: mode = GL_TRIANGLE_FAN; count = primitiveCount + 2; break;
        case D3DPT_LINELIST: mode = GL_LINES; count = primitiveCount * 2; break;
        case D3DPT_LINESTRIP: mode = GL_LINE_STRIP; count = primitiveCount + 1; break;
        default: return D3DERR_INVALIDCALL;
    }
    if (primitiveCount == 0 || numVertices == 0 || baseVertexIndex < 0) return D3DERR_INVALIDCALL;
    auto* ib = static_cast<IndexBuffer*>(indices_);
    auto* decl = static_cast<VertexDeclaration*>(declaration_);
    if (ib == nullptr || decl == nullptr || targets_[0] == nullptr) return D3DERR_INVALIDCALL;
    const UINT indexSize = ib->format == D3DFMT_INDEX32 ? 4 : 2;
    if (static_cast<std::uint64_t>(startIndex) + count > ib->store.length() / indexSize) return D3DERR_INVALIDCALL;

    const DWORD vsId = vertexShader_ != nullptr ? static_cast<VertexShader*>(vertexShader_)->id
                                                : static_cast<DWORD>(ShaderProgram::ScreenVertex);
    const DWORD psId = pixelShader_ != nullptr ? static_cast<PixelShader*>(pixelShader_)->id
                                               : static_cast<DWORD>(ShaderProgram::ModulatePixel);
    BindTargets();
    if (gl.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return D3DERR_INVALIDCALL;
    const GLuint program = ProgramFor(vsId, psId);
    if (program == 0) return D3DERR_DRIVERINTERNALERROR;

    gl.BindVertexArray(vao_);
    for (GLuint location = 0; location < 16; ++location) gl.DisableVertexAttribArray(location);
    // What a declaration leaves out reads as Direct3D's defaults: white colour, w = 1.
    gl.VertexAttrib4f(0, 0.0f, 0.0f, 0.0f, 1.0f);
    gl.VertexAttrib4f(4, 1.0f, 1.0f, 1.0f, 1.0f);
    gl.VertexAttrib4f(5, 0.0f, 0.0f, 0.0f, 0.0f);
    gl.VertexAttrib4f(6, 0.0f, 0.0f, 0.0f, 1.0f);
    for (const D3DVERTEXELEMENT9& e : decl->elements) {
        auto* vb = static_cast<VertexBuffer*>(streams_[e.Stream]);
        AttributeFormat format{};
        const int location = AttributeLocation(e.Usage, e.UsageIndex);
        if (vb == nullptr) {
            if (e.Stream == 0) return D3DERR_INVALIDCALL;
            continue;
        }
        if (location < 0 || !AttributeFormatOf(e.Type, format)) continue;
        const std::uint64_t start = streamOffsets_[e.Stream] + e.Offset;
        gl.BindBuffer(GL_ARRAY_BUFFER, vb->store.name());
        gl.EnableVertexAttribArray(static_cast<GLuint>(location));
        gl.VertexAttribPointer(static_cast<GLuint>(location), format.size, format.type, format.normalized,
                               static_cast<GLsizei>(streamStrides_[e.Stream]),
                               reinterpret_cast<const void*>(static_cast<std::uintptr_t>(start)));
    }
    gl.BindBuffer(GL_ARRAY_BUFFER, 0);
    gl.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, ib->store.name());

    gl.UseProgram(program);
    gl.Uniform4fv(gl.GetUniformLocation(program, "vc"), kVertexConstants, vertexConstants_.data());
    gl.Uniform4fv(gl.GetUniformLocation(program, "pc"), kPixelConstants, pixelConstants_.data());
    gl.Uniform2f(gl.GetUniformLocation(program, "kv_halfPixel"), 1.0f / static_cast<float>(viewport_.Width),
                 1.0f / static_cast<float>(viewport_.Height));
    TextureStore* tex0 = textures_[0] != nullptr ? StoreOf(textures_[0]) : nullptr;
    gl.Uniform1i(gl.GetUniformLocation(program, "kv_s0"), 0);
    gl.Uniform1i(gl.GetUniformLocation(program, "kv_hasTex0"), tex0 != nullptr && tex0->target() == GL_TEXTURE_2D);
    gl.Uniform1i(gl.GetUniformLocation(program, "kv_srgbTex0"), samplerStates_[0][D3DSAMP_SRGBTEXTURE] != 0);
    TextureStore* tex1 = textures_[1] != nullptr ? StoreOf(textures_[1]) : nullptr;
    gl.Uniform1i(gl.GetUniformLocation(program, "kv_missingTex1"), tex1 == nullptr || tex1->target() != GL_TEXTURE_2D);
    gl.Uniform1i(gl.GetUniformLocation(program, "kv_srgbTex1"), samplerStates_[1][D3DSAMP_SRGBTEXTURE] != 0);
    gl.Uniform1i(gl.GetUniformLocation(program, "kv_fogEnable"), renderStates_[D3DRS_FOGENABLE] != FALSE);
    const DWORD fog = renderStates_[D3DRS_FOGCOLOR];
    const float fogColour[4] = {static_cast<float>((fog >> 16) & 0xFF) / 255.0f,
                                static_cast<float>((fog >> 8) & 0xFF) / 255.0f, static_cast<float>(fog & 0xFF) / 255.0f,
                                static_cast<float>((fog >> 24) & 0xFF) / 255.0f};
    gl.Uniform4fv(gl.GetUniformLocation(program, "kv_fogColor"), 1, fogColour);
    gl.Uniform1i(gl.GetUniformLocation(program, "kv_srgbWrite"), renderStates_[D3DRS_SRGBWRITEENABLE] != 0);
    gl.Uniform1i(gl.GetUniformLocation(program, "kv_alphaFunc"),
                 renderStates_[D3DRS_ALPHATESTENABLE] != FALSE ? static_cast<GLint>(renderStates_[D3DRS_ALPHAFUNC]) : 8);
    gl.Uniform1f(gl.GetUniformLocation(program, "kv_alphaRef"), static_cast<float>(renderStates_[D3DRS_ALPHAREF] & 0xFF));
    ApplyDrawState();

    gl.DrawElementsBaseVertex(mode, static_cast<GLsizei>(count), indexSize == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                              reinterpret_cast<const void*>(static_cast<std::uintptr_t>(startIndex) * indexSize),
                              baseVertexIndex);
    return D3D_OK;
}

}  // namespace platform::d3d9::detail
