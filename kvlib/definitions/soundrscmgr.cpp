/*
 * Registers sound names under (index, section) and turns them into engine sound ids on first
 * request. GetRef and Peek both run through Get, which finds the entry or the fallback, calls Load
 * and hands the entry to Serve; they differ only in the count flag. Unload gives the id back to
 * the engine manager and readies the entry for another Load.
 */
#include "definitions/soundrscmgr.h"

#include "engine/Engine/genmgr.h"
#include "host/errorlog.h"
#include "host/hostcontext.h"

namespace {

constexpr WORD SoundRscMgrBases[] = {0, 5000, 10000, 15000, 20000, 25000, 30000, 35000, 40000, 45000};
constexpr int SoundRscMgrBuckets = 128;

}  // namespace

SOUNDRSCMGR::SOUNDRSCMGR(HOSTCONTEXT* context) : BASERESOURCEMGR(context, SoundRscMgrBases, 10, SoundRscMgrBuckets) {}

// Called here because virtual calls made during the base destructor would no longer reach this
// class's Unload.
SOUNDRSCMGR::~SOUNDRSCMGR() { FreeAll(); }

WORD SOUNDRSCMGR::AddFileAuto(const char* name, WORD section) { return AddFile(name, AutoIndex, section); }

WORD SOUNDRSCMGR::AddFile(const char* name, WORD index, WORD section) {
    return AddEntry(NewEntry(name, index, section));
}

void SOUNDRSCMGR::SetWorld(kvWorld* world) {
    if (!world) UnloadAll();
}

bool SOUNDRSCMGR::ReleaseRef(WORD index, WORD section) {
    if (!EffectsOn()) return BASERESOURCEMGR::ReleaseRef(0, FallbackSection);
    return BASERESOURCEMGR::ReleaseRef(index, section);
}

void* SOUNDRSCMGR::GetRef(WORD index, WORD section) { return Get(index, section, true); }

void* SOUNDRSCMGR::Peek(WORD index, WORD section) { return Get(index, section, false); }

void* SOUNDRSCMGR::Get(WORD index, WORD section, bool count) {
    if (!EffectsOn()) return nullptr;
    RSCENTRY* entry = Find(index, section);
    if (!entry) {
        LogMessage("@WSOUNDRSCMGR: Get Ref Failed : Index not found I:%i S:%i", index, section);
        entry = Find(0, FallbackSection);
        // A content sound with no fallback used to end the world screen; it stays silent.
        if (!entry) {
            LogMessage("@WSOUNDRSCMGR: Get Ref Failed : Index not found I:%i S:%i", 0, FallbackSection);
            return nullptr;
        }
    }
    Load(entry);
    return Serve(entry, count);
}

bool SOUNDRSCMGR::Load(RSCENTRY* entry) {
    if (entry->loaded) return true;
    GENMGR* manager = context ? context->engineManager : nullptr;
    std::uint32_t id = 0;
    if (manager) {
        id = manager->LoadSound(InLanguageDirectory(entry->name.c_str()).c_str());
        if (id == 0) id = manager->LoadSound(entry->name.c_str());
    }
    if (id == 0) LogMessage("@WSOUNDMGR : Sound File Open failed:%s", entry->name.c_str());
    // The pointer value is the id itself, not an address: id 7 is stored as pointer 7 and SoundId
    // turns it back, so it must not be dereferenced.
    entry->resource = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
    // Set even when the id is 0, so a file that does not open is tried and logged once, then stays
    // null until Unload clears the flag.
    entry->loaded = true;
    return true;
}

void SOUNDRSCMGR::Unload(RSCENTRY* entry) {
    if (!entry->loaded) return;
    const std::uint32_t id = SoundId(entry->resource);
    GENMGR* manager = context ? context->engineManager : nullptr;
    if (manager && id != 0) manager->FreeSound(id);
    entry->resource = nullptr;
    entry->loaded = false;
}
