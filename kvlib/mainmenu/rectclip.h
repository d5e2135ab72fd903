// Placing a source rectangle at a destination point and cutting it to a clip rectangle.
#pragma once

#include <cstdint>

#include "engine/Bitmap/kvrect.h"

// The source becomes a rectangle of its size at (DestX, DestY) (centred on it when Centred
// is 1), cut to Clip; the source shrinks by the same amounts and the clipped top-left
// corner goes to X, Y. 1 when something remains, else 0.
int kvRect_Clip(kvRect* Source, std::int32_t* X, std::int32_t* Y, std::int32_t DestX, std::int32_t DestY,
                const kvRect* Clip, int Centred);
