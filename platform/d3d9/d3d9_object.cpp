// Direct3DCreate9 and the Direct3D object: one adapter, the OpenGL renderer behind it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>

#include "platform/d3d9/d3d9_local.h"
#include "platform/win32/window_sdl.h"

namespace platform::d3d9::detail {
namespace {

struct AdapterFacts {
    std::string renderer;
    std::string version;
    GLint maxTextureSize = 0;
    float maxAnisotropy = 1.0f;
};

std::vector<D3DDISPLAYMODE> ListModes() {
    std::vector<D3DDISPLAYMODE> modes;
    auto add = [&modes](UINT w, UINT h, UINT hz) {
        for (const D3DDISPLAYMODE& m : modes) {
            if (m.Width == w && m.Height == h && m.RefreshRate == hz) return;
        }
        modes.push_back({w, h, hz, D3DFMT_X8R8G8B8});
    };
    if (UsingOffscreenDriver()) {
        // No monitor to ask: a fixed set of common modes.
        add(800, 600, 60);
        add(1024, 768, 60);
        add(1280, 720, 60);
        add(1280, 1024, 60);
        add(1920, 1080, 60);
    } else {
        const int count = SDL_GetNumDisplayModes(0);
        for (int i = 0; i < count; ++i) {
            SDL_DisplayMode mode{};
            if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w > 0 && mode.h > 0) {
                add(static_cast<UINT>(mode.w), static_cast<UINT>(mode.h),
                    static_cast<UINT>(mode.refresh_rate > 0 ? mode.refresh_rate : 60));
            }
        }
    }
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
        add(static_cast<UINT>(desktop.w), static_cast<UINT>(desktop.h),
            static_cast<UINT>(desktop.refresh_rate > 0 ? desktop.refresh_rate : 60));
    }
    if (modes.empty()) add(1024, 768, 60);
    std::sort(modes.begin(), modes.end(), [](const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
        return std::tie(a.Width, a.Height, a.RefreshRate) < std::tie(b.Width, b.Height, b.RefreshRate);
    });
    return modes;
}

std::mutex& AdapterLock() {
    static auto* lock = new std::mutex();
    return *lock;
}

// The probe's hidden window and its context, which the next device takes for its own:
// start-up then makes one context, not two. Guarded by AdapterLock.
GlWindow& SpareContext() {
    static auto* spare = new GlWindow();
    return *spare;
}

// The spare window's id: a window SDL has freed since (its video stopped and started
// again) is found gone by id, without touching the freed window.
Uint32& SpareWindowId() {
    static Uint32 id = 0;
    return id;
}

// The spare context, if it is still good (SDL's video may have been stopped since),
// with its window destroyed once the context is on the device's window.
struct AdoptedContext {
    SDL_GLContext context = nullptr;
    SDL_Window* window = nullptr;
    ~AdoptedContext() {
        if (window != nullptr) SDL_DestroyWindow(window);
    }
};

void TakeSpareContext(AdoptedContext& out) {
    const std::lock_guard<std::mutex> hold(AdapterLock());
    GlWindow& spare = SpareContext();
    if (spare.window == nullptr) return;
    const bool alive = SDL_WasInit(SDL_INIT_VIDEO) != 0 && SDL_GetWindowFromID(SpareWindowId()) == spare.window;
    if (alive) {
        out.context = spare.context;
        out.window = spare.window;
    }
    spare = GlWindow{};
}

class Direct3D final : public RefCounted<IDirect3D9> {
public:
    Direct3D(AdapterFacts facts, std::vector<D3DDISPLAYMODE> modes) : facts_(std::move(facts)), modes_(std::move(modes)) {}

    UINT GetAdapterCount() override { return 1; }

    HRESULT GetAdapterIdentifier(UINT adapter, DWORD, D3DADAPTER_IDENTIFIER9* id) override {
        if (adapter != 0 || id == nullptr) return D3DERR_INVALIDCALL;
        *id = D3DADAPTER_IDENTIFIER9{};
        std::snprintf(id->Driver, sizeof id->Driver, "OpenGL %s", facts_.version.c_str());
        std::snprintf(id->Description, sizeof id->Description, "%s", facts_.renderer.c_str());
        std::snprintf(id->DeviceName, sizeof id->DeviceName, "\\\\.\\DISPLAY1");
        return D3D_OK;
    }

    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override {
        if (adapter != 0 || format != D3DFMT_X8R8G8B8) return 0;
        return static_cast<UINT>(modes_.size());
    }

    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* out) override {
        if (adapter != 0 || out == nullptr) return D3DERR_INVALIDCALL;
        if (format != D3DFMT_X8R8G8B8 || mode >= modes_.size()) return D3DERR_INVALIDCALL;
        *out = modes_[mode];
        return D3D_OK;
    }

    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override {
        if (adapter != 0 || caps == nullptr || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
        FillCaps(caps);
        return D3D_OK;
    }

    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD, D3DPRESENT_PARAMETERS* params,
                         IDirect3DDevice9** device) override {
        if (device == nullptr) return D3DERR_INVALIDCALL;
        *device = nullptr;
        if (adapter != 0 || type != D3DDEVTYPE_HAL || params == nullptr) return D3DERR_INVALIDCALL;
        if (params->BackBufferFormat == D3DFMT_UNKNOWN) params->BackBufferFormat = D3DFMT_X8R8G8B8;
        if (params->BackBufferFormat != D3DFMT_X8R8G8B8 && params->BackBufferFormat != D3DFMT_A8R8G8B8) {
            return D3DERR_INVALIDCALL;
        }
        // The device renders into the window layer's window behind the HWND; a null or
        // unknown handle gets a hidden window of the device's own.
        const HWND target = params->hDeviceWindow != nullptr ? params->hDeviceWindow : focusWindow;
        SDL_Window* layer = target != nullptr ? platform::win32::SdlWindowOf(target) : nullptr;
        // A device with no size takes the window's client size (640 x 480 without one).
        int clientW = 0, clientH = 0;
        if (layer != nullptr) SDL_GetWindowSize(layer, &clientW, &clientH);
        if (params->BackBufferWidth == 0) params->BackBufferWidth = clientW > 0 ? static_cast<UINT>(clientW) : 640;
        if (params->BackBufferHeight == 0) params->BackBufferHeight = clientH > 0 ? static_cast<UINT>(clientH) : 480;
        if (params->BackBufferWidth > static_cast<UINT>(facts_.maxTextureSize) ||
            params->BackBufferHeight > static_cast<UINT>(facts_.maxTextureSize)) {
            return D3DERR_INVALIDCALL;
        }
        GlWindow window;
        AdoptedContext spare;
        TakeSpareContext(spare);
        const bool madeContext =
            layer != nullptr ? CreateGlContextOn(target, layer, window, spare.context)
                             : CreateGlWindow(static_cast<int>(params->BackBufferWidth),
                                              static_cast<int>(params->BackBufferHeight), false, window, spare.context);
        if (!madeContext) {
            DestroyGlWindow(window);
            return D3DERR_NOTAVAILABLE;
        }
        auto* made = new Device(this, params->hDeviceWindow != nullptr ? params->hDeviceWindow : focusWindow, window,
                                *params, facts_.maxAnisotropy, static_cast<DWORD>(facts_.maxTextureSize));
        if (!made->Init()) {
            made->Release();
            return D3DERR_NOTAVAILABLE;
        }
        *device = made;
        return D3D_OK;
    }

    void FillCaps(D3DCAPS9* caps) const {
        *caps = D3DCAPS9{};
        caps->DeviceType = D3DDEVTYPE_HAL;
        caps->AdapterOrdinal = 0;
        caps->MaxTextureWidth = static_cast<DWORD>(facts_.maxTextureSize);
        caps->MaxTextureHeight = static_cast<DWORD>(facts_.maxTextureSize);
        caps->MaxAnisotropy = static_cast<DWORD>(facts_.maxAnisotropy);
        caps->VertexShaderVersion = D3DVS_VERSION(3, 0);
        caps->PixelShaderVersion = D3DPS_VERSION(3, 0);
        caps->MaxVertexShaderConst = Device::kVertexConstants;
    }

private:
    ~Direct3D() override = default;
    AdapterFacts facts_;
    std::vector<D3DDISPLAYMODE> modes_;
};

// Reads what the adapter can do from a context of its own, which is kept for the first
// device; false when none can be had.
bool Probe(AdapterFacts& facts) {
    GlWindow window;
    if (!CreateGlWindow(64, 64, false, window)) {
        DestroyGlWindow(window);
        return false;
    }
    const char* renderer = reinterpret_cast<const char*>(gl.GetString(GL_RENDERER));
    const char* version = reinterpret_cast<const char*>(gl.GetString(GL_VERSION));
    facts.renderer = renderer != nullptr ? renderer : "OpenGL renderer";
    facts.version = version != nullptr ? version : "";
    gl.GetIntegerv(GL_MAX_TEXTURE_SIZE, &facts.maxTextureSize);
    gl.GetError();
    GLfloat anisotropy = 1.0f;
    gl.GetFloatv(GL_MAX_TEXTURE_MAX_ANISOTROPY, &anisotropy);
    if (gl.GetError() != GL_NO_ERROR || anisotropy < 1.0f) anisotropy = 1.0f;
    facts.maxAnisotropy = std::min(anisotropy, 16.0f);
    if (facts.maxTextureSize < 1024) {
        DestroyGlWindow(window);
        return false;
    }
    // Current on no thread, so that a device on any thread can take it.
    SDL_GL_MakeCurrent(window.window, nullptr);
    GlWindow& spare = SpareContext();
    if (spare.window != nullptr && SDL_GetWindowFromID(SpareWindowId()) == spare.window) DestroyGlWindow(spare);
    spare = window;
    SpareWindowId() = SDL_GetWindowID(window.window);
    return true;
}

// The adapter does not change while the process runs: the first object reads it from a
// context of its own, every later one (on any thread) takes what that one read. A failed
// probe is tried again by the next object. The modes are asked for each object, as SDL
// sees the displays now; the lock keeps SDL's video to one thread at a time here.
bool AdapterDetails(AdapterFacts& facts, std::vector<D3DDISPLAYMODE>& modes) {
    static auto* known = new std::optional<AdapterFacts>();
    const std::lock_guard<std::mutex> hold(AdapterLock());
    if (!known->has_value()) {
        AdapterFacts probed;
        if (!Probe(probed)) return false;
        *known = std::move(probed);
    } else if (!StartSdlVideo()) {
        return false;
    }
    facts = **known;
    modes = ListModes();
    return true;
}

std::function<IDirect3D9*(UINT)>& CreateOverride() {
    static auto* slot = new std::function<IDirect3D9*(UINT)>();
    return *slot;
}

}  // namespace
}  // namespace platform::d3d9::detail

IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
    using namespace platform::d3d9::detail;
    if (CreateOverride()) return CreateOverride()(sdkVersion);
    if (sdkVersion != D3D_SDK_VERSION) return nullptr;
    AdapterFacts facts;
    std::vector<D3DDISPLAYMODE> modes;
    if (!AdapterDetails(facts, modes)) return nullptr;
    return new Direct3D(std::move(facts), std::move(modes));
}

namespace platform::d3d9::testing {

void OverrideDirect3DCreate9(std::function<IDirect3D9*(UINT sdkVersion)> create) {
    detail::CreateOverride() = std::move(create);
}

}  // namespace platform::d3d9::testing
