// Engine bitmaps: reference-counted pixel sets of up to eight mips in one classic pixel
// format, with an optional palette, colour key and separate alpha bitmap. All pixel
// access goes through locks, which are bitmaps themselves showing one mip.
#pragma once

#include <cstdint>

#include "engine/Bitmap/pixelformat.h"

struct kvBitmap_Palette;
struct DRV_Driver;
struct DRV_THandle;

constexpr int kvBitmap_MaxMips = 8;

// One set of pixels: the system copy or the driver copy.
struct kvBitmap_Info {
    std::int32_t Width, Height;  // pixels of mip 0
    std::int32_t Stride;         // pixels from one row to the next of mip 0, at least Width
    kvPixelFormat Format;
    std::int32_t FirstMip, LastMip;  // inclusive range held
    std::int32_t HasColorKey;
    std::uint32_t ColorKey;     // a pixel value in Format
    kvBitmap_Palette* Palette;  // counted reference; present for the palettized format
};

struct kvBitmap {
    std::int32_t RefCount;
    kvBitmap_Info Info;  // system copy
    std::uint8_t* Mips[kvBitmap_MaxMips];  // owned unless DataOwner is set
    std::int32_t MipWritten[kvBitmap_MaxMips];  // pixels of its own, not down-sampled
    kvBitmap* AlphaBitmap;  // counted reference; locks read it as 8bit gray
    std::int32_t LockCount;  // 0 unlocked, n read locks, -n write locks
    kvBitmap* LockOwner;  // set only in a lock: the bitmap it locks
    kvBitmap* DataOwner;  // set when Mips point into another bitmap's pixels
    kvPixelFormat PreferredFormat;  // wanted for the driver copy, 0 = none
    std::int32_t DriverMipCount;    // at least 1
    kvBitmap_Info DriverInfo;       // all zero while detached
    std::uint32_t DriverFlags;
    DRV_Driver* Driver;
    DRV_THandle* THandle;
    std::int32_t LockedDriverMip;
    std::int32_t DriverBitsLocked;
    std::int32_t DriverDataNewer;  // the driver copy was written after the system copy
    float Gamma, PreviousGamma;    // 1.0 at creation
    std::int32_t GammaFixed;
    std::uint32_t CompressedSize;  // non-zero: Mips[0] holds a compressed texture file
};

using kvBitmap_EngineCallback = void (*)(void* engine);

// Records and pixels. Sizes whose buffers would not fit in 32 bits are refused.
kvBitmap* kvBitmap_Create(std::int32_t Width, std::int32_t Height, std::int32_t MipCount, kvPixelFormat Format);
kvBitmap* kvBitmap_CreateFromInfo(const kvBitmap_Info* Info);  // takes a palette reference; no pixels
void kvBitmap_CreateRef(kvBitmap* Bitmap);
// Drops a reference; true (and *Bitmap cleared) when it was the last. A lock is unlocked instead.
bool kvBitmap_Destroy(kvBitmap** Bitmap);
// Info = driver info while a texture handle exists, else system info. System may be null.
bool kvBitmap_GetInfo(kvBitmap* Bitmap, kvBitmap_Info* Info, kvBitmap_Info* System);
std::int32_t kvBitmap_Width(kvBitmap* Bitmap);
std::int32_t kvBitmap_Height(kvBitmap* Bitmap);
kvBitmap_Palette* kvBitmap_GetPalette(kvBitmap* Bitmap);  // driver palette when bound, else system

// Locks fill Locks[0 .. LastMip - FirstMip] (index 0 = FirstMip).
bool kvBitmap_LockForRead(kvBitmap* Bitmap, kvBitmap** Locks, std::int32_t FirstMip, std::int32_t LastMip,
                          kvPixelFormat Format, std::int32_t HasColorKey, std::uint32_t ColorKey);
bool kvBitmap_LockForReadNative(kvBitmap* Bitmap, kvBitmap** Locks, std::int32_t FirstMip, std::int32_t LastMip);
bool kvBitmap_LockForWrite(kvBitmap* Bitmap, kvBitmap** Locks, std::int32_t FirstMip, std::int32_t LastMip);
bool kvBitmap_LockForWriteFormat(kvBitmap* Bitmap, kvBitmap** Locks, std::int32_t FirstMip, std::int32_t LastMip,
                                 kvPixelFormat Format);
void* kvBitmap_GetBits(kvBitmap* Lock);  // row 0, pixel 0 of the lock
bool kvBitmap_UnLock(kvBitmap* Lock);    // with write-back
bool kvBitmap_UnLockArray(kvBitmap** Locks, std::int32_t Count);  // without write-back

// Width or Height below 0 means the largest common size.
bool kvBitmap_BlitMipRect(kvBitmap* Src, std::int32_t SrcMip, std::int32_t SrcX, std::int32_t SrcY, kvBitmap* Dst,
                          std::int32_t DstMip, std::int32_t DstX, std::int32_t DstY, std::int32_t Width,
                          std::int32_t Height);
bool kvBitmap_BlitRect(kvBitmap* Src, std::int32_t SrcX, std::int32_t SrcY, kvBitmap* Dst, std::int32_t DstX,
                       std::int32_t DstY, std::int32_t Width, std::int32_t Height);
bool kvBitmap_BlitBitmap(kvBitmap* Src, kvBitmap* Dst);
void kvBitmap_SetEngineCallback(kvBitmap_EngineCallback Callback, void* Engine);

// Mips and setters; only original bitmaps (no lock, no locks out, own pixels) change.
bool kvBitmap_SetFormat(kvBitmap* Bitmap, kvPixelFormat Format, std::int32_t HasColorKey, std::uint32_t ColorKey,
                        kvBitmap_Palette* Palette);
bool kvBitmap_ConvertFormat(kvBitmap* Bitmap, kvPixelFormat Format);  // keeps the key, translated
bool kvBitmap_SetColorKey(kvBitmap* Bitmap, std::int32_t HasColorKey, std::uint32_t ColorKey, std::int32_t Smart);
bool kvBitmap_SetAlpha(kvBitmap* Bitmap, kvBitmap* AlphaBitmap);
bool kvBitmap_SetPalette(kvBitmap* Bitmap, kvBitmap_Palette* Palette);
bool kvBitmap_ClearMips(kvBitmap* Bitmap);
bool kvBitmap_RegenerateMips(kvBitmap* Bitmap);

// Live bitmap records (locks included), for leak checks.
std::int32_t kvBitmap_LiveCount();
