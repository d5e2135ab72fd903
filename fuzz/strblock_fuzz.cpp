// String blocks in either form: every entry a block hands out lies inside it, and a
// block that loads is written in the binary form and must load again to the same
// entries and checksum.
#include <cstring>
#include <string>
#include <vector>

#include "engine/Actor/strblock.h"
#include "fuzz/fuzzsupport.h"
#include "host/vfile.h"

namespace strblock_fuzz {

std::vector<std::string> Entries(const kvStrBlock* block) {
    std::vector<std::string> out;
    for (std::int32_t i = 0; i < block->Count; ++i) {
        const char* s = kvStrBlock_GetString(block, i);
        FUZZ_CHECK(s != nullptr);
        FUZZ_CHECK(std::strlen(s) <= static_cast<std::size_t>(kvStrBlock_MaxLength));
        out.emplace_back(s);
    }
    return out;
}

}  // namespace strblock_fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace strblock_fuzz;
    fuzz::Folder();
    kvVFile* file = kvVFile_FromStream(OpenMemoryFile(data, size).release());
    kvStrBlock* block = kvStrBlock_CreateFromFile(file);
    kvVFile_Close(file);
    if (!block) return 0;
    const std::vector<std::string> entries = Entries(block);

    std::string bytes;
    const auto write = [block](kvVFile* file) { return kvStrBlock_WriteToBinaryFile(block, file); };
    FUZZ_CHECK(fuzz::WriteToMemory(write, bytes));

    kvVFile* again = kvVFile_FromStream(OpenMemoryFile(bytes.data(), bytes.size()).release());
    kvStrBlock* back = kvStrBlock_CreateFromFile(again);
    kvVFile_Close(again);
    FUZZ_CHECK(back != nullptr);
    FUZZ_CHECK(Entries(back) == entries);
    FUZZ_CHECK(kvStrBlock_GetChecksum(back) == kvStrBlock_GetChecksum(block));
    kvStrBlock_Destroy(&back);
    kvStrBlock_Destroy(&block);
    return 0;
}
