/*
 * Renders TrueType glyphs through GDI onto palettized sheets, and draws or measures text from
 * them. Adding characters fetches each glyph, finds space by the sheets' cursors and records its
 * box in the font; drawing breaks the text into lines, tints the sheet's palette and blits the
 * clipped boxes. A range can be left pending in the font, and the calls that add, draw or measure
 * render it before their own work. A font that still has no sheets draws and measures straight
 * through GDI. Sheets, cursors and palettes are shared by all users of the font, and drawing
 * changes the palettes.
 */
#include "engine/Bitmap/kvfont.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/Bitmap/palette.h"
#include "engine/Bitmap/pixelformat.h"
#include "engine/Engine/engine.h"
#include "mainmenu/rectclip.h"
#include "platform/gdi/gdi.h"

namespace {

// Edge of a sheet in pixels; the cursor tests in kvFont_AddCharacters and the bounds test in
// RenderGlyph both rest on it.
constexpr std::int32_t kSheetSize = 256;
// Bytes offered to GDI for one glyph. One buffer of this size serves a whole range, so each fetch
// overwrites the bits of the one before.
constexpr DWORD kGlyphBufferSize = 32768;
constexpr unsigned kSpace = 32;

// The height is negated because GDI reads a negative value as character height and a positive one
// as cell height. TrueType only, since GetGlyphOutline works from outlines. The caller deletes the
// font.
HFONT MakeGdiFont(const kvFont* font) {
    return CreateFontA(-font->Height, 0, 0, 0, font->Weight, 0, 0, 0, ANSI_CHARSET, OUT_TT_ONLY_PRECIS,
                       CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, font->FaceName);
}

// The grey format gives one byte per pixel, 0 to 64; the other gives one bit per pixel.
// RenderGlyph unpacks by the same Antialias flag, so the two must change together.
UINT GlyphFormat(const kvFont* font) { return font->Antialias ? GGO_GRAY8_BITMAP : GGO_BITMAP; }

// GetGlyphOutline insists on a transform; a FIXED value of 1 with fraction 0 is 1.0, so outlines
// come out unscaled.
MAT2 Identity() {
    MAT2 m{};
    m.eM11.value = 1;
    m.eM22.value = 1;
    return m;
}

// A GDI font selected into the desktop context for the span of one call; both are
// released however the call ends.
class DesktopFont {
public:
    explicit DesktopFont(const kvFont* font) : dc_(GetDC(nullptr)), font_(MakeGdiFont(font)) {
        // previous_ stays null unless both the context and the font exist and the selection
        // worked, and Dc() uses that as its test.
        if (dc_ && font_) previous_ = SelectObject(dc_, font_);
    }
    ~DesktopFont() {
        // The old font goes back first: the context must be released as it was found, and a GDI
        // font must not be deleted while it is selected.
        if (dc_ && previous_) SelectObject(dc_, previous_);
        if (dc_) ReleaseDC(nullptr, dc_);
        if (font_) DeleteObject(font_);
    }
    DesktopFont(const DesktopFont&) = delete;
    DesktopFont& operator=(const DesktopFont&) = delete;
    // Null when setup failed at some step, so callers test this one value.
    HDC Dc() const { return previous_ ? dc_ : nullptr; }

private:
    HDC dc_;
    HFONT font_;
    HGDIOBJ previous_ = nullptr;
};

// Plain comparisons, so a character above 127, negative where char is signed, needs no cast here,
// unlike in the Glyphs lookups.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Sizes are far below 2^31, so an answer with the top bit set is taken as a failure as well.
bool IsGdiError(DWORD answer) { return answer == GDI_ERROR || static_cast<std::int32_t>(answer) < 0; }

// What GDI gave for one character: its metrics and, in the buffer, size bytes of bits
// (0 for a blank glyph).
struct FetchedGlyph {
    GLYPHMETRICS metrics;
    DWORD size;
    // Not owned: points into the buffer of kvFont_AddCharacters and holds this glyph only until
    // the next fetch.
    const std::uint8_t* bits;
};

// Draws the fetched glyph c at (x, y) of the sheet and fills its record. Space gets its
// record but reports failure, so the caller opens a fresh sheet for it.
bool RenderGlyph(std::int32_t x, std::int32_t y, kvFont* font, kvFont_Sheet* sheet, unsigned c,
                 const FetchedGlyph& fetched) {
    GLYPHMETRICS gm = fetched.metrics;
    DWORD size = fetched.size;
    // A blank glyph has no bits to fetch.
    if (size == 0) {
        if (c != kSpace) return false;
        // Space gets an empty box and an advance of a third of the font height, 8 for a height of
        // 24, in place of GDI's own metrics.
        gm.gmBlackBoxX = 0;
        gm.gmptGlyphOrigin = POINT{0, 0};
        gm.gmCellIncX = static_cast<SHORT>(font->Height / 3);
        gm.gmCellIncY = static_cast<SHORT>(font->Height / 2);
    }
    const std::int32_t bw = static_cast<std::int32_t>(gm.gmBlackBoxX);
    const std::int32_t bh = static_cast<std::int32_t>(gm.gmBlackBoxY);
    const std::int32_t rows = bh ? bh : bw;
    // GDI pads glyph rows to 4 bytes, and the row length is recovered from the total. A grey glyph
    // 10 wide and 12 high comes as 144 bytes: 144 / 12 = 12 per row. With no rows the pitch is 0,
    // which avoids dividing by zero.
    const std::int32_t pitch = rows ? ((static_cast<std::int32_t>(size) / rows + 3) & ~3) : 0;

    kvFont_Glyph& glyph = font->Glyphs[c];
    // The record is written before the tests below, because space needs it although nothing is
    // drawn. A later call for the same character overwrites it.
    glyph.Sheet = sheet;
    glyph.X0 = x;
    glyph.X1 = x + bw;
    glyph.Y0 = y;
    glyph.Y1 = y + bh;
    glyph.OriginX = gm.gmptGlyphOrigin.x;
    glyph.OriginY = gm.gmptGlyphOrigin.y;
    glyph.Advance = gm.gmCellIncX;
    if (c == kSpace) return false;

    // The glyph must lie inside the sheet and its data inside what GDI wrote.
    if (x < 0 || y < 0 || x + bw > kSheetSize || y + bh > kSheetSize ||
        static_cast<std::int64_t>(pitch) * bh > static_cast<std::int64_t>(size))
        return false;
    kvBitmap* lock = nullptr;
    if (!kvBitmap_LockForWrite(sheet->Bitmap, &lock, 0, 0)) return false;
    auto* bits = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
    if (bits) {
        // Sheets hold one byte per pixel, so the stride serves directly as a byte step.
        const std::int32_t stride = lock->Info.Stride;
        for (std::int32_t i = 0; i < bh; ++i) {
            const std::uint8_t* row = fetched.bits + static_cast<std::size_t>(i) * pitch;
            std::uint8_t* out = bits + static_cast<std::size_t>(y + i) * stride + x;
            for (std::int32_t j = 0; j < bw; ++j) {
                if (font->Antialias) {
                    const std::uint8_t v = row[j];
                    // Stretches the 65 grey levels to a palette index: 32 gives 128 and 63 gives
                    // 252. 64 would give 256, which wraps to 0 in a byte, so it is set to 255.
                    out[j] = v >= 64 ? 255 : static_cast<std::uint8_t>(v * 4);
                } else {
                    // The leftmost pixel is the top bit of its byte: column 10 is byte 1, shifted
                    // right by 5.
                    out[j] = (row[j / 8] >> (7 - (j % 8))) & 1 ? 255 : 0;
                }
            }
        }
    }
    kvBitmap_UnLock(lock);
    return bits != nullptr;
}

// A fresh 256 x 256 sheet with the grey palette, keyed on 0, registered with the engine.
kvFont_Sheet* NewSheet(kvFont* font) {
    kvBitmap* bitmap = kvBitmap_Create(kSheetSize, kSheetSize, 1, kvPixelFormat_Pal8);
    if (!bitmap) return nullptr;
    kvBitmap_Palette* palette = kvBitmap_Palette_Create(kvPixelFormat_XRGB32, 256);
    if (palette) {
        // Entry i starts as grey i, so a pixel's index is its coverage. TintSheet later rewrites
        // the entries and leaves the pixels alone.
        for (std::int32_t i = 0; i < 256; ++i) kvBitmap_Palette_SetEntryColor(palette, i, i, i, i, i);
        kvBitmap_SetPalette(bitmap, palette);
        kvBitmap_Palette_Destroy(&palette);
    }
    kvBitmap_SetColorKey(bitmap, 1, 0, 0);
    if (font->Engine) kvEngine_AddBitmap(font->Engine, bitmap, 1);
    // Goes to the head of the list with its cursor at the top left. Glyph records keep plain
    // pointers to sheets, so a sheet must live as long as the font.
    auto* sheet = new kvFont_Sheet{font->Sheets, bitmap, 0, 0};
    font->Sheets = sheet;
    return sheet;
}

// Scales colour c by coverage k of 255 and drops the fraction: k = 128 with c = 100 gives 50, and
// k = 255 gives c itself. The clamp catches colours outside 0..255.
std::uint8_t Channel(std::int32_t k, float c) {
    const std::int32_t v = static_cast<std::int32_t>(static_cast<float>(k) * c / 255.0f);
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// Turns the sheet's grey ramp into a ramp of the text colour.
void TintSheet(kvFont_Sheet* sheet, float r, float g, float b, float a) {
    kvBitmap_Palette* palette = sheet->Bitmap->Info.Palette;
    if (!palette) return;
    std::uint8_t entries[256 * 4];
    // The loop does not move the cursor itself; it relies on kvPixelFormat_PutColor to step it
    // from entry to entry.
    std::uint8_t* cursor = entries;
    for (std::int32_t k = 0; k < 256; ++k)
        kvPixelFormat_PutColor(kvPixelFormat_XRGB32, cursor, Channel(k, r), Channel(k, g), Channel(k, b),
                               Channel(k, a));
    kvBitmap_Palette_SetData(palette, entries, kvPixelFormat_XRGB32, 256);
    kvBitmap_SetPalette(sheet->Bitmap, palette);
}

// The range left for the first use, rendered now; the font's sheets are then as if it
// had been added at once.
void AddPendingCharacters(kvFont* font) {
    if (!font || font->PendingFirst > font->PendingLast) return;
    const std::int32_t first = font->PendingFirst, last = font->PendingLast;
    // The range is cleared before it is rendered, since kvFont_AddCharacters calls back here
    // first; left in place, it would recurse without end.
    font->PendingFirst = 0;
    font->PendingLast = -1;
    kvFont_AddCharacters(font, first, last);
}

}  // namespace

kvFont* kvFont_Create(kvEngine* Engine, const char* FaceName, std::int32_t Height, std::int32_t Weight,
                      std::int32_t Antialias) {
    // Value initialisation leaves each glyph with a null sheet, meaning no glyph, and no sheets at
    // all. GDI is not touched until characters are added, drawn or measured.
    auto* font = new kvFont{};
    if (FaceName) {
        // Face names longer than 63 characters are cut; a null name leaves the field empty.
        std::strncpy(font->FaceName, FaceName, sizeof(font->FaceName) - 1);
        font->FaceName[sizeof(font->FaceName) - 1] = '\0';
    }
    font->Height = static_cast<std::int16_t>(Height);
    font->Weight = static_cast<std::int16_t>(Weight);
    font->Engine = Engine;
    font->Antialias = Antialias;
    font->RefCount = 1;
    return font;
}

void kvFont_Destroy(kvFont** Font) {
    if (!Font || !*Font) return;
    kvFont* font = *Font;
    // While other references remain, the caller's pointer is left as it is; it is cleared only
    // when the font is freed.
    if (--font->RefCount > 0) return;
    while (kvFont_Sheet* sheet = font->Sheets) {
        font->Sheets = sheet->Next;
        // The engine lets go of the bitmap before it is destroyed, so its list does not hold a
        // freed one.
        if (font->Engine) kvEngine_RemoveBitmap(font->Engine, sheet->Bitmap);
        kvBitmap_Destroy(&sheet->Bitmap);
        delete sheet;
    }
    delete font;
    *Font = nullptr;
}

std::int32_t kvFont_AddCharactersOnFirstUse(kvFont* Font, std::int32_t First, std::int32_t Last) {
    if (!Font) return 1;
    // An earlier range keeps its place before this one.
    AddPendingCharacters(Font);
    // Stored unclamped; kvFont_AddCharacters limits it later. First greater than Last leaves
    // nothing pending.
    Font->PendingFirst = First;
    Font->PendingLast = Last;
    return 1;
}

std::int32_t kvFont_AddCharacters(kvFont* Font, std::int32_t First, std::int32_t Last) {
    if (!Font) return 1;
    AddPendingCharacters(Font);
    // Glyphs has 256 records, so a request for -5..300 becomes 0..255. A range that is empty after
    // this adds nothing.
    First = std::max(First, 0);
    Last = std::min(Last, 255);
    if (First > Last) return 1;
    std::vector<std::uint8_t> buffer(kGlyphBufferSize, 0xEE);
    const MAT2 identity = Identity();
    // One GDI font for the whole range, and each glyph fetched once: every sheet it goes
    // on gets the same bits.
    DesktopFont gdi(Font);
    for (std::int32_t code = First; code <= Last; ++code) {
        const auto c = static_cast<unsigned>(code);
        GLYPHMETRICS gm{};
        // Without a usable context this value stands, so each character is skipped and no sheet is
        // made.
        DWORD answer = GDI_ERROR;
        if (gdi.Dc())
            answer = GetGlyphOutlineA(gdi.Dc(), c, GlyphFormat(Font), &gm, kGlyphBufferSize, buffer.data(), &identity);
        // A glyph GDI cannot supply is skipped; only space goes on without bits.
        if (IsGdiError(answer) || (answer == 0 && c != kSpace)) continue;
        const FetchedGlyph fetched{gm, answer, buffer.data()};
        const std::int32_t bh = static_cast<std::int32_t>(gm.gmBlackBoxY);
        const std::int32_t advance = gm.gmCellIncX;

        bool taken = false;
        for (kvFont_Sheet* sheet = Font->Sheets; sheet; sheet = sheet->Next) {
            // Tests the height left under the current row. It reads the cursor afresh on each
            // call, so it can be asked again after the row changes.
            auto room = [&] { return bh <= kSheetSize - sheet->CursorY - 1; };
            if (!room()) continue;
            // A glyph too wide for the rest of the row starts the next one, a font height lower:
            // at column 250 only 5 pixels count as free, so an advance of 10 moves down.
            if (advance > kSheetSize - sheet->CursorX - 1) {
                sheet->CursorY = static_cast<std::int16_t>(sheet->CursorY + Font->Height);
                sheet->CursorX = 0;
                // The new row may be too low, or the glyph too wide for an empty row. The sheet
                // keeps its moved cursor either way.
                if (!room() || advance > kSheetSize - 1) continue;
            }
            if (RenderGlyph(sheet->CursorX, sheet->CursorY, Font, sheet, c, fetched)) {
                // The cursor moves by the box width, not the advance, as bearings take no room on
                // the sheet. The walk goes on to older sheets, so a glyph lands on each sheet with
                // room and its record names the last one drawn.
                sheet->CursorX = static_cast<std::int16_t>(sheet->CursorX + (Font->Glyphs[c].X1 - Font->Glyphs[c].X0));
                taken = true;
            }
        }
        if (taken) continue;
        // Reached when no sheet took the glyph, and for space, which RenderGlyph reports as not
        // drawn. The record then points to this new sheet.
        kvFont_Sheet* sheet = NewSheet(Font);
        if (!sheet) continue;
        if (RenderGlyph(0, 0, Font, sheet, c, fetched))
            sheet->CursorX = static_cast<std::int16_t>(sheet->CursorX + (Font->Glyphs[c].X1 - Font->Glyphs[c].X0));
    }
    return 1;
}

std::int32_t kvFont_DrawTextToBitmap(kvFont* Font, const char* Text, const kvRect* Area, float R, float G, float B,
                                     float A, std::uint32_t Flags, const kvRect* Clip, kvBitmap* Target) {
    if (!Font || !Text || !Area || !Target) return 0;
    AddPendingCharacters(Font);
    if (!Font->Sheets) {
        // RECT runs left, top, right, bottom, while kvRect is filled left, right, top, bottom.
        const RECT rect{Area->Left, Area->Top, Area->Right, Area->Bottom};
        kvFont_RenderTextDIB(Font, Text, &rect, Target, R, G, B, A, Flags);
        return 0;
    }
    // Glyphs are cut to the clip rectangle and always to the target, whose edges a blit may not cross.
    kvRect bounds{0, kvBitmap_Width(Target), 0, kvBitmap_Height(Target)};
    if (Clip) {
        bounds.Left = std::max(bounds.Left, Clip->Left);
        bounds.Right = std::min(bounds.Right, Clip->Right);
        bounds.Top = std::max(bounds.Top, Clip->Top);
        bounds.Bottom = std::min(bounds.Bottom, Clip->Bottom);
    }
    const std::int32_t length = static_cast<std::int32_t>(std::strlen(Text));
    const bool wrap = (Flags & kvFont_WordWrap) != 0;
    // The sheet already tinted by this call. It starts null because an earlier call may have left
    // the palettes in another colour.
    const kvFont_Sheet* tinted = nullptr;
    std::int32_t last = 0;
    bool cut = false;
    std::int32_t lineY = 0;
    std::int32_t pos = 0;
    while (pos < length) {
        while (pos < length && IsBlank(Text[pos])) ++pos;
        if (pos >= length) break;
        const std::int32_t start = pos;
        std::int32_t end = length - 1;
        bool overflow = false;
        std::int64_t sum = 0;
        for (std::int32_t i = start; i < length; ++i) {
            const kvFont_Glyph& g = Font->Glyphs[static_cast<std::uint8_t>(Text[i])];
            // Characters without a glyph take no width here and are skipped when drawn, so
            // measured and drawn lines agree.
            if (g.Sheet) sum += g.Advance;
            if (Area->Left + sum > Area->Right) {
                // The character that crosses the edge still belongs to this line. With Left 0,
                // Right 20 and advances of 8, the third one reaches 24 and ends the line at index
                // 2.
                end = i;
                overflow = true;
                break;
            }
        }
        if (wrap && overflow) {
            // Goes back to the last blank, then past the run of blanks, so that the line ends on a
            // word. A single word wider than the area has no blank to find and is split where it
            // overflowed.
            std::int32_t blank = end;
            while (blank > start && !IsBlank(Text[blank])) --blank;
            if (blank > start) {
                while (blank > start && IsBlank(Text[blank])) --blank;
                end = blank;
            }
        }
        std::int32_t pen = 0;
        for (std::int32_t i = start; i <= end; ++i) {
            const kvFont_Glyph& g = Font->Glyphs[static_cast<std::uint8_t>(Text[i])];
            if (!g.Sheet) continue;
            const std::int32_t dx = Area->Left + pen + g.OriginX;
            // The baseline lies one font height below the top of the line, and OriginY is the box
            // top above it: height 16 and origin 12 put the box 4 pixels down.
            const std::int32_t dy = Area->Top + lineY + Font->Height - g.OriginY;
            // The pen moves before the tests below, so empty and clipped glyphs, space among them,
            // still take their width.
            pen += g.Advance;
            if (g.X1 <= g.X0 || g.Y1 <= g.Y0) continue;
            kvRect box{g.X0, g.X1, g.Y0, g.Y1};
            std::int32_t x = 0, y = 0;
            // Trims the source box and yields the matching target position; a false answer means
            // nothing of the glyph is left to draw.
            if (!kvRect_Clip(&box, &x, &y, dx, dy, &bounds, 0)) continue;
            if (g.Sheet != tinted) {
                TintSheet(g.Sheet, R, G, B, A);
                tinted = g.Sheet;
            }
            kvBitmap_BlitRect(g.Sheet->Bitmap, box.Left, box.Top, Target, x, y, box.Right - box.Left,
                              box.Bottom - box.Top);
        }
        // The answer tells where the width last cut the text; a text that fits answers its end.
        if (overflow || !cut) last = end;
        // For "ab cd" with advances of 8 in an area 30 wide, c overflows and the first line ends
        // at index 1. "cd" then fits, but cut is already set, so the answer stays 1.
        cut = cut || overflow;
        // end is at least start, so each pass consumes a character or more and the loop ends.
        pos = end + 1;
        lineY += Font->Height;
    }
    return last;
}

std::int32_t kvFont_RenderTextDIB(kvFont* Font, const char* Text, const RECT* Rect, kvBitmap* Target, float R,
                                  float G, float B, float, std::uint32_t Flags) {
    if (!Font || !Text || !Rect || !Target) return 1;
    const std::int32_t width = kvBitmap_Width(Target);
    const std::int32_t height = kvBitmap_Height(Target);
    if (width <= 0 || height <= 0) return 1;
    // Rows of an 8-bit DIB are DWORD-aligned; the extra column keeps the right edge inside.
    const std::int32_t dibWidth = (width & ~3) + 4;

    std::vector<std::uint8_t> infoBlock(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
    auto* info = reinterpret_cast<BITMAPINFO*>(infoBlock.data());
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = dibWidth;
    // A negative height makes the DIB top-down, so row y of its bits is row y of the target.
    info->bmiHeader.biHeight = -height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 8;
    info->bmiHeader.biCompression = BI_RGB;
    info->bmiHeader.biClrUsed = 256;
    std::vector<std::uint8_t> paletteBlock(sizeof(LOGPALETTE) + 256 * sizeof(PALETTEENTRY));
    auto* logPalette = reinterpret_cast<LOGPALETTE*>(paletteBlock.data());
    logPalette->palVersion = 0x300;
    logPalette->palNumEntries = 256;
    for (std::int32_t k = 0; k < 256; ++k) {
        // RGBQUAD stores blue first. Entry k is the text colour at coverage k, the same ramp the
        // copy loop below computes.
        info->bmiColors[k] = RGBQUAD{Channel(k, B), Channel(k, G), Channel(k, R), 0};
        logPalette->palPalEntry[k] = PALETTEENTRY{Channel(k, R), Channel(k, G), Channel(k, B), 0};
    }
    HPALETTE palette = CreatePalette(logPalette);

    void* dibBits = nullptr;
    HDC desktop = GetDC(nullptr);
    HBITMAP dib = CreateDIBSection(desktop, info, DIB_RGB_COLORS, &dibBits, nullptr, 0);
    HDC memory = CreateCompatibleDC(desktop);
    HFONT gdiFont = MakeGdiFont(Font);
    bool drawn = false;
    if (dib && dibBits && memory && gdiFont) {
        HGDIOBJ oldBitmap = SelectObject(memory, dib);
        HGDIOBJ oldFont = SelectObject(memory, gdiFont);
        SetTextColor(memory, RGB(Channel(255, R), Channel(255, G), Channel(255, B)));
        SetBkColor(memory, RGB(0, 0, 0));
        SetBkMode(memory, OPAQUE);
        // DrawText takes right and bottom as exclusive, so the inclusive rectangle grows by one.
        RECT area{Rect->left, Rect->top, Rect->right + 1, Rect->bottom + 1};
        DrawTextA(memory, Text, -1, &area, (Flags & kvFont_WordWrap) ? DT_WORDBREAK : 0);
        // The old objects go back so that the font and the DIB are no longer selected when they
        // are deleted.
        if (oldFont) SelectObject(memory, oldFont);
        if (oldBitmap) SelectObject(memory, oldBitmap);
        drawn = true;
    }
    if (gdiFont) DeleteObject(gdiFont);
    if (memory) DeleteDC(memory);
    if (desktop) ReleaseDC(nullptr, desktop);

    if (drawn) {
        kvBitmap* lock = nullptr;
        bool locked = kvBitmap_LockForWrite(Target, &lock, 0, 0);
        // Pixels are written directly, so the lock must show a raw format. If it does not, it is
        // dropped, and the target is locked in its own format if that is raw, or else converted to
        // RGB24 and keyed on 0.
        if (locked && !kvPixelFormat_IsRaw(lock->Info.Format)) {
            kvBitmap_UnLock(lock);
            lock = nullptr;
            if (kvPixelFormat_IsRaw(Target->Info.Format)) {
                locked = kvBitmap_LockForWriteFormat(Target, &lock, 0, 0, Target->Info.Format);
            } else {
                locked = kvBitmap_SetFormat(Target, kvPixelFormat_RGB24, 0, 0, nullptr) &&
                         kvBitmap_SetColorKey(Target, 1, 0, 0) && kvBitmap_LockForWrite(Target, &lock, 0, 0);
            }
        }
        auto* bits = locked ? static_cast<std::uint8_t*>(kvBitmap_GetBits(lock)) : nullptr;
        if (bits && kvPixelFormat_IsRaw(lock->Info.Format)) {
            const kvPixelFormat format = lock->Info.Format;
            const std::int32_t bpp = kvPixelFormat_BytesPerPixel(format);
            const std::int32_t stride = lock->Info.Stride;
            // Limits the inclusive rectangle to the DIB and the locked bitmap. If nothing is left,
            // the loops do not run.
            const std::int32_t left = std::max<std::int32_t>(Rect->left, 0);
            const std::int32_t top = std::max<std::int32_t>(Rect->top, 0);
            const std::int32_t right = std::min<std::int32_t>(Rect->right, std::min(lock->Info.Width, width) - 1);
            const std::int32_t bottom = std::min<std::int32_t>(Rect->bottom, std::min(lock->Info.Height, height) - 1);
            const auto* dibPixels = static_cast<const std::uint8_t*>(dibBits);
            for (std::int32_t y = top; y <= bottom; ++y) {
                // The stride counts pixels here, hence the multiplication by the pixel size after
                // the column is added.
                std::uint8_t* cursor = bits + (static_cast<std::size_t>(y) * stride + left) * bpp;
                for (std::int32_t x = left; x <= right; ++x) {
                    const std::int32_t k = dibPixels[static_cast<std::size_t>(y) * dibWidth + x];
                    // The whole rectangle is overwritten, so pixels without text turn black. Alpha
                    // is written as 255; the alpha argument is not used.
                    kvPixelFormat_PutColor(format, cursor, Channel(k, R), Channel(k, G), Channel(k, B), 255);
                }
            }
        }
        if (locked) kvBitmap_UnLock(lock);
    }
    if (dib) DeleteObject(dib);
    if (palette) DeleteObject(palette);
    return 1;
}

std::int32_t kvFont_GetStringPixelWidth(kvFont* Font, const char* Text) {
    if (!Font || !Text) return 0;
    AddPendingCharacters(Font);
    if (Font->Sheets) {
        std::int32_t width = 0;
        // A character with no advance counts as wide as o; if o has none either, it adds nothing.
        const std::int32_t fallback = Font->Glyphs[static_cast<std::uint8_t>('o')].Advance;
        for (const char* p = Text; *p; ++p) {
            const std::int32_t advance = Font->Glyphs[static_cast<std::uint8_t>(*p)].Advance;
            width += advance ? advance : fallback;
        }
        return width;
    }
    // Without sheets GDI measures the text with the same font settings that the DIB path draws
    // with.
    DesktopFont gdi(Font);
    SIZE size{};
    if (!gdi.Dc() || !GetTextExtentPoint32A(gdi.Dc(), Text, static_cast<int>(std::strlen(Text)), &size)) return 0;
    return size.cx;
}
