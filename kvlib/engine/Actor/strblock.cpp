/*
 * Keeps a list of strings in one allocation: the count, a table of 32-bit offsets, then the
 * zero-terminated strings back to back in index order. Offsets are measured from the start of the
 * table, so they stay valid when the block moves or is saved. The total size is not stored but
 * worked out from the last string, which is why loading and appending must both keep that order.
 * Loading picks the text or binary reader by a four-byte tag; saving produces the binary form.
 */
#include "engine/Actor/strblock.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/Actor/animio.h"
#include "engine/Engine/ram.h"
#include "engine/Engine/textline.h"

namespace strblock_detail {

constexpr const char* kModule = "kvlib/engine/Actor/strblock";
constexpr std::int32_t kTextVersion = 0xF0;

std::uint8_t* Data(kvStrBlock* block) { return reinterpret_cast<std::uint8_t*>(block) + sizeof(kvStrBlock); }
const std::uint8_t* Data(const kvStrBlock* block) {
    return reinterpret_cast<const std::uint8_t*>(block) + sizeof(kvStrBlock);
}

// Copying the bytes avoids any alignment demand on the table. The index is not checked here;
// callers keep it below Count.
std::int32_t Offset(const kvStrBlock* block, std::int32_t index) {
    std::int32_t offset;
    std::memcpy(&offset, Data(block) + 4 * static_cast<std::size_t>(index), sizeof offset);
    return offset;
}

void SetOffset(kvStrBlock* block, std::int32_t index, std::int32_t offset) {
    std::memcpy(Data(block) + 4 * static_cast<std::size_t>(index), &offset, sizeof offset);
}

// Takes the end of the last string as the end of the data, which holds only while strings lie in
// index order. For "ab" and "c" the offsets are 8 and 11, so the size is 11 + 1 + 1 = 13. The
// kvStrBlock header is not included.
std::int32_t UsedSize(const kvStrBlock* block) {
    if (!block || block->Count <= 0) return 0;
    const std::int32_t last = Offset(block, block->Count - 1);
    const char* text = reinterpret_cast<const char*>(Data(block)) + last;
    return last + static_cast<std::int32_t>(std::strlen(text)) + 1;
}

// The data area as stored is taken only when it is exactly what the writer makes: the
// offset table, then every string in index order, back to back, each ending inside
// the area, so no later lookup or append reaches outside the block.
bool DataAreaValid(const std::vector<std::uint8_t>& data, std::int32_t count) {
    const auto size = static_cast<std::int64_t>(data.size());
    // The first string must begin right behind the table. The caller has to make sure beforehand
    // that the table itself fits in the data, as ReadBinary does with its count test.
    std::int64_t expected = 4 * static_cast<std::int64_t>(count);
    for (std::int32_t i = 0; i < count; ++i) {
        const auto offset = static_cast<std::int32_t>(kvAnimIO::GetU32(data.data() + 4 * static_cast<std::size_t>(i)));
        if (offset != expected) return false;
        // The search covers the longest string that append would accept plus its zero byte;
        // finding no zero in that range rejects the data.
        const std::int64_t limit = std::min<std::int64_t>(size, offset + kvStrBlock_MaxLength + 1);
        std::int64_t end = offset;
        while (end < limit && data[static_cast<std::size_t>(end)] != 0) ++end;
        if (end >= limit) return false;
        expected = end + 1;
    }
    // Bytes left over after the last string are refused as well, since UsedSize would not see
    // them.
    return expected == size;
}

kvStrBlock* ReadBinary(kvVFile* file) {
    std::int32_t count = 0;
    std::int32_t size = 0;
    if (!kvAnimIO::ReadI32(file, count) || !kvAnimIO::ReadI32(file, size)) {
        kvAnimIO::Fail(kModule, __LINE__);
        return nullptr;
    }
    // Every entry takes an offset and at least its zero byte.
    if (count < 0 || size < 0 || (count == 0) != (size == 0) || count > size / 5) {
        kvAnimIO::Fail(kModule, __LINE__);
        return nullptr;
    }
    // The data is read into a temporary buffer and checked there, so a block is allocated only for
    // contents that passed.
    std::vector<std::uint8_t> data;
    if (!kvAnimIO::ReadBytes(file, static_cast<std::uint64_t>(size), data) || !DataAreaValid(data, count)) {
        kvAnimIO::Fail(kModule, __LINE__);
        return nullptr;
    }
    auto* block = static_cast<kvStrBlock*>(Ram_Alloc(static_cast<std::uint32_t>(sizeof(kvStrBlock) + data.size())));
    if (!block) {
        kvAnimIO::Fail(kModule, __LINE__);
        return nullptr;
    }
    block->Count = count;
    // The table is decoded entry by entry into native integers, while the text behind it can be
    // copied as it is.
    for (std::int32_t i = 0; i < count; ++i)
        SetOffset(block, i, static_cast<std::int32_t>(kvAnimIO::GetU32(data.data() + 4 * static_cast<std::size_t>(i))));
    const std::size_t table = 4 * static_cast<std::size_t>(count);
    if (data.size() > table) std::memcpy(Data(block) + table, data.data() + table, data.size() - table);
    return block;
}

kvStrBlock* ReadText(kvVFile* file) {
    char line[255];
    char versionLine[32];
    std::int32_t version = 0;
    if (!kvVFile_ReadLine(file, versionLine, sizeof versionLine) || !kvAnimIO::ParseVersion(versionLine, version)) {
        kvAnimIO::Fail(kModule, __LINE__);
        return nullptr;
    }
    kvStrBlock* block = kvStrBlock_Create();
    if (!block) {
        kvAnimIO::Fail(kModule, __LINE__);
        return nullptr;
    }
    // An older version gives an empty block, not an error, and nothing after the version line is
    // read.
    if (version < kTextVersion) return block;

    // Lines before the "Strings" keyword are skipped; reaching the end without it is a failure.
    for (;;) {
        if (!kvVFile_ReadLine(file, line, sizeof line)) {
            kvAnimIO::Fail(kModule, __LINE__);
            kvStrBlock_Destroy(&block);
            return nullptr;
        }
        if (kvAnimIO::StartsWithKeyword(line, "Strings")) break;
    }
    std::int32_t entries = 0;
    // The number starts after the seven letters of the keyword, as in "Strings 12". Zero or less
    // leaves the block empty.
    if (!kvAnimIO::ParseInt(line + 7, entries)) {
        kvAnimIO::Fail(kModule, __LINE__);
        kvStrBlock_Destroy(&block);
        return nullptr;
    }
    for (std::int32_t i = 0; i < entries; ++i) {
        // A broken entry keeps what came before it.
        if (!kvVFile_ReadLine(file, line, sizeof line) ||
            !kvStrBlock_Append(&block, kvAnimIO::EntryText(line).c_str())) {
            kvAnimIO::Fail(kModule, __LINE__);
            break;
        }
    }
    return block;
}

}  // namespace strblock_detail

namespace sbd = strblock_detail;

kvStrBlock* kvStrBlock_Create() {
    auto* block = static_cast<kvStrBlock*>(Ram_Alloc(sizeof(kvStrBlock)));
    if (block) block->Count = 0;
    return block;
}

void kvStrBlock_Destroy(kvStrBlock** Handle) { Ram_FreeAndNull(Handle); }

// Grows the block by one table slot and the new text, and updates the handle only on success.
// Other copies of the old block pointer, and strings obtained from it, must not be used
// afterwards. String must not point into this block, because it is copied after the reallocation.
bool kvStrBlock_Append(kvStrBlock** Handle, const char* String) {
    if (!Handle || !*Handle || !String) return false;
    const std::size_t length = std::strlen(String);
    if (length > static_cast<std::size_t>(kvStrBlock_MaxLength)) return false;
    kvStrBlock* block = *Handle;
    const std::int32_t count = block->Count;
    const std::int32_t used = sbd::UsedSize(block);
    // Summed in 64 bits, so the limit test below sees the true size before it is narrowed for the
    // reallocation.
    const auto grown = static_cast<std::uint64_t>(sizeof(kvStrBlock)) + static_cast<std::uint64_t>(used) + 4 + length + 1;
    if (count == std::numeric_limits<std::int32_t>::max() ||
        grown > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return false;
    block = static_cast<kvStrBlock*>(Ram_Realloc(block, static_cast<std::uint32_t>(grown)));
    if (!block) return false;

    std::uint8_t* data = sbd::Data(block);
    const std::size_t table = 4 * static_cast<std::size_t>(count);
    // The extra slot pushes all text back by 4 bytes. Appending "c" to a block with "ab" changes
    // offset 4 to 8, moves the text along, and puts the new string at 7 + 4 = 11.
    for (std::int32_t i = 0; i < count; ++i) sbd::SetOffset(block, i, sbd::Offset(block, i) + 4);
    // Must happen before the new offset is stored, because that slot lies where the first string
    // began. The ranges can overlap, hence memmove.
    if (count > 0) std::memmove(data + table + 4, data + table, static_cast<std::size_t>(used) - table);
    const std::int32_t offset = used + 4;
    sbd::SetOffset(block, count, offset);
    std::memcpy(data + offset, String, length + 1);
    block->Count = count + 1;
    *Handle = block;
    return true;
}

// Compares exactly, including case, and returns the lowest index when a string occurs twice, which
// append allows. Index is left alone when nothing matches.
bool kvStrBlock_FindString(const kvStrBlock* Block, const char* String, std::int32_t* Index) {
    if (!Block || !String) return false;
    for (std::int32_t i = 0; i < Block->Count; ++i) {
        if (std::strcmp(kvStrBlock_GetString(Block, i), String) == 0) {
            if (Index) *Index = i;
            return true;
        }
    }
    return false;
}

// The pointer leads into the block itself and is good only until the next append or destroy.
const char* kvStrBlock_GetString(const kvStrBlock* Block, std::int32_t Index) {
    if (!Block || Index < 0 || Index >= Block->Count) return nullptr;
    return reinterpret_cast<const char*>(sbd::Data(Block)) + sbd::Offset(Block, Index);
}

// Depends on the order of the strings as well as their characters: "ab", "c" gives 3 * 195 = 585,
// then 3 * (585 + 99) = 2052, while "c", "ab" gives 1476. Unsigned arithmetic lets large sums wrap
// in a defined way.
std::int32_t kvStrBlock_GetChecksum(const kvStrBlock* Block) {
    if (!Block) return 0;
    std::uint32_t r = 0;
    for (std::int32_t i = 0; i < Block->Count; ++i) {
        std::uint32_t sum = 0;
        // Characters count as signed on every platform, so a byte of 0xFF adds -1 and the checksum
        // does not depend on how plain char is defined.
        for (const char* c = kvStrBlock_GetString(Block, i); *c; ++c)
            sum += static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<signed char>(*c)));
        r = 3u * (r + sum);
    }
    return static_cast<std::int32_t>(r);
}

std::int32_t kvStrBlock_GetUsedSize(const kvStrBlock* Block) { return sbd::UsedSize(Block); }

kvStrBlock* kvStrBlock_CreateFromFile(kvVFile* File) {
    char tag[4];
    if (!File || !kvAnimIO::ReadTag(File, tag)) {
        kvAnimIO::Fail(sbd::kModule, __LINE__);
        return nullptr;
    }
    // Both readers carry on directly behind the four tag bytes consumed here.
    if (std::memcmp(tag, "SBLK", 4) == 0) return sbd::ReadText(File);
    if (std::memcmp(tag, "SBKB", 4) == 0) return sbd::ReadBinary(File);
    kvAnimIO::Fail(sbd::kModule, __LINE__);
    return nullptr;
}

// Writes tag, count, used size, offsets and text, in the layout that DataAreaValid demands. The
// strings "ab" and "c" take 12 + 13 = 25 bytes; an empty block is 12 bytes with both numbers zero,
// which ReadBinary accepts.
bool kvStrBlock_WriteToBinaryFile(const kvStrBlock* Block, kvVFile* File) {
    if (!Block) {
        kvAnimIO::Fail(sbd::kModule, __LINE__);
        return false;
    }
    const std::int32_t used = sbd::UsedSize(Block);
    const std::int32_t count = Block->Count;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(12 + static_cast<std::size_t>(used));
    kvAnimIO::PutBytes(bytes, "SBKB", 4);
    kvAnimIO::PutU32(bytes, static_cast<std::uint32_t>(count));
    kvAnimIO::PutU32(bytes, static_cast<std::uint32_t>(used));
    for (std::int32_t i = 0; i < count; ++i) kvAnimIO::PutU32(bytes, static_cast<std::uint32_t>(sbd::Offset(Block, i)));
    const std::size_t table = 4 * static_cast<std::size_t>(count);
    if (static_cast<std::size_t>(used) > table) kvAnimIO::PutBytes(bytes, sbd::Data(Block) + table, static_cast<std::size_t>(used) - table);
    if (!kvAnimIO::WriteBytes(File, bytes)) {
        kvAnimIO::Fail(sbd::kModule, __LINE__);
        return false;
    }
    return true;
}
