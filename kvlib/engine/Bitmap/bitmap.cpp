/*
 * Keeps reference-counted bitmaps whose pixels may live in system memory, behind a driver handle
 * or in both, and hands out access to them through locks. A lock is itself a bitmap record that
 * describes one mip of its owner; it borrows the owner's buffer, stands for the driver's copy or
 * carries a converted copy. The owner's LockCount is the shared state between them: positive while
 * read locks are out, negative while write locks are out. Callers lock, fetch the bits, touch the
 * pixels and unlock, and unlocking a write decides whether the driver copy is now newer or has to
 * be uploaded. Blits follow the same path and take temporary locks for arguments that are not
 * locks already.
 */
#include "engine/Bitmap/bitmap.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>

#include "engine/Bitmap/bitmap_blitdata.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Bitmap/bitmap_local.h"
#include "engine/Bitmap/closestcolor.h"
#include "engine/Bitmap/palcreate.h"
#include "engine/Bitmap/palette.h"
#include "engine/Engine/blockpool.h"
#include "engine/Engine/kverrorlog.h"
#include "engine/Engine/ram.h"

namespace {

constexpr std::int32_t kRecordsPerBlock = 100;
constexpr std::int64_t kMaxBufferBytes = 0x7FFFFFFF;

kvBlockPool* recordPool = nullptr;
// Counts bitmaps and locks alike, since both are records of the same pool. The step from 0 to 1
// starts the pool and the palette helpers, and the step back to 0 stops them.
std::int32_t liveRecords = 0;

kvBitmap_EngineCallback engineCallback = nullptr;
void* engineCallbackEngine = nullptr;

// The format helpers of the pixel table expect a valid format; these answer "nothing" otherwise.
std::int32_t Bpp(kvPixelFormat format) {
    return kvPixelFormat_IsValid(format) ? kvPixelFormat_BytesPerPixel(format) : 0;
}
bool GoodAlpha(kvPixelFormat format) { return kvPixelFormat_IsValid(format) && kvPixelFormat_HasGoodAlpha(format); }
bool Palettized(kvPixelFormat format) { return kvPixelFormat_IsValid(format) && kvPixelFormat_HasPalette(format); }

// Divides by 2^mip and rounds up, so a nonzero size does not shrink to 0: 5 at mip 1 gives (5 + 1)
// >> 1 = 3, and 1 at mip 4 gives (1 + 15) >> 4 = 1. A size of 0 stays 0.
std::int64_t ShiftUp(std::int64_t value, std::int32_t mip) { return (value + (std::int64_t{1} << mip) - 1) >> mip; }

kvBitmap* NewRecord() {
    if (liveRecords == 0) {
        recordPool = kvBlockPool_Create(static_cast<std::int32_t>(sizeof(kvBitmap)), kRecordsPerBlock,
                                        kRecordsPerBlock);
        if (!recordPool) return nullptr;
        PaletteCreate_Start();
        ClosestColor_Start();
    }
    auto* bitmap = static_cast<kvBitmap*>(kvBlockPool_Alloc(recordPool));
    if (!bitmap) {
        // If the very first record fails, no FreeRecord will follow to stop the helpers, so they
        // are stopped here. With other records alive the pool must stay.
        if (liveRecords == 0) {
            kvBlockPool_Destroy(&recordPool);
            PaletteCreate_Stop();
            ClosestColor_Stop();
        }
        return nullptr;
    }
    ++liveRecords;
    // Only the defaults that are not zero are set. Creation and locking read other fields, such as
    // LockCount and Mips, without setting them first, so the pool's block has to arrive zeroed.
    bitmap->RefCount = 1;
    bitmap->Gamma = 1.0f;
    bitmap->PreviousGamma = 1.0f;
    return bitmap;
}

void FreeRecord(kvBitmap* bitmap) {
    kvBlockPool_Free(recordPool, bitmap);
    if (--liveRecords == 0) {
        kvBlockPool_Destroy(&recordPool);
        PaletteCreate_Stop();
        ClosestColor_Stop();
    }
}

// Negative sizes and buffers past 31 bits are refused before a record exists.
bool SizeAcceptable(const kvBitmap_Info& info) {
    // Width is tested here because kvBitmap_MipBytes looks only at the stride and the height.
    if (info.Width < 0 || info.Height < 0 || info.Stride < 0) {
        KVBITMAP_ERROR("kvBitmap : bitmap size too large");
        return false;
    }
    std::uint32_t bytes = 0;
    return kvBitmap_MipBytes(info, 0, bytes);
}

bool FormatAcceptable(kvPixelFormat format) {
    if (format == kvPixelFormat_Wavelet) {
        KVBITMAP_ERROR("Kv 1.0 does not support Wavelet Images");
        return false;
    }
    if (!kvPixelFormat_IsValid(format)) {
        KVBITMAP_ERROR("kvBitmap : invalid pixel format");
        return false;
    }
    return true;
}

// The record part of destruction; locks reach it from UnLock once their owner reference is gone.
bool DestroyRecord(kvBitmap** slot) {
    kvBitmap* bitmap = *slot;
    if (bitmap->RefCount <= 1) {
        // A record with a DataOwner borrows its pixels. It gives back that reference and leaves
        // Mips alone, because freeing them would take the buffer away from the owner.
        if (bitmap->DataOwner) {
            kvBitmap_Destroy(&bitmap->DataOwner);
            bitmap->DataOwner = nullptr;
        } else {
            if (!bitmap->LockOwner && bitmap->THandle) kvBitmap_DetachDriver(bitmap, false);
            // Every buffer held, not only FirstMip..LastMip: a converted lock keeps its copy in Mips[0].
            for (std::uint8_t*& mip : bitmap->Mips) {
                std::free(mip);
                mip = nullptr;
            }
        }
    }
    // While other references remain the answer is false and the caller's pointer keeps its value.
    // It is cleared only when the record has really gone, so false here does not mean that the
    // release failed.
    if (--bitmap->RefCount > 0) return false;
    if (bitmap->AlphaBitmap) kvBitmap_Destroy(&bitmap->AlphaBitmap);
    if (bitmap->Info.Palette) kvBitmap_Palette_Destroy(&bitmap->Info.Palette);
    if (bitmap->DriverInfo.Palette) kvBitmap_Palette_Destroy(&bitmap->DriverInfo.Palette);
    FreeRecord(bitmap);
    *slot = nullptr;
    return true;
}

bool KeyMatches(const kvBitmap_Info& info, std::int32_t hasColorKey, std::uint32_t colorKey) {
    // With a key wanted, both its presence and its value must agree. Without one, the info must
    // have no key either, and colorKey is ignored.
    if (hasColorKey) return info.HasColorKey && info.ColorKey == colorKey;
    return !info.HasColorKey;
}

bool ValidRange(std::int32_t first, std::int32_t last, std::int32_t lowest) {
    return first >= 0 && first >= lowest && last <= kvBitmap_MaxMips - 1 && first <= last;
}

// Releases the locks made so far of a range that could not be completed.
void DropLocks(kvBitmap** locks, std::int32_t count) {
    for (std::int32_t i = 0; i < count; ++i) {
        UnLock(locks[i], false);
        locks[i] = nullptr;
    }
}

// Makes the owner's mip m when it has none yet, down-sampling from the mips below.
bool EnsureSystemMip(kvBitmap* owner, std::int32_t mip) {
    if (owner->Mips[mip]) return true;
    return MakeSystemMips(owner, std::min(owner->Info.FirstMip, mip), mip);
}

// Carries a read lock of the alpha bitmap when the lock's own format cannot hold the alpha.
bool AttachAlphaLock(kvBitmap* owner, kvBitmap* lock, std::int32_t mip, kvPixelFormat format) {
    // The alpha travels as a separate Gray8 lock of the same mip. Having nothing to attach counts
    // as success, so false means only that the alpha lock itself failed.
    if (GoodAlpha(format) || !owner->AlphaBitmap) return true;
    return kvBitmap_LockForRead(owner->AlphaBitmap, &lock->AlphaBitmap, mip, mip, kvPixelFormat_Gray8, 0, 0);
}

// Makes a read lock in the wanted format by the cheapest route: the driver's copy if format, key
// and mip range fit, then the owner's system buffer if format and key fit, and otherwise a
// converted copy owned by the lock. System pixels are brought up to date before the second and
// third routes, since both read them.
kvBitmap* CreateLockFromMip(kvBitmap* owner, std::int32_t mip, kvPixelFormat format, std::int32_t hasColorKey,
                            std::uint32_t colorKey) {
    if (mip < 0 || mip >= kvBitmap_MaxMips || Bpp(format) == 0) return nullptr;
    if (owner->THandle && format == owner->DriverInfo.Format && KeyMatches(owner->DriverInfo, hasColorKey, colorKey) &&
        mip >= owner->DriverInfo.FirstMip && mip <= owner->DriverInfo.LastMip)
        return CreateLockFromMipOnDriver(owner, mip, 1);
    // A second lock of the range finds the owner locked, so only a newer driver copy is fetched.
    if (owner->THandle && owner->DriverDataNewer && !Update_DriverToSystem(owner)) return nullptr;
    if (Bpp(owner->Info.Format) > 0 && mip >= owner->Info.FirstMip && !EnsureSystemMip(owner, mip)) return nullptr;
    if (format == owner->Info.Format && KeyMatches(owner->Info, hasColorKey, colorKey))
        return CreateLockFromMipSystem(owner, mip, 1);

    // The lock is made before its buffer, so every failure below can go through UnLock, which
    // restores the owner's LockCount and reference and frees what the lock already holds.
    kvBitmap* lock = MakeLock(owner, mip, 1);
    if (!lock) return nullptr;
    // The copy is packed: an owner mip 5 pixels wide with a stride of 8 becomes a lock with a
    // stride of 5.
    lock->Info.Stride = lock->Info.Width;
    lock->Info.Format = format;
    lock->Info.HasColorKey = hasColorKey;
    lock->Info.ColorKey = colorKey;
    if (Palettized(format)) {
        // The palette is shared with the owner, so it needs its own reference; destroying the lock
        // releases one.
        lock->Info.Palette = owner->Info.Palette;
        kvBitmap_Palette_AddRef(lock->Info.Palette);
    }
    if (!AttachAlphaLock(owner, lock, mip, format)) {
        KVBITMAP_ERROR("CreateLockFromMip : LockForRead failed");
        UnLock(lock, false);
        return nullptr;
    }
    std::uint32_t bytes = 0;
    if (!kvBitmap_MipBytes(lock->Info, 0, bytes)) {
        UnLock(lock, false);
        return nullptr;
    }
    lock->Mips[0] = static_cast<std::uint8_t*>(Ram_Alloc(bytes));
    // The target is already a lock, so the blit writes straight into Mips[0]. The owner is not, so
    // the blit takes a nested read lock on it, which is allowed because MakeLock has only raised
    // LockCount. Sizes of -1 cover the whole mip.
    if (!lock->Mips[0] || !kvBitmap_BlitMipRect(owner, mip, 0, 0, lock, 0, 0, 0, -1, -1)) {
        KVBITMAP_ERROR("CreateLockFromMip : BlitMip failed");
        UnLock(lock, false);
        return nullptr;
    }
    return lock;
}

// Picks the info that matches the memory kvBitmap_GetBits returns: a record with a driver handle
// is described by DriverInfo, any other by Info.
kvBitmap_Info& VisibleInfo(kvBitmap* bitmap) { return bitmap->THandle ? bitmap->DriverInfo : bitmap->Info; }

}  // namespace

void kvBitmap_LogError(const char* module, int line, const char* message) {
    kvErrorLog_Record(-1, module, "RELEASE", line, message, nullptr);
}

// Computes the buffer size of one mip from stride and height, each rounded up. A stride of 8 and a
// height of 5 at mip 1 with 4 bytes per pixel give 4 * 3 * 4 = 48. A format without a pixel size
// succeeds with 0 bytes, and Bytes is also 0 on failure.
bool kvBitmap_MipBytes(const kvBitmap_Info& Info, std::int32_t Mip, std::uint32_t& Bytes) {
    Bytes = 0;
    if (Mip < 0 || Mip >= kvBitmap_MaxMips) {
        KVBITMAP_ERROR("kvBitmap : invalid mip");
        return false;
    }
    if (Info.Stride < 0 || Info.Height < 0) {
        KVBITMAP_ERROR("kvBitmap : bitmap size too large");
        return false;
    }
    // Both factors stay below 2^31, so their product fits; the pixel size is checked by division.
    const std::int64_t pixels = ShiftUp(Info.Stride, Mip) * ShiftUp(Info.Height, Mip);
    const std::int64_t bpp = Bpp(Info.Format);
    // At 4 bytes per pixel the limit is 536870911 pixels, so 32768 by 16384, which is 536870912,
    // is refused.
    if (bpp > 0 && pixels > kMaxBufferBytes / bpp) {
        KVBITMAP_ERROR("kvBitmap : bitmap size too large");
        return false;
    }
    Bytes = static_cast<std::uint32_t>(pixels * bpp);
    return true;
}

kvBitmap_Info kvBitmap_MipInfo(const kvBitmap_Info& Info, std::int32_t Mip) {
    kvBitmap_Info info = Info;
    info.Width = static_cast<std::int32_t>(ShiftUp(Info.Width, Mip));
    info.Height = static_cast<std::int32_t>(ShiftUp(Info.Height, Mip));
    info.Stride = static_cast<std::int32_t>(ShiftUp(Info.Stride, Mip));
    // Both ends name the one mip described. UnLock later reads FirstMip from a lock to learn which
    // mip of the owner was written.
    info.FirstMip = Mip;
    info.LastMip = Mip;
    return info;
}

void kvBitmap_Palette_AddRef(kvBitmap_Palette* Palette) {
    // A palette whose count is not positive is left as it is, so its count does not change by
    // being shared.
    if (Palette && Palette->RefCount > 0) ++Palette->RefCount;
}

bool kvBitmap_IsOriginal(const kvBitmap* Bitmap) {
    // True only for a bitmap that is not a lock, has no locks out and does not borrow its pixels.
    return Bitmap && !Bitmap->LockOwner && Bitmap->LockCount == 0 && !Bitmap->DataOwner;
}

std::int32_t kvBitmap_LiveCount() { return liveRecords; }

// Creates the record without any pixel buffer; a mip gets its memory when a lock first needs it.
// MipCount is only noted for the driver, with 1 as the minimum, and the system range starts as mip
// 0 alone.
kvBitmap* kvBitmap_Create(std::int32_t Width, std::int32_t Height, std::int32_t MipCount, kvPixelFormat Format) {
    if (!FormatAcceptable(Format)) return nullptr;
    kvBitmap_Info info{};
    info.Width = Width;
    info.Height = Height;
    info.Stride = Width;
    info.Format = Format;
    if (!SizeAcceptable(info)) return nullptr;
    kvBitmap* bitmap = NewRecord();
    if (!bitmap) return nullptr;
    bitmap->Info = info;
    bitmap->DriverMipCount = MipCount > 0 ? MipCount : 1;
    return bitmap;
}

kvBitmap* kvBitmap_CreateFromInfo(const kvBitmap_Info* Info) {
    if (!Info) {
        KVBITMAP_ERROR("CreateFromInfo : bad info");
        return nullptr;
    }
    if (!FormatAcceptable(Info->Format)) return nullptr;
    // Works on a copy, so raising a stride that is too small to the width does not change the
    // caller's info. All checks run before the record exists and so have nothing to undo.
    kvBitmap_Info info = *Info;
    if (info.Stride < info.Width) info.Stride = info.Width;
    if (!SizeAcceptable(info)) return nullptr;
    if (info.FirstMip < 0 || info.LastMip >= kvBitmap_MaxMips || info.FirstMip > info.LastMip) {
        KVBITMAP_ERROR("CreateFromInfo : invalid mip range");
        return nullptr;
    }
    kvBitmap* bitmap = NewRecord();
    if (!bitmap) return nullptr;
    bitmap->Info = info;
    // The new bitmap shares the caller's palette and will release one reference when it is
    // destroyed.
    kvBitmap_Palette_AddRef(bitmap->Info.Palette);
    bitmap->DriverMipCount = 1;
    return bitmap;
}

void kvBitmap_CreateRef(kvBitmap* Bitmap) {
    // Each call has to be matched by one more kvBitmap_Destroy.
    if (Bitmap) ++Bitmap->RefCount;
}

// A lock passed here is unlocked with write-back, just as kvBitmap_UnLock does. For other bitmaps
// one reference is dropped, and locks still out keep the record alive through the references they
// hold.
bool kvBitmap_Destroy(kvBitmap** Bitmap) {
    if (!Bitmap || !*Bitmap) return false;
    if ((*Bitmap)->LockOwner) {
        // UnLock frees the lock record whatever it answers.
        const bool result = UnLock(*Bitmap, true);
        *Bitmap = nullptr;
        return result;
    }
    return DestroyRecord(Bitmap);
}

bool kvBitmap_GetInfo(kvBitmap* Bitmap, kvBitmap_Info* Info, kvBitmap_Info* System) {
    if (!Bitmap) {
        KVBITMAP_ERROR("GetInfo : bad bmp");
        return false;
    }
    // Info receives the driver's description when a handle exists, while System receives the
    // system one either way.
    if (Info) *Info = VisibleInfo(Bitmap);
    if (System) *System = Bitmap->Info;
    return true;
}

std::int32_t kvBitmap_Width(kvBitmap* Bitmap) { return Bitmap ? Bitmap->Info.Width : 0; }

std::int32_t kvBitmap_Height(kvBitmap* Bitmap) { return Bitmap ? Bitmap->Info.Height : 0; }

kvBitmap_Palette* kvBitmap_GetPalette(kvBitmap* Bitmap) {
    if (!Bitmap) return nullptr;
    // The driver's palette goes first when there is a handle. The pointer is returned without a
    // new reference.
    if (Bitmap->THandle && Bitmap->DriverInfo.Palette) return Bitmap->DriverInfo.Palette;
    return Bitmap->Info.Palette;
}

// Builds the part common to all locks. Step is 1 for a read lock and -1 for a write lock; callers
// must have refused conflicting locks first, since a mix of signs would cancel out in LockCount.
kvBitmap* MakeLock(kvBitmap* Owner, std::int32_t Mip, std::int32_t Step) {
    if (!Owner || Mip < 0 || Mip >= kvBitmap_MaxMips) return nullptr;
    kvBitmap* lock = NewRecord();
    if (!lock) return nullptr;
    lock->Info = kvBitmap_MipInfo(Owner->Info, Mip);
    lock->DriverInfo = kvBitmap_MipInfo(Owner->DriverInfo, Mip);
    // The copied infos carry the owner's palette pointers without references. They are cleared so
    // that destroying the lock does not release references it never took.
    lock->Info.Palette = nullptr;
    lock->DriverInfo.Palette = nullptr;
    lock->DriverFlags = Owner->DriverFlags;
    lock->Gamma = Owner->Gamma;
    lock->PreviousGamma = Owner->PreviousGamma;
    lock->Driver = Owner->Driver;
    lock->PreferredFormat = Owner->PreferredFormat;
    lock->LockOwner = Owner;
    // This reference keeps the owner alive until UnLock, even if its user destroys it meanwhile.
    ++Owner->RefCount;
    Owner->LockCount += Step;
    return lock;
}

kvBitmap* CreateLockFromMipSystem(kvBitmap* Owner, std::int32_t Mip, std::int32_t Step) {
    if (!Owner || Mip < Owner->Info.FirstMip || Mip < 0 || Mip >= kvBitmap_MaxMips || Bpp(Owner->Info.Format) == 0)
        return nullptr;
    // A texture file kept for the driver has no pixels to show, only its file bytes.
    if (Owner->CompressedSize) {
        KVBITMAP_ERROR("CreateLockFromMipSystem : compressed bitmap has no pixels");
        return nullptr;
    }
    if (!EnsureSystemMip(Owner, Mip)) return nullptr;
    kvBitmap* lock = MakeLock(Owner, Mip, Step);
    if (!lock) return nullptr;
    // No pixels are copied: writing through the lock changes the owner's buffer directly.
    lock->Mips[0] = Owner->Mips[Mip];
    lock->Info.Palette = Owner->Info.Palette;
    kvBitmap_Palette_AddRef(lock->Info.Palette);
    // This is a second reference, next to the one MakeLock took. It must be in place before any
    // UnLock of this lock, because it tells DestroyRecord not to free the borrowed buffer. An
    // owner with one reference stands at 3 here and returns to 1 after the unlock.
    lock->DataOwner = Owner;
    ++Owner->RefCount;
    if (!AttachAlphaLock(Owner, lock, Mip, Owner->Info.Format)) {
        KVBITMAP_ERROR("CreateLockFromMipSystem : LockForRead failed");
        UnLock(lock, false);
        return nullptr;
    }
    return lock;
}

bool kvBitmap_LockForRead(kvBitmap* Bitmap, kvBitmap** Locks, std::int32_t FirstMip, std::int32_t LastMip,
                          kvPixelFormat Format, std::int32_t HasColorKey, std::uint32_t ColorKey) {
    if (!Bitmap || !Locks) {
        KVBITMAP_ERROR("LockForRead : bad bmp");
        return false;
    }
    if (!ValidRange(FirstMip, LastMip, Bitmap->Info.FirstMip)) {
        KVBITMAP_ERROR("LockForRead : invalid mip");
        return false;
    }
    // Further read locks may join existing ones; only write locks, which make the count negative,
    // shut them out. A lock cannot be locked again.
    if (Bitmap->LockCount < 0 || Bitmap->LockOwner) {
        KVBITMAP_ERROR("LockForRead : already locked");
        return false;
    }
    for (std::int32_t mip = FirstMip; mip <= LastMip; ++mip) {
        kvBitmap* lock = CreateLockFromMip(Bitmap, mip, Format, HasColorKey, ColorKey);
        if (!lock) {
            KVBITMAP_ERROR("LockForRead : CreateLockFromMip failed");
            // The range is locked completely or not at all. If FirstMip is 2 and mip 4 fails, the
            // locks in slots 0 and 1 are released and their slots cleared.
            DropLocks(Locks, mip - FirstMip);
            return false;
        }
        Locks[mip - FirstMip] = lock;
    }
    return true;
}

// Locks each mip in the format it is already stored in, without conversion. The driver's copy is
// used only where it is newer and holds the mip; otherwise the system copy is locked. That choice
// is made per mip, so one range can mix both kinds.
bool kvBitmap_LockForReadNative(kvBitmap* Bitmap, kvBitmap** Locks, std::int32_t FirstMip, std::int32_t LastMip) {
    if (!Bitmap || !Locks) {
        KVBITMAP_ERROR("LockForRead : bad bmp");
        return false;
    }
    if (!ValidRange(FirstMip, LastMip, std::min(Bitmap->Info.FirstMip, Bitmap->DriverInfo.FirstMip))) {
        KVBITMAP_ERROR("LockForRead : invalid mip");
        return false;
    }
    if (Bitmap->LockCount < 0 || Bitmap->LockOwner) {
        KVBITMAP_ERROR("LockForRead : already locked");
        return false;
    }
    for (std::int32_t mip = FirstMip; mip <= LastMip; ++mip) {
        const bool fromDriver = Bitmap->THandle && Bitmap->DriverDataNewer && mip >= Bitmap->DriverInfo.FirstMip &&
                                mip <= Bitmap->DriverInfo.LastMip;
        kvBitmap* lock =
            fromDriver ? CreateLockFromMipOnDriver(Bitmap, mip, 1) : CreateLockFromMipSystem(Bitmap, mip, 1);
        if (!lock) {
            KVBITMAP_ERROR("LockForRead : CreateLockFromMip failed");
            DropLocks(Locks, mip - FirstMip);
            return false;
        }
        Locks[mip - FirstMip] = lock;
    }
    return true;
}

namespace {

// Write locks of a range once the checks of the caller have passed.
bool MakeWriteLocks(kvBitmap* bitmap, kvBitmap** locks, std::int32_t firstMip, std::int32_t lastMip, bool driver) {
    // Each lock lowers LockCount by one, so a range of three mips leaves it at -3, and UnLock
    // settles the written data only when it is back at 0.
    for (std::int32_t mip = firstMip; mip <= lastMip; ++mip) {
        kvBitmap* lock =
            driver ? CreateLockFromMipOnDriver(bitmap, mip, -1) : CreateLockFromMipSystem(bitmap, mip, -1);
        if (!lock) {
            KVBITMAP_ERROR("LockForWrite : CreateLockFromMip failed");
            DropLocks(locks, mip - firstMip);
            return false;
        }
        locks[mip - firstMip] = lock;
    }
    return true;
}

// Mips beyond the current last one are made before they are written. A range ending below
// it locks the mips that exist rather than forgetting the higher ones.
bool ExtendSystemMips(kvBitmap* bitmap, std::int32_t lastMip) {
    if (lastMip <= bitmap->Info.LastMip) return true;
    if (Bpp(bitmap->Info.Format) > 0 && !MakeSystemMips(bitmap, bitmap->Info.LastMip, lastMip)) return false;
    bitmap->Info.LastMip = lastMip;
    return true;
}

}  // namespace

bool kvBitmap_LockForWrite(kvBitmap* Bitmap, kvBitmap** Locks, std::int32_t FirstMip, std::int32_t LastMip) {
    if (!Bitmap || !Locks) {
        KVBITMAP_ERROR("LockForWrite : bad bmp");
        return false;
    }
    // A write lock needs the bitmap to itself, so existing read locks refuse it as well.
    if (Bitmap->LockCount != 0 || Bitmap->LockOwner) {
        KVBITMAP_ERROR("LockForWrite : already locked");
        return false;
    }
    // With a driver handle the driver's copy is the one written, and its mip range is the limit.
    // The range is not extended there, unlike the system range below.
    if (Bitmap->THandle) {
        if (FirstMip < Bitmap->DriverInfo.FirstMip || LastMip > Bitmap->DriverInfo.LastMip || FirstMip > LastMip) {
            KVBITMAP_ERROR("LockForWrite : Driver : invalid mip");
            return false;
        }
        return MakeWriteLocks(Bitmap, Locks, FirstMip, LastMip, true);
    }
    if (!ValidRange(FirstMip, LastMip, Bitmap->Info.FirstMip)) {
        KVBITMAP_ERROR("LockForWrite : System : invalid mip");
        return false;
    }
    if (!ExtendSystemMips(Bitmap, LastMip)) {
        KVBITMAP_ERROR("LockForWrite : CreateLockFromMip failed");
        return false;
    }
    return MakeWriteLocks(Bitmap, Locks, FirstMip, LastMip, false);
}

bool kvBitmap_LockForWriteFormat(kvBitmap* Bitmap, kvBitmap** Locks, std::int32_t FirstMip, std::int32_t LastMip,
                                 kvPixelFormat Format) {
    if (!Bitmap || !Locks) {
        KVBITMAP_ERROR("LockForWrite : bad bmp");
        return false;
    }
    if (Bitmap->LockCount != 0 || Bitmap->LockOwner) {
        KVBITMAP_ERROR("LockForWrite : already locked");
        return false;
    }
    // When both copies have the same format, the driver's copy is preferred.
    if (Bitmap->THandle && Format == Bitmap->DriverInfo.Format) {
        if (FirstMip < Bitmap->DriverInfo.FirstMip || LastMip > Bitmap->DriverInfo.LastMip || FirstMip > LastMip) {
            KVBITMAP_ERROR("LockForWrite : invalid Driver mip");
            return false;
        }
        return MakeWriteLocks(Bitmap, Locks, FirstMip, LastMip, true);
    }
    if (Format != Bitmap->Info.Format) {
        KVBITMAP_ERROR("LockForWriteFormat : must be System or Driver Format !");
        return false;
    }
    // Writing the system copy ends in an upload when the last lock is released. The driver's
    // pixels are fetched first, or that upload would replace newer ones with old system data.
    if (Bitmap->THandle && !Update_DriverToSystem(Bitmap)) {
        KVBITMAP_ERROR("LockForWrite : Update_DriverToSystem");
        return false;
    }
    if (!ValidRange(FirstMip, LastMip, Bitmap->Info.FirstMip)) {
        KVBITMAP_ERROR("LockForWrite : invalid System mip");
        return false;
    }
    if (!ExtendSystemMips(Bitmap, LastMip)) {
        KVBITMAP_ERROR("LockForWrite : CreateLockFromMip failed");
        return false;
    }
    return MakeWriteLocks(Bitmap, Locks, FirstMip, LastMip, false);
}

// Gives the address of the lock's first pixel. For a driver lock this is the moment the driver
// memory is actually locked, and DriverBitsLocked records it so that UnLock can release it. Other
// locks simply return their one buffer.
void* kvBitmap_GetBits(kvBitmap* Lock) {
    if (!Lock) {
        KVBITMAP_ERROR("GetBits : bad bmp");
        return nullptr;
    }
    if (!Lock->LockOwner) {
        KVBITMAP_ERROR("GetBits : not a lock");
        return nullptr;
    }
    if (Lock->THandle) {
        void* bits = nullptr;
        if (!DRV_THandle_Lock(Lock->Driver, Lock->THandle, Lock->LockedDriverMip, &bits)) {
            KVBITMAP_ERROR("GetBits : THandle_Lock");
            return nullptr;
        }
        Lock->DriverBitsLocked = 1;
        return bits;
    }
    return Lock->Mips[0];
}

// Ends a lock: it corrects the owner's LockCount, releases driver memory and the alpha lock,
// uploads if needed, then drops the references and the record. With WriteBack false no mip is
// marked as written, no palette is handed back and nothing is uploaded. A failed step makes the
// answer false but does not stop the cleanup.
bool UnLock(kvBitmap* Lock, bool WriteBack) {
    if (!Lock) {
        KVBITMAP_ERROR("UnLock : bad bmp");
        return false;
    }
    kvBitmap* owner = Lock->LockOwner;
    if (!owner) {
        KVBITMAP_ERROR("UnLock : not a lock");
        return false;
    }
    bool result = true;
    bool upload = false;
    if (owner->LockCount >= 1) {
        --owner->LockCount;
    } else if (owner->LockCount < 0) {
        ++owner->LockCount;
        if (WriteBack) {
            const std::int32_t mip = Lock->Info.FirstMip;
            if (mip >= 0 && mip < kvBitmap_MaxMips) owner->MipWritten[mip] = 1;
            // A palette set on the lock while it was out goes back to the owner, the driver's one
            // first.
            kvBitmap_Palette* palette = Lock->DriverInfo.Palette ? Lock->DriverInfo.Palette : Lock->Info.Palette;
            if (palette) kvBitmap_SetPalette(owner, palette);
            if (owner->LockCount == 0) {
                // If driver memory was locked, the new pixels are already in the driver's copy, so
                // it is marked as newer. Otherwise they are in system memory and the driver must
                // be given them.
                if (Lock->DriverBitsLocked)
                    owner->DriverDataNewer = 1;
                else
                    upload = true;
            }
        }
    }
    if (Lock->DriverBitsLocked) {
        if (!DRV_THandle_UnLock(Lock->Driver, Lock->THandle, Lock->LockedDriverMip)) {
            KVBITMAP_ERROR("UnLock : thandle_unlock");
            result = false;
        }
        Lock->DriverBitsLocked = 0;
        Lock->LockedDriverMip = 0;
    }
    if (Lock->AlphaBitmap) {
        if (!UnLock(Lock->AlphaBitmap, true)) result = false;
        // Cleared because the alpha lock is gone; DestroyRecord would otherwise release it a
        // second time.
        Lock->AlphaBitmap = nullptr;
    }
    // The upload waits until the driver memory is unlocked, and runs before the owner's reference
    // is dropped, as that may free the owner.
    if (upload && owner->THandle && !Update_SystemToDriver(owner)) result = false;
    Lock->LockOwner = nullptr;
    // Returns the reference taken by MakeLock through a local pointer. A DataOwner reference is
    // returned separately by DestroyRecord, so the owner's buffer outlives this line for a lock
    // that borrows it.
    kvBitmap_Destroy(&owner);
    DestroyRecord(&Lock);
    return result;
}

bool kvBitmap_UnLock(kvBitmap* Lock) { return UnLock(Lock, true); }

bool kvBitmap_UnLockArray(kvBitmap** Locks, std::int32_t Count) {
    if (!Locks || Count < 0) {
        KVBITMAP_ERROR("UnLock : bad bmp");
        return false;
    }
    bool result = true;
    // One bad entry does not stop the loop: a null between two locks makes the answer false, yet
    // both locks are released.
    for (std::int32_t i = 0; i < Count; ++i) {
        if (!UnLock(Locks[i], false)) result = false;
        Locks[i] = nullptr;
    }
    return result;
}

// Copies a rectangle between two mips, converting between their formats as kvBitmap_BlitData
// allows. Arguments that are locks are used as they are and must name mip 0, since a lock holds a
// single mip; others are locked for the length of the call. Passing the same unlocked bitmap as
// source and target fails, because its own read lock refuses the write lock.
bool kvBitmap_BlitMipRect(kvBitmap* Src, std::int32_t SrcMip, std::int32_t SrcX, std::int32_t SrcY, kvBitmap* Dst,
                          std::int32_t DstMip, std::int32_t DstX, std::int32_t DstY, std::int32_t Width,
                          std::int32_t Height) {
    if (!Src || !Dst) {
        KVBITMAP_ERROR("BlitMipRect : bad bmp");
        return false;
    }
    kvBitmap* source = Src;
    kvBitmap* target = Dst;
    bool sourceTaken = false;
    bool targetTaken = false;
    if (Src->LockOwner) {
        if (SrcMip != 0) {
            KVBITMAP_ERROR("BlitMipRect : Src is a lock and mip != 0");
            return false;
        }
    } else {
        if (!kvBitmap_LockForReadNative(Src, &source, SrcMip, SrcMip)) {
            KVBITMAP_ERROR("BlitMipRect : LockForReadNative");
            return false;
        }
        sourceTaken = true;
    }
    // Every exit after the source lock goes through here, so that only locks taken by this call
    // are released. A failed unlock turns success into failure, because the target's upload
    // happens there.
    auto release = [&](bool result) {
        if (targetTaken && !kvBitmap_UnLock(target)) result = false;
        if (sourceTaken && !kvBitmap_UnLock(source)) result = false;
        return result;
    };
    if (Dst->LockOwner) {
        if (DstMip != 0) return release(false);
    } else {
        if (!kvBitmap_LockForWrite(Dst, &target, DstMip, DstMip)) {
            KVBITMAP_ERROR("BlitMipRect : LockForWrite");
            return release(false);
        }
        targetTaken = true;
    }

    const kvBitmap_Info& srcInfo = VisibleInfo(source);
    kvBitmap_Info& dstInfo = VisibleInfo(target);
    auto* srcBits = static_cast<std::uint8_t*>(kvBitmap_GetBits(source));
    auto* dstBits = srcBits ? static_cast<std::uint8_t*>(kvBitmap_GetBits(target)) : nullptr;
    if (!srcBits || !dstBits) {
        KVBITMAP_ERROR("BlitMipRect : GetBits");
        return release(false);
    }
    // A negative size means the smaller of the two mips, without subtracting the offsets. A source
    // 64 wide and a target 32 wide give 32, so a DstX of 8 then reaches 40 and is refused below.
    const std::int32_t width = Width < 0 ? std::min(srcInfo.Width, dstInfo.Width) : Width;
    const std::int32_t height = Height < 0 ? std::min(srcInfo.Height, dstInfo.Height) : Height;
    // Sums in 64 bits, and no negative offsets: either would point outside the buffers.
    if (SrcX < 0 || SrcY < 0 || DstX < 0 || DstY < 0 || std::int64_t{SrcX} + width > srcInfo.Width ||
        std::int64_t{SrcY} + height > srcInfo.Height || std::int64_t{DstX} + width > dstInfo.Width ||
        std::int64_t{DstY} + height > dstInfo.Height) {
        KVBITMAP_ERROR("BlitMipRect : dimensions bad");
        return release(false);
    }
    // An empty rectangle within bounds is a success with nothing to copy.
    if (width == 0 || height == 0) return release(true);
    // Strides count pixels, not bytes, so the pixel size is applied last: x 3, y 2 with a stride
    // of 16 and 4 bytes per pixel give (2 * 16 + 3) * 4 = 140.
    const std::size_t srcOffset =
        (static_cast<std::size_t>(SrcY) * static_cast<std::size_t>(srcInfo.Stride) + static_cast<std::size_t>(SrcX)) *
        static_cast<std::size_t>(Bpp(srcInfo.Format));
    const std::size_t dstOffset =
        (static_cast<std::size_t>(DstY) * static_cast<std::size_t>(dstInfo.Stride) + static_cast<std::size_t>(DstX)) *
        static_cast<std::size_t>(Bpp(dstInfo.Format));
    const bool blitted = kvBitmap_BlitData(&srcInfo, srcBits + srcOffset, source, &dstInfo, dstBits + dstOffset,
                                           target, width, height);
    return release(blitted);
}

bool kvBitmap_BlitRect(kvBitmap* Src, std::int32_t SrcX, std::int32_t SrcY, kvBitmap* Dst, std::int32_t DstX,
                       std::int32_t DstY, std::int32_t Width, std::int32_t Height) {
    return kvBitmap_BlitMipRect(Src, 0, SrcX, SrcY, Dst, 0, DstX, DstY, Width, Height);
}

bool kvBitmap_BlitBitmap(kvBitmap* Src, kvBitmap* Dst) {
    // Bitmaps of different sizes are not scaled; only the area they share from the top left corner
    // is copied.
    return kvBitmap_BlitMipRect(Src, 0, 0, 0, Dst, 0, 0, 0, -1, -1);
}

void kvBitmap_SetEngineCallback(kvBitmap_EngineCallback Callback, void* Engine) {
    // Kept for the engine's sake; nothing in the bitmap module calls it.
    engineCallback = Callback;
    engineCallbackEngine = Engine;
}
