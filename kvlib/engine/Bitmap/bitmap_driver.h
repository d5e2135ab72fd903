// Binding bitmaps to the render driver: texture handles, uploads and downloads of the
// driver copy. No render driver is linked yet, so a bitmap cannot be attached and the
// driver words answer false; the unbound paths are complete.
#pragma once

#include <cstdint>

#include "engine/Bitmap/bitmap.h"

struct DRV_PixelFormat {
    kvPixelFormat PixelFormat;
    std::uint32_t Flags;
};

// What a texture handle reports of one mip.
struct DRV_THandleInfo {
    std::int32_t Width, Height, Stride;
    std::uint32_t Flags;  // bit 0: colour key on
    std::uint32_t ColorKey;
    DRV_PixelFormat PixelFormat;
};

// Driver words used by bitmaps and palettes.
bool DRV_THandle_GetInfo(DRV_Driver* Driver, DRV_THandle* Handle, std::int32_t Mip, DRV_THandleInfo* Info);
bool DRV_THandle_Lock(DRV_Driver* Driver, DRV_THandle* Handle, std::int32_t Mip, void** Bits);
bool DRV_THandle_UnLock(DRV_Driver* Driver, DRV_THandle* Handle, std::int32_t Mip);
bool DRV_THandle_Destroy(DRV_Driver* Driver, DRV_THandle* Handle);

// A null Driver only detaches.
bool kvBitmap_AttachToDriver(kvBitmap* Bitmap, DRV_Driver* Driver, std::uint32_t Flags);
bool kvBitmap_DetachDriver(kvBitmap* Bitmap, bool KeepData);
DRV_THandle* kvBitmap_GetTHandle(kvBitmap* Bitmap);
DRV_THandle* Bitmap_CreateTHandle(DRV_Driver* Driver, std::int32_t Width, std::int32_t Height,
                                  std::int32_t MipCount, kvPixelFormat PreferredFormat, kvPixelFormat Format,
                                  std::int32_t HasColorKey, std::int32_t WantAlpha, std::int32_t HasAlphaBitmap,
                                  std::uint32_t Flags);
bool Update_SystemToDriver(kvBitmap* Bitmap);
bool Update_DriverToSystem(kvBitmap* Bitmap);
bool MakeDriverLockInfo(kvBitmap* Bitmap, std::int32_t Mip, kvBitmap_Info* Info);
kvBitmap* CreateLockFromMipOnDriver(kvBitmap* Owner, std::int32_t Mip, std::int32_t Step);
// Gives the bitmap a 256-entry system palette (Driver null) or driver palette when it has none.
bool AllocPal(kvBitmap* Bitmap, kvPixelFormat Format, DRV_Driver* Driver);
