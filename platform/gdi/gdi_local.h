// State shared by the GDI files only: the object table, fonts over FreeType, DCs, DIBs.
// Every function here expects the caller to hold GdiLock().
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace platform::gdi {

std::mutex& GdiLock();

struct Dc;

struct Object {
    enum class Kind { Font, Bitmap, Palette, Dc };
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
    bool stock = false;   // never deleted, not counted as live
    int selections = 0;   // contexts this object is selected into
};

struct Font : Object {
    Font() : Object(Kind::Font) {}
    ~Font() override;
    FT_Face face = nullptr;  // shared, owned by the face cache
    FT_Size size = nullptr;  // owned: this font's scale of the face
    std::string path;
    int ascent = 0;   // pixels above the baseline
    int descent = 0;  // pixels below it
};

struct Bitmap : Object {
    Bitmap() : Object(Kind::Bitmap) {}
    int width = 1;
    int height = 1;
    bool topDown = true;
    int stride = 4;
    std::vector<RGBQUAD> colors;
    std::unique_ptr<BYTE[]> bits;
    Dc* selectedIn = nullptr;  // a non-stock bitmap lives in at most one context
    BYTE* Row(int y) { return bits.get() + static_cast<std::size_t>(topDown ? y : height - 1 - y) * stride; }
};

struct Palette : Object {
    Palette() : Object(Kind::Palette) {}
    std::vector<PALETTEENTRY> entries;
};

struct Dc : Object {
    Dc() : Object(Kind::Dc) {}
    bool memory = false;
    Font* font = nullptr;      // null: the stock font
    Bitmap* bitmap = nullptr;  // null: the stock 1 x 1 bitmap (memory contexts)
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
};

// Object table. Handles are the objects' addresses; lookups check the kind, so a
// stale or foreign handle is refused instead of followed.
void* AddObject(std::unique_ptr<Object> object);
Object* FindObject(const void* handle);
template <class T>
T* Find(const void* handle, Object::Kind kind) {
    Object* o = FindObject(handle);
    return o && o->kind == kind ? static_cast<T*>(o) : nullptr;
}
void DestroyObject(Object* object);

// Fonts.
Font* StockFont();            // null when no font at all can be found
Font* CurrentFont(Dc& dc);    // the selected or the stock font, activated for FreeType
bool ActivateFont(Font& font);

// Glyphs. Coverage is 0..255 per pixel (mono: 0 or 255), rows of `width` bytes.
struct GlyphImage {
    int width = 0;
    int rows = 0;
    int left = 0;
    int top = 0;
    int advance = 0;
    std::vector<BYTE> coverage;
};
char32_t CodePointOf(unsigned char c);
int AdvanceOf(Font& font, unsigned char c);
bool RenderGlyph(Font& font, unsigned char c, bool mono, const FT_Matrix* matrix, GlyphImage& out);

void LogGdi(const std::string& text);

}  // namespace platform::gdi
