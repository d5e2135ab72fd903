// Quaternion keys: the first byte picks the reader (binary block, "Keys" text block,
// tagged linear, slerp or squad key), the rest is its file. Keys that read are sampled
// over every segment, written as a binary block and read back with the same count and kind.
#include "engine/Actor/qkframe.h"
#include "engine/Engine/ram.h"
#include "fuzz/fuzzsupport.h"
#include "fuzz/key_check.h"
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

    keyfuzz::CheckWrittenKeys("qkframe.bin", keys, kind, looped, kvQKFrame_WriteToBinaryFile,
                              kvQKFrame_CreateFromBinaryFile);
    Ram_FreeAndNull(&keys);
    return 0;
}
