// The item commands the moves queue (their wire form is the command list's).
#pragma once

#include <cstdint>

// Declares free functions that each take a CS_CMDL and the plain integer fields of one item
// command: a move, a move with a count, a swap, a group size, a load or an active ammo position.
class CS_CMDL;

namespace charmoves {
void QueueMove(CS_CMDL* list, std::uint8_t source, std::uint16_t index, std::uint8_t target, std::uint16_t position,
               std::uint8_t flag);
void QueueMoveCount(CS_CMDL* list, std::uint8_t source, std::uint16_t index, std::uint8_t target,
                    std::uint16_t position, std::uint16_t count, std::uint8_t flag);
// The count is signed here and unsigned in QueueMoveCount, so a value above 32767 does not carry
// over between the two unchanged.
void QueueSwap(CS_CMDL* list, std::uint8_t source, std::uint16_t index, std::uint8_t target, std::uint16_t position,
               std::int16_t count, std::uint8_t flag);
void QueueGroupSize(CS_CMDL* list, std::uint8_t container, std::uint16_t index, std::uint16_t count);
void QueueItemLoad(CS_CMDL* list, std::uint8_t container, std::uint16_t index, std::uint8_t load);
void QueueActiveAmmo(CS_CMDL* list, std::uint8_t container, std::uint16_t index, std::uint8_t position);
}  // namespace charmoves
