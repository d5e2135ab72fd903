// Quaternion keys: the first byte picks the reader (binary block, "Keys" text block,
// tagged linear, slerp or squad key), the rest is its file. Keys that read are sampled
// over every segment, written as a binary block and read back with the same count and kind.
#include "engine/Actor/qkframe.h"
#include "engine/Engine/ram.h"
#include "fuzz/fuzzsupport.h"
#include "host/vfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    if (size == 0) return 0;
    const int form = data[0] % 5;
    kvVFile* file = kvVFile_FromStream(OpenMemoryFile(data + 1, size - 1).release());
    kvTKArray* keys = nullptr;
    std::int32_t kind = -1;
    std::int32_t looped = -1;
    if (form == 0) keys = kvQKFrame_CreateFromBinaryFile(file, &kind, &looped);
    if (form == 1) keys = kvQKFrame_CreateFromFile(file, &kind, &looped);
    if (form >= 2) {
        kvQKSquadKey key = {1.0f, {1, 0, 0, 0}, {1, 0, 0, 0}};
        if (form == 2) kvQKFrame_LinearRead(file, &key);
        if (form == 3) kvQKFrame_SlerpRead(file, &key);
        if (form == 4) kvQKFrame_SquadRead(file, &key);
        FUZZ_CHECK(key.Time == 1.0f);
    }
    kvVFile_Close(file);
    if (!keys) return 0;
    FUZZ_CHECK(kind >= 0 && kind <= 2);
    FUZZ_CHECK(keys->elementSize == (kind == kvQKFrame_KindSquad ? 36 : 20));
    for (std::int32_t i = 0; i + 1 < keys->count; ++i) {
        kvQuat q;
        const void* a = kvTKArray_Element(keys, i);
        const void* b = kvTKArray_Element(keys, i + 1);
        if (kind == kvQKFrame_KindLinear) kvQKFrame_LinearInterpolate(a, b, 0.5f, &q);
        if (kind == kvQKFrame_KindSlerp) kvQKFrame_SlerpInterpolate(a, b, 0.5f, &q);
        if (kind == kvQKFrame_KindSquad) kvQKFrame_SquadInterpolate(a, b, 0.5f, &q);
    }

    kvVFile* out = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, "qkframe.bin", nullptr, 0);
    FUZZ_CHECK(out != nullptr);
    FUZZ_CHECK(kvQKFrame_WriteToBinaryFile(out, keys, kind, looped));
    kvVFile_Close(out);
    kvVFile* in = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, "qkframe.bin", nullptr, VFileOpen::ReadOnly);
    FUZZ_CHECK(in != nullptr);
    std::int32_t readKind = -1;
    std::int32_t readLooped = -1;
    kvTKArray* back = kvQKFrame_CreateFromBinaryFile(in, &readKind, &readLooped);
    kvVFile_Close(in);
    FUZZ_CHECK(back != nullptr && back->count == keys->count && readKind == kind);
    FUZZ_CHECK(readLooped == (looped != 0 ? 1 : 0));
    Ram_FreeAndNull(&back);
    Ram_FreeAndNull(&keys);
    return 0;
}
