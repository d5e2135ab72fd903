// Beside the world's actor table: each key the table holds, with the first few actors
// filed under it in the table's own order. A look-up reaches them in one probe, without
// the table's nodes or its lock; a key holding more actors than that says so, and the
// caller asks the table.
// Not locked: the world manager changes and reads it under the world lock only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class BASEWORLDACTOR;

class ACTORKEYINDEX {
public:
    static constexpr std::size_t Inline = 3;

    // The actors under the key in table order; *complete is false when the key holds
    // more than Inline of them (the span is empty then).
    std::span<BASEWORLDACTOR* const> Find(int key, bool* complete) const {
        *complete = true;
        if (slots.empty()) return {};
        for (std::size_t at = Home(key);; at = (at + 1) & mask) {
            const Slot& slot = slots[at];
            if (slot.count == 0) return {};
            if (slot.key == key) {
                if (slot.count > Inline) {
                    *complete = false;
                    return {};
                }
                return std::span<BASEWORLDACTOR* const>(slot.actors, slot.count);
            }
        }
    }

    // Room for one more key; throws std::bad_alloc and leaves the index as it was.
    void Reserve();
    // The key now holds count actors, the first of them (up to Inline) in first, in
    // table order; count 0 drops the key. A new key after Reserve never throws.
    void Set(int key, std::size_t count, BASEWORLDACTOR* const* first);
    void Clear();

private:
    struct Slot {
        int key = 0;
        std::uint32_t count = 0;  // 0: a free slot
        BASEWORLDACTOR* actors[Inline] = {};
    };

    std::size_t Home(int key) const {
        return static_cast<std::size_t>((static_cast<std::uint32_t>(key) * 0x9E3779B9u) >> shift) & mask;
    }
    Slot* SlotOf(int key);
    Slot& FreeSlotFor(int key);
    void Erase(Slot* slot);

    std::vector<Slot> slots;  // a power of two from 16, at least twice the keys held
    std::size_t mask = 0;
    int shift = 32;
    std::size_t held = 0;
};
