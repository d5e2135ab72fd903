// Number and rank drawing shared by the HUD windows.
#include <cstdint>

#include "engine/Bitmap/gfxutil.h"
#include "host/hostcontext.h"
#include "iface/hudfunctions.h"
#include "iface/ifacecolorset.h"
#include "iface/ifaceobject.h"

namespace {

const float hudfunctions_draw_White[4] = {255.0f, 255.0f, 255.0f, 255.0f};

// DrawText takes a terminated string, so the single character is wrapped in one.
void hudfunctions_draw_Char(FONTBITMAP* font, char c, std::int32_t left, std::int32_t y) {
    const char text[2] = {c, '\0'};
    font->DrawText(text, static_cast<float>(left), static_cast<float>(y), 1.0f, nullptr);
}

// The rank steps: the value each goes up to, its symbol row, symbol width and count.
struct hudfunctions_draw_RankStep {
    std::int32_t upTo, row, width, count;
};
// The rows must stay sorted by upTo, because DrawRankSymbols stops at the first one the value does
// not exceed.
constexpr hudfunctions_draw_RankStep hudfunctions_draw_RankSteps[] = {
    {5, 0, 8, 1},   {7, 0, 8, 2},   {10, 0, 8, 3},  {15, 0, 8, 4},  {21, 1, 9, 1},  {28, 1, 9, 2},
    {36, 1, 9, 3},  {45, 1, 9, 4},  {55, 2, 10, 1}, {75, 2, 10, 2}, {100, 2, 10, 3},
};

}  // namespace

// Draws from the last digit leftwards, with x as the right edge that moves along. With x 100,
// width 8 and a dot 3 wide, -1234 puts 4, 3 and 2 in the cells starting at 92, 84 and 76, the dot
// at 73, the 1 in the cell at 65, and the minus sign ending at 65.
void DrawGroupedNumber(std::int32_t value, std::int32_t width, std::int32_t x, std::int32_t y, const float* colour,
                       FONTBITMAP* font) {
    if (!font || !font->Attached) return;
    font->Begin(IFACE_DrawFlags, nullptr);
    font->SetColor(PackIFACEColor(colour ? colour : hudfunctions_draw_White));
    // 64 bits: the magnitude of the most negative value does not fit in 32.
    std::uint64_t magnitude = value < 0 ? static_cast<std::uint64_t>(-static_cast<std::int64_t>(value))
                                        : static_cast<std::uint64_t>(value);
    const std::int32_t dotWidth = font->GetCharWidth('.', 1.0f);
    int index = 0;
    // The test comes after the body so that a value of 0 still draws one digit.
    do {
        if (index > 0 && index % 3 == 0) {
            hudfunctions_draw_Char(font, '.', x - dotWidth, y);
            x -= dotWidth;
        }
        const char digit = static_cast<char>('0' + magnitude % 10);
        // Digits narrower than the cell are centred in it, which keeps columns aligned in a
        // proportional font.
        hudfunctions_draw_Char(font, digit, x - width + (width - font->GetCharWidth(digit, 1.0f)) / 2, y);
        x -= width;
        magnitude /= 10;
        ++index;
    } while (magnitude > 0);
    if (value < 0) hudfunctions_draw_Char(font, '-', x - font->GetCharWidth('-', 1.0f), y);
    font->End();
}

// Here too x is the right edge. A value of 30 selects the step up to 36: three symbols 9 wide give
// a span of 27, cut from 82 to 109 across and 184 to 194 down, and drawn starting at x - 27.
void DrawRankSymbols(std::int32_t x, std::int32_t y, std::int32_t value, HOSTCONTEXT* context, kvBitmap* bitmap,
                     const float* colour) {
    if (!context || !context->engineManager || !bitmap) return;
    const hudfunctions_draw_RankStep* step = &hudfunctions_draw_RankSteps[0];
    for (const hudfunctions_draw_RankStep& candidate : hudfunctions_draw_RankSteps) {
        // Assigned before the test, so a value above 100 keeps the last step.
        step = &candidate;
        if (value <= candidate.upTo) break;
    }
    const std::int32_t span = step->width * step->count;
    const RECT source{82, 170 + 14 * step->row, 82 + span, 180 + 14 * step->row};
    GFXUTIL gfx(context->engineManager);
    gfx.DrawBitmapPart(bitmap, &source, x - span, y, 1.0f, colour ? colour : hudfunctions_draw_White,
                       IFACE_DrawFlags);
}
