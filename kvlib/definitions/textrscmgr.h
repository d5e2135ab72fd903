// The text resource manager: the text variants of each (index, set) of a text
// index file, looked up in the player's language. The subsystem's own work
// replaces the insides.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "definitions/baseresourcemgr.h"
#include "platform/win32/types.h"

class TEXTRSCMGR : public BASERESOURCEMGR {
public:
    TEXTRSCMGR() = default;
    explicit TEXTRSCMGR(HOSTCONTEXT* context) : BASERESOURCEMGR(context) {}

    // The count variants of one entry; the texts stay the caller's. A later entry of
    // the same (index, set) replaces the earlier one.
    virtual void AddTexts(int count, const char* const* texts, WORD index, WORD bank);

    // One of the variants of (index, set), picked with rand(). A missing entry asks
    // the next manager; without one it logs a warning and answers the entry of set 0
    // or "no text". Never null; valid while the manager keeps the entry.
    virtual const char* GetText(int index, int set, int unused = 0);

    // The manager asked when an entry is missing here; not owned.
    void SetNext(TEXTRSCMGR* next) { this->next = next; }
    TEXTRSCMGR* GetNext() const { return next; }

    void SetFlag() { flag = true; }
    bool GetFlag() const { return flag; }

private:
    const char* Pick(const std::vector<std::string>& variants) const;

    std::map<std::pair<int, int>, std::vector<std::string>> texts;  // (set, index)
    TEXTRSCMGR* next = nullptr;
    bool flag = false;
};
