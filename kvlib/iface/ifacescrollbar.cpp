/*
 * Draws the scroll bars and turns mouse input into a position between 0 and 1. Dragging, the
 * wheel, opening and drawing all end in UpdateThumb, which clamps the position, passes it to the
 * listener, reads it back and, for a vertical bar, works out where the thumb lies on screen. The
 * draw methods then use the cached position, so UpdateThumb has to run before them in each frame.
 * Track coordinates are relative to the window, and WindowOffset turns them into screen
 * coordinates.
 */
#include "iface/ifacescrollbar.h"

#include <algorithm>
#include <cmath>

#include "definitions/texturerscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "host/hostcontext.h"
#include "iface/ifacecolorset.h"

namespace {

const float ifacescrollbar_White[4] = {255.0f, 255.0f, 255.0f, 255.0f};

// The thumb parts in the bar texture.
constexpr RECT ifacescrollbar_TopCap{130, 16, 141, 20};
constexpr RECT ifacescrollbar_Middle{130, 20, 141, 25};
constexpr RECT ifacescrollbar_BottomCap{130, 25, 141, 29};
constexpr RECT ifacescrollbar_Knob{130, 16, 141, 29};
constexpr RECT ifacescrollbar_SmallKnob{130, 16, 137, 23};
constexpr std::int32_t ifacescrollbar_CapHeight = 4;
constexpr float ifacescrollbar_BackgroundShade = 0.4f;
// Cached values follow the listener only when it moved by more than this.
constexpr float ifacescrollbar_Tolerance = 0.001f;

TEXTURERSCMGR* ifacescrollbar_Textures() {
    HOSTCONTEXT* context = GetIFACEContext();
    return context ? context->textureManager : nullptr;
}

const float* ifacescrollbar_DefaultColour() {
    const IFACECOLORSET* colors = GetIFACEColorSet();
    return colors ? static_cast<const float*>(colors->Default) : ifacescrollbar_White;
}

// NaN fails both comparisons and comes out unchanged, so the callers test for it first.
float ifacescrollbar_Clamp01(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

// trunc(length x fraction) without leaving the 32-bit range, whatever the fraction holds.
std::int32_t ifacescrollbar_Scaled(std::int32_t length, float fraction) {
    // The product is checked as a double because casting an out-of-range value to an integer is
    // undefined. A length of 200 and a fraction of 0.25 give 50.
    const double v = std::trunc(static_cast<double>(length) * static_cast<double>(fraction));
    if (!(v >= -2147483648.0)) return INT32_MIN;  // NaN too
    if (v >= 2147483647.0) return INT32_MAX;
    return static_cast<std::int32_t>(v);
}

}  // namespace

IFACESCROLLBAR::IFACESCROLLBAR(IFACEOBJECT* window, std::int32_t orientation, std::int32_t first,
                               std::int32_t second, std::int32_t third, IFACESCROLLBARLISTENER* listener)
    : IFACECONTROL(window, nullptr),
      orientation(orientation),
      first(first),
      second(second),
      third(third),
      listener(listener) {
    // A vertical bar is 11 pixels wide, the width of the thumb parts in the texture. Its top edge
    // is the track's start, which DrawVerticalThumb relies on when it measures from y.
    const RECT rect = IsVertical() ? RECT{first, second, first + 11, third} : RECT{first, third - 6, second + 13, third + 7};
    IFACEOBJECT::SetRect(&rect);
    if (TEXTURERSCMGR* textures = ifacescrollbar_Textures()) {
        bitmap = static_cast<kvBitmap*>(textures->GetRef(TextureId, TextureGroup));
        // An id the manager does not know is served, and counted, as id 0 of the group.
        if (bitmap) fetchedId = textures->HasEntry(TextureId, TextureGroup) ? TextureId : 0;
    }
}

IFACESCROLLBAR::~IFACESCROLLBAR() {
    if (!bitmap) return;
    // The reference goes back under the id it was counted as, which is 0 when the manager did not
    // know TextureId.
    if (TEXTURERSCMGR* textures = ifacescrollbar_Textures()) textures->ReleaseRef(fetchedId, TextureGroup);
}

void IFACESCROLLBAR::SetTrack(std::int32_t newFirst, std::int32_t newSecond, std::int32_t newThird) {
    first = newFirst;
    second = newSecond;
    third = newThird;
    const RECT rect = IsVertical() ? RECT{first, second, first + 11, third}
                                   : RECT{first - 12, third - 6, second + 13, third + 7};
    IFACEOBJECT::SetRect(&rect);
}

float IFACESCROLLBAR::GetPosition() {
    if (listener) {
        const float now = listener->GetPosition();
        // A NaN from the listener fails this comparison, so the cache keeps its last good value.
        if (std::fabs(now - position) > ifacescrollbar_Tolerance) position = now;
    }
    return position;
}

float IFACESCROLLBAR::GetVisibleFraction() {
    if (listener) {
        const float now = listener->GetVisibleFraction();
        if (std::fabs(now - visibleFraction) > ifacescrollbar_Tolerance) visibleFraction = now;
    }
    return visibleFraction;
}

void IFACESCROLLBAR::SetVisibleFraction(float fraction) {
    if (std::isnan(fraction)) return;
    visibleFraction = ifacescrollbar_Clamp01(fraction);
}

void IFACESCROLLBAR::WindowOffset(std::int32_t* px, std::int32_t* py) const {
    *px = 0;
    *py = 0;
    if (parent) parent->AddScreenOffset(px, py);
}

// A NaN skips the move and just places the thumb again. Otherwise the listener is told first and
// then asked, so a listener that settles on another position has the last word.
void IFACESCROLLBAR::UpdateThumb(float p) {
    if (!std::isnan(p)) {
        position = ifacescrollbar_Clamp01(p);
        if (listener) listener->SetPosition(position);
    }
    const float at = GetPosition();
    // A horizontal bar has no thumb range to keep; its knob is placed from the position while
    // drawing.
    if (!IsVertical()) return;
    std::int32_t px, py;
    WindowOffset(&px, &py);
    const std::int32_t top = py + second, bottom = py + third;
    const std::int32_t length = third - second;
    // A bar laid out before its window has no track: nothing to place a thumb on.
    if (length <= 0) {
        thumbStart = thumbEnd = top;
        return;
    }
    // On a track from 100 to 300 with the window at 0, position 0.5 gives a centre of 100 + 100 -
    // 6 = 194. A visible fraction of 0.25 makes the thumb 50 long, so it runs from 169 to 219. At
    // position 1 it would run from 269 to 319 and is pushed back to 250 to 300.
    const std::int32_t centre = top + ifacescrollbar_Scaled(length, at) - 6;
    std::int32_t thumb = ifacescrollbar_Scaled(length, GetVisibleFraction());
    // The minimum is applied last, so on a track shorter than 13 the thumb is longer than the
    // track, and DrawVerticalThumb then draws nothing.
    thumb = std::max(std::min(thumb, length), MinThumbLength);
    thumbStart = std::max(centre - thumb / 2, top);
    thumbEnd = thumbStart + thumb;
    if (thumbEnd > bottom) {
        thumbStart -= thumbEnd - bottom;
        thumbEnd = bottom;
    }
}

bool IFACESCROLLBAR::OnDragMove(std::int32_t x, std::int32_t y) {
    const std::int32_t start = GetTrackStart(), length = GetTrackEnd() - start;
    if (length <= 0) return true;  // no track to point at: the position stays
    std::int32_t px, py;
    WindowOffset(&px, &py);
    // With a vertical track from 100 to 300 in a window at y 50, a cursor at y 200 is 50 along the
    // track, which gives 50 / 200 = 0.25. A cursor past either end gives a value outside 0 to 1,
    // which UpdateThumb clamps.
    const std::int32_t along = IsVertical() ? y - start - py : x - start - px;
    UpdateThumb(static_cast<float>(static_cast<double>(along) / static_cast<double>(length)));
    return true;
}

bool IFACESCROLLBAR::OnWheelUp(std::int32_t, std::int32_t) {
    UpdateThumb(GetPosition() - WheelStep);
    return true;
}

bool IFACESCROLLBAR::OnWheelDown(std::int32_t, std::int32_t) {
    UpdateThumb(GetPosition() + WheelStep);
    return true;
}

bool IFACESCROLLBAR::OnOwnerOpened() {
    UpdateThumb(GetPosition());
    return true;
}

bool IFACESCROLLBAR::DrawVerticalThumb() {
    const std::int32_t length = third - second;
    const std::int32_t thumb = thumbEnd - thumbStart;
    // Everything is visible: nothing to scroll.
    if (length <= 0 || thumb >= length || !bitmap) return true;
    std::int32_t ax = x, ay = y;
    if (parent) parent->AddScreenOffset(&ax, &ay);
    const float at = position;
    // Taking off the same share of the thumb keeps it inside the track at both ends. With a track
    // of 200 and a thumb of 50, position 0 draws it at 0, position 0.5 at 75 and position 1 at
    // 150, where its bottom meets the end.
    const std::int32_t top = ay + ifacescrollbar_Scaled(length, at) - ifacescrollbar_Scaled(thumb, at);
    HOSTCONTEXT* context = GetIFACEContext();
    GFXUTIL gfx(context ? context->engineManager : nullptr);
    const float* colour = ifacescrollbar_DefaultColour();
    bool drawn = gfx.DrawBitmapPart(bitmap, &ifacescrollbar_TopCap, ax, top, 1.0f, colour, IFACE_DrawFlags);
    // The middle part is stretched between the two caps. The shortest thumb, 13, leaves it 5 rows,
    // which is its height in the texture.
    const RECT middle{ax, top + ifacescrollbar_CapHeight, ax + width, top + thumb - ifacescrollbar_CapHeight};
    // The call stands before "&& drawn" so that a part that failed does not keep the later ones
    // from being drawn.
    drawn = gfx.DrawBitmapRect(bitmap, &ifacescrollbar_Middle, &middle, 1.0f, colour, IFACE_DrawFlags) && drawn;
    drawn = gfx.DrawBitmapPart(bitmap, &ifacescrollbar_BottomCap, ax, top + thumb - ifacescrollbar_CapHeight, 1.0f,
                               colour, IFACE_DrawFlags) &&
            drawn;
    return drawn;
}

bool IFACESCROLLBAR::Draw(float) {
    if (!visible) return true;
    UpdateThumb(GetPosition());
    if (IsVertical()) return DrawVerticalThumb();
    std::int32_t ax = x, ay = y;
    if (parent) parent->AddScreenOffset(&ax, &ay);
    HOSTCONTEXT* context = GetIFACEContext();
    GFXUTIL gfx(context ? context->engineManager : nullptr);
    const float* colour = ifacescrollbar_DefaultColour();
    bool drawn = true;
    // The background is inset by 10 at the sides and 4 at top and bottom, so a smaller bar would
    // give it no size.
    if (trackBackground && width > 20 && height > 8) {
        // Red, green and blue drop to 40 percent, 255 becoming 102, while alpha stays as it is.
        const float shade[4] = {colour[0] * ifacescrollbar_BackgroundShade, colour[1] * ifacescrollbar_BackgroundShade,
                                colour[2] * ifacescrollbar_BackgroundShade, colour[3]};
        drawn = gfx.DrawBitmap(nullptr, ax + 10, ay + 4, 1.0f, width - 20, height - 8, shade, IFACE_DrawFlags);
    }
    const std::int32_t length = second - first;
    if (length <= 0 || !bitmap) return drawn;
    std::int32_t px, py;
    WindowOffset(&px, &py);
    const std::int32_t knobX = px + first + ifacescrollbar_Scaled(length, position) - 13;
    return gfx.DrawBitmapPart(bitmap, &ifacescrollbar_Knob, knobX, py + third - 6, 1.0f, colour, IFACE_DrawFlags) &&
           drawn;
}

bool IFACESCROLLBAR2::Draw(float time) {
    if (!visible) return true;
    if (IsVertical()) return IFACESCROLLBAR::Draw(time);
    UpdateThumb(GetPosition());
    const std::int32_t length = second - first;
    if (length <= 0 || !bitmap) return true;
    std::int32_t px, py;
    WindowOffset(&px, &py);
    HOSTCONTEXT* context = GetIFACEContext();
    GFXUTIL gfx(context ? context->engineManager : nullptr);
    // The knob is 7 pixels wide and high, so 3 pixels less on both axes centres it on the track
    // point.
    const std::int32_t knobX = px + first + ifacescrollbar_Scaled(length, position) - 3;
    return gfx.DrawBitmapPart(bitmap, &ifacescrollbar_SmallKnob, knobX, py + third - 3, 1.0f,
                              ifacescrollbar_DefaultColour(), IFACE_DrawFlags);
}
