// The one routine that moves pixels between two pixel sets that may differ in format,
// colour key, palette and separate alpha.
#pragma once

#include <cstdint>

#include "engine/Bitmap/bitmap.h"

// Copies SizeX x SizeY pixels from SrcBits to DstBits. The bitmaps (may be null) supply
// palettes and alpha locks. A palette made for the destination is stored in DstInfo.
bool kvBitmap_BlitData(const kvBitmap_Info* SrcInfo, const void* SrcBits, kvBitmap* SrcBitmap,
                       kvBitmap_Info* DstInfo, void* DstBits, kvBitmap* DstBitmap, std::int32_t SizeX,
                       std::int32_t SizeY);
