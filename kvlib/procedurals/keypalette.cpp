/*
 * Builds a 256-entry palette by walking the indexes 0 to 255 along three keys of a constant table,
 * then sets it on the bitmap. Nothing is kept between calls, and the local palette reference is
 * dropped whether or not filling and setting succeeded.
 */
#include "procedurals/keypalette.h"

#include <algorithm>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/palette.h"

namespace {

struct Key {
    float Position, Alpha, Red, Green, Blue;
};

constexpr Key Keys[ProcKeyPalette_Count][3] = {
    {{0, 0, 0, 0, 0}, {30, 70, 0, 30, 0}, {180, 255, 255, 255, 25}},      // slime
    {{0, 0, 0, 0, 0}, {30, 70, 40, 0, 0}, {180, 255, 255, 255, 25}},      // fire
    {{0, 0, 0, 0, 0}, {30, 70, 70, 10, 0}, {180, 255, 255, 255, 25}},     // orange
    {{0, 0, 0, 0, 0}, {30, 60, 5, 5, 30}, {180, 255, 100, 100, 165}},     // blue
};

}  // namespace

bool ProcKeyPalette_Set(kvBitmap* Bitmap, std::int32_t Number) {
    if (!Bitmap || Number < 0 || Number >= ProcKeyPalette_Count) return false;
    kvBitmap_Palette* palette = kvBitmap_Palette_Create(kvPixelFormat_ARGB32, 256);
    if (!palette) return false;
    const Key* keys = Keys[Number];
    int c = 0;
    bool ok = true;
    for (int i = 0; i < 256 && ok; ++i) {
        // Once c reaches key 2, n stays at 2 as well: both ends are the same key, so the remaining
        // entries repeat its colour.
        const int n = std::min(c + 1, 2);
        const float t = std::clamp((static_cast<float>(i) - keys[c].Position) / keys[n].Position, 0.0f, 1.0f);
        auto channel = [t](float from, float to) {
            // Key values count in eighths of the final channel: 30 becomes 240, while 100 would be
            // 800 and is capped at 255.
            return static_cast<std::int32_t>(std::min(255.0f, (from + (to - from) * t) * 8.0f));
        };
        ok = kvBitmap_Palette_SetEntryColor(palette, i, channel(keys[c].Red, keys[n].Red),
                                            channel(keys[c].Green, keys[n].Green),
                                            channel(keys[c].Blue, keys[n].Blue), channel(keys[c].Alpha, keys[n].Alpha));
        if (static_cast<float>(i) >= keys[n].Position) c = n;
    }
    if (ok) ok = kvBitmap_SetPalette(Bitmap, palette);
    kvBitmap_Palette_Destroy(&palette);  // the bitmap keeps its own reference
    return ok;
}
