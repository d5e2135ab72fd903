#include "engine/Bitmap/bitmap_blitdata.h"

#include <cstddef>
#include <cstring>

#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Bitmap/bitmap_local.h"
#include "engine/Bitmap/closestcolor.h"
#include "engine/Bitmap/palcreate.h"
#include "engine/Bitmap/palette.h"

namespace {

using u8 = std::uint8_t;
using u32 = std::uint32_t;
using i32 = std::int32_t;

// State of one call, shared by the path routines.
struct BlitContext {
    const kvBitmap_Info* SrcInfo;
    kvBitmap_Info* DstInfo;
    const u8* SrcData;
    u8* DstData;
    kvBitmap* SrcBitmap;
    kvBitmap* DstBitmap;
    i32 SizeX, SizeY;
    kvPixelFormat SrcFormat, DstFormat;
    const kvPixelFormat_Operations* SrcOps;
    const kvPixelFormat_Operations* DstOps;
    kvBitmap_Palette* SrcPal;
    kvBitmap_Palette* DstPal;
    i32 SrcBpp, DstBpp;
    std::size_t SrcRowBytes, DstRowBytes;  // Stride x bytes per pixel
    bool SrcKeyed, DstKeyed;
    u32 SrcKey, DstKey;
    bool Logged;  // a path already wrote its own message

    // Row starts are computed from the base each time, in size_t, so no int32 product can wrap.
    u8* SrcRow(i32 y) const { return const_cast<u8*>(SrcData) + static_cast<std::size_t>(y) * SrcRowBytes; }
    u8* DstRow(i32 y) const { return DstData + static_cast<std::size_t>(y) * DstRowBytes; }
};

constexpr const char* kModule = "kvlib/engine/Bitmap/bitmap_blitdata";

#define BLITDATA_ERROR(ctx, message) \
    do {                             \
        kvBitmap_LogError(kModule, __LINE__, message); \
        (ctx).Logged = true;         \
    } while (0)

// Pixels as plain values: 3-byte pixels most significant byte first, the others little-endian,
// as the format table stores them.
inline u32 ReadValue(const u8* p, i32 bytes) {
    switch (bytes) {
        case 1: return p[0];
        case 2: return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8;
        case 3: return static_cast<u32>(p[0]) << 16 | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]);
        default:
            return static_cast<u32>(p[0]) | static_cast<u32>(p[1]) << 8 | static_cast<u32>(p[2]) << 16 |
                   static_cast<u32>(p[3]) << 24;
    }
}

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
                if (c.SrcKeyed) {
                    if (v == sk)
                        v = dk;
                    else if (v == dk)
                        v = sk;
                } else {
                    v = AvoidKey(v, dk);
                }
                WriteValue(d, bpp, v);
            }
        }
        return true;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(c.SizeX) * static_cast<std::size_t>(bpp);
    for (i32 y = 0; y < c.SizeY; ++y) std::memmove(c.DstRow(y), c.SrcRow(y), rowBytes);
    return true;
}

// 565 channels widened back to 8 bits as the format table does.
inline i32 Expand5(u32 v) { return static_cast<i32>((v << 3) | (v >> 2)); }
inline i32 Expand6(u32 v) { return static_cast<i32>((v << 2) | (v >> 4)); }

// The unkeyed conversions a game makes most, without a routine call per pixel. They give
// exactly what the table routines give.
bool BlitData_RawFast(BlitContext& c) {
    const kvPixelFormat sf = c.SrcFormat;
    const kvPixelFormat df = c.DstFormat;
    const bool src32 = sf == kvPixelFormat_ARGB32 || sf == kvPixelFormat_XRGB32;
    if (src32 && df == kvPixelFormat_RGB565) {
        for (i32 y = 0; y < c.SizeY; ++y) {
            const u8* s = c.SrcRow(y);
            u8* d = c.DstRow(y);
            for (i32 x = 0; x < c.SizeX; ++x, s += 4, d += 2) {
                const u32 v = (static_cast<u32>(s[2]) >> 3) << 11 | (static_cast<u32>(s[1]) >> 2) << 5 |
                              static_cast<u32>(s[0]) >> 3;
                d[0] = static_cast<u8>(v);
                d[1] = static_cast<u8>(v >> 8);
            }
        }
        return true;
    }
    if (sf == kvPixelFormat_RGB565 && (df == kvPixelFormat_ARGB32 || df == kvPixelFormat_XRGB32)) {
        const bool withAlpha = df == kvPixelFormat_ARGB32;  // the X byte is left alone
        for (i32 y = 0; y < c.SizeY; ++y) {
            const u8* s = c.SrcRow(y);
            u8* d = c.DstRow(y);
            for (i32 x = 0; x < c.SizeX; ++x, s += 2, d += 4) {
                const u32 v = static_cast<u32>(s[0]) | static_cast<u32>(s[1]) << 8;
                d[0] = static_cast<u8>(Expand5(v & 0x1Fu));
                d[1] = static_cast<u8>(Expand6(v >> 5 & 0x3Fu));
                d[2] = static_cast<u8>(Expand5(v >> 11 & 0x1Fu));
                if (withAlpha) d[3] = 255;
            }
        }
        return true;
    }
    return false;
}

bool BlitData_Raw(BlitContext& c) {
    const kvPixelFormat_Operations& so = *c.SrcOps;
    const kvPixelFormat_Operations& dop = *c.DstOps;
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

    if (srcAlpha && !dstAlpha && c.DstKeyed) {
        for (i32 y = 0; y < c.SizeY; ++y) {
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
                    dop.PutColor(d, 0, 0, 0, 0);
                } else {
                    so.DecomposePixel(v, r, g, b, a);
                    dop.PutColor(d, r, g, b, a);
                }
            }
        }
    } else if (!BlitData_RawFast(c)) {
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

bool BlitData_DePalettize(BlitContext& c) {
    const i32 bpp = c.DstBpp;
    if (bpp < 1 || bpp > 4 || !c.DstOps->ComposePixel) return false;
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
    if (c.SrcKeyed) kvBitmap_Palette_SetEntryColor(work, sk, 0, 0, 0, 0);

    u32 table[256];
    for (i32 i = 0; i < 256; ++i) {
        u32 v = 0;
        kvBitmap_Palette_GetEntry(work, i, &v);
        table[i] = v;
    }
    if (c.DstKeyed) {
        for (u32& v : table) v = AvoidKey(v, c.DstKey);
    }
    if (c.SrcKeyed && c.DstKeyed && sk >= 0 && sk < 256) table[sk] = c.DstKey;
    const kvPixelFormat srcPalFormat = c.SrcPal->Format;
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

    for (i32 y = 0; y < c.SizeY; ++y) {
        const u8* s = c.SrcRow(y);
        u8* d = c.DstRow(y);
        switch (bpp) {
            case 1:
                for (i32 x = 0; x < c.SizeX; ++x) d[x] = static_cast<u8>(table[s[x]]);
                break;
            case 2:
                for (i32 x = 0; x < c.SizeX; ++x, d += 2) WriteValue(d, 2, table[s[x]]);
                break;
            case 3:
                for (i32 x = 0; x < c.SizeX; ++x, d += 3) WriteValue(d, 3, table[s[x]]);
                break;
            default:
                for (i32 x = 0; x < c.SizeX; ++x, d += 4) WriteValue(d, 4, table[s[x]]);
                break;
        }
    }
    return true;
}

bool BlitData_Palettize(BlitContext& c) {
    const kvPixelFormat_Operations& so = *c.SrcOps;
    if (!c.DstPal || c.SrcBpp == 0 || !so.GetColor || !so.GetPixel || !so.DecomposePixel) return false;
    u8 entries[256 * 3];
    if (!kvBitmap_Palette_GetData(c.DstPal, entries, kvPixelFormat_RGB24, 256)) return false;
    ClosestColor* lookup = ClosestColor_Create(entries);
    if (!lookup) return false;

    const bool srcAlpha = kvPixelFormat_HasAlpha(c.SrcFormat) != 0;
    const u32 dk = c.DstKey;
    const u32 sk = c.SrcKey;
    i32 r = 0, g = 0, b = 0, a = 0;
    auto nearest = [&]() { return static_cast<u32>(ClosestColor_Find(r, g, b, lookup)); };
    for (i32 y = 0; y < c.SizeY; ++y) {
        u8* s = c.SrcRow(y);
        u8* d = c.DstRow(y);
        for (i32 x = 0; x < c.SizeX; ++x) {
            u32 index;
            if (!c.DstKeyed) {
                so.GetColor(s, r, g, b, a);
                index = nearest();
            } else if (srcAlpha) {
                so.GetColor(s, r, g, b, a);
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
    ClosestColor_Destroy(lookup);
    return true;
}

// The alpha lock's pixels, checked to cover the rectangle (they are read from its first pixel).
bool AlphaPlane(BlitContext& c, kvBitmap* alpha, u8*& bits, std::size_t& rowBytes) {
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
            for (i32 x = 0; x < c.SizeX; ++x) d[x] = al[x] >= 80 ? s[x] : static_cast<u8>(dk);
        }
        return true;
    }
    if (!srcPalettized && dstPalettized) {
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
        u8 entries[256 * 3];
        if (!c.SrcPal || !kvBitmap_Palette_GetData(c.SrcPal, entries, kvPixelFormat_RGB24, 256)) return false;
        for (i32 y = 0; y < c.SizeY; ++y) {
            const u8* s = c.SrcRow(y);
            const u8* al = alphaBits + static_cast<std::size_t>(y) * alphaRow;
            u8* d = c.DstRow(y);
            for (i32 x = 0; x < c.SizeX; ++x) {
                const u8* e = entries + s[x] * 3;
                const i32 a = al[x];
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
            const i32 a = al[x];
            if (!dstAlpha) {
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

bool kvBitmap_ToSeparateAlpha(BlitContext& c) {
    u8* alphaBits = nullptr;
    std::size_t alphaRow = 0;
    if (!AlphaPlane(c, c.DstBitmap->AlphaBitmap, alphaBits, alphaRow)) return false;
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
                    al[x] = 0;
                    if (c.DstKeyed)
                        dop.PutPixel(d, dk);
                    else
                        dop.PutColor(d, 0, 0, 0, 0);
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
            al[x] = static_cast<u8>(a);
        }
    }
    return true;
}

// Sets DstInfo's palette from the destination bitmap, holding its own reference.
void TakeBitmapPalette(BlitContext& c) {
    if (c.DstInfo->Palette || !c.DstBitmap) return;
    kvBitmap_Palette* palette = kvBitmap_GetPalette(c.DstBitmap);
    if (!palette) return;
    if (&c.DstBitmap->Info != c.DstInfo && &c.DstBitmap->DriverInfo != c.DstInfo) kvBitmap_Palette_AddRef(palette);
    c.DstInfo->Palette = palette;
}

// The palette format for a destination made from a source palette of the given format:
// a keyed source into an unkeyed destination needs alpha to keep its transparent entry.
kvPixelFormat NewPaletteFormat(const BlitContext& c, kvPixelFormat format) {
    if (!kvPixelFormat_IsValid(format) || !kvPixelFormat_HasAlpha(format)) {
        if (c.SrcKeyed && !c.DstKeyed) return kvPixelFormat_ARGB32;
    }
    return format;
}

// A palettized destination without a palette gets one before palettizing.
bool MakeDestinationPalette(BlitContext& c) {
    if (c.DstInfo->Palette) {
        c.DstPal = c.DstInfo->Palette;
        return true;
    }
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
        const long long covered = static_cast<long long>(c.SizeX) * c.SizeY;
        const long long whole = static_cast<long long>(c.SrcInfo->Width) * c.SrcInfo->Height;
        if (covered * 4 > whole) kvBitmap_SetPalette(c.SrcBitmap, made);
    }
    kvBitmap_Palette_Destroy(&made);
    if (!ok) {
        BLITDATA_ERROR(c, "Bitmap_BlitData : Palette_Copy failed");
        return false;
    }
    return true;
}

// A palettized source's colours go into the palettized destination's palette.
bool CopySourcePalette(BlitContext& c) {
    if (!c.DstInfo->Palette && c.DstBitmap) {
        const kvPixelFormat format = NewPaletteFormat(c, c.SrcPal->Format);
        AllocPal(c.DstBitmap, format, c.DstBitmap->Driver);
        TakeBitmapPalette(c);
    }
    c.DstPal = c.DstInfo->Palette;
    if (!c.DstPal) {
        BLITDATA_ERROR(c, "kvBitmap_BlitData:  couldn't alloc new dest palette.");
        return false;
    }
    if (c.DstPal != c.SrcPal && !kvBitmap_Palette_Copy(c.SrcPal, c.DstPal)) {
        BLITDATA_ERROR(c, "Bitmap_BlitData : Palette_Copy failed");
        return false;
    }
    if (c.SrcKeyed && !kvBitmap_Palette_SetEntryColor(c.DstPal, static_cast<i32>(c.SrcKey), 0, 0, 0, 0)) {
        BLITDATA_ERROR(c, "Bitmap_BlitData: kvBitmap_Palette_SetEntryColor failed");
        return false;
    }
    return true;
}

// An alpha bitmap counts only when it is an alpha lock carried by a lock.
kvBitmap* AlphaLock(kvBitmap* bitmap) {
    if (!bitmap || !bitmap->AlphaBitmap || !bitmap->AlphaBitmap->LockOwner) return nullptr;
    return bitmap->AlphaBitmap;
}

// Runs a path; its failure is reported here only when the path gave no message of its own.
bool Dispatch(BlitContext& c, bool (*path)(BlitContext&), int line, const char* failure) {
    if (path(c)) return true;
    if (!c.Logged) kvBitmap_LogError(kModule, line, failure);
    return false;
}

}  // namespace

bool kvBitmap_BlitData(const kvBitmap_Info* SrcInfo, const void* SrcBits, kvBitmap* SrcBitmap,
                       kvBitmap_Info* DstInfo, void* DstBits, kvBitmap* DstBitmap, std::int32_t SizeX,
                       std::int32_t SizeY) {
    BlitContext c{};
    if (!SrcInfo || !DstInfo || SizeX < 0 || SizeY < 0 || SizeX > SrcInfo->Width || SizeX > DstInfo->Width ||
        SizeY > SrcInfo->Height || SizeY > DstInfo->Height ||
        (SizeY > 1 && (SrcInfo->Stride < SizeX || DstInfo->Stride < SizeX))) {
        BLITDATA_ERROR(c, "Bitmap_BlitData : size mismatch");
        return false;
    }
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
    if (c.SrcPal && dstPalettized && !CopySourcePalette(c)) return false;

    kvBitmap* srcAlpha = AlphaLock(SrcBitmap);
    kvBitmap* dstAlpha = AlphaLock(DstBitmap);
    if (srcAlpha && dstAlpha) {
        if (!kvBitmap_BlitBitmap(srcAlpha, dstAlpha)) {
            BLITDATA_ERROR(c, "kvBitmap_BlitData:  kvBitmap_BlitBitmap Failed");
            return false;
        }
    } else if (srcAlpha && (kvPixelFormat_HasAlpha(c.DstFormat) || c.DstKeyed)) {
        return Dispatch(c, kvBitmap_FromSeparateAlpha, __LINE__,
                        "kvBitmap_BlitData:  kvBitmap_FromSeparateAlpha Failed");
    } else if (dstAlpha && kvPixelFormat_HasAlpha(c.SrcFormat)) {
        return Dispatch(c, kvBitmap_ToSeparateAlpha, __LINE__, "kvBitmap_BlitData:  kvBitmap_ToSeparateAlpha Failed");
    }

    if (c.SrcFormat == kvPixelFormat_Wavelet || c.DstFormat == kvPixelFormat_Wavelet) {
        BLITDATA_ERROR(c, "Bitmap_BlitData : no wavelets in Kv 1.0");
        return false;
    }
    if (c.SrcFormat == c.DstFormat)
        return Dispatch(c, BlitData_SameFormat, __LINE__, "kvBitmap_BlitData: BlitData_SameFormat failed");
    if (!srcPalettized && !dstPalettized)
        return Dispatch(c, BlitData_Raw, __LINE__, "kvBitmap_BlitData:  BlitData_Raw failed.");
    if (srcPalettized)
        return Dispatch(c, BlitData_DePalettize, __LINE__, "kvBitmap_BlitData:  BlitData_DePalettize() failed.");
    if (!MakeDestinationPalette(c)) return false;
    return Dispatch(c, BlitData_Palettize, __LINE__, "kvBitmap_BlitData:  BlitData_Palettize failed.");
}
