// Building a 256-colour palette from a bitmap's pixels: a colour tree in a YUV space,
// reduced by error, and an optional sampling refinement.
#pragma once

#include <cstdint>

#include "engine/Bitmap/bitmap.h"

// Use-counted node pool; started with the first bitmap, stopped with the last.
void PaletteCreate_Start();
void PaletteCreate_Stop();

kvBitmap_Palette* createPalette(const kvBitmap_Info* Info, const void* Pixels);
kvBitmap_Palette* createPaletteFromBitmap(kvBitmap* Bitmap, bool Optimize);
kvBitmap_Palette* createPalGood(const kvBitmap_Info* Info, const void* Pixels);  // format 9, 256 entries
// Entries: 256 x R, G, B bytes, refined in place.
void palOptimize(const kvBitmap_Info* Info, const void* Pixels, std::uint8_t* Entries, std::int32_t Count,
                 std::int32_t MaxSamples);

void RGB_to_YUV(std::int32_t R, std::int32_t G, std::int32_t B, std::int32_t& Y, std::int32_t& U, std::int32_t& V);
// Converts Count Y, U, V byte triples to R, G, B in place.
void YUV_to_RGB(std::uint8_t* Triples, std::int32_t Count);
