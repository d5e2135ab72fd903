// Mip making by down-sampling, and the setters that change a bitmap's format, colour key,
// separate alpha and palette.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_blitdata.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Bitmap/bitmap_local.h"
#include "engine/Bitmap/closestcolor.h"
#include "engine/Bitmap/palcreate.h"
#include "engine/Bitmap/palette.h"
#include "engine/Bitmap/pixelformat.h"
#include "engine/Engine/ram.h"

namespace {

using i32 = std::int32_t;
using i64 = std::int64_t;
using u8 = std::uint8_t;
using u32 = std::uint32_t;

// Resolves a lock to the bitmap it was taken from; an original bitmap, or null, comes back as it
// is.
kvBitmap* OwnerOf(kvBitmap* bitmap) { return bitmap && bitmap->LockOwner ? bitmap->LockOwner : bitmap; }

// Answers 0 for an invalid format, so callers can use a single test for "has no addressable
// pixels".
i32 BytesPerPixelOf(kvPixelFormat format) {
    return kvPixelFormat_IsValid(format) ? kvPixelFormat_BytesPerPixel(format) : 0;
}

bool IsPalettized(kvPixelFormat format) { return kvPixelFormat_IsValid(format) && kvPixelFormat_HasPalette(format); }

bool IsRawFormat(kvPixelFormat format) { return kvPixelFormat_IsValid(format) && kvPixelFormat_IsRaw(format); }

// A fresh mip buffer of the right size; the size check guards the 32-bit allocator.
u8* AllocMip(const kvBitmap_Info& info, i32 mip, bool clear) {
    // A mip of zero bytes still gets a one-byte buffer, so that null from here means only a
    // refused size or a failed allocation.
    u32 bytes = 0;
    if (!kvBitmap_MipBytes(info, mip, bytes)) return nullptr;
    if (bytes == 0) bytes = 1;
    return static_cast<u8*>(clear ? Ram_AllocClear(bytes) : Ram_Alloc(bytes));
}

// Gives up this slot's reference. The slot is cleared as well, so no caller is left holding a
// released palette.
void ReleasePalette(kvBitmap_Palette*& palette) {
    if (palette) kvBitmap_Palette_Destroy(&palette);
    palette = nullptr;
}

// Drops every mip above the base; the driver copy then wants only the base too.
void DropMipsAboveBase(kvBitmap* bitmap) {
    kvBitmap_Info& info = bitmap->Info;
    bitmap->DriverMipCount = info.FirstMip > 0 ? info.FirstMip : 1;
    // The base mip itself stays: its pixels are what a format change converts.
    for (i32 i = info.FirstMip + 1; i <= info.LastMip && i < kvBitmap_MaxMips; ++i) {
        std::free(bitmap->Mips[i]);
        bitmap->Mips[i] = nullptr;
        bitmap->MipWritten[i] = 0;
    }
    // Set only after the loop, which needs the old LastMip to find the buffers to free.
    info.LastMip = info.FirstMip;
}

struct Rgba {
    i32 r, g, b, a;
};

Rgba ReadColor(kvPixelFormat format, u32 pixel) {
    Rgba c{};
    kvPixelFormat_DecomposePixel(format, pixel, c.r, c.g, c.b, c.a);
    return c;
}

u32 ReadPixel(kvPixelFormat format, const u8* at) {
    // The pixel reader wants a mutable cursor; a local one keeps any movement of it away from the
    // caller's address.
    u8* cursor = const_cast<u8*>(at);
    return kvPixelFormat_GetPixel(format, cursor);
}

void WritePixel(kvPixelFormat format, u8* at, u32 pixel) { kvPixelFormat_PutPixel(format, at, pixel); }

// Raw pixel access for point sampling, whatever the format (palette indices included).
u32 ReadBytes(const u8* at, i32 bpp) {
    // Three-byte pixels are packed with the first byte highest, the other sizes with it lowest:
    // bytes 11 22 33 (hex) give 0x112233, bytes 34 12 give 0x1234. WriteBytes uses the same
    // orders, so a pixel read and written back keeps its bytes.
    switch (bpp) {
        case 1: return at[0];
        case 2: return static_cast<u32>(at[0]) | static_cast<u32>(at[1]) << 8;
        case 3: return static_cast<u32>(at[0]) << 16 | static_cast<u32>(at[1]) << 8 | at[2];
        default:
            return static_cast<u32>(at[0]) | static_cast<u32>(at[1]) << 8 | static_cast<u32>(at[2]) << 16 |
                   static_cast<u32>(at[3]) << 24;
    }
}

void WriteBytes(u8* at, i32 bpp, u32 pixel) {
    switch (bpp) {
        case 1: at[0] = static_cast<u8>(pixel); break;
        case 2:
            at[0] = static_cast<u8>(pixel);
            at[1] = static_cast<u8>(pixel >> 8);
            break;
        case 3:
            at[0] = static_cast<u8>(pixel >> 16);
            at[1] = static_cast<u8>(pixel >> 8);
            at[2] = static_cast<u8>(pixel);
            break;
        default:
            at[0] = static_cast<u8>(pixel);
            at[1] = static_cast<u8>(pixel >> 8);
            at[2] = static_cast<u8>(pixel >> 16);
            at[3] = static_cast<u8>(pixel >> 24);
            break;
    }
}

// Geometry of one down-sample: source and destination rows, and where each 2 x 2 block lies.
struct SampleGrid {
    const u8* src;
    u8* dst;
    // Signed 64-bit, so that row times pitch in At and DstAt cannot overflow 32 bits on large
    // images.
    i64 srcRow, dstRow;  // bytes
    i32 srcWidth, srcHeight, dstWidth, dstHeight, bpp;

    // An odd last column or row has only one source line: it is used twice, so nothing
    // beyond the source's own pixels is ever read.
    i32 Col1(i32 x) const { return std::min(2 * x + 1, srcWidth - 1); }
    // For a source 7 rows high and 4 destination rows, the last block wants rows 6 and 7; row 7 is
    // clamped to 6, which then counts twice.
    i32 Row1(i32 y) const { return std::min(2 * y + 1, srcHeight - 1); }
    const u8* At(i32 x, i32 y) const { return src + y * srcRow + static_cast<i64>(x) * bpp; }
    u8* DstAt(i32 x, i32 y) const { return dst + y * dstRow + static_cast<i64>(x) * bpp; }
};

// Averages each 2 x 2 block channel by channel for raw formats of two to four bytes. The result is
// packed in the source's format.
void BoxRaw(const SampleGrid& g, const kvBitmap_Info& srcInfo, const kvBitmap_Info& dstInfo) {
    const kvPixelFormat format = srcInfo.Format;
    const bool keyed = srcInfo.HasColorKey != 0;
    const u32 key = srcInfo.ColorKey;
    const bool toOneBitAlpha = dstInfo.Format == kvPixelFormat_ARGB1555;
    for (i32 y = 0; y < g.dstHeight; ++y) {
        const i32 y0 = 2 * y, y1 = g.Row1(y);
        for (i32 x = 0; x < g.dstWidth; ++x) {
            const i32 x0 = 2 * x, x1 = g.Col1(x);
            const u32 p[4] = {ReadPixel(format, g.At(x0, y0)), ReadPixel(format, g.At(x1, y0)),
                              ReadPixel(format, g.At(x0, y1)), ReadPixel(format, g.At(x1, y1))};
            u32 out;
            // Three or four key pixels make the whole block transparent. With fewer, the key
            // pixels are averaged in like ordinary colours.
            if (keyed && (p[0] == key) + (p[1] == key) + (p[2] == key) + (p[3] == key) >= 3) {
                out = key;
            } else {
                i32 r = 0, gr = 0, b = 0, a = 0;
                bool anyAlpha = false;
                for (u32 pixel : p) {
                    const Rgba c = ReadColor(format, pixel);
                    r += c.r;
                    gr += c.g;
                    b += c.b;
                    a += c.a;
                    anyAlpha = anyAlpha || c.a > 0;
                }
                // Adding 2 before the shift rounds to nearest: channel values 10, 11, 11, 11 sum
                // to 43, and 45 >> 2 gives 11.
                r = (r + 2) >> 2;
                gr = (gr + 2) >> 2;
                b = (b + 2) >> 2;
                // Alphas of 255, 0, 0, 0 come to 257 >> 2 = 64, which is already enough for the
                // threshold below to make the block solid.
                a = (a + 2) >> 2;
                // One alpha bit: a block that is mostly see-through turns clear, else solid.
                if (!keyed && toOneBitAlpha && anyAlpha) a = a < 64 ? 0 : 255;
                out = kvPixelFormat_ComposePixel(format, r, gr, b, a);
            }
            WritePixel(format, g.DstAt(x, y), out);
        }
    }
}

// Indices cannot be averaged, so the four palette colours are averaged and the index of the
// nearest palette colour is stored.
bool BoxPalettized(const SampleGrid& g, const kvBitmap_Info& srcInfo) {
    kvBitmap_Palette* palette = srcInfo.Palette;
    if (!palette) return false;
    u8* bits = nullptr;
    kvPixelFormat format = 0;
    i32 count = 0;
    if (!kvBitmap_Palette_Lock(palette, &bits, &format, &count)) return false;
    // All 256 entries exist and start as black, so an index byte beyond the palette's count still
    // reads defined memory.
    u8 rgb[256 * 3] = {};
    const i32 used = std::clamp(count, 0, 256);
    // The entries are brought to RGB24 whatever the palette's own format, since both the averaging
    // and the lookup work on three bytes per entry.
    bool ok = bits && used > 0 &&
              Palette_ConvertEntries(format, bits, nullptr, kvPixelFormat_RGB24, rgb, nullptr, used);
    ClosestColor* lookup = ok ? ClosestColor_Create(rgb) : nullptr;
    ok = ok && lookup;
    for (i32 y = 0; ok && y < g.dstHeight; ++y) {
        const i32 y0 = 2 * y, y1 = g.Row1(y);
        for (i32 x = 0; x < g.dstWidth; ++x) {
            const i32 x0 = 2 * x, x1 = g.Col1(x);
            const u8 idx[4] = {*g.At(x0, y0), *g.At(x1, y0), *g.At(x0, y1), *g.At(x1, y1)};
            i32 r = 0, gr = 0, b = 0;
            for (u8 i : idx) {
                r += rgb[i * 3];
                gr += rgb[i * 3 + 1];
                b += rgb[i * 3 + 2];
            }
            const i32 nearest = ClosestColor_Find((r + 2) >> 2, (gr + 2) >> 2, (b + 2) >> 2, lookup);
            *g.DstAt(x, y) = static_cast<u8>(std::clamp(nearest, 0, 255));
        }
    }
    // Failures above only clear ok instead of returning, so the lookup is freed and the palette
    // unlocked on each path after the lock.
    if (lookup) ClosestColor_Destroy(lookup);
    kvBitmap_Palette_UnLock(palette);
    return ok;
}

// Copies one source pixel per destination pixel without blending. With step 4, destination columns
// 0, 1, 2 read source columns 0, 4, 8; a step of 1 is a plain copy.
void PointSample(const SampleGrid& g, i32 step) {
    for (i32 y = 0; y < g.dstHeight; ++y) {
        // The product is formed in 64 bits because step can be as large as INT32_MAX, then held to
        // the last source row.
        const i32 sy = static_cast<i32>(std::min<i64>(static_cast<i64>(step) * y, g.srcHeight - 1));
        for (i32 x = 0; x < g.dstWidth; ++x) {
            const i32 sx = static_cast<i32>(std::min<i64>(static_cast<i64>(step) * x, g.srcWidth - 1));
            WriteBytes(g.DstAt(x, y), g.bpp, ReadBytes(g.At(sx, sy), g.bpp));
        }
    }
}

}  // namespace

// ---- Mip making ------------------------------------------------------------------------

bool MakeSystemMips(kvBitmap* Bitmap, std::int32_t Low, std::int32_t High) {
    kvBitmap* bitmap = OwnerOf(Bitmap);
    if (!bitmap || bitmap->DataOwner) return false;
    kvBitmap_Info& info = bitmap->Info;
    // A format without addressable pixels has no mips to make, and that counts as success.
    if (BytesPerPixelOf(info.Format) == 0) return true;
    if (Low < 0 || High >= kvBitmap_MaxMips || High < Low) return false;
    // Mip 0 of a kept texture file holds file bytes, which must not be down-sampled as pixels.
    if (bitmap->CompressedSize) return false;
    // Goes upwards so that each missing mip is sampled from the one just below it, which may
    // itself have been made a moment ago. Mips that already have a buffer are left as they are,
    // and a missing mip 0 is only cleared, having nothing to be sampled from.
    for (i32 i = Low; i <= High; ++i) {
        if (bitmap->Mips[i]) continue;
        bitmap->Mips[i] = AllocMip(info, i, true);
        if (!bitmap->Mips[i]) return false;
        if (i > 0 && !UpdateMips_System(bitmap, i - 1, i)) return false;
    }
    // The range only ever widens here, and the lower end moves only once the whole request has
    // succeeded.
    info.FirstMip = std::min(info.FirstMip, Low);
    info.LastMip = std::max(info.LastMip, High);
    return true;
}

bool UpdateMips_System(kvBitmap* Bitmap, std::int32_t Src, std::int32_t Dst) {
    kvBitmap* bitmap = OwnerOf(Bitmap);
    if (!bitmap || bitmap->DataOwner) return false;
    kvBitmap_Info& info = bitmap->Info;
    if (BytesPerPixelOf(info.Format) == 0) return true;
    if (Dst < 0 || Dst >= kvBitmap_MaxMips) return false;
    // Src is a wish: the search goes down from it to the nearest mip that has a buffer. Asked for
    // Src 3 and Dst 4 with only mips 0 and 1 present, it samples mip 4 straight from mip 1, a step
    // of 8.
    i32 source = std::min(Src, kvBitmap_MaxMips - 1);
    while (source >= 0 && (source == Dst || !bitmap->Mips[source])) --source;
    // The source must lie in the bitmap's current mip range and below Dst, since a smaller image
    // cannot supply a larger one.
    if (source < 0 || source < info.FirstMip || source > info.LastMip || source > Dst) return false;
    if (!bitmap->Mips[Dst]) {
        bitmap->Mips[Dst] = AllocMip(info, Dst, true);
        if (!bitmap->Mips[Dst]) return false;
    }
    // The infos are derived per mip, so UpdateMips_Data sees the actual sizes of both buffers and
    // can work out the step itself.
    const kvBitmap_Info srcInfo = kvBitmap_MipInfo(info, source);
    const kvBitmap_Info dstInfo = kvBitmap_MipInfo(info, Dst);
    if (!UpdateMips_Data(&srcInfo, bitmap->Mips[source], &dstInfo, bitmap->Mips[Dst])) return false;
    info.LastMip = std::max(info.LastMip, Dst);
    return true;
}

bool UpdateMips(kvBitmap* Bitmap, std::int32_t Src, std::int32_t Dst) {
    // Locks, locked bitmaps and borrowed pixels are refused, because the buffers written here must
    // not be in use elsewhere.
    if (!Bitmap || Bitmap->LockOwner || Bitmap->LockCount > 0 || Bitmap->DataOwner) return false;
    // These bounds also guarantee that Dst - Src + 1 locks fit the array below.
    if (Src >= Dst || Src < 0 || Dst >= kvBitmap_MaxMips) return false;
    // An unbound bitmap is sampled in system memory, where a missing Src falls back to a lower
    // mip. The bound path below uses exactly Src.
    if (!Bitmap->THandle) return UpdateMips_System(Bitmap, Src, Dst);

    // Bound: the driver copy's mips are written directly, and nothing is copied back.
    kvBitmap* locks[kvBitmap_MaxMips] = {};
    const i32 count = Dst - Src + 1;
    bool ok = true;
    // Locks each mip from Src to Dst, though only the first and last are read and written. The
    // loop stops at the first refusal, which leaves the remaining slots null.
    for (i32 i = 0; ok && i < count; ++i) {
        locks[i] = CreateLockFromMipOnDriver(Bitmap, Src + i, -1);
        ok = locks[i] != nullptr;
    }
    if (ok) {
        const void* srcBits = kvBitmap_GetBits(locks[0]);
        void* dstBits = kvBitmap_GetBits(locks[count - 1]);
        ok = srcBits && dstBits && UpdateMips_Data(&locks[0]->Info, srcBits, &locks[count - 1]->Info, dstBits);
    }
    // Runs after failures too and releases just the slots that were filled. An unlock that fails
    // makes the whole update fail.
    for (i32 i = 0; i < count; ++i)
        if (locks[i] && !UnLock(locks[i], false)) ok = false;
    return ok;
}

// The common sampling step for system and driver mips. It derives the reduction from the two
// widths and picks a method: a box average for a halving of raw or palettized pixels, single
// pixels for the rest.
bool UpdateMips_Data(const kvBitmap_Info* SrcInfo, const void* SrcBits, const kvBitmap_Info* DstInfo,
                     void* DstBits) {
    if (!SrcInfo || !DstInfo || !SrcBits || !DstBits) return false;
    if (SrcInfo->Width <= 0 || SrcInfo->Height <= 0 || DstInfo->Width <= 0 || DstInfo->Height <= 0) return false;
    if (SrcInfo->Stride < SrcInfo->Width || DstInfo->Stride < DstInfo->Width) return false;
    const i32 bpp = BytesPerPixelOf(SrcInfo->Format);
    // One pixel size serves both sides: the grid uses a single bpp, and point sampling moves raw
    // bytes without converting them.
    if (bpp < 1 || bpp > 4 || BytesPerPixelOf(DstInfo->Format) != bpp) return false;

    // Finds the smallest power of two that covers the source width: 256 to 64 gives 4. For 7 to 3
    // it first gives 4, but 7 rounded up over 4 is 2, not 3, while 7 / 2 is 3, so the correction
    // below brings it back to 2.
    i64 step = 1;
    while (static_cast<i64>(DstInfo->Width) * step < SrcInfo->Width) step *= 2;
    // The driver halves its levels rounding down (7 -> 3) where the system copy rounds up
    // (7 -> 4): a destination that is the rounded-down half of the source is one step.
    if (step >= 2 && (SrcInfo->Width + step - 1) / step != DstInfo->Width &&
        SrcInfo->Width / (step / 2) == DstInfo->Width)
        step /= 2;
    // The last destination row must still start inside the source. Going from 8 x 4 to 4 x 4 gives
    // step 2 and would need row 6 of 4, so it is refused; this check is what lets the box filters
    // use row 2 * y unclamped.
    if (static_cast<i64>(SrcInfo->Height) - 1 < step * (static_cast<i64>(DstInfo->Height) - 1)) {
        KVBITMAP_ERROR("UpdateMips_Data : Vertical mip scaling doesn't match horizontal!");
        return false;
    }

    const SampleGrid grid{static_cast<const u8*>(SrcBits),
                          static_cast<u8*>(DstBits),
                          static_cast<i64>(SrcInfo->Stride) * bpp,
                          static_cast<i64>(DstInfo->Stride) * bpp,
                          SrcInfo->Width,
                          SrcInfo->Height,
                          DstInfo->Width,
                          DstInfo->Height,
                          bpp};
    if (step == 2 && bpp >= 2 && IsRawFormat(SrcInfo->Format)) {
        BoxRaw(grid, *SrcInfo, *DstInfo);
        return true;
    }
    if (step == 2 && IsPalettized(SrcInfo->Format)) return BoxPalettized(grid, *SrcInfo);
    // Handles equal sizes, reductions by 4 or more, and one-byte formats without a palette. The
    // cap keeps the narrowing to 32 bits from changing the value's sign.
    PointSample(grid, static_cast<i32>(std::min<i64>(step, INT32_MAX)));
    return true;
}

// Tells whether any pixel of mip 0 has the key value. When it cannot look, it answers true, so
// that kvBitmap_SetColorKey keeps the key rather than dropping one that may be needed.
bool UsesColorKey(kvBitmap* Bitmap) {
    if (!Bitmap || !Bitmap->Info.HasColorKey) return false;
    const kvBitmap_Info& info = Bitmap->Info;
    if (!Bitmap->Mips[0]) {
        KVBITMAP_ERROR("UsesColorKey : no data!");
        return true;
    }
    const i32 bpp = BytesPerPixelOf(info.Format);
    if (bpp == 0) {
        KVBITMAP_ERROR("UsesColorKey : invalid format");
        return true;
    }
    // ReadBytes packs three-byte pixels in the opposite order to the other sizes, and they are not
    // searched here: a 24-bit bitmap keeps its key.
    if (bpp == 3) {
        KVBITMAP_ERROR("UsesColorKey : no 24bit Smart ColorKey");
        return true;
    }
    // Rows are stepped by stride but only Width pixels are compared, so a key value in the padding
    // does not count.
    const i64 rowBytes = static_cast<i64>(info.Stride) * bpp;
    for (i32 y = 0; y < info.Height; ++y) {
        const u8* row = Bitmap->Mips[0] + y * rowBytes;
        for (i32 x = 0; x < info.Width; ++x)
            if (ReadBytes(row + static_cast<i64>(x) * bpp, bpp) == info.ColorKey) return true;
    }
    return false;
}

bool kvBitmap_RegenerateMips(kvBitmap* Bitmap) {
    if (!kvBitmap_IsOriginal(Bitmap)) {
        KVBITMAP_ERROR("RegenerateMips : not an original bitmap");
        return false;
    }
    const kvBitmap_Info& info = Bitmap->Info;
    for (i32 i = info.FirstMip + 1; i <= info.LastMip && i < kvBitmap_MaxMips; ++i) {
        // Mips marked as written hold content of their own and are kept. Missing ones are skipped,
        // not created.
        if (!Bitmap->Mips[i] || Bitmap->MipWritten[i]) continue;
        // Takes the nearest lower mip that has a buffer. As the loop goes upwards, that mip has
        // already been refreshed if it needed to be.
        i32 source = i - 1;
        while (source >= info.FirstMip && !Bitmap->Mips[source]) --source;
        if (source < info.FirstMip || source < 0) return false;
        if (!UpdateMips(Bitmap, source, i)) return false;
    }
    return true;
}

bool kvBitmap_ClearMips(kvBitmap* Bitmap) {
    if (!kvBitmap_IsOriginal(Bitmap)) {
        KVBITMAP_ERROR("ClearMips : not an original bitmap");
        return false;
    }
    // There is nothing above the base and no driver mip count to reset, so the detach and attach
    // are avoided.
    if (Bitmap->DriverMipCount == 0 && Bitmap->Info.LastMip == 0) return true;
    // Remembered before detaching, because it is needed afterwards to bind the bitmap again.
    DRV_Driver* driver = Bitmap->THandle ? Bitmap->Driver : nullptr;
    if (driver && !kvBitmap_DetachDriver(Bitmap, true)) return false;
    DropMipsAboveBase(Bitmap);
    // Attaching again lets the driver copy be set up from the reduced mip range. If it fails, the
    // mips are already gone and the bitmap stays detached from this step.
    if (driver) return kvBitmap_AttachToDriver(Bitmap, driver, 0);
    return true;
}

// ---- Setters ---------------------------------------------------------------------------

bool kvBitmap_SetFormat(kvBitmap* Bitmap, kvPixelFormat Format, std::int32_t HasColorKey, std::uint32_t ColorKey,
                        kvBitmap_Palette* Palette) {
    // Changes format, key and palette together and converts the base mip's pixels; the mips above
    // it are then sampled again. Formats of equal pixel size are converted in place, others into a
    // new buffer, with the old pixels kept until that has worked.
    if (!kvBitmap_IsOriginal(Bitmap)) {
        KVBITMAP_ERROR("SetFormat : not an original bitmap");
        return false;
    }
    if (Format == kvPixelFormat_Wavelet) {
        KVBITMAP_ERROR("Kv 1.0 does not support Wavelet Images");
        return false;
    }
    if (BytesPerPixelOf(Format) == 0) {
        KVBITMAP_ERROR("SetFormat : invalid format");
        return false;
    }
    kvBitmap_Info& info = Bitmap->Info;
    // Normalised to 0 or 1, so that the stored flag and the comparisons below do not depend on
    // which nonzero value the caller passed.
    const i32 hasKey = HasColorKey ? 1 : 0;
    // Mip 0 of a kept texture file holds its bytes, not pixels: there is nothing to convert,
    // and the bytes must stay as read for the driver and for writing back.
    if (Bitmap->CompressedSize && (Format != info.Format || hasKey)) {
        KVBITMAP_ERROR("SetFormat : compressed bitmap has no pixels");
        return false;
    }

    if (Format == info.Format) {
        if (IsPalettized(Format) && Palette && !kvBitmap_SetPalette(Bitmap, Palette)) return false;
        // No pixel has to change when the key is switched off or stays the same, so only the
        // fields are updated.
        if (!hasKey || (info.HasColorKey && info.ColorKey == ColorKey)) {
            info.HasColorKey = hasKey;
            info.ColorKey = ColorKey;
            return true;
        }
        // A new key on the same pixels: pixels of the old key become the new key.
        const kvBitmap_Info oldMip = kvBitmap_MipInfo(info, info.FirstMip);
        // The old key was copied into oldMip just before; the blit needs both keys to tell which
        // pixels to rewrite.
        info.HasColorKey = hasKey;
        info.ColorKey = ColorKey;
        u8* bits = info.FirstMip >= 0 && info.FirstMip < kvBitmap_MaxMips ? Bitmap->Mips[info.FirstMip] : nullptr;
        if (!bits) return true;
        kvBitmap_Info newMip = kvBitmap_MipInfo(info, info.FirstMip);
        // Source and destination are the same buffer with the same layout; only the keys in the
        // two infos differ.
        return kvBitmap_BlitData(&oldMip, bits, Bitmap, &newMip, bits, Bitmap, newMip.Width, newMip.Height);
    }

    if (IsPalettized(Format)) {
        if (Palette) {
            if (!kvBitmap_SetPalette(Bitmap, Palette)) return false;
        } else if (!(Bitmap->THandle && Bitmap->DriverInfo.Palette) && !info.Palette && !IsPalettized(info.Format)) {
            kvBitmap_Palette* made = Bitmap->THandle ? Bitmap->DriverInfo.Palette : nullptr;
            bool ownsMade = false;
            if (!made) {
                // Must run while info.Format still describes the pixels, since the palette is made
                // from the bitmap's own colours.
                made = createPaletteFromBitmap(Bitmap, false);
                if (!made) {
                    KVBITMAP_ERROR("_SetFormat : createPaletteFromBitmap failed");
                    return false;
                }
                ownsMade = true;
            }
            const bool set = kvBitmap_SetPalette(Bitmap, made);
            // kvBitmap_SetPalette has taken its own reference or copied the entries, so the one
            // held from creation is given up here, on success and failure alike.
            if (ownsMade) kvBitmap_Palette_Destroy(&made);
            if (!set) return false;
        }
    }

    DRV_Driver* driver = Bitmap->THandle ? Bitmap->Driver : nullptr;
    // The conversion works on the system copy, so the driver copy is detached before the format
    // changes.
    if (driver && !kvBitmap_DetachDriver(Bitmap, true)) return false;

    // A full copy, since info is a reference to the bitmap's own record. It describes the old
    // pixels for the blit, restores the fields after a failure and remembers how many mips to
    // rebuild.
    const kvBitmap_Info old = info;
    info.Format = Format;
    info.HasColorKey = hasKey;
    info.ColorKey = ColorKey;
    const i32 base = info.FirstMip;
    const bool havePixels = base >= 0 && base < kvBitmap_MaxMips && Bitmap->Mips[base];
    const bool samePixelSize = BytesPerPixelOf(old.Format) == BytesPerPixelOf(Format);
    // A conversion into a new buffer can fail and give the old pixels back, so their mips
    // stay until it has worked.
    if (!havePixels || samePixelSize) DropMipsAboveBase(Bitmap);
    if (!havePixels) return true;

    bool ok = true;
    // With equal pixel sizes each converted pixel lands exactly on the bytes it was read from, so
    // no second buffer is needed and the stride stays valid.
    if (samePixelSize) {
        kvBitmap* lock = nullptr;
        ok = kvBitmap_LockForWrite(Bitmap, &lock, base, base);
        if (ok) {
            void* bits = kvBitmap_GetBits(lock);
            // The same bytes are described twice: oldMip gives the old format and key, the lock's
            // info the new ones.
            const kvBitmap_Info oldMip = kvBitmap_MipInfo(old, base);
            ok = bits && kvBitmap_BlitData(&oldMip, bits, nullptr, &lock->Info, bits, lock, lock->Info.Width,
                                           lock->Info.Height);
            if (!kvBitmap_UnLock(lock)) ok = false;
        }
    } else {
        // The old pixels move into a record of their own so that they can be read through
        // a lock while the bitmap receives its new buffer.
        kvBitmap_Info copyInfo = old;
        // The record takes over only the base mip, so its range ends there.
        copyInfo.LastMip = base;
        kvBitmap* copy = kvBitmap_CreateFromInfo(&copyInfo);
        u8* fresh = nullptr;
        if (copy) {
            kvBitmap_Info next = info;
            // The new buffer is packed tightly, with no padding pixels. info.Stride is changed
            // only further down, once the buffer is really in place, so the failure path here need
            // not restore it.
            next.Stride = next.Width;
            fresh = AllocMip(next, base, true);
        }
        if (!copy || !fresh) {
            // At most one of the two was made, and free accepts null.
            std::free(fresh);
            if (copy) kvBitmap_Destroy(&copy);
            // The old pixels stay, so they keep the format that describes them.
            info.Format = old.Format;
            info.HasColorKey = old.HasColorKey;
            info.ColorKey = old.ColorKey;
            return false;
        }
        // Buffer and separate alpha move to copy without new references. Bitmap's own slots are
        // overwritten right after, so each still has a single owner; the read lock then sees the
        // old pixels together with their alpha.
        copy->Mips[base] = Bitmap->Mips[base];
        copy->MipWritten[base] = Bitmap->MipWritten[base];
        copy->AlphaBitmap = Bitmap->AlphaBitmap;
        Bitmap->AlphaBitmap = nullptr;
        Bitmap->Mips[base] = fresh;
        info.Stride = info.Width;

        kvBitmap* src = nullptr;
        kvBitmap* dst = nullptr;
        // A refused lock may leave its slot set, so only a granted one is released.
        const bool haveSrc = kvBitmap_LockForReadNative(copy, &src, base, base);
        // Tried only after the read lock was granted, so the flags tell exactly which locks need
        // releasing.
        const bool haveDst = haveSrc && kvBitmap_LockForWrite(Bitmap, &dst, base, base);
        ok = haveSrc && haveDst;
        if (ok) {
            const void* srcBits = kvBitmap_GetBits(src);
            void* dstBits = kvBitmap_GetBits(dst);
            ok = srcBits && dstBits &&
                 kvBitmap_BlitData(&src->Info, srcBits, src, &dst->Info, dstBits, dst, dst->Info.Width,
                                   dst->Info.Height);
        }
        // An unlock that fails counts as a failed conversion, so the old pixels are put back in
        // that case too.
        if (haveDst && !kvBitmap_UnLock(dst)) ok = false;
        if (haveSrc && !kvBitmap_UnLock(src)) ok = false;
        if (!ok) {
            // The old pixels come back with the format that describes them rather than
            // being freed for a buffer that holds nothing.
            std::free(Bitmap->Mips[base]);
            Bitmap->Mips[base] = copy->Mips[base];
            Bitmap->MipWritten[base] = copy->MipWritten[base];
            // Ownership has gone back to Bitmap. Without clearing the slot, destroying copy would
            // free the restored pixels.
            copy->Mips[base] = nullptr;
            info.Format = old.Format;
            info.HasColorKey = old.HasColorKey;
            info.ColorKey = old.ColorKey;
            // Unlike the earlier failure path, the stride has already been changed by now and must
            // go back with the old buffer.
            info.Stride = old.Stride;
            Bitmap->AlphaBitmap = copy->AlphaBitmap;
            copy->AlphaBitmap = nullptr;
        } else {
            // These mips still hold pixels of the old format and size, so they go before new ones
            // are sampled from the converted base.
            DropMipsAboveBase(Bitmap);
            // With good alpha the pixels now hold the separate alpha values themselves.
            if (copy->AlphaBitmap && !kvPixelFormat_HasGoodAlpha(Format)) {
                Bitmap->AlphaBitmap = copy->AlphaBitmap;
                copy->AlphaBitmap = nullptr;
            }
        }
        // Takes with it whatever copy still owns: after a success the old base pixels, and the
        // separate alpha when the new format absorbed it.
        kvBitmap_Destroy(&copy);
    }

    // Counts by old.LastMip because dropping the mips has reset info.LastMip. With base 0 and an
    // old last mip of 3 this makes mips 1, 2 and 3, each from the one before. The driver is still
    // detached here, so the sampling runs in system memory.
    for (i32 i = base; ok && i < old.LastMip && i + 1 < kvBitmap_MaxMips; ++i) ok = UpdateMips(Bitmap, i, i + 1);

    // Done even when the conversion failed, so a bitmap that got its old pixels back is bound
    // again.
    if (driver && !kvBitmap_AttachToDriver(Bitmap, driver, 0)) return false;
    return ok;
}

// Works out a key that suits the new format and leaves the conversion to kvBitmap_SetFormat,
// passing the current palette along for a palettized target.
bool kvBitmap_ConvertFormat(kvBitmap* Bitmap, kvPixelFormat Format) {
    if (!Bitmap) return kvBitmap_SetFormat(Bitmap, Format, 0, 0, nullptr);  // refused with its message
    kvBitmap_Palette* palette = kvBitmap_GetPalette(Bitmap);
    const kvBitmap_Info& info = Bitmap->Info;
    if (!info.HasColorKey) return kvBitmap_SetFormat(Bitmap, Format, 0, 0, palette);

    u32 key = 1;
    // An old key pixel has no direct meaning in a non-raw format, so a fixed one is chosen: index
    // 255 for Pal8, 1 for the rest.
    if (!IsRawFormat(Format)) {
        key = Format == kvPixelFormat_Pal8 ? 255 : 1;
    } else if (IsRawFormat(info.Format)) {
        key = kvPixelFormat_ConvertPixel(info.Format, info.ColorKey, Format);
    } else if (IsPalettized(info.Format)) {
        // The old key is a palette index, so its colour is looked up and converted. A colour that
        // converts to 0 gets key 1 instead, and 1 also stays when the palette is absent, not raw
        // or has no such entry.
        u32 entry = 0;
        if (palette && IsRawFormat(palette->Format) &&
            kvBitmap_Palette_GetEntry(palette, static_cast<i32>(info.ColorKey), &entry)) {
            key = kvPixelFormat_ConvertPixel(palette->Format, entry, Format);
            if (key == 0) key = 1;
        }
    }
    return kvBitmap_SetFormat(Bitmap, Format, 1, key, palette);
}

bool kvBitmap_SetColorKey(kvBitmap* Bitmap, std::int32_t HasColorKey, std::uint32_t ColorKey, std::int32_t Smart) {
    if (!kvBitmap_IsOriginal(Bitmap)) {
        KVBITMAP_ERROR("SetColorKey : not an original bitmap");
        return false;
    }
    // The pixels in system memory must be current before the smart test searches them for the key.
    if (Bitmap->THandle && !Update_DriverToSystem(Bitmap)) return false;
    kvBitmap_Info& info = Bitmap->Info;
    if (HasColorKey) {
        const i32 bpp = BytesPerPixelOf(info.Format);
        if (bpp < 4) {
            // The key must be a pixel of the format's size (0 bytes: no key can fit).
            const std::uint64_t half = (std::uint64_t{1} << (8 * bpp)) >> 1;
            // For two bytes half is 32768: key 0xFFFF halves to 32767 and passes, 0x10000 halves
            // to 32768 and is refused. Halving both sides makes the limit 0 for a format without
            // pixels, so even key 0 is refused there. Four-byte formats need no test, as any
            // 32-bit key fits.
            if ((ColorKey >> 1) >= half) {
                KVBITMAP_ERROR("kvBitmap_SetColorKey : invalid ColorKey pixel!");
                return false;
            }
        }
        // Only a warning is logged; the key is still set.
        if (kvPixelFormat_IsValid(info.Format) && kvPixelFormat_HasAlpha(info.Format))
            KVBITMAP_ERROR("kvBitmap_SetColorKey : non-fatal : Alpha and ColorKey together won't work right");
    }

    // Mip 0 holds file bytes here, so the key is switched off whatever was asked, though its value
    // is stored and the call succeeds.
    if (Bitmap->CompressedSize) {
        info.HasColorKey = 0;
        info.ColorKey = ColorKey;
    } else if (HasColorKey && Smart && Bitmap->Mips[0]) {
        // The key has to be stored before the search, because UsesColorKey takes it from the
        // bitmap's info.
        info.HasColorKey = 1;
        info.ColorKey = ColorKey;
        if (!UsesColorKey(Bitmap)) {
            // No pixel of mip 0 has the key, so the bitmap is treated as unkeyed, which spares
            // later work from testing for it.
            info.HasColorKey = 0;
            info.ColorKey = 1;
        }
    } else {
        info.HasColorKey = HasColorKey ? 1 : 0;
        info.ColorKey = ColorKey;
    }

    if (Bitmap->THandle) Update_SystemToDriver(Bitmap);
    return true;
}

bool kvBitmap_SetAlpha(kvBitmap* Bitmap, kvBitmap* AlphaBitmap) {
    kvBitmap* owner = OwnerOf(Bitmap);
    if (!owner || owner->LockCount > 0 || owner->DataOwner) {
        KVBITMAP_ERROR("SetAlpha : not an original bitmap");
        return false;
    }
    // Returning early also keeps the reference count right, since this bitmap already holds its
    // reference.
    if (owner->AlphaBitmap == AlphaBitmap) return true;
    // The system copy is refreshed while the old alpha is still attached, and sent to the driver
    // again once the new one is in place.
    if (owner->THandle) Update_DriverToSystem(owner);
    // The new reference is taken first in case the old alpha bitmap holds the new one.
    if (AlphaBitmap) kvBitmap_CreateRef(AlphaBitmap);
    if (owner->AlphaBitmap) kvBitmap_Destroy(&owner->AlphaBitmap);
    // The reference taken above now belongs to this slot. A null AlphaBitmap just removes the
    // separate alpha.
    owner->AlphaBitmap = AlphaBitmap;
    if (owner->THandle) Update_SystemToDriver(owner);
    return true;
}

// Gives the palette to the system copy and, if that is palettized, to the driver copy. Each either
// shares it by taking a reference or receives a copy of the entries. A lock passes the palette on
// to its owner.
bool kvBitmap_SetPalette(kvBitmap* Bitmap, kvBitmap_Palette* Palette) {
    kvBitmap* bitmap = OwnerOf(Bitmap);
    if (!bitmap || !Palette) return false;
    kvBitmap_Info& info = bitmap->Info;

    if (Palette->Driver || Palette->THandle) {
        // A driver palette cannot be shared with the system copy: its entries are copied.
        if (!info.Palette) {
            // Created with the full 256 entries, in the driver palette's format when that is raw
            // and otherwise in XRGB32.
            info.Palette = kvBitmap_Palette_Create(IsRawFormat(Palette->Format) ? Palette->Format
                                                                                 : kvPixelFormat_XRGB32,
                                                   256);
            if (!info.Palette) return false;
        }
        // A keyed bitmap makes its palette keyed as well, with the bitmap's key as the index. This
        // is set up before the entries are copied in.
        if (info.HasColorKey) {
            if (!info.Palette->HasColorKey) info.Palette->ColorKey = 1;
            info.Palette->HasColorKey = 1;
            info.Palette->KeyIndex = static_cast<i32>(info.ColorKey);
        }
        if (!kvBitmap_Palette_Copy(Palette, info.Palette)) return false;
    } else if (info.Palette != Palette) {
        // The new reference is taken before the old palette is released, so the new one cannot
        // disappear in between.
        kvBitmap_Palette_AddRef(Palette);
        ReleasePalette(info.Palette);
        info.Palette = Palette;
    }

    kvBitmap_Info& driverInfo = bitmap->DriverInfo;
    if (IsPalettized(driverInfo.Format)) {
        const bool otherDriver = Palette->Driver != bitmap->Driver;
        // A driver copy keyed on one index cannot share a palette keyed on another. With a driver
        // key of 255 and a KeyIndex of 0, the entries are copied into the driver's own palette
        // instead.
        const bool keyClash = Palette->HasColorKey && driverInfo.ColorKey != 0 &&
                              driverInfo.ColorKey != static_cast<u32>(Palette->KeyIndex);
        if (otherDriver || keyClash) {
            if (!driverInfo.Palette && !AllocPal(bitmap, Palette->Format, bitmap->Driver)) return false;
            // Tests the slot again because AllocPal is expected to have filled it.
            if (!driverInfo.Palette || !kvBitmap_Palette_Copy(Palette, driverInfo.Palette)) return false;
        } else if (driverInfo.Palette != Palette) {
            kvBitmap_Palette_AddRef(Palette);
            ReleasePalette(driverInfo.Palette);
            driverInfo.Palette = Palette;
        }
    }

    if (bitmap->THandle) {
        const bool systemPal = IsPalettized(info.Format);
        const bool driverPal = IsPalettized(driverInfo.Format);
        // The driver holds finished colours made with the old palette, so they must be made again
        // from the system indices. Clearing the flag first marks the system copy as the current
        // one.
        if (systemPal && !driverPal) {
            bitmap->DriverDataNewer = 0;
            Update_SystemToDriver(bitmap);
        } else if (!systemPal && driverPal) {
            // The other way round, the driver's indices now stand for new colours while the system
            // copy holds the old ones, so the driver copy is marked as newer. When both or neither
            // are palettized, nothing has to be converted.
            bitmap->DriverDataNewer = 1;
        }
    }
    return true;
}
