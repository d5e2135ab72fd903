// GDI font and text services as the client uses them: private font files, fonts,
// glyph bitmaps, text extents, palettes, 8-bit DIB sections and DrawTextA.
// Callable from any thread; one lock guards all GDI state.
#pragma once

#include <string>

#include "platform/win32/types.h"

// Handles. Each kind is its own type; all convert to HGDIOBJ as in Win32.
struct HDC__;
using HDC = HDC__*;
struct HFONT__;
using HFONT = HFONT__*;
struct HBITMAP__;
using HBITMAP = HBITMAP__*;
struct HPALETTE__;
using HPALETTE = HPALETTE__*;
using HGDIOBJ = void*;
using COLORREF = DWORD;

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

#define GDI_ERROR 0xFFFFFFFFu
#define CLR_INVALID 0xFFFFFFFFu

struct SIZE {
    LONG cx;
    LONG cy;
};

// Private font files. Both the Ex and the plain calls register for this process only;
// a file added n times needs n removals. The count of faces added is answered, 0 on
// failure (GetLastError tells why). The WM_FONTCHANGE broadcast is the caller's.
#define FR_PRIVATE 0x10u
#define FR_NOT_ENUM 0x20u
int AddFontResourceExA(LPCSTR fileName, DWORD flags, void* reserved);
BOOL RemoveFontResourceExA(LPCSTR fileName, DWORD flags, void* reserved);
int AddFontResourceA(LPCSTR fileName);
BOOL RemoveFontResourceA(LPCSTR fileName);

// Fonts. A negative height is the character (em) height in pixels, a positive one the
// cell height, 0 a default. Width, escapement, orientation, underline, strike-out,
// charset, precision, quality and pitch are accepted; only the face name, weight and
// italic choose the face. Face names match registered private files first (family
// name, or family and style), then the system's fonts through fontconfig.
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_BOLD 700
#define FW_HEAVY 900
#define ANSI_CHARSET 0u
#define DEFAULT_CHARSET 1u
#define OUT_DEFAULT_PRECIS 0u
#define OUT_TT_ONLY_PRECIS 7u
#define CLIP_DEFAULT_PRECIS 0u
#define DEFAULT_QUALITY 0u
#define ANTIALIASED_QUALITY 4u
#define DEFAULT_PITCH 0u
#define LF_FACESIZE 32
HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR faceName);

// Device contexts. GetDC gives a context without a drawing surface (the desktop's);
// a memory context draws into the DIB section selected into it.
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
// Selects a font or (memory contexts only) a bitmap; answers the previous object of
// that kind, null on failure. Palettes cannot be selected this way.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Fails for an unknown handle and for an object still selected into a context.
BOOL DeleteObject(HGDIOBJ object);

// Glyph bitmaps of the selected font, rows top-down and DWORD-aligned.
#define GGO_BITMAP 1u        // 1 bit per pixel, most significant bit leftmost
#define GGO_GRAY8_BITMAP 6u  // one byte per pixel, coverage 0..64
struct GLYPHMETRICS {
    UINT gmBlackBoxX;
    UINT gmBlackBoxY;
    POINT gmptGlyphOrigin;  // left bearing; top of the box above the baseline
    SHORT gmCellIncX;
    SHORT gmCellIncY;
};
struct FIXED {
    WORD fract;
    SHORT value;
};
struct MAT2 {
    FIXED eM11;
    FIXED eM12;
    FIXED eM21;
    FIXED eM22;
};
// With a null buffer or size 0 answers the bytes needed; otherwise fills the buffer
// and answers the bytes written. A blank glyph (space) needs 0 bytes and reports a
// 1 x 1 box. GDI_ERROR for a bad context, format, matrix or a too small buffer.
DWORD GetGlyphOutlineA(HDC dc, UINT character, UINT format, GLYPHMETRICS* metrics, DWORD bufferSize,
                       void* buffer, const MAT2* matrix);
// Sum of the characters' cell increments and the font's cell height.
BOOL GetTextExtentPoint32A(HDC dc, LPCSTR text, int length, SIZE* size);

// Palettes.
struct PALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
};
struct LOGPALETTE {
    WORD palVersion;  // 0x300
    WORD palNumEntries;
    PALETTEENTRY palPalEntry[1];  // palNumEntries entries follow in the same block
};
HPALETTE CreatePalette(const LOGPALETTE* palette);

// DIB sections: 8 bits per pixel with a colour table (DIB_RGB_COLORS). A negative
// height is top-down. The bits are zeroed and live until the bitmap is deleted.
#define BI_RGB 0u
#define DIB_RGB_COLORS 0u
struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};
struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;  // 0 means all 256
    DWORD biClrImportant;
};
struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];  // the colour table follows the header in the same block
};
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD offset);

// Text drawing state of a context; each answers the previous value.
#define TRANSPARENT 1
#define OPAQUE 2
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF SetBkColor(HDC dc, COLORREF color);
int SetBkMode(HDC dc, int mode);

// Draws text into the rectangle, clipped to it, left and top aligned. Line feeds
// break lines; with DT_WORDBREAK lines also break between words so that each fits
// the width (a word wider than the rectangle stands alone). Glyphs are solid in the
// colour-table index nearest the text colour; in OPAQUE mode each line's cells are
// first filled with the index nearest the background colour. Answers the height
// of the text, 0 on failure.
#define DT_TOP 0x0u
#define DT_LEFT 0x0u
#define DT_WORDBREAK 0x10u
int DrawTextA(HDC dc, LPCSTR text, int length, RECT* rect, UINT format);

namespace platform::gdi::testing {
// GDI objects (fonts, bitmaps, palettes, contexts) created and not yet deleted.
int LiveObjectCount();
// Private font files currently registered (each counted once).
int RegisteredFontFileCount();
// The file that a font's face was taken from ("" for an unknown handle).
std::string FontFilePath(HFONT font);
// Calls of CreateFontA and GetGlyphOutlineA since the process started, so a test can
// tell that drawing made no font and rendered no glyph.
int CreateFontCalls();
int GlyphOutlineCalls();
}  // namespace platform::gdi::testing
