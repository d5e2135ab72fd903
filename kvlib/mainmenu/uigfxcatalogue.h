// The start menu's store of 2D resources: numbered images (own bitmaps, bitmaps with a
// separate alpha, tiled backdrops, cuts from another image, solid fills and animations)
// and numbered fonts, and the origin every start-menu control adds to its positions.
// Loading failures throw EXCEPTION with the file's name.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Bitmap/gfxutil.h"

struct HOSTCONTEXT;
struct kvBitmap;
struct kvFont;

class CUIGfxCatalogue {
public:
    struct Entry {
        std::int32_t source = 0;  // 0 own bitmap or tiles, -1 solid fill, else the entry that is cut
        std::unique_ptr<TILEDBITMAP> tiled;  // attached to the engine
        kvBitmap* bitmap = nullptr;          // owned, added to the engine
        std::int32_t sourceX = 0, sourceY = 0, width = 0, height = 0;
        std::int32_t tileSize = 0;
        std::unique_ptr<std::vector<std::int32_t>> frames;  // set: the entry is an animation
        float frameTime = 0.0f;                             // seconds per frame
    };

    // Chooses the reference resolution and scales from the screen size; the images and
    // fonts are the caller's to load. The new catalogue becomes the program-wide one.
    CUIGfxCatalogue(HOSTCONTEXT* context, std::int32_t imageCount);
    // Gives every bitmap, tile and font back to the engine.
    ~CUIGfxCatalogue();
    CUIGfxCatalogue(const CUIGfxCatalogue&) = delete;
    CUIGfxCatalogue& operator=(const CUIGfxCatalogue&) = delete;

    // Null (nothing loaded) when entry n already has a bitmap or n is out of range.
    Entry* LoadImage(std::int32_t n, const char* file);
    Entry* LoadImageWithAlpha(std::int32_t n, const char* file, const char* alphaFile);
    // Ignored when entry n already has tiles.
    void LoadTiledImage(std::int32_t n, const char* file, std::int32_t tileSize);
    // The new font's number.
    std::int32_t AddFont(const char* fontFile, const char* faceName, std::int32_t height, const float* colour);
    void SetSubImage(std::int32_t n, std::int32_t source, std::int32_t sourceX, std::int32_t sourceY,
                     std::int32_t width, std::int32_t height);
    // A new empty frame list; null out of range.
    Entry* MakeAnimation(std::int32_t n, float frameTime);
    void AddAnimationFrame(std::int32_t n, std::int32_t image);

    // With the current image flag; -1 (or a number out of range) draws nothing.
    void DrawImage(std::int32_t n, std::int32_t x, std::int32_t y);

    void SetOrigin(std::int32_t x, std::int32_t y) { originX = x; originY = y; }
    void ApplyOrigin(std::int32_t* x, std::int32_t* y) const { *x += originX; *y += originY; }
    std::int32_t GetOriginX() const { return originX; }
    std::int32_t GetOriginY() const { return originY; }

    FONTBITMAP* GetFont(std::int32_t n);  // null past the end
    static const float* GetFillColour();  // (10, 10, 10, 200)

    // On (1, the default), pictures are added to what lies below them; off, they cover it
    // as their alpha says. Solid fills always blend in their own alpha.
    void SetImageFlag(std::uint8_t flag) { imageFlag = flag; }
    std::uint8_t GetImageFlag() const { return imageFlag; }

    Entry* GetEntry(std::int32_t n);  // null out of range
    std::int32_t GetImageCount() const { return static_cast<std::int32_t>(images.size()); }
    std::int32_t GetFontCount() const { return static_cast<std::int32_t>(fonts.size()); }
    HOSTCONTEXT* GetContext() const { return context; }
    GFXUTIL* GetGfx() { return &gfx; }

    // The context of the catalogue made last; null once that one is gone.
    static HOSTCONTEXT* CurrentContext();
    // The reference resolution and the scales of the catalogue made last.
    static std::int32_t ReferenceWidth();
    static std::int32_t ReferenceHeight();
    static float ScaleX();
    static float ScaleY();
    // The reference resolution for a screen size.
    static void ChooseReference(std::int32_t width, std::int32_t height, std::int32_t* refWidth,
                                std::int32_t* refHeight);

private:
    struct Font {
        kvFont* font = nullptr;  // the engine manager's; destroyed with the font file
        std::unique_ptr<FONTBITMAP> bitmap;
        std::string file;
    };

    // Through the language folder first; the bitmap is added to the engine.
    kvBitmap* LoadBitmapFile(const char* file);
    GENMGR* Manager() const;

    std::vector<Entry> images;
    HOSTCONTEXT* context;
    GFXUTIL gfx;
    std::vector<Font> fonts;
    std::int32_t originX = 0, originY = 0;
    std::uint8_t imageFlag = 1;
};
