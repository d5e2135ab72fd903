// The bytes of the item commands the moves queue, shared by the side that queues them
// and the side that applies them. Every command starts with the container byte.
//   move item        u8 source, u16 index, u8 target, u16 position, u8 flag
//   move item count  u8 source, u16 index, u8 target, u16 position, u16 count, u8 flag
//   swap item count  u8 source, u16 index, u8 target, u16 index, i16 count, u8 flag
//   group size       u8 container, u16 index, u16 stack count
//   item load        u8 container, u16 index, u8 load
//   ammunition       u8 container, u16 index, u8 position in the weapon's list
#pragma once

#include <cstdint>

class CS_CMDL;

namespace charmoves {
void QueueMove(CS_CMDL* list, std::uint8_t source, std::uint16_t index, std::uint8_t target, std::uint16_t position,
               std::uint8_t flag);
void QueueMoveCount(CS_CMDL* list, std::uint8_t source, std::uint16_t index, std::uint8_t target,
                    std::uint16_t position, std::uint16_t count, std::uint8_t flag);
void QueueSwap(CS_CMDL* list, std::uint8_t source, std::uint16_t index, std::uint8_t target, std::uint16_t position,
               std::int16_t count, std::uint8_t flag);
void QueueGroupSize(CS_CMDL* list, std::uint8_t container, std::uint16_t index, std::uint16_t count);
void QueueItemLoad(CS_CMDL* list, std::uint8_t container, std::uint16_t index, std::uint8_t load);
void QueueActiveAmmo(CS_CMDL* list, std::uint8_t container, std::uint16_t index, std::uint8_t position);
}  // namespace charmoves
