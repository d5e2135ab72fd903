/*
 * Keeps colour tables whose entries live either in the palette's own heap buffer or in a one-row
 * driver surface, and hides the difference from callers. Bulk work follows one path: lock the
 * palette to get bits, format and count, convert entries, then unlock. Single-entry access reads a
 * heap palette directly and locks a driver one for that access. The colour key is the shared state
 * to watch, since unlocking, entry writes and conversion all take part in keeping its value apart
 * from ordinary colours. A lock does not nest, and a locked palette can be neither destroyed nor
 * given another format.
 */
#include "engine/Bitmap/palette.h"

#include <algorithm>
#include <cstdlib>

#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Bitmap/bitmap_local.h"
#include "engine/Engine/ram.h"

namespace {

// Largest size that also fits a signed 32-bit integer, so the narrowing cast in EntryBytes loses
// nothing.
constexpr std::uint64_t kMaxEntryBytes = 0x7FFFFFFF;

// Palette entries need a colour format whose every routine exists (formats 2 to 19).
bool IsPaletteFormat(kvPixelFormat format) {
    // Stricter than IsConvertible by the red mask test, so a format may be readable as conversion
    // input and still be refused as a palette's own storage format.
    const kvPixelFormat_Operations* ops = kvPixelFormat_GetOperations(format);
    return ops && ops->RMask != 0 && ops->BytesPerPixel > 0 && ops->ComposePixel && ops->DecomposePixel &&
           ops->GetPixel && ops->PutPixel;
}

// Formats the entry conversion can read and write: any with the four routines.
bool IsConvertible(kvPixelFormat format) {
    const kvPixelFormat_Operations* ops = kvPixelFormat_GetOperations(format);
    return ops && ops->BytesPerPixel > 0 && ops->ComposePixel && ops->DecomposePixel && ops->GetPixel &&
           ops->PutPixel;
}

// 64-bit size so that a large entry count cannot wrap the 32-bit allocation size.
bool EntryBytes(kvPixelFormat format, std::int32_t count, std::uint32_t& bytes) {
    // Callers reject counts of zero or less first, because a negative count would turn into a huge
    // unsigned one here. With 4-byte entries, 256 of them give 1024 bytes, while 0x40000000 give
    // 0x100000000, which would wrap to 0 in 32 bits but is refused here.
    const std::uint64_t total =
        static_cast<std::uint64_t>(count) * static_cast<std::uint64_t>(kvPixelFormat_BytesPerPixel(format));
    if (total > kMaxEntryBytes) return false;
    bytes = static_cast<std::uint32_t>(total);
    return true;
}

// The handle alone decides the storage kind; a driver palette leaves Entries null, so this has to
// be tested before Entries is used.
bool IsDriverPalette(const kvBitmap_Palette* palette) { return palette->THandle != nullptr; }

// Accepts null as "no key", which lets Palette_ConvertEntries be called for plain buffers that
// have no palette behind them.
bool IsKeyed(const kvBitmap_Palette* palette) { return palette && palette->HasColorKey != 0; }

// Entries are packed without gaps, so entry 3 of a 4-byte format starts at byte 12. The index is
// not checked here; callers compare it with the access count first.
std::uint8_t* EntryAt(std::uint8_t* bits, kvPixelFormat format, std::int32_t index) {
    return bits + static_cast<std::size_t>(index) * static_cast<std::size_t>(kvPixelFormat_BytesPerPixel(format));
}

// Entries reachable for one single-entry access: a memory palette directly, a driver
// palette through a lock held for that access only.
struct EntryAccess {
    std::uint8_t* Bits = nullptr;
    kvPixelFormat Format = kvPixelFormat_Invalid;
    std::int32_t Count = 0;
    // Tells EndAccess whether BeginAccess took a lock that has to be given back.
    bool Locked = false;
};

// On false nothing stays locked, so callers must not call EndAccess; on true they must call it
// exactly once.
bool BeginAccess(kvBitmap_Palette* palette, EntryAccess& access) {
    // This path ignores LockCount, so single entries of a heap palette stay reachable while a
    // caller holds a lock. A driver palette goes through the lock and fails if one is already
    // held.
    if (!IsDriverPalette(palette)) {
        if (!palette->Entries) return false;
        access.Bits = palette->Entries;
        access.Format = palette->Format;
        access.Count = palette->EntryCount;
        return true;
    }
    if (!kvBitmap_Palette_Lock(palette, &access.Bits, &access.Format, &access.Count)) return false;
    access.Locked = true;
    // The driver reports its own format, so it is checked before any pixel routine runs on it. A
    // heap palette got its format through IsPaletteFormat already.
    if (!access.Bits || !IsConvertible(access.Format)) {
        kvBitmap_Palette_UnLock(palette);
        return false;
    }
    return true;
}

// For a driver palette the unlock also runs the key pass over the whole table, so a single-entry
// write can alter other entries that hold the key value.
bool EndAccess(kvBitmap_Palette* palette, const EntryAccess& access) {
    return !access.Locked || kvBitmap_Palette_UnLock(palette);
}

std::int32_t Clamp255(std::int32_t v) { return std::clamp<std::int32_t>(v, 0, 255); }

}  // namespace

kvBitmap_Palette* kvBitmap_Palette_Create(kvPixelFormat Format, std::int32_t EntryCount) {
    if (!IsPaletteFormat(Format) || EntryCount <= 0) {
        KVBITMAP_ERROR("kvBitmap_Palette_Create : Invalid format for a palette!");
        return nullptr;
    }
    std::uint32_t bytes = 0;
    // Must succeed before anything is allocated, as bytes is set only on success.
    if (!EntryBytes(Format, EntryCount, bytes)) {
        KVBITMAP_ERROR("kvBitmap_Palette_Create : too many entries");
        return nullptr;
    }
    // Clearing the structure leaves the palette unlocked, without a key and without a driver
    // handle, so only the fields that differ are set below.
    auto* palette = static_cast<kvBitmap_Palette*>(Ram_AllocClear(sizeof(kvBitmap_Palette)));
    if (!palette) return nullptr;
    // A new palette is all zero: callers that fill only some entries rely on it.
    palette->Entries = static_cast<std::uint8_t*>(Ram_AllocClear(bytes));
    if (!palette->Entries) {
        std::free(palette);
        return nullptr;
    }
    palette->RefCount = 1;
    palette->Format = Format;
    palette->EntryCount = EntryCount;
    return palette;
}

kvBitmap_Palette* Palette_CreateFromDriver(DRV_Driver* Driver, kvPixelFormat Format, std::int32_t EntryCount) {
    if (!IsPaletteFormat(Format) || EntryCount <= 0) {
        KVBITMAP_ERROR("kvBitmap_Palette_Create : Invalid format for a palette!");
        return nullptr;
    }
    const std::int32_t wantAlpha = kvPixelFormat_HasAlpha(Format) != 0 ? 1 : 0;
    // The table is a surface EntryCount wide and 1 high. A missing driver gives a null handle and
    // so shares the error path of a failed creation.
    DRV_THandle* handle =
        Driver ? Bitmap_CreateTHandle(Driver, EntryCount, 1, 1, Format, kvPixelFormat_Invalid, 0, wantAlpha, 0, 8)
               : nullptr;
    if (!handle) {
        KVBITMAP_ERROR("Palette_CreateFromDriver : CreateTHandle");
        return nullptr;
    }
    DRV_THandleInfo info{};
    if (!DRV_THandle_GetInfo(Driver, handle, 0, &info)) {
        // From here on the handle belongs to this function, so each failure has to destroy it
        // before returning.
        DRV_THandle_Destroy(Driver, handle);
        return nullptr;
    }
    auto* palette = static_cast<kvBitmap_Palette*>(Ram_AllocClear(sizeof(kvBitmap_Palette)));
    if (!palette) {
        DRV_THandle_Destroy(Driver, handle);
        return nullptr;
    }
    palette->RefCount = 1;
    // Takes the format the handle reports rather than the one requested, because later pixel
    // access must match the real layout.
    palette->Format = info.PixelFormat.PixelFormat;
    palette->EntryCount = EntryCount;
    palette->HasColorKey = (info.Flags & 1u) ? 1 : 0;
    palette->ColorKey = info.ColorKey;
    // No entry is reserved for the key yet, even if the surface has one. While the index is
    // negative, the key pass in kvBitmap_Palette_UnLock is skipped.
    palette->KeyIndex = -1;
    palette->Driver = Driver;
    palette->THandle = handle;
    return palette;
}

// Drops one reference and clears the caller's pointer even when other owners remain. With RefCount
// 2, the first call leaves 1 and keeps the memory; the second frees it.
bool kvBitmap_Palette_Destroy(kvBitmap_Palette** Palette) {
    if (!Palette || !*Palette) return false;
    kvBitmap_Palette* palette = *Palette;
    // Tested before the count is lowered, so a refused call changes nothing and the caller still
    // holds its reference and pointer.
    if (palette->LockCount != 0) return false;
    if (--palette->RefCount <= 0) {
        // Entries is null for a driver palette, where free does nothing; the handle is released
        // through the driver that made it, before the structure holding both pointers goes.
        std::free(palette->Entries);
        if (palette->THandle) DRV_THandle_Destroy(palette->Driver, palette->THandle);
        std::free(palette);
    }
    *Palette = nullptr;
    return true;
}

// Gives direct access to the entries until kvBitmap_Palette_UnLock. Format and EntryCount may be
// null; for a driver palette they carry the surface's current format and width, which can differ
// from the stored fields, so callers should walk the bits with the returned values.
bool kvBitmap_Palette_Lock(kvBitmap_Palette* Palette, std::uint8_t** Bits, kvPixelFormat* Format,
                           std::int32_t* EntryCount) {
    if (!Palette || !Bits || Palette->LockCount != 0) return false;
    kvPixelFormat format = Palette->Format;
    std::int32_t count = Palette->EntryCount;
    std::uint8_t* bits = Palette->Entries;
    if (IsDriverPalette(Palette)) {
        DRV_THandleInfo info{};
        if (!DRV_THandle_GetInfo(Palette->Driver, Palette->THandle, 0, &info) || info.Height != 1) return false;
        void* locked = nullptr;
        if (!DRV_THandle_Lock(Palette->Driver, Palette->THandle, 0, &locked) || !locked) return false;
        // Remembered because the unlock needs the address again for its key pass.
        Palette->LockedBits = static_cast<std::uint8_t*>(locked);
        bits = Palette->LockedBits;
        format = info.PixelFormat.PixelFormat;
        count = info.Width;
    }
    if (!bits) return false;
    // Set only after each step has succeeded, so a failed call leaves the palette unlocked.
    Palette->LockCount = 1;
    *Bits = bits;
    if (Format) *Format = format;
    if (EntryCount) *EntryCount = count;
    return true;
}

bool kvBitmap_Palette_UnLock(kvBitmap_Palette* Palette) {
    if (!Palette || Palette->LockCount <= 0) return false;
    // Cleared before the driver is asked to unlock, so the palette counts as unlocked even if the
    // driver call fails and false is returned.
    Palette->LockCount = 0;

    std::uint8_t* bits = Palette->Entries;
    kvPixelFormat format = Palette->Format;
    std::int32_t count = Palette->EntryCount;
    if (IsDriverPalette(Palette)) {
        bits = Palette->LockedBits;
        DRV_THandleInfo info{};
        if (DRV_THandle_GetInfo(Palette->Driver, Palette->THandle, 0, &info)) {
            format = info.PixelFormat.PixelFormat;
            // The smaller of the two counts keeps the key pass inside the mapped row.
            count = std::min(count, info.Width);
        } else {
            bits = nullptr;  // unknown layout: leave the bytes alone
        }
    }
    // Only the key entry may hold the key, so a lookup by value finds the transparent index.
    if (bits && IsKeyed(Palette) && IsConvertible(format) && Palette->KeyIndex >= 0 &&
        Palette->KeyIndex < count) {
        // Example with key 0x1234 at index 5: entry 5 is set to 0x1234 whatever the caller wrote,
        // and another entry holding 0x1234 becomes 0x1235, a change of the lowest bit.
        const std::uint32_t key = Palette->ColorKey;
        std::uint8_t* cursor = bits;
        for (std::int32_t i = 0; i < count; ++i) {
            // Reading moves the cursor to the next entry, so the start of this one is kept for
            // writing back.
            std::uint8_t* at = cursor;
            const std::uint32_t pixel = kvPixelFormat_GetPixel(format, cursor);
            if (i == Palette->KeyIndex) {
                kvPixelFormat_PutPixel(format, at, key);
            } else if (pixel == key) {
                kvPixelFormat_PutPixel(format, at, key ^ 1u);
            }
        }
    }

    if (IsDriverPalette(Palette)) {
        // The key pass must be finished by now, since the mapped address is no longer valid once
        // the driver unlocks.
        Palette->LockedBits = nullptr;
        if (!DRV_THandle_UnLock(Palette->Driver, Palette->THandle, 0)) return false;
    }
    return true;
}

bool kvBitmap_Palette_GetEntry(kvBitmap_Palette* Palette, std::int32_t Index, std::uint32_t* Pixel) {
    if (!Palette || !Pixel || Index < 0) return false;
    EntryAccess access;
    if (!BeginAccess(Palette, access)) return false;
    bool ok = false;
    if (Index < access.Count) {
        std::uint8_t* cursor = EntryAt(access.Bits, access.Format, Index);
        *Pixel = kvPixelFormat_GetPixel(access.Format, cursor);
        ok = true;
    }
    // EndAccess comes first in the expression so that an index out of range still releases the
    // lock.
    return EndAccess(Palette, access) && ok;
}

bool kvBitmap_Palette_SetEntry(kvBitmap_Palette* Palette, std::int32_t Index, std::uint32_t Pixel) {
    if (!Palette || Index < 0) return false;
    EntryAccess access;
    if (!BeginAccess(Palette, access)) return false;
    bool ok = false;
    // Checked against the count of the accessed table, not the stored EntryCount, because a driver
    // surface may report another width.
    if (Index < access.Count) {
        // The key entry is owned by the key; writes to it are dropped quietly.
        if (!(IsKeyed(Palette) && Index == Palette->KeyIndex)) {
            std::uint8_t* cursor = EntryAt(access.Bits, access.Format, Index);
            kvPixelFormat_PutPixel(access.Format, cursor, Pixel);
        }
        // A dropped write to the key entry also reports success; only an index out of range or a
        // failed access gives false.
        ok = true;
    }
    return EndAccess(Palette, access) && ok;
}

bool kvBitmap_Palette_SetEntryColor(kvBitmap_Palette* Palette, std::int32_t Index, std::int32_t R, std::int32_t G,
                                    std::int32_t B, std::int32_t A) {
    if (!Palette || !IsConvertible(Palette->Format)) return false;
    // Out-of-range channels are clamped before composing, so 300 becomes 255 and -5 becomes 0.
    R = Clamp255(R);
    G = Clamp255(G);
    B = Clamp255(B);
    A = Clamp255(A);
    const bool keyed = IsKeyed(Palette);
    // The limit is 80: in a keyed palette without alpha, A = 79 selects the key value while A = 80
    // is composed as a colour.
    if (A < 80 && kvPixelFormat_HasAlpha(Palette->Format) == 0) {
        // Without an alpha channel a mostly transparent colour can only be the key.
        const std::uint32_t pixel = keyed ? Palette->ColorKey : kvPixelFormat_ComposePixel(Palette->Format, R, G, B, A);
        return kvBitmap_Palette_SetEntry(Palette, Index, pixel);
    }
    std::uint32_t pixel = kvPixelFormat_ComposePixel(Palette->Format, R, G, B, A);
    if (keyed) {
        // An opaque colour for the key entry is reported as a failure here, whereas SetEntry would
        // drop it and return true.
        if (Index == Palette->KeyIndex) return false;
        // A colour that happens to compose to the key value is moved by its lowest bit, otherwise
        // it would read as transparent.
        if (pixel == Palette->ColorKey) pixel ^= 1u;
    }
    return kvBitmap_Palette_SetEntry(Palette, Index, pixel);
}

bool kvBitmap_Palette_GetData(kvBitmap_Palette* Palette, void* Buffer, kvPixelFormat BufferFormat,
                              std::int32_t Count) {
    if (!Palette || (!Buffer && Count > 0)) return false;
    std::uint8_t* bits = nullptr;
    kvPixelFormat format = kvPixelFormat_Invalid;
    std::int32_t entries = 0;
    if (!kvBitmap_Palette_Lock(Palette, &bits, &format, &entries)) return false;
    // A larger request is cut to the table size and still succeeds: asking for 300 of 256 entries
    // fills 256 and leaves the rest of the buffer untouched.
    const std::int32_t n = std::min(Count, entries);
    // Passing the palette as source lets its key entry turn into alpha 0 when the buffer format
    // has alpha and the palette's has not.
    const bool ok = Palette_ConvertEntries(format, bits, Palette, BufferFormat, Buffer, nullptr, n);
    kvBitmap_Palette_UnLock(Palette);
    return ok;
}

bool kvBitmap_Palette_SetData(kvBitmap_Palette* Palette, const void* Buffer, kvPixelFormat BufferFormat,
                              std::int32_t Count) {
    if (!Palette || (!Buffer && Count > 0)) return false;
    std::uint8_t* bits = nullptr;
    kvPixelFormat format = kvPixelFormat_Invalid;
    std::int32_t entries = 0;
    if (!kvBitmap_Palette_Lock(Palette, &bits, &format, &entries)) return false;
    const std::int32_t n = std::min(Count, entries);
    // The buffer has no key of its own, so only the destination's key is honoured: its key entry
    // keeps the key, and colours equal to the key are shifted.
    const bool ok = Palette_ConvertEntries(BufferFormat, Buffer, nullptr, format, bits, Palette, n);
    // The unlock result counts here, unlike in GetData, because the written entries have to reach
    // the driver surface.
    const bool unlocked = kvBitmap_Palette_UnLock(Palette);
    return ok && unlocked;
}

bool kvBitmap_Palette_Copy(kvBitmap_Palette* Src, kvBitmap_Palette* Dst) {
    if (!Src || !Dst) return false;
    // Needed because a second lock on the same palette would be refused and the copy would fail.
    if (Src == Dst) return true;
    std::uint8_t* srcBits = nullptr;
    std::uint8_t* dstBits = nullptr;
    kvPixelFormat srcFormat = kvPixelFormat_Invalid, dstFormat = kvPixelFormat_Invalid;
    std::int32_t srcCount = 0, dstCount = 0;
    if (!kvBitmap_Palette_Lock(Src, &srcBits, &srcFormat, &srcCount)) return false;
    if (!kvBitmap_Palette_Lock(Dst, &dstBits, &dstFormat, &dstCount)) {
        kvBitmap_Palette_UnLock(Src);
        return false;
    }
    // A smaller destination is refused without converting anything; a larger one keeps its entries
    // beyond srcCount.
    bool ok = dstCount >= srcCount &&
              Palette_ConvertEntries(srcFormat, srcBits, Src, dstFormat, dstBits, Dst, srcCount);
    // Both unlocks run before the results are combined, so a failure of one cannot leave the other
    // palette locked.
    const bool srcUnlocked = kvBitmap_Palette_UnLock(Src);
    const bool dstUnlocked = kvBitmap_Palette_UnLock(Dst);
    return ok && srcUnlocked && dstUnlocked;
}

bool kvBitmap_Palette_SetFormat(kvBitmap_Palette* Palette, kvPixelFormat Format) {
    if (!Palette || IsDriverPalette(Palette) || !Palette->Entries) return false;
    if (Format == Palette->Format) return true;
    // Swapping the buffer under a caller's lock would leave it writing freed memory.
    if (Palette->LockCount != 0 || !IsPaletteFormat(Format)) return false;
    std::uint32_t bytes = 0;
    if (!EntryBytes(Format, Palette->EntryCount, bytes)) {
        KVBITMAP_ERROR("kvBitmap_Palette_SetFormat : too many entries");
        return false;
    }
    // The buffer is not cleared, which is fine because a successful conversion writes EntryCount
    // entries and a failed one discards it.
    auto* entries = static_cast<std::uint8_t*>(Ram_Alloc(bytes));
    if (!entries) return false;
    // Both palettes are passed as null, so entries are converted as plain colours without any key
    // handling.
    if (!Palette_ConvertEntries(Palette->Format, Palette->Entries, nullptr, Format, entries, nullptr,
                                Palette->EntryCount)) {
        std::free(entries);
        return false;
    }
    // The old table is released only after the conversion succeeded, so a failure leaves the
    // palette as it was.
    std::free(Palette->Entries);
    Palette->Entries = entries;
    Palette->Format = Format;
    return true;
}

// Describes the palette as a bitmap one row high, using the stored fields without a lock. Stride
// is given in entries, not bytes.
bool kvBitmap_Palette_GetInfo(kvBitmap_Palette* Palette, kvBitmap_Info* Info) {
    if (!Palette || !Info) return false;
    *Info = kvBitmap_Info{};
    Info->Width = Palette->EntryCount;
    Info->Stride = Palette->EntryCount;
    Info->Height = 1;
    Info->Format = Palette->Format;
    Info->FirstMip = 0;
    Info->LastMip = 0;
    Info->HasColorKey = Palette->HasColorKey;
    Info->ColorKey = Palette->ColorKey;
    Info->Palette = nullptr;
    return true;
}

// Converts entries in order from one packed table to another, translating transparency between key
// and alpha. Either palette may be null, meaning that side has no key. Both buffers must hold
// Count entries, which cannot be checked here.
bool Palette_ConvertEntries(kvPixelFormat SrcFormat, const void* SrcBytes, kvBitmap_Palette* SrcPalette,
                            kvPixelFormat DstFormat, void* DstBytes, kvBitmap_Palette* DstPalette,
                            std::int32_t Count) {
    // An empty or negative count succeeds before the pointers are looked at, so null buffers are
    // allowed then.
    if (Count <= 0) return true;
    // A format without pixel routines (palettized, wavelet, out of range) cannot be converted.
    if (!SrcBytes || !DstBytes || !IsConvertible(SrcFormat) || !IsConvertible(DstFormat)) return false;

    const bool srcKeyed = IsKeyed(SrcPalette);
    // An index of -1 never equals the loop counter, so an unkeyed side or one without a key entry
    // matches no position.
    const std::int32_t srcKeyIndex = srcKeyed ? SrcPalette->KeyIndex : -1;
    const std::uint32_t srcKey = srcKeyed ? SrcPalette->ColorKey : 0;
    const bool dstKeyed = IsKeyed(DstPalette);
    const std::int32_t dstKeyIndex = dstKeyed ? DstPalette->KeyIndex : -1;
    const std::uint32_t dstKey = dstKeyed ? DstPalette->ColorKey : 0;
    const bool srcAlpha = kvPixelFormat_HasAlpha(SrcFormat) != 0;
    const bool dstAlpha = kvPixelFormat_HasAlpha(DstFormat) != 0;

    // The pixel readers take a mutable cursor; the source bytes are only read.
    std::uint8_t* in = static_cast<std::uint8_t*>(const_cast<void*>(SrcBytes));
    std::uint8_t* out = static_cast<std::uint8_t*>(DstBytes);
    for (std::int32_t i = 0; i < Count; ++i) {
        const std::uint32_t p = kvPixelFormat_GetPixel(SrcFormat, in);
        std::int32_t r = 0, g = 0, b = 0, a = 0;
        kvPixelFormat_DecomposePixel(SrcFormat, p, r, g, b, a);
        // A source entry is transparent by position or by value, so a duplicate of the key
        // elsewhere in the table counts too.
        const bool sourceKeyed = srcKeyed && (i == srcKeyIndex || p == srcKey);
        const bool atDstKey = dstKeyed && i == dstKeyIndex;
        std::uint32_t v = 0;
        if (srcAlpha && !dstAlpha) {
            // Alpha is lost in this direction, so transparency has to move into the key: with a
            // keyed destination, alpha 127 becomes the key and 128 stays a colour.
            if (sourceKeyed) a = 0;
            v = kvPixelFormat_ComposePixel(DstFormat, r, g, b, a);
            if (dstKeyed) {
                if (atDstKey || a < 128) {
                    v = dstKey;
                } else if (v == dstKey) {
                    v ^= 1u;
                }
            }
        } else if (!srcAlpha && dstAlpha) {
            // The reverse direction: the source key becomes alpha 0, and the alpha channel carries
            // the transparency. Only the destination's own key entry receives the key value.
            if (sourceKeyed) a = 0;
            v = kvPixelFormat_ComposePixel(DstFormat, r, g, b, a);
            if (dstKeyed) {
                if (atDstKey) {
                    v = dstKey;
                } else if (v == dstKey) {
                    v ^= 1u;
                }
            }
        } else if (sourceKeyed || atDstKey) {
            // Neither or both formats have alpha, so key maps straight to key. Without a
            // destination key dstKey is 0, so a keyed source entry is then written as pixel 0.
            v = dstKey;
        } else {
            v = kvPixelFormat_ComposePixel(DstFormat, r, g, b, a);
            // An ordinary colour must not turn transparent by matching the destination key, so its
            // lowest bit is flipped.
            if (dstKeyed && v == dstKey) v ^= 1u;
        }
        // Writing advances the output cursor as reading advanced the input one, so each pass must
        // do exactly one read and one write to keep the tables in step.
        kvPixelFormat_PutPixel(DstFormat, out, v);
    }
    return true;
}
