// Names for generated NPCs: the same NPC id and seed always give the same name, put
// together from fixed first-name and last-name syllables.
#pragma once

#include <cstdint>
#include <string>

struct HOSTCONTEXT;

// The name for (NPC id, seed), at most room - 1 characters (empty for room 1 or less).
// Flags bit 2 leaves out the last name.
std::string MakeRandomNpcName(HOSTCONTEXT* context, std::int32_t npcId, std::int32_t seed, std::int32_t flags,
                              std::int32_t room);
