/*
 * Copies a rectangle of pixels between two bitmaps, converting pixel format, colour key, palette
 * and alpha on the way. kvBitmap_BlitData checks the two infos, fills a BlitContext and settles
 * the palettes, then hands the context to one path: separate alpha, same format, raw to raw,
 * indices to pixels, or pixels to indices. The palettes come first because the index paths rely on
 * the palette left in the context. The raw path uses row loops built per format pair where it has
 * them and the format table's routines elsewhere. A path reports failure by returning false, and
 * Dispatch adds a message if the path logged none.
 */
#include "engine/Bitmap/bitmap_blitdata.h"

#include <bit>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Bitmap/bitmap_local.h"
#include "engine/Bitmap/closestcolor.h"
#include "engine/Bitmap/palcreate.h"
#include "engine/Bitmap/palette.h"
#include "engine/Bitmap/pixelformat_layout.h"

namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;
using i32 = std::int32_t;

// State of one call, shared by the path routines.
struct BlitContext {
    // Borrowed from the caller, as are the other pointers here; the context lives for one call and
    // releases nothing.
    const kvBitmap_Info* SrcInfo;
    // Not const, because a palettized destination that arrives without a palette gets one stored
    // here.
    kvBitmap_Info* DstInfo;
    const u8* SrcData;
    u8* DstData;
    // Either bitmap may be null. They serve to find palettes, alpha locks and the driver; sizes,
    // formats and keys come from the infos.
    kvBitmap* SrcBitmap;
    kvBitmap* DstBitmap;
    i32 SizeX, SizeY;
    kvPixelFormat SrcFormat, DstFormat;
    const kvPixelFormat_Operations* SrcOps;
    const kvPixelFormat_Operations* DstOps;
    // The info's own palette if it has one, else the bitmap's. CopySourcePalette and
    // MakeDestinationPalette replace DstPal with the palette they have filled, so the paths must
    // run after them.
    kvBitmap_Palette* SrcPal;
    kvBitmap_Palette* DstPal;
    // Bytes, not bits, per pixel. The paths refuse 0 before they touch pixels.
    i32 SrcBpp, DstBpp;
    std::size_t SrcRowBytes, DstRowBytes;  // Stride x bytes per pixel
    // A key value means something only while its flag is set, so test the flag before comparing
    // with SrcKey or DstKey.
    bool SrcKeyed, DstKeyed;
    u32 SrcKey, DstKey;
    bool Logged;  // a path already wrote its own message

    // Row starts are computed from the base each time, in size_t, so no int32 product can wrap.
    u8* SrcRow(i32 y) const { return const_cast<u8*>(SrcData) + static_cast<std::size_t>(y) * SrcRowBytes; }
    // The height is not checked here; y must stay below SizeY, which kvBitmap_BlitData has
    // compared with both infos.
    u8* DstRow(i32 y) const { return DstData + static_cast<std::size_t>(y) * DstRowBytes; }
};

constexpr const char* kModule = "kvlib/engine/Bitmap/bitmap_blitdata";

// A macro rather than a function so that __LINE__ is the line of the failing check. Setting Logged
// keeps Dispatch from adding its general message after the precise one.
#define BLITDATA_ERROR(ctx, message) \
    do {                             \
        kvBitmap_LogError(kModule, __LINE__, message); \
        (ctx).Logged = true;         \
    } while (0)

// Pixels as plain values: 3-byte pixels most significant byte first, the others little-endian,
// as the format table stores them.
inline u32 ReadValue(const u8* p, i32 bytes) {
    // Bytes 12 34 56 (hex) read as 0x123456 when the pixel has three bytes, while bytes 34 12 read
    // as 0x1234 when it has two. The default case reads four bytes, so callers must rule out other
    // sizes first.
    switch (bytes) {
        case 1: return p[0];
        case 2: return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8;
        case 3: return static_cast<u32>(p[0]) << 16 | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]);
        default:
            return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
                   static_cast<u32>(p[3]) << 24;
    }
}

// Exact inverse of ReadValue for the same byte count; bits above the pixel size are dropped. Both
// must change together, or same-format copies with keys would reorder bytes.
inline void WriteValue(u8* p, i32 bytes, u32 v) {
    switch (bytes) {
        case 1: p[0] = static_cast<u8>(v); break;
        case 2:
            p[0] = static_cast<u8>(v);
            p[1] = static_cast<u8>(v >> 8);
            break;
        case 3:
            p[0] = static_cast<u8>(v >> 16);
            p[1] = static_cast<u8>(v >> 8);
            p[2] = static_cast<u8>(v);
            break;
        default:
            p[0] = static_cast<u8>(v);
            p[1] = static_cast<u8>(v >> 8);
            p[2] = static_cast<u8>(v >> 16);
            p[3] = static_cast<u8>(v >> 24);
            break;
    }
}

// A produced pixel may not hit the destination key by accident.
inline u32 AvoidKey(u32 v, u32 key) { return v == key ? v ^ 1u : v; }

// Copies between equal formats, so no colour is decoded and indices pass through as numbers.
// Values are examined one by one only when the destination key differs from the source's or the
// source has none; in the remaining cases whole rows are moved.
bool BlitData_SameFormat(BlitContext& c) {
    const i32 bpp = c.DstBpp;
    if (bpp < 1 || bpp > 4) return false;
    if (c.DstKeyed && (!c.SrcKeyed || c.SrcKey != c.DstKey)) {
        const u32 dk = c.DstKey;
        const u32 sk = c.SrcKey;
        for (i32 y = 0; y < c.SizeY; ++y) {
            const u8* s = c.SrcRow(y);
            u8* d = c.DstRow(y);
            for (i32 x = 0; x < c.SizeX; ++x, s += bpp, d += bpp) {
                u32 v = ReadValue(s, bpp);
                // The two key values are swapped. With source key 5 and destination key 9, a 5
                // becomes 9 and so stays transparent, while an ordinary 9 becomes 5 and so does
                // not turn transparent by accident.
                if (c.SrcKeyed) {
                    if (v == sk)
                        v = dk;
                    else if (v == dk)
                        v = sk;
                } else {
                    // Nothing in this source is transparent, so a pixel equal to the key moves one
                    // step in its lowest bit: with key 0xF81F, the pixel 0xF81F is written as
                    // 0xF81E.
                    v = AvoidKey(v, dk);
                }
                WriteValue(d, bpp, v);
            }
        }
        return true;
    }
    // Only the visible part of a row is moved, so padding between SizeX and Stride in the
    // destination keeps its contents. memmove is needed because source and destination may be the
    // same bitmap, where a row can overlap itself.
    const std::size_t rowBytes = static_cast<std::size_t>(c.SizeX) * static_cast<std::size_t>(bpp);
    for (i32 y = 0; y < c.SizeY; ++y) std::memmove(c.DstRow(y), c.SrcRow(y), rowBytes);
    return true;
}

// ---- Per-pair row loops -------------------------------------------------------------------
// The common raw pairs convert whole rows in loops built from the format table's own
// layouts, with no routine call per pixel, so that the compiler can vectorise them. They
// give exactly what the table routines give, keys included.

// Whole pixels as stored, little-endian.
template <int Bytes>
inline u32 LoadPixel(const u8* p) {
    // Three-byte pixels are excluded because they are stored most significant byte first; they go
    // through ReadValue and WriteValue.
    static_assert(Bytes == 2 || Bytes == 4);
    if constexpr (Bytes == 2) {
        std::uint16_t v;
        // memcpy instead of a cast pointer, since a pixel address need not be aligned for the
        // integer type.
        std::memcpy(&v, p, 2);
        if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap16(v);
        return v;
    } else {
        u32 v;
        std::memcpy(&v, p, 4);
        if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
        return v;
    }
}

template <int Bytes>
inline void StorePixel(u8* p, u32 v) {
    // For two and four bytes this stores the same bytes as WriteValue, which lets
    // BlitData_DePalettize choose either one without changing the result.
    static_assert(Bytes == 2 || Bytes == 4);
    if constexpr (Bytes == 2) {
        auto w = static_cast<std::uint16_t>(v);
        if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap16(w);
        std::memcpy(p, &w, 2);
    } else {
        if constexpr (std::endian::native == std::endian::big) v = __builtin_bswap32(v);
        std::memcpy(p, &v, 4);
    }
}

// A format the row loops know: its layout, its pixel size and whether its colour writes
// leave an unused top byte alone (the X of 32 bit XRGB), as its PutColor does.
template <class L, int Bytes, bool KeepsX = false>
struct RowFormat {
    using Layout = L;
    static constexpr int kBytes = Bytes;
    static u32 Load(const u8* p) { return LoadPixel<Bytes>(p); }
    static void Put(u8* p, u32 v) { StorePixel<Bytes>(p, v); }
    // For composed colours only. Key values go through Put, because a key must be stored whole:
    // mixing in the old top byte would give a value that no longer equals the key.
    static void PutComposed(u8* p, u32 v) {
        // The old top byte is merged by OR, which needs v to have that byte clear: over an old
        // pixel 0x7F000000, the colour 0x00102030 is stored as 0x7F102030.
        if constexpr (KeepsX) v |= LoadPixel<Bytes>(p) & 0xFF000000u;
        StorePixel<Bytes>(p, v);
    }
};

using Row565 = RowFormat<kvPixelLayout::L565RGB, 2>;
using Row555 = RowFormat<kvPixelLayout::L555RGB, 2>;
using Row4444 = RowFormat<kvPixelLayout::L4444, 2>;
using Row1555 = RowFormat<kvPixelLayout::L1555, 2>;
using RowArgb = RowFormat<kvPixelLayout::LARGB, 4>;
using RowXrgb = RowFormat<kvPixelLayout::LRGB, 4, true>;

#if defined(__SSE2__)
// 16-bit pixels into 32 bit ARGB or XRGB, eight at a time. Each channel is moved to the top
// of its 16-bit lane and multiplied, keeping the high half, so that its bits repeat below
// it exactly as Expand repeats them: 1 bit x 510 / 2, 4 bits x 272 / 16 (x 17),
// 5 bits x 264 / 32 ((x << 3) | (x >> 2)), 6 bits x 260 / 64 ((x << 2) | (x >> 4)).
template <int Pos, int Bits>
inline __m128i WidenChannel(__m128i v) {
    // The scale table below knows these widths only; another width would silently take the six-bit
    // factor if this check were loosened.
    static_assert(Bits == 1 || Bits == 4 || Bits == 5 || Bits == 6);
    constexpr short kScale = Bits == 1 ? 510 : Bits == 4 ? 272 : Bits == 5 ? 264 : 260;
    // Shifting right and then left drops the neighbouring channels on both sides, so no mask is
    // needed. A five-bit value 16 becomes 32768; times 264 is 8650752, whose high half is 132, the
    // same as (16 << 3) | (16 >> 2).
    const __m128i top = _mm_slli_epi16(_mm_srli_epi16(v, Pos), 16 - Bits);
    return _mm_mulhi_epu16(top, _mm_set1_epi16(kScale));
}

// Returns the pixels done, a multiple of eight; the caller finishes the row.
template <class S, class D>
i32 WordsInto32(const u8* s, u8* d, i32 n) {
    using SL = typename S::Layout;
    using DL = typename D::Layout;
    // The lane packing below writes blue, green, red from the lowest byte up and has no general
    // shifts, so a destination laid out differently must not get in.
    static_assert(S::kBytes == 2 && D::kBytes == 4 && DL::kBPos == 0 && DL::kGPos == 8 && DL::kRPos == 16);
    i32 x = 0;
    for (; x + 8 <= n; x += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + static_cast<std::size_t>(x) * 2));
        const __m128i r = WidenChannel<SL::kRPos, SL::kRBits>(v);
        const __m128i g = WidenChannel<SL::kGPos, SL::kGBits>(v);
        const __m128i b = WidenChannel<SL::kBPos, SL::kBBits>(v);
        // Upper half of the output pixel: red in the low byte and, for a destination with alpha,
        // alpha in the high byte. A source without alpha becomes fully opaque through 0xFF00.
        __m128i hi = r;
        if constexpr (DL::kHasAlpha) {
            static_assert(DL::kAPos == 24);
            if constexpr (SL::kHasAlpha)
                hi = _mm_or_si128(hi, _mm_slli_epi16(WidenChannel<SL::kAPos, SL::kABits>(v), 8));
            else
                hi = _mm_or_si128(hi, _mm_set1_epi16(static_cast<short>(0xFF00)));
        }
        // Lower half of the output pixel, green above blue. Interleaving lo and hi lane by lane
        // then joins the halves: lo 0x2030 with hi 0xFF10 gives the pixel 0xFF102030. The low
        // unpack holds pixels 0 to 3 and the high one 4 to 7.
        const __m128i lo = _mm_or_si128(b, _mm_slli_epi16(g, 8));
        __m128i p0 = _mm_unpacklo_epi16(lo, hi);
        __m128i p1 = _mm_unpackhi_epi16(lo, hi);
        auto* out = reinterpret_cast<__m128i*>(d + static_cast<std::size_t>(x) * 4);
        // XRGB keeps the top byte already in memory, as PutComposed does for single pixels, so the
        // old destination has to be loaded before it is overwritten.
        if constexpr (!DL::kHasAlpha) {
            const __m128i x8 = _mm_set1_epi32(static_cast<int>(0xFF000000u));
            p0 = _mm_or_si128(p0, _mm_and_si128(_mm_loadu_si128(out), x8));
            p1 = _mm_or_si128(p1, _mm_and_si128(_mm_loadu_si128(out + 1), x8));
        }
        _mm_storeu_si128(out, p0);
        _mm_storeu_si128(out + 1, p1);
    }
    // For n = 21 this is 16, and the caller converts pixels 16 to 20 one at a time. For n below 8
    // it is 0.
    return x;
}

// 32 bit ARGB or XRGB into 16-bit pixels, eight at a time: each channel's top bits are
// shifted into place in 32-bit lanes and the lanes packed to 16 bits. A source without
// alpha gives alpha 255, as its Decompose does.
template <int From, int Pos, int Bits>
inline __m128i NarrowChannel(__m128i p) {
    // A channel the destination lacks contributes nothing; handling it apart also keeps the shift
    // arithmetic below to real channels.
    if constexpr (Bits == 0) {
        return _mm_setzero_si128();
    } else {
        // Red at bit 16 cut to five bits starts at 16 + 8 - 5 = 19. For a target position of 11
        // the pixel shifts right by 8 and the mask is 0xF800. Low bits are cut off, not rounded.
        constexpr int kFrom = From + 8 - Bits;  // lowest bit of the kept top bits
        const __m128i mask = _mm_set1_epi32(static_cast<int>(((1u << Bits) - 1) << Pos));
        // The direction is chosen at compile time because a shift count may not be negative.
        if constexpr (kFrom >= Pos)
            return _mm_and_si128(_mm_srli_epi32(p, kFrom - Pos), mask);
        else
            return _mm_and_si128(_mm_slli_epi32(p, Pos - kFrom), mask);
    }
}

// Narrows four pixels, leaving each in a sign-extended 32-bit lane ready for the signed pack in
// WordsFrom32. The value 0xF800 is passed on as -2048, which packs back to 0xF800; left as 63488
// it would saturate to 0x7FFF.
template <class SL, class DL>
inline __m128i NarrowPixels(__m128i p) {
    __m128i v = _mm_or_si128(
        _mm_or_si128(NarrowChannel<SL::kRPos, DL::kRPos, DL::kRBits>(p), NarrowChannel<SL::kGPos, DL::kGPos, DL::kGBits>(p)),
        NarrowChannel<SL::kBPos, DL::kBPos, DL::kBBits>(p));
    // A source without alpha counts as opaque, so the alpha bits are a constant taken from the
    // layout's own Compose with alpha 255.
    if constexpr (DL::kHasAlpha) {
        if constexpr (SL::kHasAlpha)
            v = _mm_or_si128(v, NarrowChannel<SL::kAPos, DL::kAPos, DL::kABits>(p));
        else
            v = _mm_or_si128(v, _mm_set1_epi32(static_cast<int>(DL::Compose(0, 0, 0, 255))));
    }
    // The values fit 16 bits: sign-extending them first keeps the saturating pack exact.
    return _mm_srai_epi32(_mm_slli_epi32(v, 16), 16);
}

template <class S, class D>
i32 WordsFrom32(const u8* s, u8* d, i32 n) {
    using SL = typename S::Layout;
    using DL = typename D::Layout;
    // NarrowChannel takes the top bits of an eight-bit channel, so each source colour channel must
    // be eight bits wide.
    static_assert(S::kBytes == 4 && D::kBytes == 2 && SL::kRBits == 8 && SL::kGBits == 8 && SL::kBBits == 8);
    i32 x = 0;
    for (; x + 8 <= n; x += 8) {
        const auto* in = reinterpret_cast<const __m128i*>(s + static_cast<std::size_t>(x) * 4);
        const __m128i lo = NarrowPixels<SL, DL>(_mm_loadu_si128(in));
        const __m128i hi = NarrowPixels<SL, DL>(_mm_loadu_si128(in + 1));
        // The pack puts the four pixels of lo before those of hi, which keeps them in row order.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + static_cast<std::size_t>(x) * 2), _mm_packs_epi32(lo, hi));
    }
    return x;
}
#endif

// The key cases of the raw conversion, in the order BlitData_Raw tests them.
enum class RawKeys { AlphaCut, Both, Destination, Source, None };

using RawRowFn = void (*)(const u8* s, u8* d, i32 n, u32 sk, u32 dk);

// Converts one row of n pixels for a fixed format pair and key case. Each key case is a template
// argument, so its tests disappear from the loop. A vector routine may do the start of the row; x
// tells the scalar loop where to go on, and both must give identical pixels.
template <class S, class D, RawKeys K>
void RawRow(const u8* s, u8* d, i32 n, u32 sk, u32 dk) {
    using SL = typename S::Layout;
    using DL = typename D::Layout;
    i32 x = 0;
#if defined(__SSE2__)
    // Only the case without keys has a vector form, because the key cases compare and replace
    // pixels individually.
    if constexpr (K == RawKeys::None && S::kBytes == 2 && D::kBytes == 4) {
        // Eight pixels are read before any is written; rows that share bytes go one by one.
        const auto in = reinterpret_cast<std::uintptr_t>(s);
        const auto out = reinterpret_cast<std::uintptr_t>(d);
        const auto count = static_cast<std::size_t>(n);
        // Both ranges are half open. For 8 pixels from address 1000, the source ends at 1016: an
        // output at 1016 may use the vector routine, one at 1008 may not. In the shared case x
        // stays 0 and the loop below takes the whole row in pixel order.
        if (in + count * 2 <= out || out + count * 4 <= in) x = WordsInto32<S, D>(s, d, n);
    }
    if constexpr (K == RawKeys::None && S::kBytes == 4 && D::kBytes == 2) {
        const auto in = reinterpret_cast<std::uintptr_t>(s);
        const auto out = reinterpret_cast<std::uintptr_t>(d);
        const auto count = static_cast<std::size_t>(n);
        if (in + count * 4 <= out || out + count * 2 <= in) x = WordsFrom32<S, D>(s, d, n);
    }
#endif
    for (; x < n; ++x) {
        const u8* in = s + static_cast<std::size_t>(x) * S::kBytes;
        u8* out = d + static_cast<std::size_t>(x) * D::kBytes;
        const u32 v = S::Load(in);
        i32 r, g, b, a;
        SL::Decompose(v, r, g, b, a);
        const u32 composed = DL::Compose(r, g, b, a);
        // Alpha alone decides here and the source key is ignored. Alpha 80 keeps the colour and 79
        // writes the key; a four-bit alpha of 4 expands to 68 and is cut, while 5 expands to 85
        // and stays.
        if constexpr (K == RawKeys::AlphaCut) {
            D::Put(out, a >= 80 ? AvoidKey(composed, dk) : dk);
        } else if constexpr (K == RawKeys::Both) {
            // The source key is compared before the composed value is adjusted, so a transparent
            // pixel gets the exact key and an opaque one that happens to compose to the key is
            // moved off it.
            D::Put(out, v == sk ? dk : AvoidKey(composed, dk));
        } else if constexpr (K == RawKeys::Destination) {
            D::Put(out, AvoidKey(composed, dk));
        } else if constexpr (K == RawKeys::Source) {
            // Without a destination key, transparency can survive only as alpha: the key pixel
            // becomes zero colour with zero alpha, which is plain black in a format that has no
            // alpha.
            D::PutComposed(out, v == sk ? DL::Compose(0, 0, 0, 0) : composed);
        } else {
            D::PutComposed(out, composed);
        }
    }
}

template <class S, class D>
RawRowFn RawRowFor(RawKeys keys) {
    // Turns the run-time key case into the matching template instance, once per blit instead of
    // once per pixel.
    switch (keys) {
        case RawKeys::AlphaCut:
            // BlitData_Raw selects this case just for a source with alpha and a destination
            // without, so other pairs need no instance and answer null.
            if constexpr (S::Layout::kHasAlpha && !D::Layout::kHasAlpha) return RawRow<S, D, RawKeys::AlphaCut>;
            return nullptr;
        case RawKeys::Both: return RawRow<S, D, RawKeys::Both>;
        case RawKeys::Destination: return RawRow<S, D, RawKeys::Destination>;
        case RawKeys::Source: return RawRow<S, D, RawKeys::Source>;
        case RawKeys::None: return RawRow<S, D, RawKeys::None>;
    }
    return nullptr;
}

// Any of the six formats into 32 bit ARGB or XRGB; 32 bit ARGB or XRGB into the 16-bit ones.
template <class S>
RawRowFn RawRowInto32(kvPixelFormat df, RawKeys keys) {
    if (df == kvPixelFormat_ARGB32) return RawRowFor<S, RowArgb>(keys);
    if (df == kvPixelFormat_XRGB32) return RawRowFor<S, RowXrgb>(keys);
    return nullptr;
}

template <class S>
RawRowFn RawRowFrom32(kvPixelFormat df, RawKeys keys) {
    // The 16-bit destinations are offered only to 32-bit sources. A 16-bit to 16-bit pair such as
    // RGB565 to ARGB4444 gets null from RawRowForPair and is converted by the table routines.
    switch (df) {
        case kvPixelFormat_RGB565: return RawRowFor<S, Row565>(keys);
        case kvPixelFormat_RGB555: return RawRowFor<S, Row555>(keys);
        case kvPixelFormat_ARGB4444: return RawRowFor<S, Row4444>(keys);
        case kvPixelFormat_ARGB1555: return RawRowFor<S, Row1555>(keys);
        default: return RawRowInto32<S>(df, keys);
    }
}

// Null means that no row loop exists for the pair, not that the conversion is impossible. To add a
// format, give it a RowFormat with the table's layout and list it here and in the destination
// switches.
RawRowFn RawRowForPair(kvPixelFormat sf, kvPixelFormat df, RawKeys keys) {
    switch (sf) {
        case kvPixelFormat_RGB565: return RawRowInto32<Row565>(df, keys);
        case kvPixelFormat_RGB555: return RawRowInto32<Row555>(df, keys);
        case kvPixelFormat_ARGB4444: return RawRowInto32<Row4444>(df, keys);
        case kvPixelFormat_ARGB1555: return RawRowInto32<Row1555>(df, keys);
        case kvPixelFormat_ARGB32: return RawRowFrom32<RowArgb>(df, keys);
        case kvPixelFormat_XRGB32: return RawRowFrom32<RowXrgb>(df, keys);
        default: return nullptr;
    }
}

// Converts between two formats without palettes. The key case is settled once for the whole
// rectangle; then either a row loop for the pair or the table loops below do the work. Both forms
// must treat keys and alpha alike, so a change to one case has to be made in RawRow and here.
bool BlitData_Raw(BlitContext& c) {
    const kvPixelFormat_Operations& so = *c.SrcOps;
    const kvPixelFormat_Operations& dop = *c.DstOps;
    // Checked for the row loops as well, although they do not call these routines, so support for
    // a format does not depend on which form is chosen.
    if (c.SrcBpp == 0 || c.DstBpp == 0 || !so.GetColor || !so.GetPixel || !so.DecomposePixel ||
        !dop.ComposePixel || !dop.PutColor || !dop.PutPixel) {
        BLITDATA_ERROR(c, "Bitmap_BlitData : invalid format");
        return false;
    }
    const bool srcAlpha = kvPixelFormat_HasAlpha(c.SrcFormat) != 0;
    const bool dstAlpha = kvPixelFormat_HasAlpha(c.DstFormat) != 0;
    const u32 dk = c.DstKey;
    const u32 sk = c.SrcKey;
    i32 r = 0, g = 0, b = 0, a = 0;

    // The order matters: a source with alpha going to a keyed destination without alpha uses its
    // alpha even if it also has a key. The table loops below test the same conditions in the same
    // order.
    const RawKeys keys = srcAlpha && !dstAlpha && c.DstKeyed ? RawKeys::AlphaCut
                         : c.SrcKeyed && c.DstKeyed         ? RawKeys::Both
                         : c.DstKeyed                       ? RawKeys::Destination
                         : c.SrcKeyed                       ? RawKeys::Source
                                                            : RawKeys::None;
    if (const RawRowFn row = RawRowForPair(c.SrcFormat, c.DstFormat, keys)) {
        for (i32 y = 0; y < c.SizeY; ++y) row(c.SrcRow(y), c.DstRow(y), c.SizeX, sk, dk);
        return true;
    }
    if (srcAlpha && !dstAlpha && c.DstKeyed) {
        for (i32 y = 0; y < c.SizeY; ++y) {
            // The loops never step s or d themselves: the table routines advance the pointer they
            // are given. Each pixel must therefore make exactly one read call and one write call,
            // whichever branch it takes.
            u8* s = c.SrcRow(y);
            u8* d = c.DstRow(y);
            for (i32 x = 0; x < c.SizeX; ++x) {
                so.GetColor(s, r, g, b, a);
                dop.PutPixel(d, a >= 80 ? AvoidKey(dop.ComposePixel(r, g, b, a), dk) : dk);
            }
        }
    } else if (c.SrcKeyed && c.DstKeyed) {
        for (i32 y = 0; y < c.SizeY; ++y) {
            u8* s = c.SrcRow(y);
            u8* d = c.DstRow(y);
            for (i32 x = 0; x < c.SizeX; ++x) {
                // Read once as a raw value, then compared and decomposed. A second read through
                // GetColor would already be at the next pixel.
                const u32 v = so.GetPixel(s);
                if (v == sk) {
                    dop.PutPixel(d, dk);
                } else {
                    so.DecomposePixel(v, r, g, b, a);
                    dop.PutPixel(d, AvoidKey(dop.ComposePixel(r, g, b, a), dk));
                }
            }
        }
    } else if (c.DstKeyed) {
        for (i32 y = 0; y < c.SizeY; ++y) {
            u8* s = c.SrcRow(y);
            u8* d = c.DstRow(y);
            for (i32 x = 0; x < c.SizeX; ++x) {
                so.GetColor(s, r, g, b, a);
                dop.PutPixel(d, AvoidKey(dop.ComposePixel(r, g, b, a), dk));
            }
        }
    } else if (c.SrcKeyed) {
        for (i32 y = 0; y < c.SizeY; ++y) {
            u8* s = c.SrcRow(y);
            u8* d = c.DstRow(y);
            for (i32 x = 0; x < c.SizeX; ++x) {
                const u32 v = so.GetPixel(s);
                if (v == sk) {
                    // With no key to store, colours are written through PutColor, the counterpart
                    // of PutComposed in the row loops; the keyed branches use PutPixel to store an
                    // exact value.
                    dop.PutColor(d, 0, 0, 0, 0);
                } else {
                    so.DecomposePixel(v, r, g, b, a);
                    dop.PutColor(d, r, g, b, a);
                }
            }
        }
    } else {
        for (i32 y = 0; y < c.SizeY; ++y) {
            u8* s = c.SrcRow(y);
            u8* d = c.DstRow(y);
            for (i32 x = 0; x < c.SizeX; ++x) {
                so.GetColor(s, r, g, b, a);
                dop.PutColor(d, r, g, b, a);
            }
        }
    }
    return true;
}

// Whether the bytes the call reads and the bytes it writes share any address.
bool Overlap(const BlitContext& c) {
    // An empty rectangle touches no bytes; returning here also keeps SizeY - 1 from going negative
    // before the cast.
    if (c.SizeX <= 0 || c.SizeY <= 0) return false;
    const std::size_t last = static_cast<std::size_t>(c.SizeY - 1);
    const auto srcBegin = reinterpret_cast<std::uintptr_t>(c.SrcData);
    const auto dstBegin = reinterpret_cast<std::uintptr_t>(c.DstData);
    // The last row counts only to its last pixel: 3 rows of 4 one-byte pixels with 16 bytes per
    // row span 2 x 16 + 4 = 36 bytes. Padding between rows is included, so two rectangles side by
    // side in one bitmap may count as overlapping, which merely selects the slower loop.
    const std::uintptr_t srcEnd =
        srcBegin + last * c.SrcRowBytes + static_cast<std::size_t>(c.SizeX) * static_cast<std::size_t>(c.SrcBpp);
    const std::uintptr_t dstEnd =
        dstBegin + last * c.DstRowBytes + static_cast<std::size_t>(c.SizeX) * static_cast<std::size_t>(c.DstBpp);
    return srcBegin < dstEnd && dstBegin < srcEnd;
}

// Palette lookups do not vectorise without gathers (the compiler's emulated ones are
// slower than plain loads), so sixteen indices are read at once and whole pixels stored.
template <int Bytes>
inline void LookupEight(std::uint64_t w, u8* out, const u32* table) {
    // After this the first index in memory is the lowest byte on either byte order, so the shifts
    // below go through the pixels from left to right.
    if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
    StorePixel<Bytes>(out, table[w & 0xFF]);
    StorePixel<Bytes>(out + Bytes, table[w >> 8 & 0xFF]);
    StorePixel<Bytes>(out + 2 * Bytes, table[w >> 16 & 0xFF]);
    StorePixel<Bytes>(out + 3 * Bytes, table[w >> 24 & 0xFF]);
    StorePixel<Bytes>(out + 4 * Bytes, table[w >> 32 & 0xFF]);
    StorePixel<Bytes>(out + 5 * Bytes, table[w >> 40 & 0xFF]);
    StorePixel<Bytes>(out + 6 * Bytes, table[w >> 48 & 0xFF]);
    StorePixel<Bytes>(out + 7 * Bytes, table[w >> 56]);
}

template <int Bytes>
void LookupRow(const u8* s, u8* d, i32 n, const u32* table) {
    i32 x = 0;
    for (; x + 16 <= n; x += 16) {
        // Sixteen indices are held here before the first pixel is stored, so the caller must make
        // sure that source and destination do not overlap.
        std::uint64_t w[2];
        std::memcpy(w, s + x, 16);
        u8* out = d + static_cast<std::size_t>(x) * Bytes;
        LookupEight<Bytes>(w[0], out, table);
        LookupEight<Bytes>(w[1], out + 8 * Bytes, table);
    }
    // The rest of the row: for n = 37, two rounds above cover 32 pixels and this loop does 5. The
    // table needs all 256 entries, since an index byte is not range-checked.
    for (; x < n; ++x) StorePixel<Bytes>(d + static_cast<std::size_t>(x) * Bytes, table[s[x]]);
}

// Turns indices into pixels. The source palette is converted once into destination pixel values,
// keys and palette alpha are applied to that table, and each pixel is then a single lookup.
bool BlitData_DePalettize(BlitContext& c) {
    const i32 bpp = c.DstBpp;
    if (bpp < 1 || bpp > 4 || !c.DstOps->ComposePixel) return false;
    // A scratch palette in the destination format, so that the palette copy does the colour
    // conversion and the source palette stays unchanged. It is destroyed on the failure path below
    // and again once the table is complete.
    kvBitmap_Palette* work = kvBitmap_Palette_Create(c.DstFormat, 256);
    if (!work) {
        BLITDATA_ERROR(c, "Bitmap_BlitData : Palette_Create failed");
        return false;
    }
    if (!kvBitmap_Palette_Copy(c.SrcPal, work)) {
        kvBitmap_Palette_Destroy(&work);
        BLITDATA_ERROR(c, "Bitmap_BlitData : Palette_Copy failed");
        return false;
    }
    const i32 sk = static_cast<i32>(c.SrcKey);
    // For an unkeyed destination this is what carries the transparency: the key index becomes zero
    // colour and zero alpha. With a destination key the entry is overwritten in the table below.
    if (c.SrcKeyed) kvBitmap_Palette_SetEntryColor(work, sk, 0, 0, 0, 0);

    u32 table[256];
    for (i32 i = 0; i < 256; ++i) {
        u32 v = 0;
        kvBitmap_Palette_GetEntry(work, i, &v);
        table[i] = v;
    }
    if (c.DstKeyed) {
        // Must come before the key is put into the table. Run afterwards, it would shift the
        // transparent entry off the key and make it visible.
        for (u32& v : table) v = AvoidKey(v, c.DstKey);
    }
    // SrcKey is a 32-bit value while the table has 256 entries, so the range is tested; a key of
    // 300 matches no index and changes nothing.
    if (c.SrcKeyed && c.DstKeyed && sk >= 0 && sk < 256) table[sk] = c.DstKey;
    const kvPixelFormat srcPalFormat = c.SrcPal->Format;
    // When the palette has alpha and the destination has just a key, entries with alpha below 80
    // become the key, the same cut as in the raw path. The format's validity is tested before its
    // other properties are asked for.
    if (kvPixelFormat_IsValid(srcPalFormat) && kvPixelFormat_HasAlpha(srcPalFormat) &&
        !kvPixelFormat_HasAlpha(c.DstFormat) && c.DstKeyed) {
        for (i32 i = 0; i < 256; ++i) {
            bool transparent = c.SrcKeyed && i == sk;
            u32 entry = 0;
            if (!transparent && kvPixelFormat_IsRaw(srcPalFormat) && kvBitmap_Palette_GetEntry(c.SrcPal, i, &entry)) {
                i32 r, g, b, a;
                kvPixelFormat_DecomposePixel(srcPalFormat, entry, r, g, b, a);
                transparent = a < 80;
            }
            if (transparent) table[i] = c.DstKey;
        }
    }
    kvBitmap_Palette_Destroy(&work);

    // Wider pixels written ahead of the indices would overwrite indices not yet read when
    // the two overlap; such calls keep the pixel-by-pixel order.
    const bool apart = !Overlap(c);
    for (i32 y = 0; y < c.SizeY; ++y) {
        const u8* s = c.SrcRow(y);
        u8* d = c.DstRow(y);
        // One-byte and three-byte pixels have no batched form: StorePixel takes two or four bytes
        // only. For two and four bytes both loops store the same values, differing just in how far
        // ahead they read.
        switch (bpp) {
            case 1:
                for (i32 x = 0; x < c.SizeX; ++x) d[x] = static_cast<u8>(table[s[x]]);
                break;
            case 2:
                if (apart) {
                    LookupRow<2>(s, d, c.SizeX, table);
                    break;
                }
                for (i32 x = 0; x < c.SizeX; ++x, d += 2) WriteValue(d, 2, table[s[x]]);
                break;
            case 3:
                for (i32 x = 0; x < c.SizeX; ++x, d += 3) WriteValue(d, 3, table[s[x]]);
                break;
            default:
                if (apart) {
                    LookupRow<4>(s, d, c.SizeX, table);
                    break;
                }
                for (i32 x = 0; x < c.SizeX; ++x, d += 4) WriteValue(d, 4, table[s[x]]);
                break;
        }
    }
    return true;
}

// Turns pixels into indices by searching the destination palette for the closest colour. DstPal
// must already hold its final colours, since they are copied into the lookup before the first
// pixel. The early failures return without a message and leave that to Dispatch.
bool BlitData_Palettize(BlitContext& c) {
    const kvPixelFormat_Operations& so = *c.SrcOps;
    if (!c.DstPal || c.SrcBpp == 0 || !so.GetColor || !so.GetPixel || !so.DecomposePixel) return false;
    // Three bytes for each of 256 entries, the layout in which the lookup receives the colours.
    u8 entries[256 * 3];
    if (!kvBitmap_Palette_GetData(c.DstPal, entries, kvPixelFormat_RGB24, 256)) return false;
    ClosestColor* lookup = ClosestColor_Create(entries);
    if (!lookup) return false;

    const bool srcAlpha = kvPixelFormat_HasAlpha(c.SrcFormat) != 0;
    const u32 dk = c.DstKey;
    const u32 sk = c.SrcKey;
    i32 r = 0, g = 0, b = 0, a = 0;
    // Searches for whatever r, g and b hold at the moment of the call, so a pixel must be decoded
    // into them first.
    auto nearest = [&]() { return static_cast<u32>(ClosestColor_Find(r, g, b, lookup)); };
    for (i32 y = 0; y < c.SizeY; ++y) {
        u8* s = c.SrcRow(y);
        u8* d = c.DstRow(y);
        for (i32 x = 0; x < c.SizeX; ++x) {
            u32 index;
            // Without a destination key no index stands for transparent, so both source alpha and
            // source key are ignored and the pixel is matched by colour alone.
            if (!c.DstKeyed) {
                so.GetColor(s, r, g, b, a);
                index = nearest();
            } else if (srcAlpha) {
                so.GetColor(s, r, g, b, a);
                // The cut is at 128 here: alpha 127 gives the key index and 128 a colour. If the
                // closest index is the key itself, its neighbour is used: with key 4 an opaque
                // match on 4 becomes 5, whatever colour entry 5 has.
                index = a < 128 ? dk : AvoidKey(nearest(), dk);
            } else if (c.SrcKeyed) {
                const u32 v = so.GetPixel(s);
                if (v == sk) {
                    index = dk;
                } else {
                    so.DecomposePixel(v, r, g, b, a);
                    index = AvoidKey(nearest(), dk);
                }
            } else {
                so.GetColor(s, r, g, b, a);
                index = AvoidKey(nearest(), dk);
            }
            d[x] = static_cast<u8>(index);
        }
    }
    // The loop above has no early exit, so this one call releases the lookup. A return added
    // inside the loop would have to release it too.
    ClosestColor_Destroy(lookup);
    return true;
}

// The alpha lock's pixels, checked to cover the rectangle (they are read from its first pixel).
bool AlphaPlane(BlitContext& c, kvBitmap* alpha, u8*& bits, std::size_t& rowBytes) {
    // The format check comes first because the callers read one byte per pixel. It is also why the
    // stride, counted in pixels, can serve directly as the row size in bytes.
    kvBitmap_Info info{};
    if (!kvBitmap_GetInfo(alpha, &info, nullptr) || info.Format != kvPixelFormat_Gray8) {
        BLITDATA_ERROR(c, "Bitmap_BlitData : Alpha must be grayscale");
        return false;
    }
    bits = static_cast<u8*>(kvBitmap_GetBits(alpha));
    if (!bits || info.Width < c.SizeX || info.Height < c.SizeY || info.Stride < c.SizeX) {
        BLITDATA_ERROR(c, "Bitmap_BlitData : alpha size mismatch");
        return false;
    }
    rowBytes = static_cast<std::size_t>(info.Stride);
    return true;
}

// Merges a colour source and its separate gray alpha lock into one destination. The alpha plane
// replaces any alpha in the source pixels; a destination without alpha gets its key where the
// plane is too low. The caller has made sure that the alpha lock exists and that the destination
// has alpha or a key.
bool kvBitmap_FromSeparateAlpha(BlitContext& c) {
    u8* alphaBits = nullptr;
    std::size_t alphaRow = 0;
    if (!AlphaPlane(c, c.SrcBitmap->AlphaBitmap, alphaBits, alphaRow)) return false;
    const kvPixelFormat_Operations& so = *c.SrcOps;
    const kvPixelFormat_Operations& dop = *c.DstOps;
    const bool srcPalettized = kvPixelFormat_HasPalette(c.SrcFormat);
    const bool dstPalettized = kvPixelFormat_HasPalette(c.DstFormat);
    const u32 dk = c.DstKey;
    const u32 sk = c.SrcKey;

    if (srcPalettized && dstPalettized) {
        for (i32 y = 0; y < c.SizeY; ++y) {
            const u8* s = c.SrcRow(y);
            const u8* al = alphaBits + static_cast<std::size_t>(y) * alphaRow;
            u8* d = c.DstRow(y);
            // Indices can be copied unchanged because CopySourcePalette has already given the
            // destination the same colours. Alpha 80 keeps the index and 79 writes the key.
            for (i32 x = 0; x < c.SizeX; ++x) d[x] = al[x] >= 80 ? s[x] : static_cast<u8>(dk);
        }
        return true;
    }
    if (!srcPalettized && dstPalettized) {
        // No closest-colour search is combined with an alpha plane, so a raw source with separate
        // alpha cannot go to a palettized destination; the blit fails instead of dropping the
        // alpha.
        BLITDATA_ERROR(c, "Bitmap_BlitData : FromSeparateAlpha : doesn't do Palettize!");
        return false;
    }
    if (c.SrcBpp == 0 || (!srcPalettized && (!so.GetColor || !so.GetPixel || !so.DecomposePixel))) {
        BLITDATA_ERROR(c, "Bitmap_BlitData : FromSeparateAlpha : bad Src format");
        return false;
    }
    if (c.DstBpp == 0 || !dop.PutColor || !dop.ComposePixel || !dop.PutPixel) {
        BLITDATA_ERROR(c, "Bitmap_BlitData : FromSeparateAlpha : bad Dst format");
        return false;
    }
    const bool dstAlpha = kvPixelFormat_HasAlpha(c.DstFormat) != 0;

    if (srcPalettized) {
        // Fetched as RGB24 so that index i has its red, green and blue at bytes 3i to 3i + 2,
        // whatever format the palette itself uses.
        u8 entries[256 * 3];
        if (!c.SrcPal || !kvBitmap_Palette_GetData(c.SrcPal, entries, kvPixelFormat_RGB24, 256)) return false;
        for (i32 y = 0; y < c.SizeY; ++y) {
            const u8* s = c.SrcRow(y);
            const u8* al = alphaBits + static_cast<std::size_t>(y) * alphaRow;
            u8* d = c.DstRow(y);
            for (i32 x = 0; x < c.SizeX; ++x) {
                const u8* e = entries + s[x] * 3;
                const i32 a = al[x];
                // With destination alpha the plane's value is stored as it is. Without it the
                // plane is reduced to yes or no at 128: 128 writes the opaque colour, moved off
                // the key if needed, and 127 writes the key.
                if (dstAlpha && c.DstKeyed)
                    dop.PutPixel(d, AvoidKey(dop.ComposePixel(e[0], e[1], e[2], a), dk));
                else if (dstAlpha)
                    dop.PutColor(d, e[0], e[1], e[2], a);
                else
                    dop.PutPixel(d, a >= 128 ? AvoidKey(dop.ComposePixel(e[0], e[1], e[2], 255), dk) : dk);
            }
        }
        return true;
    }

    i32 r = 0, g = 0, b = 0, sa = 0;
    for (i32 y = 0; y < c.SizeY; ++y) {
        u8* s = c.SrcRow(y);
        const u8* al = alphaBits + static_cast<std::size_t>(y) * alphaRow;
        u8* d = c.DstRow(y);
        for (i32 x = 0; x < c.SizeX; ++x) {
            // The plane's value is what gets written; sa receives the source pixel's own alpha and
            // is then disregarded.
            const i32 a = al[x];
            if (!dstAlpha) {
                // A destination without alpha reaches this path only when it is keyed, so dk is a
                // real key here.
                so.GetColor(s, r, g, b, sa);
                dop.PutPixel(d, a >= 128 ? AvoidKey(dop.ComposePixel(r, g, b, 255), dk) : dk);
            } else if (c.SrcKeyed && c.DstKeyed) {
                const u32 v = so.GetPixel(s);
                if (v == sk) {
                    dop.PutPixel(d, dk);
                } else {
                    so.DecomposePixel(v, r, g, b, sa);
                    dop.PutPixel(d, AvoidKey(dop.ComposePixel(r, g, b, a), dk));
                }
            } else if (c.DstKeyed) {
                so.GetColor(s, r, g, b, sa);
                dop.PutPixel(d, AvoidKey(dop.ComposePixel(r, g, b, a), dk));
            } else if (c.SrcKeyed) {
                const u32 v = so.GetPixel(s);
                if (v == sk) {
                    // The source key wins over the plane: such a pixel is written with zero alpha
                    // even where the plane says opaque.
                    dop.PutColor(d, 0, 0, 0, 0);
                } else {
                    so.DecomposePixel(v, r, g, b, sa);
                    dop.PutColor(d, r, g, b, a);
                }
            } else {
                so.GetColor(s, r, g, b, sa);
                dop.PutColor(d, r, g, b, a);
            }
        }
    }
    return true;
}

// Splits a source with alpha into colour pixels and a separate gray alpha lock. The colours are
// written as opaque and the alpha goes only to the plane, at the same x and y.
bool kvBitmap_ToSeparateAlpha(BlitContext& c) {
    u8* alphaBits = nullptr;
    std::size_t alphaRow = 0;
    if (!AlphaPlane(c, c.DstBitmap->AlphaBitmap, alphaBits, alphaRow)) return false;
    // Rejected before any write, because closest-colour matching is not part of this loop.
    if (kvPixelFormat_HasPalette(c.DstFormat)) {
        BLITDATA_ERROR(c, "BlitData : doesn't support blit to palettized separates now");
        return false;
    }
    const kvPixelFormat_Operations& so = *c.SrcOps;
    const kvPixelFormat_Operations& dop = *c.DstOps;
    if (c.SrcBpp == 0 || c.DstBpp == 0 || !so.GetColor || !so.GetPixel || !so.DecomposePixel ||
        !dop.ComposePixel || !dop.PutColor || !dop.PutPixel) {
        BLITDATA_ERROR(c, "Bitmap_BlitData : bad formats");
        return false;
    }
    const u32 dk = c.DstKey;
    const u32 sk = c.SrcKey;
    i32 r = 0, g = 0, b = 0, a = 0;
    for (i32 y = 0; y < c.SizeY; ++y) {
        u8* s = c.SrcRow(y);
        u8* al = alphaBits + static_cast<std::size_t>(y) * alphaRow;
        u8* d = c.DstRow(y);
        for (i32 x = 0; x < c.SizeX; ++x) {
            if (c.SrcKeyed) {
                const u32 v = so.GetPixel(s);
                if (v == sk) {
                    // A source key pixel is fully transparent in the plane, and its colour is the
                    // destination key if there is one, else zero.
                    al[x] = 0;
                    if (c.DstKeyed)
                        dop.PutPixel(d, dk);
                    else
                        dop.PutColor(d, 0, 0, 0, 0);
                    // Skips the common write below, which would otherwise store a second pixel and
                    // move d one too far.
                    continue;
                }
                so.DecomposePixel(v, r, g, b, a);
            } else {
                so.GetColor(s, r, g, b, a);
            }
            if (c.DstKeyed)
                dop.PutPixel(d, AvoidKey(dop.ComposePixel(r, g, b, 255), dk));
            else
                dop.PutColor(d, r, g, b, 255);
            // Stored after the colour, from the a that the decode of this same pixel left behind.
            al[x] = static_cast<u8>(a);
        }
    }
    return true;
}

// Sets DstInfo's palette from the destination bitmap, holding its own reference.
void TakeBitmapPalette(BlitContext& c) {
    // A palette already in DstInfo is kept, and without a bitmap there is nowhere to take one
    // from. In both cases the caller must look at DstInfo->Palette afterwards.
    if (c.DstInfo->Palette || !c.DstBitmap) return;
    kvBitmap_Palette* palette = kvBitmap_GetPalette(c.DstBitmap);
    if (!palette) return;
    // A separate info record holds a counted reference of its own, so it needs one more; the
    // bitmap's own two records are recognised by address and get no extra count.
    if (&c.DstBitmap->Info != c.DstInfo && &c.DstBitmap->DriverInfo != c.DstInfo) kvBitmap_Palette_AddRef(palette);
    c.DstInfo->Palette = palette;
}

// The palette format for a destination made from a source palette of the given format:
// a keyed source into an unkeyed destination needs alpha to keep its transparent entry.
kvPixelFormat NewPaletteFormat(const BlitContext& c, kvPixelFormat format) {
    if (!kvPixelFormat_IsValid(format) || !kvPixelFormat_HasAlpha(format)) {
        // An RGB24 palette with a keyed source and no destination key becomes ARGB32: the
        // transparent entry, zero colour with zero alpha, would otherwise look the same as opaque
        // black.
        if (c.SrcKeyed && !c.DstKeyed) return kvPixelFormat_ARGB32;
    }
    return format;
}

// A palettized destination without a palette gets one before palettizing.
bool MakeDestinationPalette(BlitContext& c) {
    // Colours already present are used as they are; the pixels will be matched to them instead of
    // a new palette being made from the source.
    if (c.DstInfo->Palette) {
        c.DstPal = c.DstInfo->Palette;
        return true;
    }
    // A bitmap bound to a driver gets its palette from AllocPal, with that driver passed along;
    // any other destination gets a plain 256-entry RGB24 palette held by DstInfo.
    if (c.DstBitmap && c.DstBitmap->Driver) {
        const kvPixelFormat format = NewPaletteFormat(c, c.SrcPal ? c.SrcPal->Format : kvPixelFormat_XRGB32);
        AllocPal(c.DstBitmap, format, c.DstBitmap->Driver);
        TakeBitmapPalette(c);
    } else {
        c.DstInfo->Palette = kvBitmap_Palette_Create(kvPixelFormat_RGB24, 256);
    }
    kvBitmap_Palette* palette = c.DstInfo->Palette;
    if (!palette) {
        BLITDATA_ERROR(c, "Bitmap_BlitData : Pal create failed");
        return false;
    }
    c.DstPal = palette;

    kvBitmap_Palette* bitmapPalette = c.DstBitmap ? kvBitmap_GetPalette(c.DstBitmap) : nullptr;
    kvBitmap_Palette* from = c.SrcPal ? c.SrcPal : bitmapPalette;
    if (from) {
        if (from != palette && !kvBitmap_Palette_Copy(from, palette)) {
            BLITDATA_ERROR(c, "Bitmap_BlitData : Palette_Copy failed");
            return false;
        }
        return true;
    }
    // Narrowed to the rectangle being copied, so that colours elsewhere in the source take no
    // palette entries. Stride stays as it was, since it is still needed to find each row.
    kvBitmap_Info area = *c.SrcInfo;
    area.Width = c.SizeX;
    area.Height = c.SizeY;
    kvBitmap_Palette* made = createPalette(&area, c.SrcData);
    if (!made) {
        BLITDATA_ERROR(c, "Bitmap_BlitData : createPalette failed");
        return false;
    }
    bool ok = kvBitmap_Palette_Copy(made, palette);
    if (ok && c.SrcBitmap) {
        // In 64 bits, because the product of two sizes and the factor 4 can exceed 32 bits.
        const long long covered = static_cast<long long>(c.SizeX) * c.SizeY;
        const long long whole = static_cast<long long>(c.SrcInfo->Width) * c.SrcInfo->Height;
        // The new palette is also offered to the source when the rectangle covers more than a
        // quarter of it: 64 x 64 out of 128 x 128 is exactly a quarter and does not qualify, 65 x
        // 64 does. If the source accepts it, a later blit finds a palette there and copies it
        // instead of making one. The result is not tested, as this blit does not depend on it.
        if (covered * 4 > whole) kvBitmap_SetPalette(c.SrcBitmap, made);
    }
    // Drops this function's own reference before ok is examined, so success and failure both
    // release it.
    kvBitmap_Palette_Destroy(&made);
    if (!ok) {
        BLITDATA_ERROR(c, "Bitmap_BlitData : Palette_Copy failed");
        return false;
    }
    return true;
}

// A palettized source's colours go into the palettized destination's palette.
bool CopySourcePalette(BlitContext& c) {
    // Looks at DstInfo alone: a palette known only to the bitmap is not enough, because the
    // colours must end up in the one DstInfo names.
    if (!c.DstInfo->Palette && c.DstBitmap) {
        const kvPixelFormat format = NewPaletteFormat(c, c.SrcPal->Format);
        AllocPal(c.DstBitmap, format, c.DstBitmap->Driver);
        TakeBitmapPalette(c);
    }
    // Replaces the palette chosen when the context was filled, so the paths see the one that
    // receives the colours.
    c.DstPal = c.DstInfo->Palette;
    if (!c.DstPal) {
        BLITDATA_ERROR(c, "kvBitmap_BlitData:  couldn't alloc new dest palette.");
        return false;
    }
    // Source and destination can share one palette, in which case there is nothing to copy.
    if (c.DstPal != c.SrcPal && !kvBitmap_Palette_Copy(c.SrcPal, c.DstPal)) {
        BLITDATA_ERROR(c, "Bitmap_BlitData : Palette_Copy failed");
        return false;
    }
    // The key index becomes zero colour and zero alpha, so its transparency is recorded in the
    // palette as well as in the key. This has to follow the copy, which would overwrite it.
    if (c.SrcKeyed && !kvBitmap_Palette_SetEntryColor(c.DstPal, static_cast<i32>(c.SrcKey), 0, 0, 0, 0)) {
        BLITDATA_ERROR(c, "Bitmap_BlitData: kvBitmap_Palette_SetEntryColor failed");
        return false;
    }
    return true;
}

// An alpha bitmap counts only when it is an alpha lock carried by a lock.
kvBitmap* AlphaLock(kvBitmap* bitmap) {
    // LockOwner is set only in locks, so an alpha bitmap merely attached to an original bitmap is
    // ignored: its pixels may be accessed only through a lock.
    if (!bitmap || !bitmap->AlphaBitmap || !bitmap->AlphaBitmap->LockOwner) return nullptr;
    return bitmap->AlphaBitmap;
}

// Runs a path; its failure is reported here only when the path gave no message of its own.
bool Dispatch(BlitContext& c, bool (*path)(BlitContext&), int line, const char* failure) {
    // The caller passes its own __LINE__, so the message points to the place that chose the path
    // rather than to this function.
    if (path(c)) return true;
    if (!c.Logged) kvBitmap_LogError(kModule, line, failure);
    return false;
}

}  // namespace

// Checks the arguments, fills the context, settles the palettes and then picks exactly one colour
// path. The order of the tests below matters, since later ones rely on what earlier ones have
// excluded. Pixels are addressed from the first byte of SrcBits and DstBits, so a caller wanting
// an offset must add it beforehand.
bool kvBitmap_BlitData(const kvBitmap_Info* SrcInfo, const void* SrcBits, kvBitmap* SrcBitmap,
                       kvBitmap_Info* DstInfo, void* DstBits, kvBitmap* DstBitmap, std::int32_t SizeX,
                       std::int32_t SizeY) {
    BlitContext c{};
    // A size of zero is allowed, a negative one is not. Strides matter only from the second row
    // on, so a single row passes with any stride.
    if (!SrcInfo || !DstInfo || SizeX < 0 || SizeY < 0 || SizeX > SrcInfo->Width || SizeX > DstInfo->Width ||
        SizeY > SrcInfo->Height || SizeY > DstInfo->Height ||
        (SizeY > 1 && (SrcInfo->Stride < SizeX || DstInfo->Stride < SizeX))) {
        BLITDATA_ERROR(c, "Bitmap_BlitData : size mismatch");
        return false;
    }
    // Null pixels are accepted for an empty rectangle, which still gets its palette set up below.
    if ((SizeX > 0 && SizeY > 0) && (!SrcBits || !DstBits)) {
        BLITDATA_ERROR(c, "Bitmap_BlitData : no pixels");
        return false;
    }
    c.SrcOps = kvPixelFormat_GetOperations(SrcInfo->Format);
    c.DstOps = kvPixelFormat_GetOperations(DstInfo->Format);
    if (!c.SrcOps || !c.DstOps) {
        BLITDATA_ERROR(c, "Bitmap_BlitData: SrcOps != DstOps");
        return false;
    }
    c.SrcInfo = SrcInfo;
    c.DstInfo = DstInfo;
    c.SrcData = static_cast<const u8*>(SrcBits);
    c.DstData = static_cast<u8*>(DstBits);
    c.SrcBitmap = SrcBitmap;
    c.DstBitmap = DstBitmap;
    c.SizeX = SizeX;
    c.SizeY = SizeY;
    c.SrcFormat = SrcInfo->Format;
    c.DstFormat = DstInfo->Format;
    c.SrcBpp = c.SrcOps->BytesPerPixel;
    c.DstBpp = c.DstOps->BytesPerPixel;
    // A single row may come with a negative stride; it counts as 0 here, since the cast to size_t
    // would turn it into a huge number. Otherwise a stride of 640 two-byte pixels gives 1280
    // bytes.
    c.SrcRowBytes = static_cast<std::size_t>(SrcInfo->Stride > 0 ? SrcInfo->Stride : 0) * c.SrcBpp;
    c.DstRowBytes = static_cast<std::size_t>(DstInfo->Stride > 0 ? DstInfo->Stride : 0) * c.DstBpp;
    c.SrcKeyed = SrcInfo->HasColorKey != 0;
    c.DstKeyed = DstInfo->HasColorKey != 0;
    c.SrcKey = SrcInfo->ColorKey;
    c.DstKey = DstInfo->ColorKey;

    c.SrcPal = SrcInfo->Palette ? SrcInfo->Palette : (SrcBitmap ? kvBitmap_GetPalette(SrcBitmap) : nullptr);
    c.DstPal = DstInfo->Palette ? DstInfo->Palette : (DstBitmap ? kvBitmap_GetPalette(DstBitmap) : nullptr);

    const bool srcPalettized = kvPixelFormat_HasPalette(c.SrcFormat);
    const bool dstPalettized = kvPixelFormat_HasPalette(c.DstFormat);
    if (srcPalettized && !c.SrcPal) {
        BLITDATA_ERROR(c, "kvBitmap_BlitData:  Palettized format, with no palette.");
        return false;
    }
    // Runs before the alpha paths and the same-format path, because both copy indices unchanged
    // and are right only if the destination palette already has the source's colours.
    if (c.SrcPal && dstPalettized && !CopySourcePalette(c)) return false;

    kvBitmap* srcAlpha = AlphaLock(SrcBitmap);
    kvBitmap* dstAlpha = AlphaLock(DstBitmap);
    // With alpha planes on both sides the planes are blitted as bitmaps of their own, and the
    // colours then continue through the ordinary paths below.
    if (srcAlpha && dstAlpha) {
        if (!kvBitmap_BlitBitmap(srcAlpha, dstAlpha)) {
            BLITDATA_ERROR(c, "kvBitmap_BlitData:  kvBitmap_BlitBitmap Failed");
            return false;
        }
    } else if (srcAlpha && (kvPixelFormat_HasAlpha(c.DstFormat) || c.DstKeyed)) {
        // Taken when the destination can show transparency through alpha or a key. If it has
        // neither, the plane is left out and the colours alone are copied below.
        return Dispatch(c, kvBitmap_FromSeparateAlpha, __LINE__,
                        "kvBitmap_BlitData:  kvBitmap_FromSeparateAlpha Failed");
    } else if (dstAlpha && kvPixelFormat_HasAlpha(c.SrcFormat)) {
        return Dispatch(c, kvBitmap_ToSeparateAlpha, __LINE__, "kvBitmap_BlitData:  kvBitmap_ToSeparateAlpha Failed");
    }

    if (c.SrcFormat == kvPixelFormat_Wavelet || c.DstFormat == kvPixelFormat_Wavelet) {
        BLITDATA_ERROR(c, "Bitmap_BlitData : no wavelets in Kv 1.0");
        return false;
    }
    // Must precede the palette tests: two palettized bitmaps belong here, and the test for a
    // palettized source would send them to the index-to-pixel path instead.
    if (c.SrcFormat == c.DstFormat)
        return Dispatch(c, BlitData_SameFormat, __LINE__, "kvBitmap_BlitData: BlitData_SameFormat failed");
    if (!srcPalettized && !dstPalettized)
        return Dispatch(c, BlitData_Raw, __LINE__, "kvBitmap_BlitData:  BlitData_Raw failed.");
    if (srcPalettized)
        return Dispatch(c, BlitData_DePalettize, __LINE__, "kvBitmap_BlitData:  BlitData_DePalettize() failed.");
    // Only a raw source with a palettized destination is left. The palette has to be complete
    // before BlitData_Palettize builds its lookup; failures in here are logged by the function
    // itself, so Dispatch is not used.
    if (!MakeDestinationPalette(c)) return false;
    return Dispatch(c, BlitData_Palettize, __LINE__, "kvBitmap_BlitData:  BlitData_Palettize failed.");
}
