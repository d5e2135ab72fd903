// The test scene (lightmapped world polygons, screen polygons, a mesh and water) drawn
// through the render driver's words on the real device, headless, at 800 x 600.
//
// Method: each iteration is one whole frame. Its wall time runs from BeginScene to the
// end of a one-pixel read-back of the window after EndScene's Present; the read-back
// waits for the rasteriser, so the GPU work of the frame, the copy to the window
// included, is paid inside the measurement (as glFinish would). Inside it, "submit" is the wall time of the driver words up to EndScene: the
// driver's own work (queues, state caches, constants) plus the client side of the GL
// calls, which only record commands. "submit_cpu" is the main thread's CPU time over
// the same span, so the GL driver's worker threads are not counted. The shares are of
// the whole frame: what is left after submit is Present, the rasteriser and the wait.
// Before timing, one whole frame is read back: a frame that does not show the scene
// skips the figure.
//
// Two references are timed the same way: submit up to the swap, the swap, a one-pixel
// read-back of the shown frame. BM_MinimalGlSceneFrame makes the same draws from a plain
// OpenGL 3.3 program straight into its window. BM_MinimalGlSceneFrameCopies makes them
// as the game's frame is made: into a floating-point scene texture, which a post-process
// pass draws onto a back-buffer texture, which a present pass draws into the window.
#include <benchmark/benchmark.h>

#include <SDL2/SDL.h>
#include <time.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/framecheck.h"
#include "bench/plaingl.h"
#include "engine/Driver/direct3ddevice.h"
#include "platform/d3d9/d3d9.h"
#include "tests/support/driverscene.h"

namespace {

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The world, screen, textured and mesh parts cover 300 x 200 pixels each of a frame
// cleared to black; nine tenths of them must show.
constexpr int kSceneShown = 4 * 300 * 200 * 9 / 10;

double WallSeconds() {
    using Clock = std::chrono::steady_clock;
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

void BM_SceneFrame(benchmark::State& state) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);  // headless unless the caller chose a driver
    testsupport::DriverScene scene;
    if (!scene.start()) {
        state.SkipWithError(scene.error().c_str());
        return;
    }
    if (!scene.drawFrame()) {
        state.SkipWithError(scene.error().c_str());
        return;
    }
    if (!benchcheck::FrameShowsDrawing(state, testsupport::DriverScene::Width, testsupport::DriverScene::Height, 0,
                                       kSceneShown))
        return;
    std::vector<std::uint32_t> pixel;
    double frameWall = 0, submitWall = 0, submitCpu = 0;
    for (auto _ : state) {
        const double wall0 = WallSeconds();
        const double cpu0 = ThreadCpuSeconds();
        if (!scene.submitFrame()) {
            state.SkipWithError(scene.error().c_str());
            break;
        }
        const double cpu1 = ThreadCpuSeconds();
        const double wall1 = WallSeconds();
        if (!scene.endFrame()) {
            state.SkipWithError(scene.error().c_str());
            break;
        }
        Direct3DDevice* device = Direct3DDevice_Current();
        if (device == nullptr || !platform::d3d9::testing::ReadWindowPixels(device->device, 0, 0, 1, 1, pixel)) {
            state.SkipWithError("the frame could not be read back");
            break;
        }
        const double wall2 = WallSeconds();
        frameWall += wall2 - wall0;
        submitWall += wall1 - wall0;
        submitCpu += cpu1 - cpu0;
    }
    if (frameWall > 0) {
        state.counters["fps"] = benchmark::Counter(double(state.iterations()) / frameWall);
        state.counters["submit_share"] = benchmark::Counter(submitWall / frameWall);
        state.counters["submit_cpu_share"] = benchmark::Counter(submitCpu / frameWall);
    }
}
BENCHMARK(BM_SceneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// ---- the reference: the same frame from a plain OpenGL 3.3 core program
//
// The scene's six draws straight into the window's framebuffer, with small fixed
// programs: the same quads where the scene puts them, the same textures (world, screen,
// the lightmap page and its 4 x 4 cell re-uploaded each frame, the noise volume and the
// 512 x 512 environment cube) with the same filtering and sRGB decoding, the same depth
// test and writes, the same blending and alpha test. The driver's white filler textures
// are left out: a plain program has no need to sample a constant. The window is an
// offscreen SDL window with a 3.3 core context as the device's, plus the depth buffer
// the device keeps in a renderbuffer. It makes and frees its own window and context, so
// that it and the scene never share GL state.

class MinimalGlScene {
public:
    static constexpr int Width = testsupport::DriverScene::Width;
    static constexpr int Height = testsupport::DriverScene::Height;

    // With copies, the draws go to a scene texture that two passes bring to the window.
    explicit MinimalGlScene(bool copies = false) : copies_(copies) {}
    ~MinimalGlScene() { stop(); }

    bool start();
    // Clear, lightmap cell, six draws.
    void submitFrame();
    // The copies, if any; then the swap.
    void endFrame();
    // A rectangle of the shown frame as 0xAARRGGBB (rows bottom first).
    bool readPixels(int x, int y, int width, int height, std::vector<std::uint32_t>& out);
    void stop();
    const std::string& error() const { return error_; }

private:
    enum Program { World, Lit, Water, Flat, Textured, ProgramCount };
    struct Vertex {
        float position[4];  // clip space
        float colour[4];
        float uv0[3];
        float uv1[3];
    };
    struct Draw {
        Program program;
        GLuint texture0, texture1;
        GLenum target0, target1;
        bool blend, cull;
    };

    bool fail(const std::string& what) {
        error_ = what;
        return false;
    }
    GLuint makeProgram(const char* pixelBody);
    bool startCopies();
    void copyPass(GLuint program, GLuint source);
    GLuint makeTexture2D(int size, GLenum internalFormat, std::uint32_t texel, GLint wrap);
    void addQuad(testsupport::DriverScene::Rect r, float z, const float colour[4], float u1, float v1);

    plaingl::Window window_;
    GLuint programs_[ProgramCount] = {};
    GLuint vao_ = 0, vertexBuffer_ = 0, indexBuffer_ = 0;
    GLuint worldTexture_ = 0, screenTexture_ = 0, lightmap_ = 0, noise_ = 0, environment_ = 0;
    std::vector<Vertex> vertices_;
    std::vector<Draw> draws_;
    std::uint8_t cell_[4 * 4 * 4] = {};
    std::string error_;
    // The copies: the scene texture and its depth, the back-buffer texture, their
    // framebuffers and the two passes' programs.
    bool copies_ = false;
    GLuint sceneTexture_ = 0, sceneDepth_ = 0, sceneFbo_ = 0, backTexture_ = 0, backFbo_ = 0;
    GLuint postProcess_ = 0, present_ = 0, passVao_ = 0;
};

const char* const kMinimalVertex = R"(#version 330 core
layout(location = 0) in vec4 a_position;
layout(location = 1) in vec4 a_colour;
layout(location = 2) in vec3 a_uv0;
layout(location = 3) in vec3 a_uv1;
out vec4 v_colour;
out vec3 v_uv0;
out vec3 v_uv1;
void main() {
    gl_Position = a_position;
    v_colour = a_colour;
    v_uv0 = a_uv0;
    v_uv1 = a_uv1;
}
)";

const char* const kMinimalPixelHead = R"(#version 330 core
uniform sampler2D s0;
uniform sampler2D s1;
uniform sampler3D noise;
uniform samplerCube environment;
in vec4 v_colour;
in vec3 v_uv0;
in vec3 v_uv1;
out vec4 o_colour;
)";

// World: texture times lightmap (which holds half the light); lit: texture times the
// vertex light, alpha-tested as the scene's; water: the scene's noise normal, reflection
// and Fresnel blend with the water colour; screen: colour, or texture times colour.
const char* const kMinimalPixelBodies[] = {
    R"(void main() {
    vec4 a = texture(s0, v_uv0.xy);
    vec4 l = texture(s1, v_uv1.xy);
    o_colour = vec4(a.rgb * v_colour.rgb * l.rgb * 2.0, a.a * v_colour.a);
})",
    R"(void main() {
    vec4 c = texture(s0, v_uv0.xy) * v_colour;
    if (c.a <= 64.0 / 255.0) discard;
    o_colour = c;
})",
    R"(void main() {
    vec3 n = texture(noise, v_uv0).xyz * 2.0 - 1.0;
    n = normalize(vec3(n.xy * 0.15, abs(n.z) * 0.8 + 1.2));
    vec3 r = reflect(v_uv1, n);
    vec4 reflection = texture(environment, r.yzx);
    float f = clamp(pow(max(1.0 + dot(normalize(v_uv1), n), 0.0), 6.08) + 0.3, 0.0, 1.0);
    o_colour = vec4(mix(v_colour.rgb, reflection.rgb, f), v_colour.a);
})",
    R"(void main() {
    o_colour = v_colour;
})",
    R"(void main() {
    vec4 t = texture(s0, v_uv0.xy);
    o_colour = vec4(t.rgb * v_colour.rgb * 2.0, t.a * v_colour.a);
})",
};

// The two copies' passes: one triangle over the target, the source read texel for texel.
// The post-process takes the scene's light through the tone mapping and the power (as
// the engine's with sRGB on and gamma 1: power 1 / 2.2, no tone mapping); the present
// turns the rows over into the window's.
const char* const kPassVertex = R"(#version 330 core
void main() {
    gl_Position = vec4(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0, 0.0, 1.0);
}
)";
const char* const kPostProcessPixel = R"(#version 330 core
uniform sampler2D s0;
uniform vec4 power;
out vec4 o_colour;
void main() {
    vec4 c = texelFetch(s0, ivec2(gl_FragCoord.xy), 0);
    float l = dot(c.rgb, vec3(0.2126, 0.7152, 0.0722));
    c.rgb = c.rgb / (1.0 + l * power.y);
    o_colour = vec4(pow(max(c.rgb, vec3(0.0)), vec3(power.x)), 1.0);
}
)";
const char* const kPresentPixel = R"(#version 330 core
uniform sampler2D s0;
out vec4 o_colour;
void main() {
    ivec2 size = textureSize(s0, 0);
    o_colour = texelFetch(s0, ivec2(gl_FragCoord.x, float(size.y) - gl_FragCoord.y), 0);
}
)";

GLuint MinimalGlScene::makeProgram(const char* pixelBody) {
    const GLuint program = plaingl::LinkProgram(kMinimalVertex, std::string(kMinimalPixelHead) + pixelBody);
    if (program == 0) return 0;
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "s0"), 0);
    glUniform1i(glGetUniformLocation(program, "s1"), 1);
    glUniform1i(glGetUniformLocation(program, "noise"), 0);
    glUniform1i(glGetUniformLocation(program, "environment"), 1);
    return program;
}

// Filtering as the scene's samplers have it: linear, anisotropy 2 where there is any.
void SetFiltering(GLenum target, GLint wrap) {
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, wrap);
    glTexParameteri(target, GL_TEXTURE_WRAP_R, wrap);
    GLfloat most = 1.0f;
    glGetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &most);
    if (most > 1.0f) glTexParameterf(target, GL_TEXTURE_MAX_ANISOTROPY, 2.0f);
}

GLuint MinimalGlScene::makeTexture2D(int size, GLenum internalFormat, std::uint32_t texel, GLint wrap) {
    const std::vector<std::uint32_t> texels(std::size_t(size) * size, texel);
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), size, size, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
    SetFiltering(GL_TEXTURE_2D, wrap);
    return texture;
}

// A quad of the scene's in pixels, top left first and clockwise on screen, at the
// scene's depth (0..1); lightmap coordinates run from u1, v1 over one luxel.
void MinimalGlScene::addQuad(testsupport::DriverScene::Rect r, float z, const float colour[4], float u1, float v1) {
    const float left = 2.0f * float(r.left) / Width - 1, right = 2.0f * float(r.right) / Width - 1;
    const float top = 1 - 2.0f * float(r.top) / Height, bottom = 1 - 2.0f * float(r.bottom) / Height;
    const float glZ = 2 * z - 1;
    const float luxel = 1.0f / 512;
    const float corners[4][4] = {{left, top, 0, 0}, {right, top, 1, 0}, {right, bottom, 1, 1}, {left, bottom, 0, 1}};
    for (const auto& c : corners) {
        Vertex v{};
        v.position[0] = c[0];
        v.position[1] = c[1];
        v.position[2] = glZ;
        v.position[3] = 1;
        for (int i = 0; i < 4; ++i) v.colour[i] = colour[i];
        v.uv0[0] = c[2];
        v.uv0[1] = c[3];
        v.uv1[0] = u1 + c[2] * luxel;
        v.uv1[1] = v1 + c[3] * luxel;
        vertices_.push_back(v);
    }
}

bool MinimalGlScene::start() {
    using Scene = testsupport::DriverScene;
    if (!window_.start(Width, Height)) return fail(window_.error());

    for (int p = 0; p < ProgramCount; ++p) {
        programs_[p] = makeProgram(kMinimalPixelBodies[p]);
        if (programs_[p] == 0) return fail("a reference program did not build");
    }
    worldTexture_ = makeTexture2D(16, GL_SRGB8_ALPHA8, 0xFF000000u | Scene::WorldTexel, GL_REPEAT);
    screenTexture_ = makeTexture2D(8, GL_SRGB8_ALPHA8, 0xFF000000u | Scene::ScreenTexel, GL_REPEAT);
    lightmap_ = makeTexture2D(512, GL_SRGB8_ALPHA8, 0, GL_CLAMP_TO_EDGE);
    for (int i = 0; i < 16; ++i) {
        cell_[4 * i] = cell_[4 * i + 1] = cell_[4 * i + 2] = Scene::LightmapLuxel;
        cell_[4 * i + 3] = 0xFF;
    }
    {
        const std::vector<std::uint32_t> texels(4 * 4 * 4, 0xFF000000u | Scene::NoiseTexel);
        glGenTextures(1, &noise_);
        glBindTexture(GL_TEXTURE_3D, noise_);
        glTexImage3D(GL_TEXTURE_3D, 0, GL_RGBA8, 4, 4, 4, 0, GL_BGRA, GL_UNSIGNED_BYTE, texels.data());
        SetFiltering(GL_TEXTURE_3D, GL_REPEAT);
    }
    {
        const std::vector<std::uint32_t> texels(512 * 512, 0xFF000000u | Scene::EnvironmentTexel);
        glGenTextures(1, &environment_);
        glBindTexture(GL_TEXTURE_CUBE_MAP, environment_);
        for (int face = 0; face < 6; ++face)
            glTexImage2D(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face, 0, GL_RGBA8, 512, 512, 0, GL_BGRA, GL_UNSIGNED_BYTE,
                         texels.data());
        SetFiltering(GL_TEXTURE_CUBE_MAP, GL_REPEAT);
    }

    // The colours are near the scene's; what counts is that each part shows.
    const float white[4] = {1, 1, 1, 1};
    const float meshLight[4] = {0.4f, 0.2f, 0.1f, 1};
    const float skinnedLight[4] = {0.5f, 0.4f, 0.3f, 1};
    const float water[4] = {Scene::WaterColour[0] / 255, Scene::WaterColour[1] / 255, Scene::WaterColour[2] / 255, 1};
    const float screen[4] = {float((Scene::ScreenColour >> 16) & 0xFF) / 255, float((Scene::ScreenColour >> 8) & 0xFF) / 255,
                             float(Scene::ScreenColour & 0xFF) / 255, 1};
    const float tint[4] = {Scene::ScreenTint / 255.0f, Scene::ScreenTint / 255.0f, Scene::ScreenTint / 255.0f, 1};
    const float halfLuxel = 0.5f / 512;
    addQuad(Scene::WorldRect, 0.5f, white, halfLuxel, halfLuxel);
    addQuad(Scene::MeshRect, 0.5f, meshLight, 0, 0);
    addQuad(Scene::SkinnedRect, 0.5f, skinnedLight, 0, 0);
    addQuad(Scene::WaterRect, 0, water, 0, 0);
    addQuad(Scene::ScreenRect, 0, screen, 0, 0);
    addQuad(Scene::TexturedRect, 0, tint, 0, 0);
    // The water's noise coordinates and view vector, as its vertex program makes them
    // from the quad seen from the view height.
    for (int i = 0; i < 4; ++i) {
        Vertex& v = vertices_[3 * 4 + i];
        const float x = v.position[0], y = v.position[1];
        v.uv0[0] = x * 0.005f;
        v.uv0[1] = y * 0.0025f;
        v.uv0[2] = 0;
        v.uv1[0] = x;
        v.uv1[1] = y;
        v.uv1[2] = -Scene::WaterViewHeight;
    }
    // The skinned quad is drawn with back faces culled, as the scene's.
    draws_ = {
        {World, worldTexture_, lightmap_, GL_TEXTURE_2D, GL_TEXTURE_2D, true, false},
        {Lit, worldTexture_, 0, GL_TEXTURE_2D, GL_TEXTURE_2D, false, false},
        {Lit, worldTexture_, 0, GL_TEXTURE_2D, GL_TEXTURE_2D, false, true},
        {Water, noise_, environment_, GL_TEXTURE_3D, GL_TEXTURE_CUBE_MAP, true, false},
        {Flat, 0, 0, GL_TEXTURE_2D, GL_TEXTURE_2D, true, false},
        {Textured, screenTexture_, 0, GL_TEXTURE_2D, GL_TEXTURE_2D, true, false},
    };

    glGenVertexArrays(1, &vao_);
    glBindVertexArray(vao_);
    glGenBuffers(1, &vertexBuffer_);
    glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices_.size() * sizeof(Vertex)), vertices_.data(), GL_STATIC_DRAW);
    glGenBuffers(1, &indexBuffer_);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
    // Counter-clockwise as OpenGL sees it (its rows run up), so that the culled quad shows.
    const std::uint16_t indices[6] = {0, 3, 2, 0, 2, 1};
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof indices, indices, GL_STATIC_DRAW);
    const GLsizei stride = sizeof(Vertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, colour)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, uv0)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 3, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, uv1)));

    glViewport(0, 0, Width, Height);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glCullFace(GL_BACK);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1);
    if (copies_ && !startCopies()) return false;
    if (glGetError() != GL_NO_ERROR) return fail("the reference scene could not be set up");
    return true;
}

bool MinimalGlScene::startCopies() {
    auto link = [](const char* pixel) {
        const GLuint program = plaingl::LinkProgram(kPassVertex, pixel);
        if (program == 0) return program;
        glUseProgram(program);
        glUniform1i(glGetUniformLocation(program, "s0"), 0);
        return program;
    };
    postProcess_ = link(kPostProcessPixel);
    present_ = link(kPresentPixel);
    if (postProcess_ == 0 || present_ == 0) return fail("a copy pass did not build");
    glUseProgram(postProcess_);
    glUniform4f(glGetUniformLocation(postProcess_, "power"), 1.0f / 2.2f, 0, 0, 0);

    auto target = [](GLuint& texture, GLenum format, GLenum type) {
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GLint(format), Width, Height, 0, GL_BGRA, type, nullptr);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    };
    target(sceneTexture_, GL_RGBA16F, GL_FLOAT);
    target(backTexture_, GL_RGBA8, GL_UNSIGNED_BYTE);
    glGenRenderbuffers(1, &sceneDepth_);
    glBindRenderbuffer(GL_RENDERBUFFER, sceneDepth_);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, Width, Height);
    glGenFramebuffers(1, &sceneFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneTexture_, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, sceneDepth_);
    const bool sceneComplete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glGenFramebuffers(1, &backFbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, backFbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, backTexture_, 0);
    const bool backComplete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glGenVertexArrays(1, &passVao_);
    glBindVertexArray(vao_);
    if (!sceneComplete || !backComplete) return fail("a copy target is not complete");
    return true;
}

// A pass over the whole bound target: no depth, no blending, no culling; the scene's
// states come back after it.
void MinimalGlScene::copyPass(GLuint program, GLuint source) {
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glUseProgram(program);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source);
    glBindVertexArray(passVao_);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(vao_);
    glEnable(GL_DEPTH_TEST);
}

void MinimalGlScene::endFrame() {
    if (copies_) {
        glBindFramebuffer(GL_FRAMEBUFFER, backFbo_);
        copyPass(postProcess_, sceneTexture_);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        copyPass(present_, backTexture_);
    }
    window_.swap();
}

void MinimalGlScene::submitFrame() {
    if (copies_) glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // The lightmap cell, rebuilt every frame as the scene's.
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, lightmap_);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_BGRA, GL_UNSIGNED_BYTE, cell_);
    GLint base = 0;
    for (const Draw& d : draws_) {
        glUseProgram(programs_[d.program]);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(d.target0, d.texture0);
        glActiveTexture(GL_TEXTURE1);
        glBindTexture(d.target1, d.texture1);
        if (d.blend)
            glEnable(GL_BLEND);
        else
            glDisable(GL_BLEND);
        if (d.cull)
            glEnable(GL_CULL_FACE);
        else
            glDisable(GL_CULL_FACE);
        glDrawElementsBaseVertex(GL_TRIANGLES, 6, GL_UNSIGNED_SHORT, nullptr, base);
        base += 4;
    }
}

bool MinimalGlScene::readPixels(int x, int y, int width, int height, std::vector<std::uint32_t>& out) {
    return window_.readPixels(x, y, width, height, out);
}

void MinimalGlScene::stop() {
    window_.stop([this] {
        for (GLuint& program : programs_) {
            if (program != 0) glDeleteProgram(program);
            program = 0;
        }
        for (GLuint* texture : {&worldTexture_, &screenTexture_, &lightmap_, &noise_, &environment_}) {
            if (*texture != 0) glDeleteTextures(1, texture);
            *texture = 0;
        }
        for (GLuint* buffer : {&vertexBuffer_, &indexBuffer_}) {
            if (*buffer != 0) glDeleteBuffers(1, buffer);
            *buffer = 0;
        }
        if (vao_ != 0) glDeleteVertexArrays(1, &vao_);
        vao_ = 0;
        for (GLuint* program : {&postProcess_, &present_}) {
            if (*program != 0) glDeleteProgram(*program);
            *program = 0;
        }
        for (GLuint* texture : {&sceneTexture_, &backTexture_}) {
            if (*texture != 0) glDeleteTextures(1, texture);
            *texture = 0;
        }
        for (GLuint* fbo : {&sceneFbo_, &backFbo_}) {
            if (*fbo != 0) glDeleteFramebuffers(1, fbo);
            *fbo = 0;
        }
        if (sceneDepth_ != 0) glDeleteRenderbuffers(1, &sceneDepth_);
        sceneDepth_ = 0;
        if (passVao_ != 0) glDeleteVertexArrays(1, &passVao_);
        passVao_ = 0;
    });
}

void RunMinimalGlScene(benchmark::State& state, bool copies) {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    MinimalGlScene scene(copies);
    if (!scene.start()) {
        state.SkipWithError(scene.error().c_str());
        return;
    }
    std::vector<std::uint32_t> frame;
    scene.submitFrame();
    scene.endFrame();
    if (!scene.readPixels(0, 0, MinimalGlScene::Width, MinimalGlScene::Height, frame)) {
        state.SkipWithError("the frame could not be read back");
        return;
    }
    int shown = 0;
    for (const std::uint32_t pixel : frame) shown += (pixel & 0xFFFFFFu) != 0;
    if (shown < kSceneShown) {
        const std::string why = "the frame shows too little: " + std::to_string(shown) + " pixels differ from the clear colour, " +
                                std::to_string(kSceneShown) + " wanted";
        state.SkipWithError(why.c_str());
        return;
    }
    std::vector<std::uint32_t> pixel;
    double frameWall = 0, submitWall = 0, submitCpu = 0;
    for (auto _ : state) {
        const double wall0 = WallSeconds();
        const double cpu0 = ThreadCpuSeconds();
        scene.submitFrame();
        const double cpu1 = ThreadCpuSeconds();
        const double wall1 = WallSeconds();
        scene.endFrame();
        if (!scene.readPixels(0, 0, 1, 1, pixel)) {
            state.SkipWithError("the frame could not be read back");
            break;
        }
        const double wall2 = WallSeconds();
        frameWall += wall2 - wall0;
        submitWall += wall1 - wall0;
        submitCpu += cpu1 - cpu0;
    }
    if (frameWall > 0) {
        state.counters["fps"] = benchmark::Counter(double(state.iterations()) / frameWall);
        state.counters["submit_share"] = benchmark::Counter(submitWall / frameWall);
        state.counters["submit_cpu_share"] = benchmark::Counter(submitCpu / frameWall);
    }
}

void BM_MinimalGlSceneFrame(benchmark::State& state) { RunMinimalGlScene(state, false); }
BENCHMARK(BM_MinimalGlSceneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MinimalGlSceneFrameCopies(benchmark::State& state) { RunMinimalGlScene(state, true); }
BENCHMARK(BM_MinimalGlSceneFrameCopies)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
