/*
 * Creates, sets up and tears down the Direct3D 9 device and brackets each frame drawn on it. init
 * builds the back buffer, which supplies the device itself, then sends default states through the
 * cached setters so that cache and device agree. BeginScene tests for a lost device, resets it
 * when due, replays the cached states and opens the scene; EndScene draws any open ImGui frame,
 * closes the scene and presents. Both find the device through one file-level pointer and publish
 * progress as a state number on the system object, so init must have succeeded before the first
 * frame.
 */
#include "engine/Driver/direct3ddevice.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/d3d9enum.h"
#include "engine/Driver/d3d9polys.h"
#include "engine/Driver/d3d9texture.h"
#include "host/logrecord.h"
#include "platform/d3d9/d3d9_imgui.h"
#include "platform/d3dx9/d3dx9.h"
#include "platform/win32/kernel.h"
#include "platform/win32/window.h"

namespace {

// Set in init before the back buffer is built: that constructor gets only the window and the mode,
// so it has to find the record it fills through this pointer.
Direct3DDevice* g_device = nullptr;
// A request, not a status: BeginScene reads it to decide whether to open an ImGui frame, while
// g_imguiFrameOpen tells whether one is open.
bool g_imguiFrame = false;
// The device whose init made the ImGui context (one at a time), whether both backends
// came up, and whether the current scene opened an ImGui frame that EndScene must close.
Direct3DDevice* g_imguiOwner = nullptr;
bool g_imguiReady = false;
bool g_imguiFrameOpen = false;
std::uint32_t g_lastTextureCachePass = 0;

constexpr std::uint32_t TextureCachePassInterval = 10000;  // ms
// No caption or sizing border bit is set, so the window has no frame around its client area.
constexpr std::uint32_t BorderlessStyle = 0x14030000;      // visible, clip siblings, min and max boxes

// The caller's pointer is nulled before Release runs, so code reached during the release finds
// null rather than a dying object. A null pointer is accepted.
template <class T>
void ReleaseAndClear(T*& object) {
    T* held = object;
    object = nullptr;
    if (held) held->Release();
}

// SetRenderState takes a DWORD even for float states, which want the raw bit pattern: 1.0f becomes
// 0x3F800000, where a plain cast would give 1. memcpy does this without breaking the aliasing
// rules.
DWORD FloatBits(float value) {
    DWORD bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Builds the table SetFilter reads, one column per filter choice, with the anisotropy row capped
// by the device. With MaxAnisotropy 4 the last row becomes 2, 2, 2, 4, 4, 4, so the three highest
// choices act alike. The caps must have been read first.
void FillFilterTable(Direct3DDevice& d) {
    // Bounded before the cast, because a DWORD above 0x7FFFFFFF would turn negative and then win
    // every std::min below.
    const std::int32_t a = static_cast<std::int32_t>(std::min<DWORD>(d.caps.MaxAnisotropy, 0x7FFFFFFF));
    const std::int32_t minMag[6] = {D3DTEXF_POINT,       D3DTEXF_LINEAR,      D3DTEXF_ANISOTROPIC,
                                    D3DTEXF_ANISOTROPIC, D3DTEXF_ANISOTROPIC, D3DTEXF_ANISOTROPIC};
    const std::int32_t mip[6] = {D3DTEXF_POINT,  D3DTEXF_LINEAR, D3DTEXF_LINEAR,
                                 D3DTEXF_LINEAR, D3DTEXF_LINEAR, D3DTEXF_LINEAR};
    const std::int32_t aniso[6] = {2, 2, 2, 4, 8, 16};
    for (int column = 0; column < 6; ++column) {
        d.filterTable[0][column] = minMag[column];
        d.filterTable[1][column] = minMag[column];
        d.filterTable[2][column] = mip[column];
        d.filterTable[3][column] = std::min(a, aniso[column]);
    }
}

// Needs both d.window and d.device, as the Win32 backend attaches to the one and the DX9 backend
// to the other.
void StartImGui(Direct3DDevice& d) {
    ImGui::CreateContext();
    // The multi-viewport flag is left out: this ImGui has no platform windows.
    ImGui::StyleColorsDark();
    const bool platformReady = ImGui_ImplWin32_Init(d.window);
    const bool rendererReady = ImGui_ImplDX9_Init(d.device);
    // Ownership is recorded even when a backend failed, because the context exists by now and
    // Direct3DDevice_Destroy looks at the owner to decide whether to remove it.
    g_imguiOwner = &d;
    g_imguiReady = platformReady && rendererReady;
    g_imguiFrameOpen = false;
    if (!g_imguiReady)
        LogRecord(1, D3D9_GpuLog()) << "ImGui backends could not be set up; the settings dialog is not drawn";
}

// The backends go before the context, since they keep their data in it. The device must still be
// alive here, because the DX9 backend releases its device objects.
void StopImGui() {
    ImGui_ImplDX9_Shutdown();
    ImGui_ImplWin32_Shutdown();
    ImGui::DestroyContext();
    g_imguiOwner = nullptr;
    g_imguiReady = false;
    g_imguiFrameOpen = false;
}

}  // namespace

// Neither array has an initialiser in the class, so this fill is what makes the first comparison
// in the cached setters meaningful.
Direct3DDevice::Direct3DDevice() {
    std::fill(std::begin(renderStates), std::end(renderStates), -1);
    for (auto& sampler : samplerStates) std::fill(std::begin(sampler), std::end(sampler), -1);
}

Direct3DDevice::~Direct3DDevice() = default;

Direct3DDevice* Direct3DDevice_Current() { return g_device; }

// Takes the record apart from the outside in: ImGui, the links held by static passes, GPU
// resources, the two buffers, and last the device. init also uses it for a half-built record, so
// the device and back buffer may be null.
void Direct3DDevice_Destroy(Direct3DDevice* d) {
    if (!d) return;
    if (ImGui::GetCurrentContext() && g_imguiOwner == d) StopImGui();
    LogRecord(0, D3D9_GpuLog()) << "Device: shutdown";
    // Both buffers die with this record, so the static passes must drop their pointers to them
    // first.
    Kv::DirectX9::forgetInStaticPasses(d->backBuffer.get(), &d->depthBuffer);
    // The releases below talk to this device, so it stays current until they are done.
    Direct3DDevice* previous = g_device;
    g_device = d;
    // Pipelines and other device objects hold references on the device; without this a
    // device destroyed outside a full driver shutdown would never be freed.
    Kv::DirectX9::GpuResource::releaseAll();
    // Both buffers hold surfaces of the device, so they let go of them before the device's own
    // reference is released.
    d->depthBuffer.releaseDeviceObjects();
    d->backBuffer.reset();
    ReleaseAndClear(d->device);
    delete d;
    // Destroying the current device leaves none; destroying another one puts the earlier current
    // device back.
    g_device = previous == d ? nullptr : previous;
}

// mode may be null as far as the borderless step is concerned. Once the record is allocated, each
// failure path goes through Direct3DDevice_Destroy, which also clears the current pointer.
bool Direct3DDevice::init(HWND window, const DRV_ModeInfo* mode) {
    if (!D3DObject_Get()) {
        LogRecord(3, D3D9_GpuLog()) << "Direct3DDevice::init called, but D3DObject not initialized";
        return false;
    }
    LogRecord(0, D3D9_GpuLog()) << "Create device";
    if (g_device) Direct3DDevice_Destroy(g_device);
    auto* d = new Direct3DDevice();
    g_device = d;

    d->backBuffer = std::make_unique<Kv::DirectX9::DefaultBackBuffer>(window, mode);
    // A constructor has no return value, so failure shows as a missing device or a missing
    // surface.
    if (!d->device || !d->backBuffer->getSurface()) {
        Direct3DDevice_Destroy(d);
        return false;
    }

    d->depthBuffer.releaseDeviceObjects();
    // The size comes from the back buffer as made, not from the requested mode, because Direct3D
    // needs a depth surface at least as large as the render target.
    d->depthBuffer.setSize(d->backBuffer->getWidth(), d->backBuffer->getHeight());

    // FillFilterTable and the MaxBones calculation further down both depend on these caps.
    HRESULT hr = d->device->GetDeviceCaps(&d->caps);
    if (FAILED(hr)) {
        D3D9_ReportError(hr, "IDirect3DDevice9::GetDeviceCaps");
        Direct3DDevice_Destroy(d);
        return false;
    }

    // An entry still at -1 matches none of the values below, so each of these calls reaches the
    // device and fills the cache that ReapplyStates replays after a reset.
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    d->SetRenderState(D3DRS_ZENABLE, FALSE);
    d->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    d->SetRenderState(D3DRS_FILLMODE, D3DFILL_SOLID);
    d->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    d->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    d->SetRenderState(D3DRS_FOGENABLE, FALSE);
    d->SetRenderState(D3DRS_RANGEFOGENABLE, FALSE);
    d->SetRenderState(D3DRS_FOGCOLOR, 0);
    d->SetRenderState(D3DRS_FOGTABLEMODE, D3DFOG_NONE);
    d->SetRenderState(D3DRS_FOGVERTEXMODE, D3DFOG_NONE);
    d->SetRenderState(D3DRS_FOGSTART, FloatBits(0.0f));
    d->SetRenderState(D3DRS_FOGEND, FloatBits(1.0f));
    d->SetRenderState(D3DRS_FOGDENSITY, FloatBits(1.0f));
    d->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
    // With the GREATER test an alpha of 64 is rejected and 65 passes, once alpha testing is
    // switched on.
    d->SetRenderState(D3DRS_ALPHAREF, 64);
    d->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
    d->SetRenderState(D3DRS_STENCILENABLE, FALSE);

    // Marks the sampler entries unknown again so that the clamp calls below are sent whatever was
    // cached earlier.
    for (auto& sampler : d->samplerStates) std::fill(std::begin(sampler), std::end(sampler), -1);
    for (DWORD sampler = 0; sampler < D3D9_SamplerCount; ++sampler) {
        d->SetSamplerState(sampler, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        d->SetSamplerState(sampler, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    }

    FillFilterTable(*d);
    // Must come before StartImGui, which reads the window from the record.
    d->window = window;
    StartImGui(*d);

    // Sixteen constants are set aside and each bone takes four of the rest: 256 constants give
    // (256 - 16) >> 2 = 60 bones.
    D3D9Driver.MaxBones = static_cast<std::int32_t>((d->caps.MaxVertexShaderConst - 16u) >> 2);

    if (mode && mode->Borderless) SetWindowLongPtrA(window, GWL_STYLE, static_cast<LONG_PTR>(BorderlessStyle));

    LogRecord(0, D3D9_GpuLog()) << "Device: maxbones=" << D3D9Driver.MaxBones;
    LogRecord(0, D3D9_GpuLog()) << "Create device done.";
    return true;
}

// A state number outside the table is still sent, just not remembered. The cache is written only
// after the device accepts the value, so a failed call is tried again next time.
void Direct3DDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    const bool cached = static_cast<DWORD>(state) < static_cast<DWORD>(D3D9_RenderStateCount);
    if (cached && renderStates[state] == static_cast<std::int32_t>(value)) return;
    if (!device) return;
    HRESULT hr = device->SetRenderState(state, value);
    if (FAILED(hr)) {
        const std::string text = "IDirect3DDevice9::SetRenderState(" + std::to_string(static_cast<DWORD>(state)) +
                                 "," + std::to_string(value) + ")";
        D3D9_ReportError(hr, text.c_str());
        return;
    }
    if (cached) renderStates[state] = static_cast<std::int32_t>(value);
}

// Works like SetRenderState. Samplers from 8 up, which include the vertex samplers, bypass the
// cache and go to the device on each call.
void Direct3DDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    const bool cached = sampler < D3D9_SamplerCount && static_cast<DWORD>(type) < D3D9_SamplerStateCount;
    if (cached && samplerStates[sampler][type] == static_cast<std::int32_t>(value)) return;
    if (!device) return;
    HRESULT hr = device->SetSamplerState(sampler, type, value);
    if (FAILED(hr)) {
        const std::string text = "IDirect3DDevice9::SetSamplerState(" + std::to_string(sampler) + "," +
                                 std::to_string(static_cast<DWORD>(type)) + "," + std::to_string(value) + ")";
        D3D9_ReportError(hr, text.c_str());
        return;
    }
    if (cached) samplerStates[sampler][type] = static_cast<std::int32_t>(value);
}

// slot points at the cache entry for the sampler, or at the local entry when there is none, so the
// later writes need no extra branch. Samplers 0 to 7 use stageTextures, 257 to 260 use
// vertexTextures 0 to 3, and the rest use the local.
HRESULT Direct3DDevice::SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) {
    IDirect3DBaseTexture9* entry = nullptr;
    IDirect3DBaseTexture9** slot = &entry;
    if (sampler > 256) {
        // The subtraction is unsigned, but the test above keeps it from wrapping: 260 gives 3 and
        // is cached, 261 gives 4 and is not.
        if (sampler - D3DVERTEXTEXTURESAMPLER0 < 4) slot = &vertexTextures[sampler - D3DVERTEXTEXTURESAMPLER0];
    } else if (sampler < 8) {
        slot = &stageTextures[sampler];
    }
    // The local entry is null, so without the first test unbinding a texture from an uncached
    // sampler would look like a repeat and be skipped.
    if (slot != &entry && *slot == texture) return D3D_OK;
    if (!device) return D3DERR_INVALIDCALL;
    HRESULT hr = device->SetTexture(sampler, texture);
    if (FAILED(hr)) {
        *slot = nullptr;
        D3D9_ReportError(hr, "IDirect3DDevice9::SetTexture");
        return hr;
    }
    *slot = texture;
    return hr;
}

// Index 4, for example, gives anisotropic min and mag filters, a linear mip filter and an
// anisotropy of 8 or the device limit, whichever is lower.
void Direct3DDevice::SetFilter(DWORD sampler, std::int32_t index) {
    if (index < 0 || index >= 6) return;
    SetSamplerState(sampler, D3DSAMP_MINFILTER, static_cast<DWORD>(filterTable[0][index]));
    SetSamplerState(sampler, D3DSAMP_MAGFILTER, static_cast<DWORD>(filterTable[1][index]));
    SetSamplerState(sampler, D3DSAMP_MIPFILTER, static_cast<DWORD>(filterTable[2][index]));
    SetSamplerState(sampler, D3DSAMP_MAXANISOTROPY, static_cast<DWORD>(filterTable[3][index]));
}

void Direct3DDevice::SetAddressMode(DWORD sampler, std::int32_t wrap) {
    const DWORD mode = wrap == 1 ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP;
    SetSamplerState(sampler, D3DSAMP_ADDRESSU, mode);
    SetSamplerState(sampler, D3DSAMP_ADDRESSV, mode);
}

// Calls the device directly, because the cached setters would find each value equal to its entry
// and send nothing. Entries at -1 were never set and keep the device default.
void Direct3DDevice::ReapplyStates() {
    if (device) {
        for (int state = 0; state < D3D9_RenderStateCount; ++state)
            if (renderStates[state] != -1)
                device->SetRenderState(static_cast<D3DRENDERSTATETYPE>(state), static_cast<DWORD>(renderStates[state]));
        for (DWORD sampler = 0; sampler < D3D9_SamplerCount; ++sampler)
            for (int type = 0; type < D3D9_SamplerStateCount; ++type)
                if (samplerStates[sampler][type] != -1)
                    device->SetSamplerState(sampler, static_cast<D3DSAMPLERSTATETYPE>(type),
                                            static_cast<DWORD>(samplerStates[sampler][type]));
    }
    // The reset drops these bindings, so a remembered pointer would make SetTexture skip a bind
    // that is needed. The arrays are cleared without a Release.
    std::fill(std::begin(stageTextures), std::end(stageTextures), nullptr);
    std::fill(std::begin(vertexTextures), std::end(vertexTextures), nullptr);
    std::fill(std::begin(renderTargets), std::end(renderTargets), nullptr);
}

void D3D9_SetImGuiFrame(bool on) { g_imguiFrame = on; }
bool D3D9_ImGuiFrame() { return g_imguiFrame; }

std::uint32_t D3D9_LastTextureCachePass() { return g_lastTextureCachePass; }
void D3D9_SetLastTextureCachePass(std::uint32_t time) { g_lastTextureCachePass = time; }

// The three arguments are there to match the driver record's BeginScene word and are not used.
bool Direct3DDevice_BeginScene(std::int32_t, std::int32_t, std::int32_t) {
    Direct3DDevice* d = g_device;
    if (!d || !d->device) return false;
    Kv::DirectX9::System& system = Kv::DirectX9::GetSystem();

    bool resetDue = false;
    HRESULT hr = d->device->TestCooperativeLevel();
    if (FAILED(hr)) {
        D3D9_ReportError(hr, "IDirect3DDevice9::TestCooperativeLevel");
        // A lost device cannot be reset yet. The state goes to 3 and the test is repeated at the
        // next scene, until the device answers D3DERR_DEVICENOTRESET.
        if (hr == D3DERR_DEVICELOST) {
            system.setState(3);
            return false;
        }
        if (hr == D3DERR_DEVICENOTRESET) resetDue = true;
    }
    if (d->backBuffer && d->backBuffer->needsRecreate()) resetDue = true;

    if (resetDue) {
        system.setState(3);
        // Direct3D 9 refuses a reset while default-pool resources are alive, so the caches and GPU
        // resources are released before recreate runs.
        Kv::DirectX9::PolyCaches_ReleaseBuffers();
        Kv::DirectX9::GpuResource::releaseAll();
        hr = d->device->EvictManagedResources();
        if (FAILED(hr)) D3D9_ReportError(hr, "IDirect3DDevice9::EvictManagedResources");
        if (!d->backBuffer || !d->backBuffer->recreate()) {
            // A device lost again during the attempt stays at 3, as a passing condition; another
            // error is marked 4, reset failed.
            system.setState(D3D9_LastError == D3DERR_DEVICELOST ? 3 : 4);
            return false;
        }
        // The default depth buffer follows the back buffer (a resize changes both); its
        // surface was released above and is made again at the next bind.
        d->depthBuffer.setSize(d->backBuffer->getWidth(), d->backBuffer->getHeight());
        if (!Kv::DirectX9::PolyCaches_Resize()) return false;
        // A reset returns the device to its default states while the cache still holds the old
        // values, so they are sent again before anything draws.
        d->ReapplyStates();
        system.setState(1);
    }

    Kv::DirectX9::PolyCaches_Rewind();

    const std::uint32_t now = timeGetTime();
    const std::uint32_t last = g_lastTextureCachePass;
    // Taking the larger minus the smaller copes with the millisecond clock wrapping to 0: last
    // 4294967000 and now 500 give a huge difference, so the pass runs at once and the stamp starts
    // afresh.
    const std::uint32_t elapsed = now >= last ? now - last : last - now;
    if (elapsed > TextureCachePassInterval) {
        Kv::DirectX9::TextureCache_Expire();
        g_lastTextureCachePass = now;
    }

    hr = d->device->BeginScene();
    if (FAILED(hr)) {
        D3D9_ReportError(hr, "IDirect3DDevice9::BeginScene");
        return false;
    }
    system.setState(2);
    // Clear works on the targets bound at that moment, so pass 0 is begun first.
    Kv::DirectX9::StaticPass(0).beginPass();

    // The screen is cleared to the cached fog colour with alpha forced to full: 0x00336699 clears
    // to 0xFF336699. With the 0 set by init it is opaque black.
    const DWORD fog = static_cast<DWORD>(d->renderStates[D3DRS_FOGCOLOR]);
    hr = d->device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, fog | 0xFF000000u, 1.0f, 0);
    if (FAILED(hr)) {
        D3D9_ReportError(hr, "IDirect3DDevice9::Clear");
        return false;
    }

    // Needs the request flag, two working backends, and a context that was made for this very
    // device.
    if (g_imguiFrame && g_imguiReady && g_imguiOwner == d) {
        if (g_imguiFrameOpen) ImGui::EndFrame();  // a scene that never reached EndScene
        g_imguiFrameOpen = false;
        // The backends go before ImGui::NewFrame, which uses the display size and input they
        // supply. The DX9 one also makes the font texture when it is absent, which is why the
        // atlas is tested afterwards.
        ImGui_ImplDX9_NewFrame();
        ImGui_ImplWin32_NewFrame();
        // Without a font atlas (its texture could not be made) ImGui cannot start a frame.
        if (ImGui::GetIO().Fonts->IsBuilt()) {
            ImGui::NewFrame();
            g_imguiFrameOpen = true;
        }
    }
    return true;
}

// ImGui is drawn before the device's EndScene because draw calls belong inside the scene, and it
// lands on top of everything drawn earlier. The result is 1 only when the present succeeded.
std::int32_t Direct3DDevice_EndScene() {
    Direct3DDevice* d = g_device;
    if (!d || !d->device) return 0;
    // Keyed to the frame BeginScene opened, so turning the flag over mid-frame never ends
    // a frame that was not begun or leaves one open.
    if (g_imguiFrameOpen) {
        g_imguiFrameOpen = false;
        ImGui::EndFrame();
        ImGui::Render();
        ImGui_ImplDX9_RenderDrawData(ImGui::GetDrawData());
    }
    HRESULT hr = d->device->EndScene();
    if (FAILED(hr)) {
        D3D9_ReportError(hr, "IDirect3DDevice9::EndScene");
        return 0;
    }
    // Updating and drawing platform windows is left out with the multi-viewport flag.
    hr = d->device->Present(nullptr, nullptr, nullptr, nullptr);
    if (FAILED(hr)) D3D9_ReportError(hr, "IDirect3DDevice9::Present");
    Kv::DirectX9::PolyCaches_Rewind();
    // A device lost at the present is the engine's quiet skip, not a failed frame that
    // would end the screen; the next scene begin resets it.
    Kv::DirectX9::GetSystem().setState(hr == D3DERR_DEVICELOST ? 3 : 1);
    return SUCCEEDED(hr) ? 1 : 0;
}

// Returns 1 only when the file was written. The shot shows the last presented frame, not one still
// being drawn.
std::int32_t Direct3DDevice_ScreenShot(const char* fileName) {
    LogRecord(0, D3D9_GpuLog()) << "ScreenShot() called";
    Direct3DDevice* d = g_device;
    if (!d || !d->device || !d->backBuffer) return 0;
    const UINT width = static_cast<UINT>(d->backBuffer->getWidth());
    const UINT height = static_cast<UINT>(d->backBuffer->getHeight());

    IDirect3DSurface9* shot = nullptr;
    // GetFrontBufferData delivers A8R8G8B8 whatever the display format is, so the surface has to
    // be made in that format.
    HRESULT hr = d->device->CreateOffscreenPlainSurface(width, height, D3DFMT_A8R8G8B8, D3DPOOL_SCRATCH, &shot, nullptr);
    if (FAILED(hr) || !shot) {
        D3D9_ReportError(hr, "IDirect3DDevice9::CreateOffscreenPlainSurface");
        LogRecord(2, D3D9_GpuLog()) << "CreateOffscreenPlainSurface failed!";
        return 0;
    }
    hr = d->device->GetFrontBufferData(0, shot);
    if (FAILED(hr)) {
        D3D9_ReportError(hr, "IDirect3DDevice9::GetFrontBufferData");
        // From here on each way out must release the surface, which belongs to this function.
        shot->Release();
        LogRecord(2, D3D9_GpuLog()) << "GetFrontBufferData failed!";
        return 0;
    }
    // The copy is the presented frame alone, not the desktop, and the present stretches
    // it over the whole client area: in the frame's own coordinates the window is all of
    // it, windowed as in full screen. A screen rectangle would cut it short.
    hr = D3DXSaveSurfaceToFileA(fileName, D3DXIFF_JPG, shot, nullptr, nullptr);
    shot->Release();
    return SUCCEEDED(hr) ? 1 : 0;
}
