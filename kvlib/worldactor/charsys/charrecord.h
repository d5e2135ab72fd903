// The character record as chunks: [u8 id][u16 body length][body], little-endian. The
// writer writes the thirteen chunks of the whole character (header, pools, skills,
// sub-skills, inventory, gear, build, storage, money with respawn stations and contact
// lists, factions, temporary effects, missions, header copy); the reader takes any
// order, skips ids it does not know by their length, refuses a chunk whose body does
// not hold what it says (that part of the character stays as it was) and stops at a
// chunk that claims more bytes than are left.
#pragma once

#include <cstdint>
#include <bit>
#include <span>
#include <type_traits>
#include <vector>

namespace charrecord {
constexpr std::uint8_t RecordKind = 250;
constexpr std::uint16_t RecordVersion = 17;
constexpr std::int32_t HeaderSize = 3;
constexpr std::int32_t MaxFactionValues = 3000;
// Room kept free behind the item and money chunks so the later chunks still fit.
constexpr std::int32_t HeldBack = 200;

enum Chunk : std::uint8_t {
    Header = 1,
    Pools = 2,
    Skills = 3,
    SubSkills = 4,
    Inventory = 5,
    Gear = 6,
    Build = 7,
    Misc = 8,
    Factions = 9,
    Effects = 10,
    Missions = 11,
    Storage = 12,
    HeaderCopy = 13,
};

// A bounded little-endian reader: a read past the end fails and sets the fault.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes(bytes) {}
    std::size_t Left() const { return bytes.size() - at; }
    std::size_t Offset() const { return at; }
    bool Failed() const { return failed; }
    bool Has(std::size_t count) const { return !failed && Left() >= count; }
    std::uint8_t U8() { return Take<std::uint8_t>(); }
    std::uint16_t U16() { return Take<std::uint16_t>(); }
    std::int16_t I16() { return Take<std::int16_t>(); }
    std::int32_t I32() { return Take<std::int32_t>(); }
    std::uint32_t U32() { return Take<std::uint32_t>(); }
    float F32() { return Take<float>(); }
    // The next count bytes, or an empty span (and the fault) when they are not there.
    std::span<const std::uint8_t> Bytes(std::size_t count) {
        if (!Has(count)) {
            failed = true;
            return {};
        }
        auto out = bytes.subspan(at, count);
        at += count;
        return out;
    }
    void Skip(std::size_t count) { Bytes(count); }

private:
    template <class T>
    T Take() {
        T value{};
        if (!Has(sizeof value)) {
            failed = true;
            return value;
        }
        std::uint32_t raw = 0;
        for (std::size_t i = 0; i < sizeof value; ++i) raw |= static_cast<std::uint32_t>(bytes[at + i]) << (8 * i);
        at += sizeof value;
        if constexpr (std::is_same_v<T, float>)
            return std::bit_cast<float>(raw);
        else
            return static_cast<T>(raw);
    }

    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
    bool failed = false;
};

// A bounded writer over a room: a write that does not fit fails and sets the fault.
class Writer {
public:
    explicit Writer(std::span<std::uint8_t> room) : room(room) {}
    std::size_t Used() const { return at; }
    std::size_t Left() const { return room.size() - at; }
    bool Failed() const { return failed; }
    bool Fits(std::size_t count) const { return !failed && Left() >= count; }
    void U8(std::uint8_t value) { Put(value); }
    void U16(std::uint16_t value) { Put(value); }
    void I16(std::int16_t value) { Put(value); }
    void I32(std::int32_t value) { Put(value); }
    void U32(std::uint32_t value) { Put(value); }
    void F32(float value) { Put(value); }
    void Bytes(std::span<const std::uint8_t> data) {
        if (!Fits(data.size())) {
            failed = true;
            return;
        }
        for (std::size_t i = 0; i < data.size(); ++i) room[at + i] = data[i];
        at += data.size();
    }
    // Writes a 16-bit value at an earlier offset (a length filled in afterwards).
    void PatchU16(std::size_t offset, std::uint16_t value) {
        if (offset + 2 > at) return;
        room[offset] = static_cast<std::uint8_t>(value & 0xFF);
        room[offset + 1] = static_cast<std::uint8_t>(value >> 8);
    }
    void PatchU8(std::size_t offset, std::uint8_t value) {
        if (offset + 1 > at) return;
        room[offset] = value;
    }

private:
    template <class T>
    void Put(T value) {
        if (!Fits(sizeof value)) {
            failed = true;
            return;
        }
        std::uint32_t raw = 0;
        if constexpr (std::is_same_v<T, float>)
            raw = std::bit_cast<std::uint32_t>(value);
        else
            raw = static_cast<std::uint32_t>(value);
        for (std::size_t i = 0; i < sizeof value; ++i) room[at + i] = static_cast<std::uint8_t>(raw >> (8 * i));
        at += sizeof value;
    }

    std::span<std::uint8_t> room;
    std::size_t at = 0;
    bool failed = false;
};
}  // namespace charrecord
