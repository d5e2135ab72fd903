// Presenting and texture uploads on the real device, headless (offscreen video driver),
// and the presenting cases again on a real X window (the *Windowed suite): each Present
// shows its frame in the window and keeps it as the front buffer while the next frame is
// drawn, and a lock uploads what it locked.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/win32/window.h"
#include "tests/support/realdisplay.h"
#include "tests/support/windowedparams.h"

namespace d3d9_present_test {
namespace {

namespace hooks = platform::d3d9::testing;
using platform::d3d9::MakeShaderCode;
using platform::d3d9::ShaderProgram;

constexpr UINT kWidth = 64;
constexpr UINT kHeight = 48;
constexpr const char* kClassName = "Kelvara Present Test";

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

using RampEntry = std::function<WORD(int channel, int level)>;

D3DGAMMARAMP MakeRamp(const RampEntry& entry) {
    D3DGAMMARAMP ramp{};
    for (int i = 0; i < 256; ++i) {
        ramp.red[i] = entry(0, i);
        ramp.green[i] = entry(1, i);
        ramp.blue[i] = entry(2, i);
    }
    return ramp;
}

const D3DGAMMARAMP kIdentity = MakeRamp([](int, int i) { return static_cast<WORD>(i * 257); });
const D3DGAMMARAMP kInverted = MakeRamp([](int, int i) { return static_cast<WORD>((255 - i) * 257); });
// Each channel its own row, entries between two 8-bit levels.
const D3DGAMMARAMP kPerChannel = MakeRamp([](int c, int i) {
    return static_cast<WORD>(c == 0 ? i * 128 : c == 1 ? 65535 - i * 100 : i * 257 / 2 + 100);
});

// An opaque XRGB colour as the ramp shows it: each 16-bit entry rounded to 8 bits.
std::uint32_t Through(const D3DGAMMARAMP& ramp, std::uint32_t xrgb) {
    const WORD* rows[3] = {ramp.red, ramp.green, ramp.blue};
    std::uint32_t out = 0xFF000000u;
    for (int channel = 0; channel < 3; ++channel) {
        const int shift = 16 - 8 * channel;
        const WORD entry = rows[channel][(xrgb >> shift) & 0xFF];
        out |= static_cast<std::uint32_t>((entry * 255 + 32767) / 65535) << shift;
    }
    return out;
}

class PresentTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (texture_ != nullptr) texture_->Release();
        if (decl_ != nullptr) decl_->Release();
        if (vs_ != nullptr) vs_->Release();
        if (ps_ != nullptr) ps_->Release();
        if (device_ != nullptr) {
            EXPECT_EQ(device_->Release(), 0u) << "something still holds the device";
        }
        if (d3d_ != nullptr) d3d_->Release();
        if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
        if (classRegistered_) UnregisterClassA(kClassName, nullptr);
    }

    // A window of the window layer whose client is the back buffer's size.
    HWND MakeLayerWindow(bool show) {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = kClassName;
        classRegistered_ = RegisterClassA(&windowClass) != 0;
        window_ = CreateWindowExA(0, kClassName, "Present", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr,
                                  nullptr, nullptr);
        if (window_ != nullptr && show) ShowWindow(window_, SW_SHOW);
        return window_;
    }

    static D3DPRESENT_PARAMETERS Params(HWND window, D3DSWAPEFFECT effect) {
        return testfiles::WindowedParams(kWidth, kHeight, D3DFMT_X8R8G8B8, true, effect, window);
    }

    // window: null for a hidden window of the device's own.
    void Start(HWND window, D3DSWAPEFFECT effect = D3DSWAPEFFECT_DISCARD) {
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d_, nullptr);
        D3DPRESENT_PARAMETERS pp = Params(window, effect);
        ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &device_),
                  D3D_OK);
    }

    void Draw(D3DCOLOR colour, const D3DRECT* rect = nullptr) {
        ASSERT_EQ(device_->BeginScene(), D3D_OK);
        ASSERT_EQ(device_->Clear(rect != nullptr ? 1 : 0, rect, D3DCLEAR_TARGET, colour, 1.0f, 0), D3D_OK);
        ASSERT_EQ(device_->EndScene(), D3D_OK);
    }

    void Present() { ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK); }

    std::uint32_t Front(int x, int y) {
        std::vector<std::uint32_t> pixel;
        EXPECT_TRUE(hooks::ReadBackBufferPixels(device_, x, y, 1, 1, pixel));
        return pixel.size() == 1 ? pixel[0] : 0xDEADu;
    }

    std::uint32_t Window(int x, int y) {
        std::vector<std::uint32_t> pixel;
        EXPECT_TRUE(hooks::ReadWindowPixels(device_, x, y, 1, 1, pixel));
        return pixel.size() == 1 ? pixel[0] | 0xFF000000u : 0xDEADu;  // the window may have no alpha
    }

    // Through GetFrontBufferData, as the screenshot reads it.
    std::uint32_t FrontData(int x, int y) {
        IDirect3DSurface9* shot = nullptr;
        EXPECT_EQ(device_->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &shot, nullptr),
                  D3D_OK);
        if (shot == nullptr) return 0xDEADu;
        std::uint32_t pixel = 0xDEADu;
        D3DLOCKED_RECT lr{};
        if (device_->GetFrontBufferData(0, shot) == D3D_OK && shot->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
            std::memcpy(&pixel, static_cast<const std::uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
            shot->UnlockRect();
        }
        shot->Release();
        return pixel;
    }

    // Through GetRenderTargetData of the back buffer: what it holds now, as drawn.
    std::uint32_t Back(int x, int y) {
        IDirect3DSwapChain9* chain = nullptr;
        EXPECT_EQ(device_->GetSwapChain(0, &chain), D3D_OK);
        IDirect3DSurface9* back = nullptr;
        if (chain != nullptr) {
            EXPECT_EQ(chain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
            chain->Release();
        }
        IDirect3DSurface9* sys = nullptr;
        EXPECT_EQ(device_->CreateOffscreenPlainSurface(kWidth, kHeight, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &sys, nullptr),
                  D3D_OK);
        std::uint32_t pixel = 0xDEADu;
        D3DLOCKED_RECT lr{};
        if (back != nullptr && sys != nullptr && device_->GetRenderTargetData(back, sys) == D3D_OK &&
            sys->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
            std::memcpy(&pixel, static_cast<const std::uint8_t*>(lr.pBits) + y * lr.Pitch + x * 4, 4);
            sys->UnlockRect();
        }
        if (sys != nullptr) sys->Release();
        if (back != nullptr) back->Release();
        return pixel;
    }

    // The shown frame at one point, read every way there is.
    void ExpectShown(int x, int y, std::uint32_t argb) {
        EXPECT_EQ(Hex(Front(x, y)), Hex(argb)) << "front buffer at " << x << "," << y;
        EXPECT_EQ(Hex(FrontData(x, y)), Hex(argb)) << "GetFrontBufferData at " << x << "," << y;
        EXPECT_EQ(Hex(Window(x, y)), Hex(argb)) << "window at " << x << "," << y;
    }

    void AlternateFramesAndRamps();

    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* device_ = nullptr;
    HWND window_ = nullptr;
    bool classRegistered_ = false;
    // For the texture cases.
    IDirect3DTexture9* texture_ = nullptr;
    IDirect3DVertexDeclaration9* decl_ = nullptr;
    IDirect3DVertexShader9* vs_ = nullptr;
    IDirect3DPixelShader9* ps_ = nullptr;
};

// Frames of alternating colours, shown through alternating ramps: each Present shows its
// own frame (never the one before it), through the ramp of the time, while the back
// buffer still reads as drawn. Presenting again with nothing drawn shows the same frame
// once more, through the ramp then set; a frame drawn but not presented shows nowhere.
void PresentTest::AlternateFramesAndRamps() {
    struct Frame {
        std::uint32_t colour;
        const D3DGAMMARAMP* ramp;
    };
    const Frame frames[] = {
        {0x336699u, &kIdentity}, {0xC08040u, &kInverted}, {0x10F020u, &kPerChannel},
        {0x336699u, &kInverted}, {0xFFFFFFu, &kIdentity}, {0x000000u, &kPerChannel},
    };
    const D3DRECT corner{0, 0, 8, 8};
    for (std::size_t i = 0; i < std::size(frames); ++i) {
        SCOPED_TRACE(::testing::Message() << "frame " << i);
        const Frame& f = frames[i];
        device_->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, f.ramp);
        Draw(0xFF000000u | f.colour);
        Draw(0xFF000000u | (f.colour ^ 0x808080u), &corner);
        Present();
        for (const auto& [x, y] : {std::pair{kWidth - 1, kHeight - 1}, std::pair{20u, 20u}}) {
            ExpectShown(static_cast<int>(x), static_cast<int>(y), Through(*f.ramp, f.colour));
        }
        ExpectShown(3, 5, Through(*f.ramp, f.colour ^ 0x808080u));
        EXPECT_EQ(Hex(Back(20, 20)), Hex(0xFF000000u | f.colour));
    }

    const std::uint32_t last = frames[std::size(frames) - 1].colour;
    device_->SetGammaRamp(0, D3DSGR_NO_CALIBRATION, &kInverted);
    Present();
    ExpectShown(20, 20, Through(kInverted, last));
    EXPECT_EQ(Hex(Back(20, 20)), Hex(0xFF000000u | last));

    Draw(0xFF405060u);
    ExpectShown(20, 20, Through(kInverted, last));
    EXPECT_EQ(Hex(Back(20, 20)), Hex(0xFF405060u));
    Present();
    ExpectShown(20, 20, Through(kInverted, 0x405060u));
}

TEST_F(PresentTest, EachPresentShowsItsFrameOnTheDevicesOwnWindow) {
    Start(nullptr);
    AlternateFramesAndRamps();
}

TEST_F(PresentTest, EachPresentShowsItsFrameOnAWindowOfTheWindowLayer) {
    ASSERT_NE(MakeLayerWindow(false), nullptr);
    Start(window_);
    AlternateFramesAndRamps();
}

// Drawing part of a frame after a Present draws into the back buffer, not into the frame
// that is shown.
TEST_F(PresentTest, DrawingAfterPresentLeavesTheShownFrame) {
    Start(nullptr);
    Draw(0xFF102030u);
    Present();
    const D3DRECT part{16, 8, 32, 24};
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        const std::uint32_t colour = 0xFF00A000u + static_cast<std::uint32_t>(round) * 0x10;
        Draw(colour, &part);
        EXPECT_EQ(Hex(Back(20, 10)), Hex(colour));
        ExpectShown(20, 10, round == 0 ? 0xFF102030u : colour - 0x10);
        Present();
        ExpectShown(20, 10, colour);
        EXPECT_EQ(Hex(Back(20, 10)), Hex(colour));
    }
}

// A copying swap keeps the back buffer as drawn: a frame drawn over in part shows the
// rest of the frame before.
TEST_F(PresentTest, CopySwapKeepsTheBackBufferAcrossPresents) {
    Start(nullptr, D3DSWAPEFFECT_COPY);
    Draw(0xFFC00000u);
    Present();
    ExpectShown(40, 40, 0xFFC00000u);
    const D3DRECT parts[] = {{0, 0, 16, 16}, {48, 32, 64, 48}};
    const std::uint32_t colours[] = {0xFF00C000u, 0xFF0000C0u};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(::testing::Message() << "part " << i);
        Draw(colours[i], &parts[i]);
        Present();
        ExpectShown(40, 20, 0xFFC00000u);
        ExpectShown(4, 4, colours[0]);
        EXPECT_EQ(Hex(Back(40, 20)), Hex(0xFFC00000u));
        EXPECT_EQ(Hex(Back(4, 4)), Hex(colours[0]));
    }
    ExpectShown(60, 40, colours[1]);
}

// While the device is lost nothing is presented and the shown frame stays readable; a
// Reset starts both buffers black, and presenting works again, at a new size too.
TEST_F(PresentTest, LossAndResetAroundPresent) {
    Start(nullptr);
    Draw(0xFF224466u);
    Present();
    hooks::MakeDeviceLost(device_);
    Draw(0xFF880000u);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_DEVICELOST);
    ExpectShown(10, 10, 0xFF224466u);
    EXPECT_EQ(Hex(Back(10, 10)), Hex(0xFF880000u));

    hooks::MakeDeviceResettable(device_);
    EXPECT_EQ(device_->TestCooperativeLevel(), D3DERR_DEVICENOTRESET);
    D3DPRESENT_PARAMETERS pp = Params(nullptr, D3DSWAPEFFECT_DISCARD);
    ASSERT_EQ(device_->Reset(&pp), D3D_OK);
    EXPECT_EQ(Hex(Front(10, 10)), Hex(0xFF000000u));
    EXPECT_EQ(Hex(Back(10, 10)), Hex(0xFF000000u));
    Present();
    ExpectShown(10, 10, 0xFF000000u);
    Draw(0xFF00FF00u);
    Present();
    ExpectShown(10, 10, 0xFF00FF00u);

    // A reset between two Presents, to a smaller back buffer.
    Draw(0xFF0000FFu);
    pp.BackBufferWidth = kWidth / 2;
    pp.BackBufferHeight = kHeight / 2;
    ASSERT_EQ(device_->Reset(&pp), D3D_OK);
    Draw(0xFF808080u);
    Present();
    EXPECT_EQ(Hex(Front(kWidth / 2 - 1, kHeight / 2 - 1)), Hex(0xFF808080u));
    std::vector<std::uint32_t> outside;
    EXPECT_FALSE(hooks::ReadBackBufferPixels(device_, kWidth / 2, 0, 1, 1, outside));
    Present();
    EXPECT_EQ(Hex(Front(0, 0)), Hex(0xFF808080u));
}

// A window of the window layer that goes away leaves the last frame readable, and
// Present keeps working without it.
TEST_F(PresentTest, ADestroyedWindowKeepsTheFrameForReadBack) {
    ASSERT_NE(MakeLayerWindow(false), nullptr);
    Start(window_);
    Draw(0xFF305070u);
    Present();
    ASSERT_TRUE(DestroyWindow(window_));
    window_ = nullptr;
    std::vector<std::uint32_t> pixel;
    EXPECT_FALSE(hooks::ReadWindowPixels(device_, 0, 0, 1, 1, pixel));
    EXPECT_EQ(Hex(Front(5, 5)), Hex(0xFF305070u));
    EXPECT_EQ(Hex(FrontData(5, 5)), Hex(0xFF305070u));
    Present();
    EXPECT_EQ(Hex(Front(5, 5)), Hex(0xFF305070u));
}

// The same on a real window of an X display.
class PresentWindowed : public PresentTest {
protected:
    void SetUp() override {
        if (!testsupport::HasRealDisplay()) GTEST_SKIP() << "needs an X display";
    }
};

TEST_F(PresentWindowed, EachPresentShowsItsFrameOnAShownWindow) {
    ASSERT_NE(MakeLayerWindow(true), nullptr);
    Start(window_);
    AlternateFramesAndRamps();
}

// ---- texture locks

// What the texture cases draw with: the texture over the whole target, moved by half a
// pixel so that texel centres fall on pixel centres when its size is the target's.
struct TexturedVertex {
    float x, y, z;
    std::uint32_t colour;
    float u, v;
};

const D3DVERTEXELEMENT9 kTexturedDecl[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

class TextureLockTest : public PresentTest {
protected:
    void SetUp() override {
        Start(nullptr);
        ASSERT_EQ(device_->CreateVertexDeclaration(kTexturedDecl, &decl_), D3D_OK);
        const auto vsCode = MakeShaderCode(ShaderProgram::WorldVertexLinear);
        const auto psCode = MakeShaderCode(ShaderProgram::ModulatePixel);
        ASSERT_EQ(device_->CreateVertexShader(vsCode.words, &vs_), D3D_OK);
        ASSERT_EQ(device_->CreatePixelShader(psCode.words, &ps_), D3D_OK);
    }

    // Draws the texture over the whole frame, point-sampled, and presents.
    void DrawTexture() {
        ASSERT_EQ(device_->SetVertexDeclaration(decl_), D3D_OK);
        ASSERT_EQ(device_->SetVertexShader(vs_), D3D_OK);
        ASSERT_EQ(device_->SetPixelShader(ps_), D3D_OK);
        const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        ASSERT_EQ(device_->SetVertexShaderConstantF(8, matrix, 4), D3D_OK);
        const float one[4] = {1, 0, 0, 0};
        ASSERT_EQ(device_->SetPixelShaderConstantF(4, one, 1), D3D_OK);
        device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device_->SetTexture(0, texture_);
        device_->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
        device_->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
        device_->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
        const float dx = 1.0f / kWidth, dy = 1.0f / kHeight;
        const TexturedVertex quad[4] = {
            {-1 - dx, 1 + dy, 0.5f, 0xFFFFFFFFu, 0, 0},
            {1 - dx, 1 + dy, 0.5f, 0xFFFFFFFFu, 1, 0},
            {1 - dx, -1 + dy, 0.5f, 0xFFFFFFFFu, 1, 1},
            {-1 - dx, -1 + dy, 0.5f, 0xFFFFFFFFu, 0, 1},
        };
        IDirect3DVertexBuffer9* vb = nullptr;
        ASSERT_EQ(device_->CreateVertexBuffer(sizeof quad, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb, nullptr), D3D_OK);
        void* data = nullptr;
        ASSERT_EQ(vb->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, quad, sizeof quad);
        ASSERT_EQ(vb->Unlock(), D3D_OK);
        IDirect3DIndexBuffer9* ib = nullptr;
        ASSERT_EQ(device_->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib, nullptr), D3D_OK);
        ASSERT_EQ(ib->Lock(0, 0, &data, 0), D3D_OK);
        const std::uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        std::memcpy(data, indices, sizeof indices);
        ASSERT_EQ(ib->Unlock(), D3D_OK);
        ASSERT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0), D3D_OK);
        device_->SetStreamSource(0, vb, 0, sizeof(TexturedVertex));
        device_->SetIndices(ib);
        EXPECT_EQ(device_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2), D3D_OK);
        device_->SetIndices(nullptr);
        device_->SetStreamSource(0, nullptr, 0, 0);
        device_->SetTexture(0, nullptr);
        ib->Release();
        vb->Release();
        Present();
    }

    // The frame pixel that shows texel (x, y) of a level of the given size.
    std::uint32_t Texel(int x, int y, UINT levelWidth, UINT levelHeight) {
        return Front(static_cast<int>((x + 0.5) * kWidth / levelWidth), static_cast<int>((y + 0.5) * kHeight / levelHeight));
    }
};

// A texel format: the bytes of four texels and how each is shown.
struct TexelFormat {
    const char* name;
    D3DFORMAT format;
    int bytes;
    std::uint32_t texels[4];  // little-endian, the format's size
    std::uint32_t shown[4];
};

const TexelFormat kTexelFormats[] = {
    {"A8R8G8B8", D3DFMT_A8R8G8B8, 4, {0xFFC00000u, 0xFF00C000u, 0xFF0000C0u, 0xFFC0C000u},
     {0xFFC00000u, 0xFF00C000u, 0xFF0000C0u, 0xFFC0C000u}},
    {"R5G6B5", D3DFMT_R5G6B5, 2, {0xF800u, 0x07E0u, 0x001Fu, 0xFFE0u},
     {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u}},
    {"L8", D3DFMT_L8, 1, {0x20u, 0x60u, 0xA0u, 0xE0u}, {0xFF202020u, 0xFF606060u, 0xFFA0A0A0u, 0xFFE0E0E0u}},
};

void PutTexel(std::uint8_t* at, int bytes, std::uint32_t value) { std::memcpy(at, &value, static_cast<size_t>(bytes)); }

void FillRect(const D3DLOCKED_RECT& lr, int width, int height, int bytes, std::uint32_t value) {
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) PutTexel(static_cast<std::uint8_t*>(lr.pBits) + y * lr.Pitch + x * bytes, bytes, value);
    }
}

// A rectangle lock uploads its rectangle: bytes changed elsewhere in the system copy (which
// the lock did not hand out) stay off the GPU until a lock of the whole level, and a later
// rectangle leaves the earlier ones as they went up. Rectangles touch the level's edges,
// and one is a single texel.
TEST_F(TextureLockTest, ARectLockUploadsItsRect) {
    for (const TexelFormat& f : kTexelFormats) {
        SCOPED_TRACE(f.name);
        if (texture_ != nullptr) texture_->Release();
        texture_ = nullptr;
        ASSERT_EQ(device_->CreateTexture(kWidth, kHeight, 1, 0, f.format, D3DPOOL_MANAGED, &texture_, nullptr), D3D_OK);
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(texture_->LockRect(0, &lr, nullptr, 0), D3D_OK);
        FillRect(lr, kWidth, kHeight, f.bytes, f.texels[0]);
        const int pitch = lr.Pitch;
        ASSERT_EQ(texture_->UnlockRect(0), D3D_OK);

        const RECT first{8, 4, 24, 12};
        ASSERT_EQ(texture_->LockRect(0, &lr, &first, 0), D3D_OK);
        FillRect(lr, 16, 8, f.bytes, f.texels[1]);
        // The same rows beside the rectangle, and a row below it, through the level's bytes.
        auto* level = static_cast<std::uint8_t*>(lr.pBits) - (first.top * pitch + first.left * f.bytes);
        PutTexel(level + 6 * pitch + 30 * f.bytes, f.bytes, f.texels[3]);
        PutTexel(level + 6 * pitch + 2 * f.bytes, f.bytes, f.texels[3]);
        PutTexel(level + 30 * pitch + 40 * f.bytes, f.bytes, f.texels[3]);
        ASSERT_EQ(texture_->UnlockRect(0), D3D_OK);
        DrawTexture();
        for (const auto& [x, y] : {std::pair{8, 4}, std::pair{23, 11}, std::pair{15, 7}}) {
            EXPECT_EQ(Hex(Texel(x, y, kWidth, kHeight)), Hex(f.shown[1])) << "in the rectangle at " << x << "," << y;
        }
        for (const auto& [x, y] : {std::pair{30, 6}, std::pair{2, 6}, std::pair{40, 30}, std::pair{7, 4}, std::pair{24, 11},
                                   std::pair{8, 3}, std::pair{8, 12}}) {
            EXPECT_EQ(Hex(Texel(x, y, kWidth, kHeight)), Hex(f.shown[0])) << "outside at " << x << "," << y;
        }

        const RECT corner{48, 36, static_cast<LONG>(kWidth), static_cast<LONG>(kHeight)};
        ASSERT_EQ(texture_->LockRect(0, &lr, &corner, 0), D3D_OK);
        FillRect(lr, 16, 12, f.bytes, f.texels[2]);
        ASSERT_EQ(texture_->UnlockRect(0), D3D_OK);
        const RECT one{0, static_cast<LONG>(kHeight) - 1, 1, static_cast<LONG>(kHeight)};
        ASSERT_EQ(texture_->LockRect(0, &lr, &one, 0), D3D_OK);
        FillRect(lr, 1, 1, f.bytes, f.texels[2]);
        ASSERT_EQ(texture_->UnlockRect(0), D3D_OK);
        DrawTexture();
        EXPECT_EQ(Hex(Texel(15, 7, kWidth, kHeight)), Hex(f.shown[1])) << "the first rectangle";
        EXPECT_EQ(Hex(Texel(48, 36, kWidth, kHeight)), Hex(f.shown[2]));
        EXPECT_EQ(Hex(Texel(kWidth - 1, kHeight - 1, kWidth, kHeight)), Hex(f.shown[2]));
        EXPECT_EQ(Hex(Texel(47, 36, kWidth, kHeight)), Hex(f.shown[0]));
        EXPECT_EQ(Hex(Texel(0, kHeight - 1, kWidth, kHeight)), Hex(f.shown[2])) << "the single texel";
        EXPECT_EQ(Hex(Texel(1, kHeight - 1, kWidth, kHeight)), Hex(f.shown[0]));
        EXPECT_EQ(Hex(Texel(0, kHeight - 2, kWidth, kHeight)), Hex(f.shown[0]));
        EXPECT_EQ(Hex(Texel(40, 30, kWidth, kHeight)), Hex(f.shown[0]));

        // The system copy is the level: a whole lock brings every byte of it up.
        ASSERT_EQ(texture_->LockRect(0, &lr, nullptr, 0), D3D_OK);
        ASSERT_EQ(texture_->UnlockRect(0), D3D_OK);
        DrawTexture();
        for (const auto& [x, y] : {std::pair{30, 6}, std::pair{2, 6}, std::pair{40, 30}}) {
            EXPECT_EQ(Hex(Texel(x, y, kWidth, kHeight)), Hex(f.shown[3])) << "after the whole lock at " << x << "," << y;
        }
        EXPECT_EQ(Hex(Texel(15, 7, kWidth, kHeight)), Hex(f.shown[1]));
        EXPECT_EQ(Hex(Texel(50, 40, kWidth, kHeight)), Hex(f.shown[2]));
        EXPECT_EQ(Hex(Texel(33, 20, kWidth, kHeight)), Hex(f.shown[0]));
    }
}

// The rectangle lands on the level that was locked.
TEST_F(TextureLockTest, ARectLockOfASmallerLevelUploadsIntoThatLevel) {
    ASSERT_EQ(device_->CreateTexture(kWidth * 2, kHeight * 2, 2, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture_, nullptr),
              D3D_OK);
    for (UINT level = 0; level < 2; ++level) {
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(texture_->LockRect(level, &lr, nullptr, 0), D3D_OK);
        FillRect(lr, static_cast<int>((kWidth * 2) >> level), static_cast<int>((kHeight * 2) >> level), 4, 0xFF202020u);
        ASSERT_EQ(texture_->UnlockRect(level), D3D_OK);
    }
    // Drawn at half its size, the texture shows level 1 texel for pixel.
    const RECT rect{40, 20, 56, 30};
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(texture_->LockRect(1, &lr, &rect, 0), D3D_OK);
    FillRect(lr, 16, 10, 4, 0xFF00E0E0u);
    ASSERT_EQ(texture_->UnlockRect(1), D3D_OK);
    DrawTexture();
    EXPECT_EQ(Hex(Front(40, 20)), Hex(0xFF00E0E0u));
    EXPECT_EQ(Hex(Front(55, 29)), Hex(0xFF00E0E0u));
    EXPECT_EQ(Hex(Front(39, 20)), Hex(0xFF202020u));
    EXPECT_EQ(Hex(Front(40, 30)), Hex(0xFF202020u));
    EXPECT_EQ(Hex(Front(10, 10)), Hex(0xFF202020u));
}

// One DXT1 block of a single colour (colour0 > colour1, every index 0).
void PutBlock(std::uint8_t* at, std::uint16_t rgb565) {
    const std::uint8_t block[8] = {static_cast<std::uint8_t>(rgb565 & 0xFF), static_cast<std::uint8_t>(rgb565 >> 8), 0, 0,
                                   0, 0, 0, 0};
    std::memcpy(at, block, sizeof block);
}

// A rectangle of a compressed level goes up as the blocks it touches: a rectangle inside
// one block, one at the level's right edge where the last block is part-covered (the level
// is 18 texels wide), and one of two block rows narrower than the level.
TEST_F(TextureLockTest, ACompressedRectLockUploadsItsBlocks) {
    constexpr UINT kTexW = 18, kTexH = 8;  // 5 x 2 blocks
    ASSERT_EQ(device_->CreateTexture(kTexW, kTexH, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &texture_, nullptr), D3D_OK);
    constexpr std::uint16_t kRed = 0xF800, kGreen = 0x07E0, kBlue = 0x001F, kYellow = 0xFFE0, kWhite = 0xFFFF;
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(texture_->LockRect(0, &lr, nullptr, 0), D3D_OK);
    ASSERT_EQ(lr.Pitch, 40);
    auto* level = static_cast<std::uint8_t*>(lr.pBits);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 5; ++column) PutBlock(level + row * 40 + column * 8, kRed);
    }
    ASSERT_EQ(texture_->UnlockRect(0), D3D_OK);

    const RECT inside{4, 4, 6, 6};
    ASSERT_EQ(texture_->LockRect(0, &lr, &inside, 0), D3D_OK);
    EXPECT_EQ(static_cast<std::uint8_t*>(lr.pBits), level + 40 + 8);
    PutBlock(level + 40 + 8, kBlue);
    PutBlock(level + 3 * 8, kGreen);  // another block, not locked
    ASSERT_EQ(texture_->UnlockRect(0), D3D_OK);
    DrawTexture();
    EXPECT_EQ(Hex(Texel(4, 4, kTexW, kTexH)), Hex(0xFF0000FFu));
    EXPECT_EQ(Hex(Texel(7, 7, kTexW, kTexH)), Hex(0xFF0000FFu)) << "the whole block";
    EXPECT_EQ(Hex(Texel(12, 0, kTexW, kTexH)), Hex(0xFFFF0000u)) << "the block not locked";
    EXPECT_EQ(Hex(Texel(3, 4, kTexW, kTexH)), Hex(0xFFFF0000u));
    EXPECT_EQ(Hex(Texel(8, 4, kTexW, kTexH)), Hex(0xFFFF0000u));

    const RECT edge{16, 0, static_cast<LONG>(kTexW), 4};
    ASSERT_EQ(texture_->LockRect(0, &lr, &edge, 0), D3D_OK);
    PutBlock(static_cast<std::uint8_t*>(lr.pBits), kYellow);
    ASSERT_EQ(texture_->UnlockRect(0), D3D_OK);
    DrawTexture();
    EXPECT_EQ(Hex(Texel(16, 0, kTexW, kTexH)), Hex(0xFFFFFF00u));
    EXPECT_EQ(Hex(Texel(17, 3, kTexW, kTexH)), Hex(0xFFFFFF00u));
    EXPECT_EQ(Hex(Texel(17, 4, kTexW, kTexH)), Hex(0xFFFF0000u));
    EXPECT_EQ(Hex(Texel(5, 5, kTexW, kTexH)), Hex(0xFF0000FFu)) << "the first rectangle";

    const RECT twoRows{8, 0, 16, 8};
    ASSERT_EQ(texture_->LockRect(0, &lr, &twoRows, 0), D3D_OK);
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) PutBlock(static_cast<std::uint8_t*>(lr.pBits) + row * lr.Pitch + column * 8, kWhite);
    }
    ASSERT_EQ(texture_->UnlockRect(0), D3D_OK);
    DrawTexture();
    for (const auto& [x, y] : {std::pair{8, 0}, std::pair{15, 0}, std::pair{8, 7}, std::pair{15, 7}, std::pair{12, 4}}) {
        EXPECT_EQ(Hex(Texel(x, y, kTexW, kTexH)), Hex(0xFFFFFFFFu)) << x << "," << y;
    }
    EXPECT_EQ(Hex(Texel(7, 7, kTexW, kTexH)), Hex(0xFF0000FFu));
    EXPECT_EQ(Hex(Texel(16, 0, kTexW, kTexH)), Hex(0xFFFFFF00u));
    EXPECT_EQ(Hex(Texel(0, 0, kTexW, kTexH)), Hex(0xFFFF0000u));
    EXPECT_EQ(Hex(Texel(16, 7, kTexW, kTexH)), Hex(0xFFFF0000u));
}

}  // namespace
}  // namespace d3d9_present_test
