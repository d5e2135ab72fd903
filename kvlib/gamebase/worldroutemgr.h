// The route table across worlds: for every world its route entities (world-change
// exits and the places of characters and objects), and the search that tells a player
// where to walk to reach a thing in another world.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

// A typed point of one world. Exits (kinds 1 and 2) carry as id the world they lead to.
struct ENTITYROUTEINFO {
    std::int32_t kind = 0;
    std::int32_t id = 0;  // -1 stands for any id
    float position[3] = {0, 0, 0};
};

// One world of the table.
struct WORLDROUTEDATA {
    std::int32_t worldId = 0;
    std::uint8_t visited = 0;  // only during a search
    // Ordered by kind, then id; an id of -1 never counts as less, and a new entity goes
    // after every entity it does not precede.
    std::vector<ENTITYROUTEINFO> entities;
    std::vector<ENTITYROUTEINFO> exits;  // the entities of kind 1 or 2, in the order added
};

// The 48-byte record of FindRoute and GetNextEntity.
struct WORLDROUTEQUERY {
    std::int32_t kind = 0;
    std::int32_t id = -1;       // -1 wants any id
    std::int32_t worldId = 0;   // FindRoute: the current world; GetNextEntity: the world to list
    float position[3] = {0, 0, 0};  // FindRoute: where the searcher stands
    std::int32_t reserved = 0;      // set to 0 by FindRoute
    float point[3] = {0, 0, 0};     // out: where to go, or the listed entity's position
    std::int32_t nextWorld = -1;    // out: the next world on the way; -1 when the target is here or none
    std::int32_t targetWorld = -1;  // out: the world that holds the target; -1 when none
};
static_assert(sizeof(WORLDROUTEQUERY) == 48);

class WORLDROUTEMGR {
public:
    virtual ~WORLDROUTEMGR() = default;
    // Breadth-first over the worlds' exits from the query's world to the nearest world that
    // holds an entity of the wanted kind and id. False when no world does.
    virtual bool FindRoute(WORLDROUTEQUERY* query) = 0;
    // The next entity of the wanted kind and id in the query's world after the ordinal-th;
    // start with 0 and call again until false.
    virtual bool GetNextEntity(WORLDROUTEQUERY* query, std::int32_t* ordinal) = 0;
    virtual bool Initialize() = 0;
    virtual void AddEntity(std::int32_t worldId, const float position[3], std::int32_t kind, std::int32_t id) = 0;
    // False when the file cannot be written.
    virtual bool Save(const char* path) = 0;
    // False, with an empty table, when the file does not open or is short or damaged.
    virtual bool Load(const char* path) = 0;
    virtual void Clear() = 0;
};

class WORLDROUTEMGRDEF : public WORLDROUTEMGR {
public:
    bool FindRoute(WORLDROUTEQUERY* query) override;
    bool GetNextEntity(WORLDROUTEQUERY* query, std::int32_t* ordinal) override;
    bool Initialize() override;
    void AddEntity(std::int32_t worldId, const float position[3], std::int32_t kind, std::int32_t id) override;
    bool Save(const char* path) override;
    bool Load(const char* path) override;
    void Clear() override;

    // The table by world id, ascending.
    const std::map<std::int32_t, WORLDROUTEDATA>& Worlds() const { return worlds; }

private:
    WORLDROUTEDATA* GetWorld(std::int32_t worldId);
    const WORLDROUTEDATA* FindWorld(std::int32_t worldId) const;

    std::map<std::int32_t, WORLDROUTEDATA> worlds;
};
