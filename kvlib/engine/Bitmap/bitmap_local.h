// Shared by the bitmap module's own files only.
#pragma once

#include <cstdint>

#include "engine/Bitmap/bitmap.h"

// One engine error-log entry for a module of the bitmap family (path as the module names it).
void kvBitmap_LogError(const char* module, int line, const char* message);
#define KVBITMAP_ERROR(message) kvBitmap_LogError("kvlib/engine/Bitmap/bitmap", __LINE__, message)

// Bytes of mip m of an info (stride and height shifted with rounding up); false, with an
// error-log entry, when the size is negative or the buffer would not fit in 31 bits.
bool kvBitmap_MipBytes(const kvBitmap_Info& Info, std::int32_t Mip, std::uint32_t& Bytes);
// Info reduced to mip m: sizes shifted with rounding up, FirstMip = LastMip = m.
kvBitmap_Info kvBitmap_MipInfo(const kvBitmap_Info& Info, std::int32_t Mip);

// Palette references are taken only while the count is positive.
void kvBitmap_Palette_AddRef(kvBitmap_Palette* Palette);

// Lock records.
kvBitmap* MakeLock(kvBitmap* Owner, std::int32_t Mip, std::int32_t Step);
kvBitmap* CreateLockFromMipSystem(kvBitmap* Owner, std::int32_t Mip, std::int32_t Step);
bool UnLock(kvBitmap* Lock, bool WriteBack);
// A bitmap that is no lock, has no lock out and owns its pixels.
bool kvBitmap_IsOriginal(const kvBitmap* Bitmap);

// Mips.
bool MakeSystemMips(kvBitmap* Bitmap, std::int32_t Low, std::int32_t High);
bool UpdateMips(kvBitmap* Bitmap, std::int32_t Src, std::int32_t Dst);
bool UpdateMips_System(kvBitmap* Bitmap, std::int32_t Src, std::int32_t Dst);
bool UpdateMips_Data(const kvBitmap_Info* SrcInfo, const void* SrcBits, const kvBitmap_Info* DstInfo, void* DstBits);
bool UsesColorKey(kvBitmap* Bitmap);
