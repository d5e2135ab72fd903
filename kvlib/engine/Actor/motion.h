// Motions: one animation, a list of paths (normally one per bone), optionally with a
// name for each path, and a list of time-keyed events. Read from the text ("MOTN") and
// binary ("MTNB") forms, written in the binary form. Failures are logged in the engine
// error ring and answered with false or null.
#pragma once

#include <cstdint>

#include "engine/Engine/quat.h"
#include "engine/Engine/vecmath.h"

struct kvPath;
struct kvStrBlock;
struct kvTKEvents;
struct kvVFile;

constexpr std::int32_t kvMotion_KindEmpty = 0;
constexpr std::int32_t kvMotion_KindPaths = 2;
constexpr std::uint8_t kvMotion_FreeName = 255;  // a name index entry naming nothing
constexpr std::int32_t kvMotion_MaxNames = 255;  // distinct names: indexes 0 to 254

struct kvMotion {
    char* Name;                  // owned, or null
    std::int32_t MaintainNames;  // names are looked up only when 1
    std::int32_t Kind;           // kvMotion_KindEmpty until it holds a path list
    std::int32_t PathCount;
    kvPath** Paths;      // one reference held on each
    kvTKEvents* Events;  // or null
    kvStrBlock* Names;   // the distinct path names, or null
    // Per path, in path order: the index of its name in Names, or kvMotion_FreeName.
    std::uint8_t* NameIndex;
    std::int32_t NameIndexSize;  // entries allocated, a multiple of 16
    std::int32_t NameChecksum;   // of Names; 0 while it is empty or absent
};

kvMotion* kvMotion_Create(std::int32_t MaintainNames);  // empty; null on allocation failure
// Frees everything the motion owns, drops its reference on every path, clears the handle.
void kvMotion_Destroy(kvMotion** Handle);
const char* kvMotion_GetName(const kvMotion* Motion);
// Adds the path as the last one and takes a reference on it. With names maintained the
// name is required and must not name a path already present; a motion holds at most
// kvMotion_MaxNames distinct names. A refusal leaves paths and names as they were.
bool kvMotion_AddPath(kvMotion* Motion, kvPath* Path, const char* Name, std::int32_t* OutIndex);
std::int32_t kvMotion_GetPathCount(const kvMotion* Motion);
kvPath* kvMotion_GetPath(const kvMotion* Motion, std::int32_t Index);  // null out of range
// The first path with exactly that name; always null unless names are maintained.
kvPath* kvMotion_GetPathNamed(const kvMotion* Motion, const char* Name);
std::int32_t kvMotion_GetNameChecksum(const kvMotion* Motion);
// The earliest start and latest end over the paths with keys; false, with the outputs
// untouched, when no path has keys.
bool kvMotion_GetTimeExtents(const kvMotion* Motion, float* Start, float* End);
// Nothing is written for an empty motion or an index out of range.
void kvMotion_Sample(kvMotion* Motion, std::int32_t Index, float Time, kvQuat* Rotation, kvVector3* Translation);
bool kvMotion_SampleNamed(kvMotion* Motion, const char* Name, float Time, kvQuat* Rotation, kvVector3* Translation);
void kvMotion_GetTransform(kvMotion* Motion, std::int32_t Index, float Time, kvTransform* Out);
bool kvMotion_GetBaseTransform(kvMotion* Motion, float Time, kvTransform* Out);  // a motion has none: false
// Creates the event list on first use; false for an empty motion.
bool kvMotion_InsertEvent(kvMotion* Motion, float Time, const char* String);
bool kvMotion_DeleteEvent(kvMotion* Motion, float Time);
void kvMotion_SetupEventIterator(kvMotion* Motion, float Start, float End);
bool kvMotion_GetNextEvent(kvMotion* Motion, float* Time, const char** String);
// Either form, told apart by its tag; null on any failure.
kvMotion* kvMotion_CreateFromFile(kvVFile* File);
// The rest of a binary motion whose tag has been read.
kvMotion* kvMotion_CreateFromBinaryFile(kvVFile* File);
bool kvMotion_WriteToBinaryFile(const kvMotion* Motion, kvVFile* File);
