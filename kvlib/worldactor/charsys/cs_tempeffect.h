// One temporary effect of the character record: its kind, its entries (operation,
// value, target stat), how long it has left, who cast it and with what. The record
// keeps them sorted in its effect list and switches their entries on and off.
#pragma once

#include <cstdint>
#include <vector>

namespace tempeffect {
constexpr std::uint8_t KindOverdose = 1;
constexpr std::uint8_t KindImplant = 4;
constexpr std::uint8_t KindTemporary = 5;
constexpr std::uint8_t KindArmour = 7;
constexpr std::uint8_t OpAdd = 1;
constexpr std::uint8_t OpSubtract = 2;
constexpr std::int32_t MaxEntries = 255;
constexpr std::int32_t EntryBytes = 7;   // operation, float value, u16 target
constexpr std::int32_t HeaderBytes = 6;  // count, kind, u16 seconds, u16 owner slot
constexpr std::int32_t TailBytes = 10;   // caster, source, the length it started with
}  // namespace tempeffect

struct CS_TEMPEFFECTENTRY {
    std::uint8_t operation = 0;
    float value = 0.0f;
    std::uint16_t target = 0;
};

class CS_TEMPEFFECT {
public:
    CS_TEMPEFFECT() = default;
    // A record of count zeroed entries (at most 255); throws EXCEPTION when there is
    // no memory for them.
    CS_TEMPEFFECT(std::uint8_t kind, std::int32_t entryCount, float length, std::int32_t casterId,
                  std::int16_t sourceId);
    virtual ~CS_TEMPEFFECT() = default;

    virtual std::uint8_t GetKind() const { return kind; }
    std::int32_t GetEntryCount() const { return static_cast<std::int32_t>(entries.size()); }
    // Ignored outside the entries; a negative value turns add into subtract and back.
    void SetEntry(std::int32_t index, std::uint8_t operation, float value, std::uint16_t target);
    // False outside the entries (the outputs are left as they were).
    bool GetEntry(std::int32_t index, std::uint8_t* operation, float* value, std::uint16_t* target) const;
    const std::vector<CS_TEMPEFFECTENTRY>& Entries() const { return entries; }

    void SetEffectId(std::uint16_t id) { effectId = id; }
    std::uint16_t GetEffectId() const { return effectId; }
    float GetLength() const { return length; }
    void SetLength(float seconds) { length = seconds; }
    float GetInitialLength() const { return initialLength; }
    std::int32_t GetCasterId() const { return casterId; }
    std::int16_t GetSourceId() const { return sourceId; }
    // The gear slot (or other target) the effect belongs to.
    std::uint16_t GetOwnerSlot() const { return ownerSlot; }
    void SetOwnerSlot(std::uint16_t slot) { ownerSlot = slot; }
    // The strength it was cast with (the first entry's value until the caster sets one).
    float GetStrength() const { return strength; }
    void SetStrength(float value) { strength = value; }
    // Whether its entries are applied to the record now.
    bool IsActive() const { return active; }
    void SetActive(bool on) { active = on; }

    // The wire form: header, the entries that fit, then (when every entry fit and there
    // is room) caster, source and starting length. The bytes written, 0 when not even
    // the header fits.
    std::int32_t Write(void* buffer, std::int32_t size) const;

private:
    std::uint8_t kind = 0;
    std::vector<CS_TEMPEFFECTENTRY> entries;
    float length = 0.0f;
    float initialLength = 0.0f;
    std::int32_t casterId = 0;
    std::int16_t sourceId = 0;
    std::uint16_t effectId = 0;
    std::uint16_t ownerSlot = 0;
    float strength = 0.0f;
    bool active = false;
};
