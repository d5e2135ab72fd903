/*
 * Keeps timed strings in two stores: a time-sorted key array, and one byte area where the strings
 * lie in the same order. A key holds the offset of its string, so insertion and deletion shift the
 * bytes and then correct the offsets of the later keys. Both file readers finish by checking that
 * keys and bytes agree, since the other methods use the offsets unchecked. Playback sets a time
 * window and then pulls events one at a time; the position lives in the list, so a list serves one
 * iteration at a time and a successful edit ends it.
 */
#include "engine/Actor/tkevents.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/Actor/animio.h"
#include "engine/Actor/tkarray.h"
#include "engine/Engine/ram.h"
#include "engine/Engine/textline.h"

namespace tkevents_detail {

constexpr const char* kModule = "kvlib/engine/Actor/tkevents";
constexpr std::uint32_t kVersion = 0xF0;
constexpr std::int32_t kElementSize = 8;
constexpr float kMinimumGap = 0.00001f;

std::uint32_t OffsetOf(const kvTKArray* keys, std::int32_t index) {
    std::uint32_t offset;
    std::memcpy(&offset, static_cast<const std::uint8_t*>(kvTKArray_Element(keys, index)) + 4, sizeof offset);
    return offset;
}

void SetOffset(kvTKArray* keys, std::int32_t index, std::uint32_t offset) {
    std::memcpy(static_cast<std::uint8_t*>(kvTKArray_Element(keys, index)) + 4, &offset, sizeof offset);
}

// The stored end lies far below ordinary times, so the window test in kvTKEvents_GetNextEvent
// fails until a new window is set.
void ResetIteration(kvTKEvents* list) { list->IterationEnd = kvTKEvents_NoIteration; }

// What insertion and deletion rely on: 8-byte keys whose strings start inside the data
// in key order, each ending with its zero byte before the next one starts.
bool DataMatchesKeys(const kvTKEvents* list) {
    const kvTKArray* keys = list->Keys;
    if (!keys || keys->elementSize != kElementSize) return false;
    if (keys->count == 0) return true;
    if (!list->Data) return false;
    std::uint64_t free = 0;  // first byte after the previous string
    for (std::int32_t i = 0; i < keys->count; ++i) {
        const std::uint64_t offset = OffsetOf(keys, i);
        // For the bytes ab, 0, cd, 0 with offsets 0 and 3, the first zero at 2 makes free 3 and
        // the second key passes. A second offset of 2 would overlap and 6 would lie outside.
        // Unused bytes between strings are allowed.
        if (offset < free || offset >= list->DataSize) return false;
        const void* zero = std::memchr(list->Data + offset, 0, list->DataSize - offset);
        if (!zero) return false;
        free = static_cast<std::uint64_t>(static_cast<const char*>(zero) - list->Data) + 1;
    }
    return true;
}

// Frees the half-built list through a local copy of the pointer, so the caller must return at once
// and not touch its own.
kvTKEvents* Refuse(kvTKEvents* list, int line, const char* message = "") {
    kvAnimIO::Fail(kModule, line, message);
    kvTKEvents_Destroy(&list);
    return nullptr;
}

kvTKEvents* ReadBinary(kvVFile* file) {
    std::uint32_t version = 0;
    if (!kvAnimIO::ReadU32(file, version)) {
        kvAnimIO::Fail(kModule, __LINE__);
        return nullptr;
    }
    if (version != kVersion) {
        kvAnimIO::Fail(kModule, __LINE__, "Failure to recognize TKEvents file version");
        return nullptr;
    }
    std::uint32_t size = 0;
    std::vector<std::uint8_t> data;
    // The bytes go into a vector first, so a failed read ends here before there is a list to free.
    if (!kvAnimIO::ReadU32(file, size) || !kvAnimIO::ReadBytes(file, size, data)) {
        kvAnimIO::Fail(kModule, __LINE__);
        return nullptr;
    }
    kvTKEvents* list = kvTKEvents_Create();
    if (!list) {
        kvAnimIO::Fail(kModule, __LINE__);
        return nullptr;
    }
    if (size > 0) {
        list->Data = static_cast<char*>(Ram_Alloc(size));
        if (!list->Data) return Refuse(list, __LINE__);
        std::memcpy(list->Data, data.data(), size);
        list->DataSize = size;
    }
    // kvTKEvents_Create made an empty key array, which has to be freed before the pointer is
    // replaced.
    Ram_FreeAndNull(&list->Keys);
    list->Keys = kvTKArray_CreateFromBinaryFile(file);
    if (!list->Keys || !DataMatchesKeys(list)) return Refuse(list, __LINE__);
    return list;
}

// A line that starts with the keyword and carries an integer after it.
bool ReadCount(kvVFile* file, const char* keyword, std::int32_t& value) {
    char line[256];
    return kvVFile_ReadLine(file, line, sizeof line) && kvAnimIO::StartsWithKeyword(line, keyword) &&
           kvAnimIO::ParseInt(line + std::strlen(keyword), value);
}

kvTKEvents* ReadText(kvVFile* file) {
    char versionLine[32];
    std::int32_t version = 0;
    if (!kvVFile_ReadLine(file, versionLine, sizeof versionLine) || !kvAnimIO::ParseVersion(versionLine, version) ||
        version != static_cast<std::int32_t>(kVersion)) {
        kvAnimIO::Fail(kModule, __LINE__);
        return nullptr;
    }
    std::int32_t size = 0;
    std::int32_t count = 0;
    if (!ReadCount(file, "DataSize", size) || size < 0 || size + 1 > 256 || !ReadCount(file, "TimeKeys", count) ||
        count < 0) {
        kvAnimIO::Fail(kModule, __LINE__);
        return nullptr;
    }
    kvTKEvents* list = kvTKEvents_Create();
    if (!list) {
        kvAnimIO::Fail(kModule, __LINE__);
        return nullptr;
    }
    if (size > 0) {
        list->Data = static_cast<char*>(Ram_AllocClear(static_cast<std::uint32_t>(size)));
        if (!list->Data) return Refuse(list, __LINE__);
        list->DataSize = static_cast<std::uint32_t>(size);
    }
    std::vector<char> text(static_cast<std::size_t>(size) + 1);
    for (std::int32_t i = 0; i < count; ++i) {
        char line[64];
        if (!kvVFile_ReadLine(file, line, sizeof line)) return Refuse(list, __LINE__);
        char* end = nullptr;
        // strtof leaves end behind the time, where the offset follows: 0.5 3 gives time 0.5 and
        // offset 3. An end still at the line start means there was no number.
        const float time = std::strtof(line, &end);
        std::int32_t offset = 0;
        std::int32_t index = 0;
        if (end == line || !kvAnimIO::ParseInt(end, offset) || !kvTKArray_Insert(&list->Keys, time, &index))
            return Refuse(list, __LINE__);
        SetOffset(list->Keys, index, static_cast<std::uint32_t>(offset));
        if (!kvVFile_ReadLine(file, text.data(), static_cast<std::int32_t>(text.size()))) return Refuse(list, __LINE__);
        const std::string entry = kvAnimIO::EntryText(text.data());
        // The sum is 64-bit so that it cannot wrap, and the 1 is the zero byte. With DataSize 6
        // and offset 3, ab fits exactly and abc is refused.
        if (offset < 0 || static_cast<std::uint64_t>(offset) + entry.size() + 1 > list->DataSize)
            return Refuse(list, __LINE__);
        std::memcpy(list->Data + offset, entry.c_str(), entry.size() + 1);
    }
    // Keys are inserted in time order, so the offsets must follow it as well.
    if (!DataMatchesKeys(list)) return Refuse(list, __LINE__);
    return list;
}

}  // namespace tkevents_detail

namespace tke = tkevents_detail;

kvTKEvents* kvTKEvents_Create() {
    auto* list = static_cast<kvTKEvents*>(Ram_AllocClear(sizeof(kvTKEvents)));
    if (!list) return nullptr;
    list->Keys = kvTKArray_Create(tke::kElementSize);
    if (!list->Keys) {
        Ram_Free(list);
        return nullptr;
    }
    list->DataSize = 0;
    list->Data = nullptr;
    list->IterationEnd = kvTKEvents_NoIteration;
    list->IterationIndex = -1;
    return list;
}

void kvTKEvents_Destroy(kvTKEvents** Handle) {
    if (!Handle || !*Handle) return;
    kvTKEvents* list = *Handle;
    Ram_FreeAndNull(&list->Data);
    Ram_FreeAndNull(&list->Keys);
    Ram_Free(list);
    *Handle = nullptr;
}

bool kvTKEvents_Insert(kvTKEvents* List, float Time, const char* String) {
    if (!List || !List->Keys || !String) {
        kvAnimIO::Fail(tke::kModule, __LINE__);
        return false;
    }
    const std::size_t length = std::strlen(String) + 1;
    // Subtracting on the right side keeps the test itself from overflowing.
    if (length > std::numeric_limits<std::uint32_t>::max() - List->DataSize) {
        kvAnimIO::Fail(tke::kModule, __LINE__);
        return false;
    }
    std::int32_t index = 0;
    // The key goes in first because this step can refuse the time, and the string area is still
    // unchanged at that point.
    if (!kvTKArray_Insert(&List->Keys, Time, &index)) {
        kvAnimIO::Fail(tke::kModule, __LINE__);
        return false;
    }
    const auto len = static_cast<std::uint32_t>(length);
    auto* data = static_cast<char*>(Ram_Realloc(List->Data, List->DataSize + len));
    if (!data) {
        // Taking the new key out again restores the old events; its offset was not set yet and is
        // not needed for this.
        kvTKArray_DeleteElement(&List->Keys, index);
        tke::ResetIteration(List);
        kvAnimIO::Fail(tke::kModule, __LINE__);
        return false;
    }
    List->Data = data;
    const std::int32_t count = List->Keys->count;
    // The string goes where the next key's string starts, or at the end. Take keys 1.0 and 3.0
    // with a and c at offsets 0 and 2: inserting bb at 2.0 gives len 3 and place 2, moves the last
    // two bytes to 5, and raises the offset of key 3.0 from 2 to 5 and DataSize from 4 to 7.
    const std::uint32_t place = index + 1 < count ? tke::OffsetOf(List->Keys, index + 1) : List->DataSize;
    tke::SetOffset(List->Keys, index, place);
    std::memmove(data + place + len, data + place, List->DataSize - place);
    std::memcpy(data + place, String, len);
    List->DataSize += len;
    for (std::int32_t i = index + 1; i < count; ++i) tke::SetOffset(List->Keys, i, tke::OffsetOf(List->Keys, i) + len);
    tke::ResetIteration(List);
    return true;
}

bool kvTKEvents_Delete(kvTKEvents* List, float Time) {
    if (!List || !List->Keys) {
        kvAnimIO::Fail(tke::kModule, __LINE__);
        return false;
    }
    const std::int32_t index = kvTKArray_BinarySearch(List->Keys, Time);
    // The search does not return a later key, so the accepted range reaches back only: a key at
    // 1.0 is removed for a Time of 1.000005.
    if (index < 0 || kvTKArray_ElementTime(List->Keys, index) < Time - tke::kMinimumGap) {
        kvAnimIO::Fail(tke::kModule, __LINE__);
        return false;
    }
    const std::int32_t count = List->Keys->count;
    const std::uint32_t offset = tke::OffsetOf(List->Keys, index);
    const std::uint32_t next = index + 1 < count ? tke::OffsetOf(List->Keys, index + 1) : List->DataSize;
    const std::uint32_t removed = next - offset;
    std::memmove(List->Data + offset, List->Data + next, List->DataSize - next);
    List->DataSize -= removed;
    // An empty area is freed outright to keep Data null while DataSize is 0. If the shrink fails,
    // the old, larger block stays in use.
    if (List->DataSize == 0) {
        Ram_FreeAndNull(&List->Data);
    } else if (auto* smaller = static_cast<char*>(Ram_Realloc(List->Data, List->DataSize))) {
        List->Data = smaller;
    }
    kvTKArray_DeleteElement(&List->Keys, index);
    // The later keys have already moved down one slot and count is still the old count, so the
    // loop covers index to count - 2 and lowers each offset by the bytes removed.
    for (std::int32_t i = index; i < count - 1; ++i)
        tke::SetOffset(List->Keys, i, tke::OffsetOf(List->Keys, i) - removed);
    tke::ResetIteration(List);
    return true;
}

std::int32_t kvTKEvents_GetCount(const kvTKEvents* List) { return List && List->Keys ? List->Keys->count : 0; }

void kvTKEvents_SetupIterator(kvTKEvents* List, float Start, float End) {
    if (!List || !List->Keys) return;
    List->IterationEnd = End;
    const float start = Start - tke::kMinimumGap;
    // The search may land on a key exactly at start, which belongs to the window, so the loop
    // steps back before it. With events at 1, 2, 3 and Start 2, the index ends at 0 and the first
    // call hands out the event at 2.
    std::int32_t index = kvTKArray_BinarySearch(List->Keys, start);
    while (index >= 0 && kvTKArray_ElementTime(List->Keys, index) >= start) --index;
    List->IterationIndex = index;
}

bool kvTKEvents_GetNextEvent(kvTKEvents* List, float* Time, const char** String) {
    float time = 0;
    const char* string = nullptr;
    bool found = false;
    if (List && List->Keys) {
        const std::int32_t count = List->Keys->count;
        // Past the last event the index stays put, so that asking again cannot overflow it.
        if (List->IterationIndex < count) ++List->IterationIndex;
        if (List->IterationIndex >= 0 && List->IterationIndex < count) {
            time = kvTKArray_ElementTime(List->Keys, List->IterationIndex);
            // The end is exclusive, with the same margin as the start: an event at 3 is held back
            // from a window ending at 3 and opens the one starting there.
            if (List->IterationEnd > time + tke::kMinimumGap) {
                string = List->Data + tke::OffsetOf(List->Keys, List->IterationIndex);
                found = true;
            }
        }
    }
    // time may hold the time of an event beyond the window, which must not reach the caller.
    if (!found) time = 0;
    if (Time) *Time = time;
    if (String) *String = string;
    return found;
}

kvTKEvents* kvTKEvents_CreateFromFile(kvVFile* File) {
    char tag[4];
    if (!File || !kvAnimIO::ReadTag(File, tag)) {
        kvAnimIO::Fail(tke::kModule, __LINE__);
        return nullptr;
    }
    if (std::memcmp(tag, "TKEV", 4) == 0) return tke::ReadText(File);
    if (std::memcmp(tag, "TKEB", 4) == 0) return tke::ReadBinary(File);
    kvAnimIO::Fail(tke::kModule, __LINE__);
    return nullptr;
}

bool kvTKEvents_WriteToBinaryFile(const kvTKEvents* List, kvVFile* File) {
    if (!List || !List->Keys) {
        kvAnimIO::Fail(tke::kModule, __LINE__);
        return false;
    }
    std::vector<std::uint8_t> bytes;
    kvAnimIO::PutBytes(bytes, "TKEB", 4);
    kvAnimIO::PutU32(bytes, tke::kVersion);
    kvAnimIO::PutU32(bytes, List->DataSize);
    if (List->DataSize > 0) kvAnimIO::PutBytes(bytes, List->Data, List->DataSize);
    // The key array follows as its own block image right behind the strings, in the order
    // ReadBinary expects.
    if (!kvAnimIO::WriteBytes(File, bytes) || !kvTKArray_WriteToBinaryFile(List->Keys, File)) {
        kvAnimIO::Fail(tke::kModule, __LINE__);
        return false;
    }
    return true;
}
