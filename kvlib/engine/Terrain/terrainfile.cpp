// The zone files inside a terrain directory: "map.dat" (the grid), "info.dat" (the water
// level), "qtree.dat" (patches, nodes and level meshes) and the tile images "%04d.jpg" or
// "%04d.bmp". Every file is read whole and taken apart with bounds-checked reads, so a
// short or broken file changes nothing.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <string>
#include <vector>

#include <stb/stb_image.h>
#include <stb/stb_image_write.h>

#include "engine/Bitmap/bitmap.h"
#include "engine/Bitmap/bitmap_file.h"
#include "engine/Terrain/terrain.h"
#include "engine/Terrain/terrain_local.h"
#include "host/logrecord.h"
#include "host/vfile.h"
#include "host/vfile_image.h"

namespace {

constexpr const char* kTerrainFileMap = "map.dat";
constexpr const char* kTerrainFileInfo = "info.dat";
constexpr const char* kTerrainFileTree = "qtree.dat";
// Two lists, vertex ids and indices, for each of four levels. The number is written and compared
// as a check value; the loops run over kvTerrain_NumLevels, so the two must stay in step.
constexpr std::int32_t kTerrainFileListsPerPatch = 8;
// The top of the encoder's 1 to 100 scale.
constexpr std::int32_t kTerrainFileJpegQuality = 100;
// The step in which a read buffer grows. A file's length is never asked for, so the buffer exceeds
// the bytes really present by at most one step.
constexpr std::size_t kTerrainFileChunk = 1 << 16;
// Larger than any texture the driver takes; the decoder would allocate it before reading.
constexpr int kTerrainFileMaxTileSide = 4096;

// Little-endian fields in order; a read past the end leaves the value 0 and the reader failed.
class TerrainFileReader {
public:
    explicit TerrainFileReader(std::span<const std::byte> bytes) : bytes_(bytes) {}

    // Reads size bytes, at most 4, lowest byte first: 34 12 gives 0x1234. Failure is sticky and
    // does not move the position, so callers may read many fields in a row and ask Ok() once at
    // the end. Since pos_ never passes the end, the subtraction cannot wrap.
    std::uint32_t Uint(std::size_t size) {
        if (!ok_ || bytes_.size() - pos_ < size) {
            ok_ = false;
            return 0;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < size; ++i) value |= std::to_integer<std::uint32_t>(bytes_[pos_ + i]) << (8 * i);
        pos_ += size;
        return value;
    }
    std::uint8_t U8() { return static_cast<std::uint8_t>(Uint(1)); }
    std::uint16_t U16() { return static_cast<std::uint16_t>(Uint(2)); }
    // Going through U16 and then the signed type restores negative values: FF FF becomes -1.
    std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
    std::int32_t I32() { return static_cast<std::int32_t>(Uint(4)); }
    // The bit pattern is copied, not converted, so any float comes back exactly as F32 of the
    // writer stored it, NaN included. A failed read has zero bits and therefore gives 0.0.
    float F32() {
        const std::uint32_t bits = Uint(4);
        float value = 0.0f;
        std::memcpy(&value, &bits, 4);
        return value;
    }
    void Skip(std::size_t count) {
        if (!ok_ || bytes_.size() - pos_ < count) ok_ = false;
        else pos_ += count;
    }
    // Reports 0 after a failure, so a size check made on a failed reader refuses any count above
    // zero.
    std::size_t Left() const { return ok_ ? bytes_.size() - pos_ : 0; }
    bool Ok() const { return ok_; }

private:
    // Borrowed, not copied: the buffer must stay alive and unchanged for as long as the reader is
    // used.
    std::span<const std::byte> bytes_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// The mirror of TerrainFileReader: it gathers a whole file in memory, so that TerrainFileWrite
// opens the target only once all the bytes exist. The order of calls here is the file layout and
// has to match the reading functions field by field.
class TerrainFileWriter {
public:
    // Emits the low size bytes, lowest first, and drops the rest: 0x1234 with size 2 becomes 34
    // 12.
    void Uint(std::uint32_t value, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) bytes_.push_back(static_cast<std::byte>(value >> (8 * i)));
    }
    void U8(std::uint8_t value) { Uint(value, 1); }
    void U16(std::uint16_t value) { Uint(value, 2); }
    void I16(std::int16_t value) { Uint(static_cast<std::uint16_t>(value), 2); }
    void I32(std::int32_t value) { Uint(static_cast<std::uint32_t>(value), 4); }
    void F32(float value) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        Uint(bits, 4);
    }
    void Zeros(std::size_t count) { bytes_.insert(bytes_.end(), count, std::byte{0}); }
    const std::vector<std::byte>& Bytes() const { return bytes_; }

private:
    std::vector<std::byte> bytes_;
};

// Up to Limit bytes of an open file from where it stands (fewer at its end); false when
// memory runs out.
bool TerrainFileReadSome(kvVFile* file, const char* name, std::size_t limit, std::vector<std::byte>* out) {
    try {
        out->clear();
        std::size_t used = 0;
        while (used < limit) {
            const std::size_t want = std::min(kTerrainFileChunk, limit - used);
            // The buffer is enlarged before each read and cut back to used at the end. A file of
            // exactly 65536 bytes takes a second round that gets 0 bytes and stops the loop.
            out->resize(used + want);
            file->file->read(reinterpret_cast<char*>(out->data() + used), static_cast<std::streamsize>(want));
            const std::streamsize got = file->file->gcount();
            used += static_cast<std::size_t>(got > 0 ? got : 0);
            if (got < static_cast<std::streamsize>(want)) break;
        }
        out->resize(used);
    } catch (const std::bad_alloc&) {
        LogRecord(2, kvTerrain_Log()) << "terrain: no memory for " << name;
        return false;
    }
    return true;
}

// The whole file; false when it cannot be opened, or memory runs out while reading it.
bool TerrainFileRead(kvVFile* directory, const char* name, std::vector<std::byte>* out) {
    kvVFile* file = directory ? kvVFile_Open(directory, name, VFileOpen::ReadOnly) : nullptr;
    if (!file || !file->file) {
        kvVFile_Close(file);
        return false;
    }
    // The limit is the largest size_t, so the loop ends at the first read that comes back short.
    const bool read = TerrainFileReadSome(file, name, std::numeric_limits<std::size_t>::max(), out);
    kvVFile_Close(file);
    return read;
}

// Creates or replaces the file with the bytes; a failure is logged.
void TerrainFileWrite(kvVFile* directory, const char* name, const std::vector<std::byte>& bytes) {
    kvVFile* file = directory ? kvVFile_Open(directory, name, VFileOpen::Create) : nullptr;
    if (!file || !file->file) {
        LogRecord(2, kvTerrain_Log()) << "terrain: " << name << " cannot be opened for writing";
        kvVFile_Close(file);
        return;
    }
    file->file->write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Buffered bytes are pushed out first, so that an error in writing them shows in the stream
    // state tested next.
    file->file->flush();
    if (!file->file->good()) LogRecord(2, kvTerrain_Log()) << "terrain: writing " << name << " failed";
    kvVFile_Close(file);
}

// The JPEG encoder's output callback, called repeatedly with pieces of the picture; context is the
// open kvVFile. It cannot report an error, so a failed write stays in the stream state, which
// kvTerrain_SaveTiles checks after encoding.
void TerrainFileAppendToFile(void* context, void* data, int size) {
    if (size > 0) static_cast<kvVFile*>(context)->file->write(static_cast<const char*>(data), size);
}

// Pads to four digits: tile 7 with "jpg" gives "0007.jpg". Loading and saving both take their
// names from here, which keeps them in agreement.
std::string TerrainFileTileName(std::int32_t tile, const char* extension) {
    char name[32];
    std::snprintf(name, sizeof name, "%04d.%s", static_cast<int>(tile), extension);
    return name;
}

// A JPEG tile decoded to three channels; null when the file does not decode.
const char* TerrainFileWhy() {
    const char* why = stbi_failure_reason();
    return why ? why : "no reason given";
}

// Rewinds the file and sets the decoder's callbacks on it.
bool TerrainFileImageStart(kvVFile* file, VFileImageSource* source, stbi_io_callbacks* callbacks) {
    file->file->clear();
    file->file->seekg(0, std::ios_base::beg);
    return kvVFile_ImageCallbacks(file, source, callbacks);
}

// Works in two passes over the same file, header first and pixels second, then copies the pixels
// into a new RGB24 bitmap. The caller owns the result and destroys it; the file stays open for the
// caller to close.
kvBitmap* TerrainFileDecodeJpeg(kvVFile* file, const std::string& name) {
    VFileImageSource source;
    stbi_io_callbacks callbacks{};
    int width = 0, height = 0, channels = 0;
    // The header's size is looked at first: a few bytes can claim an image of gigabytes.
    if (!TerrainFileImageStart(file, &source, &callbacks) ||
        !stbi_info_from_callbacks(&callbacks, &source, &width, &height, &channels)) {
        LogRecord(2, kvTerrain_Log()) << "terrain: tile " << name << " is no picture: " << TerrainFileWhy();
        return nullptr;
    }
    // A picture stored top-down reports its height below zero here.
    if (std::llabs(width) > kTerrainFileMaxTileSide || std::llabs(height) > kTerrainFileMaxTileSide) {
        LogRecord(2, kvTerrain_Log()) << "terrain: tile " << name << " claims " << width << "x" << height
                                      << " pixels, more than a tile may have";
        return nullptr;
    }
    // The header pass has consumed part of the stream, so the picture is read again from its first
    // byte.
    if (!TerrainFileImageStart(file, &source, &callbacks)) return nullptr;
    // The last argument forces three channels whatever the file holds; channels only receives the
    // file's own count. Width and height are set again here, and these are the values the copy
    // below uses.
    stbi_uc* pixels = stbi_load_from_callbacks(&callbacks, &source, &width, &height, &channels, 3);
    if (!pixels) {
        LogRecord(2, kvTerrain_Log()) << "terrain: tile " << name << " does not decode: " << TerrainFileWhy();
        return nullptr;
    }
    kvBitmap* bitmap = kvBitmap_Create(width, height, 1, kvPixelFormat_RGB24);
    kvBitmap* lock = nullptr;
    if (bitmap && kvBitmap_LockForWriteFormat(bitmap, &lock, 0, 0, kvPixelFormat_RGB24) && lock) {
        auto* bits = static_cast<std::uint8_t*>(kvBitmap_GetBits(lock));
        const std::size_t row = static_cast<std::size_t>(width) * 3;
        // Info.Stride counts pixels, hence the factor 3. With a width of 5 and a stride of 8, rows
        // lie 15 bytes apart in the decoded data but 24 in the bitmap, so each row is copied on
        // its own.
        const std::size_t pitch = static_cast<std::size_t>(lock->Info.Stride) * 3;
        for (int y = 0; bits && y < height; ++y)
            std::memcpy(bits + static_cast<std::size_t>(y) * pitch, pixels + static_cast<std::size_t>(y) * row, row);
        kvBitmap_UnLock(lock);
    } else {
        LogRecord(2, kvTerrain_Log()) << "terrain: no " << width << "x" << height << " bitmap for tile " << name;
        kvBitmap_Destroy(&bitmap);
    }
    // The decoder's buffer is released on both branches; the bitmap has its own copy by now.
    stbi_image_free(pixels);
    return bitmap;
}

// One patch record of 116 bytes; the list references carry nothing in the file.
void TerrainFileReadPatch(TerrainFileReader& in, kvTerrain_Patch* patch) {
    patch->UOffset = in.F32();
    patch->VOffset = in.F32();
    patch->UScale = in.F32();
    patch->VScale = in.F32();
    patch->X0 = in.I16();
    patch->Z0 = in.I16();
    patch->X1 = in.I16();
    patch->Z1 = in.I16();
    // These counts are provisional: TerrainFileReadTree replaces them with the counts of the level
    // meshes, or with 0 when there are no graphics.
    for (std::uint16_t& count : patch->IndexCount) count = in.U16();
    for (std::uint16_t& count : patch->VertexCount) count = in.U16();
    in.Skip(64);
    patch->Byte104 = in.U8();
    patch->Byte105 = in.U8();
    patch->Byte106 = in.U8();
    patch->Flags = in.U8();
    patch->Word108 = in.I16();
    patch->Tile = in.U16();
    patch->Word112 = in.I32();
}

// The count a patch list is written with: its record's count, never more than the list holds.
std::uint16_t TerrainFileListCount(std::uint16_t recorded, const std::vector<std::uint16_t>& list) {
    return static_cast<std::uint16_t>(std::min<std::size_t>(recorded, list.size()));
}

void TerrainFileWritePatch(TerrainFileWriter& out, const kvTerrain_Patch& patch) {
    out.F32(patch.UOffset);
    out.F32(patch.VOffset);
    out.F32(patch.UScale);
    out.F32(patch.VScale);
    out.I16(patch.X0);
    out.I16(patch.Z0);
    out.I16(patch.X1);
    out.I16(patch.Z1);
    for (std::int32_t level = 0; level < kvTerrain_NumLevels; ++level)
        out.U16(TerrainFileListCount(patch.IndexCount[level], patch.Indices[level]));
    for (std::int32_t level = 0; level < kvTerrain_NumLevels; ++level)
        out.U16(TerrainFileListCount(patch.VertexCount[level], patch.Vertices[level]));
    // Stands where TerrainFileReadPatch skips 64 bytes; without it every later field would shift.
    out.Zeros(64);
    out.U8(patch.Byte104);
    out.U8(patch.Byte105);
    out.U8(patch.Byte106);
    out.U8(patch.Flags);
    out.I16(patch.Word108);
    out.U16(patch.Tile);
    out.I32(patch.Word112);
}

void TerrainFileReadNode(TerrainFileReader& in, kvTerrain_Node* node) {
    for (kvVector3* v : {&node->Mins, &node->Maxs, &node->Split}) {
        v->X = in.F32();
        v->Y = in.F32();
        v->Z = in.F32();
    }
    for (std::int32_t& child : node->Children) child = in.I32();
    // The 4 bytes are the Drawn value TerrainFileWriteNode stores, the 28 its zeros. They are
    // skipped, not left out, to keep the next record aligned.
    in.Skip(4 + 28);
    // Neither the drawn mark nor the content list means anything in the file.
    node->Drawn = 0;
    node->Content = nullptr;
}

void TerrainFileWriteNode(TerrainFileWriter& out, const kvTerrain_Node& node) {
    for (const kvVector3* v : {&node.Mins, &node.Maxs, &node.Split}) {
        out.F32(v->X);
        out.F32(v->Y);
        out.F32(v->Z);
    }
    for (const std::int32_t child : node.Children) out.I32(child);
    out.I32(node.Drawn);
    out.Zeros(28);
}

// Every walk of the tree starts at node 0 and goes down by child indices: a child must lie
// after its parent and inside the array, a leaf must name a patch of the tree.
bool TerrainFileNodesUsable(const std::vector<kvTerrain_Node>& nodes, std::int32_t patches) {
    const auto count = static_cast<std::int32_t>(nodes.size());
    for (std::int32_t i = 0; i < count; ++i) {
        const kvTerrain_Node& node = nodes[static_cast<std::size_t>(i)];
        // The first child alone decides whether a node is a leaf, and a leaf's other children are
        // not looked at. A leaf stores its patch as -1 - patch: -1 means patch 0 and -5 means
        // patch 4.
        if (node.Children[0] < 0) {
            const std::int64_t patch = -1 - static_cast<std::int64_t>(node.Children[0]);
            if (patch >= patches) return false;
            continue;
        }
        for (const std::int32_t child : node.Children)
            if (child <= i || child >= count) return false;
    }
    return true;
}

// Part 8 of one patch: per level the vertex ids and the indices. Ids hold a local column
// and row of 0 ... 32, indices a position in the level's own vertex list.
bool TerrainFileReadQuadNode(TerrainFileReader& in, kvTerrain_Patch* patch) {
    for (std::int32_t level = 0; level < kvTerrain_NumLevels; ++level) {
        const std::uint16_t vertices = in.U16();
        // The claimed count is compared with the bytes that remain before the list is sized.
        if (in.Left() < static_cast<std::size_t>(vertices) * 2) return false;
        std::vector<std::uint16_t>& ids = patch->Vertices[level];
        ids.resize(vertices);
        for (std::uint16_t& id : ids) {
            id = in.U16();
            // An id packs two coordinates in its low and high byte. 0x2010 holds 16 and 32 and
            // passes; 0x2110 holds 33 in the high byte and is refused.
            if ((id & 0xFF) > kvTerrain_PatchCells || (id >> 8) > kvTerrain_PatchCells) return false;
        }
        const std::uint16_t indices = in.U16();
        if (in.Left() < static_cast<std::size_t>(indices) * 2) return false;
        std::vector<std::uint16_t>& list = patch->Indices[level];
        list.resize(indices);
        for (std::uint16_t& index : list) {
            index = in.U16();
            // With no vertices every index fails this test, so an empty vertex list allows only an
            // empty index list.
            if (index >= vertices) return false;
        }
        // A count that could not be read comes back as 0 and looks like an empty list; this test
        // tells the two apart.
        if (!in.Ok()) return false;
        patch->VertexCount[level] = vertices;
        patch->IndexCount[level] = indices;
    }
    return true;
}

// Each level is a vertex count, the ids, an index count and the indices, the order
// TerrainFileReadQuadNode expects.
void TerrainFileWriteQuadNode(TerrainFileWriter& out, const kvTerrain_Patch& patch) {
    for (std::int32_t level = 0; level < kvTerrain_NumLevels; ++level) {
        const std::uint16_t vertices = TerrainFileListCount(patch.VertexCount[level], patch.Vertices[level]);
        out.U16(vertices);
        for (std::uint16_t i = 0; i < vertices; ++i) out.U16(patch.Vertices[level][i]);
        const std::uint16_t indices = TerrainFileListCount(patch.IndexCount[level], patch.Indices[level]);
        out.U16(indices);
        for (std::uint16_t i = 0; i < indices; ++i) out.U16(patch.Indices[level][i]);
    }
}

// The tree of "qtree.dat", or null (with the reason logged) when the file does not fit the grid.
kvTerrain_QuadTree* TerrainFileReadTree(kvTerrain* terrain, std::span<const std::byte> bytes) {
    TerrainFileReader in(bytes);
    const std::int32_t patches = kvTerrain_PatchCount(terrain->Width);
    const std::int32_t nodes = kvTerrain_NodeCount(patches);
    // Logs the reason and returns null, so each check can end the function in one statement.
    auto unusable = [](const char* why) -> kvTerrain_QuadTree* {
        LogRecord(1, kvTerrain_Log()) << "terrain: " << kTerrainFileTree << " " << why << "; the tree is built instead";
        return nullptr;
    };

    if (in.I32() != patches) return unusable("does not hold the grid's patch count");
    if (in.I32() != kvTerrain_PatchRecordSize) return unusable("has a wrong patch record size");
    // Checked before the vector is sized. Dividing the remaining bytes avoids a product that could
    // overflow; a remainder is fine, as the nodes and meshes follow.
    if (in.Left() / kvTerrain_PatchRecordSize < static_cast<std::size_t>(patches)) return unusable("is short");
    std::vector<kvTerrain_Patch> patchRecords(static_cast<std::size_t>(patches));
    for (kvTerrain_Patch& patch : patchRecords) TerrainFileReadPatch(in, &patch);

    if (in.I32() != nodes) return unusable("does not hold the grid's node count");
    if (in.I32() != kvTerrain_NodeRecordSize) return unusable("has a wrong node record size");
    if (in.Left() / kvTerrain_NodeRecordSize < static_cast<std::size_t>(nodes)) return unusable("is short");
    std::vector<kvTerrain_Node> nodeRecords(static_cast<std::size_t>(nodes));
    for (kvTerrain_Node& node : nodeRecords) TerrainFileReadNode(in, &node);
    if (!in.Ok()) return unusable("is short");
    // Must come before the tree is handed out, because a walk relies on the indices without this
    // test having to be repeated.
    if (!TerrainFileNodesUsable(nodeRecords, patches)) return unusable("has nodes outside the tree");

    if (in.I32() != kTerrainFileListsPerPatch) return unusable("has a wrong list count");
    for (kvTerrain_Patch& patch : patchRecords) {
        // The file's values for these five fields are overruled, so a loaded tree starts from
        // fixed values; offsets, scales, Flags and Tile are kept as read.
        patch.Byte104 = 255;
        patch.Byte105 = patch.Byte106 = 0;
        patch.Word108 = 0;
        patch.Word112 = 0;
        if (terrain->Graphics) {
            if (!TerrainFileReadQuadNode(in, &patch)) return unusable("has a broken level mesh");
        } else {
            // The meshes are not read without graphics; no count may promise a list.
            for (std::int32_t level = 0; level < kvTerrain_NumLevels; ++level)
                patch.IndexCount[level] = patch.VertexCount[level] = 0;
        }
    }

    kvTerrain_QuadTree* tree = kvTerrain_QuadTreeAlloc(terrain);
    if (!tree) return unusable("cannot be held");
    // Finds the smallest power of two whose square holds all patches: 64 patches give 1, 2, 4, 8
    // and stop at 8, as 8 * 8 = 64.
    std::int32_t side = 1;
    while (side * side < patches) side *= 2;
    tree->NumPatches = patches;
    tree->PatchSide = side;
    tree->Patches = std::move(patchRecords);
    // One entry per patch, all empty, so a patch index is valid here as soon as the tree exists.
    tree->PatchGPU.assign(static_cast<std::size_t>(patches), kvTerrain_PatchGPU{nullptr, 0, 0});
    tree->NumNodes = nodes;
    tree->Nodes = std::move(nodeRecords);
    tree->Vegetation.clear();
    tree->VegetationLists.assign(static_cast<std::size_t>(patches), nullptr);
    if (terrain->Graphics) tree->VisibleVegetation.reserve(kvTerrain_VisibleVegetationSize);
    // kvTerrain_QuadTreeSave reads this mark to skip writing a tree that came from disk.
    tree->ReadFromFile = 1;
    tree->Ready = 1;
    return tree;
}

}  // namespace

// Everything is read and checked in local buffers, and the terrain changes only in the last lines,
// so each early return leaves the old grid whole.
void kvTerrain_LoadMap(kvTerrain* Terrain, kvVFile* Directory) {
    if (!Terrain) return;
    kvVFile* file = Directory ? kvVFile_Open(Directory, kTerrainFileMap, VFileOpen::ReadOnly) : nullptr;
    if (!file || !file->file) {
        kvVFile_Close(file);
        return;
    }
    // The size is looked at before the samples are read: it alone sets the patch count.
    std::vector<std::byte> bytes;
    if (!TerrainFileReadSome(file, kTerrainFileMap, 4, &bytes)) {
        kvVFile_Close(file);
        return;
    }
    // This reader looks into bytes, which the second read refills. Both sizes are therefore copied
    // out here, and header.Ok() is asked before that read in the condition below.
    TerrainFileReader header(bytes);
    const std::int32_t width = header.U16();
    const std::int32_t height = header.U16();
    if (header.Ok() && !kvTerrain_GridFits(width, height)) {
        LogRecord(2, kvTerrain_Log()) << "terrain: " << file->file->GetPath() << " holds a " << width << "x" << height
                                      << " grid, more than the " << kvTerrain_MaxPatchSide << " x "
                                      << kvTerrain_MaxPatchSide << " patches its " << kvTerrain_NumTiles
                                      << " tiles can number; the grid stays as it was";
        kvVFile_Close(file);
        return;
    }
    // Two bytes per sample: a 512 x 512 grid needs 262144 samples, or 524288 bytes, after the
    // header.
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const bool read = header.Ok() && TerrainFileReadSome(file, kTerrainFileMap, count * 2, &bytes);
    kvVFile_Close(file);
    // The whole grid must be there before anything changes: a short file keeps the old one.
    if (!read || bytes.size() / 2 < count) {
        LogRecord(2, kvTerrain_Log()) << "terrain: " << kTerrainFileMap << " is short for a " << width << "x" << height
                                      << " grid; the grid stays as it was";
        return;
    }
    std::vector<std::uint16_t> samples;
    try {
        // Two rows more than the file holds are allocated and stay zero, since the loop below
        // fills only the first width * height entries.
        samples.assign(static_cast<std::size_t>(width) * (static_cast<std::size_t>(height) + 2), 0);
    } catch (const std::bad_alloc&) {
        LogRecord(2, kvTerrain_Log()) << "terrain: no memory for a " << width << "x" << height << " grid";
        return;
    }
    TerrainFileReader in(bytes);
    for (std::size_t i = 0; i < count; ++i) samples[i] = in.U16();
    Terrain->Samples = std::move(samples);
    Terrain->Width = width;
    Terrain->Height = height;
    Terrain->CellSizeX = Terrain->CellSizeZ = 64.0f;
}

// The directory is remembered even when "info.dat" is absent, as kvTerrain_LoadTile opens the tile
// images from it later. Only the pointer is kept, so the directory has to stay valid while tiles
// may still be loaded.
void kvTerrain_LoadInfo(kvTerrain* Terrain, kvVFile* Directory) {
    if (!Terrain) return;
    Terrain->Directory = Directory;
    // Tiles of the previous directory are released, not just forgotten.
    if (Terrain->Graphics) kvTerrain_ReleaseTiles(Terrain);
    std::vector<std::byte> bytes;
    if (!TerrainFileRead(Directory, kTerrainFileInfo, &bytes)) return;
    TerrainFileReader in(bytes);
    float level = in.F32();
    if (!in.Ok()) {
        LogRecord(2, kvTerrain_Log()) << "terrain: " << kTerrainFileInfo << " is short; the water level stays";
        return;
    }
    // Written as a negated test so that NaN, which fails every comparison, also becomes 0.
    if (!(level >= 0.0f)) level = 0.0f;
    if (level > 255.0f) level = 255.0f;
    // The file holds a sixteenth of the level used in memory: 10 becomes 160, and 300 is first cut
    // to 255 and becomes 4080.
    Terrain->WaterLevel = level * 16.0f;
}

void kvTerrain_SaveMap(kvTerrain* Terrain, kvVFile* Directory) {
    if (!Terrain || !Directory) return;
    TerrainFileWriter out;
    out.U16(static_cast<std::uint16_t>(Terrain->Width));
    out.U16(static_cast<std::uint16_t>(Terrain->Height));
    const std::size_t count = static_cast<std::size_t>(std::max(Terrain->Width, 0)) *
                              static_cast<std::size_t>(std::max(Terrain->Height, 0));
    // Only width * height samples are written; the two spare zero rows that kvTerrain_LoadMap adds
    // stay out of the file.
    for (std::size_t i = 0; i < count && i < Terrain->Samples.size(); ++i) out.U16(Terrain->Samples[i]);
    TerrainFileWrite(Directory, kTerrainFileMap, out.Bytes());
}

// Also writes "info.dat", and does so without graphics too, when the tile loop does not run at
// all. A tile that cannot be read or written is logged and skipped, so one failure does not stop
// the rest.
void kvTerrain_SaveTiles(kvTerrain* Terrain, kvVFile* Directory) {
    if (!Terrain || !Directory) return;
    for (std::int32_t n = 0; Terrain->Graphics && n < kvTerrain_NumTiles; ++n) {
        kvBitmap* tile = kvTerrain_GetTile(Terrain, n);
        if (!tile) continue;
        const std::string name = TerrainFileTileName(n, "jpg");
        kvBitmap* lock = nullptr;
        if (!kvBitmap_LockForRead(tile, &lock, 0, 0, kvPixelFormat_RGB24, 0, 0) || !lock) {
            LogRecord(2, kvTerrain_Log()) << "terrain: tile " << name << " cannot be read as RGB";
            continue;
        }
        const std::int32_t width = lock->Info.Width, height = lock->Info.Height;
        const auto* bits = static_cast<const std::uint8_t*>(kvBitmap_GetBits(lock));
        // The encoder takes no row stride, so the rows are packed first.
        const std::size_t row = static_cast<std::size_t>(width) * 3;
        const std::size_t pitch = static_cast<std::size_t>(lock->Info.Stride) * 3;
        std::vector<std::uint8_t> packed;
        if (bits && width > 0 && height > 0) {
            packed.resize(row * static_cast<std::size_t>(height));
            for (std::int32_t y = 0; y < height; ++y)
                std::memcpy(packed.data() + static_cast<std::size_t>(y) * row, bits + static_cast<std::size_t>(y) * pitch,
                            row);
        }
        // The lock can go before the slow encoding and file work, because width, height and the
        // packed rows are copies.
        kvBitmap_UnLockArray(&lock, 1);
        // Tested before the file is opened for creation, so a tile without pixels does not replace
        // an existing image.
        if (packed.empty()) continue;
        kvVFile* file = kvVFile_Open(Directory, name.c_str(), VFileOpen::Create);
        if (!file || !file->file) {
            LogRecord(2, kvTerrain_Log()) << "terrain: tile " << name << " cannot be opened for writing";
            kvVFile_Close(file);
            continue;
        }
        const int encoded = stbi_write_jpg_to_func(&TerrainFileAppendToFile, file, width, height, 3, packed.data(),
                                                   kTerrainFileJpegQuality);
        file->file->flush();
        if (!encoded || !file->file->good()) LogRecord(2, kvTerrain_Log()) << "terrain: writing tile " << name << " failed";
        kvVFile_Close(file);
    }
    TerrainFileWriter out;
    // 0.0625 is 1/16 and undoes the scaling in kvTerrain_LoadInfo: 160 is stored as 10. The value
    // is written twice; loading reads only the first.
    out.F32(Terrain->WaterLevel * 0.0625f);
    out.F32(Terrain->WaterLevel * 0.0625f);
    TerrainFileWrite(Directory, kTerrainFileInfo, out.Bytes());
}

// Returns 0 when no load can be tried: no terrain, graphics or directory, or a tile number out of
// range. 1 means that the slot was already filled or a load was tried, even if no image was found,
// so a caller that needs the picture must look at the slot.
std::int32_t kvTerrain_LoadTile(kvTerrain* Terrain, std::int32_t Tile) {
    if (!Terrain || !Terrain->Graphics || Tile < 0 || Tile >= kvTerrain_NumTiles) return 0;
    if (Terrain->Tiles[Tile]) return 1;
    if (!Terrain->Directory) return 0;
    kvBitmap* bitmap = nullptr;
    const std::string jpeg = TerrainFileTileName(Tile, "jpg");
    if (kvVFile* file = kvVFile_Open(Terrain->Directory, jpeg.c_str(), VFileOpen::ReadOnly)) {
        bitmap = TerrainFileDecodeJpeg(file, jpeg);
        // The BMP name is tried only when the JPEG cannot be opened; a JPEG that opens but does
        // not decode ends the search.
        kvVFile_Close(file);
    } else {
        const std::string bmp = TerrainFileTileName(Tile, "bmp");
        if (kvVFile* other = kvVFile_Open(Terrain->Directory, bmp.c_str(), VFileOpen::ReadOnly)) {
            bitmap = kvBitmap_CreateFromFile(other, 0);
            if (!bitmap) LogRecord(2, kvTerrain_Log()) << "terrain: tile " << bmp << " cannot be read";
            kvVFile_Close(other);
        }
    }
    if (bitmap && (kvBitmap_Width(bitmap) < 1 || kvBitmap_Height(bitmap) < 1)) {
        LogRecord(2, kvTerrain_Log()) << "terrain: tile " << Tile << " has no pixels";
        kvBitmap_Destroy(&bitmap);
    }
    if (bitmap) {
        kvTerrain_AddTexture(Terrain, 0, Tile, bitmap);
        kvBitmap_Destroy(&bitmap);
    }
    return 1;
}

// Run it after kvTerrain_LoadMap, since the file is checked against the current grid. The old tree
// is destroyed first, and any failure to read the file leads to kvTerrain_QuadTreeBuild.
void kvTerrain_QuadTreeLoad(kvTerrain* Terrain, kvVFile* Directory) {
    if (!Terrain) return;
    kvTerrain_QuadTreeDestroy(Terrain);
    std::vector<std::byte> bytes;
    kvTerrain_QuadTree* tree = nullptr;
    if (TerrainFileRead(Directory, kTerrainFileTree, &bytes)) {
        try {
            // The byte buffer is needed only during this call; the tree receives its own records.
            tree = TerrainFileReadTree(Terrain, bytes);
        } catch (const std::bad_alloc&) {
            LogRecord(2, kvTerrain_Log()) << "terrain: no memory for " << kTerrainFileTree;
            tree = nullptr;
        }
    } else {
        LogRecord(0, kvTerrain_Log()) << "terrain: no " << kTerrainFileTree << "; the tree is built";
    }
    if (!tree) tree = kvTerrain_QuadTreeBuild(Terrain);
    if (tree) Terrain->QuadTree = tree;
}

void kvTerrain_QuadTreeSave(kvTerrain* Terrain, kvVFile* Directory, bool Always) {
    if (!Terrain || !Terrain->QuadTree || !Directory) return;
    const kvTerrain_QuadTree& tree = *Terrain->QuadTree;
    // A tree read from the file is already there, unless the caller insists.
    if (tree.ReadFromFile && !Always) return;
    TerrainFileWriter out;
    // The counts are taken from the vectors that are written out, not from NumPatches and
    // NumNodes, so each count matches the records after it.
    out.I32(static_cast<std::int32_t>(tree.Patches.size()));
    out.I32(kvTerrain_PatchRecordSize);
    for (const kvTerrain_Patch& patch : tree.Patches) TerrainFileWritePatch(out, patch);
    out.I32(static_cast<std::int32_t>(tree.Nodes.size()));
    out.I32(kvTerrain_NodeRecordSize);
    for (const kvTerrain_Node& node : tree.Nodes) TerrainFileWriteNode(out, node);
    out.I32(kTerrainFileListsPerPatch);
    // The meshes follow as one block after all nodes, in patch order. They carry no patch number,
    // so position alone ties a mesh to its patch.
    for (const kvTerrain_Patch& patch : tree.Patches) TerrainFileWriteQuadNode(out, patch);
    TerrainFileWrite(Directory, kTerrainFileTree, out.Bytes());
}
