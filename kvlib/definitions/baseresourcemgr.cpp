// Stand-in insides: entries are kept as given; the definitions subsystem's own work
// replaces the loading and the reference counts.
#include "definitions/baseresourcemgr.h"

namespace {

std::vector<float> GivenParams(int count, const float* params) {
    std::vector<float> given;
    if (!params || count <= 0) return given;
    if (count > BASERESOURCEMGR::ParamCount) count = BASERESOURCEMGR::ParamCount;
    given.assign(params, params + count);
    return given;
}

std::string NameOf(const char* name) { return name ? name : ""; }

}  // namespace

BASERESOURCEMGR::Entry& BASERESOURCEMGR::Store(WORD index, WORD bank) {
    Entry& entry = entries[{bank, index}];
    entry = Entry{};
    return entry;
}

void BASERESOURCEMGR::AddTwoNamesParams(const char* name1, const char* name2, int count, const float* params,
                                        WORD index, WORD bank) {
    Entry& entry = Store(index, bank);
    entry.name1 = NameOf(name1);
    entry.name2 = NameOf(name2);
    entry.params = GivenParams(count, params);
}

void BASERESOURCEMGR::AddNameParams(const char* name1, int count, const float* params, WORD index, WORD bank) {
    Entry& entry = Store(index, bank);
    entry.name1 = NameOf(name1);
    entry.params = GivenParams(count, params);
}

void BASERESOURCEMGR::AddTwoNames(const char* name1, const char* name2, WORD index, WORD bank) {
    Entry& entry = Store(index, bank);
    entry.name1 = NameOf(name1);
    entry.name2 = NameOf(name2);
}

void BASERESOURCEMGR::AddName(const char* name1, WORD index, WORD bank) { Store(index, bank).name1 = NameOf(name1); }

bool BASERESOURCEMGR::HasEntry(WORD index, WORD bank) const { return FindEntry(index, bank) != nullptr; }

const BASERESOURCEMGR::Entry* BASERESOURCEMGR::FindEntry(WORD index, WORD bank) const {
    auto found = entries.find({bank, index});
    return found == entries.end() ? nullptr : &found->second;
}

void* BASERESOURCEMGR::GetRef(WORD, WORD) { return nullptr; }

void BASERESOURCEMGR::ReleaseRef(WORD, WORD) {}

bool BASERESOURCEMGR::OnLocalMessage(std::uint32_t id, std::uint32_t, void*) { return id == MsgUnloadIdle; }
