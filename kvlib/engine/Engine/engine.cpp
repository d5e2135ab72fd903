#include "engine/Engine/engine.h"

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_driver.h"
#include "engine/Bitmap/bitmap_file.h"
#include "engine/Bitmap/bitmap_local.h"
#include "engine/Engine/bitmaplist.h"

#define ENGINE_ERROR(message) kvBitmap_LogError("engine/Engine/engine", __LINE__, message)

bool kvEngine_AddBitmap(kvEngine* Engine, kvBitmap* Bitmap, std::uint32_t Flags) {
    if (!Engine || !Engine->Bitmaps) {
        ENGINE_ERROR("kvEngine_AddBitmap:  AttachedBitmaps is NULL.");
        return false;
    }
    if (!Bitmap) {
        ENGINE_ERROR("kvEngine_AddBitmap:  Bitmap is NULL.");
        return false;
    }
    // A refused use is stored as 0 by the bitmap; attaching then falls back to a 3D texture.
    kvBitmap_SetDriverFlags(Bitmap, Flags);
    if (BitmapList_Add(Engine->Bitmaps, Bitmap)) Engine->BitmapsChanged = 1;
    return true;
}

bool kvEngine_RemoveBitmap(kvEngine* Engine, kvBitmap* Bitmap) {
    if (!Engine || !Engine->Bitmaps) {
        ENGINE_ERROR("kvEngine_RemoveBitmap:  AttachedBitmaps is NULL.");
        return false;
    }
    if (BitmapList_Remove(Engine->Bitmaps, Bitmap)) Engine->BitmapsChanged = 1;
    return true;
}

void kvEngine_SetDetailSettings(kvEngine* Engine, const kvEngine_Detail* Detail) {
    if (!Engine || !Detail) return;
    // The attached worlds take the world detail switch and the texture scale shift once worlds exist.
    Engine->Detail = *Detail;
    kvBitmap_SetLoadDetail(Detail->BitmapLoadDetail);
}
