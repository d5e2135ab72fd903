// Direct3D 9 as the render driver uses it. The interfaces are abstract classes with
// reference counts: AddRef/Release as in COM, the object frees itself when the last
// reference goes. Only the methods the driver (and the image loader of d3dx9) call
// are here. Behind them stands OpenGL 3.3 core; Direct3D conventions (row vectors,
// clip depth 0..1, pixel centres at half coordinates) hold at this interface.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/d3d9/d3d9types.h"
#include "platform/win32/types.h"

#define D3D_SDK_VERSION 32u

struct RGNDATA;  // never passed by the driver; Present takes null

struct IDirect3D9;
struct IDirect3DDevice9;
struct IDirect3DSwapChain9;
struct IDirect3DSurface9;
struct IDirect3DBaseTexture9;
struct IDirect3DTexture9;
struct IDirect3DCubeTexture9;
struct IDirect3DVolumeTexture9;
struct IDirect3DVertexBuffer9;
struct IDirect3DIndexBuffer9;
struct IDirect3DVertexDeclaration9;
struct IDirect3DVertexShader9;
struct IDirect3DPixelShader9;
struct IDirect3DQuery9;

using LPDIRECT3D9 = IDirect3D9*;
using LPDIRECT3DDEVICE9 = IDirect3DDevice9*;
using LPDIRECT3DSWAPCHAIN9 = IDirect3DSwapChain9*;
using LPDIRECT3DSURFACE9 = IDirect3DSurface9*;
using LPDIRECT3DBASETEXTURE9 = IDirect3DBaseTexture9*;
using LPDIRECT3DTEXTURE9 = IDirect3DTexture9*;
using LPDIRECT3DCUBETEXTURE9 = IDirect3DCubeTexture9*;
using LPDIRECT3DVOLUMETEXTURE9 = IDirect3DVolumeTexture9*;
using LPDIRECT3DVERTEXBUFFER9 = IDirect3DVertexBuffer9*;
using LPDIRECT3DINDEXBUFFER9 = IDirect3DIndexBuffer9*;
using LPDIRECT3DVERTEXDECLARATION9 = IDirect3DVertexDeclaration9*;
using LPDIRECT3DVERTEXSHADER9 = IDirect3DVertexShader9*;
using LPDIRECT3DPIXELSHADER9 = IDirect3DPixelShader9*;
using LPDIRECT3DQUERY9 = IDirect3DQuery9*;

// Reference counting shared by every interface. Objects are destroyed only through
// Release, so the destructor is not public.
struct IDirect3DUnknown9 {
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    virtual ~IDirect3DUnknown9() = default;
};

struct IDirect3DResource9 : IDirect3DUnknown9 {};

struct IDirect3DBaseTexture9 : IDirect3DResource9 {
    virtual DWORD GetLevelCount() = 0;
};

struct IDirect3DTexture9 : IDirect3DBaseTexture9 {
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    // The surface of one level (adds a reference); writes through it reach the texture.
    virtual HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) = 0;
    // rect null: the whole level. Flags: 0 or D3DLOCK_READONLY.
    virtual HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect(UINT level) = 0;
};

struct IDirect3DCubeTexture9 : IDirect3DBaseTexture9 {
    virtual HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) = 0;
    virtual HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                             DWORD flags) = 0;
    virtual HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) = 0;
};

// Made by D3DXCreateVolumeTextureFromFileInMemory; the driver only binds it.
struct IDirect3DVolumeTexture9 : IDirect3DBaseTexture9 {
    // box null: the whole level. The image loader fills levels through these.
    virtual HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) = 0;
    virtual HRESULT UnlockBox(UINT level) = 0;
};

struct IDirect3DSurface9 : IDirect3DResource9 {
    virtual HRESULT GetDesc(D3DSURFACE_DESC* desc) = 0;
    // rect null: the whole surface. Flags: 0 or D3DLOCK_READONLY.
    virtual HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) = 0;
    virtual HRESULT UnlockRect() = 0;
};

struct IDirect3DVertexBuffer9 : IDirect3DResource9 {
    // offset 0 and size 0 lock the whole buffer. Flags: 0 or D3DLOCK_DISCARD.
    virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
};

struct IDirect3DIndexBuffer9 : IDirect3DResource9 {
    virtual HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
};

struct IDirect3DVertexDeclaration9 : IDirect3DUnknown9 {};
struct IDirect3DVertexShader9 : IDirect3DUnknown9 {};
struct IDirect3DPixelShader9 : IDirect3DUnknown9 {};

struct IDirect3DQuery9 : IDirect3DUnknown9 {
    virtual HRESULT Issue(DWORD flags) = 0;  // D3DISSUE_END for an event query
    // S_OK when done, S_FALSE while the GPU has not reached the marker.
    // flags 0 does not flush; D3DGETDATA_FLUSH does.
    virtual HRESULT GetData(void* data, DWORD size, DWORD flags) = 0;
};

struct IDirect3DSwapChain9 : IDirect3DUnknown9 {
    // All pointers null and flags 0 in the driver: present the whole back buffer.
    virtual HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow,
                            const RGNDATA* dirtyRegion, DWORD flags) = 0;
    virtual HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) = 0;
};

struct IDirect3DDevice9 : IDirect3DUnknown9 {
    // D3D_OK, D3DERR_DEVICELOST (cannot be reset yet) or D3DERR_DEVICENOTRESET.
    virtual HRESULT TestCooperativeLevel() = 0;
    virtual HRESULT EvictManagedResources() = 0;
    virtual HRESULT GetDeviceCaps(D3DCAPS9* caps) = 0;

    // Swap chains and presentation.
    virtual HRESULT GetSwapChain(UINT index, IDirect3DSwapChain9** swapChain) = 0;
    virtual HRESULT CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* params, IDirect3DSwapChain9** swapChain) = 0;
    // Drops every D3DPOOL_DEFAULT resource's contents; the caller must have released them.
    // Writes the chosen back-buffer format back into params.
    virtual HRESULT Reset(D3DPRESENT_PARAMETERS* params) = 0;
    virtual HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow,
                            const RGNDATA* dirtyRegion) = 0;
    virtual void SetGammaRamp(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp) = 0;

    // Resource creation. sharedHandle is always null.
    virtual HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                  D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* sharedHandle) = 0;
    virtual HRESULT CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                        D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** texture,
                                        HANDLE* sharedHandle) = 0;
    virtual HRESULT CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DCubeTexture9** texture, HANDLE* sharedHandle) = 0;
    // fvf is always 0: vertex declarations describe the layout.
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** buffer, HANDLE* sharedHandle) = 0;
    virtual HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** buffer, HANDLE* sharedHandle) = 0;
    virtual HRESULT CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                              D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality,
                                              BOOL discard, IDirect3DSurface9** surface, HANDLE* sharedHandle) = 0;
    virtual HRESULT CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                IDirect3DSurface9** surface, HANDLE* sharedHandle) = 0;

    // Read-back: render target (default pool) into a system-memory surface of the same
    // size and format; front buffer of a swap chain into an A8R8G8B8 surface.
    virtual HRESULT GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface) = 0;
    virtual HRESULT GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destSurface) = 0;

    // Targets and scene.
    virtual HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* surface) = 0;  // null unbinds (index > 0)
    virtual HRESULT SetDepthStencilSurface(IDirect3DSurface9* surface) = 0;       // null: none
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // count 0 and rects null: the whole viewport.
    virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                          DWORD stencil) = 0;
    virtual HRESULT SetViewport(const D3DVIEWPORT9* viewport) = 0;

    // State. Sampler numbers 0..15 are pixel samplers, D3DVERTEXTEXTURESAMPLER0 + 0..3 vertex samplers.
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    virtual HRESULT SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) = 0;
    virtual HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) = 0;

    // Geometry.
    virtual HRESULT CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                            IDirect3DVertexDeclaration9** declaration) = 0;
    virtual HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) = 0;
    virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) = 0;
    virtual HRESULT SetIndices(IDirect3DIndexBuffer9* buffer) = 0;
    virtual HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                         UINT numVertices, UINT startIndex, UINT primitiveCount) = 0;

    // Shaders. The code is a built-in program's code words (platform::d3d9::ShaderCode).
    virtual HRESULT CreateVertexShader(const DWORD* code, IDirect3DVertexShader9** shader) = 0;
    virtual HRESULT SetVertexShader(IDirect3DVertexShader9* shader) = 0;  // null: none
    virtual HRESULT SetVertexShaderConstantF(UINT startRegister, const float* data, UINT vector4Count) = 0;
    virtual HRESULT CreatePixelShader(const DWORD* code, IDirect3DPixelShader9** shader) = 0;
    virtual HRESULT SetPixelShader(IDirect3DPixelShader9* shader) = 0;  // null: none
    virtual HRESULT SetPixelShaderConstantF(UINT startRegister, const float* data, UINT vector4Count) = 0;

    virtual HRESULT CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) = 0;  // event queries
};

struct IDirect3D9 : IDirect3DUnknown9 {
    virtual UINT GetAdapterCount() = 0;
    virtual HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) = 0;
    virtual UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) = 0;
    virtual HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) = 0;
    virtual HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) = 0;
    // behaviorFlags: one of D3DCREATE_*_VERTEXPROCESSING, optionally D3DCREATE_PUREDEVICE.
    // Fills in params->BackBufferFormat when it was D3DFMT_UNKNOWN.
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                 D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) = 0;
};

// Null when sdkVersion is not D3D_SDK_VERSION or no OpenGL 3.3 context can be had.
IDirect3D9* Direct3DCreate9(UINT sdkVersion);

namespace platform::d3d9 {

// The built-in shader programs. The "bytecode" handed to CreateVertexShader /
// CreatePixelShader is ShaderCode::words of one of these: a shader-model 2.0 version
// token, the program, the end token. Each program is one GLSL program inside the layer.
enum class ShaderProgram : DWORD {
    WorldVertexSrgb = 1,
    WorldVertexLinear = 2,
    MiscVertexSrgb = 3,
    MiscVertexLinear = 4,
    MeshVertexSrgb = 5,
    MeshVertexLinear = 6,
    WaterVertexSrgb = 7,
    WaterVertexLinear = 8,
    ScreenVertex = 9,
    WorldPixel = 0x101,
    ModulatePixel = 0x102,
    WaterPixel = 0x103,
    PostProcessPixel = 0x104,
};

constexpr bool IsPixelProgram(ShaderProgram program) { return static_cast<DWORD>(program) >= 0x100; }

constexpr DWORD ShaderEndToken = 0x0000FFFFu;

struct ShaderCode {
    DWORD words[3];
};

constexpr ShaderCode MakeShaderCode(ShaderProgram program) {
    return ShaderCode{{IsPixelProgram(program) ? D3DPS_VERSION(2, 0) : D3DVS_VERSION(2, 0),
                       static_cast<DWORD>(program), ShaderEndToken}};
}

}  // namespace platform::d3d9

// Hooks for tests; client code never calls them.
namespace platform::d3d9::testing {

// From now on the device reports D3DERR_DEVICELOST (TestCooperativeLevel, Present,
// Reset), as while the window is minimised, until MakeDeviceResettable.
void MakeDeviceLost(IDirect3DDevice9* device);
// A lost device now reports D3DERR_DEVICENOTRESET until a successful Reset.
void MakeDeviceResettable(IDirect3DDevice9* device);

// Copies a rectangle of the last presented frame of swap chain 0 as 0xAARRGGBB
// values, rows top to bottom. False when the rectangle leaves the back buffer.
bool ReadBackBufferPixels(IDirect3DDevice9* device, int x, int y, int width, int height,
                          std::vector<std::uint32_t>& out);

// Copies a rectangle of what the last Present put into the device's window as
// 0xAARRGGBB values, rows top to bottom (relies on llvmpipe keeping the swapped frame).
// False once the window is gone, or when the rectangle leaves it.
bool ReadWindowPixels(IDirect3DDevice9* device, int x, int y, int width, int height,
                      std::vector<std::uint32_t>& out);

// The filtering that pixel sampler 0-15's OpenGL sampler object holds since the last
// draw: its anisotropy (1: none) and whether it takes the nearest texel of the top level
// alone. False for another sampler.
struct SamplerFiltering {
    float anisotropy = 0.0f;
    bool nearest = false;
};
bool ReadSamplerFiltering(IDirect3DDevice9* device, DWORD sampler, SamplerFiltering& out);

// How many program variants the device has linked for its draws so far; -1 for a
// device not of this layer.
int ProgramsBuilt(IDirect3DDevice9* device);

// Replaces what Direct3DCreate9 answers (for example a fake adapter list);
// an empty function restores the real one.
void OverrideDirect3DCreate9(std::function<IDirect3D9*(UINT sdkVersion)> create);

}  // namespace platform::d3d9::testing
