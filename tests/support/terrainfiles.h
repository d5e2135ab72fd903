// Terrain zone fixtures for tests: small zones described for mkterrain's writer, archives
// of them (or of any files, broken ones too) and directory handles that open an archive as
// the world manager opens a zone's ".tfl".
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/vfile.h"
#include "tools/mkterrain/terrainwriter.h"

namespace terrainfiles {

using terrainwriter::Tile;
using terrainwriter::TileFormat;
using terrainwriter::Zone;
using terrainwriter::ZoneFile;

struct HandleCloser {
    void operator()(kvVFile* handle) const { kvVFile_Close(handle); }
};
using Handle = std::unique_ptr<kvVFile, HandleCloser>;

// Every sample at one height (world units); no tiles, water at 200.
Zone FlatZone(int width, int height, float groundHeight);
// Sample (column, row) of the zone, for setting shapes by hand.
std::uint16_t& SampleOf(Zone& zone, int column, int row);
// One tile of each given number, all of one colour and format.
void AddTiles(Zone& zone, const std::vector<int>& numbers, TileFormat format, int side, std::uint8_t red,
              std::uint8_t green, std::uint8_t blue);

// "map.dat", "info.dat" and the tiles; no "qtree.dat".
void WriteZoneArchive(const std::filesystem::path& target, const Zone& zone);
// The same and the "qtree.dat" the client's terrain builds and saves; false without a tree.
bool WriteZoneArchiveWithTree(const std::filesystem::path& target, const Zone& zone);
// An archive of exactly these files, as given.
void WriteArchive(const std::filesystem::path& target, const std::vector<ZoneFile>& files);
// Name -> bytes of every file at the top of the archive; empty when it does not read.
std::map<std::string, std::string> ReadArchive(const std::filesystem::path& target);

// The archive at a host path opened as a directory: for reading, or (for the saving
// commands) written afresh. Null when it does not open.
Handle OpenArchive(const std::filesystem::path& target);
Handle CreateArchive(const std::filesystem::path& target);

// The raw "info.dat" value (the water level / 16), twice, or only its first bytes.
std::string InfoBytes(float value, std::size_t length = 8);
// "map.dat" as given: a header and any number of samples.
std::string MapBytes(std::uint16_t width, std::uint16_t height, const std::vector<std::uint16_t>& samples);

}  // namespace terrainfiles
