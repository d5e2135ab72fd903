// Glyph rendering over FreeType: GetGlyphOutlineA and GetTextExtentPoint32A.
#include <array>
#include <atomic>
#include <cstring>

#include "platform/gdi/gdi_local.h"
#include "platform/win32/codepage.h"

namespace platform::gdi {

char32_t CodePointOf(unsigned char c) {
    static const std::array<char32_t, 256> table = [] {
        std::array<char32_t, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const std::u16string wide = Utf8ToUtf16(Cp1252ToUtf8(std::string(1, static_cast<char>(i))));
            t[i] = wide.empty() ? 0xFFFD : wide[0];
        }
        return t;
    }();
    return table[c];
}

int AdvanceOf(Font& font, unsigned char c) {
    FT_Face face = font.face;
    FT_Set_Transform(face, nullptr, nullptr);
    if (FT_Load_Glyph(face, FT_Get_Char_Index(face, CodePointOf(c)), FT_LOAD_DEFAULT) != 0) return 0;
    return static_cast<int>((face->glyph->advance.x + 32) >> 6);
}

bool RenderGlyph(Font& font, unsigned char c, bool mono, const FT_Matrix* matrix, GlyphImage& out) {
    FT_Face face = font.face;
    const FT_UInt index = FT_Get_Char_Index(face, CodePointOf(c));
    FT_Set_Transform(face, const_cast<FT_Matrix*>(matrix), nullptr);
    // The advance comes from the normal hinting in both modes, so that extents and
    // cell increments agree whichever bitmap kind is asked for.
    bool ok = FT_Load_Glyph(face, index, FT_LOAD_DEFAULT) == 0;
    if (ok) out.advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
    // An empty outline (space) has no bits in either mode; the mono renderer
    // would still make a one-pixel bitmap of it.
    const bool blank = ok && face->glyph->format == FT_GLYPH_FORMAT_OUTLINE && face->glyph->outline.n_points == 0;
    if (ok && blank) {
        FT_Set_Transform(face, nullptr, nullptr);
        out = GlyphImage{0, 0, 0, 0, out.advance, {}};
        return true;
    }
    if (ok && mono) ok = FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_MONO) == 0;
    if (ok) ok = FT_Render_Glyph(face->glyph, mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) == 0;
    FT_Set_Transform(face, nullptr, nullptr);
    if (!ok) return false;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    out.width = static_cast<int>(bm.width);
    out.rows = static_cast<int>(bm.rows);
    out.left = slot->bitmap_left;
    out.top = slot->bitmap_top;
    out.coverage.assign(static_cast<std::size_t>(out.width) * out.rows, 0);
    for (int y = 0; y < out.rows; ++y) {
        const unsigned char* src = bm.pitch >= 0 ? bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch
                                                 : bm.buffer + static_cast<std::ptrdiff_t>(out.rows - 1 - y) * -bm.pitch;
        BYTE* dst = out.coverage.data() + static_cast<std::size_t>(y) * out.width;
        for (int x = 0; x < out.width; ++x) {
            if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
            else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY)
                dst[x] = static_cast<BYTE>(bm.num_grays == 256 ? src[x] : src[x] * 255 / (bm.num_grays - 1));
        }
    }
    return true;
}

}  // namespace platform::gdi

using namespace platform::gdi;

namespace {

FT_Fixed FromFixed(FIXED f) { return static_cast<FT_Fixed>(f.value) * 65536 + f.fract; }

std::atomic<int> g_glyphOutlineCalls{0};

}  // namespace

int platform::gdi::testing::GlyphOutlineCalls() { return g_glyphOutlineCalls.load(std::memory_order_relaxed); }

DWORD GetGlyphOutlineA(HDC handle, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize,
                       void* buffer, const MAT2* matrix) {
    g_glyphOutlineCalls.fetch_add(1, std::memory_order_relaxed);
    if ((format != GGO_BITMAP && format != GGO_GRAY8_BITMAP) || !metrics || !matrix || character > 0xFF)
        return GDI_ERROR;
    std::lock_guard lock(GdiLock());
    Dc* dc = Find<Dc>(handle, Object::Kind::Dc);
    Font* font = dc ? CurrentFont(*dc) : nullptr;
    if (!font) return GDI_ERROR;
    // GDI's matrix maps (x, y) to (eM11 x + eM21 y, eM12 x + eM22 y).
    const FT_Matrix m{FromFixed(matrix->eM11), FromFixed(matrix->eM21), FromFixed(matrix->eM12),
                      FromFixed(matrix->eM22)};
    const bool identity = m.xx == 0x10000 && m.yy == 0x10000 && m.xy == 0 && m.yx == 0;
    const bool mono = format == GGO_BITMAP;
    GlyphImage glyph;
    if (!RenderGlyph(*font, static_cast<unsigned char>(character), mono, identity ? nullptr : &m, glyph)) {
        LogGdi("no glyph for character " + std::to_string(character));
        return GDI_ERROR;
    }
    *metrics = GLYPHMETRICS{};
    metrics->gmCellIncX = static_cast<SHORT>(glyph.advance);
    metrics->gmCellIncY = 0;
    if (glyph.width == 0 || glyph.rows == 0) {
        // A blank glyph has no bits; GDI still reports a one-pixel box.
        metrics->gmBlackBoxX = 1;
        metrics->gmBlackBoxY = 1;
        metrics->gmptGlyphOrigin = POINT{glyph.left, glyph.top};
        return 0;
    }
    metrics->gmBlackBoxX = static_cast<UINT>(glyph.width);
    metrics->gmBlackBoxY = static_cast<UINT>(glyph.rows);
    metrics->gmptGlyphOrigin = POINT{glyph.left, glyph.top};
    const DWORD pitch = mono ? static_cast<DWORD>((glyph.width + 31) / 32 * 4) : static_cast<DWORD>((glyph.width + 3) / 4 * 4);
    const DWORD size = pitch * static_cast<DWORD>(glyph.rows);
    if (!buffer || bufferSize == 0) return size;
    if (bufferSize < size) return GDI_ERROR;
    auto* out = static_cast<BYTE*>(buffer);
    std::memset(out, 0, size);
    for (int y = 0; y < glyph.rows; ++y) {
        const BYTE* src = glyph.coverage.data() + static_cast<std::size_t>(y) * glyph.width;
        BYTE* row = out + static_cast<std::size_t>(y) * pitch;
        for (int x = 0; x < glyph.width; ++x) {
            if (mono) {
                if (src[x]) row[x >> 3] |= static_cast<BYTE>(0x80 >> (x & 7));
            } else {
                row[x] = static_cast<BYTE>((src[x] * 64 + 127) / 255);  // 65 levels
            }
        }
    }
    return size;
}

BOOL GetTextExtentPoint32A(HDC handle, LPCSTR text, int length, SIZE* size) {
    if (!size || length < 0 || (!text && length > 0)) return FALSE;
    std::lock_guard lock(GdiLock());
    Dc* dc = Find<Dc>(handle, Object::Kind::Dc);
    Font* font = dc ? CurrentFont(*dc) : nullptr;
    if (!font) return FALSE;
    LONG width = 0;
    for (int i = 0; i < length; ++i) width += AdvanceOf(*font, static_cast<unsigned char>(text[i]));
    *size = SIZE{width, font->ascent + font->descent};
    return TRUE;
}
