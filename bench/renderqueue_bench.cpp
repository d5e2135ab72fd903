// Textured triangles through the render queue on the real device, headless, and the
// cost of an empty frame. Each iteration is a whole frame ending in Present, so the
// GPU work is paid for inside the measurement (wall-clock time, not CPU time). Before
// timing, one frame of the triangles is read back: a frame that does not show them
// skips the figure.
//
// Every frame ends in a one-pixel read-back of the window: a GL driver may leave a frame
// nobody reads undrawn, or draw it while the next is timed, so without it a frame's
// figure need not hold its own drawing.
//
// The references, BM_MinimalGlEmptyFrame and BM_MinimalGlTriangles, make the same frames
// from a plain OpenGL 3.3 program into its own window: the clear, the same triangles
// uploaded each frame and drawn in one call with the same texture, filtering and pixel
// formula, the swap and the read-back. They are checked the same way. Their Copied
// forms draw into a texture and copy it into the window with one pass before the swap,
// as the device's present does: the difference between the two is what that copy costs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/framecheck.h"
#include "bench/plaingl.h"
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

// One pixel of the window, read after the present.
bool ReadShownPixel(IDirect3DDevice9* device) {
    std::vector<std::uint32_t> pixel;
    return platform::d3d9::testing::ReadWindowPixels(device, 0, 0, 1, 1, pixel);
}

bool EmptyFrame(IDirect3DDevice9* device) {
    return SUCCEEDED(device->BeginScene()) && SUCCEEDED(device->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0)) &&
           SUCCEEDED(device->EndScene()) && SUCCEEDED(device->Present(nullptr, nullptr, nullptr, nullptr)) &&
           ReadShownPixel(device);
}

// 32 quads (64 textured triangles) per add, spread over the screen in clip space.
constexpr int kQuadsPerAdd = 32;
// Each quad covers 16 x 240 pixels and every add draws the same 32, so the frame must
// show at least nine tenths of their 122,880 pixels in texels.
constexpr int kCovered = kQuadsPerAdd * 16 * 240;

// The 32 quads of one add.
void MakeQuads(std::vector<Kv::DriverNG::Vertex>& vertices, std::vector<std::uint16_t>& indices) {
    for (int q = 0; q < kQuadsPerAdd; ++q) {
        const float x = -1.0f + 0.06f * float(q), y = -0.5f;
        const std::uint16_t base = static_cast<std::uint16_t>(vertices.size());
        vertices.push_back({x, y, 0.5f, 0, 0});
        vertices.push_back({x + 0.05f, y, 0.5f, 1, 0});
        vertices.push_back({x + 0.05f, y + 1.0f, 0.5f, 1, 1});
        vertices.push_back({x, y + 1.0f, 0.5f, 0, 1});
        for (std::uint16_t i : {0, 1, 2, 0, 2, 3}) indices.push_back(static_cast<std::uint16_t>(base + i));
    }
}

// A frame of adds copies of the quads through the queue.
bool QueueFrame(Stage& stage, int adds, const std::vector<Kv::DriverNG::Vertex>& vertices,
                const std::vector<std::uint16_t>& indices) {
    bool ok = SUCCEEDED(stage.device->BeginScene()) &&
              SUCCEEDED(stage.device->Clear(0, nullptr, D3DCLEAR_TARGET, kClear, 1.0f, 0)) && stage.queue->lock(false);
    for (int a = 0; ok && a < adds; ++a)
        ok = stage.queue->add(indices.data(), std::int32_t(indices.size()), vertices.data(), std::int32_t(vertices.size()));
    return ok && stage.queue->flush() && SUCCEEDED(stage.device->EndScene()) &&
           SUCCEEDED(stage.device->Present(nullptr, nullptr, nullptr, nullptr)) && ReadShownPixel(stage.device);
}

// Pixels of the window at the clear colour (alpha aside); -1 when it cannot be read back.
int WindowPixelsAtClear(IDirect3DDevice9* device) {
    std::vector<std::uint32_t> frame;
    if (!platform::d3d9::testing::ReadWindowPixels(device, 0, 0, kWidth, kHeight, frame)) return -1;
    int at = 0;
    for (const std::uint32_t pixel : frame) at += (pixel & 0xFFFFFFu) == (kClear & 0xFFFFFFu);
    return at;
}

// Before timing, a frame of the quads and then an empty frame: the window must show the
// clear colour alone, so the empty frame's clear and present reached it.
void BM_EmptyFrame(benchmark::State& state) {
    Stage& stage = TheStage();
    if (!stage.device) {
        state.SkipWithError("no Direct3D device");
        return;
    }
    std::vector<Kv::DriverNG::Vertex> vertices;
    std::vector<std::uint16_t> indices;
    MakeQuads(vertices, indices);
    if (!QueueFrame(stage, 1, vertices, indices) || !EmptyFrame(stage.device)) {
        state.SkipWithError("frame failed");
        return;
    }
    if (!benchcheck::Enough(state, WindowPixelsAtClear(stage.device), kWidth * kHeight, kWidth * kHeight,
                            "show the clear colour"))
        return;
    for (auto _ : state) {
        if (!EmptyFrame(stage.device)) {
            state.SkipWithError("frame failed");
            break;
        }
    }
}
BENCHMARK(BM_EmptyFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_QueueTriangles(benchmark::State& state) {
    Stage& stage = TheStage();
    if (!stage.device) {
        state.SkipWithError("no Direct3D device");
        return;
    }
    const int triangles = static_cast<int>(state.range(0));
    std::vector<Kv::DriverNG::Vertex> vertices;
    std::vector<std::uint16_t> indices;
    MakeQuads(vertices, indices);
    const int adds = triangles / (2 * kQuadsPerAdd);
    const auto frame = [&] { return QueueFrame(stage, adds, vertices, indices); };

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

// ---- the references: the same frames from a plain OpenGL 3.3 core program

// The stage's screen program as a plain program writes it: the position as given, moved
// half a pixel as the device's clip space is; the texel through the post-process formula
// with the stage's constants (power 1, no tone mapping).
const char* const kPlainVertex = R"(#version 330 core
layout(location = 0) in vec3 a_position;
layout(location = 1) in vec2 a_uv;
uniform vec2 halfPixel;
out vec2 v_uv;
void main() {
    gl_Position = vec4(a_position.xy + halfPixel, 2.0 * a_position.z - 1.0, 1.0);
    v_uv = a_uv;
}
)";
const char* const kPlainPixel = R"(#version 330 core
uniform sampler2D s0;
uniform vec4 power;
in vec2 v_uv;
out vec4 o_colour;
void main() {
    vec4 c = texture(s0, v_uv);
    float l = dot(c.rgb, vec3(0.2126, 0.7152, 0.0722));
    c.rgb = c.rgb / (1.0 + l * power.y);
    o_colour = vec4(pow(max(c.rgb, vec3(0.0)), vec3(power.x)), 1.0);
}
)";

// The copy into the window: a strip over the window, a nearest lookup per pixel, rows
// turned over (the frame's run top-down).
const char* const kCopyVertex = R"(#version 330 core
out vec2 v_uv;
void main() {
    vec2 p = vec2((gl_VertexID & 1) != 0 ? 1.0 : -1.0, (gl_VertexID & 2) != 0 ? 1.0 : -1.0);
    gl_Position = vec4(p, 0.0, 1.0);
    v_uv = vec2(0.5 + 0.5 * p.x, 0.5 - 0.5 * p.y);
}
)";
const char* const kCopyPixel = R"(#version 330 core
uniform sampler2D s0;
in vec2 v_uv;
out vec4 o_colour;
void main() {
    o_colour = texture(s0, v_uv);
}
)";

class PlainStage {
public:
    explicit PlainStage(bool copied = false) : copied_(copied) {}

    bool start() {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        if (!window.start(kWidth, kHeight)) return false;
        program_ = plaingl::LinkProgram(kPlainVertex, kPlainPixel);
        if (program_ == 0) return false;
        glUseProgram(program_);
        glUniform1i(glGetUniformLocation(program_, "s0"), 0);
        glUniform4f(glGetUniformLocation(program_, "power"), 1, 0, 0, 0);
        glUniform2f(glGetUniformLocation(program_, "halfPixel"), 1.0f / kWidth, -1.0f / kHeight);

        std::vector<std::uint32_t> texels(64 * 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) texels[std::size_t(y) * 64 + std::size_t(x)] = ((x ^ y) & 8) ? 0xFFFFFFFFu : 0xFF336699u;
        glGenTextures(1, &texture_);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture_);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 64, 64, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
        // The device's default sampling: point, wrapping, one level.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

        glGenVertexArrays(1, &vao_);
        glBindVertexArray(vao_);
        glGenBuffers(1, &vertexBuffer_);
        glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
        glGenBuffers(1, &indexBuffer_);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
        const GLsizei stride = sizeof(Kv::DriverNG::Vertex);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(3 * sizeof(float)));

        glViewport(0, 0, kWidth, kHeight);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        glDisable(GL_BLEND);
        glClearColor(0, 0, 0, 1);
        if (copied_) {
            copy_ = plaingl::LinkProgram(kCopyVertex, kCopyPixel);
            if (copy_ == 0) return false;
            glUseProgram(copy_);
            glUniform1i(glGetUniformLocation(copy_, "s0"), 0);
            glUseProgram(program_);
            glGenTextures(1, &frame_);
            glBindTexture(GL_TEXTURE_2D, frame_);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kWidth, kHeight, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
            glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
            glBindTexture(GL_TEXTURE_2D, texture_);
            glGenFramebuffers(1, &frameFbo_);
            glBindFramebuffer(GL_FRAMEBUFFER, frameFbo_);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, frame_, 0);
            if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) return false;
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glGenVertexArrays(1, &copyVao_);
        }
        return glGetError() == GL_NO_ERROR;
    }
    ~PlainStage() {
        window.stop([this] {
            for (GLuint program : {program_, copy_})
                if (program != 0) glDeleteProgram(program);
            for (GLuint* texture : {&texture_, &frame_})
                if (*texture != 0) glDeleteTextures(1, texture);
            if (frameFbo_ != 0) glDeleteFramebuffers(1, &frameFbo_);
            if (copyVao_ != 0) glDeleteVertexArrays(1, &copyVao_);
            for (GLuint* buffer : {&vertexBuffer_, &indexBuffer_})
                if (*buffer != 0) glDeleteBuffers(1, buffer);
            if (vao_ != 0) glDeleteVertexArrays(1, &vao_);
        });
    }

    // Clear, the triangles of adds copies of the quads gathered as the queue gathers them
    // and uploaded, one draw, the swap, the read-back.
    bool frame(int adds, const std::vector<Kv::DriverNG::Vertex>& vertices, const std::vector<std::uint16_t>& indices) {
        if (copied_) glBindFramebuffer(GL_FRAMEBUFFER, frameFbo_);
        glClear(GL_COLOR_BUFFER_BIT);
        if (adds > 0) {
            gatheredVertices_.resize(vertices.size() * std::size_t(adds));
            gatheredIndices_.resize(indices.size() * std::size_t(adds));
            for (int a = 0; a < adds; ++a) {
                const std::size_t firstVertex = vertices.size() * std::size_t(a);
                std::memcpy(gatheredVertices_.data() + firstVertex, vertices.data(),
                            vertices.size() * sizeof(Kv::DriverNG::Vertex));
                std::uint16_t* out = gatheredIndices_.data() + indices.size() * std::size_t(a);
                for (std::size_t i = 0; i < indices.size(); ++i)
                    out[i] = static_cast<std::uint16_t>(indices[i] + firstVertex);
            }
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(gatheredVertices_.size() * sizeof(Kv::DriverNG::Vertex)),
                         gatheredVertices_.data(), GL_STREAM_DRAW);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(gatheredIndices_.size() * sizeof(std::uint16_t)),
                         gatheredIndices_.data(), GL_STREAM_DRAW);
            glDrawElements(GL_TRIANGLES, GLsizei(gatheredIndices_.size()), GL_UNSIGNED_SHORT, nullptr);
        }
        if (copied_) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glUseProgram(copy_);
            glBindTexture(GL_TEXTURE_2D, frame_);
            glBindVertexArray(copyVao_);
            glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
            glBindVertexArray(vao_);
            glBindTexture(GL_TEXTURE_2D, texture_);
            glUseProgram(program_);
        }
        window.swap();
        return window.readPixels(0, 0, 1, 1, pixel_);
    }

    plaingl::Window window;

private:
    bool copied_ = false;
    GLuint program_ = 0, texture_ = 0, vao_ = 0, vertexBuffer_ = 0, indexBuffer_ = 0;
    GLuint copy_ = 0, frame_ = 0, frameFbo_ = 0, copyVao_ = 0;
    std::vector<Kv::DriverNG::Vertex> gatheredVertices_;
    std::vector<std::uint16_t> gatheredIndices_;
    std::vector<std::uint32_t> pixel_;
};

void RunMinimalGlEmptyFrame(benchmark::State& state, bool copied) {
    PlainStage stage(copied);
    if (!stage.start()) {
        state.SkipWithError(stage.window.error().empty() ? "the reference could not be set up"
                                                         : stage.window.error().c_str());
        return;
    }
    const std::vector<Kv::DriverNG::Vertex> none;
    const std::vector<std::uint16_t> noIndices;
    // As the device's: a frame of the quads, then an empty one that must show the clear alone.
    std::vector<Kv::DriverNG::Vertex> vertices;
    std::vector<std::uint16_t> indices;
    MakeQuads(vertices, indices);
    if (!stage.frame(1, vertices, indices) || !stage.frame(0, none, noIndices)) {
        state.SkipWithError("the frame could not be read back");
        return;
    }
    const int off = stage.window.pixelsOffClear(kClear);
    if (!benchcheck::Enough(state, off < 0 ? -1 : kWidth * kHeight - off, kWidth * kHeight, kWidth * kHeight,
                            "show the clear colour"))
        return;
    for (auto _ : state) {
        if (!stage.frame(0, none, noIndices)) {
            state.SkipWithError("the frame could not be read back");
            break;
        }
    }
}
void BM_MinimalGlEmptyFrame(benchmark::State& state) { RunMinimalGlEmptyFrame(state, false); }
BENCHMARK(BM_MinimalGlEmptyFrame)->UseRealTime()->Unit(benchmark::kMicrosecond);
void BM_MinimalGlEmptyFrameCopied(benchmark::State& state) { RunMinimalGlEmptyFrame(state, true); }
BENCHMARK(BM_MinimalGlEmptyFrameCopied)->UseRealTime()->Unit(benchmark::kMicrosecond);

void RunMinimalGlTriangles(benchmark::State& state, bool copied) {
    PlainStage stage(copied);
    if (!stage.start()) {
        state.SkipWithError(stage.window.error().empty() ? "the reference could not be set up"
                                                         : stage.window.error().c_str());
        return;
    }
    const int triangles = static_cast<int>(state.range(0));
    std::vector<Kv::DriverNG::Vertex> vertices;
    std::vector<std::uint16_t> indices;
    MakeQuads(vertices, indices);
    const int adds = triangles / (2 * kQuadsPerAdd);
    if (!stage.frame(adds, vertices, indices)) {
        state.SkipWithError("the frame could not be read back");
        return;
    }
    if (!benchcheck::Enough(state, stage.window.pixelsOffClear(kClear), kCovered * 9 / 10, kWidth * kHeight,
                            "differ from the clear colour"))
        return;
    for (auto _ : state) {
        if (!stage.frame(adds, vertices, indices)) {
            state.SkipWithError("the frame could not be read back");
            break;
        }
    }
    state.counters["triangles/s"] =
        benchmark::Counter(double(adds) * 2 * kQuadsPerAdd, benchmark::Counter::kIsIterationInvariantRate);
}
void BM_MinimalGlTriangles(benchmark::State& state) { RunMinimalGlTriangles(state, false); }
BENCHMARK(BM_MinimalGlTriangles)->Arg(64)->Arg(1024)->Arg(4096)->Arg(16384)->UseRealTime()->Unit(
    benchmark::kMicrosecond);
void BM_MinimalGlTrianglesCopied(benchmark::State& state) { RunMinimalGlTriangles(state, true); }
BENCHMARK(BM_MinimalGlTrianglesCopied)->Arg(64)->Arg(1024)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
