/*
 * Holds eight typed variable slots and packs them into a compact byte stream and back. Define
 * gives a slot its type, Set and Get move its raw bytes, and Encode and Decode walk the slots in
 * index order. The stream carries no slot numbers, types or lengths, so both ends must have
 * defined the same types and set the same block lengths beforehand. Types 1 to 3 hold three floats
 * and lose precision on the wire; the others travel byte for byte. The cached wire total must
 * follow each change of type or length, because Decode skips its bounds checks on the strength of
 * it.
 */
#include "gamebase/netvartable.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "host/errorlog.h"

namespace {

// Bounds-checked little-endian writes into the caller's buffer.
class netvartable_Writer {
public:
    explicit netvartable_Writer(std::span<std::byte> out) : out_(out) {}

    std::size_t Left() const { return out_.size() - pos_; }
    std::size_t Written() const { return pos_; }
    bool U8(std::uint8_t value) {
        if (Left() < 1) return false;
        out_[pos_++] = static_cast<std::byte>(value);
        return true;
    }
    bool U16(std::uint16_t value) {
        // Checked for both bytes at once, so that half a value is never written.
        if (Left() < 2) return false;
        out_[pos_++] = static_cast<std::byte>(value & 0xFF);
        out_[pos_++] = static_cast<std::byte>(value >> 8);
        return true;
    }
    bool Bytes(const std::byte* data, std::size_t size) {
        if (Left() < size) return false;
        // An empty block may come with a null pointer, which memcpy must not be given even for
        // zero bytes.
        if (size > 0) std::memcpy(out_.data() + pos_, data, size);
        pos_ += size;
        return true;
    }

private:
    std::span<std::byte> out_;
    std::size_t pos_ = 0;
};

// Bytes a type defines in memory; type 7 starts without a block.
std::uint16_t netvartable_MemoryLength(std::uint16_t type) {
    // The vector types keep three floats of 4 bytes each in memory, whatever their shorter wire
    // form.
    switch (type) {
        case 1:
        case 2:
        case 3: return 12;
        case 4: return 1;
        case 5: return 2;
        case 6: return 4;
        default: return 0;
    }
}

// Bytes a slot takes on the wire; 0 for an empty slot.
std::size_t netvartable_WireLength(const NETVARSLOT& slot) {
    // Must agree with what netvartable_Write puts out and netvartable_Read takes in for each type;
    // the fit checks on both sides rest on these numbers.
    switch (slot.type) {
        case 1: return 6;
        case 2:
        case 3: return 3;
        case 4: return 1;
        case 5: return 2;
        case 6: return 4;
        case 7: return slot.length;
        default: return 0;
    }
}

std::array<float, 3> netvartable_Floats(const NETVARSLOT& slot) {
    std::array<float, 3> value{};
    std::memcpy(value.data(), slot.value, sizeof value);
    return value;
}

void netvartable_StoreFloats(NETVARSLOT& slot, const std::array<float, 3>& value) {
    std::memcpy(slot.value, value.data(), sizeof value);
}

// The low bits of trunc(value) in two's complement, as a plain integer cast gives for
// values in range, without the cast's undefined result for values outside it.
std::uint32_t netvartable_LowBits(double value, double modulus) {
    if (!std::isfinite(value)) value = 0.0;
    double low = std::fmod(std::trunc(value), modulus);
    // fmod keeps the sign of its input, so a negative remainder is lifted into range: with modulus
    // 65536, -1 becomes 65535, while 70000 becomes 4464.
    if (low < 0) low += modulus;
    return static_cast<std::uint32_t>(low);
}

// A component that is not a finite number goes out as 0 rather than as whatever an
// undefined conversion would make of it.
double netvartable_Finite(float component) {
    return std::isfinite(component) ? static_cast<double>(component) : 0.0;
}

std::uint8_t netvartable_VectorByte(float component) {
    // One step is 32 units around a middle of 128: 100 gives 131.125, is sent as 131 and comes
    // back as 96. Values outside -4096 to 4064 are clamped to the ends instead of wrapping.
    const double scaled = std::trunc(netvartable_Finite(component) * 0.03125 + 128.0);
    return static_cast<std::uint8_t>(std::clamp(scaled, 0.0, 255.0));
}

bool netvartable_Write(const NETVARSLOT& slot, const std::byte* data, netvartable_Writer& out) {
    switch (slot.type) {
        case 1: {
            const std::array<float, 3> c = netvartable_Floats(slot);
            // The shift by 32768 makes the range from -32768 up to just under 32768 non-negative,
            // so truncation rounds down: -5.5 is sent as 32762 and comes back as -6. Values beyond
            // that range wrap. The writer's answers can be ignored because Encode has already
            // checked the room.
            for (const float v : c)
                out.U16(static_cast<std::uint16_t>(netvartable_LowBits(netvartable_Finite(v) + 32768.0, 65536.0)));
            return true;
        }
        case 2: {
            const std::array<float, 3> c = netvartable_Floats(slot);
            for (const float v : c) out.U8(netvartable_VectorByte(v));
            return true;
        }
        case 3: {
            const std::array<float, 3> c = netvartable_Floats(slot);
            // Steps of 2 degrees in one byte, wrapping at 256: 90 is sent as 173 and comes back as
            // 90.
            out.U8(static_cast<std::uint8_t>(netvartable_LowBits(netvartable_Finite(c[0]) * 0.5 + 128.0, 256.0)));
            // Reduced to less than one turn first, so that 64 steps per degree fit 16 bits: at
            // most 23040 either side of the middle. 450 becomes 90, is sent as 38528 and comes
            // back as 90. The third component is not sent.
            const double yaw = std::fmod(netvartable_Finite(c[1]), 360.0);
            out.U16(static_cast<std::uint16_t>(netvartable_LowBits(yaw * 64.0 + 32768.0, 65536.0)));
            return true;
        }
        case 4:
        case 5:
        case 6:
        // Copied as the bytes lie in memory, with no length in front of a block.
        case 7: return out.Bytes(data, slot.length);
        default: return false;
    }
}

unsigned netvartable_Word(const std::byte* at) {
    // Low byte first, matching the writer's U16.
    return static_cast<unsigned>(at[0]) | static_cast<unsigned>(at[1]) << 8;
}

// The caller has checked that the input holds the slot's whole encoding at `at`; block
// is a type 7 slot's own. Answers the bytes the encoding took.
std::size_t netvartable_Read(NETVARSLOT& slot, std::byte* block, const std::byte* at) {
    switch (slot.type) {
        case 1:
            // The word is unsigned, so it is made an int before the subtraction; otherwise values
            // below the middle could not come out negative.
            netvartable_StoreFloats(slot, {static_cast<float>(static_cast<int>(netvartable_Word(at)) - 32768),
                                           static_cast<float>(static_cast<int>(netvartable_Word(at + 2)) - 32768),
                                           static_cast<float>(static_cast<int>(netvartable_Word(at + 4)) - 32768)});
            return 6;
        case 2:
            netvartable_StoreFloats(slot, {static_cast<float>((static_cast<int>(at[0]) - 128) * 32),
                                           static_cast<float>((static_cast<int>(at[1]) - 128) * 32),
                                           static_cast<float>((static_cast<int>(at[2]) - 128) * 32)});
            return 3;
        case 3:
            // The third angle is not in the stream and is set to 0, replacing whatever the slot
            // held.
            netvartable_StoreFloats(slot, {static_cast<float>((static_cast<int>(at[0]) - 128) * 2),
                                           static_cast<float>(static_cast<int>(netvartable_Word(at + 1)) - 32768) / 64.0f,
                                           0.0f});
            return 3;
        // Fixed sizes for the small types, so that none goes through a general copy.
        case 4: std::memcpy(slot.value, at, 1); return 1;
        case 5: std::memcpy(slot.value, at, 2); return 2;
        case 6: std::memcpy(slot.value, at, 4); return 4;
        case 7:
            // The length is the slot's own, set earlier by Set; a block that was never given one
            // takes no bytes.
            if (slot.length > 0) std::memcpy(block, at, slot.length);
            return slot.length;
        default: return 0;
    }
}

bool netvartable_ValidSlot(int slot) { return slot >= 0 && slot < NETVARTABLE::SlotCount; }

}  // namespace

void NETVARTABLE::Define(int slot, std::uint16_t type) {
    if (!netvartable_ValidSlot(slot)) {
        LogMessage("@WNETVARTABLE : Define of slot %d, only 0 to 7 exist", slot);
        return;
    }
    NETVARSLOT& target = slots[slot];
    if (type > 7) {
        LogMessage("@WNETVARTABLE : Unknown variable type %u for slot %d, the slot stays empty",
                   static_cast<unsigned>(type), slot);
        // Type 0 has length 0, so Encode passes the slot over and Set refuses it any bytes.
        type = 0;
    }
    target.type = type;
    target.length = netvartable_MemoryLength(type);
    std::memset(target.value, 0, sizeof target.value);
    // A block from an earlier type 7 definition goes with the old type; a new type 7 slot starts
    // empty until Set gives it bytes.
    blocks[slot].reset();
    Retotal();
}

std::size_t NETVARTABLE::Get(int slot, std::span<std::byte> destination) const {
    if (!netvartable_ValidSlot(slot)) return 0;
    const NETVARSLOT& source = slots[slot];
    // All or nothing: a destination that is too small gets no bytes. An empty slot also answers 0.
    if (destination.size() < source.length) return 0;
    if (source.length > 0) std::memcpy(destination.data(), Data(slot), source.length);
    return source.length;
}

bool NETVARTABLE::Set(int slot, std::span<const std::byte> source) {
    if (!netvartable_ValidSlot(slot)) {
        LogMessage("@WNETVARTABLE : Set of slot %d, only 0 to 7 exist", slot);
        return false;
    }
    NETVARSLOT& target = slots[slot];
    if (target.type == 7) {
        if (source.size() > std::numeric_limits<std::uint16_t>::max()) {
            LogMessage("@WNETVARTABLE : Block of %zu bytes for slot %d is longer than a slot holds", source.size(),
                       slot);
            return false;
        }
        // A block of the same size is overwritten in place, and only a new size allocates. If that
        // allocation throws, the old block and length both still stand.
        if (source.size() != target.length) {
            blocks[slot] = source.empty() ? nullptr : std::make_unique<std::byte[]>(source.size());
            target.length = static_cast<std::uint16_t>(source.size());
            // The block's length is its wire size, so the cached total has to follow.
            Retotal();
        }
    } else if (source.size() > target.length) {
        LogMessage("@WNETVARTABLE : %zu bytes do not fit slot %d of type %u (%u bytes)", source.size(), slot,
                   static_cast<unsigned>(target.type), static_cast<unsigned>(target.length));
        return false;
    }
    // A fixed-size slot accepts fewer bytes than it holds and keeps the rest: 4 bytes set on a
    // type 1 slot replace just its first float.
    if (!source.empty()) std::memcpy(Data(slot), source.data(), source.size());
    return true;
}

std::size_t NETVARTABLE::Encode(std::uint8_t mask, std::span<std::byte> output) const {
    netvartable_Writer out(output);
    // Only the lowest mask bit is looked at; it switches the whole table, not single slots.
    if ((mask & 1) == 0) return 0;
    for (int i = 0; i < SlotCount; ++i) {
        const NETVARSLOT& slot = slots[i];
        if (slot.type < 1 || slot.type > 7) continue;
        // A slot that does not fit is left out whole and later ones may still go in: with 5 bytes
        // of room, a type 1 slot (6) is skipped while a type 6 (4) and a type 4 (1) after it are
        // written. Decode makes the same choices when its input is exactly the bytes written.
        if (netvartable_WireLength(slot) > out.Left()) continue;
        netvartable_Write(slot, Data(i), out);
    }
    return out.Written();
}

std::size_t NETVARTABLE::Decode(std::uint8_t mask, std::span<const std::byte> input) {
    if ((mask & 1) == 0) return 0;
    const std::byte* const data = input.data();
    const std::size_t size = input.size();
    std::size_t read = 0;
    if (wireTotal <= size) {
        // The whole encoding is there: no slot needs its own check.
        for (int i = 0; i < SlotCount; ++i) read += netvartable_Read(slots[i], blocks[i].get(), data + read);
        return read;
    }
    for (int i = 0; i < SlotCount; ++i) {
        // A slot whose encoding does not fit keeps its value; later smaller ones are read.
        const std::size_t wire = netvartable_WireLength(slots[i]);
        // read never exceeds size, since a slot is taken only when it fits the remainder, so the
        // subtraction cannot wrap.
        if (wire == 0 || wire > size - read) continue;
        read += netvartable_Read(slots[i], blocks[i].get(), data + read);
    }
    return read;
}

void NETVARTABLE::Retotal() {
    // Rebuilt from all slots instead of adjusted by a difference, so it cannot drift from them.
    wireTotal = 0;
    for (const NETVARSLOT& slot : slots) wireTotal += netvartable_WireLength(slot);
}
