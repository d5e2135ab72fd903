// Writes a small container through the client's own writer, as a seed for the
// container target: a file at the root, a folder with a file, a nested folder.
#include <cstdio>
#include <filesystem>
#include <string>

#include "base/paths.h"

#include "host/vfile_dos.h"
#include "host/vfile_vfs.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: seed_container <output file>\n");
        return 2;
    }
    // Disk names are client paths below the base folder: the working folder here.
    if (!SetSearchFolders({}) || !SetBaseFolder(std::filesystem::current_path().string())) return 1;
    auto root = OpenVfsSystem(OpenDiskFile(argv[1], VFileAccess::Write), VFileAccess::Write);
    if (!root) return 1;
    const std::pair<const char*, std::string> files[] = {
        {"a", "hello"}, {"d\\e", "xyz"}, {"d\\f\\g", std::string(300, 'g')}};
    for (const auto& [name, bytes] : files) {
        auto file = root->OpenFile(name, VFileAccess::Write);
        if (!file) return 1;
        file->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        file->flush();
        if (!file->good()) return 1;
    }
    return 0;
}
