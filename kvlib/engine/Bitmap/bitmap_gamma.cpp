/*
 * Corrects the pixels of a bitmap's driver copy in place through 256-entry lookup tables, forward
 * or inverse. A correction first makes the shared tables match the bitmap's gamma, then corrects
 * either the driver palette or, under write locks, one driver mip after another. Forward 565 and
 * 4444 data takes a short cut through 65536-entry tables derived from the same curve and rebuilt
 * on first use after the gamma changes. The tables are plain globals with no locking of their own,
 * and the data functions use whichever gamma was built last. Before the first build they are all
 * zero, so the build has to come first.
 */
#include "engine/Bitmap/bitmap_gamma.h"

#include <cmath>
#include <cstddef>

#include "engine/Bitmap/bitmap_local.h"
#include "engine/Bitmap/palette.h"

#define KVGAMMA_ERROR(message) kvBitmap_LogError("kvlib/engine/Bitmap/bitmap_gamma", __LINE__, message)

namespace {

using u8 = std::uint8_t;
using u16 = std::uint16_t;
using u32 = std::uint32_t;
using i32 = std::int32_t;

// Kept as factors so the curve can take contrast and brightness; nothing changes them.
constexpr double kContrast = 1.0;
constexpr double kBrightness = 1.0;

// Shared by every bitmap; rebuilt only when a different gamma comes along.
u32 GammaTable[256];
u32 InverseGammaTable[256];
// The gamma both tables stand for. It starts at 0, a value kvBitmap_Gamma_Apply never builds, so
// its first correction always fills them.
float TableGamma = 0.0f;

// Indexed by the whole pixel and holding the corrected pixel, so one load replaces unpacking,
// three lookups and repacking.
u16 Gamma565Table[65536];
// A value different from TableGamma marks the table above as stale; the same goes for the 4444
// pair below.
float Gamma565TableGamma = 0.0f;
u16 Gamma4444Table[65536];
float Gamma4444TableGamma = 0.0f;

// The pixel area an info describes, checked once so the loops can use plain offsets.
struct Area {
    u8* Bits;
    // RowBytes comes from the stride, not the width, so padding at the end of a row is stepped
    // over untouched.
    std::size_t Width, Height, RowBytes;
    std::int32_t BytesPerPixel;
};

bool CheckArea(void* Bits, const kvBitmap_Info* Info, Area& area) {
    if (!Bits || !Info) {
        KVGAMMA_ERROR("GammaCorrect_Data : no pixels");
        return false;
    }
    const kvPixelFormat_Operations* ops = kvPixelFormat_GetOperations(Info->Format);
    if (!ops || ops->BytesPerPixel == 0) {
        KVGAMMA_ERROR("GammaCorrect_Data : format has no pixels");
        return false;
    }
    // Stride counts pixels and must cover a row. A width or height of zero passes and leaves the
    // loops nothing to do.
    if (Info->Width < 0 || Info->Height < 0 || Info->Stride < Info->Width) {
        KVGAMMA_ERROR("GammaCorrect_Data : bad size");
        return false;
    }
    // The buffer an oversized info claims could not exist; refuse before any offset wraps.
    kvBitmap_Info whole = *Info;
    // The sizes are already those of the area to correct, so they are measured as mip 0, with no
    // halving.
    whole.FirstMip = whole.LastMip = 0;
    u32 bytes = 0;
    if (!kvBitmap_MipBytes(whole, 0, bytes)) return false;
    area.Bits = static_cast<u8*>(Bits);
    area.Width = static_cast<std::size_t>(Info->Width);
    area.Height = static_cast<std::size_t>(Info->Height);
    area.RowBytes = static_cast<std::size_t>(Info->Stride) * static_cast<std::size_t>(ops->BytesPerPixel);
    area.BytesPerPixel = ops->BytesPerPixel;
    return true;
}

// A corrected pixel must not turn into the key, or it would vanish.
inline u32 AvoidKey(u32 corrected, bool keyed, u32 key) { return keyed && corrected == key ? corrected ^ 1u : corrected; }

// Keeps a channel inside the 256-entry tables whatever value the format's unpacking returns.
inline u32 Clamp255(i32 c) { return c < 0 ? 0u : (c > 255 ? 255u : static_cast<u32>(c)); }

// Going byte by byte keeps the pixel little-endian on any machine and lets p be unaligned.
inline u16 Load16(const u8* p) { return static_cast<u16>(p[0] | p[1] << 8); }
inline void Store16(u8* p, u32 v) {
    p[0] = static_cast<u8>(v);
    p[1] = static_cast<u8>(v >> 8);
}

// Each channel is scaled up to 8 bits, looked up and cut back. With gamma 2, red 16 becomes level
// 128, the curve gives 181, and 181 >> 3 stores red 22.
void Rebuild565() {
    for (u32 r = 0; r < 32; ++r)
        for (u32 g = 0; g < 64; ++g)
            for (u32 b = 0; b < 32; ++b)
                Gamma565Table[r << 11 | g << 5 | b] = static_cast<u16>((GammaTable[r * 8] >> 3) << 11 |
                                                                       (GammaTable[g * 4] >> 2) << 5 |
                                                                       (GammaTable[b * 8] >> 3));
    Gamma565TableGamma = TableGamma;
}

// Works like Rebuild565 with 4-bit channels, except that the alpha nibble is passed through
// uncorrected.
void Rebuild4444() {
    for (u32 a = 0; a < 16; ++a)
        for (u32 r = 0; r < 16; ++r)
            for (u32 g = 0; g < 16; ++g)
                for (u32 b = 0; b < 16; ++b)
                    Gamma4444Table[a << 12 | r << 8 | g << 4 | b] =
                        static_cast<u16>(a << 12 | (GammaTable[r * 16] >> 4) << 8 | (GammaTable[g * 16] >> 4) << 4 |
                                         (GammaTable[b * 16] >> 4));
    Gamma4444TableGamma = TableGamma;
}

bool CorrectWithTable16(void* Bits, const kvBitmap_Info* Info, const u16* table) {
    Area area;
    if (!CheckArea(Bits, Info, area)) return false;
    if (area.BytesPerPixel != 2) {
        KVGAMMA_ERROR("GammaCorrect_Data : not a 16-bit format");
        return false;
    }
    const bool keyed = Info->HasColorKey != 0;
    const u32 key = Info->ColorKey;
    for (std::size_t y = 0; y < area.Height; ++y) {
        u8* p = area.Bits + y * area.RowBytes;
        for (std::size_t x = 0; x < area.Width; ++x, p += 2) {
            const u32 pixel = Load16(p);
            // A pixel that is the key has to keep its exact value, or it would stop being
            // transparent.
            if (keyed && pixel == key) continue;
            Store16(p, AvoidKey(table[pixel], keyed, key));
        }
    }
    return true;
}

}  // namespace

const std::uint32_t* kvBitmap_Gamma_Table() { return GammaTable; }

const std::uint32_t* kvBitmap_Gamma_InverseTable() { return InverseGammaTable; }

void kvBitmap_Gamma_BuildTables(float Gamma) {
    if (Gamma == TableGamma) return;
    // A gamma above 1 gives an exponent below 1 and brightens the middle levels: gamma 2 takes
    // level 128 to 181.
    const double exponent = 1.0 / static_cast<double>(Gamma);
    const double contrast = std::pow(kContrast, 1.5);
    for (int i = 0; i < 256; ++i) {
        // With both factors at 1 this reduces to pow(i / 255, 1 / Gamma) * 255 + 0.4. The cast
        // below cuts the fraction, so 0.6 and above rounds up. Contrast would scale around the
        // middle level 128, brightness would shift the result.
        const double v =
            (std::pow(i * (1.0 / 255.0), exponent) * 255.0 + 0.4 - 128.0) * contrast + 128.0 + (kBrightness - 1.0) * 128.0;
        if (v > 255.0)
            GammaTable[i] = 255;
        else if (!(v >= 0.0))  // also catches a NaN from a nonsense gamma
            GammaTable[i] = 0;
        else
            GammaTable[i] = static_cast<u32>(v);
    }
    // Each output level maps back to the last input that produced (or passed over) it.
    u32 p = 0;
    for (u32 i = 0; i < 256; ++i) {
        const u32 level = GammaTable[i];
        if (level >= p)
            for (u32 j = p; j <= level; ++j) InverseGammaTable[j] = i;
        p = level;
    }
    for (u32 j = p; j < 256; ++j) InverseGammaTable[j] = 255;
    // Black and white are pinned in both tables, whatever the curve gave for them.
    GammaTable[0] = 0;
    InverseGammaTable[0] = 0;
    GammaTable[255] = 255;
    InverseGammaTable[255] = 255;
    // The 16-bit tables are not rebuilt here; they notice the change by comparing their own gamma
    // with this one.
    TableGamma = Gamma;
}

bool GammaCorrect_Data_565(void* Bits, const kvBitmap_Info* Info) {
    if (Gamma565TableGamma != TableGamma) Rebuild565();
    return CorrectWithTable16(Bits, Info, Gamma565Table);
}

bool GammaCorrect_Data_4444(void* Bits, const kvBitmap_Info* Info) {
    if (Gamma4444TableGamma != TableGamma) Rebuild4444();
    return CorrectWithTable16(Bits, Info, Gamma4444Table);
}

bool GammaCorrect_Data(void* Bits, const kvBitmap_Info* Info, bool Invert) {
    // The 16-bit tables hold the forward curve only, so an inverse correction of these formats
    // takes the general path below.
    if (!Invert && Info) {
        if (Info->Format == kvPixelFormat_RGB565) return GammaCorrect_Data_565(Bits, Info);
        if (Info->Format == kvPixelFormat_ARGB4444) return GammaCorrect_Data_4444(Bits, Info);
    }
    Area area;
    if (!CheckArea(Bits, Info, area)) return false;
    const kvPixelFormat_Operations& ops = *kvPixelFormat_GetOperations(Info->Format);
    const u32* T = Invert ? InverseGammaTable : GammaTable;
    const bool keyed = Info->HasColorKey != 0;
    const u32 key = Info->ColorKey;

    switch (area.BytesPerPixel) {
        // The byte itself serves as the level. That would be wrong for palette indices, which is
        // why kvBitmap_Gamma_Apply corrects the palette of a palettized bitmap instead.
        case 1:
            for (std::size_t y = 0; y < area.Height; ++y) {
                u8* p = area.Bits + y * area.RowBytes;
                for (std::size_t x = 0; x < area.Width; ++x, ++p) {
                    if (keyed && *p == key) continue;
                    *p = static_cast<u8>(AvoidKey(T[*p], keyed, key));
                }
            }
            return true;
        case 2:
        case 3:
        case 4: {
            // The key is a packed pixel value, so keyed 24-bit data must go through GetPixel to be
            // compared; without a key the colour accessors do.
            const bool byColor = area.BytesPerPixel == 3 && !keyed;
            if (byColor ? (!ops.GetColor || !ops.PutColor)
                        : (!ops.GetPixel || !ops.PutPixel || !ops.ComposePixel || !ops.DecomposePixel)) {
                KVGAMMA_ERROR("GammaCorrect_Data : format cannot be corrected");
                return false;
            }
            // Bits outside the colour channels (alpha, padding) are carried over as they were.
            const u32 colorMask = ops.RMask | ops.GMask | ops.BMask;
            for (std::size_t y = 0; y < area.Height; ++y) {
                u8* row = area.Bits + y * area.RowBytes;
                // The loop has no increment of its own: the read call moves cursor to the next
                // pixel. That is why the write address is saved before each read and why skipping
                // a key pixel still advances.
                u8* cursor = row;
                for (std::size_t x = 0; x < area.Width; ++x) {
                    i32 r, g, b, a;
                    if (byColor) {
                        u8* at = cursor;
                        ops.GetColor(cursor, r, g, b, a);
                        ops.PutColor(at, static_cast<i32>(T[Clamp255(r)]), static_cast<i32>(T[Clamp255(g)]),
                                     static_cast<i32>(T[Clamp255(b)]), a);
                        continue;
                    }
                    u8* at = cursor;
                    const u32 pixel = ops.GetPixel(cursor);
                    if (keyed && pixel == key) continue;
                    ops.DecomposePixel(pixel, r, g, b, a);
                    const u32 composed = ops.ComposePixel(static_cast<i32>(T[Clamp255(r)]),
                                                          static_cast<i32>(T[Clamp255(g)]),
                                                          static_cast<i32>(T[Clamp255(b)]), a);
                    ops.PutPixel(at, AvoidKey((composed & colorMask) | (pixel & ~colorMask), keyed, key));
                }
            }
            return true;
        }
        default:
            KVGAMMA_ERROR("GammaCorrect_Data : unsupported pixel size");
            return false;
    }
}

bool kvBitmap_Gamma_Apply(kvBitmap* Bitmap, bool Invert) {
    if (!Bitmap) {
        KVGAMMA_ERROR("kvBitmap_Gamma_Apply : no bitmap");
        return false;
    }
    const float g = Bitmap->Gamma;
    // The negated test also stops a NaN. Gammas up to 0.1 or closer than 0.1 to 1 count as nothing
    // to do: 1.05 changes no pixel, 1.2 does.
    if (!(g > 0.1f) || std::fabs(static_cast<double>(g) - 1.0) < 0.1) return true;

    kvBitmap* target = Bitmap->LockOwner ? Bitmap->LockOwner : Bitmap;
    if (target->LockCount != 0) {
        KVGAMMA_ERROR("kvBitmap_Gamma_Apply : bitmap is locked");
        return false;
    }
    if (target->DataOwner) {
        KVGAMMA_ERROR("kvBitmap_Gamma_Apply : bitmap borrows its pixels");
        return false;
    }
    // Only the driver copy is corrected, so an unbound bitmap succeeds unchanged.
    if (!target->THandle) return true;

    if (g != TableGamma) kvBitmap_Gamma_BuildTables(g);

    const kvBitmap_Info& driverInfo = target->DriverInfo;
    if (kvPixelFormat_IsValid(driverInfo.Format) && kvPixelFormat_HasPalette(driverInfo.Format)) {
        kvBitmap_Palette* palette = driverInfo.Palette;
        u8* bits = nullptr;
        kvPixelFormat format = kvPixelFormat_Invalid;
        i32 count = 0;
        if (!kvBitmap_Palette_Lock(palette, &bits, &format, &count)) return false;
        kvBitmap_Info info{};
        bool ok = kvBitmap_Palette_GetInfo(palette, &info) && GammaCorrect_Data(bits, &info, Invert);
        // The palette is unlocked whether or not the correction worked; a failed unlock is logged
        // but does not change the result.
        if (!kvBitmap_Palette_UnLock(palette)) KVGAMMA_ERROR("kvBitmap_Gamma_Apply : UnLock failed");
        return ok;
    }

    // LastMip sizes the use of locks below, so it must be a valid index into that array.
    if (driverInfo.LastMip < 0 || driverInfo.LastMip >= kvBitmap_MaxMips) {
        KVGAMMA_ERROR("kvBitmap_Gamma_Apply : LockforWrite failed");
        return false;
    }
    const i32 count = driverInfo.LastMip + 1;
    kvBitmap* locks[kvBitmap_MaxMips] = {};
    if (!kvBitmap_LockForWrite(target, locks, 0, driverInfo.LastMip)) {
        KVGAMMA_ERROR("kvBitmap_Gamma_Apply : LockforWrite failed");
        return false;
    }
    bool ok = true;
    // One failed mip leaves the others corrected.
    for (i32 i = 0; i < count; ++i) {
        kvBitmap_Info info{};
        if (!kvBitmap_GetInfo(locks[i], &info, nullptr) || !GammaCorrect_Data(kvBitmap_GetBits(locks[i]), &info, Invert)) {
            KVGAMMA_ERROR("kvBitmap_Gamma_Apply : GammaCorrect_Data");
            ok = false;
        }
    }
    // Reached after failed mips as well, so the locks taken above are given back in either case.
    if (!kvBitmap_UnLockArray(locks, count)) {
        KVGAMMA_ERROR("kvBitmap_Gamma_Apply : UnLock failed");
        return false;
    }
    return ok;
}
