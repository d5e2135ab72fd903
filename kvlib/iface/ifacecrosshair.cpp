/*
 * Draws two overlays of the interface: the aiming mark at the screen centre and the mouse pointer.
 * For the mark, every draw of a visible window asks the controlled actor for its spread, picks the
 * plain or the aiming picture from it, and lets Lay turn the number into rectangles, an alpha and
 * an angle. The pointer shows a cell of its cursor sheet, or a dragged item's icon with an arrow.
 * Both hold a counted texture reference from construction to destruction, and the pointer may also
 * install its context as the process-wide one for that time.
 */
#include "iface/ifacecrosshair.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "definitions/definitions.h"
#include "definitions/texturerscmgr.h"
#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/gfxutil.h"
#include "engine/Bitmap/kvdraw.h"
#include "engine/Engine/genmgr.h"
#include "gamebase/WorldActor/baseworldactor.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "iface/hudfunctions.h"
#include "iface/ifacecolorset.h"
#include "iface/ifaceitemslot.h"
#include "worldactor/player/playermessages.h"

namespace {

constexpr RECT ifacecrosshair_Fixed{100, 0, 132, 32};
constexpr RECT ifacecrosshair_NoAim{100, 32, 132, 64};
constexpr RECT ifacecrosshair_Bracket{0, 0, 92, 147};
constexpr RECT ifacecrosshair_Arc{0, 150, 168, 190};
constexpr RECT ifacecrosshair_Arrow{100, 64, 108, 72};
constexpr RECT ifacecrosshair_ArrowAtRest{116, 64, 124, 72};
// 2 * pi / 3 in radians, the angle between neighbouring arrows.
constexpr float ifacecrosshair_Third = 2.0943952f;
constexpr float ifacecrosshair_ArrowRadius = 22.0f;
constexpr std::uint32_t ifacecrosshair_ScreenPolyFlag = 0x10;

const float ifacecrosshair_White[4] = {255.0f, 255.0f, 255.0f, 255.0f};

// The member pointer names the colour wanted. Without a colour set the result is white, so callers
// need no null check. It points at shared data: Draw copies it before changing the alpha.
const float* ifacecrosshair_Colour(IFACECOLOR IFACECOLORSET::*which) {
    const IFACECOLORSET* colors = GetIFACEColorSet();
    return colors ? static_cast<const float*>(colors->*which) : ifacecrosshair_White;
}

}  // namespace

// Works on numbers alone and touches no window state. Spread 50 gives c = 71 and h = 0.71: alpha
// is about 118.7, the left bracket is 65 x 104 pixels starting at (cx - 79, cy - 79), and the arc
// starts at (cx - 59, cy + 50).
IFACECROSSHAIR::LAYOUT IFACECROSSHAIR::Lay(float spread, std::int32_t cx, std::int32_t cy) {
    LAYOUT out;
    const float c = spread * 1.5f * 84.0f / 100.0f + 8.0f;
    const float h = c / 100.0f;
    // The floor of 32 keeps wide spreads visible: at spread 100, h is 1.34 and the formula alone
    // would fall below zero.
    out.alpha = std::max(255.0f - 192.0f * h, 32.0f);
    const auto l = static_cast<std::int32_t>(112.0f * h);
    const auto bw = static_cast<std::int32_t>(92.0f * h), bh = static_cast<std::int32_t>(147.0f * h);
    out.leftBracket = RECT{cx - l, cy - l, cx - l + bw, cy - l + bh};
    out.rightBracket = RECT{cx + l, cy - l, cx + l - bw, cy - l + bh};
    const auto t = static_cast<std::int32_t>(168.0f * c / 200.0f);
    const auto down = static_cast<std::int32_t>(0.85f * static_cast<float>(t));
    out.arc = RECT{cx - t, cy + down, cx - t + static_cast<std::int32_t>(168.0f * h),
                   cy + down + static_cast<std::int32_t>(40.0f * h)};
    // The first 5 units of spread do not turn the arrows; spread 55 turns them by half a circle.
    // The limit of 5.01 below leaves a little room for rounding around 5.
    out.arrowAngle = std::max(0.0f, spread - 5.0f) / 100.0f * 6.2831855f;
    out.arrowsAtRest = spread < 5.01f;
    return out;
}

namespace {
// With effects off the manager serves no texture at all: nothing is missing then.
bool ifacecrosshair_ServesTextures(const HOSTCONTEXT* context) {
    return context && context->textureManager && context->effectsOn;
}
}  // namespace

IFACECROSSHAIR::IFACECROSSHAIR(IFACEOBJECT* parent) : IFACEWINDOW(parent, nullptr, nullptr) {
    // Twice Half is 32 pixels, the size of the two small marks, so Draw can put them at x, y
    // unscaled.
    const RECT place{ScreenWidth / 2 - Half, ScreenHeight / 2 - Half, ScreenWidth / 2 + Half, ScreenHeight / 2 + Half};
    SetRect(&place);
    state = StateKeepClosed;
    SetMouseTransparent(1);
    HOSTCONTEXT* context = GetIFACEContext();
    // The destructor does not run for a constructor that throws, so the reference is given back
    // here first. A missing texture is accepted when the manager serves none; Draw then shows
    // nothing.
    if (!texture.Take(Texture, TextureGroup) && ifacecrosshair_ServesTextures(context)) {
        texture.Release();
        throw EXCEPTION("IFACECROSSHAIR : GetConstRef Failed.");
    }
}

IFACECROSSHAIR::~IFACECROSSHAIR() { texture.Release(); }

// No context, no actor, an unanswered message and a spread that is not finite all end as NoAim, so
// Draw never has to compare a NaN.
float IFACECROSSHAIR::AskSpread() const {
    HOSTCONTEXT* context = GetIFACEContext();
    BASEWORLDACTOR* player = context ? context->controlledActor : nullptr;
    if (!player) return NoAim;
    float spread = NoAim;
    if (!player->ProcessMessage(playermsg::local::CrosshairSpread, sizeof spread, &spread)) return NoAim;
    return std::isfinite(spread) ? spread : NoAim;
}

void IFACECROSSHAIR::DrawArrows(const LAYOUT& layout, std::int32_t cx, std::int32_t cy) {
    HOSTCONTEXT* context = GetIFACEContext();
    GENMGR* manager = context ? context->engineManager : nullptr;
    kvBitmap* bitmap = texture.Get();
    if (!manager || !bitmap) return;
    // From here on each path must reach the PopState at the end, also when the bitmap cannot be
    // set.
    if (!kvDraw_PushState()) return;
    manager->SetPolyRenderState(IFACE_DrawFlags | ifacecrosshair_ScreenPolyFlag, 0, 0, ScreenWidth, ScreenHeight);
    if (kvDraw_SetBitmap(bitmap)) {
        IFACECOLOR colour;
        std::memcpy(colour.c, ifacecrosshair_Colour(&IFACECOLORSET::AimingArrow), sizeof colour.c);
        const RECT& part = layout.arrowsAtRest ? ifacecrosshair_ArrowAtRest : ifacecrosshair_Arrow;
        const float u0 = part.left / 256.0f, v0 = part.top / 256.0f, u1 = part.right / 256.0f, v1 = part.bottom / 256.0f;
        for (int k = 0; k < 3; ++k) {
            const float a = layout.arrowAngle + ifacecrosshair_Third * static_cast<float>(k);
            const float s = std::sin(a), co = std::cos(a);
            // Angle 0 lies straight above the centre and, as y grows downwards, larger angles go
            // clockwise. The quad is turned by the same angle, so an arrow keeps its orientation
            // towards the centre.
            const float mx = static_cast<float>(cx) + ifacecrosshair_ArrowRadius * s;
            const float my = static_cast<float>(cy) - ifacecrosshair_ArrowRadius * co;
            // Corners of the 8 x 8 quad turned by a about its centre.
            const float corner[4][2] = {{-4, -4}, {4, -4}, {-4, 4}, {4, 4}};
            const float uv[4][2] = {{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
            kvDraw_Vertex v[4];
            for (int i = 0; i < 4; ++i) {
                v[i] = kvDraw_Vertex{mx + corner[i][0] * co - corner[i][1] * s,
                                     my + corner[i][0] * s + corner[i][1] * co,
                                     1.0f, uv[i][0], uv[i][1], colour.c[0], colour.c[1], colour.c[2], colour.c[3], 0};
            }
            // The two triangles share the edge from corner 1 to corner 2 and together cover the
            // quad.
            const kvDraw_Vertex first[3] = {v[0], v[1], v[2]};
            const kvDraw_Vertex second[3] = {v[1], v[2], v[3]};
            kvDraw_Triangle(first, nullptr);
            kvDraw_Triangle(second, nullptr);
        }
    }
    kvDraw_PopState();
}

bool IFACECROSSHAIR::Draw(float time) {
    if (!visible) return true;
    if (!IFACEWINDOW::Draw(time)) return false;
    HOSTCONTEXT* context = GetIFACEContext();
    GFXUTIL gfx(context ? context->engineManager : nullptr);
    kvBitmap* bitmap = texture.Get();
    const float spread = AskSpread();
    // Stored before the texture test, so GetLastSpread stays current even when nothing can be
    // drawn.
    lastSpread = spread;
    const float* colour = ifacecrosshair_Colour(&IFACECOLORSET::Crosshair);
    if (!bitmap) return true;
    if (spread == NoAim || spread < 0.0f) {
        gfx.DrawBitmapPart(bitmap, &ifacecrosshair_NoAim, x, y, 1.0f, colour, IFACE_DrawFlags);
        return true;
    }
    gfx.DrawBitmapPart(bitmap, &ifacecrosshair_Fixed, x, y, 1.0f, colour, IFACE_DrawFlags);
    // A spread of exactly 0 or above 100 shows the fixed mark alone; Lay is called just for the
    // range between.
    if (!(spread > 0.0f && spread <= 100.0f)) return true;
    const std::int32_t cx = x + width / 2, cy = y + height / 2;
    const LAYOUT layout = Lay(spread, cx, cy);
    IFACECOLOR faded;
    std::memcpy(faded.c, colour, sizeof faded.c);
    faded.c[3] = layout.alpha;
    gfx.DrawBitmapRect(bitmap, &ifacecrosshair_Bracket, &layout.leftBracket, 1.0f, faded, IFACE_DrawFlags);
    gfx.DrawBitmapRect(bitmap, &ifacecrosshair_Bracket, &layout.rightBracket, 1.0f, faded, IFACE_DrawFlags);
    gfx.DrawBitmapRect(bitmap, &ifacecrosshair_Arc, &layout.arc, 1.0f, faded, IFACE_DrawFlags);
    DrawArrows(layout, cx, cy);
    return true;
}

// ---- the mouse cursor

IFACEMOUSECURSOR::IFACEMOUSECURSOR(IFACEOBJECT* parent, HOSTCONTEXT* given)
    : IFACEWINDOW(parent, nullptr, nullptr), context(given ? given : GetIFACEContext()) {
    // The given context is installed only where none is set, and the flag remembers that this
    // cursor must remove it again.
    if (!GetIFACEContext() && context) {
        SetIFACEContext(context);
        ownsProcessContext = true;
    }
    SetPosition(ScreenWidth / 2, ScreenHeight / 2);
    SetSize(Size, Size);
    state = StateKeepClosed;
    SetMouseTransparent(1);
    TEXTURERSCMGR* textures = context ? context->textureManager : nullptr;
    if (textures) texture = static_cast<kvBitmap*>(textures->GetRef(Texture, TextureGroup));
    // A reference to an id the manager does not know is counted under id 0, so the release has to
    // name that id instead.
    if (texture) countedId = textures->HasEntry(Texture, TextureGroup) ? Texture : 0;
    // What the destructor would undo is undone by hand before the throw, including the
    // process-wide context.
    if (!texture && ifacecrosshair_ServesTextures(context)) {
        draggedItem = 0;
        ReleaseTexture();
        if (ownsProcessContext && GetIFACEContext() == context) SetIFACEContext(nullptr);
        ownsProcessContext = false;
        throw EXCEPTION("MOUSECURSOR : Not a Valid Background image");
    }
}

IFACEMOUSECURSOR::~IFACEMOUSECURSOR() {
    ReleaseTexture();
    // The comparison leaves a context alone that somebody else has installed since.
    if (ownsProcessContext && GetIFACEContext() == context) SetIFACEContext(nullptr);
}

void IFACEMOUSECURSOR::ReleaseTexture() {
    if (!texture) return;
    if (TEXTURERSCMGR* textures = context ? context->textureManager : nullptr)
        textures->ReleaseRef(countedId, TextureGroup);
    texture = nullptr;
}

bool IFACEMOUSECURSOR::Draw(float time) {
    if (!visible) return true;
    // A drag replaces the normal shape and skips the base window's drawing.
    if (draggedItem) return DrawDragged(time);
    if (!IFACEWINDOW::Draw(time)) return false;
    // A shape whose cell lies outside the sheet has nothing to show.
    if (!texture || shape < 0 || Size * (shape + 1) > texture->Info.Width ||
        ShapeTop + Size > texture->Info.Height)
        return true;
    // Cells lie side by side in one row: shape 1 takes columns 24 to 48 and rows 140 to 164.
    const RECT part{Size * shape, ShapeTop, Size * shape + Size, ShapeTop + Size};
    GFXUTIL gfx(context ? context->engineManager : nullptr);
    return gfx.DrawBitmapPart(texture, &part, x, y, 1.0f, ifacecrosshair_Colour(&IFACECOLORSET::Default),
                              IFACE_DrawFlags);
}

// An item type without a definition draws nothing, not even the arrow, and still counts as
// success.
bool IFACEMOUSECURSOR::DrawDragged(float time) {
    const Def::Item* definition = FindItemDef(draggedItem);
    if (!definition) return true;
    GFXUTIL gfx(context ? context->engineManager : nullptr);
    const IFACECOLORSET* colors = GetIFACEColorSet();
    const float* tint = ifacecrosshair_White;
    if (colors) tint = IsItemTypeUsable(GetIFACEController(), draggedItem) ? colors->White : colors->ItemNotUsable;
    bool drawn = true;
    TEXTURERSCMGR* textures = context ? context->textureManager : nullptr;
    // The range is tested before the cast to WORD, which would turn 65537 into 1 and pick another
    // sheet.
    const bool sheetNamed = textures && definition->BitmapId >= 0 && definition->BitmapId <= 0xFFFF &&
                            definition->BitmapSubId >= 0 &&
                            textures->HasEntry(static_cast<WORD>(definition->BitmapId), IFACEITEMSLOT::IconGroup);
    if (auto* sheet = sheetNamed ? static_cast<kvBitmap*>(
                                       textures->Peek(static_cast<WORD>(definition->BitmapId), IFACEITEMSLOT::IconGroup))
                                 : nullptr) {
        const std::int32_t w = ItemIconCellsX(*definition), h = ItemIconCellsY(*definition);
        const std::int32_t index = definition->BitmapSubId, columns = IFACEITEMSLOT::SheetColumns;
        // The sub id counts cells row by row. An index of SheetColumns + 2 is column 2 of row 1,
        // so the source starts at (64, 32).
        const RECT source{(index % columns) * IconCell, (index / columns) * IconCell,
                          (index % columns) * IconCell + w * IconCell, (index / columns) * IconCell + h * IconCell};
        if (source.right <= sheet->Info.Width && source.bottom <= sheet->Info.Height) {
            // Half a cell per cell of size centres the icon on the cursor: an item of 2 x 3 cells
            // starts at (x - 32, y - 48).
            const std::int32_t left = x - IconCell / 2 * w, top = y - IconCell / 2 * h;
            drawn = gfx.DrawBitmapPart(sheet, &source, left, top, 1.0f, tint, IFACE_DrawFlags);
            ITEMOVERLAYFRAME overlay;
            GetItemOverlayFrame(&overlay, context, definition, time, IconCell);
            if (drawn && overlay.HasFrame())
                drawn = gfx.DrawBitmapPart(overlay.bitmap, &overlay.source, left, top, 1.0f, tint, overlay.flags);
            // Released whether or not there was a frame to draw.
            ReleaseItemOverlay(&overlay);
        }
    }
    if (texture) {
        const RECT arrow{ArrowLeft, ShapeTop, ArrowLeft + Size, ShapeTop + Size};
        // The arrow is drawn before the old result is looked at, so a failed icon does not
        // suppress it but still makes the function return false.
        drawn = gfx.DrawBitmapPart(texture, &arrow, x - ArrowX, y - ArrowY, 1.0f,
                                   ifacecrosshair_Colour(&IFACECOLORSET::Default), IFACE_DrawFlags) &&
                drawn;
    }
    return drawn;
}

// Turns the constructor's EXCEPTION into a log line and null. Other exceptions pass through, and
// the caller owns the returned cursor.
IFACEMOUSECURSOR* CreateIFACEMouseCursor(HOSTCONTEXT* context) {
    try {
        return new IFACEMOUSECURSOR(nullptr, context);
    } catch (const EXCEPTION& e) {
        LogMessage("@E%s", e.GetText());
        return nullptr;
    }
}
