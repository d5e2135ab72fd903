// The item record: the item's definition id plus a self-describing byte string of what
// makes it differ from its definition. The string is also the item's wire and file
// form; it is parsed once, edited in place and written back byte for byte.
//
// Serialised, little-endian: [u16 type][byte section flags][sections]. Two or three
// bytes are an item of that type with no sections. The sections, in this order, each
// present only when its flag is set:
//   0x80 extra flags: byte (bit 0: the item has a tag byte)
//   0x01 load: byte
//   0x02 condition values: byte n (at most 8), n bytes (condition, module qualities,
//        maximum condition)
//   0x10 modification bits: byte
//   0x40 upgrade slots: byte used, byte capacity, capacity x u16 item type
//   0x20 special data: u16 total, entries [byte kind][byte length counting both][payload]
//   0x08 contents: u16 total, entries [byte n][u16 type][byte flags][n - 3 section bytes]
//   0x04 stack count: i32 (absent means 1)
//
// What the parser cannot trust it drops (flag and bytes) with a log line, so the bytes
// kept are always well formed and every later edit and query stays inside them.
#pragma once

#include <cstdint>
#include <vector>

#include "worldactor/charsys/itemdata.h"

namespace itemrecord {
constexpr std::uint8_t SectionExtra = 0x80;
constexpr std::uint8_t SectionLoad = 0x01;
constexpr std::uint8_t SectionCondition = 0x02;
constexpr std::uint8_t SectionModBits = 0x10;
constexpr std::uint8_t SectionSlots = 0x40;
constexpr std::uint8_t SectionSpecial = 0x20;
constexpr std::uint8_t SectionContents = 0x08;
constexpr std::uint8_t SectionStack = 0x04;

constexpr std::int32_t MaxConditionValues = 8;
constexpr std::int32_t ParseLimit = 256;        // section bytes a parsed record may reach
constexpr std::int32_t MaxStackCount = 65535;   // what a merge may reach
constexpr std::int32_t ParsedStackLimit = 250;  // what a record read may carry
constexpr std::int32_t MergeLimit = 250;        // two stacks merge only below this together
constexpr std::int32_t MaxContentEntry = 256;   // a nested record's entry, in bytes
constexpr std::int32_t MaxRecordSize = 31999;   // what AddContent grows a record to
constexpr std::int32_t WriteWarnSize = 100;     // longer records without contents are logged

// Special-data kinds with a fixed meaning, and the entry lengths their payloads need.
constexpr std::uint8_t KindWeapon = 1;      // 255, then the weapon's AmmoIndex
constexpr std::uint8_t KindNamedItem = 9;   // i32 item id (or negated loot group), byte tier
constexpr std::uint8_t KindGuid = 14;       // three u32 words
constexpr std::uint8_t WeaponEntryLength = 4;
constexpr std::uint8_t NamedItemEntryLength = 7;
constexpr std::uint8_t GuidEntryLength = 14;
// Kinds the merge rules compare.
constexpr std::uint8_t FirstMergeKind = 1;
constexpr std::uint8_t LastMergeKind = 20;
// Shortest entry a query may read for a kind (2 for the kinds without a fixed payload).
std::uint8_t MinEntryLength(std::uint8_t kind);

// The item type of a player's container view written as one record.
constexpr std::uint16_t ContainerType = 100;
}  // namespace itemrecord

class CS_BASEITEMDATA : public CS_ITEMDATA {
public:
    // Parses a record's section bytes (see the top of this file).
    CS_BASEITEMDATA(HOSTCONTEXT* owner, std::uint16_t typeId, std::uint8_t sectionFlags, const void* bytes,
                    std::int32_t length);
    ~CS_BASEITEMDATA() override;
    CS_BASEITEMDATA(const CS_BASEITEMDATA&) = delete;
    CS_BASEITEMDATA& operator=(const CS_BASEITEMDATA&) = delete;

    // A record's item: sizes 2 and 3 an item with no sections, larger ones parsed;
    // null for a smaller size or no bytes.
    static CS_BASEITEMDATA* CreateFromRecord(HOSTCONTEXT* owner, const void* record, std::int32_t size);
    // A freshly made item of the type, with condition values from the quality, upgrade
    // slots rolled for a weapon and the weapon entry; load and quality are truncated.
    static CS_BASEITEMDATA* CreateNewItem(HOSTCONTEXT* owner, std::uint16_t typeId, float load, float quality,
                                          std::int32_t extraSlots);

    std::uint16_t GetType() const override { return typeId; }
    std::uint8_t GetLoad() const override;
    void SetLoad(std::uint8_t value) override;
    std::int32_t GetCondition(std::int32_t index) const override;
    void SetCondition(std::int32_t index, std::uint8_t value) override;
    std::int32_t GetConditionCount() const override;
    std::uint8_t GetModBits() const override;
    void SetModBits(std::uint8_t value) override;
    std::uint16_t GetSlotItem(std::int32_t index) const override;
    void SetSlotItem(std::int32_t index, std::uint16_t typeId) override;
    std::int32_t GetSlotsUsed() const override;
    std::int32_t GetSlotCapacity() const override;
    // The tag byte lives on the item in memory only; nothing writes or reads it from
    // the record, where extra-flags bit 0 only says that one exists.
    bool HasTag() const override;
    void SetTag(std::uint8_t value) override { tag = value; }
    std::uint8_t GetTag() const override { return tag; }
    std::int32_t GetDefaultZero() const override { return 0; }
    void NoOperation() override {}
    bool HasContents() const override { return contents >= 0; }
    std::int32_t GetContentCount() const override { return contents >= 0 ? contentCount : 0; }
    std::uint16_t GetContentType(std::int32_t index) const override;
    CS_BASEITEMDATA* CreateContentItem(std::int32_t index) const override;
    bool AddContent(const CS_ITEMDATA* item) override;
    void RemoveContent(std::int32_t index) override;
    bool HasStackCount() const override { return stack >= 0; }
    std::int32_t GetStackCount() const override;
    void SetStackCount(std::int32_t count) override;
    bool MergeStack(const CS_ITEMDATA* other) override;
    bool CanMerge(const CS_ITEMDATA* other) const override;
    CS_BASEITEMDATA* SplitStack(std::int32_t count) override;
    const std::uint8_t* FindSpecial(std::uint8_t kind) const override;
    bool SetSpecial(std::uint8_t kind, const std::uint8_t* entry) override;
    std::int32_t WriteRecord(void* out, std::int32_t size) const override;
    std::vector<std::uint8_t> Serialize() const override;
    std::uint8_t GetSectionFlags() const override { return sectionFlags; }
    bool CheckQualityCap() const override;
    CS_ITEMCOLOR GetQualityColor() const override;
    bool GetGuid(std::uint32_t words[3]) const override;
    void SetGuid(const std::uint32_t words[3]) override;
    bool IsStackable() const override;
    std::int32_t GetGrade() const override;
    std::int32_t GetQualityLimit() const override;
    void NewGuid() override;
    std::uint16_t GetDefinitionId() const override { return typeId; }
    HOSTCONTEXT* GetOwner() const override { return owner; }
    bool HasOnlyGuid() const override;

    // The section bytes in use (the record is 3 more).
    std::int32_t GetDataLength() const { return dataLength; }

private:
    // Walks the section bytes once, dropping what cannot be trusted.
    void Parse();
    // Finds every section of the bytes kept (which the parser left well formed).
    void Locate();
    // Room for more bytes; throws EXCEPTION when there is no memory.
    void Reserve(std::int32_t needed);
    // Inserts or removes bytes at an offset and finds the sections again.
    void InsertBytes(std::int32_t at, const std::uint8_t* bytes, std::int32_t count);
    void EraseBytes(std::int32_t at, std::int32_t count);
    // Where a section that is not present would go, by the fixed order.
    std::int32_t InsertionPoint(std::uint8_t flag) const;
    // An entry of the kind whatever its length (the walk the setters and merges use).
    const std::uint8_t* FindSpecialEntry(std::uint8_t kind) const;
    std::int32_t SpecialTotal() const;
    std::int32_t ContentTotal() const;
    // The offset of content entry index (its length byte), -1 out of range.
    std::int32_t ContentEntry(std::int32_t index) const;
    void SetU16(std::int32_t at, std::uint32_t value);
    std::uint32_t U16(std::int32_t at) const;

    HOSTCONTEXT* owner;
    std::uint16_t typeId;
    std::uint8_t sectionFlags;
    std::int32_t dataLength = 0;
    std::int32_t capacity = 0;
    std::uint8_t* data = nullptr;  // owned
    std::uint8_t tag = 0;
    // Offsets into data of each present section, -1 when absent. Offsets rather than
    // pointers, so growing the buffer cannot leave one behind.
    std::int32_t extra = -1;
    std::int32_t load = -1;
    std::int32_t condition = -1;  // the count byte
    std::int32_t modBits = -1;
    std::int32_t slots = -1;  // the used byte; capacity follows, then the ids
    std::int32_t special = -1;  // the u16 total
    std::int32_t contents = -1;  // the u16 total
    std::int32_t contentCount = 0;
    std::int32_t stack = -1;
};

// Destroys an item record; null is allowed.
void DeleteItemData(CS_ITEMDATA* item);
