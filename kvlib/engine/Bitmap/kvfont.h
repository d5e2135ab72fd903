// Engine fonts: TrueType glyphs rendered once into 256 x 256 palettized sheets that the
// engine attaches as 2D textures, and text drawn into bitmaps from those sheets (or,
// for a font without sheets, through a GDI DIB section).
#pragma once

#include <cstdint>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/kvrect.h"
#include "platform/win32/types.h"

struct kvEngine;

// One glyph sheet; sheets form a list, newest first.
struct kvFont_Sheet {
    kvFont_Sheet* Next;
    kvBitmap* Bitmap;  // owned; registered with the font's engine
    std::int16_t CursorX, CursorY;
};

struct kvFont_Glyph {
    kvFont_Sheet* Sheet;  // null: no glyph
    std::int32_t X0, X1, Y0, Y1;  // box on the sheet, right and bottom exclusive
    std::int32_t OriginX, OriginY;  // left bearing; top of the box above the baseline
    std::int32_t Advance;
};

struct kvFont {
    char FaceName[64];
    std::int16_t Height;  // pixels
    std::int16_t Weight;
    kvFont_Sheet* Sheets;
    kvFont_Glyph Glyphs[256];
    kvEngine* Engine;
    std::int32_t Antialias;  // 65 grey levels when set, 1-bit glyphs when clear
    std::int32_t RefCount;
    // Characters left by kvFont_AddCharactersOnFirstUse; none while First > Last.
    std::int32_t PendingFirst = 0, PendingLast = -1;
};

constexpr std::uint32_t kvFont_WordWrap = 0x2;

kvFont* kvFont_Create(kvEngine* Engine, const char* FaceName, std::int32_t Height, std::int32_t Weight,
                      std::int32_t Antialias);
// Drops a reference; the last one frees the sheets and the font and clears the pointer.
void kvFont_Destroy(kvFont** Font);
// Renders First..Last (both included) into the sheets; always 1.
std::int32_t kvFont_AddCharacters(kvFont* Font, std::int32_t First, std::int32_t Last);
// As kvFont_AddCharacters, done by the first call that adds characters, draws or measures
// text with the font: one that may never draw makes no sheets. Always 1.
std::int32_t kvFont_AddCharactersOnFirstUse(kvFont* Font, std::int32_t First, std::int32_t Last);
// Colour channels are 0..255; Clip may be null. Answers the index of the last character
// of the last line that the area's right edge ended (of the last line when the text fits),
// 0 when drawn through a DIB section.
std::int32_t kvFont_DrawTextToBitmap(kvFont* Font, const char* Text, const kvRect* Area, float R, float G, float B,
                                     float A, std::uint32_t Flags, const kvRect* Clip, kvBitmap* Target);
// Rect is inclusive on all sides. Always 1.
std::int32_t kvFont_RenderTextDIB(kvFont* Font, const char* Text, const RECT* Rect, kvBitmap* Target, float R,
                                  float G, float B, float A, std::uint32_t Flags);
std::int32_t kvFont_GetStringPixelWidth(kvFont* Font, const char* Text);
