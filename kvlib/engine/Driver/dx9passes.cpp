/*
 * Manages the swap chains that get drawn to and shown, and the render passes that put their stored
 * settings on the device. Pass setters only record values; beginPass then applies targets, clears,
 * viewport, states, constants, shaders and textures in one sequence and marks the pass as current
 * until endScene. The default back buffer also creates and resets the device itself, while other
 * back buffers only make an additional swap chain on it. The device wrapper is shared state: it
 * remembers the bound targets, which beginPass compares against. A set of static passes lives here
 * too, attached to the device's back buffer and detached again when targets go away.
 */
#include "engine/Driver/dx9passes.h"

#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/d3d9enum.h"
#include "engine/Driver/dx9shaders.h"
#include "engine/Driver/direct3ddevice.h"
#include "host/logrecord.h"
#include "platform/win32/types.h"
#include "platform/win32/window.h"

namespace Kv::DirectX9 {

namespace {

// The pass that began last and has not ended, or null. The pointer does not own the pass, which is
// why the RenderPass destructor has to clear it.
RenderPass* g_currentPass = nullptr;

template <class T>
void ReleaseAndClear(T*& object) {
    T* held = object;
    object = nullptr;
    if (held) held->Release();
}

IDirect3DDevice9* CurrentD3DDevice() {
    Direct3DDevice* wrapper = Direct3DDevice_Current();
    return wrapper ? wrapper->device : nullptr;
}

// Packs the encoded bytes with the first one lowest, which gives the 0xAARRGGBB layout of a
// D3DCOLOR. Blue 0x10, green 0x20, red 0x30 and alpha 0xFF become 0xFF302010.
std::uint32_t ToBgra8(Kv::Pixel8 color) {
    std::uint8_t bytes[4] = {};
    GetPixel8Encoder(Kv::PixelFormat::BGRA8)(color, bytes);
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

// Row-vector order: the product applies a first and then b. Swapping the arguments changes the
// result.
Kv::DriverNG::Matrix4 Multiply(const Kv::DriverNG::Matrix4& a, const Kv::DriverNG::Matrix4& b) {
    Kv::DriverNG::Matrix4 out{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += a.m[i][k] * b.m[k][j];
            out.m[i][j] = sum;
        }
    return out;
}

DWORD PresentIntervalForVsync(DWORD current) {
    if (!D3D9_VSync) return current;  // settings not read yet: keep what the device has
    return *D3D9_VSync ? D3DPRESENT_INTERVAL_DEFAULT : D3DPRESENT_INTERVAL_IMMEDIATE;
}

RenderPass g_staticPasses[StaticPassCount];

}  // namespace

// ---- back buffers

BackBuffer::BackBuffer(const D3DPRESENT_PARAMETERS& params) : presentParams(params) { updateFormat(); }

// The surface belongs to the swap chain, so it is let go before the chain.
BackBuffer::~BackBuffer() {
    ReleaseAndClear(readQuery);
    ReleaseAndClear(readSurface);
    ReleaseAndClear(surface);
    ReleaseAndClear(swapChain);
}

void BackBuffer::updateFormat() { pixelFormat = Kv::PixelFormatFromD3D(presentParams.BackBufferFormat); }

// Needs a valid swapChain. On failure it drops the chain as well, so chain and surface are either
// both present or both null, and present then logs instead of showing a chain that cannot be drawn
// to.
bool BackBuffer::takeBackBufferSurface() {
    ReleaseAndClear(surface);
    const HRESULT hr = swapChain->GetBackBuffer(0, D3DBACKBUFFER_TYPE_MONO, &surface);
    if (FAILED(hr)) {
        surface = nullptr;
        D3D9_ReportError(hr, "IDirect3DSwapChain9::GetBackBuffer");
        ReleaseAndClear(swapChain);
        return false;
    }
    return true;
}

Kv::PixelFormat BackBuffer::getFormat(Kv::PixelFormat* out) const {
    if (out) *out = pixelFormat;
    return pixelFormat;
}

void BackBuffer::releaseReadBack() {
    ReleaseAndClear(readSurface);
    ReleaseAndClear(readQuery);
}

// A swap chain and its surface do not survive a device reset, so the references held here are
// given up. presentParams stays, and recreate builds from it.
void BackBuffer::releaseDeviceObjects() {
    ReleaseAndClear(surface);
    ReleaseAndClear(swapChain);
    releaseReadBack();
}

std::int32_t BackBuffer::read(Kv::Bitmap* bitmap) {
    return ReadRenderTarget(surface, getWidth(), getHeight(), pixelFormat, bitmap, readSurface, readQuery);
}

// Compares the window's client size and the vsync setting with the stored parameters, and stores
// any difference at once for recreate to use. If the window grows from 800x600 to 1024x768, the
// first call stores the new size and returns true. The second finds no difference but still
// returns true through recreatePending, which only a successful recreate clears.
bool BackBuffer::needsRecreate() {
    UINT width = presentParams.BackBufferWidth;
    UINT height = presentParams.BackBufferHeight;
    RECT client{};
    // If the client area cannot be read, the stored size is kept and does not count as a change.
    if (GetClientRect(presentParams.hDeviceWindow, &client)) {
        width = static_cast<UINT>(client.right);
        height = static_cast<UINT>(client.bottom);
    }
    const DWORD interval = PresentIntervalForVsync(presentParams.PresentationInterval);
    if (interval == presentParams.PresentationInterval && width == presentParams.BackBufferWidth &&
        height == presentParams.BackBufferHeight)
        return recreatePending;
    recreatePending = true;
    presentParams.PresentationInterval = interval;
    presentParams.BackBufferWidth = width;
    presentParams.BackBufferHeight = height;
    return true;
}

bool BackBuffer::recreate() {
    ReleaseAndClear(swapChain);
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!device) return false;
    // Uses the parameters that needsRecreate last stored, so a resize reaches the new chain
    // without being passed in.
    HRESULT hr = device->CreateAdditionalSwapChain(&presentParams, &swapChain);
    if (FAILED(hr)) {
        swapChain = nullptr;
        D3D9_ReportError(hr, "IDirect3DDevice9::CreateAdditionalSwapChain");
        return false;
    }
    if (!takeBackBufferSurface()) return false;
    updateFormat();
    // Cleared only here, after chain and surface both exist. An earlier return leaves the flag as
    // it was, so a pending request stays pending.
    recreatePending = false;
    return true;
}

void BackBuffer::present() {
    // The chain is null until a creation succeeds, and again after releaseDeviceObjects.
    if (!swapChain) {
        LogRecord(3, D3D9_GpuLog()) << "BackBuffer present called prior to rendering";
        return;
    }
    HRESULT hr = swapChain->Present(nullptr, nullptr, nullptr, nullptr, 0);
    if (FAILED(hr)) D3D9_ReportError(hr, "IDirect3DSwapChain9::Present");
}

DefaultBackBuffer::DefaultBackBuffer(HWND window, const DRV_ModeInfo* mode) {
    // Without a mode no device is created, and the object stays without swap chain and surface.
    if (!mode) {
        LogRecord(3, D3D9_GpuLog()) << "cannot create backbuffer without valid driver mode";
        return;
    }
    // Borderless full screen is treated as a window: with Fullscreen and Borderless both set, the
    // device is windowed and takes its size from the client area.
    const bool exclusive = mode->Fullscreen != 0 && mode->Borderless == 0;
    // A mode without a size (the settings dialog's) asks for 0, which the device reads
    // as the window's own size; cast as it stands, -1 would ask for four billion pixels.
    UINT width = mode->Width > 0 ? static_cast<UINT>(mode->Width) : 0;
    UINT height = mode->Height > 0 ? static_cast<UINT>(mode->Height) : 0;
    if (!exclusive) {
        // A window whose size cannot be read is taken to have the mode's size.
        RECT client{};
        if (GetClientRect(window, &client)) {
            width = static_cast<UINT>(client.right);
            height = static_cast<UINT>(client.bottom);
        }
    }
    presentParams = D3DPRESENT_PARAMETERS{};
    presentParams.BackBufferWidth = width;
    presentParams.BackBufferHeight = height;
    // D3DFMT_UNKNOWN is allowed only in windowed mode, where it means the current display format.
    // Exclusive mode has to name one.
    presentParams.BackBufferFormat = exclusive ? D3DFMT_X8R8G8B8 : D3DFMT_UNKNOWN;
    presentParams.BackBufferCount = 1;
    presentParams.MultiSampleType = D3DMULTISAMPLE_NONE;
    presentParams.MultiSampleQuality = 0;
    presentParams.SwapEffect = D3DSWAPEFFECT_DISCARD;
    presentParams.hDeviceWindow = window;
    presentParams.Windowed = exclusive ? FALSE : TRUE;
    presentParams.EnableAutoDepthStencil = TRUE;
    presentParams.AutoDepthStencilFormat = D3DFMT_D24X8;
    presentParams.Flags = 0;
    // Direct3D requires a refresh rate of 0 for a windowed device.
    presentParams.FullScreen_RefreshRateInHz = exclusive ? static_cast<UINT>(mode->RefreshRate) : 0;
    presentParams.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;

    Direct3DDevice* wrapper = Direct3DDevice_Current();
    IDirect3D9* d3d = D3DObject_Get();
    if (!wrapper || !d3d) return;

    // One way to create the device, with the message and log level used when it fails.
    struct Attempt {
        DWORD flags;
        const char* fallback;
        std::int32_t level;
    };
    // Ordered from fastest to most compatible vertex processing. The first success wins, and only
    // the failure of the last entry is logged at level 2, since nothing is left to try.
    const Attempt attempts[] = {
        {D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE,
         "Creating a pure hardware device failed, trying a mixed one!", 1},
        {D3DCREATE_MIXED_VERTEXPROCESSING, "Creating a mixed hardware device failed, trying a software one!", 1},
        {D3DCREATE_SOFTWARE_VERTEXPROCESSING, "Error: CreateDevice() failed", 2},
    };
    bool created = false;
    for (const Attempt& attempt : attempts) {
        // Also drops a device left in the wrapper from earlier, since the new pointer is written
        // into the same member.
        ReleaseAndClear(wrapper->device);
        HRESULT hr = d3d->CreateDevice(static_cast<UINT>(mode->Adapter), D3DDEVTYPE_HAL, window, attempt.flags,
                                       &presentParams, &wrapper->device);
        if (SUCCEEDED(hr) && wrapper->device) {
            created = true;
            break;
        }
        wrapper->device = nullptr;
        D3D9_ReportError(hr, "IDirect3D9::CreateDevice");
        LogRecord(attempt.level, D3D9_GpuLog()) << attempt.fallback;
    }
    if (!created) return;

    HRESULT hr = wrapper->device->GetSwapChain(0, &swapChain);
    if (FAILED(hr)) {
        swapChain = nullptr;
        D3D9_ReportError(hr, "IDirect3DDevice9::GetSwapChain");
    } else {
        takeBackBufferSurface();
    }
    releaseReadBack();
    // Read after CreateDevice, which may have updated presentParams.
    updateFormat();
}

// Resets the whole device instead of making a new chain, because the device owns this chain.
// Direct3D 9 refuses a Reset while default-pool resources are alive, so their holders must have
// released them beforehand.
bool DefaultBackBuffer::recreate() {
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!device) return false;
    HRESULT hr = device->Reset(&presentParams);
    if (FAILED(hr)) {
        D3D9_ReportError(hr, "IDirect3DDevice9::Reset");
        // A device that was not reset hands out nothing usable; scene begin tries again.
        releaseDeviceObjects();
        return false;
    }
    // The chain is fetched afresh after the reset, and takeBackBufferSurface then replaces the
    // surface in the same way.
    ReleaseAndClear(swapChain);
    hr = device->GetSwapChain(0, &swapChain);
    if (FAILED(hr)) {
        swapChain = nullptr;
        D3D9_ReportError(hr, "IDirect3DDevice9::GetSwapChain");
        return false;
    }
    if (!takeBackBufferSurface()) return false;
    // The read-back objects date from before the reset, possibly with another size, so read must
    // not reuse them.
    releaseReadBack();
    updateFormat();
    recreatePending = false;
    return true;
}

// ---- render passes

RenderPass* RenderPass::current() { return g_currentPass; }

RenderPass::~RenderPass() {
    if (g_currentPass == this) {
        LogRecord(1, D3D9_GpuLog()) << "~RenderPass() called in an active Pass";
        endScene();
        // Outside a scene endScene keeps the pass current; never leave it dangling.
        if (g_currentPass == this) g_currentPass = nullptr;
    }
}

// An index past the last slot is ignored, yet it is still returned unchanged, so the return value
// does not tell whether the target was stored.
std::uint8_t RenderPass::setRenderTarget(std::uint8_t index, RenderTarget* target) {
    if (index < targets.size()) targets[index] = target;
    return index;
}

std::uint8_t RenderPass::setRenderTarget(std::uint8_t index, Kv::DriverNG::Texture* texture) {
    // The cast to RenderTarget* selects the overload above. A null texture, or one that is not of
    // this driver's type, ends up as null and empties the slot.
    return setRenderTarget(index, static_cast<RenderTarget*>(dynamic_cast<Texture*>(texture)));
}

std::uint8_t RenderPass::setRenderTarget(std::uint8_t index, Kv::DriverNG::BackBuffer* backBuffer) {
    return setRenderTarget(index, static_cast<RenderTarget*>(dynamic_cast<BackBuffer*>(backBuffer)));
}

// A buffer of another driver's type becomes null here, which means the pass has no depth buffer.
void RenderPass::setDepthBuffer(Kv::DriverNG::DepthBuffer* buffer) { depthBuffer = dynamic_cast<DepthBuffer*>(buffer); }

// The colour is converted once here, so beginPass can hand it to Clear directly.
void RenderPass::setClearColor(bool enable, Kv::Pixel8 color) {
    clearColorFlag = enable;
    clearColor = ToBgra8(color);
}

void RenderPass::setClearDepth(bool enable, float depth) {
    clearDepthFlag = enable;
    clearDepth = depth;
}

void RenderPass::setClearStencil(bool enable, std::uint32_t stencil) {
    clearStencilFlag = enable;
    clearStencil = stencil;
}

// The comparison value goes to D3DRS_ZFUNC as it is, so callers must pass a Direct3D comparison
// function.
void RenderPass::setDepthState(bool test, bool write, std::uint32_t compareFunction) {
    depthTest = test;
    depthWrite = write;
    depthFunc = compareFunction;
}

void RenderPass::setValuesA(bool flag, std::int32_t a, std::int32_t b, std::int32_t c) {
    valuesAFlag = flag;
    valuesA[0] = a;
    valuesA[1] = b;
    valuesA[2] = c;
}

void RenderPass::setValuesB(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d) {
    valuesB[0] = a;
    valuesB[1] = b;
    valuesB[2] = c;
    valuesB[3] = d;
}

// Both factors reach the device untranslated and must be Direct3D blend values.
void RenderPass::setBlendState(bool enable, std::uint32_t source, std::uint32_t destination) {
    blendEnable = enable;
    srcBlend = source;
    dstBlend = destination;
}

void RenderPass::setConstantColor(Kv::Pixel8 color) { constantColor = ToBgra8(color); }

void RenderPass::setAlphaTest(bool enable, std::uint8_t reference) {
    alphaTest = enable;
    alphaRef = reference;
}

void RenderPass::setValueC(std::uint32_t value) { valueC = value; }

void RenderPass::setSamplerValues(std::uint8_t sampler, std::uint8_t value1, std::uint8_t value2) {
    if (sampler >= 8) return;
    samplerValues1[sampler] = value1;
    samplerValues2[sampler] = value2;
}

void RenderPass::setPipeline(std::int32_t index) { pipeline = index; }

// Setting the same register again replaces its value. Registers stay in the map and are sent again
// at each beginPass.
void RenderPass::setPixelConstant(std::uint16_t reg, const std::array<float, 4>& value) { pixelConstants[reg] = value; }

void RenderPass::setVertexConstant(std::uint16_t reg, const std::array<float, 4>& value) {
    vertexConstants[reg] = value;
}

// Reads the size of target 0, so that target must be set first, and the call repeated when the
// size changes.
void RenderPass::setTransforms(const Kv::DriverNG::Matrix4& local, const Kv::DriverNG::Matrix4& cameraToClip,
                               const Kv::DriverNG::Matrix4& third) {
    const float h = static_cast<float>(getTargetHeight());
    const float w = static_cast<float>(getTargetWidth());
    // Maps clip depth from -w..w to the 0..w that Direct3D expects: z' = 0.5z + 0.5w. With w = 1,
    // -1 becomes 0 and 1 stays 1.
    const Kv::DriverNG::Matrix4 depthToUnit{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0.5f, 0}, {0, 0, 0.5f, 1}}};
    // Half a pixel left and up, so texel centres meet pixel centres; no shift without a target.
    const float dx = w > 0.0f ? -1.0f / w : 0.0f;
    // Clip space is 2 units wide, so half a pixel is 1 / size. For 800x600, dx is -0.00125 and dy
    // about 0.00167. Up is positive in clip space, hence the opposite signs.
    const float dy = h > 0.0f ? 1.0f / h : 0.0f;
    const Kv::DriverNG::Matrix4 halfPixel{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {dx, dy, 0, 1}}};
    localToCamera = local;
    // The shift comes last. It is scaled by w in the product, so after the perspective divide it
    // is the same at every depth.
    cameraToScreen = Multiply(Multiply(cameraToClip, depthToUnit), halfPixel);
    thirdMatrix = third;
}

void RenderPass::resetTransforms() {
    localToCamera = cameraToScreen = thirdMatrix = Kv::DriverNG::IdentityMatrix4();
}

// A sampler index out of range is ignored. A null or foreign texture empties the entry, and
// beginPass then skips that sampler.
void RenderPass::setTexture(std::uint8_t sampler, Kv::DriverNG::Texture* texture) {
    if (sampler < textures.size()) textures[sampler] = dynamic_cast<Texture*>(texture);
}

void RenderPass::setVertexTexture(std::uint8_t sampler, Kv::DriverNG::Texture* texture) {
    if (sampler < vertexTextures.size()) vertexTextures[sampler] = dynamic_cast<Texture*>(texture);
}

// Slot 0 alone decides the size of the pass, which also sets the viewport and the half-pixel
// shift.
std::int32_t RenderPass::getTargetWidth() const { return targets[0] ? targets[0]->getWidth() : 0; }

std::int32_t RenderPass::getTargetHeight() const { return targets[0] ? targets[0]->getHeight() : 0; }

// Applies everything the setters stored. Failures in targets, depth buffer, clear or viewport
// abort and leave the previous current pass in place, though device calls already made are not
// undone. Failures in shader constants are only reported.
bool RenderPass::beginPass() {
    if (D3D9_DriverState != 2) {
        LogRecord(3, D3D9_GpuLog()) << "beginPass called, but driver state is not rendering";
        return false;
    }
    Direct3DDevice* wrapper = Direct3DDevice_Current();
    if (!wrapper || !wrapper->device) return false;
    IDirect3DDevice9* device = wrapper->device;

    for (DWORD slot = 0; slot < 4; ++slot) {
        RenderTarget* target = targets[slot];
        IDirect3DSurface9* wanted = nullptr;
        if (target) {
            if (target->needsRecreate()) {
                // The device itself must be reset, which only scene begin does.
                if (target == static_cast<RenderTarget*>(wrapper->getBackBuffer())) return false;
                target->recreate();
            }
            // Asked for after a possible recreate, because that replaces the surface.
            wanted = target->getSurface();
        }
        // Unchanged slots cost no device call. An empty slot has a null surface, so a target left
        // over from the previous pass is unbound rather than drawn to.
        if (wanted == wrapper->renderTargets[slot]) continue;
        HRESULT hr = device->SetRenderTarget(slot, wanted);
        if (FAILED(hr)) {
            D3D9_ReportError(hr, "IDirect3DDevice9::SetRenderTarget");
            return false;
        }
        // Updated only after success, so the wrapper's record keeps matching the device.
        wrapper->renderTargets[slot] = wanted;
    }

    if (depthBuffer && !depthBuffer->bind()) return false;

    DWORD clearFlags = 0;
    if (clearColorFlag) clearFlags |= D3DCLEAR_TARGET;
    // Clear fails if depth or stencil is requested with no depth buffer attached, so these flags
    // depend on having one.
    if (clearDepthFlag && depthBuffer) clearFlags |= D3DCLEAR_ZBUFFER;
    if (clearStencilFlag && depthBuffer) clearFlags |= D3DCLEAR_STENCIL;
    if (clearFlags) {
        HRESULT hr = device->Clear(0, nullptr, clearFlags, clearColor, clearDepth, clearStencil);
        if (FAILED(hr)) {
            D3D9_ReportError(hr, "IDirect3DDevice9::Clear");
            return false;
        }
    }

    D3DVIEWPORT9 viewport{0, 0, static_cast<DWORD>(getTargetWidth()), static_cast<DWORD>(getTargetHeight()), 0.0f,
                          1.0f};
    HRESULT hr = device->SetViewport(&viewport);
    if (FAILED(hr)) {
        D3D9_ReportError(hr, "IDirect3DDevice9::SetViewport");
        return false;
    }

    // Passes with the device state flag, such as the static ones, leave these states as they are.
    // Other passes set their own and turn fog off.
    if (!deviceState) {
        wrapper->SetRenderState(D3DRS_ZENABLE, depthTest ? 1 : 0);
        wrapper->SetRenderState(D3DRS_ZWRITEENABLE, depthWrite ? 1 : 0);
        wrapper->SetRenderState(D3DRS_ZFUNC, depthFunc);
        wrapper->SetRenderState(D3DRS_FOGENABLE, 0);
        wrapper->SetRenderState(D3DRS_ALPHABLENDENABLE, blendEnable ? 1 : 0);
        wrapper->SetRenderState(D3DRS_SRCBLEND, srcBlend);
        wrapper->SetRenderState(D3DRS_DESTBLEND, dstBlend);
        wrapper->SetRenderState(D3DRS_ALPHATESTENABLE, alphaTest ? 1 : 0);
        wrapper->SetRenderState(D3DRS_ALPHAREF, alphaRef);
    }

    // Gamma conversion on texture reads applies only to device-state passes with the setting on.
    // Other passes switch it off explicitly, so it does not carry over from an earlier pass. A
    // null setting pointer counts as off.
    const DWORD srgb = deviceState && D3D9_Srgb && *D3D9_Srgb ? 1 : 0;
    wrapper->SetSamplerState(0, D3DSAMP_SRGBTEXTURE, srgb);
    wrapper->SetSamplerState(1, D3DSAMP_SRGBTEXTURE, srgb);

    const Kv::DriverNG::Matrix4 localToScreen = Multiply(localToCamera, cameraToScreen);
    // Each matrix fills four registers, one row each: 8 to 11 take local to screen, 12 to 15 local
    // to camera.
    hr = device->SetVertexShaderConstantF(8, &localToScreen.m[0][0], 4);
    if (FAILED(hr)) D3D9_ReportError(hr, "IDirect3DDevice9::SetVertexShaderConstantF");
    hr = device->SetVertexShaderConstantF(12, &localToCamera.m[0][0], 4);
    if (FAILED(hr)) D3D9_ReportError(hr, "IDirect3DDevice9::SetVertexShaderConstantF");

    // Sent after the matrices, so a stored constant for registers 8 to 15 replaces the matrix row
    // there.
    for (const auto& [reg, value] : vertexConstants) {
        hr = device->SetVertexShaderConstantF(reg, value.data(), 1);
        if (FAILED(hr)) D3D9_ReportError(hr, "IDirect3DDevice9::SetVertexShaderConstantF");
    }
    for (const auto& [reg, value] : pixelConstants) {
        hr = device->SetPixelShaderConstantF(reg, value.data(), 1);
        if (FAILED(hr)) D3D9_ReportError(hr, "IDirect3DDevice9::SetPixelShaderConstantF");
    }

    ShaderPipeline_Bind(pipeline);

    for (DWORD sampler = 0; sampler < textures.size(); ++sampler) {
        // An empty entry does not unbind anything: the sampler keeps what it had.
        if (!textures[sampler]) continue;
        textures[sampler]->bindSampler(sampler);
        // A pass of its own (the post-process) reads its inputs texel for texel, whatever
        // filter and wrapping the polygons last left on the stage.
        if (!deviceState) {
            wrapper->SetFilter(sampler, 1);
            wrapper->SetAddressMode(sampler, 0);
        }
    }
    for (DWORD sampler = 0; sampler < vertexTextures.size(); ++sampler)
        if (vertexTextures[sampler]) vertexTextures[sampler]->bindSampler(D3DVERTEXTEXTURESAMPLER0 + sampler);

    // Set last, so a pass that failed to begin never becomes current.
    g_currentPass = this;
    return true;
}

// Makes no device call: targets, states and textures stay bound for the next beginPass to change.
// It succeeds only for the current pass while the driver is rendering.
bool RenderPass::endScene() {
    if (D3D9_DriverState != 2) {
        LogRecord(3, D3D9_GpuLog()) << "endScene called, but driver state is not rendering";
        return false;
    }
    if (g_currentPass != this) {
        LogRecord(3, D3D9_GpuLog()) << "endScene called, but this render pass is not active";
        return false;
    }
    g_currentPass = nullptr;
    return true;
}

// ---- static passes

RenderPass& StaticPass(int index) { return g_staticPasses[index]; }

// Attaches the first five static passes to the current device. The pass index doubles as the
// pipeline index, so the order of the passes must match that of the pipelines.
void bindStaticPasses() {
    Direct3DDevice* wrapper = Direct3DDevice_Current();
    if (!wrapper) return;
    for (int i = 0; i < 5; ++i) {
        RenderPass& pass = g_staticPasses[i];
        pass.setRenderTarget(0, static_cast<RenderTarget*>(wrapper->getBackBuffer()));
        pass.setDepthBuffer(&wrapper->depthBuffer);
        pass.setPipeline(i);
        pass.setDeviceStateFlag(true);
        // Transforms set on an earlier device carry its size in their half-pixel shift.
        pass.resetTransforms();
    }
}

// Clears references to a target or depth buffer that is going away, so no static pass keeps a
// dangling pointer. A null argument means there is nothing of that kind to forget.
void forgetInStaticPasses(const RenderTarget* target, const DepthBuffer* buffer) {
    g_currentPass = nullptr;  // no pass stays active without its device
    for (RenderPass& pass : g_staticPasses) {
        for (std::uint8_t slot = 0; slot < 4; ++slot)
            if (target && pass.getRenderTarget(slot) == target) pass.setRenderTarget(slot, static_cast<RenderTarget*>(nullptr));
        if (buffer && pass.getDepthBuffer() == buffer) pass.setDepthBuffer(nullptr);
    }
}

}  // namespace Kv::DirectX9
