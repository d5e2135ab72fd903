#include "worldactor/charsys/baseitemdata.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "definitions/definitions.h"
#include "definitions/itemdefs.h"
#include "host/errorlog.h"
#include "platform/testing.h"

namespace {

// Reads a record's bytes front to back; every read checks what is left.
class baseitemdata_Reader {
public:
    explicit baseitemdata_Reader(std::span<const std::uint8_t> bytes) : bytes(bytes) {}

    std::size_t Left() const { return bytes.size() - at; }
    bool Byte(std::uint8_t& out) {
        if (Left() < 1) return false;
        out = bytes[at++];
        return true;
    }
    bool U16(std::uint16_t& out) {
        if (Left() < 2) return false;
        out = static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
        at += 2;
        return true;
    }
    bool I32(std::int32_t& out) {
        if (Left() < 4) return false;
        const std::uint32_t v = static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
                                (static_cast<std::uint32_t>(bytes[at + 2]) << 16) |
                                (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
        out = static_cast<std::int32_t>(v);
        at += 4;
        return true;
    }
    bool Bytes(std::size_t count, std::span<const std::uint8_t>& out) {
        if (Left() < count) return false;
        out = bytes.subspan(at, count);
        at += count;
        return true;
    }

private:
    std::span<const std::uint8_t> bytes;
    std::size_t at = 0;
};

void baseitemdata_PutU16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void baseitemdata_PutU32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    baseitemdata_PutU16(out, v & 0xFFFF);
    baseitemdata_PutU16(out, v >> 16);
}

// Patches the u16 total of a section whose total starts at mark.
bool baseitemdata_PatchTotal(std::vector<std::uint8_t>& out, std::size_t mark) {
    const std::size_t total = out.size() - mark - 2;
    if (total > 0xFFFF) return false;
    out[mark] = static_cast<std::uint8_t>(total);
    out[mark + 1] = static_cast<std::uint8_t>(total >> 8);
    return true;
}

std::uint8_t baseitemdata_LoadByte(float load) {
    if (!(load > 0.0f)) return 0;  // NaN too
    return load >= 255.0f ? 255 : static_cast<std::uint8_t>(load);
}

bool baseitemdata_IsStackableType(std::uint16_t type) {
    const Def::Item* row = FindItemDef(type);
    return row && row->Stackable;
}

// The property blocks without the identity, for comparing two stacks.
std::vector<std::uint8_t> baseitemdata_WithoutIdentity(const std::vector<std::uint8_t>& blocks) {
    std::vector<std::vector<std::uint8_t>> kept;
    for (std::size_t at = 0; at + 2 <= blocks.size(); at += 2 + blocks[at + 1])
        if (blocks[at] != itemrecord::IdentityKind)
            kept.emplace_back(blocks.begin() + static_cast<std::ptrdiff_t>(at),
                              blocks.begin() + static_cast<std::ptrdiff_t>(at + 2 + blocks[at + 1]));
    std::sort(kept.begin(), kept.end());  // the order blocks were set in does not matter
    std::vector<std::uint8_t> flat;
    for (const auto& block : kept) flat.insert(flat.end(), block.begin(), block.end());
    return flat;
}

}  // namespace

CS_BASEITEMDATA* CS_BASEITEMDATA::CreateNewItem(HOSTCONTEXT* owner, std::uint16_t typeId, float load, float quality,
                                                std::int32_t extraSlots) {
    return new (std::nothrow) CS_BASEITEMDATA(owner, typeId, load, quality, extraSlots);
}

void DeleteItemData(CS_BASEITEMDATA* item) { delete item; }

CS_BASEITEMDATA::~CS_BASEITEMDATA() {
    for (CS_BASEITEMDATA* item : contents) delete item;
}

bool CS_BASEITEMDATA::SetPropertyBlock(std::uint8_t kind, std::uint8_t length, const void* data) {
    if (length && !data) return false;
    std::vector<std::uint8_t> kept;
    for (std::size_t at = 0; at + 2 <= properties.size();) {
        const std::size_t next = at + 2 + properties[at + 1];
        if (properties[at] != kind) kept.insert(kept.end(), properties.begin() + at, properties.begin() + next);
        at = next;
    }
    kept.push_back(kind);
    kept.push_back(length);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (length) kept.insert(kept.end(), bytes, bytes + length);
    properties = std::move(kept);
    return true;
}

const std::uint8_t* CS_BASEITEMDATA::FindPropertyBlock(std::uint8_t kind, std::uint8_t* length) const {
    for (std::size_t at = 0; at + 2 <= properties.size(); at += 2 + properties[at + 1]) {
        if (properties[at] != kind) continue;
        if (length) *length = properties[at + 1];
        return properties.data() + at + 2;
    }
    return nullptr;
}

std::uint16_t CS_BASEITEMDATA::GetQualityValue(std::int32_t index) const {
    if (index < 0 || index >= GetQualityCount()) return 100;
    return qualities[static_cast<std::size_t>(index)];
}

bool CS_BASEITEMDATA::SetConditionByte(std::uint8_t value) {
    if (qualities.empty()) return false;
    qualities[0] = value;
    return true;
}

bool CS_BASEITEMDATA::IsContainer() const {
    return typeId == itemrecord::BeltType || typeId == itemrecord::ContainerType;
}

// --- stacks ---

bool CS_BASEITEMDATA::SetStackSize(std::int32_t count) {
    if (count < 1 || count > itemrecord::MaxStackSize) return false;
    if (!contents.empty() && count != 1) return false;
    stackSize = count;
    return true;
}

CS_BASEITEMDATA* CS_BASEITEMDATA::SplitStack(std::int32_t count) {
    if (count <= 0 || count >= stackSize) return nullptr;
    std::vector<std::uint8_t> record;
    if (!AppendRecord(record)) return nullptr;
    CS_BASEITEMDATA* part = CreateFromRecord(owner, record.data(), static_cast<std::int32_t>(record.size()));
    if (!part) return nullptr;
    part->quality = quality;
    part->extraSlots = extraSlots;
    part->load = load;
    part->stackSize = count;
    part->NewIdentity();
    stackSize -= count;
    return part;
}

bool CS_BASEITEMDATA::CanStackWith(const CS_BASEITEMDATA& other) const {
    if (&other == this || other.typeId != typeId || !baseitemdata_IsStackableType(typeId)) return false;
    for (const CS_BASEITEMDATA* item : {this, &other})
        if (item->extraFlags || item->modBits || !item->upgradeSlots.empty() || !item->contents.empty() ||
            !item->qualities.empty())
            return false;
    if (baseitemdata_LoadByte(load) != baseitemdata_LoadByte(other.load)) return false;
    if (baseitemdata_WithoutIdentity(properties) != baseitemdata_WithoutIdentity(other.properties)) return false;
    return stackSize + other.stackSize < itemrecord::MergeLimit;
}

bool CS_BASEITEMDATA::MergeStack(const CS_BASEITEMDATA& other) {
    if (!CanStackWith(other)) return false;
    stackSize += other.stackSize;
    return true;
}

// --- identity ---

void CS_BASEITEMDATA::NewIdentity() {
    std::uint8_t words[itemrecord::IdentityLength];
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t word = platform::RandomU32();
        for (int b = 0; b < 4; ++b) words[i * 4 + b] = static_cast<std::uint8_t>(word >> (8 * b));
    }
    SetPropertyBlock(itemrecord::IdentityKind, itemrecord::IdentityLength, words);
}

bool CS_BASEITEMDATA::GetIdentity(std::uint32_t words[3]) const {
    std::uint8_t length = 0;
    const std::uint8_t* block = FindPropertyBlock(itemrecord::IdentityKind, &length);
    if (!block || length != itemrecord::IdentityLength) return false;
    for (int i = 0; i < 3; ++i) {
        words[i] = 0;
        for (int b = 0; b < 4; ++b) words[i] |= static_cast<std::uint32_t>(block[i * 4 + b]) << (8 * b);
    }
    return true;
}

// --- contents ---

const CS_BASEITEMDATA* CS_BASEITEMDATA::GetContainedItem(std::int32_t index) const {
    if (index < 0 || index >= GetContainedCount()) return nullptr;
    return contents[static_cast<std::size_t>(index)];
}

bool CS_BASEITEMDATA::AddContainedItem(CS_BASEITEMDATA* item) {
    if (!item || item == this || stackSize != 1) return false;
    const std::int32_t size = item->GetRecordSize();
    if (size == 0 || size > itemrecord::MaxContainedRecord) return false;
    contents.push_back(item);
    return true;
}

CS_BASEITEMDATA* CS_BASEITEMDATA::TakeContainedItem(std::int32_t index) {
    if (index < 0 || index >= GetContainedCount()) return nullptr;
    CS_BASEITEMDATA* item = contents[static_cast<std::size_t>(index)];
    contents.erase(contents.begin() + index);
    return item;
}

// --- writing ---

bool CS_BASEITEMDATA::AppendContents(std::vector<std::uint8_t>& out, std::span<const CS_BASEITEMDATA* const> items) {
    const std::size_t mark = out.size();
    baseitemdata_PutU16(out, 0);
    for (const CS_BASEITEMDATA* item : items) {
        if (!item) continue;
        const std::size_t lengthAt = out.size();
        out.push_back(0);
        if (!item->AppendRecord(out)) return false;
        const std::size_t length = out.size() - lengthAt - 1;
        if (length > static_cast<std::size_t>(itemrecord::MaxContainedRecord)) return false;
        out[lengthAt] = static_cast<std::uint8_t>(length);
    }
    return baseitemdata_PatchTotal(out, mark);
}

bool CS_BASEITEMDATA::AppendRecord(std::vector<std::uint8_t>& out) const {
    const std::uint8_t loadByte = baseitemdata_LoadByte(load);
    std::uint8_t flags = 0;
    if (extraFlags) flags |= itemrecord::SectionExtra;
    if (loadByte) flags |= itemrecord::SectionLoad;
    if (!qualities.empty()) flags |= itemrecord::SectionQuality;
    if (modBits) flags |= itemrecord::SectionModBits;
    if (!upgradeSlots.empty()) flags |= itemrecord::SectionSlots;
    if (!properties.empty()) flags |= itemrecord::SectionProperties;
    if (!contents.empty()) flags |= itemrecord::SectionContents;
    if (stackSize > 1) flags |= itemrecord::SectionStack;

    baseitemdata_PutU16(out, typeId);
    out.push_back(flags);
    if (extraFlags) out.push_back(*extraFlags);
    if (loadByte) out.push_back(loadByte);
    if (!qualities.empty()) {
        if (GetQualityCount() > itemrecord::MaxQualityValues) return false;
        out.push_back(static_cast<std::uint8_t>(qualities.size()));
        for (std::uint16_t value : qualities) {
            if (value > 255) return false;  // the record holds bytes
            out.push_back(static_cast<std::uint8_t>(value));
        }
    }
    if (modBits) out.push_back(*modBits);
    out.insert(out.end(), upgradeSlots.begin(), upgradeSlots.end());
    if (!properties.empty()) {
        const std::size_t mark = out.size();
        baseitemdata_PutU16(out, 0);
        for (std::size_t at = 0; at + 2 <= properties.size(); at += 2 + properties[at + 1]) {
            const std::size_t length = properties[at + 1];
            if (length + 2 > 255) return false;  // the entry's length byte counts its head
            out.push_back(properties[at]);
            out.push_back(static_cast<std::uint8_t>(length + 2));
            out.insert(out.end(), properties.begin() + static_cast<std::ptrdiff_t>(at + 2),
                       properties.begin() + static_cast<std::ptrdiff_t>(at + 2 + length));
        }
        if (!baseitemdata_PatchTotal(out, mark)) return false;
    }
    if (!contents.empty() &&
        !AppendContents(out, std::span<const CS_BASEITEMDATA* const>(contents.data(), contents.size())))
        return false;
    if (stackSize > 1) baseitemdata_PutU32(out, static_cast<std::uint32_t>(stackSize));
    return true;
}

std::int32_t CS_BASEITEMDATA::GetRecordSize() const {
    std::vector<std::uint8_t> record;
    if (!AppendRecord(record) || record.size() > 0x7FFFFFFF) return 0;
    return static_cast<std::int32_t>(record.size());
}

std::int32_t CS_BASEITEMDATA::WriteRecord(void* out, std::int32_t size) const {
    std::vector<std::uint8_t> record;
    if (!out || !AppendRecord(record)) {
        if (out) LogMessage("@WBASEITEMDATA : item %u cannot be written as a record", typeId);
        return 0;
    }
    if (size < 0 || record.size() > static_cast<std::size_t>(size)) return 0;
    std::memcpy(out, record.data(), record.size());
    return static_cast<std::int32_t>(record.size());
}

std::int32_t CS_BASEITEMDATA::WriteContainerRecord(std::uint16_t typeId,
                                                   std::span<const CS_BASEITEMDATA* const> items, void* out,
                                                   std::int32_t size) {
    if (!out || size < 0) return 0;
    const bool any = std::any_of(items.begin(), items.end(), [](const CS_BASEITEMDATA* item) { return item; });
    std::vector<std::uint8_t> record;
    baseitemdata_PutU16(record, typeId);
    record.push_back(any ? itemrecord::SectionContents : 0);
    if (any && !AppendContents(record, items)) {
        LogMessage("@WBASEITEMDATA : container %u cannot be written as a record", typeId);
        return 0;
    }
    if (record.size() > static_cast<std::size_t>(size)) return 0;
    std::memcpy(out, record.data(), record.size());
    return static_cast<std::int32_t>(record.size());
}

// --- reading ---

CS_BASEITEMDATA* CS_BASEITEMDATA::CreateFromRecord(HOSTCONTEXT* owner, const void* record, std::int32_t size) {
    const char* reason = nullptr;
    CS_BASEITEMDATA* item = nullptr;
    if (!record || size < 2)
        reason = "shorter than a type";
    else
        item = Parse(owner, std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(record),
                                                          static_cast<std::size_t>(size)),
                     0, &reason);
    if (!item) LogMessage("@WBASEITEMDATA : item record refused (%s), %d bytes", reason ? reason : "?", size);
    return item;
}

CS_BASEITEMDATA* CS_BASEITEMDATA::Parse(HOSTCONTEXT* owner, std::span<const std::uint8_t> bytes, std::int32_t depth,
                                        const char** reason) {
    baseitemdata_Reader in(bytes);
    std::uint16_t type = 0;
    if (!in.U16(type)) {
        *reason = "shorter than a type";
        return nullptr;
    }
    std::unique_ptr<CS_BASEITEMDATA, void (*)(CS_BASEITEMDATA*)> item(
        new (std::nothrow) CS_BASEITEMDATA(owner, type, 0.0f, 0.0f, 0), DeleteItemData);
    if (!item) {
        *reason = "no memory";
        return nullptr;
    }
    std::uint8_t flags = 0;
    if (!in.Byte(flags)) return item.release();  // a bare type
    const auto fail = [&](const char* why) -> CS_BASEITEMDATA* {
        *reason = why;
        return nullptr;
    };
    std::uint8_t byte = 0;
    if (flags & itemrecord::SectionExtra) {
        if (!in.Byte(byte)) return fail("extra flags truncated");
        item->extraFlags = byte;
    }
    if (flags & itemrecord::SectionLoad) {
        if (!in.Byte(byte)) return fail("load truncated");
        item->load = static_cast<float>(byte);
    }
    if (flags & itemrecord::SectionQuality) {
        std::span<const std::uint8_t> values;
        if (!in.Byte(byte) || byte > itemrecord::MaxQualityValues || !in.Bytes(byte, values))
            return fail("quality values truncated or too many");
        item->qualities.assign(values.begin(), values.end());
    }
    if (flags & itemrecord::SectionModBits) {
        if (!in.Byte(byte)) return fail("modification bits truncated");
        item->modBits = byte;
    }
    if (flags & itemrecord::SectionSlots) {
        std::uint8_t used = 0, capacity = 0;
        std::span<const std::uint8_t> ids;
        if (!in.Byte(used) || !in.Byte(capacity) || !in.Bytes(2u * capacity, ids)) return fail("upgrade slots truncated");
        if (used > capacity) return fail("more upgrade slots used than there are");
        item->upgradeSlots = {used, capacity};
        item->upgradeSlots.insert(item->upgradeSlots.end(), ids.begin(), ids.end());
    }
    if (flags & itemrecord::SectionProperties) {
        std::uint16_t total = 0;
        std::span<const std::uint8_t> section;
        if (!in.U16(total) || !in.Bytes(total, section)) return fail("property blocks truncated");
        baseitemdata_Reader blocks(section);
        while (blocks.Left() > 0) {
            std::uint8_t kind = 0, length = 0;
            std::span<const std::uint8_t> data;
            if (!blocks.Byte(kind) || !blocks.Byte(length) || length < 2 || !blocks.Bytes(length - 2u, data))
                return fail("property block lengths do not add up");
            if (item->FindPropertyBlock(kind, nullptr)) return fail("a property block kind given twice");
            item->SetPropertyBlock(kind, static_cast<std::uint8_t>(length - 2), data.data());
        }
    }
    if (flags & itemrecord::SectionContents) {
        if (depth >= itemrecord::MaxNesting) return fail("containers nested too deep");
        std::uint16_t total = 0;
        std::span<const std::uint8_t> section;
        if (!in.U16(total) || !in.Bytes(total, section)) return fail("contents truncated");
        baseitemdata_Reader entries(section);
        while (entries.Left() > 0) {
            std::uint8_t length = 0;
            std::span<const std::uint8_t> entry;
            if (!entries.Byte(length) || length < 2 || !entries.Bytes(length, entry))
                return fail("contained item lengths do not add up");
            CS_BASEITEMDATA* inner = Parse(owner, entry, depth + 1, reason);
            if (!inner) return nullptr;
            item->contents.push_back(inner);
        }
        if (item->contents.empty()) return fail("an empty contents section");
    }
    if (flags & itemrecord::SectionStack) {
        std::int32_t count = 0;
        if (!in.I32(count)) return fail("stack size truncated");
        if (count < 1 || count > itemrecord::MaxStackSize) return fail("stack size out of range");
        if (!item->contents.empty() && count != 1) return fail("a stack of containers");
        item->stackSize = count;
    }
    if (in.Left() > 0) return fail("bytes past the record's end");
    // Contained items are kept as they came, so a container writes back what it read.
    if (depth == 0 && flags && !item->FindPropertyBlock(itemrecord::IdentityKind, nullptr)) item->NewIdentity();
    return item.release();
}
