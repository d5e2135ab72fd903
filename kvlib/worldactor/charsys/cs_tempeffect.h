// One temporary effect of the character record: its kind, its entries (operation,
// value, target stat), how long it has left, what it is bound to, who applied it and
// with which weapon. The record keeps them sorted in its effect list and switches
// their entries on and off; the server and the record chunks carry them in the effect
// buffer written and read here.
#pragma once

#include <cstdint>
#include <vector>

#include "base/list.h"

namespace tempeffect {
constexpr std::uint8_t KindOverdose = 1;
constexpr std::uint8_t KindImplant = 4;
constexpr std::uint8_t KindTemporary = 5;
constexpr std::uint8_t KindArmour = 7;
// Never counted down, not saved with the record's effects, kept when those are read.
constexpr bool IsPermanent(std::uint8_t kind) { return kind == 4 || kind == 6 || kind == 7; }

constexpr std::uint8_t OpAdd = 1;
constexpr std::uint8_t OpSubtract = 2;

constexpr std::int32_t MaxEntries = 255;
// Buffer form: [u8 count][u8 kind][u16 whole seconds][u16 target], count entries
// [u8 operation][f32 value][u16 target stat], then optionally [u32 applier][u16 weapon]
// and [f32 initial seconds]. Little-endian.
constexpr std::int32_t HeaderBytes = 6;
constexpr std::int32_t EntryBytes = 7;
constexpr std::int32_t IdTailBytes = 6;  // applier and weapon
constexpr std::int32_t TailBytes = 10;   // with the initial duration
// The applier of a buffer that names none.
constexpr std::int32_t NoApplier = 1023;
// The initial duration of a buffer whose tail stops before it.
constexpr float UnknownInitialSeconds = 32.0f;
}  // namespace tempeffect

// Also read as {kind, value, parameter}.
struct CS_TEMPEFFECTENTRY {
    std::uint8_t operation = 0;
    float value = 0.0f;
    std::uint16_t target = 0;
};

// Its own list node (the node's data is unused).
class CS_TEMPEFFECT : public LIST {
public:
    CS_TEMPEFFECT() = default;
    // A record of count zeroed entries (at most 255); the initial duration is the
    // length when positive, else 0. Throws EXCEPTION when there is no memory for the
    // entries. casterId is the applier id, sourceId the weapon id.
    CS_TEMPEFFECT(std::uint8_t kind, std::int32_t entryCount, float length, std::int32_t casterId,
                  std::int16_t sourceId);
    ~CS_TEMPEFFECT() override = default;

    // A new effect read from an effect buffer (the caller owns it), null when the
    // buffer is shorter than its header.
    static CS_TEMPEFFECT* CreateFromBuffer(const void* buffer, std::int32_t size);
    // Reads kind, duration, target, the entries the buffer carries (the entry count
    // becomes their number) and the tail. The bytes consumed; 0 when the header does
    // not fit.
    std::int32_t ReadFromBuffer(const void* buffer, std::int32_t size);
    // The buffer form (also known as WriteToBuffer): header, the entries that fit (the
    // header counts those), then the tail when every entry fit, the applier or weapon
    // is set and there is room for all of it. The bytes written, 0 when not even the
    // header fits.
    std::int32_t Write(void* buffer, std::int32_t size) const;

    // Counts the effect down; false once it has run out. Permanent kinds never do.
    bool Tick(float seconds);

    std::uint8_t GetKind() const { return kind; }
    std::int32_t GetEntryCount() const { return static_cast<std::int32_t>(entries.size()); }
    // Ignored outside the entries. A negative value turns add into subtract and back
    // (the value made positive), and operation 3 into an add of 0.
    void SetEntry(std::int32_t index, std::uint8_t operation, float value, std::uint16_t target);
    // False outside the entries (the outputs are left as they were).
    bool GetEntry(std::int32_t index, std::uint8_t* operation, float* value, std::uint16_t* target) const;
    const std::vector<CS_TEMPEFFECTENTRY>& Entries() const { return entries; }

    // What the effect is bound to (also known as SetTarget/GetTarget): the effect id
    // of a cast effect, the gear slot of an implant or armour effect.
    void SetEffectId(std::uint16_t id) { target = id; }
    std::uint16_t GetEffectId() const { return target; }
    // Seconds left (also known as GetDuration/SetDuration).
    float GetLength() const { return length; }
    void SetLength(float seconds) { length = seconds; }
    float GetInitialLength() const { return initialLength; }
    // The applier id: the world actor that applied it, 1023 when unknown.
    std::int32_t GetCasterId() const { return casterId; }
    void SetApplier(std::int32_t id) { casterId = id; }
    // The weapon id: the weapon definition that caused it, 0 when none.
    std::int16_t GetSourceId() const { return sourceId; }

    // The strength it was cast with (the first entry's value until the caster sets one).
    float GetStrength() const { return strength; }
    void SetStrength(float value) { strength = value; }
    // Whether the record has its entries applied now.
    bool IsActive() const { return active; }
    void SetActive(bool on) { active = on; }

private:
    std::vector<CS_TEMPEFFECTENTRY> entries;
    float length = 0.0f;
    float initialLength = 0.0f;
    std::uint8_t kind = 0;
    std::uint16_t target = 0;
    std::int16_t sourceId = 0;
    std::int32_t casterId = 0;
    float strength = 0.0f;
    bool active = false;
};
