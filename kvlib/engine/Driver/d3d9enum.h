// The Direct3D 9 object and the stock of display adapters: identifiers, capabilities,
// which adapters the renderer can use, and their display modes.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/Driver/drv_driver.h"
#include "platform/d3d9/d3d9.h"

// The mode list that DRV_Driver::EnumModes appends to (its untyped argument).
using D3D9_ModeList = std::vector<DRV_ModeInfo>;

// One record per adapter, indexed by adapter ordinal.
struct D3DEnum {
    std::int32_t AdapterCount = 0;
    std::vector<bool> Usable;
    std::vector<D3DADAPTER_IDENTIFIER9> Identifiers;
    std::vector<D3DCAPS9> Caps;

    void clear();
    // False only without a Direct3D object.
    bool enumerate();
    // Appends the qualifying modes of a usable adapter and sorts the whole list;
    // nothing happens (no sort either) for an adapter out of range or not usable.
    void enumModes(std::int32_t adapter, D3D9_ModeList& list) const;
    // Null outside 0 .. AdapterCount - 1.
    const char* getDescription(std::int32_t index) const;
    bool isUsable(std::int32_t index) const;
    void destroy();
};

// The current Direct3D object, or null.
IDirect3D9* D3DObject_Get();
// Replaces the current object by a new one; true when it could be created.
bool D3DObject_Create();
void D3DObject_Release();

// The module-wide enumeration, or null.
D3DEnum* D3DEnum_Get();
// Creates and runs the enumeration when none exists; a failed run destroys it.
bool D3DEnum_Ensure();
void D3DEnum_Destroy();

// A Direct3D format's layout: bytes per pixel (0: not supported), compressed flag,
// then mask, bit count and shift of red, green, blue and alpha.
struct D3DFormatInfo {
    std::uint32_t BytesPerPixel;
    std::uint32_t Compressed;
    std::uint32_t RedMask, RedBits, RedShift;
    std::uint32_t GreenMask, GreenBits, GreenShift;
    std::uint32_t BlueMask, BlueBits, BlueShift;
    std::uint32_t AlphaMask, AlphaBits, AlphaShift;
};
static_assert(sizeof(D3DFormatInfo) == 56);

// All zero for a format not in the table.
D3DFormatInfo FindD3DFormatInfo(D3DFORMAT format);
