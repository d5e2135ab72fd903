// The file container: opened for reading from memory, every folder listed and every
// file read to its end (its listed size, or a failure); then opened for update on
// disk and one file added. A container refused for update is left byte for byte; an
// updated one must open again, hand the new file back and keep every old file whole.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "fuzz/fuzzsupport.h"
#include "host/vfile_dos.h"
#include "host/vfile_vfs.h"

namespace {

constexpr unsigned kRead = VFileAccess::Read;
constexpr unsigned kWrite = VFileAccess::Write;
constexpr unsigned kAtEnd = VFileAccess::AtEnd;
constexpr const char* kAdded = "fuzz\\added.txt";

// Path of every file read whole to what it held; the first of two equal paths wins,
// as it does when the file is opened by name.
using Contents = std::map<std::string, std::string>;

// Visits the tree; budget bounds a tree that names itself over and over.
void Walk(Kv::VDirectory& folder, const std::string& path, int depth, int& budget, Contents& contents) {
    auto listing = folder.List();
    FUZZ_CHECK(listing != nullptr);
    for (const VFileProperties& entry : listing->entries) {
        if (--budget < 0 || depth > 32) return;
        const std::string name = path.empty() ? entry.name : path + "\\" + entry.name;
        if (entry.attributes & VFileAttribute::Directory) {
            if (auto child = folder.OpenDirectory(entry.name, kRead)) Walk(*child, name, depth + 1, budget, contents);
            continue;
        }
        auto file = folder.OpenFile(entry.name, kRead);
        if (!file) continue;
        std::string bytes;
        // Data placed outside the container reads as ended: never more than listed.
        if (fuzz::ReadAll(*file, bytes, "a file")) {
            FUZZ_CHECK(bytes.size() <= file->GetProperties().size);
            contents.emplace(name, std::move(bytes));
        }
    }
}

std::string Disk(const char* name) {
    std::ifstream in(fuzz::Folder() / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Folder();
    const std::string bytes(fuzz::Bytes(data, size));
    Contents before;
    if (auto root = OpenVfsSystem(OpenMemoryFile(bytes.data(), bytes.size()), kRead)) {
        int budget = 4096;
        Walk(*root, "", 0, budget, before);
    }

    fuzz::WriteFile("box.vfs", bytes);
    {
        auto root = OpenVfsSystem(OpenDiskFile("box.vfs", kRead | kWrite | kAtEnd), kWrite | kAtEnd);
        if (!root) {
            FUZZ_CHECK(Disk("box.vfs") == bytes);
            return 0;
        }
        auto file = root->OpenFile(kAdded, kWrite);
        if (!file) return 0;
        file->write("added bytes", 11);
        file->flush();
        if (!file->good()) return 0;
    }
    auto again = OpenVfsSystem(OpenDiskFile("box.vfs", kRead), kRead);
    FUZZ_CHECK(again != nullptr);
    auto added = again->OpenFile(kAdded, kRead);
    FUZZ_CHECK(added != nullptr);
    std::string back;
    FUZZ_CHECK(fuzz::ReadAll(*added, back, "a file"));
    // A file of that name found in the tree keeps what lay past the new bytes.
    FUZZ_CHECK(back.size() >= 11 && back.compare(0, 11, "added bytes") == 0);

    Contents after;
    int budget = 4096 + 2;  // the added file and its folder may come before old entries
    Walk(*again, "", 0, budget, after);
    for (const auto& [name, content] : before) {
        if (name == kAdded) continue;
        const auto found = after.find(name);
        FUZZ_CHECK(found != after.end() && found->second == content);
    }
    return 0;
}
