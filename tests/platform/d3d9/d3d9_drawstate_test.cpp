// The draw path sets only the GL state that changed since its last draw. These tests
// draw runs of quads, one narrow column each, with the state changing between them and
// with other GL work (presents, uploads, Reset, released objects) in between; a shadow
// that goes stale shows as a column in the wrong colour. Headless, on the real GL path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "tests/support/windowedparams.h"

namespace d3d9_drawstate_test {

using platform::d3d9::MakeShaderCode;
using platform::d3d9::ShaderProgram;
namespace hooks = platform::d3d9::testing;

// Four pixels a column lets Columns() sample pixel 2 of each, away from both edges, so a
// neighbour's colour or a rounding at the edge does not reach the sample. The frame is 24 * 4 = 96
// pixels wide.
constexpr int kColumn = 4;    // pixels per drawn column
constexpr UINT kColumns = 24;
constexpr UINT kWidth = kColumns * kColumn;
constexpr UINT kHeight = 4;
// Red 0x20, green 0x40 and blue 0x60 all differ, so a blend or a channel mask that mixes channels
// up gives a visibly different result.
constexpr std::uint32_t kBackground = 0xFF204060u;

// Interleaved layout shared by every vertex buffer here: position at byte 0, colour at 12, texture
// coordinates at 16. The vertex declarations below spell out the same offsets, so a change here
// must be made there too.
struct Vertex {
    float x, y, z;
    std::uint32_t color;
    float u, v;
};
// The stream stride and the byte offset of a quad are computed from this size, and the
// declarations assume there is no padding.
static_assert(sizeof(Vertex) == 24);

// Offsets are bytes into Vertex. D3DCOLOR is a packed ARGB word, which is why the colour is a
// 32-bit integer in the struct and not four floats.
const D3DVERTEXELEMENT9 kColouredDecl[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};
// The same vertices without their colour, which then reads as white.
const D3DVERTEXELEMENT9 kUncolouredDecl[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

// Exact comparisons go through this text form so that a failing EXPECT_EQ prints both colours as
// eight hex digits instead of decimals. Eight digits and the terminator fit the 16 bytes.
std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// Compares blue, green and red at shifts 0, 8 and 16 and leaves alpha out. The tolerance of 3
// steps per channel absorbs rounding in blending and sRGB conversion; tests that expect exact
// values compare through Hex instead, alpha included.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 3) {
    for (int shift = 0; shift < 24; shift += 8) {
        if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > tolerance) {
            return false;
        }
    }
    return true;
}

// Packs an opaque colour from channels in 0..1, clamping first so that a sum above one saturates
// as the render target does. Rounds to nearest: 0.5 * 255 = 127.5 becomes 0x80, and 0.25 * 255 =
// 63.75 becomes 0x40.
std::uint32_t Rgb(float r, float g, float b) {
    auto byte = [](float v) { return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    return 0xFF000000u | byte(r) << 16 | byte(g) << 8 | byte(b);
}

// The inverse of Rgb for one channel: shift 16 picks red, 8 green and 0 blue.
float Channel(std::uint32_t argb, int shift) { return static_cast<float>((argb >> shift) & 0xFF) / 255.0f; }

// The two sRGB transfer curves, used to work out expected colours on the CPU. For 0x80 (0.502)
// encoding gives about 0.737, or 0xBC, and decoding gives about 0.216, or 0x37, far enough apart
// that a missing or doubled conversion falls outside the tolerance of Near.
float ToSrgb(float c) { return c <= 0.0031308f ? c * 12.92f : 1.055f * std::pow(c, 1.0f / 2.4f) - 0.055f; }
float FromSrgb(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// Owns the device and everything the tests draw with. A test usually goes ClearFrame, then state
// changes and DrawColumn calls, then Columns, which presents and reads one colour per column.
// Helpers that return nothing use ASSERT_EQ, which leaves only the helper itself; helpers that
// return a value have to use EXPECT_EQ.
class D3d9DrawState : public ::testing::Test {
protected:
    void SetUp() override {
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d_, nullptr);
        D3DPRESENT_PARAMETERS pp = Params();
        ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev_), D3D_OK);
        ASSERT_EQ(dev_->CreateVertexDeclaration(kColouredDecl, &coloured_), D3D_OK);
        ASSERT_EQ(dev_->CreateVertexDeclaration(kUncolouredDecl, &uncoloured_), D3D_OK);
        // Use comes before Pipeline because Pipeline binds vs_ and ps_ again and needs them
        // created.
        Use(ShaderProgram::MiscVertexLinear, ShaderProgram::ModulatePixel);
        Pipeline();
    }

    // Runs after a failed SetUp too, so each pointer is tested before use. Bindings go first, then
    // the owned objects, the shaders and declarations, and last the device and the Direct3D object
    // that made it.
    void TearDown() override {
        if (dev_ != nullptr) {
            // Textures, stream and indices are unbound while the device is still there, so that
            // the releases that follow are not of objects still in use by the next draw.
            for (DWORD stage = 0; stage < 2; ++stage) dev_->SetTexture(stage, nullptr);
            dev_->SetStreamSource(0, nullptr, 0, 0);
            dev_->SetIndices(nullptr);
        }
        // Includes the index buffer: Indices() registers it with Own, so ib_ must not be released
        // a second time here.
        for (auto& release : owned_) release();
        if (vs_ != nullptr) vs_->Release();
        if (ps_ != nullptr) ps_->Release();
        if (coloured_ != nullptr) coloured_->Release();
        if (uncoloured_ != nullptr) uncoloured_->Release();
        if (dev_ != nullptr) {
            // Doubles as a leak check in every test: a reference to the device still held
            // somewhere leaves the count above zero.
            EXPECT_EQ(dev_->Release(), 0u);
        }
        if (d3d_ != nullptr) d3d_->Release();
    }

    // Shared by SetUp and the Reset helper, so that a reset device differs from the first one only
    // in what the caller changes, which is the width.
    static D3DPRESENT_PARAMETERS Params() { return testfiles::WindowedParams(kWidth, kHeight, D3DFMT_X8R8G8B8, true); }

    // Replaces the current shader pair and binds the new one. The fixture holds one reference to
    // each shader in vs_ and ps_; the old pair is dropped here and the last pair in TearDown, so a
    // test can switch programs midway without releasing anything.
    void Use(ShaderProgram vertex, ShaderProgram pixel) {
        if (vs_ != nullptr) vs_->Release();
        if (ps_ != nullptr) ps_->Release();
        const auto vc = MakeShaderCode(vertex);
        const auto pc = MakeShaderCode(pixel);
        ASSERT_EQ(dev_->CreateVertexShader(vc.words, &vs_), D3D_OK);
        ASSERT_EQ(dev_->CreatePixelShader(pc.words, &ps_), D3D_OK);
        ASSERT_EQ(dev_->SetVertexShader(vs_), D3D_OK);
        ASSERT_EQ(dev_->SetPixelShader(ps_), D3D_OK);
    }

    // Programs, geometry and the states the tables vary, at the values every case starts from.
    void Pipeline() {
        // Use has already bound these when SetUp calls this; the repeat is for the Reset helper,
        // where the device has lost its bindings but the shader objects live on.
        ASSERT_EQ(dev_->SetVertexShader(vs_), D3D_OK);
        ASSERT_EQ(dev_->SetPixelShader(ps_), D3D_OK);
        ASSERT_EQ(dev_->SetVertexDeclaration(coloured_), D3D_OK);
        // Made on the first call only. The buffer is in the managed pool and so outlives a device
        // Reset, after which it just needs binding again.
        if (ib_ == nullptr) ib_ = Indices();
        ASSERT_EQ(dev_->SetIndices(ib_), D3D_OK);
        Scale(1.0f);
        BaseStates();
    }

    // Puts the listed states back after a case has changed some of them. It does not touch
    // textures, the mip filter, shader constants or stream bindings, so a test that changes those
    // has to restore them itself. A state added to a case table needs an entry here, or it leaks
    // into the draws that follow.
    void BaseStates() {
        const std::pair<D3DRENDERSTATETYPE, DWORD> states[] = {
            {D3DRS_ZENABLE, TRUE},
            {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
            {D3DRS_ZWRITEENABLE, TRUE},
            {D3DRS_CULLMODE, D3DCULL_CCW},
            {D3DRS_FILLMODE, D3DFILL_SOLID},
            {D3DRS_ALPHABLENDENABLE, FALSE},
            {D3DRS_SRCBLEND, D3DBLEND_ONE},
            {D3DRS_DESTBLEND, D3DBLEND_ZERO},
            {D3DRS_ALPHATESTENABLE, FALSE},
            {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
            {D3DRS_ALPHAREF, 0},
            {D3DRS_FOGENABLE, FALSE},
            {D3DRS_FOGCOLOR, 0},
            {D3DRS_SRGBWRITEENABLE, FALSE},
            {D3DRS_COLORWRITEENABLE, 0xF},
        };
        // Every state is set each time, changed or not, so the draws also run through many sets
        // that repeat the current value.
        for (const auto& [state, value] : states) dev_->SetRenderState(state, value);
        for (DWORD stage = 0; stage < 2; ++stage) {
            dev_->SetSamplerState(stage, D3DSAMP_SRGBTEXTURE, 0);
            dev_->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
            // Point filtering makes a sample return one texel unmixed, which the exact colour
            // comparisons depend on.
            dev_->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_POINT);
            dev_->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        }
    }

    // Register c4 of the pixel shader; only x is used as the scale, and 1 leaves the colour as the
    // vertices and textures give it.
    void Scale(float scale) {
        const float c4[4] = {scale, 0, 0, 0};
        ASSERT_EQ(dev_->SetPixelShaderConstantF(4, c4, 1), D3D_OK);
    }

    // Rows c8..c11 carry a unit quad to column i, full height, at depth z.
    void Place(UINT column, float z = 0.5f) {
        // Clip space is 2 wide, so a column takes 2/24 of it. Column 3 runs from -1 + 3 * 2/24 =
        // -0.75 to about -0.667, which is pixels 12 to 15 of 96, and Columns() reads pixel 14.
        const float w = 2.0f / kColumns;
        // Vertices multiply as row vectors: the first two rows scale x and y, the fourth moves the
        // quad to its column and down to the bottom edge. The third row is zero, so the vertex's
        // own z is dropped and the depth comes from the argument alone.
        const float rows[16] = {w, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, -1 + w * static_cast<float>(column), -1, z, 1};
        ASSERT_EQ(dev_->SetVertexShaderConstantF(8, rows, 4), D3D_OK);
    }

    // Two triangles, 0-1-2 and 0-2-3, over the four corners of a quad: six 16-bit indices make the
    // 12 bytes. Every quad draws with these same indices, and the stream offset picks which quad
    // they refer to. The fixture owns the buffer.
    IDirect3DIndexBuffer9* Indices() {
        IDirect3DIndexBuffer9* ib = nullptr;
        EXPECT_EQ(dev_->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
        void* data = nullptr;
        EXPECT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
        const std::uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
        std::memcpy(data, idx, sizeof idx);
        EXPECT_EQ(ib->Unlock(), D3D_OK);
        Own(ib);
        return ib;
    }

    // Unit quads (clockwise on screen), one after the other, each of one colour and texture coordinate.
    IDirect3DVertexBuffer9* Quads(const std::vector<std::uint32_t>& colours, float u = 0.5f, bool own = true) {
        std::vector<Vertex> v;
        // Top left, top right, bottom right, bottom left. This order is clockwise on screen, so
        // the base state D3DCULL_CCW keeps the quads and D3DCULL_CW removes them.
        const float corners[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        for (std::uint32_t colour : colours) {
            for (const auto& c : corners) v.push_back({c[0], c[1], 0.0f, colour, u, 0.5f});
        }
        IDirect3DVertexBuffer9* vb = nullptr;
        const auto bytes = static_cast<UINT>(v.size() * sizeof(Vertex));
        EXPECT_EQ(dev_->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
        void* data = nullptr;
        EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, v.data(), bytes);
        EXPECT_EQ(vb->Unlock(), D3D_OK);
        if (own) Own(vb);
        return vb;
    }

    // A managed A8R8G8B8 texture of one row of texels.
    IDirect3DTexture9* Texels(const std::vector<std::uint32_t>& argb, bool own = true) {
        IDirect3DTexture9* tex = nullptr;
        EXPECT_EQ(dev_->CreateTexture(static_cast<UINT>(argb.size()), 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex,
                                      nullptr),
                  D3D_OK);
        Fill(tex, argb);
        if (own) Own(tex);
        return tex;
    }

    // Rewrites all of level 0 through an ordinary lock. One copy is enough because the texture has
    // a single row, so the pitch does not come into it. The vector must hold as many texels as the
    // texture is wide.
    void Fill(IDirect3DTexture9* tex, const std::vector<std::uint32_t>& argb) {
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
        std::memcpy(lr.pBits, argb.data(), argb.size() * 4);
        ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
    }

    // Draws one quad of a buffer into a column with whatever state, texture and declaration are
    // set at that moment. Both the vertex constants and the stream are set anew on each call, so
    // consecutive draws differ at least in their constants.
    HRESULT DrawColumn(UINT column, IDirect3DVertexBuffer9* vb, UINT quad = 0) {
        Place(column);
        // Quad 1 starts at byte 1 * 4 * 24 = 96. The quad is chosen by this offset and not by a
        // base vertex, so the indices stay 0 to 3.
        dev_->SetStreamSource(0, vb, quad * 4 * sizeof(Vertex), sizeof(Vertex));
        return dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
    }

    // The surface comes back with a reference that the caller has to release; the swap chain is
    // needed only to reach it. Returns null if either step fails, after recording the failure.
    IDirect3DSurface9* BackBuffer() {
        IDirect3DSwapChain9* chain = nullptr;
        IDirect3DSurface9* back = nullptr;
        EXPECT_EQ(dev_->GetSwapChain(0, &chain), D3D_OK);
        if (chain == nullptr) return nullptr;
        EXPECT_EQ(chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        chain->Release();
        return back;
    }

    // Depth is cleared to 1.0, so quads placed at the usual 0.5 pass the LESSEQUAL test.
    void ClearFrame() { ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0), D3D_OK); }

    // Presents, then the colour at the middle of each column.
    std::vector<std::uint32_t> Columns() {
        // The frame ends here: draws made after this call belong to the next one, and a test that
        // needs a known background has to clear again.
        EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        std::vector<std::uint32_t> row, out;
        EXPECT_TRUE(hooks::ReadBackBufferPixels(dev_, 0, kHeight / 2, kWidth, 1, row));
        // Samples the middle of the column on the one row read: column 3 gives pixel 3 * 4 + 2 =
        // 14.
        for (UINT c = 0; c < kColumns && !row.empty(); ++c) out.push_back(row[c * kColumn + kColumn / 2]);
        // If the read failed, the result is padded with zeros to its full length, so tests can
        // index any column without checking the size.
        out.resize(kColumns, 0);
        return out;
    }

    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* dev_ = nullptr;
    IDirect3DVertexDeclaration9* coloured_ = nullptr;
    IDirect3DVertexDeclaration9* uncoloured_ = nullptr;
    IDirect3DVertexShader9* vs_ = nullptr;
    IDirect3DPixelShader9* ps_ = nullptr;
    IDirect3DIndexBuffer9* ib_ = nullptr;
    // Released at the end, before the device.
    template <class T>
    void Own(T* object) {
        // Stands for exactly one Release at teardown, in the order of registration. An object
        // registered here must not also be released by the test.
        owned_.push_back([object] { object->Release(); });
    }
    std::vector<std::function<void()>> owned_;
};

// One row of the state table. The set function runs on top of the base states with no texture
// bound, and want is the colour its column must show, compared with Near.
struct StateCase {
    const char* what;
    std::function<void(IDirect3DDevice9*)> set;
    std::uint32_t colour;  // of the quad's vertices; textures are white unless the case binds one
    std::uint32_t want;
};

// Each case draws after the plain draw before it and before the plain draw after it,
// so both setting a state and taking it back are seen.
TEST_F(D3d9DrawState, ConsecutiveDrawsFollowEveryStateChange) {
    // Builds a setter that captures state and value by copy, since it is stored in the table and
    // runs long after this call has returned.
    auto rs = [](D3DRENDERSTATETYPE state, DWORD value) {
        return [=](IDirect3DDevice9* d) { d->SetRenderState(state, value); };
    };
    // Chains two setters into one and nests for more. The first argument runs first.
    auto both = [](auto a, auto b) {
        return [=](IDirect3DDevice9* d) {
            a(d);
            b(d);
        };
    };
    const float bg[3] = {Channel(kBackground, 16), Channel(kBackground, 8), Channel(kBackground, 0)};
    const std::uint32_t plain = 0xFF80C040u;
    IDirect3DTexture9* grey = Texels({0xFF808080u});
    const float g = 0x80 / 255.0f;
    // Some neighbours differ in one value only: the alpha reference goes from 0x80 to 0xD0 and the
    // fog colour from green to blue. In those the column shows whether the value itself reached
    // GL, and not just the switch that turns the feature on.
    const StateCase cases[] = {
        {"blended half over the background",
         both(both(rs(D3DRS_ALPHABLENDENABLE, TRUE), rs(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA)),
              rs(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA)),
         0x80FFFFFFu, Rgb(g + (1 - g) * bg[0], g + (1 - g) * bg[1], g + (1 - g) * bg[2])},
        {"added to the background",
         both(both(rs(D3DRS_ALPHABLENDENABLE, TRUE), rs(D3DRS_SRCBLEND, D3DBLEND_ONE)), rs(D3DRS_DESTBLEND, D3DBLEND_ONE)),
         0xFF404040u, Rgb(0.25f + bg[0], 0.25f + bg[1], 0.25f + bg[2])},
        {"alpha test rejects", both(both(rs(D3DRS_ALPHATESTENABLE, TRUE), rs(D3DRS_ALPHAFUNC, D3DCMP_GREATER)), rs(D3DRS_ALPHAREF, 0x80)),
         0x40FF0000u, kBackground},
        {"alpha test passes", both(both(rs(D3DRS_ALPHATESTENABLE, TRUE), rs(D3DRS_ALPHAFUNC, D3DCMP_GREATER)), rs(D3DRS_ALPHAREF, 0x80)),
         0xC0FF0000u, 0xFFFF0000u},
        {"alpha test against another reference",
         both(both(rs(D3DRS_ALPHATESTENABLE, TRUE), rs(D3DRS_ALPHAFUNC, D3DCMP_GREATER)), rs(D3DRS_ALPHAREF, 0xD0)),
         0xC0FF0000u, kBackground},
        {"fogged", both(rs(D3DRS_FOGENABLE, TRUE), rs(D3DRS_FOGCOLOR, 0xFF00FF00u)), 0xFFFF0000u, 0xFF00FF00u},
        {"fogged in another colour", both(rs(D3DRS_FOGENABLE, TRUE), rs(D3DRS_FOGCOLOR, 0xFF0000FFu)), 0xFFFF0000u,
         0xFF0000FFu},
        {"written as sRGB", rs(D3DRS_SRGBWRITEENABLE, TRUE), 0xFF808080u, Rgb(ToSrgb(g), ToSrgb(g), ToSrgb(g))},
        {"stage 0 read as sRGB",
         [grey](IDirect3DDevice9* d) {
             // Stored 0x80 decodes to about 0x37, while the next case binds the same texture
             // without decoding and must show 0x80 again. The sampler flag alone tells the two
             // apart.
             d->SetTexture(0, grey);
             d->SetSamplerState(0, D3DSAMP_SRGBTEXTURE, 1);
         },
         0xFFFFFFFFu, Rgb(FromSrgb(g), FromSrgb(g), FromSrgb(g))},
        {"stage 0 textured, read as it is", [grey](IDirect3DDevice9* d) { d->SetTexture(0, grey); }, 0xFFFFFFFFu,
         Rgb(g, g, g)},
        {"red writes only", rs(D3DRS_COLORWRITEENABLE, 1), 0xFFFFFFFFu, Rgb(1, bg[1], bg[2])},
        {"culled as clockwise", rs(D3DRS_CULLMODE, D3DCULL_CW), 0xFFFFFFFFu, kBackground},
        {"fails the depth test", rs(D3DRS_ZFUNC, D3DCMP_GREATER), 0xFFFFFFFFu, kBackground},
        {"fogged, blended and written as sRGB",
         both(both(rs(D3DRS_FOGENABLE, TRUE), rs(D3DRS_FOGCOLOR, 0xFF808080u)),
              both(rs(D3DRS_SRGBWRITEENABLE, TRUE),
                   both(rs(D3DRS_ALPHABLENDENABLE, TRUE), both(rs(D3DRS_SRCBLEND, D3DBLEND_ONE), rs(D3DRS_DESTBLEND, D3DBLEND_ZERO))))),
         0xFFFF0000u, Rgb(ToSrgb(g), ToSrgb(g), ToSrgb(g))},
    };
    // Each case takes two columns, its own and a plain one after it, so 12 fit in a frame. The 14
    // cases take two frames: 12, then 2.
    constexpr UINT kPerFrame = kColumns / 2;
    const UINT count = static_cast<UINT>(std::size(cases));
    for (UINT first = 0; first < count; first += kPerFrame) {
        ClearFrame();
        const UINT last = std::min(count, first + kPerFrame);
        std::vector<IDirect3DVertexBuffer9*> vbs;
        // All buffers of the frame are made before its first draw, so that no vertex upload falls
        // between the draws and only state changes separate them. Quad 0 has the case's colour and
        // quad 1 the plain one.
        for (UINT i = first; i < last; ++i) vbs.push_back(Quads({cases[i].colour, plain}));
        for (UINT i = first; i < last; ++i) {
            const UINT column = 2 * (i - first);
            cases[i].set(dev_);
            ASSERT_EQ(DrawColumn(column, vbs[i - first], 0), D3D_OK) << cases[i].what;
            // BaseStates leaves textures alone, so the grey texture of the stage 0 cases has to be
            // taken off here or the plain column would come out darker.
            dev_->SetTexture(0, nullptr);
            BaseStates();
            ASSERT_EQ(DrawColumn(column + 1, vbs[i - first], 1), D3D_OK) << "after " << cases[i].what;
        }
        const std::vector<std::uint32_t> got = Columns();
        for (UINT i = first; i < last; ++i) {
            const UINT column = 2 * (i - first);
            EXPECT_TRUE(Near(got[column], cases[i].want)) << cases[i].what << ": " << Hex(got[column]) << ", want "
                                                          << Hex(cases[i].want);
            // A state that was set but not taken back shows up here, in the column to the right of
            // the case that set it.
            EXPECT_TRUE(Near(got[column + 1], plain)) << "plain after " << cases[i].what << ": " << Hex(got[column + 1]);
        }
    }
}

// The address mode changes while the texture stays: u = 1.25 wraps to the first texel
// and clamps to the last.
TEST_F(D3d9DrawState, SamplerStateChangesWithTheSameTexture) {
    // Texel 0 is red and covers u from 0 to 0.5; texel 1 is green and covers the rest.
    IDirect3DTexture9* tex = Texels({0xFFFF0000u, 0xFF00FF00u});
    IDirect3DVertexBuffer9* vb = Quads({0xFFFFFFFFu}, 1.25f);
    ASSERT_EQ(dev_->SetTexture(0, tex), D3D_OK);
    // Mirroring turns 1.25 into 2 - 1.25 = 0.75, which is the green texel, the same as clamping.
    // Wrap, which turns it into 0.25, is returned to from both other modes, so a change that does
    // not get through shows as the wrong colour.
    const struct {
        DWORD address;
        std::uint32_t want;
    } cases[] = {
        {D3DTADDRESS_WRAP, 0xFFFF0000u},  {D3DTADDRESS_CLAMP, 0xFF00FF00u}, {D3DTADDRESS_WRAP, 0xFFFF0000u},
        {D3DTADDRESS_MIRROR, 0xFF00FF00u}, {D3DTADDRESS_CLAMP, 0xFF00FF00u}, {D3DTADDRESS_WRAP, 0xFFFF0000u},
    };
    ClearFrame();
    for (UINT i = 0; i < std::size(cases); ++i) {
        // The texture is not set again, so the sampler change alone must make the next draw update
        // what GL holds for this stage.
        dev_->SetSamplerState(0, D3DSAMP_ADDRESSU, cases[i].address);
        ASSERT_EQ(DrawColumn(i, vb), D3D_OK);
    }
    const std::vector<std::uint32_t> got = Columns();
    for (UINT i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(Hex(got[i]), Hex(cases[i].want)) << "draw " << i << ", address mode " << cases[i].address;
    }
}

// Same program throughout: the vertex constants place each quad, the pixel constant
// scales its colour.
TEST_F(D3d9DrawState, ConstantsChangedBetweenDrawsOfOneProgramReachIt) {
    IDirect3DVertexBuffer9* vb = Quads({0xFFFFFFFFu});
    // The repeated 0.5 leaves the pixel constant as it was while the vertex constants still move
    // the quad. The return from 0.25 to 1.0 shows that a value used earlier is sent again.
    const float scales[] = {1.0f, 0.5f, 0.5f, 0.25f, 1.0f, 0.75f};
    ClearFrame();
    for (UINT i = 0; i < std::size(scales); ++i) {
        Scale(scales[i]);
        ASSERT_EQ(DrawColumn(i, vb), D3D_OK);
    }
    const std::vector<std::uint32_t> got = Columns();
    for (UINT i = 0; i < std::size(scales); ++i) {
        EXPECT_TRUE(Near(got[i], Rgb(scales[i], scales[i], scales[i]))) << "draw " << i << ": " << Hex(got[i]);
    }
    // The first column after the six drawn. If a draw had used stale or wrong placement constants,
    // it could have spilled in here.
    EXPECT_EQ(Hex(got[std::size(scales)]), Hex(kBackground)) << "nothing drawn past the last column";
}

// Declarations, streams and offsets alternate; a declaration without colour reads white.
TEST_F(D3d9DrawState, VertexInputFollowsDeclarationsStreamsAndOffsets) {
    // Quad 0 is red and quad 1, at byte 96, is blue, so the stream offset alone changes the
    // colour.
    IDirect3DVertexBuffer9* first = Quads({0xFFFF0000u, 0xFF0000FFu});
    IDirect3DVertexBuffer9* second = Quads({0xFF00FF00u});
    struct Case {
        IDirect3DVertexDeclaration9* declaration;
        IDirect3DVertexBuffer9* vb;
        UINT quad;
        std::uint32_t want;
    };
    // Successive rows change the declaration alone, the offset alone, or the buffer together with
    // the offset. Rows 0 to 2 keep buffer and offset and only switch the colour element off and on
    // again: red, white, red.
    const Case cases[] = {
        {coloured_, first, 0, 0xFFFF0000u},   {uncoloured_, first, 0, 0xFFFFFFFFu}, {coloured_, first, 0, 0xFFFF0000u},
        {coloured_, first, 1, 0xFF0000FFu},   {coloured_, second, 0, 0xFF00FF00u},  {uncoloured_, second, 0, 0xFFFFFFFFu},
        {uncoloured_, first, 1, 0xFFFFFFFFu}, {coloured_, first, 1, 0xFF0000FFu},   {coloured_, first, 0, 0xFFFF0000u},
    };
    ClearFrame();
    for (UINT i = 0; i < std::size(cases); ++i) {
        ASSERT_EQ(dev_->SetVertexDeclaration(cases[i].declaration), D3D_OK);
        ASSERT_EQ(DrawColumn(i, cases[i].vb, cases[i].quad), D3D_OK);
    }
    const std::vector<std::uint32_t> got = Columns();
    for (UINT i = 0; i < std::size(cases); ++i) EXPECT_EQ(Hex(got[i]), Hex(cases[i].want)) << "draw " << i;
}

// Opens protected parts of the fixture to the lambdas in the case table below, which are not
// members and could not reach them otherwise.
class D3d9DrawStateBetween : public D3d9DrawState {
public:
    using D3d9DrawState::Quads;
    using D3d9DrawState::Texels;
    using D3d9DrawState::Fill;
    using D3d9DrawState::BackBuffer;
    IDirect3DDevice9* device() { return dev_; }
    IDirect3DIndexBuffer9* indices() { return ib_; }
    HRESULT Draw(UINT column, IDirect3DVertexBuffer9* vb) { return DrawColumn(column, vb); }
    // Resets the device at another width with the same height and format. Textures are unbound
    // beforehand, and Pipeline runs afterwards because a Reset returns states and bindings to
    // their defaults.
    void Reset(UINT width) {
        for (DWORD stage = 0; stage < 2; ++stage) dev_->SetTexture(stage, nullptr);
        D3DPRESENT_PARAMETERS pp = Params();
        pp.BackBufferWidth = width;
        ASSERT_EQ(dev_->Reset(&pp), D3D_OK);
        Pipeline();
    }
};

// Work between draws that binds GL state of its own, or frees names a later object gets.
struct BetweenCase {
    const char* what;
    // Runs between a draw and the next one with the same device state; may change which
    // texture stage 0 holds, and says what the second draw shows.
    std::function<std::uint32_t(D3d9DrawStateBetween&)> between;
    // A present hands the next draws a discarded back buffer: the first draw's column
    // was shown, and need not be in the buffer drawn after it.
    bool keepsFirst = true;
};

TEST_F(D3d9DrawStateBetween, DrawsAfterOtherGlWorkSetWhatTheyNeed) {
    IDirect3DTexture9* red = Texels({0xFFFF0000u});
    IDirect3DTexture9* other = Texels({0xFF0000FFu});
    IDirect3DVertexBuffer9* vb = Quads({0xFFFFFFFFu});
    // Every entry returns what the second draw must show: red where the work in between must make
    // no difference, another colour where it changed the texel data or the texture bound to stage
    // 0.
    const BetweenCase cases[] = {
        {"a present",
         [](D3d9DrawStateBetween& t) {
             EXPECT_EQ(t.device()->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
             return 0xFFFF0000u;
         },
         false},
        {"a read-back of the back buffer",
         [](D3d9DrawStateBetween& t) {
             IDirect3DSurface9* back = t.BackBuffer();
             IDirect3DSurface9* copy = nullptr;
             // BackBuffer has already recorded the failure at this point; returning early just
             // keeps the calls below from using a null surface.
             if (back == nullptr) return 0u;
             EXPECT_EQ(t.device()->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                                nullptr),
                       D3D_OK);
             EXPECT_EQ(t.device()->GetRenderTargetData(back, copy), D3D_OK);
             copy->Release();
             back->Release();
             return 0xFFFF0000u;
         }},
        {"a new texture",
         [](D3d9DrawStateBetween& t) {
             // The new texture is never bound to stage 0. Creating and filling it must not leave
             // it standing in for the red one, or the second draw would come out blue.
             t.Texels({0xFF0000FFu});
             return 0xFFFF0000u;
         }},
        {"an upload into a texture not bound",
         [other](D3d9DrawStateBetween& t) {
             // Only the unbound texture changes, so column 1 must stay red; cyan or blue there
             // would mean that the upload had displaced the bound texture.
             t.Fill(other, {0xFF00FFFFu});
             return 0xFFFF0000u;
         }},
        {"an upload into the bound texture",
         [red](D3d9DrawStateBetween& t) {
             t.Fill(red, {0xFF00FF00u});
             // No SetTexture follows the upload, so the next draw has to show the new texels of a
             // texture that was bound all along.
             return 0xFF00FF00u;
         }},
        {"a rewrite of the bound index buffer",
         [](D3d9DrawStateBetween& t) {
             void* data = nullptr;
             EXPECT_EQ(t.indices()->Lock(0, 0, &data, 0), D3D_OK);
             // The same six indices as before, so the picture must not change. What is tried here
             // is the lock and unlock of a buffer that the next draw still uses.
             const std::uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
             if (data != nullptr) std::memcpy(data, idx, sizeof idx);
             EXPECT_EQ(t.indices()->Unlock(), D3D_OK);
             return 0xFFFF0000u;
         }},
        {"a released texture and a new one in its place",
         [](D3d9DrawStateBetween& t) {
             // Not owned by the fixture, since it is released a few lines down.
             IDirect3DTexture9* old = t.Texels({0xFF0000FFu}, false);
             t.device()->SetTexture(0, old);
             // Drawing with the old texture makes it the one GL last used on stage 0. The last
             // column is out of the way of columns 0 and 1, which the test reads.
             t.Draw(kColumns - 1, t.Quads({0xFFFFFFFFu}));
             // Unbinding comes before the release, so that the device is no longer using the
             // texture when it goes and its GL name can be handed to the yellow one made next.
             t.device()->SetTexture(0, nullptr);
             old->Release();
             t.device()->SetTexture(0, t.Texels({0xFFFFFF00u}));
             return 0xFFFFFF00u;
         }},
    };
    // Stage 1 is textured too (white), so that either stage can show a wrong binding.
    IDirect3DTexture9* white = Texels({0xFFFFFFFFu});
    for (const BetweenCase& c : cases) {
        // The bound-texture case leaves this texture green, so every round starts by filling it
        // red again.
        Fill(red, {0xFFFF0000u});
        ASSERT_EQ(dev_->SetTexture(0, red), D3D_OK);
        ASSERT_EQ(dev_->SetTexture(1, white), D3D_OK);
        ClearFrame();
        ASSERT_EQ(DrawColumn(0, vb), D3D_OK) << c.what;
        // Must run between the two draws, and before the second is issued, since it may rebind
        // stage 0. The two draws otherwise differ only in their column.
        const std::uint32_t want = c.between(*this);
        ASSERT_EQ(DrawColumn(1, vb), D3D_OK) << c.what;
        const std::vector<std::uint32_t> got = Columns();
        if (c.keepsFirst) {
            EXPECT_EQ(Hex(got[0]), Hex(0xFFFF0000u)) << "before " << c.what;
        }
        EXPECT_EQ(Hex(got[1]), Hex(want)) << "after " << c.what;
    }
}

// A vertex buffer released between draws, and a new one that may take its GL name.
TEST_F(D3d9DrawStateBetween, ANewVertexBufferInPlaceOfAReleasedOneIsDrawn) {
    ClearFrame();
    // Neighbouring draws alternate between cyan and magenta. If a draw kept the vertex input of
    // the released buffer because the new one has the same name, it would show its neighbour's
    // colour.
    for (UINT i = 0; i < 6; ++i) {
        const std::uint32_t colour = i % 2 == 0 ? 0xFF00FFFFu : 0xFFFF00FFu;
        IDirect3DVertexBuffer9* vb = Quads({colour}, 0.5f, false);
        ASSERT_EQ(DrawColumn(i, vb), D3D_OK);
        // The stream has to be unbound first, so that the Release below drops the last use of the
        // buffer before the next one is created.
        dev_->SetStreamSource(0, nullptr, 0, 0);
        vb->Release();
    }
    const std::vector<std::uint32_t> got = Columns();
    for (UINT i = 0; i < 6; ++i) EXPECT_EQ(Hex(got[i]), Hex(i % 2 == 0 ? 0xFF00FFFFu : 0xFFFF00FFu)) << "draw " << i;
}

// A dynamic buffer rewritten through discarding locks between draws: each draw shows what
// was written for it, a discarding lock of part of the buffer writes that part, and a plain
// lock afterwards reads what the discarding locks wrote.
TEST_F(D3d9DrawStateBetween, DiscardingLocksOfADynamicBufferAreDrawnAndReadBack) {
    constexpr UINT kQuad = 4 * sizeof(Vertex);
    IDirect3DVertexBuffer9* vb = nullptr;
    // Room for two quads, 192 bytes. Dynamic buffers cannot live in the managed pool, hence the
    // default pool, unlike the buffers from Quads.
    ASSERT_EQ(dev_->CreateVertexBuffer(2 * kQuad, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &vb, nullptr),
              D3D_OK);
    Own(vb);
    auto write = [](void* data, std::uint32_t colour) {
        const float corners[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
        auto* v = static_cast<Vertex*>(data);
        for (int i = 0; i < 4; ++i) v[i] = {corners[i][0], corners[i][1], 0.0f, colour, 0.5f, 0.5f};
    };
    const std::uint32_t colours[] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
    ClearFrame();
    for (UINT i = 0; i < std::size(colours); ++i) {
        void* data = nullptr;
        // Locks the whole buffer but writes only its first quad. The four draws are read back
        // together at the end, so each must keep the contents it was issued with although the same
        // bytes are rewritten for the next.
        ASSERT_EQ(vb->Lock(0, 0, &data, D3DLOCK_DISCARD), D3D_OK);
        ASSERT_NE(data, nullptr);
        write(data, colours[i]);
        ASSERT_EQ(vb->Unlock(), D3D_OK);
        ASSERT_EQ(DrawColumn(i, vb), D3D_OK);
    }
    // The second quad alone, discarding the rest.
    void* data = nullptr;
    // Offset 96, size 96. The returned pointer already stands at the offset, so write fills quad 1
    // from the start of data.
    ASSERT_EQ(vb->Lock(kQuad, kQuad, &data, D3DLOCK_DISCARD), D3D_OK);
    ASSERT_NE(data, nullptr);
    write(data, 0xFFFF00FFu);
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    ASSERT_EQ(DrawColumn(4, vb, 1), D3D_OK);
    // A plain lock sees the second quad as written, and its change is drawn.
    ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
    ASSERT_NE(data, nullptr);
    // This lock starts at byte 0, so quad 1 has to be reached by adding its offset, unlike in the
    // partial lock above.
    auto* quad = reinterpret_cast<Vertex*>(static_cast<std::uint8_t*>(data) + kQuad);
    EXPECT_EQ(Hex(quad[0].color), Hex(0xFFFF00FFu));
    // Corner 1 is the top right one, at x = 1. Checking a position as well as a colour shows that
    // whole vertices came back.
    EXPECT_EQ(quad[1].x, 1.0f);
    // Only the colours are rewritten. The positions stay as the discarding lock left them, so
    // column 5 is drawn correctly only if those were kept too.
    for (int i = 0; i < 4; ++i) quad[i].color = 0xFF00FFFFu;
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    ASSERT_EQ(DrawColumn(5, vb, 1), D3D_OK);
    dev_->SetStreamSource(0, nullptr, 0, 0);

    const std::vector<std::uint32_t> got = Columns();
    for (UINT i = 0; i < std::size(colours); ++i) EXPECT_EQ(Hex(got[i]), Hex(colours[i])) << "draw " << i;
    EXPECT_EQ(Hex(got[4]), Hex(0xFFFF00FFu)) << "the partial discarding lock";
    EXPECT_EQ(Hex(got[5]), Hex(0xFF00FFFFu)) << "the plain lock after it";
}

// Render-target textures released while they are the target, and new ones (which may
// take the same GL name) cleared and then sampled.
TEST_F(D3d9DrawStateBetween, ANewRenderTargetInPlaceOfAReleasedOneIsDrawnInto) {
    IDirect3DSurface9* back = BackBuffer();
    ASSERT_NE(back, nullptr);
    IDirect3DVertexBuffer9* vb = Quads({0xFFFFFFFFu});
    const std::uint32_t colours[] = {0xFFFF8000u, 0xFF0080FFu, 0xFF80FF00u};
    ClearFrame();
    for (UINT i = 0; i < std::size(colours); ++i) {
        IDirect3DTexture9* target = nullptr;
        ASSERT_EQ(dev_->CreateTexture(kWidth, kHeight, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                      &target, nullptr),
                  D3D_OK);
        IDirect3DSurface9* level = nullptr;
        ASSERT_EQ(target->GetSurfaceLevel(0, &level), D3D_OK);
        ASSERT_EQ(dev_->SetRenderTarget(0, level), D3D_OK);
        // Fills the new texture with its colour. The depth clear is needed as well, because no
        // depth buffer clear comes between the draws of the separate rounds otherwise.
        ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colours[i], 1.0f, 0), D3D_OK);
        // Back to the frame's own target before sampling, since a texture cannot be read while it
        // is being drawn into.
        ASSERT_EQ(dev_->SetRenderTarget(0, back), D3D_OK);
        ASSERT_EQ(dev_->SetTexture(0, target), D3D_OK);
        ASSERT_EQ(DrawColumn(i, vb), D3D_OK);
        dev_->SetTexture(0, nullptr);
        // Makes the texture the target once more, so that it is still bound as one when its last
        // references are dropped below. The next round, or the call after the loop, replaces it.
        ASSERT_EQ(dev_->SetRenderTarget(0, level), D3D_OK);
        // Black differs from each of the three colours. Column i was drawn before this clear and
        // must keep the colour the texture had then.
        ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);  // bound while released
        level->Release();
        target->Release();
    }
    // Columns reads the back buffer, so it has to be the target again before the present.
    ASSERT_EQ(dev_->SetRenderTarget(0, back), D3D_OK);
    const std::vector<std::uint32_t> got = Columns();
    for (UINT i = 0; i < std::size(colours); ++i) EXPECT_EQ(Hex(got[i]), Hex(colours[i])) << "target " << i;
    // BackBuffer handed out this reference, and it is held until the last use of the surface as a
    // target.
    back->Release();
}

// Reset makes a new back buffer (whose names the old one may hand on) and brings the
// default states back; the first draw after it sets everything it needs.
TEST_F(D3d9DrawStateBetween, DrawsAfterResetShowInTheNewBackBuffer) {
    ClearFrame();
    IDirect3DVertexBuffer9* vb = Quads({0xFFFF0000u});
    ASSERT_EQ(DrawColumn(0, vb), D3D_OK);
    // Takes the buffer off the stream before the first Reset. The buffer itself is managed,
    // survives the resets and is drawn again after each.
    dev_->SetStreamSource(0, nullptr, 0, 0);
    // The first round keeps the size, so only the buffers behind the frame are new; the second
    // halves the width as well, and the viewport has to follow.
    for (UINT width : {kWidth, kWidth / 2}) {
        Reset(width);
        ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0), D3D_OK);
        // The viewport follows the back buffer: column 1 of a half-width frame is twice as wide.
        ASSERT_EQ(DrawColumn(1, vb), D3D_OK);
        ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        const int scale = static_cast<int>(kWidth / width);
        std::vector<std::uint32_t> row;
        ASSERT_TRUE(hooks::ReadBackBufferPixels(dev_, 0, kHeight / 2, static_cast<int>(width), 1, row));
        // Full width reads pixel 6 and half width pixel 6 / 2 = 3. Both lie in column 1, which
        // covers pixels 4 to 7 of 96 or 2 to 3 of 48. With a viewport left at 96 pixels the column
        // would start at pixel 4 and miss the sample.
        EXPECT_EQ(Hex(row[(kColumn + kColumn / 2) / scale]), Hex(0xFFFF0000u)) << "width " << width;
        // Pixel 2, or 1 at half width, lies in column 0. That was drawn red before the Reset, so
        // background here shows that the new frame holds nothing of the old one.
        EXPECT_EQ(Hex(row[kColumn / 2 / scale]), Hex(kBackground)) << "width " << width;
    }
}

// Clears share the shadow: a partial clear must not leave its scissor on the next draw,
// and a clear after masked draws still writes every channel and the depth.
TEST_F(D3d9DrawState, ClearsAndDrawsShareTheirState) {
    IDirect3DVertexBuffer9* vb = Quads({0xFFFFFFFFu});
    ClearFrame();
    const D3DRECT firstColumn = {0, 0, kColumn, static_cast<LONG>(kHeight)};
    // Uses a rectangle four pixels wide. The draw after it is in column 1, which a scissor left
    // over from this clear would cut off completely.
    ASSERT_EQ(dev_->Clear(1, &firstColumn, D3DCLEAR_TARGET, 0xFF000000u, 1.0f, 0), D3D_OK);
    ASSERT_EQ(DrawColumn(1, vb), D3D_OK);  // outside the cleared rectangle
    dev_->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    dev_->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    ASSERT_EQ(DrawColumn(2, vb), D3D_OK);  // writes nothing
    // Comes while colour and depth writes are both masked for draws. D3D9 clears ignore those
    // masks, so the whole frame must turn 0x102030 and the depth 0.25.
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF102030u, 0.25f, 0), D3D_OK);
    BaseStates();
    ASSERT_EQ(DrawColumn(3, vb), D3D_OK);  // z 0.5 behind the cleared 0.25
    dev_->SetRenderState(D3DRS_ZFUNC, D3DCMP_ALWAYS);
    ASSERT_EQ(DrawColumn(4, vb), D3D_OK);
    const std::vector<std::uint32_t> got = Columns();
    // Column 0 was black and column 1 white before the full clear. If the draw's colour mask had
    // held the clear back, those older colours would still be here.
    EXPECT_EQ(Hex(got[0]), Hex(0xFF102030u));
    EXPECT_EQ(Hex(got[1]), Hex(0xFF102030u));
    // With the depth clear lost to the write mask, the depth would still be 1.0, the quad at 0.5
    // would pass and this column would be white.
    EXPECT_EQ(Hex(got[3]), Hex(0xFF102030u)) << "the depth clear was kept from the depth test";
    EXPECT_EQ(Hex(got[4]), Hex(0xFFFFFFFFu));

    // A partial clear, then a draw over the whole frame.
    ASSERT_EQ(dev_->Clear(1, &firstColumn, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
    // The same layout as in Place, but scaled by 2 in x as well, so the unit quad covers the whole
    // frame.
    const float whole[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, -1, -1, 0.5f, 1};
    ASSERT_EQ(dev_->SetVertexShaderConstantF(8, whole, 4), D3D_OK);
    dev_->SetStreamSource(0, vb, 0, sizeof(Vertex));
    // D3DCMP_ALWAYS is still set from above, so the 0.25 left in the depth buffer outside the
    // first column does not reject this draw.
    ASSERT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    const std::vector<std::uint32_t> after = Columns();
    EXPECT_EQ(Hex(after[0]), Hex(0xFFFFFFFFu));
    EXPECT_EQ(Hex(after[kColumns - 1]), Hex(0xFFFFFFFFu)) << "the partial clear's scissor was left on";
}

// Each combination of program and fixed-stage state is linked once, however the draws
// go back and forth between them; choices a program does not use make no new one.
TEST_F(D3d9DrawState, EachProgramVariantIsBuiltOnce) {
    IDirect3DVertexBuffer9* vb = Quads({0x80FFFFFFu});
    // The two texels differ by one step per channel, just enough that the texture does not count
    // as one colour and has to be sampled.
    IDirect3DTexture9* tex = Texels({0xFFFFFFFFu, 0xFFFEFEFEu});
    // A texture of one colour is read without a lookup: a variant of its own, decoded
    // before the draw.
    IDirect3DTexture9* flat = Texels({0xFFFFFFFFu, 0xFFFFFFFFu});
    // Counts are taken relative to this, before the first draw, so the totals do not depend on
    // programs built earlier. A device gives zero or more, and null gives -1.
    const int start = hooks::ProgramsBuilt(dev_);
    ASSERT_GE(start, 0);
    EXPECT_EQ(hooks::ProgramsBuilt(nullptr), -1);
    // The built numbers are running totals, not increments. A step that adds a variant raises the
    // number for all steps after it, so inserting one means updating the rest of the table.
    struct Step {
        const char* what;
        std::function<void(IDirect3DDevice9*)> set;
        int built;  // variants linked after this step's draw
    };
    const Step steps[] = {
        {"plain", [](IDirect3DDevice9*) {}, 1},
        {"plain again", [](IDirect3DDevice9*) {}, 1},
        {"fog", [](IDirect3DDevice9* d) { d->SetRenderState(D3DRS_FOGENABLE, TRUE); }, 2},
        {"plain once more", [](IDirect3DDevice9*) {}, 2},
        {"fog again", [](IDirect3DDevice9* d) { d->SetRenderState(D3DRS_FOGENABLE, TRUE); }, 2},
        {"alpha test", [](IDirect3DDevice9* d) { d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE); d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_LESS); }, 3},
        {"alpha test, another reference",
         [](IDirect3DDevice9* d) {
             d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
             d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_LESS);
             // Only the reference differs from the step before, and the total stays at 3: the
             // reference has to reach the program as a value and must not be part of what selects
             // a variant.
             d->SetRenderState(D3DRS_ALPHAREF, 0x20);
         },
         3},
        {"alpha function set but the test off", [](IDirect3DDevice9* d) { d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_LESS); }, 3},
        {"sRGB decoding of an empty stage", [](IDirect3DDevice9* d) { d->SetSamplerState(1, D3DSAMP_SRGBTEXTURE, 1); }, 3},
        {"stage 0 textured", [tex](IDirect3DDevice9* d) { d->SetTexture(0, tex); }, 4},
        {"stage 0 textured and decoded",
         [tex](IDirect3DDevice9* d) {
             d->SetTexture(0, tex);
             d->SetSamplerState(0, D3DSAMP_SRGBTEXTURE, 1);
         },
         5},
        {"stage 0 of one colour", [flat](IDirect3DDevice9* d) { d->SetTexture(0, flat); }, 6},
        {"stage 0 of one colour, decoded",
         [flat](IDirect3DDevice9* d) {
             d->SetTexture(0, flat);
             d->SetSamplerState(0, D3DSAMP_SRGBTEXTURE, 1);
         },
         6},
        {"blending is no program choice", [](IDirect3DDevice9* d) { d->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE); }, 6},
        {"sRGB writes", [](IDirect3DDevice9* d) { d->SetRenderState(D3DRS_SRGBWRITEENABLE, TRUE); }, 7},
        {"plain to finish", [](IDirect3DDevice9*) {}, 7},
    };
    ClearFrame();
    for (UINT i = 0; i < std::size(steps); ++i) {
        // Each step starts from the plain setup, so a variant depends only on what its own step
        // sets and not on the steps before it.
        dev_->SetTexture(0, nullptr);
        BaseStates();
        steps[i].set(dev_);
        // Only the call's success and the count of linked programs matter here; the pixels are not
        // read, and it is fine that the alpha test steps may draw nothing.
        ASSERT_EQ(DrawColumn(i % kColumns, vb), D3D_OK) << steps[i].what;
        EXPECT_EQ(hooks::ProgramsBuilt(dev_) - start, steps[i].built) << steps[i].what;
    }
    // The water program reads no 2D stage: textures on stage 0 and 1 make no variant of it.
    Use(ShaderProgram::MiscVertexLinear, ShaderProgram::WaterPixel);
    // Taken after the switch but before a draw. The first draw links the one variant expected, and
    // binding a texture to stage 1 for the second draw must add none.
    const int water = hooks::ProgramsBuilt(dev_);
    dev_->SetTexture(0, nullptr);
    BaseStates();
    ASSERT_EQ(DrawColumn(0, vb), D3D_OK);
    ASSERT_EQ(dev_->SetTexture(1, tex), D3D_OK);
    ASSERT_EQ(DrawColumn(1, vb), D3D_OK);
    EXPECT_EQ(hooks::ProgramsBuilt(dev_) - water, 1);
    dev_->SetTexture(1, nullptr);
}

// A stage whose texture holds one colour is read without a lookup. What shows must be
// what sampling would give: the swizzled alpha of an X8 texture, the border outside,
// other mip levels, and the texture as the latest upload left it.
class D3d9UniformTexture : public D3d9DrawState {
protected:
    IDirect3DTexture9* Make(UINT width, UINT height, UINT levels, D3DFORMAT format) {
        IDirect3DTexture9* tex = nullptr;
        EXPECT_EQ(dev_->CreateTexture(width, height, levels, 0, format, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
        // A texture that could not be created is not registered, since teardown would otherwise
        // call Release on null.
        if (tex != nullptr) Own(tex);
        return tex;
    }
    // Every texel of a level, or of the given rectangle of it.
    void FillLevel(IDirect3DTexture9* tex, UINT level, std::uint32_t argb, const RECT* rect = nullptr) {
        D3DSURFACE_DESC desc{};
        ASSERT_EQ(tex->GetLevelDesc(level, &desc), D3D_OK);
        const RECT whole{0, 0, static_cast<LONG>(desc.Width), static_cast<LONG>(desc.Height)};
        const RECT& r = rect != nullptr ? *rect : whole;
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(tex->LockRect(level, &lr, rect, 0), D3D_OK);
        for (LONG y = 0; y < r.bottom - r.top; ++y) {
            // The locked pointer already stands at the rectangle's top left texel, so rows count
            // from zero and only the pitch, which may be larger than the row, leads from one to
            // the next.
            auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(lr.pBits) + y * lr.Pitch);
            std::fill_n(row, r.right - r.left, argb);
        }
        ASSERT_EQ(tex->UnlockRect(level), D3D_OK);
    }
    // A white quad whose texture coordinate u runs from u0 to u1 across the column.
    IDirect3DVertexBuffer9* Spanning(float u0, float u1) {
        const Vertex v[4] = {{0, 1, 0, 0xFFFFFFFFu, u0, 0.5f}, {1, 1, 0, 0xFFFFFFFFu, u1, 0.5f},
                             {1, 0, 0, 0xFFFFFFFFu, u1, 0.5f}, {0, 0, 0, 0xFFFFFFFFu, u0, 0.5f}};
        IDirect3DVertexBuffer9* vb = nullptr;
        EXPECT_EQ(dev_->CreateVertexBuffer(sizeof v, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
        void* data = nullptr;
        EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, v, sizeof v);
        EXPECT_EQ(vb->Unlock(), D3D_OK);
        Own(vb);
        return vb;
    }
};

TEST_F(D3d9UniformTexture, OneColourStagesShowWhatSamplingWould) {
    IDirect3DVertexBuffer9* centre = Quads({0xFFFFFFFFu});
    // At u = 2.5 the sample lies outside the texture: a border mode returns the border colour,
    // while wrapping brings it back to 0.5.
    IDirect3DVertexBuffer9* outside = Quads({0xFFFFFFFFu}, 2.5f);
    // X8's fourth byte is no alpha: the texel reads opaque and passes the test.
    IDirect3DTexture9* x8 = Make(4, 4, 1, D3DFMT_X8R8G8B8);
    // The fourth byte, 0x12, is below the alpha reference of 0x80. Read as alpha it would fail the
    // test and leave the background; read as opaque it passes.
    FillLevel(x8, 0, 0x12C08040u);
    IDirect3DTexture9* faint = Make(4, 4, 1, D3DFMT_A8R8G8B8);
    // The same colour with a real alpha of 0x40, which must fail the test that the X8 texture
    // passes.
    FillLevel(faint, 0, 0x40C08040u);
    // One colour on the first two levels, another on the last: a far-off draw reads the last.
    IDirect3DTexture9* mipped = Make(4, 4, 3, D3DFMT_A8R8G8B8);
    FillLevel(mipped, 0, 0xFFFF0000u);
    FillLevel(mipped, 1, 0xFFFF0000u);
    FillLevel(mipped, 2, 0xFF0000FFu);
    IDirect3DTexture9* grey = Make(2, 2, 1, D3DFMT_A8R8G8B8);
    FillLevel(grey, 0, 0xFF808080u);
    const float g = 0x80 / 255.0f;
    struct Case {
        const char* what;
        IDirect3DTexture9* texture;
        DWORD stage;
        std::function<void(IDirect3DDevice9*)> set;
        IDirect3DVertexBuffer9* quad;
        std::uint32_t want;
    };
    // Turns the texture's alpha into something visible, as the X8 render target keeps none: above
    // 0x80 the quad shows, otherwise the background stays.
    auto alphaTest = [](IDirect3DDevice9* d) {
        d->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
        d->SetRenderState(D3DRS_ALPHAREF, 0x80);
    };
    auto none = [](IDirect3DDevice9*) {};
    const Case cases[] = {
        {"X8 texel is opaque", x8, 0, alphaTest, centre, 0xFFC08040u},
        {"A8 texel keeps its alpha", faint, 0, alphaTest, centre, kBackground},
        {"far off, the last level",
         mipped, 0,
         [](IDirect3DDevice9* d) {
             d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
         },
         Spanning(0.0f, 64.0f), 0xFF0000FFu},
        {"near, the first level", mipped, 0, [](IDirect3DDevice9* d) { d->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT); },
         centre, 0xFFFF0000u},
        {"outside a border-addressed one",
         grey, 0, [](IDirect3DDevice9* d) { d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_BORDER); }, outside,
         0xFF000000u},
        {"outside a wrapped one", grey, 0, none, outside, 0xFF808080u},
        {"on stage 1", grey, 1, none, centre, 0xFF808080u},
        {"on stage 1, decoded", grey, 1, [](IDirect3DDevice9* d) { d->SetSamplerState(1, D3DSAMP_SRGBTEXTURE, 1); }, centre,
         Rgb(FromSrgb(g), FromSrgb(g), FromSrgb(g))},
    };
    ClearFrame();
    for (UINT i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        BaseStates();
        // BaseStates does not cover the mip filter, which the two mipmapped cases turn on, so it
        // is put back here for the cases after them.
        dev_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        // Both stages are emptied, since a case uses only one of them and the other would still
        // hold the texture of an earlier case.
        dev_->SetTexture(0, nullptr);
        dev_->SetTexture(1, nullptr);
        // Set before c.set runs; the case then changes only sampler or render states, so texture
        // and stage always come from the table row.
        dev_->SetTexture(c.stage, c.texture);
        c.set(dev_);
        ASSERT_EQ(DrawColumn(i, c.quad), D3D_OK) << c.what;
    }
    dev_->SetTexture(0, nullptr);
    dev_->SetTexture(1, nullptr);
    const std::vector<std::uint32_t> got = Columns();
    for (UINT i = 0; i < std::size(cases); ++i) {
        EXPECT_TRUE(Near(got[i], cases[i].want)) << cases[i].what << ": " << Hex(got[i]) << " for " << Hex(cases[i].want);
    }
}

// One texel changed by a small lock makes the texture a picture again, and filling it
// back makes it one colour again; each draw shows the texture as it then is.
TEST_F(D3d9UniformTexture, APartialUploadIsSeenByTheNextDraw) {
    IDirect3DTexture9* tex = Make(2, 1, 1, D3DFMT_A8R8G8B8);
    FillLevel(tex, 0, 0xFFFFFFFFu);
    // In a texture two texels wide, u = 0.25 is the centre of the first and 0.75 the centre of the
    // second.
    IDirect3DVertexBuffer9* left = Quads({0xFFFFFFFFu}, 0.25f);
    IDirect3DVertexBuffer9* right = Quads({0xFFFFFFFFu}, 0.75f);
    const RECT second{1, 0, 2, 1};
    ClearFrame();
    // Bound once for all five draws. What changes is only the contents, so each draw has to learn
    // from the upload, and not from a new binding, whether the texture is still of one colour.
    ASSERT_EQ(dev_->SetTexture(0, tex), D3D_OK);
    ASSERT_EQ(DrawColumn(0, right), D3D_OK);
    // Only the second texel turns red. The next two draws read one texel each, and a texture still
    // taken for plain white would show white in both.
    FillLevel(tex, 0, 0xFFFF0000u, &second);
    ASSERT_EQ(DrawColumn(1, left), D3D_OK);
    ASSERT_EQ(DrawColumn(2, right), D3D_OK);
    // Brings back the first contents through a lock of one texel, so whether the texture is of one
    // colour has to be judged over all of it and not just over the part uploaded.
    FillLevel(tex, 0, 0xFFFFFFFFu, &second);
    ASSERT_EQ(DrawColumn(3, right), D3D_OK);
    // One colour before and after, but a different one: a remembered white would show up in column
    // 4.
    FillLevel(tex, 0, 0xFF00FF00u);
    ASSERT_EQ(DrawColumn(4, left), D3D_OK);
    dev_->SetTexture(0, nullptr);
    const std::vector<std::uint32_t> got = Columns();
    const std::uint32_t want[] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFF0000u, 0xFFFFFFFFu, 0xFF00FF00u};
    for (UINT i = 0; i < std::size(want); ++i) EXPECT_EQ(Hex(got[i]), Hex(want[i])) << "draw " << i;
}

}  // namespace d3d9_drawstate_test
