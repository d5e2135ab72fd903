/*
 * Draws 2D bitmaps, frames, lines, tiled pictures and text as textured quads in screen
 * coordinates, and builds the tile sets and font sheets they use. A draw pushes the driver state,
 * sets flags and a clip rectangle through the manager, selects a bitmap, sends triangles and pops
 * the state again. Fonts spread this over Begin, the text calls and End, and need AttachToEngine
 * first. The clip rectangle and alpha scale are globals shared by all GFXUTIL objects. Tiles and
 * sheets belong to their TILEDBITMAP or FONTBITMAP, which takes them off the engine before
 * destroying them.
 */
#include "engine/Bitmap/gfxutil.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_local.h"
#include "engine/Bitmap/kvdraw.h"
#include "engine/Bitmap/kvfont.h"
#include "engine/Bitmap/kvrect.h"
#include "engine/Bitmap/palette.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "host/exception.h"

// A change of screen size reaches the clip rectangle only through GFXUTIL_ResetClipRect, which
// copies these two values.
std::int32_t ScreenWidth = 0;
std::int32_t ScreenHeight = 0;

namespace {

#define GFXUTIL_ERROR(message) kvBitmap_LogError("kvlib/engine/Bitmap/gfxutil", __LINE__, message)

// Empty until GFXUTIL_SetClipRect or GFXUTIL_ResetClipRect has run; the draw methods pass it on as
// it stands.
RECT g_clip{0, 0, 0, 0};
// Kept within 0..1 and read only by DrawTiledBitmap, where 0 leaves colours unchanged and 1 fades
// them out fully.
float g_alphaScale = 0.0f;

constexpr std::uint32_t kScreenPolyFlag = 0x10;
constexpr std::uint32_t kSheetUse = 2;
// Vertex colours run from 0 to 255 as floats, in the order red, green, blue, alpha. This is the
// default where a caller passes no colour.
constexpr float kWhite[4] = {255.0f, 255.0f, 255.0f, 255.0f};

kvDraw_Vertex Vertex(float x, float y, float z, float u, float v, const float* colour) {
    kvDraw_Vertex out{};
    out.x = x;
    out.y = y;
    out.z = z;
    out.u = u;
    out.v = v;
    out.r = colour[0];
    out.g = colour[1];
    out.b = colour[2];
    out.a = colour[3];
    out.Flags = 0;
    return out;
}

// Corners in the order top-left, top-right, bottom-left, bottom-right.
void Quad(const kvDraw_Vertex (&c)[4]) {
    // The triangles share the top-right to bottom-left edge and wind in opposite directions, so
    // the render state must not cull by winding or half of each quad would vanish.
    const kvDraw_Vertex first[3] = {c[0], c[1], c[2]};
    const kvDraw_Vertex second[3] = {c[1], c[2], c[3]};
    kvDraw_Triangle(first, nullptr);
    kvDraw_Triangle(second, nullptr);
}

void Rectangle(float left, float top, float right, float bottom, float z, float u0, float v0, float u1, float v1,
               const float* colour) {
    const kvDraw_Vertex corners[4] = {Vertex(left, top, z, u0, v0, colour), Vertex(right, top, z, u1, v0, colour),
                                      Vertex(left, bottom, z, u0, v1, colour),
                                      Vertex(right, bottom, z, u1, v1, colour)};
    Quad(corners);
}

// Pushes the draw state and sets it up for 2D polygons inside Clip with Bitmap selected; false
// (state already popped) when the bitmap has no texture on the driver.
bool BeginDraw(GENMGR* manager, std::uint32_t flags, const RECT& clip, kvBitmap* bitmap) {
    if (!manager) return false;
    if (!kvDraw_PushState()) {
        GFXUTIL_ERROR("GFXUTIL : PushState failed");
        return false;
    }
    manager->SetPolyRenderState(flags | kScreenPolyFlag, clip.left, clip.top, clip.right, clip.bottom);
    // A failure here has to undo the push above, because callers return at once on false and pop
    // only after true.
    if (!kvDraw_SetBitmap(bitmap)) {
        kvDraw_PopState();
        return false;
    }
    return true;
}

// Takes the pointer by reference and clears it, so a second call does nothing. A bitmap goes back
// through the manager when the owner has one, and is destroyed directly otherwise.
void DestroyOwned(GFXUTIL* owner, kvBitmap*& bitmap) {
    if (!bitmap) return;
    GENMGR* manager = owner ? owner->GetManager() : nullptr;
    if (manager)
        manager->DestroyBitmap(bitmap);
    else
        kvBitmap_Destroy(&bitmap);
    bitmap = nullptr;
}

kvEngine* EngineOf(GFXUTIL* owner) {
    GENMGR* manager = owner ? owner->GetManager() : nullptr;
    return manager ? manager->GetEngine() : nullptr;
}

// Entry i = (i, i, i, 255), so palette indices read as grey levels.
void SetGreyRamp(kvBitmap* bitmap) {
    kvBitmap_Palette* palette = kvBitmap_Palette_Create(kvPixelFormat_RGB24, 256);
    bool ok = palette != nullptr;
    // The first failure ends the loop and skips the assignment, yet the palette is still released
    // before the exception leaves.
    for (std::int32_t i = 0; ok && i < 256; ++i) ok = kvBitmap_Palette_SetEntryColor(palette, i, i, i, i, 255);
    ok = ok && kvBitmap_SetPalette(bitmap, palette);
    if (palette) kvBitmap_Palette_Destroy(&palette);  // the bitmap holds its own reference
    if (!ok) throw EXCEPTION("GFXUTIL : SetPal failed");
}

// Every byte of mip 0 set to Value.
bool FillBytes(kvBitmap* bitmap, std::uint8_t value) {
    kvBitmap* lock = nullptr;
    if (!kvBitmap_LockForWrite(bitmap, &lock, 0, 0)) return false;
    auto* bits = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
    // Stride counts pixels, so it is multiplied by the pixel size. The fill covers whole rows,
    // including anything beyond the visible width.
    const std::size_t rowBytes =
        static_cast<std::size_t>(lock->Info.Stride) * kvPixelFormat_BytesPerPixel(lock->Info.Format);
    // Without bits the fill is skipped, but the lock must still be given back below.
    if (bits) std::memset(bits, value, rowBytes * static_cast<std::size_t>(lock->Info.Height));
    return kvBitmap_UnLock(lock);
}

// Gives the next power of two strictly above the font size, which leaves room around the glyphs:
// 16 and 20 both give 32, 127 gives 128. From 128 up it stays at 256, which limits a sheet of 16
// cells a side to 4096 pixels.
std::int32_t CellSizeFor(std::int32_t fontSize) {
    if (fontSize >= 128) return 256;
    if (fontSize <= 0) return 1;
    std::int32_t power = 1;
    while (power * 2 <= fontSize) power *= 2;
    return power * 2;
}

// For positive values only. RoundUp(100, 32) is 131 / 32 = 4 in whole numbers, times 32 = 128; an
// exact multiple stays as it is.
std::int32_t RoundUp(std::int32_t value, std::int32_t step) { return (value + step - 1) / step * step; }

}  // namespace

// Hands out the live rectangle, not a copy: writing through the pointer changes the clip of later
// draws.
RECT* GFXUTIL_GetClipRect() { return &g_clip; }

bool GFXUTIL_SetClipRect(const RECT* Rect) {
    if (!Rect) return GFXUTIL_ResetClipRect();
    g_clip = *Rect;
    return true;
}

bool GFXUTIL_ResetClipRect() {
    g_clip = RECT{0, 0, ScreenWidth, ScreenHeight};
    return true;
}

// The clamp keeps 1 - scale from going negative or above 1 when DrawTiledBitmap multiplies by it.
void GFXUTIL_SetAlphaScale(float Scale) { g_alphaScale = std::clamp(Scale, 0.0f, 1.0f); }

bool GFXUTIL::DrawBitmap(kvBitmap* Bitmap, std::int32_t X, std::int32_t Y, float Z, std::int32_t Width,
                         std::int32_t Height, const float* Colour, std::uint32_t Flags) {
    if (!BeginDraw(Manager, Flags, g_clip, Bitmap)) return false;
    const float* colour = Colour ? Colour : kWhite;
    Rectangle(static_cast<float>(X), static_cast<float>(Y), static_cast<float>(X + Width),
              static_cast<float>(Y + Height), Z, 0.0f, 0.0f, 1.0f, 1.0f, colour);
    kvDraw_PopState();
    return true;
}

// The bitmap's own size, not its driver copy's: the driver keeps a sheet in a square
// texture and maps screen coordinates over the part that holds the picture.
bool GFXUTIL::DrawBitmapFull(kvBitmap* Bitmap, std::int32_t X, std::int32_t Y, float Z, const float* Colour,
                             std::uint32_t Flags) {
    kvBitmap_Info own{};
    if (!Bitmap || !kvBitmap_GetInfo(Bitmap, nullptr, &own)) return false;
    return DrawBitmap(Bitmap, X, Y, Z, own.Width, own.Height, Colour, Flags);
}

bool GFXUTIL::DrawBitmapRect(kvBitmap* Bitmap, const RECT* Source, const RECT* Dest, float Z, const float* Colour,
                             std::uint32_t Flags) {
    if (!Dest) return false;
    float u0 = 0.0f, v0 = 0.0f, u1 = 1.0f, v1 = 1.0f;
    // Source is in pixels of the picture, uv in fractions of it: on a bitmap 64 wide, left 16 and
    // right 48 become 0.25 and 0.75. The size check guards the divisions. With no Source the whole
    // picture is used.
    if (Bitmap && Source) {
        kvBitmap_Info own{};  // as in DrawBitmapFull: uv run over the bitmap's own picture
        if (!kvBitmap_GetInfo(Bitmap, nullptr, &own) || own.Width <= 0 || own.Height <= 0) return false;
        const float w = static_cast<float>(own.Width), h = static_cast<float>(own.Height);
        u0 = static_cast<float>(Source->left) / w;
        v0 = static_cast<float>(Source->top) / h;
        u1 = static_cast<float>(Source->right) / w;
        v1 = static_cast<float>(Source->bottom) / h;
    }
    if (!BeginDraw(Manager, Flags, g_clip, Bitmap)) return false;
    Rectangle(static_cast<float>(Dest->left), static_cast<float>(Dest->top), static_cast<float>(Dest->right),
              static_cast<float>(Dest->bottom), Z, u0, v0, u1, v1, Colour ? Colour : kWhite);
    kvDraw_PopState();
    return true;
}

bool GFXUTIL::DrawBitmapPart(kvBitmap* Bitmap, const RECT* Source, std::int32_t X, std::int32_t Y, float Z,
                             const float* Colour, std::uint32_t Flags) {
    if (!Source) return DrawBitmapFull(Bitmap, X, Y, Z, Colour, Flags);
    // The target takes the size of the source part, so the pixels are drawn unscaled.
    const RECT dest{X, Y, X + (Source->right - Source->left), Y + (Source->bottom - Source->top)};
    return DrawBitmapRect(Bitmap, Source, &dest, Z, Colour, Flags);
}

bool GFXUTIL::DrawFrame(std::int32_t X, std::int32_t Y, float Z, std::int32_t Width, std::int32_t Height,
                        const float* Colour, std::uint32_t Flags) {
    if (!BeginDraw(Manager, Flags, g_clip, nullptr)) return false;
    const float* colour = Colour ? Colour : kWhite;
    const float x = static_cast<float>(X), y = static_cast<float>(Y);
    const float w = static_cast<float>(Width), h = static_cast<float>(Height);
    // Four strips one pixel thick, top, left, bottom and right, all lying inside Width x Height:
    // the right one starts at X + Width - 1.
    Rectangle(x, y, x + w, y + 1.0f, Z, 0.0f, 0.0f, 1.0f, 1.0f, colour);
    Rectangle(x, y, x + 1.0f, y + h, Z, 0.0f, 0.0f, 1.0f, 1.0f, colour);
    Rectangle(x, y + h - 1.0f, x + w, y + h, Z, 0.0f, 0.0f, 1.0f, 1.0f, colour);
    Rectangle(x + w - 1.0f, y, x + w, y + h, Z, 0.0f, 0.0f, 1.0f, 1.0f, colour);
    kvDraw_PopState();
    return true;
}

bool GFXUTIL::DrawLine(std::int32_t X0, std::int32_t Y0, float Z, std::int32_t X1, std::int32_t Y1,
                       std::int32_t /*Unused1*/, std::int32_t /*Unused2*/, const float* Colour,
                       std::uint32_t Flags) {
    if (!BeginDraw(Manager, Flags, g_clip, nullptr)) return false;
    const float* colour = Colour ? Colour : kWhite;
    // The pixels left and right of each point get 55 % of the alpha, which softens the edges of
    // steep lines.
    const float side[4] = {colour[0], colour[1], colour[2], colour[3] * 0.55f};
    auto pixel = [&](std::int64_t px, std::int64_t py, const float* c) {
        const float x = static_cast<float>(px), y = static_cast<float>(py);
        Rectangle(x, y, x + 1.0f, y + 1.0f, Z, 0.0f, 0.0f, 1.0f, 1.0f, c);
    };
    // The loop walks the axis with the larger difference, so each step moves the other axis by at
    // most one and no gaps appear. The 64-bit type keeps differences between extreme coordinates
    // from overflowing.
    const bool alongX = std::abs(std::int64_t{X1} - X0) >= std::abs(std::int64_t{Y1} - Y0);
    // Major and minor coordinates of both ends, the smaller major end first.
    std::int64_t a0 = alongX ? X0 : Y0, b0 = alongX ? Y0 : X0;
    std::int64_t a1 = alongX ? X1 : Y1, b1 = alongX ? Y1 : X1;
    // Both coordinates are swapped together. A line therefore covers the same pixels whichever end
    // is given first.
    if (a0 > a1) {
        std::swap(a0, a1);
        std::swap(b0, b1);
    }
    const std::int64_t major = a1 - a0;
    const std::int64_t minor = std::abs(b1 - b0);
    const std::int64_t step = b1 >= b0 ? 1 : -1;
    // Integer error term that tells when to move sideways. From (0, 0) to (4, 2), major is 4,
    // minor 2 and the error starts at 0; the points are (0, 0), (1, 0), (2, 1), (3, 1), (4, 2).
    // With both ends equal the loop runs once and draws a single point.
    std::int64_t error = 2 * minor - major;
    std::int64_t b = b0;
    for (std::int64_t a = a0; a <= a1; ++a) {
        const std::int64_t px = alongX ? a : b, py = alongX ? b : a;
        pixel(px, py, colour);
        pixel(px + 1, py, side);
        pixel(px - 1, py, side);
        if (error > 0) {
            b += step;
            error -= 2 * major;
        }
        error += 2 * minor;
    }
    kvDraw_PopState();
    return true;
}

TILEDBITMAP* GFXUTIL::CreateTiledBitmap(kvBitmap* Source, std::int32_t TileWidth, std::int32_t TileHeight,
                                        kvPixelFormat Format) {
    kvBitmap_Info info{};
    // Bad arguments are logged and give null, whereas a failure further down throws, so callers
    // have to expect both.
    if (!Source || TileWidth <= 0 || TileHeight <= 0 || !kvBitmap_GetInfo(Source, &info, nullptr) ||
        info.Width <= 0 || info.Height <= 0) {
        GFXUTIL_ERROR("GFXUTIL : CreateTiledBitmap : bad source or tile size");
        return nullptr;
    }
    // The picture is padded to whole tiles at the right and bottom. 100 pixels in tiles of 32
    // become 128, which is 4 columns with PadX 28.
    const std::int32_t width = RoundUp(info.Width, TileWidth);
    const std::int32_t height = RoundUp(info.Height, TileHeight);
    kvBitmap* padded = nullptr;
    TILEDBITMAP* tiled = nullptr;
    try {
        kvBitmap* source = Source;
        if (width != info.Width || height != info.Height) {
            padded = kvBitmap_Create(width, height, 0, info.Format);
            if (!padded) throw EXCEPTION("GFXUTIL : Create Bitmap failed");
            // The palette goes in before the copy, so that both sides of the blit read indices
            // alike.
            if (info.Palette) kvBitmap_SetPalette(padded, info.Palette);
            kvBitmap_BlitRect(Source, 0, 0, padded, 0, 0, info.Width, info.Height);
            source = padded;
        }
        tiled = new TILEDBITMAP(this);
        tiled->TileWidth = TileWidth;
        tiled->TileHeight = TileHeight;
        tiled->PadX = width - info.Width;
        tiled->PadY = height - info.Height;
        const std::int32_t columns = width / TileWidth, rows = height / TileHeight;
        tiled->Columns = static_cast<std::uint16_t>(std::min(columns, TILEDBITMAP::MaxTiles));
        // Tiles are stored row by row, the order DrawTiledBitmap relies on for its layout. At
        // MaxTiles the cutting stops and the rest of the picture is left out.
        for (std::int32_t row = 0; row < rows && tiled->TileCount < TILEDBITMAP::MaxTiles; ++row) {
            for (std::int32_t column = 0; column < columns && tiled->TileCount < TILEDBITMAP::MaxTiles; ++column) {
                kvBitmap* tile = kvBitmap_Create(TileWidth, TileHeight, 0, Format);
                if (!tile) throw EXCEPTION("GFXUTIL : Create Bitmap failed");
                // Stored before anything else can throw, so that deleting the set in the handler
                // also destroys this tile.
                tiled->Tiles[tiled->TileCount++] = tile;
                if (Format == kvPixelFormat_Pal8) SetGreyRamp(tile);
                kvBitmap_BlitRect(source, column * TileWidth, row * TileHeight, tile, 0, 0, TileWidth, TileHeight);
            }
        }
    } catch (...) {
        // Deleting the set releases the tiles made so far; the padded copy is not part of it and
        // has to go separately.
        delete tiled;
        if (padded) kvBitmap_Destroy(&padded);
        throw;
    }
    if (padded) kvBitmap_Destroy(&padded);
    return tiled;
}

bool GFXUTIL::DrawTiledBitmap(TILEDBITMAP* Tiled, std::int32_t X, std::int32_t Y, float Z, std::int32_t Width,
                              std::int32_t Height, const float* Colour, std::uint32_t Flags, std::int32_t Index) {
    if (!Tiled || Tiled->Columns == 0 || Tiled->TileCount == 0 || Tiled->TileWidth <= 0 || Tiled->TileHeight <= 0)
        return false;
    const bool all = Index == GFXUTIL_AllTiles;
    // A single tile must exist; GFXUTIL_AllTiles is let through before the range check.
    if (!all && (Index < 0 || Index >= Tiled->TileCount)) return false;
    const float tileW = static_cast<float>(Tiled->TileWidth), tileH = static_cast<float>(Tiled->TileHeight);
    const std::int32_t rows = Tiled->TileCount / Tiled->Columns;
    float sx, sy;
    if (all) {
        // The picture without its padding fills the size asked for; the padding scales with
        // it and lies beyond.
        const float pictureW = std::max(Tiled->Columns * tileW - static_cast<float>(Tiled->PadX), 1.0f);
        const float pictureH = std::max(std::max(rows, 1) * tileH - static_cast<float>(Tiled->PadY), 1.0f);
        // With 4 columns of 32 and PadX 28 the picture is 100 wide; a Width of 200 gives a scale
        // of 2, and each tile covers 64 pixels plus the excess below.
        sx = static_cast<float>(Width) / pictureW;
        sy = static_cast<float>(Height) / pictureH;
    } else {
        // One tile alone is stretched over the requested size plus the padding, whichever tile it
        // is.
        sx = static_cast<float>(Width + Tiled->PadX) / tileW;
        sy = static_cast<float>(Height + Tiled->PadY) / tileH;
    }
    // The small excess closes the seams between neighbouring tiles.
    const float dx = tileW * sx + 1.0f / tileW;
    const float dy = tileH * sy + 1.0f / tileH;

    float top[4], bottom[4];
    // With a colour, each tile fades towards its bottom edge: alpha 200 and scale 0.25 give 200 at
    // the top and 150 below. Without one, the scale darkens the tile evenly and alpha stays at
    // 255, so 0.25 gives a grey of 191.25.
    if (Colour) {
        for (int i = 0; i < 3; ++i) top[i] = bottom[i] = Colour[i];
        top[3] = Colour[3];
        bottom[3] = Colour[3] * (1.0f - g_alphaScale);
    } else {
        const float grey = (1.0f - g_alphaScale) * 255.0f;
        for (int i = 0; i < 3; ++i) top[i] = bottom[i] = grey;
        top[3] = bottom[3] = 255.0f;
    }

    // One push serves all tiles; the loop only changes the bitmap, and the single pop follows it.
    if (!Manager || !kvDraw_PushState()) return false;
    Manager->SetPolyRenderState(Flags | kScreenPolyFlag, g_clip.left, g_clip.top, g_clip.right, g_clip.bottom);
    const std::int32_t first = all ? 0 : Index;
    const std::int32_t last = all ? Tiled->TileCount : Index + 1;
    float px = static_cast<float>(X), py = static_cast<float>(Y);
    std::int32_t inRow = 0;
    for (std::int32_t i = first; i < last; ++i) {
        if (kvBitmap* tile = Tiled->Tiles[i]) {
            kvDraw_SetBitmap(tile);
            const kvDraw_Vertex tl = Vertex(px, py, Z, 0.0f, 0.0f, top);
            const kvDraw_Vertex tr = Vertex(px + dx, py, Z, 1.0f, 0.0f, top);
            const kvDraw_Vertex br = Vertex(px + dx, py + dy, Z, 1.0f, 1.0f, bottom);
            const kvDraw_Vertex bl = Vertex(px, py + dy, Z, 0.0f, 1.0f, bottom);
            const kvDraw_Vertex firstTriangle[3] = {tl, tr, br};
            const kvDraw_Vertex secondTriangle[3] = {tl, br, bl};
            kvDraw_Triangle(firstTriangle, nullptr);
            kvDraw_Triangle(secondTriangle, nullptr);
        }
        // The position moves on even for an empty slot, so the tiles after it keep their places.
        px += dx;
        if (++inRow == Tiled->Columns) {
            inRow = 0;
            px = static_cast<float>(X);
            py += dy;
        }
    }
    kvDraw_PopState();
    return true;
}

// Only sizes are worked out here; MakeFontBitmap creates the sheet. It is a grid of 16 x 16 cells,
// one per character code. The names in the initialisers mean the parameters, so the order in which
// the members are declared does not matter.
FONTBITMAP::FONTBITMAP(GFXUTIL* Owner, kvFont* Font, std::int32_t FontSize, std::int32_t CellSize)
    : Owner(Owner),
      SheetWidth(16 * CellSize),
      SheetHeight(16 * CellSize),
      CellSize(CellSize),
      FontSize(FontSize),
      Font(Font) {}

FONTBITMAP::~FONTBITMAP() { Release(); }

bool FONTBITMAP::AttachToEngine() {
    if (Attached) return true;
    if (!Sheet || !kvEngine_AddBitmap(EngineOf(Owner), Sheet, kSheetUse)) return false;
    Attached = true;
    return true;
}

// The sheet leaves the engine before it is destroyed, and cleared fields make a repeated call
// harmless. Font is not released here; it has to stay valid as long as text is drawn or measured.
void FONTBITMAP::Release() {
    if (Sheet && Attached) kvEngine_RemoveBitmap(EngineOf(Owner), Sheet);
    Attached = false;
    DestroyOwned(Owner, Sheet);
}

void FONTBITMAP::Begin(std::uint32_t Flags, const RECT* Clip) {
    // Thrown before the push, so a failed Begin must not be followed by End.
    if (!Attached) throw EXCEPTION("FONTBITMAP : not attached to engine");
    DrawFlags = Flags;
    kvDraw_PushState();
    const RECT& clip = Clip ? *Clip : g_clip;
    if (GENMGR* manager = Owner ? Owner->GetManager() : nullptr)
        manager->SetPolyRenderState(Flags | kScreenPolyFlag, clip.left, clip.top, clip.right, clip.bottom);
    kvDraw_SetBitmap(Sheet);
    // Each Begin goes back to white, so SetColor has to come after it to have an effect.
    std::copy(std::begin(kWhite), std::end(kWhite), Color);
}

void FONTBITMAP::End() { kvDraw_PopState(); }

void FONTBITMAP::DrawText(const char* Text, float X, float Y, float Z, const float* Colour) {
    DrawTextScaled(Text, X, Y, Z, 1.0f, 1.0f, Colour);
}

void FONTBITMAP::DrawTextScaled(const char* Text, float X, float Y, float Z, float ScaleX, float ScaleY,
                                const float* Colour) {
    if (!Text || !*Text || SheetWidth <= 0) return;
    const float* colour = Colour ? Colour : Color;
    // Quads are rounded down to whole pixels, while the pen position x keeps its fractions.
    const float width = std::floor(static_cast<float>(CellSize) * ScaleX);
    const float height = std::floor(static_cast<float>(CellSize) * ScaleY);
    const float t = static_cast<float>(CellSize) / static_cast<float>(SheetWidth);
    kvDraw_SetBitmap(Sheet);
    float x = X;
    for (const char* p = Text; *p; ++p) {
        // The unsigned cast keeps codes from 128 up positive where char is signed. The low four
        // bits are the column and the high four the row: 'A' is 65, so column 1, row 4, with u =
        // 0.0625 and v = 0.25.
        const auto c = static_cast<std::uint8_t>(*p);
        const float u = static_cast<float>(c & 15) * t, v = static_cast<float>(c >> 4) * t;
        const kvDraw_Vertex corners[4] = {Vertex(x, Y, Z, u, v, colour), Vertex(x + width, Y, Z, u + t, v, colour),
                                          Vertex(x, Y + height, Z, u, v + t, colour),
                                          Vertex(x + width, Y + height, Z, u + t, v + t, colour)};
        Quad(corners);
        const char one[2] = {*p, 0};
        // The quad is a full cell, but the pen moves only by the measured width of the character,
        // so neighbouring cells overlap.
        x += static_cast<float>(kvFont_GetStringPixelWidth(Font, one)) * ScaleX;
    }
}

std::int32_t FONTBITMAP::GetCharWidth(char Character, float Scale) {
    const char one[2] = {Character, 0};
    return GetTextWidth(one, Scale);
}

std::int32_t FONTBITMAP::GetTextWidth(const char* Text, float Scale) {
    if (!Font || !Text) return 0;
    // The scaled width is cut down to a whole number: 15 pixels at 0.5 give 7.
    return static_cast<std::int32_t>(static_cast<float>(kvFont_GetStringPixelWidth(Font, Text)) * Scale);
}

// Takes alpha from the top byte and puts it last: 0x80FF4000 becomes 255, 64, 0, 128. Text calls
// use this when they are given no colour of their own.
void FONTBITMAP::SetColor(std::uint32_t Argb) {
    Color[0] = static_cast<float>((Argb >> 16) & 0xFF);
    Color[1] = static_cast<float>((Argb >> 8) & 0xFF);
    Color[2] = static_cast<float>(Argb & 0xFF);
    Color[3] = static_cast<float>((Argb >> 24) & 0xFF);
}

FONTBITMAP* MakeFontBitmap(GFXUTIL* Owner, kvFont* Font, std::int32_t FontSize, const float* Colour) {
    if (!Font) {
        GFXUTIL_ERROR("GFXUTIL : MakeFontBitmap : no font");
        return nullptr;
    }
    // A negative size has no cell size of its own; it is taken as 0.
    const std::int32_t cell = CellSizeFor(std::max(FontSize, 0));
    const float* colour = Colour ? Colour : kWhite;
    auto* font = new FONTBITMAP(Owner, Font, FontSize, cell);
    try {
        font->Sheet = kvBitmap_Create(font->SheetWidth, font->SheetHeight, 0, kvPixelFormat_Pal8);
        if (!font->Sheet) throw EXCEPTION("GFXUTIL : Create Bitmap failed");
        SetGreyRamp(font->Sheet);
        // Codes below 32 are not drawn, so their cells keep this zero fill.
        if (!FillBytes(font->Sheet, 0)) GFXUTIL_ERROR("GFXUTIL : MakeFontBitmap : clearing the sheet failed");
        for (std::int32_t c = 32; c <= 255; ++c) {
            const char one[2] = {static_cast<char>(c), 0};
            // kvRect is filled as left, right, top, bottom, unlike RECT. For 'A' with cells of 32
            // this is 32, 64, 128, 160. DrawTextScaled computes the same column and row, so the
            // two must change together.
            const kvRect area{(c & 15) * cell, (c & 15) * cell + cell, (c >> 4) * cell, (c >> 4) * cell + cell};
            kvFont_DrawTextToBitmap(Font, one, &area, colour[0], colour[1], colour[2], colour[3], 0, &area,
                                    font->Sheet);
        }
        // The glyphs are drawn as palette indices first, and the sheet is converted once all of
        // them are in.
        if (!kvBitmap_SetFormat(font->Sheet, kvPixelFormat_RGB565, 0, 0, nullptr))
            throw EXCEPTION("GFXUTIL : SetFormat failed");
    } catch (...) {
        // The destructor also destroys the sheet if it was already created.
        delete font;
        throw;
    }
    return font;
}

FONTBITMAP* MakeFontBitmapWithAlpha(GFXUTIL* Owner, kvFont* Font, std::int32_t FontSize, const void* /*Unused*/) {
    FONTBITMAP* colour = MakeFontBitmap(Owner, Font, FontSize, kWhite);
    // Null comes back only for a missing font, as other failures throw. The second call gets the
    // same font and therefore needs no such check.
    if (!colour) return nullptr;
    FONTBITMAP* shapes = nullptr;
    try {
        shapes = MakeFontBitmap(Owner, Font, FontSize, kWhite);
    } catch (...) {
        delete colour;
        throw;
    }
    // White everywhere: the vertex colour tints it and the alpha cuts out the glyphs.
    if (!FillBytes(colour->Sheet, 0xFF)) GFXUTIL_ERROR("GFXUTIL : MakeFontBitmapWithAlpha : filling the sheet failed");
    if (!kvBitmap_SetAlpha(colour->Sheet, shapes->Sheet)) {
        delete shapes;
        delete colour;
        throw EXCEPTION("FONTBITMAP: SetAlpha failed");
    }
    delete shapes;  // its sheet lives on as the alpha
    return colour;
}

TILEDBITMAP::~TILEDBITMAP() { Release(); }

bool TILEDBITMAP::AttachToEngine() {
    if (Attached) return true;
    kvEngine* engine = EngineOf(Owner);
    bool ok = engine != nullptr;
    for (std::int32_t i = 0; ok && i < TileCount; ++i)
        if (Tiles[i]) ok = kvEngine_AddBitmap(engine, Tiles[i], kSheetUse);
    // Set only once all tiles have been accepted; Release looks at this flag to decide whether to
    // detach.
    if (ok) Attached = true;
    return ok;
}

bool TILEDBITMAP::DetachFromEngine() {
    kvEngine* engine = EngineOf(Owner);
    bool ok = true;
    // A tile that fails to come off does not stop the others; the result only reports that one
    // did.
    for (std::int32_t i = 0; i < TileCount; ++i)
        if (Tiles[i] && !kvEngine_RemoveBitmap(engine, Tiles[i])) ok = false;
    Attached = false;
    return ok;
}

void TILEDBITMAP::Release() {
    // Detaching comes first, while the tile pointers are still valid. The count of 0 afterwards
    // makes DrawTiledBitmap refuse the set and a second Release do nothing.
    if (Attached) DetachFromEngine();
    for (std::int32_t i = 0; i < TileCount; ++i) DestroyOwned(Owner, Tiles[i]);
    TileCount = 0;
}
