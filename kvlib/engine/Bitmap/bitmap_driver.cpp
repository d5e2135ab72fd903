/*
 * Keeps a bitmap's system pixels and its copy in a driver texture in step. Attaching chooses a
 * driver format, creates the handle, reads the real layout back into DriverInfo and uploads the
 * contents; detaching first fetches newer driver pixels if asked, then clears the binding.
 * DriverDataNewer decides whether a copy back does any work, and LockedDriverMip must be zero
 * again before the owner can hand out another driver lock. A change of mip count or preferred
 * format on an attached bitmap detaches and attaches again, reusing the stored DriverFlags. Gamma
 * is applied to the driver copy only, so it is taken out before pixels travel back.
 */
#include "engine/Bitmap/bitmap_driver.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/Bitmap/bitmap_blitdata.h"
#include "engine/Bitmap/bitmap_gamma.h"
#include "engine/Bitmap/bitmap_local.h"
#include "engine/Bitmap/palette.h"
#include "engine/Engine/ram.h"

// A macro rather than a function, because __LINE__ has to expand at the place that reports the
// error.
#define DRIVER_ERROR(message) kvBitmap_LogError("kvlib/engine/Bitmap/bitmap_driver", __LINE__, message)

namespace {

constexpr std::int32_t MaxDriverMips = 4;
constexpr std::int32_t MaxListedFormats = 100;

// The predicates below test validity first, so an invalid format answers false, or 0 bytes,
// instead of reaching the format tables.
bool Valid(kvPixelFormat format) { return kvPixelFormat_IsValid(format); }
bool GoodAlpha(kvPixelFormat format) { return Valid(format) && kvPixelFormat_HasGoodAlpha(format); }
bool Raw(kvPixelFormat format) { return Valid(format) && kvPixelFormat_IsRaw(format); }
bool Palettized(kvPixelFormat format) { return Valid(format) && kvPixelFormat_HasPalette(format); }
std::int32_t Bpp(kvPixelFormat format) { return Valid(format) ? kvPixelFormat_BytesPerPixel(format) : 0; }
std::int32_t Bits(std::uint32_t value) { return std::popcount(value); }

// Turns a lock into the bitmap it was taken from; a bitmap that is no lock, or null, comes back
// unchanged.
kvBitmap* OwnerOf(kvBitmap* bitmap) { return bitmap && bitmap->LockOwner ? bitmap->LockOwner : bitmap; }

// True only for a bitmap that is neither a lock nor a borrower of another's data and has no locks
// outstanding. Attach and detach insist on this, because a live lock would keep using a handle
// they destroy.
bool IsIsolated(const kvBitmap* bitmap) {
    return bitmap && !bitmap->LockOwner && !bitmap->DataOwner && bitmap->LockCount == 0;
}

// Drivers may leave entries of their function table empty. These wrappers report a missing entry
// like a failed call, so callers have one case to handle.
bool SetPaletteWord(DRV_Driver* driver, DRV_THandle* handle, DRV_THandle* palette) {
    return driver && driver->THandle_SetPalette && driver->THandle_SetPalette(handle, palette) != 0;
}

bool SetAlphaWord(DRV_Driver* driver, DRV_THandle* handle, DRV_THandle* alpha) {
    return driver && driver->THandle_SetAlpha && driver->THandle_SetAlpha(handle, alpha) != 0;
}

DRV_THandle* GetAlphaWord(DRV_Driver* driver, DRV_THandle* handle) {
    return driver && driver->THandle_GetAlpha ? driver->THandle_GetAlpha(handle) : nullptr;
}

bool LoadFromMemoryWord(DRV_Driver* driver, DRV_THandle* handle, const void* bytes, std::uint32_t count) {
    return driver && driver->THandle_LoadFromMemory &&
           driver->THandle_LoadFromMemory(handle, bytes, static_cast<std::int32_t>(count)) != 0;
}

// A channel mask moved so that its top bit sits on bit 7, as the format's shift says.
std::uint32_t NormalizedMask(std::uint32_t mask, std::int32_t shift) {
    // Shifting a 32-bit value by 32 or more is undefined in C++, so such shifts yield an empty
    // mask. In range, a mask of 0xF800 with shift 8 becomes 0xF8.
    if (shift >= 32 || shift <= -32) return 0;
    return shift >= 0 ? mask >> shift : mask << -shift;
}

// Counts the mask bits on which two formats agree, 8 per channel, with alpha weighted four times:
// a perfect match gives 24 + 32 = 56. A 5-bit red (0xF8) against an 8-bit red (0xFF) differs in 3
// bits and adds 5. Both formats must be valid, since the operations are read unchecked; the caller
// ensures it by testing Raw on both.
std::int32_t ChannelCloseness(kvPixelFormat format, kvPixelFormat seek) {
    const kvPixelFormat_Operations* f = kvPixelFormat_GetOperations(format);
    const kvPixelFormat_Operations* s = kvPixelFormat_GetOperations(seek);
    auto diff = [](std::uint32_t a, std::int32_t as, std::uint32_t b, std::int32_t bs) {
        return Bits(NormalizedMask(a, as) ^ NormalizedMask(b, bs));
    };
    return (8 - diff(f->RMask, f->RShift, s->RMask, s->RShift)) + (8 - diff(f->GMask, f->GShift, s->GMask, s->GShift)) +
           (8 - diff(f->BMask, f->BShift, s->BMask, s->BShift)) +
           4 * (8 - diff(f->AMask, f->AShift, s->AMask, s->AShift));
}

// Mip count of a driver copy: what the bitmap asks for, within what its width allows.
std::int32_t DriverMips(const kvBitmap* bitmap) {
    // The larger of the requested count and the levels the system copy has, held to 1..4. Only the
    // width limits it further: a bitmap 16 wide that asks for 4 gets 3, one 6 wide gets 2.
    std::int32_t count = std::clamp(std::max(bitmap->DriverMipCount, bitmap->Info.LastMip + 1), 1, MaxDriverMips);
    const std::int32_t width = bitmap->Info.Width;
    if (width < 4) return 1;
    if (width < 8) return std::min(count, 2);
    if (width < 32) return std::min(count, 3);
    return count;
}

// For a palettized bitmap the alpha lives in the palette entries, so the palette's format is asked
// as well as the pixel format.
bool WantsAlpha(const kvBitmap* bitmap) {
    const kvBitmap_Info& info = bitmap->Info;
    if (bitmap->AlphaBitmap || GoodAlpha(info.Format) || GoodAlpha(bitmap->PreferredFormat)) return true;
    return Palettized(info.Format) && info.Palette && GoodAlpha(info.Palette->Format);
}

// Drops everything of the driver binding without copying back.
void ForgetDriver(kvBitmap* bitmap) {
    // Used when attaching fails halfway. The palette reference has to go before DriverInfo is
    // reset, or its pointer would be lost. DriverFlags stay.
    if (bitmap->THandle) DRV_THandle_Destroy(bitmap->Driver, bitmap->THandle);
    if (bitmap->DriverInfo.Palette) kvBitmap_Palette_Destroy(&bitmap->DriverInfo.Palette);
    bitmap->DriverInfo = kvBitmap_Info{};
    bitmap->Driver = nullptr;
    bitmap->THandle = nullptr;
    bitmap->LockedDriverMip = 0;
    bitmap->DriverBitsLocked = 0;
    bitmap->DriverDataNewer = 0;
}

// The driver copy's contents from the system copy: a compressed file image or converted mips.
bool UploadContents(kvBitmap* bitmap) {
    // DriverFlags were refreshed from the handle by MakeDriverLockInfo, so this test follows the
    // format the driver really uses.
    if (!(bitmap->DriverFlags & DRV_PF_COMPRESSED)) return Update_SystemToDriver(bitmap);
    if (!kvBitmap_IsOriginal(bitmap)) {
        DRIVER_ERROR("Update_SystemToDriver : not an original bitmap");
        return false;
    }
    if (!bitmap->THandle) {
        DRIVER_ERROR("Update_SystemToDriver : no driver data");
        return false;
    }
    // For a compressed bitmap Mips[0] holds the file image as one block of CompressedSize bytes,
    // not rows of pixels, so the driver parses it and no blit is involved.
    if (!LoadFromMemoryWord(bitmap->Driver, bitmap->THandle, bitmap->Mips[0], bitmap->CompressedSize)) {
        DRIVER_ERROR("Update_SystemToDriver_Compressed");
        return false;
    }
    return true;
}

// Enumeration callback; user points to the array and its running count. Formats beyond the
// hundredth are dropped, which keeps the fixed array from overflowing.
std::int32_t CollectFormat(DRV_PixelFormat* format, void* user) {
    auto* list = static_cast<std::pair<DRV_PixelFormat*, std::int32_t>*>(user);
    if (format && list->second < MaxListedFormats) list->first[list->second++] = *format;
    return 1;
}

// A system buffer for mip m, when the system copy has none yet.
bool EnsureSystemBuffer(kvBitmap* bitmap, std::int32_t mip) {
    // An existing buffer is kept as it is. A new one is cleared and sized from the system layout
    // in Info, not from the driver's layout.
    if (bitmap->Mips[mip]) return true;
    std::uint32_t bytes = 0;
    if (!kvBitmap_MipBytes(bitmap->Info, mip, bytes)) return false;
    bitmap->Mips[mip] = static_cast<std::uint8_t*>(Ram_AllocClear(bytes));
    return bitmap->Mips[mip] != nullptr;
}

}  // namespace

bool DRV_THandle_GetInfo(DRV_Driver* Driver, DRV_THandle* Handle, std::int32_t Mip, DRV_THandleInfo* Info) {
    return Driver && Driver->THandle_GetInfo && Driver->THandle_GetInfo(Handle, Mip, Info) != 0;
}

bool DRV_THandle_Lock(DRV_Driver* Driver, DRV_THandle* Handle, std::int32_t Mip, void** Bits) {
    return Driver && Driver->THandle_Lock && Driver->THandle_Lock(Handle, Mip, Bits) != 0;
}

bool DRV_THandle_UnLock(DRV_Driver* Driver, DRV_THandle* Handle, std::int32_t Mip) {
    return Driver && Driver->THandle_UnLock && Driver->THandle_UnLock(Handle, Mip) != 0;
}

bool DRV_THandle_Destroy(DRV_Driver* Driver, DRV_THandle* Handle) {
    return Driver && Driver->THandle_Destroy && Driver->THandle_Destroy(Handle) != 0;
}

// Binds an isolated bitmap to a driver, replacing any earlier binding. A null Driver only
// detaches. On failure after the handle is created, ForgetDriver destroys it, so the bitmap is
// left unattached rather than half bound.
bool kvBitmap_AttachToDriver(kvBitmap* Bitmap, DRV_Driver* Driver, std::uint32_t Flags) {
    if (!IsIsolated(Bitmap)) {
        DRIVER_ERROR("AttachToDriver : not an isolated bitmap");
        return false;
    }
    // Attaching again to the same driver succeeds at once: nothing is uploaded and new Flags are
    // ignored.
    if (Bitmap->Driver && Bitmap->Driver == Driver) return true;
    if (!kvBitmap_DetachDriver(Bitmap, true)) {
        DRIVER_ERROR("AttachToDriver : detach failed");
        return false;
    }
    // Zero means "as before": the flags survive a detach, and kvBitmap_SetMipCount and
    // kvBitmap_SetPrefferedFormat rely on that when they attach again. With none stored the use is
    // 3D.
    if (Flags == 0) Flags = Bitmap->DriverFlags ? Bitmap->DriverFlags : DRV_PF_3D;
    if (!Driver) return true;

    const std::int32_t mips = DriverMips(Bitmap);
    const kvBitmap_Info& info = Bitmap->Info;
    DRV_THandle* handle =
        Bitmap_CreateTHandle(Driver, info.Width, info.Height, mips, Bitmap->PreferredFormat, info.Format,
                             info.HasColorKey, WantsAlpha(Bitmap) ? 1 : 0, Bitmap->AlphaBitmap ? 1 : 0, Flags);
    if (!handle) return false;

    // Driver and THandle must be set before MakeDriverLockInfo, which refuses a bitmap without
    // them. It also checks the mip against DriverInfo, so the reset range has to admit mip 0.
    Bitmap->Driver = Driver;
    Bitmap->DriverFlags = Flags;
    Bitmap->THandle = handle;
    Bitmap->DriverInfo = kvBitmap_Info{};
    if (!MakeDriverLockInfo(Bitmap, 0, &Bitmap->DriverInfo)) {
        DRIVER_ERROR("AttachToDriver : updateinfo");
        ForgetDriver(Bitmap);
        return false;
    }
    // MakeDriverLockInfo described the single level 0; the range is now widened to all requested
    // levels.
    Bitmap->DriverInfo.FirstMip = 0;
    Bitmap->DriverInfo.LastMip = mips - 1;
    // 2D surfaces and lightmap cells have one level whatever was asked: the driver range
    // ends at the last level the handle reports, so no later step works on levels it lacks.
    for (std::int32_t mip = 1; mip < mips; ++mip) {
        DRV_THandleInfo level{};
        if (!DRV_THandle_GetInfo(Driver, handle, mip, &level)) {
            // With 4 levels requested and no answer for level 2, LastMip becomes 1 and levels 0
            // and 1 remain.
            Bitmap->DriverInfo.LastMip = mip - 1;
            break;
        }
    }

    // The chosen format is compressed exactly when the request was.
    if (!UploadContents(Bitmap)) {
        DRIVER_ERROR("AttachToDriver : Update_SystemToDriver");
        ForgetDriver(Bitmap);
        return false;
    }
    return true;
}

// Ends the driver binding, saving newer driver pixels first when KeepData is set. Once past the
// isolation check the binding is cleared whatever happens; a false result then means that some
// step failed, not that the bitmap is still attached.
bool kvBitmap_DetachDriver(kvBitmap* Bitmap, bool KeepData) {
    if (!IsIsolated(Bitmap)) {
        DRIVER_ERROR("DetachDriver : not an isolated bitmap!");
        return false;
    }
    // Other holders still read the pixels after the driver copy is gone.
    if (Bitmap->RefCount >= 2) KeepData = true;
    bool result = true;
    if (Bitmap->Driver && Bitmap->THandle) {
        // This must come before the handle is destroyed, since the pixels are read through it.
        if (KeepData && !Update_DriverToSystem(Bitmap)) {
            DRIVER_ERROR("DetachDriver : Update_DriverToSystem");
            result = false;
        }
        DRV_THandle_Destroy(Bitmap->Driver, Bitmap->THandle);
        Bitmap->THandle = nullptr;
    }

    kvBitmap_Info& info = Bitmap->Info;
    if (Bitmap->DriverInfo.Palette) {
        kvBitmap_Palette* driverPalette = Bitmap->DriverInfo.Palette;
        // Without a palette of its own the system copy would hold indices with no colours once the
        // driver palette is released, so it receives a 256-entry copy, in XRGB32 if the driver's
        // palette format is not raw.
        if (!info.Palette) {
            kvBitmap_Palette* copy =
                kvBitmap_Palette_Create(Raw(driverPalette->Format) ? driverPalette->Format : kvPixelFormat_XRGB32, 256);
            if (copy && kvBitmap_Palette_Copy(driverPalette, copy))
                info.Palette = copy;
            else if (copy)
                kvBitmap_Palette_Destroy(&copy);
        }
        kvBitmap_Palette_Destroy(&Bitmap->DriverInfo.Palette);
    }

    kvBitmap* alpha = Bitmap->AlphaBitmap;
    // The separate alpha bitmap has its own handle on the driver and is released with the colour
    // bitmap. It must be isolated too, or the whole call reports failure.
    if (alpha && alpha->Driver && !kvBitmap_DetachDriver(alpha, KeepData)) {
        DRIVER_ERROR("DetachDriver : detach alpha");
        result = false;
    }

    // DriverFlags are left out of this reset on purpose of reuse: a later attach with zero flags
    // reads them.
    Bitmap->DriverInfo = kvBitmap_Info{};
    Bitmap->Driver = nullptr;
    Bitmap->THandle = nullptr;
    Bitmap->LockedDriverMip = 0;
    Bitmap->DriverBitsLocked = 0;
    Bitmap->DriverDataNewer = 0;
    return result;
}

DRV_THandle* kvBitmap_GetTHandle(kvBitmap* Bitmap) { return Bitmap ? Bitmap->THandle : nullptr; }

// Lists the driver's formats, lets kvBitmap_ChooseDriverFormat pick one and creates the handle
// with it. Returns null if any of the three steps fails.
DRV_THandle* Bitmap_CreateTHandle(DRV_Driver* Driver, std::int32_t Width, std::int32_t Height,
                                  std::int32_t MipCount, kvPixelFormat PreferredFormat, kvPixelFormat Format,
                                  std::int32_t HasColorKey, std::int32_t WantAlpha, std::int32_t HasAlphaBitmap,
                                  std::uint32_t Flags) {
    DRV_PixelFormat formats[MaxListedFormats] = {};
    std::pair<DRV_PixelFormat*, std::int32_t> list{formats, 0};
    if (Driver && Driver->EnumPixelFormats) Driver->EnumPixelFormats(CollectFormat, &list);
    // A null driver, or one that cannot enumerate, also ends here, which is why Driver is used
    // unchecked further down.
    if (list.second == 0) {
        DRIVER_ERROR("Bitmap_CreateTHandle : no formats found!");
        return nullptr;
    }
    // Each format stands in for the other when missing: no preference means seeking the bitmap's
    // own format, and an invalid own format is replaced by the preferred one.
    const kvPixelFormat seek = PreferredFormat ? PreferredFormat : Format;
    if (Format == kvPixelFormat_Invalid) Format = PreferredFormat;

    DRV_PixelFormat chosen{};
    if (!kvBitmap_ChooseDriverFormat(seek, Format, HasColorKey, WantAlpha, HasAlphaBitmap, Flags, formats,
                                     list.second, &chosen))
        return nullptr;
    // The choice would go to the debug trace, which writes nothing in this client.

    DRV_THandle* handle = Driver->THandle_Create ? Driver->THandle_Create(Width, Height, MipCount, &chosen) : nullptr;
    if (!handle) DRIVER_ERROR("Bitmap_CreateTHandle : Driver->THandle_Create failed");
    return handle;
}

// Scores each driver format and takes the highest. The weights rank the criteria: a separate alpha
// surface, then usable alpha, then exact usage, then colour key agreement, then format identity,
// then channel closeness. For a plain opaque request, an alpha-free format with the same usage
// flags, the sought format and no colour key flag scores 0x800000 + 0x10000 + 0x400 + 0x20000 =
// 0x830400.
bool kvBitmap_ChooseDriverFormat(kvPixelFormat SeekFormat, kvPixelFormat Format, std::int32_t HasColorKey,
                                 std::int32_t WantAlpha, std::int32_t HasAlphaBitmap, std::uint32_t Flags,
                                 const DRV_PixelFormat* Formats, std::int32_t Count, DRV_PixelFormat* Chosen) {
    // An alpha map or palette request is reduced to that one flag, alpha map first; the other
    // flags that came with it no longer influence the choice.
    const std::uint32_t use = (Flags & DRV_PF_ALPHAMAP) ? DRV_PF_ALPHAMAP
                              : (Flags & DRV_PF_PALETTE) ? DRV_PF_PALETTE
                                                         : Flags;
    const std::uint32_t use16 = use & 0xFFFFu;
    // A colour key counts only when no alpha is wanted.
    const bool keyWanted = HasColorKey && !WantAlpha;

    // Finds the palette format that palettized candidates would use: the first listed, unless one
    // has good alpha, in which case the last such one wins.
    const DRV_PixelFormat* palette = nullptr;
    for (std::int32_t i = 0; Formats && i < Count; ++i) {
        if (!(Formats[i].Flags & DRV_PF_PALETTE)) continue;
        if (!palette || GoodAlpha(Formats[i].PixelFormat)) palette = &Formats[i];
    }

    std::uint32_t best = 0;
    std::int32_t bestIndex = -1;
    for (std::int32_t i = 0; Formats && i < Count; ++i) {
        const kvPixelFormat f = Formats[i].PixelFormat;
        const std::uint32_t g = Formats[i].Flags;
        // Compressed and uncompressed formats never stand in for each other, as the upload takes a
        // different path for each.
        if (((use & DRV_PF_COMPRESSED) != 0) != ((g & DRV_PF_COMPRESSED) != 0)) continue;

        std::uint32_t score = 0;
        // Equal usage bits earn the large bonus, and a format lacking a requested bit is out. One
        // with extra bits loses 64 per bit: two extra give 30 * 64 = 1920, far below an exact
        // match.
        if ((g & 0xFFFFu) == use16)
            score = 0x800000;
        else if ((g & use16) != use16)
            continue;
        else
            score = static_cast<std::uint32_t>(32 - Bits((g ^ use) & 0xFFFFu)) * 64;

        // Closeness is at most 56, less than the 64 that one surplus usage bit costs, so it only
        // separates formats whose usage fits equally well.
        if (f == SeekFormat)
            score += 0x10000;
        else if (f == Format)
            score += 0x8000;
        else if (Raw(SeekFormat) && Raw(f))
            score += static_cast<std::uint32_t>(ChannelCloseness(f, SeekFormat));
        else
            score += 16;

        const std::uint32_t alphaMask = Valid(f) ? kvPixelFormat_HasAlpha(f) : 0;
        // Real alpha needs more than two bits. The single bit of ARGB1555 is not enough and earns
        // just the smaller bonus below, the same as a format that offers a colour key.
        const bool alphaBits =
            Palettized(f) ? (palette && GoodAlpha(palette->PixelFormat)) : Bits(alphaMask) > 2;
        if (WantAlpha) {
            if (alphaBits)
                score += 0x1000000;
            else if (alphaMask || (g & DRV_PF_COLORKEY))
                score += 0x80000;
        } else if (!alphaBits) {
            score += 0x400;
        }
        // This weight exceeds all the others together, so a bitmap with a separate alpha bitmap
        // gets a format that supports one whenever a candidate has it.
        if ((g & DRV_PF_ALPHA) && HasAlphaBitmap) score += 0x2000000;
        if (keyWanted) {
            // The one alpha bit of ARGB1555 can express a key, so it weighs as much here as an
            // exact usage match.
            if (f == kvPixelFormat_ARGB1555)
                score += 0x800000;
            else if (alphaBits)
                score += 0x40000;
        }
        // Agreement counts both ways: a colour key nobody asked for loses the bonus just like a
        // missing one.
        if (((g & DRV_PF_COLORKEY) != 0) == keyWanted) score += 0x20000;

        // The comparison is strict, so of equal scores the format the driver lists first wins.
        if (score > best) {
            best = score;
            bestIndex = i;
        }
    }
    if (bestIndex < 0) {
        DRIVER_ERROR("ChooseDriverFormat : no valid formats found!");
        return false;
    }
    if (Chosen) *Chosen = Formats[bestIndex];
    return true;
}

// Fills the driver levels from the system pixels, links the separate alpha, applies gamma and lets
// the remaining levels be derived. A level that fails is skipped and the others are still tried,
// but the result is then false. A lock is accepted and stands for its owner.
bool Update_SystemToDriver(kvBitmap* Bitmap) {
    kvBitmap* owner = OwnerOf(Bitmap);
    if (!kvBitmap_IsOriginal(owner)) {
        DRIVER_ERROR("Update_SystemToDriver : not an original bitmap");
        return false;
    }
    if (!owner->THandle || !owner->Driver) {
        DRIVER_ERROR("Update_SystemToDriver : no driver data");
        return false;
    }
    DRV_Driver* driver = owner->Driver;
    const std::int32_t first = owner->DriverInfo.FirstMip;
    const std::int32_t last = owner->DriverInfo.LastMip;
    if (first < 0 || last < first || last >= kvBitmap_MaxMips) {
        DRIVER_ERROR("Update_SystemToDriver : LockForReadNative");
        return false;
    }
    // Mips of their own are uploaded as they are; otherwise the driver makes them from the first.
    bool all = false;
    // For driver levels 0..2 with level 1 written, all three are uploaded. With only level 0
    // written, uploadLast is 0 and UpdateMips later makes 1 from 0 and 2 from 1.
    for (std::int32_t m = first; m <= last; ++m)
        if (m != owner->Info.FirstMip && owner->MipWritten[m]) all = true;
    const std::int32_t uploadLast = all ? last : first;
    const std::int32_t count = uploadLast - first + 1;

    // Alpha travels separately only if the driver's pixel format cannot hold it well and the
    // handle's flags allow a separate one.
    const bool separateAlpha =
        owner->AlphaBitmap && !GoodAlpha(owner->DriverInfo.Format) && (owner->DriverFlags & DRV_PF_ALPHA);
    kvBitmap* heldAlpha = nullptr;
    // The alpha bitmap is taken off while the colours move, so locks and blit see a bitmap without
    // it. Every exit from here on has to put it back, or the owner loses it.
    if (separateAlpha) {
        heldAlpha = owner->AlphaBitmap;
        owner->AlphaBitmap = nullptr;
    }

    // With the handle hidden the locks show the system pixels.
    kvBitmap* locks[kvBitmap_MaxMips] = {};
    DRV_THandle* handle = owner->THandle;
    owner->THandle = nullptr;
    const bool locked = kvBitmap_LockForReadNative(owner, locks, first, uploadLast);
    // Restored before the result is looked at, because the failure path returns and would
    // otherwise leave the owner without its handle.
    owner->THandle = handle;
    if (!locked) {
        DRIVER_ERROR("Update_SystemToDriver : LockForReadNative");
        if (heldAlpha) owner->AlphaBitmap = heldAlpha;
        return false;
    }

    bool failed = false;
    for (std::int32_t i = first; i <= uploadLast; ++i) {
        kvBitmap* lock = locks[i - first];
        void* src = kvBitmap_GetBits(lock);
        // Remembered so that a palette made by the blit can be told from the one already in place.
        kvBitmap_Palette* const before = owner->DriverInfo.Palette;
        kvBitmap_Info dst{};
        dst.Palette = before;
        if (!MakeDriverLockInfo(owner, i, &dst)) {
            DRIVER_ERROR("Update_SystemToDriver : MakeInfo");
            failed = true;
            continue;
        }
        void* bits = nullptr;
        if (!DRV_THandle_Lock(driver, handle, i, &bits)) {
            DRIVER_ERROR("Update_SystemToDriver : THandle_Lock");
            failed = true;
            continue;
        }
        if (!src || !bits) {
            DRIVER_ERROR("Update_SystemToDriver : No Bits");
            // The driver may have created a level of another size than the bitmap's, so only the
            // area common to both is copied.
            failed = true;
        } else if (!kvBitmap_BlitData(&lock->Info, src, lock, &dst, bits, owner, std::min(lock->Info.Width, dst.Width),
                                      std::min(lock->Info.Height, dst.Height))) {
            DRIVER_ERROR("Update_SystemToDriver : BlitData");
            failed = true;
        }
        // Runs after a failed blit as well, since the level was locked successfully and must not
        // stay so.
        if (!DRV_THandle_UnLock(driver, handle, i)) {
            DRIVER_ERROR("Update_SystemToDriver : THandle_UnLock");
            failed = true;
        }
        // A palette the conversion made is the bitmap's from now on; the blit's reference is ours.
        if (dst.Palette && dst.Palette != before) {
            if (dst.Palette != owner->DriverInfo.Palette) kvBitmap_SetPalette(owner, dst.Palette);
            kvBitmap_Palette_Destroy(&dst.Palette);
        }
    }
    if (failed) DRIVER_ERROR("Update_SystemToDriver : Locking and Blitting error");
    if (heldAlpha) owner->AlphaBitmap = heldAlpha;
    // MakeDriverLockInfo left the number of the last uploaded level here, 2 after uploading 0..2.
    // CreateLockFromMipOnDriver refuses an owner whose value is not zero, so it is cleared before
    // later steps need driver locks.
    owner->LockedDriverMip = 0;
    owner->DriverBitsLocked = 0;
    owner->DriverDataNewer = 0;
    kvBitmap_UnLockArray(locks, count);

    if (separateAlpha) {
        kvBitmap* alpha = owner->AlphaBitmap;
        DRV_THandle* current = GetAlphaWord(driver, handle);
        // Skipped when the handle already refers to this alpha. If the alpha is attached to this
        // driver but not linked, the attach returns at once and only the link is made.
        if (!alpha->THandle || current != alpha->THandle) {
            if (!kvBitmap_AttachToDriver(alpha, driver, alpha->DriverFlags | DRV_PF_ALPHAMAP)) {
                DRIVER_ERROR("AttachToDriver : attach Alpha");
                failed = true;
            } else if (!SetAlphaWord(driver, handle, alpha->THandle)) {
                // A refused link undoes both bindings without copying back, as the system pixels
                // are still current. The owner has no handle after this, so the function must
                // return here.
                DRIVER_ERROR("AttachToDriver : THandle_SetAlpha");
                kvBitmap_DetachDriver(alpha, false);
                kvBitmap_DetachDriver(owner, false);
                return false;
            }
        }
    }

    // Limits the range to the levels just filled while gamma is applied. The others are derived
    // afterwards from corrected pixels and must not be corrected a second time.
    const std::int32_t savedLast = owner->DriverInfo.LastMip;
    owner->DriverInfo.LastMip = uploadLast;
    const bool gammaOk = kvBitmap_Gamma_Apply(owner, false);
    owner->DriverInfo.LastMip = savedLast;
    if (!gammaOk) {
        DRIVER_ERROR("AttachToDriver : Gamma_Apply failed!");
        failed = true;
    }
    if (!all) {
        for (std::int32_t i = first; i < last; ++i) {
            // Each level is built from the one before it, so a failure ends the chain.
            if (!UpdateMips(owner, i, i + 1)) {
                DRIVER_ERROR("AttachToDriver : UpdateMips on driver failed!");
                failed = true;
                break;
            }
        }
    }
    // Cleared once more, so that the gamma and mip work on the driver copy does not make it count
    // as newer than its source.
    owner->DriverDataNewer = 0;
    return !failed;
}

// Brings changed driver pixels back into the system buffers, converting them to the system format.
// Does nothing, successfully, unless DriverDataNewer is set.
bool Update_DriverToSystem(kvBitmap* Bitmap) {
    kvBitmap* owner = OwnerOf(Bitmap);
    if (!kvBitmap_IsOriginal(owner)) {
        DRIVER_ERROR("Update_DriverToSystem : not an original bitmap");
        return false;
    }
    if (!owner->THandle || !owner->Driver) {
        DRIVER_ERROR("Update_DriverToSystem : no driver data");
        return false;
    }
    if (!owner->DriverDataNewer) return true;
    // Takes the correction out, because the system copy holds uncorrected pixels and the next
    // upload applies gamma again. It is put back near the end even when the copy fails.
    if (!kvBitmap_Gamma_Apply(owner, true)) return false;

    kvBitmap_Info& info = owner->Info;
    if (info.Palette && owner->DriverInfo.Palette &&
        !kvBitmap_Palette_Copy(owner->DriverInfo.Palette, info.Palette))
        DRIVER_ERROR("Update_DriverToSystem : Palette_Copy");

    const std::int32_t first = owner->DriverInfo.FirstMip;
    const std::int32_t last = owner->DriverInfo.LastMip;
    kvBitmap* locks[kvBitmap_MaxMips] = {};
    // Here the handle stays visible while locking, so the locks show driver pixels, the reverse of
    // Update_SystemToDriver.
    bool ok = first >= 0 && first <= last && last < kvBitmap_MaxMips &&
              kvBitmap_LockForReadNative(owner, locks, first, last);
    if (ok) {
        for (std::int32_t i = first; i <= last; ++i) {
            // Levels never written hold only derived pixels and need no system buffer.
            if (!owner->MipWritten[i]) continue;
            kvBitmap* lock = locks[i - first];
            const void* src = kvBitmap_GetBits(lock);
            if (!src || !EnsureSystemBuffer(owner, i)) {
                ok = false;
                continue;
            }
            kvBitmap_Info dst = kvBitmap_MipInfo(info, i);
            kvBitmap_Palette* const before = dst.Palette;
            if (!kvBitmap_BlitData(&lock->Info, src, lock, &dst, owner->Mips[i], nullptr,
                                   std::min(lock->Info.Width, dst.Width), std::min(lock->Info.Height, dst.Height)))
                ok = false;
            if (dst.Palette && dst.Palette != before) {
                // A system copy without palette keeps the one the conversion made.
                if (!info.Palette)
                    info.Palette = dst.Palette;
                else
                    kvBitmap_Palette_Destroy(&dst.Palette);
            }
            // The system copy may gain levels this way: with LastMip 0 and level 2 written,
            // LastMip becomes 2.
            if (i > info.LastMip) info.LastMip = i;
        }
        kvBitmap_UnLockArray(locks, last - first + 1);
    }
    owner->DriverDataNewer = 0;
    const bool gammaOk = kvBitmap_Gamma_Apply(owner, false);
    if (!ok) {
        DRIVER_ERROR("Update_DriverToSystem : Locking and Blitting error");
        return false;
    }
    return gammaOk;
}

// Describes one driver level in Info from what the handle reports. Info->Palette is read, never
// set, so the caller has to fill it in first. It also changes Bitmap itself: DriverFlags become
// the handle's flags and LockedDriverMip the given level.
bool MakeDriverLockInfo(kvBitmap* Bitmap, std::int32_t Mip, kvBitmap_Info* Info) {
    if (!Bitmap || !Info || !Bitmap->Driver || !Bitmap->THandle) return false;
    if (Mip < Bitmap->DriverInfo.FirstMip || Mip > Bitmap->DriverInfo.LastMip) return false;
    DRV_THandleInfo handleInfo{};
    if (!DRV_THandle_GetInfo(Bitmap->Driver, Bitmap->THandle, Mip, &handleInfo)) {
        DRIVER_ERROR("MakeDriverLockInfo : THandle_GetInfo");
        return false;
    }
    Bitmap->DriverFlags = handleInfo.PixelFormat.Flags;
    Bitmap->LockedDriverMip = Mip;
    Info->Width = handleInfo.Width;
    Info->Height = handleInfo.Height;
    Info->Stride = handleInfo.Stride;
    Info->ColorKey = handleInfo.ColorKey;
    Info->Format = handleInfo.PixelFormat.PixelFormat;
    Info->HasColorKey = (handleInfo.Flags & 1u) ? 1 : 0;
    Info->FirstMip = Mip;
    Info->LastMip = Mip;
    // Pixels of a palettized level are indices, so the key is the palette's key index and replaces
    // the colour the handle reported.
    if (Palettized(Info->Format) && Info->Palette && Info->Palette->HasColorKey) {
        Info->HasColorKey = 1;
        Info->ColorKey = static_cast<std::uint32_t>(Info->Palette->KeyIndex);
    }
    return true;
}

// Makes a lock that shows one driver level by sharing the owner's handle. Returns null if the
// owner still has a non-zero LockedDriverMip or the level is outside the driver's range.
kvBitmap* CreateLockFromMipOnDriver(kvBitmap* Owner, std::int32_t Mip, std::int32_t Step) {
    if (!Owner || !Owner->THandle || !Owner->Driver || Owner->LockedDriverMip != 0) return nullptr;
    if (Mip < Owner->DriverInfo.FirstMip || Mip > Owner->DriverInfo.LastMip) return nullptr;
    // A texture loaded from a compressed file holds blocks, not pixels of its format: a lock
    // would describe far more bytes than the level has.
    if (Owner->CompressedSize || (Owner->DriverFlags & DRV_PF_COMPRESSED)) {
        DRIVER_ERROR("CreateLockFromMipOnDriver : compressed texture has no pixels");
        return nullptr;
    }
    kvBitmap* lock = MakeLock(Owner, Mip, Step);
    if (!lock) return nullptr;
    lock->LockedDriverMip = Mip;
    lock->THandle = Owner->THandle;
    // The lock uses the owner's data, so it counts as a holder; kvBitmap_DetachDriver keeps the
    // pixels when RefCount reaches 2.
    lock->DataOwner = Owner;
    ++Owner->RefCount;
    // Has to precede MakeDriverLockInfo, which looks in this palette for the colour key.
    lock->DriverInfo.Palette = Owner->DriverInfo.Palette;
    kvBitmap_Palette_AddRef(lock->DriverInfo.Palette);
    if (!MakeDriverLockInfo(lock, Mip, &lock->DriverInfo)) {
        DRIVER_ERROR("CreateLockFromMipOnDriver : UpdateInfo failed");
        UnLock(lock, false);
        return nullptr;
    }
    // The plain copy duplicates the palette pointer, so Info needs a reference of its own beside
    // the one DriverInfo holds.
    lock->Info = lock->DriverInfo;
    kvBitmap_Palette_AddRef(lock->Info.Palette);
    return lock;
}

// Gives one side of the bitmap a 256-entry palette if it has none: the driver side when Driver is
// given, otherwise the system side.
bool AllocPal(kvBitmap* Bitmap, kvPixelFormat Format, DRV_Driver* Driver) {
    if (!Bitmap) return false;
    kvBitmap_Info& system = Bitmap->Info;
    kvBitmap_Info& side = Driver ? Bitmap->DriverInfo : system;
    if (side.Palette) return true;

    kvPixelFormat format = Raw(Format) ? Format : kvPixelFormat_XRGB32;
    kvBitmap_Palette* palette = nullptr;
    if (Driver) {
        // With alpha in the system copy, or a colour key the driver side lacks, the palette needs
        // an alpha channel to carry the transparency, whatever format was asked for.
        if (GoodAlpha(system.Format) || (system.Palette && GoodAlpha(system.Palette->Format)) ||
            (system.HasColorKey && !Bitmap->DriverInfo.HasColorKey))
            format = kvPixelFormat_ARGB32;
        palette = Palette_CreateFromDriver(Driver, format, 256);
    } else {
        palette = kvBitmap_Palette_Create(format, 256);
    }
    if (!palette) return false;
    // The side's colour key is a pixel value, which in a palettized bitmap is an index, so it
    // becomes the palette's KeyIndex.
    if (side.HasColorKey) {
        if (!palette->HasColorKey) palette->ColorKey = 1;
        palette->HasColorKey = 1;
        palette->KeyIndex = static_cast<std::int32_t>(side.ColorKey);
    }
    // The handle must accept the palette before DriverInfo records it; a refused one is released
    // and the bitmap stays unchanged.
    if (Driver && !SetPaletteWord(Driver, Bitmap->THandle, palette->THandle)) {
        DRIVER_ERROR("AllocPal : THandle_SetPalette");
        kvBitmap_Palette_Destroy(&palette);
        return false;
    }
    side.Palette = palette;

    // Reached with no system palette only on the driver side. The system gets a separate copy, so
    // the two can differ later; failing to make it does not fail the call.
    if (!system.Palette) {
        kvBitmap_Palette* copy = palette->Driver
                                     ? Palette_CreateFromDriver(palette->Driver, palette->Format, palette->EntryCount)
                                     : kvBitmap_Palette_Create(palette->Format, palette->EntryCount);
        if (copy && kvBitmap_Palette_Copy(palette, copy))
            system.Palette = copy;
        else if (copy)
            kvBitmap_Palette_Destroy(&copy);
    }
    return true;
}

// Stores the flags for the next attach that passes zero; an existing handle is not rebuilt. On an
// attached bitmap MakeDriverLockInfo overwrites them with the handle's flags.
bool kvBitmap_SetDriverFlags(kvBitmap* Bitmap, std::uint32_t Flags) {
    if (!Bitmap) return false;
    std::uint32_t flags = Flags;
    if (flags & DRV_PF_KEEPALPHA) flags |= DRV_PF_3D;
    // The colour key flag is not the caller's to set: the format choice derives it from
    // HasColorKey.
    flags &= ~DRV_PF_COLORKEY;
    const bool keepAlphaClash = (flags & DRV_PF_KEEPALPHA) && (flags & (DRV_PF_LIGHTMAP | DRV_PF_PALETTE));
    // Contradictory flags, or none in the low 16 bits that name a use, reset the stored flags to
    // zero, and the next attach falls back to 3D.
    if (keepAlphaClash || (flags & 0xFFFFu) == 0) {
        Bitmap->DriverFlags = 0;
        return false;
    }
    // A compressed bitmap stays compressed.
    if (Bitmap->DriverFlags & DRV_PF_COMPRESSED) {
        // Only these two bits come from the old flags; the rest follow the request.
        constexpr std::uint32_t kept = DRV_PF_ALPHA | DRV_PF_COMPRESSED;
        flags = (flags & ~kept) | (Bitmap->DriverFlags & kept);
    }
    Bitmap->DriverFlags = flags;
    return true;
}

// Stores the requested count unclamped; DriverMips limits it when a handle is made, so 9 is
// remembered but yields at most 4 levels. An attached bitmap is rebuilt, with its pixels saved by
// the detach.
bool kvBitmap_SetMipCount(kvBitmap* Bitmap, std::int32_t Count) {
    if (!Bitmap || Bitmap->LockOwner || Bitmap->LockCount != 0 || Bitmap->DataOwner || Count < 1) return false;
    if (Count != Bitmap->DriverMipCount && Bitmap->Driver) {
        DRV_Driver* driver = Bitmap->Driver;
        if (!kvBitmap_DetachDriver(Bitmap, true)) return false;
        Bitmap->DriverMipCount = Count;
        return kvBitmap_AttachToDriver(Bitmap, driver, 0);
    }
    Bitmap->DriverMipCount = Count;
    return true;
}

// Accepts a lock but changes its owner, which must have no locks open. The handle's format is
// fixed at creation, so an attached bitmap needs a new handle.
bool kvBitmap_SetPrefferedFormat(kvBitmap* Bitmap, kvPixelFormat Format) {
    kvBitmap* owner = OwnerOf(Bitmap);
    if (!owner || owner->LockCount > 0 || owner->DataOwner) {
        DRIVER_ERROR("SetPrefferedFormat : not an original bitmap");
        return false;
    }
    if (owner->PreferredFormat == Format) return true;
    owner->PreferredFormat = Format;
    if (!owner->Driver) return true;
    DRV_Driver* driver = owner->Driver;
    if (!kvBitmap_DetachDriver(owner, true)) return false;
    return kvBitmap_AttachToDriver(owner, driver, 0);
}

// Sets the gamma and marks it as fixed, after which kvBitmap_SetGammaValue leaves it alone. With
// Apply and a handle the driver copy is changed now; otherwise the value waits for the next
// upload.
bool kvBitmap_SetGammaCorrection(kvBitmap* Bitmap, float NewGamma, bool Apply) {
    if (!Bitmap) return false;
    if (!Apply || !Bitmap->THandle) {
        Bitmap->Gamma = NewGamma;
        Bitmap->GammaFixed = 1;
        return true;
    }
    const float gamma = Bitmap->Gamma;
    // Steps of up to 0.1 are not worth a new upload: going from 1.0 to 1.05 leaves Gamma at 1.0
    // but still marks it fixed.
    if (std::fabs(NewGamma - gamma) <= 0.1f) {
        Bitmap->GammaFixed = 1;
        return true;
    }
    const float previous = Bitmap->PreviousGamma;
    // True while the gamma keeps moving one way: 1.0, 1.5, 2.0 qualifies, 1.0, 1.5, 1.2 does not.
    const bool sameDirection = (previous >= gamma && gamma >= NewGamma) || (previous <= gamma && gamma <= NewGamma);
    if (Bpp(Bitmap->Info.Format) == 0 && sameDirection) {
        // No system pixels to start again from: the driver copy is corrected in place.
        if (!kvBitmap_Gamma_Apply(Bitmap, true)) return false;
        // Both values change only between the two calls, since the first must undo exactly what
        // was applied before.
        Bitmap->PreviousGamma = gamma;
        Bitmap->Gamma = NewGamma;
        if (!kvBitmap_Gamma_Apply(Bitmap, false)) return false;
    } else {
        // Has to run before Gamma changes, because copying back removes the correction using the
        // old value.
        if (!Update_DriverToSystem(Bitmap)) return false;
        Bitmap->Gamma = NewGamma;
        Bitmap->PreviousGamma = NewGamma;
        if (!UploadContents(Bitmap)) return false;
    }
    Bitmap->GammaFixed = 1;
    return true;
}

// Only records a value, with no effect on pixels already uploaded. Returns true even when a fixed
// gamma makes it ignore the request.
bool kvBitmap_SetGammaValue(kvBitmap* Bitmap, float NewGamma) {
    if (!Bitmap) return false;
    if (Bitmap->GammaFixed) return true;
    Bitmap->PreviousGamma = Bitmap->Gamma;
    Bitmap->Gamma = NewGamma;
    return true;
}
