/*
 * Builds an NPC name by hashing id and seed into one number and using separate bits of it to pick
 * from three fixed tables. Nothing is stored, so changing a table's order or length changes the
 * names already in use.
 */
#include "scripts/npcname.h"

#include <array>

namespace {
constexpr std::array<const char*, 16> npcname_First = {"Ar", "Bel", "Cor", "Da", "El", "Fen", "Gar", "Hal",
                                                       "Ir", "Jas", "Kel", "Lor", "Mar", "Nes", "Or", "Per"};
constexpr std::array<const char*, 8> npcname_FirstEnd = {"an", "ek", "ia", "o", "us", "en", "a", "is"};
constexpr std::array<const char*, 16> npcname_Last = {"Vance", "Holt", "Marsh", "Reyes", "Stone", "Kade",
                                                      "Orlov", "Brand", "Crane", "Dorn", "Fisk", "Grey",
                                                      "Hart", "Lomax", "Pike", "Quill"};

// One step of a small mixing function: every bit of id and seed reaches the result.
std::uint32_t npcname_Mix(std::uint32_t value) {
    value ^= value >> 16;
    value *= 0x7FEB352Du;
    value ^= value >> 15;
    value *= 0x846CA68Bu;
    value ^= value >> 16;
    return value;
}
}  // namespace

std::string MakeRandomNpcName(HOSTCONTEXT*, std::int32_t npcId, std::int32_t seed, std::int32_t,
                              std::int32_t room) {
    if (room <= 1) return {};
    const std::uint32_t h = npcname_Mix(static_cast<std::uint32_t>(npcId) * 0x9E3779B9u ^ npcname_Mix(static_cast<std::uint32_t>(seed)));
    std::string name = npcname_First[h % npcname_First.size()];
    // The three picks use bits 0-3, 4-6 and 8-11, so they do not share bits. With h = 0x123 they
    // are entries 3, 2 and 1: "Da", "ia" and "Holt", giving "Daia Holt".
    name += npcname_FirstEnd[(h >> 4) % npcname_FirstEnd.size()];
    name += ' ';
    name += npcname_Last[(h >> 8) % npcname_Last.size()];
    // Room 5 leaves four characters, "Daia".
    if (name.size() > static_cast<std::size_t>(room - 1)) name.resize(static_cast<std::size_t>(room - 1));
    return name;
}
