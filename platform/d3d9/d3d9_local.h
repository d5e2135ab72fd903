// What the Direct3D 9 layer's own files share: the OpenGL entry points, the format
// table, and the classes behind the interfaces of d3d9.h. Nothing outside
// platform/d3d9 includes this.
//
// Orientation, mapped in one place (the vertex-stage epilogue in d3d9_draw.cpp):
// every framebuffer and texture stores row 0 as the top row, as Direct3D does, so
// clip y is negated, clip z goes from 0..1 to -1..1, and positions move by half a
// pixel. Viewport and clear rectangles then pass to OpenGL unchanged; only
// presenting to the window flips the image.
#pragma once

#include <SDL2/SDL.h>

#include <GL/glcorearb.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"

#ifndef GL_TEXTURE_MAX_ANISOTROPY
#define GL_TEXTURE_MAX_ANISOTROPY 0x84FE
#define GL_MAX_TEXTURE_MAX_ANISOTROPY 0x84FF
#endif
#ifndef GL_COMPRESSED_RGBA_S3TC_DXT1_EXT
#define GL_COMPRESSED_RGBA_S3TC_DXT1_EXT 0x83F1
#define GL_COMPRESSED_RGBA_S3TC_DXT3_EXT 0x83F2
#define GL_COMPRESSED_RGBA_S3TC_DXT5_EXT 0x83F3
#endif

namespace platform::d3d9::detail {

// Entry points of the OpenGL 3.3 core functions the layer calls, loaded through SDL.
#define KV_GL_FUNCTIONS(X)                                                                        \
    X(PFNGLGETSTRINGPROC, GetString) X(PFNGLGETINTEGERVPROC, GetIntegerv)                        \
    X(PFNGLGETFLOATVPROC, GetFloatv) X(PFNGLGETERRORPROC, GetError)                              \
    X(PFNGLCLEARPROC, Clear) X(PFNGLCLEARCOLORPROC, ClearColor) X(PFNGLCLEARDEPTHPROC, ClearDepth) \
    X(PFNGLCLEARSTENCILPROC, ClearStencil) X(PFNGLCOLORMASKPROC, ColorMask)                      \
    X(PFNGLDEPTHMASKPROC, DepthMask) X(PFNGLSTENCILMASKPROC, StencilMask)                        \
    X(PFNGLENABLEPROC, Enable) X(PFNGLDISABLEPROC, Disable) X(PFNGLSCISSORPROC, Scissor)         \
    X(PFNGLVIEWPORTPROC, Viewport) X(PFNGLDEPTHRANGEPROC, DepthRange)                            \
    X(PFNGLCULLFACEPROC, CullFace) X(PFNGLFRONTFACEPROC, FrontFace) X(PFNGLDEPTHFUNCPROC, DepthFunc) \
    X(PFNGLBLENDFUNCSEPARATEPROC, BlendFuncSeparate)                                             \
    X(PFNGLBLENDEQUATIONSEPARATEPROC, BlendEquationSeparate) X(PFNGLPOLYGONMODEPROC, PolygonMode) \
    X(PFNGLSTENCILFUNCPROC, StencilFunc) X(PFNGLSTENCILOPPROC, StencilOp)                        \
    X(PFNGLGENTEXTURESPROC, GenTextures) X(PFNGLDELETETEXTURESPROC, DeleteTextures)              \
    X(PFNGLBINDTEXTUREPROC, BindTexture) X(PFNGLACTIVETEXTUREPROC, ActiveTexture)                \
    X(PFNGLTEXIMAGE2DPROC, TexImage2D) X(PFNGLTEXSUBIMAGE2DPROC, TexSubImage2D)                  \
    X(PFNGLTEXIMAGE3DPROC, TexImage3D) X(PFNGLTEXSUBIMAGE3DPROC, TexSubImage3D)                  \
    X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, CompressedTexImage2D)                                       \
    X(PFNGLCOMPRESSEDTEXIMAGE3DPROC, CompressedTexImage3D)                                       \
    X(PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC, CompressedTexSubImage2D)                                 \
    X(PFNGLTEXPARAMETERIPROC, TexParameteri) X(PFNGLTEXPARAMETERIVPROC, TexParameteriv)          \
    X(PFNGLPIXELSTOREIPROC, PixelStorei) X(PFNGLREADPIXELSPROC, ReadPixels)                      \
    X(PFNGLGENFRAMEBUFFERSPROC, GenFramebuffers) X(PFNGLDELETEFRAMEBUFFERSPROC, DeleteFramebuffers) \
    X(PFNGLBINDFRAMEBUFFERPROC, BindFramebuffer) X(PFNGLFRAMEBUFFERTEXTURE2DPROC, FramebufferTexture2D) \
    X(PFNGLFRAMEBUFFERTEXTUREPROC, FramebufferTexture)                                           \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, FramebufferRenderbuffer)                                 \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, CheckFramebufferStatus)                                   \
    X(PFNGLBLITFRAMEBUFFERPROC, BlitFramebuffer) X(PFNGLDRAWBUFFERSPROC, DrawBuffers)            \
    X(PFNGLREADBUFFERPROC, ReadBuffer)                                                           \
    X(PFNGLGENRENDERBUFFERSPROC, GenRenderbuffers) X(PFNGLDELETERENDERBUFFERSPROC, DeleteRenderbuffers) \
    X(PFNGLBINDRENDERBUFFERPROC, BindRenderbuffer) X(PFNGLRENDERBUFFERSTORAGEPROC, RenderbufferStorage) \
    X(PFNGLGENBUFFERSPROC, GenBuffers) X(PFNGLDELETEBUFFERSPROC, DeleteBuffers)                  \
    X(PFNGLBINDBUFFERPROC, BindBuffer) X(PFNGLBUFFERDATAPROC, BufferData)                        \
    X(PFNGLBUFFERSUBDATAPROC, BufferSubData) X(PFNGLGETBUFFERSUBDATAPROC, GetBufferSubData)      \
    X(PFNGLMAPBUFFERRANGEPROC, MapBufferRange) X(PFNGLUNMAPBUFFERPROC, UnmapBuffer)              \
    X(PFNGLGENVERTEXARRAYSPROC, GenVertexArrays) X(PFNGLDELETEVERTEXARRAYSPROC, DeleteVertexArrays) \
    X(PFNGLBINDVERTEXARRAYPROC, BindVertexArray)                                                 \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, EnableVertexAttribArray)                                 \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, DisableVertexAttribArray)                               \
    X(PFNGLVERTEXATTRIBPOINTERPROC, VertexAttribPointer) X(PFNGLVERTEXATTRIB4FPROC, VertexAttrib4f) \
    X(PFNGLCREATESHADERPROC, CreateShader) X(PFNGLSHADERSOURCEPROC, ShaderSource)                \
    X(PFNGLCOMPILESHADERPROC, CompileShader) X(PFNGLGETSHADERIVPROC, GetShaderiv)                \
    X(PFNGLGETSHADERINFOLOGPROC, GetShaderInfoLog) X(PFNGLDELETESHADERPROC, DeleteShader)        \
    X(PFNGLCREATEPROGRAMPROC, CreateProgram) X(PFNGLATTACHSHADERPROC, AttachShader)              \
    X(PFNGLBINDATTRIBLOCATIONPROC, BindAttribLocation) X(PFNGLLINKPROGRAMPROC, LinkProgram)      \
    X(PFNGLGETPROGRAMIVPROC, GetProgramiv) X(PFNGLGETPROGRAMINFOLOGPROC, GetProgramInfoLog)      \
    X(PFNGLDELETEPROGRAMPROC, DeleteProgram) X(PFNGLUSEPROGRAMPROC, UseProgram)                  \
    X(PFNGLGETUNIFORMLOCATIONPROC, GetUniformLocation) X(PFNGLUNIFORM1IPROC, Uniform1i)          \
    X(PFNGLUNIFORM1FPROC, Uniform1f) X(PFNGLUNIFORM2FPROC, Uniform2f)                            \
    X(PFNGLUNIFORM4FVPROC, Uniform4fv) X(PFNGLDRAWELEMENTSBASEVERTEXPROC, DrawElementsBaseVertex) \
    X(PFNGLDRAWARRAYSPROC, DrawArrays)                                                           \
    X(PFNGLFENCESYNCPROC, FenceSync) X(PFNGLCLIENTWAITSYNCPROC, ClientWaitSync)                  \
    X(PFNGLDELETESYNCPROC, DeleteSync) X(PFNGLFLUSHPROC, Flush) X(PFNGLFINISHPROC, Finish)       \
    X(PFNGLGENSAMPLERSPROC, GenSamplers) X(PFNGLDELETESAMPLERSPROC, DeleteSamplers)              \
    X(PFNGLBINDSAMPLERPROC, BindSampler) X(PFNGLSAMPLERPARAMETERIPROC, SamplerParameteri)        \
    X(PFNGLSAMPLERPARAMETERFPROC, SamplerParameterf)                                             \
    X(PFNGLGETSAMPLERPARAMETERIVPROC, GetSamplerParameteriv)                                     \
    X(PFNGLGETSAMPLERPARAMETERFVPROC, GetSamplerParameterfv)

struct GlFunctions {
#define KV_GL_MEMBER(type, name) type name = nullptr;
    KV_GL_FUNCTIONS(KV_GL_MEMBER)
#undef KV_GL_MEMBER
};
extern GlFunctions gl;
// Loads the table with the current context; false (and a log line) when one is missing.
bool LoadGlFunctions();

// Picks the offscreen video driver when headless and starts SDL video once.
bool StartSdlVideo();
bool UsingOffscreenDriver();

// A window with a current 3.3 core context: either a hidden window of the device's
// own, or the SDL window behind a window of the window layer (layerWindow), which the
// device only borrows and never destroys: that window must outlive the device. The layer's windows share one context
// attribute set, and a process has one device context at a time.
struct GlWindow {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    HWND layerWindow = nullptr;  // null: the window is the device's own
};
// A context made earlier with the same attributes (adopt, not current on any thread)
// becomes the window's instead of a new one; it is deleted when it cannot be used there.
bool CreateGlWindow(int width, int height, bool visible, GlWindow& out, SDL_GLContext adopt = nullptr);
// The context on a window-layer window; false (and logged) when it cannot be had.
bool CreateGlContextOn(HWND layerWindow, SDL_Window* window, GlWindow& out, SDL_GLContext adopt = nullptr);
// Deletes the context, and the window when it is the device's own.
void DestroyGlWindow(GlWindow& window);

void LogError(const char* fmt, ...);

// How a Direct3D format lives in OpenGL. Rows are stored as Direct3D lays them out.
struct FormatInfo {
    D3DFORMAT format;
    GLenum internalFormat;
    GLenum glFormat;
    GLenum glType;
    int bytesPerPixel;  // 0 for block-compressed formats
    int blockBytes;     // bytes per 4x4 block when compressed
    GLint swizzle[4];   // GL_RED.. / GL_ZERO / GL_ONE
    bool renderable;
};
const FormatInfo* FindFormat(D3DFORMAT format);
// Row pitch in bytes and number of rows (block rows when compressed) of one level.
int RowPitch(const FormatInfo& info, UINT width);
int RowCount(const FormatInfo& info, UINT height);

class Device;

// Counts references as Direct3D does; the last Release deletes the object.
template <class Interface>
class RefCounted : public Interface {
public:
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override {
        const ULONG left = --refs_;
        if (left == 0) delete this;
        return left;
    }
    ULONG Refs() const { return refs_; }

protected:
    ~RefCounted() override = default;

private:
    ULONG refs_ = 1;
};

// A resource made by the device holds a reference to it, as in Direct3D, and makes the
// device's context current before freeing its OpenGL objects. Default-pool resources
// are counted so that Reset can refuse while any is alive.
class DeviceChild {
public:
    DeviceChild(Device* device, bool defaultPool);
    virtual ~DeviceChild();
    DeviceChild(const DeviceChild&) = delete;
    DeviceChild& operator=(const DeviceChild&) = delete;
    Device* device() const { return device_; }

private:
    Device* device_;
    bool defaultPool_;
};

// Storage shared by 2D, cube and volume textures: one OpenGL texture plus a system copy
// of each level (per face), which Lock hands out and Unlock uploads: the locked box, or
// the whole level when the lock named none. A texture starts as zeros on both sides: the
// system copy of a level is made, zero-filled, at its first Lock (render targets, which
// cannot be locked, have none), and the OpenGL levels are cleared through a framebuffer.
// The OpenGL levels of a plain uncompressed texture are only made when it is first used
// (drawn with, attached, read or uploaded to): one made at start for later, such as the
// environment cube, costs nothing until then.
class TextureStore {
public:
    TextureStore(GLenum target, const FormatInfo& info, UINT width, UINT height, UINT depth, UINT levels,
                 DWORD usage, D3DPOOL pool, int faces);
    ~TextureStore();
    // Makes the texture; render targets and compressed textures get their OpenGL levels
    // now. A target's are cleared to zeros through scratchFbo (left unbound): the caller's
    // draw-state shadow must be forgotten afterwards. The device's scratchFbo must outlive
    // the store.
    bool Create(GLuint scratchFbo);

    GLenum target() const { return target_; }
    // The OpenGL texture, its levels made first when they still wait; that leaves the GL
    // state as it was, so that it may be asked for in the middle of a draw's set-up.
    GLuint texture() const;
    const FormatInfo& info() const { return *info_; }
    UINT levels() const { return levels_; }
    UINT LevelWidth(UINT level) const;
    UINT LevelHeight(UINT level) const;
    UINT LevelDepth(UINT level) const;
    DWORD usage() const { return usage_; }
    D3DPOOL pool() const { return pool_; }
    void Describe(UINT level, D3DRESOURCETYPE type, D3DSURFACE_DESC* desc) const;
    HRESULT Lock(int face, UINT level, const D3DBOX* box, D3DLOCKED_BOX* locked, DWORD flags);
    HRESULT Unlock(int face, UINT level);
    // The colour a small plain 32-bit 2D texture holds in every texel of every level, as
    // a sampler returns it (RGBA, swizzle applied); false for any other texture. A stage
    // with such a texture samples that colour whatever its coordinates and filters.
    bool UniformColour(std::array<float, 4>& rgba) const;

private:
    void Upload(int face, UINT level, const D3DBOX& box);
    void CheckUniform();
    // A compressed part narrower than its level goes up from packed rows.
    void UploadCompressedPart(int face, GLenum faceTarget, UINT level, const D3DBOX& box);
    // Bytes of a level's system copy (all its slices).
    size_t LevelBytes(UINT level) const;
    // The level's system copy, made of zeros when it does not exist yet.
    std::vector<std::uint8_t>& Level(int face, UINT level);
    GLenum FaceTarget(int face) const;
    // Allocates the OpenGL levels and zeros them: by clears where the format renders,
    // else by uploads. A level about to be uploaded whole (skipFace, skipLevel) is left out
    // of the clears.
    bool MakeLevels(int skipFace, int skipLevel);
    void AllocateLevels();
    bool ClearLevels(int skipFace, int skipLevel);
    void UploadZeros();
    // MakeLevels for a deferred texture, the GL state around it kept.
    void MakeDeferredLevels(int skipFace, int skipLevel);

    GLenum target_;
    const FormatInfo* info_;
    UINT width_, height_, depth_, levels_;
    DWORD usage_;
    D3DPOOL pool_;
    int faces_;
    GLuint texture_ = 0;
    GLuint scratchFbo_ = 0;
    bool deferred_ = false;  // the OpenGL levels are not made yet
    std::vector<std::vector<std::uint8_t>> data_;  // empty until the level's first Lock
    std::vector<bool> locked_;
    std::vector<D3DBOX> lockedBox_;  // per level (per face): what the open lock may change
    std::vector<std::uint8_t> packed_;  // rows of a compressed part on their way up
    bool uniform_ = false;  // known only from what Unlock put up
    std::uint32_t uniformTexel_ = 0;
};

class Texture;
class CubeTexture;
class SwapChain;

// Every kind of surface: a swap chain's back buffer, a texture level, a depth-stencil
// buffer or an offscreen plain surface in system memory.
class Surface final : public RefCounted<IDirect3DSurface9> {
public:
    enum class Kind { BackBuffer, TextureLevel, DepthStencil, Plain };

    // Back buffers and the automatic depth buffer belong to their swap chain: their
    // references count on the device, and the device frees them.
    static Surface* MakeImplicit(Device* device, Kind kind, GLuint name, UINT width, UINT height, D3DFORMAT format,
                                 SwapChain* chain = nullptr);
    static Surface* MakeTextureLevel(Device* device, IDirect3DBaseTexture9* owner, TextureStore* store, int face,
                                     UINT level);
    static Surface* MakeDepth(Device* device, UINT width, UINT height, D3DFORMAT format);
    static Surface* MakePlain(Device* device, UINT width, UINT height, const FormatInfo& info, D3DPOOL pool);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    Kind kind() const { return kind_; }
    UINT width() const { return width_; }
    UINT height() const { return height_; }
    D3DFORMAT format() const { return format_; }
    // Colour attachment: texture target, name and level; depth: renderbuffer name. A back
    // buffer's name is its swap chain's texture to draw into, which changes at Present:
    // asking for it means a draw or clear into the back buffer follows. A depth buffer's
    // storage is made the first time its name is asked for.
    GLenum attachTarget() const;
    GLuint glName() const;
    // The texture that holds what the surface holds now, for reading it.
    GLuint contentName() const;
    GLint attachLevel() const { return static_cast<GLint>(level_); }
    std::vector<std::uint8_t>& bytes() { return bytes_; }
    int pitch() const { return pitch_; }
    bool implicit() const { return implicit_; }
    void DestroyImplicit();

private:
    Surface() = default;
    ~Surface() override;

    Device* device_ = nullptr;
    std::unique_ptr<DeviceChild> child_;  // explicit surfaces only
    Kind kind_ = Kind::Plain;
    bool implicit_ = false;
    UINT width_ = 0, height_ = 0;
    D3DFORMAT format_ = D3DFMT_UNKNOWN;
    D3DPOOL pool_ = D3DPOOL_DEFAULT;
    GLuint name_ = 0;  // renderbuffer
    mutable bool storageMade_ = false;  // a depth renderbuffer's, made at its first attachment
    SwapChain* chain_ = nullptr;  // the back buffer's
    IDirect3DBaseTexture9* owner_ = nullptr;  // the texture a level surface belongs to
    TextureStore* store_ = nullptr;
    int face_ = 0;
    UINT level_ = 0;
    std::vector<std::uint8_t> bytes_;  // plain surfaces
    int pitch_ = 0;
    bool locked_ = false;
};

// The implicit swap chain and additional ones: two colour textures and an optional depth
// buffer. The scene renders into the back buffer's texture; Present shows it in the window
// (the one copy of the frame) and keeps it as the front buffer, and the next frame is drawn
// into the other texture. Until that next draw the back buffer still reads, and presents,
// as the frame just shown; after it the other texture's older contents show through, as
// Direct3D allows after a discarding or flipping Present (a copying one copies).
class SwapChain final : public IDirect3DSwapChain9 {
public:
    SwapChain(Device* device, bool implicit);
    ~SwapChain() override;
    bool Build(const D3DPRESENT_PARAMETERS& params);
    void Drop();

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow, const RGNDATA* dirtyRegion,
                    DWORD flags) override;
    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override;

    Surface* backBuffer() const { return backBuffer_; }
    Surface* depth() const { return depth_; }
    UINT width() const { return params_.BackBufferWidth; }
    UINT height() const { return params_.BackBufferHeight; }
    const D3DPRESENT_PARAMETERS& params() const { return params_; }
    // Copies part of the last presented frame as 0xAARRGGBB, rows top to bottom, through
    // the gamma ramp it was shown with.
    bool ReadFront(int x, int y, int width, int height, std::vector<std::uint32_t>& out);
    // The back buffer's texture for a draw into it, and the one holding its contents now.
    GLuint DrawTexture();
    GLuint ContentTexture() const { return backIsFront_ ? colour_[1 - back_] : colour_[back_]; }

private:
    Device* device_;
    bool implicit_;
    ULONG refs_ = 1;
    std::unique_ptr<DeviceChild> child_;  // additional chains hold the device
    D3DPRESENT_PARAMETERS params_{};
    Surface* backBuffer_ = nullptr;
    Surface* depth_ = nullptr;
    GLuint colour_[2] = {}, depthBuffer_ = 0;
    int back_ = 0;             // colour_[back_] is drawn into, the other is the front buffer
    bool backIsFront_ = false;  // nothing drawn since Present: the back buffer holds the front's frame
    // The ramp the front buffer was shown through (swap chain 0 only).
    bool frontRamped_ = false;
    D3DGAMMARAMP frontRamp_{};
};

class Device final : public RefCounted<IDirect3DDevice9> {
public:
    Device(IDirect3D9* parent, HWND window, const GlWindow& gl, const D3DPRESENT_PARAMETERS& params,
           float maxAnisotropy, DWORD maxTextureSize);
    bool Init();

    // OpenGL context of this device, current on the calling thread.
    void MakeCurrent();
    GLuint scratchFbo() const { return readFbo_; }
    GLuint copyFbo() const { return copyFbo_; }  // a second one, to copy between two textures
    void ChildCreated(bool defaultPool) { if (defaultPool) ++defaultLive_; }
    void ChildDestroyed(bool defaultPool) { if (defaultPool) --defaultLive_; }
    SDL_Window* window() const { return window_.window; }
    // The present pass: draws a frame into the window, through the gamma ramp when asked,
    // and swaps. The frame itself is left as drawn.
    void ShowOnWindow(GLuint frameTexture, UINT width, UINT height, bool applyRamp);
    // The ramp Present applies now; null while it is the identity.
    const D3DGAMMARAMP* PresentRamp() const { return gammaIdentity_ ? nullptr : &gamma_; }
    // What the window shows, rows top first (test hook).
    bool ReadWindow(int x, int y, int width, int height, std::vector<std::uint32_t>& out);
    // The filtering a pixel sampler's sampler object holds (test hook).
    bool ReadSamplerFiltering(DWORD sampler, float& anisotropy, bool& nearest);
    void Forget(IDirect3DSurface9* surface);  // a released target is no longer bound
    // GL state was changed outside the draw path (present pass, read-back, uploads to a
    // bound unit); the next draw sets what it needs again instead of trusting what it set.
    // Only the parameters of the draw path's own sampler objects and the uniforms of its
    // own programs are kept: no other code uses those objects. Present also moves the back
    // buffer to its other texture: the draw framebuffer's attachment is then taken again
    // from the surface's glName().
    void ForgetGlState();
    void ForgetObject(const void* object);     // nor any other released object

    // Reads a colour surface into memory laid out in its Direct3D format.
    bool ReadColour(Surface* source, std::uint8_t* dest, int destPitch);

    HRESULT TestCooperativeLevel() override;
    HRESULT EvictManagedResources() override { return D3D_OK; }
    HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
    HRESULT GetSwapChain(UINT index, IDirect3DSwapChain9** swapChain) override;
    HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* params, IDirect3DSwapChain9** swapChain) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow,
                    const RGNDATA* dirtyRegion) override;
    void SetGammaRamp(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp) override;

    HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                          IDirect3DTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage, D3DFORMAT format,
                                D3DPOOL pool, IDirect3DVolumeTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DCubeTexture9** texture, HANDLE* sharedHandle) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                               HANDLE* sharedHandle) override;
    HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                              IDirect3DIndexBuffer9** buffer, HANDLE* sharedHandle) override;
    HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format, D3DMULTISAMPLE_TYPE multiSample,
                                      DWORD multisampleQuality, BOOL discard, IDirect3DSurface9** surface,
                                      HANDLE* sharedHandle) override;
    HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                        IDirect3DSurface9** surface, HANDLE* sharedHandle) override;
    HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface) override;
    HRESULT GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destSurface) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) override;
    HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) override;
    HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
    HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                    IDirect3DVertexDeclaration9** declaration) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
    HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) override;
    HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex, UINT numVertices,
                                 UINT startIndex, UINT primitiveCount) override;
    HRESULT CreateVertexShader(const DWORD* code, IDirect3DVertexShader9** shader) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT SetVertexShaderConstantF(UINT startRegister, const float* data, UINT vector4Count) override;
    HRESULT CreatePixelShader(const DWORD* code, IDirect3DPixelShader9** shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT SetPixelShaderConstantF(UINT startRegister, const float* data, UINT vector4Count) override;
    HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) override;

    // Test hooks.
    void HoldLost() { lost_ = true; holdLost_ = true; }
    void AllowReset() { holdLost_ = false; }
    SwapChain* implicitChain() const { return chain_.get(); }
    int ProgramsBuilt() const;  // program variants linked so far

    static constexpr int kVertexConstants = 256;
    static constexpr int kPixelConstants = 224;  // shader model 3.0
    static constexpr int kSamplers = 20;  // 16 pixel samplers, then the 4 vertex samplers

private:
    ~Device() override;
    void ResetStates();
    void Hold(IDirect3DSurface9*& slot, IDirect3DSurface9* surface);
    void BindTargets();  // the draw framebuffer from the current target and depth surfaces
    void ApplyDrawState();
    bool SetVertexInput(const std::vector<D3DVERTEXELEMENT9>& elements);
    void SetTextureStages(TextureStore* const* stores);
    // What the draw path shadows of a released object (texture, buffer, declaration).
    void ForgetShadowOf(const void* object);
    bool Minimised() const;
    bool WindowAlive() const;  // false once a borrowed window has been destroyed
    static int SamplerSlot(DWORD sampler);

    IDirect3D9* parent_;
    HWND hwnd_;
    GlWindow window_;
    SDL_Window* standby_ = nullptr;  // holds the context once a borrowed window is gone
    bool holdsGlLibrary_ = false;
    D3DPRESENT_PARAMETERS pendingParams_{};
    float maxAnisotropy_;
    DWORD maxTextureSize_;
    std::unique_ptr<SwapChain> chain_;
    int defaultLive_ = 0;
    bool lost_ = false, holdLost_ = false, inScene_ = false;
    GLuint drawFbo_ = 0, readFbo_ = 0, vao_ = 0;
    GLuint samplers_[kSamplers] = {};

    // Device state as Direct3D sees it.
    IDirect3DSurface9* targets_[4] = {};
    IDirect3DSurface9* depthSurface_ = nullptr;
    D3DVIEWPORT9 viewport_{};
    std::array<DWORD, 256> renderStates_{};
    std::array<std::array<DWORD, 14>, kSamplers> samplerStates_{};
    IDirect3DBaseTexture9* textures_[kSamplers] = {};
    IDirect3DVertexDeclaration9* declaration_ = nullptr;
    IDirect3DVertexBuffer9* streams_[4] = {};
    UINT streamOffsets_[4] = {}, streamStrides_[4] = {};
    IDirect3DIndexBuffer9* indices_ = nullptr;
    IDirect3DVertexShader9* vertexShader_ = nullptr;
    IDirect3DPixelShader9* pixelShader_ = nullptr;
    std::vector<float> vertexConstants_ = std::vector<float>(kVertexConstants * 4, 0.0f);
    std::vector<float> pixelConstants_ = std::vector<float>(kPixelConstants * 4, 0.0f);
    D3DGAMMARAMP gamma_{};  // identity until set
    bool gammaIdentity_ = true;
    bool gammaDirty_ = true;  // the ramp texture still has to take gamma_
    GLuint rampTexture_ = 0, presentVao_ = 0, copyFbo_ = 0;
    // The present pass's programs: plain, through the ramp, stretched, stretched through the ramp.
    struct PresentPass {
        GLuint program = 0;
        GLint windowSize = -1;
        bool tried = false;  // a failed link is not tried again
    };
    PresentPass presentPasses_[4];
    // The draw path's program variants and its shadow of the GL state (d3d9_draw.cpp).
    struct DrawState;
    struct DrawStateDeleter {
        void operator()(DrawState* state) const;
    };
    static DrawState* NewDrawState();
    void DropPrograms();  // deletes the linked programs; the context must be current
    std::unique_ptr<DrawState, DrawStateDeleter> draw_{NewDrawState()};
};

// Holders of a GL buffer: vertex and index buffers share this.
class BufferStore {
public:
    BufferStore(GLenum target, UINT length, DWORD usage);
    ~BufferStore();
    bool Create();
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags);
    HRESULT Unlock();
    GLuint name() const { return name_; }
    UINT length() const { return length_; }

private:
    GLenum target_;
    UINT length_;
    DWORD usage_;
    GLuint name_ = 0;
    std::vector<std::uint8_t> shadow_;
    bool locked_ = false;
    UINT lockOffset_ = 0, lockSize_ = 0;
    bool discardPending_ = false;
    bool mapped_ = false;       // the lock is GL's own storage, written in place
    bool shadowStale_ = false;  // GL holds what a mapped lock wrote; the shadow does not
};

class VertexBuffer final : public RefCounted<IDirect3DVertexBuffer9>, public DeviceChild {
public:
    VertexBuffer(Device* device, UINT length, DWORD usage, D3DPOOL pool)
        : DeviceChild(device, pool == D3DPOOL_DEFAULT), store(GL_ARRAY_BUFFER, length, usage) {}
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override {
        device()->MakeCurrent();
        return store.Lock(offset, size, data, flags);
    }
    HRESULT Unlock() override;
    BufferStore store;

private:
    ~VertexBuffer() override { device()->MakeCurrent(); device()->ForgetObject(static_cast<IDirect3DVertexBuffer9*>(this)); }
};

class IndexBuffer final : public RefCounted<IDirect3DIndexBuffer9>, public DeviceChild {
public:
    IndexBuffer(Device* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
        : DeviceChild(device, pool == D3DPOOL_DEFAULT), store(GL_ARRAY_BUFFER, length, usage), format(format) {}  // uploads need no VAO; bound as indices at draw
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override {
        device()->MakeCurrent();
        return store.Lock(offset, size, data, flags);
    }
    HRESULT Unlock() override;
    BufferStore store;
    D3DFORMAT format;

private:
    ~IndexBuffer() override { device()->MakeCurrent(); device()->ForgetObject(static_cast<IDirect3DIndexBuffer9*>(this)); }
};

class Texture final : public RefCounted<IDirect3DTexture9>, public DeviceChild {
public:
    Texture(Device* device, const FormatInfo& info, UINT width, UINT height, UINT levels, DWORD usage, D3DPOOL pool)
        : DeviceChild(device, pool == D3DPOOL_DEFAULT), store(GL_TEXTURE_2D, info, width, height, 1, levels, usage, pool, 1) {}
    DWORD GetLevelCount() override { return store.levels(); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;
    TextureStore store;

private:
    ~Texture() override;
    std::vector<Surface*> levels_;  // made on first GetSurfaceLevel, owned here
};

class CubeTexture final : public RefCounted<IDirect3DCubeTexture9>, public DeviceChild {
public:
    CubeTexture(Device* device, const FormatInfo& info, UINT edge, UINT levels, DWORD usage, D3DPOOL pool)
        : DeviceChild(device, pool == D3DPOOL_DEFAULT),
          store(GL_TEXTURE_CUBE_MAP, info, edge, edge, 1, levels, usage, pool, 6) {}
    DWORD GetLevelCount() override { return store.levels(); }
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;
    TextureStore store;

private:
    ~CubeTexture() override { device()->MakeCurrent(); device()->ForgetObject(static_cast<IDirect3DBaseTexture9*>(this)); }
};

class VolumeTexture final : public RefCounted<IDirect3DVolumeTexture9>, public DeviceChild {
public:
    VolumeTexture(Device* device, const FormatInfo& info, UINT width, UINT height, UINT depth, UINT levels,
                  DWORD usage, D3DPOOL pool)
        : DeviceChild(device, pool == D3DPOOL_DEFAULT),
          store(GL_TEXTURE_3D, info, width, height, depth, levels, usage, pool, 1) {}
    DWORD GetLevelCount() override { return store.levels(); }
    HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) override;
    HRESULT UnlockBox(UINT level) override;
    TextureStore store;

private:
    ~VolumeTexture() override { device()->MakeCurrent(); device()->ForgetObject(static_cast<IDirect3DBaseTexture9*>(this)); }
};

// The OpenGL texture behind any of the three texture kinds, or null.
TextureStore* StoreOf(IDirect3DBaseTexture9* texture);

class VertexDeclaration final : public RefCounted<IDirect3DVertexDeclaration9>, public DeviceChild {
public:
    VertexDeclaration(Device* device, std::vector<D3DVERTEXELEMENT9> elements)
        : DeviceChild(device, false), elements(std::move(elements)) {}
    std::vector<D3DVERTEXELEMENT9> elements;

private:
    ~VertexDeclaration() override { device()->ForgetObject(static_cast<IDirect3DVertexDeclaration9*>(this)); }
};

class VertexShader final : public RefCounted<IDirect3DVertexShader9>, public DeviceChild {
public:
    VertexShader(Device* device, DWORD id) : DeviceChild(device, false), id(id) {}
    DWORD id;

private:
    ~VertexShader() override { device()->ForgetObject(static_cast<IDirect3DVertexShader9*>(this)); }
};

class PixelShader final : public RefCounted<IDirect3DPixelShader9>, public DeviceChild {
public:
    PixelShader(Device* device, DWORD id) : DeviceChild(device, false), id(id) {}
    DWORD id;

private:
    ~PixelShader() override { device()->ForgetObject(static_cast<IDirect3DPixelShader9*>(this)); }
};

class Query final : public RefCounted<IDirect3DQuery9>, public DeviceChild {
public:
    explicit Query(Device* device) : DeviceChild(device, false) {}
    HRESULT Issue(DWORD flags) override;
    HRESULT GetData(void* data, DWORD size, DWORD flags) override;

private:
    ~Query() override;
    GLsync fence_ = nullptr;
};

// GLSL source of a built-in program, or null for an unknown id. A pixel program's is
// its body: PixelProgramSource(id, variant) below puts the variant's head before it.
const char* VertexProgramSource(DWORD id);
const char* PixelProgramSource(DWORD id);

// Fixed-stage choices a pixel program is compiled with.
enum PixelVariant : DWORD {
    kVariantTex0 = 1u << 0,      // stage 0 has a 2D texture (otherwise it reads as white)
    kVariantTex1 = 1u << 1,      // stage 1 has a 2D texture
    kVariantSrgbTex0 = 1u << 2,  // stage 0 is decoded from sRGB
    kVariantSrgbTex1 = 1u << 3,
    kVariantFog = 1u << 4,
    kVariantSrgbWrite = 1u << 5,
    kVariantConstTex0 = 1u << 6,  // stage 0's texture is one colour (TextureStore::UniformColour)
    kVariantConstTex1 = 1u << 7,
    kVariantAlphaShift = 8,  // the alpha function, 1..7, or 8 for no test
    kVariantAlphaMask = 0xFu << kVariantAlphaShift,
};
// The choices that change the given pixel program; the rest are cleared, so that one
// program is built for all of them.
DWORD PixelVariantKey(DWORD pixelId, DWORD variant);
// The full source of a pixel program variant; empty for an unknown id.
std::string PixelProgramSource(DWORD id, DWORD variant);
// Links a vertex and a pixel program; 0 (and a log line) on failure.
GLuint LinkProgram(const char* vertexSource, const char* pixelSource);

// Attribute locations by declaration usage.
int AttributeLocation(BYTE usage, BYTE usageIndex);

}  // namespace platform::d3d9::detail
