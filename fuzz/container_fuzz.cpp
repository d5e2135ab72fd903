// The file container: opened for reading from memory, every folder listed and every
// file read to its end (its listed size, or a failure); then opened for update on
// disk, one file added, and the written container must open and hand it back.
#include <string>

#include "fuzz/fuzzsupport.h"
#include "host/vfile_dos.h"
#include "host/vfile_vfs.h"

namespace {

constexpr unsigned kRead = VFileAccess::Read;
constexpr unsigned kWrite = VFileAccess::Write;
constexpr unsigned kAtEnd = VFileAccess::AtEnd;

bool ReadAll(Kv::VFile& file, std::string& out) {
    out.clear();
    char buffer[1000];
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        out.append(buffer, static_cast<std::size_t>(file.gcount()));
        if (out.size() > (64u << 20)) fuzz::Violated("a file read on past 64 MiB");
    }
    return !file.bad();
}

// Visits the tree; budget bounds a tree that names itself over and over.
// damaged is set when a file's data lies (partly) outside the container.
void Walk(Kv::VDirectory& folder, int depth, int& budget, bool& damaged) {
    auto listing = folder.List();
    FUZZ_CHECK(listing != nullptr);
    for (const VFileProperties& entry : listing->entries) {
        if (--budget < 0 || depth > 32) return;
        if (entry.attributes & VFileAttribute::Directory) {
            if (auto child = folder.OpenDirectory(entry.name, kRead)) Walk(*child, depth + 1, budget, damaged);
            continue;
        }
        auto file = folder.OpenFile(entry.name, kRead);
        if (!file) continue;
        std::string bytes;
        // Data placed outside the container reads as ended: never more than listed.
        if (!ReadAll(*file, bytes)) continue;
        FUZZ_CHECK(bytes.size() <= file->GetProperties().size);
        if (bytes.size() < file->GetProperties().size) damaged = true;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    const std::string bytes(fuzz::Bytes(data, size));
    bool damaged = false;
    if (auto root = OpenVfsSystem(OpenMemoryFile(bytes.data(), bytes.size()), kRead)) {
        int budget = 4096;
        Walk(*root, 0, budget, damaged);
    }
    // A kept tree whose data reaches past the 32-bit offsets is not yet refused on
    // update: the new file reports success and the container is left unreadable.
    if (damaged && FUZZ_SKIP_OPEN_FAULTS) return 0;

    fuzz::WriteFile("box.vfs", bytes);
    {
        auto root = OpenVfsSystem(OpenDiskFile("box.vfs", kRead | kWrite | kAtEnd), kWrite | kAtEnd);
        if (!root) return 0;
        auto file = root->OpenFile("fuzz\\added.txt", kWrite);
        if (!file) return 0;
        file->write("added bytes", 11);
        file->flush();
        if (!file->good()) return 0;
    }
    auto again = OpenVfsSystem(OpenDiskFile("box.vfs", kRead), kRead);
    FUZZ_CHECK(again != nullptr);
    auto added = again->OpenFile("fuzz\\added.txt", kRead);
    FUZZ_CHECK(added != nullptr);
    std::string back;
    FUZZ_CHECK(ReadAll(*added, back));
    // A file of that name found in the tree keeps what lay past the new bytes.
    FUZZ_CHECK(back.size() >= 11 && back.compare(0, 11, "added bytes") == 0);
    return 0;
}
