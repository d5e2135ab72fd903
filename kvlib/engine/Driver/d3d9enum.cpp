/*
 * Keeps one Direct3D object and one adapter enumeration in two module-wide owners, and answers
 * questions about adapters, display modes and pixel formats. The object has to be created first:
 * without it the enumeration fails and the mode listing appends nothing. The enumeration fills
 * three parallel arrays indexed by adapter ordinal and marks an adapter usable once it has passed
 * the tests; the mode listing then relies on that mark. The format table at the end depends on
 * none of this state.
 */
#include "engine/Driver/d3d9enum.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>

#include "engine/Driver/d3d9driver.h"
#include "host/logrecord.h"

namespace {

// Owns one reference to the interface.
struct D3DObjectBox {
    // Stays null when creation failed, so an existing box does not prove that there is an object.
    IDirect3D9* d3d = nullptr;
    D3DObjectBox() = default;
    D3DObjectBox(const D3DObjectBox&) = delete;
    D3DObjectBox& operator=(const D3DObjectBox&) = delete;
    ~D3DObjectBox() {
        if (d3d) d3d->Release();
    }
};

std::unique_ptr<D3DObjectBox> g_d3dObject;
std::unique_ptr<D3DEnum> g_enum;

constexpr std::uint32_t kMinTextureSize = 1024;
// The major version sits in the high byte and the minor in the low byte, so 0x200 is 2.0 and a
// plain integer comparison orders versions correctly.
constexpr DWORD kShaderModel2 = 0x200;
// Modes are judged by area, not by each side: 1280 x 720 has 921600 pixels and passes, 800 x 600
// has 480000 and does not.
constexpr std::int64_t kMinPixels = 786432;  // 1024 x 768
constexpr UINT kMinRefresh = 60;

}  // namespace

IDirect3D9* D3DObject_Get() { return g_d3dObject ? g_d3dObject->d3d : nullptr; }

bool D3DObject_Create() {
    // The old box goes first, so that never two objects are alive at once.
    g_d3dObject.reset();
    g_d3dObject = std::make_unique<D3DObjectBox>();
    // On failure the box remains with a null pointer; D3DObject_Get then answers null just as it
    // does without a box.
    g_d3dObject->d3d = Direct3DCreate9(D3D_SDK_VERSION);
    return g_d3dObject->d3d != nullptr;
}

void D3DObject_Release() { g_d3dObject.reset(); }

D3DEnum* D3DEnum_Get() { return g_enum.get(); }

// A successful run is kept and not repeated. After a failed one the owner is empty again, so the
// next call makes a fresh attempt.
bool D3DEnum_Ensure() {
    if (g_enum) return true;
    g_enum = std::make_unique<D3DEnum>();
    if (!g_enum->enumerate()) {
        g_enum->destroy();
        g_enum.reset();
        return false;
    }
    return true;
}

void D3DEnum_Destroy() {
    if (!g_enum) return;
    g_enum->destroy();
    g_enum.reset();
}

void D3DEnum::clear() {
    AdapterCount = 0;
    Usable.clear();
    Identifiers.clear();
    Caps.clear();
}

// Clearing leaves the vectors' capacity in place; the shrink requests ask for that memory back as
// well.
void D3DEnum::destroy() {
    clear();
    Usable.shrink_to_fit();
    Identifiers.shrink_to_fit();
    Caps.shrink_to_fit();
}

bool D3DEnum::enumerate() {
    IDirect3D9* d3d = D3DObject_Get();
    if (!d3d) return false;
    const std::int32_t* log = D3D9_GpuLog();

    AdapterCount = static_cast<std::int32_t>(d3d->GetAdapterCount());
    if (AdapterCount < 0) AdapterCount = 0;
    const auto count = static_cast<std::size_t>(AdapterCount);
    // All three arrays get their full size before the loop, so an adapter skipped halfway still
    // has zeroed entries and the ordinals stay aligned.
    Usable.assign(count, false);
    Identifiers.assign(count, D3DADAPTER_IDENTIFIER9{});
    Caps.assign(count, D3DCAPS9{});

    for (std::int32_t i = 0; i < AdapterCount; ++i) {
        const auto u = static_cast<UINT>(i);
        Usable[u] = false;
        D3DADAPTER_IDENTIFIER9& id = Identifiers[u];
        // One failing adapter does not end the run: it keeps its false mark, the others are still
        // examined, and the result is still true.
        if (HRESULT hr = d3d->GetAdapterIdentifier(u, 0, &id); FAILED(hr)) {
            D3D9_ReportError(hr, "IDirect3D9::GetAdapterIdentifier");
            continue;
        }
        // The texts come from outside: never read past their arrays.
        id.Driver[sizeof(id.Driver) - 1] = '\0';
        id.Description[sizeof(id.Description) - 1] = '\0';
        LogRecord(0, log) << "Driver: " << id.Driver << " (" << id.Description << ")";

        D3DCAPS9& caps = Caps[u];
        if (HRESULT hr = d3d->GetDeviceCaps(u, D3DDEVTYPE_HAL, &caps); FAILED(hr)) {
            D3D9_ReportError(hr, "IDirect3D9::GetDeviceCaps");
            continue;
        }
        if (caps.MaxTextureWidth < kMinTextureSize || caps.MaxTextureHeight < kMinTextureSize) {
            LogRecord(0, log) << "Driver: max texture size " << caps.MaxTextureWidth << "x" << caps.MaxTextureHeight
                              << " (ignoring adapter)";
            continue;
        }
        // The upper 16 bits of a shader version hold a type marker. 0xFFFE0300 becomes 0x300, that
        // is 3.0; left unmasked, every vertex shader version would pass the comparison below.
        const DWORD vs = caps.VertexShaderVersion & 0xFFFF;
        const DWORD ps = caps.PixelShaderVersion & 0xFFFF;
        LogRecord(0, log) << "Driver: supports shader versions VS=" << (vs >> 8) << "." << (vs & 0xFF)
                          << " PS=" << (ps >> 8) << "." << (ps & 0xFF);
        if (vs < kShaderModel2) {
            LogRecord(0, log) << "Driver: no vertex shader 2.0 (ignoring)";
            continue;
        }
        if (ps < kShaderModel2) {
            LogRecord(0, log) << "Driver: no pixel shader 2.0 (ignoring)";
            continue;
        }
        // Set last, because each failed test above leaves the iteration early.
        Usable[u] = true;
    }
    return true;
}

bool D3DEnum::isUsable(std::int32_t index) const {
    return index >= 0 && static_cast<std::size_t>(index) < Usable.size() && Usable[static_cast<std::size_t>(index)];
}

// Answers for adapters that are not usable too; only the index range counts.
const char* D3DEnum::getDescription(std::int32_t index) const {
    if (index < 0 || index >= AdapterCount || static_cast<std::size_t>(index) >= Identifiers.size()) return nullptr;
    return Identifiers[static_cast<std::size_t>(index)].Description;
}

void D3DEnum::enumModes(std::int32_t adapter, D3D9_ModeList& list) const {
    IDirect3D9* d3d = D3DObject_Get();
    // The adapter count is asked of the current object, since that object can be replaced while
    // the enumeration stays.
    if (!d3d || adapter < 0 || static_cast<UINT>(adapter) >= d3d->GetAdapterCount() || !isUsable(adapter)) return;
    const auto a = static_cast<UINT>(adapter);

    const UINT count = d3d->GetAdapterModeCount(a, D3DFMT_X8R8G8B8);
    // The test comes before the decrement, so the body sees count - 1 down to 0, and a count of 0
    // ends at once although m is unsigned.
    for (UINT m = count; m-- > 0;) {
        D3DDISPLAYMODE mode{};
        if (HRESULT hr = d3d->EnumAdapterModes(a, D3DFMT_X8R8G8B8, m, &mode); FAILED(hr)) {
            D3D9_ReportError(hr, "IDirect3D9::EnumAdapterModes");
            continue;
        }
        if (mode.RefreshRate < kMinRefresh) continue;
        if (static_cast<std::int64_t>(mode.Width) * mode.Height < kMinPixels) continue;
        list.push_back(DRV_ModeInfo{static_cast<std::int32_t>(mode.Width), static_cast<std::int32_t>(mode.Height),
                                    static_cast<std::int32_t>(mode.RefreshRate), 1, 0, adapter});
    }
    // Largest area first, then highest refresh rate. Entries that the list held before the call
    // are sorted along with the new ones, and modes equal in both respects come in no fixed order.
    std::sort(list.begin(), list.end(), [](const DRV_ModeInfo& l, const DRV_ModeInfo& r) {
        const std::int64_t lp = static_cast<std::int64_t>(l.Width) * l.Height;
        const std::int64_t rp = static_cast<std::int64_t>(r.Width) * r.Height;
        if (lp != rp) return lp > rp;
        return l.RefreshRate > r.RefreshRate;
    });
}

namespace {

struct FormatRow {
    D3DFORMAT format;
    D3DFormatInfo info;
};

// In the uncompressed rows a mask is its bit count shifted into place: red of R5G6B5 has 5 bits at
// shift 11, 0x1F << 11 = 0xF800. The DXT rows have zero shifts and do not follow this rule.
constexpr FormatRow kFormats[] = {
    {D3DFMT_DXT1, {1, 1, 0xFF0000, 3, 0, 0xFF00, 3, 0, 0xFF, 2, 0, 0, 0, 0}},
    {D3DFMT_DXT3, {1, 1, 0xFF0000, 2, 0, 0xFF00, 2, 0, 0xFF, 2, 0, 0xFF000000, 2, 0}},
    {D3DFMT_R5G6B5, {2, 0, 0xF800, 5, 11, 0x7E0, 6, 5, 0x1F, 5, 0, 0, 0, 0}},
    {D3DFMT_A4R4G4B4, {2, 0, 0xF00, 4, 8, 0xF0, 4, 4, 0xF, 4, 0, 0xF000, 4, 12}},
    {D3DFMT_A8R8G8B8, {4, 0, 0xFF0000, 8, 16, 0xFF00, 8, 8, 0xFF, 8, 0, 0xFF000000, 8, 24}},
    {D3DFMT_A8B8G8R8, {4, 0, 0xFF, 8, 0, 0xFF00, 8, 8, 0xFF0000, 8, 16, 0xFF000000, 8, 24}},
    {D3DFMT_A1R5G5B5, {2, 0, 0x7C00, 5, 10, 0x3E0, 5, 5, 0x1F, 5, 0, 0x8000, 1, 15}},
    {D3DFMT_X1R5G5B5, {2, 0, 0x7C00, 5, 10, 0x3E0, 5, 5, 0x1F, 5, 0, 0, 0, 0}},
    {D3DFMT_R8G8B8, {3, 0, 0xFF0000, 8, 16, 0xFF00, 8, 8, 0xFF, 8, 0, 0, 0, 0}},
    {D3DFMT_X8R8G8B8, {4, 0, 0xFF0000, 8, 16, 0xFF00, 8, 8, 0xFF, 8, 0, 0, 0, 0}},
    {D3DFMT_X8B8G8R8, {4, 0, 0xFF, 8, 0, 0xFF00, 8, 8, 0xFF0000, 8, 16, 0, 0, 0}},
};

}  // namespace

D3DFormatInfo FindD3DFormatInfo(D3DFORMAT format) {
    for (const FormatRow& row : kFormats)
        if (row.format == format) return row.info;
    return D3DFormatInfo{};
}
