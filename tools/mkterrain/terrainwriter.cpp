/*
 * Turns a Zone in memory into a container on disk. ZoneFiles encodes the grid, the water level and
 * the tiles into byte strings, WriteContainer stores them and reads the result back, and
 * AddQuadTree reopens the container twice: once to load it into a terrain, once to append what
 * that terrain saves. Each stage needs the handles of the one before to be closed, which the bare
 * blocks in the functions take care of. Failures found here are thrown as WriteError; a terrain
 * that yields no tree is reported as false instead.
 */
#include "tools/mkterrain/terrainwriter.h"

#include <stb/stb_image_write.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <set>

#include "engine/Terrain/terrain.h"
#include "host/vfile.h"
#include "host/vfile_dos.h"
#include "host/vfile_vfs.h"
#include "tools/mkpictures/picturewriter.h"

namespace terrainwriter {

namespace {

// Low byte first, whatever the host's byte order. Bits above the sixteenth are dropped silently,
// so callers check the range beforehand, as EncodeMap does for the grid size.
void PutU16(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void PutF32(std::string& out, float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((bits >> (8 * i)) & 0xFF));
}

// Callback for stb_image_write. The encoder may hand over its output in several pieces, so each
// call appends to the string that EncodeJpeg passes as context.
void AppendJpegBytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

// A directory handle over a container root, as the client's handles hold one.
kvVFile* DirectoryHandle(std::unique_ptr<VDirectoryVfs> root) {
    if (!root) return nullptr;
    // The caller owns the returned handle; OpenContainerAt puts it into a Handle at once, so that
    // it is released through kvVFile_Close.
    auto* handle = new kvVFile;
    handle->directory = std::move(root);
    return handle;
}

struct HandleCloser {
    void operator()(kvVFile* handle) const { kvVFile_Close(handle); }
};
using Handle = std::unique_ptr<kvVFile, HandleCloser>;

Handle OpenContainerAt(const std::filesystem::path& target, const std::string& clientName, unsigned access) {
    // A null Handle stands for either failure, the disk file or the container in it; the callers
    // turn it into a WriteError with their own wording.
    std::unique_ptr<Kv::VFile> file = OpenDiskFileAt(clientName, access, target);
    if (!file) return nullptr;
    return Handle(DirectoryHandle(OpenVfsSystem(std::move(file), access)));
}

// Entropy-coded bits, most significant first, with a 0 stuffed after every 0xFF.
class TerrainWriterBits {
public:
    void Put(std::uint32_t code, int length) {
        for (int i = length - 1; i >= 0; --i) {
            // The newest bit enters at the bottom, so after eight shifts the first bit put in is
            // the top bit of the byte.
            current_ = static_cast<std::uint8_t>((current_ << 1) | ((code >> i) & 1));
            if (++filled_ == 8) Flush();
        }
    }
    std::string Finish() {
        while (filled_ != 0) Put(1, 1);  // padded with ones
        // Moves the buffer out, so this is the last call on the object. The padding runs through
        // Put as well, so a last byte that fills up to 0xFF still gets its stuffed 0.
        return std::move(bytes_);
    }

private:
    void Flush() {
        bytes_.push_back(static_cast<char>(current_));
        // In JPEG scan data a 0xFF followed by anything but 0 reads as a marker, which would end
        // the picture early.
        if (current_ == 0xFF) bytes_.push_back('\0');
        current_ = 0;
        filled_ = 0;
    }
    std::string bytes_;
    std::uint8_t current_ = 0;
    int filled_ = 0;
};

void PutU16BigEndian(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
    out.push_back(static_cast<char>(value & 0xFF));
}

struct TerrainDestroyer {
    void operator()(kvTerrain* terrain) const { kvTerrain_Destroy(terrain); }
};

}  // namespace

Zone FlatZone(int width, int height, float groundHeight) {
    // The file stores both sides as 16-bit numbers, hence the upper bound. Checking the sign here
    // also keeps the casts to size_t below from turning a negative side into a huge allocation.
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF)
        throw WriteError("a zone of " + std::to_string(width) + " x " + std::to_string(height) + " samples");
    Zone zone;
    zone.width = width;
    zone.height = height;
    zone.samples.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                        SampleForHeight(groundHeight));
    return zone;
}

std::uint16_t SampleForHeight(float height) {
    // The lower bound keeps the result at 1 or more, because sample 0 means a hole. Height 100
    // gives 400, height -5 gives 1 and height 5000 gives 16384.
    const float clamped = std::clamp(height, 0.25f, 4096.0f);
    return static_cast<std::uint16_t>(std::lround(clamped * 4.0f));
}

std::string EncodeMap(const Zone& zone) {
    if (zone.width <= 0 || zone.height <= 0 || zone.width > 0xFFFF || zone.height > 0xFFFF)
        throw WriteError("map.dat: a grid of " + std::to_string(zone.width) + " x " + std::to_string(zone.height) +
                         " samples does not fit the file");
    const std::size_t count = static_cast<std::size_t>(zone.width) * static_cast<std::size_t>(zone.height);
    // Zone's fields are open to change, so the vector may no longer match the sides. A mismatch
    // would shift every later row for a reader that trusts the header.
    if (zone.samples.size() != count)
        throw WriteError("map.dat: " + std::to_string(zone.samples.size()) + " samples for a grid of " +
                         std::to_string(count));
    std::string out;
    // Four bytes of header and two per sample: a 3 x 2 grid makes 16 bytes.
    out.reserve(4 + 2 * count);
    PutU16(out, static_cast<std::uint32_t>(zone.width));
    PutU16(out, static_cast<std::uint32_t>(zone.height));
    for (std::uint16_t sample : zone.samples) PutU16(out, sample);
    return out;
}

std::string EncodeInfo(float waterLevel) {
    std::string out;
    // Multiplying by 0.0625 divides by 16 exactly in binary floating point; the default level of
    // 200 is stored as 12.5.
    PutF32(out, waterLevel * 0.0625f);
    PutF32(out, waterLevel * 0.0625f);
    return out;
}

std::vector<std::uint8_t> TilePixels(const Tile& tile) {
    const int channels = tile.format == TileFormat::GreyJpeg ? 1 : 3;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(tile.width) * static_cast<std::size_t>(tile.height) *
                                     static_cast<std::size_t>(channels));
    // Steps by whole pixels. The buffer size is a multiple of channels, so i + 2 stays inside it
    // for three-channel tiles.
    for (std::size_t i = 0; i < pixels.size(); i += static_cast<std::size_t>(channels)) {
        pixels[i] = tile.red;
        if (channels == 3) {
            pixels[i + 1] = tile.green;
            pixels[i + 2] = tile.blue;
        }
    }
    return pixels;
}

std::string EncodeJpeg(int width, int height, int channels, const std::vector<std::uint8_t>& pixels, int quality) {
    // The encoder gets a bare pointer and trusts the sides, so a short buffer would be read past
    // its end. The sign tests come first, which makes the size_t casts in the product meaningful.
    if (width <= 0 || height <= 0 || (channels != 1 && channels != 3) ||
        pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                             static_cast<std::size_t>(channels))
        throw WriteError("a JPEG needs width x height x channels pixel bytes");
    std::string out;
    if (!stbi_write_jpg_to_func(AppendJpegBytes, &out, width, height, channels, pixels.data(), quality) ||
        out.empty())
        throw WriteError("the JPEG encoder failed");
    return out;
}

std::string EncodeGreyJpeg(int width, int height, std::uint8_t value) {
    if (width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF)
        throw WriteError("a JPEG of " + std::to_string(width) + " x " + std::to_string(height) + " pixels");
    // The encoder of stb_image_write always writes three components; a one-component
    // baseline file of one grey is small enough to write here. With every quantiser 1 a
    // flat block is its DC coefficient alone: 8 x (value - 128).
    static constexpr std::uint8_t kDcCounts[16] = {0, 1, 5, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0};
    std::string out;
    // The length of a JPEG segment counts its own two bytes but not the marker. The quantiser
    // segment is therefore 2 + 1 table byte + 64 values = 67.
    const auto marker = [&out](std::uint8_t code, std::uint32_t length) {
        out.push_back(static_cast<char>(0xFF));
        out.push_back(static_cast<char>(code));
        PutU16BigEndian(out, length);
    };
    out += "\xFF\xD8";
    marker(0xDB, 67);  // quantisers: all 1
    out.push_back('\0');
    out.append(64, '\1');
    marker(0xC0, 11);  // baseline frame, 8 bits, one component
    out.push_back(8);
    // A JPEG frame header holds the height before the width.
    PutU16BigEndian(out, static_cast<std::uint32_t>(height));
    PutU16BigEndian(out, static_cast<std::uint32_t>(width));
    // The explicit length is needed because the text contains a zero byte, at which a plain
    // literal would stop.
    out += std::string("\x01\x01\x11\x00", 4);
    marker(0xC4, 2 + 17 + 12);  // DC table 0: the usual luminance codes, categories 0 ... 11
    out.push_back('\0');
    for (std::uint8_t count : kDcCounts) out.push_back(static_cast<char>(count));
    for (int category = 0; category < 12; ++category) out.push_back(static_cast<char>(category));
    marker(0xC4, 2 + 17 + 1);  // AC table 0: only the end of block, code "0"
    out.push_back(0x10);
    // One code of length 1, none of the other fifteen lengths, then the single symbol 0, which is
    // the end of block.
    out.push_back(1);
    out.append(15, '\0');
    out.push_back('\0');
    marker(0xDA, 8);
    out += std::string("\x01\x01\x00\x00\x3F\x00", 6);

    // Canonical codes of the DC table.
    std::uint32_t codes[12] = {};
    int lengths[12] = {};
    std::uint32_t code = 0;
    // Codes count up within a length and are doubled when moving to the next. Category 0 gets 00,
    // categories 1 to 5 get 010 to 110, category 6 gets 1110, and so on to category 11 with nine
    // bits. The counts add up to 12, which is the size of both arrays.
    for (int length = 1, symbol = 0; length <= 16; ++length, code <<= 1)
        for (int i = 0; i < kDcCounts[length - 1]; ++i, ++symbol, ++code) {
            codes[symbol] = code;
            lengths[symbol] = length;
        }
    TerrainWriterBits bits;
    // Sides are rounded up to whole 8 x 8 blocks: 33 x 32 pixels take 5 x 4 = 20 blocks.
    const int blocks = ((width + 7) / 8) * ((height + 7) / 8);
    for (int block = 0; block < blocks; ++block) {
        // DC values are stored as the difference from the previous block. All blocks are alike, so
        // only the first one carries a value and each later one costs three bits: 00 for category
        // 0 and 0 for the end of block.
        const int difference = block == 0 ? 8 * (static_cast<int>(value) - 128) : 0;
        int category = 0;
        // The category is the number of bits in the magnitude. The extreme is value 0: the
        // difference is -1024, which needs 11 bits, the last category in the table.
        for (int magnitude = difference < 0 ? -difference : difference; magnitude != 0; magnitude >>= 1) ++category;
        bits.Put(codes[category], lengths[category]);
        if (category != 0) {
            // JPEG stores a negative difference offset by 2^category - 1, so its top bit is 0. For
            // value 127 the difference is -8, the category 4 and the bits 0111; for value 129 it
            // is +8 and the bits are 1000.
            const int extra = difference < 0 ? difference + (1 << category) - 1 : difference;
            bits.Put(static_cast<std::uint32_t>(extra), category);
        }
        bits.Put(0, 1);  // end of block
    }
    out += bits.Finish();
    out += "\xFF\xD9";
    return out;
}

std::string EncodeTile(const Tile& tile) {
    // The number becomes the file name and the tile's index, so it is checked before any pixels
    // are made.
    if (tile.number < 0 || tile.number >= kvTerrain_NumTiles)
        throw WriteError("tile " + std::to_string(tile.number) + " is outside 0 ... 255");
    if (tile.width <= 0 || tile.height <= 0 || tile.width > picturewriter::kMaxSide ||
        tile.height > picturewriter::kMaxSide)
        throw WriteError("tile " + std::to_string(tile.number) + " of " + std::to_string(tile.width) + " x " +
                         std::to_string(tile.height) + " pixels");
    // There is no default label: a format value outside the enum leaves the switch and reaches the
    // throw at the end.
    switch (tile.format) {
        case TileFormat::Jpeg: return EncodeJpeg(tile.width, tile.height, 3, TilePixels(tile), 100);
        case TileFormat::GreyJpeg: return EncodeGreyJpeg(tile.width, tile.height, tile.red);
        case TileFormat::Bmp: {
            picturewriter::Canvas canvas(tile.width, tile.height);
            canvas.Fill(0, 0, tile.width, tile.height, picturewriter::Rgb{tile.red, tile.green, tile.blue});
            return picturewriter::EncodeBmp(canvas, false);
        }
    }
    throw WriteError("unknown tile format");
}

std::string TileFileName(const Tile& tile) {
    char name[16];
    // Tile 7 becomes "0007.jpg" or "0007.bmp"; both JPEG kinds share one extension.
    std::snprintf(name, sizeof name, "%04d.%s", tile.number, tile.format == TileFormat::Bmp ? "bmp" : "jpg");
    return name;
}

std::vector<ZoneFile> ZoneFiles(const Zone& zone) {
    std::vector<ZoneFile> files;
    files.push_back({"map.dat", EncodeMap(zone)});
    files.push_back({"info.dat", EncodeInfo(zone.waterLevel)});
    // Sorted on a copy, so the caller's zone keeps its own tile order.
    std::vector<Tile> tiles = zone.tiles;
    std::stable_sort(tiles.begin(), tiles.end(), [](const Tile& a, const Tile& b) { return a.number < b.number; });
    std::set<int> numbers;
    for (const Tile& tile : tiles) {
        // Numbers are compared rather than file names, so a JPEG and a BMP with the same number
        // are refused too, although their names differ.
        if (!numbers.insert(tile.number).second)
            throw WriteError("tile " + std::to_string(tile.number) + " is given twice");
        files.push_back({TileFileName(tile), EncodeTile(tile)});
    }
    return files;
}

void WriteContainer(const std::filesystem::path& target, const std::vector<ZoneFile>& files,
                    const std::string& clientName) {
    {
        // This block ends the life of root before ReadContainer opens the same target again.
        std::unique_ptr<Kv::VFile> file = OpenDiskFileAt(clientName, VFileAccess::Write, target);
        if (!file) throw WriteError("cannot create '" + target.string() + "'");
        std::unique_ptr<VDirectoryVfs> root = OpenVfsSystem(std::move(file), VFileAccess::Write);
        if (!root) throw WriteError("cannot start a container in '" + target.string() + "'");
        for (const ZoneFile& entry : files) {
            std::unique_ptr<Kv::VFile> member = root->OpenFile(entry.name, VFileAccess::Write);
            if (!member) throw WriteError("cannot add '" + entry.name + "' to '" + target.string() + "'");
            member->write(entry.bytes.data(), static_cast<std::streamsize>(entry.bytes.size()));
            // Flushed before the test, so that an error in writing out buffered bytes shows in
            // good() and not only when the member is destroyed.
            member->flush();
            if (!member->good()) throw WriteError("cannot write '" + entry.name + "' into '" + target.string() + "'");
        }
    }  // the tree and the header are written as the root goes
    // The returned files are dropped; the call is made for its exceptions, thrown when the
    // container does not open or a member comes back with the wrong length.
    ReadContainer(target, clientName);
}

std::vector<ZoneFile> ReadContainer(const std::filesystem::path& target, const std::string& clientName) {
    std::unique_ptr<Kv::VFile> file = OpenDiskFileAt(clientName, VFileAccess::Read, target);
    std::unique_ptr<VDirectoryVfs> root = file ? OpenVfsSystem(std::move(file), VFileAccess::Read) : nullptr;
    if (!root) throw WriteError("container '" + target.string() + "' does not read back");
    std::unique_ptr<VFileListing> listing = root->List();
    std::vector<ZoneFile> files;
    // No listing counts as an empty container, not as an error.
    if (!listing) return files;
    for (const VFileProperties& entry : listing->entries) {
        if (entry.attributes & VFileAttribute::Directory) continue;
        std::unique_ptr<Kv::VFile> member = root->OpenFile(entry.name, VFileAccess::Read);
        if (!member) throw WriteError("'" + entry.name + "' of '" + target.string() + "' does not open");
        // Stream buffer iterators take the bytes raw; formatted reading would skip whitespace
        // bytes in binary data.
        std::string bytes((std::istreambuf_iterator<char>(*member)), std::istreambuf_iterator<char>());
        if (bytes.size() != entry.size)
            throw WriteError("'" + entry.name + "' of '" + target.string() + "' does not read back whole");
        files.push_back({entry.name, std::move(bytes)});
    }
    return files;
}

bool AddQuadTree(const std::filesystem::path& target, const std::string& clientName) {
    // The graphics flag: without it the terrain builds no patch meshes to save.
    std::unique_ptr<kvTerrain, TerrainDestroyer> terrain(kvTerrain_Create(nullptr, nullptr, 1));
    if (!terrain) throw WriteError("cannot make a terrain for '" + target.string() + "'");
    {
        Handle zone = OpenContainerAt(target, clientName, VFileAccess::Read);
        if (!zone) throw WriteError("container '" + target.string() + "' does not open");
        // Command 39 gets the handle before the load and null after it, so the null call has to
        // stay ahead of the end of the block, where the handle closes.
        kvTerrain_Command(terrain.get(), 39, 0, zone.get());
        kvTerrain_Command(terrain.get(), 1, 0, zone.get());
        kvTerrain_Command(terrain.get(), 3, 0, nullptr);
        kvTerrain_Command(terrain.get(), 39, 0, nullptr);
    }
    // The container then stays as WriteContainer left it, without a tree file.
    if (!terrain->QuadTree) return false;
    {
        // Kept as it is, with the tree file added behind the others.
        Handle zone = OpenContainerAt(target, clientName, VFileAccess::Read | VFileAccess::Write | VFileAccess::AtEnd);
        if (!zone) throw WriteError("container '" + target.string() + "' does not open for adding the tree");
        kvTerrain_Command(terrain.get(), 38, 0, zone.get());
    }
    // Looks at the container itself for the result, after the appending handle has closed. An
    // empty "qtree.dat" counts as not saved.
    for (const ZoneFile& file : ReadContainer(target, clientName))
        if (file.name == "qtree.dat") return !file.bytes.empty();
    return false;
}

bool WriteZone(const std::filesystem::path& target, const Zone& zone, const std::string& clientName) {
    // ZoneFiles runs to its end before WriteContainer starts, so a zone that cannot be encoded
    // throws while the target is still untouched.
    WriteContainer(target, ZoneFiles(zone), clientName);
    return AddQuadTree(target, clientName);
}

}  // namespace terrainwriter
