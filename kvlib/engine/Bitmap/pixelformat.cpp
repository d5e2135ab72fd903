/*
 * Maps a pixel format number to a constant table row holding masks, sizes and routines, and does
 * all pixel work through that row. The public functions at the end find the row with Row and
 * either return one of its fields or call one of its routines. Composing and splitting work on a
 * pixel value, while the get and put routines move that value, or its channels, to and from bytes
 * and step the cursor. No state is kept between calls.
 */
#include "engine/Bitmap/pixelformat.h"

#include <algorithm>
#include <bit>

#include "engine/Bitmap/pixelformat_layout.h"

namespace {

using kvPixelLayout::L555RGB;
using kvPixelLayout::L555BGR;
using kvPixelLayout::L565RGB;
using kvPixelLayout::L565BGR;
using kvPixelLayout::L4444;
using kvPixelLayout::L1555;
using kvPixelLayout::LRGB;
using kvPixelLayout::LBGR;
using kvPixelLayout::LRGBX;
using kvPixelLayout::LBGRX;
using kvPixelLayout::LRGBA;
using kvPixelLayout::LARGB;
using kvPixelLayout::LBGRA;
using kvPixelLayout::LABGR;
using u8 = std::uint8_t;
using u32 = std::uint32_t;
using i32 = std::int32_t;

u32 Get8(u8*& c) { return *c++; }
void Put8(u8*& c, u32 p) { *c++ = static_cast<u8>(p); }

// Joins the bytes low byte first, so the stored order does not depend on the host and the cursor
// may sit at an odd address. Bytes 00 F8 give 0xF800, pure red in 565 RGB.
u32 Get16(u8*& c) {
    const u32 p = static_cast<u32>(c[0]) | static_cast<u32>(c[1]) << 8;
    c += 2;
    return p;
}
void Put16(u8*& c, u32 p) {
    c[0] = static_cast<u8>(p);
    c[1] = static_cast<u8>(p >> 8);
    c += 2;
}

// 3-byte pixels are stored most significant byte first.
u32 Get24(u8*& c) {
    const u32 p = static_cast<u32>(c[0]) << 16 | static_cast<u32>(c[1]) << 8 | static_cast<u32>(c[2]);
    c += 3;
    return p;
}
// Mirrors Get24 and drops the top byte of p: 0x00112233 is stored as 11 22 33, where Put32 would
// store 33 22 11 00.
void Put24(u8*& c, u32 p) {
    c[0] = static_cast<u8>(p >> 16);
    c[1] = static_cast<u8>(p >> 8);
    c[2] = static_cast<u8>(p);
    c += 3;
}

u32 Get32(u8*& c) {
    const u32 p = static_cast<u32>(c[0]) | static_cast<u32>(c[1]) << 8 | static_cast<u32>(c[2]) << 16 |
                  static_cast<u32>(c[3]) << 24;
    c += 4;
    return p;
}
// Writes all four bytes, so a pixel composed for an X format stores 0 in its unused byte, which
// BytesPutColor would leave as it was.
void Put32(u8*& c, u32 p) {
    c[0] = static_cast<u8>(p);
    c[1] = static_cast<u8>(p >> 8);
    c[2] = static_cast<u8>(p >> 16);
    c[3] = static_cast<u8>(p >> 24);
    c += 4;
}

// Gray keeps the brightest channel unweighted and ignores alpha.
u32 GrayCompose(i32 r, i32 g, i32 b, i32) { return static_cast<u32>(std::max({r, g, b})); }
void GrayDecompose(u32 p, i32& r, i32& g, i32& b, i32& a) {
    r = g = b = static_cast<i32>(p & 0xFFu);
    a = 255;
}
void GrayGetColor(u8*& c, i32& r, i32& g, i32& b, i32& a) { GrayDecompose(Get8(c), r, g, b, a); }
void GrayPutColor(u8*& c, i32 r, i32 g, i32 b, i32 a) { Put8(c, GrayCompose(r, g, b, a)); }

template <class L>
void WordGetColor(u8*& c, i32& r, i32& g, i32& b, i32& a) {
    L::Decompose(Get16(c), r, g, b, a);
}
template <class L>
void WordPutColor(u8*& c, i32 r, i32 g, i32 b, i32 a) {
    Put16(c, L::Compose(r, g, b, a));
}

// Byte offsets of the channels within one stored pixel; -1 for no alpha byte. The
// remaining byte of an X format is neither read nor written.
template <int N, int RO, int GO, int BO, int AO>
void BytesGetColor(u8*& c, i32& r, i32& g, i32& b, i32& a) {
    // The offsets have to agree with the layout and with Get24 or Get32. Red at bits 16..23 is
    // byte 0 of a 24-bit pixel but byte 2 of a 32-bit one, hence <3, 0, 1, 2, -1> and <4, 2, 1, 0,
    // -1> for the same LRGB.
    r = c[RO];
    g = c[GO];
    b = c[BO];
    if constexpr (AO >= 0) {
        a = c[AO];
    } else {
        a = 255;
    }
    c += N;
}
template <int N, int RO, int GO, int BO, int AO>
void BytesPutColor(u8*& c, i32 r, i32 g, i32 b, i32 a) {
    c[RO] = static_cast<u8>(r);
    c[GO] = static_cast<u8>(g);
    c[BO] = static_cast<u8>(b);
    if constexpr (AO >= 0) c[AO] = static_cast<u8>(a);
    (void)a;
    c += N;
}

// Expands to the last six fields of kvPixelFormat_Operations, so the order here has to follow the
// order of the struct.
#define KV_WORD_ROUTINES(L) L::Compose, L::Decompose, WordGetColor<L>, WordPutColor<L>, Get16, Put16

// Indexed directly by the format number, so the row order must match the constants in the header.
// In the 565 RGB row, composing (255, 128, 0) gives 31 << 11 | 32 << 5 = 0xFC00, and splitting
// that gives (255, 130, 0) with alpha 255, since green keeps only 6 bits.
const kvPixelFormat_Operations kFormats[kvPixelFormat_Count] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "invalid", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, "8bit pal", nullptr, nullptr, nullptr, nullptr, Get8, Put8},
    {0x3F, 0x7F, 0x3F, 0, -2, -1, -2, 0, 3, 0, 3, 255, 1, 0, "8bit gray", GrayCompose, GrayDecompose, GrayGetColor,
     GrayPutColor, Get8, Put8},
    {0x7C00, 0x3E0, 0x1F, 0, 7, 2, -3, 0, 4, 4, 4, 255, 2, 0, "555 RGB", KV_WORD_ROUTINES(L555RGB)},
    {0x1F, 0x3E0, 0x7C00, 0, -3, 2, 7, 0, 4, 4, 4, 255, 2, 0, "555 BGR", KV_WORD_ROUTINES(L555BGR)},
    {0xF800, 0x7E0, 0x1F, 0, 8, 3, -3, 0, 4, 2, 4, 255, 2, 0, "565 RGB", KV_WORD_ROUTINES(L565RGB)},
    {0x1F, 0x7E0, 0xF800, 0, -3, 3, 8, 0, 4, 2, 4, 255, 2, 0, "565 BGR", KV_WORD_ROUTINES(L565BGR)},
    {0xF00, 0xF0, 0xF, 0xF000, 4, 0, -4, 8, 8, 8, 8, 8, 2, 0, "4444 ARGB", KV_WORD_ROUTINES(L4444)},
    {0x7C00, 0x3E0, 0x1F, 0x8000, 7, 2, -3, 8, 4, 4, 4, 64, 2, 0, "1555 ARGB", KV_WORD_ROUTINES(L1555)},
    {0xFF0000, 0xFF00, 0xFF, 0, 16, 8, 0, 0, 0, 0, 0, 255, 3, 0, "24bit RGB", LRGB::Compose, LRGB::Decompose,
     BytesGetColor<3, 0, 1, 2, -1>, BytesPutColor<3, 0, 1, 2, -1>, Get24, Put24},
    {0xFF, 0xFF00, 0xFF0000, 0, 0, 8, 16, 0, 0, 0, 0, 255, 3, 0, "24bit BGR", LBGR::Compose, LBGR::Decompose,
     BytesGetColor<3, 2, 1, 0, -1>, BytesPutColor<3, 2, 1, 0, -1>, Get24, Put24},
    // No colour-space conversion: the same storage as 24bit RGB.
    {0xFF0000, 0xFF00, 0xFF, 0, 16, 8, 0, 0, 0, 0, 0, 255, 3, 0, "24bit YUV", LRGB::Compose, LRGB::Decompose,
     BytesGetColor<3, 0, 1, 2, -1>, BytesPutColor<3, 0, 1, 2, -1>, Get24, Put24},
    {0xFF000000, 0xFF0000, 0xFF00, 0, 24, 16, 8, 0, 0, 0, 0, 255, 4, 0, "32 bit RGBX", LRGBX::Compose,
     LRGBX::Decompose, BytesGetColor<4, 3, 2, 1, -1>, BytesPutColor<4, 3, 2, 1, -1>, Get32, Put32},
    {0xFF0000, 0xFF00, 0xFF, 0, 16, 8, 0, 0, 0, 0, 0, 255, 4, 0, "32 bit XRGB", LRGB::Compose, LRGB::Decompose,
     BytesGetColor<4, 2, 1, 0, -1>, BytesPutColor<4, 2, 1, 0, -1>, Get32, Put32},
    {0xFF00, 0xFF0000, 0xFF000000, 0, 8, 16, 24, 0, 0, 0, 0, 255, 4, 0, "32 bit BGRX", LBGRX::Compose,
     LBGRX::Decompose, BytesGetColor<4, 1, 2, 3, -1>, BytesPutColor<4, 1, 2, 3, -1>, Get32, Put32},
    {0xFF, 0xFF00, 0xFF0000, 0, 0, 8, 16, 0, 0, 0, 0, 255, 4, 0, "32 bit XBGR", LBGR::Compose, LBGR::Decompose,
     BytesGetColor<4, 0, 1, 2, -1>, BytesPutColor<4, 0, 1, 2, -1>, Get32, Put32},
    {0xFF000000, 0xFF0000, 0xFF00, 0xFF, 24, 16, 8, 0, 0, 0, 0, 0, 4, 0, "32 bit RGBA", LRGBA::Compose,
     LRGBA::Decompose, BytesGetColor<4, 3, 2, 1, 0>, BytesPutColor<4, 3, 2, 1, 0>, Get32, Put32},
    {0xFF0000, 0xFF00, 0xFF, 0xFF000000, 16, 8, 0, 24, 0, 0, 0, 0, 4, 0, "32 bit ARGB", LARGB::Compose,
     LARGB::Decompose, BytesGetColor<4, 2, 1, 0, 3>, BytesPutColor<4, 2, 1, 0, 3>, Get32, Put32},
    {0xFF00, 0xFF0000, 0xFF000000, 0xFF, 8, 16, 24, 0, 0, 0, 0, 0, 4, 0, "32 bit BGRA", LBGRA::Compose,
     LBGRA::Decompose, BytesGetColor<4, 1, 2, 3, 0>, BytesPutColor<4, 1, 2, 3, 0>, Get32, Put32},
    {0xFF, 0xFF00, 0xFF0000, 0xFF000000, 0, 8, 16, 24, 0, 0, 0, 0, 4, 0, "32 bit ABGR", LABGR::Compose,
     LABGR::Decompose, BytesGetColor<4, 0, 1, 2, 3>, BytesPutColor<4, 0, 1, 2, 3>, Get32, Put32},
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "wavelet", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
};

#undef KV_WORD_ROUTINES

// Does no range check; a negative format becomes a huge unsigned index, far outside the table.
const kvPixelFormat_Operations& Row(kvPixelFormat format) { return kFormats[static_cast<u32>(format)]; }

}  // namespace

const kvPixelFormat_Operations* kvPixelFormat_GetOperations(kvPixelFormat format) {
    return kvPixelFormat_IsValid(format) ? &Row(format) : nullptr;
}

// The unsigned cast lets one comparison reject negative numbers too: -1 becomes 0xFFFFFFFF. Format
// 0 passes, although its row has no routines.
bool kvPixelFormat_IsValid(kvPixelFormat format) { return static_cast<u32>(format) < kvPixelFormat_Count; }

std::int32_t kvPixelFormat_BytesPerPixel(kvPixelFormat format) { return Row(format).BytesPerPixel; }

bool kvPixelFormat_HasPalette(kvPixelFormat format) { return Row(format).HasPalette != 0; }

std::uint32_t kvPixelFormat_HasAlpha(kvPixelFormat format) { return Row(format).AMask; }

// Tells graded alpha from a mere on/off bit: the 4444 mask 0xF000 has four bits set and passes,
// the 1555 mask 0x8000 has one and does not.
bool kvPixelFormat_HasGoodAlpha(kvPixelFormat format) { return std::popcount(Row(format).AMask) > 1; }

// False for 8bit pal as well, which has GetPixel and PutPixel but holds palette indices that
// cannot be composed from channels.
bool kvPixelFormat_IsRaw(kvPixelFormat format) { return Row(format).ComposePixel != nullptr; }

const char* kvPixelFormat_Description(kvPixelFormat format) { return Row(format).Description; }

std::uint32_t kvPixelFormat_ComposePixel(kvPixelFormat format, std::int32_t r, std::int32_t g, std::int32_t b,
                                         std::int32_t a) {
    return Row(format).ComposePixel(r, g, b, a);
}

void kvPixelFormat_DecomposePixel(kvPixelFormat format, std::uint32_t pixel, std::int32_t& r, std::int32_t& g,
                                  std::int32_t& b, std::int32_t& a) {
    Row(format).DecomposePixel(pixel, r, g, b, a);
}

// Passes through 8-bit channels, so both formats must be raw. From 1555 to 32 bit ARGB, 0xFC00
// splits into (255, 0, 0) with alpha 255 and composes to 0xFFFF0000. A target without alpha
// discards it.
std::uint32_t kvPixelFormat_ConvertPixel(kvPixelFormat format, std::uint32_t pixel, kvPixelFormat target) {
    i32 r, g, b, a;
    Row(format).DecomposePixel(pixel, r, g, b, a);
    return Row(target).ComposePixel(r, g, b, a);
}

std::uint32_t kvPixelFormat_GetPixel(kvPixelFormat format, std::uint8_t*& cursor) {
    return Row(format).GetPixel(cursor);
}

void kvPixelFormat_PutPixel(kvPixelFormat format, std::uint8_t*& cursor, std::uint32_t pixel) {
    Row(format).PutPixel(cursor, pixel);
}

// Needs a raw format, since 8bit pal has no PutColor routine; kvPixelFormat_PutPixel can store an
// index there.
void kvPixelFormat_PutColor(kvPixelFormat format, std::uint8_t*& cursor, std::int32_t r, std::int32_t g,
                            std::int32_t b, std::int32_t a) {
    Row(format).PutColor(cursor, r, g, b, a);
}
