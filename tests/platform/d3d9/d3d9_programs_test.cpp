// The built-in programs on the real OpenGL path, headless: every pair links, and drawn
// pixels follow the programs' formulas.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "tests/support/windowedparams.h"

namespace {

using platform::d3d9::MakeShaderCode;
using platform::d3d9::ShaderProgram;
namespace hooks = platform::d3d9::testing;

// Centre reads pixel (16, 16) of this 32 x 32 target. DrawQuad covers the whole target, so that
// pixel lies inside the quad unless a vertex program moves it.
constexpr UINT kWidth = 32;
constexpr UINT kHeight = 32;

// The mesh layout carries every attribute any program reads.
struct MeshVertex {
    float x, y, z;
    // The mesh test puts the bone's palette index in the first byte and the unlit flag in the
    // second.
    std::uint8_t blend[4];
    float nx, ny, nz;
    std::uint32_t color;
    float u, v;
    float u1, v1;
};
// The sizes add up as 12 + 4 + 12 + 4 + 8 + 8 = 48 with no padding, which the offsets 0, 12, 16,
// 28, 32 and 40 in kMeshDecl rely on. A field that is added, moved or resized needs the same
// change there.
static_assert(sizeof(MeshVertex) == 48);

const D3DVERTEXELEMENT9 kMeshDecl[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_UBYTE4, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_BLENDINDICES, 0},
    {0, 16, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 28, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 32, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 40, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
    D3DDECL_END(),
};

// The link test walks this list and kPixelPrograms, so a program added to ShaderProgram is left
// out of it until it is listed here too.
const ShaderProgram kVertexPrograms[] = {
    ShaderProgram::WorldVertexSrgb, ShaderProgram::WorldVertexLinear, ShaderProgram::MiscVertexSrgb,
    ShaderProgram::MiscVertexLinear, ShaderProgram::MeshVertexSrgb, ShaderProgram::MeshVertexLinear,
    ShaderProgram::WaterVertexSrgb, ShaderProgram::WaterVertexLinear, ShaderProgram::ScreenVertex,
};
const ShaderProgram kPixelPrograms[] = {ShaderProgram::WorldPixel, ShaderProgram::ModulatePixel,
                                        ShaderProgram::WaterPixel, ShaderProgram::PostProcessPixel};

// Channels run from 0 to 1, the scale of the formulas in the tests, where byte 0x80 is 128 / 255,
// about 0.502.
struct Rgba {
    float r, g, b, a;
};

// Each test gets a fresh device, so render states, constants and textures set by one test don't
// reach the next. A typical test sets constants and textures, calls Use, then DrawQuad, then
// Centre, and compares the pixel with a value worked out on the CPU.
class D3d9Programs : public ::testing::Test {
protected:
    void SetUp() override {
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d_, nullptr);
        D3DPRESENT_PARAMETERS pp = testfiles::WindowedParams(kWidth, kHeight, D3DFMT_UNKNOWN, false);
        ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev_), D3D_OK);
        ASSERT_EQ(dev_->CreateVertexDeclaration(kMeshDecl, &decl_), D3D_OK);
        ASSERT_EQ(dev_->SetVertexDeclaration(decl_), D3D_OK);
        // With culling off the quad's winding doesn't matter, and with depth testing off DrawQuad
        // can clear just the colour target between draws.
        dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev_->SetRenderState(D3DRS_ZENABLE, FALSE);
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        // Identity matrices at c8..c11 and c12..c15 let the quad's corners, given in clip
        // coordinates, land on the edges of the target.
        ASSERT_EQ(dev_->SetVertexShaderConstantF(8, identity, 4), D3D_OK);
        ASSERT_EQ(dev_->SetVertexShaderConstantF(12, identity, 4), D3D_OK);
    }

    void TearDown() override {
        if (dev_ != nullptr) {
            // The textures are taken off both samplers the tests use before their references are
            // dropped.
            dev_->SetTexture(0, nullptr);
            dev_->SetTexture(1, nullptr);
        }
        for (IDirect3DBaseTexture9* t : textures_) t->Release();
        if (vs_ != nullptr) vs_->Release();
        if (ps_ != nullptr) ps_->Release();
        if (decl_ != nullptr) decl_->Release();
        if (dev_ != nullptr) {
            // The count reaches zero only when nothing made from the device still holds it, so a
            // resource leaked by a test shows up as a failure here. That is why the device goes
            // after the textures, shaders and declaration.
            EXPECT_EQ(dev_->Release(), 0u);
        }
        if (d3d_ != nullptr) d3d_->Release();
    }

    // Makes a new pair of shaders and sets it in place of the fixture's former pair. Constants
    // aren't touched, so a test may set them before or after this call.
    void Use(ShaderProgram vertex, ShaderProgram pixel) {
        if (vs_ != nullptr) vs_->Release();
        if (ps_ != nullptr) ps_->Release();
        // Cleared before the creates below: if one fails, its ASSERT leaves the method early, and
        // TearDown must not release the old pointers a second time.
        vs_ = nullptr;
        ps_ = nullptr;
        const auto vc = MakeShaderCode(vertex);
        const auto pc = MakeShaderCode(pixel);
        ASSERT_EQ(dev_->CreateVertexShader(vc.words, &vs_), D3D_OK);
        ASSERT_EQ(dev_->CreatePixelShader(pc.words, &ps_), D3D_OK);
        ASSERT_EQ(dev_->SetVertexShader(vs_), D3D_OK);
        ASSERT_EQ(dev_->SetPixelShader(ps_), D3D_OK);
    }

    // Writes one four-float register, so VertexConstant(3, ...) is c3. A matrix takes four
    // registers in a row and is set with the device call directly.
    void VertexConstant(UINT reg, float x, float y, float z, float w) {
        const float v[4] = {x, y, z, w};
        ASSERT_EQ(dev_->SetVertexShaderConstantF(reg, v, 1), D3D_OK);
    }
    void PixelConstant(UINT reg, float x, float y, float z, float w) {
        const float v[4] = {x, y, z, w};
        ASSERT_EQ(dev_->SetPixelShaderConstantF(reg, v, 1), D3D_OK);
    }

    // A 1×1 texture of one A8R8G8B8 texel on a sampler.
    void Texel(DWORD sampler, std::uint32_t argb) {
        IDirect3DTexture9* tex = nullptr;
        // With a single texel, the quad's texture coordinates and the filter have no influence on
        // the sampled colour.
        ASSERT_EQ(dev_->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
        // On a little-endian machine the 0xAARRGGBB value lies in memory as blue, green, red,
        // alpha, the byte order of A8R8G8B8.
        std::memcpy(lr.pBits, &argb, 4);
        ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
        ASSERT_EQ(dev_->SetTexture(sampler, tex), D3D_OK);
        // The fixture keeps the reference from CreateTexture; it is dropped in TearDown, or
        // earlier by a test that also clears the list.
        textures_.push_back(tex);
    }

    // A full-screen quad whose vertices all look like this one (position aside).
    HRESULT DrawQuad(MeshVertex like) {
        // Clockwise from the top left. The copies differ just in x and y, so colour, normal and
        // texture coordinates are constant across the quad, and it doesn't matter which of the two
        // triangles covers the pixel read.
        const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
        MeshVertex v[4];
        for (int i = 0; i < 4; ++i) {
            v[i] = like;
            v[i].x = corners[i][0];
            v[i].y = corners[i][1];
        }
        IDirect3DVertexBuffer9* vb = nullptr;
        IDirect3DIndexBuffer9* ib = nullptr;
        EXPECT_EQ(dev_->CreateVertexBuffer(sizeof v, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
        EXPECT_EQ(dev_->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
        void* data = nullptr;
        vb->Lock(0, 0, &data, 0);
        std::memcpy(data, v, sizeof v);
        vb->Unlock();
        const std::uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
        ib->Lock(0, 0, &data, 0);
        std::memcpy(data, idx, sizeof idx);
        ib->Unlock();
        dev_->SetStreamSource(0, vb, 0, sizeof(MeshVertex));
        dev_->SetIndices(ib);
        // The target starts as black with zero alpha, so a quad that is collapsed or moved away
        // reads as black in Centre. The mesh test depends on this.
        dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0);
        const HRESULT hr = dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
        // The buffers live for this one draw; they are unbound first so that the device no longer
        // refers to them when they are released.
        dev_->SetIndices(nullptr);
        dev_->SetStreamSource(0, nullptr, 0, 0);
        ib->Release();
        vb->Release();
        // The result is the draw call's alone; failed buffer creation is recorded by the EXPECTs
        // above.
        return hr;
    }

    Rgba Centre() {
        // The read-back hook returns the frame last presented, not the one being drawn, so the
        // Present has to come first. Call this once after each draw.
        EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        std::vector<std::uint32_t> out;
        EXPECT_TRUE(hooks::ReadBackBufferPixels(dev_, kWidth / 2, kHeight / 2, 1, 1, out));
        const std::uint32_t p = out.empty() ? 0 : out[0];
        // Unpacks ARGB: 0xFF804020 becomes r 0.502, g 0.251, b 0.125, a 1.
        return {((p >> 16) & 0xFF) / 255.0f, ((p >> 8) & 0xFF) / 255.0f, (p & 0xFF) / 255.0f, (p >> 24) / 255.0f};
    }

    static MeshVertex Plain(std::uint32_t color) {
        // Zeroing leaves the normal and the blend bytes at 0; tests that need them fill them in
        // afterwards.
        MeshVertex v{};
        v.z = 0.5f;
        v.color = color;
        v.u = v.v = v.u1 = v.v1 = 0.5f;
        return v;
    }

    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* dev_ = nullptr;
    IDirect3DVertexDeclaration9* decl_ = nullptr;
    IDirect3DVertexShader9* vs_ = nullptr;
    IDirect3DPixelShader9* ps_ = nullptr;
    std::vector<IDirect3DBaseTexture9*> textures_;
};

void ExpectColour(const Rgba& got, const Rgba& want, const std::string& what, bool alpha = false) {
    // Two and a half 8-bit steps: where the wanted value falls exactly on a level, a channel two
    // levels off passes and one three levels off fails. The slack takes up rounding in the shader
    // and in the target.
    constexpr float tolerance = 2.5f / 255.0f;
    EXPECT_NEAR(got.r, want.r, tolerance) << what;
    EXPECT_NEAR(got.g, want.g, tolerance) << what;
    EXPECT_NEAR(got.b, want.b, tolerance) << what;
    // Without the flag, the alpha given in want has no effect.
    if (alpha) {
        EXPECT_NEAR(got.a, want.a, tolerance) << what;
    }
}

// Nine vertex programs by four pixel programs make 36 pairs. The draw's return value is what is
// checked; the pixels are left to the other tests.
TEST_F(D3d9Programs, EveryVertexProgramLinksWithEveryPixelProgram) {
    for (ShaderProgram vertex : kVertexPrograms) {
        for (ShaderProgram pixel : kPixelPrograms) {
            Use(vertex, pixel);
            EXPECT_EQ(DrawQuad(Plain(0xFFFFFFFFu)), D3D_OK)
                << "vertex " << static_cast<int>(vertex) << " pixel " << static_cast<int>(pixel);
        }
    }
}

TEST_F(D3d9Programs, WorldIsTextureTimesColourTimesDoubledLightmap) {
    Texel(0, 0xFF80C0FFu);  // albedo
    Texel(1, 0xFF406080u);  // lightmap, doubled by the program
    // The scale in c4.x of 0.5 cancels the doubling of the lightmap, which keeps the products well
    // below saturation.
    PixelConstant(4, 0.5f, 0, 0, 0);
    const float a[3] = {0x80 / 255.f, 0xC0 / 255.f, 1.f}, l[3] = {0x40 / 255.f, 0x60 / 255.f, 0x80 / 255.f};
    const float c[3] = {1.f, 0x80 / 255.f, 0xFF / 255.f};
    // Green, linear: 0.753 * 0.502 * 2 * 0.376 * 0.5 is about 0.142. In the sRGB case the colour
    // 0.502 is squared and green falls to about 0.071. Red and blue of the vertex colour are 1, so
    // green alone tells the two variants apart.
    auto want = [&](int i, float colour) { return std::min(a[i] * colour * 2 * l[i] * 0.5f, 1.0f); };
    Use(ShaderProgram::WorldVertexLinear, ShaderProgram::WorldPixel);
    ASSERT_EQ(DrawQuad(Plain(0xFFFF80FFu)), D3D_OK);
    ExpectColour(Centre(), {want(0, c[0]), want(1, c[1]), want(2, c[2]), 1}, "linear");
    // The sRGB variant squares the vertex colour.
    Use(ShaderProgram::WorldVertexSrgb, ShaderProgram::WorldPixel);
    ASSERT_EQ(DrawQuad(Plain(0xFFFF80FFu)), D3D_OK);
    ExpectColour(Centre(), {want(0, c[0] * c[0]), want(1, c[1] * c[1]), want(2, c[2] * c[2]), 1}, "srgb");
}

TEST_F(D3d9Programs, ModulateMultipliesBothTexturesColourAndScale) {
    Texel(0, 0xFFFF8040u);
    Texel(1, 0xFF80FF80u);
    // Stage 1 isn't doubled here as it is in WorldPixel: red is 1 * 0.502 * 0.502 * 1.5, about
    // 0.378.
    PixelConstant(4, 1.5f, 0, 0, 0);
    Use(ShaderProgram::MiscVertexLinear, ShaderProgram::ModulatePixel);
    ASSERT_EQ(DrawQuad(Plain(0xFF808080u)), D3D_OK);
    const float half = 0x80 / 255.f;
    ExpectColour(Centre(), {std::min(half * 1.f * half * 1.5f, 1.f), std::min(1.f * half * half * 1.5f, 1.f),
                            std::min(half * (0x40 / 255.f) * half * 1.5f, 1.f), 1},
                 "modulate");
}

TEST_F(D3d9Programs, MiscSrgbSquaresColourAndEasesAlpha) {
    Texel(1, 0xFFFFFFFFu);  // stage 0 has no texture: it reads as white
    PixelConstant(4, 1, 0, 0, 0);
    // Alpha reaches the target through blending with a black background.
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // The blend gives source * alpha + target * 0. The source is white, and 1 squared is still 1,
    // so the grey that is read is the vertex program's alpha.
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    Use(ShaderProgram::MiscVertexSrgb, ShaderProgram::ModulatePixel);
    ASSERT_EQ(DrawQuad(Plain(0x80FFFFFFu)), D3D_OK);
    // For alpha 0x80, a is 0.502 and eased is 1 - 0.498 * 0.498, about 0.752, far enough from the
    // linear variant's 0.502 to tell them apart.
    const float a = 0x80 / 255.f, eased = 1 - (1 - a) * (1 - a);
    ExpectColour(Centre(), {eased, eased, eased, 1}, "srgb alpha");
    Use(ShaderProgram::MiscVertexLinear, ShaderProgram::ModulatePixel);
    ASSERT_EQ(DrawQuad(Plain(0x80FFFFFFu)), D3D_OK);
    ExpectColour(Centre(), {a, a, a, 1}, "linear alpha");
}

TEST_F(D3d9Programs, PostProcessToneMapsThenRaisesToThePower) {
    struct Case {
        std::uint32_t texel;
        float gamma, hdr;
    };
    // With hdr 0 the divisor is 1, so the first case passes the texel through unchanged and the
    // second tests the power by itself; the third combines both steps.
    const Case cases[] = {{0xFF808080u, 1.0f, 0.0f}, {0xFF804020u, 1.0f / 2.2f, 0.0f}, {0xFFC08040u, 0.8f, 1.5f}};
    Use(ShaderProgram::ScreenVertex, ShaderProgram::PostProcessPixel);
    for (const Case& c : cases) {
        dev_->SetTexture(0, nullptr);
        for (IDirect3DBaseTexture9* t : textures_) t->Release();
        // Emptied after the releases so that TearDown doesn't release these textures again.
        textures_.clear();
        Texel(0, c.texel);
        PixelConstant(4, c.gamma, c.hdr, 0, 0);
        ASSERT_EQ(DrawQuad(Plain(0xFFFFFFFFu)), D3D_OK);
        float rgb[3] = {((c.texel >> 16) & 0xFF) / 255.f, ((c.texel >> 8) & 0xFF) / 255.f, (c.texel & 0xFF) / 255.f};
        // Taken before the loop below overwrites rgb, so the three channels share one divisor. For
        // 0xC08040 with hdr 1.5, lum is about 0.537 and the divisor about 1.806; red becomes 0.753
        // / 1.806 = 0.417, and to the power 0.8 about 0.497.
        const float lum = rgb[0] * 0.2126f + rgb[1] * 0.7152f + rgb[2] * 0.0722f;
        for (float& v : rgb) v = std::pow(v / (1 + lum * c.hdr), c.gamma);
        char what[64];
        std::snprintf(what, sizeof what, "texel %08X gamma %.3f hdr %.1f", c.texel, c.gamma, c.hdr);
        ExpectColour(Centre(), {rgb[0], rgb[1], rgb[2], 1}, what);
    }
}

TEST_F(D3d9Programs, MeshLightsWithTheSelectedBoneAndSun) {
    // White on stage 1, nothing on stage 0 and a scale of 1 make ModulatePixel pass the lit vertex
    // colour straight through.
    Texel(1, 0xFFFFFFFFu);
    PixelConstant(4, 1, 0, 0, 0);
    VertexConstant(0, 0, 0, 1, 0);           // light normal
    VertexConstant(1, 0.5f, 0.25f, 0, 0);    // sun
    VertexConstant(2, 0.1f, 0.2f, 0.3f, 0);  // ambient
    VertexConstant(3, 0, 0, 2, 0);           // palette base: blend index 6 picks c20..c23
    // The bone at c16 collapses every vertex to a point (nothing drawn); the one at c20 is
    // a scale of 2 in z only, which normalising the normal undoes.
    const float collapse[16] = {};
    // If the normal weren't normalised, the scale of 2 would double the sun's share, and red in
    // the first case would be about 0.602 instead of 0.351.
    const float bone[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    ASSERT_EQ(dev_->SetVertexShaderConstantF(16, collapse, 4), D3D_OK);
    ASSERT_EQ(dev_->SetVertexShaderConstantF(20, bone, 4), D3D_OK);
    const float lin = 0x80 / 255.f;
    struct Case {
        const char* what;
        ShaderProgram program;
        float nz;
        std::uint8_t unlit;
        Rgba want;
    };
    const float l2 = lin * lin;
    // Ambient counts twice and the sun once, both times the vertex colour. Facing the light, red
    // is 2 * 0.1 * 0.502 + 0.5 * 0.502, about 0.351. Facing away, the sun's share is zero rather
    // than negative. The sRGB variant squares colour, sun and ambient before the same sum, so red
    // is 0.27 * 0.252, about 0.068.
    const Case cases[] = {
        {"facing the light", ShaderProgram::MeshVertexLinear, 1, 0,
         {2 * 0.1f * lin + 0.5f * lin, 2 * 0.2f * lin + 0.25f * lin, 2 * 0.3f * lin, 1}},
        {"facing away", ShaderProgram::MeshVertexLinear, -1, 0, {2 * 0.1f * lin, 2 * 0.2f * lin, 2 * 0.3f * lin, 1}},
        {"unlit vertex", ShaderProgram::MeshVertexLinear, 1, 1, {1, 1, 1, 1}},  // 2 × lin, saturated
        {"srgb squares colour and lights", ShaderProgram::MeshVertexSrgb, 1, 0,
         {2 * 0.01f * l2 + 0.25f * l2, 2 * 0.04f * l2 + 0.0625f * l2, 2 * 0.09f * l2, 1}},
    };
    for (const Case& c : cases) {
        Use(c.program, ShaderProgram::ModulatePixel);
        MeshVertex v = Plain(0xFF808080u);
        v.z = 0.25f;  // scaled to 0.5 by the bone
        v.blend[0] = 6;
        v.blend[1] = c.unlit;
        v.nz = c.nz;
        ASSERT_EQ(DrawQuad(v), D3D_OK);
        ExpectColour(Centre(), c.want, c.what);
    }
    // The registers are the matrix's columns: a w term in the first one moves x, and
    // the quad (now at clip x 1..3) leaves the centre.
    VertexConstant(20, 1, 0, 0, 2);
    Use(ShaderProgram::MeshVertexLinear, ShaderProgram::ModulatePixel);
    MeshVertex v = Plain(0xFF808080u);
    v.blend[0] = 6;
    ASSERT_EQ(DrawQuad(v), D3D_OK);
    // The black is the cleared target showing; the draw itself still succeeds.
    ExpectColour(Centre(), {0, 0, 0, 1}, "translated by the first column");
}

TEST_F(D3d9Programs, WaterWithoutReflectionShowsTheFresnelShareOfItsColour) {
    // Flat water seen straight down: N = (0, 0, 1) wherever the noise reads as mid-grey
    // (no noise volume bound reads as black, which gives noise (-1, -1, 1): use a grey
    // volume so the noise terms vanish).
    IDirect3DVolumeTexture9* volume = nullptr;
    // A volume of one texel gives the same noise at whatever coordinates the program samples it.
    ASSERT_EQ(dev_->CreateVolumeTexture(1, 1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &volume, nullptr), D3D_OK);
    D3DLOCKED_BOX box{};
    ASSERT_EQ(volume->LockBox(0, &box, nullptr, 0), D3D_OK);
    const std::uint32_t grey = 0xFF808000u;  // x, y about 0, z = -1 made positive
    std::memcpy(box.pBits, &grey, 4);
    ASSERT_EQ(volume->UnlockBox(0), D3D_OK);
    ASSERT_EQ(dev_->SetTexture(0, volume), D3D_OK);
    // The list holds base texture pointers, so TearDown releases the volume along with the 2D
    // textures.
    textures_.push_back(volume);
    PixelConstant(1, 0.2f, 0.4f, 0.6f, 1.0f);  // water colour
    VertexConstant(5, 1, 1, 1, 0);
    VertexConstant(6, 1, 1, 0, 0);
    // The view vector depends on the position, so it points straight down just around the middle
    // of the quad, where Centre reads.
    VertexConstant(4, 0, 0, 1.5f, 0);  // viewer above: view vector (0, 0, -1) at the centre
    Use(ShaderProgram::WaterVertexLinear, ShaderProgram::WaterPixel);
    MeshVertex v = Plain(0xFFFFFFFFu);
    v.nz = 0;  // the noise's z (1) times 0.8 plus 0.2 makes N straight up
    ASSERT_EQ(DrawQuad(v), D3D_OK);
    // Noise xy is (0x80 / 255) * 2 - 1, tiny; N ~ (0, 0, 1); view (0,0,-1): 1 - 1 = 0, F = 0.3.
    // No cube bound reads black, so rgb = 0.7 × the water colour.
    ExpectColour(Centre(), {0.7f * 0.2f, 0.7f * 0.4f, 0.7f * 0.6f, 1}, "water");
}

}  // namespace
