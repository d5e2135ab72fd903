// Names for generated NPCs: the same NPC id and seed always give the same name, put
// together from fixed first-name and last-name syllables.
#pragma once

#include <cstdint>
#include <string>

struct HOSTCONTEXT;

// The name for (NPC id, seed): a first and a last name, at most room - 1 characters
// (empty for room 1 or less).
std::string MakeRandomNpcName(HOSTCONTEXT* context, std::int32_t npcId, std::int32_t seed, std::int32_t flags,
                              std::int32_t room);
