/*
 * Keeps an item as one heap buffer of optional sections, which carry no tags: a flag byte tells
 * which are present and a fixed order tells where they lie. Bytes from outside go through Parse,
 * which repairs or drops what does not fit, then Locate, which turns flags and bytes into offsets
 * that the getters and setters read. An edit that changes the size of the data makes those offsets
 * stale, so Locate has to run before they are used again. Writing copies type, flags and buffer
 * out in the layout CreateFromRecord takes in.
 */
#include "worldactor/charsys/baseitemdata.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "definitions/definitions.h"
#include "definitions/gameplaysettings.h"
#include "definitions/itemdefs.h"
#include "definitions/weapondefs.h"
#include "host/errorlog.h"
#include "host/exception.h"
#include "host/frametick.h"
#include "worldactor/charsys/csrandom.h"

namespace {

// An id without a definition row gives 0, which matches none of the types GetCondition asks about.
std::int32_t baseitemdata_DefType(std::uint16_t typeId) {
    const Def::Item* row = FindItemDef(typeId);
    return row ? static_cast<std::int32_t>(row->Type) : 0;
}

// Put together byte by byte, low byte first, because sections start at arbitrary offsets and a
// direct 32-bit read could be misaligned.
std::uint32_t baseitemdata_U32(const std::uint8_t* at) {
    return static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
           (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
}

// The counterpart of baseitemdata_U32: 0x01020304 is stored as 04 03 02 01 on any platform.
void baseitemdata_PutU32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The fixed ids of the named items whose kind-9 entry holds the id itself.
constexpr std::uint16_t baseitemdata_FirstNamedType = 1410;
// Both ends belong to the range: Parse treats 1410 and 1419 themselves as named items.
constexpr std::uint16_t baseitemdata_LastNamedType = 1419;

// Upgrade-slot roll: (quality threshold, weight) per extra slot.
constexpr std::int32_t baseitemdata_SlotRoll[5][2] = {{64, 96}, {128, 35}, {180, 11}, {210, 3}, {230, 1}};
// Applied after all bonuses in CreateNewItem. Parse does not use it, so a record may bring more
// slots as long as their bytes are there.
constexpr std::int32_t baseitemdata_MaxSlots = 5;
// Id of the gameplay setting that holds the largest random slot bonus; CreateNewItem falls back to
// 1 when the row is missing.
constexpr std::int32_t baseitemdata_SlotBonusSetting = 30;

// Indexed by the mean inner condition divided by 25, so the last entry, index 10, needs a mean of
// at least 250.
constexpr CS_ITEMCOLOR baseitemdata_QualityColors[11] = {
    {96, 96, 96, 255},    {144, 144, 144, 255}, {170, 170, 170, 255}, {200, 200, 200, 255},
    {255, 255, 255, 255}, {180, 255, 165, 255}, {133, 255, 106, 255}, {44, 251, 0, 255},
    {105, 115, 250, 255}, {208, 112, 250, 255}, {250, 175, 60, 255}};

}  // namespace

// Lengths count the kind and length bytes themselves, hence 2 as the smallest. FindSpecial hides
// entries shorter than this, so whoever reads the fixed fields of a kind need not check the length
// again.
std::uint8_t itemrecord::MinEntryLength(std::uint8_t kind) {
    switch (kind) {
    case 1: return 4;
    case 9: return 7;
    case 14: return 14;
    case 5:
    case 10:
    case 13: return 6;
    case 6: return 10;
    case 11: return 9;
    default: return 2;
    }
}

CS_ITEMDATA::~CS_ITEMDATA() = default;
CS_ITEMCOLOR CS_ITEMDATA::GetQualityColor() const { return {}; }
bool CS_ITEMDATA::IsStackable() const { return false; }
std::int32_t CS_ITEMDATA::GetGrade() const { return 0; }
// Equals what the derived class computes for grade 0: 0 * 25 + 255.
std::int32_t CS_ITEMDATA::GetQualityLimit() const { return 255; }

void DeleteItemData(CS_ITEMDATA* item) { delete item; }

// --- buffer ---

CS_BASEITEMDATA::CS_BASEITEMDATA(HOSTCONTEXT* owner, std::uint16_t typeId, std::uint8_t sectionFlags,
                                 const void* bytes, std::int32_t length)
    : owner(owner), typeId(typeId), sectionFlags(sectionFlags) {
    // A negative length or a null pointer is treated as an empty record, so the copy below never
    // sees either.
    if (length < 0 || !bytes) length = 0;
    // Leaves at least 6 spare bytes for small edits: 25 bytes get a buffer of 32, 26 also get 32,
    // and 100 get 106.
    const std::int32_t size = length < 26 ? 32 : length + 6;
    data = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)];
    if (!data) {
        LogMessage("@WBASEITEMDATA : not enough memory for descbuffer %i", 0);
        // Without a buffer the flags must not promise sections that nobody could read.
        this->sectionFlags = 0;
        return;
    }
    capacity = size;
    if (length > 0) std::memcpy(data, bytes, static_cast<std::size_t>(length));
    dataLength = length;
    if (length == 0) {
        // Nothing to parse: an item of the type with no sections and no id.
        this->sectionFlags = 0;
        return;
    }
    // The order matters. Parse may insert or erase bytes and clear flags, and Locate trusts both
    // to agree.
    Parse();
    Locate();
    // Comes last because the search needs the offsets and NewGuid edits the buffer. An id entry of
    // any length counts as present here. An item that Parse emptied as damaged also gets an id.
    if (!FindSpecialEntry(itemrecord::KindGuid)) NewGuid();
}

// The buffer belongs to this item alone; SplitStack copies the bytes instead of sharing them.
CS_BASEITEMDATA::~CS_BASEITEMDATA() { delete[] data; }

// Grows to at least double, so repeated small inserts do not reallocate each time: from 32, a need
// of 33 gives 64 and a need of 100 gives 100. Growth frees the old buffer, so pointers from
// FindSpecial die while offsets stay usable.
void CS_BASEITEMDATA::Reserve(std::int32_t needed) {
    if (needed <= capacity) return;
    const std::int32_t size = std::max(needed, capacity * 2);
    auto* grown = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)];
    // Thrown before anything is changed, so the item keeps its old buffer and contents.
    if (!grown) throw EXCEPTION("ITEMDATA : not enough mem");
    if (dataLength > 0) std::memcpy(grown, data, static_cast<std::size_t>(dataLength));
    delete[] data;
    data = grown;
    capacity = size;
}

// Opens a gap at the given offset, which must lie between 0 and dataLength, and fills it with the
// bytes, or with zeros when the pointer is null. The source must not lie in this item's own
// buffer, which may be moved or freed first. Offsets at or behind the gap are stale until Locate
// runs.
void CS_BASEITEMDATA::InsertBytes(std::int32_t at, const std::uint8_t* bytes, std::int32_t count) {
    Reserve(dataLength + count);
    std::memmove(data + at + count, data + at, static_cast<std::size_t>(dataLength - at));
    if (bytes)
        std::memcpy(data + at, bytes, static_cast<std::size_t>(count));
    else
        std::memset(data + at, 0, static_cast<std::size_t>(count));
    dataLength += count;
}

void CS_BASEITEMDATA::EraseBytes(std::int32_t at, std::int32_t count) {
    // A count that reaches past the end is cut to the tail: 20 bytes at offset 10 of 15 removes 5.
    count = std::min(count, dataLength - at);
    if (count <= 0) return;
    std::memmove(data + at, data + at + count, static_cast<std::size_t>(dataLength - at - count));
    dataLength -= count;
}

// Does no bounds check; callers make sure that both bytes exist.
std::uint32_t CS_BASEITEMDATA::U16(std::int32_t at) const {
    return static_cast<std::uint32_t>(data[at]) | (static_cast<std::uint32_t>(data[at + 1]) << 8);
}

// Keeps the low 16 bits, which is why SetSpecial and AddContent refuse totals above 0xFFFF
// beforehand.
void CS_BASEITEMDATA::SetU16(std::int32_t at, std::uint32_t value) {
    data[at] = static_cast<std::uint8_t>(value);
    data[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// --- parsing ---

void CS_BASEITEMDATA::Parse() {
    // Marks where the next section starts. With no tags in the data, a step that consumed one byte
    // too many or too few would misread everything behind it. A section that is refused loses its
    // flag, so that Locate later walks the same sections.
    std::int32_t p = 0;
    // Computed anew at each call because the edits below change dataLength.
    const auto left = [&] { return dataLength - p; };
    // Set once the data goes past ParseLimit. The remaining sections are then skipped and the item
    // is emptied at the end.
    bool damaged = false;

    // A flag with no byte behind it is dropped, not read; the load and mod-bit sections are
    // handled the same way.
    if (sectionFlags & itemrecord::SectionExtra) {
        if (left() >= 1)
            ++p;
        else
            sectionFlags &= ~itemrecord::SectionExtra;
    }
    if (sectionFlags & itemrecord::SectionLoad) {
        if (left() >= 1)
            ++p;
        else
            sectionFlags &= ~itemrecord::SectionLoad;
    }
    if (sectionFlags & itemrecord::SectionCondition) {
        if (left() < 1) {
            sectionFlags &= ~itemrecord::SectionCondition;
        } else {
            const std::int32_t count = data[p];
            if (count > itemrecord::MaxConditionValues || left() < 1 + count) {
                // The count byte is taken; what follows is read as the next sections.
                LogMessage("@WBASEITEMDATA: condition values wrong in wtb: N:%i", count);
                sectionFlags &= ~itemrecord::SectionCondition;
                EraseBytes(p, 1);
            } else {
                // The first value is reset to 255 as well, so 5,a,b,c,d,e becomes
                // 6,255,b,c,d,e,255.
                if (count == 5) {
                    // Old five-value records gain the maximum condition at the end.
                    const std::uint8_t top = 255;
                    InsertBytes(p + 1 + 5, &top, 1);
                    data[p] = 6;
                    data[p + 1] = 255;
                }
                // Reads the count again, since the conversion above may have changed it from 5 to
                // 6.
                p += 1 + data[p];
                if (p > itemrecord::ParseLimit) damaged = true;
            }
        }
    }
    if (!damaged && (sectionFlags & itemrecord::SectionModBits)) {
        if (left() >= 1)
            ++p;
        else
            sectionFlags &= ~itemrecord::SectionModBits;
    }
    if (!damaged && (sectionFlags & itemrecord::SectionSlots)) {
        if (left() < 2) {
            sectionFlags &= ~itemrecord::SectionSlots;
        } else {
            // The section is a used count, a capacity, then one 2-byte id per slot of capacity,
            // used or not: capacity 3 takes 8 bytes.
            const std::int32_t used = data[p];
            const std::int32_t slotCapacity = data[p + 1];
            if (left() < 2 + 2 * slotCapacity) {
                LogMessage("@WBASEITEMDATA: upgrade slots wrong in wtb: U:%i C:%i", used, slotCapacity);
                sectionFlags &= ~itemrecord::SectionSlots;
                // The claimed ids are not all there, so just the two header bytes are removed and
                // the rest is read as the following sections.
                EraseBytes(p, 2);
            } else if (used > slotCapacity) {
                // More in use than there are slots: every reader of the ids would pass them.
                LogMessage("@WBASEITEMDATA: upgrade slots wrong in wtb: U:%i C:%i", used, slotCapacity);
                sectionFlags &= ~itemrecord::SectionSlots;
                // Here the full length is known to be present, so the whole section goes and the
                // next one starts exactly at p.
                EraseBytes(p, 2 + 2 * slotCapacity);
            } else {
                p += 2 + 2 * slotCapacity;
            }
        }
    }
    if (!damaged && (sectionFlags & itemrecord::SectionSpecial)) {
        if (left() < 2) {
            sectionFlags &= ~itemrecord::SectionSpecial;
        } else {
            // Size of the entries alone, without the two bytes that hold it.
            std::int32_t total = static_cast<std::int32_t>(U16(p));
            // Tested before the available length: a size beyond the limit condemns the whole item,
            // while one that merely exceeds the remaining bytes costs the special data and what
            // follows it.
            if (p + 2 + total > itemrecord::ParseLimit) {
                damaged = true;
            } else if (left() < 2 + total) {
                LogMessage("@WBASEITEMDATA: special data size wrong in wtb: S:%i", total);
                sectionFlags &= ~itemrecord::SectionSpecial;
                // With a wrong size nobody can tell where the next section begins, so everything
                // from here on goes. The contents and stack steps then find no bytes and clear
                // their flags.
                EraseBytes(p, left());
            } else {
                // Kept for the log, because total changes when entries are rewritten.
                const std::int32_t declared = total;
                std::int32_t q = p + 2;
                bool good = true;
                while (q < p + 2 + total) {
                    const std::int32_t end = p + 2 + total;
                    // An entry is kind, length, then payload, and the length counts all of it.
                    // Requiring at least 2 also guarantees that the walk moves forward; a length
                    // of 0 would loop forever.
                    if (end - q < 2 || data[q + 1] < 2 || q + data[q + 1] > end) {
                        good = false;
                        break;
                    }
                    std::int32_t length = data[q + 1];
                    // Rewrites named-item entries of another length into the current form. The
                    // source form has a 2-byte id and a tier byte behind the head, hence the
                    // minimum of 5; shorter entries are passed over unchanged.
                    if (data[q] == itemrecord::KindNamedItem && length != itemrecord::NamedItemEntryLength &&
                        length >= 5) {
                        const std::uint16_t id = static_cast<std::uint16_t>(U16(q + 2));
                        std::uint8_t tier = data[q + 4];
                        std::int32_t value = id;
                        // The test is on this item's own type, not on the id in the entry. Inside
                        // the range the id is kept as the value; outside it the value becomes the
                        // negated loot group of the item the id names.
                        if (typeId < baseitemdata_FirstNamedType || typeId > baseitemdata_LastNamedType) {
                            const Def::Item* row = FindItemDef(id);
                            value = -(row ? row->LootGroupId : 0);
                            // The tier follows the tech level in steps of 20 and stops at 4: level
                            // 110 gives (110 - 70) / 20 = 2, and 170 gives 5, which is cut to 4.
                            const std::int32_t level = ((row ? row->TechLevel : 0) - 70) / 20;
                            tier = level < 4 ? static_cast<std::uint8_t>(level) : 4;
                        }
                        std::uint8_t entry[itemrecord::NamedItemEntryLength] = {itemrecord::KindNamedItem,
                                                                                itemrecord::NamedItemEntryLength};
                        baseitemdata_PutU32(entry + 2, static_cast<std::uint32_t>(value));
                        entry[6] = tier;
                        // Both edits happen at q, behind p, so neither position needs correcting.
                        // The total and the stored size must follow the change in length, or the
                        // walk would end in the wrong place.
                        EraseBytes(q, length);
                        InsertBytes(q, entry, itemrecord::NamedItemEntryLength);
                        total += itemrecord::NamedItemEntryLength - length;
                        SetU16(p, static_cast<std::uint32_t>(total));
                        // Lets the step below pass over the new entry instead of the old length.
                        length = itemrecord::NamedItemEntryLength;
                    }
                    q += length;
                }
                if (!good) {
                    LogMessage("@WBASEITEMDATA: special data size wrong in wtb: S:%i", declared);
                    sectionFlags &= ~itemrecord::SectionSpecial;
                    // The declared size did fit, so the sections behind can still be found. The
                    // total already includes growth from entries rewritten before the bad one.
                    EraseBytes(p, 2 + total);
                } else {
                    p += 2 + total;
                    // Rewritten entries grow; what is kept must parse the same again.
                    if (p > itemrecord::ParseLimit) damaged = true;
                }
            }
        }
    }
    if (!damaged && (sectionFlags & itemrecord::SectionContents)) {
        if (left() < 2) {
            sectionFlags &= ~itemrecord::SectionContents;
        } else {
            // Contents are a 2-byte total followed by entries of one length byte and a nested
            // record. The total counts the length bytes too: a single 3-byte record makes it 4.
            const std::int32_t total = static_cast<std::int32_t>(U16(p));
            bool good = left() >= 2 + total;
            for (std::int32_t q = p + 2; good && q < p + 2 + total;) {
                const std::int32_t n = data[q];
                // A nested record needs at least its 2-byte type and must end within the section.
                if (n < 2 || n > p + 2 + total - q - 1) good = false;
                q += 1 + n;
            }
            if (!good) {
                LogMessage("@WBASEITEMDATA: contents size wrong in wtb: S:%i", total);
                sectionFlags &= ~itemrecord::SectionContents;
                EraseBytes(p, std::min(2 + total, left()));
            } else {
                p += 2 + total;
            }
        }
    }
    if (!damaged && (sectionFlags & itemrecord::SectionStack)) {
        if (left() < 4) {
            sectionFlags &= ~itemrecord::SectionStack;
        } else {
            const std::int32_t count = static_cast<std::int32_t>(baseitemdata_U32(data + p));
            // No stack section already means one item, so a count of 0 or 1 is stored by removing
            // the section. Values with the top bit set read as negative and are removed too.
            if (count < 2) {
                sectionFlags &= ~itemrecord::SectionStack;
                EraseBytes(p, 4);
            } else {
                if (count > itemrecord::ParsedStackLimit)
                    baseitemdata_PutU32(data + p, static_cast<std::uint32_t>(itemrecord::ParsedStackLimit));
                p += 4;
            }
        }
    }
    // The type id survives; every section is given up.
    if (damaged) {
        LogMessage("@WITEMDATA : Damaged item size too big: T:%i S:%i", typeId, dataLength);
        dataLength = 0;
        sectionFlags = 0;
        return;
    }
    if (p < dataLength) {
        // Later edits append behind the last section, so bytes nobody reads cannot stay.
        LogMessage("@WBASEITEMDATA: %i bytes past the last section in wtb: T:%i", dataLength - p, typeId);
        dataLength = p;
    }
}

// Rebuilds all offsets from the flags and bytes, with -1 for an absent section. It must follow any
// insert, erase or flag change. With load and stack present in 5 bytes, load is 0 and stack is 1.
void CS_BASEITEMDATA::Locate() {
    extra = load = condition = modBits = slots = special = contents = stack = -1;
    contentCount = 0;
    std::int32_t p = 0;
    // The bytes are well formed here; the bounds only stop a walk that would not be.
    const auto has = [&](std::uint8_t flag, std::int32_t need) {
        // Sees the current p, so each question is about the position reached by the sections
        // before it.
        return (sectionFlags & flag) && p + need <= dataLength;
    };
    if (has(itemrecord::SectionExtra, 1)) extra = p++;
    if (has(itemrecord::SectionLoad, 1)) load = p++;
    if (has(itemrecord::SectionCondition, 1)) {
        condition = p;
        p += 1 + data[p];
    }
    if (has(itemrecord::SectionModBits, 1)) modBits = p++;
    if (has(itemrecord::SectionSlots, 2)) {
        slots = p;
        p += 2 + 2 * data[p + 1];
    }
    if (has(itemrecord::SectionSpecial, 2)) {
        special = p;
        p += 2 + static_cast<std::int32_t>(U16(p));
    }
    if (has(itemrecord::SectionContents, 2)) {
        contents = p;
        const std::int32_t end = p + 2 + static_cast<std::int32_t>(U16(p));
        // Counts entries by hopping over their length bytes; ContentEntry relies on this count to
        // stay inside the section.
        for (std::int32_t q = p + 2; q < end && q < dataLength; q += 1 + data[q]) ++contentCount;
        p = end;
    }
    if (has(itemrecord::SectionStack, 4)) stack = p;
}

// Finds where a missing section has to go: the start of the first present section that comes later
// in the order, or the end of the data. For special data on an item with load at 0 and stack at 1
// it returns 1, which pushes the stack back. The offsets must be current.
std::int32_t CS_BASEITEMDATA::InsertionPoint(std::uint8_t flag) const {
    static constexpr std::uint8_t order[] = {itemrecord::SectionExtra,    itemrecord::SectionLoad,
                                             itemrecord::SectionCondition, itemrecord::SectionModBits,
                                             itemrecord::SectionSlots,     itemrecord::SectionSpecial,
                                             itemrecord::SectionContents,  itemrecord::SectionStack};
    // Must list the offsets in the same sequence as the flags above, since both are read with one
    // index.
    const std::int32_t starts[] = {extra, load, condition, modBits, slots, special, contents, stack};
    bool after = false;
    for (std::size_t i = 0; i < sizeof order; ++i) {
        if (order[i] == flag) {
            after = true;
            continue;
        }
        if (after && starts[i] >= 0) return starts[i];
    }
    return dataLength;
}

// --- creation ---

CS_BASEITEMDATA* CS_BASEITEMDATA::CreateFromRecord(HOSTCONTEXT* owner, const void* record, std::int32_t size) {
    // The record is the type id, low byte first, then the flag byte, then the sections. Less than
    // a type id gives null, as does a failed allocation; otherwise the caller owns the new item.
    if (!record || size < 2) return nullptr;
    const auto* bytes = static_cast<const std::uint8_t*>(record);
    const auto type = static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
    // A record that ends at the type or at the flag byte has no section data, so the flags are
    // ignored and a bare item results.
    if (size <= 3) return new (std::nothrow) CS_BASEITEMDATA(owner, type, 0, nullptr, 0);
    return new (std::nothrow) CS_BASEITEMDATA(owner, type, bytes[2], bytes + 3, size - 3);
}

CS_BASEITEMDATA* CS_BASEITEMDATA::CreateNewItem(HOSTCONTEXT* owner, std::uint16_t typeId, float load, float quality,
                                                std::int32_t extraSlots) {
    const Def::Item* row = FindItemDef(typeId);
    // A type without a definition still yields an item, but a bare one.
    if (!row) return new (std::nothrow) CS_BASEITEMDATA(owner, typeId, 0, nullptr, 0);
    const auto type = static_cast<std::int32_t>(row->Type);
    const bool doubled = (static_cast<std::int32_t>(row->Flags) & 1) != 0;
    CS_RANDOM& random = GetCsRandom();

    // One condition value per set bit in the low byte: 0x0F gives 4. Stackable types get none
    // here, though types 4 and 9 are set to 2 below regardless.
    std::int32_t modules =
        row->Stackable ? 0 : std::popcount(static_cast<std::uint32_t>(row->ItemQualifier) & 0xFFu);
    if (type == 4 || type == 9) modules = 2;

    std::uint8_t flags = 0;
    std::vector<std::uint8_t> bytes;
    if (type == 1 || type == 2 || type == 3 || type == 5) {
        flags |= itemrecord::SectionLoad;
        // Clamped before the cast, since converting a float outside the byte's range is undefined;
        // the fraction is dropped.
        bytes.push_back(load > 0.0f ? static_cast<std::uint8_t>(std::min(load, 255.0f)) : 0);
    }
    const std::int32_t q = quality > 0.0f ? static_cast<std::int32_t>(std::min(quality, 255.0f)) : 0;
    if (modules > 0) {
        // Type 1 carries one value more than its bits, so 5 bits give 6 values and reach the
        // special case for the ends below.
        if (type == 1) ++modules;
        std::vector<std::uint8_t> values;
        for (std::int32_t i = 0; i < modules; ++i) {
            // Adds up to an eighth of the quality: 200 rolls 200 to 224. Up to 7 the eighth is 0
            // and the modulo would divide by zero, so the quality is used as it is.
            const std::int32_t v = q <= 7 ? q : q + random.Rand() % (q / 8);
            values.push_back(static_cast<std::uint8_t>(std::min(v, 255)));
        }
        if (modules == 2 || modules == 6) {
            // In sets of 2 or 6 the first and last values are not rolled quality. They are 255, or
            // twice the first roll for doubled types: a roll of 100 gives 200. The value is taken
            // before the front is overwritten.
            const std::uint8_t ends = doubled ? static_cast<std::uint8_t>(std::min(values[0] * 2, 255)) : 255;
            values.front() = ends;
            values.back() = ends;
        }
        flags |= itemrecord::SectionCondition;
        bytes.push_back(static_cast<std::uint8_t>(values.size()));
        bytes.insert(bytes.end(), values.begin(), values.end());
    }
    // The byte is made here even though it starts at 0, because SetModBits cannot add the section
    // later.
    if (static_cast<std::int32_t>(row->GfxMods) != 0) {
        flags |= itemrecord::SectionModBits;
        bytes.push_back(0);
    }
    const bool weapon = type == 1 && !row->Stackable;
    const Def::Weapon* weaponRow = weapon ? FindWeaponDef(row->Value1) : nullptr;
    if (weapon) {
        const std::int32_t shot = weaponRow ? static_cast<std::int32_t>(weaponRow->Type) : 0;
        // Weapons of these three types get no slot section at all, so SetSlotItem has no effect on
        // them.
        if (shot != 11 && shot != 12 && shot != 13) {
            random.Seed(static_cast<std::uint32_t>(random.Rand()) + GetTimeMs());
            const std::int32_t r = random.Rand() % 200;
            std::int32_t count = 0;
            for (std::int32_t i = 0; i < 5; ++i) {
                const std::int32_t threshold = baseitemdata_SlotRoll[i][0];
                const std::int32_t weight = baseitemdata_SlotRoll[i][1];
                // There is no break, so the last row that beats r decides. At quality 255 the
                // scores are 96, 35, 11, 3 and 1: r = 50 gives one slot, r = 2 gives four and r =
                // 0 gives five. Below its threshold a row scores negative and cannot win.
                if ((quality - static_cast<float>(threshold)) * static_cast<float>(weight) /
                        static_cast<float>(255 - threshold) >
                    static_cast<float>(r))
                    count = i + 1;
            }
            count += extraSlots;
            // Types without the doubled flag gain 0 to 2 further slots.
            if (!doubled) count += random.Rand() % 3;
            const Def::GameplaySetting* setting = FindGameplaySettingDef(baseitemdata_SlotBonusSetting);
            const std::int32_t bonus = setting ? static_cast<std::int32_t>(Def::GetGameplaySettingValue(*setting)) : 1;
            // The + 1 makes the setting itself reachable: a bonus of 1 adds 0 or 1.
            if (bonus > 0) count += random.Rand() % (bonus + 1);
            const std::int32_t slotCount = std::min<std::int32_t>(static_cast<std::uint8_t>(count), baseitemdata_MaxSlots);
            if (slotCount > 0) {
                flags |= itemrecord::SectionSlots;
                // None used yet, then the capacity, then zeroed ids, so 3 slots add 8 bytes.
                bytes.push_back(0);
                bytes.push_back(static_cast<std::uint8_t>(slotCount));
                bytes.insert(bytes.end(), static_cast<std::size_t>(2 * slotCount), 0);
            }
        }
    }
    // The bytes were collected in the order Parse expects: load, condition, mod bits, slots. If
    // none were collected, the length is 0 and the item stays bare, without an id.
    auto* item = new (std::nothrow)
        CS_BASEITEMDATA(owner, typeId, flags, bytes.data(), static_cast<std::int32_t>(bytes.size()));
    if (item && weapon) {
        const std::uint8_t entry[itemrecord::WeaponEntryLength] = {
            itemrecord::KindWeapon, itemrecord::WeaponEntryLength, 255,
            static_cast<std::uint8_t>(weaponRow ? weaponRow->AmmoIndex : 0)};
        // Added after construction, so the entry lands behind the id entry the constructor has
        // made. The ammo index is 0 when no weapon row was found.
        item->SetSpecial(itemrecord::KindWeapon, entry);
    }
    return item;
}

// --- simple sections ---

std::uint8_t CS_BASEITEMDATA::GetLoad() const { return load >= 0 ? data[load] : 0; }

void CS_BASEITEMDATA::SetLoad(std::uint8_t value) {
    // Without a load section the value is silently dropped; setting never creates one.
    if (load >= 0) data[load] = value;
}

std::int32_t CS_BASEITEMDATA::GetCondition(std::int32_t index) const {
    if (condition < 0) return 100;
    const std::int32_t count = data[condition];
    if (index >= 0 && index < count) return data[condition + 1 + index];
    // Items with two values have no index 5. For types 1 and 9 the second value stands in for it,
    // and for other types 255 does.
    if (index == 5 && count == 2) {
        const std::int32_t type = baseitemdata_DefType(typeId);
        return type == 1 || type == 9 ? data[condition + 2] : 255;
    }
    return 100;
}

void CS_BASEITEMDATA::SetCondition(std::int32_t index, std::uint8_t value) {
    // Changes existing values and never extends the list, so the section keeps its size and the
    // offsets stay right.
    if (condition >= 0 && index >= 0 && index < data[condition]) data[condition + 1 + index] = value;
}

std::int32_t CS_BASEITEMDATA::GetConditionCount() const { return condition >= 0 ? data[condition] : 0; }

std::uint8_t CS_BASEITEMDATA::GetModBits() const { return modBits >= 0 ? data[modBits] : 0; }

void CS_BASEITEMDATA::SetModBits(std::uint8_t value) {
    if (modBits >= 0) data[modBits] = value;
}

std::uint16_t CS_BASEITEMDATA::GetSlotItem(std::int32_t index) const {
    // Limited by the used count, whereas SetSlotItem is limited by the capacity, so a slot not yet
    // in use reads as 0.
    if (slots < 0 || index < 0 || index >= data[slots]) return 0;
    return static_cast<std::uint16_t>(U16(slots + 2 + 2 * index));
}

void CS_BASEITEMDATA::SetSlotItem(std::int32_t index, std::uint16_t id) {
    if (slots < 0 || index < 0 || index >= data[slots + 1]) return;
    SetU16(slots + 2 + 2 * index, id);
    // Raises the used count to cover the index: writing slot 2 of an unused set makes it 3, and
    // slots 0 and 1 then count as used with whatever id they hold. Writing id 0 does not lower it.
    if (data[slots] < index + 1) data[slots] = static_cast<std::uint8_t>(index + 1);
}

std::int32_t CS_BASEITEMDATA::GetSlotsUsed() const { return slots >= 0 ? data[slots] : 0; }

std::int32_t CS_BASEITEMDATA::GetSlotCapacity() const { return slots >= 0 ? data[slots + 1] : 0; }

bool CS_BASEITEMDATA::HasTag() const { return extra >= 0 && (data[extra] & 1) != 0; }

// --- contents ---

std::int32_t CS_BASEITEMDATA::ContentTotal() const { return contents >= 0 ? static_cast<std::int32_t>(U16(contents)) : 0; }

// Returns the offset of the entry's length byte, or -1 for an index out of range. The nested
// record starts one byte further on.
std::int32_t CS_BASEITEMDATA::ContentEntry(std::int32_t index) const {
    if (contents < 0 || index < 0 || index >= contentCount) return -1;
    std::int32_t q = contents + 2;
    for (std::int32_t i = 0; i < index; ++i) q += 1 + data[q];
    return q;
}

std::uint16_t CS_BASEITEMDATA::GetContentType(std::int32_t index) const {
    const std::int32_t entry = ContentEntry(index);
    return entry < 0 ? 0 : static_cast<std::uint16_t>(U16(entry + 1));
}

CS_BASEITEMDATA* CS_BASEITEMDATA::CreateContentItem(std::int32_t index) const {
    const std::int32_t entry = ContentEntry(index);
    if (entry < 0) return nullptr;
    // Builds a separate item from a copy of the stored bytes. Changes to it do not reach this
    // container, and the caller has to delete it.
    return CreateFromRecord(owner, data + entry + 1, data[entry]);
}

bool CS_BASEITEMDATA::AddContent(const CS_ITEMDATA* item) {
    if (!item || item == this) return false;
    const std::vector<std::uint8_t> record = item->Serialize();
    const auto entry = static_cast<std::int32_t>(record.size()) + 1;
    // A first entry also has to pay for the 2-byte total of the new section.
    const std::int32_t section = contents >= 0 ? 0 : 2;
    // Everything is checked before the first edit, so a refusal leaves the item unchanged. The 3
    // stands for type and flags: 20 data bytes without contents plus a 10-byte record count as 20
    // + 3 + 2 + 11 = 36.
    if (entry > itemrecord::MaxContentEntry || dataLength + 3 + section + entry > itemrecord::MaxRecordSize ||
        ContentTotal() + entry > 0xFFFF)
        return false;
    if (contents < 0) {
        InsertBytes(InsertionPoint(itemrecord::SectionContents), nullptr, 2);
        sectionFlags |= itemrecord::SectionContents;
        // The lines below read the contents offset, which is still -1 until this runs.
        Locate();
    }
    const std::int32_t total = ContentTotal();
    const std::uint8_t length = static_cast<std::uint8_t>(record.size());
    // New entries go behind the existing ones, so the indexes of those do not shift.
    InsertBytes(contents + 2 + total, &length, 1);
    InsertBytes(contents + 3 + total, record.data(), length);
    SetU16(contents, static_cast<std::uint32_t>(total + entry));
    Locate();
    return true;
}

void CS_BASEITEMDATA::RemoveContent(std::int32_t index) {
    const std::int32_t entry = ContentEntry(index);
    if (entry < 0) return;
    const std::int32_t length = 1 + data[entry];
    const std::int32_t total = ContentTotal();
    EraseBytes(entry, length);
    // The total lies in front of the erased entry, so its offset still holds before Locate runs.
    // Removing the last entry leaves an empty section with its flag set, not an item without one.
    SetU16(contents, static_cast<std::uint32_t>(total - length));
    Locate();
}

// --- stacks ---

std::int32_t CS_BASEITEMDATA::GetStackCount() const {
    return stack >= 0 ? static_cast<std::int32_t>(baseitemdata_U32(data + stack)) : 1;
}

void CS_BASEITEMDATA::SetStackCount(std::int32_t count) {
    if (stack < 0) {
        // An item with a contents section cannot become a stack, even when that section is empty;
        // the call then does nothing.
        if (contents >= 0) return;
        InsertBytes(InsertionPoint(itemrecord::SectionStack), nullptr, 4);
        sectionFlags |= itemrecord::SectionStack;
        Locate();
    }
    // Writes the count as given; limits are up to the callers.
    baseitemdata_PutU32(data + stack, static_cast<std::uint32_t>(count));
}

bool CS_BASEITEMDATA::CanMerge(const CS_ITEMDATA* other) const {
    if (!other || other == this || other->GetType() != typeId) return false;
    const Def::Item* row = FindItemDef(other->GetType());
    if (!row || !row->Stackable) return false;
    const std::uint8_t otherFlags = other->GetSectionFlags();
    // Flags may differ in the stack bit, as a single item has no stack section. Other differences
    // pass when neither side has mergeable special data beyond its id, such as one item with an id
    // and one without.
    if ((sectionFlags & ~itemrecord::SectionStack) != (otherFlags & ~itemrecord::SectionStack) &&
        !(HasOnlyGuid() && other->HasOnlyGuid()))
        return false;
    // An item that carries any of these sections is never merged, even with an identical one.
    constexpr std::uint8_t single = itemrecord::SectionExtra | itemrecord::SectionSlots | itemrecord::SectionModBits |
                                    itemrecord::SectionContents | itemrecord::SectionCondition;
    if (sectionFlags & single) return false;
    if (GetLoad() != other->GetLoad()) return false;
    if (special >= 0) {
        const std::int32_t end = special + 2 + SpecialTotal();
        for (std::int32_t q = special + 2; q < end; q += data[q + 1]) {
            // Ids are expected to differ between items, so they do not stand in the way of a
            // merge.
            if (data[q] == itemrecord::KindGuid) continue;
            const std::uint8_t* theirs = other->FindSpecial(data[q]);
            if (!theirs || theirs[1] != data[q + 1] || std::memcmp(theirs, data + q, data[q + 1]) != 0) return false;
        }
        // The walk above finds entries that the other item lacks; this finds those that it has and
        // this one lacks.
        for (std::uint8_t kind = itemrecord::FirstMergeKind; kind <= itemrecord::LastMergeKind; ++kind) {
            if (kind == itemrecord::KindGuid) continue;
            if ((FindSpecial(kind) != nullptr) != (other->FindSpecial(kind) != nullptr)) return false;
        }
    }
    return GetStackCount() + other->GetStackCount() < itemrecord::MergeLimit;
}

// Adds the other item's count to this one, which keeps its own id. The other item is not changed,
// so the caller has to dispose of it or its units would exist twice.
bool CS_BASEITEMDATA::MergeStack(const CS_ITEMDATA* other) {
    if (!CanMerge(other)) return false;
    if (stack < 0) SetStackCount(1);
    SetStackCount(std::min(GetStackCount() + other->GetStackCount(), itemrecord::MaxStackCount));
    return true;
}

CS_BASEITEMDATA* CS_BASEITEMDATA::SplitStack(std::int32_t count) {
    // At least one unit must stay behind: a stack of 10 can give up 1 to 9. The caller owns the
    // part returned.
    if (stack < 0 || count < 1 || count >= GetStackCount()) return nullptr;
    // Copied as it is, not read again: edits may have grown it past what a read accepts.
    auto* part = new (std::nothrow) CS_BASEITEMDATA(owner, typeId, 0, nullptr, 0);
    if (!part) return nullptr;
    part->Reserve(dataLength);
    if (dataLength > 0) std::memcpy(part->data, data, static_cast<std::size_t>(dataLength));
    part->dataLength = dataLength;
    part->sectionFlags = sectionFlags;
    part->tag = tag;
    part->Locate();
    // The copy carries the id of the original, and two items must not share one. It needs the
    // offsets from Locate.
    part->NewGuid();
    // A single item is stored without a stack section, as Parse would leave it.
    if (count == 1) {
        part->EraseBytes(part->stack, 4);
        part->sectionFlags &= ~itemrecord::SectionStack;
        part->Locate();
    } else {
        part->SetStackCount(count);
    }
    // May leave a count of 1 with the section still in place; Parse drops it the next time the
    // record is read.
    SetStackCount(GetStackCount() - count);
    return part;
}

// --- special data ---

std::int32_t CS_BASEITEMDATA::SpecialTotal() const { return special >= 0 ? static_cast<std::int32_t>(U16(special)) : 0; }

// Returns the first entry of the kind whatever its length, as a pointer into the buffer that is
// valid until the next edit that moves bytes. Callers that read fields should use FindSpecial.
const std::uint8_t* CS_BASEITEMDATA::FindSpecialEntry(std::uint8_t kind) const {
    if (special < 0) return nullptr;
    const std::int32_t end = special + 2 + SpecialTotal();
    for (std::int32_t q = special + 2; q + 2 <= end && data[q + 1] >= 2; q += data[q + 1])
        if (data[q] == kind) return data + q;
    return nullptr;
}

const std::uint8_t* CS_BASEITEMDATA::FindSpecial(std::uint8_t kind) const {
    const std::uint8_t* entry = FindSpecialEntry(kind);
    return entry && entry[1] >= itemrecord::MinEntryLength(kind) ? entry : nullptr;
}

// Returns true just when a new entry was added. An existing entry of equal length is overwritten
// in place, and one of another length is left alone; both return false.
bool CS_BASEITEMDATA::SetSpecial(std::uint8_t kind, const std::uint8_t* entry) {
    if (!entry || entry[1] < 2) return false;
    const std::uint8_t length = entry[1];
    if (const std::uint8_t* existing = FindSpecialEntry(kind)) {
        if (existing[1] == length) {
            const auto at = static_cast<std::int32_t>(existing - data);
            std::memcpy(data + at + 2, entry + 2, length - 2u);
        }
        return false;
    }
    if (SpecialTotal() + length > 0xFFFF) return false;
    if (special < 0) {
        InsertBytes(InsertionPoint(itemrecord::SectionSpecial), nullptr, 2);
        sectionFlags |= itemrecord::SectionSpecial;
        Locate();
    }
    const std::int32_t total = SpecialTotal();
    InsertBytes(special + 2 + total, entry, length);
    // The kind argument wins over the kind byte in the entry passed in.
    data[special + 2 + total] = kind;
    SetU16(special, static_cast<std::uint32_t>(total + length));
    Locate();
    return true;
}

// Looks at kinds in the merge range alone. No such entry or a single id gives true; an id plus one
// other gives false. The guid flag describes the last entry found, which is enough because it is
// used when exactly one was found.
bool CS_BASEITEMDATA::HasOnlyGuid() const {
    if (special < 0) return true;
    std::int32_t found = 0;
    bool guid = false;
    const std::int32_t end = special + 2 + SpecialTotal();
    for (std::int32_t q = special + 2; q < end; q += data[q + 1]) {
        if (data[q] < itemrecord::FirstMergeKind || data[q] > itemrecord::LastMergeKind) continue;
        ++found;
        guid = data[q] == itemrecord::KindGuid;
    }
    return found == 0 || (found == 1 && guid);
}

// --- writing ---

std::int32_t CS_BASEITEMDATA::WriteRecord(void* out, std::int32_t size) const {
    // Returns the number of bytes written, or 0 on failure. The type bytes may already be in the
    // output by then, so callers must go by the result.
    if (!out || size < 2) return 0;
    auto* bytes = static_cast<std::uint8_t*>(out);
    bytes[0] = static_cast<std::uint8_t>(typeId);
    bytes[1] = static_cast<std::uint8_t>(typeId >> 8);
    if (size == 2) {
        // The bare type is the whole record only of an item without sections.
        if (dataLength == 0) return 2;
        LogMessage("@WBASEITEMDATA: record does not fit in wtb: T:%i S:%i B:%i", typeId, dataLength + 3, size);
        return 0;
    }
    if (dataLength > itemrecord::WriteWarnSize && contents < 0)
        LogMessage("@WBASEITEMDATA: Buffersize too big in wtb: T:%i, C:%i, S:%i", typeId, sectionFlags, dataLength);
    // A half-written item would reach the other side without its sections, so nothing
    // is written rather than less.
    if (special >= 0 && SpecialTotal() > itemrecord::ParseLimit) {
        LogMessage("@WBASEITEMDATA: special data size too big in wtb: S:%i", SpecialTotal());
        return 0;
    }
    if (dataLength > size - 3) {
        LogMessage("@WBASEITEMDATA: record does not fit in wtb: T:%i S:%i B:%i", typeId, dataLength + 3, size);
        return 0;
    }
    bytes[2] = sectionFlags;
    if (dataLength > 0) std::memcpy(bytes + 3, data, static_cast<std::size_t>(dataLength));
    return dataLength + 3;
}

// Same layout as WriteRecord but without its limits, and at least 3 bytes long even for a bare
// item. AddContent applies its own limits to the result.
std::vector<std::uint8_t> CS_BASEITEMDATA::Serialize() const {
    std::vector<std::uint8_t> record(static_cast<std::size_t>(dataLength) + 3);
    record[0] = static_cast<std::uint8_t>(typeId);
    record[1] = static_cast<std::uint8_t>(typeId >> 8);
    record[2] = sectionFlags;
    if (dataLength > 0) std::memcpy(record.data() + 3, data, static_cast<std::size_t>(dataLength));
    return record;
}

// --- definition questions ---

bool CS_BASEITEMDATA::CheckQualityCap() const {
    const Def::Item* row = FindItemDef(typeId);
    // The cap concerns type 1 from tech level 50 upwards; everything else passes.
    if (!row || static_cast<std::int32_t>(row->Type) != 1 || row->TechLevel < 50) return true;
    const std::int32_t count = GetConditionCount();
    std::int32_t high = 0;
    for (std::int32_t i = 0; i < count; ++i)
        if (data[condition + 1 + i] > 250) ++high;
    // At least two values have to stay at 250 or below: with 6 values, 4 high ones pass and 5 do
    // not.
    return high < count - 1;
}

CS_ITEMCOLOR CS_BASEITEMDATA::GetQualityColor() const {
    const std::int32_t count = GetConditionCount();
    // Also keeps the division by count - 2 below from dividing by zero.
    if (count < 3) return {255, 255, 255, 255};
    if (owner) {
        const Def::Item* row = FindItemDef(typeId);
        if (row && row->Grade) return {240, 30, 40, 255};
    }
    std::int32_t sum = 0;
    // Leaves out the first and last values, which CreateNewItem sets apart from the rolled quality
    // in full sets. Inner values 200, 210, 190 and 200 average 200, and 200 / 25 picks color 8.
    for (std::int32_t i = 1; i < count - 1; ++i) sum += data[condition + 1 + i];
    const std::int32_t step = std::min(sum / (count - 2) / 25, 10);
    return baseitemdata_QualityColors[step];
}

bool CS_BASEITEMDATA::IsStackable() const {
    const Def::Item* row = FindItemDef(typeId);
    return row && row->Stackable;
}

std::int32_t CS_BASEITEMDATA::GetGrade() const {
    const Def::Item* row = FindItemDef(typeId);
    return row ? row->Grade : 0;
}

// Each grade raises the limit by 25, so grade 2 allows 305; a type without a definition counts as
// grade 0.
std::int32_t CS_BASEITEMDATA::GetQualityLimit() const { return GetGrade() * 25 + 255; }

// --- unique id ---

bool CS_BASEITEMDATA::GetGuid(std::uint32_t words[3]) const {
    const std::uint8_t* entry = FindSpecial(itemrecord::KindGuid);
    // The caller's words are left untouched when there is no usable id.
    if (!entry) return false;
    for (int i = 0; i < 3; ++i) words[i] = baseitemdata_U32(entry + 2 + 4 * i);
    return true;
}

void CS_BASEITEMDATA::SetGuid(const std::uint32_t words[3]) {
    std::uint8_t entry[itemrecord::GuidEntryLength] = {itemrecord::KindGuid, itemrecord::GuidEntryLength};
    for (int i = 0; i < 3; ++i) baseitemdata_PutU32(entry + 2 + 4 * i, words[i]);
    // Replaces an existing id of the same length in place, or appends an entry and creates the
    // special section if needed.
    SetSpecial(itemrecord::KindGuid, entry);
}

void CS_BASEITEMDATA::NewGuid() {
    const CS_GUID guid = GetCsRandom().MakeGuid();
    // Keeps 12 of the GUID's 16 bytes; the last four of Data4 are dropped. Data2 fills the low
    // half of the second word: 0x1234 and 0x5678 give 0x56781234.
    const std::uint32_t words[3] = {guid.Data1, static_cast<std::uint32_t>(guid.Data2) |
                                                    (static_cast<std::uint32_t>(guid.Data3) << 16),
                                    baseitemdata_U32(guid.Data4)};
    SetGuid(words);
}
