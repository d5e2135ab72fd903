// A cursor sheet for HUD tests on a screen without installed textures: one white
// 256 x 256 bitmap served as the mouse cursor's texture by a texture manager that knows
// nothing else, so cursor mode shows a white 24 x 24 cell at the cursor. Header only.
#pragma once

#include <cstdint>

#include "definitions/texturerscmgr.h"
#include "engine/Bitmap/bitmap.h"
#include "iface/ifacecrosshair.h"

namespace testsupport {

class CursorSheetTextures : public TEXTURERSCMGR {
public:
    // The sheet is the caller's (a guiscreen's InEngine bitmap, say).
    CursorSheetTextures(HOSTCONTEXT* context, kvBitmap* sheet) : TEXTURERSCMGR(context), sheet(sheet) {}
    void* GetRef(WORD index, WORD section) override {
        return index == IFACEMOUSECURSOR::Texture && section == IFACEMOUSECURSOR::TextureGroup ? sheet : nullptr;
    }
    bool ReleaseRef(WORD, WORD) override { return true; }

    kvBitmap* sheet;
};

inline kvBitmap* MakeWhiteCursorSheet() {
    kvBitmap* sheet = kvBitmap_Create(256, 256, 1, kvPixelFormat_XRGB32);
    kvBitmap* lock = nullptr;
    if (!sheet || !kvBitmap_LockForWrite(sheet, &lock, 0, 0)) return sheet;
    auto* bits = static_cast<std::uint32_t*>(kvBitmap_GetBits(lock));
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) bits[y * lock->Info.Stride + x] = 0xFFFFFFFFu;
    kvBitmap_UnLock(lock);
    return sheet;
}

}  // namespace testsupport
