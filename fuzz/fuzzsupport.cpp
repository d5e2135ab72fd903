/*
 * Gives a fuzz process its scratch installation on disk and growable files in memory, and ends the
 * process when a check fails. Whatever touches the disk goes through Folder(), whose first call
 * builds the folder, so WriteFile and RemoveFree need no setup before them. Violated ends in
 * abort, which runs no static destructors, so after a broken promise the scratch folder stays on
 * disk.
 */
#include "fuzz/fuzzsupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <system_error>
#include <tuple>

#include "base/paths.h"
#include "definitions/masterlist.h"
#include "host/kvstream.h"
#include "host/vfile.h"

namespace fuzz {
namespace {

struct ScratchFolder {
    ScratchFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kelvara-fuzz-XXXXXX").string();
        // mkdtemp replaces the X's inside pattern itself, so the string has to be writable and
        // holds the real folder name afterwards.
        if (mkdtemp(pattern.data()) == nullptr) Violated("no scratch folder");
        path = pattern;
        std::filesystem::create_directory(path / "logs");
        std::filesystem::create_directory(path / "ini");
        std::filesystem::current_path(path);
        if (!SetSearchFolders({}) || !SetBaseFolder(path.string())) Violated("scratch folder not usable");
    }
    ~ScratchFolder() {
        // The working folder is left before it is removed, and the error_code overloads keep a
        // failed cleanup from throwing out of a destructor.
        std::error_code ignored;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ignored);
        std::filesystem::remove_all(path, ignored);
    }
    std::filesystem::path path;
};

// A growable file in memory that takes writes.
struct VectorFile : Kv::VFile {
    // Set in the body because buffer, a member, is constructed only after the stream base.
    VectorFile() { rdbuf(&buffer); }
    std::unique_ptr<Kv::VFile> Clone() const override { return nullptr; }
    VFileProperties& GetProperties() override { return properties; }
    std::string GetPath() const override { return ""; }
    Kv::VectorStreamBuf buffer;
    VFileProperties properties;
};

}  // namespace

const std::filesystem::path& Folder() {
    static ScratchFolder folder;
    return folder.path;
}

void WriteFile(const std::filesystem::path& relative, std::string_view bytes) {
    const std::filesystem::path path = Folder() / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // One check covers the whole write: a failed open or write leaves the stream failed, and flush
    // brings out errors of bytes still buffered.
    if (!file.flush()) Violated("cannot write a scratch file");
}

void RemoveFile(const std::filesystem::path& relative) {
    std::error_code ignored;
    std::filesystem::remove(Folder() / relative, ignored);
}

std::vector<std::string_view> Split(std::string_view input, std::string_view separator, std::size_t parts) {
    std::vector<std::string_view> out;
    // With separator "|" and parts 3, "a|b|c|d" gives "a", "b" and "c|d". There is always at least
    // one piece, even for empty input or parts 0. The pieces are views, so the input's bytes must
    // outlive them.
    while (out.size() + 1 < parts) {
        const std::size_t at = input.find(separator);
        if (at == std::string_view::npos) break;
        out.push_back(input.substr(0, at));
        input.remove_prefix(at + separator.size());
    }
    out.push_back(input);
    return out;
}

bool ReadAll(Kv::VFile& file, std::string& out, const char* what) {
    out.clear();
    char buffer[1000];
    // A short last read sets the fail state but still delivers bytes, hence the gcount test: 2500
    // bytes come as 1000, 1000 and 500, and a fourth read of 0 ends the loop.
    while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
        out.append(buffer, static_cast<std::size_t>(file.gcount()));
        if (out.size() > (64u << 20)) Violated((std::string(what) + " read on past 64 MiB").c_str());
    }
    return !file.bad();
}

bool WriteToMemory(const std::function<bool(kvVFile*)>& write, std::string& bytes) {
    auto* out = new VectorFile;
    kvVFile* file = kvVFile_FromStream(out);
    const bool answer = write(file);
    // Copied while the file is still open; out is not touched after the close.
    bytes.assign(out->buffer.begin(), out->buffer.end());
    kvVFile_Close(file);
    return answer;
}

void Violated(const char* what) {
    std::fprintf(stderr, "fuzz: broken promise: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

void WriteEmptyDefinitionTables() {
    // Runs over the master list at compile-time length, skipping NeverRead tables. WriteFile
    // truncates, so a table filled before this call would be emptied.
    std::apply(
        [](const auto&... slot) {
            ((slot.kind == Def::TableKind::NeverRead
                  ? void()
                  : WriteFile("definitions/" + std::string(slot.file), "EntryId,Enabled\n")),
             ...);
        },
        Def::kMasterList);
}

}  // namespace fuzz
