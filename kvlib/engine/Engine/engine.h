// The engine object: the one place that talks to the render driver for everything drawn.
// Only the parts the bitmap and 2D modules use exist so far; creation and the driver
// start come with the rest of the engine.
#pragma once

#include <cstdint>

struct DRV_Driver;
struct kvBitmap;
struct BitmapList;

// Seven bytes, in this order.
struct kvEngine_Detail {
    std::uint8_t WorldDetail;          // 0
    std::uint8_t Stored[2];            // 1, 32
    std::uint8_t TextureScaleShift;    // 0
    std::uint8_t Reserved;             // 0
    std::uint8_t ObjectTextureDetail;  // 0
    std::uint8_t BitmapLoadDetail;     // 0: halvings of a bitmap read with the default detail
};

struct kvEngine {
    DRV_Driver* Driver;  // the active driver record, null when none
    std::int32_t DriverActive;
    kvEngine_Detail Detail;
    std::int32_t NeedsReattach;
    std::int32_t BitmapsChanged;
    BitmapList* Bitmaps;  // the engine's own bitmaps
    float BitmapGamma;
};

bool kvEngine_AddBitmap(kvEngine* Engine, kvBitmap* Bitmap, std::uint32_t Flags);
bool kvEngine_RemoveBitmap(kvEngine* Engine, kvBitmap* Bitmap);
void kvEngine_SetDetailSettings(kvEngine* Engine, const kvEngine_Detail* Detail);
