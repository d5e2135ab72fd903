/*
 * Shows a small piece of the current world's map that slides beneath a marker fixed in the window.
 * Update keeps the map in step with the compass's world; Draw paints the frame, then either the
 * map or a notice through the frame's opening. DrawMap finds the player's map pixel, and ViewOf
 * cuts the view around it to the map's edges. A button press switches mapShown, which decides
 * whether Draw goes beyond the base window.
 */
#include "iface/ifacemapwindow.h"

#include <algorithm>
#include <cmath>

#include "definitions/texturerscmgr.h"
#include "engine/Bitmap/gfxutil.h"
#include "host/hostcontext.h"
#include "iface/baseiface.h"
#include "iface/ifacecolorset.h"
#include "iface/ifacecompass.h"
#include "iface/ifacefontmanager.h"
#include "worldactor/player/ctrlactor.h"

namespace {

// 139 wide and 113 high, the same as the window's size, so the frame is drawn unscaled from the
// window's corner.
constexpr RECT ifacemapwindow_Frame{236, 163, 375, 276};
constexpr std::int32_t ifacemapwindow_MarkerX = 57, ifacemapwindow_MarkerY = 39;
// The map is seen through the frame's opening.
constexpr std::int32_t ifacemapwindow_ClipLeft = 25, ifacemapwindow_ClipTop = 14;
// These two are insets from the right and bottom edges. In a 139 x 113 window the opening runs
// from 25 to 124 across and from 14 to 107 down.
constexpr std::int32_t ifacemapwindow_ClipRight = 15, ifacemapwindow_ClipBottom = 6;
constexpr std::uint32_t ifacemapwindow_PositionMessage = 10;  // 12 bytes: x, y, z
constexpr std::int32_t ifacemapwindow_HiddenRenderMode = 2;

const float ifacemapwindow_White[4] = {255.0f, 255.0f, 255.0f, 255.0f};

const float* ifacemapwindow_Colour(bool text) {
    const IFACECOLORSET* colors = GetIFACEColorSet();
    if (!colors) return ifacemapwindow_White;
    return text ? static_cast<const float*>(colors->DefaultText) : static_cast<const float*>(colors->Default);
}

}  // namespace

// The window opens itself here; whether the map shows inside it is a separate state, held in
// mapShown.
IFACEMAPWINDOW::IFACEMAPWINDOW(IFACEOBJECT* parent, IFACECOMPASS* compass)
    : IFACEPOPUPWINDOW(parent, nullptr, nullptr),
      background(GetIFACEContext(), SkinTexture, VariantTexturePtr::SlimStep, SlimHudSetting(), SkinGroup),
      compass(compass),
      map(GetIFACEContext()) {
    SetSize(139, 113);
    SetPosition(143, 34);
    mouseTransparent = 1;
    Open();
}

IFACEMAPWINDOW::~IFACEMAPWINDOW() {
    ReleaseMarker();
    map.Release();
}

// A non-null marker means one reference is held. Setting it to null keeps a later call from giving
// the same reference back twice.
void IFACEMAPWINDOW::ReleaseMarker() {
    HOSTCONTEXT* context = GetIFACEContext();
    if (marker && context && context->textureManager) context->textureManager->ReleaseRef(MarkerTexture, SkinGroup);
    marker = nullptr;
}

bool IFACEMAPWINDOW::IsMapShown() { return mapShown != 0; }

void IFACEMAPWINDOW::ShowMap() {
    HOSTCONTEXT* context = GetIFACEContext();
    // Taken only when none is held, so repeated calls do not pile up references. The map still
    // shows if no marker could be had.
    if (!marker && context && context->textureManager)
        marker = static_cast<kvBitmap*>(context->textureManager->GetRef(MarkerTexture, SkinGroup));
    // Forgets the world, so the next Update reads its row afresh.
    map.Release();
    mapShown = 1;
}

void IFACEMAPWINDOW::HideMap() {
    map.Release();
    ReleaseMarker();
    mapShown = 0;
}

void IFACEMAPWINDOW::OnButtonClick(IFACEOBJECT* button) {
    if (button && button == helpButton) {
        IFACEPOPUPWINDOW::OnButtonClick(button);
        return;
    }
    // Whatever is not the help button switches the map, a null button included.
    if (IsMapShown())
        HideMap();
    else
        ShowMap();
}

bool IFACEMAPWINDOW::Update(float dt) {
    const bool result = IFACEPOPUPWINDOW::Update(dt);
    // The compass decides which world should be shown. A differing id forces a reload, since Load
    // alone would keep the old world.
    if (visible && open && compass && compass->GetLastWorldId() != map.GetWorldId()) map.Reload();
    // Covers the cases the reload skips, such as a missing compass or a map released by a world
    // change; it returns at once if a world is already held.
    map.Load();
    return result;
}

bool IFACEMAPWINDOW::HandleEvent(std::uint32_t id, std::int32_t size, void* data) {
    if (id == HUDEVT_WORLDENTER) {
        map.Release();
        return true;
    }
    return IFACEPOPUPWINDOW::HandleEvent(id, size, data);
}

// Cuts the square around the player to the map and takes the same amounts off the window's
// rectangle, so the remaining part stays in place. A left edge of -30 becomes 0 in the source, and
// the destination starts 30 pixels further right.
bool IFACEMAPWINDOW::ViewOf(double h, double v, std::int32_t width, std::int32_t height, RECT* source,
                            RECT* destination) {
    *source = RECT{};
    *destination = RECT{};
    // Clamping would let a NaN through, and converting it to an integer has no defined result.
    if (!std::isfinite(h) || !std::isfinite(v)) return false;
    // The view around the player, cut to the map; the window's rectangle loses as much.
    const double side = IFACEMAP::MapSide;
    const double left = h - ViewHalf, top = v - ViewHalf, right = h + ViewHalf, bottom = v + ViewHalf;
    // A view wholly past the right edge, say from 300 to 380, has both sides cut to 256 and so
    // ends up empty.
    const double cutLeft = std::clamp(left, 0.0, side), cutTop = std::clamp(top, 0.0, side);
    const double cutRight = std::clamp(right, 0.0, side), cutBottom = std::clamp(bottom, 0.0, side);
    // Nothing of the map in view; from here on every value lies within 128 of the map.
    if (!(cutRight > cutLeft && cutBottom > cutTop)) return false;
    *source = RECT{static_cast<std::int32_t>(cutLeft), static_cast<std::int32_t>(cutTop),
                   static_cast<std::int32_t>(cutRight), static_cast<std::int32_t>(cutBottom)};
    *destination = RECT{static_cast<std::int32_t>(cutLeft - left), static_cast<std::int32_t>(cutTop - top),
                        width - static_cast<std::int32_t>(right - cutRight),
                        height - static_cast<std::int32_t>(bottom - cutBottom)};
    // A sliver thinner than a pixel on either side draws nothing: report no view at all.
    if (source->right > source->left && source->bottom > source->top && destination->right > destination->left &&
        destination->bottom > destination->top)
        return true;
    *source = RECT{};
    *destination = RECT{};
    return false;
}

// Call only when HasMap holds: the division below relies on a texel scale above 0, which a loaded
// bitmap guarantees.
void IFACEMAPWINDOW::DrawMap(std::int32_t x, std::int32_t y) {
    CTRLACTOR* controller = GetIFACEController();
    float position[3] = {0.0f, 0.0f, 0.0f};
    // If the controller gives no usable position, the last good one stays, and the map stands
    // still instead of jumping.
    if (controller && controller->Receive(ifacemapwindow_PositionMessage, sizeof position, position) &&
        std::isfinite(position[0]) && std::isfinite(position[2])) {
        lastX = position[0];
        lastZ = position[2];
    }
    double h = 0.0, v = 0.0;
    // The result is not needed: on failure h and v hold the world origin's pixel, so the view
    // centres there.
    map.WorldToMap(lastX, lastZ, compass ? compass->GetNorthOffset() : 0, &h, &v);

    RECT source{}, destination{};
    const bool inView = ViewOf(h, v, width, height, &source, &destination);
    // Recorded before the test, so when nothing is in view the source is empty and the destination
    // has no size.
    sourceDrawn = source;
    destinationDrawn = RECT{x + destination.left, y + destination.top, x + destination.right, y + destination.bottom};
    if (!inView) return;
    // Map pixels to the bitmap's own: a 512-wide map holds two bitmap pixels per map pixel.
    const float texel = map.GetTexelScale();
    // At a texel scale of 0.5, a source edge at map pixel 40 becomes bitmap pixel 80.
    const RECT texels{static_cast<std::int32_t>(static_cast<float>(source.left) / texel),
                      static_cast<std::int32_t>(static_cast<float>(source.top) / texel),
                      static_cast<std::int32_t>(static_cast<float>(source.right) / texel),
                      static_cast<std::int32_t>(static_cast<float>(source.bottom) / texel)};
    HOSTCONTEXT* context = GetIFACEContext();
    GFXUTIL gfx(context ? context->engineManager : nullptr);
    gfx.DrawBitmapRect(map.GetBitmap(), &texels, &destinationDrawn, 1.0f, ifacemapwindow_Colour(false), IFACE_DrawFlags);
}

// Centres the notice in the whole window, not in the opening: text 89 wide in a width of 139
// starts 25 pixels in.
void IFACEMAPWINDOW::DrawNoMap(std::int32_t x, std::int32_t y) {
    const IFACEFontPtr& font = GetHudFont(HudFont::Iface);
    FONTBITMAP* bitmap = font ? font->GetBitmap() : nullptr;
    if (!bitmap || !bitmap->Attached) return;
    const std::int32_t textWidth = bitmap->GetTextWidth(NoMapText, 1.0f);
    const std::int32_t lineHeight = font->GetLineHeight();
    bitmap->Begin(IFACE_DrawFlags, nullptr);
    bitmap->DrawText(NoMapText, static_cast<float>(x + (width - textWidth) / 2),
                     static_cast<float>(y + (height - lineHeight) / 2), 1.0f, ifacemapwindow_Colour(true));
    bitmap->End();
}

// Returns true on all paths, drawn or not. The hidden render mode and a collapsed compass are
// tested before the base draws, so they hide the whole window.
bool IFACEMAPWINDOW::Draw(float time) {
    HOSTCONTEXT* context = GetIFACEContext();
    if (context && context->renderMode == ifacemapwindow_HiddenRenderMode) return true;
    if (compass && compass->IsCollapsed()) return true;
    if (!visible || !open) return true;
    if (!IFACEPOPUPWINDOW::Draw(time)) return true;
    // Tested after the base has drawn, so switching the map off leaves the base window's own
    // drawing on screen.
    if (!mapShown) return true;
    std::int32_t x = 0, y = 0;
    AddScreenOffset(&x, &y);
    GFXUTIL gfx(context ? context->engineManager : nullptr);
    if (kvBitmap* skin = background.Get())
        gfx.DrawBitmapPart(skin, &ifacemapwindow_Frame, x, y, 1.0f, ifacemapwindow_Colour(false), IFACE_DrawFlags);
    // The frame fills the window and is drawn before the clip narrows to its opening. The old
    // rectangle is copied by value so that it can be restored at the end.
    const RECT saved = *GFXUTIL_GetClipRect();
    const RECT clip{x + ifacemapwindow_ClipLeft, y + ifacemapwindow_ClipTop, x + width - ifacemapwindow_ClipRight,
                    y + height - ifacemapwindow_ClipBottom};
    GFXUTIL_SetClipRect(&clip);
    if (map.HasMap()) {
        DrawMap(x, y);
        // Drawn after the map so that it lies on top, always at the same place in the window.
        if (marker)
            gfx.DrawBitmapFull(marker, x + ifacemapwindow_MarkerX, y + ifacemapwindow_MarkerY, 1.0f,
                               ifacemapwindow_Colour(false), IFACE_DrawFlags);
    } else {
        DrawNoMap(x, y);
    }
    GFXUTIL_SetClipRect(&saved);
    return true;
}
