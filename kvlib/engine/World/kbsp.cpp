#include "engine/World/kbsp.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/Actor/keybytes.h"
#include "engine/Actor/motion.h"
#include "engine/Engine/textline.h"
#include "host/logrecord.h"
#include "host/vfile.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kbsp_reader {

KBSP_ProgressCallback ProgressCallback = nullptr;

const std::int32_t* LogLevel() {
    static const std::int32_t* const level = RegisterLogLevel("loglevel.engine.bitmap");
    return level;
}

// The parts are streamed into the record one by one, never joined into a string first.
template <class... Parts>
void LogError(const Parts&... parts) {
    LogRecord record(2, LogLevel());
    (record << ... << parts);
}

constexpr const char* kReadChunk = "Error in Kbspfile ReadChunk(): ";
constexpr const char* kLoad = "Error in Kbspfile KBSP_LoadKBSPFile(): ";

// The bytes the stream has past the read position: asked of the stream once, then counted
// down by every read and skip. Asking again before each chunk would seek to the end and
// back, and each such seek throws away what the stream had buffered.
class Remaining {
public:
    explicit Remaining(kvVFile* file) { Measure(file); }

    // When the stream cannot tell, nothing is refused here and the reads fail instead.
    void Measure(kvVFile* file) { known_ = kvkeybytes::BytesLeft(file, &left_); }
    void Used(std::uint64_t bytes) {
        if (known_) left_ = bytes > left_ ? 0 : left_ - bytes;
    }
    bool Holds(std::uint64_t bytes) const { return !known_ || bytes <= left_; }

private:
    bool known_ = false;
    std::uint64_t left_ = 0;
};

// Element size and name of every kind with a fixed record; 0 for the kinds that have none.
struct KindInfo {
    std::int32_t size;
    const char* name;
};

KindInfo Kind(std::int32_t kind) {
    switch (kind) {
        case KBSP_CHUNK_HEADER: return {KBSP_HEADER_SIZE, "header"};
        case KBSP_CHUNK_MODELS: return {80, "GFX_Model"};
        case KBSP_CHUNK_NODES: return {44, "GFX_Node"};
        case KBSP_CHUNK_BNODES: return {12, "GFX_BNode"};
        case KBSP_CHUNK_LEAFS: return {60, "GFX_Leaf"};
        case KBSP_CHUNK_CLUSTERS: return {4, "GFX_Cluster"};
        case KBSP_CHUNK_AREAS: return {8, "GFX_Area"};
        case KBSP_CHUNK_AREA_PORTALS: return {8, "GFX_AreaPortal"};
        case KBSP_CHUNK_LEAF_SIDES: return {8, "GFX_LeafSide"};
        case KBSP_CHUNK_PORTALS: return {16, "GFX_Portal"};
        case KBSP_CHUNK_PLANES: return {20, "GFX_Plane"};
        case KBSP_CHUNK_FACES: return {36, "GFX_Face"};
        case KBSP_CHUNK_LEAF_FACES: return {4, "Leaf Faces"};
        case KBSP_CHUNK_VERT_INDEX: return {4, "Vert Index"};
        case KBSP_CHUNK_VERTS: return {12, "Verts"};
        case KBSP_CHUNK_RGB_VERTS: return {12, "RGB Verts"};
        case KBSP_CHUNK_ENTDATA: return {1, "Entdata"};
        case KBSP_CHUNK_TEXINFO: return {64, "GFX_TexInfo"};
        case KBSP_CHUNK_METADATA: return {172, "GFX_Metadata"};
        case KBSP_CHUNK_LIGHTDATA: return {1, "Lightdata"};
        case KBSP_CHUNK_VISDATA: return {1, "Visdata"};
        case KBSP_CHUNK_SKYDATA: return {44, "GFX_SkyData"};
        case KBSP_CHUNK_PATCHES: return {1, "curved patches"};
        default: return {0, nullptr};
    }
}

// The chunks that only drawing needs.
bool SkippedWithoutGraphics(std::int32_t kind) {
    return kind == KBSP_CHUNK_LEAF_FACES || kind == KBSP_CHUNK_RGB_VERTS || kind == KBSP_CHUNK_METADATA ||
           kind == KBSP_CHUNK_LIGHTDATA || kind == KBSP_CHUNK_SKYDATA || kind == KBSP_CHUNK_PATCHES;
}

template <class T>
void FreeArray(T*& array, std::int32_t& count) {
    delete[] array;
    array = nullptr;
    count = 0;
}

// ---- decoding one element ----------------------------------------------------------

using kvkeybytes::Reader;

void Vec(Reader& r, kvVector3* v) {
    r.F32(&v->X);
    r.F32(&v->Y);
    r.F32(&v->Z);
}

void Skip(Reader& r, int bytes) {
    std::int32_t unused = 0;
    for (int i = 0; i < bytes / 4; ++i) r.I32(&unused);
}

void Bytes(std::span<const std::byte> data, std::size_t at, void* out, std::size_t size) {
    std::memcpy(out, data.data() + at, size);
}

void Decode(std::span<const std::byte> e, GFX_Model* m) {
    Reader r(e);
    r.I32(&m->RootNode);
    Skip(r, 4);
    Vec(r, &m->Mins);
    Vec(r, &m->Maxs);
    Vec(r, &m->Origin);
    Skip(r, 8);
    r.I32(&m->FirstLeaf);
    r.I32(&m->NumLeafs);
    Skip(r, 4);
    r.I32(&m->NumClusters);
    r.I32(&m->Areas[0]);
    r.I32(&m->Areas[1]);
    m->Motion = nullptr;
}

void Decode(std::span<const std::byte> e, GFX_Node* n) {
    Reader r(e);
    r.I32(&n->Children[0]);
    r.I32(&n->Children[1]);
    r.I32(&n->NumFaces);
    r.I32(&n->FirstFace);
    r.I32(&n->PlaneNum);
    Vec(r, &n->Mins);
    Vec(r, &n->Maxs);
}

void Decode(std::span<const std::byte> e, GFX_BNode* b) { Bytes(e, 0, b->Bytes, sizeof b->Bytes); }
void Decode(std::span<const std::byte> e, GFX_Portal* p) { Bytes(e, 0, p->Bytes, sizeof p->Bytes); }

void Decode(std::span<const std::byte> e, GFX_Leaf* l) {
    Reader r(e);
    r.I32(&l->Contents);
    Vec(r, &l->Mins);
    Vec(r, &l->Maxs);
    r.I32(&l->FirstFace);
    r.I32(&l->NumFaces);
    r.I32(&l->Unused[0]);
    r.I32(&l->Unused[1]);
    r.I32(&l->Cluster);
    r.I32(&l->Area);
    r.I32(&l->FirstSide);
    r.I32(&l->NumSides);
}

void Decode(std::span<const std::byte> e, GFX_Cluster* c) {
    Reader r(e);
    r.I32(&c->VisOfs);
}

void Decode(std::span<const std::byte> e, GFX_Area* a) {
    Reader r(e);
    r.I32(&a->NumAreaPortals);
    r.I32(&a->FirstAreaPortal);
}

void Decode(std::span<const std::byte> e, GFX_AreaPortal* a) {
    Reader r(e);
    r.I32(&a->ModelNum);
    r.I32(&a->Area);
}

void Decode(std::span<const std::byte> e, GFX_LeafSide* s) {
    Reader r(e);
    r.I32(&s->PlaneNum);
    r.I32(&s->PlaneSide);
}

void Decode(std::span<const std::byte> e, GFX_Plane* p) {
    Reader r(e);
    Vec(r, &p->Normal);
    r.F32(&p->Dist);
    r.I32(&p->Type);
}

void Decode(std::span<const std::byte> e, GFX_Face* f) {
    Reader r(e);
    r.I32(&f->FirstVert);
    r.I32(&f->NumVerts);
    r.I32(&f->PlaneNum);
    r.I32(&f->PlaneSide);
    r.I32(&f->TexInfo);
    r.I32(&f->LightOfs);
    r.I32(&f->LWidth);
    r.I32(&f->LHeight);
    Bytes(e, 32, f->LTypes, 4);
}

void Decode(std::span<const std::byte> e, std::int32_t* value) {
    Reader r(e);
    r.I32(value);
}

void Decode(std::span<const std::byte> e, kvVector3* v) {
    Reader r(e);
    Vec(r, v);
}

void Decode(std::span<const std::byte> e, GFX_TexInfo* t) {
    Reader r(e);
    Vec(r, &t->Vecs[0]);
    Vec(r, &t->Vecs[1]);
    r.F32(&t->Shift[0]);
    r.F32(&t->Shift[1]);
    r.F32(&t->DrawScale[0]);
    r.F32(&t->DrawScale[1]);
    r.I32(&t->Flags);
    Bytes(e, 44, t->Unused1, 8);
    Skip(r, 8);
    r.F32(&t->Alpha);
    Bytes(e, 56, t->Unused2, 4);
    Skip(r, 4);
    r.I32(&t->Texture);
}

// Names end at their zero byte; a name that fills its field is cut one short so that
// it stays a zero-terminated text.
void Text(std::span<const std::byte> e, std::size_t at, char* out, std::size_t size) {
    Bytes(e, at, out, size);
    out[size - 1] = '\0';
}

void Decode(std::span<const std::byte> e, GFX_Metadata* m) {
    Text(e, 0, m->Name, sizeof m->Name);
    Text(e, 32, m->FileName, sizeof m->FileName);
    m->Flags = static_cast<std::uint8_t>(e[160]);
    Reader r(e.subspan(164));
    r.I32(&m->Width);
    r.I32(&m->Height);
}

void Decode(std::span<const std::byte> e, GFX_SkyData* s) {
    Reader r(e);
    Vec(r, &s->Axis);
    r.F32(&s->Dpm);
    for (std::int32_t& texture : s->Textures) r.I32(&texture);
    r.F32(&s->DrawScale);
}

// ---- records that are the file's bytes ---------------------------------------------

// A kind whose record holds every field at its offset in the file, with no padding, is
// read straight into its array on a little-endian machine: the copy is the decoding.
template <class T>
struct FileLayout : std::false_type {};

#define KBSP_FILE_LAYOUT(Type, Size)                                                     \
    template <>                                                                          \
    struct FileLayout<Type> : std::true_type {};                                         \
    static_assert(sizeof(Type) == (Size) && std::is_trivially_copyable_v<Type>, #Type)

KBSP_FILE_LAYOUT(kvVector3, 12);
KBSP_FILE_LAYOUT(std::int32_t, 4);
KBSP_FILE_LAYOUT(GFX_Node, 44);
KBSP_FILE_LAYOUT(GFX_BNode, 12);
KBSP_FILE_LAYOUT(GFX_Leaf, 60);
KBSP_FILE_LAYOUT(GFX_Cluster, 4);
KBSP_FILE_LAYOUT(GFX_Area, 8);
KBSP_FILE_LAYOUT(GFX_AreaPortal, 8);
KBSP_FILE_LAYOUT(GFX_LeafSide, 8);
KBSP_FILE_LAYOUT(GFX_Portal, 16);
KBSP_FILE_LAYOUT(GFX_Plane, 20);
KBSP_FILE_LAYOUT(GFX_Face, 36);
KBSP_FILE_LAYOUT(GFX_TexInfo, 64);
#undef KBSP_FILE_LAYOUT

// The offsets the decoders above read each field from.
static_assert(offsetof(kvVector3, Y) == 4 && offsetof(kvVector3, Z) == 8);
static_assert(offsetof(GFX_Node, FirstFace) == 12 && offsetof(GFX_Node, PlaneNum) == 16 &&
              offsetof(GFX_Node, Mins) == 20 && offsetof(GFX_Node, Maxs) == 32);
static_assert(offsetof(GFX_Leaf, Mins) == 4 && offsetof(GFX_Leaf, Maxs) == 16 && offsetof(GFX_Leaf, FirstFace) == 28 &&
              offsetof(GFX_Leaf, Unused) == 36 && offsetof(GFX_Leaf, Cluster) == 44 &&
              offsetof(GFX_Leaf, FirstSide) == 52 && offsetof(GFX_Leaf, NumSides) == 56);
static_assert(offsetof(GFX_Area, FirstAreaPortal) == 4 && offsetof(GFX_AreaPortal, Area) == 4 &&
              offsetof(GFX_LeafSide, PlaneSide) == 4);
static_assert(offsetof(GFX_Plane, Dist) == 12 && offsetof(GFX_Plane, Type) == 16);
static_assert(offsetof(GFX_Face, LightOfs) == 20 && offsetof(GFX_Face, LHeight) == 28 &&
              offsetof(GFX_Face, LTypes) == 32);
static_assert(offsetof(GFX_TexInfo, Shift) == 24 && offsetof(GFX_TexInfo, DrawScale) == 32 &&
              offsetof(GFX_TexInfo, Flags) == 40 && offsetof(GFX_TexInfo, Unused1) == 44 &&
              offsetof(GFX_TexInfo, Alpha) == 52 && offsetof(GFX_TexInfo, Unused2) == 56 &&
              offsetof(GFX_TexInfo, Texture) == 60);

template <class T>
constexpr bool kCopiedWhole = std::endian::native == std::endian::little && FileLayout<T>::value;

// ---- chunk payloads ----------------------------------------------------------------

void OutOfMemory(const KBSP_ChunkHeader& chunk) {
    LogError(kReadChunk, "Out of memory for Bsp ", Kind(chunk.Kind).name, " chunk [", chunk.Count, "]");
}

// A new array of the chunk's count records (count > 0), read straight from the file where
// its layout allows, else decoded element by element from the payload read whole. Null
// when the memory or the read fails.
template <class T>
T* ReadElements(const KBSP_ChunkHeader& chunk, kvVFile* file) {
    const std::size_t size = static_cast<std::size_t>(chunk.ElementSize);
    const std::size_t n = static_cast<std::size_t>(chunk.Count);
    if constexpr (kCopiedWhole<T>) {
        if (!KBSP_DecodeEachElement) {
            // Every byte of the array comes from the read; a failed read frees it.
            T* fresh = new (std::nothrow) T[n];
            if (!fresh) {
                OutOfMemory(chunk);
                return nullptr;
            }
            if (!ReadChunkData(&chunk, fresh, file)) {
                delete[] fresh;
                return nullptr;
            }
            return fresh;
        }
    }
    std::vector<std::byte> payload;
    T* fresh = new (std::nothrow) T[n]();
    try {
        payload.resize(size * n);
    } catch (const std::bad_alloc&) {
        delete[] fresh;
        fresh = nullptr;
    }
    if (!fresh) {
        OutOfMemory(chunk);
        return nullptr;
    }
    if (!ReadChunkData(&chunk, payload.data(), file)) {
        delete[] fresh;
        return nullptr;
    }
    const std::span<const std::byte> bytes(payload);
    for (std::size_t i = 0; i < n; ++i) Decode(bytes.subspan(i * size, size), &fresh[i]);
    return fresh;
}

// A new array of count records replaces the kind's old one, if the file repeats the chunk.
template <class T>
bool ReadArray(const KBSP_ChunkHeader& chunk, kvVFile* file, T*& array, std::int32_t& count) {
    T* fresh = nullptr;
    if (chunk.Count > 0) {
        fresh = ReadElements<T>(chunk, file);
        if (!fresh) return false;
    }
    delete[] array;
    array = fresh;
    count = chunk.Count;
    return true;
}

bool ReadBlock(const KBSP_ChunkHeader& chunk, kvVFile* file, std::uint8_t*& block, std::int32_t& length) {
    std::uint8_t* fresh = nullptr;
    if (chunk.Count > 0) {
        fresh = new (std::nothrow) std::uint8_t[static_cast<std::size_t>(chunk.Count)];
        if (!fresh) {
            OutOfMemory(chunk);
            return false;
        }
        if (!ReadChunkData(&chunk, fresh, file)) {
            delete[] fresh;
            return false;
        }
    }
    delete[] block;
    block = fresh;
    length = chunk.Count;
    return true;
}

void FreeModels(KBSP_Data* bsp) {
    if (bsp->GFXModels)
        for (std::int32_t i = 0; i < bsp->NumGFXModels; ++i) kvMotion_Destroy(&bsp->GFXModels[i].Motion);
    FreeArray(bsp->GFXModels, bsp->NumGFXModels);
}

bool ReadModels(const KBSP_ChunkHeader& chunk, kvVFile* file, KBSP_Data* bsp) {
    GFX_Model* models = nullptr;
    std::int32_t count = 0;
    if (!ReadArray(chunk, file, models, count)) return false;
    FreeModels(bsp);
    bsp->GFXModels = models;
    bsp->NumGFXModels = count;
    bsp->HasModels = 1;
    return true;
}

// A short stretch is read through the stream's buffer, which a seek would throw away;
// a long one is sought past.
bool Skip(kvVFile* file, std::int64_t bytes) {
    constexpr std::int64_t kReadThrough = 16 * 1024;
    if (bytes <= kReadThrough) {
        std::byte scratch[4096];
        while (bytes > 0) {
            const std::int64_t step = std::min<std::int64_t>(bytes, sizeof scratch);
            if (!kvVFile_Read(file, scratch, static_cast<std::uint64_t>(step))) return false;
            bytes -= step;
        }
        return file->file && file->file->good();
    }
    while (bytes > 0) {
        const std::int32_t step = static_cast<std::int32_t>(std::min<std::int64_t>(bytes, 1 << 30));
        kvVFile_Seek(file, step, 0);
        bytes -= step;
    }
    return file->file && file->file->good();
}

// Printable text of an outside tag, for the log line.
std::string TagText(const char (&tag)[5]) {
    std::string text;
    for (char c : tag) {
        if (c == '\0') break;
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

bool ReadHeader(const KBSP_ChunkHeader& chunk, kvVFile* file, KBSP_Data* bsp) {
    if (chunk.ElementSize != KBSP_HEADER_SIZE) {
        LogError(kReadChunk, "Bad Bsp header chunk size [", chunk.ElementSize, "]");
        return false;
    }
    if (chunk.Count != 1) {
        LogError(kReadChunk, "Bad Bsp header chunk count [", chunk.Count, "]");
        return false;
    }
    std::byte bytes[KBSP_HEADER_SIZE];
    if (!ReadChunkData(&chunk, bytes, file)) return false;
    KBSP_Header header{};
    Bytes(bytes, 0, header.Tag, sizeof header.Tag);
    Reader r(std::span<const std::byte>(bytes).subspan(8));
    r.I32(&header.Version);
    if (std::memcmp(header.Tag, "KBSP", 5) != 0) {
        LogError(kReadChunk, "Invalid Bsp tag [", TagText(header.Tag), "]");
        return false;
    }
    if (header.Version != KBSP_VERSION) {
        LogError(kReadChunk, "Incompatible Bsp version [", header.Version, "]");
        return false;
    }
    bsp->Header = header;
    return true;
}

bool ReadSky(const KBSP_ChunkHeader& chunk, kvVFile* file, KBSP_Data* bsp) {
    if (chunk.Count != 1) {
        LogError(kReadChunk, "Bad Bsp GFX_SkyData chunk count [", chunk.Count, "]");
        return false;
    }
    std::byte bytes[44];
    if (!ReadChunkData(&chunk, bytes, file)) return false;
    Decode(bytes, &bsp->SkyData);
    bsp->HasSkyData = 1;
    return true;
}

// A byte count the chunk cannot hold fails it before anything is allocated: negative
// numbers, a product past int32, or more than the stream has left.
bool PayloadFits(const KBSP_ChunkHeader& chunk, const Remaining& remaining, const char* name) {
    const std::int64_t bytes = static_cast<std::int64_t>(chunk.ElementSize) * chunk.Count;
    if (chunk.ElementSize < 0) {
        LogError(kReadChunk, "Bad Bsp ", name, " chunk size [", chunk.ElementSize, "]");
        return false;
    }
    if (chunk.Count < 0 || bytes > std::numeric_limits<std::int32_t>::max()) {
        LogError(kReadChunk, "Bad Bsp ", name, " chunk count [", chunk.Count, "]");
        return false;
    }
    // Too few bytes left is a payload that ends early: no line of its own.
    return remaining.Holds(static_cast<std::uint64_t>(bytes));
}

// ---- the end chunk -----------------------------------------------------------------

// Index checks: a loaded record holds no index outside its arrays.
class Checker {
public:
    Checker(const KBSP_Data& bsp, bool graphics, const std::string& world)
        : bsp_(bsp), graphics_(graphics), world_(world) {}

    bool Run() {
        return Models() && Nodes() && Leafs() && Clusters() && Areas() && LeafSides() && Faces() && Lists() &&
               TexInfos() && Graph() && Boxes();
    }

private:
    bool Fail(const char* what, std::int32_t index, const char* field, std::int64_t value) {
        LogError(kLoad, "Bad Bsp index: ", what, " [", index, "] ", field, " out of range [", value, "]");
        return false;
    }
    static bool In(std::int64_t value, std::int64_t count) { return value >= 0 && value < count; }
    static bool Range(std::int64_t first, std::int64_t count, std::int64_t size) {
        return first >= 0 && count >= 0 && first + count <= size;
    }
    // A child or root: a node index, or a leaf as -(n + 1).
    bool Child(std::int32_t child) const {
        return child >= 0 ? child < bsp_.NumGFXNodes : -(static_cast<std::int64_t>(child) + 1) < bsp_.NumGFXLeafs;
    }

    bool Models() {
        for (std::int32_t i = 0; i < bsp_.NumGFXModels; ++i) {
            const GFX_Model& m = bsp_.GFXModels[i];
            if (!Child(m.RootNode)) return Fail("GFX_Model", i, "root node", m.RootNode);
            if (!Range(m.FirstLeaf, m.NumLeafs, bsp_.NumGFXLeafs)) return Fail("GFX_Model", i, "first leaf", m.FirstLeaf);
            for (std::int32_t area : m.Areas)
                if (!In(area, bsp_.NumGFXAreas)) return Fail("GFX_Model", i, "area", area);
        }
        // Model 0's cluster count sizes every visibility row.
        if (bsp_.NumGFXModels > 0) {
            const std::int32_t clusters = bsp_.GFXModels[0].NumClusters;
            if (clusters < 0 || clusters > bsp_.NumGFXClusters) return Fail("GFX_Model", 0, "cluster count", clusters);
        }
        return true;
    }

    bool Nodes() {
        for (std::int32_t i = 0; i < bsp_.NumGFXNodes; ++i) {
            const GFX_Node& n = bsp_.GFXNodes[i];
            for (std::int32_t child : n.Children)
                if (!Child(child)) return Fail("GFX_Node", i, "child", child);
            if (!In(n.PlaneNum, bsp_.NumGFXPlanes)) return Fail("GFX_Node", i, "plane", n.PlaneNum);
            if (!Range(n.FirstFace, n.NumFaces, bsp_.NumGFXFaces)) return Fail("GFX_Node", i, "first face", n.FirstFace);
        }
        return true;
    }

    bool Leafs() {
        for (std::int32_t i = 0; i < bsp_.NumGFXLeafs; ++i) {
            const GFX_Leaf& l = bsp_.GFXLeafs[i];
            // Without graphics the leaf-face list is not read, and nothing follows these.
            if (graphics_ && !Range(l.FirstFace, l.NumFaces, bsp_.NumGFXLeafFaces))
                return Fail("GFX_Leaf", i, "first leaf face", l.FirstFace);
            if (l.Cluster != -1 && !In(l.Cluster, bsp_.NumGFXClusters)) return Fail("GFX_Leaf", i, "cluster", l.Cluster);
            if (!In(l.Area, bsp_.NumGFXAreas)) return Fail("GFX_Leaf", i, "area", l.Area);
            if (!Range(l.FirstSide, l.NumSides, bsp_.NumGFXLeafSides))
                return Fail("GFX_Leaf", i, "first leaf side", l.FirstSide);
        }
        return true;
    }

    bool Clusters() {
        const std::int64_t rowBytes = bsp_.NumGFXModels > 0 ? (bsp_.GFXModels[0].NumClusters + 7) / 8 : 0;
        for (std::int32_t i = 0; i < bsp_.NumGFXClusters; ++i) {
            const std::int32_t offset = bsp_.GFXClusters[i].VisOfs;
            if (offset != -1 && !Range(offset, rowBytes, bsp_.NumGFXVisData))
                return Fail("GFX_Cluster", i, "visibility row", offset);
        }
        return true;
    }

    bool Areas() {
        for (std::int32_t i = 0; i < bsp_.NumGFXAreas; ++i) {
            const GFX_Area& a = bsp_.GFXAreas[i];
            if (!Range(a.FirstAreaPortal, a.NumAreaPortals, bsp_.NumGFXAreaPortals))
                return Fail("GFX_Area", i, "first area portal", a.FirstAreaPortal);
        }
        for (std::int32_t i = 0; i < bsp_.NumGFXAreaPortals; ++i) {
            const GFX_AreaPortal& p = bsp_.GFXAreaPortals[i];
            if (!In(p.ModelNum, bsp_.NumGFXModels)) return Fail("GFX_AreaPortal", i, "model", p.ModelNum);
            if (!In(p.Area, bsp_.NumGFXAreas)) return Fail("GFX_AreaPortal", i, "area", p.Area);
        }
        return true;
    }

    bool LeafSides() {
        for (std::int32_t i = 0; i < bsp_.NumGFXLeafSides; ++i)
            if (!In(bsp_.GFXLeafSides[i].PlaneNum, bsp_.NumGFXPlanes))
                return Fail("GFX_LeafSide", i, "plane", bsp_.GFXLeafSides[i].PlaneNum);
        return true;
    }

    bool Faces() {
        for (std::int32_t i = 0; i < bsp_.NumGFXFaces; ++i) {
            const GFX_Face& f = bsp_.GFXFaces[i];
            if (!Range(f.FirstVert, f.NumVerts, bsp_.NumGFXVertIndexList))
                return Fail("GFX_Face", i, "first vertex", f.FirstVert);
            if (!In(f.PlaneNum, bsp_.NumGFXPlanes)) return Fail("GFX_Face", i, "plane", f.PlaneNum);
            if (!In(f.TexInfo, bsp_.NumGFXTexInfo)) return Fail("GFX_Face", i, "texture info", f.TexInfo);
            // The light data is read only with graphics; then every style's lightmap must fit.
            if (graphics_ && f.LightOfs != -1) {
                const std::int64_t styles = KBSP_FaceLightmaps(f);
                const std::int64_t after = static_cast<std::int64_t>(bsp_.NumGFXLightData) - f.LightOfs - 1;
                const std::int64_t texels = static_cast<std::int64_t>(f.LWidth) * f.LHeight;
                // texels > after / (styles * 3) without a division for every face: after is
                // below 2^31, so a product that could overflow is past it anyway.
                if (f.LightOfs < 0 || after < 0 || f.LWidth < 0 || f.LHeight < 0 ||
                    (styles > 0 && (texels >= (std::int64_t{1} << 31) || texels * styles * 3 > after)))
                    return Fail("GFX_Face", i, "lightmap offset", f.LightOfs);
            }
        }
        return true;
    }

    // The first of n values outside [0, count), or -1. The scan has no early exit so that
    // it runs at the speed of memory; only a list that holds a bad value is walked again.
    static std::int32_t FirstOutside(const std::int32_t* values, std::int32_t n, std::int32_t count) {
        bool bad = false;
        for (std::int32_t i = 0; i < n; ++i)
            bad |= static_cast<std::uint32_t>(values[i]) >= static_cast<std::uint32_t>(count);  // negatives too
        if (!bad) return -1;
        for (std::int32_t i = 0; i < n; ++i)
            if (!In(values[i], count)) return i;
        return -1;
    }

    bool Lists() {
        const std::int32_t* index = bsp_.GFXVertIndexList;
        if (const std::int32_t i = FirstOutside(index, bsp_.NumGFXVertIndexList, bsp_.NumGFXVerts); i >= 0)
            return Fail("Vert Index", i, "vertex", index[i]);
        const std::int32_t* leafFaces = bsp_.GFXLeafFaces;
        if (const std::int32_t i = FirstOutside(leafFaces, bsp_.NumGFXLeafFaces, bsp_.NumGFXFaces); i >= 0)
            return Fail("Leaf Faces", i, "face", leafFaces[i]);
        // One colour per vertex-index entry.
        if (bsp_.NumGFXRGBVerts > 0 && bsp_.NumGFXRGBVerts < bsp_.NumGFXVertIndexList)
            return Fail("RGB Verts", bsp_.NumGFXRGBVerts, "count", bsp_.NumGFXVertIndexList);
        return true;
    }

    bool TexInfos() {
        // Without graphics the metadata is not read.
        if (!graphics_) return true;
        for (std::int32_t i = 0; i < bsp_.NumGFXTexInfo; ++i)
            if (!In(bsp_.GFXTexInfo[i].Texture, bsp_.NumGFXMetadata))
                return Fail("GFX_TexInfo", i, "texture", bsp_.GFXTexInfo[i].Texture);
        return true;
    }

    // Every walk from a model's root must end: within one model's tree no node may be
    // reached twice, which also rules out cycles.
    bool Graph() {
        std::vector<std::int32_t> seenBy(static_cast<std::size_t>(bsp_.NumGFXNodes), -1);
        std::vector<std::int32_t> stack;
        for (std::int32_t m = 0; m < bsp_.NumGFXModels; ++m) {
            stack.clear();
            if (bsp_.GFXModels[m].RootNode >= 0) stack.push_back(bsp_.GFXModels[m].RootNode);
            while (!stack.empty()) {
                const std::int32_t node = stack.back();
                stack.pop_back();
                std::int32_t& seen = seenBy[static_cast<std::size_t>(node)];
                if (seen == m) {
                    LogError(kLoad, "Bad Bsp node graph: GFX_Node [", node, "] reached twice from the root of GFX_Model [",
                             m, "]");
                    return false;
                }
                seen = m;
                for (std::int32_t child : bsp_.GFXNodes[node].Children)
                    if (child >= 0) stack.push_back(child);
            }
        }
        return true;
    }

    // Node boxes against the file's own coordinates: its vertices and the places of its
    // axis planes, that box grown on every side by its largest side. A compiler's regions
    // hug its geometry; a box far past it (one flipped float) holds nothing the file
    // draws or collides with, and would only size the actors' cell map. A file without
    // vertices has nothing to hold its boxes to.
    bool Boxes() {
        const auto finite = [](const kvVector3& v) { return std::isfinite(v.X) && std::isfinite(v.Y) && std::isfinite(v.Z); };
        // The box starts at the first finite vertex, so the loop over the rest asks nothing else.
        std::int32_t at = 0;
        while (at < bsp_.NumGFXVerts && !finite(bsp_.GFXVerts[at])) ++at;
        if (at == bsp_.NumGFXVerts) return true;
        const kvVector3& start = bsp_.GFXVerts[at];
        double low[3] = {start.X, start.Y, start.Z}, high[3] = {start.X, start.Y, start.Z};
        for (++at; at < bsp_.NumGFXVerts; ++at) {
            const kvVector3& v = bsp_.GFXVerts[at];
            if (!finite(v)) continue;
            const double p[3] = {v.X, v.Y, v.Z};
            for (int a = 0; a < 3; ++a) {
                low[a] = std::min(low[a], p[a]);
                high[a] = std::max(high[a], p[a]);
            }
        }
        for (std::int32_t i = 0; i < bsp_.NumGFXPlanes; ++i) {
            const GFX_Plane& plane = bsp_.GFXPlanes[i];
            if (plane.Type < 0 || plane.Type > 2 || !std::isfinite(plane.Dist)) continue;
            low[plane.Type] = std::min(low[plane.Type], static_cast<double>(plane.Dist));
            high[plane.Type] = std::max(high[plane.Type], static_cast<double>(plane.Dist));
        }
        const double margin = std::max({high[0] - low[0], high[1] - low[1], high[2] - low[2]});
        for (std::int32_t i = 0; i < bsp_.NumGFXNodes; ++i) {
            const GFX_Node& n = bsp_.GFXNodes[i];
            const float mins[3] = {n.Mins.X, n.Mins.Y, n.Mins.Z};
            const float maxs[3] = {n.Maxs.X, n.Maxs.Y, n.Maxs.Z};
            for (int a = 0; a < 3; ++a) {
                // Written so that NaN fails too.
                const bool inside = mins[a] >= low[a] - margin && mins[a] <= high[a] + margin &&
                                    maxs[a] >= low[a] - margin && maxs[a] <= high[a] + margin;
                if (inside) continue;
                const float value = mins[a] >= low[a] - margin && mins[a] <= high[a] + margin ? maxs[a] : mins[a];
                LogError(kLoad, "Bad Bsp box: GFX_Node [", i, "] box out of range [", value, "] in world [", world_,
                         "]");
                return false;
            }
        }
        return true;
    }

    const KBSP_Data& bsp_;
    bool graphics_;
    const std::string& world_;
};

// The box of the vertices the faces name, grown in face order as std::min and std::max
// grow it (a NaN met first stays, one met later is passed over; of equal values the first
// stays). Grown in locals and stored once: grown in the record, every step would be
// stored and loaded again, since the record might share memory with the vertices.
#if defined(__SSE2__)
// Three lanes at a time: minps(v, m) is (v < m ? v : m) in every lane, which is
// std::min(m, v), NaNs and signed zeros alike; maxps likewise std::max(m, v).
class Bounds {
public:
    void Merge(const kvVector3& v) {
        // x and y in one 8-byte load, z in another: never a byte past the vertex. A vertex
        // is aligned to 4 bytes only, so the pair goes through a copy (one unaligned load).
        double pair = 0;
        std::memcpy(&pair, &v.X, sizeof pair);
        const __m128 xy = _mm_castpd_ps(_mm_load_sd(&pair));
        const __m128 xyz = _mm_movelh_ps(xy, _mm_load_ss(&v.Z));
        if (first_) {
            mins_ = maxs_ = xyz;
            first_ = false;
            return;
        }
        mins_ = _mm_min_ps(xyz, mins_);
        maxs_ = _mm_max_ps(xyz, maxs_);
    }
    // Leaves the record as it was when no vertex was merged.
    void Store(KBSP_Data* bsp) const {
        if (first_) return;
        alignas(16) float lanes[2][4];
        _mm_store_ps(lanes[0], mins_);
        _mm_store_ps(lanes[1], maxs_);
        bsp->Mins = kvVector3{lanes[0][0], lanes[0][1], lanes[0][2]};
        bsp->Maxs = kvVector3{lanes[1][0], lanes[1][1], lanes[1][2]};
    }

private:
    bool first_ = true;
    __m128 mins_ = _mm_setzero_ps(), maxs_ = _mm_setzero_ps();
};
#else
class Bounds {
public:
    void Merge(const kvVector3& v) {
        if (first_) {
            mins_ = maxs_ = v;
            first_ = false;
            return;
        }
        mins_.X = std::min(mins_.X, v.X);
        mins_.Y = std::min(mins_.Y, v.Y);
        mins_.Z = std::min(mins_.Z, v.Z);
        maxs_.X = std::max(maxs_.X, v.X);
        maxs_.Y = std::max(maxs_.Y, v.Y);
        maxs_.Z = std::max(maxs_.Z, v.Z);
    }
    // Leaves the record as it was when no vertex was merged.
    void Store(KBSP_Data* bsp) const {
        if (first_) return;
        bsp->Mins = mins_;
        bsp->Maxs = maxs_;
    }

private:
    bool first_ = true;
    kvVector3 mins_{}, maxs_{};
};
#endif

// Into the open interval (-size, size), then truncated; a size of 0 or less, or a shift
// no float arithmetic brings back, is left as it is.
void WrapShift(float& shift, std::int32_t size) {
    if (size <= 0 || !std::isfinite(shift)) return;
    shift = std::trunc(static_cast<float>(std::fmod(static_cast<double>(shift), static_cast<double>(size))));
}

bool FinishLoad(KBSP_Data* bsp, bool graphics, const std::string& world) {
    if (!Checker(*bsp, graphics, world).Run()) return false;

    Bounds bounds;
    const GFX_Face* faces = bsp->GFXFaces;
    const GFX_TexInfo* infos = bsp->GFXTexInfo;
    const kvVector3* verts = bsp->GFXVerts;
    const std::int32_t* index = bsp->GFXVertIndexList;
    for (std::int32_t f = 0; f < bsp->NumGFXFaces; ++f) {
        const GFX_Face& face = faces[f];
        if (infos[face.TexInfo].Flags & KBSP_TEXINFO_NO_BOUNDS) continue;
        for (std::int32_t k = 0; k < face.NumVerts; ++k) bounds.Merge(verts[index[face.FirstVert + k]]);
    }
    bounds.Store(bsp);

    if (graphics) {
        for (std::int32_t i = 0; i < bsp->NumGFXTexInfo; ++i) {
            GFX_TexInfo& info = bsp->GFXTexInfo[i];
            const GFX_Metadata& meta = bsp->GFXMetadata[info.Texture];
            WrapShift(info.Shift[0], meta.Width);
            WrapShift(info.Shift[1], meta.Height);
        }
        for (std::int32_t l = 0; l < bsp->NumGFXLeafs; ++l) {
            const GFX_Leaf& leaf = bsp->GFXLeafs[l];
            if (!(leaf.Contents & KBSP_LEAF_CONTENTS_MARK)) continue;
            for (std::int32_t k = 0; k < leaf.NumFaces; ++k) {
                const GFX_Face& face = bsp->GFXFaces[bsp->GFXLeafFaces[leaf.FirstFace + k]];
                bsp->GFXTexInfo[face.TexInfo].Flags |= KBSP_TEXINFO_LEAF_FLAG;
            }
        }
    } else {
        FreeArray(bsp->GFXFaces, bsp->NumGFXFaces);
        FreeArray(bsp->GFXVerts, bsp->NumGFXVerts);
        FreeArray(bsp->GFXVertIndexList, bsp->NumGFXVertIndexList);
    }
    return true;
}

}  // namespace kbsp_reader

using namespace kbsp_reader;

bool KBSP_DecodeEachElement = false;

std::int32_t ReadChunkData(const KBSP_ChunkHeader* Chunk, void* Destination, kvVFile* File) {
    if (!Chunk || !File || !File->file || Chunk->ElementSize < 0 || Chunk->Count < 0) return 0;
    const std::uint64_t bytes = static_cast<std::uint64_t>(Chunk->ElementSize) * static_cast<std::uint64_t>(Chunk->Count);
    if (bytes == 0) return File->file->good() ? 1 : 0;
    if (!Destination) return 0;
    return kvVFile_Read(File, Destination, bytes) ? 1 : 0;
}

namespace kbsp_reader {

// One chunk, its bytes counted off what the stream has left.
std::int32_t ReadCounted(KBSP_Data* BSPData, kvVFile* File, std::int32_t Graphics, std::int32_t* KindRead,
                         Remaining& remaining) {
    if (KindRead) *KindRead = -1;
    if (!BSPData || !File || !File->file) return 0;
    std::byte head[12];
    if (!kvVFile_Read(File, head, sizeof head)) return 0;
    remaining.Used(sizeof head);
    KBSP_ChunkHeader chunk{};
    Reader r(head);
    r.I32(&chunk.Kind);
    r.I32(&chunk.ElementSize);
    r.I32(&chunk.Count);
    if (KindRead) *KindRead = chunk.Kind;

    if (chunk.Kind == KBSP_CHUNK_END) return 1;
    if (chunk.Kind == KBSP_CHUNK_MOTIONS) {
        if (!BSPData->HasModels) {
            LogError(kReadChunk, "Bsp model motions before GFX_Model");
            return 0;
        }
        // Text of no stated length: what is left is asked of the stream again.
        const std::int32_t read = LoadMotions(BSPData, File);
        remaining.Measure(File);
        return read;
    }
    const KindInfo info = Kind(chunk.Kind);
    if (!info.name) return 0;

    // Checked in 64 bits before it is used: negative or past int32 fails the chunk.
    const std::int64_t bytes = static_cast<std::int64_t>(chunk.ElementSize) * chunk.Count;
    if (!Graphics && SkippedWithoutGraphics(chunk.Kind)) {
        if (!PayloadFits(chunk, remaining, info.name) || !Skip(File, bytes)) return 0;
        remaining.Used(static_cast<std::uint64_t>(bytes));
        return 1;
    }
    if (chunk.Kind == KBSP_CHUNK_HEADER) {
        if (!ReadHeader(chunk, File, BSPData)) return 0;
        remaining.Used(KBSP_HEADER_SIZE);
        return 1;
    }
    if (chunk.Kind == KBSP_CHUNK_BNODES && chunk.Count == 0) return 1;
    if (chunk.ElementSize != info.size) {
        LogError(kReadChunk, "Bad Bsp ", info.name, " chunk size [", chunk.ElementSize, "]");
        return 0;
    }
    if (!PayloadFits(chunk, remaining, info.name)) return 0;

    KBSP_Data& b = *BSPData;
    bool ok = false;
    switch (chunk.Kind) {
        case KBSP_CHUNK_MODELS: ok = ReadModels(chunk, File, &b); break;
        case KBSP_CHUNK_NODES: ok = ReadArray(chunk, File, b.GFXNodes, b.NumGFXNodes); break;
        case KBSP_CHUNK_BNODES: ok = ReadArray(chunk, File, b.GFXBNodes, b.NumGFXBNodes); break;
        case KBSP_CHUNK_LEAFS: ok = ReadArray(chunk, File, b.GFXLeafs, b.NumGFXLeafs); break;
        case KBSP_CHUNK_CLUSTERS: ok = ReadArray(chunk, File, b.GFXClusters, b.NumGFXClusters); break;
        case KBSP_CHUNK_AREAS: ok = ReadArray(chunk, File, b.GFXAreas, b.NumGFXAreas); break;
        case KBSP_CHUNK_AREA_PORTALS: ok = ReadArray(chunk, File, b.GFXAreaPortals, b.NumGFXAreaPortals); break;
        case KBSP_CHUNK_LEAF_SIDES: ok = ReadArray(chunk, File, b.GFXLeafSides, b.NumGFXLeafSides); break;
        case KBSP_CHUNK_PORTALS: ok = ReadArray(chunk, File, b.GFXPortals, b.NumGFXPortals); break;
        case KBSP_CHUNK_PLANES: ok = ReadArray(chunk, File, b.GFXPlanes, b.NumGFXPlanes); break;
        case KBSP_CHUNK_FACES: ok = ReadArray(chunk, File, b.GFXFaces, b.NumGFXFaces); break;
        case KBSP_CHUNK_LEAF_FACES: ok = ReadArray(chunk, File, b.GFXLeafFaces, b.NumGFXLeafFaces); break;
        case KBSP_CHUNK_VERT_INDEX: ok = ReadArray(chunk, File, b.GFXVertIndexList, b.NumGFXVertIndexList); break;
        case KBSP_CHUNK_VERTS: ok = ReadArray(chunk, File, b.GFXVerts, b.NumGFXVerts); break;
        case KBSP_CHUNK_RGB_VERTS: ok = ReadArray(chunk, File, b.GFXRGBVerts, b.NumGFXRGBVerts); break;
        case KBSP_CHUNK_ENTDATA: ok = ReadBlock(chunk, File, b.GFXEntData, b.NumGFXEntData); break;
        case KBSP_CHUNK_TEXINFO:
            ok = ReadArray(chunk, File, b.GFXTexInfo, b.NumGFXTexInfo);
            if (ok) b.GFXTexInfoCapacity = b.NumGFXTexInfo;
            break;
        case KBSP_CHUNK_METADATA:
            ok = ReadArray(chunk, File, b.GFXMetadata, b.NumGFXMetadata);
            if (ok) b.GFXMetadataCapacity = b.NumGFXMetadata;
            break;
        case KBSP_CHUNK_LIGHTDATA: ok = ReadBlock(chunk, File, b.GFXLightData, b.NumGFXLightData); break;
        case KBSP_CHUNK_VISDATA: ok = ReadBlock(chunk, File, b.GFXVisData, b.NumGFXVisData); break;
        case KBSP_CHUNK_SKYDATA: ok = ReadSky(chunk, File, &b); break;
        case KBSP_CHUNK_PATCHES: ok = ReadBlock(chunk, File, b.GFXPatchData, b.NumGFXPatchData); break;
        default: break;
    }
    if (!ok) return 0;
    remaining.Used(static_cast<std::uint64_t>(bytes));
    return 1;
}

}  // namespace kbsp_reader

std::int32_t ReadChunk(KBSP_Data* BSPData, kvVFile* File, std::int32_t Graphics, std::int32_t* KindRead) {
    if (KindRead) *KindRead = -1;
    if (!BSPData || !File || !File->file) return 0;
    Remaining remaining(File);
    return ReadCounted(BSPData, File, Graphics, KindRead, remaining);
}


namespace kbsp_reader {

// A keyword and a whole number, as "%s %i" reads them (base from the prefix, anything
// after the number ignored), but refusing a number no int holds.
bool KeywordAndNumber(const char* line, char (&word)[200], int* value) {
    int used = 0;
    if (std::sscanf(line, "%199s%n", word, &used) != 1) return false;
    const char* rest = line + used;
    char* end = nullptr;
    errno = 0;
    const long number = std::strtol(rest, &end, 0);
    if (end == rest || errno == ERANGE || number < std::numeric_limits<int>::min() ||
        number > std::numeric_limits<int>::max())
        return false;
    *value = static_cast<int>(number);
    return true;
}

}  // namespace kbsp_reader

std::int32_t LoadMotions(KBSP_Data* BSPData, kvVFile* File) {
    const auto invalid = [] {
        LogError("Error in Kbspfile LoadMotions(): Invalid model motion file");
        return 0;
    };
    if (!BSPData || !File) return invalid();
    char line[200];
    char first[200];
    char second[200];
    if (!kvVFile_ReadLine(File, line, sizeof line) || std::sscanf(line, "%199s %199s", first, second) != 2 ||
        std::strcmp(first, "Kv_Motion_File") != 0)
        return invalid();
    int count = 0;
    if (!kvVFile_ReadLine(File, line, sizeof line) || !KeywordAndNumber(line, first, &count) ||
        std::strcmp(first, "NumMotions") != 0 || count < 0)
        return invalid();
    for (int i = 0; i < count; ++i) {
        int model = 0;
        if (!kvVFile_ReadLine(File, line, sizeof line) || !KeywordAndNumber(line, first, &model) ||
            std::strcmp(first, "ModelNum") != 0)
            return invalid();
        // A motion for a model the file does not have would be attached to nothing.
        if (model < 0 || model >= BSPData->NumGFXModels) {
            LogError("Error in Kbspfile LoadMotions(): Bad model number [", model, "]");
            return invalid();
        }
        kvMotion* motion = kvMotion_CreateFromFile(File);
        if (!motion) return invalid();
        // A model named twice keeps the later motion.
        kvMotion_Destroy(&BSPData->GFXModels[model].Motion);
        BSPData->GFXModels[model].Motion = motion;
    }
    return 1;
}

std::int32_t KBSP_LoadKBSPFile(kvVFile* File, KBSP_Data* BSPData, std::int32_t Graphics) {
    if (!File || !BSPData) {
        LogError(kLoad, "Could not read Bsp chunk");
        return 0;
    }
    Remaining remaining(File);
    for (unsigned int k = 1;; ++k) {
        ReportLoadProgress(k);
        std::int32_t kind = -1;
        if (!ReadCounted(BSPData, File, Graphics, &kind, remaining)) {
            LogError(kLoad, "Could not read Bsp chunk");
            return 0;
        }
        if (kind == KBSP_CHUNK_END) return FinishLoad(BSPData, Graphics != 0, File->file->GetPath()) ? 1 : 0;
    }
}

void KBSP_Free(KBSP_Data* BSPData) {
    if (!BSPData) return;
    KBSP_Data& b = *BSPData;
    FreeModels(&b);
    FreeArray(b.GFXNodes, b.NumGFXNodes);
    FreeArray(b.GFXBNodes, b.NumGFXBNodes);
    FreeArray(b.GFXLeafs, b.NumGFXLeafs);
    FreeArray(b.GFXClusters, b.NumGFXClusters);
    FreeArray(b.GFXAreas, b.NumGFXAreas);
    FreeArray(b.GFXAreaPortals, b.NumGFXAreaPortals);
    FreeArray(b.GFXLeafSides, b.NumGFXLeafSides);
    FreeArray(b.GFXPortals, b.NumGFXPortals);
    FreeArray(b.GFXPlanes, b.NumGFXPlanes);
    FreeArray(b.GFXFaces, b.NumGFXFaces);
    FreeArray(b.GFXLeafFaces, b.NumGFXLeafFaces);
    FreeArray(b.GFXVertIndexList, b.NumGFXVertIndexList);
    FreeArray(b.GFXVerts, b.NumGFXVerts);
    FreeArray(b.GFXRGBVerts, b.NumGFXRGBVerts);
    FreeArray(b.GFXEntData, b.NumGFXEntData);
    FreeArray(b.GFXLightData, b.NumGFXLightData);
    FreeArray(b.GFXVisData, b.NumGFXVisData);
    FreeArray(b.GFXPatchData, b.NumGFXPatchData);
    FreeArray(b.GFXTexInfo, b.NumGFXTexInfo);
    b.GFXTexInfoCapacity = 0;
    FreeArray(b.GFXMetadata, b.NumGFXMetadata);
    b.GFXMetadataCapacity = 0;
    b.Header = KBSP_Header{};
    b.SkyData = GFX_SkyData{};
    b.HasSkyData = 0;
    b.HasModels = 0;
    b.Mins = kvVector3{};
    b.Maxs = kvVector3{};
}

bool KBSP_GetPatch(const KBSP_Data* BSPData, std::int32_t Index, GFX_Patch* Out) {
    if (!BSPData || !Out || Index < 0 || !BSPData->GFXPatchData) return false;
    const std::int64_t at = static_cast<std::int64_t>(Index) * KBSP_PATCH_SIZE;
    if (at + KBSP_PATCH_SIZE > BSPData->NumGFXPatchData) return false;
    const std::span<const std::byte> record(reinterpret_cast<const std::byte*>(BSPData->GFXPatchData) + at,
                                            KBSP_PATCH_SIZE);
    Reader r(record);
    GFX_Patch p{};
    for (kvVector3& v : p.Corners) Vec(r, &v);
    for (kvVector3& v : p.Controls) Vec(r, &v);
    for (kvVector3& v : p.Colors) Vec(r, &v);
    Vec(r, &p.Vecs[0]);
    Vec(r, &p.Vecs[1]);
    r.F32(&p.Shift[0]);
    r.F32(&p.Shift[1]);
    r.F32(&p.Scale[0]);
    r.F32(&p.Scale[1]);
    r.I32(&p.Flags);
    Skip(r, 16);
    r.I32(&p.Texture);
    *Out = p;
    return true;
}

KBSP_ProgressCallback kvWorld_SetLoadProgressCallback(KBSP_ProgressCallback Callback) {
    const KBSP_ProgressCallback previous = ProgressCallback;
    ProgressCallback = Callback;
    return previous;
}

void ReportLoadProgress(unsigned int Value) {
    if (ProgressCallback) ProgressCallback(Value);
}
