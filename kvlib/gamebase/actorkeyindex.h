// Beside the world's actor table: each key the table holds, with the first few actors
// filed under it in the table's own order. A look-up reaches them in one probe, without
// the table's nodes or its lock; a key holding more actors than that says so, and the
// caller asks the table.
// Not locked: the world manager changes and reads it under the world lock only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class BASEWORLDACTOR;

class ACTORKEYINDEX {
public:
    static constexpr std::size_t Inline = 3;

    // The actors under the key in table order; *complete is false when the key holds
    // more than Inline of them (none are given then).
    struct Found {
        std::size_t count = 0;
        BASEWORLDACTOR* first = nullptr;
        BASEWORLDACTOR* const* more = nullptr;  // count - 1 of them after first
    };
    Found Find(int key, bool* complete) const {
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
                return {slot.count, slot.first, more[at].data()};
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
    // The first actor sits in the slot, so that a key of one actor is one small read;
    // the others of a shared key wait in the same place of more.
    struct Slot {
        int key = 0;
        std::uint32_t count = 0;  // 0: a free slot
        BASEWORLDACTOR* first = nullptr;
    };
    using More = std::array<BASEWORLDACTOR*, Inline - 1>;

    std::size_t Home(int key) const {
        return static_cast<std::size_t>((static_cast<std::uint32_t>(key) * 0x9E3779B9u) >> shift) & mask;
    }
    Slot* SlotOf(int key);
    std::size_t FreeSlotFor(int key) const;
    void Erase(Slot* slot);

    std::vector<Slot> slots;  // a power of two from 16, at least twice the keys held
    std::vector<More> more;   // beside slots, place for place
    std::size_t mask = 0;
    int shift = 32;
    std::size_t held = 0;
};
