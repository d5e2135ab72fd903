#include "engine/Engine/genmgr.h"

#include <cstdio>
#include <cstring>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_file.h"
#include "engine/Bitmap/kvdraw.h"
#include "engine/Engine/engine.h"
#include "host/exception.h"
#include "host/vfile.h"

namespace {

// These throws carry at most 99 characters of text.
[[noreturn]] void ThrowCut(const char* format, const char* name) {
    char text[100];
    std::snprintf(text, sizeof(text), format, name);
    throw new EXCEPTION("%s", text);
}

}  // namespace

bool GENMGR::SetPolyRenderState(std::uint32_t Flags, std::int32_t Left, std::int32_t Top, std::int32_t Right,
                                std::int32_t Bottom) {
    kvDraw_SetState(Engine, static_cast<float>(Left), static_cast<float>(Right), static_cast<float>(Top),
                    static_cast<float>(Bottom), -1.0f, Flags);
    return true;
}

bool GENMGR::DestroyBitmap(kvBitmap* Bitmap) {
    kvBitmap* local = Bitmap;
    return kvBitmap_Destroy(&local);
}

kvBitmap* GENMGR::LoadBitmap(const char* FileName) {
    if (!FileName || !FileSystem) return nullptr;
    char name[256];
    std::snprintf(name, sizeof(name), "%s", FileName);
    // The host's localised path for the name is asked for once the host can answer it; until
    // then the localised name is the plain one.
    kvVFile* file = kvVFile_Open(FileSystem, name, VFileOpen::ReadOnly);
    if (!file && std::strcmp(name, FileName) != 0) file = kvVFile_Open(FileSystem, FileName, VFileOpen::ReadOnly);
    if (!file) return nullptr;
    kvBitmap* bitmap = kvBitmap_CreateFromFile(file, 0);
    kvVFile_Close(file);
    if (!bitmap) ThrowCut("GENMGR : Load Bitmap Failed:%s", FileName);
    if (!kvEngine_AddBitmap(Engine, bitmap, 1)) {
        kvBitmap_Destroy(&bitmap);
        ThrowCut("GENMGR : Add Bitmap Failed: %s", FileName);
    }
    return bitmap;
}
