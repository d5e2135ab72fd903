/*
 * Implements an in-memory Direct3D 9 whose devices, surfaces, textures, buffers and queries hold
 * real bytes and real reference counts but draw nothing. All objects made from one RecordingD3D
 * share a FakeD3DState, which keeps the call log, the failures a test has ordered, the live object
 * counts and a map from ids to objects. A typical API method asks that state for an ordered
 * failure, checks its arguments, acts only if hr is still D3D_OK, and then records the call with
 * its result, refused or not. Child objects hold their device, while the device's implicit swap
 * chain and depth surface hold it only while someone references them. ScopedRecordingD3D puts the
 * fake behind Direct3DCreate9 for its own lifetime.
 */
#include "tests/support/recordingdevice.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace testsupport {

namespace {

using platform::d3d9::ShaderProgram;

// These formats store 4x4 pixel blocks, so pitch, size and offsets are worked out per block and
// not per pixel.
bool IsDxt(D3DFORMAT format) {
    return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 || format == D3DFMT_DXT4 ||
           format == D3DFMT_DXT5;
}

// Bytes of one 4x4 block, meaningful only where IsDxt holds. An 8x8 DXT1 level has four blocks and
// takes 32 bytes; the same level in DXT5 takes 64.
UINT DxtBlockBytes(D3DFORMAT format) { return format == D3DFMT_DXT1 ? 8u : 16u; }

// 0 for a format the fake does not know (creation refuses it).
UINT BytesPerPixel(D3DFORMAT format) {
    // Block-compressed formats end in the default case and give 0 as well, so callers ask IsDxt
    // before using this as a pixel size.
    switch (format) {
        case D3DFMT_A8:
        case D3DFMT_L8:
            return 1;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_A1R5G5B5:
        case D3DFMT_A4R4G4B4:
        case D3DFMT_X4R4G4B4:
        case D3DFMT_A8L8:
        case D3DFMT_D16:
        case D3DFMT_D16_LOCKABLE:
        case D3DFMT_R16F:
        case D3DFMT_INDEX16:
            return 2;
        case D3DFMT_R8G8B8:
            return 3;
        case D3DFMT_A8R8G8B8:
        case D3DFMT_X8R8G8B8:
        case D3DFMT_A2B10G10R10:
        case D3DFMT_A8B8G8R8:
        case D3DFMT_X8B8G8R8:
        case D3DFMT_G16R16:
        case D3DFMT_A2R10G10B10:
        case D3DFMT_D32:
        case D3DFMT_D24S8:
        case D3DFMT_D24X8:
        case D3DFMT_G16R16F:
        case D3DFMT_R32F:
        case D3DFMT_INDEX32:
            return 4;
        case D3DFMT_A16B16G16R16:
        case D3DFMT_A16B16G16R16F:
        case D3DFMT_G32R32F:
            return 8;
        case D3DFMT_A32B32G32R32F:
            return 16;
        default:
            return 0;
    }
}

// The test for formats that creation accepts. Adding a format to BytesPerPixel is enough to make
// it known here.
bool Known(D3DFORMAT format) { return IsDxt(format) || BytesPerPixel(format) != 0; }

// Depth formats are known formats too, so the texture and plain surface creators have to refuse
// them separately with this.
bool IsDepth(D3DFORMAT format) {
    return format == D3DFMT_D16 || format == D3DFMT_D16_LOCKABLE || format == D3DFMT_D24S8 ||
           format == D3DFMT_D24X8 || format == D3DFMT_D32;
}

// Halves per level and stops at 1: 256 at level 3 is 32, and 4 at level 5 is 1. Levels of 32 and
// up are caught first because shifting a 32-bit value that far is undefined.
UINT LevelSize(UINT size, UINT level) { return std::max(1u, level >= 32 ? 0u : size >> level); }

// Counts the levels down to 1x1 by the largest side: 256x64 gives 256, 128, 64, 32, 16, 8, 4, 2,
// 1, so 9. The third side matters for volumes only.
UINT FullChain(UINT a, UINT b, UINT c = 1) {
    UINT largest = std::max({a, b, c});
    UINT levels = 1;
    while (largest > 1) {
        largest >>= 1;
        ++levels;
    }
    return levels;
}

// Puts a float into the integer log without rounding, so tests can compare exactly: 1.0f becomes
// 0x3F800000. Going through an unsigned value keeps negative floats from being sign-extended.
std::int64_t FloatBits(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The form in which objects appear in logged arguments. Null, and an object that is not one of the
// fakes, both show as 0.
std::int64_t Handle(const IDirect3DUnknown9* object) { return static_cast<std::int64_t>(FakeObjectId(object)); }

// Yields five values in either case, the first telling whether a rectangle was given, so arguments
// keep their positions in the log.
std::vector<std::int64_t> RectArgs(const RECT* rect) {
    if (!rect) return {0, 0, 0, 0, 0};
    return {1, rect->left, rect->top, rect->right, rect->bottom};
}

// Takes head by value and returns it extended, so the caller's own list stays as it was unless
// moved in.
std::vector<std::int64_t> Join(std::vector<std::int64_t> head, const std::vector<std::int64_t>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Fills a lock record for a rectangle of a level; false when the rectangle leaves it.
bool LockLevel(std::vector<std::uint8_t>& bytes, D3DFORMAT format, UINT width, UINT height, const RECT* rect,
               D3DLOCKED_RECT* locked) {
    // Without a rectangle the lock starts at the level's first byte.
    UINT left = 0;
    UINT top = 0;
    if (rect) {
        // The rectangle must be non-empty and inside the level. The signed checks come first
        // because a negative edge would turn into a huge number in the unsigned casts after them.
        if (rect->left < 0 || rect->top < 0 || rect->right <= rect->left || rect->bottom <= rect->top ||
            static_cast<UINT>(rect->right) > width || static_cast<UINT>(rect->bottom) > height)
            return false;
        left = static_cast<UINT>(rect->left);
        top = static_cast<UINT>(rect->top);
    }
    const UINT pitch = FakePitch(format, width);
    // The address of the rectangle's first pixel, or of the block holding it. In a DXT5 level 64
    // wide the pitch is 16 blocks of 16 bytes, 256; left 8 and top 4 then give 1 * 256 + 2 * 16 =
    // 288.
    std::size_t offset = IsDxt(format) ? std::size_t(top / 4) * pitch + std::size_t(left / 4) * DxtBlockBytes(format)
                                       : std::size_t(top) * pitch + std::size_t(left) * BytesPerPixel(format);
    // The record is written only once the rectangle has passed, so a refused lock leaves the
    // caller's structure alone.
    locked->Pitch = static_cast<INT>(pitch);
    locked->pBits = bytes.data() + offset;
    return true;
}

// The same five parameters in the same order for device creation, additional swap chains and
// Reset, so their log entries can be compared with one another.
std::vector<std::int64_t> ParamArgs(const D3DPRESENT_PARAMETERS& p) {
    return {p.BackBufferWidth, p.BackBufferHeight, p.BackBufferFormat, p.Windowed, p.PresentationInterval};
}

// Accepts the 16 pixel samplers, the displacement map sampler and the four vertex texture samplers
// that follow it.
bool ValidSampler(DWORD sampler) { return sampler < 16 || (sampler >= D3DDMAPSAMPLER && sampler <= D3DDMAPSAMPLER + 4); }

// Ten primitives need 30 indices as a triangle list, 12 as a strip or fan, 20 as a line list and
// 11 as a line strip. An unknown type gives 0, which the draw call refuses.
UINT IndexCount(D3DPRIMITIVETYPE type, UINT primitives) {
    switch (type) {
        case D3DPT_POINTLIST:
            return primitives;
        case D3DPT_LINELIST:
            return primitives * 2;
        case D3DPT_LINESTRIP:
            return primitives + 1;
        case D3DPT_TRIANGLELIST:
            return primitives * 3;
        case D3DPT_TRIANGLESTRIP:
        case D3DPT_TRIANGLEFAN:
            return primitives + 2;
        default:
            return 0;
    }
}

// A program here is three tokens: a version token, the ShaderProgram id and the end token. The
// range tests lean on the enum's order, so a new program must be placed between the first and last
// of its own kind.
bool ValidProgram(const DWORD* code, bool pixel) {
    if (!code) return false;
    // The upper half of the version token tells pixel from vertex shaders; the lower half, the
    // version itself, is not checked.
    const DWORD versionPrefix = pixel ? 0xFFFF0000u : 0xFFFE0000u;
    if ((code[0] & 0xFFFF0000u) != versionPrefix) return false;
    // The later tokens are read only after the version prefix has matched.
    if (code[2] != platform::d3d9::ShaderEndToken) return false;
    const DWORD id = code[1];
    if (pixel) return id >= static_cast<DWORD>(ShaderProgram::WorldPixel) && id <= static_cast<DWORD>(ShaderProgram::PostProcessPixel);
    return id >= static_cast<DWORD>(ShaderProgram::WorldVertexSrgb) && id <= static_cast<DWORD>(ShaderProgram::ScreenVertex);
}

// Cuts the text to fit and always ends it: a 32-byte field takes at most 31 characters. The size
// must be at least 1, since one byte is set aside for the terminator.
void CopyText(char* out, std::size_t size, const std::string& text) {
    std::size_t n = std::min(size - 1, text.size());
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

// Rows carry no padding. A width of 10 gives 40 bytes in a 4-byte format, and (10 + 3) / 4 = 3
// blocks or 24 bytes in DXT1. Tests can compute the same pitch that a lock reports.
UINT FakePitch(D3DFORMAT format, UINT width) {
    if (IsDxt(format)) return std::max(1u, (width + 3) / 4) * DxtBlockBytes(format);
    return width * BytesPerPixel(format);
}

// Rows are block rows for the compressed formats: a 10x10 DXT1 level has 3 rows of 24 bytes, 72 in
// all. Storage, slices and read-backs all rely on this one size.
std::size_t FakeLevelBytes(D3DFORMAT format, UINT width, UINT height) {
    const std::size_t rows = IsDxt(format) ? std::max(1u, (height + 3) / 4) : height;
    return rows * FakePitch(format, width);
}

const char* D3DObjectKindName(D3DObjectKind kind) {
    switch (kind) {
        case D3DObjectKind::Direct3D: return "Direct3D";
        case D3DObjectKind::Device: return "Device";
        case D3DObjectKind::SwapChain: return "SwapChain";
        case D3DObjectKind::Surface: return "Surface";
        case D3DObjectKind::Texture: return "Texture";
        case D3DObjectKind::CubeTexture: return "CubeTexture";
        case D3DObjectKind::VolumeTexture: return "VolumeTexture";
        case D3DObjectKind::VertexBuffer: return "VertexBuffer";
        case D3DObjectKind::IndexBuffer: return "IndexBuffer";
        case D3DObjectKind::VertexDeclaration: return "VertexDeclaration";
        case D3DObjectKind::VertexShader: return "VertexShader";
        case D3DObjectKind::PixelShader: return "PixelShader";
        case D3DObjectKind::Query: return "Query";
    }
    // Reached only for a value outside the enumerators above.
    return "?";
}

// An adapter with shader model 3.0 and textures up to 4096. Its four modes are all 60 Hz X8R8G8B8,
// so asking for modes in another format finds none.
FakeAdapter DefaultFakeAdapter() {
    FakeAdapter adapter;
    adapter.Caps.DeviceType = D3DDEVTYPE_HAL;
    adapter.Caps.MaxTextureWidth = 4096;
    adapter.Caps.MaxTextureHeight = 4096;
    adapter.Caps.MaxAnisotropy = 16;
    adapter.Caps.VertexShaderVersion = D3DVS_VERSION(3, 0);
    adapter.Caps.MaxVertexShaderConst = 256;
    adapter.Caps.PixelShaderVersion = D3DPS_VERSION(3, 0);
    // The first element names its type so that the braced list deduces std::pair for the rest.
    for (auto [w, h] : {std::pair{800u, 600u}, {1024u, 768u}, {1280u, 720u}, {1920u, 1080u}})
        adapter.Modes.push_back(D3DDISPLAYMODE{w, h, 60, D3DFMT_X8R8G8B8});
    return adapter;
}

// Casts across from the COM interface to the FakeObject base of the same object. The ids stand in
// for pointers in bindings and in the log, where 0 means nothing bound or not a fake.
std::uint64_t FakeObjectId(const IDirect3DUnknown9* object) {
    const auto* fake = dynamic_cast<const FakeObject*>(object);
    return fake ? fake->Id() : 0;
}

// ---------------------------------------------------------------- state

std::size_t FakeD3DState::CountOf(const std::string& name) const {
    // Refused calls count as well, because they are logged with their failing result.
    return static_cast<std::size_t>(
        std::count_if(calls_.begin(), calls_.end(), [&](const D3DCall& c) { return c.Name == name; }));
}

// Null when no such call was logged. The pointer leads into the log itself, whereas CallsNamed
// hands out copies.
const D3DCall* FakeD3DState::Last(const std::string& name) const {
    for (auto it = calls_.rbegin(); it != calls_.rend(); ++it)
        if (it->Name == name) return &*it;
    return nullptr;
}

std::vector<D3DCall> FakeD3DState::CallsNamed(const std::string& name) const {
    std::vector<D3DCall> out;
    for (const auto& c : calls_)
        if (c.Name == name) out.push_back(c);
    return out;
}

std::vector<std::string> FakeD3DState::CallNames() const {
    std::vector<std::string> out;
    out.reserve(calls_.size());
    for (const auto& c : calls_) out.push_back(c.Name);
    return out;
}

// The nth call after this one fails and the calls around it pass: with nth 2 the first goes
// through, the second fails, the third goes through. It replaces any earlier rule for the name and
// starts its count afresh.
void FakeD3DState::FailOnce(const std::string& name, HRESULT result, std::uint64_t nth) {
    rules_[name] = Rule{result, nth, nth};
}

// Like FailOnce but with no last call, so the failure lasts until ClearFailure or another rule for
// the same name.
void FakeD3DState::FailFrom(const std::string& name, std::uint64_t nth, HRESULT result) {
    rules_[name] = Rule{result, nth, std::numeric_limits<std::uint64_t>::max()};
}

void FakeD3DState::ClearFailure(const std::string& name) { rules_.erase(name); }

// Counts the call against its rule as well as answering, so a method must ask exactly once per
// call or the nth count shifts. Names without a rule are not counted.
HRESULT FakeD3DState::Injected(const std::string& name) {
    auto it = rules_.find(name);
    if (it == rules_.end()) return D3D_OK;
    Rule& rule = it->second;
    // Raised before the comparison, which makes First and LastCall count from 1.
    ++rule.Seen;
    if (rule.Seen >= rule.First && rule.Seen <= rule.LastCall) return rule.Result;
    return D3D_OK;
}

// Returns the stored entry so that the caller can add what is known only afterwards, such as the
// id of a created object or the shader constants. The callers here do so before anything else is
// recorded.
D3DCall& FakeD3DState::Record(std::string name, std::vector<std::int64_t> args, HRESULT result) {
    calls_.push_back(D3DCall{std::move(name), std::move(args), {}, result, 0});
    return calls_.back();
}

void FakeD3DState::Track(D3DObjectKind kind, bool hasPool, D3DPOOL pool, int delta) {
    // Objects without a pool are filed under -1, which is no D3DPOOL value. D3DPOOL_DEFAULT is 0,
    // so filing them under 0 would make shaders and queries block a Reset.
    live_[{static_cast<int>(kind), hasPool ? static_cast<int>(pool) : -1}] += delta;
}

// Adds up the entries of one kind over its pools, including the pool-less entry.
int FakeD3DState::LiveCount(D3DObjectKind kind) const {
    int n = 0;
    for (const auto& [key, count] : live_)
        if (key.first == static_cast<int>(kind)) n += count;
    return n;
}

// Looks up without operator[], so asking about a combination never seen adds no entry.
int FakeD3DState::LiveCount(D3DObjectKind kind, D3DPOOL pool) const {
    auto it = live_.find({static_cast<int>(kind), static_cast<int>(pool)});
    return it == live_.end() ? 0 : it->second;
}

// This is what Reset asks to find default-pool resources that are still referenced.
int FakeD3DState::LiveInPool(D3DPOOL pool) const {
    int n = 0;
    for (const auto& [key, count] : live_)
        if (key.second == static_cast<int>(pool)) n += count;
    return n;
}

// Leaves out the Direct3D object and the device, so a test can expect 0 for a driver that has
// released its resources while those two still live.
int FakeD3DState::LiveTotal() const {
    int n = 0;
    for (const auto& [key, count] : live_)
        if (key.first != static_cast<int>(D3DObjectKind::Direct3D) && key.first != static_cast<int>(D3DObjectKind::Device))
            n += count;
    return n;
}

// Null once the object has been destroyed. Bindings go through this, so a binding to a dead object
// reads as nothing bound instead of a dangling pointer.
FakeObject* FakeD3DState::Find(std::uint64_t id) const {
    auto it = objects_.find(id);
    return it == objects_.end() ? nullptr : it->second;
}

void FakeD3DState::Register(std::uint64_t id, FakeObject* object) { objects_[id] = object; }
// Called from the object's destructor, so the map never keeps a pointer past the object's life.
void FakeD3DState::Unregister(std::uint64_t id) { objects_.erase(id); }

// ---------------------------------------------------------------- object base

FakeObject::FakeObject(std::shared_ptr<FakeD3DState> state, D3DObjectKind kind, bool hasPool, D3DPOOL pool)
    : state_(std::move(state)), kind_(kind), hasPool_(hasPool), pool_(pool), id_(state_->NextId()) {
    // Registered and counted from the base constructor, before the derived part exists. Objects
    // that begin without a reference take the count back through StartUnreferenced.
    state_->Register(id_, this);
    state_->Track(kind_, hasPool_, pool_, +1);
}

FakeObject::~FakeObject() {
    // An object already taken out of the live counts must not be subtracted a second time.
    if (counted_) state_->Track(kind_, hasPool_, pool_, -1);
    state_->Unregister(id_);
}

ULONG FakeObject::AddRefObject() {
    // The hook runs on the step from 0 to 1 only, with refs_ already raised. That step happens for
    // implicit objects, which outlive their last reference.
    if (refs_++ == 0) FirstReferenced();
    return refs_;
}

ULONG FakeObject::ReleaseObject() {
    // A release too many is noted for the test and changes nothing; without this the unsigned
    // count would wrap.
    if (refs_ == 0) {
        state_->NoteOverRelease();
        return 0;
    }
    // The result is kept in a local because the object may be gone when the hook returns.
    const ULONG left = --refs_;
    if (left == 0) LastReleased();  // may delete this
    return left;
}

// The ordinary end of an object. The surface and swap chain override it so that implicit ones
// survive to be referenced again.
void FakeObject::LastReleased() { delete this; }

// For objects owned by the device or by a container: they exist, but nobody outside has asked for
// them, so they are not counted as live.
void FakeObject::StartUnreferenced() {
    refs_ = 0;
    SetCounted(false);
}

void FakeObject::SetCounted(bool counted) {
    // Repeating the same state does nothing, so the live count moves by exactly one for each real
    // change.
    if (counted == counted_) return;
    counted_ = counted;
    state_->Track(kind_, hasPool_, pool_, counted ? +1 : -1);
}

// ---------------------------------------------------------------- IDirect3D9

RecordingD3D* RecordingD3D::Create(std::vector<FakeAdapter> adapters) { return new RecordingD3D(std::move(adapters)); }

// Makes the one state that the device and all its children later share. It is held by shared
// pointer, so it lasts until the last of them is gone.
RecordingD3D::RecordingD3D(std::vector<FakeAdapter> adapters)
    : FakeObject(std::make_shared<FakeD3DState>(), D3DObjectKind::Direct3D), adapters_(std::move(adapters)) {}

UINT RecordingD3D::GetAdapterCount() {
    HRESULT hr = State().Injected("D3D.GetAdapterCount");
    State().Record("D3D.GetAdapterCount", {}, hr);
    // The return value is a count and cannot carry an error, so an ordered failure shows up as no
    // adapters while the log keeps its code.
    return hr == D3D_OK ? static_cast<UINT>(adapters_.size()) : 0;
}

HRESULT RecordingD3D::GetAdapterIdentifier(UINT adapter, DWORD flags, D3DADAPTER_IDENTIFIER9* identifier) {
    HRESULT hr = State().Injected("D3D.GetAdapterIdentifier");
    // From here on the pattern is that a check runs only while hr is still D3D_OK. An ordered
    // failure therefore keeps its own code and is not replaced by a later check.
    if (hr == D3D_OK && (adapter >= adapters_.size() || !identifier)) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK) {
        const FakeAdapter& a = adapters_[adapter];
        *identifier = D3DADAPTER_IDENTIFIER9{};
        // Follows the clearing of the whole structure, so fields the fake has no value for read as
        // zero.
        CopyText(identifier->Driver, sizeof identifier->Driver, a.Driver);
        CopyText(identifier->Description, sizeof identifier->Description, a.Description);
        CopyText(identifier->DeviceName, sizeof identifier->DeviceName, a.DeviceName);
        identifier->VendorId = a.VendorId;
        identifier->DeviceId = a.DeviceId;
    }
    State().Record("D3D.GetAdapterIdentifier", {adapter, flags}, hr);
    return hr;
}

// Counts the modes whose format matches exactly. An adapter out of range gives 0 but is logged
// with D3D_OK, since there is no result code to return.
UINT RecordingD3D::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
    HRESULT hr = State().Injected("D3D.GetAdapterModeCount");
    UINT count = 0;
    if (hr == D3D_OK && adapter < adapters_.size())
        for (const auto& mode : adapters_[adapter].Modes)
            if (mode.Format == format) ++count;
    State().Record("D3D.GetAdapterModeCount", {adapter, format}, hr);
    return count;
}

HRESULT RecordingD3D::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT mode, D3DDISPLAYMODE* displayMode) {
    HRESULT hr = State().Injected("D3D.EnumAdapterModes");
    if (hr == D3D_OK && (adapter >= adapters_.size() || !displayMode)) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK) {
        // The mode number counts only modes of the wanted format. In a list X8R8G8B8, R5G6B5,
        // X8R8G8B8, mode 1 of X8R8G8B8 is the third entry.
        UINT seen = 0;
        // Assumes failure until the wanted mode is reached, so a number past the last match ends
        // as an invalid call.
        hr = D3DERR_INVALIDCALL;
        for (const auto& m : adapters_[adapter].Modes) {
            if (m.Format != format) continue;
            if (seen++ == mode) {
                *displayMode = m;
                hr = D3D_OK;
                break;
            }
        }
    }
    State().Record("D3D.EnumAdapterModes", {adapter, format, mode}, hr);
    return hr;
}

HRESULT RecordingD3D::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
    HRESULT hr = State().Injected("D3D.GetDeviceCaps");
    if (hr == D3D_OK && (adapter >= adapters_.size() || !caps)) hr = D3DERR_INVALIDCALL;
    // Only the hardware device type exists here; the reference and software types are answered as
    // not available.
    if (hr == D3D_OK && type != D3DDEVTYPE_HAL) hr = D3DERR_NOTAVAILABLE;
    if (hr == D3D_OK) {
        *caps = adapters_[adapter].Caps;
        // Written over the copied caps, so the answer agrees with the question whatever the test
        // put in the adapter.
        caps->DeviceType = type;
        caps->AdapterOrdinal = adapter;
    }
    State().Record("D3D.GetDeviceCaps", {adapter, type}, hr);
    return hr;
}

HRESULT RecordingD3D::CreateDevice(UINT adapter, D3DDEVTYPE type, HWND focusWindow, DWORD behaviorFlags,
                                   D3DPRESENT_PARAMETERS* params, IDirect3DDevice9** device) {
    HRESULT hr = State().Injected("D3D.CreateDevice");
    // Cleared before anything can fail, so a caller never sees a stale pointer. The creators that
    // follow all do this with their output.
    if (device) *device = nullptr;
    // Masks out the three vertex processing flags. The check below wants exactly one: none, or two
    // together, matches none of the comparisons.
    const DWORD processing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                              D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MIXED_VERTEXPROCESSING);
    if (hr == D3D_OK && (!device || !params || adapter >= adapters_.size())) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK && type != D3DDEVTYPE_HAL) hr = D3DERR_NOTAVAILABLE;
    if (hr == D3D_OK && processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
        processing != D3DCREATE_HARDWARE_VERTEXPROCESSING && processing != D3DCREATE_MIXED_VERTEXPROCESSING)
        hr = D3DERR_INVALIDCALL;
    // A full-screen device must name its format; a windowed one may leave it unknown and gets the
    // default below.
    if (hr == D3D_OK && !params->Windowed && params->BackBufferFormat == D3DFMT_UNKNOWN) hr = D3DERR_INVALIDCALL;
    RecordingDevice* made = nullptr;
    if (hr == D3D_OK) {
        // Zero or unknown values are replaced in the caller's own structure, as Direct3D does, so
        // the driver can read back what it was given.
        if (params->BackBufferFormat == D3DFMT_UNKNOWN) params->BackBufferFormat = defaultFormat_;
        if (params->BackBufferWidth == 0) params->BackBufferWidth = 800;
        if (params->BackBufferHeight == 0) params->BackBufferHeight = 600;
        if (!Known(params->BackBufferFormat)) hr = D3DERR_INVALIDCALL;
        else made = new RecordingDevice(this, adapter, behaviorFlags, *params);
    }
    std::vector<std::int64_t> args{adapter, type, static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(focusWindow)),
                                   behaviorFlags};
    // Taken after the defaults were filled in, so a successful windowed call with size 0 is logged
    // as 800 by 600.
    if (params) args = Join(args, Join(ParamArgs(*params), {params->EnableAutoDepthStencil, params->AutoDepthStencilFormat}));
    D3DCall& call = State().Record("D3D.CreateDevice", std::move(args), hr);
    if (made) {
        call.Created = made->Id();
        *device = made;
    }
    return hr;
}

// ---------------------------------------------------------------- device

RecordingDevice::RecordingDevice(RecordingD3D* d3d, UINT adapter, DWORD behaviorFlags,
                                 const D3DPRESENT_PARAMETERS& params)
    : FakeObject(d3d->SharedState(), D3DObjectKind::Device), d3d_(d3d), adapter_(adapter), behavior_(behaviorFlags),
      params_(params) {
    // The device keeps its Direct3D object alive and gives this reference back as the last act of
    // its destructor.
    d3d_->AddRef();
    caps_ = d3d_->Adapters()[adapter].Caps;
    caps_.DeviceType = D3DDEVTYPE_HAL;
    caps_.AdapterOrdinal = adapter;
    // The implicit chain has to exist before ResetBindings, which binds its back buffer as target
    // 0, and so does the automatic depth surface if one was asked for.
    implicitChain_ = new FakeSwapChain(this, params_, true);
    if (params_.EnableAutoDepthStencil)
        autoDepth_ = FakeSurface::MakeImplicit(this, params_.BackBufferWidth, params_.BackBufferHeight,
                                               params_.AutoDepthStencilFormat, D3DUSAGE_DEPTHSTENCIL);
    ResetBindings();
    State().SetDevice(this);
}

RecordingDevice::~RecordingDevice() {
    // Only withdraws itself, so a newer device already entered in the state is left in place.
    if (State().Device() == this) State().SetDevice(nullptr);
    // The implicit objects are deleted directly, whatever their count; they have no Release that
    // would delete them.
    implicitChain_->Destroy();
    if (autoDepth_) autoDepth_->Destroy();
    // Comes last because it may end the Direct3D object. The state survives it, since this device
    // still holds a share.
    d3d_->Release();
}

FakeSurface& RecordingDevice::BackBuffer() const { return implicitChain_->BackBuffer(); }

// Returns to the bindings of a fresh device: back buffer as target 0, automatic depth if there is
// one, a viewport over the whole back buffer, nothing else bound. Shader constants and the gamma
// ramp are not touched.
void RecordingDevice::ResetBindings() {
    targets_ = {BackBuffer().Id(), 0, 0, 0};
    depth_ = autoDepth_ ? autoDepth_->Id() : 0;
    textures_.clear();
    streams_ = {};
    strides_ = {};
    offsets_ = {};
    indices_ = declaration_ = vertexShader_ = pixelShader_ = 0;
    viewport_ = D3DVIEWPORT9{0, 0, params_.BackBufferWidth, params_.BackBufferHeight, 0.0f, 1.0f};
    renderStates_.clear();
    samplerStates_.clear();
}

// Gives the bound object's id, or 0 for a sampler with nothing bound.
std::uint64_t RecordingDevice::BoundTexture(DWORD sampler) const {
    auto it = textures_.find(sampler);
    return it == textures_.end() ? 0 : it->second;
}

// The fake does not know Direct3D's default states, so a state not set since the last reset yields
// the caller's fallback.
DWORD RecordingDevice::RenderState(D3DRENDERSTATETYPE state, DWORD otherwise) const {
    auto it = renderStates_.find(state);
    return it == renderStates_.end() ? otherwise : it->second;
}

// Kept per pair of sampler and state type, so the same type on two samplers does not mix.
DWORD RecordingDevice::SamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD otherwise) const {
    auto it = samplerStates_.find({sampler, type});
    return it == samplerStates_.end() ? otherwise : it->second;
}

HRESULT RecordingDevice::TestCooperativeLevel() {
    HRESULT hr = State().Injected("TestCooperativeLevel");
    // An ordered failure affects one answer; level_ is the device's lasting condition, which also
    // governs Present, Reset and the queries.
    if (hr == D3D_OK) hr = level_;
    State().Record("TestCooperativeLevel", {}, hr);
    return hr;
}

HRESULT RecordingDevice::EvictManagedResources() {
    HRESULT hr = State().Injected("EvictManagedResources");
    State().Record("EvictManagedResources", {}, hr);
    return hr;
}

HRESULT RecordingDevice::GetDeviceCaps(D3DCAPS9* caps) {
    HRESULT hr = State().Injected("GetDeviceCaps");
    if (hr == D3D_OK && !caps) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK) *caps = caps_;
    State().Record("GetDeviceCaps", {}, hr);
    return hr;
}

HRESULT RecordingDevice::GetSwapChain(UINT index, IDirect3DSwapChain9** swapChain) {
    HRESULT hr = State().Injected("GetSwapChain");
    if (swapChain) *swapChain = nullptr;
    // There is a single implicit chain, number 0. Additional chains are not reachable by index.
    if (hr == D3D_OK && (index != 0 || !swapChain)) hr = D3DERR_INVALIDCALL;
    D3DCall& call = State().Record("GetSwapChain", {index}, hr);
    if (hr == D3D_OK) {
        // The same object is handed out each time with one more reference, so Created repeats its
        // id and does not mean that something new was made.
        implicitChain_->AddRef();
        *swapChain = implicitChain_;
        call.Created = implicitChain_->Id();
    }
    return hr;
}

HRESULT RecordingDevice::CreateAdditionalSwapChain(D3DPRESENT_PARAMETERS* params, IDirect3DSwapChain9** swapChain) {
    HRESULT hr = State().Injected("CreateAdditionalSwapChain");
    if (swapChain) *swapChain = nullptr;
    if (hr == D3D_OK && (!params || !swapChain)) hr = D3DERR_INVALIDCALL;
    FakeSwapChain* made = nullptr;
    if (hr == D3D_OK) {
        // Open values are filled from the device's current parameters, not from the fixed 800 by
        // 600 of device creation, and are written back to the caller.
        if (params->BackBufferFormat == D3DFMT_UNKNOWN) params->BackBufferFormat = params_.BackBufferFormat;
        if (params->BackBufferWidth == 0) params->BackBufferWidth = params_.BackBufferWidth;
        if (params->BackBufferHeight == 0) params->BackBufferHeight = params_.BackBufferHeight;
        if (!Known(params->BackBufferFormat)) hr = D3DERR_INVALIDCALL;
        else made = new FakeSwapChain(this, *params, false);
    }
    D3DCall& call = State().Record("CreateAdditionalSwapChain", params ? ParamArgs(*params) : std::vector<std::int64_t>{}, hr);
    if (made) {
        *swapChain = made;
        call.Created = made->Id();
    }
    return hr;
}

HRESULT RecordingDevice::Reset(D3DPRESENT_PARAMETERS* params) {
    HRESULT hr = State().Injected("Reset");
    if (hr == D3D_OK && !params) hr = D3DERR_INVALIDCALL;
    // A lost device cannot be reset yet. Only a device that is fine, or one that waits to be
    // reset, gets past this.
    if (hr == D3D_OK && level_ == D3DERR_DEVICELOST) hr = D3DERR_DEVICELOST;
    if (hr == D3D_OK) {
        // The device's own implicit objects may stay referenced; everything else of the
        // default pool, and additional swap chains, must be gone.
        int alive = State().LiveInPool(D3DPOOL_DEFAULT) + State().LiveCount(D3DObjectKind::SwapChain);
        // Takes the device's own referenced objects out again. With the depth surface and the
        // implicit chain both held, the sum is 1 + 1 and both drop out, leaving 0. A held back
        // buffer counts as a reference to its chain, so it does not block either.
        if (autoDepth_ && autoDepth_->Counted()) --alive;
        if (implicitChain_->Counted()) --alive;
        if (alive > 0) {
            hr = D3DERR_INVALIDCALL;
            level_ = D3DERR_DEVICENOTRESET;  // a refused Reset leaves the device to be reset
        }
    }
    if (hr == D3D_OK && !params->Windowed && params->BackBufferFormat == D3DFMT_UNKNOWN) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK) {
        // Unknown takes the default format of the Direct3D object, while a size of 0 keeps the
        // present back buffer size.
        if (params->BackBufferFormat == D3DFMT_UNKNOWN) params->BackBufferFormat = d3d_->DefaultBackBufferFormat();
        if (params->BackBufferWidth == 0) params->BackBufferWidth = params_.BackBufferWidth;
        if (params->BackBufferHeight == 0) params->BackBufferHeight = params_.BackBufferHeight;
        if (!Known(params->BackBufferFormat)) hr = D3DERR_INVALIDCALL;
    }
    if (hr == D3D_OK) {
        // Everything above only checks, so a refused Reset leaves the old parameters, surfaces and
        // bindings in force.
        params_ = *params;
        // The back buffer stays the same object with the same id and takes on new dimensions with
        // cleared contents, so a reference kept across the Reset stays valid.
        BackBuffer().Resize(params_.BackBufferWidth, params_.BackBufferHeight, params_.BackBufferFormat);
        if (params_.EnableAutoDepthStencil) {
            // An automatic depth surface from earlier is resized and reused; one is made only if
            // the device has had none so far.
            if (autoDepth_)
                autoDepth_->Resize(params_.BackBufferWidth, params_.BackBufferHeight, params_.AutoDepthStencilFormat);
            else
                autoDepth_ = FakeSurface::MakeImplicit(this, params_.BackBufferWidth, params_.BackBufferHeight,
                                                       params_.AutoDepthStencilFormat, D3DUSAGE_DEPTHSTENCIL);
        }
        level_ = D3D_OK;
        inScene_ = false;
        ++resets_;
        // Has to follow the resizing and the new params_, since it reads the back buffer id and
        // sets the viewport from the new size.
        ResetBindings();
        // A depth surface from before is kept even when the new parameters ask for none, and
        // ResetBindings would bind it, so it is unbound here.
        if (!params_.EnableAutoDepthStencil) depth_ = 0;
    }
    State().Record("Reset", params ? ParamArgs(*params) : std::vector<std::int64_t>{}, hr);
    return hr;
}

HRESULT RecordingDevice::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow,
                                 const RGNDATA* dirtyRegion) {
    HRESULT hr = State().Injected("Present");
    // A device that waits to be reset also answers as lost here; the finer distinction comes from
    // TestCooperativeLevel.
    if (hr == D3D_OK && level_ != D3D_OK) hr = D3DERR_DEVICELOST;
    if (hr == D3D_OK && inScene_) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK) {
        // The front buffer is a full copy of the back buffer at this moment. The rectangles,
        // window and region do not affect it and are logged only as given or not given. The back
        // buffer keeps its contents.
        frontBuffer_ = BackBuffer().Bytes();
        ++presents_;
    }
    State().Record("Present",
                   {sourceRect != nullptr, destRect != nullptr, destWindow != nullptr, dirtyRegion != nullptr}, hr);
    return hr;
}

void RecordingDevice::SetGammaRamp(UINT swapChain, DWORD flags, const D3DGAMMARAMP* ramp) {
    // Direct3D returns nothing from this call, so a null ramp or another chain is passed over in
    // silence, though still logged.
    if (ramp && swapChain == 0) {
        gamma_ = *ramp;
        hasGamma_ = true;
    }
    State().Record("SetGammaRamp", {swapChain, flags}, D3D_OK);
}

// Checks follow Direct3D's rules, then the texture is made with its whole memory. The log keeps
// the level count as it was asked for, which may be 0, not the count the texture got.
HRESULT RecordingDevice::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                                       D3DPOOL pool, IDirect3DTexture9** texture, HANDLE* sharedHandle) {
    HRESULT hr = State().Injected("CreateTexture");
    if (texture) *texture = nullptr;
    if (hr == D3D_OK && (!texture || sharedHandle || width == 0 || height == 0 || !Known(format) || IsDepth(format) ||
                         width > caps_.MaxTextureWidth || height > caps_.MaxTextureHeight))
        hr = D3DERR_INVALIDCALL;
    // Render targets live in the default pool only, which also means they have to be released
    // before a Reset.
    if (hr == D3D_OK && (usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) hr = D3DERR_INVALIDCALL;
    // Dynamic and managed exclude each other in Direct3D; the same check stands in the other
    // creators that take both a usage and a pool.
    if (hr == D3D_OK && (usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) hr = D3DERR_INVALIDCALL;
    // Compressed textures need a top level made of whole 4x4 blocks. Smaller mip levels may fall
    // below 4 and still take one block.
    if (hr == D3D_OK && IsDxt(format) && (width % 4 != 0 || height % 4 != 0)) hr = D3DERR_INVALIDCALL;
    FakeTexture* made = nullptr;
    if (hr == D3D_OK) {
        // Asking for 0 levels, or more than exist, gives the full chain: a 256x64 texture asked
        // for 0 or 12 gets 9.
        const UINT full = FullChain(width, height);
        made = new FakeTexture(this, width, height, levels == 0 || levels > full ? full : levels, usage, format, pool);
    }
    D3DCall& call = State().Record("CreateTexture", {width, height, levels, usage, format, pool}, hr);
    if (made) {
        *texture = made;
        call.Created = made->Id();
    }
    return hr;
}

// Volumes can be neither render targets nor depth textures here, and their size is not compared
// with the adapter's limits.
HRESULT RecordingDevice::CreateVolumeTexture(UINT width, UINT height, UINT depth, UINT levels, DWORD usage,
                                             D3DFORMAT format, D3DPOOL pool, IDirect3DVolumeTexture9** texture,
                                             HANDLE* sharedHandle) {
    HRESULT hr = State().Injected("CreateVolumeTexture");
    if (texture) *texture = nullptr;
    if (hr == D3D_OK && (!texture || sharedHandle || width == 0 || height == 0 || depth == 0 || !Known(format) ||
                         IsDepth(format) || (usage & D3DUSAGE_RENDERTARGET)))
        hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK && (usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) hr = D3DERR_INVALIDCALL;
    FakeVolumeTexture* made = nullptr;
    if (hr == D3D_OK) {
        // Depth counts as a side of its own: 16x16x32 has 6 levels, one more than a flat 16x16
        // texture would have.
        const UINT full = FullChain(width, height, depth);
        made = new FakeVolumeTexture(this, width, height, depth, levels == 0 || levels > full ? full : levels, usage,
                                     format, pool);
    }
    D3DCall& call = State().Record("CreateVolumeTexture", {width, height, depth, levels, usage, format, pool}, hr);
    if (made) {
        *texture = made;
        call.Created = made->Id();
    }
    return hr;
}

// All six faces are square with the same edge, so one length is checked, against the width limit,
// and it alone fixes the number of levels.
HRESULT RecordingDevice::CreateCubeTexture(UINT edgeLength, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                           IDirect3DCubeTexture9** texture, HANDLE* sharedHandle) {
    HRESULT hr = State().Injected("CreateCubeTexture");
    if (texture) *texture = nullptr;
    if (hr == D3D_OK && (!texture || sharedHandle || edgeLength == 0 || !Known(format) || IsDepth(format) ||
                         edgeLength > caps_.MaxTextureWidth))
        hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK && (usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK && (usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) hr = D3DERR_INVALIDCALL;
    FakeCubeTexture* made = nullptr;
    if (hr == D3D_OK) {
        const UINT full = FullChain(edgeLength, edgeLength);
        made = new FakeCubeTexture(this, edgeLength, levels == 0 || levels > full ? full : levels, usage, format, pool);
    }
    D3DCall& call = State().Record("CreateCubeTexture", {edgeLength, levels, usage, format, pool}, hr);
    if (made) {
        *texture = made;
        call.Created = made->Id();
    }
    return hr;
}

// The vertex format code is only logged; neither the locks nor the draw checks use it.
HRESULT RecordingDevice::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                            IDirect3DVertexBuffer9** buffer, HANDLE* sharedHandle) {
    HRESULT hr = State().Injected("CreateVertexBuffer");
    if (buffer) *buffer = nullptr;
    if (hr == D3D_OK && (!buffer || sharedHandle || length == 0 || pool == D3DPOOL_SCRATCH)) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK && (usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) hr = D3DERR_INVALIDCALL;
    FakeVertexBuffer* made = hr == D3D_OK ? new FakeVertexBuffer(this, length, usage, pool) : nullptr;
    D3DCall& call = State().Record("CreateVertexBuffer", {length, usage, fvf, pool}, hr);
    if (made) {
        *buffer = made;
        call.Created = made->Id();
    }
    return hr;
}

// The format must be 16 or 32 bit indices, because Index and the draw checks derive the index size
// from it.
HRESULT RecordingDevice::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                           IDirect3DIndexBuffer9** buffer, HANDLE* sharedHandle) {
    HRESULT hr = State().Injected("CreateIndexBuffer");
    if (buffer) *buffer = nullptr;
    if (hr == D3D_OK && (!buffer || sharedHandle || length == 0 || pool == D3DPOOL_SCRATCH ||
                         (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32)))
        hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK && (usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) hr = D3DERR_INVALIDCALL;
    FakeIndexBuffer* made = hr == D3D_OK ? new FakeIndexBuffer(this, length, usage, format, pool) : nullptr;
    D3DCall& call = State().Record("CreateIndexBuffer", {length, usage, format, pool}, hr);
    if (made) {
        *buffer = made;
        call.Created = made->Id();
    }
    return hr;
}

// Takes depth formats only and puts the surface in the default pool, so it must be released before
// a Reset. Multisampling and discard are logged and have no effect.
HRESULT RecordingDevice::CreateDepthStencilSurface(UINT width, UINT height, D3DFORMAT format,
                                                   D3DMULTISAMPLE_TYPE multiSample, DWORD multisampleQuality,
                                                   BOOL discard, IDirect3DSurface9** surface, HANDLE* sharedHandle) {
    HRESULT hr = State().Injected("CreateDepthStencilSurface");
    if (surface) *surface = nullptr;
    if (hr == D3D_OK && (!surface || sharedHandle || width == 0 || height == 0 || !IsDepth(format)))
        hr = D3DERR_INVALIDCALL;
    FakeSurface* made =
        hr == D3D_OK ? new FakeSurface(this, width, height, format, D3DUSAGE_DEPTHSTENCIL, D3DPOOL_DEFAULT) : nullptr;
    D3DCall& call = State().Record("CreateDepthStencilSurface",
                                   {width, height, format, multiSample, multisampleQuality, discard}, hr);
    if (made) {
        *surface = made;
        call.Created = made->Id();
    }
    return hr;
}

// Made with usage 0, so the surface can be locked and can take a read-back, but cannot be bound as
// render target or depth buffer. The managed pool is refused.
HRESULT RecordingDevice::CreateOffscreenPlainSurface(UINT width, UINT height, D3DFORMAT format, D3DPOOL pool,
                                                     IDirect3DSurface9** surface, HANDLE* sharedHandle) {
    HRESULT hr = State().Injected("CreateOffscreenPlainSurface");
    if (surface) *surface = nullptr;
    if (hr == D3D_OK && (!surface || sharedHandle || width == 0 || height == 0 || !Known(format) || IsDepth(format) ||
                         pool == D3DPOOL_MANAGED))
        hr = D3DERR_INVALIDCALL;
    FakeSurface* made = hr == D3D_OK ? new FakeSurface(this, width, height, format, 0, pool) : nullptr;
    D3DCall& call = State().Record("CreateOffscreenPlainSurface", {width, height, format, pool}, hr);
    if (made) {
        *surface = made;
        call.Created = made->Id();
    }
    return hr;
}

HRESULT RecordingDevice::GetRenderTargetData(IDirect3DSurface9* renderTarget, IDirect3DSurface9* destSurface) {
    HRESULT hr = State().Injected("GetRenderTargetData");
    auto* source = dynamic_cast<FakeSurface*>(renderTarget);
    auto* dest = dynamic_cast<FakeSurface*>(destSurface);
    if (hr == D3D_OK && (!source || !dest)) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK) {
        const D3DSURFACE_DESC& s = source->Desc();
        const D3DSURFACE_DESC& d = dest->Desc();
        // The copy goes from a default-pool render target to an unlocked system memory surface of
        // equal size and format; nothing is converted or scaled.
        if (!(s.Usage & D3DUSAGE_RENDERTARGET) || s.Pool != D3DPOOL_DEFAULT || d.Pool != D3DPOOL_SYSTEMMEM ||
            s.Width != d.Width || s.Height != d.Height || s.Format != d.Format || dest->Locked())
            hr = D3DERR_INVALIDCALL;
    }
    // Equal size and format mean equal byte counts, so the whole level is copied at once. What
    // comes back is what clears left there, as draw calls write no pixels.
    if (hr == D3D_OK) dest->Bytes() = source->Bytes();
    State().Record("GetRenderTargetData", {Handle(renderTarget), Handle(destSurface)}, hr);
    return hr;
}

HRESULT RecordingDevice::GetFrontBufferData(UINT swapChain, IDirect3DSurface9* destSurface) {
    HRESULT hr = State().Injected("GetFrontBufferData");
    auto* dest = dynamic_cast<FakeSurface*>(destSurface);
    if (hr == D3D_OK && (swapChain != 0 || !dest)) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK) {
        const D3DSURFACE_DESC& d = dest->Desc();
        // The destination must be A8R8G8B8 and exactly as large as the back buffer, whatever
        // format the back buffer has.
        if (d.Format != D3DFMT_A8R8G8B8 || d.Width != params_.BackBufferWidth || d.Height != params_.BackBufferHeight ||
            (d.Pool != D3DPOOL_SYSTEMMEM && d.Pool != D3DPOOL_SCRATCH) || dest->Locked())
            hr = D3DERR_INVALIDCALL;
    }
    if (hr == D3D_OK) {
        std::vector<std::uint8_t>& out = dest->Bytes();
        // Black is the answer when there is no usable picture, such as before the first Present.
        std::fill(out.begin(), out.end(), std::uint8_t{0});
        // The picture is taken only from a 4-byte format and at the same byte count: 800x600 needs
        // 1,920,000 bytes. A copy left from another size is passed over and the surface stays
        // black.
        if (BytesPerPixel(BackBuffer().Desc().Format) == 4 && frontBuffer_.size() == out.size())
            out = frontBuffer_;
        for (std::size_t i = 3; i < out.size(); i += 4) out[i] = 0xFF;  // the front buffer has no alpha
    }
    State().Record("GetFrontBufferData", {swapChain, Handle(destSurface)}, hr);
    return hr;
}

HRESULT RecordingDevice::SetRenderTarget(DWORD index, IDirect3DSurface9* surface) {
    HRESULT hr = State().Injected("SetRenderTarget");
    auto* target = dynamic_cast<FakeSurface*>(surface);
    // Target 0 can never be unbound, while null is the way to clear the others. An object that is
    // not a fake surface is refused.
    if (hr == D3D_OK && (index >= targets_.size() || (index == 0 && !surface) || (surface && !target)))
        hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK && target && !(target->Desc().Usage & D3DUSAGE_RENDERTARGET)) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK) {
        // Bindings keep the id and take no reference, so a bound surface can still be destroyed;
        // looking its id up then finds nothing.
        targets_[index] = target ? target->Id() : 0;
        // Binding target 0 sets the viewport to cover it, as in Direct3D, so a driver has to set
        // its own viewport afterwards. Here target cannot be null, since index 0 was checked
        // above.
        if (index == 0) viewport_ = D3DVIEWPORT9{0, 0, target->Desc().Width, target->Desc().Height, 0.0f, 1.0f};
    }
    State().Record("SetRenderTarget", {index, Handle(surface)}, hr);
    return hr;
}

// Null unbinds the depth buffer, after which clearing depth or stencil is refused.
HRESULT RecordingDevice::SetDepthStencilSurface(IDirect3DSurface9* surface) {
    HRESULT hr = State().Injected("SetDepthStencilSurface");
    auto* depth = dynamic_cast<FakeSurface*>(surface);
    if (hr == D3D_OK && surface && (!depth || !(depth->Desc().Usage & D3DUSAGE_DEPTHSTENCIL))) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK) depth_ = depth ? depth->Id() : 0;
    State().Record("SetDepthStencilSurface", {Handle(surface)}, hr);
    return hr;
}

HRESULT RecordingDevice::BeginScene() {
    HRESULT hr = State().Injected("BeginScene");
    // Scenes do not nest. Begin and end have to alternate, and a draw needs an open scene while
    // Present needs a closed one.
    if (hr == D3D_OK && inScene_) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK) inScene_ = true;
    State().Record("BeginScene", {}, hr);
    return hr;
}

HRESULT RecordingDevice::EndScene() {
    HRESULT hr = State().Injected("EndScene");
    if (hr == D3D_OK && !inScene_) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK) inScene_ = false;
    State().Record("EndScene", {}, hr);
    return hr;
}

HRESULT RecordingDevice::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z,
                               DWORD stencil) {
    HRESULT hr = State().Injected("Clear");
    const DWORD known = D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL;
    // Refuses an empty flag set, flags beyond target, depth and stencil, and a rectangle count
    // without rectangles.
    if (hr == D3D_OK && (flags == 0 || (flags & ~known) || (count > 0 && !rects))) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK && (flags & (D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) && depth_ == 0) hr = D3DERR_INVALIDCALL;
    // Only a clear without rectangles changes memory. One with rectangles passes the same checks
    // and is logged, but leaves the pixels as they were; depth and stencil values are logged only.
    if (hr == D3D_OK && (flags & D3DCLEAR_TARGET) && count == 0) {
        // Fill the viewport of target 0 so read-backs see the colour.
        auto* target = State().FindAs<FakeSurface>(targets_[0]);
        // Formats of another pixel size are skipped, since the colour is written as four bytes per
        // pixel.
        if (target && BytesPerPixel(target->Desc().Format) == 4) {
            const UINT pitch = target->Pitch();
            std::vector<std::uint8_t>& bytes = target->Bytes();
            // The viewport is cut to the target, so the loop stays in the surface's memory even if
            // the bound surface is smaller than the viewport.
            const UINT right = std::min(viewport_.X + viewport_.Width, target->Desc().Width);
            const UINT bottom = std::min(viewport_.Y + viewport_.Height, target->Desc().Height);
            // A D3DCOLOR is 0xAARRGGBB, which lies in little-endian memory as blue, green, red,
            // alpha. That is the layout of A8R8G8B8, so copying it gives the right pixel there.
            for (UINT y = viewport_.Y; y < bottom; ++y)
                for (UINT x = viewport_.X; x < right; ++x)
                    std::memcpy(&bytes[std::size_t(y) * pitch + std::size_t(x) * 4], &color, 4);
        }
    }
    State().Record("Clear", {count, flags, color, FloatBits(z), stencil}, hr);
    return hr;
}

HRESULT RecordingDevice::SetViewport(const D3DVIEWPORT9* viewport) {
    HRESULT hr = State().Injected("SetViewport");
    if (hr == D3D_OK && !viewport) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK) {
        auto* target = State().FindAs<FakeSurface>(targets_[0]);
        // Added in 64 bits, so a huge offset or size cannot wrap round to a small sum and pass.
        // The viewport must lie wholly inside target 0.
        if (target && (std::uint64_t(viewport->X) + viewport->Width > target->Desc().Width ||
                       std::uint64_t(viewport->Y) + viewport->Height > target->Desc().Height))
            hr = D3DERR_INVALIDCALL;
    }
    if (hr == D3D_OK) viewport_ = *viewport;
    State().Record("SetViewport",
                   viewport ? std::vector<std::int64_t>{viewport->X, viewport->Y, viewport->Width, viewport->Height,
                                                        FloatBits(viewport->MinZ), FloatBits(viewport->MaxZ)}
                            : std::vector<std::int64_t>{},
                   hr);
    return hr;
}

HRESULT RecordingDevice::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    HRESULT hr = State().Injected("SetRenderState");
    // State numbers and values are taken as they come, without a check that Direct3D knows them.
    if (hr == D3D_OK) renderStates_[state] = value;
    State().Record("SetRenderState", {state, value}, hr);
    return hr;
}

HRESULT RecordingDevice::SetTexture(DWORD sampler, IDirect3DBaseTexture9* texture) {
    HRESULT hr = State().Injected("SetTexture");
    // Null is allowed and unbinds. The cast turns away a texture that is not one of the fakes, for
    // which no id could be stored.
    if (hr == D3D_OK && (!ValidSampler(sampler) || (texture && !dynamic_cast<FakeObject*>(texture))))
        hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK) {
        // Unbinding removes the entry, so the map holds only samplers with a texture.
        if (texture) textures_[sampler] = FakeObjectId(texture);
        else textures_.erase(sampler);
    }
    State().Record("SetTexture", {sampler, Handle(texture)}, hr);
    return hr;
}

HRESULT RecordingDevice::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
    HRESULT hr = State().Injected("SetSamplerState");
    if (hr == D3D_OK && !ValidSampler(sampler)) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK) samplerStates_[{sampler, type}] = value;
    State().Record("SetSamplerState", {sampler, type, value}, hr);
    return hr;
}

HRESULT RecordingDevice::CreateVertexDeclaration(const D3DVERTEXELEMENT9* elements,
                                                 IDirect3DVertexDeclaration9** declaration) {
    HRESULT hr = State().Injected("CreateVertexDeclaration");
    if (declaration) *declaration = nullptr;
    std::vector<D3DVERTEXELEMENT9> list;
    if (hr == D3D_OK && (!elements || !declaration)) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK) {
        // A list without its end marker within 64 elements is refused rather than overrun.
        bool ended = false;
        // Up to 64 elements and the end marker, hence 65 steps. Elements are read one at a time,
        // and never past the marker.
        for (int i = 0; i <= 64; ++i) {
            // Stream 0xFF is the one sign of the end that counts.
            if (elements[i].Stream == 0xFF) {
                ended = true;
                break;
            }
            // An unused type without that stream number also stops the reading, but leaves ended
            // false, so the list is refused.
            if (elements[i].Type == D3DDECLTYPE_UNUSED) break;
            list.push_back(elements[i]);
        }
        if (!ended) hr = D3DERR_INVALIDCALL;
    }
    FakeVertexDeclaration* made = hr == D3D_OK ? new FakeVertexDeclaration(this, list) : nullptr;
    // Logs how many elements came before the marker; on an ordered failure or a null argument the
    // list was not read and this is 0.
    D3DCall& call = State().Record("CreateVertexDeclaration", {static_cast<std::int64_t>(list.size())}, hr);
    if (made) {
        *declaration = made;
        call.Created = made->Id();
    }
    return hr;
}

HRESULT RecordingDevice::SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) {
    HRESULT hr = State().Injected("SetVertexDeclaration");
    // Null gives id 0, which unbinds. The same holds for the vertex buffer, index buffer and
    // shader setters.
    if (hr == D3D_OK) declaration_ = FakeObjectId(declaration);
    State().Record("SetVertexDeclaration", {Handle(declaration)}, hr);
    return hr;
}

HRESULT RecordingDevice::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
    HRESULT hr = State().Injected("SetStreamSource");
    if (hr == D3D_OK && stream >= streams_.size()) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK) {
        // Buffer, offset and stride are set together, so unbinding with null also replaces the
        // offset and stride by those passed along.
        streams_[stream] = FakeObjectId(buffer);
        offsets_[stream] = offset;
        strides_[stream] = stride;
    }
    State().Record("SetStreamSource", {stream, Handle(buffer), offset, stride}, hr);
    return hr;
}

HRESULT RecordingDevice::SetIndices(IDirect3DIndexBuffer9* buffer) {
    HRESULT hr = State().Injected("SetIndices");
    if (hr == D3D_OK) indices_ = FakeObjectId(buffer);
    State().Record("SetIndices", {Handle(buffer)}, hr);
    return hr;
}

// Validates a draw without rendering it. The checks run from cheap to dear and stop at the first
// failure. Shaders need not be bound, and only stream 0 is examined.
HRESULT RecordingDevice::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertexIndex, UINT minVertexIndex,
                                              UINT numVertices, UINT startIndex, UINT primitiveCount) {
    HRESULT hr = State().Injected("DrawIndexedPrimitive");
    const UINT indexCount = IndexCount(type, primitiveCount);
    // Direct3D's checks that catch a driver's mistakes: outside a scene, nothing bound,
    // buffers still locked, indices past the buffer or outside the vertex range.
    if (hr == D3D_OK && (!inScene_ || primitiveCount == 0 || indexCount == 0 || declaration_ == 0 || numVertices == 0))
        hr = D3DERR_INVALIDCALL;
    // Looked up by id on each draw, so a buffer destroyed while bound yields null and the draw is
    // refused.
    auto* ib = State().FindAs<FakeIndexBuffer>(indices_);
    auto* vb = State().FindAs<FakeVertexBuffer>(streams_[0]);
    if (hr == D3D_OK && (!ib || !vb || ib->LockDepth() > 0 || vb->LockDepth() > 0 || strides_[0] == 0))
        hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK) {
        const std::size_t indexSize = ib->Format() == D3DFMT_INDEX32 ? 4 : 2;
        // Starting at index 6, ten triangles of a list need (6 + 30) * 2 = 72 bytes of 16-bit
        // indices. The sum is taken as size_t so that it is not cut to 32 bits on a 64-bit build.
        if ((std::size_t(startIndex) + indexCount) * indexSize > ib->Bytes().size()) hr = D3DERR_INVALIDCALL;
        // One past the highest vertex the call may touch. With base 100, minimum 0, 4 vertices,
        // stride 32 and offset 0 the buffer must hold 104 * 32 = 3328 bytes.
        const std::int64_t lastVertex = std::int64_t(baseVertexIndex) + minVertexIndex + numVertices;
        if (baseVertexIndex < 0 || std::uint64_t(lastVertex) * strides_[0] + offsets_[0] > vb->Bytes().size())
            hr = D3DERR_INVALIDCALL;
    }
    if (hr == D3D_OK) {
        // Reads each index the draw would use. Indices are compared before the base is added: with
        // minimum 10 and 4 vertices, 10 to 13 pass and 14 fails.
        for (UINT i = 0; i < indexCount; ++i) {
            const std::uint32_t index = ib->Index(std::size_t(startIndex) + i);
            if (index < minVertexIndex || index >= std::uint64_t(minVertexIndex) + numVertices) {
                hr = D3DERR_INVALIDCALL;
                break;
            }
        }
    }
    State().Record("DrawIndexedPrimitive",
                   {type, baseVertexIndex, minVertexIndex, numVertices, startIndex, primitiveCount}, hr);
    return hr;
}

HRESULT RecordingDevice::CreateVertexShader(const DWORD* code, IDirect3DVertexShader9** shader) {
    HRESULT hr = State().Injected("CreateVertexShader");
    if (shader) *shader = nullptr;
    // The program is checked for being a vertex program, so a pixel program handed in by mistake
    // is refused.
    if (hr == D3D_OK && (!shader || !ValidProgram(code, false))) hr = D3DERR_INVALIDCALL;
    FakeVertexShader* made = hr == D3D_OK ? new FakeVertexShader(this, static_cast<ShaderProgram>(code[1])) : nullptr;
    // The log shows the program id from the second token, or -1 when no code was given.
    D3DCall& call = State().Record("CreateVertexShader", {code ? std::int64_t(code[1]) : -1}, hr);
    if (made) {
        *shader = made;
        call.Created = made->Id();
    }
    return hr;
}

HRESULT RecordingDevice::SetVertexShader(IDirect3DVertexShader9* shader) {
    HRESULT hr = State().Injected("SetVertexShader");
    if (hr == D3D_OK) vertexShader_ = FakeObjectId(shader);
    State().Record("SetVertexShader", {Handle(shader)}, hr);
    return hr;
}

HRESULT RecordingDevice::SetVertexShaderConstantF(UINT startRegister, const float* data, UINT vector4Count) {
    HRESULT hr = State().Injected("SetVertexShaderConstantF");
    // A register is four floats, so this is the size of the register file.
    const std::size_t registers = vsConstants_.size() / 4;
    if (hr == D3D_OK && (!data || std::size_t(startRegister) + vector4Count > registers)) hr = D3DERR_INVALIDCALL;
    // Registers not named keep their values. Starting at register 4 with a count of 2 writes
    // floats 16 to 23.
    if (hr == D3D_OK) std::copy(data, data + std::size_t(vector4Count) * 4, vsConstants_.begin() + std::size_t(startRegister) * 4);
    D3DCall& call = State().Record("SetVertexShaderConstantF", {startRegister, vector4Count}, hr);
    // The values are logged for a refused call too, as long as the count fits the register file.
    // That bound keeps a wild count from copying far past the caller's data.
    if (data && std::size_t(vector4Count) <= registers) call.Floats.assign(data, data + std::size_t(vector4Count) * 4);
    return hr;
}

HRESULT RecordingDevice::CreatePixelShader(const DWORD* code, IDirect3DPixelShader9** shader) {
    HRESULT hr = State().Injected("CreatePixelShader");
    if (shader) *shader = nullptr;
    // The mirror of the vertex case: only ids from the pixel range with a pixel version token
    // pass.
    if (hr == D3D_OK && (!shader || !ValidProgram(code, true))) hr = D3DERR_INVALIDCALL;
    FakePixelShader* made = hr == D3D_OK ? new FakePixelShader(this, static_cast<ShaderProgram>(code[1])) : nullptr;
    D3DCall& call = State().Record("CreatePixelShader", {code ? std::int64_t(code[1]) : -1}, hr);
    if (made) {
        *shader = made;
        call.Created = made->Id();
    }
    return hr;
}

HRESULT RecordingDevice::SetPixelShader(IDirect3DPixelShader9* shader) {
    HRESULT hr = State().Injected("SetPixelShader");
    if (hr == D3D_OK) pixelShader_ = FakeObjectId(shader);
    State().Record("SetPixelShader", {Handle(shader)}, hr);
    return hr;
}

HRESULT RecordingDevice::SetPixelShaderConstantF(UINT startRegister, const float* data, UINT vector4Count) {
    HRESULT hr = State().Injected("SetPixelShaderConstantF");
    // Pixel constants have a register file of their own, so equal register numbers do not
    // overwrite the vertex constants.
    const std::size_t registers = psConstants_.size() / 4;
    if (hr == D3D_OK && (!data || std::size_t(startRegister) + vector4Count > registers)) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK) std::copy(data, data + std::size_t(vector4Count) * 4, psConstants_.begin() + std::size_t(startRegister) * 4);
    D3DCall& call = State().Record("SetPixelShaderConstantF", {startRegister, vector4Count}, hr);
    if (data && std::size_t(vector4Count) <= registers) call.Floats.assign(data, data + std::size_t(vector4Count) * 4);
    return hr;
}

HRESULT RecordingDevice::CreateQuery(D3DQUERYTYPE type, IDirect3DQuery9** query) {
    HRESULT hr = State().Injected("CreateQuery");
    if (query) *query = nullptr;
    // Only event queries exist here; asking for another type is the way a driver learns that it is
    // not supported.
    if (hr == D3D_OK && type != D3DQUERYTYPE_EVENT) hr = D3DERR_NOTAVAILABLE;
    FakeQuery* made = hr == D3D_OK && query ? new FakeQuery(this, type) : nullptr;  // null asks only if supported
    D3DCall& call = State().Record("CreateQuery", {type}, hr);
    if (made) {
        *query = made;
        call.Created = made->Id();
    }
    return hr;
}

// ---------------------------------------------------------------- surfaces

FakeSurface::FakeSurface(RecordingDevice* device, UINT width, UINT height, D3DFORMAT format, DWORD usage,
                         D3DPOOL pool)
    : FakeObject(device->SharedState(), D3DObjectKind::Surface, true, pool), device_(device), memory_(&own_) {
    // A surface of its own keeps the device alive, and its bytes live in own_. The surfaces of
    // textures and swap chains use the other constructor and do neither.
    device_->Hold();
    desc_ = D3DSURFACE_DESC{format, D3DRTYPE_SURFACE, usage, pool, D3DMULTISAMPLE_NONE, 0, width, height};
    own_.assign(FakeLevelBytes(format, width, height), 0);
}

FakeSurface::FakeSurface(IDirect3DUnknown9* container, const std::shared_ptr<FakeD3DState>& state, UINT width,
                         UINT height, D3DFORMAT format, DWORD usage, D3DPOOL pool, std::vector<std::uint8_t>* memory)
    : FakeObject(state, D3DObjectKind::Surface, true, pool), container_(container), memory_(memory) {
    // References to this kind go to the container, so its own count stays at zero and it never
    // shows among the live surfaces. Its memory belongs to the container, which must outlive it.
    StartUnreferenced();
    desc_ = D3DSURFACE_DESC{format, D3DRTYPE_SURFACE, usage, pool, D3DMULTISAMPLE_NONE, 0, width, height};
}

// Makes a surface that belongs to the device itself. The constructor's hold is given back, for
// otherwise the device would keep itself alive through its own surface.
FakeSurface* FakeSurface::MakeImplicit(RecordingDevice* device, UINT width, UINT height, D3DFORMAT format,
                                       DWORD usage) {
    auto* surface = new FakeSurface(device, width, height, format, usage, D3DPOOL_DEFAULT);
    surface->implicit_ = true;
    surface->StartUnreferenced();
    device->Unhold();  // held again only while someone references the surface
    return surface;
}

FakeSurface::~FakeSurface() {
    // An implicit surface gave its hold back when it was last released, and a contained one has no
    // device here, so only a standalone surface lets go now.
    if (device_ && !implicit_) device_->Unhold();  // may end the device: the last thing done here
}

// For owners only. It ignores the reference count, which is right for surfaces whose life is tied
// to a texture, swap chain or device.
void FakeSurface::Destroy() { delete this; }

// A level or back buffer shares the count of its container, so holding one keeps the whole texture
// or swap chain alive.
ULONG FakeSurface::AddRef() { return container_ ? container_->AddRef() : AddRefObject(); }
ULONG FakeSurface::Release() { return container_ ? container_->Release() : ReleaseObject(); }

// The step from unreferenced to referenced makes an implicit surface count as live and hold the
// device. LastReleased undoes both.
void FakeSurface::FirstReferenced() {
    if (!implicit_) return;
    SetCounted(true);
    device_->Hold();
}

void FakeSurface::LastReleased() {
    if (!implicit_) {
        delete this;
        return;
    }
    // Must come before the Unhold, which may end the device and with it this surface; nothing may
    // touch the object after that.
    SetCounted(false);
    device_->Unhold();
}

UINT FakeSurface::Pitch() const { return FakePitch(desc_.Format, desc_.Width); }

// Changes size and format in place, clears the contents and forgets a pending lock. Usage, pool
// and identity stay, and pointers from earlier locks are no longer valid.
void FakeSurface::Resize(UINT width, UINT height, D3DFORMAT format) {
    desc_.Width = width;
    desc_.Height = height;
    desc_.Format = format;
    memory_->assign(FakeLevelBytes(format, width, height), 0);
    locked_ = false;
}

HRESULT FakeSurface::GetDesc(D3DSURFACE_DESC* desc) {
    HRESULT hr = State().Injected("Surface.GetDesc");
    if (hr == D3D_OK && !desc) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK) *desc = desc_;
    State().Record("Surface.GetDesc", {static_cast<std::int64_t>(Id())}, hr);
    return hr;
}

HRESULT FakeSurface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    HRESULT hr = State().Injected("Surface.LockRect");
    // Render targets and depth buffers are not lockable (no lockable flags in this layer).
    const bool lockable = !(desc_.Usage & D3DUSAGE_RENDERTARGET) &&
                          (!(desc_.Usage & D3DUSAGE_DEPTHSTENCIL) || desc_.Format == D3DFMT_D16_LOCKABLE);
    // One lock at a time for the whole surface, even for rectangles that do not overlap.
    if (hr == D3D_OK && (!locked || locked_ || !lockable)) hr = D3DERR_INVALIDCALL;
    // LockLevel does the last check and fills the record, so it runs only after the others have
    // passed.
    if (hr == D3D_OK && !LockLevel(*memory_, desc_.Format, desc_.Width, desc_.Height, rect, locked))
        hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK) locked_ = true;
    State().Record("Surface.LockRect", Join({static_cast<std::int64_t>(Id()), flags}, RectArgs(rect)), hr);
    return hr;
}

HRESULT FakeSurface::UnlockRect() {
    HRESULT hr = State().Injected("Surface.UnlockRect");
    // Unlocking without a lock is an error, so unbalanced pairs show up in the log.
    if (hr == D3D_OK && !locked_) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK) locked_ = false;
    State().Record("Surface.UnlockRect", {static_cast<std::int64_t>(Id())}, hr);
    return hr;
}

// ---------------------------------------------------------------- textures

FakeTexture::FakeTexture(RecordingDevice* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format,
                         D3DPOOL pool)
    : FakeObject(device->SharedState(), D3DObjectKind::Texture, true, pool), device_(device), width_(width),
      height_(height), usage_(usage), format_(format) {
    device_->Hold();
    // Each level gets zeroed bytes of its own: 64x16 with 3 levels gives 64x16, 32x8 and 16x4. The
    // list must not grow later, because level surfaces keep pointers into it.
    for (UINT level = 0; level < levels; ++level)
        levels_.emplace_back(FakeLevelBytes(format, LevelSize(width, level), LevelSize(height, level)), 0);
    locked_.assign(levels, false);
    surfaces_.assign(levels, nullptr);
}

// The level surfaces are deleted with their texture, as they cannot go by themselves. Letting go
// of the device comes last, since that may end it.
FakeTexture::~FakeTexture() {
    for (FakeSurface* surface : surfaces_)
        if (surface) surface->Destroy();
    device_->Unhold();
}

UINT FakeTexture::LevelWidth(UINT level) const { return LevelSize(width_, level); }
UINT FakeTexture::LevelHeight(UINT level) const { return LevelSize(height_, level); }

// Logged, but not open to ordered failures, as the call returns a count and no result code.
DWORD FakeTexture::GetLevelCount() {
    State().Record("Texture.GetLevelCount", {static_cast<std::int64_t>(Id())}, D3D_OK);
    return Levels();
}

HRESULT FakeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    HRESULT hr = State().Injected("Texture.GetLevelDesc");
    if (hr == D3D_OK && (level >= Levels() || !desc)) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK)
        *desc = D3DSURFACE_DESC{format_, D3DRTYPE_SURFACE, usage_, Pool(), D3DMULTISAMPLE_NONE, 0, LevelWidth(level),
                                LevelHeight(level)};
    State().Record("Texture.GetLevelDesc", {static_cast<std::int64_t>(Id()), level}, hr);
    return hr;
}

HRESULT FakeTexture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
    HRESULT hr = State().Injected("Texture.GetSurfaceLevel");
    if (surface) *surface = nullptr;
    if (hr == D3D_OK && (level >= Levels() || !surface)) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK) {
        // The surface is made on the first request and kept, so asking again for a level gives the
        // same object and the same id.
        if (!surfaces_[level])
            surfaces_[level] = new FakeSurface(this, SharedState(), LevelWidth(level), LevelHeight(level), format_,
                                               usage_, Pool(), &levels_[level]);
        // This raises the texture's count, not the surface's, so the caller's Release of the
        // surface is what balances it.
        surfaces_[level]->AddRef();
        *surface = surfaces_[level];
    }
    D3DCall& call = State().Record("Texture.GetSurfaceLevel", {static_cast<std::int64_t>(Id()), level}, hr);
    if (hr == D3D_OK) call.Created = surfaces_[level]->Id();
    return hr;
}

// Locks are tracked per level, so different levels can be locked together while a second lock on
// the same one is refused.
HRESULT FakeTexture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
    HRESULT hr = State().Injected("Texture.LockRect");
    // Default-pool textures are lockable only when dynamic, as in Direct3D.
    if (hr == D3D_OK && (level >= Levels() || !locked || locked_[level] ||
                         (Pool() == D3DPOOL_DEFAULT && !(usage_ & D3DUSAGE_DYNAMIC))))
        hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK && !LockLevel(levels_[level], format_, LevelWidth(level), LevelHeight(level), rect, locked))
        hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK) locked_[level] = true;
    State().Record("Texture.LockRect", Join({static_cast<std::int64_t>(Id()), level, flags}, RectArgs(rect)), hr);
    return hr;
}

HRESULT FakeTexture::UnlockRect(UINT level) {
    HRESULT hr = State().Injected("Texture.UnlockRect");
    if (hr == D3D_OK && (level >= Levels() || !locked_[level])) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK) {
        locked_[level] = false;
        // Counts successful unlocks only, over all levels of the texture.
        ++unlocks_;
    }
    State().Record("Texture.UnlockRect", {static_cast<std::int64_t>(Id()), level}, hr);
    return hr;
}

FakeCubeTexture::FakeCubeTexture(RecordingDevice* device, UINT edge, UINT levels, DWORD usage, D3DFORMAT format,
                                 D3DPOOL pool)
    : FakeObject(device->SharedState(), D3DObjectKind::CubeTexture, true, pool), device_(device), edge_(edge),
      levels_(levels), usage_(usage), format_(format) {
    device_->Hold();
    // Faces and levels lie in one flat list, all levels of a face together. With 3 levels, face 2
    // level 1 is entry 2 * 3 + 1 = 7, and every access has to use that formula.
    for (UINT face = 0; face < 6; ++face)
        for (UINT level = 0; level < levels; ++level)
            faces_.emplace_back(FakeLevelBytes(format, LevelSize(edge, level), LevelSize(edge, level)), 0);
    locked_.assign(faces_.size(), false);
}

FakeCubeTexture::~FakeCubeTexture() { device_->Unhold(); }

bool FakeCubeTexture::FaceLocked(D3DCUBEMAP_FACES face, UINT level) const {
    // Computed before the range check but used only after it, as the last part of the condition.
    // An invalid face or level therefore answers false.
    const std::size_t i = std::size_t(face) * levels_ + level;
    return face < 6 && level < levels_ && locked_[i];
}

DWORD FakeCubeTexture::GetLevelCount() {
    State().Record("CubeTexture.GetLevelCount", {static_cast<std::int64_t>(Id())}, D3D_OK);
    return levels_;
}

HRESULT FakeCubeTexture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
    HRESULT hr = State().Injected("CubeTexture.GetLevelDesc");
    if (hr == D3D_OK && (level >= levels_ || !desc)) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK)
        *desc = D3DSURFACE_DESC{format_, D3DRTYPE_SURFACE, usage_, Pool(), D3DMULTISAMPLE_NONE, 0,
                                LevelSize(edge_, level), LevelSize(edge_, level)};
    State().Record("CubeTexture.GetLevelDesc", {static_cast<std::int64_t>(Id()), level}, hr);
    return hr;
}

HRESULT FakeCubeTexture::LockRect(D3DCUBEMAP_FACES face, UINT level, D3DLOCKED_RECT* locked, const RECT* rect,
                                  DWORD flags) {
    HRESULT hr = State().Injected("CubeTexture.LockRect");
    const std::size_t i = std::size_t(face) * levels_ + level;
    // The range checks stand before locked_[i], because the index means nothing for an invalid
    // face or level. The pool rule is the one for flat textures.
    if (hr == D3D_OK && (face >= 6 || level >= levels_ || !locked || locked_[i] ||
                         (Pool() == D3DPOOL_DEFAULT && !(usage_ & D3DUSAGE_DYNAMIC))))
        hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK && !LockLevel(faces_[i], format_, LevelSize(edge_, level), LevelSize(edge_, level), rect, locked))
        hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK) locked_[i] = true;
    State().Record("CubeTexture.LockRect", Join({static_cast<std::int64_t>(Id()), face, level, flags}, RectArgs(rect)),
                   hr);
    return hr;
}

HRESULT FakeCubeTexture::UnlockRect(D3DCUBEMAP_FACES face, UINT level) {
    HRESULT hr = State().Injected("CubeTexture.UnlockRect");
    // FaceLocked covers a bad face, a bad level and a missing lock in one test, so the index below
    // is sure to be valid.
    if (hr == D3D_OK && !FaceLocked(face, level)) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK) locked_[std::size_t(face) * levels_ + level] = false;
    State().Record("CubeTexture.UnlockRect", {static_cast<std::int64_t>(Id()), face, level}, hr);
    return hr;
}

FakeVolumeTexture::FakeVolumeTexture(RecordingDevice* device, UINT width, UINT height, UINT depth, UINT levels,
                                     DWORD /*usage*/, D3DFORMAT format, D3DPOOL pool)
    : FakeObject(device->SharedState(), D3DObjectKind::VolumeTexture, true, pool), device_(device), width_(width),
      height_(height), depth_(depth), format_(format) {
    device_->Hold();
    // A level is one slice times its depth, and depth halves along with the other sides. 16x16x4
    // in a 4-byte format takes 1024 * 4 = 4096 bytes, and the next level, 8x8x2, takes 256 * 2 =
    // 512.
    for (UINT level = 0; level < levels; ++level)
        levels_.emplace_back(FakeLevelBytes(format, LevelSize(width, level), LevelSize(height, level)) *
                                 LevelSize(depth, level),
                             0);
    locked_.assign(levels, false);
}

FakeVolumeTexture::~FakeVolumeTexture() { device_->Unhold(); }

DWORD FakeVolumeTexture::GetLevelCount() {
    State().Record("VolumeTexture.GetLevelCount", {static_cast<std::int64_t>(Id())}, D3D_OK);
    return Levels();
}

// Locks one level, whole or by box, whatever the pool or usage. Besides the address it reports a
// row pitch and a slice pitch.
HRESULT FakeVolumeTexture::LockBox(UINT level, D3DLOCKED_BOX* locked, const D3DBOX* box, DWORD flags) {
    HRESULT hr = State().Injected("VolumeTexture.LockBox");
    if (hr == D3D_OK && (level >= Levels() || !locked || locked_[level])) hr = D3DERR_INVALIDCALL;
    // Worked out even for a level that was just refused; LevelSize accepts any level, so this does
    // no harm.
    const UINT w = LevelSize(width_, level), h = LevelSize(height_, level), d = LevelSize(depth_, level);
    // The box edges are unsigned, so unlike RECT they need no test for negative values. The box
    // must hold at least one pixel and end inside the level.
    if (hr == D3D_OK && box &&
        (box->Right <= box->Left || box->Bottom <= box->Top || box->Back <= box->Front || box->Right > w ||
         box->Bottom > h || box->Back > d))
        hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK) {
        const UINT rowPitch = FakePitch(format_, w);
        const std::size_t slicePitch = FakeLevelBytes(format_, w, h);
        std::size_t offset = 0;
        if (box) {
            const std::size_t rowOffset = IsDxt(format_) ? std::size_t(box->Top / 4) * rowPitch +
                                                               std::size_t(box->Left / 4) * DxtBlockBytes(format_)
                                                         : std::size_t(box->Top) * rowPitch +
                                                               std::size_t(box->Left) * BytesPerPixel(format_);
            // Whole slices first, then the place within the slice. In a 16x16 level of 4-byte
            // pixels, front 2, top 1 and left 3 give 2 * 1024 + 64 + 12 = 2124.
            offset = std::size_t(box->Front) * slicePitch + rowOffset;
        }
        locked->RowPitch = static_cast<INT>(rowPitch);
        locked->SlicePitch = static_cast<INT>(slicePitch);
        locked->pBits = levels_[level].data() + offset;
        locked_[level] = true;
    }
    // Seven values with or without a box, the first telling which, in the order left, top, right,
    // bottom, front, back.
    std::vector<std::int64_t> boxArgs = box ? std::vector<std::int64_t>{1, box->Left, box->Top, box->Right,
                                                                        box->Bottom, box->Front, box->Back}
                                            : std::vector<std::int64_t>{0, 0, 0, 0, 0, 0, 0};
    State().Record("VolumeTexture.LockBox", Join({static_cast<std::int64_t>(Id()), level, flags}, boxArgs), hr);
    return hr;
}

HRESULT FakeVolumeTexture::UnlockBox(UINT level) {
    HRESULT hr = State().Injected("VolumeTexture.UnlockBox");
    if (hr == D3D_OK && (level >= Levels() || !locked_[level])) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK) locked_[level] = false;
    State().Record("VolumeTexture.UnlockBox", {static_cast<std::int64_t>(Id()), level}, hr);
    return hr;
}

// ---------------------------------------------------------------- buffers

namespace {

// Shared by both buffer kinds. A size of 0 means up to the end, as in Direct3D, and an offset
// equal to the length passes with that size. The sum is taken as size_t so that it is not cut to
// 32 bits.
HRESULT LockBuffer(std::vector<std::uint8_t>& bytes, UINT offset, UINT size, void** data) {
    if (!data) return D3DERR_INVALIDCALL;
    *data = nullptr;
    if (offset > bytes.size() || (size != 0 && std::size_t(offset) + size > bytes.size())) return D3DERR_INVALIDCALL;
    *data = bytes.data() + offset;
    return D3D_OK;
}

}  // namespace

FakeVertexBuffer::FakeVertexBuffer(RecordingDevice* device, UINT length, DWORD usage, D3DPOOL pool)
    : FakeObject(device->SharedState(), D3DObjectKind::VertexBuffer, true, pool), device_(device), usage_(usage),
      bytes_(length, 0) {
    device_->Hold();
}

FakeVertexBuffer::~FakeVertexBuffer() { device_->Unhold(); }

// Unlike textures, buffers may be locked again while locked. The depth is counted, and a draw from
// the buffer is refused until it is back at 0.
HRESULT FakeVertexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    HRESULT hr = State().Injected("VertexBuffer.Lock");
    if (hr == D3D_OK) hr = LockBuffer(bytes_, offset, size, data);
    else if (data) *data = nullptr;
    if (hr == D3D_OK) ++locks_;
    State().Record("VertexBuffer.Lock", {static_cast<std::int64_t>(Id()), offset, size, flags}, hr);
    return hr;
}

HRESULT FakeVertexBuffer::Unlock() {
    HRESULT hr = State().Injected("VertexBuffer.Unlock");
    // An unlock too many is refused, which also keeps the count from going below 0.
    if (hr == D3D_OK && locks_ == 0) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK) --locks_;
    State().Record("VertexBuffer.Unlock", {static_cast<std::int64_t>(Id())}, hr);
    return hr;
}

FakeIndexBuffer::FakeIndexBuffer(RecordingDevice* device, UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : FakeObject(device->SharedState(), D3DObjectKind::IndexBuffer, true, pool), device_(device), usage_(usage),
      format_(format), bytes_(length, 0) {
    device_->Hold();
}

FakeIndexBuffer::~FakeIndexBuffer() { device_->Unhold(); }

// Puts an index together from its bytes, lowest first, so the bytes 34 12 read as 0x1234. An index
// not wholly inside the buffer reads as 0; the draw checks its range before relying on this.
std::uint32_t FakeIndexBuffer::Index(std::size_t i) const {
    const std::size_t size = format_ == D3DFMT_INDEX32 ? 4 : 2;
    if ((i + 1) * size > bytes_.size()) return 0;
    std::uint32_t value = 0;
    for (std::size_t b = 0; b < size; ++b) value |= std::uint32_t(bytes_[i * size + b]) << (8 * b);
    return value;
}

HRESULT FakeIndexBuffer::Lock(UINT offset, UINT size, void** data, DWORD flags) {
    HRESULT hr = State().Injected("IndexBuffer.Lock");
    if (hr == D3D_OK) hr = LockBuffer(bytes_, offset, size, data);
    else if (data) *data = nullptr;
    // Counted only for a lock that succeeded, so a refused one needs no matching Unlock.
    if (hr == D3D_OK) ++locks_;
    State().Record("IndexBuffer.Lock", {static_cast<std::int64_t>(Id()), offset, size, flags}, hr);
    return hr;
}

HRESULT FakeIndexBuffer::Unlock() {
    HRESULT hr = State().Injected("IndexBuffer.Unlock");
    if (hr == D3D_OK && locks_ == 0) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK) --locks_;
    State().Record("IndexBuffer.Unlock", {static_cast<std::int64_t>(Id())}, hr);
    return hr;
}

// ---------------------------------------------------------------- declarations, shaders, queries

FakeVertexDeclaration::FakeVertexDeclaration(RecordingDevice* device, std::vector<D3DVERTEXELEMENT9> elements)
    : FakeObject(device->SharedState(), D3DObjectKind::VertexDeclaration), device_(device),
      elements_(std::move(elements)) {
    // Holding the device for as long as the object lives means the device cannot end before it.
    // The shaders and the query do the same, and each destructor gives the hold back.
    device_->Hold();
}

FakeVertexDeclaration::~FakeVertexDeclaration() { device_->Unhold(); }

FakeVertexShader::FakeVertexShader(RecordingDevice* device, ShaderProgram program)
    : FakeObject(device->SharedState(), D3DObjectKind::VertexShader), device_(device), program_(program) {
    device_->Hold();
}

FakeVertexShader::~FakeVertexShader() { device_->Unhold(); }

FakePixelShader::FakePixelShader(RecordingDevice* device, ShaderProgram program)
    : FakeObject(device->SharedState(), D3DObjectKind::PixelShader), device_(device), program_(program) {
    device_->Hold();
}

FakePixelShader::~FakePixelShader() { device_->Unhold(); }

// Starts without having been issued; Issue is what loads the number of polls that GetData has to
// work off.
FakeQuery::FakeQuery(RecordingDevice* device, D3DQUERYTYPE type)
    : FakeObject(device->SharedState(), D3DObjectKind::Query), device_(device), type_(type) {
    device_->Hold();
}

FakeQuery::~FakeQuery() { device_->Unhold(); }

HRESULT FakeQuery::Issue(DWORD flags) {
    HRESULT hr = State().Injected("Query.Issue");
    // An event query has no beginning, so only the end flag is accepted.
    if (hr == D3D_OK && type_ == D3DQUERYTYPE_EVENT && flags != D3DISSUE_END) hr = D3DERR_INVALIDCALL;
    // Takes the device's setting at this moment, so a later change of it affects the next Issue
    // and not a query already waiting.
    if (hr == D3D_OK) pending_ = device_->QueryPendingPolls();
    State().Record("Query.Issue", {static_cast<std::int64_t>(Id()), flags}, hr);
    return hr;
}

HRESULT FakeQuery::GetData(void* data, DWORD size, DWORD flags) {
    HRESULT hr = State().Injected("Query.GetData");
    // Checked before the countdown, so a driver polling in a loop on a lost device gets an error
    // instead of waiting on.
    if (hr == D3D_OK && device_->CooperativeLevel() != D3D_OK) hr = D3DERR_DEVICELOST;
    // With 2 pending polls the first two calls give S_FALSE and the third D3D_OK. A call that
    // failed above does not use up a poll.
    if (hr == D3D_OK && pending_ > 0) {
        --pending_;
        hr = S_FALSE;
    }
    // The value is written only when the query is done and the buffer can hold a BOOL. A null or
    // smaller buffer still learns the result from the return code.
    if (hr == D3D_OK && data && size >= sizeof(BOOL)) {
        const BOOL done = 1;
        std::memcpy(data, &done, sizeof done);
    }
    State().Record("Query.GetData", {static_cast<std::int64_t>(Id()), size, flags}, hr);
    return hr;
}

// ---------------------------------------------------------------- swap chains

FakeSwapChain::FakeSwapChain(RecordingDevice* device, const D3DPRESENT_PARAMETERS& params, bool implicit)
    : FakeObject(device->SharedState(), D3DObjectKind::SwapChain), device_(device), implicit_(implicit) {
    // The device owns its implicit chain, so the chain must not hold the device from the start, or
    // neither would ever end.
    if (implicit_) StartUnreferenced();
    else device_->Hold();
    // The chain owns the pixels and the surface only points at them, so backBytes_ has to stay in
    // place as long as backBuffer_ exists.
    backBytes_.assign(FakeLevelBytes(params.BackBufferFormat, params.BackBufferWidth, params.BackBufferHeight), 0);
    backBuffer_ = new FakeSurface(this, SharedState(), params.BackBufferWidth, params.BackBufferHeight,
                                  params.BackBufferFormat, D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, &backBytes_);
}

FakeSwapChain::~FakeSwapChain() {
    // The back buffer has no count of its own that could end it, so the chain deletes it.
    backBuffer_->Destroy();
    if (!implicit_) device_->Unhold();  // may end the device: the last thing done here
}

void FakeSwapChain::Destroy() { delete this; }

// While anyone references the implicit chain, or its back buffer through it, the chain counts as
// live and keeps the device alive.
void FakeSwapChain::FirstReferenced() {
    if (!implicit_) return;
    SetCounted(true);
    device_->Hold();
}

void FakeSwapChain::LastReleased() {
    if (!implicit_) {
        delete this;
        return;
    }
    // As with the implicit surface, the count is changed first, since letting go of the device may
    // delete this chain.
    SetCounted(false);
    device_->Unhold();
}

// Makes the same checks as the device's own Present but only logs the call: it neither fills the
// front buffer that GetFrontBufferData reads nor adds to the device's count of presents.
HRESULT FakeSwapChain::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindow,
                               const RGNDATA* dirtyRegion, DWORD flags) {
    HRESULT hr = State().Injected("SwapChain.Present");
    if (hr == D3D_OK && device_->CooperativeLevel() != D3D_OK) hr = D3DERR_DEVICELOST;
    if (hr == D3D_OK && device_->InScene()) hr = D3DERR_INVALIDCALL;
    State().Record("SwapChain.Present",
                   {static_cast<std::int64_t>(Id()), sourceRect != nullptr, destRect != nullptr, destWindow != nullptr,
                    dirtyRegion != nullptr, flags},
                   hr);
    return hr;
}

HRESULT FakeSwapChain::GetBackBuffer(UINT index, D3DBACKBUFFER_TYPE type, IDirect3DSurface9** surface) {
    HRESULT hr = State().Injected("SwapChain.GetBackBuffer");
    if (surface) *surface = nullptr;
    // Each chain has a single back buffer, number 0, and only the mono type is served.
    if (hr == D3D_OK && (index != 0 || type != D3DBACKBUFFER_TYPE_MONO || !surface)) hr = D3DERR_INVALIDCALL;
    if (hr == D3D_OK) {
        // Goes to the chain's count, so a driver that keeps the back buffer also keeps the chain,
        // and through it the device, alive.
        backBuffer_->AddRef();
        *surface = backBuffer_;
    }
    D3DCall& call = State().Record("SwapChain.GetBackBuffer", {static_cast<std::int64_t>(Id()), index, type}, hr);
    if (hr == D3D_OK) call.Created = backBuffer_->Id();
    return hr;
}

// ---------------------------------------------------------------- installation

ScopedRecordingD3D::ScopedRecordingD3D(std::vector<FakeAdapter> adapters)
    : d3d_(RecordingD3D::Create(std::move(adapters))) {
    // The callback captures this object, which therefore has to stay where it is until the
    // destructor has removed the callback.
    platform::d3d9::testing::OverrideDirect3DCreate9([this](UINT sdkVersion) -> IDirect3D9* {
        // Decided anew at each call, so a test can switch creation off and on again. A wrong SDK
        // version is answered with null, as by the real function.
        const bool answer = sdkVersion == D3D_SDK_VERSION && !createFails_;
        d3d_->State().Record("Direct3DCreate9", {sdkVersion}, answer ? D3D_OK : E_FAIL);
        if (!answer) return nullptr;
        // The caller gets a reference of its own to release. Repeated calls hand out the same
        // object, so they all share one log.
        d3d_->AddRef();
        return d3d_;
    });
}

ScopedRecordingD3D::~ScopedRecordingD3D() {
    // The callback goes first: it uses d3d_, and after the Release below that object may no longer
    // exist.
    platform::d3d9::testing::OverrideDirect3DCreate9({});
    // Drops only this object's own reference. A device the test has not released still holds the
    // Direct3D object and keeps it alive.
    d3d_->Release();
}

}  // namespace testsupport
