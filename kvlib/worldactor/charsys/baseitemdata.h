// An item record: what a world item, a container slot or a command holds. This one
// keeps what it was made with until the real record lands.
//
// The record's byte form, little-endian: [u16 type][byte section flags][sections], the
// sections in this order, each present only when its flag is set:
//   0x80 extra flags: byte
//   0x01 load: byte (ammunition or charge)
//   0x02 quality values: byte count (at most 8), then that many bytes
//   0x10 modification bits: byte
//   0x40 upgrade slots: byte used, byte capacity, capacity x u16 item type
//   0x20 property blocks: u16 total, then [byte kind][byte length counting these two][data]
//   0x08 contents: u16 total, then [byte n][n bytes: a contained item's record]
//   0x04 stack size: i32 (absent means 1)
// Two bytes are a bare type; {u16 type, byte 1, byte amount} is the short form of an
// item with a load. The creation arguments quality and extra slots are not written.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct HOSTCONTEXT;

namespace itemrecord {
constexpr std::uint8_t SectionExtra = 0x80;
constexpr std::uint8_t SectionLoad = 0x01;
constexpr std::uint8_t SectionQuality = 0x02;
constexpr std::uint8_t SectionModBits = 0x10;
constexpr std::uint8_t SectionSlots = 0x40;
constexpr std::uint8_t SectionProperties = 0x20;
constexpr std::uint8_t SectionContents = 0x08;
constexpr std::uint8_t SectionStack = 0x04;

constexpr std::int32_t MaxQualityValues = 8;
constexpr std::int32_t MaxStackSize = 65535;
constexpr std::int32_t MergeLimit = 250;     // two stacks merge only below this together
constexpr std::int32_t MaxNesting = 8;       // containers inside containers
constexpr std::int32_t MaxContainedRecord = 255;  // a contained item's record, in bytes
constexpr std::uint8_t IdentityKind = 14;    // property block of the item's unique id
constexpr std::uint8_t IdentityLength = 12;  // three u32 words
constexpr std::uint16_t BeltType = 98;       // the death belt
constexpr std::uint16_t ContainerType = 100; // what a player's container view writes
}  // namespace itemrecord

class CS_BASEITEMDATA {
public:
    // A freshly made item of the type with its load, quality and extra upgrade slots;
    // null when there is no memory.
    static CS_BASEITEMDATA* CreateNewItem(HOSTCONTEXT* owner, std::uint16_t typeId, float load, float quality,
                                          std::int32_t extraSlots);
    // The item a record describes (format above); null, logged, for a record that is
    // short, truncated or inconsistent, or has bytes past its end. An item read with
    // sections but without an identity is given a new one (its contained items are not).
    static CS_BASEITEMDATA* CreateFromRecord(HOSTCONTEXT* owner, const void* record, std::int32_t size);
    // Writes the record of a container item of the type holding the items, in order;
    // the bytes written, 0 when it does not fit or cannot be written.
    static std::int32_t WriteContainerRecord(std::uint16_t typeId, std::span<const CS_BASEITEMDATA* const> items,
                                             void* out, std::int32_t size);

    ~CS_BASEITEMDATA();  // with the items it contains
    CS_BASEITEMDATA(const CS_BASEITEMDATA&) = delete;
    CS_BASEITEMDATA& operator=(const CS_BASEITEMDATA&) = delete;
    void Destroy() { delete this; }

    HOSTCONTEXT* GetOwner() const { return owner; }
    std::uint16_t GetTypeId() const { return typeId; }
    float GetLoad() const { return load; }
    float GetQuality() const { return quality; }
    std::int32_t GetExtraSlots() const { return extraSlots; }

    // Property blocks, kept as [kind][length][data]: setting a kind again replaces it.
    // False when a length comes without data.
    bool SetPropertyBlock(std::uint8_t kind, std::uint8_t length, const void* data);
    // The block's data and its length, or null when the item has none of that kind.
    const std::uint8_t* FindPropertyBlock(std::uint8_t kind, std::uint8_t* length) const;
    // Quality values: how many (0 when none) and one by index (100 beyond them).
    std::int32_t GetQualityCount() const { return static_cast<std::int32_t>(qualities.size()); }
    std::uint16_t GetQualityValue(std::int32_t index) const;
    void SetQualityValues(std::vector<std::uint16_t> values) { qualities = std::move(values); }
    // The condition byte is the first quality value; false when the item has none.
    bool SetConditionByte(std::uint8_t value);

    // Stack size: 1 to MaxStackSize; an item holding others stays a single one.
    std::int32_t GetStackSize() const { return stackSize; }
    bool SetStackSize(std::int32_t count);
    // Splits count items off into a new item with an identity of its own; null unless
    // 0 < count < the stack size.
    CS_BASEITEMDATA* SplitStack(std::int32_t count);
    // Whether the other item could join this one's stack: same type, stackable by its
    // definition, no qualities, upgrades, modifications or contents, the same load and
    // property blocks apart from the identity, together below MergeLimit.
    bool CanStackWith(const CS_BASEITEMDATA& other) const;
    // Adds the other's count when it can stack; the caller still owns (and destroys) it.
    bool MergeStack(const CS_BASEITEMDATA& other);

    // A new unique identity, as a copied item needs one.
    void NewIdentity();
    // The identity's three words; false when the item has none.
    bool GetIdentity(std::uint32_t words[3]) const;

    // The record's length, 0 when it cannot be written (a value or a block the format
    // cannot hold).
    std::int32_t GetRecordSize() const;
    // The bytes written; 0 when the record does not fit in size or cannot be written.
    std::int32_t WriteRecord(void* out, std::int32_t size) const;

    // Containers: the belt and the container record type are containers; any item
    // may carry contained items in its record.
    bool IsContainer() const;
    std::int32_t GetContainedCount() const { return static_cast<std::int32_t>(contents.size()); }
    const CS_BASEITEMDATA* GetContainedItem(std::int32_t index) const;
    // Takes ownership on success; false for null, itself, or a record too long to nest.
    bool AddContainedItem(CS_BASEITEMDATA* item);
    // Hands the item at index to the caller; null when out of range.
    CS_BASEITEMDATA* TakeContainedItem(std::int32_t index);

private:
    CS_BASEITEMDATA(HOSTCONTEXT* owner, std::uint16_t typeId, float load, float quality, std::int32_t extraSlots)
        : owner(owner), typeId(typeId), load(load), quality(quality), extraSlots(extraSlots) {}

    // The item of a record's bytes at a nesting depth; null with the reason set.
    static CS_BASEITEMDATA* Parse(HOSTCONTEXT* owner, std::span<const std::uint8_t> bytes, std::int32_t depth,
                                  const char** reason);
    // Appends the record; false when a value or a block does not fit the format.
    bool AppendRecord(std::vector<std::uint8_t>& out) const;
    // Appends the contents section of the items; false when one cannot be nested.
    static bool AppendContents(std::vector<std::uint8_t>& out, std::span<const CS_BASEITEMDATA* const> items);

    HOSTCONTEXT* owner;
    std::uint16_t typeId;
    float load;
    float quality;
    std::int32_t extraSlots;
    std::vector<std::uint8_t> properties;  // [kind][length][data] ...
    std::vector<std::uint16_t> qualities;
    std::int32_t stackSize = 1;
    std::optional<std::uint8_t> extraFlags;  // kept as read, so a rewrite carries them
    std::optional<std::uint8_t> modBits;
    std::vector<std::uint8_t> upgradeSlots;  // the section's bytes as read
    std::vector<CS_BASEITEMDATA*> contents;  // owned
};

// Destroys an item record; null is allowed.
void DeleteItemData(CS_BASEITEMDATA* item);
