// The replicated state of a networked actor: eight typed variables that travel in the
// actor's update message after its mask byte. Sender and receiver define the same slot
// types in the same order; the layout itself is never sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

// Types 1-3 hold three f32 (position, vector, two angles), 4-6 hold 1, 2 or 4 bytes,
// 7 a block whose length follows the last Set. Type 0 is an empty slot.
// The fixed types keep their value in the slot itself, so decoding an update touches
// the slots and nothing behind them; a type 7 block lives beside them in the table.
struct NETVARSLOT {
    static constexpr std::size_t InlineRoom = 12;

    std::uint16_t type = 0;
    std::uint16_t length = 0;
    alignas(4) std::byte value[InlineRoom]{};  // types 1-6
};

class NETVARTABLE {
public:
    static constexpr int SlotCount = 8;
    // The room a sender gives the variables: the update payload is the mask byte and
    // at most this many bytes.
    static constexpr std::size_t UpdateRoom = 47;

    // An unknown type or slot index is logged and leaves the slot empty or untouched.
    void Define(int slot, std::uint16_t type);
    // Copies the slot's value; 0 when the destination is smaller than the slot length.
    std::size_t Get(int slot, std::span<std::byte> destination) const;
    // Type 7 takes the source's length; other types copy only a source no longer than
    // the slot (false, nothing copied, otherwise).
    bool Set(int slot, std::span<const std::byte> source);
    // Bytes written; a slot that does not fit the room is skipped, later smaller ones
    // are still written. Mask bit 0 clear writes nothing.
    std::size_t Encode(std::uint8_t mask, std::span<std::byte> output) const;
    // Bytes read, never more than the input holds; a slot whose encoding does not fit
    // the remaining input reads nothing and keeps its value.
    std::size_t Decode(std::uint8_t mask, std::span<const std::byte> input);

private:
    std::byte* Data(int slot) { return slots[slot].type == 7 ? blocks[slot].get() : slots[slot].value; }
    const std::byte* Data(int slot) const {
        return slots[slot].type == 7 ? blocks[slot].get() : slots[slot].value;
    }

    void Retotal();

    NETVARSLOT slots[SlotCount];
    std::size_t wireTotal = 0;  // the bytes of all slots' encodings, kept by Define and Set
    std::unique_ptr<std::byte[]> blocks[SlotCount];  // type 7 slots only
};
