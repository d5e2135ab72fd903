// The item record interface: every item the game holds at run time (a container slot,
// a world item, a trade entry, a command) answers through these operations. Its one
// implementation is CS_BASEITEMDATA (baseitemdata.h), which also describes the bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "base/object.h"

struct HOSTCONTEXT;

// Red, green, blue and alpha on the scale 0 to 255.
struct CS_ITEMCOLOR {
    float red = 255.0f;
    float green = 255.0f;
    float blue = 255.0f;
    float alpha = 255.0f;
};

class CS_ITEMDATA : public MEMOBJECT {
public:
    virtual ~CS_ITEMDATA();

    virtual std::uint16_t GetType() const = 0;
    // Ammunition or charge loaded; 0 without the section. Setting never adds it.
    virtual std::uint8_t GetLoad() const = 0;
    virtual void SetLoad(std::uint8_t value) = 0;
    // Value 0 is the condition, the last the maximum condition, those between the
    // module qualities. 100 without the section or past the values.
    virtual std::int32_t GetCondition(std::int32_t index) const = 0;
    virtual void SetCondition(std::int32_t index, std::uint8_t value) = 0;
    virtual std::int32_t GetConditionCount() const = 0;
    virtual std::uint8_t GetModBits() const = 0;
    virtual void SetModBits(std::uint8_t value) = 0;
    // Installed mods by slot; 0 for a slot not in use.
    virtual std::uint16_t GetSlotItem(std::int32_t index) const = 0;
    virtual void SetSlotItem(std::int32_t index, std::uint16_t typeId) = 0;
    virtual std::int32_t GetSlotsUsed() const = 0;
    virtual std::int32_t GetSlotCapacity() const = 0;
    virtual bool HasTag() const = 0;
    virtual void SetTag(std::uint8_t value) = 0;
    virtual std::uint8_t GetTag() const = 0;
    virtual std::int32_t GetDefaultZero() const = 0;
    virtual void NoOperation() = 0;
    // Nested items, each kept as its own record.
    virtual bool HasContents() const = 0;
    virtual std::int32_t GetContentCount() const = 0;
    virtual std::uint16_t GetContentType(std::int32_t index) const = 0;
    // A new item from entry index; null out of range or when the entry is malformed.
    virtual CS_ITEMDATA* CreateContentItem(std::int32_t index) const = 0;
    // Appends the item's record; false when the entry or the record would grow too big.
    virtual bool AddContent(const CS_ITEMDATA* item) = 0;
    virtual void RemoveContent(std::int32_t index) = 0;
    // Stack count: 1 without the section.
    virtual bool HasStackCount() const = 0;
    virtual std::int32_t GetStackCount() const = 0;
    virtual void SetStackCount(std::int32_t count) = 0;
    // Adds the other's count when CanMerge; the caller still owns the other.
    virtual bool MergeStack(const CS_ITEMDATA* other) = 0;
    virtual bool CanMerge(const CS_ITEMDATA* other) const = 0;
    // Takes count items off into a new stack with its own unique id; null unless the
    // item has a count above count.
    virtual CS_ITEMDATA* SplitStack(std::int32_t count) = 0;
    // Special data: the entry of a kind as [kind][length counting these two][payload],
    // or null. An entry too short for its kind's payload counts as absent.
    virtual const std::uint8_t* FindSpecial(std::uint8_t kind) const = 0;
    // Overwrites an entry of the same length (false) or appends a missing one (true).
    virtual bool SetSpecial(std::uint8_t kind, const std::uint8_t* entry) = 0;
    // The record into out: the bytes written, 0 when nothing could be written.
    virtual std::int32_t WriteRecord(void* out, std::int32_t size) const = 0;
    // The whole record.
    virtual std::vector<std::uint8_t> Serialize() const = 0;
    virtual std::uint8_t GetSectionFlags() const = 0;
    // False only for a high-tech weapon whose values are (nearly) all above 250.
    virtual bool CheckQualityCap() const = 0;
    virtual CS_ITEMCOLOR GetQualityColor() const;
    // The unique id as the three words of its entry; false when the item has none.
    virtual bool GetGuid(std::uint32_t words[3]) const = 0;
    virtual void SetGuid(const std::uint32_t words[3]) = 0;
    virtual bool IsStackable() const;
    virtual std::int32_t GetGrade() const;
    virtual std::int32_t GetQualityLimit() const;
    virtual void NewGuid() = 0;
    virtual std::uint16_t GetDefinitionId() const = 0;
    virtual HOSTCONTEXT* GetOwner() const = 0;
    // True when no special entry of kinds 1 to 20 is present, or the only one is the id.
    virtual bool HasOnlyGuid() const = 0;
};
