// The three-key palettes that "Smoke" and "ElectricFx" colour their intensities with:
// numbers 0 to 3 (slime, fire, orange, blue), each kind with its own names for them.
#pragma once

#include <cstdint>

struct kvBitmap;

constexpr int ProcKeyPalette_Count = 4;

// Sets a new 256-entry "32 bit ARGB" palette made from the keys of palette Number (0 to 3)
// on the bitmap; false when it cannot be made or set.
bool ProcKeyPalette_Set(kvBitmap* Bitmap, std::int32_t Number);
