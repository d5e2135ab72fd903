// Packed data: the input is both the archive "maps.pak" and the single packed file
// "pak_single.dat". Every member the index lists is opened and read to its end; a
// member reads back its indexed size or fails, and reads the same after a rewind.
#include <string>

#include "fuzz/fuzzsupport.h"
#include "host/vfile_pak.h"

namespace {

void CheckMember(std::unique_ptr<Kv::VFile> file, std::uint64_t size) {
    if (!file) return;
    FUZZ_CHECK(file->GetProperties().size == size);
    std::string first;
    if (!fuzz::ReadAll(*file, first, "a member")) return;
    FUZZ_CHECK(first.size() == size);
    file->clear();
    file->seekg(0);
    std::string again;
    if (!fuzz::ReadAll(*file, again, "a member")) return;
    FUZZ_CHECK(again == first);
}

bool IsLower(const std::string& name) {
    for (char c : name)
        if (c >= 'A' && c <= 'Z') return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    const std::string_view input = fuzz::Bytes(data, size);
    ForgetPakIndexes();
    fuzz::WriteFile("maps.pak", input);
    fuzz::WriteFile("pak_single.dat", input);

    if (const PakIndex* index = LoadPakIndex("maps.pak", fuzz::Folder() / "maps.pak")) {
        for (const auto& [name, entry] : index->entries) {
            // Lookups lower-case the name, so only lower-case members can be reached.
            if (name.empty() || !IsLower(name)) continue;
            CheckMember(OpenPakMember("maps\\" + name), entry.size);
        }
    }
    if (auto single = OpenPakSingleFile("single.dat")) {
        const std::uint64_t declared = single->GetProperties().size;
        CheckMember(std::move(single), declared);
    }
    ForgetPakIndexes();
    return 0;
}
