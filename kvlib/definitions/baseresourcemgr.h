// The resource managers' common base: the index-file reader hands it the entries,
// the game takes and drops references by (index, bank). The subsystem's own work
// replaces the insides (loading, idle unloading); this keeps the entries only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "base/object.h"
#include "platform/win32/types.h"

struct HOSTCONTEXT;

class BASERESOURCEMGR : public ERRORCLASS {
public:
    // Number of floats in a parameter block; 99998.0 marks a value not given.
    static constexpr int ParamCount = 10;
    static constexpr float ParamNotGiven = 99998.0f;
    // Local message that unloads every idle entry.
    static constexpr std::uint32_t MsgUnloadIdle = 1027;

    BASERESOURCEMGR() = default;
    explicit BASERESOURCEMGR(HOSTCONTEXT* context) : context(context) {}

    // One index-file entry each. Names and the parameter block (ParamCount floats,
    // count of them given) stay the caller's: copy what is kept. A later entry of
    // the same (index, bank) replaces the earlier one.
    virtual void AddTwoNamesParams(const char* name1, const char* name2, int count, const float* params,
                                   WORD index, WORD bank);
    virtual void AddNameParams(const char* name1, int count, const float* params, WORD index, WORD bank);
    virtual void AddTwoNames(const char* name1, const char* name2, WORD index, WORD bank);
    virtual void AddName(const char* name1, WORD index, WORD bank);

    virtual bool HasEntry(WORD index, WORD bank) const;
    // The resource with one more reference, loaded on first use; null (and no
    // reference taken) when there is no such entry or nothing could be loaded.
    // Nothing is loaded here: the loaders come with the managers' own work.
    virtual void* GetRef(WORD index, WORD bank);
    virtual void ReleaseRef(WORD index, WORD bank);
    // MsgUnloadIdle drops what no reference holds; true when the message was handled.
    virtual bool OnLocalMessage(std::uint32_t id, std::uint32_t size, void* data);

    // One registered entry, as the index file gave it.
    struct Entry {
        std::string name1;
        std::string name2;
        std::vector<float> params;  // the given values only
    };
    // Null when there is no entry of (index, bank).
    const Entry* FindEntry(WORD index, WORD bank) const;
    std::size_t EntryCount() const { return entries.size(); }
    HOSTCONTEXT* GetContext() const { return context; }

protected:
    Entry& Store(WORD index, WORD bank);

private:
    HOSTCONTEXT* context = nullptr;
    std::map<std::pair<WORD, WORD>, Entry> entries;  // (bank, index)
};

// The managers the host creates, one per index file.
class TEXTURERSCMGR : public BASERESOURCEMGR {
public:
    explicit TEXTURERSCMGR(HOSTCONTEXT* context) : BASERESOURCEMGR(context) {}
};

class ACTORRSCMGR : public BASERESOURCEMGR {
public:
    explicit ACTORRSCMGR(HOSTCONTEXT* context) : BASERESOURCEMGR(context) {}
};

class SOUNDRSCMGR : public BASERESOURCEMGR {
public:
    explicit SOUNDRSCMGR(HOSTCONTEXT* context) : BASERESOURCEMGR(context) {}
};
