/*
 * Finds a name for reading by trying a loose file, then a single packed file, then an archive
 * member, and returns the first that opens. The packed routes check signatures, work out which
 * bytes of the disk file belong to the name, and wrap that range in a reader. Archive indexes are
 * parsed once into a cache keyed by host path and guarded by one mutex. Opening a member looks it
 * up in such an index and clones the index's file, so each reader has a position of its own.
 */
#include "host/vfile_pak.h"

#include <array>
#include <cstddef>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "base/paths.h"
#include "base/textconv.h"
#include "host/diskpath.h"
#include "host/logrecord.h"

namespace fs = std::filesystem;

namespace {

std::optional<std::uint32_t> ReadU32(std::span<const std::byte> bytes, std::size_t at) {
    // The order matters: once at is known to lie within the bytes, the subtraction cannot wrap. An
    // empty result compares unequal to a signature, so too short a header is turned down by the
    // same test as a wrong one.
    if (at > bytes.size() || bytes.size() - at < 4) return std::nullopt;
    return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[at + 2]) << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Reads exactly bytes.size() bytes from the file's current position; false when fewer arrive.
bool ReadExactly(Kv::VFile& file, std::span<std::byte> bytes) {
    // A short read leaves the end and failure bits set on the stream, and later reads fail until
    // they are cleared.
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file.gcount() == static_cast<std::streamsize>(bytes.size());
}

// Bytes above 7F stay as they are and the locale plays no part, so the result is the same on every
// host.
std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

void SplitLast(const std::string& name, std::string& folder, std::string& file) {
    const std::size_t cut = name.rfind('\\');
    folder = cut == std::string::npos ? std::string() : name.substr(0, cut);
    file = cut == std::string::npos ? name : name.substr(cut + 1);
}

// Archives by resolved path. Entries are never removed, so what is handed out stays valid.
std::mutex& CacheLock() {
    static std::mutex lock;
    return lock;
}

// Callers hold CacheLock for as long as they use the map. The indexes live on the heap, so adding
// one leaves pointers to the others valid.
std::map<std::string, std::unique_ptr<PakIndex>>& Cache() {
    static std::map<std::string, std::unique_ptr<PakIndex>> cache;
    return cache;
}

// Records up to the first that cannot be read in full; the first record of a name wins.
void ReadRecords(Kv::VFile& file, std::uint32_t count, std::uint64_t fileSize,
                 std::map<std::string, PakEntry>& entries) {
    // Counts the bytes read so far, which start after the header, so that a name's length can be
    // held against what is left of the file.
    std::uint64_t at = PakFormat::kArchiveHeaderSize;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::array<std::byte, PakFormat::kRecordFixedSize> fixed;
        // A cut-off list is not an error: the records read before this one stay usable.
        if (!ReadExactly(file, fixed)) return;
        at += fixed.size();
        PakEntry entry;
        entry.offset = *ReadU32(fixed, 4);
        entry.storedSize = *ReadU32(fixed, 8);
        entry.size = *ReadU32(fixed, 12);
        // The length is signed, so FFFFFFFF is -1. Zero or less means that no name bytes follow,
        // and the record goes in under the empty name.
        const auto nameLength = static_cast<std::int32_t>(*ReadU32(fixed, 16));
        std::string name;
        // The first record's name starts at 8 + 20 = 28, so in a file of 100 bytes a length above
        // 72 ends the reading. The min keeps the subtraction from wrapping when at has passed
        // fileSize.
        if (nameLength > 0) {
            // A length beyond the file is damage, not a reason to allocate it.
            if (static_cast<std::uint64_t>(nameLength) > fileSize - std::min(at, fileSize)) return;
            std::string raw(static_cast<std::size_t>(nameLength), '\0');
            if (!ReadExactly(file, std::as_writable_bytes(std::span(raw)))) return;
            // The stored length counts, not that of the cleaned name: "f.dat" with a closing null
            // moves at by 6.
            at += raw.size();
            for (char c : raw)
                if (c != '\0') name += c;
        }
        entries.emplace(std::move(name), entry);
    }
}

using Route = std::unique_ptr<Kv::VFile> (*)(std::string_view name, const std::string& normalised);

// Passes the name on unnormalised, because OpenDiskFile makes its containment test on the name as
// given and normalises it itself.
std::unique_ptr<Kv::VFile> LooseFile(std::string_view name, const std::string&) {
    return OpenDiskFile(name, VFileAccess::Read);
}

std::unique_ptr<Kv::VFile> SinglePackedFile(std::string_view, const std::string& normalised) {
    return OpenPakSingleFile(normalised);
}

std::unique_ptr<Kv::VFile> ArchiveMember(std::string_view, const std::string& normalised) {
    return OpenPakMember(normalised);
}

// Many callers look for optional files (a fallback, a per-world extra) and go on
// without them, so a miss is information, quiet unless the module asks for it.
const std::int32_t* VfsLogLevel() {
    static const std::int32_t* const level = RegisterLogLevel("loglevel.vfs");
    return level;
}

// Tried in order; the first that opens wins.
constexpr Route kRoutes[] = {LooseFile, SinglePackedFile, ArchiveMember};

}  // namespace

std::unique_ptr<Kv::VFile> OpenFileOrPak(std::string_view name) {
    const std::string normalised = NormalizePath(name, false);
    // A name the disk layer refuses (and has logged) is not looked for in packed data either.
    const bool contained = IsContainedPath(name);
    for (Route route : kRoutes) {
        if (std::unique_ptr<Kv::VFile> file = route(name, normalised)) return file;
        if (!contained) break;
    }
    // A refused name ends up here too, after the first route alone.
    LogRecord(0, VfsLogLevel()) << "did not find file " << name;
    return nullptr;
}

std::unique_ptr<Kv::VFile> OpenPakSingleFile(const std::string& name) {
    std::string folder, file;
    SplitLast(name, folder, file);
    // The prefix goes on the last component: "maps\f.dat" is looked for as "maps\pak_f.dat", and
    // "f.dat" as "pak_f.dat".
    const std::string diskName = folder.empty() ? "pak_" + file : folder + "\\pak_" + file;
    std::unique_ptr<Kv::VFileDos> disk = OpenDiskFile(diskName, VFileAccess::Read);
    if (!disk) return nullptr;

    std::array<std::byte, PakFormat::kSingleHeaderSize> header;
    if (!ReadExactly(*disk, header)) return nullptr;
    // A file that merely has such a name fails this test quietly, and OpenFileOrPak goes on to the
    // archives.
    if (ReadU32(header, 0) != PakFormat::kSingleSignature1 || ReadU32(header, 4) != PakFormat::kSingleSignature2 ||
        ReadU32(header, 8) != PakFormat::kSingleSignature3)
        return nullptr;

    const VFileProperties& diskProperties = disk->GetProperties();
    VFileProperties properties;
    // The size shown to readers is the inflated one from the header, while the compressed bytes
    // run to the end of the disk file. In a file of 1000 bytes they are the 984 from 16 on.
    properties.size = *ReadU32(header, 12);
    properties.time = diskProperties.time;
    properties.folder = folder;
    properties.name = file;
    properties.attributes = VFileAttribute::ReadOnly;
    const std::uint64_t end = diskProperties.size;
    // This has to come before the move below, which leaves disk empty.
    std::string origin = "\"" + disk->GetResolvedPath().string() + "\"";
    return std::make_unique<VFilePak>(std::move(disk), PakFormat::kSingleHeaderSize, end, properties,
                                      std::move(origin));
}

std::unique_ptr<Kv::VFile> OpenPakMember(const std::string& name) {
    const std::string lower = LowerAscii(name);
    // The first separator decides, not the last, so what follows it may itself contain folders.
    const std::size_t cut = lower.find('\\');
    if (cut == std::string::npos) return nullptr;
    const std::string archiveName = lower.substr(0, cut) + ".pak";
    const std::string memberName = lower.substr(cut + 1);

    const PakIndex* index = nullptr;
    std::optional<fs::path> resolved;
    const std::string hostName = Latin1ToUtf8(archiveName);
    for (const fs::path& folder : GetSearchFolders()) {
        resolved = ResolveDiskPath(folder, hostName);
        // The first archive that loads settles the search. When the member is not in it, archives
        // of the same name in later folders are not tried.
        if (resolved && (index = LoadPakIndex(archiveName, *resolved))) break;
    }
    if (index == nullptr) {
        // The variable resolved is reused so that it ends up naming the place the index came from,
        // which the error text below needs.
        resolved = ResolveDiskPath(GetBaseFolder(), hostName);
        if (!resolved || !(index = LoadPakIndex(archiveName, *resolved))) return nullptr;
    }

    auto found = index->entries.find(memberName);
    if (found == index->entries.end()) return nullptr;
    const PakEntry& entry = found->second;

    // Each member reads through its own copy of the archive file, so members need no lock.
    std::unique_ptr<Kv::VFile> source = index->file->Clone();
    // The archive file is opened anew here, which can fail even though its index is cached.
    if (!source) return nullptr;
    VFileProperties properties;
    properties.size = entry.size;
    // Records hold no time of their own, so a member shows that of its archive.
    properties.time = source->GetProperties().time;
    SplitLast(lower, properties.folder, properties.name);
    properties.attributes = VFileAttribute::ReadOnly;
    std::string origin = "member \"" + memberName + "\" of \"" + resolved->string() + "\"";
    // With 500 stored and 500 in size the bytes are read as they are; with 300 stored for a size
    // of 500, the 300 bytes from the offset on are inflated.
    if (entry.storedSize == entry.size)
        return std::make_unique<VFilePakUncompressed>(std::move(source), entry.offset, properties, std::move(origin));
    // The end is added up in 64 bits, since offset and stored size may together pass the 32-bit
    // limit.
    return std::make_unique<VFilePak>(std::move(source), entry.offset,
                                      std::uint64_t{entry.offset} + entry.storedSize, properties, std::move(origin));
}

const PakIndex* LoadPakIndex(std::string_view archiveName, const fs::path& resolvedPath) {
    // Held for the whole run, so two threads asking at once read the index once.
    std::lock_guard<std::mutex> guard(CacheLock());
    // The key is the host path, not the archive's name, so archives of one name in two folders
    // have separate indexes.
    const std::string key = resolvedPath.string();
    auto& cache = Cache();
    if (auto found = cache.find(key); found != cache.end()) return found->second.get();

    auto index = std::make_unique<PakIndex>();
    index->file = OpenDiskFileAt(archiveName, VFileAccess::Read, resolvedPath);
    if (!index->file) return nullptr;
    std::array<std::byte, PakFormat::kArchiveHeaderSize> header;
    // Failures return before anything is cached, so the next request tries the file again.
    if (!ReadExactly(*index->file, header) || ReadU32(header, 0) != PakFormat::kArchiveSignature) return nullptr;
    ReadRecords(*index->file, *ReadU32(header, 4), index->file->GetProperties().size, index->entries);
    // A record list that broke off has left the stream's failure bits set; the file is kept
    // without them.
    index->file->clear();

    // Taken before the move empties index. The object itself stays put on the heap, so the pointer
    // still holds after the lock is released.
    const PakIndex* kept = index.get();
    cache.emplace(key, std::move(index));
    return kept;
}

// Pointers from LoadPakIndex dangle after this. OpenPakMember goes on using its index once the
// lock is released, so it must not be running on another thread.
void ForgetPakIndexes() {
    std::lock_guard<std::mutex> guard(CacheLock());
    Cache().clear();
}
