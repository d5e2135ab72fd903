// "SetFormat": a one-shot kind that converts a world bitmap to another pixel format
// when it is made (alpha from brightness first when the new format wants alpha the
// bitmap lacks) and does nothing on later frames.
#include <cstdint>
#include <cstdlib>
#include <new>

#include "engine/Bitmap/bitmap.h"
#include "engine/Engine/kverrorlog.h"
#include "procedurals/proceng.h"

namespace {

struct SetFormatFx {
    kvBitmap* Bitmap;  // one reference
};

void* CreateSetFormat(kvBitmap** bitmapRef, const char* params) {
    if (!bitmapRef || !*bitmapRef) return nullptr;
    // The engine passes "" for a procedural without parameters: that is the default.
    const kvPixelFormat format =
        (!params || *params == '\0') ? kvPixelFormat_ARGB4444 : static_cast<kvPixelFormat>(std::atoi(params));
    if (!kvPixelFormat_IsValid(format)) return nullptr;

    auto* fx = new (std::nothrow) SetFormatFx{*bitmapRef};
    if (!fx) return nullptr;
    kvBitmap_CreateRef(fx->Bitmap);

    // The system copy is the one the conversion changes.
    if (kvPixelFormat_HasAlpha(format) && !kvPixelFormat_HasAlpha(fx->Bitmap->Info.Format))
        kvBitmapUtil_AlphaFromGray(fx->Bitmap);
    // A failed conversion leaves the bitmap as it was; the procedural still exists.
    if (!kvBitmap_ConvertFormat(fx->Bitmap, format))
        kvErrorLog_Record(-1, "kvlib/procedurals/setformat", "RELEASE", __LINE__, "Setformat failed!", nullptr);
    return fx;
}

void DestroySetFormat(void* instance) {
    auto* fx = static_cast<SetFormatFx*>(instance);
    if (!fx) return;
    if (fx->Bitmap) kvBitmap_Destroy(&fx->Bitmap);
    delete fx;
}

std::int32_t AnimateSetFormat(void*, float) { return 1; }

}  // namespace

const ProcKindTable* SetFormat_GetProcKindTable() {
    static const ProcKindTable table{0, ProcKindTable_Tag, "SetFormat", CreateSetFormat, DestroySetFormat,
                                     AnimateSetFormat};
    return &table;
}
