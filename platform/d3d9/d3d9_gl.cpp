// OpenGL entry points, the SDL video start, GL windows and contexts, and the format table.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/d3d9/d3d9_local.h"
#include "platform/win32/window_sdl.h"

namespace platform::d3d9::detail {

// Starts SDL video, puts an OpenGL context on a new or borrowed SDL window, and maps Direct3D
// formats to OpenGL formats and row sizes. CreateGlWindow and CreateGlContextOn both set the
// context attributes, then go through MakeContext, which makes the context current and refills
// this one shared function table, so calls through it must wait until that has succeeded. A
// context passed as adopt is consumed: it ends up in out.context or is deleted, and the caller
// must not free it. DestroyGlWindow releases what either function set up.
GlFunctions gl;

void LogError(const char* fmt, ...) {
    std::va_list args;
    va_start(args, fmt);
    std::fputs("d3d9: ", stderr);
    std::vfprintf(stderr, fmt, args);
    std::fputc('\n', stderr);
    va_end(args);
}

// Needs a current context, since lookups may depend on it. A missing function doesn't stop the
// loop, so one run logs all the missing names; their pointers stay null.
bool LoadGlFunctions() {
    bool ok = true;
// The stringised name gets the gl prefix: BindFramebuffer is looked up as glBindFramebuffer and
// stored in gl.BindFramebuffer.
#define KV_GL_LOAD(type, name)                                                              \
    gl.name = reinterpret_cast<type>(SDL_GL_GetProcAddress("gl" #name));                    \
    if (gl.name == nullptr) {                                                               \
        LogError("OpenGL function gl%s is missing", #name);                                \
        ok = false;                                                                         \
    }
    KV_GL_FUNCTIONS(KV_GL_LOAD)
#undef KV_GL_LOAD
    return ok;
}

namespace {

// A variable that exists but is empty counts as unset.
bool IsSet(const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && value[0] != '\0';
}

// Assigns out.context on every path, so after a false return null means no context could be made,
// while non-null means that loading the functions failed.
bool MakeContext(SDL_Window* window, GlWindow& out, SDL_GLContext adopt) {
    if (adopt != nullptr) {
        if (SDL_GL_MakeCurrent(window, adopt) == 0) {
            out.context = adopt;
            return LoadGlFunctions();
        }
        // The offered context can't be made current on this window, so it is freed and a new one
        // is made below.
        SDL_GL_DeleteContext(adopt);
    }
    out.context = SDL_GL_CreateContext(window);
    if (out.context == nullptr) {
        LogError("no OpenGL 3.3 core context: %s", SDL_GetError());
        return false;
    }
    SDL_GL_MakeCurrent(window, out.context);
    return LoadGlFunctions();
}

}  // namespace

bool StartSdlVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
    // SDL reads the hint while it starts, so it must be set before the init call. A driver named
    // in the environment keeps precedence, and video that is already running keeps its driver.
    if (platform::win32::HeadlessVideo() && !IsSet("SDL_VIDEODRIVER")) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        LogError("SDL video could not start: %s", SDL_GetError());
        return false;
    }
    return true;
}

// Asks SDL which driver is really running, so an override from the environment is seen. Before
// video starts the name is null and the answer is false.
bool UsingOffscreenDriver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver != nullptr && std::strcmp(driver, "offscreen") == 0;
}

bool CreateGlWindow(int width, int height, bool visible, GlWindow& out, SDL_GLContext adopt) {
    if (!StartSdlVideo()) {
        if (adopt != nullptr) SDL_GL_DeleteContext(adopt);
        return false;
    }
    // SDL chooses the window's pixel format when it creates the window, so the attributes must
    // come first.
    platform::win32::PrepareGlAttributes();
    const Uint32 flags = SDL_WINDOW_OPENGL | (visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN);
    out.window = SDL_CreateWindow("Kelvara", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
    // Null marks the window as owned here, which lets DestroyGlWindow destroy it.
    out.layerWindow = nullptr;
    if (out.window == nullptr) {
        LogError("window could not be created: %s", SDL_GetError());
        if (adopt != nullptr) SDL_GL_DeleteContext(adopt);
        return false;
    }
    if (!MakeContext(out.window, out, adopt)) {
        if (out.context == nullptr) {
            SDL_DestroyWindow(out.window);
            out.window = nullptr;
        }
        return false;
    }
    return true;
}

bool CreateGlContextOn(HWND layerWindow, SDL_Window* window, GlWindow& out, SDL_GLContext adopt) {
    // Overwrites out without releasing what it held, so pass an empty one or destroy its contents
    // first.
    out = GlWindow{};
    if (window == nullptr) {
        if (adopt != nullptr) SDL_GL_DeleteContext(adopt);
        return false;
    }
    out.window = window;
    // A non-null handle marks the SDL window as borrowed; DestroyGlWindow then deletes the context
    // but leaves the window to its owner.
    out.layerWindow = layerWindow;
    // The window was made with these; the context attributes must match them too.
    platform::win32::PrepareGlAttributes();
    return MakeContext(window, out, adopt);
}

void DestroyGlWindow(GlWindow& window) {
    if (window.context != nullptr) SDL_GL_DeleteContext(window.context);
    if (window.window != nullptr && window.layerWindow == nullptr) SDL_DestroyWindow(window.window);
    // Clearing the fields makes a second call do nothing.
    window = GlWindow{};
}

namespace {

constexpr GLint kRgba[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ALPHA};
// Alpha reads as one where the format has no alpha or its bits are unused, as in R5G6B5 and
// X8R8G8B8.
constexpr GLint kRgb1[4] = {GL_RED, GL_GREEN, GL_BLUE, GL_ONE};

// Byte order in memory is Direct3D's: A8R8G8B8 is B, G, R, A.
const FormatInfo kFormats[] = {
    {D3DFMT_A8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, 0, {kRgba[0], kRgba[1], kRgba[2], kRgba[3]}, true},
    {D3DFMT_X8R8G8B8, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, 4, 0, {kRgb1[0], kRgb1[1], kRgb1[2], kRgb1[3]}, true},
    {D3DFMT_A8B8G8R8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 0, {kRgba[0], kRgba[1], kRgba[2], kRgba[3]}, true},
    {D3DFMT_X8B8G8R8, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4, 0, {kRgb1[0], kRgb1[1], kRgb1[2], kRgb1[3]}, true},
    {D3DFMT_R5G6B5, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2, 0, {kRgb1[0], kRgb1[1], kRgb1[2], kRgb1[3]}, true},
    {D3DFMT_A1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, 0,
     {kRgba[0], kRgba[1], kRgba[2], kRgba[3]}, true},
    {D3DFMT_X1R5G5B5, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV, 2, 0,
     {kRgb1[0], kRgb1[1], kRgb1[2], kRgb1[3]}, true},
    {D3DFMT_A4R4G4B4, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV, 2, 0,
     {kRgba[0], kRgba[1], kRgba[2], kRgba[3]}, true},
    {D3DFMT_A8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, 0, {GL_ZERO, GL_ZERO, GL_ZERO, GL_RED}, false},
    {D3DFMT_L8, GL_R8, GL_RED, GL_UNSIGNED_BYTE, 1, 0, {GL_RED, GL_RED, GL_RED, GL_ONE}, false},
    {D3DFMT_A8L8, GL_RG8, GL_RG, GL_UNSIGNED_BYTE, 2, 0, {GL_RED, GL_RED, GL_RED, GL_GREEN}, false},
    {D3DFMT_A16B16G16R16, GL_RGBA16, GL_RGBA, GL_UNSIGNED_SHORT, 8, 0, {kRgba[0], kRgba[1], kRgba[2], kRgba[3]}, true},
    {D3DFMT_G16R16, GL_RG16, GL_RG, GL_UNSIGNED_SHORT, 4, 0, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}, true},
    {D3DFMT_R16F, GL_R16F, GL_RED, GL_HALF_FLOAT, 2, 0, {GL_RED, GL_ONE, GL_ONE, GL_ONE}, true},
    {D3DFMT_G16R16F, GL_RG16F, GL_RG, GL_HALF_FLOAT, 4, 0, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}, true},
    {D3DFMT_A16B16G16R16F, GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT, 8, 0, {kRgba[0], kRgba[1], kRgba[2], kRgba[3]}, true},
    {D3DFMT_R32F, GL_R32F, GL_RED, GL_FLOAT, 4, 0, {GL_RED, GL_ONE, GL_ONE, GL_ONE}, true},
    {D3DFMT_G32R32F, GL_RG32F, GL_RG, GL_FLOAT, 8, 0, {GL_RED, GL_GREEN, GL_ONE, GL_ONE}, true},
    {D3DFMT_A32B32G32R32F, GL_RGBA32F, GL_RGBA, GL_FLOAT, 16, 0, {kRgba[0], kRgba[1], kRgba[2], kRgba[3]}, true},
    {D3DFMT_DXT1, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0, 0, 8, {kRgba[0], kRgba[1], kRgba[2], kRgba[3]}, false},
    {D3DFMT_DXT2, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 0, 16, {kRgba[0], kRgba[1], kRgba[2], kRgba[3]}, false},
    {D3DFMT_DXT3, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 0, 16, {kRgba[0], kRgba[1], kRgba[2], kRgba[3]}, false},
    {D3DFMT_DXT4, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 0, 16, {kRgba[0], kRgba[1], kRgba[2], kRgba[3]}, false},
    {D3DFMT_DXT5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 0, 16, {kRgba[0], kRgba[1], kRgba[2], kRgba[3]}, false},
};

}  // namespace

// The result points into the static table, so it stays valid and must not be freed. A format
// without an entry gives null.
const FormatInfo* FindFormat(D3DFORMAT format) {
    for (const FormatInfo& info : kFormats) {
        if (info.format == format) return &info;
    }
    return nullptr;
}

// Bytes in one row, tightly packed; for block-compressed formats a row is a line of 4x4 blocks,
// rounded up. DXT1 at width 10 gives (10 + 3) / 4 = 3 blocks of 8 bytes, 24 in all. R5G6B5 at
// width 3 gives 6 bytes with no padding to 4, which matters for OpenGL's unpack alignment.
int RowPitch(const FormatInfo& info, UINT width) {
    if (info.blockBytes != 0) return static_cast<int>((width + 3) / 4) * info.blockBytes;
    return static_cast<int>(width) * info.bytesPerPixel;
}

// Counts rows of the kind RowPitch measures, so their product is the size of the image: DXT1 at
// 10x10 has 3 block rows of 24 bytes, 72 in all. A height of 1 or 2 still takes a full block row.
int RowCount(const FormatInfo& info, UINT height) {
    return info.blockBytes != 0 ? static_cast<int>((height + 3) / 4) : static_cast<int>(height);
}

}  // namespace platform::d3d9::detail
