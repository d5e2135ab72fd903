// Faction names, attributes and standings from the Factions and FactionStandings
// tables; faction ids are the Factions EntryId.
#pragma once

#include <cstdint>

#include "platform/win32/types.h"

// The number of Factions rows (0 without a database).
std::int32_t GetFactionCount();
// Id 0: text (237, 3); 1-100: the faction's Name (null when there is no such row);
// 101-199: text (700 + id, 3); 200 and above: text (899, 3). The texts come from the
// host's text manager (through the faction table that stands); null without one, and
// null for a negative id.
const char* GetFactionName(std::int32_t faction);
// Writes the faction's Affected flag and StartValue; 0 (nothing written) when the
// faction is missing, else non-zero.
std::int32_t GetFactionAttributes(std::int32_t faction, BYTE* affected, std::uint32_t* startValue);
// The Standing of entry min(a, b), by position, in the FactionStandings group of
// max(a, b), cut to 16 bits; 0 when the group or the entry is missing or an id is negative.
std::int16_t GetFactionRelation(std::int32_t a, std::int32_t b);
// 1 friendly (32 or more), 2 neutral (-32 to 31, and a missing standing), 3 hostile.
std::int32_t GetFactionRelationClass(std::int32_t a, std::int32_t b);
