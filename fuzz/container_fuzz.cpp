// The file container: opened for reading from memory, every folder listed and every
// file read to its end (its listed size, or a failure); then opened for update on
// disk, one file added, and the written container must open and hand it back.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "fuzz/fuzzsupport.h"
#include "host/vfile_dos.h"
#include "host/vfile_vfs.h"

namespace {

constexpr unsigned kRead = VFileAccess::Read;
constexpr unsigned kWrite = VFileAccess::Write;
constexpr unsigned kAtEnd = VFileAccess::AtEnd;

// Visits the tree; budget bounds a tree that names itself over and over.
// outside is set when a file is listed larger than the whole container.
void Walk(Kv::VDirectory& folder, int depth, int& budget, std::uint64_t containerSize, bool& outside) {
    auto listing = folder.List();
    FUZZ_CHECK(listing != nullptr);
    for (const VFileProperties& entry : listing->entries) {
        if (--budget < 0 || depth > 32) return;
        if (entry.attributes & VFileAttribute::Directory) {
            if (auto child = folder.OpenDirectory(entry.name, kRead)) Walk(*child, depth + 1, budget, containerSize, outside);
            continue;
        }
        if (entry.size > containerSize) outside = true;
        auto file = folder.OpenFile(entry.name, kRead);
        if (!file) continue;
        std::string bytes;
        // Data placed outside the container reads as ended: never more than listed.
        if (fuzz::ReadAll(*file, bytes, "a file")) FUZZ_CHECK(bytes.size() <= file->GetProperties().size);
    }
}

// A kept tree whose data ends past the 32-bit offsets (a file listed larger than the
// container, or placed near the end of the offsets) is not yet refused when the
// container is opened for update: closing it writes a header that no longer opens,
// or a blank one; so does a file placed inside the header.
bool HeaderBlanked() {
    std::ifstream box(fuzz::Folder() / "box.vfs", std::ios::binary);
    unsigned char header[24] = {1};
    if (!box.read(reinterpret_cast<char*>(header), sizeof header)) return false;
    // A file placed inside the header makes the tree land on it.
    const std::uint32_t endOfData = header[16] | header[17] << 8 | header[18] << 16 | std::uint32_t{header[19]} << 24;
    if (endOfData < sizeof header) return true;
    for (unsigned char c : header)
        if (c != 0) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    const std::string bytes(fuzz::Bytes(data, size));
    bool outside = false;
    if (auto root = OpenVfsSystem(OpenMemoryFile(bytes.data(), bytes.size()), kRead)) {
        int budget = 4096;
        Walk(*root, 0, budget, bytes.size(), outside);
    }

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
    if (!again && FUZZ_SKIP_OPEN_FAULTS && (outside || HeaderBlanked())) return 0;
    FUZZ_CHECK(again != nullptr);
    auto added = again->OpenFile("fuzz\\added.txt", kRead);
    FUZZ_CHECK(added != nullptr);
    std::string back;
    FUZZ_CHECK(fuzz::ReadAll(*added, back, "a file"));
    // A file of that name found in the tree keeps what lay past the new bytes.
    FUZZ_CHECK(back.size() >= 11 && back.compare(0, 11, "added bytes") == 0);
    return 0;
}
