/*
 * Registers actor files under an index and section and brings their definitions into the engine.
 * AddFile records the name, parameter and LOD distances in an entry; Load opens the file, creates
 * the definition and adds it to the engine, and Unload takes it out again. GetRef and Peek both go
 * through Get. OnLocalMessage answers questions about an entry from the values recorded in it.
 */
#include "definitions/actorrscmgr.h"

#include <cmath>
#include <cstring>

#include "engine/Actor/actor.h"
#include "engine/Engine/engine.h"
#include "engine/Engine/genmgr.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/hostcontext.h"
#include "host/logfile.h"
#include "host/vfile.h"

namespace {

constexpr WORD ActorRscMgrBases[] = {0, 10000, 15000, 20000, 25000, 35000, 40000, 45000, 50000, 55000};
constexpr int ActorRscMgrBuckets = 128;
constexpr float ActorRscMgrSizeMark = 99999.0f;
constexpr float ActorRscMgrSizeBase = 100000.0f;
constexpr float ActorRscMgrDistanceNotGiven = 5000.0f;

void ActorRscMgrDefaultDistances(float* distances) {
    const float defaults[4] = {0.0f, 300.0f, 500.0f, 1000.0f};
    std::memcpy(distances, defaults, sizeof defaults);
}

// The (index, section) a message block starts with; false for a block too short.
bool ActorRscMgrWhere(std::uint32_t size, std::uint32_t need, const void* data, WORD* index, WORD* section) {
    // The size needed covers the answer as well as the first four bytes, so a handler may write
    // from byte 4 on without another check: 8 for one 32-bit answer, 12 for two floats.
    if (!data || size < need) return false;
    const auto* bytes = static_cast<const unsigned char*>(data);
    *index = static_cast<WORD>(bytes[0] | bytes[1] << 8);
    *section = static_cast<WORD>(bytes[2] | bytes[3] << 8);
    return true;
}

}  // namespace

ACTORRSCMGR::ACTORRSCMGR(HOSTCONTEXT* context) : BASERESOURCEMGR(context, ActorRscMgrBases, 10, ActorRscMgrBuckets) {}

// FreeAll is called here because virtual calls still reach this class's overrides; once this
// destructor has ended they no longer do.
ACTORRSCMGR::~ACTORRSCMGR() { FreeAll(); }

WORD ACTORRSCMGR::AddFileAuto(const char* name, WORD section) { return AddFile(name, AutoIndex, section); }

WORD ACTORRSCMGR::AddFile(const char* name, WORD index, WORD section) {
    auto entry = NewEntry(name, index, section);
    // MsgMotionSource also answers -1 for an unknown entry, so its caller cannot tell the two
    // cases apart.
    entry->param = -1;
    ActorRscMgrDefaultDistances(entry->distances);
    return AddEntry(std::move(entry));
}

WORD ACTORRSCMGR::AddFile(const char* name, int count, const float* numbers, WORD index, WORD section) {
    const WORD key = AddFile(name, index, section);
    RSCENTRY* entry = FindKey(key);
    if (!numbers || count <= 0) return key;
    int at = 0;
    auto left = [&] { return count - at; };
    // The list is read front to back, and a size counts only when both leading numbers carry the
    // mark. From 100064, 100128, 7, -2, 0, 200 come radius 64, height 128, parameter 7, attribute
    // -2 and the distances 0, 200, 5000, 5000.
    if (left() >= 2 && numbers[at] >= ActorRscMgrSizeMark && numbers[at + 1] >= ActorRscMgrSizeMark) {
        entry->radius = numbers[at] - ActorRscMgrSizeBase;
        entry->height = numbers[at + 1] - ActorRscMgrSizeBase;
        at += 2;
    }
    if (left() > 0) entry->param = RscNumberToInt(numbers[at++]);
    // The sign alone tells an attribute from a distance, so a first distance below zero would be
    // taken for an attribute.
    if (left() > 0 && numbers[at] < 0.0f) entry->attribute = RscNumberToInt(numbers[at++]);
    // No distances given (a trailing attribute included): the defaults stand.
    if (left() == 0) return key;
    // Once one distance is given the defaults no longer count: open slots get 5000, and numbers
    // past the fourth are ignored.
    for (int slot = 0; slot < 4; ++slot)
        entry->distances[slot] = slot < left() ? numbers[at + slot] : ActorRscMgrDistanceNotGiven;
    // Load passes the distances on only when it creates the definition, so one already loaded has
    // to be given the new ones here.
    if (entry->loaded) kvActor_DefSetLodDistances(static_cast<kvActor_Def*>(entry->resource), 4, entry->distances);
    return key;
}

// Nothing to keep: Load adds definitions to the engine, not to a world.
void ACTORRSCMGR::SetWorld(kvWorld*) {}

bool ACTORRSCMGR::ReleaseRef(WORD index, WORD section) {
    // With effects off the base class is not asked to release anything, and the caller gets false.
    if (!EffectsOn()) return false;
    return BASERESOURCEMGR::ReleaseRef(index, section);
}

void* ACTORRSCMGR::GetRef(WORD index, WORD section) { return Get(index, section, true); }

void* ACTORRSCMGR::Peek(WORD index, WORD section) { return Get(index, section, false); }

// The one lookup behind GetRef and Peek, which differ only in the count flag they pass.
void* ACTORRSCMGR::Get(WORD index, WORD section, bool count) {
    return ServeOrIndexZero(index, section, count,
                            [](WORD, WORD) { LogMessage("@WACTORRSCMGR: Get Ref Failed : Index not found"); });
}

bool ACTORRSCMGR::Load(RSCENTRY* entry) {
    if (entry->loaded) return true;
    GENMGR* manager = context ? context->engineManager : nullptr;
    kvVFile* files = manager ? manager->GetFileSystem() : nullptr;
    kvVFile* file = files ? kvVFile_Open(files, entry->name.c_str(), 1) : nullptr;
    if (!file) {
        LogMessage("@WACTORRSCMGR : Actor File Open failed:%s", entry->name.c_str());
        return false;
    }
    kvActor_Def* definition = kvActor_DefCreateFromFile(file, EffectsOn() ? 1 : 0);
    // Closed before the result is checked, so a failed creation does not leave the file open.
    kvVFile_Close(file);
    if (!definition) {
        LogMessage("@WACTORRSCMGR : Actor Load Failed:%s", entry->name.c_str());
        return false;
    }
    kvActor_DefSetLodDistances(definition, 4, entry->distances);
    // The manager cannot be null from here on, as the file could only be opened through its file
    // system.
    if (!kvEngine_AddActorDef(manager->GetEngine(), definition)) {
        // The definition is taken out and destroyed before the throw, and the entry is still
        // marked as not loaded, so a later Load starts again from the file.
        kvEngine_RemoveActorDef(manager->GetEngine(), definition);
        kvActor_DefDestroy(&definition);
        throw EXCEPTION("ACTORRSCMGR: Actor Texture Prep Failed %s", entry->name.c_str());
    }
    entry->resource = definition;
    entry->loaded = true;
    return true;
}

void ACTORRSCMGR::Unload(RSCENTRY* entry) {
    if (!entry->loaded) return;
    auto* definition = static_cast<kvActor_Def*>(entry->resource);
    // The entry is cleared first, so it no longer points to the definition whatever the release
    // below reports.
    entry->resource = nullptr;
    entry->loaded = false;
    GENMGR* manager = context ? context->engineManager : nullptr;
    // The engine has to let go while the definition still exists, since the destroy call below may
    // free it.
    if (manager && manager->GetEngine()) kvEngine_RemoveActorDef(manager->GetEngine(), definition);
    // Only the manager's own reference goes: engine actors made from the definition still
    // hold theirs, and the last of them frees it.
    if (!kvActor_DefDestroy(&definition)) WriteLogFile("Resources.Log", "RscMgr: ActorDef still referenced\n");
}

bool ACTORRSCMGR::OnLocalMessage(std::uint32_t id, std::uint32_t size, void* data) {
    WORD index = 0, section = 0;
    auto* bytes = static_cast<unsigned char*>(data);
    switch (id) {
    case MsgMotionSource: {
        // A block that is too short counts as handled here, unlike in the two cases below, which
        // return false.
        if (!ActorRscMgrWhere(size, 8, data, &index, &section)) return true;
        const RSCENTRY* entry = Find(index, section);
        const std::int32_t answer = entry ? entry->param : -1;
        std::memcpy(bytes + 4, &answer, sizeof answer);
        return true;
    }
    case MsgSize: {
        if (!ActorRscMgrWhere(size, 12, data, &index, &section)) return false;
        const RSCENTRY* entry = Find(index, section);
        if (!entry) return false;
        std::memcpy(bytes + 4, &entry->radius, sizeof entry->radius);
        std::memcpy(bytes + 8, &entry->height, sizeof entry->height);
        return true;
    }
    case MsgAttribute: {
        if (!ActorRscMgrWhere(size, 8, data, &index, &section)) return false;
        const RSCENTRY* entry = Find(index, section);
        if (!entry) return false;
        // The sign only marks the number as an attribute in AddFile's list, so it is dropped: -2
        // is answered as 2.
        const std::int32_t answer = entry->attribute < 0 ? -entry->attribute : entry->attribute;
        std::memcpy(bytes + 4, &answer, sizeof answer);
        return true;
    }
    default:
        return BASERESOURCEMGR::OnLocalMessage(id, size, data);
    }
}
