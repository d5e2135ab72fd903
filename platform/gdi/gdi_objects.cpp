// The GDI object table, device contexts, selection, palettes and DIB sections.
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "platform/gdi/gdi_local.h"

namespace platform::gdi {

namespace {

std::unordered_map<const void*, std::unique_ptr<Object>>& Table() {
    static std::unordered_map<const void*, std::unique_ptr<Object>> table;
    return table;
}

Bitmap* StockBitmap() {
    static Bitmap* stock = [] {
        auto b = std::make_unique<Bitmap>();
        b->stock = true;
        b->colors = {RGBQUAD{0, 0, 0, 0}};
        b->bits = std::make_unique<BYTE[]>(4);
        Bitmap* raw = b.get();
        AddObject(std::move(b));
        return raw;
    }();
    return stock;
}

void Deselect(Dc& dc) {
    if (dc.font) {
        --dc.font->selections;
        dc.font = nullptr;
    }
    if (dc.bitmap) {
        --dc.bitmap->selections;
        dc.bitmap->selectedIn = nullptr;
        dc.bitmap = nullptr;
    }
}

}  // namespace

std::mutex& GdiLock() {
    static std::mutex lock;
    return lock;
}

void LogGdi(const std::string& text) {
    std::fprintf(stderr, "gdi: %s\n", text.c_str());
    std::fflush(stderr);
}

void* AddObject(std::unique_ptr<Object> object) {
    void* handle = object.get();
    Table().emplace(handle, std::move(object));
    return handle;
}

Object* FindObject(const void* handle) {
    if (!handle) return nullptr;
    auto it = Table().find(handle);
    return it == Table().end() ? nullptr : it->second.get();
}

void DestroyObject(Object* object) { Table().erase(object); }

}  // namespace platform::gdi

using namespace platform::gdi;

HDC GetDC(HWND) {
    std::lock_guard lock(GdiLock());
    return static_cast<HDC>(AddObject(std::make_unique<Dc>()));
}

int ReleaseDC(HWND, HDC handle) {
    std::lock_guard lock(GdiLock());
    Dc* dc = Find<Dc>(handle, Object::Kind::Dc);
    if (!dc || dc->memory) return 0;
    Deselect(*dc);
    DestroyObject(dc);
    return 1;
}

HDC CreateCompatibleDC(HDC handle) {
    std::lock_guard lock(GdiLock());
    if (handle && !Find<Dc>(handle, Object::Kind::Dc)) return nullptr;
    auto dc = std::make_unique<Dc>();
    dc->memory = true;
    return static_cast<HDC>(AddObject(std::move(dc)));
}

BOOL DeleteDC(HDC handle) {
    std::lock_guard lock(GdiLock());
    Dc* dc = Find<Dc>(handle, Object::Kind::Dc);
    if (!dc) return FALSE;
    Deselect(*dc);
    DestroyObject(dc);
    return TRUE;
}

HGDIOBJ SelectObject(HDC handle, HGDIOBJ object) {
    std::lock_guard lock(GdiLock());
    Dc* dc = Find<Dc>(handle, Object::Kind::Dc);
    Object* o = FindObject(object);
    if (!dc || !o) return nullptr;
    if (o->kind == Object::Kind::Font) {
        Font* previous = dc->font ? dc->font : StockFont();
        if (!previous) return nullptr;
        Font* font = static_cast<Font*>(o);
        if (dc->font) --dc->font->selections;
        dc->font = font->stock ? nullptr : font;
        if (dc->font) ++dc->font->selections;
        return static_cast<Object*>(previous);
    }
    if (o->kind == Object::Kind::Bitmap) {
        Bitmap* bitmap = static_cast<Bitmap*>(o);
        if (!dc->memory) return nullptr;
        if (!bitmap->stock && bitmap->selectedIn && bitmap->selectedIn != dc) return nullptr;
        Bitmap* previous = dc->bitmap ? dc->bitmap : StockBitmap();
        if (dc->bitmap) {
            --dc->bitmap->selections;
            dc->bitmap->selectedIn = nullptr;
        }
        dc->bitmap = bitmap->stock ? nullptr : bitmap;
        if (dc->bitmap) {
            ++dc->bitmap->selections;
            dc->bitmap->selectedIn = dc;
        }
        return static_cast<Object*>(previous);
    }
    return nullptr;
}

BOOL DeleteObject(HGDIOBJ object) {
    std::lock_guard lock(GdiLock());
    Object* o = FindObject(object);
    if (!o || o->kind == Object::Kind::Dc) return FALSE;
    if (o->stock) return TRUE;
    if (o->selections > 0) return FALSE;
    DestroyObject(o);
    return TRUE;
}

HPALETTE CreatePalette(const LOGPALETTE* palette) {
    if (!palette || palette->palNumEntries == 0) return nullptr;
    auto p = std::make_unique<Palette>();
    p->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    std::lock_guard lock(GdiLock());
    return static_cast<HPALETTE>(AddObject(std::move(p)));
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
    if (bits) *bits = nullptr;
    if (!info) return nullptr;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biBitCount != 8 || h.biCompression != BI_RGB ||
        usage != DIB_RGB_COLORS || section || h.biWidth <= 0 || h.biHeight == 0 || h.biClrUsed > 256) {
        LogGdi("CreateDIBSection: only 8-bit uncompressed DIBs with a colour table are offered");
        return nullptr;
    }
    const long long height = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
    const long long stride = (static_cast<long long>(h.biWidth) + 3) / 4 * 4;
    if (stride * height > (1LL << 30)) {
        LogGdi("CreateDIBSection: bitmap too large");
        return nullptr;
    }
    auto b = std::make_unique<Bitmap>();
    b->width = h.biWidth;
    b->height = static_cast<int>(height);
    b->topDown = h.biHeight < 0;
    b->stride = static_cast<int>(stride);
    // The colour table follows the header, whose size the caller states.
    const DWORD count = h.biClrUsed ? h.biClrUsed : 256;
    const auto* table = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const BYTE*>(info) + h.biSize);
    b->colors.assign(table, table + count);
    b->bits = std::make_unique<BYTE[]>(static_cast<std::size_t>(stride * height));  // zeroed
    if (bits) *bits = b->bits.get();
    std::lock_guard lock(GdiLock());
    return static_cast<HBITMAP>(AddObject(std::move(b)));
}

COLORREF SetTextColor(HDC handle, COLORREF color) {
    std::lock_guard lock(GdiLock());
    Dc* dc = Find<Dc>(handle, Object::Kind::Dc);
    if (!dc) return CLR_INVALID;
    COLORREF old = dc->textColor;
    dc->textColor = color & 0xFFFFFF;
    return old;
}

COLORREF SetBkColor(HDC handle, COLORREF color) {
    std::lock_guard lock(GdiLock());
    Dc* dc = Find<Dc>(handle, Object::Kind::Dc);
    if (!dc) return CLR_INVALID;
    COLORREF old = dc->bkColor;
    dc->bkColor = color & 0xFFFFFF;
    return old;
}

int SetBkMode(HDC handle, int mode) {
    std::lock_guard lock(GdiLock());
    Dc* dc = Find<Dc>(handle, Object::Kind::Dc);
    if (!dc || (mode != OPAQUE && mode != TRANSPARENT)) return 0;
    int old = dc->bkMode;
    dc->bkMode = mode;
    return old;
}

namespace platform::gdi::testing {

int LiveObjectCount() {
    std::lock_guard lock(GdiLock());
    int count = 0;
    for (const auto& [handle, object] : Table())
        if (!object->stock) ++count;
    return count;
}

}  // namespace platform::gdi::testing
