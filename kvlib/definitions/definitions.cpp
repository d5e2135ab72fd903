// Stand-in insides: a database without rows; the definitions subsystem's own work
// replaces them with the game's tables.
#include "definitions/definitions.h"

namespace {
bool g_DatabaseLoaded = false;
int g_SkillCount = 0;
}  // namespace

namespace Def {

void CreateDatabase() { g_DatabaseLoaded = true; }

void DestroyDatabase() { g_DatabaseLoaded = false; }

bool HasDatabase() { return g_DatabaseLoaded; }

const WorldInfo* GetWorldInfo(std::int32_t) { return nullptr; }

const Character* GetCharacters(std::int32_t) { return nullptr; }

}  // namespace Def

void BuildSkillTables(HOSTCONTEXT*) { g_SkillCount = 0; }

int GetSkillCount() { return g_SkillCount; }

void FreeItemGroupTable() {}
