// Textures by (index, section) from ".\gfx\gfx.ini": bitmaps with an optional alpha
// bitmap, added to the engine on first use. With effects off nothing is served.
#pragma once

#include "definitions/baseresourcemgr.h"

class TEXTURERSCMGR : public BASERESOURCEMGR {
public:
    explicit TEXTURERSCMGR(HOSTCONTEXT* context);
    ~TEXTURERSCMGR() override;

    WORD AddFileAuto(const char* name, const char* second, WORD section) override;
    WORD AddFileAuto(const char* name, WORD section) override;
    WORD AddFile(const char* name, const char* second, int count, const float* numbers, WORD index,
                 WORD section) override;
    WORD AddFile(const char* name, int count, const float* numbers, WORD index, WORD section) override;
    WORD AddFile(const char* name, const char* second, WORD index, WORD section) override;
    WORD AddFile(const char* name, WORD index, WORD section) override;
    void SetWorld(kvWorld* world) override;
    bool ReleaseRef(WORD index, WORD section) override;
    // The bitmap (a kvBitmap), or null: effects off, or neither the index nor index 0 of
    // its section can be had (logged).
    void* GetRef(WORD index, WORD section) override;
    void* Peek(WORD index, WORD section) override;

protected:
    bool Load(RSCENTRY* entry) override;
    void Unload(RSCENTRY* entry) override;

private:
    void* Get(WORD index, WORD section, bool count);
};
