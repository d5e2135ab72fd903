// The game definitions database and the tables derived from it. The subsystem's
// own work replaces the insides; until then the database holds no rows.
#pragma once

#include <cstdint>

struct HOSTCONTEXT;

namespace Def {

struct WorldInfo {
    std::int32_t id = 0;
    const char* name = "";
};

struct Character {
    std::int32_t id = 0;
    const char* name = "";
};

// Loads the database, replacing an older one.
void CreateDatabase();
void DestroyDatabase();
bool HasDatabase();

// Null when no row has the id (or no database is loaded).
const WorldInfo* GetWorldInfo(std::int32_t id);
const Character* GetCharacters(std::int32_t id);

}  // namespace Def

// The number of skills and the sub-skill to skill map; once after CreateDatabase.
void BuildSkillTables(HOSTCONTEXT* context);
int GetSkillCount();
void FreeItemGroupTable();
