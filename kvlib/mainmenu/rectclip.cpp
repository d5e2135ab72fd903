/*
 * Places and clips in one pass: whatever is cut from the left or top of the source is also added
 * to the destination corner, so the pixels that remain land where they would have without
 * clipping.
 */
#include "mainmenu/rectclip.h"

#include <algorithm>

// Rectangles are half-open: Right and Bottom lie just outside, so the width is Right - Left.
int kvRect_Clip(kvRect* Source, std::int32_t* X, std::int32_t* Y, std::int32_t DestX, std::int32_t DestY,
                const kvRect* Clip, int Centred) {
    if (!Source || !Clip) return 0;
    // 64-bit so that rectangles near the ends of the int32 range cannot overflow.
    const std::int64_t width = std::int64_t(Source->Right) - Source->Left;
    const std::int64_t height = std::int64_t(Source->Bottom) - Source->Top;
    if (width <= 0 || height <= 0) return 0;

    std::int64_t left = DestX;
    std::int64_t top = DestY;
    if (Centred == 1) {
        left -= width / 2;
        top -= height / 2;
    }
    const std::int64_t right = left + width;
    const std::int64_t bottom = top + height;

    // A source 0 to 100 wide at DestX 50 with a clip of 60 to 120 spans 50 to 150, so 10 go on the
    // left and 30 on the right: the source becomes 10 to 70 and X becomes 60.
    const std::int64_t cutLeft = std::max<std::int64_t>(0, std::int64_t(Clip->Left) - left);
    const std::int64_t cutTop = std::max<std::int64_t>(0, std::int64_t(Clip->Top) - top);
    const std::int64_t cutRight = std::max<std::int64_t>(0, right - Clip->Right);
    const std::int64_t cutBottom = std::max<std::int64_t>(0, bottom - Clip->Bottom);
    // Tested before the first write, so a 0 leaves Source, X and Y as they were.
    if (cutLeft + cutRight >= width || cutTop + cutBottom >= height) return 0;

    Source->Left += static_cast<std::int32_t>(cutLeft);
    Source->Right -= static_cast<std::int32_t>(cutRight);
    Source->Top += static_cast<std::int32_t>(cutTop);
    Source->Bottom -= static_cast<std::int32_t>(cutBottom);
    if (X) *X = static_cast<std::int32_t>(left + cutLeft);
    if (Y) *Y = static_cast<std::int32_t>(top + cutTop);
    return 1;
}
