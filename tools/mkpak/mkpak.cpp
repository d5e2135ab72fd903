// mkpak: packs a folder into an archive, or one file into a single packed file.
//
//   mkpak archive <output.pak> <folder> [--store]
//   mkpak single <input file> <output file>
//
// Archive members are named by their path below the folder, in lower case with
// '\' separators, and compressed unless that does not make them smaller
// (--store keeps every member as it is). Exit 0 on success, 1 when packing
// fails, 2 for a wrong command line.
#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tools/mkpak/pakwriter.h"

namespace fs = std::filesystem;

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: mkpak archive <output.pak> <folder> [--store]\n"
                 "       mkpak single <input file> <output file>\n");
    return 2;
}

std::string ReadWhole(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot open " + path.string());
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

// Written beside the target and renamed over it, so a failed run leaves no half file.
void WriteWhole(const fs::path& path, const std::string& bytes) {
    fs::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file) throw std::runtime_error("cannot create " + temporary.string());
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!file.flush()) throw std::runtime_error("cannot write " + temporary.string());
    }
    fs::rename(temporary, path);
}

std::vector<pakwriter::PakRecord> PackFolder(const fs::path& folder, bool compress) {
    if (!fs::is_directory(folder)) throw std::runtime_error(folder.string() + " is no folder");
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder));
    std::sort(files.begin(), files.end());

    std::vector<pakwriter::PakRecord> records;
    std::map<std::string, fs::path> seen;
    for (const fs::path& relative : files) {
        pakwriter::PakRecord record =
            pakwriter::PackMember(relative.generic_string(), ReadWhole(folder / relative), compress);
        // Only the first of two names that differ by case would ever be found.
        auto [earlier, added] = seen.emplace(record.name, relative);
        if (!added)
            throw std::runtime_error(relative.string() + " and " + earlier->second.string() +
                                     " have the same member name " + record.name);
        records.push_back(std::move(record));
    }
    return records;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() >= 3 && args[0] == "archive") {
            bool compress = true;
            for (std::size_t i = 3; i < args.size(); ++i) {
                if (args[i] != "--store") return Usage();
                compress = false;
            }
            std::vector<pakwriter::PakRecord> records = PackFolder(args[2], compress);
            WriteWhole(args[1], pakwriter::EncodeArchive(records));
            std::printf("mkpak: %zu members into %s\n", records.size(), args[1].c_str());
            return 0;
        }
        if (args.size() == 3 && args[0] == "single") {
            WriteWhole(args[2], pakwriter::EncodeSingle(ReadWhole(args[1])));
            return 0;
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "mkpak: %s\n", error.what());
        return 1;
    }
    return Usage();
}
