// The device's draws around an ImGui pass in one frame: ImGui sets GL state of its own
// (framebuffer, program, blending, scissor, its font texture), and the device's next
// draw must not trust what it set before. Headless, read back from the presented frame.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_imgui.h"
#include "platform/win32/window.h"

namespace d3d9_imgui_drawstate_test {

using platform::d3d9::MakeShaderCode;
using platform::d3d9::ShaderProgram;
namespace hooks = platform::d3d9::testing;

// The frame is 160 by 120 and the panel covers x 20..99 and y 10..49. That keeps it clear of both
// strips, so each sample in the test belongs to one draw only.
constexpr int kWidth = 160;
constexpr int kHeight = 120;
constexpr char kClassName[] = "Kelvara ImGui Draw State Test";
constexpr D3DCOLOR kClear = 0xFF1030A0u;
// ARGB, and the same colour that ImGuiFrame spells out as floats; change both together.
constexpr std::uint32_t kPanel = 0xFFF08020u;
constexpr int kPanelX = 20, kPanelY = 10, kPanelW = 80, kPanelH = 40;

// Tightly packed at 24 bytes: position at 0, colour at 12, texture coordinates at 16. The offsets
// in kDecl and the stride in DrawStrip depend on this layout.
struct Vertex {
    float x, y, z;
    std::uint32_t color;
    float u, v;
};

const D3DVERTEXELEMENT9 kDecl[] = {
    {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
    {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
    {0, 16, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
    D3DDECL_END(),
};

// Colours are compared as eight-digit text so that a failed check prints readable hex.
std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// Owns the window, the device, the ImGui context and the objects the strips need. The pointers
// start as null and TearDown tests them, because it also runs when an assertion in SetUp or
// Geometry has stopped halfway.
class ImGuiDrawStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = DefWindowProcA;
        windowClass.lpszClassName = kClassName;
        ASSERT_NE(RegisterClassA(&windowClass), 0);
        window_ = CreateWindowExA(0, kClassName, "ImGui", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr, nullptr,
                                  nullptr);
        ASSERT_NE(window_, nullptr);
        d3d_ = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d_, nullptr);
        D3DPRESENT_PARAMETERS params{};
        // The back buffer size stays zero, which in windowed Direct3D 9 means the size of the
        // window's client area.
        params.Windowed = TRUE;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.hDeviceWindow = window_;
        ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &params, &dev_),
                  D3D_OK);
        // The context has to exist before the two backends start, as both refuse to set up without
        // one.
        ImGui::CreateContext();
        // With no ini file, ImGui neither loads nor saves window settings between runs.
        ImGui::GetIO().IniFilename = nullptr;
        ImGui::StyleColorsDark();
        ASSERT_TRUE(ImGui_ImplWin32_Init(window_));
        ASSERT_TRUE(ImGui_ImplDX9_Init(dev_));
    }

    void TearDown() override {
        // ImGui goes first, while the device and window its backends were given still exist.
        if (ImGui::GetCurrentContext() != nullptr) {
            ImGui_ImplDX9_Shutdown();
            ImGui_ImplWin32_Shutdown();
            ImGui::DestroyContext();
        }
        // Texture and buffers are taken off the device before the fixture drops its own references
        // to them.
        if (dev_ != nullptr) {
            dev_->SetTexture(0, nullptr);
            dev_->SetStreamSource(0, nullptr, 0, 0);
            dev_->SetIndices(nullptr);
        }
        if (tex_ != nullptr) tex_->Release();
        if (vb_ != nullptr) vb_->Release();
        if (ib_ != nullptr) ib_->Release();
        if (decl_ != nullptr) decl_->Release();
        if (vs_ != nullptr) vs_->Release();
        if (ps_ != nullptr) ps_->Release();
        if (dev_ != nullptr) {
            // Release returns the remaining count, so zero shows that neither ImGui nor the
            // fixture's objects still hold the device.
            EXPECT_EQ(dev_->Release(), 0u);
        }
        if (d3d_ != nullptr) d3d_->Release();
        if (window_ != nullptr && IsWindow(window_)) DestroyWindow(window_);
        // A window class can't be unregistered while a window of it exists, so this follows
        // DestroyWindow.
        UnregisterClassA(kClassName, nullptr);
    }

    // Two strips, at the left and right edges, white and textured with one red texel.
    void Geometry() {
        const auto vc = MakeShaderCode(ShaderProgram::MiscVertexLinear);
        const auto pc = MakeShaderCode(ShaderProgram::ModulatePixel);
        ASSERT_EQ(dev_->CreateVertexShader(vc.words, &vs_), D3D_OK);
        ASSERT_EQ(dev_->CreatePixelShader(pc.words, &ps_), D3D_OK);
        ASSERT_EQ(dev_->CreateVertexDeclaration(kDecl, &decl_), D3D_OK);
        // The vertices are already in clip space; the identity matrix in registers 8 to 11 leaves
        // them where they are.
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        ASSERT_EQ(dev_->SetVertexShaderConstantF(8, identity, 4), D3D_OK);
        const float one[4] = {1, 0, 0, 0};
        ASSERT_EQ(dev_->SetPixelShaderConstantF(4, one, 1), D3D_OK);
        // Clip space is 2 wide, so a strip of 0.2 is a tenth of the frame: pixels 0..15 on the
        // left and 144..159 on the right.
        const float left = -1.0f, right = 1.0f, strip = 0.2f;
        const Vertex v[8] = {
            {left, 1, 0.5f, 0xFFFFFFFFu, 0.5f, 0.5f},          {left + strip, 1, 0.5f, 0xFFFFFFFFu, 0.5f, 0.5f},
            {left + strip, -1, 0.5f, 0xFFFFFFFFu, 0.5f, 0.5f}, {left, -1, 0.5f, 0xFFFFFFFFu, 0.5f, 0.5f},
            {right - strip, 1, 0.5f, 0xFFFFFFFFu, 0.5f, 0.5f}, {right, 1, 0.5f, 0xFFFFFFFFu, 0.5f, 0.5f},
            {right, -1, 0.5f, 0xFFFFFFFFu, 0.5f, 0.5f},        {right - strip, -1, 0.5f, 0xFFFFFFFFu, 0.5f, 0.5f},
        };
        ASSERT_EQ(dev_->CreateVertexBuffer(sizeof v, D3DUSAGE_WRITEONLY, 0, D3DPOOL_MANAGED, &vb_, nullptr), D3D_OK);
        void* data = nullptr;
        ASSERT_EQ(vb_->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, v, sizeof v);
        ASSERT_EQ(vb_->Unlock(), D3D_OK);
        // Six 16-bit indices, 12 bytes, shared by both strips.
        ASSERT_EQ(dev_->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_MANAGED, &ib_, nullptr), D3D_OK);
        ASSERT_EQ(ib_->Lock(0, 0, &data, 0), D3D_OK);
        const std::uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
        std::memcpy(data, idx, sizeof idx);
        ASSERT_EQ(ib_->Unlock(), D3D_OK);
        ASSERT_EQ(dev_->CreateTexture(1, 1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex_, nullptr), D3D_OK);
        D3DLOCKED_RECT lr{};
        ASSERT_EQ(tex_->LockRect(0, &lr, nullptr, 0), D3D_OK);
        // White vertices times this texel give pure red, the colour the test looks for in both
        // strips.
        const std::uint32_t red = 0xFFFF0000u;
        std::memcpy(lr.pBits, &red, 4);
        ASSERT_EQ(tex_->UnlockRect(0), D3D_OK);
        // Shaders, declaration, indices and texture are set here once and not again between the
        // draws. The strip after the ImGui pass therefore comes out right only if the device
        // applies its own state anew.
        ASSERT_EQ(dev_->SetVertexShader(vs_), D3D_OK);
        ASSERT_EQ(dev_->SetPixelShader(ps_), D3D_OK);
        ASSERT_EQ(dev_->SetVertexDeclaration(decl_), D3D_OK);
        ASSERT_EQ(dev_->SetIndices(ib_), D3D_OK);
        ASSERT_EQ(dev_->SetTexture(0, tex_), D3D_OK);
        // Without culling, the winding of the quads doesn't matter.
        dev_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        dev_->SetRenderState(D3DRS_ZENABLE, FALSE);
    }

    // Moves the stream start instead of the indices: strip 1 begins at 1 * 4 * 24 = 96 bytes, so
    // indices 0..3 reach vertices 4..7. The stream source is the one piece of state that changes
    // between the two draws.
    HRESULT DrawStrip(UINT strip) {
        dev_->SetStreamSource(0, vb_, strip * 4 * sizeof(Vertex), sizeof(Vertex));
        return dev_->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, 4, 0, 2);
    }

    // Builds the frame's draw lists but draws nothing on the device; the test passes them to the
    // renderer later. The backends' new-frame calls come before ImGui::NewFrame, which uses the
    // display size and input they supply.
    void ImGuiFrame() {
        ImGui_ImplDX9_NewFrame();
        ImGui_ImplWin32_NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(kPanelX, kPanelY), ImGuiCond_Always);
        ImGui::SetNextWindowSize(ImVec2(kPanelW, kPanelH), ImGuiCond_Always);
        ImGui::PushStyleColor(ImGuiCol_WindowBg, ImVec4(0xF0 / 255.0f, 0x80 / 255.0f, 0x20 / 255.0f, 1.0f));
        // Square corners and no border make the whole rectangle one flat colour. The pops below
        // must match these pushes, two variables and one colour.
        ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
        ImGui::Begin("Probe", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        ImGui::End();
        ImGui::PopStyleVar(2);
        ImGui::PopStyleColor();
        ImGui::EndFrame();
        ImGui::Render();
    }

    // A failed read returns 0, which matches no expected colour because they all have full alpha.
    std::uint32_t Pixel(int x, int y) {
        std::vector<std::uint32_t> out;
        EXPECT_TRUE(hooks::ReadBackBufferPixels(dev_, x, y, 1, 1, out));
        return out.empty() ? 0 : out[0];
    }

    HWND window_ = nullptr;
    IDirect3D9* d3d_ = nullptr;
    IDirect3DDevice9* dev_ = nullptr;
    IDirect3DVertexShader9* vs_ = nullptr;
    IDirect3DPixelShader9* ps_ = nullptr;
    IDirect3DVertexDeclaration9* decl_ = nullptr;
    IDirect3DVertexBuffer9* vb_ = nullptr;
    IDirect3DIndexBuffer9* ib_ = nullptr;
    IDirect3DTexture9* tex_ = nullptr;
};

// ImGui's frame begun, a device draw, ImGui's lists drawn, a device draw with the same
// device state; for two frames, as the first ImGui frame also makes the renderer's objects.
TEST_F(ImGuiDrawStateTest, ADrawAfterTheImGuiPassSetsItsOwnState) {
    Geometry();
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_EQ(dev_->BeginScene(), D3D_OK);
        ASSERT_EQ(dev_->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0), D3D_OK);
        ImGuiFrame();
        // Drawn after ImGui's frame was built but before its lists are rendered, so this strip is
        // the control for the one after.
        ASSERT_EQ(DrawStrip(0), D3D_OK);
        ImGui_ImplDX9_RenderDrawData(ImGui::GetDrawData());
        ASSERT_EQ(DrawStrip(1), D3D_OK);
        ASSERT_EQ(dev_->EndScene(), D3D_OK);
        ASSERT_EQ(dev_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
        // Samples (4, 116), inside the left strip.
        EXPECT_EQ(Hex(Pixel(4, kHeight - 4)), Hex(0xFFFF0000u)) << "frame " << frame << ", strip before ImGui";
        EXPECT_EQ(Hex(Pixel(kWidth - 4, kHeight - 4)), Hex(0xFFFF0000u)) << "frame " << frame << ", strip after ImGui";
        // Together with the sample at y 116 this checks the right strip at both ends. Both points
        // lie outside the panel's rows 10..49, so a scissor rectangle left over from ImGui would
        // show as missing red.
        EXPECT_EQ(Hex(Pixel(kWidth - 4, 4)), Hex(0xFFFF0000u)) << "frame " << frame << ", top of the strip after ImGui";
        // The panel's centre, (60, 30), proves that the ImGui pass really drew between the strips.
        EXPECT_EQ(Hex(Pixel(kPanelX + kPanelW / 2, kPanelY + kPanelH / 2)), Hex(kPanel)) << "frame " << frame;
        // At (80, 116), between the strips and below the panel, the clear colour must survive, so
        // neither pass spilled over.
        EXPECT_EQ(Hex(Pixel(kWidth / 2, kHeight - 4)), Hex(kClear)) << "frame " << frame;
    }
}

}  // namespace d3d9_imgui_drawstate_test
