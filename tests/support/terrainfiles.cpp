/*
 * Builds small terrain zones in memory, writes them or loose files as archives, and opens or reads
 * those archives back. The writing and reading go through terrainwriter, while the handles are
 * built from a disk file with a directory laid over it. Calls that touch an archive pass the
 * target's bare file name beside its full path.
 */
#include "tests/support/terrainfiles.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "host/vfile_dos.h"
#include "host/vfile_vfs.h"

namespace terrainfiles {

namespace {

std::string ClientNameOf(const std::filesystem::path& target) { return target.filename().string(); }

// Each layer takes ownership of the one below: the handle holds the directory, which was given the
// disk file. A failed step returns null and the smart pointers release what was already opened.
Handle DirectoryOn(const std::filesystem::path& target, unsigned access) {
    std::unique_ptr<Kv::VFile> file = OpenDiskFileAt(ClientNameOf(target), access, target);
    if (!file) return nullptr;
    std::unique_ptr<VDirectoryVfs> root = OpenVfsSystem(std::move(file), access);
    if (!root) return nullptr;
    Handle handle(new kvVFile);
    handle->directory = std::move(root);
    return handle;
}

// Low byte first whatever the host's byte order: 0x1234 is appended as 34 12.
void PutU16(std::string& out, std::uint16_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

}  // namespace

Zone FlatZone(int width, int height, float groundHeight) {
    return terrainwriter::FlatZone(width, height, groundHeight);
}

std::uint16_t& SampleOf(Zone& zone, int column, int row) {
    // Negative values must be refused before the casts below, which would turn them into huge
    // indexes.
    if (column < 0 || row < 0 || column >= zone.width || row >= zone.height)
        throw std::out_of_range("sample outside the zone");
    // Samples lie row by row: in a zone 5 wide, column 2 of row 1 is sample 7. The reference
    // points into the zone itself.
    return zone.samples[static_cast<std::size_t>(row) * static_cast<std::size_t>(zone.width) +
                        static_cast<std::size_t>(column)];
}

void AddTiles(Zone& zone, const std::vector<int>& numbers, TileFormat format, int side, std::uint8_t red,
              std::uint8_t green, std::uint8_t blue) {
    for (int number : numbers) zone.tiles.push_back(Tile{number, format, side, side, red, green, blue});
}

void WriteZoneArchive(const std::filesystem::path& target, const Zone& zone) {
    terrainwriter::WriteContainer(target, terrainwriter::ZoneFiles(zone), ClientNameOf(target));
}

bool WriteZoneArchiveWithTree(const std::filesystem::path& target, const Zone& zone) {
    return terrainwriter::WriteZone(target, zone, ClientNameOf(target));
}

void WriteArchive(const std::filesystem::path& target, const std::vector<ZoneFile>& files) {
    terrainwriter::WriteContainer(target, files, ClientNameOf(target));
}

std::map<std::string, std::string> ReadArchive(const std::filesystem::path& target) {
    std::map<std::string, std::string> files;
    try {
        // When a name occurs twice, the later file replaces the earlier one.
        for (ZoneFile& file : terrainwriter::ReadContainer(target, ClientNameOf(target)))
            files[file.name] = std::move(file.bytes);
    } catch (const terrainwriter::WriteError&) {
        // Only WriteError becomes an empty map; other exceptions reach the test.
        files.clear();
    }
    return files;
}

Handle OpenArchive(const std::filesystem::path& target) { return DirectoryOn(target, VFileAccess::Read); }

Handle CreateArchive(const std::filesystem::path& target) { return DirectoryOn(target, VFileAccess::Write); }

std::string InfoBytes(float value, std::size_t length) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    std::string out;
    // The float's bits go out low byte first, so 1.0f (0x3F800000) gives 00 00 80 3F, twice.
    for (int copy = 0; copy < 2; ++copy)
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
    // Only shortens: length 6 keeps the first copy and two bytes of the second, and a length above
    // 8 still gives 8.
    out.resize(std::min(length, out.size()));
    return out;
}

// The header is not compared with the number of samples, so a test can make a map that is too
// short or too long.
std::string MapBytes(std::uint16_t width, std::uint16_t height, const std::vector<std::uint16_t>& samples) {
    std::string out;
    PutU16(out, width);
    PutU16(out, height);
    for (std::uint16_t sample : samples) PutU16(out, sample);
    return out;
}

}  // namespace terrainfiles
