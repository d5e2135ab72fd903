// The engine's built-in font sheet: an 8-bit palettised BMP of 1024 x 14 pixels with the
// glyph of code c (0-127) in the 8 x 14 cell at x = 8c, index 0 the transparent
// background. Rendered by tools/mkfontsheet at build time.
#pragma once

#include <cstdint>
#include <span>

std::span<const std::uint8_t> Engine_FontSheetImage();

struct kvEngine;
// InitFonts over another image (tests hand it broken ones).
bool InitFontsFromImage(kvEngine* Engine, const void* Image, std::uint64_t Size);
