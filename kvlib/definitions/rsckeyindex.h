// The resource managers' entries by key, beside the table that keeps their walk order:
// open addressing with linear probing, at most half full, growing as entries come.
// Main thread only, like the managers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

#include "platform/win32/types.h"

struct RSCENTRY;

class RSCKEYINDEX {
public:
    // Null when no entry has the key.
    RSCENTRY* Find(WORD key) const {
        if (!slots) return nullptr;
        for (std::uint32_t at = Home(key);; at = (at + 1) & mask) {
            const Slot& slot = slots[at];
            if (!slot.entry) return nullptr;
            if (slot.key == key) return slot.entry;
        }
    }
    // Makes room for one more key, so that the Insert after it cannot fail; allocation
    // failure throws std::bad_alloc and leaves the index as it was.
    void Reserve();
    void Insert(WORD key, RSCENTRY* entry);  // a key not held, after Reserve
    void Erase(WORD key);                    // nothing when the key is not held
    void Clear();
    std::size_t Size() const { return count; }
    std::size_t Capacity() const { return slots ? std::size_t{mask} + 1 : 0; }

private:
    struct Slot {
        RSCENTRY* entry = nullptr;  // null for a free slot
        WORD key = 0;
    };
    // Keys are mostly consecutive; a multiplicative hash spreads them over the slots.
    std::uint32_t Home(WORD key) const { return (std::uint32_t{key} * 0x9E3779B9u) >> shift; }
    void Place(WORD key, RSCENTRY* entry);

    static constexpr int FirstBits = 4;

    std::unique_ptr<Slot[]> slots;
    std::uint32_t mask = 0;
    int shift = 32;
    std::size_t count = 0;
};

inline void RSCKEYINDEX::Reserve() {
    const std::size_t capacity = Capacity();
    if ((count + 1) * 2 <= capacity) return;
    const int bits = slots ? 32 - shift + 1 : FirstBits;
    auto grown = std::make_unique<Slot[]>(std::size_t{1} << bits);
    std::unique_ptr<Slot[]> old = std::exchange(slots, std::move(grown));
    mask = (1u << bits) - 1;
    shift = 32 - bits;
    for (std::size_t at = 0; at < capacity; ++at)
        if (old[at].entry) Place(old[at].key, old[at].entry);
}

inline void RSCKEYINDEX::Place(WORD key, RSCENTRY* entry) {
    std::uint32_t at = Home(key);
    while (slots[at].entry) at = (at + 1) & mask;
    slots[at] = Slot{entry, key};
}

inline void RSCKEYINDEX::Insert(WORD key, RSCENTRY* entry) {
    if (!entry) return;
    Reserve();  // a no-op after the caller's own
    Place(key, entry);
    ++count;
}

inline void RSCKEYINDEX::Erase(WORD key) {
    if (!slots) return;
    std::uint32_t gap = Home(key);
    while (slots[gap].entry && slots[gap].key != key) gap = (gap + 1) & mask;
    if (!slots[gap].entry) return;
    // Later entries of the probe run move back into the gap unless their home lies
    // between the gap and themselves, so that none is cut off from its home.
    for (std::uint32_t at = (gap + 1) & mask; slots[at].entry; at = (at + 1) & mask) {
        if (((at - Home(slots[at].key)) & mask) >= ((at - gap) & mask)) {
            slots[gap] = slots[at];
            gap = at;
        }
    }
    slots[gap] = Slot{};
    --count;
}

inline void RSCKEYINDEX::Clear() {
    slots.reset();
    mask = 0;
    shift = 32;
    count = 0;
}
