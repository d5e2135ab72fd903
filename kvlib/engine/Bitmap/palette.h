// Bitmap palettes: counted lists of colour entries in one pixel format, with an optional
// colour key held as a pixel value and as the index of the transparent entry. A palette
// lives in memory or in the render driver as a one-row texture handle.
#pragma once

#include <cstdint>

#include "engine/Bitmap/bitmap.h"

struct kvBitmap_Palette {
    std::int32_t LockCount;  // 0 or 1, locks do not nest
    std::int32_t RefCount;
    kvPixelFormat Format;
    std::int32_t EntryCount;
    std::int32_t HasColorKey;
    std::uint32_t ColorKey;
    std::int32_t KeyIndex;   // -1 for a new driver palette
    std::uint8_t* Entries;   // memory palettes only
    DRV_Driver* Driver;      // driver palettes only
    DRV_THandle* THandle;
    std::uint8_t* LockedBits;
};

// Null when the format has no red mask or the entries would take no (or too many) bytes.
kvBitmap_Palette* kvBitmap_Palette_Create(kvPixelFormat Format, std::int32_t EntryCount);
kvBitmap_Palette* Palette_CreateFromDriver(DRV_Driver* Driver, kvPixelFormat Format, std::int32_t EntryCount);
// False while locked (pointer kept); else drops a reference and clears the pointer.
bool kvBitmap_Palette_Destroy(kvBitmap_Palette** Palette);
bool kvBitmap_Palette_Lock(kvBitmap_Palette* Palette, std::uint8_t** Bits, kvPixelFormat* Format,
                           std::int32_t* EntryCount);
// The final unlock puts the key entry back and moves other entries off the key.
bool kvBitmap_Palette_UnLock(kvBitmap_Palette* Palette);
bool kvBitmap_Palette_GetEntry(kvBitmap_Palette* Palette, std::int32_t Index, std::uint32_t* Pixel);
bool kvBitmap_Palette_SetEntry(kvBitmap_Palette* Palette, std::int32_t Index, std::uint32_t Pixel);
bool kvBitmap_Palette_SetEntryColor(kvBitmap_Palette* Palette, std::int32_t Index, std::int32_t R, std::int32_t G,
                                    std::int32_t B, std::int32_t A);
bool kvBitmap_Palette_GetData(kvBitmap_Palette* Palette, void* Buffer, kvPixelFormat BufferFormat,
                              std::int32_t Count);
bool kvBitmap_Palette_SetData(kvBitmap_Palette* Palette, const void* Buffer, kvPixelFormat BufferFormat,
                              std::int32_t Count);
bool kvBitmap_Palette_Copy(kvBitmap_Palette* Src, kvBitmap_Palette* Dst);
bool kvBitmap_Palette_SetFormat(kvBitmap_Palette* Palette, kvPixelFormat Format);
bool kvBitmap_Palette_GetInfo(kvBitmap_Palette* Palette, kvBitmap_Info* Info);

// Entry conversion between formats; the palettes (either may be null) only supply keys.
bool Palette_ConvertEntries(kvPixelFormat SrcFormat, const void* SrcBytes, kvBitmap_Palette* SrcPalette,
                            kvPixelFormat DstFormat, void* DstBytes, kvBitmap_Palette* DstPalette,
                            std::int32_t Count);
