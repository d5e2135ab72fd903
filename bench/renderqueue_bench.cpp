// Textured triangles through the render queue on the real device, headless, and the
// cost of an empty frame. Each iteration is a whole frame ending in Present, so the
// GPU work is paid for inside the measurement (wall-clock time, not CPU time). Before
// timing, one frame of the triangles is read back: a frame that does not show them
// skips the figure.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "bench/framecheck.h"
#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/direct3ddevice.h"
#include "engine/Driver/dx9renderqueue.h"
#include "platform/d3d9/d3d9.h"

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr std::uint32_t kClear = 0xFF000000u;

// The device with the screen layout, the screen programs and a small texture bound. The
// screen program places vertices through the matrix in c8..c11, left as identity so that
// positions are clip space; the post-process program's c4 is power 1 without tone mapping,
// so the texels reach the frame as they are.
class Stage {
public:
    Stage() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);  // headless unless the caller chose a driver
        if (!D3DObject_Init()) return;
        DRV_ModeInfo mode{kWidth, kHeight, 60, 0, 0, 0};
        if (!Direct3DDevice::init(nullptr, &mode)) return;
        device = Direct3DDevice_Current()->device;

        const D3DVERTEXELEMENT9 screen[] = {
            {0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
            {0, 12, D3DDECLTYPE_FLOAT2, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_TEXCOORD, 0},
            D3DDECL_END()};
        const auto vertexCode = platform::d3d9::MakeShaderCode(platform::d3d9::ShaderProgram::ScreenVertex);
        const auto pixelCode = platform::d3d9::MakeShaderCode(platform::d3d9::ShaderProgram::PostProcessPixel);
        if (FAILED(device->CreateVertexDeclaration(screen, &declaration)) ||
            FAILED(device->CreateVertexShader(vertexCode.words, &vertexShader)) ||
            FAILED(device->CreatePixelShader(pixelCode.words, &pixelShader)) ||
            FAILED(device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr))) {
            device = nullptr;
            return;
        }
        D3DLOCKED_RECT locked{};
        if (SUCCEEDED(texture->LockRect(0, &locked, nullptr, 0))) {
            for (int y = 0; y < 64; ++y) {
                auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(locked.pBits) + y * locked.Pitch);
                for (int x = 0; x < 64; ++x) row[x] = ((x ^ y) & 8) ? 0xFFFFFFFFu : 0xFF336699u;
            }
            texture->UnlockRect(0);
        }
        device->SetVertexDeclaration(declaration);
        device->SetVertexShader(vertexShader);
        device->SetPixelShader(pixelShader);
        device->SetTexture(0, texture);
        static const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        static const float plainPower[4] = {1, 0, 0, 0};
        if (FAILED(device->SetVertexShaderConstantF(8, identity, 4)) ||
            FAILED(device->SetPixelShaderConstantF(4, plainPower, 1))) {
            device = nullptr;
            return;
        }
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_ZENABLE, FALSE);
        queue = new Kv::DirectX9::RenderQueue();
    }
    ~Stage() {
        delete queue;
        if (device) {
            device->SetTexture(0, nullptr);
            device->SetVertexDeclaration(nullptr);
            device->SetVertexShader(nullptr);
            device->SetPixelShader(nullptr);
        }
        if (texture) texture->Release();
        if (pixelShader) pixelShader->Release();
        if (vertexShader) vertexShader->Release();
        if (declaration) declaration->Release();
        D3D9_Shutdown();
    }

    IDirect3DDevice9* device = nullptr;
    Kv::DirectX9::RenderQueue* queue = nullptr;

private:
    IDirect3DVertexDeclaration9* declaration = nullptr;
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    IDirect3DTexture9* texture = nullptr;
};

Stage& TheStage() {
    static Stage stage;
    return stage;
}

bool EmptyFrame(IDirect3DDevice9* device) {
    return SUCCEEDED(device->BeginScene()) && SUCCEEDED(device->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0)) &&
           SUCCEEDED(device->EndScene()) && SUCCEEDED(device->Present(nullptr, nullptr, nullptr, nullptr));
}

void BM_EmptyFrame(benchmark::State& state) {
    Stage& stage = TheStage();
    if (!stage.device) {
        state.SkipWithError("no Direct3D device");
        return;
    }
    for (auto _ : state) {
        if (!EmptyFrame(stage.device)) {
            state.SkipWithError("frame failed");
            break;
        }
    }
}
BENCHMARK(BM_EmptyFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);

// 32 quads (64 textured triangles) per add, spread over the screen in clip space.
void BM_QueueTriangles(benchmark::State& state) {
    Stage& stage = TheStage();
    if (!stage.device) {
        state.SkipWithError("no Direct3D device");
        return;
    }
    const int triangles = static_cast<int>(state.range(0));
    constexpr int kQuadsPerAdd = 32;
    std::vector<Kv::DriverNG::Vertex> vertices;
    std::vector<std::uint16_t> indices;
    for (int q = 0; q < kQuadsPerAdd; ++q) {
        const float x = -1.0f + 0.06f * float(q), y = -0.5f;
        const std::uint16_t base = static_cast<std::uint16_t>(vertices.size());
        vertices.push_back({x, y, 0.5f, 0, 0});
        vertices.push_back({x + 0.05f, y, 0.5f, 1, 0});
        vertices.push_back({x + 0.05f, y + 1.0f, 0.5f, 1, 1});
        vertices.push_back({x, y + 1.0f, 0.5f, 0, 1});
        for (std::uint16_t i : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<std::uint16_t>(base + i));
    }
    const int adds = triangles / (2 * kQuadsPerAdd);
    const auto frame = [&] {
        bool ok = SUCCEEDED(stage.device->BeginScene()) &&
                  SUCCEEDED(stage.device->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0)) &&
                  stage.queue->lock(false);
        for (int a = 0; ok && a < adds; ++a)
            ok = stage.queue->add(indices.data(), std::int32_t(indices.size()), vertices.data(),
                                  std::int32_t(vertices.size()));
        return ok && stage.queue->flush() && SUCCEEDED(stage.device->EndScene()) &&
               SUCCEEDED(stage.device->Present(nullptr, nullptr, nullptr, nullptr));
    };

    // Each quad covers 16 x 240 pixels and every add draws the same 32, so the frame must
    // show at least nine tenths of their 122,880 pixels in texels.
    constexpr int kCovered = kQuadsPerAdd * 16 * 240;
    if (!frame()) {
        state.SkipWithError("frame failed");
        return;
    }
    if (!benchcheck::FrameShowsDrawing(state, kWidth, kHeight, kClear, kCovered * 9 / 10)) return;

    for (auto _ : state) {
        if (!frame()) {
            state.SkipWithError("frame failed");
            break;
        }
    }
    state.counters["triangles/s"] =
        benchmark::Counter(double(adds) * 2 * kQuadsPerAdd, benchmark::Counter::kIsIterationInvariantRate);
}
// Up to the queue's limit: 32,768 vertices = 8,192 quads = 16,384 triangles.
BENCHMARK(BM_QueueTriangles)->Arg(64)->Arg(1024)->Arg(4096)->Arg(16384)->UseRealTime()->Unit(
    benchmark::kMicrosecond);

}  // namespace
