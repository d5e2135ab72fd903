// The Direct3D 9 layer on the real OpenGL path, headless (offscreen video driver).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "tests/support/windowedparams.h"

namespace {

using platform::d3d9::MakeShaderCode;
using platform::d3d9::ShaderProgram;
namespace hooks = platform::d3d9::testing;

// Clip x maps to column (x + 1) * 32 and clip y to row (1 - y) * 24, so clip 0 is the edge at
// column 32 and row 24. The pixel positions in the tests below are worked out for this size.
constexpr UINT kWidth = 64;
constexpr UINT kHeight = 48;

// Copied byte for byte into vertex buffers, so the field order must agree with the offsets in
// kWorldDecl: position at 0, colour at 12, the two texture coordinate pairs at 16 and 24.
struct Vertex {
    float x, y, z;
    std::uint32_t color;
    float u, v;
    float u1, v1;
};
// 12 + 4 + 8 + 8 bytes. The size doubles as the stream stride, so padding would shift every vertex
// after the first.
static_assert(sizeof(Vertex) == 32);

const D3DVERTEXELEMENT9 kWorldDecl[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    {0, 24, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 1},
    D3DDECL_END(),
};

// A quad in clip space from (x0, y0) top-left to (x1, y1) bottom-right, clockwise on screen.
void AddQuad(std::vector<Vertex>& v, float x0, float y0, float x1, float y1, float z, std::uint32_t color) {
    // The corners go top left, top right, bottom right, bottom left, which MakeIndices relies on.
    // Clip y points up, so y0 is the larger value, while v runs from 0 at the top to 1 at the
    // bottom.
    v.push_back({x0, y0, z, color, 0, 0, 0, 0});
    v.push_back({x1, y0, z, color, 1, 0, 0, 0});
    v.push_back({x1, y1, z, color, 1, 1, 0, 0});
    v.push_back({x0, y1, z, color, 0, 1, 0, 0});
}

// Compares the four channels one by one, so a small step in one channel cannot pass for a large
// step in its neighbour. It serves results that depend on rounding in blending or filtering;
// clears and plain colours are compared exactly.
bool Near(std::uint32_t a, std::uint32_t b, int tolerance = 3) {
    for (int shift = 0; shift < 32; shift += 8) {
        // The channels become signed before the subtraction, as an unsigned difference would wrap
        // for ca < cb.
        const int ca = static_cast<int>((a >> shift) & 0xFF), cb = static_cast<int>((b >> shift) & 0xFF);
        if (std::abs(ca - cb) > tolerance) return false;
    }
    return true;
}

// Comparing the texts instead of the numbers makes a failed expectation print readable colours.
std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// Gives each test a fresh device with the vertex layout and one shader pair bound. Tests own the
// objects they create and must release them, because TearDown expects the device's last reference
// to be its own.
class D3d9Device : public ::testing::Test {
protected:
    void SetUp() override {
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d_, nullptr);
        params_ = DefaultParams();
        // The call also writes to params_: the back buffer format is asked for as unknown and
        // comes back filled in.
        ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params_, &dev_),
                  D3D_OK);
        ASSERT_NE(dev_, nullptr);
        ASSERT_EQ(dev_->CreateVertexDeclaration(kWorldDecl, &decl_), D3D_OK);
        const auto vsCode = MakeShaderCode(ShaderProgram::WorldVertexLinear);
        const auto psCode = MakeShaderCode(ShaderProgram::ModulatePixel);
        ASSERT_EQ(dev_->CreateVertexShader(vsCode.words, &vs_), D3D_OK);
        ASSERT_EQ(dev_->CreatePixelShader(psCode.words, &ps_), D3D_OK);
        // Comes last, since it binds the declaration and both shaders created above.
        BindPipeline();
    }

    // Runs even when SetUp stopped at a failed assertion, hence the null checks. The device's
    // children are released first; otherwise its count could not reach 0 here.
    void TearDown() override {
        if (decl_ != nullptr) decl_->Release();
        if (vs_ != nullptr) vs_->Release();
        if (ps_ != nullptr) ps_->Release();
        if (dev_ != nullptr) {
            EXPECT_EQ(dev_->Release(), 0u) << "something still holds the device";
        }
        if (d3d_ != nullptr) d3d_->Release();
    }

    // Returns a new structure each time because CreateDevice and Reset write into the one they are
    // given. Tests that reset more than once fetch it again.
    static D3DPRESENT_PARAMETERS DefaultParams() {
        return testfiles::WindowedParams(kWidth, kHeight, D3DFMT_UNKNOWN, true);
    }

    // Identity local-to-screen matrix, culling off unless a test says otherwise.
    void BindPipeline() {
        ASSERT_EQ(dev_->SetVertexDeclaration(decl_), D3D_OK);
        ASSERT_EQ(dev_->SetVertexShader(vs_), D3D_OK);
        ASSERT_EQ(dev_->SetPixelShader(ps_), D3D_OK);
        // With the identity matrix, vertex positions are clip-space positions, which lets the
        // tests state coordinates directly. Tests that reset the device and then draw must call
        // this method again, as Reset drops the bindings.
        SetMatrix({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
        // The modulate program scales by c4.x.
        const float one[4] = {1, 0, 0, 0};
        ASSERT_EQ(dev_->SetPixelShaderConstantF(4, one, 1), D3D_OK);
        dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }

    // Uploads registers c8 to c11, one matrix row each. The vector has to hold 16 floats, since
    // the count of 4 registers is fixed.
    void SetMatrix(std::vector<float> rows) { ASSERT_EQ(dev_->SetVertexShaderConstantF(8, rows.data(), 4), D3D_OK); }

    // Draws the quads from a managed vertex buffer (or the given one) as triangle lists.
    HRESULT DrawQuads(const std::vector<Vertex>& vertices, IDirect3DVertexBuffer9* vb = nullptr) {
        IDirect3DVertexBuffer9* own = nullptr;
        if (vb == nullptr) {
            EXPECT_EQ(dev_->CreateVertexBuffer(static_cast<UINT>(vertices.size() * sizeof(Vertex)), D3DUSAGE_WRITEONLY,
                                               0, D3DPOOL_MANAGED, &own, nullptr),
                      D3D_OK);
            void* data = nullptr;
            EXPECT_EQ(own->Lock(0, 0, &data, 0), D3D_OK);
            std::memcpy(data, vertices.data(), vertices.size() * sizeof(Vertex));
            EXPECT_EQ(own->Unlock(), D3D_OK);
            vb = own;
        }
        // Four vertices make a quad, and a quad is two triangles, hence quads * 2 primitives
        // below.
        const UINT quads = static_cast<UINT>(vertices.size() / 4);
        IDirect3DIndexBuffer9* ib = MakeIndices(quads);
        dev_->SetStreamSource(0, vb, 0, sizeof(Vertex));
        dev_->SetIndices(ib);
        // The result is kept until the buffers are released, so a failing draw leaks nothing that
        // would then trip the check in TearDown.
        const HRESULT hr =
            dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, static_cast<UINT>(vertices.size()), 0, quads * 2);
        // Unbinding the indices also leaves the device without an index buffer for the next test
        // step.
        dev_->SetIndices(nullptr);
        ib->Release();
        if (own != nullptr) own->Release();
        return hr;
    }

    // Returns a buffer that the caller must release. It takes 6 indices of 2 bytes per quad, so 2
    // quads need 24 bytes. With 16-bit indices the limit is 16384 quads, whose last vertex is
    // 65535.
    IDirect3DIndexBuffer9* MakeIndices(UINT quads, D3DPOOL pool = D3DPOOL_MANAGED) {
        IDirect3DIndexBuffer9* ib = nullptr;
        EXPECT_EQ(dev_->CreateIndexBuffer(quads * 6 * 2, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, pool, &ib, nullptr), D3D_OK);
        void* data = nullptr;
        EXPECT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
        auto* idx = static_cast<std::uint16_t*>(data);
        for (UINT q = 0; q < quads; ++q) {
            const auto b = static_cast<std::uint16_t>(q * 4);
            // Splits a quad along its diagonal from top left to bottom right, keeping both
            // triangles in the same winding. Quad 1 starts at vertex 4 and gets 4, 5, 6 and 4, 6,
            // 7.
            const std::uint16_t six[6] = {b, static_cast<std::uint16_t>(b + 1), static_cast<std::uint16_t>(b + 2),
                                          b, static_cast<std::uint16_t>(b + 2), static_cast<std::uint16_t>(b + 3)};
            std::memcpy(idx + q * 6, six, sizeof six);
        }
        EXPECT_EQ(ib->Unlock(), D3D_OK);
        return ib;
    }

    // Reads one pixel of the frame last shown, with row 0 at the top, so a draw must be followed
    // by Present before it can be seen here.
    std::uint32_t PresentedPixel(int x, int y) {
        std::vector<std::uint32_t> out;
        EXPECT_TRUE(hooks::ReadBackBufferPixels(dev_, x, y, 1, 1, out));
        // A failed read gives 0, whose alpha of 0 cannot match the opaque colours that the tests
        // expect.
        return out.empty() ? 0 : out[0];
    }

    // Needs a depth surface bound, because it clears depth to the far value 1.0 along with the
    // colour. While none is bound the clear is refused, and tests must call Clear for the target
    // alone.
    void ClearAll(D3DCOLOR color) {
        ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, color, 1.0f, 0), D3D_OK);
    }

    // An assertion that fails in a helper like this one leaves the helper, not the test, though
    // the test is still marked as failed.
    void Present() { ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK); }

    // The pointers start as null so that TearDown can tell which objects SetUp managed to create.
    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* dev_ = nullptr;
    IDirect3DVertexDeclaration9* decl_ = nullptr;
    IDirect3DVertexShader9* vs_ = nullptr;
    IDirect3DPixelShader9* ps_ = nullptr;
    D3DPRESENT_PARAMETERS params_{};
};

TEST(D3d9Object, OneAdapterWithUsableCapsAndModes) {
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    EXPECT_EQ(d3d->GetAdapterCount(), 1u);
    D3DADAPTER_IDENTIFIER9 id{};
    ASSERT_EQ(d3d->GetAdapterIdentifier(0, 0, &id), D3D_OK);
    EXPECT_GT(std::strlen(id.Description), 0u);
    // Adapter numbers start at 0, so with one adapter the number 1 is already out of range.
    EXPECT_EQ(d3d->GetAdapterIdentifier(1, 0, &id), D3DERR_INVALIDCALL);

    D3DCAPS9 caps{};
    ASSERT_EQ(d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps), D3D_OK);
    EXPECT_GE(caps.MaxTextureWidth, 4096u);
    EXPECT_GE(caps.MaxTextureHeight, 4096u);
    // The upper half of the version word marks the shader kind; the lower half holds major and
    // minor version, so 0x300 is 3.0.
    EXPECT_EQ(caps.VertexShaderVersion & 0xFFFF, 0x300u);
    EXPECT_EQ(caps.PixelShaderVersion & 0xFFFF, 0x300u);
    EXPECT_EQ(caps.MaxVertexShaderConst, 256u);
    EXPECT_GE(caps.MaxAnisotropy, 1u);

    const UINT count = d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
    ASSERT_GT(count, 0u);
    // Modes are listed per format, and a format that cannot be displayed has none instead of an
    // error.
    EXPECT_EQ(d3d->GetAdapterModeCount(0, D3DFMT_R5G6B5), 0u);
    bool has1024 = false, has1280 = false, has1920 = false;
    for (UINT m = 0; m < count; ++m) {
        D3DDISPLAYMODE mode{};
        ASSERT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, m, &mode), D3D_OK);
        EXPECT_EQ(mode.Format, D3DFMT_X8R8G8B8);
        // The flags gather over the whole list, so the order of the modes does not matter and
        // other modes may be present.
        has1024 |= mode.Width == 1024 && mode.Height == 768 && mode.RefreshRate == 60;
        has1280 |= mode.Width == 1280 && mode.Height == 1024 && mode.RefreshRate == 60;
        has1920 |= mode.Width == 1920 && mode.Height == 1080 && mode.RefreshRate == 60;
    }
    EXPECT_TRUE(has1024 && has1280 && has1920);
    D3DDISPLAYMODE mode{};
    // Valid mode numbers end at count - 1.
    EXPECT_EQ(d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, count, &mode), D3DERR_INVALIDCALL);
    EXPECT_EQ(d3d->Release(), 0u);
}

TEST(D3d9Object, OverrideReplacesTheEntryUntilCleared) {
    EXPECT_EQ(Direct3DCreate9(31), nullptr);  // wrong SDK version
    int calls = 0;
    // The replacement refers to a local counter, so it must be cleared again before this test
    // ends; otherwise later calls would reach a dead variable and get no device.
    hooks::OverrideDirect3DCreate9([&calls](UINT) -> IDirect3D9* {
        ++calls;
        return nullptr;
    });
    EXPECT_EQ(Direct3DCreate9(D3D_SDK_VERSION), nullptr);
    EXPECT_EQ(calls, 1);
    // An empty function removes the replacement, and the next call reaches the real entry point.
    hooks::OverrideDirect3DCreate9({});
    IDirect3D9* real = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(real, nullptr);
    real->Release();
}

TEST_F(D3d9Device, WritesTheChosenBackBufferFormatBack) {
    // DefaultParams asks for D3DFMT_UNKNOWN, so this value can only have been written by
    // CreateDevice.
    EXPECT_EQ(params_.BackBufferFormat, D3DFMT_X8R8G8B8);
}

TEST_F(D3d9Device, ClearPresentsAndReadsBack) {
    ASSERT_EQ(dev_->BeginScene(), D3D_OK);
    ClearAll(D3DCOLOR_XRGB(0x33, 0x66, 0x99));
    ASSERT_EQ(dev_->EndScene(), D3D_OK);
    Present();
    std::vector<std::uint32_t> all;
    ASSERT_TRUE(hooks::ReadBackBufferPixels(dev_, 0, 0, kWidth, kHeight, all));
    ASSERT_EQ(all.size(), kWidth * kHeight);
    // The back buffer has no alpha channel, and its pixels read as fully opaque.
    for (std::uint32_t pixel : all) ASSERT_EQ(pixel, 0xFF336699u);
    // Column 1 plus 64 columns ends at 65, one past the edge. The read is refused as a whole and
    // not cut to fit.
    EXPECT_FALSE(hooks::ReadBackBufferPixels(dev_, 1, 0, kWidth, 1, all));  // leaves the back buffer
    EXPECT_FALSE(hooks::ReadBackBufferPixels(dev_, 0, 0, 0, 1, all));

    // The same frame through the driver's own read-back path.
    IDirect3DSwapChain9* chain = nullptr;
    ASSERT_EQ(dev_->GetSwapChain(0, &chain), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    IDirect3DSurface9* sys = nullptr;
    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
    // The system-memory surface matches the back buffer in size; a target of another size is
    // refused, as the test of bad calls shows.
    ASSERT_EQ(dev_->GetRenderTargetData(back, sys), D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(sys->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    EXPECT_GE(lr.Pitch, static_cast<INT>(kWidth * 4));
    // Rows are reached through Pitch, which may be larger than the 256 bytes of pixels in a row.
    // This is the last pixel, row 47 and column 63, so a copy that stopped early would be noticed.
    const auto* row = static_cast<const std::uint8_t*>(lr.pBits) + (kHeight - 1) * lr.Pitch;
    std::uint32_t last = 0;
    std::memcpy(&last, row + (kWidth - 1) * 4, 4);
    EXPECT_EQ(last, 0xFF336699u);
    EXPECT_EQ(sys->UnlockRect(), D3D_OK);
    // Each Get or Create call above gave a reference of its own. One left over would keep the
    // device alive in TearDown.
    sys->Release();
    back->Release();
    chain->Release();
}

TEST_F(D3d9Device, ClearKeepsToViewportAndRects) {
    ClearAll(D3DCOLOR_XRGB(0, 0, 0));
    // Covers columns 8 to 23 and rows 4 to 11. A clear without rectangles fills just this area, so
    // the pixels right outside it stay black.
    const D3DVIEWPORT9 vp{8, 4, 16, 8, 0.0f, 1.0f};
    ASSERT_EQ(dev_->SetViewport(&vp), D3D_OK);
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(255, 0, 0), 1.0f, 0), D3D_OK);
    // A rect half outside the viewport clears only the overlap.
    const D3DRECT rect{20, 0, 40, 6};
    // The rectangle spans columns 20 to 39 and rows 0 to 5, which meets the viewport in columns 20
    // to 23 and rows 4 to 5. So (23,5) turns green, (20,6) stays red and (30,2) stays black.
    ASSERT_EQ(dev_->Clear(1, &rect, D3DCLEAR_TARGET, D3DCOLOR_XRGB(0, 255, 0), 1.0f, 0), D3D_OK);
    Present();
    struct Case {
        int x, y;
        std::uint32_t expected;
    } cases[] = {
        {8, 4, 0xFFFF0000u},   {23, 11, 0xFFFF0000u}, {7, 4, 0xFF000000u},  {8, 3, 0xFF000000u},
        {24, 11, 0xFF000000u}, {8, 12, 0xFF000000u},  {20, 4, 0xFF00FF00u}, {23, 5, 0xFF00FF00u},
        {20, 6, 0xFFFF0000u},  {30, 2, 0xFF000000u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Hex(PresentedPixel(c.x, c.y)), Hex(c.expected)) << c.x << "," << c.y;
    }
}

TEST_F(D3d9Device, FrontBufferHoldsTheLastPresentedFrame) {
    ClearAll(D3DCOLOR_XRGB(10, 20, 30));
    Present();
    // Were the front buffer read from the current back buffer, this red would show up instead of
    // the earlier colour.
    ClearAll(D3DCOLOR_XRGB(200, 0, 0));  // drawn, not presented
    IDirect3DSurface9* shot = nullptr;
    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &shot, nullptr), D3D_OK);
    ASSERT_EQ(dev_->GetFrontBufferData(0, shot), D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(shot->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::uint32_t pixel = 0;
    std::memcpy(&pixel, static_cast<const std::uint8_t*>(lr.pBits) + 5 * lr.Pitch + 5 * 4, 4);
    // 10, 20, 30 in hexadecimal are 0A, 14, 1E.
    EXPECT_EQ(Hex(pixel), Hex(0xFF0A141Eu));
    shot->UnlockRect();
    shot->Release();
}

TEST_F(D3d9Device, RowZeroIsTheTopAndClockwiseIsFront) {
    ClearAll(D3DCOLOR_XRGB(0, 0, 0));
    std::vector<Vertex> v;
    // OpenGL counts rows from the bottom, so a missing flip would put this quad into the lower
    // half of the frame.
    AddQuad(v, -1, 1, 1, 0, 0.5f, 0xFFFF0000u);  // upper half of clip space
    ASSERT_EQ(DrawQuads(v), D3D_OK);
    Present();
    EXPECT_EQ(Hex(PresentedPixel(10, 2)), Hex(0xFFFF0000u));
    EXPECT_EQ(Hex(PresentedPixel(10, kHeight - 3)), Hex(0xFF000000u));
    // Half-pixel convention: the edge at clip y 0 falls exactly between rows 23 and 24.
    EXPECT_EQ(Hex(PresentedPixel(10, kHeight / 2 - 1)), Hex(0xFFFF0000u));
    // The quad ends at row 24 without covering it. A shift of half a pixel or a row in either
    // direction would fail one of these two checks.
    EXPECT_EQ(Hex(PresentedPixel(10, kHeight / 2)), Hex(0xFF000000u));

    // Pixel centres sit on integer coordinates: edges at 10.25 cover row and column 10.
    ClearAll(D3DCOLOR_XRGB(0, 0, 0));
    // Undoes the mapping from clip space to pixels, so the edges land at 10.25. Pixel 10 has its
    // centre at 10.0 and is inside, pixel 11 is not. With centres at 10.5, as in OpenGL, pixel 10
    // would stay black.
    const float edgeX = 2.0f * 10.25f / kWidth - 1.0f, edgeY = 1.0f - 2.0f * 10.25f / kHeight;
    std::vector<Vertex> corner;
    AddQuad(corner, -1, 1, edgeX, edgeY, 0.5f, 0xFFFF0000u);
    ASSERT_EQ(DrawQuads(corner), D3D_OK);
    Present();
    EXPECT_EQ(Hex(PresentedPixel(10, 10)), Hex(0xFFFF0000u));
    EXPECT_EQ(Hex(PresentedPixel(11, 5)), Hex(0xFF000000u));
    EXPECT_EQ(Hex(PresentedPixel(5, 11)), Hex(0xFF000000u));

    struct Case {
        DWORD cull;
        bool clockwise;
        bool drawn;
    } cases[] = {
        {D3DCULL_CCW, true, true}, {D3DCULL_CCW, false, false}, {D3DCULL_CW, true, false},
        {D3DCULL_CW, false, true}, {D3DCULL_NONE, false, true},
    };
    // The cull mode names the winding that is thrown away, so D3DCULL_CCW keeps clockwise quads.
    for (const Case& c : cases) {
        ClearAll(D3DCOLOR_XRGB(0, 0, 0));
        dev_->SetRenderState(D3DRS_CULLMODE, c.cull);
        std::vector<Vertex> q;
        AddQuad(q, -1, 1, 1, -1, 0.5f, 0xFF00FF00u);
        // Exchanging the top right and bottom left corners reverses both triangles, while the quad
        // still covers the same square.
        if (!c.clockwise) std::swap(q[1], q[3]);
        ASSERT_EQ(DrawQuads(q), D3D_OK);
        Present();
        EXPECT_EQ(PresentedPixel(kWidth / 2, kHeight / 2) == 0xFF00FF00u, c.drawn)
            << "cull " << c.cull << " clockwise " << c.clockwise;
    }
}

// Direct3D keeps clip z between 0 and 1, OpenGL between -1 and 1. The quads are placed so that a
// missing conversion changes a visible pixel.
TEST_F(D3d9Device, DepthTestUsesDirect3DDepthRange) {
    ClearAll(D3DCOLOR_XRGB(0, 0, 0));
    std::vector<Vertex> v;
    AddQuad(v, -1, 1, 1, -1, 0.5f, 0xFFFF0000u);    // red everywhere at 0.5
    AddQuad(v, -1, 1, 0, -1, 0.8f, 0xFF00FF00u);    // green behind, left half: hidden
    AddQuad(v, 0, 1, 1, -1, 0.2f, 0xFF0000FFu);     // blue in front, right half
    // Under OpenGL's range a z of -0.25 would be visible and nearest of all, turning the pixel at
    // (8,4) white.
    AddQuad(v, -1, 1, 1, 0, -0.25f, 0xFFFFFFFFu);   // in front of the near plane: clipped
    // All quads go in one call and are drawn in the order they were added, so the green one meets
    // the red one's depth already in place.
    ASSERT_EQ(DrawQuads(v), D3D_OK);
    Present();
    EXPECT_EQ(Hex(PresentedPixel(8, 30)), Hex(0xFFFF0000u));
    EXPECT_EQ(Hex(PresentedPixel(50, 30)), Hex(0xFF0000FFu));
    EXPECT_EQ(Hex(PresentedPixel(8, 4)), Hex(0xFFFF0000u));

    // Without the depth test the last quad drawn wins; z within 0..1 stays visible.
    ClearAll(D3DCOLOR_XRGB(0, 0, 0));
    // Now the farther quad, 0.9 against 0.2, must cover the nearer one because it comes later.
    dev_->SetRenderState(D3DRS_ZENABLE, FALSE);
    std::vector<Vertex> w;
    AddQuad(w, -1, 1, 1, -1, 0.2f, 0xFFFF0000u);
    AddQuad(w, -1, 1, 1, -1, 0.9f, 0xFF00FF00u);
    ASSERT_EQ(DrawQuads(w), D3D_OK);
    Present();
    EXPECT_EQ(Hex(PresentedPixel(30, 30)), Hex(0xFF00FF00u));
}

// For a row vector x' = 0.5 * x + 0.5 * w, so x = -1 gives 0 and x = 0 gives 0.5. If rows were
// taken for columns, the last 0.5 would go into w instead and the quad would stay in the left
// half.
TEST_F(D3d9Device, MatricesApplyToRowVectors) {
    ClearAll(D3DCOLOR_XRGB(0, 0, 0));
    // Scale x by 0.5 and move by +0.5 in the fourth row: the left half quad lands in the middle.
    SetMatrix({0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1});
    std::vector<Vertex> v;
    AddQuad(v, -1, 1, 0, -1, 0.5f, 0xFFFFFF00u);
    ASSERT_EQ(DrawQuads(v), D3D_OK);
    Present();
    // x from -0.5+0.5 = 0 .. 0.5 in clip space: columns 32..47.
    EXPECT_EQ(Hex(PresentedPixel(31, 20)), Hex(0xFF000000u));
    EXPECT_EQ(Hex(PresentedPixel(32, 20)), Hex(0xFFFFFF00u));
    // Clip 0.5 is the edge at column 48, so 47 is the last column covered.
    EXPECT_EQ(Hex(PresentedPixel(47, 20)), Hex(0xFFFFFF00u));
    EXPECT_EQ(Hex(PresentedPixel(48, 20)), Hex(0xFF000000u));
}

TEST_F(D3d9Device, ManagedTextureIsSampledAsLocked) {
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(dev_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    ASSERT_GE(lr.Pitch, 8);
    const std::uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
    // Copies row by row because the pitch may exceed the 8 bytes of two texels. The upper row is
    // red and green, the lower one blue and white.
    for (int y = 0; y < 2; ++y) std::memcpy(static_cast<std::uint8_t*>(lr.pBits) + y * lr.Pitch, texels + y * 2, 8);
    ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
    // A rectangle lock points at the rectangle's first texel with the full pitch.
    const RECT one{1, 1, 2, 2};
    ASSERT_EQ(tex->LockRect(0, &lr, &one, 0), D3D_OK);
    const std::uint32_t yellow = 0xFFFFFF00u;
    // Right and bottom of the rectangle are exclusive, so {1, 1, 2, 2} is the single texel (1,1).
    // Writing at the returned pointer must replace the white texel and leave the other three.
    std::memcpy(lr.pBits, &yellow, 4);
    ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
    EXPECT_EQ(tex->UnlockRect(0), D3DERR_INVALIDCALL);  // not locked

    D3DSURFACE_DESC desc{};
    ASSERT_EQ(tex->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 2u);
    EXPECT_EQ(desc.Format, D3DFMT_A8R8G8B8);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);

    ClearAll(D3DCOLOR_XRGB(0, 0, 0));
    dev_->SetTexture(0, tex);
    // Point filtering gives each texel a flat quarter of the screen, so the colours can be
    // compared exactly.
    dev_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    dev_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    std::vector<Vertex> v;
    AddQuad(v, -1, 1, 1, -1, 0.5f, 0xFFFFFFFFu);
    ASSERT_EQ(DrawQuads(v), D3D_OK);
    Present();
    EXPECT_EQ(Hex(PresentedPixel(5, 5)), Hex(0xFFFF0000u));        // texel (0,0): top left
    EXPECT_EQ(Hex(PresentedPixel(58, 5)), Hex(0xFF00FF00u));       // (1,0)
    EXPECT_EQ(Hex(PresentedPixel(5, 42)), Hex(0xFF0000FFu));       // (0,1)
    EXPECT_EQ(Hex(PresentedPixel(58, 42)), Hex(0xFFFFFF00u));      // (1,1) from the rectangle lock

    // The vertex colour modulates the texture.
    ClearAll(D3DCOLOR_XRGB(0, 0, 0));
    std::vector<Vertex> half;
    AddQuad(half, -1, 1, 1, -1, 0.5f, 0xFF808080u);
    ASSERT_EQ(DrawQuads(half), D3D_OK);
    Present();
    // Red 255 times 128 / 255 gives 128, with some room for rounding in the shader.
    EXPECT_TRUE(Near(PresentedPixel(5, 5), 0xFF800000u)) << Hex(PresentedPixel(5, 5));
    // The stage is emptied before the texture is released, so the device is not left with a
    // texture the test has given up.
    dev_->SetTexture(0, nullptr);
    tex->Release();
}

// A stage without a texture reads as white, but the program still looks it up; with the
// stage's anisotropic states left on, llvmpipe spent seconds on one thin triangle. Its
// sampler is made the cheapest at each draw, and a stage with a texture keeps its states.
TEST_F(D3d9Device, AStageWithoutATextureIsSampledWithoutAnisotropy) {
    D3DCAPS9 caps{};
    ASSERT_EQ(dev_->GetDeviceCaps(&caps), D3D_OK);
    // The test tells a restored sampler from the cheapest one by the value 4, which the driver
    // must be able to reach.
    if (caps.MaxAnisotropy < 4) GTEST_SKIP() << "no anisotropic filtering of 4 here";
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(dev_->CreateTexture(2, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    for (int y = 0; y < 2; ++y) {
        const std::uint32_t red[2] = {0xFFFF0000u, 0xFFFF0000u};
        std::memcpy(static_cast<std::uint8_t*>(lr.pBits) + y * lr.Pitch, red, sizeof red);
    }
    ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
    for (DWORD stage = 0; stage < 2; ++stage) {
        // The states are set once, before the loop. When a texture returns to a stage, the
        // filtering must come back from the remembered states without another call here.
        dev_->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_ANISOTROPIC);
        dev_->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_ANISOTROPIC);
        dev_->SetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
        dev_->SetSamplerState(stage, D3DSAMP_MAXANISOTROPY, 4);
    }

    // In this order, so that each stage goes from a texture to none and back.
    struct Case {
        const char* what;
        bool textured[2];
    };
    const Case cases[] = {
        {"both stages textured", {true, true}},
        {"stage 1 emptied", {true, false}},
        {"both stages empty", {false, false}},
        {"stage 0 textured again", {true, false}},
        {"stage 1 textured again", {true, true}},
    };
    std::vector<Vertex> v;
    AddQuad(v, -1, 1, 1, -1, 0.5f, 0xFFFFFFFFu);
    for (const Case& c : cases) {
        for (DWORD stage = 0; stage < 2; ++stage) dev_->SetTexture(stage, c.textured[stage] ? tex : nullptr);
        ClearAll(D3DCOLOR_XRGB(0, 0, 0));
        // The draw is what settles the samplers, so the filtering can be read back only after it.
        ASSERT_EQ(DrawQuads(v), D3D_OK) << c.what;
        for (DWORD stage = 0; stage < 2; ++stage) {
            hooks::SamplerFiltering filtering;
            ASSERT_TRUE(hooks::ReadSamplerFiltering(dev_, stage, filtering)) << c.what;
            // A textured stage reports the 4 requested above; an empty one reports 1 with nearest
            // filtering, whatever its states say.
            EXPECT_EQ(filtering.anisotropy, c.textured[stage] ? 4.0f : 1.0f) << c.what << ", stage " << stage;
            EXPECT_EQ(filtering.nearest, !c.textured[stage]) << c.what << ", stage " << stage;
        }
        // An empty stage still reads as white: the quad shows the texture or the vertex colour.
        Present();
        // White from an empty stage changes nothing in the product, so one red texture is enough
        // to turn the quad red. With both stages empty the white vertex colour remains.
        const std::uint32_t expected = c.textured[0] || c.textured[1] ? 0xFFFF0000u : 0xFFFFFFFFu;
        EXPECT_TRUE(Near(PresentedPixel(20, 20), expected)) << c.what << ": " << Hex(PresentedPixel(20, 20));
    }
    hooks::SamplerFiltering filtering;
    // Numbers from 16 on do not name a pixel sampler. This call and the null device must answer
    // false.
    EXPECT_FALSE(hooks::ReadSamplerFiltering(dev_, 16, filtering)) << "a vertex sampler";
    EXPECT_FALSE(hooks::ReadSamplerFiltering(nullptr, 0, filtering));
    for (DWORD stage = 0; stage < 2; ++stage) dev_->SetTexture(stage, nullptr);
    tex->Release();
}

TEST_F(D3d9Device, Dxt1LevelsUploadCompressed) {
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(dev_->CreateTexture(8, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    // For a compressed format the pitch counts a row of 4 x 4 blocks, not a row of texels, which
    // would give 8 * 4 = 32.
    EXPECT_EQ(lr.Pitch, 16);  // one row of two 8-byte blocks
    // Block 0 solid red, block 1 solid blue (colour0 > colour1, every index 0).
    const std::uint8_t blocks[16] = {0x00, 0xF8, 0x00, 0x00, 0, 0, 0, 0, 0x1F, 0x00, 0x00, 0x00, 0, 0, 0, 0};
    std::memcpy(lr.pBits, blocks, sizeof blocks);
    ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
    ClearAll(D3DCOLOR_XRGB(0, 0, 0));
    dev_->SetTexture(0, tex);
    std::vector<Vertex> v;
    AddQuad(v, -1, 1, 1, -1, 0.5f, 0xFFFFFFFFu);
    ASSERT_EQ(DrawQuads(v), D3D_OK);
    Present();
    // Each block covers half of the screen, with the border at column 32. Both samples lie well
    // away from it.
    EXPECT_EQ(Hex(PresentedPixel(10, 20)), Hex(0xFFFF0000u));
    EXPECT_EQ(Hex(PresentedPixel(54, 20)), Hex(0xFF0000FFu));
    dev_->SetTexture(0, nullptr);
    tex->Release();
}

TEST_F(D3d9Device, RenderTargetTextureKeepsItsOrientation) {
    IDirect3DTexture9* rt = nullptr;
    ASSERT_EQ(dev_->CreateTexture(16, 16, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr), D3D_OK);
    D3DLOCKED_RECT lr{};
    // The contents of a render target live on the graphics side, so they are reached by copying
    // them to a system-memory surface, as done below.
    EXPECT_EQ(rt->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(rt->GetSurfaceLevel(0, &level), D3D_OK);
    IDirect3DSurface9* again = nullptr;
    ASSERT_EQ(rt->GetSurfaceLevel(0, &again), D3D_OK);
    EXPECT_EQ(level, again);  // one surface per level, as the texture's own
    again->Release();

    IDirect3DSwapChain9* chain = nullptr;
    ASSERT_EQ(dev_->GetSwapChain(0, &chain), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);

    ASSERT_EQ(dev_->SetRenderTarget(0, level), D3D_OK);
    // The device's depth surface goes away with this call and is not bound again later in the
    // test, which is why ClearAll cannot be used from here on.
    ASSERT_EQ(dev_->SetDepthStencilSurface(nullptr), D3D_OK);
    const D3DRECT top{0, 0, 16, 8}, bottom{0, 8, 16, 16};
    // The two halves differ in colour and alpha, so an upside-down copy or a lost alpha channel is
    // noticed when rows 0 and 15 are read.
    ASSERT_EQ(dev_->Clear(1, &top, D3DCLEAR_TARGET, D3DCOLOR_ARGB(255, 255, 0, 0), 1.0f, 0), D3D_OK);
    ASSERT_EQ(dev_->Clear(1, &bottom, D3DCLEAR_TARGET, D3DCOLOR_ARGB(128, 0, 255, 0), 1.0f, 0), D3D_OK);
    EXPECT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);  // no depth bound

    IDirect3DSurface9* sys = nullptr;
    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(16, 16, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
    ASSERT_EQ(dev_->GetRenderTargetData(level, sys), D3D_OK);
    ASSERT_EQ(sys->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::uint32_t first = 0, lastRow = 0;
    std::memcpy(&first, lr.pBits, 4);
    std::memcpy(&lastRow, static_cast<const std::uint8_t*>(lr.pBits) + 15 * lr.Pitch, 4);
    EXPECT_EQ(Hex(first), Hex(0xFFFF0000u));
    EXPECT_EQ(Hex(lastRow), Hex(0x8000FF00u));  // alpha survives in an A8R8G8B8 target
    sys->UnlockRect();
    sys->Release();

    // Sampled into the back buffer the top of the target is the top of the screen.
    ASSERT_EQ(dev_->SetRenderTarget(0, back), D3D_OK);
    // The back buffer was made the target first, so the texture is not drawn to and sampled at the
    // same time.
    dev_->SetTexture(0, rt);
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0), D3D_OK);  // no depth bound here
    std::vector<Vertex> v;
    AddQuad(v, -1, 1, 1, -1, 0.5f, 0xFFFFFFFFu);
    ASSERT_EQ(DrawQuads(v), D3D_OK);
    Present();
    EXPECT_EQ(Hex(PresentedPixel(30, 3)), Hex(0xFFFF0000u));
    // The same texel had alpha 0x80 in the A8R8G8B8 target; written to the back buffer, that alpha
    // is not kept.
    EXPECT_EQ(Hex(PresentedPixel(30, 44)), Hex(0xFF00FF00u));  // X8 back buffer reads opaque
    dev_->SetTexture(0, nullptr);
    level->Release();
    rt->Release();
    back->Release();
    chain->Release();
}

TEST_F(D3d9Device, AlphaBlendingAndAlphaTest) {
    ClearAll(D3DCOLOR_XRGB(0, 0, 255));
    dev_->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev_->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    dev_->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    dev_->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
    dev_->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    // The reference is on the 0 to 255 scale. With D3DCMP_GREATER, alpha 0x40 = 64 equals it and
    // fails, leaving the blue background.
    dev_->SetRenderState(D3DRS_ALPHAREF, 64);
    std::vector<Vertex> v;
    AddQuad(v, -1, 1, 0, -1, 0.5f, 0x80FF0000u);  // passes the test, half blended
    AddQuad(v, 0, 1, 1, -1, 0.5f, 0x40FF0000u);   // alpha 64 is not greater than 64
    ASSERT_EQ(DrawQuads(v), D3D_OK);
    Present();
    // Source alpha is 128 / 255, so red becomes 128 (0x80) and the blue behind it keeps 255 * 127
    // / 255 = 127 (0x7F).
    EXPECT_TRUE(Near(PresentedPixel(10, 20), 0xFF80007Fu)) << Hex(PresentedPixel(10, 20));
    EXPECT_EQ(Hex(PresentedPixel(50, 20)), Hex(0xFF0000FFu));
}

// Walks a device through its states: working, lost, ready for reset and working again. A reset
// fails while the device is lost, and after that for as long as an object from the default pool
// exists. Managed objects may stay.
TEST_F(D3d9Device, LostDeviceResetsOnlyAfterDefaultPoolIsReleased) {
    IDirect3DVertexBuffer9* dynamic = nullptr;
    ASSERT_EQ(dev_->CreateVertexBuffer(1024, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT, &dynamic, nullptr),
              D3D_OK);
    IDirect3DTexture9* managed = nullptr;
    ASSERT_EQ(dev_->CreateTexture(1, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &managed, nullptr), D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(managed->LockRect(0, &lr, nullptr, 0), D3D_OK);
    const std::uint32_t cyan = 0x0000FFFFu;  // X8: the fourth byte is ignored
    std::memcpy(lr.pBits, &cyan, 4);
    ASSERT_EQ(managed->UnlockRect(0), D3D_OK);

    EXPECT_EQ(dev_->TestCooperativeLevel(), D3D_OK);
    // Stands in for the loss, which a headless test cannot bring about by itself.
    hooks::MakeDeviceLost(dev_);
    EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICELOST);
    EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    D3DPRESENT_PARAMETERS pp = DefaultParams();
    EXPECT_EQ(dev_->Reset(&pp), D3DERR_DEVICELOST);
    hooks::MakeDeviceResettable(dev_);
    EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    // Even when a reset is possible, Present keeps answering with the lost code;
    // TestCooperativeLevel is the call that tells the two states apart.
    EXPECT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    EXPECT_EQ(dev_->Reset(&pp), D3DERR_INVALIDCALL);  // the default-pool buffer still lives
    // The refused reset changed nothing, so the caller can release the buffer and try again.
    EXPECT_EQ(dev_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    dynamic->Release();

    pp = DefaultParams();
    // Another size than before, so that the later checks can tell the new back buffer from the old
    // one.
    pp.BackBufferWidth = 32;
    pp.BackBufferHeight = 32;
    ASSERT_EQ(dev_->Reset(&pp), D3D_OK);
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    EXPECT_EQ(dev_->TestCooperativeLevel(), D3D_OK);

    // Reset brought the default states back; the managed texture survived it.
    BindPipeline();
    // The texture is bound without being filled again; its texel must come from the copy kept
    // across the reset.
    dev_->SetTexture(0, managed);
    ClearAll(D3DCOLOR_XRGB(0, 0, 0));
    std::vector<Vertex> v;
    AddQuad(v, -1, 1, 1, -1, 0.5f, 0xFFFFFFFFu);
    ASSERT_EQ(DrawQuads(v), D3D_OK);
    Present();
    std::vector<std::uint32_t> out;
    EXPECT_FALSE(hooks::ReadBackBufferPixels(dev_, 0, 0, 64, 1, out));  // the back buffer is 32 wide now
    // The last pixel of the 32 x 32 frame. The texel 0x0000FFFF shows as opaque cyan because the
    // X8 format ignores its top byte.
    EXPECT_EQ(Hex(PresentedPixel(31, 31)), Hex(0xFF00FFFFu));
    dev_->SetTexture(0, nullptr);
    managed->Release();
}

// Writes the same vertex buffer twice before one present. A discard lock has to give new storage,
// or the second write would replace vertices that the first draw may still need.
TEST_F(D3d9Device, DiscardLockLeavesEarlierDrawsIntact) {
    IDirect3DVertexBuffer9* vb = nullptr;
    ASSERT_EQ(dev_->CreateVertexBuffer(4 * sizeof(Vertex), D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, 0, D3DPOOL_DEFAULT,
                                       &vb, nullptr),
              D3D_OK);
    ClearAll(D3DCOLOR_XRGB(0, 0, 0));
    // Fills the buffer from offset 0 each time and draws from it at once, so both quads occupy the
    // same bytes in turn.
    auto fill = [&](DWORD flags, float x0, float x1, std::uint32_t color) {
        std::vector<Vertex> q;
        AddQuad(q, x0, 1, x1, -1, 0.5f, color);
        void* data = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &data, flags), D3D_OK);
        std::memcpy(data, q.data(), q.size() * sizeof(Vertex));
        ASSERT_EQ(vb->Unlock(), D3D_OK);
        ASSERT_EQ(DrawQuads(q, vb), D3D_OK);
    };
    fill(D3DLOCK_DISCARD, -1, 0, 0xFFFF0000u);
    fill(D3DLOCK_DISCARD, 0, 1, 0xFF00FF00u);
    Present();
    EXPECT_EQ(Hex(PresentedPixel(10, 20)), Hex(0xFFFF0000u));
    EXPECT_EQ(Hex(PresentedPixel(50, 20)), Hex(0xFF00FF00u));

    // A no-overwrite lock of one vertex keeps the rest.
    void* data = nullptr;
    // Locks vertex 1 alone and writes nothing. The draw further down then shows that the other
    // vertices, and this one, are as they were.
    ASSERT_EQ(vb->Lock(sizeof(Vertex), sizeof(Vertex), &data, D3DLOCK_NOOVERWRITE), D3D_OK);
    EXPECT_EQ(vb->Lock(0, 0, &data, 0), D3DERR_INVALIDCALL);  // already locked
    ASSERT_EQ(vb->Unlock(), D3D_OK);
    EXPECT_EQ(vb->Unlock(), D3DERR_INVALIDCALL);
    // The buffer is 4 * 32 = 128 bytes long. A lock of 129 bytes and a lock that starts at offset
    // 129 both reach past its end.
    EXPECT_EQ(vb->Lock(0, 4 * sizeof(Vertex) + 1, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(vb->Lock(4 * sizeof(Vertex) + 1, 0, &data, 0), D3DERR_INVALIDCALL);
    ClearAll(D3DCOLOR_XRGB(0, 0, 0));
    dev_->SetStreamSource(0, vb, 0, sizeof(Vertex));
    IDirect3DIndexBuffer9* ib = MakeIndices(1);
    dev_->SetIndices(ib);
    ASSERT_EQ(dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
    Present();
    // The buffer still holds the second quad, so the right half is green and the left half, with
    // no quad any more, stays black.
    EXPECT_EQ(Hex(PresentedPixel(50, 20)), Hex(0xFF00FF00u));
    EXPECT_EQ(Hex(PresentedPixel(10, 20)), Hex(0xFF000000u));
    // Takes the buffer out of the stream before its release, and the indices likewise.
    dev_->SetStreamSource(0, nullptr, 0, 0);
    dev_->SetIndices(nullptr);
    ib->Release();
    vb->Release();
}

TEST_F(D3d9Device, EventQueryCompletes) {
    IDirect3DQuery9* query = nullptr;
    ASSERT_EQ(dev_->CreateQuery(D3DQUERYTYPE_EVENT, &query), D3D_OK);
    ClearAll(D3DCOLOR_XRGB(1, 2, 3));
    ASSERT_EQ(query->Issue(D3DISSUE_END), D3D_OK);
    HRESULT hr = S_FALSE;
    // S_FALSE means that the graphics side has not reached the end mark yet, and the flush flag
    // makes sure that the commands get sent. The loop is bounded, so a query that does not
    // complete fails the test instead of hanging it.
    for (int i = 0; i < 1000000 && hr == S_FALSE; ++i) hr = query->GetData(nullptr, 0, D3DGETDATA_FLUSH);
    EXPECT_EQ(hr, D3D_OK);
    BOOL done = FALSE;
    EXPECT_EQ(query->GetData(&done, sizeof done, 0), D3D_OK);
    EXPECT_TRUE(done);
    // The size must be that of the BOOL answer; a single byte is refused.
    EXPECT_EQ(query->GetData(&done, 1, 0), D3DERR_INVALIDCALL);
    IDirect3DQuery9* occlusion = nullptr;
    // Code that wants an unsupported query kind has to handle this answer. The out pointer stays
    // null, so there is nothing to release.
    EXPECT_EQ(dev_->CreateQuery(D3DQUERYTYPE_OCCLUSION, &occlusion), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(occlusion, nullptr);
    query->Release();
}

TEST_F(D3d9Device, CubeAndVolumeTexturesLockPerFaceAndSlice) {
    IDirect3DCubeTexture9* cube = nullptr;
    ASSERT_EQ(dev_->CreateCubeTexture(8, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &cube, nullptr), D3D_OK);
    for (int face = 0; face < 6; ++face) {
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(face), 0, &lr, nullptr, 0), D3D_OK);
        // 8 texels of 4 bytes.
        EXPECT_EQ(lr.Pitch, 32);
        ASSERT_EQ(cube->UnlockRect(static_cast<D3DCUBEMAP_FACES>(face), 0), D3D_OK);
    }
    D3DLOCKED_RECT lr{};
    // Faces are numbered 0 to 5.
    EXPECT_EQ(cube->LockRect(static_cast<D3DCUBEMAP_FACES>(6), 0, &lr, nullptr, 0), D3DERR_INVALIDCALL);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(cube->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, 8u);

    IDirect3DVolumeTexture9* volume = nullptr;
    // A level count of 0 asks for the full chain down to a single texel.
    ASSERT_EQ(dev_->CreateVolumeTexture(4, 4, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &volume, nullptr), D3D_OK);
    EXPECT_EQ(volume->GetLevelCount(), 3u);  // 4, 2, 1
    D3DLOCKED_BOX box{};
    // The last two numbers are front and back, with back exclusive, so this box is all of slice 2.
    const D3DBOX slice{0, 0, 4, 4, 2, 3};
    ASSERT_EQ(volume->LockBox(0, &box, &slice, 0), D3D_OK);
    EXPECT_EQ(box.RowPitch, 16);
    // A slice is 4 rows of 16 bytes. The pitches describe the whole level even when only part of
    // it is locked.
    EXPECT_EQ(box.SlicePitch, 64);
    ASSERT_EQ(volume->UnlockBox(0), D3D_OK);
    ASSERT_EQ(volume->LockBox(0, &box, nullptr, 0), D3D_OK);
    const auto* whole = static_cast<std::uint8_t*>(box.pBits);
    ASSERT_EQ(volume->UnlockBox(0), D3D_OK);
    ASSERT_EQ(volume->LockBox(0, &box, &slice, 0), D3D_OK);
    // Slice 2 begins 2 * 64 = 128 bytes into the level. Comparing pointers from two separate locks
    // works because the volume's memory stays in place between them.
    EXPECT_EQ(static_cast<std::uint8_t*>(box.pBits) - whole, 2 * 64);
    ASSERT_EQ(volume->UnlockBox(0), D3D_OK);
    // Bound like the water does; drawing with them must not fail.
    ASSERT_EQ(dev_->SetTexture(0, volume), D3D_OK);
    ASSERT_EQ(dev_->SetTexture(1, cube), D3D_OK);
    std::vector<Vertex> v;
    AddQuad(v, -1, 1, 1, -1, 0.5f, 0xFFFFFFFFu);
    EXPECT_EQ(DrawQuads(v), D3D_OK);
    dev_->SetTexture(0, nullptr);
    dev_->SetTexture(1, nullptr);
    volume->Release();
    cube->Release();
}

// Runs a table of wrong calls that must each answer D3DERR_INVALIDCALL and hand out no object. The
// entries capture the locals by reference, so these must stay alive until the loop has run.
TEST_F(D3d9Device, BadCallsAnswerInvalidCall) {
    IDirect3DTexture9* tex = nullptr;
    IDirect3DSurface9* surface = nullptr;
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    IDirect3DVertexDeclaration9* decl = nullptr;
    const auto pixelCode = MakeShaderCode(ShaderProgram::WorldPixel);
    const auto vertexCode = MakeShaderCode(ShaderProgram::ScreenVertex);
    // Shaped like a vertex shader, with a version token and an end token, but 77 in between names
    // no known program.
    const DWORD unknownCode[3] = {0xFFFE0200u, 77u, platform::d3d9::ShaderEndToken};
    const D3DVERTEXELEMENT9 badDecl[] = {{0, 0, 99, 0, D3DDECLUSAGE_POSITION, 0}, D3DDECL_END()};
    // Zeros for 16 registers, so that the calls fail because of their range: 250 + 16 = 266 passes
    // the 256 vertex registers, and 220 + 16 = 236 passes the end on the pixel side.
    const float constants[4 * 16] = {};
    const D3DVIEWPORT9 tooWide{0, 0, kWidth + 1, kHeight, 0.0f, 1.0f};
    D3DLOCKED_RECT lr{};

    IDirect3DSurface9* small = nullptr;
    // 4 x 4 differs from the 64 x 48 back buffer, which makes it the wrong size for a read-back.
    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &small, nullptr), D3D_OK);
    IDirect3DSwapChain9* chain = nullptr;
    ASSERT_EQ(dev_->GetSwapChain(0, &chain), D3D_OK);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);

    const std::vector<std::pair<const char*, std::function<HRESULT()>>> calls = {
        {"texture of width 0", [&] { return dev_->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr); }},
        {"texture of unknown format",
         [&] { return dev_->CreateTexture(4, 4, 1, 0, static_cast<D3DFORMAT>(999), D3DPOOL_MANAGED, &tex, nullptr); }},
        {"too many levels", [&] { return dev_->CreateTexture(4, 4, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr); }},
        {"managed render target",
         [&] { return dev_->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr); }},
        {"vertex shader from pixel code", [&] { return dev_->CreateVertexShader(pixelCode.words, &vs); }},
        {"pixel shader from vertex code", [&] { return dev_->CreatePixelShader(vertexCode.words, &ps); }},
        {"unknown program", [&] { return dev_->CreateVertexShader(unknownCode, &vs); }},
        {"null code", [&] { return dev_->CreateVertexShader(nullptr, &vs); }},
        {"declaration of unknown type", [&] { return dev_->CreateVertexDeclaration(badDecl, &decl); }},
        {"target slot 0 emptied", [&] { return dev_->SetRenderTarget(0, nullptr); }},
        {"target slot 4", [&] { return dev_->SetRenderTarget(4, back); }},
        {"viewport wider than the target", [&] { return dev_->SetViewport(&tooWide); }},
        {"pixel sampler 16", [&] { return dev_->SetSamplerState(16, D3DSAMP_MINFILTER, D3DTEXF_LINEAR); }},
        {"sampler state type 0", [&] { return dev_->SetSamplerState(0, static_cast<D3DSAMPLERSTATETYPE>(0), 0); }},
        {"constants past c255", [&] { return dev_->SetVertexShaderConstantF(250, constants, 16); }},
        {"pixel constants past the end", [&] { return dev_->SetPixelShaderConstantF(220, constants, 16); }},
        {"draw without indices", [&] { return dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 3, 0, 1); }},
        {"read-back of another size", [&] { return dev_->GetRenderTargetData(back, small); }},
        {"read-back from a plain surface", [&] { return dev_->GetRenderTargetData(small, small); }},
        {"lock of a back buffer", [&] { return back->LockRect(&lr, nullptr, 0); }},
        {"clear of nothing", [&] { return dev_->Clear(0, nullptr, 0, 0, 1.0f, 0); }},
        {"clear with rect count but no rects", [&] { return dev_->Clear(2, nullptr, D3DCLEAR_TARGET, 0, 1.0f, 0); }},
        {"reset without parameters", [&] { return dev_->Reset(nullptr); }},
        {"front buffer of swap chain 1", [&] { return dev_->GetFrontBufferData(1, small); }},
        {"depth surface of size 0",
         [&] { return dev_->CreateDepthStencilSurface(0, 4, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, 0, TRUE, &surface, nullptr); }},
        {"managed plain surface",
         [&] { return dev_->CreateOffscreenPlainSurface(4, 4, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &surface, nullptr); }},
        {"a depth surface as colour target", [&] {
             IDirect3DSurface9* depth = nullptr;
             if (dev_->CreateDepthStencilSurface(8, 8, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, 0, TRUE, &depth, nullptr) != D3D_OK) {
                 // Another code than the expected one, so a failure to create the surface is not
                 // taken for the refusal under test.
                 return E_FAIL;
             }
             const HRESULT hr = dev_->SetRenderTarget(0, depth);
             depth->Release();
             return hr;
         }},
    };
    for (const auto& [what, call] : calls) EXPECT_EQ(call(), D3DERR_INVALIDCALL) << what;
    // All failing calls shared these pointers. An object stored by mistake would show here, before
    // it could also keep the device alive in TearDown.
    EXPECT_EQ(tex, nullptr);
    EXPECT_EQ(vs, nullptr);
    EXPECT_EQ(ps, nullptr);
    EXPECT_EQ(decl, nullptr);
    EXPECT_EQ(surface, nullptr);

    // Unknown render states are kept and answered as success.
    EXPECT_EQ(dev_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(200), 1), D3D_OK);
    // Accepted even for a number far beyond the known states, so callers cannot use the result to
    // find out whether a state is supported.
    EXPECT_EQ(dev_->SetRenderState(static_cast<D3DRENDERSTATETYPE>(5000), 1), D3D_OK);
    small->Release();
    back->Release();
    chain->Release();
}

TEST_F(D3d9Device, DepthSurfaceWorksWithAnyTargetOfItsSize) {
    IDirect3DSurface9* depth = nullptr;
    ASSERT_EQ(dev_->CreateDepthStencilSurface(kWidth, kHeight, D3DFMT_D24X8, D3DMULTISAMPLE_NONE, 0, TRUE, &depth, nullptr),
              D3D_OK);
    // Takes the place of the depth surface that came with the device. ClearAll must come after it,
    // so that the new surface starts at 1.0.
    ASSERT_EQ(dev_->SetDepthStencilSurface(depth), D3D_OK);
    ClearAll(D3DCOLOR_XRGB(0, 0, 0));
    std::vector<Vertex> v;
    AddQuad(v, -1, 1, 1, -1, 0.3f, 0xFFFF0000u);
    AddQuad(v, -1, 1, 1, -1, 0.6f, 0xFF00FF00u);  // behind: hidden
    ASSERT_EQ(DrawQuads(v), D3D_OK);
    Present();
    // Red at 0.3 stays in front of green at 0.6, so the new surface really stores and compares
    // depth.
    EXPECT_EQ(Hex(PresentedPixel(30, 20)), Hex(0xFFFF0000u));
    // A released depth surface unbinds itself; a depth clear then has nothing to clear.
    depth->Release();
    EXPECT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_ZBUFFER, 0, 1.0f, 0), D3DERR_INVALIDCALL);
}

}  // namespace

namespace {

TEST_F(D3d9Device, SrgbSamplingDecodesTexels) {
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(dev_->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
    const std::uint32_t grey = 0xFF808080u;
    std::memcpy(lr.pBits, &grey, 4);
    ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
    dev_->SetTexture(0, tex);
    struct Case {
        DWORD srgb;
        std::uint32_t expected;
    } cases[] = {{0, 0xFF808080u}, {1, 0xFF373737u}};  // sRGB 128 is linear 0.216
    for (const Case& c : cases) {
        // The flag belongs to the sampler, not to the texture. The same texel is drawn twice
        // without a new upload, once as stored and once decoded.
        dev_->SetSamplerState(0, D3DSAMP_SRGBTEXTURE, c.srgb);
        ClearAll(D3DCOLOR_XRGB(0, 0, 0));
        std::vector<Vertex> v;
        AddQuad(v, -1, 1, 1, -1, 0.5f, 0xFFFFFFFFu);
        ASSERT_EQ(DrawQuads(v), D3D_OK);
        Present();
        // Decoded, 128 / 255 = 0.502 becomes about 0.216, and 0.216 * 255 is about 55 = 0x37. The
        // tolerance allows for rounding by the driver.
        EXPECT_TRUE(Near(PresentedPixel(20, 20), c.expected)) << c.srgb << ": " << Hex(PresentedPixel(20, 20));
    }
    dev_->SetTexture(0, nullptr);
    tex->Release();
}

TEST_F(D3d9Device, AdditionalSwapChainBlocksResetUntilReleased) {
    D3DPRESENT_PARAMETERS pp = DefaultParams();
    pp.BackBufferWidth = 16;
    pp.BackBufferHeight = 8;
    IDirect3DSwapChain9* extra = nullptr;
    ASSERT_EQ(dev_->CreateAdditionalSwapChain(&pp, &extra), D3D_OK);
    // As with the device, a format left unknown is filled in by the call.
    EXPECT_EQ(pp.BackBufferFormat, D3DFMT_X8R8G8B8);
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(extra->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(back->GetDesc(&desc), D3D_OK);
    EXPECT_EQ(desc.Width, 16u);
    EXPECT_EQ(desc.Usage, D3DUSAGE_RENDERTARGET);
    // The back buffer of the extra chain can be drawn to like that of the device; it is then shown
    // through the chain's own Present.
    ASSERT_EQ(dev_->SetRenderTarget(0, back), D3D_OK);
    ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, D3DCOLOR_XRGB(9, 9, 9), 1.0f, 0), D3D_OK);
    EXPECT_EQ(extra->Present(nullptr, nullptr, nullptr, nullptr, 0), D3D_OK);
    back->Release();

    D3DPRESENT_PARAMETERS reset = DefaultParams();
    // An additional chain counts as an object that must go before a reset, like a buffer from the
    // default pool.
    EXPECT_EQ(dev_->Reset(&reset), D3DERR_INVALIDCALL);
    // Reaching 0 shows that the device holds no counted reference to the chain, although its back
    // buffer was set as render target.
    EXPECT_EQ(extra->Release(), 0u);
    reset = DefaultParams();
    EXPECT_EQ(dev_->Reset(&reset), D3D_OK);
}


namespace gamma {

using Ramp = std::function<WORD(int channel, int level)>;

// Fills the 256 entries of each channel from a function, where channel 0 is red, 1 green and 2
// blue.
D3DGAMMARAMP MakeRamp(const Ramp& entry) {
    D3DGAMMARAMP ramp{};
    for (int i = 0; i < 256; ++i) {
        ramp.red[i] = entry(0, i);
        ramp.green[i] = entry(1, i);
        ramp.blue[i] = entry(2, i);
    }
    return ramp;
}

// An 8-bit channel after the ramp: the 16-bit entry rounded to 8 bits.
std::uint32_t Through(const D3DGAMMARAMP& ramp, std::uint32_t xrgb) {
    const WORD* rows[3] = {ramp.red, ramp.green, ramp.blue};
    std::uint32_t out = 0xFF000000u;
    for (int channel = 0; channel < 3; ++channel) {
        // Red sits at bit 16, green at 8 and blue at 0, in the order of the rows above.
        const int shift = 16 - 8 * channel;
        const WORD entry = rows[channel][(xrgb >> shift) & 0xFF];
        // Adding half the divisor rounds to the nearest level: entry 8192 gives (2088960 + 32767)
        // / 65535 = 32. The largest product, 65535 * 255, still fits an int.
        out |= static_cast<std::uint32_t>((entry * 255 + 32767) / 65535) << shift;
    }
    return out;
}

// Spreads 0 to 255 over 0 to 65535, since 255 * 257 = 65535. Rounded back to 8 bits, each level
// returns as itself.
WORD Identity(int, int i) { return static_cast<WORD>(i * 257); }

}  // namespace gamma

// Four rectangles of the frame and their colours.
struct GammaPatch {
    // The right and bottom edges are exclusive, and the colour carries no alpha; the clear adds
    // it.
    D3DRECT rect;
    std::uint32_t colour;
};
// The four patches fill the 64 x 48 frame without gap or overlap and include black and white, the
// two ends of the ramp.
constexpr GammaPatch kGammaPatches[] = {
    {{0, 0, 32, 24}, 0x000000u},
    {{32, 0, 64, 24}, 0x336699u},
    {{0, 24, 32, 48}, 0xC08040u},
    {{32, 24, 64, 48}, 0xFFFFFFu},
};

TEST_F(D3d9Device, GammaRampShapesThePresentedFrame) {
    struct Case {
        const char* name;
        gamma::Ramp entry;
    } cases[] = {
        {"identity", gamma::Identity},
        {"brightened", [](int, int i) { return static_cast<WORD>(std::min(65535, (i + 64) * 257)); }},
        {"inverted", [](int, int i) { return static_cast<WORD>((255 - i) * 257); }},
        // Each channel its own row: red halved, green dark, blue as drawn.
        {"per channel", [](int c, int i) { return static_cast<WORD>(c == 0 ? i * 128 : c == 1 ? 0 : i * 257); }},
        // Entries between two 8-bit levels round to the nearer one.
        {"rounded", [](int, int i) { return static_cast<WORD>(i * 257 / 2 + 100); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the rounded case, red 0x33 has the entry 51 * 257 / 2 + 100 = 6653, which is 25.89
        // levels. That must show as 26; cutting off the fraction would give 25.
        const D3DGAMMARAMP ramp = gamma::MakeRamp(c.entry);
        dev_->SetGammaRamp(0, D3DSGR_CALIBRATE, &ramp);
        ASSERT_EQ(dev_->BeginScene(), D3D_OK);
        for (const GammaPatch& p : kGammaPatches) {
            ASSERT_EQ(dev_->Clear(1, &p.rect, D3DCLEAR_TARGET, 0xFF000000u | p.colour, 1.0f, 0), D3D_OK);
        }
        ASSERT_EQ(dev_->EndScene(), D3D_OK);
        Present();
        for (const GammaPatch& p : kGammaPatches) {
            // Checks the first and the last pixel of each patch, so a present pass that is shifted
            // or mirrored is caught along with wrong colours.
            for (const auto& [x, y] : {std::pair{p.rect.x1, p.rect.y1}, std::pair{p.rect.x2 - 1, p.rect.y2 - 1}}) {
                EXPECT_EQ(Hex(PresentedPixel(x, y)), Hex(gamma::Through(ramp, p.colour)))
                    << "colour " << Hex(p.colour) << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(D3d9Device, GammaRampReachesTheFrontBufferButNotTheBackBuffer) {
    const D3DGAMMARAMP inverted = gamma::MakeRamp([](int, int i) { return static_cast<WORD>((255 - i) * 257); });
    dev_->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &inverted);
    ClearAll(D3DCOLOR_XRGB(0x10, 0x80, 0xF0));
    Present();

    IDirect3DSurface9* shot = nullptr;
    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &shot, nullptr), D3D_OK);
    ASSERT_EQ(dev_->GetFrontBufferData(0, shot), D3D_OK);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(shot->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::uint32_t front = 0;
    std::memcpy(&front, static_cast<const std::uint8_t*>(lr.pBits) + 7 * lr.Pitch + 9 * 4, 4);
    shot->UnlockRect();
    shot->Release();
    // Inversion takes 0x10 to 0xEF, 0x80 to 0x7F and 0xF0 to 0x0F. Three different channels also
    // reveal a swap of red and blue.
    EXPECT_EQ(Hex(front), Hex(0xFFEF7F0Fu));

    // The back buffer keeps what was drawn, for a second present or a read of the target.
    IDirect3DSurface9* back = nullptr;
    IDirect3DSwapChain9* chain = nullptr;
    ASSERT_EQ(dev_->GetSwapChain(0, &chain), D3D_OK);
    ASSERT_EQ(chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
    IDirect3DSurface9* sys = nullptr;
    ASSERT_EQ(dev_->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr), D3D_OK);
    ASSERT_EQ(dev_->GetRenderTargetData(back, sys), D3D_OK);
    ASSERT_EQ(sys->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    std::uint32_t drawn = 0;
    std::memcpy(&drawn, static_cast<const std::uint8_t*>(lr.pBits) + 7 * lr.Pitch + 9 * 4, 4);
    sys->UnlockRect();
    sys->Release();
    back->Release();
    chain->Release();
    // The copy from the back buffer shows the colours as cleared, so the ramp is applied on the
    // way to the screen and not in the buffer.
    EXPECT_EQ(Hex(drawn), Hex(0xFF1080F0u));

    // Presenting the same back buffer again applies the ramp once, not twice.
    Present();
    // An inversion applied twice would bring back 0x1080F0.
    EXPECT_EQ(Hex(PresentedPixel(9, 7)), Hex(0xFFEF7F0Fu));
}

TEST_F(D3d9Device, GammaRampTakesEffectAtTheNextPresentAndOutlivesAReset) {
    ClearAll(D3DCOLOR_XRGB(0x40, 0x40, 0x40));
    Present();
    // Halves the brightness: 0x40 has the entry 64 * 128 = 8192, which rounds to 0x20, and 0x80
    // becomes 0x40.
    const D3DGAMMARAMP dark = gamma::MakeRamp([](int, int i) { return static_cast<WORD>(i * 128); });
    dev_->SetGammaRamp(0, D3DSGR_CALIBRATE, &dark);
    EXPECT_EQ(Hex(PresentedPixel(0, 0)), Hex(0xFF404040u)) << "the shown frame changed before a present";
    // Calls it has no use for leave the ramp alone.
    const D3DGAMMARAMP white = gamma::MakeRamp([](int, int) { return WORD{65535}; });
    dev_->SetGammaRamp(0, D3DSGR_CALIBRATE, nullptr);
    // Swap chain 1 does not exist here. Had this ramp been taken, the next present would be white
    // all over.
    dev_->SetGammaRamp(1, D3DSGR_CALIBRATE, &white);

    // A drawn quad, after the present pass has run, still comes out as drawn before the ramp.
    ClearAll(D3DCOLOR_XRGB(0x40, 0x40, 0x40));
    std::vector<Vertex> v;
    // Fills the upper right quarter, columns 32 to 63 and rows 0 to 23, so pixel (63,0) shows the
    // quad and (0,0) the clear colour.
    AddQuad(v, 0, 1, 1, 0, 0.5f, 0xFFC08040u);
    ASSERT_EQ(DrawQuads(v), D3D_OK);
    Present();
    EXPECT_EQ(Hex(PresentedPixel(0, 0)), Hex(0xFF202020u));
    EXPECT_EQ(Hex(PresentedPixel(kWidth - 1, 0)), Hex(gamma::Through(dark, 0xC08040u)));

    D3DPRESENT_PARAMETERS pp = DefaultParams();
    ASSERT_EQ(dev_->Reset(&pp), D3D_OK);
    // A clear is enough to see the ramp, so the shaders and the declaration need not be bound
    // again after the reset.
    ClearAll(D3DCOLOR_XRGB(0x80, 0x80, 0x80));
    Present();
    EXPECT_EQ(Hex(PresentedPixel(3, 3)), Hex(0xFF404040u));
}

}  // namespace
