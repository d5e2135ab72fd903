// Gamma correction of the driver copy of bitmaps, forward and inverse.
#pragma once

#include <cstdint>

#include "engine/Bitmap/bitmap.h"

bool kvBitmap_Gamma_Apply(kvBitmap* Bitmap, bool Invert);
// Corrects Width x Height pixels in place, rows Stride pixels apart; key pixels stay.
bool GammaCorrect_Data(void* Bits, const kvBitmap_Info* Info, bool Invert);
bool GammaCorrect_Data_565(void* Bits, const kvBitmap_Info* Info);
bool GammaCorrect_Data_4444(void* Bits, const kvBitmap_Info* Info);

// The 256-entry tables as last built, and a rebuild for a gamma (no work when unchanged).
const std::uint32_t* kvBitmap_Gamma_Table();
const std::uint32_t* kvBitmap_Gamma_InverseTable();
void kvBitmap_Gamma_BuildTables(float Gamma);
