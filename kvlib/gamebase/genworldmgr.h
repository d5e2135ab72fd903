// The engine manager's shared world list: a world file is loaded once, handed to every
// later request by name and freed with its last user. An attached world placed inside the
// current one. Also a small combo box over a list of texts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/list.h"
#include "platform/win32/kernel.h"

struct kvEngine;
struct kvWorld;
struct kvTransform;
struct HOSTCONTEXT;
class WORLDMGR;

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

// A second world placed inside the current one (a building interior an outdoor terrain
// world shows); a node of the world manager's sub-world list. It holds one user of the
// shared world from construction to destruction.
class AWORLD : public LIST {
public:
    static constexpr std::size_t DescriptionSize = 240;
    static constexpr int MaxHints = 10;
    // Where the sub-world description keeps its fields; the 48 bytes at 68 are the terrain's.
    static constexpr std::size_t WorldAt = 0;
    static constexpr std::size_t PositionAt = 8;
    static constexpr std::size_t PlacementAt = 20;
    static constexpr std::size_t HintCountAt = 116;
    static constexpr std::size_t HintsAt = 120;
    static constexpr std::size_t HintSize = 12;

    // Loads the world through the context's engine manager (in the engine's render list when
    // effects are on) and keeps up to MaxHints "TerrainRenderHint" positions. Throws EXCEPTION
    // when the world does not load. A null placement stands for no rotation or translation.
    AWORLD(HOSTCONTEXT* context, WORLDMGR* worldManager, const char* name, const float position[3],
           const kvTransform* placement);
    ~AWORLD() override;  // releases this user of the world
    AWORLD(const AWORLD&) = delete;
    AWORLD& operator=(const AWORLD&) = delete;

    kvWorld* GetEngineWorld() const { return world; }
    const char* GetName() const { return name.get(); }
    // The description handed to the terrain, which may fill in its own share.
    std::span<std::byte, DescriptionSize> GetDescription() { return description; }
    std::span<const std::byte, DescriptionSize> GetDescription() const { return description; }

private:
    void ReadHints();

    HOSTCONTEXT* context;
    std::unique_ptr<char[]> name;
    kvWorld* world = nullptr;
    float position[3];
    std::array<std::byte, DescriptionSize> description{};
};

// An ImGui combo box over the items. The current choice is the first item equal to
// *selected (none when *selected is null or names no item); when the user picks one,
// *selected points to it. Returns whether the choice changed; false with no items.
bool ComboFromStrings(const char* label, const std::vector<std::string>& items, const std::string** selected);
