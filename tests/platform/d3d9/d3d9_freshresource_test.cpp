// What fresh resources hold on the real OpenGL path, headless: every kind of texture
// starts as zeros, whether sampled, locked or read back, and so do render targets made
// at creation and by Reset; every Direct3D object answers the same adapter details.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "tests/support/windowedparams.h"

namespace {

using platform::d3d9::MakeShaderCode;
using platform::d3d9::ShaderProgram;

// Most textures drawn here are 4 x 4 texels, so with coordinates from 0 to 1 each texel covers 4 x
// 4 target pixels. Index sums such as kSize * kSize / 2 + kSize / 2 and the eight repeats in the
// level test also rest on this size.
constexpr UINT kSize = 16;  // the square target every draw here fills
// All four channels differ (alpha 5A, red 3C, green 1E, blue 0F), so a channel that a write mask
// leaves alone can be told from one that was drawn. No expected full-frame colour equals it, so a
// quad that misses a pixel fails the comparison.
constexpr std::uint32_t kMarker = 0x5A3C1E0Fu;  // what the target is cleared to before a draw

// The byte layout is tied to kFreshDecl: position at 0, normal at 12, colour at 24, texture
// coordinates at 28. Moving or adding a field means changing the offsets there too.
struct FreshVertex {
    float x, y, z;
    float nx, ny, nz;
    std::uint32_t color;
    float u, v;
};
// The vertex stride is taken from sizeof, while the declaration's offsets are written by hand.
// Nine 4-byte fields without padding make 36; padding would set the two apart.
static_assert(sizeof(FreshVertex) == 36);

const D3DVERTEXELEMENT9 kFreshDecl[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_NORMAL, 0},
    {0, 24, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 28, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

// Colours are compared as this text so that a failed EXPECT_EQ prints channels in hex rather than
// one decimal number. Eight digits and the terminator fit well within the buffer.
std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// A count of 0 answers true, so a caller that could be given an empty block has to check the size
// as well.
bool AllZero(const void* bytes, size_t count) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    for (size_t i = 0; i < count; ++i) {
        if (p[i] != 0) return false;
    }
    return true;
}

// Device creation and Reset both get their parameters here, so the back buffer format stays
// A8R8G8B8 and only the size differs between them.
D3DPRESENT_PARAMETERS FreshParams(UINT width, UINT height) {
    return testfiles::WindowedParams(width, height, D3DFMT_A8R8G8B8, false);
}

// A device drawing full-target quads into a 16 x 16 A8R8G8B8 render target texture, read
// back whole through GetRenderTargetData (alpha included).
class D3d9FreshResources : public ::testing::Test {
protected:
    // An ASSERT that fails here ends SetUp and skips the test body, but TearDown still runs; it
    // copes because every member starts as null. The read-back surface matches the target's size
    // and format, as GetRenderTargetData demands.
    void SetUp() override {
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d_, nullptr);
        D3DPRESENT_PARAMETERS pp = FreshParams(kSize, kSize);
        ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev_), D3D_OK);
        ASSERT_EQ(dev_->CreateVertexDeclaration(kFreshDecl, &decl_), D3D_OK);
        ASSERT_EQ(dev_->CreateTexture(kSize, kSize, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &target_,
                                      nullptr),
                  D3D_OK);
        ASSERT_EQ(target_->GetSurfaceLevel(0, &targetLevel_), D3D_OK);
        ASSERT_EQ(dev_->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &readBack_, nullptr),
                  D3D_OK);
    }

    // The order matters: bindings go first, because the device holds a reference to each bound
    // texture, then the fixture's own references, then the device, then the object that made it.
    // Each pointer is tested because SetUp may have stopped halfway and a test may have released a
    // member early.
    void TearDown() override {
        if (dev_ != nullptr) {
            // Stages 0 and 1 are the two that the tests bind textures to.
            for (DWORD stage = 0; stage < 2; ++stage) dev_->SetTexture(stage, nullptr);
        }
        for (IDirect3DBaseTexture9* t : held_) t->Release();
        if (readBack_ != nullptr) readBack_->Release();
        if (targetLevel_ != nullptr) targetLevel_->Release();
        if (target_ != nullptr) target_->Release();
        if (vs_ != nullptr) vs_->Release();
        if (ps_ != nullptr) ps_->Release();
        if (decl_ != nullptr) decl_->Release();
        if (dev_ != nullptr) {
            // Release returns the remaining count, so this doubles as a leak check for each test:
            // one surface or texture left unreleased by a test body can keep the count above 0.
            EXPECT_EQ(dev_->Release(), 0u) << "something still holds the device";
        }
        if (d3d_ != nullptr) d3d_->Release();
    }

    // Takes over the caller's reference: TearDown releases it, so the test must not, and the
    // texture is cleaned up even when an ASSERT leaves the test early. The pointer must not be
    // null, since TearDown calls Release on it unchecked. Returning the same type lets the call
    // sit inside SetTexture.
    template <class T>
    T* Hold(T* texture) {
        held_.push_back(texture);
        return texture;
    }

    // May be called again within a test, since the earlier pair is released first. An ASSERT in
    // here returns from this helper only; the test that called it goes on.
    void Use(ShaderProgram vertex, ShaderProgram pixel) {
        if (vs_ != nullptr) vs_->Release();
        if (ps_ != nullptr) ps_->Release();
        // Cleared before the new shaders are made: if a creation fails, TearDown must not find the
        // pointers that were just released.
        vs_ = nullptr;
        ps_ = nullptr;
        const auto vc = MakeShaderCode(vertex);
        const auto pc = MakeShaderCode(pixel);
        ASSERT_EQ(dev_->CreateVertexShader(vc.words, &vs_), D3D_OK);
        ASSERT_EQ(dev_->CreatePixelShader(pc.words, &ps_), D3D_OK);
    }

    // Sets one four-float register. The vertex and pixel shaders have separate register sets, so
    // the flag picks which of the two the same number refers to.
    void Constant(bool pixel, UINT reg, float x, float y, float z, float w) {
        const float v[4] = {x, y, z, w};
        if (pixel) {
            ASSERT_EQ(dev_->SetPixelShaderConstantF(reg, v, 1), D3D_OK);
        } else {
            ASSERT_EQ(dev_->SetVertexShaderConstantF(reg, v, 1), D3D_OK);
        }
    }

    // Stage 0 through the modulate program, white vertices: the target shows the texels.
    void UseModulate() {
        Use(ShaderProgram::ScreenVertex, ShaderProgram::ModulatePixel);
        Constant(true, 4, 1, 0, 0, 0);
    }

    // Water seen from above, its own colour black: the target shows the Fresnel share of
    // what the cube on stage 1 reflects, bent by the noise volume on stage 0.
    void UseWater() {
        Use(ShaderProgram::WaterVertexLinear, ShaderProgram::WaterPixel);
        Constant(true, 1, 0, 0, 0, 1);
        Constant(false, 5, 1, 1, 1, 0);
        Constant(false, 6, 1, 1, 0, 0);
        Constant(false, 4, 0.3f, -0.2f, 1.5f, 0);
    }

    // Clears the target to a colour no draw here makes, fills it with one quad whose
    // texture coordinates run from 0 to uvScale, and reads it back.
    std::vector<std::uint32_t> Draw(float uvScale = 1.0f, DWORD writeMask = 0xF) {
        // An identity matrix in vertex registers 8 to 11, one row each, goes with corners that are
        // already given in clip space from -1 to 1.
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        EXPECT_EQ(dev_->SetVertexShaderConstantF(8, identity, 4), D3D_OK);
        EXPECT_EQ(dev_->SetRenderTarget(0, targetLevel_), D3D_OK);
        // With no depth surface and depth testing off, only the texture, the shaders and the
        // colour mask decide what a pixel becomes. Turning culling off makes the winding of the
        // quad irrelevant as well.
        EXPECT_EQ(dev_->SetDepthStencilSurface(nullptr), D3D_OK);
        dev_->SetRenderState(D3DRS_ZENABLE, FALSE);
        dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        EXPECT_EQ(dev_->SetVertexDeclaration(decl_), D3D_OK);
        EXPECT_EQ(dev_->SetVertexShader(vs_), D3D_OK);
        EXPECT_EQ(dev_->SetPixelShader(ps_), D3D_OK);
        const float corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
        // The first corner is the top left and has coordinates 0,0, so the texture's first row
        // lands on the target's first row and texel positions can be compared without flipping.
        const float uvs[4][2] = {{0, 0}, {uvScale, 0}, {uvScale, uvScale}, {0, uvScale}};
        FreshVertex v[4];
        for (int i = 0; i < 4; ++i) {
            v[i] = FreshVertex{corners[i][0], corners[i][1], 0.5f, 0, 0, 0, 0xFFFFFFFFu, uvs[i][0], uvs[i][1]};
        }
        IDirect3DVertexBuffer9* vb = nullptr;
        IDirect3DIndexBuffer9* ib = nullptr;
        EXPECT_EQ(dev_->CreateVertexBuffer(sizeof v, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
        EXPECT_EQ(dev_->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
        void* data = nullptr;
        EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, v, sizeof v);
        vb->Unlock();
        // Two triangles share the diagonal from corner 0 to corner 2: 0,1,2 and 0,2,3. Six 16-bit
        // indices take the 12 bytes asked for above.
        const std::uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
        EXPECT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, idx, sizeof idx);
        ib->Unlock();
        dev_->SetStreamSource(0, vb, 0, sizeof(FreshVertex));
        dev_->SetIndices(ib);
        // Cleared while all channels may still be written. The mask is narrowed only afterwards,
        // so a channel masked out of the draw holds the marker's value and not something from an
        // earlier draw.
        EXPECT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, kMarker, 1.0f, 0), D3D_OK);
        dev_->SetRenderState(D3DRS_COLORWRITEENABLE, writeMask);
        EXPECT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
        // Put back to all four channels, as the next Draw clears before it sets its own mask and
        // expects the clear to reach each channel.
        dev_->SetRenderState(D3DRS_COLORWRITEENABLE, 0xF);
        // The device gives up its references to the buffers before they are released, so both can
        // go here and do not linger until the next draw or the end of the test.
        dev_->SetIndices(nullptr);
        dev_->SetStreamSource(0, nullptr, 0, 0);
        ib->Release();
        vb->Release();
        return ReadSurface(targetLevel_, readBack_);
    }

    // The returned surface carries a reference that the caller has to release, in particular
    // before a Reset. Null comes back when the swap chain or its buffer can't be had, with the
    // failure already recorded.
    IDirect3DSurface9* BackBuffer() {
        IDirect3DSwapChain9* chain = nullptr;
        IDirect3DSurface9* back = nullptr;
        EXPECT_EQ(dev_->GetSwapChain(0, &chain), D3D_OK);
        if (chain == nullptr) return nullptr;
        EXPECT_EQ(chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        chain->Release();
        return back;
    }

    // Copies source into dest and returns dest without row padding, so pixel x,y is at y * Width +
    // x. The size comes from dest, which must match the source, so the 24 x 24 back buffer works
    // as well as the target. Only formats of 4 bytes a texel fit.
    std::vector<std::uint32_t> ReadSurface(IDirect3DSurface9* source, IDirect3DSurface9* dest) {
        std::vector<std::uint32_t> out;
        D3DSURFACE_DESC desc{};
        dest->GetDesc(&desc);
        EXPECT_EQ(dev_->GetRenderTargetData(source, dest), D3D_OK);
        D3DLOCKED_RECT lr{};
        EXPECT_EQ(dest->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        // An empty result stands for a failed lock; callers check the size or emptiness before
        // they index into it.
        if (lr.pBits == nullptr) return out;
        out.resize(static_cast<size_t>(desc.Width) * desc.Height);
        for (UINT y = 0; y < desc.Height; ++y) {
            std::memcpy(out.data() + static_cast<size_t>(y) * desc.Width,
                        static_cast<const std::uint8_t*>(lr.pBits) + static_cast<size_t>(y) * lr.Pitch, desc.Width * 4);
        }
        dest->UnlockRect();
        return out;
    }

    // Writes every texel of a 32-bit 2D level (or cube face).
    static void Fill(D3DLOCKED_RECT lr, UINT width, UINT height, std::uint32_t texel) {
        for (UINT y = 0; y < height; ++y) {
            auto* row = static_cast<std::uint8_t*>(lr.pBits) + static_cast<size_t>(y) * lr.Pitch;
            for (UINT x = 0; x < width; ++x) std::memcpy(row + x * 4, &texel, 4);
        }
    }

    // With faceTexels null the cube is never locked, which is what makes it fresh to the tests.
    // Otherwise the array must hold six colours in face order, +X, -X, +Y, -Y, +Z, -Z, and the
    // format must have 32-bit texels. The cube belongs to held_, so callers don't release it.
    IDirect3DCubeTexture9* Cube(D3DFORMAT format, const std::uint32_t* faceTexels) {
        IDirect3DCubeTexture9* cube = nullptr;
        EXPECT_EQ(dev_->CreateCubeTexture(4, 1, 0, format, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
        if (cube == nullptr) return nullptr;
        Hold(cube);
        for (int face = 0; faceTexels != nullptr && face < 6; ++face) {
            D3DLOCKED_RECT lr{};
            EXPECT_EQ(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0, &lr, nullptr, 0), D3D_OK);
            Fill(lr, 4, 4, faceTexels[face]);
            EXPECT_EQ(cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0), D3D_OK);
        }
        return cube;
    }

    // A 4 x 4 x 4 volume with its three levels; fill says what Lock writes (none: fresh).
    IDirect3DVolumeTexture9* Volume(const std::uint8_t* fill) {
        IDirect3DVolumeTexture9* volume = nullptr;
        EXPECT_EQ(dev_->CreateVolumeTexture(4, 4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &volume, nullptr), D3D_OK);
        if (volume == nullptr) return nullptr;
        Hold(volume);
        for (UINT level = 0; fill != nullptr && level < volume->GetLevelCount(); ++level) {
            D3DLOCKED_BOX box{};
            EXPECT_EQ(volume->LockBox(level, &box, nullptr, 0), D3D_OK);
            const UINT edge = 4u >> level;
            // A level is as deep as it is wide, so edge also counts the slices. Level 1 has an
            // edge of 2: two slices of SlicePitch bytes each are set, which covers the level and
            // any padding in it.
            std::memset(box.pBits, *fill, static_cast<size_t>(box.SlicePitch) * edge);
            EXPECT_EQ(volume->UnlockBox(level), D3D_OK);
        }
        return volume;
    }

    // The size check comes first so that an empty frame from a failed read can't pass as a match.
    // Only the first wrong pixel is reported, as a wrong draw would otherwise give up to 256
    // failures; index 37, for example, is reported as pixel 5,2.
    void ExpectEvery(const std::vector<std::uint32_t>& frame, std::uint32_t want, const std::string& what) {
        ASSERT_EQ(frame.size(), static_cast<size_t>(kSize) * kSize) << what;
        for (size_t i = 0; i < frame.size(); ++i) {
            if (frame[i] != want) {
                ADD_FAILURE() << what << ": pixel " << i % kSize << "," << i / kSize << " is " << Hex(frame[i])
                              << ", not " << Hex(want);
                return;
            }
        }
    }

    // These start as null so that TearDown can tell what was made. A test that releases one early
    // has to set it back to null, or it would be released twice.
    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* dev_ = nullptr;
    IDirect3DVertexDeclaration9* decl_ = nullptr;
    IDirect3DVertexShader9* vs_ = nullptr;
    IDirect3DPixelShader9* ps_ = nullptr;
    IDirect3DTexture9* target_ = nullptr;
    IDirect3DSurface9* targetLevel_ = nullptr;
    IDirect3DSurface9* readBack_ = nullptr;
    // One reference for each entry, released by TearDown after both stages are unbound.
    std::vector<IDirect3DBaseTexture9*> held_;
};

// Sampled as zero texels, through each format's swizzle (white vertices): what an upload
// of zeros gave.
TEST_F(D3d9FreshResources, FreshTexturesOfEveryKindSampleAsZeros) {
    struct Case {
        const char* what;
        D3DFORMAT format;
        UINT levels;
        DWORD usage;
        D3DPOOL pool;
        // What the white quad must leave in the A8R8G8B8 target. A format without alpha samples as
        // opaque, so zeros show as 0xFF000000; where alpha is stored it is zero too, and the pixel
        // is 0.
        std::uint32_t sampled;
    };
    const Case cases[] = {
        {"managed A8R8G8B8", D3DFMT_A8R8G8B8, 1, 0, D3DPOOL_MANAGED, 0x00000000u},
        {"managed X8R8G8B8, three levels", D3DFMT_X8R8G8B8, 3, 0, D3DPOOL_MANAGED, 0xFF000000u},
        {"managed R5G6B5", D3DFMT_R5G6B5, 1, 0, D3DPOOL_MANAGED, 0xFF000000u},
        {"managed A8", D3DFMT_A8, 1, 0, D3DPOOL_MANAGED, 0x00000000u},
        {"managed L8", D3DFMT_L8, 1, 0, D3DPOOL_MANAGED, 0xFF000000u},
        {"managed A16B16G16R16F", D3DFMT_A16B16G16R16F, 1, 0, D3DPOOL_MANAGED, 0x00000000u},
        {"dynamic default-pool A8R8G8B8", D3DFMT_A8R8G8B8, 1, D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT, 0x00000000u},
        {"render target A8R8G8B8", D3DFMT_A8R8G8B8, 1, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, 0x00000000u},
        {"render target X8R8G8B8", D3DFMT_X8R8G8B8, 1, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, 0xFF000000u},
        {"render target A16B16G16R16F", D3DFMT_A16B16G16R16F, 1, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, 0x00000000u},
        // A zero DXT1 block has colour 0 <= colour 1: index 0 is opaque black.
        {"compressed DXT1", D3DFMT_DXT1, 1, 0, D3DPOOL_MANAGED, 0xFF000000u},
        {"compressed DXT5, three levels", D3DFMT_DXT5, 3, 0, D3DPOOL_MANAGED, 0x00000000u},
    };
    UseModulate();
    dev_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    for (const Case& c : cases) {
        IDirect3DTexture9* tex = nullptr;
        ASSERT_EQ(dev_->CreateTexture(4, 4, c.levels, c.usage, c.format, c.pool, &tex, nullptr), D3D_OK) << c.what;
        ASSERT_EQ(dev_->SetTexture(0, tex), D3D_OK);
        // The draw is the texture's first use, since it was never locked. Zeros that were never
        // sampled can't pass for a result either: an untouched pixel would still show the marker.
        ExpectEvery(Draw(), c.sampled, c.what);
        // Unbound first, so that the Release below drops the last reference and each case starts
        // without the texture of the one before.
        dev_->SetTexture(0, nullptr);
        tex->Release();
    }
}

TEST_F(D3d9FreshResources, FreshCubeReflectsBlack) {
    UseWater();
    const std::uint32_t white[6] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    // The stored alpha differs between the two formats, zero in one and absent in the other, yet
    // the water must come out as the same opaque black.
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8}) {
        ASSERT_EQ(dev_->SetTexture(1, Cube(format, nullptr)), D3D_OK);
        ExpectEvery(Draw(), 0xFF000000u, "fresh cube of format " + std::to_string(format));
    }
    // The same water with a white cube shows at least its Fresnel floor of 0.3.
    ASSERT_EQ(dev_->SetTexture(1, Cube(D3DFMT_X8R8G8B8, white)), D3D_OK);
    // This shows that the cube reaches the picture at all; without it, a program that ignored
    // stage 1 would pass the black checks above.
    const std::vector<std::uint32_t> lit = Draw();
    ASSERT_FALSE(lit.empty());
    // The index is 8 * 16 + 8 = 136, the pixel at 8,8, and the shift takes its red channel. A
    // share of 0.3 is 76.5 out of 255, and the bound 0x4B is 75, which leaves a little room for
    // rounding.
    EXPECT_GE((lit[kSize * kSize / 2 + kSize / 2] >> 16) & 0xFF, 0x4Bu) << Hex(lit[kSize * kSize / 2 + kSize / 2]);
}

// The noise volume only bends the reflection: a fresh one must bend it exactly as one
// locked and written with zeros does, and differently from a written one.
TEST_F(D3d9FreshResources, FreshVolumeSamplesAsAVolumeOfZeros) {
    UseWater();
    // Each face has its own colour, so a reflection bent towards another face changes the pixel.
    // With six equal faces the volume's content could not show.
    const std::uint32_t faces[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu};
    ASSERT_EQ(dev_->SetTexture(1, Cube(D3DFMT_X8R8G8B8, faces)), D3D_OK);
    const std::uint8_t zero = 0, full = 0xFF;
    ASSERT_EQ(dev_->SetTexture(0, Volume(nullptr)), D3D_OK);
    const std::vector<std::uint32_t> fresh = Draw();
    ASSERT_EQ(dev_->SetTexture(0, Volume(&zero)), D3D_OK);
    const std::vector<std::uint32_t> zeros = Draw();
    ASSERT_EQ(dev_->SetTexture(0, Volume(&full)), D3D_OK);
    const std::vector<std::uint32_t> written = Draw();
    // Whole frames are compared, so no exact colours need to be known. The second check gives the
    // first its worth: were the volume ignored, all three frames would be equal.
    EXPECT_EQ(fresh, zeros);
    EXPECT_NE(fresh, written) << "the volume does not reach the picture";
}

// The OpenGL levels of a texture never locked are made when a draw first binds it: the
// rest of that draw's state (its target, its colour mask, the unit each stage binds to)
// must come out as it went in.
TEST_F(D3d9FreshResources, TexturesFirstBoundByADrawLeaveItsStateAlone) {
    UseWater();
    const std::uint32_t white[6] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    // Same pixel and bound as in the cube test: red of at least 75 at 8,8. An empty frame counts
    // as unlit, which also keeps the index within range.
    auto litAtCentre = [](const std::vector<std::uint32_t>& frame) {
        return !frame.empty() && ((frame[kSize * kSize / 2 + kSize / 2] >> 16) & 0xFF) >= 0x4Bu;
    };
    // Unit 1 is left holding a white cube: a fresh one bound to the wrong unit would show it.
    ASSERT_EQ(dev_->SetTexture(0, Volume(nullptr)), D3D_OK);
    ASSERT_EQ(dev_->SetTexture(1, Cube(D3DFMT_X8R8G8B8, white)), D3D_OK);
    EXPECT_TRUE(litAtCentre(Draw())) << "a white cube";

    // Both textures are new here, so the draw below has to make the levels of two textures, on two
    // stages, before it can paint.
    IDirect3DCubeTexture9* cube = Cube(D3DFMT_X8R8G8B8, nullptr);
    ASSERT_EQ(dev_->SetTexture(0, Volume(nullptr)), D3D_OK);
    ASSERT_EQ(dev_->SetTexture(1, cube), D3D_OK);
    // Red and alpha written (mask bits 0 and 3): black reflection, opaque; green and blue
    // stay as cleared.
    ExpectEvery(Draw(1.0f, 0x1 | 0x8), 0xFF000000u | (kMarker & 0xFFFFu), "first draw with a fresh cube and volume");

    // The fresh cube, now white, is what its stage samples.
    D3DLOCKED_RECT lr{};
    // The cube stays bound to stage 1 while it is written and SetTexture is not called again, so
    // the next draw has to pick up the new texels through the existing binding.
    for (int face = 0; face < 6; ++face) {
        ASSERT_EQ(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0, &lr, nullptr, 0), D3D_OK);
        Fill(lr, 4, 4, white[face]);
        ASSERT_EQ(cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0), D3D_OK);
    }
    EXPECT_TRUE(litAtCentre(Draw())) << "the cube made white";
}

// Before any write every level (and face, and slice) a Lock hands out reads as zeros,
// also after other levels were written, and for a lock of part of a level.
TEST_F(D3d9FreshResources, FirstLockOfALevelHandsOutZeros) {
    IDirect3DTexture9* tex = nullptr;
    // A level count of 0 asks for the whole chain: 8, 4, 2 and 1, hence the four levels expected
    // below.
    ASSERT_EQ(dev_->CreateTexture(8, 8, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    Hold(tex);
    ASSERT_EQ(tex->GetLevelCount(), 4u);
    D3DLOCKED_RECT lr{};
    // Left 2, top 1, right 6, bottom 3, with the far edges excluded: four texels by two rows. Each
    // row checked below is therefore 16 bytes, and the first lock that level 0 ever gets is one of
    // only a part.
    const RECT part{2, 1, 6, 3};
    ASSERT_EQ(tex->LockRect(0, &lr, &part, 0), D3D_OK);
    for (int y = 0; y < 2; ++y) EXPECT_TRUE(AllZero(static_cast<std::uint8_t*>(lr.pBits) + y * lr.Pitch, 16)) << y;
    Fill(lr, 4, 2, 0xFFFFFFFFu);
    ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
    for (UINT level = 1; level < 4; ++level) {
        const UINT edge = 8u >> level;
        ASSERT_EQ(tex->LockRect(level, &lr, nullptr, 0), D3D_OK) << level;
        EXPECT_EQ(lr.Pitch, static_cast<INT>(edge * 4));
        // Rows are known to be packed from the check above, so pitch times edge is the whole
        // level: 64 bytes for level 1, 16 for level 2 and 4 for level 3.
        EXPECT_TRUE(AllZero(lr.pBits, static_cast<size_t>(lr.Pitch) * edge)) << "level " << level;
        ASSERT_EQ(tex->UnlockRect(level), D3D_OK);
    }
    // Level 0 keeps what was written and zeros around it.
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            std::uint32_t texel = 0;
            std::memcpy(&texel, static_cast<std::uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
            // The same bounds as the rectangle locked first. Zeros outside it show that filling
            // the part neither spilled over nor left the rest of the level undefined.
            const bool written = x >= 2 && x < 6 && y >= 1 && y < 3;
            EXPECT_EQ(Hex(texel), Hex(written ? 0xFFFFFFFFu : 0u)) << x << "," << y;
        }
    }
    ASSERT_EQ(tex->UnlockRect(0), D3D_OK);

    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(dev_->CreateCubeTexture(8, 2, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    Hold(cube);
    ASSERT_EQ(cube->LockRect(D3DCUBEMAP_FACE_POSITIVE_X, 0, &lr, nullptr, 0), D3D_OK);
    Fill(lr, 8, 8, 0xFF123456u);
    ASSERT_EQ(cube->UnlockRect(D3DCUBEMAP_FACE_POSITIVE_X, 0), D3D_OK);
    for (int face = 0; face < 6; ++face) {
        // Face 0 is positive X, whose level 0 was just written, so for that face the check starts
        // at level 1. The other five faces are checked from level 0, which a write to a
        // neighbouring face must not have touched.
        for (UINT level = face == 0 ? 1 : 0; level < 2; ++level) {
            const auto f = static_cast<D3DCUBEMAP_FACES>(face);
            ASSERT_EQ(cube->LockRect(f, level, &lr, nullptr, 0), D3D_OK);
            EXPECT_TRUE(AllZero(lr.pBits, static_cast<size_t>(lr.Pitch) * (8u >> level))) << face << "/" << level;
            ASSERT_EQ(cube->UnlockRect(f, level), D3D_OK);
        }
    }

    IDirect3DVolumeTexture9* volume = Volume(nullptr);
    ASSERT_NE(volume, nullptr);
    // D3DBOX lists left, top, right, bottom, front, back, so this is the full 4 x 4 area of slice
    // 3 alone. It is locked before any whole level, so the volume's first lock is a partial one
    // too.
    const D3DBOX slice{0, 0, 4, 4, 3, 4};
    D3DLOCKED_BOX box{};
    ASSERT_EQ(volume->LockBox(0, &box, &slice, 0), D3D_OK);
    EXPECT_TRUE(AllZero(box.pBits, static_cast<size_t>(box.RowPitch) * 4)) << "last slice";
    ASSERT_EQ(volume->UnlockBox(0), D3D_OK);
    for (UINT level = 0; level < 3; ++level) {
        ASSERT_EQ(volume->LockBox(level, &box, nullptr, 0), D3D_OK);
        // The depth halves along with the edge, so there are 4, 2 and 1 slices to check.
        EXPECT_TRUE(AllZero(box.pBits, static_cast<size_t>(box.SlicePitch) * (4u >> level))) << "volume level " << level;
        ASSERT_EQ(volume->UnlockBox(level), D3D_OK);
    }

    IDirect3DTexture9* dxt = nullptr;
    ASSERT_EQ(dev_->CreateTexture(8, 8, 2, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, &dxt, nullptr), D3D_OK);
    Hold(dxt);
    for (UINT level = 0; level < 2; ++level) {
        ASSERT_EQ(dxt->LockRect(level, &lr, nullptr, 0), D3D_OK);
        EXPECT_EQ(lr.Pitch, level == 0 ? 32 : 16);  // 16-byte blocks, one per 4 x 4 texels
        // For a compressed format Pitch is the step between rows of blocks, not of texels. The 8 x
        // 8 level has two such rows of 32 bytes, and the 4 x 4 level is a single block of 16.
        EXPECT_TRUE(AllZero(lr.pBits, static_cast<size_t>(lr.Pitch) * (level == 0 ? 2 : 1))) << "DXT5 level " << level;
        ASSERT_EQ(dxt->UnlockRect(level), D3D_OK);
    }
}

// A part written into a fresh level goes up alone: the rest of the level still samples as
// zeros.
TEST_F(D3d9FreshResources, PartWrittenIntoAFreshLevelShowsAmongZeros) {
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(dev_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    // Bound before anything is written, so the later draw must see a write made while the texture
    // was already on its stage.
    ASSERT_EQ(dev_->SetTexture(0, Hold(tex)), D3D_OK);
    D3DLOCKED_RECT lr{};
    // One texel, column 1 of row 2. The lock returns a pointer to that texel itself, so the copy
    // below needs no offset.
    const RECT one{1, 2, 2, 3};
    ASSERT_EQ(tex->LockRect(0, &lr, &one, 0), D3D_OK);
    const std::uint32_t red = 0xFFFF0000u;
    std::memcpy(lr.pBits, &red, 4);
    ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
    UseModulate();
    // Point sampling keeps each pixel to a single texel. Blending would carry the red into
    // neighbouring texels and spoil the exact comparison.
    dev_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    const std::vector<std::uint32_t> frame = Draw();
    ASSERT_EQ(frame.size(), static_cast<size_t>(kSize) * kSize);
    // Each texel covers 4 x 4 pixels; a pixel on a texel's edge may take either side.
    for (UINT ty = 0; ty < 4; ++ty) {
        for (UINT tx = 0; tx < 4; ++tx) {
            const bool written = tx == 1 && ty == 2;
            // Reads a pixel inside each texel's 4 x 4 block, away from the block's edges. For the
            // written texel 1,2 that is pixel 6,10, index 10 * 16 + 6 = 166.
            EXPECT_EQ(Hex(frame[(ty * 4 + 2) * kSize + tx * 4 + 2]), Hex(written ? red : 0u)) << tx << "," << ty;
        }
    }
}

// A small plain texture whose levels all hold one colour is drawn as that colour; a level
// never locked holds zeros and so breaks the one colour.
TEST_F(D3d9FreshResources, LevelNeverLockedCountsAsZerosForTheOneColour) {
    UseModulate();
    dev_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    // Without a mip filter only level 0 would be sampled, and the expected colours for level 1
    // would mean nothing.
    dev_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    struct Case {
        const char* what;
        UINT written;  // levels written red, from the top
        std::uint32_t colour;
        std::uint32_t atLevel1;
    };
    // The second case is the telling one: if level 0 alone decided the one colour, the draw would
    // give red where level 1 holds zeros. The first and third show that levels which do agree
    // still come out as their colour.
    const Case cases[] = {
        {"every level red", 3, 0xFFFF0000u, 0xFFFF0000u},
        {"level 0 red, the others never locked", 1, 0xFFFF0000u, 0x00000000u},
        {"level 0 written with zeros only", 1, 0x00000000u, 0x00000000u},
    };
    for (const Case& c : cases) {
        IDirect3DTexture9* tex = nullptr;
        ASSERT_EQ(dev_->CreateTexture(4, 4, 3, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
        for (UINT level = 0; level < c.written; ++level) {
            D3DLOCKED_RECT lr{};
            ASSERT_EQ(tex->LockRect(level, &lr, nullptr, 0), D3D_OK);
            // Levels are 4, 2 and 1 texels on an edge, so the shift gives the size to fill. Levels
            // from c.written on are never locked.
            Fill(lr, 4u >> level, 4u >> level, c.colour);
            ASSERT_EQ(tex->UnlockRect(level), D3D_OK);
        }
        ASSERT_EQ(dev_->SetTexture(0, tex), D3D_OK);
        // Eight repeats over 16 pixels: two texels a pixel, so level 1 is sampled.
        ExpectEvery(Draw(8.0f), c.atLevel1, c.what);
        dev_->SetTexture(0, nullptr);
        tex->Release();
    }
}

TEST_F(D3d9FreshResources, FreshRenderTargetsReadBackBlack) {
    struct Case {
        const char* what;
        D3DFORMAT format;
        // How many levels the target gets, and which of them is read back.
        UINT levels, level;
        std::uint32_t firstWord;  // every 32-bit word of the read-back
    };
    const Case cases[] = {
        {"A8R8G8B8", D3DFMT_A8R8G8B8, 1, 0, 0x00000000u},
        {"X8R8G8B8 reads opaque", D3DFMT_X8R8G8B8, 1, 0, 0xFF000000u},
        {"A16B16G16R16F", D3DFMT_A16B16G16R16F, 1, 0, 0x00000000u},
        {"A8R8G8B8 level 1 of 2", D3DFMT_A8R8G8B8, 2, 1, 0x00000000u},
    };
    // The read-back is done here and not through ReadSurface, which copies 4 bytes for each texel:
    // A16B16G16R16F has 8, and half of each row would go unchecked.
    for (const Case& c : cases) {
        IDirect3DTexture9* rt = nullptr;
        ASSERT_EQ(dev_->CreateTexture(32, 8, c.levels, D3DUSAGE_RENDERTARGET, c.format, D3DPOOL_DEFAULT, &rt, nullptr),
                  D3D_OK)
            << c.what;
        D3DLOCKED_RECT lr{};
        // A default-pool render target can't be locked, so its first content has to be read by way
        // of a system memory copy.
        EXPECT_EQ(rt->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL) << c.what;
        IDirect3DSurface9* level = nullptr;
        ASSERT_EQ(rt->GetSurfaceLevel(c.level, &level), D3D_OK);
        D3DSURFACE_DESC desc{};
        // The size is asked for because it depends on the level: level 0 is 32 x 8 and level 1 is
        // 16 x 4, and the system surface must match exactly.
        level->GetDesc(&desc);
        IDirect3DSurface9* sys = nullptr;
        ASSERT_EQ(dev_->CreateOffscreenPlainSurface(desc.Width, desc.Height, c.format, D3DPOOL_SYSTEMMEM, &sys, nullptr),
                  D3D_OK);
        // A read that left the surface alone would show this.
        ASSERT_EQ(sys->LockRect(&lr, nullptr, 0), D3D_OK);
        std::memset(lr.pBits, 0x77, static_cast<size_t>(lr.Pitch) * desc.Height);
        sys->UnlockRect();
        ASSERT_EQ(dev_->GetRenderTargetData(level, sys), D3D_OK) << c.what;
        ASSERT_EQ(sys->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        const auto* bytes = static_cast<const std::uint8_t*>(lr.pBits);
        bool same = true;
        for (UINT y = 0; y < desc.Height && same; ++y) {
            // Goes over each row in 32-bit words up to Pitch, so a texel of the 16-bit float
            // format is checked as two words. The flag ends both loops at the first difference,
            // which keeps it to one failure.
            for (INT i = 0; i + 4 <= lr.Pitch && same; i += 4) {
                std::uint32_t word = 0;
                std::memcpy(&word, bytes + static_cast<size_t>(y) * lr.Pitch + i, 4);
                same = word == c.firstWord;
                EXPECT_TRUE(same) << c.what << ": " << Hex(word) << " at row " << y << ", byte " << i;
            }
        }
        sys->UnlockRect();
        sys->Release();
        level->Release();
        rt->Release();
    }
}

TEST_F(D3d9FreshResources, ResetMakesTheBackBufferAgainBlack) {
    IDirect3DSurface9* back = BackBuffer();
    ASSERT_NE(back, nullptr);
    // Cleared, presented and cleared again, so that both the shown picture and the back buffer
    // hold a colour other than black. Content that survived the Reset would then be seen in either
    // one. Draw was not called, so the device still renders to its back buffer.
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF20C040u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF20C040u, 1.0f, 0), D3D_OK);
    // A back buffer reference still held would make Reset fail, which is why the surface is also
    // released at the end of each pass below.
    back->Release();
    // Every default-pool object goes first.
    targetLevel_->Release();
    // Set to null because TearDown releases whatever is not. readBack_ may stay, as it lives in
    // system memory and outlasts a Reset.
    targetLevel_ = nullptr;
    target_->Release();
    target_ = nullptr;
    // The first Reset keeps the size and the second changes it, so a back buffer that could be
    // reused and one that has to be remade are both covered.
    for (UINT size : {kSize, 24u}) {
        D3DPRESENT_PARAMETERS pp = FreshParams(size, size);
        ASSERT_EQ(dev_->Reset(&pp), D3D_OK) << size;
        back = BackBuffer();
        ASSERT_NE(back, nullptr);
        IDirect3DSurface9* sys = nullptr;
        ASSERT_EQ(dev_->CreateOffscreenPlainSurface(size, size, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
        const std::vector<std::uint32_t> pixels = ReadSurface(back, sys);
        ASSERT_EQ(pixels.size(), static_cast<size_t>(size) * size);
        for (std::uint32_t p : pixels) {
            if (p != 0xFF000000u) {
                ADD_FAILURE() << "back buffer after Reset to " << size << ": " << Hex(p);
                break;
            }
        }
        // The same system surface now receives the front buffer, overwriting the pixels checked
        // above. Nothing has been presented since the Reset, so the colour shown before it must be
        // gone as well.
        ASSERT_EQ(dev_->GetFrontBufferData(0, sys), D3D_OK);
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(sys->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
        std::uint32_t front = 0;
        // Takes the centre pixel: for size 24 that is row 12, byte 48 of the row.
        std::memcpy(&front, static_cast<const std::uint8_t*>(lr.pBits) + (size / 2) * lr.Pitch + (size / 2) * 4, 4);
        EXPECT_EQ(Hex(front), Hex(0xFF000000u)) << "front buffer after Reset to " << size;
        sys->UnlockRect();
        sys->Release();
        back->Release();
        // A target made after the Reset starts cleared as well.
        IDirect3DTexture9* rt = nullptr;
        ASSERT_EQ(dev_->CreateTexture(size, size, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr),
                  D3D_OK);
        IDirect3DSurface9* level = nullptr;
        ASSERT_EQ(rt->GetSurfaceLevel(0, &level), D3D_OK);
        ASSERT_EQ(dev_->CreateOffscreenPlainSurface(size, size, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
        const std::vector<std::uint32_t> fresh = ReadSurface(level, sys);
        // A fresh target texture is zero in alpha too, unlike the back buffer above, which reads
        // as opaque black.
        EXPECT_TRUE(AllZero(fresh.data(), fresh.size() * 4)) << "render target after Reset to " << size;
        sys->Release();
        level->Release();
        rt->Release();
    }
}

// What one object answers, as text to compare.
std::string AdapterAnswers(IDirect3D9* d3d) {
    std::string out;
    D3DADAPTER_IDENTIFIER9 id{};
    if (d3d->GetAdapterIdentifier(0, 0, &id) != D3D_OK) return "no identifier";
    out += std::string(id.Driver) + "|" + id.Description + "|" + id.DeviceName + "|";
    D3DCAPS9 caps{};
    if (d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps) != D3D_OK) return "no caps";
    out += std::to_string(caps.MaxTextureWidth) + "x" + std::to_string(caps.MaxTextureHeight) + " aniso " +
           std::to_string(caps.MaxAnisotropy) + " vs " + std::to_string(caps.VertexShaderVersion) + " consts " +
           std::to_string(caps.MaxVertexShaderConst) + "|";
    const UINT modes = d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
    for (UINT m = 0; m < modes; ++m) {
        D3DDISPLAYMODE mode{};
        if (d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, m, &mode) != D3D_OK) return "mode " + std::to_string(m) + " missing";
        out += std::to_string(mode.Width) + "x" + std::to_string(mode.Height) + "@" + std::to_string(mode.RefreshRate) + " ";
    }
    return out;
}

// The adapter is read once, by the first object, here on a thread of its own (when this
// test runs first in its process); the context it read it from goes to the first device,
// made on the main thread.
TEST(D3d9AdapterDetails, EveryObjectAnswersTheSameOnAnyThread) {
    IDirect3D9* first = nullptr;
    // Joined at once, so the pointer is written before it is read and the thread that made the
    // object has ended by the time it is used.
    std::thread([&first] { first = Direct3DCreate9(D3D_SDK_VERSION); }).join();
    ASSERT_NE(first, nullptr);
    const std::string expected = AdapterAnswers(first);
    EXPECT_NE(expected.find("OpenGL"), std::string::npos) << expected;
    EXPECT_NE(expected.find("1920x1080@60"), std::string::npos) << expected;

    // Two at once on their own threads, while the first is still alive.
    std::string answers[2];
    // The threads only note here whether they got an object, and the checks are made after the
    // join, on the main thread, where an ASSERT can end the test.
    bool made[2] = {false, false};
    std::thread threads[2];
    for (int t = 0; t < 2; ++t) {
        // The index is captured by value, because the loop changes t while the thread may still be
        // starting. Each thread writes only its own two slots, so no lock is needed, and the main
        // thread reads them after both joins.
        threads[t] = std::thread([&answers, &made, t] {
            IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
            made[t] = d3d != nullptr;
            if (d3d == nullptr) return;
            answers[t] = AdapterAnswers(d3d);
            d3d->Release();
        });
    }
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 2; ++t) {
        ASSERT_TRUE(made[t]) << "thread " << t;
        EXPECT_EQ(answers[t], expected) << "thread " << t;
    }
    // A count of 0 shows that each call to Direct3DCreate9 gives an object with its own count: the
    // two made by the threads left no reference on this one.
    EXPECT_EQ(first->Release(), 0u);

    // One made after every other is gone answers the same, and its device works.
    IDirect3D9* later = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(later, nullptr);
    EXPECT_EQ(AdapterAnswers(later), expected);
    D3DPRESENT_PARAMETERS pp = FreshParams(8, 8);
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(later->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev), D3D_OK);
    D3DCAPS9 caps{}, adapterCaps{};
    // The device and the object that made it must report the same limits, so two fields are
    // compared between them.
    ASSERT_EQ(dev->GetDeviceCaps(&caps), D3D_OK);
    ASSERT_EQ(later->GetDeviceCaps(0, D3DDEVTYPE_HAL, &adapterCaps), D3D_OK);
    EXPECT_EQ(caps.MaxTextureWidth, adapterCaps.MaxTextureWidth);
    EXPECT_EQ(caps.MaxAnisotropy, adapterCaps.MaxAnisotropy);
    EXPECT_EQ(dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF0000FFu, 1.0f, 0), D3D_OK);
    EXPECT_EQ(dev->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    std::vector<std::uint32_t> shown;
    // Reads a single pixel at 3,3 of the 8 x 8 back buffer. The ASSERT has to come first, as
    // shown[0] exists only if the read gave a pixel.
    ASSERT_TRUE(platform::d3d9::testing::ReadBackBufferPixels(dev, 3, 3, 1, 1, shown));
    EXPECT_EQ(Hex(shown[0]), Hex(0xFF0000FFu));
    // The device goes before its maker, since it holds a reference to it; released the other way
    // round, the first count would not be 0.
    EXPECT_EQ(dev->Release(), 0u);
    EXPECT_EQ(later->Release(), 0u);
}

}  // namespace
