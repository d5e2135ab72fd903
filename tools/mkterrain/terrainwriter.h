// The files of a terrain zone as the client reads them from its terrain archive: "map.dat"
// (grid size and height samples), "info.dat" (water level), tile pictures "%04d.jpg" (JPEG
// through stb_image_write) or "%04d.bmp" (24-bit BMP), and "qtree.dat", which the client's
// own terrain code builds from the heights and saves. The archive is the client's
// container, written through the client's container code. mkterrain, mkinstall and the
// tests' zone fixtures use it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace terrainwriter {

class WriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class TileFormat { Jpeg, GreyJpeg, Bmp };

// One tile picture, a single colour; the client stretches it over its patch.
struct Tile {
    int number = 0;  // 0 ... 255
    TileFormat format = TileFormat::Jpeg;
    int width = 32, height = 32;
    std::uint8_t red = 0, green = 0, blue = 0;  // a grey tile uses red
};

struct Zone {
    int width = 0, height = 0;            // samples per row, rows
    std::vector<std::uint16_t> samples;   // row-major; height x 4, 0 = hole
    float waterLevel = 200.0f;            // world y
    std::vector<Tile> tiles;
};

// One named file of the archive and its bytes.
struct ZoneFile {
    std::string name;
    std::string bytes;
};

// A zone of width x height samples all at one height (world units).
Zone FlatZone(int width, int height, float groundHeight);
// The sample for a height in world units: quarter steps, 1 ... 16384 (never a hole).
std::uint16_t SampleForHeight(float height);

// u16 width, u16 height, then the rows; fails for sizes that do not fit the file.
std::string EncodeMap(const Zone& zone);
// The water level / 16 as f32, twice, as the client writes it.
std::string EncodeInfo(float waterLevel);
// The tile's pixels as the client decodes them (rows top-down, 3 or 1 bytes a pixel).
std::vector<std::uint8_t> TilePixels(const Tile& tile);
std::string EncodeJpeg(int width, int height, int channels, const std::vector<std::uint8_t>& pixels, int quality);
// A one-component JPEG of one grey.
std::string EncodeGreyJpeg(int width, int height, std::uint8_t value);
std::string EncodeTile(const Tile& tile);
// "%04d.jpg" or "%04d.bmp".
std::string TileFileName(const Tile& tile);

// "map.dat", "info.dat" and the tiles in tile order.
std::vector<ZoneFile> ZoneFiles(const Zone& zone);

// Writes a container holding the files at its top (replacing target). clientName is the
// name the client's file layer reports for it.
void WriteContainer(const std::filesystem::path& target, const std::vector<ZoneFile>& files,
                    const std::string& clientName);
// The files at the top of a container, in its order; fails when it does not read.
std::vector<ZoneFile> ReadContainer(const std::filesystem::path& target, const std::string& clientName);

// Loads the zone in the container with the client's terrain (commands 1 and 3, the tree
// built from the heights) and adds the "qtree.dat" the client saves (command 38). False
// when the terrain saved no tree.
bool AddQuadTree(const std::filesystem::path& target, const std::string& clientName);

// The whole zone archive: its files, then the quadtree. True when "qtree.dat" was added.
bool WriteZone(const std::filesystem::path& target, const Zone& zone, const std::string& clientName);

}  // namespace terrainwriter
