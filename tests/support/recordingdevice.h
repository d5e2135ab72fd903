// A Direct3D 9 stand-in for driver tests: an IDirect3D9 with adapters the test describes,
// whose devices keep every resource as plain memory and record every call, in order,
// with its main arguments. Objects appear in the record as their creation number
// (1, 2, ...; 0 = null). Any method can be told to fail, and the device can be lost.
//
// Call names: device methods by their own name ("SetRenderState", "Present"), the
// IDirect3D9 methods with "D3D." before them ("D3D.CreateDevice"), and methods of the
// other objects with the object kind before them ("Texture.LockRect", "Surface.LockRect",
// "CubeTexture.UnlockRect", "VertexBuffer.Lock", "SwapChain.GetBackBuffer",
// "Query.GetData", ...). AddRef and Release are not recorded. Direct3DCreate9, when
// answered by ScopedRecordingD3D, is recorded as "Direct3DCreate9".
//
// Like Direct3D, every resource holds a reference to its device while it lives, and the
// device holds one to its IDirect3D9. Binding an object (SetTexture, SetRenderTarget, ...)
// takes no reference; the device only remembers the creation number.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace testsupport {

// One recorded call. Args: the arguments in order, integers, enums and flags as passed,
// objects as creation numbers (0 = null), floats passed by value as their bit patterns;
// float arrays (shader constants) go to Floats. Methods of resources put the object's own
// number first. A rectangle or box is (given 0/1, then its fields); presentation
// parameters are (width, height, format, windowed, interval) after the call filled them in.
// Out-pointers, ramps, element lists and code are not in Args (code: its program id).
struct D3DCall {
    std::string Name;
    std::vector<std::int64_t> Args;
    std::vector<float> Floats;
    HRESULT Result = D3D_OK;
    std::uint64_t Created = 0;  // creation number of the object a Create/Get call handed out
};

enum class D3DObjectKind {
    Direct3D,
    Device,
    SwapChain,  // additional swap chains; the implicit one is counted only while referenced
    Surface,    // stand-alone surfaces and referenced back buffers; texture levels belong to their texture
    Texture,
    CubeTexture,
    VolumeTexture,
    VertexBuffer,
    IndexBuffer,
    VertexDeclaration,
    VertexShader,
    PixelShader,
    Query,
};

const char* D3DObjectKindName(D3DObjectKind kind);

// One adapter of the fake IDirect3D9.
struct FakeAdapter {
    std::string Driver = "fakedrv.so";
    std::string Description = "Recording Test Adapter";
    std::string DeviceName = "\\\\.\\DISPLAY1";
    DWORD VendorId = 0x1234;
    DWORD DeviceId = 0x5678;
    D3DCAPS9 Caps{};                      // DeviceType and AdapterOrdinal are filled in on query
    std::vector<D3DDISPLAYMODE> Modes;    // any formats; mode queries filter by format
};

// Caps good enough for the driver: 4096 textures, anisotropy 16, shader model 3.0,
// 256 vertex constants; modes 800x600, 1024x768, 1280x720 and 1920x1080 at 60 Hz, X8R8G8B8.
FakeAdapter DefaultFakeAdapter();

// The creation number of an object of the fake (0 for null or a foreign object).
std::uint64_t FakeObjectId(const IDirect3DUnknown9* object);

class RecordingDevice;
class FakeObject;

// What the IDirect3D9, its devices and their resources share: the call record, the
// failure rules and the live-object bookkeeping. It outlives every object of the fake.
class FakeD3DState {
public:
    // --- the record
    const std::vector<D3DCall>& Calls() const { return calls_; }
    std::size_t CountOf(const std::string& name) const;
    const D3DCall* Last(const std::string& name) const;  // null when never called
    std::vector<D3DCall> CallsNamed(const std::string& name) const;
    std::vector<std::string> CallNames() const;  // the names in order, for order checks
    void ClearCalls() { calls_.clear(); }

    // --- failure rules, counted from the moment a rule is set (1 = the next call).
    // Each call that a rule fails is still recorded, with the failing result.
    void FailOnce(const std::string& name, HRESULT result, std::uint64_t nth = 1);
    void FailFrom(const std::string& name, std::uint64_t nth, HRESULT result);
    void FailAlways(const std::string& name, HRESULT result) { FailFrom(name, 1, result); }
    void ClearFailure(const std::string& name);
    void ClearFailures() { rules_.clear(); }

    // --- live objects (leak checks). Pool counts cover surfaces, textures and buffers.
    int LiveCount(D3DObjectKind kind) const;
    int LiveCount(D3DObjectKind kind, D3DPOOL pool) const;
    int LiveInPool(D3DPOOL pool) const;  // all kinds that have a pool
    int LiveTotal() const;               // every kind but Direct3D and Device
    // Release calls on objects whose count was already zero (a fault of the caller).
    int OverReleases() const { return overReleases_; }
    void NoteOverRelease() { ++overReleases_; }
    std::uint64_t CreatedCount() const { return nextId_ - 1; }

    // The device made last, while it lives.
    RecordingDevice* Device() const { return device_; }

    // The living object with this creation number (null when gone or never made).
    FakeObject* Find(std::uint64_t id) const;
    template <class T>
    T* FindAs(std::uint64_t id) const;

    // --- used by the fake's objects
    std::uint64_t NextId() { return nextId_++; }
    // Applies the failure rules to a call of this name: D3D_OK when none fails it.
    HRESULT Injected(const std::string& name);
    D3DCall& Record(std::string name, std::vector<std::int64_t> args, HRESULT result);
    void Track(D3DObjectKind kind, bool hasPool, D3DPOOL pool, int delta);
    void SetDevice(RecordingDevice* device) { device_ = device; }
    void Register(std::uint64_t id, FakeObject* object);
    void Unregister(std::uint64_t id);

private:
    struct Rule {
        HRESULT Result;
        std::uint64_t First;
        std::uint64_t LastCall;  // inclusive; UINT64_MAX for no end
        std::uint64_t Seen = 0;
    };
    std::vector<D3DCall> calls_;
    std::map<std::string, Rule> rules_;
    std::map<std::pair<int, int>, int> live_;  // (kind, pool or -1) -> count
    std::map<std::uint64_t, FakeObject*> objects_;
    std::uint64_t nextId_ = 1;
    RecordingDevice* device_ = nullptr;
    int overReleases_ = 0;
};

// Base of every object of the fake: a COM reference count (the creator holds the first
// reference; Release at 0 deletes) and a creation number.
class FakeObject {
public:
    FakeObject(std::shared_ptr<FakeD3DState> state, D3DObjectKind kind, bool hasPool = false,
               D3DPOOL pool = D3DPOOL_DEFAULT);
    virtual ~FakeObject();
    FakeObject(const FakeObject&) = delete;
    FakeObject& operator=(const FakeObject&) = delete;

    std::uint64_t Id() const { return id_; }
    ULONG RefCount() const { return refs_; }
    D3DObjectKind Kind() const { return kind_; }
    FakeD3DState& State() const { return *state_; }
    const std::shared_ptr<FakeD3DState>& SharedState() const { return state_; }

    bool HasPool() const { return hasPool_; }
    D3DPOOL Pool() const { return pool_; }
    bool Counted() const { return counted_; }

protected:
    ULONG AddRefObject();
    ULONG ReleaseObject();
    // Called when the count reaches zero; deletes by default.
    virtual void LastReleased();
    // Called when an unreferenced (implicit) object gets its first reference.
    virtual void FirstReferenced() {}
    // Implicit objects and texture levels start unreferenced and are not counted live.
    void StartUnreferenced();
    void SetCounted(bool counted);

private:
    std::shared_ptr<FakeD3DState> state_;
    D3DObjectKind kind_;
    bool hasPool_;
    D3DPOOL pool_;
    std::uint64_t id_;
    ULONG refs_ = 1;
    bool counted_ = true;
};

template <class T>
T* FakeD3DState::FindAs(std::uint64_t id) const {
    return dynamic_cast<T*>(Find(id));
}

class RecordingD3D final : public IDirect3D9, public FakeObject {
public:
    // The caller holds the first reference.
    static RecordingD3D* Create(std::vector<FakeAdapter> adapters = {DefaultFakeAdapter()});

    std::vector<FakeAdapter>& Adapters() { return adapters_; }
    // The back-buffer format CreateDevice and Reset choose for D3DFMT_UNKNOWN.
    void SetDefaultBackBufferFormat(D3DFORMAT format) { defaultFormat_ = format; }
    D3DFORMAT DefaultBackBufferFormat() const { return defaultFormat_; }

    ULONG AddRef() override { return AddRefObject(); }
    ULONG Release() override { return ReleaseObject(); }
    UINT GetAdapterCount() override;
    HRESULT GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) override;
    UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
    HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) override;
    HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                         D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) override;

private:
    explicit RecordingD3D(std::vector<FakeAdapter> adapters);
    ~RecordingD3D() override = default;
    std::vector<FakeAdapter> adapters_;
    D3DFORMAT defaultFormat_ = D3DFMT_X8R8G8B8;
};

class FakeSurface;
class FakeSwapChain;

class RecordingDevice final : public IDirect3DDevice9, public FakeObject {
public:
    RecordingDevice(RecordingD3D* d3d, UINT adapter, DWORD behaviorFlags, const D3DPRESENT_PARAMETERS& params);

    // --- device state the test controls
    // What TestCooperativeLevel answers: D3D_OK, D3DERR_DEVICELOST or D3DERR_DEVICENOTRESET.
    // Present answers D3DERR_DEVICELOST and Reset refuses while it is not D3D_OK.
    void SetCooperativeLevel(HRESULT level) { level_ = level; }
    HRESULT CooperativeLevel() const { return level_; }
    void MakeLost() { level_ = D3DERR_DEVICELOST; }
    void MakeResettable() { if (level_ == D3DERR_DEVICELOST) level_ = D3DERR_DEVICENOTRESET; }
    // Event queries answer S_FALSE this many times after each Issue before S_OK.
    void SetQueryPendingPolls(int polls) { queryPolls_ = polls; }
    int QueryPendingPolls() const { return queryPolls_; }

    // --- what the device holds now (creation numbers, 0 = none)
    const D3DPRESENT_PARAMETERS& PresentParameters() const { return params_; }
    UINT Adapter() const { return adapter_; }
    DWORD BehaviorFlags() const { return behavior_; }
    bool InScene() const { return inScene_; }
    int PresentCount() const { return presents_; }
    int ResetCount() const { return resets_; }  // successful ones
    std::uint64_t RenderTarget(DWORD index) const { return index < targets_.size() ? targets_[index] : 0; }
    std::uint64_t DepthStencil() const { return depth_; }
    std::uint64_t BoundTexture(DWORD sampler) const;
    std::uint64_t StreamSource(UINT stream) const { return stream < streams_.size() ? streams_[stream] : 0; }
    UINT StreamStride(UINT stream) const { return stream < strides_.size() ? strides_[stream] : 0; }
    UINT StreamOffset(UINT stream) const { return stream < offsets_.size() ? offsets_[stream] : 0; }
    std::uint64_t Indices() const { return indices_; }
    std::uint64_t VertexDeclaration() const { return declaration_; }
    std::uint64_t VertexShader() const { return vertexShader_; }
    std::uint64_t PixelShader() const { return pixelShader_; }
    const D3DVIEWPORT9& Viewport() const { return viewport_; }
    // The value last set, or `otherwise` when never set.
    DWORD RenderState(D3DRENDERSTATETYPE state, DWORD otherwise = 0) const;
    DWORD SamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD otherwise = 0) const;
    // Vertex/pixel shader constant registers as last set (zero when never set).
    const std::vector<float>& VertexConstants() const { return vsConstants_; }  // 256 * 4
    const std::vector<float>& PixelConstants() const { return psConstants_; }   // 32 * 4
    const D3DGAMMARAMP* GammaRamp() const { return hasGamma_ ? &gamma_ : nullptr; }
    // The back buffer of the implicit swap chain, and the automatic depth buffer (null
    // without EnableAutoDepthStencil). Their creation numbers stay the same across Reset.
    FakeSurface& BackBuffer() const;
    FakeSurface* AutoDepthStencil() const { return autoDepth_; }
    // The back buffer's bytes at the last Present (what GetFrontBufferData copies).
    const std::vector<std::uint8_t>& FrontBuffer() const { return frontBuffer_; }
    const D3DCAPS9& Caps() const { return caps_; }

    // --- IDirect3DDevice9
    ULONG AddRef() override { return AddRefObject(); }
    ULONG Release() override { return ReleaseObject(); }
    HRESULT TestCooperativeLevel() override;
    HRESULT EvictManagedResources() override;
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

    // The fake's resources hold the device through these.
    void Hold() { AddRefObject(); }
    void Unhold() { ReleaseObject(); }
    RecordingD3D& D3D() const { return *d3d_; }

private:
    ~RecordingDevice() override;
    void ResetBindings();

    RecordingD3D* d3d_;
    UINT adapter_;
    DWORD behavior_;
    D3DPRESENT_PARAMETERS params_{};
    HRESULT level_ = D3D_OK;
    int queryPolls_ = 0;
    bool inScene_ = false;
    int presents_ = 0;
    int resets_ = 0;
    FakeSwapChain* implicitChain_ = nullptr;  // owned; lives as long as the device
    FakeSurface* autoDepth_ = nullptr;        // owned
    D3DCAPS9 caps_{};
    std::array<std::uint64_t, 4> targets_{};
    std::uint64_t depth_ = 0;
    std::map<DWORD, std::uint64_t> textures_;
    std::array<std::uint64_t, 4> streams_{};
    std::array<UINT, 4> strides_{};
    std::array<UINT, 4> offsets_{};
    std::uint64_t indices_ = 0;
    std::uint64_t declaration_ = 0;
    std::uint64_t vertexShader_ = 0;
    std::uint64_t pixelShader_ = 0;
    D3DVIEWPORT9 viewport_{};
    std::map<DWORD, DWORD> renderStates_;
    std::map<std::pair<DWORD, DWORD>, DWORD> samplerStates_;
    std::vector<float> vsConstants_ = std::vector<float>(256 * 4, 0.0f);
    std::vector<float> psConstants_ = std::vector<float>(32 * 4, 0.0f);
    D3DGAMMARAMP gamma_{};
    bool hasGamma_ = false;
    std::vector<std::uint8_t> frontBuffer_;  // back buffer bytes at the last Present
};

// A surface: stand-alone (offscreen, depth-stencil), a back buffer, or a texture level
// whose memory and references are its texture's.
class FakeSurface final : public IDirect3DSurface9, public FakeObject {
public:
    // A stand-alone surface (the caller holds the first reference; it holds the device).
    FakeSurface(RecordingDevice* device, UINT width, UINT height, D3DFORMAT format, DWORD usage, D3DPOOL pool);
    // A texture level: its references are the container's, it is not counted on its own.
    FakeSurface(IDirect3DUnknown9* container, const std::shared_ptr<FakeD3DState>& state, UINT width, UINT height,
                D3DFORMAT format, DWORD usage, D3DPOOL pool, std::vector<std::uint8_t>* memory);
    // An implicit surface of the device (back buffer, automatic depth buffer): counted
    // and holding the device only while referenced.
    static FakeSurface* MakeImplicit(RecordingDevice* device, UINT width, UINT height, D3DFORMAT format,
                                     DWORD usage);

    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect() override;

    const D3DSURFACE_DESC& Desc() const { return desc_; }
    UINT Pitch() const;
    std::vector<std::uint8_t>& Bytes() { return *memory_; }
    const std::vector<std::uint8_t>& Bytes() const { return *memory_; }
    bool Locked() const { return locked_; }
    void Resize(UINT width, UINT height, D3DFORMAT format);  // implicit surfaces on Reset
    void Destroy();                                          // the device's end of an implicit surface

private:
    ~FakeSurface() override;
    void LastReleased() override;
    void FirstReferenced() override;

    RecordingDevice* device_ = nullptr;
    IDirect3DUnknown9* container_ = nullptr;
    bool implicit_ = false;
    D3DSURFACE_DESC desc_{};
    std::vector<std::uint8_t> own_;
    std::vector<std::uint8_t>* memory_;
    bool locked_ = false;
};

class FakeTexture final : public IDirect3DTexture9, public FakeObject {
public:
    FakeTexture(RecordingDevice* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                D3DPOOL pool);
    ULONG AddRef() override { return AddRefObject(); }
    ULONG Release() override { return ReleaseObject(); }
    DWORD GetLevelCount() override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
    HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
    HRESULT UnlockRect(UINT level) override;

    UINT Levels() const { return static_cast<UINT>(levels_.size()); }
    DWORD Usage() const { return usage_; }
    D3DFORMAT Format() const { return format_; }
    UINT LevelWidth(UINT level) const;
    UINT LevelHeight(UINT level) const;
    std::vector<std::uint8_t>& LevelBytes(UINT level) { return levels_.at(level); }
    bool LevelLocked(UINT level) const { return level < locked_.size() && locked_[level]; }
    int UnlockCount() const { return unlocks_; }  // uploads, as Direct3D does them at unlock

private:
    ~FakeTexture() override;
    RecordingDevice* device_;
    UINT width_, height_;
    DWORD usage_;
    D3DFORMAT format_;
    std::vector<std::vector<std::uint8_t>> levels_;
    std::vector<bool> locked_;
    std::vector<FakeSurface*> surfaces_;  // owned, made on first GetSurfaceLevel
    int unlocks_ = 0;
};

class FakeCubeTexture final : public IDirect3DCubeTexture9, public FakeObject {
public:
    FakeCubeTexture(RecordingDevice* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ULONG AddRef() override { return AddRefObject(); }
    ULONG Release() override { return ReleaseObject(); }
    DWORD GetLevelCount() override;
    HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
    HRESULT LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                     DWORD flags) override;
    HRESULT UnlockRect(D3DCUBEMAP_FACES face, UINT level) override;

    UINT Levels() const { return levels_; }
    UINT Edge() const { return edge_; }
    D3DFORMAT Format() const { return format_; }
    std::vector<std::uint8_t>& FaceBytes(D3DCUBEMAP_FACES face, UINT level) { return faces_.at(face * levels_ + level); }
    bool FaceLocked(D3DCUBEMAP_FACES face, UINT level) const;

private:
    ~FakeCubeTexture() override;
    RecordingDevice* device_;
    UINT edge_, levels_;
    DWORD usage_;
    D3DFORMAT format_;
    std::vector<std::vector<std::uint8_t>> faces_;  // face * levels + level
    std::vector<bool> locked_;
};

class FakeVolumeTexture final : public IDirect3DVolumeTexture9, public FakeObject {
public:
    FakeVolumeTexture(RecordingDevice* device, UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                      D3DFORMAT format, D3DPOOL pool);
    ULONG AddRef() override { return AddRefObject(); }
    ULONG Release() override { return ReleaseObject(); }
    DWORD GetLevelCount() override;
    HRESULT LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) override;
    HRESULT UnlockBox(UINT level) override;

    UINT Levels() const { return static_cast<UINT>(levels_.size()); }
    std::vector<std::uint8_t>& LevelBytes(UINT level) { return levels_.at(level); }

private:
    ~FakeVolumeTexture() override;
    RecordingDevice* device_;
    UINT width_, height_, depth_;
    D3DFORMAT format_;
    std::vector<std::vector<std::uint8_t>> levels_;
    std::vector<bool> locked_;
};

// Vertex and index buffers: real memory; locks nest, Unlock without a lock is refused.
class FakeVertexBuffer final : public IDirect3DVertexBuffer9, public FakeObject {
public:
    FakeVertexBuffer(RecordingDevice* device, UINT length, DWORD usage, D3DPOOL pool);
    ULONG AddRef() override { return AddRefObject(); }
    ULONG Release() override { return ReleaseObject(); }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;

    std::vector<std::uint8_t>& Bytes() { return bytes_; }
    DWORD Usage() const { return usage_; }
    int LockDepth() const { return locks_; }

private:
    ~FakeVertexBuffer() override;
    RecordingDevice* device_;
    DWORD usage_;
    std::vector<std::uint8_t> bytes_;
    int locks_ = 0;
};

class FakeIndexBuffer final : public IDirect3DIndexBuffer9, public FakeObject {
public:
    FakeIndexBuffer(RecordingDevice* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool);
    ULONG AddRef() override { return AddRefObject(); }
    ULONG Release() override { return ReleaseObject(); }
    HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
    HRESULT Unlock() override;

    std::vector<std::uint8_t>& Bytes() { return bytes_; }
    DWORD Usage() const { return usage_; }
    D3DFORMAT Format() const { return format_; }
    int LockDepth() const { return locks_; }
    // Index i as a number, whatever the format (0 past the end).
    std::uint32_t Index(std::size_t i) const;

private:
    ~FakeIndexBuffer() override;
    RecordingDevice* device_;
    DWORD usage_;
    D3DFORMAT format_;
    std::vector<std::uint8_t> bytes_;
    int locks_ = 0;
};

class FakeVertexDeclaration final : public IDirect3DVertexDeclaration9, public FakeObject {
public:
    FakeVertexDeclaration(RecordingDevice* device, std::vector<D3DVERTEXELEMENT9> elements);
    ULONG AddRef() override { return AddRefObject(); }
    ULONG Release() override { return ReleaseObject(); }
    const std::vector<D3DVERTEXELEMENT9>& Elements() const { return elements_; }  // without the end marker

private:
    ~FakeVertexDeclaration() override;
    RecordingDevice* device_;
    std::vector<D3DVERTEXELEMENT9> elements_;
};

class FakeVertexShader final : public IDirect3DVertexShader9, public FakeObject {
public:
    FakeVertexShader(RecordingDevice* device, platform::d3d9::ShaderProgram program);
    ULONG AddRef() override { return AddRefObject(); }
    ULONG Release() override { return ReleaseObject(); }
    platform::d3d9::ShaderProgram Program() const { return program_; }

private:
    ~FakeVertexShader() override;
    RecordingDevice* device_;
    platform::d3d9::ShaderProgram program_;
};

class FakePixelShader final : public IDirect3DPixelShader9, public FakeObject {
public:
    FakePixelShader(RecordingDevice* device, platform::d3d9::ShaderProgram program);
    ULONG AddRef() override { return AddRefObject(); }
    ULONG Release() override { return ReleaseObject(); }
    platform::d3d9::ShaderProgram Program() const { return program_; }

private:
    ~FakePixelShader() override;
    RecordingDevice* device_;
    platform::d3d9::ShaderProgram program_;
};

// An event query: after Issue, GetData answers S_FALSE as often as the device's
// QueryPendingPolls says, then S_OK.
class FakeQuery final : public IDirect3DQuery9, public FakeObject {
public:
    FakeQuery(RecordingDevice* device, D3DQUERYTYPE type);
    ULONG AddRef() override { return AddRefObject(); }
    ULONG Release() override { return ReleaseObject(); }
    HRESULT Issue(DWORD flags) override;
    HRESULT GetData(void* data, DWORD size, DWORD flags) override;

private:
    ~FakeQuery() override;
    RecordingDevice* device_;
    D3DQUERYTYPE type_;
    int pending_ = 0;
};

// The implicit swap chain (owned by the device, counted only while referenced) or an
// additional one (counted, holds the device, lost on Reset like default-pool objects).
class FakeSwapChain final : public IDirect3DSwapChain9, public FakeObject {
public:
    FakeSwapChain(RecordingDevice* device, const D3DPRESENT_PARAMETERS& params, bool implicit);
    ULONG AddRef() override { return AddRefObject(); }
    ULONG Release() override { return ReleaseObject(); }
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow, const RGNDATA* dirtyRegion,
                    DWORD flags) override;
    HRESULT GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) override;

    FakeSurface& BackBuffer() const { return *backBuffer_; }
    void Destroy();  // the device's end of the implicit chain

private:
    ~FakeSwapChain() override;
    void LastReleased() override;
    void FirstReferenced() override;
    RecordingDevice* device_;
    bool implicit_;
    std::vector<std::uint8_t> backBytes_;
    FakeSurface* backBuffer_;  // owned; its references are the chain's
};

// Bytes per row of a level (for DXT formats: one row of 4x4 blocks) and its size.
UINT FakePitch(D3DFORMAT format, UINT width);
std::size_t FakeLevelBytes(D3DFORMAT format, UINT width, UINT height);

// Installs the fake as what Direct3DCreate9 answers, for its lifetime, and keeps a
// reference so the test can look at calls and live counts after the driver let go.
class ScopedRecordingD3D {
public:
    explicit ScopedRecordingD3D(std::vector<FakeAdapter> adapters = {DefaultFakeAdapter()});
    ~ScopedRecordingD3D();
    ScopedRecordingD3D(const ScopedRecordingD3D&) = delete;
    ScopedRecordingD3D& operator=(const ScopedRecordingD3D&) = delete;

    RecordingD3D& D3D() const { return *d3d_; }
    RecordingD3D* operator->() const { return d3d_; }
    FakeD3DState& State() const { return d3d_->State(); }
    RecordingDevice* Device() const { return d3d_->State().Device(); }
    // Direct3DCreate9 answers null while set, as when no GL context can be had.
    void SetCreateFails(bool fails) { createFails_ = fails; }

private:
    RecordingD3D* d3d_;
    bool createFails_ = false;
};

}  // namespace testsupport
