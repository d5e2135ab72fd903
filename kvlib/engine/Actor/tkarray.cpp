/*
 * Keeps keys sorted by time in one heap block, an 8-byte header followed by elements of a fixed
 * size. One checked helper works out the block size for creation, growth, shrinking and both file
 * directions. Insertion takes its place from the binary search, and the search in turn relies on
 * the order that insertion keeps. Inserting and deleting may move the block, so element pointers
 * taken earlier are stale afterwards.
 */
#include "engine/Actor/tkarray.h"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "engine/Actor/keybytes.h"
#include "engine/Engine/kverrorlog.h"
#include "engine/Engine/ram.h"
#include "host/vfile.h"

namespace kvtkarray_detail {

constexpr const char* kSource = "kvlib/engine/Actor/tkarray";
constexpr std::uint64_t kHeaderBytes = sizeof(kvTKArray);
constexpr float kMinimumGap = 0.00001f;

void Fail(int line, const char* message) { kvErrorLog_Record(-1, kSource, "RELEASE", line, message, nullptr); }

// The block size for count elements, or 0 when the sizes are unusable or the block
// would not fit a heap request.
std::uint32_t BlockBytes(std::int64_t elementSize, std::int64_t count) {
    if (elementSize < 4 || elementSize > std::numeric_limits<std::int32_t>::max()) return 0;
    if (count < 0 || count > std::numeric_limits<std::int32_t>::max()) return 0;
    // Both factors are below 2^31 here, so the 64-bit product cannot wrap before it is compared
    // with the 32-bit limit. Ten elements of 8 bytes give 8 + 80 = 88; a count of 0 still gives 8,
    // so 0 is free to mean failure.
    const std::uint64_t bytes = kHeaderBytes + static_cast<std::uint64_t>(elementSize) * static_cast<std::uint64_t>(count);
    if (bytes > std::numeric_limits<std::uint32_t>::max()) return 0;
    return static_cast<std::uint32_t>(bytes);
}

std::byte* Elements(kvTKArray* array) { return reinterpret_cast<std::byte*>(array) + kHeaderBytes; }
const std::byte* Elements(const kvTKArray* array) { return reinterpret_cast<const std::byte*>(array) + kHeaderBytes; }

}  // namespace kvtkarray_detail

namespace tkd = kvtkarray_detail;

// tkd::Elements are written and read as the block image, little-endian on every target we build.
static_assert(std::endian::native == std::endian::little);

kvTKArray* kvTKArray_Create(std::int32_t ElementSize) { return kvTKArray_CreateEmpty(ElementSize, 0); }

kvTKArray* kvTKArray_CreateEmpty(std::int32_t ElementSize, std::int32_t Count) {
    const std::uint32_t bytes = tkd::BlockBytes(ElementSize, Count);
    auto* array = bytes ? static_cast<kvTKArray*>(Ram_Alloc(bytes)) : nullptr;
    if (!array) {
        tkd::Fail(__LINE__, "Failure to allocate empty TKArray");
        return nullptr;
    }
    array->count = Count;
    array->elementSize = ElementSize;
    return array;
}

bool kvTKArray_Insert(kvTKArray** Handle, float Time, std::int32_t* OutIndex) {
    kvTKArray* array = Handle ? *Handle : nullptr;
    if (!array) {
        tkd::Fail(__LINE__, "");
        return false;
    }
    // The new element goes right after the last one at or before Time. With times 0, 1, 2, a Time
    // of 1.5 gives m = 1, index 2 and one element to move up; before the first key m is -1 and the
    // index 0.
    const std::int32_t m = kvTKArray_BinarySearch(array, Time);
    if (OutIndex) *OutIndex = m + 1;
    if (m >= 0 && kvTKArray_ElementTime(array, m) > Time - tkd::kMinimumGap) {
        tkd::Fail(__LINE__, "");
        return false;
    }
    const std::int32_t count = array->count;
    const std::uint32_t bytes =
        count < std::numeric_limits<std::int32_t>::max() ? tkd::BlockBytes(array->elementSize, std::int64_t(count) + 1) : 0;
    auto* grown = bytes ? static_cast<kvTKArray*>(Ram_Realloc(array, bytes)) : nullptr;
    if (!grown) {
        tkd::Fail(__LINE__, "");
        return false;
    }
    const std::size_t size = static_cast<std::size_t>(grown->elementSize);
    std::byte* at = tkd::Elements(grown) + static_cast<std::size_t>(m + 1) * size;
    // The tail moves up one slot before the time is written, and memmove is needed because the two
    // ranges overlap.
    std::memmove(at + size, at, static_cast<std::size_t>(count - (m + 1)) * size);
    std::memcpy(at, &Time, sizeof Time);
    grown->count = count + 1;
    *Handle = grown;
    return true;
}

// The caller guarantees a live array and an Index from 0 to count - 1, since the length of the
// move is computed from both.
bool kvTKArray_DeleteElement(kvTKArray** Handle, std::int32_t Index) {
    kvTKArray* array = *Handle;
    const std::size_t size = static_cast<std::size_t>(array->elementSize);
    std::byte* at = tkd::Elements(array) + static_cast<std::size_t>(Index) * size;
    std::memmove(at, at + size, static_cast<std::size_t>(array->count - Index - 1) * size);
    // The count drops first, so the shrink is measured for the elements that remain. Deleting the
    // last one still asks for the 8-byte header, not for a block of 0 bytes.
    array->count -= 1;
    // A failed shrink keeps the larger block, which still holds everything.
    if (auto* shrunk = static_cast<kvTKArray*>(Ram_Realloc(array, tkd::BlockBytes(array->elementSize, array->count))))
        *Handle = shrunk;
    return true;
}

std::int32_t kvTKArray_BinarySearch(const kvTKArray* Array, float Time) {
    std::int32_t lo = 0;
    std::int32_t hi = Array->count - 1;
    // Elements below lo are earlier than Time and those above hi are later, so when the bounds
    // cross, hi is the last earlier one. With times 0, 1, 2 and Time 1.5, mid 1 moves lo to 2, mid
    // 2 moves hi to 1, and 1 is the answer.
    while (lo <= hi) {
        const std::int32_t mid = lo + (hi - lo) / 2;
        const float at = kvTKArray_ElementTime(Array, mid);
        if (Time > at)
            lo = mid + 1;
        else if (Time < at)
            hi = mid - 1;
        else
            return mid;
    }
    return hi;
}

void* kvTKArray_Element(kvTKArray* Array, std::int32_t Index) {
    return tkd::Elements(Array) + static_cast<std::size_t>(Index) * static_cast<std::size_t>(Array->elementSize);
}

const void* kvTKArray_Element(const kvTKArray* Array, std::int32_t Index) {
    return tkd::Elements(Array) + static_cast<std::size_t>(Index) * static_cast<std::size_t>(Array->elementSize);
}

float kvTKArray_ElementTime(const kvTKArray* Array, std::int32_t Index) {
    float time = 0.0f;
    std::memcpy(&time, kvTKArray_Element(Array, Index), sizeof time);
    return time;
}

bool kvTKArray_IsEvenlySpaced(const kvTKArray* Array, float Tolerance) {
    if (Array->count < 3) return true;
    const float gap = kvTKArray_ElementTime(Array, 1) - kvTKArray_ElementTime(Array, 0);
    // Every gap is held against the first one, so the tolerance bounds single gaps and not the
    // drift from an ideal grid. Times 0, 1, 2, 3.5 fail at the last step, 1.5 against 1.
    for (std::int32_t i = 2; i < Array->count; ++i) {
        const float step = kvTKArray_ElementTime(Array, i) - kvTKArray_ElementTime(Array, i - 1);
        if (std::abs(step - gap) > Tolerance) return false;
    }
    return true;
}

kvTKArray* kvTKArray_CreateFromBinaryFile(kvVFile* File) {
    std::byte header[8];
    if (!kvVFile_Read(File, header, sizeof header)) {
        tkd::Fail(__LINE__, "Failure to binary read TKArray header");
        return nullptr;
    }
    kvkeybytes::Reader reader{std::span<const std::byte>(header)};
    std::uint32_t count = 0;
    std::uint32_t elementSize = 0;
    reader.U32(&count);
    reader.U32(&elementSize);
    // Sizes come from the file: refuse what cannot be a block before asking for memory.
    const std::uint32_t bytes = tkd::BlockBytes(elementSize, count);
    // BlockBytes also turns down a count or element size above the signed 32-bit range, so the
    // casts further down keep their values.
    if (!bytes) {
        tkd::Fail(__LINE__, "Failure to binary read TKArray header");
        return nullptr;
    }
    std::uint64_t left = 0;
    // When the remaining length is known, a body that is too short is refused before memory is
    // requested; when it is not, the read below decides.
    if (kvkeybytes::BytesLeft(File, &left) && left < bytes - tkd::kHeaderBytes) {
        tkd::Fail(__LINE__, "Failure to binary read TKArray body");
        return nullptr;
    }
    auto* array = static_cast<kvTKArray*>(Ram_Alloc(bytes));
    if (!array) {
        tkd::Fail(__LINE__, "Failure to allocate TKArray during binary read");
        return nullptr;
    }
    array->count = static_cast<std::int32_t>(count);
    array->elementSize = static_cast<std::int32_t>(elementSize);
    if (!kvVFile_Read(File, tkd::Elements(array), bytes - tkd::kHeaderBytes)) {
        Ram_Free(array);
        tkd::Fail(__LINE__, "Failure to binary read TKArray body");
        return nullptr;
    }
    return array;
}

bool kvTKArray_WriteToBinaryFile(const kvTKArray* Array, kvVFile* File) {
    const std::uint32_t bytes = Array ? tkd::BlockBytes(Array->elementSize, Array->count) : 0;
    if (!bytes) {
        tkd::Fail(__LINE__, "Failure to write binary TKArray data");
        return false;
    }
    kvkeybytes::Writer writer;
    writer.I32(Array->count);
    writer.I32(Array->elementSize);
    writer.Bytes(tkd::Elements(Array), bytes - tkd::kHeaderBytes);
    if (!kvkeybytes::WriteRaw(File, writer.bytes().data(), writer.bytes().size())) {
        tkd::Fail(__LINE__, "Failure to write binary TKArray data");
        return false;
    }
    return true;
}
