// Stand-in insides: a table without rows of its own, whose standings are those of the
// installed definitions; the definitions subsystem's own work replaces them.
#include "definitions/factiontable.h"

#include <algorithm>
#include <limits>

#include "definitions/characterdefs.h"
#include "definitions/definitions.h"

namespace {
// The table GetFactionName reads: the one built last that still stands.
FACTIONTABLE* g_FactionTable = nullptr;
}

FACTIONTABLE::FACTIONTABLE(HOSTCONTEXT* context) : context(context) { g_FactionTable = this; }

FACTIONTABLE::~FACTIONTABLE() {
    if (g_FactionTable == this) g_FactionTable = nullptr;
}

const char* FACTIONTABLE::GetName(std::int32_t faction) const {
    // The rows' own names; ids 0 and over 100, which texts name, stay unnamed here.
    if (faction <= 0 || faction > 100 || !Def::HasDatabase()) return "";
    const Def::Faction* row = Def::GetFactions().Find(faction);
    return row ? row->Name.c_str() : "";
}

std::int16_t FACTIONTABLE::GetRelation(std::int32_t a, std::int32_t b) const {
    if (!Def::HasDatabase()) return 0;
    const Def::FactionStanding* standings = Def::GetFactionStandings().Find(a);
    if (!standings) return 0;
    for (const auto& row : standings->Rows) {
        if (row.OtherFactionId != b) continue;
        constexpr std::int32_t low = std::numeric_limits<std::int16_t>::min();
        constexpr std::int32_t high = std::numeric_limits<std::int16_t>::max();
        return static_cast<std::int16_t>(std::clamp(row.Standing, low, high));
    }
    return 0;
}

const FACTIONTABLE* GetFactionTable() { return g_FactionTable; }

std::int16_t GetFactionRelation(const FACTIONTABLE* table, std::int32_t a, std::int32_t b) {
    return table ? table->GetRelation(a, b) : 0;
}
