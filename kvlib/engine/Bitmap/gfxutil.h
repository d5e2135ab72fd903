// 2D drawing on top of the engine manager: plain and textured screen rectangles, frames
// and lines inside one global clip rectangle, bitmap fonts drawn from a 16 x 16 sheet of
// character cells, and pictures split into texture-sized tiles. Colours are four floats
// r, g, b, a in 0..255; a null colour is opaque white. Construction failures throw EXCEPTION.
#pragma once

#include <cstdint>
#include <string>

#include "engine/Bitmap/pixelformat.h"
#include "platform/win32/types.h"

class GENMGR;
class TILEDBITMAP;
struct kvBitmap;
struct kvFont;

// The chosen display resolution; set by the engine manager when it picks the mode.
extern std::int32_t ScreenWidth;
extern std::int32_t ScreenHeight;

RECT* GFXUTIL_GetClipRect();
bool GFXUTIL_SetClipRect(const RECT* Rect);  // null: the whole screen
bool GFXUTIL_ResetClipRect();
void GFXUTIL_SetAlphaScale(float Scale);  // clamped to 0..1; fades the bottom of tiled pictures

// Index for GFXUTIL::DrawTiledBitmap that draws every tile.
constexpr std::int32_t GFXUTIL_AllTiles = 1024;

class GFXUTIL {
public:
    explicit GFXUTIL(GENMGR* Manager) : Manager(Manager) {}
    GENMGR* GetManager() const { return Manager; }

    // Each answers true when drawn, false (nothing drawn) for a bitmap not attached to the driver.
    bool DrawBitmap(kvBitmap* Bitmap, std::int32_t X, std::int32_t Y, float Z, std::int32_t Width,
                    std::int32_t Height, const float* Colour, std::uint32_t Flags);
    // Full, Rect and Part measure in the bitmap's own pixels, whatever texture holds it.
    bool DrawBitmapFull(kvBitmap* Bitmap, std::int32_t X, std::int32_t Y, float Z, const float* Colour,
                        std::uint32_t Flags);
    // Without a source rectangle the whole bitmap is mapped.
    bool DrawBitmapRect(kvBitmap* Bitmap, const RECT* Source, const RECT* Dest, float Z, const float* Colour,
                        std::uint32_t Flags);
    bool DrawBitmapPart(kvBitmap* Bitmap, const RECT* Source, std::int32_t X, std::int32_t Y, float Z,
                        const float* Colour, std::uint32_t Flags);
    bool DrawFrame(std::int32_t X, std::int32_t Y, float Z, std::int32_t Width, std::int32_t Height,
                   const float* Colour, std::uint32_t Flags);
    // Unused1 and Unused2 have no effect.
    bool DrawLine(std::int32_t X0, std::int32_t Y0, float Z, std::int32_t X1, std::int32_t Y1, std::int32_t Unused1,
                  std::int32_t Unused2, const float* Colour, std::uint32_t Flags);

    // The new picture is not attached; the caller owns it (delete releases it).
    TILEDBITMAP* CreateTiledBitmap(kvBitmap* Source, std::int32_t TileWidth, std::int32_t TileHeight,
                                   kvPixelFormat Format);
    // With all tiles the picture fills Width x Height; its padding is drawn beyond.
    bool DrawTiledBitmap(TILEDBITMAP* Tiled, std::int32_t X, std::int32_t Y, float Z, std::int32_t Width,
                         std::int32_t Height, const float* Colour, std::uint32_t Flags,
                         std::int32_t Index = GFXUTIL_AllTiles);

private:
    GENMGR* Manager;
};

// A bitmap font: the characters 32..255 of an engine font in one sheet of 16 x 16 cells.
class FONTBITMAP {
public:
    FONTBITMAP(GFXUTIL* Owner, kvFont* Font, std::int32_t FontSize, std::int32_t CellSize);
    ~FONTBITMAP();  // Release
    FONTBITMAP(const FONTBITMAP&) = delete;
    FONTBITMAP& operator=(const FONTBITMAP&) = delete;

    bool AttachToEngine();
    // Removes the sheet from the engine when attached and destroys it.
    void Release();

    // Throws "FONTBITMAP : not attached to engine". Clip null: the global clip rectangle.
    void Begin(std::uint32_t Flags, const RECT* Clip);
    void End();
    void DrawText(const char* Text, float X, float Y, float Z, const float* Colour);
    void DrawTextScaled(const char* Text, float X, float Y, float Z, float ScaleX, float ScaleY,
                        const float* Colour);
    std::int32_t GetCharWidth(char Character, float Scale);
    std::int32_t GetTextWidth(const char* Text, float Scale);
    void SetColor(std::uint32_t Argb);  // 0xAARRGGBB

    GFXUTIL* Owner;
    bool Attached = false;
    std::int32_t SheetWidth, SheetHeight;
    std::int32_t CellSize;
    std::int32_t FontSize;
    kvFont* Font;  // not owned
    kvBitmap* Sheet = nullptr;  // owned; character c in column c & 15, row c >> 4
    float Color[4] = {255.0f, 255.0f, 255.0f, 255.0f};
    std::uint32_t DrawFlags = 0;
    std::string Name;
};

// Colour null: white. The new font is not attached; the caller owns it.
FONTBITMAP* MakeFontBitmap(GFXUTIL* Owner, kvFont* Font, std::int32_t FontSize, const float* Colour);
// Glyph shapes in the sheet's alpha, colour from the vertices. Unused has no effect.
FONTBITMAP* MakeFontBitmapWithAlpha(GFXUTIL* Owner, kvFont* Font, std::int32_t FontSize, const void* Unused);

// A picture cut into equal tiles, row-major, Columns per row; at most 1024 tiles.
class TILEDBITMAP {
public:
    static constexpr std::int32_t MaxTiles = 1024;

    explicit TILEDBITMAP(GFXUTIL* Owner) : Owner(Owner) {}
    ~TILEDBITMAP();  // Release
    TILEDBITMAP(const TILEDBITMAP&) = delete;
    TILEDBITMAP& operator=(const TILEDBITMAP&) = delete;

    bool AttachToEngine();
    bool DetachFromEngine();
    // Removes the tiles from the engine when attached and destroys them.
    void Release();

    GFXUTIL* Owner;
    bool Attached = false;
    std::uint16_t TileCount = 0;
    std::uint16_t Columns = 0;
    std::int32_t TileWidth = 0, TileHeight = 0;
    std::int32_t PadX = 0, PadY = 0;  // added on the right and at the bottom to reach whole tiles
    kvBitmap* Tiles[MaxTiles] = {};  // owned
};
