// The driver stores and logs these values and lays out vertex declarations with
// these records; they must keep their Direct3D 9 meanings.
#include <gtest/gtest.h>

#include <cstddef>

#include "kvlib/engine/Bitmap/kvimage.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3dx9/d3dx9.h"

// Pins the values and record layouts of the Direct3D 9 header, mostly through static_asserts, so a
// wrong constant or a shifted field stops the build. A second group of asserts ties the header's
// format numbers to those of the image code. The gtest cases at the end check result codes, the
// words of a shader code and the declaration terminator when the tests run.
static_assert(sizeof(D3DVERTEXELEMENT9) == 8);
// Stream and Offset take two bytes each, so Type starts at byte 4 and the four one-byte fields
// fill the record to 8.
static_assert(offsetof(D3DVERTEXELEMENT9, Type) == 4);
// Three colour channels of 256 entries, 16 bits each: 1536 bytes with no padding.
static_assert(sizeof(D3DGAMMARAMP) == 3 * 256 * 2);
static_assert(sizeof(D3DRECT) == 16);
static_assert(sizeof(D3DCOLOR) == 4);

static_assert(D3DFMT_A8R8G8B8 == 21 && D3DFMT_X8R8G8B8 == 22 && D3DFMT_D24X8 == 77);
// These are four-character codes with the first letter in the lowest byte: 44 58 54 31 in memory
// reads "DXT1".
static_assert(D3DFMT_DXT1 == 0x31545844u && D3DFMT_DXT3 == 0x33545844u && D3DFMT_DXT5 == 0x35545844u);
static_assert(D3DRS_BLENDOPALPHA == 209);  // the driver caches 210 render states
static_assert(D3DSAMP_DMAPOFFSET == 13);   // and 14 sampler-state types
static_assert(D3DTADDRESS_WRAP == 1 && D3DTADDRESS_CLAMP == 3);
static_assert(D3DCMP_LESSEQUAL == 4 && D3DCMP_ALWAYS == 8);
static_assert(D3DBLEND_SRCALPHA == 5 && D3DBLEND_INVSRCALPHA == 6 && D3DBLEND_ONE == 2);
static_assert(D3DCULL_CCW == 3);
static_assert(D3DPOOL_SCRATCH == 3);
static_assert(D3DPRESENT_INTERVAL_IMMEDIATE == 0x80000000u);
static_assert(D3DVERTEXTEXTURESAMPLER0 == 257);
static_assert(D3D_SDK_VERSION == 32);

// The pixel-format table names formats through its own constants.
static_assert(D3DFMT_UNKNOWN == Kv::D3DFormat::D3DFMT_UNKNOWN);
static_assert(D3DFMT_A8R8G8B8 == Kv::D3DFormat::D3DFMT_A8R8G8B8);
static_assert(D3DFMT_X8R8G8B8 == Kv::D3DFormat::D3DFMT_X8R8G8B8);
static_assert(D3DFMT_R5G6B5 == Kv::D3DFormat::D3DFMT_R5G6B5);
static_assert(D3DFMT_A1R5G5B5 == Kv::D3DFormat::D3DFMT_A1R5G5B5);
static_assert(D3DFMT_A8 == Kv::D3DFormat::D3DFMT_A8);
static_assert(D3DFMT_A8B8G8R8 == Kv::D3DFormat::D3DFMT_A8B8G8R8);
static_assert(D3DFMT_A16B16G16R16 == Kv::D3DFormat::D3DFMT_A16B16G16R16);
static_assert(D3DFMT_R16F == Kv::D3DFormat::D3DFMT_R16F);
static_assert(D3DFMT_G16R16F == Kv::D3DFormat::D3DFMT_G16R16F);
static_assert(D3DFMT_A16B16G16R16F == Kv::D3DFormat::D3DFMT_A16B16G16R16F);
static_assert(D3DFMT_R32F == Kv::D3DFormat::D3DFMT_R32F);
static_assert(D3DFMT_G32R32F == Kv::D3DFormat::D3DFMT_G32R32F);
static_assert(D3DFMT_A32B32G32R32F == Kv::D3DFormat::D3DFMT_A32B32G32R32F);

// HRESULT is signed and failures have the top bit set, so the codes are cast to unsigned before
// comparing. FAILED looks at the sign alone, which is why S_FALSE, a positive 1, counts as
// success.
TEST(D3d9Header, ResultCodesHaveTheirDirect3DValues) {
    EXPECT_EQ(static_cast<std::uint32_t>(D3DERR_DEVICELOST), 0x88760868u);
    EXPECT_EQ(static_cast<std::uint32_t>(D3DERR_DEVICENOTRESET), 0x88760869u);
    EXPECT_EQ(static_cast<std::uint32_t>(D3DERR_INVALIDCALL), 0x8876086Cu);
    EXPECT_EQ(static_cast<std::uint32_t>(D3DERR_OUTOFVIDEOMEMORY), 0x8876017Cu);
    EXPECT_EQ(static_cast<std::uint32_t>(D3DERR_WASSTILLDRAWING), 0x8876021Cu);
    EXPECT_TRUE(FAILED(D3DERR_DEVICELOST));
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    EXPECT_TRUE(FAILED(E_OUTOFMEMORY));
}

// A shader code here is three words: a version token, the program number and the end token. The
// high half of the first word tells vertex (FFFE) from pixel (FFFF), and 0200 is shader model 2.0.
TEST(D3d9Header, ShaderCodeCarriesKindAndProgram) {
    using platform::d3d9::MakeShaderCode;
    using platform::d3d9::ShaderProgram;
    constexpr auto vs = MakeShaderCode(ShaderProgram::MeshVertexSrgb);
    constexpr auto ps = MakeShaderCode(ShaderProgram::WaterPixel);
    EXPECT_EQ(vs.words[0], 0xFFFE0200u);
    EXPECT_EQ(ps.words[0], 0xFFFF0200u);
    EXPECT_EQ(vs.words[1], static_cast<DWORD>(ShaderProgram::MeshVertexSrgb));
    EXPECT_EQ(ps.words[2], platform::d3d9::ShaderEndToken);
}

TEST(D3d9Header, DeclarationEndMarksTheList) {
    // One real element and then the terminator, so index 1 must be the end marker.
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
        D3DDECL_END(),
    };
    EXPECT_EQ(elements[1].Stream, 0xFF);
    EXPECT_EQ(elements[1].Type, D3DDECLTYPE_UNUSED);
}
