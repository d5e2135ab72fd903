// The engine manager's shared world list: a world file is loaded once, handed to every
// later request by name and freed with its last user. Also a small combo box over a list
// of texts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/list.h"
#include "platform/win32/kernel.h"

struct kvEngine;
struct kvWorld;

// One loaded world. Deleting the entry frees a world it still holds and unlinks it.
class GENWORLDLIST : public LIST {
public:
    GENWORLDLIST() = default;
    ~GENWORLDLIST() override;
    GENWORLDLIST(const GENWORLDLIST&) = delete;
    GENWORLDLIST& operator=(const GENWORLDLIST&) = delete;

    std::unique_ptr<char[]> name;  // null for an empty world, which is never shared
    std::int32_t userCount = 0;
    std::int32_t engineCount = 0;  // users that asked for the world in the engine's render list
    kvWorld* world = nullptr;
};

// The first entry from first on whose name matches ignoring case, or null.
GENWORLDLIST* FindWorldEntry(GENWORLDLIST* first, const char* name);

class GENWORLDMGR {
public:
    GENWORLDMGR(kvEngine* engine, std::uint8_t createFlag);
    ~GENWORLDMGR();  // frees every listed world
    GENWORLDMGR(const GENWORLDMGR&) = delete;
    GENWORLDMGR& operator=(const GENWORLDMGR&) = delete;

    // The shared world of that file name, loaded on first use; null gives a new empty world
    // every time. Throws EXCEPTION "World File Open failed:<name>" when the file does not
    // open; null when it opens but no world can be made of it.
    kvWorld* GetWorld(const char* name, bool addToEngine);
    // Drops one user; the last one takes the world out of the engine and frees it.
    // A world the list does not hold is left alone.
    void FreeWorld(kvWorld* world);

private:
    GENWORLDLIST* FirstEntry() { return static_cast<GENWORLDLIST*>(head.next); }
    void ReleaseWorld(kvWorld* world, bool inEngine);

    LIST head;
    kvEngine* engine;
    std::uint8_t createFlag;
    CRITICAL_SECTION lock;
};

// An ImGui combo box over the items. The current choice is the first item equal to
// *selected (none when *selected is null or names no item); when the user picks one,
// *selected points to it. Returns whether the choice changed; false with no items.
bool ComboFromStrings(const char* label, const std::vector<std::string>& items, const std::string** selected);
