// Ordered lists of short strings packed into one heap block, addressed by index.
#pragma once

#include <cstdint>

struct kvVFile;

// One heap block: the count, then the data area (count i32 offsets measured from the
// start of the data area, then the strings back to back, each with its zero byte).
struct kvStrBlock {
    std::int32_t Count;
};

constexpr std::int32_t kvStrBlock_MaxLength = 254;  // characters of one entry

kvStrBlock* kvStrBlock_Create();  // null on allocation failure
// Frees the block and clears the handle; a null handle or block is ignored.
void kvStrBlock_Destroy(kvStrBlock** Handle);
// Adds the string as the last entry and stores the grown block into the handle. False,
// with the block unchanged, for a string of 255 or more characters or when it cannot grow.
bool kvStrBlock_Append(kvStrBlock** Handle, const char* String);
// The index of the first entry equal to the string (case-sensitive); false when absent.
bool kvStrBlock_FindString(const kvStrBlock* Block, const char* String, std::int32_t* Index);
// Entry Index, valid until the block changes; null for an index out of range.
const char* kvStrBlock_GetString(const kvStrBlock* Block, std::int32_t Index);
// r = 3 * (r + sum of the entry's bytes as signed chars) over the entries, wrapping.
std::int32_t kvStrBlock_GetChecksum(const kvStrBlock* Block);
// Bytes in use in the data area: 0 for an empty block.
std::int32_t kvStrBlock_GetUsedSize(const kvStrBlock* Block);
// The text ("SBLK") or binary ("SBKB") form by its tag; null on failure.
kvStrBlock* kvStrBlock_CreateFromFile(kvVFile* File);
bool kvStrBlock_WriteToBinaryFile(const kvStrBlock* Block, kvVFile* File);
