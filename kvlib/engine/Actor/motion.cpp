/*
 * Builds, edits, samples and saves animations held as an array of reference-counted paths. Reading
 * picks the text or the binary parser by a four-byte tag, and both parsers hand events, names and
 * paths to the same helpers in motion_detail. Names are kept apart from the paths: one byte per
 * path position points into a block of distinct strings, so a lookup goes from name to position to
 * path. Kind gates the path functions, and an empty motion reports no paths until kvMotion_AddPath
 * or a reader turns it into a path list. Sampling is passed on to the path at the index found.
 */
#include "engine/Actor/motion.h"

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/Actor/animio.h"
#include "engine/Actor/path.h"
#include "engine/Actor/strblock.h"
#include "engine/Actor/tkevents.h"
#include "engine/Engine/ram.h"
#include "engine/Engine/textline.h"

namespace motion_detail {

constexpr const char* kModule = "kvlib/engine/Actor/motion";
// A binary file must carry exactly this version. A text file needs at least this version for
// anything after its version line to be read.
constexpr std::uint32_t kVersion = 0xF0;
constexpr std::int32_t kNameIndexStep = 16;
// Bits of the flags word in a binary file. Each tells the reader that a block follows the header:
// events first, then names.
constexpr std::uint32_t kFlagEvents = 1;
constexpr std::uint32_t kFlagNames = 2;

void Fail(int line) { kvAnimIO::Fail(kModule, line); }

// The common way out for a reader that fails halfway: it releases the motion with all that was
// attached so far and yields the null to return. It clears only its own copy of the pointer, so a
// caller must return at once and not touch the motion again.
kvMotion* Refuse(kvMotion* motion, int line) {
    Fail(line);
    kvMotion_Destroy(&motion);
    return nullptr;
}

// Adds the zero byte itself, so the text need not end after length characters.
bool SetName(kvMotion* motion, const char* name, std::size_t length) {
    auto* copy = static_cast<char*>(Ram_Alloc(static_cast<std::uint32_t>(length + 1)));
    if (!copy) return false;
    std::memcpy(copy, name, length);
    copy[length] = '\0';
    // The old name goes only once the copy exists. A failed allocation therefore leaves the name
    // as it was, and the source may even point into the old name.
    Ram_Free(motion->Name);
    motion->Name = copy;
    return true;
}

// The name of path i, or null when it has none.
const char* PathName(const kvMotion* motion, std::int32_t i) {
    // The index grows only when a name is recorded, so it can be shorter than the path list.
    // Positions past its end count as unnamed.
    if (i >= motion->NameIndexSize || motion->NameIndex[i] == kvMotion_FreeName) return nullptr;
    return kvStrBlock_GetString(motion->Names, motion->NameIndex[i]);
}

// Compares strings path by path and returns the first match, or -1. The loop ends at PathCount, so
// names recorded ahead of their paths are not found until the paths are in place.
std::int32_t FindNamedPath(const kvMotion* motion, const char* name) {
    for (std::int32_t i = 0; i < motion->PathCount; ++i) {
        const char* own = PathName(motion, i);
        if (own && std::strcmp(own, name) == 0) return i;
    }
    return -1;
}

// Entries 3, 0, 255, 1 give 2. When no entry is free the result is NameIndexSize, one past the
// end, so it must go through ReserveEntry before anything is stored there.
std::int32_t FirstFreeEntry(const kvMotion* motion) {
    std::int32_t i = 0;
    while (i < motion->NameIndexSize && motion->NameIndex[i] != kvMotion_FreeName) ++i;
    return i;
}

// Makes room for entry in the name index, in steps of 16 free entries.
bool ReserveEntry(kvMotion* motion, std::int32_t entry) {
    if (entry < motion->NameIndexSize) return true;
    // The rounding below can add up to 16 to entry, which would overflow near the top of the
    // range.
    if (entry > std::numeric_limits<std::int32_t>::max() - kNameIndexStep) return false;
    // Rounds up to the next multiple of 16 above entry: 15 gives 16, and 16 gives (16 / 16 + 1) *
    // 16 = 32.
    const std::int32_t size = (entry / kNameIndexStep + 1) * kNameIndexStep;
    auto* index = static_cast<std::uint8_t*>(Ram_Realloc(motion->NameIndex, static_cast<std::uint32_t>(size)));
    if (!index) return false;
    // Marks just the added tail as free, for example bytes 16 to 31 when growing from 16 to 32.
    // Without this the new bytes would read as indexes of names.
    std::memset(index + motion->NameIndexSize, kvMotion_FreeName, static_cast<std::size_t>(size - motion->NameIndexSize));
    motion->NameIndex = index;
    motion->NameIndexSize = size;
    return true;
}

// The names block is made on first need. A true result means that Names can be dereferenced.
bool EnsureNames(kvMotion* motion) {
    if (!motion->Names) motion->Names = kvStrBlock_Create();
    return motion->Names != nullptr;
}

// Gives the name index entry the name, adding the name to the block when it is new.
// The index is a byte in which 255 means free, so a 256th distinct name is refused.
// A refusal changes nothing but a names block made here.
bool RecordName(kvMotion* motion, const char* name, std::int32_t entry) {
    // Room in the index is secured before the block is touched, so a failed growth cannot leave a
    // name in the block that no entry uses.
    if (!EnsureNames(motion) || !ReserveEntry(motion, entry)) return false;
    std::int32_t index = -1;
    if (!kvStrBlock_FindString(motion->Names, name, &index)) {
        // The count is tested before the append: with 255 names present the next index would be
        // 255, which already means free.
        if (motion->Names->Count >= kvMotion_MaxNames || !kvStrBlock_Append(&motion->Names, name)) return false;
        // The block changes only when a new name is added, so a repeated name needs no new
        // checksum.
        motion->NameChecksum = kvStrBlock_GetChecksum(motion->Names);
        index = motion->Names->Count - 1;
    }
    // The cast loses nothing, since the limit above keeps indexes at 254 or below.
    motion->NameIndex[entry] = static_cast<std::uint8_t>(index);
    return true;
}

// Every entry of a names block read from a file, in order, as the names of the paths.
bool RecordNames(kvMotion* motion, kvVFile* file) {
    // This block is temporary. Its strings are recorded in the motion's own block one by one, and
    // it is destroyed whether or not that succeeds.
    kvStrBlock* names = kvStrBlock_CreateFromFile(file);
    if (!names) return false;
    bool ok = true;
    // Entries fill from 0 without gaps, so in a motion without names string i becomes the name of
    // path i. A repeated string adds an index entry but no new name: a, b, a gives the entries 0,
    // 1, 0 and a block of two names.
    for (std::int32_t i = 0; ok && i < names->Count; ++i)
        ok = RecordName(motion, kvStrBlock_GetString(names, i), FirstFreeEntry(motion));
    kvStrBlock_Destroy(&names);
    return ok;
}

bool ReadEvents(kvMotion* motion, kvVFile* file) {
    kvTKEvents* events = kvTKEvents_CreateFromFile(file);
    if (!events) return false;
    // The old list goes only after the new one has been read, so a second events block replaces
    // the first instead of leaking it.
    kvTKEvents_Destroy(&motion->Events);
    motion->Events = events;
    return true;
}

// Gives up the motion's reference on each path, and a path held elsewhere lives on. Names and
// their index stay, because the readers record names before ReadPaths calls this.
void DropPaths(kvMotion* motion) {
    for (std::int32_t i = 0; i < motion->PathCount; ++i) kvPath_Destroy(&motion->Paths[i]);
    Ram_FreeAndNull(&motion->Paths);
    motion->PathCount = 0;
}

// Count paths one after another; the array is made once they are all read, so a count
// taken from a damaged file costs no memory the file does not back.
bool ReadPaths(kvMotion* motion, kvVFile* file, std::int32_t count) {
    std::vector<kvPath*> paths;
    for (std::int32_t i = 0; i < count; ++i) {
        kvPath* path = kvPath_CreateFromFile(file);
        if (!path) {
            // These paths were created in this loop and have no other holder, so each destroy
            // frees its path.
            for (kvPath*& p : paths) kvPath_Destroy(&p);
            return false;
        }
        paths.push_back(path);
    }
    DropPaths(motion);
    if (paths.empty()) return true;
    const std::uint64_t bytes = paths.size() * sizeof(kvPath*);
    // Ram_Alloc takes a 32-bit size. A larger product would be cut down by the cast, and the copy
    // below would run past the array.
    motion->Paths = bytes <= std::numeric_limits<std::uint32_t>::max()
                        ? static_cast<kvPath**>(Ram_Alloc(static_cast<std::uint32_t>(bytes)))
                        : nullptr;
    if (!motion->Paths) {
        // The motion stays, without paths.
        Fail(__LINE__);
        // Nothing has taken these paths over, so they are released here. PathCount is already 0
        // from DropPaths.
        for (kvPath*& p : paths) kvPath_Destroy(&p);
        return true;
    }
    // Copying the pointers hands the creator's reference on each path to the motion. No further
    // reference is taken, unlike in kvMotion_AddPath, where the caller keeps its own.
    std::memcpy(motion->Paths, paths.data(), static_cast<std::size_t>(bytes));
    motion->PathCount = static_cast<std::int32_t>(paths.size());
    return true;
}

// Parses the text form from the version line on. Keyword lines may come in any order, and a block
// announced by Events, NameArray or PathArray is read from the stream right after its line.
kvMotion* ReadText(kvVFile* file) {
    char line[256];
    std::int32_t version = 0;
    if (!kvVFile_ReadLine(file, line, sizeof line) || !kvAnimIO::ParseVersion(line, version)) {
        Fail(__LINE__);
        return nullptr;
    }
    kvMotion* motion = kvMotion_Create(0);
    if (!motion) {
        Fail(__LINE__);
        return nullptr;
    }
    motion->Kind = kvMotion_KindPaths;
    // For a lower version nothing past the first line is read, and the result is a path list with
    // no paths.
    if (version < static_cast<std::int32_t>(kVersion)) return motion;

    // Ends after six counted keyword lines. NameID is optional and does not count, and running out
    // of lines before the sixth refuses the file.
    for (int counted = 0; counted < 6;) {
        if (!kvVFile_ReadLine(file, line, sizeof line)) return Refuse(motion, __LINE__);
        std::int32_t value = 0;
        // Parses the integer that starts at the given column. Callers pass the length of the
        // keyword, such as 13 for MaintainNames.
        const auto number = [&](std::size_t at) { return kvAnimIO::ParseInt(line + at, value); };
        if (kvAnimIO::StartsWithKeyword(line, "NameID")) {
            const std::string text = kvAnimIO::EntryText(line);
            // NameID and one separator take 7 characters, so "NameID walk" gives the 4 characters
            // from position 7. A line with nothing after that leaves Name as it is.
            if (text.size() > 7 && !SetName(motion, text.c_str() + 7, text.size() - 7)) return Refuse(motion, __LINE__);
            continue;
        }
        ++counted;
        if (kvAnimIO::StartsWithKeyword(line, "MaintainNames")) {
            if (!number(13)) return Refuse(motion, __LINE__);
            motion->MaintainNames = value;
        } else if (kvAnimIO::StartsWithKeyword(line, "PathCount")) {
            // The paths that follow "PathArray" give the count; this value only announces it.
            if (!number(9)) return Refuse(motion, __LINE__);
        } else if (kvAnimIO::StartsWithKeyword(line, "NameChecksum")) {
            // The stored checksum must parse but is not kept, because RecordName computes one from
            // the names it adds.
            if (!number(12)) return Refuse(motion, __LINE__);
        } else if (kvAnimIO::StartsWithKeyword(line, "Events")) {
            // The value is a presence flag: with 0 no block follows and nothing more is read.
            // NameArray works the same way.
            if (!number(6) || (value != 0 && !ReadEvents(motion, file))) return Refuse(motion, __LINE__);
        } else if (kvAnimIO::StartsWithKeyword(line, "NameArray")) {
            if (!number(9) || (value != 0 && !RecordNames(motion, file))) return Refuse(motion, __LINE__);
        } else if (kvAnimIO::StartsWithKeyword(line, "PathArray")) {
            // Here the value is the number of paths to read, and 0 is valid.
            if (!number(9) || value < 0 || !ReadPaths(motion, file, value)) return Refuse(motion, __LINE__);
        } else {
            // Takes the count back for a line that matched no keyword, so that a blank or unknown
            // line does not use up one of the six.
            --counted;
        }
    }
    return motion;
}

// The names block the writer stores: path names in path order, repeated where paths
// share one. It stops at the first entry without a name, since a reader gives the
// stored names to the paths in order.
kvStrBlock* NamesForWriting(const kvMotion* motion) {
    // The caller owns the result. For the entries 0, 1, 0 it holds three strings where Names holds
    // two.
    kvStrBlock* names = kvStrBlock_Create();
    if (!names) return nullptr;
    // With no index at all this is 0, so Names, which may then be null, is not touched.
    const std::int32_t used = FirstFreeEntry(motion);
    for (std::int32_t i = 0; i < used; ++i) {
        if (!kvStrBlock_Append(&names, kvStrBlock_GetString(motion->Names, motion->NameIndex[i]))) {
            kvStrBlock_Destroy(&names);
            return nullptr;
        }
    }
    return names;
}

}  // namespace motion_detail

namespace mtd = motion_detail;

// MaintainNames is stored as given. Adding and looking up by name require exactly 1, while the
// writer treats any value but 0 as on.
kvMotion* kvMotion_Create(std::int32_t MaintainNames) {
    auto* motion = static_cast<kvMotion*>(Ram_AllocClear(sizeof(kvMotion)));
    if (!motion) return nullptr;
    motion->Name = nullptr;
    motion->MaintainNames = MaintainNames;
    motion->Kind = kvMotion_KindEmpty;
    motion->PathCount = 0;
    motion->Paths = nullptr;
    motion->Events = nullptr;
    motion->Names = nullptr;
    motion->NameIndex = nullptr;
    motion->NameIndexSize = 0;
    motion->NameChecksum = 0;
    return motion;
}

void kvMotion_Destroy(kvMotion** Handle) {
    if (!Handle || !*Handle) return;
    kvMotion* motion = *Handle;
    Ram_FreeAndNull(&motion->Name);
    kvTKEvents_Destroy(&motion->Events);
    kvStrBlock_Destroy(&motion->Names);
    Ram_FreeAndNull(&motion->NameIndex);
    mtd::DropPaths(motion);
    Ram_Free(motion);
    *Handle = nullptr;
}

const char* kvMotion_GetName(const kvMotion* Motion) { return Motion ? Motion->Name : nullptr; }

// Every step that can fail comes before the path is stored, and PathCount, OutIndex and the
// reference count change last. The motion takes a reference of its own, so the caller still has to
// release the one it holds.
bool kvMotion_AddPath(kvMotion* Motion, kvPath* Path, const char* Name, std::int32_t* OutIndex) {
    if (!Motion || !Path) {
        mtd::Fail(__LINE__);
        return false;
    }
    // The first path turns an empty motion into a path list. The names block is made here whether
    // or not names are maintained.
    if (Motion->Kind != kvMotion_KindPaths) {
        Motion->Kind = kvMotion_KindPaths;
        Motion->PathCount = 0;
        if (!mtd::EnsureNames(Motion)) {
            mtd::Fail(__LINE__);
            return false;
        }
    }
    // When names are not maintained, Name is ignored, even if it is null or repeats another.
    const bool named = Motion->MaintainNames == 1;
    if (named && (!Name || mtd::FindNamedPath(Motion, Name) >= 0)) {
        mtd::Fail(__LINE__);
        return false;
    }
    const std::int32_t index = Motion->PathCount;
    // Worked out in 64 bits, so that the test below sees the true size before it is cut to the 32
    // bits that Ram_Realloc takes.
    const std::uint64_t bytes = (static_cast<std::uint64_t>(index) + 1) * sizeof(kvPath*);
    if (index == std::numeric_limits<std::int32_t>::max() || bytes > std::numeric_limits<std::uint32_t>::max()) {
        mtd::Fail(__LINE__);
        return false;
    }
    auto* paths = static_cast<kvPath**>(Ram_Realloc(Motion->Paths, static_cast<std::uint32_t>(bytes)));
    if (!paths) {
        mtd::Fail(__LINE__);
        return false;
    }
    // Stored before the name is recorded, because the array may have moved and the old pointer
    // must not survive a refusal. PathCount still leaves the new slot out, so nothing reads it.
    Motion->Paths = paths;
    // The name goes to the new path's own entry, so that it names this path even when
    // paths read from a file before it have none.
    if (named && !mtd::RecordName(Motion, Name, index)) {
        mtd::Fail(__LINE__);
        return false;
    }
    paths[index] = Path;
    Motion->PathCount = index + 1;
    if (OutIndex) *OutIndex = index;
    kvPath_CreateRef(Path);
    return true;
}

// Null and empty motions count as having no paths. kvMotion_GetPath and the loop in
// kvMotion_GetTimeExtents rely on this instead of checking the motion themselves.
std::int32_t kvMotion_GetPathCount(const kvMotion* Motion) {
    return Motion && Motion->Kind == kvMotion_KindPaths ? Motion->PathCount : 0;
}

// The pointer is borrowed: no reference is taken, so a caller that keeps it needs
// kvPath_CreateRef.
kvPath* kvMotion_GetPath(const kvMotion* Motion, std::int32_t Index) {
    if (Index < 0 || Index >= kvMotion_GetPathCount(Motion)) return nullptr;
    return Motion->Paths[Index];
}

kvPath* kvMotion_GetPathNamed(const kvMotion* Motion, const char* Name) {
    if (!Motion || !Name || Motion->MaintainNames != 1 || Motion->Kind != kvMotion_KindPaths) return nullptr;
    const std::int32_t index = mtd::FindNamedPath(Motion, Name);
    return index >= 0 ? Motion->Paths[index] : nullptr;
}

std::int32_t kvMotion_GetNameChecksum(const kvMotion* Motion) {
    return Motion && Motion->Kind == kvMotion_KindPaths ? Motion->NameChecksum : 0;
}

bool kvMotion_GetTimeExtents(const kvMotion* Motion, float* Start, float* End) {
    bool any = false;
    float start = 0;
    float end = 0;
    for (std::int32_t i = 0; i < kvMotion_GetPathCount(Motion); ++i) {
        float s = 0;
        float e = 0;
        // A path without keys has no extents and must not pull the range towards 0.
        if (!kvPath_GetTimeExtents(Motion->Paths[i], &s, &e)) continue;
        // The first path with keys sets both ends, since the initial 0 is not a real time. Paths
        // over 2 to 5 and 1 to 4 give 1 to 5.
        if (!any || s < start) start = s;
        if (!any || e > end) end = e;
        any = true;
    }
    if (!any) return false;
    if (Start) *Start = start;
    if (End) *End = end;
    return true;
}

// Sampling writes to the path: it may recompute derived key data and it moves the cached key pair.
// Two threads must therefore not sample the same path at once without a lock.
void kvMotion_Sample(kvMotion* Motion, std::int32_t Index, float Time, kvQuat* Rotation, kvVector3* Translation) {
    kvPath* path = kvMotion_GetPath(Motion, Index);
    if (path) kvPath_SampleChannels(path, Time, Rotation, Translation);
}

// The result tells whether the name was found, not whether the path has keys. A channel without
// keys yields no rotation or a zero translation.
bool kvMotion_SampleNamed(kvMotion* Motion, const char* Name, float Time, kvQuat* Rotation, kvVector3* Translation) {
    kvPath* path = kvMotion_GetPathNamed(Motion, Name);
    if (!path) return false;
    kvPath_SampleChannels(path, Time, Rotation, Translation);
    return true;
}

void kvMotion_GetTransform(kvMotion* Motion, std::int32_t Index, float Time, kvTransform* Out) {
    kvPath* path = kvMotion_GetPath(Motion, Index);
    if (!path || !Out) return;
    // Both are filled on every call, with defaults for a channel that cannot be sampled, so
    // neither is read uninitialized below.
    kvQuat rotation;
    kvVector3 translation;
    kvPath_SampleChannels(path, Time, &rotation, &translation);
    kvQuat_ToTransform(&rotation, Out);
    Out->Translation = translation;
}

bool kvMotion_GetBaseTransform(kvMotion*, float, kvTransform*) { return false; }

bool kvMotion_InsertEvent(kvMotion* Motion, float Time, const char* String) {
    if (!Motion || Motion->Kind != kvMotion_KindPaths) {
        mtd::Fail(__LINE__);
        return false;
    }
    if (!Motion->Events) Motion->Events = kvTKEvents_Create();
    // A list created by this call stays on the motion even when the insert is refused.
    if (!Motion->Events || !kvTKEvents_Insert(Motion->Events, Time, String)) {
        mtd::Fail(__LINE__);
        return false;
    }
    return true;
}

bool kvMotion_DeleteEvent(kvMotion* Motion, float Time) {
    // Having no event list at all is recorded as a failure. Whether an event exists at the given
    // time is left to kvTKEvents_Delete, and nothing is recorded here for that.
    if (!Motion || Motion->Kind != kvMotion_KindPaths || !Motion->Events) {
        mtd::Fail(__LINE__);
        return false;
    }
    return kvTKEvents_Delete(Motion->Events, Time);
}

// The caller gets no iterator object, so a motion carries one traversal at a time. Set the range
// up first, then call kvMotion_GetNextEvent until it returns false.
void kvMotion_SetupEventIterator(kvMotion* Motion, float Start, float End) {
    if (Motion && Motion->Events) kvTKEvents_SetupIterator(Motion->Events, Start, End);
}

bool kvMotion_GetNextEvent(kvMotion* Motion, float* Time, const char** String) {
    if (!Motion || !Motion->Events) return false;
    return kvTKEvents_GetNextEvent(Motion->Events, Time, String);
}

kvMotion* kvMotion_CreateFromFile(kvVFile* File) {
    char tag[4];
    if (!File || !kvAnimIO::ReadTag(File, tag)) {
        mtd::Fail(__LINE__);
        return nullptr;
    }
    // The tag has no ending zero, hence the comparison of exactly four bytes. It is consumed here,
    // so both readers start at the version.
    if (std::memcmp(tag, "MOTN", 4) == 0) return mtd::ReadText(File);
    if (std::memcmp(tag, "MTNB", 4) == 0) return kvMotion_CreateFromBinaryFile(File);
    mtd::Fail(__LINE__);
    return nullptr;
}

kvMotion* kvMotion_CreateFromBinaryFile(kvVFile* File) {
    std::uint32_t version = 0;
    std::uint32_t header = 0;
    if (!kvAnimIO::ReadU32(File, version) || version != mtd::kVersion || !kvAnimIO::ReadU32(File, header)) {
        mtd::Fail(__LINE__);
        return nullptr;
    }
    // The header word packs the name length in bits 0 to 15, MaintainNames in bit 16 and the kind
    // in bits 24 to 31. 0x02010005 is a path list with maintained names and a name of 5 bytes.
    const std::uint32_t nameLength = header & 0xFFFFu;
    const std::uint32_t kind = header >> 24;
    // Kind 1 is refused. Any other kind except kvMotion_KindPaths comes back below as an empty
    // motion that keeps its name.
    if (kind == 1) {
        mtd::Fail(__LINE__);
        return nullptr;
    }
    kvMotion* motion = kvMotion_Create((header >> 16) & 1u);
    if (!motion) {
        mtd::Fail(__LINE__);
        return nullptr;
    }
    // The stored length includes the ending zero, and 0 means that there is no name.
    if (nameLength > 0) {
        std::vector<std::uint8_t> name;
        // The name must end with its zero byte inside its length.
        if (!kvAnimIO::ReadBytes(File, nameLength, name) || name.back() != 0 ||
            !mtd::SetName(motion, reinterpret_cast<const char*>(name.data()),
                          std::strlen(reinterpret_cast<const char*>(name.data()))))
            return mtd::Refuse(motion, __LINE__);
    }
    if (kind != static_cast<std::uint32_t>(kvMotion_KindPaths)) return motion;

    motion->Kind = kvMotion_KindPaths;
    std::int32_t count = 0;
    std::int32_t checksum = 0;
    std::uint32_t flags = 0;
    // The checksum is read just to get past it, since RecordName computes its own.
    if (!kvAnimIO::ReadI32(File, count) || count < 0 || !kvAnimIO::ReadI32(File, checksum) ||
        !kvAnimIO::ReadU32(File, flags))
        return mtd::Refuse(motion, __LINE__);
    // Events, names and paths must be read in the order in which kvMotion_WriteToBinaryFile puts
    // them.
    if ((flags & mtd::kFlagEvents) && !mtd::ReadEvents(motion, File)) return mtd::Refuse(motion, __LINE__);
    if ((flags & mtd::kFlagNames) && !mtd::RecordNames(motion, File)) return mtd::Refuse(motion, __LINE__);
    if (!mtd::ReadPaths(motion, File, count)) return mtd::Refuse(motion, __LINE__);
    return motion;
}

bool kvMotion_WriteToBinaryFile(const kvMotion* Motion, kvVFile* File) {
    if (!Motion) {
        mtd::Fail(__LINE__);
        return false;
    }
    // Counts the ending zero, which the binary reader insists on.
    const std::size_t nameLength = Motion->Name ? std::strlen(Motion->Name) + 1 : 0;
    // The header has 16 bits for the length, so a name can have at most 65,534 characters.
    if (nameLength > 0xFFFF) {
        mtd::Fail(__LINE__);
        return false;
    }
    const bool paths = Motion->Kind == kvMotion_KindPaths;
    std::vector<std::uint8_t> bytes;
    kvAnimIO::PutBytes(bytes, "MTNB", 4);
    kvAnimIO::PutU32(bytes, mtd::kVersion);
    // MaintainNames shrinks to one bit, so any value but 0 reads back as 1.
    kvAnimIO::PutU32(bytes, static_cast<std::uint32_t>(nameLength) | (Motion->MaintainNames != 0 ? 1u << 16 : 0u) |
                                static_cast<std::uint32_t>(paths ? kvMotion_KindPaths : kvMotion_KindEmpty) << 24);
    if (nameLength > 0) kvAnimIO::PutBytes(bytes, Motion->Name, nameLength);
    // An empty motion ends after its name, which is also where the reader stops for that kind.
    if (!paths) {
        if (kvAnimIO::WriteBytes(File, bytes)) return true;
        mtd::Fail(__LINE__);
        return false;
    }

    kvStrBlock* names = nullptr;
    if (Motion->MaintainNames != 0) {
        names = mtd::NamesForWriting(Motion);
        if (!names) {
            mtd::Fail(__LINE__);
            return false;
        }
    }
    kvAnimIO::PutU32(bytes, static_cast<std::uint32_t>(Motion->PathCount));
    // This is the checksum of the block being written, which repeats shared names, so it can
    // differ from NameChecksum.
    kvAnimIO::PutU32(bytes, static_cast<std::uint32_t>(names ? kvStrBlock_GetChecksum(names) : 0));
    kvAnimIO::PutU32(bytes, (Motion->Events ? mtd::kFlagEvents : 0u) | (names ? mtd::kFlagNames : 0u));
    // Each later block is written only while ok holds, so the first failure ends the writing.
    // Whatever was written by then stays in the file.
    bool ok = kvAnimIO::WriteBytes(File, bytes);
    if (ok && Motion->Events) ok = kvTKEvents_WriteToBinaryFile(Motion->Events, File);
    if (ok && names) ok = kvStrBlock_WriteToBinaryFile(names, File);
    for (std::int32_t i = 0; ok && i < Motion->PathCount; ++i) ok = kvPath_WriteToBinaryFile(Motion->Paths[i], File);
    kvStrBlock_Destroy(&names);
    if (!ok) mtd::Fail(__LINE__);
    return ok;
}
