// The driver's wrapper around its one Direct3D 9 device: creation, the state caches,
// the default back buffer and depth buffer, and the frame bracket with device-loss
// detection and reset. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/Driver/drv_driver.h"
#include "engine/Driver/dx9passes.h"
#include "engine/Driver/dx9system.h"
#include "platform/d3d9/d3d9.h"

constexpr int D3D9_RenderStateCount = 210;
constexpr int D3D9_SamplerCount = 8;
constexpr int D3D9_SamplerStateCount = 14;

class Direct3DDevice {
public:
    Direct3DDevice();
    ~Direct3DDevice();
    Direct3DDevice(const Direct3DDevice&) = delete;
    Direct3DDevice& operator=(const Direct3DDevice&) = delete;

    // Makes a new device the current one (a previous one is destroyed) and sets it up
    // for the window and mode. False, with the record destroyed, when that fails.
    static bool init(HWND window, const DRV_ModeInfo* mode);

    // Cached setters: a value equal to the cached one costs no device call; a failed call
    // is reported and leaves the entry (a failed texture call clears it).
    void SetRenderState(D3DRENDERSTATETYPE state, DWORD value);
    void SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value);
    // Samplers above 256 are the vertex samplers (D3DVERTEXTEXTURESAMPLER0 + 0..3).
    HRESULT SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture);
    // MIN, MAG and MIP filter and MAXANISOTROPY from column index (0..5) of the filter
    // table; any other index does nothing.
    void SetFilter(DWORD sampler, std::int32_t index);
    // ADDRESSU and ADDRESSV: WRAP when wrap is 1, else CLAMP.
    void SetAddressMode(DWORD sampler, std::int32_t wrap);
    // After a reset: sends every known render and sampler state again, forgets textures
    // and render targets.
    void ReapplyStates();

    Kv::DirectX9::DefaultBackBuffer* getBackBuffer() const { return backBuffer.get(); }

    IDirect3DDevice9* device = nullptr;  // owned; made by the default back buffer
    D3DCAPS9 caps{};
    HWND window = nullptr;
    std::int32_t renderStates[D3D9_RenderStateCount];                       // -1: unknown
    std::int32_t samplerStates[D3D9_SamplerCount][D3D9_SamplerStateCount];  // -1: unknown
    IDirect3DBaseTexture9* vertexTextures[4] = {};
    IDirect3DBaseTexture9* stageTextures[8] = {};
    // Rows: min filter, mag filter, mip filter, max anisotropy; one column per
    // engine.texfil choice.
    std::int32_t filterTable[4][6] = {};
    IDirect3DSurface9* renderTargets[4] = {};  // as last set on the device
    std::unique_ptr<Kv::DirectX9::DefaultBackBuffer> backBuffer;
    Kv::DirectX9::DepthBuffer depthBuffer;
};

// The current device, or null.
Direct3DDevice* Direct3DDevice_Current();
// Destroys a device (the current one is then null when it was current).
void Direct3DDevice_Destroy(Direct3DDevice* device);

// Driver-wide values beside the device (the display values and the driver state are
// the driver record's, engine/Driver/d3d9driver.h).
// The ImGui frame flag: on while the engine's settings dialog runs.
void D3D9_SetImGuiFrame(bool on);
bool D3D9_ImGuiFrame();

// Millisecond time of the last texture-cache pass (0 until the first).
std::uint32_t D3D9_LastTextureCachePass();
void D3D9_SetLastTextureCachePass(std::uint32_t time);

// The frame bracket and the screenshot: the operations of the driver words
// BeginScene (21), EndScene (22) and ScreenShot (36).
bool Direct3DDevice_BeginScene(std::int32_t, std::int32_t, std::int32_t);
std::int32_t Direct3DDevice_EndScene();
std::int32_t Direct3DDevice_ScreenShot(const char* fileName);
