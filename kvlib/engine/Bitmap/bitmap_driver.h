// Binding bitmaps to the render driver: format choice, texture handles, uploads and
// downloads of the driver copy, and the setters that re-attach when they change it.
#pragma once

#include <cstdint>

#include "engine/Bitmap/bitmap.h"
#include "engine/Driver/drv_driver.h"

// Driver words used by bitmaps and palettes; false for a null driver or a word it does not offer.
bool DRV_THandle_GetInfo(DRV_Driver* Driver, DRV_THandle* Handle, std::int32_t Mip, DRV_THandleInfo* Info);
bool DRV_THandle_Lock(DRV_Driver* Driver, DRV_THandle* Handle, std::int32_t Mip, void** Bits);
bool DRV_THandle_UnLock(DRV_Driver* Driver, DRV_THandle* Handle, std::int32_t Mip);
bool DRV_THandle_Destroy(DRV_Driver* Driver, DRV_THandle* Handle);

// A null Driver only detaches. Flags 0 = the bitmap's DriverFlags, or 2 when those are 0.
bool kvBitmap_AttachToDriver(kvBitmap* Bitmap, DRV_Driver* Driver, std::uint32_t Flags);
// KeepData copies the driver copy back first; forced while others hold references.
bool kvBitmap_DetachDriver(kvBitmap* Bitmap, bool KeepData);
DRV_THandle* kvBitmap_GetTHandle(kvBitmap* Bitmap);
// A new texture handle in the best format the driver offers; null on failure.
DRV_THandle* Bitmap_CreateTHandle(DRV_Driver* Driver, std::int32_t Width, std::int32_t Height,
                                  std::int32_t MipCount, kvPixelFormat PreferredFormat, kvPixelFormat Format,
                                  std::int32_t HasColorKey, std::int32_t WantAlpha, std::int32_t HasAlphaBitmap,
                                  std::uint32_t Flags);
// Picks the best-scoring entry of Formats[0 .. Count-1]; ties keep the earlier one.
bool kvBitmap_ChooseDriverFormat(kvPixelFormat SeekFormat, kvPixelFormat Format, std::int32_t HasColorKey,
                                 std::int32_t WantAlpha, std::int32_t HasAlphaBitmap, std::uint32_t Flags,
                                 const DRV_PixelFormat* Formats, std::int32_t Count, DRV_PixelFormat* Chosen);
bool Update_SystemToDriver(kvBitmap* Bitmap);
bool Update_DriverToSystem(kvBitmap* Bitmap);
bool MakeDriverLockInfo(kvBitmap* Bitmap, std::int32_t Mip, kvBitmap_Info* Info);
kvBitmap* CreateLockFromMipOnDriver(kvBitmap* Owner, std::int32_t Mip, std::int32_t Step);
// Gives the bitmap a 256-entry system palette (Driver null) or driver palette when it has none.
bool AllocPal(kvBitmap* Bitmap, kvPixelFormat Format, DRV_Driver* Driver);

// Setters of the driver request; those that change an attached bitmap's copy re-attach it.
bool kvBitmap_SetDriverFlags(kvBitmap* Bitmap, std::uint32_t Flags);  // a refusal stores 0
bool kvBitmap_SetMipCount(kvBitmap* Bitmap, std::int32_t Count);
bool kvBitmap_SetPrefferedFormat(kvBitmap* Bitmap, kvPixelFormat Format);
bool kvBitmap_SetGammaCorrection(kvBitmap* Bitmap, float NewGamma, bool Apply);  // sets GammaFixed
bool kvBitmap_SetGammaValue(kvBitmap* Bitmap, float NewGamma);  // no change once GammaFixed
