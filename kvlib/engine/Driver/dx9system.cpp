/*
 * Wraps Direct3D 9 textures and depth buffers in objects that outlive the device objects inside
 * them. Each wrapper enters a shared registry when constructed, releaseAll makes every registered
 * one drop what a device reset would lose, and the next getSurface, write or bind makes it again.
 * The device is looked up at each use and not stored, so a missing one shows as a null, false or
 * -1 result. Reading pixels back takes at least two calls to ReadRenderTarget, with the state
 * between them kept in the caller's two pointers.
 */
#include "engine/Driver/dx9system.h"

#include <algorithm>
#include <vector>

#include "engine/Driver/d3d9driver.h"
#include "engine/Driver/d3d9polys.h"
#include "engine/Driver/direct3ddevice.h"
#include "engine/Driver/dx9passes.h"
#include "engine/Driver/dx9renderqueue.h"
#include "host/logrecord.h"

namespace Kv::DirectX9 {

namespace {

// Constant-initialised, so static objects may register before any dynamic initialiser
// runs; made by the first registration and dropped with the last.
std::vector<GpuResource*>* g_registry = nullptr;

// Mirrors what bind last set on the device and owns nothing. releaseDeviceObjects, which the
// destructor also runs, clears it, so it does not outlive its object.
DepthBuffer* g_currentDepthBuffer = nullptr;

IDirect3DDevice9* CurrentD3DDevice() {
    Direct3DDevice* wrapper = Direct3DDevice_Current();
    return wrapper ? wrapper->device : nullptr;
}

template <class T>
void ReleaseAndClear(T*& object) {
    T* held = object;
    object = nullptr;
    if (held) held->Release();
}

D3DFORMAT D3DFormatOf(Kv::PixelFormat format) {
    const PixelFormatInfo* info = GetPixelFormatInfo(format);
    return static_cast<D3DFORMAT>(info ? info->d3dFormat : 0);
}

}  // namespace

// ---- registry

GpuResource::GpuResource() {
    if (!g_registry) g_registry = new std::vector<GpuResource*>();
    g_registry->push_back(this);
}

// The derived destructor has already finished here, so a virtual call would no longer reach it.
// Derived classes must release their Direct3D objects in their own destructors.
GpuResource::~GpuResource() {
    if (!g_registry) return;
    std::erase(*g_registry, this);
    if (g_registry->empty()) {
        delete g_registry;
        g_registry = nullptr;
    }
}

void GpuResource::releaseAll() {
    if (!g_registry) return;
    // By index: a release may not add or remove entries, but stay safe if one does.
    for (std::size_t i = 0; g_registry && i < g_registry->size(); ++i) (*g_registry)[i]->releaseDeviceObjects();
}

std::size_t GpuResource::registeredCount() { return g_registry ? g_registry->size() : 0; }

bool GpuResource::isRegistered(const GpuResource* resource) {
    return g_registry && std::find(g_registry->begin(), g_registry->end(), resource) != g_registry->end();
}

// ---- read-back

std::int32_t ReadRenderTarget(IDirect3DSurface9* source, std::int32_t width, std::int32_t height,
                              Kv::PixelFormat format, Kv::Bitmap* bitmap, IDirect3DSurface9*& readSurface,
                              IDirect3DQuery9*& readQuery) {
    if (!bitmap) {
        LogRecord(3, D3D9_GpuLog()) << "BackBuffer read called without target bitmap";
        return -1;
    }
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!device) return -1;
    const D3DFORMAT d3dFormat = D3DFormatOf(format);

    // A null readSurface means that no read is pending, so this call starts one. Only this branch
    // uses source.
    if (!readSurface) {
        if (!source) return -1;
        HRESULT hr = device->CreateOffscreenPlainSurface(static_cast<UINT>(width), static_cast<UINT>(height), d3dFormat,
                                                         D3DPOOL_SYSTEMMEM, &readSurface, nullptr);
        if (FAILED(hr)) {
            readSurface = nullptr;
            D3D9_ReportError(hr, "IDirect3DDevice9::CreateOffscreenPlainSurface");
            return -1;
        }
        hr = device->GetRenderTargetData(source, readSurface);
        if (FAILED(hr)) {
            D3D9_ReportError(hr, "IDirect3DDevice9::GetRenderTargetData");
            ReleaseAndClear(readSurface);
            return -1;
        }
        // A finished read releases only its surface, so its query may still be here and would leak
        // when CreateQuery overwrites the pointer.
        ReleaseAndClear(readQuery);
        hr = device->CreateQuery(D3DQUERYTYPE_EVENT, &readQuery);
        if (FAILED(hr)) {
            readQuery = nullptr;
            D3D9_ReportError(hr, "IDirect3DDevice9::CreateQuery");
            ReleaseAndClear(readSurface);
            return -1;
        }
        // Issued after the copy, so the event is signalled only when the GPU has got past that
        // copy.
        readQuery->Issue(D3DISSUE_END);
        return 1;
    }

    // S_FALSE means the GPU has not reached the event yet. Any other answer, errors included, goes
    // on to the lock, where a failure ends the read.
    if (readQuery && readQuery->GetData(nullptr, 0, 0) == S_FALSE) return 1;

    D3DLOCKED_RECT locked{};
    HRESULT hr = readSurface->LockRect(&locked, nullptr, D3DLOCK_READONLY);
    if (FAILED(hr)) {
        D3D9_ReportError(hr, "IDirect3DSurface9::LockRect");
        ReleaseAndClear(readSurface);
        return -1;
    }
    {
        // The view borrows the locked memory and takes its Pitch, since rows may be padded. The
        // inner scope ends the view before UnlockRect makes that memory invalid.
        Kv::Bitmap view(static_cast<std::uint8_t*>(locked.pBits), locked.Pitch, height, format);
        bitmap->copy(0, 0, view, 0, 0, width, height);
    }
    readSurface->UnlockRect();
    ReleaseAndClear(readSurface);
    return 0;
}

// ---- texture

Texture::Texture(std::int32_t width, std::int32_t height, Kv::PixelFormat format, bool renderTarget)
    : width(width), height(height), format(format), renderTarget(renderTarget) {}

// Releases everything directly, because releaseDeviceObjects would keep a managed texture.
Texture::~Texture() {
    ReleaseAndClear(readQuery);
    ReleaseAndClear(readSurface);
    ReleaseAndClear(surface);
    ReleaseAndClear(texture);
}

Kv::PixelFormat Texture::getFormat(Kv::PixelFormat* out) const {
    if (out) *out = format;
    return format;
}

void Texture::releaseReadBack() {
    ReleaseAndClear(readSurface);
    ReleaseAndClear(readQuery);
}

void Texture::releaseDeviceObjects() {
    // Managed textures survive a reset; their level surface is taken again on demand.
    if (renderTarget) ReleaseAndClear(texture);
    // A level surface keeps its texture alive, so a render target is freed only when this
    // reference goes as well.
    ReleaseAndClear(surface);
    releaseReadBack();
}

bool Texture::ensureTexture() {
    ReleaseAndClear(surface);
    ReleaseAndClear(texture);
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!device) return false;
    HRESULT hr = device->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), 1,
                                       renderTarget ? D3DUSAGE_RENDERTARGET : 0, D3DFormatOf(format),
                                       renderTarget ? D3DPOOL_DEFAULT : D3DPOOL_MANAGED, &texture, nullptr);
    if (FAILED(hr)) {
        texture = nullptr;
        D3D9_ReportError(hr, "IDirect3DDevice9::CreateTexture");
        return false;
    }
    return true;
}

// The returned pointer carries no reference for the caller and stops being valid when
// releaseDeviceObjects, ensureTexture or the destructor runs.
IDirect3DSurface9* Texture::getSurface() {
    if (!texture && !ensureTexture()) return nullptr;
    if (!surface) {
        HRESULT hr = texture->GetSurfaceLevel(0, &surface);
        if (FAILED(hr)) {
            surface = nullptr;
            D3D9_ReportError(hr, "IDirect3DTexture9::GetSurfaceLevel");
            return nullptr;
        }
    }
    return surface;
}

bool Texture::write(std::int32_t dstX, std::int32_t dstY, const Kv::Bitmap* bitmap, std::int32_t srcX,
                    std::int32_t srcY, std::int32_t copyWidth, std::int32_t copyHeight) {
    if (!bitmap) return false;
    if (!texture && !ensureTexture()) return false;
    // Right and bottom are exclusive: dstX 8 with copyWidth 4 locks columns 8 to 11. pBits then
    // points at the rectangle's own corner, which is why the copy below writes to 0, 0.
    RECT rect{dstX, dstY, dstX + copyWidth, dstY + copyHeight};
    D3DLOCKED_RECT locked{};
    HRESULT hr = texture->LockRect(0, &locked, &rect, 0);
    if (FAILED(hr)) {
        D3D9_ReportError(hr, "IDirect3DTexture9::LockRect");
        return false;
    }
    bool ok;
    {
        Kv::Bitmap view(static_cast<std::uint8_t*>(locked.pBits), locked.Pitch, copyHeight, format);
        ok = view.copy(0, 0, *bitmap, srcX, srcY, copyWidth, copyHeight);
    }
    hr = texture->UnlockRect(0);
    if (FAILED(hr)) {
        D3D9_ReportError(hr, "IDirect3DTexture9::UnlockRect");
        ok = false;
    }
    return ok;
}

std::int32_t Texture::read(Kv::Bitmap* bitmap) {
    IDirect3DSurface9* source = nullptr;
    // The source is fetched only to start a read; polling passes null, which ReadRenderTarget does
    // not look at then. A missing bitmap is passed on so that the error is logged there.
    if (bitmap && !readSurface) {
        source = getSurface();
        if (!source) return -1;
    }
    return ReadRenderTarget(source, width, height, format, bitmap, readSurface, readQuery);
}

bool Texture::bindSampler(DWORD sampler) {
    Direct3DDevice* wrapper = Direct3DDevice_Current();
    if (!texture || !wrapper) return false;
    return SUCCEEDED(wrapper->SetTexture(sampler, texture));
}

// ---- depth buffer

DepthBuffer::DepthBuffer(std::int32_t width, std::int32_t height) {
    releaseDeviceObjects();
    this->width = width;
    this->height = height;
}

DepthBuffer::~DepthBuffer() { releaseDeviceObjects(); }

DepthBuffer* DepthBuffer::current() { return g_currentDepthBuffer; }

// Only the numbers change. A surface already made keeps its old size until releaseDeviceObjects
// drops it and bind makes another.
void DepthBuffer::setSize(std::int32_t newWidth, std::int32_t newHeight) {
    width = newWidth;
    height = newHeight;
}

void DepthBuffer::releaseDeviceObjects() {
    // The device holds its own reference to the bound surface, so it must be unset first or the
    // release below would not free it. The global is cleared even when no device is left.
    if (g_currentDepthBuffer == this) {
        g_currentDepthBuffer = nullptr;
        if (IDirect3DDevice9* device = CurrentD3DDevice()) {
            HRESULT hr = device->SetDepthStencilSurface(nullptr);
            if (FAILED(hr)) D3D9_ReportError(hr, "IDirect3DDevice9::SetDepthStencilSurface");
        }
    }
    ReleaseAndClear(surface);
}

bool DepthBuffer::bind() {
    // This shortcut holds only while every depth-stencil change on the device goes through this
    // class; one made elsewhere would leave the global stale.
    if (g_currentDepthBuffer == this) return true;
    IDirect3DDevice9* device = CurrentD3DDevice();
    if (!device) return false;
    if (!surface) {
        // D24X8 has 24 depth bits and no stencil. The TRUE asks for discard, so depth contents
        // must not be relied on after another depth surface has been set.
        HRESULT hr = device->CreateDepthStencilSurface(static_cast<UINT>(width), static_cast<UINT>(height),
                                                       D3DFMT_D24X8, D3DMULTISAMPLE_NONE, 0, TRUE, &surface, nullptr);
        if (FAILED(hr)) {
            surface = nullptr;
            D3D9_ReportError(hr, "IDirect3DDevice9::CreateDepthStencilSurface");
            return false;
        }
    }
    HRESULT hr = device->SetDepthStencilSurface(surface);
    if (FAILED(hr)) {
        D3D9_ReportError(hr, "IDirect3DDevice9::SetDepthStencilSurface");
        return false;
    }
    // Recorded only after success, so a failed bind is tried again by the next call.
    g_currentDepthBuffer = this;
    return true;
}

// ---- system

std::int32_t System::getState() const { return D3D9_DriverState; }

void System::setState(std::int32_t value) { D3D9_DriverState = value; }

Kv::DriverNG::RenderPass* System::getRenderPass(std::int32_t index) {
    if (index < 0 || index >= StaticPassCount) return nullptr;
    return &StaticPass(index);
}

Kv::DriverNG::BackBuffer* System::getDefaultBackBuffer() {
    Direct3DDevice* wrapper = Direct3DDevice_Current();
    return wrapper ? wrapper->getBackBuffer() : nullptr;
}

void System::flushPolyCache() { ScreenPolyCache_Flush(); }

void System::createRenderPass(Kv::DriverNG::RenderPass** out) {
    if (out) *out = new RenderPass();
}

Kv::DriverNG::Texture* System::createTexture(std::int32_t width, std::int32_t height, Kv::PixelFormat format,
                                             bool renderTarget) {
    // No Direct3D call is made here, so this works without a device and creation errors appear at
    // first use. The caller owns the object.
    return new Texture(width, height, format, renderTarget);
}

Kv::DriverNG::DepthBuffer* System::createDepthBuffer(std::int32_t width, std::int32_t height) {
    return new DepthBuffer(width, height);
}

Kv::DriverNG::RenderQueue* System::createRenderQueue() { return new RenderQueue(); }

System& GetSystem() {
    static System system;
    return system;
}

}  // namespace Kv::DirectX9
