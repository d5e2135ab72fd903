// The character's local messages: one table per family of ids, each row the id, the
// block size it takes and its handler. A block whose size breaks the row's rule is
// refused before the handler runs.
#pragma once

#include <cstdint>
#include <span>

class FULLCHARSYSTEM;

namespace charmessages {

enum class Rule : std::uint8_t { Exactly, AtLeast, AnySize };

using HANDLER = bool (*)(FULLCHARSYSTEM& record, std::int32_t size, void* data);

struct ENTRY {
    std::int32_t id;
    Rule rule;
    std::int32_t size;
    HANDLER handler;
};

// Skills, pools, factions, lists and effects.
std::span<const ENTRY> SkillMessages();
// Items, slots, containers and trade.
std::span<const ENTRY> ItemMessages();
// Record transfer, money, missions, builds and actions.
std::span<const ENTRY> TransferMessages();

// The row that takes the id, from whichever table holds it, or null.
const ENTRY* Find(std::int32_t id);
bool SizeFits(const ENTRY& entry, std::int32_t size);

}  // namespace charmessages
