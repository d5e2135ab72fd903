// Sounds by (index, section) from ".\sound\Sound.ini", loaded through the engine
// manager. The resource is the engine manager's sound id; with effects off nothing is
// served, and a missing index falls back to index 0 of section 1.
#pragma once

#include "definitions/baseresourcemgr.h"

class SOUNDRSCMGR : public BASERESOURCEMGR {
public:
    static constexpr WORD FallbackSection = 1;

    explicit SOUNDRSCMGR(HOSTCONTEXT* context);
    ~SOUNDRSCMGR() override;

    WORD AddFileAuto(const char* name, WORD section) override;
    using BASERESOURCEMGR::AddFileAuto;
    WORD AddFile(const char* name, WORD index, WORD section) override;
    using BASERESOURCEMGR::AddFile;
    // A null world unloads every loaded sound.
    void SetWorld(kvWorld* world) override;
    bool ReleaseRef(WORD index, WORD section) override;
    // The sound id as a pointer value; null with effects off, for a sound that did not
    // open, or when neither the index nor the fallback exists (logged).
    void* GetRef(WORD index, WORD section) override;
    void* Peek(WORD index, WORD section) override;

    static std::uint32_t SoundId(void* resource) {
        return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(resource));
    }

protected:
    bool Load(RSCENTRY* entry) override;
    void Unload(RSCENTRY* entry) override;

private:
    void* Get(WORD index, WORD section, bool count);
};
