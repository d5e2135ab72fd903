// What the two keyframe targets share: keys that read are written as a binary block to
// a real file and must read back with the same count, kind and looping.
#pragma once

#include <cstdint>

#include "engine/Actor/tkarray.h"
#include "engine/Engine/ram.h"
#include "fuzz/fuzzsupport.h"
#include "host/vfile.h"

namespace keyfuzz {

using WriteKeys = bool (*)(kvVFile*, const kvTKArray*, std::int32_t, std::int32_t);
using ReadKeys = kvTKArray* (*)(kvVFile*, std::int32_t*, std::int32_t*);

inline void CheckWrittenKeys(const char* name, const kvTKArray* keys, std::int32_t kind, std::int32_t looped,
                             WriteKeys write, ReadKeys read) {
    kvVFile* out = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, name, nullptr, 0);
    FUZZ_CHECK(out != nullptr);
    FUZZ_CHECK(write(out, keys, kind, looped));
    kvVFile_Close(out);
    kvVFile* in = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, name, nullptr, VFileOpen::ReadOnly);
    FUZZ_CHECK(in != nullptr);
    std::int32_t readKind = -1;
    std::int32_t readLooped = -1;
    kvTKArray* back = read(in, &readKind, &readLooped);
    kvVFile_Close(in);
    FUZZ_CHECK(back != nullptr && back->count == keys->count && readKind == kind);
    FUZZ_CHECK(readLooped == (looped != 0 ? 1 : 0));
    Ram_FreeAndNull(&back);
}

}  // namespace keyfuzz
