// What the drawing benchmarks' references share: a plain OpenGL 3.3 core program's own
// hidden SDL window and context, its programs and its read-back. A reference makes and
// frees its window and context itself, so that it and the device never share GL state.
#pragma once

#include <SDL2/SDL.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstdint>
#include <string>
#include <vector>

namespace plaingl {

// A hidden window of width x height with a double-buffered 3.3 core context, depth and
// stencil as the device asks for, and no wait for the display at the swap.
class Window {
public:
    Window() = default;
    ~Window() { stop(); }
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    bool start(int width, int height) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return fail(std::string("SDL video: ") + SDL_GetError());
        videoStarted_ = true;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
        window_ = SDL_CreateWindow("reference", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window_ == nullptr) return fail(std::string("window: ") + SDL_GetError());
        context_ = SDL_GL_CreateContext(window_);
        SDL_GL_ResetAttributes();  // the device sets its own before it makes a window
        if (context_ == nullptr) return fail(std::string("context: ") + SDL_GetError());
        SDL_GL_MakeCurrent(window_, context_);
        SDL_GL_SetSwapInterval(0);
        width_ = width;
        height_ = height;
        return true;
    }

    // Frees what the caller made in the context first (it is current then).
    template <class FreeGl>
    void stop(FreeGl&& freeGl) {
        if (context_ != nullptr) {
            SDL_GL_MakeCurrent(window_, context_);
            freeGl();
        }
        stop();
    }

    void stop() {
        if (context_ != nullptr) {
            SDL_GL_MakeCurrent(window_, nullptr);
            SDL_GL_DeleteContext(context_);
            context_ = nullptr;
        }
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        window_ = nullptr;
        if (videoStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
        videoStarted_ = false;
    }

    void swap() { SDL_GL_SwapWindow(window_); }

    // A rectangle of the shown frame as 0xAARRGGBB, rows bottom first. llvmpipe keeps
    // the swapped frame in the back buffer.
    bool readPixels(int x, int y, int width, int height, std::vector<std::uint32_t>& out) {
        out.assign(std::size_t(width) * std::size_t(height), 0);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadBuffer(GL_BACK);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, width, height, GL_BGRA, GL_UNSIGNED_BYTE, out.data());
        return glGetError() == GL_NO_ERROR;
    }

    // Pixels of the whole shown frame whose colour (alpha aside) is not clearRgb; -1 when
    // it cannot be read back.
    int pixelsOffClear(std::uint32_t clearRgb) {
        std::vector<std::uint32_t> frame;
        if (!readPixels(0, 0, width_, height_, frame)) return -1;
        int off = 0;
        for (const std::uint32_t pixel : frame) off += (pixel & 0xFFFFFFu) != (clearRgb & 0xFFFFFFu);
        return off;
    }

    int width() const { return width_; }
    int height() const { return height_; }
    const std::string& error() const { return error_; }

private:
    bool fail(const std::string& what) {
        error_ = what;
        return false;
    }

    bool videoStarted_ = false;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    int width_ = 0, height_ = 0;
    std::string error_;
};

inline GLuint CompileShader(GLenum kind, const std::string& source) {
    const GLuint shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

// 0 when either part does not compile or the two do not link.
inline GLuint LinkProgram(const std::string& vertex, const std::string& pixel) {
    const GLuint vs = CompileShader(GL_VERTEX_SHADER, vertex);
    const GLuint ps = CompileShader(GL_FRAGMENT_SHADER, pixel);
    if (vs == 0 || ps == 0) {
        if (vs != 0) glDeleteShader(vs);
        if (ps != 0) glDeleteShader(ps);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, ps);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(ps);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok != GL_TRUE) {
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

}  // namespace plaingl
