// Actor definitions by (index, section) from ".\models\models.ini", with the sizes,
// motion source and level-of-detail distances the index file gives each model.
#pragma once

#include "definitions/baseresourcemgr.h"

class ACTORRSCMGR : public BASERESOURCEMGR {
public:
    // Local messages; each block starts with u16 index and u16 section.
    static constexpr std::uint32_t MsgMotionSource = 1004;  // size 8: i32 answer at 4
    static constexpr std::uint32_t MsgSize = 1006;          // size 12: f32 radius at 4, f32 height at 8
    static constexpr std::uint32_t MsgAttribute = 1020;     // size 8: i32 answer at 4

    explicit ACTORRSCMGR(HOSTCONTEXT* context);
    ~ACTORRSCMGR() override;

    bool OnLocalMessage(std::uint32_t id, std::uint32_t size, void* data) override;
    WORD AddFileAuto(const char* name, WORD section) override;
    using BASERESOURCEMGR::AddFileAuto;
    // The numbers: a size (two values of at least 99999, less 100000), the motion
    // source, a negative extra attribute, then up to four distances.
    WORD AddFile(const char* name, int count, const float* numbers, WORD index, WORD section) override;
    WORD AddFile(const char* name, WORD index, WORD section) override;
    using BASERESOURCEMGR::AddFile;
    void SetWorld(kvWorld* world) override;
    bool ReleaseRef(WORD index, WORD section) override;
    // The kvActor_Def, or null when neither the index nor index 0 of its section loads.
    void* GetRef(WORD index, WORD section) override;
    void* Peek(WORD index, WORD section) override;

protected:
    bool Load(RSCENTRY* entry) override;
    void Unload(RSCENTRY* entry) override;

private:
    void* Get(WORD index, WORD section, bool count);
};
