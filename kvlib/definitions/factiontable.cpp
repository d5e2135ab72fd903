// Stand-in insides: a table without rows; the definitions subsystem's own work
// replaces them.
#include "definitions/factiontable.h"

namespace {
// The table GetFactionName reads: the one built last that still stands.
FACTIONTABLE* g_FactionTable = nullptr;
}

FACTIONTABLE::FACTIONTABLE(HOSTCONTEXT* context) : context(context) { g_FactionTable = this; }

FACTIONTABLE::~FACTIONTABLE() {
    if (g_FactionTable == this) g_FactionTable = nullptr;
}

const char* FACTIONTABLE::GetName(std::int32_t) const { return ""; }

const char* GetFactionName(std::int32_t faction) { return g_FactionTable ? g_FactionTable->GetName(faction) : ""; }
