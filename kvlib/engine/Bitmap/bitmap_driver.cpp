#include "engine/Bitmap/bitmap_driver.h"

#include "engine/Bitmap/bitmap_local.h"
#include "engine/Bitmap/palette.h"

#define DRIVER_ERROR(message) kvBitmap_LogError("kvlib/engine/Bitmap/bitmap_driver", __LINE__, message)

bool DRV_THandle_GetInfo(DRV_Driver*, DRV_THandle*, std::int32_t, DRV_THandleInfo*) { return false; }
bool DRV_THandle_Lock(DRV_Driver*, DRV_THandle*, std::int32_t, void**) { return false; }
bool DRV_THandle_UnLock(DRV_Driver*, DRV_THandle*, std::int32_t) { return false; }
bool DRV_THandle_Destroy(DRV_Driver*, DRV_THandle*) { return false; }

namespace {

bool IsIsolated(const kvBitmap* bitmap) {
    return bitmap && !bitmap->LockOwner && !bitmap->DataOwner && bitmap->LockCount == 0;
}

}  // namespace

bool kvBitmap_AttachToDriver(kvBitmap* Bitmap, DRV_Driver* Driver, std::uint32_t) {
    if (!IsIsolated(Bitmap)) {
        DRIVER_ERROR("AttachToDriver : not an isolated bitmap");
        return false;
    }
    if (Bitmap->Driver && Bitmap->Driver == Driver) return true;
    if (!kvBitmap_DetachDriver(Bitmap, true)) {
        DRIVER_ERROR("AttachToDriver : detach failed");
        return false;
    }
    if (!Driver) return true;
    DRIVER_ERROR("Bitmap_CreateTHandle : no formats found!");
    return false;
}

bool kvBitmap_DetachDriver(kvBitmap* Bitmap, bool) {
    if (!IsIsolated(Bitmap)) {
        DRIVER_ERROR("DetachDriver : not an isolated bitmap!");
        return false;
    }
    // Nothing can be attached yet, so there is no driver copy to keep.
    Bitmap->DriverInfo = kvBitmap_Info{};
    Bitmap->Driver = nullptr;
    Bitmap->THandle = nullptr;
    Bitmap->LockedDriverMip = 0;
    Bitmap->DriverBitsLocked = 0;
    Bitmap->DriverDataNewer = 0;
    return true;
}

DRV_THandle* kvBitmap_GetTHandle(kvBitmap* Bitmap) { return Bitmap ? Bitmap->THandle : nullptr; }

DRV_THandle* Bitmap_CreateTHandle(DRV_Driver*, std::int32_t, std::int32_t, std::int32_t, kvPixelFormat,
                                  kvPixelFormat, std::int32_t, std::int32_t, std::int32_t, std::uint32_t) {
    DRIVER_ERROR("Bitmap_CreateTHandle : no formats found!");
    return nullptr;
}

bool Update_SystemToDriver(kvBitmap* Bitmap) {
    kvBitmap* owner = Bitmap && Bitmap->LockOwner ? Bitmap->LockOwner : Bitmap;
    if (!kvBitmap_IsOriginal(owner)) {
        DRIVER_ERROR("Update_SystemToDriver : not an original bitmap");
        return false;
    }
    DRIVER_ERROR("Update_SystemToDriver : no driver data");
    return false;
}

bool Update_DriverToSystem(kvBitmap* Bitmap) {
    kvBitmap* owner = Bitmap && Bitmap->LockOwner ? Bitmap->LockOwner : Bitmap;
    if (!kvBitmap_IsOriginal(owner)) {
        DRIVER_ERROR("Update_DriverToSystem : not an original bitmap");
        return false;
    }
    DRIVER_ERROR("Update_DriverToSystem : no driver data");
    return false;
}

bool MakeDriverLockInfo(kvBitmap*, std::int32_t, kvBitmap_Info*) { return false; }

kvBitmap* CreateLockFromMipOnDriver(kvBitmap*, std::int32_t, std::int32_t) { return nullptr; }

bool AllocPal(kvBitmap* Bitmap, kvPixelFormat Format, DRV_Driver* Driver) {
    if (!Bitmap) return false;
    if (Driver) return false;  // driver palettes need a render driver
    kvBitmap_Info& info = Bitmap->Info;
    if (info.Palette) return true;
    kvBitmap_Palette* palette = kvBitmap_Palette_Create(
        kvPixelFormat_IsValid(Format) && kvPixelFormat_IsRaw(Format) ? Format : kvPixelFormat_XRGB32, 256);
    if (!palette) return false;
    if (info.HasColorKey) {
        if (!palette->HasColorKey) palette->ColorKey = 1;
        palette->HasColorKey = 1;
        palette->KeyIndex = static_cast<std::int32_t>(info.ColorKey);
    }
    info.Palette = palette;
    return true;
}
