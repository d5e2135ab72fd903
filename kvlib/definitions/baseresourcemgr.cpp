/*
 * Keeps a manager's resource records and decides when each resource may be unloaded. AddEntry
 * files a record in two tables, one walked for searches by name or resource and one for look-ups
 * by key, where the key is the section's base plus the index. Serve hands out a resource, either
 * counting a reference or only renewing its idle time. Release drops a reference, puts an entry
 * without references on the idle list and sweeps that list. Derived managers supply Load and
 * Unload, and a resource has to be loaded before Serve is called, since Serve returns the pointer
 * as it stands.
 */
#include "definitions/baseresourcemgr.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/Engine/genmgr.h"
#include "host/basehost.h"
#include "host/diskpath.h"
#include "host/exception.h"
#include "host/frametick.h"
#include "host/hostcontext.h"

namespace {

// The language directory as the host's path localisation gives it for an empty text.
std::string BaseRscMgrLanguageDirectory(HOSTCONTEXT* context) {
    // Without a host the directory is empty, so InLanguageDirectory then yields a relative path.
    if (!context || !context->host) return {};
    char path[256] = "";
    static_cast<LOCALRECEIVER*>(context->host)->Receive(HostMessage::LocalisePath, sizeof path, path);
    // The receiver writes into a fixed buffer, so the last byte is forced to zero before the text
    // is read as a string.
    path[sizeof path - 1] = '\0';
    return path;
}

}  // namespace

// The section count is held to 0..MaxSections, so the copy of the bases cannot run past the array.
BASERESOURCEMGR::BASERESOURCEMGR(HOSTCONTEXT* context, const WORD* sectionBases, int count, int buckets)
    : context(context), sectionCount(count < 0 ? 0 : (count > MaxSections ? MaxSections : count)), entries(buckets) {
    for (int i = 0; i < sectionCount; ++i) bases[i] = sectionBases[i];
    // Each run starts the resource log afresh.
    if (auto log = ResolveDiskPath(".", ".\\logs\\Resources.log")) {
        // The error_code form of remove does not throw for a failed delete, so a log that is
        // absent or in use does not stop the manager from being built.
        std::error_code ignored;
        std::filesystem::remove(*log, ignored);
    }
    languageDirectory = BaseRscMgrLanguageDirectory(context);
}

BASERESOURCEMGR::~BASERESOURCEMGR() { FreeAll(); }

// Starts again from First() each round because the current node is removed. Both tables and the
// idle list let go of the record before FreeEntry deletes it, so none is left with a dangling
// pointer.
void BASERESOURCEMGR::FreeAll() {
    while (HASHNODE* node = entries.First()) {
        auto* entry = static_cast<RSCENTRY*>(node->data);
        entries.Remove(node->key, nullptr, nullptr);
        byKey.Erase(entry->key);
        TakeOffIdle(entry);
        FreeEntry(entry);
    }
    byKey.Clear();
    entryCount = 0;
}

void BASERESOURCEMGR::UnloadAll() {
    for (HASHNODE* node = entries.First(); node; node = entries.Next(node)) {
        auto* entry = static_cast<RSCENTRY*>(node->data);
        TakeOffIdle(entry);
        Unload(entry);
    }
}

// ---- keys

WORD BASERESOURCEMGR::MakeKey(WORD index, WORD section) const {
    if (section >= sectionCount) return AutoIndex;
    return static_cast<WORD>(bases[section] + index);
}

// The bases need not be sorted, and of equal bases the later section wins. With bases 0 and 100,
// key 120 gives section 1, index 20, even if it was added as section 0, index 120.
bool BASERESOURCEMGR::SplitKey(WORD key, WORD* index, WORD* section) const {
    int best = -1;
    for (int i = 0; i < sectionCount; ++i)
        if (bases[i] <= key && (best < 0 || bases[i] >= bases[best])) best = i;
    if (best < 0) return false;
    if (index) *index = static_cast<WORD>(key - bases[best]);
    if (section) *section = static_cast<WORD>(best);
    return true;
}

// ---- entries

std::unique_ptr<RSCENTRY> BASERESOURCEMGR::NewEntry(const char* name, WORD index, WORD section) const {
    if (section >= sectionCount) throw EXCEPTION("RESOURCEMGR: no section %i", static_cast<int>(section));
    auto entry = std::make_unique<RSCENTRY>();
    entry->key = index == AutoIndex ? AutoIndex : MakeKey(index, section);
    entry->name = name ? name : "";
    return entry;
}

WORD BASERESOURCEMGR::AddEntry(std::unique_ptr<RSCENTRY> entry) {
    if (entry->key == AutoIndex) {
        // With keys 0 and 5 given explicitly, the counter stands at 6 and the next automatic entry
        // gets 6, not 1.
        entry->key = nextFreeKey++;
        // The counter only passes keys below the highest one given; a key in use is skipped.
        while (FindKey(entry->key) && entry->key != AutoIndex) entry->key = nextFreeKey++;
        // 0xFFFF marks an automatic index, so it cannot serve as a real key; reaching it means the
        // counter has run out.
        if (entry->key == AutoIndex) throw EXCEPTION("RESOURCEMGR: duplicate index %i", static_cast<int>(AutoIndex));
    } else if (FindKey(entry->key)) {
        throw EXCEPTION("RESOURCEMGR: duplicate index %i", static_cast<int>(entry->key));
    } else if (entry->key + 1 > nextFreeKey) {
        nextFreeKey = static_cast<WORD>(entry->key + 1);
    }
    const WORD key = entry->key;
    // The unique_ptr still owns the record here, so a throw from Reserve or entries.Insert frees
    // it. Ownership passes to the manager at release().
    byKey.Reserve();
    entries.Insert(entry.get(), key);
    byKey.Insert(key, entry.release());
    ++entryCount;
    return key;
}

RSCENTRY* BASERESOURCEMGR::FindKey(WORD key) const { return byKey.Find(key); }

RSCENTRY* BASERESOURCEMGR::Find(WORD index, WORD section) const {
    // MakeKey answers AutoIndex for an unknown section, so the section is checked first rather
    // than looking that marker up as a key.
    if (section >= sectionCount) return nullptr;
    return FindKey(MakeKey(index, section));
}

const RSCENTRY* BASERESOURCEMGR::FindEntry(WORD index, WORD section) const { return Find(index, section); }

// Unload runs whether or not the entry was ever loaded, so an override has to cope with an entry
// that holds nothing.
void BASERESOURCEMGR::FreeEntry(RSCENTRY* entry) {
    if (!entry) return;
    Unload(entry);
    delete entry;
}

WORD BASERESOURCEMGR::AddFileAuto(const char* name, const char*, WORD section) { return AddFileAuto(name, section); }

WORD BASERESOURCEMGR::AddFile(const char* name, const char*, int, const float*, WORD index, WORD section) {
    return AddFile(name, index, section);
}

WORD BASERESOURCEMGR::AddFile(const char* name, int, const float*, WORD index, WORD section) {
    return AddFile(name, index, section);
}

WORD BASERESOURCEMGR::AddFile(const char* name, const char*, WORD index, WORD section) {
    return AddFile(name, index, section);
}

bool BASERESOURCEMGR::HasEntry(WORD index, WORD section) {
    // With effects off every entry is reported as present, so true does not prove that a record
    // exists.
    if (!EffectsOn()) return true;
    return Find(index, section) != nullptr;
}

bool BASERESOURCEMGR::FindByName(const char* name, bool, WORD* index, WORD* section) {
    if (!name) return false;
    for (HASHNODE* node = entries.First(); node; node = entries.Next(node)) {
        auto* entry = static_cast<RSCENTRY*>(node->data);
        // The comparison is exact, including case, and the first match in the table's walk order
        // wins.
        if (entry->name == name) return SplitKey(entry->key, index, section);
    }
    return false;
}

bool BASERESOURCEMGR::FindByName(const char* name, WORD* index, WORD* section) {
    return FindByName(name, false, index, section);
}

bool BASERESOURCEMGR::FindByResource(const void* resource, WORD* index, WORD* section) {
    if (!resource) return false;
    for (HASHNODE* node = entries.First(); node; node = entries.Next(node)) {
        auto* entry = static_cast<RSCENTRY*>(node->data);
        if (entry->resource == resource) return SplitKey(entry->key, index, section);
    }
    return false;
}

// The pointer belongs to the entry's own string and lasts only as long as the entry and its name
// do.
const char* BASERESOURCEMGR::GetName(WORD index, WORD section) {
    const RSCENTRY* entry = Find(index, section);
    return entry && !entry->name.empty() ? entry->name.c_str() : nullptr;
}

// ---- lifetime

bool BASERESOURCEMGR::Load(RSCENTRY*) { return true; }

void BASERESOURCEMGR::Unload(RSCENTRY*) {}

bool BASERESOURCEMGR::EffectsOn() const { return !context || context->effectsOn != 0; }

bool BASERESOURCEMGR::CanUnload() const {
    return !context || !context->engineManager || context->engineManager->CanBeginFrame();
}

void BASERESOURCEMGR::TakeOffIdle(RSCENTRY* entry) { entry->idleNode.Unlink(); }

// Unlinking first lets an entry already on the list move to the tail with a fresh time. This keeps
// the list ordered by release time, which SweepIdle relies on.
void BASERESOURCEMGR::MakeIdle(RSCENTRY* entry) {
    TakeOffIdle(entry);
    entry->releaseTime = GetTimeMs();
    idle.Append(&entry->idleNode);
}

void BASERESOURCEMGR::Touch(RSCENTRY* entry) {
    if (entry->refCount <= 0) MakeIdle(entry);
}

std::size_t BASERESOURCEMGR::IdleCount() const {
    std::size_t count = 0;
    for (const LIST* node = idle.next; node; node = node->next) ++count;
    return count;
}

void BASERESOURCEMGR::SweepIdle(bool all) {
    if (!CanUnload()) return;
    const std::uint32_t now = GetTimeMs();
    while (LIST* node = idle.next) {
        auto* entry = static_cast<RSCENTRY*>(node->data);
        // The first entry that is not due ends the sweep, as those behind it were released later.
        // At 45000 ms an entry released at 10000 goes, while one released at 25000 stays.
        if (!all && !TimeReached(now, entry->releaseTime, IdleMs)) break;
        TakeOffIdle(entry);
        Unload(entry);
    }
}

bool BASERESOURCEMGR::Release(RSCENTRY* entry) {
    TakeOffIdle(entry);
    --entry->refCount;
    if (entry->refCount <= 0) MakeIdle(entry);
    SweepIdle(false);
    // A release without a matching reference takes the count from 0 to -1; it is set back to 0 so
    // that the next reference counts as 1.
    if (entry->refCount < 0) entry->refCount = 0;
    return true;
}

bool BASERESOURCEMGR::ReleaseRef(WORD index, WORD section) {
    RSCENTRY* entry = Find(index, section);
    if (!entry) return false;
    return Release(entry);
}

bool BASERESOURCEMGR::OnLocalMessage(std::uint32_t id, std::uint32_t, void*) {
    if (id != MsgUnloadIdle) return false;
    // The message counts as handled even when an open frame keeps the sweep from unloading
    // anything.
    SweepIdle(true);
    return true;
}

std::string BASERESOURCEMGR::InLanguageDirectory(const char* name) const {
    std::string_view rest(name ? name : "");
    while (!rest.empty() && (rest.front() == '.' || rest.front() == '/' || rest.front() == '\\')) rest.remove_prefix(1);
    // No separator is added, so the language directory must end in one itself. "..\data\a.txt"
    // becomes the directory followed by "data\a.txt".
    return languageDirectory + std::string(rest);
}

void* BASERESOURCEMGR::Serve(RSCENTRY* entry, bool count) {
    if (count) {
        TakeOffIdle(entry);
        ++entry->refCount;
    } else {
        Touch(entry);
    }
    return entry->resource;
}
