// A time-keyed array's binary image: whatever reads is searched, written again and
// read back to the same count, element size and bytes.
#include <cstring>

#include "engine/Actor/tkarray.h"
#include "engine/Engine/ram.h"
#include "fuzz/fuzzsupport.h"
#include "host/vfile.h"

// Loads an array from the input bytes through an in-memory file, and ends the run early when the
// loader returns null. An accepted array is bounds-checked, saved to tkarray.bin on disk and
// loaded from there as a second array. Both arrays stay alive until the final comparison, then are
// freed.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    kvVFile* file = kvVFile_FromStream(OpenMemoryFile(data, size).release());
    kvTKArray* array = kvTKArray_CreateFromBinaryFile(file);
    kvVFile_Close(file);
    if (!array) return 0;
    FUZZ_CHECK(array->elementSize >= 4 && array->count >= 0);
    // Widening to 64 bits keeps the product from wrapping; 3 elements of 16 bytes need 8 + 48 = 56
    // input bytes.
    FUZZ_CHECK(8 + std::uint64_t(array->count) * std::uint64_t(array->elementSize) <= size);
    if (array->count > 0) {
        // An empty array would make the index -1, hence the guard.
        const std::int32_t found = kvTKArray_BinarySearch(array, kvTKArray_ElementTime(array, array->count - 1));
        FUZZ_CHECK(found >= -1 && found < array->count);
    }

    kvVFile* out = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, "tkarray.bin", nullptr, 0);
    FUZZ_CHECK(out != nullptr);
    FUZZ_CHECK(kvTKArray_WriteToBinaryFile(array, out));
    kvVFile_Close(out);
    kvVFile* in = kvVFile_OpenNewSystem(nullptr, VFileKind::Disk, "tkarray.bin", nullptr, VFileOpen::ReadOnly);
    FUZZ_CHECK(in != nullptr);
    kvTKArray* back = kvTKArray_CreateFromBinaryFile(in);
    kvVFile_Close(in);
    FUZZ_CHECK(back != nullptr && back->count == array->count && back->elementSize == array->elementSize);
    // Equal counts and element sizes, checked just above, let one length bound both reads.
    FUZZ_CHECK(std::memcmp(kvTKArray_Element(back, 0), kvTKArray_Element(array, 0),
                           std::size_t(array->count) * std::size_t(array->elementSize)) == 0);
    Ram_FreeAndNull(&back);
    Ram_FreeAndNull(&array);
    return 0;
}
